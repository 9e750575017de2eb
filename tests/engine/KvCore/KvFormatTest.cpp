/*
 * Checks which printf-style formats KvFormatDouble accepts under a set of rule flags, how long its
 * text can get, and that KvCFormat writes a decimal point in any numeric locale. Small helpers
 * turn a thrown KvError into a plain number and wrap the output string, so a check becomes one
 * comparison. The locale test changes process-wide state and sets it back to "C" before it
 * compares.
 */
#include "KvCore/KvFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"

namespace file_KvFormatTest
{

namespace
{
unsigned long ErrorOf(const char* format, int rules)
{
    // A refused format arrives as a KvError; its code is returned, and 0 stands for an accepted
    // format.
    try
    {
        KvString out;
        KvFormatDouble(out, format, 1.0, rules);
    }
    catch (const KvError& e)
    {
        return e.GetErr();
    }
    return 0;
}

std::string Format(const char* format, double x, int rules)
{
    // The "<" put in first proves that the text is appended; it is the leading 1u in the size
    // checks below.
    KvString out("<");
    KvFormatDouble(out, format, x, rules);
    return std::string(out.c_str(), static_cast<size_t>(out.length()));
}

int CFormat(char* buffer, unsigned long size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = KvCFormat(buffer, size, format, args);
    va_end(args);
    return n;
}
} // namespace

TEST(KvFormat, DoubleRulesDecideWhatAFormatMayAsk)
{
    const int strict = kKvDoubleHex | kKvDoubleNeedsConversion | kKvDoubleBoundedFields;
    struct Case
    {
        const char* format;
        unsigned long loose;  // error with rules 0
        unsigned long strict; // error with every rule
    };
    // The 700 and 701 decimals mark the edge of the bounded fields, and "50%%" holds only a
    // literal percent sign, so it counts as having no conversion.
    const Case cases[] = {
        {"%a", 3, 0}, {"no conversion", 0, 3}, {"%.701f", 0, 3}, {"%1001f", 0, 3}, {"%.700f", 0, 0},
        {"%d", 3, 3}, {"%f%f", 3, 3},          {"%*f", 3, 3},    {"%", 3, 3},      {"50%%", 0, 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ErrorOf(c.format, 0), c.loose) << c.format;
        EXPECT_EQ(ErrorOf(c.format, strict), c.strict) << c.format;
    }
    EXPECT_EQ(ErrorOf(nullptr, 0), 3u);

    // The text is appended; without the bound, fields are cut to 4093 and the
    // longest text (309 integer digits and 4093 decimals) fits.
    EXPECT_EQ(Format("x=%.2f%%", 2.5, 0), "<x=2.50%");
    EXPECT_EQ(Format("%.9999f", 1.7976931348623157e308, 0).size(), 1u + 309 + 1 + 4093);
    EXPECT_EQ(Format("%9999e", 1.0, 0).size(), 1u + 4093);
    // The # flag keeps the zeros %g would drop: 4093 significant digits and one point.
    EXPECT_EQ(Format("%#.9999g", 1e300, 0).size(), 1u + 4093 + 1);
}

TEST(KvFormat, CFormatIgnoresTheLocaleAndReportsTheFullLength)
{
    char buffer[8];
    // The full text has 5 + 1 + 6 = 12 characters, while the buffer holds seven and the closing
    // zero.
    EXPECT_EQ(CFormat(buffer, sizeof buffer, "%d|%s", 12345, "abcdef"), 12);
    EXPECT_STREQ(buffer, "12345|a");
    EXPECT_EQ(CFormat(nullptr, 0, "%.1f", 2.5), 3);

    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* found = nullptr;
    for (const char* name : names)
        if ((found = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    CFormat(buffer, sizeof buffer, "%.2f", 3.25);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(buffer, "3.25");
}

} // namespace file_KvFormatTest
