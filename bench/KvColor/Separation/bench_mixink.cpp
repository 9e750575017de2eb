// The subtractive ink model: fitting inks, print order, opacities and parameters to the
// 1617 IT8.7/4 CMYK patches measured on the analytic printer, and 10^4 evaluations of
// the fitted model (each a reflectance spectrum through four overprints).

#include <benchmark/benchmark.h>

#include <random>

#include "../../../tests/support/AnalyticDeviceModels.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_mixink
{

namespace
{
void Chart(KvMatrix& device, KvMatrix& measured)
{
    AnalyticCMYKModel printer;
    device = KvGetReference(31, nullptr);
    measured = printer.TransformMatrix(device, nullptr);
}

void BM_SubtractiveInkFit(benchmark::State& state)
{
    KvMatrix device, measured;
    Chart(device, measured);
    for (auto _ : state)
    {
        KvSmartPtr<KvSubstractiveInkTrafo> model(new KvSubstractiveInkTrafo(), true);
        model->InitWithColors(device, measured);
        benchmark::DoNotOptimize(model.Get());
    }
}
BENCHMARK(BM_SubtractiveInkFit)->Unit(benchmark::kMillisecond);

void BM_SubtractiveInkEvaluate(benchmark::State& state)
{
    KvMatrix device, measured;
    Chart(device, measured);
    KvSmartPtr<KvSubstractiveInkTrafo> model(new KvSubstractiveInkTrafo(), true);
    model->InitWithColors(device, measured);
    std::mt19937 random(17);
    std::uniform_real_distribution<double> value(0.0, 100.0);
    KvMatrix colours(4, 10000, KvSig("CMYK"));
    for (int j = 0; j < colours.Width(); ++j)
        for (int c = 0; c < 4; ++c)
            colours(c, j) = value(random);
    for (auto _ : state)
    {
        KvMatrix out = model->TransformMatrix(colours, nullptr);
        benchmark::DoNotOptimize(out.Buffer());
    }
}
BENCHMARK(BM_SubtractiveInkEvaluate)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_mixink
