// Charts from PDF files: the CxF measurement data of the output intents, or one patch per
// spot colour of the document.
#include "KvColor/Charts/KvColorCharts.h"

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

// Text from a PDF document that becomes part of a file name: every path separator,
// drive mark and control character becomes "_".
KvString FileNamePart(const KvString& text)
{
    KvString out = text;
    for (long i = 0; i < out.length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) out[i] = '_';
    }
    return out;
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
    return text;
}

int FirstIndex(const KvArray<KvString>& names, const char* name)
{
    for (int i = 0; i < names.GetCount(); ++i)
        if (names[i] == name) return i;
    return -1;
}

// Appends the patches of other to chart; with flags bit 0 the device channels of both
// are united by name first.
void MergeCharts(KvColorChart& chart, const KvColorChart& other, int flags)
{
    KvMatrix v = chart.GetMatrix(KvSig("DCS "));
    KvMatrix e = chart.GetMatrix(KvSig("CIE "));
    KvMatrix d = other.GetMatrix(KvSig("DCS "));
    KvMatrix c = other.GetMatrix(KvSig("CIE "));
    if (flags & 1)
    {
        KvArray<KvString> nt = chart.GetChannelNames();
        KvArray<KvVector> ct = chart.GetChannelColors(0);
        const KvArray<KvString> no = other.GetChannelNames();
        const KvArray<KvVector> co = other.GetChannelColors(0);
        std::vector<int> target(static_cast<size_t>(d.Height()));
        for (int i = 0; i < d.Height(); ++i)
        {
            const KvString name = i < no.GetCount() ? no[i] : KvString();
            int j = -1;
            for (int k = 0; k < nt.GetCount() && j < 0; ++k)
                if (nt[k] == name) j = k;
            if (j < 0)
            {
                j = nt.GetCount();
                nt.AddBack(name);
                ct.AddBack(i < co.GetCount() ? co[i] : KvVector());
            }
            target[static_cast<size_t>(i)] = j;
        }
        if (nt.GetCount() > v.Height())
        {
            const int n = nt.GetCount();
            unsigned long type = KvColorType::Dim2InkSpace(n);
            if (n == 4 && FirstIndex(nt, "Cyan") != 0 && FirstIndex(nt, "Magenta") != 1 &&
                FirstIndex(nt, "Yellow") != 2 && FirstIndex(nt, "Black") != 3)
                type = KvSig("4CLR");
            if (n == 3 && FirstIndex(nt, "Cyan") != 0 && FirstIndex(nt, "Magenta") != 1 &&
                FirstIndex(nt, "Yellow") != 2)
                type = KvSig("3CLR");
            KvMatrix grown(n, v.Width(), type);
            for (int r = 0; r < v.Height(); ++r)
                for (int k = 0; k < v.Width(); ++k)
                    grown(r, k) = v(r, k);
            v = grown;
            for (int j = 0; j < n; ++j)
                KvSetMCChannelInfo(&chart.GetDB(), j, nt[j], ct[j], type, kKvChannelInfoKeepName);
        }
        KvMatrix placed(v.Height(), d.Width(), v.GetType());
        for (int i = 0; i < d.Height(); ++i)
            if (target[static_cast<size_t>(i)] < v.Height())
                for (int k = 0; k < d.Width(); ++k)
                    placed(target[static_cast<size_t>(i)], k) = d(i, k);
        d = placed;
    }
    // Measurements that do not cover every patch of either chart are dropped: the merged
    // chart keeps an empty measurement matrix of the class, never one that covers only
    // part of its patches.
    if (e.Width() < v.Width() || c.Width() < d.Width())
    {
        const unsigned long measured = e.GetType() != 0 ? e.GetType() : c.GetType();
        e = KvMatrix();
        c = KvMatrix();
        if (measured != 0) chart.SetMatrix(KvMatrix(KvColorType::GetDim(measured), 0, measured), true);
    }
    else if (e.Width() > 0 && c.Width() > 0 && e.GetType() != c.GetType())
    {
        e = KvColorConversionMatrix(KvSig("Lab "), e);
        c = KvColorConversionMatrix(KvSig("Lab "), c);
    }
    const auto copyEntries = [&](int from, int to, bool withLocation)
    {
        for (int key = KvColorChart::kSampleID; key <= (withLocation ? KvColorChart::kSampleLoc : KvColorChart::kSampleName);
             ++key)
        {
            const auto k = static_cast<KvColorChart::IndexedInfoKey>(key);
            const KvString value = other.GetIndexedInfo(k, from, KvString());
            if (!value.isEmpty()) chart.SetIndexedInfo(k, to, value);
        }
    };
    if (d.Width() == 0 || v.Width() == 0)
    {
        if (c.Width() > 0 && e.Height() == 0) throw KvError(7, "no matrix to take the measurements", __FILE__, __LINE__);
        const int base = e.Width();
        KvMatrix grown(e.Height(), base + c.Width(), e.GetType());
        for (int r = 0; r < e.Height(); ++r)
        {
            for (int k = 0; k < base; ++k)
                grown(r, k) = e(r, k);
            for (int k = 0; k < c.Width(); ++k)
                grown(r, base + k) = c(r, k);
        }
        for (int k = 0; k < c.Width(); ++k)
            copyEntries(k, base + k, false);
        e = grown;
    }
    else
    {
        const int base = v.Width();
        KvMatrix grown(v.Height(), base + d.Width(), v.GetType());
        for (int r = 0; r < v.Height(); ++r)
        {
            for (int k = 0; k < base; ++k)
                grown(r, k) = v(r, k);
            for (int k = 0; k < d.Width() && r < d.Height(); ++k)
                grown(r, base + k) = d(r, k);
        }
        if (e.Width() == base && e.Height() > 0)
        {
            KvMatrix measured(e.Height(), base + d.Width(), e.GetType());
            for (int r = 0; r < e.Height(); ++r)
            {
                for (int k = 0; k < base; ++k)
                    measured(r, k) = e(r, k);
                for (int k = 0; k < d.Width() && k < c.Width() && r < c.Height(); ++k)
                    measured(r, base + k) = c(r, k);
            }
            e = measured;
        }
        for (int k = 0; k < d.Width(); ++k)
            copyEntries(k, base + k, true);
        v = grown;
    }
    if (v.GetType() != 0) chart.SetMatrix(v, true);
    if (e.GetType() != 0) chart.SetMatrix(e, true);
    chart.StripInfo();
}

} // namespace

