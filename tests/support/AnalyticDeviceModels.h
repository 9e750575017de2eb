// Analytic forward device models shared by the tests: a CMYK printer and an RGB display,
// each a KvTrafo from device values to Lab (D50), in closed form so that tests of
// inverse transforms, gamut mapping and links can check their results without a fitted
// model.
//
// AnalyticCMYKModel: 'CMYK' (0..100) -> 'Lab '. A Neugebauer model with
// Yule-Nielsen mixing over 16 primaries. Each ink j filters the paper's XYZ by a fixed
// transmittance tau_j (one factor for X, Y and Z); the primary of an ink set S is
// paper * prod_{j in S} tau_j. A colour mixes the primaries with the multilinear
// (Demichel) weights w_i of its ink fractions: XYZ = (sum_i w_i XYZ_i^(1/n))^n, n the
// Yule-Nielsen factor (default 2). Every XYZ component falls strictly with every ink,
// so L* falls with every ink; the model is smooth (polynomial in the inks under the
// power); paper is L* 95.6, black alone L* 25.1, the CMY overprint a near-neutral
// L* 25.5 and the four-ink solid L* 2.1, a gamut of real shape (cyan, magenta, yellow,
// red, green and blue solids of printing-like hue and chroma).
//
// AnalyticRGBModel: 'RGB ' (0..255) -> 'Lab '. An additive display: linear channel
// values (v / 255)^gamma (default 2.2) mix the D50-adapted primaries of a common
// monitor RGB space; a flare of 0.5 % of white lifts black (L* about 4.5) and white is
// the D50 white (L* 100). Every XYZ component rises with every channel.
//
// Both are exact for inputs beyond their range too (values are not clamped): tests that
// need the gamut boundary use the cube faces. Header-only so that every test executable
// can include it as "support/AnalyticDeviceModels.h".
#pragma once

#include <cmath>

#include "KvColor/KvColors.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace AnalyticDeviceModels
{
// D50 white of the Lab conversion.
constexpr double kWhiteX = 0.9642;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 0.8249;

inline double LabF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// XYZ (white Y = 1) to CIE Lab under D50.
inline KvVector XYZ2Lab(double X, double Y, double Z)
{
    const double fx = LabF(X / kWhiteX), fy = LabF(Y / kWhiteY), fz = LabF(Z / kWhiteZ);
    return KvVector(3, KvSig("Lab "), 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
}
} // namespace AnalyticDeviceModels

class AnalyticCMYKModel : public KvTrafo
{
public:
    explicit AnalyticCMYKModel(double yuleNielsen = 2.0) : fN(yuleNielsen)
    {
        // Transmittance of cyan, magenta, yellow and black for X, Y and Z.
        static const double tau[4][3] = {
            {0.12, 0.30, 0.78}, {0.50, 0.20, 0.55}, {0.88, 0.86, 0.12}, {0.05, 0.05, 0.05}};
        const double paper[3] = {0.9642 * 0.89, 0.89, 0.8249 * 0.87};
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
            {
                double v = paper[c];
                for (int j = 0; j < 4; ++j)
                    if ((i >> (3 - j)) & 1) v *= tau[j][c];
                fPrimary[i][c] = std::pow(v, 1.0 / fN);
            }
    }

    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvSig("CMYK"); }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }

    // The XYZ (white Y = 1) of a CMYK colour.
    void XYZ(const KvVector& cmyk, double xyz[3]) const
    {
        double x[4];
        for (int j = 0; j < 4; ++j)
            x[j] = cmyk[j] / 100.0;
        double sum[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 16; ++i)
        {
            // Corner i has ink j when bit (3 - j) is set.
            double w = 1.0;
            for (int j = 0; j < 4; ++j)
                w *= (i >> (3 - j)) & 1 ? x[j] : 1.0 - x[j];
            for (int c = 0; c < 3; ++c)
                sum[c] += w * fPrimary[i][c];
        }
        for (int c = 0; c < 3; ++c)
            xyz[c] = std::pow(std::fabs(sum[c]), fN);
    }

    KvVector Transform(const KvVector& cmyk) override
    {
        double xyz[3];
        XYZ(cmyk, xyz);
        return AnalyticDeviceModels::XYZ2Lab(xyz[0], xyz[1], xyz[2]);
    }

private:
    double fN;
    double fPrimary[16][3]; // XYZ^(1/n) of the 16 ink combinations
};

class AnalyticRGBModel : public KvTrafo
{
public:
    explicit AnalyticRGBModel(double gamma = 2.2) : fGamma(gamma) {}

    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvSig("RGB "); }
    unsigned long GetDstType(unsigned long) const override { return KvSig("Lab "); }

    void XYZ(const KvVector& rgb, double xyz[3]) const
    {
        // Columns: red, green and blue primaries (D50-adapted), summing to the white.
        static const double m[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                                       {0.2225045, 0.7168786, 0.0606169},
                                       {0.0139322, 0.0971045, 0.7141733}};
        constexpr double flare = 0.005;
        const double white[3] = {AnalyticDeviceModels::kWhiteX, AnalyticDeviceModels::kWhiteY,
                                 AnalyticDeviceModels::kWhiteZ};
        double lin[3];
        for (int j = 0; j < 3; ++j)
        {
            const double v = rgb[j] / 255.0;
            lin[j] = v < 0.0 ? -std::pow(-v, fGamma) : std::pow(v, fGamma);
        }
        for (int c = 0; c < 3; ++c)
            xyz[c] = flare * white[c] +
                     (1.0 - flare) * (m[c][0] * lin[0] + m[c][1] * lin[1] + m[c][2] * lin[2]);
    }

    KvVector Transform(const KvVector& rgb) override
    {
        double xyz[3];
        XYZ(rgb, xyz);
        return AnalyticDeviceModels::XYZ2Lab(xyz[0], xyz[1], xyz[2]);
    }

private:
    double fGamma;
};
