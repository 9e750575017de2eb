/*
 * Turns a PDF function dictionary or stream into an object that maps an input vector to an output
 * vector. GetPDFFunctionTrafo picks the class by FunctionType and calls its Init, which runs the
 * base Init for Domain and Range and then reads its own entries; a stitching function calls the
 * factory again for its sub-functions. Transform clips the inputs to the Domain, computes, and
 * clips the results to the Range. Thread-local pointers carry the current function graph and an
 * optional cache through the nested calls, so that referenced functions are shared and the total
 * size stays bounded.
 */
#include "KvPDF/PDFFunctions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <string>

#include "KvCore/KvError.h"
#include "KvIO/KvStream.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFReaderTools.h"

namespace
{

bool IsNumber(const PDFObj& v)
{
    const int type = v.GetType();
    return type == PDFObj::kInt || type == PDFObj::kReal;
}

// The numbers as written ("[0 1 0 1]"), for a refusal.
KvString NumbersText(const KvVector& v)
{
    std::string text = "[";
    for (int i = 0; i < v.GetDim(); ++i)
        text += KvString::printf(i > 0 ? " %g" : "%g", v[i]).c_str();
    return KvString((text + "]").c_str());
}

// The inner bounds of a stitching function as written ("[0.25 0.5]"), for a refusal.
KvString BoundsText(const KvVector& bounds)
{
    std::string text = "[";
    // Leaves out the first and last entry, which Type 3 fills with the ends of the Domain: [0 0.25
    // 0.5 1] prints as [0.25 0.5].
    for (int i = 1; i + 1 < bounds.GetDim(); ++i)
        text += KvString::printf(i > 1 ? " %g" : "%g", bounds[i]).c_str();
    return KvString((text + "]").c_str());
}

// Stitching functions nested in stitching functions, counted on this thread while the
// factory runs (a function that contains itself must not recurse without end).
thread_local int gStitchDepth = 0;

// One call of the factory builds a graph of functions (stitching functions and their
// sub-functions). A function object that the graph refers to more than once is built
// once and shared, and the graph as a whole is bounded: its number of functions and the
// values of all its sample tables.
struct FunctionGraph
{
    std::map<int, PDFFunctionTrafo*> byObject; // one reference each
    // Sum of the sample values of the graph's tables, held against the same limit as a single
    // table in KvPDFLutTrafo::Init.
    long long values = 0;
    // Raised before a function is initialised, so functions still under construction are included.
    int functions = 0;

    // Gives back the graph's own references. Functions that were handed out live on, because their
    // holders have references of their own.
    ~FunctionGraph()
    {
        for (auto& entry : byObject)
            entry.second->Delete();
    }
};
// Null outside the factory. The outermost call sets and clears it; nested calls and the sample
// tables find the running totals through it.
thread_local FunctionGraph* gGraph = nullptr;

constexpr int kMaxGraphFunctions = 4096;

// The cache the factory consults on this thread, or null for none. PDFFunctionCache::Use sets it
// for a scope; the pointer owns nothing.
thread_local PDFFunctionCache* gCache = nullptr;

} // namespace

struct PDFFunctionCache::Entries
{
    // Object numbers are unique just within one document, so the document is part of the key.
    std::map<std::pair<const PDFDoc*, int>, PDFFunctionTrafo*> byObject; // one reference each
};

PDFFunctionCache::PDFFunctionCache() : fEntries(new Entries) {}

// Drops the cache's references; a transform that is still held elsewhere survives the cache.
PDFFunctionCache::~PDFFunctionCache()
{
    for (auto& entry : fEntries->byObject)
        entry.second->Delete();
    delete fEntries;
}

int PDFFunctionCache::GetCount() const
{
    return static_cast<int>(fEntries->byObject.size());
}

// Makes the cache current on this thread until the destructor puts the previous one back. Uses can
// be nested, but they must end in reverse order and on the thread where they began, and the cache
// has to outlive them.
PDFFunctionCache::Use::Use(PDFFunctionCache& cache) : fPrevious(gCache)
{
    gCache = &cache;
}

PDFFunctionCache::Use::~Use()
{
    gCache = fPrevious;
}

// ---------------------------------------------------------------------------------------
// Base

PDFFunctionTrafo::PDFFunctionTrafo() = default;
PDFFunctionTrafo::~PDFFunctionTrafo() = default;

// The calculator function needs this document when it writes its stack to a trace.
void PDFFunctionTrafo::SetDoc(PDFDoc* doc, bool adopt)
{
    fDoc.Set(doc, adopt);
}

