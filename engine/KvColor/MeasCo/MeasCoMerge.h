// The black overprint step: corrects the measurements of patches in which black
// overprints other inks, by one of four ink-mixing corrections.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class MeasCoMerge : public MeasCoTool
{
public:
    MeasCoMerge();
    ~MeasCoMerge() override;

    // By mode: 0 "Merge-Black", 1 "Correct-Gray", 2 "Neutral-Black", 3 "Perfect-Black",
    // any other "Correct-Black".
    KvString GetName() const override;
    // The mode from the message's first value (any number).
    void SetParam(const KvMessage& message) override;
    // "BlackOverprintMode": "Gray" 1, "Neutral" 2, "Perfect" 3 (exact case), any other
    // value 0; any other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return true; }
    // The text of the last failure of ProcessChart, "None" without one.
    KvString GetError() const override;
    // Device and CIE data.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The corrected copy, named "<base>-Black.txt"; device data of no device type or
    // measurements of no CIE type give a plain copy. A mode outside 0..3 is error 1.
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    int GetMode() const { return fMode; }

    KV_DECLARE_CAST(MeasCoMerge, MeasCoTool)

private:
    int fMode = 0;
};
