#include "hvExitGate.h"
#include "hvForkLocks.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Plain atomics, no lock: a forked child finds nothing held, and the counts are set
// right in the child. The order of a pass (count, then look at the gate) and of the
// handler (close, then look at the count) makes sure that a call either sees the gate
// closed or is waited for.
std::atomic<int> passes{0};   // the passes every thread holds
std::atomic<bool> closed{false};
std::atomic<bool> armedAfter[kHvExitCallKinds];
thread_local int ownPasses = 0;    // the passes of this thread
thread_local bool exiting = false; // this thread runs exit's handlers

void close()
{
    // Registered more than once: the first run closes.
    if (closed.exchange(true))
        return;
    exiting = true;
    while (passes.load() > ownPasses)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void childAfterFork()
{
    passes.store(ownPasses);
}

} // namespace

hvExitPass::hvExitPass(hvExitCall call) : call_(call)
{
    passes.fetch_add(1);
    ++ownPasses;
    if (closed.load() && !exiting) {
        --ownPasses;
        passes.fetch_sub(1);
        // The process is ending: Qt's objects may be gone.
        for (;;)
            pause();
    }
}

hvExitPass::~hvExitPass()
{
    --ownPasses;
    passes.fetch_sub(1);
    if (!armedAfter[call_].load(std::memory_order_relaxed) && !armedAfter[call_].exchange(true))
        hvArmExitGate();
}

void hvArmExitGate()
{
    static const bool forkKnown = hvInstallForkHandlers(nullptr, nullptr, &childAfterFork);
    (void)forkKnown;
    std::atexit(&close);
}
