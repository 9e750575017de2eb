#include "KvColor/Gamut/KvDeviceLinkTrafo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTools.h"
#include "KvColor/Gamut/KvGamutMapping.h"
#include "KvColor/Gamut/KvLinkRefColorTrafos.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/TempFolder.h"

namespace file_KvDeviceLinkTrafoTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");

using E = KvColorException;

KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, kCMYK, c, m, y, k); }

// A CMYK -> CMYK link between two analytic printers of different dot gain, unbaked.
void SetupCMYKLink(KvDeviceLinkTrafo& link, int mode, int quality = -1)
{
    link.SetLinkMode(mode);
    link.SetRendering(1, 0, 0.0);
    link.SetSrc2PCSTrafo(new AnalyticCMYKModel(2.0), true);
    link.SetDstProfile(nullptr, new AnalyticCMYKModel(1.6), true);
    link.SetInkLimit(CMYK(100, 100, 100, 100), 400.0, 1);
    link.SetOptions(quality, 0);
}

// An RGB device known both ways through the fixed default model.
void SetupRGBDestination(KvDeviceLinkTrafo& link)
{
    link.SetDst2PCSTrafo(new KvDefaultColorTrafo(kRGB, kLab), true);
    link.SetPCS2DstTrafo(new KvDefaultColorTrafo(kLab, kRGB), true);
}

double DeltaE00(const KvVector& a, const KvVector& b) { return KvColorDifference(8).Delta(a, b); }

} // namespace

TEST(KvDeviceLinkTrafo, SetRenderingAndLimits)
{
    struct Case
    {
        int r1, r2;
        double mix;
        int want1, want2;
        double wantMix;
    };
    const Case cases[] = {
        {0, 2, 1.0, 2, 2, 0.0},     {13, 14, 0.7, 14, 13, 0.3}, {1, 13, 0.4, 1, 1, 0.0},
        {1, 13, 0.6, 13, 13, 0.0},  {13, 14, 0.0, 13, 13, 0.0}, {13, 14, 0.25, 13, 14, 0.25},
        {13, 13, 0.4, 13, 13, 0.0},  {13, 14, 1.0, 14, 14, 0.0}, {1, 13, 0.5, 1, 1, 0.0},
        {13, 14, 0.5, 13, 14, 0.5},
    };
    for (const Case& c : cases)
    {
        KvDeviceLinkTrafo link;
        link.SetRendering(c.r1, c.r2, c.mix);
        EXPECT_EQ(link.GetRendering1(), c.want1) << c.r1 << "/" << c.r2 << " " << c.mix;
        EXPECT_EQ(link.GetRendering2(), c.want2) << c.r1 << "/" << c.r2 << " " << c.mix;
        EXPECT_NEAR(link.GetRenderingMix(), c.wantMix, 1e-12);
    }

    KvDeviceLinkTrafo link;
    EXPECT_EQ(link.GetLinkMode(), kProfileLinkKeepSeparation);
    // An RGB black: the total becomes 300 - sum x 100 / 255.
    link.SetInkLimit(KvVector(3, kRGB, 0, 0, 0), 0.0, 1);
    EXPECT_DOUBLE_EQ(link.GetTotalInk(), 300.0);
    link.SetInkLimit(KvVector(3, kRGB, 51, 51, 51), 0.0, 1);
    EXPECT_DOUBLE_EQ(link.GetTotalInk(), 300.0 - 153.0 * 100.0 / 255.0 + 0.0 * 0);
    // A total <= 0 is the channel sum.
    link.SetInkLimit(CMYK(80, 70, 70, 100), -1.0, 1);
    EXPECT_DOUBLE_EQ(link.GetTotalInk(), 320.0);
    link.SetInkLimit(CMYK(80, 70, 70, 90), 0.0, 1);
    EXPECT_DOUBLE_EQ(link.GetTotalInk(), 310.0);
    link.SetInkLimit(CMYK(80, 70, 70, 90), 300.0, 1);
    EXPECT_DOUBLE_EQ(link.GetTotalInk(), 300.0);
    // Another mode searches the black point on the destination model.
    link.SetDst2PCSTrafo(new AnalyticCMYKModel(), true);
    link.SetInkLimit(CMYK(100, 100, 100, 100), 400.0, 0);
    EXPECT_LE(link.GetTotalInk(), 400.0);
    EXPECT_LT(link.GetDstDeviceBlack().Sum(), 400.0);
    EXPECT_NEAR(link.GetDstDeviceBlack().Sum(), link.GetTotalInk(), 1e-6);

    // Metric 0 is stored as 21, which keeps the gamut mapping; another metric drops it.
    EXPECT_EQ(link.GetColorDifference(), 21);
    link.SetColorDifference(0, 2.5);
    EXPECT_EQ(link.GetColorDifference(), 21);
    EXPECT_DOUBLE_EQ(link.GetTolerance(), 2.5);
    link.SetColorDifference(8, -1);
    EXPECT_EQ(link.GetColorDifference(), 8);
    link.SetColorDifference(1, -1);
    EXPECT_EQ(link.GetColorDifference(), 1);
}

