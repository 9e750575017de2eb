// Opens arbitrary bytes as a PDF document, strictly and leniently, then walks it as the
// chart reader would: pages, every object resolved and shown as PDF text, every stream
// decoded. Only a KvError may stop any of it. Round trip: the text of a value (other
// than a stream), read back by the parser, writes the same text again. Values holding a
// bare keyword are left out: the writer escapes "#" in it as in a name, and the reader
// takes "#" in a bare word as it stands, so such a value grows with every round. A name
// longer than the writer takes is refused, never cut: a value whose text is refused for
// a name holds one that long.

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Whether the value (keys and values of dictionaries, also a stream's, and array
// elements; references are not followed) holds a name longer than 126 bytes.
bool HoldsLongName(const PDFObj& v, int depth)
{
    if (depth > 300) return false;
    switch (v.GetRawType())
    {
    case PDFObj::kName:
        return PDFNameLength(v.GetName()) > 126;
    case PDFObj::kArray:
        for (int i = 0; i < v.ArrayGetLength(); ++i)
            if (HoldsLongName(v.ArrayGet(i), depth + 1)) return true;
        return false;
    case PDFObj::kStream:
        return HoldsLongName(v.StreamDict().GetResolved(PDFObj::kDict), depth + 1);
    case PDFObj::kDict:
        for (int i = 0; v.DictIndexIsValid(i); ++i)
            if (PDFNameLength(v.DictGetKey(i)) > 126 || HoldsLongName(v.DictGetValue(i), depth + 1))
                return true;
        return false;
    default:
        return false;
    }
}

bool StartsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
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
            KvString text;
            try
            {
                text = doc.Object2Text(v);
            }
            catch (const KvError& e)
            {
                if (StartsWith(e.GetMessage(), "Name longer than 126 bytes cannot be written"))
                    Check(HoldsLongName(v, 0), "a value refused for a long name holds one");
                throw;
            }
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
