#include "KvMath/KvTriangle.h"

#include <algorithm>
#include <cmath>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvMath/KvSpline.h"
#include "KvMath/KvStatistic.h"

namespace
{
// Most values (dimension x grid points) the directions of one grid may take.
constexpr long kMaxGridDirectionValues = 1L << 22;

// The point of the segment a-b nearest to q.
KvVector NearestOnSegment(const KvVector& a, const KvVector& b, const KvVector& q)
{
    const double t = std::clamp(KvLinearInterpolationWeight(a, b, q), 0.0, 1.0);
    return a * (1.0 - t) + b * t;
}
} // namespace

// --- KvTriangle ----------------------------------------------------------------------

void KvTriangle::Init(const KvVector& p0, const KvVector& p1, const KvVector& p2)
{
    fP0 = p0;
    fP1 = p1;
    fP2 = p2;
    const KvVector e1 = p1 - p0;
    const KvVector e2 = p2 - p0;
    KvMatrix edges(e1.GetDim(), 2);
    edges.SetColVector(0, e1);
    edges.SetColVector(1, e2);
    fInvEdges = edges.PseudoInv(1e-6);
}

double KvTriangle::PointDistance(const KvVector& q, KvVector* nearest) const
{
    const KvVector uv = fInvEdges * (q - fP0);
    const double u = uv[0];
    const double v = uv[1];
    KvVector point;
    double distance = 0.0;
    if (u >= 0.0 && v >= 0.0 && 1.0 - u - v >= 0.0)
    {
        // q's projection on the plane lies in the triangle.
        point = fP0 * (1.0 - u - v) + fP1 * u + fP2 * v;
        distance = q.Distance(point);
    }
    else
    {
        // The nearest point lies on the border. Which sign of (u, v) fails does not
        // tell the edge: beyond an obtuse corner the projection can lie outside one
        // edge while another edge is nearer. So every edge is tried, in the order
        // p1-p2, p0-p2, p0-p1; a strictly nearer one replaces (a degenerate triangle
        // is the union of its edges, so it is covered too).
        const KvVector* const ends[3][2] = {{&fP1, &fP2}, {&fP0, &fP2}, {&fP0, &fP1}};
        for (int k = 0; k < 3; ++k)
        {
            KvVector candidate = NearestOnSegment(*ends[k][0], *ends[k][1], q);
            const double d = q.Distance(candidate);
            if (k == 0 || d < distance)
            {
                distance = d;
                point = candidate;
            }
        }
    }
    point.SetType(fP0.GetType());
    if (nearest != nullptr) *nearest = point;
    return distance;
}

bool KvTriangle::TestLine(const KvVector& origin, const KvVector& direction, KvVector* hit) const
{
    const int n = fP0.GetDim();
    KvMatrix a(n, 3);
    a.SetColVector(0, fP1 - fP0);
    a.SetColVector(1, fP2 - fP0);
    a.SetColVector(2, direction);
    const KvMatrix inv = a.Inv(false);
    if (inv.Width() == 0)
    {
        if (hit != nullptr) *hit = KvVector();
        return false;
    }
    const KvVector uvt = inv * (origin - fP0);
    const double u = uvt[0];
    const double v = uvt[1];
    const double t = uvt[2];
    if (hit != nullptr)
    {
        *hit = origin - direction * t;
        hit->SetType(origin.GetType());
    }
    return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
}

// --- KvPointHull ---------------------------------------------------------------------

void KvPointHull::InitDirections()
{
    fDirections = KvMatrix();
}

void KvPointHull::AddGridDirections(int dim, int steps)
{
    if (steps == 0) return; // a grid without points
    const int height = std::max(dim, 0);
    // Negative step counts are refused as by the grid index functions.
    if (steps < 0 && height > 0)
        throw KvError(kArgErr, "grid directions without grid points", __FILE__, __LINE__);
    // steps^dim grid points of dim values each, bounded before anything is allocated:
    // a huge dimension would overflow the count or exhaust memory.
    long count = 1;
    for (int i = 0; i < height && steps > 1; ++i)
    {
        if (count > kMaxGridDirectionValues / steps)
            throw KvError(kArgErr, "too many grid directions", __FILE__, __LINE__);
        count *= steps;
    }
    if (static_cast<double>(count) * height > kMaxGridDirectionValues)
        throw KvError(kArgErr, "grid directions of too many dimensions", __FILE__, __LINE__);

    if (fDirections.Width() > 0 && fDirections.Height() != height)
        throw KvError(kDimMismatch, "grid directions of another dimension", __FILE__, __LINE__);

    // Collect the boundary points first (as directions 2g - 1 in -1..1), then merge them
    // after the existing columns.
    KvMatrix added(height, static_cast<int>(count), fDirections.GetType());
    int n = 0;
    for (long index = 0; index < count; ++index)
    {
        // A grid of one step has the single point 0 (KvVector values start at 0).
        const KvVector g = steps > 1 ? KvGetGridVector(index, height, steps) : KvVector(height);
        bool interior = height > 0;
        for (int c = 0; c < height; ++c)
            if (!(g.Value(c) > 0.0 && g.Value(c) < 1.0)) interior = false;
        if (interior) continue;
        for (int c = 0; c < height; ++c)
            added.Value(c, n) = 2.0 * g.Value(c) - 1.0;
        ++n;
    }
    if (n == 0 || height == 0) return;
    added.SetSize(height, n);
    fDirections = MergeColVectors(fDirections, added);
}

