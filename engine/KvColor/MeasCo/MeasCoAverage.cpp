#include "KvColor/MeasCo/MeasCoAverage.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvStatistic.h"

namespace
{
const unsigned long kLab = KvSig("Lab ");
const double kDeviceTolerance = 0.1;
} // namespace

MeasCoAverage::MeasCoAverage() = default;
MeasCoAverage::~MeasCoAverage() = default;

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
            matrices.AddBack(list.GetCIEData(i));
            if (first < 0) first = i;
        }
        else
            result.Append(list.GetData(i), false);
    }
    if (matrices.GetCount() < 2) return list;
    bool oneType = true;
    for (int i = 1; i < matrices.GetCount(); ++i)
        if (matrices[i].GetType() != matrices[0].GetType()) oneType = false;
    if (!oneType)
        for (int i = 0; i < matrices.GetCount(); ++i)
            matrices[i] = KvColorConversionMatrix(kLab, matrices[i]);
    const KvMatrix average = KvAverageData(fMode).MatrixAverage(matrices);
    KvColorChart chart = MeasCoReplaceMeasurement(list.GetData(first), average);
    chart.SetFileSpec(KvFileSpec(GetName() + ".txt"));
    result.Append(chart, true);
    return result;
}

MeasCoTool* MeasCoNewAverage()
{
    return new MeasCoAverage;
}
