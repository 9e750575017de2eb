#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "KvCore/KvString.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"

namespace file_KvLinearizationTest
{

namespace
{
KvVector Vec(std::initializer_list<double> values, unsigned long type = 0)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), type, v.data());
}

KvCurveLinearization Sampled(std::initializer_list<double> values)
{
    KvCurveLinearization c;
    c.SetInterpolationCurve(Vec(values));
    return c;
}

KvCurveLinearization Gamma(double g)
{
    KvCurveLinearization c;
    c.SetCurve(g);
    return c;
}

void ExpectCurve(const KvCurveLinearization& c, std::initializer_list<double> expected,
                 double tol = 1e-12)
{
    KvVector v = c.GetInterpolationCurve();
    ASSERT_EQ(v.GetDim(), static_cast<int>(expected.size()));
    int i = 0;
    for (double x : expected)
    {
        EXPECT_NEAR(v[i], x, tol) << "sample " << i;
        ++i;
    }
}

std::string Text(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}
} // namespace

TEST(KvCurveLinearization, GammaCurves)
{
    KvCurveLinearization g = Gamma(2);
    EXPECT_TRUE(g.IsGammaCurve());
    EXPECT_DOUBLE_EQ(g.Linearize(0.5), 0.25);
    EXPECT_DOUBLE_EQ(g.Linearize(-0.5), -0.25);
    EXPECT_DOUBLE_EQ(g.DeLinearize(0.25), 0.5);
    EXPECT_DOUBLE_EQ(g.DeLinearize(-0.25), -0.5);
    EXPECT_EQ(g.DeLinearize(0.0), 0.0);
    EXPECT_DOUBLE_EQ(g.DeLinearize(0.0001), 0.01);
    g.Invert();
    EXPECT_DOUBLE_EQ(g.GetInterpolationCurve()[0], 0.5);

    // The gamma through (0.5, 0.25) is 2.
    KvCurveLinearization c;
    c.CalcGamma(0.25);
    EXPECT_DOUBLE_EQ(c.GetInterpolationCurve()[0], 2.0);

    // Gammas not above 0 are refused wherever they are used.
    for (double bad : {0.0, -1.0})
    {
        KvCurveLinearization b;
        b.SetInterpolationCurve(KvVector(1, 0, bad));
        EXPECT_FALSE(b.IsGammaCurve());
        EXPECT_EQ(ErrorOf([&] { b.Linearize(0.5); }), 3u) << bad;
        EXPECT_EQ(ErrorOf([&] { b.DeLinearize(0.5); }), 3u) << bad;
        EXPECT_EQ(ErrorOf([&] { b.Invert(); }), 3u) << bad;
        EXPECT_EQ(b.GetInterpolationCurve()[0], bad);
    }
}

TEST(KvCurveLinearization, CodedCurves)
{
    struct Case
    {
        double g;
        int code;
    };
    for (Case c : {Case{0.0, -2}, Case{-2.0, -2}, Case{-2.47, -2}, Case{-2.5, -3}, Case{-3.4, -3},
                   Case{-4.0, -4}, Case{-4.6, -5}, Case{-1.0, -1}, Case{0.0005, 1}})
        EXPECT_EQ(Gamma(c.g).GetDim(), c.code) << c.g;

    // L* 50 is Y 18.4187...
    KvCurveLinearization l = Gamma(0);
    EXPECT_NEAR(l.Linearize(0.5), 0.184187, 1e-6);
    EXPECT_NEAR(l.DeLinearize(l.Linearize(0.5)), 0.5, 1e-12);
    KvCurveLinearization y = Gamma(-3);
    EXPECT_NEAR(y.Linearize(0.184187), 0.5, 1e-6);
    l.Invert();
    EXPECT_EQ(l.GetDim(), -3);
    l.Invert();
    EXPECT_EQ(l.GetDim(), -2);

    // sRGB decoding and encoding, on both sides of their linear toes.
    KvCurveLinearization dec = Gamma(-4), enc = Gamma(-5);
    EXPECT_NEAR(dec.Linearize(0.5), std::pow(0.555 / 1.055, 2.4), 1e-15);
    EXPECT_NEAR(dec.Linearize(0.5), 0.214041, 1e-6);
    EXPECT_DOUBLE_EQ(dec.Linearize(0.0392), 0.0392 / 12.92);
    EXPECT_DOUBLE_EQ(dec.Linearize(0.0393), std::pow(0.0943 / 1.055, 2.4));
    EXPECT_DOUBLE_EQ(enc.Linearize(0.00303), 12.92 * 0.00303);
    EXPECT_DOUBLE_EQ(enc.Linearize(0.00305), 1.055 * std::pow(0.00305, 1 / 2.4) - 0.055);
    for (double x : {0.001, 0.2, 0.5, 0.9})
    {
        EXPECT_NEAR(enc.Linearize(dec.Linearize(x)), x, 1e-4) << x;
        EXPECT_DOUBLE_EQ(dec.DeLinearize(x), enc.Linearize(x));
        EXPECT_DOUBLE_EQ(enc.DeLinearize(x), dec.Linearize(x));
    }
    dec.Invert();
    EXPECT_EQ(dec.GetDim(), -5);

    KvCurveLinearization bad = Gamma(-1);
    EXPECT_EQ(ErrorOf([&] { bad.Linearize(0.5); }), 3u);
    EXPECT_EQ(ErrorOf([&] { bad.DeLinearize(0.5); }), 3u);
    EXPECT_EQ(ErrorOf([&] { bad.Invert(); }), 3u);
    EXPECT_FALSE(bad.isUnit(0));
    EXPECT_FALSE(bad.IsGammaCurve());
}

