/*
 * Keeps a list of colour charts with a mark, an id and a cache each, and runs a correction step
 * over them. Queries and steps share one scope rule: the marked charts count, or the whole list if
 * none is marked. DoProcess takes each accepted chart through conversion of polar measurements to
 * Cartesian, the step's ProcessChart and conversion back, and gathers the results in a new list in
 * the same order. The free functions at the end swap a chart's measurements, do these conversions
 * and make names fit for files.
 */
#include "KvColor/MeasCo/MeasCoTool.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvMath/KvStatistic.h"
#include "KvSystem/KvForkLocks.h"
#include "KvTools/KvProgress.h"

namespace
{
// The line is a parameter because __LINE__ has to expand at the caller; inside this function it
// would give the same number for each error.
[[noreturn]] void Fail(unsigned long code, const char* message, int line)
{
    throw KvError(code, message, __FILE__, line);
}
} // namespace

// ---------------------------------------------------------------------------------
// MeasCoData

MeasCoData::MeasCoData() = default;

// Position and id counter are copied too, so a copy has the same current chart and continues the
// numbering. The members are listed by hand here and in operator=, so a new one must be added to
// both.
MeasCoData::MeasCoData(const MeasCoData& other)
    : KvObject(other), fEntries(other.fEntries), fPosition(other.fPosition), fNextID(other.fNextID)
{
}

MeasCoData& MeasCoData::operator=(const MeasCoData& other)
{
    if (this == &other) return *this;
    KvObject::operator=(other);
    fEntries = other.fEntries;
    fPosition = other.fPosition;
    fNextID = other.fNextID;
    return *this;
}

MeasCoData::~MeasCoData() = default;

const KvColorChart& MeasCoData::EmptyData()
{
    // Created on first use and not deleted, so references handed out by GetData stay valid even
    // while other statics are destroyed at exit.
    static const KvColorChart* empty = new KvColorChart;
    return *empty;
}
namespace
{
const bool kEmptyDataBeforeFork = KvRegisterForkStatic([] { (void)MeasCoData::EmptyData(); });
} // namespace

// A negative index marks or unmarks the whole list and leaves the current position alone. An index
// past the end is ignored, while IsMarked raises error 7 for it. Marking a single chart also makes
// it the current one; unmarking does not.
void MeasCoData::Mark(long index, bool marked)
{
    if (index < 0)
    {
        for (int i = 0; i < fEntries.GetCount(); ++i)
            fEntries[i].marked = marked;
        return;
    }
    if (index >= fEntries.GetCount()) return;
    fEntries[static_cast<int>(index)].marked = marked;
    if (marked) fPosition = static_cast<int>(index);
}

bool MeasCoData::IsMarked(long index) const
{
    if (index < 0 || index >= fEntries.GetCount()) Fail(7, "no chart at this index", __LINE__);
    return fEntries[static_cast<int>(index)].marked;
}

bool MeasCoData::NoneMarked() const
{
    return GetMarkedCount() < 1;
}

// Steps through the charts in scope: start with -1 and pass each result back in. Getting the same
// value back means there is no further one. With charts 1 and 3 of four marked, the calls give 1,
// 3, 3. With none marked it walks through all indices.
long MeasCoData::GetMarked(long after) const
{
    const long count = fEntries.GetCount();
    if (NoneMarked()) return after + 1 < count ? after + 1 : after;
    if (after >= count) return 0;
    for (long i = after + 1; i < count; ++i)
        if (fEntries[static_cast<int>(i)].marked) return i;
    return after;
}

long MeasCoData::GetMarkedCount() const
{
    long n = 0;
    for (int i = 0; i < fEntries.GetCount(); ++i)
        if (fEntries[i].marked) ++n;
    return n;
}

int MeasCoData::GetCount() const
{
    return fEntries.GetCount();
}

void MeasCoData::Append(const KvColorChart& chart, bool marked)
{
    DataListEntry entry;
    entry.chart = chart;
    entry.marked = marked;
    entry.id = fNextID++;
    fEntries.AddBack(entry);
    ++fPosition;
}

// A negative index removes the current chart.
void MeasCoData::Remove(int index)
{
    const int count = fEntries.GetCount();
    if (index < count)
    {
        const int at = index < 0 ? fPosition : index;
        if (at >= 0 && at < count) fEntries.Remove(at);
    }
    // Keeps the position inside the shortened list: with three charts and position 2 it becomes 1,
    // and removing the only chart gives -1, which means no current chart.
    if (fPosition >= count - 1) fPosition = count - 2;
}

// The id counter keeps running, so charts appended later do not reuse an id from before the clear.
void MeasCoData::Clear()
{
    fEntries.Clear();
    fPosition = -1;
    SetName(KvString());
}

