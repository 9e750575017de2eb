#include "KvColor/Separation/KvMixColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvMixColorsTest
{

namespace
{
const unsigned long kRefl = KvSig("refl");

KvVector Spectrum(double (*f)(int))
{
    KvVector v(36, kRefl);
    for (int i = 0; i < 36; ++i)
        v[i] = f(i);
    return v;
}
} // namespace

TEST(KvMixInkTrafo, YuleNielsen)
{
    const KvVector paper = Spectrum([](int i) { return 0.9 - 0.002 * i; });
    const KvVector solid = Spectrum([](int i) { return i < 18 ? 0.05 : 0.6; });

    EXPECT_EQ(KvMixInkTrafo::YuleNielsen(solid, paper, 0.0, 2.0), paper);
    EXPECT_EQ(KvMixInkTrafo::YuleNielsen(solid, paper, 1.0, 2.0), solid);

    const KvVector half = KvMixInkTrafo::YuleNielsen(solid, paper, 0.5, 2.0);
    ASSERT_EQ(half.GetDim(), 36);
    EXPECT_EQ(half.GetType(), kRefl);
    for (int i = 0; i < 36; ++i)
    {
        const double m = 0.5 * std::sqrt(paper[i]) + 0.5 * std::sqrt(solid[i]);
        EXPECT_NEAR(half[i], m * m, 1e-12) << i;
    }
    // n = 1 is the linear mix.
    const KvVector linear = KvMixInkTrafo::YuleNielsen(solid, paper, 0.25, 1.0);
    EXPECT_NEAR(linear[0], 0.75 * paper[0] + 0.25 * solid[0], 1e-12);

    // Beyond the solid the mix may turn negative: it is limited to 0, not mirrored.
    const KvVector beyond = KvMixInkTrafo::YuleNielsen(solid, paper, 1.5, 2.0);
    EXPECT_EQ(beyond[0], 0.0);
    const double m = -0.5 * std::sqrt(paper[35]) + 1.5 * std::sqrt(solid[35]);
    EXPECT_NEAR(beyond[35], m * m, 1e-12);
}

TEST(KvMixInkTrafo, YuleNielsenNeedsAPositiveN)
{
    // n = 0 gave an infinite root, a negative n NaN mixtures: both are error 3, even at
    // the amounts that take no root.
    const KvVector paper = Spectrum([](int) { return 0.9; });
    const KvVector solid = Spectrum([](int) { return 0.1; });
    for (double n : {0.0, -2.0, std::nan(""), HUGE_VAL})
        for (double amount : {0.0, 0.5, 1.0})
            EXPECT_EQ(ErrorOf([&] { KvMixInkTrafo::YuleNielsen(solid, paper, amount, n); }), 3ul)
                << n << " " << amount;
    // A small positive n is a valid mix: (0.5 * 0.9^100 + 0.5 * 0.1^100)^0.01.
    EXPECT_NEAR(KvMixInkTrafo::YuleNielsen(solid, paper, 0.5, 0.01)[0],
                std::pow(0.5 * std::pow(0.9, 100) + 0.5 * std::pow(0.1, 100), 0.01), 1e-12);
}

TEST(KvMixInkTrafo, YuleNielsenConvertsToSpectra)
{
    // A Lab paper and solid become reflectance spectra first.
    const KvVector paperLab(3, KvSig("Lab "), 95.0, 0.0, 2.0);
    const KvVector solidLab(3, KvSig("Lab "), 50.0, 60.0, -10.0);
    const KvVector paper = KvColorConversion(kRefl, paperLab);
    const KvVector r0 = KvMixInkTrafo::YuleNielsen(solidLab, paperLab, 0.0, 2.0);
    EXPECT_EQ(r0.GetType(), kRefl);
    EXPECT_EQ(r0, paper);
    const KvVector mid = KvMixInkTrafo::YuleNielsen(solidLab, paperLab, 0.5, 2.0);
    EXPECT_EQ(mid.GetDim(), 36);
    EXPECT_EQ(mid.GetType(), kRefl);
}

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");

KvVector Flat(double v)
{
    return Spectrum([](int) { return 0.0; }) + Spectrum([](int) { return 1.0; }) * v;
}

// Two inks of flat spectra on a flat paper: products are easy to follow by hand.
KvMixInkTrafo TwoFlatInks(double paper, double ink0, double ink1)
{
    KvMixInkTrafo m;
    m.SetWhiteBase(Flat(paper));
    m.AddColor(Flat(ink0));
    m.AddColor(Flat(ink1));
    return m;
}

double DeltaLab(const KvVector& a, const KvVector& b)
{
    return KvColorConversion(kLab, a).Distance(KvColorConversion(kLab, b));
}
} // namespace

