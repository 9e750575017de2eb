// Reads arbitrary bytes as a PDF file the way a dropped PDF reaches the colour-chart
// reader: the CxF data of its output intents, else one patch per spot colour. Only a
// KvError may stop it: memory running out is error 4, never std::bad_alloc.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvPDF/PDFFilterModules.h"

#include "FuzzSupport.h"

namespace
{

// The file the inputs are written to, one per process.
const std::string& InputPath()
{
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string p = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/fuzz_pdf_chart_" +
                        std::to_string(static_cast<long>(getpid())) + ".pdf";
        return p;
    }();
    return path;
}

struct RemoveAtExit
{
    ~RemoveAtExit() { std::remove(InputPath().c_str()); }
} gRemove;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDFSetDecodeLimit(4 << 20);
    FILE* out = std::fopen(InputPath().c_str(), "wb");
    if (out == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    std::fclose(out);
    if (!written) return 0;
    const KvFileSpec file{KvString(InputPath().c_str())};
    try
    {
        (void)KvColorChart::ExtractCxFDataFromPDF(file);
    }
    catch (const KvError&)
    {
    }
    try
    {
        KvColorChart chart;
        chart.ReadFromPDFFile(file);
        (void)chart.GetMatrix(KvSig("CIE ")).Width();
    }
    catch (const KvError&)
    {
    }
    return 0;
}
