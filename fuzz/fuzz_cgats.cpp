// Reads arbitrary text as a chart (CGATS/IT8 and whatever text readers are registered).
// A read either fails with one of the reader's errors and leaves the chart as it was,
// or gives matrices that hold exactly the channels of their colour types and the same
// patches; such a chart writes as CGATS text, and that text reads again without a crash.

#include <cstddef>
#include <cstdint>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFileSpec.h"

#include "FuzzSupport.h"

namespace
{

// 7: an HVT table of CMYK columns without data, a CGATS XML row short of cells.
// 10: values the colour type cannot hold (spectra in percent, L* beyond 100, ...).
bool ReaderError(unsigned long code)
{
    return code == 6 || code == 7 || code == 10 || code == 19 || code == 23;
}

void CheckChart(const KvColorChart& chart)
{
    const int count = chart.GetMatrixCount();
    for (int i = 0; i < count; ++i)
    {
        const KvMatrix& m = chart.GetMatrices()[i];
        Check(m.Height() == KvColorType::GetDim(m.GetType()),
              "a matrix has other rows than its type's channels");
        Check(m.Width() == chart.GetMatrices()[0].Width(),
              "matrices of one text differ in patches");
    }
}

} // namespace

// The first byte picks the file kind the text is read as (0, text, HVT or CSV); the rest
// is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const int kKinds[] = {kFileTypeUnknown, kFileTypeText, kFileTypeHVT, kFileTypeCSV};
    const int kind = kKinds[data[0] % 4];
    const KvString text(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1));

    KvMatrix sentinel(3, 1, KvSig("Lab "));
    sentinel.Fill(42.0);
    KvColorChart chart(KvMatrix(), sentinel, nullptr);
    try
    {
        chart.ReadFromString(text, kind);
    }
    catch (const KvError& e)
    {
        Check(ReaderError(e.GetErr()), "the chart reader raises an undocumented error");
        Check(chart.GetMatrixCount() == 1 && chart.GetMatrices()[0] == sentinel,
              "a failed read changed the chart");
        return 0;
    }
    CheckChart(chart);
    // Channel information from the text's keywords that cannot be read falls back to the
    // solid colours: the display colours are always there.
    try
    {
        Check(chart.GetChannelColors(KvSig("Lab ")).GetCount() >= 0, "");
        Check(chart.GetChannelColors(0).GetCount() >= 0, "");
    }
    catch (const KvError& e)
    {
        Fault("the channel colours of a chart read from text raise an error");
    }
    if (chart.GetMatrixCount() > 3) return 0;
    KvString written;
    try
    {
        written = chart.WriteToString();
    }
    catch (const KvError& e)
    {
        Fault("a chart read from text does not write");
    }
    KvColorChart back;
    try
    {
        back.ReadFromString(written, 0);
    }
    catch (const KvError& e)
    {
        Check(ReaderError(e.GetErr()), "written text raises an undocumented error");
        return 0;
    }
    CheckChart(back);
    // No patch is lost on the way: sample names that would read as comments or as the
    // end of the data are written quoted.
    if (chart.GetMatrixCount() > 0 && back.GetMatrixCount() > 0)
        Check(back.GetMatrices()[0].Width() == chart.GetMatrices()[0].Width(),
              "a written chart reads back with other patches");
    return 0;
}
