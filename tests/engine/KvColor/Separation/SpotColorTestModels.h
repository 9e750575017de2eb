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
