// Analyses arbitrary bytes as a PDF document as the chart reader does: the colour
// analysis of the whole document, then the colour of every spot colour in Lab. Only a
// KvError may stop any of it.

#include <cstddef>
#include <cstdint>

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvPDF/PDFInfo.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDFSetDecodeLimit(4 << 20);
    KvSmartPtr<PDFDoc> doc(new PDFDoc, true);
    try
    {
        doc->Open(new KvBuffer(data, static_cast<unsigned long>(size)), true, false, false);
    }
    catch (const KvError&)
    {
        return 0;
    }
    PDFInfo info;
    try
    {
        info.Analyze(doc.Get(), false);
    }
    catch (const KvError&)
    {
    }
    const InkColorSpace& spots = info.GetSpotColors();
    for (int i = 0; i < spots.GetDim() && i < 64; ++i)
    {
        try
        {
            (void)info.CalcColorant(spots.GetInkName(i), KvSig("Lab "), 7, false);
        }
        catch (const KvError&)
        {
        }
    }
    return 0;
}
