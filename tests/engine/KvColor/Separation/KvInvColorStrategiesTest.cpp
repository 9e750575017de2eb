// Parametric inverses, start points, the inverse builder and smooth links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Separation/KvCIESeparation.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvTools/KvProgress.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_KvInvColorStrategiesTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRGB = KvSig("RGB ");

KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

KvVector Vec3(double a, double b, double c, unsigned long type = kCMY)
{
    return KvVector(3, type, a, b, c);
}

void ExpectNear(const KvVector& v, std::vector<double> want, double tol = 1e-9)
{
    ASSERT_EQ(v.GetDim(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(v[static_cast<int>(i)], want[i], tol) << "channel " << i;
}

double DeltaE00(const KvVector& a, const KvVector& b)
{
    return KvColorDifference(KvColorDifference::kDeltaE2000).Delta(a, b);
}

template <class T> KvSmartPtr<T> Own(T* t)
{
    return KvSmartPtr<T>(t, true);
}

// Keeps the inverse tuning globals across tests.
class InvStrategies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fFlags = gInvColorFlags;
        fLimit = gInvColorDefaultErrLimit;
        fRho = gInvColorDefaultRho;
    }
    void TearDown() override
    {
        gInvColorFlags = fFlags;
        gInvColorDefaultErrLimit = fLimit;
        gInvColorDefaultRho = fRho;
    }
    KvSmartPtr<AnalyticCMYKModel> fCMYK = Own(new AnalyticCMYKModel);
    KvSmartPtr<AnalyticRGBModel> fRGB = Own(new AnalyticRGBModel);

private:
    long fFlags = 1;
    double fLimit = 0.1;
    double fRho = 0.7;
};
} // namespace

TEST_F(InvStrategies, KeepSeparationKeepsTheBlackShareOfTheReference)
{
    struct Case
    {
        int mode;
        KvVector ref;
        std::vector<double> params;
        double balance;
    };
    // Mode 0: grey 20, black 10; mode 1: grey min(avg 30, 2 min 40) = 30, black 10.
    const Case cases[] = {{0, CMYK(20, 30, 40, 10), {15, 20, 25}, 10.0 / 30.0},
                          {1, CMYK(20, 30, 40, 10), {15, 20, 25}, 10.0 / 40.0}};
    for (const Case& c : cases)
    {
        KvInvColorTrafoKeepSeparation inv(c.mode);
        inv.SetRefTrafo(fCMYK.Get(), false);
        inv.SetRefVector(c.ref);
        EXPECT_NEAR(inv.GetColorBalance(), c.balance, 1e-12);
        const KvVector p = inv.Color2Param(c.ref);
        ExpectNear(p, c.params);
        // The reference itself comes back: mode 0 K = 2 b 15; mode 1 K = min(2 b avg,
        // (b + 1) min, 4 b min) = min(10, 18.75, 15).
        ExpectNear(inv.Param2Color(p), {20, 30, 40, 10});
    }

    // Mode 1 with little grey: g = min(avg 35, 2 x 5) = 10, b = 0.5; from the parameters
    // (7.5, 25, 35): K = min(2 b avg 22.5, (b + 1) 7.5, 4 b 7.5) = 11.25.
    KvInvColorTrafoKeepSeparation one(1);
    one.SetRefTrafo(fCMYK.Get(), false);
    one.SetRefVector(CMYK(5, 40, 60, 10));
    EXPECT_DOUBLE_EQ(one.GetColorBalance(), 0.5);
    ExpectNear(one.Param2Color(one.Color2Param(CMYK(5, 40, 60, 10))),
               {15 - 11.25, 50 - 11.25, 70 - 11.25, 11.25});

    // No grey and no black: balance 0, the result has no black and CMY = 2p.
    KvInvColorTrafoKeepSeparation inv(0);
    inv.SetRefTrafo(fCMYK.Get(), false);
    inv.SetRefVector(CMYK(0, 50, 50, 0));
    EXPECT_EQ(inv.GetColorBalance(), 0.0);
    ExpectNear(inv.Param2Color(Vec3(10, 20, 30)), {20, 40, 60, 0});

    // Another mode fails as soon as a reference is set (the model sets the mid colour).
    KvInvColorTrafoKeepSeparation bad(2);
    EXPECT_EQ(ErrorOf([&] { bad.SetRefTrafo(fCMYK.Get(), false); }), 3u);
    EXPECT_EQ(ErrorOf([&] { bad.Color2Param(CMYK(1, 2, 3, 4)); }), 3u);
    ExpectNear(bad.Color2Param(Vec3(1, 2, 3)), {1, 2, 3});
}

// A device of one channel has no grey component to balance: its channel is searched as it
// is. The optimised link's correction of a grey destination failed with 7 (the reference's
// grey read three channels).
TEST_F(InvStrategies, KeepSeparationSearchesOneChannelAsItIs)
{
    // Grey ink to a neutral lightness: L 100 at the paper, 10 at full ink.
    struct GreyModel : KvTrafo
    {
        int GetSrcDim() const override { return 1; }
        int GetDstDim(int) const override { return 3; }
        unsigned long GetSrcType() const override { return KvSig("GRAY"); }
        unsigned long GetDstType(unsigned long) const override { return kLab; }
        KvVector Transform(const KvVector& g) override
        {
            return KvVector(3, kLab, 100.0 - 0.9 * g[0], 0.0, 0.0);
        }
    };
    const KvSmartPtr<GreyModel> grey = Own(new GreyModel);
    KvInvColorTrafoKeepSeparation inv(1);
    inv.SetRefTrafo(grey.Get(), false);
    inv.SetRefVector(KvVector(1, KvSig("GRAY"), 30.0));
    const KvVector p = inv.Color2Param(KvVector(1, KvSig("GRAY"), 30.0));
    ExpectNear(p, {30});
    ExpectNear(inv.Param2Color(p), {30});
    const KvVector found = inv.Transform(KvVector(3, kLab, 55.0, 0.0, 0.0));
    ExpectNear(found, {50}, 0.5);
    EXPECT_LT(inv.GetError(), 1.0);
}

