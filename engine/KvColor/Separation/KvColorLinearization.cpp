/*
 * Turns tone ramps, measured or computed through a transform, into one correction curve per
 * channel of a KvColorLinearization. In the main path a chart of single-channel ramps is
 * transformed or measured, the patches of one ramp are picked out and sorted, each becomes a pair
 * of device tone and measured tone in percent, and the pairs, normalised to 1, become a smooth
 * curve. The derived calculators differ mainly in the last step: inverse curve, forward curve,
 * inverse with an ink limit, or a match to a reference ramp. Other functions edit finished curves
 * or sample them from clipping limits, a gamma or an existing transform. Functions that return a
 * new linearization hand its ownership to the caller.
 */
#include "KvColor/Separation/KvColorLinearization.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvMath/KvCurve.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvSystem/KvGamma.h"

namespace
{
// Tone steps, denser towards both ends, for a chart asked for with one step or fewer. They begin
// at 0 and end at 1, so each ramp contains both of its end colours, which Samples2Grad needs as
// reference points.
const double kDefaultSteps[21] = {0,   0.02, 0.03, 0.05, 0.07, 0.1,  0.15, 0.2,  0.25, 0.3, 0.4,
                                  0.5, 0.6,  0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 0.98, 1.0};

// The most steps a linearization chart may have: one per 8-bit tone value, as many as the
// samples of the curves computed from it. A finer chart adds no information to those
// curves, and an unbounded count (a million steps gave 160 MB for 'CMYK') is refused
// before the chart is allocated.
const int kMaxChartSteps = 256;
// Neighbouring samples of a clipping curve lie 1/1023 apart, so the corner at a limit is placed to
// about 0.001 of the range.
const int kClipSamples = 1024;

// Sorts the patches of a ramp by the sum of their device values, keeping the measured
// columns beside them.
class KvSortSamples : public KvSortClass
{
public:
    // Only references are kept: sorting reorders the caller's own matrices, which must outlive
    // this object and have the same number of columns.
    KvSortSamples(KvMatrix& device, KvMatrix& measured) : fDevice(device), fMeasured(measured) {}
    long Size() const override { return fDevice.Width(); }
    // Orders by total device value, which rises steadily along a ramp on which the channels that
    // change all rise together. Patches with equal sums compare as 0, so their relative order is
    // not fixed.
    int Cmp(long i, long j) const override
    {
        double si = 0, sj = 0;
        for (int r = 0; r < fDevice.Height(); ++r)
        {
            si += fDevice(r, int(i));
            sj += fDevice(r, int(j));
        }
        return si < sj ? -1 : (si > sj ? 1 : 0);
    }
    // Both matrices swap the same pair of columns; otherwise a measured colour would end up beside
    // the wrong device value.
    void Swap(long i, long j) override
    {
        SwapCols(fDevice, int(i), int(j));
        SwapCols(fMeasured, int(i), int(j));
    }

private:
    static void SwapCols(KvMatrix& m, int i, int j)
    {
        for (int r = 0; r < m.Height(); ++r)
            std::swap(m(r, i), m(r, j));
    }
    KvMatrix& fDevice;
    KvMatrix& fMeasured;
};

// A limit vector on the 0..1 scale: a colour-space vector is normalised with its
// type's range, an untyped one is taken as it is.
KvVector NormalizedLimits(const KvVector& v)
{
    if (!KvColorType::IsColorSpace(v.GetType())) return v;
    KvVector lo = KvColorType::GetMinValues(v.GetType(), 0);
    KvVector hi = KvColorType::GetMaxValues(v.GetType(), 0);
    KvVector out(v.GetDim());
    for (int i = 0; i < v.GetDim(); ++i)
    {
        // A channel without a known range, or with an empty one, keeps its value unscaled, which
        // also avoids a division by 0.
        double range = i < lo.GetDim() && i < hi.GetDim() ? hi[i] - lo[i] : 0.0;
        out[i] = range != 0.0 ? (v[i] - lo[i]) / range : v[i];
    }
    return out;
}

// Clips a tone x in 0..1 with corners. The sign of lo and the side of 1 on which hi lies select
// the effect: lo 0.05 lifts everything below 0.05 to 0.05, while lo -0.05 drops everything below
// 0.05 to 0. Likewise hi 0.9 caps at 0.9, and hi 1.1 sends everything above 2 - 1.1 = 0.9 to 1.
// With lo 0 and hi 1 the tone passes unchanged.
double HardClip(double x, double lo, double hi)
{
    double y = x;
    if (lo > x)
        y = lo;
    else if (-lo > x)
        y = 0;
    if (y > hi)
        y = hi;
    else if (y > 2 - hi)
        y = 1;
    return y;
}

// Same meaning of lo and hi as in HardClip, but a straight section of slope 1/2 or 2 joins the
// limit to the diagonal without a jump. With lo 0.05, 0 gives 0.05 and the diagonal is met at 0.1.
// With lo -0.05, 0.05 gives 0 and 0.1 gives 0.1 again.
double SoftClip(double x, double lo, double hi)
{
    double y;
    if (2 * lo > x)
        y = x / 2 + lo;
    else if (-lo > x)
        y = 0;
    else if (-2 * lo > x)
        y = 2 * x + 2 * lo;
    else
        y = x;
    // The upper end mirrors the lower one. With hi 0.9 the section starts at 0.8 and takes 1 to
    // 0.9; with hi 1.1 it starts at 0.8 and reaches 1 at 0.9. The test against 2 - hi must come
    // before the one against 3 - 2 * hi, because the latter also holds for the tones that are
    // already full.
    if (y > 2 * hi - 1)
        y = y / 2 + hi - 0.5;
    else if (y > 2 - hi)
        y = 1;
    else if (y > 3 - 2 * hi)
        y = 2 * y - (3 - 2 * hi);
    return y;
}

// Bends the ends through a norm curve instead of straight sections. Each branch scales its stretch
// to 0..1, applies x2y and scales back.
double SmoothClip(double x, double lo, double hi)
{
    KvSmoothNormCurve low, high;
    // A curve is set up only when its limit differs from the neutral 0 or 1. For a neutral limit
    // and x in 0..1 none of the branches below is entered, so the curve left without Init is not
    // used and nothing is divided by 0.
    if (lo > 0) low.Init(10, 1, 0.9);
    if (lo < 0) low.Init(0.1, 1, 0.9);
    if (hi < 1) high.Init(1, 10, 0.1);
    if (hi > 1) high.Init(1, 0.1, 0.1);
    double y;
    if (lo > x)
        y = lo * low.x2y(x / lo);
    else if (-lo > x)
        y = -lo * low.x2y(x / -lo);
    else
        y = x;
    if (y > hi)
        y = hi + (1 - hi) * high.x2y((y - hi) / (1 - hi));
    else if (y > 2 - hi)
        y = (2 - hi) + (hi - 1) * high.x2y((y - (2 - hi)) / (hi - 1));
    return y;
}

} // namespace

