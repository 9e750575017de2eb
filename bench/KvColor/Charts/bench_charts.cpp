// Predefined and generated charts: the profile test and the printer-profile calculation
// ask for charts 31 (two chart texts parsed) and 9 (10000 random CMYK colours) on every
// profile, the gamut and separation code for surfaces and refined grids.
#include <benchmark/benchmark.h>

#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"

namespace file_bench_charts
{

static void BM_ReferenceChart(benchmark::State& state)
{
    const int chart = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(KvGetReference(chart, nullptr));
}
// IT8.7-4 (text), CMYK-Random, RGB-Grid-17, 7CLRTestGrid.
BENCHMARK(BM_ReferenceChart)->Arg(31)->Arg(9)->Arg(26)->Arg(38)->Unit(benchmark::kMillisecond);

static void BM_Surface17(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KvGetSurface(KvSig("RGB "), 17));
}
BENCHMARK(BM_Surface17)->Unit(benchmark::kMillisecond);

static void BM_DynamicGrid(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KvGetDynamicColorGrid(KvSig("CMYK"), 5));
}
BENCHMARK(BM_DynamicGrid)->Unit(benchmark::kMillisecond);

static void BM_SpreadRandomReference(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KvGetRandomReference(KvSig("RGB "), 200, 3, 0, 0));
}
BENCHMARK(BM_SpreadRandomReference)->Unit(benchmark::kMillisecond);

} // namespace file_bench_charts