// First step of the Init methods of all four types. It relies on fType from the constructor and
// leaves fName, fDomain, fSrcDim, fRange and fDstDim set. Without a Range fDstDim is 0, which
// types 0 and 4 refuse and types 2 and 3 replace by the number of their values.
void PDFFunctionTrafo::Init(const PDFObj& function)
{
    fLedger.Set(function.GetDoc(false), false);
    // Composed before the first check, because Refuse begins its text with it.
    fName =
        function.GetRawType() == PDFObj::kRef
            ? KvString::printf("Type %d function (object %d)", fType, function.GetObjectNumber())
            : KvString::printf("Type %d function", fType);
    // The Domain gives the inputs, one pair of limits each, the lower one below the upper.
    fDomain = ReadNumberEntry(function, kPDFName_Domain, true);
    if (fDomain.GetDim() == 0 || fDomain.GetDim() % 2 != 0)
        Refuse(KvString::printf("has no /Domain: %s is no list of pairs of limits",
                                NumbersText(fDomain).c_str()));
    fSrcDim = fDomain.GetDim() / 2;
    // The negated comparison refuses equal limits and NaN as well. The sampled function relies on
    // this when it divides by the width of the interval.
    for (int i = 0; i < fSrcDim; ++i)
        if (!(fDomain[2 * i] < fDomain[2 * i + 1]))
            Refuse(KvString::printf(
                "has no /Domain: the limits %g and %g of input %d hold no interval", fDomain[2 * i],
                fDomain[2 * i + 1], i + 1));
    fRange = ReadNumberEntry(function, kPDFName_Range, false);
    if (fRange.GetDim() % 2 != 0)
        Refuse(KvString::printf("has a /Range of %d numbers, which is no list of pairs of limits",
                                fRange.GetDim()));
    fDstDim = fRange.GetDim() / 2;
}

void PDFFunctionTrafo::Refuse(const KvString& what) const
{
    ThrowPDF(pdfErrInvalidContent, fName + " " + what);
}

// Gives an empty vector for an optional entry that is missing, but also for an empty array. A
// caller that must tell them apart has to look at the entry itself, as Type 2 does for C0 and C1.
KvVector PDFFunctionTrafo::ReadNumberEntry(const PDFObj& function, int key, bool required) const
{
    const PDFObj entry = function.DictGet(PDFName(key));
    const KvString name = PDFName2String(PDFName(key));
    if (entry.IsNull())
    {
        if (required) Refuse(KvString::printf("has no /%s", name.c_str()));
        return KvVector();
    }
    if (entry.GetType() != PDFObj::kArray)
        Refuse(KvString::printf("has a /%s that is %s, not an array of numbers", name.c_str(),
                                PDFKindText(entry)));
    const int n = entry.ArrayGetLength();
    KvVector v(n);
    for (int i = 0; i < n; ++i)
    {
        const PDFObj element = entry.ArrayGet(i);
        if (!IsNumber(element))
            Refuse(KvString::printf("has a /%s whose value %d is %s, not a number", name.c_str(),
                                    i + 1, PDFKindText(element)));
        v[i] = element.GetFloat();
    }
    return v;
}

// Charges the size that the type's Init stored in fEvaluationBytes, so Init has to be complete
// before the first Transform. Without a document nothing is charged.
void PDFFunctionTrafo::ChargeEvaluation() const
{
    if (fLedger.Get() != nullptr) fLedger.Get()->Charge(PDFBudget::kBytes, fEvaluationBytes);
}

KvVector PDFClip(const KvVector& limits, const KvVector& v)
{
    if (v.GetDim() > limits.GetDim() / 2) throw KvError(7, "more values than limits", __FILE__, __LINE__);
    KvVector out(v);
    for (int i = 0; i < v.GetDim(); ++i)
    {
        const double a = limits[2 * i];
        const double b = limits[2 * i + 1];
        const double x = out[i];
        if (a > x && b > x)
            out[i] = a < b ? a : b;
        else if (a < x && b < x)
            out[i] = a > b ? a : b;
    }
    return out;
}

KvVector PDFFunctionTrafo::ClipSrc(const KvVector& in) const
{
    return PDFClip(fDomain, in);
}

KvVector PDFFunctionTrafo::ClipDst(const KvVector& out) const
{
    // An empty Range sets no limits, so the values go back unchanged.
    if (fRange.GetDim() >= 1) return PDFClip(fRange, out);
    return out;
}

// Reads one pair of fRange per output, so the Range has to be filled by then. Types 2 and 3 derive
// it in Init when the dictionary has none.
KvVector PDFFunctionTrafo::GetLoDst() const
{
    const int n = GetDstDim(0);
    KvVector v(n);
    for (int j = 0; j < n; ++j)
        v[j] = fRange[2 * j];
    return v;
}

KvVector PDFFunctionTrafo::GetHiDst() const
{
    const int n = GetDstDim(0);
    KvVector v(n);
    for (int j = 0; j < n; ++j)
        v[j] = fRange[2 * j + 1];
    return v;
}

