// Reading and writing the text form of a data base with many entries at one level,
// as large option files and reports hold them.

#include <benchmark/benchmark.h>

#include <string>

#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"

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
