// Grey balance from chart measurements: sample extraction, table corners, the balanced
// curves, the correction of existing curves and the CIE variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvGrayBalance.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvGrayBalanceTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");

// A printer whose magenta prints 15 % stronger than the analytic printer's.
KvVector PrintCast(const KvVector& cmyk)
{
    static AnalyticCMYKModel printer;
    KvVector v(4, kCMYK, cmyk[0], 1.15 * cmyk[1], cmyk[2], cmyk.GetDim() > 3 ? cmyk[3] : 0.0);
    return printer.Transform(v);
}

struct Chart
{
    KvMatrix device;
    KvMatrix measured;
};

// A CMY grid of n steps per channel at K = 0, then `inked` patches with K = 50 whose
// measurements are nonsense (a saturated orange): grey balance must not see them.
Chart CMYKChart(int n, int inked)
{
    const int count = n * n * n + inked;
    Chart chart{KvMatrix(4, count, kCMYK), KvMatrix(3, count, kLab)};
    int col = 0;
    for (int c = 0; c < n; ++c)
        for (int m = 0; m < n; ++m)
            for (int y = 0; y < n; ++y, ++col)
            {
                const KvVector d(4, kCMYK, 100.0 * c / (n - 1), 100.0 * m / (n - 1),
                                 100.0 * y / (n - 1), 0.0);
                chart.device.SetColVector(col, d);
                chart.measured.SetColVector(col, PrintCast(d));
            }
    for (int i = 0; i < inked; ++i, ++col)
    {
        chart.device.SetColVector(col, KvVector(4, kCMYK, 10.0 * i, 20, 30, 50));
        chart.measured.SetColVector(col, KvVector(3, kLab, 60, 50, 70));
    }
    return chart;
}

Chart RGBChart(int n)
{
    AnalyticRGBModel display;
    const int count = n * n * n;
    Chart chart{KvMatrix(3, count, kRGB), KvMatrix(3, count, kLab)};
    int col = 0;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b, ++col)
            {
                const KvVector d(3, kRGB, 255.0 * r / (n - 1), 255.0 * g / (n - 1),
                                 255.0 * b / (n - 1));
                chart.device.SetColVector(col, d);
                chart.measured.SetColVector(col, display.Transform(d));
            }
    return chart;
}

KvVector Samples(const KvColorLinearization& lin, int channel)
{
    return lin.GetCurve(channel).GetInterpolationCurve();
}

bool Finite(const KvColorLinearization& lin)
{
    for (int i = 0; i < lin.GetDim(); ++i)
    {
        const KvVector s = Samples(lin, i);
        for (int j = 0; j < s.GetDim(); ++j)
            if (!std::isfinite(s[j])) return false;
    }
    return true;
}

double Chroma(const KvVector& lab)
{
    return std::hypot(lab[1], lab[2]);
}
} // namespace