TEST(KvMixInkTrafo, InksWhiteBaseAndTheirErrors)
{
    KvMixInkTrafo m;
    EXPECT_EQ(m.GetInkCount(), 0);
    EXPECT_EQ(m.GetWhiteBase(), Flat(1.0));
    EXPECT_EQ(m.GetOpacity(-1), 0.0);

    // Colours are stored as spectra; a vector without colour type adds nothing.
    EXPECT_EQ(m.AddColor(KvVector(3, kLab, 50.0, 60.0, 0.0)), 0);
    EXPECT_EQ(m.GetInk(0).colour.GetType(), kRefl);
    EXPECT_EQ(m.GetInk(0).colour.GetDim(), 36);
    EXPECT_EQ(ErrorOf([&] { m.AddColor(KvVector(3, 0, 0.5, 0.5, 0.5)); }), 3ul);
    EXPECT_EQ(m.GetInkCount(), 1);
    EXPECT_EQ(ErrorOf([&] { m.SetWhiteBase(KvVector(36, 0)); }), 3ul);
    EXPECT_EQ(m.GetWhiteBase(), Flat(1.0));
    EXPECT_EQ(ErrorOf([&] { m.SetColor(0, KvVector(3, 0, 1.0)); }), 3ul);
    EXPECT_EQ(ErrorOf([&] { m.SetColor(1, Flat(0.5)); }), 7ul);
    EXPECT_EQ(m.AddColor(Flat(0.5)), 1);
    EXPECT_EQ(m.GetSrcDim(), 2);
    EXPECT_EQ(m.GetSrcType(), KvColorType::Dim2InkSpace(2));

    // Defaults, then a negative index sets every ink and reads the mean.
    EXPECT_EQ(m.GetYuleNielsenGamma(1), 2.0);
    EXPECT_EQ(m.GetCurveCorrection(-1), 0.0);
    m.SetOpacity(-1, 0.4);
    m.SetOpacity(1, 0.8);
    EXPECT_DOUBLE_EQ(m.GetOpacity(-1), 0.6);
    m.SetSubstractiveParam(0, -0.5);
    EXPECT_DOUBLE_EQ(m.GetSubstractiveParam(-1), -0.25);
    m.SetCurveCorrection(-1, 0.3);
    EXPECT_DOUBLE_EQ(m.GetCurveCorrection(1), 0.3);
    m.SetCurveType(-1, 2);
    m.SetSubstractiveMode(1, 1);
    EXPECT_EQ(m.GetInk(0).curveType, 2);
    EXPECT_EQ(m.GetInk(0).mode, 0);
    EXPECT_EQ(m.GetInk(1).mode, 1);

    struct
    {
        const char* what;
        std::function<void()> call;
    } const bad[] = {
        {"SetOpacity", [&] { m.SetOpacity(2, 0.0); }},
        {"SetSubstractiveParam", [&] { m.SetSubstractiveParam(2, 0.0); }},
        {"SetCurveType", [&] { m.SetCurveType(2, 0); }},
        {"SetCurveCorrection", [&] { m.SetCurveCorrection(2, 0.0); }},
        {"SetSubstractiveMode", [&] { m.SetSubstractiveMode(2, 0); }},
        {"GetOpacity", [&] { m.GetOpacity(2); }},
        {"GetSubstractiveParam", [&] { m.GetSubstractiveParam(2); }},
        {"GetYuleNielsenGamma", [&] { m.GetYuleNielsenGamma(2); }},
        {"GetCurveCorrection", [&] { m.GetCurveCorrection(2); }},
        {"ChannelAmountToColor", [&] { m.ChannelAmountToColor(2, 0.5); }},
        {"MixSubstractive", [&] { m.MixSubstractive(KvVector(3, 0, 10.0, 10.0, 10.0)); }},
    };
    for (const auto& b : bad)
        EXPECT_EQ(ErrorOf(b.call), 7ul) << b.what;

    // CopyColor: every field; null copies nothing; an ink outside this model is error 3.
    KvMixInkTrafo other = TwoFlatInks(0.9, 0.2, 0.3);
    other.SetOpacity(1, 0.25);
    other.SetCurveType(1, 4);
    m.CopyColor(0, &other, 1);
    EXPECT_EQ(m.GetInk(0).colour, Flat(0.3));
    EXPECT_EQ(m.GetOpacity(0), 0.25);
    EXPECT_EQ(m.GetInk(0).curveType, 4);
    EXPECT_EQ(m.GetCurveCorrection(0), 0.0);
    m.CopyColor(1, nullptr, 0);
    EXPECT_EQ(m.GetOpacity(1), 0.8);
    EXPECT_EQ(ErrorOf([&] { m.CopyColor(2, &other, 0); }), 3ul);
    EXPECT_EQ(ErrorOf([&] { m.CopyColor(-1, &other, 0); }), 3ul);
    EXPECT_EQ(ErrorOf([&] { m.CopyColor(0, &other, 5); }), 7ul);
}

