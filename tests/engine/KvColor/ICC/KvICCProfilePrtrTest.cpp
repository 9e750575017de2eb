// The printer profile builder: the table set a forward device model becomes, the layout
// of its tables, the inversion's sizes and pinned nodes, the compressed relative B2A
// table, the ink limit, version 4 tables, the generation check, the intent renderings,
// a cancel that leaves the previous tags, and lcms2 and Argyll reading what is written.
// The printers are the analytic CMYK and RGB models of the test support.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "KvColor/ICC/KvColorLutExTrafo.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvData/KvArray.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvICCProfilePrtrTest
{

namespace
{
// Grids of the shared CMYK profile: A2B tables, B2A tables, gamut tag.
const int kGridA2B = 5;
const int kGridB2A = 7;
const int kGridGamut = 5;
const double kTotalInk = 300.0;

KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, 'CMYK', c, m, y, k);
}

KvVector Lab(double l, double a, double b)
{
    return KvVector(3, 'Lab ', l, a, b);
}

KvICCLutTag* LutTag(const KvICCProfile& p, icTagSignature sig)
{
    return dynamic_cast<KvICCLutTag*>(p.GetTag(sig, false));
}

double DeltaE00(const KvVector& a, const KvVector& b)
{
    const KvVector x = KvColorConversion('Lab ', a), y = KvColorConversion('Lab ', b);
    cmsCIELab p = {x[0], x[1], x[2]}, q = {y[0], y[1], y[2]};
    return cmsCIE2000DeltaE(&p, &q, 1, 1, 1);
}

// A progress that cancels (error 56, as the C interface's bridge does) when a
// fraction beyond `from` is reported, and records the fractions it saw.
class CancelAt : public KvProgress
{
public:
    explicit CancelAt(double from) : fFrom(from) {}
    void DoProgress(double fraction) override
    {
        last = fraction;
        if (fraction > fFrom) throw KvError(56, "cancelled", __FILE__, __LINE__);
    }
    double last = 0.0;

private:
    double fFrom;
};

// A GCR separation whose black point is moved to the total ink, as the calculator sets
// it up.
KvColorSeparationBase* NewGCR(double totalInk)
{
    KvVector black = CMYK(100, 100, 100, 100);
    KvColorSeparationBase::AdjustBlackPoint(black, totalInk, true);
    return KvColorSeparationBase::New("GCR", black, 0, 100, totalInk);
}

// One CMYK profile of the analytic printer with a GCR separation limited to 300 %,
// built once for the tests that only read it.
class PrinterProfile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sModel = new AnalyticCMYKModel();
        sProfile = new KvICCProfilePrtr();
        sProfile->SetSeparation(NewGCR(kTotalInk), true);
        sProfile->CalcLUTs(sModel, kGridA2B, kGridA2B, kGridA2B, kGridB2A, kGridB2A, kGridB2A,
                           kGridGamut, KvMatrix(), nullptr);
    }
    static void TearDownTestSuite()
    {
        sProfile->Delete();
        sModel->Delete();
        sProfile = nullptr;
        sModel = nullptr;
    }
    static KvTrafo* sModel;
    static KvICCProfilePrtr* sProfile;
};
KvTrafo* PrinterProfile::sModel = nullptr;
KvICCProfilePrtr* PrinterProfile::sProfile = nullptr;

TEST_F(PrinterProfile, HoldsExactlyTheTableSetInItsLayout)
{
    const KvICCProfilePrtr& p = *sProfile;
    EXPECT_EQ(p.GetTagCount(), 10);
    for (icTagSignature sig :
         {'wtpt', 'bkpt', 'A2B0', 'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2', 'gamt', 'kTRC'})
        EXPECT_NE(p.GetTag(sig, false), nullptr) << std::hex << sig;
    EXPECT_EQ(p.GetDCS(), KvSig("CMYK"));
    EXPECT_EQ(p.GetPCS(), KvSig("Lab "));
    EXPECT_EQ(p.GetDeviceClass(), KvSig("prtr"));
    struct Layout
    {
        icTagSignature sig;
        int in, out, inLen, outLen, grid;
    };
    const Layout layouts[] = {
        {'A2B0', 4, 3, 256, 256, kGridA2B}, {'A2B1', 4, 3, 256, 256, kGridA2B},
        {'A2B2', 4, 3, 256, 256, kGridA2B}, {'B2A0', 3, 4, 258, 256, kGridB2A},
        {'B2A1', 3, 4, 258, 256, kGridB2A}, {'B2A2', 3, 4, 258, 256, kGridB2A},
        {'gamt', 3, 1, 2, 256, kGridGamut},
    };
    for (const Layout& l : layouts)
    {
        KvICCLutTag* tag = LutTag(p, l.sig);
        ASSERT_NE(tag, nullptr);
        SCOPED_TRACE(std::string(1, char(l.sig >> 24)) + char(l.sig >> 16) + char(l.sig >> 8) +
                     char(l.sig));
        EXPECT_EQ(tag->GetType(), KvSig("mft2"));
        EXPECT_EQ(tag->GetInDim(), l.in);
        EXPECT_EQ(tag->GetOutDim(), l.out);
        EXPECT_EQ(tag->GetInLutLen(), l.inLen);
        EXPECT_EQ(tag->GetOutLutLen(), l.outLen);
        EXPECT_EQ(tag->GetGridSize(), l.grid);
    }
}

TEST_F(PrinterProfile, MediaPointsComeFromTheModelAndTheSeparationBlack)
{
    const KvVector white = sModel->Transform(CMYK(0, 0, 0, 0));
    EXPECT_LT(DeltaE00(sProfile->GetWhitePoint(false), white), 0.01);
    // The black is the separation's CMY 100, 100, 100.
    KvSmartPtr<KvColorSeparationBase> gcr(NewGCR(kTotalInk), true);
    const KvVector black =
        sModel->Transform(gcr->Convert('CMYK', KvVector(3, 'CMY ', 100.0, 100.0, 100.0)));
    // Near black the s15Fixed16 numbers of the tag move L* by a few hundredths.
    EXPECT_LT(DeltaE00(sProfile->GetBlackPoint(false), black), 0.1);
}

TEST_F(PrinterProfile, GamutTagRampsBetweenFiveAndTen)
{
    KvICCLutTag* gamt = LutTag(*sProfile, 'gamt');
    ASSERT_NE(gamt, nullptr);
    // The output curve through (0, 0), (0.05, 0), (0.1, 1), (1, 1) over 256 entries.
    for (int e = 0; e < 256; ++e)
    {
        unsigned short word = 0;
        gamt->GetSetOutWords(e, &word, false);
        const double x = e / 255.0;
        const double want = std::clamp((x - 0.05) / 0.05, 0.0, 1.0);
        EXPECT_NEAR(word / 65535.0, want, 1.0 / 65535.0) << e;
    }
    KvSmartPtr<KvTrafo> gamut(sProfile->NewLutTrafo('gamt'), true);
    // The paper and a mid grey print; a saturated blue far beyond the printer does not.
    EXPECT_LT(gamut->Transform(KvColorConversion('Lab ', sProfile->GetWhitePoint(false)))[0], 0.5);
    EXPECT_LT(gamut->Transform(Lab(60, 0, 0))[0], 0.5);
    EXPECT_GT(gamut->Transform(Lab(30, 60, -110))[0], 0.99);
}

