#include "KvSystem/KvForkLocks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "KvCore/KvNeverDestroyed.h"
#include "KvSystem/KvSpinLock.h"

namespace
{

// Registered locks in a fixed table that only grows: registering takes no lock, so it
// may happen while any other lock is held, even while another thread forks.
struct Entry
{
    int rank = 0;
    void* lock = nullptr;
    void (*take)(void*) = nullptr;
    void (*release)(void*) = nullptr;
    void (*inChild)(void*) = nullptr;
    std::atomic<bool> ready{false};
    // Set when the lock was withdrawn (KvUnregisterForkLock): the entry may be taken again.
    std::atomic<bool> retired{false};
};

constexpr int kCapacity = 1024;

struct Registry
{
    Entry entries[kCapacity];
    std::atomic<int> count{0};
    // One fork at a time runs the handlers; the order of the locks they hold.
    std::mutex forkMutex;
    int order[kCapacity];
    int held = 0;
    // Getters of lazily built objects, called before a fork.
    void (*statics[kCapacity])() = {};
    std::atomic<int> staticCount{0};
};

Registry& TheRegistry();

void Prepare()
{
    Registry& r = TheRegistry();
    // First every lazily built object, while no lock is held: a build another thread has
    // begun is waited for here, and each one is whole before the fork.
    const int built = std::min(r.staticCount.load(std::memory_order_acquire), kCapacity);
    for (int i = 0; i < built; ++i)
    {
        void (*getter)() = __atomic_load_n(&r.statics[i], __ATOMIC_ACQUIRE);
        if (getter != nullptr) getter();
    }
    r.forkMutex.lock();
    // The ready entries by rank, in registration order within a rank.
    const int n = std::min(r.count.load(std::memory_order_acquire), kCapacity);
    int held = 0;
    for (int i = 0; i < n; ++i)
    {
        if (!r.entries[i].ready.load(std::memory_order_acquire)) continue;
        int at = held++;
        while (at > 0 && r.entries[r.order[at - 1]].rank > r.entries[i].rank)
        {
            r.order[at] = r.order[at - 1];
            --at;
        }
        r.order[at] = i;
    }
    r.held = held;
    for (int k = 0; k < held; ++k)
    {
        Entry& e = r.entries[r.order[k]];
        if (e.take != nullptr) e.take(e.lock);
    }
}

void InParent()
{
    Registry& r = TheRegistry();
    for (int k = r.held - 1; k >= 0; --k)
    {
        Entry& e = r.entries[r.order[k]];
        if (e.release != nullptr) e.release(e.lock);
    }
    r.forkMutex.unlock();
}

void InChild()
{
    Registry& r = TheRegistry();
    // Every registered lock, also those registered while the fork was prepared: the
    // child's only thread is this one, so none of them is held any more.
    const int n = std::min(r.count.load(std::memory_order_acquire), kCapacity);
    for (int i = 0; i < n; ++i)
    {
        Entry& e = r.entries[i];
        if (e.ready.load(std::memory_order_acquire) && e.inChild != nullptr) e.inChild(e.lock);
    }
    r.held = 0;
    ::new (static_cast<void*>(&r.forkMutex)) std::mutex();
}

Registry& TheRegistry()
{
    // fork: made at load, by the first registration, before any thread of the engine
    static KvNeverDestroyed<Registry> registry;
    // fork: made with the registry
    static const bool installed = [] { return pthread_atfork(&Prepare, &InParent, &InChild) == 0; }();
    (void)installed;
    return *registry;
}

void Add(int rank, void* lock, void (*take)(void*), void (*release)(void*), void (*inChild)(void*))
{
    Registry& r = TheRegistry();
    // An entry of a withdrawn lock first (locks made and freed again, such as semaphores,
    // would fill the table otherwise); it is not ready, so no fork uses it meanwhile.
    int i = -1;
    const int n = std::min(r.count.load(std::memory_order_acquire), kCapacity);
    for (int k = 0; k < n && i < 0; ++k)
    {
        bool retired = true;
        if (r.entries[k].retired.load(std::memory_order_relaxed) &&
            r.entries[k].retired.compare_exchange_strong(retired, false, std::memory_order_acq_rel))
            i = k;
    }
    if (i < 0) i = r.count.fetch_add(1, std::memory_order_acq_rel);
    if (i >= kCapacity) return;
    Entry& e = r.entries[i];
    e.rank = rank;
    e.lock = lock;
    e.take = take;
    e.release = release;
    e.inChild = inChild;
    e.ready.store(true, std::memory_order_release);
}

void TakeSpin(void* counter)
{
    KvSpinLockTake(static_cast<int*>(counter));
}

void ReleaseSpin(void* counter)
{
    KvSpinLockRelease(static_cast<int*>(counter));
}

void FreeSpin(void* counter)
{
    __atomic_store_n(static_cast<int*>(counter), 0, __ATOMIC_SEQ_CST);
}

} // namespace

