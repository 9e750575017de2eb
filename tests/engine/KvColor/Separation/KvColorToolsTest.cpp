#include "KvColor/Separation/KvColorTools.h"

#include <gtest/gtest.h>

#include "KvColor/KvColors.h"
#include "KvMath/KvVector.h"

namespace file_KvColorToolsTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
} // namespace

TEST(KvColorTools, OverprintInk)
{
    struct Case
    {
        double a, b, r;
    };
    const Case cases[] = {
        {50, 50, 75},    {0, 30, 30},   {100, 30, 100},    {150, 50, 150}, // scaled by 1.5
        {-20, -20, -36}, {60, -20, 50}, {-20, 60, 50},     {20, -60, -40}, // a layer removed
        {-60, 20, -40},  {0, 0, 0},     {-300, 100, -200},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KvOverprintInk(c.a, c.b), c.r, 1e-12) << c.a << " over " << c.b;
    // Removing a layer undoes printing it.
    for (double x : {0.0, 10.0, 55.0, 99.0})
        for (double m : {0.0, 5.0, 40.0, 90.0})
            EXPECT_NEAR(KvOverprintInk(KvOverprintInk(x, m), -m), x, 1e-9) << x << " " << m;
}

TEST(KvColorTools, OverprintColorsAndSplit)
{
    const KvVector a(4, kCMYK, 50.0, 0.0, 20.0, 100.0);
    const KvVector b(4, kCMYK, 50.0, 40.0, 0.0, 0.0);
    const KvVector r = KvOverprintColors(a, b);
    EXPECT_EQ(r.GetType(), kCMYK);
    EXPECT_NEAR(r[0], 75, 1e-12);
    EXPECT_NEAR(r[1], 40, 1e-12);
    EXPECT_NEAR(r[2], 20, 1e-12);
    EXPECT_NEAR(r[3], 100, 1e-12);
    // RGB is overprinted as CMY: white over anything leaves it; half over half.
    const KvVector half(3, kRGB, 127.5, 255.0, 255.0);
    const KvVector rgb = KvOverprintColors(half, half);
    EXPECT_EQ(rgb.GetType(), kRGB);
    EXPECT_NEAR(rgb[0], 63.75, 1e-9);
    EXPECT_NEAR(rgb[1], 255, 1e-9);

    double o1 = -1, o2 = -1;
    KvSplitInk(75, 1, 1, o1, o2);
    EXPECT_NEAR(o1, 50, 1e-12);
    EXPECT_NEAR(o2, 50, 1e-12);
    KvSplitInk(0, 1, 1, o1, o2);
    EXPECT_EQ(o1, 0.0);
    EXPECT_EQ(o2, 0.0);
    // Unequal shares: the two parts overprint to the amount.
    KvSplitInk(60, 0.7, 0.3, o1, o2);
    EXPECT_NEAR(o1 / o2, 0.7 / 0.3, 1e-12);
    EXPECT_NEAR(KvOverprintInk(o1, o2), 60, 1e-9);
    // No real root: both 0.
    KvSplitInk(100, 1, 1, o1, o2);
    EXPECT_NEAR(o1, 100, 1e-6);
    KvSplitInk(150, 1, 1, o1, o2);
    EXPECT_EQ(o1, 0.0);
}

TEST(KvColorTools, MergeColors)
{
    const KvVector white(4, kCMYK, 0.0, 0.0, 0.0, 0.0);
    const KvVector black(4, kCMYK, 0.0, 0.0, 0.0, 100.0);
    const KvVector mid = KvMergeColors(white, black, 0.5, 0);
    EXPECT_NEAR(mid[3], 50, 1e-12);
    EXPECT_NEAR(mid[0], 0, 1e-12);
    const KvVector a(4, kCMYK, 10.0, 20.0, 30.0, 0.0);
    const KvVector b(4, kCMYK, 50.0, 60.0, 70.0, 40.0);
    for (int mode : {0, 1, 2, 3})
    {
        const KvVector r0 = KvMergeColors(a, b, 0, mode);
        const KvVector r1 = KvMergeColors(a, b, 1, mode);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(r0[i], a[i], 1e-12);
            EXPECT_NEAR(r1[i], b[i], 1e-12);
        }
    }
    // Eased factors: mode 1 at 0.25 is 0.125, mode 2 t^2, mode 3 1 - (1 - t)^2, on an
    // ink type whose darkness is kept (grey and black from the blend).
    const KvVector c1(3, KvSig("CMY "), 0.0, 0.0, 0.0);
    const KvVector c2(3, KvSig("CMY "), 80.0, 80.0, 80.0);
    EXPECT_NEAR(KvMergeColors(c1, c2, 0.25, 1)[0], 10, 1e-12);
    EXPECT_NEAR(KvMergeColors(c1, c2, 0.5, 2)[0], 20, 1e-12);
    EXPECT_NEAR(KvMergeColors(c1, c2, 0.5, 3)[0], 60, 1e-12);
    EXPECT_NEAR(KvMergeColors(c1, c2, 0.5, 7)[0], 40, 1e-12);
}

} // namespace file_KvColorToolsTest
