// Black and white compressions between the tone ranges of two media.
#include "KvColor/KvCompressionTrafo.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// X + Y + Z.
inline double Sum3(const KvVector& v)
{
    return v(0) + v(1) + v(2);
}

// The straight line from (a0, a1) to (b0, b1) at x.
inline double LinearMap(double x, double a0, double a1, double b0, double b1)
{
    // Goes on along the same line for x outside a0..a1, which the callers use for colours beyond
    // black or white. a0 and a1 must differ.
    return b0 + (x - a0) / (a1 - a0) * (b1 - b0);
}

// sign(t) |t|^g
inline double SignedPow(double t, double g)
{
    // std::pow gives NaN for a negative base with a fractional exponent, and colours darker than
    // black make t negative. Working on the magnitude keeps the curve odd: t = -0.25 with g = 2
    // gives -0.0625.
    return t < 0.0 ? -std::pow(-t, g) : std::pow(t, g);
}

inline KvVector Point(double x, double y)
{
    return KvVector(2, 0, x, y);
}

// The minimum compression: colours darker than a threshold in every channel move by
// a share of the black difference, colours lighter than a threshold by a share of the
// white difference. wrap gates the neutral-black wrap.
KvVector MinCompress(const KvXYZTrafoBase& t, const KvVector& in, bool wrap, bool blackEnd,
                     bool whiteEnd)
{
    KvVector c = KvCIEConversion(kXYZ, in);
    KvVector Bs = t.GetSrcBlack(), Bd = t.GetDstBlack();
    const KvVector& Ws = t.GetSrcWhite();
    const KvVector& Wd = t.GetDstWhite();
    if (wrap)
    {
        // Needs the real source black that is still in Bs, so it must run before Bs is replaced.
        // The thresholds and shifts below then refer to the neutral blacks.
        c = KvXYZTrafoBase::CompensateBlack(c, Bs, t.GetNeutralSrcBlack(), Ws);
        Bs = t.GetNeutralSrcBlack();
        Bd = t.GetNeutralDstBlack();
    }

    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i)
    {
        // The dark threshold lies 10% of the way from black to white, the light one 60%, and the
        // stricter medium decides. With a source of 0..100 and a destination of 5..90, lo =
        // max(10, 13.5) = 13.5 and hi = min(60, 56) = 56.
        lo[i] = std::max(0.9 * Bs(i) + 0.1 * Ws(i), 0.9 * Bd(i) + 0.1 * Wd(i));
        hi[i] = std::min(0.4 * Bs(i) + 0.6 * Ws(i), 0.4 * Bd(i) + 0.6 * Wd(i));
    }
    if (blackEnd)
    {
        // m is 1 at the source black and 0 at the threshold. With black 0 and threshold 10, a
        // value of 4 gives 0.6. Taking the minimum means that one channel above its threshold is
        // enough to leave the colour alone. A colour at the source black lands exactly on the
        // destination black.
        double m = (c(0) - lo[0]) / (Bs(0) - lo[0]);
        for (int i = 1; i < 3; ++i)
            m = std::min(m, (c(i) - lo[i]) / (Bs(i) - lo[i]));
        if (m > 0.0)
            for (int i = 0; i < 3; ++i)
                c(i) += m * (Bd(i) - Bs(i));
    }
    if (whiteEnd)
    {
        // The same from the other end: m is 1 at the source white and 0 at hi, so with white 100
        // and hi 60 a value of 90 moves by 0.75 of the white difference.
        double m = (c(0) - hi[0]) / (Ws(0) - hi[0]);
        for (int i = 1; i < 3; ++i)
            m = std::min(m, (c(i) - hi[i]) / (Ws(i) - hi[i]));
        if (m > 0.0)
            for (int i = 0; i < 3; ++i)
                c(i) += m * (Wd(i) - Ws(i));
    }
    c.SetType(kXYZ);
    if (wrap) c = KvXYZTrafoBase::CompensateBlack(c, t.GetNeutralDstBlack(), t.GetDstBlack(), Wd);
    return c;
}
} // namespace

// --- KvAbsCompressionTrafo -------------------------------------------------------------

KvAbsCompressionTrafo::KvAbsCompressionTrafo(long option) : KvXYZTrafoBase(option) {}

KvAbsCompressionTrafo::~KvAbsCompressionTrafo() = default;

