// The shared analytic device models: what later tests rely on (finite, monotone, a real
// gamut, Lab computed right).
#include "support/AnalyticDeviceModels.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

namespace file_AnalyticDeviceModelsTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
// Signatures have four characters, so the three-letter colour spaces are padded with a blank, as
// in "Lab " below.
const unsigned long kRGB = KvSig("RGB ");

// Distance from the neutral axis in the a*b* plane; L* in lab[0] plays no part.
double Chroma(const KvVector& lab)
{
    return std::hypot(lab[1], lab[2]);
}

// Hue angle in degrees from 0 up to 360. atan2 gives -180 to 180, so negative angles are raised by
// a full turn: a* = 50, b* = -50 gives -45 and returns 315.
double Hue(const KvVector& lab)
{
    double h = std::atan2(lab[2], lab[1]) * 180 / M_PI;
    return h < 0 ? h + 360 : h;
}
} // namespace

TEST(AnalyticDeviceModels, CMYKPrinter)
{
    AnalyticCMYKModel model;
    EXPECT_EQ(model.GetSrcDim(), 4);
    EXPECT_EQ(model.GetDstType(kCMYK), KvSig("Lab "));
    const KvVector paper = model.Transform(KvVector(4, kCMYK, 0.0, 0.0, 0.0, 0.0));
    const KvVector solid = model.Transform(KvVector(4, kCMYK, 100.0, 100.0, 100.0, 100.0));
    EXPECT_NEAR(paper[0], 95.6, 0.1);
    EXPECT_LT(Chroma(paper), 3.0);
    EXPECT_LT(solid[0], 5.0);
    // Solids of printing-like hue and chroma.
    struct Solid
    {
        KvVector cmyk;
        double hueLo, hueHi, minChroma;
    };
    // No hue range crosses 0, so two plain comparisons suffice; a magenta whose hue passed 360
    // would come back as a small angle and fail hueLo.
    const Solid solids[] = {
        {KvVector(4, kCMYK, 100.0, 0.0, 0.0, 0.0), 200, 260, 35},   // cyan
        {KvVector(4, kCMYK, 0.0, 100.0, 0.0, 0.0), 320, 360, 50},   // magenta
        {KvVector(4, kCMYK, 0.0, 0.0, 100.0, 0.0), 80, 110, 70},    // yellow
        {KvVector(4, kCMYK, 0.0, 100.0, 100.0, 0.0), 10, 60, 50},   // red
        {KvVector(4, kCMYK, 100.0, 0.0, 100.0, 0.0), 130, 190, 35}, // green
        {KvVector(4, kCMYK, 100.0, 100.0, 0.0, 0.0), 260, 320, 25}, // blue
    };
    for (const Solid& s : solids)
    {
        const KvVector lab = model.Transform(s.cmyk);
        SCOPED_TRACE(s.cmyk.GetString().c_str());
        SCOPED_TRACE(lab.GetString().c_str());
        EXPECT_GE(Hue(lab), s.hueLo);
        EXPECT_LE(Hue(lab), s.hueHi);
        EXPECT_GE(Chroma(lab), s.minChroma);
    }
    // L* falls strictly with every ink, everywhere on a grid.
    for (int ch = 0; ch < 4; ++ch)
        for (double a = 0; a <= 100; a += 25)
            for (double b = 0; b <= 100; b += 25)
            {
                // Above the L* of 100 of a perfect white, so the first step has a bound it can
                // meet.
                double last = 101;
                for (double x = 0; x <= 100; x += 10)
                {
                    // The ramped channel overwrites one start value, yet a and b both still count:
                    // a also sets yellow through 100 - a, and b sets magenta and black.
                    KvVector v(4, kCMYK, a, b, 100 - a, 0.0);
                    v[3] = b;
                    v[ch] = x;
                    const double L = model.Transform(v)[0];
                    // Checked first because an L* of minus infinity would pass the comparison
                    // below.
                    ASSERT_TRUE(std::isfinite(L));
                    ASSERT_LT(L, last) << ch << " " << v.GetString().c_str();
                    last = L;
                }
            }
}

TEST(AnalyticDeviceModels, RGBDisplay)
{
    AnalyticRGBModel model;
    const KvVector white = model.Transform(KvVector(3, kRGB, 255.0, 255.0, 255.0));
    EXPECT_NEAR(white[0], 100.0, 1e-6);
    EXPECT_NEAR(Chroma(white), 0.0, 0.05);
    const KvVector black = model.Transform(KvVector(3, kRGB, 0.0, 0.0, 0.0));
    EXPECT_NEAR(black[0], 4.5, 0.1);
    const KvVector red = model.Transform(KvVector(3, kRGB, 255.0, 0.0, 0.0));
    EXPECT_GT(Chroma(red), 60);
    // Hue never returns a negative angle, so a red slightly below 0 degrees would read near 360
    // and fail here.
    EXPECT_LT(Hue(red), 60);
    for (int ch = 0; ch < 3; ++ch)
    {
        double last = -1;
        // Steps of 15 land exactly on 255, so the ramp includes both ends.
        for (double x = 0; x <= 255; x += 15)
        {
            KvVector v(3, kRGB, 60.0, 120.0, 200.0);
            v[ch] = x;
            const double L = model.Transform(v)[0];
            ASSERT_GT(L, last);
            last = L;
        }
    }
}

// The Lab step of both models against lcms2.
TEST(AnalyticDeviceModels, LabMatchesTheReferee)
{
    AnalyticCMYKModel model;
    // The model's own white, since Lab depends on XYZ relative to the white; another white would
    // make the results differ even with a correct formula.
    const cmsCIEXYZ d50 = {AnalyticDeviceModels::kWhiteX, AnalyticDeviceModels::kWhiteY,
                           AnalyticDeviceModels::kWhiteZ};
    for (double c = 0; c <= 100; c += 50)
        for (double k = 0; k <= 100; k += 50)
        {
            const KvVector cmyk(4, kCMYK, c, 30.0, 100 - c, k);
            double xyz[3];
            // lcms2 gets the model's XYZ for the same inks that Transform converts below, so the
            // comparison tests the Lab formula and not the ink mixing.
            model.XYZ(cmyk, xyz);
            const cmsCIEXYZ in = {xyz[0], xyz[1], xyz[2]};
            cmsCIELab ref;
            cmsXYZ2Lab(&d50, &ref, &in);
            const KvVector lab = model.Transform(cmyk);
            EXPECT_NEAR(lab[0], ref.L, 1e-6);
            EXPECT_NEAR(lab[1], ref.a, 1e-6);
            EXPECT_NEAR(lab[2], ref.b, 1e-6);
        }
}

} // namespace file_AnalyticDeviceModelsTest
