#include "KvColor/KvCompressionTrafo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_KvCompressionTrafoTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");

KvVector XYZ(double x, double y, double z)
{
    return KvVector(3, kXYZ, x, y, z);
}

void ExpectXYZ(const KvVector& got, const KvVector& want, double tol)
{
    ASSERT_EQ(got.GetDim(), 3);
    EXPECT_EQ(got.GetType(), kXYZ);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got(i), want(i), tol) << "channel " << i;
}

// In-gamut colours from a Lab grid, and a few beyond black and white.
std::vector<KvVector> XYZGrid(bool outside)
{
    std::vector<KvVector> grid;
    for (double L = 3; L <= 98; L += 19)
        for (double a = -40; a <= 40; a += 20)
            for (double b = -40; b <= 40; b += 20)
                grid.push_back(KvCIEConversion(kXYZ, KvVector(3, kLab, L, a, b)));
    if (outside)
    {
        grid.push_back(XYZ(0.1, 0.2, 0.05));
        grid.push_back(XYZ(-1, -1, -1));
        grid.push_back(XYZ(99, 104, 90));
    }
    return grid;
}

// Points of a print medium and of a deeper destination.
const KvVector kSrcBlack = XYZ(2.2, 2.3, 1.6);
const KvVector kSrcWhite = XYZ(91.0, 94.0, 72.0);
const KvVector kDstBlack = XYZ(0.5, 0.52, 0.45);
const KvVector kDstWhite = XYZ(96.42, 100.0, 82.49);

// One compression of every kind, by name.
struct Kind
{
    const char* name;
    std::unique_ptr<KvXYZTrafoBase> (*make)(long option);
};

const Kind kKinds[] = {
    {"abs",
     [](long o) -> std::unique_ptr<KvXYZTrafoBase>
     { return std::make_unique<KvAbsCompressionTrafo>(o); }},
    {"rel",
     [](long o) -> std::unique_ptr<KvXYZTrafoBase>
     { return std::make_unique<KvRelCompressionTrafo>(o); }},
    {"min-black",
     [](long o) -> std::unique_ptr<KvXYZTrafoBase>
     { return std::make_unique<KvMinCompressionTrafo>(o, true, false); }},
    {"min-white",
     [](long o) -> std::unique_ptr<KvXYZTrafoBase>
     { return std::make_unique<KvMinCompressionTrafo>(o, false, true); }},
    {"min-both",
     [](long o) -> std::unique_ptr<KvXYZTrafoBase>
     { return std::make_unique<KvMinCompressionTrafo>(o, true, true); }},
    {"test",
     [](long o) -> std::unique_ptr<KvXYZTrafoBase>
     { return std::make_unique<KvTestCompressionTrafo>(o); }},
    {"perc",
     [](long o) -> std::unique_ptr<KvXYZTrafoBase>
     { return std::make_unique<KvPercCompressionTrafo>(o); }},
};
} // namespace

TEST(KvCompressionTrafo, EqualMediaAreIdentities)
{
    for (const Kind& kind : kKinds)
    {
        if (std::string(kind.name) == "perc") continue; // below
        SCOPED_TRACE(kind.name);
        std::unique_ptr<KvXYZTrafoBase> t = kind.make(0);
        t->Init(kSrcBlack, kSrcWhite, kSrcBlack, kSrcWhite);
        for (const KvVector& c : XYZGrid(true))
            ExpectXYZ(t->Transform(c), c, 1e-9);
        // Lab input is taken as well; the result is XYZ.
        KvVector lab(3, kLab, 50.0, 10.0, -20.0);
        ExpectXYZ(t->Transform(lab), KvCIEConversion(kXYZ, lab), 1e-9);
    }
}

TEST(KvCompressionTrafo, BlackAndWhiteMapOntoDestination)
{
    // Every compression that moves both ends takes the source black and white exactly
    // onto the destination's, with and without the neutral-black wrap.
    for (const char* name : {"abs", "rel", "min-both", "test", "perc"})
        for (long option : {0L, 1L})
        {
            SCOPED_TRACE(std::string(name) + " option " + std::to_string(option));
            std::unique_ptr<KvXYZTrafoBase> t;
            for (const Kind& kind : kKinds)
                if (std::string(kind.name) == name) t = kind.make(option);
            t->Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
            ExpectXYZ(t->Transform(kSrcBlack), kDstBlack, 1e-9);
            ExpectXYZ(t->Transform(kSrcWhite), kDstWhite, 1e-9);
            // A grey ramp stays monotonic in every channel.
            KvVector last = t->Transform(kSrcBlack);
            for (double f = 0.02; f <= 1.0; f += 0.02)
            {
                KvVector c = t->Transform(kSrcBlack + f * (kSrcWhite - kSrcBlack));
                for (int i = 0; i < 3; ++i)
                    EXPECT_GE(c(i), last(i) - 1e-9) << f;
                last = c;
            }
        }
}

