// PDF text of values, new values owned by a document, and deep copies.
#include "KvPDF/PDFDoc.h"

#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFError.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

void Put(KvStream* out, const char* text)
{
    KvWriteString(out, text);
}

void PutBytes(KvStream* out, const char* bytes, unsigned long n)
{
    if (n > 0) out->Write(bytes, n, nullptr);
}

// Writes count tabs, a run of them at a time.
void PutTabs(KvStream* out, long long count)
{
    static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    const long long run = static_cast<long long>(sizeof kTabs) - 1;
    for (; count > 0; count -= run)
        PutBytes(out, kTabs, static_cast<unsigned long>(count < run ? count : run));
}

bool IsPrivateKey(const char* key)
{
    return key == PDFName(kPDFName_KVVALUES) || key == PDFName(kPDFName_KVMAP) ||
           key == PDFName(kPDFName_KVDCTQUALITY) || key == PDFName(kPDFName_KVPROCESSED);
}

bool IsContainerOrText(int kind)
{
    return kind == PDFObj::kName || kind == PDFObj::kString || kind == PDFObj::kDict || kind == PDFObj::kArray;
}

void WriteName(KvStream* out, const PDFObj& value)
{
    if (value.IsSlashName()) Put(out, "/");
    const char* text = value.GetName();
    // A zero byte inside the name is written as #00 like any byte outside "!".."~".
    const size_t length = PDFNameLength(text);
    const size_t n = length < 126 ? length : 126;
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < '!' || c > '~' || std::strchr("#%()/<>[]{}", c) != nullptr)
        {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "#%02x", c);
            Put(out, escaped);
        }
        else
        {
            PutBytes(out, reinterpret_cast<const char*>(&c), 1);
        }
    }
}

void WriteReal(KvStream* out, const PDFObj& value)
{
    double d = value.GetFloat();
    KvString text;
    if (d < 0)
    {
        Put(out, "-");
        d = -d;
    }
    const int digits = value.GetPrecision(); // -1: not recorded
    // Formatted in the C locale: a decimal comma would make the number unreadable.
    if (digits >= 0 && digits <= 14)
    {
        char format[16];
        std::snprintf(format, sizeof format, "%%.%df", digits);
        KvFormatDouble(text, format, d, 0);
    }
    else
        KvFormatDouble(text, "%f", std::isfinite(d) ? d : 0.0, 0);
    Put(out, text.stripTrailingZeros().c_str());
}

} // namespace

void PDFDoc::WriteObject(KvStream* out, const PDFObj& value, bool compact, int level, PDFSaveOptions options)
{
    if (out == nullptr) ThrowPDF(pdfErrBadParm, "pdfErrBadParm");
    WriteValue(out, value, compact, level, options, 0);
}

