#include "KvSystem/KvForkLocks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvSystem/KvSpinLock.h"
#include "KvTools/KvDebug.h"

namespace
{

// Registered locks in a table of blocks that only grows. Registering takes only the
// registry's own lock (addMutex), which a fork holds just from the moment it has taken
// every lock it claimed until the fork is done: a registration may happen while any other
// lock is held, and one that meets a fork either came before its last claim or waits until
// the fork is done. An entry's state says who owns it; a fork claims the ready entries it
// takes (kTaken), and a lock withdrawn while a fork holds it is freed by that fork once it
// is done with it.
enum EntryState : int
{
    kFree = 0,   // never used, or withdrawn: may be filled again
    kFilling,    // being registered
    kReady,      // registered
    kTaken,      // claimed by the fork in progress
    kDoomed      // withdrawn while claimed: the fork frees it (destroy) when done
};

struct Entry
{
    int rank = 0;
    void* lock = nullptr;
    void (*take)(void*) = nullptr;
    void (*release)(void*) = nullptr;
    void (*inChild)(void*) = nullptr;
    void (*destroy)(void*) = nullptr;
    std::atomic<int> state{kFree};
};

constexpr int kBlockSize = 1024;
constexpr int kBlocks = 64;
constexpr int kCapacity = kBlockSize * kBlocks;

struct Registry
{
    std::atomic<Entry*> blocks[kBlocks] = {};
    std::atomic<int> count{0};
    // Counts every registration once its entry is ready (a withdrawn entry filled again
    // among them): a fork sees whether one came while it took the locks it claimed.
    std::atomic<unsigned> registrations{0};
    // One fork at a time runs the handlers; the entries it claimed, in the order it took them,
    // then those it claimed without taking them (late: registered while it took the others
    // in its last round), which only get the child's step.
    std::mutex forkMutex;
    // fork: held by the forking thread from its last claim to the end of the fork; made anew in the child
    std::mutex addMutex;
    int order[kCapacity];
    int held = 0;
    int late = 0;
    // Getters of lazily built objects, called before a fork.
    void (*statics[kBlockSize])() = {};
    std::atomic<int> staticCount{0};
};

Registry& TheRegistry();

// Set in a forked child (and its children).
std::atomic<bool> gForkedChild{false};

// The entry i (below count), its block made on first use.
Entry& EntryAt(Registry& r, int i)
{
    std::atomic<Entry*>& slot = r.blocks[i / kBlockSize];
    Entry* block = slot.load(std::memory_order_acquire);
    if (block == nullptr)
    {
        // fork: never freed; a block made by a losing thread is given back
        Entry* made = new Entry[kBlockSize];
        if (slot.compare_exchange_strong(block, made, std::memory_order_acq_rel))
            block = made;
        else
            delete[] made;
    }
    return block[i % kBlockSize];
}

int EntryCount(Registry& r)
{
    return std::min(r.count.load(std::memory_order_acquire), kCapacity);
}

// After the fork, in either process: the claimed entries become ready again, and one
// withdrawn meanwhile is freed here (in the parent only: in the child the thread that
// withdrew it does not exist, and nothing there refers to it any more).
void EndClaims(Registry& r, bool parent)
{
    for (int k = 0; k < r.held + r.late; ++k)
    {
        Entry& e = EntryAt(r, r.order[k]);
        int state = kTaken;
        if (e.state.compare_exchange_strong(state, kReady, std::memory_order_acq_rel)) continue;
        // kDoomed: withdrawn during the fork.
        if (parent && e.destroy != nullptr) e.destroy(e.lock);
        e.state.store(kFree, std::memory_order_release);
    }
    r.held = 0;
    r.late = 0;
}

// Releases the locks the fork took, in the reverse order, and ends its claims (in the
// parent).
void ReleaseClaimed(Registry& r)
{
    for (int k = r.held - 1; k >= 0; --k)
    {
        Entry& e = EntryAt(r, r.order[k]);
        if (e.release != nullptr) e.release(e.lock);
    }
    EndClaims(r, true);
}

// How often a fork claims the registered locks again when registrations came while it
// took them.
constexpr int kClaimRounds = 16;

// The last round's late entries: those ready now and not claimed, claimed without being
// taken (with addMutex held no more can come). Their holders may be other threads, which
// the child does not have: there they get the child's step like the others.
void ClaimLate(Registry& r)
{
    const int n = EntryCount(r);
    for (int i = 0; i < n; ++i)
    {
        Entry& e = EntryAt(r, i);
        int state = kReady;
        if (e.state.compare_exchange_strong(state, kTaken, std::memory_order_acq_rel))
            r.order[r.held + r.late++] = i;
    }
}

void Prepare()
{
    Registry& r = TheRegistry();
    // First every lazily built object, while no lock is held: a build another thread has
    // begun is waited for here, and each one is whole before the fork.
    const int built = std::min(r.staticCount.load(std::memory_order_acquire), kBlockSize);
    for (int i = 0; i < built; ++i)
    {
        void (*getter)() = __atomic_load_n(&r.statics[i], __ATOMIC_ACQUIRE);
        if (getter != nullptr) getter();
    }
    r.forkMutex.lock();
    // A lock registered while the fork waits for those it claimed (an object made on first
    // use on another thread, which may hold its lock by then) is not among them: the fork
    // lets all go and claims again, until no registration came between. Once it holds what
    // it claimed it takes the registry's own lock, so no registration comes after its check
    // (a thread that registers then waits for the fork's end, and holds no lock the fork
    // still waits for). Bounded: in a process that makes locks all the time (semaphores
    // made and freed on other threads) the fork goes on after its last round, and the
    // locks registered during that round get the child's step without being taken.
    for (int round = 1;; ++round)
    {
        const unsigned registered = r.registrations.load(std::memory_order_acquire);
        // The ready entries claimed, by rank, in registration order within a rank. Only
        // these are taken, and only these get the child's step.
        const int n = EntryCount(r);
        int held = 0;
        for (int i = 0; i < n; ++i)
        {
            Entry& e = EntryAt(r, i);
            int state = kReady;
            if (!e.state.compare_exchange_strong(state, kTaken, std::memory_order_acq_rel)) continue;
            int at = held++;
            while (at > 0 && EntryAt(r, r.order[at - 1]).rank > e.rank)
            {
                r.order[at] = r.order[at - 1];
                --at;
            }
            r.order[at] = i;
        }
        r.held = held;
        for (int k = 0; k < held; ++k)
        {
            Entry& e = EntryAt(r, r.order[k]);
            if (e.take != nullptr) e.take(e.lock);
        }
        r.addMutex.lock();
        if (r.registrations.load(std::memory_order_acquire) == registered) return;
        if (round >= kClaimRounds)
        {
            ClaimLate(r);
            return;
        }
        r.addMutex.unlock();
        ReleaseClaimed(r);
    }
}

void InParent()
{
    Registry& r = TheRegistry();
    ReleaseClaimed(r);
    r.forkMutex.unlock();
    r.addMutex.unlock();
}

void InChild()
{
    Registry& r = TheRegistry();
    gForkedChild.store(true, std::memory_order_relaxed);
    // A child's step that registers a lock finds the registry free.
    ::new (static_cast<void*>(&r.addMutex)) std::mutex();
    // The locks this fork claimed, taken or late (no lock is registered after its last
    // claim: registering waits for the fork).
    for (int k = 0; k < r.held + r.late; ++k)
    {
        Entry& e = EntryAt(r, r.order[k]);
        if (e.inChild != nullptr) e.inChild(e.lock);
    }
    EndClaims(r, false);
    ::new (static_cast<void*>(&r.forkMutex)) std::mutex();
}

Registry& TheRegistry()
{
    // fork: made at load, by the first registration, before any thread of the engine
    static KvNeverDestroyed<Registry> registry;
    // fork: made with the registry
    static const bool installed = KvInstallForkHandlers(&Prepare, &InParent, &InChild);
    (void)installed;
    return *registry;
}

void Add(int rank, void* lock, void (*take)(void*), void (*release)(void*), void (*inChild)(void*))
{
    Registry& r = TheRegistry();
    const KvForkLockGuard<std::mutex> exclusive(r.addMutex);
    // An entry of a withdrawn lock first (locks made and freed again, such as semaphores,
    // would fill the table otherwise).
    int i = -1;
    const int n = EntryCount(r);
    for (int k = 0; k < n && i < 0; ++k)
    {
        int state = kFree;
        Entry& e = EntryAt(r, k);
        if (e.state.load(std::memory_order_relaxed) == kFree &&
            e.state.compare_exchange_strong(state, kFilling, std::memory_order_acq_rel))
            i = k;
    }
    if (i < 0)
    {
        i = r.count.fetch_add(1, std::memory_order_acq_rel);
        // A lock the fork would not know of is a child that may wait for ever: never
        // silently.
        if (i >= kCapacity)
            throw KvError(67, "too many locks known to fork", __FILE__, __LINE__);
        EntryAt(r, i).state.store(kFilling, std::memory_order_release);
    }
    Entry& e = EntryAt(r, i);
    e.rank = rank;
    e.lock = lock;
    e.take = take;
    e.release = release;
    e.inChild = inChild;
    e.destroy = nullptr;
    e.state.store(kReady, std::memory_order_release);
    r.registrations.fetch_add(1, std::memory_order_acq_rel);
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

bool KvUnregisterForkLock(void* lock, void (*destroy)(void*))
{
    if (lock == nullptr) return false;
    Registry& r = TheRegistry();
    // Never waits for a fork in progress: that fork may itself wait for a lock the caller
    // holds. A lock the fork has claimed is left to it, with how to free it.
    const int n = EntryCount(r);
    for (int i = 0; i < n; ++i)
    {
        Entry& e = EntryAt(r, i);
        for (;;)
        {
            int state = e.state.load(std::memory_order_acquire);
            if ((state != kReady && state != kTaken) || e.lock != lock) break;
            if (state == kReady)
            {
                if (e.state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel))
                    return false;
                continue;
            }
            e.destroy = destroy;
            if (e.state.compare_exchange_strong(state, kDoomed, std::memory_order_acq_rel))
                return destroy != nullptr;
        }
    }
    return false;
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

namespace
{
// A mutex a fork only tries, and whether the fork got it.
struct TriedMutex
{
    std::recursive_mutex* mutex; // fork: the registered one itself (tried, made anew in the child)
    void (*inChild)(bool);
    bool held;
};

void TryTried(void* tried)
{
    auto* t = static_cast<TriedMutex*>(tried);
    t->held = t->mutex->try_lock();
}

void ReleaseTried(void* tried)
{
    auto* t = static_cast<TriedMutex*>(tried);
    if (t->held) t->mutex->unlock();
    t->held = false;
}

void TriedInChild(void* tried)
{
    auto* t = static_cast<TriedMutex*>(tried);
    const bool held = t->held;
    t->held = false;
    ::new (static_cast<void*>(t->mutex)) std::recursive_mutex();
    if (t->inChild != nullptr) t->inChild(held);
}
} // namespace

void KvRegisterForkTriedMutex(std::recursive_mutex& mutex, int rank, void (*inChild)(bool heldByFork))
{
    // Kept for the life of the process, as the mutex (of static storage) is.
    Add(rank, new TriedMutex{&mutex, inChild, false}, &TryTried, &ReleaseTried, &TriedInChild);
}

void KvRegisterForkSpinLock(int* counter, int rank)
{
    if (counter == nullptr) return;
    Add(rank, counter, &TakeSpin, &ReleaseSpin, &FreeSpin);
}

void KvRegisterForkBuildLock(int* counter)
{
    if (counter == nullptr) return;
    // A forked child does not register it: it never asks the loader, whose lists a thread
    // of its parent may have been changing at the fork, and it needs no entry, as a build
    // lock is a spin lock that a child of its own takes over (KvSpinLockTake).
    if (gForkedChild.load(std::memory_order_relaxed)) return;
    // Only a counter of static storage (inside a loaded module's image) lives as long as
    // the process; one on a stack or the heap is left alone.
    Dl_info module;
    // dladdr only reads the loader's lists, which no engine thread changes at a fork
    // fork: libc's fork frees the loader's own lock in the child (KvLoaderLock: lists whole)
    if (dladdr(counter, &module) == 0) return;
    // The same counter comes here from every thread that finds its table not yet built:
    // once is enough (a rare second entry does no harm).
    Registry& r = TheRegistry();
    for (int i = EntryCount(r) - 1; i >= 0; --i)
    {
        Entry& e = EntryAt(r, i);
        const int state = e.state.load(std::memory_order_acquire);
        if ((state == kReady || state == kTaken) && e.lock == counter) return;
    }
    Add(0, counter, nullptr, nullptr, &FreeSpin);
}

namespace
{
// The registered locks this thread holds (KvForkLockHeld).
thread_local int tForkLocksHeld = 0;
} // namespace

int KvForkLocksHeld()
{
    return tForkLocksHeld;
}

void KvForkLockHeld::Enter()
{
    if (fHeld) return;
    fHeld = true;
    ++tForkLocksHeld;
}

void KvForkLockHeld::Leave()
{
    if (!fHeld) return;
    fHeld = false;
    // The debug output kept back what this thread wrote while it held registered locks:
    // out with it once the last is let go.
    if (--tForkLocksHeld == 0) KvDebugWriteKept();
}

std::mutex& KvLibcLock()
{
    static KvNeverDestroyed<std::mutex> lock;
    static const bool registered = [] { KvRegisterForkMutex(*lock, kKvForkRankLibc); return true; }();
    (void)registered;
    return *lock;
}
std::mutex& KvCryptoLock()
{
    static KvNeverDestroyed<std::mutex> lock;
    static const bool registered = [] { KvRegisterForkMutex(*lock, kKvForkRankCrypto); return true; }();
    (void)registered;
    return *lock;
}
std::recursive_mutex& KvLoaderLock()
{
    static KvNeverDestroyed<std::recursive_mutex> lock;
    static const bool registered = [] { KvRegisterForkMutex(*lock, kKvForkRankLoader); return true; }();
    (void)registered;
    return *lock;
}
namespace
{
const bool kLibcLockBeforeFork = KvRegisterForkStatic([] { (void)KvLibcLock(); });
const bool kCryptoLockBeforeFork = KvRegisterForkStatic([] { (void)KvCryptoLock(); });
const bool kLoaderLockBeforeFork = KvRegisterForkStatic([] { (void)KvLoaderLock(); });
} // namespace

bool KvRegisterForkStatic(void (*getter)())
{
    if (getter == nullptr) return false;
    Registry& r = TheRegistry();
    const int i = r.staticCount.fetch_add(1, std::memory_order_acq_rel);
    if (i >= kBlockSize) throw KvError(67, "too many statics known to fork", __FILE__, __LINE__);
    __atomic_store_n(&r.statics[i], getter, __ATOMIC_RELEASE);
    return true;
}

#if defined(__GLIBC__)
// pthread_atfork is this call with the handle of the library that makes it; with no
// handle the handlers belong to no library and no finalisation withdraws them.
extern "C" int __register_atfork(void (*prepare)(), void (*parent)(), void (*child)(), void* dso);
#endif

bool KvInstallForkHandlers(void (*prepare)(), void (*parent)(), void (*child)())
{
#if defined(__GLIBC__)
    return __register_atfork(prepare, parent, child, nullptr) == 0;
#else
    return pthread_atfork(prepare, parent, child) == 0;
#endif
}

int KvForkLockCount()
{
    Registry& r = TheRegistry();
    int ready = 0;
    for (int i = EntryCount(r) - 1; i >= 0; --i)
    {
        const int state = EntryAt(r, i).state.load(std::memory_order_acquire);
        if (state == kReady || state == kTaken) ++ready;
    }
    return ready;
}
