#include "KvColor/MeasCo/MeasCoToneValue.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvPrimaries.h"
#include "KvColor/MeasCo/MeasCoRemove.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvGrayBalanceCurves.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvTools/KvProgress.h"

namespace
{
const int kCurvePoints = 256;
// Colour difference mode "Delta-ISO20654".
const int kDeltaISO20654 = 33;
// Model options: the method in the low byte, 0x400 keeps spectra.
const long kModelAuto = 0;
const long kModelMethod1 = 1;
const long kModelSpectral = 0x401;

[[noreturn]] void FailToneValue(unsigned long code, const KvString& message, int line)
{
    throw KvError(code, message.c_str(), __FILE__, line);
}

KvTrafo* Model(const KvMatrix& device, const KvMatrix& measured, long method)
{
    return NewColorInterpolationTrafo(device, measured, method, 0, nullptr);
}

// The grey aims name cyan, magenta, yellow and black, and the grey-balance curves take
// them as the first channels; a chart may carry them in any order, and spot inks among
// them. The channels in ink order — cyan, magenta, yellow (and black for four inks or
// more) as the chart's solids show them, by the rule every road uses (the first four
// where they show the inks, else the solids nearest each ink), then the others as they
// come — or empty when the chart is in that order already or its inks are not told
// apart. A chart taken in this order gives the same curves per ink whatever the order of
// its columns.
std::vector<int> InkOrder(const KvMatrix& device, const KvMatrix& measured)
{
    const int n = device.Height();
    if (n < 3 || !KvColorType::IsInkSpace(device.GetType()) || device.Width() == 0) return {};
    int ink[4] = {-1, -1, -1, -1};
    GetDataToInks(device, measured, ink[0], ink[1], ink[2], ink[3]);
    std::vector<int> order(ink, ink + (n >= 4 ? 4 : 3));
    std::vector<bool> taken(static_cast<size_t>(n), false);
    for (int ch : order)
    {
        if (ch < 0 || ch >= n || taken[static_cast<size_t>(ch)]) return {};
        taken[static_cast<size_t>(ch)] = true;
    }
    for (int ch = 0; ch < n; ++ch)
        if (!taken[static_cast<size_t>(ch)]) order.push_back(ch);
    for (int i = 0; i < n; ++i)
        if (order[static_cast<size_t>(i)] != i) return order;
    return {};
}

// The device values with row i taken from row order[i].
KvMatrix Reordered(const KvMatrix& device, const std::vector<int>& order)
{
    KvMatrix result(device);
    for (size_t i = 0; i < order.size(); ++i)
        result.SetRowVector(static_cast<int>(i), device.GetRowVector(order[i]));
    return result;
}

// The device values in ink order put back into the chart's columns: row order[i] taken
// from row i.
KvMatrix Restored(const KvMatrix& inks, const std::vector<int>& order)
{
    KvMatrix result(inks);
    for (size_t i = 0; i < order.size(); ++i)
        result.SetRowVector(order[i], inks.GetRowVector(static_cast<int>(i)));
    return result;
}

// The chart's channel that stands at position i of the ink order.
int ChartChannel(const std::vector<int>& order, int i)
{
    return i >= 0 && static_cast<size_t>(i) < order.size() ? order[static_cast<size_t>(i)] : i;
}

// What a corrected chart promises: its greys meet the grey-balance aim within
// kGreyAimTolerance (Delta E in Lab; the black tones in L*), its single-ink ramps the
// linear ISO 20654 tone value within kToneValueTolerance (percent). The promise holds at
// every tone, so it is checked on a fine set: every 5 % and the tones the curves are
// computed at, without the paper and the solid that are fixed anyway.
constexpr double kGreyAimTolerance = 0.5;
constexpr double kToneValueTolerance = 0.5;
// clang-format off
const double kAimTones[] = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55,
                            60, 62.5, 65, 70, 75, 80, 85, 87.5, 90, 95};
// clang-format on

// Every mode fits a curve through each ink's own ramp: the paper, the solid and at least
// one tint between them. A channel printed only as paper and solid gives the curve nothing
// to bend at, and its aims between would be met by chance or not at all.
constexpr int kLeastRampSteps = 3;

void RefuseTooFewRampSteps(const KvMatrix& device)
{
    const unsigned long type = device.GetType();
    const int n = device.Height();
    const double range = KvColorType::GetRange(type);
    for (int i = 0; i < n; ++i)
    {
        std::vector<double> steps;
        for (int j = 0; j < device.Width(); ++j)
        {
            bool alone = true;
            for (int o = 0; o < n && alone; ++o)
                alone = o == i || !(device(o, j) > 1e-6 * range);
            const double v = device(i, j);
            if (!alone) continue;
            bool seen = false;
            for (double s : steps)
                seen = seen || std::fabs(s - v) <= 1e-6 * range;
            if (!seen) steps.push_back(v);
        }
        std::sort(steps.begin(), steps.end());
        if (steps.empty() || !(steps.back() > 0.0)) continue;
        if (static_cast<int>(steps.size()) >= kLeastRampSteps) continue;
        KvString list;
        for (double v : steps)
            list += KvString::printf("%s%g", list.isEmpty() ? "" : ", ", v);
        FailToneValue(3,
                      KvString::printf("tone value correction: the ramp of %s has %d steps (%s): "
                                       "a correction needs at least %d, the paper, a tint "
                                       "and the solid",
                                       KvColorType::ChannelText(type, i).c_str(),
                                       static_cast<int>(steps.size()), list.c_str(),
                                       kLeastRampSteps),
                      __LINE__);
    }
}

