#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KvLutTestKit.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"

namespace file_KvInterpolationTest
{

namespace
{
KvVector Vec(std::initializer_list<double> values)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), 0, v.data());
}

KvArray<int> Grid(std::initializer_list<int> points)
{
    std::vector<int> v(points);
    return KvArray<int>(v.data(), static_cast<int>(v.size()));
}

void ExpectVector(const KvVector& got, const std::vector<double>& want, double tol = 1e-12)
{
    ASSERT_EQ(got.GetDim(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[static_cast<int>(i)], want[i], tol) << "entry " << i;
}

KvVector Weights(int method, const KvVector& x)
{
    KvHyperSquareWeights weights(method);
    return weights.Transform(x);
}

// ---------------------------------------------------------------------------------------
// Corner weights

struct WeightCase
{
    int method;
    std::vector<double> point;
    std::vector<double> weights;
};

TEST(KvHyperSquareWeights, WorkedPointsOfEveryMethod)
{
    std::vector<double> m2(16, 0.0), m4(16, 0.0);
    m2[0] = m2[1] = 0.35;
    for (int c : {2, 3, 6, 7, 14, 15})
        m2[c] = 0.05;
    for (int c : {0, 1, 6, 7})
        m4[c] = 0.0875;
    m4[2] = m4[3] = 0.0125;
    m4[4] = m4[5] = 0.2625;
    m4[14] = m4[15] = 0.05;
    const WeightCase cases[] = {
        {0, {0.25, 0.5}, {0.375, 0.375, 0.125, 0.125}},
        {0, {0.3}, {0.7, 0.3}},
        {1, {0.2, 0.7}, {0.3, 0.5, 0, 0.2}},
        {1, {0.5, 0.5}, {0.5, 0, 0, 0.5}}, // equal coordinates keep the axis order
        {1, {0.1, 0.6, 0.3}, {0.4, 0, 0.3, 0.2, 0, 0, 0, 0.1}},
        {2, {0.1, 0.2, 0.3, 0.5}, m2},
        {2, {0.2, 0.7}, {0.3, 0.5, 0, 0.2}}, // up to three coordinates: method 1
        {3, {0.25, 0.5}, {0.5, 0.25, 0, 0.25}},
        {3, {0, 0}, {1, 0, 0, 0}}, // falls back to method 1
        {4, {0.5, 0.5, 0.5}, {0.5, 0, 0, 0, 0, 0, 0, 0.5}},
        {4, {0.25, 0.5, 0.5}, {0.375, 0.125, 0.125, 0.125, 0, 0, 0, 0.25}},
        {4, {0.1, 0.8, 0.3, 0.5}, m4},
        {4, {0.25, 0.5}, {0.375, 0.375, 0.125, 0.125}}, // below three axes: multilinear
    };
    for (const WeightCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " point " << c.point[0]);
        KvVector x(static_cast<int>(c.point.size()), KvSig("CMYK"), c.point.data());
        KvVector w = Weights(c.method, x);
        ExpectVector(w, c.weights);
        EXPECT_EQ(w.GetType(), 0u); // weights carry no colour type
    }
}

// Inside the unit hypercube every method gives non-negative weights summing to 1 that
// reproduce the point, hence every affine function of it.
TEST(KvHyperSquareWeights, EveryMethodReproducesLinearFunctions)
{
    std::mt19937 random(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int method = 0; method <= 4; ++method)
        for (int n = 1; n <= 6; ++n)
            for (int trial = 0; trial < 50; ++trial)
            {
                SCOPED_TRACE(testing::Message() << "method " << method << " n " << n);
                KvVector x(n, 0);
                for (int k = 0; k < n; ++k)
                    x[k] = trial == 0 ? 0.5 : unit(random); // the centre is a corner case
                if (trial == 1) x[n - 1] = x[0];            // ties
                KvVector w = Weights(method, x);
                ASSERT_EQ(w.GetDim(), 1 << n);
                std::vector<double> slope(n);
                for (int k = 0; k < n; ++k)
                    slope[k] = 0.5 + k;
                double sum = 0.0, f = 0.0, want = 0.25;
                std::vector<double> reproduced(n, 0.0);
                for (int c = 0; c < (1 << n); ++c)
                {
                    EXPECT_GE(w[c], -1e-12) << "corner " << c;
                    sum += w[c];
                    double fc = 0.25;
                    for (int k = 0; k < n; ++k)
                    {
                        int bit = (c >> (n - 1 - k)) & 1;
                        reproduced[k] += w[c] * bit;
                        fc += slope[k] * bit;
                    }
                    f += w[c] * fc;
                }
                for (int k = 0; k < n; ++k)
                {
                    EXPECT_NEAR(reproduced[k], x[k], 1e-12);
                    want += slope[k] * x[k];
                }
                EXPECT_NEAR(sum, 1.0, 1e-12);
                EXPECT_NEAR(f, want, 1e-12);
            }
}