// Returns a reference that the caller must Delete, or null when the FunctionType is none of 0, 2,
// 3 and 4; bad content throws. The search goes from the thread's cache to the current graph and
// then to a new object, so a function that is found is neither counted nor charged again.
PDFFunctionTrafo* GetPDFFunctionTrafo(const PDFObj& function, KvStream* trace, bool adopt)
{
    KvSmartPtr<KvStream> keep(trace, adopt); // released when no transform takes it

    // The outermost call owns the graph; nested calls (sub-functions) share it.
    std::unique_ptr<FunctionGraph> ownGraph;
    if (gGraph == nullptr)
    {
        ownGraph = std::make_unique<FunctionGraph>();
        gGraph = ownGraph.get();
    }
    // Clears gGraph on return and on an exception alike. Being declared after ownGraph it is
    // destroyed first, so gGraph never points to a graph that is already gone.
    struct Leave
    {
        bool owner;
        ~Leave()
        {
            if (owner) gGraph = nullptr;
        }
    } leave{ownGraph != nullptr};

    // Sharing needs an object number as the key, so a direct object is built anew. A function with
    // a trace is not shared either, since its output belongs to one caller.
    const bool shared = trace == nullptr && function.GetRawType() == PDFObj::kRef;
    const std::pair<const PDFDoc*, int> key(function.GetDoc(false), shared ? function.GetObjectNumber() : 0);
    if (shared && gCache != nullptr)
    {
        const auto found = gCache->GetEntries()->byObject.find(key);
        if (found != gCache->GetEntries()->byObject.end())
        {
            // The caller receives a reference of its own; the cache keeps the one it has.
            found->second->NewRef();
            return found->second;
        }
    }
    if (shared)
    {
        const auto found = gGraph->byObject.find(function.GetObjectNumber());
        if (found != gGraph->byObject.end())
        {
            found->second->NewRef();
            return found->second;
        }
    }
    const int type = function.DictGet(PDFName(kPDFName_FunctionType)).GetInt();
    PDFFunctionTrafo* t = nullptr;
    switch (type)
    {
    case 0:
        t = new PDFFunctionType0Trafo;
        break;
    case 2:
        t = new PDFFunctionType2Trafo;
        break;
    case 3:
        t = new PDFFunctionType3Trafo;
        break;
    case 4:
        t = new PDFFunctionType4Trafo;
        break;
    default:
        return nullptr;
    }
    try
    {
        // Counted before Init, because Init of a stitching function comes back here for its
        // sub-functions. The limit thus stops a graph while it is still growing.
        if (++gGraph->functions > kMaxGraphFunctions)
            ThrowPDF(pdfErrInvalidContent, "Function refers to too many functions");
        if (PDFDoc* doc = function.GetDoc(false)) doc->Charge(PDFBudget::kFunctions, 1);
        t->SetTrace(keep.Get(), false);
        t->Init(function);
        // Outputs beyond the Range's pairs would have no limits, pairs beyond the outputs
        // no value.
        if (t->GetRange().GetDim() != 0 && t->GetRange().GetDim() != 2 * t->GetDstDim(0))
            ThrowPDF(pdfErrInvalidContent,
                     KvString::printf("%s has a /Range of %d pairs for its %d values",
                                      t->GetFunctionName().c_str(), t->GetRange().GetDim() / 2,
                                      t->GetDstDim(0)));
        // Entered after Init, so a half-built function is never handed out. A function that
        // contains itself is therefore not found on the way down and ends at the nesting limit of
        // Type 3. The map takes a reference beside the caller's.
        if (shared)
        {
            t->NewRef();
            gGraph->byObject.emplace(function.GetObjectNumber(), t);
            if (gCache != nullptr)
            {
                // One more reference for the cache, which keeps the function after this graph is
                // gone.
                t->NewRef();
                gCache->GetEntries()->byObject.emplace(key, t);
            }
        }
    }
    catch (...)
    {
        // Gives up the reference from new. The destructor then releases what a partial Init had
        // already collected, such as the sub-functions of Type 3.
        t->Delete();
        throw;
    }
    return t;
}

// ---------------------------------------------------------------------------------------
// Sample grid

KvPDFLutTrafo::KvPDFLutTrafo() : KvLutTrafo(2) {}

KvPDFLutTrafo::~KvPDFLutTrafo()
{
    delete[] fValues;
}

