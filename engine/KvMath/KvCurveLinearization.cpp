/*
 * Evaluates, inverts, fits and chains one-channel tone curves, with the dimension of fCurve
 * choosing the branch taken. The fitting methods turn measured tones into coefficients or spline
 * points and hand a function of t to BuildSamples, which fills a separate vector and replaces
 * fCurve only once its samples have proved finite. Linearize and DeLinearize evaluate whatever
 * form is held, so ReSample and ApplyLinearization can turn a gamma or a coded curve into samples.
 * Sampled parametric curves also pass through a small process-wide cache guarded by a spin lock.
 */
#include "KvMath/KvCurveLinearization.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "KvColor/KvCIETools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvString.h"
#include "KvMath/KvCurve.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvSpline.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"

namespace
{
// Callers pass __LINE__ so that the error names the check that failed and not this helper. Being
// noreturn, it also lets Linearize and DeLinearize end in a default case without a return value.
[[noreturn]] void Fail(int line, const char* message)
{
    throw KvError(kArgErr, message, __FILE__, line);
}

// Negative tones take the straight branch, so pow gets no negative base here. For 0.5 the result
// is (0.555 / 1.055)^2.4, about 0.214.
double SRGBDecode(double x)
{
    return x < 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// The limit matches that of SRGBDecode: 12.92 * 0.00304 is about 0.03928, so both functions change
// branch at nearly the same point of the curve.
double SRGBEncode(double x)
{
    return x < 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double LToY(double x)
{
    return KvCIEBaseConversion::L2Y(100.0 * x) * 0.01;
}

double YToL(double x)
{
    return KvCIEBaseConversion::Y2L(100.0 * x) * 0.01;
}

// The negative dimension is the whole content of a coded curve: there are no values to fill, and
// Linearize, DeLinearize and Invert read the code back with GetDim.
KvVector Coded(int code)
{
    KvVector v;
    v.SetDim(code);
    return v;
}

// The inner range of measured inputs: first = the first index with x > 0, end = one
// past the last index with x < 1; error 3 when no input lies strictly inside 0..1.
void InnerRange(const KvVector& x, int& first, int& end)
{
    int m = x.GetDim();
    first = 0;
    // Tones 0, 0.25, 0.5, 1 give first = 1 and end = 3.
    while (first < m && !(x[first] > 0.0))
        ++first;
    end = m;
    while (end > 0 && !(x[end - 1] < 1.0))
        --end;
    // The two scans meet when nothing lies inside: for 0, 0, 1 both stop at 2. ExtendEnds relies
    // on first < end, since it copies from c[first] and c[end - 1].
    if (first >= end) Fail(__LINE__, "no measured tone strictly inside 0..1");
}

// Coefficients of the inner range copied outwards to both ends.
void ExtendEnds(KvVector& c, int first, int end)
{
    // The fits divide by log(x) or by x - x * x, which give nothing usable at tones 0 and 1, so
    // the end points borrow the nearest inner coefficient.
    for (int j = 0; j < first; ++j)
        c[j] = c[first];
    for (int j = end; j < c.GetDim(); ++j)
        c[j] = c[end - 1];
}

void CheckSampleCount(int n)
{
    // Positions are i / (n - 1), which needs two samples; besides, a vector of one value would be
    // read as a gamma.
    if (n < 2) Fail(__LINE__, "a sampled curve needs at least 2 samples");
}

bool AllFinite(const KvVector& v)
{
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v.Value(i))) return false;
    return true;
}

// Measured tones and outputs must be numbers: NaN or infinity would only give a curve
// of NaN.
void CheckMeasured(const KvVector& x, const KvVector& y)
{
    // This has to run before the shortcuts for two tones or fewer, where y becomes the curve
    // without passing through BuildSamples.
    if (!AllFinite(x) || !AllFinite(y)) Fail(__LINE__, "measured tone that is not a number");
}
} // namespace

