#include "KvColor/Separation/KvCIESeparation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_KvCIESeparationTest
{

namespace
{
const unsigned long kLab = KvSig("Lab ");
const unsigned long kLcs = KvSig("Lcs ");
const unsigned long kLcsh = KvSig("Lcsh");

using Ink = AnalyticMultiInkModel::Ink;

KvVector Solid(AnalyticMultiInkModel& model, int channel)
{
    KvVector v(model.Channels(), model.GetSrcType());
    v.Fill(0.0);
    v[channel] = 100.0;
    return model.Transform(v);
}

// The separation's own linearization of a result computed by hand.
KvVector Lin(const KvCIESeparationBase& s, KvVector a)
{
    a.SetType(s.GetDstType(0));
    return s.GetLinearization().Linearize(a);
}

KvVector Zeros(int n, unsigned long type)
{
    KvVector v(n, type);
    v.Fill(0.0);
    return v;
}
} // namespace

TEST(KvCIESeparation, TypeSelectsTheMethod)
{
    AnalyticMultiInkModel model;
    const KvVector colour = KvVector(3, kLab, 60, 40, 50);
    KvCIESeparation two(2);
    two.Setup(&model);
    for (int type : {0, 2, 7, -5})
    {
        KvCIESeparation s(type);
        EXPECT_NE(dynamic_cast<KvCIESeparation2*>(s.GetSeparation()), nullptr) << type;
        s.Setup(&model);
        EXPECT_EQ(s.Transform(colour), two.Transform(colour)) << type;
    }
    EXPECT_NE(dynamic_cast<KvCIESeparation1*>(KvCIESeparation(1).GetSeparation()), nullptr);
    EXPECT_NE(dynamic_cast<KvCIESeparation3*>(KvCIESeparation(3).GetSeparation()), nullptr);
    EXPECT_EQ(two.GetDstType(0), model.GetSrcType());

    // Nothing learned yet: no device type, and a transform is refused.
    KvCIESeparation fresh(2);
    EXPECT_EQ(fresh.GetDstType(0), 0ul);
    EXPECT_EQ(ErrorOf([&] { fresh.Transform(colour); }), 3u);
    // A null model only resets.
    two.Setup(nullptr);
    EXPECT_EQ(two.GetDstType(0), 0ul);
}

TEST(KvCIESeparation, Method2BlackAndExtraInks)
{
    AnalyticMultiInkModel model;
    KvCIESeparation s(2);
    s.Setup(&model);
    const auto& sep = *static_cast<KvCIESeparation2*>(s.GetSeparation());
    ASSERT_EQ(sep.GetBlackChannel(), 3);
    ASSERT_EQ(sep.GetLabColors().Width(), 7);
    const int n = model.Channels();
    const unsigned long type = model.GetSrcType();
    const KvVector white = KvColorConversion(kLcsh, sep.GetWhite());
    const KvVector black = KvColorConversion(kLcsh, sep.GetBlack());

    // Lighter than the device white: nothing at all.
    EXPECT_EQ(s.Transform(KvVector(3, kLab, 99, 0, 0)), Lin(sep, Zeros(n, type)));

    // A neutral: the full lightness-based black, no extra ink.
    const double L = 50.0;
    KvVector expect = Zeros(n, type);
    expect[3] = (L - white[0]) * 100.0 / (black[0] - white[0]);
    const KvVector grey = s.Transform(KvVector(3, kLcsh, L, 0, 0));
    const KvVector lin = Lin(sep, expect);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(grey[i], lin[i], 1e-9) << i;

    // A chromatic colour darker than black: black 100 x 2000 / (C^2 + 2000).
    expect = Zeros(n, type);
    expect[3] = 100.0 * 2000.0 / (20.0 * 20.0 + 2000.0);
    EXPECT_NEAR(s.Transform(KvVector(3, kLcsh, black[0] - 5, 20, 40))[3], Lin(sep, expect)[3],
                1e-9);

    // An extra ink's own solid: that ink in full (before the linearization); cyan,
    // magenta and yellow stay 0.
    for (int e = 4; e < 7; ++e)
    {
        const KvVector out = s.Transform(Solid(model, e));
        KvVector full = Zeros(n, type);
        full[e] = 100.0;
        EXPECT_NEAR(out[e], Lin(sep, full)[e], 1e-9) << e;
        EXPECT_GT(out[e], 99.0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], Lin(sep, Zeros(n, type))[c], 1e-12);
        for (int o = 4; o < 7; ++o)
            if (o != e) { EXPECT_LT(out[o], 1.0) << e << " " << o; }
    }
}

