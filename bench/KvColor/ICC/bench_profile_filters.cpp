// Cost of the profile filters on a CMYK printer's 'B2A0' table of 33 points per
// channel (35937 nodes, 256-entry tables): the total-ink limit of every node (node
// filter through the tables), the rewrite of the input tables through the black-point
// correction's transform, and the whole black-point correction of a printer whose
// shadows fill in (about a dozen tries). Before the third the profile is rebuilt
// outside the timing.

#include <benchmark/benchmark.h>

#include "../../../tests/engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"

namespace file_bench_profile_filters
{

namespace
{
const int kGrid = 33;

KvSmartPtr<KvICCProfile> NewPrinter33(bool flatShadows)
{
    using namespace manipfixtures;
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = 'CMYK';
    p->Header().pcs = 'Lab ';
    DeviceToLab forward(4, flatShadows);
    LabToDevice inverse('CMYK');
    p->AddTag(NewLut('A2B0', 'CMYK', 'Lab ', 9, forward), true);
    p->AddTag(NewLut('A2B1', 'CMYK', 'Lab ', 9, forward), true);
    p->AddTag(NewLut('B2A0', 'Lab ', 'CMYK', kGrid, inverse), true);
    p->AddTag(NewLut('B2A1', 'Lab ', 'CMYK', 9, inverse), true);
    return p;
}

void BM_ProfileFilter_LimitTAC_B2A33(benchmark::State& state)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter33(false);
    for (auto _ : state)
        KvLimitTACLUT(p.Get(), 'B2A0', 280.0, nullptr);
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid * kGrid);
}
BENCHMARK(BM_ProfileFilter_LimitTAC_B2A33)->Unit(benchmark::kMillisecond);

void BM_ProfileFilter_InputCurves_B2A33(benchmark::State& state)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter33(false);
    KvFilterICCProfile filter;
    filter.SetProfile(p.Get(), false);
    KvBPCLCorrection* correction = new KvBPCLCorrection();
    correction->SetAmount(0.2);
    filter.SetTrafo(correction, true);
    for (auto _ : state)
        filter.FilterLutCurves('B2A0', true);
}
BENCHMARK(BM_ProfileFilter_InputCurves_B2A33)->Unit(benchmark::kMillisecond);

void BM_ProfileFilter_BlackPointAdobe_B2A33(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        KvSmartPtr<KvICCProfile> p = NewPrinter33(true);
        state.ResumeTiming();
        KvCorrectForBlackPointAdobe(p.Get(), 0);
        state.PauseTiming();
        p = KvSmartPtr<KvICCProfile>();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProfileFilter_BlackPointAdobe_B2A33)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_profile_filters
