#include "KvMath/KvMinimize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "KvCore/KvError.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "TestSupport.h"

namespace file_KvMinimizeTest
{

namespace
{
// The same error everywhere; counts its calls.
class ConstantError : public KvErrorFunc
{
public:
    explicit ConstantError(double value) : fValue(value) {}
    double CalcError(KvVector& error, KvVector&) const override
    {
        ++fCalls;
        error = KvVector(1, 0, fValue);
        return fValue;
    }
    double fValue;
    mutable int fCalls = 0;
};

// Rosenbrock's valley as residuals (10 (y - x^2), 1 - x); the minimum 0 is at (1, 1).
class Rosenbrock : public KvErrorFunc
{
public:
    double CalcError(KvVector& error, KvVector& x) const override
    {
        error = KvVector(2, 0, 10 * (x[1] - x[0] * x[0]), 1 - x[0]);
        return error.Length();
    }
};

// Residuals linear in x: x - target per component.
class LinearError : public KvErrorFunc
{
public:
    explicit LinearError(const KvVector& target) : fTarget(target) {}
    double CalcError(KvVector& error, KvVector& x) const override
    {
        ++fCalls;
        error = x - fTarget;
        return error.Length();
    }
    KvVector fTarget;
    mutable int fCalls = 0;
};

// Error top - x of one parameter, falling forever.
class Downhill : public KvErrorFunc
{
public:
    explicit Downhill(double top = 10) : fTop(top) {}
    double CalcError(KvVector& error, KvVector& x) const override
    {
        error = KvVector(1, 0, fTop - x[0]);
        return fTop - x[0];
    }
    double fTop;
};

// Clamps the parameter into 0..0.5 and reports the distance to 2.
class ClampedError : public KvErrorFunc
{
public:
    double CalcError(KvVector& error, KvVector& x) const override
    {
        if (x[0] > 0.5) x[0] = 0.5;
        if (x[0] < 0) x[0] = 0;
        error = KvVector(1, 0, 2 - x[0]);
        return 2 - x[0];
    }
};

// A Hooke search whose exploratory step is a fixed move of delta along the axis.
class FixedMoveHooke : public KvMinimizeHooke
{
public:
    explicit FixedMoveHooke(double delta) : fDelta(delta) {}
    double BestNearby(KvVector& error, KvVector& x) override
    {
        x[0] += fDelta;
        return CalcError(error, x);
    }
    double fDelta;
};

// Opens the line test for direct calls.
class ExposedHookeEx : public KvMinimizeHookeEx
{
public:
    void Borrow(KvErrorFunc* func) { fFunc = func; }
};
} // namespace

TEST(KvMinimize, ConstantErrorShrinksTheStepThirteenTimes)
{
    ConstantError f(5.0);
    KvMinimizeHookeEx m;
    KvVector x(2, 0, 0.25, -3.0);
    EXPECT_EQ(m.MinimizeError(&f, x), 5.0);
    EXPECT_EQ(m.GetIterations(), 13);
    EXPECT_NEAR(m.GetStep(), std::pow(0.7, 13), 1e-15);
    EXPECT_NEAR(m.GetStep(), 0.0096889, 1e-7);
    EXPECT_EQ(m.GetError(), 5.0);
    EXPECT_EQ(x[0], 0.25);
    EXPECT_EQ(x[1], -3.0);

    // The object is reused: the next run starts again from MaxDelta.
    m.SetRho(0.5);
    EXPECT_EQ(m.MinimizeError(&f, x), 5.0);
    EXPECT_EQ(m.GetIterations(), 7); // 0.5^7 < 0.01 <= 0.5^6
}

TEST(KvMinimize, EndGrowsWithTheBestError)
{
    // Error 5 everywhere, MinDelta 0.01, steps 0.7^k: the search ends at the first step
    // below 0.01 times min(5 / unit, max factor), and never below 0.01 itself.
    const struct
    {
        double unit, maxFactor;
        int iterations;
    } cases[] = {
        {0.0, 8.0, 13},  // off: 0.7^13 < 0.01
        {1.0, 8.0, 9},   // end 0.05: 0.7^9 = 0.0404 < 0.05 <= 0.7^8
        {1.0, 2.0, 11},  // end 0.02: 0.7^11 = 0.0198
        {2.0, 8.0, 11},  // end 0.025: 0.7^11 < 0.025 <= 0.7^10 = 0.0282
        {10.0, 8.0, 13}, // the error below the unit: the end stays 0.01
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unit);
        ConstantError f(5.0);
        KvMinimizeHookeEx m;
        m.SetEndPerError(c.unit, c.maxFactor);
        KvVector x(2, 0, 0.25, -3.0);
        EXPECT_EQ(m.MinimizeError(&f, x), 5.0);
        EXPECT_EQ(m.GetIterations(), c.iterations);
    }
}

