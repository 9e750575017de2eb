// Scattered-point interpolation over a chart of the size of a real CMYK characterisation
// chart: 1617 CMYK samples (0..100) with Lab-like measurements from a smooth synthetic
// printer model, 10^4 random CMYK queries per iteration. Compared: the point set of the
// forward model (auto finder with tolerance 0.1, general extrapolation 0.001 / 100
// iterations), the n = 8 nearest samples with Shepard weights, and Shepard weights over
// all samples.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvVector.h"

namespace file_bench_scattered
{

namespace
{
const int kSamples = 1617;
const int kQueries = 10000;

struct Chart
{
    KvMatrix cmyk;
    KvMatrix lab;
    std::vector<double> queries;
};

// A smooth, non-linear CMYK -> Lab stand-in for a printer.
void Model(const double* p, double* lab)
{
    double c = p[0] / 100, m = p[1] / 100, y = p[2] / 100, k = p[3] / 100;
    double ink = 1 - (1 - 0.8 * c) * (1 - 0.85 * m) * (1 - 0.6 * y) * (1 - 0.95 * k);
    lab[0] = 100 * (1 - ink);
    lab[1] = (70 * m - 40 * c) * (1 - k) * (1 - 0.3 * y);
    lab[2] = (80 * y - 50 * c - 10 * m) * (1 - k);
}

const Chart& TheChart()
{
    static const Chart chart = []
    {
        Chart ch;
        ch.cmyk = KvMatrix(4, kSamples, 'CMYK');
        ch.lab = KvMatrix(3, kSamples, 'Lab ');
        std::mt19937 random(13);
        std::uniform_real_distribution<double> percent(0.0, 100.0);
        for (int i = 0; i < kSamples; ++i)
        {
            double p[4], lab[3];
            for (double& v : p)
                v = percent(random);
            Model(p, lab);
            for (int j = 0; j < 4; ++j)
                ch.cmyk(j, i) = p[j];
            for (int j = 0; j < 3; ++j)
                ch.lab(j, i) = lab[j];
        }
        ch.queries.resize(4 * static_cast<size_t>(kQueries));
        for (double& v : ch.queries)
            v = percent(random);
        return ch;
    }();
    return chart;
}

void Run(benchmark::State& state, KvTrafo& trafo)
{
    const Chart& chart = TheChart();
    double worst = 0.0;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kQueries; ++i)
        {
            KvVector in(4, 'CMYK', &chart.queries[4 * static_cast<size_t>(i)]);
            KvVector out = trafo.Transform(in);
            double want[3];
            Model(&chart.queries[4 * static_cast<size_t>(i)], want);
            double d = std::hypot(out[0] - want[0], out[1] - want[1], out[2] - want[2]);
            if (d > worst) worst = d;
            sum += d;
        }
        state.counters["meanDE"] = sum / kQueries;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["maxDE"] = worst;
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_ScatteredAutoGeneral(benchmark::State& state)
{
    KvInterpolationPointSet set(new KvGeneralExtrapolation(0.001, 100), new KvAutoFindPoints(0.1),
                                true);
    set.Init(TheChart().cmyk, TheChart().lab);
    Run(state, set);
}
BENCHMARK(BM_ScatteredAutoGeneral)->Unit(benchmark::kMillisecond);

void BM_ScatteredNearestShepard(benchmark::State& state)
{
    KvInterpolationPointSet set(new KvShepardInterpolation(2, 0), new KvFindNearestPoints(8, 0, 0),
                                true);
    set.Init(TheChart().cmyk, TheChart().lab);
    Run(state, set);
}
BENCHMARK(BM_ScatteredNearestShepard)->Unit(benchmark::kMillisecond);

void BM_ScatteredShepardAll(benchmark::State& state)
{
    KvShepardInterpolation shepard(2, 0);
    shepard.Init(TheChart().cmyk, TheChart().lab);
    Run(state, shepard);
}
BENCHMARK(BM_ScatteredShepardAll)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_scattered
