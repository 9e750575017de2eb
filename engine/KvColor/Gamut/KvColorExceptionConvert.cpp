// KvColorException: the conversion entry, its matrix and transform forms, the exception
// colours, the fall-off and merge factors, purification and the per-channel combination.
#include <algorithm>
#include <cmath>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvFlagWords.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
using E = KvColorException;

double Fall(double d, double r)
{
    // Linear fall-off: 1 at distance 0, 0 from r on; a distance of 5 with r = 20 gives 0.75. With
    // r = 0 only an exact match counts, and the division is never reached.
    const double a = std::fabs(d);
    if (a <= 0.0) return 1.0;
    if (r > a) return 1.0 - a / r;
    return 0.0;
}

// The largest value from index first on; 0 when there is none.
double MaxFrom(const KvVector& v, int first)
{
    return v.GetDim() > first ? v.Max(first, -1) : 0.0;
}

// Index of the largest value among the channels not excluded (first index on ties); -1
// when every channel is excluded.
int RankMax(const KvVector& v, int ex1, int ex2, int ex3)
{
    int best = -1;
    for (int i = 0; i < v.GetDim(); ++i)
    {
        if (i == ex1 || i == ex2 || i == ex3) continue;
        if (best < 0 || v[i] > v[best]) best = i;
    }
    // With no channel left the index is 0, so callers can use the result as an index without a
    // test.
    return best < 0 ? 0 : best;
}

} // namespace

double KvColorException::CalcExceptionFactor(double d, double r) const { return Fall(d, r); }

void KvColorException::ThreeFactors(const KvVector& src, const KvVector& a, const KvVector& b,
                                    const KvVector& c, double r, double k[3]) const
{
    const KvVector* refs[] = {&a, &b, &c};
    // A reference colour whose dimension differs from the source cannot be compared and counts as
    // infinitely far away.
    for (int i = 0; i < 3; ++i)
        k[i] = refs[i]->GetDim() == src.GetDim() ? CalcExceptionFactor(src.Distance(*refs[i]), r)
                                                : 0.0;
}

KvVector KvColorException::LimitInk(const KvVector& colour, bool allowed)
{
    return allowed ? fInkLimit.Transform(colour) : colour;
}

// Returns how strongly a custom exception applies to src, from 0 to 1, as the best match among the
// total ink window and the colour ranges. useInkLimit stays true unless a range that fully
// contains src says otherwise.
double KvColorException::CalcCustomMergeFactor(const KvVector& src, bool& useInkLimit) const
{
    useInkLimit = true;
    double f = 0.0;
    const double s = src.GetDim() > 0 ? src.Sum() : 0.0;
    if (fTACMax > 0.0 && fTACMax > fTACMin && KvColorType::IsInkSpace(src.GetType()))
    {
        // Outside the ink window the factor falls off with the missing or excess ink sum. With a
        // maximum of 300 and fExceptionRange at 0.3, a sum of 315 gives 0.5; a sum inside the
        // window returns 1 at once and the ranges are not consulted.
        if (fTACMin > s) f = CalcExceptionFactor(fTACMin - s, fExceptionRange * 100.0);
        if (s > fTACMax) f = CalcExceptionFactor(s - fTACMax, fExceptionRange * 100.0);
        if (s >= fTACMin && s <= fTACMax) return 1.0;
        f = std::max(0.0, f);
    }
    for (int i = 0; i < fRanges.GetCount() && f < 1.0; ++i)
    {
        const RangeDefintion& r = fRanges[i];
        const int n = src.GetDim();
        if (r.low.GetDim() != n || r.high.GetDim() != n) continue;
        double sq = 0.0;
        for (int c = 0; c < n; ++c)
        {
            const double v = src[c];
            // Distance to the box from low to high: channels inside their limits add nothing, and
            // the radius then widens the box. With a distance of 15, a radius of 5 and a tolerance
            // of 20, the factor is 0.5.
            const double out = v < r.low[c] ? r.low[c] - v : (v > r.high[c] ? v - r.high[c] : 0.0);
            sq += out * out;
        }
        const double d = std::sqrt(sq) - r.radius;
        double rf;
        if (d <= 0.0)
        {
            rf = 1.0;
            // Only a range that contains src decides on the ink limit; a partial match through the
            // tolerance leaves it alone. A factor of 1 also ends the loop, so the first containing
            // range wins.
            useInkLimit = r.useTAC;
        }
        else
        {
            rf = CalcExceptionFactor(d, r.tolerance);
        }
        f = std::max(f, rf);
    }
    return f;
}