TEST(KvHyperSquareWeights, MultilinearExtrapolatesOutsideTheCube)
{
    ExpectVector(KvHyperSquareWeights::NeugebauerWeights(Vec({1.5})), {-0.5, 1.5});
}

TEST(KvHyperSquareWeights, UnknownMethodIsError1)
{
    for (int method : {5, -1})
    {
        KvHyperSquareWeights weights(method);
        EXPECT_EQ(ErrorOf([&] { weights.Transform(Vec({0.5})); }), 1u) << method;
    }
    KvHyperSquareWeights weights(5);
    weights.SetMethod(1);
    EXPECT_EQ(weights.GetMethod(), 1);
    ExpectVector(weights.Transform(Vec({0.25})), {0.75, 0.25});
}

TEST(KvHyperSquareWeights, PointWithoutCoordinates)
{
    ExpectVector(Weights(0, KvVector()), {1.0});
    ExpectVector(Weights(4, KvVector()), {1.0});
    EXPECT_EQ(Weights(1, KvVector()).GetDim(), 0);
    EXPECT_EQ(Weights(2, KvVector()).GetDim(), 0);
    EXPECT_EQ(ErrorOf([] { Weights(3, KvVector()); }), 23u);
}

TEST(KvHyperSquareWeights, WeightsIntoABufferMatchTheVectors)
{
    // Every method and 1..6 coordinates (random points, some outside the cube): the
    // buffer form gives the vector form's values bit for bit, and -1 without room.
    std::mt19937 rng(65);
    std::uniform_real_distribution<double> u(-0.2, 1.2);
    for (int method = 0; method <= 4; ++method)
        for (int n = 1; n <= 6; ++n)
            for (int trial = 0; trial < 20; ++trial)
            {
                std::vector<double> x(n);
                for (double& v : x)
                    v = trial == 0 ? 0.5 : u(rng);
                KvVector xv(n, 0, x.data());
                KvHyperSquareWeights weights(method);
                KvVector expected;
                if (ErrorOf([&] { expected = weights.Transform(xv); }) != 0u) continue;
                std::vector<double> out(64, -7.0);
                const int m = weights.Weights(x.data(), n, out.data(), 64);
                ASSERT_EQ(m, expected.GetDim()) << method << " " << n;
                for (int i = 0; i < m; ++i)
                    EXPECT_EQ(out[i], expected[i]) << method << " " << n << " " << i;
                std::vector<double> small(64, -7.0);
                EXPECT_EQ(weights.Weights(x.data(), n, small.data(), (1 << n) - 1), -1);
                EXPECT_EQ(small[0], -7.0);
            }
}

