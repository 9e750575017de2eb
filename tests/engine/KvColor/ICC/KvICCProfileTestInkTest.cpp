// The save-ink and device-link purity tests of the profile suite, on links whose
// transform is a plain function of the device values (so that rises of exactly 0.01 and
// totals of exactly 400 are what they say), and on a small printer as reference.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvTestResult.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_KvICCProfileTestInkTest
{

namespace
{
using icctest::Str;
using Fn = std::function<KvVector(const KvVector&)>;

// A transform in the engine's device values given by a function.
class FnTrafo : public KvTrafo
{
public:
    FnTrafo(unsigned long src, unsigned long dst, Fn f) : fSrc(src), fDst(dst), fF(std::move(f)) {}
    int GetSrcDim() const override { return KvColorType::GetDim(fSrc); }
    int GetDstDim(int) const override { return KvColorType::GetDim(fDst); }
    unsigned long GetSrcType() const override { return fSrc; }
    unsigned long GetDstType(unsigned long) const override { return fDst; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y = fF(x);
        y.SetType(fDst);
        return y;
    }

private:
    unsigned long fSrc, fDst;
    Fn fF;
};

// A device link whose table is the function (none: no transform at all).
class FnLink : public KvICCProfile
{
public:
    FnLink(unsigned long in, unsigned long out, Fn f) : fF(std::move(f))
    {
        Header().version = kVersion2;
        Header().deviceClass = 'link';
        Header().colorSpace = static_cast<unsigned int>(in);
        Header().pcs = static_cast<unsigned int>(out);
    }
    KvTrafo* NewDCS2PCSTrafo(int, int, int*) const override
    {
        return fF ? new FnTrafo(GetDCS(), GetPCS(), fF) : nullptr;
    }

private:
    Fn fF;
};

KvSmartPtr<KvICCProfile> Link(unsigned long in, unsigned long out, Fn f)
{
    return KvSmartPtr<KvICCProfile>(new FnLink(in, out, std::move(f)), true);
}

KvVector Same(const KvVector& x)
{
    return x;
}

bool IsCMYKOnly(const KvVector& x, int channel)
{
    for (int c = 0; c < 4; ++c)
        if (c != channel && x[c] != 0.0) return false;
    return true;
}

KvTestResult ResultOf(KvICCProfileTest& suite)
{
    KvTestResult r;
    suite.GetResult(r);
    return r;
}

std::string Entry(const KvTestResult& r, const std::string& key, const char* field)
{
    return Str(r.GetString(KvString(("Tests/" + key + "/" + field).c_str()), KvString("<none>")));
}

std::vector<std::string> Keys(const KvTestResult& r)
{
    std::vector<std::string> keys;
    if (const KvDataBase* tests = r.GetDB("Tests"))
        for (int i = 0; i < tests->GetCount(); ++i)
            keys.push_back(Str(tests->GetIndexedName(i)));
    return keys;
}

void SetInfo(KvICCProfile& p, std::initializer_list<std::pair<const char*, const char*>> entries)
{
    KvDataBase db;
    for (const auto& e : entries)
        db.SetString(KvString(e.first), KvString(e.second));
    KvSetProfileInfoDB(p, db, false);
}

// Restores the process-wide iteration switch at the end of the scope.
struct IterateSwitch
{
    explicit IterateSwitch(bool on)
    {
        KvGlobalData::SetString("ICCProfileTestSaveInkIterate", on ? "true" : "false");
    }
    ~IterateSwitch() { KvGlobalData::SetString("ICCProfileTestSaveInkIterate", "false"); }
};
} // namespace

// ---- save ink ----

TEST(KvICCProfileTestSaveInk, IdentityLinkSavesNothing)
{
    KvSmartPtr<KvICCProfile> link = Link('CMYK', 'CMYK', Same);
    KvICCProfileTest suite(*link, false);
    EXPECT_FALSE(suite.DoTest(14));
    EXPECT_FALSE(suite.GetResult());
    const KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Str(r.GetString("Name", "<none>")), "");
    // No reference profile and no installed source profile: no error entries; the
    // iteration switch is off.
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"SaveInkAmount", "SaveInkAmountPerChannel",
                                                 "SaveInkFailureCMYMax", "SaveInkFailureTACMax"}));
    EXPECT_EQ(Entry(r, "SaveInkAmount", "Name"), "Save Ink amount");
    EXPECT_EQ(Entry(r, "SaveInkAmount", "TagName"), "SaveInkAmount");
    EXPECT_EQ(Entry(r, "SaveInkAmount", "Values/Total"), "0.00%");
    EXPECT_EQ(Entry(r, "SaveInkAmount", "ResultText"), "0.0%");
    EXPECT_EQ(Entry(r, "SaveInkAmount", "Success"), "true");
    EXPECT_EQ(Entry(r, "SaveInkAmountPerChannel", "PerChannelInfo/PerChannel/Black"), "0.00%");
    EXPECT_EQ(Entry(r, "SaveInkAmountPerChannel", "ResultText"),
              "Cyan: 0.0% Magenta: 0.0% Yellow: 0.0% Black: 0.0% ");
    for (const char* key : {"SaveInkFailureCMYMax", "SaveInkFailureTACMax"})
    {
        EXPECT_EQ(Entry(r, key, "ResultText"), "0.0");
        EXPECT_EQ(Entry(r, key, "TagName"), "SaveInkFailure");
        EXPECT_EQ(Entry(r, key, "Success"), "<none>");
    }
    EXPECT_EQ(Entry(r, "SaveInkFailureCMYMax", "Values/CMYIncrease"), "0.00");
    EXPECT_EQ(Entry(r, "SaveInkFailureTACMax", "Name"), "Save Ink Failure (TAC-Max)");
    // The stored colours: the test colours and their marks, all 0.
    const KvMatrix marks = suite.GetSampleData();
    EXPECT_EQ(suite.GetRefData().Width(), marks.Width());
    EXPECT_GT(marks.Width(), 1000);
    EXPECT_EQ(marks.GetType(), 'GRAY');
    EXPECT_EQ(marks.Max(), 0.0);
}

