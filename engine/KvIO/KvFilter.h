#pragma once

#include "KvIO/KvStream.h"

// A filter is a stream that reads from or writes to another stream, the attached one,
// transforming the bytes on the way. Filters stack, each attached to the next. The
// base holds the attached stream (a counted reference, may be null); its Read, Write,
// SetPosition and GetPosition are error 1 (UndefProc) until a subclass overrides them.
class KvFilter : public KvStream
{
    KV_DECLARE_CAST(KvFilter, KvStream)

    KvFilter();
    // Attaches the stream as Attach does.
    KvFilter(KvStream* stream, bool adopt);
    // Releases the attached stream.
    ~KvFilter() override;

    KvFilter(const KvFilter&) = delete;
    KvFilter& operator=(const KvFilter&) = delete;

    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    long long GetPosition() override;
    bool IsPositionable() override;

    // Stores the stream (null allowed): without adopt the filter takes a reference of
    // its own, with adopt it takes over the caller's. The previous stream loses the
    // filter's reference.
    virtual void Attach(KvStream* stream, bool adopt);
    // Gives up the reference and stores null.
    virtual void Detach();
    virtual KvStream* GetAttachedStream();
    // Finishes the chain: when the attached stream is a filter, ends that one too.
    virtual void End();

protected:
    // The attached stream, or error 20 (PtrInvalid) when there is none.
    KvStream* Attached(const char* file, int line);

    KvStream* fStream;
};

// Gives a non-positionable stream a one-byte step back for a parser's look-ahead:
// SetPosition(-1, kKvSeekRelative) once after a read into a buffer (not after bytes
// skipped with a null destination); every other move is error 3.
// Answers as "KvFilter"; IsPositionable stays false.
class KvSeekableStream : public KvFilter
{
public:
    KvSeekableStream();
    KvSeekableStream(KvStream* stream, bool adopt);

    void Attach(KvStream* stream, bool adopt) override;
    // Without an attached stream: 0 bytes.
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    // Bytes delivered minus the byte held back.
    long long GetPosition() override;

private:
    unsigned char fLastByte;
    bool fHaveLast;
    bool fHeldBack;
    long long fPosition;
};
