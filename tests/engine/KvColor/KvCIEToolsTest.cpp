#include "KvColor/KvCIETools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "KvColor/KvColorTrafoTools.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvCIEToolsTest
{

namespace
{
using Base = KvCIEBaseConversion;

KvVector V3(unsigned long type, double a, double b, double c)
{
    return KvVector(3, type, a, b, c);
}

const KvVector kD50 = V3('XYZ ', 96.42, 100.0, 82.49);
const KvVector kD65 = V3('XYZ ', 95.047, 100.0, 108.883);

void ExpectNear3(const KvVector& v, double a, double b, double c, double tol)
{
    ASSERT_GE(v.GetDim(), 3);
    EXPECT_NEAR(v[0], a, tol);
    EXPECT_NEAR(v[1], b, tol);
    EXPECT_NEAR(v[2], c, tol);
}

KvMatrix Unit3()
{
    KvMatrix m(3, 3, 0);
    m.Unit();
    return m;
}
} // namespace

// --- Base formulas ------------------------------------------------------------------

TEST(KvCIEBaseConversion, LightnessFromLuminance)
{
    EXPECT_DOUBLE_EQ(Base::Y2L(100), 100.0);
    EXPECT_NEAR(Base::Y2L(0), 0.0, 1e-12);
    EXPECT_NEAR(Base::L2Y(8), 0.885645167903563, 1e-12);
    EXPECT_NEAR(Base::Y2L(18.418651851244416), 50.0, 1e-9);
    for (double y = 0; y <= 100.0; y += 0.37)
        EXPECT_NEAR(Base::L2Y(Base::Y2L(y)), y, 1e-13) << y;
}

// Known values of sRGB red under D65, worked out independently of the engine.
TEST(KvCIEBaseConversion, LabAndLuvOfAReferenceColour)
{
    KvVector red = V3('XYZ ', 41.24, 21.26, 1.93);
    KvVector lab = Base::XYZ2Lab(red, kD65);
    EXPECT_EQ(lab.GetType(), static_cast<unsigned long>('Lab '));
    ExpectNear3(lab, 53.23288178584245, 80.10930952982204, 67.22006831026425, 1e-9);
    KvVector luv = Base::XYZ2Luv(red, kD65);
    EXPECT_EQ(luv.GetType(), static_cast<unsigned long>('Luv '));
    ExpectNear3(luv, 53.23288178584245, 175.05303573649485, 37.750505032665004, 1e-9);
}

// Every forward formula followed by its inverse, on colours from near black (linear
// branches) to beyond the white.
TEST(KvCIEBaseConversion, RoundTrips)
{
    struct Form
    {
        const char* name;
        unsigned long type;
        std::function<KvVector(const KvVector&)> to, back;
    };
    const KvVector w = kD50;
    const Form forms[] = {
        {"Lab", 'Lab ', [&](const KvVector& v) { return Base::XYZ2Lab(v, w); },
         [&](const KvVector& v) { return Base::Lab2XYZ(v, w); }},
        {"Luv", 'Luv ', [&](const KvVector& v) { return Base::XYZ2Luv(v, w); },
         [&](const KvVector& v) { return Base::Luv2XYZ(v, w); }},
        {"Yxy", 'Yxy ', [](const KvVector& v) { return Base::XYZ2Yxy(v); },
         [](const KvVector& v) { return Base::Yxy2XYZ(v); }},
        {"Yuv", 'Yuv ', [](const KvVector& v) { return Base::XYZ2Yuv(v); },
         [](const KvVector& v) { return Base::Yuv2XYZ(v); }},
        {"XYZN", 'XYZN', [&](const KvVector& v) { return Base::XYZ2XYZNorm(v, w); },
         [&](const KvVector& v) { return Base::XYZNorm2XYZ(v, w); }},
        {"XYZ2XYZ", 'XYZ ', [&](const KvVector& v) { return Base::XYZ2XYZ(v, w, kD65); },
         [&](const KvVector& v) { return Base::XYZ2XYZ(v, kD65, w); }},
        {"LCh", 'LCh ', [&](const KvVector& v) { return Base::Lab2LCh(Base::XYZ2Lab(v, w)); },
         [&](const KvVector& v) { return Base::Lab2XYZ(Base::LCh2Lab(v), w); }},
        {"LChu", 'LChu', [&](const KvVector& v) { return Base::Luv2LChuv(Base::XYZ2Luv(v, w)); },
         [&](const KvVector& v) { return Base::Luv2XYZ(Base::LChuv2Luv(v), w); }},
    };
    const double colours[][3] = {{0.05, 0.04, 0.03},    {0.5, 0.6, 0.2},     {19.31, 23.93, 10.14},
                                 {41.24, 21.26, 1.93},  {5.0, 2.0, 60.0},    {63.47, 53.63, 84.88},
                                 {96.42, 100.0, 82.49}, {120.0, 110.0, 90.0}};
    for (const Form& f : forms)
        for (const auto& c : colours)
        {
            KvVector xyz = V3('XYZ ', c[0], c[1], c[2]);
            KvVector there = f.to(xyz);
            EXPECT_EQ(there.GetType(), f.type) << f.name;
            KvVector back = f.back(there);
            EXPECT_EQ(back.GetType(), static_cast<unsigned long>('XYZ ')) << f.name;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back[i], c[i], 1e-9 * (1 + c[i])) << f.name << " " << c[0];
        }

    // The polar pairs of the appearance spaces, on plain cartesian values.
    const double cart[][3] = {{50, 10, -20}, {70, -30, 5}, {20, -1, -40}, {90, 0.5, 0.25}};
    for (const auto& c : cart)
    {
        KvVector jch = Base::Jab2JCh(V3('Jab ', c[0], c[1], c[2]));
        EXPECT_EQ(jch.GetType(), static_cast<unsigned long>('JCh '));
        ExpectNear3(Base::JCh2Jab(jch), c[0], c[1], c[2], 1e-12);
        KvVector lcsh = Base::Lcs2LcsH(V3('Lcs ', c[0], c[1], c[2]));
        EXPECT_EQ(lcsh.GetType(), static_cast<unsigned long>('Lcsh'));
        KvVector lcs = Base::LcsH2Lcs(lcsh);
        EXPECT_EQ(lcs.GetType(), static_cast<unsigned long>('Lcs '));
        ExpectNear3(lcs, c[0], c[1], c[2], 1e-12);
    }
}

