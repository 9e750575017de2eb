// The tone value correction step: rewrites the measurements of one chart as if it had
// been printed with another tone value increase (TVI). The device values stay; every
// measurement becomes what a model fitted to the chart predicts for a re-mapped device
// value. The target comes from a reference profile, manual TVI values per channel, the
// G7 or TR015 grey-balance aims, or tone values after ISO 20654.
//
// KvTVICalculator measures the TVI along the single-channel ramps of a chart.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"
#include "KvData/KvArray.h"
#include "KvMath/KvVector.h"

class KvColorLinearization;

class KvTVICalculator
{
public:
    KvTVICalculator();
    ~KvTVICalculator();

    // Measures every channel of device (RGB and CMY data as CMYK through full
    // under-colour removal): a channel whose ramp does not run from paper white to the
    // solid gets empty vectors; when no channel has one the calculator is cleared. An
    // empty matrix on either side clears it.
    void SetData(const KvMatrix& device, const KvMatrix& measured);
    bool Valid() const { return fPoints.GetCount() > 0; }
    int GetChannels() const { return fPoints.GetCount(); }
    // Nominal tone values (percent) and the TVI at them (percent); error 7 outside the
    // channels.
    KvVector GetPoints(int channel) const;
    KvVector GetDotGains(int channel) const;
    void Clear();

    // Curve i of lin from nominal to effective tone value for every measured channel
    // below lin's channel count, slopes limited to 0.01..100.
    void FitCurves(KvColorLinearization& lin) const;

private:
    KvArray<KvVector> fPoints;
    KvArray<KvVector> fGains;
};

class MeasCoToneValue : public MeasCoTool
{
public:
    enum Mode
    {
        kModeProfile = 0,
        kModeG7 = 1,
        kModeManual = 2,
        kModeTR015 = 3,
        kModeISO20654 = 4,
    };

    MeasCoToneValue();
    ~MeasCoToneValue() override;

    KvString GetName() const override { return KvString("Tone Value Correction"); }
    // "ToneValueMode" ("Profile", "G7", "Manual", "TR015", "ISO20654", exact case),
    // "ToneValueProfile" and "ToneValueParams" (one text: the last one wins),
    // "TVAlwaysUseXYZ" (boolean); any other key or mode name is error 3, and so is a
    // message.
    void SetParam(const KvString& key, const KvString& value) override;
    using MeasCoTool::SetParam;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // Exactly one chart marked, or one chart in the list, that passes CanProcessChart.
    bool CanProcess(const MeasCoData& list) override;
    // Device data other than RGB with ramps from white to solid, and CIE data.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The corrected copy, named "<base>-TVI.txt" (Profile, Manual), "<base>-G7.txt" (G7
    // and TR015) or "<base>-ISO20654.txt"; Manual targets that the chart already
    // meets give the chart back unchanged, named by its base name alone.
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    int GetMode() const { return fMode; }
    const KvString& GetParamText() const { return fParams; }
    bool GetAlwaysUseXYZ() const { return fAlwaysUseXYZ; }

    KV_DECLARE_CAST(MeasCoToneValue, MeasCoTool)

private:
    bool ManualNeedsChange(const KvColorChart& chart) const;

    KvString fParams;
    int fMode = kModeProfile;
    bool fAlwaysUseXYZ = false;
};