KvVector KvAbsCompressionTrafo::Transform(const KvVector& in)
{
    KvVector c = KvCIEConversion(kXYZ, in);
    SetupIfNeeded();
    // Bs and Ws are copied because they are scaled below; scaling the fields would carry over into
    // the next call.
    KvVector Bs = fSrcBlack, Bd = fDstBlack, Ws = fSrcWhite;
    const KvVector& Wd = fDstWhite;
    // The exponents come from the real blacks and the unscaled whites.
    const double sumBs = Sum3(Bs), sumWs = Sum3(Ws), sumBd = Sum3(Bd), sumWd = Sum3(Wd);

    const bool wrap = HasNeutralBlackOption();
    if (wrap)
    {
        c = CompensateBlack(c, fSrcBlack, fNeutralSrcBlack, fSrcWhite);
        Bs = fNeutralSrcBlack;
        Bd = fNeutralDstBlack;
    }

    // Luminance match of the source range onto the destination range.
    const double k = (sumWd + Sum3(Bd)) / (sumWs + Sum3(Bs));
    // Colour, black and white must be scaled by the same k, or the colour would change its place
    // between black and white. Sums of 290 + 10 for the source and 230 + 10 for the destination
    // give k = 0.8.
    c *= k;
    Bs *= k;
    Ws *= k;

    // A black of 0 gives exponent 1, a straight line; a black sum of 2% of the white sum gives
    // 1.07.
    const double gs = 3.5 * sumBs / sumWs + 1.0;
    const double gd = 3.5 * sumBd / sumWd + 1.0;

    for (int i = 0; i < 3; ++i)
    {
        const double bs = Bs(i), ws = Ws(i), bd = Bd(i), wd = Wd(i);
        // Source linearisation.
        double x = bs + SignedPow((c(i) - bs) / (ws - bs), gs) * (ws - bs);

        if (bs < x && x < ws)
        {
            // The range both media share. The curve is built in two halves that meet at its
            // middle, where a value maps to itself, so the black and white ends are shaped
            // independently.
            const double lo = std::max(bs, bd);
            const double hi = std::min(ws, wd);
            const double mid = (lo + hi) / 2.0;
            KvSmoothCurve curve;
            if (x < mid)
            {
                // The black difference as a share of the common range, kept within 1/12..1/6. Both
                // points lie on the diagonal, and p2 stays below mid because 2f is at most 1/3.
                // For blacks 2 and 4 and hi = 84, the share 0.025 is raised to 1/12, so p1 is
                // about 10.7 and p2 about 17.3.
                double f = std::clamp(std::fabs(bs - bd) / (hi - lo), 1.0 / 12.0, 1.0 / 6.0);
                double p1 = lo + f * (hi - lo);
                double p2 = lo + 2.0 * f * (hi - lo);
                curve.Init(Point(bs, bd), Point(mid, mid), Point(p1, p1), Point(p2, p2));
            }
            else
            {
                double f = std::clamp(std::fabs(ws - wd) / (hi - lo), 0.2, 0.4);
                double p1 = hi - 2.0 * f * (hi - lo);
                double p2 = hi - f * (hi - lo);
                curve.Init(Point(mid, mid), Point(ws, wd), Point(p1, p1), Point(p2, p2));
            }
            x = curve.x2y(x);
        }
        else
        {
            // At or beyond the ends a straight line takes over; it also sends bs to bd and ws to
            // wd.
            x = LinearMap(x, bs, ws, bd, wd);
        }

        // Destination delinearisation.
        c(i) = bd + SignedPow((x - bd) / (wd - bd), 1.0 / gd) * (wd - bd);
    }
    c.SetType(kXYZ);
    // Counterpart of the first compensation: the result is built on the neutral destination black
    // and is now taken to the real one.
    if (wrap) c = CompensateBlack(c, fNeutralDstBlack, fDstBlack, fDstWhite);
    return c;
}

// --- KvRelCompressionTrafo -------------------------------------------------------------

KvRelCompressionTrafo::KvRelCompressionTrafo(long option) : KvAbsCompressionTrafo(option) {}

KvRelCompressionTrafo::~KvRelCompressionTrafo() = default;

KvVector KvRelCompressionTrafo::Transform(const KvVector& in)
{
    KvVector c = KvCIEConversion(kXYZ, in);
    SetupIfNeeded();
    const bool wrap = HasNeutralBlackOption();
    // References are enough here, since this method does not scale the blacks.
    const KvVector& Bs = wrap ? fNeutralSrcBlack : fSrcBlack;
    const KvVector& Bd = wrap ? fNeutralDstBlack : fDstBlack;
    if (wrap) c = CompensateBlack(c, fSrcBlack, fNeutralSrcBlack, fSrcWhite);

    for (int i = 0; i < 3; ++i)
    {
        const double bs = Bs(i), ws = fSrcWhite(i), bd = Bd(i), wd = fDstWhite(i);
        if (bs < c(i) && c(i) < ws)
        {
            KvSmoothNormCurve curve;
            curve.Init((wd - bd) / (ws - bs), 1.0, 0.2);
            // Normalises the value to 0..1 within the source range, bends it and spreads it over
            // the destination range.
            c(i) = bd + curve.x2y((c(i) - bs) / (ws - bs)) * (wd - bd);
        }
        else
        {
            c(i) = LinearMap(c(i), bs, ws, bd, wd);
        }
    }
    c.SetType(kXYZ);
    if (wrap) c = CompensateBlack(c, fNeutralDstBlack, fDstBlack, fDstWhite);
    return c;
}