// Reads the whole sample table into fValues, scaled to 0..1. Dimensions are checked and charged
// before the stream is opened and memory is taken. The caller must have checked that Size holds
// one integer per input, as Type 0 does.
void KvPDFLutTrafo::Init(const PDFObj& function, int inputs, int outputs)
{
    const int bits = function.DictGet(PDFName(kPDFName_BitsPerSample)).GetInt();
    switch (bits)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32:
        break;
    default:
        ThrowPDF(
            pdfErrInvalidContent,
            KvString::printf("BitsPerSample %d is none of 1, 2, 4, 8, 12, 16, 24 and 32", bits));
    }
    // Builds the largest sample of this width, 2^bits - 1: 255 for 8 bits. A double holds it
    // exactly for the widths allowed above.
    double scale = 0;
    for (int i = 0; i < bits; ++i)
        scale = scale * 2 + 1;
    if (inputs > 16) ThrowPDF(pdfErrInvalidContent, "Too many inputs of a sampled function");
    if (outputs < 0) outputs = 0;

    const PDFObj sizes = function.DictGet(PDFName(kPDFName_Size));
    KvArray<int> points(inputs > 0 ? inputs : 0);
    // The node count in 64 bits: a product beyond the table's maximum is refused before
    // anything is allocated.
    long long nodes = 1;
    // The limit is tested after each factor, so the product is still bounded when the next size is
    // multiplied in. A Size of [3 2] gives 6 nodes.
    for (int i = 0; i < inputs; ++i)
    {
        const int size = sizes.ArrayGet(i).GetInt();
        if (size < 1) ThrowPDF(pdfErrInvalidContent, "Invalid Size of a sampled function");
        points[i] = size;
        nodes *= size;
        if (nodes * (outputs > 0 ? outputs : 1) > kMaxValues)
            ThrowPDF(pdfErrInvalidContent, "Sample table too large");
    }
    if (PDFDoc* doc = function.GetDoc(false)) doc->Charge(PDFBudget::kSamples, nodes * (outputs > 0 ? outputs : 1));
    // All sample tables of one function graph together stay within the same bound.
    if (gGraph != nullptr)
    {
        // Added before the samples are read, so many small tables are stopped at the same total as
        // one large table.
        gGraph->values += nodes * (outputs > 0 ? outputs : 1);
        if (gGraph->values > kMaxValues) ThrowPDF(pdfErrInvalidContent, "Sample tables of a function too large");
    }
    KvStream* stream = function.StreamOpenStream(kPDFStreamDecoded, 0);
    SetGridPoints(points);
    fInputs = inputs;
    fOutputs = outputs;
    fNodeCount = static_cast<long>(nodes);
    delete[] fValues;
    fValues = new double[static_cast<size_t>(nodes * outputs) + 1](); // zero-filled

    KvBitStream bitStream;
    bitStream.SetStream(stream, true); // the bit reader releases the stream
    // Nodes in the order of the sample table (first input fastest), stored at their
    // engine grid index (last input fastest).
    KvArray<int> coordinate(inputs > 0 ? inputs : 0, 0);
    bool complete = true;
    for (long long k = 0; k < nodes && complete; ++k)
    {
        // With Size [3 2], the second node of the table (k 1) has the coordinates 1, 0 and goes to
        // index 1 * 2 + 0 = 2. The fourth (k 3) has 0, 1 and goes to 0 * 2 + 1 = 1.
        long long index = 0;
        for (int i = 0; i < inputs; ++i)
            index = index * points[i] + coordinate[i];
        for (int j = 0; j < outputs; ++j)
        {
            bool got = true;
            const uint64_t value = bitStream.ReadBits(bits, &got);
            // The loop over this node still finishes; then the outer loop ends and the table is
            // refused below.
            if (!got) complete = false;
            fValues[index * outputs + j] = static_cast<double>(value);
        }
        // Counts like an odometer: the first input advances, and on reaching its size it returns
        // to 0 and carries into the next one.
        for (int i = 0; i < inputs; ++i)
        {
            if (++coordinate[i] < points[i]) break;
            coordinate[i] = 0;
        }
    }
    // A table shorter than its Size would leave nodes at zero, read as the Decode floor.
    if (!complete)
        ThrowPDF(pdfErrInvalidContent,
                 KvString::printf("the sample table holds fewer than %lld values of %d bits",
                                  nodes * outputs, bits));
    // Brings the samples to 0..1, the form that the Decode step in the Transform of Type 0
    // expects: an 8-bit sample of 51 becomes 0.2.
    const long long count = nodes * outputs;
    for (long long i = 0; i < count; ++i)
        fValues[i] /= scale;
}

// Returns the values stored at one engine grid index. An index outside the table is moved to the
// first or last node, and without a table the new vector goes back unfilled.
KvVector KvPDFLutTrafo::GetLutDstVector(long node)
{
    KvVector v(fOutputs);
    if (fValues == nullptr || fNodeCount < 1) return v;
    if (node < 0) node = 0;
    if (node >= fNodeCount) node = fNodeCount - 1;
    for (int j = 0; j < fOutputs; ++j)
        v[j] = fValues[node * fOutputs + j];
    return v;
}

