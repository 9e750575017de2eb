#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvSystem/KvGamma.h"
#include "TestSupport.h"

namespace file_KvColorLinearizationTest
{

namespace
{

// Lab of a CMYK patch: every ink darkens L* with the square root of its coverage (a
// strong dot gain), so the relative tone of coverage v is sqrt(v). The patches are
// neutral: a* and b* are set to 0, every value of the result is written.
KvMatrix MeasureSqrt(const KvMatrix& device, double solidL = 40.0)
{
    KvMatrix lab(3, device.Width(), 'Lab ');
    for (int j = 0; j < device.Width(); ++j)
    {
        double L = 100.0;
        for (int r = 0; r < device.Height(); ++r)
            L -= (100.0 - solidL) * std::sqrt(device(r, j) / 100.0);
        lab(0, j) = L;
        lab(1, j) = 0.0;
        lab(2, j) = 0.0;
    }
    return lab;
}

KvVector Vec(std::initializer_list<double> values)
{
    KvVector v(int(values.size()));
    int i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

// The same dot-gain printer as a device model.
class SqrtPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return 'CMYK'; }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    KvVector Transform(const KvVector& v) override
    {
        double L = 100.0;
        for (int r = 0; r < 4; ++r)
            L -= 60.0 * std::sqrt(std::max(v[r], 0.0) / 100.0);
        return KvVector(3, 'Lab ', L, 0, 0);
    }
};

double CurveAt(const KvColorLinearization& lin, int c, double x)
{
    return lin.GetCurve(c).Linearize(x);
}

} // namespace

TEST(KvColorLinearizationTest, ChartLayout)
{
    KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    ASSERT_EQ(chart.Height(), 4);
    ASSERT_EQ(chart.Width(), 105);
    EXPECT_EQ(chart.GetType(), 'CMYK');
    // Column 20 is the cyan solid, 21 the magenta ramp's white, 26 magenta 10 %.
    EXPECT_EQ(chart.GetColVector(20)[0], 100.0);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(chart(r, 21), 0.0);
    EXPECT_NEAR(chart(1, 26), 10.0, 1e-12);
    EXPECT_EQ(chart(0, 26), 0.0);
    // The composite ramp starts at white and is a CMY grey with K = 0.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(chart(r, 84), 0.0);
    for (int j = 84; j < 105; ++j)
        EXPECT_EQ(chart(3, j), 0.0);
    EXPECT_NEAR(chart(0, 89), 10.0, 1e-12);
    EXPECT_NEAR(chart(2, 102), 95.0, 1e-12);
    EXPECT_EQ(chart(1, 104), 100.0);

    // Steps 1 and 0 use the default list; 2 steps are 0 and 1.
    EXPECT_EQ(KvCalcLinearizationPatches('CMYK', 1).Width(), 105);
    KvMatrix two = KvCalcLinearizationPatches('CMYK', 2);
    ASSERT_EQ(two.Width(), 10);
    EXPECT_EQ(two(0, 1), 100.0);
    EXPECT_EQ(two(1, 3), 100.0);

    // RGB ramps run from white (255) to black (0).
    KvMatrix rgb = KvCalcLinearizationPatches('RGB ', 3);
    ASSERT_EQ(rgb.Width(), 12);
    EXPECT_EQ(rgb(0, 0), 255.0);
    EXPECT_NEAR(rgb(0, 1), 127.5, 1e-12);
    EXPECT_EQ(rgb(1, 1), 255.0);
    EXPECT_EQ(rgb(2, 11), 0.0);
}

