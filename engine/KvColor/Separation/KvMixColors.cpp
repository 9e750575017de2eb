/*
 * Predicts the colour of overprinted inks, fits the prediction to measured patches and lays extra
 * inks over the result of a process transform. Amounts become shares from none (0) to solid (1),
 * ChannelAmountToColor gives the colour of a share on white, and OverprintInk puts it over the
 * result so far in print order. Fitting first reads solids and tone ramps from the patches, then
 * searches opacity and correction per ink; the error function writes each trial into the model
 * itself. Inks must exist before their parameters are set, and the print order must be set before
 * a fit, as it selects the patches.
 */
#include "KvColor/Separation/KvMixColors.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorDifference.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/MeasCo/KvFilterColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvSpline.h"
#include "KvMath/KvStatistic.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// Amounts of this share or less leave the colour below unchanged.
constexpr double kMinAmount = 0.001;

bool IsSpectral(const KvVector& v)
{
    return KvColorType::IsSpectralSpace(v.GetType());
}

void CheckColourType(const KvVector& colour, const char* where)
{
    if (!KvColorType::IsColorSpace(colour.GetType())) throw KvError(3, where, __FILE__, __LINE__);
}

// Element-wise a * b / w; where w is 0 the product stays undivided.
KvVector MulDivElems(const KvVector& a, const KvVector& b, const KvVector& w)
{
    const int n = a.GetDim();
    if (b.GetDim() != n || w.GetDim() != n)
        throw KvError(23, "colours of different channel counts", __FILE__, __LINE__);
    KvVector r(n, a.GetType());
    for (int i = 0; i < n; ++i)
    {
        const double p = a.Value(i) * b.Value(i);
        r.Value(i) = w.Value(i) != 0.0 ? p / w.Value(i) : p;
    }
    return r;
}

// An ink amount that is not a finite number mixes into no colour; it is refused with
// error 3 rather than passed on as NaN.
void RequireFinite(const KvVector& x, const char* message, int line)
{
    // The line is handed in by the caller, so the error points at the refused call and not at this
    // helper.
    for (int i = 0; i < x.GetDim(); ++i)
        if (!std::isfinite(x.Value(i))) throw KvError(3, message, __FILE__, line);
}
} // namespace

// --- KvMixInkTrafo -----------------------------------------------------------------

KvMixInkTrafo::KvMixInkTrafo() : fWhite(EqualSpectrum(kRefl, 1.0)) {}

KvMixInkTrafo::~KvMixInkTrafo() = default;

int KvMixInkTrafo::GetSrcDim() const
{
    return fInks.GetCount();
}

unsigned long KvMixInkTrafo::GetSrcType() const
{
    return KvColorType::Dim2InkSpace(fInks.GetCount());
}

// Prints the inks in channel order; KvSubstractiveInkTrafo replaces this with its own print order.
KvVector KvMixInkTrafo::Transform(const KvVector& amounts)
{
    return MixSubstractive(amounts);
}

KvMixInkTrafo::ColorInfo& KvMixInkTrafo::Ink(int ink)
{
    if (ink < 0 || ink >= fInks.GetCount())
        throw KvError(7, "ink index outside the inks", __FILE__, __LINE__);
    return fInks[ink];
}

const KvMixInkTrafo::ColorInfo& KvMixInkTrafo::GetInk(int ink) const
{
    if (ink < 0 || ink >= fInks.GetCount())
        throw KvError(7, "ink index outside the inks", __FILE__, __LINE__);
    return fInks[ink];
}

// The colour is converted to kRefl on entry, as in SetColor and SetWhiteBase. The other settings
// start from the ColorInfo defaults, and the index of the new ink is returned.
int KvMixInkTrafo::AddColor(const KvVector& colour)
{
    CheckColourType(colour, "KvMixInkTrafo::AddColor: not a colour");
    ColorInfo info;
    info.colour = KvColorConversion(kRefl, colour);
    fInks.AddBack(info);
    return fInks.GetCount() - 1;
}

// Replaces the solid colour only; opacity, curve settings and a tone table stay with the ink.
void KvMixInkTrafo::SetColor(int ink, const KvVector& colour)
{
    CheckColourType(colour, "KvMixInkTrafo::SetColor: not a colour");
    ColorInfo& info = Ink(ink);
    info.colour = KvColorConversion(kRefl, colour);
}