TEST(KvRelCompressionTrafo, CurveOnlyInsideTheRange)
{
    KvRelCompressionTrafo t(0);
    t.Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
    // Outside Bs..Ws the straight channel map from (Bs, Ws) to (Bd, Wd).
    for (const KvVector& c : {XYZ(1, 1, 1), XYZ(-2, -3, -1), XYZ(95, 97, 80)})
    {
        KvVector r = t.Transform(c);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r(i),
                        kDstBlack(i) + (c(i) - kSrcBlack(i)) / (kSrcWhite(i) - kSrcBlack(i)) *
                                           (kDstWhite(i) - kDstBlack(i)),
                        1e-9);
    }
    // Inside, the tone curve starts with the slope of the range ratio and ends with
    // slope 1 at the white, so mid-tones are lifted above the straight map here.
    KvVector mid = t.Transform(XYZ(20, 20, 20));
    for (int i = 0; i < 3; ++i)
    {
        double linear = kDstBlack(i) + (20 - kSrcBlack(i)) / (kSrcWhite(i) - kSrcBlack(i)) *
                                           (kDstWhite(i) - kDstBlack(i));
        EXPECT_GT(mid(i), linear - 1e-9);
        EXPECT_LT(mid(i), linear * 1.1);
    }
}

TEST(KvCompressionTrafo, SwappedMediaRoundTrip)
{
    // The absolute, relative, minimum and test compressions are invertible: the same
    // compression from the destination back to the source medium restores the colour,
    // with and without the neutral-black wrap. (The perceptual one is not: it mixes
    // the factors of the channels.)
    for (const Kind& kind : kKinds)
    {
        if (std::string(kind.name) == "perc") continue;
        for (long option : {0L, 1L})
        {
            SCOPED_TRACE(std::string(kind.name) + " option " + std::to_string(option));
            std::unique_ptr<KvXYZTrafoBase> forward = kind.make(option);
            std::unique_ptr<KvXYZTrafoBase> back = kind.make(option);
            forward->Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
            back->Init(kDstBlack, kDstWhite, kSrcBlack, kSrcWhite);
            for (const KvVector& c : XYZGrid(false))
                ExpectXYZ(back->Transform(forward->Transform(c)), c, 1e-7);
        }
    }
}

TEST(KvAbsCompressionTrafo, MidpointOfTheCompressionRangeIsKept)
{
    // Bs = (1, 1, 1), Bd = (3, 3, 3), equal whites: after the luminance match and the
    // source linearisation a value at the middle of lo..hi passes the curves
    // unchanged, so the result is the delinearised middle.
    const KvVector bs = XYZ(1, 1, 1), bd = XYZ(3, 3, 3), w = D50XYZ();
    KvAbsCompressionTrafo t(0);
    t.Init(bs, w, bd, w);
    const double k = (w.Sum() + bd.Sum()) / (w.Sum() + bs.Sum());
    const double gs = 3.5 * bs.Sum() / w.Sum() + 1, gd = 3.5 * bd.Sum() / w.Sum() + 1;
    KvVector in(3, kXYZ), want(3, kXYZ);
    for (int i = 0; i < 3; ++i)
    {
        const double Bs = k * bs(i), Ws = k * w(i), Bd = bd(i), Wd = w(i);
        const double lo = std::max(Bs, Bd), hi = std::min(Ws, Wd), mid = (lo + hi) / 2;
        // Input whose linearised value is mid, and the delinearised mid.
        in(i) = bs(i) + std::pow((mid - Bs) / (Ws - Bs), 1 / gs) * (w(i) - bs(i));
        want(i) = Bd + std::pow((mid - Bd) / (Wd - Bd), 1 / gd) * (Wd - Bd);
    }
    ExpectXYZ(t.Transform(in), want, 1e-9);

    // At and below the source black the channels follow the straight map between the
    // (scaled) points: the black lands on Bd, a darker colour below it.
    ExpectXYZ(t.Transform(bs), bd, 1e-9);
    KvVector below = t.Transform(XYZ(0.5, 0.5, 0.5));
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(below(i), bd(i));

    // The two end curves meet at mid without a jump.
    KvVector a = t.Transform(in * (1 - 1e-9)), b = t.Transform(in * (1 + 1e-9));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a(i), b(i), 1e-6);
}

