// Opens arbitrary bytes as a PDF document, strictly and leniently, then walks it as the
// chart reader would: pages, every object resolved and shown as PDF text, every stream
// decoded. Only a KvError may stop any of it. Round trip: the text of a value (other
// than a stream), read back by the parser, writes the same text again. Values holding a
// bare keyword are left out: the writer escapes "#" in it as in a name, and the reader
// takes "#" in a bare word as it stands, so such a value grows with every round.

#include <cstddef>
#include <cstdint>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvPDF/PDFReaderTools.h"

#include "FuzzSupport.h"

namespace
{

bool HoldsKeyword(const PDFObj& v)
{
    switch (v.GetRawType())
    {
    case PDFObj::kName:
        return !v.IsSlashName();
    case PDFObj::kArray:
        for (int i = 0; i < v.ArrayGetLength(); ++i)
            if (HoldsKeyword(v.ArrayGet(i))) return true;
        return false;
    case PDFObj::kDict:
        for (int i = 0; v.DictIndexIsValid(i); ++i)
            if (HoldsKeyword(v.DictGetValue(i))) return true;
        return false;
    default:
        return false;
    }
}

void Walk(PDFDoc& doc)
{
    KvArray<PDFObj> pages;
    try
    {
        PDFTools::GetPages(&doc, pages);
    }
    catch (const KvError&)
    {
    }
    const int count = doc.GetObjectCount() < 2000 ? doc.GetObjectCount() : 2000;
    for (int n = 1; n < count; ++n)
    {
        try
        {
            PDFObj v = doc.Resolve(n);
            const KvString text = doc.Object2Text(v);
            if (v.GetRawType() != PDFObj::kStream && !v.IsNull() && !HoldsKeyword(v))
            {
                KvBuffer* in = new KvBuffer(text.c_str(), static_cast<unsigned long>(text.length()));
                PDFObj back;
                try
                {
                    back = doc.ReadObject(in, true, nullptr);
                }
                catch (...)
                {
                    in->Delete();
                    throw;
                }
                in->Delete();
                Check(doc.Object2Text(back) == text, "a value read back from its text writes the same text");
            }
            if (v.GetRawType() == PDFObj::kStream)
            {
                KvStream* s = v.StreamOpenStream(kPDFStreamDecoded, 0);
                char buffer[4096];
                try
                {
                    for (;;)
                    {
                        unsigned long got = 0;
                        s->Read(buffer, sizeof buffer, &got);
                        if (got == 0) break;
                    }
                }
                catch (...)
                {
                    s->Delete();
                    throw;
                }
                s->Delete();
            }
        }
        catch (const KvError&)
        {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDFSetDecodeLimit(4 << 20);
    for (bool lenient : {false, true})
    {
        PDFDoc doc;
        try
        {
            doc.Open(new KvBuffer(data, static_cast<unsigned long>(size)), true, false, lenient);
        }
        catch (const KvError&)
        {
            continue;
        }
        Walk(doc);
    }
    return 0;
}
