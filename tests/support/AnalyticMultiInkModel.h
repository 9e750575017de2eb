// A multi-ink printer for the tests: the analytic CMYK printer of AnalyticDeviceModels.h
// for channels 0..3, each further ink an independent filter over it: ink e at fraction x
// multiplies X, Y and Z by 1 - x (1 - tau_e). The default inks are an orange, a green
// and a violet, each far beyond the chroma the CMY overprints reach at its hue; tests
// may add others (a light cyan, a second orange). Source type: the ink type of the
// channel count; destination 'Lab ' (D50).
#pragma once

#include <vector>

#include "KvColor/KvColors.h"
#include "support/AnalyticDeviceModels.h"

class AnalyticMultiInkModel : public KvTrafo
{
public:
    struct Ink
    {
        double tau[3];
    };
    static Ink Orange() { return {{0.90, 0.60, 0.04}}; }
    static Ink Green() { return {{0.12, 0.45, 0.12}}; }
    static Ink Violet() { return {{0.22, 0.10, 0.85}}; }

    AnalyticMultiInkModel() : fInks{Orange(), Green(), Violet()} {}
    explicit AnalyticMultiInkModel(std::vector<Ink> inks) : fInks(std::move(inks)) {}

    int Channels() const { return 4 + static_cast<int>(fInks.size()); }
    int GetSrcDim() const override { return Channels(); }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvColorType::Dim2InkSpace(Channels()); }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }

    KvVector Transform(const KvVector& v) override
    {
        KvVector cmyk(4, KvSig("CMYK"), v[0], v[1], v[2], v[3]);
        double xyz[3];
        fCMYK.XYZ(cmyk, xyz);
        for (size_t e = 0; e < fInks.size(); ++e)
        {
            const double x = v[4 + static_cast<int>(e)] / 100.0;
            for (int c = 0; c < 3; ++c)
                xyz[c] *= 1.0 - x * (1.0 - fInks[e].tau[c]);
        }
        return AnalyticDeviceModels::XYZ2Lab(xyz[0], xyz[1], xyz[2]);
    }

private:
    AnalyticCMYKModel fCMYK;
    std::vector<Ink> fInks;
};