TEST(KvMinCompressionTrafo, MovesOnlyNearTheChosenEnds)
{
    KvMinCompressionTrafo blackOnly(0, true, false); // code 26
    KvMinCompressionTrafo whiteOnly(0, false, true); // code 27
    KvMinCompressionTrafo both(0, true, true);       // code 28
    for (KvXYZTrafoBase* t :
         {static_cast<KvXYZTrafoBase*>(&blackOnly), static_cast<KvXYZTrafoBase*>(&whiteOnly),
          static_cast<KvXYZTrafoBase*>(&both)})
        t->Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);

    const KvVector nearBlack = XYZ(3, 3.1, 2.4);
    const KvVector nearWhite = XYZ(88, 91, 70);
    const KvVector midTone = XYZ(30, 31, 25);
    ExpectXYZ(whiteOnly.Transform(nearBlack), nearBlack, 1e-12);
    ExpectXYZ(blackOnly.Transform(nearWhite), nearWhite, 1e-12);
    for (KvXYZTrafoBase* t :
         {static_cast<KvXYZTrafoBase*>(&blackOnly), static_cast<KvXYZTrafoBase*>(&whiteOnly),
          static_cast<KvXYZTrafoBase*>(&both)})
        ExpectXYZ(t->Transform(midTone), midTone, 1e-12);

    // Source black reaches the destination black; halfway to the threshold lo the
    // shift is half the black difference.
    ExpectXYZ(blackOnly.Transform(kSrcBlack), kDstBlack, 1e-12);
    ExpectXYZ(whiteOnly.Transform(kSrcWhite), kDstWhite, 1e-12);
    KvVector lo(3, kXYZ);
    for (int i = 0; i < 3; ++i)
        lo(i) = std::max(0.9 * kSrcBlack(i) + 0.1 * kSrcWhite(i),
                         0.9 * kDstBlack(i) + 0.1 * kDstWhite(i));
    KvVector half = 0.5 * (lo + kSrcBlack);
    ExpectXYZ(blackOnly.Transform(half), half + 0.5 * (kDstBlack - kSrcBlack), 1e-12);

    // Darker than lo in only two channels, whichever is the lighter one: the smallest
    // ratio is not positive. Lighter than hi in only two: likewise at the white end.
    KvVector hi(3, kXYZ);
    for (int i = 0; i < 3; ++i)
        hi(i) = std::min(0.4 * kSrcBlack(i) + 0.6 * kSrcWhite(i),
                         0.4 * kDstBlack(i) + 0.6 * kDstWhite(i));
    for (int light = 0; light < 3; ++light)
    {
        KvVector twoDark = kSrcBlack, twoLight = kSrcWhite;
        twoDark(light) = lo(light) + 1;
        twoLight(light) = hi(light) - 1;
        ExpectXYZ(both.Transform(twoDark), twoDark, 1e-12);
        ExpectXYZ(both.Transform(twoLight), twoLight, 1e-12);
    }
    // Different positions per channel: the one nearest its threshold sets the shift.
    for (int nearest = 0; nearest < 3; ++nearest)
    {
        KvVector r(3, kXYZ, 0.5, 0.7, 0.6);
        r(nearest) = 0.2;
        KvVector dark(3, kXYZ), light(3, kXYZ);
        for (int i = 0; i < 3; ++i)
        {
            dark(i) = lo(i) + r(i) * (kSrcBlack(i) - lo(i));
            light(i) = hi(i) + r(i) * (kSrcWhite(i) - hi(i));
        }
        ExpectXYZ(both.Transform(dark), dark + 0.2 * (kDstBlack - kSrcBlack), 1e-12);
        ExpectXYZ(both.Transform(light), light + 0.2 * (kDstWhite - kSrcWhite), 1e-12);
    }
    // Just inside the thresholds the shift is small but not 0.
    const KvVector nearLo = lo + 1e-4 * (kSrcBlack - lo);
    ExpectXYZ(blackOnly.Transform(nearLo), nearLo + 1e-4 * (kDstBlack - kSrcBlack), 1e-12);
    const KvVector nearHi = hi + 1e-4 * (kSrcWhite - hi);
    ExpectXYZ(whiteOnly.Transform(nearHi), nearHi + 1e-4 * (kDstWhite - kSrcWhite), 1e-12);
}

