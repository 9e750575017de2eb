#pragma once

// Lock-free primitives on plain integer counters: the scoped spin lock that guards
// lazily built tables, caches and the last error, and the small buffer pools behind
// strings, vectors and matrices.

// Adds delta to *counter atomically with a full barrier; returns the new value.
inline int KvAtomicAdd(int* counter, int delta)
{
    return __atomic_add_fetch(counter, delta, __ATOMIC_SEQ_CST);
}

// Scoped spin lock on an int counter (0 when free). Not recursive.
class KvSpinLock
{
public:
    KvSpinLock(int* counter, bool yield = true);
    ~KvSpinLock();

    KvSpinLock(const KvSpinLock&) = delete;
    KvSpinLock& operator=(const KvSpinLock&) = delete;

private:
    int* fCounter;
    bool fYield;
};

// Makes a build lock known to fork() (KvSystem/KvForkLocks.h): a child forked while
// another thread builds finds the lock free.
void KvRegisterForkBuildLock(int* counter);

// The object build() returns, built once under a spin lock on the first call; later
// calls only read the published pointer. Each caller keeps its own pointer and
// counter (function-local statics); build returns the address of a lasting object
// (made with new), which is never freed.
template <class T, class Build> T& KvBuildOnce(T*& published, int& lockCounter, Build build)
{
    if (T* object = __atomic_load_n(&published, __ATOMIC_ACQUIRE)) return *object;
    KvRegisterForkBuildLock(&lockCounter);
    KvSpinLock lock(&lockCounter);
    if (T* object = __atomic_load_n(&published, __ATOMIC_ACQUIRE)) return *object;
    T* object = build();
    __atomic_store_n(&published, object, __ATOMIC_RELEASE);
    return *object;
}

// The pools' slot scans compare buffer sizes on every string, vector and matrix
// allocation: to a coverage-guided fuzzer they are noise that costs it about a third of
// its time on text readers, so they are left out of its instrumentation.
#if defined(__clang__) && __clang_major__ >= 13
#define KV_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define KV_NO_COVERAGE
#endif

// A pool of up to slot-count freed element buffers. Every operation enters the pool
// only when nobody else is inside; a busy pool is bypassed (plain new/delete), so
// the pool never waits.
template <class T> class KvMemoryCache
{
public:
    explicit KvMemoryCache(int n = 0) { Init(n); }
    virtual ~KvMemoryCache() { Init(0); }

    KvMemoryCache(const KvMemoryCache&) = delete;
    KvMemoryCache& operator=(const KvMemoryCache&) = delete;

    // Sets the number of slots; pooled buffers are freed.
    void Init(int n);
    // A buffer of n elements (null for n == 0). With size, any buffer of n up to
    // *size elements is accepted and *size returns the size handed out.
    T* New(unsigned long n, unsigned long* size = nullptr);
    // Gives back a buffer of n elements.
    void Delete(T* buffer, unsigned long n);
    // Frees all pooled buffers.
    void Clear();

    int GetSlotCount() const { return fSlotCount; }
    // Element count of the buffer pooled in a slot (0 = empty); for diagnostics.
    unsigned long GetSlotSize(int slot) const
    {
        return slot >= 0 && slot < fSlotCount ? fSizes[slot] : 0;
    }

private:
    bool Enter() { return KvAtomicAdd(&fTry, 1) == 1; }
    void Leave() { KvAtomicAdd(&fTry, -1); }
    void FreeSlots();

    int fSlotCount = 0;
    T** fBuffers = nullptr;
    unsigned long* fSizes = nullptr;
    int fTry = 0;

    // Slot choice of Delete (multiply-with-carry), shared by all pools of one T.
    static inline unsigned int gZ = 521288629u;
    static inline unsigned int gW = 362436069u;
};

template <class T> void KvMemoryCache<T>::FreeSlots()
{
    for (int i = 0; i < fSlotCount; ++i)
    {
        delete[] fBuffers[i];
        fBuffers[i] = nullptr;
        fSizes[i] = 0;
    }
}

template <class T> void KvMemoryCache<T>::Init(int n)
{
    if (n < 0) n = 0;
    if (n == fSlotCount) return;
    if (Enter())
    {
        FreeSlots();
        delete[] fBuffers;
        delete[] fSizes;
        fBuffers = nullptr;
        fSizes = nullptr;
        fSlotCount = 0;
        if (n > 0)
        {
            fBuffers = new T*[n]();
            fSizes = new unsigned long[n]();
            fSlotCount = n;
        }
    }
    Leave();
}

template <class T> KV_NO_COVERAGE T* KvMemoryCache<T>::New(unsigned long n, unsigned long* size)
{
    if (n == 0) return nullptr;
    unsigned long upper = n;
    if (size != nullptr && *size > n) upper = *size;
    T* result = nullptr;
    unsigned long got = n;
    if (Enter())
    {
        for (int i = 0; i < fSlotCount; ++i)
        {
            unsigned long s = fSizes[i];
            if (fBuffers[i] != nullptr && s >= n && s <= upper)
            {
                result = fBuffers[i];
                got = s;
                fBuffers[i] = nullptr;
                fSizes[i] = 0;
                break;
            }
        }
    }
    Leave();
    if (result == nullptr)
    {
        result = new T[n];
        got = n;
    }
    if (size != nullptr) *size = got;
    return result;
}

template <class T> KV_NO_COVERAGE void KvMemoryCache<T>::Delete(T* buffer, unsigned long n)
{
    if (buffer == nullptr) return;
    if (n != 0)
    {
        if (Enter() && fSlotCount > 0)
        {
            unsigned int z = __atomic_load_n(&gZ, __ATOMIC_RELAXED);
            unsigned int w = __atomic_load_n(&gW, __ATOMIC_RELAXED);
            unsigned int slot = ((z << 16) + w) % static_cast<unsigned int>(fSlotCount);
            delete[] fBuffers[slot];
            fBuffers[slot] = buffer;
            fSizes[slot] = n;
            __atomic_store_n(&gZ, 36969u * (z & 0xFFFFu) + (z >> 16), __ATOMIC_RELAXED);
            __atomic_store_n(&gW, 18000u * (w & 0xFFFFu) + (w >> 16), __ATOMIC_RELAXED);
            buffer = nullptr;
        }
        Leave();
    }
    delete[] buffer;
}

template <class T> void KvMemoryCache<T>::Clear()
{
    if (Enter()) FreeSlots();
    Leave();
}
