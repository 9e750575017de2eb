// The correction session on an ECI 2002 chart (1485 patches, measured through the
// engine's default CMYK conversion): loading its CGATS text, matching the patch order
// against the reference charts, finding repeated patches, averaging three
// measurements, and the full correction step.
#include <benchmark/benchmark.h>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KDNMeasurementCorrection.h"
#include "KvColor/MeasCo/MeasCoCorrect.h"
#include "KvColor/MeasCo/MeasCoLoad.h"
#include "KvColor/MeasCo/MeasCoRemove.h"

namespace file_bench_correction
{

namespace
{
// Times steps of a measurement correction session on a synthetic chart. The chart pairs the
// reference device values with Lab values computed from them, and shift moves the first Lab row in
// a pattern of seven columns, from -shift to +shift in steps of a third. The benchmarks prepare
// their charts before the timed loop and then run either a whole session or a single processing
// step on them. Where a session or loader collects data, it is created anew in each iteration.
KvColorChart EciChart(double shift)
{
    const KvMatrix device = KvGetReference(12, nullptr);
    KvMatrix lab = KvColorConversionMatrix(KvSig("Lab "), device);
    for (int c = 0; c < lab.Width(); ++c)
        lab(0, c) += shift * ((c % 7) - 3) / 3.0;
    KvColorChart chart(device, lab, nullptr);
    chart.SetFileSpec(KvFileSpec(KvString("/data/eci.txt")));
    return chart;
}
} // namespace

static void BM_CorrectionAddData(benchmark::State& state)
{
    // The chart is turned into text once, outside the timing; the loop measures only the way back
    // from text into a session.
    const KvString text = EciChart(0.0).WriteToString();
    for (auto _ : state)
    {
        // A fresh session per iteration keeps the data sets from piling up, which would make later
        // iterations do different work.
        KDNMeasurementCorrection session;
        session.DoCommand(KvString("AddData"), text, nullptr, nullptr);
        benchmark::DoNotOptimize(session.GetData().GetCount());
    }
}
BENCHMARK(BM_CorrectionAddData)->Unit(benchmark::kMillisecond);

// The chart in reverse order, brought back into the ECI 2002 order.
static void BM_CorrectionReorder(benchmark::State& state)
{
    const KvColorChart eci = EciChart(0.0);
    const KvMatrix d = eci.GetMatrix(KvSig("CMYK"));
    const KvMatrix m = eci.GetMatrix(KvSig("Lab "));
    KvMatrix rd(d.Height(), d.Width(), d.GetType()), rm(m.Height(), m.Width(), m.GetType());
    for (int c = 0; c < d.Width(); ++c)
    {
        // Device and measured columns are mirrored with the same index, so each patch keeps its
        // own measurement: with 1485 patches, column 0 takes column 1484 of both matrices.
        rd.SetColVector(c, d.GetColVector(d.Width() - 1 - c));
        rm.SetColVector(c, m.GetColVector(m.Width() - 1 - c));
    }
    const KvColorChart reversed(rd, rm, nullptr);
    for (auto _ : state)
    {
        MeasCoLoad load;
        benchmark::DoNotOptimize(load.DoProcessChart(MeasCoData(), reversed).GetCount());
    }
}
BENCHMARK(BM_CorrectionReorder)->Unit(benchmark::kMillisecond);

static void BM_CorrectionRedundancies(benchmark::State& state)
{
    const KvColorChart eci = EciChart(0.0);
    MeasCoRemove step;
    step.SetParam(KvString("RedundancyRemove"), KvString("1"));
    for (auto _ : state)
        benchmark::DoNotOptimize(step.ProcessChart(eci, nullptr, nullptr).GetMatrixCount());
}
BENCHMARK(BM_CorrectionRedundancies)->Unit(benchmark::kMillisecond);

static void BM_CorrectionAverage3(benchmark::State& state)
{
    // The shifts of b and c cancel out: in column 0 the pattern factor is -1, so L moves by 0,
    // -0.5 and +0.5, and the mean of the three is the unshifted value.
    const KvColorChart a = EciChart(0.0), b = EciChart(0.5), c = EciChart(-0.5);
    for (auto _ : state)
    {
        KDNMeasurementCorrection session;
        // Adding the three sets belongs to the timed work, since the session starts empty in each
        // iteration.
        session.AddDataSet(a);
        session.AddDataSet(b);
        session.AddDataSet(c);
        session.DoCommand(KvString("Averaging"), KvString(), nullptr, nullptr);
        benchmark::DoNotOptimize(session.GetData().GetCount());
    }
}
BENCHMARK(BM_CorrectionAverage3)->Unit(benchmark::kMillisecond);

static void BM_CorrectionCorrect(benchmark::State& state)
{
    const KvColorChart eci = EciChart(0.3);
    MeasCoCorrect step;
    // Parameters are passed as text, and set once before the loop because the same step object
    // serves all iterations.
    step.SetParam(KvString("CorrectOverprint"), KvString("0"));
    for (auto _ : state)
        benchmark::DoNotOptimize(step.ProcessChart(eci, nullptr, nullptr).GetMatrixCount());
}
// The fixed count of three replaces the library's own choice of how many iterations to run.
BENCHMARK(BM_CorrectionCorrect)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace file_bench_correction
