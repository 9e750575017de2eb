#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvTools/KvProgress.h"

namespace
{
// Records every fraction reported to it.
class RecordingProgress : public KvProgressEx
{
public:
    void DoProgress(double fraction) override
    {
        progress = fraction;
        reports.push_back(fraction);
    }
    void DoStatus(const KvString& text) override { status = text; }

    std::vector<double> reports;
    KvString status;
};

struct CallbackLog
{
    std::vector<std::pair<long, long>> calls;
    unsigned long answer = 0;
    size_t answerAfter = 0; // answer from this call on
};

unsigned long LoggingCallback(long done, long total, void* user)
{
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.emplace_back(done, total);
    return log->calls.size() > log->answerAfter ? log->answer : 0;
}

// A long computation: ten reports through a sub-range of its caller.
void Compute(KvProgress* progress, int& finished)
{
    KvSubProgress sub(progress, 0.0, 1.0);
    for (int i = 1; i <= 10; ++i)
        sub.DoProgress(i / 10.0);
    ++finished;
}
} // namespace

TEST(KvProgress, CallbackGetsPerMilleAndCancels)
{
    CallbackLog log;
    KvCallBackProgress progress(&LoggingCallback, &log);
    progress.DoProgress(0.9999);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], std::make_pair(999L, 1000L));
    EXPECT_DOUBLE_EQ(progress.GetProgress(), 0.9999);

    // Answering 0 throughout lets the computation finish.
    int finished = 0;
    Compute(&progress, finished);
    EXPECT_EQ(finished, 1);

    // Answering 56 at the first report ends it with KvError 56, which is not recorded
    // as the last error.
    KvSetLastError(KvError());
    CallbackLog cancel;
    cancel.answer = 56;
    KvCallBackProgress cancelling(&LoggingCallback, &cancel);
    try
    {
        Compute(&cancelling, finished);
        FAIL() << "not cancelled";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 56u);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);

    // Any other answer is the error code.
    CallbackLog other;
    other.answer = 3;
    other.answerAfter = 2;
    KvCallBackProgress late(&LoggingCallback, &other);
    late.DoProgress(0.1);
    late.DoProgress(0.2);
    EXPECT_THROW(late.DoProgress(0.3), KvError);
    EXPECT_EQ(KvGetLastError().GetErr(), 3u);
}

TEST(KvProgress, NullCallbackOnlyStores)
{
    KvCallBackProgress progress(nullptr, nullptr);
    EXPECT_DOUBLE_EQ(progress.GetProgress(), 0.0);
    progress.DoProgress(0.5);
    EXPECT_DOUBLE_EQ(progress.GetProgress(), 0.5);
}

TEST(KvProgress, SubProgressMapsOntoParentRange)
{
    RecordingProgress parent;
    KvSubProgress sub(&parent, 0.2, 0.6);
    sub.DoProgress(0.5);
    ASSERT_EQ(parent.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(parent.reports[0], 0.4);
    EXPECT_DOUBLE_EQ(sub.GetProgress(), 0.4);

    // Nested: 0.5 of 0.5..1 of 0.2..0.6 is 0.5.
    KvSubProgress inner(&sub, 0.5, 1.0);
    inner.DoProgress(0.5);
    EXPECT_DOUBLE_EQ(parent.reports.back(), 0.5);

    sub.DoStatus("phase");
    EXPECT_EQ(parent.status, "phase");

    KvSubProgress orphan(nullptr, 0, 1); // no parent: no report, no crash
    orphan.DoProgress(0.3);
    orphan.DoStatus("x");
    EXPECT_DOUBLE_EQ(orphan.GetProgress(), 0.3);
}

TEST(KvProgress, SetNextMaxStartsWhereThePhaseEnded)
{
    RecordingProgress parent;
    KvSubProgress sub(&parent, 0.0, 0.8);
    sub.DoProgress(1.0);
    sub.SetNextMax(0.9);
    double min = 0, max = 0;
    sub.GetMinMax(min, max);
    EXPECT_DOUBLE_EQ(min, 0.8);
    EXPECT_DOUBLE_EQ(max, 0.9);
    EXPECT_DOUBLE_EQ(parent.reports.back(), 0.8);

    // A phase that reported nothing: the next starts at the previous min.
    KvSubProgress quiet(&parent, 0.3, 0.5);
    quiet.SetNextMax(0.7);
    quiet.GetMinMax(min, max);
    EXPECT_DOUBLE_EQ(min, 0.3);
    EXPECT_DOUBLE_EQ(max, 0.7);
}

TEST(KvProgress, WeightedSteps)
{
    RecordingProgress parent;
    KvSubProgress sub(&parent, 0, 1);
    EXPECT_EQ(sub.GetStepCount(), -1);
    sub.AddStep(1);
    sub.AddStep(3);
    EXPECT_EQ(sub.GetStepCount(), 2);
    sub.NormalizeSteps();
    sub.SetStep(0);
    double min = 0, max = 0;
    sub.GetMinMax(min, max);
    EXPECT_DOUBLE_EQ(min, 0.0);
    EXPECT_DOUBLE_EQ(max, 0.25);
    sub.SetStep(1);
    sub.GetMinMax(min, max);
    EXPECT_DOUBLE_EQ(min, 0.25);
    EXPECT_DOUBLE_EQ(max, 1.0);
    sub.NextStep();
    sub.GetMinMax(min, max);
    EXPECT_DOUBLE_EQ(min, 1.0);
    EXPECT_DOUBLE_EQ(max, 1.0);
    EXPECT_TRUE(parent.reports.empty()); // steps report nothing by themselves

    EXPECT_THROW(sub.SetStep(2), KvError); // out of range: array index error
    sub.ClearSteps();
    EXPECT_EQ(sub.GetStepCount(), -1);

    // All-zero weights give empty ranges, not NaN.
    sub.AddStep(0);
    sub.AddStep(0);
    sub.NormalizeSteps();
    sub.SetStep(0);
    sub.GetMinMax(min, max);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 0.0);
}

TEST(KvProgress, TimedProgress)
{
    RecordingProgress progress;
    progress.DoProgress(1.0);
    progress.reports.clear();
    progress.DoTimedProgress(1.0, 500); // already there: nothing
    EXPECT_TRUE(progress.reports.empty());

    progress.DoProgress(0.0);
    progress.reports.clear();
    progress.DoTimedProgress(1.0, 30); // short: the target at once
    ASSERT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(progress.reports[0], 1.0);

    progress.DoProgress(0.0);
    progress.reports.clear();
    const auto start = std::chrono::steady_clock::now();
    progress.DoTimedProgress(1.0, 200);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_GE(ms, 180);
    ASSERT_GE(progress.reports.size(), 3u);
    for (size_t i = 1; i < progress.reports.size(); ++i)
        EXPECT_GE(progress.reports[i], progress.reports[i - 1]);
    EXPECT_EQ(progress.reports.back(), 1.0);

    // Each step is a report, so the callback can cancel during it.
    CallbackLog log;
    log.answer = 56;
    log.answerAfter = 1;
    KvCallBackProgress cb(&LoggingCallback, &log);
    EXPECT_THROW(cb.DoTimedProgress(1.0, 500), KvError);
    EXPECT_EQ(log.calls.size(), 2u);
}
