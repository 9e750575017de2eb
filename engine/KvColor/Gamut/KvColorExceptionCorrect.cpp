// KvColorException: the corrections by source type (grey, RGB, CMYK and multi-channel)
// and the filtered correction. Each flag yields a factor from the distance of the source
// colour to the flag's class; the converted colour is blended toward the exception
// colour (or a class's own target) by the factor.
#include <algorithm>
#include <cmath>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvFlagWords.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvStatistic.h"

namespace
{
// a blended toward b by f (quadratic; the grey of ink colours rebalanced).
KvVector Blend(const KvVector& a, const KvVector& b, double f) { return KvMergeColors(a, b, f, 2); }

// a + k (b - a) when both have as many channels.
void MoveToward(KvVector& a, const KvVector& b, double k)
{
    // Colours with different channel counts leave a untouched without any error, so a target of
    // another colour type simply has no effect here.
    if (a.GetDim() == b.GetDim()) a += k * (b - a);
}

// The value of rank `rank` (0 the largest) among the channels, the black channel 3 left
// out when skipBlack; 0 when there are fewer channels.
double Ranked(const KvVector& v, int rank, bool skipBlack)
{
    // The buffer holds 64 values and the loop stops there, so a longer vector is ranked by its
    // first 64 kept channels.
    double values[64];
    int n = 0;
    for (int i = 0; i < v.GetDim() && n < 64; ++i)
        if (!(skipBlack && i == 3)) values[n++] = v[i];
    if (rank >= n) return 0.0;
    // Only the element at position rank has to be in its sorted place, so a full sort is not
    // needed. For 10, 80, 30 and rank 1 the result is 30.
    std::nth_element(values, values + rank, values + n, [](double a, double b) { return a > b; });
    return values[rank];
}

// The length of v with the listed channels set to 0.
double LengthWithout(const KvVector& v, int a, int b = -1, int c = -1)
{
    double sq = 0.0;
    // The defaults of -1 match no channel, so a caller can leave out one, two or three channels.
    for (int i = 0; i < v.GetDim(); ++i)
        if (i != a && i != b && i != c) sq += v[i] * v[i];
    return std::sqrt(sq);
}

// Index of the largest channel other than black and the excluded one.
int LargestOtherThan(const KvVector& v, int excluded)
{
    // Stays -1 when no channel qualifies. Because the comparison is strict, the lowest index wins
    // a tie.
    int best = -1;
    for (int i = 0; i < v.GetDim(); ++i)
    {
        if (i == 3 || i == excluded) continue;
        if (best < 0 || v[i] > v[best]) best = i;
    }
    return best;
}

} // namespace

// A grey source runs from 0 (white) to 100 (black). The flags raise one common factor f, and x,
// the target, is adjusted on the way; dst is then blended toward x once. Since f is the maximum of
// the factors, several matching flags do not add up.
KvVector KvColorException::ConvertGray(const KvVector& src, const KvVector& dst, const KvVector& exc)
{
    const double g = src[0];
    KvVector x = exc;
    KvVector result = dst;
    bool ink = true;
    double f = std::max(0.0, CalcCustomMergeFactor(src, ink));
    if (HasAny(fExceptions, kPureBlack | kFullBlack | kPreserve100Black))
    {
        const double k = CalcExceptionFactor(std::fabs(100.0 - g), 100.0 * fExceptionRange);
        MoveToward(x, fDstBlack, k);
        f = std::max(f, k);
    }
    if (HasAny(fExceptions, kPureWhite)) f = std::max(f, CalcExceptionFactor(std::fabs(g), 0.0));
    bool blend = true;
    // Both grey flags discard the target built so far and place it on the straight line between
    // destination white and black, with the full factor 1. A value of 40 gives 0.6 white + 0.4
    // black. The curve bends u only for kLinearizeGray, since kIgnoreGray takes precedence, and
    // without a curve u stays linear.
    if (HasAny(fExceptions, kIgnoreGray | kLinearizeGray))
    {
        double u = g / 100.0;
        if (!HasAny(fExceptions, kIgnoreGray) && fGrayCurve.Get() != nullptr)
            u = fGrayCurve->Linearize(u);
        x = (1.0 - u) * fDstWhite + u * fDstBlack;
        f = 1.0;
    }
    else if (f <= 0.0)
    {
        // No class matched, so dst stays as it came, without even the ink limit that a blend would
        // put on its target.
        blend = false;
    }
    if (blend)
    {
        x = LimitInk(x, ink);
        result = Blend(result, x, f);
    }
    if (HasAny(fExceptions, kClipToEdge))
        result = LimitInk(PurifyColor(result, src, kClipToEdge, 0), ink);
    return result;
}

