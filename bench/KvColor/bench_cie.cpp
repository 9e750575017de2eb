// CIE conversions of many colours at once, as profile building runs them.

#include <benchmark/benchmark.h>

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_cie
{

namespace
{
// Times CIE conversions on whole matrices of generated XYZ colours, and on single vectors for a
// reflectance spectrum and a colour temperature. The generated X rises while Y falls and Z jumps
// about, so the columns cover varied colours rather than a grey ramp. Inputs are prepared before
// each timed loop, which repeats one conversion on unchanged data. The matrix benchmarks count
// colours as items, with the number taken from the benchmark argument.
KvMatrix XYZColours(int n)
{
    KvMatrix m(3, n, KvSig("XYZ "));
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / n;
        m(0, i) = 5.0 + 80.0 * t;
        m(1, i) = 5.0 + 85.0 * (1.0 - t);
        // The product is computed in int: with 100000 colours it reaches about 792 million and
        // fits, but counts much above 271000 would exceed the range.
        m(2, i) = 5.0 + 70.0 * ((i * 7919) % n) / n;
    }
    return m;
}
} // namespace

static void BM_CIEConversionMatrix_XYZ2Lab(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const KvMatrix xyz = XYZColours(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(KvCIEConversionMatrix(KvSig("Lab "), xyz));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CIEConversionMatrix_XYZ2Lab)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_CIEConversionMatrix_Lab2LCh2Lcs(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The step from XYZ to LCh happens here, outside the timing; the loop measures only LCh to
    // Lcs.
    const KvMatrix lch = KvCIEConversionMatrix(KvSig("LCh "), XYZColours(n));
    for (auto _ : state)
        benchmark::DoNotOptimize(KvCIEConversionMatrix(KvSig("Lcs "), lch));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CIEConversionMatrix_Lab2LCh2Lcs)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_CIEConversion_Remission2Lab(benchmark::State& state)
{
    KvVector r(kKvSpectrumDim, KvSig("refl"));
    for (int i = 0; i < kKvSpectrumDim; ++i)
        r(i) = 0.05 + 0.02 * i;
    for (auto _ : state)
        benchmark::DoNotOptimize(KvCIEConversion(KvSig("Lab "), r));
}
BENCHMARK(BM_CIEConversion_Remission2Lab);

static void BM_XYZ2Temperature(benchmark::State& state)
{
    // This is the D50 white point, so the temperature sought lies near 5000 K.
    const KvVector xyz(3, KvSig("XYZ "), 96.42, 100.0, 82.49);
    const KvMatrix observer;
    for (auto _ : state)
        benchmark::DoNotOptimize(KvSpectralConversion::XYZ2Temperature(xyz, observer));
}
BENCHMARK(BM_XYZ2Temperature);

} // namespace file_bench_cie
