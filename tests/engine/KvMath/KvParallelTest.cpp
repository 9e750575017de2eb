#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvCpuQuota.h"
#include "KvMath/KvParallel.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

namespace file_KvParallelTest
{

namespace
{

// Keeps the thread setting and ORVIK_THREADS of the process and puts them back.
class KvParallelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fSetting = KvGetParallelThreads();
        if (const char* e = std::getenv("ORVIK_THREADS"))
        {
            fHadEnvironment = true;
            fEnvironment = e;
        }
    }
    void TearDown() override
    {
        KvSetParallelThreads(fSetting);
        if (fHadEnvironment)
            setenv("ORVIK_THREADS", fEnvironment.c_str(), 1);
        else
            unsetenv("ORVIK_THREADS");
    }

    int fSetting = 0;
    bool fHadEnvironment = false;
    std::string fEnvironment;
};

// At most the cores of the process's CPU quota (when it has one) and at most 64.
int WithinQuota(int n)
{
    const int quota = KvCpuQuotaCores();
    if (quota > 0 && quota < n) n = quota;
    return n > 64 ? 64 : n;
}

// The cores the calling thread may run on, within the quota.
int Hardware()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return WithinQuota(CPU_COUNT(&set));
}

// Records the reports and the threads they came from; answers cancel from the first
// report on.
struct Reports
{
    std::mutex mutex;
    std::vector<long> done;
    std::set<std::thread::id> threads;
    unsigned long cancel = 0;

    static unsigned long Callback(long done, long, void* user)
    {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->done.push_back(done);
        self->threads.insert(std::this_thread::get_id());
        return self->cancel;
    }
};

// The threads that ran slices of a loop. Each slice notes its thread, then waits (a
// bounded time) until another thread has a slice too, so that a loop of several slices
// shows whether the workers take part.
struct SliceThreads
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void NoteAndWaitForASecond()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            threads.insert(std::this_thread::get_id());
        }
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        {
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (threads.size() >= 2) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

} // namespace

namespace
{
std::vector<std::string> gTraced;

void Trace(const char* text)
{
    gTraced.emplace_back(text);
}
} // namespace

// A value of ORVIK_THREADS that is not used as written (not a positive whole number: the
// default; above 64: 64) is named in one trace line with the count used, once for each
// new value; an empty one counts as unset, as the scripts take an empty JOBS.
TEST_F(KvParallelTest, ThreadCountComesFromSettingThenEnvironmentThenHardware)
{
    struct Case
    {
        int setting;
        const char* environment; // null: unset
        int expected;            // -1: the hardware's count
        bool named;              // the value is named in a trace line
    };
    const Case cases[] = {
        {0, nullptr, -1, false}, {3, nullptr, 3, false}, {0, "5", 5, false},  {2, "5", 2, false},
        {0, "0", -1, true},      {0, "-4", -1, true},    {0, "x7", -1, true}, {0, "7x", -1, true},
        {0, "abc", -1, true},    {0, "2.5", -1, true},   {0, "", -1, false},  {1000, nullptr, 64, false},
        {0, "100000", 64, true}, {0, "99999999999999999999", 64, true},       {-3, "6", 6, false},
        {1, "5", 1, false},      {2, "abc", 2, false},
        // Blanks around the number count for nothing, on either side.
        {0, " 5", 5, false},     {0, "5 ", 5, false},    {0, "\t5 \n", 5, false}, {0, "5 x", -1, true},
        {0, " ", -1, true},
    };
    const KvError::TraceTextHook hook = KvError::GetTraceTextHook();
    KvError::SetTraceTextHook(&Trace);
    for (const Case& c : cases)
    {
        // A value read before is named again only when it changed: start from none.
        KvSetParallelThreads(0);
        unsetenv("ORVIK_THREADS");
        (void)KvParallelThreadCount();
        gTraced.clear();
        KvSetParallelThreads(c.setting);
        if (c.environment)
            setenv("ORVIK_THREADS", c.environment, 1);
        else
            unsetenv("ORVIK_THREADS");
        const int expected = c.expected < 0 ? Hardware() : c.expected;
        const std::string what = std::to_string(c.setting) + " " + (c.environment ? c.environment : "(unset)");
        EXPECT_EQ(KvParallelThreadCount(), expected) << what;
        if (c.named)
            EXPECT_EQ(gTraced, std::vector<std::string>{"ORVIK_THREADS=\"" + std::string(c.environment) + "\" " +
                                                         (expected == 64 && c.expected == 64
                                                              ? "is above 64"
                                                              : "is not a positive whole number") +
                                                         "; using " + std::to_string(expected) + " threads"})
                << what;
        else
            EXPECT_TRUE(gTraced.empty()) << what << ": " << (gTraced.empty() ? "" : gTraced[0]);
    }
    // Once for a value, however often it is read; again once another was read between.
    KvSetParallelThreads(0);
    gTraced.clear();
    for (const char* value : {"abc", "abc", "abc", "5", "abc", "abc"})
    {
        setenv("ORVIK_THREADS", value, 1);
        (void)KvParallelThreadCount();
    }
    EXPECT_EQ(gTraced.size(), 2u);
    KvError::SetTraceTextHook(hook);
    // A negative setting is stored as 0 (no pin).
    KvSetParallelThreads(-3);
    EXPECT_EQ(KvGetParallelThreads(), 0);
}