// Builds the chart column by column: n ramps of s patches, one per channel with the others at
// white, then one ramp of the first three channels together. Patch k of channel c is column c * s
// + k. CMYK with the default 21 steps gives 4 * 21 + 21 = 105 columns.
KvMatrix KvCalcLinearizationPatches(unsigned long colorType, int steps)
{
    if (steps > kMaxChartSteps)
        throw KvError(3, "a linearization chart has at most 256 steps", __FILE__, __LINE__);
    KvVector values;
    // A single step would divide by steps - 1 = 0, so 1, 0 and negative counts all select the
    // default steps.
    if (steps > 1)
    {
        values.SetDim(steps);
        for (int k = 0; k < steps; ++k)
            values[k] = double(k) / (steps - 1);
    }
    else
    {
        values = KvVector(21, 0, kDefaultSteps);
    }
    const int s = values.GetDim();
    const int n = KvColorType::GetDim(colorType);
    KvVector white = GetWhite(colorType);
    KvVector black = GetBlack(colorType, 0);
    KvMatrix chart(n, n * s + s, colorType);
    int col = 0;
    for (int c = 0; c < n; ++c)
        for (int k = 0; k < s; ++k, ++col)
            for (int r = 0; r < n; ++r)
                chart(r, col) = r == c ? white[c] + values[k] * (black[c] - white[c]) : white[r];
    // In the combined ramp, channels from the fourth on stay at white, so for CMYK it is a mixture
    // of the first three inks without black ink.
    for (int k = 0; k < s; ++k, ++col)
        for (int r = 0; r < n; ++r)
            chart(r, col) = r >= 3 ? white[r] : white[r] + values[k] * (black[r] - white[r]);
    return chart;
}

