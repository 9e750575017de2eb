#include "KvColor/Gamut/KvLinkRefColorTrafos.h"

#include <gtest/gtest.h>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace file_KvLinkRefColorTrafosTest
{

namespace
{
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kGRAY = KvSig("GRAY");
const unsigned long k6CLR = KvSig("6CLR");

using E = KvColorException;

void ExpectVector(const KvVector& v, std::initializer_list<double> expected, double tol = 1e-9)
{
    ASSERT_EQ(v.GetDim(), static_cast<int>(expected.size()));
    int i = 0;
    for (double e : expected)
        EXPECT_NEAR(v[i++], e, tol) << "channel " << i - 1;
}

KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, kCMYK, c, m, y, k); }

// Inverses that record what the reference-colour transforms hand them.
class KeepInverse : public KvInvColorTrafoKeepSeparation
{
public:
    KeepInverse() : KvInvColorTrafoKeepSeparation(1) {}
    void SetRefVector(const KvVector& r) override { ref = r; }
    void SetColorBalance(double g, double k) override
    {
        grey = g;
        black = k;
    }
    KvVector AdjustColor(const KvVector& c) const override { return c; }
    KvVector ref;
    double grey = -1;
    double black = -1;
};

class PreferInverse : public KvInvColorTrafoPreferBlack
{
public:
    PreferInverse() : KvInvColorTrafoPreferBlack(0, 0, 0, 100) {}
    void SetRefVector(const KvVector& r) override { ref = r; }
    void SetBlackRange(double lo, double hi) override
    {
        low = lo;
        high = hi;
    }
    KvVector ref;
    double low = -1;
    double high = -1;
};

class AmountInverse : public KvInvColorTrafoBlackAmount
{
public:
    void SetRefVector(const KvVector& r) override { ref = r; }
    void SetBlackRange(double lo, double hi) override
    {
        low = lo;
        high = hi;
    }
    KvVector AdjustColor(const KvVector& c) const override { return c; }
    KvVector ref;
    double low = -1;
    double high = -1;
};

// A fixed answer for every colour.
class Fixed : public KvTrafo
{
public:
    explicit Fixed(const KvVector& v) : fV(v) {}
    KvVector Transform(const KvVector&) override { return fV; }
    KvVector fV;
};

// Adds 10 to channels 0..2.
class AddTen : public KvTrafo
{
public:
    KvVector Transform(const KvVector& v) override
    {
        KvVector r = v;
        for (int i = 0; i < 3; ++i)
            r[i] += 10;
        return r;
    }
};

// A separation whose black is always 40.
class Black40 : public KvColorSeparationBase
{
public:
    Black40() : KvColorSeparationBase(0, kCMYK) {}
    KvVector CMY2CMYK(const KvVector& c) const override { return CMYK(c[0], c[1], c[2], 40); }
};
} // namespace

// --- pre-, post-process and full black ------------------------------------------------------

TEST(KvLinkProcessTrafos, PreProcessLimitsOrReplacesTheBlack)
{
    KvPostProcessColorTrafo* post = new KvPostProcessColorTrafo(E::kBlackOverprint, 90, nullptr);
    KvPreProcessColorTrafo pre(E::kBlackOverprint, 90, post);
    // A rich black gets the black of its CMY mix: 100 x 0.008 x 100.
    ExpectVector(pre.Transform(CMYK(100, 100, 100, 99.7)), {100, 100, 100, 80});
    ExpectVector(post->GetRefVector(), {100, 100, 100, 99.7});
    // The smallest of C, M, Y: 40 x 0.008 x 40.
    ExpectVector(pre.Transform(CMYK(40, 50, 60, 100)), {40, 50, 60, 12.8});
    // At 99.6 the bypass clamp applies instead.
    ExpectVector(pre.Transform(CMYK(100, 100, 100, 99.6)), {100, 100, 100, 90});
    ExpectVector(pre.Transform(CMYK(10, 20, 30, 85)), {10, 20, 30, 85});
    // Three channels pass.
    ExpectVector(pre.Transform(KvVector(3, kCMY, 1, 2, 3)), {1, 2, 3});
    post->Delete();
}