TEST(KvDeviceLinkTrafo, BuildErrors)
{
    {
        KvDeviceLinkTrafo link;
        EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(nullptr); }), 3u);
        link.SetSrc2PCSTrafo(new AnalyticCMYKModel(), true);
        EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(nullptr); }), 2u);
    }
    // Mode 19: no mode of a CMYK destination, but an RGB destination has no mode table.
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, 19);
        EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(nullptr); }), 1u);
        EXPECT_EQ(link.GetChain(), nullptr);
    }
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, 19);
        SetupRGBDestination(link);
        link.RebuildTrafo(nullptr);
        ASSERT_NE(link.GetChain(), nullptr);
        EXPECT_EQ(link.GetInverse(), nullptr); // standard rendering: the direct transform
        EXPECT_EQ(link.GetDstType(kCMYK), kRGB);
        const KvVector white = link.Transform(CMYK(0, 0, 0, 0));
        EXPECT_EQ(white.GetType(), kRGB);
    }
    // Modes 5 and 0 need the destination's PCS-to-device transform. Mode 5 fails while it
    // sets up its separation (2); mode 0 is refused with the reason (3).
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, 5);
        EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(nullptr); }), 2u);
    }
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, 0);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(nullptr); }, &message), 3u);
        EXPECT_NE(message.find("a model of its colours alone"), std::string::npos) << message;
    }
}

TEST(KvDeviceLinkTrafo, FailedBuildLeavesTheLinkAsItWas)
{
    KvDeviceLinkTrafo link;
    SetupCMYKLink(link, kProfileLinkKeepSeparation);
    link.SetColorDifference(8, -1);
    link.RebuildTrafo(nullptr);
    KvTrafoList* chain = link.GetChain();
    KvColorLinearization* src = link.GetSrcLinearization();
    KvCurveLinearization* curve = link.GetBlackCurve();
    ASSERT_NE(src, nullptr);
    ASSERT_NE(curve, nullptr);
    const KvVector before = link.Transform(CMYK(30, 20, 10, 5));

    // A CMY destination black and a failing mode: the black would be converted and the
    // total raised before the mode fails.
    link.SetInkLimit(KvVector(3, KvSig("CMY "), 90, 90, 90), 250.0, 1);
    link.SetLinkMode(kProfileLinkDstTables);
    EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(nullptr); }), 2u);
    EXPECT_EQ(link.GetChain(), chain);
    EXPECT_EQ(link.GetSrcLinearization(), src);
    EXPECT_EQ(link.GetBlackCurve(), curve);
    EXPECT_EQ(link.GetDstDeviceBlack().GetType(), KvSig("CMY "));
    EXPECT_DOUBLE_EQ(link.GetTotalInk(), 250.0);
    const KvVector after = link.Transform(CMYK(30, 20, 10, 5));
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(after[i], before[i]);
}

TEST(KvDeviceLinkTrafo, KeepSeparationMatchesColours)
{
    AnalyticCMYKModel source(2.0), destination(1.6);
    KvDeviceLinkTrafo link;
    SetupCMYKLink(link, kProfileLinkKeepSeparation);
    link.RebuildTrafo(nullptr);
    EXPECT_EQ(link.GetBakedTables(), 0);
    EXPECT_EQ(link.GetSmoothLevel(), KvDeviceLinkTrafo::kNoSmoothing);
    ASSERT_NE(link.GetInverse(), nullptr);
    EXPECT_NE(link.GetInverse()->Cast("KvInvColorTrafo"), nullptr);
    for (const KvVector& c : {CMYK(20, 40, 60, 10), CMYK(70, 10, 30, 0), CMYK(5, 5, 5, 40)})
    {
        const KvVector r = link.Transform(c);
        ASSERT_EQ(r.GetType(), kCMYK);
        EXPECT_LT(DeltaE00(destination.Transform(r), source.Transform(c)), 1.0);
        // The separation is kept: black stays near the source black.
        EXPECT_NEAR(r[3], c[3], 12.0);
    }
    // The linearizations of a CMYK pair: the black curve and the tone-value transfer.
    ASSERT_NE(link.GetToneValueTransfer(), nullptr);
    EXPECT_EQ(link.GetSrcLinearization()->GetSrcType(), kCMYK);
    EXPECT_EQ(link.GetDstLinearization()->GetSrcType(), kCMYK);
    // The destination (Yule-Nielsen 1.6) shows less dot gain than the source (2.0): the
    // same tone needs more black, so the curve bends above the diagonal in the mid-tones.
    EXPECT_GT(link.GetBlackCurve()->Linearize(0.5), 0.52);
    EXPECT_LT(link.GetBlackCurve()->Linearize(0.5), 0.6);
    EXPECT_NEAR(link.GetBlackCurve()->Linearize(0.0), 0.0, 0.02);
}

