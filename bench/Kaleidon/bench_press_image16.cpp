// 16-bit images through an engine-made press profile, one thread, beside lcms2 on the
// same profile bytes. The printer profile is calculated once from FOGRA28L (bench/data)
// at default settings (size:1; the writer keeps its 'mft2' tables: A2B 11 points, B2A
// 17) and at "ProfileSize" 2 (size:2: A2B 13 points, B2A 33), each written as version 2
// and as version 4; the benchmarks run on all four (version:2, version:4). The engine's
// links take the grid of the profile's table where it is finer than the default (the
// 33-point B2A gives a 33-point link) and the joined 16-bit kernel on every one of them.
//   - PressImage16_CmykToLab: a 4-megapixel 16-bit CMYK image (2048 x 2048 pseudo-random
//     pixels) to Lab, relative colorimetric: the engine bakes the profile's transform
//     into its 16-bit link (NewDCS2PCSTrafo at the default grid) and converts with
//     Match16; lcms2 through cmsCreateTransform to its Lab profile (default
//     optimisation), cmsDoTransform.
//   - PressImage16_RgbToCmyk: a 16-bit RGB image of the same size through lcms2's sRGB
//     profile (its bytes read by both) to the press profile's CMYK, relative
//     colorimetric: the engine bakes the two-profile chain (KvICCConcatenation) into its
//     16-bit link at the default grid.
// The counter grid is the link's grid points per channel.
//
//   build/release/bench/orvik_bench --benchmark_filter=PressImage16
// (ORVIK_BENCH_PRESS=/path/FOGRA39L.ti3 for another press's profiles.)

#include <benchmark/benchmark.h>

#include "../BenchProfileBytes.h"
#include "../BenchThreads.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/engine/Kaleidon/QuillPrinterFixtures.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCConcatenation.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "../BenchPaths.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

