// A process that leaves two threads inside the framework's settings, style and paths
// when main ends: the process must end all the same, without a crash. Qt destroys its own
// objects of static storage at exit; the tests run this as a child and only watch how it
// ends.
//
// Usage: FrameworkSettingsAtExit MICROSECONDS END
//        main ends MICROSECONDS after both threads have begun their calls; END is "return"
//        (main returns) or "exit" (main calls exit(0)).
// Exit code: 0 when main ended as asked; 2 for a wrong call; 3 when the threads never began.
#include "Vtro.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
std::atomic<int> gBegun{0};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const long delay = std::atol(argv[1]);
    const bool callExit = std::strcmp(argv[2], "exit") == 0;
    if (!Vtro_init())
        return 2;
    for (int k = 0; k < 2; ++k)
        std::thread([k] {
            gBegun.fetch_add(1);
            char value[32];
            for (long i = 0;; ++i) {
                std::snprintf(value, sizeof value, "%ld", i);
                Vtro_setPrefsValue(k ? "exitTestB" : "exitTestA", value, k == 1);
                (void)Vtro_getPrefsValue("exitTestA", false);
                (void)Vtro_findStyleElement("product");
                (void)Vtro_getPrefsPath();
            }
        }).detach();
    for (int i = 0; i < 10000 && gBegun.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (gBegun.load() < 2)
        return 3;
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    if (callExit)
        std::exit(0);
    return 0;
}