void KvMixInkTrafo::SetWhiteBase(const KvVector& colour)
{
    CheckColourType(colour, "KvMixInkTrafo::SetWhiteBase: not a colour");
    fWhite = KvColorConversion(kRefl, colour);
}

namespace
{
// A negative index addresses all inks, which does nothing while there are none. Inks added later
// are not affected.
template <class Set> void ForInks(KvArray<KvMixInkTrafo::ColorInfo>& inks, int ink, Set set)
{
    if (ink < 0)
    {
        for (int i = 0; i < inks.GetCount(); ++i)
            set(inks[i]);
        return;
    }
    if (ink >= inks.GetCount()) throw KvError(7, "ink index outside the inks", __FILE__, __LINE__);
    set(inks[ink]);
}

template <class Get>
double MeanOrInk(const KvArray<KvMixInkTrafo::ColorInfo>& inks, int ink, Get get)
{
    if (ink < 0)
    {
        if (inks.GetCount() == 0) return 0.0;
        double sum = 0.0;
        for (int i = 0; i < inks.GetCount(); ++i)
            sum += get(inks[i]);
        return sum / inks.GetCount();
    }
    if (ink >= inks.GetCount()) throw KvError(7, "ink index outside the inks", __FILE__, __LINE__);
    return get(inks[ink]);
}
} // namespace

void KvMixInkTrafo::SetOpacity(int ink, double opacity)
{
    ForInks(fInks, ink, [&](ColorInfo& c) { c.opacity = opacity; });
}

void KvMixInkTrafo::SetSubstractiveParam(int ink, double param)
{
    ForInks(fInks, ink, [&](ColorInfo& c) { c.param = param; });
}

// The number is stored unchecked; an unknown one raises error 3 in ChannelAmountToColor, and only
// for shares other than 0 and 1.
void KvMixInkTrafo::SetCurveType(int ink, int type)
{
    ForInks(fInks, ink, [&](ColorInfo& c) { c.curveType = type; });
}

void KvMixInkTrafo::SetCurveCorrection(int ink, double k)
{
    ForInks(fInks, ink, [&](ColorInfo& c) { c.curveCorrection = k; });
}

void KvMixInkTrafo::SetSubstractiveMode(int ink, int mode)
{
    ForInks(fInks, ink, [&](ColorInfo& c) { c.mode = mode; });
}

double KvMixInkTrafo::GetOpacity(int ink) const
{
    return MeanOrInk(fInks, ink, [](const ColorInfo& c) { return c.opacity; });
}

double KvMixInkTrafo::GetSubstractiveParam(int ink) const
{
    return MeanOrInk(fInks, ink, [](const ColorInfo& c) { return c.param; });
}

double KvMixInkTrafo::GetYuleNielsenGamma(int ink) const
{
    return MeanOrInk(fInks, ink, [](const ColorInfo& c) { return c.yuleNielsen; });
}

double KvMixInkTrafo::GetCurveCorrection(int ink) const
{
    return MeanOrInk(fInks, ink, [](const ColorInfo& c) { return c.curveCorrection; });
}

// Copies the whole record with parameters and tone table, unlike SetColor. A null source changes
// nothing; a bad index here is error 3, one in the other model error 7.
void KvMixInkTrafo::CopyColor(int ink, const KvMixInkTrafo* other, int otherInk)
{
    if (!other) return;
    if (ink < 0 || ink >= fInks.GetCount())
        throw KvError(3, "KvMixInkTrafo::CopyColor: ink outside the model", __FILE__, __LINE__);
    fInks[ink] = other->GetInk(otherInk);
}

// Amounts without a type are first given the ink type of their channel count, so that Any2Norm
// knows which range to scale from.
KvVector KvMixInkTrafo::NormAmounts(const KvVector& amounts) const
{
    if (amounts.GetType() != 0) return KvColorTrafo::Any2Norm(amounts);
    KvVector typed(amounts);
    typed.SetType(KvColorType::Dim2InkSpace(amounts.GetDim()));
    return KvColorTrafo::Any2Norm(typed);
}

// Sums the solid colours weighted by their shares; white plays no part, and no amounts give an
// empty vector.
KvVector KvMixInkTrafo::MixAdditive(const KvVector& amounts)
{
    if (amounts.GetDim() == 0) return KvVector();
    const KvVector x = NormAmounts(amounts);
    KvVector sum;
    for (int i = 0; i < x.GetDim(); ++i)
    {
        const KvVector& colour = Ink(i).colour;
        const unsigned long type = IsSpectral(amounts) && IsSpectral(colour) ? kRefl : kXYZ;
        KvVector weighted = KvColorConversion(type, colour) * x[i];
        // The first colour is taken as it is, because the empty sum has no type to convert from.
        sum = i == 0 ? weighted : MixColorsAdditive(sum, weighted);
    }
    return sum;
}