TEST(KvDeviceLinkTrafo, QualityBakesAndSmooths)
{
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, kProfileLinkKeepSeparation, 0);
        link.RebuildTrafo(nullptr);
        EXPECT_EQ(link.GetBakedTables(), 2);
        EXPECT_EQ(link.GetSmoothLevel(), KvDeviceLinkTrafo::kNoSmoothing);
    }
    {
        // With an automatic bypass black, searched once per build on the smoothed chain;
        // 100 without "BlackOverprint" and "Preserve100Black" searches nothing.
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, kProfileLinkKeepSeparation, 3);
        link.SetExceptions(0, 0, 0.01, -1.0, KvString());
        link.RebuildTrafo(nullptr);
        EXPECT_EQ(link.GetSmoothLevel(), -4);
        EXPECT_EQ(link.GetBakedTables(), 2);
        EXPECT_EQ(link.GetBypassBlackSearches(), 1);
        EXPECT_GE(link.GetLastBypassBlack(), 0.0);
        EXPECT_LE(link.GetLastBypassBlack(), 95.0);
        KvDeviceLinkTrafo plain;
        SetupCMYKLink(plain, kProfileLinkKeepSeparation, -1);
        plain.RebuildTrafo(nullptr);
        EXPECT_EQ(plain.GetBypassBlackSearches(), 0);
        const KvVector r = link.Transform(CMYK(20, 40, 60, 10));
        EXPECT_LT(DeltaE00(AnalyticCMYKModel(1.6).Transform(r),
                           AnalyticCMYKModel(2.0).Transform(CMYK(20, 40, 60, 10))),
                  2.0);
    }
}

// Quality 0 with the table's grid known: the coarser grids of 5, 9, ... points are solved
// first, each search of the next starting from them. A colour on a solved node takes that
// node's answer (the search of the same colour without levels); pure primaries and
// black-only greys search as without levels; every other colour ends where the search
// without levels ends, in colour.
TEST(KvDeviceLinkTrafo, QualityZeroSolvesTheCoarserGridsFirst)
{
    struct Case
    {
        int mode, quality, fillGrid, level;
    };
    const Case cases[] = {{kProfileLinkKeepSeparation, 0, 0, 0},
                          {kProfileLinkKeepSeparation, 0, 5, 0},
                          {kProfileLinkKeepSeparation, 0, 9, 5},
                          {kProfileLinkKeepSeparation, -1, 9, 0},
                          {kProfileLinkOptimizeCMYK, 0, 9, 0}};
    for (const Case& c : cases)
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, c.mode, c.quality);
        link.SetFillGrid(c.fillGrid);
        link.RebuildTrafo(nullptr);
        EXPECT_EQ(link.GetStartLevel(), c.level) << c.mode << " " << c.quality << " " << c.fillGrid;
    }

    KvDeviceLinkTrafo plain, levels;
    SetupCMYKLink(plain, kProfileLinkKeepSeparation, 0);
    SetupCMYKLink(levels, kProfileLinkKeepSeparation, 0);
    levels.SetFillGrid(9);
    plain.RebuildTrafo(nullptr);
    levels.RebuildTrafo(nullptr);
    ASSERT_EQ(levels.GetStartLevel(), 5);
    AnalyticCMYKModel destination(1.6);
    // On the 5-point grid, and on the axes between its nodes.
    for (const KvVector& c : {CMYK(25, 50, 75, 0), CMYK(0, 100, 25, 50), CMYK(30, 0, 0, 0),
                              CMYK(0, 0, 0, 65), CMYK(0, 0, 0, 0), CMYK(100, 100, 100, 100)})
    {
        const KvVector want = plain.Transform(c);
        const KvVector got = levels.Transform(c);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << c.GetString().c_str() << " channel " << i;
    }
    // Between the nodes.
    for (const KvVector& c : {CMYK(20, 40, 60, 10), CMYK(70, 10, 30, 0), CMYK(5, 5, 5, 40),
                              CMYK(90, 60, 10, 30)})
    {
        const KvVector want = plain.Transform(c);
        const KvVector got = levels.Transform(c);
        EXPECT_LT(DeltaE00(destination.Transform(got), destination.Transform(want)), 0.3)
            << c.GetString().c_str();
        EXPECT_NEAR(got[3], want[3], 2.0) << c.GetString().c_str();
    }
    // The start a colour set is gone once its answer is found.
    auto* inverse = static_cast<KvInvColorTrafo*>(levels.GetInverse());
    EXPECT_FALSE(inverse->GetStartIsAnswer());
    EXPECT_EQ(inverse->GetStartColor().GetDim(), 0);
}

