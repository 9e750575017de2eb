// RGB colorant models and the real colour solid over many colours, as profile building
// and monitor calibration run them.

#include <benchmark/benchmark.h>

#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvRealColorTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_rgb_models
{

namespace
{
KvMatrix RGBColours(int n)
{
    KvMatrix m(3, n, KvSig("RGB "));
    for (int i = 0; i < n; ++i)
    {
        m(0, i) = (i * 37) % 256;
        m(1, i) = (i * 101) % 256;
        m(2, i) = (i * 7919) % 256;
    }
    return m;
}

// Lab colours on a coarse grid reaching far beyond the real solid.
KvMatrix LabColours(int n)
{
    KvMatrix m(3, n, KvSig("Lab "));
    for (int i = 0; i < n; ++i)
    {
        m(0, i) = (i * 13) % 101;
        m(1, i) = -150.0 + (i * 37) % 301;
        m(2, i) = -150.0 + (i * 7919) % 301;
    }
    return m;
}
} // namespace

static void BM_StandardRGB_RGB2XYZ(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const KvMatrix rgb = RGBColours(n);
    KvStandardRGBTrafo model(0, 0, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.ConvertMatrix(KvSig("XYZ "), rgb));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StandardRGB_RGB2XYZ)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_RealColor_Shrink(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const KvMatrix lab = LabColours(n);
    KvRealColorTrafo real;
    for (auto _ : state)
        benchmark::DoNotOptimize(real.TransformMatrix(lab, nullptr));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RealColor_Shrink)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace file_bench_rgb_models
