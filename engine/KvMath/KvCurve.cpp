#include "KvMath/KvCurve.h"

#include <algorithm>
#include <cmath>

#include "KvCore/KvError.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvSort.h"

namespace
{
// Below this share of the other coefficients the cubic term of the Bezier abscissa
// is treated as 0 (see Calc_t).
constexpr double kNegligibleCubicTerm = 1e-6;

// base^g for the parametric curves; a negative base has no real power.
double ParametricPower(double base, double g)
{
    if (base < 0.0)
        throw KvError(51, "KvCalcICCParametricCurve: negative base", __FILE__, __LINE__);
    return std::pow(base, g);
}

// v divided by its component of larger magnitude, so that component becomes 1;
// (1, 1) when both are 0.
KvVector NormDirection(double x, double y)
{
    double m = std::fabs(x) >= std::fabs(y) ? x : y;
    if (m == 0.0) return KvVector(2, 0, 1.0, 1.0);
    return KvVector(2, 0, x / m, y / m);
}

// Clamps the midpoints of i0..i1 between the step limits A and B, midpoints before
// the points between them; the ends of the interval stay.
void LimitInterval(KvVector& r, int i0, int i1, double A, double B)
{
    while (i0 + 1 < i1)
    {
        int m = (i0 + i1) / 2;
        double v = r.Value(m);
        v = std::max(v, r.Value(i0) + (m - i0) * A);
        v = std::min(v, r.Value(i0) + (m - i0) * B);
        v = std::min(v, r.Value(i1) - (i1 - m) * A);
        v = std::max(v, r.Value(i1) - (i1 - m) * B);
        r.Value(m) = v;
        LimitInterval(r, i0, m, A, B);
        i0 = m;
    }
}
} // namespace

double KvCalcICCParametricCurve(int type, const KvVector& params, double x)
{
    // Also refuses NaN.
    if (!(x >= 0.0 && x <= 1.0))
        throw KvError(51, "KvCalcICCParametricCurve: x outside 0..1", __FILE__, __LINE__);
    // A NaN or infinite parameter would pass every comparison below unnoticed.
    static const int kNeeded[] = {1, 3, 4, 5, 7};
    if (type >= 0 && type <= 4)
        for (int i = 0; i < std::min(kNeeded[type], params.GetDim()); ++i)
            if (!std::isfinite(params.Value(i)))
                throw KvError(3, "KvCalcICCParametricCurve: parameter not finite", __FILE__,
                              __LINE__);
    double y = 0.0;
    switch (type)
    {
    case 0:
        y = std::pow(x, params(0));
        break;
    case 1:
    case 2:
    {
        double g = params(0);
        double a = params(1);
        double b = params(2);
        double c = type == 2 ? params(3) : 0.0;
        if (a == 0.0 || x >= -b / a)
            y = ParametricPower(a * x + b, g);
        else
            y = 0.0;
        y += c;
        break;
    }
    case 3:
    case 4:
    {
        double g = params(0);
        double a = params(1);
        double b = params(2);
        double c = params(3);
        double d = params(4);
        double e = type == 4 ? params(5) : 0.0;
        double f = type == 4 ? params(6) : 0.0;
        if (x >= d)
            y = ParametricPower(a * x + b, g) + e;
        else
            y = c * x + f;
        break;
    }
    default:
        throw KvError(3, "KvCalcICCParametricCurve: unknown function type", __FILE__, __LINE__);
    }
    if (y < 0.0) y = 0.0;
    if (y > 1.0) y = 1.0;
    return y;
}

KvVector KvCurve::LimitDelta(const KvVector& values, double minDelta, double maxDelta)
{
    // A NaN would not sort and its steps would wipe out the values around it.
    if (std::isnan(minDelta) || std::isnan(maxDelta))
        throw KvError(3, "KvCurve::LimitDelta: step limit is NaN", __FILE__, __LINE__);
    for (int i = 0; i < values.GetDim(); ++i)
        if (!std::isfinite(values.Value(i)))
            throw KvError(3, "KvCurve::LimitDelta: value not finite", __FILE__, __LINE__);
    KvVector r(values);
    if (r.GetDim() < 2) return r;
    KvSortVector(r).Sort();
    r.Clone();
    const int L = r.GetDim() - 1;
    if (L >= 2)
    {
        double smallest = r.Value(1) - r.Value(0);
        double largest = smallest;
        for (int i = 1; i < L; ++i)
        {
            double step = r.Value(i + 1) - r.Value(i);
            smallest = std::min(smallest, step);
            largest = std::max(largest, step);
        }
        if (largest > smallest)
        {
            LimitInterval(r, 0, L, std::max(minDelta, smallest), std::min(maxDelta, largest));
            return r;
        }
    }
    const double step = (r.Value(L) - r.Value(0)) / L;
    for (int i = 1; i < L; ++i)
        r.Value(i) = r.Value(i - 1) + step;
    return r;
}

void KvSmoothNormCurve::Init(const KvVector& p1, const KvVector& p2)
{
    fP1 = KvVector(2, 0, p1(0), p1(1));
    fP2 = KvVector(2, 0, p2(0), p2(1));
    fD0 = NormDirection(fP1.Value(0), fP1.Value(1));
    fD1 = NormDirection(fP2.Value(0) - 1.0, fP2.Value(1) - 1.0);
}