// Samples one clipping curve per channel. Bit 0x1 of mode selects the soft form, otherwise 0x2 the
// smooth one, otherwise the hard one; 0x1 wins when both are set. Bits above the lowest eight are
// ignored. The caller owns the result.
KvColorLinearization* NewClippingLinearization(unsigned long colorType, const KvVector& minValues,
                                               const KvVector& maxValues, long mode)
{
    KvColorLinearization* lin = new KvColorLinearization(colorType);
    KvVector mins = NormalizedLimits(minValues);
    KvVector maxs = NormalizedLimits(maxValues);
    mode &= 0xFF;
    // Declared outside the loop on purpose: a channel beyond the end of a limit vector reuses the
    // limit of the channel before it, so one entry applies to all channels, and an empty vector
    // leaves 0 and 1.
    double lo = 0, hi = 1;
    for (int c = 0; c < lin->GetDim(); ++c)
    {
        if (c < mins.GetDim()) lo = mins[c];
        if (c < maxs.GetDim()) hi = maxs[c];
        KvVector samples(kClipSamples);
        for (int j = 0; j < kClipSamples; ++j)
        {
            double x = double(j) / (kClipSamples - 1);
            if (mode & 0x1)
                samples[j] = SoftClip(x, lo, hi);
            else if (mode & 0x2)
                samples[j] = SmoothClip(x, lo, hi);
            else
                samples[j] = HardClip(x, lo, hi);
        }
        // These bits pin the ends after clipping, so that 0 stays 0 or 1 stays 1. With lo 0.05 and
        // hard clipping, bit 0x10 makes the first sample 0 while the next ones remain at 0.05.
        if (mode & 0x10) samples[0] = 0;
        if (mode & 0x20) samples[kClipSamples - 1] = 1;
        lin->GetCurve(c).SetInterpolationCurve(samples);
    }
    return lin;
}

KvCalcColorLinearization::KvCalcColorLinearization() = default;

KvCalcColorLinearization::KvCalcColorLinearization(const KvMatrix& device, const KvMatrix& measured)
    : fDevice(device), fMeasured(measured)
{
}

KvCalcColorLinearization::~KvCalcColorLinearization() = default;

void KvCalcColorLinearization::SetData(const KvMatrix& device, const KvMatrix& measured)
{
    fDevice = device;
    fMeasured = measured;
}

void KvCalcColorLinearization::SetColorDifference(eKvColorDifference mode)
{
    // A negative mode keeps the current metric.
    if (int(mode) >= 0) fToneMetric.SetType(mode);
}

// Calculates each channel from its own ramp, with all other channels at white. The target takes
// its dimension and type from the device data, so whatever it held before is replaced.
void KvCalcColorLinearization::CalcCurves(KvColorLinearization* lin)
{
    if (!lin) return;
    const int n = fDevice.Height();
    lin->SetDim(n);
    lin->SetType(fDevice.GetType());
    lin->Init();
    for (int c = 0; c < n; ++c)
    {
        KvMatrix rampDevice, rampMeasured;
        GetSamples(c, fDevice, fMeasured, rampDevice, rampMeasured);
        // Two patches are just the end points and say nothing about the tone between them; such a
        // channel keeps the state Init gave it.
        if (rampDevice.Width() < 3) continue;
        KvVector x, y;
        Samples2Grad(c, rampDevice, rampMeasured, x, y, 0.01);
        CalcLinearizationCurve(c, x, y, lin);
    }
}

// Uses a single ramp, the straight line from the minimum to the maximum colour of the type, and
// gives the same tone pairs to every channel. Channel -1 tells Samples2Grad that no single ink is
// meant.
void KvCalcColorLinearization::CalcCompositeCurves(KvColorLinearization* lin)
{
    if (!lin) return;
    const int n = fDevice.Height();
    lin->SetDim(n);
    lin->SetType(fDevice.GetType());
    lin->Init();
    KvMatrix rampDevice, rampMeasured;
    GetGradientSamples(GetMinColor(fDevice.GetType()), GetMaxColor(fDevice.GetType()), fDevice,
                       fMeasured, rampDevice, rampMeasured);
    if (rampDevice.Width() < 3) return;
    KvVector x, y;
    Samples2Grad(-1, rampDevice, rampMeasured, x, y, 0.01);
    for (int c = 0; c < n; ++c)
        CalcLinearizationCurve(c, x, y, lin);
}

// Normalises both tones by their maxima, so percent or any other scale cancels, and evens them out
// before fitting. Fewer than three points, or a maximum that is not above 0, give the initial
// curve instead of a division by 0.
void KvCalcColorLinearization::CalcLinearizationCurve(int channel, const KvVector& x,
                                                      const KvVector& y, KvColorLinearization* lin)
{
    if (!lin) return;
    KvVector X = x, Y = y;
    if (X.GetDim() < 3 || Y.GetDim() < 3 || X.Max() <= 0 || Y.Max() <= 0)
    {
        lin->GetCurve(channel).Init();
        return;
    }
    const double mx = X.Max(), my = Y.Max();
    for (int i = 0; i < X.GetDim(); ++i)
        X[i] /= mx;
    for (int i = 0; i < Y.GetDim(); ++i)
        Y[i] /= my;
    CleanupCurve(X, fCleanupStep);
    CleanupCurve(Y, fCleanupStep);
    // The measured tone goes in as the abscissa and the device tone as the result, which makes
    // this the inverse of the ramp. If device tone 0.5 measures as 0.7, the curve takes 0.7 to
    // 0.5, and a requested tone of 0.7 then prints as 0.7.
    SetLinearizationCurve(channel, Y, X, lin);
}

