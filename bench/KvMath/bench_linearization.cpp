// Tone curves are applied to every sample of a linearized image or table, and the
// per-channel linearization to every colour.
#include <benchmark/benchmark.h>

#include <vector>

#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace file_bench_linearization
{

namespace
{
// 4096 evenly spaced inputs; dividing by 4095 rather than 4096 makes the last one exactly 1.0, so
// both ends of the curve are used.
std::vector<double> Inputs()
{
    std::vector<double> in(4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<double>(i) / 4095.0;
    return in;
}
} // namespace

// state.range(0): 0 gamma, 1 sampled (256), 2 sRGB decoding.
static void BM_CurveLinearize(benchmark::State& state)
{
    KvCurveLinearization c;
    if (state.range(0) == 0) c.SetCurve(2.2);
    if (state.range(0) == 1)
    {
        // The same exponent as case 0, so the two cases differ only by the resampling, which must
        // come after SetCurve to act on this curve.
        c.SetCurve(2.2);
        c.ReSample(256);
    }
    if (state.range(0) == 2) c.SetCurve(-4);
    std::vector<double> in = Inputs();
    std::vector<double> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = c.Linearize(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.size()));
}
BENCHMARK(BM_CurveLinearize)->Arg(0)->Arg(1)->Arg(2);

// Times the inverse direction on a sampled curve. It uses 1024 points where the forward case uses
// 256, so the two results differ in table size as well as direction.
static void BM_CurveDeLinearizeSampled(benchmark::State& state)
{
    KvCurveLinearization c;
    c.SetCurve(2.2);
    c.ReSample(1024);
    std::vector<double> in = Inputs();
    std::vector<double> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = c.DeLinearize(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.size()));
}
BENCHMARK(BM_CurveDeLinearizeSampled);

static void BM_VectorLinearizeCMYK(benchmark::State& state)
{
    KvVectorLinearization lin;
    lin.SetDim(4);
    for (int i = 0; i < 4; ++i)
    {
        // The channels get the exponents 1.5, 1.7, 1.9 and 2.1, so no two share a curve.
        lin.GetCurve(i).SetCurve(1.5 + 0.2 * i);
        lin.GetCurve(i).ReSample(256);
    }
    KvVector v(4, 'CMYK', 0.1, 0.4, 0.7, 0.2);
    for (auto _ : state)
        benchmark::DoNotOptimize(lin.Linearize(v));
    // One item is a whole four-channel colour here, while the curve benchmarks above count single
    // samples.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VectorLinearizeCMYK);

} // namespace file_bench_linearization
