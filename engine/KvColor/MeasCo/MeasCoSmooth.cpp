/*
 * Smooths a chart's measurements along its device values and blends the result with the unsmoothed
 * colours. ProcessChart averages repeated patches, smooths and blends in Lab, pulls light patches
 * back towards their unsmoothed colours, restores spectra where the input had them, and checks the
 * outcome before storing it. Amount and light protection are used as fractions, while the named
 * settings take percent. The optional statistics compare the final chart with the measurements as
 * they came in.
 */
#include "KvColor/MeasCo/MeasCoSmooth.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvSmoothing.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvMath/KvStatistic.h"
#include "KvTools/KvProgress.h"

namespace
{
// KvMergeColors' smooth step: eased in and out.
const int kEaseInOut = 1;
} // namespace

MeasCoSmooth::MeasCoSmooth() = default;
MeasCoSmooth::~MeasCoSmooth() = default;

void MeasCoSmooth::SetParam(const KvMessage& message)
{
    fAmount = static_cast<double>(message.GetData()) * 0.01;
    // At least 1, so that a chart without patches cannot meet the minimum in CanProcessChart.
    fMinPatches = static_cast<int>(std::max(1L, message.GetData2()));
    KvDataBase db;
    try
    {
        db.ReadFromString(message.GetStr());
    }
    catch (const KvError&)
    {
        // A malformed text sets nothing beyond the two values.
    }
    fProtectLights = db.GetDouble(KvString("ProtectLights"), 0.0);
}

