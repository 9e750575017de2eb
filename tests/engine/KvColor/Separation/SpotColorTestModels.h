// Small analytic device models for the spot-colour tests.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace spottest
{
// CMYK to Lab: each ink absorbs mostly in its own third of the spectrum (R, G, B), the
// reflectances multiply, and the result is read through the engine's RGB model.
class CMYKToLab : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return 'CMYK'; }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    KvVector Transform(const KvVector& x) override
    {
        const double c = x[0] / 100, m = x[1] / 100, y = x[2] / 100, k = x[3] / 100;
        const double r = (1 - 0.85 * c) * (1 - 0.15 * m) * (1 - 0.05 * y) * (1 - 0.9 * k);
        const double g = (1 - 0.25 * c) * (1 - 0.85 * m) * (1 - 0.10 * y) * (1 - 0.9 * k);
        const double b = (1 - 0.10 * c) * (1 - 0.20 * m) * (1 - 0.85 * y) * (1 - 0.9 * k);
        return KvColorConversion('Lab ', KvVector(3, 'RGB ', 255 * r, 255 * g, 255 * b));
    }
    ~CMYKToLab() override = default;
};
} // namespace spottest

#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvData/KvSmartPtr.h"

namespace spottest
{
// Lab to CMYK for the CMYKToLab model: C, M and Y searched, black left at 0.
class LabToCMY0 : public KvTrafo
{
public:
    LabToCMY0()
    {
        fModel.Set(new CMYKToLab(), true);
        fInverse.Set(new KvInvColorTrafoChannels(), true);
        fInverse->SetRefTrafo(fModel.Get(), false);
        for (int i = 0; i < 3; ++i)
            fInverse->AddVariableChannel(i);
    }
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetSrcType() const override { return 'Lab '; }
    unsigned long GetDstType(unsigned long) const override { return 'CMYK'; }
    KvVector Transform(const KvVector& lab) override
    {
        const KvVector start(4, 'CMYK', 20.0, 20.0, 20.0, 0.0);
        fInverse->SetRefVector(start);
        fInverse->SetStartColor(start);
        return fInverse->Transform(lab);
    }

private:
    KvSmartPtr<KvTrafo> fModel;
    KvSmartPtr<KvInvColorTrafoChannels> fInverse;
};
} // namespace spottest
