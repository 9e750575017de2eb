// Merging charts: the other chart's patches appended to this one, device values to
// device values and measurements to measurements, optionally after uniting the device
// channels by name.
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"

namespace
{
[[noreturn]] void Unpaired(const char* what, int line)
{
    throw KvError(23, what, __FILE__, line);
}

// a followed by the columns of b; both of one height.
KvMatrix Appended(const KvMatrix& a, const KvMatrix& b)
{
    if (b.Width() == 0) return a;
    if (a.Height() != b.Height())
        Unpaired("the merged charts hold colours of different channel counts", __LINE__);
    KvMatrix m(a.Height(), a.Width() + b.Width(), a.GetType());
    for (int r = 0; r < a.Height(); ++r)
    {
        for (int c = 0; c < a.Width(); ++c)
            m.Value(r, c) = a.Value(r, c);
        for (int c = 0; c < b.Width(); ++c)
            m.Value(r, a.Width() + c) = b.Value(r, c);
    }
    return m;
}

int FirstIndex(const KvArray<KvString>& names, const char* name)
{
    for (int i = 0; i < names.GetCount(); ++i)
        if (names[i] == name) return i;
    return -1;
}

// The ink type of n united channels: CMY and CMYK keep their names when the process
// inks stand at any of their places, else the numbered ink types.
unsigned long UnionType(const KvArray<KvString>& names)
{
    const int n = names.GetCount();
    unsigned long type = KvColorType::Dim2InkSpace(n);
    if (n == 3 || n == 4)
    {
        static const char* const process[4] = {"Cyan", "Magenta", "Yellow", "Black"};
        bool named = false;
        for (int i = 0; i < n; ++i)
            named = named || FirstIndex(names, process[i]) == i;
        if (!named) type = n == 3 ? KvSig("3CLR") : KvSig("4CLR");
    }
    return type;
}

} // namespace

void KvColorChart::MergeChart(const KvColorChart& other, int flags)
{
    KvMatrix v = GetMatrix(kDCSClass);
    KvMatrix e = GetMatrix(kCIEClass);
    KvMatrix d = other.GetMatrix(kDCSClass);
    KvMatrix c = other.GetMatrix(kCIEClass);

    if (fMatrices.GetCount() == 0 && c.Width() > 0)
        throw KvError(7, "measurements cannot be merged into a chart without matrices", __FILE__,
                      __LINE__);
    // Device values and measurements stay paired column by column: what the merged chart
    // could not pair is refused before anything changes, nothing is dropped.
    const bool otherHasPatches = d.Width() > 0 || c.Width() > 0;
    if (v.Width() > 0 && e.Width() > 0 && v.Width() != e.Width())
        Unpaired("this chart has measurements for only some of its patches", __LINE__);
    if (d.Width() > 0 && c.Width() > 0 && d.Width() != c.Width())
        Unpaired("the other chart has measurements for only some of its patches", __LINE__);
    if (otherHasPatches && (v.Width() > 0) != (d.Width() > 0))
        Unpaired("only one of the merged charts has device values", __LINE__);
    if (otherHasPatches && (e.Width() > 0) != (c.Width() > 0))
        Unpaired("only one of the merged charts has measurements", __LINE__);

    // Device channels united by name: the other chart's rows move to the rows of the
    // channels of the same names, unknown channels are added.
    if ((flags & 1) != 0 && v.Width() > 0 && d.Width() > 0)
    {
        KvArray<KvString> nt = GetChannelNames();
        KvArray<KvVector> ct = GetChannelColors(0);
        const KvArray<KvString> no = other.GetChannelNames();
        const KvArray<KvVector> co = other.GetChannelColors(0);
        KvArray<int> target;
        for (int i = 0; i < d.Height(); ++i)
        {
            const KvString name =
                i < no.GetCount() ? no[i] : KvColorType::GetChannelName(d.GetType(), i, 0);
            int j = FirstIndex(nt, name.c_str());
            if (j < 0)
            {
                j = nt.GetCount();
                nt.AddBack(name);
                ct.AddBack(i < co.GetCount() ? co[i] : KvVector());
            }
            target.AddBack(j);
        }
        if (nt.GetCount() > v.Height())
        {
            KvMatrix widened(nt.GetCount(), v.Width(), UnionType(nt));
            for (int r = 0; r < v.Height(); ++r)
                for (int col = 0; col < v.Width(); ++col)
                    widened.Value(r, col) = v.Value(r, col);
            v = widened;
            for (int j = 0; j < nt.GetCount(); ++j)
                KvSetMCChannelInfo(&fInfo, j, nt[j], j < ct.GetCount() ? ct[j] : KvVector(),
                                   v.GetType(), kKvChannelInfoKeepName);
        }
        KvMatrix moved(v.Height(), d.Width(), v.GetType());
        for (int i = 0; i < d.Height(); ++i)
            for (int col = 0; col < d.Width(); ++col)
                moved.Value(target[i], col) = d.Value(i, col);
        d = moved;
    }

    if (e.Width() > 0 && c.Width() > 0 && e.GetType() != c.GetType())
    {
        e = KvColorConversionMatrix(KvSig("Lab "), e);
        c = KvColorConversionMatrix(KvSig("Lab "), c);
    }

    auto takeEntries = [&](long from, long count, int keys)
    {
        for (long k = 0; k < count; ++k)
            for (int key = 0; key < keys; ++key)
            {
                const KvString value =
                    other.GetIndexedInfo(static_cast<IndexedInfoKey>(key), k, KvString());
                if (!value.isEmpty())
                    SetIndexedInfo(static_cast<IndexedInfoKey>(key), from + k, value);
            }
    };
    if (v.Width() == 0)
    {
        // Measurements only: SAMPLE_ID and SAMPLE_NAME come along.
        const KvMatrix merged = Appended(e, c);
        takeEntries(e.Width(), c.Width(), 2);
        e = merged;
    }
    else
    {
        const KvMatrix mergedDevice = Appended(v, d);
        const KvMatrix mergedMeasured = Appended(e, c);
        takeEntries(v.Width(), d.Width(), 3);
        v = mergedDevice;
        e = mergedMeasured;
    }
    SetMatrix(v, true);
    SetMatrix(e, true);
    StripInfo();
}
