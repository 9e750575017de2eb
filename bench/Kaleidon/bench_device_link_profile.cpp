// A 17-point CMYK -> CMYK device-link profile between two printer profiles (9-point
// tables, one with flat shadows), plain PCS link, relative colorimetric, no exceptions:
//   - DeviceLinkProfile17: the calculator's "DeviceLink" kind, from the options to the
//     finished profile (quality 1, the default for 17 points);
//   - DeviceLinkProfile17Quality0: the same at quality 0 ("DLQuality" 4): every node of
//     the table one inverse of the destination;
//   - DeviceLinkProfile17Lcms: lcms2 building the same link (transform, then a device
//     link profile with a 17-point CLUT).
//
//   build/rel/bench/orvik_bench --benchmark_filter=DeviceLinkProfile

#include <benchmark/benchmark.h>

#include "../../tests/engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvParallel.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

#include <vector>
#endif

namespace
{
const unsigned long kCMYK = KvSig("CMYK");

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

void Link(benchmark::State& state, const char* quality)
{
    Pair& pair = ThePair();
    const int savedThreads = KvGetParallelThreads();
    KvSetParallelThreads(static_cast<int>(state.range(0)));
    state.counters["threads"] = KvParallelThreadCount();
    for (auto _ : state)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", pair.src.Get());
        p.SetOptionProfile("DstProfile", pair.dst.Get());
        p.SetOption("GridA2B0", "17");
        p.SetOption("Rendering", "1");
        p.SetOption("DLType", "0");
        p.SetOption("DLQuality", quality);
        p.CalcProfile(nullptr);
        benchmark::DoNotOptimize(p.GetProfile());
    }
    KvSetParallelThreads(savedThreads);
}

void DeviceLinkProfile17(benchmark::State& state)
{
    Link(state, "0");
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
    Link(state, "4");
}
BENCHMARK(DeviceLinkProfile17Quality0)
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

void DeviceLinkProfile17Lcms(benchmark::State& state)
{
    Pair& pair = ThePair();
    const std::vector<unsigned char> src = Bytes(*pair.src), dst = Bytes(*pair.dst);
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
BENCHMARK(DeviceLinkProfile17Lcms)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif
} // namespace