// Two spectra add as spectra, any other pair in XYZ; light adds linearly in both.
KvVector KvMixInkTrafo::MixColorsAdditive(const KvVector& a, const KvVector& b)
{
    const unsigned long type = IsSpectral(a) && IsSpectral(b) ? kRefl : kXYZ;
    KvVector r = KvColorConversion(type, a) + KvColorConversion(type, b);
    r.SetType(type);
    return r;
}

KvVector KvMixInkTrafo::MixSubstractive(const KvVector& amounts)
{
    return MixSubstractive(amounts, KvArray<int>());
}

// Prints one ink over result; result and wtype are both updated and must be passed on together
// from ink to ink.
void KvMixInkTrafo::OverprintInk(KvVector& result, unsigned long& wtype, int ink, double x)
{
    const ColorInfo& info = Ink(ink);
    // A spectral working type follows the ink at hand; once it is not spectral it stays for the
    // remaining inks. This comes before the amount test, so an unprinted ink also has its say.
    if (KvColorType::IsSpectralSpace(wtype))
    {
        wtype = info.colour.GetType();
        result = KvColorConversion(wtype, result);
    }
    if (x <= kMinAmount) return;
    const KvVector c = ChannelAmountToColor(ink, x);
    // Mode 1 covers: the ink's colour replaces everything below, even at a partial share, and
    // opacity and correction are not used.
    if (info.mode == 1)
        result = c;
    else
        result =
            MixColorsSubstractive(result, c, fWhite, info.opacity * x, info.colour, info.param);
}

// Places beyond the end of the order fall back to their own index, so {1, 0} on three channels
// prints 1, 0, 2. The order therefore has to be a permutation of as many leading channels as it
// has entries.
KvVector KvMixInkTrafo::MixSubstractive(const KvVector& amounts, const KvArray<int>& order)
{
    const KvVector x = NormAmounts(amounts);
    KvVector result = fWhite;
    unsigned long wtype = fWhite.GetType();
    for (int i = 0; i < x.GetDim(); ++i)
    {
        const int d = i < order.GetCount() ? order[i] : i;
        if (d < 0 || d >= x.GetDim())
            throw KvError(7, "print order names a channel outside the amounts", __FILE__, __LINE__);
        OverprintInk(result, wtype, d, x[d]);
    }
    return KvColorConversion(wtype, result);
}

// Splits the ink into an opaque part, the solid times opacity, and a filtering rest. The rest
// multiplies the colour below relative to white, then the opaque part is added on top. With below
// 0.4, ink 0.5, white 1, solid 0.3 and opacity 0.5, the rest is 0.35 and the result 0.14 + 0.15 =
// 0.29, against 0.2 without opacity.
KvVector KvMixInkTrafo::MixColorsSubstractive(const KvVector& below, const KvVector& ink,
                                              const KvVector& white, double opacity,
                                              const KvVector& inkSolid, double param)
{
    // One spectral colour is enough to work in spectra here, whereas MixColorsAdditive needs both.
    const unsigned long type = IsSpectral(below) || IsSpectral(ink) ? kRefl : kXYZ;
    const KvVector P = KvColorConversion(type, below);
    KvVector C = KvColorConversion(type, ink);
    const KvVector W = KvColorConversion(type, white);
    KvVector V;
    if (opacity > 0.0)
    {
        // Without a solid the ink colour itself serves as the opaque part.
        V = inkSolid.GetDim() == 0 ? C : KvColorConversion(type, inkSolid);
        C = C - V * opacity;
    }
    KvVector R = MulDivElems(P, C, W);
    // The correction vanishes when the colour below or the filtering part equals a non-zero white,
    // so ink on bare white is unchanged. With below 0.4, ink 0.5, white 1 and no opacity, the
    // product 0.2 gains (0.6 - 0.3) * 0.1 = 0.03 for a param of 1.
    if (param != 0.0) R += ((W - P) + (R - C)) * (0.1 * param);
    if (opacity > 0.0) R += V * opacity;
    R.SetType(type);
    return R;
}

