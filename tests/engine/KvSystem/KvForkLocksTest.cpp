// The border of the fork registry: a child of fork() never waits for a lock that a
// thread of its parent held at the fork. Process-wide mutexes are registered (taken
// around the fork); spin locks, also those of single objects a child may share with its
// parent (a lazily filled link, a transform's table pool), are taken over by the child.
#include "KvSystem/KvForkLocks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "KvSystem/KvDate.h"
#include "KvSystem/KvSpinLock.h"
#include "KvSystem/KvSystem.h"
#include "helpers/ChildProcess.h"

namespace
{

// Runs inChild in a forked child while another thread holds *counter (taken with
// KvSpinLock); the child must be done within a few seconds. Returns the child's end
// (0 = done, 128 + SIGALRM = it waited).
template <class F> int ForkWhileHeld(int* counter, F inChild)
{
    std::atomic<bool> holding{false}, release{false};
    std::thread holder(
        [&]
        {
            KvSpinLock lock(counter);
            holding.store(true);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!holding.load())
        std::this_thread::yield();
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(inChild() ? 0 : 1);
    }
    const int end = pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
    release.store(true);
    holder.join();
    return end;
}

// A table slow to build, made on its first use (a function-local static) and known to
// fork.
std::atomic<bool> gSlowTableBuilding{false};

struct SlowTable
{
    SlowTable()
    {
        gSlowTableBuilding.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        value = 7;
    }
    int value = 0;
};

const SlowTable& TheSlowTable()
{
    static const SlowTable table;
    return table;
}
const bool kSlowTableBeforeFork = KvRegisterForkStatic([] { (void)TheSlowTable(); });

} // namespace

// A spin lock of a single object, never registered, held by a thread of the parent at
// the fork: the child takes it (and leaves it free), and so does a grandchild forked
// while the child holds it.
TEST(KvForkLocks, ChildTakesOverASpinLockItsParentsThreadHeld)
{
    int* counter = new int(0);
    const int end = ForkWhileHeld(counter,
                                  [counter]
                                  {
                                      {
                                          KvSpinLock lock(counter, false);
                                      }
                                      if (__atomic_load_n(counter, __ATOMIC_SEQ_CST) != 0) return false;
                                      // Taken here at a fork again: the grandchild has it.
                                      KvSpinLock held(counter);
                                      const pid_t pid = fork();
                                      if (pid == 0)
                                      {
                                          KvSpinLock lock(counter);
                                          _exit(0);
                                      }
                                      return pid > 0 && WaitForChild(pid, std::chrono::seconds(30)) == 0;
                                  });
    EXPECT_EQ(end, 0) << (end == 128 + SIGALRM ? "the child waited for the parent's lock" : "");
    EXPECT_EQ(*counter, 0);
    delete counter;
}

// A table built once (the installed profile list, the spot-colour transform cache, the
// parallel loop's pool are made this way): a child forked while a thread of the parent
// is still building it builds its own instead of waiting for that thread.
TEST(KvForkLocks, ChildBuildsATableItsParentsThreadWasStillBuilding)
{
    static int* published = nullptr;
    static int lockCounter = 0;
    static std::atomic<bool> building{false}, finish{false};
    // A table not yet built (also when the test is repeated).
    published = nullptr;
    building.store(false);
    finish.store(false);
    std::thread builder(
        []
        {
            KvBuildOnce(published, lockCounter,
                        []
                        {
                            building.store(true);
                            while (!finish.load())
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            return new int(1);
                        });
        });
    while (!building.load())
        std::this_thread::yield();
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(KvBuildOnce(published, lockCounter, [] { return new int(2); }) == 2 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(60)), 0);
    finish.store(true);
    builder.join();
    EXPECT_EQ(*published, 1);
    delete published;
}

