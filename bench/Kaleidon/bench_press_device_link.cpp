// The calculator's "DeviceLink" kind between two press profiles of default size, CMYK to
// CMYK, at the calculator's defaults (link mode 1, keeping the source's separation through
// an inverse of the destination), relative colorimetric, 17 grid points:
//   - DeviceLinkPress_Quality1: "DLQuality" 0, which is quality 1 for 17 points (the
//     smoothed link, the calculator's default);
//   - DeviceLinkPress_Quality0: "DLQuality" 4, quality 0 (no smoothing: every node of the
//     17^4 table one inverse of the destination);
//   - DeviceLinkPress_Lcms: lcms2 linking the same two profiles (cmsCreateTransform, then
//     cmsTransform2DeviceLink with a 17-point CLUT).
// Both press profiles are made in the set-up by the calculator at default settings from
// the IT8.7/4 chart (1617 patches, 0.3 Delta E noise) of the analytic CMYK printer, once
// with Yule-Nielsen 2.0 and once with 1.6 (a press of more dot gain).
//
// Beside them the printer profile at "ProfileSize" 2 (33-point B2A tables) from the same
// chart, data to saved profile: PrinterProfile_Size2. lcms2 makes no printer profiles from
// measurements, so nothing runs beside it here (the measuring-tool peer is not run in
// benchmarks).
//
// Each runs with one thread (threads:1) and with all (threads:0, the count shown in the
// "threads" counter).
//
//   build/rel/bench/orvik_bench --benchmark_filter='DeviceLinkPress|PrinterProfile_Size2'

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "../../tests/engine/Kaleidon/QuillPrinterFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvParallel.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>
#endif

namespace
{

// The IT8.7/4 chart of the analytic printer with the given Yule-Nielsen factor.
printertest::Chart PressChart(double yuleNielsen, unsigned long seed)
{
    AnalyticCMYKModel printer(yuleNielsen);
    printertest::Chart c;
    c.dcs = KvGetReference(31, nullptr);
    c.pcs = printer.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    printertest::AddNoise(c.pcs, 0.3, seed);
    return c;
}

// A calculator holding the printer profile of the chart at default settings.
std::unique_ptr<QuillProfiler> NewPressProfile(double yuleNielsen, unsigned long seed)
{
    auto p = std::make_unique<QuillProfiler>();
    printertest::SetData(*p, PressChart(yuleNielsen, seed));
    p->CalcProfile(nullptr);
    return p;
}

struct Presses
{
    std::unique_ptr<QuillProfiler> src = NewPressProfile(2.0, 20261213);
    std::unique_ptr<QuillProfiler> dst = NewPressProfile(1.6, 20261214);
};

Presses& ThePresses()
{
    static Presses presses;
    return presses;
}

// Pins the engine's thread count to the benchmark's argument for its run.
struct Threads
{
    explicit Threads(benchmark::State& state) : saved(KvGetParallelThreads())
    {
        KvSetParallelThreads(static_cast<int>(state.range(0)));
        state.counters["threads"] = KvParallelThreadCount();
    }
    ~Threads() { KvSetParallelThreads(saved); }
    int saved;
};

void Link(benchmark::State& state, const char* quality)
{
    Presses& presses = ThePresses();
    const Threads threads(state);
    for (auto _ : state)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", presses.src->GetProfile());
        p.SetOptionProfile("DstProfile", presses.dst->GetProfile());
        p.SetOption("GridA2B0", "17");
        p.SetOption("Rendering", "1");
        p.SetOption("DLQuality", quality);
        p.CalcProfile(nullptr);
        benchmark::DoNotOptimize(p.GetProfile());
    }
}

void DeviceLinkPress_Quality1(benchmark::State& state)
{
    Link(state, "0");
}
BENCHMARK(DeviceLinkPress_Quality1)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void DeviceLinkPress_Quality0(benchmark::State& state)
{
    Link(state, "4");
}
BENCHMARK(DeviceLinkPress_Quality0)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#if ORVIK_BENCH_LCMS2
std::vector<unsigned char> Bytes(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const auto* p = static_cast<const unsigned char*>(buf->GetBuffer(&size));
    return std::vector<unsigned char>(p, p + size);
}

void DeviceLinkPress_Lcms(benchmark::State& state)
{
    Presses& presses = ThePresses();
    const std::vector<unsigned char> src = Bytes(*presses.src->GetProfile());
    const std::vector<unsigned char> dst = Bytes(*presses.dst->GetProfile());
    state.counters["threads"] = 1;
    for (auto _ : state)
    {
        cmsHPROFILE s = cmsOpenProfileFromMem(src.data(), static_cast<cmsUInt32Number>(src.size()));
        cmsHPROFILE d = cmsOpenProfileFromMem(dst.data(), static_cast<cmsUInt32Number>(dst.size()));
        cmsHTRANSFORM t = cmsCreateTransform(s, TYPE_CMYK_16, d, TYPE_CMYK_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_GRIDPOINTS(17));
        cmsHPROFILE link = cmsTransform2DeviceLink(t, 2.4, 0);
        benchmark::DoNotOptimize(link);
        cmsCloseProfile(link);
        cmsDeleteTransform(t);
        cmsCloseProfile(d);
        cmsCloseProfile(s);
    }
}
BENCHMARK(DeviceLinkPress_Lcms)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// The printer profile with 33-point B2A tables, from the data sets to the saved file.
void PrinterProfile_Size2(benchmark::State& state)
{
    const printertest::Chart chart = printertest::CMYKChart(0.3);
    const std::string icc = printertest::TempPath("bench_size2.icc");
    const Threads threads(state);
    for (auto _ : state)
    {
        QuillProfiler profiler;
        printertest::SetData(profiler, chart);
        profiler.SetOption("ProfileSize", "2");
        profiler.CalcProfile(nullptr);
        KvFileSpec fileSpec(icc.c_str(), kFolderNone);
        profiler.SaveProfile(fileSpec);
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
