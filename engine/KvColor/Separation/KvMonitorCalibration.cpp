/*
 * Models an RGB display as a chain of calibration curves, a fitted correction, tone curves and a
 * colorant matrix, and derives from such a model the curves that give a display a wanted white,
 * black and tone. KvMonitorTrafo owns the chain; its fits send measurements through stages set
 * before, so the colorants must be in place before the tone curves, and both before the
 * correction. MonitorCalibrator turns the settings into a target transform, asks the model which
 * RGB reproduces the target's greys, and hands the resulting curves to the gamma table. The
 * functions at the end read the targets stored in a profile and compare its predictions with
 * measurements.
 */
#include "KvColor/Separation/KvMonitorCalibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvData/KvDataBase.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvSystem.h"
#include "KvColor/MeasCo/KvPatchData.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurve.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvSystem/KvGamma.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
const char* const kSource = "KvMonitorCalibration";
} // namespace

// ---- KvRGBCorrectionParamTrafo ----

KvRGBCorrectionParamTrafo::KvRGBCorrectionParamTrafo() : KvPolynomSrc2ParamTrafo(3, 1) {}

KvRGBCorrectionParamTrafo::~KvRGBCorrectionParamTrafo() = default;

// Gives the terms from which the correction is fitted. Each channel contributes x(1 - x), weighted
// by the four corner combinations of the other two channels and by the spread between the highest
// and lowest channel. A grey has spread 0 and a cube corner has x(1 - x) = 0 in each channel, so
// both yield zeros throughout. For a range of 0 to 255, (255, 127.5, 0) scales to (1, 0.5, 0); in
// the 12-term form p[6] = 0.25 is the one term that is not 0.
KvVector KvRGBCorrectionParamTrafo::Transform(const KvVector& x)
{
    const double lo = GetMin(), hi = GetMax();
    // The range is a divisor below; the negated test also stops a NaN limit.
    if (!(hi > lo)) throw KvError(3, "correction fitted on equal source values", kSource, __LINE__);
    if (x.GetDim() < 3) throw KvError(3, "correction needs three channels", kSource, __LINE__);
    const double range = hi - lo;
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = (x[i] - lo) / range;
    // The second set doubles the terms from 12 to 24 and is used from 50 samples on. The vector
    // length thus depends on the sample count, which must be the same when the coefficients are
    // fitted and when they are applied.
    const bool second = GetSampleCount() >= 50;
    KvVector p(second ? 24 : 12);
    const double spread =
        (std::max({x[0], x[1], x[2]}) - std::min({x[0], x[1], x[2]})) / range;
    int n = 0;
    for (int k = 0; k < 3; ++k)
    {
        const double a = v[(k + 1) % 3], b = v[(k + 2) % 3], c = v[k];
        const double t = c * (1 - c);
        // Changes sign at the middle of the range, so it can bend the lower and upper half in
        // opposite directions: c = 0.25 gives -0.094, c = 0.75 gives +0.094.
        const double t2 = t * (2 * c - 1);
        // The four weights add up to 1 and blend between the corners of the square spanned by the
        // other two channels.
        const double base[4] = {a * b, a * (1 - b), (1 - a) * b, (1 - a) * (1 - b)};
        for (double f : base)
            p[n++] = f * t * spread;
        if (second)
            for (double f : base)
                p[n++] = f * t2 * spread;
    }
    return p;
}

// ---- KvRGBMinSqrCorrectionTrafo ----

KvRGBMinSqrCorrectionTrafo::KvRGBMinSqrCorrectionTrafo() = default;

KvRGBMinSqrCorrectionTrafo::~KvRGBMinSqrCorrectionTrafo() = default;

// The base class yields the fitted difference, which is added to the input here; this must stay
// the counterpart of CalcTrafo, which subtracts the source before fitting.
KvVector KvRGBMinSqrCorrectionTrafo::Transform(const KvVector& x)
{
    KvVector d = KvMinSqrTrafo::Transform(x);
    KvVector y(x);
    for (int i = 0; i < y.GetDim() && i < d.GetDim(); ++i)
        y[i] += d[i];
    return y;
}

// Fits dst - src instead of dst, so a source that already equals its target asks for a zero
// correction.
void KvRGBMinSqrCorrectionTrafo::CalcTrafo(const KvMatrix& src, const KvMatrix& dst,
                                           const KvMatrix& weights, KvProgress* progress)
{
    KvMatrix diff(dst);
    for (int c = 0; c < diff.Width() && c < src.Width(); ++c)
        for (int r = 0; r < diff.Height() && r < src.Height(); ++r)
            diff(r, c) -= src(r, c);
    KvMinSqrTrafo::CalcTrafo(src, diff, weights, progress);
}

// ---- KvMonitorTrafo ----

KvMonitorTrafo::KvMonitorTrafo() : KvColorTrafo('RGB ', 'XYZ ')
{
    Init();
}

KvMonitorTrafo::~KvMonitorTrafo()
{
    ReleaseCorrection();
    if (fMatrix != nullptr) fMatrix->Delete();
    if (fCurve != nullptr) fCurve->Delete();
    if (fCalibration != nullptr) fCalibration->Delete();
}