// A rise of exactly 0.01 is not added ink; anything above it is, and the colours that
// rise are marked 10 (coloured ink), 20 (total ink) or both.
TEST(KvICCProfileTestSaveInk, InkRisesAndMarks)
{
    for (double rise : {0.01, 0.0105, 0.02})
    {
        SCOPED_TRACE(rise);
        // Pure cyan gains cyan, pure black gains black; the black of pure blacks up to
        // 50 % rises by 5 at the second run, so the first of them is the largest.
        KvSmartPtr<KvICCProfile> link = Link('CMYK', 'CMYK',
                                             [rise](const KvVector& x)
                                             {
                                                 KvVector y(x);
                                                 if (IsCMYKOnly(x, 0) && x[0] > 0) y[0] += rise;
                                                 if (IsCMYKOnly(x, 3) && x[3] > 0)
                                                     y[3] += rise > 0.01 && x[3] <= 50 ? 5.0 : rise;
                                                 return y;
                                             });
        KvICCProfileTest suite(*link, false);
        suite.DoTest(14);
        const KvTestResult r = ResultOf(suite);
        const KvMatrix colours = suite.GetRefData();
        const KvMatrix marks = suite.GetSampleData();
        int cyan = 0, black = 0, firstBlack = -1;
        for (int i = 0; i < colours.Width(); ++i)
        {
            const KvVector x = colours.GetColVector(i);
            double want = 0.0;
            if (rise > 0.01 && IsCMYKOnly(x, 0) && x[0] > 0) want = 30.0, ++cyan;
            if (rise > 0.01 && IsCMYKOnly(x, 3) && x[3] > 0)
            {
                want = 20.0, ++black;
                if (firstBlack < 0 && x[3] <= 50) firstBlack = i;
            }
            ASSERT_EQ(marks.Value(0, i), want) << i;
            ASSERT_EQ(marks.Value(1, i), 0.0);
        }
        if (rise == 0.01)
        {
            EXPECT_EQ(Entry(r, "SaveInkFailureCMYMax", "ResultText"), "0.0");
            EXPECT_EQ(Entry(r, "SaveInkFailureTACMax", "ResultText"), "0.0");
            continue;
        }
        ASSERT_GT(cyan, 0);
        ASSERT_GE(firstBlack, 0);
        const KvVector worst = colours.GetColVector(firstBlack);
        EXPECT_EQ(Entry(r, "SaveInkFailureTACMax", "ResultText"),
                  "TAC increase (5.0%) at " + Str(KvColor2KvString(worst)));
        EXPECT_EQ(Entry(r, "SaveInkFailureTACMax", "ColorValues/Result/Name"), "TACIncrease");
        EXPECT_EQ(Entry(r, "SaveInkFailureTACMax", "ColorValues/Result/Value"), "5.00");
        EXPECT_EQ(Entry(r, "SaveInkFailureTACMax", "ColorValues/ColorSpace"), "CMYK");
        // The coloured ink rose at the pure cyans; the text prints the test colour with
        // whole numbers.
        const std::string cmy = Entry(r, "SaveInkFailureCMYMax", "ResultText");
        EXPECT_EQ(cmy.rfind("CMY increase (0.0%) at ", 0), 0u) << cmy;
        EXPECT_EQ(Entry(r, "SaveInkFailureCMYMax", "ColorValues/Result/Value"),
                  Str(KvString::printf("%.2f", rise)));
        // The mean ink rose: the amount fails at the default minimum 0.
        EXPECT_EQ(Entry(r, "SaveInkAmount", "Success"), "false");
    }
}