TEST(KvColorLinearizationTest, ChartStepsAreBoundedBeforeAllocating)
{
    // One step per 8-bit tone value is the most: the last value of each ramp is its solid
    // and the step before it 254/255.
    KvMatrix finest = KvCalcLinearizationPatches('CMYK', 256);
    ASSERT_EQ(finest.Width(), 4 * 256 + 256);
    EXPECT_EQ(finest(0, 255), 100.0);
    EXPECT_NEAR(finest(0, 254), 100.0 * 254.0 / 255.0, 1e-12);
    // Beyond it error 3, also for the million steps that allocated 160 MB and for the
    // largest count an int holds; no chart is built.
    for (int steps : {257, 1000000, 2147483647})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { KvCalcLinearizationPatches('CMYK', steps); }, &message), 3u)
            << steps;
        EXPECT_NE(message.find("at most 256 steps"), std::string::npos) << steps;
    }
    // Counts of 1 or less keep meaning the default 21 steps.
    EXPECT_EQ(KvCalcLinearizationPatches('CMYK', -5).Width(), 105);
}

TEST(KvColorLinearizationTest, HardClippingLimitsAndDropsTones)
{
    struct Case
    {
        double lo, hi, x, y;
    } cases[] = {
        {0.05, 0.95, 0.0, 0.05},  {0.05, 0.95, 0.04, 0.05}, {0.05, 0.95, 0.5, 0.5},
        {0.05, 0.95, 0.97, 0.95}, {0.05, 0.95, 1.0, 0.95},  {-0.05, 1.05, 0.03, 0.0},
        {-0.05, 1.05, 0.5, 0.5},  {-0.05, 1.05, 0.97, 1.0}, {-0.05, 1.05, 1.0, 1.0},
    };
    for (const Case& k : cases)
    {
        KvVector lo(4, 0, k.lo, k.lo, k.lo, k.lo), hi(4, 0, k.hi, k.hi, k.hi, k.hi);
        std::unique_ptr<KvColorLinearization> lin(NewClippingLinearization('CMYK', lo, hi, 0));
        ASSERT_EQ(lin->GetDim(), 4);
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(lin->GetCurve(c).GetDim(), 1024);
            EXPECT_NEAR(CurveAt(*lin, c, k.x), k.y, 1e-9) << k.lo << " " << k.hi << " " << k.x;
        }
    }
}

TEST(KvColorLinearizationTest, ClippingModesAndLimitVectors)
{
    // A short limit vector repeats its last value; typed limits are normalised first.
    KvVector lo(1, 0, 0.05);
    KvVector hi(4, 'CMYK', 90.0, 90.0, 90.0, 80.0);
    std::unique_ptr<KvColorLinearization> hard(NewClippingLinearization('CMYK', lo, hi, 0x10));
    EXPECT_EQ(CurveAt(*hard, 0, 0.0), 0.0); // 0x10 writes 0 into the first sample
    EXPECT_NEAR(CurveAt(*hard, 3, 1.0 / 1023), 0.05, 1e-12);
    EXPECT_NEAR(CurveAt(*hard, 2, 1.0), 0.9, 1e-12);
    EXPECT_NEAR(CurveAt(*hard, 3, 1.0), 0.8, 1e-12);

    // Soft clipping: half slope below 2 lo and above 2 hi - 1.
    KvVector slo(1, 0, 0.05), shi(1, 0, 0.95);
    std::unique_ptr<KvColorLinearization> soft(NewClippingLinearization('GRAY', slo, shi, 0x21));
    EXPECT_NEAR(CurveAt(*soft, 0, 0.0), 0.05, 1e-12);
    EXPECT_NEAR(CurveAt(*soft, 0, 0.5), 0.5, 1e-12);
    EXPECT_NEAR(CurveAt(*soft, 0, 1022.0 / 1023), 0.5 * 1022.0 / 1023 + 0.45, 1e-12);
    EXPECT_EQ(CurveAt(*soft, 0, 1.0), 1.0); // 0x20 writes 1 into the last sample

    // Smooth clipping: continuous at the limits, monotone and finite.
    std::unique_ptr<KvColorLinearization> smooth(NewClippingLinearization('GRAY', slo, shi, 0x2));
    KvVector s = smooth->GetCurve(0).GetInterpolationCurve();
    ASSERT_EQ(s.GetDim(), 1024);
    for (int j = 1; j < 1024; ++j)
    {
        ASSERT_TRUE(std::isfinite(s[j]));
        EXPECT_GE(s[j], s[j - 1] - 1e-12);
    }
    EXPECT_NEAR(CurveAt(*smooth, 0, 0.5), 0.5, 1e-12);
    EXPECT_LE(s[1023], 0.95 + 0.05 + 1e-12);
}

