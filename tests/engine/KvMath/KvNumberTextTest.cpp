/*
 * Checks number formatting and number reading against tables of inputs and expected results.
 * Formatting is compared with what snprintf prints for the same format and value. The reading
 * tests cover two styles: scanners that walk a text by moving a position, and word or list readers
 * that judge a word as a whole. Much of the checking is about failure: a refused read must leave
 * the caller's position, value or error word as it was. The last test joins both directions by
 * printing a value and reading the text back.
 */
#include "KvMath/KvNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "TestSupport.h"

namespace file_KvNumberTextTest
{

namespace
{
// Each call appends to a new empty string, so the result is the formatter's output alone. Copying
// by length() instead of up to the first zero byte makes a wrong length or a stray zero show up in
// the comparison.
std::string Format(const char* format, double x)
{
    KvString s;
    KvAppendDouble(s, format, x);
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}
} // namespace

// The formatter must print exactly what printf prints in the C locale (the
// test runs in the C locale).
TEST(KvNumberText, FormatMatchesPrintf)
{
    // Literal text around the conversion must survive too: the bar after a left-aligned field
    // comes after its padding, and %% prints one percent sign.
    const char* formats[] = {"%f",  "%f ",       "%.0f",    "%#.0f", "%.3f",  "%10.2f", "%-10.2f|",
                             "%+f", "% f",       "%010.3f", "%e",    "%.2E",  "%#.0e",  "%g",
                             "%G",  "%.3g",      "%#g",     "%#.3g", "%.0g",  "%12g",   "%-+8.1g|",
                             "%lf", "x=%5.1f%%", "%a",      "%.3A",  "%.17g", "%08.2e"};
    const double inf = std::numeric_limits<double>::infinity();
    // Many values sit on an edge. 0.5, 1.5 and 2.5 are exact ties, which %.0f prints as 0, 2 and
    // 2. 9.9999995 carries into a new digit, so %g gives 10. 1e-4 against 1e-5, and 100000 against
    // 1e6, lie on either side of the points where %g changes to an exponent.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -2.5,
                             0.1,
                             123456789.0,
                             1e-5,
                             1e-4,
                             9.9999995,
                             0.5,
                             1.5,
                             2.5,
                             1e300,
                             -1.7976931348623157e308,
                             5e-324,
                             100000,
                             1e6,
                             0.00012345,
                             3.14159265358979,
                             inf,
                             -inf};
    for (const char* f : formats)
        for (double x : values)
        {
            // The longest output is the most negative double under "%f ": a sign, 309 digits, a
            // point, six decimals and a space, 318 characters. A much larger precision in the
            // table would need a larger buffer, as snprintf would cut the expected text short.
            char expected[2048];
            std::snprintf(expected, sizeof expected, f, x);
            EXPECT_EQ(Format(f, x), expected) << "format " << f << " value " << x;
        }
    // The C standard leaves part of NaN's spelling to the implementation, so the expected text is
    // written out here. The precision has no effect, but sign, width and upper case do: -NAN is
    // four characters, padded to five.
    EXPECT_EQ(Format("%f", std::nan("")), "nan");
    EXPECT_EQ(Format("%5.1F", -std::nan("")), " -NAN");
}

TEST(KvNumberText, FormatRefusesWhatItCannotPrintSafely)
{
    // A format has to hold exactly one floating-point conversion. A star would take a further
    // argument that the call doesn't have, "%5" ends before its conversion letter, and a precision
    // of 9999 is refused as well.
    for (const char* f : {"%d", "%s", "%f %f", "no conversion", "%*f", "%.*f", "%5", "%.9999f"})
        EXPECT_EQ(ErrorOf([f] { Format(f, 1.0); }), 3u) << f;
    EXPECT_EQ(ErrorOf([] { Format(nullptr, 1.0); }), 3u);
}

TEST(KvNumberText, ScanFloatReadsLikeScanf)
{
    // Each call skips the blanks before its number and leaves pos for the next one. 1e40 is too
    // large for single precision and reads as infinity, 1e-50 is too small and reads as zero; both
    // count as successful reads.
    const char* text = "  1.5\t-2e3 +.25 1e40 1e-50 inf x";
    long n = static_cast<long>(std::strlen(text));
    long pos = 0;
    double x = 0;
    const double expected[] = {1.5,  -2000,
                               0.25, std::numeric_limits<double>::infinity(),
                               0.0,  std::numeric_limits<double>::infinity()};
    for (double e : expected)
    {
        ASSERT_TRUE(KvScanFloat(text, n, pos, x));
        EXPECT_EQ(x, e);
    }
    // A failed read must not use up the blank before the x, or a caller could not try another
    // reader from the same place.
    long before = pos;
    EXPECT_FALSE(KvScanFloat(text, n, pos, x));
    EXPECT_EQ(pos, before);

    // Single precision, as "%f" reads.
    pos = 0;
    // 0.1f widened to double is about 0.100000001, so this would fail if the scanner kept double
    // precision.
    ASSERT_TRUE(KvScanFloat("0.1", 3, pos, x));
    EXPECT_EQ(x, static_cast<double>(0.1f));
    EXPECT_EQ(pos, 3);
    // The text need not be zero-terminated: the length bounds the read.
    pos = 0;
    ASSERT_TRUE(KvScanFloat("12345", 2, pos, x));
    EXPECT_EQ(x, 12.0);
    pos = 0;
    EXPECT_FALSE(KvScanFloat("-", 1, pos, x));
    EXPECT_FALSE(KvScanFloat("   ", 3, pos, x));
}

