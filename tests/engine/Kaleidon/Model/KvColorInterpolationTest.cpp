#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <random>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvColorLutTrafo.h"
#include "Kaleidon/Model/KvDeviceFuncTrafo.h"
#include "Kaleidon/Model/KvInkModels.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvMinSqrTrafo.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoLutTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvColorInterpolationTest
{

namespace
{
// The measured side of a chart: the model's colour of every device column.
KvMatrix Measure(KvTrafo& model, const KvMatrix& device)
{
    return model.TransformMatrix(device, nullptr);
}

KvMatrix RGBGrid(int n)
{
    return KvGetColorGrid('RGB ', n);
}

struct Accuracy
{
    double mean = 0.0;
    double max = 0.0;
};

// ΔE00 between a fitted model and the truth on `count` random device values (not the
// chart's: uniformly drawn over the whole device range).
Accuracy HeldBack(KvTrafo* fitted, KvTrafo& truth, unsigned long type, int count)
{
    const int n = KvColorType::GetDim(type);
    const double top = KvColorType::GetMaxValue(type, 0);
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> value(0.0, top);
    KvColorDifference de(KvColorDifference::kDeltaE2000);
    Accuracy a;
    for (int i = 0; i < count; ++i)
    {
        KvVector v(n, type);
        for (int c = 0; c < n; ++c)
            v[c] = value(random);
        const double d = de.Delta(fitted->Transform(v), truth.Transform(v));
        a.mean += d;
        a.max = std::max(a.max, d);
    }
    a.mean /= count;
    return a;
}

// Cancels (code 56, as the stop button does) at the given call of DoProgress.
class CancelAfter : public KvProgress
{
public:
    explicit CancelAfter(int calls) : fLeft(calls) {}
    void DoProgress(double) override
    {
        ++fCalls;
        if (--fLeft < 0) throw KvError(56, "cancelled", __FILE__, __LINE__);
    }
    int fCalls = 0;

private:
    int fLeft;
};

template <class T> T* MemberOf(KvTrafo* t, int i)
{
    KvTrafoList* list = static_cast<KvTrafoList*>(t->Cast("KvTrafoList"));
    if (list == nullptr || i >= list->Size()) return nullptr;
    return dynamic_cast<T*>(list->GetTrafo(i));
}

// The automatic CMYK and RGB fits are expensive: built once for the tests that read them.
class AutoFit : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cmykDevice = new KvMatrix(KvGetReference(31, nullptr));
        cmykMeasured = new KvMatrix(Measure(cmyk, *cmykDevice));
        cmykFit = NewColorInterpolationTrafo(*cmykDevice, *cmykMeasured, kInterpAuto, 0, nullptr);
        rgbDevice = new KvMatrix(RGBGrid(5));
        rgbMeasured = new KvMatrix(Measure(rgb, *rgbDevice));
        rgbFit = NewColorInterpolationTrafo(*rgbDevice, *rgbMeasured, kInterpAuto, 0, nullptr);
    }
    static void TearDownTestSuite()
    {
        cmykFit->Delete();
        rgbFit->Delete();
        delete cmykDevice;
        delete cmykMeasured;
        delete rgbDevice;
        delete rgbMeasured;
    }

    static AnalyticCMYKModel cmyk;
    static AnalyticRGBModel rgb;
    static KvMatrix* cmykDevice;
    static KvMatrix* cmykMeasured;
    static KvMatrix* rgbDevice;
    static KvMatrix* rgbMeasured;
    static KvTrafo* cmykFit;
    static KvTrafo* rgbFit;
};

AnalyticCMYKModel AutoFit::cmyk;
AnalyticRGBModel AutoFit::rgb;
KvMatrix* AutoFit::cmykDevice = nullptr;
KvMatrix* AutoFit::cmykMeasured = nullptr;
KvMatrix* AutoFit::rgbDevice = nullptr;
KvMatrix* AutoFit::rgbMeasured = nullptr;
KvTrafo* AutoFit::cmykFit = nullptr;
KvTrafo* AutoFit::rgbFit = nullptr;
} // namespace

