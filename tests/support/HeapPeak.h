// The most heap a piece of code holds at once, for tests that bound the memory of a
// reader by the size of its input. Counted through the address sanitizer's allocator
// hooks; without the sanitizer nothing is counted and the result is -1.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVIK_HEAP_PEAK 1
#endif
#endif
#if !defined(ORVIK_HEAP_PEAK) && defined(__SANITIZE_ADDRESS__)
#define ORVIK_HEAP_PEAK 1
#endif

#ifdef ORVIK_HEAP_PEAK
#include <sanitizer/allocator_interface.h>
#endif

namespace heappeak
{
#ifdef ORVIK_HEAP_PEAK
inline std::atomic<bool> gCounting{false};
inline std::atomic<size_t> gPeak{0};

inline void OnMalloc(const volatile void*, size_t)
{
    if (!gCounting.load(std::memory_order_relaxed)) return;
    const size_t now = __sanitizer_get_current_allocated_bytes();
    size_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now))
    {
    }
}

inline void OnFree(const volatile void*) {}
#endif

// The largest growth of the heap over its level at the start while fn runs, in bytes;
// -1 when the build has no allocator hooks.
template <class F> long long Growth(F&& fn)
{
#ifdef ORVIK_HEAP_PEAK
    static const bool installed = (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree), true);
    (void)installed;
    const size_t start = __sanitizer_get_current_allocated_bytes();
    gPeak = start;
    gCounting = true;
    try
    {
        fn();
    }
    catch (...)
    {
        gCounting = false;
        throw;
    }
    gCounting = false;
    return static_cast<long long>(gPeak.load()) - static_cast<long long>(start);
#else
    fn();
    return -1;
#endif
}
} // namespace heappeak
