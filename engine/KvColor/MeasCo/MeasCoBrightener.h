// The brightener step: removes a part of the effect of optical brighteners from the
// measurements, relative to the chart's measured paper white.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class MeasCoBrightener : public MeasCoTool
{
public:
    // amount: the share of the brightener effect removed (1 removes it fully).
    explicit MeasCoBrightener(double amount = 1.0);
    ~MeasCoBrightener() override;

    KvString GetName() const override { return KvString("Brightener"); }
    // The amount in percent from the message's first value.
    void SetParam(const KvMessage& message) override;
    // "BrightenerAmount" in percent (a decimal comma is read too); any other key is
    // error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // CIE data.
    bool CanProcessChart(const KvColorChart& chart) override;
    // The corrected copy, named "<base>-Brightener.txt"; measurements of no CIE or
    // spectral type give a plain copy.
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;

    double GetAmount() const { return fAmount; }

    KV_DECLARE_CAST(MeasCoBrightener, MeasCoTool)

private:
    double fAmount;
};