// ---------------------------------------------------------------------------------------
// Type 0

PDFFunctionType0Trafo::PDFFunctionType0Trafo()
{
    fType = 0;
}
PDFFunctionType0Trafo::~PDFFunctionType0Trafo() = default;

// The order matters: the base gives the numbers of inputs and outputs, which size the sample
// table, and the table gives the grid sizes for the default Encode.
void PDFFunctionType0Trafo::Init(const PDFObj& function)
{
    PDFFunctionTrafo::Init(function);
    if (function.GetType() != PDFObj::kStream) Refuse("is no stream: its sample table is missing");
    // The Range gives a sampled function its outputs: without it the samples have no values.
    if (fDstDim < 1) Refuse("has no /Range: a sampled function without Range has no values");
    const PDFObj sizes = function.DictGet(PDFName(kPDFName_Size));
    // Checked here because KvPDFLutTrafo::Init reads the Size entries as integers without testing
    // their kind.
    if (sizes.GetType() != PDFObj::kArray || sizes.ArrayGetLength() != fSrcDim)
        Refuse(KvString::printf("has a /Size of %d values for its %d inputs",
                                sizes.GetType() == PDFObj::kArray ? sizes.ArrayGetLength() : 0,
                                fSrcDim));
    for (int i = 0; i < fSrcDim; ++i)
        if (sizes.ArrayGet(i).GetType() != PDFObj::kInt)
            Refuse(KvString::printf("has a /Size whose value %d is %s, not an integer", i + 1,
                                    PDFKindText(sizes.ArrayGet(i))));
    // Order 1 (linear) or 3 (cubic); the samples are interpolated linearly for either.
    for (int i = 0; i < function.DictGetLength(); ++i)
        if (PDFName2String(function.DictGetKey(i)) == KvString("Order"))
        {
            const PDFObj order = function.DictGetValue(i);
            if (order.GetType() != PDFObj::kInt || (order.GetInt() != 1 && order.GetInt() != 3))
                Refuse("has an /Order that is neither 1 nor 3");
        }
    fSamples.Init(function, fSrcDim, fDstDim);
    fEncode = ReadNumberEntry(function, kPDFName_Encode, false);
    if (fEncode.GetDim() == 0)
    {
        // The default spreads the Domain over the whole grid. The lower ends keep the 0 of a new
        // vector, so a size of 5 gives the pair [0 4].
        fEncode = KvVector(2 * fSrcDim);
        for (int i = 0; i < fSrcDim; ++i)
            fEncode[2 * i + 1] = fSamples.GetGridSize(i) - 1;
    }
    else if (fEncode.GetDim() != 2 * fSrcDim)
        Refuse(KvString::printf("has an /Encode of %d numbers for its %d inputs (a pair each)",
                                fEncode.GetDim(), fSrcDim));
    fDecode = ReadNumberEntry(function, kPDFName_Decode, false);
    if (fDecode.GetDim() == 0)
    {
        // Without a Decode the samples 0 and 1 stand for the two ends of the Range.
        fDecode = KvVector(2 * fDstDim);
        for (int j = 0; j < 2 * fDstDim; ++j)
            fDecode[j] = fRange[j];
    }
    else if (fDecode.GetDim() != 2 * fDstDim)
        Refuse(KvString::printf("has a /Decode of %d numbers for its %d outputs (a pair each)",
                                fDecode.GetDim(), fDstDim));
    // The simplex interpolation reads m + 1 nodes of n values, and the m inputs are
    // encoded and ordered.
    fEvaluationBytes = 8 * ((fSrcDim + 1LL) * fDstDim + 2LL * fSrcDim + fDstDim);
}

// Takes each input through Encode to grid units and on to 0..1, looks the position up in the
// samples, and takes the result through Decode into output values.
KvVector PDFFunctionType0Trafo::Transform(const KvVector& in)
{
    ChargeEvaluation();
    KvVector v = ClipSrc(in);
    const int m = fSrcDim;
    // ClipSrc refuses more values than inputs but lets fewer through, and the loop below reads one
    // per input.
    if (v.GetDim() < m) throw KvError(7, "too few inputs", __FILE__, __LINE__);
    KvVector position(m);
    for (int i = 0; i < m; ++i)
    {
        // With Domain [0 1], Encode [0 4] and 5 samples, an input of 0.5 gives x = 2 and then the
        // position 2 / 4 = 0.5.
        double x = fEncode[2 * i] + (v[i] - fDomain[2 * i]) * (fEncode[2 * i + 1] - fEncode[2 * i]) /
                                        (fDomain[2 * i + 1] - fDomain[2 * i]);
        const int size = fSamples.GetGridSize(i);
        const double top = size - 1;
        // An Encode pair may reach beyond the grid, so x is held between 0 and the last node.
        if (x < 0 && top > x) x = 0 < top ? 0 : top;
        else if (x > 0 && x > top) x = 0 > top ? 0 : top;
        // With a single sample top is 0, so the division is left out and the position is 0.
        position[i] = size >= 2 ? x / top : 0;
    }
    KvVector r = fSamples.Transform(position);
    r.SetType(0);
    // A sample value of 0.5 with the Decode pair [-1 1] gives -1 + 0.5 * 2 = 0.
    for (int j = 0; j < fDstDim && j < r.GetDim(); ++j)
        r[j] = fDecode[2 * j] + r[j] * (fDecode[2 * j + 1] - fDecode[2 * j]);
    return ClipDst(r);
}