TEST(KvMixInkTrafo, MixColorsSubstractiveWorkedNumbers)
{
    KvMixInkTrafo m;
    // P 0.8, C 0.5, W 0.9, opacity 0.2 of a solid 0.4, parameter 0.5:
    // C' = 0.5 - 0.08 = 0.42; R = 0.8 * 0.42 / 0.9 = 0.373333;
    // R += 0.05 * ((0.9 - 0.8) + (0.373333 - 0.42)) = 0.0026667; R += 0.2 * 0.4 -> 0.456.
    KvVector W = Flat(0.9);
    W[5] = 0.0; // a zero paper element leaves the product undivided: 0.8 * 0.42 + ...
    const KvVector r = m.MixColorsSubstractive(Flat(0.8), Flat(0.5), W, 0.2, Flat(0.4), 0.5);
    EXPECT_EQ(r.GetType(), kRefl);
    EXPECT_NEAR(r[0], 0.456, 1e-12);
    EXPECT_NEAR(r[5], 0.336 + 0.05 * ((0.0 - 0.8) + (0.336 - 0.42)) + 0.08, 1e-12);
    // Without a solid the ink itself is the opacity colour: C' = 0.5 * 0.8 = 0.4,
    // R = 0.8 * 0.4 / 0.9 + 0.2 * 0.5.
    EXPECT_NEAR(m.MixColorsSubstractive(Flat(0.8), Flat(0.5), Flat(0.9), 0.2, KvVector(), 0.0)[3],
                0.8 * 0.4 / 0.9 + 0.1, 1e-12);
    // Plain filter: ink over white is the ink, solid over solid their product / white.
    EXPECT_NEAR(m.MixColorsSubstractive(Flat(0.9), Flat(0.5), Flat(0.9), 0.0, Flat(0.5), 0.0)[7],
                0.5, 1e-12);
    // Colours without spectrum are mixed in XYZ.
    const KvVector a(3, kXYZ, 40.0, 50.0, 60.0), b(3, kXYZ, 20.0, 10.0, 30.0);
    const KvVector w(3, kXYZ, 80.0, 100.0, 120.0);
    const KvVector x = m.MixColorsSubstractive(a, b, w, 0.0, KvVector(), 0.0);
    EXPECT_EQ(x.GetType(), kXYZ);
    EXPECT_NEAR(x[0], 10.0, 1e-12);
    EXPECT_NEAR(x[1], 5.0, 1e-12);
    EXPECT_NEAR(x[2], 15.0, 1e-12);
}

TEST(KvMixInkTrafo, ToneModels)
{
    KvMixInkTrafo m;
    m.SetWhiteBase(Spectrum([](int i) { return 0.92 - 0.001 * i; }));
    m.AddColor(Spectrum([](int i) { return i < 20 ? 0.1 : 0.7; }));
    const KvVector W = m.GetWhiteBase();
    const KvVector S = m.GetInk(0).colour;

    // The ends are the paper and the solid for every model, even an unknown one.
    for (int type : {0, 1, 2, 3, 4, 5, 6, -1})
    {
        m.SetCurveType(0, type);
        EXPECT_EQ(m.ChannelAmountToColor(0, 0.0), W) << type;
        EXPECT_EQ(m.ChannelAmountToColor(0, 1.0), S) << type;
        if (type > 5 || type < 0)
        {
            EXPECT_EQ(ErrorOf([&] { m.ChannelAmountToColor(0, 0.5); }), 3ul) << type;
        }
    }

    // Automatic on a spectral ink: Yule-Nielsen n = 2 at the corrected amount
    // x + k (x - x^2) = 0.5 + 0.4 * 0.25 = 0.6.
    m.SetCurveType(0, 0);
    m.SetCurveCorrection(0, 0.4);
    const KvVector yule = m.ChannelAmountToColor(0, 0.5);
    EXPECT_EQ(yule.GetType(), kRefl);
    for (int i : {0, 30})
    {
        const double r = 0.4 * std::sqrt(W[i]) + 0.6 * std::sqrt(S[i]);
        EXPECT_NEAR(yule[i], r * r, 1e-12) << i;
    }
    m.SetCurveCorrection(0, 0.0);

    // A tone table without table: linear between paper and solid.
    m.SetCurveType(0, 5);
    const KvVector linear = m.ChannelAmountToColor(0, 0.25);
    EXPECT_NEAR(linear[0], 0.75 * W[0] + 0.25 * S[0], 1e-12);
    EXPECT_NEAR(linear[35], 0.75 * W[35] + 0.25 * S[35], 1e-12);

    // Lab, square root of XYZ and Lcs give spectra that have the model's colour.
    const KvVector labW = KvColorConversion(kLab, W), labS = KvColorConversion(kLab, S);
    m.SetCurveType(0, 1);
    KvVector c = m.ChannelAmountToColor(0, 0.3);
    EXPECT_EQ(c.GetType(), kRefl);
    EXPECT_EQ(c.GetDim(), 36);
    EXPECT_LT(KvColorConversion(kLab, c).Distance(labW + (labS - labW) * 0.3), 0.05);

    m.SetCurveType(0, 2);
    c = m.ChannelAmountToColor(0, 0.3);
    const KvVector xw = KvColorConversion(kXYZ, W), xs = KvColorConversion(kXYZ, S);
    for (int i = 0; i < 3; ++i)
    {
        const double r = 0.7 * std::sqrt(xw[i]) + 0.3 * std::sqrt(xs[i]);
        EXPECT_NEAR(KvColorConversion(kXYZ, c)[i], r * r, 0.05) << i;
    }

    m.SetCurveType(0, 4);
    c = m.ChannelAmountToColor(0, 0.3);
    const KvVector lw = KvColorConversion(KvSig("Lcs "), W);
    const KvVector ls = KvColorConversion(KvSig("Lcs "), S);
    EXPECT_LT(KvColorConversion(KvSig("Lcs "), c).Distance(lw + (ls - lw) * 0.3), 0.05);
    // The models differ: Lab and Yule-Nielsen do not give the same colour.
    m.SetCurveType(0, 3);
    EXPECT_GT(DeltaLab(m.ChannelAmountToColor(0, 0.3), labW + (labS - labW) * 0.3), 1.0);
}

