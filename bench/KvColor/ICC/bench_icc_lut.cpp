// Cost of the transforms over ICC LUT tags: 10^4 CMYK colours through an 'mft2' tag
// (input tables, 17^4 CLUT, output tables, the Lab rules) and through an 'mAB ' CLUT,
// per colour; the tag-bound CLUT reads its nodes from the tag data on every use.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"

namespace file_bench_icc_lut
{

namespace
{
const int kColours = 10000;

std::vector<KvVector> Inputs()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<KvVector> v;
    for (int i = 0; i < kColours; ++i)
    {
        const double c[4] = {u(random), u(random), u(random), u(random)};
        v.push_back(KvVector(4, 'nm04', c));
    }
    return v;
}

void BM_Mft2Chain(benchmark::State& state)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(4, 3, 1024, 4096, 17);
    tag->InitLut('CMYK', 'Lab ');
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(tag->GetLutInputTrafo('CMYK'), true);
    chain->AddBack(tag->GetLutLutTrafo(static_cast<int>(state.range(0))), true);
    chain->AddBack(tag->GetLutOutputTrafo('Lab '), true);
    const std::vector<KvVector> in = Inputs();
    for (auto _ : state)
        for (const KvVector& x : in)
            benchmark::DoNotOptimize(chain->Transform(x));
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_Mft2Chain)->Arg(1)->Arg(2);
} // namespace

} // namespace file_bench_icc_lut
