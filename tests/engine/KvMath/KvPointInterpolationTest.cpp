#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvListTestKit.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

namespace file_KvPointInterpolationTest
{

namespace
{

KvVector WeightsOf(KvPointInterpolation& p, const KvVector& x)
{
    long ref = 0;
    return p.CalcWeights(x, ref);
}
} // namespace

TEST(KvPointInterpolationTest, ShepardWeighsByInverseDistance)
{
    KvShepardInterpolation shepard(2, 0);
    shepard.Init(Rows({{0, 3}}, 'CMYK'), Rows({{0, 10}}, 'Lab '));
    ExpectVector(WeightsOf(shepard, Vec({1})), {0.8, 0.2});
    ExpectVector(shepard.Transform(Vec({1})), {2});
    EXPECT_EQ(shepard.Transform(Vec({1})).GetType(), static_cast<unsigned long>('Lab '));
    ExpectVector(WeightsOf(shepard, Vec({3})), {0, 1});
    ExpectVector(WeightsOf(shepard, Vec({0})), {1, 0});
    // Very near a point is not on it: 1/0.0001 against 1/8.9401.
    ExpectVector(WeightsOf(shepard, Vec({0.01})),
                 {10000 / (10000 + 1 / 8.9401), (1 / 8.9401) / (10000 + 1 / 8.9401)});
    EXPECT_EQ(shepard.GetSrcDim(), 1);
    EXPECT_EQ(shepard.GetDstType(0), static_cast<unsigned long>('Lab '));

    // Power 3: 1/1 and 1/8 at distances 1 and 2.
    shepard.SetCoefficient(3, 0);
    ExpectVector(WeightsOf(shepard, Vec({1})), {8.0 / 9.0, 1.0 / 9.0});
    // Mode 2, power -1: exp(-d^2); mode 1, power -1: exp(-d).
    shepard.SetCoefficient(-1, 2);
    double a = std::exp(-1.0), b = std::exp(-4.0);
    ExpectVector(WeightsOf(shepard, Vec({1})), {a / (a + b), b / (a + b)});
    EXPECT_NEAR(WeightsOf(shepard, Vec({1}))[0], 0.9526, 1e-4);
    shepard.SetCoefficient(-1, 1);
    a = std::exp(-1.0), b = std::exp(-2.0);
    ExpectVector(WeightsOf(shepard, Vec({1})), {a / (a + b), b / (a + b)});
    a = std::exp(-0.5), b = std::exp(-2.5);
    ExpectVector(WeightsOf(shepard, Vec({0.5})), {a / (a + b), b / (a + b)});
    shepard.SetCoefficient(2, 3);
    EXPECT_EQ(ErrorOf([&] { shepard.Transform(Vec({1})); }), 3u);

    // Equal points hit by the input share the weight.
    KvShepardInterpolation twins(2, 0);
    twins.Init(Rows({{2, 5, 2}}), Rows({{1, 7, 3}}));
    ExpectVector(WeightsOf(twins, Vec({2})), {0.5, 0, 0.5});
    // A hit source point leaves no error.
    ExpectVector(twins.CalcErrorV(Vec({5})), {0});
    EXPECT_EQ(ErrorOf([&] { twins.Transform(Vec({2, 1})); }), 7u);
}

TEST(KvPointInterpolationTest, DeltaToWeightsTypes)
{
    ExpectVector(KvShepardInterpolation::DeltaToWeights(Vec({1, 4}), 1, 0), {0.8, 0.2});
    ExpectVector(KvShepardInterpolation::DeltaToWeights(Vec({-2, 2}), 0.5, 0), {0.5, 0.5});
    ExpectVector(KvShepardInterpolation::DeltaToWeights(Vec({0, 3}), 1, 1),
                 {1 / (1 + std::exp(3.0)), std::exp(3.0) / (1 + std::exp(3.0))});
    EXPECT_EQ(ErrorOf([] { KvShepardInterpolation::DeltaToWeights(Vec({1}), 1, 2); }), 3u);
}

TEST(KvPointInterpolationTest, SmoothWeightsHalveAtTheWidth)
{
    KvSmoothInterpolation smooth(1);
    smooth.Init(Rows({{0, 1}}), Rows({{0, 3}}));
    ExpectVector(WeightsOf(smooth, Vec({0})), {2.0 / 3.0, 1.0 / 3.0});
    ExpectVector(smooth.Transform(Vec({0})), {1});
    smooth.SetWidth(2);
    // Distances 0 and 1 at width 2: 1 and 2^-0.25.
    double q = std::pow(2.0, -0.25);
    ExpectVector(WeightsOf(smooth, Vec({0})), {1 / (1 + q), q / (1 + q)});
    // Far from both points every Gaussian weight underflows: the nearest one wins.
    smooth.SetWidth(1e-3);
    ExpectVector(WeightsOf(smooth, Vec({50})), {0, 1});
    EXPECT_EQ(ErrorOf([&] { smooth.Transform(Vec({0, 1})); }), 7u);
    smooth.SetWidth(0);
    EXPECT_EQ(ErrorOf([&] { smooth.Transform(Vec({0})); }), 3u);
    KvSmoothInterpolation single(1);
    single.Init(Rows({{4}}), Rows({{9}}));
    ExpectVector(WeightsOf(single, Vec({5})), {1});
}

TEST(KvPointInterpolationTest, LinearWeightsExtrapolateOrAreCut)
{
    KvLinearPointExtrapolation extra;
    extra.Init(Rows({{0, 10}}), Rows({{0, 100}}));
    ExpectVector(WeightsOf(extra, Vec({15})), {-0.5, 1.5});
    ExpectVector(extra.Transform(Vec({15})), {150});
    KvLinearPointInterpolation inter;
    inter.Init(Rows({{0, 10}}), Rows({{0, 100}}));
    ExpectVector(WeightsOf(inter, Vec({15})), {0, 1});
    ExpectVector(WeightsOf(inter, Vec({2.5})), {0.75, 0.25});

    // Three points of a plane reproduce any input in their affine hull.
    KvLinearPointExtrapolation plane;
    plane.Init(Rows({{0, 1, 0}, {0, 0, 1}}), Rows({{0, 1, 2}}));
    ExpectVector(WeightsOf(plane, Vec({0.25, 0.5})), {0.25, 0.25, 0.5});
    ExpectVector(plane.CalcErrorV(Vec({2, -1})), {0, 0}, 1e-12);
    EXPECT_EQ(ErrorOf([&] { plane.Transform(Vec({0.5})); }), 23u);

    KvLinearPointExtrapolation one;
    one.Init(Rows({{4}}), Rows({{9}}));
    ExpectVector(WeightsOf(one, Vec({-3})), {1});
    KvLinearPointExtrapolation none;
    EXPECT_EQ(WeightsOf(none, Vec({1})).GetDim(), 0);
    EXPECT_EQ(ErrorOf([&] { none.Transform(Vec({1})); }), 7u);
    EXPECT_EQ(ErrorOf([&] { none.Init(Rows({{1, 2}}), Rows({{1}})); }), 23u);
}

TEST(KvPointInterpolationTest, GeneralWeightsAreAConvexCombinationThatHitsTheInput)
{
    KvGeneralInterpolation general(0.001, 100);
    general.Init(Rows({{5}, {7}}), Rows({{1}}));
    ExpectVector(WeightsOf(general, Vec({0, 0})), {1});
    EXPECT_NEAR(general.GetDelta(), std::sqrt(74.0), 1e-12);
    general.Init(Rows({{1, 1, 1}, {2, 2, 2}}), Rows({{0, 3, 6}}));
    ExpectVector(WeightsOf(general, Vec({1, 2})), {1.0 / 3, 1.0 / 3, 1.0 / 3});

    // Five points of a square: more points than an affine basis, so the iteration runs.
    KvMatrix square = Rows({{0, 1, 0, 1, 0.5}, {0, 0, 1, 1, 0.5}});
    general.Init(square, Rows({{0, 1, 2, 3, 1.5}}));
    for (KvVector x : {Vec({0.25, 0.5}), Vec({0.9, 0.1}), Vec({0.5, 0.5}), Vec({0.3, 0.7})})
    {
        KvVector w = WeightsOf(general, x);
        EXPECT_NEAR(w.Sum(), 1.0, 1e-12);
        EXPECT_GE(w.Min(), 0.0);
        EXPECT_LE(general.GetDelta(), 0.001);
        EXPECT_LE((general.CalcSrcPoint(w) - x).Length(), 0.001 + 1e-12);
        EXPECT_LE(general.GetIter(), 100);
    }
    // Outside the hull the interpolation stays convex; the extrapolation reaches out.
    KvVector w = WeightsOf(general, Vec({1.5, 0.5}));
    EXPECT_GE(w.Min(), 0.0);
    EXPECT_GT(general.GetDelta(), 0.4);
    KvGeneralExtrapolation extra(0.001, 100);
    extra.Init(square, Rows({{0, 1, 2, 3, 1.5}}));
    KvVector we = WeightsOf(extra, Vec({1.5, 0.5}));
    EXPECT_NEAR(we.Sum(), 1.0, 1e-12);
    EXPECT_LT(we.Min(), 0.0);
    EXPECT_LT(extra.GetDelta(), general.GetDelta());

    // Fewer points than channels + 2: the cut affine weights.
    general.Init(Rows({{0, 10}}), Rows({{0, 1}}));
    ExpectVector(WeightsOf(general, Vec({15})), {0, 1});
    EXPECT_DOUBLE_EQ(general.GetDelta(), 5.0);
    EXPECT_EQ(ErrorOf([&] { general.Transform(Vec({1, 2})); }), 23u);

    KvGeneralInterpolation start(0.001, 10);
    ExpectVector(start.CalcStartWeights(Rows({{0, 3}}), Vec({1}), 0), {0.8, 0.2});
    KvVector clamp = Vec({-1, 2, 1});
    start.AdjustWeights(clamp);
    ExpectVector(clamp, {0, 0.5, 0.5});
    KvVector loose = Vec({-1, 2, 1});
    extra.AdjustWeights(loose);
    ExpectVector(loose, {-0.5, 1, 0.5});
}

TEST(KvPointInterpolationTest, CombinedAddsInterpolatedResidualsToTheModel)
{
    KvSmartPtr<KitTrafo> identity(new KitTrafo(1, 1, 0), true);
    KvSmartPtr<KvShepardInterpolation> shepard(new KvShepardInterpolation(2, 0), true);
    shepard->Init(Rows({{0, 10}}), Rows({{1, 12}}, 'Lab '));
    KvCombinedInterpolation combined(shepard.Get(), identity.Get(), false);
    EXPECT_EQ(shepard->RefCount(), 2);
    KvVector y = combined.Transform(Vec({5}));
    ExpectVector(y, {6.5});
    EXPECT_EQ(y.GetType(), static_cast<unsigned long>('Lab '));
    ExpectVector(combined.Transform(Vec({10})), {12});
    EXPECT_EQ(combined.GetDstType(0), static_cast<unsigned long>('Lab '));

    combined.SetWeightTrafo(nullptr, false);
    EXPECT_EQ(shepard->RefCount(), 1);
    ExpectVector(combined.Transform(Vec({5})), {5});
    combined.SetWeightTrafo(shepard.Get(), false);
    combined.SetFuncTrafo(nullptr, false);
    ExpectVector(combined.Transform(Vec({5})), {6.5});
    combined.SetWeightTrafo(nullptr, false);
    EXPECT_EQ(ErrorOf([&] { combined.Transform(Vec({5})); }), 2u);
}

TEST(KvPointInterpolationTest, GeneralIterationWorkedNumbers)
{
    // Four points on a line, more than an affine basis needs: start weights by inverse
    // squared distance, then pseudo-inverse steps with line search.
    KvMatrix line = Rows({{0, 1, 2, 3}});
    KvGeneralInterpolation general(0.001, 100);
    general.Init(line, Rows({{0, 10, 20, 30}}));
    ExpectVector(WeightsOf(general, Vec({0.7})), {0.3, 0.7, 0, 0}, 1e-12);
    EXPECT_EQ(general.GetIter(), 4);
    EXPECT_LT(general.GetDelta(), 1e-12);
    // Below the hull the convex weights stop at the first point after three stalls.
    ExpectVector(WeightsOf(general, Vec({-0.5})), {1, 0, 0, 0}, 1e-12);
    EXPECT_EQ(general.GetIter(), 5);
    EXPECT_DOUBLE_EQ(general.GetDelta(), 0.5);
    // Two iterations leave a miss above 1e-9: the coordinate-wise refinement ends it.
    KvGeneralInterpolation short_(1e-9, 2);
    short_.Init(line, line);
    ExpectVector(WeightsOf(short_, Vec({0.7})), {0.3, 0.7, 0, 0}, 1e-12);
    EXPECT_EQ(short_.GetIter(), 2);
    // The extrapolation reaches the point outside with weights beyond 0..1.
    KvGeneralExtrapolation extra(0.001, 100);
    extra.Init(line, line);
    ExpectVector(
        WeightsOf(extra, Vec({-0.5})),
        {1.149957428693061, 0.060131971051511274, -0.0701362281822052, -0.13995317156236697}, 1e-9);
    // It hits the point in the second iteration; rounding may need one more step to
    // stop.
    EXPECT_LT(extra.GetDelta(), 1e-12);
    EXPECT_LE(extra.GetIter(), 3);

    // One refinement step from equal weights.
    KvGeneralInterpolation refine(1e-6, 1);
    KvVector w = Vec({0.25, 0.25, 0.25, 0.25});
    refine.OptimizeWeights(line, Vec({0.7}), w);
    ExpectVector(w,
                 {0.3452380952380953, 0.4855889724310778, 0.08458646616541354, 0.08458646616541354},
                 1e-12);
    EXPECT_NEAR(refine.GetDelta(), 0.20852130325814539, 1e-12);
}

TEST(KvPointInterpolationTest, GeneralIterationStepsTable)
{
    // Weights, iterations and remaining miss over the points 0, 1, 2, 3, 5 after a
    // bounded number of iterations: every step of the iteration (start weights, step,
    // line search and its clamping, acceptance threshold, early stop) shows in them.
    struct Case
    {
        bool extrapolate;
        double x, errLimit;
        int maxIter;
        std::vector<double> w;
        int iter;
        double delta;
    } cases[] = {
        {false,
         1.3,
         0.5,
         1,
         {0.031961241017636, 0.75925799143911, 0.144438082229524, 0.034923791233405,
          0.029418894080325},
         1,
         0},
        {false,
         4.2,
         0.001,
         1,
         {0, 0.015272310065335, 0.065782941916634, 0.270688848535215, 0.648255899482817},
         1,
         0.0001842369183294723},
        {false,
         4.2,
         0.5,
         3,
         {0, 0.013229791740205, 0.066191316625485, 0.274253441581362, 0.646325450052947},
         2,
         0},
        {false,
         2.9,
         0.2,
         2,
         {0.018356480699061, 0.013920595049102, 0.017089367804613, 0.950633556447224, 0},
         2,
         0},
        {false, -0.4, 0.01, 4, {1, 0, 0, 0, 0}, 4, 0.4},
        {true,
         2.9,
         0.2,
         2,
         {0.014933987768824, 0.011706552430722, 0.01619732863604, 0.964955932762436,
          -0.007793801598022},
         2,
         0},
    };
    for (const Case& c : cases)
    {
        KvGeneralInterpolation inter(c.errLimit, c.maxIter);
        KvGeneralExtrapolation extra(c.errLimit, c.maxIter);
        KvGeneralInterpolation& general = c.extrapolate ? extra : inter;
        general.Init(Rows({{0, 1, 2, 3, 5}}), Rows({{0, 1, 2, 3, 5}}));
        SCOPED_TRACE(c.x);
        ExpectVector(WeightsOf(general, Vec({c.x})), c.w, 1e-9);
        EXPECT_EQ(general.GetIter(), c.iter);
        EXPECT_NEAR(general.GetDelta(), c.delta, 1e-9);
    }
}

} // namespace file_KvPointInterpolationTest
