// An 8-bit RGB image (2048 x 2048 pseudo-random pixels) converted to CMYK through the C
// interface the way a caller does it: KvLinkProfiles writes the device link of an RGB
// profile (lcms2's sRGB) and a CMYK printer profile (33 grid points), its transform is baked into an
// 8-bit link (KvColorTrafo2Link8) and KvLink8Match converts the image, one thread.
// lcms2 converts the same image through the same two profiles (cmsDoTransform, default
// optimisation). The printer profile is made with lcms2 from a simple ink model, so both
// read the same file. A third run times building the link (KvLinkProfiles and baking).
//
//   build-rel/bench/orvik_bench --benchmark_filter=LinkProfilesImage

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvMath/KvParallel.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

namespace file_bench_link_profiles_image
{

namespace
{
const long kSide = 2048;
const long kPixels = kSide * kSide;

cmsHTRANSFORM gRGB2Lab = nullptr;
cmsHTRANSFORM gLab2RGB = nullptr;

double Clip01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// CMYK to Lab: RGB = (1 - C)(1 - K) ... read as sRGB.
int SampleCMYK2Lab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = (1 - in[i] / 65535.0) * (1 - k);
    cmsCIELab lab;
    cmsDoTransform(gRGB2Lab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab);
    return 1;
}

// Lab to CMYK with half of the grey component as black.
int SampleLab2CMYK(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, in);
    double rgb[3];
    cmsDoTransform(gLab2RGB, &lab, rgb, 1);
    double maxRGB = 0;
    for (double& v : rgb)
        maxRGB = std::fmax(maxRGB, v = Clip01(v));
    const double k = 0.5 * (1 - maxRGB);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<cmsUInt16Number>(std::lround(Clip01(1 - rgb[i] / (1 - k)) * 65535));
    out[3] = static_cast<cmsUInt16Number>(std::lround(k * 65535));
    return 1;
}

void WriteLut(cmsHPROFILE profile, cmsTagSignature sig, int grid, int in, int out,
              cmsSAMPLER16 sampler)
{
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, in, out);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, grid, in, out, nullptr);
    cmsStageSampleCLut16bit(clut, sampler, nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsWriteTag(profile, sig, lut);
    cmsPipelineFree(lut);
}

void WritePrinterProfile(const std::string& path)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    gRGB2Lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, 1, 0);
    gLab2RGB = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, 1, 0);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.4);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Ink model CMYK");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    WriteLut(p, cmsSigAToB0Tag, 9, 4, 3, SampleCMYK2Lab);
    WriteLut(p, cmsSigBToA0Tag, 33, 3, 4, SampleLab2CMYK);
    cmsSaveProfileToFile(p, path.c_str());
    cmsCloseProfile(p);
    cmsDeleteTransform(gRGB2Lab);
    cmsDeleteTransform(gLab2RGB);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}

// lcms2's sRGB profile and the printer profile as files.
struct Files
{
    std::string rgb, cmyk, link;
    Files()
        : rgb(Temp("rgb.icc")), cmyk(Temp("cmyk.icc")), link(Temp("link.icc"))
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsSaveProfileToFile(srgb, rgb.c_str());
        cmsCloseProfile(srgb);
        WritePrinterProfile(cmyk);
    }
    ~Files()
    {
        std::remove(rgb.c_str());
        std::remove(cmyk.c_str());
        std::remove(link.c_str());
    }
    static std::string Temp(const char* name)
    {
        return "/tmp/orvik_bench_" + std::to_string(getpid()) + "_" + name;
    }
};

Files& GetFiles()
{
    static Files files;
    return files;
}

