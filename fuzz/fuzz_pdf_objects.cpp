// Reads arbitrary bytes as PDF object syntax: values are parsed one after the other until
// the data ends or a PDF error stops the parser. Only a KvError may stop it; every value
// that comes out must answer its accessors without crashing.

#include <cstddef>
#include <cstdint>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"

#include "FuzzSupport.h"

namespace
{

void Walk(const PDFObj& v, int depth)
{
    if (depth > PDFDoc::kMaxNesting + 2) Fault("value nested deeper than the parser allows");
    switch (v.GetRawType())
    {
    case PDFObj::kArray:
        for (int i = 0; i < v.ArrayGetLength(); ++i)
            Walk(v.ArrayGet(i), depth + 1);
        break;
    case PDFObj::kDict:
        for (int i = 0; v.DictIndexIsValid(i); ++i)
        {
            Check(v.DictGetKey(i) != nullptr, "dictionary key without name");
            Walk(v.DictGetValue(i), depth + 1);
        }
        break;
    case PDFObj::kString: (void)v.GetText(); break;
    case PDFObj::kRef: (void)v.IsNull(); break;
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        PDFDoc doc;
        KvBuffer* stream = new KvBuffer(data, static_cast<unsigned long>(size));
        try
        {
            for (int count = 0; count < 100000; ++count)
            {
                bool got = false;
                PDFObj v = doc.ReadObject(stream, false, &got);
                if (!got) break;
                Walk(v, 0);
            }
        }
        catch (const KvError&)
        {
        }
        stream->Delete();
    }
    catch (const KvError&)
    {
        Fault("document could not be made");
    }
    return 0;
}
