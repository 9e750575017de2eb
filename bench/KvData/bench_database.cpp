// Reading and writing the text form of a data base with many entries at one level,
// as large option files and reports hold them.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"

namespace file_bench_database
{

namespace
{
// n lines "k<i> = <i>" (about 5 bytes per line for 1.6 million entries).
KvString ManyEntries(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return KvString(text.c_str());
}
} // namespace

static void BM_DataBaseReadFromString(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const KvString text = ManyEntries(n);
    for (auto _ : state)
    {
        KvDataBase db;
        db.ReadFromString(text);
        benchmark::DoNotOptimize(db.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DataBaseReadFromString)
    ->Arg(100000)
    ->Arg(400000)
    ->Arg(1600000)
    ->Unit(benchmark::kMillisecond);

static void BM_DataBaseWriteToString(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    KvDataBase db;
    db.ReadFromString(ManyEntries(n));
    for (auto _ : state)
        benchmark::DoNotOptimize(db.WriteToString());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DataBaseWriteToString)->Arg(1600000)->Unit(benchmark::kMillisecond);

// n distinct names stored at one level by SetString (a name search for each, as every
// path write does), then each found once by GetString. Linear in n with the name
// index; a search through the level would make it quadratic.
static void BM_DataBaseStoreAndFindOneLevel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<KvString> names;
    names.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        names.push_back(KvString::printf("k%d", i));
    const KvString empty;
    for (auto _ : state)
    {
        KvDataBase db;
        for (int i = 0; i < n; ++i)
            db.SetString(names[static_cast<size_t>(i)], names[static_cast<size_t>(i)]);
        long found = 0;
        for (int i = n - 1; i >= 0; --i)
            found += db.GetString(names[static_cast<size_t>(i)], empty).length();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DataBaseStoreAndFindOneLevel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Per-patch entries as the chart readers store them: "SAMPLE_ID/<i>" paths, n entries
// in one child level.
static void BM_DataBaseStorePerPatchPaths(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        KvDataBase db;
        for (int i = 0; i < n; ++i)
            db.SetString(KvString::printf("SAMPLE_ID/%d", i), KvString::printf("%d", i + 1));
        benchmark::DoNotOptimize(db.GetDB(KvString("SAMPLE_ID"))->GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DataBaseStorePerPatchPaths)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace file_bench_database