// Gives the colour of one ink at share x on white. Shares of exactly 0 and 1 return the stored
// white and solid, untouched by any curve model; other results come back in the type of the solid.
KvVector KvMixInkTrafo::ChannelAmountToColor(int ink, double x)
{
    const ColorInfo& info = Ink(ink);
    const KvVector& S = info.colour;
    const KvVector& W = fWhite;
    if (x == 0.0) return W;
    if (x == 1.0) return S;

    int type = info.curveType;
    // A measured ramp wins over a formula; without one the choice depends on whether the solid is
    // spectral.
    if (type == kCurveAuto)
    {
        if (info.toneColours.Width() >= 2)
            type = kCurveToneTable;
        else
            type = IsSpectral(S) ? kCurveYule : kCurveLcs;
    }
    // Relies on the curve constants being consecutive from kCurveLab to kCurveToneTable. A new
    // model needs a number in that range and its own case, or it ends up in the tone table branch.
    if (type < kCurveLab || type > kCurveToneTable)
        throw KvError(3, "unknown ink tone model", __FILE__, __LINE__);

    const double n = info.yuleNielsen;
    // Bends the curve without moving its ends: a share of 0.5 with a correction of 0.4 becomes 0.5
    // + 0.4 * 0.25 = 0.6. Strong corrections can leave the range, as 0.9 with a correction of 2
    // gives 1.08.
    const double xc = x + info.curveCorrection * (x - x * x);
    KvVector P;
    switch (type)
    {
    case kCurveLab:
    {
        const KvVector w = KvColorConversion(kLab, W);
        P = w + (KvColorConversion(kLab, S) - w) * xc;
        P.SetType(kLab);
        break;
    }
    // Mixes the square roots and squares the result, which is the Yule-Nielsen formula with n = 2
    // applied to XYZ.
    case kCurveSqrtXYZ:
    {
        const KvVector A = KvColorConversion(kXYZ, S).PowSign(0.5);
        const KvVector B = KvColorConversion(kXYZ, W).PowSign(0.5);
        P = (B + (A - B) * xc).PowSign(2.0);
        P.SetType(kXYZ);
        break;
    }
    case kCurveYule:
        P = YuleNielsen(S, W, xc, n);
        break;
    case kCurveLcs:
    {
        const KvVector w = KvColorConversion(kLcs, W);
        P = w + (KvColorConversion(kLcs, S) - w) * xc;
        P.SetType(kLcs);
        break;
    }
    default: // tone table
        // A corrected share at or beyond either end leaves P empty, and the Yule-Nielsen fallback
        // below takes over.
        if (xc > 0.0 && xc < 1.0)
        {
            const KvVector& T = info.toneValues;
            if (T.GetDim() >= 3 && info.toneColours.Width() >= 2)
            {
                // The tone values keep their device units, so the share is scaled by the last one:
                // with a last value of 100, a share of 0.25 looks up 25. The place found is the
                // parameter at which the spline through the ramp colours is evaluated.
                const double t = T.InterpolateIndex(T[T.GetDim() - 1] * xc);
                P = KvSmoothSpline(info.toneColours).f(t);
                P.SetType(info.toneColours.GetType());
            }
            else
            {
                // Too few tone values for a spline: a straight line from white to solid.
                P = W + (S - W) * xc;
                P.SetType(S.GetType());
            }
        }
        break;
    }

    if (P.GetDim() != S.GetDim())
    {
        // A colour (or nothing) from the model: the Yule-Nielsen spectrum of the amount,
        // reshaped to give that colour.
        const KvVector N = YuleNielsen(S, W, xc, n);
        P = P.GetDim() == 0 ? N : KvAdjustSpectrum(N, P);
    }
    return KvColorConversion(S.GetType(), P);
}

// Mixes paper and solid in the n-th root and raises the sum to n again. Paper 0.64, solid 0.04,
// amount 0.5 and n = 2 give (0.4 + 0.1) squared = 0.25, darker than the plain mean of 0.34.
KvVector KvMixInkTrafo::YuleNielsen(const KvVector& solid, const KvVector& paper, double amount,
                                    double n)
{
    // n is the exponent of the mixture and its root: only a positive n has both.
    if (!(n > 0.0 && std::isfinite(n)))
        throw KvError(3, "KvMixInkTrafo::YuleNielsen: n must be positive", __FILE__, __LINE__);
    const KvVector S = KvColorConversion(kRefl, solid);
    const KvVector W = KvColorConversion(kRefl, paper);
    if (amount == 0.0) return W;
    if (amount == 1.0) return S;
    KvVector m = W.PowSign(1.0 / n) * (1.0 - amount) + S.PowSign(1.0 / n) * amount;
    // An amount above 1 can push the mixed root below zero: in the same case an amount of 1.4
    // gives -0.32 + 0.28 = -0.04, which is held at 0.
    for (int i = 0; i < m.GetDim(); ++i)
        if (m.Value(i) < 0.0) m.Value(i) = 0.0;
    KvVector r = m.PowSign(n);
    r.SetType(kRefl);
    return r;
}

