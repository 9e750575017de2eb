#include "KvColor/MeasCo/MeasCoLoad.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <exception>
#include <vector>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvPatchData.h"
#include "KvCore/KvError.h"
#include "KvCore/KvThreadError.h"
#include "KvIO/KvFile.h"
#include "KvMath/KvStatistic.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
// The key test's number of the left Option key: holding it skips the reordering.
const int kOptionKey = 6;
// XYZ whose largest Y stays at or below this is on the 0..100 scale and becomes Lab.
const double kXYZScaleLimit = 105.0;
const double kReorderTolerance = 0.2;

[[noreturn]] void Fail(unsigned long code, const KvString& message, int line)
{
    throw KvError(code, message.c_str(), __FILE__, line);
}

// The references the patch order is matched against, in this order.
const int kReferenceCharts[] = {31, 12, 19, 18, 4, 5, 3};

// Reference i (0-based) with its row length; false when there is none.
bool GetReference(int i, KvMatrix& reference, int& rowLength)
{
    const int predefined = static_cast<int>(sizeof kReferenceCharts / sizeof kReferenceCharts[0]);
    rowLength = 0;
    if (i < predefined)
    {
        reference = KvGetReference(kReferenceCharts[i], &rowLength);
        return true;
    }
    if (i == predefined)
    {
        const KvFileSpec file(KvString("Testcharts/TC288-ordered-rgb.txt"), kFolderResources2);
        if (!KvSystem::FileExists(file)) return false;
        KvColorChart chart(file);
        reference = chart.GetMatrix(kDCS);
        rowLength =
            static_cast<int>(chart.GetInfo(KvColorChart::kInfoRowLength, KvString("0")).atol());
        return true;
    }
    return false;
}

// Brings device and measurement into the order of the first reference that holds
// exactly their patches; true when they were reordered.
bool MatchReference(KvMatrix& device, KvMatrix& measurement, int& rowLength)
{
    for (int i = 0;; ++i)
    {
        KvMatrix reference;
        if (!GetReference(i, reference, rowLength)) return false;
        if (reference.Width() <= 0) return false;
        if (KvMatrixEqual(device, reference, kReorderTolerance)) return false;
        if (device.Width() > reference.Width()) continue;
        if (KvContainsColVectors(device, reference, kReorderTolerance) &&
            KvContainsColVectors(reference, device, kReorderTolerance))
        {
            KvReorderColors(device, measurement, reference, kReorderTolerance);
            return true;
        }
    }
}
} // namespace

MeasCoLoad::MeasCoLoad() = default;
MeasCoLoad::~MeasCoLoad() = default;

void MeasCoLoad::SetParam(const KvMessage&)
{
    Fail(3, "the load step takes no message", __LINE__);
}

void MeasCoLoad::SetParam(const KvString& key, const KvString& value)
{
    if (key == "AddData")
        fData = value;
    else if (key == "AddFile")
    {
        fFile = KvFileSpec(value);
        const int kind = fFile.GetType();
        if (kind != kFileTypeCxF && kind != kFileTypeICC && kind != kFileTypeXML)
        {
            fReader.Reset();
            return;
        }
        // An ICC or XML file is asked for CxF first: a refusal only says it holds none,
        // and leaves no error behind when the file is then read as its own kind.
        const KvKeptErrors kept;
        try
        {
            fReader.LoadFile(fFile, true);
        }
        catch (const KvError&)
        {
            fReader.Reset();
            if (kind == kFileTypeCxF && fReader.GetErrorID() != 5) throw;
            kept.Restore();
        }
    }
    else if (key == "AutoReorder")
        fAutoReorder = value.atol() != 0;
    else if (key == "ColorSpec")
        fColorSpec = value;
    else if (key == "MarkFile")
        fMarkFile = value == "1";
    else
        Fail(3, KvString("the load step has no setting ") + key.QuoteString(), __LINE__);
}

KvString MeasCoLoad::GetParam(const KvString& key) const
{
    if ((key == "ColorSpecs" || key == "MeasConds") && fReader.IsValid())
        return fReader.GetMeasConditions();
    return KvString();
}

