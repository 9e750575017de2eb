#include "KvColor/KvColorMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_KvColorMeasuresTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kDENS = KvSig("DENS");
const unsigned long kRefl = KvSig("refl");

KvVector Dens(double c, double m, double y, double v)
{
    return KvVector(4, kDENS, c, m, y, v);
}

KvVector XYZ(double x, double y, double z)
{
    return KvVector(3, kXYZ, x, y, z);
}

KvVector Spectrum(double (*f)(int))
{
    KvVector v(36, kRefl);
    for (int i = 0; i < 36; ++i)
        v[i] = f(i);
    return v;
}
} // namespace

TEST(KvMurrayDavisDotGain, ApparentToneValue)
{
    const KvVector paper = Dens(0.1, 0.1, 0.1, 0.1);
    const KvVector solid = Dens(1.5, 1.5, 1.5, 1.5);
    // (1 - 10^-0.4) / (1 - 10^-1.4)
    const double a = 0.626848;
    EXPECT_NEAR(KvMurrayDavisDotGain(paper, solid, Dens(0.5, 0.5, 0.5, 0.5), 0.0, 3), a, 1e-6);
    EXPECT_NEAR(KvMurrayDavisDotGain(paper, solid, Dens(0.5, 0.5, 0.5, 0.5), 0.5, 3), a - 0.5,
                1e-6);
    // A tint at the paper gives -nominal, at or beyond the solid 1 - nominal.
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, solid, paper, 0.4, 3), -0.4);
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, solid, solid, 0.4, 3), 0.6);
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, solid, Dens(2, 2, 2, 2), 0.4, 3), 0.6);
    // Paper = solid never divides by zero.
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, paper, Dens(0.3, 0.3, 0.3, 0.3), 0.2, 3), 0.8);
}

TEST(KvMurrayDavisDotGain, ChoosesTheChannel)
{
    const KvVector paper = Dens(0.1, 0.1, 0.1, 0.1);
    // A magenta solid: chromatic, the largest step is in channel 1.
    const KvVector magenta = Dens(0.3, 1.4, 0.6, 0.9);
    const KvVector tint = Dens(0.2, 0.5, 0.3, 0.4);
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, magenta, tint, 0.0, -1),
                     KvMurrayDavisDotGain(paper, magenta, tint, 0.0, 1));
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, magenta, tint, 0.0, 7),
                     KvMurrayDavisDotGain(paper, magenta, tint, 0.0, 1));
    EXPECT_NE(KvMurrayDavisDotGain(paper, magenta, tint, 0.0, 1),
              KvMurrayDavisDotGain(paper, magenta, tint, 0.0, 3));
    // Channel 4 is outside 0..3: chosen like -1.
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, magenta, tint, 0.0, 4),
                     KvMurrayDavisDotGain(paper, magenta, tint, 0.0, 1));

    // A neutral solid (chroma below 15, hue well above 15) is measured by visual
    // density even though cyan has the largest step.
    const KvVector grey = Dens(1.3, 1.2, 1.15, 1.1);
    const KvVector greyTint = Dens(0.5, 0.5, 0.5, 0.6);
    const KvVector lch = KvColorConversion(KvSig("LCh "), grey);
    ASSERT_LT(lch[1], 15.0);
    ASSERT_GT(lch[2], 15.0);
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, grey, greyTint, 0.0, -1),
                     KvMurrayDavisDotGain(paper, grey, greyTint, 0.0, 3));
    EXPECT_NE(KvMurrayDavisDotGain(paper, grey, greyTint, 0.0, 0),
              KvMurrayDavisDotGain(paper, grey, greyTint, 0.0, 3));

    // Equal steps in cyan and magenta: the first (cyan) wins.
    const KvVector blue = Dens(1.4, 1.4, 0.2, 0.9);
    const KvVector blueTint = Dens(0.5, 0.7, 0.15, 0.5);
    ASSERT_GE(KvColorConversion(KvSig("LCh "), blue)[1], 15.0);
    EXPECT_DOUBLE_EQ(KvMurrayDavisDotGain(paper, blue, blueTint, 0.0, -1),
                     KvMurrayDavisDotGain(paper, blue, blueTint, 0.0, 0));
    EXPECT_NE(KvMurrayDavisDotGain(paper, blue, blueTint, 0.0, 0),
              KvMurrayDavisDotGain(paper, blue, blueTint, 0.0, 1));
}