// --- KvSubstractiveInkTrafo --------------------------------------------------------

KvSubstractiveInkTrafo::KvSubstractiveInkTrafo() = default;

KvSubstractiveInkTrafo::~KvSubstractiveInkTrafo() = default;

KvVector KvSubstractiveInkTrafo::Transform(const KvVector& amounts)
{
    RequireFinite(amounts, "ink amount that is not a finite number", __LINE__);
    return MixSubstractive(amounts, fOrder);
}

// An order that counts up from 0 is stored as an empty one, which the mixing and fitting code
// reads as channel order.
void KvSubstractiveInkTrafo::SetInkOrder(const KvArray<int>& order)
{
    bool identity = true;
    for (int i = 0; i < order.GetCount() && identity; ++i)
        identity = order[i] == i;
    if (identity)
        fOrder.Clear();
    else
        fOrder = order;
}

// The same step as in OverprintInk for a caller that holds the colour below. A given inkColour
// replaces the one from the tone model, while mode, opacity, solid and param still come from the
// ink.
KvVector KvSubstractiveInkTrafo::MixColorSubstractive(const KvVector& below, int ink, double x,
                                                      const KvVector& inkColour)
{
    if (x <= kMinAmount) return below;
    const KvVector c = inkColour.GetDim() == 0 ? ChannelAmountToColor(ink, x) : inkColour;
    const ColorInfo& info = Ink(ink);
    if (info.mode == 1) return c;
    return MixColorsSubstractive(below, c, fWhite, info.opacity * x, info.colour, info.param);
}

// The reset matters for inks already present: with fewer than two inks the optimisation returns
// before its own reset. The inks must be read before the fit, which works on their count and
// colours.
void KvSubstractiveInkTrafo::InitWithColors(const KvMatrix& device, const KvMatrix& measured)
{
    SetSubstractiveParam(-1, 0.0);
    SetOpacity(-1, 0.0);
    ColorsToInks(device, measured);
    OptimizeInkOrderAndAllParam(device, measured);
}

// Takes white, solids and tone ramps from the patches. Both matrices hold one patch per column, in
// the same order, and device has one row per channel.
void KvSubstractiveInkTrafo::ColorsToInks(const KvMatrix& device, const KvMatrix& measured)
{
    const unsigned long type = device.GetType();
    if (device.Width() == 0 || device.Height() == 0)
        throw KvError(3, "no patches to take inks from", __FILE__, __LINE__);
    if (measured.Width() != device.Width())
        throw KvError(3, "device and measured data of different patch counts", __FILE__, __LINE__);
    if (!KvColorType::IsDeviceSpace(type) || KvColorType::GetDim(type) != device.Height())
        throw KvError(3, "device data without a device type of their channel count", __FILE__,
                      __LINE__);

    double distance = 0.0;
    int j = FindNextColVector(device, GetWhite(type), &distance);
    // Without a patch close to device white the white set before is kept.
    if (j >= 0 && distance < 0.1) SetWhiteBase(measured.GetColVector(j));

    for (int i = 0; i < device.Height(); ++i)
    {
        j = FindNextColVector(device, GetPrimaryColor(type, i), &distance);
        const KvVector solid = measured.GetColVector(j);
        // A new ink needs some colour and takes the nearest patch however far away it is; an
        // existing ink is only replaced by a patch that really is its solid, within 0.1.
        if (i >= fInks.GetCount())
            AddColor(solid);
        else if (distance < 0.1)
            SetColor(i, solid);

        ColorInfo& info = fInks[i];
        const KvArray<int> ramp = KvGetPrimaryPatches(device, i, true);
        // A ramp this short makes no table. Clearing it keeps a table from earlier patches from
        // being used with the new solid.
        if (ramp.GetCount() < 3)
        {
            info.toneValues = KvVector();
            info.toneColours = KvMatrix();
            continue;
        }
        KvVector values(ramp.GetCount());
        KvMatrix colours(measured.Height(), ramp.GetCount(), measured.GetType());
        for (int k = 0; k < ramp.GetCount(); ++k)
        {
            values[k] = device(i, ramp[k]);
            colours.SetColVector(k, measured.GetColVector(ramp[k]));
        }
        info.toneValues = values;
        info.toneColours = colours;
    }
}

