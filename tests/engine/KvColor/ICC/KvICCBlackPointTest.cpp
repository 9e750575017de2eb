// Black points a profile computes through its own tag transforms: the PCS black, the
// device black with its total ink, and the source and destination black points of
// black point compensation in their current and earlier forms. The profiles are made
// here from simple functions, so every expected point follows from the function.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCBlackPoint.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "support/TestPaths.h"

namespace file_KvICCBlackPointTest
{

using namespace icctest;

namespace
{
typedef std::function<KvVector(const KvVector&)> ColourFn;

// A LUT core from a function of colours: normalised in, normalised out.
class CoreTrafo : public KvTrafo
{
public:
    CoreTrafo(unsigned long in, unsigned long out, ColourFn fn)
        : fIn(in), fOut(out), fFn(std::move(fn)), fFromNorm(in), fToNorm(out)
    {
    }
    int GetSrcDim() const override { return KvColorType::GetDim(fIn); }
    int GetDstDim(int) const override { return KvColorType::GetDim(fOut); }
    KvVector Transform(const KvVector& x) override
    {
        KvVector n(x);
        n.SetType(KvColorType::Color2NormSpace(fIn));
        KvVector c = fFromNorm.Transform(n);
        c.SetType(fIn);
        KvVector r = fFn(c);
        r.SetType(fOut);
        return fToNorm.Transform(r);
    }

private:
    unsigned long fIn, fOut;
    ColourFn fFn;
    KvNorm2ColorTrafo fFromNorm;
    KvColor2NormTrafo fToNorm;
};

struct Lut
{
    icTagSignature sig;
    ColourFn fn;
};

bool IsAToB(icTagSignature sig)
{
    return sig == 'A2B0' || sig == 'A2B1' || sig == 'A2B2';
}

// A version 2 profile with 'mft2' tables filled from the functions.
KvSmartPtr<KvICCProfile> MakeProfile(unsigned long cls, unsigned long space, int grid,
                                     const std::vector<Lut>& luts)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = static_cast<unsigned int>(cls);
    p->Header().colorSpace = static_cast<unsigned int>(space);
    p->Header().pcs = 'Lab ';
    p->Header().illuminant[0] = 63190; // D50 as s15Fixed16
    p->Header().illuminant[1] = 65536;
    p->Header().illuminant[2] = 54061;
    p->AddDescriptionTag(KvString("black point test"), 0);
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    for (const Lut& l : luts)
    {
        const unsigned long in = IsAToB(l.sig) ? space : 'Lab ';
        const unsigned long out = IsAToB(l.sig) ? 'Lab ' : space;
        KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', l.sig), true);
        tag->NewLut16Data(KvColorType::GetDim(in), KvColorType::GetDim(out), 1024, 1024, grid);
        tag->InitLut(in, out);
        CoreTrafo core(in, out, l.fn);
        tag->FillLutLut(&core, nullptr);
        p->AddTag(tag.Get(), false);
    }
    return p;
}

double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// An RGB printer whose grey axis runs from Lab (lk, ak, bk) at device black to white;
// inverted: device white (255s) is the dark end.
ColourFn GreyToLab(double lk, double ak, double bk, bool inverted = false)
{
    return [=](const KvVector& rgb)
    {
        double g = (rgb[0] + rgb[1] + rgb[2]) / (3.0 * 255.0);
        if (inverted) g = 1.0 - g;
        return KvVector(3, 'Lab ', lk + (100.0 - lk) * g, ak * (1.0 - g), bk * (1.0 - g));
    };
}

// Lab to the grey axis of GreyToLab: L* below lk clips to the dark end; gamma bends the
// mid range away from a straight round trip.
ColourFn LabToGrey(double lk, double gamma, bool inverted = false)
{
    return [=](const KvVector& lab)
    {
        double g = std::pow(Clamp01((lab[0] - lk) / (100.0 - lk)), gamma);
        if (inverted) g = 1.0 - g;
        return KvVector(3, 'RGB ', 255.0 * g, 255.0 * g, 255.0 * g);
    };
}

KvSmartPtr<KvICCProfile> GreyPrinter(double lk, double ak, double bk, double gamma,
                                     bool inverted = false)
{
    const ColourFn a2b = GreyToLab(lk, ak, bk, inverted);
    const ColourFn b2a = LabToGrey(lk, gamma, inverted);
    return MakeProfile('prtr', 'RGB ', 17,
                       {{'A2B0', a2b}, {'A2B1', a2b}, {'B2A0', b2a}, {'B2A1', b2a}});
}

// A CMYK printer: grey from three equal inks and black, and the separation back with
// CMY = 0.8 K along the grey axis.
ColourFn CmykToLab()
{
    return [](const KvVector& cmyk)
    {
        const double s = (cmyk[0] + cmyk[1] + cmyk[2]) / 300.0, k = cmyk[3] / 100.0;
        const double L = 100.0 * (1.0 - 0.7 * s) * (1.0 - 0.75 * k);
        return KvVector(3, 'Lab ', L, 20.0 * (cmyk[1] - cmyk[0]) / 100.0,
                        20.0 * (cmyk[2] - cmyk[1]) / 100.0);
    };
}

ColourFn LabToCmyk()
{
    return [](const KvVector& lab)
    {
        const double k = Clamp01(1.0 - lab[0] / 100.0);
        return KvVector(4, 'CMYK', 80.0 * k, 80.0 * k, 80.0 * k, 100.0 * k);
    };
}

// A CMYK printer after the analytic Neugebauer model, relative to its paper: the
// forward table is the model, the separation back keeps black from L* 75 down (a
// smooth grey component replacement) and solves cyan, magenta and yellow for the rest
// by damped Gauss-Newton steps, clipped to the ink range.
class ModelPrinter
{
public:
    ModelPrinter()
    {
        double paper[3];
        fModel.XYZ(KvVector(4, 'CMYK', 0.0, 0.0, 0.0, 0.0), paper);
        const double d50[3] = {AnalyticDeviceModels::kWhiteX, AnalyticDeviceModels::kWhiteY,
                               AnalyticDeviceModels::kWhiteZ};
        for (int c = 0; c < 3; ++c)
            fScale[c] = d50[c] / paper[c];
    }

