/*
 * Unit tests for two colour transforms: one compresses device or Lab values by a fraction and
 * mode, the other wraps a colour model and extends it past its input range. Small models with
 * hand-computable output stand in for real profiles, so each expected vector can be worked out on
 * paper. The compression tests run a table of cases, then check conversion, round trip and the
 * channel-wise property. The extrapolation tests attach a model with SetTrafo, pick a method with
 * SetMethod and then call Transform. Failures are compared as numeric codes obtained through
 * ErrorOf.
 */
#include "KvColor/Gamut/KvDeviceCompression.h"

#include <gtest/gtest.h>

#include "KvColor/KvColors.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvDeviceCompressionTest
{

namespace
{
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");

void ExpectVector(const KvVector& v, std::initializer_list<double> expected, double tol = 1e-9)
{
    // The size check comes first because the loop indexes v by the expected count. A fatal failure
    // here leaves only this helper; the calling test carries on.
    ASSERT_EQ(v.GetDim(), static_cast<int>(expected.size()));
    int i = 0;
    for (double e : expected)
        EXPECT_NEAR(v[i++], e, tol) << "channel " << i - 1;
}

// A linear model of three channels: (x0 + 2 x1, x1 - x2, 3 x2), typed after the input.
class LinearModel : public KvTrafo
{
public:
    explicit LinearModel(unsigned long type) : fType(type) {}
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }
    KvVector Transform(const KvVector& x) override
    {
        // The first two outputs each mix two inputs, so a wrong value in one input channel shows
        // up in a predictable place: (20, 70, 40) gives (160, 30, 120).
        return KvVector(3, kLab, x[0] + 2.0 * x[1], x[1] - x[2], 3.0 * x[2]);
    }
    unsigned long fType;
};

// CMY -> CMYK: black is half the smallest channel, removed from the others.
class HalfBlackModel : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return fDim; }
    unsigned long GetSrcType() const override { return kCMY; }
    unsigned long GetDstType(unsigned long) const override { return kCMYK; }
    KvVector Transform(const KvVector& x) override
    {
        // Equal inks of 100 give k = 50 and the result (50, 50, 50, 50); any zero ink gives k = 0
        // and leaves the other inks as they are.
        const double k = 0.5 * std::min({x[0], x[1], x[2]});
        if (fDim == 3) return KvVector(3, kCMY, x[0], x[1], x[2]);
        return KvVector(4, kCMYK, x[0] - k, x[1] - k, x[2] - k, k);
    }
    // Public so that a test can switch to three-channel output after the model is attached;
    // GetDstType still reports CMYK then.
    int fDim = 4;
};
} // namespace

TEST(KvColorCompressionTrafo, WorkedCompressions)
{
    // In mode 0 the device rows follow y = f * R + (1 - 2f) * x, with R = 100 for inks and 255 for
    // RGB: at f = 0.1, ink 0 becomes 10 and RGB 100 becomes 25.5 + 80 = 105.5. Mode 2 pulls
    // channels towards their mean by f, so 10 with mean 40 and f = 0.5 becomes 25. In the Lab rows
    // a and b scale by 1 - f, while lightness depends on the mode: 50 becomes 45 in mode 1, and 80
    // becomes 74 in mode 7.
    struct Case
    {
        unsigned long type;
        int mode;
        double f;
        KvVector in;
        KvVector out;
    } cases[] = {
        {kCMYK, 0, 0.1, KvVector(4, kCMYK, 0, 100, 50, 0), KvVector(4, kCMYK, 10, 90, 50, 10)},
        {kCMYK, 0, 0.0, KvVector(4, kCMYK, 0, 100, 50, 0), KvVector(4, kCMYK, 0, 100, 50, 0)},
        // Smallest channel 10 adds 1 after the range compression.
        {kCMYK, 1, 0.1, KvVector(4, kCMYK, 20, 60, 10, 80), KvVector(4, kCMYK, 27, 59, 19, 75)},
        {kCMY, 2, 0.5, KvVector(3, kCMY, 10, 40, 70), KvVector(3, kCMY, 25, 40, 55)},
        // Fewer than three ink channels: unchanged.
        {KvSig("GRAY"), 2, 0.5, KvVector(1, KvSig("GRAY"), 30), KvVector(1, KvSig("GRAY"), 30)},
        // Mean of C, M, Y is 40; black untouched.
        {kCMYK, 2, 0.5, KvVector(4, kCMYK, 10, 40, 70, 50), KvVector(4, kCMYK, 25, 40, 55, 50)},
        {kRGB, 0, 0.1, KvVector(3, kRGB, 0, 255, 100), KvVector(3, kRGB, 25.5, 229.5, 105.5)},
        // Largest channel 200 takes (255 - 200) * 0.1 off every channel.
        {kRGB, 1, 0.1, KvVector(3, kRGB, 100, 200, 50), KvVector(3, kRGB, 100, 180, 60)},
        {kRGB, 2, 0.5, KvVector(3, kRGB, 0, 90, 210), KvVector(3, kRGB, 50, 95, 155)},
        // The mean takes every channel (100 here), only the first three move.
        {kRGB, 2, 0.5, KvVector(4, kRGB, 0, 90, 210, 100), KvVector(4, kRGB, 50, 95, 155, 100)},
        {kLab, 0, 0.1, KvVector(3, kLab, 50, 20, -10), KvVector(3, kLab, 50, 18, -9)},
        {kLab, 1, 0.1, KvVector(3, kLab, 50, 20, -10), KvVector(3, kLab, 45, 18, -9)},
        {kLab, 2, 0.1, KvVector(3, kLab, 50, 20, -10), KvVector(3, kLab, 50, 18, -9)},
        {kLab, 7, 0.1, KvVector(3, kLab, 80, 20, -10), KvVector(3, kLab, 74, 18, -9)},
    };
    for (const Case& c : cases)
    {
        // Source and destination types are equal, so the result shows the compression alone.
        KvColorCompressionTrafo t(c.type, c.type);
        t.Init(c.f, c.mode);
        const KvVector r = t.Transform(c.in);
        EXPECT_EQ(r.GetType(), c.type);
        ASSERT_EQ(r.GetDim(), c.out.GetDim());
        for (int i = 0; i < r.GetDim(); ++i)
            EXPECT_NEAR(r[i], c.out[i], 1e-9)
                << KvColorType::GetName(c.type).c_str() << " mode " << c.mode << " channel " << i;
    }
}