// Tries channel order and both directions of the lightness sorting, and leaves the model with the
// best order and its parameters. Returns the ink count when there are fewer than two inks,
// otherwise 0.
long KvSubstractiveInkTrafo::OptimizeInkOrderAndAllParam(const KvMatrix& device,
                                                         const KvMatrix& measured)
{
    const int n = fInks.GetCount();
    if (n < 2) return n;

    KvArray<int> channels(n);
    KvVector lightness(n);
    for (int i = 0; i < n; ++i)
    {
        channels[i] = i;
        lightness[i] = KvColorConversion(kLab, fInks[i].colour)[0];
    }
    KvArray<int> darkFirst;
    KvSortVectorIndex(lightness, darkFirst).Sort();
    KvArray<int> lightFirst(n);
    for (int i = 0; i < n; ++i)
        lightFirst[i] = darkFirst[n - 1 - i];
    const KvArray<int>* candidates[3] = {&channels, &darkFirst, &lightFirst};

    KvArray<int> bestOrder;
    KvVector bestOpacity(n), bestParam(n);
    double best = 0.0;
    for (int c = 0; c < 3; ++c)
    {
        // The order has to be in place before the fit, and zeroed parameters give each candidate
        // the same start instead of the previous one's result.
        SetInkOrder(*candidates[c]);
        SetOpacity(-1, 0.0);
        SetSubstractiveParam(-1, 0.0);
        const double e = OptimizeAllParam(device, measured);
        // The first candidate is accepted whatever its error; a tie or an error that is not a
        // number keeps the earlier choice.
        if (c > 0 && !(e < best)) continue;
        best = e;
        bestOrder = *candidates[c];
        for (int i = 0; i < n; ++i)
        {
            bestOpacity[i] = fInks[i].opacity;
            bestParam[i] = fInks[i].param;
        }
    }
    // The model still holds the last candidate tried, so the best one is written back.
    SetInkOrder(bestOrder);
    for (int i = 0; i < n; ++i)
    {
        fInks[i].opacity = bestOpacity[i];
        fInks[i].param = bestParam[i];
    }
    return 0;
}

// Fits the inks upwards in print order, so the inks below the one being fitted are done, except
// the first, which still has its earlier values. Returns the sum of the squared results of the
// single fits.
double KvSubstractiveInkTrafo::OptimizeAllParam(const KvMatrix& device, const KvMatrix& measured)
{
    const int h = device.Height();
    if (h < 2) return 0.0;
    double sum = 0.0, opacity = 0.0, param = 0.0;
    for (int p = 1; p < h; ++p)
    {
        const int a = p < fOrder.GetCount() ? fOrder[p] : p;
        const double e = OptimizeParam(device, measured, a);
        sum += e * e;
        opacity += GetOpacity(a);
        param += GetSubstractiveParam(a);
    }
    // The first ink is not fitted by itself and takes the mean of the others; h - 1 is at least 1
    // after the test above.
    const int first = fOrder.GetCount() > 0 ? fOrder[0] : 0;
    SetOpacity(first, opacity / (h - 1));
    SetSubstractiveParam(first, param / (h - 1));
    return sum;
}