// Shared by the RGB and CMYK conversions. It raises f and moves x in place, and it fills kc and kr
// whatever the flags say, because both callers read them afterwards for kMaxCMY and kMaxRGB. The
// range t must be in the units of src.
void KvColorException::CornerFactors(const KvVector& src, double t, KvVector& x, double& f,
                                     double (&kc)[3], double (&kr)[3]) const
{
    if (HasAny(fExceptions, kPureWhite))
        f = std::max(f, CalcExceptionFactor(src.Distance(fSrcWhite), 0.0));
    ThreeFactors(src, fCyan, fMagenta, fYellow, t, kc);
    ThreeFactors(src, fRed, fGreen, fBlue, t, kr);
    // The target moves toward the converted source colour, once per corner in turn, so each step
    // starts from what the previous one left.
    if (HasAny(fExceptions, kFullCMY))
        for (double k : kc)
        {
            MoveToward(x, KvColorConversion(x.GetType(), src), k);
            f = std::max(f, k);
        }
    if (HasAny(fExceptions, kFullRGB))
        for (double k : kr)
        {
            MoveToward(x, KvColorConversion(x.GetType(), src), k);
            f = std::max(f, k);
        }
}

// Collects the greatest factor over all flags in f while x is adjusted, then blends dst toward x
// once. Distances are in RGB units, so t scales the relative exception range by 255: a range of
// 0.1 reaches 25.5 units. Ink classes are read inversely here: a channel at 255 means that its
// complementary ink is absent.
KvVector KvColorException::ConvertRGB(const KvVector& src, const KvVector& dst, const KvVector& exc)
{
    const double R = src[0];
    const double G = src[1];
    const double B = src[2];
    const double mn = src.Min(0, 2);
    const double mx = src.Max(0, 2);
    const double t = 255.0 * fExceptionRange;
    KvVector x = exc;
    KvVector result = dst;
    bool ink = true;
    double f = std::max(0.0, CalcCustomMergeFactor(src, ink));
    if (HasAny(fExceptions, kPureBlack | kFullBlack))
    {
        const double k = CalcExceptionFactor(src.Distance(fSrcBlack), t);
        f = std::max(f, k);
        if (fDstBlack.GetDim() >= 4)
            MoveToward(x, fDstBlack, k);
        else
            MoveToward(x, KvColorConversion(x.GetType(), src), k);
    }
    double kc[3];
    double kr[3];
    CornerFactors(src, t, x, f, kc, kr);
    // Corners of cyan, magenta and yellow count at 60 %: a corner factor of 1 raises f to 0.6.
    // With kFullCMY the full factor is already in f, so this adds nothing.
    if (HasAny(fExceptions, kMaxCMY)) f = std::max(f, 0.6 * std::max({0.0, kc[0], kc[1], kc[2]}));
    if (HasAny(fExceptions, kMaxRGB)) f = std::max({f, kr[0], kr[1], kr[2]});
    if (HasAny(fExceptions, kDuplex))
    {
        // Sum less smallest and largest leaves the middle channel: 200, 0, 90 gives 290 - 0 - 200
        // = 90. It nears 0 when two channels are near 0.
        const double median = R + G + B - mn - mx;
        f = std::max(f, CalcExceptionFactor(median, t));
    }
    if (HasAny(fExceptions, kTriplex)) f = std::max(f, CalcExceptionFactor(mn, t));
    // The range never exceeds the spread of the channels, so near-greys do not pass for pure
    // colours: 128, 128, 120 has a range of 8 at most.
    const double tp = std::min(t, mx - mn);
    const bool pp = HasAny(fExceptions, kPurePrimaries);
    const bool ps = HasAny(fExceptions, kPureSecondaries);
    // Distance to the edge where green and blue are both 255 and red is free. For 0, 250, 243 it
    // is hypot(5, 12) = 13.
    if (pp || HasAny(fExceptions, kPureC))
        f = std::max(f, CalcExceptionFactor(std::hypot(255.0 - G, 255.0 - B), tp));
    if (pp || HasAny(fExceptions, kPureM))
        f = std::max(f, CalcExceptionFactor(std::hypot(255.0 - R, 255.0 - B), tp));
    if (pp || HasAny(fExceptions, kPureY))
        f = std::max(f, CalcExceptionFactor(std::hypot(255.0 - R, 255.0 - G), tp));
    // A secondary lacks one ink, so a single channel has to be near 255.
    if (ps || HasAny(fExceptions, kPureMY)) f = std::max(f, CalcExceptionFactor(255.0 - R, tp));
    if (ps || HasAny(fExceptions, kPureCY)) f = std::max(f, CalcExceptionFactor(255.0 - G, tp));
    if (ps || HasAny(fExceptions, kPureCM)) f = std::max(f, CalcExceptionFactor(255.0 - B, tp));
    // The grey range shrinks toward white and is 0 once a channel reaches 255. For a destination
    // with more than three channels the distance counts four times, which narrows the grey zone: 3
    // units off the average count as 12.
    const double tg = std::min({t, 255.0 - mx, 50.0});
    const double d = KvDistanceToAverage(src) * (dst.GetDim() > 3 ? 4.0 : 1.0);
    if (HasAny(fExceptions, kIgnoreGray))
    {
        f = std::max(f, CalcExceptionFactor(d, tg));
    }
    else if (HasAny(fExceptions, kLinearizeGray))
    {
        const double k = CalcExceptionFactor(d, tg);
        f = std::max(f, k);
        if (k > 0.0 && x.GetDim() >= 4)
        {
            // Darkness from the middle of the extreme channels, 0 for white and 1 for black: 100,
            // 100, 110 gives 1 - 210/510, about 0.59. The target's black channel moves toward 100
            // q by the grey factor, while its other channels stay.
            double q = 1.0 - (mn + mx) / 510.0;
            if (fGrayCurve.Get() != nullptr) q = fGrayCurve->Linearize(q);
            x[3] = (1.0 - k) * x[3] + 100.0 * q * k;
        }
    }
    if (f > 0.0) result = Blend(result, x, f);
    if (HasAny(fExceptions, kClipToEdge))
        result = LimitInk(PurifyColor(result, src, kClipToEdge, 0), ink);
    return result;
}

