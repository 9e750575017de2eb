#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvColor/MeasCo/KvChartGenerator.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvSortColors.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvChartGeneratorTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");

std::vector<int> Sizes(const KvArray<int>& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.GetCount(); ++i)
        v.push_back(a[i]);
    return v;
}

std::vector<double> Column(const KvMatrix& m, int c)
{
    std::vector<double> v;
    for (int r = 0; r < m.Height(); ++r)
        v.push_back(m(r, c));
    return v;
}

double ColumnSum(const KvMatrix& m, int c)
{
    double s = 0;
    for (int r = 0; r < m.Height(); ++r)
        s += m(r, c);
    return s;
}

// Every value is one of the 256 levels k * 100 / 255 of an ink channel.
bool OnInkLevels(const KvMatrix& m)
{
    for (int r = 0; r < m.Height(); ++r)
        for (int c = 0; c < m.Width(); ++c)
        {
            const double k = m(r, c) * 255.0 / 100.0;
            if (std::fabs(k - std::round(k)) > 1e-9 || k < -1e-9 || k > 255 + 1e-9) return false;
        }
    return true;
}

TEST(KvChartGenerator, GridStepsAndCMYSizes)
{
    EXPECT_EQ(KvChartGenerator::GetGridSteps(5).GetDim(), 5);
    const double steps5[5] = {0, 25, 50, 75, 100};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(KvChartGenerator::GetGridSteps(5)[i], steps5[i]);
    ASSERT_EQ(KvChartGenerator::GetGridSteps(1).GetDim(), 1);
    EXPECT_EQ(KvChartGenerator::GetGridSteps(1)[0], 0.0);
    EXPECT_EQ(KvChartGenerator::GetGridSteps(0).GetDim(), 0);

    const struct
    {
        int count;
        std::vector<int> sizes;
    } cases[] = {
        {15, {}},
        {16, {2, 2}},
        {50, {3, 2, 2}},
        {100, {4, 3, 2}},
        {500, {6, 5, 4, 3}},
        {1000, {8, 6, 5, 4, 3}},
        {2000, {10, 8, 6, 5, 4, 3}},
    };
    for (const auto& t : cases)
    {
        const KvArray<int> sizes = KvChartGenerator::CMYKCountToCMYLutSizes(t.count);
        EXPECT_EQ(Sizes(sizes), t.sizes) << t.count;
        EXPECT_LE(KvChartGenerator::CMYGridSizeToCount(sizes), t.count);
    }
    KvArray<int> list(3, 0);
    list[0] = 4, list[1] = 3, list[2] = 2;
    EXPECT_EQ(KvChartGenerator::CMYGridSizeToCount(list), 99);
}

TEST(KvChartGenerator, ExtraInkSets)
{
    const KvMatrix cmyx = KvChartGenerator::CreateCMYXPatches(2);
    ASSERT_EQ(cmyx.Width(), 8);
    ASSERT_EQ(cmyx.Height(), 4);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(cmyx(3, c), 100.0);
    EXPECT_EQ(KvChartGenerator::CreateCMYXPatches(3).Width(), 27 * 2);

    const KvMatrix cmyr = KvChartGenerator::CreateCMYRColors(2);
    ASSERT_EQ(cmyr.Width(), 6);
    for (int c = 0; c < 6; ++c)
    {
        const std::vector<double> v = Column(cmyr, c);
        EXPECT_FALSE(v[0] == 100 && v[1] + v[2] == 100) << c; // (100,100,0), (100,0,100)
    }

    // Black levels 0, 33.3, 66.7, 100 with 4, 3, 3 and 2 steps; total ink at most 400.
    const KvMatrix cmykx = KvChartGenerator::CreateCMYKXPatches(4);
    ASSERT_EQ(cmykx.Height(), 5);
    int perLevel[4] = {0, 0, 0, 0};
    for (int c = 0; c < cmykx.Width(); ++c)
    {
        EXPECT_LE(ColumnSum(cmykx, c), 400.0);
        EXPECT_GT(cmykx(4, c), 0.0);
        ++perLevel[static_cast<int>(std::lround(cmykx(3, c) * 3 / 100))];
    }
    // 4^3 x 3, 3^3 x 2, 3^3 x 2, 2^3 x 1 before the limit; the total of 400 then drops
    // C + M + Y + X = 400 at black 33.3, also the four sums of 350 at black 66.7.
    EXPECT_EQ(perLevel[0], 192);
    EXPECT_EQ(perLevel[1], 54 - 1);
    EXPECT_EQ(perLevel[2], 54 - 5);
    EXPECT_EQ(perLevel[3], 8 - 1);
    for (int c = 0; c < KvChartGenerator::CreateCMYKRColors(3).Width(); ++c)
    {
        const std::vector<double> v = Column(KvChartGenerator::CreateCMYKRColors(3), c);
        EXPECT_FALSE(v[0] > std::min(v[1], v[2]) && std::max({v[1], v[2], v[3]}) > 0) << c;
    }
}

