// A process of its own for the framework's edges between threads, where the first call
// and the stores' thread matter (the test executable has made both long before):
//
// FrameworkThreads init
//     Eight threads make their first framework call at the same moment; afterwards each
//     sets and reads a value of its own in both stores and reads the paths and the style;
//     then the main thread reads every thread's values back.
//     Exit code: 0 when every answer was right; 1 otherwise.
// FrameworkThreads fork
//     The stores are made on the main thread, which sets values in them and runs its
//     event loop, where Qt writes a changed store back to its file; another thread forks
//     40 times meanwhile, and each child reads and sets values of both stores.
//     Exit code: 0 when every child read the values and ended; 4 when a child waited for
//     ever (for a lock held at the fork); 5 when a child read something else.
// Both: 2 for a wrong call.
#include "Vtro.h"

#include <QApplication>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

bool isNumber(const char* text)
{
    if (text == nullptr || *text == 0)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

int firstCalls()
{
    const int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            ready.fetch_add(1);
            while (!go.load())
                ;
            if (!Vtro_init())
                wrong.fetch_add(1);
            const std::string key = "initTest" + std::to_string(k);
            const std::string value = std::to_string(1000 + k);
            // The texts the calls return share one buffer, valid until the next call of
            // any thread: they are compared below, on one thread.
            for (bool wide : {false, true}) {
                Vtro_setPrefsValue(key.c_str(), value.c_str(), wide);
                (void)Vtro_getPrefsValue(key.c_str(), wide);
            }
            (void)Vtro_getPrefsPath();
            (void)Vtro_findStyleElement("product");
        });
    while (ready.load() < kThreads)
        std::this_thread::yield();
    go.store(true);
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kThreads; ++k)
        for (bool wide : {false, true}) {
            const std::string key = "initTest" + std::to_string(k);
            const char* back = Vtro_getPrefsValue(key.c_str(), wide);
            if (back == nullptr || std::to_string(1000 + k) != back)
                wrong.fetch_add(1);
        }
    const char* prefs = Vtro_getPrefsPath();
    if (prefs == nullptr || *prefs == 0)
        wrong.fetch_add(1);
    if (wrong.load() != 0)
        std::fprintf(stderr, "%d wrong answers after the first calls\n", wrong.load());
    return wrong.load() == 0 ? 0 : 1;
}

// How a child ended: its exit code, 128 + its signal, or -1 when it was still running
// at the ceiling (then it is killed).
int waitForChild(pid_t pid, std::chrono::seconds ceiling)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return -2;
        if (std::chrono::steady_clock::now() - start > ceiling) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int forksWhileTheEventLoopWrites(QApplication& app)
{
    if (!Vtro_init())
        return 2;
    // Both stores made here, on the thread of the event loop.
    Vtro_setPrefsValue("forkSync", "0", false);
    Vtro_setPrefsValue("forkSync", "0", true);
    std::atomic<bool> done{false};
    std::atomic<int> hung{0}, failed{0};
    std::thread forker([&] {
        std::mt19937 moments(87);
        for (int i = 0; i < 40 && hung.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(500 + moments() % 3000));
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(10);
                bool right = isNumber(Vtro_getPrefsValue("forkSync", false)) &&
                             isNumber(Vtro_getPrefsValue("forkSync", true));
                Vtro_setPrefsValue("forkSyncChild", "7", false);
                right = right && std::strcmp(Vtro_getPrefsValue("forkSyncChild", false), "7") == 0;
                _exit(right ? 0 : 1);
            }
            if (pid < 0) {
                failed.fetch_add(1);
                break;
            }
            const int end = waitForChild(pid, std::chrono::seconds(30));
            if (end == -1 || end == 128 + SIGALRM)
                hung.fetch_add(1);
            else if (end != 0)
                failed.fetch_add(1);
        }
        done.store(true);
    });
    char value[32];
    for (long i = 1; !done.load(); ++i) {
        std::snprintf(value, sizeof value, "%ld", i);
        Vtro_setPrefsValue("forkSync", value, false);
        Vtro_setPrefsValue("forkSync", value, true);
        // The stores' update requests: Qt writes them back to their files here.
        app.processEvents();
    }
    forker.join();
    if (hung.load() != 0 || failed.load() != 0)
        std::fprintf(stderr, "children: %d waited for ever, %d read something else\n", hung.load(),
                     failed.load());
    return hung.load() != 0 ? 4 : failed.load() != 0 ? 5 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QApplication app(argc, argv);
    if (std::strcmp(argv[1], "init") == 0)
        return firstCalls();
    if (std::strcmp(argv[1], "fork") == 0)
        return forksWhileTheEventLoopWrites(app);
    return 2;
}
