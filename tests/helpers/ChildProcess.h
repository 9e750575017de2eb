#pragma once
// Child processes for the tests of the process's edges (exit, fork): a child is only
// watched, and the one fault it can show beyond its exit code is that it never ends, so
// the only limit is a ceiling that only a hang reaches.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/TestPaths.h"

// 1 in a build with the address sanitizer, whose allocator has no fork handler here: a
// forked child may wait on its lock whatever the code under test does.
#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KV_TEST_ADDRESS_SANITIZER
#define KV_TEST_ADDRESS_SANITIZER 0
#endif

// How a child ended: its exit code, 128 + the signal that ended it, or -1 when it was
// still running at the ceiling (then it is killed).
inline int WaitForChild(pid_t pid, std::chrono::seconds ceiling = std::chrono::seconds(300))
{
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
        {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -2;
        }
        if (done < 0) return -2;
        if (std::chrono::steady_clock::now() - start > ceiling)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the engine's exit helper (EngineAtExitPath(); executables given it only) with the
// arguments; its end as WaitForChild tells it.
inline int RunHelper(std::vector<std::string> args)
{
    args.insert(args.begin(), EngineAtExitPath());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        execv(argv[0], argv.data());
        _exit(126);
    }
    return pid < 0 ? -2 : WaitForChild(pid);
}
