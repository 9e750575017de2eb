/*
 * Checks the spectral colour code against worked numbers: observer, light and density tables, the
 * conversions among emission, reflectance, transmission, density and XYZ, and the solver that
 * finds an emission for a given XYZ. Full spectra hold 36 values, so index i stands for 380 + 10 i
 * nm, up to 730 nm. Daylight and black-body lights are scaled to Y = 100 under the observer passed
 * in, and observer matrix times emission gives XYZ, so one white-point check covers tables,
 * scaling and product together. The density mode and the XYZ solver are shared by the process: a
 * fixture restores the first, and a threaded test exercises the second.
 */
#include "KvColor/KvSpectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "KvColor/KvCIETrafo.h"
#include "KvCore/KvError.h"
#include "TestSupport.h"

namespace file_KvReflectanceTest
{

namespace
{
using KvSC = KvSpectralConversion;

void ExpectXYZ(const KvVector& v, double x, double y, double z, double tol)
{
    // A failed ASSERT leaves only this helper, before the components are read; the calling test
    // goes on with its next line.
    ASSERT_EQ(v.GetDim(), 3);
    EXPECT_NEAR(v(0), x, tol);
    EXPECT_NEAR(v(1), y, tol);
    EXPECT_NEAR(v(2), z, tol);
}

void ExpectSameSpectrum(const KvVector& a, const KvVector& b, double tol)
{
    // The length is settled first because the loop runs over a's length and indexes b with it. A
    // tolerance of 0 demands equal values, which callers use where two calls must give the very
    // same result.
    ASSERT_EQ(a.GetDim(), b.GetDim());
    for (int i = 0; i < a.GetDim(); ++i)
        EXPECT_NEAR(a(i), b(i), tol) << "index " << i;
}

double Y2(const KvVector& e)
{
    // Component 1 of XYZ is the luminance Y, here under the 2 degree observer whatever observer
    // the light was scaled for.
    return KvSC::Emission2XYZ(e, Observer2Deg())(1);
}

// The daylight spectrum for given coefficients, scaled like DaylightEmission.
KvVector Daylight(double m1, double m2, const KvMatrix& observer)
{
    // Builds S0 + m1 S1 + m2 S2 from explicit coefficients, so a test can state which m1 and m2 a
    // temperature must lead to. The final scaling to Y = 100 must use the same observer as the
    // light it is compared with, or the two differ by a constant factor.
    KvVector s = DaylightS0() + DaylightS1() * m1 + DaylightS2() * m2;
    s.SetType('emis');
    return KvSC::ScaleEmission(s, observer, 100.0);
}

// Restores the process-wide density mode after each test.
class KvSpectralDensityTest : public ::testing::Test
{
protected:
    void SetUp() override { fSaved = KvSC::GetDensityMode(); }
    // Runs after a fatal assertion in the test body too, so a failing test cannot leave its mode
    // behind for tests that expect the initial one.
    void TearDown() override { KvSC::SetDensityMode(fSaved); }
    int fSaved = 1;
};
} // namespace

// --- observers and the D50 white ----------------------------------------------------

TEST(KvSpectralDataTest, RawObserversGiveThePublishedDaylightWhites)
{
    // Exercises S0..S2, the daylight coefficients and both weight tables at once.
    KvMatrix raw2 = RawObserver2Deg();
    // Each light is scaled under the observer that then measures it, so Y = 100 follows from the
    // scaling and X and Z carry the real check. The tolerance 5e-5 is half a unit in the fourth
    // decimal of the expected values.
    KvMatrix raw10 = RawObserver10Deg();
    ExpectXYZ(raw2 * KvSC::DaylightEmission(5000, raw2), 96.4219, 100, 82.5132, 5e-5);
    ExpectXYZ(raw10 * KvSC::DaylightEmission(5000, raw10), 96.7208, 100, 81.4245, 5e-5);
}

// The scaled observers are the raw ones with each row multiplied by a constant, chosen so that
// 5000 K daylight lands on 96.42, 100, 82.49. The 10 degree case needs daylight scaled under that
// observer, as D50Emission has Y = 100 for the 2 degree one.
TEST(KvSpectralDataTest, ScaledObserversMapDaylight5000ToD50)
{
    KvMatrix o2 = Observer2Deg();
    KvMatrix o10 = Observer10Deg();
    ASSERT_EQ(o2.Height(), 3);
    ASSERT_EQ(o2.Width(), 36);
    EXPECT_EQ(o2.GetType(), 'XYZ ');
    ExpectXYZ(KvSC::Emission2XYZ(D50Emission(), o2), 96.42, 100, 82.49, 1e-10);
    ExpectXYZ(KvSC::Emission2XYZ(KvSC::DaylightEmission(5000, o10), o10), 96.42, 100, 82.49, 1e-10);
    EXPECT_EQ(KvSC::Emission2XYZ(D50Emission(), o2).GetType(), 'XYZ ');

    // Row factors of the scaling (X, Y, Z).
    struct
    {
        // The factors are the wanted white over the raw white. For 10 degrees, X gives 96.42 /
        // 96.7208 = 0.99689 and Z gives 82.49 / 81.4245 = 1.01309; Y is 100 on both sides, so its
        // factor is 1.
        KvMatrix scaled, raw;
        double fx, fz;
    } cases[] = {{o2, RawObserver2Deg(), 0.99998, 0.99972},
                 {o10, RawObserver10Deg(), 0.99689, 1.01309}};
    for (const auto& c : cases)
    {
        // One entry per row is enough to read off a row factor, provided the raw weight there is
        // not near zero: 580 nm serves X and Y, while Z is read at 430 nm, in its short-wave band.
        EXPECT_NEAR(c.scaled(0, 20) / c.raw(0, 20), c.fx, 1e-5);
        EXPECT_NEAR(c.scaled(1, 20) / c.raw(1, 20), 1.0, 1e-12);
        EXPECT_NEAR(c.scaled(2, 5) / c.raw(2, 5), c.fz, 1e-5);
    }
}

// A reflectance of 1 everywhere returns the light unchanged, so its XYZ must be the white of that
// light. The temperature route has to arrive at the same white.
TEST(KvSpectralDataTest, PerfectReflectorUnderDefaultsIsD50)
{
    KvVector white = EqualSpectrum('refl', 1.0);
    EXPECT_EQ(white.GetDim(), 36);
    EXPECT_EQ(white.GetType(), 'refl');
    ExpectXYZ(KvSC::Remission2XYZ(white, D50Emission(), Observer2Deg()), 96.42, 100, 82.49, 1e-10);
    ExpectXYZ(KvSC::Temperatur2XYZ(5000, Observer2Deg()), 96.42, 100, 82.49, 1e-10);
}

// --- named lights -------------------------------------------------------------------

TEST(KvSpectralDataTest, NamedLights)
{
    // Indices 0, 18 and 35 are 380, 560 and 730 nm; checking both ends and the middle exposes a
    // table that is shifted by one entry.
    EXPECT_NEAR(DaylightS0()(0), 63.4, 1e-12);
    EXPECT_NEAR(DaylightS0()(18), 100.0, 1e-12);
    EXPECT_NEAR(DaylightS0()(35), 71.7, 1e-12);
    EXPECT_EQ(DaylightT().GetDim(), 61);

    // D65 is the 6500 K row, not the 6504 K row.
    ExpectSameSpectrum(D65Emission(), Daylight(-0.296, -0.688, Observer2Deg()), 1e-10);
    ExpectSameSpectrum(AEmission(), KvSC::BlackBodyEmission(2850, Observer2Deg()), 0);

    KvVector eq = EqualEmission();
    EXPECT_EQ(eq.GetType(), 'emis');
    // Equal minimum and maximum prove the spectrum flat without naming its level, which follows
    // from the scaling to Y = 100.
    EXPECT_DOUBLE_EQ(eq.Min(), eq.Max());
    EXPECT_NEAR(Y2(eq), 100.0, 1e-10);

    KvVector zero = ZeroEmission();
    EXPECT_EQ(zero.GetDim(), 36);
    EXPECT_EQ(zero.AbsMax(), 0.0);

    for (const KvVector& v : {D50Emission(), D65Emission(), AEmission()})
    {
        EXPECT_EQ(v.GetType(), 'emis');
        EXPECT_NEAR(Y2(v), 100.0, 1e-10);
    }
}

// The 10 nm values are weighted means of 5 nm neighbours. At 380 nm the window 1/4, 1/2, 1/4 has
// no left neighbour, so the remaining 1/2 and 1/4 are divided by their sum 3/4, which gives 2/3
// and 1/3.
TEST(KvSpectralDataTest, FluorescentLightsAreReducedTo10nm)
{
    KvVector f2 = F2Emission();
    ASSERT_EQ(f2.GetDim(), 36);
    EXPECT_EQ(f2.GetType(), 'emis');
    // 380 nm: 2/3 and 1/3 of the 380 and 385 nm values; elsewhere 1/4, 1/2, 1/4.
    EXPECT_NEAR(f2(0), 0.0128, 1e-12);
    EXPECT_NEAR(f2(1), 0.018275, 1e-12);
    EXPECT_NEAR(f2(2), 0.0618, 1e-12);
    EXPECT_NEAR(f2(6), 0.162175, 1e-12);
    EXPECT_NEAR(f2(35), 0.005675, 1e-12);
    EXPECT_NEAR(F1Emission()(0), 0.0203333333, 1e-10);
    EXPECT_NEAR(F12Emission()(1), 0.004425, 1e-12);

    KvVector (*const lights[])() = {F1Emission, F2Emission,  F3Emission,  F4Emission,
                                    F5Emission, F6Emission,  F7Emission,  F8Emission,
                                    F9Emission, F10Emission, F11Emission, F12Emission};
    // The extremes over all twelve lights guard the entries that are not checked one by one: a
    // value outside the range moves lo or hi. The start values lie far outside, so the first light
    // replaces them.
    double lo = 1e9, hi = -1e9;
    for (auto light : lights)
    {
        KvVector v = light();
        lo = std::min(lo, v.Min());
        hi = std::max(hi, v.Max());
    }
    EXPECT_NEAR(lo, 0.002175, 1e-12);
    EXPECT_NEAR(hi, 0.505975, 1e-12);
}

// --- daylight and black body ----------------------------------------------------------

TEST(KvSpectralDataTest, DaylightInterpolatesTheCoefficientTable)
{
    KvMatrix o = Observer2Deg();
    // The coefficient table covers 4000 to 25000 K, both ends included. One kelvin beyond either
    // end the result is the black body of that temperature, with tolerance 0 because nothing else
    // may be mixed in.
    ExpectSameSpectrum(KvSC::DaylightEmission(3999, o), KvSC::BlackBodyEmission(3999, o), 0);
    ExpectSameSpectrum(KvSC::DaylightEmission(30000, o), KvSC::BlackBodyEmission(30000, o), 0);
    ExpectSameSpectrum(KvSC::DaylightEmission(25001, o), KvSC::BlackBodyEmission(25001, o), 0);
    struct
    {
        // Between two rows the coefficients are interpolated linearly: 6502 K lies halfway between
        // 6500 K (-0.296, -0.688) and 6504 K (-0.295, -0.689), which gives (-0.2955, -0.6885).
        double kelvin, m1, m2;
    } rows[] = {{4000, -1.505, 2.827},  {5050, -1.0145, 0.2985},  {6500, -0.296, -0.688},
                {6504, -0.295, -0.689}, {6502, -0.2955, -0.6885}, {25000, 2.907, 1.665},
                {12500, 1.594, 0.142}};
    for (const auto& r : rows)
        ExpectSameSpectrum(KvSC::DaylightEmission(r.kelvin, o), Daylight(r.m1, r.m2, o), 1e-9);
}

TEST(KvSpectralDataTest, BlackBody)
{
    KvMatrix o = Observer2Deg();
    // Temperatures that are not positive give a black spectrum of full length. NaN is listed
    // separately because it fails every ordered comparison, so a test such as k <= 0 would let it
    // through.
    for (double k : {0.0, -100.0, std::nan("")})
    {
        KvVector z = KvSC::BlackBodyEmission(k, o);
        EXPECT_EQ(z.GetDim(), 36);
        EXPECT_EQ(z.AbsMax(), 0.0) << k;
    }
    // Planck's law relative to 560 nm.
    KvVector bb = KvSC::BlackBodyEmission(2850, o);
    // Only ratios to 560 nm are compared, so the constant factor in front of the law and the
    // scaling to Y = 100 cancel out and can be left off here.
    auto planck = [](double l)
    { return 1.0 / (std::expm1(14387929.43 / (2850 * l)) * std::pow(l, 5)); };
    EXPECT_NEAR(bb(0) / bb(18), planck(380) / planck(560), 1e-12);
    EXPECT_NEAR(bb(35) / bb(18), planck(730) / planck(560), 1e-12);

    // At 30 K the plain formula overflows and the logarithms take over; the shape is
    // still Planck's (ratios worked out from the logarithms by hand).
    KvVector cold = KvSC::BlackBodyEmission(30, o);
    // Dividing by the expected ratio turns the tolerance into a relative one; compared directly, a
    // ratio near 1e-21 would pass within 1e-9 even if it were 0. At 30 K the exponent at 380 nm is
    // 14387929.43 / (30 x 380), about 1262, while exp leaves the range of a double above about
    // 709.
    EXPECT_NEAR(cold(30) / cold(35) / 1.4940137570036878e-21, 1.0, 1e-9);
    EXPECT_NEAR(cold(22) / cold(35) / 4.033023641624131e-62, 1.0, 1e-9);

    // Every temperature, also extreme ones that overflow the plain formula, gives a
    // finite light of Y = 100.
    for (double k : {1.0, 10.0, 30.0, 500.0, 2850.0, 1e6, 1e30, HUGE_VAL})
    {
        // The list strains both ends: at 1 K the exponent runs into the tens of thousands, and at
        // HUGE_VAL, infinity in IEEE arithmetic, it is 0, so that 1 / expm1 would be infinite.
        KvVector v = KvSC::BlackBodyEmission(k, o);
        for (int i = 0; i < 36; ++i)
            ASSERT_TRUE(std::isfinite(v(i))) << k;
        EXPECT_NEAR(Y2(v), 100.0, 1e-9) << k;
    }
}

// The cut light is scaled to Y = 100 again after fading, so its absolute values differ from the
// plain light and only ratios to index 12 (500 nm) can be compared. The factors are (2/5)^3 =
// 0.064 at 400 nm and (4/5)^3 = 0.512 at 420 nm; at i = 5 the formula reaches 1.
TEST(KvSpectralDataTest, DaylightUVCut)
{
    KvMatrix o = Observer10Deg();
    KvVector plain = KvSC::DaylightEmission(5000, o);
    KvVector cut = KvSC::DaylightEmissionUVCut(5000, o);
    EXPECT_EQ(cut(0), 0.0);
    EXPECT_NEAR(KvSC::Emission2XYZ(cut, o)(1), 100.0, 1e-10);
    // The faded values keep (i/5)^3 of their share relative to the untouched 500 nm.
    EXPECT_NEAR(cut(2) / cut(12), 0.064 * plain(2) / plain(12), 1e-12);
    EXPECT_NEAR(cut(4) / cut(12), 0.512 * plain(4) / plain(12), 1e-12);
}

// --- density responses -------------------------------------------------------------------

TEST(KvSpectralDataTest, DensityResponsesSumToOne)
{
    // Rows 0 to 3 are the channels C, M, Y and K. Sums near 1 make each response a weighted mean,
    // so a uniform reflectance of 0.1 measures as density 1 in every channel.
    KvMatrix (*const statuses[])() = {DensityCMYK_StatusA, DensityCMYK_StatusE, DensityCMYK_StatusI,
                                      DensityCMYK_StatusT, DensityCMYK_StatusM};
    for (auto status : statuses)
    {
        KvMatrix m = status();
        ASSERT_EQ(m.Height(), 4);
        ASSERT_EQ(m.Width(), 36);
        EXPECT_EQ(m.GetType(), 'DENS');
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(m.GetRowVector(row).Sum(), 1.0, 2.5e-4);
        EXPECT_NEAR(m.GetRowVector(3).Sum(), 1.0001, 1e-12);
        // The black row is compared exactly: all five statuses use the same one, whose sum is
        // 1.0001 and not 1.
        EXPECT_EQ(m.GetRowVector(3), DensityCMYK_StatusE().GetRowVector(3));
        EXPECT_GE(m.Min(), 0.0);
    }
    // Placement spot checks: Status I is one wavelength per channel.
    KvMatrix i = DensityCMYK_StatusI();
    EXPECT_EQ(i(0, 24), 1.0);                            // 620 nm
    EXPECT_EQ(i(1, 15), 1.0);                            // 530 nm
    EXPECT_EQ(i(2, 5), 1.0);                             // 430 nm
    // A zero at 590 nm followed by a weight at 600 nm fixes where the band starts, so a row
    // shifted by one column fails here although its sum is unchanged.
    EXPECT_EQ(DensityCMYK_StatusA()(0, 21), 0.0);        // 590 nm
    EXPECT_EQ(DensityCMYK_StatusA()(0, 22), 0.00126881); // 600 nm
    EXPECT_EQ(DensityCMYK_StatusT()(2, 0), 0.00042192);  // 380 nm
    EXPECT_EQ(DensityCMYK_StatusM()(0, 35), 0.0003);     // 730 nm
    EXPECT_EQ(DensityCMYK_StatusE()(3, 4), 0.0001);      // 420 nm
}

// --- spectral conversions -------------------------------------------------------------------

TEST(KvSpectralConversionTest, DensityAndRemission)
{
    struct
    {
        // Density is -log10 of the value, capped at 10: without the cap 1e-11 would give 11, and 0
        // would give infinity. Values above 1 give negative densities, as 10 gives -1.
        double r, d;
    } toDensity[] = {{0, 10}, {1e-11, 10}, {1, 0}, {0.1, 1}, {0.01, 2}, {10, -1}};
    KvVector r(6, 'refl');
    for (int i = 0; i < 6; ++i)
        r(i) = toDensity[i].r;
    KvVector d = KvSC::Remission2Density(r);
    EXPECT_EQ(d.GetType(), 'dens');
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(d(i), toDensity[i].d, 1e-12) << i;

    struct
    {
        // From density 10 upwards the result is exactly 0, so a reflectance of 0 survives the
        // round trip 0, 10, 0. Just below, 9.999 still gives about 1e-10, which the tolerance
        // 1e-15 can tell from 0.
        double d, r;
    } toRemission[] = {{10, 0}, {12, 0}, {0, 1}, {2, 0.01}, {9.999, std::pow(10.0, -9.999)}};
    KvVector dd(5, 'dens');
    for (int i = 0; i < 5; ++i)
        dd(i) = toRemission[i].d;
    KvVector rr = KvSC::Density2Remission(dd);
    EXPECT_EQ(rr.GetType(), 'refl');
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(rr(i), toRemission[i].r, 1e-15) << i;
}

TEST(KvSpectralConversionTest, EmissionAndRemission)
{
    KvVector white = D65Emission();
    KvVector ones = KvSC::Emission2Remission(white, white);
    EXPECT_EQ(ones.GetType(), 'refl');
    ExpectSameSpectrum(ones, EqualSpectrum('refl', 1.0), 1e-15);

    KvVector r = EqualSpectrum('refl', 0.5);
    r(3) = 0.25;
    KvVector e = KvSC::Remission2Emission(r, white);
    EXPECT_EQ(e.GetType(), 'emis');
    // The conversion multiplies wavelength by wavelength with the white. The single 0.25 among
    // values of 0.5 shows that each index is treated on its own.
    EXPECT_DOUBLE_EQ(e(3), 0.25 * white(3));
    EXPECT_EQ(KvSC::Transmission2Emission(r, white).GetType(), 'emis');
    ExpectSameSpectrum(KvSC::Emission2Remission(e, white), r, 1e-15);

    // A white of 0 gives 1 there, whatever the emission holds.
    KvVector holes = white;
    // The emission is not 0 at these two ends, so a plain division would give infinity. Index 3
    // keeps its white and must still come out as 0.25.
    holes(0) = 0;
    holes(35) = 0;
    KvVector t = KvSC::Emission2Transmission(e, holes);
    EXPECT_EQ(t.GetType(), 'tran');
    EXPECT_EQ(t(0), 1.0);
    EXPECT_EQ(t(35), 1.0);
    EXPECT_DOUBLE_EQ(t(3), 0.25);

    // Spectra of 3 and 36 values cannot be paired by wavelength, and both conversions report this
    // as error 23.
    EXPECT_EQ(ErrorOf([&] { KvSC::Emission2Remission(KvVector(3, 'emis', 1, 1, 1), white); }), 23u);
    EXPECT_EQ(
        ErrorOf([&] { KvSC::Remission2XYZ(r, KvVector(3, 'emis', 1, 1, 1), Observer2Deg()); }),
        23u);
}

TEST(KvSpectralConversionTest, ScaleEmission)
{
    KvMatrix o10 = Observer10Deg();
    KvVector e = F7Emission();
    KvVector s = KvSC::ScaleEmission(e, o10, 100);
    EXPECT_NEAR(KvSC::Emission2XYZ(s, o10)(1), 100.0, 1e-10);
    // Scaling uses one factor for the whole spectrum, so the ratio of two wavelengths has to stay
    // as it was.
    EXPECT_NEAR(s(10) / s(20), e(10) / e(20), 1e-12);
    EXPECT_NEAR(Y2(KvSC::ScaleEmission(e, Observer2Deg(), 42.5)), 42.5, 1e-10);

    // A black spectrum has no luminance to scale and stays black instead of NaN.
    KvVector black = KvSC::ScaleEmission(ZeroEmission(), o10, 100);
    // Scaling by 100 / 0 would turn 0 into NaN, which compares unequal to 0.0 and would fail this
    // check.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(black(i), 0.0);
}

TEST_F(KvSpectralDensityTest, StatusDensitiesByMode)
{
    // Must be read before the loop sets a mode, and it holds in any test order only because the
    // fixture puts the mode back.
    EXPECT_EQ(KvSC::GetDensityMode(), 1); // initial mode: Status E
    KvVector tenth = EqualSpectrum('refl', 0.1);
    KvVector white = EqualSpectrum('refl', 1.0);
    // Covers the six named modes 0 to 5 and two unknown ones. A uniform spectrum gives the same
    // density whether a mode averages over a band or takes the maximum density in it.
    for (int mode : {0, 1, 2, 3, 4, 5, 7, -1})
    {
        KvSC::SetDensityMode(mode);
        KvVector d = KvSC::Remission2DensityCMYK(tenth);
        EXPECT_EQ(d.GetType(), 'DENS');
        ASSERT_EQ(d.GetDim(), 4);
        KvVector w = KvSC::Remission2DensityCMYK(white);
        for (int c = 0; c < 4; ++c)
        {
            // The tolerance leaves room for weights that do not sum to exactly 1: with the black
            // sum of 1.0001 the white measures -log10(1.0001), about -0.00004, instead of 0.
            EXPECT_NEAR(d(c), 1.0, 1e-4) << "mode " << mode << " channel " << c;
            EXPECT_NEAR(w(c), 0.0, 1e-4) << "mode " << mode << " channel " << c;
        }
    }
}

TEST_F(KvSpectralDensityTest, StatusDensityWeightsTheRemission)
{
    // A remission that rises with the wavelength tells the bands apart.
    KvVector r(36, 'refl');
    // Values run from 0.02 to 0.72 and no two are equal, so a density reveals which wavelength it
    // was taken from.
    for (int i = 0; i < 36; ++i)
        r(i) = 0.02 + 0.02 * i;

    KvSC::SetDensityMode(KvSC::kStatusI);
    KvVector d = KvSC::Remission2DensityCMYK(r);
    EXPECT_NEAR(d(0), -std::log10(r(24)), 1e-12); // 620 nm
    EXPECT_NEAR(d(1), -std::log10(r(15)), 1e-12); // 530 nm
    EXPECT_NEAR(d(2), -std::log10(r(5)), 1e-12);  // 430 nm

    KvSC::SetDensityMode(7); // unknown modes measure Status E
    KvVector e7 = KvSC::Remission2DensityCMYK(r);
    KvSC::SetDensityMode(KvSC::kStatusE);
    KvVector e1 = KvSC::Remission2DensityCMYK(r);
    EXPECT_EQ(e7, e1);
    EXPECT_NEAR(e1(0), -std::log10((DensityCMYK_StatusE() * r)(0)), 1e-12);

    // Maximum density: a single-wavelength dip to 0.01 (density 2) counts in exactly
    // the bands that hold its wavelength, both band ends included.
    KvSC::SetDensityMode(KvSC::kMaximumDensity);
    struct Dip
    {
        // The wavelength of the dip, then the density expected in each channel. The rows sit on
        // and just beside the band ends: C covers 560 to 650 nm, M 510 to 610, Y 420 to 480 and K
        // 420 to 650.
        int nm;
        double c, m, y, k;
    };
    const Dip dips[] = {{410, 0, 0, 0, 0}, {420, 0, 0, 2, 2}, {480, 0, 0, 2, 2}, {490, 0, 0, 0, 2},
                        {510, 0, 2, 0, 2}, {550, 0, 2, 0, 2}, {560, 2, 2, 0, 2}, {610, 2, 2, 0, 2},
                        {620, 2, 0, 0, 2}, {650, 2, 0, 0, 2}, {660, 0, 0, 0, 0}};
    for (const Dip& d : dips)
    {
        KvVector dip = EqualSpectrum('refl', 1.0);
        // The index is (nm - 380) / 10, so 420 nm is entry 4. The other entries stay at 1, density
        // 0, so a channel shows 2 only if its band contains the dip.
        dip((d.nm - 380) / 10) = 0.01;
        KvVector m = KvSC::Remission2DensityCMYK(dip);
        const double want[] = {d.c, d.m, d.y, d.k};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m(c), want[c], 1e-12) << d.nm << " nm, channel " << c;
    }

