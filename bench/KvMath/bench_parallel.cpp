// The engine's thread count heads every run ("engine_threads" in the context lines), and
// the parallel loop's own cost: 4096 empty slices a loop, with one thread and with all.
//
//   build/rel/bench/orvik_bench --benchmark_filter=ParallelFor

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "KvMath/KvParallel.h"

namespace file_bench_parallel
{

namespace
{
const bool kContext = []
{
    benchmark::AddCustomContext("engine_threads", std::to_string(KvParallelThreadCount()));
    return true;
}();

void ParallelFor_EmptySlices(benchmark::State& state)
{
    const int savedThreads = KvGetParallelThreads();
    KvSetParallelThreads(static_cast<int>(state.range(0)));
    state.counters["threads"] = KvParallelThreadCount();
    std::atomic<long> sum{0};
    for (auto _ : state)
        KvParallelFor(
            4096, 1, [&](long begin, long) { sum.fetch_add(begin, std::memory_order_relaxed); },
            nullptr);
    benchmark::DoNotOptimize(sum.load());
    state.SetItemsProcessed(state.iterations() * 4096);
    KvSetParallelThreads(savedThreads);
}
BENCHMARK(ParallelFor_EmptySlices)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
} // namespace

} // namespace file_bench_parallel