TEST_F(KvParallelTest, SlicesDependOnlyOnCountAndGrainAndCoverEveryIndexOnce)
{
    const long count = 1003;
    std::vector<std::pair<long, long>> firstSlices;
    std::vector<double> firstValues;
    for (int threads : {1, 2, 4, 7})
    {
        KvSetParallelThreads(threads);
        std::vector<std::atomic<int>> visits(count);
        std::vector<double> values(count, 0.0);
        std::mutex mutex;
        std::vector<std::pair<long, long>> slices;
        KvParallelFor(
            count, 10,
            [&](long begin, long end)
            {
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    slices.emplace_back(begin, end);
                }
                for (long i = begin; i < end; ++i)
                {
                    visits[i].fetch_add(1);
                    values[i] = 1.0 / (1.0 + static_cast<double>(i) * 0.37);
                }
            },
            nullptr);
        std::sort(slices.begin(), slices.end());
        ASSERT_EQ(slices.size(), 101u) << threads;
        EXPECT_EQ(slices.front(), std::make_pair(0L, 10L));
        EXPECT_EQ(slices.back(), std::make_pair(1000L, 1003L));
        for (long i = 0; i < count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << "index " << i << " with " << threads << " threads";
        if (firstSlices.empty())
        {
            firstSlices = slices;
            firstValues = values;
        }
        EXPECT_EQ(slices, firstSlices) << threads;
        EXPECT_EQ(values, firstValues) << threads;
    }

    // Nothing to do: the body never runs; a grain below 1 counts as 1.
    KvSetParallelThreads(4);
    int calls = 0;
    KvParallelFor(
        0, 5, [&](long, long) { ++calls; }, nullptr);
    KvParallelFor(
        -7, 5, [&](long, long) { ++calls; }, nullptr);
    EXPECT_EQ(calls, 0);
    std::atomic<int> ones{0};
    KvParallelFor(
        9, 0, [&](long b, long e) { ones += (e - b == 1) ? 1 : 100; }, nullptr);
    EXPECT_EQ(ones.load(), 9);
}

TEST_F(KvParallelTest, SeveralThreadsWorkAndNestedLoopsStayOnTheirSlice)
{
    KvSetParallelThreads(4);
    EXPECT_FALSE(KvInParallelSlice());
    std::atomic<bool> nestedElsewhere{false};
    Reports nestedReports;
    std::atomic<bool> notInSlice{false};
    SliceThreads slices;
    KvParallelFor(
        8, 1,
        [&](long, long)
        {
            if (!KvInParallelSlice()) notInSlice = true;
            slices.NoteAndWaitForASecond();
            const auto self = std::this_thread::get_id();
            KvCallBackProgress inner(&Reports::Callback, &nestedReports);
            KvParallelFor(
                16, 1,
                [&](long, long)
                {
                    if (std::this_thread::get_id() != self) nestedElsewhere = true;
                },
                &inner);
        },
        nullptr);
    EXPECT_GE(slices.threads.size(), 2u);
    // Progress comes only from the thread that started the outer loop: none from inside.
    EXPECT_TRUE(nestedReports.done.empty());
    EXPECT_FALSE(nestedElsewhere.load());
    EXPECT_FALSE(notInSlice.load());
    EXPECT_FALSE(KvInParallelSlice());
}

