#include "KvColor/Separation/KvMultiColorGeneration.h"

#include <gtest/gtest.h>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_KvMultiColorGenerationTest
{

namespace
{
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");

KvVector CMY(double c, double m, double y)
{
    return KvVector(3, kCMY, c, m, y);
}

// A generation with the extra inks of channels 4, 5, 6 for the sectors 0, 1, 2 set by
// hand (no device model: no black, no linearization).
void AddExtraInks(KvMultiColorGeneration& g)
{
    g.SetMultiColor(0, 4);
    g.SetMultiColor(1, 5);
    g.SetMultiColor(2, 6);
}
} // namespace

TEST(KvMultiColorGeneration, ExtraInkOnlyForAStrictSmallestPrimary)
{
    KvMultiColorGeneration g(kMultiColorStandard);
    EXPECT_EQ(g.GetDstType(0), kCMY);
    AddExtraInks(g);
    EXPECT_EQ(g.GetDstType(0), KvColorType::Dim2InkSpace(7));
    EXPECT_EQ(g.GetSrcType(), kCMY);
    const struct
    {
        double c, m, y;
        int extra; // channel that gets ink, -1 none
    } cases[] = {
        {50, 50, 50, -1},                   // grey
        {30, 30, 90, -1},                   // two equal smallest primaries
        {90, 20, 20, -1}, {0, 100, 100, 4}, // red: the ink opposite cyan
        {100, 0, 100, 5},                   // green: opposite magenta
        {100, 100, 0, 6},                   // blue: opposite yellow
        {20, 70, 90, 4},
    };
    for (const auto& c : cases)
    {
        const KvVector out = g.Transform(CMY(c.c, c.m, c.y));
        ASSERT_EQ(out.GetDim(), 7);
        for (int e = 4; e < 7; ++e)
        {
            if (e == c.extra)
                EXPECT_GT(out[e], 0.0) << c.c << " " << c.m << " " << c.y;
            else
                EXPECT_EQ(out[e], 0.0) << c.c << " " << c.m << " " << c.y << " channel " << e;
        }
        // The smallest primary keeps its value; black stays 0.
        EXPECT_EQ(out[3], 0.0);
        if (c.extra < 0)
        {
            EXPECT_EQ(out[0], c.c);
            EXPECT_EQ(out[1], c.m);
            EXPECT_EQ(out[2], c.y);
        }
    }
}

TEST(KvMultiColorGeneration, WorkedFormulas)
{
    // Sector 0 (cyan smallest): channelA = magenta, channelB = yellow, extra channel 4.
    struct Case
    {
        int method;
        double start, preserve;
        double c, m, y;
        double m1, y1, extra;
    } cases[] = {
        {kMultiColorStandard, -1, -1, 10, 90, 60, 86.08596862186376, 49.55305605663654,
         65.63290327455752},
        {kMultiColorStandard, -1, -1, 0, 100, 80, 72.875, 24.0, 98.0},
        {kMultiColorStandard, -1, -1, 30, 70, 65, 69.67649475573629, 64.60247322929428,
         19.637483674545226},
        {kMultiColorStandard, 30, 60, 10, 90, 60, 86.70777277651293, 51.288351627771355,
         64.13554253686841},
        {kMultiColorExtreme, -1, -1, 10, 90, 60, 80.0, 20.0, 100.0},
        {kMultiColorExtreme, -1, -1, 0, 100, 80, 93.75, 56.25, 100.0},
        {kMultiColorExtreme, -1, -1, 30, 70, 65, 43.33081395348836, 38.569186046511625, 70.0},
        {kMultiColorExtreme, 5, -1, 10, 90, 60, 80.0, 20.0, 99.26315789473685},
        {kMultiColorSubstitute, -1, -1, 10, 90, 60, 77.5, 24.64466094067262, 89.84684504554706},
        {kMultiColorSubstitute, -1, -1, 0, 100, 80, 36.0, 0.0, 99.968},
        {kMultiColorSubstitute, -1, -1, 30, 70, 65, 64.42574127925528, 57.752802265702975,
         59.09322754260822},
        {kMultiColorSubstitute, 5, 60, 10, 90, 60, 80.34483263954627, 32.386422957949115,
         89.59786438385227},
    };
    for (const Case& c : cases)
    {
        KvMultiColorGeneration g(c.method);
        g.SetMCStart(c.start);
        g.SetPreservePrimaries(c.preserve);
        AddExtraInks(g);
        const KvVector out = g.Transform(CMY(c.c, c.m, c.y));
        EXPECT_NEAR(out[0], c.c, 1e-12);
        EXPECT_NEAR(out[1], c.m1, 1e-9) << "method " << c.method << " at " << c.c;
        EXPECT_NEAR(out[2], c.y1, 1e-9) << "method " << c.method << " at " << c.c;
        EXPECT_NEAR(out[4], c.extra, 1e-9) << "method " << c.method << " at " << c.c;
    }

    // Below the start nothing changes: mn = 0.3 is not above c + S' with start 40.
    KvMultiColorGeneration g(kMultiColorSubstitute);
    g.SetMCStart(40);
    AddExtraInks(g);
    const KvVector out = g.Transform(CMY(0, 30, 30.5));
    EXPECT_EQ(out[1], 30.0);
    EXPECT_EQ(out[4], 0.0);
}

TEST(KvMultiColorGeneration, TestFormulaAndBlack)
{
    KvMultiColorGeneration g(kMultiColorTest);
    AddExtraInks(g);
    // Red: T = 1 - 0.8 = 0.2 (start 0.2, S' = 0.2 for a full secondary); both primaries
    // drop towards T and the extra ink is in (0, 100].
    const KvVector red = g.Transform(CMY(0, 100, 100));
    EXPECT_GT(red[4], 50.0);
    EXPECT_LE(red[4], 100.0);
    EXPECT_LT(red[1], 100.0);
    EXPECT_NEAR(red[1], red[2], 1e-9);
    // mn not above T: unchanged (S' = 0.126, T = 0.2134 > 0.2).
    const KvVector pale = g.Transform(CMY(10, 20, 40));
    EXPECT_EQ(pale[4], 0.0);
    EXPECT_EQ(pale[1], 20.0);

    // Full black stops Standard, Extreme and Test; Substitute ignores black.
    AnalyticMultiInkModel model;
    const KvVector dark = KvVector(7, KvColorType::Dim2InkSpace(7), 0, 100, 100, 100);
    for (int method :
         {kMultiColorStandard, kMultiColorExtreme, kMultiColorSubstitute, kMultiColorTest})
    {
        KvMultiColorGeneration m(method);
        m.SetMCStart(10);
        m.SetPreservePrimaries(10);
        m.SetupByTrafo(&model);
        ASSERT_EQ(m.GetBlackChannel(), 3);
        const KvVector r = m.CalcMultiColor(dark, 4, 1, 2, 0);
        if (method == kMultiColorSubstitute)
            EXPECT_GT(r[4], 0.0);
        else
            EXPECT_EQ(r, dark) << "method " << method;
    }

    // Black of 80 % weakens the extra ink by 1 - 0.8^4 (start 10, preservation 30).
    KvVector grey(7, KvColorType::Dim2InkSpace(7), 10, 90, 60, 80);
    const struct
    {
        int method;
        double m1, y1, extra;
    } withBlack[] = {
        {kMultiColorStandard, 88.47269470066931, 56.28439205187835, 41.81412517775206},
        {kMultiColorExtreme, 80.0, 33.84528, 58.121599999999994},
    };
    for (const auto& c : withBlack)
    {
        KvMultiColorGeneration m(c.method);
        m.SetMCStart(10);
        m.SetPreservePrimaries(30);
        m.SetupByTrafo(&model);
        const KvVector r = m.CalcMultiColor(grey, 4, 1, 2, 0);
        EXPECT_NEAR(r[1], c.m1, 1e-9) << c.method;
        EXPECT_NEAR(r[2], c.y1, 1e-9) << c.method;
        EXPECT_NEAR(r[4], c.extra, 1e-9) << c.method;
        EXPECT_EQ(r[3], 80.0);
    }
}

TEST(KvMultiColorGeneration, MethodsOutsideTheFormulas)
{
    for (int method : {0, 1, 6, 8, 0x106})
    {
        KvMultiColorGeneration g(method);
        EXPECT_EQ(ErrorOf([&] { g.CalcMultiColor(CMY(0, 100, 100), 3, 1, 2, 0); }), 3u) << method;
    }
    // Method 5 keeps CMYK and clears the extra channels.
    KvMultiColorGeneration keep(kMultiColorKeepCMYK);
    AddExtraInks(keep);
    const KvVector a = keep.Transform(KvVector(4, kCMYK, 10, 20, 30, 40));
    const KvVector b = keep.Transform(CMY(0, 100, 100));
    const double ea[7] = {10, 20, 30, 40, 0, 0, 0}, eb[7] = {0, 100, 100, 0, 0, 0, 0};
    ASSERT_EQ(a.GetDim(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(a[i], ea[i]);
        EXPECT_EQ(b[i], eb[i]);
    }
    EXPECT_EQ(keep.CalcMultiColor(b, 4, 1, 2, 0), b);
    // Method 6 without its transform: the null transform is error 20.
    KvMultiColorGeneration custom(kMultiColorCustom);
    EXPECT_EQ(ErrorOf([&] { custom.GetSrcType(); }), 20u);
    EXPECT_EQ(ErrorOf([&] { custom.Transform(CMY(1, 2, 3)); }), 20u);
    EXPECT_EQ(ErrorOf([&] { custom.SetMultiColor(3, 4); }), 3u);
}

TEST(KvMultiColorGeneration, CustomTransformDoesAllTheWork)
{
    AnalyticMultiInkModel model;
    KvDefaultColorTrafo* toDevice = new KvDefaultColorTrafo(kCMYK, KvColorType::Dim2InkSpace(7));
    KvMultiColorGeneration g(kMultiColorCustom);
    g.SetCustomTrafo(toDevice, true);
    EXPECT_EQ(g.GetSrcType(), kCMYK);
    EXPECT_EQ(g.GetDstType(kCMYK), KvColorType::Dim2InkSpace(7));
    g.SetupByTrafo(&model); // ignored
    const KvVector out = g.Transform(CMY(10, 20, 30));
    ASSERT_EQ(out.GetDim(), 7);
    EXPECT_EQ(out[2], 30.0);
    EXPECT_EQ(out[3], 0.0);
}

TEST(KvMultiColorGeneration, SetupLearnsTheDevice)
{
    AnalyticMultiInkModel model;
    KvMultiColorGeneration g(kMultiColorSubstitute);
    g.SetupByTrafo(&model);
    EXPECT_EQ(g.GetBlackChannel(), 3);
    EXPECT_EQ(g.GetSrcType(), kCMYK);
    EXPECT_EQ(g.GetDstType(kCMYK), model.GetSrcType());
    // Orange lies opposite cyan, green opposite magenta, violet opposite yellow.
    EXPECT_EQ(g.GetMultiColorChannel(0), 4);
    EXPECT_EQ(g.GetMultiColorChannel(1), 5);
    EXPECT_EQ(g.GetMultiColorChannel(2), 6);
    ASSERT_NE(g.GetLinearization(), nullptr);
    // The automatic per-sector values come from the volume bisection over 20..50.
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_GE(g.GetSectorPreservation(s), 20.0);
        EXPECT_LE(g.GetSectorPreservation(s), 50.0);
        EXPECT_GE(g.GetSectorStart(s), 20.0);
        EXPECT_LE(g.GetSectorStart(s), 50.0);
    }
    // The generation's gamut is larger than that of CMYK alone.
    KvMultiColorGeneration keep(kMultiColorKeepCMYK);
    keep.SetupByTrafo(&model);
    EXPECT_GT(g.CalcGamutVolume(&model), 1.02 * keep.CalcGamutVolume(&model));

    // Setting the start afterwards discards the bisected values.
    g.SetMCStart(-1);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(g.GetSectorStart(s), -1.0);
        EXPECT_EQ(g.GetSectorPreservation(s), -1.0);
    }
    // A null model only resets.
    g.SetupByTrafo(nullptr);
    EXPECT_EQ(g.GetBlackChannel(), -1);
    EXPECT_EQ(g.GetMultiColorChannel(0), -1);
    EXPECT_EQ(g.GetDstType(0), kCMY);
}

