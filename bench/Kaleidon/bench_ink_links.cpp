// The calculator's "InkLimitDeviceLink" and "InkSplitDeviceLink" kinds on the widest ink
// space, 15 channels, at their defaults: single-ink limits of 100 (one a channel), total
// 400, a table of 2 points a channel (32,768 nodes); the split copies every channel onto
// itself. From the options to the finished and checked profile, once with one thread
// (threads:1) and once with all (threads:0, the count shown in the "threads" counter).
//
//   build/rel/bench/orvik_bench --benchmark_filter='InkLimitLink15|InkSplitLink15'

#include <benchmark/benchmark.h>

#include "../BenchThreads.h"

#include <string>

#include "Kaleidon/QuillProfiler.h"

namespace file_bench_ink_links
{
namespace
{
constexpr int kChannels = 15;

void InkLink(benchmark::State& state, bool split)
{
    const BenchThreads threads(state);
    std::string limits, channels = std::to_string(kChannels) + " " + std::to_string(kChannels);
    for (int i = 0; i < kChannels; ++i)
    {
        limits += i == 0 ? "100" : " 100";
        channels += " " + std::to_string(i) + " " + std::to_string(i);
    }
    for (auto _ : state)
    {
        QuillProfiler p;
        if (split)
        {
            p.SetOption("ProfileType", "InkSplitDeviceLink");
            p.SetOption("InkSplitChannels", channels.c_str());
        }
        else
        {
            p.SetOption("ProfileType", "InkLimitDeviceLink");
            p.SetOption("InkLimitChannel", limits.c_str());
        }
        p.CalcProfile(nullptr);
        benchmark::DoNotOptimize(p.GetProfile());
    }
}

void InkLimitLink15(benchmark::State& state)
{
    InkLink(state, false);
}
void InkSplitLink15(benchmark::State& state)
{
    InkLink(state, true);
}

BENCHMARK(InkLimitLink15)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(InkSplitLink15)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace
} // namespace file_bench_ink_links
