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
