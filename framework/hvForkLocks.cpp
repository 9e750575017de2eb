#include "hvForkLocks.h"
#include "hvNeverDestroyed.h"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct Entry
{
    int rank = 0;
    std::mutex* plain = nullptr;
    std::recursive_mutex* recursive = nullptr;
};

// The registry's own lock. A lock may be registered while another registered lock is held
// (a lock made on first use inside the making of the framework object), so a fork takes
// the registry's lock only to read the list, and again last, after every registered lock:
// so that no registration is half done at the fork.
std::mutex& registryLock()
{
    // fork: the registry's own lock, taken last by the fork handler below
    static hvNeverDestroyed<std::mutex> lock;
    return *lock;
}

std::vector<Entry>& entries()
{
    static hvNeverDestroyed<std::vector<Entry>> list;
    return *list;
}

// One fork at a time runs the handlers: taken first, before any registered lock.
std::mutex& forkLock()
{
    // fork: the handlers' own lock, taken first by the fork handler below
    static hvNeverDestroyed<std::mutex> lock;
    return *lock;
}

// The locks the fork in progress took.
std::vector<Entry>& taken()
{
    static hvNeverDestroyed<std::vector<Entry>> list;
    return *list;
}

void releaseTaken()
{
    auto& list = taken();
    for (auto e = list.rbegin(); e != list.rend(); ++e)
        e->plain ? e->plain->unlock() : e->recursive->unlock();
}

// Takes every registered lock in rank order, then the registry's. A lock registered while
// the fork waited for the others (the first use of a part of the framework on another
// thread) may be held by then, and is not among those taken: the fork lets all go and
// takes the longer list again, until no registration came between (locks are only ever
// added, so this ends).
void prepare()
{
    forkLock().lock();
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard(registryLock());
            taken() = entries();
        }
        for (const Entry& e : taken())
            e.plain ? e.plain->lock() : e.recursive->lock();
        registryLock().lock();
        if (entries().size() == taken().size()) return;
        registryLock().unlock();
        releaseTaken();
    }
}

void parent()
{
    registryLock().unlock();
    releaseTaken();
    forkLock().unlock();
}

// The child's only thread holds every lock it took; it makes them new (a recursive mutex
// knows its owner by the thread id, which is not the same in the child).
void child()
{
    for (const Entry& e : taken())
    {
        if (e.plain)
            ::new (static_cast<void*>(e.plain)) std::mutex();
        else
            ::new (static_cast<void*>(e.recursive)) std::recursive_mutex();
    }
    ::new (static_cast<void*>(&registryLock())) std::mutex();
    ::new (static_cast<void*>(&forkLock())) std::mutex();
}

void add(Entry entry)
{
    static const bool handlers = hvInstallForkHandlers(&prepare, &parent, &child);
    (void)handlers;
    const std::lock_guard<std::mutex> guard(registryLock());
    auto& list = entries();
    const auto at = std::upper_bound(list.begin(), list.end(), entry.rank,
                                     [](int rank, const Entry& e) { return rank < e.rank; });
    list.insert(at, entry);
}

} // namespace

void hvRegisterForkMutex(std::mutex& mutex, int rank)
{
    add(Entry{rank, &mutex, nullptr});
}

void hvRegisterForkMutex(std::recursive_mutex& mutex, int rank)
{
    add(Entry{rank, nullptr, &mutex});
}

std::recursive_mutex& hvSettingsLock()
{
    static hvNeverDestroyed<std::recursive_mutex> lock;
    static const bool known = (hvRegisterForkMutex(*lock, kHvForkRankSettings), true);
    (void)known;
    return *lock;
}

#if defined(__GLIBC__)
// pthread_atfork is this call with the handle of the library that makes it; with no
// handle the handlers belong to no library and no finalisation withdraws them.
extern "C" int __register_atfork(void (*prepare)(), void (*parent)(), void (*child)(), void* dso);
#endif

bool hvInstallForkHandlers(void (*prepare)(), void (*parent)(), void (*child)())
{
#if defined(__GLIBC__)
    return __register_atfork(prepare, parent, child, nullptr) == 0;
#else
    return pthread_atfork(prepare, parent, child) == 0;
#endif
}

int hvForkLockCount()
{
    const std::lock_guard<std::mutex> guard(registryLock());
    return static_cast<int>(entries().size());
}
