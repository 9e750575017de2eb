/*
 * Evaluates curves whose control points are matrix columns, and fits the Bezier kind to data. The
 * linear and smooth curves scale x by the number of segments, split it into a column index and a
 * fraction, and blend the neighbouring columns. The Bezier curve first needs its control columns
 * from one of the two Weights2Bezier methods; f then picks four of them per segment. The
 * interpolating fit starts from the plain fit and corrects it in place.
 */
#include "KvMath/KvSpline.h"

#include <cmath>

#include "KvCore/KvError.h"

namespace
{
// The orthogonal projection of p on the line through a and b; a when they coincide.
KvVector ProjectOnLine(const KvVector& a, const KvVector& b, const KvVector& p)
{
    KvVector ab = b - a;
    double len2 = ab * ab;
    if (!(len2 > 0.0)) return a;
    return a + ab * (((p - a) * ab) / len2);
}

// Passes of Weights2BezierInterpolation before it gives up on a tolerance that the
// magnitude of the data makes unreachable in double precision. Reachable tolerances
// need far fewer: every pass shrinks the distances by about a factor of four.
const int kMaxBezierPasses = 2000;
} // namespace

double KvLinearInterpolationWeight(const KvVector& a, const KvVector& b, const KvVector& p)
{
    KvVector ab = b - a;
    double len2 = ab * ab;
    if (!(len2 > 0.0)) return 0.5;
    // The weight may leave 0..1: a = (0, 0), b = (4, 0), p = (6, 3) gives 24 / 16 = 1.5.
    return (ab * (p - a)) / len2;
}

KvMatrix ResampleGradientColVectors(const KvMatrix& m, int n)
{
    if (m.Width() == n) return m;
    KvMatrix r(m.Height(), n, m.GetType());
    for (int row = 0; row < m.Height(); ++row)
        r.SetRowVector(row, m.GetRowVector(row).Resample(n));
    return r;
}

// ---------------------------------------------------------------------------------------
// KvLinearSpline

KvLinearSpline::KvLinearSpline(const KvMatrix& points) : fPoints(points) {}

KvVector KvLinearSpline::f(double x) const
{
    int w = fPoints.Width();
    if (w <= 1 || x <= 0.0) return fPoints.GetColVector(0); // error 7 without columns
    if (x >= 1.0) return fPoints.GetColVector(w - 1);
    double t = (w - 1) * x;
    double h = std::trunc(t);
    double r = t - h;
    // x is below 1 here, so c is at most w - 2 and column c + 1 exists. With w = 5 and x = 0.3, t
    // is 1.2: 0.8 of column 1 plus 0.2 of column 2.
    int c = static_cast<int>(h);
    return fPoints.GetColVector(c) * (1.0 - r) + fPoints.GetColVector(c + 1) * r;
}

// ---------------------------------------------------------------------------------------
// KvSmoothSpline

KvSmoothSpline::KvSmoothSpline(const KvMatrix& points) : fPoints(points) {}

void KvSmoothSpline::SetData(const KvMatrix& points)
{
    fPoints = points;
}

KvVector KvSmoothSpline::f(double x) const
{
    int w = fPoints.Width();
    if (w <= 0) return KvVector();
    if (w < 2 || x <= 0.0) return fPoints.GetColVector(0);
    if (x >= 1.0) return fPoints.GetColVector(w - 1);
    double t = (w - 1) * x;
    double hd = std::trunc(t);
    double r = t - hd;
    int h = static_cast<int>(hd);
    KvVector p0 = fPoints.GetColVector(h);
    KvVector p1 = fPoints.GetColVector(h + 1);
    KvVector u = p0 + (p1 - p0) * r;
    if (h > 0)
    {
        // Bend towards P0's offset from the chord of its neighbours.
        KvVector q = ProjectOnLine(fPoints.GetColVector(h - 1), p1, p0);
        // The factor equals r (1 - r)^2: zero at both ends, so the columns themselves are still
        // hit, with slope 1 at r = 0. That slope cancels the part of the segment's direction
        // perpendicular to the chord, so the curve leaves p0 parallel to the chord of its
        // neighbours.
        u += (p0 - q) * (r * r * r - 2.0 * r * r + r);
    }
    if (h + 2 < w)
    {
        KvVector q = ProjectOnLine(fPoints.GetColVector(h + 2), p0, p1);
        double s = 1.0 - r;
        // The mirror image, seen from p1. The next segment bends by the same offset at its start,
        // so both sides meet p1 parallel to the same chord and no kink appears.
        u += (p1 - q) * (s * s * s - 2.0 * s * s + s);
    }
    return u;
}

// ---------------------------------------------------------------------------------------
// KvBezierSpline

