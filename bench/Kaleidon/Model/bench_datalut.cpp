// The data-fitted LUT: the whole fit of the 1617 IT8.7/4 CMYK patches with Lab values of
// a smooth synthetic printer model, to grid sizes 9 and 17 (bounded by the data, spread
// factors limited), and the lookup of 10^4 CMYK colours in the fitted 17-point table.

#include <benchmark/benchmark.h>

#include <cmath>

#include "Kaleidon/Model/KvColorLutTrafo.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_bench_datalut
{

namespace
{
KvVector PrinterLab(const KvVector& v)
{
    double c = v[0] / 100, m = v[1] / 100, y = v[2] / 100, k = v[3] / 100;
    double L = 3 + 92 * (1 - 0.28 * c - 0.42 * m - 0.08 * y + 0.05 * c * m) * (1 - 0.88 * k);
    double a = (62 * m - 30 * c - 6 * y + 8 * c * y) * (1 - 0.8 * k);
    double b = (75 * y - 35 * c - 18 * m + 10 * c * m) * (1 - 0.8 * k);
    return KvVector(3, 'Lab ', L, a, b);
}

void Chart(KvMatrix& src, KvMatrix& dst)
{
    src = KvGetReference(31, nullptr);
    dst = KvMatrix(3, src.Width(), 'Lab ');
    for (int j = 0; j < src.Width(); ++j)
        dst.SetColVector(j, PrinterLab(src.GetColVector(j)));
}

void BM_DataToLutFit(benchmark::State& state)
{
    KvMatrix src, dst;
    Chart(src, dst);
    for (auto _ : state)
    {
        KvColorLutTrafo* lut =
            NewDataToLUTTrafo(src, dst, 0, static_cast<int>(state.range(0)), 0x10001, nullptr);
        benchmark::DoNotOptimize(lut);
        lut->Delete();
    }
}
BENCHMARK(BM_DataToLutFit)->Arg(9)->Arg(17)->Unit(benchmark::kMillisecond);

void BM_DataLutLookup(benchmark::State& state)
{
    KvMatrix src, dst;
    Chart(src, dst);
    KvColorLutTrafo* lut = NewDataToLUTTrafo(src, dst, 0, 17, 0x10001, nullptr);
    for (auto _ : state)
    {
        double sum = 0;
        for (int i = 0; i < 10000; ++i)
        {
            double t = i * 0.01;
            KvVector c(4, 'CMYK', 50 + 50 * std::sin(t), 50 + 50 * std::sin(1.3 * t),
                       50 + 50 * std::sin(1.7 * t), 50 + 50 * std::sin(2.3 * t));
            sum += lut->Transform(c)[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    lut->Delete();
}
BENCHMARK(BM_DataLutLookup)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_datalut
