#include "KvColor/MeasCo/KvMeasurementTools.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "KvColor/KvColorDifference.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvPrimaries.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/MeasCo/KvPatchProgress.h"
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvHyperSquarePointInterpolation.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvSystem/KvSpinLock.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvErrorCodes.h"

namespace
{
// Fewer columns are counted on the calling thread; the cores take slices of this many.
constexpr long kParallelCountColumns = 1024;
constexpr long kCountColumnsPerSlice = 256;

// L* + 0.5 C*: how dark and neutral a black candidate is (smaller is better).
double BlackScore(const KvVector& colour)
{
    const KvVector lch = KvColorConversion(kLCh, colour);
    return lch[0] + 0.5 * lch[1];
}

// The corner bits shared by every type: a + b channels at a limit out of n.
long LimitBits(int a, int b, int n)
{
    long bits = 0;
    if (a + b > 0) bits |= kKvPropBorder;
    if (a + b >= n) bits |= kKvPropCorner;
    if (a + b + 1 >= n) bits |= kKvPropEdge;
    return bits;
}

long RGBProperties(const KvVector& c, double t)
{
    const int n = c.GetDim();
    int z = 0, f = 0;
    for (int i = 0; i < n; ++i)
    {
        if (c.Value(i) <= t)
            ++z;
        else if (c.Value(i) >= 255.0 - t)
            ++f;
    }
    long bits = LimitBits(f, z, n);
    if (z > 0 && f > 0) bits |= kKvPropMinAndMax;
    if (f == 3) bits |= kKvPropPaper;
    if (z == 3) bits |= kKvPropFullBlack;
    if (z == 2)
    {
        bits |= kKvPropSingleInk | kKvPropChromaticInk;
        if (f == 1) bits |= kKvPropSolid;
    }
    if (z == 1) bits |= kKvPropTwoInks;
    bits |= kKvPropNoInkBeyond3 | kKvPropNoInkBeyond4;
    if (n > 0 && c.Max() - c.Min() <= t) bits |= kKvPropNeutral;
    return bits;
}

long DeviceProperties(const KvVector& c, double t)
{
    const int n = c.GetDim();
    if (n == 0) return 0;
    const unsigned long type = c.GetType();
    const double k = n >= 4 ? c.Value(3) : 0.0;
    int z = 0, f = 0, last = -1;
    for (int i = 0; i < n; ++i)
    {
        if (c.Value(i) <= t)
            ++z;
        else
        {
            last = i;
            if (c.Value(i) >= 100.0 - t) ++f;
        }
    }
    const int m = n - z;
    long bits = LimitBits(f, z, n);
    if (z > 0 && f > 0) bits |= kKvPropMinAndMax;
    if (z == n) bits |= kKvPropPaper;
    if (type == kCMY ? f == 3 : (k >= 100.0 - t && m == 1)) bits |= kKvPropFullBlack;
    if (m == 1)
    {
        bits |= kKvPropSingleInk;
        if (f == 1) bits |= kKvPropSolid;
        if (!(n > 3 && c.Max(3, n - 1) > t)) bits |= kKvPropChromaticInk;
    }
    if (k <= t)
    {
        if (m == 2) bits |= kKvPropTwoInks;
    }
    else if (m == 2)
        bits |= kKvPropBlackPlusOne;
    else if (m == 3)
        bits |= kKvPropBlackPlusTwo;
    if (n > 2 && last < 3) bits |= kKvPropNoInkBeyond3;
    if (n > 3 && last < 4) bits |= kKvPropNoInkBeyond4;
    if (type == kGRAY || (type == kCMY && c.Max() - c.Min() <= t) ||
        (type == kCMYK && c.Max(0, 2) <= t))
        bits |= kKvPropNeutral;
    return bits;
}

long OtherProperties(const KvVector& c, double t)
{
    const int n = c.GetDim();
    const unsigned long type = c.GetType();
    int z = 0, f = 0;
    for (int i = 0; i < n; ++i)
    {
        if (std::fabs(c.Value(i) - KvColorType::GetMinValue(type, i)) <= t)
            ++z;
        else if (std::fabs(c.Value(i) - KvColorType::GetMaxValue(type, i)) <= t)
            ++f;
    }
    long bits = LimitBits(z, f, n);
    bool neutral;
    if (type == KvSig("JCh ") || type == kLCh || type == KvSig("LChu") || type == KvSig("Lcsh"))
        neutral = n > 1 && std::fabs(c.Value(1)) <= t;
    else if (type == KvSig("Jab ") || type == kLab || type == KvSig("Lcs ") ||
             type == KvSig("Luv "))
        neutral = n > 2 && std::fabs(c.Value(1)) <= t && std::fabs(c.Value(2)) <= t;
    else
        return bits;
    if (!neutral) return bits;
    if (std::fabs(c.Value(0)) <= t)
        bits |= kKvPropFullBlack | kKvPropCorner | kKvPropNeutral;
    else if (std::fabs(100.0 - c.Value(0)) <= t)
        bits |= kKvPropPaper | kKvPropCorner | kKvPropNeutral;
    else
        bits |= kKvPropNeutral;
    return bits;
}

// The channel count whose corners can be enumerated; error 3 beyond it.
int CornerChannels(unsigned long type)
{
    const int n = KvColorType::GetDim(type);
    if (n > kKvMaxCornerChannels)
        throw KvError(kArgErr, "too many channels to enumerate the cube corners", __FILE__,
                      __LINE__);
    return n;
}

// Corner i of the type's cube: each channel at its minimum or maximum (last channel
// fastest).
KvVector Corner(long i, int n, const KvVector& lo, const KvVector& hi)
{
    KvVector v = KvGetGridVector(i, n, 2);
    for (int c = 0; c < n; ++c)
        v.Value(c) = lo.Value(c) + v.Value(c) * (hi.Value(c) - lo.Value(c));
    v.SetType(lo.GetType());
    return v;
}

// The model's error at corner v as the patches around it show it: a weighted linear fit
// of their errors (measured minus model, `errors` column j for device column j) over the
// patches within twice the nearest one's distance (at least n + 2 of them), each weighted
// by the inverse square of its distance, answered at v. Where the model's error changes
// across the last steps to a corner (a dark corner of several inks), the fit carries that
// change on; the nearest patch's error alone stops short. The slopes are held by a small
// ridge so that patches on one line or plane still give an answer. False, and `at`
// untouched, when there are too few patches or the fit cannot be solved.
bool LocalErrorAt(const KvMatrix& device, const KvMatrix& errors, const KvVector& v,
                  const KvVector& lo, const KvVector& hi, KvVector& at)
{
    const int n = device.Height();
    const int m = errors.Height();
    const int count = device.Width();
    if (count < n + 2) return false;
    std::vector<std::pair<double, int>> near(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j)
        near[static_cast<size_t>(j)] = {device.GetColVector(j).Distance(v), j};
    std::sort(near.begin(), near.end());
    const double radius = 2.0 * near[0].first;
    size_t used = 0;
    while (used < near.size() && (near[used].first <= radius || used < size_t(n) + 2))
        ++used;

    const int u = n + 1; // the value at v, then one slope per channel
    std::vector<double> a(static_cast<size_t>(u * u), 0.0), b(static_cast<size_t>(u * m), 0.0);
    std::vector<double> f(static_cast<size_t>(u));
    for (size_t k = 0; k < used; ++k)
    {
        const int j = near[k].second;
        const double w = 1.0 / std::pow(std::max(near[k].first, 1e-3 * radius + 1e-9), 2.0);
        const KvVector x = device.GetColVector(j);
        const KvVector e = errors.GetColVector(j);
        f[0] = 1.0;
        for (int c = 0; c < n; ++c)
        {
            const double range = hi.Value(c) - lo.Value(c);
            f[size_t(c) + 1] = range > 0.0 ? (x.Value(c) - v.Value(c)) / range : 0.0;
        }
        for (int r = 0; r < u; ++r)
        {
            for (int c = 0; c < u; ++c)
                a[size_t(r * u + c)] += w * f[size_t(r)] * f[size_t(c)];
            for (int o = 0; o < m; ++o)
                b[size_t(r * m + o)] += w * f[size_t(r)] * e.Value(o);
        }
    }
    double trace = 0.0;
    for (int r = 0; r < u; ++r)
        trace += a[size_t(r * u + r)];
    for (int r = 1; r < u; ++r)
        a[size_t(r * u + r)] += 1e-3 * trace / u;

    // Gauss-Jordan elimination with partial pivoting.
    for (int c = 0; c < u; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < u; ++r)
            if (std::fabs(a[size_t(r * u + c)]) > std::fabs(a[size_t(pivot * u + c)])) pivot = r;
        if (!(std::fabs(a[size_t(pivot * u + c)]) > 1e-12 * trace)) return false;
        for (int x = 0; x < u; ++x)
            std::swap(a[size_t(c * u + x)], a[size_t(pivot * u + x)]);
        for (int o = 0; o < m; ++o)
            std::swap(b[size_t(c * m + o)], b[size_t(pivot * m + o)]);
        for (int r = 0; r < u; ++r)
        {
            if (r == c) continue;
            const double q = a[size_t(r * u + c)] / a[size_t(c * u + c)];
            for (int x = 0; x < u; ++x)
                a[size_t(r * u + x)] -= q * a[size_t(c * u + x)];
            for (int o = 0; o < m; ++o)
                b[size_t(r * m + o)] -= q * b[size_t(c * m + o)];
        }
    }
    KvVector result = errors.GetColVector(near[0].second);
    for (int o = 0; o < m; ++o)
    {
        const double value = b[size_t(o)] / a[0];
        if (!std::isfinite(value)) return false;
        result.Value(o) = value;
    }
    at = result;
    return true;
}