// The short lists of a wide cell (a simplex's corners, the multilinear corners a point
// on the cube's faces reaches) against the full list of 2^n weights, for points inside,
// on the faces (coordinates 0 and 1), at ties and outside the cube: every corner of a
// weight other than 0 is listed, ascending from corner 0, with the full list's weight bit
// for bit, every corner left out weighs 0, and the lists stay short (a simplex at most 2n
// corners, 2^f for f coordinates off the faces).
TEST(KvHyperSquareWeights, ShortListsHoldEveryCornerOfTheFullWeights)
{
    std::mt19937 rng(88);
    std::uniform_real_distribution<double> u(-0.2, 1.2);
    const double pick[] = {0.0, 1.0, 0.25, 0.5, -0.0};
    for (int method : {KvHyperSquareWeights::kNeugebauer, KvHyperSquareWeights::kTriangle,
                       KvHyperSquareWeights::kTriangleLinearForBlack})
        for (int n = 1; n <= 13; ++n)
            for (int trial = 0; trial < 12; ++trial)
            {
                std::vector<double> x(static_cast<size_t>(n));
                int off = 0; // coordinates off the faces
                for (double& v : x)
                {
                    v = trial % 3 == 0 ? u(rng) : pick[rng() % 5];
                    off += v != 0.0 && v != 1.0;
                }
                const int all = 1 << n;
                std::vector<double> full(static_cast<size_t>(all));
                KvHyperSquareWeights weights(method);
                ASSERT_EQ(weights.Weights(x.data(), n, full.data(), all), all);
                std::vector<int> corners(static_cast<size_t>(all), -1);
                std::vector<double> listed(static_cast<size_t>(all), -7.0);
                const bool simplex = method != KvHyperSquareWeights::kNeugebauer;
                const int m =
                    simplex ? weights.SimplexWeights(x.data(), n, corners.data(), listed.data(), all)
                            : KvHyperSquareWeights::ReachedNeugebauerWeights(
                                  x.data(), n, corners.data(), listed.data(), all);
                const std::string at = "method " + std::to_string(method) + " n " +
                                       std::to_string(n) + " trial " + std::to_string(trial);
                if (method == KvHyperSquareWeights::kTriangleLinearForBlack && n < 4)
                {
                    EXPECT_EQ(m, -1) << at; // the black axis needs four
                    continue;
                }
                ASSERT_GT(m, 0) << at;
                EXPECT_LE(m, simplex ? 2 * n : 1 << off) << at;
                if (simplex) EXPECT_EQ(corners[0], 0) << at;
                std::vector<bool> seen(static_cast<size_t>(all), false);
                for (int i = 0; i < m; ++i)
                {
                    const int c = corners[static_cast<size_t>(i)];
                    ASSERT_TRUE(c >= 0 && c < all) << at;
                    if (i > 0) EXPECT_GT(c, corners[static_cast<size_t>(i - 1)]) << at;
                    seen[static_cast<size_t>(c)] = true;
                    EXPECT_EQ(listed[static_cast<size_t>(i)], full[static_cast<size_t>(c)])
                        << at << " corner " << c;
                }
                for (int c = 0; c < all; ++c)
                    if (!seen[static_cast<size_t>(c)])
                        EXPECT_EQ(full[static_cast<size_t>(c)], 0.0) << at << " corner " << c;
                // Without room: nothing written.
                std::vector<double> small(static_cast<size_t>(all), -7.0);
                std::vector<int> smallCorners(static_cast<size_t>(all), -1);
                EXPECT_EQ(simplex ? weights.SimplexWeights(x.data(), n, smallCorners.data(),
                                                           small.data(), m - 1)
                                  : KvHyperSquareWeights::ReachedNeugebauerWeights(
                                        x.data(), n, smallCorners.data(), small.data(), m - 1),
                          -1)
                    << at;
                EXPECT_EQ(small[0], -7.0) << at;
            }
    // The methods without a simplex list say so.
    double x[4] = {0.1, 0.2, 0.3, 0.4}, out[64];
    int corners[64];
    for (int method : {KvHyperSquareWeights::kNeugebauer, KvHyperSquareWeights::kLinearToBorder,
                       KvHyperSquareWeights::kPyramid})
        EXPECT_EQ(KvHyperSquareWeights(method).SimplexWeights(x, 4, corners, out, 64), -1);
}