TEST(KvCurveLinearization, IdentityTest)
{
    EXPECT_TRUE(KvCurveLinearization().isUnit(0));
    EXPECT_TRUE(Gamma(1).isUnit(0));
    EXPECT_TRUE(Gamma(1 + 5e-9).isUnit(0));
    EXPECT_FALSE(Gamma(1 + 2e-8).isUnit(0));
    EXPECT_TRUE(Sampled({0, 0.5, 1}).isUnit(0));
    EXPECT_TRUE(Sampled({0, 0.5 + 1e-9, 1}).isUnit(0));
    EXPECT_FALSE(Sampled({0, 0.5 + 2e-8, 1}).isUnit(0));
    EXPECT_FALSE(Sampled({2e-8, 0.5, 1}).isUnit(0));
    for (int code : {-2, -3, -4, -5})
        EXPECT_FALSE(Gamma(code).isUnit(0)) << code;
    KvCurveLinearization c = Gamma(3);
    c.Init();
    EXPECT_EQ(c.GetDim(), 0);
    EXPECT_EQ(c.Linearize(0.3), 0.3);
    EXPECT_EQ(c.DeLinearize(-0.3), -0.3);
}

TEST(KvCurveLinearization, SampledCurvesResampleAndInvert)
{
    KvCurveLinearization s = Sampled({0, 0.25, 1});
    EXPECT_DOUBLE_EQ(s.Linearize(0.25), 0.125);
    EXPECT_EQ(s.Linearize(-1), 0.0);
    EXPECT_EQ(s.Linearize(2), 1.0);
    EXPECT_DOUBLE_EQ(s.DeLinearize(0.125), 0.25);
    EXPECT_DOUBLE_EQ(s.DeLinearize(0.5), 2.0 / 3);

    KvCurveLinearization two = Sampled({0.2, 0.8});
    EXPECT_DOUBLE_EQ(two.Linearize(0.5), 0.5);
    EXPECT_DOUBLE_EQ(two.DeLinearize(0.35), 0.25);

    KvCurveLinearization inv = s;
    inv.Invert();
    EXPECT_EQ(inv.GetDim(), 4096);
    EXPECT_NEAR(inv.Linearize(0.5), 2.0 / 3, 1e-9);
    EXPECT_EQ(s.GetDim(), 3); // the copy is independent

    KvVector big(5000);
    for (int i = 0; i < 5000; ++i)
        big[i] = static_cast<double>(i) / 4999;
    KvCurveLinearization b;
    b.SetInterpolationCurve(big);
    b.Invert();
    EXPECT_EQ(b.GetDim(), 5000);

    KvCurveLinearization seventeen = Gamma(2);
    seventeen.ReSample(17);
    EXPECT_DOUBLE_EQ(seventeen.GetInterpolationCurve()[4], 0.0625);
    seventeen.Invert();
    EXPECT_EQ(seventeen.GetDim(), 4096);

    KvCurveLinearization g = Gamma(2);
    g.ReSample(1); // same dimension: still the gamma
    EXPECT_TRUE(g.IsGammaCurve());
    EXPECT_EQ(ErrorOf([&] { g.ReSample(0); }), 3u);
    EXPECT_TRUE(g.IsGammaCurve());
    g.ReSample(5);
    ExpectCurve(g, {0, 0.0625, 0.25, 0.5625, 1});
    KvCurveLinearization l = Gamma(0);
    l.ReSample(3);
    ExpectCurve(l, {0, 0.184187, 1}, 1e-6);
}

