// The rescale step: carries a chart's measurements over to the patches of another chart
// layout. The reference device values come from a chart text, a predefined chart, a
// chart file of the resources or a custom wedge, or are chosen from the chart's size
// ("Auto"). When every reference colour was measured the patches are only reordered;
// otherwise a device model fitted to the chart (or a reference profile pulled onto it)
// predicts the measurements of the reference colours.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class MeasCoRescale : public MeasCoTool
{
public:
    MeasCoRescale();
    ~MeasCoRescale() override;

    KvString GetName() const override { return KvString("Rescale"); }
    // "RescaleData", "RescaleFile", "RescaleProfile"; any other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    using MeasCoTool::SetParam;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // The charts in scope share one device type and all pass CanProcessChart.
    bool CanProcess(const MeasCoData& list) override;
    // Device and CIE data; with "Auto" more than 1000 CMYK or 100 RGB patches.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The rescaled chart, named "<base>-Rescaled.txt".
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    // The reference device values of the stored data, predefined chart name or chart
    // file; rowLength receives its strip size (0 when it has none). Empty when nothing
    // is set. A chart file name with a folder or ".." is error 3: it names a file in
    // the resources (or, as a custom wedge, the documents) folder only.
    KvMatrix GetReferenceColors(int& rowLength) const;

    // The postfix that marks a custom wedge name.
    static const char* CustomPostfix();

    KV_DECLARE_CAST(MeasCoRescale, MeasCoTool)

private:
    KvString fData;
    KvString fFile;
    KvString fProfile;
};
