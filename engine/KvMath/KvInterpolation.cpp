#include "KvMath/KvInterpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvStatistic.h"

// ---------------------------------------------------------------------------------------
// KvWeightInterpolation

KvWeightInterpolation::KvWeightInterpolation() = default;
KvWeightInterpolation::~KvWeightInterpolation() = default;

KvVector KvWeightInterpolation::GetSrcPoint(int, long) const
{
    throw KvError(1, "GetSrcPoint not implemented", __FILE__, __LINE__);
}

KvVector KvWeightInterpolation::Transform(const KvVector& x)
{
    long ref = 0;
    KvVector w = CalcWeights(x, ref);
    int m = w.GetDim();
    double w0 = w[0]; // error 7 for an empty weight vector
    KvVector y = GetDstPoint(0, ref) * w0;
    for (int i = 1; i < m; ++i)
    {
        double wi = w.Value(i);
        if (wi == 0.0) continue;
        y += GetDstPoint(i, ref) * wi;
    }
    return y;
}

void KvWeightInterpolation::ClipNegativeWeights(KvVector& w)
{
    for (int i = 0; i < w.GetDim(); ++i)
        if (w[i] < 0.0) w[i] = 0.0;
}

void KvWeightInterpolation::NormWeights(KvVector& w)
{
    int n = w.GetDim();
    if (n == 0) return;
    double s = w.Sum();
    if (s != 0.0 || std::isnan(s))
        w *= 1.0 / s;
    else
        w.Fill(1.0 / n);
}

// ---------------------------------------------------------------------------------------
// KvHyperSquareWeights

namespace
{
enum
{
    kMaxOrderedAxes = 36
};

// The axes of x ordered by descending coordinate, equal coordinates in axis order,
// by exchanging positions p < q whenever the entry at q should come first.
// With blackLast, axis 3 is moved behind all others.
int OrderAxes(const double* v, int n, int* axes, bool blackLast)
{
    if (n > kMaxOrderedAxes) n = kMaxOrderedAxes;
    for (int i = 0; i < n; ++i)
        axes[i] = i;
    for (int p = 0; p + 1 < n; ++p)
        for (int q = p + 1; q < n; ++q)
        {
            bool swap = v[axes[q]] > v[axes[p]];
            if (blackLast) swap = (swap && axes[q] != 3) || axes[p] == 3;
            if (swap)
            {
                int t = axes[p];
                axes[p] = axes[q];
                axes[q] = t;
            }
        }
    return n;
}

// Splits the weight of every corner s (a multiple of 2b) between s and s + b/2 by
// the coordinate t: the upper end gets t times the weight.
void SplitAxis(double* w, int corners, int b, double t)
{
    int c = b / 2;
    for (int s = 0; s < corners; s += b)
    {
        double d = w[s];
        w[s + c] = t * d;
        w[s] = d - t * d;
    }
}
} // namespace

KvHyperSquareWeights::KvHyperSquareWeights(int method) : fMethod(method) {}
KvHyperSquareWeights::~KvHyperSquareWeights() = default;

KvVector KvHyperSquareWeights::Transform(const KvVector& x)
{
    switch (fMethod)
    {
    case kNeugebauer:
        return NeugebauerWeights(x);
    case kTriangle:
        return TriangleWeights(x);
    case kTriangleLinearForBlack:
        return TriangleLinearForBlackWeights(x);
    case kLinearToBorder:
        return LinearToBorderWeights(x);
    case kPyramid:
        return PyramidWeights(x);
    default:
        throw KvError(1, "unknown weight method", __FILE__, __LINE__);
    }
}

namespace
{
// The weights of the methods below written to p (1 << n values, n >= 1 except for
// the multilinear ones); the vector forms and Weights share them.

// Each doubling step reads the weights the step before has just written one by one;
// read back in pairs they would stall on every colour, so the loop stays scalar.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void NeugebauerInto(const double* x, int n, double* p)
{
    if (n <= 0)
    {
        p[0] = 1.0;
        return;
    }
    p[0] = 1.0 - x[n - 1];
    p[1] = x[n - 1];
    int a = 2;
    for (int k = n - 2; k >= 0; --k)
    {
        double v = x[k];
        for (int i = 0; i < a; ++i)
        {
            double b = p[i];
            p[a + i] = v * b;
            p[i] = b - v * b;
        }
        a *= 2;
    }
}

void TriangleInto(const double* v, int n, double* p)
{
    int axes[kMaxOrderedAxes];
    OrderAxes(v, n, axes, false);
    int corners = 1 << n;
    std::fill(p, p + corners, 0.0);
    p[0] = 1.0 - v[axes[0]];
    int bits = 0;
    for (int j = 0; j + 1 < n; ++j)
    {
        bits |= 1 << (n - 1 - axes[j]);
        p[bits] = v[axes[j]] - v[axes[j + 1]];
    }
    p[corners - 1] = v[axes[n - 1]];
}

// n >= 4.
void TriangleLinearForBlackInto(const double* v, int n, double* p)
{
    int axes[kMaxOrderedAxes];
    OrderAxes(v, n, axes, true);
    int corners = 1 << n;
    std::fill(p, p + corners, 0.0);

    // Simplex interpolation in the face where axis 3 is at its lower end.
    p[0] = 1.0 - v[axes[0]];
    int bits = 0;
    for (int j = 0; j + 2 < n; ++j)
    {
        bits |= 1 << (n - 1 - axes[j]);
        p[bits] = v[axes[j]] - v[axes[j + 1]];
    }
    int d = 1 << (n - 4); // the bit of axis 3
    p[corners - 1 - d] = v[axes[n - 2]];

    // Axis 3 linearly.
    double k = v[3];
    for (int c = 0; c < corners; ++c)
        if ((c & d) == 0)
        {
            p[c + d] = k * p[c];
            p[c] = (1.0 - k) * p[c];
        }
}
} // namespace

