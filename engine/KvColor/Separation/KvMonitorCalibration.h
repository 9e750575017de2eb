// The model of an RGB display: device RGB (0..255) to the XYZ the display shows and
// back, through up to four stages: calibration curves (the video-card table in front
// of the display), a least-squares RGB correction of what the other stages cannot
// explain, tone curves (device value to linear light) and a matrix model (three
// colorants, a white and a black). Fitted from a measured chart, then used by the
// monitor profile calculation, the monitor calibration and the monitor profile
// builder.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvMath/KvMinSqrTrafo.h"
#include "KvMath/KvMinimize.h"

class KvColorLinearization;
class KvInvColorTrafo;
class KvRGBXYZMatrixTrafo;

// The parameter set of the RGB correction: for each channel c with the two others a
// and b (normalised by the fit's source range) the terms a b t, a (1-b) t, (1-a) b t,
// (1-a)(1-b) t with t = c (1 - c), and with 50 or more samples four more with
// t2 = c (1 - c)(2c - 1); all times the colour's spread (max - min) over the range.
// Zero for every neutral colour.
class KvRGBCorrectionParamTrafo : public KvPolynomSrc2ParamTrafo
{
public:
    KvRGBCorrectionParamTrafo();
    ~KvRGBCorrectionParamTrafo() override;
    // Error 3 (ArgErr) when the fit's source values were all equal.
    KvVector Transform(const KvVector& x) override;
};

// x + M p(x): a least-squares fit of the difference between destination and source.
class KvRGBMinSqrCorrectionTrafo : public KvMinSqrTrafo
{
public:
    KvRGBMinSqrCorrectionTrafo();
    ~KvRGBMinSqrCorrectionTrafo() override;
    KvVector Transform(const KvVector& x) override;
    void CalcTrafo(const KvMatrix& src, const KvMatrix& dst, const KvMatrix& weights,
                   KvProgress* progress) override;
};

class KvCurveLinearization;

class KvMonitorTrafo : public KvColorTrafo
{
public:
    KvMonitorTrafo();
    ~KvMonitorTrafo() override;
    KvMonitorTrafo(const KvMonitorTrafo&) = delete;
    KvMonitorTrafo& operator=(const KvMonitorTrafo&) = delete;

    // Colorants from the matrix model's own red, green and blue, scaled to a D50
    // white with zero black; gamma 2.0 tone curves; no correction; identity
    // calibration.
    void Init();
    void InitColorants();
    void InitCurve();
    void InitCalibration();

    // Colorants, white and black from the patches nearest to pure red, green, blue,
    // white and black (however far they lie). Error 7 without a usable patch.
    void SetColors(const KvMatrix& rgb, const KvMatrix& xyz);
    // Refits the colorants to the chart (through calibration and tone curves); the
    // flag fixes the black at zero. Nothing without 3 device rows or matrix model.
    void OptimizeColorants(const KvMatrix& rgb, const KvMatrix& xyz, bool zeroBlack);
    // Three tone curves set with KvCurveLinearization::SetCurve(g).
    void SetCurve(double g);
    // Three copies of curve (a target curve of MonitorCalibrator::CalcTargetTrafo).
    void SetCurve(const KvCurveLinearization& curve);
    // Tone curves fitted to the grey patches (channels within 0.5): the smooth fit with
    // more than 9, the gamma fit otherwise; slopes limited to 0.01..10. Error 23
    // (DimMismatch) without a grey patch; a channel whose grey patches all give the
    // same linear value keeps its curve.
    void CalcCurve(const KvMatrix& rgb, const KvMatrix& xyz);
    // A copy of the given calibration curves.
    void SetCalibration(const KvColorLinearization& calibration);
    // Fits the correction on the patches within 1.0 of the calibrated white: 30 or
    // more give a correction (12 parameters, 24 with 50 or more), fewer remove it.
    void CalcCorrection(const KvMatrix& rgb, const KvMatrix& xyz);

    KvRGBMinSqrCorrectionTrafo* GetRGB2LinRGBTrafo() const { return fCorrection; }
    KvInvColorTrafo* GetLinRGB2RGBTrafo() const { return fInvCorrection; }
    KvRGBXYZMatrixTrafo* GetMatrixTrafo() const { return fMatrix; }
    KvColorLinearization* GetCurveTrafo() const { return fCurve; }
    KvColorLinearization* GetCalibrationTrafo() const { return fCalibration; }

    KvVector RGB2XYZ(const KvVector& rgb) const override;
    KvVector XYZ2RGB(const KvVector& xyz) const override;

private:
    void ReleaseCorrection();

    KvRGBXYZMatrixTrafo* fMatrix = nullptr;
    KvColorLinearization* fCurve = nullptr;
    KvRGBMinSqrCorrectionTrafo* fCorrection = nullptr;
    KvInvColorTrafo* fInvCorrection = nullptr;
    KvColorLinearization* fCalibration = nullptr;
};

class KvGamma;
class KvRGBXYZCurveTrafo;

