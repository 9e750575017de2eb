/*
 * Checks how KvString cuts text into tokens, quotes and unquotes it, and converts it to and from
 * numbers, four-character signatures and hex digits. Most tests run a table of texts with their
 * expected results through one or two methods, and small helpers turn the results into standard
 * types that gtest can compare and print. The token reader takes its position by reference, so one
 * call continues where the last one stopped. Refused input shows up as a KvError code. One test
 * changes the process-wide numeric locale and sets "C" again before it compares.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"

namespace file_KvStringTokensTest
{

namespace
{

// Copies by length and not up to the first NUL, so zero bytes inside the text take part in
// comparisons.
std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// The explicit size carries texts such as "a \0b" over with all four bytes.
KvString Kv(const std::string& s)
{
    return KvString(s.data(), static_cast<long>(s.size()));
}

// Every token up to the first empty one.
std::vector<std::string> Tokens(const KvString& text, bool quotes, const char* separators)
{
    std::vector<std::string> out;
    long pos = 0;
    for (;;)
    {
        // ReadString moves pos forward. With "a,,b" and "," the second call finds nothing between
        // the two commas, so the loop ends after "a".
        KvString token = text.ReadString(pos, quotes, separators);
        if (token.isEmpty()) return out;
        out.push_back(Str(token));
    }
}

std::vector<std::string> Vec(const KvArray<KvString>& a)
{
    std::vector<std::string> out;
    for (const KvString& s : a)
        out.push_back(Str(s));
    return out;
}

// Gives the code of the KvError that f throws, or 0 if f returns normally. Other exceptions pass
// through and fail the test.
template <class F> unsigned long ErrorCode(F f)
{
    try
    {
        f();
    }
    catch (const KvError& e)
    {
        return e.GetErr();
    }
    return 0;
}

using Words = std::vector<std::string>;

} // namespace

TEST(KvStringTokensTest, ReadString)
{
    struct Case
    {
        std::string text;
        bool quotes;
        const char* separators;
        Words tokens;
    };
    // With no separators given, white space divides the tokens; with ";" a blank belongs to the
    // token, as in "b c". Quoted tokens keep their quotes. A quote after a backslash does not
    // close the token unless that backslash is itself escaped. A NUL ends a token even inside
    // quotes.
    const Case cases[] = {
        {" a\tb\r\nc ", false, "", {"a", "b", "c"}},
        {"a,,b", false, ",", {"a"}},
        {"a;b c", false, ";", {"a", "b c"}},
        {"\"two words\" next", true, "", {"\"two words\"", "next"}},
        {"\"two words\" next", false, "", {"\"two", "words\"", "next"}},
        {"\"unterminated text", true, "", {"\"unterminated text"}},
        {"\"a\\\"b c\" d", true, "", {"\"a\\\"b c\"", "d"}},
        {"\"a\\\\\"b c", true, "", {"\"a\\\\\"", "b", "c"}},
        {std::string("a \0b", 4), false, "", {"a"}},
        {std::string("\"a\0b\" c", 7), true, "", {"\"a", "b\"", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(Kv(c.text), c.quotes, c.separators), c.tokens) << c.text;

    // An empty token still moves the position: past the three blanks here, and past the comma of
    // ",x" below, so a caller can go on reading.
    long pos = 0;
    EXPECT_TRUE(KvString("   ").ReadString(pos).isEmpty());
    EXPECT_EQ(pos, 3);
    pos = 0;
    EXPECT_TRUE(KvString(",x").ReadString(pos, false, ",").isEmpty());
    EXPECT_EQ(pos, 1);
    // A position behind the end gives an empty token, while a negative one is an error.
    pos = 99;
    EXPECT_TRUE(KvString("abc").ReadString(pos).isEmpty());
    pos = -1;
    EXPECT_EQ(ErrorCode([&] { KvString("abc").ReadString(pos); }), 7u);
}

TEST(KvStringTokensTest, WordsAndStrings)
{
    // Without quote handling "two words" falls apart into two words, so the count rises from 4 to
    // 5.
    const KvString text("one \"two words\" \"q\\\"x\" four");
    EXPECT_EQ(text.CountWords(true), 4);
    EXPECT_EQ(text.CountWords(false), 5);
    // Word indexes start at 0, and the word keeps its quotes.
    EXPECT_EQ(Str(text.ReadWord(1, true)), "\"two words\"");
    EXPECT_EQ(Str(text.ReadWord(3, true)), "four");
    EXPECT_TRUE(text.ReadWord(4, true).isEmpty());
    // Counting stops at the first empty word, here between the two commas.
    EXPECT_EQ(KvString("a,,b").CountWords(false, ","), 1);

    KvArray<KvString> words;
    words.AddBack("stale");
    // ReadStrings replaces the old contents and, unlike ReadWord, strips the quotes and resolves
    // the escapes.
    text.ReadStrings(words);
    EXPECT_EQ(Vec(words), (Words{"one", "two words", "q\"x", "four"}));
}

TEST(KvStringTokensTest, Split)
{
    struct Case
    {
        const char* text;
        Words pieces;
    };
    // Empty pieces between separators are kept, but a separator at the end adds none: "a,,b,"
    // gives three pieces, "," gives one empty piece and "" gives none.
    const Case cases[] = {
        {"a,,b,", {"a", "", "b"}}, {",a", {"", "a"}}, {",", {""}}, {"", {}}, {"abc", {"abc"}},
    };
    // One array serves all cases, so Split has to drop the pieces of the case before.
    KvArray<KvString> pieces;
    for (const Case& c : cases)
    {
        KvString(c.text).Split(pieces, ',');
        EXPECT_EQ(Vec(pieces), c.pieces) << c.text;
    }
}

TEST(KvStringTokensTest, QuoteRoundTrip)
{
    const std::string texts[] = {
        "",     "plain",       "\"",           "\\",
        "\"\"", "a\\\"b",      "ends with \\", "\\\\",
        "\\n",  "\" quoted\"", "tab\there",    std::string("nul\0in", 6),
    };
    for (const std::string& t : texts)
    {
        const KvString quoted = Kv(t).QuoteString();
        EXPECT_EQ(Str(quoted.UnQuoteString()), t) << Str(quoted);
        long pos = 0;
        // ReadString ends a token at a NUL even inside quotes, so the text with a NUL cannot come
        // back as one token.
        if (t.find('\0') == std::string::npos)
        {
            EXPECT_EQ(Str(quoted.ReadString(pos, true)), Str(quoted));
        }
    }
    EXPECT_EQ(Str(KvString("a\"b\\c").QuoteString()), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(Str(KvString("\"\"").UnQuoteString()), "");
    // Without a closing quote the text comes back unchanged; a lone quote does not count as both
    // ends.
    EXPECT_EQ(Str(KvString("\"abc").UnQuoteString()), "\"abc");
    EXPECT_EQ(Str(KvString("\"").UnQuoteString()), "\"");
    // A backslash before "n" is kept as it stands, and the last quote closes the text although a
    // backslash precedes it.
    EXPECT_EQ(Str(KvString("\"a\\nb\\\"").UnQuoteString()), "a\\nb\\");
}

TEST(KvStringTokensTest, ReadNumbers)
{
    struct LongCase
    {
        const char* text;
        long value;
    };
    // Reading skips a leading blank, accepts a sign and stops at the first character that is no
    // digit. Values out of range stop at the limits of long instead of wrapping.
    const LongCase longs[] = {
        {" 42", 42},
        {"-7x", -7},
        {"+3", 3},
        {"x", 0},
        {"", 0},
        {"99999999999999999999", LONG_MAX},
        {"-99999999999999999999", LONG_MIN},
        {"-9223372036854775808", LONG_MIN},
    };
    for (const LongCase& c : longs)
        EXPECT_EQ(KvString(c.text).atol(), c.value) << c.text;

    // Point and comma both serve as the decimal mark, but a number has just one: "1,234.5" ends at
    // the point and reads as 1.234.
    struct DoubleCase
    {
        const char* text;
        double value;
    };
    // A word is no number, not even one that spells a non-finite value ("nan", "inf").
    const DoubleCase doubles[] = {
        {"3,25", 3.25},   {" -1.5e2", -150.0}, {"1,234.5", 1.234}, {"abc", 0.0},
        {".5", 0.5},      {"+2.", 2.0},        {"--1", 0.0},       {"1e-400", 0.0},
        {"7,5 8,5", 7.5}, {",5", 0.5},         {".e5", 0.0},       {"-.", 0.0},
        {"nan", 0.0},     {"NaN", 0.0},        {"-nan", 0.0},      {"nan(1)", 0.0},
        {"inf", 0.0},     {" -INF", 0.0},      {"+infinity", 0.0}, {"inferior", 0.0},
    };
    for (const DoubleCase& c : doubles)
        EXPECT_EQ(KvString(c.text).atof(), c.value) << c.text;
    // A magnitude too large for a double becomes infinity with the sign of the text; one too small
    // becomes 0.
    EXPECT_EQ(KvString("1e400").atof(), HUGE_VAL);
    EXPECT_EQ(KvString("-1e400").atof(), -HUGE_VAL);
    EXPECT_EQ(Kv(std::string(400, '1')).atof(), HUGE_VAL);
    EXPECT_EQ(Kv("0." + std::string(400, '0') + "1").atof(), 0.0);
    // The leading zeros take 5 from the exponent, yet 1e395 is still far above the largest double.
    EXPECT_EQ(KvString("0.00001e400").atof(), HUGE_VAL);
    // Exponents beyond the range of long: the decimal magnitude saturates.
    EXPECT_EQ(KvString("0.0001e-99999999999999999999999").atof(), 0.0);
    EXPECT_EQ(KvString("-0.5e-9223372036854775808").atof(), 0.0);
    EXPECT_EQ(KvString("10e99999999999999999999999").atof(), HUGE_VAL);
    // The text a non-finite value is written as ("inf", "-inf", "nan") reads back as
    // 0, so a setting written from a non-finite value never brings it back.
    for (double x : {HUGE_VAL, -HUGE_VAL, std::nan("")})
    {
        KvString text;
        EXPECT_EQ(text.ftoa(x, nullptr).atof(), 0.0) << text.c_str();
    }
    // A sign without a number reads as 0, not as -0 (which prints as "-0.000000").
    EXPECT_FALSE(std::signbit(KvString("-x").atof()));
    // Here a digit follows the sign, so the negative zero is kept.
    EXPECT_TRUE(std::signbit(KvString("-0").atof()));

    // Yes and true count in upper or lower case, and so does a number other than 0. The word must
    // match as a whole: "yess" is false.
    for (const char* yes : {"Yes", "2", "TRUE", "-1"})
        EXPECT_TRUE(KvString(yes).atob()) << yes;
    for (const char* no : {"no", "0", "", "yess"})
        EXPECT_FALSE(KvString(no).atob()) << no;

    EXPECT_EQ(KvString("-9223372036854775808").atokvint64(), LLONG_MIN);
    EXPECT_EQ(KvString("123").atokvint64(), 123);
    EXPECT_EQ(KvString("-").atokvint64(), 0);
    EXPECT_EQ(KvString("").atokvint64(), 0);
}

TEST(KvStringTokensTest, WriteNumbers)
{
    KvString s;
    // The text is stored in the string itself as well as returned.
    EXPECT_EQ(Str(s.ltoa(-1234567)), "-1234567");
    EXPECT_EQ(Str(s), "-1234567");
    // The smallest value has no positive counterpart, so a conversion that negates it first would
    // overflow.
    EXPECT_EQ(Str(s.kvint64toa(LLONG_MIN)), "-9223372036854775808");

    struct Case
    {
        double value;
        const char* format;
    };
    // The C library's own output is the reference, covering flags, widths, rounding, signed zero,
    // subnormal and non-finite values.
    const Case cases[] = {
        {1.5, "%f"},         {3.14159, "%.2f"},  {-2.5, "%8.3f"},  {2.5, "%-6.1f|"},
        {2.5, "%+08.2f"},    {1234.5, "%e"},     {1e-4, "%g"},     {1e-5, "%G"},
        {100.0, "%.0f"},     {1.0, "%#.0f"},     {0.5, "x=%lf%%"}, {1.0, "%#g"},
        {123456789.0, "%g"}, {0.0, "% .3e"},     {-0.0, "%f"},     {1e300, "%.1f"},
        {2.0 / 3, "%.17g"},  {INFINITY, "%5f"},  {NAN, "%F"},      {1e-320, "%g"},
        {5e-5, "%#.3G"},     {255.0, "%010.4E"}, {0.125, "%.2f"},  {99.5, "%.0f"},
    };
    for (const Case& c : cases)
    {
        // The longest case, 1e300 with "%.1f", needs 301 digits, the point and one decimal.
        char expected[512];
        std::snprintf(expected, sizeof(expected), c.format, c.value);
        EXPECT_EQ(Str(s.ftoa(c.value, c.format)), expected) << c.format;
    }
    // A null format writes six decimals, as "%f" does.
    EXPECT_EQ(Str(s.ftoa(1.25, nullptr)), "1.250000");

    // A format must hold exactly one conversion that suits the single double passed: "%d" expects
    // another type, "%*f" and "%f %f" more arguments.
    for (const char* bad : {"%d", "%s", "%f %f", "%*f", "%", "%a"})
        EXPECT_EQ(ErrorCode([&] { s.ftoa(1.0, bad); }), 3u) << bad;
}

TEST(KvStringTokensTest, NumbersIgnoreTheLocale)
{
    // The same locale has different names on different systems, and the first one installed is
    // taken.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* found = nullptr;
    for (const char* name : names)
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            found = name;
            break;
        }
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    KvString s;
    const std::string written = Str(s.ftoa(2.5, "%.2f"));
    const double read = KvString("1.75").atof();
    // Both conversions have run under the foreign locale by now; resetting it first keeps it away
    // from later tests.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(written, "2.50");
    EXPECT_EQ(read, 1.75);
}

TEST(KvStringTokensTest, SignaturesAndHex)
{
    // The first character goes into the highest byte and short text is filled with blanks: "RGB"
    // gives 52 47 42 20. Characters after the fourth are ignored, and empty text gives 0, not four
    // blanks.
    EXPECT_EQ(KvString("RGB").ToSig(), 0x52474220ul);
    EXPECT_EQ(KvString("CMYKX").ToSig(), 0x434D594Bul);
    EXPECT_EQ(KvString("").ToSig(), 0ul);
    KvString s;
    EXPECT_EQ(Str(s.FromSig(0x4C616220ul)), "Lab ");
    // Bytes that are not printable ASCII, here 00, 1F and 80, become question marks.
    EXPECT_EQ(Str(s.FromSig(0x52001F80ul)), "R???");
    EXPECT_EQ(Str(s), "R???");
    EXPECT_EQ(KvString("Lab ").ToSig(), 0x4C616220ul);

    const unsigned char bytes[] = {0x00, 0xAB, 0x7F, 0xF0};
    // Each byte gives two upper-case digits, leading zero included. A null pointer or a count of 0
    // gives empty text.
    EXPECT_EQ(Str(s.Bin2Str(bytes, 4)), "00AB7FF0");
    EXPECT_TRUE(s.Bin2Str(nullptr, 4).isEmpty());
    EXPECT_TRUE(s.Bin2Str(bytes, 0).isEmpty());
}

} // namespace file_KvStringTokensTest