// Whether the chart holds a ramp of channel i from the paper to the solid, as the tone
// value calculator reads it (an RGB or CMY chart through its full-UCR CMYK form).
bool HasRampFromPaperToSolid(const KvMatrix& device, int i)
{
    KvMatrix work = device;
    if (work.GetType() == kRGB || work.GetType() == kCMY)
    {
        KvFullUCRSeparation ucr(0, kCMYK);
        work = ucr.TransformMatrix(work, nullptr);
    }
    const unsigned long type = work.GetType();
    if (i < 0 || i >= work.Height()) return false;
    const KvArray<int> ramp = KvGetPrimaryPatches(work, i, true);
    const int n = ramp.GetCount();
    return n >= 2 && work(i, ramp[0]) < KvColorType::GetMinValue(type, i) + 0.01 &&
           work(i, ramp[n - 1]) > KvColorType::GetMaxValue(type, i) - 0.01;
}

[[noreturn]] void MissedAim(const char* aim, const KvString& detail, int line)
{
    FailToneValue(
        2, KvString("promise broken: the corrected chart meets the ") + aim + " aim: " + detail,
        line);
}

// The corrected print at device values x: the model at the corrected device values.
KvVector Corrected(KvTrafo& model, KvColorLinearization& curves, const KvVector& x)
{
    return KvColorConversion(kLab, model.Transform(curves.Transform(x)));
}

void CheckGreyAim(KvTrafo& model, KvColorLinearization& curves, KvCalcGrayBalanceCurves& grey,
                  unsigned long type, const char* aim)
{
    if (!KvColorType::IsInkSpace(type)) return;
    const bool black = KvColorType::GetDim(type) >= 4;
    for (double tv : kAimTones)
    {
        const KvVector x = grey.CalcTargetValues(tv, type, false);
        const KvVector want = KvColorConversion(kLab, grey.CalcTargetValues(tv, kLab, false));
        const KvVector got = Corrected(model, curves, x);
        const double d = got.Distance(want);
        if (!(d <= kGreyAimTolerance))
            MissedAim(aim,
                      KvString::printf("the grey at %g is %.2f from its aim (%g allowed)", tv, d,
                                       kGreyAimTolerance),
                      __LINE__);
        if (!black) continue;
        const KvVector k = grey.CalcTargetValues(tv, type, true);
        const KvVector kWant = KvColorConversion(kLab, grey.CalcTargetValues(tv, kLab, true));
        const double dk = std::fabs(Corrected(model, curves, k)[0] - kWant[0]);
        if (!(dk <= kGreyAimTolerance))
            MissedAim(aim,
                      KvString::printf("the black at %g is %.2f from its aim lightness (%g "
                                       "allowed)",
                                       tv, dk, kGreyAimTolerance),
                      __LINE__);
    }
}

// The ISO 20654 curves fitted through a chart's own steps miss the aim between them where
// a channel has few steps (70.53 at 70 on a ramp of 0, 50 and 100). A curve that misses an aim
// tone by more than half the tolerance is fitted again through the device values that print
// each aim tone on the model (searched by halving, its ends kept); curves that meet the aim
// stay as computed.
void HoldToneValueAim(KvTrafo& model, KvColorLinearization& curves, unsigned long type)
{
    if (!KvColorType::IsInkSpace(type)) return;
    const KvColorDifference metric(static_cast<eKvColorDifference>(kDeltaISO20654));
    const KvVector white = GetWhite(type);
    const double range = KvColorType::GetRange(type);
    const KvVector paper = Corrected(model, curves, white);
    for (int i = 0; i < curves.GetDim(); ++i)
    {
        KvVector full = white;
        full[i] = range;
        const double span = metric.Delta(Corrected(model, curves, full), paper);
        if (!(span > 0)) continue;
        // The tone value printed at the device value u * range of channel i alone.
        const auto toneAt = [&](double u)
        {
            KvVector x = white;
            x[i] = u * range;
            return 100.0 * metric.Delta(KvColorConversion(kLab, model.Transform(x)), paper) / span;
        };
        KvCurveLinearization& curve = curves.GetCurve(i);
        bool misses = false;
        for (double tv : kAimTones)
            misses = misses || !(std::fabs(toneAt(curve.Linearize(tv / 100.0)) - tv) <=
                                 kToneValueTolerance / 2);
        if (!misses) continue;
        const double lo = curve.Linearize(0.0), hi = curve.Linearize(1.0);
        const int n = static_cast<int>(std::size(kAimTones)) + 2;
        KvVector vx(n), vy(n);
        vx[0] = 0.0;
        vy[0] = lo;
        for (int k = 1; k < n - 1; ++k)
        {
            const double tv = kAimTones[k - 1];
            double a = vy[k - 1], b = hi;
            for (int step = 0; step < 40; ++step)
            {
                const double mid = 0.5 * (a + b);
                (toneAt(mid) < tv ? a : b) = mid;
            }
            vx[k] = tv / 100.0;
            vy[k] = 0.5 * (a + b);
        }
        vx[n - 1] = 1.0;
        vy[n - 1] = hi;
        curve.CalcSmoothCurve(vx, vy, 0, kCurveSamples);
    }
}