TEST_F(AutoFit, CMYKToLabIsChannelCurvesBeforeA17PointDataLut)
{
    ASSERT_EQ(cmykDevice->Width(), 1617);
    KvTrafoList* list = static_cast<KvTrafoList*>(cmykFit->Cast("KvTrafoList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 2);
    KvColorLinearization* curves = MemberOf<KvColorLinearization>(cmykFit, 0);
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->GetSrcType(), 'CMYK');
    EXPECT_FALSE(curves->isUnit());
    KvColorLutTrafo* lut = MemberOf<KvColorLutTrafo>(cmykFit, 1);
    ASSERT_NE(lut, nullptr);
    ASSERT_EQ(lut->GetGridPoints().GetCount(), 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(lut->GetGridPoints()[c], 17);
    EXPECT_EQ(cmykFit->GetSrcType(), 'CMYK');
    EXPECT_EQ(cmykFit->GetDstType('CMYK'), 'Lab ');
}

TEST_F(AutoFit, RGBGridIsChannelCurvesBeforeA33PointDataLut)
{
    KvColorLutTrafo* lut = MemberOf<KvColorLutTrafo>(rgbFit, 1);
    ASSERT_NE(MemberOf<KvColorLinearization>(rgbFit, 0), nullptr);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->GetGridPoints()[0], 33); // large grid for three channels
}

TEST_F(AutoFit, ChannelCurvesAreTheSlopeLimitedSmoothedInverseResponse)
{
    // RGB data take the composite curves, CMYK data one curve per channel ramp; both
    // limited to slopes 0.2..10, smoothed by 0.25 and inverted.
    struct Case
    {
        KvTrafo* fit;
        const KvMatrix* device;
        const KvMatrix* measured;
        bool composite;
    } cases[] = {{rgbFit, rgbDevice, rgbMeasured, true},
                 {cmykFit, cmykDevice, cmykMeasured, false}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(HasAllColorVertices(*c.device)); // no corners added: the same data
        const unsigned long type = c.device->GetType();
        KvColorLinearization expected(type);
        KvCalcColorLinearization calc(*c.device, *c.measured);
        if (c.composite)
            calc.CalcCompositeCurves(&expected);
        else
            calc.CalcCurves(&expected);
        KvCalcColorLinearization::LimitSlope(&expected, 0.2, 10);
        KvCalcColorLinearization::Smooth(&expected, 0.25);
        expected.Invert();
        KvColorLinearization* curves = MemberOf<KvColorLinearization>(c.fit, 0);
        ASSERT_NE(curves, nullptr);
        const int n = c.device->Height();
        const double top = KvColorType::GetMaxValue(type, 0);
        for (int step = 0; step <= 20; ++step)
        {
            KvVector v(n, type);
            for (int i = 0; i < n; ++i)
                v[i] = top * ((step + 7 * i) % 21) / 20.0;
            const KvVector got = curves->Transform(v);
            const KvVector want = expected.Transform(v);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-9) << "channel " << i << " at " << v[i];
        }
    }
}

TEST_F(AutoFit, HeldBackColoursAgreeWithTheTruth)
{
    const Accuracy a = HeldBack(cmykFit, cmyk, 'CMYK', 10000);
    const Accuracy b = HeldBack(rgbFit, rgb, 'RGB ', 10000);
    std::printf("CMYK chart 31: mean %.3f max %.3f dE00; RGB 5^3: mean %.3f max %.3f dE00\n",
                a.mean, a.max, b.mean, b.max);
    EXPECT_LT(a.mean, 1.0);
    EXPECT_LT(a.max, 6.0);
    EXPECT_LT(b.mean, 1.0);
    EXPECT_LT(b.max, 6.0);
}

namespace
{
// Device-to-device data whose channels are only curved: out = 100 (v / 100)^gamma.
KvMatrix Curved(const KvMatrix& device, double crossTalk)
{
    KvMatrix out(device.Height(), device.Width(), device.GetType());
    const double gamma[4] = {0.8, 1.25, 0.9, 1.1};
    for (int j = 0; j < device.Width(); ++j)
        for (int r = 0; r < device.Height(); ++r)
        {
            const double top = KvColorType::GetMaxValue(device.GetType(), r);
            double v = top * std::pow(device(r, j) / top, gamma[r % 4]);
            if (r == 0) v = std::min(top, v + crossTalk * device(1, j));
            out(r, j) = v;
        }
    return out;
}

// A smooth reflectance spectrum (36 values, 380..730 nm) for every RGB column.
KvMatrix Spectra(const KvMatrix& rgb)
{
    KvMatrix out(36, rgb.Width(), 'refl');
    for (int j = 0; j < rgb.Width(); ++j)
        for (int i = 0; i < 36; ++i)
        {
            const double t = i / 35.0;
            const double r = rgb(0, j) / 255, g = rgb(1, j) / 255, b = rgb(2, j) / 255;
            out(i, j) = 0.05 + 0.9 *
                                   (b * std::exp(-std::pow((t - 0.15) / 0.2, 2)) +
                                    g * std::exp(-std::pow((t - 0.5) / 0.2, 2)) +
                                    r / (1 + std::exp(-(t - 0.7) / 0.05))) /
                                   1.5;
        }
    return out;
}

double LargestDistance(KvTrafo* t, const KvMatrix& device, const KvMatrix& measured)
{
    double worst = 0.0;
    for (int j = 0; j < device.Width(); ++j)
    {
        const KvVector a = t->Transform(device.GetColVector(j));
        const KvVector b = measured.GetColVector(j);
        double s = 0.0;
        for (int i = 0; i < a.GetDim(); ++i)
            s += (a[i] - b[i]) * (a[i] - b[i]);
        worst = std::max(worst, std::sqrt(s));
    }
    return worst;
}

using Owned = KvSmartPtr<KvTrafo>;
Owned Fit(const KvMatrix& d, const KvMatrix& m, long method, int grid = 0,
          KvProgress* progress = nullptr)
{
    return Owned(NewColorInterpolationTrafo(d, m, method, grid, progress), true);
}
} // namespace