void PDFDoc::WriteValue(KvStream* out, const PDFObj& value, bool compact, int level, PDFSaveOptions options,
                        int depth)
{
    if (depth > kMaxNesting) ThrowPDF(pdfErrSyntax, "Objects nested too deeply");
    char buffer[64];
    switch (value.GetRawType())
    {
    case PDFObj::kNull: Put(out, "null"); return;
    case PDFObj::kInt:
        std::snprintf(buffer, sizeof buffer, "%d", value.GetInt());
        Put(out, buffer);
        return;
    case PDFObj::kBool: Put(out, value.GetBool() ? "true" : "false"); return;
    case PDFObj::kReal: WriteReal(out, value); return;
    case PDFObj::kName: WriteName(out, value); return;
    case PDFObj::kRef:
        std::snprintf(buffer, sizeof buffer, "%d %d R", value.GetObjectNumber(), value.GetGenerationNumber());
        Put(out, buffer);
        return;
    case PDFObj::kString:
    {
        KvArray<char> bytes = value.StringGet();
        if (fWriteEncryption && fWriteObjectNumber != -1)
        {
            KvFilter* cipher = CreateDecryptionFilterForObject(fWriteObjectNumber,
                                                               GetEntry(fWriteObjectNumber).generation, false, false);
            if (cipher != nullptr)
            {
                KvBuffer* sink = new KvBuffer();
                cipher->Attach(sink, false);
                try
                {
                    cipher->Write(bytes.GetData(), static_cast<unsigned long>(bytes.GetCount()), nullptr);
                    cipher->End();
                }
                catch (...)
                {
                    cipher->Delete();
                    sink->Delete();
                    throw;
                }
                cipher->Delete();
                bytes = sink->GetData();
                sink->Delete();
            }
        }
        // The text of a string is charged to the document like every byte it produces: a
        // walk written as text may repeat what the file holds once.
        Charge(PDFBudget::kBytes, (value.GetHexFlag() ? 2 : 1) * static_cast<long long>(bytes.GetCount()) + 2);
        if (value.GetHexFlag())
        {
            Put(out, "<");
            for (int i = 0; i < bytes.GetCount(); ++i)
            {
                std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(bytes[i]));
                Put(out, buffer);
            }
            Put(out, ">");
            return;
        }
        Put(out, "(");
        long long escapes = 0; // bytes of escapes beyond the one of their character
        for (int i = 0; i < bytes.GetCount(); ++i)
        {
            const char c = bytes[i];
            switch (c)
            {
            case '\t': Put(out, "\\t"); ++escapes; break;
            case '\n': Put(out, "\\n"); ++escapes; break;
            case '\r': Put(out, "\\r"); ++escapes; break;
            case '(': Put(out, "\\("); ++escapes; break;
            case ')': Put(out, "\\)"); ++escapes; break;
            case '\\': Put(out, "\\\\"); ++escapes; break;
            case '\0':
                if (options & 1)
                {
                    Put(out, "\\000");
                    escapes += 3;
                }
                else
                    PutBytes(out, &c, 1);
                break;
            default: PutBytes(out, &c, 1);
            }
            if (escapes >= 65536)
            {
                Charge(PDFBudget::kBytes, escapes);
                escapes = 0;
            }
        }
        Charge(PDFBudget::kBytes, escapes);
        Put(out, ")");
        return;
    }
    case PDFObj::kArray:
    {
        Put(out, "[");
        int previousKind = -1;
        for (int i = 0; i < value.ArrayGetLength(); ++i)
        {
            const PDFObj element = value.ArrayGet(i);
            const int kind = element.GetRawType();
            if (!compact)
                Put(out, " ");
            else if (i > 0 && previousKind != PDFObj::kString && previousKind != PDFObj::kDict &&
                     previousKind != PDFObj::kArray && !IsContainerOrText(kind))
                Put(out, " ");
            WriteValue(out, element, compact, level, options, depth + 1);
            previousKind = kind;
        }
        Put(out, "]");
        return;
    }
    case PDFObj::kDict:
    case PDFObj::kStream:
    {
        const bool isStream = value.GetRawType() == PDFObj::kStream;
        const PDFObj dict = isStream ? value.StreamDict().GetResolved(PDFObj::kDict) : value;
        Put(out, "<<");
        if (!compact) Put(out, "\n");
        bool pixelMap = false;
        long long placeholder = -1;
        for (int i = 0; dict.DictIndexIsValid(i); ++i)
        {
            char* key = dict.DictGetKey(i);
            const PDFObj entry = dict.DictGetValue(i);
            if (IsPrivateKey(key)) continue;
            if (key == PDFName(kPDFName_KVPIXMAP))
            {
                pixelMap = true;
                if ((options & 2) == 0) continue;
            }
            // Every entry's indentation is charged: nested dictionaries would otherwise
            // write their depth in tabs for every entry, far more than the file holds.
            if (!compact && level >= 0)
            {
                Charge(PDFBudget::kBytes, static_cast<long long>(level) + 1);
                PutTabs(out, static_cast<long long>(level) + 1);
            }
            WriteName(out, PDFObj::NewName(key, true));
            if (!compact || !IsContainerOrText(entry.GetRawType())) Put(out, " ");
            if (isStream && key == PDFName(kPDFName_Length) &&
                (entry.IsInt(-1) || (pixelMap && (options & 2) == 0) || fWriteEncryption))
            {
                placeholder = out->GetPosition();
                Put(out, "             ");
            }
            else
            {
                WriteValue(out, entry, compact, level + 1, options, depth + 1);
            }
            if (!compact) Put(out, "\n");
        }
        if (!compact && level > 0)
        {
            Charge(PDFBudget::kBytes, level);
            PutTabs(out, level);
        }
        Put(out, ">>");
        if (!isStream) return;

        if (!compact) Put(out, "\n");
        Put(out, "stream\r\n");
        // The data in the form the dictionary just written describes: the stored bytes
        // of a stream read from a file (its Filter and Length still hold), and the
        // encoding of its Filter for data held decoded.
        const long long start = out->GetPosition();
        KvFilter* cipher = nullptr;
        if (fWriteEncryption && fWriteObjectNumber != -1)
            cipher = CreateDecryptionFilterForObject(fWriteObjectNumber, GetEntry(fWriteObjectNumber).generation,
                                                     true, false);
        try
        {
            if (cipher != nullptr)
            {
                cipher->Attach(out, false);
                value.StreamWrite(cipher, true, (options & 2) ? 1 : 0);
                cipher->End();
                cipher->Delete();
                cipher = nullptr;
            }
            else
            {
                value.StreamWrite(out, true, (options & 2) ? 1 : 0);
            }
        }
        catch (...)
        {
            if (cipher != nullptr) cipher->Delete();
            throw;
        }
        const long long length = out->GetPosition() - start;
        Put(out, "\r\nendstream");
        if (placeholder >= 0)
        {
            const long long end = out->GetPosition();
            out->SetPosition(placeholder, kKvSeekFromStart);
            std::snprintf(buffer, sizeof buffer, "%lld", length);
            Put(out, buffer);
            out->SetPosition(end, kKvSeekFromStart);
        }
        else
        {
            const PDFObj lengthEntry = dict.DictGet(PDFName(kPDFName_Length));
            if (lengthEntry.GetRawType() == PDFObj::kRef)
            {
                PDFObj target = lengthEntry.Resolve();
                if (target.IsInt(-1)) MakeIndirect(PDFObj::NewInteger(static_cast<int>(length)),
                                                   lengthEntry.GetObjectNumber(), lengthEntry.GetGenerationNumber());
            }
        }
        return;
    }
    default: return;
    }
}

