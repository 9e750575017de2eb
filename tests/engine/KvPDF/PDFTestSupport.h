// Helpers of the PDF reader tests: a document and its values read from text.
#pragma once

#include <string>

#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFNames.h"
#include "TestSupport.h"

namespace pdftest
{

// A read-only memory stream over the text.
inline KvBuffer* Bytes(const std::string& text)
{
    return new KvBuffer(text.data(), static_cast<unsigned long>(text.size()));
}

// One complete value parsed from text by the document.
inline PDFObj Parse(PDFDoc& doc, const std::string& text)
{
    KvBuffer* stream = Bytes(text);
    try
    {
        PDFObj v = doc.ReadObject(stream, true, nullptr);
        stream->Delete();
        return v;
    }
    catch (...)
    {
        stream->Delete();
        throw;
    }
}

// One token read from text by the tokenizer.
inline PDFObj Token(PDFDoc& doc, const std::string& text)
{
    KvBuffer* stream = Bytes(text);
    PDFObj out;
    try
    {
        doc.ReadObject(stream, out, 0, true, false);
    }
    catch (...)
    {
        stream->Delete();
        throw;
    }
    stream->Delete();
    return out;
}

// Everything a stream delivers in the decoded form; the stream is closed on an error too.
inline std::string ReadDecoded(const PDFObj& stream)
{
    KvStream* s = stream.StreamOpenStream(kPDFStreamDecoded, 0);
    std::string out;
    char buffer[4096];
    try
    {
        for (;;)
        {
            unsigned long got = 0;
            s->Read(buffer, sizeof buffer, &got);
            if (got == 0) break;
            out.append(buffer, got);
        }
    }
    catch (...)
    {
        s->Delete();
        throw;
    }
    s->Delete();
    return out;
}

inline std::string Text(const PDFObj& v)
{
    const KvString s = v.GetText();
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

inline std::string NameText(const PDFObj& v)
{
    return PDFName2String(v.GetName()).c_str();
}

} // namespace pdftest

#include <cstdio>
#include <vector>

namespace pdftest
{

// A stream object's text: the dictionary entries (without brackets) and the data.
inline std::string StreamObject(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// A PDF file whose object i + 1 is objects[i] (object 1 the catalog), with a classic
// cross-reference table.
inline std::string MakePDF(const std::vector<std::string>& objects)
{
    std::string out = "%PDF-1.6\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets)
    {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace pdftest
