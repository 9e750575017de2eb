// Builds a PDF function of every type from arbitrary bytes and evaluates it at a few
// points. The first byte b chooses the number of inputs (1 + b % 3) and outputs
// (1 + b / 3 % 4) and the type (b / 12 % 4: calculator, sampled, exponential,
// stitching). For a calculator function the rest is the program; for the others it is
// dictionary entries added to sound defaults (they may override them), then after a zero
// byte the stream data of a sampled function. A stitching function may name object 4 (an
// exponential function) and object 5 (a sampled one). Only a KvError may stop it, and a
// calculator function's result has its number of outputs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFFunctions.h"

#include "FuzzSupport.h"

namespace
{

// Object 3 is the function (with data, a stream); objects 4 and 5 are functions that a
// stitching function may name.
std::string Document(const std::string& entries, const std::string& data, bool stream)
{
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    offsets.push_back(out.size());
    out += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    offsets.push_back(out.size());
    out += "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    offsets.push_back(out.size());
    if (stream)
        out += "3 0 obj << " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream endobj\n";
    else
        out += "3 0 obj << " + entries + " >> endobj\n";
    offsets.push_back(out.size());
    out += "4 0 obj << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> endobj\n";
    offsets.push_back(out.size());
    const std::string samples("\x00\x40\x80\xc0\xff\x10", 6);
    out += "5 0 obj << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [6] /BitsPerSample 8 /Length 6 >>\nstream\n" +
           samples + "\nendstream endobj\n";
    const size_t xref = out.size();
    char line[64];
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (size_t offset : offsets)
    {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer << /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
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
    const int type = (data[0] / 12) % 4;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string pdf;
    if (type == 0)
        pdf = Document("/FunctionType 4 /Domain [" + domain + " ] /Range [" + range + " ]", rest, true);
    else
    {
        const size_t zero = rest.find('\0');
        const std::string entries = rest.substr(0, zero);
        const std::string samples = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
        std::string defaults;
        if (type == 1)
        {
            std::string sizes;
            for (int i = 0; i < inputs; ++i)
                sizes += " 2";
            defaults = "/FunctionType 0 /Domain [" + domain + " ] /Range [" + range + " ] /Size [" + sizes +
                       " ] /BitsPerSample 8";
        }
        else if (type == 2)
            defaults = "/FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1";
        else
            defaults = "/FunctionType 3 /Domain [0 1] /Functions [4 0 R 5 0 R] /Bounds [0.5] /Encode [0 1 0 1]";
        pdf = Document(defaults + " " + entries, samples, type == 1);
    }
    PDFDoc doc;
    try
    {
        doc.Open(new KvBuffer(pdf.data(), static_cast<unsigned long>(pdf.size())), true, false, false);
        KvSmartPtr<PDFFunctionTrafo> f(GetPDFFunctionTrafo(doc.Resolve(3), nullptr, false), true);
        if (f.Get() == nullptr) return 0; // the entries chose no known type
        for (double x : {0.0, 0.25, 1.0})
        {
            KvVector in(inputs);
            for (int i = 0; i < inputs; ++i)
                in[i] = x;
            try
            {
                const KvVector out = f->Transform(in);
                if (type == 0) Check(out.GetDim() == outputs, "one value per output");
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