TEST(KvCurveLinearization, CurvesFromMeasurements)
{
    KvCurveLinearization c;
    c.CalcGammaCurve(Vec({0, 0.5, 1}), Vec({0, 0.25, 1}), 5);
    ExpectCurve(c, {0, 0.0625, 0.25, 0.5625, 1});
    c.CalcGammaCurve(Vec({0, 0.25, 1}), 5);
    ExpectCurve(c, {0, 0.0625, 0.25, 0.5625, 1});
    // The exponent is interpolated between the inner samples (2 at 0.25, 3 at 0.5) and
    // the curve scaled by the largest output.
    c.CalcGammaCurve(Vec({0, 0.25, 0.5, 1}), Vec({0, 0.125, 0.25, 2}), 9);
    KvVector v = c.GetInterpolationCurve();
    EXPECT_NEAR(v[3], std::pow(0.375, 2.5) * 2, 1e-12);
    EXPECT_NEAR(v[2], 0.125, 1e-12);
    EXPECT_NEAR(v[6], std::pow(0.75, 3) * 2, 1e-12);
    EXPECT_NEAR(v[8], 2.0, 1e-12);
    // The first input above 0 starts the exponents (2 at 0.25, 3 at 0.5).
    c.CalcGammaCurve(Vec({0.25, 0.5, 1}), Vec({0.0625, 0.125, 1}), 5);
    ExpectCurve(c, {0, 0.0625, 0.125, std::pow(0.75, 3), 1});
    // The last input below 1: its exponent is computed too (0 here, y = ymax there).
    c.CalcGammaCurve(Vec({0, 0.5, 0.8}), Vec({0, 0.25, 0.64}), 3);
    ExpectCurve(c, {0, 0.25, 0.64});
    c.CalcGammaCurve(Vec({0, 0.5, 1}), Vec({0, 0.25, 1}), 2);
    ExpectCurve(c, {0, 1});
    // Up to two samples: the outputs themselves.
    c.CalcGammaCurve(Vec({0, 1}), Vec({0.1, 0.9}), 5);
    ExpectCurve(c, {0.1, 0.9});
    c.CalcGammaCurve(Vec({0.4}), 5);
    ExpectCurve(c, {0.4});
    // No tone strictly inside 0..1: refused, the curve stays.
    EXPECT_EQ(ErrorOf([&] { c.CalcGammaCurve(Vec({0, 1, 1}), Vec({0, 1, 1}), 5); }), 3u);
    EXPECT_EQ(ErrorOf([&] { c.CalcToneCurve(Vec({0, 0, 1}), Vec({0, 1, 1}), 5); }), 3u);
    EXPECT_EQ(ErrorOf([&] { c.CalcGammaCurve(Vec({0, 0, 0}), Vec({0, 1, 1}), 5); }), 3u);
    EXPECT_EQ(ErrorOf([&] { c.CalcGammaCurve(Vec({1, 1, 1}), Vec({0, 1, 1}), 5); }), 3u);
    ExpectCurve(c, {0.4});

    // Tone coefficient 1 at 0.5: y = t + t (1 - t); coefficient 2 overshoots and is
    // clamped.
    c.CalcToneCurve(Vec({0, 0.5, 1}), Vec({0, 0.75, 1}), 5);
    ExpectCurve(c, {0, 0.4375, 0.75, 0.9375, 1});
    c.CalcToneCurve(Vec({0, 0.5, 1}), Vec({0, 1, 1}), 5);
    ExpectCurve(c, {0, 0.625, 1, 1, 1});

    c.CalcLinearCurve(Vec({0, 0.5, 1}), Vec({0, 0.8, 1.2}), 5);
    ExpectCurve(c, {0, 0.4, 0.8, 1, 1});
    c.CalcLinearCurve(Vec({0, 0.25, 1}), Vec({0, 0.5, 1}), 3);
    ExpectCurve(c, {0, 2.0 / 3, 1});

    c.CalcParametricCurve(0, Vec({2}), 3);
    ExpectCurve(c, {0, 0.25, 1});
    EXPECT_EQ(ErrorOf([&] { c.CalcParametricCurve(9, Vec({2}), 3); }), 3u);
    EXPECT_EQ(ErrorOf([&] { c.CalcLinearCurve(Vec({0, 1}), Vec({0, 1}), 1); }), 3u);
    ExpectCurve(c, {0, 0.25, 1});
}

