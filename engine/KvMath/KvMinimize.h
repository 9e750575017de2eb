// Pattern-search minimisers: a model is fitted by making the error of a parameter
// vector small. KvErrorFunc is the model's side; KvMinimizeHooke is the Hooke-Jeeves
// search, KvMinimizeHookeEx its coordinate search with a line test along the error
// vectors, and KvMinimizeHookePlus adds a search over the corners of the step cube and
// a prediction of the point where the error vector vanishes from all tried points.
#pragma once

#include <exception>

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvInterpolationPointSet;

// The error of a parameter vector. CalcError writes the per-component residuals into
// error (the same dimension for every x) and returns the scalar error to be made small;
// it may adjust x in place (clamp it into range), and the minimiser then keeps the
// adjusted vector as the tried point.
class KvErrorFunc
{
public:
    virtual ~KvErrorFunc() = default;
    virtual double CalcError(KvVector& error, KvVector& x) const = 0;
    // CalcError may run on several threads at once, answers a point the same way
    // whenever it is asked (no history, nothing written between its calls that a later
    // call reads) and costs enough that a few calls are worth a parallel loop: the corner
    // search of KvMinimizeHookePlus then measures its corners on the cores, with the
    // results of measuring them one after the other. Off by default.
    virtual bool MeasuresInParallel() const { return false; }
};

// Base of the minimisers: steps and stop rules. Every run of MinimizeError starts
// with the step MaxDelta and ends when the step falls below MinDelta, the error
// reaches ErrorLimit or the iterations reach their maximum.
class KvMinimize
{
public:
    KvMinimize() = default;
    virtual ~KvMinimize() = default;

    // Minimises func from x; on return x is the best point found and the result its
    // error. The error function is borrowed for this call only.
    virtual double MinimizeError(KvErrorFunc* func, KvVector& x);
    virtual double SetMaxDelta(double delta) { return fMaxDelta = delta; }
    virtual double SetMinDelta(double delta) { return fMinDelta = delta; }
    virtual double SetRho(double rho) { return fRho = rho; }
    virtual double SetErrorLimit(double limit) { return fErrorLimit = limit; }
    virtual void SetMaxIterations(int n) { fMaxIterations = n; }
    virtual int GetIterations() const { return fIterations; }
    // Best error of the last run.
    virtual double GetError() const { return fBestError; }
    virtual bool Stop() const;
    // The search itself; MinimizeError calls it once the error function is set.
    virtual double Minimize(KvVector& x) = 0;
    // Forwards to the error function; outside MinimizeError error 20 (PtrInvalid).
    virtual double CalcError(KvVector& error, KvVector& x);

    // A point measured ahead of its turn (on another thread): the point as the error
    // function left it, its error vector and error, or what the call threw.
    struct Measured
    {
        KvVector out, error;
        double value = 0.0;
        std::exception_ptr thrown;
        bool done = false;
    };
    // Whether the tried points kept now answer x (a repeatable run only).
    bool IsKnown(const KvVector& x) const;
    // CalcError for x with the answer measured ahead (when measured is done): the kept
    // points are consulted and take the answer in as CalcError does, so that the run goes
    // on as if x had been measured now.
    double CalcErrorMeasured(KvVector& error, KvVector& x, Measured* measured);

    double GetStep() const { return fStep; }
    // The error function answers a point the same way throughout a run (no history, no
    // state changed between its calls): a point tried again within a run is answered
    // from the last few tried, value for value. Off by default.
    void SetRepeatable(bool on) { fRepeatable = on; }
    bool GetRepeatable() const { return fRepeatable; }
    // The smallest step grows with the best error so far: MinDelta times that error over
    // unit, at least once and at most maxFactor times (off while unit is 0 or less). A
    // point whose error stays far above the limit (a target outside what the parameters
    // reach) is then found in fewer, larger steps: near the least error the error
    // changes only with the square of the distance.
    void SetEndPerError(double unit, double maxFactor)
    {
        fEndUnit = unit;
        fEndMaxFactor = maxFactor;
    }

protected:
    KvErrorFunc* fFunc = nullptr;
    int fIterations = 0;
    int fMaxIterations = 1000;
    double fMaxDelta = 1.0;
    double fMinDelta = 0.01;
    double fStep = 1.0;
    double fRho = 0.7;
    double fErrorLimit = 0.01;
    double fBestError = 1.7976931348623157e308;
    // Whether this run measures corners ahead (-1: not decided yet).
    int fCornersAhead = -1;

private:
    // The last points tried in this run (as handed in), with what the error function
    // made of them.
    struct Tried
    {
        KvVector in, out, error;
        double value = 0.0;
    };
    static constexpr int kTriedKept = 8;
    Tried fTried[kTriedKept];
    int fTriedCount = 0;
    int fTriedNext = 0;
    bool fRepeatable = false;
    double fEndUnit = 0.0;
    double fEndMaxFactor = 1.0;
};

// Hooke-Jeeves: an exploratory search around the best point, followed by pattern
// moves along the direction of an improvement while they keep improving.
class KvMinimizeHooke : public KvMinimize
{
public:
    double Minimize(KvVector& x) override;
    // Exploratory search around x: x becomes the best point found, error its error
    // vector; returns its error.
    virtual double BestNearby(KvVector& error, KvVector& x) = 0;

protected:
    // One pattern-move phase after the improvement from x to trial (error t); returns
    // the number of accepted pattern moves. x and the best error follow the moves.
    int PatternMoves(KvVector& x, KvVector& trial, KvVector& error, double t);
};

// Coordinate search: every component is tried a step up and a step down, and each
// probe also tests the point where the error vector, taken as linear between the
// current best and the probe, would vanish.
class KvMinimizeHookeEx : public KvMinimizeHooke
{
public:
    double BestNearby(KvVector& error, KvVector& x) override;
    // Tests probe (and the extrapolated point of its line) against the best (x, error,
    // best); returns the new best.
    virtual double TestNearby(KvVector& x, double best, KvVector& error, KvVector& probe);
};

// The coordinate search, then, when it brings no improvement, the 2^n corners of the
// step cube around the best point and the point that a scattered-point interpolation
// of all tried points (error vectors to parameters) predicts for a zero error vector.
// The step shrinks by Rho^2 and grows by 1/Rho in turn while nothing improves. From
// kParallelCorners corners on, an error function that MeasuresInParallel() has its
// corners measured in a parallel loop (one corner a slice), then taken in corner order.
class KvMinimizeHookePlus : public KvMinimizeHookeEx
{
public:
    KvMinimizeHookePlus();
    ~KvMinimizeHookePlus() override;

    static constexpr int kParallelCorners = 4;

    double Minimize(KvVector& x) override;
    double BestNearby(KvVector& error, KvVector& x) override;
    // Writes the predicted point into x and its error vector into error; returns its
    // error. Without a model error 2 (UnexpectedErr).
    virtual double CalcBestPoint(KvVector& error, KvVector& x, const KvMatrix& points,
                                 const KvMatrix& errors);
    // While nothing improves the step only shrinks (by Rho^2), never grows back: for a
    // start near the answer, where a larger step finds nothing the smaller ones missed.
    // Off by default.
    void SetShrinkOnly(bool on) { fShrinkOnly = on; }
    bool GetShrinkOnly() const { return fShrinkOnly; }

protected:
    KvSmartPtr<KvInterpolationPointSet> fModel;
    KvMatrix fPoints;
    KvMatrix fErrors;
    bool fShrinkOnly = false;
};