TEST(KvGrayBalance, SamplesAndCorners)
{
    const Chart chart = CMYKChart(3, 4);
    KvGrayBalance balance(chart.device, chart.measured);
    KvMatrix s, m;
    balance.ExtractSamples(s, m);
    // Only the K = 0 patches, with their first three channels, in chart order.
    ASSERT_EQ(s.Width(), 27);
    ASSERT_EQ(s.Height(), 3);
    EXPECT_EQ(s.GetType(), kCMY);
    EXPECT_EQ(m.GetType(), kLab);
    EXPECT_EQ(s(2, 1), 50);
    EXPECT_EQ(m(0, 26), chart.measured(0, 26));

    // The grid holds every corner: the table adds none, measurements win.
    KvMatrix s2 = s, m2 = m;
    KvGrayBalance::AddCorners(s2, m2);
    EXPECT_EQ(s2.Width(), 27);

    // A chart of greys only gets all six, in table order, converted to the data's types.
    KvMatrix greys(3, 2, kRGB), greyLab(3, 2, KvSig("XYZ "));
    greys.SetColVector(0, KvVector(3, kRGB, 255, 255, 255));
    greys.SetColVector(1, KvVector(3, kRGB, 128, 128, 128));
    KvGrayBalance::AddCorners(greys, greyLab);
    ASSERT_EQ(greys.Width(), 8);
    ASSERT_EQ(greyLab.Width(), 8);
    EXPECT_EQ(greys(0, 0), 255);
    EXPECT_EQ(greys(1, 1), 128);
    const KvVector cyan = greys.GetColVector(2);
    EXPECT_EQ(cyan.GetType(), kRGB);
    EXPECT_NEAR(cyan[0], 0, 1e-9);
    EXPECT_NEAR(cyan[1], 255, 1e-9);
    const double table[6][6] = {
        {100, 0, 0, 57.72, -41.66, -49.55}, {0, 100, 0, 49.51, 78.3, -1.92},
        {0, 0, 100, 93.48, -5.1, 99.61},    {0, 100, 100, 49.61, 71.13, 47.86},
        {100, 0, 100, 50.87, -70.13, 30.5}, {100, 100, 0, 25.88, 16.55, -46.76},
    };
    for (int i = 0; i < 6; ++i)
    {
        const KvVector device = KvColorConversion(kCMY, greys.GetColVector(2 + i));
        const KvVector lab = KvColorConversion(kLab, greyLab.GetColVector(2 + i));
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_NEAR(device[j], table[i][j], 1e-9) << i;
            EXPECT_NEAR(lab[j], table[i][3 + j], 1e-6) << i;
        }
    }

    // A chart within 0.1 of a corner keeps its own patch.
    KvMatrix near(3, 1, kCMY), nearLab(3, 1, kLab);
    near.SetColVector(0, KvVector(3, kCMY, 99.95, 0.05, 0));
    KvGrayBalance::AddCorners(near, nearLab);
    EXPECT_EQ(near.Width(), 6);
}

TEST(KvGrayBalance, BalancesOnlyThePlainCMYPatches)
{
    const Chart withBlack = CMYKChart(5, 6);
    const Chart plain = CMYKChart(5, 0);
    KvColorLinearization lin(kCMYK), reference(kCMYK);
    lin.GetCurve(3).SetCurve(1.8);
    KvGrayBalance balance(withBlack.device, withBlack.measured);
    balance.CalcCurves(&lin);
    KvGrayBalance(plain.device, plain.measured).CalcCurves(&reference);

    ASSERT_EQ(lin.GetDim(), 4);
    EXPECT_EQ(lin.GetSrcType(), kCMYK);
    EXPECT_TRUE(lin.GetCurve(3).IsGammaCurve());
    EXPECT_TRUE(Finite(lin));
    EXPECT_EQ(balance.GetMissedSteps(), 0);
    for (int c = 0; c < 3; ++c)
    {
        const KvVector a = Samples(lin, c), b = Samples(reference, c);
        ASSERT_EQ(a.GetDim(), 256);
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(a[j], b[j]) << "channel " << c << " sample " << j;
        EXPECT_EQ(a[0], 0);
        EXPECT_EQ(a[255], 1);
        // The first grey step is balanced too: near its nominal 5 %.
        EXPECT_GT(lin.GetCurve(c).Linearize(0.05), 0.03) << c;
        EXPECT_LT(lin.GetCurve(c).Linearize(0.05), 0.07) << c;
    }

    // The balanced grey ramp has lost the magenta cast.
    for (double p : {0.25, 0.5, 0.75})
    {
        const KvVector before = PrintCast(KvVector(4, kCMYK, 100 * p, 100 * p, 100 * p, 0));
        const KvVector after = PrintCast(KvVector(4, kCMYK, 100 * lin.GetCurve(0).Linearize(p),
                                                  100 * lin.GetCurve(1).Linearize(p),
                                                  100 * lin.GetCurve(2).Linearize(p), 0));
        EXPECT_GT(before[1], 7) << p;
        // Toward the dark end the neutral turns into the measured CMY black, which has a
        // magenta cast of its own.
        EXPECT_LT(Chroma(after), (p < 0.7 ? 0.2 : 0.5) * Chroma(before)) << p;
        // Balancing keeps the sum of the three channels, so the depth stays.
        EXPECT_NEAR(after[0], before[0], 3) << p;
    }
}

