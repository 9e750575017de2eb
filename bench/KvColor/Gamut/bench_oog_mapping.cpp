// Out-of-gamut mapping: the set-up from the analytic printer (samples through the
// separation, a 9-point fitted table and the direction hull) and the mapping of Lab
// colours spread over and beyond its gamut, the per-grid-point work in front of every
// printer B2A table.

#include <benchmark/benchmark.h>

#include "../../../tests/support/AnalyticDeviceModels.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamutMapping.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_oog_mapping
{

namespace
{
const unsigned long kLab = KvSig("Lab ");
constexpr int kColours = 1000;

KvMatrix LabColours(int n)
{
    KvMatrix m(3, n, kLab);
    for (int i = 0; i < n; ++i)
    {
        m(0, i) = 100.0 * ((i * 7919LL) % n) / n;
        m(1, i) = 240.0 * ((i * 104729LL) % n) / n - 120.0;
        m(2, i) = 240.0 * i / n - 120.0;
    }
    return m;
}
} // namespace

static void BM_OOGMapping_Setup(benchmark::State& state)
{
    AnalyticCMYKModel model;
    KvGCRSeparation gcr(KvVector(), 2.0, 0.0, 100.0, 300.0);
    for (auto _ : state)
    {
        KvOOGMappingTrafo mapping(&model, &gcr, nullptr, 22);
        benchmark::DoNotOptimize(mapping.IsValid());
    }
}
BENCHMARK(BM_OOGMapping_Setup)->Unit(benchmark::kMillisecond);

static void BM_OOGMapping_Transform(benchmark::State& state)
{
    AnalyticCMYKModel model;
    KvGCRSeparation gcr(KvVector(), 2.0, 0.0, 100.0, 300.0);
    KvOOGMappingTrafo mapping(&model, &gcr, nullptr, 22);
    const KvMatrix colours = LabColours(kColours);
    for (auto _ : state)
        for (int i = 0; i < kColours; ++i)
            benchmark::DoNotOptimize(mapping.Transform(colours.GetColVector(i)));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_OOGMapping_Transform)->Unit(benchmark::kMillisecond);

} // namespace file_bench_oog_mapping
