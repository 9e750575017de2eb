/*
 * Spreads an ink colour over more channels, so that one source channel can print with a dark and a
 * light ink. Transform linearizes the source, multiplies by the split matrix, runs the destination
 * curves and scales the result to the channel limits; modes 1 and 2 blend this with a plain matrix
 * that leaves the light inks out. Init fixes the shape of both matrices and comes first, then the
 * channel feeds, then the curves. SetDstLimits and CalcSrcLinearization evaluate matrices and
 * curves as they stand, so they have to be called again after a change to those, the limits first.
 */
#include "KvColor/Separation/KvInkSplitTrafo.h"

#include <algorithm>
#include <cmath>

#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvCore/KvSharedConstants.h"

namespace
{
double Clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}
} // namespace

KvInkSplitTrafo::KvInkSplitTrafo()
{
    Init(0, 0, true);
}

KvInkSplitTrafo::~KvInkSplitTrafo() = default;

// Replaces the two matrices and leaves curves, linearization and scale as they are. With identity,
// destination rows beyond the source channels stay 0: for 4 to 6 channels, rows 4 and 5 get no ink
// until a feed is set.
void KvInkSplitTrafo::Init(int srcChannels, int dstChannels, bool identity)
{
    fSplit = KvMatrix(dstChannels, srcChannels, KvColorType::Dim2InkSpace(dstChannels));
    for (int r = 0; r < dstChannels; ++r)
        for (int c = 0; c < srcChannels; ++c)
            fSplit(r, c) = identity && r == c ? 1.0 : 0.0;
    fPlain = fSplit;
    // The two matrices need separate elements, since SetSolidChannel zeroes entries of fPlain that
    // fSplit has to keep.
    fPlain.Clone();
}

// Feeds both matrices, so it belongs before the curves of a pair are calculated: a later call
// would bring a light ink back into the plain matrix.
void KvInkSplitTrafo::CopyChannel(int src, int dst, double factor)
{
    fSplit(dst, src) = factor;
    fPlain(dst, src) = factor;
}

// A channel counts as split when a source column feeding it also feeds another row. Positive
// weights in rows 1 and 5 of one column make both 1 and 5 split. An index out of range gives
// false.
bool KvInkSplitTrafo::IsSplitted(int channel) const
{
    if (channel < 0 || channel >= fSplit.Height()) return false;
    for (int c = 0; c < fSplit.Width(); ++c)
    {
        if (!(fSplit(channel, c) > 0)) continue;
        int fed = 0;
        for (int r = 0; r < fSplit.Height(); ++r)
            if (fSplit(r, c) > 0) ++fed;
        if (fed >= 2) return true;
    }
    return false;
}

// Each source column that feeds the dark ink keeps that ink alone in fPlain; fSplit is not
// touched.
void KvInkSplitTrafo::SetSolidChannel(int dark)
{
    for (int c = 0; c < fPlain.Width(); ++c)
    {
        if (!(fPlain(dark, c) > 0)) continue;
        for (int r = 0; r < fPlain.Height(); ++r)
            if (r != dark) fPlain(r, c) = 0.0;
    }
}

// Builds the curves of a pair from percentages, without a model. The light ink follows a parabola
// that peaks at lightMax and falls to lightEnd; the dark ink starts at darkStart, makes up the
// tone the light ink no longer gives, and ends at darkMax. With dark equal to light a single ramp
// is made.
void KvInkSplitTrafo::CalcDstCurves(int dark, int light, double darkStart, double darkMax,
                                    double lightMax, double lightEnd)
{
    // darkMax above darkStart also keeps darkStart below 100, which the division by 100 -
    // darkStart relies on. The negated form rejects NaN as well.
    if (!(darkStart >= 0 && darkStart <= 100 && darkMax >= 0 && darkMax <= 100 &&
          darkMax > darkStart))
        throw KvError(3);
    const double D = darkMax / 100;
    KvVector darkCurve(kCurveSamples, 0, 0.0);
    if (dark == light)
    {
        // A record of one channel may be the first: the curves exist from it on.
        if (!fDstCurves) fDstCurves.Set(new KvColorLinearization(fSplit.GetType()), true);
        for (int i = 0; i < kCurveSamples; ++i)
        {
            const double l = i / 255.0;
            // With darkStart 20 and darkMax 80, an input of 0.6 gives (60 - 20) * 0.8 / 80 = 0.4,
            // and inputs up to 0.2 give 0.
            darkCurve[i] = Clamp01((100 * l - darkStart) * D / (100 - darkStart));
        }
        fDstCurves->GetCurve(dark).SetInterpolationCurve(darkCurve);
        return;
    }
    if (!(lightMax >= 0 && lightMax <= 100 && lightEnd <= 100)) throw KvError(3);
    // g is the initial slope for which h l^2 + g l peaks at lightMax / 100 and equals lightEnd /
    // 100 at l = 1. For lightMax 60 and lightEnd 0, g is 1.2 + 1.2 = 2.4 and h is -2.4, so the
    // peak is 0.6 at l = 0.5.
    double g = 0.02 * lightMax;
    if (lightEnd < lightMax) g += std::sqrt(0.0004 * lightMax * (lightMax - lightEnd));
    const double h = lightEnd / 100 - g;
    // Weights the light ink so that t * m equals l exactly at darkStart, where the dark ink
    // begins. In the example above with darkStart 50, t is 1 / 1.2; at l = 0.75, m is 0.45 and t *
    // m 0.375, so the dark ink is 0.375 / 0.625 = 0.6 of darkMax. A lightMax of 0 makes g 0, and t
    // falls back to 1.
    const double t = g > 0 ? 1 / (0.01 * h * darkStart + g) : 1.0;
    KvVector lightCurve(kCurveSamples, 0, 0.0);
    for (int i = 0; i < kCurveSamples; ++i)
    {
        const double l = i / 255.0;
        const double m = Clamp01(h * l * l + g * l);
        const double ahead = l - t * m, rest = 1 - t * m;
        // A light ink that alone prints the whole tone at full input (lightEnd 100 with
        // t 1) leaves 0/0 at the last sample: the dark ink stays 0 there, as before it.
        darkCurve[i] = ahead == 0 && rest == 0 ? 0.0 : Clamp01(ahead * D / rest);
        lightCurve[i] = m;
    }
    if (!fDstCurves) fDstCurves.Set(new KvColorLinearization(fSplit.GetType()), true);
    SetSolidChannel(dark);
    fDstCurves->GetCurve(dark).SetInterpolationCurve(darkCurve);
    fDstCurves->GetCurve(light).SetInterpolationCurve(lightCurve);
}

