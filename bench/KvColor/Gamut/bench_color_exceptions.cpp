// Colour exceptions on the path of every link grid node: the standard CMYK correction
// with a typical flag word of a CMYK-to-CMYK link, the filtered correction, an RGB source,
// and the reading of an exception-colour text.

#include <benchmark/benchmark.h>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_color_exceptions
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
constexpr int kColours = 1000;

// Source colours spread over the cube (with the corners and pure inks among them, as on
// a link grid) and converted colours slightly off them.
void Colours(unsigned long type, int n, KvMatrix& src, KvMatrix& dst)
{
    const int dim = KvColorType::GetDim(type);
    const double top = type == kRGB ? 255.0 : 100.0;
    src = KvMatrix(dim, n, type);
    dst = KvMatrix(dim, n, type);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < dim; ++c)
        {
            const double v = top * ((i * (c + 3) * 7919LL) % 5) / 4.0;
            src(c, i) = v;
            dst(c, i) = v * 0.93 + (c == 3 ? 4.0 : 1.0);
        }
}

const long kLinkFlags = KvColorException::kPureBlack | KvColorException::kPurePrimaries |
                        KvColorException::kLinearizeGray | KvColorException::kDuplex |
                        KvColorException::kBlackOverprint | KvColorException::kFullBlack |
                        KvColorException::kPreserveZeroBlack;
} // namespace

static void BM_ColorException_CMYK(benchmark::State& state)
{
    KvMatrix src, dst;
    Colours(kCMYK, kColours, src, dst);
    KvColorException e(kCMYK, kCMYK);
    const long filter = state.range(0) != 0 ? long(KvColorException::kFilterExceptions) : 0L;
    e.SetExceptions(kLinkFlags | filter);
    e.SetExceptionColors("TAC Min 280 Max 320\nSpot CMYK 100 0 100 0 Radius 2\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(e.ConvertMatrix(src, dst));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_ColorException_CMYK)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_ColorException_RGB(benchmark::State& state)
{
    KvMatrix src, dst;
    Colours(kRGB, kColours, src, dst);
    KvColorException e(kRGB, kRGB);
    e.SetExceptions(KvColorException::kPureBlack | KvColorException::kPureSecondaries |
                    KvColorException::kLinearizeGray | KvColorException::kMaxCMY);
    for (auto _ : state)
        benchmark::DoNotOptimize(e.ConvertMatrix(src, dst));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_ColorException_RGB)->Unit(benchmark::kMicrosecond);

static void BM_ColorException_Text(benchmark::State& state)
{
    KvString text("GridSize 17\n");
    for (int i = 0; i < 100; ++i)
        text += KvString::printf("Spot CMYK %d %d 0 0 Border Auto Radius 1\n", i, 100 - i);
    KvColorException e(kCMYK, kCMYK);
    for (auto _ : state)
    {
        e.SetExceptionColors(text);
        benchmark::DoNotOptimize(e.GetRanges().GetCount());
    }
}
BENCHMARK(BM_ColorException_Text)->Unit(benchmark::kMicrosecond);

} // namespace file_bench_color_exceptions
