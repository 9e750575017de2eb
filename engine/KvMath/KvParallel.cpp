#include "KvMath/KvParallel.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "KvData/KvGlobalData.h"
#include "KvMath/KvPerThread.h"
#include "KvTools/KvProgress.h"

namespace
{

constexpr const char* kSettingKey = "ParallelThreads";
constexpr const char* kEnvironmentName = "ORVIK_THREADS";
// While slices run, the calling thread looks at the finished slices this often
// (milliseconds) to report the points they reached.
constexpr long kProgressIntervalMs = 200;

thread_local bool tInSlice = false;
// True while this thread runs a slice of a loop on one thread: loops started inside it
// report nothing, as they do inside a slice on several threads.
thread_local bool tInSerialSlice = false;
// This thread's part in the loop it runs slices of (KvSliceOwner), 0 outside a loop.
thread_local unsigned long long tOwner = 0;
std::atomic<unsigned long long> gOwnerSerial{0};

// Marks the calling thread as a part of a loop (a new owner number) or as none.
void EnterLoop()
{
    tOwner = gOwnerSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

void LeaveLoop()
{
    tOwner = 0;
}

// The per-thread copies of KvPerThread values made while this thread runs slices of one
// loop; dropped when the thread leaves the loop.
thread_local std::unordered_map<unsigned long long, KvThreadSlot*>* tSlots = nullptr;

// The last slots looked up, by the low bits of their serial: a search reads the same few
// values very often. Entries point into tSlots (whose elements never move).
constexpr unsigned kSlotCacheSize = 64;
struct SlotCache
{
    unsigned long long serial[kSlotCacheSize] = {};
    KvThreadSlot** slot[kSlotCacheSize] = {};
};
thread_local SlotCache tSlotCache;

std::atomic<unsigned long long> gSlotSerial{0};

void DropThreadSlots()
{
    if (tSlots == nullptr) return;
    for (auto& entry : *tSlots)
        delete entry.second;
    delete tSlots;
    tSlots = nullptr;
    tSlotCache = SlotCache();
}

int ClampThreads(long n)
{
    return static_cast<int>(std::clamp<long>(n, 1, kKvParallelMaxThreads));
}

// One loop handed to the pool.
struct Job
{
    const std::function<void(long, long)>* body = nullptr;
    long count = 0;
    long grain = 1;
    long slices = 0;
    std::atomic<long> next{0};
    // Slices at or above the limit do not start: the first failing slice (or 0 on
    // cancel) lowers it.
    std::atomic<long> limit{LONG_MAX};
    std::atomic<long> finished{0};
    std::mutex errorMutex;
    long errorSlice = LONG_MAX;
    std::exception_ptr error;

    void Fail(long slice, std::exception_ptr e)
    {
        std::lock_guard<std::mutex> guard(errorMutex);
        if (slice < errorSlice)
        {
            errorSlice = slice;
            error = e;
        }
        long current = limit.load();
        while (slice < current && !limit.compare_exchange_weak(current, slice))
        {
        }
    }

    // Runs one slice; false when there is none left to start.
    bool RunOne()
    {
        const long slice = next.fetch_add(1);
        if (slice >= slices) return false;
        if (slice < limit.load())
        {
            const long begin = slice * grain;
            const long end = std::min(count, begin + grain);
            try
            {
                (*body)(begin, end);
            }
            catch (...)
            {
                Fail(slice, std::current_exception());
            }
        }
        finished.fetch_add(1);
        return true;
    }
};

// The cores this process may run on (at least 1).
int Cores()
{
    static const int cores = []
    {
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return CPU_COUNT(&set);
#endif
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return cores;
}

// Waits up to kSpinMicros for done() to answer true without giving up the core: loops
// follow each other closely (a table fit runs dozens of short ones), and a thread put to
// sleep costs the one that wakes it a system call per thread and itself the time to be
// scheduled again, often more than a short loop takes. True when done() answered true.
constexpr long kSpinMicros = 1000;

template <class Done>
bool SpinUntil(Done done)
{
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i)
    {
        if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
        if (i % 256 == 0)
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::microseconds(kSpinMicros))
                return false;
            std::this_thread::yield();
        }
    }
}

