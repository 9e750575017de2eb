#pragma once

// Recursive mutexes and counting semaphores for the few places where process-wide
// state is shared between threads. Handles are opaque pointers.

#include "KvSystem/KvForkLocks.h"

// A new recursive mutex: the thread that holds it may lock it again; it is free when
// unlocked as often as locked. Mutexes are normally kept for the life of the process.
void* KvNewMutex();
// Frees a mutex made by KvNewMutex that nobody holds any more (null: nothing).
void KvDeleteMutex(void* mutex);

// Holds a mutex for its lifetime (a null mutex: no locking). Counted as a registered
// lock the thread holds (KvForkLockHeld, KvSystem/KvForkLocks.h): the mutexes of
// KvNewMutex guard process-wide state and are known to fork.
class KvAutoMutex
{
public:
    explicit KvAutoMutex(void* mutex);
    ~KvAutoMutex();

    KvAutoMutex(const KvAutoMutex&) = delete;
    KvAutoMutex& operator=(const KvAutoMutex&) = delete;

private:
    KvForkLockHeld fHeld; // first: counted before the take, until after the release
    void* fMutex;
};

// A new counting semaphore with the given count, and its release. Every semaphore is
// known to fork (KvSystem/KvForkLocks.h) without being taken: a fork never waits for one
// (a unit may be held across a write that waits on the reader of a pipe), and the child
// finds all units free. Hence a semaphore guards no state of the process that a child
// could find half changed (the engine holds one only across a trace's write). A thread
// that forks holds none.
void* KvNewSharedSemaphore(unsigned int count);
void KvDeleteSharedSemaphore(void* semaphore);

// Takes the semaphore. timeoutMs -1 waits as long as it takes; otherwise it polls,
// sleeping at most 100 ms between tries, and gives up (false) once timeoutMs have
// passed since the first try.
bool KvWaitSharedSemaphore(void* semaphore, int timeoutMs);

// Holds a semaphore for its lifetime. A null semaphore: nothing. When the wait fails,
// error 73 (Timeout) is thrown with throwOnTimeout, else the object holds nothing.
class KvAutoSharedSemaphore
{
public:
    KvAutoSharedSemaphore(void* semaphore, int timeoutMs, bool throwOnTimeout);
    ~KvAutoSharedSemaphore();

    bool IsAcquired() const { return fAcquired; }

    KvAutoSharedSemaphore(const KvAutoSharedSemaphore&) = delete;
    KvAutoSharedSemaphore& operator=(const KvAutoSharedSemaphore&) = delete;

private:
    void* fSemaphore;
    bool fAcquired;
};
