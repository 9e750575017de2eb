// The correction session's chart list (MeasCoData), the abstract processing step
// (MeasCoTool) with the driver that runs a step over the charts of a list, and the
// parameter record a step may take its settings from (KvMessage).
//
// Charts in scope: with the flag all every chart; otherwise the marked charts, or every
// chart when none is marked. The step driver uses the same rule without the flag.
#pragma once

#include "KvColor/Charts/KvColorCharts.h"
#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"

class KvProgress;

// A parameter record: two long values and a text.
class KvMessage
{
public:
    KvMessage() = default;
    KvMessage(long data, long data2, const KvString& text) : fData(data), fData2(data2), fStr(text)
    {
    }

    long GetData() const { return fData; }
    long GetData2() const { return fData2; }
    KvString GetStr() const { return fStr; }

private:
    long fData = 0;
    long fData2 = 0;
    KvString fStr;
};

class MeasCoData : public KvObject
{
public:
    struct DataListEntry
    {
        KvDataBase cache; // carried by the step driver from input to output
        KvColorChart chart;
        bool marked = false;
        long id = 0;
    };

    MeasCoData();
    MeasCoData(const MeasCoData& other);
    // Copies the object name, the entries, the position and the next id.
    MeasCoData& operator=(const MeasCoData& other);
    ~MeasCoData() override;

    // index < 0: every entry (position unchanged); a valid index sets that entry and, when
    // marked, makes it the position; an index past the end does nothing.
    virtual void Mark(long index, bool marked);
    // Error 7 for an index out of range.
    virtual bool IsMarked(long index) const;
    virtual bool NoneMarked() const;
    // Iteration over the charts in scope: GetMarked(-1) is the first; a caller stops
    // when the answer equals its argument.
    virtual long GetMarked(long after) const;
    virtual long GetMarkedCount() const;
    virtual int GetCount() const;
    // A copy of chart with an empty cache and the next id; the position grows by one.
    virtual void Append(const KvColorChart& chart, bool marked);
    // A negative index removes the entry at the position; afterwards a position at or
    // beyond the old count - 1 becomes the old count - 2, removed or not.
    virtual void Remove(int index);
    // Empties the list; the position becomes -1, the name empty; the next id stays.
    virtual void Clear();
    // The empty chart for an empty list or an index past the end; a negative index is
    // the position (error 7 when that is negative too).
    virtual const KvColorChart& GetData(int index) const;
    // A negative index is the position; out of range is error 7.
    virtual KvColorChart& Chart(int index);
    virtual const KvColorChart& Chart(int index) const;
    virtual void SetPos(int position) { fPosition = position; }
    virtual int GetPos() const { return fPosition; }
    // A negative index is the position; -1 for an index past the end.
    virtual long GetID(long index) const;
    // The device ('DCS ') or CIE ('CIE ') matrix of GetData(index); empty when none.
    virtual KvMatrix GetDeviceData(int index) const;
    virtual KvMatrix GetCIEData(int index) const;
    // SetMatrix(m, true) into Chart(index): the matrix's own type decides its class.
    virtual void SetDeviceData(int index, const KvMatrix& m);
    virtual void SetCIEData(int index, const KvMatrix& m);

    // Error 7 for an index out of range.
    KvDataBase& CacheDB(int index);
    const KvDataBase& CacheDB(int index) const;

    // Consistency of the charts in scope (flag all as above).
    bool ContainsDataType(unsigned long type, bool all) const;
    bool ContainsDeviceData(bool all) const;
    bool ContainsCIEData(bool all) const;
    bool ConsistentCIEData(bool all) const;
    bool SameDeviceData(bool all, double tolerance) const;
    bool SameDeviceDataType(bool all) const;
    // At least two charts in scope, every one of them (chart 0 included) with the same
    // non-zero number of CIE columns.
    bool SameChartSize(bool all) const;

    // The entry as a whole (the step driver copies caches with it).
    const DataListEntry& Entry(int index) const;
    DataListEntry& Entry(int index);

    // Stands for a missing chart.
    static const KvColorChart& EmptyData();

    KV_DECLARE_CAST(MeasCoData, KvObject)

private:
    bool InScope(int index, bool all) const;

    KvArray<DataListEntry> fEntries;
    int fPosition = -1;
    long fNextID = 0;
};

class MeasCoTool : public KvObject
{
public:
    MeasCoTool();
    ~MeasCoTool() override;

    // The step's display name.
    KvString GetName() const override = 0;
    // The base refuses a message: error 3.
    virtual void SetParam(const KvMessage& message);
    // Each step stores the settings it knows; any other key is error 3.
    virtual void SetParam(const KvString& key, const KvString& value) = 0;
    virtual KvString GetParam(const KvString& key) const;
    virtual bool IsValid() const = 0;
    virtual KvString GetError() const = 0;
    // Some chart in scope passes CanProcessChart.
    virtual bool CanProcess(const MeasCoData& list);
    // The charts in scope have one device type and all pass CanProcessChart.
    virtual bool CanProcessHasSameDCS(const MeasCoData& list);
    virtual bool CanProcessChart(const KvColorChart& chart);
    // The step driver: ProcessChart on every chart in scope that passes CanProcessChart,
    // measurements of a polar type in their Cartesian form where the step computes on
    // colours (MeasCoCartesianChart below).
    virtual MeasCoData DoProcess(const MeasCoData& list, KvProgress* progress);
    // Whether ProcessChart computes on the colours (the base: yes); a step that only
    // passes them on (saving) gets them as they are.
    virtual bool ComputesOnColours() const { return true; }
    // The base is error 1.
    virtual KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                                      KvProgress* progress);

    KV_DECLARE_CAST(MeasCoTool, KvObject)

protected:
    KvString fError;
};

// A copy of chart with m as its only measurement: m replaces every matrix of its class
// (SetMatrix with replaceClass), and a measurement of another kind that would stay beside
// it (Lab values beside new spectra, say) goes too, so that no stale data remain.
KvColorChart MeasCoReplaceMeasurement(const KvColorChart& chart, const KvMatrix& m);

// Measurements of a polar type (LCh, LCh-uv, JCh, Lcsh) hold a hue angle, which no
// average, smoothing or correction may treat as a number on a line (hue 358 and 2 would
// average to 180). The steps work on the Cartesian form (Lab, Luv, Jab, Lcs) and hand
// back the polar type they were given: MeasCoCartesian converts a matrix (others pass
// unchanged; error 10 when there is no conversion); MeasCoCartesianChart the chart's
// measurement, setting polar to the type it replaced (0: none); MeasCoPolarChart turns
// a chart's measurement of that Cartesian type back into polar. The step driver
// (MeasCoTool::DoProcess) runs every chart's step between the two.
KvMatrix MeasCoCartesian(const KvMatrix& m);
KvColorChart MeasCoCartesianChart(const KvColorChart& chart, unsigned long& polar);
KvColorChart MeasCoPolarChart(const KvColorChart& chart, unsigned long polar);

// A chart name taken from file contents made safe to be part of a file name: path
// separators, control characters and a leading dot become '_', and the text is cut to
// 200 bytes.
KvString MeasCoSafeName(const KvString& name);
