// Builds a PDF function of every type from arbitrary bytes and evaluates it at a few
// points. The first byte b chooses the number of inputs (1 + b % 3) and outputs
// (1 + b / 3 % 4) and the type (b / 12 % 4: calculator, sampled, exponential,
// stitching). For a calculator function the rest is the program; for the others it is
// dictionary entries added to sound defaults (they may override them), then after a zero
// byte the stream data of a sampled function. A stitching function may name object 4 (an
// exponential function) and object 5 (a sampled one).
//
// Properties, at inputs inside and outside the domain:
// - only a KvError may stop it; an evaluation fails only with a PDF error (62) or an
//   index error (7: a stack or a vector too short);
// - a calculator, sampled or exponential function's result has its number of outputs;
// - when the function's dictionary has a "Range" of at least one pair, a result has no
//   more values than it has pairs, and each value lies between the two numbers of its
//   pair (or is no number, which the clipping passes on);
// - inputs are clipped to the domain first: an input and its clipped form give the same
//   result;
// - an evaluation leaves the function as it was: the same input gives the same result
//   bit for bit (a calculator function starts from an empty stack each time).

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFFunctions.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFObj.h"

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

// The result of one evaluation: the values, or the code of the error it raised.
struct Result
{
    long error = 0;
    KvVector values;
};

Result Evaluate(PDFFunctionTrafo& f, const KvVector& in)
{
    Result r;
    try
    {
        r.values = f.Transform(in);
    }
    catch (const KvError& e)
    {
        r.error = e.GetErr();
        Check(r.error == 62 || r.error == 7, "an evaluation failed with an undocumented error");
    }
    return r;
}

// Bit for bit, a value that is no number equal to itself.
bool Same(const Result& a, const Result& b)
{
    if (a.error != b.error) return false;
    if (a.error != 0) return true;
    if (a.values.GetDim() != b.values.GetDim()) return false;
    for (int i = 0; i < a.values.GetDim(); ++i)
    {
        const double x = a.values[i], y = b.values[i];
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

// The "Range" numbers of the function's dictionary as the reader stores them (floats);
// empty without a "Range" array.
std::vector<double> RangeOf(const PDFObj& function)
{
    std::vector<double> range;
    try
    {
        const PDFObj r = function.DictGet(PDFName(kPDFName_Range));
        if (r.GetType() != PDFObj::kArray) return range;
        for (int i = 0; i < r.ArrayGetLength(); ++i)
            range.push_back(static_cast<float>(r.ArrayGet(i).GetFloat()));
    }
    catch (const KvError&)
    {
        range.clear();
    }
    return range;
}

// A result within the pairs of range.
void CheckRange(const Result& r, const std::vector<double>& range)
{
    if (r.error != 0 || range.size() < 2) return;
    const size_t pairs = range.size() / 2;
    Check(static_cast<size_t>(r.values.GetDim()) <= pairs, "a result has more values than its range has pairs");
    for (int j = 0; j < r.values.GetDim(); ++j)
    {
        const double lo = std::fmin(range[2 * j], range[2 * j + 1]);
        const double hi = std::fmax(range[2 * j], range[2 * j + 1]);
        const double v = r.values[j];
        Check(std::isnan(v) || (v >= lo && v <= hi), "a result outside its range");
    }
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
        const PDFObj function = doc.Resolve(3);
        KvSmartPtr<PDFFunctionTrafo> f(GetPDFFunctionTrafo(function, nullptr, false), true);
        if (f.Get() == nullptr) return 0; // the entries chose no known type
        const std::vector<double> range = RangeOf(function);
        // Types whose result has the function's outputs (a stitching function's comes from
        // the sub-function that an input reaches).
        const bool ownOutputs = type != 3;
        for (double x : {0.0, 0.25, 1.0, -0.5, 1.5})
        {
            KvVector in(inputs);
            for (int i = 0; i < inputs; ++i)
                in[i] = x + 0.125 * i;
            const Result r = Evaluate(*f, in);
            if (r.error == 0)
            {
                if (type == 0) Check(r.values.GetDim() == outputs, "one value per output");
                if (ownOutputs) Check(r.values.GetDim() == f->GetDstDim(0), "a result without the function's outputs");
            }
            CheckRange(r, range);
            Check(Same(Evaluate(*f, in), r), "the same input evaluated again gives another result");
            KvVector clipped;
            try
            {
                clipped = f->ClipSrc(in);
            }
            catch (const KvError&)
            {
                continue;
            }
            Check(Same(Evaluate(*f, clipped), r), "an input and its clipped form give other results");
        }
    }
    catch (const KvError&)
    {
    }
    return 0;
}