void KvSmoothNormCurve::Init(double startSlope, double endSlope, double handle)
{
    const double h = handle;
    KvVector p1 = startSlope <= 1.0 ? KvVector(2, 0, h, startSlope * h)
                                    : KvVector(2, 0, h / startSlope, h);
    KvVector p2 = endSlope <= 1.0 ? KvVector(2, 0, h, 1.0 - (1.0 - h) * endSlope)
                                  : KvVector(2, 0, 1.0 - (1.0 - h) / endSlope, h);
    Init(p1, p2);
}

double KvSmoothNormCurve::t2y(double t) const
{
    if (t <= 0.0) return t * fD0(1);
    if (t >= 1.0) return 1.0 + (t - 1.0) * fD1(1);
    const double u = 1.0 - t;
    return 3.0 * t * u * u * fP1(1) + 3.0 * t * t * u * fP2(1) + t * t * t;
}

double KvSmoothNormCurve::x2t(double x) const
{
    if (x <= 0.0)
    {
        double dx = fD0(0);
        return dx == 0.0 ? 0.0 : x / dx;
    }
    if (x >= 1.0)
    {
        double dx = fD1(0);
        return dx == 0.0 ? 1.0 : 1.0 + (x - 1.0) / dx;
    }
    return Calc_t(x, fP1(0), fP2(0));
}

double KvSmoothNormCurve::Calc_t(double x, double x1, double x2)
{
    const double a = 3.0 * x1 - 3.0 * x2 + 1.0;
    const double b = 3.0 * x2 - 6.0 * x1;
    const double c = 3.0 * x1;
    const double d = -x;
    double roots[3] = {0.0, 0.0, 0.0};
    int n = 0;
    // With inner control abscissae a third apart the cubic term vanishes; left as a
    // rounding residue it makes the closed cubic formulas lose every digit (the third
    // root runs off to about -b/a). The quadratic then gives the same roots in 0..1;
    // its missing term only moves them by about a, which the polishing below removes.
    if (std::fabs(a) <= kNegligibleCubicTerm * (std::fabs(b) + std::fabs(c)))
        n = KvSolveCubicEquation(0.0, b, c, d, &roots[0], &roots[1], &roots[2]);
    if (n <= 0) n = KvSolveCubicEquation(a, b, c, d, &roots[0], &roots[1], &roots[2]);
    if (n <= 0) return 0.0;
    if (n > 3) n = 3;
    double t = roots[0];
    for (int i = 1; i < n; ++i)
        if (std::fabs(roots[i] - 0.5) < std::fabs(t - 0.5)) t = roots[i];

    // A few Newton steps on the full cubic polish the root (the closed formulas lose
    // precision as the cubic term gets small); a step is kept only when it brings the
    // residual down.
    auto residual = [&](double u) { return ((a * u + b) * u + c) * u + d; };
    double r = residual(t);
    for (int i = 0; i < 4 && r != 0.0; ++i)
    {
        const double slope = (3.0 * a * t + 2.0 * b) * t + c;
        if (slope == 0.0 || !std::isfinite(slope)) break;
        const double next = t - r / slope;
        const double rNext = residual(next);
        if (!(std::fabs(rNext) < std::fabs(r))) break;
        t = next;
        r = rNext;
    }

    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    return t;
}

void KvSmoothCurve::Init(const KvVector& start, const KvVector& end, const KvVector& c1,
                         const KvVector& c2)
{
    fStart = KvVector(2, 0, start(0), start(1));
    fEnd = KvVector(2, 0, end(0), end(1));
    double c1n[2];
    double c2n[2];
    for (int i = 0; i < 2; ++i)
    {
        double w = fEnd.Value(i) - fStart.Value(i);
        c1n[i] = c1(i) - fStart.Value(i);
        c2n[i] = c2(i) - fStart.Value(i);
        if (w != 0.0)
        {
            c1n[i] /= w;
            c2n[i] /= w;
        }
    }
    fCurve.Init(KvVector(2, 0, c1n), KvVector(2, 0, c2n));
}

double KvSmoothCurve::t2y(double t) const
{
    return fCurve.t2y(t) * (fEnd(1) - fStart(1)) + fStart(1);
}

double KvSmoothCurve::x2t(double x) const
{
    double u = x - fStart(0);
    double w = fEnd(0) - fStart(0);
    if (w != 0.0) u /= w;
    return fCurve.x2t(u);
}

double KvSymmetricCurve::Sample2Slope(double x, double y)
{
    if (x > 0.0 && x < 1.0 && y > 0.0 && y < 1.0) return (x - 1.0) * y / ((y - 1.0) * x);
    if (x < 0.0 && y < 0.0) return y / x;
    if (x > 1.0 && y > 1.0) return (x - 1.0) / (y - 1.0);
    return 1.0;
}

double KvSymmetricCurve::x2factor(double x) const
{
    if (x <= 0.0) return s;
    if (x >= 1.0) return (s + x - 1.0) / (s * x);
    return s / ((s - 1.0) * x + 1.0);
}
