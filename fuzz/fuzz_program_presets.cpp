// Reads arbitrary bytes as a preset file with the program's preset store. A text is
// either refused whole or read; what was read is written again, and that text reads
// back to the same text: the writer never produces a file the reader refuses or
// changes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzQt.h"
#include "KvPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvPresets::messageHandler = [](const QString&, const QString&) {};
    KvPresets store;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!store.ReadFromText(text, false, QStringLiteral("fuzz.ppf")))
        return 0;
    const QByteArray written = store.toText(true);
    KvPresets again;
    if (!again.ReadFromText(written, false, QStringLiteral("again.ppf")) || again.toText(true) != written) {
        std::fprintf(stderr, "fuzz fault: a written preset file does not read back equal\n");
        std::abort();
    }
    return 0;
}