TEST(KvICCProfilePrtr, InversionSizesFollowTheGrid)
{
    struct Case
    {
        int g, k, r, q;
        double threshold;
        int axis;
    };
    const Case cases[] = {{9, 3, 3, 9, 32, 17},           {33, 11, 8, 17, 16, 65},
                          {60, 17, 9, 17, 16, 119},       {5, 3, 3, 5, 64, 9},
                          {12, 4, 3, 12, 256.0 / 11, 23}, {53, 17, 9, 17, 16, 105},
                          {54, 17, 9, 17, 16, 107},       {40, 13, 9, 17, 16, 79}};
    for (const Case& c : cases)
    {
        const KvICCProfilePrtr::InversionSizes s = KvICCProfilePrtr::GetInversionSizes(c.g);
        EXPECT_EQ(s.deviceGrid, c.k) << c.g;
        EXPECT_EQ(s.rgbGrid, c.r) << c.g;
        EXPECT_EQ(s.labGrid, c.q) << c.g;
        EXPECT_DOUBLE_EQ(s.dropThreshold, c.threshold) << c.g;
        EXPECT_EQ(s.axisPoints, c.axis) << c.g;
    }
    EXPECT_EQ(KvICCProfilePrtr::WhiteNodeIndex(17), 4768);
    EXPECT_EQ(KvICCProfilePrtr::BlackNodeIndex(17), 144);
    EXPECT_EQ(KvICCProfilePrtr::WhiteNodeIndex(7), 7 * 7 * 6 + 3 * 8);
    EXPECT_EQ(KvICCProfilePrtr::BlackNodeIndex(7), 24);
}

TEST_F(PrinterProfile, PinsWhiteEverywhereAndBlackOutsideTheRelativeTable)
{
    const long white = KvICCProfilePrtr::WhiteNodeIndex(kGridB2A);
    const long black = KvICCProfilePrtr::BlackNodeIndex(kGridB2A);
    double total = 0;
    KvSmartPtr<KvColorSeparationBase> gcr(NewGCR(kTotalInk), true);
    const KvVector deviceBlack = gcr->GetBlackPoint(total);
    // B2A1 holds its values compressed into [w, 1 - w] with w = 8/255: white's zeros
    // are stored as 8/255 (the word 0x0808).
    const unsigned short w = 0x0808;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        KvICCLutTag* tag = LutTag(*sProfile, sig);
        ASSERT_NE(tag, nullptr);
        unsigned short words[4];
        tag->GetSetLutWords(int(white), words, false);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(words[c], sig == 'B2A1' ? w : 0) << std::hex << sig << " channel " << c;
        tag->GetSetLutWords(int(black), words, false);
        bool pinned = true;
        for (int c = 0; c < 4; ++c)
            pinned = pinned && std::lround(deviceBlack[c] / 100.0 * 65535.0) == words[c];
        EXPECT_EQ(pinned, sig != 'B2A1') << std::hex << sig;
    }
}

TEST_F(PrinterProfile, RelativeTableExpandsItsCompressedValuesInItsOutputCurves)
{
    const double w = 8.0 / 255.0;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        KvICCLutTag* tag = LutTag(*sProfile, sig);
        ASSERT_NE(tag, nullptr);
        for (int e : {0, 8, 9, 64, 128, 200, 246, 247, 255})
        {
            unsigned short words[4];
            tag->GetSetOutWords(e, words, false);
            const double x = e / 255.0;
            const double want = sig == 'B2A1' ? std::clamp((x - w) / (1 - 2 * w), 0.0, 1.0) : x;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(words[c] / 65535.0, want, 1.5 / 65535.0)
                    << std::hex << sig << std::dec << " entry " << e;
        }
    }
}

TEST_F(PrinterProfile, EveryB2AResultKeepsTheTotalInk)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> l(0, 100), ab(-128, 127);
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        KvSmartPtr<KvTrafo> toDevice(sProfile->NewLutTrafo(sig), true);
        double worst = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const KvVector cmyk = KvColorConversion(
                'CMYK', toDevice->Transform(Lab(l(random), ab(random), ab(random))));
            worst = std::max(worst, cmyk[0] + cmyk[1] + cmyk[2] + cmyk[3]);
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_GE(cmyk[c], 0.0);
                EXPECT_LE(cmyk[c], 100.0);
            }
        }
        // 16-bit nodes and curves: a few hundredths of a percent over the node values.
        EXPECT_LE(worst, kTotalInk + 0.1) << std::hex << sig;
    }
}

TEST_F(PrinterProfile, RelativeRoundTripStaysCloseInsideTheGamut)
{
    KvSmartPtr<KvTrafo> toPCS(sProfile->NewLutTrafo('A2B1'), true);
    KvSmartPtr<KvTrafo> toDevice(sProfile->NewLutTrafo('B2A1'), true);
    KvSmartPtr<KvColorSeparationBase> gcr(NewGCR(kTotalInk), true);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(0, 100);
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 300; ++i)
    {
        // In-gamut colours: separated CMY colours through the profile's own A2B1.
        const KvVector cmyk =
            gcr->Convert('CMYK', KvVector(3, 'CMY ', u(random), u(random), u(random)));
        const KvVector lab = toPCS->Transform(cmyk);
        sum += DeltaE00(lab, toPCS->Transform(toDevice->Transform(lab)));
        ++n;
    }
    // Coarse tables (B2A grid 7): the fit is checked for sense, not for its accuracy.
    EXPECT_LT(sum / n, 3.0);
}

TEST(KvICCProfilePrtr, MultiColorGenerationOfAnotherDeviceTypeIsError34)
{
    KvSmartPtr<KvTrafo> model(new AnalyticCMYKModel(), true);
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    KvSmartPtr<KvMultiColorGeneration> generation(new KvMultiColorGeneration(2), true);
    p->SetMultiColorGeneration(generation.Get(), false);
    ASSERT_EQ(p->GetMultiColorGeneration(), generation.Get());
    ASSERT_NE(generation->GetDstType(0), KvSig("CMYK"));
    try
    {
        p->CalcB2ATag(model.Get(), 'B2A0', 21, 5, nullptr);
        FAIL() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 34u);
    }
    EXPECT_EQ(p->GetTag('B2A0', false), nullptr);
    // A generation below method 2 is not kept; null grids and models write nothing.
    p->SetMultiColorGeneration(new KvMultiColorGeneration(1), true);
    EXPECT_EQ(p->GetMultiColorGeneration(), nullptr);
    p->CalcB2ATag(model.Get(), 'B2A0', 21, 1, nullptr);
    p->CalcB2ATag(nullptr, 'B2A0', 21, 9, nullptr);
    p->CalcLUTs(nullptr, 5, 5, 5, 5, 5, 5, 5, KvMatrix(), nullptr);
    EXPECT_EQ(p->GetTagCount(), 0);
}

