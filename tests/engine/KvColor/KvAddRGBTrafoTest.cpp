#include "KvColor/KvAddRGBTrafo.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvColors.h"
#include "KvColor/KvRealColorTrafo.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvAddRGBTrafoTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");

// A curve as the value it was set from: the exponent of a gamma, else the curve code.
double CurveCode(const KvCurveLinearization& c)
{
    return c.GetDim() == 1 ? c.GetInterpolationCurve()[0] : c.GetDim();
}
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kCMYK = KvSig("CMYK");

KvVector XYZ(double x, double y, double z)
{
    return KvVector(3, kXYZ, x, y, z);
}

KvVector RGB(double r, double g, double b)
{
    return KvVector(3, kRGB, r, g, b);
}

const KvVector kD50 = XYZ(96.42, 100.0, 82.49);

void ExpectVector(const KvVector& v, const KvVector& expected, double tol)
{
    ASSERT_EQ(v.GetDim(), expected.GetDim());
    for (int i = 0; i < v.GetDim(); ++i)
        EXPECT_NEAR(v[i], expected[i], tol) << "channel " << i;
}

} // namespace

TEST(KvRGBXYZMatrixTrafo, NewModelUsesTheFixedColorantsAndMapsWhiteAndBlack)
{
    KvRGBXYZMatrixTrafo model;
    KvVector r, g, b;
    model.GetXYZColorants(r, g, b);
    ExpectVector(r, XYZ(42.65, 22.61, 1.16), 1e-9);
    ExpectVector(g, XYZ(36.95, 68.66, 9.51), 1e-9);
    ExpectVector(b, XYZ(16.82, 8.73, 71.82), 1e-9);
    ExpectVector(model.GetXYZBlack(), XYZ(0, 0, 0), 0.0);

    const KvVector white = model.Convert(kXYZ, RGB(255, 255, 255));
    EXPECT_EQ(white.GetType(), kXYZ);
    ExpectVector(white, kD50, 1e-9);
    ExpectVector(model.Convert(kXYZ, RGB(0, 0, 0)), XYZ(0, 0, 0), 1e-12);
    // Linear: half RGB is half the white (no tone curve in the matrix model).
    ExpectVector(model.Convert(kXYZ, RGB(127.5, 127.5, 127.5)), kD50 * 0.5, 1e-9);
    ExpectVector(model.Convert(kXYZ, RGB(255, 0, 0)), XYZ(42.65, 22.61, 1.16), 1e-9);
}

TEST(KvRGBXYZMatrixTrafo, SetBlackRescalesColorantsAroundTheNewBlack)
{
    KvRGBXYZMatrixTrafo model;
    model.SetBlack(XYZ(1, 1, 1));
    ExpectVector(model.GetXYZBlack(), XYZ(1, 1, 1), 0.0);
    const KvVector black = model.Convert(kXYZ, RGB(0, 0, 0));
    EXPECT_DOUBLE_EQ(black[0], 1.0);
    EXPECT_DOUBLE_EQ(black[1], 1.0);
    EXPECT_DOUBLE_EQ(black[2], 1.0);
    ExpectVector(model.Convert(kXYZ, RGB(255, 255, 255)), kD50, 1e-9);
    ExpectVector(model.GetXYZWhite(), kD50, 1e-9);
    // Each colorant less the black is the old one scaled to white - black: the
    // factors solve M g = D50 - (1, 1, 1) for the fixed colorants M.
    KvVector r, g, b;
    model.GetXYZColorants(r, g, b);
    ExpectVector(r + g + b - XYZ(3, 3, 3), kD50 - XYZ(1, 1, 1), 1e-9);
    // The compensated matrix round-trips device values, dark ones included.
    for (double v : {0.0, 3.0, 20.0, 128.0, 255.0})
    {
        const KvVector rgb = RGB(v, v * 0.5, 255 - v);
        ExpectVector(model.Convert(kRGB, model.Convert(kXYZ, rgb)), rgb, 1e-9);
    }
}

