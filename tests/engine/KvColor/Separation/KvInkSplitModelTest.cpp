#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvInkSplitModelTest
{

namespace
{
const unsigned long k6CLR = KvSig("6CLR");

// Cyan, magenta, yellow, black, light cyan, light magenta on the analytic printer: a
// light ink prints like its dark ink at 30 % of its amount.
class LightInkPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 6; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return k6CLR; }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }
    KvVector Transform(const KvVector& v) override
    {
        const double c = std::min(100.0, v[0] + 0.3 * v[4]);
        const double m = std::min(100.0, v[1] + 0.3 * v[5]);
        return fPrinter.Transform(KvVector(4, KvSig("CMYK"), c, m, v[2], v[3]));
    }

private:
    AnalyticCMYKModel fPrinter;
};

KvVector Inks(double c, double m, double y, double k, double lc, double lm)
{
    KvVector v(6, k6CLR);
    const double x[6] = {c, m, y, k, lc, lm};
    for (int i = 0; i < 6; ++i)
        v[i] = x[i];
    return v;
}

double Balance(KvTrafo& model, const KvVector& end1, const KvVector& end2, const KvVector& ink)
{
    const KvColorDifference auto0(KvColorDifference::kDeltaAuto);
    const KvVector c = model.Transform(ink);
    const double d1 = auto0.Delta(model.Transform(end1), c);
    const double d2 = auto0.Delta(model.Transform(end2), c);
    return d1 / (d1 + d2);
}

