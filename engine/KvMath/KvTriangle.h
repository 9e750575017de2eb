// Small geometric tools for colour spaces: a triangle in n dimensions (a facet of a
// gamut surface) with its nearest-point and line tests, a point hull (a cheap convex
// envelope of a point set given by its extent along a fixed set of directions), the
// orientation test of three points in the plane and the projection of a point on a
// line.
#pragma once

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvTriangle
{
public:
    KvTriangle() = default;

    // Stores the corners and the pseudo-inverse (eps 1e-6) of the n x 2 edge matrix
    // with the columns p1 - p0 and p2 - p0; a degenerate triangle ignores the missing
    // direction.
    void Init(const KvVector& p0, const KvVector& p1, const KvVector& p2);

    // Euclidean distance from q to the nearest point of the triangle (borders
    // included); nearest (may be null) receives that point. When q's projection on the
    // plane lies outside, the nearest of the three edges' nearest points is taken
    // (first p1-p2, then p0-p2, then p0-p1 on ties).
    double PointDistance(const KvVector& q, KvVector* nearest) const;

    // True when the unbounded line origin + t direction crosses the triangle (borders
    // included). hit (may be null) receives the point where the line meets the
    // triangle's plane, inside or not; a line parallel to the plane (or corners that
    // are not 3-dimensional) gives false and an empty hit.
    bool TestLine(const KvVector& origin, const KvVector& direction, KvVector* hit) const;

    const KvMatrix& GetInverseEdges() const { return fInvEdges; }
    const KvVector& GetP0() const { return fP0; }
    const KvVector& GetP1() const { return fP1; }
    const KvVector& GetP2() const { return fP2; }

private:
    KvMatrix fInvEdges; // 2 x n: q - p0 to the edge coordinates (u, v)
    KvVector fP0;
    KvVector fP1;
    KvVector fP2;
};

// The set of points x with x . direction_j <= limit_j for every direction j.
// Directions are not normalised; distances along one are in units of its length.
class KvPointHull
{
public:
    KvPointHull() = default;

    // Removes all directions (the direction matrix becomes 0 x 0).
    void InitDirections();
    // Appends the directions 2 g - 1 of every boundary point g of a regular grid of
    // steps points per axis in dim axes, in flat index order (last axis fastest). dim 3
    // with steps 5 adds 98 directions, steps 3 the 26 of a cube's faces, edges and
    // corners, steps 2 the 2^dim corners.
    void AddGridDirections(int dim, int steps);
    // The direction matrix takes the colour type of points; limits = CalcLimits.
    void CalcHull(const KvMatrix& points);
    // Per direction the largest projection of any point (column); a point of another
    // dimension than the directions is error 23 (DimMismatch).
    KvVector CalcLimits(const KvMatrix& points) const;
    // max_j (x . direction_j - limit_j): <= 0 inside or on the hull, > 0 outside.
    // A hull without directions is error 23.
    double DistanceToHull(const KvVector& x) const;
    // x moved towards the hull: up to one step per direction, each along the
    // direction of the largest excess by excess / (sum of |components|), until that
    // excess is within 1e-6. A point inside is moved onto its nearest face as well.
    KvVector ClipToHull(const KvVector& x) const;

    const KvMatrix& GetDirections() const { return fDirections; }
    const KvVector& GetLimits() const { return fLimits; }

private:
    KvMatrix fDirections; // one direction per column
    KvVector fLimits;     // one limit per direction
};

// Orientation of p0, p1, p2: 1 counter-clockwise, -1 clockwise. Collinear points: -1
// when p0 lies between p1 and p2, 1 when p1 lies between p0 and p2, else 0 (p2
// between p0 and p1, or coinciding points).
int Kvccw(double x0, double y0, double x1, double y1, double x2, double y2);

// The orthogonal projection of q on the line through a and b (not clamped to the
// segment); a when a equals b.
KvVector ProjectionOnLine(const KvVector& a, const KvVector& b, const KvVector& q);