TEST(KvGrayBalance, ResetsALinearizationOfAnotherType)
{
    const Chart chart = RGBChart(4);
    KvColorLinearization lin(kCMYK);
    KvGrayBalance(chart.device, chart.measured).CalcCurves(&lin);
    EXPECT_EQ(lin.GetSrcType(), kRGB);
    EXPECT_EQ(lin.GetDim(), 3);
    EXPECT_TRUE(Finite(lin));
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(lin.GetCurve(c).Linearize(0), 0);
        EXPECT_EQ(lin.GetCurve(c).Linearize(1), 1);
    }
}

// Data of one lightness whatever was printed: paper and black coincide (the darkness
// share would be 0/0), and every patch between them is far off neutral. No step can be
// balanced, so the curves would mean nothing: error 28 (this used to succeed and only
// count the missed steps). The CIE variant without refinement searches nothing.
TEST(KvGrayBalance, FlatDataAreAnErrorAndStayFinite)
{
    Chart chart = CMYKChart(3, 0);
    for (int col = 0; col < chart.measured.Width(); ++col)
    {
        const double sum = chart.device.GetColVector(col).Sum();
        const double ab = sum == 0 || sum == 300 ? 0 : 30;
        chart.measured.SetColVector(col, KvVector(3, kLab, 55, ab, ab));
    }
    KvColorLinearization lin(kCMYK);
    KvGrayBalance balance(chart.device, chart.measured);
    EXPECT_EQ(ErrorOf([&] { balance.CalcCurves(&lin); }), 28u);
    EXPECT_TRUE(Finite(lin));
    EXPECT_EQ(balance.GetSteps(), 19);
    EXPECT_EQ(balance.GetMissedSteps(), 19);
    EXPECT_GT(balance.GetWorstBalanceError(), KvGrayBalance::kMissedBalance);

    KvCIEGrayBalance cie(chart.device, chart.measured, 1);
    KvColorLinearization cieLin(kCMYK);
    cie.CalcCurves(&cieLin);
    EXPECT_TRUE(Finite(cieLin));
}

// Data with a red cast of up to 100 in a* around a channel sum of 200 %: balancing keeps
// the sum, so the steps there cannot reach neutral, the light ones can. The curves come
// back (approximate there) and a warning the caller can read is the engine's last error.
TEST(KvGrayBalance, StepsOffNeutralLeaveAWarning)
{
    Chart chart = CMYKChart(5, 0);
    for (int col = 0; col < chart.measured.Width(); ++col)
    {
        const double sum = chart.device.GetColVector(col).Sum();
        chart.measured(1, col) += 100.0 * std::max(0.0, 1.0 - std::fabs(sum - 200.0) / 50.0);
    }
    KvSetLastError(KvError());
    KvColorLinearization lin(kCMYK);
    KvGrayBalance balance(chart.device, chart.measured);
    balance.CalcCurves(&lin);
    EXPECT_TRUE(Finite(lin));
    EXPECT_EQ(balance.GetSteps(), 19);
    EXPECT_GT(balance.GetMissedSteps(), 0);
    EXPECT_LT(balance.GetMissedSteps(), 19);
    const KvError warning = KvGetLastError();
    EXPECT_EQ(warning.GetErr(), 76u);
    EXPECT_NE(std::string(warning.GetMessage() ? warning.GetMessage() : "").find("steps stay off neutral"),
              std::string::npos);
    // Balanced data leave no warning.
    KvSetLastError(KvError());
    const Chart good = CMYKChart(5, 0);
    KvGrayBalance(good.device, good.measured).CalcCurves(&lin);
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);
}