TEST(KvChartGenerator, OverprintsAndMultiInkColours)
{
    const KvMatrix six = KvChartGenerator::CreateMCOverprints(KvSig("6CLR"), 3, 3);
    ASSERT_EQ(six.Width(), 4);
    const double pairs[4][2] = {{50, 50}, {50, 100}, {100, 50}, {100, 100}};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(six(4, c), pairs[c][0]);
        EXPECT_EQ(six(5, c), pairs[c][1]);
        EXPECT_EQ(six(0, c) + six(1, c) + six(2, c) + six(3, c), 0.0);
    }
    EXPECT_EQ(KvChartGenerator::CreateMCOverprints(KvSig("5CLR"), 3, 3).Width(), 0);
    const KvMatrix five = KvChartGenerator::CreateMCOverprints(KvSig("5CLR"), 3, -1);
    ASSERT_EQ(five.Width(), 4);
    EXPECT_EQ(five(3, 0), 50.0);
    EXPECT_EQ(five(4, 0), 50.0);

    // Without samples no contrary primary is known: each extra ink from channel 4 on
    // gets a CMYKX set, the extra ink on its own channel.
    KvChartGenerator gen;
    EXPECT_EQ(gen.GetContraryPrimary(4), -1);
    const KvMatrix mc = gen.CreateMCColors(KvSig("6CLR"), 2, 5, -1, 3);
    ASSERT_EQ(mc.Height(), 6);
    EXPECT_EQ(mc.Width(), KvChartGenerator::CreateCMYKXPatches(2).Width());
    for (int c = 0; c < mc.Width(); ++c)
    {
        EXPECT_GT(mc(5, c), 0.0);
        EXPECT_EQ(mc(4, c), 0.0);
    }
    // With contrary primary 1 (magenta), magenta leads and is never above both others.
    const KvMatrix led = gen.CreateMCColors(KvSig("6CLR"), 3, 4, 1, -1);
    for (int c = 0; c < led.Width(); ++c)
        EXPECT_FALSE(led(1, c) > std::min(led(2, c), led(0, c)) &&
                     std::max(led(2, c), led(0, c)) > 0)
            << c;
    EXPECT_EQ(gen.CreateMCColors(KvSig("6CLR"), 1, 4, -1, 3).Width(), 0);

    const KvMatrix chart = gen.GenerateColors(KvSig("6CLR"), 0, 600);
    EXPECT_GT(chart.Width(), 100);
    EXPECT_LE(chart.Width(), 600);
    EXPECT_TRUE(OnInkLevels(chart));
    bool extraWithBlack = false;
    for (int c = 0; c < chart.Width(); ++c)
        extraWithBlack = extraWithBlack || (chart(3, c) > 0 && chart(5, c) > 0);
    EXPECT_TRUE(extraWithBlack);
}