// The inverses count what their searches cost while one of these lives.
struct CountingSearches
{
    CountingSearches() { KvInvColorTrafo::SetCounting(true); }
    ~CountingSearches() { KvInvColorTrafo::SetCounting(false); }
    CountingSearches(const CountingSearches&) = delete;
    CountingSearches& operator=(const CountingSearches&) = delete;
};

TEST(KvDeviceLinkTrafo, QualityZeroLevelNodesTakeTheirAnswersWithoutASearch)
{
    const CountingSearches counting;
    KvDeviceLinkTrafo plain, levels;
    SetupCMYKLink(plain, kProfileLinkKeepSeparation, 0);
    SetupCMYKLink(levels, kProfileLinkKeepSeparation, 0);
    levels.SetFillGrid(9);
    plain.RebuildTrafo(nullptr);
    levels.RebuildTrafo(nullptr);
    ASSERT_EQ(levels.GetStartLevel(), 5);
    // A start from the 5-point level (spacing 25) takes a first step of at most 25 / 16.
    EXPECT_DOUBLE_EQ(levels.GetStartLevelStep(), 1.5625);
    EXPECT_EQ(plain.GetStartLevelStep(), 0.0);
    auto* plainInverse = static_cast<KvInvColorTrafo*>(plain.GetInverse());
    auto* levelInverse = static_cast<KvInvColorTrafo*>(levels.GetInverse());

    // Every node of the 5-point level. The 608 with two or more inks take the level's
    // answer: one error measured, no search. The 17 on the axes (paper, one ink alone)
    // search as without levels.
    long answered = 0, axisNodes = 0;
    for (int node = 0; node < 625; ++node)
    {
        const KvVector c = CMYK(25.0 * (node / 125), 25.0 * (node / 25 % 5), 25.0 * (node / 5 % 5),
                                25.0 * (node % 5));
        plainInverse->ResetCounts();
        levelInverse->ResetCounts();
        plain.Transform(c);
        levels.Transform(c);
        const bool onAxis = (c[0] > 0) + (c[1] > 0) + (c[2] > 0) + (c[3] > 0) <= 1;
        axisNodes += onAxis;
        answered += levelInverse->GetStartsTakenAsAnswer();
        EXPECT_EQ(plainInverse->GetStartsTakenAsAnswer(), 0);
        if (onAxis)
            EXPECT_EQ(levelInverse->GetErrorEvaluations(), plainInverse->GetErrorEvaluations())
                << c.GetString().c_str();
        else
            EXPECT_EQ(levelInverse->GetErrorEvaluations(), 1) << c.GetString().c_str();
    }
    EXPECT_EQ(axisNodes, 17);
    EXPECT_EQ(answered, 608);

    // Between the nodes the search starts from the level's interpolated answer with the
    // small first step: fewer than half the errors measured from the source colour.
    plainInverse->ResetCounts();
    levelInverse->ResetCounts();
    for (const KvVector& c : {CMYK(12.5, 37.5, 62.5, 0), CMYK(87.5, 12.5, 0, 37.5),
                              CMYK(62.5, 62.5, 62.5, 12.5), CMYK(37.5, 87.5, 12.5, 62.5)})
    {
        plain.Transform(c);
        levels.Transform(c);
    }
    EXPECT_EQ(levelInverse->GetStartsTakenAsAnswer(), 0);
    // (99 against 245.)
    EXPECT_LT(2 * levelInverse->GetErrorEvaluations(), plainInverse->GetErrorEvaluations());
}

TEST(KvDeviceLinkTrafo, QualityZeroLevelsMeasureAsManyErrorsOnEveryThreadCount)
{
    const CountingSearches counting;
    // Each level node reads only finished levels: the searches, and so their cost, are
    // the same for one thread and for four.
    long evaluations[2] = {0, 0}, answered[2] = {0, 0};
    const int threads[2] = {1, 4};
    for (int i = 0; i < 2; ++i)
    {
        KvSetParallelThreads(threads[i]);
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, kProfileLinkKeepSeparation, 0);
        link.SetFillGrid(9);
        link.RebuildTrafo(nullptr);
        auto* inverse = static_cast<KvInvColorTrafo*>(link.GetInverse());
        evaluations[i] = inverse->GetErrorEvaluations();
        answered[i] = inverse->GetStartsTakenAsAnswer();
    }
    KvSetParallelThreads(0);
    EXPECT_GT(evaluations[0], 625);
    EXPECT_EQ(evaluations[1], evaluations[0]);
    EXPECT_EQ(answered[1], answered[0]);
}

