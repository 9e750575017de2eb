// Reads arbitrary bytes as an ICC profile that carries the profiling dialog's settings
// text in its "info" tag. The reader either finds nothing or gives non-empty lines
// without line breaks, taken from inside the data; nothing crashes or reads outside it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzQt.h"
#include "Orvik3Profiling.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = Orvik3Profiling::infoTagLines(bytes);
    qsizetype total = 0;
    for (const QString& line : lines)
    {
        if (line.isEmpty() || line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
        {
            std::fprintf(stderr, "fuzz fault: an empty line or a line break in a settings line\n");
            std::abort();
        }
        total += line.size();
    }
    if (total > bytes.size())
    {
        std::fprintf(stderr, "fuzz fault: more text than data\n");
        std::abort();
    }
    return 0;
}