TEST(NewColorInterpolationTrafo, CurvedDeviceDataGiveTheChannelCurvesAlone)
{
    const KvMatrix device = KvGetColorGrid('CMYK', 5);
    Owned t = Fit(device, Curved(device, 0.0), kInterpAuto);
    ASSERT_NE(t->Cast("KvColorLinearization"), nullptr);
    EXPECT_EQ(t->Cast("KvTrafoList"), nullptr);
    EXPECT_LT(LargestDistance(t.Get(), device, Curved(device, 0.0)), 0.5);

    // The curves must explain every patch within 0.005 of the type's range (1.275 for
    // RGB): one grey patch off by 1.2 keeps them, off by 1.35 does not.
    const KvMatrix grid = KvGetColorGrid('RGB ', 3);
    for (double off : {1.2, 1.35})
    {
        KvMatrix measured = grid;
        measured.Clone();
        measured(0, 13) += off; // (127.5, 127.5, 127.5)
        Owned fit = Fit(grid, measured, kInterpAuto, 9);
        EXPECT_EQ(fit->Cast("KvColorLinearization") != nullptr, off < 1.275) << off;
    }

    // Cross-talk that curves cannot explain: the fitted model beats them.
    const KvMatrix rgb = KvGetColorGrid('RGB ', 4);
    const KvMatrix talk = Curved(rgb, 0.3);
    Owned u = Fit(rgb, talk, kInterpAuto, 9);
    ASSERT_NE(u->Cast("KvTrafoList"), nullptr);
    EXPECT_NE(MemberOf<KvColorLutTrafo>(u.Get(), 0), nullptr);
    EXPECT_EQ(u->GetDstType('RGB '), 'RGB ');
    EXPECT_LT(LargestDistance(u.Get(), rgb, talk), 2.0);
}

TEST(NewColorInterpolationTrafo, SixChannelDataPickTheFastInkModel)
{
    AnalyticCMYKModel cmyk;
    // The sixth-channel press of the ink-model tests in brief: orange and green on CMYK.
    class Press : public KvTrafo
    {
    public:
        int GetSrcDim() const override { return 6; }
        int GetDstDim(int) const override { return 3; }
        unsigned long GetSrcType() const override { return '6CLR'; }
        unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
        KvVector Transform(const KvVector& x) override
        {
            KvVector v(4, 'CMYK', std::min(100.0, x[0] + 0.7 * x[5]),
                       std::min(100.0, x[1] + 0.7 * x[4]),
                       std::min(100.0, x[2] + 0.7 * (x[4] + x[5])), x[3]);
            return fCMYK.Transform(v);
        }
        AnalyticCMYKModel fCMYK;
    } press;
    const KvMatrix device = KvGetReference(28, nullptr);
    Owned t = Fit(device, press.TransformMatrix(device, nullptr), kInterpAuto);
    ASSERT_NE(MemberOf<KvColorLinearization>(t.Get(), 0), nullptr);
    KvFastInkTrafo* ink = MemberOf<KvFastInkTrafo>(t.Get(), 1);
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->GetGridN(), 5);
    EXPECT_EQ(t->GetDstType('6CLR'), 'Lab ');
}