TEST(KvICCProfilePrtr, A2BTableOverAChartPutsItsNodesOnThePrintedSteps)
{
    // A chart that printed every channel in the same seven uneven steps (in 255ths of
    // the range, so that each step is its own histogram bin).
    const int steps[7] = {0, 26, 60, 102, 150, 200, 255};
    KvMatrix chart(4, 7 * 7 * 7 * 7, 'CMYK');
    for (int i = 0; i < chart.Width(); ++i)
        chart.SetColVector(i, CMYK(steps[i % 7] / 2.55, steps[i / 7 % 7] / 2.55,
                                   steps[i / 49 % 7] / 2.55, steps[i / 343] / 2.55));
    KvSmartPtr<KvTrafo> model(new AnalyticCMYKModel(), true);
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    p->CalcA2BTag(model.Get(), 'A2B1', 7, chart, nullptr);
    p->CalcA2BTag(model.Get(), 'A2B0', 7, KvMatrix(), nullptr);
    KvICCLutTag* tag = LutTag(*p, 'A2B1');
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetGridSize(), 7);
    // The input curves take each printed step to its node: step k at k/6.
    for (int k = 0; k < 7; ++k)
    {
        unsigned short words[4];
        tag->GetSetInWords(steps[k], words, false);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(words[c] / 65535.0, k / 6.0, 1e-3) << "step " << k << " channel " << c;
    }
    // On the printed colours the table is the model; evenly spaced nodes miss them.
    KvSmartPtr<KvTrafo> onSteps(p->NewLutTrafo('A2B1'), true);
    KvSmartPtr<KvTrafo> even(p->NewLutTrafo('A2B0'), true);
    double worstOnSteps = 0, worstEven = 0;
    for (int i = 0; i < chart.Width(); i += 7)
    {
        const KvVector cmyk = chart.GetColVector(i);
        const KvVector want = model->Transform(cmyk);
        worstOnSteps = std::max(worstOnSteps, DeltaE00(onSteps->Transform(cmyk), want));
        worstEven = std::max(worstEven, DeltaE00(even->Transform(cmyk), want));
    }
    EXPECT_LT(worstOnSteps, 0.05);
    EXPECT_GT(worstEven, 10 * worstOnSteps);
    // Grid data of another channel count than the table.
    EXPECT_EQ(
        ErrorOf([&] { p->CalcA2BTag(model.Get(), 'A2B2', 7, KvMatrix(3, 9, 'RGB '), nullptr); }),
        23u);
    EXPECT_EQ(p->GetTag('A2B2', false), nullptr);
}

TEST(KvICCProfilePrtr, A2BTablesTakeGridsFromTwo)
{
    KvSmartPtr<KvTrafo> model(new AnalyticRGBModel(), true);
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    p->CalcA2BTag(model.Get(), 'A2B1', 1, KvMatrix(), nullptr);
    p->CalcA2BTag(nullptr, 'A2B2', 5, KvMatrix(), nullptr);
    EXPECT_EQ(p->GetTagCount(), 0);
    p->CalcA2BTag(model.Get(), 'A2B1', 2, KvMatrix(), nullptr);
    ASSERT_NE(LutTag(*p, 'A2B1'), nullptr);
    EXPECT_EQ(LutTag(*p, 'A2B1')->GetGridSize(), 2);
}

TEST(KvColorLutExTrafo, NodesObeyTheInkLimitButKeepExcursionsBeyondTheRange)
{
    KvVector black = CMYK(100, 100, 100, 100);
    double total = kTotalInk;
    KvColorSeparationBase::AdjustBlackPoint(black, total, true);
    KvSmartPtr<KvColorLutExTrafo> lut(new KvColorLutExTrafo('Lab ', total, black), true);
    ASSERT_NE(lut->GetInkLimiter(), nullptr);
    KvArray<int> grid;
    for (int i = 0; i < 3; ++i)
        grid.AddBack(2);
    lut->InitLUTData(3, 4, 'Lab ', 'CMYK', grid, KvTrafoLutTrafo::kComplete);
    auto stored = [&](const KvVector& v)
    {
        lut->SetLutDstVector(0, v);
        return lut->GetLutDstVector(0);
    };
    // Below 0 where the limiter leaves 0: the fitted value stays.
    const KvVector low = stored(CMYK(-2, 30, 40, 90));
    EXPECT_DOUBLE_EQ(low[0], -2.0);
    EXPECT_NEAR(low[1] + low[2] + low[3], 160.0, 1e-9);
    // A total beyond the limit is lowered to it.
    const KvVector heavy = stored(CMYK(80, 80, 80, 80));
    EXPECT_NEAR(heavy.Sum(), kTotalInk, 0.01);
    // Above 100 where the limiter leaves at least 99.9: the excursion stays for the
    // output stage.
    const KvVector high = stored(CMYK(103, 0, 0, 0));
    EXPECT_DOUBLE_EQ(high[0], 103.0);
    // Without an ink black there is no limiter.
    KvSmartPtr<KvColorLutExTrafo> plain(
        new KvColorLutExTrafo('Lab ', total, KvVector(3, 'RGB ', 0.0, 0.0, 0.0)), true);
    EXPECT_EQ(plain->GetInkLimiter(), nullptr);
    plain->InitLUTData(3, 4, 'Lab ', 'CMYK', grid, KvTrafoLutTrafo::kComplete);
    plain->SetLutDstVector(1, CMYK(80, 80, 80, 80));
    EXPECT_DOUBLE_EQ(plain->GetLutDstVector(1).Sum(), 320.0);
}

TEST(KvICCProfilePrtr, SettersKeepTheirValues)
{
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    EXPECT_EQ(p->GetColorDifference(0), 21);
    EXPECT_EQ(p->GetColorDifference(1), 22);
    EXPECT_EQ(p->GetColorDifference(2), 23);
    p->SetColorDifferences(8, -1, 2);
    EXPECT_EQ(p->GetColorDifference(0), 8);
    EXPECT_EQ(p->GetColorDifference(1), 22);
    EXPECT_EQ(p->GetColorDifference(2), 2);
}

// The intents' renderings between the media points and the PCS, on a profile with
// media points only.
class Renderings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.Set(new KvICCProfilePrtr(), true);
        p->SetWhite(KvVector(3, 'XYZ ', 85.0, 88.0, 70.0));
        p->SetBlack(KvVector(3, 'XYZ ', 3.0, 3.2, 2.5));
    }
    KvVector Through(int intent, bool toPCS, const KvVector& xyz)
    {
        KvSmartPtr<KvTrafo> t(p->GetCompression(intent, toPCS), true);
        return KvColorConversion('XYZ ', t->Transform(xyz));
    }
    KvSmartPtr<KvICCProfilePrtr> p;
};