// The minimum amount counts ink units of the mean, not percent; the repeated
// application writes five change entries.
TEST(KvICCProfileTestSaveInk, MinimalAmountAndIteration)
{
    // Every colour loses 4 units of cyan.
    KvSmartPtr<KvICCProfile> link = Link('CMYK', 'CMYK',
                                         [](const KvVector& x)
                                         {
                                             KvVector y(x);
                                             y[0] -= 4.0;
                                             return y;
                                         });
    KvICCProfileTest suite(*link, false);
    suite.SetParam("SaveInkMininalAmount", 5);
    {
        IterateSwitch on(true);
        suite.DoTest(14);
    }
    KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Entry(r, "SaveInkAmount", "Success"), "false");
    const KvMatrix colours = suite.GetRefData();
    double meanTotal = 0.0;
    for (int i = 0; i < colours.Width(); ++i)
        meanTotal += colours.GetColVector(i).Sum() / colours.Width();
    EXPECT_EQ(Entry(r, "SaveInkAmount", "Values/Total"),
              Str(KvString::printf("%.2f%%", 400.0 / meanTotal)));
    EXPECT_EQ(Entry(r, "SaveInkAmountPerChannel", "PerChannelInfo/PerChannel/Cyan"),
              Str(KvString::printf("%.2f%%", 400.0 / meanTotal)));
    EXPECT_EQ(Entry(r, "SaveInkAmountPerChannel", "PerChannelInfo/PerChannel/Magenta"), "0.00%");
    for (int k = 1; k <= 5; ++k)
    {
        const std::string key = k == 1 ? "SaveInkChange" : "SaveInkChange" + std::to_string(k);
        SCOPED_TRACE(key);
        EXPECT_EQ(Entry(r, key, "Iteration"), std::to_string(k));
        EXPECT_EQ(Entry(r, key, "Name"),
                  k == 1 ? "Save Ink Ink-Change" : "Save Ink Ink-Change-" + std::to_string(k));
        EXPECT_EQ(Entry(r, key, "Values/Average"), "4.00");
        EXPECT_EQ(Entry(r, key, "Values/Sigma"), "0.00");
        EXPECT_EQ(Entry(r, key, "ResultText"), "4.0% / 4.0% / 0.0%, Avg/Max/Sigma");
    }
    EXPECT_EQ(Entry(r, "SaveInkChange6", "Iteration"), "<none>");

    suite.SetParam("SaveInkMininalAmount", 3.9);
    suite.DoTest(14);
    r = ResultOf(suite);
    EXPECT_EQ(Entry(r, "SaveInkAmount", "Success"), "true");
}