TEST(KvChartGenerator, GenerateColorsCountsAndLimits)
{
    KvChartGenerator gen;
    const KvMatrix one = gen.GenerateColors(kCMYK, 1, 0);
    ASSERT_EQ(one.Width(), 1);
    EXPECT_EQ(Column(one, 0), (std::vector<double>{100, 0, 0, 0}));

    const KvMatrix none = gen.GenerateColors(kCMYK, 0, 0);
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.GetType(), kCMYK);

    // Structured sets between the counts, no two colours closer than 0.1.
    for (int count : {50, 300, 2000})
    {
        const KvMatrix set = gen.GenerateColors(kCMYK, 0, count);
        EXPECT_LE(set.Width(), count);
        EXPECT_GT(set.Width(), count / 2) << count;
        EXPECT_TRUE(OnInkLevels(set)) << count;
        KvMatrix copy = set;
        RemoveRedundantColVectors(copy, copy, 0.1);
        EXPECT_EQ(copy.Width(), set.Width()) << count;
    }

    // A minimum above what the builders give is filled up exactly, the same way each
    // time.
    const KvMatrix filled = gen.GenerateColors(kCMYK, 40, 20);
    EXPECT_EQ(filled.Width(), 40);
    EXPECT_TRUE(KvMatrixEqual(filled, gen.GenerateColors(kCMYK, 40, 20), 0.0));

    // Limit 50: structured colours limited with the limiter's smallest total 100, the
    // random ones scaled to 50.
    gen.SetInkLimit(50);
    const KvMatrix limited = gen.GenerateColors(kCMYK, 40, 20);
    EXPECT_EQ(limited.Width(), 40);
    int above50 = 0;
    for (int c = 0; c < limited.Width(); ++c)
    {
        EXPECT_LE(ColumnSum(limited, c), 100.0 + 0.5) << c;
        above50 += ColumnSum(limited, c) > 50.0 + 0.5;
    }
    EXPECT_GT(above50, 0);
    EXPECT_LT(above50, 40);
    // Limit 0: nothing limited; the random colours keep their drawn values.
    gen.SetInkLimit(0);
    const KvMatrix free = gen.GenerateColors(kCMYK, 40, 20);
    double largest = 0;
    for (int c = 0; c < free.Width(); ++c)
        largest = std::max(largest, ColumnSum(free, c));
    EXPECT_GT(largest, 300.0);

    EXPECT_EQ(ErrorOf([&] { gen.GenerateColors(kCMYK, KvChartGenerator::kMaxPatches + 1, 0); }),
              3u);
}

TEST(KvChartGenerator, GradientsAndGridForFewChannels)
{
    KvChartGenerator gen;
    // One channel: a ramp of 11 levels.
    const KvMatrix grey = gen.GenerateColors(KvSig("GRAY"), 11, 0);
    EXPECT_EQ(grey.Width(), 11);
    // RGB: the grid runs from 255 down; every value on the 256 byte levels.
    const KvMatrix rgb = gen.GenerateColors(KvSig("RGB "), 0, 200);
    EXPECT_LE(rgb.Width(), 200);
    EXPECT_GT(rgb.Width(), 100);
    EXPECT_EQ(rgb(0, 0), 255.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < rgb.Width(); ++c)
            EXPECT_EQ(rgb(r, c), std::round(rgb(r, c)));

    // Too many colours for the limits: trimmed by priority (the cube corners first).
    KvArray<int> limits(6, 0);
    limits[0] = 2;
    const KvMatrix corners = gen.GenerateGradientsAndGrid(KvSig("CMY "), 4, limits);
    ASSERT_EQ(corners.Width(), 4);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_TRUE(corners(r, c) == 0.0 || corners(r, c) == 100.0);
}

KvArray<int> Steps(std::initializer_list<int> values)
{
    KvArray<int> a(static_cast<int>(values.size()), 0);
    int i = 0;
    for (int v : values)
        a[i++] = v;
    return a;
}

