/*
 * Implements a copy-on-write byte string: copying or assigning shares one buffer and raises an
 * atomic counter, and a write to an existing buffer first makes that buffer private. The buffer
 * and counter pointers are set and cleared together, both null for a string that holds no buffer.
 * A length of -1 means a caller may have written through a pointer or reference, so the next
 * reader recounts up to the first zero. Byte zero inside the text is kept by the length-based
 * methods, but ends the text for those that walk to the terminator. The methods that return a
 * changed copy build a fresh string and leave this one's text alone.
 */
#include "KvCore/KvString.h"

#include <cstring>

#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"

KvNeverDestroyed<KvMemoryCache<char>> KvString::gCharCache(10);
KvNeverDestroyed<KvMemoryCache<int>> KvString::gRefCountCache(10);

namespace
{
// Stands in for the text of a string without a buffer and for null arguments of the compare
// functions, so that callers get a readable terminator instead of null.
const char kEmptyText[] = "";

// Longest text of printf/vsprintf.
const size_t kMaxFormatted = 4093;

// Membership table over all 256 byte values. Building it once per call makes the test of a text
// byte a single lookup, however long the set is. Members are bytes, so a multi-byte UTF-8
// character in the set counts as its separate bytes.
struct ByteSet
{
    bool member[256] = {};
    explicit ByteSet(const KvString& set)
    {
        // The casts to unsigned char here and in Has keep bytes from 0x80 up from becoming
        // negative indexes where char is signed.
        const char* p = set.c_str();
        for (long i = 0, n = set.length(); i < n; ++i)
            member[static_cast<unsigned char>(p[i])] = true;
    }
    bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }
};

inline char FoldLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

} // namespace

// ---------------------------------------------------------------------------
// Buffer model

// Takes a buffer for n characters from the pools (any pooled buffer of n + 1 up to
// 3(n + 1)/2 + 10 bytes, else exactly n + 1 bytes) and a counter set to 1. The
// string must hold no buffer.
void KvString::MakeBuffer(const char* bytes, long n)
{
    if (n < 0) n = 0;
    unsigned long need = static_cast<unsigned long>(n) + 1;
    // For n = 5, need is 6 and the accepted upper size is 3 * 6 / 2 + 10 = 19. The call leaves the
    // real size in this variable, and the capacity is that size less the terminator.
    unsigned long size = 3 * need / 2 + 10;
    char* data = gCharCache->New(need, &size);
    int* shared = gRefCountCache->New(1, nullptr);
    *shared = 1;
    fData = data;
    fShared = shared;
    fCapacity = static_cast<long>(size) - 1;
    if (bytes != nullptr)
    {
        std::memcpy(fData, bytes, static_cast<size_t>(n));
        fLength = n;
    }
    else
    {
        fData[0] = 0;
        fLength = 0;
    }
    // With null bytes the text is empty but position n is terminated as well, which suits callers
    // that fill n bytes themselves and then set the length.
    fData[n] = 0;
    // The last byte of the buffer stays zero. Indexed writes are limited to positions below the
    // capacity, so c_str() remains terminated even if a caller overwrites the inner terminator.
    fData[fCapacity] = 0;
}

// Gives up this string's share. The owner that brings the counter to 0 returns both counter and
// buffer to the pools, and the others just let go. Clearing the fields makes a second call do
// nothing.
void KvString::Release()
{
    if (fShared != nullptr && KvAtomicAdd(fShared, -1) == 0)
    {
        gRefCountCache->Delete(fShared, 1);
        // The pool is given the real buffer size, which is the capacity plus the terminator, not
        // the length of the text.
        gCharCache->Delete(fData, static_cast<unsigned long>(fCapacity) + 1);
    }
    fData = nullptr;
    fShared = nullptr;
    fLength = 0;
    fCapacity = 0;
}

long KvString::KnownLength() const
{
    if (fData == nullptr) return 0;
    // The length was lost through direct writing. The recount stops at the first zero, so bytes a
    // caller placed behind one no longer belong to the text.
    if (fLength < 0) fLength = static_cast<long>(strnlen(fData, static_cast<size_t>(fCapacity)));
    return fLength;
}