TEST(KvMixInkTrafo, SubtractiveAndAdditiveMix)
{
    KvMixInkTrafo m = TwoFlatInks(0.9, 0.5, 0.3);
    const unsigned long ink2 = KvColorType::Dim2InkSpace(2);
    // One solid over white is the ink, two solids their product over the white.
    EXPECT_NEAR(m.Transform(KvVector(2, ink2, 100.0, 0.0))[4], 0.5, 1e-12);
    EXPECT_NEAR(m.Transform(KvVector(2, ink2, 100.0, 100.0))[4], 0.5 * 0.3 / 0.9, 1e-12);
    // Amounts of 0.1 % or less change nothing; an untyped vector is percent as well.
    EXPECT_EQ(m.Transform(KvVector(2, ink2, 0.1, 100.0)), m.Transform(KvVector(2, ink2, 0, 100.0)));
    EXPECT_NE(m.Transform(KvVector(2, ink2, 0.2, 100.0)), m.Transform(KvVector(2, ink2, 0, 100.0)));
    EXPECT_EQ(m.Transform(KvVector(2, 0, 50.0, 20.0)), m.Transform(KvVector(2, ink2, 50.0, 20.0)));
    EXPECT_EQ(m.Transform(KvVector(2, ink2, 0.0, 0.0)), Flat(0.9));

    // Opacity scales with the amount: half of ink 1 (Yule-Nielsen 0.9 -> 0.3 gives
    // ((sqrt 0.9 + sqrt 0.3) / 2)^2) with opacity 0.4 * 0.5 = 0.2 over solid ink 0.
    m.SetOpacity(1, 0.4);
    const double c = std::pow(0.5 * std::sqrt(0.9) + 0.5 * std::sqrt(0.3), 2.0);
    const double cp = c - 0.2 * 0.3;
    EXPECT_NEAR(m.Transform(KvVector(2, ink2, 100.0, 50.0))[0], 0.5 * cp / 0.9 + 0.2 * 0.3, 1e-12);
    m.SetOpacity(1, 0.0);

    // An ink of mode 1 hides what was printed before it, not what comes after.
    m.SetSubstractiveMode(1, 1);
    EXPECT_NEAR(m.Transform(KvVector(2, ink2, 100.0, 100.0))[0], 0.3, 1e-12);
    KvArray<int> order(2);
    order[0] = 1;
    order[1] = 0;
    EXPECT_NEAR(m.MixSubstractive(KvVector(2, ink2, 100.0, 100.0), order)[0], 0.5 * 0.3 / 0.9,
                1e-12);

    // A print order naming a channel the amounts lack.
    KvArray<int> outside(2);
    outside[0] = 2;
    outside[1] = 0;
    EXPECT_EQ(ErrorOf([&] { m.MixSubstractive(KvVector(2, ink2, 10.0, 10.0), outside); }), 7ul);

    // Additive: the inks' XYZ weighted by the amounts.
    const KvVector add = m.MixAdditive(KvVector(2, ink2, 50.0, 100.0));
    EXPECT_EQ(add.GetType(), kXYZ);
    const KvVector expect =
        KvColorConversion(kXYZ, Flat(0.5)) * 0.5 + KvColorConversion(kXYZ, Flat(0.3));
    EXPECT_LT(add.Distance(expect), 1e-9);
    EXPECT_EQ(m.MixAdditive(KvVector()).GetDim(), 0);
}