TEST(KvDeviceLinkTrafo, MergeLinkTakesEmptyExtraChannels)
{
    // A 6-channel source into CMYK; the merge link answers the CMYK inputs.
    class SixToCMYK : public KvTrafo
    {
    public:
        int GetSrcDim() const override { return 6; }
        int GetDstDim(int) const override { return 3; }
        unsigned long GetSrcType() const override { return KvSig("6CLR"); }
        unsigned long GetDstType(unsigned long) const override { return kLab; }
        KvVector Transform(const KvVector& x) override
        {
            return AnalyticCMYKModel().Transform(CMYK(x[0], x[1], x[2], x[3]));
        }
    };
    class Marker : public KvTrafo
    {
    public:
        int GetSrcDim() const override { return 4; }
        int GetDstDim(int) const override { return 4; }
        unsigned long GetSrcType() const override { return kCMYK; }
        KvVector Transform(const KvVector& x) override
        {
            EXPECT_EQ(x.GetType(), kCMYK);
            return CMYK(1, 2, 3, 4);
        }
    };
    KvDeviceLinkTrafo link;
    link.SetLinkMode(kProfileLinkKeepSeparation);
    link.SetRendering(1, 0, 0);
    link.SetSrc2PCSTrafo(new SixToCMYK(), true);
    link.SetDstProfile(nullptr, new AnalyticCMYKModel(), true);
    link.SetInkLimit(CMYK(100, 100, 100, 100), 400, 1);
    link.SetOptions(-1, 0);
    link.SetMergeDLTrafo(new Marker(), true);
    KvVector x(6, KvSig("6CLR"));
    x[0] = 20;
    x[1] = 30;
    x[4] = 0.05;
    x[5] = 0.05;
    const KvVector merged = link.Transform(x);
    EXPECT_DOUBLE_EQ(merged[3], 4.0);
    x[5] = 0.2;
    const KvVector chained = link.Transform(x);
    EXPECT_NE(chained[3], 4.0);
}

TEST(KvDeviceLinkTrafo, TrafoToBlackPoint)
{
    KvDeviceLinkTrafo link;
    KvDefaultColorTrafo rgb(kRGB, kLab);
    EXPECT_EQ(link.TrafoToBlackPoint(nullptr, CMYK(0, 0, 0, 100)).GetDim(), 0);
    // A CIE black and an RGB device: the RGB black.
    const KvVector b = link.TrafoToBlackPoint(&rgb, KvVector(3, kLab, 5, 0, 0));
    ASSERT_EQ(b.GetType(), kRGB);
    EXPECT_EQ(b, GetBlack(kRGB, 1));
    // Link modes 0, 5 and 6 keep a CMYK black as it is; the others balance its CMY.
    AnalyticCMYKModel cmyk;
    for (int mode : {0, 5, 6})
    {
        link.SetLinkMode(mode);
        EXPECT_EQ(link.TrafoToBlackPoint(&cmyk, CMYK(90, 80, 80, 100)), CMYK(90, 80, 80, 100));
    }
    link.SetLinkMode(kProfileLinkKeepSeparation);
    const KvVector balanced = link.TrafoToBlackPoint(&cmyk, CMYK(100, 60, 60, 100));
    ASSERT_EQ(balanced.GetType(), kCMYK);
    EXPECT_NE(balanced, CMYK(100, 60, 60, 100));
    // A black of a colour space is converted to the model's type.
    link.SetLinkMode(kProfileLinkPCS);
    const KvVector converted = link.TrafoToBlackPoint(&cmyk, KvVector(3, KvSig("CMY "), 90, 90, 90));
    EXPECT_EQ(converted.GetType(), kCMYK);
    EXPECT_EQ(converted, KvColorConversion(kCMYK, KvVector(3, KvSig("CMY "), 90, 90, 90)));
}

TEST(KvDLClipColorTrafo, BlackMaximum)
{
    KvDLClipColorTrafo clip;
    KvSmartPtr<KvInkLimitTrafo> limit(new KvInkLimitTrafo(400.0, CMYK(80, 70, 70, 20)), true);
    clip.SetInkLimit(limit.Get());
    clip.SetRefVector(CMYK(0, 0, 0, 100));
    EXPECT_DOUBLE_EQ(clip.GetBlackMaximum(), 100.0);
    clip.SetRefVector(CMYK(100, 100, 100, 100)); // 175, held to 100
    EXPECT_DOUBLE_EQ(clip.GetBlackMaximum(), 100.0);
    clip.SetRefVector(CMYK(50, 40, 40, 20));
    EXPECT_DOUBLE_EQ(clip.GetBlackMaximum(), 52.5);
    EXPECT_DOUBLE_EQ(clip.Transform(CMYK(10, 10, 10, 80))[3], 52.5);
    // A 3-channel source: no bound on black.
    clip.SetRefVector(KvVector(3, kRGB, 10, 20, 30));
    EXPECT_DOUBLE_EQ(clip.GetBlackMaximum(), 100.0);
    EXPECT_DOUBLE_EQ(clip.Transform(CMYK(10, 10, 10, 80))[3], 80.0);
    // The black curve maps the maximum; the ink limit's black keeps it from falling below.
    KvSmartPtr<KvCurveLinearization> curve(new KvCurveLinearization(), true);
    curve->SetCurve(2.0); // x^2
    clip.SetBlackCurve(curve.Get());
    clip.SetRefVector(CMYK(50, 40, 40, 20));
    EXPECT_NEAR(clip.GetBlackMaximum(), 100.0 * 0.525 * 0.525, 1e-3);
    limit->SetBlack(CMYK(80, 70, 70, 60));
    clip.SetRefVector(CMYK(50, 40, 40, 20));
    EXPECT_DOUBLE_EQ(clip.GetBlackMaximum(), 60.0);
    // Without an ink limit only the exception acts: black passes.
    KvDLClipColorTrafo bare;
    bare.SetRefVector(CMYK(50, 40, 40, 20));
    EXPECT_DOUBLE_EQ(bare.Transform(CMYK(10, 10, 10, 80))[3], 80.0);
}

