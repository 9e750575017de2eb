#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvInkModels.h"
#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvInkModelsTest
{

namespace
{
// An n-colour press: cyan, magenta, yellow and black of the analytic CMYK printer, orange
// printing as magenta plus yellow, green as cyan plus yellow, and further inks as cyan
// plus magenta, each at reduced strength.
class AnalyticMultiInkModel : public KvTrafo
{
public:
    explicit AnalyticMultiInkModel(int n) : fN(n) {}
    int GetSrcDim() const override { return fN; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvColorType::Dim2InkSpace(fN); }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    KvVector Transform(const KvVector& x) override
    {
        double c = x[0], m = x[1], y = x[2];
        for (int j = 4; j < fN; ++j)
        {
            const double v = 0.7 * x[j];
            if (j % 3 == 1)
                m += v, y += v; // orange
            else if (j % 3 == 2)
                c += v, y += v; // green
            else
                c += v, m += v; // violet
        }
        auto limit = [](double v) { return std::min(v, 100.0); };
        KvVector cmyk(4, 'CMYK', limit(c), limit(m), limit(y), x[3]);
        return fCMYK.Transform(cmyk);
    }

private:
    int fN;
    AnalyticCMYKModel fCMYK;
};

int GridOf(KvTrafo* link)
{
    KvLutTrafo* lut = static_cast<KvLutTrafo*>(link->Cast("KvLutTrafo"));
    return lut == nullptr ? -1 : lut->GetGridPoints()[0];
}

double Distance(const KvVector& a, const KvVector& b)
{
    double s = 0.0;
    for (int i = 0; i < a.GetDim(); ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}
} // namespace

TEST(KvFastInkTrafo, GridSizesPerChannelCountAndGridType)
{
    struct Case
    {
        int n, t3, t4, t5, tn;
        int g3, g4, g5, gN;
    } cases[] = {
        {2, 0, 0, 0, 0, 2, 2, 2, 7},
        {3, 0, 0, 0, 0, 17, 2, 2, 17},
        {4, 0, 0, 0, 0, 17, 11, 2, 7},
        {5, 0, 0, 0, 0, 17, 11, 2, 7},
        {6, 0, 0, 0, 0, 17, 11, 7, 5},
        {7, 0, 0, 0, 0, 17, 11, 7, 4},
        {8, 0, 0, 0, 0, 17, 11, 7, 3},
        {4, -1, -1, -1, 2, 9, 6, 2, 6},
        {6, -1, -1, -1, 2, 9, 6, 5, 2},
        {6, -5, -5, -5, -5, 65, 25, 13, 7},
        {6, 21, 0, 9, 0, 21, 11, 9, 5},
        {10, -2, -2, -2, -2, 33, 17, 9, 3},
        // Types replaced by the CMY type (three channels) or the CMYK type (four), and
        // defaults that follow a smaller explicit neighbour.
        {3, 5, 0, 0, 20, 5, 2, 2, 5},
        {4, 5, 9, 0, 0, 5, 9, 2, 7},
        {4, 5, 0, 0, 0, 5, 5, 2, 5},
        {6, 0, 5, 0, 0, 17, 5, 5, 5},
    };
    for (const Case& c : cases)
    {
        KvFastInkTrafo t;
        t.InitGridSizes(c.n, c.t3, c.t4, c.t5, c.tn);
        SCOPED_TRACE(testing::Message() << c.n << " channels, types " << c.t3 << " " << c.t4 << " "
                                        << c.t5 << " " << c.tn);
        EXPECT_EQ(t.GetChannels(), c.n);
        EXPECT_EQ(t.GetGrid3(), c.g3);
        EXPECT_EQ(t.GetGrid4(), c.g4);
        EXPECT_EQ(t.GetGrid5(), c.g5);
        EXPECT_EQ(t.GetGridN(), c.gN);
    }
    KvFastInkTrafo t;
    EXPECT_EQ(ErrorOf([&] { t.InitGridSizes(4, -7, 0, 0, 0); }), 3u);
}

namespace
{
KvVector Ink6(double c, double m, double y, double k, double o, double g)
{
    KvVector v(6, '6CLR');
    const double x[6] = {c, m, y, k, o, g};
    for (int i = 0; i < 6; ++i)
        v[i] = x[i];
    return v;
}

KvVector Mix(const KvVector& a, double wa, const KvVector& b, double wb)
{
    KvVector r(a.GetDim(), a.GetType());
    for (int i = 0; i < a.GetDim(); ++i)
        r[i] = wa * a[i] + wb * b[i];
    return r;
}

void ExpectNear(const KvVector& a, const KvVector& b, double tol)
{
    ASSERT_EQ(a.GetDim(), b.GetDim());
    for (int i = 0; i < a.GetDim(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "channel " << i;
}

// A six-channel stack derived from the analytic press alone (every sub-model through the
// embedding of its colours into the full model).
class SixInkStack : public testing::Test
{
protected:
    void SetUp() override
    {
        fast.Init(&press, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                  nullptr);
    }
    KvVector L3(double c, double m, double y)
    {
        return fast.GetCMYLink()->Transform(KvVector(3, 'CMY ', c, m, y));
    }
    KvVector L4(double c, double m, double y, double k)
    {
        return fast.GetCMYKLink()->Transform(KvVector(4, 'CMYK', c, m, y, k));
    }
    KvVector L5(int ink, double c, double m, double y, double k, double e)
    {
        KvVector v(5, '5CLR');
        const double x[5] = {c, m, y, k, e};
        for (int i = 0; i < 5; ++i)
            v[i] = x[i];
        return fast.GetExtraLink(ink)->Transform(v);
    }

    AnalyticMultiInkModel press{6};
    KvFastInkTrafo fast;
};
} // namespace

TEST_F(SixInkStack, DefaultGridsPerSubModel)
{
    EXPECT_EQ(GridOf(fast.GetFullLink()), 5);
    EXPECT_EQ(GridOf(fast.GetCMYLink()), 17);
    EXPECT_EQ(GridOf(fast.GetCMYKLink()), 11);
    ASSERT_EQ(fast.GetExtraLinkCount(), 2);
    EXPECT_EQ(GridOf(fast.GetExtraLink(0)), 7);
    EXPECT_EQ(GridOf(fast.GetExtraLink(1)), 7);
    EXPECT_EQ(fast.GetSrcType(), '6CLR');
    EXPECT_EQ(fast.GetDstType('6CLR'), 'Lab ');
    // Sub-models derived from the full model agree with it at their grid nodes.
    ExpectNear(L3(40, 60, 20), press.Transform(Ink6(40, 60, 20, 0, 0, 0)), 0.6);
    ExpectNear(L5(1, 20, 10, 0, 30, 50), press.Transform(Ink6(20, 10, 0, 30, 0, 50)), 0.6);
}

TEST_F(SixInkStack, BlendFollowsBlackAndExtraInksWithinTheirFirstGridCell)
{
    // s4 = 100 / (11 - 1) = 10, s5 = 100 / (7 - 1).
    const double s5 = 100.0 / 6.0;
    // CMY input: the CMY model.
    ExpectNear(fast.Transform(KvVector(3, 'CMY ', 30, 50, 70)), L3(30, 50, 70), 1e-12);
    // Black 0: the CMY model alone; black at half a step: half CMY, half CMYK at one step;
    // black beyond a step: the CMYK model alone.
    ExpectNear(fast.Transform(Ink6(30, 50, 70, 0, 0, 0)), L3(30, 50, 70), 1e-9);
    ExpectNear(fast.Transform(Ink6(30, 50, 70, 5, 0, 0)),
               Mix(L3(30, 50, 70), 0.5, L4(30, 50, 70, 10), 0.5), 1e-9);
    ExpectNear(fast.Transform(Ink6(30, 50, 70, 35, 0, 0)), L4(30, 50, 70, 35), 1e-9);
    // One extra ink at or above its step: that ink's five-channel model alone.
    ExpectNear(fast.Transform(Ink6(30, 50, 70, 35, 0, 60)), L5(1, 30, 50, 70, 35, 60), 1e-9);
    // Orange at half a step with black 35: half CMYK, half the orange model at one step.
    ExpectNear(fast.Transform(Ink6(30, 50, 70, 35, s5 / 2, 0)),
               Mix(L4(30, 50, 70, 35), 0.5, L5(0, 30, 50, 70, 35, s5), 0.5), 1e-9);
    // Both extra inks beyond their steps: the full model alone.
    ExpectNear(fast.Transform(Ink6(30, 50, 70, 35, 40, 60)),
               fast.GetFullLink()->Transform(Ink6(30, 50, 70, 35, 40, 60)), 1e-9);
    // Both at a quarter step: weights 9/16 CMYK-side, 3/16 each ink, 1/16 full model at
    // channel values scaled by (1 - 3/16) / (1/16) = 13.
    const double q = s5 / 4;
    KvVector expected = Mix(L4(30, 50, 70, 35), 9.0 / 16, L5(0, 30, 50, 70, 35, s5), 3.0 / 16);
    expected = Mix(expected, 1.0, L5(1, 30, 50, 70, 35, s5), 3.0 / 16);
    expected = Mix(expected, 1.0,
                   fast.GetFullLink()->Transform(Ink6(30, 50, 70, 35, 13 * q, 13 * q)), 1.0 / 16);
    ExpectNear(fast.Transform(Ink6(30, 50, 70, 35, q, q)), expected, 1e-9);
}

TEST(KvFastInkTrafo, FiveChannelsServeTheFifthInkFromTheFullModel)
{
    AnalyticMultiInkModel press(5);
    KvFastInkTrafo fast;
    fast.Init(&press, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
              nullptr);
    EXPECT_EQ(fast.GetGrid5(), 2);
    EXPECT_EQ(fast.GetExtraLinkCount(), 0);
    KvVector x(5, '5CLR');
    const double v[5] = {20, 40, 10, 30, 50};
    for (int i = 0; i < 5; ++i)
        x[i] = v[i];
    ExpectNear(fast.Transform(x), fast.GetFullLink()->Transform(x), 1e-9);
    // A CMYK colour never reaches the full model.
    x[4] = 0.0;
    KvVector cmyk(4, 'CMYK', 20, 40, 10, 30);
    ExpectNear(fast.Transform(x), fast.GetCMYKLink()->Transform(cmyk), 1e-9);
}

TEST(KvFastInkTrafo, EmptyBeforeInitAndAfterANullModel)
{
    KvFastInkTrafo fast;
    EXPECT_EQ(fast.GetSrcType(), 0u);
    EXPECT_EQ(ErrorOf([&] { fast.Transform(KvVector(4, 'CMYK', 1, 2, 3, 4)); }), 20u);
    AnalyticMultiInkModel press(4);
    fast.Init(&press, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
              nullptr);
    EXPECT_NE(fast.GetFullLink(), nullptr);
    fast.Init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
              nullptr);
    EXPECT_EQ(fast.GetFullLink(), nullptr);
    EXPECT_EQ(ErrorOf([&] { fast.Transform(KvVector(3, 'CMY ', 1, 2, 3)); }), 20u);
}

TEST(KvFastInkTrafo, FittedToASixColourChart)
{
    AnalyticMultiInkModel press(6);
    const KvMatrix device = KvGetReference(28, nullptr);
    const KvMatrix measured = press.TransformMatrix(device, nullptr);
    KvFastInkTrafo fast;
    fast.Init(device, measured, nullptr);
    EXPECT_EQ(GridOf(fast.GetFullLink()), 5);
    EXPECT_EQ(GridOf(fast.GetCMYLink()), 17);
    ASSERT_EQ(fast.GetExtraLinkCount(), 2);
    // The chart's own colours come back closely.
    double worst = 0.0, worstCMYK = 0.0;
    for (int j = 0; j < device.Width(); ++j)
    {
        const KvVector x = device.GetColVector(j);
        const double d = Distance(fast.Transform(x), measured.GetColVector(j));
        worst = std::max(worst, d);
        if (x[4] == 0.0 && x[5] == 0.0) worstCMYK = std::max(worstCMYK, d);
    }
    EXPECT_LT(worstCMYK, 0.6);
    EXPECT_LT(worst, 1.0);
}

// --- KvSimpleInkTrafo ------------------------------------------------------------------------

TEST(KvSimpleInkTrafo, PaperAndSolidsComeBackAndInksMultiply)
{
    // CMYK chart in RGB measurements: paper, the four solids and a two-ink overprint.
    KvMatrix device(4, 6, 'CMYK');
    KvMatrix measured(3, 6, 'RGB ');
    const double d[6][4] = {{0, 0, 0, 0},   {100, 0, 0, 0}, {0, 100, 0, 0},
                            {0, 0, 100, 0}, {0, 0, 0, 100}, {100, 100, 0, 0}};
    const double m[6][3] = {{240, 235, 225}, {30, 160, 230}, {230, 40, 140},
                            {250, 230, 20},  {30, 30, 35},   {40, 30, 120}};
    for (int j = 0; j < 6; ++j)
    {
        device.SetColVector(j, KvVector(4, 'CMYK', d[j][0], d[j][1], d[j][2], d[j][3]));
        measured.SetColVector(j, KvVector(3, 'RGB ', m[j][0], m[j][1], m[j][2]));
    }
    KvSimpleInkTrafo ink;
    ink.SetUpByData(device, measured);
    EXPECT_EQ(ink.GetInks().Width(), 4);
    EXPECT_EQ(ink.GetSrcType(), 'CMYK');
    EXPECT_EQ(ink.GetDstType(0), 'RGB ');
    for (int j = 0; j < 5; ++j)
        ExpectNear(ink.Transform(device.GetColVector(j)), measured.GetColVector(j), 1e-9);
    // Cyan 50 % and magenta 100 % in the red channel: w = 15/255, cyan 225/255 and
    // magenta 25/255 absorption; R = (1 - w)(1 - 0.5 (c - w)/(1 - w))(1 - (m - w)/(1 - w)).
    const double w = 15.0 / 255, c = 225.0 / 255, mg = 25.0 / 255;
    const double R = (1 - w) * (1 - 0.5 * (c - w) / (1 - w)) * (1 - (mg - w) / (1 - w));
    EXPECT_NEAR(ink.Transform(KvVector(4, 'CMYK', 50, 100, 0, 0))[0], 255.0 * R, 1e-9);

    EXPECT_EQ(ErrorOf([&] { ink.Transform(KvVector(5, '5CLR')); }), 7u);
    ink.RmvInk(3);
    EXPECT_EQ(ink.GetSrcType(), 'CMY ');
}

TEST(KvSimpleInkTrafo, BlackPaperStaysFiniteAndEmptyDataFail)
{
    KvSimpleInkTrafo ink;
    ink.SetWhite(KvVector(3, 'RGB ', 0, 0, 0));
    EXPECT_DOUBLE_EQ(ink.GetWhite()[0], 0.99);
    ink.AddInk(KvVector(3, 'RGB ', 0, 0, 0));
    const KvVector out = ink.Transform(KvVector(1, '1CLR', 50));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(out[i]));

    KvMatrix none(4, 0, 'CMYK');
    KvMatrix noneMeasured(3, 0, 'Lab ');
    EXPECT_EQ(ErrorOf([&] { ink.SetUpByData(none, noneMeasured); }), 3u);
    EXPECT_EQ(ink.GetInks().Width(), 0); // emptied before it failed
}

TEST(KvSimpleInkTrafo, LabColoursRoundTripThroughTheRGBNormalForm)
{
    AnalyticCMYKModel printer;
    KvSimpleInkTrafo ink;
    ink.SetUpByTrafo(&printer);
    EXPECT_EQ(ink.GetInks().Width(), 4);
    EXPECT_EQ(ink.GetDstType(0), 'Lab ');
    const KvVector paper = printer.Transform(KvVector(4, 'CMYK', 0, 0, 0, 0));
    ExpectNear(ink.Transform(KvVector(4, 'CMYK', 0, 0, 0, 0)), paper, 0.05);
    KvSimpleInkTrafo none;
    none.SetUpByTrafo(nullptr);
    EXPECT_EQ(none.GetInks().Width(), 0);
}

} // namespace file_KvInkModelsTest