// The inverse refers to fCorrection and is therefore released first. Both pointers end as null,
// which makes RGB2XYZ and XYZ2RGB pass over this stage.
void KvMonitorTrafo::ReleaseCorrection()
{
    if (fInvCorrection != nullptr) fInvCorrection->Delete();
    if (fCorrection != nullptr) fCorrection->Delete();
    fInvCorrection = nullptr;
    fCorrection = nullptr;
}

// Returns the model to its starting state and can be called again at a later time: the parts are
// created when missing and otherwise set anew in place, while a fitted correction is dropped.
void KvMonitorTrafo::Init()
{
    InitColorants();
    InitCurve();
    ReleaseCorrection();
    InitCalibration();
}

// The primaries are read from the present matrix before anything is set, then put back as
// colorants and scaled to a D50 white with a zero black. On a repeated call they come from the
// matrix as it is at that moment.
void KvMonitorTrafo::InitColorants()
{
    if (fMatrix == nullptr) fMatrix = new KvRGBXYZMatrixTrafo(0, 0);
    const KvVector red = fMatrix->Transform(RedRGB());
    const KvVector green = fMatrix->Transform(GreenRGB());
    const KvVector blue = fMatrix->Transform(BlueRGB());
    fMatrix->SetColorants(red, green, blue);
    fMatrix->Scale2White(D50XYZ());
    fMatrix->SetBlack(ZeroXYZ());
}

void KvMonitorTrafo::InitCurve()
{
    if (fCurve == nullptr) fCurve = new KvColorLinearization('RGB ');
    fCurve->SetDim(3);
    fCurve->SetCurves(2.0);
}

void KvMonitorTrafo::InitCalibration()
{
    if (fCalibration == nullptr) fCalibration = new KvColorLinearization('RGB ');
    fCalibration->SetDim(3);
    fCalibration->SetCurves(1.0);
}

// Takes the measurements of the patches that FindNextColVector picks for pure red, green, blue,
// white and black, so the chart should hold patches at or near these five. The white scaling acts
// on the colorants and has to follow them.
void KvMonitorTrafo::SetColors(const KvMatrix& rgb, const KvMatrix& xyz)
{
    const KvVector wanted[5] = {RedRGB(), GreenRGB(), BlueRGB(), WhiteRGB(), BlackRGB()};
    KvVector found[5];
    for (int i = 0; i < 5; ++i)
        found[i] = xyz.GetColVector(FindNextColVector(rgb, wanted[i]));
    fMatrix->SetColorants(found[0], found[1], found[2]);
    fMatrix->Scale2White(found[3]);
    fMatrix->SetBlack(found[4]);
}

// The matrix is the last stage of RGB2XYZ, so the device values first pass the calibration and the
// tone curves; the fit then sees the linear RGB the matrix works on. The correction is not part of
// this path. Data without exactly three rows changes nothing.
void KvMonitorTrafo::OptimizeColorants(const KvMatrix& rgb, const KvMatrix& xyz, bool zeroBlack)
{
    if (rgb.Height() != 3 || fMatrix == nullptr) return;
    KvMatrix lin(rgb);
    if (fCalibration != nullptr) lin = fCalibration->TransformMatrix(lin, nullptr);
    if (fCurve != nullptr) lin = fCurve->TransformMatrix(lin, nullptr);
    KvOptimizeColorants fit;
    fit.OptimizeColorants(*fMatrix, lin, xyz, zeroBlack);
}

void KvMonitorTrafo::SetCurve(double g)
{
    if (fCurve == nullptr) fCurve = new KvColorLinearization('RGB ');
    fCurve->SetDim(3);
    for (int c = 0; c < 3; ++c)
        fCurve->GetCurve(c).SetCurve(g);
}

void KvMonitorTrafo::SetCurve(const KvCurveLinearization& curve)
{
    if (fCurve == nullptr) fCurve = new KvColorLinearization('RGB ');
    fCurve->SetDim(3);
    for (int c = 0; c < 3; ++c)
        fCurve->GetCurve(c) = curve;
}