void KvCalcColorLinearization::SetLinearizationCurve(int channel, const KvVector& a,
                                                     const KvVector& b, KvColorLinearization* lin)
{
    if (!lin) return;
    lin->GetCurve(channel).CalcSmoothCurve(a, b, 0, kCurveSamples);
}

// Cuts values outside the span of the two end points back to it, then limits the steps between
// neighbours. For 0, 0.4, 1, 0.97 the span is 0..0.97, so the third value becomes 0.97. A negative
// step skips the second part. The upper bound 1e6 is out of reach for normalised values, so just
// the lower one matters.
void KvCalcColorLinearization::CleanupCurve(KvVector& v, double step)
{
    const int n = v.GetDim();
    if (n < 1) return;
    const double first = v[0], last = v[n - 1];
    const double lo = std::min(first, last), hi = std::max(first, last);
    for (int i = 0; i < n; ++i)
        v[i] = std::clamp(v[i], lo, hi);
    if (step >= 0) v = KvCurve::LimitDelta(v, step, 1e6);
}

// The ramp of a channel runs from white to white with that one channel at its black value; patches
// in which another channel also prints are left out.
void KvCalcColorLinearization::GetSamples(int channel, const KvMatrix& device,
                                          const KvMatrix& measured, KvMatrix& rampDevice,
                                          KvMatrix& rampMeasured) const
{
    const unsigned long type = device.GetType();
    KvVector from = GetWhite(type);
    KvVector to = from;
    to[channel] = GetBlack(type, 0)[channel];
    GetGradientSamples(from, to, device, measured, rampDevice, rampMeasured);
}

// Counts the matching patches first so that the result can be allocated at its exact size, then
// copies them. Both passes must use the same test and tolerance, or the columns would not fit.
// After sorting, the first column is the end with the smallest device sum, which for inks is the
// paper.
void KvCalcColorLinearization::GetGradientSamples(const KvVector& from, const KvVector& to,
                                                  const KvMatrix& device, const KvMatrix& measured,
                                                  KvMatrix& rampDevice,
                                                  KvMatrix& rampMeasured) const
{
    int count = 0;
    for (int j = 0; j < device.Width(); ++j)
        if (Colinear(from, to, device.GetColVector(j), 0.01)) ++count;
    rampDevice = KvMatrix(device.Height(), count, device.GetType());
    rampMeasured = KvMatrix(measured.Height(), count, measured.GetType());
    int k = 0;
    for (int j = 0; j < device.Width(); ++j)
    {
        if (!Colinear(from, to, device.GetColVector(j), 0.01)) continue;
        rampDevice.SetColVector(k, device.GetColVector(j));
        rampMeasured.SetColVector(k, measured.GetColVector(j));
        ++k;
    }
    KvSortSamples sorter(rampDevice, rampMeasured);
    KvShellSort(sorter);
}

// Measures the distance of p from the line through a and b, in device units. The foot point may
// lie beyond a or b, so this does not test for the segment between them. When a equals b, t is 0
// and the distance to a decides. With a (0, 0), b (100, 0) and p (50, 0.005), t is 0.5 and the
// distance 0.005, within 0.01.
bool KvCalcColorLinearization::Colinear(const KvVector& a, const KvVector& b, const KvVector& p,
                                        double tolerance)
{
    const int n = std::min({a.GetDim(), b.GetDim(), p.GetDim()});
    double dd = 0, dp = 0;
    for (int i = 0; i < n; ++i)
    {
        dd += (b[i] - a[i]) * (b[i] - a[i]);
        dp += (p[i] - a[i]) * (b[i] - a[i]);
    }
    const double t = dd > 0 ? dp / dd : 0.0;
    double dist = 0;
    for (int i = 0; i < n; ++i)
    {
        double d = p[i] - a[i] - t * (b[i] - a[i]);
        dist += d * d;
    }
    return std::sqrt(dist) < tolerance;
}