TEST(KvRGBXYZMatrixTrafo, Scale2WhiteKeepsTheBlacksShareOfTheWhite)
{
    KvRGBXYZMatrixTrafo model;
    model.SetBlack(XYZ(1, 1, 1));
    model.Scale2White(kD50 * 2.0);
    ExpectVector(model.GetXYZBlack(), XYZ(2, 2, 2), 1e-12);
    ExpectVector(model.GetXYZWhite(), kD50 * 2.0, 1e-9);
    ExpectVector(model.Convert(kXYZ, RGB(255, 255, 255)), kD50 * 2.0, 1e-9);

    // A colour temperature gives the white of that daylight.
    KvRGBXYZMatrixTrafo warm;
    warm.Scale2White(5000.0);
    ExpectVector(warm.GetXYZWhite(), KvSpectralConversion::Temperatur2XYZ(5000.0, Observer2Deg()),
                 1e-9);
}

// A white without positive finite X, Y and Z (a zero or negative colour temperature, a
// NaN, XYZ zero, a Lab black) would make the model answer NaN: refused, model unchanged.
TEST(KvRGBXYZMatrixTrafo, WhitesThatAreNoWhitesAreRefused)
{
    const double nan = std::nan("");
    const struct
    {
        const char* what;
        double temperature; // used when white is empty
        KvVector white;
    } cases[] = {
        {"0 K", 0.0, KvVector()},
        {"-5000 K", -5000.0, KvVector()},
        {"NaN K", nan, KvVector()},
        {"infinite K", HUGE_VAL, KvVector()},
        {"XYZ 0", 0.0, XYZ(0, 0, 0)},
        {"XYZ negative", 0.0, XYZ(-5, -5, -5)},
        {"Y 0", 0.0, XYZ(96.42, 0, 82.49)},
        {"XYZ NaN", 0.0, XYZ(96.42, nan, 82.49)},
        {"XYZ infinite", 0.0, XYZ(HUGE_VAL, 100, 82.49)},
        {"Lab 0", 0.0, KvVector(3, kLab, 0.0, 0.0, 0.0)},
    };
    for (const auto& c : cases)
    {
        KvRGBXYZMatrixTrafo model;
        model.SetBlack(XYZ(1, 1, 1));
        if (c.white.GetDim() == 0)
            EXPECT_EQ(ErrorOf([&] { model.Scale2White(c.temperature); }), 3UL) << c.what;
        else
        {
            EXPECT_EQ(ErrorOf([&] { model.Scale2White(c.white); }), 3UL) << c.what;
            EXPECT_EQ(ErrorOf([&] { model.SetWhiteRef(c.white, KvWhiteXYZTrafo::kAdaptBradford); }),
                      3UL)
                << c.what;
        }
        ExpectVector(model.GetXYZWhite(), kD50, 1e-9);
        ExpectVector(model.GetXYZBlack(), XYZ(1, 1, 1), 1e-12);
        ExpectVector(model.Convert(kXYZ, RGB(128, 64, 200)),
                     KvRGBXYZMatrixTrafo().Convert(kXYZ, RGB(128, 64, 200)), 1.0);
    }
    // A low but positive temperature still has a light: accepted.
    KvRGBXYZMatrixTrafo warm;
    warm.Scale2White(1000.0);
    EXPECT_GT(warm.GetXYZWhite()[1], 0.0);
}

TEST(KvRGBXYZMatrixTrafo, SetColorantsStoresThemAsGiven)
{
    KvRGBXYZMatrixTrafo model;
    const KvVector r = XYZ(40, 20, 2), g = XYZ(30, 60, 10), b = XYZ(20, 10, 60);
    model.SetColorants(r, g, b);
    KvVector r2, g2, b2;
    model.GetXYZColorants(r2, g2, b2);
    EXPECT_EQ(r2, r);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(b2, b);
    ExpectVector(model.GetXYZWhite(), XYZ(90, 90, 72), 1e-12);
    ExpectVector(model.Convert(kXYZ, RGB(255, 255, 255)), XYZ(90, 90, 72), 1e-9);
    ExpectVector(model.Convert(kXYZ, RGB(0, 255, 0)), g, 1e-9);

    // Colorants in Lab are converted to XYZ first.
    model.SetColorants(KvColorConversion(kLab, r), g, b);
    model.GetXYZColorants(r2, g2, b2);
    EXPECT_EQ(r2.GetType(), kXYZ);
    ExpectVector(r2, r, 1e-9);
}