TEST_F(KvParallelTest, TheFirstFailingSliceGivesTheErrorAsOnOneThread)
{
    for (int threads : {1, 4})
    {
        KvSetParallelThreads(threads);
        for (int round = 0; round < 10; ++round)
        {
            std::string message;
            const unsigned long code = ErrorOf(
                [&]
                {
                    KvParallelFor(
                        64, 1,
                        [&](long begin, long)
                        {
                            // The later slice fails at once, the earlier one after a
                            // moment: the earlier one's error still wins.
                            if (begin == 40) throw KvError(23, "late slice", __FILE__, __LINE__);
                            if (begin == 5)
                            {
                                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                throw KvError(7, "early slice", __FILE__, __LINE__);
                            }
                        },
                        nullptr);
                },
                &message);
            EXPECT_EQ(code, 7u) << threads;
            EXPECT_EQ(message, "early slice");
        }
    }
    // Other exceptions pass unchanged too.
    KvSetParallelThreads(4);
    EXPECT_THROW(KvParallelFor(
                     8, 1,
                     [](long b, long)
                     {
                         if (b == 3) throw std::runtime_error("x");
                     },
                     nullptr),
                 std::runtime_error);
}

TEST_F(KvParallelTest, ProgressComesFromTheCallerAndCancelStopsTheLoop)
{
    for (int threads : {1, 4})
    {
        KvSetParallelThreads(threads);
        // Without cancel: reports from the calling thread only, 1000 (done) last.
        Reports all;
        KvCallBackProgress progress(&Reports::Callback, &all);
        std::atomic<int> ran{0};
        KvParallelFor(
            80, 1,
            [&](long, long)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++ran;
            },
            &progress);
        EXPECT_EQ(ran.load(), 80);
        ASSERT_GE(all.done.size(), 2u) << threads;
        EXPECT_EQ(all.done.back(), 1000);
        EXPECT_EQ(all.threads, std::set<std::thread::id>{std::this_thread::get_id()});

        // The first report cancels: the loop ends with the callback's code, long before
        // every slice ran, and no slice starts after the cancel returned.
        Reports cancelling;
        cancelling.cancel = 56;
        KvCallBackProgress stop(&Reports::Callback, &cancelling);
        std::atomic<int> started{0};
        std::atomic<bool> lateStart{false};
        std::atomic<bool> cancelled{false};
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          try
                          {
                              KvParallelFor(
                                  2000, 1,
                                  [&](long, long)
                                  {
                                      if (cancelled) lateStart = true;
                                      ++started;
                                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                  },
                                  &stop);
                          }
                          catch (...)
                          {
                              cancelled = true;
                              throw;
                          }
                      }),
                  56u);
        EXPECT_LT(started.load(), 2000) << threads;
        EXPECT_FALSE(lateStart.load());
        EXPECT_EQ(cancelling.done.size(), 1u);
        EXPECT_EQ(cancelling.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
}

// The workers wait a moment for the next loop before they sleep: loops that follow each
// other closely, loops started from two threads at once and a loop after the workers
// have gone to sleep all cover every index once, and the last one still gets a worker.
TEST_F(KvParallelTest, LoopsInQuickSuccessionFromTwoCallersAndAfterAPause)
{
    KvSetParallelThreads(4);
    auto run = [](int loops, std::atomic<long>& errors)
    {
        std::vector<std::atomic<int>> seen(64);
        for (int loop = 1; loop <= loops; ++loop)
        {
            KvParallelFor(
                64, 4,
                [&](long begin, long end)
                {
                    for (long i = begin; i < end; ++i)
                        seen[static_cast<size_t>(i)].fetch_add(1);
                },
                nullptr);
            for (auto& s : seen)
                if (s.load() != loop) ++errors;
        }
    };
    std::atomic<long> errors{0};
    run(300, errors);
    std::thread other([&] { run(300, errors); });
    run(300, errors);
    other.join();
    EXPECT_EQ(errors.load(), 0);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SliceThreads slices;
    KvParallelFor(
        8, 1, [&](long, long) { slices.NoteAndWaitForASecond(); }, nullptr);
    EXPECT_GE(slices.threads.size(), 2u);
}