TEST_F(InvStrategies, BlackRulesOfTheCMYStrategies)
{
    // PreferBlack: grey 40 + black 0 is below the preferred 50, so the black becomes 40.
    KvInvColorTrafoPreferBlack prefer(50, 100, 0, 100);
    prefer.SetRefTrafo(fCMYK.Get(), false);
    prefer.SetRefVector(CMYK(40, 40, 40, 0));
    EXPECT_DOUBLE_EQ(prefer.GetRefVector()[3], 40.0);
    EXPECT_NEAR(prefer.Param2Color(Vec3(40, 40, 40))[3], 40.0, 1e-9);
    prefer.SetRefVector(CMYK(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(prefer.GetRefVector()[3], 0.0);
    // The black range caps what the reference asks for.
    prefer.SetBlackRange(25, 0);
    prefer.SetRefVector(CMYK(40, 40, 40, 0));
    EXPECT_NEAR(prefer.Param2Color(Vec3(40, 40, 40))[3], 25.0, 1e-9);

    // BlackAmount with the range (30, 30) always asks the black model for black 30.
    KvInvColorTrafoBlackAmount amount;
    amount.SetRefTrafo(fCMYK.Get(), false);
    amount.SetBlackRange(30, 30);
    for (const KvVector& ref : {CMYK(50, 50, 50, 80), CMYK(10, 0, 0, 0)})
    {
        amount.SetRefVector(ref);
        EXPECT_NEAR(amount.Param2Color(Vec3(60, 50, 40))[3], 30.0, 1e-9);
    }
    // Default range: the reference's black share of the largest black (f = 0.9).
    KvInvColorTrafoBlackAmount share;
    share.SetRefTrafo(fCMYK.Get(), false);
    share.SetRefVector(CMYK(0, 0, 0, 50));
    EXPECT_NEAR(share.Param2Color(Vec3(45, 60, 90))[3], 45.0 / 0.9 * 0.5, 1e-9);

    // NoBlack drops the reference's black; OptimizeCMY keeps it.
    KvInvColorTrafoNoBlack noBlack;
    noBlack.SetRefTrafo(fCMYK.Get(), false);
    noBlack.SetRefVector(CMYK(10, 10, 10, 70));
    ExpectNear(noBlack.Param2Color(Vec3(1, 2, 3)), {1, 2, 3, 0});
    KvInvColorTrafoOptimizeCMY cmy;
    cmy.SetRefTrafo(fCMYK.Get(), false);
    cmy.SetRefVector(CMYK(10, 10, 10, 70));
    ExpectNear(cmy.Param2Color(Vec3(1, 2, 3)), {1, 2, 3, 70});

    // OptimizeBlack varies the black alone; a colour without black has no parameter.
    KvInvColorTrafoOptimizeBlack black;
    black.SetRefTrafo(fCMYK.Get(), false);
    black.SetRefVector(CMYK(10, 20, 30, 40));
    KvVector k(1);
    k[0] = 55;
    ExpectNear(black.Param2Color(k), {10, 20, 30, 55});
    EXPECT_EQ(ErrorOf([&] { black.Color2Param(Vec3(1, 2, 3)); }), 7u);
}

TEST_F(InvStrategies, OptimizeCMYKMovesCommonGreyIntoBlack)
{
    KvInvColorTrafoOptimizeCMYK inv;
    inv.SetRefTrafo(fCMYK.Get(), false);
    inv.SetRefVector(CMYK(40, 50, 60, 20));
    // Grey 40, black 20: share 1/3.
    EXPECT_NEAR(inv.GetColorBalance(), 1.0 / 3.0, 1e-12);
    ExpectNear(inv.Param2Color(Vec3(0, 0, 0)), {40, 50, 60, 20});
    // +10 on all three: grey +10 of which a third goes to black.
    const KvVector c = inv.Param2Color(Vec3(10, 10, 10));
    ExpectNear(c, {50 - 10.0 / 3, 60 - 10.0 / 3, 70 - 10.0 / 3, 20 + 10.0 / 3});
    ExpectNear(inv.Color2Param(c), {10, 10, 10});
    // Offsets are limited around the reference, widened by share x black.
    const double e = 20.0 / 3.0;
    ExpectNear(inv.AdjustParam(Vec3(-100, 100, 0)), {-40 - e, 50 + e, 0});

    // A three-channel device has no black share and takes the colour as parameters.
    KvInvColorTrafoOptimizeCMYK rgb;
    rgb.SetRefTrafo(fRGB.Get(), false);
    EXPECT_EQ(rgb.GetColorBalance(), 0.0);
    ExpectNear(rgb.Param2Color(Vec3(1, 2, 3, kRGB)), {1, 2, 3});
}

TEST_F(InvStrategies, BalanceColorantsKeepsTheSumOfTheFirstThreeChannels)
{
    KvInvColorTrafoBalanceColorants inv(false);
    inv.SetRefTrafo(fCMYK.Get(), false);
    inv.SetRefVector(CMYK(30, 40, 50, 0));
    struct Case
    {
        double p0, p1;
        std::vector<double> adjusted;
    };
    // S = 120: p0 into (S - 100 - p1, S - p1), then p1 into (S - 100 - p0, S - p0).
    const Case cases[] = {{100, 100, {20, 100}}, {10, 10, {10, 10}}, {-5, 50, {0, 50}}};
    for (const Case& c : cases)
    {
        const KvVector p = inv.AdjustParam(KvVector(2, 0, c.p0, c.p1));
        ExpectNear(p, c.adjusted);
        const KvVector col = inv.Param2Color(p);
        EXPECT_NEAR(col[0] + col[1] + col[2], 120.0, 1e-9);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(col[i], 0.0);
            EXPECT_LE(col[i], 100.0);
        }
    }
    // Ignoring the bounds: -m..2m, and colours are not clipped.
    inv.SetIgnoreBounds(true);
    ExpectNear(inv.AdjustParam(KvVector(2, 0, -300, 300)), {-100, 200});
    ExpectNear(inv.AdjustColor(CMYK(-5, 120, 0, 0)), {-5, 120, 0, 0});
}

TEST_F(InvStrategies, ChannelsAndSeparationStrategies)
{
    KvInvColorTrafoChannels inv;
    inv.SetRefTrafo(fCMYK.Get(), false);
    inv.SetRefVector(CMYK(10, 20, 30, 40));
    KvArray<int> list;
    list.AddBack(3);
    list.AddBack(1);
    list.AddBack(3);
    inv.SetVariableChannels(list);
    ASSERT_EQ(inv.GetVariableChannels().GetCount(), 2);
    ExpectNear(inv.Color2Param(CMYK(1, 2, 3, 4)), {4, 2});
    ExpectNear(inv.Param2Color(KvVector(2, 0, 70, 80)), {10, 80, 30, 70});
    inv.AddVariableChannel(6);
    EXPECT_EQ(ErrorOf([&] { inv.Param2Color(KvVector(3, 0, 1, 2, 3)); }), 7u);

    // The separation strategy's colours carry the separation's black.
    KvColorSeparationBase* gcr =
        KvColorSeparationBase::New("GCR", CMYK(100, 100, 100, 100), 0, 100, 400);
    KvInvColorTrafoSeparation sep(gcr, true);
    sep.SetRefTrafo(fCMYK.Get(), false);
    const KvVector c = sep.Param2Color(Vec3(60, 50, 40));
    const KvVector want = gcr->CMY2CMYK(Vec3(60, 50, 40));
    ExpectNear(c, {want[0], want[1], want[2], want[3]});
    EXPECT_GT(c[3], 0.0);
}

TEST_F(InvStrategies, PullBackComparesTheSquaredMoveWithHalfThePlainStep)
{
    // No grey and no black in the reference: colours are 2p with black 0, so p0 = 50.15
    // asks for cyan 100.3 and the clipping moves it by 0.3 (squared 0.09).
    KvInvColorTrafoKeepSeparation inv(0);
    inv.SetRefTrafo(fCMYK.Get(), false);
    inv.SetRefVector(CMYK(0, 40, 40, 0));
    inv.SetTargetColor(KvVector(3, kLab, 50, 0, 0));
    struct Case
    {
        double minDelta;
        double p0;
    };
    // 0.09 < 0.5 x 0.2: the point stays; 0.09 > 0.5 x 0.17: it is pulled back onto the
    // clipped colour.
    for (const Case& c : {Case{0.2, 50.15}, Case{0.17, 50.0}})
    {
        inv.SetMinDelta(c.minDelta);
        KvVector p = Vec3(50.15, 20, 20);
        KvVector diff;
        inv.CalcError(diff, p);
        EXPECT_NEAR(p[0], c.p0, 1e-12) << c.minDelta;
    }
}

TEST_F(InvStrategies, ParametricSearchFindsTheTargetWithTheReferenceBlack)
{
    KvInvColorTrafoOptimizeCMY inv;
    inv.SetRefTrafo(fCMYK.Get(), false);
    // The reference after the model is the device's mid colour.
    ExpectNear(inv.GetRefVector(), {50, 50, 50, 50});
    const KvVector want = CMYK(30, 60, 20, 35);
    inv.SetRefVector(CMYK(0, 0, 0, 35));
    const KvVector got = inv.Transform(fCMYK->Transform(want));
    EXPECT_LT(inv.GetError(), 0.2);
    EXPECT_DOUBLE_EQ(got[3], 35.0);
    EXPECT_LT(DeltaE00(fCMYK->Transform(got), fCMYK->Transform(want)), 0.2);
}

// A search from a start near its answer (a device link's table value) takes Gauss-Newton
// steps on the error vector first: inside the gamut the answer is found there, within
// the error limit, in the first error plus at most three steps of four errors each (the
// pattern search alone measured 30-60 from these starts). A target outside the gamut
// still gets the pattern search: it ends no worse than the search without the steps
// would, as its error is only ever lowered.
TEST_F(InvStrategies, NearStartInsideTheGamutIsAnsweredByNewtonSteps)
{
    struct Counting
    {
        Counting() { KvInvColorTrafo::SetCounting(true); }
        ~Counting() { KvInvColorTrafo::SetCounting(false); }
    } counting;
    struct Case
    {
        KvVector want, start;
    };
    const Case cases[] = {{CMYK(30, 60, 20, 35), CMYK(34, 57, 24, 35)},
                          {CMYK(70, 10, 45, 10), CMYK(66, 14, 40, 10)},
                          {CMYK(5, 80, 80, 0), CMYK(9, 76, 84, 0)},
                          {CMYK(45, 40, 40, 60), CMYK(41, 44, 37, 60)}};
    for (const Case& c : cases)
    {
        KvInvColorTrafoOptimizeCMY inv;
        inv.SetRefTrafo(fCMYK.Get(), false);
        inv.SetRefVector(CMYK(0, 0, 0, c.want[3]));
        inv.SetNearStart(true);
        inv.SetNewtonSteps(true);
        inv.SetStartColor(c.start);
        inv.ResetCounts();
        const KvVector got = inv.Transform(fCMYK->Transform(c.want));
        EXPECT_LE(inv.GetError(), inv.GetMaxError()) << c.want.GetString().c_str();
        EXPECT_LE(inv.GetErrorEvaluations(), 13) << c.want.GetString().c_str();
        EXPECT_LT(DeltaE00(fCMYK->Transform(got), fCMYK->Transform(c.want)), 0.1);
    }
    // Beyond the darkest the model prints: the steps lower the error, the pattern search
    // goes on from there.
    KvInvColorTrafoOptimizeCMY inv;
    inv.SetRefTrafo(fCMYK.Get(), false);
    inv.SetRefVector(CMYK(0, 0, 0, 100));
    inv.SetNearStart(true);
    inv.SetNewtonSteps(true);
    KvVector black = fCMYK->Transform(CMYK(100, 100, 100, 100));
    black[0] -= 3.0;
    inv.SetTargetColor(black);
    KvVector start = Vec3(90, 90, 90), diff;
    const double startError = inv.CalcError(diff, start);
    inv.SetStartColor(CMYK(90, 90, 90, 100));
    inv.ResetCounts();
    inv.Transform(black);
    EXPECT_GT(inv.GetError(), 1.0);
    EXPECT_LT(inv.GetError(), startError);
    EXPECT_GT(inv.GetErrorEvaluations(), 13);
}

TEST_F(InvStrategies, StartPointsComeFromTheNearestGridColour)
{
    KvInvColorTrafoEx inv;
    inv.SetRefTrafo(fCMYK.Get(), false);
    inv.CalcStartPointGrid(0);
    EXPECT_EQ(inv.GetFinder().GetGridPoints(), 11);
    EXPECT_EQ(inv.GetFinder().GetBorderPoints(), 6);
    EXPECT_GT(inv.GetFinder().GetSearchRadius(), 0.0);

    // A grid colour strictly inside: start there, step 0.75 x 100 / 10.
    inv.SetTargetColor(fCMYK->Transform(CMYK(40, 50, 60, 30)));
    ExpectNear(inv.CalcStartColor(), {40, 50, 60, 30});
    EXPECT_DOUBLE_EQ(inv.GetMaxDelta(), 7.5);

    // Far outside the gamut next to a border grid colour: the surface grid takes over
    // when one of its colours is nearer. A coarse 3-point grid and a 6-point surface
    // show it; the step then follows the surface grid (0.75 x 100 / 5).
    KvFindNextColorTrafo finder;
    finder.Init(fCMYK.Get(), 3, 6);
    // Beyond the blue edge, 50 out from cyan 100 magenta 40 (Lab 47.2 -54.2 -54.4), which
    // the 3-point grid lacks; its nearest grid colour (magenta 50) is farther than the
    // search radius (2 x 93.5 / 4).
    const KvVector far(3, kLab, 47.2, -66.6, -102.9);
    EXPECT_NEAR(finder.GetSearchRadius(), 46.76, 0.01);
    ExpectNear(finder.Transform(far), {100, 40, 0, 0});
    EXPECT_EQ(finder.GetUsedGridPoints(), 6);
    // A target inside keeps the grid colour, however far the border colours are.
    ExpectNear(finder.Transform(fCMYK->Transform(CMYK(50, 50, 45, 50))), {50, 50, 50, 50});
    EXPECT_EQ(finder.GetUsedGridPoints(), 3);

    // The radius spans white to the black with every channel at its maximum, on a
    // five-ink device the extra ink too.
    AnalyticMultiInkModel five({AnalyticMultiInkModel::Orange()});
    KvFindNextColorTrafo fiveFinder;
    fiveFinder.Init(&five, 3, 6);
    KvVector white(5, five.GetSrcType(), 0.0), black(5, five.GetSrcType(), 0.0);
    for (int i = 0; i < 5; ++i)
        black[i] = 100.0;
    EXPECT_NEAR(fiveFinder.GetSearchRadius(),
                2.0 * KvColorDifference().Delta(five.Transform(white), five.Transform(black)) / 4,
                1e-9);

    // A fixed start colour bypasses the finder and uses the automatic step.
    inv.SetStartColor(CMYK(1, 2, 3, 4));
    ExpectNear(inv.CalcStartColor(), {1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(inv.GetMaxDelta(), 50.0);

    // A new model drops the grid; the next search builds it again.
    inv.SetStartColor(KvVector());
    inv.SetRefTrafo(fCMYK.Get(), false);
    EXPECT_EQ(inv.GetFinder().GetGridPoints(), 0);
    EXPECT_EQ(inv.GetFinder().GetBorderPoints(), 0);
    EXPECT_EQ(inv.GetFinder().GetUsedGridPoints(), 0);
    EXPECT_EQ(inv.GetFinder().GetSearchRadius(), 0.0);
    EXPECT_FALSE(inv.GetFinder().HasBorder());
    inv.SetTargetColor(fCMYK->Transform(CMYK(40, 50, 60, 30)));
    inv.CalcStartColor();
    EXPECT_EQ(inv.GetFinder().GetGridPoints(), 11);

    KvFindNextColorTrafo empty;
    EXPECT_EQ(ErrorOf([&] { empty.Transform(KvVector(3, kLab, 50, 0, 0)); }), 20u);
}

TEST_F(InvStrategies, BuilderChoosesTheInverseByDevice)
{
    KvInvColorTrafoBuilder plain(-1, nullptr, nullptr, false);
    EXPECT_EQ(plain.New(nullptr), nullptr);
    EXPECT_EQ(plain.NewLabX(nullptr), nullptr);

    // RGB without separation: the full-channel inverse on a baked table of the model.
    KvSmartPtr<KvTrafo> rgbInv(plain.New(fRGB.Get()), true);
    auto* list = dynamic_cast<KvTrafoList*>(rgbInv.Get());
    ASSERT_NE(list, nullptr);
    KvInvColorTrafoEx* ex = nullptr;
    for (int i = 0; i < list->Size(); ++i)
        if (!ex) ex = dynamic_cast<KvInvColorTrafoEx*>(list->GetTrafo(i));
    ASSERT_NE(ex, nullptr);
    EXPECT_NE(dynamic_cast<KvLinkGenericTrafo*>(ex->GetRefTrafo()), nullptr);
    EXPECT_EQ(rgbInv->GetDstType(kLab), kRGB);
    const KvVector rgb(3, kRGB, 200, 120, 40);
    const KvVector back = rgbInv->Transform(fRGB->Transform(rgb));
    EXPECT_LT(DeltaE00(fRGB->Transform(back), fRGB->Transform(rgb)), 0.5);

    // CMYK with a separation: a CMY search whose results carry the separation's black.
    KvSmartPtr<KvColorSeparationBase> gcr(
        KvColorSeparationBase::New("GCR", CMYK(100, 100, 100, 100), 0, 100, 300), true);
    KvInvColorTrafoBuilder withSep(-1, gcr.Get(), nullptr, false);
    KvSmartPtr<KvTrafo> cmykInv(withSep.New(fCMYK.Get()), true);
    ASSERT_NE(cmykInv.Get(), nullptr);
    EXPECT_EQ(cmykInv->GetDstType(kLab), kCMYK);
    for (const KvVector& c : {CMYK(60, 40, 30, 0), CMYK(10, 80, 70, 0), CMYK(5, 5, 5, 0)})
    {
        const KvVector cmyk =
            cmykInv->Transform(fCMYK->Transform(gcr->CMY2CMYK(Vec3(c[0], c[1], c[2]))));
        const KvVector again = gcr->CMY2CMYK(gcr->CMYK2CMY(cmyk));
        EXPECT_NEAR(cmyk[3], again[3], 0.05);
    }

    // Black point: targets at or below the device black return full black at once.
    KvSmartPtr<KvInvColorTrafoEx> base(plain.NewInvTrafoBase(fCMYK.Get()), true);
    ExpectNear(base->Transform(KvVector(3, kLab, 0, 0, 0)), {100, 100, 100, 100});
}

namespace
{
// A builder that records which construction New chooses and what the CMY search gets to
// invert, without building a table or fitting a model.
class ProbeBuilder : public KvInvColorTrafoBuilder
{
public:
    using KvInvColorTrafoBuilder::KvInvColorTrafoBuilder;
    KvTrafoList* TrafoToInvTrafoBase(KvTrafo* model) override
    {
        calls += "base ";
        searched = model;
        searchedSrc = model->GetSrcType();
        searchedMembers.clear();
        if (auto* list = dynamic_cast<KvTrafoList*>(model))
            for (int i = 0; i < list->Size(); ++i)
                searchedMembers.push_back(list->GetTrafo(i));
        return new KvTrafoList;
    }
    KvTrafoList* TrafoToInvSepTrafo(KvTrafo* model) override
    {
        calls += "sep ";
        return KvInvColorTrafoBuilder::TrafoToInvSepTrafo(model);
    }
    KvTrafoList* TrafoToInvPrecalcMCTrafo(KvTrafo*) override
    {
        calls += "mc ";
        return new KvTrafoList;
    }
    bool Searched(const KvTrafo* t) const
    {
        return std::find(searchedMembers.begin(), searchedMembers.end(), t) !=
               searchedMembers.end();
    }
    std::string calls;
    // Only the shared members of the searched chain outlive the call.
    KvTrafo* searched = nullptr;
    unsigned long searchedSrc = 0;
    std::vector<KvTrafo*> searchedMembers;
};

bool Holds(KvTrafo* list, const KvTrafo* t)
{
    auto* l = dynamic_cast<KvTrafoList*>(list);
    for (int i = 0; l && i < l->Size(); ++i)
        if (l->GetTrafo(i) == t) return true;
    return false;
}
} // namespace

// Which inverse New makes by channel count, separation and generation, and which of
// them the CMY search runs through: the generation takes part for five or more channels,
// and for exactly four only without a separation.
TEST_F(InvStrategies, BuilderDecisionByChannelsSeparationAndGeneration)
{
    AnalyticMultiInkModel five({AnalyticMultiInkModel::Orange()});
    ASSERT_EQ(five.GetSrcDim(), 5);
    KvSmartPtr<KvColorSeparationBase> gcr(
        KvColorSeparationBase::New("GCR", CMYK(100, 100, 100, 100), 0, 100, 300), true);
    KvSmartPtr<KvColorSeparationBase> rgbSep(
        KvColorSeparationBase::New("RGB", KvVector(3, kRGB, 0, 0, 0), 0, 100, 300), true);
    ASSERT_EQ(rgbSep->GetDstDim(rgbSep->GetSrcDim()), 3);
    struct Case
    {
        const char* name;
        KvTrafo* model;
        KvColorSeparationBase* separation;
        int method; // of the generation; 0: none
        const char* calls;
        bool generationSearched;
    };
    const Case cases[] = {
        {"RGB", fRGB.Get(), nullptr, 0, "base ", false},
        {"RGB, 3-channel separation", fRGB.Get(), rgbSep.Get(), 0, "sep base ", false},
        {"RGB, 4-channel separation", fRGB.Get(), gcr.Get(), 0, "base ", false},
        {"CMYK, separation", fCMYK.Get(), gcr.Get(), 0, "sep base ", false},
        {"CMYK, separation and generation", fCMYK.Get(), gcr.Get(), kMultiColorExtreme,
         "sep base ", false},
        {"CMYK, generation", fCMYK.Get(), nullptr, kMultiColorExtreme, "sep base ", true},
        {"CMYK, generation of method 2", fCMYK.Get(), nullptr, kMultiColorStandard, "sep base ",
         true},
        {"CMYK, generation of method 1", fCMYK.Get(), nullptr, 1, "mc ", false},
        {"CMYK", fCMYK.Get(), nullptr, 0, "mc ", false},
        {"5 inks, generation", &five, nullptr, kMultiColorExtreme, "sep base ", true},
        {"5 inks, separation and generation", &five, gcr.Get(), kMultiColorExtreme,
         "sep base ", true},
        {"5 inks, separation", &five, gcr.Get(), 0, "mc ", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KvSmartPtr<KvMultiColorGeneration> mc;
        if (c.method > 0) mc.Set(new KvMultiColorGeneration(c.method), true);
        ProbeBuilder builder(-1, c.separation, mc.Get(), false);
        KvSmartPtr<KvTrafo> inverse(builder.New(c.model), true);
        ASSERT_NE(inverse.Get(), nullptr);
        EXPECT_EQ(builder.calls, c.calls);
        if (std::string(c.calls) != "sep base ") continue;
        // The CMY search inverts [CMY, separation, generation?, to device, model] and
        // its results go the same way to device values.
        EXPECT_TRUE(builder.Searched(c.model));
        EXPECT_EQ(builder.Searched(c.separation), c.separation != nullptr);
        EXPECT_EQ(builder.Searched(mc.Get()), c.generationSearched);
        EXPECT_EQ(Holds(inverse.Get(), c.separation), c.separation != nullptr);
        EXPECT_EQ(Holds(inverse.Get(), mc.Get()), c.generationSearched);
        EXPECT_EQ(builder.searchedSrc, kCMY);
        // A generation that takes part is set up for the device first.
        if (c.generationSearched)
        {
            EXPECT_EQ(mc->GetDstType(0), c.model->GetSrcType());
        }
    }

    // Three channels without a separation: the search over all channels, also when asked
    // for the separation inverse directly.
    ProbeBuilder plain(-1, nullptr, nullptr, false);
    KvSmartPtr<KvTrafoList> direct(plain.TrafoToInvSepTrafo(fRGB.Get()), true);
    EXPECT_EQ(plain.calls, "sep base ");
    EXPECT_EQ(plain.searched, fRGB.Get());
    EXPECT_EQ(plain.TrafoToInvSepTrafo(nullptr), nullptr);
}

// A real inverse through separation and generation: on a five-ink device the search
// lands on the device values the chain itself gives for a CMY, with the separation's
// black and the generation's extra ink.
TEST_F(InvStrategies, BuilderInversesThroughTheGeneration)
{
    AnalyticMultiInkModel five({AnalyticMultiInkModel::Orange()});
    KvSmartPtr<KvColorSeparationBase> gcr(
        KvColorSeparationBase::New("GCR", CMYK(100, 100, 100, 100), 0, 100, 300), true);
    struct Case
    {
        KvTrafo* model;
        KvColorSeparationBase* separation;
    };
    for (const Case& c : {Case{&five, gcr.Get()}})
    {
        const int n = c.model->GetSrcDim();
        SCOPED_TRACE(n);
        KvSmartPtr<KvMultiColorGeneration> mc = Own(new KvMultiColorGeneration(kMultiColorExtreme));
        KvInvColorTrafoBuilder builder(KvColorDifference::kDeltaE2000, c.separation, mc.Get(),
                                       false);
        KvSmartPtr<KvTrafo> inverse(builder.New(c.model), true);
        ASSERT_NE(inverse.Get(), nullptr);
        EXPECT_EQ(inverse->GetDstDim(3), n);
        KvTrafoList forward;
        forward.AddBack(new KvDefaultColorTrafo(kCMY, kCMY), true);
        forward.AddBack(c.separation, false);
        forward.AddBack(mc.Get(), false);
        forward.AddBack(new KvDefaultColorTrafo(0, c.model->GetSrcType()), true);
        for (const KvVector& cmy : {Vec3(20, 70, 90), Vec3(60, 30, 10), Vec3(50, 45, 40)})
        {
            const KvVector want = forward.Transform(cmy);
            ASSERT_EQ(want.GetDim(), n);
            const KvVector lab = c.model->Transform(want);
            const KvVector got = inverse->Transform(lab);
            ASSERT_EQ(got.GetDim(), n);
            EXPECT_LT(DeltaE00(c.model->Transform(got), lab), 0.5);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(got[i], want[i], 2.0) << "channel " << i;
        }
    }

    // The black shortcut of the plain inverse is the device black with every channel at
    // its maximum, the extra ink too: a colour just beyond it (0.2 darker, 0.6 less red)
    // gives all five at 100. (Searched from a black without the extra ink it would end
    // near (100, 97.3, 100, 100, 90.3).)
    KvInvColorTrafoBuilder plain(-1, nullptr, nullptr, false);
    KvSmartPtr<KvInvColorTrafoEx> base(plain.NewInvTrafoBase(&five), true);
    KvVector fullBlack(5, five.GetSrcType(), 100.0);
    for (int i = 0; i < 5; ++i)
        fullBlack[i] = 100.0;
    KvVector beyond = five.Transform(fullBlack);
    beyond[0] -= 0.2;
    beyond[1] -= 0.6;
    ExpectNear(base->Transform(beyond), {100, 100, 100, 100, 100});
}

// The search runs in the colour space its metric measures in; without a metric in the
// model's own.
TEST_F(InvStrategies, BuilderSearchesInTheMetricsColourSpace)
{
    const unsigned long kXYZ = KvSig("XYZ ");
    KvTrafoList xyzModel;
    xyzModel.AddBack(fRGB.Get(), false);
    xyzModel.AddBack(new KvDefaultColorTrafo(kLab, kXYZ), true);
    struct Case
    {
        int metric;
        unsigned long space;
    };
    const Case cases[] = {{-1, kXYZ},
                          {KvColorDifference::kDeltaE2000, kLab},
                          {KvColorDifference::kDeltaLcs, KvSig("Lcs ")},
                          {KvColorDifference::kDeltaXYZ, kXYZ}};
    const KvVector rgb(3, kRGB, 200, 120, 40);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.metric);
        KvInvColorTrafoBuilder builder(c.metric, nullptr, nullptr, false);
        KvSmartPtr<KvTrafoList> inverse(builder.TrafoToInvTrafoBase(&xyzModel), true);
        KvInvColorTrafoEx* ex = nullptr;
        for (int i = 0; i < inverse->Size() && !ex; ++i)
            ex = dynamic_cast<KvInvColorTrafoEx*>(inverse->GetTrafo(i));
        ASSERT_NE(ex, nullptr);
        EXPECT_EQ(ex->GetRefTrafo()->GetDstType(kRGB), c.space);
        // It takes the model's colours and gives its device values: a conversion in
        // front only where the spaces differ, none behind.
        EXPECT_EQ(inverse->GetSrcType(), kXYZ);
        EXPECT_EQ(inverse->GetDstType(kXYZ), kRGB);
        EXPECT_EQ(inverse->Size(), c.space == kXYZ ? 1 : 2);
        const KvVector back = inverse->Transform(xyzModel.Transform(rgb));
        EXPECT_LT(DeltaE00(fRGB->Transform(back), fRGB->Transform(rgb)), 0.5);
    }

    // The multi-colour inverse likewise fits its ink model in the metric's space.
    AnalyticMultiInkModel five({AnalyticMultiInkModel::Orange()});
    KvTrafoList fiveXYZ;
    fiveXYZ.AddBack(&five, false);
    fiveXYZ.AddBack(new KvDefaultColorTrafo(kLab, kXYZ), true);
    for (const Case& c : {cases[0], cases[1]})
    {
        SCOPED_TRACE(c.metric);
        KvInvColorTrafoBuilder builder(c.metric, nullptr, nullptr, false);
        KvSmartPtr<KvTrafo> inverse(builder.New(&fiveXYZ), true);
        auto* list = dynamic_cast<KvTrafoList*>(inverse.Get());
        ASSERT_NE(list, nullptr);
        auto* cie = dynamic_cast<KvInvColorTrafoCIESeparation*>(list->GetTrafo(0));
        ASSERT_NE(cie, nullptr);
        EXPECT_EQ(cie->GetRefTrafo()->GetDstType(five.GetSrcType()), c.space);
    }
}

TEST_F(InvStrategies, BuilderMultiColourAndLabXInverses)
{
    // Seven channels with a generation of method 1: the multi-colour inverse.
    KvSmartPtr<AnalyticMultiInkModel> seven = Own(new AnalyticMultiInkModel);
    KvSmartPtr<KvMultiColorGeneration> mc = Own(new KvMultiColorGeneration(1));
    KvInvColorTrafoBuilder builder(-1, nullptr, mc.Get(), false);
    KvSmartPtr<KvTrafo> inv(builder.New(seven.Get()), true);
    auto* list = dynamic_cast<KvTrafoList*>(inv.Get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 1);
    auto* cie = dynamic_cast<KvInvColorTrafoCIESeparation*>(list->GetTrafo(0));
    ASSERT_NE(cie, nullptr);
    EXPECT_EQ(inv->GetDstDim(3), 7);
    const KvVector d = inv->Transform(KvVector(3, kLab, 60, 40, 50));
    EXPECT_EQ(d.GetDim(), 7);

    // With a separation the multi-colour inverse also inverts through it; where extra
    // inks are used, the black is the separation's and the CMY stay below its CMY + 10.
    KvSmartPtr<KvColorSeparationBase> gcr(
        KvColorSeparationBase::New("GCR", CMYK(100, 100, 100, 100), 0, 100, 300), true);
    KvInvColorTrafoBuilder withSep(-1, gcr.Get(), nullptr, false);
    KvSmartPtr<KvTrafo> sepInv(withSep.New(seven.Get()), true);
    auto* sepList = dynamic_cast<KvTrafoList*>(sepInv.Get());
    ASSERT_NE(sepList, nullptr);
    auto* cieSep = dynamic_cast<KvInvColorTrafoCIESeparation*>(sepList->GetTrafo(0));
    ASSERT_NE(cieSep, nullptr);
    ASSERT_NE(cieSep->GetSeparationInverse(), nullptr);
    KvVector withOrange(7, seven->GetSrcType(), 0, 60, 80, 10);
    withOrange[4] = 70;
    const KvVector orange = seven->Transform(withOrange);
    const KvVector viaSep = cieSep->GetSeparationInverse()->Transform(orange);
    const KvVector found = sepInv->Transform(orange);
    ASSERT_EQ(found.GetDim(), 7);
    ASSERT_GT(found.Max(4), 1.0);
    EXPECT_NEAR(found[3], viaSep[3], 1e-9);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(found[i], std::min(100.0, viaSep[i] + 10.0) + 1e-9);
    EXPECT_LT(DeltaE00(seven->Transform(found), orange), 1.0);

    // LabX: the fourth value becomes the black of the CMY search.
    KvInvColorTrafoBuilder plain(-1, nullptr, nullptr, false);
    KvSmartPtr<KvTrafoList> labX(plain.NewLabX(fCMYK.Get()), true);
    ASSERT_EQ(labX->Size(), 2);
    KvVector x(4, KvSig("LabX"), 60, 10, 10, 30);
    const KvVector got = labX->Transform(x);
    EXPECT_DOUBLE_EQ(got[3], 30.0);
    // A plain Lab colour passes the reference (the white) unchanged.
    EXPECT_DOUBLE_EQ(labX->Transform(KvVector(3, kLab, 60, 10, 10))[3], 0.0);
}

namespace
{
// An inverse that records the settings a smooth-link build gives it and answers with its
// start colour, so that the level walk can be watched without the cost of searches. A
// call told that its start is its answer counts as answered; the start handed in must
// be what the same target was answered last (else it counts as misplaced).
class RecordingInverse : public KvInvColorTrafoEx
{
public:
    void SetMaxDelta(double d) override
    {
        if (!inStart) maxDeltas.push_back(d);
        KvInvColorTrafoEx::SetMaxDelta(d);
    }
    void SetMinDelta(double d) override
    {
        minDeltas.push_back(d);
        KvInvColorTrafoEx::SetMinDelta(d);
    }
    void SetMaxError(double e) override
    {
        maxErrors.push_back(e);
        KvInvColorTrafoEx::SetMaxError(e);
    }
    KvVector Transform(const KvVector& target) override
    {
        SetTargetColor(target);
        ++searches;
        std::vector<double> key(target.Buffer(), target.Buffer() + target.GetDim());
        if (GetStartIsAnswer())
        {
            ++answered;
            const auto last = answers.find(key);
            if (last == answers.end() || last->second.GetDim() != GetStartColor().GetDim() ||
                last->second.DistanceMax(GetStartColor()) > 1e-9)
                ++misplaced;
        }
        KvVector r;
        if (GetStartColor().GetDim() > 0)
            r = GetStartColor();
        else
        {
            inStart = true;
            r = KvInvColorTrafoEx::CalcStartColor();
            inStart = false;
        }
        answers[key] = r;
        return r;
    }
    bool inStart = false;
    std::vector<double> maxDeltas, minDeltas, maxErrors;
    long searches = 0, answered = 0, misplaced = 0;
    std::map<std::vector<double>, KvVector> answers;
};

// The grid sizes of the refined levels, from the largest steps set per level.
std::vector<int> RefinedLevels(const RecordingInverse& inv, double range)
{
    std::vector<int> levels;
    for (size_t i = 0; i + 1 < inv.maxDeltas.size(); ++i)
        levels.push_back(static_cast<int>(std::lround(range / inv.maxDeltas[i])));
    return levels;
}

struct Recorder : KvProgress
{
    void DoProgress(double f) override { fractions.push_back(f); }
    std::vector<double> fractions;
};
} // namespace

TEST_F(InvStrategies, SmoothLinkWalksTheGridLevels)
{
    struct Case
    {
        bool rgb;
        int gridType;
        std::vector<int> refined;
        int final;
        long searches, answered;
    };
    // Searches: the start model's samples (gs^n), then every node of each refined level;
    // CMYK leaves out the nodes at full black beyond the first level (9^4 - 9^3 = 5832),
    // RGB adds its exact black and white. Answered without a search: the first level's
    // nodes (the samples) and the nodes a finer level shares with the level before it
    // (5^4 - 5^3 = 500 for CMYK, 5^3 and 9^3 for RGB).
    const Case cases[] = {{false, 0, {5, 9}, 17, 625 + 625 + 5832, 625 + 500},
                          {false, -1, {5}, 17, 625 + 625, 625},
                          {false, -4, {3}, 17, 81 + 81, 81},
                          {true, 0, {5, 9, 17}, 33, 125 + 125 + 729 + 4913 + 2, 125 + 125 + 729},
                          {true, -1, {5, 9}, 33, 125 + 125 + 729 + 2, 125 + 125},
                          {true, -4, {5}, 33, 125 + 125 + 2, 125}};
    for (const Case& c : cases)
    {
        KvTrafo* model = c.rgb ? static_cast<KvTrafo*>(fRGB.Get()) : fCMYK.Get();
        const double range = c.rgb ? 255.0 : 100.0;
        KvSmartPtr<RecordingInverse> inv = Own(new RecordingInverse);
        inv->SetRefTrafo(model, false);
        KvSmartPtr<KvTrafoList> chain = Own(new KvTrafoList);
        chain->AddBack(model, false);
        chain->AddBack(inv.Get(), false);
        Recorder progress;
        KvSmartPtr<KvLinkGenericTrafo> link(
            NewTrafoToSmoothLink(chain.Get(), inv.Get(), c.gridType, &progress), true);
        ASSERT_NE(link.Get(), nullptr);
        EXPECT_EQ(RefinedLevels(*inv, range), c.refined) << c.rgb << " " << c.gridType;
        EXPECT_EQ(link->GetGridSize(0), c.final);
        EXPECT_EQ(inv->searches, c.searches);
        EXPECT_EQ(inv->answered, c.answered) << c.rgb << " " << c.gridType;
        EXPECT_EQ(inv->misplaced, 0) << c.rgb << " " << c.gridType;
        EXPECT_FALSE(inv->GetStartIsAnswer());
        ASSERT_FALSE(progress.fractions.empty());
        EXPECT_EQ(progress.fractions.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));
        // The refined nodes are the whole of the refinement's share (0.2 to 1): its last
        // report lies less than ten nodes short of the end.
        ASSERT_GE(progress.fractions.size(), 2u);
        EXPECT_GT(progress.fractions[progress.fractions.size() - 2], 0.95);
    }
}

// The smooth start model of a chain whose channel count changes (RGB to CMYK) is fitted
// with method word 0xA03 over the start grid (5 points at grid type -4). An inverse that
// answers its start colour changes nothing in the refinement, so the link's values on
// the start grid are that model's (within 0.25 of 100 after the upsampling; a fit with
// 0x204 lies 26 away).
TEST_F(InvStrategies, SmoothLinkStartsFromTheFittedModel)
{
    KvSmartPtr<RecordingInverse> inv = Own(new RecordingInverse);
    inv->SetRefTrafo(fCMYK.Get(), false);
    KvSmartPtr<KvTrafoList> chain = Own(new KvTrafoList);
    chain->AddBack(fRGB.Get(), false);
    chain->AddBack(inv.Get(), false);
    const KvMatrix grid = KvGetColorGrid(kRGB, 5);
    const KvMatrix results = chain->TransformMatrix(grid, nullptr);
    KvSmartPtr<KvTrafo> start(NewColorInterpolationTrafo(grid, results, 0xA03, 0, nullptr), true);
    KvSmartPtr<KvLinkGenericTrafo> link(NewTrafoToSmoothLink(chain.Get(), inv.Get(), -4, nullptr),
                                        true);
    ASSERT_NE(link.Get(), nullptr);
    double worst = 0.0;
    for (int k = 1; k + 1 < grid.Width(); k += 7)
    {
        const KvVector node = grid.GetColVector(k);
        worst = std::max(worst, link->Transform(node).DistanceMax(start->Transform(node)));
    }
    EXPECT_LE(worst, 0.25);
}

TEST_F(InvStrategies, SmoothLinkSettingsDuringAndAfterTheBuild)
{
    KvSmartPtr<RecordingInverse> inv = Own(new RecordingInverse);
    inv->SetRefTrafo(fCMYK.Get(), false);
    inv->SetMaxDelta(12.0);
    inv->maxDeltas.clear();
    KvSmartPtr<KvTrafoList> chain = Own(new KvTrafoList);
    chain->AddBack(fCMYK.Get(), false);
    chain->AddBack(inv.Get(), false);
    KvSmartPtr<KvLinkGenericTrafo> link(NewTrafoToSmoothLink(chain.Get(), inv.Get(), -1, nullptr),
                                        true);
    // A small grid: smallest step 0.004 x range and error limit 0.5 while it runs.
    ASSERT_GE(inv->minDeltas.size(), 2u);
    EXPECT_DOUBLE_EQ(inv->minDeltas.front(), 0.4);
    EXPECT_DOUBLE_EQ(inv->maxErrors.front(), 0.5);
    EXPECT_DOUBLE_EQ(inv->GetMaxError(), gInvColorDefaultErrLimit);
    EXPECT_DOUBLE_EQ(inv->GetMinDelta(), 0.1);
    EXPECT_DOUBLE_EQ(inv->GetMaxDelta(), 12.0);
    EXPECT_EQ(inv->GetStartColor().GetDim(), 0);

    // At the default grid size the inverse keeps its own limits while it runs.
    KvSmartPtr<RecordingInverse> atDefault = Own(new RecordingInverse);
    atDefault->SetRefTrafo(fCMYK.Get(), false);
    KvSmartPtr<KvTrafoList> chain0 = Own(new KvTrafoList);
    chain0->AddBack(fCMYK.Get(), false);
    chain0->AddBack(atDefault.Get(), false);
    atDefault->minDeltas.clear();
    atDefault->maxErrors.clear();
    KvSmartPtr<KvLinkGenericTrafo> link0(
        NewTrafoToSmoothLink(chain0.Get(), atDefault.Get(), 0, nullptr), true);
    EXPECT_EQ(atDefault->maxErrors, std::vector<double>{-1.0});
    EXPECT_EQ(atDefault->minDeltas.size(), 1u);

    EXPECT_EQ(NewTrafoToSmoothLink(nullptr, inv.Get(), 0, nullptr), nullptr);
    EXPECT_EQ(NewTrafoToSmoothLink(chain.Get(), nullptr, 0, nullptr), nullptr);
}

namespace
{
// Round-trip figures of an inverse over n in-gamut colours: device -> Lab -> inverse ->
// device -> Lab. ORVIK_ROUNDTRIP_COUNT raises n (the figures of the issue use 10^4 in a
// Release build).
struct RoundTrip
{
    double mean = 0.0;
    double max = 0.0;
    double maxInk = 0.0;
};

int RoundTripCount()
{
    const char* env = std::getenv("ORVIK_ROUNDTRIP_COUNT");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 150;
}

// Fixed pseudo-random values 0..1.
struct Lcg
{
    unsigned long long s = 12345;
    double Next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

RoundTrip Measure(KvTrafo* model, KvTrafo* inverse, KvColorSeparationBase* separation, int n,
                  double range)
{
    RoundTrip r;
    Lcg rnd;
    for (int i = 0; i < n; ++i)
    {
        KvVector d(3, separation ? kCMY : kRGB, range * rnd.Next(), range * rnd.Next(),
                   range * rnd.Next());
        if (separation) d = separation->CMY2CMYK(d);
        const KvVector lab = model->Transform(d);
        const KvVector back = inverse->Transform(lab);
        const double e = DeltaE00(model->Transform(back), lab);
        r.mean += e / n;
        r.max = std::max(r.max, e);
        r.maxInk = std::max(r.maxInk, back.Sum());
    }
    return r;
}
} // namespace

TEST_F(InvStrategies, BuilderInversesRoundTripOnTheAnalyticModels)
{
    const int n = RoundTripCount();

    KvSmartPtr<KvColorSeparationBase> gcr(
        KvColorSeparationBase::New("GCR", CMYK(100, 100, 100, 100), 0, 100, 300), true);
    KvInvColorTrafoBuilder withSep(KvColorDifference::kDeltaE2000, gcr.Get(), nullptr, false);
    KvSmartPtr<KvTrafo> cmykInv(withSep.New(fCMYK.Get()), true);
    const RoundTrip cmyk = Measure(fCMYK.Get(), cmykInv.Get(), gcr.Get(), n, 100.0);
    std::printf("CMYK GCR 2 TAC 300, %d colours: mean dE00 %.3f, max %.3f, max ink %.2f\n", n,
                cmyk.mean, cmyk.max, cmyk.maxInk);
    EXPECT_LT(cmyk.mean, 0.5);
    EXPECT_LT(cmyk.max, 3.0);
    EXPECT_LE(cmyk.maxInk, 300.0 + 1e-6);

    KvInvColorTrafoBuilder plain(KvColorDifference::kDeltaE2000, nullptr, nullptr, false);
    KvSmartPtr<KvTrafo> rgbInv(plain.New(fRGB.Get()), true);
    const RoundTrip rgb = Measure(fRGB.Get(), rgbInv.Get(), nullptr, n, 255.0);
    std::printf("RGB, %d colours: mean dE00 %.3f, max %.3f\n", n, rgb.mean, rgb.max);
    EXPECT_LT(rgb.mean, 0.5);
    EXPECT_LT(rgb.max, 3.0);
}

TEST_F(InvStrategies, SmoothLinkRefinesTowardsTheExactInverse)
{
    KvInvColorTrafoBuilder plain(-1, nullptr, nullptr, false);
    KvSmartPtr<KvTrafoList> inverse(plain.TrafoToInvTrafoBase(fRGB.Get()), true);
    KvInvColorTrafoEx* ex = nullptr;
    for (int i = 0; i < inverse->Size() && !ex; ++i)
        ex = dynamic_cast<KvInvColorTrafoEx*>(inverse->GetTrafo(i));
    ASSERT_NE(ex, nullptr);
    KvSmartPtr<KvTrafoList> chain = Own(new KvTrafoList);
    chain->AddBack(fRGB.Get(), false);
    chain->AddList(inverse.Get(), false);
    KvSmartPtr<KvLinkGenericTrafo> link(NewTrafoToSmoothLink(chain.Get(), ex, -4, nullptr), true);
    ASSERT_NE(link.Get(), nullptr);
    EXPECT_EQ(link->GetGridSize(0), 33);
    // An RGB -> RGB link through the model and its inverse is close to the identity;
    // black and white are exact.
    Lcg rnd;
    double worst = 0.0;
    for (int i = 0; i < 40; ++i)
    {
        const KvVector rgb(3, kRGB, 255 * rnd.Next(), 255 * rnd.Next(), 255 * rnd.Next());
        worst =
            std::max(worst, DeltaE00(fRGB->Transform(link->Transform(rgb)), fRGB->Transform(rgb)));
    }
    EXPECT_LT(worst, 1.5);
    ExpectNear(link->Transform(KvVector(3, kRGB, 0, 0, 0)), {0, 0, 0}, 0.1);
    ExpectNear(link->Transform(KvVector(3, kRGB, 255, 255, 255)), {255, 255, 255}, 0.1);
}

TEST_F(InvStrategies, IterateDeviceDataCorrectsDriftedPatches)
{
    KvMatrix dcs(4, 3, kCMYK);
    dcs.SetColVector(0, CMYK(40, 30, 20, 10));
    dcs.SetColVector(1, CMYK(10, 60, 50, 0));
    dcs.SetColVector(2, CMYK(70, 20, 10, 20));
    KvMatrix target(3, 3, kLab), measured(3, 3, kLab);
    for (int i = 0; i < 3; ++i)
    {
        const KvVector t = KvColorConversion(kLab, fCMYK->Transform(dcs.GetColVector(i)));
        target.SetColVector(i, t);
        // Patch 1 printed within the tolerance, the others drifted.
        KvVector m = t;
        m[0] += i == 1 ? 0.3 : 3.0;
        m[2] += i == 1 ? 0.0 : -2.0;
        measured.SetColVector(i, m);
    }
    KvIterateDCSData iterate(-1, 0.5);
    KvMatrix aims;
    const KvMatrix out =
        iterate.OptimizeDCSData(fCMYK.Get(), dcs, measured, target, &aims, nullptr);
    ASSERT_EQ(out.Width(), 3);
    ExpectNear(out.GetColVector(1), {10, 60, 50, 0});
    for (int i : {0, 2})
    {
        // The correction aims at the target moved against the drift.
        const KvVector got = KvColorConversion(kLab, fCMYK->Transform(out.GetColVector(i)));
        const KvVector t = target.GetColVector(i);
        EXPECT_NEAR(got[0], t[0] - 3.0, 0.3);
        EXPECT_NEAR(got[2], t[2] + 2.0, 0.3);
        EXPECT_NEAR(aims.GetColVector(i)[0], t[0] - 3.0, 1e-9);
    }
    EXPECT_EQ(
        ErrorOf([&] { iterate.OptimizeDCSData(nullptr, dcs, measured, target, nullptr, nullptr); }),
        3u);
}

TEST_F(InvStrategies, ParameterLimitsFollowTheDeviceRange)
{
    KvInvColorTrafoOptimizeCMY cmy;
    cmy.SetRefTrafo(fCMYK.Get(), false);
    ExpectNear(cmy.AdjustParam(Vec3(-5, 50, 120)), {0, 50, 100});
    KvInvColorTrafoOptimizeCMY rgb;
    rgb.SetRefTrafo(fRGB.Get(), false);
    ExpectNear(rgb.GetRefVector(), {127.5, 127.5, 127.5});
    ExpectNear(rgb.AdjustParam(Vec3(300, -1, 128)), {255, 0, 128});
}

TEST_F(InvStrategies, ExtraInksOfAReferenceInAnotherColourSpace)
{
    KvSmartPtr<AnalyticMultiInkModel> seven = Own(new AnalyticMultiInkModel);
    KvInvColorTrafoOptimizeCMY inv;
    inv.SetRefTrafo(seven.Get(), false);
    // The same seven channels under a colour type other than the device's: the extra
    // inks of the start come from the CIE separation of the target, a larger reference
    // amount kept up to 1.3 s + 20 - 0.005 s^2 of the separation's amount s.
    const unsigned long other = KvSig("mc07");
    ASSERT_NE(other, seven->GetSrcType());
    KvVector ref(7, other, 10, 20, 30, 5);
    ref[4] = 95; // above the cap
    ref[5] = 0;  // below: the separation's amount
    ref[6] = 12;
    inv.SetRefVector(ref);
    KvVector mix(7, seven->GetSrcType(), 0, 50, 70, 0);
    mix[4] = 40;
    mix[6] = 5;
    const KvVector target = seven->Transform(mix);
    inv.SetTargetColor(target);

    KvCIESeparation cie(0);
    cie.Setup(seven.Get());
    const KvVector s = cie.Transform(inv.GetTargetColor());
    const KvVector start = inv.CalcStartColor();
    ASSERT_EQ(start.GetDim(), 7);
    ExpectNear(KvVector(3, 0, start[0], start[1], start[2]), {10, 20, 30});
    EXPECT_DOUBLE_EQ(start[3], 5.0);
    for (int i = 4; i < 7; ++i)
    {
        const double cap = 1.3 * s[i] + 20.0 - 0.005 * s[i] * s[i];
        const double want = ref[i] > s[i] ? std::min(ref[i], cap) : s[i];
        EXPECT_NEAR(start[i], std::clamp(want, 0.0, 100.0), 1e-9) << i;
    }
    // Channel 4 shows the cap at work.
    EXPECT_LT(1.3 * s[4] + 20.0 - 0.005 * s[4] * s[4], 95.0);
    EXPECT_GT(s[4], 0.0);

    // The separation strategy sets channels 0..3 and keeps the further ones.
    KvInvColorTrafoSeparation sep(nullptr, false);
    sep.SetRefTrafo(seven.Get(), false);
    KvVector r7(7, seven->GetSrcType(), 0, 0, 0, 0);
    r7[5] = 33;
    sep.SetRefVector(r7);
    const KvVector c = sep.Param2Color(Vec3(20, 20, 20));
    ASSERT_EQ(c.GetDim(), 7);
    EXPECT_DOUBLE_EQ(c[5], 33.0);
    EXPECT_GT(c[3], 0.0);
}

} // namespace file_KvInvColorStrategiesTest
