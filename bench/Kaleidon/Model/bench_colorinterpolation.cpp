// The forward device model: the automatic fit of the 1617 IT8.7/4 CMYK patches measured
// on the analytic printer (channel curves and a 17-point data-fitted LUT), and 10^5
// evaluations of the fitted model, one colour at a time and as one matrix.

#include <benchmark/benchmark.h>

#include <random>

#include "../../../tests/support/AnalyticDeviceModels.h"
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace file_bench_colorinterpolation
{

namespace
{
// Fills device first, because measured is the printer's answer to those same patches: column j of
// one belongs to column j of the other.
void Chart(KvMatrix& device, KvMatrix& measured)
{
    AnalyticCMYKModel printer;
    device = KvGetReference(31, nullptr);
    measured = printer.TransformMatrix(device, nullptr);
}

KvMatrix RandomCMYK(int count)
{
    // The fixed seed gives both variants of the evaluation benchmark the same colours, so their
    // times can be compared.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> value(0.0, 100.0);
    KvMatrix m(4, count, 'CMYK');
    // One colour per column, its four inks drawn in turn from 0 up to 100.
    for (int j = 0; j < count; ++j)
        for (int c = 0; c < 4; ++c)
            m(c, j) = value(random);
    return m;
}

void BM_ForwardModelFit(benchmark::State& state)
{
    KvMatrix device, measured;
    Chart(device, measured);
    for (auto _ : state)
    {
        // Every pass fits a new model from the same chart; deleting it inside the loop keeps
        // models from piling up, and that time is counted too.
        KvTrafo* model = NewColorInterpolationTrafo(device, measured, kInterpAuto, 0, nullptr);
        benchmark::DoNotOptimize(model);
        model->Delete();
    }
}
BENCHMARK(BM_ForwardModelFit)->Unit(benchmark::kMillisecond);

void BM_ForwardModelEvaluate(benchmark::State& state)
{
    KvMatrix device, measured;
    Chart(device, measured);
    KvTrafo* model = NewColorInterpolationTrafo(device, measured, kInterpAuto, 0, nullptr);
    const KvMatrix colours = RandomCMYK(100000);
    // Argument 0 takes the colours singly, 1 as one matrix.
    const bool asMatrix = state.range(0) != 0;
    for (auto _ : state)
    {
        if (asMatrix)
        {
            KvMatrix out = model->TransformMatrix(colours, nullptr);
            benchmark::DoNotOptimize(out);
        }
        else
        {
            double sum = 0.0;
            // Summing the first component makes every single result count towards a value the
            // compiler must keep.
            for (int j = 0; j < colours.Width(); ++j)
                sum += model->Transform(colours.GetColVector(j))[0];
            benchmark::DoNotOptimize(sum);
        }
    }
    // Each pass handles all 100000 colours in either variant, so 5 passes report 500000 items.
    state.SetItemsProcessed(state.iterations() * colours.Width());
    model->Delete();
}
BENCHMARK(BM_ForwardModelEvaluate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_colorinterpolation