TEST(KvLinkProcessTrafos, PostProcessRestoresBlack)
{
    KvPostProcessColorTrafo keep(E::kPreserve100Black, 100, nullptr);
    keep.SetRefVector(CMYK(0, 50, 0, 100));
    ExpectVector(keep.Transform(CMYK(10, 40, 5, 70)), {0, 40, 0, 100});
    keep.SetRefVector(CMYK(0, 50, 0, 99.6));
    ExpectVector(keep.Transform(CMYK(10, 40, 5, 70)), {0, 40, 0, 100});
    keep.SetRefVector(CMYK(0, 50, 0, 99.5));
    ExpectVector(keep.Transform(CMYK(10, 40, 5, 70)), {10, 40, 5, 70});

    // Bypass 80: source black 90, core black 60 gives 60 + 40 x 0.5.
    KvPostProcessColorTrafo bypass(0, 80, nullptr);
    bypass.SetRefVector(CMYK(0, 0, 0, 90));
    ExpectVector(bypass.Transform(CMYK(5, 5, 5, 60)), {5, 5, 5, 80});
    bypass.SetRefVector(CMYK(0, 0, 0, 100));
    ExpectVector(bypass.Transform(CMYK(5, 5, 5, 60)), {5, 5, 5, 100});
    bypass.SetRefVector(CMYK(0, 0, 0, 80));
    ExpectVector(bypass.Transform(CMYK(5, 5, 5, 60)), {5, 5, 5, 60});
    // Through a black curve of gamma 2: k = 0.81, b = 0.64.
    KvCurveLinearization* curve = new KvCurveLinearization();
    curve->SetInterpolationCurve(KvVector(1, 0, 2.0));
    KvPostProcessColorTrafo curved(0, 80, curve);
    curve->Delete();
    curved.SetRefVector(CMYK(0, 0, 0, 90));
    ExpectVector(curved.Transform(CMYK(5, 5, 5, 60)), {5, 5, 5, 60 + 40 * 0.17 / 0.36}, 1e-9);
    // Without a source colour nothing happens.
    KvPostProcessColorTrafo none(E::kPreserve100Black, 0, nullptr);
    ExpectVector(none.Transform(CMYK(1, 2, 3, 4)), {1, 2, 3, 4});
}

TEST(KvLinkProcessTrafos, FullBlack)
{
    KvFullBlackColorTrafo t;
    t.SetRefVector(CMYK(100, 100, 100, 99.95));
    ExpectVector(t.Transform(CMYK(80, 70, 70, 95)), {100, 100, 100, 100});
    t.SetRefVector(CMYK(100, 100, 100, 99.8));
    ExpectVector(t.Transform(CMYK(80, 70, 70, 95)), {80, 70, 70, 95});
    t.SetRefVector(KvVector(3, kRGB, 0, 0, 0));
    ExpectVector(t.Transform(CMYK(80, 70, 70, 95)), {80, 70, 70, 95});
}

// --- reference colours ----------------------------------------------------------------------

TEST(KvSetRefColorTrafos, CommonTail)
{
    KeepInverse* inv = new KeepInverse();
    KvBlackMinus20SetRefColorTrafo minus(inv);
    KvSetRefColorTrafo plain(inv);
    KvSetBlackOnlyRefColorTrafo blackOnly(inv);
    // A grey of 40 is black only; the colour passes through the transform unchanged.
    ExpectVector(plain.Transform(KvVector(1, kGRAY, 40.0)), {40});
    ExpectVector(inv->ref, {0, 0, 0, 40});
    EXPECT_EQ(inv->ref.GetType(), kCMYK);
    blackOnly.SetRefColor(KvVector(1, kGRAY, 40.0));
    ExpectVector(inv->ref, {0, 0, 0, 40});
    minus.SetRefColor(KvVector(1, kGRAY, 40.0));
    ExpectVector(inv->ref, {0, 0, 0, 20});
    minus.SetRefColor(CMYK(10, 20, 30, 10));
    ExpectVector(inv->ref, {10, 20, 30, 0});
    // Cut to CMYK: four channels typed 'CMYK'.
    KvVector six(6, k6CLR, nullptr);
    for (int i = 0; i < 6; ++i)
        six[i] = 10.0 * (i + 1);
    plain.SetRefColor(six);
    EXPECT_EQ(inv->ref.GetDim(), 6);
    plain.SetCutToCMYK(true);
    plain.SetRefColor(six);
    ExpectVector(inv->ref, {10, 20, 30, 40});
    EXPECT_EQ(inv->ref.GetType(), kCMYK);
    // A linearization of the reference's type is applied.
    KvColorLinearization* lin = new KvColorLinearization(kCMYK);
    lin->GetCurve(3).SetInterpolationCurve(KvVector(1, 0, 2.0));
    plain.SetLinearization(lin, true);
    plain.SetRefColor(CMYK(10, 20, 30, 50));
    ExpectVector(inv->ref, {10, 20, 30, 25}, 1e-9);
    inv->Delete();
}