// With a reference profile the colours before and after the link are compared in Lab,
// over all colours and over those within the reference's ink limit.
TEST(KvICCProfileTestSaveInk, ErrorsAgainstTheReference)
{
    icctest::TempDir dir;
    const std::string file = dir.File("printer.icc");
    manipfixtures::NewPrinter('CMYK')->WriteFile(KvFileSpec(file.c_str()), 2, true, true);

    KvSmartPtr<KvICCProfile> same = Link('CMYK', 'CMYK', Same);
    KvICCProfileTest identity(*same, false);
    identity.SetRefProfile(KvFileSpec(file.c_str()));
    identity.DoTest(14);
    KvTestResult r = ResultOf(identity);
    EXPECT_EQ(Entry(r, "SaveInkAverageErrorToReference", "ResultText"), "0.00 dE");
    EXPECT_EQ(Entry(r, "SaveInkAverageErrorToReference", "Values/AverageToReference"), "0.00");
    EXPECT_EQ(Entry(r, "SaveInkAverageErrorToReferenceInTAC", "ResultText"), "0.00 dE");
    EXPECT_EQ(Entry(r, "SaveInkMaximumErrorToReference", "TagName"), "SaveInkError");
    // The first of the equal maxima (all 0) is the first test colour.
    const KvVector first = identity.GetRefData().GetColVector(0);
    EXPECT_EQ(Entry(r, "SaveInkMaximumErrorToReference", "ResultText"),
              "0.00 dE (at " + Str(KvColor2KvString(first)) + ")");

    // A link that takes cyan away changes the colours; the largest change is where the
    // most cyan goes, and within the ink limit no more than overall.
    KvSmartPtr<KvICCProfile> less = Link('CMYK', 'CMYK',
                                         [](const KvVector& x)
                                         {
                                             KvVector y(x);
                                             y[0] *= 0.5;
                                             return y;
                                         });
    KvICCProfileTest saving(*less, false);
    saving.SetRefProfile(KvFileSpec(file.c_str()));
    {
        IterateSwitch on(true);
        saving.DoTest(14);
    }
    r = ResultOf(saving);
    // Each application halves the cyan again: the change halves from one to the next.
    EXPECT_NEAR(std::stod(Entry(r, "SaveInkChange", "Values/Average")),
                2.0 * std::stod(Entry(r, "SaveInkChange2", "Values/Average")), 0.011);
    EXPECT_GT(std::stod(Entry(r, "SaveInkChange2", "Values/Average")), 1.0);
    const double average =
        std::stod(Entry(r, "SaveInkAverageErrorToReference", "Values/AverageToReference"));
    const double maximum =
        std::stod(Entry(r, "SaveInkMaximumErrorToReference", "ColorValues/Result/Value"));
    EXPECT_GT(average, 0.5);
    EXPECT_GT(maximum, average);
    EXPECT_LE(
        std::stod(Entry(r, "SaveInkMaximumErrorToReferenceInTAC", "ColorValues/Result/Value")),
        maximum);
    EXPECT_EQ(Entry(r, "SaveInkMaximumErrorToReferenceInTAC", "ColorValues/Result/Name"),
              "MaximumToReferenceInTAC");
    // Saving ink: the amount succeeds.
    EXPECT_EQ(Entry(r, "SaveInkAmount", "Success"), "true");
}

