// The calculator's "DeviceLink" kind, CMYK -> CMYK with 17 grid points, relative
// colorimetric, from the options to the finished profile, beside lcms2 building the same
// link (cmsCreateTransform, then cmsTransform2DeviceLink with a 17-point CLUT). Each of the
// calculator's runs with one thread (threads:1) and with all (threads:0, the count shown
// in the "threads" counter).
//
// Between two printer profiles of 9-point tables (one with flat shadows), plain PCS link
// ("DLType" 0), no exceptions:
//   - DeviceLinkProfile17: quality 1, the default for 17 points;
//   - DeviceLinkProfile17Quality0: "DLQuality" 4, quality 0;
//   - DeviceLinkProfile17Lcms.
// Between two press profiles of default size, at the calculator's defaults (link mode 1,
// keeping the source's separation through an inverse of the destination):
//   - DeviceLinkPress_Quality1: "DLQuality" 0, which is quality 1 for 17 points (the
//     smoothed link, the calculator's default);
//   - DeviceLinkPress_Quality0: "DLQuality" 4, quality 0 (no smoothing: every node of the
//     17^4 table one inverse of the destination);
//   - DeviceLinkPress_Lcms.
// Both press profiles are made in the set-up by the calculator at default settings from
// the IT8.7/4 chart (1617 patches, 0.3 Delta E noise) of the analytic CMYK printer, once
// with Yule-Nielsen 2.0 and once with 1.6 (a press of more dot gain).
//
//   build/rel/bench/orvik_bench --benchmark_filter='DeviceLinkProfile|DeviceLinkPress'

#include <benchmark/benchmark.h>

#include "../BenchProfileBytes.h"
#include "../BenchThreads.h"

#include <memory>

#include "../../tests/engine/Kaleidon/QuillPrinterFixtures.h"
#include "../../tests/engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvParallel.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

#include <vector>

namespace file_bench_device_link_profile
{
#endif

namespace
{
const unsigned long kCMYK = KvSig("CMYK");

// The calculator's link from src to dst; a null link type keeps the calculator's default.
void Link(benchmark::State& state, KvICCProfile* src, KvICCProfile* dst, const char* quality,
          const char* linkType)
{
    const BenchThreads threads(state);
    for (auto _ : state)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", src);
        p.SetOptionProfile("DstProfile", dst);
        p.SetOption("GridA2B0", "17");
        p.SetOption("Rendering", "1");
        if (linkType != nullptr) p.SetOption("DLType", linkType);
        p.SetOption("DLQuality", quality);
        p.CalcProfile(nullptr);
        benchmark::DoNotOptimize(p.GetProfile());
    }
}

#if ORVIK_BENCH_LCMS2
// lcms2's link of the same two profiles, read from memory on every run.
void LcmsLink(benchmark::State& state, KvICCProfile& src, KvICCProfile& dst)
{
    const std::vector<unsigned char> s = BenchProfileBytes(src), d = BenchProfileBytes(dst);
    state.counters["threads"] = 1;
    for (auto _ : state)
    {
        cmsHPROFILE in = cmsOpenProfileFromMem(s.data(), static_cast<cmsUInt32Number>(s.size()));
        cmsHPROFILE out = cmsOpenProfileFromMem(d.data(), static_cast<cmsUInt32Number>(d.size()));
        cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_16, out, TYPE_CMYK_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_GRIDPOINTS(17));
        cmsHPROFILE link = cmsTransform2DeviceLink(t, 2.4, 0);
        benchmark::DoNotOptimize(link);
        cmsCloseProfile(link);
        cmsDeleteTransform(t);
        cmsCloseProfile(out);
        cmsCloseProfile(in);
    }
}
#endif

// --- Two printer profiles of 9-point tables, plain PCS link --------------------------------

struct Pair
{
    KvSmartPtr<KvICCProfile> src = manipfixtures::NewPrinter(kCMYK, 9, false);
    KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter(kCMYK, 9, true);
};

Pair& ThePair()
{
    static Pair pair;
    return pair;
}

void DeviceLinkProfile17(benchmark::State& state)
{
    Link(state, ThePair().src.Get(), ThePair().dst.Get(), "0", "0");
}
BENCHMARK(DeviceLinkProfile17)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void DeviceLinkProfile17Quality0(benchmark::State& state)
{
    Link(state, ThePair().src.Get(), ThePair().dst.Get(), "4", "0");
}
BENCHMARK(DeviceLinkProfile17Quality0)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#if ORVIK_BENCH_LCMS2
void DeviceLinkProfile17Lcms(benchmark::State& state)
{
    LcmsLink(state, *ThePair().src, *ThePair().dst);
}
BENCHMARK(DeviceLinkProfile17Lcms)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// --- Two press profiles of default size, the calculator's default link ---------------------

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

void DeviceLinkPress_Quality1(benchmark::State& state)
{
    Link(state, ThePresses().src->GetProfile(), ThePresses().dst->GetProfile(), "0", nullptr);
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
    Link(state, ThePresses().src->GetProfile(), ThePresses().dst->GetProfile(), "4", nullptr);
}
BENCHMARK(DeviceLinkPress_Quality0)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#if ORVIK_BENCH_LCMS2
void DeviceLinkPress_Lcms(benchmark::State& state)
{
    LcmsLink(state, *ThePresses().src->GetProfile(), *ThePresses().dst->GetProfile());
}
BENCHMARK(DeviceLinkPress_Lcms)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

} // namespace file_bench_device_link_profile