TEST(KvMultiColorGeneration, SectorTakesTheMostChromaticInk)
{
    // Two oranges: the paler one first; the stronger one takes the sector.
    AnalyticMultiInkModel model(std::vector<AnalyticMultiInkModel::Ink>{
        {{0.92, 0.72, 0.20}}, AnalyticMultiInkModel::Orange()});
    KvMultiColorGeneration g(kMultiColorExtreme);
    g.SetupByTrafo(&model);
    EXPECT_EQ(g.GetMultiColorChannel(0), 5);
    EXPECT_EQ(g.GetMultiColorChannel(1), -1);
    EXPECT_EQ(g.GetMultiColorChannel(2), -1);
    // Extreme keeps the automatic values (no bisection).
    EXPECT_EQ(g.GetSectorStart(0), -1.0);

    // An ink inside the CMY gamut (a dull brown) is no extra ink.
    AnalyticMultiInkModel brown(std::vector<AnalyticMultiInkModel::Ink>{{{0.35, 0.30, 0.25}}});
    g.SetupByTrafo(&brown);
    EXPECT_EQ(g.GetMultiColorChannel(0), -1);
}

TEST(KvMultiColorGeneration, GamutOfASevenInkDevice)
{
    // The gamut model puts a substitute generation in front of devices of five or more
    // channels: the extra inks widen the gamut, and the orange solid, far outside the
    // CMYK gamut, comes near its border.
    AnalyticMultiInkModel model;
    AnalyticCMYKModel cmyk;
    EXPECT_GT(KvGamut::TrafoToGamutVolume(&model, 0), 1.05 * KvGamut::TrafoToGamutVolume(&cmyk, 0));
    KvVector solid(7, model.GetSrcType());
    solid.Fill(0.0);
    solid[4] = 100.0;
    const KvVector orange = model.Transform(solid);
    KvGamut wide, narrow;
    wide.CalcGamutPoints(&model, 0, 0);
    narrow.CalcGamutPoints(&cmyk, 0, 0);
    const double dNarrow = narrow.CalcBorderDistance(orange, KvVector(), nullptr);
    EXPECT_GT(dNarrow, 5.0);
    EXPECT_LT(wide.CalcBorderDistance(orange, KvVector(), nullptr), 0.5 * dNarrow);
}

