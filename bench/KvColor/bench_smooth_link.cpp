// Smooth inverse link: the CMYK -> CMYK link through the analytic printer and its GCR
// inverse (a CMY search through the separation), baked by NewTrafoToSmoothLink on
// the default grid type: refined on 5 and 9 points, upsampled to 17. This is the work of
// a smoothed device link.

#include <benchmark/benchmark.h>

#include "../../tests/support/AnalyticDeviceModels.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"

namespace file_bench_smooth_link
{

static void BM_SmoothLink_AnalyticCMYK(benchmark::State& state)
{
    KvSmartPtr<AnalyticCMYKModel> model(new AnalyticCMYKModel, true);
    KvSmartPtr<KvColorSeparationBase> gcr(
        KvColorSeparationBase::New("GCR", KvVector(4, KvSig("CMYK"), 100, 100, 100, 100), 0, 100,
                                   300),
        true);
    KvSmartPtr<KvInvColorTrafoSeparation> search(new KvInvColorTrafoSeparation(gcr.Get(), false),
                                                 true);
    search->SetRefTrafo(model.Get(), false);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList, true);
    chain->AddBack(model.Get(), false);
    chain->AddBack(search.Get(), false);
    int grid = 0;
    for (auto _ : state)
    {
        KvSmartPtr<KvLinkGenericTrafo> link(
            NewTrafoToSmoothLink(chain.Get(), search.Get(), kGridDefault, nullptr), true);
        grid = link->GetGridSize(0);
        benchmark::DoNotOptimize(link.Get());
    }
    state.counters["grid"] = grid;
}
BENCHMARK(BM_SmoothLink_AnalyticCMYK)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace file_bench_smooth_link
