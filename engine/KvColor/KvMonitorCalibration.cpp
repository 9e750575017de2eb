/*
 * Fits a staged model of an RGB display to measured patches and evaluates it in both directions.
 * RGB2XYZ runs the stages from calibration to matrix, and XYZ2RGB undoes them in reverse order; a
 * stage whose pointer is null is skipped. The fits build on each other: CalcCurve needs the
 * matrix, OptimizeColorants the calibration and curves, and CalcCorrection all three, so the
 * correction is fitted last. Changing a stage through its setter does not refit the others.
 */
#include "KvColor/KvMonitorCalibration.h"

#include <algorithm>
#include <vector>

#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurveLinearization.h"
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

KvVector KvRGBCorrectionParamTrafo::Transform(const KvVector& x)
{
    // The negated comparison also rejects a NaN range, which would otherwise spread through every
    // parameter.
    const double lo = GetMin(), hi = GetMax();
    if (!(hi > lo)) throw KvError(3, "correction fitted on equal source values", kSource, __LINE__);
    if (x.GetDim() < 3) throw KvError(3, "correction needs three channels", kSource, __LINE__);
    const double range = hi - lo;
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = (x[i] - lo) / range;
    // The sample count decides how many parameters come out, so evaluation has to see the same
    // side of 50 as the fit did, or the vector no longer matches the fitted matrix.
    const bool second = GetSampleCount() >= 50;
    KvVector p(second ? 24 : 12);
    // Scaling by the spread makes the terms fade out towards the grey axis, so the correction
    // leaves the neutral behaviour to the tone curves.
    const double spread =
        (std::max({x[0], x[1], x[2]}) - std::min({x[0], x[1], x[2]})) / range;
    int n = 0;
    for (int k = 0; k < 3; ++k)
    {
        const double a = v[(k + 1) % 3], b = v[(k + 2) % 3], c = v[k];
        // t is 0 at both ends of the range, so a channel at its minimum or maximum is not moved.
        // t2 is also 0 in the middle and changes sign there. With range 0..255, (127.5, 0, 0)
        // gives v = (0.5, 0, 0) and spread 0.5; the only non-zero term is the fourth of the first
        // channel, 1 * 0.25 * 0.5 = 0.125.
        const double t = c * (1 - c);
        const double t2 = t * (2 * c - 1);
        // These are bilinear weights of the two other channels; they add up to 1, one for each
        // corner of their square.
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

KvVector KvRGBMinSqrCorrectionTrafo::Transform(const KvVector& x)
{
    // The base class returns the fitted difference, which is added back to x; this undoes the
    // subtraction in CalcTrafo.
    KvVector d = KvMinSqrTrafo::Transform(x);
    KvVector y(x);
    for (int i = 0; i < y.GetDim() && i < d.GetDim(); ++i)
        y[i] += d[i];
    return y;
}

void KvRGBMinSqrCorrectionTrafo::CalcTrafo(const KvMatrix& src, const KvMatrix& dst,
                                           const KvMatrix& weights, KvProgress* progress)
{
    // Fitting the difference means that parameters of 0 stand for no change. A source of 100 with
    // destination 103 is fitted as 3, and Transform returns 100 + 3.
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

void KvMonitorTrafo::ReleaseCorrection()
{
    // The inverse refers to the correction without owning it, so it is released first.
    if (fInvCorrection != nullptr) fInvCorrection->Delete();
    if (fCorrection != nullptr) fCorrection->Delete();
    fInvCorrection = nullptr;
    fCorrection = nullptr;
}

void KvMonitorTrafo::Init()
{
    InitColorants();
    InitCurve();
    // A correction fitted against the former curves and matrix does not fit the reset ones.
    ReleaseCorrection();
    InitCalibration();
}

void KvMonitorTrafo::InitColorants()
{
    if (fMatrix == nullptr) fMatrix = new KvRGBXYZMatrixTrafo(0, 0);
    // An existing matrix is kept, so a later call starts from its present colorants. All three are
    // read before SetColorants changes the matrix they come from.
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

void KvMonitorTrafo::SetColors(const KvMatrix& rgb, const KvMatrix& xyz)
{
    const KvVector wanted[5] = {RedRGB(), GreenRGB(), BlueRGB(), WhiteRGB(), BlackRGB()};
    KvVector found[5];
    // The column index found in rgb is used in xyz, so both matrices must list the patches in the
    // same order. One patch may serve for several colours.
    for (int i = 0; i < 5; ++i)
        found[i] = xyz.GetColVector(FindNextColVector(rgb, wanted[i]));
    fMatrix->SetColorants(found[0], found[1], found[2]);
    fMatrix->Scale2White(found[3]);
    fMatrix->SetBlack(found[4]);
}

void KvMonitorTrafo::OptimizeColorants(const KvMatrix& rgb, const KvMatrix& xyz, bool zeroBlack)
{
    if (rgb.Height() != 3 || fMatrix == nullptr) return;
    // The matrix stage works on linear light, so the device values first pass the calibration and
    // tone curves in the order of RGB2XYZ; the correction is not applied here.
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

void KvMonitorTrafo::CalcCurve(const KvMatrix& rgb, const KvMatrix& xyz)
{
    std::vector<double> levels, lin[3];
    for (int i = 0; i < rgb.Width() && rgb.Height() >= 3; ++i)
    {
        const KvVector d = rgb.GetColVector(i);
        const double hi = std::max({d[0], d[1], d[2]}), lo = std::min({d[0], d[1], d[2]});
        // Compares raw device values: (128, 128, 128.4) counts as grey, (128, 128, 129) does not.
        if (hi - lo > 0.5) continue;
        KvVector c = KvColorConversion('XYZ ', xyz.GetColVector(i));
        // The matrix turns the measured XYZ into the linear RGB that the curves should deliver, so
        // it must be set before the curves are fitted.
        if (fMatrix != nullptr) c = fMatrix->Convert('RGB ', c);
        levels.push_back((d[0] + d[1] + d[2]) / 3);
        for (int k = 0; k < 3; ++k)
            lin[k].push_back(c[k]);
    }
    if (levels.empty()) throw KvError(23, "no grey patch for the tone curves", kSource, __LINE__);
    const int n = static_cast<int>(levels.size());
    KvVector x(n);
    const double top = *std::max_element(levels.begin(), levels.end());
    // Levels are divided by the lightest grey, while the linear values below are stretched between
    // their own extremes. Greys 0, 128, 255 measured as 2, 30, 102 become x = 0, 0.502, 1 and y =
    // 0, 0.28, 1.
    for (int i = 0; i < n; ++i)
        x[i] = top != 0 ? levels[i] / top : 0.0;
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
        // Levels and linear values are sorted separately and so paired by rank, which removes
        // reversals caused by measuring noise: y = 0, 1, 0.8 becomes 0, 0.8, 1.
        KvSortVector(y).Sort();
        KvCurveLinearization& curve = fCurve->GetCurve(k);
        if (n > 9)
            curve.CalcSmoothCurve(x, y, 0, 256);
        else
            curve.CalcGammaCurve(x, y, 256);
    }
    // XYZ2RGB runs these curves backwards; a lower slope limit above 0 leaves no flat stretch
    // without a unique inverse. The limit covers the whole set, including a channel skipped above.
    KvCalcColorLinearization::LimitSlope(fCurve, 0.01, 10);
}

void KvMonitorTrafo::SetCalibration(const KvColorLinearization& calibration)
{
    KvColorLinearization* copy = new KvColorLinearization(calibration.GetSrcType());
    copy->SetDim(calibration.GetDim());
    for (int i = 0; i < calibration.GetDim(); ++i)
        copy->GetCurve(i) = calibration.GetCurve(i);
    // The old curves go only after the copy is complete, so the argument may be the model's own
    // calibration. The object is replaced, so a pointer from GetCalibrationTrafo must be fetched
    // again afterwards.
    if (fCalibration != nullptr) fCalibration->Delete();
    fCalibration = copy;
}

void KvMonitorTrafo::CalcCorrection(const KvMatrix& rgb, const KvMatrix& xyz)
{
    if (rgb.Height() != 3) return;
    const int width = rgb.Width();
    KvMatrix src(3, width, 'RGB '), dst(3, width, 'RGB ');
    KvVector limit = WhiteRGB();
    if (fCalibration != nullptr) limit = fCalibration->Linearize(limit);
    int kept = 0;
    for (int i = 0; i < width; ++i)
    {
        KvVector d = rgb.GetColVector(i);
        // Patches beyond the calibrated white are left out. With a blue limit of 240, a patch with
        // blue 241 stays and one with 241.5 is dropped.
        if (d[0] > limit[0] + 1.0 || d[1] > limit[1] + 1.0 || d[2] > limit[2] + 1.0) continue;
        if (fCalibration != nullptr) d = fCalibration->DeLinearize(d);
        KvVector m = xyz.GetColVector(i);
        // Taking the measured colour back through matrix and curves leaves the fit only the part
        // that these two stages do not explain.
        if (fMatrix != nullptr) m = fMatrix->Transform(KvColorConversion('XYZ ', m));
        if (fCurve != nullptr) m = fCurve->DeLinearize(m);
        src.SetColVector(kept, d);
        dst.SetColVector(kept, m);
        ++kept;
    }
    if (kept <= 29)
    {
        ReleaseCorrection();
        return;
    }
    // The matrices were sized for all patches; cutting them to the kept ones keeps unused columns
    // out of the fit.
    src.SetSize(3, kept);
    dst.SetSize(3, kept);
    if (fCorrection == nullptr) fCorrection = new KvRGBMinSqrCorrectionTrafo();
    fCorrection->SetSrc2Param(new KvRGBCorrectionParamTrafo(), true);
    fCorrection->CalcTrafo(src, dst, KvMatrix(), nullptr);
    if (fInvCorrection != nullptr) fInvCorrection->Delete();
    // The inverse searches numerically through fCorrection, so it is created after the fit and
    // renewed with it.
    fInvCorrection = new KvInvColorTrafo();
    fInvCorrection->SetRefTrafo(fCorrection, false);
}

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
    // The same Transform call serves both directions, chosen by the colour type of the input; the
    // vector must therefore arrive tagged as XYZ.
    if (fMatrix != nullptr) v = fMatrix->Transform(v);
    if (fCurve != nullptr) v = fCurve->DeLinearize(v);
    // This stage is a search, so a round trip with a correction returns the start colour only to
    // the accuracy of that search.
    if (fInvCorrection != nullptr) v = fInvCorrection->Transform(v);
    if (fCalibration != nullptr) v = fCalibration->DeLinearize(v);
    return v;
}
