// The parallel loops at the edges of the process: a process that exits while another
// thread still uses the engine, and a child forked after the workers started. Each case
// runs in a child process that the test only watches: the one fault is that it never
// ends, so the only limit is a ceiling that only a hang reaches.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "KvMath/KvParallel.h"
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

} // namespace file_KvParallelProcessTest
