// The chart generators: random colours from the fixed seed (checked against a
// generator written out here on its own), grids, gradients, cube edges and faces, the
// refined grid, step-value grids and the multi-channel row layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "TestSupport.h"

namespace file_KvGeneratedChartsTest
{

namespace
{

const unsigned long kRGB = KvSig("RGB ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kGray = KvSig("GRAY");

// The minimal standard generator, 48271 * x mod (2^31 - 1), in 64-bit arithmetic.
struct Lcg
{
    std::int64_t state;
    std::int64_t Next()
    {
        state = state * 48271 % 2147483647;
        return state;
    }
    double Random() { return Next() / 2147483647.0; }
};

// The generator a random function uses for a seed: the fixed seed, or the seed
// followed by one step.
Lcg GeneratorFor(long seed)
{
    Lcg g{123456789};
    if (seed != 0)
    {
        g.state = seed;
        g.Next();
    }
    return g;
}

void ExpectColumn(const KvMatrix& m, int col, const std::vector<double>& values, double tol)
{
    ASSERT_EQ(m.Height(), static_cast<int>(values.size()));
    for (int r = 0; r < m.Height(); ++r)
        EXPECT_NEAR(m(r, col), values[r], tol) << "column " << col << " channel " << r;
}

void ExpectVector(const KvVector& v, const std::vector<double>& values, double tol)
{
    ASSERT_EQ(v.GetDim(), static_cast<int>(values.size()));
    for (int r = 0; r < v.GetDim(); ++r)
        EXPECT_NEAR(v(r), values[r], tol) << "channel " << r;
}

double Nearest(const KvMatrix& m, const KvVector& v)
{
    double best = INFINITY;
    for (int col = 0; col < m.Width(); ++col)
    {
        double sum = 0;
        for (int r = 0; r < m.Height(); ++r)
            sum += (m(r, col) - v(r)) * (m(r, col) - v(r));
        best = std::min(best, std::sqrt(sum));
    }
    return best;
}

} // namespace

TEST(KvGeneratedCharts, RandomColoursComeFromTheFixedSeed)
{
    // Seed 0: the first three numbers of the fixed generator, times 255.
    const KvVector first = KvGetRandomColor(kRGB, 0, 400, 0);
    EXPECT_EQ(first.GetType(), kRGB);
    ExpectVector(first, {13.7198, 33.6755, 180.8645},
                 1e-4); // printed values are cut after four decimals
    Lcg g = GeneratorFor(0);
    ExpectVector(first, {255 * g.Random(), 255 * g.Random(), 255 * g.Random()}, 1e-9);

    // A seed replaces the fixed one and advances once.
    for (long seed : {1L, 987654321L, -5L})
    {
        SCOPED_TRACE(seed);
        Lcg s = GeneratorFor(std::labs(seed));
        ExpectVector(KvGetRandomColor(kLab, seed, 400, 0),
                     {100 * s.Random(), 256 * s.Random() - 128, 256 * s.Random() - 128}, 1e-9);
    }
    // Only the low 32 bits of a seed count.
    EXPECT_TRUE(KvGetRandomColor(kRGB, 77 + (1L << 32), 400, 0) ==
                KvGetRandomColor(kRGB, 77, 400, 0));

    // Sparse: per channel a drawn channel index, then its value; undrawn channels stay 0.
    Lcg s = GeneratorFor(0);
    double expected[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        const int idx = static_cast<int>(s.Next() * 3 / 2147483647);
        expected[idx] = 255 * s.Random();
    }
    ExpectVector(KvGetRandomColor(kRGB, 0, 400, 1), {expected[0], expected[1], expected[2]}, 1e-9);
}

TEST(KvGeneratedCharts, InkLimitScalesOnlyInkColours)
{
    const KvVector free = KvGetRandomColor(kCMYK, 3, 400, 0);
    ASSERT_GT(free.Sum(), 100);
    const KvVector limited = KvGetRandomColor(kCMYK, 3, 100, 0);
    EXPECT_NEAR(limited.Sum(), 100, 1e-9);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(limited(i), free(i) * 100 / free.Sum(), 1e-9);
    // A sum at the limit or below is kept.
    EXPECT_TRUE(KvGetRandomColor(kCMYK, 3, free.Sum(), 0) == free);
    // RGB and Lab are never scaled.
    EXPECT_TRUE(KvGetRandomColor(kRGB, 3, 1, 0) == KvGetRandomColor(kRGB, 3, 400, 0));
    EXPECT_TRUE(KvGetRandomColor(kLab, 3, 1, 0) == KvGetRandomColor(kLab, 3, 400, 0));
}

TEST(KvGeneratedCharts, RandomReferencesStartWithTheCornersAndAreReproducible)
{
    const KvMatrix rgb = KvGetRandomReference(kRGB, 1000, 1, 0, 0);
    ASSERT_EQ(rgb.Width(), 1000);
    EXPECT_EQ(rgb.GetType(), kRGB);
    ExpectColumn(rgb, 0, {0, 0, 0}, 0);
    ExpectColumn(rgb, 1, {0, 0, 255}, 0);
    ExpectColumn(rgb, 2, {0, 255, 0}, 0);
    ExpectColumn(rgb, 7, {255, 255, 255}, 0);
    ExpectColumn(rgb, 8, {180.8645, 77.4960, 219.1472},
                 1e-4); // printed values are cut after four decimals
    // Column i (after the corners) is the random colour of the i-th seed drawn from the
    // fixed generator.
    Lcg g = GeneratorFor(0);
    for (int i = 8; i < 12; ++i)
    {
        Lcg c = GeneratorFor(static_cast<long>(g.Next()));
        ExpectColumn(rgb, i, {255 * c.Random(), 255 * c.Random(), 255 * c.Random()}, 1e-9);
    }
    EXPECT_TRUE(KvGetReference(8, nullptr) == rgb);

    const KvMatrix cmyk = KvGetRandomReference(kCMYK, 10000, 1, 0, 0);
    ASSERT_EQ(cmyk.Width(), 10000);
    ExpectColumn(cmyk, 15, {100, 100, 100, 100}, 0);
    ExpectColumn(cmyk, 16, {70.9273, 30.3906, 85.9401, 13.5810},
                 1e-4); // printed values are cut after four decimals

    // Fewer patches than corners: the first corners.
    const KvMatrix five = KvGetRandomReference(kRGB, 5, 1, 0, 0);
    ASSERT_EQ(five.Width(), 5);
    ExpectColumn(five, 4, {255, 0, 0}, 0);
    // Without corners, from a seed.
    const KvMatrix seeded = KvGetRandomReference(kLab, 3, 0, 42, 0);
    ASSERT_EQ(seeded.Width(), 3);
    Lcg s = GeneratorFor(42);
    s.Next();
    Lcg c = GeneratorFor(static_cast<long>(s.Next()));
    ExpectColumn(seeded, 1, {100 * c.Random(), 256 * c.Random() - 128, 256 * c.Random() - 128},
                 1e-9);
    EXPECT_EQ(KvGetRandomReference(kRGB, 0, 0, 0, 0).Width(), 0);
    EXPECT_EQ(ErrorOf([] { KvGetRandomReference(kRGB, -1, 0, 0, 0); }), 3u);
}

TEST(KvGeneratedCharts, GoodRandomColoursKeepApart)
{
    KvMatrix empty(3, 0, kRGB);
    EXPECT_TRUE(KvGetGoodRandomColor(empty, 9, 400, 0) == KvGetRandomColor(kRGB, 9, 400, 0));

    // Against the eight corners the chosen colour is at least as far as the first
    // candidate, the colour of the first seed drawn.
    const KvMatrix corners = KvGetColorGrid(kRGB, 2);
    const KvVector good = KvGetGoodRandomColor(corners, 0, 400, 0);
    Lcg g = GeneratorFor(0);
    const KvVector firstCandidate = KvGetRandomColor(kRGB, static_cast<long>(g.Next()), 400, 0);
    EXPECT_GE(Nearest(corners, good), Nearest(corners, firstCandidate));
    EXPECT_GT(Nearest(corners, good), 100.0);
    EXPECT_TRUE(KvGetGoodRandomColor(corners, 0, 400, 0) == good);

    // Flag 2, column by column: up to 50 candidates from the seeds of a generator of
    // its own; the first farther than the wanted distance (half the range, divided by
    // width^(1/3) - 1 once that reaches 1, shrinking 5 % per try), else the farthest.
    const KvMatrix spread30 = KvGetRandomReference(kRGB, 30, 3, 0, 0);
    ASSERT_EQ(spread30.Width(), 30);
    Lcg outer = GeneratorFor(0);
    KvMatrix built = KvGetColorGrid(kRGB, 2);
    for (int i = 8; i < 30; ++i)
    {
        Lcg inner = GeneratorFor(static_cast<long>(outer.Next()));
        double wanted = 0.5 * 255;
        const double f = std::pow(static_cast<double>(i), 1.0 / 3);
        if (f >= 2) wanted /= f - 1;
        KvVector kept;
        double best = -1;
        for (int k = 0; k < 50; ++k)
        {
            const KvVector cand = KvGetRandomColor(kRGB, static_cast<long>(inner.Next()), 400, 0);
            const double d = Nearest(built, cand);
            if (d > best)
            {
                best = d;
                kept = cand;
                if (best > wanted) break;
            }
            wanted *= 0.95;
        }
        built.SetSize(3, i + 1);
        built.SetColVector(i, kept);
        ExpectColumn(spread30, i, {kept(0), kept(1), kept(2)}, 0);
    }

    // Flag 2: the spread chart keeps its colours farther apart than plain random colours.
    auto minSpacing = [](const KvMatrix& m)
    {
        double best = INFINITY;
        for (int a = 0; a < m.Width(); ++a)
            for (int b = a + 1; b < m.Width(); ++b)
            {
                double sum = 0;
                for (int r = 0; r < m.Height(); ++r)
                    sum += (m(r, a) - m(r, b)) * (m(r, a) - m(r, b));
                best = std::min(best, std::sqrt(sum));
            }
        return best;
    };
    const KvMatrix spread = KvGetRandomReference(kRGB, 40, 3, 0, 0);
    ASSERT_EQ(spread.Width(), 40);
    EXPECT_EQ(spread.GetType(), kRGB);
    EXPECT_GT(minSpacing(spread), minSpacing(KvGetRandomReference(kRGB, 40, 1, 0, 0)));
}

TEST(KvGeneratedCharts, GridsRunLastChannelFastest)
{
    const KvMatrix grid = KvGetColorGrid(kRGB, 3);
    ASSERT_EQ(grid.Width(), 27);
    EXPECT_EQ(grid.GetType(), kRGB);
    ExpectColumn(grid, 1, {0, 0, 127.5}, 0);
    ExpectColumn(grid, 3, {0, 127.5, 0}, 0);
    ExpectColumn(grid, 9, {127.5, 0, 0}, 0);
    ExpectColumn(grid, 26, {255, 255, 255}, 0);
    ExpectColumn(KvGetColorGrid(kLab, 2), 1, {0, -128, 128}, 0);
    EXPECT_EQ(KvGetColorGrid(kGray, 5).Width(), 5);
    EXPECT_EQ(KvGetColorGrid(kRGB, 0).Width(), 0);
    // A type without channels: one column of height 0.
    const KvMatrix none = KvGetColorGrid(0, 3);
    EXPECT_EQ(none.Height(), 0);
    EXPECT_EQ(none.Width(), 1);
    // A single step would divide by zero; a grid beyond an int is refused.
    EXPECT_EQ(ErrorOf([] { KvGetColorGrid(kRGB, 1); }), 3u);
    EXPECT_EQ(ErrorOf([] { KvGetColorGrid(kRGB, -2); }), 3u);
    EXPECT_EQ(ErrorOf([] { KvGetColorGrid(KvSig("8CLR"), 20); }), 3u);

    KvVector steps(3, 0, 0.0, 100.0, 255.0);
    const KvMatrix v = KvGetColorGridV(kRGB, steps);
    ASSERT_EQ(v.Width(), 27);
    ExpectColumn(v, 1, {0, 0, 100}, 0);
    ExpectColumn(v, 5, {0, 100, 255}, 0);
    EXPECT_EQ(KvGetColorGridV(kRGB, KvVector()).Width(), 0);
}

TEST(KvGeneratedCharts, GradientsBendAndDropTheirEnds)
{
    const KvVector a(3, kRGB, 20.0, 0.0, 10.0);
    const KvVector b(3, kRGB, 100.0, 200.0, 50.0);
    auto at = [&](double t) { return std::vector<double>{20 + 80 * t, 200 * t, 10 + 40 * t}; };
    const KvMatrix mid = KvGetGradient(a, b, 1, 0);
    ASSERT_EQ(mid.Width(), 1);
    ExpectColumn(mid, 0, at(0.5), 1e-12);
    const KvMatrix two = KvGetGradient(a, b, 2, 0);
    ASSERT_EQ(two.Width(), 2);
    ExpectColumn(two, 0, at(0), 1e-12);
    ExpectColumn(two, 1, at(1), 1e-12);

    // Flag 1 drops the first column, flag 2 the last.
    const KvMatrix inner = KvGetGradient(a, b, 5, 3);
    ASSERT_EQ(inner.Width(), 3);
    ExpectColumn(inner, 0, at(0.25), 1e-12);
    ExpectColumn(inner, 2, at(0.75), 1e-12);
    const KvMatrix noFirst = KvGetGradient(a, b, 5, 1);
    ASSERT_EQ(noFirst.Width(), 4);
    ExpectColumn(noFirst, 0, at(0.25), 1e-12);
    ExpectColumn(noFirst, 3, at(1), 1e-12);
    const KvMatrix noLast = KvGetGradient(a, b, 5, 2);
    ASSERT_EQ(noLast.Width(), 4);
    ExpectColumn(noLast, 0, at(0), 1e-12);
    ExpectColumn(noLast, 3, at(0.75), 1e-12);
    // Flags 12 bend by the smooth step also with further bits set.
    ExpectColumn(KvGetGradient(a, b, 5, 13), 0, at(0.15625), 1e-12);

    struct Case
    {
        long flags;
        double t; // at i / (n - 1) = 0.25
    };
    for (const Case& c : {Case{0, 0.25}, Case{12, 0.15625}, Case{4, std::pow(0.25, 1.4)},
                          Case{8, 1 - std::pow(0.75, 1.4)}})
    {
        SCOPED_TRACE(c.flags);
        const KvMatrix m = KvGetGradient(a, b, 5, c.flags);
        ASSERT_EQ(m.Width(), 5);
        EXPECT_EQ(m.GetType(), kRGB);
        ExpectColumn(m, 0, at(0), 1e-12);
        ExpectColumn(m, 1, at(c.t), 1e-12);
        ExpectColumn(m, 4, at(1), 1e-12);
    }
    EXPECT_EQ(KvGetGradient(a, b, 1, 3).Width(), 0);
    EXPECT_EQ(KvGetGradient(a, b, 0, 0).Width(), 0);
    EXPECT_EQ(ErrorOf([&] { KvGetGradient(a, b, -1, 0); }), 3u);
}

TEST(KvGeneratedCharts, EdgesLeaveEachCornerUpwards)
{
    const KvMatrix edges = KvGetColorEdges(kRGB, 101);
    ASSERT_EQ(edges.Width(), 1196);
    EXPECT_EQ(edges.GetType(), kRGB);
    ExpectColumn(edges, 0, {0, 0, 0}, 0);
    ExpectColumn(edges, 1, {2.55, 0, 0}, 1e-12);
    ExpectColumn(edges, 99, {252.45, 0, 0}, 1e-12);
    ExpectColumn(edges, 100, {0, 2.55, 0}, 1e-12);
    ExpectColumn(edges, 199, {0, 0, 2.55}, 1e-12);
    ExpectColumn(edges, 298, {0, 0, 255}, 0);
    ExpectColumn(edges, 299, {2.55, 0, 255}, 1e-12);
    ExpectColumn(edges, 1195, {255, 255, 255}, 0); // the white corner adds no edge
    EXPECT_TRUE(KvGetReference(39, nullptr) == edges);

    EXPECT_EQ(KvGetColorEdges(kRGB, 2).Width(), 8);
    EXPECT_EQ(KvGetColorEdges(kRGB, 0).Width(), 8);
    EXPECT_EQ(KvGetColorEdges(kCMYK, 3).Width(), 16 + 4 * 8);
    EXPECT_EQ(KvGetColorEdges(kGray, 11).Width(), 11);
}

TEST(KvGeneratedCharts, SurfacesKeepTheBorderPoints)
{
    for (auto [n, count] : {std::pair{2, 8}, {5, 98}, {9, 386}, {17, 1538}})
    {
        SCOPED_TRACE(n);
        const KvMatrix s = KvGetSurface(kRGB, n);
        EXPECT_EQ(s.Width(), count);
        EXPECT_EQ(s.GetType(), kRGB);
    }
    const KvMatrix s5 = KvGetSurface(kRGB, 5);
    ExpectColumn(s5, 1, {0, 0, 63.75}, 1e-12);
    ExpectColumn(s5, 25, {63.75, 0, 0}, 1e-12); // first point of the second plane
    ExpectColumn(s5, 26, {63.75, 0, 63.75}, 1e-12);
    ExpectColumn(s5, 97, {255, 255, 255}, 1e-12);
    // Default steps: 33 div c, within 3..11. Four channels keep the points with two or
    // more channels on a border: 8^4 - 6^4 - 4 * 2 * 6^3.
    EXPECT_EQ(KvGetSurface(kCMYK, 0).Width(), 4096 - 1296 - 1728);
    EXPECT_EQ(KvGetSurface(kGray, 1).Width(), 11);
    EXPECT_EQ(KvGetSurface(kRGB, -3).Width(), 11 * 11 * 11 - 9 * 9 * 9);
}

TEST(KvGeneratedCharts, DynamicGridRefinesTowardsTheBorder)
{
    const KvMatrix d = KvGetDynamicColorGrid(kRGB, 5);
    ASSERT_EQ(d.Width(), 359);
    EXPECT_EQ(d.GetType(), kRGB);
    const KvMatrix grid = KvGetColorGrid(kRGB, 5);
    for (int col = 0; col < 125; ++col)
        for (int r = 0; r < 3; ++r)
            ASSERT_EQ(d(r, col), grid(r, col)) << col;
    // Pass 1 adds 202 points of the 9-step grid, pass 2 32 points of the 17-step grid;
    // each has at least one odd step index.
    auto oddSteps = [&](int col, int steps)
    {
        int odd = 0;
        for (int r = 0; r < 3; ++r)
        {
            const double s = d(r, col) / 255 * (steps - 1);
            EXPECT_NEAR(s, std::round(s), 1e-9) << col;
            odd += static_cast<int>(std::round(s)) % 2;
        }
        return odd;
    };
    for (int col = 125; col < 327; ++col)
        EXPECT_GT(oddSteps(col, 9), 0) << col;
    for (int col = 327; col < 359; ++col)
        EXPECT_GT(oddSteps(col, 17), 0) << col;
    ExpectColumn(d, 125, {0, 0, 255 / 8.0}, 1e-12);
    // Two steps are enough: the corners come first.
    const KvMatrix d2 = KvGetDynamicColorGrid(kRGB, 2);
    EXPECT_GT(d2.Width(), 8);
    EXPECT_TRUE(KvGetReference(20, nullptr) == KvGetColorGrid(kRGB, 2));
    for (int col = 0; col < 8; ++col)
        ExpectColumn(d2, col,
                     {(col & 4) ? 255.0 : 0.0, (col & 2) ? 255.0 : 0.0, (col & 1) ? 255.0 : 0.0},
                     0);
    EXPECT_EQ(ErrorOf([] { KvGetDynamicColorGrid(kRGB, 1); }), 3u);
}

TEST(KvGeneratedCharts, MultiChannelGridsLayRowsOut)
{
    int rowLength = 0;
    KvArray<int> sizes;
    for (int v : {6, 6, 6, 5})
        sizes.AddBack(v);
    const KvMatrix m = KvGetMCColorGrid(KvSig("5CLR"), sizes, &rowLength);
    EXPECT_EQ(rowLength, 48);
    ASSERT_EQ(m.Width(), 7776);
    EXPECT_EQ(m.GetType(), KvSig("5CLR"));
    ExpectColumn(m, 0, {0, 0, 0, 0, 0}, 0);
    ExpectColumn(m, 1, {0, 20, 0, 0, 0}, 1e-12);  // the row holds channel 1's fine steps
    ExpectColumn(m, 6, {0, 0, 60, 0, 0}, 1e-12);  // channel 2: (s mod 2) * A + r mod A
    ExpectColumn(m, 48, {20, 0, 0, 0, 0}, 1e-12); // the next row steps channel 0
    ExpectColumn(m, 48 * 6, {0, 0, 20, 0, 0}, 1e-12);
    ExpectColumn(m, 7775, {100, 100, 100, 100, 100}, 1e-12);
    // Six levels in every channel.
    for (int r = 0; r < 5; ++r)
    {
        std::vector<double> levels;
        for (int col = 0; col < m.Width(); ++col)
            if (std::find(levels.begin(), levels.end(), m(r, col)) == levels.end())
                levels.push_back(m(r, col));
        EXPECT_EQ(levels.size(), 6u) << r;
    }

    // One channel: the plain grid, the row length untouched.
    rowLength = -1;
    KvArray<int> seven;
    seven.AddBack(7);
    EXPECT_EQ(KvGetMCColorGrid(kGray, seven, &rowLength).Width(), 7);
    EXPECT_EQ(rowLength, -1);
    // No sizes: three steps in every channel.
    EXPECT_EQ(KvGetMCColorGrid(kRGB, KvArray<int>(), &rowLength).Width(), 27);
    EXPECT_EQ(rowLength, 3);
    // Two channels already lay rows out; two steps are enough.
    KvArray<int> four;
    four.AddBack(4);
    rowLength = -1;
    const KvMatrix two = KvGetMCColorGrid(KvSig("2CLR"), four, &rowLength);
    EXPECT_EQ(rowLength, 4);
    ASSERT_EQ(two.Width(), 16);
    ExpectColumn(two, 4, {100 / 3.0, 0}, 1e-12);
    KvArray<int> twoSteps;
    twoSteps.AddBack(2);
    EXPECT_EQ(KvGetMCColorGrid(kRGB, twoSteps, &rowLength).Width(), 8);
    EXPECT_EQ(rowLength, 2);

    // Chart 38, 7 inks with sizes 5, 5, 5, 4, 3: in-row parts 1, 5, 2, 2, 1, 3, 1 and
    // row-to-row parts 5, 1, 3, 2, 3, 1, 3.
    const KvMatrix sevenInks = KvGetReference(38, &rowLength);
    EXPECT_EQ(rowLength, 60);
    ExpectColumn(sevenInks, 1, {0, 25, 0, 0, 0, 0, 0}, 1e-12);
    ExpectColumn(sevenInks, 20, {0, 0, 0, 0, 0, 50, 0}, 1e-12);
    ExpectColumn(sevenInks, 30 * 60, {0, 0, 0, 0, 50, 0, 0}, 1e-12);
    ExpectColumn(sevenInks, 90 * 60, {0, 0, 0, 0, 0, 0, 50}, 1e-12);

    KvArray<int> bad;
    bad.AddBack(1);
    EXPECT_EQ(ErrorOf([&] { KvGetMCColorGrid(kRGB, bad, nullptr); }), 3u);
}

TEST(KvGeneratedCharts, MultiChannelRampChartsPadToRows)
{
    // Chart 32 (one ink): the 25 ramp factors of the ink.
    const KvMatrix one = KvGetReference(32, nullptr);
    ExpectColumn(one, 0, {0}, 0);
    ExpectColumn(one, 1, {2}, 1e-12);
    ExpectColumn(one, 5, {10}, 1e-12);
    ExpectColumn(one, 24, {100}, 1e-12);
    // Chart 34 (three inks): primaries, red, green, blue, then the black of the first
    // three inks; the grid follows at 175.
    const KvMatrix three = KvGetReference(34, nullptr);
    ExpectColumn(three, 49, {0, 100, 0}, 1e-12);
    ExpectColumn(three, 174, {100, 100, 100}, 1e-12);
    ExpectColumn(three, 175, {0, 0, 0}, 0);
    ExpectColumn(three, 176, {0, 0, 20}, 1e-12);
    // Chart 35 (four inks): the second pass sets the fourth ink; the last grid point,
    // always kept, is written at 990 and 991..999 stay zero.
    const KvMatrix four = KvGetReference(35, nullptr);
    ExpectColumn(four, 224, {100, 0, 0, 100}, 1e-12);
    ExpectColumn(four, 213, {50, 0, 0, 50}, 1e-12);
    ExpectColumn(four, 990, {100, 100, 100, 100}, 0);
    for (int col = 991; col < 1000; ++col)
        ExpectColumn(four, col, {0, 0, 0, 0}, 0);
    // Chart 27 (five inks): 1258 written, 1258..1274 zero.
    const KvMatrix five = KvGetReference(27, nullptr);
    ExpectColumn(five, 1257, {100, 100, 100, 100, 100}, 0);
    for (int col = 1258; col < 1275; ++col)
        ExpectColumn(five, col, {0, 0, 0, 0, 0}, 0);
}

} // namespace file_KvGeneratedChartsTest