TEST(KvRGBXYZMatrixTrafo, ConvertChoosesTheDirectionFromTheColour)
{
    KvRGBXYZMatrixTrafo model;
    EXPECT_EQ(model.Convert(0, KvVector(3, kLab, 50, 10, 10)).GetType(), kRGB);
    EXPECT_EQ(model.Convert(0, RGB(10, 20, 30)).GetType(), kXYZ);
    const KvVector cmyk(4, kCMYK, 10, 20, 30, 40);
    EXPECT_EQ(model.Convert(0, cmyk), cmyk);
    // Other types go through the model's RGB step: Lab of RGB white is L* 100.
    ExpectVector(model.Convert(kLab, RGB(255, 255, 255)), KvVector(3, kLab, 100, 0, 0), 1e-6);
}

TEST(KvRGBXYZMatrixTrafo, Clipping)
{
    KvRGBXYZMatrixTrafo model;
    model.SetRGBClipping(true);
    ExpectVector(model.Convert(kXYZ, RGB(300, -5, 0)), XYZ(42.65, 22.61, 1.16), 1e-9);
    ExpectVector(model.Convert(kRGB, XYZ(200, 0, 0)),
                 RGB(255, 0, model.Convert(kRGB, XYZ(200, 0, 0))[2]), 1e-9);
    model.SetRGBClipping(false);
    model.SetXYZClipping(true);
    const KvVector x = model.Convert(kXYZ, RGB(600, 600, 600));
    EXPECT_DOUBLE_EQ(x.Max(), 200.0);
    EXPECT_DOUBLE_EQ(model.Convert(kXYZ, RGB(0, 0, 255))[0], 16.82);
    EXPECT_GE(model.Convert(kXYZ, RGB(-50, 0, 0)).Min(), 0.0);
}

TEST(KvRGBXYZBaseTrafo, StrategiesAndMissingStrategy)
{
    KvRGBXYZBaseTrafo model;
    EXPECT_EQ(model.GetTrafo(), nullptr);
    EXPECT_EQ(ErrorOf([&] { model.Convert(kXYZ, RGB(1, 2, 3)); }), 1UL);
    EXPECT_EQ(ErrorOf([&] { model.Convert(kRGB, kD50); }), 1UL);

    // The plain offset strategy: XYZ = M rgb + black, greys keep the black's tint.
    model.SetTrafo(new KvRGBXYZMatrixOffsetTrafo(), true);
    model.SetBlack(XYZ(2, 1, 1));
    ExpectVector(model.Convert(kXYZ, RGB(0, 0, 0)), XYZ(2, 1, 1), 1e-12);
    ExpectVector(model.Convert(kXYZ, RGB(255, 255, 255)), kD50, 1e-9);
    const KvMatrix m = model.GetTrafo()->GetRGB2XYZMatrix();
    const KvMatrix inv = model.GetTrafo()->GetXYZ2RGBMatrix();
    EXPECT_TRUE((m * inv).IsUnit(1e-12));
    // Mid grey: half of (white - black) above the black.
    ExpectVector(model.Convert(kXYZ, RGB(127.5, 127.5, 127.5)),
                 XYZ(2, 1, 1) + (kD50 - XYZ(2, 1, 1)) * 0.5, 1e-9);

    // The compensating strategy keeps mid greys on the white's chromaticity (neutral
    // black) yet gives the measured black at RGB 0.
    KvRGBXYZMatrixTrafo bpc;
    bpc.SetBlack(XYZ(2, 1, 1));
    const auto* strategy = static_cast<KvRGBXYZMatrixBPCTrafo*>(bpc.GetTrafo());
    const KvVector N = strategy->GetNeutralBlack();
    ExpectVector(N, kD50 * (4.0 / (96.42 + 100 + 82.49)), 1e-12);
    ExpectVector(bpc.Convert(kXYZ, RGB(0, 0, 0)), XYZ(2, 1, 1), 1e-12);
    ExpectVector(bpc.Convert(kXYZ, RGB(127.5, 127.5, 127.5)), N + (kD50 - N) * 0.5, 1e-9);
}