// --- tools --------------------------------------------------------------------------------

namespace
{
// An inverse whose error after each run is a function of the reference's compensation.
class ScriptedInverse : public KvInvColorTrafoKeepSeparation
{
public:
    ScriptedInverse() : KvInvColorTrafoKeepSeparation(1) {}
    double GetError() const override
    {
        const int i = static_cast<int>(reference->GetCompensation() / 10.0 + 0.5);
        return errors[i];
    }
    KvCompensateTACSetRefColorTrafo* reference = nullptr;
    double errors[10] = {};
};

class CountingTrafo : public KvTrafo
{
public:
    KvVector Transform(const KvVector& x) override
    {
        ++calls;
        EXPECT_EQ(x, GetBlack(x.GetType(), 3));
        return x;
    }
    unsigned long GetSrcType() const override { return KvSig("CMYK"); }
    int calls = 0;
};
} // namespace

TEST(KvDeviceLinkTools, CompensateTAC)
{
    struct Case
    {
        double errors[10];
        double want;
    };
    const Case cases[] = {
        {{5, 4.5, 3.9, 4, 5, 6, 7, 8, 9, 9}, 20},
        {{5, 4.5, 4.2, 4.1, 4.05, 4.5, 5, 5, 5, 5}, 0},
        {{5, 3.9, 2.95, 2.0, 9, 9, 9, 9, 9, 0.99}, 90},
        // Exactly 1 lower is not enough.
        {{5, 4, 9, 9, 9, 9, 9, 9, 9, 9}, 0},
    };
    for (const Case& c : cases)
    {
        KvSmartPtr<ScriptedInverse> inverse(new ScriptedInverse(), true);
        KvSmartPtr<KvCompensateTACSetRefColorTrafo> reference(
            new KvCompensateTACSetRefColorTrafo(inverse.Get(), 50.0), true);
        inverse->reference = reference.Get();
        for (int i = 0; i < 10; ++i)
            inverse->errors[i] = c.errors[i];
        CountingTrafo chain;
        KvDeviceLinkTools::CalcCompensateTACTrafo(&chain, inverse.Get(), reference.Get());
        EXPECT_DOUBLE_EQ(reference->GetCompensation(), c.want);
        EXPECT_EQ(chain.calls, 10);
    }
    CountingTrafo chain;
    KvDeviceLinkTools::CalcCompensateTACTrafo(&chain, nullptr, nullptr);
    EXPECT_EQ(chain.calls, 0);
    KvSmartPtr<ScriptedInverse> inverse(new ScriptedInverse(), true);
    KvSmartPtr<KvCompensateTACSetRefColorTrafo> reference(
        new KvCompensateTACSetRefColorTrafo(inverse.Get(), 50.0), true);
    EXPECT_EQ(ErrorOf([&] { KvDeviceLinkTools::CalcCompensateTACTrafo(nullptr, inverse.Get(),
                                                                       reference.Get()); }),
              3u);
}

TEST(KvDeviceLinkTools, BypassBlack)
{
    AnalyticCMYKModel model;
    KvDefaultColorTrafo identity(kCMYK, kCMYK);
    EXPECT_DOUBLE_EQ(KvDeviceLinkTools::CalcBypassBlack(nullptr, &model, 1, 1), 100.0);
    EXPECT_DOUBLE_EQ(KvDeviceLinkTools::CalcBypassBlack(&identity, nullptr, 1, 1), 100.0);
    for (int mode : {0, 2, 3, 5, 6})
        EXPECT_DOUBLE_EQ(KvDeviceLinkTools::CalcBypassBlack(&identity, &model, mode, 1), 100.0);
    // More than 7 source channels: the start level without a test (90 for a rendering
    // whose black is mapped, else 95).
    KvDefaultColorTrafo eight(KvSig("8CLR"), KvSig("8CLR"));
    ASSERT_TRUE(KvIsRelativeBlackRendering(2));
    ASSERT_FALSE(KvIsRelativeBlackRendering(1));
    EXPECT_DOUBLE_EQ(KvDeviceLinkTools::CalcBypassBlack(&eight, &model, 1, 2), 90.0);
    EXPECT_DOUBLE_EQ(KvDeviceLinkTools::CalcBypassBlack(&eight, &model, 1, 1), 95.0);
    // An identity chain: bypassing black changes nothing at any level.
    EXPECT_DOUBLE_EQ(KvDeviceLinkTools::CalcBypassBlack(&identity, &model, 1, 1), 0.0);
}

