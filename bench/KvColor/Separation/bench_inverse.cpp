// Inverse colour transform: 10^4 Lab targets (in the gamut of the analytic printer, made
// from a spread of CMYK colours) inverted by pattern search through the analytic CMYK
// model; the per-grid-point work of a printer B2A table without a baked link table.
// Also the device compression and the extrapolation around a device model.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "../../../tests/support/AnalyticDeviceModels.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvDeviceCompression.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_inverse
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
constexpr int kTargets = 10000;

// Lab targets of CMYK colours spread over the device cube in a fixed order.
KvMatrix LabTargets(AnalyticCMYKModel& model, int n)
{
    KvMatrix m(3, n, KvSig("Lab "));
    for (int i = 0; i < n; ++i)
    {
        const KvVector cmyk(4, kCMYK, 100.0 * ((i * 7919LL) % n) / n,
                            100.0 * ((i * 104729LL) % n) / n, 100.0 * i / n,
                            60.0 * ((i * 31LL) % n) / n);
        const KvVector lab = model.Transform(cmyk);
        for (int r = 0; r < 3; ++r)
            m(r, i) = lab[r];
    }
    return m;
}
} // namespace

static void BM_Inverse_AnalyticCMYK(benchmark::State& state)
{
    AnalyticCMYKModel* model = new AnalyticCMYKModel;
    KvInvColorTrafo inv;
    inv.SetRefTrafo(model, true);
    const KvMatrix targets = LabTargets(*model, kTargets);
    double worst = 0.0;
    for (auto _ : state)
    {
        worst = 0.0;
        for (int i = 0; i < kTargets; ++i)
        {
            const KvVector t(3, targets.GetType(), targets(0, i), targets(1, i), targets(2, i));
            benchmark::DoNotOptimize(inv.Transform(t));
            worst = std::max(worst, inv.GetError());
        }
    }
    state.counters["worst_dE"] = worst;
    state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_Inverse_AnalyticCMYK)->Unit(benchmark::kMillisecond);

static void BM_DeviceCompression_CMYK(benchmark::State& state)
{
    KvColorCompressionTrafo t(kCMYK, kCMYK);
    t.Init(8.0 / 255.0, 0);
    KvVector v(4, kCMYK, 10.0, 40.0, 70.0, 20.0);
    for (auto _ : state)
        for (int i = 0; i < kTargets; ++i)
        {
            v[0] = i % 101;
            benchmark::DoNotOptimize(t.Transform(v));
        }
    state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_DeviceCompression_CMYK)->Unit(benchmark::kMillisecond);

static void BM_Extrapolation_Radial(benchmark::State& state)
{
    KvExtrapolationTrafo t;
    t.SetTrafo(new AnalyticCMYKModel, true);
    t.SetMethod(5);
    KvVector v(4, kCMYK, 10.0, 40.0, 70.0, 20.0);
    for (auto _ : state)
        for (int i = 0; i < kTargets; ++i)
        {
            v[0] = -10.0 + (i % 121);
            benchmark::DoNotOptimize(t.Transform(v));
        }
    state.SetItemsProcessed(state.iterations() * kTargets);
}
BENCHMARK(BM_Extrapolation_Radial)->Unit(benchmark::kMillisecond);

} // namespace file_bench_inverse