// r(x) = d(white, x) / max(d(solid, x) + d(white, x), 1): where x lies between white
// and solid.
double RampPosition(const KvColorDifference& d, const KvVector& x, const KvVector& white,
                    const KvVector& solid)
{
    const double toWhite = d.Delta(white, x);
    return toWhite / std::max(d.Delta(solid, x) + toWhite, 1.0);
}

// The converter behind KvAdjustSpectrum, built once and kept to process exit.
KvXYZ2Emission& SharedXYZ2Emission()
{
    static KvXYZ2Emission* published = nullptr;
    static int lock = 0;
    return KvBuildOnce(published, lock, [] { return new KvXYZ2Emission(); });
}
} // namespace

void GetBlackWhite(const KvMatrix& device, const KvMatrix& measured, KvVector& black,
                   KvVector& white)
{
    if (device.Width() <= 1)
    {
        FindBlackWhite(measured, black, white);
        return;
    }
    const unsigned long type = device.GetType();
    black = measured.GetColVector(FindNextColVector(device, GetBlack(type, 1)));
    if (device.Height() >= 4)
    {
        double best = BlackScore(black);
        for (int mode : {2, 3})
        {
            const KvVector candidate =
                measured.GetColVector(FindNextColVector(device, GetBlack(type, mode)));
            const double score = BlackScore(candidate);
            if (score < best)
            {
                best = score;
                black = candidate;
            }
        }
    }
    white = measured.GetColVector(FindNextColVector(device, GetWhite(type)));
}