// Makes the buffer this string's own before a write. A shared buffer is copied
// whole (same capacity), so that positions valid before the copy stay valid.
void KvString::WriteAccess(bool direct)
{
    if (fData == nullptr)
    {
        MakeBuffer(nullptr, 0);
    }
    else
    {
        int* oldShared = fShared;
        // The extra count keeps the old buffer alive while it is copied, even if the other owners
        // release it meanwhile. The sum is 2 for a sole owner (its own count plus the extra one),
        // so anything above 2 means the buffer is shared.
        if (KvAtomicAdd(oldShared, 1) > 2)
        {
            char* oldData = fData;
            long oldCapacity = fCapacity;
            // Read before the fields are cleared, because KnownLength works on the current buffer.
            long length = KnownLength();
            fData = nullptr;
            fShared = nullptr;
            MakeBuffer(nullptr, oldCapacity);
            std::memcpy(fData, oldData, static_cast<size_t>(oldCapacity) + 1);
            fLength = length;
            // Drop this string's reference and the extra count; when the other
            // owners let go in the meantime, nobody holds the old buffer any more.
            if (KvAtomicAdd(oldShared, -2) == 0)
            {
                gRefCountCache->Delete(oldShared, 1);
                gCharCache->Delete(oldData, static_cast<unsigned long>(oldCapacity) + 1);
            }
        }
        else
        {
            KvAtomicAdd(oldShared, -1);
        }
    }
    // The caller is about to get a pointer or reference into the buffer, so the cached length can
    // no longer be relied on.
    if (direct) fLength = -1;
}

// Appends k bytes to an exclusive buffer, growing it by the engine's rule.
void KvString::Append(const char* bytes, long k)
{
    // Expects a string with no buffer or one whose counter is 1, so callers with a buffer go
    // through WriteAccess first. A shared buffer is refused with error 2, since writing here would
    // change the other owners' text.
    if (k < 0) k = 0;
    if (fData == nullptr)
    {
        MakeBuffer(bytes, k);
        return;
    }
    if (*fShared != 1) throw KvError(2, "KvString: write to a shared buffer", __FILE__, __LINE__);
    long length = KnownLength();
    long needed = length + k;
    if (needed > fCapacity)
    {
        // Growth asks for a size range, so that repeated appends do not reallocate each time. With
        // capacity 18 and 20 bytes needed, 42 < 54 holds, so lower is 27 and upper 42. With 30
        // needed, 62 < 54 fails, so lower is 31 and upper 62.
        unsigned long lower = (2 * needed + 2 < 3 * fCapacity)
                                  ? static_cast<unsigned long>(3 * fCapacity / 2)
                                  : static_cast<unsigned long>(needed) + 1;
        if (lower < 10) lower = 10;
        unsigned long upper = static_cast<unsigned long>(2 * needed + 2);
        // Happens for tiny strings: with capacity 1 and 2 bytes needed, lower is raised from 3 to
        // 10 while upper is 6, so upper becomes 20.
        if (upper < lower) upper = lower + 10;
        unsigned long size = upper;
        char* data = gCharCache->New(lower, &size);
        std::memcpy(data, fData, static_cast<size_t>(length) + 1);
        // The appended bytes may lie in the old buffer: copy them before it goes.
        std::memcpy(data + length, bytes, static_cast<size_t>(k));
        gCharCache->Delete(fData, static_cast<unsigned long>(fCapacity) + 1);
        fData = data;
        fCapacity = static_cast<long>(size) - 1;
        fData[fCapacity] = 0;
    }
    else if (k > 0)
    {
        // The source may be part of this same buffer, as when a string is appended to itself, so
        // the copy has to allow for overlap.
        std::memmove(fData + length, bytes, static_cast<size_t>(k));
    }
    fLength = needed;
    fData[needed] = 0;
}

// ---------------------------------------------------------------------------
// Construction and assignment

KvString::KvString() : fData(nullptr), fShared(nullptr), fLength(0), fCapacity(0) {}

// Reserves room but the text stays empty. Zero or a negative capacity leaves the string without a
// buffer, and then Get returns null.
KvString::KvString(long capacity) : KvString()
{
    if (capacity > 0) MakeBuffer(nullptr, capacity);
}