bool MeasCoLoad::IsValid() const
{
    if (!fFile.IsFile()) return false;
    switch (fFile.GetType())
    {
    case kFileTypeUnknown:
    case kFileTypeText:
    case kFileTypeICC:
    case kFileTypeACO:
    case kFileTypeHVT:
    case kFileTypeCSV:
    case kFileTypeXML:
    case kFileTypePSN:
    case kFileTypeMMD:
    case kFileTypeCxF:
        return true;
    default:
        return false;
    }
}

MeasCoData MeasCoLoad::DoProcess(const MeasCoData& list, KvProgress* progress)
{
    MeasCoData work(list);
    const int kind = fFile.GetType();
    if (kind == kFileTypeMMD)
        work = DoProcessMMD(work, progress);
    else if (kind == kFileTypeCxF ||
             ((kind == kFileTypeICC || kind == kFileTypeXML) && fReader.IsValid()))
        work = DoProcessCxF(work, progress);
    else
    {
        KvColorChart chart;
        if (!fData.isEmpty())
            chart.ReadFromString(fData, 0);
        else
        {
            if (!fFile.IsFile()) Fail(3, "no data and no file to load", __LINE__);
            chart.ReadFromFile(fFile);
        }
        work = DoProcessChart(work, chart);
    }
    fFile = KvFileSpec();
    if (work.GetCount() > 0) work.Mark(work.GetCount() - 1, fMarkFile);
    return work;
}

MeasCoData MeasCoLoad::DoProcessPDF(const MeasCoData&, KvProgress*)
{
    throw KvError(1);
}

MeasCoData MeasCoLoad::DoProcessChart(const MeasCoData& list, const KvColorChart& input)
{
    MeasCoData work(list);
    const KvString quotedPath = input.GetFileSpec().GetFullName().QuoteString();
    if (input.GetMatrixCount() == 0)
    {
        if (fFile.GetType() == kFileTypeICC)
            Fail(32, KvString("Missing ICC Tag Error: %PATH%=") + quotedPath, __LINE__);
        Fail(19, KvString("Missing Data: %PATH%=") + quotedPath, __LINE__);
    }
    KvColorChart chart(input);
    KvMatrix device = chart.GetMatrix(kDCS);
    KvMatrix measurement = chart.GetMatrix(kRefl);
    if (measurement.Width() <= 0 || measurement.GetType() != kRefl)
    {
        measurement = chart.GetMatrix(kLab);
        if (measurement.Width() <= 0 || measurement.GetType() != kLab)
            measurement = chart.GetMatrix(kCIE);
    }
    // The session corrects colours: densities (and colour temperatures) are no
    // measurement it can keep, so a chart that holds them in place of colours is refused
    // rather than read without them.
    if (measurement.Width() <= 0 || measurement.GetType() == KvSig("dens") ||
        measurement.GetType() == KvSig("kelv"))
        for (const unsigned long other : {KvSig("DENS"), KvSig("dens"), KvSig("kelv")})
        {
            const KvMatrix m = chart.GetMatrix(other);
            if (m.Width() > 0 && m.GetType() == other)
                Fail(10,
                     KvString("measured set: typed '") + KvColorType::GetName(other) +
                         "', which the correction session cannot use: it needs Lab, XYZ or "
                         "spectral measurements: %PATH%=" + quotedPath,
                     __LINE__);
        }
    if (chart.GetFileSpec().GetType() == kFileTypeACO && measurement.Width() <= 0)
        Fail(19,
             KvString("Photoshop palette does not contain Lab or spectral data: %PATH%=") +
                 quotedPath,
             __LINE__);

    if (fAutoReorder && device.Width() > 0 && measurement.Width() > 0 &&
        !KvSystem::TestKey(kOptionKey))
    {
        int rowLength = 0;
        if (MatchReference(device, measurement, rowLength))
        {
            chart.SetMatrix(device, true);
            chart.SetMatrix(measurement, true);
            chart.SetInfo(KvColorChart::kInfoRowLength, rowLength);
        }
    }

    if (measurement.GetType() == kXYZ && measurement.Height() >= 2 && measurement.Width() > 0)
    {
        double maxY = measurement.Value(1, 0);
        for (int c = 1; c < measurement.Width(); ++c)
            if (measurement.Value(1, c) > maxY) maxY = measurement.Value(1, c);
        if (maxY <= kXYZScaleLimit) measurement = KvColorConversionMatrix(kLab, measurement);
    }

    // One device and one measurement matrix stay: spectra and their Lab values, say, are
    // of different classes, so the chart is made anew from the two.
    KvColorChart prepared(device, measurement, &chart.GetDB());
    prepared.SetName(chart.GetName());
    prepared.SetFileSpec(chart.GetFileSpec());
    if (prepared.GetMatrixCount() > 0) work.Append(prepared, false);
    return work;
}