    // Responses are clamped to [1e-10, 1e10]: densities stay within -10..10.
    KvSC::SetDensityMode(KvSC::kStatusA);
    // A reflectance of 1e20 is cut to 1e10 and gives -10, and 0 is raised to 1e-10 and gives 10,
    // so the logarithm never sees 0.
    KvVector huge = KvSC::Remission2DensityCMYK(EqualSpectrum('refl', 1e20));
    KvVector none = KvSC::Remission2DensityCMYK(EqualSpectrum('refl', 0.0));
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_DOUBLE_EQ(huge(c), -10.0);
        EXPECT_DOUBLE_EQ(none(c), 10.0);
    }
}

TEST_F(KvSpectralDensityTest, EmissionAndTransmissionToCMYKDensity)
{
    // A transmission is measured like a reflectance, an emission relative to the
    // transform's white. Rising values 0.02 + 0.02 i: the maximum densities are those
    // of the first wavelength of each band, -log10 of 0.38 (560 nm), 0.28 (510 nm),
    // 0.1 (420 nm) and 0.1.
    KvSC::SetDensityMode(KvSC::kMaximumDensity);
    KvCIETrafo trafo(0, 0);
    KvVector tran(36, 'tran'), emis(36, 'emis');
    const KvVector& white = trafo.GetWhiteBase();
    for (int i = 0; i < 36; ++i)
    {
        tran(i) = 0.02 + 0.02 * i;
        // Multiplying by the transform's own white means that dividing by it again yields tran, so
        // both inputs must give the same densities.
        emis(i) = tran(i) * white(i);
    }
    const KvVector want(4, 'DENS', 0.42021640338318983, 0.55284196865778079, 1.0, 1.0);
    for (const KvVector& in : {tran, emis})
    {
        KvVector d = trafo.Convert('DENS', in);
        EXPECT_EQ(d.GetType(), 'DENS');
        ASSERT_EQ(d.GetDim(), 4);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(d(c), want(c), 1e-12) << c;
    }
}