// Builds the colour the exceptions aim for directly from the source channels; of dst only the type
// and the dimension are used. The source linearization is undone first and the destination
// linearization applied last, each only if its type fits, so the channel arithmetic between them
// works on unlinearized values.
KvVector KvColorException::CalcLinearizedExceptionColor(const KvVector& src, const KvVector& dst)
{
    const int ns = src.GetDim();
    const int nd = dst.GetDim();
    const unsigned long dstType = dst.GetType();
    KvVector e = src;
    if (fSrcLinearization.Get() != nullptr && fSrcLinearization->GetSrcType() == e.GetType())
        e = fSrcLinearization->DeLinearize(e);
    if (ns == 1 && nd >= 4)
    {
        // Gray goes to the black channel alone: 60 becomes 0, 0, 0, 60.
        const double grey = e[0];
        e = GetWhite(dstType);
        e[3] = grey;
    }
    else if (ns <= 3 && nd >= 4)
    {
        e = KvColorConversion(kCMY, e);
        // The common part of CMY becomes black and is then taken out of the colours. If the
        // conversion leaves the CMY amounts as they are, 80, 50, 30 becomes 50, 20, 0 with black
        // 30.
        const double h = e.Min(0, 2);
        e = KvColorConversion(dstType, e);
        e[3] = h;
        // The minimum is taken anew from the converted channels, so the smallest ends at 0 even if
        // the conversion has changed the amounts.
        const double m = e.Min(0, 2);
        for (int i = 0; i < 3; ++i)
            e[i] -= m;
    }
    else if (ns >= 4 && nd == 1)
    {
        // Only the black channel survives on the way to gray; the chromatic inks are dropped.
        const double black = e[3];
        e = GetWhite(dstType);
        e[0] = black;
    }
    else
    {
        e = KvColorConversion(dstType, e);
    }
    if (fDstLinearization.Get() != nullptr && fDstLinearization->GetSrcType() == e.GetType())
        e = fDstLinearization->Linearize(e);
    ClipKvColor(e, 0.0);
    return e;
}