TEST(KvTestCompressionTrafo, EqualsMinimumAtBothEnds)
{
    for (long option : {0L, 1L})
    {
        KvMinCompressionTrafo min(option, true, true);
        KvTestCompressionTrafo test(option);
        // The flags of the test compression only gate the neutral-black wrap.
        KvTestCompressionTrafo noFlags(0, false, false);
        KvMinCompressionTrafo minBoth(0, true, true);
        for (KvXYZTrafoBase* t :
             {static_cast<KvXYZTrafoBase*>(&min), static_cast<KvXYZTrafoBase*>(&test),
              static_cast<KvXYZTrafoBase*>(&noFlags), static_cast<KvXYZTrafoBase*>(&minBoth)})
            t->Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
        for (const KvVector& c : XYZGrid(true))
        {
            ExpectXYZ(test.Transform(c), min.Transform(c), 1e-12);
            ExpectXYZ(noFlags.Transform(c), minBoth.Transform(c), 1e-12);
        }
    }
}

TEST(KvPercCompressionTrafo, EqualMedia)
{
    // Equal blacks: the tone curve passes (0.3, 0.3), the identity. Colours between
    // black and white in every cone channel map onto themselves; a channel below the
    // black is compressed, -0.1 becoming -0.1 / 6.
    KvPercCompressionTrafo t(0);
    t.Init(kSrcBlack, kSrcWhite, kSrcBlack, kSrcWhite);
    const KvMatrix cone = XYZ2CAT02();
    const KvMatrix coneInv = cone.Inv();
    const KvVector black = cone * kSrcBlack, white = cone * kSrcWhite;
    auto fromRelative = [&](double b0, double b1, double b2)
    {
        KvVector c(3, 0, b0, b1, b2);
        for (int i = 0; i < 3; ++i)
            c(i) = black(i) + c(i) * (white(i) - black(i));
        KvVector xyz = coneInv * c;
        xyz.SetType(kXYZ);
        return xyz;
    };
    for (double b0 : {0.0, 0.0005, 0.1, 0.5, 1.0})
        for (double b1 : {0.05, 0.3, 0.9})
            for (double b2 : {0.0, 0.7, 1.0})
            {
                KvVector c = fromRelative(b0, b1, b2);
                ExpectXYZ(t.Transform(c), c, 1e-9);
            }
    ExpectXYZ(t.Transform(fromRelative(-0.1, 0.4, 0.6)), fromRelative(-0.1 / 6, 0.4, 0.6), 1e-9);
    EXPECT_NEAR(t.GetToneCurve().s, 1.0, 1e-12);
}

TEST(KvPercCompressionTrafo, DeeperSourceBlackLightensShadows)
{
    // The source has the deeper black: the tone curve lies above the diagonal.
    KvPercCompressionTrafo t(0);
    t.Init(XYZ(0.3, 0.31, 0.25), D50XYZ(), XYZ(3, 3.1, 2.5), D50XYZ());
    KvVector grey = t.Transform(XYZ(9.642, 10, 8.249));
    EXPECT_GT(t.GetToneCurve().s, 1.0);
    const double straightY = 3.1 + (10 - 0.31) / (100 - 0.31) * (100 - 3.1);
    EXPECT_GT(grey(1), straightY + 0.5);
    // The other way round the curve lies below the diagonal.
    KvPercCompressionTrafo back(0);
    back.Init(XYZ(3, 3.1, 2.5), D50XYZ(), XYZ(0.3, 0.31, 0.25), D50XYZ());
    EXPECT_LT(back.GetToneCurve().s, 1.0 + 1e-12); // set up at the first Transform
    back.Transform(grey);
    EXPECT_LT(back.GetToneCurve().s, 1.0);
}

TEST(KvCompressionTrafo, NewPointsTakeEffect)
{
    // The lazy setup runs again after a point changes.
    KvPercCompressionTrafo perc(1);
    perc.Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
    ExpectXYZ(perc.Transform(kSrcWhite), kDstWhite, 1e-9);
    perc.SetDstWhite(kSrcWhite);
    ExpectXYZ(perc.Transform(kSrcWhite), kSrcWhite, 1e-9);
    perc.SetSrcBlack(kDstBlack);
    ExpectXYZ(perc.Transform(kDstBlack), kDstBlack, 1e-9);
}