KvString PDFDoc::Object2Text(const PDFObj& value)
{
    KvBuffer* out = new KvBuffer();
    try
    {
        const PDFObj shown = value.GetRawType() == PDFObj::kRef ? value.Resolve() : value;
        WriteObject(out, shown, false, 0, 1);
    }
    catch (...)
    {
        out->Delete();
        throw;
    }
    KvString text = out->GetKvString();
    out->Delete();
    return text;
}

PDFObj PDFDoc::NewInteger(bool makeIndirect, int value)
{
    PDFObj v = PDFObj::NewInteger(value);
    v.SetDoc(this);
    return makeIndirect ? MakeIndirect(v, 0, 0) : v;
}

PDFObj PDFDoc::NewStream(bool makeIndirect, KvStream* data, bool adoptData, long long position, bool encoded,
                         const PDFObj& dict, bool copyDict, const PDFObj& decryptRef, long sizeHint, bool copyNow)
{
    PDFObj d;
    if (dict.GetType() == PDFObj::kDict)
        d = copyDict ? dict.Copy(false, true) : dict;
    else
        d = PDFObj::NewDict(0);
    d.SetDoc(this);
    if (!d.DictKnown(PDFName(kPDFName_Length))) d.DictPut(PDFName(kPDFName_Length), NewInteger(true, -1));
    PDFObj stream = PDFObj::NewStream(data, adoptData, position, encoded, d, decryptRef, sizeHint, copyNow);
    stream.SetDoc(this);
    return makeIndirect ? MakeIndirect(stream, 0, 0) : stream;
}

PDFObj PDFDoc::CopyObject(const PDFObj& value, bool followReferences, bool keepDirect, bool checkDefined,
                          bool copyData)
{
    KvArray<int> path;
    return CopyValue(value, followReferences, keepDirect, checkDefined, copyData, path);
}

PDFObj PDFDoc::CopyValue(const PDFObj& value, bool followReferences, bool keepDirect, bool checkDefined,
                         bool copyData, KvArray<int>& path)
{
    if (path.GetCount() > kMaxNesting) ThrowPDF(pdfErrSyntax, "Objects nested too deeply");
    PDFObj v = value;
    bool followed = false;
    if (v.GetRawType() == PDFObj::kRef)
    {
        if (!followReferences) return v;
        const int number = v.GetObjectNumber();
        if (checkDefined && !v.IsDefined())
        {
            char text[48];
            std::snprintf(text, sizeof text, "Object Nr. %d", number);
            ThrowPDF(pdfErrUndefinedObject, text);
        }
        // Following references, an object met again on the way down is a cycle.
        for (int i = 0; i < path.GetCount(); ++i)
            if (path[i] == number) ThrowPDF(pdfErrSyntax, "Objects refer to each other in a cycle");
        path.AddBack(number);
        try
        {
            v = v.Resolve();
        }
        catch (...)
        {
            path.RmvBack();
            throw;
        }
        followed = true;
    }
    else
    {
        path.AddBack(-1);
    }
    PDFObj copy;
    try
    {
        switch (v.GetRawType())
        {
        case PDFObj::kArray:
            copy = PDFObj::NewArray(v.ArrayGetLength() > 0 ? v.ArrayGetLength() : 1);
            for (int i = 0; i < v.ArrayGetLength(); ++i)
                copy.ArrayPut(i, CopyValue(v.ArrayGet(i), followReferences, false, checkDefined, copyData, path));
            break;
        case PDFObj::kDict:
            copy = PDFObj::NewDict(0);
            for (int i = 0; v.DictIndexIsValid(i); ++i)
                copy.DictPut(v.DictGetKey(i),
                             CopyValue(v.DictGetValue(i), followReferences, false, checkDefined, copyData, path));
            break;
        case PDFObj::kStream:
        {
            const PDFObj dictCopy = CopyValue(v.StreamDict(), followReferences, true, checkDefined, copyData, path);
            // The bytes as the stream holds them.
            KvStream* data = v.StreamOpenStream(-1, 0);
            try
            {
                const PDFStream* source = static_cast<const PDFStream*>(v.GetComplex());
                copy = PDFObj::NewStream(data, true, -1, source->fEncoded, dictCopy, PDFObj::Null, -1, copyData);
                data = nullptr; // the new stream took it over (or copied and released it)
            }
            catch (...)
            {
                if (data != nullptr) data->Delete();
                throw;
            }
            break;
        }
        case PDFObj::kString:
            copy = PDFObj::NewString(v.StringGet());
            copy.SetHexFlag(v.GetHexFlag());
            break;
        default: copy = v; break;
        }
    }
    catch (...)
    {
        path.RmvBack();
        throw;
    }
    path.RmvBack();
    copy.SetDoc(this);
    if (followed && !keepDirect)
    {
        PDFObj reference = MakeIndirect(copy, 0, 0);
        SetObjectModified(reference.GetObjectNumber(), true);
        return reference;
    }
    return copy;
}
