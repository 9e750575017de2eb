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