TEST(KvDoubleToSplitInkVectorFunc, PathThroughDeviceValues)
{
    struct
    {
        int dark, light;
        double expected[6];
    } cases[] = {
        {0, -1, {25, 0, 0, 0, 0, 0}}, // dark ramp
        {-1, 4, {0, 0, 0, 0, 40, 0}}, // light ramp
        {1, 5, {0, 25, 0, 0, 0, 80}}, // dark ramp over a held light ink
        {-1, -1, {0, 0, 0, 0, 0, 0}}, // the white alone
    };
    for (const auto& t : cases)
    {
        const KvDoubleToSplitInkVectorFunc path(k6CLR, t.dark, 50.0, t.light, 80.0);
        const KvVector v = path.f(0.5);
        ASSERT_EQ(v.GetDim(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(v[i], t.expected[i]) << t.dark << "/" << t.light << " ch " << i;
    }
}

TEST(KvInkSplitTrafo, SplitQualityOfALightInk)
{
    LightInkPrinter printer;
    KvInkSplitTrafo split;
    double position = -1;
    // Light cyan is a cyan tint: a near-perfect match a third of the way up the ramp.
    const double q = split.CalcSplitQuality(&printer, 0, 4, &position);
    EXPECT_GT(q, 0.9);
    EXPECT_GT(position, 0.2);
    EXPECT_LT(position, 0.8);
    EXPECT_GT(split.CalcSplitQuality(&printer, 1, 5), 0.9);

    // Unrelated inks, bad channels, no model: 0 with position 0.
    struct
    {
        const char* what;
        KvTrafo* model;
        int dark, light;
    } zeros[] = {
        {"cyan / light magenta", &printer, 0, 5},   {"yellow / light cyan", &printer, 2, 4},
        {"light ink as dark", &printer, 4, 0},      {"same channel", &printer, 0, 0},
        {"negative dark", &printer, -1, 4},         {"negative light", &printer, 0, -1},
        {"light beyond the model", &printer, 0, 6}, {"no model", nullptr, 0, 4},
    };
    for (const auto& t : zeros)
    {
        position = -1;
        EXPECT_EQ(split.CalcSplitQuality(t.model, t.dark, t.light, &position), 0.0) << t.what;
        if (t.model == nullptr || t.dark < 0 || t.dark == t.light || t.light < 0 || t.light > 5)
        {
            EXPECT_EQ(position, 0.0) << t.what;
        }
    }
}

TEST(KvInkSplitTrafo, SplitCurvesFollowTheToneOfTheFullRamp)
{
    LightInkPrinter printer;
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    split.CopyChannel(0, 4, 1);
    split.CalcSplitCurves(&printer, 0, 4, 100, 80, 20);
    const KvCurveLinearization& dark = split.GetDstCurves()->GetCurve(0);
    const KvCurveLinearization& light = split.GetDstCurves()->GetCurve(4);
    EXPECT_NEAR(dark.Linearize(0.0), 0.0, 1e-9);
    // The balance search stops within 0.01 of its aim.
    EXPECT_NEAR(dark.Linearize(1.0), 1.0, 0.02);
    EXPECT_NEAR(light.Linearize(1.0), 0.2, 0.02);
    double lightPeak = 0.0, lastDark = 0.0;
    for (int i = 0; i <= 100; ++i)
    {
        lightPeak = std::max(lightPeak, light.Linearize(i / 100.0));
        const double d = dark.Linearize(i / 100.0);
        EXPECT_GE(d, lastDark - 1e-9) << i; // the dark ink never recedes
        lastDark = d;
    }
    EXPECT_NEAR(lightPeak, 0.8, 0.02);
    EXPECT_EQ(split.GetPlainMatrix()(4, 0), 0.0); // the solid path uses cyan alone

    // Each tone of the split cyan ramp looks as far from paper, relative to the full
    // tone (cyan 100 over light cyan 20), as the same step of the straight ramp there.
    const KvVector paper = Inks(0, 0, 0, 0, 0, 0), full = Inks(100, 0, 0, 0, 20, 0);
    for (double x : {0.1, 0.25, 0.5, 0.75, 0.9})
    {
        const KvVector out = split.Transform(KvVector(4, KvSig("CMYK"), 100 * x, 0, 0, 0));
        EXPECT_NEAR(Balance(printer, paper, full, out), Balance(printer, paper, full, x * full),
                    0.03)
            << x;
    }
}

TEST(KvInkSplitTrafo, SplitCurvesFindMissingParameters)
{
    LightInkPrinter printer;
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    split.CalcSplitCurves(&printer, 0, 4, -1, -1, -1);
    const double darkMax = split.GetDstCurves()->GetCurve(0).Linearize(1.0) * 100;
    // darkMax: 10 above where the cyan ramp is 95 % of the way to the solid.
    ASSERT_GE(darkMax, 50.0);
    ASSERT_LE(darkMax, 100.0);
    if (darkMax < 100.0)
    {
        EXPECT_NEAR(Balance(printer, Inks(0, 0, 0, 0, 0, 0), Inks(100, 0, 0, 0, 0, 0),
                            Inks(darkMax - 10, 0, 0, 0, 0, 0)),
                    0.95, 0.02);
    }
    // The light cyan sits low on the cyan ramp (position below 0.7): it ends at 0.
    EXPECT_NEAR(split.GetDstCurves()->GetCurve(4).Linearize(1.0), 0.0, 0.01);

    // One channel mapped to itself: 21 straight samples up to darkMax.
    KvInkSplitTrafo same;
    same.Init(4, 6, true);
    EXPECT_EQ(ErrorOf([&] { same.CalcSplitCurves(&printer, 3, 3, 80, 0, 0); }), 20u);
    same.SetDstCurves(new KvColorLinearization(k6CLR), true);
    same.CalcSplitCurves(&printer, 3, 3, 80, 0, 0);
    const KvVector samples = same.GetDstCurves()->GetCurve(3).GetInterpolationCurve();
    ASSERT_EQ(samples.GetDim(), 21);
    EXPECT_DOUBLE_EQ(samples[10], 0.4);
    EXPECT_DOUBLE_EQ(samples[20], 0.8);

    // Without a model nothing happens.
    KvInkSplitTrafo none;
    none.CalcSplitCurves(nullptr, 0, 4, 100, 80, 20);
    EXPECT_EQ(none.GetDstCurves(), nullptr);
}

TEST(KvInkSplitTrafo, AutoSplitFindsTheLightInks)
{
    LightInkPrinter printer;
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    EXPECT_EQ(split.AutoSplitChannels(&printer, 100, 80, 20), 2);
    const KvMatrix& m = split.GetSplitMatrix();
    EXPECT_EQ(m(4, 0), 1.0); // cyan feeds light cyan
    EXPECT_EQ(m(5, 1), 1.0); // magenta feeds light magenta
    EXPECT_EQ(m(4, 1) + m(5, 0) + m(4, 2) + m(5, 2) + m(4, 3) + m(5, 3), 0.0);
    for (int ch : {0, 1, 4, 5})
        EXPECT_TRUE(split.IsSplitted(ch)) << ch;
    EXPECT_FALSE(split.IsSplitted(2));
    // The curves are in place: a light cyan tint uses the light ink alone.
    const KvVector out = split.Transform(KvVector(4, KvSig("CMYK"), 10, 0, 0, 0));
    EXPECT_GT(out[4], out[0]);

    // Pairs already split are not looked at again.
    EXPECT_EQ(split.AutoSplitChannels(&printer, 100, 80, 20), 0);

    // Four destination channels or no model: nothing.
    KvInkSplitTrafo four;
    four.Init(4, 4, true);
    AnalyticCMYKModel cmyk;
    EXPECT_EQ(four.AutoSplitChannels(&cmyk, 100, 80, 20), 0);
    EXPECT_EQ(four.GetSplitMatrix()(0, 0), 1.0);
    EXPECT_EQ(split.AutoSplitChannels(nullptr, 100, 80, 20), 0);
}
} // namespace

} // namespace file_KvInkSplitModelTest
