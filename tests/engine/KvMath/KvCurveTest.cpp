#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "KvCore/KvError.h"
#include "KvMath/KvCurve.h"

namespace file_KvCurveTest
{

namespace
{
KvVector Vec(std::initializer_list<double> values)
{
    KvVector v(static_cast<int>(values.size()));
    int i = 0;
    for (double x : values)
        v(i++) = x;
    return v;
}

unsigned long ErrorOf(int type, const KvVector& params, double x)
{
    try
    {
        KvCalcICCParametricCurve(type, params, x);
    }
    catch (const KvError& e)
    {
        return e.GetErr();
    }
    return 0;
}

const KvVector kSRGB = Vec({2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045});
} // namespace

TEST(KvCalcICCParametricCurve, FunctionTypes)
{
    struct Case
    {
        int type;
        KvVector params;
        double x;
        double y;
    };
    const Case cases[] = {
        {0, Vec({2.2}), 0.5, std::pow(0.5, 2.2)},
        {0, Vec({1.0}), 0.0, 0.0},
        {3, kSRGB, 0.04, 0.04 / 12.92},
        {3, kSRGB, 0.5, std::pow((0.5 + 0.055) / 1.055, 2.4)},
        {3, kSRGB, 1.0, 1.0},
        {1, Vec({1, 1, -0.5}), 0.25, 0.0}, // below -b/a
        {1, Vec({1, 1, -0.5}), 0.75, 0.25},
        {1, Vec({1, 1, -0.5}), 0.5, 0.0},    // base exactly 0 at -b/a: 0^g, no error
        {0, Vec({1.0}), 0.0005, 0.0005},     // small values are not cut to 0
        {2, Vec({1, 1, 0, 0.05}), 1.0, 1.0}, // 1.05 clamped to 1
        {4, Vec({1, 0.5, 0, 0.5, 0.5, 0.2, 0.1}), 0.5, 0.45}, // x = d takes the power
        {1, Vec({2, 0, 0.5}), 0.1, 0.25},                     // a = 0: constant b^g
        {2, Vec({1, 1, -0.5, 0.1}), 0.25, 0.1},               // c is added below the threshold too
        {2, Vec({1, 1, -0.5, 0.1}), 0.75, 0.35},
        {2, Vec({1, 1, 0, 5}), 0.5, 1.0}, // clamped to 1
        {4, Vec({1, 0.5, 0, 0.5, 0.5, 0.2, 0.1}), 0.25, 0.225},
        {4, Vec({1, 0.5, 0, 0.5, 0.5, 0.2, 0.1}), 0.75, 0.575},
        {4, Vec({1, 1, 0, 1, 0.5, -2, -2}), 0.75, 0.0}, // clamped to 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KvCalcICCParametricCurve(c.type, c.params, c.x), c.y, 1e-12)
            << "type " << c.type << " x " << c.x;
}

TEST(KvCalcICCParametricCurve, Errors)
{
    EXPECT_EQ(ErrorOf(0, Vec({1}), -0.01), 51u);
    EXPECT_EQ(ErrorOf(0, Vec({1}), 1.01), 51u);
    EXPECT_EQ(ErrorOf(0, Vec({1}), NAN), 51u);
    EXPECT_EQ(ErrorOf(1, Vec({2, 0, -0.5}), 0.5), 51u);       // a = 0, negative b
    EXPECT_EQ(ErrorOf(3, Vec({2, 1, -0.5, 1, 0}), 0.2), 51u); // a x + b < 0 above d
    EXPECT_EQ(ErrorOf(5, Vec({1, 1, 1, 1, 1, 1, 1}), 0.5), 3u);
    EXPECT_EQ(ErrorOf(-1, Vec({1}), 0.5), 3u);
    EXPECT_EQ(ErrorOf(3, Vec({2.4, 1, 0}), 0.5), 7u);              // too few parameters
    EXPECT_EQ(ErrorOf(4, kSRGB, 0.01), 7u);                        // e and f missing
    // A parameter that is not finite, wherever it stands and whichever branch x takes.
    EXPECT_EQ(ErrorOf(0, Vec({NAN}), 0.5), 3u);
    EXPECT_EQ(ErrorOf(1, Vec({1, NAN, 0}), 0.5), 3u);
    EXPECT_EQ(ErrorOf(2, Vec({1, 1, 0, INFINITY}), 0.5), 3u);
    EXPECT_EQ(ErrorOf(3, Vec({2.4, 1, 0, NAN, 0.5}), 0.75), 3u); // c of the unused branch
    EXPECT_EQ(ErrorOf(4, Vec({1, 0.5, 0, 0.5, 0.5, 0.2, NAN}), 0.75), 3u);
    EXPECT_EQ(ErrorOf(0, Vec({1, NAN}), 0.5), 0u); // beyond what the type reads
}

TEST(KvCurve, LimitDelta)
{
    // Steps 0.1 .. 0.8 limited to 0.2 .. 0.5.
    KvVector r = KvCurve::LimitDelta(Vec({0, 0.1, 0.9, 1}), 0.2, 0.5);
    ASSERT_EQ(r.GetDim(), 4);
    const double expected[] = {0, 0.2, 0.7, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r(i), expected[i], 1e-12);

    // Unsorted input is sorted first.
    r = KvCurve::LimitDelta(Vec({1, 0.9, 0, 0.1}), 0.2, 0.5);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r(i), expected[i], 1e-12);

    r = KvCurve::LimitDelta(Vec({0.5, 0, 1}), 0.4, 0.6); // equal steps
    EXPECT_NEAR(r(0), 0, 1e-15);
    EXPECT_NEAR(r(1), 0.5, 1e-15);
    EXPECT_NEAR(r(2), 1, 1e-15);

    // Three values with unequal steps are limited, not spread evenly.
    r = KvCurve::LimitDelta(Vec({0, 0.1, 1}), 0.2, 0.6);
    EXPECT_NEAR(r(1), 0.4, 1e-15);

    r = KvCurve::LimitDelta(Vec({0.7, 0.2}), 0.1, 0.2);
    EXPECT_EQ(r, Vec({0.2, 0.7}));
    EXPECT_EQ(KvCurve::LimitDelta(Vec({0.3}), 0, 1), Vec({0.3}));
    EXPECT_EQ(KvCurve::LimitDelta(KvVector(), 0, 1).GetDim(), 0);

    // A NaN among the values used to drop its neighbours; it and the limits are checked.
    struct Case
    {
        KvVector values;
        double minDelta, maxDelta;
    };
    const Case bad[] = {
        {Vec({0, NAN, 0.5, 1}), 0.1, 0.5},   {Vec({NAN}), 0.1, 0.5},
        {Vec({0, 0.5, INFINITY}), 0.1, 0.5}, {Vec({0, 0.5, 1}), NAN, 0.5},
        {Vec({0, 0.5, 1}), 0.1, NAN},
    };
    for (const Case& c : bad)
    {
        unsigned long err = 0;
        try
        {
            KvCurve::LimitDelta(c.values, c.minDelta, c.maxDelta);
        }
        catch (const KvError& e)
        {
            err = e.GetErr();
        }
        EXPECT_EQ(err, 3u) << c.values.GetDim() << " " << c.minDelta << " " << c.maxDelta;
    }
    EXPECT_EQ(KvCurve::LimitDelta(Vec({0, 0.9, 1}), 0, INFINITY), Vec({0, 0.9, 1}));
}

TEST(KvCurve, LimitDeltaLeavesSharedInputAlone)
{
    // Already sorted and longer than the inline storage: the copy shares the
    // caller's buffer until it is written.
    KvVector in = Vec({0, 0.01, 0.02, 0.03, 0.04, 0.05, 0.5, 0.9, 1, 1});
    KvVector keep(in);
    keep.Clone();
    KvVector r = KvCurve::LimitDelta(in, 0.05, 0.2);
    EXPECT_EQ(in, keep);
    EXPECT_EQ(r(0), 0.0);
    EXPECT_EQ(r(9), 1.0);
    EXPECT_NE(r, in);
    for (int i = 0; i < 9; ++i)
        EXPECT_LE(r(i), r(i + 1) + 1e-12);
}

TEST(KvSmoothNormCurve, DiagonalControlPointsGiveIdentity)
{
    KvSmoothNormCurve c;
    c.Init(1, 1, 1.0 / 3);
    EXPECT_NEAR(c.GetP1()(0), 1.0 / 3, 1e-15);
    EXPECT_NEAR(c.GetP1()(1), 1.0 / 3, 1e-15);
    EXPECT_NEAR(c.GetP2()(0), 1.0 / 3, 1e-15);
    EXPECT_NEAR(c.GetP2()(1), 1.0 / 3, 1e-15);
    for (double x = -0.5; x <= 1.5; x += 0.0625)
        EXPECT_NEAR(c.x2y(x), x, 1e-9) << x;
}

TEST(KvSmoothNormCurve, SlopesAndExtensions)
{
    struct Case
    {
        double s0, s1, h;
    };
    const Case cases[] = {{2, 0.5, 0.2}, {0.5, 3, 0.3}, {0.9, 0.9, 0.25}, {4, 4, 0.4}};
    for (const Case& k : cases)
    {
        KvSmoothNormCurve c;
        c.Init(k.s0, k.s1, k.h);
        // Straight extensions with the requested slopes through (0, 0) and (1, 1).
        EXPECT_NEAR(c.x2y(0), 0, 1e-12);
        EXPECT_NEAR(c.x2y(1), 1, 1e-12);
        EXPECT_NEAR(c.x2y(-0.5), -0.5 * k.s0, 1e-12);
        EXPECT_NEAR(c.x2y(1.5), 1 + 0.5 * k.s1, 1e-12);
        // Inside: x2t inverts the Bezier abscissa and the curve rises monotonically.
        const double x1 = c.GetP1()(0), x2 = c.GetP2()(0);
        double last = 0;
        for (double x = 0.01; x < 1; x += 0.01)
        {
            double t = c.x2t(x);
            double u = 1 - t;
            EXPECT_NEAR(3 * t * u * u * x1 + 3 * t * t * u * x2 + t * t * t, x, 1e-9);
            double y = c.x2y(x);
            EXPECT_GT(y, last);
            last = y;
        }
        // Near the ends the curve follows the slopes.
        EXPECT_NEAR(c.x2y(1e-6) / 1e-6, k.s0, 1e-3 * k.s0);
        EXPECT_NEAR((1 - c.x2y(1 - 1e-6)) / 1e-6, k.s1, 1e-3 * k.s1);
    }
}

TEST(KvSmoothNormCurve, SlopesJustAboveOne)
{
    // Worked by hand: a slope above 1 puts its control point at y = handle, not at
    // x = handle.
    KvSmoothNormCurve start, end;
    start.Init(1.05, 1, 0.3);
    end.Init(1, 1.05, 0.3);
    const double x[] = {0.1, 0.5, 0.9};
    const double yStart[] = {0.10422454697188199, 0.5030814613864766, 0.9001018341188322};
    const double yEnd[] = {0.09868049905767459, 0.4851968635192561, 0.8952820714377623};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(start.x2y(x[i]), yStart[i], 1e-12) << x[i];
        EXPECT_NEAR(end.x2y(x[i]), yEnd[i], 1e-12) << x[i];
    }
}