TEST(KvRGBXYZBaseTrafo, SetColorsPicksTheReferencePatches)
{
    // Measurements made through a source model with its own colorants and black.
    KvRGBXYZMatrixTrafo source;
    source.SetColorants(XYZ(45, 23, 2), XYZ(35, 70, 12), XYZ(17, 8, 70));
    source.SetBlack(XYZ(0.8, 0.9, 0.7));
    // The primaries, black and white among patches that lie near them.
    const double patches[][3] = {{128, 128, 128}, {255, 0, 0}, {0, 0, 0},    {0, 255, 0},
                                 {255, 255, 255}, {0, 0, 255}, {200, 10, 10}};
    KvMatrix device(3, 7, kRGB), measured(3, 7, kLab);
    for (int i = 0; i < 7; ++i)
    {
        const KvVector rgb = RGB(patches[i][0], patches[i][1], patches[i][2]);
        device.SetColVector(i, rgb);
        measured.SetColVector(i, KvColorConversion(kLab, source.Convert(kXYZ, rgb)));
    }

    // SetColorants, SetBlack, Scale2White in this order: the white is the measured
    // one; the black, set while the white was still the plain sum of the measured
    // primaries, keeps its share of that white and so shrinks by the ratio of the
    // sums.
    KvVector r, g, b;
    source.GetXYZColorants(r, g, b);
    const KvVector K = XYZ(0.8, 0.9, 0.7);
    const KvVector W = source.GetXYZWhite();
    const KvVector expectedBlack = K * (W.Sum() / (r + g + b).Sum());

    KvRGBXYZMatrixTrafo model;
    model.SetColors(device, measured);
    ExpectVector(model.GetXYZWhite(), W, 1e-9);
    ExpectVector(model.GetXYZBlack(), expectedBlack, 1e-9);
    ExpectVector(model.Convert(kXYZ, RGB(0, 0, 0)), expectedBlack, 1e-9);

    KvRGBXYZMatrixTrafo copy;
    copy.SetColors(source);
    ExpectVector(copy.GetXYZWhite(), W, 1e-9);
    ExpectVector(copy.GetXYZBlack(), expectedBlack, 1e-9);
    KvVector r2, g2, b2;
    copy.GetXYZColorants(r2, g2, b2);
    KvVector r3, g3, b3;
    model.GetXYZColorants(r3, g3, b3);
    ExpectVector(r2, r3, 1e-9);
    ExpectVector(b2, b3, 1e-9);
}

TEST(KvRGBXYZBaseTrafo, SetWhiteRefAdaptsToTheNewWhite)
{
    KvRGBXYZMatrixTrafo model;
    const KvVector d65 = XYZ(95.047, 100.0, 108.883);
    model.SetWhiteRef(d65, KvWhiteXYZTrafo::kAdaptBradford);
    ExpectVector(model.GetXYZWhite(), d65, 1e-9);
    ExpectVector(model.Convert(kXYZ, RGB(255, 255, 255)), d65, 1e-9);
    // The red is the Bradford-adapted fixed red, rescaled; it stays reddish.
    KvVector r, g, b;
    model.GetXYZColorants(r, g, b);
    EXPECT_GT(r[0], r[1]);
    EXPECT_GT(r[1], r[2]);
}

TEST(KvScale2White, ScalesToTheWhiteAndKeepsTypes)
{
    KvVector r = XYZ(40, 20, 2), g = KvColorConversion(kLab, XYZ(30, 60, 10)), b = XYZ(20, 10, 60);
    Scale2White(r, g, b, kD50);
    EXPECT_EQ(g.GetType(), kLab);
    ExpectVector(r + KvColorConversion(kXYZ, g) + b, kD50, 1e-9);
    // Each is a multiple of what it was.
    EXPECT_NEAR(r[0] / 40.0, r[1] / 20.0, 1e-12);

    KvVector x = XYZ(1, 2, 3), y = XYZ(2, 4, 6), z = XYZ(0, 1, 0);
    EXPECT_EQ(ErrorOf([&] { Scale2White(x, y, z, kD50); }), 24UL);
}

TEST(KvRGBXYZCurveTrafo, GammaCurves)
{
    KvRGBXYZCurveTrafo model;
    EXPECT_EQ(CurveCode(model.GetCurve(0)), 2.0);
    // Default gamma 2 on the fixed colorants.
    const double half = 127.5;
    ExpectVector(model.Convert(kXYZ, RGB(half, half, half)), kD50 * 0.25, 1e-9);

    model.SetGamma(0.25);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(CurveCode(model.GetCurve(i)), 2.0);
    model.SetGamma(0.5);
    EXPECT_DOUBLE_EQ(CurveCode(model.GetCurve(1)), 1.0);
    EXPECT_EQ(ErrorOf([&] { model.SetGamma(1.0); }), 3UL);
    EXPECT_EQ(ErrorOf([&] { model.SetGamma(0.0); }), 3UL);

    // A grey whose linear RGB is 25 % in every channel: gamma 2.
    model.SetGammaByGray50(kD50 * 0.25);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(CurveCode(model.GetCurve(i)), 2.0, 1e-12);
    ExpectVector(model.Convert(kXYZ, RGB(half, half, half)), kD50 * 0.25, 1e-9);

    // The inverse curves round-trip.
    const KvVector rgb = RGB(10, 100, 240);
    ExpectVector(model.Convert(kRGB, model.Convert(kXYZ, rgb)), rgb, 1e-9);

    // A curve given as a whole goes to every channel.
    KvCurveLinearization sampled;
    sampled.SetInterpolationCurve(KvVector(3, 0, 0.0, 0.25, 1.0));
    model.SetCurve(sampled);
    EXPECT_EQ(model.GetCurve(2).GetDim(), 3);
    ExpectVector(model.Convert(kXYZ, RGB(half, half, half)), kD50 * 0.25, 1e-9);
}