TEST(KvColorLinearizationTest, SoftClippingPiecesAndTypedLimits)
{
    // Points inside the straight pieces of the soft curve (exact under the sampling):
    // lo 0.05 lifts the start with half slope up to 2 lo; hi 0.95 halves the slope above
    // 2 hi - 1. lo -0.05 drops tones below 0.05, then doubles the slope up to 0.1; hi 1.05
    // doubles it from 3 - 2 hi and reaches 1 at 2 - hi.
    struct Case
    {
        double lo, hi, x, y;
    } cases[] = {
        {0.05, 0.95, 0.03, 0.065}, {0.05, 0.95, 0.12, 0.12}, {0.05, 0.95, 0.2, 0.2},
        {-0.05, 1.05, 0.12, 0.12}, {0.05, 0.95, 0.96, 0.93}, {-0.05, 1.05, 0.03, 0.0},
        {-0.05, 1.05, 0.07, 0.04}, {-0.05, 1.05, 0.5, 0.5},  {-0.05, 1.05, 0.92, 0.94},
        {-0.05, 1.05, 0.97, 1.0},
    };
    for (const Case& k : cases)
    {
        std::unique_ptr<KvColorLinearization> lin(
            NewClippingLinearization('GRAY', KvVector(1, 0, k.lo), KvVector(1, 0, k.hi), 0x1));
        EXPECT_NEAR(CurveAt(*lin, 0, k.x), k.y, 1e-12) << k.lo << " " << k.hi << " " << k.x;
    }

    // RGB limits in bytes are the same as 0.05 / 0.95 untyped.
    std::unique_ptr<KvColorLinearization> rgb(
        NewClippingLinearization('RGB ', KvVector(3, 'RGB ', 12.75, 12.75, 12.75),
                                 KvVector(3, 'RGB ', 242.25, 242.25, 242.25), 0));
    EXPECT_NEAR(CurveAt(*rgb, 1, 0.01), 0.05, 1e-12);
    EXPECT_NEAR(CurveAt(*rgb, 1, 0.99), 0.95, 1e-12);
    // Lab a* and b* run over -128..128: 115.2 is 0.95 of the way.
    std::unique_ptr<KvColorLinearization> lab(NewClippingLinearization(
        'Lab ', KvVector(1, 0, 0.0), KvVector(3, 'Lab ', 95.0, 115.2, 115.2), 0));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(CurveAt(*lab, c, 0.99), 0.95, 1e-12) << c;
}