// ---------------------------------------------------------------------------------------
// Type 2

PDFFunctionType2Trafo::PDFFunctionType2Trafo()
{
    fType = 2;
}
PDFFunctionType2Trafo::~PDFFunctionType2Trafo() = default;

// Checks the exponent against the Domain once. Transform clips its input to that same Domain, so
// it can take the power without a test of its own.
void PDFFunctionType2Trafo::Init(const PDFObj& function)
{
    PDFFunctionTrafo::Init(function);
    if (fSrcDim != 1)
        Refuse(KvString::printf("takes one input, but its /Domain gives %d", fSrcDim));
    fC0 = ReadNumberEntry(function, kPDFName_C0, false);
    // The defaults 0 and 1 replace a missing entry. An empty array is not missing: it keeps its
    // dimension of 0 and is refused below.
    if (function.DictGet(PDFName(kPDFName_C0)).IsNull()) fC0 = KvVector(1, 0, 0.0);
    fC1 = ReadNumberEntry(function, kPDFName_C1, false);
    if (function.DictGet(PDFName(kPDFName_C1)).IsNull()) fC1 = KvVector(1, 0, 1.0);
    // C0 and C1 are the function's values at 0 and 1, one pair per output.
    if (fC1.GetDim() != fC0.GetDim() || fC0.GetDim() == 0)
        Refuse(KvString::printf(
            "has a /C0 of %d values and a /C1 of %d: they are the ends of the same outputs",
            fC0.GetDim(), fC1.GetDim()));
    const PDFObj n = function.DictGet(PDFName(kPDFName_N));
    if (n.IsNull()) Refuse("has no /N (its exponent)");
    if (!IsNumber(n)) Refuse(KvString::printf("has an /N that is %s, not a number", PDFKindText(n)));
    fExponent = n.GetFloat();
    // x^N is a number for every x of the Domain: a power that is no integer needs x >= 0,
    // a negative one x != 0.
    const double lo = fDomain[0];
    const double hi = fDomain[1];
    // An exponent of 0.5 is refused over [-1 1], because negative numbers have no real square
    // root, while 3 is accepted there.
    if (fExponent != std::floor(fExponent) && lo < 0)
        Refuse(KvString::printf(
            "has an /N of %g, which is no integer, over a /Domain [%g %g] that holds "
            "negative values",
            fExponent, lo, hi));
    if (fExponent < 0 && lo <= 0 && hi >= 0)
        Refuse(KvString::printf("has a negative /N of %g over a /Domain [%g %g] that holds 0",
                                fExponent, lo, hi));
    const int outputs = fC0.GetDim();
    if (fDstDim != 0 && fDstDim != outputs)
        Refuse(KvString::printf("has a /Range of %d pairs for its %d values of /C0", fDstDim,
                                outputs));
    // C0 decides the number of outputs. A Range, if present, was just found to have as many pairs.
    fDstDim = outputs;
    if (fRange.GetDim() == 0)
    {
        // Takes the two ends of each output as its limits, the smaller one first: a C0 of 1 and a
        // C1 of 0 give [0 1]. GetLoDst and GetHiDst read these pairs when a stitching function
        // derives its own Range.
        fRange = KvVector(2 * fDstDim);
        for (int j = 0; j < fDstDim; ++j)
        {
            const double a = fC0[j];
            const double b = fC1[j];
            fRange[2 * j] = a < b ? a : b;
            fRange[2 * j + 1] = a < b ? b : a;
        }
    }
    // Eight bytes per value, with one value for the input and three per output: four outputs come
    // to 8 * 13 = 104.
    fEvaluationBytes = 8 * (1 + 3LL * fDstDim);
}