KvVector KvHyperSquareWeights::NeugebauerWeights(const KvVector& x)
{
    int n = x.GetDim();
    KvVector w(1 << (n > 0 ? n : 0), 0, KvVector::Unfilled()); // every weight set below
    NeugebauerInto(x.Buffer(), n, &w.Value(0));
    return w;
}

KvVector KvHyperSquareWeights::TriangleWeights(const KvVector& x)
{
    int n = x.GetDim();
    if (n <= 0) return KvVector();
    KvVector w(1 << n, 0, KvVector::Unfilled()); // filled below
    TriangleInto(x.Buffer(), n, const_cast<double*>(w.Buffer()));
    return w;
}

KvVector KvHyperSquareWeights::TriangleLinearForBlackWeights(const KvVector& x)
{
    int n = x.GetDim();
    if (n <= 3) return TriangleWeights(x);
    KvVector w(1 << n, 0, KvVector::Unfilled()); // filled below
    TriangleLinearForBlackInto(x.Buffer(), n, const_cast<double*>(w.Buffer()));
    return w;
}

int KvHyperSquareWeights::Weights(const double* x, int n, double* out, int capacity)
{
    if (n < 0 || n > 30) return -1;
    const int corners = 1 << n;
    if (corners > capacity) return -1;
    switch (fMethod)
    {
    case kNeugebauer:
        NeugebauerInto(x, n, out);
        return corners;
    case kTriangle:
        if (n <= 0) return 0;
        TriangleInto(x, n, out);
        return corners;
    case kTriangleLinearForBlack:
        if (n <= 0) return 0;
        if (n <= 3)
            TriangleInto(x, n, out);
        else
            TriangleLinearForBlackInto(x, n, out);
        return corners;
    default:
    {
        // The other methods through their vectors (and their errors).
        const KvVector w = Transform(KvVector(n, 0, x));
        if (w.GetDim() > capacity) return -1;
        std::copy(w.Buffer(), w.Buffer() + w.GetDim(), out);
        return w.GetDim();
    }
    }
}

int KvHyperSquareWeights::ReachedNeugebauerWeights(const double* x, int n, int* corners,
                                                   double* out, int capacity)
{
    if (n < 0 || n > 30) return -1;
    // NeugebauerInto's order: the last coordinate first, then each earlier one doubles
    // the list. A coordinate at 0 or 1 leaves the weights as they are (b - 0 b, 1 b) and
    // only moves them to its side; the corners it does not reach weigh 0 there.
    int base = 0, f = 0;
    for (int k = n - 1; k >= 0; --k)
    {
        if (x[k] == 1.0)
            base |= 1 << (n - 1 - k);
        else if (x[k] != 0.0)
            ++f;
    }
    if (f > 30 || (1L << f) > capacity) return -1;
    out[0] = 1.0;
    corners[0] = base;
    int a = 1;
    for (int k = n - 1; k >= 0; --k)
    {
        if (x[k] == 1.0 || x[k] == 0.0) continue;
        const double v = x[k];
        const int bit = 1 << (n - 1 - k);
        for (int i = 0; i < a; ++i)
        {
            const double b = out[i];
            out[a + i] = v * b;
            out[i] = b - v * b;
            corners[a + i] = corners[i] | bit;
        }
        a *= 2;
    }
    return a;
}