// Fits one tone curve per channel on the near-grey patches. Their measured colours go back through
// the matrix to linear RGB, hence the colorants must be set beforehand. Levels are divided by the
// highest level, linear values are stretched to 0..1: levels 0, 128, 255 become 0, 0.502, 1, and
// linear values 2, 30, 102 become 0, 0.28, 1.
void KvMonitorTrafo::CalcCurve(const KvMatrix& rgb, const KvMatrix& xyz)
{
    std::vector<double> levels, lin[3];
    for (int i = 0; i < rgb.Width() && rgb.Height() >= 3; ++i)
    {
        const KvVector d = rgb.GetColVector(i);
        const double hi = std::max({d[0], d[1], d[2]}), lo = std::min({d[0], d[1], d[2]});
        // A patch counts as grey when its channels lie within 0.5 of each other, which lets
        // rounded device values through.
        if (hi - lo > 0.5) continue;
        KvVector c = KvColorConversion('XYZ ', xyz.GetColVector(i));
        if (fMatrix != nullptr) c = fMatrix->Convert('RGB ', c);
        levels.push_back((d[0] + d[1] + d[2]) / 3);
        for (int k = 0; k < 3; ++k)
            lin[k].push_back(c[k]);
    }
    // Also reached when the device data has fewer than three rows, since the loop then does not
    // run.
    if (levels.empty()) throw KvError(23, "no grey patch for the tone curves", kSource, __LINE__);
    const int n = static_cast<int>(levels.size());
    KvVector x(n);
    const double top = *std::max_element(levels.begin(), levels.end());
    for (int i = 0; i < n; ++i)
        x[i] = top != 0 ? levels[i] / top : 0.0;
    // Levels and linear values are sorted separately, here and below, so they pair up by rank and
    // not by patch. This keeps the samples rising even when measurement noise swaps two
    // neighbouring greys.
    KvSortVector(x).Sort();
    if (fCurve == nullptr) InitCurve();
    for (int k = 0; k < 3; ++k)
    {
        const double lo = *std::min_element(lin[k].begin(), lin[k].end());
        const double hi = *std::max_element(lin[k].begin(), lin[k].end());
        // All grey patches alike in this channel: nothing to fit, the curve stays.
        if (!(hi > lo) || !(top > 0)) continue;
        KvVector y(n);
        for (int i = 0; i < n; ++i)
            y[i] = (lin[k][i] - lo) / (hi - lo);
        KvSortVector(y).Sort();
        KvCurveLinearization& curve = fCurve->GetCurve(k);
        // Up to nine points are too few to follow freely and get a gamma curve; from ten on a
        // smooth curve is fitted.
        if (n > 9)
            curve.CalcSmoothCurve(x, y, 0, 256);
        else
            curve.CalcGammaCurve(x, y, 256);
    }
    // XYZ2RGB and CalcCorrection run these curves backwards, where a flat stretch would have no
    // single answer; hence the lower slope limit beside the upper one.
    KvCalcColorLinearization::LimitSlope(fCurve, 0.01, 10);
}

// The copy is finished before the old calibration is released, so passing the model's own
// calibration works too.
void KvMonitorTrafo::SetCalibration(const KvColorLinearization& calibration)
{
    KvColorLinearization* copy = new KvColorLinearization(calibration.GetSrcType());
    copy->SetDim(calibration.GetDim());
    for (int i = 0; i < calibration.GetDim(); ++i)
        copy->GetCurve(i) = calibration.GetCurve(i);
    if (fCalibration != nullptr) fCalibration->Delete();
    fCalibration = copy;
}

// Fits what the matrix and tone curves leave unexplained. Each measured colour is taken back
// through both to RGB, and the correction learns the difference from the device side. Matrix,
// curves and calibration must be final by then, because a later change to them leaves the
// correction fitted to the old state.
void KvMonitorTrafo::CalcCorrection(const KvMatrix& rgb, const KvMatrix& xyz)
{
    if (rgb.Height() != 3) return;
    const int width = rgb.Width();
    KvMatrix src(3, width, 'RGB '), dst(3, width, 'RGB ');
    KvVector limit = WhiteRGB();
    // The calibrated white is the highest value the calibration puts out. Patches more than 1
    // above it in some channel are skipped below, as no calibrated input leads there.
    if (fCalibration != nullptr) limit = fCalibration->Linearize(limit);
    int kept = 0;
    for (int i = 0; i < width; ++i)
    {
        KvVector d = rgb.GetColVector(i);
        if (d[0] > limit[0] + 1.0 || d[1] > limit[1] + 1.0 || d[2] > limit[2] + 1.0) continue;
        if (fCalibration != nullptr) d = fCalibration->DeLinearize(d);
        KvVector m = xyz.GetColVector(i);
        if (fMatrix != nullptr) m = fMatrix->Transform(KvColorConversion('XYZ ', m));
        if (fCurve != nullptr) m = fCurve->DeLinearize(m);
        src.SetColVector(kept, d);
        dst.SetColVector(kept, m);
        ++kept;
    }
    // Fewer than 30 patches are too few for the 12 terms of the smaller form. An earlier
    // correction is dropped as well, so that none fitted to other data stays behind.
    if (kept <= 29)
    {
        ReleaseCorrection();
        return;
    }
    // The matrices were sized for the whole chart; cutting them to the kept columns keeps unfilled
    // ones out of the fit.
    src.SetSize(3, kept);
    dst.SetSize(3, kept);
    if (fCorrection == nullptr) fCorrection = new KvRGBMinSqrCorrectionTrafo();
    fCorrection->SetSrc2Param(new KvRGBCorrectionParamTrafo(), true);
    fCorrection->CalcTrafo(src, dst, KvMatrix(), nullptr);
    // The inverse is rebuilt for the new coefficients. It refers to fCorrection without adopting
    // it, so this class still releases both.
    if (fInvCorrection != nullptr) fInvCorrection->Delete();
    fInvCorrection = new KvInvColorTrafo();
    fInvCorrection->SetRefTrafo(fCorrection, false);
}

// The order of the stages is fixed: calibration, correction, tone curves, matrix. XYZ2RGB undoes
// them in exactly the reverse order, so a change here needs its mirror there. A missing stage
// passes the value on unchanged.
KvVector KvMonitorTrafo::RGB2XYZ(const KvVector& rgb) const
{
    KvVector v(rgb);
    if (fCalibration != nullptr) v = fCalibration->Transform(v);
    if (fCorrection != nullptr) v = fCorrection->Transform(v);
    if (fCurve != nullptr) v = fCurve->Transform(v);
    if (fMatrix != nullptr) v = fMatrix->Transform(v);
    return v;
}

