#include "KvMath/KvTriangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvTriangleTest
{

namespace
{
KvVector V3(double x, double y, double z)
{
    return KvVector(3, 0, x, y, z);
}

KvVector V2(double x, double y)
{
    return KvVector(2, 0, x, y);
}

void ExpectVector(const KvVector& v, const KvVector& expected, double tol = 1e-12)
{
    ASSERT_EQ(v.GetDim(), expected.GetDim());
    for (int i = 0; i < v.GetDim(); ++i)
        EXPECT_NEAR(v[i], expected[i], tol) << "channel " << i;
}

KvTriangle UnitTriangle()
{
    KvTriangle t;
    t.Init(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
    return t;
}

// The eight corners of the unit cube, one per column.
KvMatrix CubeCorners()
{
    KvMatrix m(3, 8);
    for (int i = 0; i < 8; ++i)
        m.SetColVector(i, V3((i >> 2) & 1, (i >> 1) & 1, i & 1));
    return m;
}
} // namespace

TEST(KvTriangle, PointDistanceFindsNearestPointInsideOnEdgesAndCorners)
{
    const KvTriangle t = UnitTriangle();
    struct Case
    {
        KvVector q;
        KvVector nearest;
        double distance;
    };
    const Case cases[] = {
        {V3(0.25, 0.25, 1), V3(0.25, 0.25, 0), 1.0},      // inside, above the plane
        {V3(2, 2, 0), V3(0.5, 0.5, 0), std::sqrt(4.5)},   // beyond the edge p1-p2
        {V3(-1, -1, 0), V3(0, 0, 0), std::sqrt(2.0)},     // beyond the corner p0
        {V3(-1, 0.5, 0), V3(0, 0.5, 0), 1.0},             // beyond the edge p0-p2
        {V3(0.5, -2, 3), V3(0.5, 0, 0), std::sqrt(13.0)}, // beyond the edge p0-p1
        {V3(3, -1, 0), V3(1, 0, 0), std::sqrt(5.0)},      // edge p1-p2 clamped to p1
        // Just inside each edge: the projection, not the edge point beside it.
        {V3(0.0005, 0.3, 1), V3(0.0005, 0.3, 0), 1.0},
        {V3(0.3, 0.0005, -1), V3(0.3, 0.0005, 0), 1.0},
        {V3(0.4995, 0.5, 2), V3(0.4995, 0.5, 0), 2.0},
    };
    for (const Case& c : cases)
    {
        KvVector nearest;
        EXPECT_NEAR(t.PointDistance(c.q, &nearest), c.distance, 1e-12);
        ExpectVector(nearest, c.nearest);
        EXPECT_NEAR(t.PointDistance(c.q, nullptr), c.distance, 1e-12);
    }
}

// Beyond an obtuse corner, or for a degenerate triangle, the side of the plane
// projection that fails does not name the nearest edge: every edge counts.
TEST(KvTriangle, PointDistanceOfObtuseAndDegenerateTriangles)
{
    struct Case
    {
        KvVector p0, p1, p2, q;
        KvVector nearest;
        double distance;
    };
    const Case cases[] = {
        // The projection lies beyond p1-p2 (1 - u - v < 0), but p1 itself is nearest.
        {V3(0, 0, 0), V3(1, 0, 0), V3(-3, 1, 0), V3(3.979, -1.333, 0), V3(1, 0, 0),
         std::hypot(2.979, 1.333)},
        {V3(0, 0, 0), V3(1, 0, 0), V3(-3, 1, 0), V3(3.979, -1.333, 2), V3(1, 0, 0),
         std::sqrt(2.979 * 2.979 + 1.333 * 1.333 + 4)},
        // u < 0 beyond the obtuse corner p0: the edge p0-p1 is nearer than p0-p2.
        {V3(0, 0, 0), V3(4, 0, 0), V3(-1, 0.2, 0), V3(0.5, -1, 0), V3(0.5, 0, 0), 1.0},
        // Collinear corners: the pseudo-inverse ignores the missing direction.
        {V3(0, 0, 0), V3(1, 0, 0), V3(2, 0, 0), V3(0.5, 1, 0), V3(0.5, 0, 0), 1.0},
        {V3(0, 0, 0), V3(1, 0, 0), V3(2, 0, 0), V3(3, 1, 0), V3(2, 0, 0), std::sqrt(2.0)},
        // p0 between p1 and p2.
        {V3(1, 0, 0), V3(0, 0, 0), V3(2, 0, 0), V3(-1, 0, 1), V3(0, 0, 0), std::sqrt(2.0)},
        {V3(1, 0, 0), V3(0, 0, 0), V3(2, 0, 0), V3(1.5, 0, -2), V3(1.5, 0, 0), 2.0},
        // Two corners in one point; all three in one point.
        {V3(0, 0, 0), V3(2, 2, 0), V3(2, 2, 0), V3(3, 3, 0), V3(2, 2, 0), std::sqrt(2.0)},
        {V3(0, 0, 0), V3(0, 0, 0), V3(2, 2, 0), V3(-1, 1, 0), V3(0, 0, 0), std::sqrt(2.0)},
        {V3(1, 1, 1), V3(1, 1, 1), V3(1, 1, 1), V3(1, 1, 3), V3(1, 1, 1), 2.0},
        // In the plane: a 2-dimensional obtuse triangle.
        {V2(0, 0), V2(1, 0), V2(-3, 1), V2(3.979, -1.333), V2(1, 0), std::hypot(2.979, 1.333)},
    };
    for (const Case& c : cases)
    {
        KvTriangle t;
        t.Init(c.p0, c.p1, c.p2);
        KvVector nearest;
        const double d = t.PointDistance(c.q, &nearest);
        EXPECT_NEAR(d, c.distance, 1e-12) << &c - cases;
        ExpectVector(nearest, c.nearest, 1e-9);
        EXPECT_NEAR(d, c.q.Distance(nearest), 1e-12);
    }
}

namespace
{
double Distance3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The smallest distance from q to the points (1 - s - t) p0 + s p1 + t p2 on a grid
// of step 1/n over the triangle.
double SampledDistance(const double p[3][3], const double* q, int n)
{
    double best = HUGE_VAL;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j)
        {
            const double s = static_cast<double>(i) / n, t = static_cast<double>(j) / n;
            double x[3];
            for (int k = 0; k < 3; ++k)
                x[k] = (1 - s - t) * p[0][k] + s * p[1][k] + t * p[2][k];
            best = std::min(best, Distance3(x, q));
        }
    return best;
}
} // namespace

TEST(KvTriangle, PointDistanceMatchesDenseSampling)
{
    // Random triangles (many obtuse, some nearly degenerate) and points around them:
    // no sample of the triangle may be nearer than the answer, the answer must come
    // within the sampling step of the nearest sample, and the nearest point must lie
    // on the triangle (within the step of a sample).
    KvRandom random(20261213);
    const int n = 120;
    for (int trial = 0; trial < 600; ++trial)
    {
        double p[3][3], q[3];
        for (auto& corner : p)
            for (double& x : corner)
                x = random.Uniform(-4, 4);
        if (trial % 10 == 0) // nearly collinear corners
            for (int k = 0; k < 3; ++k)
                p[2][k] = 2 * p[1][k] - p[0][k] + random.Uniform(-1e-4, 1e-4);
        for (double& x : q)
            x = random.Uniform(-8, 8);
        KvTriangle t;
        t.Init(V3(p[0][0], p[0][1], p[0][2]), V3(p[1][0], p[1][1], p[1][2]),
               V3(p[2][0], p[2][1], p[2][2]));
        KvVector nearest;
        const double d = t.PointDistance(V3(q[0], q[1], q[2]), &nearest);
        const double step =
            std::max({Distance3(p[0], p[1]), Distance3(p[0], p[2]), Distance3(p[1], p[2])}) / n;
        const double sampled = SampledDistance(p, q, n);
        ASSERT_LE(d, sampled + 1e-9) << "trial " << trial;
        ASSERT_GE(d, sampled - step) << "trial " << trial;
        const double x[3] = {nearest[0], nearest[1], nearest[2]};
        ASSERT_LE(SampledDistance(p, x, n), step) << "trial " << trial;
        ASSERT_NEAR(d, Distance3(x, q), 1e-12);
    }
}

TEST(KvTriangle, TestLineHitsThePlaneAndTellsWhetherInside)
{
    const KvTriangle t = UnitTriangle();
    KvVector hit;
    EXPECT_TRUE(t.TestLine(V3(0.2, 0.2, 5), V3(0, 0, 1), &hit));
    ExpectVector(hit, V3(0.2, 0.2, 0));
    // The line is unbounded both ways: pointing away still meets the plane.
    EXPECT_TRUE(t.TestLine(V3(0.2, 0.2, 5), V3(0, 0, -2), &hit));
    ExpectVector(hit, V3(0.2, 0.2, 0));

    EXPECT_FALSE(t.TestLine(V3(2, 2, 5), V3(0, 0, 1), &hit));
    ExpectVector(hit, V3(2, 2, 0));
    // Outside one edge only: u < 0, v inside; v < 0, u inside.
    EXPECT_FALSE(t.TestLine(V3(-0.5, 0.2, 5), V3(0, 0, 1), &hit));
    ExpectVector(hit, V3(-0.5, 0.2, 0));
    EXPECT_FALSE(t.TestLine(V3(0.2, -0.5, 5), V3(0, 0, 1), nullptr));
    EXPECT_FALSE(t.TestLine(V3(0.55, 0.5, 5), V3(0, 0, 1), nullptr)); // u + v = 1.05

    // Border points count as inside.
    EXPECT_TRUE(t.TestLine(V3(0.5, 0.5, 1), V3(0, 0, 1), nullptr));
    EXPECT_TRUE(t.TestLine(V3(0, 0, 1), V3(0, 0, 1), nullptr));

    // Parallel to the plane: false with an empty hit.
    hit = V3(9, 9, 9);
    EXPECT_FALSE(t.TestLine(V3(0.2, 0.2, 5), V3(1, 0, 0), &hit));
    EXPECT_EQ(hit.GetDim(), 0);
}

TEST(KvPointHull, GridDirectionsCountTheGridBoundary)
{
    struct Case
    {
        int dim;
        int steps;
        int added;
    };
    // One step: the single grid point 0 is a corner, direction (-1, -1, -1).
    const Case cases[] = {{3, 5, 98}, {3, 3, 26}, {3, 2, 8}, {2, 4, 12}, {3, 0, 0}, {3, 1, 1}};
    for (const Case& c : cases)
    {
        KvPointHull hull;
        hull.AddGridDirections(c.dim, c.steps);
        EXPECT_EQ(hull.GetDirections().Width(), c.added) << c.dim << " " << c.steps;
    }
    KvPointHull single;
    single.AddGridDirections(3, 1);
    ExpectVector(single.GetDirections().GetColVector(0), V3(-1, -1, -1));

    // Directions run over the boundary in flat order, last axis fastest, in -1..1;
    // further calls append.
    KvPointHull hull;
    hull.AddGridDirections(3, 3);
    ExpectVector(hull.GetDirections().GetColVector(0), V3(-1, -1, -1));
    ExpectVector(hull.GetDirections().GetColVector(1), V3(-1, -1, 0));
    ExpectVector(hull.GetDirections().GetColVector(25), V3(1, 1, 1));
    // The centre (0, 0, 0) is interior and skipped: index 13 is (0, 0, 1).
    ExpectVector(hull.GetDirections().GetColVector(13), V3(0, 0, 1));
    hull.AddGridDirections(3, 2);
    EXPECT_EQ(hull.GetDirections().Width(), 34);
    ExpectVector(hull.GetDirections().GetColVector(26), V3(-1, -1, -1));
    hull.InitDirections();
    EXPECT_EQ(hull.GetDirections().Width(), 0);
    EXPECT_EQ(hull.GetDirections().Height(), 0);
}

TEST(KvPointHull, DistanceToHullOfCubeCorners)
{
    KvPointHull hull;
    hull.AddGridDirections(3, 3);
    hull.CalcHull(CubeCorners());
    ASSERT_EQ(hull.GetLimits().GetDim(), 26);
    EXPECT_EQ(hull.GetLimits().GetType(), 0UL);
    // Limit of (1, 1, 1) is 3, of (-1, -1, -1) is 0.
    EXPECT_DOUBLE_EQ(hull.GetLimits()[25], 3.0);
    EXPECT_DOUBLE_EQ(hull.GetLimits()[0], 0.0);

    EXPECT_LT(hull.DistanceToHull(V3(0.5, 0.5, 0.5)), 0.0);
    EXPECT_DOUBLE_EQ(hull.DistanceToHull(V3(1, 1, 1)), 0.0);
    EXPECT_DOUBLE_EQ(hull.DistanceToHull(V3(2, 0.5, 0.5)), 1.0);
    // The largest excess is along the edge direction (1, 1, 0): 4 - 2.
    EXPECT_DOUBLE_EQ(hull.DistanceToHull(V3(2, 2, 0.5)), 2.0);
}

TEST(KvPointHull, ClipToHullStepsOntoTheFaceOfLargestExcess)
{
    KvPointHull hull;
    hull.AddGridDirections(3, 2);
    hull.CalcHull(CubeCorners());
    // Excess 6 along (1, 1, 1), s = 3: one step of 2 per channel.
    ExpectVector(hull.ClipToHull(V3(3, 3, 3)), V3(1, 1, 1));
    // The largest excess of (2, 0.5, 0.5) is 0: unchanged.
    ExpectVector(hull.ClipToHull(V3(2, 0.5, 0.5)), V3(2, 0.5, 0.5));

    KvPointHull cube;
    cube.AddGridDirections(3, 3);
    cube.CalcHull(CubeCorners());
    const KvVector clipped = cube.ClipToHull(V3(2, 0.5, 0.5));
    ExpectVector(clipped, V3(1, 0.5, 0.5));
    EXPECT_LE(cube.DistanceToHull(clipped), 1e-6);
}

TEST(KvPointHull, MismatchedDimensionsAreErrors)
{
    KvPointHull hull;
    EXPECT_EQ(ErrorOf([&] { hull.DistanceToHull(V3(0, 0, 0)); }), 23UL);
    hull.AddGridDirections(3, 2);
    KvMatrix points(2, 1);
    points.SetColVector(0, V2(0, 0));
    EXPECT_EQ(ErrorOf([&] { hull.CalcHull(points); }), 23UL);
    EXPECT_EQ(ErrorOf([&] { hull.AddGridDirections(2, 2); }), 23UL);
    // A negative step count is refused as the grid index functions refuse it, and so
    // is a grid too large to hold (its count would overflow or exhaust memory); the
    // directions stay as they were.
    struct Bad
    {
        int dim, steps;
    } bad[] = {{2, -2},      {3, -2},      {64, 2},      {1000000, 2},
               {INT_MAX, 3}, {INT_MAX, 1}, {5000000, 1}, {12, 5}};
    for (const Bad& b : bad)
    {
        KvPointHull grown;
        grown.AddGridDirections(3, 3);
        EXPECT_EQ(ErrorOf([&] { grown.AddGridDirections(b.dim, b.steps); }), 3UL)
            << b.dim << " " << b.steps;
        EXPECT_EQ(grown.GetDirections().Width(), 26);
    }
    // The largest grids within the bound still work.
    KvPointHull large;
    large.AddGridDirections(17, 2);
    EXPECT_EQ(large.GetDirections().Width(), 1 << 17);
}

TEST(KvPlaneTests, OrientationOfThreePoints)
{
    struct Case
    {
        double x0, y0, x1, y1, x2, y2;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, 1, 1},   {0, 0, 0, 1, 1, 0, -1},  {0, 0, 1, 0, 2, 0, 1},
        {0, 0, 2, 0, 1, 0, 0},   {0, 0, 1, 0, -1, 0, -1}, {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 1, 0, -1, -1}, {1, 1, 1, 2, 1, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kvccw(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2), c.expected)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST(KvPlaneTests, ProjectionOnLine)
{
    ExpectVector(ProjectionOnLine(V2(0, 0), V2(2, 0), V2(1, 5)), V2(1, 0));
    ExpectVector(ProjectionOnLine(V2(3, 3), V2(3, 3), V2(1, 5)), V2(3, 3));
    // Not clamped to the segment.
    ExpectVector(ProjectionOnLine(V2(0, 0), V2(1, 1), V2(4, 2)), V2(3, 3));
}

} // namespace file_KvTriangleTest
