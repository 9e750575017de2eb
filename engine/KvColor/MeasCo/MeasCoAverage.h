// The averaging step: several measurements of one chart (prints measured more than
// once) become one chart whose CIE data are the patch-by-patch average of theirs.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class MeasCoAverage : public MeasCoTool
{
public:
    MeasCoAverage();
    ~MeasCoAverage() override;

    // By mode: 1 "Average (Arithmetic)", 2 "Average (Median)", 3 "Average (Weighted)",
    // any other "Average".
    KvString GetName() const override;
    void SetParam(const KvMessage& message) override;
    // "AveragingMode" (integer); any other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // At least two charts in scope, with CIE data of one patch count and, when every
    // chart has device data, equal device values of one type.
    bool CanProcess(const MeasCoData& list) override;
    // The charts not in scope (unmarked), then the averaged chart (marked).
    MeasCoData DoProcess(const MeasCoData& list, KvProgress* progress) override;

    int GetMode() const { return fMode; }

    KV_DECLARE_CAST(MeasCoAverage, MeasCoTool)

private:
    int fMode = 0;
};
