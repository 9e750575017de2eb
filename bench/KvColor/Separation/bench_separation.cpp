// Black generation: CMY to CMYK for every named generation over 10^5 CMY colours, the
// per-grid-point work of profile and link building; and the ink limiter alone.

#include <benchmark/benchmark.h>

#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_separation
{

namespace
{
// Measures separation of CMY colours into CMYK for a list of named methods, a round trip back to
// CMY through one of them, and an ink limiter on its own. All three draw on CMYColours, which
// yields the same colours in each run, so results can be compared between methods. Separation and
// limiter objects are set up before the timed loop, which then handles one colour at a time,
// including the cost of taking its column from the matrix.
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
constexpr int kColours = 100000;

// The position in this list is the benchmark argument, so reordering the names changes which
// number stands for which method; the label shows the name.
const char* const kNames[] = {"UCR",   "GCR",     "GCR2",    "GCRMax",   "UCRSmooth", "GCRSmooth",
                              "Auto",  "LinK",    "PreferK", "InkLimit", "MinK",      "MaxK",
                              "MuchK", "Balance", "NoK",     "FullUCR",  "RGB"};

// CMY colours spread over the cube in a fixed order.
KvMatrix CMYColours(int n)
{
    KvMatrix m(3, n, kCMY);
    for (int i = 0; i < n; ++i)
    {
        // The factor is prime and shares no divisor with n = 100000, so each multiple of 100/n
        // below 100 occurs exactly once. Colour 1 gets 7.919 here and 4.729 in the next row. The
        // LL suffix matters there: 99999 * 104729 exceeds 32 bits.
        m(0, i) = 100.0 * ((i * 7919LL) % n) / n;
        m(1, i) = 100.0 * ((i * 104729LL) % n) / n;
        m(2, i) = 100.0 * i / n;
    }
    return m;
}
} // namespace

static void BM_Separation_CMY2CMYK(benchmark::State& state)
{
    const char* name = kNames[state.range(0)];
    state.SetLabel(name);
    const KvMatrix cmy = CMYColours(kColours);
    KvSmartPtr<KvColorSeparationBase> sep(
        KvColorSeparationBase::New(name, KvVector(4, kCMYK, 85.0, 75.0, 75.0, 95.0), 10, 100, 300),
        true);
    for (auto _ : state)
        for (int i = 0; i < kColours; ++i)
            benchmark::DoNotOptimize(sep->CMY2CMYK(cmy.GetColVector(i)));
    state.SetItemsProcessed(state.iterations() * kColours);
}
// DenseRange includes its upper end, hence the -1: 17 names give the arguments 0 to 16. A name
// added to the list is picked up without a change here.
BENCHMARK(BM_Separation_CMY2CMYK)
    ->DenseRange(0, sizeof(kNames) / sizeof(kNames[0]) - 1)
    ->Unit(benchmark::kMillisecond);

static void BM_Separation_RoundTrip_GCR(benchmark::State& state)
{
    const KvMatrix cmy = CMYColours(kColours);
    KvGCRSeparation sep(KvVector(4, kCMYK, 100.0, 100.0, 100.0, 100.0), 2, 0, 100, 0);
    for (auto _ : state)
        for (int i = 0; i < kColours; ++i)
            benchmark::DoNotOptimize(sep.CMYK2CMY(sep.CMY2CMYK(cmy.GetColVector(i))));
    // One item is a full round trip, that is two conversions.
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_Separation_RoundTrip_GCR)->Unit(benchmark::kMillisecond);

static void BM_InkLimit_Transform(benchmark::State& state)
{
    KvInkLimitTrafo limiter(300, KvVector(4, kCMYK, 85.0, 75.0, 75.0, 95.0));
    limiter.SetOptions(3);
    KvMatrix cmyk(4, kColours, kCMYK);
    const KvMatrix cmy = CMYColours(kColours);
    for (int i = 0; i < kColours; ++i)
    {
        for (int c = 0; c < 3; ++c)
            cmyk(c, i) = cmy(c, i);
        // Black is borrowed from the cyan of another column, so it does not simply follow the
        // colour's own cyan: colour 1 takes it from column 31, which is 45.489.
        cmyk(3, i) = cmy(0, (i * 31) % kColours);
    }
    for (auto _ : state)
        for (int i = 0; i < kColours; ++i)
            benchmark::DoNotOptimize(limiter.Transform(cmyk.GetColVector(i)));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_InkLimit_Transform)->Unit(benchmark::kMillisecond);

} // namespace file_bench_separation