    KvVector Lab(const KvVector& cmyk) const
    {
        double xyz[3];
        fModel.XYZ(cmyk, xyz);
        return AnalyticDeviceModels::XYZ2Lab(xyz[0] * fScale[0], xyz[1] * fScale[1],
                                             xyz[2] * fScale[2]);
    }

    KvVector Separate(const KvVector& lab) const
    {
        const double k = 100.0 * std::pow(Clamp01((75.0 - lab[0]) / 75.0), 1.5);
        double x[3];
        for (double& v : x)
            v = 100.0 * Clamp01(1.0 - lab[0] / 100.0);
        for (int iter = 0; iter < 25; ++iter)
        {
            const KvVector f = Lab(KvVector(4, 'CMYK', x[0], x[1], x[2], k));
            double r[3], j[3][3];
            for (int i = 0; i < 3; ++i)
                r[i] = f[i] - lab[i];
            for (int c = 0; c < 3; ++c)
            {
                double y[3] = {x[0], x[1], x[2]};
                y[c] += 0.5;
                const KvVector g = Lab(KvVector(4, 'CMYK', y[0], y[1], y[2], k));
                for (int i = 0; i < 3; ++i)
                    j[i][c] = (g[i] - f[i]) / 0.5;
            }
            // (J^T J + mu I) d = -J^T r
            double a[3][3], b[3];
            for (int p = 0; p < 3; ++p)
            {
                b[p] = 0.0;
                for (int i = 0; i < 3; ++i)
                    b[p] -= j[i][p] * r[i];
                for (int q = 0; q < 3; ++q)
                {
                    a[p][q] = p == q ? 1e-3 : 0.0;
                    for (int i = 0; i < 3; ++i)
                        a[p][q] += j[i][p] * j[i][q];
                }
            }
            const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
            for (int c = 0; c < 3; ++c)
            {
                double m[3][3];
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        m[p][q] = q == c ? b[p] : a[p][q];
                const double dc = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                                  m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                                  m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
                x[c] = std::min(100.0, std::max(0.0, x[c] + dc / det));
            }
        }
        return KvVector(4, 'CMYK', x[0], x[1], x[2], k);
    }

private:
    AnalyticCMYKModel fModel;
    double fScale[3];
};

KvSmartPtr<KvICCProfile> ModelCmykPrinter()
{
    auto printer = std::make_shared<ModelPrinter>();
    const ColourFn a2b = [printer](const KvVector& v) { return printer->Lab(v); };
    const ColourFn b2a = [printer](const KvVector& v) { return printer->Separate(v); };
    return MakeProfile('prtr', 'CMYK', 9,
                       {{'A2B0', a2b}, {'A2B1', a2b}, {'B2A0', b2a}, {'B2A1', b2a}});
}

void ExpectLab(const KvVector& v, double L, double a, double b, double tol)
{
    ASSERT_EQ(v.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_NEAR(v[0], L, tol);
    EXPECT_NEAR(v[1], a, tol);
    EXPECT_NEAR(v[2], b, tol);
}

// Every test starts with the current methods and leaves them chosen.
class KvICCBlackPointTest : public ::testing::Test
{
protected:
    void SetUp() override { KvGlobalData::SetString(KvString("UseOldBPC"), KvString("false")); }
    void TearDown() override { KvGlobalData::SetString(KvString("UseOldBPC"), KvString("false")); }
};
} // namespace

// Where the fitted shadow curve t = c0 + c1 L + c2 L^2 reaches 0.
TEST(KvICCBlackPoint, RootOfTheShadowFit)
{
    const struct
    {
        double c0, c1, c2, L;
    } cases[] = {
        {3.0 / 60, 1.0 / 60, 0, 0},    // straight line, root at -3: clamped to 0
        {-57.0 / 80, 1.0 / 80, 0, 50}, // root at 57: clamped to 50
        {-20.0 / 80, 1.0 / 80, 0, 20}, // root at 20
        {0.2, 0, 0, 50},               // flat above 0
        {-0.2, 0, 0, 0},               // flat below 0
        {0, 0, 0, 0},                  // flat at 0
        {-1600, 60, 1, 20},            // (L - 20)(L + 80)
        {-1800, 110, -1, 20},          // -(L - 20)(L - 90): root (sqrt(D) - c1) / 2 c2
        {1, 0, 1, 0},                  // no real root
        {0.2, 0, 5e-11, 50},           // quadratic term below 1e-10 counts as zero
        {0.2, 0, 2e-10, 0},            // ... above it: a parabola without a root
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KvBlackPointFromShadowFit(c.c0, c.c1, c.c2), c.L, 1e-4)
            << c.c0 << " " << c.c1 << " " << c.c2;
    EXPECT_EQ(KvBlackPointFromShadowFit(std::nan(""), 1, 0), 0.0);
}

// The source black point: the darker end of the device range through the profile.
TEST_F(KvICCBlackPointTest, SourceBlackPoint)
{
    const struct
    {
        double lk;
        bool inverted;
        double L;   // expected L*
        double dev; // expected device black in every channel
    } cases[] = {{10, false, 10, 0}, {10, true, 10, 255}, {63, false, 50, 0}, {50, true, 50, 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lk << (c.inverted ? " inverted" : ""));
        KvSmartPtr<KvICCProfile> p = GreyPrinter(c.lk, 6, -4, 1.0, c.inverted);
        KvVector device;
        ExpectLab(p->CalcSrcBlackPointBPC(1, &device, false), c.L, 6, -4, 0.05);
        ASSERT_EQ(device.GetDim(), 3);
        EXPECT_DOUBLE_EQ(device[1], c.dev);
        ExpectLab(p->CalcSrcBlackPointBPC(0, nullptr, true), c.L, 0, 0, 0.05);
    }

    // A CMYK printer takes its device black from separating PCS black perceptually.
    KvSmartPtr<KvICCProfile> cmyk =
        MakeProfile('prtr', 'CMYK', 9, {{'A2B0', CmykToLab()}, {'B2A0', LabToCmyk()}});
    KvVector device;
    const double L = 100.0 * (1.0 - 0.7 * 0.8) * 0.25; // inks (80, 80, 80, 100)
    ExpectLab(cmyk->CalcSrcBlackPointBPC(1, &device, false), L, 0, 0, 0.05);
    EXPECT_NEAR(device[0], 80, 0.01);
    EXPECT_NEAR(device[3], 100, 0.01);

    // Without a CIE PCS: XYZ zero, the device black untouched.
    KvSmartPtr<KvICCProfile> link = MakeProfile('link', 'RGB ', 9, {});
    link->Header().pcs = 'CMYK';
    KvVector untouched(1, 0, 7.0);
    const KvVector zero = link->CalcSrcBlackPointBPC(1, &untouched, false);
    EXPECT_EQ(zero.GetType(), static_cast<unsigned long>('XYZ '));
    EXPECT_EQ(zero.Sum(), 0.0);
    EXPECT_EQ(untouched.GetDim(), 1);
    // Missing tables are swallowed: the black point is L* 0.
    KvSmartPtr<KvICCProfile> empty = MakeProfile('prtr', 'RGB ', 9, {});
    ExpectLab(empty->CalcSrcBlackPointBPC(1, nullptr, false), 0, 0, 0, 0);
}

// The device black of PCS black, with the total ink of the device values.
TEST_F(KvICCBlackPointTest, DeviceBlackAndTotalInk)
{
    double ink = -1;
    KvSmartPtr<KvICCProfile> rgb = GreyPrinter(20, 0, 0, 1.0);
    const KvVector black = rgb->CalcDCSBlackPoint(0, &ink);
    EXPECT_NEAR(black[0], 0, 0.01);
    EXPECT_NEAR(ink, 300, 0.01);
    KvSmartPtr<KvICCProfile> inverted = GreyPrinter(20, 0, 0, 1.0, true);
    inverted->CalcDCSBlackPoint(0, &ink);
    EXPECT_NEAR(ink, 0, 0.01);

    // CMYK: the largest ink sum over the Lab surface, at least the black's own sum.
    KvSmartPtr<KvICCProfile> cmyk =
        MakeProfile('prtr', 'CMYK', 9, {{'A2B0', CmykToLab()}, {'B2A0', LabToCmyk()}});
    const KvVector k = cmyk->CalcDCSBlackPoint(0, &ink);
    EXPECT_EQ(k.GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_NEAR(k[3], 100, 0.01);
    EXPECT_NEAR(ink, 340, 0.05);
    EXPECT_NEAR(cmyk->CalcDCSBlackPoint(0, nullptr)[0], 80, 0.01);

    // Without B2A tables the black of the colour space stands in (four inks at 100).
    KvSmartPtr<KvICCProfile> noB2A = MakeProfile('prtr', 'CMYK', 9, {{'A2B0', CmykToLab()}});
    const KvVector fallback = noB2A->CalcDCSBlackPoint(0, &ink);
    EXPECT_EQ(fallback.Sum(), 400.0);
    EXPECT_EQ(ink, 400.0);

    // Without a CIE PCS nothing is computed and the ink is left alone.
    KvSmartPtr<KvICCProfile> link = MakeProfile('link', 'RGB ', 9, {});
    link->Header().pcs = 'CMYK';
    ink = 123;
    EXPECT_EQ(link->CalcDCSBlackPoint(0, &ink).GetType(), static_cast<unsigned long>('XYZ '));
    EXPECT_EQ(ink, 123);
}

TEST_F(KvICCBlackPointTest, PCSBlackPoint)
{
    KvSmartPtr<KvICCProfile> p = GreyPrinter(25, 6, -4, 1.0);
    ExpectLab(p->CalcPCSBlackPoint(0, 1), 25, 6, -4, 0.05);
    KvSmartPtr<KvICCProfile> empty = MakeProfile('prtr', 'RGB ', 9, {});
    const KvVector zero = empty->CalcPCSBlackPoint(0, 1);
    EXPECT_EQ(zero.GetType(), static_cast<unsigned long>('XYZ '));
    EXPECT_EQ(zero.Sum(), 0.0);
}

// Without a 'bkpt' tag the profile's own black: PCS black to the device by the perceptual
// table, back by the absolute colorimetric one.
TEST_F(KvICCBlackPointTest, ComputedBlackPointWithoutTag)
{
    // Perceptual reaches device black, relative colorimetric device white; device black
    // is L* 25 on the media white (0.9, 0.95, 0.7).
    KvSmartPtr<KvICCProfile> p = MakeProfile('prtr', 'RGB ', 17,
                                             {{'A2B0', GreyToLab(25, 0, 0)},
                                              {'A2B1', GreyToLab(25, 0, 0)},
                                              {'B2A0', LabToGrey(25, 1.0)},
                                              {'B2A1', LabToGrey(25, 1.0, true)}});
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 90.0, 95.0, 70.0));
    const KvVector stored = KvColorConversion('XYZ ', p->GetBlackPoint(false));
    EXPECT_EQ(stored.Sum(), 0.0);
    // Y of L* 25 on a white of Y 1 is (41 / 116)^3.
    const double y = std::pow(41.0 / 116.0, 3.0);
    const KvVector computed = KvColorConversion('XYZ ', p->GetBlackPoint(true));
    EXPECT_NEAR(computed[0], 90.0 * y, 0.02);
    EXPECT_NEAR(computed[1], 95.0 * y, 0.02);
    EXPECT_NEAR(computed[2], 70.0 * y, 0.02);
}

