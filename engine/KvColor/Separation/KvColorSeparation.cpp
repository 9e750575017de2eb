/*
 * Separates CMY colours into CMYK inks and converts them back, with percent channels, and also
 * blends a device black into RGB output. The forward path asks CalcBlack for an amount of black
 * and then has CalcCMY2CMYK solve for the three inks that keep the colour at that black;
 * CalcCMYK2CMY is the reverse of the same grey model. The strategies differ mainly in their
 * CalcBlack, which works from MinK, MaxK or a curve over the grey of the colour. The ink-limited
 * family also shifts neutral colours towards its black point and may pass the inks through a total
 * ink limiter, so its black point must be set before a colour is converted. A factory turns a
 * method name or a numeric level into one of these objects.
 */
#include "KvColor/Separation/KvColorSeparation.h"

#include <algorithm>
#include <cmath>

#include "KvColor/Separation/KvColorTools.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvStatistic.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
double Clamped(double x)
{
    return std::clamp(x, 0.0, 100.0);
}

double MinCMY(const KvVector& v)
{
    return std::min(v[0], std::min(v[1], v[2]));
}

double MaxCMY(const KvVector& v)
{
    return std::max(v[0], std::max(v[1], v[2]));
}

// lo, mid and hi of a CMY colour as fractions; mid is what remains of the sum.
struct GreyLevels
{
    double lo, mid, hi;
    explicit GreyLevels(const KvVector& cmy) : lo(MinCMY(cmy) / 100.0), hi(MaxCMY(cmy) / 100.0)
    {
        // For (20, 50, 90) this gives 1.6 - 0.9 - 0.2 = 0.5. Rounding can leave a tiny negative
        // value where 0 is meant, so callers that raise mid to a power take its absolute value
        // first.
        mid = (cmy[0] + cmy[1] + cmy[2]) / 100.0 - hi - lo;
    }
};

// The neutrality of a colour: min(v) - 2 times its distance to its mean; largest for
// neutral colours, 0 and below for colourful ones; 0 for no channels.
double ScaleWeight(const KvVector& v)
{
    if (v.GetDim() == 0) return 0.0;
    return v.Min() - 2.0 * KvDistanceToAverage(v);
}

// The first n roots of an equation solver's answer (n beyond 3 read as 3).
int Roots(int n)
{
    // Callers read that many entries of a three-element array, so the upper bound keeps them
    // inside it, and a negative count reads as no root.
    return std::clamp(n, 0, 3);
}

// The model is defined for a black strength 0 < f < 1: there its denominators
// f + 0.01 k - 0.02 f k and 1 - f k / 100 stay at least min(f, 1 - f) and 1 - f for every
// k in 0..100. At f = 0 and from f = 1 on they reach 0 and the inks become NaN.
double CheckedFactor(double f)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too.
    if (!(f > 0.0 && f < 1.0))
        throw KvError(3, "the black strength factor must lie between 0 and 1", __FILE__, __LINE__);
    return f;
}
} // namespace

KvColorSeparationBase::KvColorSeparationBase(unsigned long srcType, unsigned long dstType)
    : KvColorTrafo(srcType, dstType), fFactor(CheckedFactor(gSeparationDefaultFactor))
{
}

KvColorSeparationBase::KvColorSeparationBase(const KvColorSeparationBase& other)
    : KvColorTrafo(other), fFactor(other.fFactor)
{
}

KvColorSeparationBase::~KvColorSeparationBase() = default;

bool KvColorSeparationBase::IsThreadSafe() const
{
    // Compares exact types, so a subclass is not covered by the entry of its base; it has to be
    // listed here or override the method.
    return IsExactly<KvColorSeparationBase>() || IsExactly<KvColorSeparation>() ||
           IsExactly<KvNoKSeparation>() || IsExactly<KvFullUCRSeparation>();
}

// --- the minimum grey model ----------------------------------------------------
// The grey of a colour is the smallest of C, M, Y; black counts f times as strong as
// the same amount of grey.

double KvColorSeparationBase::MinimumMaxK(const KvVector& cmy, double f)
{
    CheckedFactor(f);
    // At this black the grey is carried by black alone and the smallest ink becomes 0. With f =
    // 0.5, (20, 40, 60) gives 20 / 0.5 = 40.
    return Clamped(MinCMY(cmy) / f);
}

// Inverts MinimumCMYK2CMY for a given black. There each channel is ink * d + b, and b depends on
// the smallest ink, so that ink (x) is solved first and the others follow from b and d. With f =
// 0.5, (20, 40, 60) at black 40 has x = 0, b = 20 and d = 0.8, which gives (0, 25, 50, 40).
KvVector KvColorSeparationBase::MinimumCMY2CMYK(const KvVector& cmy, double k, double f)
{
    CheckedFactor(f);
    // Clamped before use, because the denominators below keep their lower bounds only for a black
    // of 0 to 100.
    k = Clamped(k);
    const double g = MinCMY(cmy);
    const double x = (g - k * f) / (f + 0.01 * k - 0.02 * f * k);
    const double b = k * f - (x - x * k / 100.0) * (1.0 - f);
    const double d = 1.0 - f * k / 100.0;
    // A black above MinimumMaxK would need negative inks and too small a black would need inks
    // over 100; clamping then changes the colour, so the round trip is exact only between these
    // limits.
    return KvVector(4, kCMYK, Clamped((cmy[0] - b) / d), Clamped((cmy[1] - b) / d),
                    Clamped((cmy[2] - b) / d), k);
}

