// Reads arbitrary bytes as a PDF file the way a dropped PDF reaches the colour-chart
// reader: the CxF data of its output intents, else one patch per spot colour.
//
// Properties:
// - only a KvError may stop it: memory running out is error 4, never std::bad_alloc;
// - a failed read leaves the chart it was to fill as it was;
// - a chart read has in every matrix as many rows as its colour type has channels, and
//   a spot-colour chart (no CxF data) one named patch per spot colour;
// - the file alone decides what is read: reading it again gives the same answer, the
//   same error or a chart with the same values bit for bit and the same info.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFFilterModules.h"

#include "FuzzCompare.h"
#include "FuzzScratch.h"
#include "FuzzSupport.h"

namespace
{

const char* const kFolder = FuzzScratchFolder("fuzz_pdf_chart");

// The file the inputs are written to (made before, so destroyed after, its remover).
const std::string kInputPath = std::string(kFolder) + "/input.pdf";

const std::string& InputPath()
{
    return kInputPath;
}

struct RemoveAtExit
{
    ~RemoveAtExit() { std::remove(InputPath().c_str()); }
} gRemove;

// A chart that stands for what a caller held before the read.
KvColorChart Earlier()
{
    KvMatrix lab(3, 1, KvSig("Lab "));
    lab.SetColVector(0, KvVector(3, KvSig("Lab "), 50.0, 10.0, -20.0));
    KvColorChart chart;
    chart.SetMatrix(lab, false);
    chart.SetIndexedInfo(KvColorChart::kSampleName, 0, KvString("earlier"));
    return chart;
}

bool SameChart(const KvColorChart& a, const KvColorChart& b)
{
    if (a.GetMatrixCount() != b.GetMatrixCount()) return false;
    for (int i = 0; i < a.GetMatrixCount(); ++i)
        if (!SameMatrix(a.GetMatrices()[i], b.GetMatrices()[i])) return false;
    return a.GetDB().WriteToString() == b.GetDB().WriteToString();
}

// The chart read from the file into a chart that held Earlier(), or the error's code.
struct Read
{
    long error = 0;
    KvColorChart chart = Earlier();
};

Read ReadChart(const KvFileSpec& file)
{
    Read r;
    try
    {
        r.chart.ReadFromPDFFile(file);
    }
    catch (const KvError& e)
    {
        r.error = e.GetErr();
        Check(SameChart(r.chart, Earlier()), "a failed read changed the chart");
    }
    return r;
}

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
    int cxfCharts = -1;
    try
    {
        const KvArray<KvColorChart> charts = KvColorChart::ExtractCxFDataFromPDF(file);
        cxfCharts = charts.GetCount();
        for (int i = 0; i < charts.GetCount(); ++i)
            for (const KvMatrix& m : charts[i].GetMatrices())
                Check(m.Width() == 0 || m.Height() == KvColorType::GetDim(m.GetType()),
                      "a CxF matrix whose height differs from its colour type");
    }
    catch (const KvError&)
    {
    }
    const Read first = ReadChart(file);
    if (first.error == 0)
    {
        const KvColorChart& chart = first.chart;
        for (const KvMatrix& m : chart.GetMatrices())
            Check(m.Width() == 0 || m.Height() == KvColorType::GetDim(m.GetType()),
                  "a chart matrix whose height differs from its colour type");
        if (cxfCharts == 0)
        {
            // Spot colours: one matrix, one named patch per colour.
            Check(chart.GetMatrixCount() <= 1, "a spot-colour chart of more than one matrix");
            const KvMatrix m = chart.GetMatrix(0);
            for (int j = 0; j < m.Width(); ++j)
                Check(!chart.GetIndexedInfo(KvColorChart::kSampleName, j, KvString()).isEmpty(),
                      "a spot colour without its name");
        }
    }
    const Read second = ReadChart(file);
    Check(second.error == first.error, "the same file read again fails otherwise");
    if (first.error == 0) Check(SameChart(first.chart, second.chart), "the same file read again gives another chart");
    return 0;
}
