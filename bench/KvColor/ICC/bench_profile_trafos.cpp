// A CMYK printer profile (version 2, 17-point 'mft2' A2B0 of a smooth function) as an
// engine transform: building its baked 16-bit link at the default grid, and converting
// a 4-megapixel 16-bit CMYK image (2048 x 2048 pseudo-random pixels) to Lab through it,
// side by side with lcms2 on the same profile bytes (cmsCreateTransform with its
// default optimisation, cmsDoTransform). One thread.
//
//   build/rel/bench/orvik_bench --benchmark_filter=ProfileLink

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

#if ORVIK_BENCH_LCMS2
#include <lcms2.h>

namespace file_bench_profile_trafos
{
#endif

namespace
{
// Times how long it takes to build a 16-bit link from a printer profile and to push a large image
// through it, with the engine and, when ORVIK_BENCH_LCMS2 is set, with lcms2. PrinterCore fills
// the lookup table of a profile that ProfileBytes serialises on first use and then keeps; both
// libraries read those same bytes. Image is likewise filled once and copied by the image
// benchmarks. The build benchmarks create the transform inside the timed loop, the image
// benchmarks before it.
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const long kSide = 2048;
const long kPixels = kSide * kSide;

// CMYK (0..1) to normalised Lab: a smooth stand-in for a printer.
class PrinterCore : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& x) override
    {
        const double c = x[0], m = x[1], y = x[2], k = x[3];
        // For inputs in 0..1 L needs no clamp: bare paper gives 95 + 3 = 98, and all four inks
        // solid give 95 * 0.15 * 0.15 + 3, about 5.14.
        const double L = 95 * (1 - 0.3 * c - 0.45 * m - 0.1 * y) * (1 - 0.85 * k) + 3;
        const double a = 70 * m - 35 * c - 10 * y * (1 - k);
        const double b = 80 * y - 40 * c - 10 * m * (1 - k);
        // L is divided by 100, while a and b are offset by 128 and divided by 255, so a neutral
        // colour lands on 128/255, about 0.502, and not on 0.5.
        return KvVector(3, KvColorType::Dim2NormSpace(3), L / 100.0,
                        (std::clamp(a, -128.0, 127.0) + 128.0) / 255.0,
                        (std::clamp(b, -128.0, 127.0) + 128.0) / 255.0);
    }
};

// The profile's bytes as the engine writes them.
const std::vector<unsigned char>& ProfileBytes()
{
    static std::vector<unsigned char> bytes;
    // The first call builds and writes the profile; later calls return the same vector, so
    // references handed out earlier stay valid.
    if (bytes.empty())
    {
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->Header().deviceClass = 'prtr';
        p->Header().colorSpace = static_cast<unsigned int>(kCMYK);
        p->Header().pcs = static_cast<unsigned int>(kLab);
        p->AddDescriptionTag(KvString("bench CMYK"), 0);
        p->AddColorantTag('wtpt', KvVector(3, KvSig("XYZ "), 96.42, 100.0, 82.49));
        KvSmartPtr<KvICCLutTag> a2b(new KvICCLutTag('mft2', 'A2B0'), true);
        // The table gets its dimensions here, before InitLut and FillLutLut work on it. With 17
        // points on each of four channels it has 17^4 = 83521 nodes of three values.
        a2b->NewLut16Data(4, 3, 256, 256, 17);
        a2b->InitLut(kCMYK, kLab);
        PrinterCore core;
        a2b->FillLutLut(&core, nullptr);
        p->AddTag(a2b.Get(), false);
        KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
        p->WriteStream(*out, 2, true, true);
        unsigned long size = 0;
        const unsigned char* data = static_cast<const unsigned char*>(out->GetBuffer(&size));
        // Copies the data into the static vector, because the buffer it came from goes out of
        // scope with this block.
        bytes.assign(data, data + size);
    }
    return bytes;
}