TEST(KvCIESeparation, Method2KeepsChannelsWhenAnInkIsSkipped)
{
    // Channel 4 is a dull brown inside the CMY gamut and is not stored; the orange of
    // channel 5 must still drive channel 5.
    AnalyticMultiInkModel model(
        std::vector<Ink>{{{0.35, 0.30, 0.25}}, AnalyticMultiInkModel::Orange()});
    KvCIESeparation s(0);
    s.Setup(&model);
    const auto& sep = *static_cast<KvCIESeparation2*>(s.GetSeparation());
    const KvArray<int>& channels = sep.GetColorChannels();
    ASSERT_EQ(channels.GetCount(), 5);
    EXPECT_EQ(channels[4], 5);
    const KvVector out = s.Transform(Solid(model, 5));
    EXPECT_GT(out[5], 99.0);
    EXPECT_NEAR(out[4], Lin(sep, Zeros(6, model.GetSrcType()))[4], 1e-12);
}

TEST(KvCIESeparation, Method1)
{
    AnalyticRGBModel rgb;
    KvCIESeparation s(1);
    EXPECT_EQ(ErrorOf([&] { s.Setup(&rgb); }), 3u);

    AnalyticMultiInkModel model;
    s.Setup(&model);
    const auto& sep = *s.GetSeparation();
    // Seven primaries, white, three secondaries, black, then mixtures beyond the gamut.
    EXPECT_GE(sep.GetLabColors().Width(), 12);
    const int n = model.Channels();
    // A neutral gets no extra ink; the orange solid leads with orange.
    const KvVector grey = s.Transform(KvVector(3, kLab, 50, 0, 0));
    const KvVector zero = Lin(sep, Zeros(n, model.GetSrcType()));
    for (int e = 4; e < 7; ++e)
        EXPECT_NEAR(grey[e], zero[e], 1e-9);
    const KvVector orange = s.Transform(Solid(model, 4));
    EXPECT_GT(orange[4], 80.0);
    EXPECT_NEAR(orange[5], zero[5], 1e-9);
    EXPECT_NEAR(orange[6], zero[6], 1e-9);
}

TEST(KvCIESeparation, Method3ExtraInkStartsLate)
{
    AnalyticMultiInkModel model;
    KvCIESeparation s(3);
    s.Setup(&model);
    const auto& sep = *s.GetSeparation();
    const int n = model.Channels();
    const KvVector white = KvColorConversion(kLcs, sep.GetWhite());
    const KvVector orange = KvColorConversion(kLcs, Solid(model, 4));
    auto share = [&](double t)
    {
        KvVector x = white + (orange - white) * t;
        x.SetType(kLcs);
        return s.Transform(x)[4];
    };
    KvVector a = Zeros(n, model.GetSrcType());
    const double zero = Lin(sep, a)[4];
    // u = 2 t; the cubic -1.2 u^3 + 2.4 u^2 - 0.2 crosses 0 at u = 0.3145.
    EXPECT_EQ(share(0.10), zero);
    EXPECT_EQ(share(0.155), zero);
    EXPECT_GT(share(0.16), zero);
    a[4] = 100.0 * 0.5 * (-1.2 * 0.064 + 2.4 * 0.16 - 0.2); // t = 0.2
    EXPECT_NEAR(share(0.2), Lin(sep, a)[4], 1e-6);
    a[4] = 50.0;
    EXPECT_NEAR(share(0.5), Lin(sep, a)[4], 1e-6);
    a[4] = 80.0;
    EXPECT_NEAR(share(0.8), Lin(sep, a)[4], 1e-6);
}

TEST(KvCIESeparation, Method3SingularPyramid)
{
    // Channel 4 prints exactly like cyan: the pyramid of cyan, that ink and black is flat.
    class CyanTwice : public KvTrafo
    {
    public:
        unsigned long GetSrcType() const override { return KvColorType::Dim2InkSpace(5); }
        unsigned long GetDstType(unsigned long) const override { return kLab; }
        KvVector Transform(const KvVector& v) override
        {
            return fCMYK.Transform(
                KvVector(4, KvSig("CMYK"), std::max(v[0], v[4]), v[1], v[2], v[3]));
        }
        AnalyticCMYKModel fCMYK;
    } model;
    KvCIESeparation s(3);
    s.Setup(&model);
    EXPECT_EQ(ErrorOf([&] { s.Transform(KvVector(3, kLab, 60, -20, -20)); }), 24u);
}