// A chart whose only greys are light (20 % each) gives curves whose middle rests on
// interpolation: both grey balances hand them back with a warning (76) the caller reads
// as the engine's last error. The same chart with its mid greys balances without one.
TEST(KvGrayBalance, ChartsWithoutMidGreysLeaveAWarning)
{
    const Chart full = CMYKChart(6, 0);
    std::vector<int> kept;
    for (int col = 0; col < full.device.Width(); ++col)
    {
        const KvVector d = full.device.GetColVector(col);
        const bool grey = d[0] > 0 && d[0] < 100 && d[1] > 0 && d[1] < 100 && d[2] > 0 && d[2] < 100;
        if (!grey || std::max({d[0], d[1], d[2]}) <= 20) kept.push_back(col);
    }
    const int n = static_cast<int>(kept.size());
    Chart sparse{KvMatrix(4, n, kCMYK), KvMatrix(3, n, kLab)};
    for (int i = 0; i < n; ++i)
    {
        sparse.device.SetColVector(i, full.device.GetColVector(kept[i]));
        sparse.measured.SetColVector(i, full.measured.GetColVector(kept[i]));
    }
    ASSERT_LT(sparse.device.Width(), full.device.Width());
    for (bool cie : {false, true})
    {
        SCOPED_TRACE(cie ? "CIE grey balance" : "grey balance");
        for (const Chart* chart : {static_cast<const Chart*>(&sparse), &full})
        {
            KvSetLastError(KvError());
            KvColorLinearization lin(kCMYK);
            if (cie)
                KvCIEGrayBalance(chart->device, chart->measured, 1).CalcCurves(&lin);
            else
                KvGrayBalance(chart->device, chart->measured).CalcCurves(&lin);
            EXPECT_TRUE(Finite(lin));
            const KvError warning = KvGetLastError();
            if (chart == &full)
            {
                EXPECT_EQ(warning.GetErr(), 0u);
                continue;
            }
            EXPECT_EQ(warning.GetErr(), 76u);
            EXPECT_NE(std::string(warning.GetMessage() ? warning.GetMessage() : "").find("no mid grey"),
                      std::string::npos);
            const KvVector mid = PrintCast(KvVector(4, kCMYK, 100 * lin.GetCurve(0).Linearize(0.5),
                                                    100 * lin.GetCurve(1).Linearize(0.5),
                                                    100 * lin.GetCurve(2).Linearize(0.5), 0));
            std::printf("%s without mid greys: 50 %% prints Delta-ab %.2f off neutral\n",
                        cie ? "CIE grey balance" : "grey balance", Chroma(mid));
        }
    }
}