// Black lightens the share of each ink by d and adds the common offset b. With f = 0.5, (0, 25,
// 50, 40) has d = 0.8 and b = 20, which gives back (20, 40, 60).
KvVector KvColorSeparationBase::MinimumCMYK2CMY(const KvVector& cmyk, double f)
{
    CheckedFactor(f);
    const double K = cmyk[3];
    const double g = MinCMY(cmyk);
    const double b = K * f - (g - g * K / 100.0) * (1.0 - f);
    const double d = 1.0 - f * K / 100.0;
    return KvVector(3, kCMY, cmyk[0] * d + b, cmyk[1] * d + b, cmyk[2] * d + b);
}

// --- virtual operations --------------------------------------------------------

KvVector KvColorSeparationBase::CMY2CMYK(const KvVector& cmy) const
{
    // Black is chosen first because the ink equations need it as a given value. Subclasses can
    // replace the choice of black or the grey model separately.
    KvVector r = CalcCMY2CMYK(cmy, CalcBlack(cmy));
    r.SetType(kCMYK);
    return r;
}

KvVector KvColorSeparationBase::CMYK2CMY(const KvVector& cmyk) const
{
    KvVector r = CalcCMYK2CMY(cmyk);
    r.SetType(kCMY);
    return r;
}

KvVector KvColorSeparationBase::MultiColor2MultiColor(const KvVector& colour,
                                                      unsigned long type) const
{
    // A CMY source goes through CMY2CMYK, so the black generation of the subclass takes part
    // before the base class converts the CMYK result to the wanted type.
    if (colour.GetType() == kCMY)
        return KvColorTrafo::MultiColor2MultiColor(CMY2CMYK(colour), type);
    if (colour.GetDim() >= 4)
    {
        // The conversion goes on from CMY in its next step.
        KvVector r = CalcCMYK2CMY(KvColorTrafo::MultiColor2MultiColor(colour, kCMYK));
        r.SetType(kCMY);
        return r;
    }
    return KvColorTrafo::MultiColor2MultiColor(colour, type);
}

double KvColorSeparationBase::CalcBlack(const KvVector& cmy) const
{
    // The default strategy uses as much black as the colour allows, which takes the smallest ink
    // to 0.
    return MaxK(cmy);
}

double KvColorSeparationBase::MinK(const KvVector& cmy) const
{
    const double f = fFactor;
    const double a = MinCMY(cmy) / 100.0;
    const double D = std::max(cmy[0], std::max(cmy[1], cmy[2])) / 100.0;
    // Without black the largest ink is D + a (1 - f) / f, which is at most D / f because a <= D.
    // So for D <= f it cannot pass 100 and no black is needed.
    if (a <= 0.0 || f >= D) return 0.0;
    // The black at which the largest ink of CalcCMY2CMYK reaches 100.
    double r1 = 0.0, r2 = 0.0;
    // In fractions, setting the largest ink to 1 gives (a - k f)(1 - k)(1 - f) = (1 - D)(f + k - 2
    // f k), and these are its collected coefficients. With f = 0.5 and (20, 20, 90) they are 0.25,
    // -0.35 and 0.05, whose smaller root is 0.161, a black of about 16.1.
    const int roots = KvSolveQuadraticEquation(
        f - f * f, f - a + D - 1.0 + a * f - 2.0 * f * D + f * f, D * f + a - f - a * f, &r1, &r2);
    double k = 0.0;
    if (roots >= 2)
        k = 100.0 * std::min(r1, r2);
    else if (roots == 1)
        k = 100.0 * r1;
    // The second bound is the black at which the smallest ink reaches 0, so the minimum cannot
    // exceed MaxK.
    return Clamped(std::min(k, 100.0 * a / f));
}

double KvColorSeparationBase::MaxK(const KvVector& cmy) const
{
    return MinimumMaxK(cmy, fFactor);
}

KvVector KvColorSeparationBase::CalcCMY2CMYK(const KvVector& cmy, double k) const
{
    return MinimumCMY2CMYK(cmy, k, fFactor);
}

KvVector KvColorSeparationBase::CalcCMYK2CMY(const KvVector& cmyk) const
{
    return MinimumCMYK2CMY(cmyk, fFactor);
}

KvVector KvColorSeparationBase::GetBlackPoint(double& totalInk) const
{
    // Without a black point of its own, the class reports what it makes of full CMY, and the sum
    // of those inks as the total.
    const KvVector p = CMY2CMYK(KvVector(3, kCMY, 100.0, 100.0, 100.0));
    totalInk = p.Sum();
    return p;
}

// --- static tools on black points ------------------------------------------------

KvVector KvColorSeparationBase::AdjustTAC(const KvVector& colour, double totalInk)
{
    // Brings the channel sum to totalInk, up or down. For a reduction C, M and Y give way first
    // and the further channels keep their values as long as possible, which preserves black.
    KvVector r(colour);
    const int n = r.GetDim();
    if (n == 0) return r;
    const double S = r.Sum();
    const double tac = totalInk;
    // With fewer than three channels there is no CMY part to treat apart: the channels are scaled
    // in proportion, or raised evenly from a sum that is not positive.
    if (n < 3)
    {
        if (S > 0.0)
            r *= tac / S;
        else
            r += (tac - S) / n;
        return r;
    }
    const double s3 = r[0] + r[1] + r[2];
    const double others = S - s3;
    if (S > tac && s3 > 0.0 && S - tac <= s3)
    {
        // The whole excess comes out of C, M and Y in proportion. (100, 80, 60, 80) has a sum of
        // 320; for a limit of 260 the scale is 180 / 240 = 0.75, which gives (75, 60, 45, 80).
        const double scale = (tac - S + s3) / s3;
        for (int i = 0; i < 3; ++i)
            r[i] *= scale;
    }
    else if (S > tac && (s3 > 0.0 || others > 0.0))
    {
        // More to remove than C, M and Y hold (or none of them at all): they go to 0 and
        // the rest comes from the other channels (for CMYK: black alone), so no ink
        // becomes negative.
        double rest = S - tac;
        // For (30, 20, 10, 100) and a limit of 80 the excess is 80. C, M and Y give 60, and the
        // remaining 20 scale black by 0.8 to 80.
        if (s3 > 0.0)
        {
            rest -= s3;
            for (int i = 0; i < 3; ++i)
                r[i] = 0.0;
        }
        if (others > 0.0)
        {
            const double scale = std::max(0.0, (others - rest) / others);
            for (int i = 3; i < n; ++i)
                r[i] *= scale;
        }
    }
    else if (tac > S && s3 < 300.0)
    {
        // Each of C, M and Y moves the same fraction of its way to mx, so a channel already there
        // stays. Since mx is at least 100 and s3 is below 300, the headroom D is positive. (100,
        // 80, 60, 80) raised to 350 has D = 60 and covers half of it: (100, 90, 80, 80).
        const double mx = std::max(100.0, MaxCMY(r));
        const double D = 3.0 * mx - s3;
        for (int i = 0; i < 3; ++i)
            r[i] = mx - (mx - r[i]) * (D - (tac - S)) / D;
    }
    else if (tac != S)
        r += (tac - S) / n;
    return r;
}