long GetColorProperties(const KvVector& colour, double tolerance)
{
    const unsigned long type = colour.GetType();
    if (type == kRGB) return RGBProperties(colour, tolerance);
    if (KvColorType::IsDeviceSpace(type)) return DeviceProperties(colour, tolerance);
    return OtherProperties(colour, tolerance);
}

long CountColorProperties(const KvMatrix& colours, long mask, double tolerance)
{
    // A table fit counts the neutrals of its samples at every pass: many columns are
    // counted in slices on the cores (each column's properties depend on it alone, and
    // a count is the same in any order).
    const long width = colours.Width();
    auto count = [&](long begin, long end)
    {
        long n = 0;
        for (long i = begin; i < end; ++i)
            if (GetColorProperties(colours.GetColVector(int(i)), tolerance) & mask) ++n;
        return n;
    };
    if (width < kParallelCountColumns || KvParallelThreadCount() <= 1) return count(0, width);
    std::vector<long> counts(size_t((width - 1) / kCountColumnsPerSlice + 1), 0);
    KvParallelFor(
        width, kCountColumnsPerSlice,
        [&](long begin, long end)
        { counts[size_t(begin / kCountColumnsPerSlice)] = count(begin, end); },
        nullptr, KvSliceRuns::kAgain);
    long total = 0;
    for (long n : counts)
        total += n;
    return total;
}

bool HasAllColorVertices(const KvMatrix& device)
{
    const unsigned long type = device.GetType();
    const int n = CornerChannels(type);
    const KvVector lo = GetMinColor(type);
    const KvVector hi = GetMaxColor(type);
    const long corners = 1L << n;
    for (long i = 0; i < corners; ++i)
    {
        double d = 0.0;
        FindNextColVector(device, Corner(i, n, lo, hi), &d);
        if (d >= 0.1) return false;
    }
    return true;
}