void KvRegisterForkLock(int rank, void* lock, void (*take)(void*), void (*release)(void*),
                        void (*inChild)(void*))
{
    Add(rank, lock, take, release, inChild);
}

void KvUnregisterForkLock(void* lock)
{
    if (lock == nullptr) return;
    Registry& r = TheRegistry();
    // Not while a fork holds the locks: the entry stays whole until the fork is done.
    const std::lock_guard<std::mutex> guard(r.forkMutex);
    const int n = std::min(r.count.load(std::memory_order_acquire), kCapacity);
    for (int i = 0; i < n; ++i)
    {
        Entry& e = r.entries[i];
        if (e.ready.load(std::memory_order_acquire) && e.lock == lock)
        {
            e.ready.store(false, std::memory_order_release);
            e.retired.store(true, std::memory_order_release);
            return;
        }
    }
}

void KvRegisterForkMutex(std::mutex& mutex, int rank)
{
    Add(
        rank, &mutex, [](void* m) { static_cast<std::mutex*>(m)->lock(); },
        [](void* m) { static_cast<std::mutex*>(m)->unlock(); },
        [](void* m) { ::new (m) std::mutex(); });
}

void KvRegisterForkMutex(std::recursive_mutex& mutex, int rank)
{
    // In the child the mutex is made anew: a recursive mutex knows its owner by the
    // thread's id, which the child's thread no longer has.
    Add(
        rank, &mutex, [](void* m) { static_cast<std::recursive_mutex*>(m)->lock(); },
        [](void* m) { static_cast<std::recursive_mutex*>(m)->unlock(); },
        [](void* m) { ::new (m) std::recursive_mutex(); });
}

void KvRegisterForkMutexHandle(void* mutex, int rank)
{
    if (mutex == nullptr) return;
    Add(
        rank, mutex, [](void* m) { pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)); },
        [](void* m) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m)); },
        [](void* m)
        {
            pthread_mutexattr_t attr;
            pthread_mutexattr_init(&attr);
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
            pthread_mutex_init(static_cast<pthread_mutex_t*>(m), &attr);
            pthread_mutexattr_destroy(&attr);
        });
}

void KvRegisterForkSpinLock(int* counter, int rank)
{
    if (counter == nullptr) return;
    Add(rank, counter, &TakeSpin, &ReleaseSpin, &FreeSpin);
}

void KvRegisterForkBuildLock(int* counter)
{
    if (counter == nullptr) return;
    // Only a counter of static storage (inside a loaded module's image) lives as long as
    // the process; one on a stack or the heap is left alone.
    Dl_info module;
    if (dladdr(counter, &module) == 0) return;
    // The same counter comes here from every thread that finds its table not yet built:
    // once is enough (a rare second entry does no harm).
    Registry& r = TheRegistry();
    const int n = std::min(r.count.load(std::memory_order_acquire), kCapacity);
    for (int i = n - 1; i >= 0; --i)
        if (r.entries[i].ready.load(std::memory_order_acquire) && r.entries[i].lock == counter) return;
    Add(0, counter, nullptr, nullptr, &FreeSpin);
}

std::mutex& KvLibcLock()
{
    static KvNeverDestroyed<std::mutex> lock;
    static const bool registered = [] { KvRegisterForkMutex(*lock, kKvForkRankLibc); return true; }();
    (void)registered;
    return *lock;
}
namespace
{
const bool kLibcLockBeforeFork = KvRegisterForkStatic([] { (void)KvLibcLock(); });
} // namespace

bool KvRegisterForkStatic(void (*getter)())
{
    if (getter == nullptr) return false;
    Registry& r = TheRegistry();
    const int i = r.staticCount.fetch_add(1, std::memory_order_acq_rel);
    if (i >= kCapacity) return false;
    __atomic_store_n(&r.statics[i], getter, __ATOMIC_RELEASE);
    return true;
}

int KvForkLockCount()
{
    Registry& r = TheRegistry();
    const int n = std::min(r.count.load(std::memory_order_acquire), kCapacity);
    int ready = 0;
    for (int i = 0; i < n; ++i)
        if (r.entries[i].ready.load(std::memory_order_acquire)) ++ready;
    return ready;
}