TEST(KvSpectralConversionTest, DensityModeNames)
{
    const char* names[] = {"Status-A", "Status-E", "Status-I",
                           "Status-T", "Status-M", "Maximum-Density"};
    // The position in the list is the mode number itself, and numbers past either end give
    // "Unknown" instead of reading outside the names.
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(KvSC::GetDensityModeName(i), names[i]);
    EXPECT_STREQ(KvSC::GetDensityModeName(6), "Unknown");
    EXPECT_STREQ(KvSC::GetDensityModeName(-1), "Unknown");
}

// --- XYZ to emission ---------------------------------------------------------------------

TEST(KvXYZ2EmissionTest, D50AndBlack)
{
    // The solver is given the white of the default light and must find that light again, although
    // many spectra share one XYZ.
    KvVector d50xyz(3, 'XYZ ', 96.42, 100, 82.49);
    KvVector e = KvSC::XYZ2Emission(d50xyz, Observer2Deg());
    EXPECT_EQ(e.GetType(), 'emis');
    ExpectSameSpectrum(e, D50Emission(), 1e-6);

    KvVector zero = KvSC::XYZ2Emission(KvVector(3, 'XYZ ', 0, 0, 0), Observer2Deg());
    ASSERT_EQ(zero.GetDim(), 36);
    EXPECT_EQ(zero.AbsMax(), 0.0);
}