void AddColorVertices(KvTrafo* model, KvMatrix& device, KvMatrix& measured, long mode)
{
    if (model == nullptr || HasAllColorVertices(device)) return;
    const unsigned long type = device.GetType();
    const unsigned long measuredType = measured.GetType();
    const int n = KvColorType::GetDim(type);
    const KvVector lo = GetMinColor(type);
    const KvVector hi = GetMaxColor(type);
    const long corners = 1L << n;

    // Corners found missing are collected apart and merged at the end; the nearest patch
    // of a later corner is looked for among both, the given columns first, as if each
    // corner had been appended at once.
    KvMatrix addedDevice(n, static_cast<int>(corners), type);
    KvMatrix addedMeasured;
    int added = 0;
    KvMatrix errors; // the model's error at the given patches, made when first needed
    for (long i = 0; i < corners; ++i)
    {
        KvVector v = KvGetGridVector(i, n, 2);
        if ((mode & 1) != 0 && n > 3 && v.Value(3) == 1.0) continue;
        v = Corner(i, n, lo, hi);

        double d = 0.0;
        int j = FindNextColVector(device, v, &d);
        KvVector nearDevice, nearMeasured;
        if (j >= 0)
        {
            nearDevice = device.GetColVector(j);
            nearMeasured = measured.GetColVector(j);
        }
        for (int a = 0; a < added; ++a)
        {
            const double da = addedDevice.GetColVector(a).Distance(v);
            if (da < d)
            {
                d = da;
                nearDevice = addedDevice.GetColVector(a);
                nearMeasured = addedMeasured.GetColVector(a);
            }
        }
        if (d < 0.1) continue;

        double sum = 0.0;
        for (int c = 0; c < n; ++c)
            sum += v.Value(c);
        KvVector w;
        KvVector localError;
        if (nearDevice.GetDim() > 0 && (d <= 100.0 || (n >= 5 && sum >= 400.0)) &&
            (mode & kKvVerticesFromNeighbours) != 0)
        {
            if (errors.Width() == 0)
            {
                // The model's error at every given patch, in the measured type.
                const KvMatrix modelled = model->TransformMatrix(device, nullptr);
                errors = measured;
                for (int j = 0; j < device.Width(); ++j)
                    errors.SetColVector(
                        j, measured.GetColVector(j) -
                               KvColorConversion(measuredType, modelled.GetColVector(j)));
            }
            LocalErrorAt(device, errors, v, lo, hi, localError);
        }
        if (localError.GetDim() > 0)
        {
            w = KvColorConversion(measuredType, model->Transform(v));
            w += localError;
        }
        else if (nearDevice.GetDim() > 0 && (d <= 100.0 || (n >= 5 && sum >= 400.0)))
        {
            w = nearMeasured;
            w += KvColorConversion(measuredType, model->Transform(v)) -
                 KvColorConversion(measuredType, model->Transform(nearDevice));
        }
        else
            w = model->Transform(v);
        w = KvColorConversion(measuredType, w);

        if (added == 0)
            addedMeasured = KvMatrix(w.GetDim(), static_cast<int>(corners), measuredType);
        addedDevice.SetColVector(added, v);
        addedMeasured.SetColVector(added, w);
        ++added;
    }
    if (added == 0) return;
    KvMatrix newDevice(n, added, type);
    KvMatrix newMeasured(addedMeasured.Height(), added, measuredType);
    for (int a = 0; a < added; ++a)
    {
        newDevice.SetColVector(a, addedDevice.GetColVector(a));
        newMeasured.SetColVector(a, addedMeasured.GetColVector(a));
    }
    KvMatrix mergedDevice = MergeColVectors(device, newDevice);
    KvMatrix mergedMeasured = MergeColVectors(measured, newMeasured);
    device = mergedDevice;
    measured = mergedMeasured;
}

void KvCountChartColors(const KvMatrix& device, int& single, int& withExtremes, int& inner)
{
    single = withExtremes = inner = 0;
    const unsigned long type = device.GetType();
    const double lo = KvColorType::GetMinValue(type, 0);
    const double hi = KvColorType::GetMaxValue(type, 0);
    const int n = device.Height();
    for (int col = 0; col < device.Width(); ++col)
    {
        int a = 0, b = 0;
        for (int r = 0; r < n; ++r)
        {
            const double v = device.Value(r, col);
            if (std::fabs(v - lo) < 0.01) ++a;
            if (std::fabs(v - hi) < 0.01) ++b;
        }
        if (a == n - 1) ++single;
        if (a > 0 || b > 0)
            ++withExtremes;
        else
            ++inner;
    }
}

KvArray<int> KvGetPrimaryPatches(const KvMatrix& device, int channel, bool unique)
{
    KvArray<int> ramp;
    for (int col = 0; col < device.Width(); ++col)
    {
        double others = 0.0;
        for (int r = 0; r < device.Height(); ++r)
            if (r != channel) others = std::max(others, std::fabs(device.Value(r, col)));
        if (others > 0.01) continue;
        const double v = device(channel, col); // a channel outside the matrix: error 7
        int at = ramp.GetCount();
        bool repeated = false;
        for (int k = 0; k < ramp.GetCount(); ++k)
        {
            const double listed = device.Value(channel, ramp[k]);
            if (listed == v) repeated = true;
            if (listed > v)
            {
                at = k;
                break;
            }
        }
        if (unique && repeated) continue;
        ramp.Insert(at, col);
    }
    return ramp;
}