// The workers, made on first use and kept for the life of the process. One loop uses
// them at a time; a loop started while another runs (from a second thread) runs on the
// thread that started it. A worker that ends its part of a loop waits a moment for the
// next before it sleeps.
class Pool
{
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        for (std::thread& t : mThreads)
            t.join();
    }

    std::mutex& LoopMutex() { return mLoopMutex; }

    // Hands job to helpers workers (the loop mutex held), which join it as they wake.
    void Start(Job* job, int helpers)
    {
        std::lock_guard<std::mutex> guard(mMutex);
        while (static_cast<int>(mThreads.size()) < helpers)
            mThreads.emplace_back([this, index = static_cast<int>(mThreads.size())]
                                  { Work(index); });
        mJob = job;
        mHelpers = helpers;
        mBusy = helpers;
        // More threads than cores (a pinned count): a waiting thread would take the core
        // of one that works.
        mSpin = helpers < Cores();
        mGeneration.fetch_add(1);
        mWake.notify_all();
    }

    // Waits until every helper has left the job, at most ms milliseconds (below 0: as
    // long as it takes); true when they have (the loop mutex held).
    bool WaitIdle(long ms)
    {
        if (mSpin) SpinUntil([this] { return mBusy.load() == 0; });
        std::unique_lock<std::mutex> lock(mMutex);
        auto idle = [this] { return mBusy.load() == 0; };
        if (ms < 0)
            mIdle.wait(lock, idle);
        else if (!mIdle.wait_for(lock, std::chrono::milliseconds(ms), idle))
            return false;
        mJob = nullptr;
        return true;
    }

private:
    void Work(int index)
    {
        unsigned long seen = 0;
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            auto posted = [&] { return mStop.load() || mGeneration.load() != seen; };
            if (!posted())
            {
                if (mSpin)
                {
                    lock.unlock();
                    SpinUntil(posted);
                    lock.lock();
                }
                mWake.wait(lock, posted);
            }
            if (mStop) return;
            seen = mGeneration.load();
            if (index >= mHelpers || mJob == nullptr) continue;
            Job* job = mJob;
            lock.unlock();
            EnterLoop();
            tInSlice = true;
            while (job->RunOne())
            {
            }
            tInSlice = false;
            DropThreadSlots();
            LeaveLoop();
            lock.lock();
            if (mBusy.fetch_sub(1) == 1) mIdle.notify_all();
        }
    }

    std::mutex mLoopMutex;
    // Guards the job, the helper count and the waits; the generation, the busy count and
    // the stop flag change under it too, and are atomic for the waits that spin.
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::vector<std::thread> mThreads;
    Job* mJob = nullptr;
    int mHelpers = 0;
    std::atomic<int> mBusy{0};
    std::atomic<unsigned long> mGeneration{0};
    std::atomic<bool> mStop{false};
    bool mSpin = false;
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

// The loop on the calling thread alone: the same slices in order, the same reports.
void RunSerial(Job& job, KvLoopProgress& report)
{
    for (;;)
    {
        const bool outer = tInSerialSlice;
        tInSerialSlice = true;
        const bool ran = job.RunOne();
        tInSerialSlice = outer;
        if (!ran || job.limit.load() != LONG_MAX) break;
        report.Reached(job.finished.load());
    }
}

} // namespace

int KvParallelThreadCount()
{
    const int setting = KvGetParallelThreads();
    if (setting > 0) return ClampThreads(setting);
    if (const char* text = std::getenv(kEnvironmentName); text != nullptr && *text != '\0')
    {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n > 0) return ClampThreads(n);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return ClampThreads(hardware > 0 ? static_cast<long>(hardware) : 1L);
}