TEST(KvCIEDotGain, WeightedXYZ)
{
    const KvVector paper = XYZ(80, 90, 70);
    // Channel 1: Y only. |90 - 50| / (|20 - 50| + |90 - 50|).
    EXPECT_NEAR(KvCIEDotGain(paper, XYZ(20, 20, 20), XYZ(50, 50, 50), 0.0, 1), 40.0 / 70.0, 1e-12);
    // Channel 0: X + k Z with k = max(-0.55, -5 Sx Sz / (Px Pz)) = -1000 / 5600:
    // p = 67.5, s = 18.2142857, t = 32.8571429, a = 485 / 690.
    EXPECT_NEAR(KvCIEDotGain(paper, XYZ(20, 30, 10), XYZ(40, 60, 40), 0.1, 0), 485.0 / 690.0 - 0.1,
                1e-12);
    // k limited to -0.55: -5 x 60 x 50 / (80 x 70) is below it. p = 80 - 0.55 x 70 =
    // 41.5, s = 60 - 0.55 x 50 = 32.5, t = 75 - 0.55 x 60 = 42: a = 0.5 / 10.
    EXPECT_NEAR(KvCIEDotGain(paper, XYZ(60, 30, 50), XYZ(75, 60, 60), 0.0, 0), 0.05, 1e-12);
    // A paper without Z keeps k = -0.55: p = 80, s = 32.5, t = 42, a = 38 / 47.5.
    EXPECT_NEAR(KvCIEDotGain(XYZ(80, 90, 0), XYZ(60, 30, 50), XYZ(75, 60, 60), 0.0, 0), 38.0 / 47.5,
                1e-12);
    // Any other channel weighs X, Y and Z alike: p = 240, s = 60, t = 140.
    EXPECT_NEAR(KvCIEDotGain(paper, XYZ(20, 30, 10), XYZ(40, 60, 40), 0.0, 5), 100.0 / 180.0,
                1e-12);
    // Paper = solid: 0 whatever the nominal value.
    EXPECT_DOUBLE_EQ(KvCIEDotGain(paper, paper, XYZ(50, 50, 50), 0.7, -1), 0.0);
    EXPECT_DOUBLE_EQ(KvCIEDotGain(paper, paper, XYZ(50, 50, 50), 0.7, 2), 0.0);

    // Automatic choice: a solid that mostly lowers Y picks channel 1.
    const KvVector solid = XYZ(75, 20, 65);
    const KvVector tint = XYZ(78, 50, 68);
    EXPECT_DOUBLE_EQ(KvCIEDotGain(paper, solid, tint, 0.0, -1),
                     KvCIEDotGain(paper, solid, tint, 0.0, 1));
    // One that lowers X and Y alike picks channel 0 (its weights normalised by 1 + k).
    const KvVector cyanish = XYZ(20, 30, 65);
    EXPECT_DOUBLE_EQ(KvCIEDotGain(paper, cyanish, tint, 0.0, -1),
                     KvCIEDotGain(paper, cyanish, tint, 0.0, 0));
    // A channel 0 given by the caller is used even where channel 1 would be chosen.
    EXPECT_NE(KvCIEDotGain(paper, solid, tint, 0.0, 0), KvCIEDotGain(paper, solid, tint, 0.0, -1));
    // Equal normalised steps in every channel: the first (0) wins.
    EXPECT_NEAR(KvCIEDotGain(paper, XYZ(20, 30, 10), XYZ(40, 60, 40), 0.0, -1), 485.0 / 690.0,
                1e-12);
}

