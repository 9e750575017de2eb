// Building a 16-bit link from two ICC profiles, sRGB -> a CMYK press profile, at grid
// 33, side by side with lcms2 on the same profile bytes:
//   - Orvik: the sRGB profile's device-to-PCS chain, XYZ to Lab, the press profile's
//     PCS-to-device chain, baked by KvLinkGenericTrafo::Build (grid 33, one thread);
//   - lcms2: cmsCreateTransform (RGB 16 -> CMYK 16, perceptual) with its default
//     precalculation and with cmsFLAGS_HIGHRESPRECALC.
// Both sides keep the profiles open and read; each iteration builds the transform
// chain and the link from them. The press profile is generated at start by lcms2 from
// an analytic model (version 2, 'mft2' tags): A2B0 a 17-point CMYK -> Lab CLUT with
// dot-gain input curves, B2A0 a 33-point Lab -> CMYK CLUT of a GCR separation with an
// ink limit, behind Lab input curves and in front of output curves.
//
//   build/rel/bench/orvik_bench --benchmark_filter=LinkBuild

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../BenchProfileBytes.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

namespace file_bench_link_build
{

namespace
{
const int kGrid = 33;

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The press: CMYK (0..1) to Lab. Dot gain on each ink, subtractive mixing of the
// inks' densities, black darkening everything.
void PressLab(const double* cmyk, double* lab)
{
    double c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    // Spectral-ish densities of the three inks in three bands (R, G, B).
    double r = std::pow(10.0, -(1.45 * c + 0.25 * m + 0.05 * y));
    double g = std::pow(10.0, -(0.35 * c + 1.35 * m + 0.12 * y));
    double b = std::pow(10.0, -(0.18 * c + 0.55 * m + 1.05 * y));
    double kd = std::pow(10.0, -1.7 * k);
    double paper[3] = {0.92, 0.93, 0.88};
    double X = kd * (0.43 * paper[0] * r + 0.39 * paper[1] * g + 0.14 * paper[2] * b);
    double Y = kd * (0.22 * paper[0] * r + 0.72 * paper[1] * g + 0.06 * paper[2] * b);
    double Z = kd * (0.01 * paper[0] * r + 0.10 * paper[1] * g + 0.72 * paper[2] * b);
    cmsCIEXYZ xyz = {X, Y, Z};
    cmsCIELab out;
    cmsXYZ2Lab(cmsD50_XYZ(), &out, &xyz);
    lab[0] = out.L;
    lab[1] = out.a;
    lab[2] = out.b;
}

int SampleA2B(const cmsFloat32Number in[], cmsFloat32Number out[], void*)
{
    double cmyk[4] = {in[0], in[1], in[2], in[3]}, lab[3];
    PressLab(cmyk, lab);
    out[0] = static_cast<cmsFloat32Number>(Clamp01(lab[0] / 100.0));
    out[1] = static_cast<cmsFloat32Number>(Clamp01((lab[1] + 128.0) / 255.0));
    out[2] = static_cast<cmsFloat32Number>(Clamp01((lab[2] + 128.0) / 255.0));
    return 1;
}

// Lab to CMYK: a rough inverse of the press (grey component replaced by black from
// mid-tones on, total ink limited to 300 %).
int SampleB2A(const cmsFloat32Number in[], cmsFloat32Number out[], void*)
{
    double L = in[0] * 100.0, a = in[1] * 255.0 - 128.0, b = in[2] * 255.0 - 128.0;
    double grey = Clamp01(1.0 - L / 100.0);
    double c = Clamp01(grey - 0.006 * a - 0.002 * b);
    double m = Clamp01(grey + 0.007 * a - 0.001 * b);
    double y = Clamp01(grey + 0.001 * a + 0.008 * b);
    double under = std::min(c, std::min(m, y));
    double k = under > 0.35 ? (under - 0.35) / 0.65 : 0.0;
    k = k * k * (3 - 2 * k);
    c -= 0.8 * k * under;
    m -= 0.8 * k * under;
    y -= 0.8 * k * under;
    double total = c + m + y + k;
    if (total > 3.0)
    {
        double s = (3.0 - k) / (c + m + y);
        c *= s;
        m *= s;
        y *= s;
    }
    out[0] = static_cast<cmsFloat32Number>(Clamp01(c));
    out[1] = static_cast<cmsFloat32Number>(Clamp01(m));
    out[2] = static_cast<cmsFloat32Number>(Clamp01(y));
    out[3] = static_cast<cmsFloat32Number>(Clamp01(k));
    return 1;
}

cmsStage* Curves(int n, double gamma)
{
    std::vector<cmsToneCurve*> curves(n);
    for (auto& c : curves)
        c = cmsBuildGamma(nullptr, gamma);
    cmsStage* stage = cmsStageAllocToneCurves(nullptr, n, curves.data());
    for (auto& c : curves)
        cmsFreeToneCurve(c);
    return stage;
}

std::vector<unsigned char> SaveProfile(cmsHPROFILE p)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    return bytes;
}

// The press profile's bytes (version 2.4, output class, CMYK, Lab PCS).
const std::vector<unsigned char>& PressBytes()
{
    static std::vector<unsigned char> bytes;
    if (!bytes.empty()) return bytes;
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.4);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "bench press CMYK");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(a2b, cmsAT_END, Curves(4, 0.8));
    cmsStage* clutA = cmsStageAllocCLutFloat(nullptr, 17, 4, 3, nullptr);
    cmsStageSampleCLutFloat(clutA, SampleA2B, nullptr, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, clutA);
    cmsPipelineInsertStage(a2b, cmsAT_END, Curves(3, 1.0));
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsWriteTag(p, cmsSigAToB1Tag, a2b);
    cmsPipelineFree(a2b);

    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsPipelineInsertStage(b2a, cmsAT_END, Curves(3, 1.0));
    cmsStage* clutB = cmsStageAllocCLutFloat(nullptr, kGrid, 3, 4, nullptr);
    cmsStageSampleCLutFloat(clutB, SampleB2A, nullptr, 0);
    cmsPipelineInsertStage(b2a, cmsAT_END, clutB);
    cmsPipelineInsertStage(b2a, cmsAT_END, Curves(4, 1.1));
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsWriteTag(p, cmsSigBToA1Tag, b2a);
    cmsPipelineFree(b2a);

    bytes = SaveProfile(p);
    cmsCloseProfile(p);
    return bytes;
}

