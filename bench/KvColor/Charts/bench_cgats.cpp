// Chart text on the main road: every measurement file is read as CGATS text and every
// profile's 'targ' tag is written as CGATS text. A 1617-patch CMYK chart with Lab and
// 36-band reflectance, with sample IDs and names.
#include <benchmark/benchmark.h>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"

static KvColorChart LargeChart()
{
    const int n = 1617;
    KvMatrix cmyk(4, n, KvSig("CMYK")), lab(3, n, KvSig("Lab ")), refl(36, n, KvSig("refl"));
    for (int j = 0; j < n; ++j)
    {
        for (int k = 0; k < 4; ++k)
            cmyk(k, j) = (j * (k + 3)) % 101;
        lab(0, j) = 20.0 + (j % 80);
        lab(1, j) = (j % 120) - 60.0;
        lab(2, j) = (j % 110) - 55.0;
        for (int k = 0; k < 36; ++k)
            refl(k, j) = 0.02 + 0.9 * ((j + 7 * k) % 97) / 97.0;
    }
    KvColorChart chart(cmyk, lab, nullptr);
    chart.SetMatrix(refl, false);
    for (int j = 0; j < n; ++j)
    {
        chart.SetIndexedInfo(KvColorChart::kSampleID, j, KvString::printf("%d", j + 1));
        chart.SetIndexedInfo(KvColorChart::kSampleName, j, KvString::printf("P%d", j + 1));
    }
    return chart;
}

static void BM_CGATSWrite1617(benchmark::State& state)
{
    const KvColorChart chart = LargeChart();
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.WriteToString());
}
BENCHMARK(BM_CGATSWrite1617)->Unit(benchmark::kMillisecond);

static void BM_CGATSRead1617(benchmark::State& state)
{
    const KvString text = LargeChart().WriteToString();
    for (auto _ : state)
    {
        KvColorChart chart;
        chart.ReadFromString(text, 0);
        benchmark::DoNotOptimize(chart.GetMatrixCount());
    }
}
BENCHMARK(BM_CGATSRead1617)->Unit(benchmark::kMillisecond);
