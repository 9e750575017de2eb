#include "KvMath/KvParallel.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvCpuQuota.h"
#include "KvMath/KvPerThread.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"
#include "KvTools/KvProgress.h"

namespace
{

constexpr const char* kSettingKey = "ParallelThreads";
constexpr const char* kEnvironmentName = "ORVIK_THREADS";
// While slices run, the calling thread looks at the finished slices this often
// (milliseconds) to report the points they reached.
constexpr long kProgressIntervalMs = 200;
// A profile's fits start hundreds of short loops one after the other. A worker that has
// ended its part of a loop looks for the next one this long before it sleeps, and the
// calling thread looks as long for the workers' last slices before it sleeps until they
// end: a loop that comes (or ends) meanwhile goes on without a wake-up through the
// kernel, which on a virtual machine costs tens of microseconds per sleeping thread.
// The look yields the core to any other thread that wants it.
constexpr auto kLookBeforeSleep = std::chrono::microseconds(100);

void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Calls done() until it answers true, for at most kLookBeforeSleep; true when it did.
template <class Done> bool LookBeforeSleep(Done&& done)
{
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i)
    {
        if (done()) return true;
        if (i % 64 == 0)
        {
            if (std::chrono::steady_clock::now() - start >= kLookBeforeSleep) return done();
            std::this_thread::yield();
        }
        else
            Relax();
    }
}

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

// Counts the forks this process comes from (in the child's copy of the counter): a loop
// that finds it changed since its start runs in a child of the process that started it.
std::atomic<unsigned long> gForkCount{0};

// What became of a slice of a loop on the workers, so that a forked child knows which
// slices its parent's workers ended before the fork.
enum SliceState : unsigned char
{
    kSliceOpen = 0,   // not started, or started and not ended
    kSliceDone = 1,   // the body returned
    kSliceFailed = 2, // the body threw, and its error is recorded
};