// The lenient reader: an empty list or an index past the end gives the shared empty chart. Entry
// and Chart raise error 7 in these cases. A negative index means the current chart here as well.
const KvColorChart& MeasCoData::GetData(int index) const
{
    const int count = fEntries.GetCount();
    if (count == 0) return EmptyData();
    if (index < 0)
    {
        if (fPosition < 0) Fail(7, "no current chart", __LINE__);
        index = fPosition;
    }
    if (index >= count) return EmptyData();
    return fEntries[index].chart;
}

const MeasCoData::DataListEntry& MeasCoData::Entry(int index) const
{
    if (index < 0) index = fPosition;
    if (index < 0 || index >= fEntries.GetCount()) Fail(7, "no chart at this index", __LINE__);
    return fEntries[index];
}

MeasCoData::DataListEntry& MeasCoData::Entry(int index)
{
    if (index < 0) index = fPosition;
    if (index < 0 || index >= fEntries.GetCount()) Fail(7, "no chart at this index", __LINE__);
    return fEntries[index];
}

KvColorChart& MeasCoData::Chart(int index)
{
    return Entry(index).chart;
}

const KvColorChart& MeasCoData::Chart(int index) const
{
    return Entry(index).chart;
}

long MeasCoData::GetID(long index) const
{
    if (index < 0)
    {
        if (fPosition < 0) return -1;
        index = fPosition;
    }
    if (index >= fEntries.GetCount()) return -1;
    return fEntries[static_cast<int>(index)].id;
}

KvMatrix MeasCoData::GetDeviceData(int index) const
{
    return GetData(index).GetMatrix(kDCS);
}

KvMatrix MeasCoData::GetCIEData(int index) const
{
    return GetData(index).GetMatrix(kCIE);
}

// The matrix is passed on without a check that it holds device data. An index past the end is
// error 7, raised by Entry before anything changes.
void MeasCoData::SetDeviceData(int index, const KvMatrix& m)
{
    Chart(index).SetMatrix(m, true);
}

void MeasCoData::SetCIEData(int index, const KvMatrix& m)
{
    Chart(index).SetMatrix(m, true);
}

// Unlike Entry, a negative index is an error here and does not stand for the current chart.
KvDataBase& MeasCoData::CacheDB(int index)
{
    if (index < 0 || index >= fEntries.GetCount()) Fail(7, "no chart at this index", __LINE__);
    return fEntries[index].cache;
}

const KvDataBase& MeasCoData::CacheDB(int index) const
{
    if (index < 0 || index >= fEntries.GetCount()) Fail(7, "no chart at this index", __LINE__);
    return fEntries[index].cache;
}

// Reads the mark without a range check, so callers must pass an index inside the list.
bool MeasCoData::InScope(int index, bool all) const
{
    return all || NoneMarked() || fEntries[index].marked;
}

// One match in scope is enough. Beside an exact type, kDCS and kCIE work as wildcards for
// non-empty device or CIE data of whatever type.
bool MeasCoData::ContainsDataType(unsigned long type, bool all) const
{
    for (int i = 0; i < fEntries.GetCount(); ++i)
    {
        if (!InScope(i, all)) continue;
        const KvMatrix device = GetDeviceData(i);
        const KvMatrix cie = GetCIEData(i);
        if (device.GetType() == type || cie.GetType() == type) return true;
        if (type == kDCS && device.Width() > 0) return true;
        if (type == kCIE && cie.Width() > 0) return true;
    }
    return false;
}

// Here each chart in scope must have device data, so a single chart without it makes the answer
// false.
bool MeasCoData::ContainsDeviceData(bool all) const
{
    if (fEntries.GetCount() == 0) return false;
    for (int i = 0; i < fEntries.GetCount(); ++i)
        if (InScope(i, all) && GetDeviceData(i).Width() <= 0) return false;
    return true;
}

bool MeasCoData::ContainsCIEData(bool all) const
{
    if (fEntries.GetCount() == 0) return false;
    for (int i = 0; i < fEntries.GetCount(); ++i)
        if (InScope(i, all) && GetCIEData(i).Width() <= 0) return false;
    return true;
}

// Compares only whether the data is in a CIE space, not which one, so a Lab chart and an XYZ chart
// count as consistent.
bool MeasCoData::ConsistentCIEData(bool all) const
{
    if (fEntries.GetCount() == 0) return false;
    const long reference = all ? 0 : GetMarked(-1);
    const bool cie = KvColorType::IsCIESpace(GetCIEData(static_cast<int>(reference)).GetType());
    for (int i = 0; i < fEntries.GetCount(); ++i)
        if (InScope(i, all) && KvColorType::IsCIESpace(GetCIEData(i).GetType()) != cie)
            return false;
    return true;
}

