// Importing a preset file of many presets through the preset manager ("Load presets from
// file"): the time from the choice of the file to the written user file, and how far the
// process's peak memory rose. Run alone (--benchmark_filter=PresetImport): the program's
// application object must be the first one the process makes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3EditPreset.h"
#include "Orvik3Profiling.h"
#include "../BenchPaths.h"

namespace file_bench_app_presets
{

namespace
{

QString chosenFile;

// The program's application object, its settings and user preset file in a folder of
// their own, messages answered without a box. False when another application object
// came first.
bool ensureProgram()
{
    static int argc = 1;
    static char name[] = "orvik_bench";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir settings;
    if (!QCoreApplication::instance())
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", (settings.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (settings.path() + "/data").toUtf8());
        new KvQtApp(argc, argv);
        KvPresets::messageHandler = [](const QString&, const QString&) {};
        Orvik3Profiling::messageHook = [](const QString&, const QString&, int, bool, bool) { return 1; };
        Orvik3EditPreset::openFileHook = [](const QString&, const QString&, const QString&) { return chosenFile; };
    }
    return KvQtApp::mInstance != nullptr;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PresetImport(benchmark::State& state)
{
    if (!ensureProgram() || !initProfiler(BenchEnginePath()))
    {
        state.SkipWithError("no program application object or no engine");
        return;
    }
    QTemporaryDir dir;
    chosenFile = dir.filePath("many.ppf");
    {
        QFile file(chosenFile);
        if (!file.open(QIODevice::WriteOnly)) return;
        QByteArray text = "PresetsCMYK =\n{\n";
        for (int i = 0; i < int(state.range(0)); ++i)
            text += "\t\"I" + QByteArray::number(i) + "\" =\n\t{\n\t\tInkTotal = \"" +
                    QByteArray::number(250 + i % 100) + "\"\n\t\tBlackGeneration = \"" +
                    QByteArray::number(i % 5) + "\"\n\t}\n";
        file.write(text + "}\n");
    }
    const long before = peakKiB();
    for (auto _ : state)
    {
        state.PauseTiming();
        KvPresets& store = KvQtApp::mInstance->mPresets;
        store.mValues.clear();
        store.mLists.clear();
        KvQtApp::mInstance->mPresetOrder[0].clear();
        QFile::remove(KvPresets::userFilePath());
        state.ResumeTiming();
        Orvik3EditPreset manager(nullptr, 0);
        manager.DoLoadPreset();
        if (store.GetPresetList(QStringLiteral("PresetsCMYK")).size() != state.range(0))
            state.SkipWithError("presets not imported");
    }
    state.counters["peak_growth_MiB"] = double(peakKiB() - before) / 1024.0;
}
BENCHMARK(BM_PresetImport)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

} // namespace file_bench_app_presets