TEST_F(Renderings, RelativeMapsTheMediaPointsOntoThePCSEnds)
{
    const KvVector white = Through(1, true, KvVector(3, 'XYZ ', 85.0, 88.0, 70.0));
    // The media points are held as s15Fixed16 numbers of XYZ / 100.
    EXPECT_NEAR(white[0], 96.42, 0.01);
    EXPECT_NEAR(white[1], 100.0, 0.01);
    EXPECT_NEAR(white[2], 82.49, 0.01);
    const KvVector back = Through(1, false, D50XYZ());
    EXPECT_NEAR(back[1], 88.0, 0.01);
    // The absolute intent keeps the media white where it is.
    const KvVector absolute = Through(3, true, KvVector(3, 'XYZ ', 85.0, 88.0, 70.0));
    EXPECT_NEAR(absolute[0], 85.0, 0.01);
    EXPECT_NEAR(absolute[1], 88.0, 0.01);
    EXPECT_NEAR(absolute[2], 70.0, 0.01);
}

TEST_F(Renderings, MapBetweenNeutralBlacks)
{
    // The renderings run between the neutral forms of a tinted media black and the PCS
    // black: the same as the rendering codes' own transforms with the neutral-black
    // option, which differ from the channel-by-channel mapping here.
    p->SetBlack(KvVector(3, 'XYZ ', 6.0, 4.0, 1.5));
    const KvVector x(3, 'XYZ ', 12.0, 10.0, 5.0);
    const KvVector mediaBlack = p->GetBlackPoint(false), mediaWhite = p->GetWhitePoint(true);
    // The perceptual default (code 0) shows it; the relative white mapping has no black.
    for (bool toPCS : {true, false})
    {
        KvVector want[2];
        for (long option : {0L, long(KvXYZTrafoBase::kNeutralBlackOption)})
        {
            KvSmartPtr<KvXYZTrafoBase> t(KvXYZTrafoBase::New(0, option), true);
            if (toPCS)
                t->Init(mediaBlack, mediaWhite, ZeroXYZ(), D50XYZ());
            else
                t->Init(ZeroXYZ(), D50XYZ(), mediaBlack, mediaWhite);
            want[option] = KvColorConversion('XYZ ', t->Transform(x));
        }
        ASSERT_GT(DeltaE00(want[0], want[1]), 0.01) << toPCS;
        EXPECT_LT(DeltaE00(Through(0, toPCS, x), want[1]), 1e-9) << toPCS;
    }
}

TEST_F(Renderings, MergeFactorBlendsTheTwoCodesInLcs)
{
    const KvVector x(3, 'XYZ ', 30.0, 25.0, 12.0);
    p->SetPerceptualCompression(0, 1.0, 1, 0.0);
    const KvVector first = Through(0, true, x);
    p->SetPerceptualCompression(1, 1.0, 1, 0.0);
    const KvVector second = Through(0, true, x);
    ASSERT_GT(DeltaE00(first, second), 0.5);
    p->SetPerceptualCompression(0, 1.0, 1, 1.0);
    EXPECT_LT(DeltaE00(Through(0, true, x), second), 1e-9);
    p->SetPerceptualCompression(0, 1.0, 1, 0.3);
    const KvVector a = KvColorConversion('Lcs ', first), b = KvColorConversion('Lcs ', second);
    const KvVector m = KvColorConversion('Lcs ', Through(0, true, x));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[i], 0.7 * a[i] + 0.3 * b[i], 1e-6) << i;
    // The saturation settings serve intent 2 alone.
    p->SetSaturationCompression(1, 1.0, 0, 0.0);
    EXPECT_LT(DeltaE00(Through(2, true, x), second), 1e-9);
}

TEST_F(Renderings, ChromaFactorScalesTowardsThePCSAndBack)
{
    const KvVector x(3, 'XYZ ', 30.0, 25.0, 12.0);
    p->SetPerceptualCompression(0, 1.0, 0, 0.0);
    KvSmartPtr<KvTrafo> plain(p->GetCompression(0, true), true);
    p->SetPerceptualCompression(0, 0.8, 0, 0.0);
    KvSmartPtr<KvTrafo> scaled(p->GetCompression(0, true), true);
    KvSmartPtr<KvTrafo> back(p->GetCompression(0, false), true);
    // One member more than without a chroma factor.
    EXPECT_EQ(dynamic_cast<KvTrafoList*>(scaled.Get())->Size(),
              dynamic_cast<KvTrafoList*>(plain.Get())->Size() + 1);
    const KvVector c0 = KvColorConversion('Lcs ', plain->Transform(x));
    const KvVector c1 = KvColorConversion('Lcs ', scaled->Transform(x));
    EXPECT_NEAR(c1[0], c0[0], 1e-6);
    // Mode 1 against a source chroma of 100: factor 1 + (0.8 - 1)(1 - e^(-2 C / 100)).
    const double chroma = std::hypot(c0[1], c0[2]);
    const double factor = 1 - 0.2 * (1 - std::exp(-2 * chroma / 100));
    EXPECT_NEAR(std::hypot(c1[1], c1[2]), factor * chroma, 1e-6);
    // Away from the PCS the factor is 1 / 0.8 = 1.25.
    const KvVector c2 = KvColorConversion('Lcs ', back->Transform(x));
    p->SetPerceptualCompression(0, 1.0, 0, 0.0);
    KvSmartPtr<KvTrafo> unscaledBack(p->GetCompression(0, false), true);
    const KvVector c3 = KvColorConversion('Lcs ', unscaledBack->Transform(x));
    const double chroma3 = std::hypot(c3[1], c3[2]);
    EXPECT_NEAR(std::hypot(c2[1], c2[2]), (1 + 0.25 * (1 - std::exp(-2 * chroma3 / 100))) * chroma3,
                1e-6);
}

TEST(KvICCProfilePrtr, SeparationBlackChoosesTheDeviceBlack)
{
    KvSmartPtr<KvTrafo> cmykModel(new AnalyticCMYKModel(), true);
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    // Without separation and generation: C = M = Y = 100, K = 0.
    EXPECT_LT(DeltaE00(p->CalcSeparationBlack(cmykModel.Get()),
                       cmykModel->Transform(CMYK(100, 100, 100, 0))),
              1e-9);
    p->SetSeparation(NewGCR(kTotalInk), true);
    const KvVector black =
        p->GetSeparation()->Convert('CMYK', KvVector(3, 'CMY ', 100.0, 100.0, 100.0));
    EXPECT_LT(DeltaE00(p->CalcSeparationBlack(cmykModel.Get()), cmykModel->Transform(black)), 1e-9);
    // An RGB profile with a CMYK separation keeps its black point (here one the model
    // does not print).
    KvSmartPtr<KvTrafo> rgbModel(new AnalyticRGBModel(), true);
    KvSmartPtr<KvICCProfilePrtr> rgb(new KvICCProfilePrtr(), true);
    rgb->Header().colorSpace = 'RGB ';
    rgb->SetBlack(Lab(20, 10, -10));
    rgb->SetSeparation(NewGCR(kTotalInk), true);
    ASSERT_GT(DeltaE00(rgbModel->Transform(KvVector(3, 'RGB ', 0.0, 0.0, 0.0)), Lab(20, 10, -10)),
              5.0);
    EXPECT_LT(DeltaE00(rgb->CalcSeparationBlack(rgbModel.Get()), Lab(20, 10, -10)), 0.05);
    // No model: the current black point.
    EXPECT_LT(DeltaE00(rgb->CalcSeparationBlack(nullptr), rgb->GetBlackPoint(false)), 1e-9);
}

