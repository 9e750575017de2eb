// Conversions between UTF-8 (the engine's internal form) and UTF-16, UTF-32,
// ISO 8859-1, Mac Roman and 7-bit ASCII.

#include "KvCore/KvString.h"

#include <charconv>
#include <cstring>

#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"

namespace
{

// ISO 8859-1 byte to Mac Roman byte, indexed by byte - 0x80.
constexpr unsigned char ISO8859ToMacRomanTable[128] = {
    0xc4, 0xc5, 0xa5, 0xc9, 0xd1, 0xf7, 0xdc, 0xb7, 0xe0, 0xe2, 0xe4, 0xe3, 0xc6, 0xb0, 0xaa, 0xff,
    0xcd, 0xce, 0xc3, 0xcf, 0xd3, 0xd4, 0xd2, 0xdf, 0xda, 0xd9, 0xf6, 0xf5, 0xfa, 0xf9, 0xfb, 0xb8,
    0xca, 0xc1, 0xa2, 0xa3, 0xdb, 0xb4, 0xb6, 0xa4, 0xac, 0xa9, 0xbb, 0xc7, 0xc2, 0xad, 0xa8, 0xf8,
    0xa1, 0xb1, 0xb2, 0xb3, 0xab, 0xb5, 0xa6, 0xe1, 0xfc, 0xb9, 0xbc, 0xc8, 0xba, 0xbd, 0xa0, 0xc0,
    0xcb, 0xe7, 0xe5, 0xcc, 0x80, 0x81, 0xae, 0x82, 0xe9, 0x83, 0xe6, 0xe8, 0xed, 0xea, 0xeb, 0xec,
    0xd0, 0x84, 0xf1, 0xee, 0xef, 0xd5, 0x85, 0xd7, 0xaf, 0xf4, 0xf2, 0xf3, 0x86, 0xdd, 0xde, 0xa7,
    0x88, 0x87, 0x89, 0x8b, 0x8a, 0x8c, 0xbe, 0x8d, 0x8f, 0x8e, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,
    0xf0, 0x96, 0x98, 0x97, 0x99, 0x9b, 0x9a, 0xd6, 0xbf, 0x9d, 0x9c, 0x9e, 0x9f, 0xfd, 0xfe, 0xd8,
};

// The array is wrapped in a struct because a function cannot return a plain array, and the inverse
// table is computed by a constexpr function.
struct ByteTable
{
    unsigned char map[128];
};

// Mac Roman byte to ISO 8859-1 byte: the inverse permutation of the table above.
constexpr ByteTable InvertTable()
{
    ByteTable inverse{};
    // Each entry is written at the slot its target names: ISO byte 0x80 maps to Mac byte 0xC4, so
    // slot 0x44 of the inverse receives 0x80.
    for (int i = 0; i < 128; ++i)
        inverse.map[ISO8859ToMacRomanTable[i] - 0x80] = static_cast<unsigned char>(0x80 + i);
    return inverse;
}
constexpr ByteTable MacRomanToISO8859Table = InvertTable();

// A target used twice in the first table would have its inverse slot overwritten by the later
// index, so the round trip of the earlier one would fail here. Passing for all 128 bytes proves
// both tables are one to one, and an edit that breaks this stops the build.
constexpr bool IsPermutation()
{
    for (int i = 0; i < 128; ++i)
        if (MacRomanToISO8859Table.map[ISO8859ToMacRomanTable[i] - 0x80] != 0x80 + i) return false;
    return true;
}
static_assert(IsPermutation(), "the Mac Roman tables must map 0x80..0xFF one to one");

// ISO 8859-1 bytes 0x80..0xFF in 7-bit ASCII.
constexpr char ISO8859_1To7bitTable[129] =
    "????????????????????????????????"
    " ?cLoY|S?ca?- R-o?23'm?. "
    "1o>????AAAAAAACEEEEIIIIDNOOOOOxOUUUUY?saaaaaaaceeeeiiiionooooo/ouuuuypy";
static_assert(sizeof(ISO8859_1To7bitTable) == 129);

// Sequence length of a UTF-8 start byte, indexed by byte / 4 (0: continuation byte).
constexpr unsigned char UTF8EncodingLength[64] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6,
};

