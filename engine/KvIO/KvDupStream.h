#pragma once

#include <cstdio>

#include "KvIO/KvStream.h"

// The two streams the debug output recognises (by Cast) on a stream that a host
// installs as its destination. The engine itself creates neither.

// A tee: every write goes to both streams (either may be null). It cannot be read or
// positioned (error 1); its position counts the bytes written.
class KvDupStream : public KvStream
{
    KV_DECLARE_CAST(KvDupStream, KvStream)

    // Takes a reference of its own on each stream, or takes over the caller's
    // reference with adopt.
    KvDupStream(KvStream* stream1, KvStream* stream2, bool adopt = false);
    ~KvDupStream() override;

    KvDupStream(const KvDupStream&) = delete;
    KvDupStream& operator=(const KvDupStream&) = delete;

    KvStream* GetStream1() const { return fStream1; }
    KvStream* GetStream2() const { return fStream2; }

    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    long long GetPosition() override;

private:
    KvStream* fStream1;
    KvStream* fStream2;
    long long fWritten;
};

// A stream over a C file handle whose text is buffered by the C library until Flush
// pushes it to the file.
class KvFlushFileStream : public KvStream
{
    KV_DECLARE_CAST(KvFlushFileStream, KvStream)

    // The handle stays the caller's unless closeWhenDone is set.
    explicit KvFlushFileStream(std::FILE* file, bool closeWhenDone = false);
    ~KvFlushFileStream() override;

    KvFlushFileStream(const KvFlushFileStream&) = delete;
    KvFlushFileStream& operator=(const KvFlushFileStream&) = delete;

    // Pushes the text written so far to the file.
    void Flush();

    // Without a handle every operation is error 12 (FileNotOpen). A short write is
    // error 17 (FileWriteFailed), a failing seek 14, a failing tell 15.
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    long long GetPosition() override;

private:
    std::FILE* fFile;
    bool fClose;
};