// Both arguments are read and written: the black point is fitted to the total ink, and a total
// that is not positive is replaced by the sum of the channels, but at least 300.
void KvColorSeparationBase::AdjustBlackPoint(KvVector& black, double& totalInk, bool rounding)
{
    // Channels after the fourth are cleared before the sum is taken, so they use up none of the
    // total ink.
    for (int i = 4; i < black.GetDim(); ++i)
        black[i] = 0.0;
    const double sum = black.Sum();
    if (totalInk <= 0.0)
        totalInk = std::max(sum, 300.0);
    else if (sum > totalInk)
        black = AdjustTAC(black, totalInk);
    if (!rounding) return;
    const double s0 = black.Sum();
    for (int i = 0; i < black.GetDim(); ++i)
        black[i] = KvRound(black[i]);
    // Whole percents whose sum is the rounded sum of the unrounded channels.
    const double target = std::trunc(s0 + 0.5);
    // Rounding each channel can shift the sum by whole percents, so the first channels are moved
    // by 1 each until it fits. (75.4, 60.4, 45.4, 80) rounds to a sum of 260 while 261.2 rounds to
    // 261, so the first channel becomes 76.
    for (int i = 0; i < black.GetDim(); ++i)
    {
        const double current = black.Sum();
        if (std::trunc(current) == target) break;
        black[i] += current < target ? 1.0 : -1.0;
    }
    // Raised if needed, so that the reported total is not below the rounded channels.
    totalInk = KvRound(std::max(totalInk, black.Sum()));
}

// --- the factory ---------------------------------------------------------------------

KvColorSeparationBase* KvColorSeparationBase::New(const KvString& name, const KvVector& blackPoint,
                                                  double blackStart, double blackWidth,
                                                  double totalInk)
{
    // Returns a new object that the caller owns, or null for an empty name or "None". The meaning
    // of blackStart depends on the method: a threshold for most, the preferred black for "PreferK"
    // and the share of black for "Balance".
    const KvVector& bp = blackPoint;
    if (name.length() == 0 || name == "None") return nullptr;
    struct Level
    {
        const char* name;
        double level;
        bool smooth;
    };
    // A lower level gives more black: in GCRBlack the smallest ink is multiplied by the middle
    // one, a fraction, raised to the level minus 1. At level 1 without a black start that factor
    // is gone.
    static constexpr Level kLevels[] = {
        {"UCR", 3.0, false},       {"GCR", 2.0, false},         {"GCR2", 1.5, false},
        {"GCRMax", 1.0, false},    {"UCRSmooth", 3.0, true},    {"GCRSmooth", 2.0, true},
        {"GCR2Smooth", 1.5, true}, {"GCRMaxSmooth", 1.0, true}, {"Auto", 2.0, true},
    };
    for (const Level& l : kLevels)
        if (name == l.name)
        {
            if (l.smooth)
                return new KvSmoothSeparation(bp, l.level, blackStart, blackWidth, totalInk);
            return new KvGCRSeparation(bp, l.level, blackStart, blackWidth, totalInk);
        }
    if (name == "LinK") return new KvLinearKSeparation(bp, blackStart, blackWidth, totalInk);
    if (name == "PreferK") return new KvPreferKSeparation(bp, blackStart, totalInk);
    if (name == "InkLimit") return new KvInkLimitSeparation(bp, totalInk);
    if (name == "MinK") return new KvMinKSeparation(bp, totalInk);
    if (name == "MaxK") return new KvMaxKSeparation(bp, totalInk, blackStart);
    if (name == "MuchK") return new KvMuchKSeparation(bp, totalInk, blackStart);
    if (name == "Balance") return new KvBalanceSeparation(blackStart);
    if (name == "NoK") return new KvNoKSeparation(0, kCMYK);
    if (name == "FullUCR") return new KvFullUCRSeparation(0, kCMYK);
    if (name == "RGB") return new KvRGBSeparation(bp);
    // Any other text is a level: positive for GCR, negative for the smooth kind. A text
    // that is not wholly one number ("2x", "2 3") is none; a level beyond double has no
    // black curve.
    double x = 0.0;
    if (!KvReadNumberWord(name, x) || x == 0.0 || !std::isfinite(x))
        throw KvError(3, nullptr, __FILE__, __LINE__);
    // The sign only selects the class: "1.5" builds the same object as "GCR2" and "-1.5" the same
    // as "GCR2Smooth".
    if (x > 0.0) return new KvGCRSeparation(bp, x, blackStart, blackWidth, totalInk);
    return new KvSmoothSeparation(bp, -x, blackStart, blackWidth, totalInk);
}

// --- the product grey model --------------------------------------------------------
// The grey is P = C M Y / 10000. The base constructor admits only 0 < f < 1, so the
// divisions by 1 - f below are finite.