// The destination black point from the round trip of the L* axis.
TEST_F(KvICCBlackPointTest, DestinationBlackPoint)
{
    // Relative colorimetric on a straight round trip: the source black point as it is,
    // with its chroma unless zeroAB.
    KvSmartPtr<KvICCProfile> straight = GreyPrinter(25, 6, -4, 1.0);
    KvVector device;
    ExpectLab(straight->CalcDstBlackPointBPC(1, &device, false), 25, 6, -4, 0.1);
    EXPECT_NEAR(device[0], 0, 0.5);
    ExpectLab(straight->CalcDstBlackPointBPC(1, nullptr, true), 25, 0, 0, 0.1);
    // Perceptual: the shadow fit, a straight line reaching 0 at the clipping point.
    ExpectLab(straight->CalcDstBlackPointBPC(0, nullptr, false), 25, 0, 0, 0.2);

    // A bent mid range is fitted also for relative colorimetric; the root lies below
    // the clipping point where the bend starts. (lcms2 finds 25.196 and 23.605 on the
    // same profile.)
    KvSmartPtr<KvICCProfile> bent = GreyPrinter(25, 0, 0, 0.6);
    EXPECT_NEAR(bent->CalcDstBlackPointBPC(0, nullptr, false)[0], 25.196, 0.005);
    EXPECT_NEAR(bent->CalcDstBlackPointBPC(1, nullptr, false)[0], 23.604, 0.005);
    KvSmartPtr<KvICCProfile> dark = GreyPrinter(8, 0, 0, 0.75);
    EXPECT_NEAR(dark->CalcDstBlackPointBPC(0, nullptr, false)[0], 6.392, 0.005);
    EXPECT_NEAR(dark->CalcDstBlackPointBPC(1, nullptr, false)[0], 5.648, 0.005);

    // A flat round trip gives Lab black.
    const ColourFn flat = [](const KvVector&) { return KvVector(3, 'Lab ', 50.0, 0.0, 0.0); };
    KvSmartPtr<KvICCProfile> flatProfile =
        MakeProfile('prtr', 'RGB ', 9, {{'A2B1', flat}, {'B2A1', LabToGrey(0, 1.0)}});
    ExpectLab(flatProfile->CalcDstBlackPointBPC(1, nullptr, false), 0, 0, 0, 0);

    // Without the intent's device-to-PCS table: the source detection with zeroed chroma.
    KvSmartPtr<KvICCProfile> noA2B = MakeProfile('prtr', 'RGB ', 9, {{'B2A0', LabToGrey(25, 1.0)}});
    ExpectLab(noA2B->CalcDstBlackPointBPC(0, nullptr, false), 0, 0, 0, 0);

    // Errors of the round trip reach the caller.
    KvSmartPtr<KvICCProfile> noB2A =
        MakeProfile('prtr', 'RGB ', 9, {{'A2B0', GreyToLab(25, 0, 0)}});
    EXPECT_NE(ErrorOf([&] { noB2A->CalcDstBlackPointBPC(0, nullptr, false); }), 0u);
}