// Without a single patch at K = 0 only the six corners of the table would be left to
// balance on (c(0.5) came out 0.549 from them alone): error 59.
TEST(KvGrayBalance, DataWithoutPlainCMYPatchesAreRefused)
{
    Chart chart = CMYKChart(3, 0);
    for (int col = 0; col < chart.device.Width(); ++col)
        chart.device(3, col) = 10;
    KvColorLinearization lin(kCMYK);
    EXPECT_EQ(ErrorOf([&] { KvGrayBalance(chart.device, chart.measured).CalcCurves(&lin); }), 59u);
    EXPECT_EQ(ErrorOf([&] { KvOptimizeGrayBalance(chart.device, chart.measured).CalcCurves(&lin); }),
              59u);
    EXPECT_EQ(ErrorOf([&] { KvCIEGrayBalance(chart.device, chart.measured, 0).CalcCurves(&lin); }),
              59u);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(lin.GetCurve(c).isUnit()) << c;

    // Patches at K = 0 that hold no grey: the paper alone (the curves used to be fitted to
    // it and the table corners, cyan at 50 % giving 54.9 % with no word), or the paper
    // with single inks and two-ink overprints. Refused; one three-ink patch is enough.
    const struct
    {
        const char* what;
        int inks; // the most inks a K = 0 patch may carry
    } cases[] = {{"paper only", 0}, {"paper, single inks and two-ink overprints", 2}};
    for (const auto& c : cases)
    {
        Chart sparse = CMYKChart(3, 0);
        for (int col = 0; col < sparse.device.Width(); ++col)
        {
            int inks = 0;
            for (int row = 0; row < 3; ++row)
                inks += sparse.device(row, col) > 0 ? 1 : 0;
            if (inks > c.inks) sparse.device(3, col) = 10;
        }
        KvColorLinearization none(kCMYK);
        EXPECT_EQ(ErrorOf([&] { KvGrayBalance(sparse.device, sparse.measured).CalcCurves(&none); }),
                  59u)
            << c.what;
        EXPECT_EQ(ErrorOf([&] { KvCIEGrayBalance(sparse.device, sparse.measured, 0).CalcCurves(&none); }),
                  59u)
            << c.what;
        EXPECT_TRUE(none.GetCurve(0).isUnit()) << c.what;
    }
    // The paper, the solids and their overprints only (100/100/100 the one three-ink
    // patch): it used to pass, with curves built on the table corners alone.
    Chart corners = CMYKChart(3, 0);
    for (int col = 0; col < corners.device.Width(); ++col)
        for (int row = 0; row < 3; ++row)
            if (corners.device(row, col) > 0 && corners.device(row, col) < 100)
                corners.device(3, col) = 10;
    KvColorLinearization none(kCMYK);
    EXPECT_EQ(ErrorOf([&] { KvGrayBalance(corners.device, corners.measured).CalcCurves(&none); }),
              59u);
    EXPECT_EQ(
        ErrorOf([&] { KvCIEGrayBalance(corners.device, corners.measured, 0).CalcCurves(&none); }),
        59u);
    Chart one = CMYKChart(3, 0);
    for (int col = 0; col < one.device.Width(); ++col)
    {
        const KvVector d = one.device.GetColVector(col);
        const bool grey = d[0] == 50 && d[1] == 50 && d[2] == 50;
        if (!grey && d[0] > 0 && d[1] > 0 && d[2] > 0) one.device(3, col) = 10;
    }
    KvColorLinearization some(kCMYK);
    EXPECT_EQ(ErrorOf([&] { KvGrayBalance(one.device, one.measured).CalcCurves(&some); }), 0u);
}

TEST(KvGrayBalance, RefusesDataItCannotBalance)
{
    KvMatrix gray(1, 3, KvSig("GRAY")), lab(3, 3, kLab);
    KvColorLinearization lin;
    EXPECT_EQ(ErrorOf([&] { KvGrayBalance(gray, lab).CalcCurves(&lin); }), 3u);
    KvMatrix cmy(3, 2, kCMY);
    EXPECT_EQ(ErrorOf([&] { KvGrayBalance(cmy, lab).CalcCurves(&lin); }), 3u);
    // Null linearizations: nothing, before any check.
    KvGrayBalance(gray, lab).CalcCurves(nullptr);
    KvGrayBalance balance(cmy, lab);
    EXPECT_EQ(ErrorOf([&] { balance.GetMeasWhite(nullptr); }), 3u);
    EXPECT_EQ(ErrorOf([&] { balance.GetMeasBlack(nullptr); }), 3u);
}

TEST(KvOptimizeGrayBalance, ComposesTheCorrectionIntoTheCurves)
{
    KvOptimizeGrayBalance optimize(KvMatrix(3, 1, kCMY), KvMatrix(3, 1, kLab));
    const KvVector x(3, 0, 0.0, 0.5, 1.0), y(3, 0, 0.0, 0.25, 1.0);
    KvColorLinearization lin(kCMY);
    // Channel 0 a sampled square, channel 1 the identity (no samples).
    KvVector square(256);
    for (int i = 0; i < 256; ++i)
        square[i] = (i / 255.0) * (i / 255.0);
    lin.GetCurve(0).SetInterpolationCurve(square);
    KvCurveLinearization correction;
    correction.CalcSmoothCurve(x, y, 0, 256);
    optimize.CalcLinearizationCurve(0, x, y, &lin);
    optimize.CalcLinearizationCurve(1, x, y, &lin);
    EXPECT_EQ(lin.GetCurve(0).GetDim(), 256);
    EXPECT_EQ(lin.GetCurve(1).GetDim(), 256);
    KvCurveLinearization old;
    old.SetInterpolationCurve(square);
    for (int k : {0, 64, 128, 200, 255})
    {
        const double c = correction.Linearize(k / 255.0);
        EXPECT_NEAR(Samples(lin, 0)[k], old.Linearize(c), 1e-12) << k;
        EXPECT_NEAR(Samples(lin, 1)[k], c, 1e-12) << k;
    }
    // Worked number: the correction halves the tone at 0.5, the square then gives 1/16.
    EXPECT_NEAR(lin.GetCurve(0).Linearize(0.5), 0.0625, 2e-3);
    EXPECT_NEAR(correction.Linearize(0.5), 0.25, 1e-3);
    EXPECT_NEAR(Samples(lin, 0)[0], 0, 1e-12);
}