TEST(KvSmoothNormCurve, NearlyQuadraticAbscissaIsInvertedExactly)
{
    // Start slope 1, handle 0.5 and an end slope near 3 put the inner control abscissae
    // almost exactly a third apart: the cubic term of the abscissa is then a tiny
    // residue, which the closed cubic formulas turn into a wrong parameter.
    for (double endSlope : {3.0, 3.0 + 1e-7, 3.0 - 1e-9, 3.0 + 1e-11, 3.0 + 1e-4})
    {
        SCOPED_TRACE(endSlope);
        KvSmoothNormCurve c;
        c.Init(1, endSlope, 0.5);
        const double x1 = c.GetP1()(0), x2 = c.GetP2()(0);
        for (double x = 0.02; x < 1; x += 0.02)
        {
            const double t = c.x2t(x);
            const double u = 1 - t;
            EXPECT_NEAR(3 * t * u * u * x1 + 3 * t * t * u * x2 + t * t * t, x, 1e-12) << x;
        }
    }
    // Control abscissae at exact thirds: the abscissa is t itself.
    for (double x : {0.1, 0.5, 0.9})
        EXPECT_NEAR(KvSmoothNormCurve::Calc_t(x, 1.0 / 3, 2.0 / 3), x, 1e-15);
}

TEST(KvSmoothNormCurve, DegenerateDirections)
{
    KvSmoothNormCurve c;
    c.Init(Vec({0, 0}), Vec({1, 1}));
    EXPECT_EQ(c.GetD0(), KvVector(2, 0, 1.0, 1.0));
    EXPECT_EQ(c.GetD1(), KvVector(2, 0, 1.0, 1.0));
    // A vertical start direction: everything below 0 maps to parameter 0.
    c.Init(Vec({0, 0.5}), Vec({0.5, 1}));
    EXPECT_EQ(c.x2t(-1), 0.0);
    EXPECT_EQ(c.x2y(-1), 0.0);
    EXPECT_DOUBLE_EQ(KvSmoothNormCurve::Calc_t(0.5, 1.0 / 3, 2.0 / 3), 0.5);
    // Components of equal magnitude: the direction is divided by its x, so a falling
    // start (slope -1) continues below 0 as the line y = -x.
    c.Init(Vec({0.25, -0.25}), Vec({0.75, 0.75}));
    EXPECT_EQ(c.GetD0(), KvVector(2, 0, 1.0, -1.0));
    EXPECT_DOUBLE_EQ(c.x2t(-0.5), -0.5);
    EXPECT_DOUBLE_EQ(c.x2y(-0.5), 0.5);
}

