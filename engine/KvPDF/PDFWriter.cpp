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

// The longest name the writer writes: a longer one is refused, never cut (a cut name
// would read back as another, and two keys could become one).
constexpr size_t kMaxWrittenName = 126;
// The longest text one value writes (stream data aside): a value's text is held whole by
// its callers, so its memory is bounded by this, whatever the file holds.
constexpr long long kMaxValueText = 16LL << 20;

// The text of one value on its way to the output: bytes gather in a block and leave a
// block at a time, each block charged to the document as bytes moved when it leaves, so
// every byte the writer produces is charged, however it was made (names, numbers,
// indentation, escapes). A text that would pass kMaxValueText is refused before its
// bytes are kept. Stream data goes to the output itself (Target), outside the text.
class TextSink : public KvStream
{
public:
    TextSink(KvStream* out, PDFDoc& doc) : fOut(out), fDoc(doc) {}
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    void Read(void*, unsigned long, unsigned long*) override
    {
        throw KvError(1, "PDF text output is write-only", __FILE__, __LINE__);
    }
    void Write(const void* src, unsigned long count, unsigned long* written) override
    {
        if (fText + static_cast<long long>(count) > kMaxValueText)
        {
            char text[80];
            std::snprintf(text, sizeof text, "PDF work limit reached: value text of %lld bytes",
                          kMaxValueText);
            ThrowPDF(pdfErrInvalidContent, text);
        }
        fText += static_cast<long long>(count);
        const char* bytes = static_cast<const char*>(src);
        unsigned long left = count;
        while (left > 0)
        {
            if (fUsed == sizeof fBlock) Flush();
            unsigned long n = static_cast<unsigned long>(sizeof fBlock - fUsed);
            if (n > left) n = left;
            std::memcpy(fBlock + fUsed, bytes, n);
            fUsed += n;
            bytes += n;
            left -= n;
        }
        if (written != nullptr) *written = count;
    }
    void SetPosition(long long offset, eKvFileSeekMode mode) override
    {
        Flush();
        fOut->SetPosition(offset, mode);
    }
    long long GetPosition() override
    {
        Flush();
        return fOut->GetPosition();
    }
    // Charges and writes the bytes gathered.
    void Flush()
    {
        if (fUsed == 0) return;
        fDoc.Charge(PDFBudget::kBytes, static_cast<long long>(fUsed));
        const unsigned long n = fUsed;
        fUsed = 0;
        fOut->Write(fBlock, n, nullptr);
    }
    // The output itself, everything gathered so far written to it.
    KvStream* Target()
    {
        Flush();
        return fOut;
    }

private:
    KvStream* fOut;
    PDFDoc& fDoc;
    long long fText = 0; // bytes of text written so far
    unsigned long fUsed = 0;
    char fBlock[65536];
};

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

// Appends the written form of one byte of a name: as it is, or "#" and two lower-case hex
// digits for a byte outside "!".."~" (a zero byte too), "#" and the delimiters.
char* EscapeNameByte(char* to, unsigned char c)
{
    if (c < '!' || c > '~' || std::strchr("#%()/<>[]{}", c) != nullptr)
    {
        static const char kHex[] = "0123456789abcdef";
        *to++ = '#';
        *to++ = kHex[c >> 4];
        *to++ = kHex[c & 15];
    }
    else
    {
        *to++ = static_cast<char>(c);
    }
    return to;
}

void WriteName(KvStream* out, const PDFObj& value)
{
    const char* text = value.GetName();
    const size_t length = PDFNameLength(text);
    if (length > kMaxWrittenName)
    {
        // Named by its first bytes in written form and its length: the name itself may be
        // megabytes long.
        char shown[3 * 32 + 1];
        char* end = shown;
        for (size_t i = 0; i < 32; ++i)
            end = EscapeNameByte(end, static_cast<unsigned char>(text[i]));
        *end = 0;
        char message[sizeof shown + 96];
        std::snprintf(message, sizeof message,
                      "Name longer than %zu bytes cannot be written: /%s... (%zu bytes)",
                      kMaxWrittenName, shown, length);
        ThrowPDF(pdfErrSyntax, message);
    }
    char written[1 + 3 * kMaxWrittenName];
    char* end = written;
    if (value.IsSlashName()) *end++ = '/';
    for (size_t i = 0; i < length; ++i)
        end = EscapeNameByte(end, static_cast<unsigned char>(text[i]));
    PutBytes(out, written, static_cast<unsigned long>(end - written));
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
    TextSink* text = new TextSink(out, *this);
    try
    {
        WriteValue(text, value, compact, level, options, 0);
        text->Flush();
    }
    catch (...)
    {
        text->Delete();
        throw;
    }
    text->Delete();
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
        // Written a piece at a time through a block of its written form (at most four
        // bytes for one of the string).
        char piece[4096];
        int used = 0;
        const bool hex = value.GetHexFlag();
        Put(out, hex ? "<" : "(");
        for (int i = 0; i < bytes.GetCount(); ++i)
        {
            if (used > static_cast<int>(sizeof piece) - 4)
            {
                PutBytes(out, piece, static_cast<unsigned long>(used));
                used = 0;
            }
            const char c = bytes[i];
            if (hex)
            {
                static const char kHex[] = "0123456789abcdef";
                piece[used++] = kHex[static_cast<unsigned char>(c) >> 4];
                piece[used++] = kHex[static_cast<unsigned char>(c) & 15];
                continue;
            }
            char escape = 0;
            switch (c)
            {
            case '\t':
                escape = 't';
                break;
            case '\n':
                escape = 'n';
                break;
            case '\r':
                escape = 'r';
                break;
            case '(':
            case ')':
            case '\\':
                escape = c;
                break;
            default:
                break;
            }
            if (escape != 0)
            {
                piece[used++] = '\\';
                piece[used++] = escape;
            }
            else if (c == '\0' && (options & 1))
            {
                std::memcpy(piece + used, "\\000", 4);
                used += 4;
            }
            else
            {
                piece[used++] = c;
            }
        }
        PutBytes(out, piece, static_cast<unsigned long>(used));
        Put(out, hex ? ">" : ")");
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
            if (!compact && level >= 0) PutTabs(out, static_cast<long long>(level) + 1);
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
        if (!compact && level > 0) PutTabs(out, level);
        Put(out, ">>");
        if (!isStream) return;

        if (!compact) Put(out, "\n");
        Put(out, "stream\r\n");
        // The data in the form the dictionary just written describes: the stored bytes
        // of a stream read from a file (its Filter and Length still hold), and the
        // encoding of its Filter for data held decoded.
        // The data goes to the output itself: it is not text, and its bytes were charged
        // when they were read.
        KvStream* data = static_cast<TextSink*>(out)->Target();
        const long long start = data->GetPosition();
        KvFilter* cipher = nullptr;
        if (fWriteEncryption && fWriteObjectNumber != -1)
            cipher = CreateDecryptionFilterForObject(fWriteObjectNumber, GetEntry(fWriteObjectNumber).generation,
                                                     true, false);
        try
        {
            if (cipher != nullptr)
            {
                cipher->Attach(data, false);
                value.StreamWrite(cipher, true, (options & 2) ? 1 : 0);
                cipher->End();
                cipher->Delete();
                cipher = nullptr;
            }
            else
            {
                value.StreamWrite(data, true, (options & 2) ? 1 : 0);
            }
        }
        catch (...)
        {
            if (cipher != nullptr) cipher->Delete();
            throw;
        }
        const long long length = data->GetPosition() - start;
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