TEST(KvNumberText, IntegersAndWords)
{
    long pos = 0, v = 0;
    const char* text = " 12 -7 +3 99999999999999999999";
    long n = static_cast<long>(std::strlen(text));
    ASSERT_TRUE(KvScanLong(text, n, pos, v));
    EXPECT_EQ(v, 12);
    ASSERT_TRUE(KvScanLong(text, n, pos, v));
    EXPECT_EQ(v, -7);
    ASSERT_TRUE(KvScanLong(text, n, pos, v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(KvScanLong(text, n, pos, v)); // too large for a long

    bool ok = false;
    // Only the leading digits are read and the tail is ignored. The flag is what tells a word
    // without a number from a real 0.
    EXPECT_EQ(KvWordToLong("42abc", ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(KvWordToLong("abc", ok), 0);
    EXPECT_FALSE(ok);

    EXPECT_EQ(KvWordToDouble("0.1"), 0.1); // full precision
    EXPECT_EQ(KvWordToDouble("-2.5e2xyz"), -250.0);
    EXPECT_EQ(KvWordToDouble("word"), 0.0);
    EXPECT_EQ(KvWordToDouble("1e999"), std::numeric_limits<double>::infinity());
}

// The spelling decides, not the size of the value: 1e999 is a number here although it overflows,
// while nan and inf are not. Blanks and line ends around the number are allowed, and a single
// comma may stand for the decimal point.
TEST(KvNumberText, WholeTextsThatAreOneNumber)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    const Case cases[] = {
        {"12", true},      {" -1.5 ", true},  {"+.5", true},    {"12,5", true},
        {"3.", true},      {"1e3", true},     {"2.5E-2\r\n", true}, {"1e999", true},
        {"", false},       {"  ", false},     {".", false},     {"-", false},
        {"abc", false},    {"nan", false},    {"inf", false},   {"12abc", false},
        {"1 2", false},    {"1e", false},     {"1e+", false},   {"0x1p3", false},
        {"1.2.3", false},  {"--1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvIsNumberText(KvString(c.text)), c.number) << '"' << c.text << '"';
}

// A number takes one sign: from_chars took a second '-' after the one read, so "--5"
// read as 5 and "+-5" as -5. A word read as a number is one number as a whole; a list
// of them names its first word that is none.
TEST(KvNumberText, WordsAreWholeNumbersWithOneSign)
{
    for (const char* text : {"--5", "+-5", "-+5", "++5", " --5"})
    {
        long pos = 0;
        // The 7 is a marker: it must still be there after both scanners refuse the text.
        double x = 7;
        const long n = static_cast<long>(std::strlen(text));
        EXPECT_FALSE(KvScanDouble(text, n, pos, x)) << text;
        EXPECT_FALSE(KvScanFloat(text, n, pos, x)) << text;
        EXPECT_EQ(pos, 0) << text;
        EXPECT_EQ(x, 7) << text;
        EXPECT_EQ(KvWordToDouble(text), 0.0) << text;
    }
    long pos = 0;
    double x = 0;
    ASSERT_TRUE(KvScanDouble("-5 -6", 5, pos, x));
    EXPECT_EQ(x, -5.0);
    // The second minus follows a blank and so starts a new number; the one-sign rule applies
    // within a number, not across the text.
    ASSERT_TRUE(KvScanDouble("-5 -6", 5, pos, x));
    EXPECT_EQ(x, -6.0);

    const struct
    {
        const char* word;
        // The form sets how strictly a word is read. Float rounds to single precision, and Integer
        // refuses a point or an exponent even where the value is whole, as in 4e0 and 0.4e1.
        KvNumberWord form;
        bool read;
        double value;
    } words[] = {
        {"5", KvNumberWord::Double, true, 5},
        {"-0.25", KvNumberWord::Double, true, -0.25},
        {"+1e3", KvNumberWord::Double, true, 1000},
        {".5", KvNumberWord::Double, true, 0.5},
        {"95,5", KvNumberWord::Double, true, 95.5}, // a decimal comma, as atof reads it
        {"0.1", KvNumberWord::Float, true, static_cast<double>(0.1f)},
        {"0.1", KvNumberWord::Double, true, 0.1},
        {"-3", KvNumberWord::Integer, true, -3},
        {"+7", KvNumberWord::Integer, true, 7},
        {"--5", KvNumberWord::Double, false, 0},
        {"+-5", KvNumberWord::Double, false, 0},
        {"--5", KvNumberWord::Integer, false, 0},
        {"5junk", KvNumberWord::Double, false, 0},
        {"0.5.6", KvNumberWord::Double, false, 0},
        {"0.5+0.1", KvNumberWord::Double, false, 0},
        {"0.5-0.1", KvNumberWord::Float, false, 0},
        {"108.883,5", KvNumberWord::Double, false, 0},
        {"0x1p-1", KvNumberWord::Double, false, 0},
        {"nan", KvNumberWord::Double, false, 0},
        {"inf", KvNumberWord::Float, false, 0},
        {"", KvNumberWord::Double, false, 0},
        {" 5", KvNumberWord::Double, false, 0},
        {"1.9", KvNumberWord::Integer, false, 0},
        {"4e0", KvNumberWord::Integer, false, 0},
        {"0.4e1", KvNumberWord::Integer, false, 0},
        {"99999999999999999999", KvNumberWord::Integer, false, 0},
    };
    for (const auto& w : words)
    {
        SCOPED_TRACE(w.word);
        // No readable word in the table has the value -1, so finding it afterwards shows that a
        // refused word left v alone.
        double v = -1;
        EXPECT_EQ(KvReadNumberWord(w.word, v, w.form), w.read);
        EXPECT_EQ(v, w.read ? w.value : -1.0);
    }

    std::vector<double> values;
    KvString bad = "kept";
    EXPECT_TRUE(KvReadNumberWords(" 1\t-2.5  3e1\n", values, &bad));
    EXPECT_EQ(values, (std::vector<double>{1, -2.5, 30}));
    EXPECT_EQ(std::string(bad.c_str()), "kept");
    // A blank list is a success with no values, and it must clear the three left by the call
    // before.
    EXPECT_TRUE(KvReadNumberWords("   ", values, &bad));
    EXPECT_TRUE(values.empty());
    const struct
    {
        const char* text;
        KvNumberWord form;
        const char* bad;
        // How many words were read before the bad one. Reading stops there: "0.5 0.5.6 0.7" leaves
        // one value, and 0.7 is not added.
        size_t before;
    } lists[] = {
        {"95.047 100 108.883 junk", KvNumberWord::Double, "junk", 3},
        {"--95.047 100 108.883", KvNumberWord::Double, "--95.047", 0},
        {"0.5 0.5.6 0.7", KvNumberWord::Float, "0.5.6", 1},
        {"1 2 1.9", KvNumberWord::Integer, "1.9", 2},
    };
    for (const auto& l : lists)
    {
        SCOPED_TRACE(l.text);
        EXPECT_FALSE(KvReadNumberWords(l.text, values, &bad, l.form));
        EXPECT_EQ(std::string(bad.c_str()), l.bad);
        EXPECT_EQ(values.size(), l.before);
    }
}

// A refused value printed beside its bound must not read as the bound: the shortest text
// that reads back as the value, plain where the value is plain.
TEST(KvNumberText, RefusedValuesPrintAsTheyAre)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {100.0001, "100.0001"},
        {100.00000000000001, "100.00000000000001"},
        {150, "150"},
        {-1, "-1"},
        {0.1, "0.1"},
        {2.5e-7, "2.5e-07"},
        {1e300, "1e+300"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "inf"},
        // Subnormal values in the few digits they hold (six gave "9.99989e-321").
        {1e-320, "1e-320"},
        {-5e-324, "-5e-324"},
        {2.5e-310, "2.5e-310"},
    };
    for (const auto& c : cases)
    {
        const KvString text = KvExactNumberText(c.value);
        EXPECT_STREQ(text.c_str(), c.text) << c.value;
        // The round trip must be exact, so the comparison has no tolerance. It also takes in
        // infinity, which KvWordToDouble reads from "inf" although KvReadNumberWord refuses that
        // word.
        EXPECT_EQ(KvWordToDouble(text.c_str()), c.value) << text.c_str();
    }
    // Beside its range a refused value takes the digits that put it outside, no more.
    const struct
    {
        double value, low, high;
        const char* text;
    } refused[] = {
        {100.0001, 0, 100, "100.0001"},
        {100.00000000000001, 0, 100, "100.00000000000001"},
        {-0.0000001, 0, 2, "-1e-07"},
        {1e30f, 0, 2, "1e+30"}, // a value read at single precision keeps its short form
        {150, 0, 100, "150"},
        {std::nan(""), 0, 100, "nan"},
    };
    for (const auto& c : refused)
        EXPECT_STREQ(KvRefusedNumberText(c.value, c.low, c.high).c_str(), c.text) << c.value;
}

} // namespace file_KvNumberTextTest
