// Small curve tools of the numeric kernel: the ICC parametric curve functions, a step
// limiter for sorted sample lists, a smooth cubic Bezier tone curve through (0, 0) and
// (1, 1) with straight extensions (and its form between two arbitrary end points), and
// a one-parameter symmetric rational curve through one sample point. All are plain
// values, not objects of the engine's object model.
#pragma once

#include "KvMath/KvVector.h"

// The ICC parametric curve of function type 0..4 at x, clamped to 0..1. params holds
// (g, a, b, c, d, e, f) as far as the type needs them (1, 3, 4, 5 or 7 values).
// x outside 0..1 or a negative base a x + b: error 51 (OutOfRange); another type:
// error 3 (ArgErr), as is a NaN or infinite parameter; too few parameters: error 7 from
// the vector.
double KvCalcICCParametricCurve(int type, const KvVector& params, double x);

class KvCurve
{
public:
    // The values sorted ascending with the steps between neighbours held within
    // minDelta..maxDelta (as far as the spread allows) between the fixed first and
    // last value; when all steps are equal the inner values are spaced evenly. A value
    // that is not finite or a NaN limit is error 3.
    static KvVector LimitDelta(const KvVector& values, double minDelta, double maxDelta);
};

// Cubic Bezier curve from (0, 0) to (1, 1) with the inner control points P1 and P2,
// continued below 0 along D0 through (0, 0) and above 1 along D1 through (1, 1).
// Init must precede use.
class KvSmoothNormCurve
{
public:
    KvSmoothNormCurve() = default;

    void Init(const KvVector& p1, const KvVector& p2);
    // P1 on the line of slope startSlope through (0, 0), P2 on the line of slope
    // endSlope through (1, 1); each at x = handle when its slope is at most 1, else at
    // y = handle.
    void Init(double startSlope, double endSlope, double handle);

    // Ordinate at curve parameter t, parameter of abscissa x, ordinate at abscissa x.
    double t2y(double t) const;
    double x2t(double x) const;
    double x2y(double x) const { return t2y(x2t(x)); }

    // The parameter t in 0..1 at which the Bezier abscissa with inner control
    // abscissae x1, x2 equals x (0 when the cubic has no real root).
    static double Calc_t(double x, double x1, double x2);

    const KvVector& GetP1() const { return fP1; }
    const KvVector& GetP2() const { return fP2; }
    const KvVector& GetD0() const { return fD0; }
    const KvVector& GetD1() const { return fD1; }

private:
    KvVector fP1;
    KvVector fP2;
    KvVector fD0;
    KvVector fD1;
};

// A KvSmoothNormCurve placed between two arbitrary end points.
class KvSmoothCurve
{
public:
    KvSmoothCurve() = default;

    // Curve from start to end with the control points c1 and c2, all (x, y) in the
    // same units.
    void Init(const KvVector& start, const KvVector& end, const KvVector& c1, const KvVector& c2);

    double t2y(double t) const;
    double x2t(double x) const;
    double x2y(double x) const { return t2y(x2t(x)); }

    const KvSmoothNormCurve& GetCurve() const { return fCurve; }

private:
    KvSmoothNormCurve fCurve;
    KvVector fStart;
    KvVector fEnd;
};

// f(x) = s x / ((s - 1) x + 1) on 0..1, from (0, 0) to (1, 1) with slope s at 0 and
// 1/s at 1; s x below 0 and 1 + (x - 1) / s above 1. s = 1 is the identity.
class KvSymmetricCurve
{
public:
    KvSymmetricCurve() : s(1.0) {}

    // s such that the curve passes through (x, y) (see Sample2Slope).
    void Init(double x, double y) { s = Sample2Slope(x, y); }
    // The slope at 0 of the curve through (x, y): inside the unit square the rational
    // curve, below it the lower extension, beyond it the upper extension; any other
    // sample gives 1.
    static double Sample2Slope(double x, double y);
    // f(x) / x: the factor by which x is multiplied.
    double x2factor(double x) const;
    double x2y(double x) const { return x * x2factor(x); }

    double GetSlope() const { return s; }

    double s;
};