int KvHyperSquareWeights::SimplexWeights(const double* x, int n, int* corners, double* out,
                                         int capacity) const
{
    if (n < 1 || n > 30) return -1;
    const bool black = fMethod == kTriangleLinearForBlack && n >= 4;
    if (fMethod != kTriangle && !black) return -1;
    if (capacity < 2 * n) return -1;
    const int all = (1 << n) - 1;
    int axes[kMaxOrderedAxes];
    OrderAxes(x, n, axes, black);
    // The simplex corners as TriangleInto and TriangleLinearForBlackInto set them: the
    // origin, then one axis more at each step (so in ascending order), then the far one.
    const int last = black ? n - 2 : n - 1;
    int m = 0;
    corners[m] = 0;
    out[m++] = 1.0 - x[axes[0]];
    int bits = 0;
    for (int j = 0; j < last; ++j)
    {
        bits |= 1 << (n - 1 - axes[j]);
        corners[m] = bits;
        out[m++] = x[axes[j]] - x[axes[j + 1]];
    }
    if (!black)
    {
        corners[m] = all;
        out[m++] = x[axes[n - 1]];
        return m;
    }
    const int d = 1 << (n - 4); // the bit of axis 3, off at every simplex corner
    corners[m] = all - d;
    out[m++] = x[axes[n - 2]];
    // Axis 3 linearly: every corner splits into itself and itself with axis 3 at its
    // upper end. Both are merged into ascending order (corner 0 stays first).
    const double k = x[3];
    int split[2 * 31];
    double weight[2 * 31];
    for (int i = 0; i < m; ++i)
    {
        split[2 * i] = corners[i];
        weight[2 * i] = (1.0 - k) * out[i];
        split[2 * i + 1] = corners[i] + d;
        weight[2 * i + 1] = k * out[i];
    }
    const int count = 2 * m;
    for (int i = 0; i < count; ++i)
    {
        // Insertion by corner (the lists are short); corners are distinct.
        int at = i;
        const int c = split[i];
        const double w = weight[i];
        while (at > 0 && corners[at - 1] > c)
        {
            corners[at] = corners[at - 1];
            out[at] = out[at - 1];
            --at;
        }
        corners[at] = c;
        out[at] = w;
    }
    return count;
}

KvVector KvHyperSquareWeights::LinearToBorderWeights(const KvVector& x)
{
    double m = x.Max(); // error 23 for a point without coordinates
    if (m > 0.0)
    {
        KvVector w = NeugebauerWeights(x * (1.0 / m));
        w *= m;
        w[0] = 1.0 - m;
        return w;
    }
    return TriangleWeights(x);
}

KvVector KvHyperSquareWeights::PyramidWeights(const KvVector& x)
{
    int n = x.GetDim();
    int corners = 1 << n;
    KvVector w(corners, 0);
    w.Fill(0.0);
    double* p = const_cast<double*>(w.Buffer());
    if (n <= 0)
    {
        p[0] = 1.0;
        return w;
    }
    int first = 0; // first axis split multilinearly
    if (n < 3)
        p[0] = 1.0;
    else
    {
        double cube[8];
        KvCubePyramidInterpolationWeights(x.Value(0), x.Value(1), x.Value(2), cube);
        for (int i = 0; i < 8; ++i)
            p[i << (n - 3)] = cube[i];
        first = 3;
    }
    int b = corners;
    for (int i = 0; i < n; ++i)
    {
        if (i >= first) SplitAxis(p, corners, b, x.Value(i));
        b /= 2;
    }
    return w;
}

void KvHyperSquareWeights::KvPyramidInterpolationWeights(double a, double b, double c, double* out)
{
    double h = 1.0 - 2.0 * c;
    if (h > 0.0)
    {
        a = (a - 0.5) / h + 0.5;
        b = (b - 0.5) / h + 0.5;
    }
    out[0] = (1.0 - a) * (1.0 - b) * h;
    out[1] = (1.0 - a) * b * h;
    out[2] = a * (1.0 - b) * h;
    out[3] = a * b * h;
    out[4] = 2.0 * c;
}

void KvHyperSquareWeights::KvCubePyramidInterpolationWeights(double a, double b, double c,
                                                             double* out)
{
    // Corners of the lower and upper face of each axis, in (u, v) order.
    static const int faces[3][2][4] = {
        {{0, 1, 2, 3}, {4, 5, 6, 7}}, // a
        {{0, 1, 4, 5}, {2, 3, 6, 7}}, // b
        {{0, 2, 4, 6}, {1, 3, 5, 7}}, // c
    };
    double da = std::fabs(a - 0.5);
    double db = std::fabs(b - 0.5);
    double dc = std::fabs(c - 0.5);
    int axis;
    double t, u, v;
    if (da > db && da > dc)
    {
        axis = 0;
        t = a;
        u = b;
        v = c;
    }
    else if (db > dc)
    {
        axis = 1;
        t = b;
        u = a;
        v = c;
    }
    else
    {
        axis = 2;
        t = c;
        u = a;
        v = b;
    }
    int upper = t < 0.5 ? 0 : 1;
    double pyramid[5];
    KvPyramidInterpolationWeights(u, v, upper ? 1.0 - t : t, pyramid);
    for (int i = 0; i < 8; ++i)
        out[i] = 0.0;
    for (int i = 0; i < 4; ++i)
        out[faces[axis][upper][i]] = pyramid[i];
    double h = pyramid[4] / 2.0;
    out[0] += h;
    out[7] += h;
}

// ---------------------------------------------------------------------------------------
// KvHyperSquareTrafo

KvHyperSquareTrafo::KvHyperSquareTrafo(int method)
    : fWeights(new KvHyperSquareWeights(method), true)
{
}

KvHyperSquareTrafo::~KvHyperSquareTrafo() = default;

