// Per-colour CIE formulas: every Lab, Lcs or JCh conversion of a transform chain runs
// through them once per colour (or per grid point of a table being built).
#include <benchmark/benchmark.h>

#include "KvColor/KvCIETools.h"
#include "KvMath/KvVector.h"

namespace file_bench_ciebase
{

namespace
{
const KvVector kWhite(3, 'XYZ ', 96.42, 100.0, 82.49);
const KvVector kColour(3, 'XYZ ', 41.24, 21.26, 1.93);
} // namespace

static void BM_XYZ2Lab(benchmark::State& state)
{
    for (auto _ : state)
    {
        KvVector lab = KvCIEBaseConversion::XYZ2Lab(kColour, kWhite);
        benchmark::DoNotOptimize(lab.Buffer());
    }
}
BENCHMARK(BM_XYZ2Lab);

static void BM_Lab2XYZ(benchmark::State& state)
{
    const KvVector lab = KvCIEBaseConversion::XYZ2Lab(kColour, kWhite);
    for (auto _ : state)
    {
        KvVector xyz = KvCIEBaseConversion::Lab2XYZ(lab, kWhite);
        benchmark::DoNotOptimize(xyz.Buffer());
    }
}
BENCHMARK(BM_Lab2XYZ);

// Lcs round trip with one conversion object (as a CIE transform holds it).
static void BM_LcsRoundTrip(benchmark::State& state)
{
    KvLcsConversion lcs(kWhite);
    for (auto _ : state)
    {
        KvVector v = lcs.XYZ2Lcs(kColour);
        KvVector back = lcs.Lcs2XYZ(v);
        benchmark::DoNotOptimize(back.Buffer());
    }
}
BENCHMARK(BM_LcsRoundTrip);

// CIECAM02 through the static entry, which builds the model per call.
static void BM_XYZToCIECAM02(benchmark::State& state)
{
    const KvVector conditions;
    for (auto _ : state)
    {
        KvVector jch = KvCIEBaseConversion::XYZToCIECAM02(kColour, kWhite, conditions);
        benchmark::DoNotOptimize(jch.Buffer());
    }
}
BENCHMARK(BM_XYZToCIECAM02);

} // namespace file_bench_ciebase
