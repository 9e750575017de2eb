// Replace-colour transform on 8- and 16-bit image planes: every run of equal pixels
// tried against the rules and, when none replaces it, sent through the wrapped link.

#include <benchmark/benchmark.h>

#include <vector>

#include "KvColor/Gamut/KvReplaceColorTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvVector.h"

namespace file_bench_replace_colour
{

namespace
{
constexpr long kPixels = 1 << 16;

KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, 'CMYK', c, m, y, k); }

// A CMYK link with a spot rule (list 1) and a black gradient (list 2).
KvReplaceColorTrafo* NewReplace()
{
    KvLinkGenericTrafo* link = new KvLinkGenericTrafo();
    KvDefaultColorTrafo copy('CMYK', 'CMYK');
    link->Build(&copy, 9, 2, nullptr);
    KvReplaceColorTrafo* t = new KvReplaceColorTrafo(link, true);
    t->AddSpot(CMYK(100, 0, 0, 0), CMYK(90, 0, 0, 0), 1, 1);
    t->AddGradient(CMYK(0, 0, 0, 0), CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 0), CMYK(30, 30, 30, 100),
                   2, 1);
    return t;
}

// range(0): pixels per run of equal pixels (1: every pixel differs).
template <class T> void Fill(std::vector<T>& image, long run, T max)
{
    for (long p = 0; p < kPixels; ++p)
    {
        const long q = p / run;
        image[4 * p + 0] = static_cast<T>((q * 37) % (max + 1L));
        image[4 * p + 1] = static_cast<T>((q * 11) % (max + 1L));
        image[4 * p + 2] = 0;
        image[4 * p + 3] = static_cast<T>((q * 5) % (max + 1L));
    }
}
} // namespace

static void BM_ReplaceColour_Planes8(benchmark::State& state)
{
    KvReplaceColorTrafo* t = NewReplace();
    std::vector<unsigned char> src(4 * kPixels), dst(4 * kPixels);
    Fill<unsigned char>(src, state.range(0), 255);
    for (auto _ : state)
    {
        t->Match8(kPixels, 1, src.data(), dst.data(), 0, 0, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    t->Delete();
}
BENCHMARK(BM_ReplaceColour_Planes8)->Arg(1)->Arg(16);

static void BM_ReplaceColour_Planes16(benchmark::State& state)
{
    KvReplaceColorTrafo* t = NewReplace();
    std::vector<unsigned short> src(4 * kPixels), dst(4 * kPixels);
    Fill<unsigned short>(src, state.range(0), 65535);
    for (auto _ : state)
    {
        t->Match16(kPixels, 1, src.data(), dst.data(), 0, 0, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    t->Delete();
}
BENCHMARK(BM_ReplaceColour_Planes16)->Arg(1)->Arg(16);

} // namespace file_bench_replace_colour
