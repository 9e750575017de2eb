// RGB colorant models: an additive RGB device (a monitor or an RGB working space)
// described by the XYZ of its three colorants and its black, optionally with one tone
// curve per channel in front. RGB 0..255 becomes XYZ 0..100 by a 3 x 3 matrix plus the
// black, and back. The models are KvColorTrafos that replace the RGB-to-XYZ and
// XYZ-to-RGB steps, so every conversion made through a model uses its colorants.
//
// The models keep the colorants and offer the editing operations; a small strategy
// (KvRGBXYZTrafo) turns the five reference colours black, red, green, blue and white
// into the matrix conversion. The white is never stored: it is always
// red + green + blue - 2 x black (each colorant contains the black once).
//
// KvOptimizeColorants fits the colorants of a model to measurements; AdjustColorants
// makes three colorants consistent with a white.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMinimize.h"
#include "KvMath/KvVectorLinearization.h"

// --- Strategies ----------------------------------------------------------------------

class KvRGBXYZTrafo : public KvObject
{
public:
    ~KvRGBXYZTrafo() override;

    // Derives the conversion from reference colours: device RGB columns and the
    // measured XYZ columns of the same patches.
    virtual void Setup(const KvMatrix& device, const KvMatrix& measured) = 0;
    virtual KvVector RGB2XYZ(const KvVector& rgb) const = 0;
    virtual KvVector XYZ2RGB(const KvVector& xyz) const = 0;
    virtual KvMatrix GetRGB2XYZMatrix() const = 0;
    virtual KvMatrix GetXYZ2RGBMatrix() const = 0;

protected:
    KvRGBXYZTrafo();
};

// Matrix plus offset: XYZ = M rgb + black. Setup takes the device columns nearest to
// red, green, blue and black, scales the colorants (less the black) to add up to
// white - black, and M's columns are those colorants / 255.
class KvRGBXYZMatrixOffsetTrafo : public KvRGBXYZTrafo
{
public:
    // Unit matrices, zero black, D50 white.
    KvRGBXYZMatrixOffsetTrafo();
    ~KvRGBXYZMatrixOffsetTrafo() override;

    void Setup(const KvMatrix& device, const KvMatrix& measured) override;
    KvVector RGB2XYZ(const KvVector& rgb) const override;
    KvVector XYZ2RGB(const KvVector& xyz) const override;
    KvMatrix GetRGB2XYZMatrix() const override;
    KvMatrix GetXYZ2RGBMatrix() const override;

    const KvVector& GetBlack() const { return fBlack; }
    const KvVector& GetWhite() const { return fWhite; }

protected:
    // R, G, B, K: the measured columns at the device columns nearest to the primaries
    // and to black; fills black and white.
    void PickReferences(const KvMatrix& device, const KvMatrix& measured, KvVector& R, KvVector& G,
                        KvVector& B, KvVector& K);
    // The two matrices from colorants that already have the offset removed.
    void SetMatrices(const KvVector& R, const KvVector& G, const KvVector& B);

    KvMatrix fRGB2XYZ;
    KvMatrix fXYZ2RGB;
    KvVector fBlack;
    KvVector fWhite;
};

// Black-point-compensating strategy: the matrix works with a neutral black N (the
// white scaled to the black's X + Y + Z), which keeps greys neutral; dark colours are
// then moved from N onto the measured black, so RGB (0, 0, 0) gives the black exactly.
class KvRGBXYZMatrixBPCTrafo : public KvRGBXYZMatrixOffsetTrafo
{
public:
    KvRGBXYZMatrixBPCTrafo();
    ~KvRGBXYZMatrixBPCTrafo() override;

    void Setup(const KvMatrix& device, const KvMatrix& measured) override;
    KvVector RGB2XYZ(const KvVector& rgb) const override;
    KvVector XYZ2RGB(const KvVector& xyz) const override;

    const KvVector& GetNeutralBlack() const { return fNeutralBlack; }

protected:
    // The black compensation of both directions for the current references, formed
    // whenever they change (Setup) instead of per colour.
    void SetShifts();

    KvVector fNeutralBlack;
    KvXYZTrafoBase::BlackShift fToBlack;   // RGB2XYZ: neutral black onto the black
    KvXYZTrafoBase::BlackShift fFromBlack; // XYZ2RGB: the black onto the neutral black
    bool fShifts = false; // false: references that do not form them (the four-vector form)
};

// --- Models --------------------------------------------------------------------------