namespace
{
// Three inks (cyan-, magenta- and a dark spot-like spectrum) on a slightly yellowish
// paper, printed in channel order with known opacities and parameters.
KvSmartPtr<KvSubstractiveInkTrafo> TruthModel()
{
    KvSmartPtr<KvSubstractiveInkTrafo> m(new KvSubstractiveInkTrafo(), true);
    m->SetWhiteBase(Spectrum([](int i) { return i < 6 ? 0.8 : 0.9; }));
    m->AddColor(Spectrum([](int i) { return i < 18 ? 0.7 : 0.1; }));
    m->AddColor(Spectrum([](int i) { return i > 10 && i < 24 ? 0.08 : 0.75; }));
    m->AddColor(Spectrum([](int i) { return 0.15 + 0.004 * i; }));
    m->SetOpacity(1, 0.3);
    m->SetOpacity(2, 0.2);
    m->SetSubstractiveParam(2, 0.4);
    return m;
}

// Every corner of the cube, a 5-step ramp per ink and solid overprints with one partial
// ink; measured as Lab by the truth.
void ThreeInkChart(KvTrafo* truth, KvMatrix& device, KvMatrix& measured)
{
    KvMatrix d(3, 0, KvColorType::Dim2InkSpace(3));
    auto add = [&](double a, double b, double c)
    {
        KvMatrix col(KvVector(3, d.GetType(), a, b, c));
        d = d.Width() == 0 ? col : MergeColVectors(d, col);
    };
    for (int k = 0; k < 8; ++k)
        add(k & 1 ? 100 : 0, k & 2 ? 100 : 0, k & 4 ? 100 : 0);
    for (double v : {25.0, 50.0, 75.0})
    {
        add(v, 0, 0);
        add(0, v, 0);
        add(0, 0, v);
        add(100, v, 0);
        add(v, 100, 100);
    }
    d.SetType(KvColorType::Dim2InkSpace(3));
    device = d;
    measured = KvColorConversionMatrix(kLab, truth->TransformMatrix(device, nullptr));
}
} // namespace

TEST(KvSubstractiveInkTrafo, OrderAndCasts)
{
    KvSubstractiveInkTrafo m;
    EXPECT_STREQ(m.GetTypeName(), "KvSubstractiveInkTrafo");
    EXPECT_EQ(m.Cast("KvSubstractiveInkTrafo"), static_cast<void*>(&m));
    EXPECT_NE(m.Cast("KvTrafo"), nullptr);
    KvArray<int> order(3);
    for (int i = 0; i < 3; ++i)
        order[i] = i;
    m.SetInkOrder(order);
    EXPECT_EQ(m.GetInkOrder().GetCount(), 0);
    order[0] = 1;
    order[1] = 0;
    m.SetInkOrder(order);
    EXPECT_EQ(m.GetInkOrder(), order);

    // Print order: the same two solids in both orders give the same filter, but an
    // opaque ink on top shows its own colour.
    KvSubstractiveInkTrafo t;
    t.SetWhiteBase(Flat(0.9));
    t.AddColor(Flat(0.5));
    t.AddColor(Flat(0.3));
    t.SetOpacity(0, 1.0);
    const KvVector both(2, KvColorType::Dim2InkSpace(2), 100.0, 100.0);
    EXPECT_NEAR(t.Transform(both)[0], 0.5 * 0.3 / 0.9, 1e-12);
    KvArray<int> reversed(2);
    reversed[0] = 1;
    reversed[1] = 0;
    t.SetInkOrder(reversed);
    EXPECT_NEAR(t.Transform(both)[0], 0.5, 1e-12);
    t.SetInkOrder(KvArray<int>());

    // One ink over a given colour: 0.1 % or less is no ink, mode 1 replaces.
    EXPECT_EQ(t.MixColorSubstractive(Flat(0.6), 1, 0.001, KvVector()), Flat(0.6));
    EXPECT_NEAR(t.MixColorSubstractive(Flat(0.6), 1, 1.0, KvVector())[2], 0.6 * 0.3 / 0.9, 1e-12);
    EXPECT_NEAR(t.MixColorSubstractive(Flat(0.6), 1, 0.5, Flat(0.45))[2], 0.6 * 0.45 / 0.9, 1e-12);
    t.SetSubstractiveMode(1, 1);
    EXPECT_EQ(t.MixColorSubstractive(Flat(0.6), 1, 0.5, Flat(0.45)), Flat(0.45));
}

TEST(KvSubstractiveInkTrafo, ErrorFunctionClampsTheTrialPoint)
{
    KvSmartPtr<KvSubstractiveInkTrafo> truth = TruthModel();
    KvMatrix device, measured;
    ThreeInkChart(truth.Get(), device, measured);
    KvSmartPtr<KvSubstractiveInkTrafo> m(new KvSubstractiveInkTrafo(), true);
    m->ColorsToInks(device, measured);

    KvCorrectionAndOpacityErrorTrafo f(m.Get(), device, measured, 1);
    KvVector errors;
    KvVector p(2, 0, 1.5, -2.0);
    const double e = f.CalcError(errors, p);
    EXPECT_EQ(p, KvVector(2, 0, 1.0, -1.0));
    EXPECT_EQ(m->GetOpacity(1), 1.0);
    EXPECT_EQ(m->GetSubstractiveParam(1), -1.0);
    ASSERT_EQ(errors.GetDim(), device.Width());
    double sum = 0.0;
    for (int i = 0; i < errors.GetDim(); ++i)
    {
        const KvVector predicted = KvColorConversion(kLab, m->Transform(device.GetColVector(i)));
        EXPECT_NEAR(errors[i], predicted.Distance(measured.GetColVector(i)), 1e-9) << i;
        sum += errors[i] * errors[i];
    }
    EXPECT_NEAR(e, sum, 1e-9);

    // Every ink together (-1), back in range.
    KvCorrectionAndOpacityErrorTrafo all(m.Get(), device, measured, -1);
    KvVector q(2, 0, -0.5, 0.25);
    all.CalcError(errors, q);
    EXPECT_EQ(q, KvVector(2, 0, 0.0, 0.25));
    EXPECT_EQ(m->GetOpacity(-1), 0.0);
    EXPECT_EQ(m->GetSubstractiveParam(-1), 0.25);
}

