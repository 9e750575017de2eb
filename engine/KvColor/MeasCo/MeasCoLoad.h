// The load step: brings measurement data into a chart list from a data text, from a
// chart file of any kind the chart reader knows, from a CxF3 document (also inside an
// ICC profile or an XML file) for one measurement condition or all of them, and from an
// MMD file that embeds several charts. Every chart added keeps one device and one
// measurement matrix, may be brought into the patch order of a known reference chart,
// and XYZ on the 0..100 scale becomes Lab.
#pragma once

#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/MeasCo/MeasCoTool.h"
#include "KvIO/KvFileSpec.h"

class MeasCoLoad : public MeasCoTool
{
public:
    MeasCoLoad();
    ~MeasCoLoad() override;

    KvString GetName() const override { return KvString("Load Data"); }
    void SetParam(const KvMessage& message) override;
    // "AddData", "AddFile", "AutoReorder", "ColorSpec", "MarkFile"; any other key is
    // error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    // "ColorSpecs" and "MeasConds": the conditions of a loaded CxF3 document.
    KvString GetParam(const KvString& key) const override;
    bool IsValid() const override;
    KvString GetError() const override { return fError; }
    bool CanProcess(const MeasCoData&) override { return true; }
    MeasCoData DoProcess(const MeasCoData& list, KvProgress* progress) override;

    virtual MeasCoData DoProcessMMD(const MeasCoData& list, KvProgress* progress);
    // PDF files go through the chart reader: error 1.
    virtual MeasCoData DoProcessPDF(const MeasCoData& list, KvProgress* progress);
    virtual MeasCoData DoProcessCxF(const MeasCoData& list, KvProgress* progress);
    // A copy of list with the prepared chart appended (unmarked). A chart without any
    // matrix: error 32 for an ICC profile file, else error 19.
    virtual MeasCoData DoProcessChart(const MeasCoData& list, const KvColorChart& chart);
    virtual KvColorChart DoProcessCxFWithColorSpec(const KvString& condition, KvProgress* progress);

    KV_DECLARE_CAST(MeasCoLoad, MeasCoTool)

private:
    // The CxF3 chart of one condition text, named after the file and the condition.
    KvColorChart CxFChart(const KvString& condition, KvProgress* progress);

    KvFileSpec fFile;
    KvString fData;
    KvString fColorSpec;
    bool fAutoReorder = true;
    bool fMarkFile = false;
    KvCxFReader fReader;
};

// The largest MMD file read, as for text chart files.
constexpr long kMeasCoMaxMMDBytes = 256L * 1024 * 1024;