// Takes exactly count bytes, zeros included, so the source needs no terminator but must hold that
// many bytes.
KvString::KvString(const char* text, long count) : KvString()
{
    if (text != nullptr && count > 0) MakeBuffer(text, count);
}

// An empty text gets a buffer and a null one does not. Both count as empty.
KvString::KvString(const char* text) : KvString()
{
    if (text != nullptr) MakeBuffer(text, static_cast<long>(std::strlen(text)));
}

// Shares the buffer without copying bytes. The cached length is copied too, and from then on each
// string keeps its own.
KvString::KvString(const KvString& other)
    : fData(other.fData), fShared(other.fShared), fLength(other.fLength), fCapacity(other.fCapacity)
{
    if (fShared != nullptr) KvAtomicAdd(fShared, 1);
}

// Takes over the other string's share, so the counter does not change. The source must be emptied,
// or its destructor would give back a reference it no longer holds.
KvString::KvString(KvString&& other) noexcept
    : fData(other.fData), fShared(other.fShared), fLength(other.fLength), fCapacity(other.fCapacity)
{
    other.fData = nullptr;
    other.fShared = nullptr;
    other.fLength = 0;
    other.fCapacity = 0;
}

KvString::~KvString()
{
    Release();
}

KvString& KvString::operator=(const KvString& other)
{
    if (this == &other) return *this;
    // Two strings already on the same buffer go from a count of 2 to 3 and, after Release, back to
    // 2.
    if (other.fShared != nullptr) KvAtomicAdd(other.fShared, 1);
    Release();
    fData = other.fData;
    fShared = other.fShared;
    fLength = other.fLength;
    fCapacity = other.fCapacity;
    return *this;
}

KvString& KvString::operator=(KvString&& other) noexcept
{
    // Without this test a self-move would release the very text it is meant to keep.
    if (this == &other) return *this;
    Release();
    fData = other.fData;
    fShared = other.fShared;
    fLength = other.fLength;
    fCapacity = other.fCapacity;
    other.fData = nullptr;
    other.fShared = nullptr;
    other.fLength = 0;
    other.fCapacity = 0;
    return *this;
}

KvString& KvString::operator=(const char* text)
{
    // The copy is made before the old buffer is released, so text may point into this string.
    KvString copy(text);
    return *this = static_cast<KvString&&>(copy);
}

// ---------------------------------------------------------------------------
// Reading

long KvString::length() const
{
    return KnownLength();
}

bool KvString::isEmpty() const
{
    return fData == nullptr || KnownLength() == 0;
}

const char* KvString::c_str() const
{
    return fData != nullptr ? fData : kEmptyText;
}

// The limit is the capacity, not the length: positions behind the text can be read, and with a
// capacity of exactly 3 the index 3 of "abc" is error 7 rather than the terminator.
char KvString::operator[](long index) const
{
    if (fData == nullptr || index < 0 || index >= fCapacity)
        throw KvError(7, nullptr, __FILE__, __LINE__);
    return fData[index];
}

char KvString::operator[](int index) const
{
    return (*this)[static_cast<long>(index)];
}

// ---------------------------------------------------------------------------
// Writing

char& KvString::operator[](long index)
{
    // Checked before WriteAccess, so a bad index leaves a shared buffer shared. Reading through a
    // string that is not const also picks this overload, and so copies a shared buffer and forgets
    // the length.
    if (fData == nullptr || index < 0 || index >= fCapacity)
        throw KvError(7, nullptr, __FILE__, __LINE__);
    WriteAccess(true);
    return fData[index];
}

char& KvString::operator[](int index)
{
    return (*this)[static_cast<long>(index)];
}