TEST(KvMinimize, EarlyReturns)
{
    KvMinimizeHookeEx m;
    // At or below ErrorLimit: one evaluation, no search.
    ConstantError small(0.01);
    KvVector x(1, 0, 4.0);
    EXPECT_EQ(m.MinimizeError(&small, x), 0.01);
    EXPECT_EQ(m.GetIterations(), 0);
    EXPECT_EQ(small.fCalls, 1);
    EXPECT_EQ(x[0], 4.0);

    // No components: no search.
    ConstantError big(3.0);
    KvVector empty;
    EXPECT_EQ(m.MinimizeError(&big, empty), 3.0);
    EXPECT_EQ(big.fCalls, 1);

    // No iterations allowed: the first error.
    Rosenbrock r;
    KvVector start(2, 0, -1.0, 2.0);
    m.SetMaxIterations(0);
    double first = std::sqrt(100.0 + 4.0);
    EXPECT_DOUBLE_EQ(m.MinimizeError(&r, start), first);
    EXPECT_EQ(m.GetIterations(), 0);
    EXPECT_EQ(start[0], -1.0);

    // The error limit ends a search as soon as it is reached.
    m.SetMaxIterations(1000);
    EXPECT_EQ(m.SetErrorLimit(5.0), 5.0);
    LinearError lin(KvVector(1, 0, 10.0));
    KvVector y(1, 0, 0.0);
    double e = m.MinimizeError(&lin, y);
    EXPECT_LE(e, 5.0);
    EXPECT_EQ(m.GetIterations(), 1);
}

TEST(KvMinimize, FindsTheRosenbrockMinimum)
{
    Rosenbrock r;
    KvMinimizeHookeEx m;
    m.SetErrorLimit(1e-10);
    m.SetMinDelta(1e-7);
    KvVector x(2, 'XYZ ', -1.2, 1.0);
    double e = m.MinimizeError(&r, x);
    EXPECT_LT(e, 1e-3);
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    EXPECT_NEAR(x[1], 1.0, 1e-3);
    EXPECT_EQ(x.GetType(), static_cast<unsigned long>('XYZ '));
    EXPECT_EQ(m.GetError(), e);
    EXPECT_GT(m.GetIterations(), 0);
}

TEST(KvMinimize, LineTestJumpsToTheRootOfALinearError)
{
    LinearError f(KvVector(1, 0, 3.0));
    ExposedHookeEx m;
    m.Borrow(&f);
    KvVector x(1, 0, 0.0), error(1, 0, -3.0), probe(1, 0, 1.0);
    // The probe improves to 2; the line through the errors -3 and -2 vanishes at 3.
    EXPECT_EQ(m.TestNearby(x, 3.0, error, probe), 0.0);
    EXPECT_EQ(x[0], 3.0);
    EXPECT_EQ(error[0], 0.0);
    EXPECT_EQ(f.fCalls, 2);

    // The same error vector at the probe: no extrapolated test.
    ConstantError c(1.0);
    m.Borrow(&c);
    KvVector x2(1, 0, 0.0), e2(1, 0, 1.0), p2(1, 0, 1.0);
    EXPECT_EQ(m.TestNearby(x2, 1.0, e2, p2), 1.0);
    EXPECT_EQ(c.fCalls, 1);
    EXPECT_EQ(x2[0], 0.0);
    m.Borrow(nullptr);
}

TEST(KvMinimize, CoordinateSearchKeepsAdjustedPoints)
{
    // The error function clamps every tried point; the search ends on the clamp.
    ClampedError f;
    KvMinimizeHookeEx m;
    KvVector x(1, 0, 0.0);
    EXPECT_DOUBLE_EQ(m.MinimizeError(&f, x), 1.5);
    EXPECT_EQ(x[0], 0.5);
}

