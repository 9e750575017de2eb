// The chart formats of their own beside CGATS text: HVT tables and CGATS XML documents
// of a 1617-patch CMYK chart with Lab, read and written; Photoshop swatches of the same
// chart written (a memory buffer, then one file).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvHVTFormat.h"
#include "KvColor/KvColors.h"
#include "KvIO/KvTinyXMLWriter.h"

namespace file_bench_chart_formats
{

// Builds the chart the benchmarks below share from formulas on the patch index alone, so each call
// gives the same 1617 patches and timings can be compared between runs.
static KvColorChart FormatChart()
{
    const int n = 1617;
    KvMatrix cmyk(4, n, KvSig("CMYK")), lab(3, n, KvSig("Lab "));
    for (int j = 0; j < n; ++j)
    {
        // The remainder keeps ink values in 0 to 100. Patch 40 gets 120 % 101 = 19 in the first
        // channel and 240 % 101 = 38 in the fourth. The inks repeat after 101 patches, but Lab
        // does not repeat with them.
        for (int k = 0; k < 4; ++k)
            cmyk(k, j) = (j * (k + 3)) % 101;
        // L runs from 20 to 99, a from -60 to 59 and b from -55 to 54.
        lab(0, j) = 20.0 + (j % 80);
        lab(1, j) = (j % 120) - 60.0;
        lab(2, j) = (j % 110) - 55.0;
    }
    KvColorChart chart(cmyk, lab, nullptr);
    for (int j = 0; j < n; ++j)
        chart.SetIndexedInfo(KvColorChart::kSampleID, j, KvString::printf("%d", j + 1));
    return chart;
}

static void BM_HVTWrite1617(benchmark::State& state)
{
    const KvColorChart chart = FormatChart();
    // Matrix 0 is passed as the device side and matrix 1 as the measured side. The writer is made
    // once, so the loop times only the text output.
    HVTFormatMatrixWriter writer(chart.GetMatrices()[0], chart.GetMatrices()[1]);
    for (auto _ : state)
        benchmark::DoNotOptimize(writer.Write2String());
}
BENCHMARK(BM_HVTWrite1617)->Unit(benchmark::kMillisecond);

static void BM_HVTRead1617(benchmark::State& state)
{
    const KvColorChart chart = FormatChart();
    const KvString text =
        HVTFormatMatrixWriter(chart.GetMatrices()[0], chart.GetMatrices()[1]).Write2String();
    for (auto _ : state)
    {
        // New matrices and a new reader in each pass keep results of the previous pass out of the
        // timing.
        KvMatrix device, measured;
        HVTFormatMatrixReader reader(device, measured);
        reader.ReadFromString(text);
        benchmark::DoNotOptimize(device.Width());
    }
}
BENCHMARK(BM_HVTRead1617)->Unit(benchmark::kMillisecond);

static void BM_CGATSXMLWrite1617(benchmark::State& state)
{
    const KvColorChart chart = FormatChart();
    for (auto _ : state)
    {
        // A new document per pass starts the tree empty; the time covers both filling it and
        // turning it into text.
        KvTinyXMLWriter doc;
        chart.WriteToXML(doc);
        benchmark::DoNotOptimize(doc.SaveString());
    }
}
BENCHMARK(BM_CGATSXMLWrite1617)->Unit(benchmark::kMillisecond);

static void BM_CGATSXMLRead1617(benchmark::State& state)
{
    KvTinyXMLWriter doc;
    FormatChart().WriteToXML(doc);
    const KvString text = doc.SaveString();
    for (auto _ : state)
    {
        KvColorChart chart;
        // The call has the same arguments as for plain CGATS text, so the text itself has to show
        // that it is XML.
        chart.ReadFromString(text, 0);
        benchmark::DoNotOptimize(chart.GetMatrixCount());
    }
}
BENCHMARK(BM_CGATSXMLRead1617)->Unit(benchmark::kMillisecond);

static void BM_SwatchWrite1617(benchmark::State& state)
{
    const KvColorChart chart = FormatChart();
    // The process id keeps benchmark processes running at the same time from writing to one
    // another's file.
    const std::string path = "/tmp/bench_swatch_" + std::to_string(getpid()) + ".aco";
    const KvFileSpec fileSpec{KvString(path.c_str())};
    for (auto _ : state)
        chart.WriteToACOFile(fileSpec, 0, true);
    // Every pass writes to the same path, so one removal after the loop is enough and stays
    // untimed.
    unlink(path.c_str());
}
BENCHMARK(BM_SwatchWrite1617)->Unit(benchmark::kMillisecond);

} // namespace file_bench_chart_formats