TEST(KvSetRefColorTrafos, InkControlAndCompensation)
{
    KeepInverse* inv = new KeepInverse();
    // a, b, c all 0: grey component and black pass unchanged.
    KvInkControlSetRefColorTrafo none(inv, 0, 0, 0, 0);
    none.SetRefColor(CMYK(60, 40, 50, 30));
    EXPECT_DOUBLE_EQ(inv->grey, 50.0);
    EXPECT_DOUBLE_EQ(inv->black, 30.0);
    // The grey component is min(average, 2 x minimum).
    none.SetRefColor(CMYK(10, 90, 80, 0));
    EXPECT_DOUBLE_EQ(inv->grey, 20.0);
    // a = 0.5: d = 50, half of it replaced by black.
    KvInkControlSetRefColorTrafo a(inv, 0.5, 0, 0, 0);
    a.SetRefColor(CMYK(60, 60, 60, 10));
    EXPECT_DOUBLE_EQ(inv->grey, 35.0);
    EXPECT_DOUBLE_EQ(inv->black, 35.0);
    // b = 0.5: grey 60 adds (100 - 10) x 0.1 black; option bit 0 limits it to 4 x 10.
    KvInkControlSetRefColorTrafo b(inv, 0, 0.5, 0, 0);
    b.SetRefColor(CMYK(60, 60, 60, 10));
    EXPECT_DOUBLE_EQ(inv->black, 19.0);
    KvInkControlSetRefColorTrafo c(inv, 0, 0, 0.5, 0);
    c.SetRefColor(CMYK(20, 20, 20, 80));
    EXPECT_DOUBLE_EQ(inv->grey, 20.0 + 80.0 * 0.3);
    KvInkControlSetRefColorTrafo limited(inv, 1, 0, 0, KvSetRefColorTrafo::kOptionLimitBlack);
    limited.SetRefColor(CMYK(90, 90, 90, 5));
    EXPECT_DOUBLE_EQ(inv->black, 20.0);
    // Grey sources: black from the grey value, no grey component.
    none.SetRefColor(KvVector(1, kGRAY, 40.0));
    EXPECT_DOUBLE_EQ(inv->grey, 0.0);
    EXPECT_DOUBLE_EQ(inv->black, 40.0);

    KvCompensateTACSetRefColorTrafo tac(inv, 50);
    tac.SetRefColor(CMYK(100, 100, 100, 0));
    EXPECT_DOUBLE_EQ(inv->grey, 100.0);
    EXPECT_DOUBLE_EQ(inv->black, 50.0);
    ExpectVector(inv->ref, {100, 100, 100, 0});
    // q = 0.125, s = q^2, e = 0.5 x 50 x s.
    tac.SetRefColor(CMYK(50, 50, 50, 50));
    EXPECT_DOUBLE_EQ(inv->black, 100 - 50 * (100 - 0.5 * 50 * 0.015625) * 0.01);
    inv->Delete();
}

TEST(KvSetRefColorTrafos, OverlaySeparation)
{
    PreferInverse* inv = new PreferInverse();
    Black40* sep = new Black40();
    KvOverlaySeparationSetRefColorTrafo t(sep, 0.5, 0, 100, 0, inv);
    // h = 1 - (1 - 0.2)(1 - 0.2) = 0.36; the sum 156 > 140 is scaled back.
    t.SetRefColor(CMYK(50, 40, 30, 20));
    const double f = 104.0 / 120.0;
    ExpectVector(inv->ref, {50 * f, 40 * f, 30 * f, 36}, 1e-9);
    EXPECT_DOUBLE_EQ(inv->low, 0.0);
    EXPECT_DOUBLE_EQ(inv->high, 36.0);
    // b = 0.5 adds 1 - (1 - 0.36)(1 - 0.04).
    KvOverlaySeparationSetRefColorTrafo tb(sep, 0.5, 0.5, 100, 0, inv);
    tb.SetRefColor(CMYK(50, 40, 30, 20));
    EXPECT_NEAR(inv->high, 38.56, 1e-9);
    // Option bit 0 limits black to 4 x the source black.
    KvOverlaySeparationSetRefColorTrafo lim(sep, 1, 0, 100, KvSetRefColorTrafo::kOptionLimitBlack,
                                            inv);
    lim.SetRefColor(CMYK(10, 10, 10, 5));
    EXPECT_DOUBLE_EQ(inv->high, 20.0);
    // Without a separation the smooth separation of a is made.
    KvOverlaySeparationSetRefColorTrafo own(nullptr, 0, 0, 100, 0, inv);
    own.SetRefColor(CMYK(50, 40, 30, 20));
    ExpectVector(inv->ref, {50, 40, 30, 20});
    sep->Delete();
    inv->Delete();
}

