// The correction step: averages repeated patches, corrects the single-channel ramps and
// smooths the measurements, optionally makes overprints combine subtractively, and keeps
// every lightness within the paper white. Device values are never changed.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class MeasCoCorrect : public MeasCoTool
{
public:
    // Bits of the correct mode.
    enum
    {
        kCorrectErrors = 1,
        kCorrectOverprint = 2,
    };

    MeasCoCorrect();
    ~MeasCoCorrect() override;

    KvString GetName() const override { return KvString("Correction"); }
    // The correct mode from the message's first value.
    void SetParam(const KvMessage& message) override;
    // "CorrectErrors", "CorrectOverprint" (booleans), "CorrectMode", "DeltaEMethod"
    // (integers); any other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // Device data and CIE data.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The corrected copy, named "<base>-Corrected.txt"; with info the statistics
    // "_CorrectQuality", "_CorrectAverageDelta" and "_CorrectMaxDelta".
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    long GetCorrectMode() const { return fCorrectMode; }
    long GetDeltaEMethod() const { return fDeltaEMethod; }

    // The quality of a correction from the mean and the largest change of its patches.
    static double Quality(double mean, double max);

    KV_DECLARE_CAST(MeasCoCorrect, MeasCoTool)

private:
    long fCorrectMode = kCorrectErrors | kCorrectOverprint;
    long fDeltaEMethod = 0;
};