KvColorSeparation::KvColorSeparation(unsigned long srcType, unsigned long dstType)
    : KvColorSeparationBase(srcType, dstType)
{
}

KvColorSeparation::~KvColorSeparation() = default;

// Has the structure of the minimum grey model, with the product P in place of the smallest ink.
// Inks of 50 each count as a grey of 12.5 here, not 50, and a missing ink makes the grey 0.
KvVector KvColorSeparation::CalcCMYK2CMY(const KvVector& cmyk) const
{
    const double f = fFactor;
    const double K = cmyk[3];
    const double P = cmyk[0] * cmyk[1] * cmyk[2] / 10000.0;
    const double b = K * f - (P - P * K / 100.0) * (1.0 - f);
    const double d = 1.0 - f * K / 100.0;
    return KvVector(3, kCMY, cmyk[0] * d + b, cmyk[1] * d + b, cmyk[2] * d + b);
}

// Solves for the common offset t that CalcCMYK2CMY calls b. Each ink is (colour - t) / g, and
// putting the inks back into t = k f - (1 - k)(1 - f) P gives a cubic in t.
KvVector KvColorSeparation::CalcCMY2CMYK(const KvVector& cmy, double K) const
{
    const double f = fFactor;
    const double a = cmy[0] / 100.0, b = cmy[1] / 100.0, c = cmy[2] / 100.0;
    const double k = std::clamp(K / 100.0, 0.0, 1.0);
    const double g = 1.0 - k * f;
    const double g3 = g * g * g / (1.0 - f);
    const double m = std::min(a, std::min(b, c));
    // Preset to the smallest channel, which is also the fallback for t when the solver reports no
    // root; the smallest ink then becomes 0.
    double r[3] = {m, m, m};
    const int n = Roots(KvSolveCubicEquation(
        1.0 - k, -(a + b + c) * (1.0 - k), (a * b + a * c + b * c) * (1.0 - k) - g3,
        k * f * g3 - a * b * c * (1.0 - k), &r[0], &r[1], &r[2]));
    // The root nearest to the smallest ink.
    double t = n >= 1 ? r[0] : m;
    if (n == 3 && std::fabs(r[2] - m) < std::fabs(t - m)) t = r[2];
    if (n >= 2 && std::fabs(r[1] - m) < std::fabs(t - m)) t = r[1];
    // A larger t would make the smallest ink negative.
    t = std::min(t, m);
    return KvVector(4, kCMYK, Clamped(100.0 * (a - t) / g), Clamped(100.0 * (b - t) / g),
                    Clamped(100.0 * (c - t) / g), Clamped(100.0 * k));
}

double KvColorSeparation::MaxK(const KvVector& cmy) const
{
    // Same limit as in the minimum model: at this black one ink is 0, so the product P vanishes
    // and black alone carries the grey.
    return Clamped(MinCMY(cmy) / fFactor);
}

double KvColorSeparation::MinK(const KvVector& cmy) const
{
    const double f = fFactor;
    const GreyLevels l(cmy);
    // With no black and the largest ink at 100, hi is 1 - (1 - f) P with P at most 1 as a
    // fraction, hence at least f. A colour with hi <= f therefore needs no black.
    if (l.lo <= 0.0 || f >= l.hi) return 0.0;
    const double e = 2.0 - 1.0 / f - f;
    const double h = l.lo + l.mid - 2.0 * l.hi;
    const double q = l.mid * l.lo + l.hi * l.hi - l.hi * l.mid - l.hi * l.lo;
    double r[3] = {0.0, 0.0, 0.0};
    // The unknown is g = 1 - k f, not the black itself. The cubic follows from setting the largest
    // ink to 100, which fixes the offset of CalcCMY2CMYK at hi - g.
    const int n = Roots(KvSolveCubicEquation(1.0 - 1.0 / f, (1.0 - l.hi) - e - h / f + h,
                                             q - h * e - q / f, -q * e, &r[0], &r[1], &r[2]));
    double value = 0.0;
    // Black falls as g grows, so the largest root belongs to the smallest black; k = (1 - g) / f
    // turns it back.
    if (n > 0) value = (1.0 - *std::max_element(r, r + n)) * 100.0 / f;
    return Clamped(std::min(value, 100.0 * l.lo / f));
}

// --- ink-limited separations -------------------------------------------------------

KvInkLimitSeparation::KvInkLimitSeparation(const KvVector& blackPoint, double totalInk)
    : KvColorSeparation(0, kCMYK), fBlackPoint(blackPoint), fTotalInk(totalInk)
{
    SetBlackPoint(blackPoint, totalInk);
}

KvInkLimitSeparation::~KvInkLimitSeparation() = default;

bool KvInkLimitSeparation::IsThreadSafe() const
{
    // These exact types add the condition that a limiter, if there is one, must itself report
    // true.
    const bool known = IsExactly<KvInkLimitSeparation>() || IsExactly<KvGCRSeparation>() ||
                       IsExactly<KvSmoothSeparation>() || IsExactly<KvMinKSeparation>() ||
                       IsExactly<KvMaxKSeparation>() || IsExactly<KvMuchKSeparation>() ||
                       IsExactly<KvLinearKSeparation>() || IsExactly<KvPreferKSeparation>();
    return known && (fInkLimiter.Get() == nullptr || fInkLimiter->IsThreadSafe());
}

