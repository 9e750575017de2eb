// The white correction step: moves the measurements of one chart so that its measured
// paper white becomes a given white, keeping or zeroing the black point (the same print
// on another paper, say).
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"
#include "KvMath/KvVector.h"

class MeasCoWhite : public MeasCoTool
{
public:
    // Paper-relative mode with the D50 white as the target.
    MeasCoWhite();
    ~MeasCoWhite() override;

    KvString GetName() const override { return KvString("White Correction"); }
    // "WhiteColor" (a Lab colour in text form), "WhiteMode" (an integer, checked when a
    // chart is processed); any other key is error 3. A message is error 3 too.
    void SetParam(const KvString& key, const KvString& value) override;
    using MeasCoTool::SetParam;
    // The target white has a colour type.
    bool IsValid() const override;
    KvString GetError() const override { return fError; }
    // Exactly one chart marked, or one chart in the list, that passes CanProcessChart.
    bool CanProcess(const MeasCoData& list) override;
    // CIE data that are no emission spectra.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The corrected copy, named "<base>-White.txt"; measurements of no CIE type give a
    // plain copy. Mode 0 maps paper-relative, 1 maps black and white, 2 maps white with
    // a zero black; any other mode is error 3.
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    int GetMode() const { return fMode; }
    const KvVector& GetWhite() const { return fWhite; }

    KV_DECLARE_CAST(MeasCoWhite, MeasCoTool)

private:
    int fMode = 0;
    KvVector fWhite;
};
