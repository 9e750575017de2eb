#include <gtest/gtest.h>

#include <cmath>

#include "Kaleidon/Model/KvTrafoAnalysis.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "engine/KvMath/KvLutTestKit.h"

namespace file_KvTrafoAnalysisTest
{

namespace
{
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

// out_i = 0.8 x_i + 3 + cross(x) on channel 0 only; types as given.
class Probe : public KvTrafo
{
public:
    Probe(unsigned long srcType, unsigned long dstType, int dstDim = -1)
        : fSrc(srcType), fDst(dstType), fDstDim(dstDim >= 0 ? dstDim : KvColorType::GetDim(dstType))
    {
    }
    int GetSrcDim() const override { return KvColorType::GetDim(fSrc); }
    int GetDstDim(int) const override { return fDstDim; }
    unsigned long GetSrcType() const override { return fSrc; }
    unsigned long GetDstType(unsigned long) const override { return fDst; }
    KvVector Transform(const KvVector& in) override
    {
        ++calls;
        KvVector out(fDstDim, fDst);
        for (int i = 0; i < fDstDim; ++i)
            out[i] = 0.8 * in[i % in.GetDim()] + 3;
        out[0] += cross(in);
        return out;
    }
    double (*cross)(const KvVector&) = [](const KvVector&) { return 0.0; };
    int calls = 0;

private:
    unsigned long fSrc, fDst;
    int fDstDim;
};

TEST(KvTrafoIsChannelWise, KnownAnswers)
{
    EXPECT_TRUE(KvTrafoIsChannelWise(nullptr, 0.0, 0));
    Probe mixing(kRGB, kRGB);
    mixing.cross = [](const KvVector& x) { return x[1]; };
    EXPECT_FALSE(KvTrafoIsChannelWise(&mixing, -1, 0));
    mixing.SetProperty(KvTrafo::kPropChannelWise, 1); // believed, not tested
    mixing.calls = 0;
    EXPECT_TRUE(KvTrafoIsChannelWise(&mixing, -1, 0));
    EXPECT_EQ(mixing.calls, 0);

    Probe plain(kRGB, kRGB);
    EXPECT_TRUE(KvTrafoIsChannelWise(&plain, -1, 0));
    EXPECT_EQ(plain.calls, 3 * 17 + 17 * 17 * 17);               // the sweeps, then every node
    EXPECT_EQ(plain.GetProperty(KvTrafo::kPropChannelWise), -1); // never stored
    plain.SetProperty(KvTrafo::kPropChannelWise, 0);
    EXPECT_FALSE(KvTrafoIsChannelWise(&plain, -1, 0));
}

TEST(KvTrafoIsChannelWise, OnlyTypePreservingColourTransforms)
{
    Probe toLab(kCMYK, kLab);
    EXPECT_FALSE(KvTrafoIsChannelWise(&toLab, -1, 0));
    Probe fewerChannels(kRGB, kRGB, 2);
    EXPECT_FALSE(KvTrafoIsChannelWise(&fewerChannels, -1, 0));
    Probe retyped(kRGB, KvSig("CMY "));
    EXPECT_FALSE(KvTrafoIsChannelWise(&retyped, -1, 0));
    KvTrafo untyped; // no colour type: cannot be sampled
    EXPECT_FALSE(KvTrafoIsChannelWise(&untyped, -1, 0));
}

TEST(KvTrafoIsChannelWise, ToleranceOnCrossTalk)
{
    // Cross-talk of s x_1 on channel 0: largest deviation s x range of channel 1.
    const double range = KvColorType::GetMaxValue(kRGB, 1) - KvColorType::GetMinValue(kRGB, 1);
    static double slope;
    Probe t(kRGB, kRGB);
    t.cross = [](const KvVector& x) { return slope * x[1]; };
    const double deviation = 0.4;
    slope = deviation / range;
    EXPECT_TRUE(KvTrafoIsChannelWise(&t, 0.41, 0));
    EXPECT_FALSE(KvTrafoIsChannelWise(&t, 0.39, 0));
    // A negative tolerance is 0.001 of the destination type's range.
    const double byDefault = 0.001 * KvColorType::GetRange(kRGB);
    slope = 0.95 * byDefault / range;
    EXPECT_TRUE(KvTrafoIsChannelWise(&t, -1, 0));
    slope = 1.05 * byDefault / range;
    EXPECT_FALSE(KvTrafoIsChannelWise(&t, -1, 0));
}

TEST(KvTrafoIsChannelWise, SampledOnTheGridOfTheGridType)
{
    // Cross-talk that vanishes on every node of 17 (and 9) points per channel but not
    // between them.
    Probe t(kRGB, kRGB);
    t.cross = [](const KvVector& x)
    {
        double u = (x[1] - KvColorType::GetMinValue(KvSig("RGB "), 1)) /
                   (KvColorType::GetMaxValue(KvSig("RGB "), 1) -
                    KvColorType::GetMinValue(KvSig("RGB "), 1));
        return 5.0 * std::sin(M_PI * 16 * u);
    };
    EXPECT_TRUE(KvTrafoIsChannelWise(&t, -1, kGridDefault)); // 17
    EXPECT_TRUE(KvTrafoIsChannelWise(&t, -1, kGridSmall));   // 9
    EXPECT_FALSE(KvTrafoIsChannelWise(&t, -1, kGridLarge));  // 33
    EXPECT_TRUE(KvTrafoIsChannelWise(&t, -1, kGridKeep));    // nothing to keep: default
}

TEST(KvTrafoIsChannelWise, LutNodesAreReadNotComputed)
{
    KitMatrixLut lut(KvArray<int>(3, 5), 3, kRGB, kRGB);
    lut.Fill([](const KvVector& p) { return KvVector(3, 0, p[0] * p[0], 1 - p[1], 0.5 * p[2]); });
    EXPECT_TRUE(KvTrafoIsChannelWise(&lut, 1e-9, 0));
    EXPECT_EQ(lut.reads, 3 * 5 + 125); // its own grid of 5, not the default 17

    // One inner node off its channel's sweep.
    int node = (2 * 5 + 3) * 5 + 1;
    lut.nodes(1, node) += 0.01;
    EXPECT_FALSE(KvTrafoIsChannelWise(&lut, 0.005, 0));
    EXPECT_TRUE(KvTrafoIsChannelWise(&lut, 0.02, 0));
}

// A LUT that leaves its dimensions and destination type to its grid and nodes.
class SilentLut : public KitMatrixLut
{
public:
    using KitMatrixLut::KitMatrixLut;
    int GetSrcDim() const override { return 0; }
    int GetDstDim(int) const override { return 0; }
    unsigned long GetDstType(unsigned long) const override { return 0; }
};

TEST(KvTrafoIsChannelWise, LutDimensionsFromGridAndNodes)
{
    auto curve = [](const KvVector& p)
    {
        KvVector y(p.GetDim(), 0);
        for (int i = 0; i < p.GetDim(); ++i)
            y[i] = 1 - p[i] * p[i];
        return y;
    };
    SilentLut rgb(KvArray<int>(3, 4), 3, kRGB, kRGB);
    rgb.Fill(curve);
    EXPECT_TRUE(KvTrafoIsChannelWise(&rgb, -1, 0));
    SilentLut toLab(KvArray<int>(3, 4), 3, kRGB, kLab);
    toLab.Fill(curve);
    EXPECT_FALSE(KvTrafoIsChannelWise(&toLab, -1, 0)); // node type Lab
    KitMatrixLut single(KvArray<int>(1, 4), 1, kRGB, kRGB);
    EXPECT_TRUE(KvTrafoIsChannelWise(&single, -1, 0)); // one input is always channel-wise
    SilentLut empty(KvArray<int>(), 1, 0, 0);
    EXPECT_FALSE(KvTrafoIsChannelWise(&empty, -1, 0)); // no node 0 to ask

    // Untyped nodes: a negative tolerance means 0.
    KitMatrixLut untyped(KvArray<int>(2, 3), 2);
    untyped.Fill(curve);
    untyped.nodes(0, 4) += 1e-9; // node (1, 1)
    EXPECT_FALSE(KvTrafoIsChannelWise(&untyped, -1, 0));
    EXPECT_TRUE(KvTrafoIsChannelWise(&untyped, 1e-8, 0));
}

TEST(KvTrafoIsChannelWise, ExplicitGridSizes)
{
    // Cross-talk that vanishes where channel 1 is at 0, half or full range.
    Probe t(kRGB, kRGB);
    t.cross = [](const KvVector& x)
    {
        double u = (x[1] - KvColorType::GetMinValue(KvSig("RGB "), 1)) /
                   (KvColorType::GetMaxValue(KvSig("RGB "), 1) -
                    KvColorType::GetMinValue(KvSig("RGB "), 1));
        return 5.0 * std::sin(2 * M_PI * u);
    };
    EXPECT_TRUE(KvTrafoIsChannelWise(&t, -1, 2));
    EXPECT_TRUE(KvTrafoIsChannelWise(&t, -1, 3));
    EXPECT_FALSE(KvTrafoIsChannelWise(&t, -1, 0));
    EXPECT_FALSE(KvTrafoIsChannelWise(&t, -1, 1)); // one point is no grid: the default
}
} // namespace

namespace
{
// Counts its calls; output = input.
class CountingIdentity : public KvTrafo
{
public:
    KvVector Transform(const KvVector& in) override
    {
        ++calls;
        return in;
    }
    int calls = 0;
};
} // namespace

TEST(CalcSmoothGradient, WorksOnTwoToTheJPlusOnePointsAndReturnsTheCallersCount)
{
    struct Case
    {
        int colours, points;
    } cases[] = {{2, 2}, {3, 3}, {5, 5}, {6, 9}, {9, 9}, {10, 17}};
    for (const Case& c : cases)
    {
        KvMatrix grad(4, c.colours, 'CMYK');
        for (int j = 0; j < c.colours; ++j)
            grad.SetColVector(j, KvVector(4, 'CMYK', 100.0 * j / (c.colours - 1), 20, 0, 0));
        CountingIdentity t;
        KvMatrix out = CalcSmoothGradient(&t, grad, 0.1);
        EXPECT_EQ(t.calls, c.points) << c.colours;
        ASSERT_EQ(out.Width(), c.colours);
        // A straight gradient through the identity stays straight.
        for (int j = 0; j < c.colours; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(out.GetColVector(j)[i], grad.GetColVector(j)[i], 1e-9) << c.colours;
    }
    EXPECT_EQ(ErrorOf([] { CalcSmoothGradient(nullptr, KvMatrix(3, 4, 'Lab '), 0); }), 3u);
}

TEST(CalcSmoothGradient, CyanRampThroughTheInverseOfAnAnalyticPrinter)
{
    AnalyticCMYKModel model;
    KvInvColorTrafo inv;
    inv.SetRefTrafo(new AnalyticCMYKModel, true);
    inv.SetRefVectorFactor(0.25);
    KvMatrix grad(3, 6, 'Lab ');
    for (int j = 0; j < 6; ++j)
        grad.SetColVector(j, model.Transform(KvVector(4, 'CMYK', 20.0 * j, 0, 0, 0)));
    KvMatrix out = CalcSmoothGradient(&inv, grad, 0.1);
    ASSERT_EQ(out.Width(), 6);
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_LT(model.Transform(out.GetColVector(j)).Distance(grad.GetColVector(j)), 1.0) << j;
        if (j > 0) { EXPECT_GE(out.GetColVector(j)[0], out.GetColVector(j - 1)[0] - 0.5) << j; }
    }
    // The inverse is left as it was: reference factor back, no adjust transform (a
    // colour is only clipped to the type's range).
    EXPECT_EQ(inv.GetRefVectorFactor(), 0.25);
    KvVector c = inv.AdjustColor(KvVector(4, 'CMYK', 3, 97, 50, 20));
    EXPECT_EQ(c.Distance(KvVector(4, 'CMYK', 3, 97, 50, 20)), 0.0);
}

namespace
{
// The analytic printer answering that it may be shared by the threads of a loop (it
// keeps nothing between calls).
class SharedAnalyticPrinter : public AnalyticCMYKModel
{
public:
    bool IsThreadSafe() const override { return true; }
};

struct GradientRun
{
    KvMatrix out;
    KvVector start, ref;
    double factor = 0.0;
};

// A grey ramp of 9 colours (levels of 1, 2 and 4 points) through an inverse of model
// with a weighted reference, on the given number of threads; what the inverse keeps
// afterwards with it.
GradientRun GreyRamp(KvTrafo* model, int threads)
{
    AnalyticCMYKModel printer;
    KvMatrix grad(3, 9, 'Lab ');
    for (int j = 0; j < 9; ++j)
        grad.SetColVector(
            j, printer.Transform(KvVector(4, 'CMYK', 8.0 * j, 6.4 * j, 6.8 * j, 11.2 * j)));
    PinnedThreads pin(threads);
    KvInvColorTrafo inv;
    inv.SetRefTrafo(model, false);
    inv.SetRefVectorFactor(0.25);
    inv.SetRefVector(KvVector(4, 'CMYK', 30, 20, 20, 40));
    GradientRun r;
    r.out = CalcSmoothGradient(&inv, grad, 0.1);
    r.start = inv.GetStartColor();
    r.ref = inv.GetRefVector();
    r.factor = inv.GetRefVectorFactor();
    return r;
}

bool Same(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() != b.GetDim()) return false;
    for (int i = 0; i < a.GetDim(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}
} // namespace

// The points of a level run on the cores when the inverse may be shared: the same
// gradient, bit for bit, on every number of threads and through a model that keeps
// them on the calling thread, and the inverse left alike (the last point's start and
// pulled reference, its own factor).
TEST(CalcSmoothGradient, LevelsAreTheSameOnEveryThreadCount)
{
    AnalyticCMYKModel serialModel;
    const GradientRun expected = GreyRamp(&serialModel, 1);
    ASSERT_EQ(9, expected.out.Width());
    EXPECT_EQ(0.25, expected.factor);
    EXPECT_EQ(4, expected.start.GetDim());
    EXPECT_FALSE(Same(expected.ref, KvVector(4, 'CMYK', 30, 20, 20, 40)));
    SharedAnalyticPrinter sharedModel;
    for (int threads : {1, 2, 3, 6, 8})
    {
        SCOPED_TRACE(threads);
        const GradientRun got = GreyRamp(&sharedModel, threads);
        ASSERT_EQ(expected.out.Width(), got.out.Width());
        for (int j = 0; j < expected.out.Width(); ++j)
            EXPECT_TRUE(Same(expected.out.GetColVector(j), got.out.GetColVector(j))) << j;
        EXPECT_TRUE(Same(expected.start, got.start));
        EXPECT_TRUE(Same(expected.ref, got.ref));
        EXPECT_EQ(expected.factor, got.factor);
    }
}

} // namespace file_KvTrafoAnalysisTest
