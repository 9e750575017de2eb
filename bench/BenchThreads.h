// Shared by the benchmarks that run once per thread count.
#pragma once

#include <benchmark/benchmark.h>

#include "KvMath/KvParallel.h"

// Pins the engine's thread count to the benchmark's argument (0: the environment or the
// hardware) for its run, prints the count used, and puts the setting back after it. The
// load average beside it comes from the reporter of bench/BenchMain.cpp.
struct BenchThreads
{
    explicit BenchThreads(benchmark::State& state) : saved(KvGetParallelThreads())
    {
        KvSetParallelThreads(static_cast<int>(state.range(0)));
        state.counters["threads"] = KvParallelThreadCount();
    }
    ~BenchThreads() { KvSetParallelThreads(saved); }
    int saved;
};