KvVector KvMonitorTrafo::XYZ2RGB(const KvVector& xyz) const
{
    KvVector v(xyz);
    // The same matrix call serves both directions: it gets XYZ here and RGB in RGB2XYZ.
    if (fMatrix != nullptr) v = fMatrix->Transform(v);
    if (fCurve != nullptr) v = fCurve->DeLinearize(v);
    if (fInvCorrection != nullptr) v = fInvCorrection->Transform(v);
    if (fCalibration != nullptr) v = fCalibration->DeLinearize(v);
    return v;
}

// ---- KvMonitorCalibrationSettings ----

namespace
{

// Scales all components by one factor, so the chromaticity stays: (48.2, 50, 41.25) brought to Y
// 100 is (96.4, 100, 82.5). A colour whose Y is not positive comes back unchanged, which avoids
// dividing by zero.
KvVector ScaledToY(const KvVector& v, double y)
{
    KvVector r(v);
    if (v.GetDim() >= 2 && v[1] > 0) r *= y / v[1];
    return r;
}

} // namespace

KvMonitorCalibrationSettings::KvMonitorCalibrationSettings() : fWhite(D50XYZ()), fBlack(ZeroXYZ())
{
}

// Takes effect with a negative white mode; GetWhiteXYZ ignores the stored colour in the other
// modes.
void KvMonitorCalibrationSettings::SetWhiteXYZ(const KvVector& xyz)
{
    fWhite = KvColorConversion('XYZ ', xyz);
}

// A black with negative Y asks MonitorCalibrator::GetTargetBlack to keep the display's own black.
void KvMonitorCalibrationSettings::SetBlackXYZ(const KvVector& xyz)
{
    fBlack = KvColorConversion('XYZ ', xyz);
}

// Luminance and brightness exclude each other: setting one clears the other, so the last one set
// counts. Values that are not positive are ignored, smaller ones than 10 are raised to 10.
void KvMonitorCalibrationSettings::SetLuminance(double l)
{
    if (!(l > 0)) return;
    fLuminance = std::max(l, 10.0);
    fBrightness = 0;
}

// Brightness is a factor on the white, held to 0.1..1; like SetLuminance it ignores values that
// are not positive.
void KvMonitorCalibrationSettings::SetBrightness(double b)
{
    if (!(b > 0)) return;
    fBrightness = std::min(std::max(b, 0.1), 1.0);
    fLuminance = 0;
}

// A positive mode is used as a colour temperature, 0 gives D50 and a negative mode the stored
// white. The luminance is applied here for a temperature alone; the calibrator applies it to the
// other whites.
KvVector KvMonitorCalibrationSettings::GetWhiteXYZ() const
{
    if (fWhiteMode > 0)
    {
        KvVector w = KvSpectralConversion::Temperatur2XYZ(fWhiteMode, Observer2Deg());
        if (fLuminance > 0) w = ScaledToY(w, fLuminance);
        return w;
    }
    if (fWhiteMode == 0) return D50XYZ();
    return fWhite;
}

// ---- KvWhiteRGBErrorFunc ----

KvWhiteRGBErrorFunc::KvWhiteRGBErrorFunc(KvColorTrafo& trafo, bool adopt) : fTrafo(&trafo)
{
    // The destructor releases one reference in either case, so a transform that is not adopted
    // needs one of its own.
    if (!adopt) fTrafo->NewRef();
}

KvWhiteRGBErrorFunc::~KvWhiteRGBErrorFunc()
{
    if (fTrafo != nullptr) fTrafo->Delete();
}

void KvWhiteRGBErrorFunc::SetTarget(const KvVector& colour)
{
    fTarget = KvColorConversion('XYZ ', colour);
}

// The trial RGB is shifted until its highest channel is 255 and written back, which holds the
// search to whites at full drive: (200, 240, 100) becomes (215, 255, 115). Without this, dimmer
// versions of one chromaticity would score nearly alike, because the predicted colour is scaled to
// the target's Y before comparing.
double KvWhiteRGBErrorFunc::CalcError(KvVector& error, KvVector& rgb) const
{
    if (fTrafo == nullptr) throw KvError(20, "no display model", kSource, 515);
    const double shift = 255 - std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::min(std::max(rgb[i] + shift, 0.0), 255.0);
    KvVector x = fTrafo->Convert('XYZ ', rgb);
    if (x[1] > 0 && fTarget.GetDim() >= 3) x = ScaledToY(x, fTarget[1]);
    error = KvVector(3, 'XYZ ');
    for (int i = 0; i < 3; ++i)
        error[i] = (fTarget.GetDim() >= 3 ? fTarget[i] : 0.0) - x[i];
    return error.Length();
}

// ---- MonitorCalibrator ----

MonitorCalibrator::MonitorCalibrator() = default;

MonitorCalibrator::~MonitorCalibrator()
{
    if (fGamma != nullptr) fGamma->Delete();
}