TEST(KvMinimize, PatternMovesNeedDistanceAndGain)
{
    Downhill f;
    // Moves of 0.1: each iteration accepts the move and one pattern move; the second
    // pattern move reaches the iteration count and is not accepted.
    FixedMoveHooke big(0.1);
    big.SetMaxIterations(2);
    KvVector x(1, 0, 0.0);
    EXPECT_NEAR(big.MinimizeError(&f, x), 9.6, 1e-12);
    EXPECT_NEAR(x[0], 0.4, 1e-12);
    EXPECT_EQ(big.GetStep(), 1.0);

    // Moves of 0.001: the pattern move lands closer than MinDelta / 2 and is refused,
    // so each iteration shrinks the step.
    FixedMoveHooke tiny(0.001);
    tiny.SetMaxIterations(2);
    KvVector y(1, 0, 0.0);
    EXPECT_NEAR(tiny.MinimizeError(&f, y), 9.998, 1e-12);
    EXPECT_NEAR(y[0], 0.002, 1e-15);
    EXPECT_NEAR(tiny.GetStep(), 0.49, 1e-15);

    // A pattern move must gain more than 1 % of the error limit: with the limit 50 the
    // gain 0.1 is refused (the step shrinks), with the limit 5 it is taken.
    Downhill high(100);
    FixedMoveHooke strict(0.1), loose(0.1);
    strict.SetMaxIterations(1);
    loose.SetMaxIterations(3);
    strict.SetErrorLimit(50);
    loose.SetErrorLimit(5);
    KvVector a(1, 0, 0.0), b(1, 0, 0.0);
    EXPECT_NEAR(strict.MinimizeError(&high, a), 99.9, 1e-12);
    EXPECT_NEAR(strict.GetStep(), 0.7, 1e-15);
    loose.MinimizeError(&high, b);
    EXPECT_EQ(loose.GetStep(), 1.0);
}

TEST(KvMinimize, ErrorsOutsideARun)
{
    KvMinimizeHookeEx m;
    KvVector e, x(1, 0, 1.0);
    EXPECT_EQ(ErrorOf([&] { m.CalcError(e, x); }), 20u);

    // An error function that throws leaves the minimiser without a borrowed function.
    class Throwing : public KvErrorFunc
    {
    public:
        double CalcError(KvVector&, KvVector&) const override { throw KvError(3); }
    } bad;
    EXPECT_EQ(ErrorOf([&] { m.MinimizeError(&bad, x); }), 3u);
    EXPECT_EQ(ErrorOf([&] { m.CalcError(e, x); }), 20u);

    EXPECT_EQ(m.SetMaxDelta(2.0), 2.0);
    EXPECT_EQ(m.SetMinDelta(0.5), 0.5);
    ConstantError c(1.0);
    m.MinimizeError(&c, x);
    EXPECT_EQ(m.GetIterations(), 4); // 2, 1.4, 0.98, 0.686, then 0.4802 < 0.5
}

namespace
{
// The largest distance of a component from 1: no single coordinate move lowers it
// from a point where both components are off by the same amount.
class CornerValley : public KvErrorFunc
{
public:
    double CalcError(KvVector& error, KvVector& x) const override
    {
        double e = std::fmax(std::fabs(x[0] - 1), std::fabs(x[1] - 1));
        error = KvVector(1, 0, e);
        return e;
    }
};

// Opens the model slot for the missing-model test.
class ModelLessHookePlus : public KvMinimizeHookePlus
{
public:
    void DropModel() { fModel.Set(nullptr, false); }
    void Borrow(KvErrorFunc* func) { fFunc = func; }
};
} // namespace

TEST(KvMinimizeHookePlus, CornerSearchFindsWhatTheCoordinateSearchMisses)
{
    CornerValley f;
    KvMinimizeHookeEx ex;
    KvVector a(2, 0, 0.0, 0.0);
    EXPECT_EQ(ex.MinimizeError(&f, a), 1.0);
    EXPECT_EQ(ex.GetIterations(), 13);

    KvMinimizeHookePlus plus;
    KvVector b(2, 'RGB ', 0.0, 0.0);
    EXPECT_EQ(plus.MinimizeError(&f, b), 0.0);
    EXPECT_EQ(b[0], 1.0);
    EXPECT_EQ(b[1], 1.0);
    EXPECT_EQ(b.GetType(), static_cast<unsigned long>('RGB '));
    EXPECT_EQ(plus.GetIterations(), 1);
}

namespace
{
// The largest distance of a component from (0.6, 0.3), its residuals (x - (0.6, 0.3))
// affine in x. From (0.1, -0.2) both components are 0.5 off: no single coordinate move
// and no corner of the first step lowers it.
class AffineCorners : public KvErrorFunc
{
public:
    double CalcError(KvVector& error, KvVector& x) const override
    {
        ++fCalls;
        error = KvVector(2, 0, x[0] - 0.6, x[1] - 0.3);
        return std::fmax(std::fabs(error[0]), std::fabs(error[1]));
    }
    mutable int fCalls = 0;
};
} // namespace