KvVector KvHyperSquareTrafo::GetDstPoint(int, long)
{
    throw KvError(1, "GetDstPoint not implemented", __FILE__, __LINE__);
}

KvVector KvHyperSquareTrafo::CalcWeights(const KvVector& x, long&)
{
    return fWeights->Transform(x);
}

KvVector KvHyperSquareTrafo::Transform(const KvVector& x)
{
    return KvWeightInterpolation::Transform(x);
}

void KvHyperSquareTrafo::SetDstPoint(int, const KvVector&, long)
{
    throw KvError(1, "SetDstPoint not implemented", __FILE__, __LINE__);
}

void KvHyperSquareTrafo::OptimizePoints(const KvMatrix& src, const KvMatrix& dst, long flags)
{
    if (src.Width() == 0) return;
    fOptimizeFlags = flags;
    for (int i = 0; i < src.Width(); ++i)
        OptimizePoint(src.GetColVector(i), dst.GetColVector(i));
}

KvVector KvHyperSquareTrafo::CalcCorrectionVector(const KvVector& computed, const KvVector& wanted)
{
    return wanted - computed;
}

void KvHyperSquareTrafo::OptimizePoint(const KvVector& src, const KvVector& wanted)
{
    long ref = 0;
    KvVector w = CalcWeights(src, ref);
    double s = w.Sum();
    if (!(s > 0.0)) return;
    KvVector y = KvHyperSquareTrafo::Transform(src);
    KvVector c = CalcCorrectionVector(y, wanted);

    // Shares of the correction per corner: proportional to the weight and scaled so
    // that the corrected output hits the wanted one.
    KvVector f = w;
    if (fOptimizeFlags & kOptMaxWeightShares)
    {
        double m = w.Max();
        if (m > 0.0) f = w * (s / m);
    }
    else
    {
        double q = w * w;
        if (q > 0.0) f = w * (s / q);
    }
    if (fOptimizeFlags & kOptClipShares) f.Limit(0.0, 1.0);

    double k = OptimizePointWeight(src, y, wanted);
    for (int i = 0; i < w.GetDim(); ++i)
    {
        double share = f[i];
        if (share != 0.0) CorrectVector(i, w[i] * k, c * share, ref);
    }
}

void KvHyperSquareTrafo::CorrectVector(int i, double, const KvVector& delta, long ref)
{
    SetDstPoint(i, GetDstPoint(i, ref) + delta, ref);
}

double KvHyperSquareTrafo::OptimizePointWeight(const KvVector&, const KvVector&,
                                               const KvVector&) const
{
    return 1.0;
}

// ---------------------------------------------------------------------------------------
// KvHyperSquareDataTrafo

KvHyperSquareDataTrafo::KvHyperSquareDataTrafo(int method, const KvMatrix& corners)
    : KvHyperSquareTrafo(method), fCorners(corners)
{
}

KvHyperSquareDataTrafo::~KvHyperSquareDataTrafo() = default;

KvVector KvHyperSquareDataTrafo::GetDstPoint(int i, long)
{
    return fCorners.GetColVector(i);
}

int KvHyperSquareDataTrafo::GetDstDim(int) const
{
    return fCorners.Height();
}

unsigned long KvHyperSquareDataTrafo::GetDstType(unsigned long) const
{
    return fCorners.GetType();
}

// ---------------------------------------------------------------------------------------
// KvLutTrafo

KvLutTrafo::KvLutTrafo(int method) : KvHyperSquareTrafo(method) {}
KvLutTrafo::~KvLutTrafo() = default;

long KvLutTrafo::GetLutSize() const
{
    return KvCalcGridSize(fGridPoints);
}

void KvLutTrafo::SetGridSize(int channels, int gridType)
{
    int g = KvLink::GetGridSize(channels, gridType);
    fGridPoints = KvArray<int>(channels, g);
}

void KvLutTrafo::InitInLutBounds(const KvVector& lower, const KvVector& upper)
{
    fLower = lower;
    fUpper = upper;
}

KvVector KvLutTrafo::GetLutSrcVector(long node) const
{
    int n = fGridPoints.GetCount();
    KvVector v(n, 0);
    // The grid index of the node, last input fastest, as KvCalcGridIndexVector forms it
    // (without an array per node).
    int flat = static_cast<int>(node);
    for (int k = n - 1; k >= 0; --k)
    {
        int g = fGridPoints[k];
        if (g <= 0) throw KvError(3, "LUT grid without points", __FILE__, __LINE__);
        int index = flat % g;
        flat /= g;
        // A single grid point stands for the lower end.
        v[k] = g > 1 ? static_cast<double>(index) / (g - 1) : 0.0;
    }
    if (fLower.GetDim() == n && fUpper.GetDim() == n)
    {
        for (int k = 0; k < n; ++k)
            v[k] = v[k] * (fUpper[k] - fLower[k]) + fLower[k];
        v.SetType(fLower.GetType());
    }
    return v;
}