// Order matters here: overprinted black is set first, the flags then collect one factor for a
// single blend, and the limits on primaries and black work on the blended colour. The full-black
// replacement comes last, so nothing alters it.
KvVector KvColorException::ConvertCMYK(const KvVector& src, const KvVector& dst, const KvVector& exc)
{
    const double C = src[0];
    const double M = src[1];
    const double Y = src[2];
    const double K = src[3];
    const double mnc = src.Min(0, 2);
    const double mxc = src.Max(0, 2);
    const double ma = src.Max();
    KvVector x = exc;
    KvVector result = dst;
    bool ink = true;
    double f = CalcCustomMergeFactor(src, ink);
    // Sources above 99.6 % black get the full black channel before the blend, so the blend starts
    // from it. The ink limit follows because raising black can exceed the total.
    if (HasAny(fExceptions, kBlackOverprint) && K > 99.6 && result.GetDim() >= 4)
    {
        result[3] = 100.0;
        result = LimitInk(result, ink);
    }
    f = std::max(0.0, f);
    if (HasAny(fExceptions, kPreserve100Black))
        f = std::max(f, CalcExceptionFactor(100.0 - K, 0.0));
    const double t = 100.0 * fExceptionRange;
    if (HasAny(fExceptions, kPureBlack))
    {
        const double k = CalcExceptionFactor(src.Distance(fSrcBlack), t);
        f = std::max(f, k);
        if (fDstBlack.GetDim() >= 4)
            MoveToward(x, KvColorConversion(x.GetType(), src), k);
        else
            MoveToward(x, fDstBlack, k);
    }
    double kc[3];
    double kr[3];
    CornerFactors(src, t, x, f, kc, kr);
    if (HasAny(fExceptions, kMaxCMY)) f = std::max({f, kc[0], kc[1], kc[2]});
    if (HasAny(fExceptions, kMaxRGB)) f = std::max({f, kr[0], kr[1], kr[2]});
    // Capped by the spread of C, M and Y, so a balanced mix of the three has no range for a pure
    // class.
    const double tp = std::min(t, mxc - mnc);
    const bool pp = HasAny(fExceptions, kPurePrimaries);
    const bool ps = HasAny(fExceptions, kPureSecondaries);
    auto len = [](double a, double b, double c = 0.0) { return std::sqrt(a * a + b * b + c * c); };
    // The distance to a pure ink is the length of all the others, black included: M 3, Y 4, K 0
    // gives 5 whatever C is.
    if (pp || HasAny(fExceptions, kPureC)) f = std::max(f, CalcExceptionFactor(len(M, Y, K), tp));
    if (pp || HasAny(fExceptions, kPureM)) f = std::max(f, CalcExceptionFactor(len(C, Y, K), tp));
    if (pp || HasAny(fExceptions, kPureY)) f = std::max(f, CalcExceptionFactor(len(C, M, K), tp));
    if (ps || HasAny(fExceptions, kPureMY)) f = std::max(f, CalcExceptionFactor(len(C, K), tp));
    if (ps || HasAny(fExceptions, kPureCY)) f = std::max(f, CalcExceptionFactor(len(M, K), tp));
    if (ps || HasAny(fExceptions, kPureCM)) f = std::max(f, CalcExceptionFactor(len(Y, K), tp));
    const double td = std::min(t, ma);
    if (HasAny(fExceptions, kDuplex))
    {
        // The middle one of C, M and Y. Together with the smallest it is what remains beside the
        // largest ink: 70, 4, 3 gives a distance of 5. Black is not counted.
        const double mid = C + M + Y - mnc - mxc;
        f = std::max(f, CalcExceptionFactor(len(mid, mnc), td));
    }
    // kTriplexBelowTAC acts like kTriplex as long as the source's total ink is within the ink
    // limit.
    if (HasAny(fExceptions, kTriplex) ||
        (HasAny(fExceptions, kTriplexBelowTAC) && fInkLimit.GetTotalInk() >= src.Sum()))
        f = std::max(f, CalcExceptionFactor(mnc, td));
    // Grey means black ink alone here: the distance is the length of C, M and Y, so a neutral mix
    // of the three does not count as grey.
    const double tg = std::min({t, ma, 40.0});
    const double c = len(C, M, Y);
    if (HasAny(fExceptions, kIgnoreGray))
    {
        f = std::max(f, CalcExceptionFactor(c, tg));
        // Set whatever the grey factor is, so a blend caused by another flag also aims at the
        // source's black.
        if (x.GetDim() >= 4) x[3] = K;
    }
    else if (HasAny(fExceptions, kLinearizeGray))
    {
        f = std::max(f, CalcExceptionFactor(c, tg));
    }
    if (f > 0.0)
    {
        x = LimitInk(x, ink);
        result = Blend(result, x, f);
    }
    if (HasAny(fExceptions, kLimitPrimaries) && result.GetDim() >= 4)
    {
        // No primary may exceed its amount in the source. Black is capped too when one of C, M, Y
        // is absent; with all three present it may still rise.
        for (int i = 0; i < 3; ++i)
            result[i] = std::min(result[i], src[i]);
        if (mnc <= 0.0) result[3] = std::min(result[3], K);
    }
    if (HasAny(fExceptions, kClipToEdge))
        result = LimitInk(PurifyColor(result, src, kClipToEdge, 0), ink);
    if (HasAny(fExceptions, kPreserveZeroBlack) && result.GetDim() >= 4)
    {
        // Black beyond four times the source's is taken out and spread over C, M and Y by
        // shrinking their unprinted share. With K 0 and a result of C 20, K 10, the excess is 10:
        // C becomes 100 - 80 * 0.9 = 28 and black 0.
        const double e = result[3] - 4.0 * K;
        if (e > 0.0)
        {
            for (int i = 0; i < 3; ++i)
                result[i] = 100.0 - (100.0 - result[i]) * (100.0 - e) / 100.0;
            result[3] -= e;
        }
    }
    // The channel counts are compared first, so the distance is taken between colours of equal
    // size only. kFullBlack wins when both flags are set.
    const bool fullBlack =
        src.GetDim() == fSrcFullBlack.GetDim() && src.Distance(fSrcFullBlack) < 0.1;
    if (fullBlack && HasAny(fExceptions, kFullBlack))
        result = GetBlack(fDstBlack.GetType(), 0);
    else if (fullBlack && HasAny(fExceptions, kFullBlackToBlack))
        result = GetBlack(fDstBlack.GetType(), 2);
    return result;
}