// Starts from dst and uses p, the direct conversion of the source, as a guide to which channels
// should be clean. Convert must have called InitSrcDstColors before, since the white, black and
// primary colours are compared here.
KvVector KvColorException::CalcPurifiedExceptionColor(const KvVector& src, const KvVector& dst)
{
    KvVector e = dst;
    const int n = dst.GetDim();
    KvVector p = KvColorConversion(dst.GetType(), src);
    const unsigned long srcType = src.GetType();
    if (n >= 4)
    {
        double m = p.Min(0, 2);
        if (srcType == kRGB)
        {
            if (m >= 99.9)
            {
                if (HasAny(fExceptions, kPureBlack))
                    p = fDstBlack;
                else if (HasAny(fExceptions, kFullBlack))
                    p = fDstFullBlack;
            }
            else if (HasAny(fExceptions, kLinearizeGray | kIgnoreGray))
            {
                // Moves the gray part of p into black. From 30, 50, 40 with black 0 this gives 0,
                // 20, 10 with black 30.
                for (int i = 0; i < 3; ++i)
                    p[i] -= m;
                p[3] = 100.0 - (100.0 - p[3]) * (100.0 - m) / 100.0;
            }
            // p may have been replaced or changed above, and the next two cases depend on whether
            // it still has a gray part.
            m = p.Min(0, 2);
        }
        // The guide has black but no gray part in CMY, so the gray part of e moves to black as
        // well. The 110 instead of 100 keeps the divisor at 10 or more, even with full black: 50,
        // 50, 50 with black 0 becomes about 8.3 each with black 50.
        if (m <= 0.0 && p[3] > 0.0)
        {
            const double a = e.Min(0, 2);
            const double k = e[3];
            const double K = 100.0 - (100.0 - a) * (100.0 - k) / 100.0;
            for (int i = 0; i < 3; ++i)
                e[i] = 100.0 - (100.0 - e[i]) * (110.0 - k) / (110.0 - K);
            e[3] = K;
        }
        else if (m > 0.0 && p[3] <= 0.0)
        {
            // The opposite case: the guide has a CMY gray part but no black, so black is folded
            // into the colours. A channel of 20 with black 50 becomes 60.
            for (int i = 0; i < 3; ++i)
                e[i] = 100.0 - (100.0 - e[i]) * (100.0 - e[3]) / 100.0;
            e[3] = 0.0;
        }
    }
    const int np = std::min(n, p.GetDim());
    if (dst.GetType() == kRGB)
    {
        // The RGB form of the ink cap below: a channel at 255 in the guide stays at 255, one at
        // 245 may drop to 243.4, and at 155 the bound is already below 0 and has no effect.
        for (int i = 0; i < np; ++i)
            e[i] = std::max(e[i], p[i] - 0.016 * (255.0 - p[i]) * (255.0 - p[i]));
    }
    else
    {
        // Caps each ink by the guide, strictly near zero and loosely above. Guide 0 forces 0,
        // guide 10 allows 14, and guide 50 allows 150, which is no limit. With four or more
        // channels black in the guide loosens the cap: guide 10 with black 50 allows 34.
        for (int i = 0; i < np; ++i)
            e[i] = std::min(e[i], p[i] + 0.04 * p[i] * p[i] + (n >= 4 ? 0.04 * p[i] * p[3] : 0.0));
    }
    // A fall-off range of 0 gives 1 only at distance 0, so the pure white applies to the exact
    // source white and not to its neighbours.
    if (HasAny(fExceptions, kPureWhite) && src.GetDim() == fSrcWhite.GetDim() &&
        CalcExceptionFactor(src.Distance(fSrcWhite), 0.0) == 1.0)
        e = fDstWhite;
    if (HasAny(fExceptions, kPureBlack) && src.GetDim() == fSrcBlack.GetDim() &&
        e.GetDim() == fDstBlack.GetDim())
    {
        // Pure black fades in over 5 % of the source range. With a range of 100, a source at
        // distance 2 is drawn 60 % of the way to the destination black.
        const double f =
            CalcExceptionFactor(src.Distance(fSrcBlack), KvColorType::GetRange(srcType) * 0.05);
        if (f > 0.0) e += f * (fDstBlack - e);
    }
    if (HasAny(fExceptions, kFullCMY | kFullRGB | kMaxCMY | kMaxRGB))
    {
        const double r = KvColorType::GetRange(srcType) * std::max(0.3, fExceptionRange);
        double t = 0.0;
        double k[3];
        if (HasAny(fExceptions, kFullCMY | kMaxCMY))
        {
            ThreeFactors(src, fCyan, fMagenta, fYellow, r, k);
            t = std::max({0.0, k[0], k[1], k[2]});
        }
        if (HasAny(fExceptions, kFullRGB | kMaxRGB))
        {
            ThreeFactors(src, fRed, fGreen, fBlue, r, k);
            t = std::max({t, k[0], k[1], k[2]});
        }
        // Near a primary or secondary the colour is drawn towards its target by the largest
        // factor. The full flags aim at the guide p and take precedence; with only the maximum
        // flags the target is e itself, cleaned and scaled up.
        if (t > 0.0)
        {
            const KvVector target =
                HasAny(fExceptions, kFullCMY | kFullRGB)
                    ? p
                    : PurifyColor(e, src, kMaxCMY | kPureSecondaries | kPreserveZeroBlack, 0);
            if (target.GetDim() == e.GetDim()) e += t * (target - e);
        }
    }
    ClipKvColor(e, 0.0);
    return e;
}