// Derives the white from a measured display white: mode 0 takes the display's own, other modes
// take the wanted chromaticity at the display's Y. A display white outside the CIE spaces is
// disregarded. Brightness takes precedence over luminance, and the luminance can raise the result
// as well as lower it.
KvVector MonitorCalibrator::GetTargetWhite(const KvVector& displayWhite,
                                           const KvMonitorCalibrationSettings& settings)
{
    KvVector w = settings.GetWhiteXYZ();
    KvVector result = w;
    if (KvColorType::IsCIESpace(displayWhite.GetType()))
    {
        const KvVector n = KvColorConversion('XYZ ', displayWhite);
        if (settings.GetWhiteMode() == 0)
            result = n;
        else if (w[1] > 0)
            result = ScaledToY(w, n[1]);
    }
    if (settings.GetBrightness() > 0)
        result *= settings.GetBrightness();
    else if (settings.GetLuminance() > 0 && result[1] > 0)
        result = ScaledToY(result, settings.GetLuminance());
    return result;
}

// A black at least as bright as the display's can be reached and is returned as it is. A darker
// one cannot, so the display's black is projected onto the line through the wanted colour, or
// through the white when the wanted black is zero. With a white of (1, 1, 1), a display black of
// (0.3, 0.2, 0.4) becomes (0.3, 0.3, 0.3): neutral, at about the light the display emits anyway.
KvVector MonitorCalibrator::GetTargetBlack(const KvVector& displayBlack,
                                           const KvMonitorCalibrationSettings& settings) const
{
    const KvVector w = settings.GetWhiteXYZ();
    const KvVector t = settings.GetBlackXYZ();
    if (t[1] < 0) return displayBlack;
    const KvVector n = KvColorConversion('XYZ ', displayBlack);
    if (t[1] >= n[1]) return t;
    if (t[1] > 0) return t * ((n * t) / (t * t));
    if (w[1] > 0) return w * ((n * w) / (w * w));
    return displayBlack;
}

// Finds a white the model can really show: mode 0 is its own white, otherwise the RGB of the
// closest chromaticity is searched from full white and converted back. The result therefore
// carries the model's luminance and not that of the settings.
KvVector MonitorCalibrator::CalcTargetWhite(KvColorTrafo& model,
                                            const KvMonitorCalibrationSettings& settings)
{
    KvVector result;
    if (settings.GetWhiteMode() == 0)
        result = model.Convert('XYZ ', WhiteRGB());
    else
    {
        // The search matches the chromaticity only (the display's colour is scaled to the
        // target's Y) and stops at an error in XYZ units: the white is held at Y 100 so
        // that it stops equally close for a white written at any scale (Y 1, 0.03, 100).
        KvWhiteRGBErrorFunc func(model, false);
        func.SetTarget(ScaledToY(settings.GetWhiteXYZ(), 100.0));
        KvMinimizeHookePlus search;
        search.SetMaxDelta(25);
        search.SetMinDelta(0.25);
        KvVector rgb = WhiteRGB();
        search.MinimizeError(&func, rgb);
        result = model.Convert('XYZ ', rgb);
    }
    if (settings.GetBrightness() > 0)
        result *= settings.GetBrightness();
    else if (settings.GetLuminance() > 0 && result[1] > settings.GetLuminance())
        result = ScaledToY(result, settings.GetLuminance());
    return result;
}