// Value bits of a start byte, indexed by the sequence length.
constexpr unsigned char UTF8StartByteMask[7] = {0x3F, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

// Appends "<text><index>\n" to the error text.
void AddFault(KvString* errors, const char* text, long index)
{
    // Callers that pass no error string still get the full decoding; only the messages are
    // dropped.
    if (errors == nullptr) return;
    // A 64-bit number needs at most 20 characters with its sign. to_chars writes no terminating
    // zero, so the length is taken from result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), index);
    *errors += text;
    *errors += KvString(digits, result.ptr - digits);
    *errors += '\n';
}

// Decodes UTF-8 one sequence at a time: a stray continuation byte starts a sequence of
// length 5 with its own six bits as value, a byte that is no continuation byte ends a sequence
// early (and is read again as a start byte), a zero byte or the end of the text ends it too. emit
// gets every value in host order.
template <class Emit> void DecodeUTF8(const KvString& text, KvString* errors, Emit emit)
{
    // The bytes are read as unsigned, since a negative char would give a negative table index.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
    const long n = text.length();
    long i = 0;
    while (i < n)
    {
        const unsigned char start = s[i];
        // Dropping the two low bits gives an index of 0 to 63: 0xC3 gives 48 and thus length 2.
        // The bytes 0xFC to 0xFF share the last entry and all start a sequence of length 6.
        int length = UTF8EncodingLength[start >> 2];
        // A stray continuation byte keeps its six value bits (mask of length 0).
        unsigned int value = start & UTF8StartByteMask[length];
        if (length == 0)
        {
            AddFault(errors, "Bad UTF8 start character at ", i);
            length = 5;
        }
        // The start byte is consumed before the inner loop, so every pass advances and emits
        // exactly one value. Callers size their buffers on this: there are never more values than
        // bytes.
        ++i;
        for (int k = 1; k < length && i < n; ++k)
        {
            const unsigned char c = s[i];
            // The zero is not consumed and no fault is recorded. The next pass reads it as a
            // one-byte sequence and emits the value 0.
            if (c == 0) break;
            if ((c & 0xC0) != 0x80)
            {
                AddFault(errors, "Unexpected UTF8 start character at ", i);
                break;
            }
            // Each continuation byte adds six low bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            // Even six bytes give only 31 bits, so the value cannot overflow.
            value = (value << 6) | (c & 0x3F);
            ++i;
        }
        emit(value);
    }
}

// Writes a code point as UTF-8 (up to 0x1FFFFF; larger values are skipped); returns
// the number of bytes written.
int EncodeUTF8(unsigned int value, char* out)
{
    // The caller must leave room for four bytes at out. No terminating zero is written.
    if (value < 0x80)
    {
        out[0] = static_cast<char>(value);
        return 1;
    }
    if (value < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (value >> 6));
        out[1] = static_cast<char>(0x80 | (value & 0x3F));
        return 2;
    }
    // Surrogate values also take this branch and become three bytes, which is how a lone surrogate
    // survives the conversion.
    if (value < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (value >> 12));
        out[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (value & 0x3F));
        return 3;
    }
    // Example: 0x1F600 becomes F0 9F 98 80.
    if (value <= 0x1FFFFF)
    {
        out[0] = static_cast<char>(0xF0 | (value >> 18));
        out[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (value & 0x3F));
        return 4;
    }
    // Nothing was written, so a caller that adds the result to its offset leaves the value out of
    // the text.
    return 0;
}

