/*
 * Checks the conversions between the UTF-8 text of a KvString and UTF-16, UTF-32, ISO 8859-1, Mac
 * Roman and 7-bit text, including byte order marks and faulty input. SetUTFPtr reads foreign data
 * into a string, and GetUTF16 and GetUTF32 produce arrays that end in a zero unit. Bytes shows
 * such an array as it lies in memory, while Values shows its units as the host reads them.
 * Expected data is written out byte by byte, so the tests hold on hosts of either byte order.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"

namespace file_KvStringEncodingsTest
{

namespace
{

std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

KvString Kv(const std::string& s)
{
    // The size is passed along so that zero bytes inside the text survive; a plain C string would
    // end at the first one.
    return KvString(s.data(), static_cast<long>(s.size()));
}

template <class T> std::vector<unsigned char> Bytes(const KvArray<T>& a)
{
    std::vector<unsigned char> out(sizeof(T) * static_cast<size_t>(a.GetCount()));
    // An empty array may have no data pointer, so the copy is skipped for it.
    if (!out.empty()) std::memcpy(out.data(), a.GetData(), out.size());
    return out;
}

template <class T> std::vector<unsigned int> Values(const KvArray<T>& a)
{
    return std::vector<unsigned int>(a.begin(), a.end());
}

unsigned long ErrorCode(const std::vector<unsigned char>& data, int type)
{
    try
    {
        KvString s;
        // The order is big-endian, but the calls below that expect an error fail on the type or
        // the missing mark.
        s.SetUTFPtr(data.data(), static_cast<long>(data.size()), type, kBigEndian);
    }
    catch (const KvError& e)
    {
        return e.GetErr();
    }
    return 0;
}

// The byte order the host does not use, to force a swap.
const eEndian kOther = KvGetEndian() == kLittleEndian ? kBigEndian : kLittleEndian;

} // namespace

TEST(KvStringEncodingsTest, UTF16WithMarkBigEndian)
{
    const KvArray<unsigned short> units = KvString("A").GetUTF16(kBigEndian, true);
    // Three units: the mark, the letter and the closing zero.
    EXPECT_EQ(Bytes(units), (std::vector<unsigned char>{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00}));
    const KvArray<unsigned short> little = KvString("A").GetUTF16(kLittleEndian, false);
    EXPECT_EQ(Bytes(little), (std::vector<unsigned char>{0x41, 0x00, 0x00, 0x00}));
    // Empty text gives no units at all, neither a mark nor a closing zero.
    EXPECT_EQ(KvString("").GetUTF16(kBigEndian, true).GetCount(), 0);
}

TEST(KvStringEncodingsTest, SurrogatePairsRoundTrip)
{
    // U+1F600, U+10FFFF, U+E9 and U+FFFF between ASCII letters.
    const std::string text = "a\xF0\x9F\x98\x80"
                             "b\xF4\x8F\xBF\xBF\xC3\xA9\xEF\xBF\xBF";
    for (eEndian order : {kBigEndian, kLittleEndian})
    {
        const KvArray<unsigned short> units = Kv(text).GetUTF16(order, false);
        // Units in the foreign order are swapped back, so one expected list serves both orders.
        std::vector<unsigned int> host;
        for (unsigned short u : units)
            host.push_back(order == KvGetEndian() ? u : SwapUint16(u));
        // Characters above U+FFFF become two units: 0x1F600 - 0x10000 = 0xF600, whose upper ten
        // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        EXPECT_EQ(host, (std::vector<unsigned int>{'a', 0xD83D, 0xDE00, 'b', 0xDBFF, 0xDFFF, 0xE9,
                                                   0xFFFF, 0}));
        KvString back;
        // The size is in bytes, two for each unit. It includes the closing zero, which must not
        // become part of the text.
        back.SetUTFPtr(units.GetData(), 2L * units.GetCount(), 2, order);
        EXPECT_EQ(Str(back), text);
    }
    // A lone surrogate survives as its own three-byte sequence.
    const unsigned short lone[] = {0xD800, 'x', 0};
    KvString s;
    s.SetUTFPtr(lone, sizeof(lone), 2, KvGetEndian());
    EXPECT_EQ(Str(s), "\xED\xA0\x80x");
    EXPECT_EQ(Values(s.GetUTF16(KvGetEndian(), false)),
              (std::vector<unsigned int>{0xD800, 'x', 0}));
}

TEST(KvStringEncodingsTest, SetUTFPtrDetection)
{
    const KvString expected("h\xC3\xA9");
    struct Case
    {
        std::vector<unsigned char> data;
        int type;
    };
    // Each row encodes the same two characters. Type 0 relies on a mark, 1 is UTF-8, 2 is UTF-16
    // and 4 is UTF-32. The call passes big-endian, so the little-endian rows succeed only because
    // their mark wins.
    const Case cases[] = {
        {{0xFF, 0xFE, 'h', 0, 0xE9, 0}, 0},                           // UTF-16 little-endian mark
        {{0xFE, 0xFF, 0, 'h', 0, 0xE9}, 0},                           // UTF-16 big-endian mark
        {{0, 'h', 0, 0xE9}, 2},                                       // UTF-16 in the given order
        {{0xFF, 0xFE, 'h', 0, 0xE9, 0}, 2},                           // a mark overrides the order
        {{0, 0, 0xFE, 0xFF, 0, 0, 0, 'h', 0, 0, 0, 0xE9}, 0},         // UTF-32 big-endian mark
        {{0xFF, 0xFE, 0, 0, 'h', 0, 0, 0, 0xE9, 0, 0, 0}, 4},         // UTF-32 little-endian mark
        {{0, 0, 0, 'h', 0, 0, 0, 0xE9, 0, 0, 0, 0, 0, 0, 0, 'x'}, 4}, // ends at a zero unit
        {{0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9}, 0},                     // UTF-8 mark
        {{'h', 0xC3, 0xA9}, 1},
    };
    for (const Case& c : cases)
    {
        KvString s;
        const KvString copy =
            s.SetUTFPtr(c.data.data(), static_cast<long>(c.data.size()), c.type, kBigEndian);
        EXPECT_EQ(Str(s), Str(expected)) << "type " << c.type << " size " << c.data.size();
        EXPECT_EQ(Str(copy), Str(expected));
    }
    // Refused with error 3: type 0 without a mark, the unknown type 3, and a UTF-8 mark cut after
    // two of its three bytes.
    EXPECT_EQ(ErrorCode({'h', 'i'}, 0), 3u);
    EXPECT_EQ(ErrorCode({'h', 'i'}, 3), 3u);
    EXPECT_EQ(ErrorCode({0xEF, 0xBB}, 0), 3u);
    KvString s("old");
    // Null data empties the string, whatever size is given with it.
    s.SetUTFPtr(nullptr, 4, 2, kBigEndian);
    EXPECT_TRUE(s.isEmpty());
    // An odd trailing byte of UTF-16 data is ignored.
    const unsigned char odd[] = {0, 'o', 0, 'k', 0};
    s.SetUTFPtr(odd, 5, 2, kBigEndian);
    EXPECT_EQ(Str(s), "ok");
}

TEST(KvStringEncodingsTest, UTF32AndFaults)
{
    // The old text has to be gone after a conversion without faults, so a caller can test the
    // string for emptiness.
    KvString errors("stale");
    const KvArray<unsigned int> values =
        KvString("\xC3\xA9z").GetUTF32(KvGetEndian(), true, &errors);
    EXPECT_EQ(Values(values), (std::vector<unsigned int>{0xFEFF, 0xE9, 'z', 0}));
    EXPECT_TRUE(errors.isEmpty());
    const KvArray<unsigned int> swapped = KvString("z").GetUTF32(kOther, false);
    EXPECT_EQ(Values(swapped), (std::vector<unsigned int>{SwapUint32('z'), 0}));

    // The literals are split because a hexadecimal escape takes every hex digit that follows, and
    // A and B are such digits.
    const KvArray<unsigned int> bad = Kv("\x80"
                                         "A\xC3"
                                         "B")
                                          .GetUTF32(KvGetEndian(), false, &errors);
    // The broken sequence that starts at byte 2 is reported at byte 3, where a start character
    // stands in place of the continuation.
    EXPECT_EQ(Str(errors), "Bad UTF8 start character at 0\nUnexpected UTF8 start character at 1\n"
                           "Unexpected UTF8 start character at 3\n");
    // Decoding goes on after a fault: 0x80 leaves its six value bits, 0, and 0xC3 leaves its five,
    // 3, while the B after it is still read as a character of its own.
    EXPECT_EQ(Values(bad), (std::vector<unsigned int>{0, 'A', 3, 'B', 0}));
    // A stray continuation byte keeps its six value bits and takes up to four more.
    const KvArray<unsigned int> stray = Kv("\xA9\x81\x82").GetUTF32(KvGetEndian(), false);
    EXPECT_EQ(Values(stray), (std::vector<unsigned int>{(0x29u << 12) | (1u << 6) | 2u, 0}));
    // 0xA9 without its lowest six bits' prefix is 0x29, the closing parenthesis.
    EXPECT_EQ(Str(Kv("\xA9z").UTF8ToISO8859_1()), ")z");

    struct Case
    {
        std::string text;
        long faults;
    };
    // A sequence cut short counts as one fault, and each stray continuation byte as one. In the
    // row with the zero byte, the broken start and the stray 0x82 after it make two, so the check
    // runs on past a zero.
    const Case cases[] = {
        {"plain", 0},
        {"\xC3\xA9\xE2\x82\xAC", 0},
        {"\x80", 1},
        {"\xC3"
         "A",
         1},
        {"\xE2\x82", 1},
        {std::string("\xE2\0\x82", 3), 2},
        {"\xF0\x9F\x98", 1},
        {"\xBF\xBF", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kv(c.text).CheckUTF8(), c.faults) << c.text.size();
}

TEST(KvStringEncodingsTest, EightBitEncodings)
{
    // 0xE9 is split into 0xC0 | 3 and 0x80 | 0x29, which gives C3 A9.
    EXPECT_EQ(Str(Kv("caf\xE9").ISO8859_1ToUTF8()), "caf\xC3\xA9");
    // The conversion ends at the zero byte, although the string is four bytes long.
    EXPECT_EQ(Str(Kv(std::string("a\xFF\0b", 4)).ISO8859_1ToUTF8()), "a\xC3\xBF");
    // Characters that do not exist in ISO 8859-1 are replaced by one plain character each.
    EXPECT_EQ(Str(Kv("caf\xC3\xA9 \xCE\x94 \xE2\x82\xAC").UTF8ToISO8859_1()), "caf\xE9 d ?");

    // The two Mac Roman tables are inverse permutations of 0x80..0xFF.
    std::string all;
    // Starts at 1, since a zero byte can end a conversion, as seen above.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const KvString mac = Kv(all).ISO8859_1ToMacRoman();
    EXPECT_EQ(Str(mac.MacRomanToISO8859_1()), all);
    EXPECT_EQ(Str(Kv("\xE9\xC4").ISO8859_1ToMacRoman()), "\x8E\x80");
    EXPECT_EQ(Str(Kv("caf\xC3\xA9").UTF8ToMacRoman()), "caf\x8E");
    EXPECT_EQ(Str(Kv("caf\x8E").MacRomanToUTF8()), "caf\xC3\xA9");

    // Each input byte gives one output byte: accents are dropped, 0x80 becomes a question mark and
    // the no-break space 0xA0 a plain space.
    EXPECT_EQ(Str(Kv("\xC4\xE9\x80\xA0\xFF\xD7z").ISO8859_1To7bit()), "Ae? yxz");
}

} // namespace file_KvStringEncodingsTest
