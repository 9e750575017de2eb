// Charts from PDF files: the CxF measurement data of the output intents, or one patch per
// spot colour of the document.
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvChartPDF.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFInfo.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFStreams.h"

namespace
{

// A PDF document opened on the file; its folder is where referenced profiles are looked
// for.
KvSmartPtr<PDFDoc> OpenPDF(const KvFileSpec& fileSpec)
{
    KvSmartPtr<PDFDoc> doc(new PDFDoc, true);
    KvFile* file = new KvFile(fileSpec, kKvAccessRead);
    try
    {
        file->Open(kKvAccessRead);
    }
    catch (...)
    {
        file->Delete();
        throw;
    }
    doc->SetFolder(fileSpec.GetPath());
    doc->Open(file, true, false, false);
    return doc;
}

KvString StreamText(const PDFObj& stream)
{
    KvSmartPtr<KvStream> decoded(stream.StreamOpenStream(kPDFStreamDecoded, 0), true);
    // Read in linear time (the buffer grows geometrically) and within a bound: a small
    // file whose stream decodes to far more than any CxF document is refused.
    KvBuffer buffer;
    buffer.Open(kKvAccessReadWrite);
    PDFTools::ReadBounded(decoded.Get(), buffer, PDFTools::kMaxSpectralDataBytes, "Spectral data");
    unsigned long size = 0;
    const void* bytes = buffer.GetBuffer(&size);
    KvString text;
    text.Set(bytes, static_cast<long>(size));
    // Every node the CxF reader would build is charged to the document first.
    PDFTools::ChargeXMLNodes(stream.GetDoc(false), text);
    return text;
}

// The work after a CxF document is read, charged to the document's ledger in bytes
// moved before it is done, so that it stays linear in the file: the memory of the
// objects read; for every measurement condition the databases rebuilt over all objects
// and the information copied into its chart (both as large as the document's text), and
// for spot-ink documents every object looked up in every ink; for every chart merged
// the patches of both charts.
constexpr long long kObjectBytes = 4096;          // an object read, with its databases
constexpr long long kConditionObjectBytes = 1024; // an object's databases for one condition
constexpr long long kPatchBytes = 128;            // a patch's name and information, merged
constexpr long long kInfoEntryBytes = 160;        // an information entry: name, value, slot

// Charges the entries of a reader's information (every level) as the chart copies them:
// the chart's merge and its place in the list each copy them once. Charged level by level
// as they are counted, so a shape of information the text does not show ends the count.
void ChargeInfoCopies(PDFDoc* doc, const KvDataBase* info)
{
    std::vector<const KvDataBase*> pending{info};
    while (!pending.empty())
    {
        const KvDataBase* level = pending.back();
        pending.pop_back();
        const int count = level != nullptr ? level->GetCount() : 0;
        doc->Charge(PDFBudget::kBytes, 2 * kInfoEntryBytes * count);
        for (int i = 0; i < count; ++i)
            if (const KvDataBase* child = level->GetIndexedDB(i)) pending.push_back(child);
    }
}

long long MatrixBytes(const KvMatrix& m)
{
    return static_cast<long long>(m.Width()) * m.Height() * static_cast<long long>(sizeof(double));
}

// The bytes a merge moves for one chart: its device and measurement values and the
// information of its patches.
long long MergeBytes(const KvColorChart& chart)
{
    const KvMatrix device = chart.GetMatrix(KvSig("DCS "));
    const KvMatrix measured = chart.GetMatrix(KvSig("CIE "));
    return MatrixBytes(device) + MatrixBytes(measured) +
           kPatchBytes * std::max<long long>(device.Width(), measured.Width());
}

// One chart per measurement condition of every CxF document of the output intents;
// documentOf (may be null) gets the number of the document each chart comes from, and
// keep (may be null) the document, whose ledger the caller charges further.
KvArray<KvColorChart> CxFCharts(const KvFileSpec& fileSpec, std::vector<int>* documentOf,
                                KvSmartPtr<PDFDoc>* keep = nullptr)
{
    KvArray<KvColorChart> charts;
    int document = 0;
    KvSmartPtr<PDFDoc> doc = OpenPDF(fileSpec);
    if (keep != nullptr) *keep = doc;
    const PDFObj intents = doc->GetRoot().DictGet(doc->String2Name(KvString("OutputIntents")));
    if (intents.IsNull()) return charts;
    char* const spectralKey = doc->String2Name(KvString("SpectralData"));
    // A CxF document listed under several keys is read once.
    std::set<std::pair<uint32_t, uint64_t>> read;
    const int n = intents.ArrayGetLength();
    for (int i = 0; i < n; ++i)
    {
        const PDFObj data = intents.ArrayGet(i).DictGet(spectralKey);
        if (data.IsNull()) continue;
        for (int k = 0; data.DictIndexIsValid(k); ++k)
        {
            doc->Charge(PDFBudget::kNamesMerged, 1); // every (intent, key) pair
            const PDFObj stream = data.DictGetValue(k);
            stream.CheckType(PDFObj::kStream);
            if (!read.insert({stream.IdentityHeader(), stream.IdentityValue()}).second) continue;
            KvCxFReader reader;
            reader.SetBudget(&doc->GetBudget()); // its spot-ink look-ups are charged there
            const KvString text = StreamText(stream);
            reader.LoadString(text, true);
            const long long objects = reader.GetObjectCount();
            doc->Charge(PDFBudget::kBytes, kObjectBytes * objects);
            KvDataBase conditions;
            const KvString conditionText = reader.GetMeasConditions();
            if (!conditionText.isEmpty()) conditions.ReadFromString(conditionText);
            const KvDataBase* list = conditions.GetCount() > 0 ? conditions.GetIndexedDB(0) : nullptr;
            for (int c = 0; c < reader.GetMeasConditionCount(); ++c)
            {
                KvDataBase condition;
                if (list != nullptr && c < list->GetCount()) condition.ReadFromString(list->GetIndexedValue(c));
                KvString base = fileSpec.GetBaseName();
                const KvString name = condition.GetString(KvString("Name"), KvString());
                const KvString model = condition.GetString(KvString("Model"), KvString());
                if (!name.isEmpty()) base += KvString("-") + FileNamePart(name);
                if (!model.isEmpty()) base += KvString("-") + FileNamePart(model);
                const KvDataBase* spots = reader.GetInfo()->GetDB(KvString(".CxF/SpotInk"));
                doc->Charge(PDFBudget::kBytes, text.length() + kConditionObjectBytes * objects);
                if (spots != nullptr)
                    for (int s = 0; s < spots->GetCount(); ++s)
                    {
                        const KvString ink = spots->GetIndexedName(s);
                        doc->Charge(PDFBudget::kBytes, PDFBudget::NameCopyBytes(ink.length()));
                        base += KvString("_") + FileNamePart(ink);
                    }
                KvFileSpec named = fileSpec;
                named.SetBaseName(base);

                reader.SetUsedMeasCondition(c);
                ChargeInfoCopies(doc.Get(), reader.GetInfo());
                KvColorChart chart;
                const KvArray<KvMatrix> matrices = reader.GetMatrices();
                for (int m = 0; m < matrices.GetCount(); ++m)
                    chart.AddMatrix(matrices[m]);
                chart.MergeInfoDB(*reader.GetInfo());
                chart.SetFileSpec(named);
                charts.AddBack(chart);
                if (documentOf != nullptr) documentOf->push_back(document);
            }
            ++document;
        }
    }
    return charts;
}

bool HasPatches(const KvColorChart& chart, unsigned long kind)
{
    return chart.GetMatrix(kind).Width() > 0;
}

// The bytes moved charged for one ink colour the chart read keeps, besides 8 a channel
// in the list and in the matrix: the vector object and its list slot.
constexpr long long kKeptColourBytes = 64;

// The chart ReadFromPDFFile reads, named name; charged (may be null) gets the bytes moved
// charged to the document's ledger.
KvColorChart ReadPDF(const KvString& chartName, const KvFileSpec& fileSpec, long long* charged = nullptr)
{
    std::vector<int> documentOf;
    KvSmartPtr<PDFDoc> cxfDoc;
    const KvArray<KvColorChart> charts = CxFCharts(fileSpec, &documentOf, &cxfDoc);
    if (charts.GetCount() > 0)
    {
        // A document's device condition ("Target") holds the device values that its
        // measured conditions already carry beside their measurements: it is left out
        // when its document has such a condition. Everything else is merged, and what
        // cannot be paired is refused by the merge rather than dropped.
        const int n = charts.GetCount();
        std::vector<bool> measuredDocument(documentOf.empty() ? 0 : documentOf.back() + 1, false);
        for (int i = 0; i < n; ++i)
            if (HasPatches(charts[i], KvSig("CIE ")) && HasPatches(charts[i], KvSig("DCS ")))
                measuredDocument[static_cast<size_t>(documentOf[static_cast<size_t>(i)])] = true;
        KvColorChart merged;
        bool first = true;
        for (int i = 0; i < n; ++i)
        {
            if (!HasPatches(charts[i], KvSig("CIE ")) &&
                measuredDocument[static_cast<size_t>(documentOf[static_cast<size_t>(i)])])
                continue;
            // A merge copies the chart merged so far: charged with the chart added.
            cxfDoc->Charge(PDFBudget::kBytes, (first ? 0 : MergeBytes(merged)) + MergeBytes(charts[i]));
            if (first)
                merged = charts[i];
            else
                merged.MergeChart(charts[i], 1);
            first = false;
        }
        KvFileSpec named = fileSpec;
        named.SetExtension(KvString("cxf"));
        merged.SetFileSpec(named);
        if (charged != nullptr) *charged = cxfDoc->GetBudget().GetCount(PDFBudget::kBytes);
        return merged;
    }

    // The document the output intents were read from, whose ledger already holds that
    // work: the file is read and charged once for the whole chart.
    KvSmartPtr<PDFDoc> doc = cxfDoc.Get() != nullptr ? cxfDoc : OpenPDF(fileSpec);
    PDFInfo info;
    info.Analyze(doc.Get(), false);
    const InkColorSpace& inks = info.GetSpotColors();
    KvArray<KvVector> colours;
    colours.SetGrowth(0, 1 << 30);
    unsigned long type = 0;
    for (int i = 0; i < inks.GetDim(); ++i)
    {
        // A spot colour whose tint function does not give its alternate space's values
        // is refused naming the colour.
        KvVector colour;
        try
        {
            colour = info.CalcColorant(inks.GetInkName(i), KvSig("Lab "), 7, false);
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 62 && e.GetErr() != 7 && e.GetErr() != 19) throw;
            throw KvError(19,
                          KvString::printf("PDF file %s: spot colour \"%s\": %s",
                                           fileSpec.GetName().c_str(), inks.GetInkName(i).c_str(),
                                           e.GetMessage() != nullptr ? e.GetMessage() : "")
                              .c_str(),
                          __FILE__, __LINE__);
        }
        if (colour.GetDim() > 0 && (colour.GetType() == 0 ||
                                    colour.GetDim() != KvColorType::GetDim(colour.GetType())))
            throw KvError(19,
                          KvString::printf("PDF file %s: spot colour \"%s\": its tint function "
                                           "gives %d values, not the values of its alternate space",
                                           fileSpec.GetName().c_str(), inks.GetInkName(i).c_str(),
                                           colour.GetDim())
                              .c_str(),
                          __FILE__, __LINE__);
        // An ink's colour is as wide as its colour type (up to the 1295 channels of an
        // n-colour alternate) and is kept twice, in the list and in the chart's matrix:
        // its memory is charged as it is kept.
        doc->Charge(PDFBudget::kBytes, kKeptColourBytes + 2LL * 8 * colour.GetDim());
        colours.AddBack(colour);
        const unsigned long t = colours[i].GetType();
        if (i == 0)
            type = t;
        else if (t != type)
            type = KvSig("Lab ");
    }
    if (type == 0) type = KvSig("Lab ");
    KvColorChart read;
    read.SetName(chartName);
    read.SetFileSpec(fileSpec);
    KvMatrix m(KvColorType::GetDim(type), inks.GetDim(), type);
    for (int j = 0; j < inks.GetDim(); ++j)
    {
        m.SetColVector(j, KvColorConversion(type, colours[j]));
        KvString name = inks.GetInkName(j);
        if (colours[j].GetType() != type) name += KvString("[") + KvColorType::GetName(colours[j].GetType()) + KvString("]");
        read.SetIndexedInfo(KvColorChart::kSampleName, j, name);
    }
    read.SetMatrix(m, false);
    if (charged != nullptr) *charged = doc->GetBudget().GetCount(PDFBudget::kBytes);
    return read;
}

