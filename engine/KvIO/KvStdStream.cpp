/*
 * Sends text to standard error and keeps a running byte count as the stream position. Both Write
 * overloads end in the counted one, which adds to fWritten before it prints; reading and seeking
 * raise error 18.
 */
#include "KvIO/KvStdStream.h"

#include <cstdio>
#include <cstring>

#include "KvCore/KvError.h"

KvStdStream::KvStdStream() : fWritten(0) {}

void KvStdStream::SetPosition(long long, eKvFileSeekMode)
{
    throw KvError(18, nullptr, __FILE__, __LINE__);
}

long long KvStdStream::GetPosition() { return static_cast<long long>(fWritten); }

KvStdErrStream::KvStdErrStream() = default;

void KvStdErrStream::Read(void*, unsigned long, unsigned long*)
{
    throw KvError(18, nullptr, __FILE__, __LINE__);
}

void KvStdErrStream::Write(const void* src, unsigned long count, unsigned long* written)
{
    const KvString text(static_cast<const char*>(src), src ? static_cast<long>(count) : 0);
    const unsigned long n = static_cast<unsigned long>(text.length());
    fWritten += n;
    if (written)
        *written = n;
    if (n == 0)
        return;
    const char* bytes = text.c_str();
    // Printing stops at the first zero byte, so the terminator counted by the text overload stays
    // out: "ab" adds 3 to the position and prints 2 bytes.
    std::fwrite(bytes, 1, std::strlen(bytes), stderr);
    std::fflush(stderr);
}

void KvStdErrStream::Open(eKvFileAccess access)
{
    if (access != kKvAccessWrite)
        throw KvError(18, nullptr, __FILE__, __LINE__);
}

void KvStdErrStream::Close() {}

void KvStdErrStream::Write(const char* text)
{
    if (!text)
        return;
    Write(text, static_cast<unsigned long>(std::strlen(text)) + 1, nullptr);
}