void CheckToneValueAim(KvTrafo& model, KvColorLinearization& curves, unsigned long type,
                       const std::vector<int>& order)
{
    if (!KvColorType::IsInkSpace(type)) return;
    const KvColorDifference metric(static_cast<eKvColorDifference>(kDeltaISO20654));
    const KvVector white = GetWhite(type);
    const KvVector paper = Corrected(model, curves, white);
    const int n = KvColorType::GetDim(type);
    for (int i = 0; i < n; ++i)
    {
        KvVector full = white;
        full[i] = KvColorType::GetRange(type);
        const double range = metric.Delta(Corrected(model, curves, full), paper);
        if (!(range > 0)) continue;
        for (double tv : kAimTones)
        {
            KvVector x = white;
            x[i] = tv * KvColorType::GetRange(type) / 100.0;
            const double got = 100.0 * metric.Delta(Corrected(model, curves, x), paper) / range;
            if (!(std::fabs(got - tv) <= kToneValueTolerance))
                MissedAim("ISO 20654",
                          KvString::printf(
                              "%s has the tone value %.2f at %g (%g allowed)",
                              KvColorType::ChannelText(type, ChartChannel(order, i), i).c_str(),
                              got, tv, kToneValueTolerance),
                          __LINE__);
        }
    }
}

// The tone value modes (Profile, Manual) promise that the corrected chart, measured on
// its own ramps as the step measures them, prints at every ramp tone of every channel
// with an aim the effective tone value of the aim curve within kToneCurveTolerance
// (percent).
constexpr double kToneCurveTolerance = 1.0;

void CheckToneCurveAim(const KvMatrix& device, const KvMatrix& corrected, KvColorLinearization& aim,
                       const std::vector<bool>& aimed, const char* name,
                       const std::vector<int>& order)
{
    const unsigned long type = device.GetType();
    KvTVICalculator calculator;
    calculator.SetData(device, corrected);
    const double range = KvColorType::GetRange(type);
    const KvVector white = GetWhite(type);
    for (int i = 0; i < aim.GetDim() && i < static_cast<int>(aimed.size()); ++i)
    {
        if (!aimed[static_cast<size_t>(i)] || i >= calculator.GetChannels()) continue;
        const KvVector tones = calculator.GetPoints(i);
        const KvVector gains = calculator.GetDotGains(i);
        for (int j = 0; j < tones.GetDim(); ++j)
        {
            KvVector x = white;
            x[i] = tones[j] * range / 100.0;
            const double want = 100.0 * aim.Transform(x)[i] / range;
            const double have = tones[j] + gains[j];
            if (!(std::fabs(have - want) <= kToneCurveTolerance))
                MissedAim(name,
                          KvString::printf(
                              "%s prints %.2f at %g where %.2f is aimed at",
                              KvColorType::ChannelText(type, ChartChannel(order, i), i).c_str(),
                              have, tones[j], want),
                          __LINE__);
        }
    }
}

bool Spectral(const KvMatrix& m)
{
    return KvColorType::IsSpectralSpace(m.GetType());
}

KvString Path(int channel, const char* leaf)
{
    return KvString::printf("%d/%s", channel, leaf);
}

KvVector VectorEntry(const KvDataBase& db, const KvString& path)
{
    KvVector v;
    const KvString text = db.GetString(path, KvString());
    if (!text.isEmpty()) v.SetString(text);
    return v;
}

[[noreturn]] void BadTarget(int channel, const char* leaf, const KvString& what, int line)
{
    FailToneValue(
        3, KvString("ToneValueProfile ") + Path(channel, leaf).QuoteString() + ": " + what, line);
}

// The manual targets of every active channel, checked before any work: at least two
// tone values with one target increase each; tone values rising within 0 to 100 %;
// effective tone values (tone value plus increase) rising within 0 to 100 %. A single
// point, a falling target or an empty list gives no curve that could be met (error 3
// naming the entry), and tone values outside the range would add patches no press can
// print.
// The channels the targets name: one more than the highest channel number among the
// top-level entries ("3" for targets of K alone gives 4), whatever their count.
int TargetChannels(const KvDataBase& targets)
{
    int channels = 0;
    for (int i = 0; i < targets.GetCount(); ++i)
    {
        const KvString name = targets.GetIndexedName(i);
        const char* s = name.c_str();
        if (name.isEmpty() || name.length() > 4) continue;
        int n = 0;
        bool digits = true;
        for (long k = 0; k < name.length(); ++k)
        {
            digits = digits && s[k] >= '0' && s[k] <= '9';
            n = n * 10 + (s[k] - '0');
        }
        if (digits && n + 1 > channels) channels = n + 1;
    }
    return channels;
}

[[noreturn]] void BadTargetEntry(const KvString& path, const KvString& what, int line)
{
    FailToneValue(3, KvString("ToneValueProfile ") + path.QuoteString() + ": " + what, line);
}

// A boolean as the data base writes one (either case): "true", "false", "1" or "0".
// Anything else ("yes", "ture") would read as false and drop the target without notice.
bool IsBooleanText(const KvString& text)
{
    return text == "1" || text == "0" || text.cmpIgnoreCase("true") == 0 ||
           text.cmpIgnoreCase("false") == 0;
}

