#pragma once

#include "KvIO/KvStream.h"

// A write-only stream to one of the process's standard streams. Its position is the
// number of bytes written; it cannot seek (SetPosition is error 18, FileAccessErr).
class KvStdStream : public KvStream
{
public:
    KvStdStream();

    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    long long GetPosition() override;

protected:
    unsigned long long fWritten;
};

// The stream to standard error: the default destination of the debug output. Every
// write is flushed at once.
class KvStdErrStream : public KvStdStream
{
public:
    KvStdErrStream();

    // Error 18 (FileAccessErr): the stream is write-only.
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    // The bytes count as written; their text up to the first zero byte goes to
    // standard error.
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;

    // Access 2 (write) is accepted and does nothing; any other is error 18.
    virtual void Open(eKvFileAccess access);
    virtual void Close();
    // Writes the text with its terminating zero counted; nothing for null.
    virtual void Write(const char* text);
};
