// LUT transform cost: 10^6 random CMYK inputs through a 17^4 grid of Lab-like outputs,
// per weight method (0 multilinear, 1 simplex, 2 simplex with linear black, 3 linear to
// the border, 4 pyramid). One iteration transforms all 10^6 colours.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "KvMath/KvInterpolation.h"
#include "KvMath/KvVector.h"

namespace file_bench_lut
{

namespace
{
const int kColours = 1000000;
const int kGrid = 17;
const int kOutputs = 3;

// Node outputs held as doubles, three per node.
class BenchLut : public KvLutTrafo
{
public:
    explicit BenchLut(int method) : KvLutTrafo(method)
    {
        SetGridPoints(KvArray<int>(4, kGrid));
        long size = GetLutSize();
        fNodes.resize(size * kOutputs);
        for (long node = 0; node < size; ++node)
        {
            KvVector p = GetLutSrcVector(node);
            double* y = &fNodes[node * kOutputs];
            y[0] = 100 - 30 * (p[0] + p[1] + p[2]) - 60 * p[3];
            y[1] = 50 * (p[1] - p[0]);
            y[2] = 40 * (p[2] - p[1]) + p[0] * p[3];
        }
    }
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return kOutputs; }
    KvVector GetLutDstVector(long node) override
    {
        return KvVector(kOutputs, 0, &fNodes[node * kOutputs]);
    }

private:
    std::vector<double> fNodes;
};

void BM_LutTransform17x4(benchmark::State& state)
{
    BenchLut lut(static_cast<int>(state.range(0)));
    std::mt19937 random(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> inputs(4 * static_cast<size_t>(kColours));
    for (double& x : inputs)
        x = unit(random);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kColours; ++i)
        {
            KvVector in(4, 0, &inputs[4 * static_cast<size_t>(i)]);
            sum += lut.Transform(in).Value(0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_LutTransform17x4)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_lut