// Outputs without a positive value admit no gamma, and measurements that are no
// numbers no curve at all: refused with error 3 and the curve kept, instead of a curve
// of NaN.
TEST(KvCurveLinearization, CurvesFromNonNumbersAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        bool tone; // CalcToneCurve, else CalcGammaCurve
        std::vector<double> x, y;
    } cases[] = {
        {false, {0, 0.5, 1}, {0, 0, 0}},
        {false, {0, 0.5, 1}, {-0.1, -0.5, -1}},
        {false, {0, 0.5, 1}, {0, nan, 1}},
        {false, {0, 0.5, 1}, {0, 0.25, inf}},
        {false, {0, nan, 1}, {0, 0.25, 1}},
        {false, {0, 0.5, 1}, {0, -0.25, 1}}, // a negative inner output: no exponent
        {false, {0, 1}, {nan, 1}},           // copied outputs too
        {true, {0, 0.5, 1}, {0, nan, 1}},
        {true, {0, 0.5, inf}, {0, 0.25, 1}},
        {true, {0, 1}, {0, -inf}},
    };
    for (const Case& c : cases)
    {
        KvCurveLinearization curve = Sampled({0, 0.3, 1});
        const KvVector x(static_cast<int>(c.x.size()), 0, c.x.data());
        const KvVector y(static_cast<int>(c.y.size()), 0, c.y.data());
        const unsigned long code =
            ErrorOf([&] { c.tone ? curve.CalcToneCurve(x, y, 5) : curve.CalcGammaCurve(x, y, 5); });
        EXPECT_EQ(code, 3u) << (c.tone ? "tone " : "gamma ") << c.y[0] << " " << c.y[1];
        ExpectCurve(curve, {0, 0.3, 1});
    }
    KvCurveLinearization curve;
    EXPECT_EQ(ErrorOf([&] { curve.CalcGammaCurve(Vec({0, 0, 0}), 5); }), 3u);
    // An output of 0 at the start, or small outputs, still give a curve.
    curve.CalcGammaCurve(Vec({0, 0.5, 1}), Vec({0, 0.25, 1}), 3);
    ExpectCurve(curve, {0, 0.25, 1});
    curve.CalcGammaCurve(Vec({0, 0.5, 1}), Vec({0, 0.00025, 0.001}), 5);
    ExpectCurve(curve, {0, 0.0000625, 0.00025, 0.0005625, 0.001}, 1e-15);
}

// Parametric curves of equal parameters are sampled once and handed out as copies: a
// repeat gives the same samples, other parameters (also -0 against 0) their own, and
// changing a handed-out curve leaves later ones alone.
TEST(KvCurveLinearization, ParametricCurvesRepeatExactly)
{
    constexpr int n = 4097;
    auto samples = [](int type, const KvVector& params)
    {
        KvCurveLinearization c;
        c.CalcParametricCurve(type, params, n);
        return c.GetInterpolationCurve();
    };
    auto same = [](const KvVector& a, const KvVector& b)
    {
        if (a.GetDim() != b.GetDim()) return false;
        for (int i = 0; i < a.GetDim(); ++i)
            if (std::memcmp(&a.Buffer()[i], &b.Buffer()[i], sizeof(double)) != 0) return false;
        return true;
    };
    // Type 3 of sRGB: (a x + b)^g above d, c x below.
    const KvVector srgb = Vec({2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045});
    const KvVector first = samples(3, srgb);
    ASSERT_EQ(first.GetDim(), n);
    EXPECT_NEAR(first[2048], std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-12);
    EXPECT_DOUBLE_EQ(first[1], (1.0 / 4096) / 12.92);

    KvCurveLinearization changed;
    changed.CalcParametricCurve(3, srgb, n);
    changed.Invert();
    const KvVector gamma = samples(0, Vec({1.8}));
    EXPECT_NEAR(gamma[2048], std::pow(0.5, 1.8), 1e-12);
    for (int k = 0; k < 6; ++k)
        samples(0, Vec({1.0 + k / 10.0})); // pushes the sRGB curve out of the cache
    EXPECT_TRUE(same(samples(3, srgb), first));
    EXPECT_TRUE(same(samples(3, srgb), first)); // and from the cache
    EXPECT_FALSE(same(samples(0, Vec({1.8})), samples(0, Vec({1.9}))));
    // Type 1 with b = -0 and b = 0: the same numbers either way, kept apart.
    EXPECT_TRUE(same(samples(1, Vec({2.0, 1.0, -0.0})), samples(1, Vec({2.0, 1.0, 0.0}))));
    EXPECT_EQ(samples(3, srgb).GetDim(), n);
    EXPECT_EQ(samples(3, srgb).GetType(), 0ul);
}

