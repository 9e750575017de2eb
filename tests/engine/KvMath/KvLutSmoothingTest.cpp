#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvData/KvArray.h"
#include "KvMath/KvLutSmoothing.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvLutTestKit.h"
#include "TestSupport.h"

namespace file_KvLutSmoothingTest
{

namespace
{
const unsigned long kRGB = 0x52474220;  // 'RGB '
const unsigned long kLab = 0x4C616220;  // 'Lab '
const unsigned long kCMYK = 0x434D594B; // 'CMYK'

std::vector<double> Values(const KvVector& v)
{
    return std::vector<double>(v.Buffer(), v.Buffer() + v.GetDim());
}

KvArray<int> Grid(std::initializer_list<int> points)
{
    KvArray<int> a;
    for (int p : points)
        a.AddBack(p);
    return a;
}

long Node(const KvArray<int>& grid, std::initializer_list<int> coord)
{
    return KvCalcGridIndex(grid, Grid(coord));
}

// A LUT of one output whose node outputs are all 0 except the given ones.
struct Spikes
{
    Spikes(const KvArray<int>& g, unsigned long srcType)
        : grid(g), lut(new KitMatrixLut(g, 1, srcType, kRGB), true)
    {
    }
    void Set(std::initializer_list<int> coord, double value)
    {
        lut->nodes.Value(0, static_cast<int>(Node(grid, coord))) = value;
    }
    KvVector Reference(long mode, std::initializer_list<int> coord)
    {
        CalcLUTAverageDstVector average;
        average.Init(mode, lut.Get());
        return average.CalcReferenceVector(Node(grid, coord));
    }
    KvArray<int> grid;
    KvSmartPtr<KitMatrixLut> lut;
};
} // namespace

TEST(SmoothGradient, LimitsInnerValuesToTheirPredictions)
{
    EXPECT_EQ(SmoothGradient5(0, 1, 10, 3, 3), 3.0); // predictions 2, 2, 2, 5/3, 3
    EXPECT_EQ(SmoothGradient5(0, 1, 2.5, 3, 3), 2.5);
    EXPECT_EQ(SmoothGradient5(0, 1, -4, 3, 3), 5.0 / 3);
    struct Case
    {
        std::vector<double> in, out;
    } cases[] = {
        {{0, 5, 0}, {0, 0, 0}},
        {{0, 0, 10, 0, 0}, {0, 0, 0, 0, 0}},
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {{4, 4, 4}, {4, 4, 4}},
        {{7, 7, 0, 9, 7, 7}, {7, 7, 7, 7, 7, 7}},
        {{0, 1}, {0, 1}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        KvVector in(static_cast<int>(c.in.size()), kRGB, c.in.data());
        const KvVector out = SmoothGradient(in);
        EXPECT_EQ(Values(out), c.out);
        EXPECT_EQ(out.GetType(), kRGB);
    }
    // Six direction changes: passes of widths 7 down to 1, of which 3, 2 and 1 run.
    // Worked values: 0, 4/3, 8/3, 11/3, 4, 16/3, 23/3, 10. Constant ends stay: 0, 0,
    // 8/3, 10/3, 14/3, 25/3, 12, 12.
    struct Worked
    {
        std::vector<double> in, out;
    } worked[] = {
        {{0, 3, 1, 6, 2, 9, 4, 10}, {0, 4.0 / 3, 8.0 / 3, 11.0 / 3, 4, 16.0 / 3, 23.0 / 3, 10}},
        {{0, 0, 4, 1, 8, 2, 12, 12}, {0, 0, 8.0 / 3, 10.0 / 3, 14.0 / 3, 25.0 / 3, 12, 12}},
    };
    for (const Worked& c : worked)
    {
        const KvVector out =
            SmoothGradient(KvVector(static_cast<int>(c.in.size()), 0, c.in.data()));
        ASSERT_EQ(out.GetDim(), static_cast<int>(c.out.size()));
        for (size_t k = 0; k < c.out.size(); ++k)
            EXPECT_NEAR(out[static_cast<int>(k)], c.out[k], 1e-12) << k;
    }
    KvMatrix narrow(3, 2);
    narrow.SetValues(3, 2, 0.0, 9.0, 1.0, 8.0, 2.0, 7.0);
    EXPECT_TRUE(SmoothGradientMatrix(narrow) == narrow);
    KvMatrix rows(2, 3, kLab);
    rows.SetValues(2, 3, 0.0, 5.0, 0.0, 1.0, 2.0, 3.0);
    const KvMatrix smoothed = SmoothGradientMatrix(rows);
    EXPECT_EQ(Values(smoothed.GetRowVector(0)), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Values(smoothed.GetRowVector(1)), (std::vector<double>{1, 2, 3}));
}

TEST(CalcLUTAverageDstVector, NeighbourRulesOfEachMode)
{
    // RGB, 17 points: the grey diagonal.
    Spikes rgb(Grid({17, 17, 17}), kRGB);
    rgb.Set({7, 7, 7}, 10);
    rgb.Set({9, 9, 9}, 30);
    rgb.Set({7, 8, 8}, 600); // a neighbour along channel 0 only
    rgb.Set({8, 2, 8}, 60);
    rgb.Set({8, 4, 8}, 120);
    EXPECT_EQ(Values(rgb.Reference(2, {8, 8, 8})), std::vector<double>{20});
    EXPECT_EQ(Values(rgb.Reference(0, {8, 8, 8})), std::vector<double>{100});
    EXPECT_EQ(Values(rgb.Reference(1, {8, 8, 8})), std::vector<double>{100});
    EXPECT_EQ(Values(rgb.Reference(2, {8, 3, 8})), std::vector<double>{30}); // six outputs
    EXPECT_EQ(rgb.Reference(2, {0, 0, 0}).GetDim(), 0);
    EXPECT_EQ(rgb.Reference(2, {16, 16, 16}).GetDim(), 0);
    EXPECT_EQ(rgb.Reference(0, {0, 0, 0}).GetDim(), 0);
    EXPECT_EQ(rgb.Reference(2, {8, 8, 8}).GetType(), kRGB);
    // Only the pairs along inside channels: (0, 3, 8) is on the border of channel 0.
    rgb.Set({0, 3, 7}, 40);
    EXPECT_EQ(Values(rgb.Reference(2, {0, 3, 8})), std::vector<double>{10});

    // Lab, 33 points: the neutral axis.
    Spikes lab(Grid({33, 33, 33}), kLab);
    lab.Set({4, 16, 16}, 3);
    lab.Set({6, 16, 16}, 5);
    lab.Set({5, 15, 16}, 1000);
    EXPECT_EQ(Values(lab.Reference(3, {5, 16, 16})), std::vector<double>{4});
    EXPECT_EQ(lab.Reference(3, {0, 16, 16}).GetDim(), 0);
    EXPECT_EQ(Values(lab.Reference(0, {5, 16, 16})), std::vector<double>{1008.0 / 6});
    // Off the axis the general rule holds.
    EXPECT_EQ(Values(lab.Reference(3, {5, 15, 15})), std::vector<double>{1000.0 / 6});

    // CMYK: the black axis.
    Spikes cmyk(Grid({5, 5, 5, 5}), kCMYK);
    cmyk.Set({0, 0, 0, 1}, 2);
    cmyk.Set({0, 0, 0, 3}, 6);
    EXPECT_EQ(Values(cmyk.Reference(4, {0, 0, 0, 2})), std::vector<double>{4});
    EXPECT_EQ(cmyk.Reference(4, {0, 0, 0, 0}).GetDim(), 0);
    EXPECT_EQ(cmyk.Reference(4, {0, 0, 0, 4}).GetDim(), 0);
    cmyk.Set({1, 0, 0, 1}, 50);
    EXPECT_EQ(Values(cmyk.Reference(4, {1, 0, 0, 2})), std::vector<double>{12.5}) << "off the axis";
    EXPECT_EQ(Values(cmyk.Reference(4, {1, 1, 1, 1})), std::vector<double>{0});
    // Mode 4 on three channels follows the general rule.
    EXPECT_EQ(Values(rgb.Reference(4, {8, 8, 8})), std::vector<double>{100});
}

TEST(CalcLUTAverageDstVector, TheGreyDiagonalStaysInsideUnequalGrids)
{
    Spikes odd(Grid({9, 3, 5}), kRGB);
    EXPECT_EQ(odd.Reference(2, {2, 2, 2}).GetDim(), 0);
    EXPECT_EQ(odd.Reference(2, {1, 1, 1}).GetDim(), 1);
}

TEST(CalcLUTAverageDstVector, SnapshotAndModes)
{
    Spikes s(Grid({3, 3, 3}), kRGB);
    s.Set({0, 1, 1}, 8);
    CalcLUTAverageDstVector average;
    average.Init(0, s.lut.Get());
    EXPECT_EQ(average.GetOutputs().Width(), 27);
    EXPECT_EQ(average.GetOutputs().GetType(), kRGB);
    s.Set({2, 1, 1}, 100); // after the snapshot
    EXPECT_EQ(Values(average.CalcReferenceVector(Node(s.grid, {1, 1, 1}))),
              std::vector<double>{8.0 / 6});
    for (long mode : {-1L, 5L, 10L})
    {
        average.Init(mode, s.lut.Get());
        EXPECT_EQ(ErrorOf([&] { average.CalcReferenceVector(0); }), 3u) << mode;
    }
    average.Init(0, nullptr);
    EXPECT_EQ(average.GetOutputs().Width(), 0);
    EXPECT_EQ(KvLutSmoothAutoMode(kRGB), 2);
    EXPECT_EQ(KvLutSmoothAutoMode(kLab), 3);
    EXPECT_EQ(KvLutSmoothAutoMode(0x4C637320), 3); // 'Lcs '
    EXPECT_EQ(KvLutSmoothAutoMode(0x4C757620), 3); // 'Luv '
    EXPECT_EQ(KvLutSmoothAutoMode(kCMYK), 4);
    EXPECT_EQ(KvLutSmoothAutoMode(0x434D5920), 0); // 'CMY '
    EXPECT_EQ(KvLutSmoothAutoMode(0), 0);
}

// One averager asked from several threads at once answers every node as it does on one
// thread: the coordinates of the node asked about live in the call. Every node of grids
// of varied outputs (7 x 6 x 5 x 4 and 5 x 5 x 5, so that each rule finds its special
// nodes), in each rule, in slices of 3 nodes.
TEST(CalcLUTAverageDstVector, SeveralThreadsAskOneSnapshot)
{
    PinnedThreads threads(4);
    for (const KvArray<int>& grid : {Grid({7, 6, 5, 4}), Grid({5, 5, 5})})
    {
        KvSmartPtr<KitMatrixLut> lut(
            new KitMatrixLut(grid, 2, grid.GetCount() == 4 ? kCMYK : kRGB, kRGB), true);
        const int nodes = lut->nodes.Width();
        for (int n = 0; n < nodes; ++n)
        {
            lut->nodes.Value(0, n) = std::sin(0.37 * n);
            lut->nodes.Value(1, n) = (n * 7919) % 101;
        }
        for (long mode : {1L, 2L, 3L, 4L})
        {
            CalcLUTAverageDstVector average;
            average.Init(mode, lut.Get());
            std::vector<std::vector<double>> once(static_cast<size_t>(nodes));
            std::vector<std::vector<double>> shared(once.size());
            for (int n = 0; n < nodes; ++n)
                once[size_t(n)] = Values(average.CalcReferenceVector(n));
            KvParallelFor(
                nodes, 3,
                [&](long begin, long end)
                {
                    for (long n = begin; n < end; ++n)
                        shared[size_t(n)] = Values(average.CalcReferenceVector(n));
                },
                nullptr);
            for (int n = 0; n < nodes; ++n)
                ASSERT_EQ(shared[size_t(n)], once[size_t(n)])
                    << grid.GetCount() << " channels, mode " << mode << ", node " << n;
        }
    }
}

TEST(SmoothLUTTrafo, PullsNodesBeyondTheThresholdFromTheSnapshot)
{
    // One input of 5 points, outputs typed 'RGB ': one grid step of output range is
    // 255 / 4 = 63.75. References (0 + 255) / 2 = 127.5 for nodes 1, 2 and 3, all at
    // distance 2 steps: w = exp(-(2 - 0)²).
    Spikes line(Grid({5}), 0);
    const double values[5] = {0, 0, 255, 255, 0};
    for (int i = 0; i < 5; ++i)
        line.Set({i}, values[i]);
    SmoothLUTTrafo(line.lut.Get(), 1, 0.0);
    const double w = std::exp(-4.0);
    EXPECT_DOUBLE_EQ(line.lut->nodes(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(line.lut->nodes(0, 1), (1 - w) * 127.5);
    EXPECT_DOUBLE_EQ(line.lut->nodes(0, 2), w * 255 + (1 - w) * 127.5);
    EXPECT_DOUBLE_EQ(line.lut->nodes(0, 3), w * 255 + (1 - w) * 127.5);
    EXPECT_DOUBLE_EQ(line.lut->nodes(0, 4), 0.0);
    EXPECT_EQ(line.lut->writes, 3);

    // Threshold 1.5: w = exp(-0.25).
    Spikes again(Grid({5}), 0);
    for (int i = 0; i < 5; ++i)
        again.Set({i}, values[i]);
    SmoothLUTTrafo(again.lut.Get(), 1, 1.5);
    EXPECT_DOUBLE_EQ(again.lut->nodes(0, 1), (1 - std::exp(-0.25)) * 127.5);
}

TEST(SmoothLUTTrafo, ANodeExactlyOneStepAwayStays)
{
    // RGB 3 x 3 x 3 (automatic mode 2): one step is 255 / 2 = 127.5.
    Spikes exact(Grid({3, 3, 3}), kRGB);
    exact.Set({1, 1, 1}, 127.5);
    SmoothLUTTrafo(exact.lut.Get(), 0, 1.0);
    EXPECT_EQ(exact.lut->nodes(0, static_cast<int>(Node(exact.grid, {1, 1, 1}))), 127.5);
    EXPECT_EQ(exact.lut->writes, 0);

    Spikes beyond(Grid({3, 3, 3}), kRGB);
    beyond.Set({1, 1, 1}, 255);
    SmoothLUTTrafo(beyond.lut.Get(), 0, 1.0);
    EXPECT_DOUBLE_EQ(beyond.lut->nodes(0, static_cast<int>(Node(beyond.grid, {1, 1, 1}))),
                     std::exp(-1.0) * 255);
    EXPECT_EQ(beyond.lut->writes, 1);
}

TEST(SmoothLUTTrafo, ModeZeroIsTheAutomaticModeOfTheSourceType)
{
    // Centre 255 of an RGB 3 x 3 x 3 grid, and 765 at its neighbour (0, 1, 1): the
    // general rule gives the reference 765 / 6 = 127.5, one step away (unchanged); the
    // grey diagonal of the automatic mode gives 0, two steps away.
    for (long mode : {0L, 1L, 2L})
    {
        for (bool chain : {false, true})
        {
            Spikes s(Grid({3, 3, 3}), kRGB);
            s.Set({1, 1, 1}, 255);
            s.Set({0, 1, 1}, 765);
            if (chain)
                SmoothLUTTrafos(s.lut.Get(), mode, 1.0);
            else
                SmoothLUTTrafo(s.lut.Get(), mode, 1.0);
            const double centre = s.lut->nodes(0, 13);
            if (mode == 1)
                EXPECT_EQ(centre, 255.0) << chain;
            else
                EXPECT_DOUBLE_EQ(centre, std::exp(-1.0) * 255) << mode << chain;
        }
    }
}

TEST(SmoothLUTTrafo, TheUnitIsOneStepOfTheFirstChannel)
{
    // Grid (1, 5): channel 0 has a single point, so the unit is 1; the node (0, 2) at 3
    // is three units from its reference 0: w = exp(-(3 - 1)²).
    Spikes single(Grid({1, 5}), 0);
    single.Set({0, 2}, 3);
    SmoothLUTTrafo(single.lut.Get(), 1, 1.0);
    EXPECT_DOUBLE_EQ(single.lut->nodes(0, 2), 3 * std::exp(-4.0));
    // Grid (2, 5): one step is 255 / 1, so 3 is far within the threshold.
    Spikes two(Grid({2, 5}), 0);
    two.Set({0, 2}, 3);
    SmoothLUTTrafo(two.lut.Get(), 1, 1.0);
    EXPECT_EQ(two.lut->nodes(0, 2), 3.0);
}

TEST(SmoothLUTTrafo, BadModeChangesNothing)
{
    Spikes s(Grid({3, 3, 3}), kRGB);
    s.Set({1, 1, 1}, 255);
    const KvMatrix before = s.lut->nodes;
    EXPECT_EQ(ErrorOf([&] { SmoothLUTTrafo(s.lut.Get(), 7, 1.0); }), 3u);
    EXPECT_TRUE(s.lut->nodes == before);
    SmoothLUTTrafo(nullptr, 0, 1.0);
}

TEST(SmoothLUTTrafo, GridLineSmoothing)
{
    // A 2-point grid: every line has 2 nodes and comes back unchanged.
    KvSmartPtr<KitMatrixLut> two(new KitMatrixLut(Grid({2, 2, 2}), 3, kRGB, kLab), true);
    for (int i = 0; i < 8; ++i)
        for (int r = 0; r < 3; ++r)
            two->nodes.Value(r, i) = i * 10 + r * r;
    const KvMatrix before = two->nodes;
    SmoothLUTTrafo(two.Get(), 10, 1.0);
    EXPECT_TRUE(two->nodes == before);

    // A spike in the middle of a 3 x 3 grid is smoothed away along both directions;
    // the threshold plays no part.
    Spikes spike(Grid({3, 3}), 0);
    spike.Set({1, 1}, 5);
    spike.Set({0, 0}, 1);
    // (1, 0) only changes on the line along channel 0 from node 0: [1, 7, 0] gives
    // [1, 1, 0].
    spike.Set({1, 0}, 7);
    SmoothLUTTrafo(spike.lut.Get(), 10, 1e9);
    EXPECT_EQ(Values(spike.lut->nodes.GetRowVector(0)),
              (std::vector<double>{1, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(spike.lut->nodes.GetType(), kRGB);
}

TEST(SmoothLUTTrafos, SmoothsOnlyTheLutsOfAChain)
{
    Spikes lut(Grid({3, 3, 3}), kRGB);
    lut.Set({1, 1, 1}, 255);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(new KvTrafo(), true);
    chain->AddBack(lut.lut.Get(), false);
    chain->AddBack(new KvTrafo(), true);
    SmoothLUTTrafos(chain.Get(), 0, 1.0);
    EXPECT_EQ(lut.lut->writes, 1);
    EXPECT_DOUBLE_EQ(lut.lut->nodes(0, 13), std::exp(-1.0) * 255);
    // A LUT at the front of a chain.
    Spikes front(Grid({3, 3, 3}), kRGB);
    front.Set({1, 1, 1}, 255);
    KvSmartPtr<KvTrafoList> second(new KvTrafoList(), true);
    second->AddBack(front.lut.Get(), false);
    second->AddBack(new KvTrafo(), true);
    SmoothLUTTrafos(second.Get(), 0, 1.0);
    EXPECT_EQ(front.lut->writes, 1);
    SmoothLUTTrafos(nullptr, 0, 1.0);
    KvTrafo plain;
    SmoothLUTTrafos(&plain, 0, 1.0);
}

} // namespace file_KvLutSmoothingTest
