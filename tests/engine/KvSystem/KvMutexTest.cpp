#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "KvCore/KvError.h"
#include "KvSystem/KvMutex.h"

namespace file_KvMutexTest
{

TEST(KvMutex, RecursiveAndExclusive)
{
    void* mutex = KvNewMutex();
    {
        KvAutoMutex outer(mutex);
        KvAutoMutex inner(mutex); // the same thread may lock it again
    }
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    KvAutoMutex hold(mutex);
                    KvAutoMutex again(mutex);
                    ++counter;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    KvDeleteMutex(mutex);

    KvAutoMutex none(nullptr); // no locking, no crash
}

TEST(KvMutex, NullSemaphoreDoesNothing)
{
    KvAutoSharedSemaphore hold(nullptr, 100, true);
    EXPECT_FALSE(hold.IsAcquired());
    EXPECT_FALSE(KvWaitSharedSemaphore(nullptr, 0));
}

TEST(KvMutex, SemaphoreTimesOut)
{
    using Clock = std::chrono::steady_clock;
    void* semaphore = KvNewSharedSemaphore(1);
    {
        KvAutoSharedSemaphore first(semaphore, -1, true);
        EXPECT_TRUE(first.IsAcquired());

        auto start = Clock::now();
        EXPECT_FALSE(KvWaitSharedSemaphore(semaphore, 250));
        auto waited = Clock::now() - start;
        // The time-out is measured in ticks of 1/60 s: at least 250 ms less a tick. Load
        // only makes the wait longer; the ceiling is one only a hang reaches.
        EXPECT_GE(waited, std::chrono::milliseconds(230));
        EXPECT_LT(waited, std::chrono::seconds(60));

        try
        {
            KvAutoSharedSemaphore second(semaphore, 50, true);
            FAIL() << "no time-out";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 73u);
        }
        {
            KvAutoSharedSemaphore third(semaphore, 20, false);
            EXPECT_FALSE(third.IsAcquired()); // its destructor must not post
        }
        EXPECT_FALSE(KvWaitSharedSemaphore(semaphore, 0));
    }
    // Released by the first holder: available exactly once.
    EXPECT_TRUE(KvWaitSharedSemaphore(semaphore, 0));
    EXPECT_FALSE(KvWaitSharedSemaphore(semaphore, 0));

    KvDeleteSharedSemaphore(semaphore);
}

TEST(KvMutex, WaiterGetsSemaphoreWhenReleased)
{
    void* semaphore = KvNewSharedSemaphore(1);
    std::atomic<bool> got{false};
    std::thread waiter;
    {
        KvAutoSharedSemaphore hold(semaphore, -1, true);
        waiter = std::thread([&] { got = KvWaitSharedSemaphore(semaphore, 5000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_FALSE(got);
    } // posted here
    waiter.join();
    EXPECT_TRUE(got);
    KvDeleteSharedSemaphore(semaphore);
}

} // namespace file_KvMutexTest