TEST(KvMultiColorGeneration, LightInkIsSplitNotExtra)
{
    // Channel 5 is a light cyan: never an extra ink; with ink splitting it shares the
    // cyan tones.
    const AnalyticMultiInkModel::Ink lightCyan{{0.648, 0.72, 0.912}};
    AnalyticMultiInkModel model(
        std::vector<AnalyticMultiInkModel::Ink>{AnalyticMultiInkModel::Orange(), lightCyan});
    for (int mode :
         {int(kMultiColorExtreme), int(kMultiColorExtreme) | int(KvMultiColorGeneration::kInkSplitting)})
    {
        KvMultiColorGeneration g(mode);
        g.SetupByTrafo(&model);
        EXPECT_EQ(g.GetMultiColorChannel(0), 4) << mode;
        EXPECT_EQ(g.GetMultiColorChannel(1), -1) << mode;
        EXPECT_EQ(g.GetMultiColorChannel(2), -1) << mode;
        const KvVector out = g.Transform(KvVector(4, kCMYK, 40, 0, 0, 0));
        ASSERT_EQ(out.GetDim(), 6);
        if (mode & KvMultiColorGeneration::kInkSplitting)
        {
            ASSERT_NE(g.GetInkSplit(), nullptr);
            EXPECT_GT(out[5], 0.0);
        }
        else
        {
            EXPECT_EQ(g.GetInkSplit(), nullptr);
            EXPECT_EQ(out[5], 0.0);
        }
    }
}

} // namespace file_KvMultiColorGenerationTest
