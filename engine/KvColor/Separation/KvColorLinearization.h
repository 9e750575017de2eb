// Linearization calculation: the device values of a linearization chart, clipping
// linearizations, the calculator that turns measured device ramps into per-channel tone
// curves, and the post-processing of finished linearizations (slope limits, smoothing,
// channel averaging, tone-value-increase curves).
#pragma once

#include "KvColor/KvColorDifference.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvColorLinearization;
class KvCurveLinearization;
class KvGamma;
class KvTrafo;

// The chart of per-channel ramps followed by the composite ramp (channels from the
// fourth on at white): n rows, n*s + s columns. steps <= 1: the 21 default steps; more than
// 256 steps (one per 8-bit tone value) is error 3.
KvMatrix KvCalcLinearizationPatches(unsigned long colorType, int steps);

// A new linearization (caller owns it) limiting every channel to [min, max]; mode bit
// 0x1 soft, else 0x2 smooth, else hard clipping; 0x10 first sample 0, 0x20 last 1.
KvColorLinearization* NewClippingLinearization(unsigned long colorType, const KvVector& minValues,
                                               const KvVector& maxValues, long mode);

// A new linearization (caller owns it) sampled from a channel-wise transform: null for a
// null transform or one without source channels; another destination type: error 3.
KvColorLinearization* NewCurveTrafoToLinearization(KvTrafo* trafo);
// The ink-limited linearization of a device-to-colour transform; null for null.
KvColorLinearization* NewColorTrafoToLinearization(KvTrafo* trafo, const KvVector& inkLimits);
// A new 'RGB ' linearization (caller owns it) whose curves are the three channels of a
// video-card gamma table; null for a null table.
KvColorLinearization* NewGammaToLinearization(KvGamma* gamma);
// The relative visual position along the device ramp from start to end (21 steps,
// smoothed to 256 samples); colorType 0: the transform's output type.
void KvColorTrafoToCurve(KvCurveLinearization& curve, KvTrafo* trafo, const KvVector& start,
                         const KvVector& end, unsigned long colorType);
// The same along the base ramp (white to black) of the transform's source type.
void KvColorTrafoToBaseLinearization(KvCurveLinearization& curve, KvTrafo* trafo,
                                     unsigned long colorType);

class KvCalcColorLinearization
{
public:
    KvCalcColorLinearization();
    KvCalcColorLinearization(const KvMatrix& device, const KvMatrix& measured);
    virtual ~KvCalcColorLinearization();

    void SetData(const KvMatrix& device, const KvMatrix& measured);
    // A negative mode is ignored.
    void SetColorDifference(eKvColorDifference mode);

    virtual void CalcCurves(KvColorLinearization* lin);
    virtual void CalcCompositeCurves(KvColorLinearization* lin);
    virtual void CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                        KvColorLinearization* lin);
    virtual void SetLinearizationCurve(int channel, const KvVector& a, const KvVector& b,
                                       KvColorLinearization* lin);
    virtual void CleanupCurve(KvVector& v, double step);

    void GetSamples(int channel, const KvMatrix& device, const KvMatrix& measured,
                    KvMatrix& rampDevice, KvMatrix& rampMeasured) const;
    void GetGradientSamples(const KvVector& from, const KvVector& to, const KvMatrix& device,
                            const KvMatrix& measured, KvMatrix& rampDevice,
                            KvMatrix& rampMeasured) const;
    void Samples2Grad(int channel, const KvMatrix& rampDevice, const KvMatrix& rampMeasured,
                      KvVector& x, KvVector& y, double minStep) const;
    // True when p lies within tolerance of the line through a and b.
    static bool Colinear(const KvVector& a, const KvVector& b, const KvVector& p, double tolerance);

    static void LimitSlope(KvColorLinearization* lin, double minSlope, double maxSlope);
    static void AverageChannels(KvColorLinearization* lin, int first, int last);
    static void Smooth(KvColorLinearization* lin, double amount);
    // The number of points Smooth resamples a curve to for amount (> 0).
    static int SmoothPointCount(double amount);
    static void SetTVICurve(KvColorLinearization* lin, int channel, const KvVector& toneValues,
                            const KvVector& increases);

protected:
    KvMatrix fDevice;
    KvMatrix fMeasured;
    KvColorDifference fToneMetric;
    double fCleanupStep = 0.0001;
};

// Response curves: device value to relative measured tone.
class KvCalcLinearizationCurves : public KvCalcColorLinearization
{
public:
    KvCalcLinearizationCurves(const KvMatrix& device, const KvMatrix& measured);
    void CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                KvColorLinearization* lin) override;
};

// Linearization curves that end at per-channel ink limits (percent, typed like the
// device data; 0 or missing: automatic between 0.5 and 1).
class KvCalcInkLimitColorLinearization : public KvCalcColorLinearization
{
public:
    KvCalcInkLimitColorLinearization(const KvMatrix& device, const KvMatrix& measured,
                                     const KvVector& inkLimits);
    void CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                KvColorLinearization* lin) override;

private:
    KvVector fInkLimits;
};

// Curves that make the print follow the tone response of a reference print: each maps a
// device value to the own device value whose cumulative tone distance along the ramp
// equals the reference's at that device value.
class KvCalcRefColorLinearization : public KvCalcColorLinearization
{
public:
    KvCalcRefColorLinearization(const KvMatrix& device, const KvMatrix& measured,
                                const KvMatrix& refDevice, const KvMatrix& refMeasured);
    void CalcCurves(KvColorLinearization* lin) override;
    void CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                KvColorLinearization* lin) override;
    // A ramp without patches: error 7.
    virtual void CalcCurve(int channel, KvVector& x, KvVector& y);

private:
    void CumulativeRamp(int channel, const KvMatrix& device, const KvMatrix& measured, KvVector& x,
                        KvVector& y) const;

    KvMatrix fRefDevice;
    KvMatrix fRefMeasured;
};
