/*
 * Corrects measured colours for black overprint in a checked sequence: the device and measured
 * sets must be usable, the correction picked by fMode runs, and its output is checked again before
 * it goes into a copy of the chart. Either SetParam stores the mode beforehand, but ProcessChart
 * alone judges it, so a bad number surfaces there and not when it is set. A failure inside the
 * checked part is recorded in fError and still reaches the caller as an exception.
 */
#include "KvColor/MeasCo/MeasCoMerge.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvAdjustMeasurements.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"

#include <vector>

MeasCoMerge::MeasCoMerge() = default;
MeasCoMerge::~MeasCoMerge() = default;

KvString MeasCoMerge::GetName() const
{
    switch (fMode)
    {
    case 0:
        return KvString("Merge-Black");
    case 1:
        return KvString("Correct-Gray");
    case 2:
        return KvString("Neutral-Black");
    case 3:
        return KvString("Perfect-Black");
    default:
        return KvString("Correct-Black");
    }
}

KvString MeasCoMerge::GetError() const
{
    return fError.isEmpty() ? KvString("None") : fError;
}

void MeasCoMerge::SetParam(const KvMessage& message)
{
    fMode = static_cast<int>(message.GetData());
}

void MeasCoMerge::SetParam(const KvString& key, const KvString& value)
{
    if (key != "BlackOverprintMode")
        throw KvError(
            3, (KvString("the black overprint step has no setting ") + key.QuoteString()).c_str(),
            __FILE__, __LINE__);
    if (value == "Gray")
        fMode = 1;
    else if (value == "Neutral")
        fMode = 2;
    else if (value == "Perfect")
        fMode = 3;
    else
        fMode = 0;
}

bool MeasCoMerge::CanProcessChart(const KvColorChart& chart)
{
    return chart.GetMatrix(kDCS).Width() > 0 && chart.GetMatrix(kCIE).Width() > 0;
}

KvColorChart MeasCoMerge::ProcessChart(const KvColorChart& chart, KvDataBase*,
                                       KvProgress* progress)
{
    const KvMatrix d = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    const KvMatrix q = c;
    KvColorChart result(chart);
    // Comes before the mode check, so unsuitable data returns a copy under its old name, without
    // an error, even when fMode is out of range.
    if (!KvColorType::IsDeviceSpace(d.GetType()) ||
        !(KvColorType::IsCIESpace(c.GetType()) || KvColorType::IsSpectralSpace(c.GetType())))
        return result;
    try
    {
        if (fMode < 0 || fMode > 3)
            throw KvError(1, (GetName() + " is no black overprint correction").c_str(), __FILE__,
                          __LINE__);
        // The correction follows the black ramp over the paper: a ramp that lightens as
        // its ink grows gives no black to correct with. What it gives passes the gate before
        // it replaces the measurements.
        // It overprints the chart's black: a black that never varies gives none to follow.
        if (d.Height() > 3)
        {
            // Selects the fourth channel, index 3, as the one that must vary; a set of three
            // channels or fewer has no such channel and skips this test.
            const std::vector<bool> black = {false, false, false, true};
            KvCheckChannelsVary(d, "black overprint: device set", &black);
        }
        KvCheckRampsDarken(d, c, "black overprint: measured set");
        // The correction number starts at 1 where fMode starts at 0: mode 3, "Perfect-Black", asks
        // for correction 4.
        c = KvAdjustMeasurements(d, c, fMode + 1, progress);
        KvCheckDataSet(c, KvDataRole::Measured, "black overprint: corrected measured set");
    }
    catch (const KvError& e)
    {
        // Kept for GetError, and passed on.
        fError = e.GetMessage() != nullptr ? KvString(e.GetMessage())
                                           : KvString::printf("error %lu", e.GetErr());
        throw;
    }
    // Spectral measurements whose correction came back as plain colours become spectra again, from
    // the uncorrected spectra in q and the corrected colours in c. The two are paired patch by
    // patch, hence the test for equal widths.
    if (KvColorType::IsSpectralSpace(q.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()) &&
        q.Width() == c.Width())
        c = KvAdjustSpectrumMatrix(q, c, nullptr);
    result.SetMatrix(d, true);
    result = MeasCoReplaceMeasurement(result, c);
    result.SetFileSpec(KvFileSpec(chart.GetFileSpec().GetBaseName() + "-Black.txt"));
    return result;
}

MeasCoTool* MeasCoNewBlackOverprint()
{
    return new MeasCoMerge;
}