const int kRGBGrid = 5;

KvICCProfilePrtr* NewRGBProfile(unsigned int version, int gamutGrid)
{
    KvSmartPtr<KvTrafo> model(new AnalyticRGBModel(), true);
    KvICCProfilePrtr* p = new KvICCProfilePrtr();
    p->Header().version = version;
    p->CalcLUTs(model.Get(), kRGBGrid, kRGBGrid, kRGBGrid, kRGBGrid, kRGBGrid, kRGBGrid, gamutGrid,
                KvMatrix(), nullptr);
    return p;
}

// A copy that shares the tags, for a test that adds tags of its own.
KvSmartPtr<KvICCProfilePrtr> Copy(KvICCProfilePrtr& p)
{
    KvSmartPtr<KvICCProfilePrtr> copy(new KvICCProfilePrtr(), true);
    copy->Header() = p.Header();
    for (int i = 0; i < p.GetTagCount(); ++i)
        copy->AddTag(p.GetIndexedTag(i), false);
    return copy;
}

// RGB printer profiles of version 2 (without gamut tag) and 4, built once.
class RGBProfiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sV2 = NewRGBProfile(0x02100000, 0);
        sV4 = NewRGBProfile(0x04200000, kRGBGrid);
    }
    static void TearDownTestSuite()
    {
        sV2->Delete();
        sV4->Delete();
        sV2 = sV4 = nullptr;
    }
    static KvICCProfilePrtr* sV2;
    static KvICCProfilePrtr* sV4;
};
KvICCProfilePrtr* RGBProfiles::sV2 = nullptr;
KvICCProfilePrtr* RGBProfiles::sV4 = nullptr;

TEST_F(RGBProfiles, Version4PerceptualTablesCarryTheBlackPointAndLScaling)
{
    KvSmartPtr<KvICCProfilePrtr> v2(sV2, false);
    KvSmartPtr<KvICCProfilePrtr> v4(sV4, false);
    EXPECT_EQ(v2->GetDCS(), KvSig("RGB "));
    // A gamut grid below 2 writes no 'gamt'.
    EXPECT_EQ(v2->GetTag('gamt', false), nullptr);
    EXPECT_EQ(v2->GetTagCount(), 9);
    // The stored L* of the device black (node 0, L* 100 = 0xFF00 in an 'mft2' table).
    auto storedL = [](KvICCProfilePrtr& p, icTagSignature sig)
    {
        unsigned short w[3];
        LutTag(p, sig)->GetSetLutWords(0, w, false);
        return w[0] * 100.0 / 65280.0;
    };
    for (icTagSignature sig : {'A2B0', 'A2B1', 'A2B2'})
    {
        const double l2 = storedL(*v2, sig);
        const double l4 = storedL(*v4, sig);
        if (sig == 'A2B1')
            EXPECT_NEAR(l4, l2, 0.01);
        else
        {
            // Version 2 perceptual black at L* 0, version 4 at the perceptual black
            // point (Y 0.3479 %, L* 3.14).
            EXPECT_NEAR(l2, 0.0, 0.01);
            EXPECT_NEAR(l4, 3.14, 0.01);
        }
    }
    // B2A0 and B2A2 of version 4 put the L scaling into their input curves: L* 0 is
    // not the first entry there. Version 2 and B2A1 keep identity curves.
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        KvICCLutTag* t2 = LutTag(*v2, sig);
        KvICCLutTag* t4 = LutTag(*v4, sig);
        ASSERT_NE(t2, nullptr);
        ASSERT_NE(t4, nullptr);
        const int mid = 128;
        const bool scaled = sig != 'B2A1';
        unsigned short w2[3], w4[3];
        t2->GetSetInWords(mid, w2, false);
        t4->GetSetInWords(mid, w4, false);
        EXPECT_EQ(w4[0] != w2[0], scaled) << std::hex << sig;
        EXPECT_EQ(w4[1], w2[1]) << std::hex << sig;
        EXPECT_EQ(w4[2], w2[2]) << std::hex << sig;
    }
    // The version 4 B2A0 inverts its A2B0 as well as version 2 does (L scaling and
    // black point undone inside the table).
    KvSmartPtr<KvTrafo> a2b2(v2->NewLutTrafo('A2B0'), true), b2a2(v2->NewLutTrafo('B2A0'), true);
    KvSmartPtr<KvTrafo> a2b4(v4->NewLutTrafo('A2B0'), true), b2a4(v4->NewLutTrafo('B2A0'), true);
    for (double v : {30.0, 64.0, 128.0, 200.0})
    {
        const KvVector rgb(3, 'RGB ', v, v, v);
        const double e2 =
            DeltaE00(a2b2->Transform(b2a2->Transform(a2b2->Transform(rgb))), a2b2->Transform(rgb));
        const double e4 =
            DeltaE00(a2b4->Transform(b2a4->Transform(a2b4->Transform(rgb))), a2b4->Transform(rgb));
        EXPECT_NEAR(e4, e2, 0.5) << v;
    }
}

// A grey printer: ink 0..100 darkens the paper (L* 95) linearly to L* 5, with a
// slight tint the profile's grey tables must ignore.
class GrayPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 1; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvSig("GRAY"); }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }
    KvVector Transform(const KvVector& g) override { return Lab(95.0 - 0.9 * g[0], 0.5, -1.0); }
};

TEST(KvICCProfilePrtr, GrayProfileInvertsLightnessAlone)
{
    KvSmartPtr<KvTrafo> model(new GrayPrinter(), true);
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    p->CalcLUTs(model.Get(), 9, 9, 9, 9, 9, 9, 0, KvMatrix(), nullptr);
    EXPECT_EQ(p->GetDCS(), KvSig("GRAY"));
    EXPECT_EQ(p->GetTagCount(), 9);
    KvSmartPtr<KvTrafo> a2b1(p->NewLutTrafo('A2B1'), true);
    KvSmartPtr<KvTrafo> b2a1(p->NewLutTrafo('B2A1'), true);
    double previous = 101.0;
    for (double l : {20.0, 50.0, 80.0})
    {
        const KvVector grey = b2a1->Transform(Lab(l, 0, 0));
        // a* and b* are set to 0 before the table's inversion.
        EXPECT_NEAR(b2a1->Transform(Lab(l, 30, -20))[0], grey[0], 1e-9) << l;
        // Lighter colours take less ink; the fit sees only the three points of the
        // device grid at this size, so it meets lightness within a few units.
        EXPECT_LT(grey[0], previous) << l;
        previous = grey[0];
        EXPECT_NEAR(KvColorConversion('Lab ', a2b1->Transform(grey))[0], l, 5.0) << l;
    }
}

