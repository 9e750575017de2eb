#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvParallel.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

namespace file_KvProgressTest
{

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

    // The steps count the time waited for, not the clock: the same reports however
    // slow the machine is, from 0.2 in quarters to 1.0, then 1.0 once more.
    progress.DoProgress(0.2);
    progress.reports.clear();
    progress.DoTimedProgress(1.0, 200);
    const std::vector<double> quarters{0.4, 0.6, 0.8, 1.0, 1.0};
    ASSERT_EQ(progress.reports.size(), quarters.size());
    for (size_t i = 0; i < quarters.size(); ++i)
        EXPECT_DOUBLE_EQ(progress.reports[i], quarters[i]) << i;
    // 120 ms: steps at 50 and 100 ms, then the end.
    progress.DoProgress(0.0);
    progress.reports.clear();
    progress.DoTimedProgress(0.6, 120);
    ASSERT_EQ(progress.reports.size(), 4u);
    EXPECT_DOUBLE_EQ(progress.reports[0], 0.6 * 50 / 120);
    EXPECT_DOUBLE_EQ(progress.reports[1], 0.6 * 100 / 120);
    EXPECT_EQ(progress.reports[2], 0.6);
    EXPECT_EQ(progress.reports[3], 0.6);

    // Each step is a report, so the callback can cancel during it.
    CallbackLog log;
    log.answer = 56;
    log.answerAfter = 1;
    KvCallBackProgress cb(&LoggingCallback, &log);
    EXPECT_THROW(cb.DoTimedProgress(1.0, 500), KvError);
    EXPECT_EQ(log.calls.size(), 2u);
}

// A loop's reports are fixed points of its count: the same whether the items are
// reported one by one or in jumps (as the finished slices of several threads are).
TEST(KvProgress, LoopProgressReportsFixedPoints)
{
    struct Case
    {
        long count;
        double from, span;
        std::vector<double> expected; // empty: every k / 100
    };
    const Case cases[] = {
        {3, 0.0, 1.0, {1.0 / 3, 2.0 / 3, 1.0}},
        {4, 0.25, 0.5, {0.375, 0.5, 0.625, 0.75}},
        {250, 0.0, 1.0, {}},
        {0, 0.0, 1.0, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<double> expected = c.expected;
        if (expected.empty() && c.count >= KvLoopProgress::kPoints)
            for (long k = 1; k <= KvLoopProgress::kPoints; ++k)
                expected.push_back(static_cast<double>(k) / KvLoopProgress::kPoints);
        RecordingProgress one, jumps;
        KvLoopProgress byOne(&one, c.count, c.from, c.span);
        for (long i = 0; i <= c.count; ++i)
            byOne.Reached(i);
        KvLoopProgress byJumps(&jumps, c.count, c.from, c.span);
        for (long i = 0; i <= c.count; i += 7)
            byJumps.Reached(i);
        byJumps.Reached(c.count);
        byJumps.Reached(c.count); // nothing more once every point is reported
        ASSERT_EQ(one.reports.size(), expected.size()) << c.count;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_DOUBLE_EQ(one.reports[i], expected[i]) << c.count << " " << i;
        EXPECT_EQ(jumps.reports, one.reports) << c.count;
    }
    // The 2nd point of 250 items is reached by the 5th item, not before.
    RecordingProgress p;
    KvLoopProgress loop(&p, 250);
    loop.Reached(4);
    EXPECT_EQ(p.reports.size(), 1u);
    loop.Reached(5);
    EXPECT_EQ(p.reports.size(), 2u);
    KvLoopProgress none(nullptr, 10);
    none.Reached(10);
}

// A parallel loop reports the points of its slices from the calling thread in order:
// the same reports on one thread and on four, however long each slice takes.
TEST(KvProgress, ParallelLoopReportsTheSamePointsOnAnyThreadCount)
{
    auto run = [](int threads)
    {
        PinnedThreads pin(threads);
        RecordingProgress progress;
        KvParallelFor(
            1000, 7,
            [](long begin, long)
            { std::this_thread::sleep_for(std::chrono::microseconds(begin % 5 == 0 ? 300 : 20)); },
            &progress);
        return progress.reports;
    };
    const std::vector<double> one = run(1);
    // 143 slices: the hundredths, then 1.0 at the end.
    ASSERT_EQ(one.size(), 101u);
    for (int k = 1; k <= 100; ++k)
        EXPECT_DOUBLE_EQ(one[k - 1], k / 100.0) << k;
    EXPECT_EQ(one.back(), 1.0);
    EXPECT_EQ(run(4), one);
    EXPECT_EQ(run(3), one);
}

} // namespace file_KvProgressTest