// The filtered correction keeps a factor per class instead of one maximum. Nearly every class is
// blended from the same base and merged into result through UpdateExceptionColor, so the order of
// application matters less than in a chain of blends. RGB sources are measured as CMY (s), but the
// corner and full-black tests use src, because their reference colours have the source's type.
KvVector KvColorException::CorrectColor(const KvVector& src, const KvVector& dst, const KvVector& exc)
{
    const KvVector s = src.GetType() == kRGB ? KvColorConversion(kCMY, src) : src;
    const int n = src.GetDim();
    // Black of the source: channel 3 with four or more inks, the only channel of a grey, and 0 for
    // three-channel sources.
    const double Ks = n >= 4 ? s[3] : (n == 1 ? s[0] : 0.0);
    KvVector result = dst;
    KvVector x = exc;
    const int m = dst.GetDim();
    bool ink = m > 3;
    const double t = 100.0 * fExceptionRange;
    const double s2 = Ranked(s, 1, false);
    const double s3 = Ranked(s, 2, false);
    double tg;
    double tA;
    double tB;
    // Each range is capped by what the colour itself leaves room for. With s = 60, 20, 5, 0 and t
    // = 10, the grey range is 10, tA is 10 and tB is 5, the third ink being the smallest bound.
    if (n <= 3)
    {
        tg = std::min({t, s.Max() - s.Min(), 40.0});
        tA = std::min(t, 100.0 - s.Max());
        tB = std::min(t, 100.0 - s2);
    }
    else
    {
        tg = std::min({t, Ranked(s, 0, true), 40.0});
        tA = std::min(t, Ranked(s, 1, true));
        tB = std::min(t, Ranked(s, 2, true));
    }
    // Black goes to 100 in both the result and the target, so blending between them cannot thin
    // it. This has to precede the ink limit below.
    if (n >= 4 && Ks > 99.6 && HasAny(fExceptions, kBlackOverprint | kPreserve100Black) && m >= 4)
    {
        result[3] = 100.0;
        if (x.GetDim() >= 4) x[3] = 100.0;
    }
    if (ink)
    {
        result = fInkLimit.Transform(result);
        x = fInkLimit.Transform(x);
    }
    const double fc = CalcCustomMergeFactor(s, ink);
    // Snapshot after black and ink limit; the class blends below start from it, not from the
    // running result.
    const KvVector base = result;

    // Factors.
    double grey = 0.0;
    if (HasAny(fExceptions, kLinearizeGray | kIgnoreGray))
    {
        // With four or more channels grey means no ink besides black, with three it means equal
        // channels, and a one-channel source is grey by definition.
        if (n >= 4)
            grey = std::max(0.0, CalcExceptionFactor(LengthWithout(s, 3), tg));
        else if (n == 3)
            grey = std::max(0.0, CalcExceptionFactor(KvDistanceToAverage(s), tg));
        else
            grey = 1.0;
    }
    double black = 0.0;
    double white = 0.0;
    if (HasAny(fExceptions, kPureBlack))
    {
        const KvVector b = GetBlack(s.GetType(), 2);
        // A reference with another channel count leaves the factor at 0 instead of being measured.
        if (b.GetDim() == s.GetDim()) black = std::max(0.0, CalcExceptionFactor(s.Distance(b), t));
    }
    if (HasAny(fExceptions, kPureWhite))
    {
        const KvVector w = GetWhite(s.GetType());
        if (w.GetDim() == s.GetDim()) white = std::max(0.0, CalcExceptionFactor(s.Distance(w), 0.0));
    }
    double cmy[3] = {0.0, 0.0, 0.0};
    double rgb[3] = {0.0, 0.0, 0.0};
    double primary = 0.0;
    double secondary = 0.0;
    const bool multi = HasAny(fMoreExceptions, kMultiChannelRanking);
    const double tP = std::min(t, s2);
    const double tS = std::min(t, s3);
    if (n >= 3)
    {
        // Corners are compared in the source's own units, hence the range of its type. The factor
        // 1.3 narrows their zone: a distance of 10 counts as 13.
        const double tr = KvColorType::GetRange(src.GetType()) * fExceptionRange;
        const double weight = src.GetType() == kRGB ? 0.6 : 1.0;
        const KvVector* corners[] = {&fCyan, &fMagenta, &fYellow, &fRed, &fGreen, &fBlue};
        double k[6];
        for (int i = 0; i < 6; ++i)
            k[i] = corners[i]->GetDim() == src.GetDim()
                       ? CalcExceptionFactor(1.3 * src.Distance(*corners[i]), tr)
                       : 0.0;
        for (int i = 0; i < 3; ++i)
        {
            // For RGB sources kMaxCMY counts at 60 %, and kFullCMY then restores the full factor.
            if (HasAny(fExceptions, kMaxCMY)) cmy[i] = std::max(0.0, weight * k[i]);
            if (HasAny(fExceptions, kFullCMY)) cmy[i] = std::max(cmy[i], k[i]);
            if (HasAny(fExceptions, kMaxRGB)) rgb[i] = std::max(0.0, k[i + 3]);
            if (HasAny(fExceptions, kFullRGB)) rgb[i] = std::max(rgb[i], k[i + 3]);
        }
        const bool pp = HasAny(fExceptions, kPurePrimaries);
        const bool ps = HasAny(fExceptions, kPureSecondaries);
        if (pp || HasAny(fExceptions, kPureC))
            primary = std::max(primary, CalcExceptionFactor(LengthWithout(s, 0), tP));
        if (pp || HasAny(fExceptions, kPureM))
            primary = std::max(primary, CalcExceptionFactor(LengthWithout(s, 1), tP));
        if (pp || HasAny(fExceptions, kPureY))
            primary = std::max(primary, CalcExceptionFactor(LengthWithout(s, 2), tP));
        if (ps || HasAny(fExceptions, kPureMY))
            secondary = std::max(secondary, CalcExceptionFactor(LengthWithout(s, 1, 2), tS));
        if (ps || HasAny(fExceptions, kPureCY))
            secondary = std::max(secondary, CalcExceptionFactor(LengthWithout(s, 0, 2), tS));
        if (ps || HasAny(fExceptions, kPureCM))
            secondary = std::max(secondary, CalcExceptionFactor(LengthWithout(s, 0, 1), tS));
        // With extra inks and ranking on, the strongest ink or pair other than black may be the
        // primary or secondary, not just C, M or Y. This needs the group flags; the single-ink
        // flags do not trigger it.
        if (n >= 5 && multi)
        {
            const int first = LargestOtherThan(s, -1);
            if (pp) primary = std::max(primary, CalcExceptionFactor(LengthWithout(s, first), tP));
            if (ps)
            {
                const int next = LargestOtherThan(s, first);
                secondary =
                    std::max(secondary, CalcExceptionFactor(LengthWithout(s, first, next), tS));
            }
        }
    }
    double duplex = 0.0;
    double triplex = 0.0;
    if (n >= 4 && HasAny(fExceptions, kDuplex | kTriplex | kTriplexBelowTAC))
    {
        // Black is set aside and the largest ink removed; the length of the rest is the duplex
        // distance. Removing the next largest gives the triplex distance. For 70, 4, 3, 30 these
        // are 5 and 3. Without ranking the removed inks must be among C, M and Y.
        KvVector v = s;
        v[3] = 0.0;
        const int i1 = v.MaxIndex();
        v[i1] = 0.0;
        if (HasAny(fExceptions, kDuplex) && (i1 < 3 || multi))
            duplex = std::max(0.0, CalcExceptionFactor(v.Length(), tA));
        if (HasAny(fExceptions, kTriplex) ||
            (HasAny(fExceptions, kTriplexBelowTAC) && fInkLimit.GetTotalInk() >= s.Sum()))
        {
            const int i2 = v.MaxIndex();
            v[i2] = 0.0;
            if ((i1 < 3 && i2 < 3) || multi)
                triplex = std::max(0.0, CalcExceptionFactor(v.Length(), tB));
        }
        // q tells how near the colour is to a single ink. It weakens duplex and triplex, so that
        // these do not override a purer class, and h raises secondary even when no secondary flag
        // is set. With q = 0.25 and a greatest RGB corner of 0.6, duplex is scaled by 0.75,
        // triplex by 0.4, and secondary is at least 0.6.
        const double q =
            CalcExceptionFactor(LengthWithout(s, LargestOtherThan(s, -1)), std::min(10.0, tP));
        duplex *= 1.0 - q;
        const double h = std::max({q, rgb[0], rgb[1], rgb[2]});
        triplex *= 1.0 - h;
        secondary = std::max(secondary, h);
    }
    else if (n == 3 && HasAny(fExceptions, kDuplex | kTriplex))
    {
        // Works on the complement of the CMY values. For s = 10, 95, 97 v is 90, 5, 3: duplex
        // measures the length of 5 and 3, about 5.8, and triplex the remaining 3.
        KvVector v(3, kCMY, 100.0 - s[0], 100.0 - s[1], 100.0 - s[2]);
        v[v.MaxIndex()] = 0.0;
        if (HasAny(fExceptions, kDuplex)) duplex = std::max(duplex, CalcExceptionFactor(v.Length(), tA));
        if (HasAny(fExceptions, kTriplex))
        {
            v[v.MaxIndex()] = 0.0;
            triplex = std::max(triplex, CalcExceptionFactor(v.Length(), tB));
        }
    }

    // Application.
    auto combine = [&](const KvVector& target, double factor)
    { result = UpdateExceptionColor(base, result, Blend(base, target, factor)); };
    // Grey goes first and straight into result; the later classes merge over it.
    if (grey > 0.0)
    {
        KvVector target;
        if (HasAny(fExceptions, kIgnoreGray))
        {
            const double a = n <= 3 ? s.Average() : Ks;
            target = fDstWhite + 0.01 * a * (fDstBlack - fDstWhite);
        }
        else if (n >= 4 && m >= 4)
        {
            // Keeps the amounts of base but drops each channel that the exception colour does not
            // use.
            target = base;
            for (int i = 0; i < std::min(m, x.GetDim()); ++i)
                if (x[i] <= 0.0) target[i] = 0.0;
        }
        else if (m <= 3)
        {
            // A destination of up to three channels becomes neutral by giving every channel the
            // average of base.
            target = base;
            target.Fill(base.Average());
        }
        else
        {
            target = x;
        }
        result = Blend(result, target, grey);
    }
    if (black > 0.0) combine(fDstBlack, black);
    if (white > 0.0) combine(fDstWhite, white);
    KvVector (*const rgbColours[])() = {RedRGB, GreenRGB, BlueRGB};
    KvVector (*const cmyColours[])() = {CyanRGB, MagentaRGB, YellowRGB};
    const long maxFlags = kMaxCMY | kPureSecondaries | kPreserveZeroBlack;
    // kFullRGB aims at the ideal corner colour converted to the destination type; kMaxRGB alone
    // aims at a purified base. The function table must keep the order of rgb[]. The CMY loop below
    // works the same way.
    for (int i = 0; i < 3; ++i)
        if (rgb[i] > 0.0)
            combine(HasAny(fExceptions, kFullRGB) ? KvColorConversion(base.GetType(), rgbColours[i]())
                                               : PurifyColor(base, s, maxFlags, 0),
                    rgb[i]);
    for (int i = 0; i < 3; ++i)
        if (cmy[i] > 0.0)
            combine(HasAny(fExceptions, kFullCMY) ? KvColorConversion(base.GetType(), cmyColours[i]())
                                               : PurifyColor(base, s, maxFlags, 0),
                    cmy[i]);
    const long more = fMoreExceptions & kMultiChannelRanking;
    if (primary > 0.0) combine(PurifyColor(base, s, kPurePrimaries | kPreserveZeroBlack, more), primary);
    if (secondary > 0.0)
        combine(PurifyColor(base, s, kPureSecondaries | kPreserveZeroBlack, more), secondary);
    for (double factor : {duplex, triplex})
    {
        if (factor <= 0.0) continue;
        // Without kPurify the running result is blended toward x directly. With it, base merely
        // loses the channels that x leaves at 0, and the blend is merged like the other classes.
        if (!HasAny(fExceptions, kPurify))
        {
            result = Blend(result, x, factor);
        }
        else
        {
            KvVector target = base;
            for (int i = 0; i < std::min(target.GetDim(), x.GetDim()); ++i)
                if (x[i] <= 0.0) target[i] = 0.0;
            combine(target, factor);
        }
    }
    // The custom colours come after the flag classes and use the ink-limited exception colour as
    // target.
    if (std::max(0.0, fc) > 0.0) combine(x, fc);
    if (HasAny(fExceptions, kLimitPrimaries) && m >= 4 && s.GetDim() >= 3)
    {
        for (int i = 0; i < 3; ++i)
            result[i] = std::min(result[i], s[i]);
        // Ks is 0 for a three-channel source, so black is removed entirely as soon as one of its
        // CMY values is 0.
        if (s.Min(0, 2) <= 0.0) result[3] = std::min(result[3], Ks);
    }
    if (HasAny(fExceptions, kClipToEdge))
        result = LimitInk(PurifyColor(result, s, kClipToEdge, 0), ink);
    if (HasAny(fExceptions, kPreserveZeroBlack) && m >= 4)
    {
        // For a three-channel source the whole black is excess and moves into C, M and Y. With Ks
        // 5 and a result of 20, 10, 0, 30 the excess is 10, giving 28, 19, 10, 20.
        const double e = result[3] - 4.0 * Ks;
        if (e > 0.0)
        {
            for (int i = 0; i < 3; ++i)
                result[i] = 100.0 - (100.0 - result[i]) * (100.0 - e) / 100.0;
            result[3] -= e;
        }
    }
    // Comes last and replaces the colour outright, so the blends, limits and clipping above have
    // no effect on a full-black source.
    const bool fullBlack =
        src.GetDim() == fSrcFullBlack.GetDim() && src.Distance(fSrcFullBlack) < 0.1;
    if (fullBlack && HasAny(fExceptions, kFullBlack))
        result = GetBlack(fDstBlack.GetType(), 0);
    else if (fullBlack && HasAny(fExceptions, kFullBlackToBlack))
        result = GetBlack(fDstBlack.GetType(), 2);
    return result;
}