TEST(KvRGBXYZCurveTrafo, CalcCurvesFitsGammasToMeasurements)
{
    // Measurements of a model with gamma 2.2 on red, 1.8 on green and blue, the patches in
    // no particular order: the fitted curves reproduce them.
    const double values[] = {255, 64, 0, 128, 192, 32};
    KvMatrix device(3, 6, kRGB), measured(3, 6, kXYZ);
    for (int c = 0; c < 6; ++c)
    {
        const double v = values[c];
        const KvVector rgb = RGB(v, 255 - v, v);
        // green and blue through gamma 1.8, red through 2.2
        KvVector linear = RGB(255 * std::pow(v / 255, 2.2), 255 * std::pow((255 - v) / 255, 1.8),
                              255 * std::pow(v / 255, 1.8));
        KvRGBXYZMatrixTrafo matrix;
        const KvVector xyz = matrix.Convert(kXYZ, linear);
        for (int k = 0; k < 3; ++k)
        {
            device(k, c) = rgb[k];
            measured(k, c) = xyz[k];
        }
    }
    KvRGBXYZCurveTrafo model;
    model.CalcCurves(device, measured);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(model.GetCurve(k).GetDim(), 256) << k;
    // At the samples (i / 255) the fitted gammas are exact.
    const double half = 128.0 / 255, quarter = 64.0 / 255;
    EXPECT_NEAR(model.GetCurve(0).Linearize(half), std::pow(half, 2.2), 1e-9);
    EXPECT_NEAR(model.GetCurve(1).Linearize(half), std::pow(half, 1.8), 1e-9);
    EXPECT_NEAR(model.GetCurve(2).Linearize(quarter), std::pow(quarter, 1.8), 1e-9);
    const KvVector rgb = RGB(100, 50, 200);
    KvRGBXYZMatrixTrafo matrix;
    ExpectVector(model.Convert(kXYZ, rgb),
                 matrix.Convert(kXYZ, RGB(255 * model.GetCurve(0).Linearize(100.0 / 255),
                                          255 * model.GetCurve(1).Linearize(50.0 / 255),
                                          255 * model.GetCurve(2).Linearize(200.0 / 255))),
                 1e-9);

    // Without a patch strictly between black and full: refused, the curves stay.
    KvMatrix ends(3, 3, kRGB), endsXYZ(3, 3, kXYZ);
    const double ramp[] = {0, 255, 255};
    for (int c = 0; c < 3; ++c)
    {
        const KvVector xyz = matrix.Convert(kXYZ, RGB(ramp[c], ramp[c], ramp[c]));
        for (int k = 0; k < 3; ++k)
        {
            ends(k, c) = ramp[c];
            endsXYZ(k, c) = xyz[k];
        }
    }
    EXPECT_EQ(ErrorOf([&] { model.CalcCurves(ends, endsXYZ); }), 3UL);
    EXPECT_NEAR(model.GetCurve(0).Linearize(half), std::pow(half, 2.2), 1e-9);

    // Fewer than three patches (the fit would take one patch's linear value as the
    // exponent, or none as the identity), or measurements of another count: refused, the
    // curves stay.
    for (int patches : {0, 1, 2})
    {
        KvMatrix few(3, patches, kRGB), fewXYZ(3, patches, kXYZ);
        for (int c = 0; c < patches; ++c)
            for (int k = 0; k < 3; ++k)
            {
                few(k, c) = c == 0 ? 128 : 255;
                fewXYZ(k, c) = matrix.Convert(kXYZ, RGB(few(k, c), few(k, c), few(k, c)))[k];
            }
        EXPECT_EQ(ErrorOf([&] { model.CalcCurves(few, fewXYZ); }), 3UL) << patches;
        EXPECT_EQ(model.GetCurve(1).GetDim(), 256) << patches;
    }
    KvMatrix shortXYZ(3, 5, kXYZ);
    EXPECT_EQ(ErrorOf([&] { model.CalcCurves(device, shortXYZ); }), 3UL);
    EXPECT_NEAR(model.GetCurve(0).Linearize(half), std::pow(half, 2.2), 1e-9);
}