KvVector PDFFunctionType2Trafo::Transform(const KvVector& in)
{
    ChargeEvaluation();
    const KvVector v = ClipSrc(in);
    const double x = v[0];
    // The power is the same for all outputs and is taken once. With C0 0.2, C1 1, an exponent of 2
    // and x 0.5 it is 0.25, and the output is 0.2 + 0.25 * 0.8 = 0.4.
    const double p = std::pow(x, fExponent);
    KvVector out(fDstDim, in.GetType());
    for (int j = 0; j < fDstDim; ++j)
        out[j] = fC0[j] + p * (fC1[j] - fC0[j]);
    return ClipDst(out);
}

// ---------------------------------------------------------------------------------------
// Type 3

PDFFunctionType3Trafo::PDFFunctionType3Trafo()
{
    fType = 3;
}

// Each entry has its own reference, also when one function is listed twice, so each is released
// once.
PDFFunctionType3Trafo::~PDFFunctionType3Trafo()
{
    for (int i = 0; i < fFunctions.GetCount(); ++i)
        if (fFunctions[i] != nullptr) fFunctions[i]->Delete();
}

// Builds the sub-functions first: their number fixes the expected lengths of Bounds and Encode,
// and the first one fixes the number of outputs. A missing Range is derived last, since it needs
// the limits of all of them.
void PDFFunctionType3Trafo::Init(const PDFObj& function)
{
    PDFFunctionTrafo::Init(function);
    if (fSrcDim != 1)
        Refuse(KvString::printf("takes one input, but its /Domain gives %d", fSrcDim));
    const PDFObj functions = function.DictGet(PDFName(kPDFName_Functions));
    if (functions.IsNull()) Refuse("has no /Functions");
    if (functions.GetType() != PDFObj::kArray)
        Refuse(KvString::printf("has /Functions that are %s, not an array of functions",
                                PDFKindText(functions)));
    const int k = functions.ArrayGetLength();
    if (k == 0) Refuse("has no function in its /Functions");
    // The counter spans the recursion through the factory on this thread. Without this test a
    // function listed in its own /Functions would recurse without end.
    if (gStitchDepth >= kMaxDepth)
        Refuse(KvString::printf("nests stitching functions deeper than %d", kMaxDepth));
    ++gStitchDepth;
    try
    {
        for (int i = 0; i < k; ++i)
        {
            const PDFObj sub = functions.ArrayGet(i);
            if (sub.GetType() != PDFObj::kDict && sub.GetType() != PDFObj::kStream)
                Refuse(KvString::printf("has a function %d that is %s, not a function", i + 1,
                                        PDFKindText(sub)));
            // Passing no trace allows a referenced sub-function to come from the cache or from the
            // current graph.
            PDFFunctionTrafo* t = GetPDFFunctionTrafo(sub, nullptr, false);
            if (t == nullptr)
                Refuse(KvString::printf(
                    "has a function %d of FunctionType %d, which is none of 0, 2, 3 and 4", i + 1,
                    sub.DictGet(PDFName(kPDFName_FunctionType)).GetType() == PDFObj::kInt
                        ? sub.DictGet(PDFName(kPDFName_FunctionType)).GetInt()
                        : -1));
            // Stored before the checks that follow, so that the destructor releases it when one of
            // them refuses.
            fFunctions.AddBack(t);
            // Each function takes the one encoded input and gives the values of the first.
            if (t->GetSrcDim() != 1)
                Refuse(KvString::printf("has a function %d (%s) of %d inputs, where one is given",
                                        i + 1, t->GetFunctionName().c_str(), t->GetSrcDim()));
            if (t->GetDstDim(0) != fFunctions[0]->GetDstDim(0))
                Refuse(KvString::printf("has a function %d of %d values, where function 1 gives %d",
                                        i + 1, t->GetDstDim(0), fFunctions[0]->GetDstDim(0)));
        }
    }
    catch (...)
    {
        // The counter outlives this object, so the failing path has to lower it too. Otherwise
        // later functions on this thread would start at a greater depth.
        --gStitchDepth;
        throw;
    }
    --gStitchDepth;
    // A single function has no inner bound, so the entry may be missing when k is 1.
    const KvVector bounds = ReadNumberEntry(function, kPDFName_Bounds, k >= 2);
    if (bounds.GetDim() != k - 1)
        Refuse(
            KvString::printf("has /Bounds of %d values for %d functions (one fewer than functions)",
                             bounds.GetDim(), k));
    // The inner bounds are framed by the Domain, so that sub-function i covers fBounds[i] to
    // fBounds[i + 1]. Domain [0 1] with Bounds [0.25 0.5] gives [0 0.25 0.5 1].
    fBounds = KvVector(k + 1);
    fBounds[0] = fDomain[0];
    for (int i = 1; i < k; ++i)
        fBounds[i] = bounds[i - 1];
    fBounds[k] = fDomain[1];
    // The bounds split the domain: each lies within it and none falls below the one before.
    for (int i = 1; i <= k; ++i)
        if (!(fBounds[i] >= fBounds[i - 1]))
            ThrowPDF(pdfErrInvalidContent,
                     KvString::printf("Bounds %s outside Domain [%g %g] or not rising",
                                      BoundsText(fBounds).c_str(), fDomain[0], fDomain[1]));
    // Entry i holds the smallest bound from i to k - 1, built backwards from infinity at k. This
    // makes the entries ascending, as the binary search in Transform requires. The bounds [0 0.25
    // 0.5 1] give 0, 0.25, 0.5 and infinity.
    fLowest = KvVector(k + 1);
    fLowest[k] = INFINITY;
    for (int i = k - 1; i >= 0; --i)
    {
        const double b = std::isnan(fBounds[i]) ? INFINITY : fBounds[i];
        fLowest[i] = b < fLowest[i + 1] ? b : fLowest[i + 1];
    }
    // A binary search over the bounds, the encode pair and the input and output values.
    int steps = 1;
    // Finds the smallest count with 2^steps >= k, but at least 1: 5 functions need 3 steps.
    // Stopping at 31 keeps the shift within an int.
    while (steps < 31 && (1 << steps) < k)
        ++steps;
    fEvaluationBytes = 8 * (steps + 4LL + fSrcDim);
    fEncode = ReadNumberEntry(function, kPDFName_Encode, true);
    if (fEncode.GetDim() != 2 * k)
        Refuse(KvString::printf("has an /Encode of %d numbers for %d functions (a pair each)",
                                fEncode.GetDim(), k));
    const int outputs = fFunctions[0]->GetDstDim(0);
    if (fDstDim != 0 && fDstDim != outputs)
        Refuse(KvString::printf("has a /Range of %d pairs for the %d values of its functions",
                                fDstDim, outputs));
    fDstDim = outputs;
    if (fRange.GetDim() == 0 && fDstDim > 0)
    {
        // Joins the limits of the sub-functions output by output: [0 1] and [-1 0.5] give [-1 1].
        // fDstDim has to be set before, since the loops run over it.
        KvVector lo = fFunctions[0]->GetLoDst();
        KvVector hi = fFunctions[0]->GetHiDst();
        for (int i = 1; i < k; ++i)
        {
            const KvVector l = fFunctions[i]->GetLoDst();
            const KvVector h = fFunctions[i]->GetHiDst();
            for (int j = 0; j < fDstDim; ++j)
            {
                if (l[j] < lo[j]) lo[j] = l[j];
                if (h[j] > hi[j]) hi[j] = h[j];
            }
        }
        fRange = KvVector(2 * fDstDim);
        for (int j = 0; j < fDstDim; ++j)
        {
            fRange[2 * j] = lo[j];
            fRange[2 * j + 1] = hi[j];
        }
    }
}