TEST(KvCIEBaseConversion, GuardsAndSpecialPoints)
{
    KvVector black = V3('XYZ ', 0, 0, 0);
    ExpectNear3(Base::XYZ2Yxy(black), 0, 1.0 / 3, 1.0 / 3, 0);
    ExpectNear3(Base::XYZ2Yuv(black), 0, 1.0 / 3, 1.0 / 3, 0);
    ExpectNear3(Base::XYZ2Luv(black, kD50), 0, 0, 0, 1e-12);
    ExpectNear3(Base::Luv2XYZ(V3('Luv ', 0, 0, 0), kD50), 0, 0, 0, 1e-12);
    // Near-black colours (0 < L* < 0.01) keep their u* and v*: a neutral 1e-5 of the
    // white (L* 0.00903) and a coloured one convert there and back. The inverse used to
    // drop u*, v* below L* 0.01 and give (0, 0.001, -0.005) for the neutral.
    for (const KvVector& xyz :
         {V3('XYZ ', 0.0009642, 0.001, 0.0008249), V3('XYZ ', 0.0012, 0.001, 0.0004)})
    {
        KvVector luv = Base::XYZ2Luv(xyz, kD50);
        ASSERT_GT(luv[0], 0.0);
        ASSERT_LT(luv[0], 0.01);
        KvVector back = Base::Luv2XYZ(luv, kD50);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], xyz[i], 1e-9 * xyz[i]) << i;
    }
    // A neutral (L*, 0, 0) is Y times the white's chromaticity for every L* > 0.
    for (double L : {1e-6, 1e-3, 0.005, 50.0})
    {
        KvVector xyz = Base::Luv2XYZ(V3('Luv ', L, 0, 0), kD50);
        const double Y = Base::L2Y(L);
        ExpectNear3(xyz, Y * 0.9642, Y, Y * 0.8249, 1e-12 * (1 + Y));
    }
    ExpectNear3(Base::XYZ2Luv(V3('XYZ ', 0.0009642, 0.001, 0.0008249), kD50),
                116.0 * (0.00001 * 841.0 / 108.0 + 4.0 / 29.0) - 16.0, 0, 0, 1e-12);
    ExpectNear3(Base::Yuv2XYZ(V3('Yuv ', 10, 0.2, 0)), 0, 10, -50, 1e-12);
    // A denominator X + 15 Y + 3 Z just above 0.001 (0.00105) still gives u* and v*.
    ExpectNear3(Base::XYZ2Luv(V3('XYZ ', 0.0003, 0.00005, 0), kD50), 0.0004516481481466883,
                0.005482095503561798, -0.0003495089714564687, 1e-15);
    // y = 0 is taken as 0.001.
    ExpectNear3(Base::Yxy2XYZ(V3('Yxy ', 10, 0.3, 0)), 3000, 10, 6990, 1e-9);
    // ... and anything from 0.001 on is used as it is.
    ExpectNear3(Base::Yxy2XYZ(V3('Yxy ', 10, 0.3, 0.00105)), 3 / 0.00105, 10, 6.9895 / 0.00105,
                1e-8);
    ExpectNear3(Base::XYZ2Lab(kD50, kD50), 100, 0, 0, 1e-12);
    ExpectNear3(Base::XYZ2Lab(black, kD50), 0, 0, 0, 1e-12);

    ExpectNear3(Base::Lab2LCh(V3('Lab ', 50, 0, -10)), 50, 10, 270, 1e-12);
    ExpectNear3(Base::Lab2LCh(V3('Lab ', 50, 0, 0)), 50, 0, 0, 0);
    ExpectNear3(Base::Lab2LCh(V3('Lab ', 50, -10, 10)), 50, std::sqrt(200.0), 135, 1e-12);

    // The polar forms of a copy keep further channels; the cartesian forms give three.
    KvVector labx(4, 'LabX', 50, 3, 4, 7);
    KvVector lch = Base::Lab2LCh(labx);
    ASSERT_EQ(lch.GetDim(), 4);
    EXPECT_DOUBLE_EQ(lch[1], 5.0);
    EXPECT_DOUBLE_EQ(lch[3], 7.0);
    EXPECT_EQ(Base::LCh2Lab(lch).GetDim(), 3);
    EXPECT_EQ(Base::Luv2LChuv(KvVector(4, 'Luv ', 1, 2, 3, 4)).GetDim(), 3);
    KvVector scaled = Base::XYZ2XYZ(KvVector(4, 'XYZN', 1, 1, 1, 9), kD50, kD65);
    EXPECT_EQ(scaled.GetType(), static_cast<unsigned long>('XYZN'));
    ASSERT_EQ(scaled.GetDim(), 4);
    EXPECT_DOUBLE_EQ(scaled[3], 9.0);
    EXPECT_NEAR(scaled[2], 108.883 / 82.49, 1e-15);
}

