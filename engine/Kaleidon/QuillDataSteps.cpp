// The calculator's slots of the measurement data preparation: each step is the one of
// QuillDataPreparation, reading the calculator's options; the chain runs through the
// slots, so that a calculator that replaces a step changes the chain.
#include "Kaleidon/QuillDataPreparation.h"
#include "Kaleidon/QuillProfiler.h"

namespace
{

// The preparation steps on the calculator's options, read as the calculator reads them.
class CalculatorOptions : public QuillDataPreparation
{
public:
    explicit CalculatorOptions(QuillProfiler& profiler) : fProfiler(profiler) {}
    KvString GetOption(const KvString& key, const KvString& defaultValue) const override
    {
        return fProfiler.GetOption(key, defaultValue, false);
    }

protected:
    QuillProfiler& fProfiler;
};

// The chain with every step taken from the calculator's slots.
class CalculatorChain : public CalculatorOptions
{
public:
    using CalculatorOptions::CalculatorOptions;
    int GetAdaptation(const KvString& key, int defaultValue) const override
    {
        return fProfiler.GetAdaptation(key, defaultValue);
    }
    void ProcessBrightenerCorrection(KvMatrix& dcs, KvMatrix& pcs) override
    {
        fProfiler.ProcessBrightenerCorrection(dcs, pcs);
    }
    void ProcessMeasurementCorrection(KvMatrix& dcs, KvMatrix& pcs, KvProgress* progress) override
    {
        fProfiler.ProcessMeasurementCorrection(dcs, pcs, progress);
    }
    void ProcessWhiteCorrection(KvMatrix& dcs, KvMatrix& pcs) override
    {
        fProfiler.ProcessWhiteCorrection(dcs, pcs);
    }
    void ProcessAdaptation(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation) override
    {
        fProfiler.ProcessAdaptation(dcs, pcs, adaptation);
    }
    void ProcessGamutCompression(KvMatrix& dcs, KvMatrix& pcs) override
    {
        fProfiler.ProcessGamutCompression(dcs, pcs);
    }
};

} // namespace

int QuillProfiler::GetAdaptation(const KvString& key, int defaultValue)
{
    return CalculatorOptions(*this).GetAdaptation(key, defaultValue);
}

void QuillProfiler::ProcessBrightenerCorrection(KvMatrix& dcs, KvMatrix& pcs)
{
    CalculatorOptions(*this).ProcessBrightenerCorrection(dcs, pcs);
}

void QuillProfiler::ProcessMeasurementCorrection(KvMatrix& dcs, KvMatrix& pcs,
                                                 KvProgress* progress)
{
    CalculatorOptions(*this).ProcessMeasurementCorrection(dcs, pcs, progress);
}

void QuillProfiler::ProcessWhiteCorrection(KvMatrix& dcs, KvMatrix& pcs)
{
    CalculatorOptions(*this).ProcessWhiteCorrection(dcs, pcs);
}

void QuillProfiler::ProcessAdaptation(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation)
{
    CalculatorOptions(*this).ProcessAdaptation(dcs, pcs, adaptation);
}

void QuillProfiler::ProcessGamutCompression(KvMatrix& dcs, KvMatrix& pcs)
{
    CalculatorOptions(*this).ProcessGamutCompression(dcs, pcs);
}

void QuillProfiler::ProcessDataOptions(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation,
                                       KvProgress* progress)
{
    CalculatorChain(*this).ProcessDataOptions(dcs, pcs, adaptation, progress);
}

void QuillProfiler::CheckWhiteCorrection()
{
    CalculatorOptions(*this).CheckWhiteCorrection(mDCSData, mPCSData);
}
