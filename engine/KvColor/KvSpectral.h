// Spectral colour: conversions between reflectance, transmission, emission and
// density spectra, status densities and XYZ (KvSpectralConversion), the making of
// an emission spectrum for an XYZ value (KvXYZ2Emission), and the fixed spectral
// data of the engine: observers, named lights, daylight and black-body emissions
// and the status density responses.
//
// Every spectrum has 36 values for 380, 390 .. 730 nm; an observer is a 3 x 36
// matrix of X, Y and Z weights, scaled so that XYZ = observer x emission is on the
// engine's 0..100 scale for a white of Y = 100.
#pragma once

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

// Number of wavelengths of an engine spectrum (380 to 730 nm in 10 nm steps).
constexpr int kKvSpectrumDim = 36;

class KvSpectralConversion
{
public:
    // Density modes of Remission2DensityCMYK.
    enum
    {
        kStatusA = 0,
        kStatusE = 1,
        kStatusI = 2,
        kStatusT = 3,
        kStatusM = 4,
        kMaximumDensity = 5,
    };

    // observer x e, type 'XYZ '.
    static KvVector Emission2XYZ(const KvVector& e, const KvMatrix& observer);
    // XYZ of the light r x white (element-wise).
    static KvVector Remission2XYZ(const KvVector& r, const KvVector& white,
                                  const KvMatrix& observer);
    // r x white (t x white) element-wise, type 'emis'.
    static KvVector Remission2Emission(const KvVector& r, const KvVector& white);
    static KvVector Transmission2Emission(const KvVector& t, const KvVector& white);
    // e / white element-wise, 1 where the white is 0; type 'refl' ('tran').
    static KvVector Emission2Remission(const KvVector& e, const KvVector& white);
    static KvVector Emission2Transmission(const KvVector& e, const KvVector& white);
    // -log10 r per value, 10 below a remission of 1e-10; type 'dens'.
    static KvVector Remission2Density(const KvVector& r);
    // 10^-d per value, 0 from a density of 10; type 'refl'.
    static KvVector Density2Remission(const KvVector& d);
    // Status density (C, M, Y, K), type 'DENS', by the current density mode.
    static KvVector Remission2DensityCMYK(const KvVector& r);
    // e rescaled so that its Y under the observer is y.
    static KvVector ScaleEmission(const KvVector& e, const KvMatrix& observer, double y);
    // An emission spectrum whose XYZ under the observer approximates xyz; starts from
    // the D50 emission, which also bounds every value.
    static KvVector XYZ2Emission(const KvVector& xyz, const KvMatrix& observer);
    // XYZ of the daylight of a colour temperature (Y = 100).
    static KvVector Temperatur2XYZ(double kelvin, const KvMatrix& observer);
    // Correlated colour temperature in kelvin (Robertson), 0 when it cannot be
    // determined; the observer is not used. Defined with the CIE transform
    // (KvCIETrafo.cpp).
    static double XYZ2Temperature(const KvVector& xyz, const KvMatrix& observer);

    // Daylight of a colour temperature (black body below 4000 K and above 25000 K),
    // Y = 100 under the observer.
    static KvVector DaylightEmission(double kelvin, const KvMatrix& observer);
    // Planckian radiator, Y = 100 under the observer; 36 zeros for kelvin <= 0.
    static KvVector BlackBodyEmission(double kelvin, const KvMatrix& observer);
    // Daylight with 380..420 nm faded out by (i/5)^3, Y = 100.
    static KvVector DaylightEmissionUVCut(double kelvin, const KvMatrix& observer);

    // The process-wide density mode (initially 1, Status E); no check, no lock.
    static int GetDensityMode();
    static void SetDensityMode(int mode);
    // "Status-A" .. "Maximum-Density" for 0..5, "Unknown" otherwise.
    static const char* GetDensityModeName(int mode);
};

// A 36-value spectrum of the type with every value equal to value.
KvVector EqualSpectrum(unsigned long type, double value);

// Strategy that makes an emission spectrum for an XYZ value.
class KvXYZ2EmissionBase
{
public:
    virtual ~KvXYZ2EmissionBase();
    // Upper bound of every value of a result and start spectrum by default.
    virtual void SetMaxEmission(const KvVector& emission);
    // Stores the observer unless it equals the current one.
    virtual void SetObserver(const KvMatrix& observer);
    virtual KvVector XYZ2Emission(const KvVector& xyz, const KvVector& start) const = 0;

    const KvMatrix& GetObserver() const { return fObserver; }
    const KvVector& GetMaxEmission() const { return fMaxEmission; }

protected:
    // 2-degree observer, D50 maximum emission.
    KvXYZ2EmissionBase();
    KvXYZ2EmissionBase(const KvXYZ2EmissionBase&) = default;
    KvXYZ2EmissionBase& operator=(const KvXYZ2EmissionBase&) = default;

    KvMatrix fObserver;
    KvVector fMaxEmission;
};

// Iterative strategy: corrects the spectrum by a fixed 36 x 3 matrix that maps an XYZ
// error onto three smooth bands (red, green, blue) weighted by the maximum emission.
class KvXYZ2Emission : public KvXYZ2EmissionBase
{
public:
    KvXYZ2Emission();
    ~KvXYZ2Emission() override;

    // Re-runs Setup when the observer changes.
    void SetObserver(const KvMatrix& observer) override;
    // start is used when it has 36 values, else the maximum emission.
    KvVector XYZ2Emission(const KvVector& xyz, const KvVector& start) const override;

    // Computes the correction matrix from the observer and the maximum emission.
    void Setup();
    const KvMatrix& GetCorrection() const { return fCorrection; }

private:
    KvMatrix fCorrection;  // 36 x 3
};

// The basis of the XYZ-to-emission correction: three bands, 3 x 36.
KvMatrix OberserverForCorrection();

// Observers, 3 x 36, type 'XYZ ', scaled so that the 5000 K daylight gives exactly
// the D50 white (96.42, 100, 82.49).
KvMatrix Observer2Deg();
KvMatrix Observer10Deg();
// The unscaled 10 nm weights behind them.
KvMatrix RawObserver2Deg();
KvMatrix RawObserver10Deg();
// The raw observer with its rows scaled so that DaylightEmission(5000, raw) yields
// exactly (96.42, 100, 82.49).
KvMatrix ScaleObserver(const KvMatrix& raw);

// Status density responses, 4 x 36 (C, M, Y, K), type 'DENS', linear weights.
KvMatrix DensityCMYK_StatusA();
KvMatrix DensityCMYK_StatusE();
KvMatrix DensityCMYK_StatusI();
KvMatrix DensityCMYK_StatusT();
KvMatrix DensityCMYK_StatusM();

// Named lights, type 'emis'. D50, D65, A and the equal-energy light have Y = 100
// under the 2-degree observer; the fluorescent lights are relative powers / 100.
KvVector D50Emission();
KvVector D65Emission();
KvVector AEmission();
KvVector EqualEmission();
KvVector ZeroEmission();
KvVector F1Emission();
KvVector F2Emission();
KvVector F3Emission();
KvVector F4Emission();
KvVector F5Emission();
KvVector F6Emission();
KvVector F7Emission();
KvVector F8Emission();
KvVector F9Emission();
KvVector F10Emission();
KvVector F11Emission();
KvVector F12Emission();

// CIE daylight components at the 36 wavelengths ('emis'), and the daylight table:
// 61 rising temperatures with their coefficients M1 and M2.
KvVector DaylightS0();
KvVector DaylightS1();
KvVector DaylightS2();
KvVector DaylightT();
KvVector DaylightM1();
KvVector DaylightM2();