// "UseOldBPC" routes both detections to the earlier forms.
TEST_F(KvICCBlackPointTest, EarlierMethods)
{
    KvSmartPtr<KvICCProfile> straight = GreyPrinter(25, 6, -4, 1.0);
    KvGlobalData::SetString(KvString("UseOldBPC"), KvString("true"));
    // The source point always loses its chroma.
    ExpectLab(straight->CalcSrcBlackPointBPC(1, nullptr, false), 25, 0, 0, 0.05);
    // Relative colorimetric, straight: the initial black.
    ExpectLab(straight->CalcDstBlackPointBPC(1, nullptr, false), 25, 0, 0, 0.1);
    // Perceptual: the fitted 25 lies beyond max(2, 2 x 0), so the initial black wins.
    ExpectLab(straight->CalcDstBlackPointBPC(0, nullptr, false), 0, 0, 0, 0);
    // A flat round trip has no sample in the band: error 7.
    const ColourFn flat = [](const KvVector&) { return KvVector(3, 'Lab ', 50.0, 0.0, 0.0); };
    KvSmartPtr<KvICCProfile> flatProfile =
        MakeProfile('prtr', 'RGB ', 9, {{'A2B0', flat}, {'B2A0', LabToGrey(0, 1.0)}});
    EXPECT_EQ(ErrorOf([&] { flatProfile->CalcDstBlackPointBPC(0, nullptr, false); }), 7u);

    // A bent mid range: the fit over whole L* values with the band's upper end
    // included, close to the current method's 23.604 and 5.648.
    EXPECT_NEAR(GreyPrinter(25, 0, 0, 0.6)->CalcDstBlackPointBPC(1, nullptr, false)[0], 23.720,
                0.005);
    EXPECT_NEAR(GreyPrinter(8, 0, 0, 0.75)->CalcDstBlackPointBPC(1, nullptr, false)[0], 5.6345,
                0.005);

    // The same calls reach the earlier forms directly, whatever the setting.
    KvGlobalData::SetString(KvString("UseOldBPC"), KvString("false"));
    ExpectLab(straight->CalcSrcBlackPointBPCOld(1, nullptr), 25, 0, 0, 0.05);
    ExpectLab(straight->CalcDstBlackPointBPCOld(0, nullptr), 0, 0, 0, 0);
    ExpectLab(straight->CalcSrcBlackPointBPC(1, nullptr, false), 25, 6, -4, 0.05);
}

