// Spectral conversions run once per measured patch and per colour converted from a
// spectrum: reflectance to XYZ, status densities and the XYZ-to-emission iteration.
#include <benchmark/benchmark.h>

#include "KvColor/KvSpectral.h"

namespace file_bench_spectral
{

static KvVector TestRemission()
{
    KvVector r(kKvSpectrumDim, 'refl');
    for (int i = 0; i < kKvSpectrumDim; ++i)
        r(i) = 0.05 + 0.02 * i;
    return r;
}

static void BM_Remission2XYZ(benchmark::State& state)
{
    KvVector r = TestRemission();
    KvVector white = D50Emission();
    KvMatrix observer = Observer2Deg();
    for (auto _ : state)
        benchmark::DoNotOptimize(KvSpectralConversion::Remission2XYZ(r, white, observer));
}
BENCHMARK(BM_Remission2XYZ);

static void BM_Remission2DensityCMYK(benchmark::State& state)
{
    KvVector r = TestRemission();
    for (auto _ : state)
        benchmark::DoNotOptimize(KvSpectralConversion::Remission2DensityCMYK(r));
}
BENCHMARK(BM_Remission2DensityCMYK);

static void BM_XYZ2Emission(benchmark::State& state)
{
    KvVector xyz(3, 'XYZ ', 40.0, 35.0, 30.0);
    KvMatrix observer = Observer2Deg();
    for (auto _ : state)
        benchmark::DoNotOptimize(KvSpectralConversion::XYZ2Emission(xyz, observer));
}
BENCHMARK(BM_XYZ2Emission);

} // namespace file_bench_spectral