// Combines white, black and a tone curve into the transform the display should follow. The curve
// parameter is a gamma value when positive; certain negative whole numbers select a special curve.
void MonitorCalibrator::CalcTargetTrafo(KvRGBXYZCurveTrafo& target, KvColorTrafo& model,
                                        const KvMonitorCalibrationSettings& settings)
{
    const KvVector white = CalcTargetWhite(model, settings);
    const KvVector black = GetTargetBlack(model.Convert('XYZ ', BlackRGB()), settings);
    const double param = settings.GetCurveParam();
    // The cast cuts towards zero, so negative parameters round to the nearest whole number: -10
    // gives -10.5 and then -10. A positive 2.2 gives 1, matches no case and is used as the curve
    // value itself.
    const int k = static_cast<int>(param - 0.5);
    KvCurveLinearization curve;
    KvVector samples(256);
    switch (k)
    {
    case -22:
        curve.SetCurve(-2);
        break;
    case -20:
    case -14:
        for (int i = 0; i < 256; ++i)
        {
            const double q = i / 255.0;
            samples[i] = q < 0.018 ? q / 4.5 : std::pow((q + 0.099) / 1.099, 1 / 0.45);
        }
        curve.SetInterpolationCurve(samples);
        break;
    case -18:
    case -16:
        curve.SetCurve(1 / 0.45);
        break;
    case -12:
    {
        // Spaces the 256 samples evenly in DICOM just-noticeable differences between black and
        // white, then scales the luminances to 0..1. This needs both Y values in cd/m2 and a white
        // that differs from the black. The end points go through the same round trip as the
        // samples, so the curve starts at 0 and ends at 1.
        const double jb = KvCdm2ToDICOMJND(black[1]), jw = KvCdm2ToDICOMJND(white[1]);
        const double lb = KvDICOMJNDToCdm2(jb), lw = KvDICOMJNDToCdm2(jw);
        for (int i = 0; i < 256; ++i)
            samples[i] = (KvDICOMJNDToCdm2(jb + i / 255.0 * (jw - jb)) - lb) / (lw - lb);
        curve.SetInterpolationCurve(samples);
        break;
    }
    case -10:
    case -8:
    case -6:
    {
        static const double kViewing[3][5] = {{4, 20, 0.8, 0.525, 0.8},
                                              {4, 20, 0.9, 0.59, 0.95},
                                              {4, 20, 1.0, 0.69, 1.0}};
        // Cases -10, -8 and -6 pick rows 0, 1 and 2 of the table.
        const double* v = kViewing[(k + 10) / 2];
        KvCIETrafo* cam = new KvCIETrafo('Jab ', 'XYZ ');
        cam->SetRefXYZ(NormXYZ(), true);
        cam->SetCIECAM02Param(KvVector(5, 0, v));
        try
        {
            // The curve follows the neutral axis from J 0 to J 100 with a and b at 0, so equal
            // steps of grey become equal steps of CIECAM02 lightness.
            curve.CalcSmoothCurve(cam, KvVector(3, 'Jab ', 0, 0, 0), KvVector(3, 'Jab ', 100, 0, 0),
                                  0, 256);
        }
        catch (...)
        {
            cam->Delete();
            throw;
        }
        cam->Delete();
        break;
    }
    case -1:
    {
        // Keeps the display's own tone: the mean of its three grey gammas, rounded to one decimal
        // and held to 1..3. Gammas of 2.17, 2.21 and 2.28 have the mean 2.22 and give 2.2.
        const KvVector g = TrafoToAvgGrayGamma(model);
        double mean = (g[0] + g[1] + g[2]) / 3;
        mean = static_cast<int>(mean * 10 + 0.5) * 0.1;
        curve.SetCurve(std::min(std::max(mean, 1.0), 3.0));
        break;
    }
    default:
        curve.SetCurve(param);
        break;
    }
    target.SetCurve(curve);
    target.SetColors(target);
    target.SetColorants(RedRGB(), GreenRGB(), BlueRGB());
    target.Scale2White(white);
    target.SetBlack(black);
}

// Sends n greys through the target to XYZ and through the model back to RGB; the curves map each
// grey step to the RGB found. With n = 3 the middle grey is 127.5, and if the model needs red 140
// for it, the red curve gets the point (0.5, 0.549). The calibration is first touched after the
// loop, so an error on the way leaves it as it was.
void MonitorCalibrator::TrafoToLinearization(KvMonitorTrafo& model,
                                             KvColorLinearization& calibration,
                                             const KvMonitorCalibrationSettings& settings, int n)
{
    // The step position is divided by n - 1.
    if (n < 2) throw KvError(3, "calibration needs two steps or more", kSource, __LINE__);
    KvRGBXYZCurveTrafo* target = new KvRGBXYZCurveTrafo(0, 0);
    KvVector t(n);
    KvVector values[3] = {KvVector(n), KvVector(n), KvVector(n)};
    try
    {
        CalcTargetTrafo(*target, model, settings);
        for (int i = 0; i < n; ++i)
        {
            t[i] = static_cast<double>(i) / (n - 1);
            const KvVector grey(3, 'RGB ', 255 * t[i], 255 * t[i], 255 * t[i]);
            const KvVector rgb = model.Convert('RGB ', target->Convert('XYZ ', grey));
            for (int c = 0; c < 3; ++c)
                values[c][i] = rgb[c] / 255;
        }
    }
    catch (...)
    {
        target->Delete();
        throw;
    }
    target->Delete();
    calibration.SetDim(3);
    calibration.SetType('RGB ');
    for (int c = 0; c < 3; ++c)
        CalcCurve(calibration.GetCurve(c), t, values[c]);
}

// Builds one curve per channel from wanted points and the device values belonging to them, one row
// per channel. Both are sorted separately and pair up by rank. Points are scaled by their own
// maximum, device values by 255, and both are held to 0..1. With apply, the device columns are
// replaced by the points sent through the new curves, in the points' original order.
void MonitorCalibrator::PointsToLinearization(const KvMatrix& points, KvMatrix& device,
                                              KvColorLinearization& calibration, bool apply)
{
    calibration.SetType('RGB ');
    calibration.SetDim(3);
    for (int c = 0; c < 3; ++c)
    {
        KvVector q = points.GetRowVector(c), p = device.GetRowVector(c);
        KvSortVector(q).Sort();
        KvSortVector(p).Sort();
        const double top = q.Max();
        for (int i = 0; i < q.GetDim(); ++i)
            q[i] = std::min(std::max(top != 0 ? q[i] / top : 0.0, 0.0), 1.0);
        for (int i = 0; i < p.GetDim(); ++i)
            p[i] = std::min(std::max(p[i] / 255, 0.0), 1.0);
        CalcCurve(calibration.GetCurve(c), q, p);
    }
    if (apply)
        for (int i = 0; i < points.Width() && i < device.Width(); ++i)
            device.SetColVector(i, calibration.Linearize(points.GetColVector(i)));
}

