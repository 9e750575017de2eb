#pragma once

#include "KvMath/KvParallel.h"
#include "KvSystem/KvSpinLock.h"

// Vector and matrix buffers from a shared pool, except inside a slice of a parallel
// loop: there every thread would fight over the pool's entry counter for each buffer it
// makes and drops, so the allocator's own per-thread caches serve instead. Both kinds of
// buffer are arrays from new[]: either way may free either.

template <class T> T* KvSlicePoolNew(KvMemoryCache<T>& pool, unsigned long n)
{
    if (n == 0) return nullptr;
    return KvInParallelSlice() ? new T[n] : pool.New(n);
}

template <class T> void KvSlicePoolDelete(KvMemoryCache<T>& pool, T* buffer, unsigned long n)
{
    if (KvInParallelSlice())
        delete[] buffer;
    else
        pool.Delete(buffer, n);
}
