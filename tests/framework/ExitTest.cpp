// The process ends cleanly while other threads are inside the framework's settings,
// style and paths: exit (and a return from main) destroys Qt's own objects of static
// storage, and the framework's exit gate holds every call that would use them after.
#include "helpers/ChildProcess.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "support/TestPaths.h"

extern char** environ;

namespace file_ExitTest
{

namespace {

// The environment of a child with its own settings folder (a child that crashed inside a
// store would leave Qt's lock file there for the next).
std::vector<std::string> environmentWithSettingsIn(const QString& folder)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "HOME=", 5) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + folder.toStdString());
    env.push_back("HOME=" + folder.toStdString());
    return env;
}

} // namespace

// A helper process starts two threads that set and read both stores, look up the style
// and the paths without end, and ends main (return or exit) 0-3 ms later, at moments
// spread over the threads' first calls (when Qt makes its objects) and later ones.
TEST(VtroFrameworkExit, TheProcessEndsCleanlyWhileOtherThreadsUseTheSettings)
{
    // Without the gate one run in six to twenty of the CI build fails (a crash inside Qt,
    // whose report the sanitizer never finishes: the run hangs), one in twelve of a
    // Release build.
    const int kRuns = 20;
    std::mt19937 moments(87);
    std::vector<std::string> failed;
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir settings;
        ASSERT_TRUE(settings.isValid());
        const std::string delay = std::to_string(moments() % 3000);
        const char* end = run % 2 == 0 ? "return" : "exit";
        // Made before the fork: the child only calls exec.
        std::vector<std::string> env = environmentWithSettingsIn(settings.path());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execle(FrameworkSettingsAtExitPath(), FrameworkSettingsAtExitPath(), delay.c_str(), end,
                   static_cast<char*>(nullptr), envp.data());
            _exit(126);
        }
        ASSERT_GT(pid, 0);
        // The ceiling of a hang only: a child ends in about a second alone, and in 5 s
        // next to five others at a load of 30; at a load of 80 one went past 20 s.
        const int code = WaitForChild(pid);
        if (code != 0)
            failed.push_back(std::string(end) + " after " + delay + " us: " +
                             (code == -1 ? "hung" : "ended " + std::to_string(code)));
    }
    std::string list;
    for (const std::string& f : failed)
        list += "\n  " + f;
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << kRuns << " runs did not end cleanly:" << list;
}

} // namespace file_ExitTest
