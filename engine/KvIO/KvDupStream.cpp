/*
 * Passes stream calls on to other sinks: a tee that hands its writes to two streams, and a wrapper
 * around a C FILE handle. The tee keeps its references from construction to destruction and counts
 * the bytes itself, since its two targets may stand at different positions. The wrapper stores no
 * position of its own: it asks the C library and reports failed writes, seeks and tells as KvError
 * codes.
 */
#include "KvIO/KvDupStream.h"

#include <cerrno>
#include <sys/types.h>

#include "KvCore/KvError.h"

// ---------------------------------------------------------------------------------
// KvDupStream

KvDupStream::KvDupStream(KvStream* stream1, KvStream* stream2, bool adopt)
    : fStream1(stream1), fStream2(stream2), fWritten(0)
{
    // Either way the tee ends up owning one reference per pointer, which the destructor drops.
    // With adopt, a stream passed twice therefore needs two references from the caller.
    if (!adopt)
    {
        if (fStream1 != nullptr) fStream1->NewRef();
        if (fStream2 != nullptr) fStream2->NewRef();
    }
}

KvDupStream::~KvDupStream()
{
    if (fStream1 != nullptr) fStream1->Delete();
    if (fStream2 != nullptr) fStream2->Delete();
}

void KvDupStream::Read(void*, unsigned long, unsigned long*)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

void KvDupStream::Write(const void* src, unsigned long count, unsigned long* written)
{
    // An error thrown by the first stream leaves here before the second one gets the bytes and
    // before fWritten counts them.
    if (fStream1 != nullptr) fStream1->Write(src, count, nullptr);
    if (fStream2 != nullptr) fStream2->Write(src, count, nullptr);
    fWritten += static_cast<long long>(count);
    if (written != nullptr) *written = count;
}

void KvDupStream::SetPosition(long long, eKvFileSeekMode)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

long long KvDupStream::GetPosition()
{
    return fWritten;
}

// ---------------------------------------------------------------------------------
// KvFlushFileStream

KvFlushFileStream::KvFlushFileStream(std::FILE* file, bool closeWhenDone)
    : fFile(file), fClose(closeWhenDone)
{
}

KvFlushFileStream::~KvFlushFileStream()
{
    if (fFile != nullptr)
    {
        // Closing flushes as well, so buffered text is pushed out in both cases; a handle that
        // stays the caller's must remain open.
        if (fClose)
            std::fclose(fFile);
        else
            std::fflush(fFile);
    }
}

void KvFlushFileStream::Flush()
{
    if (fFile != nullptr) std::fflush(fFile);
}

void KvFlushFileStream::Read(void* dst, unsigned long count, unsigned long* got)
{
    if (fFile == nullptr) throw KvError(12, nullptr, __FILE__, __LINE__);
    if (dst == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    size_t n = std::fread(dst, 1, count, fFile);
    if (got != nullptr) *got = static_cast<unsigned long>(n);
}

void KvFlushFileStream::Write(const void* src, unsigned long count, unsigned long* written)
{
    if (fFile == nullptr) throw KvError(12, nullptr, __FILE__, __LINE__);
    if (src == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    size_t n = std::fwrite(src, 1, count, fFile);
    // Stored before the throw, so the caller learns how much got through: 6 of 10 bytes taken
    // gives 6 and error 17.
    if (written != nullptr) *written = static_cast<unsigned long>(n);
    if (n < count) throw KvError(17, nullptr, __FILE__, __LINE__);
}

void KvFlushFileStream::SetPosition(long long offset, eKvFileSeekMode mode)
{
    if (fFile == nullptr) throw KvError(12, nullptr, __FILE__, __LINE__);
    int r;
    switch (mode)
    {
    case kKvSeekFromStart:
        r = fseeko(fFile, static_cast<off_t>(offset), SEEK_SET);
        break;
    case kKvSeekFromEnd:
        // The offset counts back from the end, hence the sign change: 10 lands ten bytes before
        // the end.
        r = fseeko(fFile, -static_cast<off_t>(offset), SEEK_END);
        break;
    case kKvSeekRelative:
        r = fseeko(fFile, static_cast<off_t>(offset), SEEK_CUR);
        break;
    default:
        throw KvError(3, nullptr, __FILE__, __LINE__);
    }
    if (r != 0) throw KvError(14, nullptr, __FILE__, __LINE__);
}

long long KvFlushFileStream::GetPosition()
{
    if (fFile == nullptr) throw KvError(12, nullptr, __FILE__, __LINE__);
    off_t p = ftello(fFile);
    // ftello gives -1 for a handle that has no position, such as a pipe.
    if (p < 0) throw KvError(15, nullptr, __FILE__, __LINE__);
    return static_cast<long long>(p);
}
