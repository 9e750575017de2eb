#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_KvColorTemperatureTest
{

namespace
{
double Kelvin(double x, double y, double z)
{
    return KvSpectralConversion::XYZ2Temperature(KvVector(3, KvSig("XYZ "), x, y, z), KvMatrix());
}

// XYZ of the point of isotherm row i on the Planckian locus (CIE 1960 u, v) at Y = 100.
KvVector XYZFromUV(double u, double v)
{
    // u = 4X / d, v = 6Y / d with d = X + 15Y + 3Z.
    const double y = 100.0;
    const double d = 6.0 * y / v;
    const double x = u * d / 4.0;
    const double z = (d - x - 15.0 * y) / 3.0;
    return KvVector(3, KvSig("XYZ "), x, y, z);
}
} // namespace

TEST(KvColorTemperature, RobertsonReferenceWhites)
{
    EXPECT_NEAR(Kelvin(96.42, 100, 82.49), 5000.7, 0.1);
    EXPECT_NEAR(Kelvin(95.047, 100, 108.883), 6502.1, 0.1);
    EXPECT_NEAR(Kelvin(109.85, 100, 35.585), 2855.6, 0.1);
}

TEST(KvColorTemperature, UndeterminedGivesZero)
{
    // A component at or below 1e-20.
    EXPECT_EQ(Kelvin(0, 100, 82.49), 0.0);
    EXPECT_EQ(Kelvin(96.42, 100, 1e-21), 0.0);
    EXPECT_EQ(Kelvin(-1, 100, 82.49), 0.0);
    // Deep red, beyond the 600 per megakelvin isotherm (below about 1667 K).
    EXPECT_EQ(Kelvin(60, 30, 1), 0.0);
    // Deep blue, beyond the first isotherm.
    EXPECT_EQ(Kelvin(20, 10, 200), 0.0);
    // Not a number never passes for a temperature.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Kelvin(nan, 100, 82.49), 0.0);
}

TEST(KvColorTemperature, PointsOnIsothermsAreExact)
{
    // A colour on the isotherm of 4000 K (row 250 per megakelvin) lies exactly on it:
    // its distance is 0, which counts as the positive side.
    EXPECT_NEAR(KvSpectralConversion::XYZ2Temperature(XYZFromUV(0.22511, 0.33439), KvMatrix()),
                4000.0, 1e-6);
    EXPECT_NEAR(KvSpectralConversion::XYZ2Temperature(XYZFromUV(0.19032, 0.29326), KvMatrix()),
                10000.0, 1e-6);
    // Moving along the isotherm (off the locus) keeps the temperature.
    const double t = -1.4512;
    const double du = 0.002;
    EXPECT_NEAR(KvSpectralConversion::XYZ2Temperature(
                    XYZFromUV(0.22511 + du, 0.33439 + t * du), KvMatrix()),
                4000.0, 1e-6);
}

TEST(KvColorTemperature, FollowsDaylight)
{
    // The daylight emissions of the engine land close to their nominal temperature.
    const KvMatrix observer = Observer2Deg();
    for (double kelvin : {4000.0, 5000.0, 6500.0, 9000.0})
    {
        const KvVector xyz = KvSpectralConversion::Emission2XYZ(
            KvSpectralConversion::DaylightEmission(kelvin, observer), observer);
        EXPECT_NEAR(KvSpectralConversion::XYZ2Temperature(xyz, observer), kelvin,
                    kelvin * 0.01);
    }
}

} // namespace file_KvColorTemperatureTest