TEST(KvHyperSquareWeights, PyramidFunctions)
{
    double p[5];
    // Apex halfway: the base point is projected from the apex, h = 0.5.
    KvHyperSquareWeights::KvPyramidInterpolationWeights(0.6, 0.3, 0.25, p);
    // a' = 0.1 / 0.5 + 0.5 = 0.7, b' = -0.2 / 0.5 + 0.5 = 0.1
    EXPECT_NEAR(p[0], 0.3 * 0.9 * 0.5, 1e-15);
    EXPECT_NEAR(p[1], 0.3 * 0.1 * 0.5, 1e-15);
    EXPECT_NEAR(p[2], 0.7 * 0.9 * 0.5, 1e-15);
    EXPECT_NEAR(p[3], 0.7 * 0.1 * 0.5, 1e-15);
    EXPECT_NEAR(p[4], 0.5, 1e-15);

    // Dominant axis c at its upper face (corners 1, 3, 5, 7).
    double cube[8];
    KvHyperSquareWeights::KvCubePyramidInterpolationWeights(0.5, 0.5, 0.9, cube);
    ExpectVector(KvVector(8, 0, cube), {0.1, 0.2, 0, 0.2, 0, 0.2, 0, 0.3});
    // Dominant axis b at its lower face (corners 0, 1, 4, 5).
    KvHyperSquareWeights::KvCubePyramidInterpolationWeights(0.5, 0.2, 0.5, cube);
    ExpectVector(KvVector(8, 0, cube), {0.35, 0.15, 0, 0, 0.15, 0.15, 0, 0.2});
}

TEST(KvWeightInterpolation, NormAndClip)
{
    KvVector w = Vec({0, 0, 0, 0});
    KvWeightInterpolation::NormWeights(w);
    ExpectVector(w, {0.25, 0.25, 0.25, 0.25});
    w = Vec({1, 3});
    KvWeightInterpolation::NormWeights(w);
    ExpectVector(w, {0.25, 0.75});
    w = Vec({-1, 3});
    KvWeightInterpolation::NormWeights(w);
    ExpectVector(w, {-0.5, 1.5});

    w = Vec({-0.5, 1.5, std::numeric_limits<double>::quiet_NaN()});
    KvWeightInterpolation::ClipNegativeWeights(w);
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[1], 1.5); // no renormalisation
    EXPECT_TRUE(std::isnan(w[2]));
}

// Fixed weights over recorded destination points.
class FixedWeights : public KvWeightInterpolation
{
public:
    explicit FixedWeights(const KvVector& w) : fW(w) {}
    KvVector GetDstPoint(int i, long ref) override
    {
        fetched.push_back(i);
        EXPECT_EQ(ref, 42);
        return KvVector(2, 0x4C616220, 10.0 * (i + 1), 1.0);
    }
    KvVector CalcWeights(const KvVector&, long& ref) override
    {
        ref = 42;
        return fW;
    }
    std::vector<int> fetched;

private:
    KvVector fW;
};

TEST(KvWeightInterpolation, SumsWeightedPointsAndSkipsZeroWeights)
{
    FixedWeights t(Vec({0, 0.5, 0, 0.25}));
    KvVector y = t.Transform(Vec({0}));
    ExpectVector(y, {0.5 * 20 + 0.25 * 40, 0.75});
    EXPECT_EQ(y.GetType(), 0x4C616220u);
    EXPECT_EQ(t.fetched, (std::vector<int>{0, 1, 3})); // point 0 always fetched

    FixedWeights empty{KvVector()};
    EXPECT_EQ(ErrorOf([&] { empty.Transform(Vec({0})); }), 7u);
    EXPECT_EQ(ErrorOf([&] { empty.GetSrcPoint(0, 0); }), 1u);
}

// ---------------------------------------------------------------------------------------
// One cell

TEST(KvHyperSquareDataTrafo, InterpolatesItsCornerColumns)
{
    // Corners of a 2-input cell: f(a, b) = (1 + 2a + 4b, 10 a b).
    KvMatrix corners(2, 4, 0x4C616220);
    double f0[] = {1, 5, 3, 7};
    double f1[] = {0, 0, 0, 10};
    for (int c = 0; c < 4; ++c)
    {
        corners(0, c) = f0[c];
        corners(1, c) = f1[c];
    }
    KvHyperSquareDataTrafo t(0, corners);
    EXPECT_EQ(t.GetDstDim(2), 2);
    EXPECT_EQ(t.GetDstType(0), 0x4C616220u);
    KvVector y = t.Transform(Vec({0.25, 0.5}));
    ExpectVector(y, {1 + 0.5 + 2, 10 * 0.125});

    // The weight method is changed through the owned weights transform.
    t.GetWeightTrafo()->SetMethod(1);
    ExpectVector(t.Transform(Vec({0.25, 0.5})), {3.5, 2.5}); // corners 0, 1, 3

    // No setter of corner outputs: fitting fails.
    KvMatrix src(2, 1), dst(2, 1);
    src.Fill(0.5);
    EXPECT_EQ(ErrorOf([&] { t.OptimizePoints(src, dst, 0); }), 1u);
    KvHyperSquareTrafo bare(0);
    EXPECT_EQ(ErrorOf([&] { bare.GetDstPoint(0, 0); }), 1u);
    EXPECT_EQ(ErrorOf([&] { bare.SetDstPoint(0, Vec({1}), 0); }), 1u);
}