void KvLutTrafo::SetLutDstVector(long, const KvVector&)
{
    throw KvError(1, "SetLutDstVector not implemented", __FILE__, __LINE__);
}

int KvLutTrafo::IndexToLutIndex(int corner, long ref) const
{
    int m = fGridPoints.GetCount();
    long d = 0;
    for (int k = 0; k < m; ++k)
        d = d * fGridPoints[k] + ((corner >> (m - 1 - k)) & 1);
    return static_cast<int>(ref + d);
}

KvVector KvLutTrafo::GetSrcPoint(int i, long ref) const
{
    return GetLutSrcVector(IndexToLutIndex(i, ref));
}

KvVector KvLutTrafo::GetDstPoint(int i, long ref)
{
    return GetLutDstVector(IndexToLutIndex(i, ref));
}

void KvLutTrafo::SetDstPoint(int i, const KvVector& y, long ref)
{
    SetLutDstVector(IndexToLutIndex(i, ref), y);
}

void KvLutTrafo::LocateCell(const KvVector& x, long& ref, double* f) const
{
    int n = x.GetDim();
    const double* u = x.Buffer();
    KvVector scaled;
    if (fLower.GetDim() == n && fUpper.GetDim() == n)
    {
        scaled = DivElems(x - fLower, fUpper - fLower); // error 22 for equal bounds
        u = scaled.Buffer();
    }

    ref = 0;
    std::fill(f, f + n, 0.0);
    const KvArray<int>& points = fGridPoints;
    for (int k = 0; k < n; ++k)
    {
        int g = points[k];
        if (g <= 1) continue;
        ref *= g;
        double uk = u[k];
        if (uk >= 1.0)
        {
            ref += g - 2; // the last cell
            f[k] = 1.0;
        }
        else if (uk > 0.0)
        {
            double t = (g - 1) * uk;
            double cell = std::trunc(t);
            ref += static_cast<long>(cell);
            f[k] = t - cell;
        }
        // below 0 or NaN: the first cell at its lower end
    }
}

KvVector KvLutTrafo::CalcWeights(const KvVector& x, long& ref)
{
    KvVector f(x.GetDim(), 0, KvVector::Unfilled()); // every coordinate set
    if (x.GetDim() > 0)
        LocateCell(x, ref, &f.Value(0));
    else
        LocateCell(x, ref, nullptr);
    return fWeights->Transform(f);
}

int KvLutTrafo::CalcWeightsInto(const KvVector& x, long& ref, double* weights, int capacity)
{
    const int n = x.GetDim();
    if (n > 30 || (1 << n) > capacity) return -1;
    double f[30];
    LocateCell(x, ref, f);
    return fWeights->Weights(f, n, weights, capacity);
}

int KvLutTrafo::CalcSimplexWeightsInto(const KvVector& x, long& ref, int* corners,
                                       double* weights, int capacity)
{
    const int n = x.GetDim();
    if (n < 1 || n > 30) return -1;
    double f[30];
    LocateCell(x, ref, f);
    return fWeights->SimplexWeights(f, n, corners, weights, capacity);
}

void KvLutTrafo::ClearCorrectionData()
{
    fCorrectionCount = 0;
    fCorrectionNodes.Clear();
    fCorrectionWeights = KvVector();
    fCorrections = KvMatrix();
}

namespace
{
// Fewer samples are fitted on the calling thread. A printer profile runs about 130
// passes of 16 to 63 samples (selections of a chart, most of them on its ink-limited
// inversion table, where a sample costs several microseconds): some 50-100 microseconds
// each, together about a tenth of what the calling thread does alone while the cores
// wait, and more than handing a pass to workers that are still awake from the last loop
// costs. The cores take slices of a 48th of the samples, at least kMinFitSamplesPerSlice
// and at most kMaxFitSamplesPerSlice (samples cost unequal time: with some forty slices of
// a pass six threads end closer together than with twenty-four).
constexpr int kParallelFitSamples = 16;
constexpr long kMinFitSamplesPerSlice = 4;
constexpr long kMaxFitSamplesPerSlice = 32;
// Sums of collected corrections are applied on the cores in up to this many node ranges
// of at least this many nodes (a 17-point table of three inputs and a 33-point one: 48
// ranges, a 9-point one: 7); the ranges of fewer corrections than kParallelSums (a pass
// over a few samples) one after the other on the calling thread. The corrections of a
// pass gather on the nodes near the samples: with ranges of 256 nodes (19 of a 17-point
// table) one range held a quarter of the work and the other threads waited for it.
constexpr long kSumRanges = 48;
constexpr long kSumNodesPerRange = 96;
constexpr size_t kParallelSums = 512;
// The lists of a pass larger than this many values are not kept for the next one.
constexpr size_t kKeptFitValues = size_t(1) << 21;

// One correction of a sample fitted on the cores, kept until the samples are collected
// in order. Its values lie in the slice's value list (dim of them from at): a fit pass
// records one correction per corner of every sample, and a vector object each made the
// calling thread destroy them all one by one after the pass.
struct KvRecordedCorrection
{
    int node;
    int dim;
    double factor;
    size_t at;
    unsigned long type;
};

struct KvSliceCorrections;

// The table whose sample the calling thread fits and where its corrections go.
struct KvCorrectionRecorder
{
    const KvLutTrafo* table;
    KvSliceCorrections* slice;
};

thread_local KvCorrectionRecorder* tRecorder = nullptr;

// The corrections of one slice of samples fitted on the cores, in sample order. When
// their sums are applied on the cores, the slice also lists them by range of nodes
// (byRange, ranges + 1 offsets in rangeStart), each range's in sample order; valid
// tells whether every correction lies in the table and has the slice's first height.
struct KvSliceCorrections
{
    std::vector<KvRecordedCorrection> corrections;
    std::vector<double> values;
    std::vector<int> byRange;
    std::vector<int> rangeStart;
    int height = -1;
    bool valid = true;