TEST(KvCIEBaseConversion, DensityEstimate)
{
    KvVector d = Base::XYZ2DensityCMYK(V3('XYZ ', 0, 0, 0), kD50);
    EXPECT_EQ(d.GetType(), static_cast<unsigned long>('DENS'));
    ASSERT_EQ(d.GetDim(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(d[i], 4.0, 1e-12);
    d = Base::XYZ2DensityCMYK(kD50, kD50);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(d[i], 0.0, 1e-12);
    // Above the white is limited to 0, and K uses the mean of the ratios.
    d = Base::XYZ2DensityCMYK(V3('XYZ ', 9.642, 200, 0.8249), kD50);
    EXPECT_NEAR(d[0], 1.0, 1e-12);
    EXPECT_NEAR(d[1], 0.0, 1e-12);
    EXPECT_NEAR(d[2], 2.0, 1e-12);
    EXPECT_NEAR(d[3], -std::log10((0.1 + 1.0 + 0.01) / 3), 1e-12);
}

TEST(KvCIEBaseConversion, Errors)
{
    EXPECT_EQ(ErrorOf([] { Base::XYZ2DensityCMYK(kD50, V3('XYZ ', 96.42, 0, 82.49)); }), 22u);
    KvVector two(2, 'XYZ ', 1, 2);
    EXPECT_EQ(ErrorOf([&] { Base::XYZ2Lab(two, kD50); }), 7u);
    EXPECT_EQ(ErrorOf([&] { Base::XYZ2Yxy(two); }), 7u);
    EXPECT_EQ(ErrorOf([&] { Base::Lab2LCh(two); }), 7u);
}

// --- Chromatic adaptation -----------------------------------------------------------

TEST(KvChromaticAdaptation, ConeMatricesMapWhiteToWhite)
{
    const KvMatrix cones[] = {Unit3(), XYZ2vonKries(), XYZ2Bradford(), XYZ2LMS(), XYZ2CAT02()};
    const KvVector whites[] = {kD50, kD65, V3('XYZ ', 98.07, 100, 118.22),
                               V3('XYZ ', 109.85, 100, 35.58)};
    int k = 0;
    for (const KvMatrix& m : cones)
    {
        ASSERT_EQ(m.Height(), 3);
        ASSERT_EQ(m.Width(), 3);
        EXPECT_EQ(m.GetType(), 0u);
        for (const KvVector& a : whites)
            for (const KvVector& b : whites)
            {
                KvMatrix ad = KvChromaticAdaptationMatrix(m, a, b);
                KvVector mapped = ad * a;
                ExpectNear3(mapped, b[0], b[1], b[2], 1e-10);
                if (&a == &b)
                {
                    EXPECT_TRUE(ad.IsUnit(1e-12)) << "cone " << k;
                }
            }
        ++k;
    }
    // With the unit matrix the adaptation scales each channel.
    KvMatrix scale = KvChromaticAdaptationMatrix(Unit3(), kD65, kD50);
    EXPECT_TRUE(scale.IsDiagonal(1e-15));
    EXPECT_NEAR(scale(2, 2), 82.49 / 108.883, 1e-15);
}

TEST(KvChromaticAdaptation, KnownMatrices)
{
    // The published Bradford matrix from D65 to D50.
    KvMatrix b = KvChromaticAdaptationMatrix(XYZ2Bradford(), V3('XYZ ', 95.047, 100, 108.883),
                                             V3('XYZ ', 96.422, 100, 82.521));
    const double expect[3][3] = {{1.0478112, 0.0228866, -0.0501270},
                                 {0.0295424, 0.9904844, -0.0170491},
                                 {-0.0092345, 0.0150436, 0.7521316}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(b(r, c), expect[r][c], 2e-6) << r << c;

    // CAT02 followed by CAT02-to-HPE is the Hunt-Pointer-Estevez matrix.
    KvMatrix hpe = CAT02ToHPE() * XYZ2CAT02();
    KvMatrix lms = XYZ2LMS();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(hpe(r, c), lms(r, c), 1e-4) << r << c;
    EXPECT_DOUBLE_EQ(XYZ2vonKries()(2, 2), 0.91822);
    EXPECT_DOUBLE_EQ(XYZ2Bradford()(1, 0), -0.7502);
}

// --- CIECAM02 ------------------------------------------------------------------------

TEST(KvCIECAM02, WorkedExamples)
{
    KvCIECAM02 cam(V3('XYZ ', 98.88, 90, 32.03), 200, 18, 1, 0.69, 1);
    KvVector jch = cam.XYZ2JCh(V3('XYZ ', 19.31, 23.93, 10.14));
    EXPECT_EQ(jch.GetType(), static_cast<unsigned long>('JCh '));
    ExpectNear3(jch, 48.0314, 38.7789, 191.0452, 5e-5);

    KvCIECAM02 d65(V3('XYZ ', 95.05, 100, 108.88), 318.31, 20, 1, 0.69, 1);
    ExpectNear3(d65.XYZ2JCh(V3('XYZ ', 19.01, 20, 21.78)), 41.731, 0.1047, 219.048, 5e-4);

    // The static entry with the same conditions.
    KvVector p(5, 0);
    p[0] = 200, p[1] = 18, p[2] = 1, p[3] = 0.69, p[4] = 1;
    ExpectNear3(
        Base::XYZToCIECAM02(V3('XYZ ', 19.31, 23.93, 10.14), V3('XYZ ', 98.88, 90, 32.03), p),
        48.0314, 38.7789, 191.0452, 5e-5);

    // The engine's default dim surround conditions (La 4, Yb 20), where the k^4 terms
    // of FL count, computed by hand from the model; the last colour has a negative
    // long-wave response and takes the straight continuation below zero.
    struct Case
    {
        double X, Y, Z, J, C, h;
    };
    const Case cases[] = {
        {19.01, 20, 21.78, 41.2636561175, 2.03987090503, 210.961031878},
        {40, 20, 5, 45.6227768697, 106.45262167, 22.4112171647},
        {30, 45, 10, 63.1162347601, 68.7771626112, 125.860828738},
        {20, 15, 60, 34.7331311666, 59.8906317706, 273.147066682},
        {5, 2, 40, 4.46955077274, 90.9462199191, 215.470433992},
        {0.5, 0.1, 8, 1.12265967107, 43.4876047421, 223.110223472},
        // Below black: a negative achromatic response gives J = 100 A / Aw and C the
        // factor 0.1.
        {-0.5, -0.5, -0.5, -0.242517163472, 0.860130832148, 208.939690932},
        {-0.2, -0.3, -0.1, -0.1384125627, 2.32545389461, 316.011354908},
    };
    KvCIECAM02 dim(V3('XYZ ', 95.05, 100, 108.88), 4, 20, 1, 0.69, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Y);
        ExpectNear3(dim.XYZ2JCh(V3('XYZ ', c.X, c.Y, c.Z)), c.J, c.C, c.h, 1e-8);
        // And back, through both branches of the opponent-value solution (hues within
        // 45 degrees of the b axis and of the a axis); the inverse works with the
        // five-decimal response matrix, good to about 1e-5 of the value.
        ExpectNear3(dim.JCh2XYZ(V3('JCh ', c.J, c.C, c.h)), c.X, c.Y, c.Z, 1e-3);
    }
}

TEST(KvCIECAM02, RoundTripAndDefaults)
{
    const KvVector white = kD50;
    const double colours[][3] = {{19.31, 23.93, 10.14}, {41.24, 21.26, 1.93}, {5, 2, 60},
                                 {63.47, 53.63, 84.88}, {1, 1.2, 0.8},        {30, 60, 20},
                                 {90, 95, 100}};
    KvVector empty;
    for (const auto& c : colours)
    {
        KvVector xyz = V3('XYZ ', c[0], c[1], c[2]);
        KvVector jch = Base::XYZToCIECAM02(xyz, white, empty);
        KvVector back = Base::CIECAM02ToXYZ(jch, white, empty);
        EXPECT_EQ(back.GetType(), static_cast<unsigned long>('XYZ '));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], c[i], 1e-3 * c[i]) << c[0] << " channel " << i;
    }

    // Missing conditions take La 4, Yb 20, F 1, c 0.69, Nc 1; any prefix may be given.
    KvVector xyz = V3('XYZ ', 30, 20, 10);
    KvVector all = Base::XYZToCIECAM02(xyz, white, empty);
    KvCIECAM02 explicitCam(white, 4, 20, 1, 0.69, 1);
    ExpectNear3(all, explicitCam.XYZ2JCh(xyz)[0], explicitCam.XYZ2JCh(xyz)[1],
                explicitCam.XYZ2JCh(xyz)[2], 0);
    KvVector prefix(2, 0, 100, 10);
    KvCIECAM02 prefixCam(white, 100, 10, 1, 0.69, 1);
    KvVector a = Base::XYZToCIECAM02(xyz, white, prefix), b = prefixCam.XYZ2JCh(xyz);
    ExpectNear3(a, b[0], b[1], b[2], 0);
    EXPECT_GT(std::fabs(a[0] - all[0]), 1.0);

    // The white itself: J 100, a little chroma because adaptation is incomplete.
    KvVector w = Base::XYZToCIECAM02(white, white, empty);
    EXPECT_NEAR(w[0], 100.0, 1e-9);
    EXPECT_NEAR(w[1], 2.3, 0.1);
}