void KvInkLimitSeparation::SetBlackPoint(const KvVector& blackPoint, double totalInk)
{
    fBlackPoint = blackPoint;
    // A black point with three channels or fewer has no usable black and is replaced by full ink
    // in all four channels. Its CMY equivalent is 100 each for any f, so ScaleToBlackPoint then
    // changes nothing.
    if (fBlackPoint.GetDim() <= 3) fBlackPoint = KvVector(4, kCMYK, 100.0, 100.0, 100.0, 100.0);
    KvVector four(4, kCMYK, fBlackPoint[0], fBlackPoint[1], fBlackPoint[2], fBlackPoint[3]);
    // The CMY equivalent of the black point, which both conversion directions use; it has to be
    // recomputed whenever fBlackPoint changes.
    fBlackCMY = KvColorSeparation::CalcCMYK2CMY(four);
    // Four inks cannot exceed 400, so a total from there on, like one that is not positive, means
    // no limiter, and CMY2CMYK skips that step.
    if (totalInk > 0.0 && totalInk < 400.0)
    {
        if (fInkLimiter.IsNull()) fInkLimiter.Set(new KvInkLimitTrafo(400.0, KvVector()), true);
        fInkLimiter->SetInkLimits(KvVector(4, kCMYK, 100.0, 100.0, 100.0, fBlackPoint[3]));
        fInkLimiter->SetTotalInk(totalInk);
        fInkLimiter->SetOptions(3);
    }
    else
        fInkLimiter.Set(nullptr, false);
}

// Shifts neutral colours so that full CMY lands on the CMY equivalent of the black point, while
// colourful ones with a weight of 0 or less stay as they are. With an equivalent of 90 per
// channel, a grey of 50 has w = 0.5 and becomes 50 - 10 * 0.5 = 45.
KvVector KvInkLimitSeparation::ScaleToBlackPoint(const KvVector& cmy) const
{
    KvVector p(3, kCMY, cmy[0], cmy[1], cmy[2]);
    const double w = ScaleWeight(p) / 100.0;
    if (w > 0.0)
        for (int i = 0; i < 3; ++i)
            p[i] -= (100.0 - fBlackCMY[i]) * w;
    return p;
}

KvVector KvInkLimitSeparation::CMY2CMYK(const KvVector& cmy) const
{
    // Black is computed from the unscaled colour because MaxK does its own scaling; passing the
    // scaled colour would apply the black point twice.
    const double k = CalcBlack(cmy);
    KvVector r = CalcCMY2CMYK(ScaleToBlackPoint(cmy), k);
    if (!fInkLimiter.IsNull()) r = fInkLimiter->Transform(r);
    r.SetType(kCMYK);
    return r;
}

// Undoes the shift of ScaleToBlackPoint after the grey model. With an equivalent of 90 per
// channel, a grey of 45 has a relative neutrality of 0.5 and returns to 45 + 10 * 0.5 = 50.
KvVector KvInkLimitSeparation::CMYK2CMY(const KvVector& cmyk) const
{
    KvVector r = CalcCMYK2CMY(cmyk);
    // The neutrality relative to the black point. A channel in which the black point has
    // no CMY equivalent (such as C of (0, 100, 100, 0)) has no scale and takes no part;
    // it is still raised with the others, so the black point maps to full CMY.
    double q[3];
    int kept = 0;
    for (int i = 0; i < 3; ++i)
        if (fBlackCMY[i] != 0.0) q[kept++] = r[i] / fBlackCMY[i];
    const double w = ScaleWeight(KvVector(kept, 0, q));
    if (w > 0.0)
        for (int i = 0; i < 3; ++i)
            r[i] += (100.0 - fBlackCMY[i]) * w;
    r.SetType(kCMY);
    return r;
}

double KvInkLimitSeparation::MaxK(const KvVector& cmy) const
{
    return KvColorSeparation::MaxK(ScaleToBlackPoint(cmy));
}

double KvInkLimitSeparation::MinK(const KvVector& cmy) const
{
    // The lower limit comes from the unscaled colour and the upper one from the scaled colour, so
    // they could cross; the minimum keeps their order.
    return std::min(KvColorSeparation::MinK(cmy), MaxK(cmy));
}

double KvInkLimitSeparation::CalcBlack(const KvVector& cmy) const
{
    // Scales the largest black to the black of the black point: a MaxK of 50 with a BlackPointK()
    // of 80 gives 40.
    return MaxK(cmy) * BlackPointK() / 100.0;
}

KvVector KvInkLimitSeparation::GetBlackPoint(double& totalInk) const
{
    totalInk = fTotalInk;
    return fBlackPoint;
}

// --- the GCR family ----------------------------------------------------------------

KvGCRSeparation::KvGCRSeparation(const KvVector& blackPoint, double gcr, double blackStart,
                                 double blackWidth, double totalInk)
    : KvInkLimitSeparation(blackPoint, totalInk), fGCR(gcr), fBlackStart(blackStart),
      fBlackWidth(blackWidth)
{
}

KvGCRSeparation::~KvGCRSeparation() = default;