bool MeasCoData::SameDeviceData(bool all, double tolerance) const
{
    bool haveFirst = false;
    KvMatrix first;
    for (int i = 0; i < fEntries.GetCount(); ++i)
    {
        if (!InScope(i, all)) continue;
        const KvMatrix device = GetDeviceData(i);
        if (device.Width() <= 0) return false;
        if (!haveFirst)
        {
            first = device;
            haveFirst = true;
            continue;
        }
        // Compared with the first chart, not the previous one, so small differences within the
        // tolerance cannot add up along the list.
        if (device.GetType() != first.GetType() || !KvMatrixEqual(first, device, tolerance))
            return false;
    }
    return haveFirst;
}

bool MeasCoData::SameDeviceDataType(bool all) const
{
    bool haveFirst = false;
    unsigned long type = 0;
    for (int i = 0; i < fEntries.GetCount(); ++i)
    {
        if (!InScope(i, all)) continue;
        const KvMatrix device = GetDeviceData(i);
        if (!haveFirst)
        {
            type = device.GetType();
            // Only the first chart needs this test: a later chart of type 0 already differs from
            // the stored type.
            if (type == 0) return false;
            haveFirst = true;
        }
        else if (device.GetType() != type)
            return false;
    }
    return haveFirst;
}

bool MeasCoData::SameChartSize(bool all) const
{
    // Every chart in scope counts, chart 0 included, so that no caller is handed charts
    // of different sizes.
    int charts = 0;
    int width = 0;
    for (int i = 0; i < fEntries.GetCount(); ++i)
    {
        if (!InScope(i, all)) continue;
        const int w = GetCIEData(i).Width();
        if (charts == 0)
            width = w;
        else if (w != width)
            return false;
        ++charts;
    }
    // A single chart gives false here, whereas SameDeviceData accepts one.
    return charts >= 2 && width != 0;
}

// ---------------------------------------------------------------------------------
// MeasCoTool

MeasCoTool::MeasCoTool() = default;
MeasCoTool::~MeasCoTool() = default;

void MeasCoTool::SetParam(const KvMessage&)
{
    Fail(3, "this step takes no message", __LINE__);
}

KvString MeasCoTool::GetParam(const KvString&) const
{
    return KvString();
}

// One suitable chart in scope is enough, since DoProcess passes the others through unchanged.
bool MeasCoTool::CanProcess(const MeasCoData& list)
{
    if (list.GetCount() == 0) return false;
    const bool none = list.NoneMarked();
    for (int i = 0; i < list.GetCount(); ++i)
        if ((none || list.IsMarked(i)) && CanProcessChart(list.GetData(i))) return true;
    return false;
}

// The strict variant: all charts in scope must share one device type and pass CanProcessChart. It
// suits steps that need the charts together.
bool MeasCoTool::CanProcessHasSameDCS(const MeasCoData& list)
{
    if (list.GetCount() == 0) return false;
    const bool none = list.NoneMarked();
    const int first = none ? 0 : static_cast<int>(list.GetMarked(-1));
    unsigned long previous = list.GetDeviceData(first).GetType();
    for (int i = 0; i < list.GetCount(); ++i)
    {
        if (!none && !list.IsMarked(i)) continue;
        const unsigned long type = list.GetDeviceData(i).GetType();
        if (type != previous) return false;
        if (!CanProcessChart(list.GetData(i))) return false;
        previous = type;
    }
    return true;
}

bool MeasCoTool::CanProcessChart(const KvColorChart&)
{
    return true;
}

MeasCoData MeasCoTool::DoProcess(const MeasCoData& list, KvProgress* progress)
{
    MeasCoData result;
    const bool none = list.NoneMarked();
    const long n = none ? list.GetCount() : list.GetMarkedCount();
    // Each processed chart gets an equal part of the progress range: with four marked charts the
    // second one reports from 0.25 to 0.5. Charts that are passed through do not advance it.
    const double share = n > 0 ? 1.0 / static_cast<double>(n) : 1.0;
    double start = 0.0;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const MeasCoData::DataListEntry& in = list.Entry(i);
        if ((none || in.marked) && CanProcessChart(in.chart))
        {
            KvSubProgress sub(progress, start, start + share);
            // Without a caller's progress the step gets none either.
            unsigned long polar = 0;
            // Steps that compute on colours get Cartesian values, because arithmetic on hue angles
            // fails at the wrap: the mean of 350 and 10 degrees would be 180 instead of 0. If
            // nothing was converted, polar stays 0 and the way back does nothing.
            const KvColorChart cartesian =
                ComputesOnColours() ? MeasCoCartesianChart(in.chart, polar) : in.chart;
            result.Append(MeasCoPolarChart(ProcessChart(cartesian, nullptr,
                                                        progress != nullptr ? &sub : nullptr),
                                           polar),
                          in.marked);
            start += share;
        }
        else
            result.Append(in.chart, false);
        // Both branches append exactly one chart, so entry i of the result belongs to entry i of
        // the input. Appending conditionally would break this pairing.
        result.Entry(i).cache = in.cache;
    }
    return result;
}

