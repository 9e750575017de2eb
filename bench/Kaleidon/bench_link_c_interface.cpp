// Image conversion through the exported link functions, side by side with lcms2 on the
// same device-link profile: an RGB -> CMYK device link whose 33-point CLUT is sampled
// from a smooth separation, written by lcms2, read by the engine through
// KvReadProfileFromMemory and baked with KvColorTrafo2Link8 at grid order 5 (33 points).
// A 1-megapixel image of pseudo-random pixels (so that runs of equal pixels help
// neither side), one thread:
//   - CLink8 / CLink16: KvLink8Match / KvLink16Match on interleaved RGB, against
//     cmsDoTransform with TYPE_RGB_8 -> TYPE_CMYK_8 (or the 16-bit types);
//   - CLink8Planes / CLink16Planes: KvLink8MatchPlanes / KvLink16MatchPlanes on planes.
// Each run of our side reports the largest difference from lcms2's result in codes
// (maxDiff) and the mean difference (meanDiff).
//
//   build/rel/bench/orvik_bench --benchmark_filter=CLink

#include <benchmark/benchmark.h>

#include "Kaleidon/CInterface/KvKaleidon.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace file_bench_link_c_interface
{

namespace
{
// Buffer sizes and plane offsets all follow from this count: 1,048,576 pixels make 3,145,728 RGB
// samples in and 4,194,304 CMYK samples out.
const long kPixels = 1024 * 1024;

// Sampler that lcms2 calls once for each node of the 33-point RGB grid, 35,937 times, with the
// node's 16-bit coordinates. It fills the node's four inks.
int SampleRgbCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    // Ink is the complement of light, bent by a different exponent for red and green so that the
    // three channels don't share one curve. White (1, 1, 1) gives no ink at all.
    double c = 1 - std::pow(r, 0.9), m = 1 - std::pow(g, 1.1), y = 1 - b;
    double k = std::min(c, std::min(m, y));
    // Black replaces part of the common grey k. RGB black has c = m = y = k = 1 and becomes 0.4,
    // 0.45, 0.5 and 0.9. As k is the smallest of the three, no ink falls below 0 and the clamp
    // only guards the conversion.
    double v[4] = {c - 0.6 * k, m - 0.55 * k, y - 0.5 * k, 0.8 * k * k + 0.1 * k};
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(v[i], 0.0, 1.0) * 65535));
    // A zero return would make lcms2 stop sampling and leave the remaining nodes unfilled.
    return 1;
}

// Owns the handles both engines use, all derived from one profile, so a difference between results
// comes from the conversion and not from the data.
struct Setup
{
    cmsHPROFILE profile = nullptr;
    cmsHTRANSFORM lcms8 = nullptr, lcms16 = nullptr;
    void* link = nullptr;

    Setup()
    {
        profile = cmsCreateProfilePlaceholder(nullptr);
        // The version has to be set before the tag is written, since lcms2 chooses the table's
        // encoding by it.
        cmsSetProfileVersion(profile, 2.1);
        cmsSetDeviceClass(profile, cmsSigLinkClass);
        cmsSetColorSpace(profile, cmsSigRgbData);
        cmsSetPCS(profile, cmsSigCmykData);
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 4);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 4, nullptr);
        cmsStageSampleCLut16bit(clut, SampleRgbCmyk, nullptr, 0);
        // The pipeline owns the stage from here on, so freeing the pipeline also frees the CLUT.
        cmsPipelineInsertStage(lut, cmsAT_END, clut);
        cmsWriteTag(profile, cmsSigAToB0Tag, lut);
        cmsPipelineFree(lut);
        // A device link already holds both ends of the conversion, hence the null output profile.
        lcms8 = cmsCreateTransform(profile, TYPE_RGB_8, nullptr, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
        lcms16 =
            cmsCreateTransform(profile, TYPE_RGB_16, nullptr, TYPE_CMYK_16, INTENT_PERCEPTUAL, 0);

        cmsUInt32Number size = 0;
        // With a null buffer lcms2 only reports the size needed; the second call writes the bytes.
        cmsSaveProfileToMem(profile, nullptr, &size);
        std::vector<unsigned char> bytes(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
        void* icc = KvNewICCProfileRef();
        void* trafo = nullptr;
        link = KvNewKvLink8Ref();
        // The steps depend on each other and stop at the first non-zero result. Without a link
        // there is nothing to measure, so the program ends.
        if (KvReadProfileFromMemory(icc, bytes.data(), static_cast<long>(size)) != 0 ||
            KvGetICCProfileTrafo(&trafo, icc, 1, 0) != 0 ||
            KvColorTrafo2Link8(link, trafo, 5) != 0)
            std::abort();
        KvFreeKvTrafoRef(trafo);
        KvFreeICCProfileRef(icc);
    }
    ~Setup()
    {
        KvFreeKvLink8Ref(link);
        cmsDeleteTransform(lcms8);
        cmsDeleteTransform(lcms16);
        cmsCloseProfile(profile);
    }
};

// Built on the first call and then shared by every run. The benchmarks call it ahead of their
// timed loops, which keeps the set-up out of the figures.
Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

