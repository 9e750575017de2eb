#include "KvColor/MeasCo/MeasCoCombine.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"

namespace
{
const unsigned long kDCS = KvSig("DCS ");
const unsigned long kCIE = KvSig("CIE ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRGB = KvSig("RGB ");

// m with the columns of add appended (m's height and type; add's columns cut or padded
// with zeros to it).
KvMatrix Appended(const KvMatrix& m, const KvMatrix& add)
{
    KvMatrix out(m.Height(), m.Width() + add.Width(), m.GetType());
    out.Fill(0.0);
    for (int c = 0; c < m.Width(); ++c)
        out.SetColVector(c, m.GetColVector(c));
    for (int c = 0; c < add.Width(); ++c)
        for (int r = 0; r < m.Height() && r < add.Height(); ++r)
            out(r, m.Width() + c) = add(r, c);
    return out;
}

void CopySampleInfo(KvColorChart& into, const KvColorChart& other, int from, int to, int keys)
{
    for (int k = 0; k < keys; ++k)
    {
        const auto key = static_cast<KvColorChart::IndexedInfoKey>(k);
        const KvString value = other.GetIndexedInfo(key, from, KvString());
        if (!value.isEmpty()) into.SetIndexedInfo(key, to, value);
    }
}

// The patches of other appended to into, device values to device values and
// measurements to measurements; measurements that cannot stay paired with their device
// values are dropped (the combine step links what it cannot join). With byName the
// charts are merged by the chart merging of the chart files, which first unites the
// device channels by name and refuses what cannot stay paired.
void LinkChart(KvColorChart& into, const KvColorChart& other, bool byName)
{
    if (byName)
    {
        into.MergeChart(other, 1);
        return;
    }
    KvMatrix v = into.GetMatrix(kDCS);
    KvMatrix e = into.GetMatrix(kCIE);
    const KvMatrix d = other.GetMatrix(kDCS);
    KvMatrix c = other.GetMatrix(kCIE);
    if (into.GetMatrixCount() == 0 && c.Width() > 0)
        throw KvError(7, "measurements cannot be appended to a chart without data", __FILE__,
                      __LINE__);
    if (e.Width() < v.Width() || c.Width() < d.Width())
    {
        e = KvMatrix();
        c = KvMatrix();
    }
    else if (e.Width() > 0 && c.Width() > 0 && e.GetType() != c.GetType())
    {
        e = KvColorConversionMatrix(kLab, e);
        c = KvColorConversionMatrix(kLab, c);
    }
    if (d.Width() == 0 || v.Width() == 0)
    {
        const int first = e.Width();
        e = e.Height() > 0 ? Appended(e, c) : c;
        for (int k = 0; k < c.Width(); ++k)
            CopySampleInfo(into, other, k, first + k, 2);
    }
    else
    {
        const int first = v.Width();
        const bool paired = e.Width() == v.Width();
        v = Appended(v, d);
        if (paired) e = Appended(e, c);
        for (int k = 0; k < d.Width(); ++k)
            CopySampleInfo(into, other, k, first + k, 3);
    }
    KvColorChart result;
    result.SetName(into.GetName());
    result.MergeInfoDB(into.GetDB());
    result.SetFileSpec(into.GetFileSpec());
    for (const KvMatrix& m : into.GetMatrices())
        if (!KvColorType::IsDeviceSpace(m.GetType()) && !KvColorType::IsCIESpace(m.GetType()) &&
            !KvColorType::IsSpectralSpace(m.GetType()))
            result.SetMatrix(m, false);
    result.SetMatrix(v, true);
    result.SetMatrix(e, true);
    result.StripInfo();
    into = result;
}

int CountInScope(const MeasCoData& list)
{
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
    if (i2 == i1) return false;
    const KvColorChart& a = list.GetData(i1);
    const KvColorChart& b = list.GetData(i2);
    if (a.GetTypeCount() != 1 || b.GetTypeCount() != 1) return false;
    const KvMatrix& ma = a.GetMatrices()[0];
    const KvMatrix& mb = b.GetMatrices()[0];
    if (ma.Width() != mb.Width()) return false;
    const unsigned long ta = ma.GetType(), tb = mb.GetType();
    return (KvColorType::IsDeviceSpace(ta) && KvColorType::IsCIESpace(tb)) ||
           (KvColorType::IsCIESpace(ta) && KvColorType::IsDeviceSpace(tb));
}

bool MeasCoCombine::CanLink(const MeasCoData& list)
{
    if (CountInScope(list) < 2 || !list.ConsistentCIEData(false)) return false;
    if (list.ContainsDeviceData(false) && list.SameDeviceDataType(false)) return true;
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
    if (list.GetCount() <= 1) return list;
    MeasCoData result;
    const KvFileSpec name(GetName() + ".txt");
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
        for (int i = 0; i < list.GetCount(); ++i)
            if (!list.IsMarked(i) && i != i1 && i != i2) result.Append(list.GetData(i), false);
        return result;
    }
    KvColorChart combined;
    bool first = true;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        if (!InScope(list, i))
            result.Append(list.GetData(i), false);
        else if (first)
        {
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