template <class F> void KvCurveLinearization::BuildSamples(int n, bool clamp, F f)
{
    CheckSampleCount(n);
    // The samples go into a local vector because f may read fCurve, as it does in ReSample; an
    // error halfway then also leaves the old curve whole.
    KvVector curve(n);
    for (int i = 0; i < n; ++i)
    {
        double v = f(static_cast<double>(i) / (n - 1));
        // A sample that is no number means the data admit no curve; the old curve stays.
        if (!std::isfinite(v)) Fail(__LINE__, "curve sample that is not a number");
        // Clamping comes after the finite check: an infinite sample would otherwise become 0 or 1
        // and pass.
        curve.Value(i) = clamp ? std::clamp(v, 0.0, 1.0) : v;
    }
    fCurve = curve;
}

bool KvCurveLinearization::isUnit(double) const
{
    int n = fCurve.GetDim();
    if (n == 0) return true;
    if (n == 1) return std::fabs(fCurve[0] - 1.0) < 1e-8;
    // Without this test a coded curve would skip the loop below and be reported as the identity.
    if (n < 0) return false;
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(fCurve[i] - static_cast<double>(i) / (n - 1)) <= 1e-8)) return false;
    return true;
}

void KvCurveLinearization::Init()
{
    fCurve = KvVector();
}

double KvCurveLinearization::Linearize(double x) const
{
    int n = fCurve.GetDim();
    if (n == 0) return x;
    if (n == 1)
    {
        double g = fCurve[0];
        if (!(g > 0.0)) Fail(__LINE__, "gamma not above 0");
        // pow of a negative base with a fractional exponent is NaN, so the sign is taken out
        // first: with gamma 2, -0.5 gives -0.25.
        return x < 0 ? -std::pow(-x, g) : std::pow(x, g);
    }
    if (n >= 2) return fCurve.InterpolateValue(x);
    switch (n)
    {
    case kLToY:
        return LToY(x);
    case kYToL:
        return YToL(x);
    case kSRGBDecode:
        return SRGBDecode(x);
    case kSRGBEncode:
        return SRGBEncode(x);
    default:
        Fail(__LINE__, "invalid curve code");
    }
}

double KvCurveLinearization::DeLinearize(double x) const
{
    int n = fCurve.GetDim();
    if (n == 0) return x;
    if (n == 1)
    {
        double g = fCurve[0];
        if (!(g > 0.0)) Fail(__LINE__, "gamma not above 0");
        // Zero is answered before the power: for an infinite gamma 1 / g is 0, and pow(0, 0) would
        // give 1.
        if (x == 0.0) return 0.0;
        double r = std::pow(std::fabs(x), 1.0 / g);
        return x < 0 ? -r : r;
    }
    if (n >= 2) return fCurve.InterpolateIndex(x);
    // Each code answers with its partner's function, the same pairs that Invert swaps.
    switch (n)
    {
    case kLToY:
        return YToL(x);
    case kYToL:
        return LToY(x);
    case kSRGBDecode:
        return SRGBEncode(x);
    case kSRGBEncode:
        return SRGBDecode(x);
    default:
        Fail(__LINE__, "invalid curve code");
    }
}

// The vector is taken as it is and its dimension decides the kind of curve: a single value is read
// as a gamma, not as one sample.
void KvCurveLinearization::SetInterpolationCurve(const KvVector& curve)
{
    fCurve = curve;
}

KvVector KvCurveLinearization::GetInterpolationCurve() const
{
    return fCurve;
}

void KvCurveLinearization::SetCurve(double g)
{
    // Negative values are rounded to the nearest code: -4 gives trunc(4.5) = 4 and so dimension
    // -4, and -3.6 gives trunc(4.1) = 4 as well.
    if (g == 0.0)
        fCurve = Coded(kLToY);
    else if (g < 0.0)
        fCurve = Coded(-static_cast<int>(std::trunc(0.5 - g)));
    else
        fCurve = KvVector(1, 0, g);
}

// Solves y50 = 0.5^g, so g = ln(y50) / -ln(2); 0.25 gives 2. Only a y50 strictly between 0 and 1
// gives a positive exponent, and SetCurve reads 0 and negative values as codes.
void KvCurveLinearization::CalcGamma(double y50)
{
    SetCurve(std::log(y50) / -0.6931471805599453);
}