TEST(KvColorCompressionTrafo, ConvertsFirstAndUndoesItself)
{
    // CMY in, CMYK out: the conversion runs before the compression.
    KvColorCompressionTrafo conv(kCMY, kCMYK);
    // Only type and channel count are checked, which keeps the test independent of the
    // conversion's actual ink values.
    const KvVector r = conv.Transform(KvVector(3, kCMY, 0, 0, 0));
    EXPECT_EQ(r.GetType(), kCMYK);
    EXPECT_EQ(r.GetDim(), 4);

    // Device and other types undo exactly; Lab-like types scale chroma by 1 - f, which
    // the pair does not undo.
    const double f = 8.0 / 255.0;
    const KvVector inputs[] = {KvVector(4, kCMYK, 0, 100, 37.5, 82), KvVector(3, kRGB, 0, 255, 17),
                               KvVector(3, KvSig("XYZ "), 0.3, 0.5, 0.2)};
    for (const KvVector& in : inputs)
    {
        KvColorCompressionTrafo a(in.GetType(), in.GetType());
        KvColorCompressionTrafo b(in.GetType(), in.GetType());
        a.Init(f, 0);
        // Inverse of y = f * R + (1 - 2f) * x, written as another compression. For f = 0.1 the
        // second fraction is -0.125: ink 0 goes to 10, then to -12.5 + 1.25 * 10 = 0.
        b.Init(-f / (1.0 - 2.0 * f), 0);
        const KvVector back = b.Transform(a.Transform(in));
        for (int i = 0; i < in.GetDim(); ++i)
            EXPECT_NEAR(back[i], in[i], 1e-9) << KvColorType::GetName(in.GetType()).c_str();
    }
}

TEST(KvColorCompressionTrafo, ChannelWiseOnlyForNonNegativeModeZero)
{
    KvColorCompressionTrafo t(kCMYK, kCMYK);
    // Before Init the property is expected to be 0; afterwards it must follow the latest Init,
    // since one object is reused throughout.
    EXPECT_EQ(t.GetProperty(KvTrafo::kPropChannelWise), 0);
    t.Init(0.1, 0);
    EXPECT_EQ(t.GetProperty(KvTrafo::kPropChannelWise), 1);
    t.Init(0.0, 0);
    EXPECT_EQ(t.GetProperty(KvTrafo::kPropChannelWise), 1);
    t.Init(-0.1, 0);
    EXPECT_EQ(t.GetProperty(KvTrafo::kPropChannelWise), 0);
    t.Init(0.1, 1);
    EXPECT_EQ(t.GetProperty(KvTrafo::kPropChannelWise), 0);
}

