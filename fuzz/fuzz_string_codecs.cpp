// Runs arbitrary bytes through KvString's text encodings, the tokenizer, quoting,
// number reading and four-character codes. Only a KvError may end a call early;
// wherever a conversion must be lossless, the round trip is checked:
// - well-formed UTF-8 -> UTF-16 / UTF-32 (both byte orders, with and without mark)
//   -> UTF-8 is the identity, and CheckUTF8 finds no fault in it;
// - any UTF-16 or UTF-32 unit sequence -> UTF-8 -> units is the identity (up to the
//   first zero unit; UTF-32 values above 0x1FFFFF have no UTF-8 form);
// - Latin-1 -> UTF-8 -> Latin-1 and Latin-1 -> Mac Roman -> Latin-1 are identities;
// - QuoteString -> UnQuoteString is the identity;
// - the tokenizer makes progress, agrees with CountWords and ReadWord, and Split
//   pieces join back to the text;
// - atol reads what strtol reads in the C locale, and numbers written by ltoa and
//   kvint64toa read back.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvTools/KvDebug.h"

#include "FuzzSupport.h"

namespace
{

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without
// zero bytes: the texts every conversion must carry unchanged.
bool IsStrictUTF8(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char c = s[i];
        if (c == 0) return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int more;
        unsigned int value, min;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1, value = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2, value = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3, value = c & 0x07, min = 0x10000;
        else
            return false;
        if (i + static_cast<size_t>(more) >= n) return false;
        for (int k = 1; k <= more; ++k)
        {
            const unsigned char d = s[i + static_cast<size_t>(k)];
            if ((d & 0xC0) != 0x80) return false;
            value = (value << 6) | (d & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

template <class T> std::vector<T> Values(const KvArray<T>& a)
{
    return std::vector<T>(a.begin(), a.end());
}

// The Unicode round trips of a well-formed UTF-8 text.
void CheckUnicode(const KvString& text)
{
    Check(text.CheckUTF8() == 0, "CheckUTF8 finds a fault in well-formed UTF-8");
    // Data without mark that starts with U+FEFF or U+FFFE reads as a byte-order mark.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
    const bool startsLikeMark = text.length() >= 3 && s[0] == 0xEF &&
                                ((s[1] == 0xBB && s[2] == 0xBF) || (s[1] == 0xBF && s[2] == 0xBE));
    for (eEndian order : {kBigEndian, kLittleEndian})
    {
        for (bool mark : {false, true})
        {
            if (!mark && startsLikeMark) continue;
            KvString errors;
            const KvArray<unsigned short> utf16 = text.GetUTF16(order, mark, &errors);
            Check(errors.isEmpty(), "GetUTF16 reports faults in well-formed UTF-8");
            KvString back16;
            // With its mark the data names its own byte order; type 0 detects it.
            back16.SetUTFPtr(utf16.GetData(), 2L * utf16.GetCount(), mark ? 0 : 2,
                             mark ? (order == kBigEndian ? kLittleEndian : kBigEndian) : order);
            Check(back16 == text, "UTF-8 -> UTF-16 -> UTF-8 changes the text");

            const KvArray<unsigned int> utf32 = text.GetUTF32(order, mark, &errors);
            Check(errors.isEmpty(), "GetUTF32 reports faults in well-formed UTF-8");
            KvString back32;
            back32.SetUTFPtr(utf32.GetData(), 4L * utf32.GetCount(), mark ? 0 : 4,
                             mark ? (order == kBigEndian ? kLittleEndian : kBigEndian) : order);
            Check(back32 == text, "UTF-8 -> UTF-32 -> UTF-8 changes the text");
        }
    }
}

// Any UTF-16 data in host order -> UTF-8 -> UTF-16 gives the units up to the first zero.
void CheckUTF16Units(const uint8_t* data, size_t size)
{
    std::vector<unsigned short> units;
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        unsigned short u;
        std::memcpy(&u, data + i, 2);
        if (u == 0) break;
        units.push_back(u);
    }
    // A leading byte-order mark would be taken as a mark, not as text.
    if (!units.empty() && (units[0] == 0xFEFF || units[0] == 0xFFFE)) return;
    KvString text;
    text.SetUTFPtr(data, static_cast<long>(size), 2, KvGetEndian());
    const std::vector<unsigned short> back = Values(text.GetUTF16(KvGetEndian(), false));
    if (units.empty())
    {
        Check(back.empty(), "empty UTF-16 data gives text");
        return;
    }
    Check(!back.empty() && back.back() == 0, "GetUTF16 without terminator");
    Check(std::vector<unsigned short>(back.begin(), back.end() - 1) == units,
          "UTF-16 -> UTF-8 -> UTF-16 changes the units");
}

// Any UTF-32 data in host order -> UTF-8 -> UTF-32 gives the values up to the first zero,
// without those above 0x1FFFFF.
void CheckUTF32Units(const uint8_t* data, size_t size)
{
    std::vector<unsigned int> values;
    bool first = true;
    for (size_t i = 0; i + 3 < size; i += 4)
    {
        unsigned int u;
        std::memcpy(&u, data + i, 4);
        if (first && (u == 0xFEFF || u == 0xFFFE0000u)) return; // a mark, not text
        first = false;
        if (u == 0) break;
        if (u <= 0x1FFFFF) values.push_back(u);
    }
    KvString text;
    text.SetUTFPtr(data, static_cast<long>(size), 4, KvGetEndian());
    const std::vector<unsigned int> back = Values(text.GetUTF32(KvGetEndian(), false));
    if (values.empty())
    {
        Check(back.empty(), "empty UTF-32 data gives text");
        return;
    }
    Check(!back.empty() && back.back() == 0, "GetUTF32 without terminator");
    Check(std::vector<unsigned int>(back.begin(), back.end() - 1) == values,
          "UTF-32 -> UTF-8 -> UTF-32 changes the values");
}

void CheckEightBit(const KvString& text, bool hasZero)
{
    const KvString utf8 = text.ISO8859_1ToUTF8();
    Check(utf8.CheckUTF8() == 0, "ISO8859_1ToUTF8 gives malformed UTF-8");
    if (!hasZero)
    {
        Check(utf8.UTF8ToISO8859_1() == text, "Latin-1 -> UTF-8 -> Latin-1 changes the text");
        Check(text.MacRomanToUTF8().UTF8ToMacRoman() == text,
              "Mac Roman -> UTF-8 -> Mac Roman changes the text");
    }
    Check(text.ISO8859_1ToMacRoman().MacRomanToISO8859_1() == text,
          "Latin-1 -> Mac Roman -> Latin-1 changes the text");
    const KvString ascii = text.ISO8859_1To7bit();
    Check(ascii.length() == text.length(), "ISO8859_1To7bit changes the length");
    for (long i = 0; i < ascii.length(); ++i)
        Check(static_cast<unsigned char>(ascii.c_str()[i]) < 0x80, "ISO8859_1To7bit keeps 8 bits");
    // Arbitrary bytes taken as UTF-8: decoding faults never fail.
    KvString errors;
    text.GetUTF32(kLittleEndian, true, &errors);
    text.GetUTF16(kBigEndian, false, &errors);
    text.CheckUTF8();
    text.UTF8ToMacRoman();
}

// The tokenizer over the text with the separator set and quote mode.
void CheckTokens(const KvString& text, const KvString& separators, bool quotes)
{
    std::vector<KvString> tokens;
    long pos = 0;
    for (;;)
    {
        const long before = pos;
        const KvString token = text.ReadString(pos, quotes, separators);
        Check(pos >= before && pos <= text.length(), "ReadString moves outside the text");
        if (token.isEmpty()) break;
        Check(pos > before, "ReadString returns a token without moving");
        tokens.push_back(token);
    }
    Check(text.CountWords(quotes, separators) == static_cast<int>(tokens.size()),
          "CountWords differs from the tokens ReadString reads");
    const size_t probe = tokens.size() < 8 ? tokens.size() : 8;
    for (size_t i = 0; i < probe; ++i)
        Check(text.ReadWord(static_cast<int>(i), quotes, separators) == tokens[i],
              "ReadWord differs from ReadString");
    Check(text.ReadWord(static_cast<int>(tokens.size()), quotes, separators).isEmpty(),
          "ReadWord past the last token is not empty");

    KvArray<KvString> words;
    text.ReadStrings(words, separators);
    Check(words.GetCount() == text.CountWords(true, separators),
          "ReadStrings differs from CountWords");

    const char separator = separators.isEmpty() ? ',' : separators.c_str()[0];
    KvArray<KvString> pieces;
    text.Split(pieces, separator);
    // Split keeps zero bytes inside pieces: join and compare byte for byte.
    std::string joined;
    for (int i = 0; i < pieces.GetCount(); ++i)
    {
        if (i > 0) joined += separator;
        joined.append(pieces[i].c_str(), static_cast<size_t>(pieces[i].length()));
    }
    std::string expected(text.c_str(), static_cast<size_t>(text.length()));
    if (!expected.empty() && expected.back() == separator) expected.pop_back();
    Check(joined == expected, "Split pieces do not join back to the text");
}

void CheckNumbers(const KvString& text, const uint8_t* data, size_t size)
{
    // atol reads what strtol reads in the C locale (the text up to its first zero).
    errno = 0;
    const long expected = std::strtol(text.c_str(), nullptr, 10);
    Check(text.atol() == expected, "atol differs from strtol");
    // atof reads what strtod reads after the first ',' became '.', for texts without the
    // hexadecimal and named forms that only strtod knows.
    const double value = text.atof();
    std::string decimal(text.c_str());
    if (decimal.find_first_not_of(" \t\n\v\f\r0123456789.eE+-,") == std::string::npos)
    {
        const size_t comma = decimal.find(',');
        if (comma != std::string::npos) decimal[comma] = '.';
        const double reference = std::strtod(decimal.c_str(), nullptr);
        if (!(value == reference && std::signbit(value) == std::signbit(reference)))
        {
            std::fprintf(stderr, "\"%s\": atof %.17g, strtod %.17g\n", decimal.c_str(), value,
                         reference);
            Fault("atof differs from strtod");
        }
    }
    text.atob();
    text.atokvint64();

    long long raw = 0;
    std::memcpy(&raw, data, size < sizeof(raw) ? size : sizeof(raw));
    KvString written;
    written.ltoa(static_cast<long>(raw));
    Check(written.atol() == static_cast<long>(raw), "ltoa does not read back with atol");
    written.kvint64toa(raw);
    Check(written.atokvint64() == raw, "kvint64toa does not read back with atokvint64");

    // A number printed with a format taken from the text: only a KvError may refuse it.
    double x = 0.0;
    std::memcpy(&x, data, size < sizeof(x) ? size : sizeof(x));
    const KvString format = text.substr(0, 24);
    try
    {
        KvString out;
        out.ftoa(x, format.c_str());
        Check(out.length() < 8192, "ftoa writes an unbounded text");
    }
    catch (const KvError&)
    {
    }
    KvString plain;
    plain.ftoa(x);
}

void CheckCodes(const KvString& text, const uint8_t* data, size_t size)
{
    const unsigned long sig = text.ToSig();
    Check(sig <= 0xFFFFFFFFul, "ToSig gives more than four bytes");
    KvString shown;
    shown.FromSig(sig);
    Check(shown.length() == 4, "FromSig does not give four characters");
    bool printable = true;
    for (int i = 0; i < 4; ++i)
    {
        const unsigned int c = (sig >> (24 - 8 * i)) & 0xFF;
        printable = printable && c >= 0x20 && c < 0x80;
    }
    if (printable) Check(shown.ToSig() == sig, "FromSig -> ToSig changes a printable code");
    KvString hex;
    hex.Bin2Str(data, static_cast<long>(size));
    Check(hex.length() == 2 * static_cast<long>(size), "Bin2Str gives the wrong length");
}

} // namespace

// The first byte chooses the tokenizer's quote mode (bit 0) and the number of separator
// bytes that follow (bits 1..2); the rest is the text. The encodings see all the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString all(reinterpret_cast<const char*>(data), static_cast<long>(size));
    const bool hasZero = std::memchr(data, 0, size) != nullptr;

    if (IsStrictUTF8(data, size)) CheckUnicode(all);
    CheckUTF16Units(data, size);
    CheckUTF32Units(data, size);
    CheckEightBit(all, hasZero);

    // Every text quotes and unquotes back to itself, zero bytes included.
    Check(all.QuoteString().UnQuoteString() == all, "QuoteString -> UnQuoteString changes the text");
    const KvString unquoted = all.UnQuoteString();
    Check(unquoted.length() <= all.length(), "UnQuoteString makes the text longer");

    if (size > 0)
    {
        const bool quotes = (data[0] & 1) != 0;
        size_t count = (data[0] >> 1) & 3;
        if (count > size - 1) count = size - 1;
        const KvString separators(reinterpret_cast<const char*>(data + 1), static_cast<long>(count));
        const KvString text(reinterpret_cast<const char*>(data + 1 + count),
                            static_cast<long>(size - 1 - count));
        try
        {
            CheckTokens(text, separators, quotes);
        }
        catch (const KvError& e)
        {
            std::fprintf(stderr, "tokenizer raised %s\n", e.what());
            std::abort();
        }
        CheckNumbers(text, data, size);
        CheckCodes(text, data, size);
    }
    return 0;
}