TEST(KvSmoothCurve, PlacedBetweenEndPoints)
{
    // Control points on the straight line from (1, 3) to (5, 5): the curve is that line,
    // also along the extensions.
    KvSmoothCurve c;
    c.Init(Vec({1, 3}), Vec({5, 5}), Vec({2, 3.5}), Vec({4, 4.5}));
    for (double x = -1; x <= 7; x += 0.25)
        EXPECT_NEAR(c.x2y(x), 3 + (x - 1) / 2, 1e-9) << x;
    EXPECT_DOUBLE_EQ(c.t2y(0), 3);
    EXPECT_DOUBLE_EQ(c.t2y(1), 5);

    // A bent curve keeps its end points.
    c.Init(Vec({10, 20}), Vec({30, 40}), Vec({12, 30}), Vec({20, 40}));
    EXPECT_NEAR(c.x2y(10), 20, 1e-12);
    EXPECT_NEAR(c.x2y(30), 40, 1e-12);
    EXPECT_GT(c.x2y(15), 25);

    // Coinciding x of the end points does not divide by zero.
    c.Init(Vec({1, 0}), Vec({1, 1}), Vec({1, 0.3}), Vec({1, 0.6}));
    EXPECT_TRUE(std::isfinite(c.x2y(1.5)));
}

