// Reads arbitrary bytes as a measurement file and takes the sample ids of its patches, as
// the profiling dialog does to pair separate device and measurement files. The reader
// either finds no ids or gives at most one id per declared patch, none running past its
// line: blanks stand in an id only as they stand in the file (inside quotation marks,
// which the reader drops around a whole id as the engine does, or inside a cell of a
// table of tabs); nothing crashes, hangs or reads outside the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzQt.h"
#include "FuzzScratch.h"
#include "Orvik3Profiling.h"
#include "colorIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(FuzzScratchFolder("fuzz_program_sample_ids")) + "/input.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const QString file = QString::fromStdString(path);
    const QStringList ids = Orvik3Profiling::sampleIds(file);
    if (unsigned(ids.size()) > colorIO::countISOPatches(file))
    {
        std::fprintf(stderr, "fuzz fault: more ids than patches\n");
        std::abort();
    }
    // A blank belongs to an id only where the file has it there (an unclosed quotation
    // mark runs to the end of the line); no id runs past its line.
    // The file's text as the reader sees it: UTF-16 (a byte-order mark, or a zero byte
    // beside each of the first characters) as its characters, one byte each.
    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool le = text.startsWith("\xFF\xFE") ||
                    (size >= 4 && data[0] != 0 && data[1] == 0 && data[2] != 0 && data[3] == 0);
    const bool be =
        !le && (text.startsWith("\xFE\xFF") ||
                (size >= 4 && data[0] == 0 && data[1] != 0 && data[2] == 0 && data[3] != 0));
    if (le || be)
    {
        QString wide(qsizetype(size / 2), Qt::Uninitialized);
        for (size_t i = 0; i < size / 2; ++i)
            wide[qsizetype(i)] = QChar(le ? char16_t(data[2 * i] | data[2 * i + 1] << 8)
                                          : char16_t(data[2 * i] << 8 | data[2 * i + 1]));
        text = wide.toLatin1();
    }
    for (const QString& id : ids)
    {
        const QString unquoted = id.left(id.indexOf(QLatin1Char('"')));
        const bool blank =
            unquoted.contains(QLatin1Char(' ')) || unquoted.contains(QLatin1Char('\t'));
        if ((blank && !text.contains(id.toLatin1())) || id.contains(QLatin1Char('\n')) ||
            id.contains(QLatin1Char('\r')))
        {
            std::fprintf(stderr, "fuzz fault: an id of several tokens\n");
            std::abort();
        }
    }
    std::remove(path.c_str());
    return 0;
}
