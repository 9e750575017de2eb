/*
 * Averages the measurements of patches whose device values agree within kRepeatTolerance and
 * reports how far that moved them. ProcessChart keeps the measurements as read beside a working
 * copy, compares the two while their columns still match, and only then drops the repeats if
 * fRemove is set. The mode and the colour difference method are stored as plain integers and
 * become enum values when a chart is processed.
 */
#include "KvColor/MeasCo/MeasCoRemove.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <algorithm>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"

MeasCoRemove::MeasCoRemove() = default;
MeasCoRemove::~MeasCoRemove() = default;

void MeasCoRemove::SetParam(const KvMessage& message)
{
    fMode = static_cast<int>(message.GetData());
    fRemove = message.GetData2() != 0;
}

void MeasCoRemove::SetParam(const KvString& key, const KvString& value)
{
    if (key == "RedundancyMode")
        fMode = static_cast<int>(value.atol());
    else if (key == "RedundancyRemove")
        fRemove = value.atob();
    else if (key == "DeltaEMethod")
        fDeltaEMethod = static_cast<int>(value.atol());
    else
        throw KvError(3,
                      (KvString("the redundancy step has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoRemove::CanProcessChart(const KvColorChart& chart)
{
    // Repeats are told by their device values: without them nothing can be compared.
    return chart.GetMatrix(kCIE).Width() > 0 && chart.GetMatrix(kDCS).Width() > 0;
}

// Falls in a straight line from 1 at a change of 0.1 to 0 at 5.0: max 2.55 gives 1 - 2.45 / 4.9 =
// 0.5. The clamp holds smaller changes at 1 and larger ones at 0.
double MeasCoRemove::Quality(double max)
{
    return std::clamp(1.0 - (max - 0.1) / 4.9, 0.0, 1.0);
}

KvColorChart MeasCoRemove::ProcessChart(const KvColorChart& chart, KvDataBase* info, KvProgress*)
{
    KvMatrix device = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    const KvMatrix read = c;
    const int readWidth = c.Width();
    const bool hadCIE = readWidth > 0;
    if (device.Width() <= 0)
        throw KvError(59, "Redundancies cannot be found without device values", __FILE__, __LINE__);
    if (hadCIE && device.Width() != readWidth)
        throw KvError(23, "Redundancies need one device value per measurement", __FILE__, __LINE__);
    const KvString name = chart.GetFileSpec().GetBaseName() + "-RemovedRedundancies.txt";

    if (fMode == 0 && hadCIE) c = KvCorrectPrimaries(device, c);
    int count = 0, groups = 0;
    if (hadCIE)
        AverageRedundantColVectors(device, c, kRepeatTolerance, KvAverageData(fMode), &count,
                                   &groups);
    // Mode 0 has corrected the primaries before the averaging. When no repeat was found that
    // correction is dropped as well, so the measurements stay as read.
    if (count == 0 && fMode == 0) c = read;

    double mean = 0.0, max = 0.0;
    if (hadCIE)
    {
        const KvColorDifference difference(static_cast<eKvColorDifference>(fDeltaEMethod));
        // Must come before the removal: column i of read and column i of c are the same patch only
        // until columns leave c.
        const KvMatrix d = difference.DifferenceMatrix(read, c);
        KvVector deltas(d.Width());
        for (int i = 0; i < d.Width(); ++i)
            deltas[i] = d.GetColVector(i).Length();
        const KvStatistic s = KvVectorStatistic(deltas);
        mean = s.GetAvg();
        max = s.GetMax();
    }
    if (fRemove) RemoveRedundantColVectors(device, c, kRepeatTolerance);

    KvColorChart result(chart);
    result.SetMatrix(device, true);
    if (hadCIE) result = MeasCoReplaceMeasurement(result, c);
    result.SetFileSpec(KvFileSpec(name));
    // The old row length belongs to the full patch count, so it is worked out again once patches
    // have left.
    if (c.Width() < readWidth)
        result.SetInfo(KvColorChart::kInfoRowLength, KvColorChart::GetStripSize(c.Width()));
    if (info != nullptr)
    {
        // For a chart without measurements max is still 0, which Quality turns into 1, beside
        // counts of 0.
        info->SetDouble(KvString("_RedundancyQuality"), Quality(max));
        info->SetInt(KvString("_RedundancyCount"), count);
        info->SetInt(KvString("_RedundancyGroupCount"), groups);
        info->SetDouble(KvString("_RedundancyAverageDelta"), mean);
        info->SetDouble(KvString("_RedundancyMaxDelta"), max);
    }
    // Set on each successful run, even when no repeat was found or fRemove is off.
    result.SetInfo(KvString(".RedundanciesRemoved"), "true");
    return result;
}

MeasCoTool* MeasCoNewRemove()
{
    return new MeasCoRemove;
}