namespace file_bench_press_image16
{

namespace
{
const long kSide = 2048;
const long kPixels = kSide * kSide;

// The press profile's bytes as the engine writes them: [size - 1][0] version 2,
// [size - 1][1] version 4, for "ProfileSize" 1 (the default) and 2.
const std::vector<unsigned char>& PressBytes(int version, int size)
{
    static std::vector<unsigned char> bytes[2][2];
    std::vector<unsigned char>* sized = bytes[size == 2 ? 1 : 0];
    if (sized[0].empty())
    {
        // ORVIK_BENCH_PRESS names another press file (e.g. FOGRA39L) for the same runs.
        const char* other = std::getenv("ORVIK_BENCH_PRESS");
        const std::string path = other && *other ? std::string(other) : BenchData("FOGRA28L.ti3");
        const KvColorChart read{KvFileSpec(path.c_str(), kFolderNone)};
        printertest::Chart chart;
        chart.dcs = read.GetMatrix('DCS ');
        chart.pcs = read.GetMatrix('CIE ');
        QuillProfiler profiler;
        printertest::SetData(profiler, chart);
        if (size == 2) profiler.SetOption("ProfileSize", "2");
        profiler.CalcProfile(nullptr);
        for (int k = 0; k < 2; ++k)
        {
            KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
            profiler.GetProfile()->WriteStream(*buf, k == 0 ? 2 : 4, true, true);
            unsigned long length = 0;
            const auto* p = static_cast<const unsigned char*>(buf->GetBuffer(&length));
            sized[k].assign(p, p + length);
        }
    }
    return sized[version == 4 ? 1 : 0];
}

const std::vector<unsigned char>& SRGBBytes()
{
    static std::vector<unsigned char> bytes;
    if (bytes.empty())
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(srgb, nullptr, &size);
        bytes.resize(size);
        cmsSaveProfileToMem(srgb, bytes.data(), &size);
        cmsCloseProfile(srgb);
    }
    return bytes;
}


std::vector<unsigned short> Image(int channels)
{
    std::vector<unsigned short> pixels(static_cast<size_t>(kPixels) * channels);
    unsigned int s = 12345u;
    for (unsigned short& v : pixels)
    {
        s = s * 1664525u + 1013904223u;
        v = static_cast<unsigned short>(s >> 16);
    }
    return pixels;
}

void RunEngine(benchmark::State& state, KvLinkGenericTrafo& link, int inChannels,
               int outChannels)
{
    std::vector<unsigned short> in = Image(inChannels);
    std::vector<unsigned short> out(static_cast<size_t>(kPixels) * outChannels);
    state.counters["grid"] = link.GetLinkGridPoints();
    for (auto _ : state)
    {
        link.Match16(kSide, kSide, in.data(), out.data(), 0, 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void RunLcms(benchmark::State& state, cmsHTRANSFORM t, int inChannels, int outChannels)
{
    std::vector<unsigned short> in = Image(inChannels);
    std::vector<unsigned short> out(static_cast<size_t>(kPixels) * outChannels);
    state.counters["threads"] = 1;
    for (auto _ : state)
    {
        cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(kPixels));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    cmsDeleteTransform(t);
}

void PressImage16_CmykToLab(benchmark::State& state)
{
    const BenchThreads threads(state);
    KvSmartPtr<KvICCProfile> press = BenchProfileFromBytes(
        PressBytes(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))));
    KvSmartPtr<KvTrafo> t(press->NewDCS2PCSTrafo(1, kGridDefault, nullptr), true);
    RunEngine(state, *static_cast<KvLinkGenericTrafo*>(t.Get()), 4, 3);
}
BENCHMARK(PressImage16_CmykToLab)
    ->ArgNames({"threads", "version", "size"})
    ->ArgsProduct({{1}, {2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

// sRGB to the press profile of the benchmark's arguments, relative colorimetric, baked
// into the engine's 16-bit link at the default grid; the profiles and the chain stay with
// the link for as long as it is used.
struct RgbToPressLink
{
    explicit RgbToPressLink(const benchmark::State& state)
        : rgb(BenchProfileFromBytes(SRGBBytes())),
          press(BenchProfileFromBytes(
              PressBytes(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))))),
          chain(new KvTrafoList(), true), link(new KvLinkGenericTrafo(), true)
    {
        KvICCProfile* profiles[2] = {rgb.Get(), press.Get()};
        icRenderingIntent intents[2] = {1, 1};
        KvICCConcatenation::CatProfileList(chain.Get(), 2, profiles, intents, 0);
        link->Build(chain.Get(), kGridDefault, 0, nullptr);
    }
    KvSmartPtr<KvICCProfile> rgb, press;
    KvSmartPtr<KvTrafoList> chain;
    KvSmartPtr<KvLinkGenericTrafo> link;
};

void PressImage16_RgbToCmyk(benchmark::State& state)
{
    const BenchThreads threads(state);
    RgbToPressLink made(state);
    RunEngine(state, *made.link, 3, 4);
}
BENCHMARK(PressImage16_RgbToCmyk)
    ->ArgNames({"threads", "version", "size"})
    ->ArgsProduct({{1}, {2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

cmsHPROFILE OpenLcms(const std::vector<unsigned char>& bytes)
{
    return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

void PressImage16_CmykToLab_Lcms2(benchmark::State& state)
{
    cmsHPROFILE press =
        OpenLcms(PressBytes(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(press, TYPE_CMYK_16, lab, TYPE_Lab_16,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(lab);
    cmsCloseProfile(press);
    RunLcms(state, t, 4, 3);
}
BENCHMARK(PressImage16_CmykToLab_Lcms2)
    ->ArgNames({"version", "size"})
    ->ArgsProduct({{2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

void PressImage16_RgbToCmyk_Lcms2(benchmark::State& state)
{
    cmsHPROFILE rgb = OpenLcms(SRGBBytes());
    cmsHPROFILE press =
        OpenLcms(PressBytes(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    cmsHTRANSFORM t = cmsCreateTransform(rgb, TYPE_RGB_16, press, TYPE_CMYK_16,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(press);
    cmsCloseProfile(rgb);
    RunLcms(state, t, 3, 4);
}
BENCHMARK(PressImage16_RgbToCmyk_Lcms2)
    ->ArgNames({"version", "size"})
    ->ArgsProduct({{2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
// What a whole process adds to the pixels: reading the two profiles and making the
// transform, as PressImage16_RgbToCmyk and its lcms2 twin do before their loops.
void PressImage16_RgbToCmykSetup(benchmark::State& state)
{
    const BenchThreads threads(state);
    // The profile is calculated once, outside the timed loop.
    PressBytes(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state)
    {
        RgbToPressLink made(state);
        unsigned short in[3] = {1000, 20000, 40000}, out[4];
        made.link->Match16(1, 1, in, out, 0, 0, nullptr);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(PressImage16_RgbToCmykSetup)
    ->ArgNames({"threads", "version", "size"})
    ->ArgsProduct({{1}, {2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

void PressImage16_CmykToLabSetup(benchmark::State& state)
{
    const BenchThreads threads(state);
    // The profile is calculated once, outside the timed loop.
    PressBytes(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state)
    {
        KvSmartPtr<KvICCProfile> press = BenchProfileFromBytes(
            PressBytes(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))));
        KvSmartPtr<KvTrafo> t(press->NewDCS2PCSTrafo(1, kGridDefault, nullptr), true);
        unsigned short in[4] = {1000, 20000, 40000, 3000}, out[4];
        static_cast<KvLinkGenericTrafo*>(t.Get())->Match16(1, 1, in, out, 0, 0, nullptr);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(PressImage16_CmykToLabSetup)
    ->ArgNames({"threads", "version", "size"})
    ->ArgsProduct({{1}, {2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

void PressImage16_Lcms2Setup(benchmark::State& state)
{
    PressBytes(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state)
    {
        cmsHPROFILE press = OpenLcms(
            PressBytes(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))));
        cmsHTRANSFORM t;
        if (state.range(0) == 0)
        {
            cmsHPROFILE rgb = OpenLcms(SRGBBytes());
            t = cmsCreateTransform(rgb, TYPE_RGB_16, press, TYPE_CMYK_16,
                                   INTENT_RELATIVE_COLORIMETRIC, 0);
            cmsCloseProfile(rgb);
        }
        else
        {
            cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
            t = cmsCreateTransform(press, TYPE_CMYK_16, lab, TYPE_Lab_16,
                                   INTENT_RELATIVE_COLORIMETRIC, 0);
            cmsCloseProfile(lab);
        }
        cmsCloseProfile(press);
        cmsDeleteTransform(t);
    }
}
BENCHMARK(PressImage16_Lcms2Setup)
    ->ArgNames({"cmyk2lab", "version", "size"})
    ->ArgsProduct({{0, 1}, {2, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
} // namespace
#endif

} // namespace file_bench_press_image16