TEST(KvICCProfileTestSaveInk, LinkWithoutTableReadsAsFailed)
{
    KvSmartPtr<KvICCProfile> link = Link('CMYK', 'CMYK', nullptr);
    KvICCProfileTest suite(*link, false);
    EXPECT_FALSE(suite.DoTest(14));
    const KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Keys(r), std::vector<std::string>{"0"});
    EXPECT_EQ(Entry(r, "0", "Name"), "Save Ink ");
    EXPECT_EQ(Entry(r, "0", "Success"), "false");
    EXPECT_NE(Entry(r, "0", "ErrorText"), "<none>");
}

// ---- device-link purity ----

TEST(KvICCProfileTestPurity, ColourClasses)
{
    const KvVector paper(4, 'CMYK', 0, 0, 0, 0), red(4, 'CMYK', 0, 100, 100, 0),
        redK(4, 'CMYK', 0, 100, 100, 20), cyanK(4, 'CMYK', 50, 0, 0, 20),
        three(4, 'CMYK', 10, 20, 30, 0);
    EXPECT_TRUE(IsSecondary(paper));
    EXPECT_TRUE(IsSecondary(red));
    EXPECT_FALSE(IsSecondary(cyanK));
    EXPECT_FALSE(IsSecondary(three));
    EXPECT_TRUE(IsDuplex(paper));
    EXPECT_FALSE(IsDuplex(red));
    EXPECT_TRUE(IsDuplex(cyanK));
    EXPECT_TRUE(IsTriplex(red));
    EXPECT_TRUE(IsTriplex(redK));
    EXPECT_FALSE(IsTriplex(three));
    // The largest new ink where the first colour had none; negative values do not count.
    EXPECT_EQ(PurityDelta(red, KvVector(4, 'CMYK', 3, 100, 100, 7)), 7.0);
    EXPECT_EQ(PurityDelta(red, KvVector(4, 'CMYK', -3, 0, 0, -1)), 0.0);
    EXPECT_EQ(PurityDelta(three, redK), 20.0);
    EXPECT_EQ(PurityDelta(KvVector(4, 'CMYK', 0, 0, 100, 0), KvVector(4, 'CMYK', 9, 2, 100, 0)),
              9.0);
}

TEST(KvICCProfileTestPurity, CleanCMYKLinkKeepsEverything)
{
    KvSmartPtr<KvICCProfile> link = Link('CMYK', 'CMYK', Same);
    SetInfo(*link, {{"DLExceptions", "6049"}}); // every flag the test reads
    KvICCProfileTest suite(*link, false);
    EXPECT_FALSE(suite.DoTest(15));
    const KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Keys(r),
              (std::vector<std::string>{"Preserves100PctBlack", "PreservesWhite", "PreservesGray",
                                        "PreservesDuplexColors", "PreservesTriplexColors",
                                        "PreservesPrimaryColors", "PreservesSecondaryColors",
                                        "Preserves400PctInk", "TotalInk", "MaximumInkPerChannel"}));
    const struct
    {
        const char* key;
        const char* name;
        const char* value;
    } kChecks[] = {
        {"Preserves100PctBlack", "Preserves 100% black", "Values/Black100Pct"},
        {"PreservesWhite", "Preserves white", "Values/White"},
        {"PreservesGray", "Preserves gray", "Values/Gray"},
        {"PreservesDuplexColors", "Preserves duplex colors", "Values/DuplexColors"},
        {"PreservesTriplexColors", "Preserves triplex colors", "Values/TriplexColors"},
        {"PreservesPrimaryColors", "Preserves primary colors", "Values/PrimaryColors"},
        {"PreservesSecondaryColors", "Preserves secondary colors", "Values/SecondaryColors"},
        {"Preserves400PctInk", "Preserves 400% ink", "Values/Ink400Pct"},
    };
    for (const auto& c : kChecks)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Entry(r, c.key, "Name"), c.name);
        EXPECT_EQ(Entry(r, c.key, "TagName"), "Preservation");
        EXPECT_EQ(Entry(r, c.key, c.value), "YES");
        EXPECT_EQ(Entry(r, c.key, "ResultText"), "YES");
        EXPECT_EQ(Entry(r, c.key, "Success"), "true");
    }
    // The chart reaches 400 %; the flag FullBlack allows it.
    EXPECT_EQ(Entry(r, "TotalInk", "Values/Sum"), "400.00");
    EXPECT_EQ(Entry(r, "TotalInk", "ResultText"), "400.0%");
    EXPECT_EQ(Entry(r, "TotalInk", "Success"), "true");
    EXPECT_EQ(Entry(r, "MaximumInkPerChannel", "ColorValues/ColorSpace"), "CMYK");
    EXPECT_EQ(Entry(r, "MaximumInkPerChannel", "Success"), "<none>");
    EXPECT_EQ(suite.GetSampleData().Width(), 0);
}

