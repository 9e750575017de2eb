// Colour differences of many colour pairs, as profile tests grade them.

#include <benchmark/benchmark.h>

#include "KvColor/KvColorDifference.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_difference
{

namespace
{
// n CIELAB colours spread over the gamut; shift moves every colour a little, so the
// second set lies at small distances from the first.
KvMatrix LabColours(int n, double shift)
{
    KvMatrix m(3, n, 'Lab ');
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / n;
        m(0, i) = 5.0 + 90.0 * t + shift;
        m(1, i) = -80.0 + 160.0 * ((i * 7919LL) % n) / n - shift;
        m(2, i) = -80.0 + 160.0 * ((i * 104729LL) % n) / n + 0.5 * shift;
    }
    return m;
}
} // namespace

static void BM_DeltaE2000Matrix(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const KvMatrix a = LabColours(n, 0.0);
    const KvMatrix b = LabColours(n, 1.5);
    const KvColorDifference metric(KvColorDifference::kDeltaE2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(metric.DeltaMatrix(a, b));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DeltaE2000Matrix)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_DeltaE2000Pair(benchmark::State& state)
{
    const KvVector a(3, 'Lab ', 50.0, 2.6772, -79.7751);
    const KvVector b(3, 'Lab ', 50.0, 0.0, -82.7485);
    const KvColorDifference metric(KvColorDifference::kDeltaE2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(metric.Delta(a, b));
}
BENCHMARK(BM_DeltaE2000Pair);

} // namespace file_bench_difference