// One loop handed to the pool. The caller and the workers that join it share it: a
// worker that wakes after the last slice was taken still looks at it, so it lives until
// the last of them lets go.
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
    // For a loop on the workers: each slice's SliceState, and the fork count at its start.
    std::unique_ptr<std::atomic<unsigned char>[]> states;
    unsigned long forks = 0;
    // A loop's own locks: a child never joins a loop of its parent, and the thread that
    // goes on with one there makes this one anew (TakeOverInChild).
    // fork: a loop's own locks (above).
    std::mutex errorMutex;
    long errorSlice = LONG_MAX;
    std::exception_ptr error;
    // The caller sleeps on this until every slice has finished.
    std::mutex doneMutex;  // fork: a loop's own (above)
    std::condition_variable done;

    void Fail(long slice, std::exception_ptr e)
    {
        // fork: a loop's own, never taken by a fork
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

    // Runs one slice; false when there is none left to start. The body is touched only
    // for a slice below the count of slices, so a late worker never reaches a body that
    // has gone with its caller.
    bool RunOne()
    {
        const long slice = next.fetch_add(1);
        if (slice >= slices) return false;
        if (slice < limit.load()) Run(slice);
        if (finished.fetch_add(1) + 1 == slices)
        {
            // Under the mutex: the caller cannot miss the wake between its test and its
            // sleep.
            // fork: a loop's own, never taken by a fork
            std::lock_guard<std::mutex> guard(doneMutex);
            done.notify_all();
        }
        return true;
    }

    // The body over one slice, its end noted in states (the results written before).
    void Run(long slice)
    {
        const long begin = slice * grain;
        const long end = std::min(count, begin + grain);
        unsigned char state = kSliceDone;
        try
        {
            (*body)(begin, end);
        }
        catch (...)
        {
            Fail(slice, std::current_exception());
            state = kSliceFailed;
        }
        if (states) states[slice].store(state, std::memory_order_release);
    }

    bool AllFinished() const { return finished.load() == slices; }

    // True in a child forked since the loop was handed to the workers: they are not there.
    bool Forked() const { return states && gForkCount.load(std::memory_order_acquire) != forks; }

    // Waits until every slice has finished, at most ms milliseconds (below 0: as long as
    // it takes); true when they have.
    bool WaitAllFinished(long ms)
    {
        if (ms < 0 && LookBeforeSleep([this] { return AllFinished(); })) return true;
        // fork: a loop's own, never taken by a fork
        std::unique_lock<std::mutex> lock(doneMutex);
        auto all = [this] { return AllFinished(); };
        if (ms < 0)
        {
            done.wait(lock, all);
            return true;
        }
        return done.wait_for(lock, std::chrono::milliseconds(ms), all);
    }

    // In a child forked while the loop ran on the workers, on the thread that started it
    // (the only one there): the slices the parent's workers held at the fork never end
    // here. Runs on this thread, in order, every slice not known to have ended, and each
    // that failed when one may not have ended (its error may have been half recorded at
    // the fork), calling report after each; the loop then ends as on one thread. Nothing
    // runs after a cancel. A body that may not run a slice again (KvSliceRuns::kOnce)
    // with a slice not known to have ended: KvError 67.
    template <class Report> void TakeOverInChild(bool rerunnable, bool cancelled, Report&& report)
    {
        // A worker may have held it at the fork. The wake (doneMutex, done) is not used
        // here: nobody is left to wait for.
        ::new (static_cast<void*>(&errorMutex)) std::mutex();
        const long claimed = std::min(next.exchange(slices), slices);
        if (cancelled) return;
        // Open slices at or above the limit were passed over, or do not count: a slice
        // below them failed, and its error is recorded whole (before the limit fell).
        const long below = std::min(claimed, limit.load());
        long ended = 0;
        bool open = false;
        for (long s = 0; s < slices; ++s)
        {
            if (states[s].load(std::memory_order_acquire) != kSliceOpen)
                ++ended;
            else if (s < below)
                open = true;
        }
        if (open)
        {
            if (!rerunnable)
                throw KvError(67,
                              "a process forked while a loop ran on several threads cannot "
                              "finish it: its parent's workers held slices at the fork that "
                              "may not run twice",
                              __FILE__, __LINE__);
            // The record starts afresh (the old one may be torn; it is left, not freed).
            ::new (static_cast<void*>(&error)) std::exception_ptr();
            errorSlice = LONG_MAX;
            limit.store(LONG_MAX);
        }
        for (long s = 0; s < slices && s < limit.load(); ++s)
        {
            const unsigned char state = states[s].load(std::memory_order_acquire);
            if (state == kSliceDone || (state == kSliceFailed && !open)) continue;
            Run(s);
            if (state == kSliceOpen) ++ended;
            finished.store(ended);
            report();
        }
        if (!error) finished.store(slices);
    }

    // The slices this thread takes as a part of the loop, marked as such.
    void RunSlices()
    {
        EnterLoop();
        tInSlice = true;
        while (RunOne())
        {
        }
        tInSlice = false;
        DropThreadSlots();
        LeaveLoop();
    }
};

// The cores this process may run on now (at least 1): those of its affinity mask, at
// most the cores' worth of time its control group's CPU quota grants.
int Cores()
{
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cores = CPU_COUNT(&set);
#endif
    const int quota = KvCpuQuotaCores();
    return quota > 0 ? std::min(cores, quota) : cores;
}

// What a loop finds at its start, the one thing that decides whether it may hand slices
// to the workers:
// - kRunning: the workers are there (or are made on first use).
// - kExiting: the process has begun to exit. The workers are never stopped (a loop on
//   another thread may still wait for one), but no loop hands them work any more.
// - kForkedChild: a child forked from a process whose workers had started; it has none
//   of them, only their traces in the copied memory, which it leaves alone.
// In the last two every loop runs on the thread that starts it.
enum class PoolState
{
    kRunning,
    kExiting,
    kForkedChild
};
std::atomic<PoolState> gState{PoolState::kRunning};