// A link that puts black into the red secondary: the exception entries report the
// test colour and the deviation, and the flag decides the verdict. Text, entry and
// verdict agree, also for a contamination far below the text's one decimal.
TEST(KvICCProfileTestPurity, ContaminatedSecondary)
{
    for (double k : {12.3, 0.005})
    {
        for (const char* flags : {"0", "4096"})
        {
            SCOPED_TRACE(std::to_string(k) + " flags " + flags);
            KvSmartPtr<KvICCProfile> link =
                Link('CMYK', 'CMYK',
                     [k](const KvVector& x)
                     {
                         KvVector y(x);
                         if (x[0] == 0 && x[1] == 100 && x[2] == 100 && x[3] == 0) y[3] = k;
                         return y;
                     });
            SetInfo(*link, {{"DLExceptions", flags}});
            KvICCProfileTest suite(*link, false);
            suite.DoTest(15);
            const KvTestResult r = ResultOf(suite);
            const std::string key = "PreservesSecondaryColors";
            EXPECT_EQ(Entry(r, key, "Values/SecondaryColors"), "<none>");
            EXPECT_EQ(Entry(r, key, "ColorValues/Result/Name"), "SecondaryColors");
            EXPECT_EQ(Entry(r, key, "ColorValues/Result/Value"), "NO");
            EXPECT_EQ(Entry(r, key, "ColorValues/MaximumDeviation"),
                      Str(KvString::printf("%.2f", k)));
            EXPECT_EQ(Entry(r, key, "ColorValues/Vector"),
                      Str(KvColor2KvString(KvVector(4, 'CMYK', 0, 100, 100, 0))));
            EXPECT_EQ(Entry(r, key, "ResultText"),
                      k > 1 ? "NO (maximum deviation: 12.3 at 0 100 100 0)"
                            : "NO (maximum deviation: 0.0 at 0 100 100 0)");
            EXPECT_EQ(Entry(r, key, "Success"), std::string(flags) == "0" ? "true" : "false");
            // Three inks with black are still triplex; the primary check does not look at
            // two-ink colours.
            EXPECT_EQ(Entry(r, "PreservesPrimaryColors", "ResultText"), "YES");
            EXPECT_EQ(Entry(r, "PreservesTriplexColors", "ResultText"), "YES");
        }
    }
}

