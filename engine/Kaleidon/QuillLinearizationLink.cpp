// The "LinearizationDeviceLink" profile kind: one tone curve per channel in the output
// tables of a link whose table is an identity of 2 points per channel.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvGrayBalanceCurves.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvTools/KvProgress.h"
#include "KvColor/KvColorValues.h"
#include "KvCore/KvSharedConstants.h"

namespace
{
constexpr int kDeltaDensity = 26;
constexpr int kDeltaISO20654 = 33;
// RefuseLimitsThatPrintPaper: each channel's own solid (beyond the grey aims' flags).
constexpr int kEachSolid = 0x10000;
// The grey-balance flags of the neutral print density target: cyan, magenta and yellow
// each to the aim's density (3) and the black to its own (4).
constexpr int kNPDCTargetFlags = 7;

bool ContainsPart(const KvString& text, const char* part)
{
    return std::string(text.c_str(), text.length()).find(part) != std::string::npos;
}

// Curve i of lin fitted smoothly through row i of x against row i of y, each row
// sorted ascending and both divided by the largest x.
void FitSortedRows(KvColorLinearization& lin, const KvMatrix& x, const KvMatrix& y)
{
    for (int i = 0; i < lin.GetDim() && i < x.Height(); ++i)
    {
        std::vector<double> a(static_cast<size_t>(x.Width())), b(a.size());
        for (int c = 0; c < x.Width(); ++c)
        {
            a[static_cast<size_t>(c)] = x(i, c);
            b[static_cast<size_t>(c)] = y(i, c);
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        const double top = a.empty() ? 0.0 : a.back();
        if (top <= 0) throw KvError(3, "a channel without tone values", "KaleidonProfiler", 0);
        KvVector va(static_cast<int>(a.size())), vb(static_cast<int>(b.size()));
        for (size_t k = 0; k < a.size(); ++k)
        {
            va(static_cast<int>(k)) = a[k] / top;
            vb(static_cast<int>(k)) = b[k] / top;
        }
        lin.GetCurve(i).CalcSmoothCurve(va, vb, 0, kCurveSamples);
    }
}

// A grey-balance linearization promises the aims its curves are computed for, as the model
// the curves were computed on prints them, at every 5 % and the tones the curves are
// computed at (without the fixed paper and solid), each within kGreyAimTolerance, the
// tolerance the correction session holds its greys to:
// - the neutral print density ("+NPDC"): the aim lightness of its greys (its one curve
//   shape for cyan, magenta and yellow gives up their a* and b*) and, with four inks or
//   more, of its blacks;
// - the full aim (G7 or TR015 alone): its greys' aim colour (Delta E in Lab) and its
//   blacks' lightness, as the correction session's;
// - the grey balance ("-GrayBalance", cyan kept at its tone value): the aim a* and b* of
//   its greys.
constexpr double kGreyAimTolerance = 0.5;
// clang-format off
const double kAimTones[] = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55,
                            60, 62.5, 65, 70, 75, 80, 85, 87.5, 90, 95};
// clang-format on
enum class GreyAim
{
    kLightness,
    kColour,
    kBalance,
};

// Whether the clips asked for move a device value the link takes (channel c of it, -1: any
// channel), or what the link gives for it: there the link follows the clip.
using ClipCut = std::function<bool(const KvVector&, int)>;

// An aim the grey curves miss. Ink limits asked for with the curves (limits: the options,
// as named; given only where the aimed tone needs more ink than they allow, or a grey
// limit moves the aim) may be what puts it out of reach: the caller's set of options, refused by name
// (3). Any other miss is a broken promise (2), naming the options that moved the curves
// once they were computed (after), as the profile edits are named.
[[noreturn]] void MissedGreyAim(const char* aim, const KvString& detail, const KvString& after,
                                const char* limits, int line)
{
    if (limits != nullptr && after.isEmpty())
        throw KvError(3,
                      KvString::printf("%s: the %s aim cannot be met within these limits: %s",
                                       limits, aim, detail.c_str())
                          .c_str(),
                      "KaleidonProfiler", line);
    QuillBrokenPromise(KvString::printf("the linearization link meets the %s aim", aim).c_str(),
                       (detail + after).c_str(), line);
}

// after names the options that changed the curves once they were computed (empty: none);
// the aim is not held where cut says a clip asked for moves the grey.
//
// The neutral print density's one curve shape is the mean of the cyan, magenta and yellow
// its searches found for each grey. The searches meet the aim lightness, but the mean of
// three inks of unequal strength need not print it: on FOGRA30 the grey at 30 prints L*
// 73.32 where the search's own mix prints the aim 72.77. No pass of the same method comes
// closer, so a grey the curves as computed (refusedAs: the options that asked for them)
// miss is refused as an aim that cannot be met (3), naming the options, the aim, the grey
// and both lightnesses, not answered as a broken promise.
void CheckGreyAim(KvTrafo& model, KvTrafo& lin, KvCalcGrayBalanceCurves& grey, const char* aim,
                  GreyAim what, const KvString& after = KvString(), const ClipCut& cut = {},
                  const char* refusedAs = nullptr, const char* limits = nullptr,
                  bool greyLimited = false)
{
    const unsigned long type = model.GetSrcType();
    if (!KvColorType::IsInkSpace(type) || type == 'RGB ') return;
    const bool black = what != GreyAim::kBalance && KvColorType::GetDim(type) >= 4;
    for (int k = 0; k < (black ? 2 : 1); ++k)
        for (double tv : kAimTones)
        {
            const KvVector x = grey.CalcTargetValues(tv, type, k == 1);
            if (cut && cut(x, -1)) continue;
            const KvVector want = KvColorConversion('Lab ', grey.CalcTargetValues(tv, 'Lab ', k == 1));
            const KvVector got = KvColorConversion('Lab ', model.Transform(lin.Transform(x)));
            const char* which = k == 1 ? "black" : "grey";
            // The limits put the aim out of reach only where the tone needs more ink than
            // they allow (or the grey limit moves the aim itself).
            const char* byLimits =
                limits != nullptr && (greyLimited || grey.NeedsMoreThanLimits(tv, k == 1))
                    ? limits
                    : nullptr;
            if (k == 1 || what == GreyAim::kLightness)
            {
                const double miss = std::fabs(got[0] - want[0]);
                if (k == 0 && refusedAs != nullptr && !(miss <= kGreyAimTolerance))
                    throw KvError(
                        3,
                        KvString::printf("%s: the %s aim cannot be met by one curve shape "
                                         "for cyan, magenta and yellow: the grey at %g prints "
                                         "L* %.2f, its aim %.2f (%.2f off, %g allowed)",
                                         refusedAs, aim, tv, got[0], want[0], miss,
                                         kGreyAimTolerance)
                            .c_str(),
                        "KaleidonProfiler", __LINE__);
                if (!(miss <= kGreyAimTolerance))
                    MissedGreyAim(aim,
                                  KvString::printf("the %s at %g prints L* %.2f, its aim %.2f",
                                                   which, tv, got[0], want[0]),
                                  after, byLimits, __LINE__);
                continue;
            }
            const double da = got[1] - want[1], db = got[2] - want[2];
            const double d = what == GreyAim::kColour ? got.Distance(want) : std::hypot(da, db);
            if (!(d <= kGreyAimTolerance))
                MissedGreyAim(aim,
                              KvString::printf("the grey at %g prints %s, %.2f from its aim %s "
                                               "(%s)",
                                               tv, got.GetString().c_str(), d,
                                               want.GetString().c_str(),
                                               what == GreyAim::kColour ? "Delta E"
                                                                        : "in a* and b*"),
                              after, byLimits, __LINE__);
        }
}

// The tone-value method promises its target: every channel's curve, printed as the
// measured curves say (measured: per channel the device value that prints a tone value),
// gives the target's tone value at every 5 % within kToneValueFitTolerance. The curves are
// a smooth fit through the chart's steps of the measured curves behind the target, and the
// fit misses between the steps: on real presses by up to 1.26 (cyan at 90 %) and 1.42 with
// the density metric, which is what the tolerance allows. The same holds for the final
// curves after the slope limits, the smoothing and the profile edits; after names the
// options that moved them. Only the clips asked for move a curve off the aim on purpose:
// where they move the value (cut) the aim is not held.
constexpr double kToneValueFitTolerance = 1.5;

// Tone values run from the paper: an ink channel's value is its tone value, an RGB
// channel's (white at its top) the rest of it. The curves and the measured curves work on
// the channel's own values.
double ChannelOfTone(unsigned long type, double tone)
{
    return type == 'RGB ' ? 1.0 - tone : tone;
}

void CheckToneValueAim(KvColorLinearization& lin, const std::vector<KvCurveLinearization>& measured,
                       KvColorLinearization& target, const char* aim, const KvString& after,
                       const ClipCut& cut = {})
{
    const unsigned long type = lin.GetSrcType();
    for (int i = 0; i < lin.GetDim() && i < static_cast<int>(measured.size()); ++i)
    {
        const KvCurveLinearization& printed = measured[static_cast<size_t>(i)];
        for (double tv : kAimTones)
        {
            const double x = ChannelOfTone(type, tv / 100.0);
            if (cut)
            {
                KvVector device = GetWhite(type);
                device[i] = x * KvColorType::GetRange(type);
                if (cut(device, i)) continue;
            }
            const double want = 100.0 * target.GetCurve(i).Linearize(tv / 100.0);
            const double got =
                100.0 * ChannelOfTone(type, printed.DeLinearize(lin.GetCurve(i).Linearize(x)));
            const double miss = std::fabs(got - want);
            if (!(miss <= kToneValueFitTolerance))
                QuillBrokenPromise(
                    KvString::printf("the linearization link meets the %s aim", aim).c_str(),
                    (KvString::printf("%s prints the tone value %.2f at %g where %.2f "
                                      "is aimed at (%.2f off, %g allowed)",
                                      KvColorType::ChannelText(type, i).c_str(), got, tv, want,
                                      miss, kToneValueFitTolerance) +
                     after)
                        .c_str(),
                    __LINE__);
        }
    }
}

// The device value the curve of a channel gives at x (its own value, 0 .. 1) to print the
// target's tone value there, as the measured curve of the channel says.
double AimedValue(unsigned long type, const KvCurveLinearization& printed,
                  const KvCurveLinearization& target, double x)
{
    return printed.Linearize(ChannelOfTone(type, target.Linearize(ChannelOfTone(type, x))));
}

// The smooth fit through the chart's steps alone misses the aim between them where a chart
// has few steps a channel (4 of them: 1.90 off at 45 %), and near the solid where a falling
// increase asks for a steep curve. A curve that misses an aim tone by more than the tolerance
// is fitted again through its aimed values at the chart's steps (x: the chart's device values)
// and at every aim tone, its ends kept: it meets the aim at those tones and rises between them
// as the aim does. Curves that meet the aim stay as fitted.
void HoldToneValueAim(KvColorLinearization& lin, const std::vector<KvCurveLinearization>& measured,
                      KvColorLinearization& target, const KvMatrix& x)
{
    const unsigned long type = lin.GetSrcType();
    for (int i = 0; i < lin.GetDim() && i < static_cast<int>(measured.size()) && i < x.Height();
         ++i)
    {
        KvCurveLinearization& curve = lin.GetCurve(i);
        const KvCurveLinearization& printed = measured[static_cast<size_t>(i)];
        const KvCurveLinearization& aim = target.GetCurve(i);
        bool misses = false;
        for (double tv : kAimTones)
        {
            const double at = ChannelOfTone(type, tv / 100.0);
            const double got = ChannelOfTone(type, printed.DeLinearize(curve.Linearize(at)));
            misses = misses || !(std::fabs(100.0 * got - 100.0 * aim.Linearize(tv / 100.0)) <=
                                 kToneValueFitTolerance);
        }
        if (!misses) continue;
        double top = 0.0;
        for (int c = 0; c < x.Width(); ++c)
            top = std::max(top, x(i, c));
        if (!(top > 0.0)) continue;
        std::set<double> points = {0.0, 1.0};
        for (int c = 0; c < x.Width(); ++c)
            points.insert(x(i, c) / top);
        for (double tv : kAimTones)
            points.insert(ChannelOfTone(type, tv / 100.0));
        const double lo = curve.Linearize(0.0), hi = curve.Linearize(1.0);
        std::vector<double> ys;
        for (const double px : points)
        {
            ys.push_back(px <= 0.0   ? lo
                         : px >= 1.0 ? hi
                                     : std::clamp(AimedValue(type, printed, aim, px), lo, hi));
        }
        std::sort(ys.begin(), ys.end());
        const int n = static_cast<int>(points.size());
        KvVector vx(n), vy(n);
        int k = 0;
        for (const double px : points)
        {
            vx[k] = px;
            vy[k] = ys[static_cast<size_t>(k)];
            ++k;
        }
        curve.CalcSmoothCurve(vx, vy, 0, kCurveSamples);
    }
}

// Channel limits ("InkLimitChannel", in ink order) under which the CMY solid (flags bits 0-1)
// or the black solid (bit 2) prints the paper's colour, while the model's full solid does
// not: the limits leave the grey balance no tone to balance toward (the grey-balance curves
// would fail blaming the data). Refused naming the limits and the solid they leave.
// kEachSolid: each channel's own solid, whose colour differences from the paper the tone-value
// method measures (a solid of the paper's colour leaves it no tone to measure).
void RefuseLimitsThatPrintPaper(QuillProfiler& profiler, KvTrafo& model, const KvVector& limits,
                                int flags)
{
    const unsigned long type = model.GetSrcType();
    const int n = model.GetSrcDim();
    if (type == 'RGB ') return;
    const auto limitOf = [&](int c) { return c < limits.GetDim() ? limits[c] : 100.0; };
    const auto lab = [&](const KvVector& device)
    { return KvColorConversion('Lab ', model.Transform(device)); };
    const KvVector paper = lab(GetWhite(type));
    const double apart = KvCalcGrayBalanceCurves::kMissedSearch;
    if ((flags & kEachSolid) != 0)
        for (int c = 0; c < n; ++c)
        {
            KvVector full = GetWhite(type);
            full[c] = 100.0;
            KvVector limited = GetWhite(type);
            limited[c] = std::min(limitOf(c), 100.0);
            if (!(limited[c] < 100.0)) continue;
            const KvVector at = lab(limited), solid = lab(full);
            if (paper.Distance(at) >= apart || !(paper.Distance(solid) >= apart)) continue;
            throw KvError(
                3,
                KvString::printf("\"InkLimitChannel\" %s: the solid of %s at its limit %g "
                                 "prints L* %.1f a* %.1f b* %.1f, the paper's colour (L* %.1f "
                                 "a* %.1f b* %.1f; its full solid prints L* %.1f): the limit "
                                 "leaves the tone values of \"LinearizationType\" %s no tone "
                                 "to measure",
                                 profiler.GetOption("InkLimitChannel", "", false).c_str(),
                                 KvColorType::ChannelText(type, c).c_str(), limited[c], at[0],
                                 at[1], at[2], paper[0], paper[1], paper[2], solid[0],
                                 profiler.GetOption("LinearizationType", "0", false).c_str())
                    .c_str(),
                "KaleidonProfiler", __LINE__);
        }
    if (n < 3) return;
    for (const bool black : {false, true})
    {
        if ((black ? (flags & 4) == 0 || n < 4 : (flags & 3) == 0)) continue;
        KvVector full = black ? GetWhite(type) : GetBlack(type, 3);
        if (black) full[3] = 100.0;
        KvVector limited = full;
        bool below = false;
        for (int c = black ? 3 : 0; c < (black ? 4 : 3); ++c)
        {
            limited[c] = std::min(limitOf(c), full[c]);
            below = below || limited[c] < full[c];
        }
        if (!below) continue;
        const KvVector at = lab(limited), solid = lab(full);
        if (paper.Distance(at) >= apart || !(paper.Distance(solid) >= apart)) continue;
        throw KvError(3,
                      KvString::printf("\"InkLimitChannel\" %s: the %s solid at the limits "
                                       "(%s) prints L* %.1f a* %.1f b* %.1f, the paper's colour "
                                       "(L* %.1f a* %.1f b* %.1f; the full solid prints L* %.1f): "
                                       "the limits leave no %s for the grey balance",
                                       profiler.GetOption("InkLimitChannel", "", false).c_str(),
                                       black ? "black" : "CMY", limited.GetString().c_str(), at[0],
                                       at[1], at[2], paper[0], paper[1], paper[2], solid[0],
                                       black ? "black" : "CMY grey")
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
}

// The clips of the profile edits asked for ("ClipMinInValues" .. "ClipOutValuesMode", made
// as the edits make them): a cut the caller asks for, which the link follows.
class ClipsAsked
{
public:
    ClipsAsked(QuillProfiler& profiler, unsigned long type)
    {
        const auto numbers = [&](const char* key)
        {
            return profiler.GetOption(key, KvString(), false).isEmpty()
                       ? KvVector()
                       : profiler.GetNumbersOption(key, KvString(), false);
        };
        const KvVector minIn = numbers("ClipMinInValues"), maxIn = numbers("ClipMaxInValues");
        if (minIn.GetDim() > 0 || maxIn.GetDim() > 0)
            fIn.Set(NewClippingLinearization(
                        type, minIn, maxIn,
                        profiler.GetIntegerOption("ClipInValuesMode", "0", false) & 15),
                    true);
        const KvVector minOut = numbers("ClipMinOutValues"), maxOut = numbers("ClipMaxOutValues");
        if (minOut.GetDim() > 0 || maxOut.GetDim() > 0)
        {
            long mode = profiler.GetIntegerOption("ClipOutValuesMode", "0", false);
            if ((mode & 0x100) != 0) mode |= type == 'RGB ' ? 0x20 : 0x10;
            fOut.Set(NewClippingLinearization(type, minOut, maxOut, mode), true);
        }
    }
    // Whether a clip moves channel c (-1: any) of x, or of what lin gives for x.
    bool Moves(KvTrafo& lin, const KvVector& x, int c) const
    {
        const double step = kMovedShare * KvColorType::GetRange(x.GetType());
        const auto moved = [&](KvColorLinearization& clip, const KvVector& v)
        {
            const KvVector y = clip.Transform(v);
            for (int i = 0; i < v.GetDim() && i < y.GetDim(); ++i)
                if ((c < 0 || i == c) && std::fabs(y[i] - v[i]) > step) return true;
            return false;
        };
        return (!fIn.IsNull() && moved(*fIn, x)) ||
               (!fOut.IsNull() && moved(*fOut, lin.Transform(x)));
    }
    bool Any() const { return !fIn.IsNull() || !fOut.IsNull(); }

private:
    // A clip curve of 1024 points reproduces a value it leaves within this share of the range.
    static constexpr double kMovedShare = 0.0005;
    KvSmartPtr<KvColorLinearization> fIn, fOut;
};

// The device channel of ink i under a channel order (none: the ink's own).
int DeviceChannel(const KvChannelOrderTrafo* order, int i)
{
    return order != nullptr && i < order->GetCount() ? order->GetEntry(i) : i;
}

// The curves of lin moved from ink order to the device channels of order (back: the other
// way).
void ReorderCurves(KvColorLinearization& lin, const KvChannelOrderTrafo* order, bool back)
{
    if (order == nullptr) return;
    std::vector<KvCurveLinearization> curves;
    for (int i = 0; i < lin.GetDim(); ++i)
        curves.push_back(lin.GetCurve(i));
    for (int i = 0; i < lin.GetDim(); ++i)
    {
        const int d = DeviceChannel(order, i);
        if (d < 0 || d >= lin.GetDim()) continue;
        if (back)
            lin.GetCurve(i) = curves[static_cast<size_t>(d)];
        else
            lin.GetCurve(d) = curves[static_cast<size_t>(i)];
    }
}

// The curves of measured tone values and those of a reference profile limit no ink: channel
// limits asked for are refused by name (the grey balance and the tone-value methods keep them).
void RefuseChannelLimits(QuillProfiler& profiler)
{
    QuillRefuseUnkeptChannelLimits(profiler.GetOption("InkLimitChannel", "", false).c_str(), false,
                                   "LinearizationDeviceLink",
                                   "the grey balance or the tone-value method of their "
                                   "\"LinearizationType\" (no \"RefProfile\"), not measured "
                                   "\"Curves\" or a reference's");
}

// The tone-value method keeps one limit a channel of ink data: limits of another channel
// count, or any on RGB values (which carry no ink), would be dropped.
void RefuseToneMethodLimits(QuillProfiler& profiler, const KvVector& inkLimits, unsigned long dType)
{
    // Limits of another channel count are no limits to this method: one asked for
    // (below 100) is refused by name rather than dropped.
    if (inkLimits.GetDim() != KvColorType::GetDim(dType) && inkLimits.GetDim() > 0 &&
        inkLimits.Min() < 100.0)
        throw KvError(3,
                      KvString::printf("\"InkLimitChannel\" %s: %d limits for the %d "
                                       "channels of the data; the tone-value method of "
                                       "\"LinearizationType\" takes one limit a channel",
                                       profiler.GetOption("InkLimitChannel", "", false).c_str(),
                                       inkLimits.GetDim(), KvColorType::GetDim(dType))
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    // RGB values carry no ink: the curves end where the measurements do, and a limit
    // asked for would be dropped.
    if (dType == 'RGB ')
        QuillRefuseUnkeptChannelLimits(profiler.GetOption("InkLimitChannel", "", false).c_str(),
                                       false, "LinearizationDeviceLink",
                                       "ink data: the chart's device values are 'RGB', "
                                       "which take no ink limits");
}
} // namespace

void QuillProfiler::RefuseLinearizationLinkLimits()
{
    const KvString limits = GetOption("InkLimitChannel", "", false);
    if (limits.isEmpty()) return;
    const KvString type = GetOption("LinearizationType", "0", false);
    if (ContainsPart(type, "G7") || ContainsPart(type, "TR015")) return;
    if (type == "Curves" || !GetOption("RefProfile", "", false).isEmpty())
        return RefuseChannelLimits(*this);
    // The tone-value method reads the chart's device values, or with a profile given the
    // patches of its device (known once the profile is read).
    if (mDCSData.Width() == 0 || !GetOption("SrcProfile", "", false).isEmpty() ||
        !GetOption("DstProfile", "", false).isEmpty())
        return;
    KvVector inkLimits;
    inkLimits.SetString(limits);
    RefuseToneMethodLimits(*this, inkLimits, mDCSData.GetType());
}

void QuillProfiler::CalcLinearizationDeviceLinkProfile(KvProgress* progress)
{
    // The link keeps paper and ink ranges: a clip that moves the paper is refused before
    // the work. The tone aims and the clipped top read an output clip as ink, which an RGB
    // channel is not: an RGB link takes no output clip.
    const unsigned long dataType = mDCSData.GetType();
    QuillRefuseClipsOfPaper(*this, dataType, dataType, "linearization link", true);
    if (dataType == 'RGB ')
        for (const auto& [key, most] : {std::pair<const char*, bool>("ClipMinOutValues", false),
                                        std::pair<const char*, bool>("ClipMaxOutValues", true)})
        {
            const KvString text = GetOption(key, KvString(), false);
            if (text.isEmpty()) continue;
            const KvVector v = GetNumbersOption(key, KvString(), false);
            if (v.GetDim() == 0 || (most ? !(v.Min() < 1.0) : !(v.Max() > 0.0))) continue;
            throw KvError(3,
                          KvString::printf("\"%s\" %s: a linearization link of RGB data takes "
                                           "no output clip (its tone aims are ink)",
                                           key, text.c_str())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        }

    // 1. Data.
    KvMatrix d = mDCSData, p = mPCSData, adaptation;
    KvICCProfileAuto profile;
    KvSubProgress sub(progress, 0.0, 1.0);
    ProcessDataOptions(d, p, adaptation, &sub);
    if (KvColorType::IsCIESpace(p.GetType()) && !KvColorType::IsSpectralSpace(p.GetType()) &&
        p.Width() > 0)
    {
        KvCIETrafo toLab(p.GetType(), 'Lab ');
        p = toLab.TransformMatrix(p, nullptr);
    }

    // 2. Ink limits.
    KvVector inkLimits;
    inkLimits.SetString(GetOption("InkLimitChannel", "100 100 100 100", true));
    inkLimits.SetType(KvColorType::Dim2InkSpace(inkLimits.GetDim()));

    // 3. Model.
    KvSmartPtr<KvTrafo> s(GetOptionProfileTrafo("SrcProfile", 3, kGridKeep), true);
    if (!s.IsNull() && s->GetSrcType() != s->GetDstType(s->GetSrcType())) s.Set(nullptr, false);
    KvSmartPtr<KvTrafo> t(GetOptionProfileTrafo("DstProfile", 3, kGridKeep), true);
    KvSmartPtr<KvTrafo> model;
    if (!t.IsNull())
    {
        if (!s.IsNull())
        {
            KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
            chain->AddBack(s.Get(), false);
            chain->AddBack(t.Get(), false);
            model.Set(chain.Get(), false);
        }
        else
            model = t;
        if (d.Width() > 0) model.Set(NewOptimizedColorTrafo(model.Get(), d, p), true);
        d = KvCalcLinearizationPatches(model->GetSrcType(), 0);
        p = model->TransformMatrix(d, nullptr);
    }

    // 4., 5. The curves by method. The grey balance and the TVI method keep the ink
    // limits: the link promises them.
    KvSmartPtr<KvColorLinearization> lin(new KvColorLinearization(d.GetType()), true);
    KvVector keptLimits;
    // The check of the aim the curves were computed for, made again on the final curves:
    // after names the options that changed them.
    std::function<void(KvColorLinearization&, const KvString&, const ClipCut&)> checkAim;
    // Fits the curves through the aim again after the slope limits and the smoothing moved
    // them (set where the aim can be refitted).
    std::function<void(KvColorLinearization&)> holdAim;
    // Channels a limit of 0 switches off: their curves are held at 0 as the last step.
    std::vector<int> off;
    // The aim holdAim keeps, as a refusal names it.
    KvString aimName = "tone-value aim";
    const KvString type = GetOption("LinearizationType", "0", false);
    const bool g7 = ContainsPart(type, "G7");
    if (g7 || ContainsPart(type, "TR015"))
    {
        if (model.IsNull())
        {
            // The grey balance reads the greys of a model of the data: each ink must be
            // told apart in them as a printer's chart must (lone tints of 30 % beside solid
            // greys printed cyan at half strength).
            KvCheckChannelsVaryApart(d, "profiler data: device set", false);
            model.Set(NewColorInterpolationTrafo(d, p, 0, 0, nullptr), true);
        }
        KvCheckGreyInks(model->GetSrcType(), "profiler data: device set");
        // The aims name cyan, magenta, yellow and black: under a "ChannelOrder" the curves
        // are computed on the model seen in ink order and moved to the device channels after.
        KvSmartPtr<KvChannelOrderTrafo> order(NewChannelOrderTrafo(), true);
        KvVector greyLimits = inkLimits;
        if (!order.IsNull())
        {
            KvSmartPtr<KvTrafoList> inks(new KvTrafoList(), true);
            inks->AddBack(new KvDefaultColorTrafo(model->GetSrcType(), 0), true);
            inks->AddBack(order.Get(), false);
            inks->AddBack(model.Get(), false);
            model.Set(inks.Get(), false);
            for (int i = 0; i < greyLimits.GetDim(); ++i)
            {
                const int c = DeviceChannel(order.Get(), i);
                if (c >= 0 && c < inkLimits.GetDim()) greyLimits[i] = inkLimits[c];
            }
        }
        const KvString prefix = g7 ? "G7" : "TR015";
        // Channel limits that leave a solid printing the paper's colour leave the grey
        // balance nothing to balance toward, though the data's own solid is darker: refused
        // naming the limits. The CMY solid is balanced by every aim but the black curve's,
        // the black solid by the full aim and the lightness aim.
        const int greyFlags = type == prefix + "-GrayBalance"        ? 1
                              : type == prefix + "-GrayBalance+NPDC" ? 14
                              : type == prefix + "-NPDC-Target"      ? kNPDCTargetFlags
                                                                     : 0xFFFF;
        RefuseLimitsThatPrintPaper(*this, *model, greyLimits, greyFlags);
        const auto gray = std::make_shared<KvCalcGrayBalanceCurves>(model.Get(), false);
        gray->SetLimits(GetNumberOption("LinearizationReduceGrayLimit", "0", false), greyLimits);
        keptLimits = inkLimits;
        gray->Init(g7 ? 0 : 1);
        const char* aim = nullptr;
        GreyAim what = GreyAim::kColour;
        int flags = 0;
        if (type == prefix + "-GrayBalance")
        {
            flags = 1;
            gray->CalcCurves(lin.Get(), 1);
            aim = g7 ? "G7 grey balance" : "TR015 grey balance";
            what = GreyAim::kBalance;
        }
        else if (type == prefix + "-GrayBalance+NPDC")
        {
            flags = 14;
            gray->CalcCurves(lin.Get(), 14);
            aim = g7 ? "G7 neutral print density" : "TR015 neutral print density";
            what = GreyAim::kLightness;
        }
        else if (type == prefix + "-NPDC-Target")
        {
            // The aim curves alone (tone value to neutral density / 10) are no correction:
            // as a link they printed every solid at about 13 %. The link is the correction
            // that makes the press meet the neutral print density aim: each of cyan, magenta
            // and yellow and the black on its own, checked on the aim as the other forms are.
            flags = kNPDCTargetFlags;
            gray->CalcCurves(lin.Get(), flags);
            aim = g7 ? "G7 neutral print density target" : "TR015 neutral print density target";
        }
        else
        {
            gray->CalcCurves(lin.Get(), 0);
            aim = g7 ? "G7" : "TR015";
        }
        if (aim != nullptr)
        {
            // The smooth fit through the searched tones misses the aim between them by up
            // to about the tolerance: the curves are corrected at the tones the aim is held.
            gray->RefineCurves(lin.Get(), flags,
                               KvVector(static_cast<int>(std::size(kAimTones)), 0, kAimTones),
                               kGreyAimTolerance / 2);
            // The options the curves were computed for, named by a refusal of their aim.
            KvString asked = KvString::printf("\"LinearizationType\" %s", type.c_str());
            bool limited = false;
            bool greyLimited = false;
            if (inkLimits.GetDim() > 0 && inkLimits.Min() < 100.0)
            {
                asked += KvString::printf(" with \"InkLimitChannel\" %s",
                                          GetOption("InkLimitChannel", "", false).c_str());
                limited = true;
            }
            if (GetNumberOption("LinearizationReduceGrayLimit", "0", false) > 0.0)
            {
                asked += KvString::printf(
                    " with \"LinearizationReduceGrayLimit\" %s",
                    GetOption("LinearizationReduceGrayLimit", "", false).c_str());
                limited = true;
                greyLimited = true;
            }
            CheckGreyAim(*model, *lin, *gray, aim, what, KvString(), {},
                         what == GreyAim::kLightness ? asked.c_str() : nullptr,
                         limited ? asked.c_str() : nullptr, greyLimited);
            // The slope limits and the smoothing move the curves off the tones refined
            // here: they are refined at those tones again (in ink order).
            holdAim = [gray, flags, order](KvColorLinearization& curves)
            {
                ReorderCurves(curves, order.Get(), true);
                gray->RefineCurves(&curves, flags,
                                   KvVector(static_cast<int>(std::size(kAimTones)), 0, kAimTones),
                                   kGreyAimTolerance / 2);
                ReorderCurves(curves, order.Get(), false);
            };
            aimName = KvString(aim) + " aim";
            // The same aim on the final curves (below), read in ink order.
            checkAim = [model, gray, aim, what, order](KvColorLinearization& final,
                                                       const KvString& after, const ClipCut& cut)
            {
                if (order.IsNull())
                {
                    CheckGreyAim(*model, final, *gray, aim, what, after, cut);
                    return;
                }
                KvSmartPtr<KvColorLinearization> inks(new KvColorLinearization(final.GetSrcType()),
                                                      true);
                inks->SetDim(final.GetDim());
                for (int i = 0; i < final.GetDim(); ++i)
                    inks->GetCurve(i) = final.GetCurve(i);
                ReorderCurves(*inks, order.Get(), true);
                ClipCut device;
                if (cut)
                    device = [&](const KvVector& x, int c)
                    { return cut(order->Transform(x), c < 0 ? c : DeviceChannel(order.Get(), c)); };
                CheckGreyAim(*model, *inks, *gray, aim, what, after, device);
            };
        }
        ReorderCurves(*lin, order.Get(), false);
    }
    else if (type == "Curves")
    {
        RefuseChannelLimits(*this);
        // One measured tone value per device channel and patch: colours (three CIE
        // values) give no curve of their own for each channel.
        if (KvColorType::IsCIESpace(p.GetType()) || p.Height() < lin->GetDim() ||
            p.Width() != d.Width())
            throw KvError(3,
                          KvString::printf("LinearizationType \"Curves\": the measurements "
                                           "hold %d %s values per patch, the curves need a tone "
                                           "value for each of the %d device channels",
                                           p.Height(),
                                           KvColorType::IsCIESpace(p.GetType()) ? "colour" : "tone",
                                           lin->GetDim())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        FitSortedRows(*lin, d, p);
    }
    else if (KvSmartPtr<KvTrafo> ref(GetOptionProfileTrafo("RefProfile", 3, kGridKeep), true);
             !ref.IsNull())
    {
        RefuseChannelLimits(*this);
        // The reference reads the chart's device values: one of another device type read
        // CMYK values as R, G, B and gave curves of nothing printed.
        if (ref->GetSrcType() != d.GetType() || ref->GetSrcDim() != d.Height())
            throw KvError(10,
                          KvString::printf("RefProfile: a profile of '%s' device values (%d "
                                           "channels), the chart's are '%s' (%d channels)",
                                           KvColorType::GetName(ref->GetSrcType()).c_str(),
                                           ref->GetSrcDim(),
                                           KvColorType::GetName(d.GetType()).c_str(), d.Height())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        KvCalcRefColorLinearization(d, p, d, ref->TransformMatrix(d, nullptr)).CalcCurves(lin.Get());
    }
    else
    {
        // The TVI method: target curves, then the measured curves behind them.
        const unsigned long dType = d.GetType();
        KvSmartPtr<KvColorLinearization> tvi(new KvColorLinearization(dType), true);
        RefuseToneMethodLimits(*this, inkLimits, dType);
        if (inkLimits.GetDim() != KvColorType::GetDim(dType)) inkLimits = GetBlack(dType, 0);
        // A limit of 0 switches its channel off, as the ink-limit link holds it; the
        // calculator reads 0 as a limit of its own choosing, so the channel is computed to
        // its full ramp (its curve is dropped) and left out of the aim.
        KvVector calcLimits = inkLimits;
        for (int i = 0; i < inkLimits.GetDim() && dType != 'RGB '; ++i)
            if (inkLimits[i] == 0.0)
            {
                off.push_back(i);
                calcLimits[i] = KvColorType::GetMaxValue(dType, i);
            }
        const ClipCut offCut = [off](const KvVector&, int c)
        { return std::find(off.begin(), off.end(), c) != off.end(); };
        const KvString t50 = GetOption("LinearizationTVI", "0 0 0 0", true);
        const KvString t25 = GetOption("LinearizationTVI25", "", false);
        const KvString t75 = GetOption("LinearizationTVI75", "", false);
        for (int i = 0; i < tvi->GetDim(); ++i)
        {
            KvVector tones, increases;
            QuillTVITarget(t50, t25, t75,
                           GetOption(KvString::printf("LinearizationTVIChannel%d", i), "", false),
                           i, tones, increases);
            KvCalcColorLinearization::SetTVICurve(tvi.Get(), i, tones, increases);
        }
        const int difference = type == "Density"    ? kDeltaDensity
                               : type == "ISO20654" ? kDeltaISO20654
                                                    : static_cast<int>(type.atol());
        // The colour differences of a channel limited to a solid of the paper's colour
        // measure no tone: refused naming the limit, as the grey aims refuse theirs.
        if (type == "ISO20654" && inkLimits.Min() < 100.0 && KvColorType::IsCIESpace(p.GetType()) &&
            p.Width() == d.Width())
        {
            if (model.IsNull()) model.Set(NewColorInterpolationTrafo(d, p, 0, 0, nullptr), true);
            RefuseLimitsThatPrintPaper(*this, *model, calcLimits, kEachSolid);
        }
        KvCalcInkLimitColorLinearization calc(d, p, calcLimits);
        keptLimits = inkLimits;
        calc.SetColorDifference(static_cast<eKvColorDifference>(difference));
        calc.CalcCurves(lin.Get());
        std::vector<KvCurveLinearization> measured;
        for (int i = 0; i < lin->GetDim(); ++i)
            measured.push_back(lin->GetCurve(i));
        KvSmartPtr<KvColorLinearization> target(new KvColorLinearization(dType), true);
        for (int i = 0; i < tvi->GetDim(); ++i)
            target->GetCurve(i) = tvi->GetCurve(i);
        // The targets run on tone values; an RGB channel's values run the other way (its
        // white at the top), so its target is turned into the channel's own values first: an
        // increase of the tone value darkens the ramp as it does on an ink.
        if (dType == 'RGB ')
            for (int i = 0; i < tvi->GetDim(); ++i)
            {
                KvCurveLinearization& curve = tvi->GetCurve(i);
                const KvCurveLinearization tones = curve;
                const int n = std::max(tones.GetDim(), 2);
                KvVector samples(n, 0, 0.0);
                for (int k = 0; k < n; ++k)
                    samples[k] = 1.0 - tones.Linearize(1.0 - static_cast<double>(k) / (n - 1));
                curve.SetInterpolationCurve(samples);
            }
        tvi->ApplyLinearization(lin.Get());
        for (int i = 0; i < lin->GetDim(); ++i)
            lin->GetCurve(i) = tvi->GetCurve(i);
        const KvMatrix m = lin->TransformMatrix(d, nullptr);
        FitSortedRows(*lin, d, m);
        HoldToneValueAim(*lin, measured, *target, d);
        CheckToneValueAim(*lin, measured, *target, "tone value", KvString(), offCut);
        holdAim = [measured, target, d](KvColorLinearization& curves)
        { HoldToneValueAim(curves, measured, *target, d); };
        checkAim = [measured, target, offCut](KvColorLinearization& final, const KvString& after,
                                              const ClipCut& cut)
        {
            CheckToneValueAim(final, measured, *target, "tone value", after,
                              [&](const KvVector& x, int c)
                              { return offCut(x, c) || (cut && cut(x, c)); });
        };
    }

    // 6. A same-type transform after the curves: the aim is held in the frame of the
    // curves computed, which the source profile leaves.
    if (!s.IsNull())
    {
        checkAim = nullptr;
        holdAim = nullptr;
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
        chain->AddBack(lin.Get(), false);
        chain->AddBack(s.Get(), false);
        lin.Set(NewCurveTrafoToLinearization(chain.Get()), true);
    }

    // 7. Slopes and smoothing.
    const double minSlope = GetNumberOption("LinearizationMinSlope", "0", true);
    const double maxSlope = GetNumberOption("LinearizationMaxSlope", "100", true);
    KvCalcColorLinearization::LimitSlope(lin.Get(), minSlope, maxSlope);
    const double smoothing = GetNumberOption("LinearizationSmoothing", "0", false) * 0.01;
    if (smoothing > 0) KvCalcColorLinearization::Smooth(lin.Get(), smoothing);
    // The aim outranks the smoothing: a curve the edits moved off it is fitted through it
    // again. The slope limits stay bounds the refit keeps; where the aim needs a steeper or
    // flatter curve than they allow, the two options conflict and are named together.
    const bool slopes = minSlope > 0.0 || maxSlope < 100.0;
    if (holdAim && checkAim && (slopes || smoothing > 0))
    {
        holdAim(*lin);
        if (slopes) KvCalcColorLinearization::LimitSlope(lin.Get(), minSlope, maxSlope);
        try
        {
            checkAim(*lin, KvString(), {});
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 2) throw;
            const std::string text = e.GetMessage() != nullptr ? e.GetMessage() : "";
            if (slopes)
                throw KvError(3,
                              KvString::printf("\"LinearizationMinSlope\" %g and "
                                               "\"LinearizationMaxSlope\" %g leave no curve that "
                                               "meets the %s (%s); widen the slope "
                                               "limits or leave them out",
                                               minSlope, maxSlope, aimName.c_str(), text.c_str())
                                  .c_str(),
                              "KaleidonProfiler", __LINE__);
            throw KvError(3,
                          KvString::printf("\"LinearizationSmoothing\" %s leaves no curve "
                                           "that meets the %s (%s); smooth less or leave it "
                                           "out",
                                           GetOption("LinearizationSmoothing", "", false).c_str(),
                                           aimName.c_str(), text.c_str())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        }
    }
    // The final curves still meet the aim, or the call names the aim and the options that
    // moved them off it.
    if (checkAim)
    {
        KvString after;
        for (const char* key :
             {"LinearizationSmoothing", "LinearizationMinSlope", "LinearizationMaxSlope"})
        {
            const KvString value = GetOption(key, "", false);
            const double none = std::string(key) == "LinearizationMaxSlope" ? 100.0 : 0.0;
            if (value.isEmpty() || GetNumberOption(key, "", false) == none) continue;
            after += KvString::printf("%s\"%s\" %s", after.isEmpty() ? ", after " : " and ", key,
                                      value.c_str());
        }
        if (!after.isEmpty()) checkAim(*lin, after, {});
        // The profile edits change the link's tables after this: the aim holds on the final
        // link as well, wherever the clips asked for leave the values (a clip is a cut the
        // caller asks for: above "ClipMaxInValues" the link gives what it gives at the clip).
        // The check runs within the calculation that made the link (its record lives there).
        KvSmartPtr<KvColorLinearization> built = lin;
        QuillKeepPromise(
            [checkAim, profiler = this, built](const KvICCProfile& final)
            {
                const auto clips = std::make_shared<ClipsAsked>(*profiler, built->GetSrcType());
                KvSmartPtr<KvTrafoList> chain(final.NewLutTrafo('A2B0'), true);
                if (chain.IsNull() || chain->GetSrcType() != built->GetSrcType()) return;
                KvSmartPtr<KvColorLinearization> curves(NewCurveTrafoToLinearization(chain.Get()),
                                                        true);
                if (curves.IsNull()) return;
                ClipCut cut;
                if (clips->Any())
                    cut = [&](const KvVector& x, int c) { return clips->Moves(*built, x, c); };
                checkAim(*curves, KvString(), cut);
            });
    }

    for (const int c : off)
        lin->GetCurve(c).SetInterpolationCurve(KvVector(2, 0, 0.0, 0.0));

    // 8.-10.
    SetTargDataTag(profile, d, p, GetIntegerOption("SaveProfilerData", "0", false) & 12);
    SetStandardTags(profile);
    profile.Fill(nullptr, nullptr, lin.Get(), 2, 256, 256, &sub);
    if (KvColorType::IsDeviceSpace(d.GetType()) && KvColorType::IsCIESpace(p.GetType()))
    {
        KvSmartPtr<KvTrafo> forward(NewColorInterpolationTrafo(d, p, 1, 0, nullptr), true);
        AddColorantTableTag(profile, nullptr, forward.Get(), false);
        AddColorantTableTag(profile, nullptr, forward.Get(), true);
    }
    // The curves end at the limits they were computed for; a same-type transform after
    // them moves the solids where it prints them.
    QuillCheckLinearizationPromise(profile, keptLimits,
                                   ClippedTop(keptLimits, KvColorType::GetDim(d.GetType())),
                                   s.IsNull() && keptLimits.GetDim() > 0 && d.GetType() != 'RGB ');
    mProfile = profile;
}
