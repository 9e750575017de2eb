// The device link between two analytic CMYK printers of different dot gain (Yule-Nielsen
// 2.0 and 1.6), keep-separation mode, relative colorimetric, pure black and pure
// primaries:
//   - DeviceLinkBuild17: building the link (baked PCS path and destination model, no
//     smoothing) and sampling it on the 17^4 grid of a device-link profile;
//   - DeviceLinkImage16: a 512 x 512 CMYK 16-bit image through the link baked into a
//     17-point 16-bit table, beside lcms2 converting the same image through a device
//     link profile whose 17-point CLUT holds the same samples.
//
//   build/rel/bench/orvik_bench --benchmark_filter=DeviceLink

#include <benchmark/benchmark.h>

#include <vector>

#include "../../../tests/support/AnalyticDeviceModels.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

namespace file_bench_device_link
{
#endif

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
constexpr int kSide = 512;

KvDeviceLinkTrafo* NewLink()
{
    KvDeviceLinkTrafo* link = new KvDeviceLinkTrafo();
    link->SetLinkMode(kProfileLinkKeepSeparation);
    link->SetRendering(1, 0, 0.0);
    link->SetSrc2PCSTrafo(new AnalyticCMYKModel(2.0), true);
    link->SetDstProfile(nullptr, new AnalyticCMYKModel(1.6), true);
    link->SetInkLimit(KvVector(4, kCMYK, 80, 70, 70, 100), 320.0, 1);
    link->SetExceptions(KvColorException::kPureBlack | KvColorException::kPurePrimaries, 0, 0.01,
                        100.0, KvString());
    link->SetOptions(0, 0);
    return link;
}

void DeviceLinkBuild17(benchmark::State& state)
{
    const KvMatrix grid = KvGetColorGrid(kCMYK, 17);
    for (auto _ : state)
    {
        KvSmartPtr<KvDeviceLinkTrafo> link(NewLink(), true);
        link->RebuildTrafo(nullptr);
        KvMatrix out = link->TransformMatrix(grid, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.counters["nodes"] = grid.Width();
}
BENCHMARK(DeviceLinkBuild17)->Unit(benchmark::kMillisecond)->Iterations(1);

// The link baked once for both image benchmarks.
struct Baked
{
    KvSmartPtr<KvDeviceLinkTrafo> link;
    KvSmartPtr<KvLinkGenericTrafo> table;
    std::vector<unsigned short> image;
};

Baked& TheBaked()
{
    static Baked b = []
    {
        Baked r;
        r.link.Set(NewLink(), true);
        r.link->RebuildTrafo(nullptr);
        r.table.Set(new KvLinkGenericTrafo(), true);
        r.table->Build(r.link.Get(), 17, 2, nullptr);
        r.image.resize(static_cast<size_t>(kSide) * kSide * 4);
        for (size_t i = 0; i < r.image.size(); ++i)
            r.image[i] = static_cast<unsigned short>((i * 2654435761u) >> 16);
        return r;
    }();
    return b;
}

void DeviceLinkImage16(benchmark::State& state)
{
    Baked& b = TheBaked();
    std::vector<unsigned short> out(b.image.size());
    state.counters["threads"] = 1; // below the size that the image loop spreads
    for (auto _ : state)
    {
        b.table->Match16(kSide, kSide, b.image.data(), out.data(), 0, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(DeviceLinkImage16)->Unit(benchmark::kMillisecond);

#if ORVIK_BENCH_LCMS2
int SampleLink(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    KvTrafo* link = static_cast<KvTrafo*>(cargo);
    const KvVector r =
        link->Transform(KvVector(4, kCMYK, in[0] / 655.35, in[1] / 655.35, in[2] / 655.35,
                                 in[3] / 655.35));
    for (int i = 0; i < 4; ++i)
    {
        const double v = r[i] * 655.35 + 0.5;
        out[i] = static_cast<cmsUInt16Number>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
    }
    return 1;
}

void DeviceLinkImage16Lcms(benchmark::State& state)
{
    Baked& b = TheBaked();
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigLinkClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigCmykData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 4);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 4, 4, nullptr);
    cmsStageSampleCLut16bit(clut, SampleLink, b.table.Get(), 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsHTRANSFORM t =
        cmsCreateTransform(profile, TYPE_CMYK_16, nullptr, TYPE_CMYK_16, INTENT_PERCEPTUAL, 0);
    std::vector<unsigned short> out(b.image.size());
    state.counters["threads"] = 1;
    for (auto _ : state)
    {
        cmsDoTransform(t, b.image.data(), out.data(), kSide * kSide);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    cmsDeleteTransform(t);
    cmsCloseProfile(profile);
}
BENCHMARK(DeviceLinkImage16Lcms)->Unit(benchmark::kMillisecond);
#endif

} // namespace

} // namespace file_bench_device_link
