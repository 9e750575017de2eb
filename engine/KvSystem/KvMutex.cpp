#include "KvSystem/KvMutex.h"

#include <cerrno>
#include <pthread.h>
#include <semaphore.h>

#include "KvCore/KvError.h"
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
    if (fMutex) pthread_mutex_lock(static_cast<pthread_mutex_t*>(fMutex));
}

KvAutoMutex::~KvAutoMutex()
{
    if (fMutex) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(fMutex));
}

void* KvNewSharedSemaphore(unsigned int count)
{
    auto* semaphore = new sem_t;
    if (sem_init(semaphore, 0, count) != 0)
    {
        delete semaphore;
        throw KvError(67, "sem_init failed", __FILE__, __LINE__);
    }
    return semaphore;
}

void KvDeleteSharedSemaphore(void* semaphore)
{
    if (!semaphore) return;
    auto* s = static_cast<sem_t*>(semaphore);
    sem_destroy(s);
    delete s;
}

bool KvWaitSharedSemaphore(void* semaphore, int timeoutMs)
{
    if (!semaphore) return false;
    auto* s = static_cast<sem_t*>(semaphore);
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
    if (fSemaphore && fAcquired) sem_post(static_cast<sem_t*>(fSemaphore));
}
