// Per-colour cost of the black and white compressions and the brightener correction
// over a measurement-sized matrix of XYZ colours (all different, so every column is
// transformed), and of the parametric curve evaluation they and the curve tools share.

#include <benchmark/benchmark.h>

#include "KvColor/KvBrightenerCorrectionTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvCompressionTrafo.h"
#include "KvMath/KvCurve.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_compression
{

namespace
{
// Measures four compression transforms, a brightener correction and a parametric curve. The
// compressions share Run, which first gives the transform its reference points and then times
// TransformMatrix on the matrix from Colours. The brightener correction uses the same colours but
// is set up with a white point of its own, and the curve is summed over a fine ramp without any
// matrix.
const unsigned long kXYZ = KvSig("XYZ ");
const int kColours = 10000;

KvMatrix Colours()
{
    KvMatrix m(3, kColours, kXYZ);
    for (int i = 0; i < kColours; ++i)
    {
        // f runs from 0.0001 to 1, so no colour is exactly zero. At f = 0.5 the column is 47.5,
        // 24.75, 30.
        const double f = (i + 1.0) / kColours;
        m.Value(0, i) = 95.0 * f;
        m.Value(1, i) = 99.0 * f * f;
        m.Value(2, i) = 80.0 * (1.0 - 0.5 * f) * f;
    }
    return m;
}

// The points must be set before the first transform. In Y, the first two span 2.3 to 94 and the
// last two 0.52 to 100, so the two ranges differ at both ends.
void InitPoints(KvXYZTrafoBase& t)
{
    t.Init(KvVector(3, kXYZ, 2.2, 2.3, 1.6), KvVector(3, kXYZ, 91.0, 94.0, 72.0),
           KvVector(3, kXYZ, 0.5, 0.52, 0.45), KvVector(3, kXYZ, 96.42, 100.0, 82.49));
}

// T must derive from KvXYZTrafoBase, as InitPoints takes that type. The template keeps the
// concrete type for the TransformMatrix call.
template <class T> void Run(benchmark::State& state, T& t)
{
    InitPoints(t);
    const KvMatrix in = Colours();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.TransformMatrix(in, nullptr));
    state.SetItemsProcessed(state.iterations() * kColours);
}

void BM_PercCompression(benchmark::State& state)
{
    KvPercCompressionTrafo t(state.range(0));
    Run(state, t);
}
BENCHMARK(BM_PercCompression)->Arg(0)->Arg(1);

void BM_AbsCompression(benchmark::State& state)
{
    KvAbsCompressionTrafo t(state.range(0));
    Run(state, t);
}
BENCHMARK(BM_AbsCompression)->Arg(0)->Arg(1);

void BM_RelCompression(benchmark::State& state)
{
    KvRelCompressionTrafo t(state.range(0));
    Run(state, t);
}
BENCHMARK(BM_RelCompression)->Arg(0)->Arg(1);

void BM_MinCompression(benchmark::State& state)
{
    KvMinCompressionTrafo t(state.range(0), true, true);
    Run(state, t);
}
BENCHMARK(BM_MinCompression)->Arg(0)->Arg(1);

void BM_BrightenerCorrection(benchmark::State& state)
{
    KvBrightenerCorrectionTrafo t;
    t.SetWhitepoint(KvVector(3, kXYZ, 90.0, 94.0, 88.0), 1.0);
    const KvMatrix in = Colours();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.TransformMatrix(in, nullptr));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_BrightenerCorrection);

void BM_ICCParametricCurve(benchmark::State& state)
{
    KvVector params(5);
    // These are the sRGB curve's constants in ICC order g, a, b, c, d. Inputs below 0.04045 take
    // the linear branch, so steps 0 to 165 of the loop are linear and the rest use the power.
    params.SetValues(5, 2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045);
    for (auto _ : state)
    {
        double sum = 0.0;
        // Both ends are included, which makes 4097 evaluations, the number used for the item
        // count.
        for (int i = 0; i <= 4096; ++i)
            sum += KvCalcICCParametricCurve(3, params, i / 4096.0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4097);
}
BENCHMARK(BM_ICCParametricCurve);
} // namespace

} // namespace file_bench_compression