// Converts a sorted ramp to pairs of device tone x and measured tone y, both in percent and both
// starting at 0 for the first patch. The first and last columns serve as paper and solid, so the
// ramp must already be in order.
void KvCalcColorLinearization::Samples2Grad(int channel, const KvMatrix& rampDevice,
                                            const KvMatrix& rampMeasured, KvVector& x, KvVector& y,
                                            double minStep) const
{
    const int n = rampDevice.Width();
    x = KvVector(n, 0, 0.0);
    y = KvVector(n, 0, 0.0);
    if (n < 1) return;
    const KvColorDifference deviceMetric(KvColorDifference::kDeltaAuto);
    const KvVector P = rampDevice.GetColVector(0), Q = rampDevice.GetColVector(n - 1);
    const KvVector F = rampMeasured.GetColVector(0), E = rampMeasured.GetColVector(n - 1);
    const unsigned long dtype = rampDevice.GetType();
    const int ch = dtype == 'CMY ' || dtype == 'CMYK' ? channel : -1;
    int m = 1;
    for (int j = 1; j < n; ++j)
    {
        const KvVector D = rampDevice.GetColVector(j);
        const KvVector M = rampMeasured.GetColVector(j);
        const double dp = deviceMetric.Delta(P, D), dq = deviceMetric.Delta(Q, D);
        // The device tone is the share of the way from the first patch: distances of 25 and 75 to
        // the two ends give 25.
        const double t = dp + dq > 0 ? 100 * dp / (dq + dp) : 0.0;
        // Drops repeated patches and those that advance by no more than minStep, so x rises
        // strictly. Written as a negation so that an undefined t is dropped as well.
        if (!(t - x[m - 1] > minStep)) continue;
        double u;
        switch (fToneMetric.GetType())
        {
        case KvColorDifference::kDeltaDensity:
            // Here the metric yields a gain to be added to the device tone: a gain of 0.18 at tone
            // 50 gives 68.
            u = t + 100 * KvDotGain(F, E, M, t / 100, ch);
            break;
        case KvColorDifference::kDeltaISO20654:
        {
            const double full = fToneMetric.Delta(F, E);
            u = full > 0 ? 100 * fToneMetric.Delta(M, F) / full : 0.0;
            break;
        }
        default:
        {
            // A tint as far from paper as from solid where both are 0 (paper and solid
            // alike: a flat ramp) has no tone: 0, never 0/0.
            const double df = fToneMetric.Delta(F, M), de = fToneMetric.Delta(E, M);
            u = df + de > 0 ? 100 * df / (df + de) : 0.0;
            break;
        }
        }
        x[m] = t;
        y[m] = u;
        ++m;
    }
    // Cuts off the places reserved for dropped patches.
    x.SetDim(m);
    y.SetDim(m);
}

// The slopes are relative to the straight line over the curve's own range, where 1 is its average
// slope. For 256 samples spanning 0..1, a minimum slope of 0.5 allows no step below 0.5 / 255,
// about 0.002. Curves with one sample or none are skipped, which keeps n - 1 above 0.
void KvCalcColorLinearization::LimitSlope(KvColorLinearization* lin, double minSlope,
                                          double maxSlope)
{
    if (!lin) return;
    for (int c = 0; c < lin->GetDim(); ++c)
    {
        KvCurveLinearization& curve = lin->GetCurve(c);
        if (curve.GetDim() <= 1) continue;
        KvVector s = curve.GetInterpolationCurve();
        const int n = s.GetDim();
        double lo = s[0], hi = s[0];
        for (int i = 1; i < n; ++i)
            lo = std::min(lo, s[i]), hi = std::max(hi, s[i]);
        const double range = hi - lo;
        curve.SetInterpolationCurve(
            KvCurve::LimitDelta(s, range * minSlope / (n - 1), range * maxSlope / (n - 1)));
    }
}

// Replaces the curves of channels first to last, both included, with their mean. Each is first
// resampled to the same number of points, because the sums are taken point by point. Both indices
// must be channels of the linearization.
void KvCalcColorLinearization::AverageChannels(KvColorLinearization* lin, int first, int last)
{
    if (!lin || first >= last) return;
    KvVector sum(kCurveSamples, 0, 0.0);
    for (int c = first; c <= last; ++c)
    {
        KvCurveLinearization& curve = lin->GetCurve(c);
        curve.ReSample(kCurveSamples);
        KvVector s = curve.GetInterpolationCurve();
        for (int i = 0; i < kCurveSamples; ++i)
            sum[i] += s[i];
    }
    for (int i = 0; i < kCurveSamples; ++i)
        sum[i] /= (last - first + 1);
    for (int c = first; c <= last; ++c)
        lin->GetCurve(c).SetInterpolationCurve(sum);
}

// The stronger the smoothing, the fewer points survive: amount 0.5 gives int(10 + 1.5) = 11,
// amount 1 gives 2, and amounts near 0 are capped at 100. The lower bound of 2 keeps the division
// by m - 1 in Smooth valid.
int KvCalcColorLinearization::SmoothPointCount(double amount)
{
    const int m = int(std::pow(10.0, 2 - 2 * amount) + 1.5);
    return std::clamp(m, 2, 100);
}