KvMatrix KvCorrectPrimaries(const KvMatrix& device, const KvMatrix& measured)
{
    KvMatrix result(measured);
    const KvMatrix w = device.GetType() == kRGB ? KvColorConversionMatrix(kCMY, device) : device;
    const KvVector white = GetWhite(w.GetType());
    const KvVector paper = result.GetColVector(FindNextColVector(w, white));
    const KvAverageData clipped(3);
    const KvColorDifference difference(0);

    for (int c = 0; c < device.Height(); ++c)
    {
        const KvArray<int> ramp = KvGetPrimaryPatches(w, c, false);
        const int count = ramp.GetCount();
        if (count == 0) continue;

        // Repeated patches: a run of entries within a squared distance of 0.1 of its first
        // entry shares the clipped average of its measurements and of the ramp
        // neighbours on either side.
        for (int j = 0; count > 1 && j < count - 1;)
        {
            const KvVector first = w.GetColVector(ramp[j]);
            int end = j + 1;
            while (end < count && w.GetColVector(ramp[end]).DistanceSqr(first) <= 0.1)
                ++end;
            if (end - j > 1)
            {
                KvArray<KvVector> values;
                for (int k = j; k < end; ++k)
                    values.AddBack(result.GetColVector(ramp[k]));
                if (j > 0) values.AddBack(result.GetColVector(ramp[j - 1]));
                if (end < count) values.AddBack(result.GetColVector(ramp[end]));
                const KvVector mean = clipped.VectorAverage(values);
                for (int k = j; k < end; ++k)
                    result.SetColVector(ramp[k], mean);
            }
            j = end;
        }

        // Order: a pair of ramp patches whose measured positions between paper and solid
        // disagree with their device positions swap their measurements.
        if (count < 2 || count > 256) continue;
        const KvVector solid = w.GetColVector(ramp[count - 1]);
        const KvVector measuredSolid = result.GetColVector(ramp[count - 1]);
        for (int a = 0; a + 1 < count; ++a)
        {
            const KvVector deviceA = w.GetColVector(ramp[a]);
            const double positionA = RampPosition(difference, deviceA, white, solid);
            KvVector e = result.GetColVector(ramp[a]);
            for (int b = a + 1; b < count; ++b)
            {
                const KvVector deviceB = w.GetColVector(ramp[b]);
                if (deviceB.DistanceSqr(deviceA) <= 0.1) continue;
                const KvVector measuredB = result.GetColVector(ramp[b]);
                const bool deviceAfter =
                    RampPosition(difference, deviceB, white, solid) > positionA;
                const bool measuredAfter =
                    RampPosition(difference, measuredB, paper, measuredSolid) >
                    RampPosition(difference, e, paper, measuredSolid);
                if (deviceAfter == measuredAfter) continue;
                result.SetColVector(ramp[a], measuredB);
                result.SetColVector(ramp[b], e);
                e = measuredB;
            }
        }
    }
    return result;
}

double KvLabRangeTop(const KvMatrix& device, const KvMatrix& measured)
{
    KvVector black, white;
    GetBlackWhite(device, KvColorConversionMatrix(kLab, measured), black, white);
    return KvColorConversion(kLab, white)[0] + kLabRangeAbovePaper;
}

void KvCheckLabRange(const KvMatrix& measured, double top, double tolerance)
{
    const KvMatrix lab = KvColorConversionMatrix(kLab, measured);
    for (int i = 0; i < lab.Width(); ++i)
    {
        const double l = lab(0, i);
        if (l >= -tolerance && l <= top + tolerance) continue;
        throw KvError(kUnexpectedErr,
                      KvString::printf("promise broken: no lightness above the paper (every "
                                       "L* within 0 .. %.2f, the paper + %.1f): patch %d has L* "
                                       "%.3f",
                                       top, kLabRangeAbovePaper, i + 1, l)
                          .c_str(),
                      __FILE__, __LINE__);
    }
}

void KvCheckLabRangeKeepsInRange(const KvMatrix& before, const KvMatrix& after, double top,
                                 double tolerance)
{
    const KvMatrix from = KvColorConversionMatrix(kLab, before);
    const KvMatrix to = KvColorConversionMatrix(kLab, after);
    double outside = 0.0;
    for (int i = 0; i < from.Width(); ++i)
        if (std::isfinite(from(0, i))) outside = std::max({outside, -from(0, i), from(0, i) - top});
    const double allowed = outside + tolerance;
    for (int i = 0; i < from.Width(); ++i)
    {
        const double l = from(0, i);
        if (!(l >= 0.0 && l <= top)) continue;
        const double moved = i < to.Width() ? to(0, i) : NAN;
        if (std::fabs(moved - l) <= allowed) continue;
        throw KvError(kUnexpectedErr,
                      KvString::printf("promise broken: patches within the lightness range "
                                       "(0 .. %.2f) move no more than the data lay outside it "
                                       "(%.2f) plus %.2f L*: patch %d moved from L* %.3f to %.3f",
                                       top, outside, tolerance, i + 1, l, moved)
                          .c_str(),
                      __FILE__, __LINE__);
    }
}