// Gives null for a string without a buffer, so reserve room first with the capacity constructor or
// SetLength. Finish writing before the string is copied, because copies share the buffer the
// pointer leads to.
char* KvString::Get(long* length)
{
    if (fData == nullptr)
    {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    // The length must be taken first, since WriteAccess(true) marks it unknown.
    if (length != nullptr) *length = KnownLength();
    WriteAccess(true);
    return fData;
}

// Cuts the text or makes room for a longer one. When the length grows, the bytes behind the old
// text are not filled, so the caller has to write them.
void KvString::SetLength(int length)
{
    if (length < 0) throw KvError(3, "KvString::SetLength: negative length", __FILE__, __LINE__);
    KnownLength();
    WriteAccess(false);
    if (fCapacity < length)
    {
        // Grow, keeping the whole old buffer (text and anything written behind it).
        char* oldData = fData;
        int* oldShared = fShared;
        long oldCapacity = fCapacity;
        fData = nullptr;
        fShared = nullptr;
        MakeBuffer(nullptr, length);
        std::memcpy(fData, oldData, static_cast<size_t>(oldCapacity) + 1);
        // WriteAccess has made the buffer private, so counter and buffer go straight back to the
        // pools without counting down.
        gRefCountCache->Delete(oldShared, 1);
        gCharCache->Delete(oldData, static_cast<unsigned long>(oldCapacity) + 1);
    }
    fLength = length;
    fData[length] = 0;
}

void KvString::Set(const void* bytes, long count)
{
    if (count < 0) count = 0;
    if (bytes == nullptr && count > 0)
        throw KvError(3, "KvString::Set: null bytes", __FILE__, __LINE__);
    const char* src = static_cast<const char*>(bytes);
    // A private buffer with room is reused, and memmove allows the bytes to come from that same
    // buffer. A count equal to the capacity already takes the path with a new buffer.
    if (fData != nullptr && *fShared == 1 && count < fCapacity)
    {
        if (count > 0) std::memmove(fData, src, static_cast<size_t>(count));
        fLength = count;
        fData[count] = 0;
        return;
    }
    // Make the new buffer before letting the old one go: the bytes may lie in it.
    KvString fresh;
    fresh.MakeBuffer(src, count);
    *this = static_cast<KvString&&>(fresh);
}

KvString& KvString::operator+=(const KvString& other)
{
    // A string without a buffer skips this step, because Append then makes one of the right size.
    if (fData != nullptr) WriteAccess(false);
    // other may be this string: take its data after the write access.
    Append(other.c_str(), other.length());
    return *this;
}

KvString& KvString::operator+=(const char* text)
{
    if (text == nullptr) return *this;
    long k = static_cast<long>(std::strlen(text));
    if (fData != nullptr) WriteAccess(false);
    Append(text, k);
    return *this;
}

KvString& KvString::operator+=(char c)
{
    // Appending a zero byte is ignored.
    if (c == 0) return *this;
    if (fData != nullptr) WriteAccess(false);
    Append(&c, 1);
    return *this;
}

KvString operator+(const KvString& left, const KvString& right)
{
    long l = left.length();
    long r = right.length();
    KvString result;
    result.MakeBuffer(nullptr, l + r);
    std::memcpy(result.fData, left.c_str(), static_cast<size_t>(l));
    std::memcpy(result.fData + l, right.c_str(), static_cast<size_t>(r));
    // MakeBuffer without source bytes sets the length to 0, so the real length is stored once both
    // parts are in place.
    result.fLength = l + r;
    result.fData[l + r] = 0;
    return result;
}

KvString& KvString::vsprintf(const char* format, va_list args)
{
    if (format == nullptr) throw KvError(3, "KvString::vsprintf: null format", __FILE__, __LINE__);
    // Formatting goes to a local array first, so the arguments may include this string's own text.
    char text[kMaxFormatted + 1];
    int n = KvCFormat(text, sizeof(text), format, args);
    if (n < 0) n = 0;
    // Keeps Set within the local array: a reported count of 5000 becomes 4093. A negative count
    // has already become 0 and gives an empty text.
    if (static_cast<size_t>(n) > kMaxFormatted) n = static_cast<int>(kMaxFormatted);
    Set(text, n);
    return *this;
}

KvString KvString::printf(const char* format, ...)
{
    KvString result;
    va_list args;
    va_start(args, format);
    try
    {
        result.vsprintf(format, args);
    }
    catch (...)
    {
        // va_end has to run on the error path too, for instance when a null format makes vsprintf
        // throw.
        va_end(args);
        throw;
    }
    va_end(args);
    return result;
}

// ---------------------------------------------------------------------------
// Searching

long KvString::find(const KvString& other, long start, bool ignoreCase) const
{
    long len = length();
    long olen = other.length();
    if (start < 0) start = 0;
    // An empty pattern is found at the start position itself, up to and including the end: in
    // "abc" a start of 3 gives 3, and 4 gives -1.
    if (olen == 0) return start <= len ? start : -1;
    const char* text = c_str();
    const char* pattern = other.c_str();
    if (!ignoreCase)
    {
        // Only the places that start with the pattern's first byte are compared.
        for (long i = start; i <= len - olen;)
        {
            // The count is the number of places where the pattern still fits. With length 10,
            // pattern length 3 and i = 2 that is 6, for places 2 to 7.
            const void* first =
                std::memchr(text + i, pattern[0], static_cast<size_t>(len - olen - i + 1));
            if (first == nullptr) return -1;
            i = static_cast<const char*>(first) - text;
            if (std::memcmp(text + i, pattern, static_cast<size_t>(olen)) == 0) return i;
            ++i;
        }
        return -1;
    }
    // Unlike the exact search, this comparison ends at a zero byte present in both texts and
    // ignores what follows.
    for (long i = start; i <= len - olen; ++i)
        if (Kvstrincmp(text + i, pattern, static_cast<int>(olen)) == 0) return i;
    return -1;
}

long KvString::find(char c, long start) const
{
    long len = length();
    const char* text = c_str();
    for (long i = start < 0 ? 0 : start; i < len; ++i)
        if (text[i] == c) return i;
    return -1;
}

long KvString::findreverse(char c) const
{
    const char* text = c_str();
    for (long i = length() - 1; i >= 0; --i)
        if (text[i] == c) return i;
    return -1;
}

// Gives the position of the first byte that belongs to the set, or -1, which is also the answer
// for an empty set.
long KvString::containsChar(const KvString& set) const
{
    ByteSet bytes(set);
    const char* text = c_str();
    for (long i = 0, len = length(); i < len; ++i)
        if (bytes.Has(text[i])) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Comparing

int KvString::cmp(const KvString& other) const
{
    // The comparison ends at the first zero byte, so two strings that differ only behind one give
    // 0 here although operator== calls them different.
    return std::strcmp(c_str(), other.c_str());
}

int KvString::cmp(const char* text) const
{
    if (text == nullptr) throw KvError(3, "KvString::cmp: null text", __FILE__, __LINE__);
    return std::strcmp(c_str(), text);
}

int KvString::cmpIgnoreCase(const KvString& other) const
{
    return Kvstricmp(c_str(), other.c_str());
}

int KvString::cmpIgnoreCase(const char* text) const
{
    if (text == nullptr) throw KvError(3, "KvString::cmpIgnoreCase: null text", __FILE__, __LINE__);
    return Kvstricmp(c_str(), text);
}

bool KvString::operator==(const KvString& other) const
{
    // Sharing one buffer settles the question without comparing bytes.
    if (fData != nullptr && fData == other.fData) return true;
    long len = length();
    return len == other.length() &&
           std::memcmp(c_str(), other.c_str(), static_cast<size_t>(len)) == 0;
}

bool KvString::operator==(const char* text) const
{
    // A null text equals an empty string here, whereas cmp answers null with error 3.
    if (text == nullptr) return isEmpty();
    long len = length();
    return static_cast<size_t>(len) == std::strlen(text) &&
           std::memcmp(c_str(), text, static_cast<size_t>(len)) == 0;
}

bool KvString::operator<(const KvString& other) const
{
    return cmp(other) < 0;
}

// ---------------------------------------------------------------------------
// Copies with changes

KvString KvString::substr(long pos, long n) const
{
    // A negative position becomes 0 without shortening n, and n = -1 means up to the end. For
    // "hello", position 3 and n = 10 give "lo". Other negative counts give an empty string.
    long len = length();
    if (pos < 0) pos = 0;
    if (pos >= len || n == 0 || n < -1) return KvString();
    if (n == -1 || n > len - pos) n = len - pos;
    return KvString(c_str() + pos, n);
}

KvString KvString::loCase() const
{
    // The result has its own fresh buffer, so it can be changed in place without WriteAccess. Only
    // ASCII letters change, which leaves the bytes of multi-byte UTF-8 characters intact.
    KvString result(c_str(), length());
    for (long i = 0, n = result.fLength; i < n; ++i)
        if (result.fData[i] >= 'A' && result.fData[i] <= 'Z')
            result.fData[i] = static_cast<char>(result.fData[i] + 32);
    return result;
}

KvString KvString::hiCase() const
{
    KvString result(c_str(), length());
    for (long i = 0, n = result.fLength; i < n; ++i)
        if (result.fData[i] >= 'a' && result.fData[i] <= 'z')
            result.fData[i] = static_cast<char>(result.fData[i] - 32);
    return result;
}

KvString KvString::replace(char from, char to) const
{
    KvString result(c_str(), length());
    for (long i = 0, n = result.fLength; i < n; ++i)
        if (result.fData[i] == from) result.fData[i] = to;
    return result;
}

KvString KvString::replace(const KvString& from, const KvString& to, bool ignoreCase) const
{
    long flen = from.length();
    // An empty pattern is found wherever the search starts, so the loop below would never advance.
    if (flen == 0) return *this;
    long len = length();
    const char* text = c_str();
    KvString result;
    long pos = 0;
    for (;;)
    {
        long hit = find(from, pos, ignoreCase);
        if (hit < 0) break;
        result.Append(text + pos, hit - pos);
        result.Append(to.c_str(), to.length());
        // The search goes on behind the match in the original text, so inserted text is not
        // searched again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
        pos = hit + flen;
    }
    result.Append(text + pos, len - pos);
    return result;
}

KvString KvString::strip(const KvString& set, bool front, bool back) const
{
    ByteSet bytes(set);
    const char* text = c_str();
    long begin = 0;
    long end = length();
    if (front)
        while (begin < end && bytes.Has(text[begin]))
            ++begin;
    // Stopping at begin matters when the whole text consists of set bytes: both ends then meet and
    // the result is empty.
    if (back)
        while (end > begin && bytes.Has(text[end - 1]))
            --end;
    return KvString(text + begin, end - begin);
}

// With remove set, the bytes of the set are dropped, otherwise only they are kept: "a1b2" with the
// set "12" gives "ab" or "12". The walk ends at the first zero byte.
KvString KvString::Filter(const KvString& set, bool remove) const
{
    ByteSet bytes(set);
    KvString result;
    for (const char* p = c_str(); *p != 0; ++p)
        if (bytes.Has(*p) != remove) result.Append(p, 1);
    return result;
}

KvString KvString::RmvBack(const KvString& suffix, bool ignoreCase) const
{
    long len = length();
    long slen = suffix.length();
    // A text no longer than the suffix is returned whole, so ".txt" without the suffix ".txt"
    // stays ".txt". The test also keeps tail from pointing before the text.
    if (len <= slen) return *this;
    const char* tail = c_str() + len - slen;
    bool endsWith = ignoreCase ? Kvstrincmp(tail, suffix.c_str(), static_cast<int>(slen)) == 0
                               : std::memcmp(tail, suffix.c_str(), static_cast<size_t>(slen)) == 0;
    return endsWith ? substr(0, len - slen) : *this;
}

KvString KvString::stripTrailingZeros() const
{
    long point = find('.', 0);
    if (point < 0) return *this;
    const char* text = c_str();
    long end = length();
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    // No digit is left behind the point, so the point goes too: "2.000" gives "2" and ".000" gives
    // "0", while "1.500" keeps its point and gives "1.5".
    if (end == point + 1)
    {
        if (point == 0) return KvString("0");
        end = point;
    }
    return KvString(text, end);
}

KvString KvString::adjustLineFeed(const KvString& lineEnd) const
{
    KvString result;
    const char* p = c_str();
    const char* eol = lineEnd.c_str();
    long eolLength = lineEnd.length();
    while (*p != 0)
    {
        const char* run = p;
        while (*p != 0 && *p != '\r' && *p != '\n')
            ++p;
        result.Append(run, p - run);
        if (*p == 0) break;
        // CR LF counts as one line end, while LF CR counts as two. Looking at p[1] stays inside
        // the buffer because at least the terminator follows.
        if (p[0] == '\r' && p[1] == '\n')
            p += 2;
        else
            ++p;
        result.Append(eol, eolLength);
    }
    return result;
}

// The first line end found decides, even if later ones differ. A text without a line end reports
// CR.
KvString KvString::getLineFeed() const
{
    const char* text = c_str();
    for (long i = 0, len = length(); i < len; ++i)
    {
        if (text[i] == '\n') return KvString("\n");
        if (text[i] == '\r') return KvString(i + 1 < len && text[i + 1] == '\n' ? "\r\n" : "\r");
    }
    return KvString("\r");
}

// ---------------------------------------------------------------------------
// Zero-terminated texts

int Kvstricmp(const char* a, const char* b)
{
    if (a == nullptr) a = kEmptyText;
    if (b == nullptr) b = kEmptyText;
    for (;; ++a, ++b)
    {
        // Bytes are compared as signed values, so those from 0x80 up sort before ASCII here, while
        // cmp sorts them after it.
        signed char ca = static_cast<signed char>(FoldLower(*a));
        signed char cb = static_cast<signed char>(FoldLower(*b));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

int Kvstrincmp(const char* a, const char* b, int n)
{
    if (n <= 0) return 0;
    if (a == nullptr) a = kEmptyText;
    if (b == nullptr) b = kEmptyText;
    for (int i = 0; i < n; ++i)
    {
        signed char ca = static_cast<signed char>(FoldLower(a[i]));
        signed char cb = static_cast<signed char>(FoldLower(b[i]));
        if (ca != cb) return ca - cb;
        // Both texts have ended together, so the bytes behind their terminators must not be read
        // even if n allows more.
        if (ca == 0) return 0;
    }
    return 0;
}

// '*' matches any run of characters (also none), '?' any one character, every other
// character itself. A pattern that equals the text matches even where it holds '*'
// or '?' as plain characters. The walk keeps only the last star to return to, so a
// pattern with many stars cannot make the match take exponential time.
bool StrMatch(const char* pattern, const char* text)
{
    if (pattern == text) return true;
    if (pattern == nullptr || text == nullptr) return false;
    if (std::strcmp(pattern, text) == 0) return true;
    const char* p = pattern;
    const char* t = text;
    const char* starP = nullptr; // pattern position after the last star
    const char* starT = nullptr; // text position that star absorbs up to
    while (*t != 0)
    {
        // Tested before the plain comparison, so a star in the pattern acts as a wildcard even
        // where the text has a star too.
        if (*p == '*')
        {
            starP = ++p;
            starT = t;
        }
        else if (*p != 0 && (*p == '?' || *p == *t))
        {
            ++p;
            ++t;
        }
        else if (starP != nullptr)
        {
            // Let the last star absorb one more character.
            p = starP;
            // For "a*b" against "axbxb", the b first matches at position 2 with text left over.
            // The walk returns to the star, which absorbs more until b matches at position 4 and
            // the text ends. '?' stands for one byte, not one UTF-8 character.
            t = ++starT;
        }
        else
        {
            return false;
        }
    }
    // The text is used up, so stars left in the pattern match nothing and anything else means no
    // match.
    while (*p == '*')
        ++p;
    return *p == 0;
}

KvString KvEchoText(const char* text, long most)
{
    if (text == nullptr) return KvString();
    if (most < 0) most = 0;
    // Looks at no more than most + 1 bytes, which is enough to tell whether the text is too long
    // without scanning a huge one.
    const long length = static_cast<long>(strnlen(text, static_cast<size_t>(most) + 1));
    if (length <= most) return KvString(text);
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    long cut = most;
    // text[cut] is the first byte left out. If it continues a character, the cut moves back to
    // that character's first byte: with most = 200 and a three-byte character at 199 to 201, cut
    // becomes 199. The ellipsis adds 3 bytes, so the result can exceed most.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return KvString(text, cut) + KvString("\xE2\x80\xA6");
}

KvString KvEchoText(const KvString& text, long most)
{
    // Goes through the terminated text, so a zero byte inside the string ends the echo.
    return KvEchoText(text.c_str(), most);
}