// The engine's side: the device link through the C interface, baked into an 8-bit link
// handle (the caller's).
void* BuildLink()
{
    Files& f = GetFiles();
    KvFileSpec* rgb = KvName2FileSpec(KvNewFileSpecRef(), f.rgb.c_str());
    KvFileSpec* cmyk = KvName2FileSpec(KvNewFileSpecRef(), f.cmyk.c_str());
    KvFileSpec* out = KvName2FileSpec(KvNewFileSpecRef(), f.link.c_str());
    void* link = nullptr;
    if (KvLinkProfiles(out, rgb, cmyk, 33, 1, 0, nullptr, nullptr) == 0)
    {
        void* profile = KvNewICCProfileRef();
        void* trafo = nullptr;
        if (KvReadProfile(profile, out) == 0 && KvGetICCProfileTrafo(&trafo, profile, 1, 0) == 0)
        {
            link = KvNewKvLink8Ref();
            if (KvColorTrafo2Link8(link, trafo, 0) != 0)
            {
                KvFreeKvLink8Ref(link);
                link = nullptr;
            }
        }
        KvFreeKvTrafoRef(trafo);
        KvFreeICCProfileRef(profile);
    }
    KvFreeFileSpecRef(rgb);
    KvFreeFileSpecRef(cmyk);
    KvFreeFileSpecRef(out);
    return link;
}

std::vector<unsigned char> Image()
{
    std::vector<unsigned char> image(static_cast<size_t>(kPixels) * 3);
    unsigned s = 12345;
    for (auto& v : image)
    {
        s = s * 1103515245u + 12345u;
        v = static_cast<unsigned char>(s >> 24);
    }
    return image;
}

void LinkProfilesImage_RgbToCmyk8_Orvik(benchmark::State& state)
{
    void* link = BuildLink();
    if (link == nullptr)
    {
        state.SkipWithError("the engine could not build the link");
        return;
    }
    const std::vector<unsigned char> in = Image();
    std::vector<unsigned char> out(static_cast<size_t>(kPixels) * 4);
    for (auto _ : state)
    {
        KvLink8Match(link, kPixels, const_cast<unsigned char*>(in.data()), out.data(), 0, 0,
                     nullptr, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    KvFreeKvLink8Ref(link);
}

void LinkProfilesImage_RgbToCmyk8_Lcms2(benchmark::State& state)
{
    Files& f = GetFiles();
    cmsHPROFILE rgb = cmsOpenProfileFromFile(f.rgb.c_str(), "r");
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(f.cmyk.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(rgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, 1, 0);
    const std::vector<unsigned char> in = Image();
    std::vector<unsigned char> out(static_cast<size_t>(kPixels) * 4);
    for (auto _ : state)
    {
        cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(kPixels));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    cmsDeleteTransform(t);
    cmsCloseProfile(rgb);
    cmsCloseProfile(cmyk);
}

// Building the engine's link: KvLinkProfiles with its 33-point table, reading it back and
// baking the 8-bit link; lcms2's counterpart is creating its transform.
void LinkProfilesImage_Build_Orvik(benchmark::State& state)
{
    state.counters["threads"] = KvParallelThreadCount();
    for (auto _ : state)
    {
        void* link = BuildLink();
        benchmark::DoNotOptimize(link);
        KvFreeKvLink8Ref(link);
    }
}

void LinkProfilesImage_Build_Lcms2(benchmark::State& state)
{
    state.counters["threads"] = 1;
    Files& f = GetFiles();
    for (auto _ : state)
    {
        cmsHPROFILE rgb = cmsOpenProfileFromFile(f.rgb.c_str(), "r");
        cmsHPROFILE cmyk = cmsOpenProfileFromFile(f.cmyk.c_str(), "r");
        cmsHTRANSFORM t = cmsCreateTransform(rgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, 1, 0);
        benchmark::DoNotOptimize(t);
        cmsDeleteTransform(t);
        cmsCloseProfile(rgb);
        cmsCloseProfile(cmyk);
    }
}
} // namespace

BENCHMARK(LinkProfilesImage_RgbToCmyk8_Orvik)->Unit(benchmark::kMillisecond);
BENCHMARK(LinkProfilesImage_RgbToCmyk8_Lcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(LinkProfilesImage_Build_Orvik)->Unit(benchmark::kMillisecond);
BENCHMARK(LinkProfilesImage_Build_Lcms2)->Unit(benchmark::kMillisecond);
#endif

} // namespace file_bench_link_profiles_image