KvMatrix KvAdjustLabRange(const KvMatrix& device, const KvMatrix& measured, KvProgress* progress)
{
    const KvMatrix lab = KvColorConversionMatrix(kLab, measured);
    const double top = KvLabRangeTop(device, lab);
    if (lab.GetRowVector(0).Min() >= 0.0 && lab.GetRowVector(0).Max() <= top) return measured;

    KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(device, lab, kInterpPointSet, 0, nullptr),
                              true);
    const KvMatrix corners = KvGetColorGrid(device.GetType(), 2);
    KvMatrix clamped = model->TransformMatrix(corners, nullptr);
    for (int i = 0; i < clamped.Width(); ++i)
        clamped(0, i) = std::clamp(clamped(0, i), 0.0, top);
    KvHyperSquareTrafoPointInterpolation* cube = new KvHyperSquareTrafoPointInterpolation();
    cube->Init(corners, clamped);
    KvCombinedInterpolation correction(cube, model.Get(), false);
    cube->Delete();
    KvMatrix result = correction.TransformMatrix(device, progress);
    result.SetType(kLab);
    // What the answer promises: every L* within [0, top]. The corners carry the model
    // only where they reach; a patch they leave outside (a tint measured lighter than the
    // paper lies between corners that are not) is held at the bound as the corners are,
    // its a* and b* kept.
    for (int i = 0; i < result.Width(); ++i)
        result(0, i) = std::clamp(result(0, i), 0.0, top);
    KvCheckLabRange(result, top, 0.0);
    KvCheckLabRangeKeepsInRange(lab, result, top, kLabRangeInRangeMove);
    return result;
}

KvMatrix KvMakeInkSubstractive(const KvMatrix& device, const KvMatrix& measured, int mode,
                               KvProgress* progress)
{
    const KvMatrix d = device.GetType() == kRGB ? KvColorConversionMatrix(kCMY, device) : device;
    KvMatrix r = KvColorConversionMatrix(kXYZ, measured);
    KvPatchProgress report(progress);

    KvMatrix p;
    if (mode == 0)
    {
        KvSmartPtr<KvTrafo> model(
            NewColorInterpolationTrafo(
                device, measured, kInterpCornerCube | kInterpKeepSpectral | kInterpChannelCurves, 0,
                nullptr),
            true);
        p = KvColorConversionMatrix(kXYZ, model->TransformMatrix(device, nullptr));
        mode = 1;
    }

    const int n = d.Width();
    const int channels = d.Height();
    auto sum = [](const KvVector& v) { return v.Sum(); };
    // Every patch is adjusted, the last one too; with a single patch there is nothing to
    // compare.
    for (int i = 0; n > 1 && i < n; ++i)
    {
        KvVector xi = r.GetColVector(i);
        for (int j = 0; j < n; ++j)
        {
            if (j == i) continue;
            bool lessInk = true;
            for (int c = 0; c < channels && lessInk; ++c)
                lessInk = d.Value(c, j) <= d.Value(c, i);
            if (!lessInk) continue;
            const KvVector xj = r.GetColVector(j);
            const KvVector pi = p.Width() > 0 ? p.GetColVector(i) : xi;
            const KvVector pj = p.Width() > 0 ? p.GetColVector(j) : xj;
            if (mode == 1)
            {
                if (sum(xi) > sum(xj) && sum(xj) > 0.0 && sum(pj) >= sum(pi))
                    xi *= sum(xj) / sum(xi);
            }
            else if (mode == 2)
            {
                double h = 0.0;
                for (int c = 0; c < 3; ++c)
                    if (xi[c] > 0.0) h = std::max(h, xj[c] / xi[c]);
                if (sum(pj) > 0.0) h = std::max(h, sum(pi) / sum(pj));
                if (h < 1.0) xi *= h;
            }
        }
        r.SetColVector(i, xi);
        report.Step(i, n);
    }
    report.Done();
    const unsigned long type = measured.GetType();
    return KvColorConversionMatrix(KvColorType::IsSpectralSpace(type) ? kLab : type, r);
}

void KvMergeChartColors(KvMatrix& device, KvMatrix& measured, const KvMatrix& device2,
                        const KvMatrix& measured2)
{
    KvMatrix mergedDevice = MergeColVectors(device, device2);
    KvMatrix mergedMeasured = measured;
    if (measured.GetType() == measured2.GetType())
        mergedMeasured = MergeColVectors(measured, measured2);
    else if (measured.Width() > 0 && measured2.Width() > 0)
        mergedMeasured = MergeColVectors(KvColorConversionMatrix(kLab, measured),
                                         KvColorConversionMatrix(kLab, measured2));
    else if (measured2.Width() > 0)
        mergedMeasured = measured2;
    device = mergedDevice;
    measured = mergedMeasured;
}

