// A thread that holds the framework's settings gate forks after the framework's library
// was finalised at exit (the process's main thread is then in its last exit step and
// waits for the fork's end). The child takes the gate. Ends 0 when it did, 11 when the
// child waited for the gate until its alarm, 8 when no child ended.
#include "hvForkLocks.h"
#include "helpers/LateExit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<bool> gFinalised{false};
std::atomic<int> gResult{-1};

void AfterTheFinalisation()
{
    gFinalised.store(true);
    while (gResult.load() < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::_Exit(gResult.load());
}

} // namespace

int main()
{
    SetLateExitStep(AfterTheFinalisation);
    std::atomic<bool> holding{false};
    std::thread(
        [&holding] {
            hvSettingsLock().lock();
            holding.store(true);
            while (!gFinalised.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const pid_t pid = fork();
            if (pid == 0) {
                signal(SIGALRM, [](int) { _exit(11); });
                alarm(20);
                hvSettingsLock().lock();
                _exit(0);
            }
            int status = 0;
            if (pid < 0 || waitpid(pid, &status, 0) != pid)
                gResult.store(8);
            else
                gResult.store(WIFEXITED(status) ? WEXITSTATUS(status) : 8);
        })
        .detach();
    while (!holding.load())
        std::this_thread::yield();
    return 0;
}