// Inside the range every method answers the model; outside, methods 0, 2 and 4 extend a
// linear model exactly, 1 clips, 5 extends radially.
TEST(KvExtrapolationTrafo, MethodsOnALinearModel)
{
    LinearModel* model = new LinearModel(kCMY);
    KvExtrapolationTrafo t;
    t.SetTrafo(model, true);
    EXPECT_EQ(t.GetSrcType(), kCMY);
    EXPECT_EQ(t.GetDstType(kCMY), kLab);
    const KvVector inside(3, kCMY, 20, 70, 40);
    const KvVector outside(3, kCMY, 120, -10, 40);
    for (int method = 0; method <= 5; ++method)
    {
        t.SetMethod(method);
        // Method 3 is left out because it needs CMY input and a four-channel result, and this
        // model returns three channels.
        if (method != 3) ExpectVector(t.Transform(inside), {160, 30, 120});
    }
    for (int method : {0, 2, 4})
    {
        t.SetMethod(method);
        // The model applied directly to the unclipped input: 120 - 20 = 100, -10 - 40 = -50, 3 *
        // 40 = 120.
        ExpectVector(t.Transform(outside), {100, -50, 120});
    }
    t.SetMethod(1);
    // The input is clipped to (100, 0, 40) first, so the second channel is 0 - 40 = -40.
    ExpectVector(t.Transform(outside), {100, -40, 120});
    // Radial: k = (100, 0, 40), s = 20; T(k) + 0.4 (T(k) - T(50, 50, 50)).
    t.SetMethod(5);
    ExpectVector(t.Transform(outside),
                 {100 + 0.4 * (100 - 150), -40 + 0.4 * (-40 - 0), 120 + 0.4 * (120 - 150)});
}

TEST(KvExtrapolationTrafo, RadialOnRGBClampsAt256)
{
    KvExtrapolationTrafo t;
    t.SetTrafo(new LinearModel(kRGB), true);
    t.SetMethod(5);
    // 256 still counts as inside the range, so this is the plain model value.
    ExpectVector(t.Transform(KvVector(3, kRGB, 256, 100, 100)), {456, 0, 300});
    // k = (256, 100, 100), s = 4, centre 128: + 4/128 (T(k) - T(128, 128, 128)).
    ExpectVector(t.Transform(KvVector(3, kRGB, 260, 100, 100)),
                 {456 + 4.0 / 128 * (456 - 384), 0.0, 300 + 4.0 / 128 * (300 - 384)});
}

TEST(KvExtrapolationTrafo, CMYExcessPartlyIntoBlack)
{
    HalfBlackModel* model = new HalfBlackModel;
    KvExtrapolationTrafo t;
    // Passing false keeps ownership with the test, which changes fDim later and deletes the model
    // itself.
    t.SetTrafo(model, false);
    t.SetMethod(3);
    // T(100,100,100) = (50,50,50,50), g = 0.5, common excess 10: 5 into black.
    ExpectVector(t.Transform(KvVector(3, kCMY, 110, 120, 130)), {55, 65, 75, 55});
    // No black: the excess stays in C, M, Y.
    ExpectVector(t.Transform(KvVector(3, kCMY, -10, -20, -5)), {-10, -20, -5, 0});
    // Mixed signs: no black move. T(100,0,100) = (100,0,100,0).
    ExpectVector(t.Transform(KvVector(3, kCMY, 110, -5, 100)), {110, -5, 100, 0});

    // The input lies within 0 to 100, so the type and channel count must be checked even when
    // nothing needs extending.
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(3, kRGB, 1, 2, 3)); }), 10u);
    model->fDim = 3;
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(3, kCMY, 1, 2, 3)); }), 10u);
    // Must stay last, as t still refers to the model and no Transform may follow.
    model->Delete();
}

TEST(KvExtrapolationTrafo, Failures)
{
    KvExtrapolationTrafo t;
    // With no model attached the type queries answer 0, whereas Transform fails with code 3.
    EXPECT_EQ(t.GetSrcType(), 0u);
    EXPECT_EQ(t.GetDstType(0), 0u);
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(3, kCMY, 1, 2, 3)); }), 3u);
    t.SetTrafo(new LinearModel(kCMY), true);
    // 6 and -1 lie just outside the valid methods 0 to 5; the error is expected from Transform,
    // even for an input inside the range.
    t.SetMethod(6);
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(3, kCMY, 1, 2, 3)); }), 1u);
    t.SetMethod(-1);
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(3, kCMY, 1, 2, 3)); }), 1u);
}

} // namespace file_KvDeviceCompressionTest
