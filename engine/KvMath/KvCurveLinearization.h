// KvCurveLinearization: a one-channel tone curve on the unit interval held in one
// KvVector whose dimension says the kind of curve:
//   0      identity
//   1      gamma g (the one value): x^g, odd-symmetric below 0
//   >= 2   sampled curve, value i at x = i/(n-1), linear between the samples
//   -2     L* to Y, -3 Y to L* (both on 0..1), -4 sRGB decoding, -5 sRGB encoding
// A coded curve holds no values; any other negative dimension is invalid (error 3).
#pragma once

#include "KvCore/KvObject.h"
#include "KvMath/KvVector.h"

class KvString;
class KvTrafo;

class KvCurveLinearization : public KvObject
{
public:
    enum
    {
        kLToY = -2,
        kYToL = -3,
        kSRGBDecode = -4,
        kSRGBEncode = -5,
    };

    KvCurveLinearization() = default;
    KvCurveLinearization(const KvCurveLinearization& other) = default;
    KvCurveLinearization& operator=(const KvCurveLinearization& other) = default;
    ~KvCurveLinearization() override = default;

    // True when the curve is the identity within 1e-8 (the argument is not used); a
    // coded curve never is.
    virtual bool isUnit(double tol = 1e-8) const;
    // Makes the identity.
    virtual void Init();
    virtual double Linearize(double x) const;
    // The inverse curve; a sampled curve answers the position at which its samples
    // reach x (0 or 1 beyond the ends).
    virtual double DeLinearize(double x) const;
    virtual void SetInterpolationCurve(const KvVector& curve);
    virtual KvVector GetInterpolationCurve() const;
    // g > 0 a gamma; g = 0 the L*-to-Y code; g < 0 the code -trunc(0.5 - g).
    virtual void SetCurve(double g);
    // The gamma whose curve passes through (0.5, y50).
    virtual void CalcGamma(double y50);

    // Curves of n samples (n >= 2, else error 3) built from measured samples: x holds
    // input tones in 0..1 in increasing order, y the outputs. A tone or output that is
    // no finite number, or a sample that would be none, is error 3 (curve unchanged).
    // Exponents y = ymax x^g per inner sample, interpolated between them; outputs
    // without a positive value are error 3.
    virtual void CalcGammaCurve(const KvVector& x, const KvVector& y, int n);
    // The same with the inputs evenly spaced on 0..1.
    virtual void CalcGammaCurve(const KvVector& y, int n);
    // Tone coefficients y = ymax x + c x (1 - x); the curve is clamped to 0..1.
    virtual void CalcToneCurve(const KvVector& x, const KvVector& y, int n);
    // Straight lines between the samples, clamped to 0..1.
    virtual void CalcLinearCurve(const KvVector& x, const KvVector& y, int n);
    // The ICC parametric function type with its parameters, clamped to 0..1.
    virtual void CalcParametricCurve(int type, const KvVector& params, int n);
    // A smooth curve through the points (x, y): method 0 and 3 a smooth spline, 1 a
    // Bezier curve of the points as control weights (its maximum moved to that of y),
    // 2 a Bezier curve through the points; clamped to 0..1. Up to two points: the
    // linear curve. A method above 3 is error 3.
    virtual void CalcSmoothCurve(const KvVector& x, const KvVector& y, int method, int n);
    // The smooth curve of how far along the way from trafo(a) to trafo(b) the
    // transformed points of the straight way from a to b lie (n <= 1: 256 samples). No
    // transform: the identity.
    virtual void CalcSmoothCurve(KvTrafo* trafo, const KvVector& a, const KvVector& b, int method,
                                 int n);

    virtual bool IsGammaCurve() const;
    // n samples of the curve; n equal to the dimension changes nothing, n < 2 is error 3.
    virtual void ReSample(int n);
    // The inverse curve; a sampled curve becomes max(n, 4096) samples.
    virtual void Invert();
    // This curve followed by other, as a sampled curve (see the .cpp for the count).
    virtual void ApplyLinearization(const KvCurveLinearization& other, int n);
    // The values printed with format (default "%f "), trailing blanks removed; empty for
    // the identity and for coded curves.
    virtual KvString GetString(const char* format = nullptr) const;
    // Reads values as "%f%n" until the first failure; an empty text is the identity. A
    // value that is no finite number ("nan", "inf") is error 3, the curve unchanged.
    virtual void SetString(const KvString& text);

    int GetDim() const { return fCurve.GetDim(); }

protected:
    // Sample i of n at i/(n-1) from f, clamped to 0..1 when clamp is set.
    template <class F> void BuildSamples(int n, bool clamp, F f);

    KvVector fCurve;
};
