// Reads arbitrary bytes as a measurement file with the program's own CGATS reader, from a
// file and from memory (CgatsFile). Every reader either fails (0, false, null) or gives
// patches whose numbers rise inside the file's patch count, each with finite values;
// nothing crashes, hangs or leaks.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzQt.h"
#include "FuzzScratch.h"
#include "CgatsFile.h"
#include "colorIO.h"

namespace
{

void Check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

void CheckList(const QVector<int>& list, unsigned count, size_t results)
{
    Check(size_t(list.size()) == results, "the patch list differs from the result");
    for (qsizetype i = 0; i < list.size(); ++i)
    {
        Check(list[i] >= 1 && unsigned(list[i]) <= count, "a patch number outside the count");
        Check(i == 0 || list[i] > list[i - 1], "patch numbers do not rise");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(FuzzScratchFolder("fuzz_app_cgats")) + "/input.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const QString qpath = QString::fromStdString(path);

    const unsigned count = colorIO::countISOPatches(qpath);
    QVector<int> list;
    if (Vtro_ColorVec* lab = colorIO::loadLabVecFromISO(qpath, 0, 0, &list))
    {
        CheckList(list, count, lab->getSubColorCount());
        for (unsigned i = 0; i < lab->getSubColorCount(); ++i)
        {
            const colorLab v = lab->getColorAtIndex(i, nullptr)->getLab(nullptr);
            Check(std::isfinite(v.L) && std::isfinite(v.a) && std::isfinite(v.b), "a value not finite");
        }
        delete lab;
    }
    list.clear();
    if (Vtro_ColorVec* cmyk = colorIO::loadCMYKVecFromISO(qpath, 0, 0, &list))
    {
        CheckList(list, count, cmyk->getSubColorCount());
        delete cmyk;
    }
    delete colorIO::loadGrayVecFromISO(qpath, 1, 1, nullptr);
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    if (colorIO::getSpectrumParametersFromISO(qpath, first, last, step, pattern))
        Check(last > first && step >= 1 && step <= 100, "a spectral layout out of range");
    list.clear();
    if (Vtro_ColorVec* spectra = colorIO::loadSpectrumVecFromISO(qpath, 0, 0, &list))
    {
        CheckList(list, count, spectra->getSubColorCount());
        delete spectra;
    }
    std::remove(path.c_str());

    // The same bytes read once in memory: the same count, rising patch numbers with
    // finite values, no more sample ids than patches.
    const auto file = CgatsFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    Check(file->patchCount() == count, "the reading in memory counts otherwise");
    int previous = 0;
    file->forEachPatch(QStringLiteral("LAB_?"), 3, 0, 0, [&](int patch, const double* v) {
        Check(patch > previous && unsigned(patch) <= count, "patch numbers of the reading do not rise");
        Check(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]), "a value not finite");
        previous = patch;
        return true;
    });
    Check(unsigned(file->sampleIds().size()) <= count, "more sample ids than patches");
    // A disagreement names a patch of the file.
    const QString differ = file->measuredGroupsDisagree(QStringLiteral("f"));
    Check(differ.isEmpty() || differ.startsWith(QStringLiteral("f: patch ")),
          "measured groups named oddly");
    // The spectral scale is a factor the values can bear: 1, 0.01 or one over a norm in range.
    const double scale = file->spectralScale();
    Check(std::isfinite(scale) && scale >= 1e-6 && scale <= 1e3, "a spectral scale out of range");
    // Spectra whose scale cannot be told are read by no one.
    if (file->spectralScaleUnknown())
        Check(!colorIO::loadRawSpectrumVecFromISO(*file, 0, 0, nullptr),
              "spectra of no known scale read");
    // The grey field: a grey's, a one-ink chart's or the black of a chart of black alone.
    static const QStringList greys{QStringLiteral("GRAY"),   QStringLiteral("GRAY_K"),
                                   QStringLiteral("GRAY_W"), QStringLiteral("1CLR_1"),
                                   QStringLiteral("1CLR"),   QStringLiteral("PC1_1"),
                                   QStringLiteral("CMYK_K")};
    Check(greys.contains(file->grayField()), "a grey field of another name");
    return 0;
}
