// Real press data: the FOGRA28L and FOGRA30L characterisations (bench/data, 1485
// patches each; coated web offset and uncoated sheet-fed offset, far less regular than
// the analytic printer of the other benchmarks). Each engine benchmark runs on one
// thread, on six and on all (threads:0); the counters give the count and the load.
//   - FograPrinterProfile: the chart file read through the CGATS reader, the printer
//     profile calculated at default settings from FOGRA28L (press:28) or FOGRA30L
//     (press:30) and saved. lcms2 makes no printer profiles; measured from outside
//     (issue 83) the engine took 0.06-0.07x the time of the medium-quality run of the
//     measuring-tool peer's profiler on FOGRA39L, FOGRA40L and TR003.
//   - FograLink_Default: the calculator's default CMYK -> CMYK device link from the
//     FOGRA28L profile to the FOGRA30L one (11 grid points, link mode 1, quality 1),
//     relative colorimetric as lcms2's below.
//   - FograLink_Quality0: the same at 17 grid points and quality 0 ("DLQuality" 4, every
//     node of the 17^4 table one inverse of the destination, started from the answers of
//     the 5- and 9-point grids solved before it).
//   - FograLink_Lcms17: lcms2's 17-point device link of the same two profiles
//     (cmsCreateTransform, then cmsTransform2DeviceLink), which does the job of both.
// Both profiles are made once in the set-up by the calculator at default settings.
//
//   build/release/bench/orvik_bench --benchmark_filter=Fogra

#include <benchmark/benchmark.h>

#include "../BenchProfileBytes.h"
#include "../BenchThreads.h"

#include <cstdio>
#include <memory>
#include <string>

#include "../../tests/engine/Kaleidon/QuillPrinterFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "../BenchPaths.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

#include <vector>

namespace file_bench_press_fogra
{
#endif

namespace
{
std::string DataPath(const char* name)
{
    return BenchData(name);
}

// The chart of a characterisation file as the calculator's two data sets.
printertest::Chart ReadChart(const std::string& path)
{
    const KvColorChart read{KvFileSpec(path.c_str(), kFolderNone)};
    printertest::Chart c;
    c.dcs = read.GetMatrix('DCS ');
    c.pcs = read.GetMatrix('CIE ');
    return c;
}

std::unique_ptr<QuillProfiler> NewPrinterProfile(const char* name)
{
    auto p = std::make_unique<QuillProfiler>();
    printertest::SetData(*p, ReadChart(DataPath(name)));
    p->CalcProfile(nullptr);
    return p;
}

struct Presses
{
    std::unique_ptr<QuillProfiler> src = NewPrinterProfile("FOGRA28L.ti3");
    std::unique_ptr<QuillProfiler> dst = NewPrinterProfile("FOGRA30L.ti3");
};

Presses& ThePresses()
{
    static Presses presses;
    return presses;
}

void FograPrinterProfile(benchmark::State& state)
{
    const bool press30 = state.range(1) == 30;
    const std::string cgats = DataPath(press30 ? "FOGRA30L.ti3" : "FOGRA28L.ti3");
    const std::string icc =
        printertest::TempPath(press30 ? "bench_fogra30.icc" : "bench_fogra28.icc");
    {
        const BenchThreads threads(state);
        for (auto _ : state)
        {
            QuillProfiler profiler;
            printertest::SetData(profiler, ReadChart(cgats));
            profiler.CalcProfile(nullptr);
            KvFileSpec fileSpec(icc.c_str(), kFolderNone);
            profiler.SaveProfile(fileSpec);
        }
    }
    std::remove(icc.c_str());
}
BENCHMARK(FograPrinterProfile)
    ->ArgNames({"threads", "press"})
    ->ArgsProduct({{1, 6, 0}, {28, 30}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The calculator's link between the two press profiles; a null grid keeps its default.
void Link(benchmark::State& state, const char* grid, const char* quality)
{
    KvICCProfile* src = ThePresses().src->GetProfile();
    KvICCProfile* dst = ThePresses().dst->GetProfile();
    const BenchThreads threads(state);
    for (auto _ : state)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", src);
        p.SetOptionProfile("DstProfile", dst);
        if (grid != nullptr) p.SetOption("GridA2B0", grid);
        p.SetOption("Rendering", "1");
        p.SetOption("DLQuality", quality);
        p.CalcProfile(nullptr);
        benchmark::DoNotOptimize(p.GetProfile());
    }
}

void FograLink_Default(benchmark::State& state)
{
    Link(state, nullptr, "0");
}
BENCHMARK(FograLink_Default)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(6)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void FograLink_Quality0(benchmark::State& state)
{
    Link(state, "17", "4");
}
BENCHMARK(FograLink_Quality0)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(6)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#if ORVIK_BENCH_LCMS2
void FograLink_Lcms17(benchmark::State& state)
{
    const std::vector<unsigned char> s = BenchProfileBytes(*ThePresses().src->GetProfile());
    const std::vector<unsigned char> d = BenchProfileBytes(*ThePresses().dst->GetProfile());
    state.counters["threads"] = 1;
    for (auto _ : state)
    {
        cmsHPROFILE in = cmsOpenProfileFromMem(s.data(), static_cast<cmsUInt32Number>(s.size()));
        cmsHPROFILE out = cmsOpenProfileFromMem(d.data(), static_cast<cmsUInt32Number>(d.size()));
        cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_16, out, TYPE_CMYK_16,
                                             INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_GRIDPOINTS(17));
        cmsHPROFILE link = cmsTransform2DeviceLink(t, 2.4, 0);
        benchmark::DoNotOptimize(link);
        cmsCloseProfile(link);
        cmsDeleteTransform(t);
        cmsCloseProfile(out);
        cmsCloseProfile(in);
    }
}
BENCHMARK(FograLink_Lcms17)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

} // namespace file_bench_press_fogra