// Outside referee: lcms2's black-point detection on the same profile files, within
// 0.5 L* for the intents it supports. Two source cases differ by design and are checked
// against the profile's own dark end instead: lcms2 takes the darker colorant (device
// zero for RGB, all inks full for CMYK) where this engine takes the darker end of the
// device range (an RGB printer whose maxima mean black) and, for CMYK printers, the
// perceptual separation of PCS black at every intent.
TEST_F(KvICCBlackPointTest, AgreesWithLcms)
{
    struct Case
    {
        const char* name;
        KvSmartPtr<KvICCProfile> profile;
        double ownSource[3]; // by intent; -1 where lcms2 agrees
    };
    std::vector<Case> cases;
    cases.push_back({"grey straight", GreyPrinter(25, 3, -2, 1.0), {-1, -1, -1}});
    cases.push_back({"grey bent", GreyPrinter(25, 0, 0, 0.6), {-1, -1, -1}});
    cases.push_back({"grey bent dark", GreyPrinter(8, 0, 0, 0.75), {-1, -1, -1}});
    cases.push_back({"grey inverted", GreyPrinter(30, 0, 0, 0.8, true), {30, 30, 30}});
    const ColourFn a2b = CmykToLab(), b2a = LabToCmyk();
    cases.push_back({"cmyk",
                     MakeProfile('prtr', 'CMYK', 9,
                                 {{'A2B0', a2b}, {'A2B1', a2b}, {'B2A0', b2a}, {'B2A1', b2a}}),
                     {11, -1, 11}});
    cases.push_back({"cmyk model", ModelCmykPrinter(), {-1, -1, -1}});
    // Real display and gray profiles (matrix/TRC and TRC only; the destination
    // detection falls back to the source one).
    for (const char* file : {"Gray.icc", "LStar-RGB.icc", "compatibleWithAdobeRGB1998.icc"})
        cases.push_back({file, KvSmartPtr<KvICCProfile>(), {-1, -1, -1}});
    TempDir dir;
    for (Case& c : cases)
    {
        std::string path = TestData("icc/") + c.name;
        if (!c.profile.IsNull())
        {
            path = dir.File(std::string(c.name) + ".icc");
            c.profile->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
        }
        KvSmartPtr<KvICCProfile> ours(new KvICCProfile(), true);
        ours->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
        cmsHPROFILE theirs = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(theirs, nullptr) << c.name;
        for (int intent : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << c.name << " intent " << intent);
            if (!cmsIsIntentSupported(theirs, intent, LCMS_USED_AS_INPUT)) continue;
            cmsCIEXYZ xyz;
            cmsCIELab lab;
            ASSERT_TRUE(cmsDetectBlackPoint(&xyz, theirs, intent, 0));
            cmsXYZ2Lab(nullptr, &lab, &xyz);
            const double src = ours->CalcSrcBlackPointBPC(intent, nullptr, true)[0];
            if (c.ownSource[intent] < 0)
                EXPECT_NEAR(src, lab.L, 0.5);
            else
                EXPECT_NEAR(src, c.ownSource[intent], 0.05);
            ASSERT_TRUE(cmsDetectDestinationBlackPoint(&xyz, theirs, intent, 0));
            cmsXYZ2Lab(nullptr, &lab, &xyz);
            EXPECT_NEAR(ours->CalcDstBlackPointBPC(intent, nullptr, true)[0], lab.L, 0.5);
        }
        cmsCloseProfile(theirs);
    }
}

} // namespace file_KvICCBlackPointTest
