#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvMinSqrTrafo.h"
#include "KvMath/KvRandom.h"
#include "TestSupport.h"

namespace file_KvMinSqrTrafoTest
{

namespace
{
const unsigned long kLab = 0x4C616220; // 'Lab '
const unsigned long kRGB = 0x52474220; // 'RGB '

// channels x n samples, uniform in [0, 1), reproducible.
KvMatrix RandomSamples(int channels, int n, int seed, unsigned long type = kRGB)
{
    KvRandom random(seed);
    KvMatrix m(channels, n, type);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            m.Value(c, i) = random.Random();
    return m;
}

// A matrix with the values 0 and 10, so that min is 0 and max 10.
KvMatrix Range0To10(int channels)
{
    KvMatrix m(channels, 2);
    for (int c = 0; c < channels; ++c)
    {
        m.Value(c, 0) = 0;
        m.Value(c, 1) = 10;
    }
    return m;
}

std::vector<double> Values(const KvVector& v)
{
    return std::vector<double>(v.Buffer(), v.Buffer() + v.GetDim());
}

// Full polynomial of degree 5 in three channels, with mixed terms of every degree.
double Poly5(double x, double y, double z)
{
    return 0.5 + x - 2 * y + 0.25 * z + x * y - z * z + 3 * x * y * z - y * y * y * z +
           0.7 * x * x * y * z * z - 1.5 * std::pow(z, 5);
}
} // namespace

TEST(KvPolynomSrc2ParamTrafo, TermsComeInLexicographicTupleOrder)
{
    KvPolynomSrc2ParamTrafo p(2, 0);
    p.SetSrcData(Range0To10(3));
    EXPECT_EQ(p.GetDstDim(0), 10);
    EXPECT_EQ(p.GetSrcDim(), 3);
    // 1, x0, x1, x2, x0², x0x1, x0x2, x1², x1x2, x2² for (2, 3, 5).
    EXPECT_EQ(Values(p.Transform(KvVector(3, kRGB, 2.0, 3.0, 5.0))),
              (std::vector<double>{1, 2, 3, 5, 4, 6, 10, 9, 15, 25}));
    EXPECT_EQ(p.Transform(KvVector(3, kRGB, 2.0, 3.0, 5.0)).GetType(), 0u);

    KvArray<int> tuple(2, 0);
    std::vector<std::vector<int>> seen;
    do
        seen.push_back({tuple[0], tuple[1]});
    while (NextMinSqrIndex(tuple, 3));
    EXPECT_EQ(seen,
              (std::vector<std::vector<int>>{{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}));
}

TEST(KvPolynomSrc2ParamTrafo, TermCountIsTheBinomialCoefficient)
{
    struct Case
    {
        int channels, order, terms;
    } cases[] = {{3, 0, 1}, {3, 3, 20}, {4, 5, 126}, {3, 5, 56}, {1, 4, 5}, {3, -1, 1}};
    for (const Case& c : cases)
    {
        KvPolynomSrc2ParamTrafo p(c.order, 1);
        p.SetSrcData(Range0To10(c.channels));
        EXPECT_EQ(p.GetDstDim(0), c.terms) << c.channels << " channels, order " << c.order;
    }
    KvPolynomSrc2ParamTrafo constant(0, 0);
    constant.SetSrcData(Range0To10(3));
    EXPECT_EQ(Values(constant.Transform(KvVector(3, 0, 7.0, 8.0, 9.0))), std::vector<double>{1.0});
}

TEST(KvPolynomSrc2ParamTrafo, NormalisesWithTheOneMinAndMaxOfAllChannels)
{
    KvMatrix src(2, 2);
    src.SetValues(2, 2, 2.0, 4.0, 6.0, 12.0); // min 2, max 12
    KvPolynomSrc2ParamTrafo p(2, 1);
    p.SetSrcData(src);
    EXPECT_EQ(p.GetMin(), 2.0);
    EXPECT_EQ(p.GetMax(), 12.0);
    EXPECT_EQ(p.GetSampleCount(), 2);
    // (7, 4.5) -> (0.5, 0.25).
    const std::vector<double> v = Values(p.Transform(KvVector(2, 0, 7.0, 4.5)));
    const std::vector<double> expected{1, 0.5, 0.25, 0.25, 0.125, 0.0625};
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_DOUBLE_EQ(v[i], expected[i]) << i;
}

TEST(KvPolynomSrc2ParamTrafo, EqualSourceValuesAreRefused)
{
    KvMatrix constant(3, 4);
    constant.Fill(0.5);
    for (long flags : {0L, 1L})
    {
        KvPolynomSrc2ParamTrafo p(2, flags);
        EXPECT_EQ(ErrorOf([&] { p.SetSrcData(constant); }), 3u);
        EXPECT_EQ(ErrorOf([&] { p.Transform(KvVector(3, 0, 1.0, 2.0, 3.0)); }), 3u);
    }
}

TEST(KvMinSqrTrafo, ReproducesAPolynomialOfItsOrderFromNoiselessSamples)
{
    const KvMatrix src = RandomSamples(3, 500, 17);
    KvMatrix dst(2, 500, kLab);
    for (int i = 0; i < 500; ++i)
    {
        const double x = src.Value(0, i), y = src.Value(1, i), z = src.Value(2, i);
        dst.Value(0, i) = Poly5(x, y, z);
        dst.Value(1, i) = 3 * x - y * z;
    }
    KvColorMinSqrTrafo fit;
    fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
    ASSERT_NE(fit.GetSrc2Param(), nullptr);
    EXPECT_EQ(fit.GetSrc2Param()->GetDstDim(0), 56); // order 5
    EXPECT_EQ(fit.GetSrcDim(), 3);
    EXPECT_EQ(fit.GetDstDim(3), 2);
    EXPECT_EQ(fit.GetSrcType(), kRGB);
    EXPECT_EQ(fit.GetDstType(0), kLab);
    EXPECT_EQ(fit.GetSrc2ParamMatrix().Height(), 2);
    EXPECT_EQ(fit.GetSrc2ParamMatrix().Width(), 56);

    const KvMatrix probes = RandomSamples(3, 20, 99);
    for (int i = 0; i < 20; ++i)
    {
        const double x = probes.Value(0, i), y = probes.Value(1, i), z = probes.Value(2, i);
        const KvVector out = fit.Transform(probes.GetColVector(i));
        EXPECT_EQ(out.GetType(), kLab);
        EXPECT_NEAR(out[0], Poly5(x, y, z), 1e-7);
        EXPECT_NEAR(out[1], 3 * x - y * z, 1e-7);
    }
}

TEST(KvColorMinSqrTrafo, ChoosesTheOrderFromSamplesAndChannels)
{
    struct Case
    {
        int channels, samples, maxOrder, order;
    } cases[] = {
        {3, 500, 5, 5},   // limit 50: order 5 (56 terms)
        {3, 300, 5, 4},   // limit 30: order 4 (35 terms), the first beyond the limit
        {4, 200, 5, 3},   // limit 20: order 3 (35 terms)
        {4, 1617, 5, 5},  // limit 100: order 5 (126 terms)
        {3, 9, 5, 1},     // limit 0: linear
        {3, 500, 0, 0},   // max order 0: constant
        {3, 500, -2, -1}, // negative max order: the constant term only
        {3, 500, 2, 2},   // the max order caps
        {1, 1000, 9, 5},  // cap 5 terms for one channel: 6 terms at order 5
        {2, 1000, 9, 4},  // cap 10 for two channels: 15 terms at order 4
        {3, 1000, 9, 6},  // cap 60 for three channels: 84 terms at order 6
        {4, 2000, 9, 5},  // cap 100 for four channels: 70, then 126
        {5, 1300, 9, 5},  // cap 150 for more channels: 126 within it, then 252
        {5, 1200, 9, 4},  // limit 120: 126 is beyond it
    };
    for (const Case& c : cases)
    {
        KvColorMinSqrTrafo fit;
        fit.SetMaxOrder(c.maxOrder);
        EXPECT_EQ(fit.ChooseOrder(RandomSamples(c.channels, c.samples, 5)), c.order)
            << c.channels << " channels, " << c.samples << " samples, max " << c.maxOrder;
    }
    // CalcTrafo installs the chosen order.
    const KvMatrix src = RandomSamples(4, 200, 5);
    KvMatrix dst(1, 200);
    dst.Fill(1.0);
    KvColorMinSqrTrafo fit;
    fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
    EXPECT_EQ(fit.GetSrc2Param()->GetDstDim(0), 35);
}

TEST(KvColorMinSqrTrafo, ConstantFitGivesTheMeanOfEveryChannel)
{
    const KvMatrix src = RandomSamples(3, 4, 3);
    KvMatrix dst(2, 4);
    dst.SetValues(2, 4, 1.0, 2.0, 3.0, 6.0, 10.0, 10.0, 20.0, 0.0);
    KvColorMinSqrTrafo fit;
    fit.SetMaxOrder(0);
    fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
    const KvVector out = fit.Transform(KvVector(3, 0, 0.2, 0.9, 0.4));
    EXPECT_NEAR(out[0], 3.0, 1e-12);
    EXPECT_NEAR(out[1], 10.0, 1e-12);

    KvColorMinSqrTrafo none;
    none.SetMaxOrder(-1);
    none.CalcTrafo(src, dst, KvMatrix(), nullptr);
    EXPECT_EQ(none.GetSrc2Param()->GetDstDim(0), 1);
}

namespace
{
// y = 2x + 1 on x = 0..9 with one outlier at x = 9 (y = 100).
void LineWithOutlier(KvMatrix& src, KvMatrix& dst)
{
    src = KvMatrix(1, 10);
    dst = KvMatrix(1, 10);
    for (int i = 0; i < 10; ++i)
    {
        src.Value(0, i) = i;
        dst.Value(0, i) = 2.0 * i + 1.0;
    }
    dst.Value(0, 9) = 100.0;
}

KvMinSqrTrafo* LinearFit()
{
    KvMinSqrTrafo* fit = new KvMinSqrTrafo();
    fit->SetSrc2Param(new KvPolynomSrc2ParamTrafo(1, 0), true);
    return fit;
}
} // namespace

TEST(KvMinSqrTrafo, WeightsScaleEachSamplesResidual)
{
    KvMatrix src, dst;
    LineWithOutlier(src, dst);
    KvSmartPtr<KvMinSqrTrafo> plain(LinearFit(), true);
    plain->CalcTrafo(src, dst, KvMatrix(), nullptr);
    // Plain least squares through the outlier: slope 2 + 81 * 4.5 / 82.5.
    const KvMatrix c = plain->GetSrc2ParamMatrix();
    EXPECT_NEAR(c(0, 1), 2.0 + 81.0 * 4.5 / 82.5, 1e-9);

    KvMatrix ones(1, 10);
    ones.Fill(1.0);
    KvSmartPtr<KvMinSqrTrafo> weighted(LinearFit(), true);
    weighted->CalcTrafo(src, dst, ones, nullptr);
    EXPECT_NEAR(weighted->GetSrc2ParamMatrix()(0, 1), c(0, 1), 1e-9);
    EXPECT_NEAR(weighted->GetSrc2ParamMatrix()(0, 0), c(0, 0), 1e-9);

    // Weight 0 on the outlier: the line itself.
    KvMatrix w(ones);
    w.Clone();
    w.Value(0, 9) = 0.0;
    weighted->CalcTrafo(src, dst, w, nullptr);
    EXPECT_NEAR(weighted->GetSrc2ParamMatrix()(0, 0), 1.0, 1e-9);
    EXPECT_NEAR(weighted->GetSrc2ParamMatrix()(0, 1), 2.0, 1e-9);
}

TEST(KvMinSqrTrafo, SmoothFitDownWeightsOutliers)
{
    KvMatrix src, dst;
    LineWithOutlier(src, dst);
    // The outlier's residual is the largest, beyond the 0.9 quantile and beyond twice
    // the mean: weight 0.001, so it pulls the line by its residual times 1e-6 only.
    for (double quantile : {0.9, 0.0, -1.0})
    {
        KvSmartPtr<KvMinSqrTrafo> fit(LinearFit(), true);
        fit->CalcSmoothTrafo(src, dst, quantile);
        const KvMatrix c = fit->GetSrc2ParamMatrix();
        EXPECT_NEAR(c(0, 0), 1.0, 2e-4) << quantile;
        EXPECT_NEAR(c(0, 1), 2.0, 2e-4) << quantile;
        EXPECT_GT(std::fabs(c(0, 1) - 2.0), 1e-9) << "the outlier still weighs 0.001";
    }
    // Quantile 1: the limit is the largest residual, every sample keeps weight 1.
    KvSmartPtr<KvMinSqrTrafo> all(LinearFit(), true);
    all->CalcSmoothTrafo(src, dst, 1.0);
    EXPECT_NEAR(all->GetSrc2ParamMatrix()(0, 1), 2.0 + 81.0 * 4.5 / 82.5, 1e-9);
}

TEST(KvMinSqrTrafo, SmoothFitLimitIsInterpolatedBetweenSortedResiduals)
{
    // Residuals of the plain fit of a constant: |y - 3| = 3, 1, 1, 3 for y = 0, 2, 4, 6.
    // Quantile 0.5: position 1.5 of (1, 1, 3, 3) gives the limit 2, so the samples 0
    // and 6 weigh 0.001 and the constant becomes nearly the mean of 2 and 4; quantile
    // 0.7 (position 2.1, limit 3) keeps every sample.
    KvMatrix src(1, 4), dst(1, 4);
    src.SetValues(1, 4, 0.0, 1.0, 2.0, 3.0);
    dst.SetValues(1, 4, 0.0, 2.0, 4.0, 6.0);
    for (double quantile : {0.5, 0.7})
    {
        KvMinSqrTrafo fit;
        fit.SetSrc2Param(new KvPolynomSrc2ParamTrafo(0, 0), true);
        fit.CalcSmoothTrafo(src, dst, quantile);
        EXPECT_NEAR(fit.Transform(KvVector(1, 0, 0.0))[0], 3.0, 1e-9) << quantile;
    }
    // Asymmetric residuals: y = 0, 0, 0, 8, mean 2, residuals 2, 2, 2, 6.
    dst.SetValues(1, 4, 0.0, 0.0, 0.0, 8.0);
    KvMinSqrTrafo fit;
    fit.SetSrc2Param(new KvPolynomSrc2ParamTrafo(0, 0), true);
    fit.CalcSmoothTrafo(src, dst, 0.5); // limit 2: sample 3 weighs 0.001
    EXPECT_NEAR(fit.Transform(KvVector(1, 0, 0.0))[0], 8e-6 / (3 + 1e-6), 1e-12);
    fit.CalcSmoothTrafo(src, dst, 0.0); // limit twice the mean residual 3: all kept
    EXPECT_NEAR(fit.Transform(KvVector(1, 0, 0.0))[0], 2.0, 1e-12);

    // y = 0, 1, 2, 3, 14: mean 4, residuals 4, 3, 2, 1, 10, sorted 1, 2, 3, 4, 10.
    // Quantile 0.9: position 3.6, limit 4 + 0.6 * 6 = 7.6 drops 14 only; quantile 0.6:
    // position 2.4, limit 3.4 also drops 0. The constant is the weighted mean with the
    // squared weights 1 and 1e-6.
    KvMatrix src5(1, 5), dst5(1, 5);
    src5.SetValues(1, 5, 0.0, 1.0, 2.0, 3.0, 4.0);
    dst5.SetValues(1, 5, 0.0, 1.0, 2.0, 3.0, 14.0);
    struct Case
    {
        double quantile, value;
    } cases[] = {{0.9, (6 + 14e-6) / (4 + 1e-6)}, {0.6, (6 + 14e-6) / (3 + 2e-6)}};
    for (const Case& c : cases)
    {
        KvMinSqrTrafo five;
        five.SetSrc2Param(new KvPolynomSrc2ParamTrafo(0, 0), true);
        five.CalcSmoothTrafo(src5, dst5, c.quantile);
        EXPECT_NEAR(five.Transform(KvVector(1, 0, 0.0))[0], c.value, 1e-12) << c.quantile;
    }
}

TEST(KvMinSqrTrafo, FailsClearly)
{
    KvMinSqrTrafo fit;
    EXPECT_EQ(fit.GetDstDim(0), 0);
    EXPECT_EQ(ErrorOf([&] { fit.Transform(KvVector(1, 0, 1.0)); }), 1u);
    KvMatrix src(1, 3), dst(1, 2);
    src.SetValues(1, 3, 0.0, 1.0, 2.0);
    dst.SetValues(1, 2, 0.0, 1.0);
    EXPECT_EQ(ErrorOf([&] { fit.CalcTrafo(src, src, KvMatrix(), nullptr); }), 20u);
    fit.SetSrc2Param(new KvPolynomSrc2ParamTrafo(1, 0), true);
    EXPECT_EQ(ErrorOf([&] { fit.CalcTrafo(src, dst, KvMatrix(), nullptr); }), 3u);
    EXPECT_EQ(ErrorOf([&] { fit.CalcTrafo(src, src, dst, nullptr); }), 3u);
    EXPECT_EQ(fit.GetDstDim(0), 0);
    fit.CalcTrafo(src, src, KvMatrix(), nullptr);
    EXPECT_NEAR(fit.Transform(KvVector(1, 0, 5.0))[0], 5.0, 1e-12);
}

} // namespace file_KvMinSqrTrafoTest
