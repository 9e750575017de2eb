#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvSmoothing.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvSmoothingTest
{

namespace
{
// The analytic printer sampled on an n^4 grid: device values, true Lab and the Lab with
// noise of about `noise` Delta E 76 (a random direction and a length between 0.5 and
// 1.5 times noise), the same for every run; every 7th patch is an outlier, off by
// `outlier` instead when that is set.
struct Chart
{
    KvMatrix device, truth, measured;
};

Chart CMYKChart(int n, double noise, double outlier = 0.0)
{
    AnalyticCMYKModel model;
    int count = n * n * n * n;
    Chart chart{KvMatrix(4, count, 'CMYK'), KvMatrix(3, count, 'Lab '), KvMatrix(3, count, 'Lab ')};
    KvRandom random(4711);
    double s = 100.0 / (n - 1);
    for (int j = 0; j < count; ++j)
    {
        KvVector d(4, 'CMYK', (j / (n * n * n)) * s, (j / (n * n) % n) * s, (j / n % n) * s,
                   (j % n) * s);
        KvVector lab = model.Transform(d);
        KvVector e(3, 'Lab ', random.Random() - 0.5, random.Random() - 0.5, random.Random() - 0.5);
        e *= (outlier > 0.0 && j % 7 == 3 ? outlier : noise * (0.5 + random.Random())) / e.Length();
        chart.device.SetColVector(j, d);
        chart.truth.SetColVector(j, lab);
        lab += e;
        chart.measured.SetColVector(j, lab);
    }
    return chart;
}

double MeanDelta(const KvMatrix& a, const KvMatrix& b)
{
    KvVector d =
        KvColorDifference(KvColorDifference::kDeltaE2000)
            .DeltaMatrix(KvCIEConversionMatrix('Lab ', a), KvCIEConversionMatrix('Lab ', b));
    return d.Average();
}

// Gives the tests the two settings that have no setter.
class TunedSmoothing : public KvSmoothing
{
public:
    TunedSmoothing(int method, double width, double limit) : KvSmoothing(method)
    {
        fSmoothingWidth = width;
        fMaxCorrection = limit;
    }
};

class CancelAt : public KvProgress
{
public:
    explicit CancelAt(double at) : fAt(at) {}
    void DoProgress(double fraction) override
    {
        if (fraction >= fAt) throw KvError(56);
    }

private:
    double fAt;
};

// A grey ramp 0, 10, ..., 100 with L* = 100 - 0.8 x and one outlier at 50.
void GreyRamp(KvMatrix& device, KvMatrix& measured)
{
    device = KvMatrix(1, 11, 'GRAY');
    measured = KvMatrix(3, 11, 'Lab ');
    for (int i = 0; i < 11; ++i)
    {
        device.Value(0, i) = 10.0 * i;
        measured.SetColVector(i, KvVector(3, 'Lab ', 100.0 - 8.0 * i, 0.0, 0.0));
    }
    measured.Value(0, 5) += 4.0;
}
} // namespace

TEST(KvSmoothing, MethodOutsideTheRangeIsArgErrAndMinusOneIsNeighbourSmoothing)
{
    KvMatrix device, measured;
    GreyRamp(device, measured);
    for (int method : {4, -2, 100})
        EXPECT_EQ(ErrorOf([&] { KvSmoothing(method).Smooth(measured, device, nullptr); }), 3u)
            << method;
    // With the default width 0 neighbourhood smoothing hands back the input.
    for (int method : {-1, 0})
    {
        KvMatrix out = KvSmoothing(method).Smooth(measured, device, nullptr);
        EXPECT_TRUE(out == measured) << method;
        EXPECT_EQ(out.GetType(), 'Lab ');
    }
    KvSmoothing s(2);
    EXPECT_EQ(s.GetSmoothingWidth(), 0.0);
    EXPECT_EQ(s.GetMaxCorrection(), 1000000.0);
}

TEST(KvSmoothing, CalcTypicalVectorWeighsByInverseLength)
{
    KvMatrix one(3, 1, 'Lab ');
    one.SetColVector(0, KvVector(3, 'Lab ', 1.0, -2.0, 3.0));
    KvVector same = KvSmoothing::CalcTypicalVector(one);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(same[k], one.Value(k, 0), 1e-12);

    // (3, 4) of length 5 weighs 1/6, (0, 0) weighs 1: (0.5, 4/6) / (7/6) = (3/7, 4/7).
    KvMatrix two(2, 2);
    two.Fill(0.0);
    two.SetColVector(0, KvVector(2, 0, 3.0, 4.0));
    KvVector t = KvSmoothing::CalcTypicalVector(two);
    EXPECT_NEAR(t[0], 3.0 / 7.0, 1e-12);
    EXPECT_NEAR(t[1], 4.0 / 7.0, 1e-12);

    EXPECT_EQ(ErrorOf([] { KvSmoothing::CalcTypicalVector(KvMatrix(3, 0)); }), 3u);
}

TEST(KvSmoothing, DampCorrectionCutsDampsAndShortens)
{
    struct Case
    {
        double length, residual, s2, expected;
    };
    const double e = std::exp(-9.0 / 4.0);
    const Case cases[] = {
        // Large s2 leaves the damping factor ~1 - exp(-small): test the cut and the
        // L - 1/L shortening with s2 tiny, so that the exponential term vanishes.
        {3.0, 10.0, 1e-9, 3.0 - 1.0 / 3.0}, // 3 -> 3 - 1/3
        {3.0, 1.0, 1e-9, 2.0 - 1.0 / 2.0},  // cut to 2 x residual = 2 first
        {1.0, 10.0, 1e-9, 0.0},             // length 1: no move
        {0.9, 10.0, 1e-9, 0.0},
        // Damping: 3 (1 - exp(-9 / 4)) = L, moved by L - 1/L.
        {3.0, 10.0, 4.0, 3.0 * (1.0 - e) - 1.0 / (3.0 * (1.0 - e))},
        {3.0, 0.0, 4.0, 0.0}, // no residual of its own: no move
    };
    for (const Case& c : cases)
    {
        KvVector o(3, 'Lab ', 0.0, c.length * 0.6, -c.length * 0.8);
        KvVector move = KvSmoothing::DampCorrection(o, c.residual, c.s2);
        EXPECT_NEAR(move.Length(), c.expected, 1e-9)
            << c.length << " " << c.residual << " " << c.s2;
        if (c.expected > 0.0)
        {
            EXPECT_NEAR(move[1] / move.Length(), 0.6, 1e-12);
        }
    }
}

TEST(KvSmoothing, NeighbourSmoothingPullsOutliersWithinLimitAndKeepsBorders)
{
    KvMatrix device, measured;
    GreyRamp(device, measured);
    KvMatrix free = TunedSmoothing(0, 5.0, 1000000.0).Smooth(measured, device, nullptr);
    // The outlier at 50 % (4 above its neighbours' line at 60) moves toward the line; the
    // ends are borders of the grey range and are interpolated from themselves alone.
    EXPECT_LT(free.Value(0, 5), 64.0 - 0.3);
    EXPECT_GT(free.Value(0, 5), 60.0);
    EXPECT_LT(std::fabs(free.Value(0, 4) - 68.0), 1.0);
    EXPECT_DOUBLE_EQ(free.Value(0, 0), 100.0);
    EXPECT_DOUBLE_EQ(free.Value(0, 10), 20.0);

    KvMatrix limited = TunedSmoothing(-1, 5.0, 0.2).Smooth(measured, device, nullptr);
    EXPECT_NEAR(limited.GetColVector(5).Distance(measured.GetColVector(5)), 0.2, 1e-9);
    EXPECT_LT(limited.Value(0, 5), 64.0);
    for (int i = 0; i < 11; ++i)
        EXPECT_LE(limited.GetColVector(i).Distance(measured.GetColVector(i)), 0.2 + 1e-9);
}

TEST(KvSmoothing, InterpolationLeavesOutThePatchAndItsRepeatsButKeepsCorners)
{
    // A 3^3 CMY grid measured by an affine function, the centre patch off by 5 and
    // repeated with another outlier: the two repeats are left out together, so both get
    // the value the others predict.
    KvMatrix device(3, 28, 'CMY '), measured(3, 28, 'Lab ');
    for (int j = 0; j < 27; ++j)
    {
        KvVector d(3, 'CMY ', 50.0 * (j / 9), 50.0 * (j / 3 % 3), 50.0 * (j % 3));
        device.SetColVector(j, d);
        measured.SetColVector(j, KvVector(3, 'Lab ', 95.0 - 0.3 * d[0] - 0.4 * d[1] - 0.1 * d[2],
                                          0.5 * d[1] - 0.4 * d[0], 0.6 * d[2] - 0.2 * d[1]));
    }
    KvVector centre = measured.GetColVector(13);
    device.SetColVector(27, device.GetColVector(13));
    KvVector off = centre;
    off[0] += 5.0;
    measured.SetColVector(13, off);
    off[0] += 3.0;
    measured.SetColVector(27, off);

    KvMatrix out = KvSmoothing(1).Smooth(measured, device, nullptr);
    EXPECT_LT(out.GetColVector(13).Distance(centre), 0.5);
    EXPECT_LT(out.GetColVector(27).Distance(out.GetColVector(13)), 1e-9);
    for (int j : {0, 2, 6, 8, 18, 20, 24, 26}) // the eight corners stay bit for bit
        EXPECT_TRUE(out.GetColVector(j) == measured.GetColVector(j)) << j;
}

TEST(KvSmoothing, ModelMethodsReduceNoiseAgainstTheTruth)
{
    // Residual correction leaves small noise alone and pulls outliers back.
    Chart chart = CMYKChart(6, 0.3, 4.0);
    KvMatrix corrected = KvSmoothing(2).Smooth(chart.measured, chart.device, nullptr);
    EXPECT_EQ(corrected.GetType(), 'Lab ');
    ASSERT_EQ(corrected.Width(), chart.device.Width());
    int moved = 0, pulledBack = 0;
    for (int j = 0; j < corrected.Width(); ++j)
    {
        double before = chart.measured.GetColVector(j).Distance(chart.truth.GetColVector(j));
        double after = corrected.GetColVector(j).Distance(chart.truth.GetColVector(j));
        if (!(corrected.GetColVector(j) == chart.measured.GetColVector(j))) ++moved;
        if (j % 7 == 3 && after < 0.5 * before) ++pulledBack;
    }
    int outliers = (corrected.Width() + 3) / 7;
    EXPECT_GT(pulledBack, outliers / 2);
    EXPECT_LT(moved, 2 * outliers); // the small noise of the other patches stays
    // The paper patch has no neighbour in its direction and stays as measured.
    EXPECT_TRUE(corrected.GetColVector(0) == chart.measured.GetColVector(0));

    chart = CMYKChart(6, 1.0);
    double before = MeanDelta(chart.measured, chart.truth);
    KvMatrix modelled = KvSmoothing(3).Smooth(chart.measured, chart.device, nullptr);
    EXPECT_EQ(modelled.Width(), chart.device.Width());
    EXPECT_LT(MeanDelta(modelled, chart.truth), before);
}

TEST(KvSmoothing, CorrectionNeedsFiveNeighboursInThePatchDirection)
{
    // Exact data on a 6^4 grid (step 20) with two outliers 5 L* too light. Cyan 20 has
    // itself and four neighbours within 25 in its direction (cyan 40, and magenta, yellow
    // or black 20 added): it is corrected. The paper has none and stays.
    Chart chart = CMYKChart(6, 0.0);
    const int cyan20 = 216, paper = 0;
    for (int j : {cyan20, paper})
        chart.measured.Value(0, j) += 5.0;
    KvMatrix out = KvSmoothing(2).Smooth(chart.measured, chart.device, nullptr);
    EXPECT_LT(out.GetColVector(cyan20).Distance(chart.truth.GetColVector(cyan20)), 4.0);
    EXPECT_TRUE(out.GetColVector(paper) == chart.measured.GetColVector(paper));
}

TEST(KvSmoothing, SixInksAreModelledByTheInkModel)
{
    // CMYK of the analytic printer plus two inks that darken like a light cyan and a
    // light magenta would, on a 3^6 grid.
    AnalyticCMYKModel printer;
    const unsigned long type = KvColorType::Dim2InkSpace(6);
    const int count = 729;
    KvMatrix device(6, count, type), truth(3, count, 'Lab ');
    for (int j = 0; j < count; ++j)
    {
        double v[6];
        for (int k = 0, rest = j; k < 6; ++k, rest /= 3)
            v[k] = 50.0 * (rest % 3);
        for (int k = 0; k < 6; ++k)
            device.Value(k, j) = v[k];
        KvVector cmyk(4, 'CMYK', std::min(100.0, v[0] + 0.3 * v[4]),
                      std::min(100.0, v[1] + 0.3 * v[5]), v[2], v[3]);
        truth.SetColVector(j, printer.Transform(cmyk));
    }
    for (int method : {2, 3})
    {
        KvMatrix out = KvSmoothing(method).Smooth(truth, device, nullptr);
        ASSERT_EQ(out.Width(), count) << method;
        EXPECT_LT(MeanDelta(out, truth), 1.0) << method;
    }
}

TEST(KvSmoothing, RGBDataAreModelledAsCMY)
{
    AnalyticRGBModel monitor;
    KvMatrix device(3, 125, 'RGB '), truth(3, 125, 'Lab ');
    for (int j = 0; j < 125; ++j)
    {
        KvVector rgb(3, 'RGB ', 63.75 * (j / 25), 63.75 * (j / 5 % 5), 63.75 * (j % 5));
        device.SetColVector(j, rgb);
        truth.SetColVector(j, monitor.Transform(rgb));
    }
    for (int method : {2, 3})
    {
        KvMatrix out = KvSmoothing(method).Smooth(truth, device, nullptr);
        ASSERT_EQ(out.Width(), 125) << method;
        EXPECT_LT(MeanDelta(out, truth), 0.5) << method;
    }
}

TEST(KvSmoothing, CorrectionAnswersLabForXYZInput)
{
    Chart chart = CMYKChart(3, 0.0);
    KvMatrix xyz = KvCIEConversionMatrix('XYZ ', chart.measured);
    KvMatrix out = KvSmoothing(2).Smooth(xyz, chart.device, nullptr);
    EXPECT_EQ(out.GetType(), 'Lab ');
    EXPECT_LT(MeanDelta(out, chart.truth), 0.01);
}

TEST(KvSmoothing, CancelAndMismatchedWidthsReachTheCaller)
{
    Chart chart = CMYKChart(3, 0.5);
    for (int method : {1, 2, 3})
    {
        CancelAt cancel(0.0);
        EXPECT_EQ(
            ErrorOf([&] { KvSmoothing(method).Smooth(chart.measured, chart.device, &cancel); }),
            56u)
            << method;
    }
    KvMatrix shorter = chart.measured;
    shorter.RmvColVector(shorter.Width() - 1);
    EXPECT_EQ(ErrorOf([&] { KvSmoothing(1).Smooth(shorter, chart.device, nullptr); }), 7u);
    // The model fits refuse data of different widths before any column is read.
    for (int method : {2, 3})
        EXPECT_NE(ErrorOf([&] { KvSmoothing(method).Smooth(shorter, chart.device, nullptr); }), 0u)
            << method;
}

} // namespace file_KvSmoothingTest