// One 1-input cell whose corner outputs are stored and whose multilinear weights are
// scaled by a factor (sums other than 1 reach the fitting's guards).
class ScaledCell : public KvHyperSquareTrafo
{
public:
    explicit ScaledCell(double scale) : KvHyperSquareTrafo(0), fScale(scale) {}
    KvVector GetDstPoint(int i, long) override { return KvVector(1, 0, corners[i]); }
    void SetDstPoint(int i, const KvVector& y, long) override { corners[i] = y[0]; }
    KvVector CalcWeights(const KvVector& x, long& ref) override
    {
        return KvHyperSquareTrafo::CalcWeights(x, ref) * fScale;
    }
    double corners[2] = {0.0, 0.0};

private:
    double fScale;
};

TEST(KvHyperSquareTrafo, FitSharesFollowTheWeightsWhateverTheirSum)
{
    struct Case
    {
        double scale;
        double x;
        long flags;
        double corner0, corner1;
    };
    const Case cases[] = {
        {0.0005, 0.25, 0, 1.2, 0.4},             // shares w s / (w . w) do not depend on the scale
        {0.0005, 0.25, 0x2, 0.0005, 0.0005 / 3}, // w s / max w
        {0.0, 0.25, 0, 0.0, 0.0},                // weights summing to 0: no correction
        {-1.0, 0.25, 0, 0.0, 0.0},               // or below 0
        {1.0, 1.5, 0, -0.2, 0.6},  // extrapolating weights (-0.5, 1.5): negative share
        {1.0, 1.5, 0x1, 0.0, 0.6}, // clipped into 0..1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale << " at " << c.x << " flags " << c.flags);
        ScaledCell cell(c.scale);
        KvMatrix src(1, 1), dst(1, 1);
        src(0, 0) = c.x;
        dst(0, 0) = 1.0;
        cell.OptimizePoints(src, dst, c.flags);
        EXPECT_NEAR(cell.corners[0], c.corner0, 1e-12);
        EXPECT_NEAR(cell.corners[1], c.corner1, 1e-12);
    }
}

// ---------------------------------------------------------------------------------------
// LUT transforms

TEST(KvLutTrafo, LocatesTheInputInItsCell)
{
    KitMatrixLut lut(Grid({3, 3}), 1);
    for (int node = 0; node < 9; ++node)
        lut.nodes(0, node) = node;
    long ref = -1;
    KvVector w = lut.CalcWeights(Vec({0.5, 1.0}), ref);
    EXPECT_EQ(ref, 4);
    ExpectVector(w, {0, 1, 0, 0});
    EXPECT_EQ(lut.IndexToLutIndex(1, 4), 5);
    EXPECT_EQ(lut.IndexToLutIndex(3, 0), 4);
    EXPECT_EQ(lut.IndexToLutIndex(2, 0), 3);
    ExpectVector(lut.Transform(Vec({0.5, 1.0})), {5});
    ExpectVector(lut.Transform(Vec({0.75, 0.25})), {(3 + 4 + 6 + 7) / 4.0});

    // Outside the grid the border nodes hold; NaN counts as 0.
    ExpectVector(lut.Transform(Vec({-3, 7})), {2});
    ExpectVector(lut.Transform(Vec({1.5, std::nan("")})), {6});
    ExpectVector(lut.Transform(Vec({1.0, 1.0})), {8});
}

