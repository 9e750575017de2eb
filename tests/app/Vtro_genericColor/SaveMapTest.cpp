/*
 * Checks how numbers become text and back, and how the colour values use this to save to and load
 * from a map. Text has six decimals and a decimal point in any locale, so a saved value comes back
 * rounded. A load compares the class entry first and then reads the values one after another. A
 * failed load can leave a component colour partly changed, but leaves a spectrum as it was.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cwchar>
#include <locale>
#include <string>

#include "Vtro_ColorValues.h"
#include "Vtro_StringConversions.h"

namespace file_SaveMapTest
{

namespace {

// Switches the C and C++ locales to German (decimal comma) for one test.
class GermanLocale
{
public:
    GermanLocale()
    {
        // Copied into a string at once, because a later setlocale call may overwrite the text
        // behind the returned pointer.
        mOld = std::setlocale(LC_ALL, nullptr);
        mActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (mActive) {
            try {
                // std::locale throws if the C++ library does not know the name. The exception is
                // swallowed, and the test then runs with only the C locale switched.
                mOldCpp = std::locale::global(std::locale("de_DE.UTF-8"));
            } catch (...) {
            }
        }
    }
    // Runs on every way out of the test, a skip or a fatal assertion included, so the decimal
    // comma does not reach later tests.
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, mOld.c_str());
        std::locale::global(mOldCpp);
    }
    bool active() const { return mActive; }

private:
    std::string mOld;
    // Starts as the current global locale, so the destructor has a valid one to restore even if
    // the switch was not made.
    std::locale mOldCpp = std::locale();
    bool mActive = false;
};

TEST(SaveMapConversions, FormatsAndReadsNumbers)
{
    EXPECT_EQ(double2STRINGTYPE(-3.25), L"-3.250000");
    EXPECT_EQ(double2STRINGTYPE(50.0), L"50.000000");
    // Anything that rounds to zero at six decimals is lost on saving.
    EXPECT_EQ(double2STRINGTYPE(0.0000004), L"0.000000");
    EXPECT_EQ(uInt2STRINGTYPE(4294967295u), L"4294967295");
    // The largest doubles have 309 integer digits: written whole, no buffer overrun.
    const std::wstring big = double2STRINGTYPE(-DBL_MAX);
    // One sign, 309 integer digits, then the point and six decimals: 317 characters.
    EXPECT_EQ(big.size(), 1u + 309u + 7u);
    bool ok = false;
    EXPECT_EQ(STRINGTYPE2Double(big, &ok), -DBL_MAX);
    EXPECT_TRUE(ok);

    // "0." with 400 zeros and a 1: far below the smallest double.
    const std::wstring tinyNumber = L"0." + std::wstring(400, L'0') + L"1";
    struct DoubleCase { const wchar_t* text; bool ok; double value; };
    // Leading blanks are skipped and reading stops at the first character that does not fit, so
    // "-2.5e1x" gives -25. Text without any digits fails.
    const DoubleCase doubles[] = {{L" 0.5", true, 0.5}, {L"\t-2.5e1x", true, -25.0},
                                  {L"+1.5", true, 1.5}, {L".25", true, 0.25},
                                  {L"", false, 0}, {L"abc", false, 0}, {L"-", false, 0},
                                  // Beyond a double, either way, and hexadecimal text
                                  // are refused, not read as infinity or zero.
                                  {L"1e999", false, 0}, {L"1e-999", false, 0},
                                  {tinyNumber.c_str(), false, 0}, {L"0x1p3", false, 0},
                                  {L" -0X10", false, 0}, {L"0", true, 0.0}};
    for (const DoubleCase& c : doubles) {
        // Preset to the opposite of the expected result, so a conversion that forgets to write ok
        // is noticed.
        ok = !c.ok;
        const double v = STRINGTYPE2Double(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << std::string(c.text, c.text + std::wcslen(c.text));
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    struct UIntCase { const wchar_t* text; bool ok; unsigned value; };
    // A minus sign is accepted and wraps around: "-1" becomes 4294967295 with ok set. Code that
    // needs a sensible count has to check the range itself.
    const UIntCase uints[] = {{L"12abc", true, 12}, {L"", false, 0}, {L" 380", true, 380},
                              {L"+7", true, 7}, {L"x1", false, 0}, {L"-1", true, 4294967295u}};
    for (const UIntCase& c : uints) {
        ok = !c.ok;
        const unsigned v = STRINGTYPE2UInt(c.text, &ok);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    EXPECT_EQ(STRINGTYPE2UInt(L"1", nullptr), 1u); // ok may be null
}

TEST(SaveMapConversions, SameTextInEveryLocale)
{
    // Has to live to the end of the test, since its destructor switches the locales back.
    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "no German locale";
    EXPECT_EQ(double2STRINGTYPE(-3.25), L"-3.250000");
    bool ok = false;
    EXPECT_EQ(STRINGTYPE2Double(L"0.5", &ok), 0.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(STRINGTYPE2Double(L"0,5", &ok), 0.0); // the comma ends the number
}

TEST(SaveMap, ComponentValuesRoundTripToSixDecimals)
{
    VtroSaveMap map;
    colorLab(50, -3.25, 12.1234567).save(&map, L"p/");
    EXPECT_EQ(map[L"p/Vtro_ObjectID"], L"colorLab");
    EXPECT_EQ(map[L"p/Lab_LVal"], L"50.000000");
    EXPECT_EQ(map[L"p/Lab_aVal"], L"-3.250000");
    colorLab back;
    ASSERT_TRUE(back.load(map, L"p/"));
    // 12.1234567 was written as 12.123457, so the comparison is with the rounded number.
    EXPECT_EQ(back.b, 12.123457);
    // Saving again keeps the earlier values.
    colorLab(1, 2, 3).save(&map, L"p/");
    EXPECT_EQ(map[L"p/Lab_LVal"], L"50.000000");

    // Each class writes its own Vtro_ObjectID, and as an existing key keeps its value, several
    // colours can share a map only under different prefixes.
    VtroSaveMap all;
    colorCMYK(1, 2, 3, 4).save(&all, L"k/");
    colorRGB(0.5, 0.25, 1).save(&all, L"r/");
    colorcmy(7, 8, 9).save(&all, L"c/");
    colorGray(0.75).save(&all, L"g/");
    colorXYZ(95.05, 100, 108.88).save(&all, L"x/");
    colorCMYK k;
    colorRGB r;
    colorcmy c;
    colorGray g;
    colorXYZ x;
    ASSERT_TRUE(k.load(all, L"k/") && r.load(all, L"r/") && c.load(all, L"c/") && g.load(all, L"g/")
                && x.load(all, L"x/"));
    EXPECT_TRUE(k == colorCMYK(1, 2, 3, 4));
    EXPECT_TRUE(r == colorRGB(0.5, 0.25, 1));
    EXPECT_TRUE(c == colorcmy(7, 8, 9));
    EXPECT_TRUE(g == colorGray(0.75));
    EXPECT_TRUE(x == colorXYZ(95.05, 100, 108.88));
    EXPECT_EQ(all[L"k/CMYK_KVal"], L"4.000000");
    // The class entry must match.
    colorXYZ wrong(1, 1, 1);
    // The entries under k/ name colorCMYK. The mismatch is found before any component is read, so
    // X keeps its 1.
    EXPECT_FALSE(wrong.load(all, L"k/"));
    EXPECT_EQ(wrong.X, 1.0);
}

TEST(SaveMap, LoadFromMissingOrBadEntries)
{
    VtroSaveMap empty;
    colorLab lab(1, 2, 3);
    EXPECT_FALSE(lab.load(empty, L""));
    EXPECT_EQ(empty.size(), 1u); // the class entry, read and added empty
    VtroSaveMap map;
    map[L"Vtro_ObjectID"] = L"colorLab";
    map[L"Lab_LVal"] = L"40";
    // L is present and is stored, then the missing a stops the load. The colour is left with the
    // new L of 40 and the old a of 2, so callers should not use it after a failure.
    EXPECT_FALSE(lab.load(map, L""));
    EXPECT_EQ(lab.L, 40.0); // stored as read
    EXPECT_EQ(lab.a, 2.0);
    // The failed lookup itself added the key with empty text, so loading can change the map it
    // reads from.
    EXPECT_EQ(map.count(L"Lab_aVal"), 1u);
    EXPECT_EQ(map[L"Lab_aVal"], L"");
}

TEST(SaveMap, SpectrumKeysAndRoundTrip)
{
    float s[36];
    // One third has no exact six-decimal form, so the first sample comes back as 0.333333.
    for (int i = 0; i < 36; ++i)
        s[i] = 0.01f * float(i) + 1.0f / 3.0f;
    const colorSpectrum sp(s, 36, 380, 10);
    VtroSaveMap map;
    sp.save(&map, L"");
    EXPECT_EQ(map[L"numVals"], L"36");
    EXPECT_EQ(map[L"minVal"], L"380");
    EXPECT_EQ(map[L"incVal"], L"10");
    // Sample keys carry the wavelength, not the index. The last of the 36 is 380 + 35 * 10 = 730.
    EXPECT_EQ(map.count(L"value_380"), 1u);
    EXPECT_EQ(map.count(L"value_730"), 1u);
    EXPECT_EQ(map[L"value_380"], L"0.333333");
    colorSpectrum back;
    ASSERT_TRUE(back.load(map, L""));
    EXPECT_EQ(back.numEntries(), 36u);
    EXPECT_EQ(back.lMin(), 380u);
    EXPECT_EQ(back.entry(0), 0.333333f);

    // A missing sample leaves the spectrum as it was.
    VtroSaveMap broken = map;
    // 500 is the sample at index 12, so the twelve before it can be read. None of them may reach
    // the target: a spectrum is replaced as a whole or not at all.
    broken.erase(L"value_500");
    colorSpectrum kept(s, 2, 400, 5);
    EXPECT_FALSE(kept.load(broken, L""));
    EXPECT_EQ(kept.numEntries(), 2u);
    // A count far beyond the entries is refused before anything is allocated for it.
    broken = map;
    broken[L"numVals"] = L"4000000000";
    EXPECT_FALSE(kept.load(broken, L""));
    // A spectrum without samples can exist in memory, but a saved count of 0 is refused.
    broken[L"numVals"] = L"0";
    EXPECT_FALSE(kept.load(broken, L""));
    EXPECT_EQ(kept.lMin(), 400u);
}

} // namespace

} // namespace file_SaveMapTest
