// The smoothing step: the measurements of each chart smoothed through a device model,
// blended with the measured colours by an amount; colours near paper white can be kept
// as measured, with the smoothing fading in above them.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class KvMatrix;

class MeasCoSmooth : public MeasCoTool
{
public:
    MeasCoSmooth();
    ~MeasCoSmooth() override;

    KvString GetName() const override { return KvString("Smooth"); }
    // Amount in percent from the first value, the minimum patch count from the second,
    // and "ProtectLights" (a fraction) from the data-base text, whose errors are
    // ignored.
    void SetParam(const KvMessage& message) override;
    // "SmoothAmount", "SmoothProtectLights" (percent), "SmoothMinPatches",
    // "DeltaEMethod" (integers); any other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // Device and CIE data of at least the minimum patch count.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The smoothed copy, named "<base>-Smoothed.txt"; with info the statistics
    // "_SmoothQuality", "_SmoothAverageDelta" and "_SmoothMaxDelta".
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    // The smoothed colours S blended back to the unsmoothed U near paper white: weight 0
    // within the light protection p of white (distance in device values over the type's
    // range), rising to 1 at f p with f = 1 + max(0.5, 0.05 / p).
    virtual KvMatrix ProtectLights(const KvMatrix& device, const KvMatrix& smoothed,
                                   const KvMatrix& unsmoothed) const;

    // The weight of the smoothed colour at relative distance l from white.
    static double LightWeight(double l, double protection);
    // The quality of a smoothing from the mean and the largest change of its patches.
    static double Quality(double mean, double max);

    int GetMinPatches() const { return fMinPatches; }
    double GetAmount() const { return fAmount; }
    double GetProtectLights() const { return fProtectLights; }
    int GetDeltaEMethod() const { return fDeltaEMethod; }

    KV_DECLARE_CAST(MeasCoSmooth, MeasCoTool)

private:
    int fMinPatches = 1;
    double fAmount = 1.0;
    double fProtectLights = 0.0;
    int fDeltaEMethod = 0;
};