void KvPointHull::CalcHull(const KvMatrix& points)
{
    fDirections.SetType(points.GetType());
    fLimits = CalcLimits(points);
}

KvVector KvPointHull::CalcLimits(const KvMatrix& points) const
{
    KvVector limits;
    for (int i = 0; i < points.Width(); ++i)
    {
        const KvVector projections = points.GetColVector(i) * fDirections;
        if (i == 0)
            limits = projections;
        else
            for (int j = 0; j < limits.GetDim(); ++j)
                limits.Value(j) = std::max(limits.Value(j), projections.Value(j));
    }
    limits.SetType(0);
    return limits;
}

namespace
{
// Hulls of up to this many directions are measured in a buffer on the stack.
constexpr int kMaxStackDirections = 512;

// The excess x . direction_j - limit_j of every direction into excess, summed term by
// term in the order of the vector-matrix product (the same sums to the last bit, and the
// compiler may run the directions side by side); returns the index of the largest (the
// first of equal ones), as MaxIndex does.
int HullExcess(const KvVector& x, const KvMatrix& directions, const KvVector& limits,
               double* excess)
{
    const int n = directions.Width();
    const int dim = directions.Height();
    const double* m = directions.Buffer();
    for (int j = 0; j < n; ++j)
        excess[j] = 0.0;
    for (int i = 0; i < dim; ++i)
    {
        const double r = x.Value(i);
        const double* row = m + i * n;
        for (int j = 0; j < n; ++j)
            excess[j] += r * row[j];
    }
    const double* l = limits.Buffer();
    for (int j = 0; j < n; ++j)
        excess[j] -= l[j];
    int k = 0;
    for (int j = 1; j < n; ++j)
        if (excess[j] > excess[k]) k = j;
    return k;
}
} // namespace

double KvPointHull::DistanceToHull(const KvVector& x) const
{
    if (fDirections.Width() == 0)
        throw KvError(kDimMismatch, "point hull without directions", __FILE__, __LINE__);
    const int directions = fDirections.Width();
    if (directions <= kMaxStackDirections && fDirections.Height() == x.GetDim() &&
        fLimits.GetDim() == directions)
    {
        double excess[kMaxStackDirections];
        return excess[HullExcess(x, fDirections, fLimits, excess)];
    }
    return (x * fDirections - fLimits).Max();
}

KvVector KvPointHull::ClipToHull(const KvVector& x) const
{
    KvVector result(x);
    const int directions = fDirections.Width();
    const int dim = fDirections.Height();
    // Colours (a vector of up to 8 values keeps them in itself, so it is moved in place)
    // and hulls measured on the stack: nothing is allocated.
    if (directions > 0 && directions <= kMaxStackDirections && dim == result.GetDim() && dim <= 8 &&
        fLimits.GetDim() == directions)
    {
        const double* m = fDirections.Buffer();
        double excess[kMaxStackDirections];
        for (int step = 0; step < directions; ++step)
        {
            const int k = HullExcess(result, fDirections, fLimits, excess);
            const double largest = excess[k];
            if (std::fabs(largest) <= 1e-6) break;
            double s = 0.0;
            for (int i = 0; i < dim; ++i)
                s += std::fabs(m[i * directions + k]);
            if (s > 0.0)
            {
                const double f = largest / s;
                for (int i = 0; i < dim; ++i)
                    result.Value(i) -= m[i * directions + k] * f;
            }
        }
        return result;
    }
    for (int step = 0; step < directions; ++step)
    {
        const KvVector excess = result * fDirections - fLimits;
        const int k = excess.MaxIndex();
        const double m = excess[k];
        if (std::fabs(m) <= 1e-6) break;
        const KvVector d = fDirections.GetColVector(k);
        const double s = d.AbsSum();
        if (s > 0.0)
        {
            KvVector move = d * (m / s);
            move.SetType(result.GetType());
            result -= move;
        }
    }
    return result;
}

// --- Plane and line tests ------------------------------------------------------------

int Kvccw(double x0, double y0, double x1, double y1, double x2, double y2)
{
    const double dx1 = x1 - x0;
    const double dy1 = y1 - y0;
    const double dx2 = x2 - x0;
    const double dy2 = y2 - y0;
    if (dx1 * dy2 > dy1 * dx2) return 1;
    if (dx1 * dy2 < dy1 * dx2) return -1;
    if (dx1 * dx2 < 0.0 || dy1 * dy2 < 0.0) return -1;
    if (dx1 * dx1 + dy1 * dy1 < dx2 * dx2 + dy2 * dy2) return 1;
    return 0;
}

KvVector ProjectionOnLine(const KvVector& a, const KvVector& b, const KvVector& q)
{
    const KvVector ab = b - a;
    const double len2 = ab * ab;
    if (!(len2 > 0.0)) return a;
    KvVector result = a + ab * (((q - a) * ab) / len2);
    result.SetType(a.GetType());
    return result;
}