    // Empty again, the lists keeping their storage for the next pass.
    void Clear()
    {
        corrections.clear();
        values.clear();
        byRange.clear();
        rangeStart.clear();
        height = -1;
        valid = true;
    }
};

// The table's nodes cut into up to kSumRanges ranges of about equal size.
struct KvNodeRanges
{
    explicit KvNodeRanges(long n)
        : nodes(n), count(std::clamp(n / kSumNodesPerRange, 1L, kSumRanges)),
          perRange(std::max(1L, (n + count - 1) / count))
    {
    }
    long nodes, count, perRange;
};

void GroupByRange(KvSliceCorrections& slice, const KvNodeRanges& ranges)
{
    const auto& all = slice.corrections;
    for (const KvRecordedCorrection& r : all)
    {
        if (slice.height < 0) slice.height = r.dim;
        if (r.node < 0 || r.node >= ranges.nodes || r.dim != slice.height)
        {
            slice.valid = false;
            return;
        }
    }
    slice.rangeStart.assign(static_cast<size_t>(ranges.count) + 1, 0);
    for (const KvRecordedCorrection& r : all)
        ++slice.rangeStart[static_cast<size_t>(r.node / ranges.perRange) + 1];
    for (size_t k = 1; k < slice.rangeStart.size(); ++k)
        slice.rangeStart[k] += slice.rangeStart[k - 1];
    std::vector<int> next(slice.rangeStart.begin(), slice.rangeStart.end() - 1);
    slice.byRange.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        slice.byRange[static_cast<size_t>(
            next[static_cast<size_t>(all[i].node / ranges.perRange)]++)] = static_cast<int>(i);
}

// Modes kOptCollectMean and kOptCollectWeighted: each node's sum of the slices'
// corrections in sample order and its application, the ranges of nodes on the cores.
// False (nothing done) when a correction lies outside the table or has another height
// than the first: the collection in order then reports it as it always did.
bool ApplySliceSums(KvLutTrafo& table, const std::vector<KvSliceCorrections>& slices,
                    const KvNodeRanges& ranges, bool weighted)
{
    int height = -1;
    unsigned long type = 0;
    size_t corrections = 0;
    for (const KvSliceCorrections& slice : slices)
    {
        if (!slice.valid) return false;
        corrections += slice.corrections.size();
        if (slice.corrections.empty()) continue;
        if (height < 0)
        {
            height = slice.height;
            type = slice.corrections.front().type;
        }
        else if (slice.height != height)
            return false;
    }
    if (height < 0) return true;
    auto apply = [&](long begin, long end)
    {
        for (long range = begin; range < end; ++range)
        {
            const long first = range * ranges.perRange;
            const long last = std::min(ranges.nodes, first + ranges.perRange);
            if (first >= last) continue;
            std::vector<double> sums(static_cast<size_t>((last - first) * height), 0.0);
            std::vector<double> weights(static_cast<size_t>(last - first), 0.0);
            for (const KvSliceCorrections& slice : slices)
            {
                if (slice.corrections.empty()) continue;
                const int from = slice.rangeStart[static_cast<size_t>(range)];
                const int to = slice.rangeStart[static_cast<size_t>(range) + 1];
                for (int i = from; i < to; ++i)
                {
                    const KvRecordedCorrection& r = slice.corrections[static_cast<size_t>(
                        slice.byRange[static_cast<size_t>(i)])];
                    const double weight = weighted ? r.factor : 1.0;
                    const double* delta = slice.values.data() + r.at;
                    const size_t at = static_cast<size_t>(r.node - first);
                    double* sum = sums.data() + at * static_cast<size_t>(height);
                    for (int k = 0; k < height; ++k)
                        sum[k] += delta[k] * weight;
                    weights[at] += weight;
                }
            }
            KvVector column(height, type);
            for (long node = first; node < last; ++node)
            {
                const size_t at = static_cast<size_t>(node - first);
                const double sum = weights[at];
                if (!(sum > 0.0)) continue;
                for (int k = 0; k < height; ++k)
                    column[k] = sums[at * static_cast<size_t>(height) + static_cast<size_t>(k)];
                table.SetLutDstVector(node, table.GetLutDstVector(node) + column / sum);
            }
        }
    };
    // The sums are added to the nodes in place: a slice runs once (KvSliceRuns::kOnce).
    if (corrections < kParallelSums)
        apply(0, ranges.count);
    else
        KvParallelFor(ranges.count, 1, apply, nullptr);
    return true;
}
} // namespace

