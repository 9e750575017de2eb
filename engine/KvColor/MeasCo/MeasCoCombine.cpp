/*
 * Turns the charts in scope of a list into one chart and passes the others through. The scope is
 * the marked charts, or the whole list when none is marked; the Can... tests and the linking loop
 * share that rule. DoProcess asks only CanMerge, and only in mode 1, so a caller wanting the other
 * conditions must test them beforehand. The mode picks the join or the link and also names the
 * result.
 */
#include "KvColor/MeasCo/MeasCoCombine.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"

namespace
{
// The patches of other appended to into by the chart merge, device values to device
// values and measurements to measurements, with byName after uniting the device
// channels by name. What cannot stay paired (measurements for only some patches, device
// values in only one chart) is refused with error 23 and nothing is dropped.
void LinkChart(KvColorChart& into, const KvColorChart& other, bool byName)
{
    into.MergeChart(other, byName ? 1 : 0);
}

int CountInScope(const MeasCoData& list)
{
    // With 5 charts, 2 marks give 2 and no marks give 5; InScope must follow the same rule.
    const long marked = list.GetMarkedCount();
    return static_cast<int>(marked > 0 ? marked : list.GetCount());
}

bool InScope(const MeasCoData& list, int i)
{
    return list.NoneMarked() || list.IsMarked(i);
}
} // namespace

MeasCoCombine::MeasCoCombine() = default;
MeasCoCombine::~MeasCoCombine() = default;

KvString MeasCoCombine::GetName() const
{
    switch (fMode)
    {
    case 0:
        return KvString("Link");
    case 1:
        return KvString("MergeCieDcs");
    case 2:
        return KvString("ChannelNameMerge");
    default:
        return KvString("Unknown Link Command");
    }
}

void MeasCoCombine::SetParam(const KvMessage&) {}

void MeasCoCombine::SetParam(const KvString& key, const KvString& value)
{
    // Any integer is stored; DoProcess links for every value other than 1, and by channel name
    // only for 2.
    if (key == "Mode")
        fMode = static_cast<int>(value.atol());
    else
        throw KvError(3, (KvString("the combine step has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoCombine::CanProcess(const MeasCoData& list)
{
    return CanMerge(list) || CanLink(list) || CanMergeChannels(list);
}

bool MeasCoCombine::CanMerge(const MeasCoData& list)
{
    if (CountInScope(list) != 2) return false;
    const int i1 = static_cast<int>(list.GetMarked(-1));
    const int i2 = static_cast<int>(list.GetMarked(i1));
    // The same index twice means there is no second chart to join.
    if (i2 == i1) return false;
    const KvColorChart& a = list.GetData(i1);
    const KvColorChart& b = list.GetData(i2);
    if (a.GetTypeCount() != 1 || b.GetTypeCount() != 1) return false;
    const KvMatrix& ma = a.GetMatrices()[0];
    const KvMatrix& mb = b.GetMatrices()[0];
    // The join pairs the two matrices patch by patch, so their widths must agree.
    if (ma.Width() != mb.Width()) return false;
    const unsigned long ta = ma.GetType(), tb = mb.GetType();
    return (KvColorType::IsDeviceSpace(ta) && KvColorType::IsCIESpace(tb)) ||
           (KvColorType::IsCIESpace(ta) && KvColorType::IsDeviceSpace(tb));
}

bool MeasCoCombine::CanLink(const MeasCoData& list)
{
    if (CountInScope(list) < 2 || !list.ConsistentCIEData(false)) return false;
    if (list.ContainsDeviceData(false) && list.SameDeviceDataType(false)) return true;
    // Reached when the device data are absent or not of one type: a single chart in scope with
    // device values then rules out the link.
    for (int i = 0; i < list.GetCount(); ++i)
        if (InScope(list, i) && list.GetDeviceData(i).Width() > 0) return false;
    return true;
}

bool MeasCoCombine::CanMergeChannels(const MeasCoData& list)
{
    return CountInScope(list) >= 2 && list.ConsistentCIEData(false) &&
           !list.ContainsDataType(kRGB, true);
}

MeasCoData MeasCoCombine::DoProcess(const MeasCoData& list, KvProgress*)
{
    // A list of one chart or none comes back as it is, neither renamed nor marked.
    if (list.GetCount() <= 1) return list;
    MeasCoData result;
    const KvFileSpec name(GetName() + ".txt");
    // In mode 1, charts that cannot be joined fall through to the plain link below.
    if (fMode == 1 && CanMerge(list))
    {
        const int i1 = static_cast<int>(list.GetMarked(-1));
        const int i2 = static_cast<int>(list.GetMarked(i1));
        const KvColorChart& a = list.GetData(i1);
        const KvColorChart& b = list.GetData(i2);
        // The first chart's entries first; the second adds only what is missing.
        KvDataBase info(b.GetDB());
        info.MergeDB(&a.GetDB(), false, false);
        KvColorChart joined(a.GetMatrices()[0], b.GetMatrices()[0], &info);
        joined.SetFileSpec(name);
        result.Append(joined, true);
        // Two unmarked charts are both in scope, so the index tests are needed to keep the joined
        // sources out of the result.
        for (int i = 0; i < list.GetCount(); ++i)
            if (!list.IsMarked(i) && i != i1 && i != i2) result.Append(list.GetData(i), false);
        return result;
    }
    KvColorChart combined;
    bool first = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        // Charts out of scope are appended at once, the combined one after the loop: A, B, C with
        // A and C marked gives B, then A+C.
        if (!InScope(list, i))
            result.Append(list.GetData(i), false);
        else if (first)
        {
            // A copy of the first chart in scope collects the patches of the later ones in list
            // order.
            combined = list.GetData(i);
            first = false;
        }
        else
            LinkChart(combined, list.GetData(i), fMode == 2);
    }
    combined.SetFileSpec(name);
    result.Append(combined, true);
    return result;
}

MeasCoTool* MeasCoNewCombine()
{
    return new MeasCoCombine;
}
