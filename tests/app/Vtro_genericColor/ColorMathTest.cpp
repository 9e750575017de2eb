/*
 * Checks the colour arithmetic of Vtro_ColorMath: Lab and XYZ, white adaptation, sRGB, chroma and
 * hue, 3x3 inverses, CIEDE2000 and the way from spectra to XYZ and back. Expected values are
 * worked out in the tests, taken from a table of published pairs or obtained by running a result
 * back through the opposite function. Exact comparisons stand where clipping or a special case
 * fixes the result, tolerances where rounding remains. The spectral tests share one pattern: they
 * build the observer curves, choose an illuminant and judge a reconstructed spectrum by the XYZ it
 * gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Vtro_ColorMath.h"
#include "support/TestPaths.h"

namespace file_ColorMathTest
{

namespace {

using namespace VtroGenColNS;
using M = Vtro_ColorMath;

const colorXYZ kD65(95.05, 100.0, 108.88);

// The three curves of the 2 degree observer, calculated anew for each object. The spectral
// functions take them in the order x, y, z.
struct Observer2
{
    colorSpectrum x = M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelX);
    colorSpectrum y = M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelY);
    colorSpectrum z = M::calcObserverSpectrum(Observer2Deg, VtroMathNS::ChannelZ);
};

TEST(ColorMath, LabAndXYZ)
{
    // A colour equal to its white has ratios of 1, so L is 116 - 16 = 100 and a and b are
    // differences of equal terms.
    const colorLab white = M::XYZ2Lab(kD65, kD65);
    EXPECT_EQ(white.L, 100.0);
    EXPECT_EQ(white.a, 0.0);
    EXPECT_EQ(white.b, 0.0);
    const colorLab black = M::XYZ2Lab(colorXYZ(0, 0, 0), kD65);
    EXPECT_NEAR(black.L, 0.0, 1e-12);
    EXPECT_EQ(black.a, 0.0);
    EXPECT_EQ(black.b, 0.0);
    // Clipping of a and b, and of L above 100.
    const colorXYZ red = M::Lab2XYZ(colorLab(50, 300, 0), kD65);
    // Lab2XYZ takes a = 300 as it is; the clipping to -128...127 happens on the way back.
    EXPECT_EQ(M::XYZ2Lab(red, kD65).a, 127.0);
    EXPECT_EQ(M::XYZ2Lab(M::Lab2XYZ(colorLab(50, -300, 0), kD65), kD65).a, -128.0);
    // Twice the white's Y would give an L of about 130.
    EXPECT_EQ(M::XYZ2Lab(colorXYZ(95.05, 200, 108.88), kD65).L, 100.0);
    // A round trip through both directions.
    const colorLab lab(62.5, -21.25, 33.75);
    const colorLab back = M::XYZ2Lab(M::Lab2XYZ(lab, kD65), kD65);
    EXPECT_NEAR(back.L, lab.L, 2e-4);
    EXPECT_NEAR(back.a, lab.a, 2e-4);
    EXPECT_NEAR(back.b, lab.b, 2e-4);
}

TEST(ColorMath, Lab2XYZBranchIsOnTheCube)
{
    // L = 7.99: linear, (fy - 16/116) / 7.7867; L = 8: fy^3 = 0.0088565, the cube.
    const double fyLow = (7.99 + 16) / 116;
    // The cube of 23.99 / 116 would give a Y of 0.884539 and the linear formula gives 0.884576.
    // The tolerance of 1e-12 tells the two apart.
    EXPECT_NEAR(M::Lab2XYZ(colorLab(7.99, 0, 0), kD65).Y,
                100 * (fyLow - 0.13793103448275862) / 7.7867, 1e-12);
    const double fy = 24.0 / 116;
    EXPECT_NEAR(M::Lab2XYZ(colorLab(8, 0, 0), kD65).Y, 100 * fy * fy * fy, 1e-12);
    EXPECT_NEAR(M::Lab2XYZ(colorLab(8, 0, 0), kD65).Y, 0.88565, 1e-5);
    // X and Z use a and b.
    const colorXYZ xyz = M::Lab2XYZ(colorLab(50, 20, -20), kD65);
    // L = 50 gives fy = 66 / 116. a is added as a / 500 and b is subtracted as b / 200, so b = -20
    // raises fz by 0.1.
    const double fx = 20.0 / 500 + 66.0 / 116, fz = 66.0 / 116 + 20.0 / 200;
    EXPECT_NEAR(xyz.X, 95.05 * fx * fx * fx, 1e-9);
    EXPECT_NEAR(xyz.Z, 108.88 * fz * fz * fz, 1e-9);
}

TEST(ColorMath, AdaptationAndDisplayRGB)
{
    // Adapting to the same white is not the identity here: Z falls from 108.88 to about 108.70.
    const colorXYZ same = M::adaptXYZ2XYZ(kD65, kD65, kD65);
    EXPECT_NEAR(same.X, 95.03, 0.01);
    EXPECT_NEAR(same.Y, 99.995, 0.001);
    EXPECT_NEAR(same.Z, 108.70, 0.01);
    // D65 to D50, worked by hand from the Bradford rows, the white ratios and the 0.98 power;
    // the second colour has a negative blue cone response, which keeps its sign.
    const colorXYZ d50(96.42, 100.0, 82.49);
    struct Case { colorXYZ in, out; };
    const Case cases[] = {{colorXYZ(40, 30, 20), colorXYZ(41.429457, 30.465833, 15.595802)},
                          {colorXYZ(40, 30, -5), colorXYZ(42.540743, 30.845449, -3.917973)}};
    for (const Case& c : cases) {
        const colorXYZ got = M::adaptXYZ2XYZ(c.in, kD65, d50);
        EXPECT_NEAR(got.X, c.out.X, 1e-5);
        EXPECT_NEAR(got.Y, c.out.Y, 1e-5);
        EXPECT_NEAR(got.Z, c.out.Z, 1e-5);
    }

    // White stays just below 1 in red: with the coefficients of the dark case below, the linear
    // value is 3.07962 - 1.54 - 0.54331 = 0.99631, which the sRGB curve turns into 0.99838.
    const colorRGB white = M::XYZ_D652sRGB8Bit(kD65);
    EXPECT_NEAR(white.R, 0.99837, 5e-5);
    EXPECT_EQ(white.G, 1.0);
    EXPECT_EQ(white.B, 1.0);
    // A D65 grey of Y = 20: about 0.4845 in every channel (sRGB of 0.2).
    const colorRGB grey = M::XYZ_D652sRGB8Bit(colorXYZ(19.01, 20.0, 21.776));
    EXPECT_NEAR(grey.R, 0.4845, 3e-3);
    EXPECT_NEAR(grey.G, 0.4845, 3e-3);
    EXPECT_NEAR(grey.B, 0.4845, 3e-3);
    const colorRGB black = M::XYZ_D652sRGB8Bit(colorXYZ(0, 0, 0));
    EXPECT_EQ(black.R + black.G + black.B, 0.0);
    const colorRGB negative = M::XYZ_D652sRGB8Bit(colorXYZ(0, 10, 0)); // R linear < 0
    EXPECT_EQ(negative.R, 0.0);
    // Linear branch: Y 0.1 on grey gives tiny linear values, times 12.92.
    const colorRGB dark = M::XYZ_D652sRGB8Bit(colorXYZ(0.09505, 0.1, 0.10888));
    // Gives about 0.000996, below sRGB's limit of 0.0031308, so the straight part of the curve
    // applies.
    const double linR = 0.0324 * 0.09505 - 0.0154 * 0.1 - 0.00499 * 0.10888;
    EXPECT_NEAR(dark.R, linR * 12.92, 1e-12);

    colorXYZ n(50, 25, 10);
    // Changes its argument in place; Y = 25 makes the factor 4 for all three values.
    M::normalizeXYZ2Y100(n);
    EXPECT_EQ(n.X, 200.0);
    EXPECT_EQ(n.Y, 100.0);
    EXPECT_EQ(n.Z, 40.0);
}

TEST(ColorMath, ChromaAndHue)
{
    // The hue is a percentage of the full circle, not degrees: 90 degrees is 25 and 270 is 75. A
    // colour without chroma gets hue 0.
    struct Case { float a, b, chroma, hue; };
    const Case cases[] = {{0, 0, 0, 0}, {0, 5, 5, 25}, {0, -5, 5, 75}, {-1, 0, 1, 50},
                          {3, 4, 5, 53.1301f * 0.27777777f}, {-3, -4, 5, (180 + 53.1301f) * 0.27777777f},
                          {3, -4, 5, (360 - 53.1301f) * 0.27777777f}};
    for (const Case& c : cases) {
        // Starting at -1, which no case expects, shows an output that was not written.
        float chroma = -1, hue = -1;
        M::ab2ch(c.a, c.b, &chroma, &hue);
        EXPECT_NEAR(chroma, c.chroma, 1e-5) << c.a << " " << c.b;
        EXPECT_NEAR(hue, c.hue, 2e-4) << c.a << " " << c.b;
    }
}

TEST(ColorMath, MatrixInverse)
{
    const double m[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}};
    // Expanded along the first row: 2 * (3 * 4 - 0 * 1) = 24, nothing for the 0, and 1 * (1 * 1 -
    // 3 * 0) = 1, together 25.
    EXPECT_DOUBLE_EQ(determinant(m), 2 * 12 - 0 + 1 * 1);
    // Row 1 and column 2, counted from 0, are left out, which leaves {2, 0} and {0, 1}.
    EXPECT_DOUBLE_EQ(determinantOfMinor(1, 2, m), 2 * 1 - 0 * 0);
    double inv[3][3];
    ASSERT_TRUE(inverse(m, inv));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k)
                v += m[i][k] * inv[k][j];
            EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-12);
        }
    // The determinant of these diagonal matrices is their first entry. 0.005 and -0.005 are
    // refused as too close to zero, 0.01 is still inverted.
    const double small[3][3] = {{0.005, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_FALSE(inverse(small, inv));
    const double justEnough[3][3] = {{0.01, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_TRUE(inverse(justEnough, inv));
    const double negative[3][3] = {{-0.005, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_FALSE(inverse(negative, inv));
}

TEST(ColorMath, DeltaE2000WorkedPairs)
{
    EXPECT_NEAR(M::DeltaE2000(colorLab(50, 2.6772, -79.7751), colorLab(50, 0, -82.7485)), 2.0424, 5e-5);
    // The hues are 0 and 270 degrees, so the difference has to be taken the short way round, as
    // 90.
    EXPECT_NEAR(M::DeltaE2000(colorLab(50, 2.5, 0), colorLab(50, 0, -2.5)), 4.3065, 5e-5);
    const colorLab a(61, -12, 33), b(40, 20, -10);
    EXPECT_EQ(M::DeltaE2000(a, a), 0.0f);
    EXPECT_EQ(M::DeltaE2000(a, b), M::DeltaE2000(b, a));
}

// The published test pairs agree within the precision that single-precision chromas and
// hues and the constant 3.14159 allow.
TEST(ColorMath, DeltaE2000PublishedPairs)
{
    std::ifstream in(TestData("ciede2000-pairs.csv"));
    ASSERT_TRUE(in);
    std::string line;
    int pairs = 0;
    double worst = 0;
    while (std::getline(in, line)) {
        // Skips blank lines, remarks and the heading; data rows begin with a number.
        if (line.empty() || line[0] == '#' || line[0] == 'L')
            continue;
        std::istringstream row(line);
        // The file uses decimal points, whatever the global locale is.
        row.imbue(std::locale::classic());
        double v[7];
        char comma;
        // Seven numbers with six commas between them: two Lab colours and the expected difference.
        // A failed read sticks to the stream, so one check after the loop is enough.
        for (int i = 0; i < 7; ++i) {
            row >> v[i];
            if (i < 6)
                row >> comma;
        }
        ASSERT_FALSE(row.fail()) << line;
        const float d = M::DeltaE2000(colorLab(v[0], v[1], v[2]), colorLab(v[3], v[4], v[5]));
        worst = std::max(worst, std::fabs(d - v[6]));
        EXPECT_NEAR(d, v[6], 2e-4) << line;
        ++pairs;
    }
    // Without the count, a file with missing rows would pass unnoticed.
    EXPECT_EQ(pairs, 34);
    std::printf("CIEDE2000: largest difference from the published values %.6f\n", worst);
    EXPECT_LT(worst, 1.5e-4);
}

TEST(ColorMath, SpectraToXYZ)
{
    const Observer2 o;
    const colorSpectrum d65 = M::calcIlluminantSpectrum(IllumD65);
    // The sum over the illuminant has no fixed scale, so it is brought to Y = 100 before the
    // comparison.
    colorXYZ white = M::spectrum2XYZ(o.x, o.y, o.z, d65);
    M::normalizeXYZ2Y100(white);
    EXPECT_NEAR(white.X, 95.047, 0.01);
    EXPECT_NEAR(white.Z, 108.883, 0.01);
    const float one[] = {1, 1};
    // Reflects everything at each wavelength, so it has to look like the illuminant's white. Two
    // samples suffice for a constant curve.
    const colorSpectrum perfect(one, 2, 300, 600);
    const colorXYZ r = M::remissiveSpectrum2XYZ(o.x, o.y, o.z, perfect, d65);
    EXPECT_NEAR(r.Y, 100.0, 1e-3);
    EXPECT_NEAR(r.X, white.X, 1e-2);
    const colorXYZ half = M::remissiveSpectrum2XYZ(o.x, o.y, o.z, perfect / 2.0f, d65);
    EXPECT_NEAR(half.Y, 50.0, 1e-3);
}

TEST(ColorMath, SpectralReconstruction)
{
    const Observer2 o;
    const colorSpectrum d50 = M::calcIlluminantSpectrum(IllumD50);
    const colorXYZ target(30, 25, 12);
    // Many spectra give the same XYZ, so the result is not compared with a spectrum but turned
    // back into XYZ under the same light and observer.
    const colorSpectrum s = M::XYZ2Spectral(target, d50, o.x, o.y, o.z);
    ASSERT_GT(s.numEntries(), 0u);
    const colorXYZ got = M::remissiveSpectrum2XYZ(o.x, o.y, o.z, s, d50);
    EXPECT_NEAR(got.X, target.X, 0.05);
    EXPECT_NEAR(got.Y, target.Y, 0.05);
    EXPECT_NEAR(got.Z, target.Z, 0.05);
    for (unsigned i = 0; i < s.numEntries(); ++i)
        EXPECT_TRUE(std::isfinite(s.entry(i)));
    // A zero illuminant sample would divide by zero: that sample becomes 0.
    colorSpectrum dark(d50);
    dark.setEntry(0, 0.0f);
    const colorSpectrum guarded = M::XYZ2Spectral(target, dark, o.x, o.y, o.z);
    EXPECT_EQ(guarded.lMin(), 300u);
    EXPECT_EQ(guarded.entry(0), 0.0f);
    // A sample further on is not zero: the guard blanks the dark sample and not the whole
    // spectrum.
    EXPECT_NE(guarded.entry(100), 0.0f);
    // Degenerate observers: an empty spectrum.
    const colorSpectrum zero(nullptr, 10, 400, 10);
    // With one and the same curve for all three channels, the equations for X, Y and Z cannot be
    // told apart and have no single solution.
    EXPECT_EQ(M::XYZ2Spectral(target, d50, zero, zero, zero).numEntries(), 0u);

    const colorSpectrum it = M::XYZ2SpectralIterative(target, d50, o.x, o.y, o.z);
    EXPECT_EQ(it.numEntries(), o.y.numEntries());
    const colorXYZ itXYZ = M::remissiveSpectrum2XYZ(o.x, o.y, o.z, it, d50);
    // The tolerance is 1.0, against 0.05 for the direct method above.
    EXPECT_NEAR(itXYZ.Y, target.Y, 1.0);

    // A saturated colour whose minimum-norm spectrum goes negative: lifted with a small error.
    const colorXYZ green(15, 30, 5);
    // Makes sure that the colour needs lifting; otherwise the checks below would prove nothing
    // about it.
    ASSERT_LT(M::XYZ2Spectral(green, d50, o.x, o.y, o.z).findMinValue(), 0.0f);
    double dE = -1;
    const colorSpectrum positive = M::XYZ2PositiveSpectral(dE, green, d50, o.x, o.y, o.z);
    EXPECT_GE(positive.findMinValue(), 0.0f);
    // A dE above 0 shows that lifting the spectrum shifted the colour, and the limit of 5 bounds
    // the shift.
    EXPECT_GT(dE, 0.0);
    EXPECT_LT(dE, 5.0);
    std::printf("positive reconstruction: dE %.4f\n", dE);
}

TEST(ColorMath, MakeSpectrumPositiveShortCuts)
{
    const Observer2 o;
    const colorSpectrum e = M::calcIlluminantSpectrum(IllumE);
    const float s[] = {0.2f, 0.5f, 0.3f};
    const colorSpectrum nonNegative(s, 3, 400, 100);
    double dE = -1;
    // A spectrum without negative values is handed back unchanged, and dE is set to exactly 0.
    const colorSpectrum same = M::makeSpectrumPositive(dE, e, o.x, o.y, o.z, e, nonNegative);
    EXPECT_EQ(dE, 0.0);
    EXPECT_TRUE(same == nonNegative);
    // With an empty spectrum in place of the second e, the input also comes back unchanged, but dE
    // is set to the marker 999.9 and is no measured difference.
    const colorSpectrum nothing = M::makeSpectrumPositive(dE, e, o.x, o.y, o.z, colorSpectrum(), nonNegative);
    EXPECT_EQ(dE, 999.9);
    EXPECT_TRUE(nothing == nonNegative);
}

} // namespace

} // namespace file_ColorMathTest