// CanProcessChart accepts all charts by default, so a step run through DoProcess must override
// this method or it ends in error 1.
KvColorChart MeasCoTool::ProcessChart(const KvColorChart&, KvDataBase*, KvProgress*)
{
    Fail(1, "this step does not process single charts", __LINE__);
}

namespace
{
bool IsMeasurement(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type);
}
} // namespace

// Makes m the only measurement in the chart. If a CMYK chart holds spectral and Lab data and gets
// new Lab values, the spectral data would still describe the old colours, so the chart is rebuilt
// from its name, info, other matrices and file spec without it.
KvColorChart MeasCoReplaceMeasurement(const KvColorChart& chart, const KvMatrix& m)
{
    KvColorChart out(chart);
    out.SetMatrix(m, true);
    bool stale = false;
    for (const KvMatrix& other : out.GetMatrices())
        if (other.GetType() != m.GetType() && IsMeasurement(other.GetType())) stale = true;
    if (!stale) return out;
    KvColorChart rebuilt;
    rebuilt.SetName(chart.GetName());
    rebuilt.MergeInfoDB(chart.GetDB());
    for (const KvMatrix& other : chart.GetMatrices())
        if (!IsMeasurement(other.GetType())) rebuilt.SetMatrix(other, false);
    rebuilt.SetMatrix(m, false);
    rebuilt.SetFileSpec(chart.GetFileSpec());
    return rebuilt;
}

KvMatrix MeasCoCartesian(const KvMatrix& m)
{
    const unsigned long type = m.GetType();
    if (!KvColorType::IsCIESpace(type) || m.Width() < 1) return m;
    const unsigned long cartesian = KvColorType::GetCartesianSystem(type, type);
    if (cartesian == type) return m;
    const KvMatrix out = KvColorConversionMatrix(cartesian, m);
    // A failed conversion shows in a wrong width or type; stopping here keeps a step from
    // computing on polar values as if they were Cartesian.
    if (out.Width() != m.Width() || out.GetType() != cartesian)
        Fail(10,
             (KvString("measurements typed '") + KvColorType::GetName(type) +
              "' have no Cartesian form to work in")
                 .c_str(),
             __LINE__);
    return out;
}

KvColorChart MeasCoCartesianChart(const KvColorChart& chart, unsigned long& polar)
{
    // Tells the caller what to hand to MeasCoPolarChart later: 0 if the chart came back as it was,
    // otherwise the original polar type.
    polar = 0;
    const KvMatrix m = chart.GetMatrix(kCIE);
    const KvMatrix cartesian = MeasCoCartesian(m);
    if (cartesian.GetType() == m.GetType()) return chart;
    polar = m.GetType();
    return MeasCoReplaceMeasurement(chart, cartesian);
}

// Converts back only if the step left the data in the Cartesian partner of the polar type. A step
// that changed to another space keeps its result, and a failed conversion returns the Cartesian
// chart instead of raising an error.
KvColorChart MeasCoPolarChart(const KvColorChart& chart, unsigned long polar)
{
    if (polar == 0 || KvColorType::GetCartesianSystem(polar, polar) == polar) return chart;
    const KvMatrix m = chart.GetMatrix(kCIE);
    if (m.Width() < 1 || m.GetType() != KvColorType::GetCartesianSystem(polar, 0)) return chart;
    const KvMatrix back = KvColorConversionMatrix(polar, m);
    if (back.Width() != m.Width() || back.GetType() != polar) return chart;
    return MeasCoReplaceMeasurement(chart, back);
}

KvString MeasCoSafeName(const KvString& name)
{
    KvString out = name;
    const long n = out.length();
    for (long i = 0; i < n; ++i)
    {
        // Without the cast, bytes of UTF-8 characters would be negative where char is signed and
        // would be replaced as control characters. Only a leading dot is replaced, so "../a"
        // becomes "_._a".
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || (i == 0 && c == '.')) out[i] = '_';
    }
    const long limit = 200;
    if (n > limit)
    {
        // The limit counts bytes. If a three-byte character occupies bytes 199 to 201, byte 200 is
        // a continuation, so the cut moves to 199 and the whole character is dropped.
        long cut = limit;
        // Cut before a UTF-8 continuation byte, never inside a character.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out = out.substr(0, cut);
    }
    return out;
}
