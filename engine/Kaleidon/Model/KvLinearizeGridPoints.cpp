#include "Kaleidon/Model/KvLinearizeGridPoints.h"

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvSortColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{

// A node table row: the grid sizes it serves and its positions in 255ths.
struct NodeRow
{
    int size1, size2;
    int count;
    double nodes[11];
};

// CMYK sources: C, M and Y (A) and K (B).
const NodeRow kCMYKTableA[] = {
    {5, 5, 5, {0, 51, 102, 179, 255}},
    {6, 6, 6, {0, 26, 51, 102, 179, 255}},
    {7, 7, 7, {0, 26, 51, 102, 179, 217, 255}},
    {8, 8, 8, {0, 26, 51, 77, 102, 179, 217, 255}},
    {9, 17, 9, {0, 26, 51, 77, 102, 140, 179, 217, 255}},
    {10, 10, 10, {0, 13, 26, 51, 77, 102, 140, 179, 217, 255}},
    {11, 11, 11, {0, 13, 26, 51, 77, 102, 140, 179, 217, 236, 255}},
};
const NodeRow kCMYKTableB[] = {
    {5, 5, 5, {0, 51, 102, 179, 255}},
    {6, 6, 6, {0, 51, 102, 153, 204, 255}},
    {7, 7, 7, {0, 26, 51, 102, 153, 204, 255}},
    {8, 8, 8, {0, 26, 51, 77, 102, 153, 204, 255}},
    {9, 17, 9, {0, 26, 51, 77, 102, 153, 204, 230, 255}},
    {10, 10, 10, {0, 26, 51, 77, 102, 153, 179, 204, 230, 255}},
    {11, 11, 11, {0, 26, 51, 77, 102, 128, 153, 179, 204, 230, 255}},
};
// Sources of five or more channels.
const NodeRow kMultiTable[] = {
    {3, 3, 3, {0, 26, 255}},
    {4, 4, 4, {0, 26, 128, 255}},
    {5, 5, 5, {0, 26, 128, 217, 255}},
    {6, 11, 6, {0, 26, 77, 128, 217, 255}},
    {7, 7, 7, {0, 26, 77, 128, 179, 217, 255}},
    {8, 8, 8, {0, 26, 51, 77, 128, 179, 217, 255}},
    {9, 17, 9, {0, 26, 51, 77, 102, 128, 179, 217, 255}},
    {10, 10, 10, {0, 13, 26, 51, 77, 102, 128, 179, 217, 255}},
};

// The row of a table for a grid size as a vector of 0..1 positions; empty when the
// table has no row for it.
template <size_t N> KvVector TableNodes(const NodeRow (&table)[N], int gridSize)
{
    for (const NodeRow& row : table)
        if (gridSize == row.size1 || gridSize == row.size2)
        {
            KvVector v(row.count);
            for (int i = 0; i < row.count; ++i)
                v[i] = row.nodes[i] / 255.0;
            return v;
        }
    return KvVector();
}

KvVector ZeroOne()
{
    return KvVector(2, 0, 0.0, 1.0);
}

// Brings a step list (0 first, 1 last, ascending) to exactly gridSize values.
KvVector FitSteps(KvVector d, int gridSize)
{
    // One node is no grid: the even fallback's error 23, before any merging or
    // thinning could run out of inner nodes.
    if (gridSize < 2) return ZeroOne().Resample(gridSize);
    // Merge steps that lie closer together than half an even spacing.
    while (d.GetDim() >= 3)
    {
        const int len = d.GetDim();
        int k = 0;
        double smallest = d[1] - d[0];
        for (int j = 1; j <= len - 2; ++j)
            if (d[j + 1] - d[j] < smallest)
            {
                smallest = d[j + 1] - d[j];
                k = j;
            }
        if (smallest >= 0.5 / (len - 1)) break;
        d.RmvValue(k == 0 ? 1 : k);
    }
    if (d.GetDim() <= 2)
    {
        d = ZeroOne().Resample(gridSize);
        return d;
    }
    // Fill: halve the widest interval (with a slight preference for those far from
    // 60 %), the outer intervals first once the grid is fine enough.
    while (d.GetDim() < gridSize)
    {
        const int len = d.GetDim();
        int k = -1;
        if (len >= 9)
        {
            if (d[1] >= 0.09)
                k = 0;
            else if (d[len - 2] <= 0.91)
                k = len - 2;
        }
        if (k < 0)
        {
            k = 0;
            double best = (d[1] - d[0]) + 0.01 * std::fabs(0.6 - d[0]);
            for (int j = 1; j <= len - 2; ++j)
            {
                const double score = (d[j + 1] - d[j]) + 0.01 * std::fabs(0.6 - d[j]);
                if (score > best)
                {
                    best = score;
                    k = j;
                }
            }
        }
        d.AddValue(k + 1, 0.5 * (d[k] + d[k + 1]));
    }
    // Thin: drop the inner node whose neighbours are closest together.
    while (d.GetDim() > gridSize)
    {
        const int len = d.GetDim();
        int k = 1;
        double span = d[2] - d[0];
        for (int j = 2; j <= len - 2; ++j)
            if (d[j + 1] - d[j - 1] < span)
            {
                span = d[j + 1] - d[j - 1];
                k = j;
            }
        d.RmvValue(k);
    }
    return d;
}

} // namespace