TEST(KvStandardRGBTrafo, MidGreyOfEachType)
{
    struct Case
    {
        int type;
        double curve;
        double y;
    };
    const double x = 128.0 / 255.0;
    const Case cases[] = {
        {0, 2.0, 100 * x * x},
        {1, 1.8, 28.92},
        {2, 2.2, 100 * std::pow(x, 2.2)},
        {3, -4, 21.59},
        {4, -2, 100 * std::pow((100 * x + 16) / 116, 3)},
        {5, 2.2, 100 * std::pow(x, 2.2)},
    };
    for (const Case& c : cases)
    {
        KvStandardRGBTrafo model(0, 0, c.type);
        EXPECT_EQ(CurveCode(model.GetCurve(0)), c.curve) << c.type;
        ExpectVector(model.GetXYZWhite(), kD50, 1e-9);
        ExpectVector(model.GetXYZBlack(), XYZ(0, 0, 0), 0.0);
        const KvVector grey = model.Convert(kXYZ, RGB(128, 128, 128));
        EXPECT_NEAR(grey[1], c.y, 0.005) << c.type;
        // D50 chromaticity.
        EXPECT_NEAR(grey[0] / grey[1], 0.9642, 1e-9) << c.type;
        EXPECT_NEAR(grey[2] / grey[1], 0.8249, 1e-9) << c.type;
        const KvVector rgb = RGB(30, 128, 220);
        ExpectVector(model.Convert(kRGB, model.Convert(kXYZ, rgb)), rgb, 1e-9);
    }
    KvStandardRGBTrafo srgb(0, 0, 3);
    // The sRGB curve is linear (slope 1/12.92) below 0.04045 and round-trips there.
    EXPECT_NEAR(srgb.Convert(kXYZ, RGB(10, 10, 10))[1], 100.0 * 10.0 / 255.0 / 12.92, 1e-9);
    EXPECT_NEAR(srgb.Convert(kXYZ, RGB(11, 11, 11))[1],
                100.0 * std::pow((11.0 / 255.0 + 0.055) / 1.055, 2.4), 1e-9);
    for (double v : {2.0, 10.0, 10.3, 11.0})
        ExpectVector(srgb.Convert(kRGB, srgb.Convert(kXYZ, RGB(v, v, v))), RGB(v, v, v), 1e-9);
    KvVector r, g, b;
    srgb.GetXYZColorants(r, g, b);
    // The table's colorants, scaled to add up to D50 exactly (their Z sum is 0.02 off).
    ExpectVector(r, XYZ(43.61, 22.25, 1.39), 0.03);
    ExpectVector(g, XYZ(38.51, 71.69, 9.71), 0.03);
    ExpectVector(b, XYZ(14.31, 6.06, 71.41), 0.03);

    EXPECT_EQ(ErrorOf([] { KvStandardRGBTrafo bad(0, 0, 6); }), 3UL);
    EXPECT_EQ(ErrorOf([] { KvStandardRGBTrafo bad(0, 0, -1); }), 3UL);
}

TEST(KvStandardRGBTrafo, SRGBAgreesWithLcms)
{
    // lcms2's built-in sRGB profile gives D50 XYZ through its Bradford-adapted
    // colorants; the engine's type 3 carries the same colorants rounded to 0.01.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    KvStandardRGBTrafo model(0, 0, 3);
    const double samples[][3] = {{255, 255, 255}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                                 {0, 0, 255},     {10, 20, 30},    {200, 100, 50}};
    for (const auto& s : samples)
    {
        const double in[3] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0};
        double out[3];
        cmsDoTransform(t, in, out, 1);
        const KvVector engine = model.Convert(kXYZ, RGB(s[0], s[1], s[2]));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(engine[i], 100.0 * out[i], 0.1) << s[0] << " " << s[1] << " " << s[2];
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    cmsCloseProfile(srgb);
}

// --- Colorant fitting and adjustment --------------------------------------------------

