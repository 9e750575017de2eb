// The 16-bit link over a 4-megapixel interleaved image (2048 x 2048 pseudo-random
// pixels, so that runs of equal pixels do not help either side), side by side with
// lcms2 (one thread) on the same transforms; our side runs with one engine thread
// (threads:1) and with all (threads:0, the count shown in the "threads" counter):
//   - RGB -> CMYK: a device link whose 33-point CLUT is sampled from a smooth function;
//   - CMYK -> Lab: a printer profile whose AToB0 is a 17-point CLUT of a smooth function.
// lcms2 runs cmsDoTransform with its default optimisation; our link samples lcms2's
// floating-point transform of the same profile (33 and 17 grid points, as lcms2
// resamples them). Each run also reports the largest and mean error of both sides
// against lcms2's floating-point transform (CMYK in percent, Lab as delta E 1976).
// Two more runs time our side alone: single colours through Transform, and reading the
// CMYK -> Lab link back from its Link16 record.
//
//   build/rel/bench/orvik_bench --benchmark_filter=Link16

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

namespace file_bench_link16
{

namespace
{
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const long kSide = 2048;
const long kPixels = kSide * kSide;

// RGB -> CMYK on 0..1 (16-bit codes in the CLUT).
int SampleRgbCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    double c = 1 - std::pow(r, 0.9), m = 1 - std::pow(g, 1.1), y = 1 - b;
    double k = std::min(c, std::min(m, y));
    double v[4] = {c - 0.6 * k, m - 0.55 * k, y - 0.5 * k, 0.8 * k * k + 0.1 * k};
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(v[i], 0.0, 1.0) * 65535));
    return 1;
}

// CMYK -> Lab (v4 16-bit encoding in the CLUT).
int SampleCmykLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    double L = 95 * (1 - 0.3 * c - 0.45 * m - 0.1 * y) * (1 - 0.85 * k) + 3;
    double a = 70 * m - 35 * c - 10 * y * (1 - k);
    double bb = 80 * y - 40 * c - 10 * m * (1 - k);
    out[0] = static_cast<cmsUInt16Number>(std::lround(std::clamp(L, 0.0, 100.0) * 655.35));
    out[1] = static_cast<cmsUInt16Number>(std::lround((std::clamp(a, -128.0, 127.0) + 128) * 257));
    out[2] = static_cast<cmsUInt16Number>(std::lround((std::clamp(bb, -128.0, 127.0) + 128) * 257));
    return 1;
}

cmsHPROFILE MakeProfile(bool deviceLink)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    int in = deviceLink ? 3 : 4, out = deviceLink ? 4 : 3;
    cmsSetDeviceClass(profile, deviceLink ? cmsSigLinkClass : cmsSigOutputClass);
    cmsSetColorSpace(profile, deviceLink ? cmsSigRgbData : cmsSigCmykData);
    cmsSetPCS(profile, deviceLink ? cmsSigCmykData : cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, in, out);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, deviceLink ? 33 : 17, in, out, nullptr);
    cmsStageSampleCLut16bit(clut, deviceLink ? SampleRgbCmyk : SampleCmykLab, nullptr, 0);
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    return profile;
}

// lcms2's floating-point transform as a transform of the engine (our colour types'
// nominal ranges on both sides).
class LcmsTrafo : public KvTrafo
{
public:
    LcmsTrafo(cmsHTRANSFORM t, unsigned long src, unsigned long dst) : fT(t), fSrc(src), fDst(dst)
    {
    }
    int GetSrcDim() const override { return KvColorType::GetDim(fSrc); }
    unsigned long GetSrcType() const override { return fSrc; }
    int GetDstDim(int) const override { return KvColorType::GetDim(fDst); }
    unsigned long GetDstType(unsigned long) const override { return fDst; }
    KvVector Transform(const KvVector& x) override
    {
        double in[4], out[4];
        Encode(x, fSrc, in);
        cmsDoTransform(fT, in, out, 1);
        return Decode(out, fDst);
    }
    // Engine values to lcms2's double forms: RGB 0..1, CMYK 0..100, Lab as is.
    static void Encode(const KvVector& x, unsigned long type, double* v)
    {
        KvVector lo = KvColorType::GetMinValues(type, 0), hi = KvColorType::GetMaxValues(type, 0);
        for (int i = 0; i < x.GetDim(); ++i)
        {
            double u = (x.Buffer()[i] - lo.Buffer()[i]) / (hi.Buffer()[i] - lo.Buffer()[i]);
            v[i] = type == kLab ? x.Buffer()[i] : type == kCMYK ? 100 * u : u;
        }
    }
    static KvVector Decode(const double* v, unsigned long type)
    {
        KvVector lo = KvColorType::GetMinValues(type, 0), hi = KvColorType::GetMaxValues(type, 0);
        KvVector y(lo.GetDim(), type);
        for (int i = 0; i < y.GetDim(); ++i)
        {
            double u = type == kCMYK ? v[i] / 100 : v[i];
            y.Value(i) =
                type == kLab ? v[i] : lo.Buffer()[i] + u * (hi.Buffer()[i] - lo.Buffer()[i]);
        }
        return y;
    }

private:
    cmsHTRANSFORM fT;
    unsigned long fSrc, fDst;
};