TEST(KvMinimizeHookePlus, PredictsTheZeroOfAffineResidualsFromTheCorners)
{
    // The start and its four corners, each with its residuals, are one affine map from
    // residuals to points: the point it gives for no residual is the minimum, found in
    // the first iteration.
    AffineCorners f;
    KvMinimizeHookePlus m;
    m.SetErrorLimit(1e-9);
    KvVector x(2, 0, 0.1, -0.2);
    EXPECT_NEAR(m.MinimizeError(&f, x), 0.0, 1e-9);
    EXPECT_NEAR(x[0], 0.6, 1e-9);
    EXPECT_NEAR(x[1], 0.3, 1e-9);
    EXPECT_EQ(m.GetIterations(), 1);
    // The start twice (the run's and the search's own), per coordinate a step each way
    // with the point its line through the start predicts (8), the 2^2 corners, the
    // predicted point and one pattern move past it.
    EXPECT_EQ(f.fCalls, 16);
}

TEST(KvMinimizeHookePlus, FindsTheRosenbrockMinimum)
{
    Rosenbrock r;
    KvMinimizeHookePlus m;
    m.SetErrorLimit(1e-10);
    m.SetMinDelta(1e-7);
    KvVector x(2, 'XYZ ', -1.2, 1.0);
    double e = m.MinimizeError(&r, x);
    EXPECT_LT(e, 1e-3);
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    EXPECT_NEAR(x[1], 1.0, 1e-3);
    EXPECT_EQ(x.GetType(), static_cast<unsigned long>('XYZ '));
}

TEST(KvMinimizeHookePlus, EarlyReturnAndMissingModel)
{
    ConstantError small(0.01);
    KvMinimizeHookePlus m;
    KvVector x(2, 0, 4.0, 5.0);
    EXPECT_EQ(m.MinimizeError(&small, x), 0.01);
    EXPECT_EQ(m.GetIterations(), 0);
    EXPECT_EQ(small.fCalls, 1);

    ModelLessHookePlus bare;
    bare.DropModel();
    ConstantError c(1.0);
    bare.Borrow(&c);
    KvVector e, p;
    EXPECT_EQ(ErrorOf([&] { bare.CalcBestPoint(e, p, KvMatrix(1, 2), KvMatrix(1, 2)); }), 2u);
    bare.Borrow(nullptr);
}

namespace
{
// Rosenbrock's residuals moved by shift along both axes (the minimum at 1 + shift), the
// first parameter clamped into -2..2 in place; counts its calls.
class CountingValley : public KvErrorFunc
{
public:
    double CalcError(KvVector& error, KvVector& x) const override
    {
        ++fCalls;
        x[0] = std::clamp(x[0], -2.0, 2.0);
        const double u = x[0] - fShift;
        const double v = x[1] - fShift;
        error = KvVector(2, 0, 10 * (v - u * u), 1 - u);
        return error.Length();
    }
    double fShift = 0.0;
    mutable int fCalls = 0;
};

struct ValleyRun
{
    KvVector x;
    double error;
    int iterations, calls;
};

ValleyRun RunValley(CountingValley& f, KvMinimizeHookePlus& m)
{
    f.fCalls = 0;
    ValleyRun r{KvVector(2, 'XYZ ', -1.2, 1.0), 0.0, 0, 0};
    r.error = m.MinimizeError(&f, r.x);
    r.iterations = m.GetIterations();
    r.calls = f.fCalls;
    return r;
}
} // namespace

TEST(KvMinimizeHookePlus, RepeatablePointsAreAnsweredAsBeforeWithFewerCalls)
{
    for (const double shift : {0.0, 0.25})
    {
        SCOPED_TRACE(shift);
        CountingValley f;
        f.fShift = shift;
        KvMinimizeHookePlus plain, memo;
        for (KvMinimizeHookePlus* m : {&plain, &memo})
        {
            m->SetErrorLimit(1e-10);
            m->SetMinDelta(1e-7);
        }
        memo.SetRepeatable(true);
        const ValleyRun a = RunValley(f, plain);
        const ValleyRun b = RunValley(f, memo);
        EXPECT_EQ(0, std::memcmp(a.x.Buffer(), b.x.Buffer(), 2 * sizeof(double)));
        EXPECT_EQ(a.error, b.error);
        EXPECT_EQ(a.iterations, b.iterations);
        EXPECT_LT(b.calls, a.calls);
    }
}

