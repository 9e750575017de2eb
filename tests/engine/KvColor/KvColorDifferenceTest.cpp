#include "KvColor/KvColorDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/TestPaths.h"

namespace file_KvColorDifferenceTest
{

namespace
{
KvVector Lab(double L, double a, double b)
{
    return KvVector(3, 'Lab ', L, a, b);
}

KvVector Lcs(double L, double c, double s)
{
    return KvVector(3, 'Lcs ', L, c, s);
}

void ExpectVector(const KvVector& v, std::initializer_list<double> values, double tolerance)
{
    ASSERT_EQ(v.GetDim(), static_cast<int>(values.size()));
    int i = 0;
    for (double x : values)
    {
        EXPECT_NEAR(v[i], x, tolerance) << "channel " << i;
        ++i;
    }
}

double Delta(int mode, const KvVector& a, const KvVector& b)
{
    return KvColorDifference(mode).Delta(a, b);
}
} // namespace

TEST(KvColorDifference, NamesToModes)
{
    struct Case
    {
        const char* name;
        int mode;
    };
    const Case cases[] = {
        {"dE00", 8},       {"dE2000", 8},         {"DeltaE-2000", 8},   {"Delta", 0},
        {"Delta-Raw", 1},  {"Delta-CMC 2:1", 28}, {"dISO20654", 33},    {"33", 33},
        {"7", 7},          {"12 and more", 12},   {"Auto", 0},          {"CIECAM02", 5},
        {"Perceptual", 21}, {"Metamerism (D65/A)", 31},
        {"0", -1},         {"34", -1},            {"deltae-76", -1},    {"", -1},
        {"dE76 ", -1},     {"-2", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvColorDifference::NameToMode(c.name), c.mode) << c.name;
    EXPECT_EQ(KvColorDifference::NameToMode(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(KvColorDifference::NameToMode(KvString("dLcs")), 24);

    // Every long and short name finds its own mode (the short name "Delta" is mode 0's).
    for (int mode = 0; mode < KvColorDifference::kModeCount; ++mode)
    {
        EXPECT_EQ(KvColorDifference::NameToMode(gColorDifferenceNames[mode]), mode);
        if (mode != 1)
        {
            EXPECT_EQ(KvColorDifference::NameToMode(gColorDifferenceShortNames[mode]), mode);
        }
    }
}

TEST(KvColorDifference, ModeAndSpace)
{
    KvColorDifference metric(8);
    EXPECT_EQ(metric.GetType(), 8);
    EXPECT_EQ(metric.BestColorSpace('RGB '), static_cast<unsigned long>('Lab '));
    metric.SetType(26);
    EXPECT_EQ(metric.BestColorSpace(0), static_cast<unsigned long>('dens'));
    for (int mode : {0, 1, 34, -1})
    {
        metric.SetType(mode);
        EXPECT_EQ(metric.BestColorSpace('CMYK'), static_cast<unsigned long>('CMYK'));
    }
    for (int mode : {34, -1})
    {
        metric.SetType(mode);
        EXPECT_EQ(ErrorOf([&] { metric.Difference(Lab(50, 0, 0), Lab(50, 0, 0)); }), 3ul);
    }
}

// The published CIEDE2000 test data of Sharma, Wu and Dalal: 34 pairs.
TEST(KvColorDifference, DeltaE2000MatchesPublishedPairs)
{
    std::ifstream in(TestData("ciede2000-pairs.csv"));
    ASSERT_TRUE(in.good());
    KvColorDifference metric(KvColorDifference::kDeltaE2000);
    std::string line;
    int pairs = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#' || line[0] == 'L') continue;
        // The file's numbers are read as plain text, whatever the locale.
        double v[7];
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        for (double& x : v)
        {
            fields >> x;
            fields.ignore(1, ',');
        }
        KvVector c1 = Lab(v[0], v[1], v[2]);
        KvVector c2 = Lab(v[3], v[4], v[5]);
        EXPECT_NEAR(metric.Delta(c1, c2), v[6], 5e-5) << line;
        // The formula is symmetric.
        EXPECT_NEAR(metric.Delta(c2, c1), v[6], 5e-5) << line;
        ++pairs;
    }
    EXPECT_EQ(pairs, 34);
}

TEST(KvColorDifference, DeltaE2000VectorKeepsComponentSigns)
{
    // The first published pair: equal lightness, colour 1 less chromatic.
    KvVector d = KvColorDifference(8).Difference(Lab(50, 2.6772, -79.7751), Lab(50, 0, -82.7485));
    EXPECT_EQ(d.GetType(), 0ul);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_LT(d[1], 0.0);
    EXPECT_NEAR(d.Length(), 2.0425, 5e-5);
    // Lightness only: the lightness weighting alone.
    KvVector l = KvColorDifference(8).Difference(Lab(60, 0, 0), Lab(50, 0, 0));
    double sl = 1 + 0.015 * 25 / std::sqrt(20 + 25.0);
    ExpectVector(l, {10 / sl, 0, 0}, 1e-12);
}

TEST(KvColorDifference, CieLabComponents)
{
    KvVector a = Lab(50, 0, 0);
    KvVector b = Lab(50, 3, 4);
    EXPECT_NEAR(Delta(2, a, b), 5.0, 1e-12);
    KvVector d76 = KvColorDifference(2).Difference(a, b);
    EXPECT_EQ(d76.GetType(), static_cast<unsigned long>('Lab '));
    ExpectVector(d76, {0, -3, -4}, 1e-12);
    ExpectVector(KvColorDifference(3).Difference(a, b), {0, -5, 0}, 1e-6);

    // Same chroma, a quarter turn apart: all in the hue term, negative when colour 2
    // lies counter-clockwise of colour 1.
    KvVector red = Lab(50, 20, 0);
    KvVector yellow = Lab(40, 0, 20);
    double h = std::sqrt(800.0);
    ExpectVector(KvColorDifference(3).Difference(red, yellow), {10, 0, -h}, 1e-9);
    ExpectVector(KvColorDifference(3).Difference(yellow, red), {-10, 0, h}, 1e-9);
    ExpectVector(KvColorDifference(13).Difference(red, yellow), {20, -20}, 1e-12);
    ExpectVector(KvColorDifference(14).Difference(red, yellow), {10, 0}, 1e-9);
    ExpectVector(KvColorDifference(15).Difference(red, yellow), {10, -h}, 1e-9);
    ExpectVector(KvColorDifference(16).Difference(red, yellow), {10}, 1e-12);
    ExpectVector(KvColorDifference(17).Difference(Lab(50, 30, 40), yellow), {30}, 1e-9);
    ExpectVector(KvColorDifference(18).Difference(red, yellow), {-h}, 1e-9);
    // CIECAM02: the JCh split keeps the Jab distance.
    EXPECT_NEAR(Delta(5, Lab(60, 30, 40), Lab(50, 0, 30)), Delta(6, Lab(60, 30, 40), Lab(50, 0, 30)),
                1e-9);
    // Weighted chromatic terms.
    ExpectVector(KvColorDifference(32).Difference(Lab(50, 2, -3), Lab(50, 0, 0)), {0, 3, -6},
                 1e-12);
}

// CIE94 (geometric mean chroma) and CMC l:c, computed by hand from the textbook formulas.
TEST(KvColorDifference, Cie94AndCmc)
{
    struct Case
    {
        KvVector c1, c2;
        double e94, cmc11, cmc21;
    };
    const Case cases[] = {
        {Lab(60, 30, 40), Lab(50, 0, 30), 19.829954, 28.029010, 27.074335},
        {Lab(50, 20, 0), Lab(50, 0, 20), 21.757132, 24.875172, 24.875172},
        {Lab(30, -20, -40), Lab(35, -25, -35), 6.516020, 7.489948, 5.202993},
        {Lab(10, 5, 5), Lab(12, 4, 7), 2.790881, 5.235217, 3.989808}, // L1 < 16
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(Delta(7, c.c1, c.c2), c.e94, 1e-6);
        EXPECT_NEAR(Delta(7, c.c2, c.c1), c.e94, 1e-6); // symmetric weights
        EXPECT_NEAR(Delta(27, c.c1, c.c2), c.cmc11, 1e-6);
        EXPECT_NEAR(Delta(28, c.c1, c.c2), c.cmc21, 1e-6);
    }
    // CMC weights by colour 1: the reference matters.
    EXPECT_GT(std::fabs(Delta(27, cases[0].c1, cases[0].c2) - Delta(27, cases[0].c2, cases[0].c1)),
              0.1);
}

TEST(KvColorDifference, Din99AndDin99d)
{
    // DIN99 lightness and DIN99d lightness map L* 100 to (nearly) 100.
    EXPECT_NEAR(Lab2Lab99(Lab(100, 0, 0))[0], 100.0, 0.002);
    EXPECT_NEAR(XYZ2Lab99d(D50XYZ(), D50XYZ())[0], 100.0, 1e-9);
    KvVector negative = Lab2Lab99(KvVector(4, 'LabX', -1.0, 0.0, 0.0, 7.0));
    EXPECT_EQ(negative.GetType(), static_cast<unsigned long>('LabX'));
    ExpectVector(negative, {-1, 0, 0, 7}, 0);

    EXPECT_NEAR(Delta(9, Lab(60, 30, 40), Lab(50, 0, 30)), 18.500288, 1e-6);
    // DIN99d, the Kuehni-modified CIE94, CIELUV and the ISO 20654 terms of the same pair,
    // computed by hand from CIELAB under the D50 white (96.42, 100, 82.49).
    EXPECT_NEAR(Delta(10, Lab(60, 30, 40), Lab(50, 0, 30)), 22.405025, 1e-6);
    EXPECT_NEAR(Delta(11, Lab(60, 30, 40), Lab(50, 0, 30)), 19.823521, 1e-6);
    EXPECT_NEAR(Delta(4, Lab(60, 30, 40), Lab(50, 0, 30)), 54.931426, 1e-6);
    EXPECT_NEAR(Delta(33, Lab(60, 30, 40), Lab(50, 0, 30)), 20.131607, 1e-6);
    // DIN99d of the white against itself, and its distance grows with the Lab distance.
    EXPECT_NEAR(Delta(10, D50XYZ(), D50XYZ()), 0.0, 1e-12);
    double small = Delta(10, Lab(50, 10, 10), Lab(50, 12, 10));
    double large = Delta(10, Lab(50, 10, 10), Lab(50, 20, 10));
    EXPECT_GT(small, 0.0);
    EXPECT_GT(large, small);
}

TEST(KvColorDifference, LcsMetrics)
{
    // Equal chroma: all of the (c, s) distance is hue.
    ExpectVector(KvColorDifference(19).Difference(Lcs(50, 3, 4), Lcs(50, 0, 5)),
                 {0, 0, -std::sqrt(10.0)}, 1e-12);
    // Unequal chroma: chroma and hue share the distance.
    KvVector d = KvColorDifference(19).Difference(Lcs(50, 6, 8), Lcs(40, 0, 5));
    ExpectVector(d, {10, std::sqrt(25 * 45 / 35.0), -std::sqrt(10 * 45 / 35.0)}, 1e-12);
    EXPECT_NEAR(d.LengthSqr(), 100 + 45, 1e-9);
    EXPECT_EQ(KvColorDifference(30).Difference(Lcs(50, 6, 8), Lcs(40, 0, 5)), d);
    ExpectVector(KvColorDifference(19).Difference(Lcs(40, 0, 5), Lcs(50, 6, 8)),
                 {-10, -std::sqrt(25 * 45 / 35.0), std::sqrt(10 * 45 / 35.0)}, 1e-12);
    // The chroma sign compares whole chromas, not c or s alone, and the hue sign takes
    // c and s of both colours.
    struct SplitCase
    {
        KvVector c1, c2;
        double L, C, H;
    };
    const SplitCase split[] = {
        {Lcs(55, 10, 0), Lcs(50, 0, 5), 5, 6.45497224367903, -9.12870929175277},
        {Lcs(45, 0, 10), Lcs(50, 5, 0), -5, 6.45497224367903, 9.12870929175277},
        {Lcs(60, 3, 7), Lcs(70, 1, 2), -10, 5.3835600667422, 0.131457246961426},
    };
    for (const SplitCase& c : split)
        for (int mode : {19, 30})
            ExpectVector(KvColorDifference(mode).Difference(c.c1, c.c2), {c.L, c.C, c.H}, 1e-12);

    // Gamut-mapping metrics, version 1: o = 58.7, lightness 0.6 * 10 + 0.4 * (8.7 - 1.3).
    ExpectVector(KvColorDifference(20).Difference(Lcs(60, 10, 0), Lcs(50, 0, 0)), {8.96, 13, 0},
                 1e-12);
    ExpectVector(KvColorDifference(20).Difference(Lcs(50, 0, 0), Lcs(60, 10, 0)), {-8.96, -13, 0},
                 1e-12);
    // Worked values of the same metric, c weighted by 1.3 and s by 0.95, covering each
    // branch: which colour is more chromatic (or neither), the lightness step t below and
    // at its limit 0.5, u below and above its floor 0.2, and the geometric mean chroma Cg
    // below 10, on the smooth step from 10 to 30 (also just past either end) and beyond.
    struct Oog1Case
    {
        KvVector c1, c2;
        double L, C, H;
    };
    const Oog1Case oog1[] = {
        // C1 > C2, t = 0.277, o = 58.96, Cg = 21.9
        {Lcs(60, 20, 10), Lcs(45, 10, 12), 14.1687390980726, 6.95132593667672, -8.04002985969762},
        // C1 < C2, t = 0.5, o = 16.99 (u = 0.2), Cg = 38.3
        {Lcs(20, 15, 10), Lcs(0, 50, -20), 6.40608629049543, -8.29471450851515, 27.6374957769549},
        // equal chroma 19: the lightness term is the plain difference, all else is hue
        {Lcs(70, 0, 20), Lcs(50, 0, -20), 20, 0, 38},
        // Cg = 10.4, just into the smooth step
        {Lcs(60, 16, 0), Lcs(40, 4, 0), 18.752, 14.2912677941502, 0},
        // Cg = 30.63, just past it; L1 < L2
        {Lcs(30, 30, 0), Lcs(45, 18.5, 0), -12.608, 5.09417465161644, 0},
        // Cg = 5.81: the weight 1 / (1 + 0.01 Cg) alone
        {Lcs(60, 10, 0), Lcs(40, 2, 0), 19.168, 9.92075109647983, 0},
        // C1 > C2 with t = 0.5, Cg = 43.7, o = 73.15
        {Lcs(80, 45, 10), Lcs(60, 20, 20), 14.5202231256715, 14.692346836069, -20.3481519591707},
        // C1 < C2 with t = 0.217, Cg = 13.2; both terms negated
        {Lcs(40, 5, 5), Lcs(70, -15, 10), -27.8175374608909, -12.0138826572889, -22.6385122507891},
    };
    for (const Oog1Case& c : oog1)
    {
        SCOPED_TRACE(testing::Message() << c.c1[0] << " " << c.c1[1] << " " << c.c1[2]);
        ExpectVector(KvColorDifference(20).Difference(c.c1, c.c2), {c.L, c.C, c.H}, 1e-11);
    }
    // Version 2, perceptual (21, 22) and saturation (23) constants.
    ExpectVector(KvColorDifference(21).Difference(Lcs(50, 10, 0), Lcs(50, 0, 0)),
                 {0, 6.766581818345887, 0}, 1e-12);
    ExpectVector(KvColorDifference(22).Difference(Lcs(50, 10, 0), Lcs(50, 0, 0)),
                 {0, 6.766581818345887, 0}, 1e-12);
    ExpectVector(KvColorDifference(23).Difference(Lcs(50, 10, 0), Lcs(50, 0, 0)),
                 {0, 10.37514532203033, 0}, 1e-12);
    ExpectVector(KvColorDifference(21).Difference(Lcs(60, 20, 15), Lcs(55, -5, 30)),
                 {5, 0.3704937326797087, -35.48430635758296}, 1e-9);
    ExpectVector(KvColorDifference(23).Difference(Lcs(60, 20, 15), Lcs(55, -5, 30)),
                 {5, 0.4074180077851353, -35.48430635758296}, 1e-9);
    // Light colours, where the lightness weight's exponent reaches its limit 1
    // (0.01 (Cmin + Lm) = 1.12), and a pair whose hue sign needs s of colour 1.
    ExpectVector(KvColorDifference(21).Difference(Lcs(80, 30, 10), Lcs(75, 25, -10)),
                 {5, 3.69373523219072, 18.9030208586354}, 1e-11);
    ExpectVector(KvColorDifference(23).Difference(Lcs(80, 30, 10), Lcs(75, 25, -10)),
                 {5, 5.61930705136828, 18.9030208586354}, 1e-11);
    ExpectVector(KvColorDifference(21).Difference(Lcs(60, 3, 7), Lcs(70, 1, 2)),
                 {-10, 3.3806313767409, 0.160459584631364}, 1e-11);
    ExpectVector(KvColorDifference(23).Difference(Lcs(60, 3, 7), Lcs(70, 1, 2)),
                 {-10, 4.79367217561973, 0.160459584631364}, 1e-11);

    KvVector plain = KvColorDifference(24).Difference(Lcs(60, 20, 15), Lcs(55, -5, 30));
    EXPECT_EQ(plain.GetType(), static_cast<unsigned long>('Lcs '));
    ExpectVector(plain, {5, 25, -15}, 1e-12);
}

TEST(KvColorDifference, TristimulusAndDensityModes)
{
    KvVector x1(3, 'XYZ ', 10.0, 20.0, 30.0);
    KvVector x2(3, 'XYZ ', 5.0, 20.0, 40.0);
    KvVector sort = KvColorDifference(29).Difference(x1, x2);
    EXPECT_EQ(sort.GetType(), static_cast<unsigned long>('XYZ '));
    ExpectVector(sort, {std::sqrt(125.0) + 15}, 1e-12);
    ExpectVector(KvColorDifference(12).Difference(x1, x2), {5, 0, -10}, 1e-12);

    // ISO 20654: the lightness function of each tristimulus ratio.
    KvVector half = D50XYZ() * 0.5;
    KvVector iso = KvColorDifference(33).Difference(D50XYZ(), half);
    EXPECT_EQ(iso.GetType(), static_cast<unsigned long>('XYZ '));
    double l50 = 116 * std::cbrt(0.5) - 16;
    ExpectVector(iso, {100 - l50, 100 - l50, 100 - l50}, 1e-9);

    // Density: reflectance factors compared, the largest one counts.
    KvColorDifference density(26);
    KvVector d = density.Difference(KvVector(4, 'DENS', 0.0, 0.5, 0.0, 0.0),
                                    KvVector(4, 'DENS', 1.0, 0.5, 0.0, 2.0));
    EXPECT_EQ(d.GetType(), 0ul);
    ExpectVector(d, {0.9, 0, 0, 0.99}, 1e-12);
    EXPECT_NEAR(density.DifferenceToDelta(d), 0.99, 1e-12);
    EXPECT_NEAR(density.DifferenceToDelta(KvVector(4, 0, 0.1, -0.5, 0.2, 0.0)), 0.5, 1e-15);
    EXPECT_NEAR(KvColorDifference(2).DifferenceToDelta(KvVector(2, 0, 3.0, -4.0)), 5.0, 1e-15);
}

TEST(KvColorDifference, AutoAndRawModes)
{
    // CIE colour 1: CIELAB, whatever the second colour's type.
    KvVector white = D50XYZ();
    KvVector d = KvColorDifference(0).Difference(white, Lab(90, 0, 0));
    EXPECT_EQ(d.GetType(), static_cast<unsigned long>('Lab '));
    ExpectVector(d, {10, 0, 0}, 1e-6);

    // Device colours: the Euclidean distance of the values.
    KvVector rgb1(3, 'RGB ', 10.0, 20.0, 30.0);
    KvVector rgb2(3, 'RGB ', 13.0, 24.0, 30.0);
    EXPECT_NEAR(Delta(0, rgb1, rgb2), 5.0, 1e-12);
    EXPECT_NEAR(Delta(1, rgb1, rgb2), 5.0, 1e-12);
    EXPECT_NEAR(Delta(25, rgb1, rgb2), 5.0, 1e-12);

    // The colour with fewer channels goes to the other's type.
    KvVector cmy(3, 'CMY ', 10.0, 20.0, 30.0);
    KvVector cmyk(4, 'CMYK', 10.0, 20.0, 30.0, 0.0);
    KvVector mixed = KvColorDifference(0).Difference(cmy, cmyk);
    EXPECT_EQ(mixed.GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(mixed.GetDim(), 4);
    EXPECT_EQ(mixed, KvColorConversion('CMYK', cmy) - cmyk);

    // Raw: no conversion, so different channel counts do not fit.
    EXPECT_EQ(ErrorOf([&] { KvColorDifference(1).Difference(cmy, cmyk); }), 23ul);
    // A conversion without a route.
    EXPECT_EQ(ErrorOf([&] {
                  KvColorDifference(2).Difference(KvVector(3, 'what', 1.0, 2.0, 3.0), Lab(1, 2, 3));
              }),
              10ul);
}

TEST(KvColorDifference, MetamerismSeesOnlySpectralMismatch)
{
    // Lab input is the same under both lights.
    EXPECT_EQ(Delta(31, Lab(50, 10, 10), Lab(60, -5, 20)), 0.0);
    // Two non-selective greys look alike relative to every white.
    EXPECT_NEAR(Delta(31, EqualSpectrum('refl', 0.5), EqualSpectrum('refl', 0.2)), 0.0, 1e-6);
    // A spectrally selective pair changes its difference from D65 to A.
    KvVector ramp = EqualSpectrum('refl', 0.0);
    for (int i = 0; i < 36; ++i)
        ramp[i] = 0.2 + 0.6 * i / 35.0;
    KvVector d = KvColorDifference(31).Difference(ramp, EqualSpectrum('refl', 0.5));
    EXPECT_EQ(d.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_GT(d.Length(), 0.5);
}

TEST(KvColorDifference, EqualColorsDifferByZeroInEveryMode)
{
    const KvVector colours[] = {Lab(62, -12, 25), KvVector(3, 'XYZ ', 30.0, 35.0, 20.0),
                                EqualSpectrum('refl', 0.4)};
    for (const KvVector& c : colours)
        for (int mode = 0; mode < KvColorDifference::kModeCount; ++mode)
            EXPECT_NEAR(Delta(mode, c, c), 0.0, 1e-12)
                << gColorDifferenceNames[mode] << " of " << KvColorType::GetName(c.GetType()).c_str();
}

TEST(KvColorDifference, MatricesColumnByColumn)
{
    KvMatrix m1(3, 2, 'Lab ');
    KvMatrix m2(3, 2, 'Lab ');
    m1.SetColVector(0, Lab(50, 0, 0));
    m2.SetColVector(0, Lab(50, 3, 4));
    m1.SetColVector(1, Lab(60, 0, 0));
    m2.SetColVector(1, Lab(50, 0, 0));

    KvColorDifference e76(2);
    KvMatrix d = e76.DifferenceMatrix(m1, m2);
    EXPECT_EQ(d.Height(), 3);
    EXPECT_EQ(d.Width(), 2);
    ExpectVector(d.GetColVector(0), {0, -3, -4}, 1e-12);
    ExpectVector(d.GetColVector(1), {10, 0, 0}, 1e-12);
    KvVector deltas = e76.DeltaMatrix(m1, m2);
    EXPECT_EQ(deltas.GetType(), 0ul);
    ExpectVector(deltas, {5, 10}, 1e-12);

    // The height follows the mode's difference vector.
    EXPECT_EQ(KvColorDifference(16).DifferenceMatrix(m1, m2).Height(), 1);

    KvMatrix empty;
    EXPECT_EQ(ErrorOf([&] { e76.DifferenceMatrix(empty, empty); }), 7ul);
    EXPECT_EQ(e76.DeltaMatrix(empty, empty).GetDim(), 0);
    // A second matrix with fewer columns is an index error, not a read past its end.
    KvMatrix narrow(3, 1, 'Lab ');
    narrow.SetColVector(0, Lab(50, 0, 0));
    EXPECT_EQ(ErrorOf([&] { e76.DeltaMatrix(m1, narrow); }), 7ul);
}

// Delta goes through the virtual stages, so a derived metric changes both.
TEST(KvColorDifference, DeltaUsesOverriddenStages)
{
    class Halved : public KvColorDifference
    {
    public:
        Halved() : KvColorDifference(2) {}
        double DifferenceToDelta(const KvVector& d) const override
        {
            return 0.5 * KvColorDifference::DifferenceToDelta(d);
        }
    };
    Halved metric;
    EXPECT_NEAR(metric.Delta(Lab(50, 0, 0), Lab(50, 3, 4)), 2.5, 1e-12);
    KvColorDifference& base = metric;
    KvMatrix m1(Lab(50, 0, 0));
    KvMatrix m2(Lab(50, 3, 4));
    ExpectVector(base.DeltaMatrix(m1, m2), {2.5}, 1e-12);
}

} // namespace file_KvColorDifferenceTest
