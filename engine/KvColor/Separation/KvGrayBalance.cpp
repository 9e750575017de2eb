/*
 * Derives curves for the first three device channels from measured patches, so that equal steps
 * along a curve print as neutral greys. LabSamples filters the patches and converts them to Lab,
 * and PrepareLinearization fits the handle to the device type. Each CalcCurves then finds the
 * device values of 19 inner grey steps, by searching a forward model or by interpolating the
 * reversed data. Step errors gather in counters that ResetReport must clear first and Report
 * judges before a curve is stored. The classes differ in how they find the steps and in whether a
 * result replaces the old curve or is composed with it.
 */
#include "KvColor/Separation/KvGrayBalance.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/KvCIETools.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvCompressionTrafo.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
const int kSteps = 20; // 21 samples per curve, the ends fixed
// A device value this far from the paper's counts as ink printed.
const double kInkPresent = 0.01;

// Cyan, magenta, yellow, red, green and blue: CMY in percent and Lab under D50.
struct Corner
{
    double c, m, y, L, a, b;
};
// The paper and the three-ink solid are not in this table, so AddCorners does not supply them;
// they have to come from the measured patches or from the model's interpolation.
const Corner kCorners[6] = {
    {100, 0, 0, 57.72, -41.66, -49.55}, {0, 100, 0, 49.51, 78.3, -1.92},
    {0, 0, 100, 93.48, -5.1, 99.61},    {0, 100, 100, 49.61, 71.13, 47.86},
    {100, 0, 100, 50.87, -70.13, 30.5}, {100, 100, 0, 25.88, 16.55, -46.76},
};

// A copy of m with one more column v (v's dimension must be m's height).
KvMatrix AppendColumn(const KvMatrix& m, const KvVector& v)
{
    KvMatrix r(m.Height(), m.Width() + 1, m.GetType());
    for (int row = 0; row < m.Height(); ++row)
    {
        for (int col = 0; col < m.Width(); ++col)
            r(row, col) = m(row, col);
        r(row, m.Width()) = v[row];
    }
    return r;
}

// A new forward model of the pairs; the caller's smart pointer adopts it.
KvSmartPtr<KvTrafo> NewModel(const KvMatrix& device, const KvMatrix& measured, long method)
{
    return KvSmartPtr<KvTrafo>(NewColorInterpolationTrafo(device, measured, method, 0, nullptr),
                               true);
}

// A share a/b of a step between two ends; the nominal share when the ends coincide (a
// flat stretch of data, where the quotient would be 0/0 or unbounded).
double ShareOf(double a, double b, double nominal)
{
    const double r = a / b;
    // With a = 40 and b = 80 the share is 0.5. With b = 0 the quotient is infinite or NaN and the
    // nominal share is returned, so a flat stretch still gives a usable step.
    return std::isfinite(r) && b != 0.0 ? r : nominal;
}

void RequireThreeChannels(const KvMatrix& device, const KvMatrix& measured)
{
    // Rows are channels and columns are patches. The sample loops read rows 0 to 2 without a
    // further check, and they pair device and measured patches by column number, so both
    // conditions must hold before them.
    if (device.Height() < 3)
        throw KvError(3,
                      KvString::printf("grey balance: the device set typed '%s' has %d "
                                       "channel%s; a grey is balanced from at least three",
                                       KvColorType::GetName(device.GetType()).c_str(),
                                       device.Height(), device.Height() == 1 ? "" : "s")
                          .c_str(),
                      __FILE__, __LINE__);
    if (measured.Width() != device.Width() || device.Width() == 0)
        throw KvError(3, "grey balance needs as many measured as device patches", __FILE__,
                      __LINE__);
}
} // namespace

KvGrayBalance::KvGrayBalance(const KvMatrix& device, const KvMatrix& measured)
    : KvCalcColorLinearization(device, measured)
{
}