namespace
{
// Device values and their XYZ through a model, one patch per column.
void MeasureThrough(KvRGBXYZBaseTrafo& model, KvMatrix& device, KvMatrix& measured)
{
    const double patches[][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},  {255, 255, 255},
                                 {0, 0, 0},   {128, 64, 32}, {30, 200, 90}};
    device = KvMatrix(3, 7, kRGB);
    measured = KvMatrix(3, 7, kXYZ);
    for (int i = 0; i < 7; ++i)
    {
        const KvVector rgb = RGB(patches[i][0], patches[i][1], patches[i][2]);
        device.SetColVector(i, rgb);
        measured.SetColVector(i, model.Convert(kXYZ, rgb));
    }
}
} // namespace

TEST(KvOptimizeColorants, ErrorIsZeroForAModelThatReproducesTheMeasurements)
{
    KvStandardRGBTrafo model(0, 0, 3);
    KvMatrix device, measured;
    MeasureThrough(model, device, measured);

    KvOptimizeColorants fit;
    fit.SetData(model, device, measured, false);
    KvVector params = fit.TrafoToParam();
    ASSERT_EQ(params.GetDim(), 9);
    // X, Y, Z of red, then green, then blue.
    KvVector r, g, b;
    model.GetXYZColorants(r, g, b);
    EXPECT_NEAR(params[0], r[0], 1e-9);
    EXPECT_NEAR(params[4], g[1], 1e-9);
    EXPECT_NEAR(params[8], b[2], 1e-9);

    KvVector errors;
    EXPECT_NEAR(fit.CalcError(errors, params), 0.0, 1e-9);
    ASSERT_EQ(errors.GetDim(), 2);
    KvVector r2, g2, b2;
    model.GetXYZColorants(r2, g2, b2);
    ExpectVector(r2, r, 1e-9);
    ExpectVector(b2, b, 1e-9);

    // Other colorants give mean + 2 max of the ΔE 1976 of the patches, and the model
    // keeps the colorants of the last evaluated parameters, scaled to the fixed white.
    KvVector moved(params);
    moved(1) += 3.0;
    const double error = fit.CalcError(errors, moved);
    EXPECT_GT(error, 0.5);
    EXPECT_NEAR(error, errors[0] + errors[1], 1e-12);
    ExpectVector(model.GetXYZWhite(), fit.GetWhite(), 1e-9);
}

TEST(KvOptimizeColorants, ZeroBlackAndMissingModel)
{
    KvRGBXYZMatrixTrafo model;
    model.SetBlack(XYZ(1, 1, 1));
    KvMatrix device, measured;
    MeasureThrough(model, device, measured);

    KvOptimizeColorants fit;
    KvVector errors;
    KvVector none = fit.TrafoToParam();
    EXPECT_EQ(none.GetDim(), 0);
    EXPECT_EQ(ErrorOf([&] { fit.CalcError(errors, none); }), 1UL);

    fit.SetData(model, device, measured, true);
    ExpectVector(fit.GetBlack(), XYZ(0, 0, 0), 0.0);
    ExpectVector(fit.GetWhite(), kD50, 1e-9);
    KvVector params = fit.TrafoToParam();
    fit.ParamToTrafo(params);
    ExpectVector(model.GetXYZBlack(), XYZ(0, 0, 0), 0.0);
    ExpectVector(model.GetXYZWhite(), kD50, 1e-9);

    fit.SetData(model, device, measured, false);
    EXPECT_EQ(fit.GetBlack(), model.Convert(kXYZ, RGB(0, 0, 0)));
}

TEST(KvOptimizeColorants, OneOutlierIsDamped)
{
    struct Case
    {
        KvVector errors;
        double mean;
        double maximum;
    };
    const Case cases[] = {
        {KvVector(4, 0, 1, 1, 1, 10), 1.0, 1.0}, // 10 > 1 + 1: replaced by 1
        {KvVector(4, 0, 10, 1, 1, 1), 1.0, 1.0}, // sorted first
        {KvVector(4, 0, 1, 2, 3, 5), 2.75, 5.0}, // 5 = 3 + 2: kept
        {KvVector(3, 0, 1, 1, 10), 4.0, 10.0},   // three or fewer: no damping
        {KvVector(1, 0, 2.5), 2.5, 2.5},
    };
    for (const Case& c : cases)
    {
        KvVector errors(c.errors);
        EXPECT_DOUBLE_EQ(KvOptimizeColorants::CombineErrors(errors), c.mean + 2 * c.maximum);
        ASSERT_EQ(errors.GetDim(), 2);
        EXPECT_DOUBLE_EQ(errors[0], c.mean);
        EXPECT_DOUBLE_EQ(errors[1], 2 * c.maximum);
    }
}