int KvInkSplitTrafo::GetSrcDim() const
{
    return fSplit.Width();
}

int KvInkSplitTrafo::GetDstDim(int) const
{
    return fSplit.Height();
}

unsigned long KvInkSplitTrafo::GetSrcType() const
{
    return KvColorType::Dim2InkSpace(fSplit.Width());
}

unsigned long KvInkSplitTrafo::GetDstType(unsigned long) const
{
    return fSplit.GetType();
}

// The linearizer gets the colour under the source ink type; the caller's type is put back
// afterwards.
KvVector KvInkSplitTrafo::Linearized(const KvVector& v) const
{
    if (!fSrcLin) return v;
    KvVector typed = v;
    typed.SetType(GetSrcType());
    KvVector out = fSrcLin->Linearize(typed);
    out.SetType(v.GetType());
    return out;
}

// The type is set before the curves run, as they were created for the type of fSplit.
KvVector KvInkSplitTrafo::Split(const KvVector& u) const
{
    KvVector s = fSplit * u;
    s.SetType(fSplit.GetType());
    return fDstCurves ? fDstCurves->Linearize(s) : s;
}

KvVector KvInkSplitTrafo::Plain(const KvVector& u) const
{
    KvVector p = fPlain * u;
    p.SetType(fSplit.GetType());
    return p;
}

KvVector KvInkSplitTrafo::Transform(const KvVector& v)
{
    return Scaled(Unscaled(v));
}

KvVector KvInkSplitTrafo::Unscaled(const KvVector& v)
{
    switch (fMode)
    {
    case 0:
        return Split(Linearized(v));
    // Chooses by total ink: split up to 125, plain from 200, and a linear blend between. A sum of
    // 170 gives h = 30 / 75 = 0.4, so 40 % split and 60 % plain.
    case 1:
    {
        const double S = v.Sum();
        if (S >= 200) return Plain(v);
        if (S <= 125) return Split(v);
        const KvVector u = Linearized(v);
        const KvVector p = Plain(u), s = Split(u);
        const double h = (200 - S) / 75;
        KvVector out = p;
        for (int i = 0; i < out.GetDim(); ++i)
            out[i] = (1 - h) * p[i] + h * s[i];
        return out;
    }
    // Chooses by how far the first three channels are from neutral. From hi = 3 lo the split share
    // grows from 0 to 1 at lo = 0: lo 10 and hi 60 give 30 / 70, about 0.43. A colour of zeros
    // takes the plain branch and so avoids 0 / 0.
    case 2:
    {
        if (v.GetDim() < 3) return v;
        const double lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
        if (hi <= 3 * lo) return Plain(v);
        const KvVector u = Linearized(v);
        const KvVector p = Plain(u), s = Split(u);
        const double j = (hi - 3 * lo) / (lo + hi);
        KvVector out = p;
        for (int i = 0; i < out.GetDim(); ++i)
            out[i] = (1 - j) * p[i] + j * s[i];
        return out;
    }
    default:
        throw KvError(3);
    }
}