TEST(KvMinimizeHookePlus, RepeatablePointsAreForgottenBetweenRuns)
{
    // The same minimiser for a changed function: every run answers as a new minimiser.
    CountingValley f;
    KvMinimizeHookePlus reused;
    reused.SetErrorLimit(1e-10);
    reused.SetMinDelta(1e-7);
    reused.SetRepeatable(true);
    RunValley(f, reused);
    f.fShift = 0.25;
    const ValleyRun again = RunValley(f, reused);
    KvMinimizeHookePlus fresh;
    fresh.SetErrorLimit(1e-10);
    fresh.SetMinDelta(1e-7);
    const ValleyRun first = RunValley(f, fresh);
    EXPECT_EQ(0, std::memcmp(again.x.Buffer(), first.x.Buffer(), 2 * sizeof(double)));
    EXPECT_EQ(again.error, first.error);
}

namespace
{
// A bowl over a floor: residuals (x - 0.5, y + 0.25, 1); the least error 1 at (0.5, -0.25).
class FlooredBowl : public KvErrorFunc
{
public:
    double CalcError(KvVector& error, KvVector& x) const override
    {
        error = KvVector(3, 0, x[0] - 0.5, x[1] + 0.25, 1.0);
        return error.Length();
    }
};
} // namespace

TEST(KvMinimizeHookePlus, ShrinkOnlyEndsInFewerIterationsAtTheSameMinimum)
{
    FlooredBowl f;
    for (const double x0 : {0.5, 0.75})
    {
        SCOPED_TRACE(x0);
        int iterations[2] = {0, 0};
        for (const bool shrinkOnly : {false, true})
        {
            KvMinimizeHookePlus m;
            m.SetShrinkOnly(shrinkOnly);
            EXPECT_EQ(m.GetShrinkOnly(), shrinkOnly);
            KvVector x(2, 0, x0, -0.25);
            EXPECT_DOUBLE_EQ(m.MinimizeError(&f, x), 1.0);
            EXPECT_DOUBLE_EQ(x[0], 0.5);
            EXPECT_DOUBLE_EQ(x[1], -0.25);
            iterations[shrinkOnly] = m.GetIterations();
        }
        // From the minimum nothing improves: shrink-only, the step falls by 0.49 each
        // time, 0.49^7 < 0.01 <= 0.49^6; the plain search grows it back in turn.
        if (x0 == 0.5) EXPECT_EQ(iterations[1], 7);
        EXPECT_LT(iterations[1], iterations[0]);
    }
}

namespace
{
// The largest distance to (1, 0.5, -0.25) over the three parameters, the first clamped
// into -2..0.75 in place (the least error 0.25 on a whole face of the cube): the
// coordinate search alone stalls where two distances tie. Counts its calls from every
// thread; the point fThrowAt, when set, throws error 7.
class ParallelValley : public KvErrorFunc
{
public:
    explicit ParallelValley(bool parallel) : fParallel(parallel) {}
    double CalcError(KvVector& error, KvVector& x) const override
    {
        fCalls.fetch_add(1, std::memory_order_relaxed);
        if (fThrowAt.GetDim() == 3 &&
            std::memcmp(x.Buffer(), fThrowAt.Buffer(), 3 * sizeof(double)) == 0)
            throw KvError(7, "the corner that fails", __FILE__, __LINE__);
        x[0] = std::clamp(x[0], -2.0, 0.75);
        const double e =
            std::max({std::fabs(x[0] - 1), std::fabs(x[1] - 0.5), std::fabs(x[2] + 0.25)});
        error = KvVector(3, 0, x[0] - 1, x[1] - 0.5, x[2] + 0.25);
        return e;
    }
    bool MeasuresInParallel() const override { return fParallel; }
    bool fParallel;
    KvVector fThrowAt;
    mutable std::atomic<int> fCalls{0};
};
} // namespace