inline bool IsHighSurrogate(unsigned int u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

inline bool IsLowSurrogate(unsigned int u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Maps every byte of 0x80 or above through a 128-entry table.
KvString MapHighBytes(const KvString& text, const unsigned char* table)
{
    const long n = text.length();
    if (n == 0) return text;
    KvString out(text.c_str(), n);
    char* d = out.Get();
    // The loop runs by length, so a zero byte inside the text does not stop it. Bytes below 0x80
    // stay as they are.
    for (long i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c >= 0x80) d[i] = static_cast<char>(table[c - 0x80]);
    }
    out.SetLength(static_cast<int>(n));
    return out;
}

// A string of n bytes built by fill(buffer) (which returns the bytes written).
template <class Fill> KvString BuildString(long capacity, Fill fill)
{
    // With no capacity, fill is not called at all and the result is an empty string.
    if (capacity <= 0) return KvString();
    KvString out(capacity);
    // fill is not told the capacity, so the caller must pass the worst case for its conversion.
    // The length is then cut to what was really written.
    const long n = fill(out.Get());
    out.SetLength(static_cast<int>(n));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------
// Unicode

KvString KvString::SetUTFPtr(const void* data, long bytes, int type, eEndian order)
{
    // The type is the size of a code unit in bytes, or 0 to detect the encoding from its
    // byte-order mark. It is checked before the data, so a wrong type throws even for empty input.
    if (type != 0 && type != 1 && type != 2 && type != 4)
        throw KvError(3, "Unknown text encoding", __FILE__, __LINE__, 0);
    if (data == nullptr || bytes <= 0)
    {
        *this = KvString();
        return *this;
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    long n = bytes;
    // The order argument counts only for text without a mark; a UTF-16 or UTF-32 mark found below
    // overrides it.
    bool swap = order != KvGetEndian();

    // Byte-order marks, read in host order.
    if ((type == 4 || type == 0) && n >= 4)
    {
        // The four-byte mark must be tested before the two-byte one: FF FE 00 00 begins with FF FE
        // and would otherwise be taken for UTF-16. memcpy is used because the data may be
        // unaligned.
        unsigned int mark;
        std::memcpy(&mark, p, 4);
        if (mark == 0x0000FEFFu || mark == 0xFFFE0000u)
        {
            swap = mark == 0xFFFE0000u;
            p += 4;
            n -= 4;
            type = 4;
        }
    }
    if ((type == 0 || type == 2) && n >= 2)
    {
        unsigned short mark;
        std::memcpy(&mark, p, 2);
        if (mark == 0xFEFF || mark == 0xFFFE)
        {
            swap = mark == 0xFFFE;
            p += 2;
            n -= 2;
            type = 2;
        }
    }
    // Detection has only the UTF-8 mark EF BB BF left to try. Without it the call throws, and the
    // string keeps its old contents because nothing has been assigned yet.
    if (type == 0)
    {
        if (n < 3 || p[0] != 0xEF || p[1] != 0xBB || p[2] != 0xBF)
            throw KvError(3, "Text encoding not recognised", __FILE__, __LINE__, 0);
        p += 3;
        n -= 3;
        type = 1;
    }

    // The bytes are taken over without decoding. A UTF-8 mark is removed only when type 0 was
    // passed; with type 1 it stays part of the text.
    if (type == 1)
    {
        *this = n > 0 ? KvString(reinterpret_cast<const char*>(p), n) : KvString("");
        return *this;
    }

    if (type == 2)
    {
        // An odd last byte is ignored. Three bytes per unit is the worst case, since a surrogate
        // pair spends two units on four bytes.
        const long units = n / 2;
        auto unit = [&](long k)
        {
            unsigned short u;
            std::memcpy(&u, p + 2 * k, 2);
            return static_cast<unsigned int>(swap ? SwapUint16(u) : u);
        };
        *this = BuildString(3 * units,
                            [&](char* out)
                            {
                                long w = 0;
                                for (long k = 0; k < units; ++k)
                                {
                                    unsigned int u = unit(k);
                                    // A zero unit ends the text, even when more data follows.
                                    if (u == 0) break;
                                    // A surrogate pair is one code point; a lone
                                    // surrogate is kept as its own sequence.
                                    if (IsHighSurrogate(u) && k + 1 < units)
                                    {
                                        const unsigned int low = unit(k + 1);
                                        if (IsLowSurrogate(low))
                                        {
                                            // Each half carries ten bits: D83D DE00 gives 0x10000
                                            // + 0xF400 + 0x200 = 0x1F600. The extra step of k
                                            // skips the low half.
                                            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                                            ++k;
                                        }
                                    }
                                    w += EncodeUTF8(u, out + w);
                                }
                                return w;
                            });
        return *this;
    }

    // One to three bytes left over at the end are ignored. EncodeUTF8 writes at most four bytes
    // per unit, which is the capacity asked for.
    const long units = n / 4;
    *this = BuildString(4 * units,
                        [&](char* out)
                        {
                            long w = 0;
                            for (long k = 0; k < units; ++k)
                            {
                                unsigned int u;
                                std::memcpy(&u, p + 4 * k, 4);
                                if (swap) u = SwapUint32(u);
                                if (u == 0) break;
                                w += EncodeUTF8(u, out + w);
                            }
                            return w;
                        });
    return *this;
}

// The result ends with a zero element, except that empty text gives an empty array with neither
// mark nor terminator. The errors string is emptied before the text is read, so it must not be
// this string.
KvArray<unsigned int> KvString::GetUTF32(eEndian order, bool withMark, KvString* errors) const
{
    KvArray<unsigned int> result;
    if (errors != nullptr) *errors = KvString();
    const long n = length();
    if (n == 0) return result;
    const bool swap = order != KvGetEndian();
    // Room for one value per byte, the mark and the terminator; the array is trimmed to the real
    // count at the end.
    result.ReSize(static_cast<int>(n + 2), -1);
    int count = 0;
    if (withMark) result[count++] = swap ? SwapUint32(0xFEFFu) : 0xFEFFu;
    DecodeUTF8(*this, errors,
               [&](unsigned int value) { result[count++] = swap ? SwapUint32(value) : value; });
    // Text that already ends in a zero value gets no second terminator. Zero reads the same in
    // both byte orders, so it needs no swap.
    if (count == 0 || result[count - 1] != 0) result[count++] = 0;
    result.ReSize(count, -1);
    return result;
}

KvArray<unsigned short> KvString::GetUTF16(eEndian order, bool withMark, KvString* errors) const
{
    KvArray<unsigned short> result;
    if (errors != nullptr) *errors = KvString();
    const long n = length();
    if (n == 0) return result;
    const bool swap = order != KvGetEndian();
    auto put = [swap](unsigned int unit)
    {
        const unsigned short u = static_cast<unsigned short>(unit);
        return swap ? SwapUint16(u) : u;
    };
    // At most one unit per byte, plus the mark and the terminator.
    result.ReSize(static_cast<int>(n + 2), -1);
    int count = 0;
    if (withMark) result[count++] = put(0xFEFF);
    // Holds the last decoded value for the terminator test below; the nonzero start means that no
    // zero has been seen.
    unsigned int last = 0xFEFF;
    DecodeUTF8(*this, errors,
               [&](unsigned int value)
               {
                   last = value;
                   // A surrogate value decoded from its own three-byte sequence is stored as a
                   // single unit, so a lone surrogate taken in by SetUTFPtr comes out unchanged.
                   if (value <= 0xFFFF)
                   {
                       result[count++] = put(value);
                   }
                   else if (value <= 0x10FFFF)
                   {
                       // Example: 0x1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and
                       // whose lower ten bits 0x200 give DE00. Such a value takes at least three
                       // bytes of text, so two units still fit the one-per-byte bound.
                       value -= 0x10000;
                       result[count++] = put(0xD800 + (value >> 10));
                       result[count++] = put(0xDC00 + (value & 0x3FF));
                   }
                   else
                   {
                       // Beyond Unicode: the replacement character.
                       result[count++] = put(0xFFFD);
                   }
               });
    if (last != 0 || count == 0) result[count++] = 0;
    result.ReSize(count, -1);
    return result;
}

// Counts faults without decoding, and 0 means none were found. The count can differ from the
// messages of DecodeUTF8, because a wrong byte inside a sequence is consumed here and not read
// again as a start: E2 41 42 counts two faults, while DecodeUTF8 reports one.
long KvString::CheckUTF8() const
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(c_str());
    const long n = length();
    long faults = 0;
    long i = 0;
    while (i < n)
    {
        const unsigned char start = s[i++];
        // Every stray continuation byte counts by itself, whereas DecodeUTF8 gathers up to five of
        // them under one message.
        if (start >= 0x80 && start < 0xC0)
        {
            ++faults;
            continue;
        }
        if (start < 0xC0) continue;
        const int length = UTF8EncodingLength[start >> 2];
        for (int k = 1; k < length; ++k)
        {
            // A sequence cut short by the end or by a zero byte counts once, however many bytes
            // are lacking.
            if (i >= n || s[i] == 0)
            {
                ++faults;
                break;
            }
            if ((s[i] & 0xC0) != 0x80) ++faults;
            ++i;
        }
    }
    return faults;
}

// ---------------------------------------------------------------------------------
// 8-bit encodings

KvString KvString::ISO8859_1ToUTF8() const
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(c_str());
    const long n = length();
    // No byte needs more than two in UTF-8, hence the doubled capacity. A zero byte ends the
    // conversion.
    return BuildString(2 * n,
                       [&](char* out)
                       {
                           long w = 0;
                           for (long i = 0; i < n && s[i] != 0; ++i)
                           {
                               const unsigned char b = s[i];
                               if (b < 0x80)
                               {
                                   out[w++] = static_cast<char>(b);
                               }
                               else
                               {
                                   // The top two bits of b are 2 or 3 here, so the lead byte is C2
                                   // or C3: E9 becomes C3 A9.
                                   out[w++] = static_cast<char>(0xC0 | (b >> 6));
                                   out[w++] = static_cast<char>(0x80 | (b & 0x3F));
                               }
                           }
                           return w;
                       });
}

KvString KvString::UTF8ToISO8859_1() const
{
    // Each decoded value yields one byte, so the output never exceeds the input length. Faults go
    // unreported, and values of 0x100 and above become '?', apart from the delta.
    return BuildString(length(),
                       [&](char* out)
                       {
                           long w = 0;
                           DecodeUTF8(*this, nullptr,
                                      [&](unsigned int value)
                                      {
                                          if (value == 0x394) // Greek capital delta
                                              out[w++] = 'd';
                                          else if (value < 0x100)
                                              out[w++] = static_cast<char>(value);
                                          else
                                              out[w++] = '?';
                                      });
                           return w;
                       });
}

KvString KvString::ISO8859_1ToMacRoman() const
{
    return MapHighBytes(*this, ISO8859ToMacRomanTable);
}

KvString KvString::MacRomanToISO8859_1() const
{
    return MapHighBytes(*this, MacRomanToISO8859Table.map);
}

// The Mac step loses nothing, as its table is one to one, but the UTF-8 step stops at the first
// zero byte.
KvString KvString::MacRomanToUTF8() const
{
    return MacRomanToISO8859_1().ISO8859_1ToUTF8();
}

KvString KvString::UTF8ToMacRoman() const
{
    // The text passes through ISO 8859-1 first, so a character outside that set is already '?' or
    // 'd' before the Mac table is applied.
    return UTF8ToISO8859_1().ISO8859_1ToMacRoman();
}

KvString KvString::ISO8859_1To7bit() const
{
    // The index is at most 127, so the literal's terminating zero is never read. Each byte becomes
    // exactly one character, for example E9 becomes 'e', and the length is kept.
    return MapHighBytes(*this, reinterpret_cast<const unsigned char*>(ISO8859_1To7bitTable));
}