// Modes 1 and 2 depend on the colour as a whole, so the object itself is appended; mode 0 is
// written out as single steps in the order Transform takes them. Entries added with false are not
// owned by the list and have to outlive it.
void KvInkSplitTrafo::AppendToTrafo(KvTrafoList* list)
{
    if (!list) throw KvError(3);
    switch (fMode)
    {
    case 1:
    case 2:
        list->AddBack(this, false);
        return;
    case 0:
    {
        const unsigned long src = GetSrcType();
        list->AddBack(new KvDefaultColorTrafo(src, src), true);
        if (fSrcLin) list->AddBack(fSrcLin.Get(), false);
        list->AddBack(new KvMatrixTrafo(fSplit), true);
        if (fDstCurves) list->AddBack(fDstCurves.Get(), false);
        if (fDstScale.GetDim() > 0) list->AddBack(new KvMatrixTrafo(ScaleMatrix()), true);
        list->AddBack(new KvSetDimTypeTrafo(fSplit.Height(), fSplit.GetType()), true);
        return;
    }
    default:
        throw KvError(3);
    }
}

void KvInkSplitTrafo::CalcSrcLinearization(KvTrafo* model, const KvVector& limits)
{
    // Dropped first, so that a call without a model simply removes the linearization.
    fSrcLin.Set(nullptr, false);
    if (!model) return;
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList, true);
    const unsigned long src = GetSrcType();
    chain->AddBack(new KvDefaultColorTrafo(src, src), true);
    chain->AddBack(new KvMatrixTrafo(fSplit), true);
    if (fDstCurves) chain->AddBack(fDstCurves.Get(), false);
    if (fDstScale.GetDim() > 0) chain->AddBack(new KvMatrixTrafo(ScaleMatrix()), true);
    chain->AddBack(new KvSetDimTypeTrafo(fSplit.Height(), fSplit.GetType()), true);
    chain->AddBack(model, false);
    KvColorLinearization* lin = NewColorTrafoToLinearization(chain.Get(), limits);
    KvCalcColorLinearization::Smooth(lin, 0.5);
    fSrcLin.Set(lin, true);
}

KvVector KvInkSplitTrafo::Scaled(const KvVector& d) const
{
    if (fDstScale.GetDim() == 0) return d;
    KvVector out = d;
    for (int i = 0; i < out.GetDim() && i < fDstScale.GetDim(); ++i)
        out[i] *= fDstScale[i];
    return out;
}

// The diagonal form of Scaled for use in a list; channels without a factor get 1, as they pass
// unchanged there.
KvMatrix KvInkSplitTrafo::ScaleMatrix() const
{
    const int n = fSplit.Height();
    KvMatrix m(n, n, fSplit.GetType());
    for (int i = 0; i < n; ++i)
        m(i, i) = i < fDstScale.GetDim() ? fDstScale[i] : 1.0;
    return m;
}

void KvInkSplitTrafo::SetDstLimits(const KvVector& limits)
{
    // Cleared before anything else, so empty limits lift an earlier scaling.
    fDstScale = KvVector();
    const int n = fSplit.Height(), w = fSplit.Width();
    if (limits.GetDim() == 0 || n == 0) return;
    // The most each channel gives: the split of a destination spans the sum of its
    // matrix row's negative to positive weights; the curve is read over all of it (a light
    // ink peaks between the ends). Modes 1 and 2 blend toward the plain matrix: its
    // largest row sum counts too.
    constexpr int kSamples = 1024;
    KvVector scale(n);
    for (int d = 0; d < n; ++d)
        scale[d] = 1.0;
    bool any = false;
    for (int d = 0; d < n; ++d)
    {
        // The last limit repeats for the remaining channels: a single value applies to all of
        // them.
        const double limit = limits[std::min(d, limits.GetDim() - 1)];
        if (!(limit < 100.0)) continue;
        double lo = 0.0, hi = 0.0, plain = 0.0;
        for (int c = 0; c < w; ++c)
        {
            (fSplit(d, c) < 0.0 ? lo : hi) += 100.0 * fSplit(d, c);
            if (fMode != 0 && fPlain.Height() == n) plain += 100.0 * std::max(fPlain(d, c), 0.0);
        }
        double most = std::min(plain, 100.0);
        for (int k = 0; k <= kSamples; ++k)
        {
            KvVector s(n, fSplit.GetType());
            s[d] = std::clamp(lo + (hi - lo) * k / kSamples, 0.0, 100.0);
            const KvVector y = fDstCurves ? fDstCurves->Linearize(s) : s;
            most = std::max(most, y[d]);
        }
        if (most > limit && most > 0.0)
        {
            // Scales the whole channel instead of clipping it, which keeps its gradation: a
            // maximum of 90 under a limit of 60 gives the factor 2 / 3. A negative limit counts as
            // 0.
            scale[d] = std::max(limit, 0.0) / most;
            any = true;
        }
    }
    // Stored when at least one channel exceeds its limit; otherwise fDstScale stays empty and the
    // scaling step is skipped.
    if (any) fDstScale = scale;
}
