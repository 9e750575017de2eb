#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvSortColors.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvStatistic.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"

namespace file_KvReorderMatrixTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kLab = KvSig("Lab ");

// n CMYK patches whose cyan is the patch number + 1 (so none is all zero).
KvMatrix Numbered(int n)
{
    KvMatrix m(4, n, kCMYK);
    m.Fill(0.0);
    for (int c = 0; c < n; ++c)
        m(0, c) = c + 1;
    return m;
}

// The patch numbers of the columns (-1 for a blank column).
std::vector<int> Patches(const KvMatrix& m)
{
    std::vector<int> out;
    for (int c = 0; c < m.Width(); ++c)
        out.push_back(static_cast<int>(m(0, c)) - 1);
    return out;
}

KvDataBase SampleIDs(int n)
{
    KvDataBase db;
    for (int i = 0; i < n; ++i)
        db.SetString(KvString::printf("SAMPLE_ID/%d", i), KvString::printf("P%d", i));
    return db;
}

std::string Id(const KvDataBase& db, int i)
{
    return db.GetString(KvString::printf("SAMPLE_ID/%d", i), KvString()).c_str();
}
} // namespace

TEST(KvReorderMatrix, LayoutModes)
{
    const struct
    {
        int n, length, mode;
        std::vector<int> patches;
        int lengthOut;
    } cases[] = {
        {10, 3, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3},
        {5, 2, 1, {4, 3, 2, 1, 0}, 2},
        // 4 strips of 3: patch 4 (strip 1, position 1) goes to column 5.
        {10, 3, 2, {0, 3, 6, 9, 1, 4, 7, -1, 2, 5, 8, -1}, 4},
        {10, -3, 2, {0, 3, 6, 9, 1, 4, 7, -1, 2, 5, 8, -1}, -4},
        {7, 3, 3, {6, 3, 0, -1, 4, 1, -1, 5, 2}, 3},
        {7, 3, 4, {-1, -1, 6, 5, 4, 3, 2, 1, 0}, 3},
        {7, 3, 5, {2, 5, -1, 1, 4, -1, 0, 3, 6}, 3},
        // The last strip holds patch 6 at column 8, zeros at 6 and 7.
        {7, 3, 6, {2, 1, 0, 5, 4, 3, -1, -1, 6}, 3},
        {7, 3, 7, {6, -1, -1, 3, 4, 5, 0, 1, 2}, 3},
        // Negative lengths swap 3 with 5 and 6 with 7.
        {7, -3, 3, {2, 5, -1, 1, 4, -1, 0, 3, 6}, -3},
        {7, -3, 5, {6, 3, 0, -1, 4, 1, -1, 5, 2}, -3},
        {7, -3, 6, {6, -1, -1, 3, 4, 5, 0, 1, 2}, -3},
        // Length 0 with 15 patches: 4.
        {15, 0, 2, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, -1}, 4},
    };
    for (const auto& c : cases)
    {
        int length = c.length;
        const KvMatrix out = KvReorderMatrix(Numbered(c.n), length, c.mode, nullptr);
        EXPECT_EQ(Patches(out), c.patches) << c.n << " " << c.length << " " << c.mode;
        EXPECT_EQ(length, c.lengthOut) << c.n << " " << c.length << " " << c.mode;
        EXPECT_EQ(out.GetType(), kCMYK);
    }
    for (int mode : {-1, 16})
    {
        int length = 3;
        EXPECT_EQ(ErrorOf([&] { KvReorderMatrix(Numbered(4), length, mode, nullptr); }), 1u);
    }
    int length = 5;
    EXPECT_EQ(KvReorderMatrix(KvMatrix(), length, 2, nullptr).Width(), 0);
    EXPECT_EQ(length, 5);
}

