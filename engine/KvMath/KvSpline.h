// Curves through a row of colours: the columns of a matrix are the control points and
// the curve parameter x runs over [0, 1]. A piecewise linear curve, a smooth curve that
// bends the linear one through each inner point, and a piecewise cubic Bezier curve
// fitted to data points; with them the position of a point along a segment, the
// resampling of a colour gradient and an integer rectangle.
#pragma once

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

// A function of one number returning a vector.
class KvDoubleToVectorFunc
{
public:
    virtual ~KvDoubleToVectorFunc() = default;
    virtual KvVector f(double x) const = 0;
};

// The parameter t of the orthogonal projection of p on the line a + t (b - a), not
// clamped to the segment; 0.5 when a equals b. Vectors of other dimensions: error 23.
double KvLinearInterpolationWeight(const KvVector& a, const KvVector& b, const KvVector& p);

// Every row (channel) of m resampled along the row to n values (KvVector::Resample);
// a copy when m already has n columns. Fewer than 2 columns otherwise: error 23.
KvMatrix ResampleGradientColVectors(const KvMatrix& m, int n);

// Column j of W columns lies at x = j / (W - 1); in between the neighbours are mixed
// linearly, outside [0, 1] the end columns hold. No columns: error 7 at f.
class KvLinearSpline : public KvDoubleToVectorFunc
{
public:
    explicit KvLinearSpline(const KvMatrix& points);
    KvVector f(double x) const override;

private:
    KvMatrix fPoints;
};

// The linear curve with a cubic correction per segment that bends it through each inner
// column's deviation from the chord of its neighbours: the curve passes through every
// column, collinear columns give the linear curve. No columns: an empty vector.
class KvSmoothSpline : public KvDoubleToVectorFunc
{
public:
    explicit KvSmoothSpline(const KvMatrix& points);
    KvVector f(double x) const override;
    virtual void SetData(const KvMatrix& points);

private:
    KvMatrix fPoints;
};

// Piecewise cubic Bezier curve of k segments over 3k + 1 control columns (columns
// 3s .. 3s+3 belong to segment s; neighbours share their end column). Empty until
// Weights2Bezier or Weights2BezierInterpolation fills it.
class KvBezierSpline : public KvDoubleToVectorFunc
{
public:
    KvBezierSpline() = default;

    // Fewer than 7 control columns or x outside [0, 1]: error 3.
    KvVector f(double x) const override;

    // Control columns of the uniform cubic B-spline over the W data columns with both
    // ends pinned to the first and last point (3W - 2 columns, the points' type). Fewer
    // than 3 points: error 3.
    void Weights2Bezier(const KvMatrix& points);
    // Weights2Bezier, then the junctions are pulled onto the inner data points pass by
    // pass until each lies within tolerance of its point; returns the distance left at
    // the last point checked. A tolerance below 1.28e-6 is error 3 and changes nothing.
    double Weights2BezierInterpolation(const KvMatrix& points, double tolerance);

    const KvMatrix& GetControlPoints() const { return fControl; }

private:
    KvMatrix fControl;
};

// An integer rectangle: left, top, right, bottom.
class KvRect
{
public:
    KvRect() = default;
    KvRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