TEST(KvColorLinearizationTest, RampPatchesAndCurveCleanup)
{
    // Colinear: distance from the line through a and b (not the segment), strictly below
    // the tolerance; a = b measures the distance from a.
    struct
    {
        KvVector a, b, p;
        double tol;
        bool on;
    } lines[] = {
        {Vec({0, 0}), Vec({0.1, 0}), Vec({0.05, 0.005}), 0.01, true},
        {Vec({0, 0}), Vec({0.1, 0}), Vec({0.05, 0.0105}), 0.01, false},
        {Vec({0, 0}), Vec({1, 0}), Vec({3, 0.009}), 0.01, true},   // beyond b
        {Vec({0, 0}), Vec({1, 0}), Vec({0.5, 0.25}), 0.25, false}, // exactly the tolerance
        {Vec({2, 2}), Vec({2, 2}), Vec({2, 2}), 0.01, true},
        {Vec({2, 2}), Vec({2, 2}), Vec({2, 2.02}), 0.01, false},
    };
    for (const auto& l : lines)
        EXPECT_EQ(KvCalcColorLinearization::Colinear(l.a, l.b, l.p, l.tol), l.on)
            << l.p[0] << " " << l.p[1];

    // Ramp patches: within 0.01 of the line, sorted along it; the off-ramp patch (0.0105
    // beside it) is left out.
    KvMatrix device(2, 4, 0), measured(1, 4, 0);
    const double cols[4][2] = {{50, 0}, {0, 0}, {30, 0.0105}, {100, 0.005}};
    for (int c = 0; c < 4; ++c)
    {
        device(0, c) = cols[c][0];
        device(1, c) = cols[c][1];
        measured(0, c) = c;
    }
    KvCalcColorLinearization calc;
    KvMatrix rd, rm;
    calc.GetGradientSamples(Vec({0, 0}), Vec({100, 0}), device, measured, rd, rm);
    ASSERT_EQ(rd.Width(), 3);
    EXPECT_EQ(rm(0, 0), 1.0);
    EXPECT_EQ(rm(0, 1), 0.0);
    EXPECT_EQ(rm(0, 2), 3.0);

    // Cleanup: values clamped between the first and the last, then (step >= 0) sorted
    // with at least the step between neighbours.
    struct
    {
        KvVector in;
        double step;
        KvVector out;
    } cleanups[] = {
        {Vec({0.1, -0.2, 0.5, 1.2, 0.9}), -1, Vec({0.1, 0.1, 0.5, 0.9, 0.9})},
        {Vec({0, 0.6, 0.4, 1}), -1, Vec({0, 0.6, 0.4, 1})},
        {Vec({0, 0.6, 0.4, 1}), 0, Vec({0, 0.4, 0.6, 1})},
        {Vec({0, 0.6, 0.4, 1}), 0.0001, Vec({0, 0.4, 0.6, 1})},
    };
    for (auto& t : cleanups)
    {
        calc.CleanupCurve(t.in, t.step);
        ASSERT_EQ(t.in.GetDim(), t.out.GetDim());
        for (int i = 0; i < t.out.GetDim(); ++i)
            EXPECT_NEAR(t.in[i], t.out[i], 1e-9) << t.step << " at " << i;
    }

    // One channel's curve from three tone pairs, on either scale: the wanted tone 0.25
    // needs the device value 0.5. Two pairs or no measured tone: the identity.
    struct
    {
        KvVector x, y;
        double at25;
    } curves[] = {
        {Vec({0, 50, 100}), Vec({0, 25, 100}), 0.5}, {Vec({0, 0.5, 1}), Vec({0, 0.25, 1}), 0.5},
        {Vec({0, 100}), Vec({0, 100}), 0.25},        {Vec({0, 50, 100}), Vec({0, 0, 0}), 0.25},
        {Vec({0, 0, 0}), Vec({0, 25, 100}), 0.25},
    };
    for (const auto& t : curves)
    {
        KvColorLinearization lin('CMYK');
        calc.CalcLinearizationCurve(2, t.x, t.y, &lin);
        EXPECT_NEAR(CurveAt(lin, 2, 0.25), t.at25, 0.01) << t.x.GetDim() << " " << t.y[1];
        EXPECT_TRUE(std::isfinite(CurveAt(lin, 2, 0.5)));
    }
}

