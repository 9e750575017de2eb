#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kaleidon/Model/KvLinearizeGridPoints.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"

namespace file_KvLinearizeGridPointsTest
{

namespace
{

KvVector Vec(const std::vector<double>& values)
{
    KvVector v(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        v[static_cast<int>(i)] = values[i];
    return v;
}

std::vector<double> Values(const KvVector& v)
{
    std::vector<double> out;
    for (int i = 0; i < v.GetDim(); ++i)
        out.push_back(v[i]);
    return out;
}

// Positions given in 255ths.
std::vector<double> In255(std::vector<double> nodes)
{
    for (double& x : nodes)
        x /= 255.0;
    return nodes;
}

std::vector<double> Even(int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<double>(i) / (n - 1));
    return out;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " node " << i;
}

// A CMYK chart whose columns each hold the value of a step list in every channel, each
// step repeated.
KvMatrix StepChart(const std::vector<double>& steps, int repeat)
{
    KvMatrix m(4, static_cast<int>(steps.size()) * repeat, 'CMYK');
    int col = 0;
    for (double v : steps)
        for (int r = 0; r < repeat; ++r, ++col)
            for (int ch = 0; ch < 4; ++ch)
                m(ch, col) = v;
    return m;
}

} // namespace

TEST(KvLinearizeGridPoints, TypeDrivenTables)
{
    const std::vector<double> cmy17 =
        In255({0, 13, 26, 38.5, 51, 64, 77, 89.5, 102, 121, 140, 159.5, 179, 198, 217, 236, 255});
    const std::vector<double> k17 = In255(
        {0, 13, 26, 38.5, 51, 64, 77, 89.5, 102, 127.5, 153, 178.5, 204, 217, 230, 242.5, 255});
    const std::vector<double> multi5 = In255({0, 26, 128, 217, 255});
    struct Case
    {
        int grid;
        unsigned long src, dst;
        std::vector<std::vector<double>> channels;
    } cases[] = {
        {17, 'CMYK', 'Lab ', {cmy17, cmy17, cmy17, k17}},
        {17, 'CMYK', 'CMYK', {cmy17, cmy17, cmy17, cmy17}},
        {6,
         'CMYK',
         'Lab ',
         {In255({0, 26, 51, 102, 179, 255}), {}, {}, In255({0, 51, 102, 153, 204, 255})}},
        {12, 'CMYK', 'Lab ', {Even(12), Even(12), Even(12), Even(12)}},
        {4, 'CMYK', 'Lab ', {Even(4), Even(4), Even(4), Even(4)}},
        {5, '6CLR', 'Lab ', {multi5, multi5, multi5, multi5, Even(5), Even(5)}},
        {5, '5CLR', 'Lab ', {multi5, multi5, multi5, multi5, Even(5)}},
        {5, '6CLR', '6CLR', {multi5, multi5, multi5, multi5, multi5, multi5}},
        {11, '6CLR', 'Lab ', {In255({0, 13, 26, 51.5, 77, 102.5, 128, 172.5, 217, 236, 255})}},
        {9, 'RGB ', 'CMYK', {Even(9), Even(9), Even(9)}},
    };
    for (const Case& c : cases)
    {
        const KvLinearizeGridPoints g(c.grid, c.src, c.dst);
        EXPECT_EQ(g.GetSrcType(), c.src);
        EXPECT_EQ(g.GetDstType(0), c.src);
        EXPECT_EQ(g.GetDstDim(0), KvColorType::GetDim(c.src));
        ASSERT_EQ(g.GetGridPointCount(), KvColorType::GetDim(c.src));
        for (size_t ch = 0; ch < c.channels.size(); ++ch)
            if (!c.channels[ch].empty())
                ExpectNear(Values(g.GetGridPoints(static_cast<int>(ch))), c.channels[ch],
                           KvColorType::GetName(c.src).c_str());
    }
    // A table row needs no resampling, so grid 1 of a row-less type fails in it.
    EXPECT_EQ(ErrorOf([] { KvLinearizeGridPoints(1, 'RGB ', 'Lab '); }), 23u);
}

TEST(KvLinearizeGridPoints, ChartDrivenPlacesNodesOnPrintedSteps)
{
    // 11 steps of 10 %, each in 30 patches: T = sqrt(330 x 4 / 2) = 25.7 < 30.
    const KvMatrix chart = StepChart({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 30);
    KvLinearizeGridPoints g;
    g.Init(11, chart, 1);
    EXPECT_EQ(g.GetSrcType(), 'CMYK');
    const std::vector<double> expected = In255({0, 25, 51, 76, 102, 128, 153, 179, 204, 230, 255});
    for (int ch = 0; ch < 4; ++ch)
        ExpectNear(Values(g.GetGridPoints(ch)), expected, "10 % steps");
    EXPECT_NEAR(g.GetGridPoints(0)[1], 25.0 / 255.0, 1e-12);
    EXPECT_NEAR(g.GetGridPoints(3)[5], 128.0 / 255.0, 1e-12);

    // Fewer nodes: the steps closest together give way first.
    g.Init(6, chart, 1);
    ExpectNear(Values(g.GetGridPoints(0)), In255({0, 51, 102, 153, 204, 255}), "thinned");
    // More nodes: intervals are halved, the outer ones first.
    g.Init(13, chart, 1);
    ExpectNear(Values(g.GetGridPoints(0)),
               In255({0, 12.5, 25, 51, 76, 102, 128, 153, 179, 204, 230, 242.5, 255}), "filled");
}

TEST(KvLinearizeGridPoints, ChartDrivenThresholdPoolingAndFallbacks)
{
    // 50 CMYK patches: T = sqrt(50 x 4 / 2) = 10 exactly. Channel 0 has 10 patches at
    // 20 % (not above T) and 11 at 60 %; the others are empty.
    KvMatrix chart(4, 50, 'CMYK');
    chart.Fill(0.0);
    for (int c = 0; c < 10; ++c)
        chart(0, c) = 20.0;
    for (int c = 10; c < 21; ++c)
        chart(0, c) = 60.0;
    KvLinearizeGridPoints g;
    g.Init(0, chart, 0);
    ExpectNear(Values(g.GetGridPoints(0)), {0.0, 153.0 / 255.0, 1.0}, "raw steps");
    ExpectNear(Values(g.GetGridPoints(1)), {0.0, 1.0}, "no steps");
    // Mode 1 pools C, M and Y: 11 / 3 patches per channel are no step any more.
    g.Init(0, chart, 1);
    ExpectNear(Values(g.GetGridPoints(0)), {0.0, 1.0}, "pooled");
    // Nothing above the threshold: evenly spaced nodes.
    g.Init(5, chart, 1);
    for (int ch = 0; ch < 4; ++ch)
        ExpectNear(Values(g.GetGridPoints(ch)), Even(5), "even");
    // Two close steps merge into one.
    KvMatrix close(4, 50, 'CMYK');
    close.Fill(0.0);
    for (int c = 0; c < 22; ++c)
        close(0, c) = c < 11 ? 50.0 : 52.0; // bins 128 and 133
    g.Init(0, close, 0);
    ExpectNear(Values(g.GetGridPoints(0)), {0.0, 128.0 / 255.0, 133.0 / 255.0, 1.0}, "raw pair");
    g.Init(3, close, 0);
    ExpectNear(Values(g.GetGridPoints(0)), {0.0, 133.0 / 255.0, 1.0}, "merged pair");

    // A step next to 0 merges away even when it leaves only two values: 2 % (bin 5) is
    // dropped, 50 % stays and the grid is filled around it; 10 % (bin 25) on its own
    // gives evenly spaced nodes.
    KvMatrix near(4, 50, 'CMYK');
    near.Fill(0.0);
    for (int c = 0; c < 22; ++c)
        near(0, c) = c < 11 ? 2.0 : 50.0;
    g.Init(4, near, 0);
    ExpectNear(Values(g.GetGridPoints(0)), In255({0, 64, 128, 255}), "merged at 0");
    for (int c = 0; c < 11; ++c)
        near(0, c) = 10.0, near(0, c + 11) = 0.0;
    g.Init(3, near, 0);
    ExpectNear(Values(g.GetGridPoints(0)), Even(3), "merged to even");

    EXPECT_EQ(ErrorOf([&] { g.Init(1, StepChart({0, 50, 100}, 30), 0); }), 23u);
    EXPECT_EQ(ErrorOf([&] { g.Init(5, chart, 5); }), 3u);
    EXPECT_EQ(g.GetGridPointCount(), 0);
}

// Steps of channel 0 (11 patches each in a 50-patch chart, T = 10) brought to a grid:
// merging below half an even spacing, filling the widest interval with its slight pull
// from 60 %, the outer intervals first from 9 nodes on, and the even fallback.
TEST(KvLinearizeGridPoints, ChartDrivenMergeFillCases)
{
    const struct Case
    {
        std::vector<double> percent;
        int grid;
        std::vector<double> nodes; // 255ths
    } cases[] = {
        {{26}, 3, {0, 66, 255}},    // 66/255 is just above a quarter: kept
        {{10}, 3, {0, 127.5, 255}}, // too close to 0: merged, even
        {{50, 98}, 4, {0, 64, 128, 255}},
        {{33}, 6, {0, 84, 126.75, 169.5, 212.25, 255}},
        {{38}, 10, {0, 12.125, 24.25, 48.5, 72.75, 97, 136.5, 176, 215.5, 255}},
        {{34, 87}, 10, {0, 21.75, 43.5, 65.25, 87, 129, 171, 213, 234, 255}},
        {{50}, 12, {0, 16, 32, 48, 64, 96, 128, 159.75, 191.5, 223.25, 239.125, 255}},
        {{50, 54, 65},
         13,
         {0, 20.75, 41.5, 62.25, 83, 103.75, 124.5, 145.25, 166, 188.25, 210.5, 232.75, 255}},
        {{30, 31, 83, 92},
         14,
         {0, 19.75, 39.5, 59.25, 79, 95.625, 112.25, 128.875, 145.5, 178.75, 195.375, 212, 233.5,
          255}},
        {{},
         10,
         {0, 255 / 9.0, 2 * 255 / 9.0, 85, 4 * 255 / 9.0, 5 * 255 / 9.0, 170, 7 * 255 / 9.0,
          8 * 255 / 9.0, 255}},
    };
    for (const Case& c : cases)
    {
        KvMatrix chart(4, 50, 'CMYK');
        chart.Fill(0.0);
        int col = 0;
        for (double v : c.percent)
            for (int r = 0; r < 11; ++r)
                chart(0, col++) = v;
        KvLinearizeGridPoints g;
        g.Init(c.grid, chart, 0);
        ExpectNear(Values(g.GetGridPoints(0)), In255(c.nodes),
                   ("grid " + std::to_string(c.grid)).c_str());
    }
}

// Pooling: channel i holds 40 of 100 patches at 10 (i + 1) %; averaged over m rows a
// step keeps 40 / m patches against T = sqrt(100 x channels / 2).
TEST(KvLinearizeGridPoints, ChartDrivenPoolingByMode)
{
    const std::vector<double> none = {0.0, 1.0};
    const auto step = [](double bin) { return std::vector<double>{0.0, bin / 255.0, 1.0}; };
    const std::vector<double> all3 = In255({0, 25, 51, 76, 255});
    const struct Case
    {
        unsigned long type;
        int mode;
        std::vector<std::vector<double>> rows;
    } cases[] = {
        {'CMYK', 4, {step(25), step(51), step(76), step(102)}}, // no pooling
        {'CMYK', 1, {none, none, none, step(102)}},             // 13.3 < T 14.1
        {'CMYK', 2, {none, none, none, none}},                  // all four: 10
        {'5CLR', 1, {none, none, none, step(102), step(128)}},
        {'5CLR', 2, {none, none, none, none, step(128)}}, // 10 < T 15.8
        {'5CLR', 3, {none, none, none, none, none}},
        {'CMY ', 1, {all3, all3, all3}}, // 13.3 > T 12.2
    };
    for (const Case& c : cases)
    {
        const int channels = static_cast<int>(c.rows.size());
        KvMatrix chart(channels, 100, c.type);
        chart.Fill(0.0);
        for (int ch = 0; ch < channels; ++ch)
            for (int col = 0; col < 40; ++col)
                chart(ch, col) = 10.0 * (ch + 1);
        KvLinearizeGridPoints g;
        g.Init(0, chart, c.mode);
        for (int ch = 0; ch < channels; ++ch)
            ExpectNear(
                Values(g.GetGridPoints(ch)), c.rows[static_cast<size_t>(ch)],
                ("mode " + std::to_string(c.mode) + " channel " + std::to_string(ch)).c_str());
    }
}

TEST(KvLinearizeGridPoints, TransformMapsGridCoordinatesToNodes)
{
    KvLinearizeGridPoints g(17, 'CMYK', 'Lab ');
    // CMYK in percent: grid coordinate 8/16 of C is node 102/255; K node 12 is 204/255.
    const KvVector out = g.Transform(KvVector(4, 'CMYK', 50.0, 0.0, 100.0, 75.0));
    EXPECT_EQ(out.GetType(), 'CMYK');
    EXPECT_NEAR(out[0], 100.0 * 102.0 / 255.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-12);
    EXPECT_NEAR(out[2], 100.0, 1e-9);
    EXPECT_NEAR(out[3], 100.0 * 204.0 / 255.0, 1e-9);
    // Untyped values are taken as they are.
    const KvVector raw = g.Transform(KvVector(4, 0, 1.0 / 32.0, 0.5, 0.5, 0.5));
    EXPECT_NEAR(raw[0], 6.5 / 255.0, 1e-12);
    EXPECT_NEAR(raw[3], 102.0 / 255.0, 1e-12);
}

TEST(KvLinearizeGridPoints, LinearizationCurvesInvertEachOther)
{
    KvLinearizeGridPoints g(9, 'CMYK', 'Lab ');
    KvColorLinearization toNodes('CMYK');
    g.CalcLinearization(toNodes);
    KvColorLinearization toGrid('CMYK');
    g.ScaleLinearization2Grid(toGrid);
    ASSERT_EQ(toNodes.GetDim(), 4);
    for (int ch = 0; ch < 4; ++ch)
    {
        const KvVector& gp = g.GetGridPoints(ch);
        EXPECT_EQ(toNodes.GetCurve(ch).GetDim(), 256);
        // Sample 51 (0.2) lies at 1.6 of 8 intervals: C 26 + 0.6 x 25, K 26 + 0.6 x 25.
        EXPECT_NEAR(toNodes.GetCurve(ch).GetInterpolationCurve()[51], 41.0 / 255.0, 1e-12);
        for (int k = 0; k < 9; ++k)
        {
            EXPECT_NEAR(toNodes.GetCurve(ch).Linearize(k / 8.0), gp[k], 2e-3);
            EXPECT_NEAR(toGrid.GetCurve(ch).Linearize(gp[k]), k / 8.0, 2e-3) << ch << " " << k;
        }
    }
}

TEST(KvLinearizeGridPoints, ScaleCurveToGridPoints)
{
    // Curve samples at 0, .25, .5, .75, 1; nodes 0, .5, 1:
    // x = .25: (0.1 - 0) / (0.3 x 2) = 1/6; x = .75: .5 + (.6 - .3) / (.7 x 2) = .7142857.
    KvCurveLinearization curve;
    curve.SetInterpolationCurve(Vec({0.0, 0.1, 0.3, 0.6, 1.0}));
    KvLinearizeGridPoints::ScaleCurve2GridPoints(curve, KvVector(3, 0, 0.0, 0.5, 1.0));
    ExpectNear(Values(curve.GetInterpolationCurve()), {0.0, 1.0 / 6.0, 0.5, 0.5 + 0.3 / 1.4, 1.0},
               "scaled");

    // A gamma curve is sampled first: 256 values, nodes to their grid coordinates.
    KvCurveLinearization gamma;
    gamma.SetCurve(2.0);
    const KvVector gp(3, 0, 0.0, 0.25, 1.0);
    KvLinearizeGridPoints::ScaleCurve2GridPoints(gamma, gp);
    EXPECT_EQ(gamma.GetDim(), 256);
    EXPECT_NEAR(gamma.Linearize(0.0), 0.0, 1e-12);
    EXPECT_NEAR(gamma.Linearize(1.0), 1.0, 1e-12);
    // x = 0.6 (sample 153): .5 + (.36 - .0625) / (.9375 x 2) = .6586667 (the node .25
    // is read between two samples).
    EXPECT_NEAR(gamma.GetInterpolationCurve()[153], 0.5 + (0.36 - 0.0625) / 1.875, 1e-5);

    EXPECT_EQ(ErrorOf([&] { KvLinearizeGridPoints::ScaleCurve2GridPoints(curve, KvVector(1)); }),
              23u);
}

TEST(KvLinearizeGridPoints, FlatCurveStretchKeepsNodesFiniteAndRising)
{
    // Flat between .25 and .75: two node intervals with no rise at all.
    KvCurveLinearization curve;
    curve.SetInterpolationCurve(Vec({0.0, 0.5, 0.5, 0.5, 1.0}));
    const KvVector gp = Vec({0.0, 0.25, 0.5, 0.75, 1.0});
    KvCurveLinearization wide = curve;
    wide.ReSample(101);
    KvLinearizeGridPoints::ScaleCurve2GridPoints(curve, gp);
    ExpectNear(Values(curve.GetInterpolationCurve()), {0.0, 0.25, 0.5, 0.75, 1.0}, "flat");

    KvLinearizeGridPoints::ScaleCurve2GridPoints(wide, gp);
    const KvVector s = wide.GetInterpolationCurve();
    for (int c = 0; c < s.GetDim(); ++c)
    {
        ASSERT_TRUE(std::isfinite(s[c])) << c;
        if (c > 0)
        {
            EXPECT_GT(s[c], s[c - 1]) << c;
        }
    }
    EXPECT_NEAR(s[50], 0.5, 1e-12);
}

TEST(KvLinearizeGridPoints, GridBorderPoints)
{
    const KvLinearizeGridPoints g(5, 'CMYK', 'Lab '); // C: 0, 51, 102, 179, 255 (255ths)
    KvVector lower, upper;
    const double n1 = 100.0 * 51.0 / 255.0, n2 = 100.0 * 102.0 / 255.0;
    g.CalcGridBorderPoints(KvVector(4, 'CMYK', 0.0, 30.0, n2, 100.0), lower, upper);
    EXPECT_EQ(lower.GetType(), 'CMYK');
    ExpectNear(Values(lower), {0.0, n1, n2, 100.0}, "lower");
    ExpectNear(Values(upper), {n1, n2, n2, 100.0}, "upper");
}

} // namespace file_KvLinearizeGridPointsTest