TEST(KvCIEGrayBalance, FollowsTheDeviceDirection)
{
    // RGB: the first steps target the dark end, so their device values are small.
    const Chart rgb = RGBChart(5);
    {
        // Refined, as the device links ask for three-channel data.
        KvColorLinearization lin;
        KvCIEGrayBalance(rgb.device, rgb.measured, 0).CalcCurves(&lin);
        EXPECT_EQ(lin.GetSrcType(), kRGB);
        EXPECT_TRUE(Finite(lin));
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(lin.GetCurve(c).Linearize(0), 0);
            EXPECT_EQ(lin.GetCurve(c).Linearize(1), 1);
            EXPECT_LT(lin.GetCurve(c).Linearize(0.05), 0.25) << c;
            EXPECT_GT(lin.GetCurve(c).Linearize(0.95), 0.75) << c;
        }
        // Evenly in L* from the display's black to its white.
        AnalyticRGBModel display;
        const double blackL = display.Transform(KvVector(3, kRGB, 0, 0, 0))[0];
        for (double x : {0.25, 0.5, 0.75})
        {
            const KvVector lab = display.Transform(
                KvVector(3, kRGB, 255 * lin.GetCurve(0).Linearize(x),
                         255 * lin.GetCurve(1).Linearize(x), 255 * lin.GetCurve(2).Linearize(x)));
            EXPECT_NEAR(lab[0], blackL + x * (100 - blackL), 3) << x;
            EXPECT_LT(Chroma(lab), 1) << x;
        }
    }
    // CMYK: black kept, the ramp from paper to the CMY black, neutral on the way.
    const Chart cmyk = CMYKChart(5, 3);
    KvColorLinearization lin(kCMYK);
    lin.GetCurve(3).SetCurve(2.0);
    KvCIEGrayBalance(cmyk.device, cmyk.measured, 0).CalcCurves(&lin);
    EXPECT_TRUE(lin.GetCurve(3).IsGammaCurve());
    const KvVector mid = PrintCast(KvVector(4, kCMYK, 100 * lin.GetCurve(0).Linearize(0.5),
                                            100 * lin.GetCurve(1).Linearize(0.5),
                                            100 * lin.GetCurve(2).Linearize(0.5), 0));
    const KvVector cast = PrintCast(KvVector(4, kCMYK, 50, 50, 50, 0));
    EXPECT_LT(Chroma(mid), 0.5 * Chroma(cast));
    // The targets run evenly in L* from the paper to the CMY black.
    const double paperL = PrintCast(KvVector(4, kCMYK, 0, 0, 0, 0))[0];
    const double blackL = PrintCast(KvVector(4, kCMYK, 100, 100, 100, 0))[0];
    for (double x : {0.1, 0.25, 0.5, 0.75, 0.9})
    {
        const KvVector lab = PrintCast(KvVector(4, kCMYK, 100 * lin.GetCurve(0).Linearize(x),
                                                100 * lin.GetCurve(1).Linearize(x),
                                                100 * lin.GetCurve(2).Linearize(x), 0));
        EXPECT_NEAR(lab[0], paperL + x * (blackL - paperL), 3) << x;
    }
}

} // namespace file_KvGrayBalanceTest
