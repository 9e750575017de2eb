// Per-colour cost of the expression transform (the grey-profile text "x1=0;x2=0;" and a
// per-channel power through xi) over 10^4 Lab colours, of a least-squares fit of
// 500 samples with the order chosen for them, and of node pulling on a 17^3 LUT.

#include <benchmark/benchmark.h>

#include "KvMath/KvEvaluateTrafo.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvLutSmoothing.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvMinSqrTrafo.h"
#include "KvMath/KvRandom.h"

namespace file_bench_expression
{

namespace
{
const int kColours = 10000;
const unsigned long kLab = 0x4C616220; // 'Lab '
const unsigned long kRGB = 0x52474220; // 'RGB '

KvMatrix Colours(int channels, int n, unsigned long type)
{
    KvRandom random(7);
    KvMatrix m(channels, n, type);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            m.Value(c, i) = random.Random() * 100;
    return m;
}

void ExpressionTransform(benchmark::State& state, const char* text)
{
    const KvMatrix colours = Colours(3, kColours, kLab);
    KvEvaluateTrafo t(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.TransformMatrix(colours, nullptr));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK_CAPTURE(ExpressionTransform, Grey, "x1=0;x2=0;");
BENCHMARK_CAPTURE(ExpressionTransform, PerChannelPower, "xi=xi^2.2");

void ColorMinSqrFit(benchmark::State& state)
{
    const KvMatrix src = Colours(3, 500, kRGB);
    const KvMatrix dst = Colours(3, 500, kLab);
    for (auto _ : state)
    {
        KvColorMinSqrTrafo fit;
        fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
        benchmark::DoNotOptimize(fit.GetDstDim(3));
    }
}
BENCHMARK(ColorMinSqrFit)->Unit(benchmark::kMillisecond);

// A 17^3 RGB LUT of three outputs held in a matrix.
class MatrixLut : public KvLutTrafo
{
public:
    MatrixLut() : KvLutTrafo(0)
    {
        SetGridPoints(KvArray<int>(3, 17));
        nodes = Colours(3, static_cast<int>(GetLutSize()), kRGB);
    }
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kRGB; }
    unsigned long GetDstType(unsigned long) const override { return kRGB; }
    KvVector GetLutDstVector(long node) override
    {
        return nodes.GetColVector(static_cast<int>(node));
    }
    void SetLutDstVector(long node, const KvVector& y) override
    {
        nodes.SetColVector(static_cast<int>(node), y);
    }
    KvMatrix nodes;
};

void SmoothLut(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MatrixLut* lut = new MatrixLut();
        state.ResumeTiming();
        SmoothLUTTrafo(lut, state.range(0), 1.0);
        lut->Delete();
    }
}
BENCHMARK(SmoothLut)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_expression