TEST(KvCurveLinearization, ConcatenationResamples)
{
    // An identity takes the other curve as it is.
    KvCurveLinearization id;
    id.ApplyLinearization(Gamma(-4), 0);
    EXPECT_EQ(id.GetDim(), -4);

    // Two gammas: 256 samples of x^(2 * 0.5).
    KvCurveLinearization g = Gamma(2);
    g.ApplyLinearization(Gamma(0.5), 0);
    EXPECT_EQ(g.GetDim(), 256);
    EXPECT_TRUE(g.isUnit(0));

    // A sampled curve takes the other's larger sample count, or the asked count.
    KvCurveLinearization s = Sampled({0, 0.25, 1});
    s.ApplyLinearization(Sampled({0, 0.5, 0.6, 0.8, 1}), 0);
    // Resampled to (0, 0.125, 0.25, 0.625, 1), then curved by the other.
    ExpectCurve(s, {0, 0.25, 0.5, 0.7, 1});
    KvCurveLinearization t = Sampled({0, 0.25, 1});
    t.ApplyLinearization(Gamma(2), 9);
    EXPECT_EQ(t.GetDim(), 9);
    EXPECT_DOUBLE_EQ(t.GetInterpolationCurve()[4], 0.0625);
    // Three samples stay three when the other has no more.
    KvCurveLinearization u = Sampled({0, 0.25, 1});
    u.ApplyLinearization(Gamma(2), 0);
    ExpectCurve(u, {0, 0.0625, 1});

    // Coded curves always become sampled: sRGB encoding after decoding is the identity.
    KvCurveLinearization d = Gamma(-4);
    d.ApplyLinearization(Gamma(-5), 0);
    EXPECT_EQ(d.GetDim(), 256);
    EXPECT_NEAR(d.Linearize(0.3), 0.3, 1e-4);
}

TEST(KvCurveLinearization, Text)
{
    EXPECT_EQ(Text(KvCurveLinearization().GetString()), "");
    EXPECT_EQ(Text(Gamma(-4).GetString()), "");
    EXPECT_EQ(Text(Sampled({0, 0.25, 1}).GetString()), "0.000000 0.250000 1.000000");
    EXPECT_EQ(Text(Gamma(2.2).GetString("%.2f ")), "2.20");
    KvCurveLinearization c = Gamma(2);
    c.SetString(KvString(""));
    EXPECT_EQ(c.GetDim(), 0);
    c.SetString(KvString(" 0.5 0.75x 9"));
    ExpectCurve(c, {0.5, 0.75});
    // "nan" and "inf" read as numbers but make no curve; the curve stays.
    for (const char* bad : {"nan", "0 nan 1", "inf", "0 0.5 -inf", "2.2 NAN", "1e999"})
    {
        EXPECT_EQ(ErrorOf([&] { c.SetString(KvString(bad)); }), 3u) << bad;
        ExpectCurve(c, {0.5, 0.75});
    }
}

namespace
{
KvVectorLinearization ThreeCurves()
{
    KvVectorLinearization lin;
    lin.SetDim(3);
    lin.GetCurve(0).SetInterpolationCurve(Vec({0, 0.5, 1}));
    lin.GetCurve(1).SetInterpolationCurve(Vec({0, 0.25, 1}));
    lin.GetCurve(2).SetInterpolationCurve(Vec({0, 0.7, 1}));
    return lin;
}

void ExpectSameCurves(const KvVectorLinearization& a, const KvVectorLinearization& b)
{
    ASSERT_EQ(a.GetDim(), b.GetDim());
    for (int i = 0; i < a.GetDim(); ++i)
    {
        KvVector x = a.GetCurve(i).GetInterpolationCurve();
        KvVector y = b.GetCurve(i).GetInterpolationCurve();
        ASSERT_EQ(x.GetDim(), y.GetDim()) << "curve " << i;
        for (int k = 0; k < x.GetDim(); ++k)
            EXPECT_NEAR(x[k], y[k], 1e-6) << "curve " << i << " sample " << k;
    }
}
} // namespace