TEST(KvReorderMatrix, SampleInformationMovesWithTheLayout)
{
    KvDataBase info = SampleIDs(10);
    info.SetString(KvString("SAMPLE_NAME/0"), KvString("paper"));
    // Two string fields, the second named by a number the target lacks after a rename.
    for (int i = 0; i < 10; ++i)
    {
        info.SetString(KvString::printf("STRING/0/%d", i), KvString::printf("s%d", i));
        info.SetString(KvString::printf("STRING/extra/%d", i), KvString::printf("x%d", i));
        info.SetString(KvString::printf(".CxF/Objects/%d/Name", i), KvString::printf("o%d", i));
    }
    int length = 3;
    KvReorderMatrix(Numbered(10), length, 1, &info);
    EXPECT_EQ(Id(info, 0), "P9");
    EXPECT_EQ(Id(info, 9), "P0");
    EXPECT_EQ(std::string(info.GetString(KvString("STRING/0/0"), KvString()).c_str()), "s9");
    // The field without a child of its number stays as it was.
    EXPECT_EQ(std::string(info.GetString(KvString("STRING/extra/0"), KvString()).c_str()), "x0");
    EXPECT_EQ(std::string(info.GetString(KvString(".CxF/Objects/0/Name"), KvString()).c_str()),
              "o9");

    // Transposed: positions past the list are skipped.
    KvDataBase moved = SampleIDs(10);
    length = 3;
    KvReorderMatrix(Numbered(10), length, 2, &moved);
    EXPECT_EQ(Id(moved, 5), "P4");
    EXPECT_EQ(Id(moved, 3), "P9");
    // Sorting modes leave the information alone.
    KvDataBase sorted = SampleIDs(3);
    length = 0;
    KvReorderMatrix(Make(kCMYK, 4, {{50, 0, 0, 0}, {10, 0, 0, 0}, {30, 0, 0, 0}}), length, 8,
                    &sorted);
    EXPECT_EQ(Id(sorted, 0), "P0");

    AdjustSampleInfos(info, nullptr, 0, 0);
}

TEST(KvReorderMatrix, Sorts)
{
    int length = 0;
    // Key -1 from the first channel on, -2 from the last one down.
    const KvMatrix m = Make(kCMYK, 4, {{10, 0, 0, 5}, {5, 0, 0, 20}, {5, 0, 0, 10}, {0, 50, 0, 0}});
    const KvMatrix byFirst = KvReorderMatrix(m, length, 8, nullptr);
    EXPECT_TRUE(KvMatrixEqual(byFirst, Make(kCMYK, 4, {{0, 50, 0, 0}, {5, 0, 0, 10}, {5, 0, 0, 20}, {10, 0, 0, 5}}), 0.0));
    const KvMatrix byLast = KvReorderMatrix(m, length, 9, nullptr);
    EXPECT_TRUE(KvMatrixEqual(byLast, Make(kCMYK, 4, {{0, 50, 0, 0}, {10, 0, 0, 5}, {5, 0, 0, 10}, {5, 0, 0, 20}}), 0.0));
    // Key -3: paper, then ink in channel 0 only, then channels 0 and 1.
    const KvMatrix inks = Make(kCMY, 3, {{30, 40, 0}, {0, 0, 0}, {60, 0, 0}});
    const KvMatrix byInks = KvReorderMatrix(inks, length, 13, nullptr);
    EXPECT_TRUE(KvMatrixEqual(byInks, Make(kCMY, 3, {{0, 0, 0}, {60, 0, 0}, {30, 40, 0}}), 0.0));
    // Repeats removed.
    const KvMatrix twice = Make(kCMY, 3, {{10, 0, 0}, {20, 0, 0}, {10, 0, 0}});
    EXPECT_EQ(KvReorderMatrix(twice, length, 12, nullptr).Width(), 2);
    // Priority: far from the centre first; optimisation: the largest deviation first.
    const KvMatrix centre = Make(kCMY, 3, {{50, 50, 50}, {100, 100, 100}, {0, 0, 0}, {90, 50, 50}});
    const KvMatrix priority = KvReorderMatrix(centre, length, 15, nullptr);
    EXPECT_TRUE(KvMatrixEqual(priority, Make(kCMY, 3, {{0, 0, 0}, {100, 100, 100}, {90, 50, 50}, {50, 50, 50}}), 0.0));
    const KvMatrix corners = Make(kCMY, 3, {{50, 50, 50}, {100, 50, 50}, {100, 100, 100}, {95, 95, 95}});
    const KvMatrix optimised = KvReorderMatrix(corners, length, 14, nullptr);
    EXPECT_TRUE(KvMatrixEqual(optimised, Make(kCMY, 3, {{100, 100, 100}, {100, 50, 50}, {95, 95, 95}, {50, 50, 50}}), 0.0));
}