// The slices' lists of a table's last pass fitted on the cores, kept for its next one.
struct KvFitLists
{
    std::vector<KvSliceCorrections> slices;
};

KvFitListsSlot::KvFitListsSlot() = default;
KvFitListsSlot::KvFitListsSlot(const KvFitListsSlot&) {}
KvFitListsSlot::~KvFitListsSlot() = default;

void KvLutTrafo::ReleaseFitLists()
{
    fFitLists.lists.reset();
}

bool KvLutTrafo::RecordCorrection(int node, double factor, const KvVector& delta) const
{
    KvCorrectionRecorder* r = tRecorder;
    if (r == nullptr || r->table != this) return false;
    KvSliceCorrections& slice = *r->slice;
    const int dim = delta.GetDim();
    slice.corrections.push_back({node, dim, factor, slice.values.size(), delta.GetType()});
    for (int k = 0; k < dim; ++k)
        slice.values.push_back(delta[k]);
    return true;
}

void KvLutTrafo::OptimizePoints(const KvMatrix& src, const KvMatrix& dst, long flags)
{
    if (src.Width() == 0) return;
    if (!(flags & (kOptCollectMean | kOptCollectWeighted | kOptCollectClipped)))
    {
        KvHyperSquareTrafo::OptimizePoints(src, dst, flags);
        return;
    }
    ClearCorrectionData();
    try
    {
        const int n = src.Width();
        if (n >= kParallelFitSamples && KvParallelThreadCount() > 1 && OptimizesInParallel())
        {
            // While corrections are collected no node changes, so every sample's
            // corrections follow from the table as it is; they are gathered per slice of
            // samples and collected in sample order, the sums as on one thread.
            fOptimizeFlags = flags;
            const bool sumsOnCores = !(flags & kOptCollectClipped) && AppliesInParallel();
            const KvNodeRanges ranges(GetLutSize());
            // The sums are the same for any cut: each node's corrections are added in
            // sample order.
            const long perSlice =
                std::clamp(long(n) / 48, kMinFitSamplesPerSlice, kMaxFitSamplesPerSlice);
            // The lists of the last pass are written over: made anew, they grew by
            // reallocation on every worker at each of the some hundred passes of a fit.
            // A pass of fewer slices leaves the lists after its own empty, not dropped.
            if (!fFitLists.lists) fFitLists.lists = std::make_unique<KvFitLists>();
            std::vector<KvSliceCorrections>& recorded = fFitLists.lists->slices;
            const size_t slices = static_cast<size_t>((n - 1) / perSlice + 1);
            if (recorded.size() < slices) recorded.resize(slices);
            for (size_t k = slices; k < recorded.size(); ++k)
                recorded[k].Clear();
            KvParallelFor(
                n, perSlice,
                [&](long begin, long end)
                {
                    KvSliceCorrections& slice = recorded[static_cast<size_t>(begin / perSlice)];
                    // From empty, also when the slice runs again (KvSliceRuns::kAgain).
                    slice.Clear();
                    KvCorrectionRecorder recorder{this, &slice};
                    KvCorrectionRecorder* outer = tRecorder;
                    tRecorder = &recorder;
                    try
                    {
                        for (long j = begin; j < end; ++j)
                        {
                            const int c = static_cast<int>(j);
                            OptimizePoint(src.GetColVector(c), dst.GetColVector(c));
                        }
                    }
                    catch (...)
                    {
                        tRecorder = outer;
                        throw;
                    }
                    tRecorder = outer;
                    if (sumsOnCores) GroupByRange(slice, ranges);
                },
                nullptr, KvSliceRuns::kAgain);
            if (!sumsOnCores ||
                !ApplySliceSums(*this, recorded, ranges, (flags & kOptCollectWeighted) != 0))
            {
                for (const KvSliceCorrections& slice : recorded)
                    for (const KvRecordedCorrection& r : slice.corrections)
                    {
                        const KvVector delta(r.dim, r.type, slice.values.data() + r.at);
                        if (fOptimizeFlags & kOptCollectClipped)
                            CollectCorrection(r.node, delta);
                        else
                            CollectSum(r.node, r.factor, delta);
                    }
                ApplyCorrectionData();
            }
            size_t kept = 0;
            for (const KvSliceCorrections& slice : recorded)
                kept += slice.values.capacity() + slice.corrections.capacity() *
                                                      sizeof(KvRecordedCorrection) / sizeof(double);
            if (kept > kKeptFitValues) ReleaseFitLists();
        }
        else
        {
            KvHyperSquareTrafo::OptimizePoints(src, dst, flags);
            ApplyCorrectionData();
        }
    }
    catch (...)
    {
        ClearCorrectionData();
        throw;
    }
    ClearCorrectionData();
}