namespace
{
// The 'Lab ' measurements of the patches nearest each channel's solid, in channel order.
KvMatrix DataSolids(const KvMatrix& device, const KvMatrix& measured)
{
    const unsigned long type = device.GetType();
    const int n = device.Height();
    KvMatrix solids(3, n, kLab);
    for (int i = 0; i < n; ++i)
    {
        const int patch = FindNextColVector(device, GetPrimaryColor(type, i));
        solids.SetColVector(i, KvColorConversion(kLab, measured.GetColVector(patch)));
    }
    return solids;
}

// Whether some patch prints the channels together, each above 1 % of its range.
template <int N> bool PrintedTogether(const KvMatrix& device, const int (&channel)[N])
{
    const unsigned long type = device.GetType();
    double lo[N], hi[N];
    for (int c = 0; c < N; ++c)
        KvColorType::GetValueRange(type, channel[c], lo[c], hi[c]);
    for (int i = 0; i < device.Width(); ++i)
    {
        bool all = true;
        for (int c = 0; c < N && all; ++c)
            all = (device(channel[c], i) - lo[c]) / (hi[c] - lo[c]) > 0.01;
        if (all) return true;
    }
    return false;
}

// Among the solids of one hue the process ink is the one the chart prints with the other
// inks: a light or pale spot of cyan's or yellow's hue stands on the paper alone, though
// it may sit among the first four channels. Where the three inks found are never printed
// together, the first choice (in channel order, the found ink first) among the channels
// whose solids have the hues of cyan, magenta and yellow that is printed together takes
// their place; where none is, the inks found stay.
void PreferInksPrintedTogether(const KvMatrix& device, const KvMatrix& solids, int (&ink)[3],
                               int black)
{
    const int n = device.Height();
    if (!KvColorType::IsInkSpace(device.GetType()) || n < 4) return;
    for (int s = 0; s < 3; ++s)
        if (ink[s] < 0 || ink[s] >= n) return;
    if (PrintedTogether(device, ink)) return;
    std::vector<int> candidates[3];
    for (int s = 0; s < 3; ++s)
    {
        candidates[s].push_back(ink[s]);
        for (int ch = 0; ch < n; ++ch)
            if (ch != ink[0] && ch != ink[1] && ch != ink[2] && ch != black &&
                GetInkHueSector(solids, ch) == s)
                candidates[s].push_back(ch);
    }
    for (const int c : candidates[0])
        for (const int m : candidates[1])
            for (const int y : candidates[2])
            {
                const int choice[3] = {c, m, y};
                if (c == m || c == y || m == y || !PrintedTogether(device, choice)) continue;
                ink[0] = c;
                ink[1] = m;
                ink[2] = y;
                return;
            }
}

// What tells a light ink from the full ink of its hue when both are printed with the other
// inks: its solid lies at most this share as far from the paper (CIE76) as the full ink's.
// A light cyan or magenta (a tint of about 40 % of the full ink) and a pale yellow lie
// about half as far (light cyan 42 against cyan 73); an aqua or a rubine beside a process
// ink of its hue lies as far or farther, and is refused by lightness and hue below.
constexpr double kLightInkShare = 0.75;
// Hue (degrees) a light ink keeps of its full ink's: a tint of one colorant turns a few
// degrees; a blue or violet in cyan's or magenta's sector lies 50 degrees and more away.
constexpr double kLightInkHue = 25.0;

double HueAngle(const KvMatrix& lab, int col)
{
    const double h = std::atan2(lab(2, col), lab(1, col)) * 180.0 / kPi;
    return h < 0.0 ? h + 360.0 : h;
}

// The CIE76 distance of solid col from the paper.
double FromPaper(const KvMatrix& solids, const KvVector& paper, int col)
{
    return std::sqrt(std::pow(solids(0, col) - paper[0], 2) +
                     std::pow(solids(1, col) - paper[1], 2) +
                     std::pow(solids(2, col) - paper[2], 2));
}

// Whether solid col is the full ink of which solid light is a light ink: farther from the
// paper by the share above, no lighter, more chromatic and of nearly the same hue.
bool FullInkOf(const KvMatrix& solids, const KvVector& paper, int col, int light)
{
    const auto distance = [&](int i) { return FromPaper(solids, paper, i); };
    const auto chroma = [&](int i) { return std::hypot(solids(1, i), solids(2, i)); };
    double hue = std::fabs(HueAngle(solids, col) - HueAngle(solids, light));
    if (hue > 180.0) hue = 360.0 - hue;
    return distance(light) <= kLightInkShare * distance(col) &&
           solids(0, col) <= solids(0, light) && chroma(col) > chroma(light) && hue <= kLightInkHue;
}

// Two channels of one hue printed with the other inks: a light cyan or magenta sits among
// the first four of a six-colour chart and the full ink after them (Lc M Y K C). The
// process ink is the full ink: where a channel of a found ink's hue sector is its full ink
// (FullInkOf) and is printed together with the other two, the farthest of those from the
// paper takes its place. Channels that cannot be told apart so leave the found ink.
void PreferFullInks(const KvMatrix& device, const KvMatrix& measured, const KvMatrix& solids,
                    int (&ink)[3], int black)
{
    const int n = device.Height();
    if (!KvColorType::IsInkSpace(device.GetType()) || n < 4) return;
    for (int s = 0; s < 3; ++s)
        if (ink[s] < 0 || ink[s] >= n) return;
    const KvVector paper = KvColorConversion(
        kLab, measured.GetColVector(FindNextColVector(device, GetWhite(device.GetType()))));
    for (int s = 0; s < 3; ++s)
    {
        int best = ink[s];
        double farthest = 0.0;
        for (int ch = 0; ch < n; ++ch)
        {
            if (ch == ink[0] || ch == ink[1] || ch == ink[2] || ch == black ||
                GetInkHueSector(solids, ch) != s || !FullInkOf(solids, paper, ch, ink[s]))
                continue;
            int choice[3] = {ink[0], ink[1], ink[2]};
            choice[s] = ch;
            const double distance = FromPaper(solids, paper, ch);
            if (distance > farthest && PrintedTogether(device, choice))
            {
                best = ch;
                farthest = distance;
            }
        }
        ink[s] = best;
    }
}

// The chroma up to which a solid is near-neutral, as the black of the first four is.
constexpr double kNeutralChroma = 15.0;

// The black the same way: a light black sits among the first four before lighter inks
// (Lk Lc Lm Y C M K) and is darker than they are, so it is taken for the black. Where
// another near-neutral channel is its full ink (the found black at most 3/4 as far from
// the paper, the other no lighter) and is printed together with the cyan, magenta and
// yellow, the farthest of those from the paper takes its place. A spot a little darker
// than the black lies about as far from the paper and leaves the black found.
void PreferFullBlack(const KvMatrix& device, const KvMatrix& measured, const KvMatrix& solids,
                     const int (&ink)[3], int& black)
{
    const int n = device.Height();
    if (!KvColorType::IsInkSpace(device.GetType()) || n < 4 || black < 0 || black >= n) return;
    for (int s = 0; s < 3; ++s)
        if (ink[s] < 0 || ink[s] >= n) return;
    const KvVector paper = KvColorConversion(
        kLab, measured.GetColVector(FindNextColVector(device, GetWhite(device.GetType()))));
    const auto chroma = [&](int i) { return std::hypot(solids(1, i), solids(2, i)); };
    const double found = FromPaper(solids, paper, black);
    int best = black;
    double farthest = 0.0;
    for (int ch = 0; ch < n; ++ch)
    {
        if (ch == ink[0] || ch == ink[1] || ch == ink[2] || ch == black ||
            !(chroma(ch) <= kNeutralChroma) || !(solids(0, ch) <= solids(0, black)))
            continue;
        const double distance = FromPaper(solids, paper, ch);
        const int choice[4] = {ink[0], ink[1], ink[2], ch};
        if (found <= kLightInkShare * distance && distance > farthest &&
            PrintedTogether(device, choice))
        {
            best = ch;
            farthest = distance;
        }
    }
    black = best;
}
} // namespace