TEST(KvVectorLinearization, EqualLengthTextKeepsItsForm)
{
    KvVectorLinearization lin = ThreeCurves();
    std::string text = Text(lin.GetString());
    EXPECT_EQ(text, "3 0.000000 0.500000 1.0000000.000000 0.250000 1.0000000.000000 0.700000 "
                    "1.000000");
    EXPECT_EQ(text.size(), 2u + 78u);
    KvVectorLinearization back;
    back.SetString(KvString(text.c_str()));
    ExpectSameCurves(back, lin);

    // Identities only: the count and the blank; they read back as identities.
    KvVectorLinearization ids;
    ids.SetDim(4);
    EXPECT_EQ(Text(ids.GetString()), "4 ");
    back.SetString(KvString("4 "));
    EXPECT_EQ(back.GetDim(), 4);
    EXPECT_TRUE(back.isUnit(0));

    // Ten curves count with the character after '9'.
    KvVectorLinearization ten;
    ten.SetDim(10);
    EXPECT_EQ(Text(ten.GetString()), ": ");

    // A text of the equal-split form as older writers made it still reads.
    back.SetString(KvString("2 0 10 1"));
    EXPECT_EQ(back.GetDim(), 2);
    ExpectCurve(back.GetCurve(0), {0, 1});
    ExpectCurve(back.GetCurve(1), {0, 1});
}

TEST(KvVectorLinearization, CurvesOfDifferentLengthsRoundTrip)
{
    KvVectorLinearization lin;
    lin.SetDim(5);
    lin.GetCurve(0).SetInterpolationCurve(Vec({0, 1}));
    lin.GetCurve(1).SetInterpolationCurve(Vec({0, 0.1, 0.3, 0.6, 1}));
    // curve 2 stays the identity
    lin.GetCurve(3).SetCurve(2.2);
    lin.GetCurve(4).SetInterpolationCurve(Vec({-12.5, 100.25, 3}));
    std::string text = Text(lin.GetString());
    EXPECT_EQ(text.substr(0, 2), "5;");
    KvVectorLinearization back;
    back.SetString(KvString(text.c_str()));
    ExpectSameCurves(back, lin);

    // Values of different printed widths with equal sample counts.
    KvVectorLinearization wide;
    wide.SetDim(2);
    wide.GetCurve(0).SetInterpolationCurve(Vec({0, 1}));
    wide.GetCurve(1).SetInterpolationCurve(Vec({0, 10}));
    back.SetString(wide.GetString());
    ExpectSameCurves(back, wide);
    // And with a format of the caller.
    back.SetString(lin.GetString("%.3f "));
    ExpectSameCurves(back, lin);
}

TEST(KvVectorLinearization, RefusedTexts)
{
    KvVectorLinearization none;
    EXPECT_EQ(Text(none.GetString()), "0 ");
    KvVectorLinearization lin = ThreeCurves();
    for (const char* bad :
         {"0 ", "0", "/ 1 2", "\xb3 0.5", "3;0 1;0 1", "2;0 1;0 1;0 1", "2;0 1;0 nan 1", "1 inf"})
    {
        EXPECT_EQ(ErrorOf([&] { lin.SetString(KvString(bad)); }), 3u) << bad;
        EXPECT_EQ(lin.GetDim(), 3) << bad;
    }
    ExpectSameCurves(lin, ThreeCurves());
    // Only the empty text reads as no curves.
    lin.SetString(KvString(""));
    EXPECT_EQ(lin.GetDim(), 0);
    // A count alone reads as identities.
    lin.SetString(KvString("2"));
    EXPECT_EQ(lin.GetDim(), 2);
    EXPECT_TRUE(lin.isUnit(0));
}