// Computes black from the part of the grey L above a threshold t. For a neutral grey x with e > 1,
// L is x^e, and at x = s the threshold is s^e as well, so black sets in exactly at the black
// start. The two kinds differ only for colours whose middle and largest inks are unequal.
double KvGCRSeparation::GCRBlack(const KvVector& cmy, bool smooth) const
{
    // Also keeps 1 - s, a divisor below, above 0.
    if (fBlackStart >= 100.0) return 0.0;
    const double maxK = MaxK(cmy);
    const double s = fBlackStart / 100.0;
    const double g = fGCR;
    const double f = fFactor;
    const GreyLevels l(cmy);
    // The level sets how fast black grows with the grey; a black start raises the
    // threshold and steepens the curve.
    const double e = g + (4.0 - g) * s;
    // The threshold falls to 0 as the middle ink goes from s to 1, so dark colours keep their
    // black even with a late start.
    double t = l.mid <= s ? s : s * (1.0 - l.mid) / (1.0 - s);
    double L = l.lo;
    if (e > 1.0)
    {
        t *= std::pow(std::fabs(l.hi * s), (e - 1.0) / 2.0);
        L = smooth ? l.lo * std::pow(std::fabs(l.mid * l.hi), (e - 1.0) / 2.0)
                   : l.lo * std::pow(std::fabs(l.mid), e - 1.0);
    }
    // Below the threshold there is no black, and t >= 1 would leave nothing to divide by.
    if (t >= 1.0 || L <= t) return 0.0;
    double k = (L - t) / (1.0 - t);
    // Fades black in quickly after the start: u = 0.1 already gives 0.526 and u = 1 gives 1. For
    // hi <= s no factor is needed, because L cannot exceed t there.
    if (s > 0.0 && l.hi > s)
    {
        const double u = (l.hi - s) / (1.0 - s);
        k = k * 10.0 * u / (9.0 * u + 1.0);
    }
    // Black strength: black counts f times as strong as grey.
    k = (k / f) / (1.0 - k + k / f);
    if (fBlackWidth < 100.0)
    {
        // Colourful colours lose their black; yellow does not count here.
        const double d = l.hi - std::min(cmy[0], cmy[1]) / 100.0;
        const double d2 = d == 0.0 ? 0.0 : d * d;
        k *= std::max(0.0, 1.0 - d2 * (2.0 - 0.02 * fBlackWidth));
    }
    // The curve may ask for more black than the grey of the colour can supply; maxK keeps the
    // smallest ink from going below 0.
    return std::min(BlackPointK() * k, maxK);
}

double KvGCRSeparation::CalcBlack(const KvVector& cmy) const
{
    return GCRBlack(cmy, false);
}

KvSmoothSeparation::KvSmoothSeparation(const KvVector& blackPoint, double gcr, double blackStart,
                                       double blackWidth, double totalInk)
    : KvGCRSeparation(blackPoint, gcr, blackStart, blackWidth, totalInk)
{
}

KvSmoothSeparation::~KvSmoothSeparation() = default;

double KvSmoothSeparation::CalcBlack(const KvVector& cmy) const
{
    return GCRBlack(cmy, true);
}

KvMinKSeparation::KvMinKSeparation(const KvVector& blackPoint, double totalInk)
    : KvSmoothSeparation(blackPoint, 0.0, 80.0, 0.0, totalInk)
{
    // A lighter black point starts later: a black of 100 starts at 60, a black of 50 at 70.
    // Without a fourth channel the start stays at 80.
    if (blackPoint.GetDim() >= 4) SetBlackStart(80.0 - 0.2 * blackPoint[3]);
}

KvMinKSeparation::~KvMinKSeparation() = default;

KvMaxKSeparation::KvMaxKSeparation(const KvVector& blackPoint, double totalInk, double blackStart)
    : KvSmoothSeparation(blackPoint, 0.0, blackStart, 100.0, totalInk)
{
}

KvMaxKSeparation::~KvMaxKSeparation() = default;

double KvMaxKSeparation::CalcBlack(const KvVector& cmy) const
{
    // The level is 0 here, so the exponent in GCRBlack is 4 s and bends the curve only for a start
    // above 25.
    if (fBlackStart > 0.0) return GCRBlack(cmy, true);
    return MaxK(cmy) * BlackPointK() / 100.0;
}

KvMuchKSeparation::KvMuchKSeparation(const KvVector& blackPoint, double totalInk, double blackStart)
    : KvMaxKSeparation(blackPoint, totalInk, blackStart)
{
}

KvMuchKSeparation::~KvMuchKSeparation() = default;

double KvMuchKSeparation::CalcBlack(const KvVector& cmy) const
{
    const double lo = MinCMY(cmy) / 100.0;
    if (lo <= 0.9) return KvMaxKSeparation::CalcBlack(cmy);
    // Above a grey of 90 the black rises linearly from its value at grey 90 to full.
    KvVector at90(cmy);
    at90 *= 0.9 / lo;
    const double b = KvMaxKSeparation::CalcBlack(at90) / 100.0;
    const double black = ((lo - 0.9) * (1.0 - b) / (1.0 - 0.9) + b) * 100.0;
    return std::min(black, BlackPointK());
}

KvLinearKSeparation::KvLinearKSeparation(const KvVector& blackPoint, double blackStart,
                                         double blackWidth, double totalInk)
    : KvInkLimitSeparation(blackPoint, totalInk), fBlackStart(blackStart), fBlackWidth(blackWidth)
{
}

KvLinearKSeparation::~KvLinearKSeparation() = default;

// Uses a fixed mix of the smallest ink and the product of the other two instead of a level. A
// neutral grey x gives L = 0.55 x + 0.45 x^4, and the threshold is the same expression at s, so
// black again starts at grey s.
double KvLinearKSeparation::CalcBlack(const KvVector& cmy) const
{
    const double maxK = MaxK(cmy);
    const double s = fBlackStart / 100.0;
    const GreyLevels l(cmy);
    const double hm = l.hi * l.mid;
    const double L = 0.55 * l.lo + (hm == 0.0 ? 0.0 : 0.45 * hm * hm);
    double t = s * (0.55 + 0.45 * s * s * s);
    if (l.mid > s) t *= (1.0 - l.mid) / (1.0 - s);
    double k = 0.0;
    if (L > t && t < 1.0)
    {
        k = (L - t) / (1.0 - t);
        if (k > 0.0 && fBlackWidth < 100.0)
        {
            const double d = l.hi - std::min(cmy[0], cmy[1]) / 100.0;
            const double d2 = d == 0.0 ? 0.0 : d * d;
            k *= std::max(0.0, 1.0 - d2 * (2.0 - 0.02 * fBlackWidth));
        }
    }
    double black = BlackPointK() * k;
    // The black point may ask for more black than the colour holds; the limit is MaxK, but not
    // below 0.
    if (black > maxK) black = std::max(0.0, maxK);
    return black;
}

