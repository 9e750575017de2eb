#include "KvIO/KvBuffer.h"

#include <cstdlib>
#include <cstring>

#include "KvCore/KvError.h"
#include "KvData/KvArray.h"

namespace
{
// Largest storage a buffer asks for: beyond this a request is taken as a failure
// rather than handed to the allocator.
constexpr unsigned long long kMaxStorage = 1ull << 40;
// No cap on one growth step: the buffer grows geometrically, so writing n bytes in
// pieces costs O(n) copying whatever the piece size.
constexpr unsigned long long kNoGrowLimit = ~0ull;

// Zeroed storage of n bytes (null for 0), released with std::free; error 4 (MemFullErr)
// when it cannot be had. Large blocks come zeroed from the system: the room a growing
// buffer keeps ahead is not written until it is used.
unsigned char* NewStorage(unsigned long long n)
{
    if (n == 0) return nullptr;
    if (n > kMaxStorage) throw KvError(4, "KvBuffer: storage too large", __FILE__, __LINE__);
    auto* p = static_cast<unsigned char*>(std::calloc(n, 1));
    if (p == nullptr) throw KvError(4, nullptr, __FILE__, __LINE__);
    return p;
}
} // namespace

KvBuffer::KvBuffer()
    : fData(nullptr), fSize(0), fCapacity(0), fMaxGrowSize(kNoGrowLimit), fPosition(0),
      fAccess(kKvAccessReadWrite)
{
}

KvBuffer::KvBuffer(const void* bytes, unsigned long count)
    : fData(nullptr), fSize(0), fCapacity(0), fMaxGrowSize(kNoGrowLimit), fPosition(0),
      fAccess(kKvAccessRead)
{
    fData = NewStorage(count);
    if (bytes != nullptr && count > 0) std::memcpy(fData, bytes, count);
    fSize = fCapacity = count;
}

KvBuffer::~KvBuffer()
{
    std::free(fData);
}

void KvBuffer::Read(void* dst, unsigned long count, unsigned long* got)
{
    unsigned long long n = fPosition < fSize ? count : 0;
    if (n != 0 && fData == nullptr) throw KvError(12, nullptr, __FILE__, __LINE__);
    if (n > fSize - fPosition) n = fSize - fPosition;
    if (dst != nullptr && n != 0) std::memcpy(dst, fData + fPosition, n);
    if (got != nullptr) *got = static_cast<unsigned long>(n);
    fPosition += n;
}

void KvBuffer::Write(const void* src, unsigned long count, unsigned long* written)
{
    unsigned long long position = fPosition;
    if (count > ~0ull - position) throw KvError(6, nullptr, __FILE__, __LINE__);
    unsigned long long end = position + count;
    unsigned long long oldSize = fSize;
    if (end > fSize)
    {
        if (fAccess == kKvAccessRead) throw KvError(6, nullptr, __FILE__, __LINE__);
        if (end > fCapacity)
        {
            unsigned long long extra = end / 2 < fMaxGrowSize ? end / 2 : fMaxGrowSize;
            if (extra > ~0ull - end) extra = ~0ull - end;
            ReSizeBuffer(end + extra);
            // Growing pulls the position back to the old size; the bytes belong where
            // the caller put the position.
            fPosition = position;
        }
        if (end > fCapacity) throw KvError(6, nullptr, __FILE__, __LINE__);
        // A write beyond the end leaves no stale bytes in the gap.
        if (position > oldSize) std::memset(fData + oldSize, 0, position - oldSize);
        fSize = end;
    }
    if (src != nullptr && count != 0) std::memcpy(fData + position, src, count);
    if (written != nullptr) *written = count;
    fPosition = end;
}

void KvBuffer::SetPosition(long long offset, eKvFileSeekMode mode)
{
    switch (mode)
    {
    case kKvSeekFromStart:
        fPosition = static_cast<unsigned long long>(offset);
        break;
    case kKvSeekFromEnd:
        fPosition = fSize - static_cast<unsigned long long>(offset);
        break;
    case kKvSeekRelative:
        fPosition += static_cast<unsigned long long>(offset);
        break;
    default:
        throw KvError(3, nullptr, __FILE__, __LINE__);
    }
}

long long KvBuffer::GetPosition()
{
    return static_cast<long long>(fPosition);
}

bool KvBuffer::IsPositionable()
{
    return true;
}

void KvBuffer::Open(eKvFileAccess access)
{
    fAccess = access;
    if (fData == nullptr) ReSizeBuffer(256);
}

void KvBuffer::Close()
{
    std::free(fData);
    fData = nullptr;
    fSize = fCapacity = fPosition = 0;
}

void KvBuffer::Clear()
{
    fPosition = 0;
    fSize = 0;
    ReSizeBuffer(256);
}

void* KvBuffer::GetBuffer(unsigned long* size)
{
    if (size != nullptr) *size = static_cast<unsigned long>(fSize);
    return fData;
}

unsigned long long KvBuffer::BytesAvailable()
{
    return fPosition < fSize ? fSize - fPosition : 0;
}

KvArray<char> KvBuffer::GetData()
{
    if (fSize > static_cast<unsigned long long>(INT_MAX))
        throw KvError(4, "KvBuffer::GetData: too large for an array", __FILE__, __LINE__);
    if (fSize == 0 || fData == nullptr) return KvArray<char>();
    return KvArray<char>(reinterpret_cast<const char*>(fData), static_cast<int>(fSize));
}

KvString KvBuffer::GetKvString()
{
    if (fSize == 0 || fData == nullptr) return KvString();
    return KvString(reinterpret_cast<const char*>(fData), static_cast<long>(fSize));
}

void KvBuffer::ReSizeBuffer(unsigned long capacity)
{
    if (capacity == fCapacity && (fData != nullptr || capacity == 0)) return;
    unsigned long long keep = capacity < fSize ? capacity : fSize;
    if (fData == nullptr) keep = 0;
    unsigned char* data = NewStorage(capacity);
    if (keep > 0) std::memcpy(data, fData, keep);
    std::free(fData);
    fData = data;
    fSize = keep;
    if (fPosition > fSize) fPosition = fSize;
    fCapacity = capacity;
}

unsigned long KvBuffer::GetBufferSize()
{
    return static_cast<unsigned long>(fCapacity);
}

void KvBuffer::SetSize(unsigned long n)
{
    fSize = n < fCapacity ? n : fCapacity;
    if (fPosition > fSize) fPosition = fSize;
}

unsigned long KvBuffer::GetSize()
{
    return static_cast<unsigned long>(fSize);
}

void KvBuffer::SetMaxGrowSize(unsigned long n)
{
    fMaxGrowSize = n;
}

char& KvBuffer::operator[](int i)
{
    if (i < 0 || static_cast<unsigned long long>(i) >= fSize || fData == nullptr)
        throw KvError(7, nullptr, __FILE__, __LINE__);
    return reinterpret_cast<char&>(fData[i]);
}