KvLinearizeGridPoints::KvLinearizeGridPoints() = default;

KvLinearizeGridPoints::KvLinearizeGridPoints(int gridSize, unsigned long srcType,
                                             unsigned long dstType)
{
    Init(gridSize, srcType, dstType);
}

KvLinearizeGridPoints::~KvLinearizeGridPoints() = default;

int KvLinearizeGridPoints::GetSrcDim() const
{
    return KvColorType::GetDim(fType);
}

int KvLinearizeGridPoints::GetDstDim(int) const
{
    return KvColorType::GetDim(fType);
}

unsigned long KvLinearizeGridPoints::GetSrcType() const
{
    return fType;
}

unsigned long KvLinearizeGridPoints::GetDstType(unsigned long) const
{
    return fType;
}

void KvLinearizeGridPoints::Init(int gridSize, unsigned long srcType, unsigned long dstType)
{
    KvVector a, b, c;
    const int channels = KvColorType::GetDim(srcType);
    if (srcType == 'CMYK')
    {
        a = TableNodes(kCMYKTableA, gridSize);
        b = TableNodes(kCMYKTableB, gridSize);
    }
    else if (channels >= 5)
        a = TableNodes(kMultiTable, gridSize);
    // Between two ink spaces every channel takes the C, M, Y placement.
    if (KvColorType::IsInkSpace(srcType) && KvColorType::IsInkSpace(dstType))
    {
        b = a;
        c = a;
    }
    if (a.GetDim() == 0) a = ZeroOne();
    if (b.GetDim() == 0) b = a;
    if (c.GetDim() == 0) c = ZeroOne();
    a = a.Resample(gridSize);
    b = b.Resample(gridSize);
    c = c.Resample(gridSize);

    fType = srcType;
    fGridPoints.Clear();
    for (int i = 0; i < channels; ++i)
        fGridPoints.AddBack(i < 3 ? a : (i == 3 ? b : c));
}

void KvLinearizeGridPoints::Init(int gridSize, const KvMatrix& deviceData, int mode)
{
    fType = deviceData.GetType();
    fGridPoints.Clear();
    if (mode == 5) throw KvError(3, "grid-point pooling mode 5", "KvColorTrafoTools", 1601);

    KvMatrix h = KvGetHistogram(deviceData, 256);
    const int channels = deviceData.Height();
    int pooled = 0; // rows 0..pooled-1 are replaced by their average
    if (mode == 1)
        pooled = channels > 3 ? 3 : (channels >= 2 ? channels : 0);
    else if (mode == 2)
        pooled = channels > 4 ? 4 : (channels >= 2 ? channels : 0);
    else if (mode == 3)
        pooled = channels >= 2 ? channels : 0;
    for (int bin = 0; pooled > 0 && bin < 256; ++bin)
    {
        double sum = 0.0;
        for (int r = 0; r < pooled; ++r)
            sum += h.Value(r, bin);
        for (int r = 0; r < pooled; ++r)
            h.Value(r, bin) = sum / pooled;
    }

    // A step counts when more patches than this sit in its bin.
    const long long product = static_cast<long long>(deviceData.Width()) * channels;
    const double threshold = std::sqrt(static_cast<double>(product / 2));

    for (int i = 0; i < channels; ++i)
    {
        KvVector d(1);
        d[0] = 0.0;
        for (int bin = 1; bin <= 254; ++bin)
            if (h.Value(i, bin) > threshold) d.AddValue(d.GetDim(), bin / 255.0);
        d.AddValue(d.GetDim(), 1.0);
        if (gridSize > 0) d = FitSteps(d, gridSize);
        fGridPoints.AddBack(d);
    }
}

