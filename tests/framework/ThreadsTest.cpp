// The framework between threads, each case in a process of its own (helpers/
// FrameworkThreads.cpp), where the first call and the thread of the stores are the
// helper's: concurrent first calls make one framework object, and a child forked while
// the event loop writes a store back to its file finds the store and Qt's locks free.
#include "Vtro.h"
#include "helpers/ChildProcess.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "support/TestPaths.h"

extern char** environ;

namespace file_ThreadsTest
{

namespace {

// Runs the helper in the given mode with a settings folder of its own; its end as
// WaitForChild tells it.
int runHelper(const char* mode, std::chrono::seconds ceiling)
{
    QTemporaryDir settings;
    if (!settings.isValid())
        return -3;
    const std::string folder = settings.path().toStdString();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "HOME=", 5) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + folder);
    env.push_back("HOME=" + folder);
    // Made before the fork: the child only calls exec.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execle(FrameworkThreadsPath(), FrameworkThreadsPath(), mode, static_cast<char*>(nullptr),
               envp.data());
        _exit(126);
    }
    return pid > 0 ? WaitForChild(pid, ceiling) : -2;
}

} // namespace

// Eight threads make their first call at the same moment: one framework object is made
// (no other is leaked, no race), and every thread's settings and paths answer after.
TEST(VtroFrameworkInit, ConcurrentFirstCallsMakeOneFramework)
{
    for (int run = 0; run < 5; ++run)
        ASSERT_EQ(runHelper("init", std::chrono::seconds(120)), 0) << "run " << run;
}

// The stores are the main thread's, whose event loop writes them back to their files
// while another thread forks: every child reads and sets values of both stores and ends.
TEST(VtroFrameworkFork, ChildReadsTheSettingsWhileTheEventLoopWritesThemBack)
{
#if KV_TEST_ADDRESS_SANITIZER
    // As in ForkTest.cpp: the address sanitizer's allocator is not fork-safe here; the
    // ThreadSanitizer stage (scripts/test-threads) runs this test.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    EXPECT_EQ(runHelper("fork", std::chrono::seconds(600)), 0)
        << "4: a child waited for ever; 5: a child read something else";
}

// Two threads read two values at the same time: each text it is returned stays whole
// until that thread's next call, whatever the other thread is returned meanwhile.
TEST(VtroFrameworkThreads, TextsReturnedToTwoThreadsStayTheirOwn)
{
    const std::string values[2] = {std::string(64, 'a'), "b"};
    const char* const keys[2] = {"threadsTestLong", "threadsTestShort"};
    for (int k = 0; k < 2; ++k)
        Vtro_setPrefsValue(keys[k], values[k].c_str(), false);
    int wrong[2] = {0, 0};
    std::vector<std::thread> readers;
    for (int k = 0; k < 2; ++k)
        readers.emplace_back([&, k] {
            for (int i = 0; i < 5000; ++i) {
                const char* text = Vtro_getPrefsValue(keys[k], false);
                if (text == nullptr || values[k] != text)
                    ++wrong[k];
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    for (const char* key : keys)
        Vtro_setPrefsValue(key, "", false);
}

} // namespace file_ThreadsTest
