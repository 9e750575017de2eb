// The accuracy guard at the calculator's default tables on the real press data
// (bench/data; tests/engine/Kaleidon/Accuracy/AccuracyGuard.h says what each figure
// measures; the test beside it holds the small tables to recorded figures). The time is
// that of the profiles' calculation and the figures; the counters are the figures
// (CIEDE2000 unless named otherwise):
//   - FograAccuracy_Printer/press:28 or 30: fit_*, held_odd_*, held_third_*, held_rows_*
//     (mean, p95, max), trip_* (B2A1 -> A2B1 round trip), smooth_a2b_mean/max (Lab),
//     smooth_b2a_mean/max (device %).
//   - FograAccuracy_Link/quality:0: the default device link FOGRA28L -> FOGRA30L (11
//     points, relative colorimetric) against the exact path (exact_*), the other
//     inks of pure primaries (primaries_*, %), C M Y of K-only greys (greys_*, %) and
//     the largest total ink (total_ink, %); quality:4 the same link at quality 0 on 9
//     points, every node one search of the destination's inverse (started from the
//     answers of the 5-point grid).
//
//   build/release/bench/orvik_bench --benchmark_filter=FograAccuracy

#include <benchmark/benchmark.h>

#include "../BenchThreads.h"

#include <string>

#include "../../tests/engine/Kaleidon/Accuracy/AccuracyGuard.h"
#include "../BenchPaths.h"

namespace file_bench_press_accuracy
{

namespace
{
std::string DataPath(const char* name)
{
    return BenchData(name);
}

void Counters(benchmark::State& state, const std::string& name, const accuracyguard::Stats& s)
{
    state.counters[name + "_mean"] = s.mean;
    state.counters[name + "_p95"] = s.p95;
    state.counters[name + "_max"] = s.max;
}

void FograAccuracy_Printer(benchmark::State& state)
{
    const char* file = state.range(0) == 28 ? "FOGRA28L.ti3" : "FOGRA30L.ti3";
    const printertest::Chart chart = accuracyguard::ReadPress(DataPath(file));
    state.counters["threads"] = KvParallelThreadCount();
    for (auto _ : state)
    {
        auto p = accuracyguard::NewPrinterProfile(chart, nullptr);
        KvICCProfile& profile = *p->GetProfile();
        Counters(state, "fit", accuracyguard::ForwardError(profile, chart));
        for (const accuracyguard::Split& s : accuracyguard::Splits())
        {
            printertest::Chart fit, held;
            accuracyguard::SplitChart(chart, s, fit, held);
            auto part = accuracyguard::NewPrinterProfile(fit, nullptr);
            Counters(state, std::string("held_") + s.name,
                     accuracyguard::ForwardError(*part->GetProfile(), held));
        }
        Counters(state, "trip", accuracyguard::RoundTrip(profile, 17));
        const accuracyguard::Smoothness smooth = accuracyguard::TableSmoothness(profile, 9, 17);
        state.counters["smooth_a2b_mean"] = smooth.a2b.mean;
        state.counters["smooth_a2b_max"] = smooth.a2b.max;
        state.counters["smooth_b2a_mean"] = smooth.b2a.mean;
        state.counters["smooth_b2a_max"] = smooth.b2a.max;
    }
}
BENCHMARK(FograAccuracy_Printer)
    ->ArgName("press")
    ->Arg(28)
    ->Arg(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// range(0) 0: the default link (11 points); 4: quality 0 ("DLQuality" 4) at 9 points,
// every node one search.
void FograAccuracy_Link(benchmark::State& state)
{
    const bool quality0 = state.range(0) == 4;
    auto src = accuracyguard::NewPrinterProfile(accuracyguard::ReadPress(DataPath("FOGRA28L.ti3")),
                                                nullptr);
    auto dst = accuracyguard::NewPrinterProfile(accuracyguard::ReadPress(DataPath("FOGRA30L.ti3")),
                                                nullptr);
    state.counters["threads"] = KvParallelThreadCount();
    for (auto _ : state)
    {
        auto link =
            accuracyguard::NewDeviceLink(src->GetProfile(), dst->GetProfile(),
                                         quality0 ? "9" : nullptr, quality0 ? "4" : nullptr);
        const accuracyguard::LinkFigures f = accuracyguard::LinkAccuracy(
            *link->GetProfile(), *src->GetProfile(), *dst->GetProfile(), 9);
        Counters(state, "exact", f.exact);
        Counters(state, "primaries", f.primaries);
        Counters(state, "greys", f.greys);
        state.counters["total_ink"] = f.totalInk;
    }
}
BENCHMARK(FograAccuracy_Link)
    ->ArgName("quality")
    ->Arg(0)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

} // namespace file_bench_press_accuracy