struct Case
{
    bool rgb; // RGB -> CMYK, else CMYK -> Lab
    cmsHPROFILE profile = nullptr, lab = nullptr;
    cmsHTRANSFORM lcms16 = nullptr, lcms8 = nullptr, lcmsFloat = nullptr;
    KvLinkGenericTrafo* link = nullptr;
    int in = 0, out = 0;

    explicit Case(bool rgbToCmyk) : rgb(rgbToCmyk)
    {
        profile = MakeProfile(rgb);
        lab = cmsCreateLab4Profile(nullptr);
        in = rgb ? 3 : 4;
        out = rgb ? 4 : 3;
        cmsHPROFILE second = rgb ? nullptr : lab;
        cmsUInt32Number in16 = rgb ? TYPE_RGB_16 : TYPE_CMYK_16;
        cmsUInt32Number out16 = rgb ? TYPE_CMYK_16 : TYPE_Lab_16;
        cmsUInt32Number in8 = rgb ? TYPE_RGB_8 : TYPE_CMYK_8;
        cmsUInt32Number out8 = rgb ? TYPE_CMYK_8 : TYPE_Lab_8;
        cmsUInt32Number inD = rgb ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
        cmsUInt32Number outD = rgb ? TYPE_CMYK_DBL : TYPE_Lab_DBL;
        lcms16 = cmsCreateTransform(profile, in16, second, out16, INTENT_PERCEPTUAL, 0);
        lcms8 = cmsCreateTransform(profile, in8, second, out8, INTENT_PERCEPTUAL, 0);
        lcmsFloat = cmsCreateTransform(profile, inD, second, outD, INTENT_PERCEPTUAL, 0);
        auto* trafo = new LcmsTrafo(lcmsFloat, rgb ? kRGB : kCMYK, rgb ? kCMYK : kLab);
        link = new KvLinkGenericTrafo();
        link->Build(trafo, rgb ? 33 : 17, 2, nullptr);
        trafo->Delete();
    }
    ~Case()
    {
        link->Delete();
        cmsDeleteTransform(lcms16);
        cmsDeleteTransform(lcms8);
        cmsDeleteTransform(lcmsFloat);
        cmsCloseProfile(profile);
        cmsCloseProfile(lab);
    }
};

Case& GetCase(bool rgb)
{
    static Case rgbCase(true), cmykCase(false);
    return rgb ? rgbCase : cmykCase;
}

template <class T> std::vector<T> Image(int channels)
{
    std::vector<T> image(static_cast<size_t>(kPixels) * channels);
    unsigned s = 12345;
    for (auto& v : image)
    {
        s = s * 1103515245u + 12345u;
        v = static_cast<T>(s >> (sizeof(T) == 1 ? 24 : 16));
    }
    return image;
}

// Largest and mean error of 16-bit results against the floating-point transform, in
// CMYK percent or delta E 1976.
void Accuracy(benchmark::State& state, Case& c, bool ours)
{
    const int n = 100000;
    std::vector<unsigned short> in = Image<unsigned short>(c.in);
    in.resize(static_cast<size_t>(n) * c.in);
    std::vector<unsigned short> out(static_cast<size_t>(n) * c.out);
    if (ours)
        c.link->Match16(n, 1, in.data(), out.data(), 0, 0, nullptr);
    else
        cmsDoTransform(c.lcms16, in.data(), out.data(), n);
    double worst = 0, sum = 0;
    for (int p = 0; p < n; ++p)
    {
        double x[4], want[4], got[4];
        for (int i = 0; i < c.in; ++i)
            x[i] = in[p * c.in + i] / 65535.0 * (c.rgb ? 1.0 : 100.0);
        cmsDoTransform(c.lcmsFloat, x, want, 1);
        for (int k = 0; k < c.out; ++k)
        {
            double code = out[p * c.out + k];
            if (c.rgb)
                got[k] = code / 65535.0 * 100.0;
            else if (k == 0)
                got[k] = ours ? code / 65535.0 * 100.0 : code / 655.35;
            else
                got[k] = ours ? code / 256.0 - 128.0 : code / 257.0 - 128.0;
        }
        double e = 0;
        if (c.rgb)
            for (int k = 0; k < 4; ++k)
                e = std::max(e, std::fabs(got[k] - want[k]));
        else
            e = std::sqrt((got[0] - want[0]) * (got[0] - want[0]) +
                          (got[1] - want[1]) * (got[1] - want[1]) +
                          (got[2] - want[2]) * (got[2] - want[2]));
        worst = std::max(worst, e);
        sum += e;
    }
    state.counters["maxErr"] = worst;
    state.counters["meanErr"] = sum / n;
}