TEST(KvColorLinearizationTest, ToneOfATintByMetric)
{
    // A magenta ramp 0, 50, 100 whose tint lies off the line from paper to solid, so
    // that the three tone measures differ.
    KvMatrix rd(4, 3, 'CMYK'), rm(3, 3, 'Lab ');
    const double L[3][3] = {{95, 0, -2}, {60, 40, -5}, {48, 74, -3}};
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 4; ++r)
            rd(r, c) = r == 1 ? 50.0 * c : 0.0;
        for (int r = 0; r < 3; ++r)
            rm(r, c) = L[c][r];
    }
    const KvVector F = rm.GetColVector(0), M = rm.GetColVector(1), E = rm.GetColVector(2);
    KvCalcColorLinearization calc;
    KvVector x, y;

    // Share of the way: 100 df / (df + de).
    calc.SetColorDifference(KvColorDifference::kDeltaE76);
    calc.Samples2Grad(1, rd, rm, x, y, 0.01);
    ASSERT_EQ(x.GetDim(), 3);
    EXPECT_DOUBLE_EQ(x[1], 50.0);
    const KvColorDifference e76(KvColorDifference::kDeltaE76);
    const double df = e76.Delta(F, M), de = e76.Delta(E, M);
    EXPECT_NEAR(y[1], 100 * df / (df + de), 1e-9);
    EXPECT_NEAR(y[2], 100.0, 1e-9);

    // ISO 20654: distance from paper over the paper-to-solid distance.
    calc.SetColorDifference(KvColorDifference::kDeltaISO20654);
    calc.Samples2Grad(1, rd, rm, x, y, 0.01);
    const KvColorDifference iso(KvColorDifference::kDeltaISO20654);
    EXPECT_NEAR(y[1], 100 * iso.Delta(M, F) / iso.Delta(F, E), 1e-9);

    // Density: the nominal tone plus the dot gain of the tint.
    calc.SetColorDifference(KvColorDifference::kDeltaDensity);
    calc.Samples2Grad(1, rd, rm, x, y, 0.01);
    EXPECT_NEAR(y[1], 50 + 100 * KvDotGain(F, E, M, 0.5, 1), 1e-9);
    EXPECT_GT(std::fabs(y[1] - 50), 1.0); // a real dot gain

    // A step below the minimum is skipped.
    calc.Samples2Grad(1, rd, rm, x, y, 50.0);
    ASSERT_EQ(x.GetDim(), 2);
    EXPECT_DOUBLE_EQ(x[1], 100.0);
}

