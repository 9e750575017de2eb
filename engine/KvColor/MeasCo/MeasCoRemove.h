// The redundancy removal step: patches measured more than once (equal device values)
// get one average of their measurements; on request the repeats leave the chart.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class MeasCoRemove : public MeasCoTool
{
public:
    MeasCoRemove();
    ~MeasCoRemove() override;

    KvString GetName() const override { return KvString("Redundancies"); }
    // Averaging mode from the first value, remove flag from the second.
    void SetParam(const KvMessage& message) override;
    // "RedundancyMode", "DeltaEMethod" (integers), "RedundancyRemove" (boolean); any
    // other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // CIE data and device values to compare them by.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The processed copy, named "<base>-RemovedRedundancies.txt", with the info
    // ".RedundanciesRemoved" = "true"; with info the statistics "_RedundancyQuality",
    // "_RedundancyCount", "_RedundancyGroupCount", "_RedundancyAverageDelta" and
    // "_RedundancyMaxDelta". A chart without device values, or with another number of
    // device values than measurements, cannot tell its repeats: error 59 / 23.
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    int GetAveragingMode() const { return fMode; }
    bool GetRemove() const { return fRemove; }

    // The quality of the averaging from the largest change of a patch.
    static double Quality(double max);

    KV_DECLARE_CAST(MeasCoRemove, MeasCoTool)

private:
    int fMode = 0;
    bool fRemove = false;
    int fDeltaEMethod = 0;
};