TEST(KvSubstractiveInkTrafo, InitWithColorsRecoversTheInks)
{
    KvSmartPtr<KvSubstractiveInkTrafo> truth = TruthModel();
    KvMatrix device, measured;
    ThreeInkChart(truth.Get(), device, measured);

    KvSmartPtr<KvSubstractiveInkTrafo> m(new KvSubstractiveInkTrafo(), true);
    m->InitWithColors(device, measured);
    ASSERT_EQ(m->GetInkCount(), 3);
    EXPECT_LT(DeltaLab(m->GetWhiteBase(), truth->GetWhiteBase()), 0.05);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_LT(DeltaLab(m->GetInk(i).colour, truth->GetInk(i).colour), 0.05) << i;
        // Ramps of paper, 25, 50, 75 and 100 %, measured as Lab.
        const KvVector& tones = m->GetInk(i).toneValues;
        ASSERT_EQ(tones.GetDim(), 5) << i;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(tones[k], 25.0 * k) << i;
        EXPECT_EQ(m->GetInk(i).toneColours.GetType(), kLab);
        // The tone table passes through the measured half-tone.
        const KvVector half = KvColorConversion(kLab, m->ChannelAmountToColor(i, 0.5));
        const KvVector target = KvColorConversion(kLab, truth->ChannelAmountToColor(i, 0.5));
        EXPECT_LT(half.Distance(target), 0.1) << i;
    }
    // The fitted model predicts the overprints, far better than without the fit.
    KvSmartPtr<KvSubstractiveInkTrafo> plain(new KvSubstractiveInkTrafo(), true);
    plain->ColorsToInks(device, measured);
    double fitted = 0.0, unfitted = 0.0;
    for (double a : {100.0, 60.0})
        for (double b : {100.0, 40.0})
            for (double c : {100.0, 80.0})
            {
                const KvVector x(3, KvColorType::Dim2InkSpace(3), a, b, c);
                fitted = std::max(fitted, DeltaLab(m->Transform(x), truth->Transform(x)));
                unfitted = std::max(unfitted, DeltaLab(plain->Transform(x), truth->Transform(x)));
            }
    // The fit stops once the squared Delta E sum of an ink falls below 1: a few units
    // left, against tens without opacities and parameters.
    EXPECT_LT(fitted, 3.0);
    EXPECT_GT(unfitted, 10.0 * fitted);
    EXPECT_GT(m->GetOpacity(-1), 0.05);

    // Data the model cannot take inks from.
    KvSmartPtr<KvSubstractiveInkTrafo> bad(new KvSubstractiveInkTrafo(), true);
    KvMatrix untyped = device;
    untyped.SetType(0);
    EXPECT_EQ(ErrorOf([&] { bad->InitWithColors(KvMatrix(3, 0, device.GetType()), KvMatrix()); }),
              3ul);
    EXPECT_EQ(ErrorOf([&] { bad->InitWithColors(device, KvMatrix(3, 2, kLab)); }), 3ul);
    EXPECT_EQ(ErrorOf([&] { bad->InitWithColors(untyped, measured); }), 3ul);
    EXPECT_EQ(bad->GetInkCount(), 0);
}

