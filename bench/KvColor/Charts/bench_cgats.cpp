// Chart text on the main road: every measurement file is read as CGATS text and every
// profile's 'targ' tag is written as CGATS text. A 1617-patch CMYK chart with Lab and
// 36-band reflectance, with sample IDs and names.
#include <benchmark/benchmark.h>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"

namespace file_bench_cgats
{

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

// Measurement files with many patches and per-patch entries: fields SAMPLE_ID GRAY with
// n rows (one "SAMPLE_ID/<i>" entry per row), and n PROCESSCOLOR_ID lines (one channel
// name each). Reading must stay linear in the text.
static KvString SampleIdGrayText(int n)
{
    KvString text(
        "CGATS.17\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID GRAY\nEND_DATA_FORMAT\n");
    text += KvString::printf("NUMBER_OF_SETS %d\nBEGIN_DATA\n", n);
    for (int i = 0; i < n; ++i)
        text += KvString::printf("%d %d\n", i + 1, i % 101);
    text += "END_DATA\n";
    return text;
}

static KvString ProcessColorText(int n)
{
    KvString text("CGATS.17\n");
    for (int i = 0; i < n; ++i)
        text += KvString::printf("PROCESSCOLOR_ID \"Ink%d\"\n", i);
    text += "NUMBER_OF_FIELDS 1\nBEGIN_DATA_FORMAT\nGRAY\nEND_DATA_FORMAT\n"
            "NUMBER_OF_SETS 1\nBEGIN_DATA\n50\nEND_DATA\n";
    return text;
}

static void BM_CGATSReadSampleIdRows(benchmark::State& state)
{
    const KvString text = SampleIdGrayText(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        KvColorChart chart;
        chart.ReadFromString(text, 0);
        benchmark::DoNotOptimize(chart.GetMatrixCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CGATSReadSampleIdRows)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

static void BM_CGATSReadProcessColorLines(benchmark::State& state)
{
    const KvString text = ProcessColorText(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        KvColorChart chart;
        chart.ReadFromString(text, 0);
        benchmark::DoNotOptimize(chart.GetMatrixCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CGATSReadProcessColorLines)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A data format of n field names the reader does not know (F0 .. F<n-1>) beside SAMPLE_ID
// and Lab, and one row: every field name is looked up in the field-type table and
// tested for a wavelength. Reading must stay linear in the number of fields.
static KvString ManyFieldsText(int n)
{
    KvString text("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B");
    for (int i = 0; i < n; ++i)
        text += KvString::printf(" F%d", i);
    text += "\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50 0 0";
    for (int i = 0; i < n; ++i)
        text += " 1";
    text += "\nEND_DATA\n";
    return text;
}

static void BM_CGATSReadManyFields(benchmark::State& state)
{
    const KvString text = ManyFieldsText(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        KvColorChart chart;
        chart.ReadFromString(text, 0);
        benchmark::DoNotOptimize(chart.GetMatrixCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CGATSReadManyFields)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same text as a printer profile's 'targ' tag, read for the measured side (the
// search reads the text once for its types, then once per type it tries).
static void BM_CGATSTargManyFields(benchmark::State& state)
{
    KvICCProfile profile;
    profile.Header().deviceClass = 'prtr';
    profile.Header().colorSpace = 'CMYK';
    profile.Header().pcs = 'Lab ';
    profile.AddTextTag('targ', ManyFieldsText(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetProfilingData(profile, kKvProfilingMeasured, nullptr).Width());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CGATSTargManyFields)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace file_bench_cgats