void KvLutTrafo::CorrectVector(int i, double factor, const KvVector& delta, long ref)
{
    if (fOptimizeFlags & kOptCollectClipped)
    {
        const int node = IndexToLutIndex(i, ref);
        if (!RecordCorrection(node, factor, delta)) CollectCorrection(node, delta);
        return;
    }
    if (!(fOptimizeFlags & (kOptCollectMean | kOptCollectWeighted)))
    {
        KvHyperSquareTrafo::CorrectVector(i, factor, delta, ref);
        return;
    }
    const int node = IndexToLutIndex(i, ref);
    if (!RecordCorrection(node, factor, delta)) CollectSum(node, factor, delta);
}

void KvLutTrafo::CollectSum(int node, double factor, const KvVector& delta)
{
    if (node >= fCorrectionCount)
    {
        // The first correction: one zero column and weight sum per node (both start
        // at 0 when made).
        fCorrectionCount = static_cast<int>(GetLutSize());
        fCorrectionWeights = KvVector(fCorrectionCount, 0);
        fCorrections = KvMatrix(delta.GetDim(), fCorrectionCount, delta.GetType());
    }
    double weight = (fOptimizeFlags & kOptCollectWeighted) ? factor : 1.0;
    const int height = fCorrections.Height();
    if (node >= 0 && node < fCorrections.Width() && delta.GetDim() == height)
    {
        // In place: the same product and sum per value as through a column copy.
        for (int r = 0; r < height; ++r)
            fCorrections(r, node) += delta[r] * weight;
    }
    else
    {
        KvVector column = fCorrections.GetColVector(node); // outside: error 7
        column += delta * weight; // another dimension than the first correction: error 23
        fCorrections.SetColVector(node, column);
    }
    fCorrectionWeights[node] += weight;
}

void KvLutTrafo::CollectCorrection(int node, const KvVector& delta)
{
    // Every correction of one fit has the height of the first; another one would be
    // written into a column of another height.
    if (fCorrections.Height() > 0 && delta.GetDim() != fCorrections.Height())
        throw KvError(7, "CorrectVector: correction of another dimension than the first", __FILE__,
                      __LINE__);
    if (fCorrectionNodes.GetCount() <= fCorrectionCount)
    {
        // Room for the LUT size plus twice the entries so far; free slots are -1.
        long grown = GetLutSize() + 2L * fCorrectionCount;
        if (grown <= fCorrectionCount) grown = fCorrectionCount + 1;
        if (grown > 0x7fffffffL)
            throw KvError(3, "CorrectVector: too many collected corrections", __FILE__, __LINE__);
        int old = fCorrectionNodes.GetCount();
        fCorrectionNodes.ReSize(static_cast<int>(grown));
        for (int k = old; k < fCorrectionNodes.GetCount(); ++k)
            fCorrectionNodes[k] = -1;
        int height = fCorrections.Height() > 0 ? fCorrections.Height() : delta.GetDim();
        if (fCorrections.Width() == 0) fCorrections.SetType(delta.GetType());
        fCorrections.SetSize(height, static_cast<int>(grown));
    }
    fCorrections.SetColVector(fCorrectionCount, delta);
    fCorrectionNodes[fCorrectionCount] = node;
    ++fCorrectionCount;
}

void KvLutTrafo::ApplyCorrectionData()
{
    if (fOptimizeFlags & kOptCollectClipped)
    {
        // The entries of each node, in the order they were collected.
        std::vector<int> order;
        order.reserve(static_cast<size_t>(fCorrectionCount));
        for (int e = 0; e < fCorrectionCount; ++e)
            if (fCorrectionNodes[e] >= 0) order.push_back(e);
        std::stable_sort(order.begin(), order.end(),
                         [this](int a, int b)
                         { return fCorrectionNodes[a] < fCorrectionNodes[b]; });
        size_t first = 0;
        while (first < order.size())
        {
            int node = fCorrectionNodes[order[first]];
            size_t end = first;
            while (end < order.size() && fCorrectionNodes[order[end]] == node)
                ++end;
            KvMatrix gathered(fCorrections.Height(), static_cast<int>(end - first),
                              fCorrections.GetType());
            for (size_t k = first; k < end; ++k)
            {
                gathered.SetColVector(static_cast<int>(k - first),
                                      fCorrections.GetColVector(order[k]));
                fCorrectionNodes[order[k]] = -1;
            }
            SetLutDstVector(node, GetLutDstVector(node) + KvCalcMatrixClippedAverage(gathered));
            first = end;
        }
        return;
    }
    if (!(fOptimizeFlags & (kOptCollectMean | kOptCollectWeighted))) return;
    for (int node = 0; node < fCorrectionCount; ++node)
    {
        double sum = fCorrectionWeights[node];
        if (!(sum > 0.0)) continue;
        SetLutDstVector(node, GetLutDstVector(node) + fCorrections.GetColVector(node) / sum);
    }
}
