#include "KvSystem/KvMutex.h"

#include <cerrno>
#include <pthread.h>
#include <semaphore.h>

#include "KvCore/KvError.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSystem.h"

void* KvNewMutex()
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        throw KvError(67, "pthread_mutexattr_init failed", __FILE__, __LINE__);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    auto* mutex = new pthread_mutex_t;
    const int rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0)
    {
        delete mutex;
        throw KvError(67, "pthread_mutex_init failed", __FILE__, __LINE__);
    }
    return mutex;
}

void KvDeleteMutex(void* mutex)
{
    if (!mutex) return;
    auto* m = static_cast<pthread_mutex_t*>(mutex);
    pthread_mutex_destroy(m);
    delete m;
}

KvAutoMutex::KvAutoMutex(void* mutex) : fMutex(mutex)
{
    if (fMutex)
        pthread_mutex_lock(static_cast<pthread_mutex_t*>(fMutex));
    else
        fHeld.Leave();
}

KvAutoMutex::~KvAutoMutex()
{
    if (fMutex) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(fMutex));
}

namespace
{

// A semaphore and the count it was made with. Every one is known to fork, never taken
// before it: a unit is held across a trace's write (the host's debug semaphore), which
// waits as long as the reader of a pipe does not read, and a fork would wait as long.
// The child's is made anew with its count; its holders leave nothing half done there
// (the debug stream keeps no state of its own, libc makes its stdio locks free).
struct SharedSemaphore
{
    sem_t semaphore;
    unsigned int count;
};

sem_t* SemaphoreOf(void* handle)
{
    return &static_cast<SharedSemaphore*>(handle)->semaphore;
}

// In the child: the semaphore anew, with all its units (whatever other threads of the
// parent held at the fork, never more than its count).
void MakeAnew(void* handle)
{
    auto* s = static_cast<SharedSemaphore*>(handle);
    sem_destroy(&s->semaphore);
    sem_init(&s->semaphore, 0, s->count);
}

void Free(void* handle)
{
    auto* s = static_cast<SharedSemaphore*>(handle);
    sem_destroy(&s->semaphore);
    delete s;
}

} // namespace

void* KvNewSharedSemaphore(unsigned int count)
{
    auto* semaphore = new SharedSemaphore;
    semaphore->count = count;
    if (sem_init(&semaphore->semaphore, 0, count) != 0)
    {
        delete semaphore;
        throw KvError(67, "sem_init failed", __FILE__, __LINE__);
    }
    KvRegisterForkLock(kKvForkRankSemaphore, semaphore, nullptr, nullptr, &MakeAnew);
    return semaphore;
}

void KvDeleteSharedSemaphore(void* semaphore)
{
    if (!semaphore) return;
    // A fork in progress that holds its units frees it when it is done.
    if (KvUnregisterForkLock(semaphore, &Free)) return;
    Free(semaphore);
}

bool KvWaitSharedSemaphore(void* semaphore, int timeoutMs)
{
    if (!semaphore) return false;
    sem_t* s = SemaphoreOf(semaphore);
    if (timeoutMs == -1)
    {
        int rc;
        while ((rc = sem_wait(s)) != 0 && errno == EINTR)
        {
        }
        return rc == 0;
    }
    const unsigned long start = KvSystem::TickCount();
    for (;;)
    {
        if (sem_trywait(s) == 0) return true;
        if (KvSystem::TickCountSince(start) >=
            static_cast<unsigned long>(timeoutMs < 0 ? 0 : timeoutMs))
            return false;
        KvSystem::Delay(timeoutMs < 100 ? timeoutMs : 100);
    }
}

KvAutoSharedSemaphore::KvAutoSharedSemaphore(void* semaphore, int timeoutMs, bool throwOnTimeout)
    : fSemaphore(semaphore), fAcquired(false)
{
    if (!fSemaphore) return;
    fAcquired = KvWaitSharedSemaphore(fSemaphore, timeoutMs);
    if (!fAcquired && throwOnTimeout) throw KvError(73, nullptr, __FILE__, __LINE__);
}

KvAutoSharedSemaphore::~KvAutoSharedSemaphore()
{
    if (fSemaphore && fAcquired) sem_post(SemaphoreOf(fSemaphore));
}