TEST(KvCIECAM02, BlackAndNegativeResponsesStayFinite)
{
    KvVector empty;
    KvVector jch = Base::XYZToCIECAM02(V3('XYZ ', 0, 0, 0), kD50, empty);
    EXPECT_NEAR(jch[0], 0.0, 1e-20);
    EXPECT_NEAR(jch[1], 0.0, 1e-20);
    EXPECT_FALSE(std::isnan(jch[2]));
    KvVector back = Base::CIECAM02ToXYZ(jch, kD50, empty);
    ExpectNear3(back, 0, 0, 0, 1e-9);

    // A saturated blue whose cone responses go below zero.
    KvVector dark = Base::XYZToCIECAM02(V3('XYZ ', 2, 0.5, 15), kD50, empty);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(dark[i]));
    KvVector jch0 = Base::CIECAM02ToXYZ(V3('JCh ', 0, 0, 0), kD50, empty);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(jch0[i]));
}

// --- Lcs -------------------------------------------------------------------------------

TEST(KvLcsConversion, KnownValueAndWhite)
{
    KvLcsConversion lcs(kD50);
    KvVector v = lcs.XYZ2Lcs(V3('XYZ ', 63.47, 53.63, 84.88));
    EXPECT_EQ(v.GetType(), static_cast<unsigned long>('Lcs '));
    ExpectNear3(v, 79.3238, 20.6367, -30.5090, 5e-5);
    KvVector back = lcs.Lcs2XYZ(v);
    EXPECT_EQ(back.GetType(), static_cast<unsigned long>('XYZ '));
    ExpectNear3(back, 63.47, 53.63, 84.88, 1e-9);

    KvVector w = lcs.XYZ2Lcs(kD50);
    EXPECT_NEAR(w[0], 100.0, 1e-9);
    EXPECT_NEAR(w[1], 0.0, 0.003);
    EXPECT_NEAR(w[2], 0.0, 0.003);
    EXPECT_NEAR(lcs.XYZ2Lcs(V3('XYZ ', 0, 0, 0))[0], 0.0, 1e-12);

    // Worked by hand, chroma below 100: colours inside the sector of each of the four
    // hue corrections (one inside two), and one outside all of them.
    struct Case
    {
        double X, Y, Z, L, c, s;
    };
    const Case cases[] = {
        {10, 15, 30, 46.0704428689, -35.3587647909, -28.5950609716}, // first
        {30, 20, 25, 52.463903432, 42.9570175188, -18.1375596397},   // second
        {20, 30, 10, 60.6925706221, -32.1796928404, 27.0124386142},  // third
        {20, 22, 30, 54.4439600322, -7.76538547794, -18.0576606658}, // fourth
        {15, 20, 40, 52.4376283195, -30.6282541498, -31.84962944},   // first and fourth
        {25, 20, 5, 51.1780341361, 24.1281953802, 30.5100192099},    // none
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.X);
        KvVector lcsValue = lcs.XYZ2Lcs(V3('XYZ ', c.X, c.Y, c.Z));
        ExpectNear3(lcsValue, c.L, c.c, c.s, 1e-8);
        ExpectNear3(lcs.Lcs2XYZ(lcsValue), c.X, c.Y, c.Z, 1e-9);
    }
}