TEST(KvColorLinearizationTest, ExtraInksGetTheirOwnRamps)
{
    KvMatrix chart = KvCalcLinearizationPatches('6CLR', 0);
    KvCalcColorLinearization calc(chart, MeasureSqrt(chart));
    KvColorLinearization lin;
    calc.CalcCurves(&lin);
    ASSERT_EQ(lin.GetDim(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(CurveAt(lin, c, 0.5), 0.25, 0.01) << c;
}

TEST(KvColorLinearizationTest, MeasuredRampsGiveInverseToneCurves)
{
    KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    KvCalcColorLinearization calc(chart, MeasureSqrt(chart));
    KvColorLinearization lin;
    calc.CalcCurves(&lin);
    ASSERT_EQ(lin.GetDim(), 4);
    EXPECT_EQ(lin.GetSrcType(), 'CMYK');
    // Tone sqrt(v): the curve gives the device value v = tone^2 that prints a tone.
    for (int c = 0; c < 4; ++c)
        for (double t : {0.2, 0.5, 0.8})
            EXPECT_NEAR(CurveAt(lin, c, t), t * t, 0.01) << c << " " << t;

    // The response curves of the same data map device value to tone.
    KvVector x, y;
    KvMatrix rd, rm;
    calc.GetSamples(1, chart, MeasureSqrt(chart), rd, rm);
    ASSERT_EQ(rd.Width(), 21 + 4); // the magenta ramp and the white of the other ramps
    calc.Samples2Grad(1, rd, rm, x, y, 0.01);
    ASSERT_EQ(x.GetDim(), 21); // the duplicate whites advance no tone and are skipped
    EXPECT_NEAR(x[11], 50.0, 1e-9);
    EXPECT_NEAR(y[11], 100.0 * std::sqrt(0.5), 1e-9);
}

TEST(KvColorLinearizationTest, FlatAndShortRampsGiveIdentityNeverNaN)
{
    KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    // Every patch measures like the paper: paper, tint and solid coincide (0/0 tones).
    KvCalcColorLinearization flat(chart, MeasureSqrt(chart, 100.0));
    KvColorLinearization lin;
    flat.CalcCurves(&lin);
    KvMatrix rd, rm;
    KvVector x, y;
    flat.GetSamples(0, chart, MeasureSqrt(chart, 100.0), rd, rm);
    flat.Samples2Grad(0, rd, rm, x, y, 0.01);
    for (int i = 0; i < y.GetDim(); ++i)
        EXPECT_EQ(y[i], 0.0);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_TRUE(lin.GetCurve(c).isUnit()) << c;
        for (double t : {0.0, 0.3, 1.0})
            EXPECT_TRUE(std::isfinite(CurveAt(lin, c, t)));
    }

    // Only white and solid: the channel keeps the identity.
    KvMatrix two = KvCalcLinearizationPatches('CMYK', 2);
    KvCalcColorLinearization shortRamp(two, MeasureSqrt(two));
    lin.SetDim(0);
    shortRamp.CalcCurves(&lin);
    ASSERT_EQ(lin.GetDim(), 4);
    EXPECT_TRUE(lin.isUnit());
    shortRamp.CalcCurves(nullptr); // a null linearization is a no-op
}

TEST(KvColorLinearizationTest, SmoothPointCountsAndStraightLine)
{
    struct Case
    {
        double amount;
        int points;
    } cases[] = {{0.25, 33}, {0.5, 11}, {1.0, 2}, {2.0, 2}, {0.1, 64}, {0.001, 100}};
    for (const Case& k : cases)
        EXPECT_EQ(KvCalcColorLinearization::SmoothPointCount(k.amount), k.points) << k.amount;

    KvColorLinearization lin('GRAY');
    KvVector sq(256);
    for (int i = 0; i < 256; ++i)
        sq[i] = std::pow(i / 255.0, 2.0);
    lin.GetCurve(0).SetInterpolationCurve(sq);
    KvCalcColorLinearization::Smooth(&lin, 0);
    EXPECT_NEAR(CurveAt(lin, 0, 0.5), 0.25, 1e-4); // amount 0 changes nothing
    KvCalcColorLinearization::Smooth(&lin, 0.5);
    EXPECT_EQ(lin.GetCurve(0).GetDim(), 256);
    EXPECT_NEAR(CurveAt(lin, 0, 0.5), 0.25, 0.03);
    KvCalcColorLinearization::Smooth(&lin, 1.0);
    EXPECT_NEAR(CurveAt(lin, 0, 0.5), 0.5, 1e-9); // two points: a straight line
    KvCalcColorLinearization::Smooth(nullptr, 0.5);
}

TEST(KvColorLinearizationTest, TVICurvesSlopeLimitsAndAveraging)
{
    KvColorLinearization lin('CMYK');
    KvCalcColorLinearization::SetTVICurve(&lin, -1, KvVector(1, 0, 0.5), KvVector(1, 0, 0.1));
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(CurveAt(lin, c, 0.0), 0.0, 1e-12);
        EXPECT_NEAR(CurveAt(lin, c, 0.5), 0.6, 1e-4);
        EXPECT_NEAR(CurveAt(lin, c, 1.0), 1.0, 1e-12);
    }
    // Five tone values: the end increases are ignored; only channel 2 changes.
    KvColorLinearization one('CMYK');
    KvCalcColorLinearization::SetTVICurve(&one, 2, Vec({0, 0.25, 0.5, 0.75, 1}),
                                          Vec({0.3, 0.1, 0.15, 0.1, 0.3}));
    EXPECT_NEAR(CurveAt(one, 2, 0.5), 0.65, 1e-3);
    EXPECT_NEAR(CurveAt(one, 2, 1.0), 1.0, 1e-12);
    EXPECT_TRUE(one.GetCurve(0).isUnit());
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      KvCalcColorLinearization::SetTVICurve(&one, 0, KvVector(2, 0, 0, 1),
                                                            KvVector(3, 0, 0, 0.1, 0));
                  }),
              7u);

    // Slope limits: a flat stretch gets at least minSlope.
    KvColorLinearization steps('GRAY');
    steps.GetCurve(0).SetInterpolationCurve(Vec({0, 0, 0, 0.5, 1}));
    KvCalcColorLinearization::LimitSlope(&steps, 0.4, 10);
    KvVector s = steps.GetCurve(0).GetInterpolationCurve();
    for (int i = 1; i < 5; ++i)
        EXPECT_GE(s[i] - s[i - 1], 0.1 - 1e-9);
    EXPECT_EQ(s[4], 1.0);

    // Averaging: curves 0..1 receive their mean, others stay.
    KvColorLinearization avg('RGB ');
    avg.GetCurve(0).SetInterpolationCurve(KvVector(2, 0, 0.0, 0.5));
    avg.GetCurve(2).SetInterpolationCurve(KvVector(2, 0, 0.0, 0.8));
    KvCalcColorLinearization::AverageChannels(&avg, 1, 1);
    EXPECT_TRUE(avg.GetCurve(1).isUnit());
    KvCalcColorLinearization::AverageChannels(&avg, 0, 1);
    EXPECT_NEAR(CurveAt(avg, 0, 1.0), 0.75, 1e-12);
    EXPECT_NEAR(CurveAt(avg, 1, 0.5), 0.375, 1e-12);
    EXPECT_NEAR(CurveAt(avg, 2, 1.0), 0.8, 1e-12);
}