// --- KvMinCompressionTrafo -------------------------------------------------------------

KvMinCompressionTrafo::KvMinCompressionTrafo(long option, bool blackSide, bool whiteSide)
    : KvXYZTrafoBase(option), fBlack(blackSide), fWhite(whiteSide)
{
}

KvMinCompressionTrafo::~KvMinCompressionTrafo() = default;

KvVector KvMinCompressionTrafo::Transform(const KvVector& in)
{
    SetupIfNeeded();
    // Without black compression the wrap is left out too, even if the option is set.
    return MinCompress(*this, in, HasNeutralBlackOption() && fBlack, fBlack, fWhite);
}

// --- KvTestCompressionTrafo ------------------------------------------------------------

KvTestCompressionTrafo::KvTestCompressionTrafo(long option, bool blackSide, bool whiteSide)
    : KvXYZTrafoBase(option), fBlack(blackSide), fWhite(whiteSide)
{
}

KvTestCompressionTrafo::~KvTestCompressionTrafo() = default;

KvVector KvTestCompressionTrafo::Transform(const KvVector& in)
{
    SetupIfNeeded();
    // Both ends are compressed in every case; fBlack decides only about the wrap.
    return MinCompress(*this, in, HasNeutralBlackOption() && fBlack, true, true);
}

// --- KvPercCompressionTrafo ------------------------------------------------------------

KvPercCompressionTrafo::KvPercCompressionTrafo(long option) : KvXYZTrafoBase(option) {}

KvPercCompressionTrafo::~KvPercCompressionTrafo() = default;

void KvPercCompressionTrafo::Setup()
{
    // Must come first, because the lines below read the blacks and whites of the base class.
    KvXYZTrafoBase::Setup();
    fCone = XYZ2CAT02();
    fConeInv = fCone.Inv();
    const bool neutral = HasNeutralBlackOption();
    // Chooses the blacks by the same option as the wrap in Transform; the two must agree, or the
    // colour would be measured against the wrong black.
    fConeSrcBlack = fCone * (neutral ? fNeutralSrcBlack : fSrcBlack);
    fConeDstBlack = fCone * (neutral ? fNeutralDstBlack : fDstBlack);
    fConeSrcWhite = fCone * fSrcWhite;
    fConeDstWhite = fCone * fDstWhite;

    // How deep each black is relative to a mid-grey of its medium decides the bend of
    // the tone curve: equal depths give the identity.
    const double D = Sum3(D50XYZ());
    const double ls = 0.25 * Sum3(fSrcWhite) + 0.75 * D - Sum3(fSrcBlack);
    const double ld = 0.25 * Sum3(fDstWhite) + 0.75 * D - Sum3(fDstBlack);
    // Gives 1 for ls = D and 2 for ls = D / 2; deeper values are held at 1. A white sum of D with
    // a black sum of 0.1 D gives ls = 0.9 D and rs of about 1.15.
    const double rs = ls < D ? std::log(0.5 * ls / D) / -std::log(2.0) : 1.0;
    const double rd = ld < D ? std::log(0.5 * ld / D) / -std::log(2.0) : 1.0;
    // With rs = 1.15 and rd = 1, the point 0.3 goes to about 0.25, so mid-tones get darker.
    fToneCurve.Init(0.3, std::pow(0.3, rs / rd));
}

KvVector KvPercCompressionTrafo::Transform(const KvVector& in)
{
    KvVector c = KvCIEConversion(kXYZ, in);
    SetupIfNeeded();
    const bool wrap = HasNeutralBlackOption();
    if (wrap) c = CompensateBlack(c, fSrcBlack, fNeutralSrcBlack, fSrcWhite);

    c = fCone * c;
    double B[3];
    // Position between the source black (0) and the source white (1) in the cone space.
    for (int i = 0; i < 3; ++i)
        B[i] = (c(i) - fConeSrcBlack(i)) / (fConeSrcWhite(i) - fConeSrcBlack(i));

    // Each channel takes the mean of its own factor and the factor of the largest
    // channel, so that the channels keep their ratios better.
    const double q = fToneCurve.x2factor(std::max({B[0], B[1], B[2]}));
    for (int i = 0; i < 3; ++i)
    {
        // For a neutral colour the three positions are equal, q is the channel's own factor, and
        // the mean changes nothing. The compression below turns -0.02 into -0.01 and approaches
        // -0.02 for ever darker values.
        double b = (fToneCurve.x2factor(B[i]) + q) / 2.0 * B[i];
        // Values below the black are compressed towards 0.
        if (b < 0.0) b = b / (1.0 - 50.0 * b);
        c(i) = fConeDstBlack(i) + b * (fConeDstWhite(i) - fConeDstBlack(i));
    }

    // Back to XYZ before the black compensation, whose black and white arguments are XYZ values.
    c = fConeInv * c;
    c.SetType(kXYZ);
    if (wrap) c = CompensateBlack(c, fNeutralDstBlack, fDstBlack, fDstWhite);
    return c;
}