TEST(KvICCProfilePrtr, CancelDuringB2A0KeepsThePreviousTags)
{
    // The profile before: an RGB printer's media points and relative A2B table.
    KvSmartPtr<KvTrafo> rgbModel(new AnalyticRGBModel(), true);
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    p->Header().colorSpace = 'RGB ';
    p->SetWhite(rgbModel->Transform(KvVector(3, 'RGB ', 255.0, 255.0, 255.0)));
    p->SetBlack(rgbModel->Transform(KvVector(3, 'RGB ', 0.0, 0.0, 0.0)));
    p->CalcA2BTag(rgbModel.Get(), 'A2B1', 3, KvMatrix(), nullptr);
    const int count = p->GetTagCount();
    ASSERT_EQ(count, 3);
    std::vector<KvICCTag*> before;
    for (int i = 0; i < count; ++i)
        before.push_back(p->GetIndexedTag(i));
    const int g = 3;
    const double cube = double(g) * g * g;
    const double s1 = 0.7 * cube / (3 * cube + 1);
    // B2A0 runs from 0.2 + s1 to 0.2 + s2 of the progress.
    CancelAt cancel(0.2 + s1 + 0.01);
    KvSmartPtr<KvTrafo> model(new AnalyticCMYKModel(), true);
    try
    {
        p->CalcLUTs(model.Get(), g, g, g, g, g, g, g, KvMatrix(), &cancel);
        FAIL() << "no cancel";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 56u);
    }
    EXPECT_LT(cancel.last, 0.2 + 2 * s1);
    // The profile is the RGB profile it was, tag for tag, header type included.
    EXPECT_EQ(p->GetDCS(), KvSig("RGB "));
    ASSERT_EQ(p->GetTagCount(), count);
    for (KvICCTag* tag : before)
        EXPECT_EQ(p->GetTag(tag->GetSignature(), false), tag);
}

TEST(KvICCProfilePrtr, FitsItsModelFromDataWithRepeatedPatches)
{
    // A 5^3 grid of the RGB printer with every patch twice, measured in XYZ with a
    // small offset between the two prints.
    KvMatrix device(3, 0, 'RGB ');
    KvMatrix xyz(3, 0, 'XYZ ');
    AnalyticRGBModel printer;
    KvMatrix grid(3, 125, 'RGB ');
    for (int i = 0; i < 125; ++i)
        grid.SetColVector(
            i, KvVector(3, 'RGB ', 63.75 * (i % 5), 63.75 * (i / 5 % 5), 63.75 * (i / 25)));
    KvMatrix twice(3, 250, 'RGB ');
    KvMatrix measured(3, 250, 'XYZ ');
    for (int i = 0; i < 250; ++i)
    {
        const KvVector rgb = grid.GetColVector(i % 125);
        twice.SetColVector(i, rgb);
        KvVector lab = printer.Transform(rgb);
        lab[0] += i < 125 ? 0.2 : -0.2;
        measured.SetColVector(i, KvColorConversion('XYZ ', lab));
    }
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    p->CalcLUTs(twice, measured, 5, 5, 5, 5, 5, 5, 5, KvMatrix(), nullptr);
    ASSERT_EQ(p->GetTagCount(), 10);
    EXPECT_EQ(p->GetDCS(), KvSig("RGB "));
    // The averaged prints meet the printer at the grid points.
    KvSmartPtr<KvTrafo> a2b1(p->NewLutTrafo('A2B1'), true);
    KvSmartPtr<KvTrafo> toRelative(p->GetCompression(1, true), true);
    const KvVector rgb(3, 'RGB ', 127.5, 63.75, 191.25);
    const KvVector want = toRelative->Transform(printer.Transform(rgb));
    EXPECT_LT(DeltaE00(a2b1->Transform(rgb), want), 1.0);
}