TEST(KvVectorLinearization, CurvesPerComponent)
{
    KvVectorLinearization lin;
    EXPECT_EQ(lin.GetProperty(1), 1);
    EXPECT_EQ(lin.GetProperty(0), -1);
    EXPECT_TRUE(lin.isUnit(0));
    lin.SetDim(2);
    EXPECT_EQ(lin.GetSrcDim(), 2);
    EXPECT_EQ(lin.GetDstDim(7), 2);
    lin.SetCurves(2);
    EXPECT_FALSE(lin.isUnit(0));
    KvVector r = lin.Transform(Vec({0.5, -0.5, 0.5}, 'RGB '));
    EXPECT_DOUBLE_EQ(r[0], 0.25);
    EXPECT_DOUBLE_EQ(r[1], -0.25);
    EXPECT_EQ(r[2], 0.5); // beyond the curves: unchanged
    EXPECT_EQ(r.GetType(), static_cast<unsigned long>('RGB '));
    KvVector d = lin.DeLinearize(Vec({0.25, 0.25}));
    EXPECT_DOUBLE_EQ(d[0], 0.5);
    EXPECT_EQ(ErrorOf([&] { lin.Linearize(Vec({0.5})); }), 7u);

    lin.Invert();
    EXPECT_DOUBLE_EQ(lin.Linearize(Vec({0.25, 0.25}))[1], 0.5);
    lin.SetDim(3);
    EXPECT_TRUE(lin.GetCurve(2).isUnit(0));
    EXPECT_EQ(ErrorOf([&] { lin.GetCurve(3); }), 7u);
    lin.Init();
    EXPECT_TRUE(lin.isUnit(0));

    // Concatenation per channel.
    KvVectorLinearization a, b;
    a.SetDim(2);
    a.SetCurves(2);
    b.SetDim(3);
    b.SetCurves(0.5);
    a.ApplyLinearization(nullptr);
    EXPECT_TRUE(a.GetCurve(0).IsGammaCurve());
    a.ApplyLinearization(&b);
    EXPECT_EQ(a.GetCurve(1).GetDim(), 256);
    EXPECT_TRUE(a.isUnit(0));
    KvVectorLinearization one;
    one.SetDim(1);
    b.GetCurve(0).SetCurve(3);
    EXPECT_EQ(ErrorOf([&] { b.ApplyLinearization(&one); }), 7u);
    EXPECT_TRUE(b.GetCurve(0).IsGammaCurve());

    EXPECT_NE(lin.Cast("KvVectorLinearization"), nullptr);
    EXPECT_NE(lin.Cast("KvTrafo"), nullptr);
    EXPECT_EQ(lin.Cast("KvColorLinearization"), nullptr);
    EXPECT_STREQ(lin.GetTypeName(), "KvVectorLinearization");

    // Channels of one curve share an inversion; every channel still inverts to what its
    // own curve inverts to, and the channels stay apart afterwards.
    KvVectorLinearization four;
    four.SetDim(4);
    for (int c = 0; c < 4; ++c)
    {
        if (c == 1)
            four.GetCurve(c).CalcParametricCurve(0, Vec({1.8}), 1024);
        else
            four.GetCurve(c).CalcParametricCurve(1, Vec({2.2, 1.0 / 1.055, 0.055 / 1.055}), 1024);
    }
    four.GetCurve(3).SetInterpolationCurve(four.GetCurve(3).GetInterpolationCurve() * 0.5);
    KvVectorLinearization apart = four;
    four.Invert();
    for (int c = 0; c < 4; ++c)
    {
        KvCurveLinearization alone = apart.GetCurve(c);
        alone.Invert();
        const KvVector want = alone.GetInterpolationCurve();
        const KvVector got = four.GetCurve(c).GetInterpolationCurve();
        ASSERT_EQ(got.GetDim(), want.GetDim()) << c;
        EXPECT_EQ(std::memcmp(got.Buffer(), want.Buffer(), sizeof(double) * want.GetDim()), 0) << c;
    }
    four.GetCurve(2).SetCurve(3);
    EXPECT_FALSE(four.GetCurve(0).IsGammaCurve());
}

TEST(KvColorLinearization, CurvesNormalisedChannels)
{
    KvColorLinearization lab('Lab ');
    EXPECT_EQ(lab.GetDim(), 3);
    EXPECT_EQ(lab.GetSrcType(), static_cast<unsigned long>('Lab '));
    EXPECT_EQ(lab.GetDstType(0), static_cast<unsigned long>('Lab '));
    lab.GetCurve(0).SetCurve(2);
    KvVector r = lab.Linearize(Vec({50, 10, -20}, 'Lab '));
    EXPECT_EQ(r.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_NEAR(r[0], 25, 1e-9);
    EXPECT_NEAR(r[1], 10, 1e-9);
    EXPECT_NEAR(r[2], -20, 1e-9);
    EXPECT_NEAR(lab.DeLinearize(r)[0], 50, 1e-9);

    KvColorLinearization rgb('RGB ');
    rgb.SetCurves(2);
    KvVector c = rgb.Transform(Vec({127.5, 255, 0}, 'RGB '));
    EXPECT_NEAR(c[0], 63.75, 1e-9);
    EXPECT_NEAR(c[1], 255, 1e-9);
    EXPECT_NEAR(c[2], 0, 1e-9);
    // A vector of no colour space is curved as it is.
    KvVector plain = rgb.Linearize(Vec({0.5, 2, 0}));
    EXPECT_DOUBLE_EQ(plain[0], 0.25);
    EXPECT_DOUBLE_EQ(plain[1], 4);

    // SetType keeps the curves of the kept channels.
    rgb.SetType('CMYK');
    EXPECT_EQ(rgb.GetDim(), 4);
    EXPECT_TRUE(rgb.GetCurve(0).IsGammaCurve());
    EXPECT_TRUE(rgb.GetCurve(3).isUnit(0));
    KvColorLinearization empty;
    EXPECT_EQ(empty.GetDim(), 0);
    EXPECT_EQ(empty.GetSrcType(), 0u);
    EXPECT_NE(empty.Cast("KvVectorLinearization"), nullptr);
    EXPECT_STREQ(empty.GetTypeName(), "KvColorLinearization");
}

TEST(KvVectorLinearization, TextIgnoresTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
    KvVectorLinearization lin = ThreeCurves();
    std::string text = Text(lin.GetString());
    KvVectorLinearization back;
    back.SetString(KvString(text.c_str()));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text.substr(0, 11), "3 0.000000 ");
    ExpectSameCurves(back, lin);
}

