// The parallel loops at the edges of the process: a process that exits while another
// thread still uses the engine, and a child forked after the workers started. Each case
// runs in a child process that the test only watches: the one fault is that it never
// ends, so the only limit is a ceiling that only a hang reaches.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvPerThread.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "helpers/ChildProcess.h"
#include "support/TempFolder.h"

namespace file_KvParallelProcessTest
{

namespace
{

// The sum of i * i over 0..count-1, the squares made on the parallel loop.
long long LoopSum(long count)
{
    std::vector<long long> values(static_cast<size_t>(count));
    KvParallelFor(
        count, 16,
        [&](long begin, long end)
        {
            for (long i = begin; i < end; ++i)
                values[static_cast<size_t>(i)] = static_cast<long long>(i) * i;
        },
        nullptr);
    long long sum = 0;
    for (long long v : values)
        sum += v;
    return sum;
}

// The loop a child is forked in: 1000 slices of 4 values, each value made through a
// loop nested in the slice and a per-thread scratch.
constexpr long kForkedValues = 4000;
constexpr long kForkedGrain = 4;
constexpr int kForkedThreads = 4;

double ForkedValue(long i)
{
    return std::sqrt(static_cast<double>(i)) * 3.0 + static_cast<double>(i % 7);
}

// Holds the workers' first slices half done until the parent has forked: a slice on a
// worker writes a wrong value, then waits at the gate (the thread that started the loop
// never does). So at the fork every worker holds a slice, as a busy loop's workers would.
struct Gate
{
    std::thread::id starter = std::this_thread::get_id();
    std::atomic<int> waiting{0};
    std::atomic<bool> open{false};