TEST(KvCompressionTrafo, WorkedNumbers)
{
    // Values computed by hand from the formulas (an independent script with its own
    // Bezier root finder), one case per constant that has no other witness: the limits
    // 1/12 and 1/6 of the black-end and 0.2 and 0.4 of the white-end handle factor and
    // the exponent 3.5 of the absolute compression, the handle 0.2 of the relative tone
    // curve, the weights 0.25 and 0.75 of the depth estimate, the sample x = 0.3, the
    // averaged channel factor and the factor 50 below the black of the perceptual one.
    struct Case
    {
        const char* kind;
        KvVector srcBlack, srcWhite, dstBlack, dstWhite, in, want;
    };
    const KvVector d50 = D50XYZ();
    const KvVector bs1 = XYZ(1, 1, 1), bd1 = XYZ(1.3, 1.3, 1.3);       // close blacks
    const KvVector ws2 = XYZ(100, 100, 40), wd2 = XYZ(60, 100, 120);   // distant whites
    const KvVector bsP = XYZ(0.3, 0.31, 0.25), bdP = XYZ(3, 3.1, 2.5); // perceptual
    const Case cases[] = {
        // Absolute: close points (factors at their lower limits 1/12 and 0.2).
        {"abs", bs1, d50, bd1, d50, XYZ(3, 3, 3), XYZ(3.32410529834, 3.32708595363, 3.31063948277)},
        {"abs", bs1, d50, bd1, d50, XYZ(80, 85, 70),
         XYZ(80.3027034101, 85.2847464187, 70.2368690736)},
        // Absolute: distant points (factors at their upper limits 1/6 and 0.4).
        {"abs", bs1, ws2, XYZ(12, 12, 12), wd2, XYZ(8, 8, 5),
         XYZ(20.3382045043, 23.052255564, 18.6997307599)},
        {"abs", bs1, ws2, XYZ(12, 12, 12), wd2, XYZ(90, 90, 36),
         XYZ(57.8870203991, 95.0904275419, 101.270349095)},
        // Relative.
        {"rel", kSrcBlack, kSrcWhite, kDstBlack, kDstWhite, XYZ(20, 20, 20),
         XYZ(20.3433271925, 20.4008871613, 22.7720319605)},
        {"rel", kSrcBlack, kSrcWhite, kDstBlack, kDstWhite, XYZ(5, 6, 4),
         XYZ(3.74992243069, 4.84233441463, 3.66791638822)},
        // Perceptual, deeper source black (slope s = 1.07006414630).
        {"perc", bsP, d50, bdP, d50, XYZ(9.642, 10, 8.249),
         XYZ(12.650001383, 13.110532877, 10.7689156292)},
        {"perc", bsP, d50, bdP, d50, XYZ(30, 20, 5),
         XYZ(33.2477164528, 23.203116517, 7.38593980653)},
        // Perceptual, a source white so light that its depth estimate exceeds the D50
        // sum: its exponent is 1 (s = 1.07811402890).
        {"perc", ZeroXYZ(), XYZ(100, 104, 86), bdP, d50, XYZ(20, 20, 20),
         XYZ(22.8054955334, 22.8625488789, 22.1984368032)},
        {"perc", ZeroXYZ(), XYZ(100, 104, 86), bdP, d50, XYZ(50, 40, 30),
         XYZ(51.5295971726, 41.9736006894, 31.650796489)},
        {"perc", bsP, d50, bdP, d50, XYZ(0.1, 0.2, 0.05),
         XYZ(2.81059485281, 2.99391580319, 2.31568944959)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.in(0)));
        std::unique_ptr<KvXYZTrafoBase> t;
        for (const Kind& kind : kKinds)
            if (std::string(kind.name) == c.kind) t = kind.make(0);
        t->Init(c.srcBlack, c.srcWhite, c.dstBlack, c.dstWhite);
        ExpectXYZ(t->Transform(c.in), c.want, 1e-8);
    }
    KvPercCompressionTrafo perc(0);
    perc.Init(bsP, d50, bdP, d50);
    perc.Transform(d50);
    EXPECT_NEAR(perc.GetToneCurve().s, 1.0700641463024463, 1e-12);
}

} // namespace file_KvCompressionTrafoTest