TEST(KvDotGain, DispatchesOnTheColourTypes)
{
    const KvVector paper = Dens(0.1, 0.1, 0.1, 0.1);
    const KvVector solid = Dens(1.5, 1.5, 1.5, 1.5);
    const KvVector tint = Dens(0.5, 0.5, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(KvDotGain(paper, solid, tint, 0.5, 3),
                     KvMurrayDavisDotGain(paper, solid, tint, 0.5, 3));

    const KvVector lp(3, kLab, 95, 0, -2), ls(3, kLab, 50, 70, -5), lt(3, kLab, 70, 35, -3);
    EXPECT_DOUBLE_EQ(KvDotGain(lp, ls, lt, 0.5, -1), KvCIEDotGain(lp, ls, lt, 0.5, -1));

    // Spectra are density-like too.
    const KvVector sp = Spectrum([](int) { return 0.9; });
    const KvVector ss = Spectrum([](int i) { return i < 18 ? 0.05 : 0.7; });
    const KvVector st = Spectrum([](int i) { return i < 18 ? 0.3 : 0.8; });
    EXPECT_DOUBLE_EQ(KvDotGain(sp, ss, st, 0.5, -1), KvMurrayDavisDotGain(sp, ss, st, 0.5, -1));
    // Mixed types go to the CIE formula.
    EXPECT_DOUBLE_EQ(KvDotGain(sp, ss, lt, 0.5, -1), KvCIEDotGain(sp, ss, lt, 0.5, -1));
}

TEST(KvBestMatch, FindsTheYuleNielsenAmount)
{
    const KvVector paper = Spectrum([](int i) { return 0.9 - 0.002 * i; });
    const KvVector solid = Spectrum([](int i) { return i < 18 ? 0.05 : 0.6; });
    const KvColorDifference de(KvColorDifference::kDeltaE76);

    KvVector best;
    EXPECT_EQ(KvBestMatch(solid, solid, paper, best, de), 1.0);
    EXPECT_EQ(best, solid);

    for (double f : {0.8, 1.2, 0.63, 0.99, 1.01})
    {
        const KvVector target = KvMixInkTrafo::YuleNielsen(solid, paper, f, 2.0);
        const double found = KvBestMatch(target, solid, paper, best, de);
        EXPECT_NEAR(found, f, 1e-9);
        EXPECT_NEAR(de.Delta(target, best), 0.0, 1e-6);
    }
    // The amounts are reached by adding 0.01 fifty times, which ends just past 0.5
    // and 1.5: the search covers 0.51..1.49, and targets beyond take its ends.
    const KvVector low = KvMixInkTrafo::YuleNielsen(solid, paper, 0.5, 2.0);
    EXPECT_NEAR(KvBestMatch(low, solid, paper, best, de), 0.51, 1e-9);
    const KvVector far = KvMixInkTrafo::YuleNielsen(solid, paper, 1.8, 2.0);
    EXPECT_NEAR(KvBestMatch(far, solid, paper, best, de), 1.49, 1e-9);
}

TEST(KvDICOM, GrayscaleStandardDisplayFunction)
{
    // 10^a with a = -1.3011877.
    EXPECT_NEAR(KvDICOMJNDToCdm2Exact(1), 0.0499818, 1e-7);
    // The published top of the function: JND 1023 is about 3993.4 cd/m2.
    EXPECT_NEAR(KvDICOMJNDToCdm2Exact(1023), 3993.4, 0.1);
    EXPECT_EQ(KvDICOMJNDToCdm2Exact(0.999), 0.0);
    EXPECT_EQ(KvDICOMJNDToCdm2Exact(-5), 0.0);

    EXPECT_DOUBLE_EQ(KvDICOMJNDToCdm2(1), KvDICOMJNDToCdm2Exact(1));
    EXPECT_DOUBLE_EQ(KvDICOMJNDToCdm2(1024), KvDICOMJNDToCdm2Exact(1024));
    EXPECT_NEAR(KvDICOMJNDToCdm2(500), KvDICOMJNDToCdm2Exact(500), 1e-9);
    // Between table entries: linear.
    EXPECT_NEAR(KvDICOMJNDToCdm2(1.5), (KvDICOMJNDToCdm2Exact(1) + KvDICOMJNDToCdm2Exact(2)) / 2,
                1e-12);

    EXPECT_NEAR(KvCdm2ToDICOMJND(KvDICOMJNDToCdm2Exact(1)), 1.0, 1e-9);
    EXPECT_NEAR(KvCdm2ToDICOMJND(KvDICOMJNDToCdm2Exact(1024)), 1024.0, 1e-9);
    EXPECT_NEAR(KvCdm2ToDICOMJND(KvDICOMJNDToCdm2Exact(300)), 300.0, 1e-9);
    EXPECT_NEAR(KvCdm2ToDICOMJND(100.0),
                KvCdm2ToDICOMJND(KvDICOMJNDToCdm2(KvCdm2ToDICOMJND(100.0))), 1e-9);
}

TEST(FindBlackWhite, PicksLightestAndDarkest)
{
    // Two whites with the same X + Y + Z: the first wins.
    KvMatrix xyz(3, 5, kXYZ);
    xyz.SetColVector(0, XYZ(90, 100, 80));
    xyz.SetColVector(1, XYZ(80, 100, 90));
    xyz.SetColVector(2, XYZ(10, 8, 30));  // dark but colourful
    xyz.SetColVector(3, XYZ(4.5, 5, 4));  // a grey of the first white, L* 26.7
    xyz.SetColVector(4, XYZ(20, 10, 10)); // L* 37.8 with much chroma
    KvVector black, white;
    FindBlackWhite(xyz, black, white);
    EXPECT_EQ(white, XYZ(90, 100, 80));
    EXPECT_EQ(black, XYZ(4.5, 5, 4));

    // Colours are returned as given: Lab in, Lab out. The darkest is by L* + 0.5 C*:
    // (25, 9.8, 0) at 29.9 beats (30, 0, 0), (25, 30, 0) and (24, 14, 0).
    KvMatrix lab(3, 5, kLab);
    lab.SetColVector(0, KvVector(3, kLab, 25, 9.8, 0));
    lab.SetColVector(1, KvVector(3, kLab, 25, 30, 0));
    lab.SetColVector(2, KvVector(3, kLab, 100, 0, 0));
    lab.SetColVector(3, KvVector(3, kLab, 30, 0, 0));
    lab.SetColVector(4, KvVector(3, kLab, 24, 14, 0));
    FindBlackWhite(lab, black, white);
    EXPECT_EQ(white, KvVector(3, kLab, 100, 0, 0));
    EXPECT_EQ(black, KvVector(3, kLab, 25, 9.8, 0));

    // One colour is both.
    KvMatrix one(3, 1, kLab);
    one.SetColVector(0, KvVector(3, kLab, 50, 10, 10));
    black = KvVector();
    white = KvVector();
    FindBlackWhite(one, black, white);
    EXPECT_EQ(white, KvVector(3, kLab, 50, 10, 10));
    EXPECT_EQ(black, KvVector(3, kLab, 50, 10, 10));
}

} // namespace file_KvColorMeasuresTest