// A function-local static another thread of the parent is still building at the fork:
// the fork waits for it, and the child finds it whole (without, the child would wait for
// ever on the compiler's guard of it).
TEST(KvForkLocks, ChildUsesAStaticItsParentsThreadWasStillBuilding)
{
    std::thread builder([] { (void)TheSlowTable(); });
    while (!gSlowTableBuilding.load())
        std::this_thread::yield();
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(TheSlowTable().value == 7 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    const int end = WaitForChild(pid, std::chrono::seconds(60));
    builder.join();
    EXPECT_EQ(end, 0) << (end == 128 + SIGALRM ? "the child waited for the parent's build" : "");
}

// libc's time-zone functions take a lock of libc's own that a forked child finds as the
// parent had it: a child forked while another thread of the parent reads the date must
// still read it (the engine holds its libc lock around them and takes it before a fork).
TEST(KvForkLocks, ChildReadsTheDateWhileAnotherThreadOfItsParentDoes)
{
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
            {
                (void)KvSystem::GetDate();
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    while (reads.load() == 0)
        std::this_thread::yield();
    int waited = 0, failed = 0;
    for (int i = 0; i < 200 && waited == 0; ++i)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            alarm(10);
            _exit(KvSystem::GetDate().Year() >= 1970 ? 0 : 1);
        }
        const int end = pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
        if (end == 128 + SIGALRM)
            ++waited;
        else if (end != 0)
            ++failed;
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(waited, 0) << "children that waited for libc's time-zone lock";
    EXPECT_EQ(failed, 0);
}

// Every lock of process-wide reach the engine declares (a mutex of any kind, a
// once_flag, a mutex made by KvNewMutex) is made known to fork in the file that declares
// it, or says on its line or the line above ("fork: ...") why a child never waits for
// it. A new lock that does neither fails here. Spin locks need neither (see above).
TEST(KvForkLocks, EveryLockTheEngineDeclaresIsKnownToFork)
{
    namespace fs = std::filesystem;
    const std::regex declared(
        R"((?:^|[^<\w:])(?:KvNeverDestroyed<\s*)?(?:std::(?:recursive_|shared_|timed_|recursive_timed_)?mutex|std::once_flag|pthread_mutex_t)\s*>?\s+(\w+)\s*[;{(=])");
    const std::regex made(R"((\w+)\s*[({=]\s*KvNewMutex\s*\()");
    // The registry and the mutex wrapper themselves.
    const std::set<std::string> own = {"KvSystem/KvForkLocks.cpp", "KvSystem/KvMutex.cpp"};
    std::vector<std::string> unknown;
    int seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ORVIK_ENGINE_SOURCE))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = fs::relative(entry.path(), ORVIK_ENGINE_SOURCE).generic_string();
        if (own.count(rel) != 0) continue;
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The registrations of the file: the text of each KvRegisterFork... call.
        std::vector<std::string> registrations;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("KvRegisterFork") != std::string::npos)
                registrations.push_back(lines[i] + (i + 1 < lines.size() ? lines[i + 1] : ""));
        const auto isRegistered = [&](const std::string& name)
        {
            const std::regex word("\\b" + name + "\\b");
            for (const std::string& r : registrations)
                if (std::regex_search(r.substr(r.find("KvRegisterFork")), word)) return true;
            return false;
        };
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string code = lines[i].substr(0, lines[i].find("//"));
            if (code.find("mutex") == std::string::npos && code.find("once_flag") == std::string::npos &&
                code.find("KvNewMutex") == std::string::npos)
                continue;
            std::smatch m;
            if (!std::regex_search(code, m, declared) && !std::regex_search(code, m, made)) continue;
            ++seen;
            const std::string name = m[1];
            const bool noted = lines[i].find("// fork:") != std::string::npos ||
                               (i > 0 && lines[i - 1].find("// fork:") != std::string::npos);
            if (!noted && !isRegistered(name))
                unknown.push_back(rel + ":" + std::to_string(i + 1) + ": " + name);
        }
    }
    std::ostringstream list;
    for (const std::string& u : unknown)
        list << "\n  " << u;
    EXPECT_TRUE(unknown.empty()) << "locks unknown to fork:" << list.str();
    // The scan finds the engine's locks at all (a pattern that matched nothing would pass).
    EXPECT_GT(seen, 10);
}