TEST(KvMinimizeHookePlus, CornersMeasuredInParallelGiveTheSerialSearch)
{
    // The corners of the step cube on one, three and six threads, with and without the
    // memory of tried points: the same point, error, iterations and calls as the search
    // of a function measured one point after the other, with as many calls on one thread.
    for (const bool repeatable : {false, true})
        for (const double start : {-1.2, -0.4, 0.3, 0.9})
        {
            SCOPED_TRACE(testing::Message() << repeatable << " " << start);
            ParallelValley serial(false);
            KvMinimizeHookePlus ref;
            ref.SetErrorLimit(1e-10);
            ref.SetMinDelta(1e-7);
            ref.SetRepeatable(repeatable);
            KvVector a(3, 'XYZ ', start, 1.0, 0.5);
            const double e = ref.MinimizeError(&serial, a);
            for (const int threads : {1, 3, 6})
            {
                SCOPED_TRACE(threads);
                PinnedThreads pin(threads);
                ParallelValley f(true);
                KvMinimizeHookePlus m;
                m.SetErrorLimit(1e-10);
                m.SetMinDelta(1e-7);
                m.SetRepeatable(repeatable);
                KvVector b(3, 'XYZ ', start, 1.0, 0.5);
                EXPECT_EQ(m.MinimizeError(&f, b), e);
                EXPECT_EQ(0, std::memcmp(a.Buffer(), b.Buffer(), 3 * sizeof(double)));
                EXPECT_EQ(b.GetType(), static_cast<unsigned long>('XYZ '));
                EXPECT_EQ(m.GetIterations(), ref.GetIterations());
                // Corners measured ahead of a better one are measured again around it.
                if (threads == 1)
                    EXPECT_EQ(f.fCalls.load(), serial.fCalls.load());
                else
                    EXPECT_GE(f.fCalls.load(), serial.fCalls.load());
            }
        }
}

namespace
{
// 10 everywhere but at a few points of the integer lattice: 9 at the start (0, 0), 5 at
// (-1, -1), the first corner around it, and 1 at (0, -2), the second corner around
// (-1, -1) (the second corner around the start, (1, -1), keeps 10).
class LatticeSteps : public KvErrorFunc
{
public:
    explicit LatticeSteps(bool parallel) : fParallel(parallel) {}
    double CalcError(KvVector& error, KvVector& x) const override
    {
        double e = 10.0;
        if (x[0] == 0.0 && x[1] == 0.0) e = 9.0;
        if (x[0] == -1.0 && x[1] == -1.0) e = 5.0;
        if (x[0] == 0.0 && x[1] == -2.0) e = 1.0;
        error = KvVector(1, 0, e);
        return e;
    }
    bool MeasuresInParallel() const override { return fParallel; }
    bool fParallel;
};
} // namespace

TEST(KvMinimizeHookePlus, CornersAfterABetterCornerAreMeasuredAroundIt)
{
    for (const int threads : {1, 3, 6})
        for (const bool parallel : {false, true})
        {
            SCOPED_TRACE(testing::Message() << threads << " " << parallel);
            PinnedThreads pin(threads);
            LatticeSteps f(parallel);
            KvMinimizeHookePlus m;
            m.SetMaxIterations(1);
            KvVector x(2, 0, 0.0, 0.0);
            EXPECT_EQ(m.MinimizeError(&f, x), 1.0);
            EXPECT_EQ(x[0], 0.0);
            EXPECT_EQ(x[1], -2.0);
        }
}

namespace
{
// Keeps the third corner of its first corner search.
class FirstCorners : public KvMinimizeHookePlus
{
public:
    double CalcBestPoint(KvVector& error, KvVector& x, const KvMatrix& points,
                         const KvMatrix& errors) override
    {
        if (fCorner.GetDim() == 0) fCorner = points.GetColVector(3);
        return KvMinimizeHookePlus::CalcBestPoint(error, x, points, errors);
    }
    KvVector fCorner;
};
} // namespace

TEST(KvMinimizeHookePlus, CornerThatThrowsInParallelEndsTheRunWithItsError)
{
    // The third corner of the first corner search throws: its error ends the run also
    // where it was measured ahead, on another thread, with the corners after it.
    FirstCorners probe;
    ParallelValley serial(false);
    KvVector start(3, 0, -1.2, 1.0, -0.5);
    KvVector x = start;
    probe.MinimizeError(&serial, x);
    ASSERT_EQ(probe.fCorner.GetDim(), 3);
    for (const int threads : {1, 3, 6})
    {
        SCOPED_TRACE(threads);
        PinnedThreads pin(threads);
        for (const bool parallel : {false, true})
        {
            ParallelValley f(parallel);
            f.fThrowAt = probe.fCorner;
            KvMinimizeHookePlus m;
            x = start;
            std::string message;
            EXPECT_EQ(ErrorOf([&] { m.MinimizeError(&f, x); }, &message), 7u);
            EXPECT_EQ(message, "the corner that fails");
        }
    }
}
} // namespace file_KvMinimizeTest