TEST(KvSubstractiveInkTrafo, FittingRules)
{
    KvSmartPtr<KvSubstractiveInkTrafo> truth = TruthModel();
    KvMatrix device, measured;
    ThreeInkChart(truth.Get(), device, measured);

    // Two inks: the ink printed first takes exactly what was fitted for the second.
    KvMatrix d2(2, 0), m2;
    for (int i = 0; i < device.Width(); ++i)
        if (device(2, i) == 0.0)
        {
            KvVector v = device.GetColVector(i);
            v.SetDim(2);
            const KvMatrix dc(v), mc(measured.GetColVector(i));
            d2 = d2.Width() == 0 ? dc : MergeColVectors(d2, dc);
            m2 = m2.Width() == 0 ? mc : MergeColVectors(m2, mc);
        }
    d2.SetType(KvColorType::Dim2InkSpace(2));
    KvSmartPtr<KvSubstractiveInkTrafo> two(new KvSubstractiveInkTrafo(), true);
    two->ColorsToInks(d2, m2);
    const double e = two->OptimizeAllParam(d2, m2);
    EXPECT_GT(two->GetOpacity(1), 0.0);
    EXPECT_EQ(two->GetOpacity(0), two->GetOpacity(1));
    EXPECT_EQ(two->GetSubstractiveParam(0), two->GetSubstractiveParam(1));
    EXPECT_GE(e, 0.0);
    // Two inks are enough to choose an order.
    two->SetOpacity(-1, 0.0);
    EXPECT_EQ(two->OptimizeInkOrderAndAllParam(d2, m2), 0);
    EXPECT_GT(two->GetOpacity(-1), 0.0);

    // Taking inks again: a patch counts as paper or solid only within 0.1 of it; an ink
    // the data show no solid of keeps its colour.
    KvMatrix d3 = d2, m3 = m2;
    for (int j = d3.Width() - 1; j >= 0; --j)
        if (d3(0, j) == 100.0 && d3(1, j) == 0.0)
        {
            d3.RmvColVector(j);
            m3.RmvColVector(j);
        }
    for (int j = 0; j < d3.Width(); ++j)
        if (d3(0, j) == 0.0 && d3(1, j) == 0.0) d3(0, j) = 0.1;
    const KvVector ink0 = two->GetInk(0).colour;
    two->SetWhiteBase(Flat(1.0));
    two->ColorsToInks(d3, m3);
    EXPECT_EQ(two->GetWhiteBase(), Flat(1.0));
    EXPECT_EQ(two->GetInk(0).colour, ink0);
    for (int j = 0; j < d3.Width(); ++j)
        if (d3(0, j) == 0.1) d3(0, j) = 0.09;
    two->ColorsToInks(d3, m3);
    EXPECT_LT(DeltaLab(two->GetWhiteBase(), truth->GetWhiteBase()), 0.05);

    // Without overprints no ink is fitted: opacities stay, errors are 0, and every
    // candidate order ties, so the channel order is kept.
    KvMatrix ramps = device, rampsMeasured = measured;
    for (int i = ramps.Width() - 1; i >= 0; --i)
    {
        int inks = 0;
        for (int c = 0; c < 3; ++c)
            inks += ramps(c, i) > 0.0;
        if (inks > 1)
        {
            ramps.RmvColVector(i);
            rampsMeasured.RmvColVector(i);
        }
    }
    KvSmartPtr<KvSubstractiveInkTrafo> m(new KvSubstractiveInkTrafo(), true);
    m->ColorsToInks(ramps, rampsMeasured);
    m->SetOpacity(2, 0.7);
    EXPECT_EQ(m->OptimizeParam(ramps, rampsMeasured, 2), 0.0);
    EXPECT_EQ(m->GetOpacity(2), 0.7);
    EXPECT_EQ(m->OptimizeInkOrderAndAllParam(ramps, rampsMeasured), 0);
    EXPECT_EQ(m->GetInkOrder().GetCount(), 0);

    // Fewer than two inks: nothing to order.
    KvSubstractiveInkTrafo one;
    one.AddColor(Flat(0.4));
    EXPECT_EQ(one.OptimizeInkOrderAndAllParam(device, measured), 1);
    EXPECT_EQ(one.GetOpacity(0), 0.0);
}

TEST(KvSubstractiveInkTrafo, CalcSpotColorOpacity)
{
    const KvVector paper = Spectrum([](int i) { return 0.9 - 0.002 * i; });
    const KvVector ink = Spectrum([](int i) { return i < 18 ? 0.7 : 0.1; });
    const KvVector spot = Spectrum([](int i) { return i > 10 && i < 24 ? 0.08 : 0.75; });
    KvVector product = MulElems(ink, spot);
    for (int i = 0; i < 36; ++i)
        product[i] /= paper[i];
    // A pure filter: opacity 0 (Lab measurements as well).
    EXPECT_EQ(KvSubstractiveInkTrafo::CalcSpotColorOpacity(spot, paper, ink, product), 0.0);
    // An opaque share: the overprint of a spot with opacity 0.5 gives it back.
    KvMixInkTrafo mix;
    const KvVector over = mix.MixColorsSubstractive(ink, spot, paper, 0.5, spot, 0.0);
    const double o = KvSubstractiveInkTrafo::CalcSpotColorOpacity(
        KvColorConversion(kLab, spot), KvColorConversion(kLab, paper), KvColorConversion(kLab, ink),
        KvColorConversion(kLab, over));
    EXPECT_GT(o, 0.3);
    EXPECT_LT(o, 0.7);
    EXPECT_EQ(
        ErrorOf(
            [&]
            { KvSubstractiveInkTrafo::CalcSpotColorOpacity(KvVector(36, 0), paper, ink, over); }),
        3ul);
}

