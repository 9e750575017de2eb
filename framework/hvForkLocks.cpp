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

// The registry's own lock is the outermost: taken first before a fork, so that no
// registration is half done then.
std::mutex& registryLock()
{
    // fork: the registry's own lock, taken first by the fork handler below
    static hvNeverDestroyed<std::mutex> lock;
    return *lock;
}

std::vector<Entry>& entries()
{
    static hvNeverDestroyed<std::vector<Entry>> list;
    return *list;
}

void prepare()
{
    registryLock().lock();
    for (const Entry& e : entries())
        e.plain ? e.plain->lock() : e.recursive->lock();
}

void parent()
{
    auto& list = entries();
    for (auto e = list.rbegin(); e != list.rend(); ++e)
        e->plain ? e->plain->unlock() : e->recursive->unlock();
    registryLock().unlock();
}

// The child's only thread holds every lock; it makes them new (a recursive mutex knows
// its owner by the thread id, which is not the same in the child).
void child()
{
    for (const Entry& e : entries())
    {
        if (e.plain)
            ::new (static_cast<void*>(e.plain)) std::mutex();
        else
            ::new (static_cast<void*>(e.recursive)) std::recursive_mutex();
    }
    ::new (static_cast<void*>(&registryLock())) std::mutex();
}

void add(Entry entry)
{
    static const bool handlers = (pthread_atfork(&prepare, &parent, &child), true);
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

int hvForkLockCount()
{
    const std::lock_guard<std::mutex> guard(registryLock());
    return static_cast<int>(entries().size());
}