TEST(KvColorLinearizationTest, ResponseAndInkLimitedCurves)
{
    KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    KvColorLinearization response;
    KvCalcLinearizationCurves(chart, MeasureSqrt(chart)).CalcCurves(&response);
    EXPECT_NEAR(CurveAt(response, 2, 0.25), 0.5, 0.01); // device value to tone sqrt(v)

    // Limit 80 % on cyan: the curve reaches 0.8 at input 1; magenta's 0 and the missing
    // entries use the automatic limit min(curve(0.95) + 0.1, 1).
    SqrtPrinter printer;
    std::unique_ptr<KvColorLinearization> lin(
        NewColorTrafoToLinearization(&printer, KvVector(2, 'CMYK', 80.0, 0.0)));
    ASSERT_TRUE(lin);
    EXPECT_NEAR(CurveAt(*lin, 0, 1.0), 0.8, 1e-3);
    EXPECT_NEAR(CurveAt(*lin, 0, 0.5), 0.25 * 0.8, 0.01);
    EXPECT_NEAR(CurveAt(*lin, 1, 1.0), 1.0, 1e-3);
    // An untyped limit vector leaves the curves as computed.
    std::unique_ptr<KvColorLinearization> plain(
        NewColorTrafoToLinearization(&printer, KvVector(1, 0, 50.0)));
    EXPECT_NEAR(CurveAt(*plain, 0, 1.0), 1.0, 1e-6);
    EXPECT_NEAR(CurveAt(*plain, 0, 0.5), 0.25, 0.01);
    EXPECT_EQ(NewColorTrafoToLinearization(nullptr, KvVector()), nullptr);
}