TEST(KvSetRefColorTrafos, LinkAndPCSReferences)
{
    KeepInverse* inv = new KeepInverse();
    AddTen* link = new AddTen();
    KvCMYKPlusKSetRefColorTrafo plusK(link, inv);
    link->Delete();
    plusK.SetRefColor(CMYK(20, 30, 40, 50));
    ExpectVector(inv->ref, {30, 40, 50, 20});
    ExpectVector(inv->GetStartColor(), {30, 40, 50, 20});

    // The PCS colour through the device transform, corrected by the exception without
    // "Purify", which is set back afterwards.
    Fixed* device = new Fixed(CMYK(80, 70, 70, 90));
    E* exc = new E(kCMYK, kCMYK);
    exc->SetExceptions(E::kFullBlackToBlack | E::kPurify);
    KvPCSSetRefColorTrafo pcs(inv, device, exc);
    device->Delete();
    pcs.SetRefVector(CMYK(100, 100, 100, 100));
    pcs.Transform(KvVector(3, KvSig("Lab "), 0, 0, 0));
    ExpectVector(inv->ref, {0, 0, 0, 100});
    EXPECT_EQ(exc->GetExceptions(), E::kFullBlackToBlack | E::kPurify);
    pcs.SetRefVector(CMYK(50, 50, 50, 50));
    pcs.Transform(KvVector(3, KvSig("Lab "), 0, 0, 0));
    ExpectVector(inv->ref, {80, 70, 70, 90});
    exc->Delete();

    // Normalized: the smaller black share wins.
    Fixed* normalized = new Fixed(CMYK(40, 30, 20, 40));
    KvPCSSetNormalizedCMYKRefColorTrafo norm(inv, normalized, 0);
    norm.SetRefVector(CMYK(50, 40, 30, 20));
    norm.SetRefColor(KvVector(3, KvSig("Lab "), 50, 0, 0));
    ExpectVector(inv->ref, {40, 30, 20, 40});
    ExpectVector(inv->GetStartColor(), {40, 30, 20, 40});
    normalized->fV = CMYK(40, 30, 20, 10);
    norm.SetRefColor(KvVector(3, KvSig("Lab "), 50, 0, 0));
    ExpectVector(inv->ref, {50, 40, 30, 20});
    // Option bit 0: N's black at most 4 x 2 = 8; 2 x 20 < 8 x 30 keeps N.
    KvPCSSetNormalizedCMYKRefColorTrafo lim(inv, normalized, KvSetRefColorTrafo::kOptionLimitBlack);
    normalized->fV = CMYK(40, 30, 20, 40);
    lim.SetRefVector(CMYK(50, 40, 30, 2));
    lim.SetRefColor(KvVector(3, KvSig("Lab "), 50, 0, 0));
    ExpectVector(inv->ref, {40, 30, 20, 8});
    normalized->Delete();
    inv->Delete();
}

TEST(KvSetRefColorTrafos, InkSaving)
{
    AmountInverse* inv = new AmountInverse();
    KvInkSavingSetRefColorTrafo t(0.5, 30, 0, inv);
    // A source whose black is the largest black for its CMY: reference black 100.
    const KvColorSeparationBase sep(0, kCMYK);
    const KvVector full = sep.CMY2CMYK(KvVector(3, kCMY, 60, 60, 60));
    ASSERT_GT(full[3], 0.0);
    EXPECT_NEAR(t.CalcRefVector(full)[3], 100.0, 1e-6);
    // No black: the ink saving raises it for dark colours, (min(100, 80, 60) - 50) / 50.
    EXPECT_NEAR(t.CalcRefVector(CMYK(100, 100, 100, 0))[3], 20.0, 1e-9);
    EXPECT_NEAR(t.CalcRefVector(CMYK(40, 40, 40, 0))[3], 0.0, 1e-9);
    t.SetRefColor(CMYK(100, 100, 100, 0));
    EXPECT_NEAR(inv->ref[3], 20.0, 1e-9);
    ExpectVector(inv->GetStartColor(), {100, 100, 100, 0});
    EXPECT_DOUBLE_EQ(inv->high, 30.0);
    KvInkSavingSetRefColorTrafo lim(0.5, 30, KvSetRefColorTrafo::kOptionLimitBlack, inv);
    lim.SetRefColor(CMYK(10, 10, 10, 5));
    EXPECT_DOUBLE_EQ(inv->high, 20.0);
    inv->Delete();
}

} // namespace file_KvLinkRefColorTrafosTest
