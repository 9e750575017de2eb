#pragma once

#include "KvData/KvArray.h"

class KvString;

// Progress of a long computation as a fraction 0..1. Every long computation takes a
// KvProgress* that may be null. Reporting is synchronous, and any report may end the
// computation: the callback bridge throws a KvError when its callback cancels.
class KvProgress
{
public:
    KvProgress() = default;
    virtual ~KvProgress() = default;

    virtual void DoProgress(double fraction) = 0;
    virtual void DoStatus(const KvString& text);
};

// A progress that remembers the last fraction reported through it.
class KvProgressEx : public KvProgress
{
public:
    KvProgressEx() = default;

    // Runs the reported fraction smoothly up to target within about ms milliseconds:
    // after each wait of 50 ms the fraction moved by the share of ms waited so far is
    // reported, then target. Nothing when already at target. The reports depend only
    // on the progress and the arguments, never on how long the waits really took.
    virtual void DoTimedProgress(double target, long milliseconds);
    virtual double GetProgress() { return progress; }
    // Reports the last fraction again: a point between two long steps that moves the
    // progress on by nothing, where the caller hears from the work (and may stop it).
    void DoProgressAgain() { DoProgress(progress); }

protected:
    double progress = 0.0;
};

// Maps its own 0..1 onto the range min..max of a parent (not owned, may be null).
// Weighted steps split 0..1 into consecutive sub-ranges.
class KvSubProgress : public KvProgressEx
{
public:
    KvSubProgress(KvProgress* parent, double min, double max);

    void DoProgress(double fraction) override;
    void DoStatus(const KvString& text) override;
    // The last local fraction on the parent's scale: min + fraction * (max - min).
    double GetProgress() override;

    virtual void SetMinMax(double min, double max);
    virtual void GetMinMax(double& min, double& max) const;
    // Starts the next phase: the new range begins where the last one ended (clamped
    // into the current range) and runs to max; reports its start.
    virtual void SetNextMax(double max);
    virtual void ClearSteps();
    virtual void AddStep(double weight);
    virtual void NormalizeSteps();
    virtual void SetStep(int step);
    virtual void NextStep();
    // Number of steps (entries minus one), -1 without steps.
    virtual int GetStepCount();

protected:
    KvProgress* parent;
    double min;
    double max;
    KvArray<double> steps;
    int currentStep = 0;
};

// The reports of a step that moves its parent's progress on by nothing: whatever
// fraction it is given, the parent reports its last fraction again. For the long steps
// that lie between two points of the parent's scale (a model fitted before the first).
class KvStillProgress : public KvProgress
{
public:
    explicit KvStillProgress(KvProgressEx* parent_) : parent(parent_) {}

    void DoProgress(double) override
    {
        if (parent) parent->DoProgressAgain();
    }

private:
    KvProgressEx* parent;
};

// Progress of a loop over count items at fixed points: the loop's 0..1 is cut into
// min(count, kPoints) equal steps, and Reached(done) reports from + span * k / points for
// every step k that done items complete and that has not been reported yet, in order.
// The reports of a loop therefore depend only on count, never on the clock or on how
// many threads ran the items; a null progress reports nothing.
class KvLoopProgress
{
public:
    static constexpr long kPoints = 100;

    KvLoopProgress(KvProgress* progress, long count, double from = 0.0, double span = 1.0);

    void Reached(long done);

private:
    KvProgress* fProgress;
    long fCount;
    long fPoints;
    long fNext = 1;
    double fFrom;
    double fSpan;
};

// The engine's public progress callback: done is the fraction times 1000, total is
// 1000; an answer other than 0 cancels the computation with that answer as error code
// (56, Cancel, when the user stops).
typedef unsigned long (*KvProgressCallBack)(long done, long total, void* user);

// Bridges progress to the caller's callback; a non-zero answer is thrown as a
// KvError with that code.
class KvCallBackProgress : public KvProgressEx
{
public:
    KvCallBackProgress(KvProgressCallBack callback, void* user);

    void DoProgress(double fraction) override;

protected:
    KvProgressCallBack callback;
    void* user;
};