// lcms2 reads the written profile and its transforms agree with the engine's tag
// transforms; Argyll's iccdump accepts the file.
void CheckWithReferees(KvICCProfilePrtr& p, unsigned long space)
{
    icctest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("printer.icc");
    p.AddDescriptionTag("printer", 0);
    p.AddCopyrightTag("none", 0);
    p.WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
    cmsHPROFILE device = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(device, nullptr);
    const bool v4 = p.Header().version >= 0x04000000;
    cmsHPROFILE lab = v4 ? cmsCreateLab4Profile(nullptr) : cmsCreateLab2Profile(nullptr);
    const bool cmyk = space == KvSig("CMYK");
    const cmsUInt32Number format = cmyk ? TYPE_CMYK_DBL : TYPE_RGB_DBL;
    const int n = cmyk ? 4 : 3;
    const double range = cmyk ? 100.0 : 255.0;
    // lcms2's floating-point RGB runs over 0..1, its CMYK over 0..100.
    const double lcmsRange = cmyk ? 1.0 : 255.0;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(0, 1), l(0, 100), ab(-120, 120);
    KvSmartPtr<KvTrafo> relative(p.NewLutTrafo('A2B1'), true);
    for (int intent = 0; intent < 3; ++intent)
    {
        const icTagSignature a2bSig = 'A2B0' + intent, b2aSig = 'B2A0' + intent;
        KvSmartPtr<KvTrafo> a2b(p.NewLutTrafo(a2bSig), true);
        const int a2bGrid = LutTag(p, a2bSig)->GetGridSize();
        KvSmartPtr<KvTrafo> b2a(p.NewLutTrafo(b2aSig), true);
        cmsHTRANSFORM forward =
            cmsCreateTransform(device, format, lab, TYPE_Lab_DBL, cmsUInt32Number(intent),
                               cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsHTRANSFORM inverse =
            cmsCreateTransform(lab, TYPE_Lab_DBL, device, format, cmsUInt32Number(intent),
                               cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(forward, nullptr);
        ASSERT_NE(inverse, nullptr);
        double worstForward = 0, worstInverse = 0;
        for (int i = 0; i < 5000; ++i)
        {
            double in[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0};
            KvVector colour(n, space);
            for (int c = 0; c < n; ++c)
            {
                colour[c] = range * u(random);
                // lcms2 interpolates four channels linearly along the first, the engine
                // along the last: both are held on grid nodes.
                if (cmyk && (c == 0 || c == 3))
                    colour[c] = range * std::floor(u(random) * a2bGrid) / (a2bGrid - 1);
                in[c] = colour[c] / lcmsRange;
            }
            cmsDoTransform(forward, in, out, 1);
            worstForward = std::max(worstForward,
                                    DeltaE00(a2b->Transform(colour), Lab(out[0], out[1], out[2])));
            const double pcs[3] = {l(random), ab(random), ab(random)};
            cmsDoTransform(inverse, pcs, out, 1);
            KvVector theirs(n, space);
            for (int c = 0; c < n; ++c)
                theirs[c] = out[c] * lcmsRange;
            const KvVector ours =
                KvColorConversion(space, b2a->Transform(Lab(pcs[0], pcs[1], pcs[2])));
            worstInverse = std::max(
                worstInverse, DeltaE00(relative->Transform(ours), relative->Transform(theirs)));
        }
        EXPECT_LT(worstForward, 0.1) << "A2B" << intent;
        EXPECT_LT(worstInverse, 0.1) << "B2A" << intent;
        cmsDeleteTransform(forward);
        cmsDeleteTransform(inverse);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(device);
    if (!HaveTool("iccdump")) GTEST_SKIP() << "Argyll's iccdump is not installed";
    std::string out;
    EXPECT_EQ(RunCommand("iccdump -v 3 '" + path + "' 2>&1", out), 0) << out;
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
}

TEST_F(PrinterProfile, Version2FileAgreesWithLcms2AndPassesIccdump)
{
    // A copy, so that the shared profile keeps its tags.
    CheckWithReferees(*Copy(*sProfile), KvSig("CMYK"));
}

TEST_F(RGBProfiles, Version4FileAgreesWithLcms2AndPassesIccdump)
{
    CheckWithReferees(*Copy(*sV4), KvSig("RGB "));
}

TEST_F(PrinterProfile, ReferenceGamutCompressesChromaOnlyForCode13)
{
    // The RGB printer's gamut as the reference of the CMYK profile.
    KvSmartPtr<KvICCProfilePrtr> p = Copy(*sProfile);
    p->SetCompressionRefTrafo(new AnalyticRGBModel(), true);
    auto through = [&](const KvVector& xyz)
    {
        KvSmartPtr<KvTrafo> t(p->GetCompression(0, true), true);
        return KvColorConversion('Lab ', t->Transform(xyz));
    };
    const KvVector saturated = KvColorConversion('XYZ ', Lab(55, 60, -40));
    // Code 0 ignores the reference: the same as without one.
    p->SetPerceptualCompression(0, 1.0, 0, 0.0);
    const KvVector plain = through(saturated);
    p->SetCompressionRefTrafo(nullptr, false);
    EXPECT_LT(DeltaE00(through(saturated), plain), 1e-9);
    p->SetCompressionRefTrafo(new AnalyticRGBModel(), true);
    // Code 13 scales chroma per hue into the reference gamut (in 'Lcs ', so lightness
    // and hue move a little in LCh).
    p->SetPerceptualCompression(13, 1.0, 0, 0.0);
    const KvVector withRef = through(saturated);
    p->SetCompressionRefTrafo(nullptr, false);
    const KvVector withoutRef = through(saturated);
    p->SetCompressionRefTrafo(new AnalyticRGBModel(), true);
    const KvVector a = KvColorConversion('LCh ', withRef),
                   b = KvColorConversion('LCh ', withoutRef);
    EXPECT_GT(std::fabs(a[1] - b[1]), 0.5);
    EXPECT_NEAR(a[0], b[0], 0.5);
    EXPECT_NEAR(a[2], b[2], 2.0);
    // Blended with code 13 as the second code, code 13 leads (its chroma scaling comes
    // in) and the weights swap: 30 % of 13 over 1 is 70 % of 1 over 13.
    p->SetPerceptualCompression(1, 1.0, 13, 0.3);
    const KvVector second = through(saturated);
    p->SetPerceptualCompression(13, 1.0, 1, 0.7);
    EXPECT_LT(DeltaE00(through(saturated), second), 1e-9);
    p->SetCompressionRefTrafo(nullptr, false);
    EXPECT_GT(DeltaE00(through(saturated), second), 0.5);
}

TEST_F(PrinterProfile, PlainInversionSamplesTheInverseNodeByNode)
{
    // The plain inversion of the written A2B tables: a new tag the profile does not
    // get, with the layout of the fitted tables.
    const int g = 5;
    double total = 0;
    KvSmartPtr<KvColorSeparationBase> gcr(NewGCR(kTotalInk), true);
    const KvVector deviceBlack = gcr->GetBlackPoint(total);
    KvICCTag* before = sProfile->GetTag('B2A0', false);
    for (icTagSignature sig : {'B2A0', 'B2A1'})
    {
        const icTagSignature a2bSig = sig == 'B2A0' ? 'A2B0' : 'A2B1';
        KvSmartPtr<KvTrafo> a2b(sProfile->NewLutTrafo(a2bSig), true);
        KvSmartPtr<KvICCLutTag> tag(
            sProfile->CalcB2ATagDefault(a2b.Get(), sig, sProfile->GetColorDifference(sig & 3), g,
                                        nullptr),
            true);
        ASSERT_FALSE(tag.IsNull());
        EXPECT_EQ(tag->GetType(), KvSig("mft2"));
        EXPECT_EQ(tag->GetSignature(), sig);
        EXPECT_EQ(tag->GetInDim(), 3);
        EXPECT_EQ(tag->GetOutDim(), 4);
        EXPECT_EQ(tag->GetInLutLen(), 258);
        EXPECT_EQ(tag->GetOutLutLen(), 256);
        EXPECT_EQ(tag->GetGridSize(), g);
        // White is pinned to no ink; the black node to the separation's black except
        // in the relative table.
        unsigned short words[4];
        tag->GetSetLutWords(int(KvICCProfilePrtr::WhiteNodeIndex(g)), words, false);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(words[c], 0) << std::hex << sig;
        tag->GetSetLutWords(int(KvICCProfilePrtr::BlackNodeIndex(g)), words, false);
        bool pinned = true;
        for (int c = 0; c < 4; ++c)
            pinned = pinned && std::lround(deviceBlack[c] / 100.0 * 65535.0) == words[c];
        EXPECT_EQ(pinned, sig == 'B2A0') << std::hex << sig;
        // Every other node holds the inverse of its PCS colour: the grey nodes come back
        // through the A2B table.
        KvSmartPtr<KvICCProfilePrtr> copy = Copy(*sProfile);
        copy->AddTag(tag.Get(), false);
        KvSmartPtr<KvTrafo> toDevice(copy->NewLutTrafo(sig), true);
        for (const KvVector& lab : {Lab(25, 0, 0), Lab(50, 0, 0), Lab(75, 0, 0)})
            EXPECT_LT(DeltaE00(a2b->Transform(toDevice->Transform(lab)), lab), 1.0)
                << std::hex << sig << std::dec << " L* " << lab[0];
    }
    EXPECT_EQ(sProfile->GetTag('B2A0', false), before);
    EXPECT_EQ(sProfile->CalcB2ATagDefault(nullptr, 'B2A0', 21, g, nullptr), nullptr);
    KvSmartPtr<KvTrafo> a2b(sProfile->NewLutTrafo('A2B0'), true);
    EXPECT_EQ(sProfile->CalcB2ATagDefault(a2b.Get(), 'B2A0', 21, 1, nullptr), nullptr);
}

// Records every fraction reported.
class Recorder : public KvProgress
{
public:
    void DoProgress(double fraction) override { seen.push_back(fraction); }
    bool Saw(double fraction) const
    {
        return std::any_of(seen.begin(), seen.end(),
                           [&](double f) { return std::fabs(f - fraction) < 1e-9; });
    }
    std::vector<double> seen;
};

TEST_F(PrinterProfile, InversionReportsItsPhasesAndTakesGridsFromTwo)
{
    // The fitted inversion reports the end of each phase: the grid's PCS values at 0.5,
    // the targets' device values at 0.75, the relative table's three fits at 0.9, 0.92
    // and 0.95, the other tables' one fit at 0.95, the table at 1.
    for (icTagSignature sig : {'B2A0', 'B2A1'})
    {
        KvSmartPtr<KvTrafo> a2b(sProfile->NewLutTrafo(sig == 'B2A0' ? 'A2B0' : 'A2B1'), true);
        Recorder progress;
        KvSmartPtr<KvICCLutTag> tag(sProfile->CalcB2ATagOptimized(a2b.Get(), sig, 21, 3, &progress),
                                    true);
        ASSERT_FALSE(tag.IsNull());
        std::vector<double> ends = {0.5, 0.75, 0.95, 1.0};
        if (sig == 'B2A1')
        {
            ends.push_back(0.9);
            ends.push_back(0.92);
        }
        for (double end : ends)
            EXPECT_TRUE(progress.Saw(end)) << std::hex << sig << std::dec << " " << end;
        EXPECT_EQ(progress.Saw(0.9), sig == 'B2A1');
        EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
        // A grid of 2 is a table; below it there is none.
        for (int g : {2, 1})
        {
            KvSmartPtr<KvICCLutTag> fitted(
                sProfile->CalcB2ATagOptimized(a2b.Get(), sig, 21, g, nullptr), true);
            KvSmartPtr<KvICCLutTag> plain(
                sProfile->CalcB2ATagDefault(a2b.Get(), sig, 21, g, nullptr), true);
            EXPECT_EQ(fitted.IsNull(), g < 2) << g;
            EXPECT_EQ(plain.IsNull(), g < 2) << g;
            if (g == 2)
            {
                EXPECT_EQ(fitted->GetGridSize(), 2);
            }
        }
    }
}

// FNV-1a hash of a tag's data in file (big-endian) order, taken from a duplicate so
// that the profile's own tags keep their order.
unsigned long long TagHash(const KvICCProfile& p, icTagSignature sig)
{
    KvICCTag* tag = p.GetTag(sig, false);
    if (tag == nullptr) return 0;
    KvSmartPtr<KvICCTag> copy(tag->Duplicate(), true);
    unsigned long size = 0;
    const unsigned char* data = copy->GetData(size, kBigEndian);
    unsigned long long h = 14695981039346656037ull;
    for (unsigned long i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

struct PinnedTag
{
    icTagSignature sig;
    unsigned long long hash;
};

void ExpectTagHashes(const KvICCProfile& p, const std::vector<PinnedTag>& pinned)
{
    for (const PinnedTag& t : pinned)
        EXPECT_EQ(TagHash(p, t.sig), t.hash)
            << std::hex << t.sig << ": 0x" << TagHash(p, t.sig) << "ull";
}

// Every table of the set is pinned word for word, so that work on the speed of the
// inversion cannot change what it writes.
TEST_F(PrinterProfile, TablesStayWordForWord)
{
    ExpectTagHashes(*sProfile, {{'wtpt', 0x891d1976c08d4431ull},
                                {'bkpt', 0xe12cac605ea57c5bull},
                                {'A2B0', 0x40ec3f358c1d7f86ull},
                                {'A2B1', 0x06f315e54930ea59ull},
                                {'A2B2', 0x40ec3f358c1d7f86ull},
                                {'B2A0', 0x134d3bc4f2076dd3ull},
                                {'B2A1', 0x719b8fcc2e123e79ull},
                                {'B2A2', 0x04294390ebd55378ull},
                                {'gamt', 0x381b90b1a5c77eadull},
                                {'kTRC', 0x5297af380997c0b1ull}});
}

// A CMYK printer without black generation: the device grid is spread over the four
// inks by a generation made from the table and inverted back (pinned word for word, and
// checked for sense on the grey nodes).
TEST(KvICCProfilePrtr, UnseparatedCMYKInversionStaysWordForWord)
{
    KvSmartPtr<KvTrafo> model(new AnalyticCMYKModel(), true);
    KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
    p->SetWhite(model->Transform(CMYK(0, 0, 0, 0)));
    p->SetBlack(p->CalcSeparationBlack(model.Get()));
    p->CalcA2BTag(model.Get(), 'A2B0', 5, KvMatrix(), nullptr);
    KvSmartPtr<KvTrafo> a2b(p->NewLutTrafo('A2B0'), true);
    p->CalcB2ATag(a2b.Get(), 'B2A0', p->GetColorDifference(0), 3, nullptr);
    ExpectTagHashes(*p, {{'B2A0', 0x195a1b957bd8deecull}});
    KvSmartPtr<KvTrafo> b2a(p->NewLutTrafo('B2A0'), true);
    EXPECT_LT(DeltaE00(a2b->Transform(b2a->Transform(Lab(50, 0, 0))), Lab(50, 0, 0)), 3.0);
}

TEST_F(RGBProfiles, TablesStayWordForWord)
{
    ExpectTagHashes(*sV4, {{'A2B0', 0xe90fa551c16e4763ull},
                           {'A2B1', 0x52db3093260b486cull},
                           {'B2A0', 0xcdfb64370636a0fdull},
                           {'B2A1', 0xdd00aebffdb847f1ull},
                           {'B2A2', 0xb0816a601579f5adull},
                           {'gamt', 0xf32a05e875872244ull},
                           {'kTRC', 0xbf1100b3350b8b3full}});
}

// At the default B2A grid the fit grows over more sizes and the targets come from a
// finer grid; the two kinds of fit (relative and perceptual) are pinned there too.
TEST_F(PrinterProfile, DefaultGridInversionStaysWordForWord)
{
    KvSmartPtr<KvICCProfilePrtr> p = Copy(*sProfile);
    for (icTagSignature a2b : {'A2B1', 'A2B0'})
    {
        const icTagSignature b2a = a2b == 'A2B1' ? 'B2A1' : 'B2A0';
        KvSmartPtr<KvTrafo> table(p->NewLutTrafo(a2b), true);
        p->CalcB2ATag(table.Get(), b2a, p->GetColorDifference(a2b == 'A2B1' ? 1 : 0), 17, nullptr);
        EXPECT_EQ(LutTag(*p, b2a)->GetGridSize(), 17);
    }
    ExpectTagHashes(*p, {{'B2A0', 0xdc6c61e8e74be858ull}, {'B2A1', 0x99bb9fa540a019c7ull}});
}
} // namespace

} // namespace file_KvICCProfilePrtrTest
