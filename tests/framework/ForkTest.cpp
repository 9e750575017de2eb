// A child of fork() never waits for a lock of the framework that another thread of its
// parent held at the fork: the framework's own locks and the preferences stores' (Qt's),
// which the framework only uses behind its settings gate.
#include "Vtro.h"
#include "hvForkLocks.h"
#include "helpers/ChildProcess.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace file_ForkTest
{


// Two threads read and write both stores while the test forks; each child reads and
// writes them too.
TEST(VtroFrameworkFork, ChildUsesTheSettingsWhileOtherThreadsOfItsParentDo)
{
#if KV_TEST_ADDRESS_SANITIZER
    // This toolchain's address sanitizer has no fork handler (its runtime intercepts only
    // vfork): nothing takes its allocator's locks around fork(), so a child may wait for
    // ever on one that a thread of the parent held inside malloc, whatever the framework
    // does (the engine's fork tests skip it too). The ThreadSanitizer stage
    // (scripts/test-threads), whose runtime takes its locks around fork, runs this test.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    ASSERT_TRUE(Vtro_init());
    // The settings gate, the result buffer's, the error log's and the proxy passwords' locks.
    EXPECT_GE(hvForkLockCount(), 4);
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::vector<std::thread> users;
    for (int k = 0; k < 2; ++k)
        users.emplace_back([&, k] {
            char value[32];
            for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                std::snprintf(value, sizeof value, "%ld", i);
                Vtro_setPrefsValue(k ? "forkTestB" : "forkTestA", value, k == 1);
                (void)Vtro_getPrefsValue("forkTestA", false);
                rounds.fetch_add(1, std::memory_order_relaxed);
                // A gap between calls, in which a fork can take the settings gate.
                std::this_thread::yield();
            }
        });
    while (rounds.load() == 0)
        std::this_thread::yield();
    std::mt19937 moments(87);
    int waited = 0, failed = 0;
    for (int i = 0; i < 100 && waited == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(moments() % 3000));
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            (void)Vtro_getPrefsValue("forkTestA", false);
            Vtro_setPrefsValue("forkTestC", "1", false);
            (void)Vtro_getPrefsValue("forkTestB", true);
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        const int end = WaitForChild(pid, std::chrono::seconds(60));
        if (end == 128 + SIGALRM || end == -1)
            ++waited;
        else if (end != 0)
            ++failed;
    }
    stop.store(true);
    for (std::thread& t : users)
        t.join();
    EXPECT_EQ(waited, 0) << "children that waited for a lock of the framework or of Qt";
    EXPECT_EQ(failed, 0);
}

// A part of the framework used for the first time on another thread while a fork waits
// for the locks it took: its lock is registered and taken after the fork read the list.
// The fork takes it too (here: it waits until the other thread lets it go), so the child
// finds it free. Only the other thread's timing decides whether the registration falls
// inside the fork; the child's answer does not depend on it.
TEST(VtroFrameworkFork, ALockRegisteredWhileAForkWaitsIsTakenByTheFork)
{
    // Of static storage for the registry, as every registered lock is.
    std::mutex* const first = new std::mutex;
    std::mutex* const second = new std::mutex;
    hvRegisterForkMutex(*first, 5000);
    std::atomic<int> step{0};
    std::thread user([&] {
        first->lock();
        step.store(1);
        // The fork below is waiting for the first lock by now (or soon will be).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hvRegisterForkMutex(*second, 5001);
        second->lock();
        first->unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        second->unlock();
        step.store(2);
    });
    while (step.load() == 0)
        std::this_thread::yield();
    // The other thread allocates nothing while the fork is made (it sleeps or holds a lock).
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        if (!second->try_lock()) _exit(3);
        second->unlock();
        _exit(0);
    }
    user.join();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(60)), 0)
        << "the child found a lock held that the fork did not take";
}

// A thread of the parent that holds the settings gate forks after the framework's library
// was finalised at exit: the framework's fork handlers still take the gate before the fork
// and make it new in the child, which takes it (11: the child waited for it until its
// alarm, a handler withdrawn with the library).
TEST(VtroFrameworkFork, AForkAfterTheLibrarysFinalisationTakesItsLocks)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(FrameworkLateForkPath(), FrameworkLateForkPath(), static_cast<char*>(nullptr));
        _exit(126);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(60)), 0);
}

} // namespace file_ForkTest
