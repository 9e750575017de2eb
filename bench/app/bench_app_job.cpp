// The profiling dialog on large charts: a combined CMYK+Lab chart of 60,000 patches from
// the drop to the created job ("Add job to list"), and the reading of a file of 16 MiB of
// short lines, with the growth of the process's peak memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "KvProfilerBinding.h"
#include "Orvik3Profiling.h"
#include "ResultData.h"
#include "../BenchPaths.h"

namespace file_bench_app_job
{

namespace
{

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "orvik_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// n patches of distinct CMYK values (steps of 2.5 %) with Lab values; short lines.
QString writeChart(const QString& path, int n)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write("CGATS.17\nNUMBER_OF_SETS " + QByteArray::number(n) +
               "\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A "
               "LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n");
    QByteArray block;
    for (int i = 0; i < n; ++i)
    {
        const double c = i % 41 * 2.5, m = i / 41 % 41 * 2.5, y = i / 1681 % 41 * 2.5;
        block += QByteArray::number(i + 1) + ' ' + QByteArray::number(c) + ' ' +
                 QByteArray::number(m) + ' ' + QByteArray::number(y) + " 0 " +
                 QByteArray::number(95 - 0.3 * (c + m + y) / 3) + ' ' +
                 QByteArray::number((m - c) * 0.4) + ' ' + QByteArray::number((y - m) * 0.4) + '\n';
    }
    file.write(block);
    file.write("END_DATA\n");
    return path;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_CreateJobFromCombinedChart(benchmark::State& state)
{
    ensureApplication();
    if (!initProfiler(BenchEnginePath()))
    {
        state.SkipWithError("engine not bound");
        return;
    }
    QTemporaryDir dir;
    const QString chart = writeChart(dir.filePath("chart.txt"), int(state.range(0)));
    double dropSeconds = 0, createSeconds = 0;
    for (auto _ : state)
    {
        Orvik3Profiling dialog(nullptr, 0);
        ResultData record(nullptr);
        dialog.job = &record;
        QElapsedTimer clock;
        clock.start();
        dialog.DoSetReferenceFile({chart});
        dropSeconds += clock.nsecsElapsed() * 1e-9;
        clock.restart();
        const bool created = dialog.createProfile(dir.filePath("bench.icc"));
        createSeconds += clock.nsecsElapsed() * 1e-9;
        if (!created || !record.profiler) state.SkipWithError("no job created");
        KvFreeFileSpecRef_f(record.fileSpec);
        KvFreeKvProfilerRef_f(record.profiler);
    }
    state.counters["drop_s"] = benchmark::Counter(dropSeconds, benchmark::Counter::kAvgIterations);
    state.counters["add_job_s"] =
        benchmark::Counter(createSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CreateJobFromCombinedChart)
    ->Arg(20000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 16 MiB of short lines: the reading (on the worker thread) and the classification of one
// drop; peak_growth_MiB is how far the process's peak memory rose during the first drop.
void BM_DropSixteenMiB(benchmark::State& state)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("short.txt");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        // The short lines come first, so that every question walks past all of them.
        const QByteArray chart =
            "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
            "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n2 0 0 0 100 12 0 0\nEND_DATA\n";
        file.write("CGATS.17\n");
        QByteArray block;
        for (int i = 0; i < 4096; ++i)
            block += "#\n";
        while (file.size() + block.size() + chart.size() < 16 * 1024 * 1024)
            file.write(block);
        file.write(chart);
    }
    const long before = peakKiB();
    for (auto _ : state)
    {
        Orvik3Profiling dialog(nullptr, 0);
        dialog.DoSetReferenceFile({path});
        if (dialog.filesIncomplete) state.SkipWithError("chart not taken");
    }
    state.counters["peak_growth_MiB"] = double(peakKiB() - before) / 1024.0;
}
BENCHMARK(BM_DropSixteenMiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

} // namespace file_bench_app_job