const std::vector<unsigned char>& SRGBBytes()
{
    static std::vector<unsigned char> bytes;
    if (bytes.empty())
    {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        bytes = SaveProfile(p);
        cmsCloseProfile(p);
    }
    return bytes;
}


// sRGB -> CMYK through the PCS, perceptual, baked at grid 33.
KvLinkGenericTrafo* BuildLink(const KvICCProfile& source, const KvICCProfile& press)
{
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(source.NewDCS2PCSTrafo(0, kGridKeep, nullptr), true);
    chain->AddBack(new KvDefaultColorTrafo(source.GetPCS(), press.GetPCS()), true);
    chain->AddBack(press.NewPCS2DCSTrafo(0, kGridKeep, nullptr), true);
    auto* link = new KvLinkGenericTrafo();
    link->Build(chain.Get(), kGrid, 0, nullptr);
    return link;
}

void LinkBuild_SRGBToPress_Orvik(benchmark::State& state)
{
    state.counters["threads"] = KvParallelThreadCount();
    KvSmartPtr<KvICCProfile> source = BenchProfileFromBytes(SRGBBytes());
    KvSmartPtr<KvICCProfile> press = BenchProfileFromBytes(PressBytes());
    for (auto _ : state)
    {
        KvLinkGenericTrafo* link = BuildLink(*source, *press);
        benchmark::DoNotOptimize(link->GetGrid());
        link->Delete();
    }
    // A checksum of the grid, to compare builds.
    KvLinkGenericTrafo* link = BuildLink(*source, *press);
    unsigned long long sum = 0;
    for (unsigned long i = 0; i < link->GetNodeCount() * 4; ++i)
        sum = sum * 31 + link->GetGrid()[i];
    link->Delete();
    state.counters["gridSum"] = static_cast<double>(sum % 1000000007ull);
}

void LcmsBuild(benchmark::State& state, cmsUInt32Number flags)
{
    state.counters["threads"] = 1;
    const std::vector<unsigned char>& s = SRGBBytes();
    const std::vector<unsigned char>& c = PressBytes();
    cmsHPROFILE source = cmsOpenProfileFromMem(s.data(), static_cast<cmsUInt32Number>(s.size()));
    cmsHPROFILE press = cmsOpenProfileFromMem(c.data(), static_cast<cmsUInt32Number>(c.size()));
    for (auto _ : state)
    {
        cmsHTRANSFORM t =
            cmsCreateTransform(source, TYPE_RGB_16, press, TYPE_CMYK_16, INTENT_PERCEPTUAL, flags);
        benchmark::DoNotOptimize(t);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(source);
    cmsCloseProfile(press);
}

void LinkBuild_SRGBToPress_Lcms2(benchmark::State& state)
{
    LcmsBuild(state, 0);
}
void LinkBuild_SRGBToPress_Lcms2HighRes(benchmark::State& state)
{
    LcmsBuild(state, cmsFLAGS_HIGHRESPRECALC);
}
void LinkBuild_SRGBToPress_Lcms2Grid33(benchmark::State& state)
{
    LcmsBuild(state, cmsFLAGS_GRIDPOINTS(kGrid));
}

BENCHMARK(LinkBuild_SRGBToPress_Orvik)->Unit(benchmark::kMillisecond);
BENCHMARK(LinkBuild_SRGBToPress_Lcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(LinkBuild_SRGBToPress_Lcms2HighRes)->Unit(benchmark::kMillisecond);
BENCHMARK(LinkBuild_SRGBToPress_Lcms2Grid33)->Unit(benchmark::kMillisecond);
} // namespace
#endif

} // namespace file_bench_link_build
