// The code conversions sit in the inner loops of every image plane and 16-bit table.
#include <benchmark/benchmark.h>

#include <vector>

#include "KvMath/KvMathUtil.h"

namespace file_bench_codes
{

static void BM_double2ushort(benchmark::State& state)
{
    std::vector<double> in(4096);
    // The ramp runs from -0.1 to 1.1, so about a sixth of the inputs lie outside the 0..1 range
    // given to double2ushort, half of them below and half above.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<double>(i) / 4095.0 * 1.2 - 0.1;
    std::vector<unsigned short> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = double2ushort(in[i], 0.0, 1.0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.size()));
}
BENCHMARK(BM_double2ushort);

static void BM_ushort2double(benchmark::State& state)
{
    std::vector<unsigned short> in(4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned short>(i * 16);
    // The step of 16 spreads the codes from 0 to 65520, which still fits 16 bits, so no input
    // wraps.
    std::vector<double> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = ushort2double(in[i], 0.0, 100.0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(in.size()));
}
BENCHMARK(BM_ushort2double);

static void BM_Merge8Bit(benchmark::State& state)
{
    std::vector<unsigned char> a(65536), b(65536), out(65536);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = static_cast<unsigned char>(i);
        // Both casts keep the low 8 bits, so the pair of planes repeats every 256 elements; as 7
        // is odd, b still takes each byte value once per period, in another order than a.
        b[i] = static_cast<unsigned char>(i * 7);
    }
    for (auto _ : state)
    {
        KvMerge8Bit(out.data(), a.data(), b.data(), 3, 1, 4, static_cast<long>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Only the 65536 output bytes count here, not the two input planes of the same size.
    state.SetBytesProcessed(state.iterations() * static_cast<long>(out.size()));
}
BENCHMARK(BM_Merge8Bit);

} // namespace file_bench_codes