// Reduces each curve to a few evenly spaced points and fits a new smooth curve through them, so
// detail finer than the point spacing disappears. An amount that is not above 0 changes nothing.
void KvCalcColorLinearization::Smooth(KvColorLinearization* lin, double amount)
{
    if (!lin || !(amount > 0)) return;
    const int m = SmoothPointCount(amount);
    KvVector xs(m);
    for (int i = 0; i < m; ++i)
        xs[i] = double(i) / (m - 1);
    for (int c = 0; c < lin->GetDim(); ++c)
    {
        KvCurveLinearization& curve = lin->GetCurve(c);
        if (curve.GetDim() <= 1) continue;
        KvVector samples = curve.GetInterpolationCurve().Resample(m);
        curve.CalcSmoothCurve(xs, samples, 1, kCurveSamples);
    }
}

// Builds tone curves from tone values on the 0..1 scale and the increase at each. A negative
// channel sets all channels. Except with a single tone value, there must be at least as many tone
// values as increases.
void KvCalcColorLinearization::SetTVICurve(KvColorLinearization* lin, int channel,
                                           const KvVector& toneValues, const KvVector& increases)
{
    if (!lin) return;
    const int count = increases.GetDim();
    KvVector X, Y;
    if (toneValues.GetDim() == 1)
    {
        // A single tone value becomes the middle of a three-point curve with fixed ends: 0.5 with
        // an increase of 0.14 gives the points 0, 0.64 and 1.
        X = KvVector(3, 0, 0.0, toneValues[0], 1.0);
        Y = KvVector(3, 0, 0.0, toneValues[0] + increases[0], 1.0);
    }
    else
    {
        X = KvVector(count);
        Y = KvVector(count);
        for (int i = 0; i < count; ++i)
        {
            X[i] = toneValues[i];
            // The increases given for the first and last tone are ignored, so the ends of the
            // curve stay in place.
            Y[i] = i > 0 && i < count - 1 ? toneValues[i] + increases[i] : toneValues[i];
        }
    }
    for (int c = 0; c < lin->GetDim(); ++c)
        if (channel < 0 || c == channel) lin->GetCurve(c).CalcToneCurve(X, Y, kCurveSamples);
}

// Samples a transform that keeps the colour type, one channel at a time with the others at their
// minimum. An influence of one channel on another is therefore not captured. Null, or a transform
// without source channels, gives null; a change of type throws.
KvColorLinearization* NewCurveTrafoToLinearization(KvTrafo* trafo)
{
    if (!trafo || trafo->GetSrcDim() < 1) return nullptr;
    const unsigned long t = trafo->GetSrcType();
    if (trafo->GetDstType(t) != t)
        throw KvError(3, "NewCurveTrafoToLinearization: the transform changes the colour type",
                      __FILE__, __LINE__);
    std::unique_ptr<KvColorLinearization> lin(new KvColorLinearization(t));
    // A type that is not a colour space has no range of its own, so the norm space with the same
    // number of channels supplies the limits.
    const unsigned long range =
        KvColorType::IsColorSpace(t) ? t : KvColorType::Dim2NormSpace(trafo->GetSrcDim());
    const KvVector mn = KvColorType::GetMinValues(range, 0);
    const KvVector mx = KvColorType::GetMaxValues(range, 0);
    lin->SetDim(mn.GetDim());
    for (int c = 0; c < mn.GetDim(); ++c)
    {
        KvVector samples(kCurveSamples, 0, 0.0);
        for (int j = 0; j < kCurveSamples; ++j)
        {
            KvVector in = mn;
            // The start vector carries the type of the range, so it is retagged with the source
            // type of the transform before use.
            in.SetType(t);
            // The divisor 255 goes with 256 samples per curve: the last sample then lands exactly
            // on the channel's maximum. It must change together with kCurveSamples.
            in[c] = mn[c] + (mx[c] - mn[c]) * j / 255.0;
            samples[j] = (trafo->Transform(in)[c] - mn[c]) / (mx[c] - mn[c]);
        }
        lin->GetCurve(c).SetInterpolationCurve(samples);
    }
    return lin.release();
}

// Sends the default chart through the transform and treats the result as a measurement, so no real
// chart is needed. The limits take effect only if their type is the source type of the transform.
KvColorLinearization* NewColorTrafoToLinearization(KvTrafo* trafo, const KvVector& inkLimits)
{
    if (!trafo) return nullptr;
    const unsigned long t = trafo->GetSrcType();
    const KvMatrix chart = KvCalcLinearizationPatches(t, 0);
    const KvMatrix measured = trafo->TransformMatrix(chart, nullptr);
    std::unique_ptr<KvColorLinearization> lin(new KvColorLinearization(t));
    KvCalcInkLimitColorLinearization(chart, measured, inkLimits).CalcCurves(lin.get());
    return lin.release();
}