KvColorChart MeasCoLoad::DoProcessCxFWithColorSpec(const KvString& condition, KvProgress*)
{
    fReader.SetUsedMeasCondition(condition);
    KvColorChart chart;
    const KvArray<KvMatrix> matrices = fReader.GetMatrices();
    for (int i = 0; i < matrices.GetCount(); ++i)
        chart.SetMatrix(matrices[i], false);
    chart.MergeInfoDB(*fReader.GetInfo());
    fReader.NoteReading(chart.GetDB(), condition);
    // The values of a CxF3 document pass the same check as those of every other chart.
    chart.CheckData(fFile.GetName().c_str());
    return chart;
}

KvColorChart MeasCoLoad::CxFChart(const KvString& condition, KvProgress* progress)
{
    KvDataBase db;
    db.ReadFromString(condition);
    KvColorChart chart = DoProcessCxFWithColorSpec(condition, progress);
    // Condition names come from the document: made safe before they join a file name.
    KvString name =
        fFile.GetBaseName() + "-" + MeasCoSafeName(db.GetString(KvString("Name"), KvString()));
    const KvString model = db.GetString(KvString("Model"), KvString());
    if (!model.isEmpty()) name += KvString("-") + MeasCoSafeName(model);
    KvFileSpec file(fFile);
    file.SetBaseName(name);
    chart.SetFileSpec(file);
    return chart;
}

MeasCoData MeasCoLoad::DoProcessCxF(const MeasCoData& list, KvProgress* progress)
{
    // Without a chosen condition nothing can be read; the caller is told so (not with
    // Cancel, which means that the user stopped).
    if (fColorSpec.isEmpty())
        Fail(3,
             KvString("No measurement condition chosen for the CxF3 file: %PATH%=") +
                 fFile.GetFullName().QuoteString(),
             __LINE__);
    if (!fReader.IsValid())
        Fail(19,
             KvString("The file holds no CxF3 colour data: %PATH%=") +
                 fFile.GetFullName().QuoteString(),
             __LINE__);
    MeasCoData work(list);
    if (fColorSpec != "all")
        work = DoProcessChart(work, CxFChart(fColorSpec, progress));
    else
    {
        KvDataBase conditions;
        conditions.ReadFromString(fReader.GetMeasConditions());
        const KvDataBase* names = conditions.GetCount() > 0 ? conditions.GetIndexedDB(0) : nullptr;
        std::vector<KvColorChart> charts;
        if (names != nullptr)
            for (int i = 0; i < names->GetCount(); ++i)
                charts.push_back(CxFChart(names->GetIndexedValue(i), progress));
        // The device condition ("Target") holds the device values that a measured
        // condition of the document already carries beside its measurements: it is left
        // out then, as the PDF reader leaves it out, instead of becoming a chart of its
        // own that no correction step can process.
        const auto has = [](const KvColorChart& chart, unsigned long kind)
        { return chart.GetMatrix(kind).Width() > 0; };
        bool measured = false;
        for (const KvColorChart& chart : charts)
            measured = measured || (has(chart, KvSig("CIE ")) && has(chart, KvSig("DCS ")));
        // Each condition's read leaves its own warning of the objects it left out, so the
        // last one would speak of the last condition only, naming the objects the first
        // chart holds. The warning is made again over the charts kept, condition by
        // condition in their order, the first chart (the one a caller reads) first.
        KvString leftOutText;
        int leftOut = 0;
        for (size_t i = 0; i < charts.size(); ++i)
        {
            const KvColorChart& chart = charts[i];
            if (measured && !has(chart, KvSig("CIE "))) continue;
            work = DoProcessChart(work, chart);
            const KvDataBase* notes = chart.GetDB().GetDB(KvString(".CxF/LeftOut"));
            if (notes == nullptr || notes->GetCount() == 0) continue;
            // The first five objects are named, as the reader names them: a chart of
            // thousands left out would make a message no caller can read back.
            if (leftOut < 5)
            {
                KvDataBase condition;
                condition.ReadFromString(names->GetIndexedValue(static_cast<int>(i)));
                leftOutText += (leftOut > 0 ? KvString("; ") : KvString()) + "condition " +
                               condition.GetString(KvString("Name"), KvString()).QuoteString() +
                               ": ";
                for (int k = 0; k < notes->GetCount() && leftOut + k < 5; ++k)
                    leftOutText +=
                        (k > 0 ? KvString(", ") : KvString()) + notes->GetIndexedValue(k);
            }
            leftOut += notes->GetCount();
        }
        if (leftOut > 0)
            KvError(76,
                    KvString::printf("CxF: %d object%s left out of the charts, a patch being a "
                                     "measurement with its device value: %s%s",
                                     leftOut, leftOut == 1 ? "" : "s", leftOutText.c_str(),
                                     leftOut > 5 ? "; ..." : "")
                        .c_str(),
                    __FILE__, __LINE__, KvError::kNoBackTrace);
    }
    fReader.Reset();
    fColorSpec = KvString();
    return work;
}