TEST(KvReorderMatrix, ShuffleAndStripsKeepThePatches)
{
    const KvMatrix m = Numbered(40);
    auto sortedPatches = [](const KvMatrix& x)
    {
        std::vector<int> p = Patches(x);
        std::sort(p.begin(), p.end());
        return p;
    };
    int length = 5;
    const KvMatrix a = KvReorderMatrix(m, length, 10, nullptr);
    const KvMatrix b = KvReorderMatrix(m, length, 10, nullptr);
    EXPECT_EQ(sortedPatches(a), Patches(m));
    EXPECT_NE(Patches(a), Patches(b));
    // A fixed seed repeats its order.
    KvMatrix s1 = m, s2 = m;
    KvRandomizeColors(s1, s1, nullptr, 42).Sort(false);
    KvRandomizeColors(s2, s2, nullptr, 42).Sort(false);
    EXPECT_TRUE(KvMatrixEqual(s1, s2, 0.0));

    // Strips: every patch once, every strip spanning the lightness range with its darkest
    // patch last.
    KvMatrix grey(4, 12, kCMYK);
    grey.Fill(0.0);
    for (int c = 0; c < 12; ++c)
        grey(3, c) = c * 8.0;
    length = 4;
    const KvMatrix strips = KvReorderMatrix(grey, length, 11, nullptr);
    EXPECT_EQ(length, 4);
    ASSERT_EQ(strips.Width(), 12);
    std::vector<double> k;
    for (int c = 0; c < 12; ++c)
        k.push_back(strips(3, c));
    std::vector<double> all = k;
    std::sort(all.begin(), all.end());
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(all[c], c * 8.0);
    for (int s = 0; s < 3; ++s)
    {
        const auto first = k.begin() + 4 * s;
        EXPECT_EQ(*std::max_element(first, first + 4), k[4 * s + 3]) << s;
    }
}