TEST(KvAdjustColorants, ScalesToTheWhiteAndFillsMissingChannels)
{
    // Each colorant reaches half the white in its largest ratio and is doubled; the
    // doubled three exceed the white in every channel, so nothing is raised.
    KvVector r = XYZ(48.21, 25, 2), g = XYZ(25, 50, 10), b = XYZ(20, 10, 41.245);
    AdjustColorants(r, g, b, kD50);
    ExpectVector(r, XYZ(96.42, 50, 4), 1e-9);
    ExpectVector(g, XYZ(50, 100, 20), 1e-9);
    ExpectVector(b, XYZ(40, 20, 82.49), 1e-9);

    // Green and blue both peak in Y: after doubling the three fall short of the white
    // in Z, and each is raised to the white less the other two there.
    r = XYZ(48.21, 25, 2);
    g = XYZ(25, 50, 10);
    b = KvColorConversion(kLab, XYZ(20, 50, 20));
    AdjustColorants(r, g, b, kD50);
    EXPECT_EQ(b.GetType(), kLab);
    const KvVector bx = KvColorConversion(kXYZ, b);
    ExpectVector(r, XYZ(96.42, 50, 82.49 - 20 - 40), 1e-9);
    ExpectVector(g, XYZ(50, 100, 82.49 - 4 - 40), 1e-9);
    ExpectVector(bx, XYZ(40, 100, 82.49 - 4 - 20), 1e-6);
}

TEST(KvAdjustColorants, UnrealColorantsAreScaledByTheirShrunkRatio)
{
    // A red beyond the white: its shrunk (real) version sets the factor, which is then
    // applied to the unshrunk red. The shrunk red stays below the white, so the factor
    // is above 1 even though the red already exceeds it.
    KvVector r = XYZ(150, 60, 5), g = XYZ(25, 50, 10), b = XYZ(20, 10, 41.245);
    const KvVector red = r;
    const KvRealColorTrafo real;
    ASSERT_FALSE(real.IsRealColor(red));
    const double m = DivElems(real.ShrinkToRealColor(red), kD50).Max();
    AdjustColorants(r, g, b, kD50);
    EXPECT_NEAR(r[0], red[0] / m, 1e-9);
    EXPECT_NEAR(r[1], red[1] / m, 1e-9);
    EXPECT_GT(r[0], red[0]);
}

TEST(KvOptimizeColorants, OptimizeColorantsFitsTheModelToMeasurements)
{
    // Measurements of the sRGB model; a model that starts from the fixed colorants is
    // fitted to them and ends much closer than it started.
    KvStandardRGBTrafo truth(0, 0, 3);
    KvMatrix device, measured;
    MeasureThrough(truth, device, measured);
    KvStandardRGBTrafo model(0, 0, 3);
    model.SetColorants(XYZ(40, 25, 3), XYZ(40, 65, 12), XYZ(16, 10, 67));
    model.Scale2White(truth.GetXYZWhite());

    KvOptimizeColorants fit;
    fit.SetData(model, device, measured, true);
    KvVector start = fit.TrafoToParam();
    KvVector errors;
    const double before = fit.CalcError(errors, start);
    fit.OptimizeColorants(model, device, measured, true);
    KvVector after = fit.TrafoToParam();
    // From about 80 to below 0.1 (mean + 2 max of the ΔE 1976).
    EXPECT_GT(before, 50.0);
    EXPECT_LT(fit.CalcError(errors, after), 0.1);
    ExpectVector(model.GetXYZBlack(), XYZ(0, 0, 0), 0.0);
    ExpectVector(model.GetXYZWhite(), truth.GetXYZWhite(), 1e-6);

    // A model that already reproduces them keeps its colorants.
    KvStandardRGBTrafo exact(0, 0, 3);
    KvVector r, g, b, r2, g2, b2;
    exact.GetXYZColorants(r, g, b);
    fit.OptimizeColorants(exact, device, measured, false);
    exact.GetXYZColorants(r2, g2, b2);
    ExpectVector(r2, r, 1e-9);
    ExpectVector(g2, g, 1e-9);
    ExpectVector(b2, b, 1e-9);
}

} // namespace file_KvAddRGBTrafoTest
