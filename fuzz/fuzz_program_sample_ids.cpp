// Reads arbitrary bytes as a measurement file and takes the sample ids of its patches, as
// the profiling dialog does to pair separate device and measurement files. The reader
// either finds no ids or gives at most one id per declared patch, each a single token
// (blanks only inside quotation marks);
// nothing crashes, hangs or reads outside the text.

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
    // A blank belongs to an id only inside its quotation marks (an unclosed mark runs to
    // the end of the line); no id runs past its line.
    for (const QString& id : ids)
    {
        const QString unquoted = id.left(id.indexOf(QLatin1Char('"')));
        if (unquoted.contains(QLatin1Char(' ')) || unquoted.contains(QLatin1Char('\t')) ||
            id.contains(QLatin1Char('\n')) || id.contains(QLatin1Char('\r')))
        {
            std::fprintf(stderr, "fuzz fault: an id of several tokens\n");
            std::abort();
        }
    }
    std::remove(path.c_str());
    return 0;
}
