#include "KvColor/Separation/KvInkLimitTrafo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvInkLimitTrafoTest
{

namespace
{
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");

KvVector CMY(double c, double m, double y)
{
    return KvVector(3, kCMY, c, m, y);
}
KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

void ExpectNear(const KvVector& actual, const KvVector& expected, double tol)
{
    EXPECT_EQ(actual.GetType(), expected.GetType());
    ASSERT_EQ(actual.GetDim(), expected.GetDim());
    for (int i = 0; i < actual.GetDim(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "channel " << i;
}
} // namespace

TEST(KvInkLimitTrafo, TotalInkSetting)
{
    struct Case
    {
        double given, total;
    };
    for (const Case& c : {Case{0, 200}, Case{80, 100}, Case{300, 300}, Case{-5, 200},
                          Case{100, 100}, Case{450, 450}})
    {
        EXPECT_EQ(KvInkLimitTrafo(c.given, KvVector()).GetTotalInk(), c.total) << c.given;
        KvInkLimitTrafo t(400, KvVector());
        t.SetTotalInk(c.given);
        EXPECT_EQ(t.GetTotalInk(), c.total) << c.given;
    }
    const KvInkLimitTrafo plain(400, KvVector());
    ExpectNear(plain.GetBlack(), CMYK(100, 100, 100, 100), 0.0);
    EXPECT_EQ(plain.GetOptions(), 1);
    EXPECT_EQ(plain.GetInkLimits().GetType(), 0ul); // not set up yet
}

TEST(KvInkLimitTrafo, WorkedLimits)
{
    struct Case
    {
        double total;
        long options;
        KvVector in, out;
    };
    const Case cases[] = {
        // The black point itself is limited at set-up; the balance shifts toward cyan.
        {300, 1, CMYK(100, 100, 100, 100), CMYK(72.2222, 63.8889, 63.8889, 100)},
        {300, 0, CMYK(100, 100, 100, 100), CMYK(66.6667, 66.6667, 66.6667, 100)},
        {120, 0, CMYK(50, 50, 50, 0), CMYK(40, 40, 40, 0)},
        {120, 1, CMYK(50, 50, 50, 0), CMYK(40.6875, 39.65625, 39.65625, 0)},
        // Below the total: unchanged.
        {300, 1, CMYK(80, 70, 60, 50), CMYK(80, 70, 60, 50)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.total << " " << c.options << " " << c.in.GetString().c_str());
        KvInkLimitTrafo t(c.total, KvVector());
        t.SetOptions(c.options);
        const KvVector out = t.Transform(c.in);
        ExpectNear(out, c.out, 5e-5);
        EXPECT_LE(out.Sum(), c.total + 1e-9);
        EXPECT_TRUE(t.IsActive());
        if (c.total == 300)
        {
            ExpectNear(t.GetBlack(),
                       c.options ? CMYK(72.2222, 63.8889, 63.8889, 100)
                                 : CMYK(66.6667, 66.6667, 66.6667, 100),
                       5e-5);
        }
    }
}

TEST(KvInkLimitTrafo, DarkColoursLowerTheTotal)
{
    // Black point sum 310 below the total 360: dark colours are held nearer 310.
    struct Case
    {
        long options;
        double darkness; // a for (100, 95, 90, 80): k 0.8, g 0.9
    };
    const double a0 = 0.8 * (1 - 0.1 * 0.2);
    const Case cases[] = {
        {0, a0},
        {2, 0.2 * a0 / (1 - a0 + 0.2 * a0)},
        {4, 1.0},
        {6, 0.2 * a0 / (1 - a0 + 0.2 * a0)}, // bit 2 wins over bit 4
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        KvInkLimitTrafo t(360, CMYK(80, 70, 70, 90));
        t.SetOptions(c.options);
        t.Setup(kCMYK);
        const double T = 360 - (360 - 310) * c.darkness;
        const KvVector out = t.LimitTotalInk(CMYK(100, 95, 90, 80));
        const double scale = (T - 80) / 285.0;
        ExpectNear(out, CMYK(100 * scale, 95 * scale, 90 * scale, 80), 1e-9);
    }
}

TEST(KvInkLimitTrafo, DarknessAgainstALightBlackPoint)
{
    // Black point sum 140 below the total 300; (100, 100, 45, 45) has g = k = 0.45.
    struct Case
    {
        long options;
        double darkness;
    };
    const Case cases[] = {
        {0, 0.45 * (1 - 0.55 * 0.55)}, {4, 0.9}, // 2 max(g, k), below 1 here
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        KvInkLimitTrafo t(300, CMYK(40, 30, 30, 40));
        t.SetOptions(c.options);
        t.Setup(kCMYK);
        const double T = 300 - 160 * c.darkness;
        const double scale = (T - 45) / 245;
        ExpectNear(t.LimitTotalInk(CMYK(100, 100, 45, 45)),
                   CMYK(100 * scale, 100 * scale, 45 * scale, 45), 1e-9);
    }
    // A black point cleared by SetBlack(empty) stands for full black again.
    KvInkLimitTrafo cleared(300, CMYK(40, 30, 30, 40));
    cleared.SetBlack(KvVector());
    cleared.Setup(kCMYK);
    ExpectNear(cleared.GetBlack(), CMYK(72.2222, 63.8889, 63.8889, 100), 5e-5);
}

TEST(KvInkLimitTrafo, BlackOfDarkColours)
{
    KvInkLimitTrafo t(400, CMYK(80, 70, 70, 90));
    t.Setup(kCMYK);
    struct Case
    {
        KvVector in;
        double k;
    };
    // lo = min(0.75 * 70, 20) = 20; between 20 and 70 the allowed black falls from 100 to 90.
    for (const Case& c : {Case{CMYK(10, 10, 10, 100), 100}, Case{CMYK(70, 70, 70, 100), 90},
                          Case{CMYK(45, 50, 60, 100), 95}, Case{CMYK(90, 80, 75, 95), 90},
                          Case{CMYK(90, 80, 75, 85), 85}})
    {
        SCOPED_TRACE(c.in.GetString().c_str());
        EXPECT_NEAR(t.LimitBlack(c.in)[3], c.k, 1e-12);
    }
    // A light black point: lo = 0.75 * 20 = 15, the ramp runs from m = 15 to 20.
    KvInkLimitTrafo light(400, CMYK(20, 20, 20, 90));
    light.Setup(kCMYK);
    EXPECT_NEAR(light.LimitBlack(CMYK(17.5, 30, 30, 100))[3], 95, 1e-12);
    EXPECT_NEAR(light.LimitBlack(CMYK(14, 30, 30, 100))[3], 100, 1e-12);
    // Fewer than four channels are left alone.
    ExpectNear(t.LimitBlack(CMY(100, 100, 100)), CMY(100, 100, 100), 0.0);
}

TEST(KvInkLimitTrafo, TypesAndSetUp)
{
    // All limits 100, black (100, 100, 100, 100), total 400: nothing to do.
    KvInkLimitTrafo idle(400, KvVector());
    ExpectNear(idle.Transform(CMYK(100, 100, 100, 100)), CMYK(100, 100, 100, 100), 0.0);
    EXPECT_FALSE(idle.IsActive());

    // Single-ink limits; RGB through CMY and back; Lab passes.
    KvInkLimitTrafo t(400, KvVector());
    t.SetInkLimits(KvVector(4, kCMYK, 90.0, 80.0, 100.0, 100.0));
    ExpectNear(t.Transform(CMYK(95, 95, 50, 20)), CMYK(90, 80, 50, 20), 0.0);
    EXPECT_EQ(t.GetSrcType(), kCMYK);
    const KvVector rgb = t.Transform(KvVector(3, kRGB, 0.0, 0.0, 255.0));
    ExpectNear(rgb, KvVector(3, kRGB, 255 - 0.9 * 255, 255 - 0.8 * 255, 255.0), 1e-9);
    EXPECT_EQ(t.GetInkLimits().GetType(), kCMY);
    const KvVector lab(3, kLab, 50.0, 10.0, 10.0);
    ExpectNear(t.Transform(lab), lab, 0.0);

    // A 6-ink type gets the largest limit in its new channels.
    KvInkLimitTrafo six(400, KvVector());
    six.SetInkLimits(KvVector(4, kCMYK, 50.0, 60.0, 70.0, 80.0));
    KvVector in(6, KvSig("6CLR"), 10.0, 10.0, 10.0, 10.0);
    in[4] = 10;
    in[5] = 95;
    const KvVector out = six.Transform(in);
    EXPECT_EQ(out.GetType(), KvSig("6CLR"));
    EXPECT_EQ(out[5], 80.0);

    // Errors: Limit of another type than the set-up one, Setup of a non-device type.
    EXPECT_EQ(ErrorOf([&] { t.Limit(CMYK(1, 2, 3, 4)); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { t.Setup(kLab); }), 10ul);
    // A setter discards the set-up: the next colour is limited by the new settings.
    t.SetInkLimit(50);
    ExpectNear(t.Transform(CMYK(95, 95, 50, 20)), CMYK(50, 50, 50, 20), 0.0);
}

// Black alone above the total left nothing to scale (0 / 0 gave NaN inks); the other
// inks stay 0 and black is kept.
TEST(KvInkLimitTrafo, BlackAloneAboveTheTotal)
{
    for (bool balance : {false, true})
    {
        const KvVector r = KvInkLimitTrafo::DoLimitTAC(CMYK(0, 0, 0, 100), 80, balance);
        ExpectNear(r, CMYK(0, 0, 0, 100), 0.0);
    }
    ExpectNear(KvInkLimitTrafo::DoLimitTAC(CMY(60, 60, 60), 120, false), CMY(40, 40, 40), 1e-12);
    // Three channels scale all of them, with the balance shift as for CMYK.
    ExpectNear(KvInkLimitTrafo::DoLimitTAC(CMY(50, 50, 50), 120, true),
               CMY(40.6875, 39.65625, 39.65625), 1e-12);
    // Two channels: no balance.
    ExpectNear(KvInkLimitTrafo::DoLimitTAC(KvVector(2, 0, 80.0, 60.0), 70, true),
               KvVector(2, 0, 40.0, 30.0), 1e-12);
    // RGB in, RGB out.
    const KvVector rgb = KvInkLimitTrafo::DoLimitTAC(KvVector(3, kRGB, 0.0, 0.0, 0.0), 150, false);
    ExpectNear(rgb, KvVector(3, kRGB, 127.5, 127.5, 127.5), 1e-9);
    // The whole cube through a limiter at a low total: finite, within the total.
    KvInkLimitTrafo t(120, CMYK(90, 90, 90, 100));
    t.SetOptions(3);
    for (double c = 0; c <= 100; c += 25)
        for (double m = 0; m <= 100; m += 25)
            for (double k = 0; k <= 100; k += 25)
            {
                const KvVector r = t.Transform(CMYK(c, m, c, k));
                for (int i = 0; i < 4; ++i)
                    ASSERT_TRUE(std::isfinite(r[i]) && r[i] >= 0.0) << r.GetString().c_str();
            }
}

TEST(KvScaledInkLimitTrafo, CornersAndInside)
{
    KvScaledInkLimitTrafo t(300);
    t.SetOptions(0);
    t.Setup(kCMYK);
    const KvMatrix& corners = t.GetCornerLimits();
    ASSERT_EQ(corners.Height(), 4);
    ASSERT_EQ(corners.Width(), 16);
    // Corner 0 is paper, corner 15 full ink limited like the black point; corner 8 is
    // cyan alone (channel 0 the most significant bit).
    ExpectNear(t.Transform(CMYK(0, 0, 0, 0)), CMYK(0, 0, 0, 0), 0.0);
    ExpectNear(t.Transform(CMYK(100, 100, 100, 100)), t.GetBlack(), 1e-9);
    ExpectNear(t.GetBlack(), CMYK(200 / 3.0, 200 / 3.0, 200 / 3.0, 100), 1e-9);
    ExpectNear(t.Transform(CMYK(100, 0, 0, 0)), CMYK(100, 0, 0, 0), 1e-12);
    EXPECT_EQ(corners(0, 8), 100.0);
    // (100, 100, 100, 0) sums 300: not limited.
    ExpectNear(corners.GetColVector(14), CMYK(100, 100, 100, 0), 0.0);
    // (100, 100, 0, 100) sums 300 too; full ink is limited to the total.
    ExpectNear(corners.GetColVector(13), CMYK(100, 100, 0, 100), 0.0);
    ExpectNear(corners.GetColVector(15), t.GetBlack(), 1e-12);
    // Inside, colours below the total change too: the mid-grey is the mean of the corners.
    KvVector mean = CMYK(0, 0, 0, 0);
    for (int i = 0; i < 16; ++i)
        mean += corners.GetColVector(i) * (1.0 / 16);
    ExpectNear(t.Transform(CMYK(50, 50, 50, 50)), mean, 1e-9);
    EXPECT_LT(t.Transform(CMYK(50, 50, 50, 50)).Sum(), 200.0);
    EXPECT_EQ(ErrorOf([&] { t.Limit(CMY(1, 2, 3)); }), 10ul);
    EXPECT_EQ(ErrorOf([&] { t.CalcInkLimits(kLab); }), 10ul);
}

// The black point the scaled limiter draws full ink to keeps the single-ink limits
// itself: with limits of 80 and the default black point, full ink and 95 % stay within
// them (they gave 100 and 89.2 per channel).
TEST(KvScaledInkLimitTrafo, BlackPointKeepsTheSingleInkLimits)
{
    KvScaledInkLimitTrafo t(400);
    t.SetInkLimits(CMYK(80, 80, 80, 80));
    t.SetBlack(CMYK(100, 100, 100, 100));
    t.Setup(KvSig("CMYK"));
    ExpectNear(t.GetBlack(), CMYK(80, 80, 80, 80), 0.0);
    for (double v : {95.0, 100.0})
    {
        const KvVector r = t.Transform(CMYK(v, v, v, v));
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(r[i], 80.0 + 1e-9) << v << " " << i;
    }
}

// The scaled limiter blends only the corners a colour reaches (a channel at 0 or 100 picks
// its side of the cube): the result is the full blend of all 2^n corners, drawn to the
// black point, bit for bit, on corners, edges, faces, inside and outside the cube, for 4
// to 12 channels. A corner colour of 15 channels reads its own column.
TEST(KvScaledInkLimitTrafo, BlendOfTheReachedCornersIsTheFullBlend)
{
    unsigned seed = 88;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const double pick[] = {0.0, 100.0, 37.5, 62.25, 100.0, 0.0, -10.0, 110.0};
    for (int n : {4, 7, 10, 12})
    {
        const unsigned long type = KvColorType::Dim2InkSpace(n);
        KvScaledInkLimitTrafo t(250);
        KvVector limits(n, type);
        for (int i = 0; i < n; ++i)
            limits[i] = 70.0 + 3.0 * i;
        t.SetInkLimits(limits);
        t.Setup(type);
        const KvMatrix& corners = t.GetCornerLimits();
        const KvVector black = t.GetBlack();
        ASSERT_EQ(black.GetDim(), n);
        for (int trial = 0; trial < 60; ++trial)
        {
            KvVector v(n, type);
            for (int i = 0; i < n && trial > 0; ++i)
                v[i] = trial % 5 == 0 ? static_cast<double>(next() % 1001) / 10.0
                                      : pick[next() % 8];
            // The full blend, as the table of corners reads it.
            const KvVector w = KvHyperSquareWeights::NeugebauerWeights(KvColorTrafo::Any2Norm(v));
            KvVector want = corners * w;
            double d2 = 0.0;
            for (int j = 0; j < n; ++j)
                d2 += (v[j] - 100.0) * (v[j] - 100.0);
            const double s = 1.0 - std::sqrt(d2) / 100.0;
            if (s > 0.0)
                for (int j = 0; j < n; ++j)
                    want[j] += s * s * w[(1 << n) - 1] * (black[j] - corners(j, (1 << n) - 1));
            const KvVector got = t.Limit(v);
            ASSERT_EQ(got.GetDim(), n);
            EXPECT_EQ(got.GetType(), type);
            for (int j = 0; j < n; ++j)
                EXPECT_EQ(got[j], want[j]) << n << " channels, " << v.GetString().c_str() << " "
                                           << j;
        }
    }
    KvScaledInkLimitTrafo wide(400);
    const unsigned long fifteen = KvColorType::Dim2InkSpace(15);
    wide.Setup(fifteen);
    KvVector corner(15, fifteen);
    for (int i = 0; i < 15; i += 2)
        corner[i] = 100.0; // corner 0b101010101010101
    const KvVector got = wide.Limit(corner);
    for (int j = 0; j < 15; ++j)
        EXPECT_EQ(got[j], wide.GetCornerLimits()(j, 0x5555)) << j;
}

} // namespace file_KvInkLimitTrafoTest
