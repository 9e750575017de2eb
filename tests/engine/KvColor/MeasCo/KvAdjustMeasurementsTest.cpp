#include <gtest/gtest.h>

#include <cmath>

#include "support/AnalyticDeviceModels.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/MeasCo/KvAdjustMeasurements.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

namespace file_KvAdjustMeasurementsTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");

// A 3^4 CMYK chart (levels 0, 50, 100) measured on the analytic press, and the column of a
// patch.
class AdjustMeasurements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AnalyticCMYKModel press;
        fDevice = KvMatrix(4, 81, kCMYK);
        fMeasured = KvMatrix(3, 81, kLab);
        for (int i = 0; i < 81; ++i)
        {
            KvVector x(4, kCMYK);
            for (int c = 0, j = i; c < 4; ++c, j /= 3)
                x[c] = 50.0 * (j % 3);
            fDevice.SetColVector(i, x);
            // The press's black turns reddish in its mid tones (neutral at 0 and 100) ...
            KvVector lab = press.Transform(x);
            lab[1] += 8.0 * std::sin(M_PI * x[3] / 100.0);
            // ... and lifts the dark three-ink colours in its mid tones.
            if (x[0] + x[1] + x[2] >= 250) lab[0] += 20.0 * std::sin(M_PI * x[3] / 100.0);
            fMeasured.SetColVector(i, lab);
        }
        // Its solid black partly covers the inks below: full-black patches lie halfway to
        // black alone (an opaque black, unlike the press's multiplying inks).
        const KvVector blackAlone = fMeasured.GetColVector(Patch(0, 0, 0, 100));
        for (int i = Patch(0, 0, 0, 100) + 1; i < 81; ++i)
            fMeasured.SetColVector(i, (fMeasured.GetColVector(i) + blackAlone) * 0.5);
        fPaper = KvCIEConversion(kXYZ, fMeasured.GetColVector(Patch(0, 0, 0, 0)));
    }

    static int Patch(int c, int m, int y, int k)
    {
        return c / 50 + 3 * (m / 50) + 9 * (y / 50) + 27 * (k / 50);
    }

    // A result column as XYZ adapted to D50 by XYZ scaling, the space the modes work in.
    KvVector Adapted(const KvMatrix& result, int i) const
    {
        KvVector x = KvCIEConversion(kXYZ, result.GetColVector(i));
        const KvVector d50 = D50XYZ();
        for (int c = 0; c < 3; ++c)
            x[c] *= d50[c] / fPaper[c];
        return x;
    }

    KvMatrix fDevice, fMeasured;
    KvVector fPaper;
};

double Length(const KvVector& v)
{
    return std::sqrt(v * v);
}

// |u x v| / (|u| |v|): 0 for parallel vectors.
double Sine(const KvVector& u, const KvVector& v)
{
    const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2],
                 z = u[0] * v[1] - u[1] * v[0];
    return std::sqrt(x * x + y * y + z * z) / (Length(u) * Length(v));
}

TEST_F(AdjustMeasurements, ModelledColoursWithoutAMode)
{
    const KvMatrix plain = KvAdjustMeasurements(fDevice, fMeasured, 0, nullptr);
    ASSERT_EQ(plain.GetType(), kLab);
    ASSERT_EQ(plain.Width(), 81);
    // The point model passes through the data: the modelled colours are the measured ones.
    for (int i = 0; i < 81; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(plain(c, i), fMeasured(c, i), 0.05) << "patch " << i;
    const KvMatrix other = KvAdjustMeasurements(fDevice, fMeasured, 6, nullptr);
    for (int i = 0; i < 81; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(other(c, i), plain(c, i));

    // XYZ measurements come back as XYZ.
    const KvMatrix xyz =
        KvAdjustMeasurements(fDevice, KvCIEConversionMatrix(kXYZ, fMeasured), 0, nullptr);
    EXPECT_EQ(xyz.GetType(), kXYZ);
    EXPECT_NEAR(xyz(1, Patch(0, 0, 0, 0)), fPaper[1], 0.05);
}

TEST_F(AdjustMeasurements, PatchesWithoutBlackKeepTheirColourInEveryMode)
{
    const KvMatrix plain = KvAdjustMeasurements(fDevice, fMeasured, 0, nullptr);
    for (long mode = 1; mode <= 5; ++mode)
    {
        const KvMatrix r = KvAdjustMeasurements(fDevice, fMeasured, mode, nullptr);
        for (int i = 0; i < 27; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(r(c, i), plain(c, i), 1e-6) << "mode " << mode << " patch " << i;
            }
        }
        // Solid black over nothing: mode 5 lands on its own full-black colour.
        if (mode == 5)
        {
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(r(c, Patch(50, 0, 100, 100)), plain(c, Patch(50, 0, 100, 100)), 1e-6);
            }
        }
    }
}