void KvCurveLinearization::CalcGammaCurve(const KvVector& x, const KvVector& y, int n)
{
    CheckMeasured(x, y);
    int m = x.GetDim();
    // With up to two tones the outputs are stored as they are and x plays no part: two outputs
    // form a straight line, one is read as a gamma.
    if (m <= 2)
    {
        fCurve = y;
        return;
    }
    CheckSampleCount(n);
    double ymax = y.Max();
    int first = 0, end = 0;
    InnerRange(x, first, end);
    // y = ymax x^g has no exponent when no output is above 0.
    if (!(ymax > 0.0)) Fail(__LINE__, "gamma curve of outputs without a positive value");
    KvVector g(m);
    // Solves y = ymax x^g at each inner tone: x = 0.5, y = 0.2 and ymax = 0.8 give ln(0.25) /
    // ln(0.5) = 2. y must hold an output for each tone.
    for (int j = first; j < end; ++j)
        g[j] = std::log(y[j] / ymax) / std::log(x[j]);
    ExtendEnds(g, first, end);
    // InterpolateIndex turns t into a position among the tones and InterpolateValue reads g at
    // that position, which is why g has one entry per tone. Nothing is clamped, so outputs above 1
    // keep their height.
    BuildSamples(n, false,
                 [&](double t)
                 { return std::pow(t, g.InterpolateValue(x.InterpolateIndex(t))) * ymax; });
}

void KvCurveLinearization::CalcGammaCurve(const KvVector& y, int n)
{
    int m = y.GetDim();
    // A single output would make the divisor m - 1 zero below.
    if (m <= 1)
    {
        fCurve = y;
        return;
    }
    KvVector x(m);
    for (int i = 0; i < m; ++i)
        x[i] = static_cast<double>(i) / (m - 1);
    CalcGammaCurve(x, y, n);
}

void KvCurveLinearization::CalcToneCurve(const KvVector& x, const KvVector& y, int n)
{
    CheckMeasured(x, y);
    int m = x.GetDim();
    if (m <= 2)
    {
        fCurve = y;
        return;
    }
    CheckSampleCount(n);
    double ymax = y.Max();
    int first = 0, end = 0;
    InnerRange(x, first, end);
    KvVector c(m);
    // The coefficient is the distance from the straight line, divided by x (1 - x): x = 0.5, y =
    // 0.6 and ymax = 1 give 0.1 / 0.25 = 0.4.
    for (int j = first; j < end; ++j)
        c[j] = (y[j] - x[j] * ymax) / (x[j] - x[j] * x[j]);
    ExtendEnds(c, first, end);
    // The parabola t - t * t is 0 at both ends, so before clamping the curve runs from 0 to ymax
    // whatever the coefficients are.
    BuildSamples(n, true,
                 [&](double t)
                 { return (t - t * t) * c.InterpolateValue(x.InterpolateIndex(t)) + ymax * t; });
}

void KvCurveLinearization::CalcLinearCurve(const KvVector& x, const KvVector& y, int n)
{
    // With x = 0, 0.2, 1 and y = 0, 0.5, 1, the tone 0.2 lies at position 0.5 of x, and y at
    // position 0.5 is 0.5. Both vectors need the same length for the positions to agree.
    BuildSamples(n, true, [&](double t) { return y.InterpolateValue(x.InterpolateIndex(t)); });
}

namespace
{
// The last parametric curves sampled: every transform chain made from a profile samples
// its 'para' tone curves again (32768 powers each, three alike in an sRGB profile), so
// the samples of the last few (type, parameters, count) are kept. Parameters compare
// by their bits; the samples are copied in and out, never shared.
struct ParametricCurveCache
{
    struct Entry
    {
        int type = 0;
        std::vector<double> params;
        // Empty until the slot is first filled, so an unused entry cannot match a lookup, which
        // asks for at least 2 samples.
        std::vector<double> samples;
    };
    static constexpr int kEntries = 4;
    Entry entries[kEntries];
    // The slot to overwrite next; slots are filled in turn, so it is the oldest one once all are
    // in use.
    int next = 0;
    int lock = 0;
};

ParametricCurveCache& TheParametricCurveCache()
{
    static KvNeverDestroyed<ParametricCurveCache> cache;
    // As a local static this registers the lock once per process, after the cache that holds it
    // has been built.
    static const bool known = (KvRegisterForkSpinLock(&cache->lock, kKvForkRankLeaf), true);
    (void)known;
    return *cache;
}
const bool kTheParametricCurveCacheBeforeFork = KvRegisterForkStatic([] { (void)TheParametricCurveCache(); });

bool SameBits(const std::vector<double>& a, const KvVector& b)
{
    // The sizes are compared first to keep memcmp inside both buffers. Since bits decide, 0.0 and
    // -0.0 differ, which costs only a fresh calculation.
    return a.size() == static_cast<size_t>(b.GetDim()) &&
           (a.empty() || std::memcmp(a.data(), b.Buffer(), a.size() * sizeof(double)) == 0);
}
} // namespace