// Ranks the inks, removes those the flags do not allow, and scales or snaps the rest. RGB is
// handled as CMY and converted back near the end. Colours with up to two channels return
// unchanged.
KvVector KvColorException::PurifyColor(const KvVector& colour, const KvVector& reference,
                                       long flags, long moreFlags)
{
    const int n = colour.GetDim();
    if ((flags == 0 && moreFlags == 0) || n <= 2) return colour;
    const bool rgb = colour.GetType() == kRGB;
    KvVector d = rgb ? KvColorConversion(kCMY, colour) : colour;
    // These flags open the ranking part below; kDuplex, kTriplex and kPreserveZeroBlack act only
    // together with one of them.
    const long purity = kPurePrimaries | kPureSecondaries | kPureC | kPureM | kPureY | kPureMY |
                        kPureCY | kPureCM;
    if (HasAny(flags, purity))
    {
        // The ranking follows the reference, not the colour itself, so the inks that dominate the
        // source also dominate the result. A reference with too few channels is replaced by the
        // colour.
        KvVector r = reference.GetType() == kRGB ? KvColorConversion(kCMY, reference) : reference;
        if (r.GetDim() <= 2) r = d;
        int hi = 0;
        int mid = 0;
        int lo = 0;
        if (HasAny(moreFlags, kMultiChannelRanking) && n >= 5)
        {
            // Ranks over all channels except black at index 3, so an ink beyond the first four can
            // be the strongest.
            if (r.GetDim() == n)
            {
                hi = RankMax(r, 3, -1, -1);
                mid = RankMax(r, 3, hi, -1);
                lo = RankMax(r, 3, hi, mid);
            }
            auto rv = [&r](int i) { return i < r.GetDim() ? r[i] : 0.0; };
            if (rv(hi) == rv(mid))
            {
                hi = RankMax(d, 3, -1, -1);
                mid = RankMax(d, 3, hi, -1);
            }
            if (rv(mid) == rv(lo))
            {
                mid = RankMax(d, 3, hi, -1);
                lo = RankMax(d, 3, hi, mid);
            }
        }
        else
        {
            // Only a strict minimum or maximum of the reference counts; ties are settled by the
            // colour itself.
            lo = -1;
            hi = -1;
            for (int i = 0; i < 3; ++i)
            {
                const int a = (i + 1) % 3;
                const int b = (i + 2) % 3;
                if (r[i] < r[a] && r[i] < r[b]) lo = i;
                if (r[i] > r[a] && r[i] > r[b]) hi = i;
            }
            if (lo < 0) lo = d.MinIndex(0, 2);
            if (hi < 0) hi = d.MaxIndex(0, 2);
            // The three ranks must differ, or mid would be wrong. If both came out as 0, hi
            // becomes 1 and mid 2.
            if (lo == hi) hi = (lo + 1) % 3;
            mid = 3 - lo - hi;
        }
        // Saved before the steps below overwrite the channels.
        const double vlo = d[lo];
        const double vmid = d[mid];
        const double vhi = d[hi];
        // Share of the reference ink that the two strongest channels keep at least: a reference of
        // 80 guarantees 20. With five or more channels the share shrinks with the strongest extra
        // ink, to 0.15 at 10 and to 0 from 25 on.
        const double w = n < 5 ? 0.25 : std::max(0.0, 0.25 - 0.01 * d.Max(4, -1));
        const double rmid = mid < r.GetDim() ? r[mid] : 0.0;
        const double rhi = hi < r.GetDim() ? r[hi] : 0.0;
        if (HasAny(flags, kPurePrimaries))
        {
            d.Fill(0.0);
            d[hi] = vhi;
        }
        const long single[] = {kPureC, kPureM, kPureY};
        for (int c = 0; c < 3; ++c)
            if (HasAny(flags, single[c]) && hi == c)
            {
                // Acts only if this ink is the strongest; then everything else is cleared, black
                // included.
                const double keep = d[c];
                d.Fill(0.0);
                d[c] = keep;
            }
        if (HasAny(flags, kPureSecondaries))
        {
            d.Fill(0.0, 0, 2);
            d[mid] = std::max(vmid, w * rmid);
            d[hi] = std::max(vhi, w * rhi);
            if (n >= 4)
            {
                // Black and extra inks are cleared only when they are small beside the colour:
                // with a strongest ink of 80, amounts up to 10 go.
                const double t = 0.1 * d.Max(0, 2) + 2.0;
                for (int i = 3; i < n; ++i)
                    if (d[i] <= t) d[i] = 0.0;
            }
        }
        // Ordered by the ink that must be missing: kPureMY belongs to index 0 and applies when
        // cyan is the weakest.
        const long pairs[] = {kPureMY, kPureCY, kPureCM};
        for (int c = 0; c < 3; ++c)
            if (HasAny(flags, pairs[c]) && lo == c)
            {
                d.Fill(0.0);
                d[mid] = std::max(vmid, w * rmid);
                d[hi] = std::max(vhi, w * rhi);
            }
        if (n >= 4)
        {
            if (HasAny(flags, kDuplex | kTriplex))
            {
                const double m = d.Max(0, 2);
                // Duplex removes the middle amount and leaves one ink plus black, triplex the
                // smallest and leaves two. From 80, 50, 30 without black, duplex ends at 80, 0, 0
                // with black 50 and triplex at 80, 32, 0 with black 30. Duplex wins if both are
                // set, and the negative channel it leaves is clipped later.
                const double s = HasAny(flags, kDuplex) ? vmid : vlo;
                for (int i = 0; i < 3; ++i)
                    d[i] -= s;
                d[3] = 100.0 - (100.0 - d[3]) * (100.0 - s) / 100.0;
                if (n >= 5)
                {
                    const double t = 0.1 * d.Max(0, 2) + 2.0;
                    for (int i = 4; i < n; ++i)
                        if (d[i] <= t) d[i] = 0.0;
                }
                // Scales the strongest ink back to its amount before the subtraction; without any
                // colour left there is nothing to scale.
                const double now = d.Max(0, 2);
                if (now > 0.0)
                    for (int i = 0; i < 3; ++i)
                        d[i] *= m / now;
            }
            if (HasAny(flags, kPreserveZeroBlack)) d[3] = 0.0;
        }
    }
    if (HasAny(flags, kMaxCMY))
    {
        // Black is set aside so that it neither counts as the strongest ink nor gets scaled: 40,
        // 20, 0 with black 30 becomes 100, 50, 0 with black 30.
        const double black = n >= 4 ? d[3] : 0.0;
        if (n >= 4) d[3] = 0.0;
        const double top = d.Max();
        if (top > 0.0) d *= 100.0 / top;
        if (n >= 4) d[3] = black;
    }
    ClipKvColor(d, 0.0);
    if (rgb) d = KvColorConversion(kRGB, d);
    if (HasAny(flags, kClipToEdge))
    {
        // Runs after the conversion back, so the limits suit the type returned: an ink of 98.5
        // becomes 100, an RGB value of 2 becomes 0.
        const bool rgbEdge = d.GetType() == kRGB;
        const double low = rgbEdge ? 2.0 : 1.0;
        const double high = rgbEdge ? 253.0 : 98.0;
        const double top = rgbEdge ? 255.0 : 100.0;
        for (int i = 0; i < d.GetDim(); ++i)
        {
            if (d[i] <= low)
                d[i] = 0.0;
            else if (d[i] >= high)
                d[i] = top;
        }
    }
    return d;
}