TEST(KvLcsConversion, RoundTripThroughEveryRegion)
{
    KvLcsConversion lcs(kD50);
    // Colours from near black to the white, in every hue sector and where two sectors
    // overlap, and saturated ones past the chroma knee (chroma above 100).
    const double colours[][3] = {{1, 1, 1},
                                 {1.5, 1, 3},
                                 {63.47, 53.63, 84.88},
                                 {41.24, 21.26, 1.93},
                                 {35.76, 71.52, 11.92},
                                 {18.05, 7.22, 95.05},
                                 {60, 40, 10},
                                 {20, 30, 60},
                                 {10, 20, 10},
                                 {50, 50, 20},
                                 {80, 60, 90},
                                 {3, 1.5, 1},
                                 {96.42, 100, 82.49},
                                 {70, 80, 5},
                                 {25, 10, 40},
                                 {4, 10, 30},
                                 {60, 20, 2},
                                 {40, 15, 1},
                                 {3, 1, 20},
                                 {30, 10, 90}};
    for (const auto& c : colours)
    {
        KvVector v = lcs.XYZ2Lcs(V3('XYZ ', c[0], c[1], c[2]));
        KvVector back = lcs.Lcs2XYZ(v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], c[i], 1e-9) << c[0] << "," << c[1] << "," << c[2];
        EXPECT_LT(std::hypot(v[1], v[2]), 200.0);
    }
}