TEST(KvXYZ2EmissionTest, ReachesTargetsWithinTheBounds)
{
    // Every value stays between 0 and the D50 emission. Targets that fit under that
    // bound are met; brighter ones (D65 and A at Y = 100) only come as close as the
    // bound allows.
    KvVector top = D50Emission();
    struct
    {
        double x, y, z;
        // Tells whether the target fits under the bound. The full D50 emission reaches only X =
        // 96.42 and Z = 82.49 under the 2 degree observer, so Z = 108.883 and X = 109.85 are out
        // of reach; the first two rows ask for about half of that brightness and fit.
        bool reachable;
    } targets[] = {
        {47.52, 50, 54.44, true}, {54.9, 50, 17.8, true},        {40, 35, 30, true},
        {20, 30, 25, true},       {95.047, 100, 108.883, false}, {109.85, 100, 35.58, false}};
    for (const KvMatrix& o : {Observer2Deg(), Observer10Deg()})
        for (const auto& t : targets)
        {
            KvVector xyz(3, 'XYZ ', t.x, t.y, t.z);
            KvVector e = KvSC::XYZ2Emission(xyz, o);
            // The distance to the target is checked only for reachable rows, while the limits
            // below must hold for all of them.
            if (t.reachable) ExpectXYZ(KvSC::Emission2XYZ(e, o), t.x, t.y, t.z, 2e-3);
            for (int i = 0; i < 36; ++i)
            {
                EXPECT_GE(e(i), 0.0);
                EXPECT_LE(e(i), top(i));
            }
        }
}

