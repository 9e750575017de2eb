#include "KvSystem/KvSpinLock.h"

#include <pthread.h>
#include <sched.h>

#include "KvSystem/KvForkLocks.h"

namespace
{

// The stamp a held lock carries: the generation of the process that took it. A child
// of fork() counts one generation on, so a lock that still carries an older stamp was
// taken by a thread of the parent, which the child does not have: the child takes it
// over instead of waiting for ever. The guarded state is what that thread left; every
// section under a spin lock is short and leaves nothing a later holder cannot redo
// (a table still unbuilt, a grid node not yet marked, a reference not yet moved).
int gGeneration = 1;

void NextGeneration()
{
    int next = __atomic_load_n(&gGeneration, __ATOMIC_RELAXED) + 1;
    if (next <= 0) next = 1;
    __atomic_store_n(&gGeneration, next, __ATOMIC_SEQ_CST);
}

const bool gGenerationCounted = KvInstallForkHandlers(nullptr, nullptr, &NextGeneration);

} // namespace

void KvSpinLockTake(int* counter, bool yield)
{
    const int mine = __atomic_load_n(&gGeneration, __ATOMIC_RELAXED);
    for (;;)
    {
        int seen = 0;
        if (__atomic_compare_exchange_n(counter, &seen, mine, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED))
            return;
        // Held before this process was forked: its holder is gone.
        if (seen != mine &&
            __atomic_compare_exchange_n(counter, &seen, mine, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED))
            return;
        // Try again only once the counter reads free (or stale).
        while (__atomic_load_n(counter, __ATOMIC_RELAXED) == mine)
        {
            if (yield)
                sched_yield();
        }
    }
}

void KvSpinLockRelease(int* counter)
{
    __atomic_store_n(counter, 0, __ATOMIC_RELEASE);
}

KvSpinLock::KvSpinLock(int* counter, bool yield) : fCounter(counter), fYield(yield)
{
    (void)gGenerationCounted;
    if (fCounter != nullptr)
        KvSpinLockTake(fCounter, fYield);
}

KvSpinLock::~KvSpinLock()
{
    if (fCounter != nullptr)
        KvSpinLockRelease(fCounter);
}
