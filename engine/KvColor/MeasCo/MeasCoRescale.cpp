#include "KvColor/MeasCo/MeasCoRescale.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileList.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvPatchData.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
const double kSameColour = 0.2;
const int kLastPredefinedChart = 40;

[[noreturn]] void FailRescale(unsigned long code, const KvString& message, int line)
{
    throw KvError(code, message.c_str(), __FILE__, line);
}

// A chart file is named by its base name only: a folder, a parent reference or an
// absolute path would let the setting reach any file.
void CheckBaseName(const KvString& name)
{
    if (name.isEmpty() || name.find('/') >= 0 || name.find('\\') >= 0 ||
        name.find(KvString("..")) >= 0)
        FailRescale(3, KvString("a rescale chart is named by its file name alone: ") + name.QuoteString(),
             __LINE__);
}

// The predefined chart "Auto" picks for device data of that type and size; 0 for none.
int AutoChart(unsigned long type, int patches)
{
    if (KvColorType::CompatibleColorSpace(type, kCMYK))
    {
        if (patches >= 2001) return 3;
        if (patches == 1485) return 12;
        if (patches >= 1001) return 31;
        return 0;
    }
    if (type == kRGB)
    {
        if (patches >= 1001) return 5;
        if (patches >= 101) return 4;
    }
    return 0;
}
} // namespace

MeasCoRescale::MeasCoRescale() = default;
MeasCoRescale::~MeasCoRescale() = default;

const char* MeasCoRescale::CustomPostfix()
{
    return " - (Custom)";
}

void MeasCoRescale::SetParam(const KvString& key, const KvString& value)
{
    if (key == "RescaleData")
        fData = value;
    else if (key == "RescaleFile")
        fFile = value;
    else if (key == "RescaleProfile")
        fProfile = value;
    else
        FailRescale(3, KvString("the rescale step has no setting ") + key.QuoteString(), __LINE__);
}

bool MeasCoRescale::CanProcess(const MeasCoData& list)
{
    return CanProcessHasSameDCS(list);
}

bool MeasCoRescale::CanProcessChart(const KvColorChart& chart)
{
    const KvMatrix device = chart.GetMatrix(kDCS);
    if (device.Width() <= 0 || chart.GetMatrix(kCIE).Width() <= 0) return false;
    if (fFile == "Auto")
        return chart.GetMatrix(kCMYK).Width() > 1000 || chart.GetMatrix(kRGB).Width() > 100;
    return true;
}

KvMatrix MeasCoRescale::GetReferenceColors(int& rowLength) const
{
    rowLength = 0;
    KvMatrix result;
    if (!fData.isEmpty())
    {
        KvColorChart chart;
        chart.ReadFromString(fData, 0, KvDataRole::ByType, "RescaleData");
        result = chart.GetMatrix(kDCS);
        rowLength = chart.GetOrientation(false);
        // The reference is a layout of device values: a chart of measurements alone
        // gives none to rescale to, and doing nothing would pass for success.
        if (result.Width() <= 0)
        {
            const KvMatrix measured = chart.GetMatrix(kCIE);
            FailRescale(19,
                        KvString::printf("RescaleData: the reference chart holds no device "
                                         "values (%d patches of %s only)",
                                         measured.Width(),
                                         measured.Width() > 0
                                             ? KvColorType::GetName(measured.GetType()).c_str()
                                             : "no colour")
                            .c_str(),
                        __LINE__);
        }
    }
    if (result.Width() > 0 || fFile.isEmpty()) return result;

    // Chart 0 is the undefined chart: the search starts at the first real one.
    for (int i = 1; i <= kLastPredefinedChart; ++i)
        if (fFile.cmpIgnoreCase(KvGetReferenceName(i)) == 0) return KvGetReference(i, &rowLength);

    KvFileSpec file;
    const long p = fFile.find(KvString(CustomPostfix()));
    if (p > 0)
    {
        const KvString wedge = fFile.substr(0, p);
        CheckBaseName(wedge);
        file = KvFileSpec(KvString("Plenwick/Wedges/") + wedge, kFolderDocuments);
    }
    else
    {
        CheckBaseName(fFile);
        file = KvFileSpec(KvString("Testcharts/") + fFile, kFolderResources2);
    }
    if (!KvSystem::FileExists(file))
        FailRescale(9, KvString("no rescale chart %PATH%=") + file.GetFullName().QuoteString(), __LINE__);
    KvColorChart chart(file);
    rowLength = chart.GetOrientation(false);
    return chart.GetMatrix(kDCS);
}