// The ramps and grids of one step array, colour by colour.
TEST(KvChartGenerator, GradientsAndGridColours)
{
    const unsigned long kCMY = KvSig("CMY "), kRGB = KvSig("RGB ");
    const double ease = 100.0 * std::pow(0.5, 1.4); // ease-in midpoint of a 0..100 ramp
    const struct
    {
        const char* what;
        unsigned long type;
        KvArray<int> steps;
        int width;
        std::vector<std::pair<int, std::vector<double>>> colours; // column, values
    } cases[] = {
        // Black ramp (0, 50, 100), then the near-neutral midpoints with d = 100 x 0.1 = 10:
        // (55, 45, 45) and its turns. Ink tweak with m the smallest of the first three
        // channels and r = m - 0.01 m^2: channel 0 + r / 4, channels 1 and 2 - r / 8.
        {"black and near-neutral ramps, no grid",
         kCMY,
         Steps({0, 3, 0, 3, 0, 0}),
         6,
         {{0, {0, 0, 0}},
          {1, {56.25, 46.875, 46.875}},
          {2, {100, 100, 100}},
          {3, {61.1875, 41.90625, 41.90625}},
          {4, {51.1875, 51.90625, 41.90625}},
          {5, {51.1875, 41.90625, 51.90625}}}},
        // With a grid of 3 steps d = 100 / (2 x 3 - 2) = 25: the first ramp's midpoint
        // (62.5, 37.5, 37.5), m = 37.5, r = 23.4375.
        {"near-neutral ramps after a grid",
         kCMY,
         Steps({3, 0, 0, 3, 0, 0}),
         30,
         {{0, {0, 0, 0}},
          {1, {0, 0, 50}},
          {26, {100, 100, 100}},
          {27, {68.359375, 34.5703125, 34.5703125}}}},
        // A grid of 2 steps: d = 100 / 2 = 50, the first midpoint (75, 25, 25), r = 18.75.
        {"near-neutral ramps after a grid of 2",
         kCMY,
         Steps({2, 0, 0, 3, 0, 0}),
         11,
         {{8, {79.6875, 22.65625, 22.65625}}}},
        // CMYK ramps end at the three-ink black (100, 100, 100, 0).
        {"CMYK black and near-neutral ramps",
         kCMYK,
         Steps({0, 3, 0, 3, 0, 0}),
         6,
         {{1, {56.25, 46.875, 46.875, 0}}, {3, {61.1875, 41.90625, 41.90625, 0}}}},
        // Two inks: a black ramp without the tweak, which needs three channels.
        {"two inks", KvSig("2CLR"), Steps({0, 3, 0, 0, 0, 0}), 3, {{1, {50, 50}}, {2, {100, 100}}}},
        // Per channel: 1 ease-in point (3 colours with the ends), the ramp of 2, 1 point
        // before the solid (3 colours).
        {"primary ramps with extra points",
         kCMY,
         Steps({0, 0, 2, 0, 1, 1}),
         24,
         {{0, {0, 0, 0}},
          {1, {ease, 0, 0}},
          {2, {100, 0, 0}},
          {3, {0, 0, 0}},
          {4, {100, 0, 0}},
          {5, {0, 0, 0}},
          {6, {50, 0, 0}},
          {7, {100, 0, 0}},
          {9, {0, ease, 0}},
          {17, {0, 0, ease}}}},
        // RGB: the grid from 255 down, ramps from white to cyan, magenta and yellow.
        {"RGB grid",
         kRGB,
         Steps({3, 0, 0, 0, 0, 0}),
         27,
         {{0, {255, 255, 255}}, {1, {255, 255, 127.5}}, {26, {0, 0, 0}}}},
        {"RGB ramps to the printing primaries",
         kRGB,
         Steps({0, 0, 2, 0, 0, 0}),
         6,
         {{0, {255, 255, 255}}, {1, {0, 255, 255}}, {3, {255, 0, 255}}, {5, {255, 255, 0}}}},
        // RGB near-neutral ramps run from black (0, 0, 0) to white: d = 255 / 4 = 63.75,
        // the first from (63.75, 0, 0) to (255, 191.25, 191.25); no ink tweak.
        {"RGB near-neutral ramps",
         kRGB,
         Steps({3, 0, 0, 3, 0, 0}),
         30,
         {{27, {159.375, 95.625, 95.625}},
          {28, {95.625, 159.375, 95.625}},
          {29, {95.625, 95.625, 159.375}}}},
    };
    KvChartGenerator gen;
    for (const auto& t : cases)
    {
        const KvMatrix set = gen.CreateGradientsAndGrid(t.type, t.steps);
        ASSERT_EQ(set.Width(), t.width) << t.what;
        for (const auto& [col, values] : t.colours)
        {
            ASSERT_EQ(set.Height(), static_cast<int>(values.size())) << t.what;
            for (int r = 0; r < set.Height(); ++r)
                EXPECT_NEAR(set(r, col), values[r], 1e-9) << t.what << ", column " << col;
        }
    }
}