// Fits like KvMonitorTrafo::CalcCurve, then limits the step between neighbouring table entries.
// For 256 entries the steps lie between 0.00039 and 0.039, a slope of 0.1 to 10, so the table has
// neither flat stretches nor jumps.
void MonitorCalibrator::CalcCurve(KvCurveLinearization& curve, const KvVector& x,
                                  const KvVector& y)
{
    if (x.GetDim() > 9)
        curve.CalcSmoothCurve(x, y, 0, 256);
    else
        curve.CalcGammaCurve(x, y, 256);
    const KvVector v = curve.GetInterpolationCurve();
    const double m = v.GetDim();
    if (m > 0) curve.SetInterpolationCurve(KvCurve::LimitDelta(v, 0.1 / m, 10 / m));
}

// Created at first use and kept for the life of the calibrator, which releases it; callers must
// not delete it.
KvGamma* MonitorCalibrator::GetGammaTable()
{
    if (fGamma == nullptr) fGamma = KvGamma::New();
    return fGamma;
}

void MonitorCalibrator::SetMonitorIndex(long index)
{
    KvGamma* g = GetGammaTable();
    if (g->GetMonitorIndex() != index) g->SetMonitorIndex(static_cast<int>(index));
}

// Answers 0 before a gamma table exists and does not create one.
long MonitorCalibrator::GetMonitorIndex()
{
    return fGamma != nullptr ? fGamma->GetMonitorIndex() : 0;
}

// The curves have to be filled in before Set passes the table on.
void MonitorCalibrator::ApplyCalibration(KvColorLinearization& calibration)
{
    KvGamma* g = GetGammaTable();
    g->Fill(&calibration);
    g->Set();
}

// Get refreshes the shared table first, so curves filled in earlier are replaced by what it reads.
// The type of the calibration stays as the caller set it.
void MonitorCalibrator::GetCalibration(KvColorLinearization& calibration)
{
    KvGamma* g = GetGammaTable();
    g->Get();
    calibration.SetDim(3);
    for (int c = 0; c < 3; ++c)
    {
        KvVector v;
        g->GetCurve(c, v);
        calibration.GetCurve(c).SetInterpolationCurve(v);
    }
}

// Works on a second, newly made table for the same monitor, so the curves held in fGamma survive.
// Error 40 is tolerated; other errors are passed on once the table has been released.
void MonitorCalibrator::SetLinearGammaTable()
{
    KvGamma* g = GetGammaTable();
    KvGamma* linear = KvGamma::New();
    linear->SetMonitorIndex(g->GetMonitorIndex());
    try
    {
        linear->Set();
    }
    catch (const KvError& e)
    {
        if (e.GetErr() != 40)
        {
            linear->Delete();
            throw;
        }
    }
    linear->Delete();
}

// ---- Target values and profile test ----

void KvGetMntrTargetValues(const KvICCProfile& profile, KvVector& white, KvVector& black,
                           double& curve, int& adaptation)
{
    // Profile information that cannot be read counts as empty, so the values then come from the
    // profile's own colours and curves.
    KvDataBase info;
    try
    {
        info = KvGetProfileInfoDB(profile, nullptr);
    }
    catch (const KvError&)
    {
        info = KvDataBase();
    }
    white = profile.GetAbsWhitePoint();
    const double y0 = white[1];
    KvString text = info.GetString("Whitepoint", "");
    if (text.isEmpty()) text = info.GetString("MntrWhite", "");
    if (!text.isEmpty() && text != "Native")
    {
        // One number is taken as a colour temperature, three or more as XYZ with a positive Y:
        // "6500" is a temperature, "95 100 108" a colour. Text that fits neither, or fails to
        // convert, leaves the profile's white in place.
        try
        {
            KvVector numbers;
            numbers.SetString(text);
            if (numbers.GetDim() == 1)
                white = KvSpectralConversion::Temperatur2XYZ(numbers[0], Observer2Deg());
            else if (numbers.GetDim() >= 3 && numbers[1] > 0)
                white = KvColorConversion('XYZ ', KvString2KvColor('XYZ ', text, true));
        }
        catch (const KvError&)
        {
        }
    }
    double lum = info.GetDouble("Luminance", y0);
    if (info.Exists("Luminance")) lum = info.GetDouble("MntrLuminance", lum);
    // A luminance that is not positive gives way to the Y of the profile's white; when that is not
    // positive either, the white keeps its scale.
    const double v = lum > 0 ? lum : y0;
    if (v > 0) white = ScaledToY(white, v);
    black = profile.GetBlackPoint(false);
    const KvVector d50 = D50XYZ();
    // The profile's black is relative to D50 and is moved to the scale of the white, component by
    // component: a black at 0.5 % of D50's Y becomes 0.6 under a white of Y 120.
    for (int c = 0; c < 3; ++c)
        black[c] = white[c] / d50[c] * black[c];
    KvString gamma = info.GetString("Gamma", "");
    if (gamma.isEmpty()) gamma = info.GetString("MntrCurve", "");
    if (gamma.isEmpty())
    {
        KvCurveLinearization trc;
        profile.InitCurveLinearizationFromTag(trc, 'rTRC');
        // The exponent that passes through the curve's value at one half; the divisor is ln 0.5. A
        // value of 0.25 gives 2. The red curve stands for the three channels here.
        curve = std::log(trc.Linearize(0.5)) / -0.6931471805599453;
    }
    else
        curve = gamma.atof();
    adaptation = info.GetInt("ChromaticAdaptation", 2);
}