KvColorChart MeasCoRescale::ProcessChart(const KvColorChart& chart, KvDataBase*,
                                         KvProgress* progress)
{
    KvMatrix d = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    const KvMatrix d0 = d;
    const KvMatrix c0 = c;
    int rowLength = 0;
    KvSubProgress sub(progress, 0.0, 1.0);
    KvProgress* subProgress = progress != nullptr ? &sub : nullptr;

    KvMatrix r;
    if (fFile == "Auto")
    {
        const int n = AutoChart(d.GetType(), d.Width());
        if (n > 0) r = KvGetReference(n, nullptr);
    }
    else
        r = GetReferenceColors(rowLength);
    if (r.Width() <= 0) return chart;

    if (!KvColorType::CompatibleColorSpace(d.GetType(), r.GetType()))
        FailRescale(23,
             KvString("Rescale Error: %FROM%=") + KvColorType::GetName(d.GetType()) +
                 " %TO%=" + KvColorType::GetName(r.GetType()),
             __LINE__);

    if (KvContainsColVectors(d, r, kSameColour))
        KvReorderColors(d, c, r, kSameColour);
    else
    {
        KvSmartPtr<KvTrafo> profileTrafo;
        if (!fProfile.isEmpty())
        {
            const KvFileSpec fileSpec =
                KvProfileListMgr::Instance()->GetProfileSpec(KvFileSpec(fProfile));
            KvICCProfile profile;
            profile.ReadFile(fileSpec, KvICCProfileBasic::kReadAll);
            // It models the chart's colours: a link gives ink values, an abstract or a
            // named-colour profile no device's colours.
            KvRefuseNoDeviceColours(profile, "Rescale: the chart's profile");
            profileTrafo.Set(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
        }
        const bool byProfile =
            profileTrafo.Get() != nullptr && profileTrafo->GetSrcType() == d.GetType();
        // The chart's own model predicts the reference patches, solids among them: it must
        // vary every ink (one it never varies it prints as the paper) and tell the inks
        // apart up to the most of each the chart prints, or it prints a reference's cyan as
        // the chart's greys.
        if (!byProfile)
        {
            KvCheckChannelsVary(d, "rescale: device set");
            KvCheckChannelsVaryApart(d, "rescale: device set", false);
            // The model predicts the reference's patches from the chart's measurements: a
            // reference asking for more ink than the chart prints gets a guess past every
            // measurement (L* below 0).
            KvCheckWithinChartInks(d, "the chart", r, "rescale: reference device set");
        }
        sub.SetNextMax(0.5);
        KvSmartPtr<KvTrafo> model;
        if (byProfile)
            model.Set(NewOptimizedColorTrafo(profileTrafo.Get(), d, c), true);
        else if (d.Height() < 5)
            model.Set(NewColorInterpolationTrafo(d, c, 0x100, 0, subProgress), true);
        else
            model.Set(NewColorInterpolationTrafo(d, c, 1, 0, nullptr), true);
        sub.SetNextMax(0.95);
        c = model->TransformMatrix(r, subProgress);
        d = r;
    }
    if (rowLength == 0) rowLength = KvColorChart::GetStripSize(r.Width());

    const KvString name = chart.GetFileSpec().GetBaseName() + "-Rescaled.txt";
    sub.SetNextMax(1.0);
    if (KvColorType::IsSpectralSpace(c0.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()))
    {
        KvSmartPtr<KvTrafo> spectral(NewColorInterpolationTrafo(d0, c0, 0x401, 0, nullptr), true);
        c = KvAdjustSpectrumMatrix(spectral->TransformMatrix(d, nullptr), c, subProgress);
    }
    if (progress != nullptr) sub.DoTimedProgress(1.0, 500);

    KvColorChart result;
    result.SetMatrix(d, true);
    result.SetMatrix(c, true);
    result.SetFileSpec(KvFileSpec(name));
    if (rowLength != 0)
    {
        KvDataBase info(chart.GetDB());
        info.SetInt(KvString("LGOROWLENGTH"), rowLength);
        if (info.GetIndex(KvString("KVORIENTATION")) >= 0)
            info.SetInt(KvString("KVORIENTATION"), rowLength);
        result.MergeInfoDB(info);
    }
    result.StripInfo();
    if (!chart.GetIndexedInfo(KvColorChart::kSampleID, 0, KvString()).isEmpty())
        for (int i = 0; i < d.Width(); ++i)
            result.SetIndexedInfo(KvColorChart::kSampleID, i, KvString::printf("%d", i + 1));
    return result;
}

MeasCoTool* MeasCoNewRescale()
{
    return new MeasCoRescale;
}