// The targets of a display calibration: white, black, tone curve and either a
// luminance or a brightness factor.
class KvMonitorCalibrationSettings
{
public:
    KvMonitorCalibrationSettings();

    // > 0 a colour temperature in kelvin, 0 the display's own white (GetWhiteXYZ gives
    // D50 for it, the calibration the display's white), < 0 the white XYZ.
    void SetWhiteMode(int mode) { fWhiteMode = mode; }
    int GetWhiteMode() const { return fWhiteMode; }
    void SetCurveParam(double p) { fCurveParam = p; }
    double GetCurveParam() const { return fCurveParam; }
    void SetWhiteXYZ(const KvVector& xyz);
    // A negative Y asks for the display's own black.
    void SetBlackXYZ(const KvVector& xyz);
    const KvVector& GetBlackXYZ() const { return fBlack; }
    // l > 0: luminance max(l, 10) and no brightness; else nothing.
    void SetLuminance(double l);
    // b > 0: brightness b within 0.1..1 and no luminance; else nothing.
    void SetBrightness(double b);
    double GetLuminance() const { return fLuminance; }
    double GetBrightness() const { return fBrightness; }
    // The white of the white mode; a colour temperature scaled to the luminance when
    // one is set.
    KvVector GetWhiteXYZ() const;

private:
    KvVector fWhite;
    KvVector fBlack;
    double fCurveParam = 2.0;
    double fBrightness = 1.0;
    double fLuminance = 0.0;
    int fWhiteMode = 5000;
};

// The error of a device RGB as white: the RGB shifted so that its strongest channel
// is 255 (in place), its colour scaled to the target's Y, the distance to the target.
class KvWhiteRGBErrorFunc : public KvErrorFunc
{
public:
    KvWhiteRGBErrorFunc(KvColorTrafo& trafo, bool adopt);
    ~KvWhiteRGBErrorFunc() override;
    void SetTarget(const KvVector& colour);
    double CalcError(KvVector& error, KvVector& rgb) const override;

private:
    KvColorTrafo* fTrafo;
    KvVector fTarget;
};

// Turns a fitted display model and calibration settings into a target model and the
// per-channel calibration curves; reads and loads the display's video-card table.
class MonitorCalibrator
{
public:
    MonitorCalibrator();
    virtual ~MonitorCalibrator();
    MonitorCalibrator(const MonitorCalibrator&) = delete;
    MonitorCalibrator& operator=(const MonitorCalibrator&) = delete;

    virtual KvVector GetTargetWhite(const KvVector& displayWhite,
                                    const KvMonitorCalibrationSettings& settings);
    virtual KvVector GetTargetBlack(const KvVector& displayBlack,
                                    const KvMonitorCalibrationSettings& settings) const;
    virtual KvVector CalcTargetWhite(KvColorTrafo& model,
                                     const KvMonitorCalibrationSettings& settings);
    // n >= 2 greys of the target model, each shown through the display model: curve c
    // maps the grey t to the display's channel-c value (0..1).
    virtual void TrafoToLinearization(KvMonitorTrafo& model, KvColorLinearization& calibration,
                                      const KvMonitorCalibrationSettings& settings, int n);
    virtual void PointsToLinearization(const KvMatrix& points, KvMatrix& device,
                                       KvColorLinearization& calibration, bool apply);
    virtual void CalcTargetTrafo(KvRGBXYZCurveTrafo& target, KvColorTrafo& model,
                                 const KvMonitorCalibrationSettings& settings);
    virtual void SetLinearGammaTable();
    virtual KvGamma* GetGammaTable();
    virtual void SetMonitorIndex(long index);
    virtual long GetMonitorIndex();
    virtual void ApplyCalibration(KvColorLinearization& calibration);
    virtual void GetCalibration(KvColorLinearization& calibration);
    // The smooth fit for more than 9 points, the gamma fit otherwise; the sampled
    // curve's steps then held within 0.1/m .. 10/m (m samples).
    virtual void CalcCurve(KvCurveLinearization& curve, const KvVector& x, const KvVector& y);

private:
    KvGamma* fGamma = nullptr;
};

class KvDataBase;
class KvICCProfile;

// The calibration targets a display profile records: white and black (XYZ on the scale
// of the profile's absolute white or recorded luminance), the tone-curve parameter (the
// convention of KvMonitorCalibrationSettings) and the chromatic adaptation type.
void KvGetMntrTargetValues(const KvICCProfile& profile, KvVector& white, KvVector& black,
                           double& curve, int& adaptation);

// Compares what a display profile predicts for the device colours rgb with the
// measured colours and writes the report keys ("Date", the reference and measured
// luminances and temperatures, "DeltaXYZ", "DeltaE", their means and maxima, the grey
// figures and the "Data" chart text). A null profile writes nothing; a chart without a
// grey patch fails with error 23 after "MaximumDeltaE".
void KvMonitorProfileTest(const KvICCProfile* profile, const KvMatrix& rgb,
                          const KvMatrix& measured, KvDataBase& report);