// Every helper a loop asks for takes part, whichever helpers the loop before used and
// whether the loop comes at once (the workers still look for one) or after a pause (they
// sleep): the workers wake one another, and one left asleep would leave its slice to a
// thread that already has one. Each slice waits (a bounded time) until every thread has
// one.
TEST_F(KvParallelTest, EveryHelperJoinsALoopOfAsManySlicesAsThreads)
{
    struct Round
    {
        int threads;
        bool pause;
    };
    for (const Round round : {Round{8, false}, Round{3, true}, Round{8, false}, Round{2, true},
                              Round{6, false}, Round{6, true}})
    {
        const int threads = round.threads;
        SCOPED_TRACE(threads);
        if (round.pause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        KvSetParallelThreads(threads);
        std::mutex mutex;
        std::set<std::thread::id> seen;
        const auto start = std::chrono::steady_clock::now();
        KvParallelFor(
            threads, 1,
            [&](long, long)
            {
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    seen.insert(std::this_thread::get_id());
                }
                while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
                {
                    {
                        std::lock_guard<std::mutex> guard(mutex);
                        if (seen.size() >= static_cast<size_t>(threads)) break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            },
            nullptr);
        EXPECT_EQ(seen.size(), static_cast<size_t>(threads));
    }
}

// Without a setting or ORVIK_THREADS the count is that of the cores the process may run
// on, not of the machine's.
TEST_F(KvParallelTest, DefaultCountIsTheCoresOfTheAffinityMask)
{
    KvSetParallelThreads(0);
    unsetenv("ORVIK_THREADS");
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) cores.push_back(c);
    for (size_t n = 1; n <= std::min<size_t>(cores.size(), 2); ++n)
    {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < n; ++i)
            CPU_SET(cores[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(KvParallelThreadCount(), WithinQuota(static_cast<int>(n)));
        // A pinned count still wins.
        KvSetParallelThreads(3);
        EXPECT_EQ(KvParallelThreadCount(), 3);
        KvSetParallelThreads(0);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(KvParallelThreadCount(), Hardware());
}

// A loop started from a progress report of a loop that runs on the workers is nested:
// it runs on the reporting thread, whole, and counts one thread.
TEST_F(KvParallelTest, LoopStartedFromAProgressReportRunsOnTheReportingThread)
{
    KvSetParallelThreads(4);
    const auto caller = std::this_thread::get_id();
    struct Nested
    {
        std::atomic<bool> done{false};
        std::atomic<int> calls{0};
        int countInside = 0;
        long covered = 0;
        std::set<std::thread::id> threads;
        std::mutex mutex;
    } nested;
    auto callback = [](long, long, void* user) -> unsigned long
    {
        auto* n = static_cast<Nested*>(user);
        if (n->calls++ > 0) return 0;
        n->countInside = KvParallelThreadCount();
        KvParallelFor(
            64, 1,
            [n](long begin, long end)
            {
                std::lock_guard<std::mutex> guard(n->mutex);
                n->covered += end - begin;
                n->threads.insert(std::this_thread::get_id());
            },
            nullptr);
        n->done = true;
        return 0;
    };
    KvCallBackProgress progress(callback, &nested);
    // The workers hold their slices until the report has run its loop (a ceiling only a
    // hang reaches); the caller meanwhile works through short slices, reporting between
    // them.
    const auto start = std::chrono::steady_clock::now();
    KvParallelFor(
        3000, 1,
        [&](long, long)
        {
            if (std::this_thread::get_id() == caller)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                while (!nested.done &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        &progress);
    ASSERT_TRUE(nested.done.load());
    EXPECT_EQ(nested.countInside, 1);
    EXPECT_EQ(nested.covered, 64);
    EXPECT_EQ(nested.threads, std::set<std::thread::id>{caller});
    // Afterwards the caller's loops use the workers again.
    EXPECT_EQ(KvParallelThreadCount(), 4);
}

} // namespace file_KvParallelTest