TEST(KvXYZ2EmissionTest, StrategyFollowsItsObserver)
{
    KvXYZ2Emission strategy;
    EXPECT_EQ(strategy.GetObserver(), Observer2Deg());
    EXPECT_EQ(strategy.GetCorrection().Height(), 36);
    EXPECT_EQ(strategy.GetCorrection().Width(), 3);
    KvMatrix before = strategy.GetCorrection();

    // Setting an equal observer must reproduce the same correction, and a different one must
    // change it, which shows that the correction is derived from the current observer.
    strategy.SetObserver(Observer2Deg());
    EXPECT_EQ(strategy.GetCorrection(), before);
    strategy.SetObserver(Observer10Deg());
    EXPECT_NE(strategy.GetCorrection(), before);

    // A start spectrum of 36 values is used (and widens the upper bound); others are not.
    KvVector xyz(3, 'XYZ ', 50, 50, 50);
    KvVector start = EqualEmission() * 2.0;
    KvVector e = strategy.XYZ2Emission(xyz, start);
    // The strategy still holds the 10 degree observer set above, so the result has to be measured
    // with that one.
    ExpectXYZ(KvSC::Emission2XYZ(e, Observer10Deg()), 50, 50, 50, 2e-3);
    KvVector fromShort = strategy.XYZ2Emission(xyz, KvVector(3, 'emis', 1, 1, 1));
    ExpectSameSpectrum(fromShort, strategy.XYZ2Emission(xyz, KvVector()), 0);

    // An observer the correction cannot be made for leaves the strategy unchanged.
    KvMatrix good = strategy.GetObserver();
    // Both are copied before the failing call, so the later comparison is against the old state.
    // Observer and correction belong together: replacing only one of them would make later
    // solutions miss their target.
    KvMatrix correction = strategy.GetCorrection();
    EXPECT_NE(ErrorOf([&] { strategy.SetObserver(KvMatrix(3, 20, 'XYZ ')); }), 0u);
    EXPECT_EQ(strategy.GetObserver(), good);
    EXPECT_EQ(strategy.GetCorrection(), correction);
}