TEST(KvMergeInk2ColorTrafo, SpotInksOverAProcessModel)
{
    // Without process transform every channel is overprinted in channel order; the ink
    // order is not used.
    KvMergeInk2ColorTrafo merge;
    merge.SetWhiteBase(Flat(0.9));
    merge.AddColor(Flat(0.5));
    merge.AddColor(Flat(0.3));
    merge.SetSubstractiveMode(1, 1);
    KvArray<int> order(2);
    order[0] = 1;
    order[1] = 0;
    merge.SetInkOrder(order);
    const KvVector both(2, KvColorType::Dim2InkSpace(2), 100.0, 100.0);
    EXPECT_NEAR(merge.Transform(both)[0], 0.3, 1e-12);
    EXPECT_EQ(merge.GetDstType(merge.GetSrcType()), merge.GetSrcType());

    // A CMYK process and one spot ink.
    KvMergeInk2ColorTrafo m;
    m.SetTrafo(new KvDefaultColorTrafo(KvSig("CMYK"), kLab), true);
    EXPECT_EQ(m.GetDstType(0), kLab);
    EXPECT_EQ(m.GetDstDim(5), 3);
    const KvVector paper = KvColorConversion(kRefl, KvVector(3, kLab, 100.0, 0.0, 0.0));
    m.SetWhiteBase(paper);
    for (int c = 0; c < 4; ++c)
        m.AddColor(m.GetTrafo()->Transform(GetPrimaryColor(KvSig("CMYK"), c)));
    m.AddColor(KvVector(3, kLab, 60.0, 70.0, 40.0));
    const unsigned long five = KvColorType::Dim2InkSpace(5);
    const KvVector cmyk(4, KvSig("CMYK"), 20.0, 40.0, 0.0, 10.0);
    const KvVector process = KvColorConversion(kRefl, m.GetTrafo()->Transform(cmyk));
    EXPECT_LT(m.Transform(KvVector(5, five, 20.0, 40.0, 0.0, 10.0)).Distance(process), 1e-9);
    KvVector withSpot(5, five, 20.0, 40.0, 0.0, 10.0);
    withSpot[4] = 100.0;
    KvVector expect = MulElems(process, m.GetInk(4).colour);
    for (int i = 0; i < expect.GetDim(); ++i)
        expect[i] /= paper[i];
    EXPECT_LT(m.Transform(withSpot).Distance(expect), 1e-9);

    // The tone curve gives the spot the visual tone scale of the process black: after it,
    // the half-tone of the spot lies as far along its way in Lab as black's half-tone.
    KvCurveLinearization before, after, black;
    const KvVector white = GetWhite(five), solid = GetPrimaryColor(five, 4);
    KvColorTrafoToCurve(before, &m, white, solid, kLab);
    m.CalcLinearization(nullptr, -1, -1);
    ASSERT_NE(m.GetToneCurve(), nullptr);
    KvColorTrafoToCurve(after, &m, white, solid, kLab);
    KvColorTrafoToCurve(black, m.GetTrafo(), GetWhite(KvSig("CMYK")),
                        GetPrimaryColor(KvSig("CMYK"), 3), kLab);
    EXPECT_GT(std::fabs(before.Linearize(0.5) - black.Linearize(0.5)), 0.05);
    EXPECT_NEAR(after.Linearize(0.5), black.Linearize(0.5), 0.02);
    EXPECT_NEAR(after.Linearize(0.25), black.Linearize(0.25), 0.02);
    // The ends stay where they were.
    EXPECT_EQ(m.ChannelAmountToColor(4, 1.0), m.GetInk(4).colour);
    EXPECT_EQ(ErrorOf([&] { m.CalcLinearization(nullptr, -1, 5); }), 3ul);
    EXPECT_EQ(ErrorOf([&] { m.CalcLinearization(nullptr, 9, 4); }), 3ul);
}

TEST(KvSubstractiveInkTrafo, ShortestToneRampIsATable)
{
    // Ramps of three steps (paper, 50 %, solid) are kept as tone tables: the half-tone
    // comes out as measured, not as the linear mix of paper and solid.
    KvSmartPtr<KvSubstractiveInkTrafo> truth = TruthModel();
    KvMatrix device(3, 5, KvColorType::Dim2InkSpace(3));
    device.Fill(0.0);
    device(0, 1) = 100.0;
    device(1, 2) = 100.0;
    device(2, 3) = 100.0;
    device(0, 4) = 50.0;
    const KvMatrix measured =
        KvColorConversionMatrix(kLab, truth->TransformMatrix(device, nullptr));
    KvSubstractiveInkTrafo m;
    m.ColorsToInks(device, measured);
    EXPECT_EQ(m.GetInk(0).toneValues.GetDim(), 3);
    EXPECT_EQ(m.GetInk(1).toneValues.GetDim(), 0);
    EXPECT_LT(DeltaLab(m.ChannelAmountToColor(0, 0.5), truth->ChannelAmountToColor(0, 0.5)), 0.1);
    const KvVector linear = (m.GetWhiteBase() + m.GetInk(0).colour) * 0.5;
    EXPECT_GT(DeltaLab(m.ChannelAmountToColor(0, 0.5), linear), 1.0);
}

} // namespace file_KvMixColorsTest
