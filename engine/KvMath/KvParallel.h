#pragma once

#include <functional>

class KvProgress;

// The engine's one way to use several cores: a loop over the indices 0..count-1 cut
// into slices of a fixed size, run by a pool of worker threads made once per process.
//
// The cut depends only on count and the slice size, never on the number of threads, so
// a body that writes only the results of its own indices gives bit-identical results
// for every thread count. The body must not touch state another slice touches: a
// body that evaluates a transform shared by the slices needs one whose IsThreadSafe()
// answers true (its per-call state in KvPerThread), else one object per slice.
//
// Thread count: the engine setting "ParallelThreads" when above 0, else the environment
// variable ORVIK_THREADS when it holds a number above 0 (blanks around it aside), else
// the number of cores the process may run on (its affinity mask), at most its control
// group's CPU quota in whole cores (KvMath/KvCpuQuota.h); at most kKvParallelMaxThreads.
// A value of ORVIK_THREADS that is not used as written (not such a number, or above the
// most) is named in one trace line (KvError::TraceText) with the count used, once for
// each new value; an empty one counts as unset.
//
// The workers are made on first use and never stopped; one without work looks for the
// next loop for a tenth of a millisecond (yielding its core to any other thread), then
// sleeps until it comes. The calling thread waits for the workers' last slices alike. Whether a loop hands slices to them is decided at its start; it runs
// on the calling thread alone, with the same slices and results, when
// - it is nested: started inside a slice, or from a progress report of a loop that
//   the thread runs on the workers;
// - another thread's loop has the workers;
// - the process has begun to exit (a loop on another thread then still ends);
// - the process is a child forked after the workers started (it has none of them).

constexpr int kKvParallelMaxThreads = 64;

// Whether a slice of a loop may run again, after a part or all of it ran, with the same
// results. A slice runs again only in a child forked while the loop ran on the workers,
// from the thread that started it (a progress report, a callback in a slice): the
// parent's workers are not in the child, and a slice one of them held at the fork may
// have ended, or stopped anywhere. The child runs every such slice again on its own
// thread (the loop then ends as on one thread, with the same results), or refuses.
enum class KvSliceRuns
{
    kOnce,  // a body that reads what it wrote (updates values in place, appends to a
            // list): the child refuses to go on, with KvError 67, when a slice may not
            // have ended at the fork
    kAgain, // a body that computes what it writes only from what no slice of the loop
            // writes (and whose scratch is its own or KvPerThread)
};

// The number of threads a loop started now would use (1 or more): 1 when nested, at
// exit and in a forked child.
int KvParallelThreadCount();

// The engine setting that pins the thread count (0: environment or hardware). Kept in
// KvGlobalData under "ParallelThreads".
void KvSetParallelThreads(int threads);
int KvGetParallelThreads();

// Runs body(begin, end) for the slices [0, grain), [grain, 2 grain), ... of 0..count-1
// (grain below 1 counts as 1), the caller's thread taking slices too.
//
// Progress (may be null) is reported only from the calling thread: the fixed points of
// a KvLoopProgress over the slices, in order, as the finished slices reach them, then
// 1.0; the same reports for every thread count. Loops started inside a slice report
// nothing. A report that throws (a cancelled
// job) stops the loop: no further slice starts, the running ones end, and the report's
// KvError reaches the caller. A slice that throws stops the slices after it; the error
// of the first failing slice (in index order, as in a loop on one thread) reaches the
// caller unchanged.
void KvParallelFor(long count, long grain, const std::function<void(long begin, long end)>& body,
                   KvProgress* progress, KvSliceRuns runs = KvSliceRuns::kOnce);

// True while the calling thread runs a slice of a loop with more than one thread.
bool KvInParallelSlice();
// True while the calling thread runs a slice of any loop, on one thread or on several
// (a loop started there runs on that thread alone).
bool KvInLoopSlice();
