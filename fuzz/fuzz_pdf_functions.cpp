// Runs arbitrary bytes as the program of a PostScript calculator function. The first byte
// chooses the number of inputs (1 to 3) and outputs (1 to 4); the rest is the program.
// The function is evaluated at a few points. Only a KvError may stop it, and a result
// has the function's number of outputs.

#include <cstddef>
#include <cstdint>
#include <string>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFFunctions.h"

#include "FuzzSupport.h"

namespace
{

std::string Document(const std::string& entries, const std::string& program)
{
    std::string out = "%PDF-1.4\n";
    const size_t catalog = out.size();
    out += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    const size_t pages = out.size();
    out += "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    const size_t function = out.size();
    out += "3 0 obj << " + entries + " /Length " + std::to_string(program.size()) + " >>\nstream\n" + program +
           "\nendstream endobj\n";
    const size_t xref = out.size();
    char line[64];
    out += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t offset : {catalog, pages, function})
    {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer << /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) return 0;
    const int inputs = 1 + data[0] % 3;
    const int outputs = 1 + (data[0] / 3) % 4;
    std::string domain, range;
    for (int i = 0; i < inputs; ++i)
        domain += " 0 1";
    for (int i = 0; i < outputs; ++i)
        range += " -1000 1000";
    const std::string program(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string pdf = Document("/FunctionType 4 /Domain [" + domain + " ] /Range [" + range + " ]", program);
    PDFDoc doc;
    try
    {
        doc.Open(new KvBuffer(pdf.data(), static_cast<unsigned long>(pdf.size())), true, false, false);
        KvSmartPtr<PDFFunctionTrafo> f(GetPDFFunctionTrafo(doc.Resolve(3), nullptr, false), true);
        Check(f.Get() != nullptr, "a type 4 function gives a transform");
        for (double x : {0.0, 0.25, 1.0})
        {
            KvVector in(inputs);
            for (int i = 0; i < inputs; ++i)
                in[i] = x;
            try
            {
                const KvVector out = f->Transform(in);
                Check(out.GetDim() == outputs, "one value per output");
            }
            catch (const KvError&)
            {
            }
        }
    }
    catch (const KvError&)
    {
    }
    return 0;
}
