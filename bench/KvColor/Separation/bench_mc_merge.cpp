// Multi-channel link merging on 8-bit planes: a CMYK link followed by two CMYK + spot
// links, with the spot planes inked in part of the image (skipped elsewhere).

#include <benchmark/benchmark.h>

#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/Separation/KvMCMergeTrafo.h"
#include "KvMath/KvLinkGenericTrafo.h"

namespace file_bench_mc_merge
{

namespace
{
constexpr long kPixels = 1 << 16;

// CMYK plus one spot to CMYK: the spot overprinted on one channel.
class SpotOver : public KvTrafo
{
public:
    explicit SpotOver(int channel) : fChannel(channel) {}
    int GetSrcDim() const override { return 5; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetSrcType() const override { return '5CLR'; }
    unsigned long GetDstType(unsigned long) const override { return 'CMYK'; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector r(4, 'CMYK');
        for (int i = 0; i < 4; ++i)
            r[i] = i == fChannel ? 100 - (100 - x[i]) * (100 - x[4]) / 100 : x[i];
        return r;
    }

private:
    int fChannel;
};

KvLinkGenericTrafo* NewLink(KvTrafo* trafo)
{
    KvLinkGenericTrafo* link = new KvLinkGenericTrafo();
    link->Build(trafo, 9, 2, nullptr);
    trafo->Delete();
    return link;
}
} // namespace

// range(0): percent of the pixels with spot ink.
static void BM_MCMerge_Planes8(benchmark::State& state)
{
    KvMCMergeLinkGenericTrafo merge;
    merge.AddTrafo(NewLink(new KvDefaultColorTrafo('CMYK', 'CMYK')), true);
    merge.AddTrafo(NewLink(new SpotOver(1)), true);
    merge.AddTrafo(NewLink(new SpotOver(2)), true);
    merge.SkipZeroData(true);
    std::vector<unsigned char> src(6 * kPixels), dst(4 * kPixels);
    const long inked = kPixels * state.range(0) / 100;
    for (long p = 0; p < kPixels; ++p)
    {
        for (int i = 0; i < 4; ++i)
            src[6 * p + i] = static_cast<unsigned char>((p * (7 + i)) & 255);
        src[6 * p + 4] = p < inked ? static_cast<unsigned char>(p & 255) : 0;
        src[6 * p + 5] = p < inked ? static_cast<unsigned char>((p >> 3) & 255) : 0;
    }
    for (auto _ : state)
    {
        merge.Match8(kPixels, 1, src.data(), dst.data(), 0, 0, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MCMerge_Planes8)->Arg(0)->Arg(50)->Arg(100);

} // namespace file_bench_mc_merge