TEST(KvLcsConversion, SoftChromaLimit)
{
    // At hue 151 degrees (c < 0, so no damping of s, and between the sectors of the
    // hue corrections) a chroma of 150 before the limit comes out as 200 - 10000 / 150.
    KvLcsConversion lcs(kD50);
    const double h = 151.0 * 0.017453292519943295;
    const double out = 200.0 - 10000.0 / 150.0;
    KvVector xyz = lcs.Lcs2XYZ(V3('Lcs ', 60, out * std::cos(h), out * std::sin(h)));

    // The raw (unlimited) chroma of that XYZ, from the defining formula.
    KvVector q = XYZ2CAT02() * V3(0, xyz[0], xyz[1], xyz[2]);
    KvVector wc = XYZ2CAT02() * kD50;
    for (int i = 0; i < 3; ++i)
        q[i] = q[i] / wc[i] * 100.0;
    KvVector r = CAT02ToHPE() * q;
    for (int i = 0; i < 3; ++i)
        r[i] = lcs.Norm(r[i] / 100.0);
    double c = 630.0 * (r[0] - 1.0909090909090908 * r[1] + 0.09090909090909091 * r[2]);
    double s = 630.0 * (r[0] + r[1] - 2.0 * r[2]) / 9.0;
    EXPECT_NEAR(std::hypot(c, s), 150.0, 1e-9);

    KvVector v = lcs.XYZ2Lcs(xyz);
    EXPECT_NEAR(std::hypot(v[1], v[2]), out, 1e-9);
    EXPECT_NEAR(v[0], 60.0, 1e-9);
}