TEST(KvSortColors, SampleInformationFollowsAPairedSort)
{
    KvMatrix device = Make(kCMY, 3, {{30, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    KvMatrix lab = Make(kLab, 3, {{70, 0, 0}, {90, 0, 0}, {80, 0, 0}});
    KvDataBase info = SampleIDs(3);
    KvSortColorsByChannel(device, lab, &info, 0).Sort(false);
    EXPECT_EQ(Patches(device), (std::vector<int>{9, 19, 29}));
    EXPECT_EQ(lab(0, 0), 90.0);
    EXPECT_EQ(Id(info, 0), "P1");
    EXPECT_EQ(Id(info, 1), "P2");
    EXPECT_EQ(Id(info, 2), "P0");
}

TEST(KvSortColors, ByChannelKeys)
{
    const struct
    {
        long key;
        Columns in, out;
    } cases[] = {
        {0, {{20, 0, 0}, {10, 50, 0}}, {{10, 50, 0}, {20, 0, 0}}},
        {1, {{10, 50, 0}, {20, 0, 0}}, {{20, 0, 0}, {10, 50, 0}}},
        {5, {{20, 0, 0}, {10, 50, 0}}, {{20, 0, 0}, {10, 50, 0}}},
        // -1 decides at the first channel that differs, -2 at the last one.
        {-1, {{5, 2, 0}, {5, 1, 9}}, {{5, 1, 9}, {5, 2, 0}}},
        {-2, {{5, 0, 1}, {3, 0, 1}}, {{3, 0, 1}, {5, 0, 1}}},
        {-2, {{0, 30, 0}, {20, 10, 0}}, {{20, 10, 0}, {0, 30, 0}}},
        // -3: the last printed channel, then the number of printed channels, then as -2;
        // 0.01 is not printed.
        {-3, {{0, 30, 0}, {20, 10, 0}}, {{0, 30, 0}, {20, 10, 0}}},
        {-3, {{60, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {60, 0, 0}}},
        {-3, {{0, 0, 0.005}, {0.01, 0, 0}}, {{0.01, 0, 0}, {0, 0, 0.005}}},
        {-3, {{0, 0, 5}, {90, 90, 0}}, {{90, 90, 0}, {0, 0, 5}}},
    };
    for (const auto& c : cases)
    {
        KvMatrix m = Make(kCMY, 3, c.in);
        KvSortColorsByChannel(m, m, nullptr, c.key).Sort(false);
        EXPECT_TRUE(KvMatrixEqual(m, Make(kCMY, 3, c.out), 0.0)) << c.key << " " << c.in[0][0];
    }
}

namespace
{
// One strip as the plain procedure orders it: sorted by L*, dark and light interleaved,
// then m passes of both swap windows, every contrast taken through KvColorDifference.
KvMatrix PlainStrip(const KvMatrix& strip)
{
    const int m = strip.Width();
    if (m < 2) return strip;
    KvMatrix lab = KvColorConversionMatrix(kLab, strip);
    KvMatrix p = strip;
    KvSortColorsByChannel(lab, p, nullptr, 0).Sort(false);
    std::vector<int> order(m, 0);
    int next = 1;
    for (int start = 0; start < 3; ++start)
        for (int pos = start; pos <= m - 2 && next < m; pos += 3)
            order[pos] = next++;
    std::vector<KvVector> q(m);
    for (int i = 0; i < m; ++i)
        q[i] = p.GetColVector(order[i]);
    const KvColorDifference difference(KvColorDifference::kDeltaSort);
    auto d = [&](int x, int y) { return difference.Delta(q[x], q[y]); };
    auto improve = [&](int a, int b, int c, int e)
    {
        if (std::min(d(a, c), d(b, e)) > std::min(d(a, b), d(c, e))) std::swap(q[b], q[c]);
    };
    for (int pass = 0; pass < m; ++pass)
    {
        for (int i = 3; i < m; ++i)
            improve(i - 3, i - 2, i - 1, i);
        for (int i = 4; i < m; ++i)
            improve(i - 4, i - 3, i - 1, i);
    }
    KvMatrix out(strip.Height(), m, strip.GetType());
    for (int i = 0; i < m; ++i)
        out.SetColVector(i, q[i]);
    return out;
}
} // namespace

// The passes stop once the order can no longer change, with the order that all m passes
// give: random sets, coarse levels with many equal contrasts, identical patches.
TEST(KvGenerateStrips, StripOrderIsThatOfAllItsPasses)
{
    struct Case
    {
        const char* name;
        unsigned long type;
        int width;
        int levels; // 0: any value; otherwise values on that many steps of 0..100
        long mostPasses;
    };
    const Case cases[] = {
        {"CMYK 2", kCMYK, 2, 0, 2},          {"CMYK 5", kCMYK, 5, 0, 5},
        {"CMYK 41", kCMYK, 41, 0, 41},       {"CMYK 160", kCMYK, 160, 0, 16},
        {"CMY 120", kCMY, 120, 0, 12},       {"RGB 100", KvSig("RGB "), 100, 0, 10},
        {"CMYK 3 levels", kCMYK, 90, 3, 18}, {"CMYK 1 level", kCMYK, 30, 1, 1},
    };
    KvRandom random(977);
    for (const Case& c : cases)
    {
        const int h = KvColorType::GetDim(c.type);
        KvMatrix m(h, c.width, c.type);
        for (int col = 0; col < c.width; ++col)
            for (int r = 0; r < h; ++r)
            {
                double v = random.Random() * 100.0;
                if (c.levels == 1) v = 40.0;
                if (c.levels > 1) v = std::floor(v * c.levels / 100.0) * 100.0 / (c.levels - 1);
                m(r, col) = c.type == KvSig("RGB ") ? v * 2.55 : v;
            }
        KvGenerateStrips strips;
        EXPECT_TRUE(KvMatrixEqual(strips.GenerateOneStrip(m, 0), PlainStrip(m), 0.0)) << c.name;

        // All in one strip: the passes made are counted.
        strips.SetMatrix(m, c.width);
        strips.GenerateStrips();
        EXPECT_TRUE(KvMatrixEqual(strips.GetMatrix(), PlainStrip(m), 0.0)) << c.name;
        EXPECT_GE(strips.GetImprovementPasses(), 1) << c.name;
        EXPECT_LE(strips.GetImprovementPasses(), c.mostPasses) << c.name;
    }

    // Many strips: each strip's passes counted once, the sum reset by the next run.
    KvMatrix m(4, 600, kCMYK);
    for (int col = 0; col < 600; ++col)
        for (int r = 0; r < 4; ++r)
            m(r, col) = random.Random() * 100.0;
    KvGenerateStrips strips;
    strips.SetMatrix(m, 20);
    strips.GenerateStrips();
    const long passes = strips.GetImprovementPasses();
    EXPECT_GE(passes, 30);
    EXPECT_LE(passes, 30 * 20 / 3);
    strips.SetMatrix(m, 20);
    strips.GenerateStrips();
    EXPECT_EQ(strips.GetImprovementPasses(), passes);
}

} // namespace file_KvReorderMatrixTest
