/*
 * Checks three curves through the columns of a matrix, which lie evenly spaced over x = 0..1, with
 * hand-computed values. The linear curve mixes two neighbouring columns, the smooth one adds an
 * offset at inner columns, and the Bezier one first turns its points into control points, either
 * approximating the inner points or moving the junctions onto them. The projection weight and the
 * resampling of gradients are tested on their own. Refused input is told apart by error number.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvSpline.h"
#include "KvListTestKit.h"
#include "TestSupport.h"

namespace file_KvSplineTest
{

namespace
{

// Copies a row into plain doubles so that control points can be compared exactly, without a
// tolerance.
std::vector<double> RowOf(const KvMatrix& m, int row)
{
    std::vector<double> v;
    for (int c = 0; c < m.Width(); ++c)
        v.push_back(m(row, c));
    return v;
}
} // namespace

TEST(KvSplineTest, LinearCurveMixesNeighboursAndHoldsItsEnds)
{
    KvLinearSpline curve(Rows({{0, 10, 30}}));
    struct Case
    {
        // Three columns make two segments, so the position is 2x: 0.6 gives 1.2, that is 10 + 0.2
        // * 20 = 14. An x outside 0..1 holds the nearer end.
        double x, y;
    } cases[] = {{0.25, 5}, {0.75, 20}, {-1, 0}, {2, 30}, {0.5, 10}, {1, 30}, {0.6, 14}};
    for (const Case& c : cases)
        ExpectVector(curve.f(c.x), {c.y});

    // Close to a column the curve still interpolates and does not snap: 0.0005 * 2 * 10 = 0.01.
    ExpectVector(curve.f(0.0005), {0.01});
    KvLinearSpline pair(Rows({{0, 10}}));
    ExpectVector(pair.f(0.5), {5});
    KvLinearSpline single(Rows({{7}, {8}}));
    ExpectVector(single.f(0.3), {7, 8});
    KvLinearSpline empty{KvMatrix()};
    EXPECT_EQ(ErrorOf([&] { empty.f(0.5); }), 7u);
}

TEST(KvSplineTest, SmoothCurveBendsThroughInnerPoints)
{
    KvSmoothSpline curve(Rows({{0, 1, 2}, {0, 1, 0}}, 'XYZ '));
    // Segment 0 at r = 0.5 has the chord point (0.5, 0.5). The inner column (1, 1) projects on the
    // line through its neighbours at (1, 0); the offset (0, 1) times r^2 (1 - r) = 0.125 lifts 0.5
    // to 0.625. The first column is an end and adds nothing.
    ExpectVector(curve.f(0.25), {0.5, 0.625});
    ExpectVector(curve.f(0.5), {1, 1});
    ExpectVector(curve.f(0.75), {1.5, 0.625});
    ExpectVector(curve.f(-3), {0, 0});
    ExpectVector(curve.f(7), {2, 0});
    EXPECT_EQ(curve.f(0.25).GetType(), static_cast<unsigned long>('XYZ '));

    // Four columns: inner segments get a correction from both ends. Collinear columns
    // (one row included) give the linear curve.
    KvSmoothSpline wave(Rows({{0, 1, 2, 3}, {0, 1, 0, 1}}));
    // Segment 1 at r = 0.5: chord (1.5, 0.5); P0 = (1, 1) projects on the line through
    // (0, 0) and (2, 0) at (1, 0), P1 = (2, 0) on the line through (3, 1) and (1, 1) at
    // (2, 1): 0.125 (0, 1) + 0.125 (0, -1).
    ExpectVector(wave.f(0.5), {1.5, 0.5});
    // Segment 1 at r = 0.25: u = (1.25, 0.75) + 0.140625 (0, 1) + 0.046875 (0, -1).
    ExpectVector(wave.f(1.25 / 3.0), {1.25, 0.84375});
    ExpectVector(wave.f(1), {3, 1});
    ExpectVector(wave.f(1.05), {3, 1});
    // A neighbour equal to the far end of the segment: the offset is taken from it.
    // (0, 5, 0) at 0.25: 2.5 + 0.125 (5 - 0).
    KvSmoothSpline tent(Rows({{0, 5, 0}}));
    ExpectVector(tent.f(0.25), {3.125});
    ExpectVector(tent.f(0.75), {3.125});
    KvSmoothSpline pair(Rows({{0, 10}}));
    ExpectVector(pair.f(0.5), {5});
    ExpectVector(pair.f(0.0005), {0.005});
    KvSmoothSpline line(Rows({{0, 10, 20, 30}}));
    ExpectVector(line.f(0.4), {12});

    KvSmoothSpline none{KvMatrix()};
    // Without columns this curve returns an empty vector, where the linear one raises error 7.
    EXPECT_EQ(none.f(0.5).GetDim(), 0);
    none.SetData(Rows({{4}}));
    ExpectVector(none.f(0.5), {4});
}

TEST(KvSplineTest, LinearInterpolationWeightProjectsOnTheLine)
{
    // The weight is (p - a)(b - a) / |b - a|^2, here 3 * 2 / 4 = 1.5. It is not limited to 0..1,
    // as the next case shows with -2 / 4.
    EXPECT_DOUBLE_EQ(KvLinearInterpolationWeight(Vec({0, 0}), Vec({2, 0}), Vec({3, 5})), 1.5);
    EXPECT_DOUBLE_EQ(KvLinearInterpolationWeight(Vec({1, 1}), Vec({1, 3}), Vec({0, 0})), -0.5);
    // Equal end points give no direction and would divide by zero; the answer is then the middle,
    // 0.5.
    EXPECT_DOUBLE_EQ(KvLinearInterpolationWeight(Vec({3, 3}), Vec({3, 3}), Vec({9, 1})), 0.5);
    EXPECT_DOUBLE_EQ(KvLinearInterpolationWeight(Vec({0, 0}), Vec({0.01, 0}), Vec({0.02, 0})), 2.0);
    EXPECT_EQ(ErrorOf(
                  [] {
                      KvLinearInterpolationWeight(Vec({0}), Vec({1, 1}), Vec({0, 0}));
                  }),
              23u);
}

TEST(KvSplineTest, ResampleGradientResamplesEveryChannelAlongTheRow)
{
    KvMatrix m = Rows({{0, 10, 20, 30, 40}, {5, 5, 5, 5, 5}}, 'RGB ');
    EXPECT_TRUE(ResampleGradientColVectors(m, 5) == m);
    KvMatrix r = ResampleGradientColVectors(m, 3);
    EXPECT_EQ(r.GetType(), static_cast<unsigned long>('RGB '));
    // Both ends stay in place: three columns out of five fall on the old columns 0, 2 and 4.
    ExpectVector(Vec({r(0, 0), r(0, 1), r(0, 2), r(1, 1)}), {0, 20, 40, 5});
    KvMatrix up = ResampleGradientColVectors(Rows({{0, 8}}), 5);
    ExpectVector(Vec({up(0, 0), up(0, 1), up(0, 2), up(0, 3), up(0, 4)}), {0, 2, 4, 6, 8});
    EXPECT_EQ(ErrorOf([&] { ResampleGradientColVectors(m, 1); }), 23u);
}

TEST(KvSplineTest, BezierFromPointsApproximatesTheInnerPoints)
{
    KvBezierSpline straight;
    straight.Weights2Bezier(Rows({{0, 3, 6}}, 'GRAY'));
    // n points give 3 (n - 1) + 1 control points: two at the thirds of each segment, and junctions
    // halfway between the thirds beside them, here 3 = (2 + 4) / 2.
    EXPECT_EQ(RowOf(straight.GetControlPoints(), 0), (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(straight.GetControlPoints().GetType(), static_cast<unsigned long>('GRAY'));
    ExpectVector(straight.f(0.5), {3});
    ExpectVector(straight.f(1), {6});
    ExpectVector(straight.f(0.25), {1.5});

    KvBezierSpline peak;
    peak.Weights2Bezier(Rows({{0, 6, 0}}));
    EXPECT_EQ(RowOf(peak.GetControlPoints(), 0), (std::vector<double>{0, 2, 4, 4, 4, 2, 0}));
    // Segment 0 at g = 0.5: (0 + 3*2 + 3*4 + 4) / 8.
    ExpectVector(peak.f(0.25), {2.75});

    // Four points: the inner junctions are (P0 + 4 P1 + P2) / 6 and so on.
    KvBezierSpline four;
    four.Weights2Bezier(Rows({{0, 6, 12, 0}}));
    EXPECT_EQ(RowOf(four.GetControlPoints(), 0),
              (std::vector<double>{0, 2, 4, 6, 8, 10, 9, 8, 4, 0}));
}

TEST(KvSplineTest, BezierInterpolationPullsJunctionsOntoThePoints)
{
    KvBezierSpline peak;
    EXPECT_EQ(peak.Weights2BezierInterpolation(Rows({{0, 6, 0}}), 0.001), 0.0);
    // These are the control points of (0, 9, 0): the thirds beside the junction become 6, so their
    // mean meets the point, where the plain curve reached only 4.
    EXPECT_EQ(RowOf(peak.GetControlPoints(), 0), (std::vector<double>{0, 3, 6, 6, 6, 3, 0}));
    ExpectVector(peak.f(0.5), {6});

    // Two inner points: each pass also spills a quarter of a junction's move onto the
    // neighbouring junction; four passes bring (0, 6, 12, 0) within 0.001.
    KvBezierSpline two;
    // A result of 0.0 means within the tolerance, not exact: the first junction below is 6.00018.
    EXPECT_EQ(two.Weights2BezierInterpolation(Rows({{0, 6, 12, 0}}), 0.001), 0.0);
    EXPECT_EQ(
        RowOf(two.GetControlPoints(), 0),
        (std::vector<double>{0, 1.60009765625, 3.2001953125, 6.00018310546875, 8.8001708984375,
                             12.800048828125, 12.0, 11.199951171875, 5.5999755859375, 0}));

    // Several inner points of two channels: every junction ends within the tolerance.
    KvMatrix points = Rows({{0, 5, 2, 9, 4, 1}, {1, 0, 3, 3, 8, 2}});
    KvBezierSpline curve;
    double rest = curve.Weights2BezierInterpolation(points, 1e-5);
    EXPECT_LE(rest, 1e-5);
    // Six points put the junctions at x = m / 5, where the curve must return column m.
    for (int m = 0; m < points.Width(); ++m)
        ExpectVector(curve.f(m / 5.0), {points(0, m), points(1, m)}, 1e-5);

    // A tolerance beyond double precision at this magnitude ends with the distance
    // left instead of running on.
    KvBezierSpline huge;
    // Doubles near 1e17 lie 16 apart, so a distance may remain that no further pass can remove.
    double left = huge.Weights2BezierInterpolation(Rows({{0, 3e17, 1e17, 7e17, 0}}), 1.28e-6);
    EXPECT_GE(left, 0.0);
}

TEST(KvSplineTest, BezierRefusesShortCurvesAndBadArguments)
{
    KvBezierSpline curve;
    EXPECT_EQ(ErrorOf([&] { curve.f(0.5); }), 3u);
    EXPECT_EQ(ErrorOf([&] { curve.Weights2Bezier(Rows({{0, 1}})); }), 3u);

    curve.Weights2Bezier(Rows({{0, 3, 6}}));
    // Three points are enough, so it is the tolerance 1e-6 that is refused. The earlier control
    // points must survive the failed call.
    EXPECT_EQ(ErrorOf([&] { curve.Weights2BezierInterpolation(Rows({{0, 9, 6}}), 1e-6); }), 3u);
    EXPECT_EQ(RowOf(curve.GetControlPoints(), 0), (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
    // Unlike the other two curves, this one raises an error outside 0..1 instead of holding its
    // ends.
    for (double x : {-0.01, 1.01})
        EXPECT_EQ(ErrorOf([&] { curve.f(x); }), 3u) << x;
}

TEST(KvSplineTest, RectDefaultsToZero)
{
    KvRect r;
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
    // Four different values show the argument order: left, top, right, bottom.
    KvRect s(1, 2, 3, 4);
    EXPECT_EQ(s.left, 1);
    EXPECT_EQ(s.top, 2);
    EXPECT_EQ(s.right, 3);
    EXPECT_EQ(s.bottom, 4);
}

} // namespace file_KvSplineTest