MeasCoData MeasCoLoad::DoProcessMMD(const MeasCoData& list, KvProgress*)
{
    KvString text;
    {
        KvFile file(fFile, kKvAccessRead);
        file.Open(kKvAccessRead);
        const long long length = file.Length();
        if (length > kMeasCoMaxMMDBytes)
            Fail(19, KvString("MMD file too long: %PATH%=") + fFile.GetFullName().QuoteString(),
                 __LINE__);
        text = file.ReadKvString(0);
        file.Close();
    }
    const KvString startName("<source_longname>");
    const KvString endName("</source_longname>");
    const KvString startChart("<catch_IS12642>");
    const KvString endChart("</catch_IS12642>");
    // Source names come from the file: made safe before they join a file name.
    const KvString base = fFile.GetBaseName();
    MeasCoData work(list);
    long offset = 0;
    for (;;)
    {
        const long a = text.find(startName, offset);
        if (a < 0) break;
        const long b = text.find(endName, a + startName.length());
        if (b < 0) break;
        const long c = text.find(startChart, b + endName.length());
        if (c < 0) break;
        const long d = text.find(endChart, c + startChart.length());
        if (d < 0) break;
        const KvString source = text.substr(a + startName.length(), b - a - startName.length());
        const KvString chartText =
            text.substr(c + startChart.length(), d - c - startChart.length());
        try
        {
            KvColorChart chart;
            chart.ReadFromString(chartText, 0);
            KvFileSpec file(fFile);
            file.SetName(base + " (" + MeasCoSafeName(source) + ")");
            file.SetType(kFileTypeText);
            chart.SetFileSpec(file);
            work = DoProcessChart(work, chart);
        }
        catch (const KvError&)
        {
            // A block that cannot be read adds nothing; the others still count.
        }
        catch (const std::exception&)
        {
            // A block that cannot be read adds nothing; the others still count.
        }
        offset = d;
    }
    // A file of which no block could be read is no success.
    if (work.GetCount() == list.GetCount())
        Fail(19,
             KvString("No readable chart in the MMD file: %PATH%=") +
                 fFile.GetFullName().QuoteString(),
             __LINE__);
    return work;
}

MeasCoTool* MeasCoNewLoad()
{
    return new MeasCoLoad;
}
