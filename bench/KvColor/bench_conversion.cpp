// Device colour conversion through the shared transform: Lab to CMYK and back, the
// round trip profile building and separation testing run per grid point.

#include <benchmark/benchmark.h>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_conversion
{

namespace
{
const unsigned long kLab = KvSig("Lab ");
const unsigned long kCMYK = KvSig("CMYK");

// Lab colours spread over lightness and a disc of chroma, in a fixed order.
KvMatrix LabColours(int n)
{
    KvMatrix m(3, n, kLab);
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / n;
        m(0, i) = 5.0 + 90.0 * t;
        m(1, i) = -60.0 + 120.0 * ((i * 7919LL) % n) / n;
        m(2, i) = -60.0 + 120.0 * ((i * 104729LL) % n) / n;
    }
    return m;
}
} // namespace

static void BM_ColorConversion_Lab2CMYK2Lab(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const KvMatrix lab = LabColours(n);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
        {
            const KvVector cmyk = KvColorConversion(kCMYK, lab.GetColVector(i));
            benchmark::DoNotOptimize(KvColorConversion(kLab, cmyk));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ColorConversion_Lab2CMYK2Lab)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_ColorConversionMatrix_Lab2CMYK2Lab(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const KvMatrix lab = LabColours(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            KvColorConversionMatrix(kLab, KvColorConversionMatrix(kCMYK, lab)));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ColorConversionMatrix_Lab2CMYK2Lab)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace file_bench_conversion
