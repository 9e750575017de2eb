// Gamut model: the signed border distance, asked once per colour by the separations and
// the multi-colour set-up (every query tests every surface triangle, or searches the
// point set without them), and the gamut's set-up from a device model.

#include <benchmark/benchmark.h>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_gamut
{

namespace
{
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRGB = KvSig("RGB ");
constexpr int kColours = 200;

// Lab colours spread over and beyond the display gamut in a fixed order.
KvMatrix LabColours(int n)
{
    KvMatrix m(3, n, kLab);
    for (int i = 0; i < n; ++i)
    {
        m(0, i) = 100.0 * ((i * 7919LL) % n) / n;
        m(1, i) = 240.0 * ((i * 104729LL) % n) / n - 120.0;
        m(2, i) = 240.0 * i / n - 120.0;
    }
    return m;
}
} // namespace

// range(0): surface grid of the triangles (0: a point set without triangles).
static void BM_Gamut_BorderDistance(benchmark::State& state)
{
    KvDefaultColorTrafo model(kRGB, kLab);
    KvGamut gamut;
    gamut.CalcGamutPoints(&model, state.range(0) > 0 ? state.range(0) : 11, 0);
    if (state.range(0) == 0)
    {
        // The same points without triangles: the border comes from the point search.
        const KvMatrix points = gamut.GetGamutPoints();
        gamut.CalcGamutPoints(nullptr, 0, 0);
        gamut.SetGamutPoints(points, KvVector(), KvVector());
    }
    const KvMatrix colours = LabColours(kColours);
    for (auto _ : state)
        for (int i = 0; i < kColours; ++i)
            benchmark::DoNotOptimize(
                gamut.CalcBorderDistance(colours.GetColVector(i), KvVector(), nullptr));
    state.SetItemsProcessed(state.iterations() * kColours);
    state.SetLabel(state.range(0) == 0 ? "point set" : "triangles");
}
BENCHMARK(BM_Gamut_BorderDistance)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMicrosecond);

static void BM_Gamut_CalcGamutPoints(benchmark::State& state)
{
    KvDefaultColorTrafo model(kRGB, kLab);
    for (auto _ : state)
    {
        KvGamut gamut;
        gamut.CalcGamutPoints(&model, 11, 0);
        benchmark::DoNotOptimize(gamut.GetTriangles().GetCount());
    }
}
BENCHMARK(BM_Gamut_CalcGamutPoints)->Unit(benchmark::kMillisecond);

static void BM_Gamut_Volume(benchmark::State& state)
{
    KvDefaultColorTrafo model(kRGB, kLab);
    for (auto _ : state)
        benchmark::DoNotOptimize(KvGamut::TrafoToGamutVolume(&model, 0));
}
BENCHMARK(BM_Gamut_Volume)->Unit(benchmark::kMillisecond);

} // namespace file_bench_gamut