KvSmartPtr<KvICCProfile> ReadProfile()
{
    const std::vector<unsigned char>& bytes = ProfileBytes();
    KvSmartPtr<KvBuffer> in(new KvBuffer(bytes.data(), static_cast<unsigned long>(bytes.size())),
                            true);
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadStream(*in, KvICCProfileBasic::kReadAll);
    return p;
}

const std::vector<unsigned short>& Image()
{
    static std::vector<unsigned short> pixels;
    if (pixels.empty())
    {
        // Four samples per pixel make 16777216 values, or 32 MiB.
        pixels.resize(static_cast<size_t>(kPixels) * 4);
        unsigned int s = 12345u;
        for (unsigned short& v : pixels)
        {
            // A linear congruential generator that relies on unsigned arithmetic wrapping modulo
            // 2^32. The fixed seed gives the same image in each run, and the upper 16 bits are
            // used because the low bits of such a generator repeat after short periods.
            s = s * 1664525u + 1013904223u;
            v = static_cast<unsigned short>(s >> 16);
        }
    }
    return pixels;
}

void BM_ProfileLinkBuild(benchmark::State& state)
{
    KvSmartPtr<KvICCProfile> p = ReadProfile();
    int used = 0;
    int grid = 0;
    for (auto _ : state)
    {
        // The smart pointer is local to the iteration, so releasing the transform is timed along
        // with building it.
        KvSmartPtr<KvTrafo> t(p->NewDCS2PCSTrafo(0, kGridDefault, &used), true);
        // The cast is unchecked: it holds only as long as the profile returns a KvLinkGenericTrafo
        // for the default grid. The size it reads is reported as a counter, so that timings can be
        // judged against the grid used.
        grid = static_cast<KvLinkGenericTrafo*>(t.Get())->GetGridSize(0);
        benchmark::DoNotOptimize(t.Get());
    }
    state.counters["grid"] = grid;
}
BENCHMARK(BM_ProfileLinkBuild)->Unit(benchmark::kMillisecond);

void BM_ProfileLinkImage(benchmark::State& state)
{
    KvSmartPtr<KvICCProfile> p = ReadProfile();
    KvSmartPtr<KvTrafo> link(p->NewDCS2PCSTrafo(0, kGridDefault, nullptr), true);
    std::vector<unsigned short> in = Image();
    // Three Lab samples per pixel, against four CMYK samples in the input.
    std::vector<unsigned short> out(static_cast<size_t>(kPixels) * 3);
    for (auto _ : state)
    {
        link->Match16(kSide, kSide, in.data(), out.data(), 0, 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ProfileLinkImage)->Unit(benchmark::kMillisecond);

#if ORVIK_BENCH_LCMS2
cmsHTRANSFORM LcmsTransform()
{
    const std::vector<unsigned char>& bytes = ProfileBytes();
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    // The last argument holds the flags; 0 leaves lcms2 at its default optimisation.
    cmsHTRANSFORM t =
        cmsCreateTransform(profile, TYPE_CMYK_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
    // lcms2 allows both profiles to be closed once the transform exists. The transform itself
    // passes to the caller, who must call cmsDeleteTransform.
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
    return t;
}

void BM_ProfileLinkBuildLcms(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Each call opens the profile from memory again, so parsing it is part of the measured
        // time.
        cmsHTRANSFORM t = LcmsTransform();
        benchmark::DoNotOptimize(t);
        cmsDeleteTransform(t);
    }
}
BENCHMARK(BM_ProfileLinkBuildLcms)->Unit(benchmark::kMillisecond);

void BM_ProfileLinkImageLcms(benchmark::State& state)
{
    cmsHTRANSFORM t = LcmsTransform();
    std::vector<unsigned short> in = Image();
    std::vector<unsigned short> out(static_cast<size_t>(kPixels) * 3);
    for (auto _ : state)
    {
        // The size argument counts pixels, not samples, so it is kPixels without the factor four.
        cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(kPixels));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    cmsDeleteTransform(t);
}
BENCHMARK(BM_ProfileLinkImageLcms)->Unit(benchmark::kMillisecond);
#endif
} // namespace

} // namespace file_bench_profile_trafos