// The fixed seed gives the same samples on each call, so all runs of one sample width convert the
// same image.
template <class T> std::vector<T> Image(int channels)
{
    std::vector<T> image(static_cast<size_t>(kPixels) * channels);
    unsigned s = 12345;
    for (auto& v : image)
    {
        s = s * 1103515245u + 12345u;
        // The top bits are taken because the low bits of such a generator repeat after short
        // periods. The shift leaves 0 to 255 or 0 to 65535, the full range of T.
        v = static_cast<T>(s >> (sizeof(T) == 1 ? 24 : 16));
    }
    return image;
}

// Converts the input again with lcms2, outside the timed loop. Both buffers must be interleaved
// CMYK, as samples are compared by index.
template <class T> void Compare(benchmark::State& state, const std::vector<T>& in, const std::vector<T>& ours)
{
    std::vector<T> theirs(ours.size());
    cmsDoTransform(sizeof(T) == 1 ? TheSetup().lcms8 : TheSetup().lcms16, in.data(), theirs.data(),
                   static_cast<cmsUInt32Number>(kPixels));
    double worst = 0, sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        // Differences are per ink sample, not per pixel, and in codes of T: one 8-bit code is as
        // large as 257 codes at 16 bits.
        const double d = std::fabs(double(ours[i]) - double(theirs[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    state.counters["maxDiff"] = worst;
    state.counters["meanDiff"] = sum / static_cast<double>(ours.size());
}

template <class T> void Interleaved(benchmark::State& state, bool ours)
{
    Setup& s = TheSetup();
    std::vector<T> in = Image<T>(3), out(static_cast<size_t>(kPixels) * 4);
    for (auto _ : state)
    {
        if (!ours)
            cmsDoTransform(sizeof(T) == 1 ? s.lcms8 : s.lcms16, in.data(), out.data(),
                           static_cast<cmsUInt32Number>(kPixels));
        else if constexpr (sizeof(T) == 1)
            KvLink8Match(s.link, kPixels, in.data(), out.data(), 0, 0, nullptr, nullptr);
        else
            KvLink16Match(s.link, kPixels, in.data(), out.data(), 0, 0, nullptr, nullptr);
        // Together these two make the compiler treat the output as used, so the conversion can't
        // be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    // Checks what the last iteration left in the output; an lcms2 run would only be compared with
    // itself.
    if (ours) Compare(state, in, out);
}

template <class T> void Planes(benchmark::State& state)
{
    Setup& s = TheSetup();
    std::vector<T> in = Image<T>(3), planes(in.size()), out(static_cast<size_t>(kPixels) * 4);
    // Splits the image into planes laid end to end: blue of pixel 1 moves from in[5] to
    // planes[2097153].
    for (long p = 0; p < kPixels; ++p)
        for (int c = 0; c < 3; ++c)
            planes[c * kPixels + p] = in[p * 3 + c];
    T* inPlanes[3] = {&planes[0], &planes[kPixels], &planes[2 * kPixels]};
    T* outPlanes[4] = {&out[0], &out[kPixels], &out[2 * kPixels], &out[3 * kPixels]};
    for (auto _ : state)
    {
        if constexpr (sizeof(T) == 1)
            KvLink8MatchPlanes(s.link, kPixels, inPlanes, outPlanes, 1, 1, nullptr, nullptr);
        else
            KvLink16MatchPlanes(s.link, kPixels, inPlanes, outPlanes, 1, 1, nullptr, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    // Compare needs interleaved samples, so the planes are woven back after timing: black of pixel
    // 1 goes from out[3145729] to interleaved[7].
    std::vector<T> interleaved(out.size());
    for (long p = 0; p < kPixels; ++p)
        for (int c = 0; c < 4; ++c)
            interleaved[p * 4 + c] = out[c * kPixels + p];
    Compare(state, in, interleaved);
}

void CLink8_RgbToCmyk_Orvik(benchmark::State& s) { Interleaved<unsigned char>(s, true); }
void CLink8_RgbToCmyk_Lcms2(benchmark::State& s) { Interleaved<unsigned char>(s, false); }
void CLink16_RgbToCmyk_Orvik(benchmark::State& s) { Interleaved<unsigned short>(s, true); }
void CLink16_RgbToCmyk_Lcms2(benchmark::State& s) { Interleaved<unsigned short>(s, false); }
// The plane runs have no lcms2 timing beside them; lcms2 serves there only as the reference for
// the differences.
void CLink8Planes_RgbToCmyk_Orvik(benchmark::State& s) { Planes<unsigned char>(s); }
void CLink16Planes_RgbToCmyk_Orvik(benchmark::State& s) { Planes<unsigned short>(s); }

BENCHMARK(CLink8_RgbToCmyk_Orvik)->Unit(benchmark::kMillisecond);
BENCHMARK(CLink8_RgbToCmyk_Lcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(CLink16_RgbToCmyk_Orvik)->Unit(benchmark::kMillisecond);
BENCHMARK(CLink16_RgbToCmyk_Lcms2)->Unit(benchmark::kMillisecond);
BENCHMARK(CLink8Planes_RgbToCmyk_Orvik)->Unit(benchmark::kMillisecond);
BENCHMARK(CLink16Planes_RgbToCmyk_Orvik)->Unit(benchmark::kMillisecond);
} // namespace
#endif

} // namespace file_bench_link_c_interface
