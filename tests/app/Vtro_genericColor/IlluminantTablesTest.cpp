/*
 * Checks the illuminant and observer data behind the colour calculations: the names in both
 * directions, the sampling grid of each table, the fallbacks for unknown values and the daylight
 * formula. All calls go to static functions, so the tests do not depend on their order. The last
 * test brings the tables together by weighting illuminants with the observer curves and comparing
 * the chromaticities with the CIE values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Vtro_ColorMath.h"

namespace file_IlluminantTablesTest
{

namespace {

using namespace VtroGenColNS;
using M = Vtro_ColorMath;

TEST(IlluminantTables, NamesBothWays)
{
    EXPECT_EQ(M::stringToIlluminant(L"FL3.10"), 30);
    EXPECT_EQ(M::stringToIlluminant(L"D50"), 1);
    // Names are case sensitive. A name that is not found gives 0, as does the empty string, so 0
    // doubles as the failure result.
    EXPECT_EQ(M::stringToIlluminant(L"d50"), 0);
    EXPECT_EQ(M::stringToIlluminant(L"HP5"), 40);
    EXPECT_EQ(M::stringToIlluminant(L""), 0);
    // The highest valid number is 40, so 41 is the first beyond the range and -1 lies below it.
    EXPECT_EQ(M::IlluminantToString(Illuminant(41)), L"Unknown");
    EXPECT_EQ(M::IlluminantToString(Illuminant(-1)), L"Unknown");
    EXPECT_EQ(M::IlluminantToString(IllumD75), L"D75");
    const auto map = M::getIlluminantToStringMap();
    ASSERT_EQ(map.size(), 41u);
    // Counting up by one proves that the 41 keys are 0 to 40 without a gap, the entry for 0
    // included.
    int expected = 0;
    for (const auto& [value, name] : map) { // ascending, every name round-trips
        EXPECT_EQ(value, expected++);
        EXPECT_EQ(M::stringToIlluminant(name), value);
    }
}

TEST(IlluminantTables, SamplingOfEverySpectrum)
{
    // The last wavelength is first + (count - 1) * step: 300 + 106 * 5 = 830, 380 + 80 * 5 = 780,
    // 320 + 92 * 5 = 780. Illuminant 16 has just two samples, at 300 and 900.
    struct Case { int illuminant; unsigned count, first, step; };
    const Case cases[] = {{1, 107, 300, 5}, {2, 531, 300, 1}, {3, 531, 300, 1},
                          {4, 81, 380, 5},  {15, 81, 380, 5}, {16, 2, 300, 600},
                          {17, 107, 300, 5}, {18, 107, 300, 5}, {19, 93, 320, 5},
                          {20, 93, 320, 5}, {21, 81, 380, 5}, {35, 81, 380, 5},
                          {36, 81, 380, 5}, {40, 81, 380, 5}};
    for (const Case& c : cases) {
        const colorSpectrum s = M::calcIlluminantSpectrum(Illuminant(c.illuminant));
        EXPECT_EQ(s.numEntries(), c.count) << c.illuminant;
        EXPECT_EQ(s.lMin(), c.first) << c.illuminant;
        EXPECT_EQ(s.lInc(), c.step) << c.illuminant;
    }
    for (int o = 0; o < 2; ++o)
        for (int ch = 0; ch < 3; ++ch) {
            const colorSpectrum s = M::calcObserverSpectrum(Observer(o), VtroMathNS::ObserverChannel(ch));
            EXPECT_EQ(s.numEntries(), 471u);
            EXPECT_EQ(s.lMin(), 360u);
        }
}

TEST(IlluminantTables, ObserverChoiceAndFallbacks)
{
    using VtroMathNS::ObserverChannel;
    const colorSpectrum y2 = M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelY);
    EXPECT_EQ(y2.value(555), 1.0f);
    EXPECT_FLOAT_EQ(M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelX).value(600), 1.0622f);
    EXPECT_FLOAT_EQ(M::calcObserverSpectrum(Observer10Deg, VtroMathNS::ChannelX).value(600), 1.12399f);
    const colorSpectrum dev = M::calcObserverSpectrum(ObserverDeviate, VtroMathNS::ChannelY);
    EXPECT_EQ(dev.numEntries(), 81u);
    EXPECT_EQ(dev.lMin(), 380u);
    // This observer has small negative values. They belong to the data, so neither the table nor a
    // lookup may clamp them to zero.
    EXPECT_FLOAT_EQ(dev.value(400), -0.0009f);
    EXPECT_FLOAT_EQ(M::calcObserverSpectrum(ObserverDeviate, VtroMathNS::ChannelZ).value(600), -0.0006f);
    // Unknown observer: 2 degrees; unknown channel: X.
    EXPECT_TRUE(M::calcObserverSpectrum(Observer(5), VtroMathNS::ChannelZ)
                == M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelZ));
    EXPECT_TRUE(M::calcObserverSpectrum(Observer10Deg, ObserverChannel(7))
                == M::calcObserverSpectrum(Observer10Deg, VtroMathNS::ChannelX));
}

TEST(IlluminantTables, DaylightAndEqualEnergy)
{
    const colorSpectrum d55 = M::calcIlluminantSpectrum(IllumD55);
    // Daylight spectra are scaled to 100 at 560 nm.
    EXPECT_EQ(d55.value(560), 100.0f);
    const colorSpectrum d50 = M::calcIlluminantSpectrum(IllumD50);
    EXPECT_NEAR(d50.value(325), 11.2715, 1e-4);
    EXPECT_EQ(d50.value(560), 100.0f);
    // The daylight method reproduces the D50 table (temperature 5000 * 1.4388 / 1.4380).
    const colorSpectrum method = M::calcIlluminantSpectrumD(5002.7816f);
    // These are the 107 wavelengths of the D50 table itself, so no interpolated value enters the
    // comparison.
    for (unsigned nm = 300; nm <= 830; nm += 5)
        EXPECT_NEAR(method.value(nm), d50.value(nm), 2e-4) << nm;
    // From 7000 K on the second chromaticity formula. S0, S1, S2 at 400 nm: 94.8, 43.4, -1.1.
    auto at400 = [](double xD) {
        const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
        const double m = 0.0241 + 0.2562 * xD - 0.7341 * yD;
        const double m1 = (-1.3515 - 1.7703 * xD + 5.9114 * yD) / m;
        const double m2 = (0.03 - 31.4424 * xD + 30.0717 * yD) / m;
        return 94.8 + m1 * 43.4 - m2 * 1.1;
    };
    const double T = 7000.0;
    const double second = at400(-2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 247.48 / T + 0.23704);
    const double first = at400(-4.607e9 / (T * T * T) + 2.9678e6 / (T * T) + 99.11 / T + 0.244063);
    // At 7000 K the second formula gives xD of about 0.3053570 and the first 0.3053574. The value
    // at 400 nm is steep enough in xD to turn this into more than 5e-4, well above the 1e-4
    // allowed below. Without this check the next one might accept either branch.
    ASSERT_GT(std::fabs(second - first), 5e-4); // the branches nearly meet there
    EXPECT_NEAR(M::calcIlluminantSpectrumD(7000.0f).value(400), second, 1e-4);
    const colorSpectrum e = M::calcIlluminantSpectrum(IllumE);
    for (unsigned nm : {300u, 555u, 900u})
        EXPECT_EQ(e.value(nm), 1.0f);
}

TEST(IlluminantTables, UnknownIlluminantSaysSoAndGivesNothing)
{
    for (int i : {0, 41, -3}) {
        // googletest allows one stderr capture at a time, so each round has to collect its output
        // before the next begins. The text is compared exactly and has no newline at its end.
        testing::internal::CaptureStderr();
        const colorSpectrum s = M::calcIlluminantSpectrum(Illuminant(i));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "trying to calc Unknown Illuminant, doing NOTHING");
        EXPECT_EQ(s.numEntries(), 0u);
        EXPECT_EQ(s.lMin(), 0u);
        // The step of an empty spectrum is 1, not 0.
        EXPECT_EQ(s.lInc(), 1u);
    }
}

TEST(IlluminantTables, WhitePointsMatchCIE15)
{
    const colorSpectrum x = M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelX);
    const colorSpectrum y = M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelY);
    const colorSpectrum z = M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelZ);
    struct Case { Illuminant illuminant; double x, y; };
    const Case cases[] = {{IllumA, 0.44757, 0.40745}, {IllumD65, 0.31271, 0.32902},
                          {IllumC, 0.31006, 0.31616}, {IllumF2, 0.37208, 0.37529}};
    for (const Case& c : cases) {
        const colorSpectrum e = M::calcIlluminantSpectrum(c.illuminant);
        // The illuminants and the observer are sampled on different grids, and innerProduct takes
        // them as they are. No scaling to Y = 100 is needed, since a common factor cancels in X /
        // (X + Y + Z).
        const double X = innerProduct(e, x), Y = innerProduct(e, y), Z = innerProduct(e, z);
        EXPECT_NEAR(X / (X + Y + Z), c.x, 0.0002) << c.illuminant;
        EXPECT_NEAR(Y / (X + Y + Z), c.y, 0.0002) << c.illuminant;
    }
}

} // namespace

} // namespace file_IlluminantTablesTest