KvPreferKSeparation::KvPreferKSeparation(const KvVector& blackPoint, double preferBlack,
                                         double totalInk)
    : KvInkLimitSeparation(blackPoint, totalInk), fPreferBlack(preferBlack)
{
}

KvPreferKSeparation::~KvPreferKSeparation() = default;

// Takes the preferred black where the colour permits it and otherwise the nearer end of the range
// from MinK to MaxK. With a preference of 50, a range of 20 to 40 gives 40 and one of 60 to 80
// gives 60. The black point caps the result.
double KvPreferKSeparation::CalcBlack(const KvVector& cmy) const
{
    const double p = fPreferBlack;
    const double k1 = MinK(cmy);
    const double k2 = MaxK(cmy);
    double k = p;
    if (k1 > p && k2 > p)
        k = std::min(k1, k2);
    else if (k1 < p && k2 < p)
        k = std::max(k1, k2);
    return std::min(k, BlackPointK());
}

// --- no black, full under-colour removal ---------------------------------------------

KvNoKSeparation::KvNoKSeparation(unsigned long srcType, unsigned long dstType)
    : KvColorSeparationBase(srcType, dstType)
{
}

KvNoKSeparation::~KvNoKSeparation() = default;

double KvNoKSeparation::MinK(const KvVector&) const
{
    return 0.0;
}

double KvNoKSeparation::MaxK(const KvVector&) const
{
    return 0.0;
}

// The black passed in is ignored, and the three inks pass through unchanged.
KvVector KvNoKSeparation::CalcCMY2CMYK(const KvVector& cmy, double) const
{
    return KvVector(4, kCMYK, cmy[0], cmy[1], cmy[2], 0.0);
}

// Black counts as the same amount of each ink: (20, 30, 40, 50) becomes (70, 80, 90). Sums above
// 100 are cut, so such colours lose their differences.
KvVector KvNoKSeparation::CalcCMYK2CMY(const KvVector& cmyk) const
{
    const double K = cmyk[3];
    return KvVector(3, kCMY, Clamped(cmyk[0] + K), Clamped(cmyk[1] + K), Clamped(cmyk[2] + K));
}

namespace
{
// Full under-colour removal works on u(x) = 0.5 x / (1 - 0.005 x), in which grey and
// black add; v is its inverse. v tends to -infinity at y = -100 (a black of 100 under no
// ink), which the clamping of the result turns into 0.
double UCRForward(double x)
{
    return 0.5 * x / (1.0 - 0.005 * x);
}

double UCRInverse(double y)
{
    if (y <= -100.0) return 0.0;
    return 2.0 * y / (1.0 + 0.01 * y);
}
} // namespace

KvFullUCRSeparation::KvFullUCRSeparation(unsigned long srcType, unsigned long dstType)
    : KvColorSeparationBase(srcType, dstType)
{
}

KvFullUCRSeparation::~KvFullUCRSeparation() = default;

// Equal to MaxK, so there is no choice of black: the whole grey moves to black and the smallest
// ink becomes 0.
double KvFullUCRSeparation::MinK(const KvVector& cmy) const
{
    return MinCMY(cmy);
}

double KvFullUCRSeparation::MaxK(const KvVector& cmy) const
{
    return MinCMY(cmy);
}

// Subtracts black from each ink on the scale of UCRForward. For (100, 50, 50) and k = 50, 100 -
// 33.3 = 66.7 maps back to 80, which gives (80, 0, 0, 50).
KvVector KvFullUCRSeparation::CalcCMY2CMYK(const KvVector& cmy, double k) const
{
    const double uk = UCRForward(k);
    return KvVector(4, kCMYK, Clamped(UCRInverse(UCRForward(cmy[0]) - uk)),
                    Clamped(UCRInverse(UCRForward(cmy[1]) - uk)),
                    Clamped(UCRInverse(UCRForward(cmy[2]) - uk)), Clamped(k));
}

// Adds on the same scale: for (80, 0, 0, 50), 66.7 + 33.3 = 100 gives back (100, 50, 50). Larger
// sums are cut at 100.
KvVector KvFullUCRSeparation::CalcCMYK2CMY(const KvVector& cmyk) const
{
    const double uk = UCRForward(cmyk[3]);
    return KvVector(3, kCMY, Clamped(UCRInverse(UCRForward(cmyk[0]) + uk)),
                    Clamped(UCRInverse(UCRForward(cmyk[1]) + uk)),
                    Clamped(UCRInverse(UCRForward(cmyk[2]) + uk)));
}

// --- RGB devices ---------------------------------------------------------------------

KvRGBSeparation::KvRGBSeparation(const KvVector& blackPoint) : KvColorSeparationBase(0, kRGB)
{
    SetBlackPoint(blackPoint);
}

KvRGBSeparation::~KvRGBSeparation() = default;

void KvRGBSeparation::SetBlackPoint(const KvVector& blackPoint)
{
    // The type is tested before the channel count, because a three-channel colour of a colour
    // space would otherwise be taken for RGB values.
    if (KvColorType::IsColorSpace(blackPoint.GetType()))
        fBlackPoint = KvColorConversion(kRGB, blackPoint);
    else if (blackPoint.GetDim() == 3)
    {
        fBlackPoint = blackPoint;
        fBlackPoint.SetType(kRGB);
    }
    else
        fBlackPoint = KvVector(3, kRGB, 0.0, 0.0, 0.0);
}

KvVector KvRGBSeparation::Transform(const KvVector& v)
{
    KvVector r = Convert(kRGB, v);
    // The blend works on 0 to 255 RGB values, so it is skipped when the conversion or the black
    // point has another type.
    if (r.GetType() == kRGB && fBlackPoint.GetType() == kRGB)
    {
        // The device black is blended in by the darkness of the colour.
        const double dark = (1.0 - r[0] / 255.0) * (1.0 - r[1] / 255.0) * (1.0 - r[2] / 255.0);
        for (int i = 0; i < 3; ++i)
            r[i] += dark * fBlackPoint[i];
    }
    return r;
}