TEST(KvSymmetricCurve, SampleSlopeAndFactor)
{
    KvSymmetricCurve c;
    EXPECT_EQ(c.s, 1.0);
    EXPECT_EQ(c.x2factor(0.3), 1.0);
    c.Init(0.5, 0.75);
    EXPECT_DOUBLE_EQ(c.s, 3.0);
    EXPECT_DOUBLE_EQ(c.x2factor(0.5) * 0.5, 0.75);

    struct Case
    {
        double x, y, s;
    };
    const Case cases[] = {
        {0.3, 0.3, 1}, {0.2, 0.1, (0.2 - 1) * 0.1 / ((0.1 - 1) * 0.2)},
        {-0.5, -1, 2}, {2, 1.5, 2},
        {0.5, 2, 1},   {-0.5, 0.5, 1},
        {0, 0, 1},     {1, 1, 1},
    };
    for (const Case& k : cases)
    {
        EXPECT_DOUBLE_EQ(KvSymmetricCurve::Sample2Slope(k.x, k.y), k.s) << k.x << " " << k.y;
        KvSymmetricCurve s;
        s.Init(k.x, k.y);
        if (k.s != 1)
        {
            EXPECT_NEAR(k.x * s.x2factor(k.x), k.y, 1e-12); // through the sample
        }
    }

    // Continuous at 0 and 1, with slope s below 0 and 1/s above 1.
    c.s = 4;
    EXPECT_NEAR(c.x2y(-0.25), -1, 1e-15);
    EXPECT_NEAR(c.x2y(1e-9), 4e-9, 1e-15);
    EXPECT_NEAR(c.x2y(1 - 1e-9), 1 - 1e-9 / 4, 1e-14);
    EXPECT_NEAR(c.x2y(1), 1, 1e-15);
    EXPECT_NEAR(c.x2y(2), 1.25, 1e-15);
}

} // namespace file_KvCurveTest
