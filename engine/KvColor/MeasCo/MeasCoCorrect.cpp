#include "KvColor/MeasCo/MeasCoCorrect.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <algorithm>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvSmoothing.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvMath/KvStatistic.h"
#include "KvTools/KvProgress.h"

namespace
{
// The smoothing method that corrects single outliers.
const int kSmoothByCorrection = 2;
// How far (L*) a spectrum rebuilt from a corrected colour may miss it.
constexpr double kLabRangeSpectralTolerance = 0.01;
} // namespace

MeasCoCorrect::MeasCoCorrect() = default;
MeasCoCorrect::~MeasCoCorrect() = default;

void MeasCoCorrect::SetParam(const KvMessage& message)
{
    fCorrectMode = message.GetData();
}

void MeasCoCorrect::SetParam(const KvString& key, const KvString& value)
{
    if (key == "CorrectErrors")
        fCorrectMode =
            value.atob() ? (fCorrectMode | kCorrectErrors) : (fCorrectMode & kCorrectOverprint);
    else if (key == "CorrectOverprint")
        fCorrectMode =
            value.atob() ? (fCorrectMode | kCorrectOverprint) : (fCorrectMode & kCorrectErrors);
    else if (key == "CorrectMode")
        fCorrectMode = value.atol();
    else if (key == "DeltaEMethod")
        fDeltaEMethod = value.atol();
    else
        throw KvError(3,
                      (KvString("the correction step has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoCorrect::CanProcessChart(const KvColorChart& chart)
{
    return chart.GetMatrix(kDCS).Width() > 0 && chart.GetMatrix(kCIE).Width() > 0;
}

double MeasCoCorrect::Quality(double mean, double max)
{
    const double a = max > 0.0 ? std::min(1.0, 5.0 * mean / max) : 1.0;
    const double b = std::clamp(1.0 - max / 10.0, 0.0, 1.0);
    return std::clamp(1.0 - (1.0 - a) * (1.0 - b), 0.0, 1.0);
}

KvColorChart MeasCoCorrect::ProcessChart(const KvColorChart& chart, KvDataBase* info,
                                         KvProgress* progress)
{
    const KvMatrix device = chart.GetMatrix(kDCS);
    const KvMatrix input = chart.GetMatrix(kCIE);
    KvMatrix c = input;
    // The correction follows the measurements along the device values: they lie within the
    // type's range in its units, and the patches differ in them.
    KvCheckDataSet(device, KvDataRole::Device, "error correction: device set");
    KvCheckInksNotFractions(device, "error correction: device set");
    KvCheckDeviceValuesDiffer(device, "error correction: device set");
    // The lightness range below is the paper's: a chart without a patch of no ink has none
    // (the patch nearest it, a K 3 %, would pass for it and every lighter tint be pulled
    // under it).
    if (device.Width() == input.Width())
        KvCheckDeviceSetHasPaper(device, "error correction: device set", false);

    KvColorChart result(chart);
    result.SetFileSpec(KvFileSpec(chart.GetFileSpec().GetBaseName() + "-Corrected.txt"));

    KvSubProgress sub(progress, 0.0, 1.0);
    AverageRedundantColVectors(device, c, kRepeatTolerance, KvAverageData(0));
    const KvMatrix averaged = c;

    if (fCorrectMode & kCorrectErrors)
    {
        sub.SetMinMax(0.0, 0.8);
        c = KvCorrectPrimaries(device, c);
        c = KvSmoothing(kSmoothByCorrection).Smooth(c, device, &sub);
    }
    if (fCorrectMode & kCorrectOverprint)
    {
        sub.SetNextMax(0.9);
        c = KvMakeInkSubstractive(device, c, 0, &sub);
    }
    sub.SetNextMax(0.95);
    // The step's promise: no lightness above the paper (nor below 0), every L* of the
    // answer within [0, paper L* + 0.5], the paper as the range correction finds it, and
    // the patches already within that range left where they were (within
    // kLabRangeInRangeMove). It is checked on what is returned, spectra rebuilt from the
    // corrected colours too.
    const double top = KvLabRangeTop(device, c);
    const KvMatrix ranged = c;
    c = KvAdjustLabRange(device, c, &sub);
    sub.SetNextMax(1.0);
    if (KvColorType::IsSpectralSpace(averaged.GetType()) &&
        !KvColorType::IsSpectralSpace(c.GetType()) && averaged.Width() == c.Width())
        c = KvAdjustSpectrumMatrix(averaged, c, &sub);
    KvCheckLabRange(c, top, kLabRangeSpectralTolerance);
    KvCheckLabRangeKeepsInRange(ranged, c, top, kLabRangeInRangeMove + kLabRangeSpectralTolerance);
    // The last stretch is shown over half a second; without a listener nobody waits.
    if (progress != nullptr) sub.DoTimedProgress(1.0, 500);
    result = MeasCoReplaceMeasurement(result, c);

    if (info != nullptr)
    {
        const KvMatrix output = result.GetMatrix(kCIE);
        double mean = 0.0, max = 0.0;
        if (input.Width() > 0 && output.Width() > 0)
        {
            const KvColorDifference difference(static_cast<eKvColorDifference>(fDeltaEMethod));
            const KvStatistic s = KvVectorStatistic(difference.DeltaMatrix(input, output));
            mean = s.GetAvg();
            max = s.GetMax();
        }
        info->SetDouble(KvString("_CorrectQuality"), Quality(mean, max));
        info->SetDouble(KvString("_CorrectAverageDelta"), mean);
        info->SetDouble(KvString("_CorrectMaxDelta"), max);
    }
    return result;
}

MeasCoTool* MeasCoNewCorrect()
{
    return new MeasCoCorrect;
}
