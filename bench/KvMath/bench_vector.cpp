// Vectors are made, copied and combined per colour in every transform; the 3 x 3
// matrix times a colour is the commonest transform step.
#include <benchmark/benchmark.h>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_vector
{

// a + b * 0.5 on colours of 3 values (inline storage, no allocation).
static void BM_VectorArithmetic3(benchmark::State& state)
{
    KvVector a(3, 0, 10.0, 20.0, 30.0), b(3, 0, 1.0, 2.0, 3.0);
    for (auto _ : state)
    {
        KvVector r = a + b * 0.5;
        r += 1.0;
        benchmark::DoNotOptimize(r.Buffer());
    }
}
BENCHMARK(BM_VectorArithmetic3);

// The same on spectra of 36 values (pooled buffers).
static void BM_VectorArithmetic36(benchmark::State& state)
{
    KvVector a(36), b(36);
    for (int i = 0; i < 36; ++i)
    {
        a.Value(i) = i;
        b.Value(i) = 36 - i;
    }
    for (auto _ : state)
    {
        KvVector r = a + b * 0.5;
        r += 1.0;
        benchmark::DoNotOptimize(r.Buffer());
    }
}
BENCHMARK(BM_VectorArithmetic36);

// Copy of a spectrum (shares the buffer) and the first write into the copy.
static void BM_VectorCopyOnWrite36(benchmark::State& state)
{
    KvVector a(36);
    a.Fill(0.5);
    for (auto _ : state)
    {
        KvVector copy(a);
        copy[0] = 1.0;
        benchmark::DoNotOptimize(copy.Buffer());
    }
}
BENCHMARK(BM_VectorCopyOnWrite36);

// A 3 x 3 matrix times a colour, and an observer (3 x 36) times a spectrum.
static void BM_MatrixTimesVector(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    KvMatrix m(3, width);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < width; ++c)
            m.Value(r, c) = 0.1 * (r + 1) + 0.01 * c;
    KvVector v(width);
    v.Fill(0.25);
    for (auto _ : state)
    {
        KvVector r = m * v;
        benchmark::DoNotOptimize(r.Buffer());
    }
}
BENCHMARK(BM_MatrixTimesVector)->Arg(3)->Arg(36);

} // namespace file_bench_vector