// Per channel, the value farther from base wins, so several corrections combine without weakening
// each other. With base 50, current 60 and candidate 35 the result is 35; a tie keeps current.
KvVector KvColorException::UpdateExceptionColor(const KvVector& base, const KvVector& current,
                                                const KvVector& candidate)
{
    KvVector r = current;
    const int n = std::min({base.GetDim(), current.GetDim(), candidate.GetDim()});
    for (int i = 0; i < n; ++i)
        if (std::fabs(base[i] - candidate[i]) > std::fabs(base[i] - current[i])) r[i] = candidate[i];
    return r;
}

KvVector KvColorException::Convert(const KvVector& src, const KvVector& dst)
{
    if (!Applies()) return dst;
    const int ns = src.GetDim();
    const int nd = dst.GetDim();
    if (ns == 0 || nd == 0) return dst;
    // The reference colours must match these two types before any of the correction methods below
    // compares against them.
    InitSrcDstColors(src.GetType(), dst.GetType());
    KvVector result = dst;
    const unsigned long st = src.GetType();
    if (HasAny(fExceptions, kFilterExceptions))
    {
        const KvVector x = CalcLinearizedExceptionColor(src, dst);
        if (ns == nd && ns >= 5) return CorrectColor(src, result, x);
        // A source with five or more channels is corrected here only while its channels from index
        // 4 on are empty; otherwise dst stays as it is for now.
        if (ns < 5 || MaxFrom(src, 4) <= 0.0) result = CorrectColor(src, result, x);
    }
    else
    {
        const KvVector x = HasAny(fExceptions, kPurify) ? CalcPurifiedExceptionColor(src, dst)
                                                     : CalcLinearizedExceptionColor(src, dst);
        if (st == kCMY)
        {
            // Corrected as RGB; the result goes back to the type it came in.
            const KvVector r =
                ConvertRGB(KvColorConversion(kRGB, src), KvColorConversion(kRGB, result), x);
            result = KvColorConversion(dst.GetType(), r);
        }
        else if (st == kCMYK)
            result = ConvertCMYK(src, result, x);
        else if (st == kGRAY)
            result = ConvertGray(src, result, x);
        else if (st == kRGB)
            result = ConvertRGB(src, result, x);
        else if (ns >= 4)
            result = ConvertCMYK(src, result, x);
    }
    if ((ns > 2 && nd > 4) || (ns > 4 && nd > 3))
    {
        // With extra inks in play, the correction gives way to g, which is dst with the requested
        // purity applied directly.
        KvVector g = dst;
        if (fExceptions != 0)
        {
            const long p = GetColorProperties(src, 1e-8);
            const long primaries = fExceptions & (kPureC | kPureM | kPureY | kPurePrimaries);
            const long secondaries = fExceptions & (kPureMY | kPureCY | kPureCM | kPureSecondaries);
            if (HasAny(p, kKvPropChromaticInk) && primaries != 0) g = PurifyColor(g, src, primaries, 0);
            if (HasAny(p, kKvPropTwoInks) && HasAny(p, kKvPropNoInkBeyond3) && secondaries != 0)
                g = PurifyColor(g, src, secondaries, 0);
        }
        const double m = std::max(ns >= 5 ? MaxFrom(src, 4) : 0.0, nd >= 5 ? MaxFrom(g, 4) : 0.0);
        // The share of g grows with the strongest extra ink: 4 gives 40 %, and from 10 on g
        // replaces the corrected colour. This avoids a jump where an extra ink sets in.
        if (m > 0.0 && g.GetDim() == result.GetDim()) result += std::min(0.1 * m, 1.0) * (g - result);
        if (HasAny(fExceptions, kMaxRGB))
        {
            double k[3];
            ThreeFactors(src, fRed, fGreen, fBlue, fExceptionRange * KvColorType::GetRange(st), k);
            const double w = std::max({0.0, k[0], k[1], k[2]});
            if (w > 0.0)
                result = KvMergeColors(
                    result,
                    PurifyColor(result, src, kMaxCMY | kPureSecondaries | kPreserveZeroBlack, 0), w,
                    2);
        }
    }
    return result;
}