KvColorLinearization* NewGammaToLinearization(KvGamma* gamma)
{
    if (gamma == nullptr) return nullptr;
    std::unique_ptr<KvColorLinearization> lin(new KvColorLinearization(KvSig("RGB ")));
    for (int c = 0; c < 3; ++c)
    {
        KvVector values;
        gamma->GetCurve(c, values);
        lin->GetCurve(c).SetInterpolationCurve(values);
    }
    return lin.release();
}

// Follows the straight path from start to end in 21 points and records how far the transformed
// colour has moved: 30 from the start and 10 from the end give 0.75. A null transform or identical
// end points give the initial curve. A colorType of 0 compares in the type of the transformed
// start colour.
void KvColorTrafoToCurve(KvCurveLinearization& curve, KvTrafo* trafo, const KvVector& start,
                         const KvVector& end, unsigned long colorType)
{
    bool same = start.GetDim() == end.GetDim();
    for (int i = 0; same && i < start.GetDim(); ++i)
        same = start[i] == end[i];
    if (!trafo || same)
    {
        curve.Init();
        return;
    }
    const KvVector s0 = trafo->Transform(start);
    const unsigned long type = colorType ? colorType : s0.GetType();
    const KvVector s = KvColorConversion(type, s0);
    const KvVector e = KvColorConversion(type, trafo->Transform(end));
    KvVector x(21, 0, 0.0), y(21, 0, 0.0);
    for (int k = 0; k <= 20; ++k)
    {
        const double t = k / 20.0;
        KvVector p = start;
        for (int i = 0; i < p.GetDim(); ++i)
            p[i] = start[i] + t * (end[i] - start[i]);
        const KvVector c = KvColorConversion(type, trafo->Transform(p));
        const double ds = s.Distance(c), de = e.Distance(c);
        x[k] = t;
        // Where the transform returns the same colour for both ends and this point, the tone
        // itself is used, so a flat response gives a straight line.
        y[k] = ds + de != 0 ? ds / (ds + de) : t;
    }
    curve.CalcSmoothCurve(x, y, 0, kCurveSamples);
}

// Reduces a whole transform to one curve, along the way from white to black. For the two- and
// three-channel ink types named below, the path instead raises the last channel alone to 100.
void KvColorTrafoToBaseLinearization(KvCurveLinearization& curve, KvTrafo* trafo,
                                     unsigned long colorType)
{
    if (!trafo)
    {
        curve.Init();
        return;
    }
    const unsigned long t = trafo->GetSrcType();
    const KvVector start = GetWhite(t);
    KvVector end = GetBlack(t, 2);
    if (t == 'CMY ' || t == '3CLR') end = KvVector(3, t, 0, 0, 100);
    if (t == '2CLR') end = KvVector(2, t, 0, 100);
    KvColorTrafoToCurve(curve, trafo, start, end, colorType);
}

KvCalcLinearizationCurves::KvCalcLinearizationCurves(const KvMatrix& device,
                                                     const KvMatrix& measured)
    : KvCalcColorLinearization(device, measured)
{
}

void KvCalcLinearizationCurves::CalcLinearizationCurve(int channel, const KvVector& x,
                                                       const KvVector& y, KvColorLinearization* lin)
{
    if (!lin) return;
    KvVector X = x, Y = y;
    if (X.GetDim() < 3 || Y.GetDim() < 3 || X.Max() <= 0 || Y.Max() <= 0)
    {
        lin->GetCurve(channel).Init();
        return;
    }
    const double mx = X.Max(), my = Y.Max();
    for (int i = 0; i < X.GetDim(); ++i)
        X[i] /= mx;
    for (int i = 0; i < Y.GetDim(); ++i)
        Y[i] /= my;
    SetLinearizationCurve(channel, X, Y, lin);
}

KvCalcInkLimitColorLinearization::KvCalcInkLimitColorLinearization(const KvMatrix& device,
                                                                   const KvMatrix& measured,
                                                                   const KvVector& inkLimits)
    : KvCalcColorLinearization(device, measured), fInkLimits(inkLimits)
{
}

