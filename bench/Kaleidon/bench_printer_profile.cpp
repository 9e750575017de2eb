// The whole printer profile job as the application runs it: the IT8.7/4 measurement
// file (1617 patches of the analytic CMYK printer with 0.3 Delta E noise) read through
// the CGATS reader, handed to the calculator as data sets, the profile calculated at
// default settings and saved: BM_PrinterProfile_CMYK. Beside it the profile at
// "ProfileSize" 2 (33-point B2A tables) from the same chart, data sets to saved profile:
// PrinterProfile_Size2. Each with one thread (threads:1) and with all (threads:0, the
// count shown in the "threads" counter). lcms2 makes no printer profiles from
// measurements, and the measuring-tool peer is not run in benchmarks.

#include <benchmark/benchmark.h>

#include "../BenchThreads.h"

#include <cstdio>

#include "../../tests/engine/Kaleidon/QuillPrinterFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvParallel.h"

namespace file_bench_printer_profile
{

namespace
{

void BM_PrinterProfile_CMYK(benchmark::State& state)
{
    const std::string cgats = printertest::TempPath("bench.txt");
    const std::string icc = printertest::TempPath("bench.icc");
    const printertest::Chart chart = printertest::CMYKChart(0.3);
    KvColorChart(chart.dcs, chart.pcs, nullptr).WriteToFile(KvFileSpec(cgats.c_str(), kFolderNone));
    {
        const BenchThreads threads(state);
        for (auto _ : state)
        {
            const KvColorChart read{KvFileSpec(cgats.c_str(), kFolderNone)};
            printertest::Chart data;
            data.dcs = read.GetMatrix('DCS ');
            data.pcs = read.GetMatrix('CIE ');
            QuillProfiler profiler;
            printertest::SetData(profiler, data);
            profiler.SetOption("CalcProfileStatistic", "1");
            profiler.CalcProfile(nullptr);
            KvFileSpec fileSpec(icc.c_str(), kFolderNone);
            profiler.SaveProfile(fileSpec);
        }
    }
    std::remove(cgats.c_str());
    std::remove(icc.c_str());
}
BENCHMARK(BM_PrinterProfile_CMYK)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3);

void PrinterProfile_Size2(benchmark::State& state)
{
    const printertest::Chart chart = printertest::CMYKChart(0.3);
    const std::string icc = printertest::TempPath("bench_size2.icc");
    {
        const BenchThreads threads(state);
        for (auto _ : state)
        {
            QuillProfiler profiler;
            printertest::SetData(profiler, chart);
            profiler.SetOption("ProfileSize", "2");
            profiler.CalcProfile(nullptr);
            KvFileSpec fileSpec(icc.c_str(), kFolderNone);
            profiler.SaveProfile(fileSpec);
        }
    }
    std::remove(icc.c_str());
}
BENCHMARK(PrinterProfile_Size2)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

} // namespace file_bench_printer_profile