template <class T> void Run(benchmark::State& state, bool rgb, bool ours)
{
    Case& c = GetCase(rgb);
    std::vector<T> in = Image<T>(c.in);
    std::vector<T> out(static_cast<size_t>(kPixels) * c.out);
    cmsHTRANSFORM t = sizeof(T) == 1 ? c.lcms8 : c.lcms16;
    const int savedThreads = KvGetParallelThreads();
    if (ours) KvSetParallelThreads(static_cast<int>(state.range(0)));
    state.counters["threads"] = ours ? KvParallelThreadCount() : 1;
    for (auto _ : state)
    {
        if (ours)
        {
            if constexpr (sizeof(T) == 1)
                c.link->Match8(kSide, kSide, in.data(), out.data(), 0, 0, nullptr);
            else
                c.link->Match16(kSide, kSide, in.data(), out.data(), 0, 0, nullptr);
        }
        else
            cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(kPixels));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    KvSetParallelThreads(savedThreads);
    if (sizeof(T) == 2) Accuracy(state, c, ours);
}

void Link16_RgbToCmyk16_Orvik(benchmark::State& s)
{
    Run<unsigned short>(s, true, true);
}
void Link16_RgbToCmyk16_Lcms2(benchmark::State& s)
{
    Run<unsigned short>(s, true, false);
}
void Link16_RgbToCmyk8_Orvik(benchmark::State& s)
{
    Run<unsigned char>(s, true, true);
}
void Link16_RgbToCmyk8_Lcms2(benchmark::State& s)
{
    Run<unsigned char>(s, true, false);
}
void Link16_CmykToLab16_Orvik(benchmark::State& s)
{
    Run<unsigned short>(s, false, true);
}
void Link16_CmykToLab16_Lcms2(benchmark::State& s)
{
    Run<unsigned short>(s, false, false);
}
void Link16_CmykToLab8_Orvik(benchmark::State& s)
{
    Run<unsigned char>(s, false, true);
}
void Link16_CmykToLab8_Lcms2(benchmark::State& s)
{
    Run<unsigned char>(s, false, false);
}

// Single colours through Transform (the path of the engine's colour-by-colour
// callers): 4096 CMYK colours per iteration through the CMYK -> Lab link.
void Link16_CmykToLabTransform_Orvik(benchmark::State& state)
{
    Case& c = GetCase(false);
    std::vector<unsigned char> codes = Image<unsigned char>(4);
    codes.resize(4096 * 4);
    std::vector<KvVector> colours;
    for (int p = 0; p < 4096; ++p)
        colours.emplace_back(4, kCMYK, codes[4 * p] / 2.55, codes[4 * p + 1] / 2.55,
                             codes[4 * p + 2] / 2.55, codes[4 * p + 3] / 2.55);
    for (auto _ : state)
        for (const KvVector& x : colours)
            benchmark::DoNotOptimize(c.link->Transform(x));
    state.SetItemsProcessed(state.iterations() * 4096);
}

// Reading the CMYK -> Lab link back from its Link16 record (17 grid points, 4 inputs).
void Link16_CmykToLabRead_Orvik(benchmark::State& state)
{
    Case& c = GetCase(false);
    KvBuffer record;
    c.link->Write(record);
    unsigned long size = 0;
    void* bytes = record.GetBuffer(&size);
    KvLinkGenericTrafo* link = new KvLinkGenericTrafo();
    for (auto _ : state)
    {
        KvBuffer buffer(bytes, size);
        link->Read(buffer);
    }
    link->Delete();
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(size));
}

BENCHMARK(Link16_CmykToLabTransform_Orvik)->Unit(benchmark::kMicrosecond);
BENCHMARK(Link16_CmykToLabRead_Orvik)->Unit(benchmark::kMicrosecond);
BENCHMARK(Link16_RgbToCmyk16_Orvik)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Link16_RgbToCmyk16_Lcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(Link16_RgbToCmyk8_Orvik)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Link16_RgbToCmyk8_Lcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(Link16_CmykToLab16_Orvik)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Link16_CmykToLab16_Lcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(Link16_CmykToLab8_Orvik)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Link16_CmykToLab8_Lcms2)->Unit(benchmark::kMillisecond);
} // namespace
#endif

} // namespace file_bench_link16