bool PoolRuns()
{
    return gState.load(std::memory_order_acquire) == PoolState::kRunning;
}

// The workers, made on first use and never destroyed: a loop that runs on another
// thread while the process exits keeps its workers, and nothing waits for a thread that
// is gone. One loop uses them at a time; a loop started while another runs (from a
// second thread) runs on the thread that started it. A worker without work sleeps on
// the wake condition; it takes no core.
class Pool
{
public:
    std::mutex& LoopMutex() { return mLoopMutex; }

    // Hands job to helpers workers (the loop mutex held), which join it as they wake.
    // Only the helpers are woken, each on its own condition and after the mutex is let
    // go, and the caller wakes only the first: worker i wakes workers 2i + 1 and 2i + 2
    // of the loop as it joins it (WakeNext), so the calling thread, whose slices and the
    // serial work after the loop wait for it, makes one wake-up call instead of one per
    // helper. A worker the loop does not use sleeps on. A helper that is not woken
    // (its waker was still in the loop before) leaves its slices to the others.
    void Start(const std::shared_ptr<Job>& job, int helpers)
    {
        {
            const KvForkLockGuard<std::mutex> guard(mMutex);
            // Detached: nothing ever joins a worker.
            for (; mThreads < helpers; ++mThreads)
                std::thread([this, index = mThreads] { Work(index); }).detach();
            mJob = job;
            mHelpers = helpers;
            ++mGeneration;
            mPublished.store(mGeneration, std::memory_order_release);
        }
        if (helpers > 0) mWake[0].notify_one();
    }

    // Around fork() (one of the engine's process-wide locks, KvSystem/KvForkLocks.h): the
    // forking thread holds the pool's mutex, so that no other thread is halfway through
    // making a worker; a child of a process with workers runs its loops alone.
    static void BeforeFork(void*) { ThePoolIfMade()->mMutex.lock(); }
    static void AfterForkInParent(void*) { ThePoolIfMade()->mMutex.unlock(); }
    static void AfterForkInChild(void*)
    {
        gForkCount.fetch_add(1, std::memory_order_release);
        Pool* pool = ThePoolIfMade();
        if (pool->mThreads > 0) gState.store(PoolState::kForkedChild, std::memory_order_release);
        ::new (static_cast<void*>(&pool->mMutex)) std::mutex();
    }

    static Pool* ThePoolIfMade() { return sPool; }

    static Pool& ThePool()
    {
        // Under a build lock rather than a guarded static: a child forked while another
        // thread was making the pool makes its own instead of waiting for that thread.
        static Pool* published = nullptr;
        static int lockCounter = 0;
        return KvBuildOnce(published, lockCounter,
                           []
                           {
                               Pool* pool = new Pool();
                               __atomic_store_n(&sPool, pool, __ATOMIC_RELEASE);
                               KvRegisterForkLock(kKvForkRankParallelPool, pool, &BeforeFork,
                                                  &AfterForkInParent, &AfterForkInChild);
                               // fork: made before every fork (kPoolBeforeFork), never in a child
                               std::atexit([] { gState.store(PoolState::kExiting, std::memory_order_release); });
                               return pool;
                           });
    }

private:
    Pool() = default;

