#include "KvColor/MeasCo/MeasCoBrightener.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <cmath>

#include "KvColor/KvBrightenerCorrectionTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"

namespace
{
// The amount is a share in percent of the brightener effect to remove.
constexpr double kMaxAmountPercent = 100.0;

bool Finite(const KvVector& v)
{
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v[i])) return false;
    return v.GetDim() > 0;
}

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
    {
        // Beyond 0 to 100 % the correction would add brightener or remove more than
        // the paper holds (1e308 % gave Lab values near 1e306).
        const double percent = value.atof();
        if (!(percent >= 0.0 && percent <= kMaxAmountPercent))
            throw KvError(3,
                          (KvString("BrightenerAmount is not within 0 and 100: ") +
                           value.QuoteString())
                              .c_str(),
                          __FILE__, __LINE__);
        fAmount = percent * 0.01;
    }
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
    // A paper white that is no number would turn every measurement into NaN.
    if (!Finite(white))
        throw KvError(28, "brightener: the paper white is not a finite colour", __FILE__,
                      __LINE__);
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
