#include "KvColor/MeasCo/MeasCoWhite.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvTools/KvProgress.h"

namespace
{
const unsigned long kDCS = KvSig("DCS ");
const unsigned long kCIE = KvSig("CIE ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kEmis = KvSig("emis");
} // namespace

MeasCoWhite::MeasCoWhite() : fWhite(D50XYZ()) {}
MeasCoWhite::~MeasCoWhite() = default;

void MeasCoWhite::SetParam(const KvString& key, const KvString& value)
{
    if (key == "WhiteColor")
        fWhite = KvString2KvColor(kLab, value, true);
    else if (key == "WhiteMode")
        fMode = static_cast<int>(value.atol());
    else
        throw KvError(3,
                      (KvString("the white correction has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoWhite::IsValid() const
{
    return KvColorType::IsColorSpace(fWhite.GetType());
}

bool MeasCoWhite::CanProcess(const MeasCoData& list)
{
    const long marked = list.GetMarkedCount();
    if (marked != 1 && !(marked == 0 && list.GetCount() == 1)) return false;
    const int first = marked == 0 ? 0 : static_cast<int>(list.GetMarked(-1));
    return CanProcessChart(list.GetData(first));
}

bool MeasCoWhite::CanProcessChart(const KvColorChart& chart)
{
    const KvMatrix c = chart.GetMatrix(kCIE);
    return c.Width() > 0 && c.GetType() != kEmis;
}

KvColorChart MeasCoWhite::ProcessChart(const KvColorChart& chart, KvDataBase*,
                                       KvProgress* progress)
{
    const KvMatrix d = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    const KvMatrix q = c;
    KvColorChart result(chart);
    KvSubProgress sub(progress, 0.0, 1.0);
    KvProgress* subProgress = progress != nullptr ? &sub : nullptr;
    if (!KvColorType::IsCIESpace(c.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()))
        return result;

    KvVector black, white;
    GetBlackWhite(d, c, black, white);
    KvSmartPtr<KvXYZTrafoBase> trafo;
    switch (fMode)
    {
    case 0:
        trafo.Set(new KvPaperXYZTrafo(0), true);
        trafo->Init(black, white, black, fWhite);
        break;
    case 1:
        trafo.Set(new KvXYZTrafoBase(0), true);
        trafo->Init(black, white, black, fWhite);
        break;
    case 2:
    {
        const KvVector zero(3, kXYZ, 0.0, 0.0, 0.0);
        trafo.Set(new KvXYZTrafoBase(0), true);
        trafo->Init(zero, white, zero, fWhite);
        break;
    }
    default:
        throw KvError(3, KvString::printf("white mode %d is none of 0, 1 and 2", fMode).c_str(),
                      __FILE__, __LINE__);
    }
    sub.SetNextMax(0.8);
    c = trafo->TransformMatrix(KvColorConversionMatrix(kXYZ, c), subProgress);
    if (!KvColorType::IsSpectralSpace(c.GetType())) c = KvColorConversionMatrix(kLab, c);
    sub.SetNextMax(1.0);
    if (KvColorType::IsSpectralSpace(q.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()) &&
        q.Width() == c.Width())
        c = KvAdjustSpectrumMatrix(q, c, subProgress);
    if (progress != nullptr) sub.DoTimedProgress(1.0, 500);
    result.SetMatrix(d, true);
    result = MeasCoReplaceMeasurement(result, c);
    result.SetFileSpec(KvFileSpec(chart.GetFileSpec().GetBaseName() + "-White.txt"));
    return result;
}

MeasCoTool* MeasCoNewWhite()
{
    return new MeasCoWhite;
}