KvVector KvRGBSeparation::GetBlackPoint(double& totalInk) const
{
    // Expresses the RGB black as the sum of its complements in percent: (0, 0, 0) gives 300 and
    // (51, 51, 51) gives 240.
    totalInk = 300.0 - fBlackPoint.Sum() * 100.0 / 255.0;
    return fBlackPoint;
}

// --- balance -------------------------------------------------------------------------

KvBalanceSeparation::KvBalanceSeparation(double blackStart)
    : KvColorSeparationBase(0, kCMYK), fGreyShare(1.0 - blackStart / 100.0),
      fBlackShare(blackStart / 100.0), fCMYExcessFactor(0.8), fBlackExcessFactor(0.9)
{
}

KvBalanceSeparation::~KvBalanceSeparation() = default;

// Gives 0.2 for more CMY grey than black and -0.1 for the reverse. Its sign follows that of d, so
// d times this factor is positive in both cases.
double KvBalanceSeparation::ExcessFactor(double d) const
{
    return d > 0.0 ? 1.0 - fCMYExcessFactor : -(1.0 - fBlackExcessFactor);
}

KvVector KvBalanceSeparation::CMY2CMYK(const KvVector& cmy) const
{
    const double m = MinCMY(cmy);
    double grey = 0.0, black = 0.0;
    KvSplitInk(m, fGreyShare, fBlackShare, grey, black);
    KvVector r(4, kCMYK);
    // The grey part m is first taken out of each ink, then the share of it that stays in C, M and
    // Y is printed back; the other share is the black channel.
    for (int i = 0; i < 3; ++i)
        r[i] = KvOverprintInk(KvOverprintInk(cmy[i], -m), grey);
    r[3] = black;
    const double d = (MinCMY(r) - r[3]) / 100.0;
    if (d != 0.0)
    {
        // Finds the scale that CMYK2CMY undoes. That method sees the scaled difference, so scale *
        // (1 - scale * dc) must be 1, which with x = scale * dc is x^2 - x + dc = 0. For d = 0.5,
        // dc is 0.1, the smaller root 0.1127 and the scale 1.127. The smaller root is the one
        // whose scale tends to 1 as d tends to 0.
        const double dc = d * ExcessFactor(d);
        double x1 = 0.0, x2 = 0.0;
        const int n = KvSolveQuadraticEquation(1.0, -1.0, dc, &x1, &x2);
        if (n > 0) r *= std::min(x1, x2) / dc;
    }
    // The scale exceeds 1 where the CMY grey exceeds the black and would push a full ink
    // beyond 100.
    for (int i = 0; i < 4; ++i)
        r[i] = Clamped(r[i]);
    return r;
}

KvVector KvBalanceSeparation::CMYK2CMY(const KvVector& cmyk) const
{
    const double d = (MinCMY(cmyk) - cmyk[3]) / 100.0;
    // The reverse correction: a CMYK difference of 0.5635 gives 1 - 0.5635 * 0.2 = 0.887, which
    // cancels the forward scale of 1.127.
    const double scale = d != 0.0 ? 1.0 - d * ExcessFactor(d) : 1.0;
    const double K = cmyk[3] * scale;
    return KvVector(3, kCMY, KvOverprintInk(cmyk[0] * scale, K), KvOverprintInk(cmyk[1] * scale, K),
                    KvOverprintInk(cmyk[2] * scale, K));
}

// Derives the two shares from a CMYK reference, which needs four channels, by relating its grey
// and its black to the smallest channel of its CMY equivalent. CMYK2CMY does not read the shares,
// so the old values have no influence on the new ones.
void KvBalanceSeparation::SetRefColor(KvVector ref)
{
    const double g = MinCMY(ref);
    const double K = ref[3];
    const double e = CMYK2CMY(ref).Min();
    // A reference without a common grey has nothing to divide by, so both shares fall back to 1.
    if (e > 0.0)
    {
        fGreyShare = g / e;
        fBlackShare = K / e;
    }
    else
    {
        fGreyShare = 1.0;
        fBlackShare = 1.0;
    }
}

// --- custom transforms -----------------------------------------------------------------

KvCustomSeparation::KvCustomSeparation(KvTrafo* cmy2cmyk, KvTrafo* cmyk2cmy, bool adopt)
    : KvColorSeparationBase(0, kCMYK)
{
    SetTrafo(cmy2cmyk, cmyk2cmy, adopt);
}

KvCustomSeparation::~KvCustomSeparation() = default;

void KvCustomSeparation::SetTrafo(KvTrafo* cmy2cmyk, KvTrafo* cmyk2cmy, bool adopt)
{
    // Either transform may be null; the conversion in that direction then uses the minimum grey
    // model of the base class, independently of the other.
    fCMY2CMYKTrafo.Set(cmy2cmyk, adopt);
    fCMYK2CMYTrafo.Set(cmyk2cmy, adopt);
}

KvVector KvCustomSeparation::CMY2CMYK(const KvVector& cmy) const
{
    // The transform replaces the whole separation, including the choice of black, and its result
    // is converted to CMYK in case it has another type.
    if (!fCMY2CMYKTrafo.IsNull()) return KvColorConversion(kCMYK, fCMY2CMYKTrafo->Transform(cmy));
    return KvColorSeparationBase::CMY2CMYK(cmy);
}

KvVector KvCustomSeparation::CMYK2CMY(const KvVector& cmyk) const
{
    if (!fCMYK2CMYTrafo.IsNull()) return KvColorConversion(kCMY, fCMYK2CMYTrafo->Transform(cmyk));
    return KvColorSeparationBase::CMYK2CMY(cmyk);
}