// The extra ink's contrary primary comes from the sample nearest its solid, when that
// lies within 20 of it.
TEST(KvChartGenerator, ContraryPrimaryFromSamples)
{
    const unsigned long k5CLR = KvSig("5CLR");
    // The extra-ink sample first, then cyan, magenta and yellow.
    const double labs[4][3] = {{50, 60, 40}, {55, -37, -50}, {48, 74, -3}, {89, -5, 93}};
    const struct
    {
        double extraInk; // the extra-ink sample's value on channel 4
        int expected;
    } cases[] = {{100, 0}, {80, 0}, {79.5, -1}};
    for (const auto& t : cases)
    {
        KvMatrix device(5, 4, k5CLR), measured(3, 4, KvSig("Lab "));
        device.Fill(0.0);
        for (int i = 0; i < 3; ++i)
            device(i, i + 1) = 100;
        device(4, 0) = t.extraInk;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                measured(r, c) = labs[c][r];
        KvChartGenerator gen(device, measured);
        // An orange extra ink lies opposite cyan.
        EXPECT_EQ(gen.GetContraryPrimary(4), t.expected) << t.extraInk;
        // No sample near the black solid; no sixth channel in the samples.
        EXPECT_EQ(gen.GetContraryPrimary(3), -1);
        EXPECT_EQ(gen.GetContraryPrimary(5), -1);
    }
}

TEST(KvSortColors, PriorityOrder)
{
    // Centre 50: distance first (far first), then the smaller sum, then from the last
    // channel down the smaller value.
    KvMatrix m(3, 5, KvSig("CMY "));
    const double cols[5][3] = {{50, 50, 50}, {0, 0, 100}, {100, 0, 0}, {0, 0, 0}, {60, 50, 50}};
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 3; ++r)
            m(r, c) = cols[c][r];
    KvMatrix second(1, 5);
    for (int c = 0; c < 5; ++c)
        second(0, c) = c;
    KvSortColorsByPriority(m, second, nullptr).Sort(false);
    // (0,0,0) sum 0 first; (100,0,0) before (0,0,100) on the last channel.
    const double order[5] = {3, 2, 1, 4, 0};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(second(0, c), order[c]) << c;
    EXPECT_EQ(Column(m, 0), (std::vector<double>{0, 0, 0}));

    KvSortColorsByPriority reversed(m, m, nullptr);
    reversed.Sort(true);
    EXPECT_EQ(Column(m, 0), (std::vector<double>{50, 50, 50}));
}
} // namespace