// A chroma of 200 or more has no inverse in the soft limit: it used to give NaN (at 200)
// or a colour of the turned-round hue ('Lcsh' 50, 250, 151 came back as chroma 133.8, hue
// 350). It is held at 199 with its hue, so the whole 'Lcsh' range gives finite colours.
TEST(KvLcsConversion, ChromaBeyondTheLimitKeepsItsHue)
{
    KvLcsConversion lcs(kD50);
    // Hue 151: c < 0 and no hue correction, so the radius before the limit is the chroma.
    struct Case
    {
        double chroma, back;
    };
    const Case cases[] = {{150, 150}, {198.5, 198.5}, {199, 199}, {199.5, 199},
                          {200, 199}, {250, 199},     {255, 199}, {1e6, 199}};
    for (const Case& c : cases)
    {
        KvVector xyz = lcs.Lcs2XYZ(Base::LcsH2Lcs(V3('Lcsh', 50, c.chroma, 151)));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(std::isfinite(xyz[i])) << c.chroma;
        KvVector back = Base::Lcs2LcsH(lcs.XYZ2Lcs(xyz));
        ExpectNear3(back, 50, c.back, 151, 1e-6 * c.back);
    }

    // Over the type's full range every colour is finite, and the colour it stands for
    // converts back to itself: Lcs2XYZ of XYZ2Lcs of Lcs2XYZ(x) is Lcs2XYZ(x).
    for (double L : {0.0, 50.0, 100.0})
        for (double C : {0.0, 120.0, 199.0, 200.0, 255.0})
            for (double h = 0; h < 360; h += 15)
            {
                KvVector xyz = lcs.Lcs2XYZ(Base::LcsH2Lcs(V3('Lcsh', L, C, h)));
                for (int i = 0; i < 3; ++i)
                    ASSERT_TRUE(std::isfinite(xyz[i])) << L << " " << C << " " << h;
                KvVector again = lcs.Lcs2XYZ(lcs.XYZ2Lcs(xyz));
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(again[i], xyz[i], 1e-9 * (1 + std::fabs(xyz[i])))
                        << L << " " << C << " " << h;
            }
}

TEST(KvLcsConversion, InitWhiteFollowsTheWhite)
{
    KvLcsConversion lcs(kD50);
    lcs.InitWhite(kD65);
    ExpectNear3(lcs.XYZ2Lcs(kD65), 100, 0, 0, 0.003);
    KvLcsConversion fresh(kD65);
    KvVector x = V3('XYZ ', 30, 25, 40);
    KvVector a = lcs.XYZ2Lcs(x), b = fresh.XYZ2Lcs(x);
    ExpectNear3(a, b[0], b[1], b[2], 0);

    // A white that fails leaves the conversion on its previous white, whole.
    EXPECT_EQ(ErrorOf([&] { lcs.InitWhite(KvVector(2, 'XYZ ', 90.0, 100.0)); }), 7u);
    EXPECT_EQ(lcs.GetWhite(), kD65);
    KvVector after = lcs.XYZ2Lcs(x);
    ExpectNear3(after, b[0], b[1], b[2], 0);

    EXPECT_NEAR(lcs.NormInv(lcs.Norm(0.5)), 0.5, 1e-15);
    EXPECT_NEAR(lcs.NormInv(lcs.Norm(0.005)), 0.005, 1e-15);
}

} // namespace file_KvCIEToolsTest
