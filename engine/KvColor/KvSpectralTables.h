// Raw spectral data behind KvSpectral.cpp (defined in KvSpectralTables.cpp). Only the
// spectral functions read these arrays; everyone else uses the functions of
// KvSpectral.h.
#pragma once

// A response that is non-zero over count wavelengths from firstNm in 10 nm steps.
struct KvSpectralBand
{
    int firstNm;
    int count;
    double weights[36];
};

// One row per wavelength 380 .. 730 nm: 2-degree X, Y, Z, 10-degree X, Y, Z.
extern const double kKvRawObserverWeights[36][6];
// Status A, E, I, T, M; rows C, M, Y, K.
extern const KvSpectralBand kKvStatusBands[5][4];
// S0, S1, S2 per wavelength 380 .. 730 nm.
extern const double kKvDaylightComponents[36][3];
// Temperature in kelvin, M1, M2; 61 rising temperatures.
extern const double kKvDaylightCoefficients[61][3];
// F1 .. F12, 380 .. 735 nm in 5 nm steps.
extern const double kKvFluorescent5nm[12][72];