class KvRGBXYZBaseTrafo : public KvColorTrafo
{
public:
    // No strategy; the colorants of the engine's fixed RGB model, zero black, no
    // clipping. Converts nothing (error 1, UndefProc) until SetTrafo.
    explicit KvRGBXYZBaseTrafo(unsigned long srcType = 0, unsigned long dstType = 0);
    KvRGBXYZBaseTrafo(const KvRGBXYZBaseTrafo&) = delete;
    KvRGBXYZBaseTrafo& operator=(const KvRGBXYZBaseTrafo&) = delete;
    ~KvRGBXYZBaseTrafo() override;

    // The type 0 is chosen from the colour: 'RGB ' goes to 'XYZ ', a CIE colour to
    // 'RGB '; then the conversion chain, whose RGB steps are this model's.
    KvVector Convert(unsigned long type, const KvVector& colour) const override;
    // Without a destination type the same choice by the colour: 'RGB ' gives XYZ, a CIE
    // colour RGB, so one model serves both directions of a chain.
    KvVector Transform(const KvVector& in) override;
    // The strategies convert by their settings alone (the three model classes).
    bool IsThreadSafe() const override;
    // Optional RGB clipping (0..255) in front, the strategy, optional XYZ clipping
    // (0..200) behind; typed 'XYZ '. XYZ2RGB is the reverse. Error 1 without strategy.
    KvVector RGB2XYZ(const KvVector& rgb) const override;
    KvVector XYZ2RGB(const KvVector& xyz) const override;

    // Stores the strategy (adopt true: takes over the caller's reference), then Setup.
    virtual void SetTrafo(KvRGBXYZTrafo* strategy, bool adopt);
    virtual void GetXYZColorants(KvVector& red, KvVector& green, KvVector& blue) const;
    virtual KvVector GetXYZBlack() const;
    // The device columns nearest to red, green, blue, white and black pick measured
    // colours; then SetColorants, SetBlack and Scale2White with them.
    virtual void SetColors(const KvMatrix& device, const KvMatrix& measured);
    // The same with the five colours of another model.
    virtual void SetColors(KvColorTrafo& model);
    // Each converted to XYZ through this model; stored as they are; Setup.
    virtual void SetColorants(const KvVector& red, const KvVector& green, const KvVector& blue);
    // A new black; the colorants are re-scaled around it so the white stays.
    virtual void SetBlack(const KvVector& black);
    // A new white; the black keeps its share of the white (scaled by the ratio of the
    // X + Y + Z sums) and the colorants are re-scaled to add up to it.
    virtual void Scale2White(const KvVector& white);
    // The white of the daylight of a colour temperature (2-degree observer).
    virtual void Scale2White(double temperature);
    // Colorants and black adapted from the current white to white (KvWhiteXYZTrafo
    // with the adaptation type), then Scale2White(white).
    virtual void SetWhiteRef(const KvVector& white, int adaptationType);
    // Hands the five reference colours to the strategy; nothing without one.
    virtual void Setup();

    void SetRGBClipping(bool on) { fRGBClipping = on; }
    void SetXYZClipping(bool on) { fXYZClipping = on; }
    bool GetRGBClipping() const { return fRGBClipping; }
    bool GetXYZClipping() const { return fXYZClipping; }
    // red + green + blue - 2 x black.
    KvVector GetXYZWhite() const;
    KvRGBXYZTrafo* GetTrafo() const { return fStrategy.Get(); }

protected:
    KvSmartPtr<KvRGBXYZTrafo> fStrategy;
    KvVector fRed;
    KvVector fGreen;
    KvVector fBlue;
    KvVector fBlack;
    bool fRGBClipping;
    bool fXYZClipping;
};

// A model with the black-point-compensating strategy.
class KvRGBXYZMatrixTrafo : public KvRGBXYZBaseTrafo
{
public:
    explicit KvRGBXYZMatrixTrafo(unsigned long srcType = 0, unsigned long dstType = 0);
    ~KvRGBXYZMatrixTrafo() override;
};

// A matrix model with one tone curve per channel in front of the matrix. The curves
// work on RGB / 255: a gamma, a sampled curve or a coded transfer function (-2 the L*
// curve, -4 the sRGB decoding curve) of KvCurveLinearization.
class KvRGBXYZCurveTrafo : public KvRGBXYZMatrixTrafo
{
public:
    static constexpr double kCurveLStar = -2.0;
    static constexpr double kCurveSRGB = -4.0;

    // Gamma 2.0 on every channel.
    explicit KvRGBXYZCurveTrafo(unsigned long srcType = 0, unsigned long dstType = 0);
    ~KvRGBXYZCurveTrafo() override;

