#include "KvColor/MeasCo/MeasCoBrightener.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "KvColor/KvBrightenerCorrectionTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"

namespace
{
const unsigned long kDCS = KvSig("DCS ");
const unsigned long kCIE = KvSig("CIE ");
const unsigned long kLab = KvSig("Lab ");
} // namespace

MeasCoBrightener::MeasCoBrightener(double amount) : fAmount(amount) {}
MeasCoBrightener::~MeasCoBrightener() = default;

void MeasCoBrightener::SetParam(const KvMessage& message)
{
    fAmount = static_cast<double>(message.GetData()) * 0.01;
}

void MeasCoBrightener::SetParam(const KvString& key, const KvString& value)
{
    if (key == "BrightenerAmount")
        fAmount = value.atof() * 0.01;
    else
        throw KvError(3,
                      (KvString("the brightener step has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoBrightener::CanProcessChart(const KvColorChart& chart)
{
    return chart.GetMatrix(kCIE).Width() > 0;
}

KvColorChart MeasCoBrightener::ProcessChart(const KvColorChart& chart, KvDataBase*,
                                            KvProgress* progress)
{
    const KvMatrix d = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    KvColorChart result(chart);
    if (!KvColorType::IsCIESpace(c.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()))
        return result;

    KvVector black, white;
    GetBlackWhite(d, c, black, white);
    KvBrightenerCorrectionTrafo trafo;
    trafo.SetWhitepoint(white, fAmount);
    c = trafo.TransformMatrix(c, progress);
    if (!KvColorType::IsSpectralSpace(c.GetType())) c = KvColorConversionMatrix(kLab, c);

    result.SetMatrix(d, true);
    result = MeasCoReplaceMeasurement(result, c);
    result.SetFileSpec(KvFileSpec(chart.GetFileSpec().GetBaseName() + "-Brightener.txt"));
    return result;
}

MeasCoTool* MeasCoNewBrightener()
{
    // The session's step removes the whole effect until "BrightenerAmount" says less.
    return new MeasCoBrightener(1.0);
}
