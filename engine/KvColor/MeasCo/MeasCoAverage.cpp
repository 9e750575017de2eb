/*
 * Merges the charts in scope, the marked ones or all when none is marked, into one chart of
 * averaged measurements. DoProcess brings their CIE matrices to a common Cartesian form,
 * FiniteAverage combines them patch by patch, and the result is put into a copy of the first chart
 * in scope. CanProcess applies the same scope rule beforehand, and the mode set through SetParam
 * selects both the averaging and the name.
 */
#include "KvColor/MeasCo/MeasCoAverage.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"

namespace
{
const double kDeviceTolerance = 0.1;

// One NaN or infinity in any row rejects the whole column, so a patch never mixes channels from
// different sets of charts.
bool FinitePatch(const KvMatrix& m, int c)
{
    for (int r = 0; r < m.Height(); ++r)
        if (!std::isfinite(m(r, c))) return false;
    return true;
}

// The patch-by-patch average of the matrices (all shaped as the first) over the charts
// whose patch holds finite values only: a chart with a broken measurement of a patch
// gives way to the others there. A patch that no chart measured is error 10.
KvMatrix FiniteAverage(const KvAverageData& averager, const KvArray<KvMatrix>& matrices)
{
    // The loops below index every matrix by the first one's height and width, so a smaller matrix
    // would be read out of bounds.
    for (int i = 1; i < matrices.GetCount(); ++i)
        if (matrices[i].Height() < matrices[0].Height() || matrices[i].Width() < matrices[0].Width())
            throw KvError(7, "the averaged charts differ in size", __FILE__, __LINE__);
    KvMatrix result(matrices[0]);
    KvArray<int> finite;
    KvVector values;
    for (int c = 0; c < result.Width(); ++c)
    {
        finite.Clear();
        for (int i = 0; i < matrices.GetCount(); ++i)
            if (FinitePatch(matrices[i], c)) finite.AddBack(i);
        if (finite.GetCount() == 0)
            throw KvError(10,
                          KvString::printf("patch %d has no finite measurement in any of the "
                                           "averaged charts",
                                           c + 1)
                              .c_str(),
                          __FILE__, __LINE__);
        // The vector shrinks to the usable charts: with three charts and a NaN in the second,
        // finite is {0, 2} and each channel averages two values.
        values.SetDim(finite.GetCount());
        for (int r = 0; r < result.Height(); ++r)
        {
            for (int k = 0; k < finite.GetCount(); ++k)
                values[k] = matrices[finite[k]](r, c);
            result(r, c) = averager.AverageData(values);
        }
    }
    return result;
}
} // namespace

MeasCoAverage::MeasCoAverage() = default;
MeasCoAverage::~MeasCoAverage() = default;

// The name also becomes the averaged chart's file name, so mode 2 gives "Average (Median).txt".
KvString MeasCoAverage::GetName() const
{
    switch (fMode)
    {
    case 1:
        return KvString("Average (Arithmetic)");
    case 2:
        return KvString("Average (Median)");
    case 3:
        return KvString("Average (Weighted)");
    default:
        return KvString("Average");
    }
}

void MeasCoAverage::SetParam(const KvMessage& message)
{
    fMode = static_cast<int>(message.GetData());
}

void MeasCoAverage::SetParam(const KvString& key, const KvString& value)
{
    if (key == "AveragingMode")
        fMode = static_cast<int>(value.atol());
    else
        throw KvError(3,
                      (KvString("the averaging step has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoAverage::CanProcess(const MeasCoData& list)
{
    // With five charts, one marked gives n = 1 and a refusal, while none marked gives n = 5.
    long n = list.GetMarkedCount();
    if (n == 0) n = list.GetCount();
    if (n < 2) return false;
    if (!list.ContainsDeviceData(true))
    {
        if (!list.ContainsCIEData(false)) return false;
    }
    else if (!list.SameDeviceData(false, kDeviceTolerance) || !list.ContainsCIEData(false) ||
             !list.SameDeviceDataType(false))
        return false;
    return list.SameChartSize(false);
}

MeasCoData MeasCoAverage::DoProcess(const MeasCoData& list, KvProgress*)
{
    if (list.GetCount() < 2) return list;
    MeasCoData result;
    KvArray<KvMatrix> matrices;
    int first = -1;
    const bool none = list.NoneMarked();
    for (int i = 0; i < list.GetCount(); ++i)
    {
        if (none || list.IsMarked(i))
        {
            matrices.AddBack(MeasCoCartesian(list.GetCIEData(i)));
            if (first < 0) first = i;
        }
        else
            result.Append(list.GetData(i), false);
    }
    // A single marked chart leaves nothing to average, so the input goes back as it came and the
    // partly filled result is dropped.
    if (matrices.GetCount() < 2) return list;
    bool oneType = true;
    for (int i = 1; i < matrices.GetCount(); ++i)
        if (matrices[i].GetType() != matrices[0].GetType()) oneType = false;
    // Channels of different colour types can't be averaged together, so a mixed set is first
    // converted to Lab and the result stays Lab.
    if (!oneType)
        for (int i = 0; i < matrices.GetCount(); ++i)
            matrices[i] = KvColorConversionMatrix(kLab, matrices[i]);
    // The type is read from the list because the matrices already hold the Cartesian form.
    const unsigned long polar = list.GetCIEData(first).GetType();
    const KvMatrix average = FiniteAverage(KvAverageData(fMode), matrices);
    KvColorChart chart = MeasCoReplaceMeasurement(list.GetData(first), average);
    // Charts of one polar type average in its Cartesian form and give that type back.
    if (oneType) chart = MeasCoPolarChart(chart, polar);
    chart.SetFileSpec(KvFileSpec(GetName() + ".txt"));
    result.Append(chart, true);
    return result;
}

MeasCoTool* MeasCoNewAverage()
{
    return new MeasCoAverage;
}
