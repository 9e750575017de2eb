// Rendering transforms applied to a chart of measured colours, as profile building
// maps measurements to the connection space per rendering code.

#include <benchmark/benchmark.h>

#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_rendering
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");

KvMatrix XYZColours(int n)
{
    KvMatrix m(3, n, kXYZ);
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / n;
        m(0, i) = 2.0 + 85.0 * t;
        m(1, i) = 2.0 + 90.0 * (1.0 - t);
        m(2, i) = 2.0 + 70.0 * ((i * 7919) % n) / n;
    }
    return m;
}

// A rendering of code with typical paper and destination points.
KvSmartPtr<KvXYZTrafoBase> Rendering(int code, long option)
{
    KvSmartPtr<KvXYZTrafoBase> t(KvXYZTrafoBase::New(code, option), true);
    t->Init(KvVector(3, kXYZ, 1.5, 1.6, 1.2), KvVector(3, kXYZ, 93.0, 96.0, 76.0),
            KvVector(3, kXYZ, 0.4, 0.45, 0.35), D50XYZ());
    return t;
}
} // namespace

// Argument 0: rendering code; argument 1: option word.
static void BM_RenderingTransformMatrix(benchmark::State& state)
{
    const int n = 10000;
    const KvMatrix xyz = XYZColours(n);
    KvSmartPtr<KvXYZTrafoBase> t =
        Rendering(static_cast<int>(state.range(0)), static_cast<long>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(t->TransformMatrix(xyz, nullptr));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RenderingTransformMatrix)
    ->Args({29, 0}) // plain linear black/white mapping
    ->Args({29, 1}) // the same with the neutral-black wrap
    ->Args({1, 0})  // chromatic adaptation
    ->Args({9, 1})  // black point compensation
    ->Args({21, 1}) // custom rendering: settings read for every colour
    ->Unit(benchmark::kMillisecond);

} // namespace file_bench_rendering