namespace
{
// Every colour to one point: the way from a to b has no length.
class CollapseTrafo : public KvTrafo
{
public:
    KvVector Transform(const KvVector&) override { return KvVector(3, 0, 1.0, 2.0, 3.0); }
};
} // namespace

TEST(KvCurveLinearization, SmoothCurves)
{
    KvCurveLinearization c;
    // Up to two points: the straight curve.
    c.CalcSmoothCurve(Vec({0, 1}), Vec({0.2, 0.8}), 0, 3);
    ExpectCurve(c, {0.2, 0.5, 0.8});
    // Collinear points give the straight curve for the spline.
    c.CalcSmoothCurve(Vec({0, 0.5, 1}), Vec({0, 0.5, 1}), 0, 5);
    ExpectCurve(c, {0, 0.25, 0.5, 0.75, 1}, 1e-12);
    for (int method : {0, 3})
    {
        // The spline passes through its points: the middle sample is the middle point.
        c.CalcSmoothCurve(Vec({0, 0.5, 1}), Vec({0, 0.25, 1}), method, 5);
        EXPECT_NEAR(c.GetInterpolationCurve()[2], 0.25, 1e-12) << method;
        EXPECT_NEAR(c.GetInterpolationCurve()[4], 1.0, 1e-12) << method;
    }
    // The interpolating Bezier curve passes near its points.
    c.CalcSmoothCurve(Vec({0, 0.25, 0.5, 0.75, 1}), Vec({0, 0.0625, 0.25, 0.5625, 1}), 2, 101);
    EXPECT_NEAR(c.Linearize(0.5), 0.25, 1e-3);
    EXPECT_NEAR(c.Linearize(0.25), 0.0625, 1e-3);
    // The Bezier curve of the points as weights has its maximum moved to that of y.
    c.CalcSmoothCurve(Vec({0, 0.25, 0.5, 0.75, 1}), Vec({0, 0.3, 0.6, 0.9, 0.95}), 1, 11);
    EXPECT_NEAR(c.GetInterpolationCurve()[10], 0.95, 1e-12);
    EXPECT_EQ(c.GetDim(), 11);

    KvCurveLinearization keep = Gamma(2);
    EXPECT_EQ(ErrorOf([&] { keep.CalcSmoothCurve(Vec({0, 0.5, 1}), Vec({0, 0.2, 1}), 4, 5); }), 3u);
    EXPECT_EQ(ErrorOf(
                  [&] {
                      keep.CalcSmoothCurve(Vec({0, 0.5, 1}), Vec({0, 0.2, 1}), -1, 5);
                  }),
              3u);
    EXPECT_TRUE(keep.IsGammaCurve());
}

TEST(KvCurveLinearization, SmoothCurveAlongATransform)
{
    KvCurveLinearization c = Gamma(2);
    c.CalcSmoothCurve(nullptr, Vec({0, 0, 0}), Vec({1, 1, 1}), 0, 5);
    EXPECT_EQ(c.GetDim(), 0);

    // The plain transform keeps the way straight: the identity, 256 samples by default.
    KvTrafo* plain = new KvTrafo();
    c.CalcSmoothCurve(plain, Vec({0, 0, 0}), Vec({1, 1, 1}), 0, 0);
    EXPECT_EQ(c.GetDim(), 256);
    EXPECT_TRUE(c.isUnit(0));
    plain->Delete();

    // A way without length: the straight position, not 0/0.
    KvTrafo* collapse = new CollapseTrafo();
    c.CalcSmoothCurve(collapse, Vec({0, 0, 0}), Vec({1, 1, 1}), 0, 5);
    ExpectCurve(c, {0, 0.25, 0.5, 0.75, 1});
    collapse->Delete();
}

} // namespace file_KvLinearizationTest