    KvVector Convert(unsigned long type, const KvVector& colour) const override;
    // The curves, then the matrix.
    KvVector RGB2XYZ(const KvVector& rgb) const override;
    // The matrix, then the inverse curves.
    KvVector XYZ2RGB(const KvVector& xyz) const override;

    // Every channel a gamma whose linear value at the device value 50 % is the linear
    // value of the grey through the matrix alone, so 50 % gives the grey.
    virtual void SetGammaByGray50(const KvVector& grey);
    // Every channel the gamma curve whose output at input 0.5 is value (the exponent
    // -log2(value)); value must lie in (0, 1), else error 3 (ArgErr).
    virtual void SetGamma(double value);
    // Curve k fitted to the measurements: per channel the device values against the
    // linear values (the measured XYZ through the inverse matrix alone), both / 255,
    // ordered by device value, as a gamma curve of 256 samples (CalcGammaCurve).
    virtual void CalcCurves(KvMatrix& device, KvMatrix& measured);

    // Every channel a copy of curve.
    void SetCurve(const KvCurveLinearization& curve);
    // Every channel the curve of code (error 3, ArgErr, for an unknown code).
    void SetCurve(double code);
    const KvCurveLinearization& GetCurve(int channel) const { return fCurves.GetCurve(channel); }

protected:
    KvColorLinearization fCurves;
};

// A curve model initialised to one of six standard RGB spaces (type 0..5; another
// type is error 3, ArgErr).
class KvStandardRGBTrafo : public KvRGBXYZCurveTrafo
{
public:
    KvStandardRGBTrafo(unsigned long srcType, unsigned long dstType, int type);
    ~KvStandardRGBTrafo() override;

    void Init(int type);
};

// red, green and blue (any colour types) scaled so that their XYZ add up to white
// exactly: the factors are the inverse colorant matrix applied to the white. Each is
// stored back in its own colour type. Linearly dependent colorants: the matrix errors.
void Scale2White(KvVector& red, KvVector& green, KvVector& blue, const KvVector& white);

// --- Colorant fitting and adjustment ---------------------------------------------------

// The fit of a model's colorants to measurements. The parameters are the XYZ of red,
// green and blue (9 values). The error of a parameter set is mean + 2 x maximum of the
// ΔE 1976 between measured colours and the model's colours of the device values.
class KvOptimizeColorants : public KvErrorFunc
{
public:
    KvOptimizeColorants();
    ~KvOptimizeColorants() override;

    // Sets the data the error is computed on: the model (not owned), copies of the
    // device (RGB) and measured matrices, and the fixed white (the model's RGB white)
    // and black (zero XYZ with zeroBlack, else the model's RGB black).
    void SetData(KvRGBXYZBaseTrafo& model, const KvMatrix& device, const KvMatrix& measured,
                 bool zeroBlack);
    // SetData, then a pattern search (KvMinimizeHookePlus, default settings) from the
    // model's colorants; the model keeps the best colorants, scaled to the fixed white,
    // with the fixed black.
    void OptimizeColorants(KvRGBXYZBaseTrafo& model, const KvMatrix& device,
                           const KvMatrix& measured, bool zeroBlack);

    // The 9 parameters of the model's current colorants (through the model); empty
    // without a model.
    KvVector TrafoToParam() const;
    // SetColorants from the parameters, Scale2White(white), SetBlack(black).
    void ParamToTrafo(const KvVector& params) const;
    // errors becomes (mean, 2 x maximum) of the per-patch ΔE 1976 relative to the
    // fixed white; with 4 or more patches the largest is replaced by the second
    // largest when it exceeds the sum of the second and third. Returns mean + 2 max.
    // Error 1 (UndefProc) without a model.
    double CalcError(KvVector& errors, KvVector& params) const override;

    // The mean + 2 max reduction of per-patch errors (sorted in place).
    static double CombineErrors(KvVector& errors);

    const KvVector& GetWhite() const { return fWhite; }
    const KvVector& GetBlack() const { return fBlack; }

protected:
    KvRGBXYZBaseTrafo* fModel;
    KvMatrix fDevice;
    KvMatrix fMeasured;
    KvVector fWhite;
    KvVector fBlack;
};

// Three colorants made consistent with a white: each is scaled so that its largest
// ratio to the white (after shrinking into the real colour solid) is 1, then raised
// channel by channel where the three together would not reach the white. Each is
// stored back in its own colour type.
void AdjustColorants(KvVector& red, KvVector& green, KvVector& blue, const KvVector& white);