TEST(KvXYZ2EmissionTest, SharedStrategyServesConcurrentCallers)
{
    // Callers with different observers take turns on the one shared strategy.
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the vector is not resized while they run, so the
    // counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                // Odd threads use the 10 degree observer and even ones the 2 degree observer,
                // which makes the shared strategy switch between callers. If the observer changed
                // in the middle of a solution, the XYZ measured below would miss the target.
                KvMatrix o = t % 2 ? Observer10Deg() : Observer2Deg();
                KvVector xyz(3, 'XYZ ', 60.0 + t, 55.0, 40.0 + 5 * t);
                for (int k = 0; k < 20; ++k)
                {
                    KvVector e = KvSC::XYZ2Emission(xyz, o);
                    if (KvSC::Emission2XYZ(e, o).Distance(xyz) > 2e-3) ++failures[t];
                }
            });
    // Joining comes before the counters are read; until then a thread may still be writing its
    // slot.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

// The solver converges with almost any basis, so its result cannot show a changed band
// value: the basis is compared entry by entry, written out per wavelength (380..730 nm).
TEST(KvXYZ2EmissionTest, CorrectionBasisBands)
{
    const double rise[] = {0.00788, 0.05517, 0.14125, 0.2586, 0.39701,
                           0.5444,  0.68791, 0.81504, 0.9147, 0.9782};
    const double redRise[] = {0.08096, 0.32732, 0.64226, 0.90071};
    const double greenFall[] = {0.94442, 0.79003, 0.57116, 0.33647, 0.13813, 0.02025};
    // Starts at zero, so wavelengths not filled in below are checked to be exactly 0: row 0 below
    // 560 nm, row 1 outside 450 to 610 nm and row 2 from 560 nm on.
    double expected[3][36] = {};
    for (int i = 0; i < 4; ++i)
        expected[0][18 + i] = redRise[i]; // 560..590 nm
    for (int i = 22; i < 36; ++i)
        expected[0][i] = 1.0; // 600..730 nm
    for (int i = 0; i < 10; ++i)
        expected[1][7 + i] = rise[i]; // 450..540 nm
    expected[1][17] = 1.0;            // 550 nm
    for (int i = 0; i < 6; ++i)
        expected[1][18 + i] = greenFall[i]; // 560..610 nm
    for (int i = 0; i < 8; ++i)
        expected[2][i] = 1.0; // 380..450 nm
    // The falling edge is the rise of row 1 read backwards and one step later: 460 nm gets rise[9]
    // = 0.9782 and 550 nm gets rise[0] = 0.00788.
    for (int i = 0; i < 10; ++i)
        expected[2][8 + i] = rise[9 - i]; // 460..550 nm
    KvMatrix basis = OberserverForCorrection();
    ASSERT_EQ(basis.Height(), 3);
    ASSERT_EQ(basis.Width(), 36);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ(basis.Value(row, i), expected[row][i]) << row << " " << 380 + 10 * i;
}

} // namespace file_KvReflectanceTest
