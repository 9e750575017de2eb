#include "KvSystem/KvSpinLock.h"

#include <sched.h>

KvSpinLock::KvSpinLock(int* counter, bool yield) : fCounter(counter), fYield(yield)
{
    if (fCounter == nullptr)
        return;
    while (KvAtomicAdd(fCounter, 1) != 1)
    {
        // Back off with our count removed, and try again only once the counter reads
        // free. Waiting while still counted would let a few waiters keep the counter
        // above 1 between them for ever, so that none of them could take the lock.
        KvAtomicAdd(fCounter, -1);
        while (__atomic_load_n(fCounter, __ATOMIC_SEQ_CST) != 0)
        {
            if (fYield)
                sched_yield();
        }
    }
}

KvSpinLock::~KvSpinLock()
{
    if (fCounter != nullptr)
        KvAtomicAdd(fCounter, -1);
}
