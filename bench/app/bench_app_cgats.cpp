// The program's own CGATS reader on large measurement files: the spectral layout search
// and the first patch of a chart whose field names are long (the reader's cost must grow
// with the file, not with its square).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "colorIO.h"

namespace file_bench_app_cgats
{

namespace {

// A chart of `names` spectral fields whose names carry a long prefix of `fill` characters.
QString writeChart(const QTemporaryDir& dir, int names, int length, char fill)
{
    QByteArray fields = "SAMPLE_ID";
    QByteArray values = "1";
    for (int k = 0; k < names; ++k) {
        fields += ' ' + QByteArray(length, fill) + QByteArray::number(380 + k);
        values += " 0.5";
    }
    const QString path = dir.filePath("chart.txt");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\n" + fields + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + values +
                   "\nEND_DATA\n");
    return path;
}

void BM_CgatsLongFieldNames(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeChart(dir, int(state.range(0)), 10000, '[');
    for (auto _ : state) {
        unsigned first = 0, last = 0, step = 0;
        QString pattern;
        benchmark::DoNotOptimize(colorIO::getSpectrumParametersFromISO(path, first, last, step, pattern));
        auto* spectra = colorIO::loadRawSpectrumVecFromISO(path, 1, 1, nullptr);
        if (spectra)
            for (auto* s : *spectra)
                delete s;
        delete spectra;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 10000);
}
BENCHMARK(BM_CgatsLongFieldNames)->Arg(110)->Arg(220)->Arg(440)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace file_bench_app_cgats
