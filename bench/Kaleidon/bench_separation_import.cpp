// Taking the separation of a foreign CMYK printer profile (33-point B2A0 table) over
// into the calculator's options: black point, black-start ramp, reference greys and the
// seven candidate black generations.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "../../tests/engine/Kaleidon/QuillProfilerFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"

namespace file_bench_separation_import
{

namespace
{
double Clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

KvICCProfile CMYKPrinter()
{
    KvICCProfile p;
    p.Header().deviceClass = 'prtr';
    p.Header().colorSpace = 'CMYK';
    p.Header().pcs = 'Lab ';
    // Ink darkens and tints, black darkens most (norm values: L, a and b over 0..1).
    const quilltest::Map toLab = [](const KvVector& x)
    {
        const double L = Clamp01(1.0 - 0.3 * x[0] - 0.4 * x[1] - 0.08 * x[2] - 0.8 * x[3]);
        return KvVector(3, 0, L, Clamp01(0.5 + 0.2 * x[1] - 0.15 * x[0]),
                        Clamp01(0.5 + 0.25 * x[2] - 0.18 * x[0]));
    };
    const quilltest::Map toCMYK = [](const KvVector& x)
    {
        const double d = 1.0 - x[0], a = x[1] - 0.5, b = x[2] - 0.5;
        KvVector v(4);
        v[0] = Clamp01(0.6 * d - 0.6 * a - 0.4 * b);
        v[1] = Clamp01(0.6 * d + a);
        v[2] = Clamp01(0.6 * d + b);
        v[3] = d > 0.4 ? Clamp01((d - 0.4) / 0.6 * 0.9) : 0.0;
        return v;
    };
    p.AddTag(quilltest::NewTable('A2B0', 'CMYK', 'Lab ', 9, toLab), true);
    p.AddTag(quilltest::NewTable('B2A0', 'Lab ', 'CMYK', 33, toCMYK), true);
    return p;
}

void BM_ImportProfileSeparation(benchmark::State& state)
{
    KvICCProfile profile = CMYKPrinter();
    KvString chosen;
    for (auto _ : state)
    {
        QuillProfiler profiler;
        profiler.ImportProfileSeparation(profile, 0);
        chosen = profiler.GetOption("BlackGeneration", "", false) + " " +
                 profiler.GetOption("InkTotal", "", false);
        benchmark::DoNotOptimize(chosen.length());
    }
    state.SetLabel(chosen.c_str());
}
BENCHMARK(BM_ImportProfileSeparation)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_separation_import