// The first word of a number list that is no number ("5O"), or the empty text when every
// word is one. A list is read number by number at white space: a decimal comma would end
// the number there.
KvString FirstNonNumber(const KvString& text)
{
    const char* s = text.c_str();
    const long length = text.length();
    for (long i = 0; i < length;)
    {
        while (i < length && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        const long start = i;
        while (i < length && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        if (i == start) break;
        const KvString word(s + start, i - start);
        if (word.find(",") >= 0 || !KvIsNumberText(word)) return word;
    }
    return KvString();
}

// The entries of the targets as the step reads them, checked before anything of them is
// read: a top-level block is named by a channel number (an active one "0" to dim - 1,
// written as the step forms it, so "00" or "-1" would never be read); it holds "Act" (a
// boolean), "TV" and "TVI" (lists of numbers) and nothing else; the only other top-level
// entry is "TVAlwaysUseXYZ" (a boolean). Anything else is a target the step would drop
// without notice: error 3 naming the entry.
void CheckTargetEntries(const KvDataBase& targets, int dim)
{
    for (int i = 0; i < targets.GetCount(); ++i)
    {
        const KvString name = targets.GetIndexedName(i);
        const KvDataBase* block = targets.GetIndexedDB(i);
        if (block == nullptr)
        {
            if (name != "TVAlwaysUseXYZ")
                BadTargetEntry(name,
                               "no setting of the manual targets (a channel's targets "
                               "are a block of Act, TV and TVI)",
                               __LINE__);
            if (!IsBooleanText(targets.GetIndexedValue(i)))
                BadTargetEntry(name,
                               targets.GetIndexedValue(i).QuoteString() +
                                   " is not one of \"true\", \"false\", \"1\", \"0\"",
                               __LINE__);
            continue;
        }
        int n = -1;
        if (!name.isEmpty() && name.length() <= 4 && (name == "0" || name[0] != '0'))
        {
            n = 0;
            for (long k = 0; k < name.length() && n >= 0; ++k)
                n = name[k] >= '0' && name[k] <= '9' ? n * 10 + (name[k] - '0') : -1;
        }
        // A channel the chart lacks is refused only where its block is active: targets kept
        // for a press of more channels (an inactive "3" on a chart of three) do no harm.
        if (n < 0 || (n >= dim && targets.GetBoolean(name + "/Act", false)))
            BadTargetEntry(name,
                           KvString::printf("no channel number of a chart of %d channels (0 to "
                                            "%d)",
                                            dim, dim - 1),
                           __LINE__);
        for (int k = 0; k < block->GetCount(); ++k)
        {
            const KvString leaf = block->GetIndexedName(k);
            const KvString path = name + "/" + leaf;
            const KvString value = block->GetIndexedValue(k);
            if (block->GetIndexedDB(k) != nullptr ||
                (leaf != "Act" && leaf != "TV" && leaf != "TVI"))
                BadTargetEntry(path, "no entry of a channel's targets (Act, TV, TVI)", __LINE__);
            if (leaf == "Act" && !IsBooleanText(value))
                BadTargetEntry(
                    path, value.QuoteString() + " is not one of \"true\", \"false\", \"1\", \"0\"",
                    __LINE__);
            if (leaf != "Act")
            {
                const KvString word = FirstNonNumber(value);
                if (!word.isEmpty())
                    BadTargetEntry(path, word.QuoteString() + " is not a number", __LINE__);
            }
        }
    }
}

// Also: an increase at tone value 0 or 100 (it would tint the paper or move the solid:
// the curves are pinned there).
void CheckManualTargets(const KvDataBase& targets, int dim)
{
    CheckTargetEntries(targets, dim);
    for (int n = 0; n < TargetChannels(targets); ++n)
    {
        if (!targets.GetBoolean(Path(n, "Act"), false)) continue;
        const KvVector v = VectorEntry(targets, Path(n, "TV"));
        const KvVector w = VectorEntry(targets, Path(n, "TVI"));
        for (int k = 0; k < v.GetDim() && k < w.GetDim(); ++k)
            if ((v[k] == 0.0 || v[k] == 100.0) && w[k] != 0.0)
                BadTarget(n, "TVI",
                          KvString::printf("an increase of %g at tone value %g: the paper and "
                                           "the solid stay where they are",
                                           w[k], v[k]),
                          __LINE__);
        if (v.GetDim() < 2)
            BadTarget(n, "TV", "an active channel needs at least two tone values", __LINE__);
        if (w.GetDim() != v.GetDim())
            BadTarget(n, "TVI",
                      KvString::printf("%d increases for %d tone values", w.GetDim(), v.GetDim()),
                      __LINE__);
        for (int k = 0; k < v.GetDim(); ++k)
        {
            if (!(v[k] >= 0.0 && v[k] <= 100.0) || !std::isfinite(w[k]) ||
                !(v[k] + w[k] >= 0.0 && v[k] + w[k] <= 100.0))
                BadTarget(n, "TVI",
                          KvString::printf("tone value %g with increase %g is outside 0 to 100 %%",
                                           v[k], w[k]),
                          __LINE__);
            if (k > 0 && !(v[k] > v[k - 1]))
                BadTarget(n, "TV", "the tone values do not rise", __LINE__);
            if (k > 0 && !(v[k] + w[k] > v[k - 1] + w[k - 1]))
                BadTarget(n, "TVI",
                          v[k] + w[k] == v[k - 1] + w[k - 1]
                              ? KvString::printf("the effective tone value does not rise: it "
                                                 "stays at %g %% from tone value %g to %g",
                                                 v[k] + w[k], v[k - 1], v[k])
                              : KvString::printf("the effective tone value falls from %g to %g %%",
                                                 v[k - 1] + w[k - 1], v[k] + w[k]),
                          __LINE__);
        }
    }
}

// Targets that stop short of 0 or 100 % are pinned there: the curve runs through
// (0, 0) and (100, 100) rather than being carried past the last target, which would
// tint the paper or move the solid. values at the tone values tv, with 0 and 100 added
// where tv lacks them.
KvVector Pinned(const KvVector& tv, const KvVector& values)
{
    const int n = tv.GetDim();
    const bool low = n > 0 && tv[0] > 0.0, high = n > 0 && tv[n - 1] < 100.0;
    KvVector out((low ? 1 : 0) + n + (high ? 1 : 0), values.GetType(), 0.0);
    int k = 0;
    if (low) out[k++] = 0.0;
    for (int i = 0; i < n; ++i)
        out[k++] = values[i];
    if (high) out[k] = 100.0;
    return out;
}

// A curve set that leaves the channels without an active target as they are: those
// channels take no part in the correction and keep their measured tone values. The curves
// stand in ink order (order as InkOrder gives it), the targets name the chart's channels.
void KeepInactive(KvColorLinearization& lin, const KvDataBase& targets,
                  const std::vector<int>& order)
{
    for (int n = 0; n < lin.GetDim(); ++n)
        if (!targets.GetBoolean(Path(ChartChannel(order, n), "Act"), false))
            lin.GetCurve(n) = KvCurveLinearization();
}

// Whether the target TVI differs from the measured one (another length, or 0.01 apart).
bool Differs(const KvVector& target, const KvVector& measured, bool inclusive)
{
    if (target.GetDim() != measured.GetDim()) return true;
    const double d = target.Distance(measured);
    return inclusive ? d >= 0.01 : d > 0.01;
}
} // namespace

// ---------------------------------------------------------------------------------
// KvTVICalculator

KvTVICalculator::KvTVICalculator() = default;
KvTVICalculator::~KvTVICalculator() = default;

void KvTVICalculator::Clear()
{
    fPoints.ReSize(0);
    fGains.ReSize(0);
}

KvVector KvTVICalculator::GetPoints(int channel) const
{
    if (channel < 0 || channel >= fPoints.GetCount())
        FailToneValue(7, "no such TVI channel", __LINE__);
    return fPoints[channel];
}

KvVector KvTVICalculator::GetDotGains(int channel) const
{
    if (channel < 0 || channel >= fGains.GetCount())
        FailToneValue(7, "no such TVI channel", __LINE__);
    return fGains[channel];
}

void KvTVICalculator::SetData(const KvMatrix& device, const KvMatrix& measured)
{
    Clear();
    if (device.Width() <= 0 || measured.Width() <= 0) return;
    if (device.Width() != measured.Width())
        FailToneValue(23, "TVI needs one measurement per device value", __LINE__);
    KvMatrix work = device;
    if (work.GetType() == kRGB || work.GetType() == kCMY)
    {
        KvFullUCRSeparation ucr(0, kCMYK);
        work = ucr.TransformMatrix(work, nullptr);
    }
    const unsigned long type = work.GetType();
    const int channels = work.Height();
    fPoints.ReSize(channels);
    fGains.ReSize(channels);
    int skipped = 0;
    const bool ink = type == kCMY || type == kCMYK;
    for (int i = 0; i < channels; ++i)
    {
        fPoints[i] = KvVector();
        fGains[i] = KvVector();
        const KvArray<int> ramp = KvGetPrimaryPatches(work, i, true);
        const int n = ramp.GetCount();
        if (n < 2 || !(work(i, ramp[0]) < KvColorType::GetMinValue(type, i) + 0.01) ||
            !(work(i, ramp[n - 1]) > KvColorType::GetMaxValue(type, i) - 0.01))
        {
            ++skipped;
            continue;
        }
        const KvVector paper = measured.GetColVector(ramp[0]);
        const KvVector solid = measured.GetColVector(ramp[n - 1]);
        KvVector t(n), tvi(n);
        for (int j = 0; j < n; ++j)
        {
            t[j] = work(i, ramp[j]);
            tvi[j] = 100.0 * KvDotGain(paper, solid, measured.GetColVector(ramp[j]), t[j] * 0.01,
                                       ink ? i : -1);
        }
        fPoints[i] = t;
        fGains[i] = tvi;
    }
    if (skipped == channels) Clear();
}

void KvTVICalculator::FitCurves(KvColorLinearization& lin) const
{
    // A CMY curve set has no black curve: the black measured from grey patches is left
    // out rather than indexed past the set.
    for (int i = 0; i < GetChannels() && i < lin.GetDim(); ++i)
    {
        if (fPoints[i].GetDim() < 2) continue;
        lin.GetCurve(i).CalcSmoothCurve(fPoints[i] * 0.01, (fPoints[i] + fGains[i]) * 0.01, 0,
                                        kCurvePoints);
    }
    KvCalcColorLinearization::LimitSlope(&lin, 0.01, 100.0);
}

// ---------------------------------------------------------------------------------
// MeasCoToneValue

MeasCoToneValue::MeasCoToneValue() = default;
MeasCoToneValue::~MeasCoToneValue() = default;

void MeasCoToneValue::SetParam(const KvString& key, const KvString& value)
{
    if (key == "ToneValueMode")
    {
        static const char* const names[] = {"Profile", "G7", "Manual", "TR015", "ISO20654"};
        for (int i = 0; i < 5; ++i)
            if (value == names[i])
            {
                fMode = i;
                return;
            }
        FailToneValue(3, KvString("no tone value mode ") + value.QuoteString(), __LINE__);
    }
    else if (key == "ToneValueProfile" || key == "ToneValueParams")
        fParams = value;
    else if (key == "TVAlwaysUseXYZ")
        fAlwaysUseXYZ = value.atob();
    else
        FailToneValue(3, KvString("the tone value step has no setting ") + key.QuoteString(),
                      __LINE__);
}

bool MeasCoToneValue::CanProcess(const MeasCoData& list)
{
    const long marked = list.GetMarkedCount();
    if (marked != 1 && !(marked == 0 && list.GetCount() == 1)) return false;
    const int first = marked == 0 ? 0 : static_cast<int>(list.GetMarked(-1));
    return CanProcessChart(list.GetData(first));
}

bool MeasCoToneValue::CanProcessChart(const KvColorChart& chart)
{
    const KvMatrix d = chart.GetMatrix(kDCS);
    const KvMatrix c = chart.GetMatrix(kCIE);
    // The reason a chart is passed over, for the session to name.
    fError = KvString();
    if (d.Width() <= 0)
        fError = "the chart holds no device values (no field of its data format is a device "
                 "channel this system reads)";
    else if (c.Width() <= 0)
        fError = "the chart holds no colour measurements";
    else if (d.GetType() == kRGB)
        fError = "the chart's device values are RGB: tone values are corrected for inks";
    if (!fError.isEmpty()) return false;
    KvTVICalculator calculator;
    calculator.SetData(d, c);
    if (!calculator.Valid())
        fError = "no channel of the chart has a ramp from the paper to its solid";
    return calculator.Valid();
}

bool MeasCoToneValue::ManualNeedsChange(const KvColorChart& chart) const
{
    unsigned long polar = 0;
    KvColorChart copy = MeasCoCartesianChart(chart, polar);
    MeasCoRemove remove;
    if (remove.CanProcessChart(copy)) copy = remove.ProcessChart(copy, nullptr, nullptr);
    KvMatrix c = copy.GetMatrix(kCIE);
    const KvMatrix d = copy.GetMatrix(kDCS);
    if (c.Width() != d.Width() || c.Width() == 0) return false;
    KvDataBase targets;
    targets.ReadFromString(fParams);
    if (targets.GetBoolean(KvString("TVAlwaysUseXYZ"), true)) c = KvColorConversionMatrix(kXYZ, c);
    // Each ink measured as the ink its solid shows (the step's ink order).
    const std::vector<int> order = InkOrder(d, c);
    KvTVICalculator calculator;
    calculator.SetData(order.empty() ? d : Reordered(d, order), c);
    for (int i = 0; i < calculator.GetChannels(); ++i)
    {
        const int n = ChartChannel(order, i);
        if (targets.GetBoolean(Path(n, "Act"), false) &&
            Differs(VectorEntry(targets, Path(n, "TVI")), calculator.GetDotGains(i), true))
            return true;
    }
    return false;
}

KvColorChart MeasCoToneValue::ProcessChart(const KvColorChart& chart, KvDataBase*,
                                           KvProgress* progress)
{
    KvMatrix d = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    KvSubProgress sub(progress, 0.0, 1.0);
    KvProgress* subProgress = progress != nullptr ? &sub : nullptr;
    KvString name = chart.GetFileSpec().GetBaseName();
    const unsigned long type = d.GetType();

    KvMatrix q = c;
    if (fMode == kModeManual)
    {
        KvDataBase targets;
        targets.ReadFromString(fParams);
        CheckManualTargets(targets, KvColorType::GetDim(type));
    }
    bool change = fMode != kModeManual || ManualNeedsChange(chart);
    if (change)
    {
        // Every mode maps tones from the paper to the solids: measurements out of their
        // range (L* 1000) or a paper darker than a solid would move patches by tens of L*.
        KvCheckDataSet(c, KvDataRole::Measured, "Tone Value Correction");
        if (d.Width() == c.Width())
            KvCheckPaperLighterThanSolids(d, KvColorConversionMatrix(kLab, c),
                                          "Tone Value Correction");
        // Every mode moves the patches through a model of the chart: it must tell the inks
        // apart, or it prints cyan as a grey.
        KvCheckChannelsVaryApart(d, "tone value correction: device set", false);
        // Every mode follows the inks' ramps (curves fitted to them and inverted, or a
        // model the grey aims are searched in): a ramp that lightens as its ink grows
        // gives no curve to invert and greys the search cannot reach.
        KvCheckRampsDarken(d, c, "tone value correction: measured set");
        RefuseTooFewRampSteps(d);
        // The grey-balance modes mix every ink, and a manual target aims the inks it acts
        // on: an ink the chart never varies is left to the model's guess, and no curve of
        // it can meet an aim. (The tone-value-increase and reference modes correct the
        // inks the chart varies and keep the chart's others as they are.)
        if (fMode == kModeG7 || fMode == kModeTR015)
            KvCheckChannelsVary(d, "tone value correction: device set");
        else if (fMode == kModeManual)
        {
            KvDataBase targets;
            targets.ReadFromString(fParams);
            std::vector<bool> acted(static_cast<size_t>(KvColorType::GetDim(type)), false);
            for (int n = 0; n < TargetChannels(targets) && n < KvColorType::GetDim(type); ++n)
                acted[static_cast<size_t>(n)] = targets.GetBoolean(Path(n, "Act"), false);
            KvCheckChannelsVary(d, "tone value correction: device set", &acted);
            // An aim is met on the curve fitted to its ink's ramp: an ink the chart varies
            // only in mixes has none, and its aim was missed after all the work.
            for (size_t n = 0; n < acted.size(); ++n)
                if (acted[n] && !HasRampFromPaperToSolid(d, static_cast<int>(n)))
                    FailToneValue(10,
                                  KvString::printf(
                                      "tone value correction: device set: %s has no ramp "
                                      "from paper to solid in the chart",
                                      KvColorType::ChannelText(type, static_cast<int>(n)).c_str()),
                                  __LINE__);
        }
        // The grey-balance modes balance the chart's greys: the chart must hold one.
        if (fMode == kModeG7 || fMode == kModeTR015)
            KvCheckGreyToBalance(d, "tone value correction: device set", InkOrder(d, c));
        c = KvCorrectPrimaries(d, c);
        // Every mode works on the inks as the chart's solids show them: the curves are
        // measured through each ink's own filter, applied and checked per ink, and the
        // chart is handed back in its own columns. A manual target names the chart's
        // channel; it acts on the ink that channel holds.
        const std::vector<int> order = InkOrder(d, c);
        if (!order.empty()) d = Reordered(d, order);
        KvTVICalculator calculator;
        KvSmartPtr<KvTrafo> model;
        switch (fMode)
        {
        case kModeProfile:
        {
            c = KvColorConversionMatrix(kLab, c);
            model.Set(Model(d, c, kModelMethod1), true);
            calculator.SetData(d, c);
            KvColorLinearization measuredCurves(type);
            calculator.FitCurves(measuredCurves);
            measuredCurves.Invert();

            KvICCProfile profile;
            profile.ReadFile(KvFileSpec(fParams), KvICCProfileBasic::kReadAll);
            // The reference print's colours are read from it: a link gives ink values, an
            // abstract or a named-colour profile no print's colours.
            KvRefuseNoDeviceColours(profile, "Tone Value Correction: ToneValueProfile");
            KvSmartPtr<KvTrafo> reference(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
            if (reference.Get() == nullptr)
                FailToneValue(35, KvString("the reference profile has no device-to-PCS transform"),
                              __LINE__);
            const unsigned long referenceOut = reference->GetDstType(reference->GetSrcType());
            if (!KvColorType::IsCIESpace(referenceOut))
                FailToneValue(10,
                              KvString("the reference profile gives '") +
                                  KvColorType::GetName(referenceOut) + "', no colours of a print",
                              __LINE__);
            KvMatrix r = KvCalcLinearizationPatches(reference->GetSrcType(), 0);
            const KvMatrix s = reference->TransformMatrix(r, nullptr);
            if (r.GetType() == kRGB) r = KvColorConversionMatrix(kCMY, r);
            // The reference curves are applied to the chart's device values: a profile
            // of another device type cannot say anything about them.
            // Named by the profile's own space: an RGB profile's values are read as CMY.
            if (r.GetType() != type)
                FailToneValue(10,
                              KvString("the reference profile is for ") +
                                  KvColorType::GetName(reference->GetSrcType()) +
                                  ", the chart for " + KvColorType::GetName(type),
                              __LINE__);
            // The reference's curves in ink order too, by its own solids.
            const std::vector<int> referenceOrder = InkOrder(r, s);
            if (!referenceOrder.empty()) r = Reordered(r, referenceOrder);
            calculator.SetData(r, s);
            KvColorLinearization referenceCurves(r.GetType());
            calculator.FitCurves(referenceCurves);
            std::vector<bool> aimed(static_cast<size_t>(referenceCurves.GetDim()), false);
            for (int i = 0; i < calculator.GetChannels() && i < referenceCurves.GetDim(); ++i)
                aimed[static_cast<size_t>(i)] = calculator.GetPoints(i).GetDim() >= 2;

            const KvMatrix target = referenceCurves.TransformMatrix(d, nullptr);
            sub.SetNextMax(0.5);
            c = model->TransformMatrix(measuredCurves.TransformMatrix(target, nullptr),
                                       subProgress);
            model.Set(Model(d, c, kModelMethod1), true);
            calculator.SetData(d, c);
            KvColorLinearization again(type);
            calculator.FitCurves(again);
            again.Invert();
            sub.SetNextMax(0.95);
            c = model->TransformMatrix(again.TransformMatrix(target, nullptr), subProgress);
            CheckToneCurveAim(d, c, referenceCurves, aimed, "reference profile's tone value",
                              order);
            name += "-TVI";
            break;
        }
        case kModeManual:
        {
            KvDataBase targets;
            targets.ReadFromString(fParams);
            if (fAlwaysUseXYZ || !Spectral(c)) c = KvColorConversionMatrix(kLab, c);
            model.Set(Model(d, c, kModelSpectral), true);
            calculator.SetData(d, c);
            KvColorLinearization measuredCurves(type);
            calculator.FitCurves(measuredCurves);
            measuredCurves.Invert();
            KeepInactive(measuredCurves, targets, order);

            KvColorLinearization goal(type);
            KvSmartPtr<KvTrafo> spectralModel;
            bool spectralTried = false;
            for (int i = 0; i < goal.GetDim(); ++i)
            {
                const int n = ChartChannel(order, i);
                if (!targets.GetBoolean(Path(n, "Act"), false)) continue;
                const KvVector v = VectorEntry(targets, Path(n, "TV"));
                const KvVector w = VectorEntry(targets, Path(n, "TVI"));
                const KvVector x = Pinned(v, v), y = Pinned(v, v + w);
                goal.GetCurve(i).CalcSmoothCurve(x * 0.01, y * 0.01, 0, kCurvePoints);
                const KvVector measuredTVI =
                    i < calculator.GetChannels() ? calculator.GetDotGains(i) : KvVector();
                if (!Differs(w, measuredTVI, false)) continue;
                for (int k = 0; k < v.GetDim(); ++k)
                {
                    KvVector colour = GetWhite(type);
                    colour[i] = v[k];
                    double distance = 0.0;
                    if (FindNextColVector(d, colour, &distance) < 0 || !(distance > 0.1)) continue;
                    if (Spectral(q))
                    {
                        if (!spectralTried && d.Width() == q.Width())
                            spectralModel.Set(Model(d, q, kModelSpectral), true);
                        spectralTried = true;
                        if (spectralModel.Get() != nullptr)
                        {
                            KvMatrix grown(q.Height(), q.Width() + 1, q.GetType());
                            for (int col = 0; col < q.Width(); ++col)
                                grown.SetColVector(col, q.GetColVector(col));
                            grown.SetColVector(q.Width(), spectralModel->Transform(colour));
                            q = grown;
                        }
                    }
                    KvMatrix grown(d.Height(), d.Width() + 1, type);
                    for (int col = 0; col < d.Width(); ++col)
                        grown.SetColVector(col, d.GetColVector(col));
                    grown.SetColVector(d.Width(), colour);
                    d = grown;
                }
            }
            KvCalcColorLinearization::LimitSlope(&goal, 0.01, 100.0);

            const KvMatrix target = goal.TransformMatrix(d, nullptr);
            sub.SetNextMax(0.5);
            c = model->TransformMatrix(measuredCurves.TransformMatrix(target, nullptr),
                                       subProgress);
            model.Set(Model(d, c, kModelSpectral), true);
            calculator.SetData(d, c);
            KvColorLinearization again(type);
            calculator.FitCurves(again);
            again.Invert();
            KeepInactive(again, targets, order);
            sub.SetNextMax(0.95);
            c = model->TransformMatrix(again.TransformMatrix(target, nullptr), subProgress);
            {
                std::vector<bool> aimed(static_cast<size_t>(goal.GetDim()), false);
                for (int i = 0; i < goal.GetDim(); ++i)
                    aimed[static_cast<size_t>(i)] =
                        targets.GetBoolean(Path(ChartChannel(order, i), "Act"), false);
                CheckToneCurveAim(d, c, goal, aimed, "manual tone value", order);
            }
            name += "-TVI";
            break;
        }
        case kModeG7:
        case kModeTR015:
        {
            c = KvColorConversionMatrix(kLab, c);
            model.Set(Model(d, c, kModelAuto), true);
            KvCalcGrayBalanceCurves grey(model.Get(), false);
            // Mode "G7" aims at the earlier TR015 variant (the TR015 tone response and grey
            // balance, with the paper-relative a*b* of G7), mode "TR015" at TR015 itself;
            // both name their chart "-G7".
            grey.Init(fMode == kModeG7 ? kGrayBalanceTR015Legacy : kGrayBalanceTR015);
            KvColorLinearization curves(type);
            grey.CalcCurves(&curves, 7);
            // The smooth fit through the searched tones misses the aim between them (by
            // about 1 at 80 on a chart of 5 steps an ink): corrected at the tones the aim
            // is checked at.
            grey.RefineCurves(&curves, 7,
                              KvVector(static_cast<int>(std::size(kAimTones)), 0, kAimTones),
                              kGreyAimTolerance / 2);
            CheckGreyAim(*model, curves, grey, type, fMode == kModeG7 ? "G7 grey" : "TR015 grey");
            c = model->TransformMatrix(curves.TransformMatrix(d, nullptr), subProgress);
            name += "-G7";
            break;
        }
        case kModeISO20654:
        {
            c = KvColorConversionMatrix(kLab, c);
            model.Set(Model(d, c, kModelAuto), true);
            KvCalcColorLinearization linearization(d, c);
            linearization.SetColorDifference(static_cast<eKvColorDifference>(kDeltaISO20654));
            KvColorLinearization curves(type);
            linearization.CalcCurves(&curves);
            HoldToneValueAim(*model, curves, type);
            CheckToneValueAim(*model, curves, type, order);
            c = model->TransformMatrix(curves.TransformMatrix(d, nullptr), subProgress);
            name += "-ISO20654";
            break;
        }
        default:
            FailToneValue(3, KvString::printf("no tone value mode %d", fMode), __LINE__);
        }
        if (!order.empty()) d = Restored(d, order);
        name += ".txt";
    }
    else
        c = chart.GetMatrix(kCIE);

    sub.SetNextMax(1.0);
    if (Spectral(q) && !Spectral(c) && q.Width() == c.Width())
        c = KvAdjustSpectrumMatrix(q, c, subProgress);
    if (progress != nullptr) sub.DoTimedProgress(1.0, 500);

    KvColorChart result(chart);
    result.SetMatrix(d, true);
    result = MeasCoReplaceMeasurement(result, c);
    result.SetFileSpec(KvFileSpec(name));
    return result;
}

MeasCoTool* MeasCoNewToneValue()
{
    return new MeasCoToneValue;
}