// Takes the correcting curve of the base class and compresses its input so that full tone ends at
// the ink limit b. RGB data, and limits whose type differs from the device data, leave the curve
// as it is, without the automatic limit too.
void KvCalcInkLimitColorLinearization::CalcLinearizationCurve(int channel, const KvVector& x,
                                                              const KvVector& y,
                                                              KvColorLinearization* lin)
{
    KvCalcColorLinearization::CalcLinearizationCurve(channel, x, y, lin);
    const unsigned long type = fDevice.GetType();
    if (!lin || type == 'RGB ' || fInkLimits.GetType() != type) return;
    KvCurveLinearization& curve = lin->GetCurve(channel);
    double b = 0;
    const double r = channel < fInkLimits.GetDim()
                         ? fInkLimits[channel] / KvColorType::GetMaxValue(type, channel)
                         : 0.0;
    if (r > 0)
    {
        b = r;
    }
    else
    {
        // Without a limit for this channel, one is derived from the curve: the device value for
        // tone 0.95 plus 0.1, kept within 0.5..1. If 0.95 is reached at 0.6, the limit is 0.7,
        // which cuts off ink that adds little tone.
        const double d = curve.Linearize(0.95) + 0.1;
        b = d < 0.5 ? 0.5 : std::min(d, 1.0);
    }
    // t is the tone at which the curve yields b. Reading the old curve over 0..t stretches that
    // part over the full input: with t 0.9, the new value at 0.5 is the old one at 0.45, and the
    // new end is b.
    const double t = curve.DeLinearize(b);
    if (t == 1) return;
    const KvCurveLinearization old = curve;
    const int n = std::max(curve.GetDim(), 2);
    KvVector samples(n, 0, 0.0);
    for (int k = 0; k < n; ++k)
        samples[k] = old.Linearize(double(k) / (n - 1) * t);
    curve.SetInterpolationCurve(samples);
}

KvCalcRefColorLinearization::KvCalcRefColorLinearization(const KvMatrix& device,
                                                         const KvMatrix& measured,
                                                         const KvMatrix& refDevice,
                                                         const KvMatrix& refMeasured)
    : KvCalcColorLinearization(device, measured), fRefDevice(refDevice), fRefMeasured(refMeasured)
{
}

// Needs no percent tones: each channel of the device is matched directly against the same channel
// of the reference ramp.
void KvCalcRefColorLinearization::CalcCurves(KvColorLinearization* lin)
{
    if (!lin) return;
    const int n = fDevice.Height();
    lin->SetDim(n);
    lin->SetType(fDevice.GetType());
    for (int c = 0; c < n; ++c)
    {
        KvVector x, y;
        CalcCurve(c, x, y);
        CalcLinearizationCurve(c, x, y, lin);
    }
}

// Gives the device values of a ramp and, for each, the colour differences summed from patch to
// patch since the first. Such a path length does not fall, even where the distance to paper would,
// so it can be searched for a position.
void KvCalcRefColorLinearization::CumulativeRamp(int channel, const KvMatrix& device,
                                                 const KvMatrix& measured, KvVector& x,
                                                 KvVector& y) const
{
    KvMatrix rd, rm;
    GetSamples(channel, device, measured, rd, rm);
    const int k = rd.Width();
    x = KvVector(k, 0, 0.0);
    y = KvVector(k, 0, 0.0);
    x[0] = 0;
    y[0] = 0;
    for (int j = 1; j < k; ++j)
    {
        x[j] = rd(channel, j);
        y[j] = y[j - 1] + fToneMetric.Delta(rm.GetColVector(j - 1), rm.GetColVector(j));
    }
}

// Finds for each device value the one that has covered the same path length as the reference. If
// the reference reaches 30 at device value 50 and this device reaches 30 at 40, then y is 40 at x
// 50. Reading from the inside out: position in the reference, its length, position in the own
// ramp, its device value.
void KvCalcRefColorLinearization::CalcCurve(int channel, KvVector& x, KvVector& y)
{
    KvVector rx, ry, ox, oy;
    CumulativeRamp(channel, fRefDevice, fRefMeasured, rx, ry);
    CumulativeRamp(channel, fDevice, fMeasured, ox, oy);
    x = ox;
    y = KvVector(ox.GetDim(), 0, 0.0);
    for (int j = 0; j < ox.GetDim(); ++j)
        y[j] = ox.InterpolateValue(
            oy.InterpolateIndex(ry.InterpolateValue(rx.InterpolateIndex(ox[j]))));
}

// y is already the device value to use, so the pairs are not exchanged as in the base class.
void KvCalcRefColorLinearization::CalcLinearizationCurve(int channel, const KvVector& x,
                                                         const KvVector& y,
                                                         KvColorLinearization* lin)
{
    if (!lin) return;
    // A ramp of a single patch has no largest device value above 0: identity, not 0/0.
    if (x.GetDim() < 2 || !(x.Max() > 0))
    {
        lin->GetCurve(channel).Init();
        return;
    }
    KvVector X = x, Y = y;
    // Both vectors are divided by the maximum of x, since they share the device scale. A y that
    // ends at 90 where x ends at 100 stays at 0.9; its own maximum would stretch it to 1 and lose
    // the match.
    const double mx = x.Max();
    for (int i = 0; i < X.GetDim(); ++i)
        X[i] /= mx;
    for (int i = 0; i < Y.GetDim(); ++i)
        Y[i] /= mx;
    CleanupCurve(X, fCleanupStep);
    CleanupCurve(Y, fCleanupStep);
    SetLinearizationCurve(channel, X, Y, lin);
}
