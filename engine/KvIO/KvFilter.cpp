/*
 * Holds one counted reference to an attached stream and builds filter chains on it. KvFilter
 * manages that reference and refuses data calls, which subclasses supply. KvSeekableStream
 * forwards reads and remembers the last delivered byte, so that one step back can be served
 * without moving the attached stream.
 */
#include "KvIO/KvFilter.h"

#include "KvCore/KvError.h"

// ---------------------------------------------------------------------------------
// KvFilter

KvFilter::KvFilter() : fStream(nullptr) {}

KvFilter::KvFilter(KvStream* stream, bool adopt) : fStream(nullptr)
{
    KvFilter::Attach(stream, adopt);
}

KvFilter::~KvFilter()
{
    // The member is cleared before the release, so code that runs during Delete no longer finds
    // the old stream here.
    KvStream* old = fStream;
    fStream = nullptr;
    if (old != nullptr) old->Delete();
}

void KvFilter::Read(void*, unsigned long, unsigned long*)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

void KvFilter::Write(const void*, unsigned long, unsigned long*)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

void KvFilter::SetPosition(long long, eKvFileSeekMode)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

long long KvFilter::GetPosition()
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

bool KvFilter::IsPositionable()
{
    return false;
}

void KvFilter::Attach(KvStream* stream, bool adopt)
{
    // The new reference is taken before the old one is dropped, so attaching the
    // stream that is already attached is safe.
    if (stream != nullptr && !adopt) stream->NewRef();
    KvStream* old = fStream;
    fStream = stream;
    if (old != nullptr) old->Delete();
}

void KvFilter::Detach()
{
    KvStream* old = fStream;
    fStream = nullptr;
    if (old != nullptr) old->Delete();
}

KvStream* KvFilter::GetAttachedStream()
{
    return fStream;
}

void KvFilter::End()
{
    if (fStream == nullptr) return;
    // The cast by name tells whether the attached stream is itself a filter. If so its End goes on
    // down the chain, which stops at the first stream that is not one.
    void* filter = fStream->Cast("KvFilter");
    if (filter != nullptr) static_cast<KvFilter*>(filter)->End();
}

KvStream* KvFilter::Attached(const char* file, int line)
{
    // The caller passes its own file and line, so the error reports the place that needed the
    // stream.
    if (fStream == nullptr) throw KvError(20, nullptr, file, line);
    return fStream;
}

// ---------------------------------------------------------------------------------
// KvSeekableStream

KvSeekableStream::KvSeekableStream()
    : fLastByte(0), fHaveLast(false), fHeldBack(false), fPosition(0)
{
}

// The default constructor runs first, so the fields are set before Attach is called.
KvSeekableStream::KvSeekableStream(KvStream* stream, bool adopt) : KvSeekableStream()
{
    Attach(stream, adopt);
}

void KvSeekableStream::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    // The remembered byte and the count belong to the previous stream, so both start afresh.
    fLastByte = 0;
    fHaveLast = false;
    fHeldBack = false;
    fPosition = 0;
}

void KvSeekableStream::Read(void* dst, unsigned long count, unsigned long* got)
{
    unsigned long delivered = 0;
    if (fStream != nullptr && count > 0)
    {
        unsigned char* out = static_cast<unsigned char*>(dst);
        // The held byte goes out first. A read of 4 then asks the attached stream for 3, and a
        // read of 1 does not touch it.
        if (fHeldBack)
        {
            if (out != nullptr) out[0] = fLastByte;
            fHeldBack = false;
            delivered = 1;
        }
        if (count > delivered)
        {
            unsigned long more = 0;
            fStream->Read(out != nullptr ? out + delivered : nullptr, count - delivered, &more);
            // Keeps the total within count, so the index of the last byte below stays inside the
            // buffer.
            if (more > count - delivered) more = count - delivered;
            delivered += more;
        }
        if (delivered > 0)
        {
            // Bytes skipped with a null destination leave no byte to hand back: a
            // step back after them is refused rather than repeating an older byte.
            fHaveLast = out != nullptr;
            if (out != nullptr) fLastByte = out[delivered - 1];
        }
        fPosition += static_cast<long long>(delivered);
    }
    if (got != nullptr) *got = delivered;
}

void KvSeekableStream::SetPosition(long long offset, eKvFileSeekMode mode)
{
    // Only one step back, and only over a byte that was delivered.
    if (offset != -1 || mode != kKvSeekRelative || fHeldBack || !fHaveLast)
        throw KvError(3, nullptr, __FILE__, __LINE__);
    // Only a flag is set; the attached stream stays where it is. After 10 bytes the position goes
    // to 9, and a read of 4 ends at 13.
    fHeldBack = true;
    fPosition -= 1;
}

long long KvSeekableStream::GetPosition()
{
    return fPosition;
}