KvVector KvLinearizeGridPoints::Transform(const KvVector& in)
{
    KvVector v = KvColorTrafo::Any2Norm(in);
    const int n = in.GetDim();
    for (int i = 0; i < n && i < fGridPoints.GetCount(); ++i)
        v[i] = fGridPoints[i].InterpolateValue(v[i]);
    return KvColorTrafo::Norm2Any(v, in.GetType());
}

void KvLinearizeGridPoints::CalcLinearization(KvVectorLinearization& lin)
{
    const int n = lin.GetDim();
    lin.SetDim(n);
    for (int i = 0; i < n; ++i)
    {
        KvVector samples(256);
        for (int j = 0; j < 256; ++j)
        {
            KvVector x(n);
            x.Fill(0.0, -1, -1);
            x[i] = j / 255.0;
            samples[j] = Transform(x)[i];
        }
        lin.GetCurve(i).SetInterpolationCurve(samples);
    }
}

void KvLinearizeGridPoints::ScaleLinearization2Grid(KvVectorLinearization& lin)
{
    for (int i = 0; i < lin.GetDim() && i < fGridPoints.GetCount(); ++i)
        ScaleCurve2GridPoints(lin.GetCurve(i), fGridPoints[i]);
}

void KvLinearizeGridPoints::ScaleCurve2GridPoints(KvCurveLinearization& curve, const KvVector& gp)
{
    const int n = gp.GetDim();
    if (n < 2) throw KvError(23, "a grid needs at least two nodes", "KvColorTrafoTools", __LINE__);
    if (curve.GetInterpolationCurve().GetDim() < n) curve.ReSample(256);
    KvVector s = curve.GetInterpolationCurve();
    const int length = s.GetDim();
    const double last = n - 1;
    for (int c = 0; c < length; ++c)
    {
        const double x = length > 1 ? static_cast<double>(c) / (length - 1) : 0.0;
        int i = 0;
        while (i + 2 < n && gp[i + 1] <= x)
            ++i;
        const double f0 = curve.Linearize(gp[i]);
        const double f1 = curve.Linearize(gp[i + 1]);
        double t = (curve.Linearize(x) - f0) / (f1 - f0);
        // Over a flat stretch of the curve the ratio has no value: the interval is
        // crossed linearly in x instead, which keeps the nodes finite and rising.
        if (!std::isfinite(t) || std::fabs(f1 - f0) < 1e-12)
        {
            const double width = gp[i + 1] - gp[i];
            t = width > 0.0 ? (x - gp[i]) / width : 0.0;
        }
        s[c] = i / last + t / last;
    }
    curve.SetInterpolationCurve(s);
}

void KvLinearizeGridPoints::CalcGridBorderPoints(const KvVector& colour, KvVector& lower,
                                                 KvVector& upper) const
{
    const KvVector p = KvColorTrafo::Any2Norm(colour);
    KvVector lo = p, hi = p;
    for (int i = 0; i < colour.GetDim() && i < fGridPoints.GetCount(); ++i)
    {
        const KvVector& q = fGridPoints[i];
        const int m = q.GetDim();
        if (m <= 0) continue;
        for (int j = 0; j < m && q[j] <= p[i]; ++j)
            lo[i] = q[j];
        for (int j = m - 1; j >= 1 && q[j] >= p[i]; --j)
            hi[i] = q[j];
    }
    lower = KvColorTrafo::Norm2Any(lo, colour.GetType());
    upper = KvColorTrafo::Norm2Any(hi, colour.GetType());
}