void KvSetParallelThreads(int threads)
{
    KvGlobalData::SetInt(kSettingKey, std::max(threads, 0));
}

int KvGetParallelThreads()
{
    return KvGlobalData::GetInt(kSettingKey, 0, false);
}

bool KvInParallelSlice()
{
    return tInSlice;
}

unsigned long long KvSliceOwner()
{
    return tInSlice ? tOwner : 0;
}

unsigned long long KvNewThreadSlotSerial()
{
    return gSlotSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

KvThreadSlot*& KvThreadSlotOf(unsigned long long serial)
{
    // Serials start at 1: an empty cache entry never matches.
    const unsigned i = static_cast<unsigned>(serial % kSlotCacheSize);
    if (tSlotCache.serial[i] == serial) return *tSlotCache.slot[i];
    if (tSlots == nullptr) tSlots = new std::unordered_map<unsigned long long, KvThreadSlot*>();
    KvThreadSlot*& slot = (*tSlots)[serial];
    tSlotCache.serial[i] = serial;
    tSlotCache.slot[i] = &slot;
    return slot;
}

void KvDropThreadSlot(unsigned long long serial)
{
    if (tSlots == nullptr) return;
    const auto found = tSlots->find(serial);
    if (found == tSlots->end()) return;
    KvThreadSlot* slot = found->second;
    tSlots->erase(found);
    delete slot;
    const unsigned i = static_cast<unsigned>(serial % kSlotCacheSize);
    if (tSlotCache.serial[i] == serial) tSlotCache.serial[i] = 0;
}

void KvParallelFor(long count, long grain, const std::function<void(long begin, long end)>& body,
                   KvProgress* progress)
{
    // A loop inside a slice of another runs on that slice's thread and reports nothing:
    // progress comes from the thread that started the outer loop.
    if (tInSlice || tInSerialSlice) progress = nullptr;
    if (count > 0)
    {
        Job job;
        job.body = &body;
        job.count = count;
        job.grain = std::max(grain, 1L);
        job.slices = (count - 1) / job.grain + 1;

        const int threads = tInSlice ? 1 : KvParallelThreadCount();
        const int helpers = static_cast<int>(std::min<long>(threads - 1, job.slices - 1));
        Pool& pool = ThePool();
        std::unique_lock<std::mutex> loop(pool.LoopMutex(), std::defer_lock);
        bool started = false;
        if (helpers >= 1 && loop.try_lock())
        {
            try
            {
                pool.Start(&job, helpers);
                started = true;
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the loop runs here.
            }
        }
        // The points of the loop's progress are reported in order from this thread
        // whatever the number of threads: the reports depend only on the slice count.
        KvLoopProgress points(progress, job.slices);
        if (!started)
        {
            RunSerial(job, points);
        }
        else
        {
            std::exception_ptr cancelled;
            auto report = [&]
            {
                if (progress == nullptr || cancelled) return;
                try
                {
                    points.Reached(job.finished.load());
                }
                catch (...)
                {
                    // A cancelled job: no slice starts any more.
                    cancelled = std::current_exception();
                    job.limit.store(0);
                }
            };
            EnterLoop();
            tInSlice = true;
            while (job.RunOne())
            {
                tInSlice = false;
                report();
                tInSlice = true;
            }
            tInSlice = false;
            DropThreadSlots();
            LeaveLoop();
            // The caller keeps reporting while the helpers end their slices.
            if (progress == nullptr)
                pool.WaitIdle(-1);
            else
                while (!pool.WaitIdle(kProgressIntervalMs / 4))
                    report();
            // Every slice has ended: the points not reported yet, as on one thread.
            if (!job.error) report();
            loop.unlock();
            if (cancelled) std::rethrow_exception(cancelled);
        }
        if (job.error) std::rethrow_exception(job.error);
    }
    if (progress != nullptr) progress->DoProgress(1.0);
}