TEST(KvColorLinearizationTest, CurvesSampledFromTransforms)
{
    KvColorLinearization gamma('CMYK');
    gamma.SetCurves(2.0);
    std::unique_ptr<KvColorLinearization> lin(NewCurveTrafoToLinearization(&gamma));
    ASSERT_TRUE(lin);
    ASSERT_EQ(lin->GetDim(), 4);
    EXPECT_EQ(lin->GetCurve(3).GetDim(), 256);
    EXPECT_NEAR(CurveAt(*lin, 3, 128 / 255.0), std::pow(128 / 255.0, 2), 1e-12);
    EXPECT_EQ(NewCurveTrafoToLinearization(nullptr), nullptr);
    KvDefaultColorTrafo toLab('CMYK', 'Lab ');
    EXPECT_EQ(ErrorOf([&] { NewCurveTrafoToLinearization(&toLab); }), 3u);

    // Visual position along the black ramp of the printer: tone sqrt(v).
    SqrtPrinter printer;
    KvCurveLinearization curve;
    KvColorTrafoToBaseLinearization(curve, &printer, 'Lab ');
    EXPECT_EQ(curve.GetDim(), 256);
    EXPECT_NEAR(curve.Linearize(0.25), 0.5, 0.01);
    KvColorTrafoToCurve(curve, &printer, KvVector(4, 'CMYK', 0, 0, 0, 0),
                        KvVector(4, 'CMYK', 0, 0, 0, 0), 'Lab ');
    EXPECT_TRUE(curve.isUnit());
}

TEST(KvColorLinearizationTest, ReferenceCurvesFollowTheReferencePrint)
{
    // Reference: tone linear in coverage; own print: tone sqrt(v). The own device value
    // printing the reference's tone at v is v^2.
    KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    KvMatrix linear(3, chart.Width(), 'Lab ');
    for (int j = 0; j < chart.Width(); ++j)
    {
        double L = 100.0;
        for (int r = 0; r < 4; ++r)
            L -= 0.6 * chart(r, j);
        linear(0, j) = L;
        linear(1, j) = 0.0;
        linear(2, j) = 0.0;
    }
    KvCalcRefColorLinearization calc(chart, MeasureSqrt(chart), chart, linear);
    KvColorLinearization lin;
    calc.CalcCurves(&lin);
    ASSERT_EQ(lin.GetDim(), 4);
    for (double v : {0.3, 0.5, 0.8})
        EXPECT_NEAR(CurveAt(lin, 1, v), v * v, 0.01) << v;

    // A ramp of one patch (white alone): identity, not 0/0.
    KvMatrix white(4, 1, 'CMYK');
    for (int r = 0; r < 4; ++r)
        white(r, 0) = 0;
    KvMatrix whiteLab(3, 1, 'Lab ');
    whiteLab(0, 0) = 100;
    whiteLab(1, 0) = 0;
    whiteLab(2, 0) = 0;
    KvCalcRefColorLinearization single(white, whiteLab, chart, linear);
    single.CalcCurves(&lin);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(lin.GetCurve(c).isUnit()) << c;
    // No patch at all: error 7.
    KvCalcRefColorLinearization empty(KvMatrix(4, 0, 'CMYK'), KvMatrix(3, 0, 'Lab '), chart,
                                      linear);
    EXPECT_EQ(ErrorOf([&] { empty.CalcCurves(&lin); }), 7u);
}

TEST(KvColorLinearizationTest, CurvesFromAVideoCardGammaTable)
{
    EXPECT_EQ(NewGammaToLinearization(nullptr), nullptr);
    KvGamma* table = KvGamma::New();
    // Channel j: 255 (i / 255)^gamma_j from 0 to 255, i.e. x^gamma on 0..1.
    table->Fill(KvVector(3, 'RGB ', 0, 0, 0), KvVector(3, 'RGB ', 255, 255, 255),
                KvVector(3, 0, 1.0, 2.0, 0.5));
    std::unique_ptr<KvColorLinearization> lin(NewGammaToLinearization(table));
    table->Delete();
    ASSERT_NE(lin, nullptr);
    EXPECT_EQ(lin->GetSrcType(), 'RGB ');
    ASSERT_EQ(lin->GetDim(), 3);
    const double gammas[3] = {1.0, 2.0, 0.5};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(lin->GetCurve(c).GetDim(), 256);
        for (double x : {0.0, 0.2, 0.5, 1.0})
            EXPECT_NEAR(lin->GetCurve(c).Linearize(x), std::pow(x, gammas[c]), 2e-3)
                << c << " at " << x;
    }
}

} // namespace file_KvColorLinearizationTest