TEST(KvDeviceLinkTools, ExceptionPreservingTVI)
{
    AnalyticCMYKModel source(2.0), destination(1.6);
    KvDefaultColorTrafo identity(kCMYK, kCMYK);
    EXPECT_EQ(KvDeviceLinkTools::CalcExceptionPreservingTVI(&identity, &source, nullptr), nullptr);
    EXPECT_EQ(KvDeviceLinkTools::CalcExceptionPreservingTVI(nullptr, &source, &destination),
              nullptr);
    KvSmartPtr<KvColorException> e(
        KvDeviceLinkTools::CalcExceptionPreservingTVI(&identity, &source, &destination), true);
    ASSERT_NE(e.Get(), nullptr);
    EXPECT_EQ(e->GetExceptions(), 0x24);
    EXPECT_DOUBLE_EQ(e->GetExceptionRange(), 0.4);
    EXPECT_EQ(e->GetSrcType(), kCMYK);
}

namespace
{
// Six channels to CMYK: the first four.
class FirstFour : public KvTrafo
{
public:
    int GetSrcDim() const override { return 0; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetDstType(unsigned long) const override { return kCMYK; }
    KvVector Transform(const KvVector& x) override { return CMYK(x[0], x[1], x[2], x[3]); }
};

// Measured lighter than the target, the more the darker the patch: a print of less dot
// gain, so every tone correction differs from the identity.
KvMatrix TooLight(const KvMatrix& target)
{
    KvMatrix m = target;
    for (int j = 0; j < m.Width(); ++j)
        m(0, j) += 0.15 * (100.0 - m(0, j));
    return m;
}

// The first member of a two-member chain as a linearization: curves 0..3 identity, the
// others not.
void ExpectExtraChannelCorrection(KvTrafo* result, int channels)
{
    KvTrafoList* chain = static_cast<KvTrafoList*>(result->Cast("KvTrafoList"));
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->Size(), 2);
    KvVectorLinearization* lin =
        static_cast<KvVectorLinearization*>(chain->GetTrafo(0)->Cast("KvVectorLinearization"));
    ASSERT_NE(lin, nullptr);
    ASSERT_EQ(lin->GetDim(), channels);
    for (int i = 0; i < channels; ++i)
        EXPECT_EQ(lin->GetCurve(i).isUnit(), i < 4) << i;
}
} // namespace

TEST(KvIterateDeviceLink, CorrectionShapes)
{
    AnalyticCMYKModel printer(1.6);
    KvIterateDeviceLink iterate(21, 0.0);
    KvDefaultColorTrafo identity(kCMYK, kCMYK);
    const KvMatrix s4 = KvCalcLinearizationPatches(kCMYK, 3);
    const KvMatrix target = printer.TransformMatrix(s4, nullptr);
    const KvMatrix measured = TooLight(target);
    EXPECT_EQ(ErrorOf([&]
                      { iterate.CalcTrafo(nullptr, &printer, s4, measured, target, nullptr); }),
              3u);
    EXPECT_EQ(ErrorOf([&]
                      { iterate.CalcTrafoOld(nullptr, s4, s4, measured, target, nullptr); }),
              3u);
    // CMYK: the point set alone.
    KvSmartPtr<KvTrafo> p(iterate.CalcTrafo(&identity, &printer, s4, measured, target, nullptr),
                          true);
    EXPECT_EQ(p->Cast("KvTrafoList"), nullptr);
    // Five and six channels: the tone correction (identity on C, M, Y, K) and the point
    // set.
    FirstFour link;
    for (unsigned long type : {KvSig("5CLR"), KvSig("6CLR")})
    {
        const KvMatrix s = KvCalcLinearizationPatches(type, 3);
        const KvMatrix target = printer.TransformMatrix(link.TransformMatrix(s, nullptr), nullptr);
        KvSmartPtr<KvTrafo> list(
            iterate.CalcTrafo(&link, &printer, s, TooLight(target), target, nullptr), true);
        ExpectExtraChannelCorrection(list.Get(), KvColorType::GetDim(type));
        // The older correction: fitted to the printed values alone.
        KvSmartPtr<KvTrafo> old(
            iterate.CalcTrafoOld(&printer, s, link.TransformMatrix(s, nullptr), TooLight(target),
                                 target, nullptr),
            true);
        ExpectExtraChannelCorrection(old.Get(), KvColorType::GetDim(type));
    }
    // CMYK: the older correction is the fitted transform; it moves the patches towards
    // more ink (the print came out too light).
    KvSmartPtr<KvTrafo> fitted(
        iterate.CalcTrafoOld(&printer, s4, s4, measured, target, nullptr), true);
    const KvVector mid = fitted->Transform(CMYK(50, 50, 50, 0));
    EXPECT_GT(mid[0] + mid[1] + mid[2], 150.0);
}