void KvCurveLinearization::CalcParametricCurve(int type, const KvVector& params, int n)
{
    ParametricCurveCache& cache = TheParametricCurveCache();
    {
        const KvForkSpinLock lock(&cache.lock, false);
        for (const ParametricCurveCache::Entry& e : cache.entries)
            if (n >= 2 && e.samples.size() == static_cast<size_t>(n) && e.type == type &&
                SameBits(e.params, params))
            {
                // The copy is made while the lock is held, because another thread may overwrite
                // the entry as soon as it is released.
                fCurve = KvVector(n, 0, e.samples.data());
                return;
            }
    }
    // Sampling runs without the lock, so two threads may calculate the same curve and store it
    // twice; that only uses up a slot.
    BuildSamples(n, true, [&](double t) { return KvCalcICCParametricCurve(type, params, t); });
    try
    {
        // The copies are allocated before the lock is taken, so that under the spin lock the entry
        // only has to be moved into place.
        ParametricCurveCache::Entry fresh;
        fresh.type = type;
        fresh.params.assign(params.Buffer(), params.Buffer() + params.GetDim());
        fresh.samples.assign(fCurve.Buffer(), fCurve.Buffer() + n);
        const KvForkSpinLock lock(&cache.lock, false);
        cache.entries[cache.next] = std::move(fresh);
        cache.next = (cache.next + 1) % ParametricCurveCache::kEntries;
    }
    catch (const std::bad_alloc&)
    {
        // Without memory for the copy the curve is simply not kept.
    }
}

void KvCurveLinearization::CalcSmoothCurve(const KvVector& x, const KvVector& y, int method, int n)
{
    int m = x.GetDim();
    if (m <= 2)
    {
        // Few points are handled before the method is checked, so here even an unknown method
        // gives the linear curve.
        CalcLinearCurve(x, y, n);
        return;
    }
    // As unsigned, a negative method becomes a huge number, so one comparison refuses both sides.
    if (static_cast<unsigned>(method) > 3) Fail(__LINE__, "unknown smoothing method");
    CheckSampleCount(n);
    KvMatrix points(2, m);
    for (int i = 0; i < m; ++i)
    {
        points(0, i) = x[i];
        points(1, i) = y[i];
    }
    KvVector xs(n), ys(n);
    // Walks the curve at n even parameter steps. The tones in xs are in general not evenly spaced,
    // so the final BuildSamples looks up where xs reaches t and reads ys there.
    auto sample = [&](const KvDoubleToVectorFunc& curve)
    {
        for (int i = 0; i < n; ++i)
        {
            KvVector p = curve.f(static_cast<double>(i) / (n - 1));
            xs[i] = p[0];
            ys[i] = p[1];
        }
    };
    if (method == 0 || method == 3)
        sample(KvSmoothSpline(points));
    else
    {
        KvBezierSpline bezier;
        if (method == 1)
            bezier.Weights2Bezier(points);
        else
            bezier.Weights2BezierInterpolation(points, 1e-05);
        sample(bezier);
        if (method == 1) ys = AdjustMaximum(ys, y.Max());
    }
    BuildSamples(n, true, [&](double t) { return ys.InterpolateValue(xs.InterpolateIndex(t)); });
}