    void HalfDo(std::vector<double>& values, long end)
    {
        if (std::this_thread::get_id() == starter) return;
        values[static_cast<size_t>(end - 1)] = -1.0;
        ++waiting;
        // A ceiling only a fault reaches.
        for (int i = 0; i < 60000 && !open.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

struct Forked
{
    pid_t child = -1;
    bool inChild = false;
};

// Forks at its report number at, once every worker waits at the gate; the parent then
// opens the gate. In the child it goes on, or cancels at its next report. With nested,
// report number at starts a loop of its own instead (nested in the report: it runs on
// this thread), whose report number 30 forks.
class ForkingProgress : public KvProgress
{
public:
    ForkingProgress(Gate& gate, Forked& forked, int at, bool cancel, bool nested)
        : fGate(gate), fForked(forked), fAt(at), fCancel(cancel), fNested(nested)
    {
    }

    std::vector<double> inner = std::vector<double>(200, 0.0);

    void DoProgress(double) override
    {
        if (fForked.inChild)
        {
            if (fCancel) throw KvError(56, "cancelled in the child", __FILE__, __LINE__);
            return;
        }
        if (++fCalls != fAt) return;
        if (fNested)
        {
            ForkingProgress innerProgress(fGate, fForked, 30, fCancel, false);
            KvParallelFor(
                200, 1, [&](long begin, long) { inner[static_cast<size_t>(begin)] = ForkedValue(begin); },
                &innerProgress);
            return;
        }
        for (int i = 0; i < 60000 && fGate.waiting.load() < kForkedThreads - 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const pid_t pid = fork();
        if (pid == 0)
        {
            fForked.inChild = true;
            // Before the fix the child waited here for ever for the parent's workers.
            alarm(60);
            return;
        }
        fForked.child = pid;
        fGate.open.store(true);
    }

private:
    Gate& fGate;
    Forked& fForked;
    int fAt;
    bool fCancel;
    bool fNested;
    int fCalls = 0;
};

} // namespace

// main returns while a detached thread runs loops on the workers, or builds a printer
// profile on them: the process ends normally every time.
TEST(KvParallelProcess, ProcessEndsWhileAnotherThreadUsesTheEngine)
{
    for (int run = 0; run < 4; ++run)
        EXPECT_EQ(RunHelper({"loops"}), 0) << "run " << run;
    const TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string path = folder.Path("at_exit.icc");
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(RunHelper({"build", path}), 0) << "run " << run;
}

// A child forked after the workers ran a loop has none of them: its loops run on its own
// thread and end, with the same results.
TEST(KvParallelProcess, ForkedChildRunsItsLoopsAlone)
{
    PinnedThreads pin(4);
    const long long expected = LoopSum(10000);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const bool alone = KvParallelThreadCount() == 1;
        const bool same = LoopSum(10000) == expected && LoopSum(37) == 37LL * 36 * 73 / 6;
        _exit(alone && same ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid), 0);
    // The parent keeps its workers.
    EXPECT_EQ(KvParallelThreadCount(), 4);
    EXPECT_EQ(LoopSum(10000), expected);
}

// A child forked from a progress report of a loop on the workers, while every worker
// holds a half-done slice: the child finishes the loop on its own thread with the same
// values as the parent (each slice the workers held runs again), or ends it with the
// loop's own error, a cancel from its next report, or error 67 for a body that may not
// run a slice twice. Never does it wait for a worker that is not there.
TEST(KvParallelProcess, ChildForkedInsideALoopFinishesItAlone)
{
    PinnedThreads pin(kForkedThreads);
    std::vector<double> expected(static_cast<size_t>(kForkedValues));
    for (long i = 0; i < kForkedValues; ++i)
        expected[static_cast<size_t>(i)] = 6.0 * ForkedValue(i);
    const long kNoFailure = -1;
    const struct
    {
        const char* name;
        int at;
        bool nested;
        bool cancel;
        long failing; // a value whose making throws (44), or none
        KvSliceRuns runs;
        unsigned long childError; // 0: the child's values are the expected ones
    } cases[] = {
        {"first report", 1, false, false, kNoFailure, KvSliceRuns::kAgain, 0},
        {"half way", 50, false, false, kNoFailure, KvSliceRuns::kAgain, 0},
        {"late", 97, false, false, kNoFailure, KvSliceRuns::kAgain, 0},
        {"report of a loop nested in a report", 20, true, false, kNoFailure, KvSliceRuns::kAgain, 0},
        {"cancel in the child", 40, false, true, kNoFailure, KvSliceRuns::kAgain, 56},
        {"a failing slice", 30, false, false, 3001, KvSliceRuns::kAgain, 44},
        {"slices that run once", 30, false, false, kNoFailure, KvSliceRuns::kOnce, 67},
    };
    for (const auto& c : cases)
    {
        Gate gate;
        Forked forked;
        ForkingProgress progress(gate, forked, c.at, c.cancel, c.nested);
        std::vector<double> values(static_cast<size_t>(kForkedValues), 0.0);
        KvPerThread<std::vector<double>, true> scratch;
        unsigned long error = 0;
        try
        {
            KvParallelFor(
                kForkedValues, kForkedGrain,
                [&](long begin, long end)
                {
                    gate.HalfDo(values, end);
                    for (long i = begin; i < end; ++i)
                    {
                        if (i == c.failing) throw KvError(44, "a failing value", __FILE__, __LINE__);
                        std::vector<double>& parts = scratch.Get();
                        parts.assign(3, 0.0);
                        KvParallelFor(
                            3, 1, [&](long k, long) { parts[static_cast<size_t>(k)] = (k + 1) * ForkedValue(i); },
                            nullptr);
                        values[static_cast<size_t>(i)] = parts[0] + parts[1] + parts[2];
                    }
                },
                &progress, c.runs);
        }
        catch (const KvError& e)
        {
            error = e.GetErr();
        }
        if (forked.inChild)
        {
            bool same = values == expected;
            if (c.nested)
                for (long i = 0; i < 200; ++i)
                    same = same && progress.inner[static_cast<size_t>(i)] == ForkedValue(i);
            _exit(error != c.childError ? 2 : c.childError == 0 && !same ? 1 : 0);
        }
        ASSERT_GT(forked.child, 0) << c.name;
        EXPECT_EQ(WaitForChild(forked.child, std::chrono::seconds(90)), 0) << c.name;
        // The parent's loop, its workers back, ends as ever.
        EXPECT_EQ(error, c.failing == kNoFailure ? 0UL : 44UL) << c.name;
        if (c.failing == kNoFailure) EXPECT_EQ(values, expected) << c.name;
    }
}

} // namespace file_KvParallelProcessTest