void MeasCoSmooth::SetParam(const KvString& key, const KvString& value)
{
    // Both are shares in percent: outside 0 to 100 the blend would extrapolate past the
    // measured or the smoothed colours.
    if (key == "SmoothAmount" || key == "SmoothProtectLights")
    {
        const double percent = value.atof();
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(percent >= 0.0 && percent <= 100.0))
            throw KvError(3, (key + " is not within 0 and 100: " + value.QuoteString()).c_str(),
                          __FILE__, __LINE__);
        (key == "SmoothAmount" ? fAmount : fProtectLights) = percent * 0.01;
    }
    else if (key == "SmoothMinPatches")
        fMinPatches = static_cast<int>(std::clamp(value.atol(), 1L, 0x7FFFFFFFL));
    else if (key == "DeltaEMethod")
        fDeltaEMethod = static_cast<int>(value.atol());
    else
        throw KvError(3,
                      (KvString("the smoothing step has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoSmooth::CanProcessChart(const KvColorChart& chart)
{
    return chart.GetMatrix(kDCS).Width() >= fMinPatches &&
           chart.GetMatrix(kCIE).Width() >= fMinPatches;
}

double MeasCoSmooth::LightWeight(double l, double p)
{
    const double f = 1.0 + std::max(0.5, 0.05 / p);
    if (l < p) return 0.0;
    if (l < f * p) return (l - p) / (p * (f - 1.0));
    return 1.0;
}

// Geometric mean of two scores, one reaching 0 at a mean change of 5, the other at a largest
// change of 20, so either alone can bring the quality to 0. Mean 1 and max 4 score 0.8 each and
// give 0.8.
double MeasCoSmooth::Quality(double mean, double max)
{
    const double a = std::clamp(1.0 - 0.2 * mean, 0.0, 1.0);
    const double b = std::clamp(1.0 - 0.05 * max, 0.0, 1.0);
    return std::clamp(std::sqrt(a * b), 0.0, 1.0);
}

KvMatrix MeasCoSmooth::ProtectLights(const KvMatrix& device, const KvMatrix& smoothed,
                                     const KvMatrix& unsmoothed) const
{
    const double p = fProtectLights;
    // Zero turns the protection off, and leaving here also keeps LightWeight from dividing by it.
    if (!(p > 0.0)) return smoothed;
    const unsigned long type = device.GetType();
    const KvVector white = GetWhite(type);
    const double range = KvColorType::GetRange(type);
    KvMatrix result = smoothed;
    for (int i = 0; i < device.Width(); ++i)
    {
        double sum = 0.0;
        for (int r = 0; r < device.Height(); ++r)
        {
            // Channels beyond the length of the white vector count as 0 in white.
            const double w = r < white.GetDim() ? white[r] : 0.0;
            sum += (device(r, i) - w) * (device(r, i) - w);
        }
        // Euclidean distance from white as a share of one channel's range: two channels 30 and 40
        // away in a range of 100 give 0.5. It is not divided by the number of channels, so several
        // strong channels can exceed 1.
        const double l = std::sqrt(sum) / range;
        result.SetColVector(i, KvMergeColors(unsmoothed.GetColVector(i), smoothed.GetColVector(i),
                                             LightWeight(l, p), kEaseInOut));
    }
    return result;
}

KvColorChart MeasCoSmooth::ProcessChart(const KvColorChart& chart, KvDataBase* info,
                                        KvProgress* progress)
{
    const KvMatrix d = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    const KvMatrix input = c;
    const KvString name = chart.GetFileSpec().GetBaseName() + "-Smoothed.txt";
    KvSubProgress sub(progress, 0.0, 1.0);
    KvProgress* subProgress = progress != nullptr ? &sub : nullptr;
    // Too few patches return the chart unrenamed, and info receives no statistics.
    if (d.Width() < fMinPatches) return chart;
    // The smoothing follows the measurements along the device values: they lie within the
    // type's range in its units, and the patches differ in them.
    KvCheckDataSet(d, KvDataRole::Device, "smoothing: device set");
    KvCheckInksNotFractions(d, "smoothing: device set");
    KvCheckDeviceValuesDiffer(d, "smoothing: device set");

    KvColorChart result(chart);
    result.SetFileSpec(KvFileSpec(name));
    // Repeats are averaged first, so that the smoothing does not meet different colours for the
    // same device values.
    AverageRedundantColVectors(d, c, kRepeatTolerance, KvAverageData(0));
    // Holds the averaged measurements in their original type; the spectra are rebuilt from them
    // after the work in Lab.
    const KvMatrix q = c;

    sub.SetNextMax(0.95);
    const KvMatrix u = KvColorConversionMatrix(kLab, c);
    const KvMatrix s = KvColorConversionMatrix(
        kLab, KvSmoothing(kKvSmoothingByModel).Smooth(c, d, subProgress));
    // Linear blend by fAmount: at 0.25 a smoothed L* of 52 and an unsmoothed 60 give 13 + 45 = 58.
    c = s * fAmount + u * (1.0 - fAmount);
    c.SetType(kLab);
    // Works on the blend, not on the fully smoothed colours, so fAmount stays the upper limit of
    // the smoothing in darker patches.
    c = ProtectLights(d, c, u);
    sub.SetNextMax(1.0);
    // Lab results for a spectral chart are turned back into spectra, which needs one averaged
    // spectrum in q for each patch in c.
    if (KvColorType::IsSpectralSpace(q.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()) &&
        q.Width() == c.Width())
        c = KvAdjustSpectrumMatrix(q, c, subProgress);
    if (progress != nullptr) sub.DoTimedProgress(1.0, 500);
    // What the smoothing gives passes the gate before it replaces the measurements.
    KvCheckDataSet(c, KvDataRole::Measured, "smoothing: smoothed measured set");
    result = MeasCoReplaceMeasurement(result, c);

    if (info != nullptr)
    {
        double mean = 0.0, max = 0.0;
        const KvMatrix output = result.GetMatrix(kCIE);
        // The difference is taken patch by patch. If the counts differ, mean and max stay 0 and
        // the quality reads 1.
        if (input.Width() > 0 && output.Width() == input.Width())
        {
            const KvColorDifference difference(static_cast<eKvColorDifference>(fDeltaEMethod));
            // input was copied before the averaging, so these changes include what averaging the
            // repeats did, not the smoothing alone.
            const KvStatistic stat = KvVectorStatistic(difference.DeltaMatrix(input, output));
            mean = stat.GetAvg();
            max = stat.GetMax();
        }
        info->SetDouble(KvString("_SmoothQuality"), Quality(mean, max));
        info->SetDouble(KvString("_SmoothAverageDelta"), mean);
        info->SetDouble(KvString("_SmoothMaxDelta"), max);
    }
    return result;
}

MeasCoTool* MeasCoNewSmooth()
{
    return new MeasCoSmooth;
}