// The plain checks report the link's output; white: the first failing colour.
TEST(KvICCProfileTestPurity, BlackWhiteAnd400)
{
    KvSmartPtr<KvICCProfile> link =
        Link('CMYK', 'CMYK',
             [](const KvVector& x)
             {
                 KvVector y(x);
                 if (x.Max() == 0) y[1] = 2.0;                                 // paper gets magenta
                 if (x.Max(0, 2) == 0 && x[3] == 100) y[0] = 30.0;             // black gets cyan
                 if (x.Sum() == 400) y = KvVector(4, 'CMYK', 90, 90, 90, 100); // 400 % is cut
                 return y;
             });
    SetInfo(*link, {{"DLExceptions", "1153"}, {"InkTotal", "330"}}); // black, white, 400 %
    KvICCProfileTest suite(*link, false);
    suite.DoTest(15);
    const KvTestResult r = ResultOf(suite);
    const KvString paperOut = KvColor2KvString(KvVector(4, 'CMYK', 0, 2, 0, 0));
    EXPECT_EQ(Entry(r, "PreservesWhite", "ResultText"), "NO (white becomes " + Str(paperOut) + ")");
    EXPECT_EQ(Entry(r, "PreservesWhite", "ColorValues/Vector"), Str(paperOut));
    EXPECT_EQ(Entry(r, "PreservesWhite", "Success"), "false");
    EXPECT_EQ(Entry(r, "Preserves100PctBlack", "ResultText"),
              "NO (100% black becomes " +
                  Str(KvColor2KvString(KvVector(4, 'CMYK', 30, 0, 0, 100))) + ")");
    EXPECT_EQ(Entry(r, "Preserves100PctBlack", "ColorValues/Result/Value"), "NO");
    EXPECT_EQ(Entry(r, "Preserves400PctInk", "ResultText"), "NO (deviation: 30.0%)");
    EXPECT_EQ(Entry(r, "Preserves400PctInk", "Success"), "false");
    // The largest total left (380 % in the chart) lies above the link's "InkTotal" but
    // within the 400 % that FullBlack allows.
    EXPECT_EQ(Entry(r, "TotalInk", "Values/Sum"), "380.00");
    EXPECT_EQ(Entry(r, "TotalInk", "Values/Result"), "<none>");
    EXPECT_EQ(Entry(r, "TotalInk", "Success"), "true");
    // Gray: the paper's 2 % magenta and the black's 30 % cyan; the worst is reported.
    EXPECT_EQ(Entry(r, "PreservesGray", "ColorValues/MaximumDeviation"), "30.00");
    EXPECT_EQ(Entry(r, "PreservesGray", "Success"), "false");
}

// The ink limit: 400.01 with FullBlack whatever "InkTotal" says, else "InkTotal" + 0.01,
// and 100 per channel without it.
TEST(KvICCProfileTestPurity, TotalInkLimit)
{
    struct Case
    {
        unsigned long in;
        double largest;
        const char* info;
        bool passes;
    } const kCases[] = {
        {'CMYK', 400.00, "1024", true},   {'CMYK', 400.02, "1024", false},
        {'RGB ', 300.00, nullptr, true},  {'RGB ', 300.005, nullptr, true},
        {'RGB ', 300.02, nullptr, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.largest);
        const double largest = c.largest;
        // Everything at 10 % per channel but the full-ink colour at the given total.
        KvSmartPtr<KvICCProfile> link =
            Link(c.in, 'CMYK',
                 [largest, c](const KvVector& x)
                 {
                     const bool full = c.in == 'CMYK' ? x.Sum() == 400 : x.Max() == 0;
                     KvVector y(4, 'CMYK', 10, 10, 10, 10);
                     if (full) y = KvVector(4, 'CMYK', 100, 100, 100, largest - 300);
                     return y;
                 });
        if (c.info != nullptr) SetInfo(*link, {{"DLExceptions", c.info}, {"InkTotal", "250"}});
        KvICCProfileTest suite(*link, false);
        suite.DoTest(15);
        const KvTestResult r = ResultOf(suite);
        EXPECT_EQ(Entry(r, "TotalInk", "Success"), c.passes ? "true" : "false");
        EXPECT_EQ(Entry(r, "TotalInk", "Values/Result"), c.passes ? "<none>" : "Failed");
        if (c.in == 'RGB ')
        {
            EXPECT_EQ(Keys(r), (std::vector<std::string>{"PreservesWhite", "TotalInk",
                                                         "MaximumInkPerChannel"}));
        }
    }
}