void KvCurveLinearization::CalcSmoothCurve(KvTrafo* trafo, const KvVector& a, const KvVector& b,
                                           int method, int n)
{
    if (trafo == nullptr)
    {
        Init();
        return;
    }
    int h = n > 1 ? n : 256;
    KvVector ta = trafo->Transform(a);
    KvVector tb = trafo->Transform(b);
    KvVector t(h), d(h);
    for (int i = 0; i < h; ++i)
    {
        t[i] = static_cast<double>(i) / (h - 1);
        KvVector q = trafo->Transform((1.0 - t[i]) * a + t[i] * b);
        double da = q.Distance(ta);
        // The share of the distance to the first end: distances 3 and 1 give 0.75. It needs both
        // distances because the transformed points may leave the straight line between the ends.
        double db = q.Distance(tb);
        // Where both ends and the point coincide the way has no length: the position
        // along it is taken as the straight one rather than 0/0.
        d[i] = da + db > 0.0 ? da / (da + db) : t[i];
    }
    CalcSmoothCurve(t, d, method, h);
}

bool KvCurveLinearization::IsGammaCurve() const
{
    return fCurve.GetDim() == 1 && fCurve[0] > 0.0;
}

void KvCurveLinearization::ReSample(int n)
{
    // This comes before the sample count is checked, so asking a gamma for 1 sample or the
    // identity for 0 is accepted and changes nothing.
    if (n == fCurve.GetDim()) return;
    BuildSamples(n, false, [this](double t) { return Linearize(t); });
}

void KvCurveLinearization::Invert()
{
    int n = fCurve.GetDim();
    if (n == 0) return;
    if (n == 1)
    {
        // A gamma of 0 has no inverse either (its reciprocal is infinite).
        if (!(fCurve[0] > 0.0)) Fail(__LINE__, "gamma not above 0 cannot be inverted");
        fCurve = KvVector(1, fCurve.GetType(), 1.0 / fCurve[0]);
        return;
    }
    if (n >= 2)
    {
        // DeLinearize at every sample i / (m - 1), all at once: the samples rise.
        const int m = std::max(n, 4096);
        // The vector starts without defined values, so the ramp has to write all m of them. fCurve
        // is replaced only after the check below.
        KvVector curve(m, 0, KvVector::Unfilled());
        fCurve.InterpolateIndexRamp(m, &curve.Value(0));
        for (int i = 0; i < m; ++i)
            if (!std::isfinite(curve.Value(i)))
                Fail(__LINE__, "curve sample that is not a number");
        fCurve = curve;
        return;
    }
    switch (n)
    {
    case kLToY:
        fCurve = Coded(kYToL);
        break;
    case kYToL:
        fCurve = Coded(kLToY);
        break;
    case kSRGBDecode:
        fCurve = Coded(kSRGBEncode);
        break;
    case kSRGBEncode:
        fCurve = Coded(kSRGBDecode);
        break;
    default:
        Fail(__LINE__, "invalid curve code");
    }
}

void KvCurveLinearization::ApplyLinearization(const KvCurveLinearization& other, int n)
{
    // Taking over the other curve as it is keeps a gamma or a code in its exact form instead of
    // sampling it.
    if (isUnit(0.0))
    {
        fCurve = other.fCurve;
        return;
    }
    // The count is n when this curve has fewer samples, else the other curve's if that is larger,
    // else 256 for a curve still too short. A gamma followed by a 1024-sample curve with n = 0
    // gets 1024; 4096 samples with n = 256 stay 4096.
    int dim = fCurve.GetDim();
    int otherDim = other.fCurve.GetDim();
    if (n >= 2 && dim < n)
        ReSample(n);
    else if (otherDim > dim && otherDim >= 3)
        ReSample(otherDim);
    else if (dim <= 2)
        ReSample(256);
    // The copy matters when other is this same object: Linearize then still reads samples that
    // have not been changed.
    KvVector curve(fCurve);
    for (int i = 0; i < curve.GetDim(); ++i)
        curve[i] = other.Linearize(curve[i]);
    fCurve = curve;
}

KvString KvCurveLinearization::GetString(const char* format) const
{
    if (fCurve.GetDim() <= 0) return KvString();
    return fCurve.GetString(format);
}

void KvCurveLinearization::SetString(const KvString& text)
{
    // A single number in the text makes a gamma, two or more make samples. Parsing into a local
    // vector keeps the old curve when the check fails.
    KvVector curve;
    curve.SetString(text);
    // "nan" and "inf" read as numbers, but a curve of them gives NaN and infinity.
    if (!AllFinite(curve)) Fail(__LINE__, "curve text with a value that is not a number");
    fCurve = curve;
}