KvMatrix KvColorException::ConvertMatrix(const KvMatrix& src, const KvMatrix& dst)
{
    // Starting from a copy of dst leaves columns without a source colour unchanged.
    KvMatrix out = dst;
    const int n = std::min(src.Width(), dst.Width());
    for (int i = 0; i < n; ++i)
        out.SetColVector(i, Convert(src.GetColVector(i), dst.GetColVector(i)));
    return out;
}

KvVector KvColorException::Transform(const KvVector& v)
{
    // The argument has two meanings. With a reference vector, that vector is the source and v the
    // colour to correct; otherwise v is the source, and the colour to correct comes from the
    // reference transform or, without one, is v itself.
    const KvVector ref = GetRefVector();
    if (ref.GetDim() >= 1) return Convert(ref, v);
    if (KvTrafo* t = GetRefTrafo()) return Convert(v, t->Transform(v));
    return Convert(v, v);
}

bool KvColorException::IsThreadSafe() const
{
    const KvTrafo* ref = GetRefTrafo();
    // The answer holds for this exact class only, so a derived class has to give its own. The
    // reference transform counts because Transform runs it.
    return IsExactly<KvColorException>() && (ref == nullptr || ref->IsThreadSafe());
}

// Finds the colours on which the exceptions have an effect by converting a slightly altered copy
// and looking for changes; with unaffected set, the list holds the others.
KvArray<int> KvColorException::GetAffectedColors(const KvMatrix& colours, bool unaffected)
{
    // Convert reads the flags from the member, so they are changed there for the test and restored
    // on both the normal and the exception path.
    const long saved = fExceptions;
    if (colours.GetType() == kGRAY) fExceptions &= ~(kPurify | kFilterExceptions);
    KvArray<int> list;
    try
    {
        if (colours.Width() >= 1)
        {
            // If the altered copy equalled the source, an exception that returns the source colour
            // would go unnoticed. A value of 50 becomes 42 in the first channel and 48 in the
            // others, and the limits keep the copy within the span of the given values.
            KvMatrix t = colours;
            t *= 0.9;
            t += 3.0;
            for (int c = 0; c < t.Width(); ++c)
                t(0, c) -= 6.0;
            t.Limit(colours.Min(), colours.Max());
            const KvMatrix c = ConvertMatrix(colours, t);
            for (int i = 0; i < colours.Width(); ++i)
            {
                const bool changed = t.GetColVector(i).Distance(c.GetColVector(i)) > 0.01;
                if (changed != unaffected) list.AddBack(i);
            }
        }
    }
    catch (...)
    {
        fExceptions = saved;
        throw;
    }
    fExceptions = saved;
    return list;
}