TEST(KvICCProfileTestPurity, LinksBetweenOtherSpaces)
{
    // CMYK to RGB: the black entry (compared only between CMYK spaces) and white.
    KvSmartPtr<KvICCProfile> toRGB =
        Link('CMYK', 'RGB ', [](const KvVector&) { return KvVector(3, 'RGB ', 0, 0, 0); });
    KvICCProfileTest suite(*toRGB, false);
    suite.DoTest(15);
    KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"Preserves100PctBlack", "PreservesWhite"}));
    EXPECT_EQ(Entry(r, "Preserves100PctBlack", "ResultText"), "YES");

    // Without "DLExceptions" no preservation fails, whatever the link does.
    KvSmartPtr<KvICCProfile> cyanBlack = Link('CMYK', 'CMYK',
                                              [](const KvVector& x)
                                              {
                                                  KvVector y(x);
                                                  y[0] += 1.0;
                                                  return y;
                                              });
    KvICCProfileTest unflagged(*cyanBlack, false);
    unflagged.DoTest(15);
    r = ResultOf(unflagged);
    EXPECT_EQ(Entry(r, "Preserves100PctBlack", "ColorValues/Result/Value"), "NO");
    EXPECT_EQ(Entry(r, "Preserves100PctBlack", "Success"), "true");
    EXPECT_EQ(Entry(r, "PreservesWhite", "Success"), "true");

    // No table: the failure entry with the error's text.
    KvSmartPtr<KvICCProfile> none = Link('CMYK', 'CMYK', nullptr);
    KvICCProfileTest broken(*none, false);
    EXPECT_FALSE(broken.DoTest(15));
    r = ResultOf(broken);
    EXPECT_EQ(Entry(r, "0", "Name"), "Device Link Purity ");
    EXPECT_EQ(Entry(r, "0", "Success"), "false");
    EXPECT_NE(Entry(r, "0", "ErrorText"), "<none>");
}

TEST(KvICCProfileTestPurity, ExceptionTextAndEntry)
{
    KvMatrix colours(4, 2, 'CMYK');
    colours.SetColVector(0, KvVector(4, 'CMYK', 0, 100, 100, 0));
    EXPECT_EQ(Str(MakeExceptionResultString(-1, 5.0, colours, colours)), "YES");
    EXPECT_EQ(Str(MakeExceptionResultString(0, 12.3, colours, colours)),
              "NO (maximum deviation: 12.3 at 0 100 100 0)");
    result_db_info info;
    info.name = "Preserves gray";
    info.tagName = "Preservation";
    info.resultName = "Gray";
    info.colours = colours;
    KvSmartPtr<KvDataBase> ok(CreateExceptionResultDB(info), true);
    EXPECT_EQ(Str(ok->GetString("Values/Gray", "<none>")), "YES");
    EXPECT_EQ(Str(ok->GetString("Name", "<none>")), "Preserves gray");
    info.index = 0;
    info.deviation = 3.456;
    KvSmartPtr<KvDataBase> no(CreateExceptionResultDB(info), true);
    EXPECT_EQ(Str(no->GetString("ColorValues/MaximumDeviation", "<none>")), "3.46");
    EXPECT_EQ(Str(no->GetString("ColorValues/ColorSpace", "<none>")), "CMYK");
    EXPECT_EQ(Str(no->GetString("ColorValues/Vector", "<none>")),
              Str(KvColor2KvString(colours.GetColVector(0))));
    EXPECT_FALSE(no->Exists("Values/Gray"));
}

// The Standard run of a device link reaches the purity test at the header's intent
// (the save-ink test needs installed source and destination profiles).
TEST(KvICCProfileTestPurity, StandardRunOfALink)
{
    KvSmartPtr<KvICCProfile> link = Link('CMYK', 'CMYK', Same);
    KvICCProfileTest suite(*link, false);
    EXPECT_TRUE(suite.DoTest(0));
    const KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Entry(r, "PreservesSecondaryColors", "Success"), "true");
    EXPECT_EQ(Entry(r, "TotalInk", "ResultText"), "400.0%");
    EXPECT_FALSE(r.Exists("SaveInkAmount"));
}

} // namespace file_KvICCProfileTestInkTest