// Searches opacity and param of ink e, or one common pair for all inks when e is negative. With no
// usable patches it returns 0 and leaves the parameters alone.
double KvSubstractiveInkTrafo::OptimizeParam(const KvMatrix& device, const KvMatrix& measured,
                                             int e)
{
    const int h = device.Height();
    if (h < 2) return 0.0;

    // Overprints of solid inks with at most one partial ink, each device colour once.
    KvMatrix D = device;
    KvMatrix M = measured;
    KvFilterColors filter(D, M);
    filter.FilterProperties(0x200, 0x101, 1e-8);
    RemoveRedundantColVectors(D, M, 0.1);
    if (e >= 0)
    {
        // Patches with ink e and without any ink printed after it.
        filter.FilterChannel(e, 0.1, 100.0);
        // Goes down from the last printed ink to e and keeps patches where those inks are 0. With
        // order 2, 0, 1 and e = 0, channel 1 must be empty while channel 2 may be printed.
        for (int p = h - 1; p >= 0; --p)
        {
            const int ink = p < fOrder.GetCount() ? fOrder[p] : p;
            if (ink == e) break;
            filter.FilterChannel(ink, 0.0, 0.0);
        }
    }
    if (D.Width() == 0) return 0.0;

    KvCorrectionAndOpacityErrorTrafo error(this, D, M, e);
    KvMinimizeHookeEx minimizer;
    minimizer.SetErrorLimit(1.0);
    minimizer.SetMaxIterations(20);
    minimizer.SetMinDelta(0.01);
    minimizer.SetMaxDelta(0.5);
    // A common fit starts from the values of ink 0.
    const int start = std::max(e, 0);
    KvVector point(2, 0, GetOpacity(start), GetSubstractiveParam(start));
    const double result = minimizer.MinimizeError(&error, point);
    // The search leaves its last trial in the model, which need not be its best, so the point
    // found is set explicitly.
    SetOpacity(e, point[0]);
    SetSubstractiveParam(e, point[1]);
    return result;
}

// Builds a separate two-ink model from four patches, with the other ink as channel 0 and the spot
// as channel 1 printed over it, and returns the opacity fitted for the spot.
double KvSubstractiveInkTrafo::CalcSpotColorOpacity(const KvVector& spotOnPaper,
                                                    const KvVector& paper,
                                                    const KvVector& inkOnPaper,
                                                    const KvVector& spotOverInk)
{
    const KvVector colours[4] = {paper, inkOnPaper, spotOnPaper, spotOverInk};
    KvMatrix device(2, 4, KvColorType::Dim2InkSpace(2));
    KvMatrix measured;
    for (int k = 0; k < 4; ++k)
    {
        // Bit 0 of k switches the lower ink and bit 1 the spot, so k = 0 to 3 gives paper, ink,
        // spot and spot over ink, matching the order of colours.
        device(0, k) = (k & 1) ? 100.0 : 0.0;
        device(1, k) = (k & 2) ? 100.0 : 0.0;
        CheckColourType(colours[k], "KvSubstractiveInkTrafo::CalcSpotColorOpacity: not a colour");
        const KvVector r = KvColorConversion(kRefl, colours[k]);
        // The number of rows is known only once the first colour has been converted.
        if (k == 0) measured = KvMatrix(r.GetDim(), 4, kRefl);
        measured.SetColVector(k, r);
    }
    KvSmartPtr<KvSubstractiveInkTrafo> model(new KvSubstractiveInkTrafo(), true);
    model->ColorsToInks(device, measured);
    // Set after ColorsToInks, because index -1 reaches only inks that already exist.
    model->SetSubstractiveParam(-1, 0.0);
    model->OptimizeParam(device, measured, 1);
    return model->GetOpacity(1);
}

// --- KvCorrectionAndOpacityErrorTrafo ----------------------------------------------

KvCorrectionAndOpacityErrorTrafo::KvCorrectionAndOpacityErrorTrafo(KvSubstractiveInkTrafo* model,
                                                                   const KvMatrix& device,
                                                                   const KvMatrix& measured,
                                                                   int ink)
    : fModel(model, false), fDevice(device), fMeasured(measured), fInk(ink)
{
}

KvCorrectionAndOpacityErrorTrafo::~KvCorrectionAndOpacityErrorTrafo() = default;

// Error function of the search. Although const, it writes the trial values into the shared model
// before predicting the patches. It fills errors with one Delta E 76 per patch and returns the sum
// of squares: 3 and 4 give 25.
double KvCorrectionAndOpacityErrorTrafo::CalcError(KvVector& errors, KvVector& params) const
{
    if (params.GetDim() < 2) throw KvError(3, "two parameters expected", __FILE__, __LINE__);
    // Clamped in the caller's vector, so the search goes on from the values that were really
    // tried.
    params[0] = std::clamp(params[0], 0.0, 1.0);
    params[1] = std::clamp(params[1], -1.0, 1.0);
    if (!fModel) throw KvError(20, "no ink model", __FILE__, __LINE__);
    fModel->SetOpacity(fInk, params[0]);
    fModel->SetSubstractiveParam(fInk, params[1]);
    const KvMatrix predicted = fModel->TransformMatrix(fDevice, nullptr);
    errors = KvColorDifference(KvColorDifference::kDeltaE76).DeltaMatrix(fMeasured, predicted);
    double sum = 0.0;
    for (int i = 0; i < errors.GetDim(); ++i)
        sum += errors[i] * errors[i];
    return sum;
}