KvArray<KvColorChart> KvColorChart::ExtractCxFDataFromPDF(const KvFileSpec& fileSpec)
{
    KvArray<KvColorChart> charts;
    KvSmartPtr<PDFDoc> doc = OpenPDF(fileSpec);
    const PDFObj intents = doc->GetRoot().DictGet(doc->String2Name(KvString("OutputIntents")));
    if (intents.IsNull()) return charts;
    char* const spectralKey = doc->String2Name(KvString("SpectralData"));
    const int n = intents.ArrayGetLength();
    for (int i = 0; i < n; ++i)
    {
        const PDFObj data = intents.ArrayGet(i).DictGet(spectralKey);
        if (data.IsNull()) continue;
        for (int k = 0; data.DictIndexIsValid(k); ++k)
        {
            const PDFObj stream = data.DictGetValue(k);
            stream.CheckType(PDFObj::kStream);
            KvCxFReader reader;
            reader.LoadString(StreamText(stream), true);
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
                if (spots != nullptr)
                    for (int s = 0; s < spots->GetCount(); ++s)
                        base += KvString("_") + FileNamePart(spots->GetIndexedName(s));
                KvFileSpec named = fileSpec;
                named.SetBaseName(base);

                reader.SetUsedMeasCondition(c);
                KvColorChart chart;
                const KvArray<KvMatrix> matrices = reader.GetMatrices();
                for (int m = 0; m < matrices.GetCount(); ++m)
                    chart.AddMatrix(matrices[m]);
                chart.MergeInfoDB(*reader.GetInfo());
                chart.SetFileSpec(named);
                charts.AddBack(chart);
            }
        }
    }
    return charts;
}

void KvColorChart::ReadFromPDFFile(const KvFileSpec& fileSpec)
{
    const KvArray<KvColorChart> charts = ExtractCxFDataFromPDF(fileSpec);
    if (charts.GetCount() > 0)
    {
        KvColorChart merged(charts[0]);
        for (int i = 1; i < charts.GetCount(); ++i)
            MergeCharts(merged, charts[i], 1);
        KvFileSpec named = fileSpec;
        named.SetExtension(KvString("cxf"));
        merged.SetFileSpec(named);
        Swap(merged);
        return;
    }

    KvSmartPtr<PDFDoc> doc = OpenPDF(fileSpec);
    PDFInfo info;
    info.Analyze(doc.Get(), false);
    const InkColorSpace& inks = info.GetSpotColors();
    KvArray<KvVector> colours;
    unsigned long type = 0;
    for (int i = 0; i < inks.GetDim(); ++i)
    {
        colours.AddBack(info.CalcColorant(inks.GetInkName(i), KvSig("Lab "), 7, false));
        const unsigned long t = colours[i].GetType();
        if (i == 0)
            type = t;
        else if (t != type)
            type = KvSig("Lab ");
    }
    if (type == 0) type = KvSig("Lab ");
    KvColorChart read;
    read.SetName(GetName());
    read.SetFileSpec(fileSpec);
    KvMatrix m(KvColorType::GetDim(type), inks.GetDim(), type);
    for (int j = 0; j < inks.GetDim(); ++j)
    {
        m.SetColVector(j, KvColorConversion(type, colours[j]));
        KvString name = inks.GetInkName(j);
        if (colours[j].GetType() != type) name += KvString("[") + KvColorType::GetName(colours[j].GetType()) + KvString("]");
        read.SetIndexedInfo(kSampleName, j, name);
    }
    read.SetMatrix(m, false);
    Swap(read);
}