// --- exceptions in the build --------------------------------------------------------------

TEST(KvDeviceLinkTrafo, ExceptionWordsInTheBuild)
{
    // "NoLinearization": nothing computed, and the black-curve modes go without one.
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, kProfileLinkPreferBlack);
        link.SetExceptions(0, E::kNoLinearization, 0.01, 100.0, KvString());
        link.RebuildTrafo(nullptr);
        EXPECT_EQ(link.GetSrcLinearization(), nullptr);
        EXPECT_EQ(link.GetBlackCurve(), nullptr);
    }
    // Exception stages around the core: pure primaries hold, full black stays full black.
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, kProfileLinkKeepSeparation);
        link.SetExceptions(E::kPurePrimaries | E::kFullBlack, E::kPreserveTVI, 0.01, 100.0,
                           KvString());
        link.RebuildTrafo(nullptr);
        const KvVector cyan = link.Transform(CMYK(60, 0, 0, 0));
        EXPECT_NEAR(cyan[1] + cyan[2] + cyan[3], 0.0, 1e-9);
        const KvVector full = link.Transform(CMYK(100, 100, 100, 100));
        EXPECT_NEAR(full[3], 100.0, 1e-6);
    }
}

// --- links from files -------------------------------------------------------------------

TEST(KvDeviceLinkTrafo, LinkFromChartFiles)
{
    const TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string chartPath = folder.Path("rgb.txt"), junkPath = folder.Path("junk.txt");
    // An RGB device measured on a 4^3 grid, written as a CGATS file.
    const KvMatrix rgb = KvGetColorGrid(kRGB, 4);
    KvMatrix lab = AnalyticRGBModel().TransformMatrix(rgb, nullptr);
    lab.SetType(kLab);
    KvColorChart(rgb, lab, nullptr).WriteToFile(KvFileSpec(chartPath.c_str(), kFolderNone));
    {
        FILE* f = std::fopen(junkPath.c_str(), "w");
        ASSERT_NE(f, nullptr) << junkPath;
        std::fputs("neither a profile\nnor a chart\n", f);
        std::fclose(f);
    }
    const KvFileSpec chart(chartPath.c_str(), kFolderNone), junk(junkPath.c_str(), kFolderNone);

    // RGB chart to RGB chart in the relative colorimetric intent: no inverse and no
    // PCS-to-device transform, so the build is refused with code 3 and the reason.
    EXPECT_EQ(ErrorOf([&] { delete LinkDeviceProfiles(chart, chart, 1, kProfileLinkPCS); }), 3u);
    {
        KvDeviceLinkTrafo link;
        link.SetSrcProfile(chart);
        EXPECT_EQ(link.GetSrc2PCSTrafo()->GetSrcType(), kRGB);
    }
    // A file that is neither an ICC profile nor a chart: a clear error, the side unchanged.
    KvDeviceLinkTrafo link;
    link.SetSrc2PCSTrafo(new AnalyticCMYKModel(), true);
    KvTrafo* before = link.GetSrc2PCSTrafo();
    EXPECT_NE(ErrorOf([&] { link.SetSrcProfile(junk); }), 0u);
    EXPECT_EQ(link.GetSrc2PCSTrafo(), before);
    EXPECT_NE(ErrorOf([&] { link.SetDstProfile(KvFileSpec(folder.Path("missing.icc").c_str(),
                                                          kFolderNone)); }),
              0u);
    // A chart of two identical white patches models no device: refused, side unchanged.
    const std::string flatPath = folder.Path("flat.txt");
    {
        KvMatrix white(3, 2), whiteLab(3, 2);
        white.SetType(kRGB);
        whiteLab.SetType(kLab);
        for (int i = 0; i < 2; ++i)
        {
            white.SetColVector(i, KvVector(3, kRGB, 255, 255, 255));
            whiteLab.SetColVector(i, KvVector(3, kLab, 95, 0, -2));
        }
        KvColorChart(white, whiteLab, nullptr).WriteToFile(KvFileSpec(flatPath.c_str(), kFolderNone));
    }
    std::string message;
    EXPECT_EQ(ErrorOf([&] { link.SetSrcProfile(KvFileSpec(flatPath.c_str(), kFolderNone)); },
                      &message),
              10u);
    EXPECT_NE(message.find("RGB_R (255), RGB_G (255), RGB_B (255) each take one value only"),
              std::string::npos)
        << message;
    EXPECT_EQ(link.GetSrc2PCSTrafo(), before);
    // An empty name clears the side.
    link.SetSrcProfile(KvFileSpec());
    EXPECT_EQ(link.GetSrc2PCSTrafo(), nullptr);
}

} // namespace file_KvDeviceLinkTrafoTest