// Memory running out anywhere under the PDF reader leaves it as engine error 4; a fault
// of the document itself (the PDF reader's error 62, or 19 for a colour space that cannot
// be read) names the file it was found in.
template <class F> auto WithinPDF(const KvFileSpec& fileSpec, F f) -> decltype(f())
{
    try
    {
        return f();
    }
    catch (const std::bad_alloc&)
    {
        throw KvError(4, "no memory for the PDF document", __FILE__, __LINE__);
    }
    catch (const KvError& e)
    {
        const KvString name = fileSpec.GetName();
        const char* message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        if ((e.GetErr() != 62 && e.GetErr() != 19) || std::strstr(message, name.c_str()) != nullptr)
            throw;
        throw KvError(e.GetErr(),
                      KvString::printf("PDF file %s: %s", name.c_str(), message).c_str(), __FILE__,
                      __LINE__);
    }
}

} // namespace

// Text from a PDF document that becomes part of a file name: every path separator,
// drive mark and control character becomes "_".
KvString FileNamePart(const KvString& text)
{
    // The length is taken once: a write through operator[] forgets it, and asking again
    // for every character would walk the whole text each time.
    KvString out = text;
    long n = 0;
    char* bytes = out.Get(&n);
    for (long i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) bytes[i] = '_';
    }
    return out;
}

KvArray<KvColorChart> KvColorChart::ExtractCxFDataFromPDF(const KvFileSpec& fileSpec)
{
    return WithinPDF(fileSpec, [&] { return CxFCharts(fileSpec, nullptr); });
}

void KvColorChart::ReadFromPDFFile(const KvFileSpec& fileSpec)
{
    KvColorChart read = WithinPDF(fileSpec, [&] { return ReadPDF(GetName(), fileSpec); });
    Swap(read);
}


long long KvChartPDFBytesCharged(const KvFileSpec& fileSpec)
{
    long long charged = 0;
    WithinPDF(fileSpec, [&] { return ReadPDF(KvString(), fileSpec, &charged); });
    return charged;
}
