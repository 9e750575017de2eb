// Colour math of the program's colour library: XYZ and Lab, chromatic adaptation, display
// RGB, spectra to XYZ and back, CIEDE2000, and the CIE observer and illuminant spectra.
#pragma once

#include <map>
#include <string>

#include "Vtro_ColorValues.h"

namespace VtroGenColNS {
enum Illuminant : int {
    IllumUnknown = 0, IllumD50 = 1, IllumA = 2, IllumD65 = 3,
    IllumF1 = 4, IllumF2, IllumF3, IllumF4, IllumF5, IllumF6, IllumF7, IllumF8, IllumF9,
    IllumF10, IllumF11, IllumF12 = 15,
    IllumE = 16, IllumD55 = 17, IllumD75 = 18, IllumB = 19, IllumC = 20,
    IllumFL3_1 = 21, IllumFL3_2, IllumFL3_3, IllumFL3_4, IllumFL3_5, IllumFL3_6, IllumFL3_7,
    IllumFL3_8, IllumFL3_9, IllumFL3_10, IllumFL3_11, IllumFL3_12, IllumFL3_13, IllumFL3_14,
    IllumFL3_15 = 35,
    IllumHP1 = 36, IllumHP2, IllumHP3, IllumHP4, IllumHP5 = 40,
};

// 0: CIE 1931 2 degrees, 1: CIE 1964 10 degrees, 2: the deviate-observer functions; any other
// value counts as 0.
enum Observer : int { Observer2Deg = 0, Observer10Deg = 1, ObserverDeviate = 2 };
} // namespace VtroGenColNS

namespace VtroMathNS {
// Any other value counts as X.
enum ObserverChannel : int { ChannelX = 0, ChannelY = 1, ChannelZ = 2 };
} // namespace VtroMathNS

// The names of the illuminants, built once before main.
struct IlluminantToStringStruct
{
    static std::map<VtroGenColNS::Illuminant, std::wstring> create_map();
    static const std::map<VtroGenColNS::Illuminant, std::wstring>& IlluminantToStringMap;
};

double determinantOfMinor(int row, int column, const double m[3][3]);
double determinant(const double m[3][3]);
// False when |det| < 0.01: the matrix counts as singular and out is not written.
bool inverse(const double m[3][3], double out[3][3]);

class Vtro_ColorMath
{
public:
    Vtro_ColorMath() {}

    static colorXYZ Lab2XYZ(const colorLab& Lab, const colorXYZ& white);
    static colorLab XYZ2Lab(const colorXYZ& XYZ, const colorXYZ& white);
    // The same without limiting L* to 0-100 and a*, b* to -128-127: measurements as the engine
    // takes them (a brightened paper a little above the perfect white keeps its L* above 100).
    static colorLab XYZ2LabUnclipped(const colorXYZ& XYZ, const colorXYZ& white);
    static colorXYZ adaptXYZ2XYZ(const colorXYZ& XYZ, const colorXYZ& srcWhite,
                                 const colorXYZ& dstWhite);
    // Display RGB in 0 .. 1 (not 8 bits) from XYZ under D65.
    static colorRGB XYZ_D652sRGB8Bit(const colorXYZ& XYZ);
    static void normalizeXYZ2Y100(colorXYZ& XYZ);
    static colorXYZ spectrum2XYZ(const colorSpectrum& x, const colorSpectrum& y,
                                 const colorSpectrum& z, const colorSpectrum& stimulus);
    static colorXYZ remissiveSpectrum2XYZ(const colorSpectrum& x, const colorSpectrum& y,
                                          const colorSpectrum& z, const colorSpectrum& reflectance,
                                          const colorSpectrum& illuminant);
    static colorSpectrum XYZ2Spectral(const colorXYZ& XYZ, const colorSpectrum& illuminant,
                                      const colorSpectrum& x, const colorSpectrum& y,
                                      const colorSpectrum& z);
    static colorSpectrum XYZ2SpectralIterative(const colorXYZ& XYZ,
                                               const colorSpectrum& illuminant,
                                               const colorSpectrum& x, const colorSpectrum& y,
                                               const colorSpectrum& z);
    static colorSpectrum makeSpectrumPositive(double& deltaE, const colorSpectrum& illuminant,
                                              const colorSpectrum& x, const colorSpectrum& y,
                                              const colorSpectrum& z, const colorSpectrum& addend,
                                              const colorSpectrum& spectrum);
    static colorSpectrum XYZ2PositiveSpectral(double& deltaE, const colorXYZ& XYZ,
                                              const colorSpectrum& illuminant,
                                              const colorSpectrum& x, const colorSpectrum& y,
                                              const colorSpectrum& z);
    // Chroma and hue; the hue on a 0 .. 100 scale (3.6 degrees a unit).
    static void ab2ch(float a, float b, float* chroma, float* hue);
    static float DeltaE2000(const colorLab& first, const colorLab& second);

    static colorSpectrum calcObserverSpectrum(const VtroGenColNS::Observer& observer,
                                              const VtroMathNS::ObserverChannel& channel);
    static colorSpectrum calcIlluminantSpectrum(VtroGenColNS::Illuminant illuminant);
    static colorSpectrum calcIlluminantSpectrumD(const float& temperature);
    static std::wstring IlluminantToString(const VtroGenColNS::Illuminant& illuminant);
    static VtroGenColNS::Illuminant stringToIlluminant(const std::wstring& name);
    static std::map<VtroGenColNS::Illuminant, std::wstring> getIlluminantToStringMap();
};