KvVector KvBezierSpline::f(double x) const
{
    int w = fControl.Width();
    if (w < 7) throw KvError(3, "Bezier curve with fewer than two segments", __FILE__, __LINE__);
    if (!(x >= 0.0 && x <= 1.0))
        throw KvError(3, "Bezier curve parameter outside 0..1", __FILE__, __LINE__);
    int k = (w - 1) / 3;
    int s = static_cast<int>(std::trunc(k * x));
    // x = 1 would select a segment past the end; stepping back makes g = 1, which yields the last
    // control column. With 7 columns, k = 2 and x = 0.75 gives s = 1, g = 0.5 and columns 3 to 6.
    if (s >= k) s = k - 1;
    double g = k * x - s;
    double h = 1.0 - g;
    double b0 = h * h * h, b1 = 3.0 * g * h * h, b2 = 3.0 * g * g * h, b3 = g * g * g;
    int rows = fControl.Height();
    KvVector y(rows, fControl.GetType());
    for (int i = 0; i < rows; ++i)
        y.Value(i) = b0 * fControl.Value(i, 3 * s) + b1 * fControl.Value(i, 3 * s + 1) +
                     b2 * fControl.Value(i, 3 * s + 2) + b3 * fControl.Value(i, 3 * s + 3);
    return y;
}

void KvBezierSpline::Weights2Bezier(const KvMatrix& points)
{
    int w = points.Width();
    if (w < 3) throw KvError(3, "Bezier fit of fewer than 3 points", __FILE__, __LINE__);
    int rows = points.Height();
    KvMatrix c(rows, 3 * w - 2, points.GetType());
    for (int i = 0; i < rows; ++i)
    {
        c.Value(i, 0) = points.Value(i, 0);
        c.Value(i, 3 * (w - 1)) = points.Value(i, w - 1);
        // Each inner junction is the mean of the two handles beside it, which makes the segments
        // join smoothly. Points 0, 3, 0 give the columns 0, 1, 2, 2, 2, 1, 0: the curve passes
        // below the middle point.
        for (int m = 1; m + 1 < w; ++m)
            c.Value(i, 3 * m) =
                (points.Value(i, m - 1) + 4.0 * points.Value(i, m) + points.Value(i, m + 1)) / 6.0;
        for (int m = 0; m + 1 < w; ++m)
        {
            c.Value(i, 3 * m + 1) = (2.0 * points.Value(i, m) + points.Value(i, m + 1)) / 3.0;
            c.Value(i, 3 * m + 2) = (points.Value(i, m) + 2.0 * points.Value(i, m + 1)) / 3.0;
        }
    }
    fControl = c;
}

double KvBezierSpline::Weights2BezierInterpolation(const KvMatrix& points, double tolerance)
{
    // Written as a negation so that NaN is refused too, before the existing curve is replaced.
    if (!(tolerance >= 1.28e-6))
        throw KvError(3, "Bezier interpolation tolerance below 1.28e-6", __FILE__, __LINE__);
    Weights2Bezier(points);
    int w = points.Width();
    int rows = points.Height();
    KvMatrix& c = fControl;
    c.Clone();
    double dist = 0.0;
    for (int pass = 0; pass < kMaxBezierPasses; ++pass)
    {
        for (int i = 0; i < rows; ++i)
            for (int m = 1; m + 1 < w; ++m)
            {
                // The shifts d, d/2 and d/4 equal those of moving B-spline point m by 1.5 d, so
                // the junctions stay the means of their handles. For points 0, 3, 0, d is 1 and
                // the columns become 0, 1.5, 3, 3, 3, 1.5, 0.
                double d = points.Value(i, m) - c.Value(i, 3 * m);
                c.Value(i, 3 * m - 1) += d;
                c.Value(i, 3 * m) += d;
                c.Value(i, 3 * m + 1) += d;
                c.Value(i, 3 * m - 2) += d / 2.0;
                c.Value(i, 3 * m + 2) += d / 2.0;
                // The neighbouring junction follows by a quarter unless it is the pinned first
                // column; the next line spares the last column likewise.
                if (m != 1) c.Value(i, 3 * m - 3) += d / 4.0;
                if (m != w - 2) c.Value(i, 3 * m + 3) += d / 4.0;
            }
        // Measured only after the whole pass, since correcting one point moves its neighbours'
        // junctions again. The first point beyond the tolerance ends the check and starts another
        // pass.
        for (int m = 1; m + 1 < w; ++m)
        {
            double sum = 0.0;
            for (int i = 0; i < rows; ++i)
            {
                double d = points.Value(i, m) - c.Value(i, 3 * m);
                sum += d * d;
            }
            dist = std::sqrt(sum);
            if (dist > tolerance) break;
        }
        if (!(dist > tolerance)) break;
    }
    return dist;
}
