// Grid-point placement on the 1617 IT8.7/4 CMYK patches: the chart-driven nodes of a
// 17-point grid (histogram, pooling, merging, filling, thinning) and the input curves of
// a LUT scaled to them.

#include <benchmark/benchmark.h>

#include "Kaleidon/Model/KvLinearizeGridPoints.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVectorLinearization.h"

namespace file_bench_gridpoints
{

namespace
{
void BM_GridPointsFromChart(benchmark::State& state)
{
    const KvMatrix chart = KvGetReference(31, nullptr);
    for (auto _ : state)
    {
        KvLinearizeGridPoints g;
        g.Init(17, chart, 1);
        benchmark::DoNotOptimize(g.GetGridPoints(3)[8]);
    }
    state.counters["patches"] = chart.Width();
}
BENCHMARK(BM_GridPointsFromChart)->Unit(benchmark::kMicrosecond);

void BM_GridPointsCurves(benchmark::State& state)
{
    KvLinearizeGridPoints g;
    g.Init(17, KvGetReference(31, nullptr), 1);
    for (auto _ : state)
    {
        KvColorLinearization lin('CMYK');
        for (int i = 0; i < 4; ++i)
            lin.GetCurve(i).SetCurve(1.8);
        g.ScaleLinearization2Grid(lin);
        benchmark::DoNotOptimize(lin.GetCurve(0).Linearize(0.5));
    }
}
BENCHMARK(BM_GridPointsCurves)->Unit(benchmark::kMicrosecond);
} // namespace

} // namespace file_bench_gridpoints
