// Cost of a printer profile's table set: the A2B and B2A tables at the default grids (11
// points per channel for A2B, 17 for B2A) of a CMYK profile whose device model is fitted
// to the 1617 patches of chart 31 printed by the analytic CMYK printer of the tests. The
// time of every table is reported as a counter (CPU seconds of the thread per table, so
// that other work on the machine does not count), beside the whole set.
// The black generation is a GCR separation limited to 300 % total ink, as a calculator
// sets one up for CMYK.

#include <benchmark/benchmark.h>

#include <ctime>

#include "../../../tests/support/AnalyticDeviceModels.h"
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"

namespace file_bench_printer_tables
{

namespace
{
const int kGridA2B = 11;
const int kGridB2A = 17;

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

KvTrafo* FittedModel()
{
    const KvMatrix device = KvGetReference(31, nullptr);
    AnalyticCMYKModel printer;
    const KvMatrix lab = printer.TransformMatrix(device, nullptr);
    return NewColorInterpolationTrafo(device, lab, 0x805, kGridA2B, nullptr);
}

void BM_PrinterTables_CMYK(benchmark::State& state)
{
    KvSmartPtr<KvTrafo> model(FittedModel(), true);
    const icTagSignature a2b[3] = {'A2B1', 'A2B0', 'A2B2'};
    const icTagSignature b2a[3] = {'B2A1', 'B2A0', 'B2A2'};
    const int intents[3] = {1, 0, 2};
    double seconds[6] = {0, 0, 0, 0, 0, 0};
    for (auto _ : state)
    {
        KvSmartPtr<KvICCProfilePrtr> p(new KvICCProfilePrtr(), true);
        p->Header().colorSpace = 'CMYK';
        KvVector black(4, 'CMYK', 100.0, 100.0, 100.0, 100.0);
        double totalInk = 300.0;
        KvColorSeparationBase::AdjustBlackPoint(black, totalInk, true);
        p->SetSeparation(KvColorSeparationBase::New("GCR", black, 0, 100, totalInk), true);
        p->SetWhite(model->Transform(GetWhite('CMYK')));
        p->SetBlack(p->CalcSeparationBlack(model.Get()));
        for (int i = 0; i < 3; ++i)
        {
            const double t0 = ThreadSeconds();
            KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
            list->AddBack(model.Get(), false);
            list->AddBack(p->GetCompression(intents[i], true), true);
            p->CalcA2BTag(list.Get(), a2b[i], kGridA2B, KvMatrix(), nullptr);
            const double t1 = ThreadSeconds();
            KvSmartPtr<KvTrafoList> table(p->NewLutTrafo(a2b[i]), true);
            p->CalcB2ATag(table.Get(), b2a[i], p->GetColorDifference(intents[i]), kGridB2A,
                          nullptr);
            const double t2 = ThreadSeconds();
            seconds[2 * i] += t1 - t0;
            seconds[2 * i + 1] += t2 - t1;
        }
    }
    const char* names[6] = {"A2B1_s", "B2A1_s", "A2B0_s", "B2A0_s", "A2B2_s", "B2A2_s"};
    for (int i = 0; i < 6; ++i)
        state.counters[names[i]] = seconds[i] / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrinterTables_CMYK)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

} // namespace file_bench_printer_tables