TEST(KvLutTrafo, SingleGridPointInputIsIgnored)
{
    KitMatrixLut lut(Grid({1, 3}), 1);
    for (int node = 0; node < 3; ++node)
        lut.nodes(0, node) = 10.0 * node;
    long ref = -1;
    lut.CalcWeights(Vec({0.9, 0.75}), ref);
    EXPECT_EQ(ref, 1);
    ExpectVector(lut.Transform(Vec({0.9, 0.75})), {15});
    lut.CalcWeights(Vec({1.0, 0.75}), ref);
    EXPECT_EQ(ref, 1);
    ExpectVector(lut.Transform(Vec({1.0, 0.75})), {15});
    // Its single node stands for the lower end.
    ExpectVector(lut.GetLutSrcVector(2), {0.0, 1.0});
}

TEST(KvLutTrafo, NodePositionsWithAndWithoutBounds)
{
    KitMatrixLut lut(Grid({3, 3}), 1);
    KvVector v = lut.GetLutSrcVector(5);
    ExpectVector(v, {0.5, 1.0});
    EXPECT_EQ(v.GetType(), 0u);
    lut.InitInLutBounds(KvVector(2, 0x4C616220, 0.0, -128.0), KvVector(2, 0, 100.0, 127.0));
    v = lut.GetLutSrcVector(5);
    ExpectVector(v, {50, 127});
    EXPECT_EQ(v.GetType(), 0x4C616220u);
    ExpectVector(lut.GetSrcPoint(1, 4), {50, 127});
    // Bounds of another dimension are ignored.
    lut.InitInLutBounds(Vec({0}), Vec({100}));
    ExpectVector(lut.GetLutSrcVector(5), {0.5, 1.0});
}