// Hands the input to exactly one sub-function, whose own Transform clips to its Domain and charges
// its own evaluation on top of the one charged here.
KvVector PDFFunctionType3Trafo::Transform(const KvVector& in)
{
    KvVector v = ClipSrc(in);
    const double x = v[0];
    const int k = fFunctions.GetCount();
    if (k == 0) throw KvError(7, "stitching function without functions", __FILE__, __LINE__);
    ChargeEvaluation();
    // The highest i in 1 .. k - 1 with x >= bounds[i], else 0 (the bounds need not be in
    // order): fLowest is ascending, and fLowest[i] <= x holds exactly when some bound
    // from i on is at most x, so the highest such i is the sub-function.
    int chosen = 0;
    int lo = 1;
    int hi = k - 1;
    while (lo <= hi)
    {
        // With the bounds [0 0.25 0.5 1] and x 0.25, mid 1 matches and is kept, then mid 2 fails
        // against 0.5, so sub-function 1 is chosen. An input on an inner bound thus belongs to the
        // function that starts there.
        const int mid = lo + (hi - lo) / 2;
        if (x >= fLowest[mid])
        {
            chosen = mid;
            lo = mid + 1;
        }
        else
            hi = mid - 1;
    }
    // Stretches the chosen section onto its Encode pair: x 0.375 in the section from 0.25 to 0.5
    // with the pair [0 1] gives 0.125 / 0.25 = 0.5. A pair written in reverse runs the
    // sub-function backwards.
    v[0] = fEncode[2 * chosen] + (x - fBounds[chosen]) * (fEncode[2 * chosen + 1] - fEncode[2 * chosen]) /
                                     (fBounds[chosen + 1] - fBounds[chosen]);
    // From here v no longer holds the input but the output values of the sub-function, which the
    // Range then limits.
    if (fFunctions[chosen] != nullptr) v = fFunctions[chosen]->Transform(v);
    return ClipDst(v);
}