void GetDataToPrimaries(const KvMatrix& device, const KvMatrix& measured, int& cyan, int& magenta,
                        int& yellow, int& black)
{
    const KvMatrix solids = DataSolids(device, measured);
    cyan = magenta = yellow = black = -1;
    GetPrimaries(solids, cyan, magenta, yellow, black);
}

void GetDataToInks(const KvMatrix& device, const KvMatrix& measured, int& cyan, int& magenta,
                   int& yellow, int& black)
{
    const KvMatrix solids = DataSolids(device, measured);
    cyan = magenta = yellow = black = -1;
    GetInkPrimaries(solids, cyan, magenta, yellow, black);
    int ink[3] = {cyan, magenta, yellow};
    PreferInksPrintedTogether(device, solids, ink, black);
    PreferFullInks(device, measured, solids, ink, black);
    PreferFullBlack(device, measured, solids, ink, black);
    cyan = ink[0];
    magenta = ink[1];
    yellow = ink[2];
}

KvVector KvAdjustSpectrum(const KvVector& spectrum, const KvVector& colour)
{
    if (colour.GetDim() == 0 || KvColorType::IsSpectralSpace(colour.GetType()) ||
        !KvColorType::IsSpectralSpace(spectrum.GetType()))
        return colour;
    const KvVector emission = KvColorConversion(kEmis, spectrum);
    const KvVector xyz = KvColorConversion(kXYZ, colour);
    KvVector adjusted = SharedXYZ2Emission().XYZ2Emission(xyz, emission);
    adjusted.SetType(kEmis);
    return KvColorConversion(spectrum.GetType(), adjusted);
}

KvMatrix KvAdjustSpectrumMatrix(const KvMatrix& spectra, const KvMatrix& colours,
                                KvProgress* progress)
{
    if (colours.Width() == 0 || KvColorType::IsSpectralSpace(colours.GetType()) ||
        !KvColorType::IsSpectralSpace(spectra.GetType()))
        return colours;
    KvMatrix result(spectra.Height(), spectra.Width(), spectra.GetType());
    KvPatchProgress report(progress);
    const int n = spectra.Width();
    for (int i = 0; i < n; ++i)
    {
        result.SetColVector(i, KvAdjustSpectrum(spectra.GetColVector(i), colours.GetColVector(i)));
        report.Step(i, n);
    }
    report.Done();
    return result;
}