    void Work(int index)
    {
        unsigned long seen = 0;
        KvForkLockHeld held;
        // fork: counted by held (waits included), not while a job runs
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mWake[index].wait(lock, [&] { return mGeneration != seen; });
            seen = mGeneration;
            if (index >= mHelpers || mJob == nullptr) continue;
            std::shared_ptr<Job> job = mJob;
            const int helpers = mHelpers;
            lock.unlock();
            held.Leave();
            WakeNext(index, helpers);
            job->RunSlices();
            job.reset();
            // The next loop, if it comes soon, is taken up without sleeping (the wait
            // below then returns at once).
            LookBeforeSleep([&] { return mPublished.load(std::memory_order_acquire) != seen; });
            held.Enter();
            lock.lock();
        }
    }

    // The workers that worker index wakes for a loop of helpers workers.
    void WakeNext(int index, int helpers)
    {
        for (int next : {2 * index + 1, 2 * index + 2})
            if (next < helpers) mWake[next].notify_one();
    }

    static inline Pool* sPool = nullptr;

    // fork: only tried, never waited for (and a forked child runs its loops alone).
    std::mutex mLoopMutex;
    // Guards the job, the helper count, the generation and the worker count.
    // fork: taken and made free by the pool's own handlers (BeforeFork).
    std::mutex mMutex;
    // One per worker (a worker's index is below the most threads a loop uses).
    // fork: only the workers wait on them, and a forked child has none.
    std::condition_variable mWake[kKvParallelMaxThreads];
    int mThreads = 0;
    std::shared_ptr<Job> mJob;
    int mHelpers = 0;
    unsigned long mGeneration = 0;
    // mGeneration as last set, for workers that look for a new loop without the mutex.
    std::atomic<unsigned long> mPublished{0};
};

// The pool (without workers: they come with the first loop) is made before every fork, so
// that a forked child never makes it: its exit handler would be registered there, and
// libc's list of exit handlers has a lock that a thread of the caller may hold at the
// fork and that libc does not make free in the child.
const bool kPoolBeforeFork = KvRegisterForkStatic([] { (void)Pool::ThePool(); });

// Set while the calling thread holds the pool for a loop it started (also while it
// reports progress): a loop it starts meanwhile (from a progress callback) is nested.
thread_local bool tHoldsPool = false;