TEST(KvCIESeparation, Method2WorkedShares)
{
    // Colours at or near an extra ink's hue, worked by hand from the stored colours: the
    // lightness share lr, the chroma ratio cr, the hue share hf and the steepness e. The
    // orange is far beyond the CMY chroma (e = 3); the dull dark violet is beyond the
    // CMY gamut only by its darkness, with less chroma than the CMY part reaches at its
    // hue (lr and cr scaled) and e between 1 and 3.
    const AnalyticMultiInkModel::Ink darkViolet{{0.06, 0.03, 0.12}};
    AnalyticMultiInkModel model(std::vector<Ink>{AnalyticMultiInkModel::Orange(), darkViolet});
    KvCIESeparation s(2);
    s.Setup(&model);
    const auto& sep = *static_cast<KvCIESeparation2*>(s.GetSeparation());
    const KvMatrix stored = KvColorConversionMatrix(kLcsh, sep.GetLabColors());
    const KvArray<int>& channels = sep.GetColorChannels();
    const KvVector w = KvColorConversion(kLcsh, sep.GetWhite());
    const KvVector k = KvColorConversion(kLcsh, sep.GetBlack());
    bool scaled = false, steep = false;
    for (int channel : {4, 5})
    {
        int col = -1;
        for (int i = 0; i < channels.GetCount(); ++i)
            if (channels[i] == channel) col = i;
        ASSERT_GE(col, 0) << channel;
        const double lp = stored(0, col), cp = stored(1, col), hp = stored(2, col);
        const double maxChroma = sep.GetMaxChroma()[channel];
        // The nearest other stored hue above this one.
        double dNext = 360.0;
        for (int j = 0; j < stored.Width(); ++j)
        {
            if (j == col || channels[j] == 3) continue;
            const double d = std::fmod(stored(2, j) - hp + 360.0, 360.0);
            if (d > 0.0) dNext = std::min(dNext, d);
        }
        const double e =
            std::clamp(4.0 * std::fabs(w[1] - cp) / std::fabs(w[0] - lp) - 1.0, 1.0, 3.0);
        scaled = scaled || cp < maxChroma;
        steep = steep || (e > 1.0 && e < 3.0);
        const struct
        {
            double L, chroma, dh; // lightness, chroma as a share of the ink's, hue offset
        } cases[] = {
            {0.5, 0.6, 0.0}, {0.25, 0.3, 0.0}, {-0.5, 0.8, 0.0}, {0.5, 0.6, 0.3}, {-0.3, 1.0, 0.6}};
        for (const auto& c : cases)
        {
            // L > 0: that share of the way from black to the ink; L < 0: -L of the way
            // from the ink to white.
            const double L = c.L > 0.0 ? k[0] + c.L * (lp - k[0]) : lp - c.L * (w[0] - lp);
            double lr = c.L > 0.0 ? c.L : 1.0 + c.L;
            double cr = c.chroma;
            if (cp < maxChroma)
            {
                lr *= cp / maxChroma;
                cr = std::min(1.0, cr * cp / maxChroma);
            }
            const double hf = 1.0 - c.dh;
            double n =
                (2.0 * cr / (cr + 1.0)) * (lr * e / ((e - 1.0) * lr + 1.0)) * (2.0 * hf - hf * hf);
            n = std::min(1.0, n);
            KvVector expect = Zeros(model.Channels(), model.GetSrcType());
            expect[channel] = 100.0 * std::clamp(n - std::pow(1.0 - n, 5), 0.0, 1.0);
            const KvVector out = s.Transform(
                KvVector(3, kLcsh, L, c.chroma * cp, std::fmod(hp + c.dh * dNext, 360.0)));
            EXPECT_NEAR(out[channel], Lin(sep, expect)[channel], 1e-6)
                << channel << ": " << c.L << " " << c.chroma << " " << c.dh;
        }
    }
    EXPECT_TRUE(scaled);
    EXPECT_TRUE(steep);
}

} // namespace file_KvCIESeparationTest
