#include "KvSystem/KvSpinLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace file_KvSpinLockTest
{

TEST(KvSpinLock, SerialisesContendingThreadsAndReleasesCounter)
{
    // Four threads on one counter, more waiters than one holder hands over to; the
    // section is long enough that the waiters are all counted at once.
    for (bool yield : {true, false})
    {
        int counter = 0;
        long shared = 0; // deliberately not atomic: only the lock protects it
        auto work = [&] {
            for (int i = 0; i < 20000; ++i)
            {
                KvSpinLock lock(&counter, yield);
                for (int k = 0; k < 50; ++k)
                    __atomic_thread_fence(__ATOMIC_SEQ_CST);
                shared = shared + 1;
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(work);
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(shared, 80000) << "yield " << yield;
        EXPECT_EQ(counter, 0) << "yield " << yield;
    }
}

TEST(KvSpinLock, NullCounterIsNoLock)
{
    KvSpinLock lock(nullptr, true); // must neither crash nor block
    SUCCEED();
}

namespace
{
// Element types that no other test pools (the slot-choice state is one per type).
struct SeqElem
{
    char c;
};
struct PoolElem
{
    short s;
};
} // namespace

TEST(KvSpinLock, BuildOnceBuildsForTheFirstCallerOnly)
{
    static int value = 0;
    int* published = nullptr;
    int lockCounter = 0;
    int builds = 0;
    std::vector<std::thread> threads;
    std::vector<int*> seen(8, nullptr);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                seen[t] = &KvBuildOnce(published, lockCounter,
                                       [&]
                                       {
                                           KvAtomicAdd(&builds, 1);
                                           return &value;
                                       });
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(builds, 1);
    for (int* p : seen)
        EXPECT_EQ(p, &value);
    EXPECT_EQ(lockCounter, 0);
}

TEST(KvMemoryCache, ZeroSlotsPassEverythingToTheAllocator)
{
    KvMemoryCache<PoolElem> pool(0);
    EXPECT_EQ(pool.GetSlotCount(), 0);
    PoolElem* a = pool.New(8);
    ASSERT_NE(a, nullptr);
    pool.Delete(a, 8); // freed at once, or LeakSanitizer reports it
    EXPECT_EQ(pool.GetSlotSize(0), 0u);
    EXPECT_EQ(pool.New(0), nullptr);
    pool.Delete(nullptr, 3);
}

TEST(KvMemoryCache, SizeRangeDecidesWhichBufferIsReused)
{
    KvMemoryCache<PoolElem> pool(1);
    PoolElem* seven = pool.New(7);
    pool.Delete(seven, 7);
    EXPECT_EQ(pool.GetSlotSize(0), 7u);

    // Without a size pointer only an exact size is taken from the pool.
    PoolElem* five = pool.New(5);
    EXPECT_NE(five, seven);
    EXPECT_EQ(pool.GetSlotSize(0), 7u);
    pool.Delete(five, 0); // size 0: freed, the pool is untouched
    EXPECT_EQ(pool.GetSlotSize(0), 7u);

    // With a size range of 5..8 the pooled 7 fits and its size is reported.
    unsigned long size = 8;
    PoolElem* got = pool.New(5, &size);
    EXPECT_EQ(got, seven);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(pool.GetSlotSize(0), 0u);

    // Nothing pooled: a new buffer of exactly the requested size.
    size = 8;
    PoolElem* fresh = pool.New(5, &size);
    EXPECT_EQ(size, 5u);
    pool.Delete(got, 7);
    pool.Delete(fresh, 5); // replaces the 7 in the only slot (which is freed)
    EXPECT_EQ(pool.GetSlotSize(0), 5u);
    pool.Clear();
    EXPECT_EQ(pool.GetSlotSize(0), 0u);
}

TEST(KvMemoryCache, DeleteSlotsFollowTheMultiplyWithCarrySequence)
{
    // One slot-choice state per element type, for the whole process: it starts at
    // z = 521288629, w = 362436069 and every Delete of any pool of that type moves it on.
    // In 32-bit arithmetic 521288629 << 16 wraps to 1001717760; plus w, 1364153829: the
    // first slot of ten is 9.
    unsigned int z = 521288629u, w = 362436069u;
    EXPECT_EQ(((z << 16) + w) % 10u, 9u);
    auto next = [&z, &w]
    {
        z = 36969u * (z & 0xFFFFu) + (z >> 16);
        w = 18000u * (w & 0xFFFFu) + (w >> 16);
    };
    // No other test pools SeqElem: the state is where this test's earlier runs in the
    // process (a repeat) left it.
    static unsigned long deletesSoFar = 0;
    for (unsigned long k = 0; k < deletesSoFar; ++k)
        next();
    // Two pools of the type share the sequence.
    KvMemoryCache<SeqElem> pool(10);
    KvMemoryCache<SeqElem> other(10);
    for (unsigned long i = 1; i <= 6; ++i)
    {
        KvMemoryCache<SeqElem>& into = i % 2 != 0 ? pool : other;
        const unsigned int slot = ((z << 16) + w) % 10u;
        into.Delete(new SeqElem[i], i);
        ++deletesSoFar;
        EXPECT_EQ(into.GetSlotSize(static_cast<int>(slot)), i) << "delete " << i;
        next();
    }
    pool.Init(4); // a new slot count frees what was pooled
    EXPECT_EQ(pool.GetSlotCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pool.GetSlotSize(i), 0u);
}

TEST(KvMemoryCache, ConcurrentUseNeitherLosesNorDoubleFreesBuffers)
{
    KvMemoryCache<double> pool(10);
    auto work = [&pool](unsigned seed)
    {
        std::vector<std::pair<double*, unsigned long>> held;
        for (int i = 0; i < 20000; ++i)
        {
            unsigned long n = 1 + (seed + static_cast<unsigned>(i) * 7u) % 13u;
            unsigned long size = n + 3;
            double* p = pool.New(n, &size);
            ASSERT_GE(size, n);
            ASSERT_LE(size, n + 3);
            for (unsigned long k = 0; k < size; ++k)
                p[k] = static_cast<double>(k); // the whole reported size is usable
            held.emplace_back(p, size);
            if (held.size() > 3)
            {
                pool.Delete(held.front().first, held.front().second);
                held.erase(held.begin());
            }
        }
        for (auto& h : held)
            pool.Delete(h.first, h.second);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, t * 5u);
    for (auto& t : threads)
        t.join();
}

} // namespace file_KvSpinLockTest