// --- KvMergeInk2ColorTrafo ---------------------------------------------------------

KvMergeInk2ColorTrafo::KvMergeInk2ColorTrafo() = default;

KvMergeInk2ColorTrafo::~KvMergeInk2ColorTrafo() = default;

void KvMergeInk2ColorTrafo::SetTrafo(KvTrafo* trafo, bool adopt)
{
    fProcess.Set(trafo, adopt);
}

int KvMergeInk2ColorTrafo::GetDstDim(int srcDim) const
{
    return fProcess ? fProcess->GetDstDim(0) : KvTrafo::GetDstDim(srcDim);
}

unsigned long KvMergeInk2ColorTrafo::GetDstType(unsigned long srcType) const
{
    return fProcess ? fProcess->GetDstType(0) : KvTrafo::GetDstType(srcType);
}

// Sends the share through the curve of CalcLinearization, if there is one, before the tone model.
// Shares 0 and 1 bypass it, so white and solid stay exact.
KvVector KvMergeInk2ColorTrafo::ChannelAmountToColor(int ink, double x)
{
    if (x > 0.0 && x < 1.0 && fCurve) x = fCurve->Linearize(x);
    return KvMixInkTrafo::ChannelAmountToColor(ink, x);
}

// The process transform converts the leading channels and its result takes the place of white; the
// remaining inks are printed over it in channel order. Inks are indexed by channel: with a
// 4-channel process the first extra ink is entry 4, so entries 0 to 3 must exist although they are
// not printed.
KvVector KvMergeInk2ColorTrafo::Transform(const KvVector& amounts)
{
    const KvVector x = NormAmounts(amounts);
    KvVector result = fWhite;
    unsigned long wtype = fWhite.GetType();
    int k = 0;
    if (fProcess)
    {
        k = std::min(std::max(fProcess->GetSrcDim(), 0), amounts.GetDim());
        KvVector process(k, fProcess->GetSrcType());
        // The process transform gets the amounts as they came in, in its own units; only the
        // overprinted inks use the normalised shares.
        for (int i = 0; i < k; ++i)
            process[i] = amounts[i];
        result = KvColorConversion(wtype, fProcess->Transform(process));
    }
    for (int i = k; i < x.GetDim(); ++i)
        OverprintInk(result, wtype, i, x[i]);
    return KvColorConversion(wtype, result);
}

// Builds the curve that makes the tone steps of one ink follow those of a reference channel, both
// taken from white to solid in Lab.
void KvMergeInk2ColorTrafo::CalcLinearization(KvTrafo* reference, int refChannel, int ownChannel)
{
    // The old curve must go first: this transform is sampled below, and ChannelAmountToColor would
    // otherwise bend the samples with it.
    fCurve.Set(nullptr, false);

    KvCurveLinearization R;
    // Without a reference the model's own process transform serves as one; with neither, R stays
    // as constructed.
    KvTrafo* ref = reference ? reference : fProcess.Get();
    if (ref)
    {
        const unsigned long type = ref->GetSrcType();
        // The default is the last channel but at most index 3: three channels give 2, four or more
        // give 3.
        if (refChannel < 0) refChannel = std::min(ref->GetSrcDim() - 1, 3);
        const KvVector solid = GetPrimaryColor(type, refChannel);
        if (solid.GetDim() == 0)
            throw KvError(3, "reference channel outside its transform", __FILE__, __LINE__);
        KvColorTrafoToCurve(R, ref, GetWhite(type), solid, kLab);
    }

    // The default is the first ink after the process channels, or ink 0 without a process
    // transform.
    if (ownChannel < 0) ownChannel = fProcess ? fProcess->GetSrcDim() : 0;
    if (ownChannel >= fInks.GetCount())
        throw KvError(3, "ink channel outside the model", __FILE__, __LINE__);
    const unsigned long own = GetSrcType();
    KvCurveLinearization O;
    KvColorTrafoToCurve(O, this, GetWhite(own), GetPrimaryColor(own, ownChannel), kLab);
    // Inverted before the reference is applied: the inverse takes out the ink's own tone response,
    // and R brings in that of the reference.
    O.Invert();
    O.ApplyLinearization(R, 0);
    fCurve.Set(new KvCurveLinearization(O), true);
}