TEST(NewColorInterpolationTrafo, MethodsAndFlagsBuildTheirModels)
{
    AnalyticRGBModel rgb;
    const KvMatrix device = KvGetColorGrid('RGB ', 3);
    const KvMatrix measured = rgb.TransformMatrix(device, nullptr);

    // Corner cube: the corners come from the data (here exactly).
    Owned cube = Fit(device, measured, kInterpCornerCube);
    ASSERT_NE(MemberOf<KvDefaultColorTrafo>(cube.Get(), 0), nullptr);
    ASSERT_NE(MemberOf<KvHyperSquareDataTrafo>(cube.Get(), 1), nullptr);
    const KvVector red(3, 'RGB ', 255, 0, 0);
    const KvVector redLab = cube->Transform(red);
    const KvVector redTrue = rgb.Transform(red);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(redLab[i], redTrue[i], 1e-6);
    EXPECT_EQ(redLab.GetType(), 'Lab ');

    // 0xa03: curves, then a least-squares fit combined with an 11-point LUT.
    Owned minSqr = Fit(device, measured, 0xa03);
    KvCombinedInterpolation* combined = MemberOf<KvCombinedInterpolation>(minSqr.Get(), 1);
    ASSERT_NE(combined, nullptr);
    KvColorLutTrafo* lut = static_cast<KvColorLutTrafo*>(combined->GetWeightTrafo());
    EXPECT_EQ(lut->GetGridPoints()[0], 11);
    KvColorMinSqrTrafo* order2 = dynamic_cast<KvColorMinSqrTrafo*>(combined->GetFuncTrafo());
    ASSERT_NE(order2, nullptr);
    EXPECT_EQ(order2->GetMaxOrder(), 2);
    EXPECT_LT(LargestDistance(minSqr.Get(), device, measured), 1.0);

    // Residual correction: one point set around the model that passes through the data;
    // with the point-set method the flag changes nothing.
    Owned exact = Fit(device, measured, 0x104);
    KvTrafoList* list = static_cast<KvTrafoList*>(exact->Cast("KvTrafoList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 1);
    EXPECT_NE(dynamic_cast<KvCombinedInterpolationPointSet*>(list->GetTrafo(0)), nullptr);
    EXPECT_LT(LargestDistance(exact.Get(), device, measured), 1e-6);
    Owned plain = Fit(device, measured, 0x101);
    EXPECT_EQ(MemberOf<KvCombinedInterpolationPointSet>(plain.Get(), 0), nullptr);
    EXPECT_NE(MemberOf<KvInterpolationPointSet>(plain.Get(), 0), nullptr);

    // Polynomials: one per output channel for device-to-device data, else a colour fit.
    const KvMatrix cmyk = KvGetColorGrid('CMYK', 4);
    Owned poly = Fit(cmyk, Curved(cmyk, 0.0), 0x204);
    KvDeviceFuncTrafo* perChannel = MemberOf<KvDeviceFuncTrafo>(poly.Get(), 0);
    ASSERT_NE(perChannel, nullptr);
    EXPECT_EQ(perChannel->GetDegree(), 3);
    EXPECT_EQ(MemberOf<KvDeviceFuncTrafo>(Fit(cmyk, Curved(cmyk, 0.0), 4).Get(), 0)->GetDegree(),
              4);
    Owned colourFit = Fit(device, measured, 0x204);
    KvColorMinSqrTrafo* leastSquares = MemberOf<KvColorMinSqrTrafo>(colourFit.Get(), 0);
    ASSERT_NE(leastSquares, nullptr);
    EXPECT_EQ(leastSquares->GetMaxOrder(), 3);

    // Simple ink model (method 6) on RGB data.
    Owned simple = Fit(device, measured, kInterpSimpleInk);
    EXPECT_NE(MemberOf<KvSimpleInkTrafo>(simple.Get(), 0), nullptr);
    EXPECT_EQ(simple->GetDstType('RGB '), 'Lab ');

    // The fitted models a table may sample on several threads; the ink models stay on one.
    for (KvTrafo* t :
         {cube.Get(), minSqr.Get(), exact.Get(), plain.Get(), poly.Get(), colourFit.Get()})
        EXPECT_TRUE(t->IsThreadSafe());
    EXPECT_FALSE(simple->IsThreadSafe());

    // Spectral measurements give Lab unless they are to stay spectral.
    const KvMatrix spectra = Spectra(device);
    EXPECT_EQ(Fit(device, spectra, kInterpPointSet)->GetDstType('RGB '), 'Lab ');
    Owned spectral = Fit(device, spectra, kInterpPointSet | kInterpKeepSpectral);
    EXPECT_EQ(spectral->GetDstType('RGB '), 'refl');
    EXPECT_EQ(spectral->Transform(red).GetDim(), 36);
}

// A table sampled from the fitted models (point set with residual correction,
// least squares with a LUT, corner cube) is the same on one and on four threads.
TEST(NewColorInterpolationTrafo, ModelsSampledOnOneAndOnFourThreadsAreTheSame)
{
    AnalyticRGBModel rgb;
    const KvMatrix device = KvGetColorGrid('RGB ', 3);
    const KvMatrix measured = rgb.TransformMatrix(device, nullptr);
    for (long method : {0x104L, 0xa03L, static_cast<long>(kInterpCornerCube)})
    {
        Owned model = Fit(device, measured, method);
        ASSERT_TRUE(model->IsThreadSafe()) << method;
        auto table = [&](int threads)
        {
            KvTrafoLutTrafo lut(0);
            {
                const PinnedThreads pin(threads);
                lut.InitWithTrafo(model.Get(), KvArray<int>(3, 7), KvTrafoLutTrafo::kComplete);
            }
            std::vector<double> v;
            for (long n = 0; n < lut.GetLutSize(); ++n)
            {
                const KvVector y = lut.GetLutDstVector(n);
                v.insert(v.end(), y.Buffer(), y.Buffer() + y.GetDim());
            }
            return v;
        };
        const std::vector<double> one = table(1), four = table(4);
        ASSERT_EQ(one.size(), 7u * 7u * 7u * 3u) << method;
        EXPECT_EQ(0, std::memcmp(one.data(), four.data(), one.size() * sizeof(double))) << method;
    }
}

TEST(NewColorInterpolationTrafo, BadMethodsAndDataAreRefused)
{
    AnalyticRGBModel rgb;
    const KvMatrix device = KvGetColorGrid('RGB ', 3);
    const KvMatrix measured = rgb.TransformMatrix(device, nullptr);
    struct Case
    {
        long method;
        int grid;
        unsigned long error;
    } cases[] = {
        {9, 0, 2},
        {0xFF, 0, 2},
        {0x809, 0, 2},
        {5, -7, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { Fit(device, measured, c.method, c.grid); }), c.error)
            << "method " << c.method;

    // Channel counts whose grids could not be held are refused before anything is built.
    const unsigned long type16 = KvColorType::Dim2InkSpace(16);
    KvMatrix wide(16, 2, type16);
    wide.Fill(0.0);
    wide(0, 1) = 100.0;
    for (unsigned long measuredType : {'Lab ', 'RGB '})
    {
        KvMatrix wideMeasured(3, 2, measuredType);
        wideMeasured.Fill(50.0);
        for (long method : {kInterpCornerCube, kInterpMinSqrLut, kInterpDataLut, kInterpFastInk})
            EXPECT_EQ(ErrorOf([&] { Fit(wide, wideMeasured, method); }), 3u) << method;
    }

    // No patches: refused for every method and either kind of measured data.
    for (unsigned long measuredType : {'Lab ', 'RGB '})
        for (long method = 0; method <= 7; ++method)
        {
            KvMatrix noDevice(3, 0, 'RGB '), noMeasured(3, 0, measuredType);
            EXPECT_EQ(ErrorOf([&] { Fit(noDevice, noMeasured, method); }), 3u) << method;
        }

    KvMatrix shorter(3, 26, 'Lab ');
    shorter.Fill(50.0);
    EXPECT_EQ(ErrorOf([&] { Fit(device, shorter, kInterpDataLut); }), 23u);
}

TEST(NewColorInterpolationTrafo, CancelDuringAFitReachesTheCaller)
{
    const KvMatrix device = KvGetReference(31, nullptr);
    AnalyticCMYKModel cmyk;
    const KvMatrix measured = cmyk.TransformMatrix(device, nullptr);
    for (long method : {long(kInterpAuto), long(kInterpFastInk)})
    {
        CancelAfter cancel(2);
        EXPECT_EQ(ErrorOf([&] { Fit(device, measured, method, 0, &cancel); }), 56u) << method;
        EXPECT_EQ(cancel.fCalls, 3);
    }
}

TEST(NewOptimizedColorTrafo, PullsAReferenceModelOntoTheMeasurements)
{
    // The reference prints with less dot gain than the press that was measured.
    AnalyticCMYKModel reference(2.6), press(1.6);
    const KvMatrix device = KvGetColorGrid('CMYK', 5);
    const KvMatrix measured = press.TransformMatrix(device, nullptr);
    Owned t(NewOptimizedColorTrafo(&reference, device, measured), true);
    ASSERT_NE(dynamic_cast<KvCombinedInterpolationPointSet*>(t.Get()), nullptr);
    EXPECT_LT(LargestDistance(t.Get(), device, measured), 1e-6);
    EXPECT_EQ(t->GetDstType('CMYK'), 'Lab ');

    const Accuracy before = HeldBack(&reference, press, 'CMYK', 300);
    const Accuracy after = HeldBack(t.Get(), press, 'CMYK', 300);
    EXPECT_GT(before.mean, 3.0);
    // The tone curves of the press carry most of the change (without them about 0.3).
    EXPECT_LT(after.mean, 0.25);
    EXPECT_LT(after.max, 1.0);
}

TEST(NewOptimizedColorTrafo, ModelsDataAndTypes)
{
    AnalyticCMYKModel reference;
    const KvMatrix rgb = KvGetColorGrid('RGB ', 3);
    AnalyticRGBModel display;
    const KvMatrix rgbMeasured = display.TransformMatrix(rgb, nullptr);
    EXPECT_EQ(ErrorOf([&] { Owned(NewOptimizedColorTrafo(&reference, rgb, rgbMeasured), true); }),
              10u);

    // No data: the model itself, with a reference for the caller.
    KvMatrix none(4, 0, 'CMYK'), noneMeasured(3, 0, 'Lab ');
    KvTrafo* same = NewOptimizedColorTrafo(&reference, none, noneMeasured);
    EXPECT_EQ(same, &reference);
    same->Delete();

    // No model: a fit from scratch.
    Owned fitted(NewOptimizedColorTrafo(nullptr, rgb, rgbMeasured), true);
    EXPECT_LT(LargestDistance(fitted.Get(), rgb, rgbMeasured), 0.5);
}

TEST(AddColorVertices, CompletesTheCubeAndKeepsTheDeviceType)
{
    AnalyticRGBModel display;
    KvMatrix device = KvGetColorGrid('RGB ', 3);
    KvMatrix measured = display.TransformMatrix(device, nullptr);
    const int width = device.Width();
    AddColorVertices(device, measured);
    EXPECT_EQ(device.Width(), width); // every corner there: nothing changes

    // Without black: (0, 0, 0) is appended with a dark estimate.
    device.RmvColVector(0);
    measured.RmvColVector(0);
    AddColorVertices(device, measured);
    ASSERT_EQ(device.Width(), width);
    EXPECT_EQ(device.GetType(), 'RGB ');
    const KvVector black = device.GetColVector(width - 1);
    EXPECT_NEAR(black.AbsMax(), 0.0, 1e-9);
    const KvVector estimate = measured.GetColVector(width - 1);
    EXPECT_EQ(estimate.GetType(), 'Lab ');
    EXPECT_LT(estimate[0], 30.0);

    // Four channels: every corner is completed, the darkest one (black at its maximum)
    // too.
    AnalyticCMYKModel printer;
    KvMatrix cmyk = KvGetColorGrid('CMYK', 3);
    cmyk.RmvColVector(cmyk.Width() - 1);
    KvMatrix cmykMeasured = printer.TransformMatrix(cmyk, nullptr);
    AddColorVertices(cmyk, cmykMeasured);
    ASSERT_EQ(cmyk.Width(), 81);
    EXPECT_EQ(cmyk.GetColVector(80).Min(), 100.0);
    EXPECT_LT(cmykMeasured(0, 80), 20.0);
}

TEST(NewColorInterpolationTrafo, GridsOfTheLeastSquaresAndFastInkModels)
{
    // Least squares plus LUT: 11 points below four channels, 5 for four, 3 up to seven,
    // 2 beyond, unless a grid type is given.
    struct LutCase
    {
        int channels;
        int grid;
        int points;
    } lutCases[] = {{4, 0, 5}, {5, 0, 3}, {7, 0, 3}, {8, 0, 2}, {4, -1, 6}};
    for (const LutCase& c : lutCases)
    {
        const unsigned long type = KvColorType::Dim2InkSpace(c.channels);
        const KvMatrix device = KvGetColorGrid(type, c.channels < 5 ? 3 : 2);
        KvMatrix measured(3, device.Width(), 'Lab ');
        for (int j = 0; j < device.Width(); ++j)
        {
            const KvVector v = device.GetColVector(j);
            measured(0, j) = 95 - 0.1 * v.Sum() / c.channels * 7;
            measured(1, j) = 0.3 * (v[0] - v[1]);
            measured(2, j) = 0.3 * (v[2] - v[0]);
        }
        Owned t = Fit(device, measured, 0x203, c.grid);
        KvCombinedInterpolation* combined = MemberOf<KvCombinedInterpolation>(t.Get(), 0);
        ASSERT_NE(combined, nullptr) << c.channels;
        EXPECT_EQ(static_cast<KvLutTrafo*>(combined->GetWeightTrafo())->GetGridPoints()[0],
                  c.points)
            << c.channels << " channels, grid type " << c.grid;
    }

    // Fast ink model: reduced grids, a table grid type for all four, or its defaults.
    AnalyticCMYKModel printer;
    const KvMatrix cmyk = KvGetColorGrid('CMYK', 3);
    const KvMatrix lab = printer.TransformMatrix(cmyk, nullptr);
    struct InkCase
    {
        long method;
        int grid;
        int g3, g4, gN;
    } inkCases[] = {{0x207, 0, 9, 6, 6}, {7, -4, 5, 3, 3}, {7, 5, 17, 11, 7}, {7, -3, 17, 11, 7}};
    for (const InkCase& c : inkCases)
    {
        Owned t = Fit(cmyk, lab, c.method, c.grid);
        KvFastInkTrafo* ink = MemberOf<KvFastInkTrafo>(t.Get(), 0);
        ASSERT_NE(ink, nullptr);
        EXPECT_EQ(ink->GetGrid3(), c.g3) << c.method << " " << c.grid;
        EXPECT_EQ(ink->GetGrid4(), c.g4) << c.method << " " << c.grid;
        EXPECT_EQ(ink->GetGridN(), c.gN) << c.method << " " << c.grid;
    }
}

TEST(NewColorInterpolationTrafo, SubtractiveInkModel)
{
    // Method 8: the fitted ink model, then the conversion to the measured type.
    AnalyticCMYKModel printer;
    const KvMatrix cmyk = KvGetColorGrid('CMYK', 3);
    const KvMatrix lab = printer.TransformMatrix(cmyk, nullptr);
    Owned t = Fit(cmyk, lab, kInterpSubtractiveInk);
    KvTrafoList* list = static_cast<KvTrafoList*>(t->Cast("KvTrafoList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 2);
    KvSubstractiveInkTrafo* ink = MemberOf<KvSubstractiveInkTrafo>(t.Get(), 0);
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->GetInkCount(), 4);
    EXPECT_EQ(MemberOf<KvDefaultColorTrafo>(t.Get(), 1)->GetDstType(0), 'Lab ');
    const KvVector paper = t->Transform(KvVector(4, 'CMYK', 0.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(paper.GetType(), 'Lab ');
    KvColorDifference de(KvColorDifference::kDeltaE76);
    EXPECT_LT(de.Delta(paper, lab.GetColVector(0)), 0.5);
    // A physical model, not an interpolation: its lightness follows the data, its
    // chroma of saturated overprints less so.
    for (int j = 0; j < cmyk.Width(); ++j)
        EXPECT_NEAR(t->Transform(cmyk.GetColVector(j))[0], lab(0, j), 6.0) << j;

    // RGB data are fitted as CMY: white stays white and black dark (as RGB amounts
    // white would be all three inks solid).
    AnalyticRGBModel display;
    const KvMatrix rgb = KvGetColorGrid('RGB ', 3);
    const KvMatrix rgbLab = display.TransformMatrix(rgb, nullptr);
    Owned r = Fit(rgb, rgbLab, kInterpSubtractiveInk);
    ASSERT_NE(MemberOf<KvDefaultColorTrafo>(r.Get(), 0), nullptr);
    EXPECT_EQ(MemberOf<KvDefaultColorTrafo>(r.Get(), 0)->GetDstType('RGB '), 'CMY ');
    ASSERT_NE(MemberOf<KvSubstractiveInkTrafo>(r.Get(), 1), nullptr);
    const KvVector white = r->Transform(KvVector(3, 'RGB ', 255.0, 255.0, 255.0));
    const KvVector black = r->Transform(KvVector(3, 'RGB ', 0.0, 0.0, 0.0));
    EXPECT_LT(de.Delta(white, display.Transform(KvVector(3, 'RGB ', 255.0, 255.0, 255.0))), 0.5);
    EXPECT_LT(black[0], white[0] - 50.0);
}

TEST(AddColorVertices, AFailedInkFitLeavesTheDataAlone)
{
    AnalyticRGBModel display;
    KvMatrix device = KvGetColorGrid('RGB ', 3);
    KvMatrix measured = display.TransformMatrix(device, nullptr);
    device.RmvColVector(0);
    measured.RmvColVector(0);
    measured.RmvColVector(0); // one measurement short
    const KvMatrix deviceBefore = device, measuredBefore = measured;
    EXPECT_EQ(ErrorOf([&] { AddColorVertices(device, measured); }), 3u);
    EXPECT_EQ(device.GetType(), 'RGB ');
    EXPECT_TRUE(KvMatrixEqual(device, deviceBefore, 0.0));
    EXPECT_TRUE(KvMatrixEqual(measured, measuredBefore, 0.0));
}

TEST(AddColorVertices, EstimatesComeFromTheFittedInkModel)
{
    // Chart without the three- and four-colour solids: their estimates follow the truth.
    AnalyticCMYKModel printer;
    KvMatrix device = KvGetColorGrid('CMYK', 3);
    for (int j = device.Width() - 1; j >= 0; --j)
        if (device(0, j) == 100.0 && device(1, j) == 100.0 && device(2, j) == 100.0)
            device.RmvColVector(j);
    KvMatrix measured = printer.TransformMatrix(device, nullptr);
    const int width = device.Width();
    AddColorVertices(device, measured);
    ASSERT_EQ(device.Width(), width + 2);
    KvColorDifference de(KvColorDifference::kDeltaE2000);
    for (int j = width; j < width + 2; ++j)
    {
        const KvVector truth = printer.Transform(device.GetColVector(j));
        EXPECT_LT(de.Delta(measured.GetColVector(j), truth), 8.0) << j;
    }
}

TEST(NewColorInterpolationTrafo, ExplicitGridsAreBoundedBeforeAnyFit)
{
    // Grey data: the one channel where a 65-point grid is cheap to fit.
    KvMatrix gray(1, 5, 'GRAY'), grayLab(3, 5, 'Lab ');
    for (int j = 0; j < 5; ++j)
    {
        gray(0, j) = 25.0 * j;
        grayLab.SetColVector(j, KvVector(3, 'Lab ', 95.0 - 0.8 * gray(0, j), 0.0, 0.0));
    }
    AnalyticCMYKModel printer;
    const KvMatrix cmyk = KvGetColorGrid('CMYK', 2);
    const KvMatrix cmykLab = printer.TransformMatrix(cmyk, nullptr);
    const KvMatrix seven = KvGetColorGrid(KvColorType::Dim2InkSpace(7), 2);
    KvMatrix sevenLab(3, seven.Width(), 'Lab ');
    sevenLab.Fill(50.0);

    struct Case
    {
        const KvMatrix* device;
        const KvMatrix* measured;
        long method;
        int grid;
        unsigned long error;
        int points; // of the LUT, when one is built
    } cases[] = {
        {&cmyk, &cmykLab, kInterpDataLut, 1000, 3, 0},  // 10^12 nodes
        {&cmyk, &cmykLab, kInterpAuto, 1000, 3, 0},     // the automatic choice is a LUT
        {&cmyk, &cmykLab, kInterpDataLut, 65, 3, 0},    // 65^4: 17.9 million nodes
        {&cmyk, &cmykLab, 0xA03, 66, 3, 0},             // above 65 per channel
        {&seven, &sevenLab, kInterpMinSqrLut, 9, 3, 0}, // 9^7: 4.8 million nodes
        {&gray, &grayLab, kInterpDataLut, 66, 3, 0},    // 66 nodes, but above 65 per channel
        {&gray, &grayLab, kInterpDataLut, 65, 0, 65},   // the largest grid
        {&gray, &grayLab, kInterpMinSqrLut, 65, 0, 65}, // likewise with the polynomial
        {&cmyk, &cmykLab, kInterpPointSet, 1000, 0, 0}, // method 1 reads no grid
    };
    for (const Case& c : cases)
    {
        CancelAfter progress(1000000);
        KvTrafo* t = nullptr;
        EXPECT_EQ(ErrorOf(
                      [&] {
                          t = NewColorInterpolationTrafo(*c.device, *c.measured, c.method, c.grid,
                                                         &progress);
                      }),
                  c.error)
            << c.method << " grid " << c.grid;
        Owned owned(t, true);
        if (c.error != 0)
        {
            EXPECT_EQ(progress.fCalls, 0) << "refused only after fitting";
            continue;
        }
        ASSERT_NE(t, nullptr);
        if (c.points == 0) continue;
        KvTrafoList* list = static_cast<KvTrafoList*>(t->Cast("KvTrafoList"));
        ASSERT_NE(list, nullptr);
        KvLutTrafo* lut = nullptr;
        for (int i = 0; i < list->Size() && lut == nullptr; ++i)
        {
            lut = dynamic_cast<KvLutTrafo*>(list->GetTrafo(i));
            if (auto* combined = dynamic_cast<KvCombinedInterpolation*>(list->GetTrafo(i)))
                lut = static_cast<KvLutTrafo*>(combined->GetWeightTrafo());
        }
        ASSERT_NE(lut, nullptr) << c.method;
        EXPECT_EQ(lut->GetGridPoints()[0], c.points) << c.method;
    }

    // Memory that runs out during a fit reaches the caller as the engine's error 4.
    class OutOfMemory : public KvProgress
    {
    public:
        void DoProgress(double) override { throw std::bad_alloc(); }
    } outOfMemory;
    EXPECT_EQ(ErrorOf([&] { Fit(gray, grayLab, kInterpDataLut, 9, &outOfMemory); }), 4u);
}

TEST(NewColorInterpolationTrafo, NonFiniteDataAndInputsAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    AnalyticRGBModel rgb;
    const KvMatrix device = KvGetColorGrid('RGB ', 3);
    const KvMatrix measured = rgb.TransformMatrix(device, nullptr);
    Owned reference = Fit(device, measured, kInterpPointSet);

    // Data: every fit, the corner completion and the optimised model refuse them, and
    // the corner completion leaves the caller's matrices alone.
    struct Bad
    {
        bool onDevice;
        int row, column;
        double value;
    } bad[] = {{true, 0, 4, nan}, {true, 2, 26, inf}, {false, 1, 13, nan}, {false, 0, 0, -inf}};
    for (const Bad& b : bad)
    {
        KvMatrix d = device, m = measured;
        d.Clone();
        m.Clone();
        (b.onDevice ? d : m)(b.row, b.column) = b.value;
        for (long method : {long(kInterpAuto), long(kInterpPointSet), long(kInterpDataLut)})
            EXPECT_EQ(ErrorOf([&] { Fit(d, m, method, 9); }), 3u) << method << " " << b.value;
        EXPECT_EQ(ErrorOf([&] { Owned(NewOptimizedColorTrafo(reference.Get(), d, m), true); }), 3u);
        KvMatrix dd = d, mm = m;
        dd.Clone();
        mm.Clone();
        dd.RmvColVector(2); // a missing corner, so that vertices would be added
        mm.RmvColVector(2);
        const KvMatrix d0 = dd, m0 = mm;
        EXPECT_EQ(ErrorOf([&] { AddColorVertices(dd, mm); }), 3u) << b.value;
        EXPECT_EQ(dd.Width(), d0.Width());
        EXPECT_EQ(mm.Width(), m0.Width());
    }

    // Inputs: the model of every method refuses them instead of answering NaN, a colour
    // made up from the clipped value, or nothing.
    const KvVector inputs[] = {KvVector(3, 'RGB ', nan, 100.0, 50.0),
                               KvVector(3, 'RGB ', 10.0, inf, 50.0),
                               KvVector(3, 'RGB ', 10.0, 100.0, -inf)};
    for (long method : {0L, 1L, 3L, 4L, 5L, 6L, 8L, 0x104L, 0xA03L})
    {
        Owned t = Fit(device, measured, method, 9);
        const KvVector fine = t->Transform(KvVector(3, 'RGB ', 10.0, 100.0, 50.0));
        ASSERT_EQ(fine.GetDim(), 3) << method;
        for (const KvVector& x : inputs)
            EXPECT_EQ(ErrorOf([&] { t->Transform(x); }), 3u) << std::hex << method;
    }
    // The fast ink model gave an empty colour for a NaN black.
    AnalyticCMYKModel printer;
    const KvMatrix cmyk = KvGetColorGrid('CMYK', 3);
    Owned ink = Fit(cmyk, printer.TransformMatrix(cmyk, nullptr), kInterpFastInk);
    for (const KvVector& x :
         {KvVector(4, 'CMYK', 10.0, 20.0, 30.0, nan), KvVector(4, 'CMYK', inf, 20.0, 30.0, 40.0)})
        EXPECT_EQ(ErrorOf([&] { ink->Transform(x); }), 3u);
}

} // namespace file_KvColorInterpolationTest
