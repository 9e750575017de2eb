// Reads arbitrary text as a CGATS XML document. A read fails with the format or index
// error, or adds matrices as wide as the table; the chart writes as a document that
// reads back as matrices of the same types and widths, or the writer refuses it.

#include <cstddef>
#include <cstdint>

#include "KvColor/Charts/KvCGATSXML.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvTinyXMLWriter.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    // The chart-text road reads the table one row at a time; what it reads, the whole
    // parsed document reads the same.
    KvColorChart streamed;
    bool streamedRead = false;
    try
    {
        streamedRead = KvReadCGATSXMLChartText(streamed, text, 0);
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 7 || e.GetErr() == 19, "the row reader raises an undocumented error");
    }
    KvTinyXMLWriter doc;
    try
    {
        doc.LoadString(text);
    }
    catch (const KvError&)
    {
        return 0;
    }
    KvColorChart chart;
    try
    {
        chart.ReadFromXML(doc);
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 7 || e.GetErr() == 19, "the XML reader raises an undocumented error");
        Check(!streamedRead, "rows read one at a time where the whole document fails");
        return 0;
    }
    if (streamedRead)
    {
        Check(streamed.GetMatrixCount() == chart.GetMatrixCount(),
              "rows read one at a time give other matrices");
        for (int i = 0; i < chart.GetMatrixCount(); ++i)
        {
            const KvMatrix& a = chart.GetMatrices()[i];
            const KvMatrix& b = streamed.GetMatrices()[i];
            Check(a.GetType() == b.GetType() && a.Width() == b.Width() && a.Height() == b.Height(),
                  "rows read one at a time give other matrices");
            for (int r = 0; r < a.Height(); ++r)
                for (int c = 0; c < a.Width(); ++c)
                    Check(a(r, c) == b(r, c), "rows read one at a time give other values");
        }
        Check(streamed.GetDB().WriteToString() == chart.GetDB().WriteToString(),
              "rows read one at a time give other entries");
    }
    for (int i = 0; i < chart.GetMatrixCount(); ++i)
    {
        const KvMatrix& m = chart.GetMatrices()[i];
        Check(m.Height() == KvColorType::GetDim(m.GetType()), "rows other than the channels");
        Check(m.Width() == chart.GetMatrices()[0].Width(), "matrices of one table differ");
    }
    KvTinyXMLWriter out;
    try
    {
        chart.WriteToXML(out);
    }
    catch (const KvError& e)
    {
        // What would not read back is refused: uneven matrices, types without fields of
        // their own, numbers that are not finite.
        Check(e.GetErr() == 10 || e.GetErr() == 23, "the XML writer raises an undocumented error");
        return 0;
    }
    KvTinyXMLWriter parsed;
    try
    {
        parsed.LoadString(out.SaveString());
    }
    catch (const KvError&)
    {
        Fault("a written document does not parse");
    }
    KvColorChart back;
    try
    {
        back.ReadFromXML(parsed);
    }
    catch (const KvError&)
    {
        Fault("a written document does not read back");
    }
    Check(back.GetMatrixCount() == chart.GetMatrixCount(), "a written document loses matrices");
    for (int i = 0; i < chart.GetMatrixCount(); ++i)
    {
        const KvMatrix& a = chart.GetMatrices()[i];
        const KvMatrix& b = back.GetMatrices()[i];
        Check(a.GetType() == b.GetType() && a.Width() == b.Width(),
              "a written document reads back as other matrices");
    }
    return 0;
}
