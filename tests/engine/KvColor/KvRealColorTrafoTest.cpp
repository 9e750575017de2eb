#include "KvColor/KvRealColorTrafo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTriangle.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvRealColorTrafoTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRGB = KvSig("RGB ");

KvVector XYZ(double x, double y, double z)
{
    return KvVector(3, kXYZ, x, y, z);
}

KvVector Lab(double l, double a, double b)
{
    return KvVector(3, kLab, l, a, b);
}
} // namespace

TEST(KvRealColorTrafo, LocusIsAClosedClockwisePolygonAroundTheWhite)
{
    const KvRealColorTrafo real;
    const KvMatrix& locus = real.GetLocus();
    ASSERT_EQ(locus.Height(), 2);
    ASSERT_GE(locus.Width(), 4);
    ASSERT_LE(locus.Width(), 37);
    const int last = locus.Width() - 1;
    // Closed along the purple line: the last corner repeats the first (380 nm).
    EXPECT_EQ(locus(0, last), locus(0, 0));
    EXPECT_EQ(locus(1, last), locus(1, 0));
    // The first corner is the short-wave end: blue, low x and y.
    EXPECT_LT(locus(0, 0), 0.2);
    EXPECT_LT(locus(1, 0), 0.1);
    // The last kept corner before closing is the long-wave end: red, x > 0.7.
    EXPECT_GT(locus(0, last - 1), 0.7);
    // Every corner turns clockwise around (0.33, 0.33).
    for (int k = 0; k < last; ++k)
        EXPECT_LT(Kvccw(locus(0, k), locus(1, k), locus(0, k + 1), locus(1, k + 1), 0.33, 0.33), 0)
            << k;
}

TEST(KvRealColorTrafo, IsRealColor)
{
    const KvRealColorTrafo real;
    struct Case
    {
        KvVector colour;
        bool real;
    };
    const Case cases[] = {
        {XYZ(48.21, 50, 41.245), true},              // D50 at half luminance
        {XYZ(96.42, 100, 82.49), true},              // the white itself
        {XYZ(0, 0, 0), true},                        // black
        {XYZ(96.42 * 1.1, 110, 82.49 * 1.1), false}, // D50 chromaticity, Y above 100
        {XYZ(-1, 50, 40), false},                    // negative X
        {XYZ(20, 40, 10), true},                     // a light green, inside
        {XYZ(40, 90, 5), false},                     // too light for its chroma: complement fails
        {XYZ(10, 80, 10), false},                    // chromaticity (0.1, 0.8) outside the locus
        {Lab(50, 0, 0), true},                       // converted first
        {Lab(50, 150, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(real.IsRealColor(c.colour), c.real) << c.colour.GetString().c_str();
}

TEST(KvRealColorTrafo, ShrinkKeepsRealColoursInTheirType)
{
    const KvRealColorTrafo real;
    const KvVector lab = Lab(60, 20, -30);
    ASSERT_TRUE(real.IsRealColor(lab));
    EXPECT_EQ(real.ShrinkToRealColor(lab), lab);
    const KvVector xyz = XYZ(30, 40, 20);
    EXPECT_EQ(real.ShrinkToRealColor(xyz), xyz);
}

TEST(KvRealColorTrafo, ShrinkReturnsARealColourForEveryUnrealColour)
{
    // Shrinking must land inside the solid: profile inversion relies on it. The
    // search returns the real end of its final bracket.
    const KvRealColorTrafo real;
    int unreal = 0;
    for (double L = 0; L <= 120; L += 10)
        for (double a = -200; a <= 200; a += 25)
            for (double b = -200; b <= 200; b += 25)
            {
                const KvVector c = Lab(L, a, b);
                if (real.IsRealColor(c)) continue;
                ++unreal;
                const KvVector s = real.ShrinkToRealColor(c);
                EXPECT_EQ(s.GetType(), kLab);
                EXPECT_TRUE(real.IsRealColor(s))
                    << c.GetString().c_str() << " -> " << s.GetString().c_str();
            }
    EXPECT_GT(unreal, 1000);

    // XYZ inputs come back as XYZ, and real.
    for (double y = 0; y <= 150; y += 15)
        for (double x = -20; x <= 150; x += 17)
            for (double z = -20; z <= 150; z += 17)
            {
                const KvVector c = XYZ(x, y, z);
                if (real.IsRealColor(c)) continue;
                const KvVector s = real.ShrinkToRealColor(c);
                EXPECT_EQ(s.GetType(), kXYZ);
                EXPECT_TRUE(real.IsRealColor(s))
                    << c.GetString().c_str() << " -> " << s.GetString().c_str();
            }
}

TEST(KvRealColorTrafo, ShrinkMovesTowardsGreyByTheBisectionFactor)
{
    const KvRealColorTrafo real;
    // A far-out colour of lightness 50: Lc = 50, d = (0, a, b). The result lies on
    // the line to the grey at a multiple of 1/1024 of d and is real, while one step of
    // 1/1024 less is not.
    const KvVector c = Lab(50, 150, 40);
    const KvVector s = real.ShrinkToRealColor(c);
    EXPECT_DOUBLE_EQ(s[0], 50.0);
    const double m = 1.0 - s[1] / 150.0;
    EXPECT_NEAR(m * 1024.0, std::round(m * 1024.0), 1e-9);
    EXPECT_NEAR(s[2], 40.0 * (1.0 - m), 1e-9);
    EXPECT_TRUE(real.IsRealColor(s));
    EXPECT_FALSE(
        real.IsRealColor(Lab(50, 150 * (1.0 - m + 1.0 / 1024), 40 * (1.0 - m + 1.0 / 1024))));

    // Lightness outside 15..70 is pulled into that range together with the chroma.
    const KvVector light = real.ShrinkToRealColor(Lab(110, 0, 0));
    const double f = (110.0 - light[0]) / 40.0; // d = (110 - 70, 0, 0)
    EXPECT_GT(f, 0.0);
    EXPECT_LE(f, 1.0);
    EXPECT_NEAR(f * 1024.0, std::round(f * 1024.0), 1e-9);
    EXPECT_TRUE(real.IsRealColor(light));

    // Transform is the shrink, and works on whole matrices.
    KvRealColorTrafo trafo;
    EXPECT_EQ(trafo.Transform(c), s);
}

TEST(KvRealColorTrafo, DeviceColoursHaveNoCIERoute)
{
    // The test converts through the CIE conversion only.
    const KvRealColorTrafo real;
    const KvVector rgb(3, kRGB, 0, 255, 0);
    EXPECT_EQ(ErrorOf([&] { real.IsRealColor(rgb); }), 10UL);
    EXPECT_EQ(ErrorOf([&] { real.ShrinkToRealColor(rgb); }), 10UL);
}

} // namespace file_KvRealColorTrafoTest