TEST(KvLutTrafo, GridSizesAndFailures)
{
    KitMatrixLut lut(Grid({3, 3}), 1);
    lut.SetGridSize(4, 0);
    EXPECT_EQ(lut.GetGridPoints().GetCount(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lut.GetGridSize(k), 11);
    EXPECT_EQ(lut.GetLutSize(), 14641);
    EXPECT_EQ(ErrorOf([&] { lut.GetGridSize(4); }), 7u);

    KitMatrixLut small(Grid({3}), 1);
    EXPECT_EQ(ErrorOf([&] { small.Transform(Vec({0.5, 0.5})); }), 7u); // grid too short
    small.InitInLutBounds(Vec({2}), Vec({2}));
    EXPECT_EQ(ErrorOf([&] { small.Transform(Vec({2})); }), 22u);
    KitReadOnlyLut readOnly;
    EXPECT_EQ(ErrorOf([&] { readOnly.SetLutDstVector(0, Vec({1})); }), 1u);
    KvMatrix src(1, 1), dst(1, 1);
    src(0, 0) = 0.5;
    EXPECT_EQ(ErrorOf([&] { readOnly.OptimizePoints(src, dst, 0); }), 1u);

    EXPECT_STREQ(lut.GetTypeName(), "KvLutTrafo");
    EXPECT_EQ(lut.Cast("KvLutTrafo"), static_cast<void*>(static_cast<KvLutTrafo*>(&lut)));
    EXPECT_NE(lut.Cast("KvTrafo"), nullptr);
}

// A LUT holding an affine function of its node positions reproduces it at any input by
// every weight method, through bounds, cell location and corner numbering.
TEST(KvLutTrafo, EveryMethodReproducesAnAffineTable)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> L(0, 100), ab(-128, 127);
    auto f = [](const KvVector& p)
    { return KvVector(2, 0, 3 + 0.5 * p[0] - 0.25 * p[1] + 2 * p[2] - 0.1 * p[3], p[1] + p[3]); };
    for (int method = 0; method <= 4; ++method)
    {
        SCOPED_TRACE(method);
        KitMatrixLut lut(Grid({5, 3, 4, 2}), 2, 0, 0, method);
        KvVector lower(4, 0, 0.0, -128.0, -128.0, 0.0);
        KvVector upper(4, 0, 100.0, 127.0, 127.0, 1.0);
        lut.InitInLutBounds(lower, upper);
        lut.Fill(f);
        for (int trial = 0; trial < 200; ++trial)
        {
            KvVector x(4, 0, L(random), ab(random), ab(random), L(random) / 100);
            ExpectVector(lut.Transform(x), {f(x)[0], f(x)[1]}, 1e-9);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Fitting

struct FitCase
{
    long flags;
    double node0, node1;
};

TEST(KvLutTrafo, OneSampleFitByFlags)
{
    const FitCase cases[] = {
        {0, 1.2, 0.4},       {0x2, 1.0, 1.0 / 3}, {0x1, 1.0, 0.4},
        {0x3, 1.0, 1.0 / 3}, {0x100, 1.2, 0.4}, // one sample: the mean is the correction itself
    };
    for (const FitCase& c : cases)
    {
        SCOPED_TRACE(c.flags);
        KitMatrixLut lut(Grid({2}), 1);
        KvMatrix src(1, 1), dst(1, 1);
        src(0, 0) = 0.25;
        dst(0, 0) = 1.0;
        lut.OptimizePoints(src, dst, c.flags);
        EXPECT_NEAR(lut.nodes(0, 0), c.node0, 1e-12);
        EXPECT_NEAR(lut.nodes(0, 1), c.node1, 1e-12);
        EXPECT_EQ(lut.GetOptimizeFlags(), c.flags);
    }
    // The unclipped least-norm fit hits the sample exactly.
    KitMatrixLut lut(Grid({2}), 1);
    KvMatrix src(1, 1), dst(1, 1);
    src(0, 0) = 0.25;
    dst(0, 0) = 1.0;
    lut.OptimizePoints(src, dst, 0);
    EXPECT_NEAR(lut.Transform(Vec({0.25}))[0], 1.0, 1e-12);
}

TEST(KvLutTrafo, TwoSamplesImmediateOrCollected)
{
    // Samples 0.25 -> 1 and 0.75 -> 1 on the one cell of a 2-node LUT.
    const FitCase cases[] = {
        {0, 1.36, 0.88},   // the second sample sees the first correction
        {0x100, 0.8, 0.8}, // plain mean of (1.2, 0.4) and (0.4, 1.2)
        {0x200, 1.0, 1.0}, // means weighted by the corner weights
        {0x300, 1.0, 1.0}, // 0x200 takes precedence
    };
    for (const FitCase& c : cases)
    {
        SCOPED_TRACE(c.flags);
        KitMatrixLut lut(Grid({2}), 1);
        KvMatrix src(1, 2), dst(1, 2);
        src(0, 0) = 0.25;
        src(0, 1) = 0.75;
        dst.Fill(1.0);
        lut.OptimizePoints(src, dst, c.flags);
        EXPECT_NEAR(lut.nodes(0, 0), c.node0, 1e-12);
        EXPECT_NEAR(lut.nodes(0, 1), c.node1, 1e-12);
    }
}

TEST(KvLutTrafo, CollectedCorrectionsTouchOnlyCorrectedNodes)
{
    KitMatrixLut lut(Grid({3, 3}), 2, 0, 0x4C616220);
    lut.nodes.Fill(5.0);
    KvMatrix src(2, 1), dst(2, 1, 0x4C616220);
    src(0, 0) = 0.25;
    src(1, 0) = 0.75;
    dst(0, 0) = 7.0;
    dst(1, 0) = 3.0;
    lut.OptimizePoints(src, dst, 0x100);
    // The sample's cell is nodes 1, 2, 4, 5; the others keep their output.
    for (int node : {0, 3, 6, 7, 8})
        EXPECT_EQ(lut.nodes(0, node), 5.0) << node;
    EXPECT_NE(lut.nodes(0, 4), 5.0);
    EXPECT_EQ(lut.writes, 4);
}

TEST(KvLutTrafo, ClippedAverageOfSeparateCorrections)
{
    // Grid of 3 nodes, method 0. Samples at 0.25 (cell 0, weights 0.5/0.5, shares 1/1)
    // wanting 1, 2, 6, and one at 0.75 (cell 1) wanting 3: every correction is taken
    // against the untouched nodes (0). Node 0 keeps 1, 2, 6: mean 3, weights 1/4, 1,
    // 1/9 -> 15/7. Node 1 keeps 1, 2, 3, 6: the entry 3 equals the mean -> 3. Node 2
    // keeps 3 alone. Eight entries outgrow the first room of 3 slots.
    KvMatrix src(1, 4), dst(1, 4);
    const double at[] = {0.25, 0.25, 0.75, 0.25}, wanted[] = {1, 2, 3, 6};
    for (int i = 0; i < 4; ++i)
    {
        src(0, i) = at[i];
        dst(0, i) = wanted[i];
    }
    for (long flags : {0x400L, 0x700L, 0x401L})
    {
        KitMatrixLut lut(Grid({3}), 1);
        lut.OptimizePoints(src, dst, flags);
        EXPECT_NEAR(lut.nodes(0, 0), 15.0 / 7.0, 1e-12) << flags;
        EXPECT_NEAR(lut.nodes(0, 1), 3.0, 1e-12) << flags;
        EXPECT_NEAR(lut.nodes(0, 2), 3.0, 1e-12) << flags;
        EXPECT_EQ(lut.writes, 3) << flags; // each node once
        EXPECT_EQ(lut.GetOptimizeFlags(), flags);
    }
    // The plain mean of the same corrections differs: node 0 gets 3.
    KitMatrixLut mean(Grid({3}), 1);
    mean.OptimizePoints(src, dst, 0x100);
    EXPECT_NEAR(mean.nodes(0, 0), 3.0, 1e-12);

    // Two nodes of a 2-point grid with one sample at 0.25 (shares 1.2, 0.4) and
    // corrections added to non-zero nodes: one entry per node is applied as it is.
    KitMatrixLut one(Grid({2}), 1);
    one.nodes(0, 0) = 1.0;
    one.nodes(0, 1) = 1.0;
    KvMatrix s1(1, 1), d1(1, 1);
    s1(0, 0) = 0.25;
    d1(0, 0) = 2.0;
    one.OptimizePoints(s1, d1, 0x400);
    EXPECT_NEAR(one.nodes(0, 0), 2.2, 1e-12);
    EXPECT_NEAR(one.nodes(0, 1), 1.4, 1e-12);

    // The collected entries are gone after the fit: a second fit starts afresh.
    KitMatrixLut twice(Grid({3}), 1);
    twice.OptimizePoints(src, dst, 0x400);
    twice.OptimizePoints(s1, d1, 0x400);
    EXPECT_EQ(twice.writes, 5);
}

TEST(KvLutTrafo, FittingFailures)
{
    KitMatrixLut lut(Grid({2}), 1);
    KvMatrix src(1, 2), dst(1, 1);
    src(0, 0) = 0.25;
    src(0, 1) = 0.75;
    dst(0, 0) = 1.0;
    // Too few wanted outputs: the corrections of the first sample stay when applied at
    // once and are dropped when collected.
    EXPECT_EQ(ErrorOf([&] { lut.OptimizePoints(src, dst, 0); }), 7u);
    EXPECT_NEAR(lut.nodes(0, 0), 1.2, 1e-12);
    KitMatrixLut collected(Grid({2}), 1);
    EXPECT_EQ(ErrorOf([&] { collected.OptimizePoints(src, dst, 0x100); }), 7u);
    EXPECT_EQ(collected.nodes(0, 0), 0.0);
    EXPECT_EQ(collected.writes, 0);

    KitMatrixLut clipped(Grid({2}), 1);
    EXPECT_EQ(ErrorOf([&] { clipped.OptimizePoints(src, dst, 0x400); }), 7u);
    EXPECT_EQ(clipped.writes, 0);

    // A correction of another dimension than the first collected one: error 23 when
    // summed per node, error 7 when kept as a column of its own.
    KvMatrix dst2(1, 2);
    dst2.Fill(1.0);
    for (long flags : {0x100L, 0x400L})
    {
        KitMatrixLut mixed(Grid({2}), 1);
        mixed.OptimizePoints(src, dst2, flags);
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          mixed.CorrectVector(0, 1.0, Vec({1}), 0);
                          mixed.CorrectVector(1, 1.0, Vec({1, 2}), 0);
                      }),
                  flags == 0x100 ? 23u : 7u);
    }

    // No samples: nothing happens, the flags are not stored.
    KitMatrixLut none(Grid({2}), 1);
    none.OptimizePoints(KvMatrix(), KvMatrix(), 0x2);
    EXPECT_EQ(none.GetOptimizeFlags(), 0);
}
} // namespace

} // namespace file_KvInterpolationTest