void KvMonitorProfileTest(const KvICCProfile* profile, const KvMatrix& rgb,
                          const KvMatrix& measured, KvDataBase& report)
{
    // Without a profile the report stays untouched.
    if (profile == nullptr) return;
    KvTrafo* forward = profile->NewDCS2PCSTrafo(3, -3, nullptr);
    KvMatrix predicted;
    try
    {
        predicted = KvColorConversionMatrix('XYZ ', forward->TransformMatrix(rgb, nullptr));
    }
    catch (...)
    {
        forward->Delete();
        throw;
    }
    forward->Delete();
    KvVector refWhite, refBlack;
    double curve = 0;
    int adaptation = 0;
    KvGetMntrTargetValues(*profile, refWhite, refBlack, curve, adaptation);

    // Two versions of the measurements are kept: m as measured, for luminance and temperature, and
    // a, adapted to D50 for comparison with the prediction.
    const KvMatrix m = KvColorConversionMatrix('XYZ ', measured);
    KvMatrix a = m;
    if (KvChromaticAdaptationTag* chad =
            dynamic_cast<KvChromaticAdaptationTag*>(profile->GetTag('chad', false)))
    {
        // The tag's matrix multiplies the colours from the left, one colour per column. The type
        // is set again because the later conversions depend on it.
        a = chad->GetMatrix() * a;
        a.SetType('XYZ ');
    }
    KvVector black, white;
    GetBlackWhite(rgb, a, black, white);
    KvWhiteXYZTrafo toD50(D50XYZ(), D50XYZ(), 0);
    // Brings the chart's white, taken after the step above, exactly onto D50. The differences
    // below thus show errors relative to white, not a shift in brightness.
    toD50.Init(KvColorConversion('XYZ ', white), D50XYZ(), 0);
    for (int i = 0; i < a.Width(); ++i)
        a.SetColVector(i, toD50.Transform(a.GetColVector(i)));
    KvVector mBlack, mWhite;
    GetBlackWhite(rgb, m, mBlack, mWhite);

    report.SetString("Date", KvSystem::GetDate().GetISOString("-", ":"));
    report.SetDouble("ReferenceLuminance", refWhite[1]);
    report.SetDouble("Luminance", mWhite[1]);
    report.SetDouble("ReferenceTemperature",
                     KvSpectralConversion::XYZ2Temperature(refWhite, Observer2Deg()));
    report.SetDouble("Temperature", KvSpectralConversion::XYZ2Temperature(mWhite, Observer2Deg()));
    report.SetDouble("ReferenceBlackLuminance", refBlack[1]);
    report.SetDouble("BlackLuminance", mBlack[1]);
    const KvVector dxyz = KvMatrixDifference(predicted, a);
    const int n = predicted.Width();
    KvVector de(n);
    // Delta E 1976, the distance in Lab: differences of 3, 4 and 0 give 5.
    for (int i = 0; i < n; ++i)
    {
        const KvVector p = KvColorConversion('Lab ', predicted.GetColVector(i));
        const KvVector q = KvColorConversion('Lab ', a.GetColVector(i));
        double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += (p[k] - q[k]) * (p[k] - q[k]);
        de[i] = std::sqrt(sum);
    }
    report.SetString("DeltaXYZ", dxyz.GetString("%.1f "));
    report.SetString("DeltaE", de.GetString("%.1f "));
    auto meanOf = [](const KvVector& v) {
        // Averaging nothing is an error. A chart without a grey patch that meets the test below
        // therefore ends here with error 23, after the overall values have been written but before
        // the grey ones and the data.
        if (v.GetDim() == 0) throw KvError(23, "no values to average", kSource, __LINE__);
        double s = 0;
        for (int i = 0; i < v.GetDim(); ++i)
            s += v[i];
        return s / v.GetDim();
    };
    report.SetDouble("AverageDeltaXYZ", meanOf(dxyz));
    report.SetDouble("MaximumDeltaXYZ", dxyz.Max());
    report.SetDouble("AverageDeltaE", meanOf(de));
    report.SetDouble("MaximumDeltaE", de.Max());
    std::vector<double> grey;
    for (int i = 0; i < rgb.Width() && i < n; ++i)
    {
        const KvVector d = rgb.GetColVector(i);
        const double hi = std::max({d[0], d[1], d[2]}), lo = std::min({d[0], d[1], d[2]});
        // Greys count from level 32 up. Testing red is enough, because the three channels may
        // differ by 0.1 at most.
        if (d[0] >= 32 && hi - lo <= 0.1) grey.push_back(de[i]);
    }
    KvVector greyDE(static_cast<int>(grey.size()));
    for (size_t i = 0; i < grey.size(); ++i)
        greyDE[static_cast<int>(i)] = grey[i];
    report.SetDouble("AverageGrayDeltaE", meanOf(greyDE));
    report.SetDouble("MaximumGrayDeltaE", greyDE.Max());
    // The chart is stored with the measurements as passed in, not with the adapted ones.
    report.SetString("Data", KvColorChart(rgb, measured, nullptr).WriteToString());
}