TEST_F(AdjustMeasurements, BlackTintsByMode)
{
    const KvMatrix plain = KvAdjustMeasurements(fDevice, fMeasured, 0, nullptr);
    const KvVector P = Adapted(plain, Patch(0, 0, 0, 0));
    const KvVector K = Adapted(plain, Patch(0, 0, 0, 100));
    const KvMatrix mix = KvAdjustMeasurements(fDevice, fMeasured, kKvBlackOverprintMix, nullptr);
    const KvMatrix gray = KvAdjustMeasurements(fDevice, fMeasured, kKvBlackOverprintGray, nullptr);
    const KvMatrix neutral =
        KvAdjustMeasurements(fDevice, fMeasured, kKvBlackOverprintNeutral, nullptr);
    const KvMatrix perfect =
        KvAdjustMeasurements(fDevice, fMeasured, kKvBlackOverprintPerfect, nullptr);

    // Black alone on paper: mode 1 keeps the modelled tint, mode 2 moves it onto the line
    // from solid black to paper, mode 3 onto the paper's chromaticity; all keep X + Y + Z.
    const int half = Patch(0, 0, 0, 50);
    const KvVector a = Adapted(plain, half);
    ASSERT_GT(Sine(a - K, P - K), 1e-3) << "the press's half black should be off the line";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mix(c, half), plain(c, half), 1e-6);
    const KvVector g = Adapted(gray, half);
    EXPECT_LT(Sine(g - K, P - K), 1e-6);
    EXPECT_NEAR(g.Sum(), a.Sum(), 1e-6);
    const KvVector nt = Adapted(neutral, half);
    EXPECT_LT(Sine(nt, P), 1e-6);
    EXPECT_NEAR(nt.Sum(), a.Sum(), 1e-6);

    // Black over colour: mode 4 takes the chromaticity of the colour without black, every
    // mode keeps X + Y + Z, and the overprint modes change the colour.
    for (int i = 27; i < 81; ++i)
    {
        const KvVector modelled = Adapted(plain, i);
        const KvVector c0 = Adapted(plain, i % 27);
        EXPECT_LT(Sine(Adapted(perfect, i), c0), 1e-6) << "patch " << i;
        for (const KvMatrix* r : {&mix, &gray, &neutral, &perfect})
            EXPECT_NEAR(Adapted(*r, i).Sum(), modelled.Sum(), 1e-6 * modelled.Sum())
                << "patch " << i;
    }
    const int over = Patch(50, 50, 50, 50);
    EXPECT_GT(Length(Adapted(mix, over) - Adapted(plain, over)), 0.01);

    // Worked from the modelled colours at the chart's points: the black's opacity from
    // paper, solid black, CMY and CMYK solids; half of it as the amount mixed over the
    // colour without black; the result scaled to the modelled X + Y + Z.
    const KvVector cmy = Adapted(plain, Patch(100, 100, 100, 0));
    const KvVector four = Adapted(plain, Patch(100, 100, 100, 100));
    const double opacity = KvSubstractiveInkTrafo::CalcSpotColorOpacity(K, P, cmy, four) * 0.01;
    ASSERT_GT(opacity, 0.001);
    KvMixInkTrafo mixer;
    const KvVector c0 = Adapted(plain, Patch(50, 50, 50, 0));
    const KvVector tint = Adapted(plain, half);
    KvVector expected = mixer.MixColorsSubstractive(c0, tint, P, 50 * opacity, K, 0.0);
    const KvVector modelled = Adapted(plain, over);
    expected *= modelled.Sum() / expected.Sum();
    const KvVector got = Adapted(mix, over);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], expected[c], 1e-6);

    // Mode 5: the modelled colour rescaled to the X + Y + Z between no and full black,
    // weighted by its distances to both (no change for a colour that lies component by
    // component between the two; this chart's reddish mid black does not everywhere).
    const KvMatrix brightness =
        KvAdjustMeasurements(fDevice, fMeasured, kKvBlackOverprintBrightness, nullptr);
    int changed = 0;
    for (int i = Patch(0, 0, 0, 50); i < Patch(0, 0, 0, 100); ++i)
    {
        const KvVector a = Adapted(plain, i), none = Adapted(plain, i - 27),
                       full = Adapted(plain, i + 27);
        double d0 = 0, d1 = 0;
        for (int c = 0; c < 3; ++c)
        {
            d0 += std::fabs(a[c] - none[c]);
            d1 += std::fabs(a[c] - full[c]);
        }
        const double sum = none.Sum() + (full.Sum() - none.Sum()) * d0 / (d0 + d1);
        const KvVector b = Adapted(brightness, i);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(b[c], a[c] * sum / a.Sum(), 1e-6) << "patch " << i;
        if (std::fabs(sum - a.Sum()) > 0.01) ++changed;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(AdjustMeasurements, RefusalsAndCancel)
{
    class Counting : public KvProgress
    {
    public:
        void DoProgress(double) override { ++fReports; }
        int fReports = 0;
    } counting;
    KvMatrix cmy(3, 2, KvSig("CMY "));
    cmy.Fill(0.0);
    EXPECT_EQ(ErrorOf([&] { KvAdjustMeasurements(cmy, KvMatrix(3, 2, kLab), 1, &counting); }), 10u);
    EXPECT_EQ(counting.fReports, 0);

    class Cancelling : public KvProgress
    {
    public:
        void DoProgress(double) override { throw KvError(56, "cancelled", __FILE__, __LINE__); }
    } cancel;
    EXPECT_EQ(ErrorOf([&] { KvAdjustMeasurements(fDevice, fMeasured, 1, &cancel); }), 56u);

    KvAdjustMeasurements(fDevice, fMeasured, 2, &counting);
    EXPECT_GE(counting.fReports, 2);
}
} // namespace

} // namespace file_KvAdjustMeasurementsTest