void KvGrayBalance::PrepareLinearization(KvColorLinearization* lin) const
{
    const unsigned long t = fDevice.GetType();
    const int n = fDevice.Height();
    if (lin->GetSrcType() != t)
    {
        // Curves of CMYK inks composed onto CMY or RGB data would re-type the handle, drop
        // the black curve and carry the ink curves into values they were never measured
        // through. A handle of identity curves holds nothing to correct.
        bool curves = false;
        // Stops at the first curve that is not the identity. One such curve is enough to refuse a
        // correction, while a handle of identity curves may be re-typed below.
        for (int c = 0; c < lin->GetDim() && !curves; ++c)
            curves = !lin->GetCurve(c).isUnit();
        if (fCorrectsCurves && curves)
            throw KvError(10,
                          KvString::printf("grey balance adjustment: the linearization holds "
                                           "curves of '%s' device values, the data are '%s' "
                                           "(an adjustment corrects curves with data printed "
                                           "through them; calculate new curves for other data)",
                                           KvColorType::GetName(lin->GetSrcType()).c_str(),
                                           KvColorType::GetName(t).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        // Reached when the types differ and nothing has to be corrected: the handle takes the
        // channel count and type of the device data.
        lin->SetDim(n);
        lin->SetType(t);
    }
    // A handle of the right type may still have fewer curves than the device has channels; it is
    // enlarged but never cut down here.
    if (lin->GetDim() < n) lin->SetDim(n);
}

void KvGrayBalance::ExtractSamples(KvMatrix& samples, KvMatrix& measured) const
{
    const int n = fDevice.Height();
    int count = 0;
    for (int col = 0; col < fDevice.Width(); ++col)
    {
        // A patch is kept only if every channel from the fourth on is exactly 0. A three-channel
        // device has no such channel, so all its patches are kept.
        bool plain = true;
        for (int row = 3; row < n && plain; ++row)
            plain = fDevice(row, col) == 0.0;
        if (plain) ++count;
    }
    samples = KvMatrix(3, count, fDevice.GetType() == kRGB ? kRGB : kCMY);
    measured = KvMatrix(fMeasured.Height(), count, fMeasured.GetType());
    int k = 0;
    for (int col = 0; col < fDevice.Width(); ++col)
    {
        // The same test as in the counting pass. The two must stay identical, because count fixed
        // the width of both matrices and k would otherwise run past it or leave columns unfilled.
        bool plain = true;
        for (int row = 3; row < n && plain; ++row)
            plain = fDevice(row, col) == 0.0;
        if (!plain) continue;
        for (int row = 0; row < 3; ++row)
            samples(row, k) = fDevice(row, col);
        for (int row = 0; row < fMeasured.Height(); ++row)
            measured(row, k) = fMeasured(row, col);
        ++k;
    }
}

void KvGrayBalance::AddCorners(KvMatrix& samples, KvMatrix& measured)
{
    for (const Corner& corner : kCorners)
    {
        const KvVector device =
            KvColorConversion(samples.GetType(), KvVector(3, kCMY, corner.c, corner.m, corner.y));
        double distance = 0.0;
        // A corner is added only when no sample lies within 0.1 of it, so a measured solid takes
        // precedence over the table value. Samples and measured grow by the same column and stay
        // paired.
        FindNextColVector(samples, device, &distance);
        if (distance <= 0.1) continue;
        samples = AppendColumn(samples, device);
        measured = AppendColumn(
            measured,
            KvColorConversion(measured.GetType(), KvVector(3, kLab, corner.L, corner.a, corner.b)));
    }
}

KvVector KvGrayBalance::GetMeasWhite(KvTrafo* model) const
{
    if (!model) throw KvError(3, "no device model", __FILE__, __LINE__);
    return model->Transform(GetWhite(model->GetSrcType()));
}

namespace
{
// The overprint of the first three channels of a type, further channels at white.
KvVector ThreeChannelBlack(unsigned long type)
{
    // For a CMYK type this gives the three solids with K at its white value, matching the patches
    // without black that ExtractSamples keeps.
    KvVector black = GetBlack(type, 0);
    const KvVector white = GetWhite(type);
    for (int i = 3; i < black.GetDim() && i < white.GetDim(); ++i)
        black[i] = white[i];
    return black;
}
} // namespace

KvVector KvGrayBalance::GetMeasBlack(KvTrafo* model) const
{
    if (!model) throw KvError(3, "no device model", __FILE__, __LINE__);
    return model->Transform(ThreeChannelBlack(model->GetSrcType()));
}

KvVector KvGrayBalance::GetMeasWhite(const KvMatrix& device, const KvMatrix& measured) const
{
    return InterpolateColor(device, measured, GetWhite(device.GetType()));
}

KvVector KvGrayBalance::GetMeasBlack(const KvMatrix& device, const KvMatrix& measured) const
{
    return InterpolateColor(device, measured, ThreeChannelBlack(device.GetType()));
}

KvVector KvGrayBalance::InterpolateColor(const KvMatrix& device, const KvMatrix& measured,
                                         const KvVector& colour)
{
    // Builds a complete model for a single colour and lets its smart pointer release it
    // afterwards. Code that needs several colours from the same data does better to keep one
    // model, as KvCIEGrayBalance::CalcCurves does.
    return NewModel(device, measured, 1)->Transform(colour);
}

// The device argument works both ways: on entry it gives the reference colour and the type whose
// range sets the step limit, on return it holds the balanced colour. For a range of 100 the limit
// is 2.5. The result is the error left over, which the caller passes to NoteStep.
double KvGrayBalance::BalanceRefColor(const KvVector& target, KvVector& device, KvTrafo* model)
{
    KvInvColorTrafoBalanceColorants inverse(false);
    // The model is only lent to the inverse (false), since the smart pointer in CalcCurves owns it
    // and uses it again for the next step.
    inverse.SetRefTrafo(model, false);
    inverse.SetColorDifference(KvColorDifference::kDeltaab);
    inverse.SetMaxDelta(0.025 * KvColorType::GetRange(device.GetType()));
    inverse.SetRefVector(device);
    device = inverse.Transform(target);
    return inverse.GetError();
}

void KvGrayBalance::ResetReport()
{
    fSteps = 0;
    fMissedSteps = 0;
    fWorstBalanceError = 0.0;
}

void KvGrayBalance::NoteStep(double error)
{
    ++fSteps;
    // Written as a negated comparison so that a NaN error counts as a missed step; error <= limit
    // is false for NaN, and a plain error > limit would let it pass as balanced.
    if (!(error <= kMissedBalance))
    {
        ++fMissedSteps;
        if (!(error <= fWorstBalanceError)) fWorstBalanceError = error;
    }
}

void KvGrayBalance::Report() const
{
    // Only a run in which every step missed is thrown. The step count is tested too, because a run
    // without refinement notes no steps and 0 == 0 would otherwise look like total failure.
    if (fSteps > 0 && fMissedSteps == fSteps)
        throw KvError(28,
                      KvString::printf("grey balance: none of %d steps could be balanced "
                                       "(Delta-ab up to %.2f)",
                                       fSteps, fWorstBalanceError)
                          .c_str(),
                      __FILE__, __LINE__);
    // This error object is built but not thrown, so the caller goes on and stores the curves. The
    // remark about the missing mid grey is made only when no step was missed.
    if (fMissedSteps > 0)
        KvError(76,
                KvString::printf("grey balance: %d of %d steps stay off neutral, up to "
                                 "Delta-ab %.2f",
                                 fMissedSteps, fSteps, fWorstBalanceError)
                    .c_str(),
                __FILE__, __LINE__, KvError::kNoBackTrace);
    else if (!fMidGrey)
        KvError(76,
                KvString::printf("grey balance: no mid grey measured (three inks together, each "
                                 "between %.0f and %.0f %%); the middle of the curves is "
                                 "interpolated and may stay off neutral",
                                 100.0 * kMidGreyLow, 100.0 * kMidGreyHigh)
                    .c_str(),
                __FILE__, __LINE__, KvError::kNoBackTrace);
}

void KvGrayBalance::LabSamples(KvMatrix& samples, KvMatrix& lab) const
{
    RequireThreeChannels(fDevice, fMeasured);
    KvMatrix measured;
    ExtractSamples(samples, measured);
    if (samples.Width() == 0)
        throw KvError(59, "grey balance: no patch without black or further inks", __FILE__,
                      __LINE__);
    // The greys lie where the three inks print together, each between none and full.
    // Without one such patch measured (a chart whose only patches at K = 0 are the paper
    // and the three-ink solid, say) the curves would be fitted to the paper and the
    // table corners alone, which say nothing of this press.
    const unsigned long type = samples.GetType();
    const KvVector paper = GetWhite(type);
    int greys = 0;
    fMidGrey = false;
    for (int col = 0; col < samples.Width(); ++col)
    {
        bool all = true, mid = true;
        for (int row = 0; row < 3 && all; ++row)
        {
            const double lo = KvColorType::GetMinValue(type, row);
            const double hi = KvColorType::GetMaxValue(type, row);
            // Full ink is the end of the range farther from the paper: 100 for CMY with paper at
            // 0, but 0 for RGB with paper at 255. The same test therefore serves both kinds of
            // device.
            const double full = std::fabs(paper[row] - lo) < std::fabs(paper[row] - hi) ? hi : lo;
            all = std::fabs(samples(row, col) - paper[row]) > kInkPresent &&
                  std::fabs(samples(row, col) - full) > kInkPresent;
            // The ink as a share of the range, whichever way the channel runs: RGB 204 against a
            // paper of 255 is 51 / 255 = 0.2.
            const double ink = std::fabs(samples(row, col) - paper[row]) / (hi - lo);
            mid = mid && ink >= kMidGreyLow && ink <= kMidGreyHigh;
        }
        if (all) ++greys;
        // The loop stops as soon as one channel fails, so mid may still be true from the channels
        // seen before; it counts only together with all.
        if (all && mid) fMidGrey = true;
    }
    if (greys == 0)
        throw KvError(59,
                      "grey balance: no patch of the three inks together, each between none "
                      "and full, without black; the grey cannot be balanced from the paper and "
                      "the table corners",
                      __FILE__, __LINE__);
    // Converted before the table corners join, so that spectral data (which a Lab corner
    // cannot be turned into) works as well as CIE data.
    lab = KvCIEConversionMatrix(kLab, measured);
    AddCorners(samples, lab);
}

void KvGrayBalance::CalcCurves(KvColorLinearization* lin)
{
    if (!lin) return;
    ResetReport();
    KvMatrix samples, lab;
    // Comes before PrepareLinearization so that unusable data throws while the caller's handle is
    // still unchanged.
    LabSamples(samples, lab);
    PrepareLinearization(lin);
    KvSmartPtr<KvTrafo> model = NewModel(samples, lab, kInterpReduced);

    const KvVector white = KvColorConversion(kLab, GetMeasWhite(model.Get()));
    const KvVector black = KvColorConversion(kLab, GetMeasBlack(model.Get()));
    const unsigned long type = model->GetSrcType();
    const KvVector lo = GetMinColor(type), hi = GetMaxColor(type);

    // Set up with the ideal black and white on one side and the measured ones on the other, so
    // that each neutral target is fitted to the range between the solid and the paper of this
    // device.
    KvRelCompressionTrafo compression(KvXYZTrafoBase::kNeutralBlackOption);
    compression.Init(BlackLab(), WhiteLab(), black, white);

    KvVector g(kSteps + 1, 0, 0.0), cc(kSteps + 1, 0, 0.0), cm(kSteps + 1, 0, 0.0),
        cy(kSteps + 1, 0, 0.0);
    // Index 0 keeps the 0 from construction and the last index is 1, so the loop balances only
    // steps 1 to 19.
    g[kSteps] = cc[kSteps] = cm[kSteps] = cy[kSteps] = 1.0;
    for (int k = 1; k < kSteps; ++k)
    {
        const double p = double(k) / kSteps;
        KvVector h = lo;
        // Equal amounts in all channels: for CMY, step 5 gives p = 0.25 and the colour (25, 25,
        // 25). It serves to find the lightness of the step and then as the reference of the
        // search.
        for (int i = 0; i < h.GetDim(); ++i)
            h[i] = (1.0 - p) * lo[i] + p * hi[i];
        const KvVector sample = KvColorConversion(kLab, model->Transform(h));
        // The share of the lightness range that the unbalanced mix has used up. With white at L
        // 95, black at 15 and the sample at 55 it is 40 / 80 = 0.5, so the neutral asked for is L
        // 50. The target thus follows the lightness of the mix and takes away its colour cast.
        const double r = ShareOf(white[0] - sample[0], white[0] - black[0], p);
        const KvVector neutral = KvVector(3, kLab, 100.0 * (1.0 - r), 0.0, 0.0);
        const KvVector target =
            KvColorConversion(kLab, compression.Transform(KvColorConversion(kXYZ, neutral)));
        // Overwrites h with the balanced colour, so the three curve values below must be read
        // after this call.
        NoteStep(BalanceRefColor(target, h, model.Get()));
        g[k] = p;
        // Divided by the channel's maximum to bring the curve into 0 to 1: a balanced cyan of 22
        // out of 100 is stored as 0.22.
        cc[k] = h[0] / hi[0];
        cm[k] = h[1] / hi[1];
        cy[k] = h[2] / hi[2];
    }
    // Placed before the curves are stored: if no step could be balanced it throws, and none of the
    // three curves is replaced.
    Report();
    CleanupCurve(cc, fCleanupStep);
    CleanupCurve(cm, fCleanupStep);
    CleanupCurve(cy, fCleanupStep);
    CalcLinearizationCurve(0, g, cc, lin);
    CalcLinearizationCurve(1, g, cm, lin);
    CalcLinearizationCurve(2, g, cy, lin);
}

void KvGrayBalance::CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                           KvColorLinearization* lin)
{
    SetLinearizationCurve(channel, x, y, lin);
}

// --- KvOptimizeGrayBalance ----------------------------------------------------------------

KvOptimizeGrayBalance::KvOptimizeGrayBalance(const KvMatrix& device, const KvMatrix& measured)
    : KvGrayBalance(device, measured)
{
    // Makes PrepareLinearization refuse a handle with real curves of another device type, because
    // the correction below is only meaningful on top of the curves the data were printed through.
    fCorrectsCurves = true;
}

void KvOptimizeGrayBalance::CalcLinearizationCurve(int channel, const KvVector& x,
                                                   const KvVector& y, KvColorLinearization* lin)
{
    if (!lin) return;
    KvCurveLinearization correction;
    correction.CalcSmoothCurve(x, y, 0, kCurveSamples);
    KvCurveLinearization& curve = lin->GetCurve(channel);
    // A copy is needed because curve is a reference into the handle and is overwritten at the end,
    // while the samples must come from the old shape.
    const KvCurveLinearization old = curve;
    // Keeps the resolution of the existing curve. A curve with fewer than two samples gets the
    // default count, which also keeps the divisor n - 1 from being 0.
    const int n = old.GetDim() >= 2 ? old.GetDim() : kCurveSamples;
    KvVector samples(n, 0, 0.0);
    for (int k = 0; k < n; ++k)
        samples[k] = old.Linearize(correction.Linearize(double(k) / (n - 1)));
    curve.SetInterpolationCurve(samples);
}

// --- KvCIEGrayBalance ---------------------------------------------------------------------

KvCIEGrayBalance::KvCIEGrayBalance(const KvMatrix& device, const KvMatrix& measured,
                                   long refinement)
    : KvGrayBalance(device, measured), fRefinement(refinement)
{
}

void KvCIEGrayBalance::CalcCurves(KvColorLinearization* lin)
{
    if (!lin) return;
    ResetReport();
    KvMatrix samples, lab;
    LabSamples(samples, lab);
    PrepareLinearization(lin);

    // GetMeasWhite and GetMeasBlack of all the data, from one interpolation of it.
    KvSmartPtr<KvTrafo> data = NewModel(fDevice, fMeasured, 1);
    const unsigned long type = fDevice.GetType();
    const KvVector white = KvColorConversion(kXYZ, data->Transform(GetWhite(type)));
    const KvVector black = KvColorConversion(kXYZ, data->Transform(ThreeChannelBlack(type)));
    const KvVector whiteLab = KvColorConversion(kLab, white);
    const KvVector blackLab = KvColorConversion(kLab, black);
    const KvVector top = GetMaxColor(type);

    // Set up with zero and the paper white against the measured black and white, which is why the
    // loop hands it the paper white scaled by a factor from 0 to 1.
    KvPercCompressionTrafo compression(KvXYZTrafoBase::kNeutralBlackOption);
    compression.Init(ZeroXYZ(), white, black, white);

    KvSmartPtr<KvInvColorTrafoKeepSeparation> refine;
    // Only a refinement of 0 creates the search. For other values refine stays null, the
    // interpolated colour is used as it is and no step errors are noted.
    if (fRefinement == 0)
    {
        refine.Set(new KvInvColorTrafoKeepSeparation(1), true);
        refine->SetRefTrafo(NewColorInterpolationTrafo(samples, lab, kInterpReduced, 0, nullptr),
                            true);
    }
    // The reversed data (Lab to device), interpolated at each target.
    KvSmartPtr<KvTrafo> reverse = NewModel(lab, samples, 1);

    const bool rgb = type == kRGB;
    KvVector d(kSteps + 1, 0, 0.0), cc(kSteps + 1, 0, 0.0), cm(kSteps + 1, 0, 0.0),
        cy(kSteps + 1, 0, 0.0);
    d[kSteps] = cc[kSteps] = cm[kSteps] = cy[kSteps] = 1.0;
    for (int k = 1; k < kSteps; ++k)
    {
        // q is the darkness of the step. Ink values grow darker and RGB values lighter, so step 5
        // is q = 0.25 for inks but 0.75 for RGB.
        const double q = rgb ? 1.0 - double(k) / kSteps : double(k) / kSteps;
        // The steps are even in lightness: with the paper at L 95 and the solid at 15, q = 0.25
        // gives 0.75 * 95 + 0.25 * 15 = 75.
        const double L = (1.0 - q) * whiteLab[0] + q * blackLab[0];
        const double Y = KvCIEBaseConversion::L2Y(L);
        // Turns the lightness step into a share of luminance, 1 at the paper and 0 at the solid.
        // With Y from 2 to 82, a Y of 22 gives 20 / 80 = 0.25. If white and black have the same Y,
        // 1 - q stands in.
        const double s = ShareOf(Y - black[1], white[1] - black[1], 1.0 - q);
        KvVector scaled = white;
        // Scaling all three values of the paper white alike keeps its chromaticity, so the grey is
        // neutral relative to the paper.
        scaled *= s;
        const KvVector h = KvColorConversion(kLab, compression.Transform(scaled));
        KvVector f = reverse->Transform(h);
        if (refine)
        {
            // The interpolated colour is the reference for the search, so it has to be set anew
            // for each step before Transform; GetError is then read for that same step.
            refine->SetRefVector(f);
            f = refine->Transform(h);
            NoteStep(refine->GetError());
        }
        // The curve position runs upward with the device value for inks and RGB alike; only the
        // target was reversed for RGB.
        d[k] = double(k) / kSteps;
        cc[k] = f[0] / top[0];
        cm[k] = f[1] / top[1];
        cy[k] = f[2] / top[2];
    }
    Report();
    CleanupCurve(cc, fCleanupStep);
    CleanupCurve(cm, fCleanupStep);
    CleanupCurve(cy, fCleanupStep);
    CalcLinearizationCurve(0, d, cc, lin);
    CalcLinearizationCurve(1, d, cm, lin);
    CalcLinearizationCurve(2, d, cy, lin);
}

void KvCIEGrayBalance::CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                              KvColorLinearization* lin)
{
    // The samples replace the channel's curve directly, without composing them with what the
    // handle held before.
    SetLinearizationCurve(channel, x, y, lin);
}