namespace
{
// The step array shrinking as described, over the generator's own set builder: start
// steps from the limits, clamp, build, and the first rule that applies until the set
// fits the count. The final steps are returned beside the set.
KvMatrix ShrunkSet(KvChartGenerator& gen, unsigned long type, int count, const KvArray<int>& limits,
                   std::vector<int>& steps)
{
    const int c = KvColorType::GetDim(type);
    const int g = c > 0 ? std::min(limits[2], (count + c - 1) / c) : limits[2];
    int P[6];
    P[0] = limits[0] > 1 ? limits[0] : 0;
    P[2] = limits[0] > 1 ? 2 * P[0] - 1 : g;
    P[1] = P[3] = P[2];
    P[4] = 4;
    P[5] = 1;
    for (;;)
    {
        KvArray<int> a(6, 0);
        for (int i = 0; i < 6; ++i)
            a[i] = P[i] = std::min(P[i], limits[i]);
        steps.assign(P, P + 6);
        KvMatrix set = gen.CreateGradientsAndGrid(type, a);
        RemoveRedundantColVectors(set, set, 0.1);
        if (set.Width() <= count) return set;
        if (P[0] <= 2 && P[4] <= 0)
        {
            KvSortColorsByPriority(set, set, nullptr).Sort(false);
            KvMatrix first(set.Height(), count, set.GetType());
            for (int k = 0; k < count; ++k)
                first.SetColVector(k, set.GetColVector(k));
            return first;
        }
        if (P[0] >= 3)
        {
            --P[0];
            P[2] = P[1] = P[3] = 2 * P[0] - 1;
        }
        else if (P[0] == 2 && P[3] > 0)
            P[3] = P[4] = P[5] = 0;
        else if (P[0] == 2 && P[2] > 0)
            P[1] = --P[2];
        else if (P[0] == 2)
        {
            P[0] = 0;
            P[1] = P[2] = P[3] = g;
            P[4] = 4;
            P[5] = 1;
        }
        else if (P[2] >= 4)
            P[1] = --P[2];
        else if (P[2] >= 2 && P[4] > 0)
        {
            --P[4];
            if (P[5] > 0) P[5] = -1;
            P[3] = 0;
        }
        else if (P[2] >= 2 && P[1] > 0)
            P[1] = 0;
        else if (P[2] >= 2)
            --P[2];
        else
            return set;
    }
}
} // namespace

// The shrinking walks the rules in their order: grids that get coarser, then ramps without
// near-neutrals and ease-ins, then shorter ramps. Limits as GenerateColors makes them
// (all n, the first the grid size n^(1/c)) and a few of other shapes.
TEST(KvChartGenerator, GradientsAndGridShrinkStepByStep)
{
    const unsigned long kCMY = KvSig("CMY "), kRGB = KvSig("RGB "), kGray = KvSig("GRAY");
    struct Case
    {
        const char* name;
        unsigned long type;
        int count;
        std::vector<int> limits;
    };
    const Case cases[] = {
        {"RGB", kRGB, 20, {2, 20, 20, 20, 20, 20}},
        {"RGB", kRGB, 60, {3, 60, 60, 60, 60, 60}},
        {"RGB", kRGB, 150, {5, 150, 150, 150, 150, 150}},
        {"RGB", kRGB, 400, {7, 400, 400, 400, 400, 400}},
        {"CMY", kCMY, 30, {3, 30, 30, 30, 30, 30}},
        {"CMY", kCMY, 120, {4, 120, 120, 120, 120, 120}},
        {"GRAY", kGray, 12, {12, 12, 12, 12, 12, 12}},
        {"CMY", kCMY, 40, {0, 40, 40, 40, 40, 40}},
        {"CMY", kCMY, 50, {0, 50, 4, 50, 50, 50}},
        {"RGB", kRGB, 9, {0, 9, 9, 9, 9, 9}},
        {"CMY", kCMY, 7, {1, 7, 7, 7, 7, 7}},
    };
    KvChartGenerator gen;
    for (const Case& c : cases)
    {
        const std::string name = c.name;
        KvArray<int> limits(6, 0);
        for (int i = 0; i < 6; ++i)
            limits[i] = c.limits[i];
        std::vector<int> steps;
        const KvMatrix want = ShrunkSet(gen, c.type, c.count, limits, steps);
        const KvMatrix got = gen.GenerateGradientsAndGrid(c.type, c.count, limits);
        SCOPED_TRACE(name + " " + std::to_string(c.count));
        ASSERT_EQ(got.Width(), want.Width());
        ASSERT_EQ(got.Height(), want.Height());
        for (int k = 0; k < got.Width(); ++k)
            EXPECT_LE(got.GetColVector(k).DistanceMax(want.GetColVector(k)), 1e-9) << k;
    }
}

} // namespace file_KvChartGeneratorTest