// Whether a loop started now on this thread is nested in another: it runs here.
bool Nested()
{
    return tInSlice || tHoldsPool;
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

namespace
{

// A hash of the value of ORVIK_THREADS last read (0: unset or empty), so that a value
// that is not used as written is named once, not at every loop.
std::atomic<unsigned long long> gLastEnvironment{0};

unsigned long long HashOf(const char* text)
{
    unsigned long long h = 1469598103934665603ull;
    for (; *text != '\0'; ++text)
        h = (h ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
    return h | 1;
}

// The count ORVIK_THREADS asks for: a whole number above 0, blanks around it aside; 0
// for any other value.
long ThreadsOfText(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // Blanks after the number count for nothing, as strtol lets those before it pass.
    const char* rest = end;
    while (*rest != '\0' && std::isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    if (end == text || *rest != '\0' || n <= 0) return 0;
    return errno == ERANGE ? LONG_MAX : n;
}

} // namespace

int KvParallelThreadCount()
{
    if (!PoolRuns() || Nested()) return 1;
    const int setting = KvGetParallelThreads();
    if (setting > 0) return ClampThreads(setting);
    const char* text = std::getenv(kEnvironmentName);
    if (text == nullptr || *text == '\0')
    {
        // Empty counts as unset, as the scripts take an empty JOBS.
        gLastEnvironment.store(0, std::memory_order_relaxed);
        return ClampThreads(Cores());
    }
    const long n = ThreadsOfText(text);
    const int threads = ClampThreads(n > 0 ? n : Cores());
    const unsigned long long hash = HashOf(text);
    const bool changed = gLastEnvironment.load(std::memory_order_relaxed) != hash &&
                         gLastEnvironment.exchange(hash, std::memory_order_relaxed) != hash;
    if (changed && (n <= 0 || n > kKvParallelMaxThreads))
    {
        // Named once for each new value, as the scripts name a JOBS they cannot use.
        char line[192];
        if (n <= 0)
            std::snprintf(line, sizeof line, "%s=\"%.60s\" is not a positive whole number; using %d threads",
                          kEnvironmentName, text, threads);
        else
            std::snprintf(line, sizeof line, "%s=\"%.60s\" is above %d; using %d threads", kEnvironmentName,
                          text, kKvParallelMaxThreads, threads);
        KvError::TraceText(line);
    }
    return threads;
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

bool KvInLoopSlice()
{
    return tInSlice || tInSerialSlice;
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
                   KvProgress* progress, KvSliceRuns runs)
{
    // A loop inside a slice of another runs on that slice's thread and reports nothing:
    // progress comes from the thread that started the outer loop. One started from a
    // progress report of a loop this thread runs on the pool runs here too.
    if (tInSlice || tInSerialSlice) progress = nullptr;
    if (count > 0)
    {
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->count = count;
        job->grain = std::max(grain, 1L);
        job->slices = (count - 1) / job->grain + 1;

        // 1 when nested, after fork or at exit.
        const int threads = KvParallelThreadCount();
        const int helpers = static_cast<int>(std::min<long>(threads - 1, job->slices - 1));
        // fork: the loop mutex is never taken by a fork
        std::unique_lock<std::mutex> loop;
        bool started = false;
        if (helpers >= 1)
        {
            Pool& pool = Pool::ThePool();
            // fork: never taken by a fork (above)
            loop = std::unique_lock<std::mutex>(pool.LoopMutex(), std::try_to_lock);
            if (loop.owns_lock())
            {
                try
                {
                    // Before the workers see the job: every slice open.
                    job->states.reset(new std::atomic<unsigned char>[static_cast<size_t>(job->slices)]());
                    job->forks = gForkCount.load(std::memory_order_acquire);
                    pool.Start(job, helpers);
                    started = true;
                }
                catch (const std::system_error&)
                {
                    // No thread to be had: the loop runs here.
                    loop.unlock();
                }
            }
        }
        // The points of the loop's progress are reported in order from this thread
        // whatever the number of threads: the reports depend only on the slice count.
        KvLoopProgress points(progress, job->slices);
        if (!started)
        {
            RunSerial(*job, points);
        }
        else
        {
            struct Holding
            {
                Holding() { tHoldsPool = true; }
                ~Holding() { tHoldsPool = false; }
            } holding;
            std::exception_ptr cancelled;
            auto report = [&]
            {
                if (progress == nullptr || cancelled) return;
                try
                {
                    points.Reached(job->finished.load());
                }
                catch (...)
                {
                    // A cancelled job: no slice starts any more.
                    cancelled = std::current_exception();
                    job->limit.store(0);
                }
            };
            // A fork on this thread (from a progress report, or from a slice's body) leaves
            // the child without the workers: from then on the loop is this thread's alone.
            EnterLoop();
            tInSlice = true;
            while (!job->Forked() && job->RunOne())
            {
                tInSlice = false;
                report();
                tInSlice = true;
            }
            tInSlice = false;
            DropThreadSlots();
            LeaveLoop();
            // The caller sleeps until the slices the workers took have finished, and
            // keeps reporting meanwhile. A worker that wakes later finds none left.
            if (!job->Forked())
            {
                if (progress == nullptr)
                    job->WaitAllFinished(-1);
                else
                    while (!job->WaitAllFinished(kProgressIntervalMs / 4))
                    {
                        report();
                        if (job->Forked()) break;
                    }
            }
            if (job->Forked())
            {
                // This thread's part in the loop again, as for its own slices above.
                struct Part
                {
                    Part()
                    {
                        EnterLoop();
                        tInSlice = true;
                    }
                    ~Part()
                    {
                        tInSlice = false;
                        DropThreadSlots();
                        LeaveLoop();
                    }
                } part;
                job->TakeOverInChild(runs == KvSliceRuns::kAgain, cancelled != nullptr,
                                     [&]
                                     {
                                         tInSlice = false;
                                         report();
                                         tInSlice = true;
                                     });
            }
            // Every slice has ended: the points not reported yet, as on one thread.
            if (!job->error) report();
            loop.unlock();
            if (cancelled) std::rethrow_exception(cancelled);
        }
        if (job->error) std::rethrow_exception(job->error);
    }
    if (progress != nullptr) progress->DoProgress(1.0);
}
