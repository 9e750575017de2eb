/*
 * Builds the tone curves that make a device model print a chosen grey aim. An aim turns a tone
 * value into a luminance and then into a target colour between paper and solid; the calculator
 * searches the model for device values that reach this target and fits them to one curve per
 * channel. A model and an aim must be set before curves are calculated, and RefineCurves works on
 * curves that are already in the linearization. The ink limits shape both the solids aimed at and
 * the top of each curve. The search counters collect how well the searches did and decide whether
 * a calculation fails, warns or passes.
 */
#include "KvColor/Separation/KvGrayBalanceCurves.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvCore/KvString.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvSystem/KvSpinLock.h"

namespace
{
// a / b, or fallback where the quotient is undefined or unbounded (b = 0: the two ends
// of a stretch coincide).
double Quotient(double a, double b, double fallback)
{
    if (b == 0.0) return fallback;
    const double q = a / b;
    // A divisor that is tiny but not zero can still overflow to infinity, and a NaN operand gives
    // NaN; both end in the fallback as well.
    return std::isfinite(q) ? q : fallback;
}

// The G7 grey-balance table: cyan and the magenta (= yellow) of its neutral grey, percent.
const double kG7Cyan[25] = {0,    1.96, 3.92, 5.88, 7.84, 10.2,  14.9, 20,   25.1,
                            30.2, 34.9, 40,   45.1, 49.8, 54.9,  60,   65.1, 69.8,
                            74.9, 80,   85.1, 89.8, 94.9, 98.04, 100};
// Paired by index with kG7Cyan: entry 13 says that cyan 49.8 is neutral with magenta and yellow
// 39.89. An entry added to or removed from one table must be matched in the other.
const double kG7MagentaYellow[25] = {0,     1.38,  2.77,  4.15,  5.61,  7.41,  11,   14.9, 18.8,
                                     22.91, 26.78, 30.98, 35.48, 39.89, 44.71, 49.8, 54.9, 60.16,
                                     66.07, 71.77, 78.06, 84.61, 92.2,  96.86, 100};

// The G7 tone-response terms of a = tv / 100 (an angle in radians).
double G7S(double a)
{
    // The divisor is 1 - 0.1^sin(1), so the quotient is 0 at a = 0 and 1 at a = 1. Subtracting a
    // leaves a pure bend that vanishes at both ends.
    return (1.0 - std::pow(0.1, std::sin(a))) / 0.8559448 - a;
}
double G7C(double a)
{
    // Normalized like G7S: 0.1 - 0.1^cos(a) is 0 at a = 0 and about -0.1882 at a = 1, so this term
    // also vanishes at both ends.
    return (0.1 - std::pow(0.1, std::cos(a))) / -0.1882025 - a;
}
} // namespace

// --- Aims ----------------------------------------------------------------------------------

KvVector KvGrayBalanceCurveBase::TVtoCMYTriplet(double tv) const
{
    const double m = CyanToMagentaYellow(tv);
    return KvVector(3, kCMY, tv, m, m);
}

// Density relative to the paper: a tenth of the paper's luminance gives log10(10) = 1. The cut-off
// at 0.0001 of the paper is where the logarithm itself reaches 4, so the result has no jump there.
// The negated comparisons also send NaN to 4.
double KvGrayBalanceCurveBase::YtoNPD(double y, double yPaper) const
{
    // A paper without luminance has no density scale: everything counts as the deepest.
    if (!(yPaper > 0.0) || !(y > 0.0001 * yPaper)) return 4.0;
    return std::log10(yPaper / y);
}

// The aim's own neutral holds up to the grey limit; above it a* and b* run linearly to those of
// the solid, while L* stays as the aim set it. With a limit of 75, tone 87.5 gives f = 12.5 / 25 =
// 0.5, halfway to the solid's a*b*.
KvVector KvGrayBalanceCurveBase::CMYTarget(double tv, const KvVector& solid, const KvVector& paper,
                                           double grayLimit) const
{
    const KvVector p = KvColorConversion(kXYZ, solid);
    const KvVector q = KvColorConversion(kXYZ, paper);
    const double y = TVCMYtoY(tv, p[1], q[1]);
    // YtoTarget may answer in Lab or in XYZ depending on the aim, so the result is converted
    // before a* and b* are touched.
    KvVector t = KvColorConversion(kLab, YtoTarget(y, tv, p, q));
    double g = grayLimit > 0.0 ? grayLimit : 75.0;
    // The cap keeps the divisor 100 - g at 5 or more, so a limit of 100 cannot make it zero.
    g = std::min(g, 95.0);
    if (tv > g)
    {
        const double f = (tv - g) / (100.0 - g);
        const KvVector s = KvColorConversion(kLab, solid);
        t[1] += f * (s[1] - t[1]);
        t[2] += f * (s[2] - t[2]);
    }
    return t;
}

// Walks the straight XYZ line from the black solid to the paper and stops where its Y equals the
// aim's luminance. The hue therefore follows the two measured ends instead of a neutral axis.
KvVector KvGrayBalanceCurveBase::BlackTarget(double tv, const KvVector& solid,
                                             const KvVector& paper) const
{
    const KvVector p = KvColorConversion(kXYZ, solid);
    const KvVector q = KvColorConversion(kXYZ, paper);
    const double y = TVBlacktoY(tv, p[1], q[1]);
    // A black as light as the paper: the line is walked by the tone value itself.
    const double f = Quotient(y - p[1], q[1] - p[1], 1.0 - tv / 100.0);
    KvVector r(3, kXYZ, 0.0, 0.0, 0.0);
    for (int i = 0; i < 3; ++i)
        r[i] = p[i] + (q[i] - p[i]) * f;
    return r;
}

// Percent of the luminance drop from paper to solid reached at the tone. Both bend terms are 0 at
// tones 0 and 100, so the share is 0 and 100 there whatever the weights, and the curve starts on
// the paper and ends on the solid.
double KvG7Curve::CMYShare(double tv)
{
    const double a = tv / 100.0;
    return tv + 25.2 * (2.744 * G7S(a) - 0.594 * G7C(a));
}

double KvG7Curve::BlackShare(double tv)
{
    const double a = tv / 100.0;
    return tv + 20.1 * (2.2295 * G7S(a) - 1.0395 * G7C(a));
}

double KvG7Curve::TVCMYtoY(double tv, double ySolid, double yPaper) const
{
    return yPaper - (yPaper - ySolid) * CMYShare(tv) / 100.0;
}

double KvG7Curve::TVBlacktoY(double tv, double ySolid, double yPaper) const
{
    return yPaper - (yPaper - ySolid) * BlackShare(tv) / 100.0;
}

// Interpolates the published pairs on a 0..1 scale, so both the argument and the result are
// rescaled by 100. The smooth curve is built on the first call and shared by later ones through
// the static pointer and its lock.
double KvG7Curve::CyanToMagentaYellow(double c) const
{
    static KvCurveLinearization* published = nullptr;
    static int gLockVariable = 0;
    const KvCurveLinearization& table =
        KvBuildOnce(published, gLockVariable,
                    []
                    {
                        KvVector x(25, 0, 0.0), y(25, 0, 0.0);
                        for (int i = 0; i < 25; ++i)
                        {
                            x[i] = kG7Cyan[i] / 100.0;
                            y[i] = kG7MagentaYellow[i] / 100.0;
                        }
                        auto* curve = new KvCurveLinearization();
                        curve->CalcSmoothCurve(x, y, 0, kCurveSamples);
                        return curve;
                    });
    return 100.0 * table.Linearize(c / 100.0);
}

namespace
{
// L* of y with the paper's a*b* fading out toward the full tone.
KvVector PaperRelativeTarget(double y, double tv, const KvVector& paperXYZ)
{
    const KvVector paper = KvColorConversion(kLab, paperXYZ);
    // Falls from 1 on the paper to 0 at the full tone: a paper with b* = -4 gives a target of b* =
    // -2 at tone 50.
    const double f = (100.0 - tv) / 100.0;
    return KvVector(3, kLab, KvCIEBaseConversion::Y2L(y), paper[1] * f, paper[2] * f);
}
} // namespace

KvVector KvG7Curve::YtoTarget(double y, double tv, const KvVector&, const KvVector& paperXYZ) const
{
    return PaperRelativeTarget(y, tv, paperXYZ);
}

// Luminance relative to the paper for tone t, in two parts: a straight line of slope c for light
// tones, then a power term that bends it to the solid. At t = 0 the result is 1. At t = 100, a is
// 1 - c and the power is 1, which leaves exactly r, the solid's share.
double KvTR015Curve::TVtoY(double t, double base, double paper, double c)
{
    // The solid's share of the paper luminance; a solid without luminance (or a paper
    // without any) counts as 0, where the cube root and the power below stay defined.
    double r = Quotient(base, paper, 0.0);
    if (!(r > 0.0)) r = 0.0;
    // The joint of the two parts lies where the cube root of the luminance has gone 30 percent of
    // the way from paper to solid. With r = 0 this gives d = 0.7^3 = 0.343.
    const double s = 0.3 * std::cbrt(r) + 0.7;
    const double d = s * s * s;
    const double a = 1.0 - 0.01 * c * t;
    if (a > d) return a;
    // At a = d the base of the power is 0, so this branch meets the straight line without a step.
    // Beyond the joint d - a grows to d - 1 + c at t = 100.
    return a - std::pow((d - a) / (d - 1.0 + c), (1.0 - r) * 0.5 + 1.0) * (1.0 - r - c);
}

double KvTR015Curve::TVCMYtoY(double tv, double ySolid, double yPaper) const
{
    // Reshapes the tone before the luminance formula. The added terms cancel at tone 100 (131.587
    // - 221.633 + 132.926 - 42.88 = 0), so 0 and 100 map to themselves and the ends of the curve
    // stay on paper and solid.
    const double t = tv + 1.31587 * tv - 0.0221633 * tv * tv + 0.000132926 * tv * tv * tv -
                     4.288e-7 * tv * tv * tv * tv;
    // The factor 0.01 drops out of the solid-to-paper ratio; multiplying by yPaper brings the
    // relative result back to the scale of the arguments.
    return yPaper * TVtoY(t, ySolid * 0.01, yPaper * 0.01, 0.956649);
}

double KvTR015Curve::TVBlacktoY(double tv, double ySolid, double yPaper) const
{
    const double t = tv + 0.967175 * tv - 0.0152545 * tv * tv + 9.1347e-5 * tv * tv * tv -
                     3.552e-7 * tv * tv * tv * tv;
    return yPaper * TVtoY(t, ySolid * 0.01, yPaper * 0.01, 0.978223);
}

double KvTR015Curve::CyanToMagentaYellow(double c) const
{
    // The coefficients add up to 100 at cyan 100 (74.7 - 4.1 + 29.4); cyan 50 gives 37.35 - 1.025
    // + 3.675 = 40.
    return 0.747 * c - 0.00041 * c * c + 2.94e-5 * c * c * c;
}

// Starts from the D50 neutral of luminance y and shears X and Z so that the axis ends on the
// measured paper. At y equal to the paper's luminance, r equals w and the quotient turns it into
// the paper's X and Z exactly; Y is never changed.
KvVector KvTR015Curve::YtoTarget(double y, double, const KvVector& solidXYZ,
                                 const KvVector& paperXYZ) const
{
    const KvVector& p = solidXYZ;
    const KvVector& q = paperXYZ;
    KvVector w = D50XYZ();
    w *= q[1] / w[1];
    // w was scaled to the paper's luminance just before, so w[1] is that luminance and scale is y
    // relative to the paper. Taking it before the scaling would give another neutral.
    const double scale = Quotient(y, w[1], 0.0);
    KvVector r = w;
    r *= scale;
    // Where the solid meets the neutral of paper luminance in a channel the shear has no
    // direction: that channel stays on the neutral axis.
    const double x = p[0] + (r[0] - p[0]) * Quotient(q[0] - p[0], w[0] - p[0], 1.0);
    const double z = p[2] + (r[2] - p[2]) * Quotient(q[2] - p[2], w[2] - p[2], 1.0);
    return KvVector(3, kXYZ, x, y, z);
}

KvVector KvTR015LegacyCurve::YtoTarget(double y, double tv, const KvVector&,
                                       const KvVector& paperXYZ) const
{
    return PaperRelativeTarget(y, tv, paperXYZ);
}

// --- Calculator ----------------------------------------------------------------------------

KvCalcGrayBalanceCurves::KvCalcGrayBalanceCurves(KvTrafo* trafo, bool adopt)
{
    fTrafo.Set(trafo, adopt);
}

KvCalcGrayBalanceCurves::~KvCalcGrayBalanceCurves() = default;

void KvCalcGrayBalanceCurves::SetTrafo(KvTrafo* trafo, bool adopt)
{
    fTrafo.Set(trafo, adopt);
}

void KvCalcGrayBalanceCurves::SetLimits(double grayLimit, const KvVector& inkLimits)
{
    fGrayLimit = grayLimit;
    fInkLimits = inkLimits;
}

// An unknown type throws before fCurve is touched, so an earlier aim survives. Calling this before
// a model is set is allowed, because Prepare then does nothing and the calculations call it again.
void KvCalcGrayBalanceCurves::Init(int curveType)
{
    KvGrayBalanceCurve* aim = nullptr;
    switch (curveType)
    {
    case kGrayBalanceG7:
        aim = new KvG7Curve;
        break;
    case kGrayBalanceTR015Legacy:
        aim = new KvTR015LegacyCurve;
        break;
    case kGrayBalanceTR015:
        aim = new KvTR015Curve;
        break;
    default:
        throw KvError(3, "unknown grey-balance aim", __FILE__, __LINE__);
    }
    fCurve.Set(aim, true);
    Prepare();
}

KvTrafo* KvCalcGrayBalanceCurves::Model() const
{
    if (!fTrafo) throw KvError(20, "grey-balance curves need a device model", __FILE__, __LINE__);
    return fTrafo.Get();
}

KvGrayBalanceCurve& KvCalcGrayBalanceCurves::Aim() const
{
    if (!fCurve) throw KvError(20, "grey-balance curves need an aim", __FILE__, __LINE__);
    return *fCurve.Get();
}

// Brings the limits to the model's channels. An RGB model gets three limits of 100 in place of
// those that were set; otherwise given limits stay and only missing ones are filled, so three
// limits on a four-channel model gain a fourth of 100.
void KvCalcGrayBalanceCurves::Prepare()
{
    if (!fTrafo) return;
    const unsigned long type = fTrafo->GetSrcType();
    const int n = fTrafo->GetSrcDim();
    if (type == kRGB)
    {
        fInkLimits = KvVector(3, kCMY, 100.0, 100.0, 100.0);
        return;
    }
    const int have = fInkLimits.GetDim();
    if (have < n)
    {
        fInkLimits.SetDim(n);
        for (int i = have; i < n; ++i)
            fInkLimits[i] = 100.0;
        fInkLimits.SetType(type);
    }
}

namespace
{
double LimitOf(const KvVector& limits, int channel)
{
    return channel < limits.GetDim() ? limits[channel] : 100.0;
}
} // namespace

KvVector KvCalcGrayBalanceCurves::Paper() const
{
    KvTrafo* model = Model();
    return model->Transform(GetWhite(model->GetSrcType()));
}

// The overprint of the first three channels at their ink limits rather than at full ink, so the
// aims end on a colour the limited curves can still print.
KvVector KvCalcGrayBalanceCurves::CMYSolid() const
{
    KvTrafo* model = Model();
    const unsigned long type = model->GetSrcType();
    KvVector device = GetBlack(type, 3);
    // An RGB device's solid is its black: the CMY limits Prepare gives it are no RGB values.
    if (fInkLimits.GetType() != kRGB && type != kRGB)
        for (int i = 0; i < 3 && i < device.GetDim(); ++i)
            device[i] = LimitOf(fInkLimits, i);
    return model->Transform(device);
}

KvVector KvCalcGrayBalanceCurves::BlackSolid() const
{
    KvTrafo* model = Model();
    KvVector device = GetWhite(model->GetSrcType());
    // Channel index 3 is taken as black, so a model with fewer than four channels is refused
    // before the write below.
    if (device.GetDim() < 4)
        throw KvError(3, "the device model has no black channel", __FILE__, __LINE__);
    device[3] = LimitOf(fInkLimits, 3);
    return model->Transform(device);
}

// The answer depends on the colour type asked for. A device space gets the nominal values that
// stand for the tone, without using the model; any other space gets the colour the aim wants
// there. RefineCurves uses both forms: the first as input to the curves, the second as the colour
// to reach.
KvVector KvCalcGrayBalanceCurves::CalcTargetValues(double tv, unsigned long colorType, bool black)
{
    KvGrayBalanceCurve& aim = Aim();
    if (KvColorType::IsDeviceSpace(colorType))
    {
        KvVector v = GetWhite(colorType);
        if (black)
        {
            if (v.GetDim() > 3) v[3] = tv;
        }
        else if (v.GetDim() >= 3)
        {
            v[0] = tv;
            v[1] = v[2] = aim.CyanToMagentaYellow(tv);
        }
        return v;
    }
    const KvVector paper = Paper();
    // Only the branch taken asks for its solid, so a three-channel model can still deliver the
    // grey target although BlackSolid would throw.
    const KvVector r = black ? aim.BlackTarget(tv, BlackSolid(), paper)
                             : aim.CMYTarget(tv, CMYSolid(), paper, fGrayLimit);
    return KvColorConversion(colorType, r);
}

// Makes the values ascend from 0 to top: {2, 10, 6} with top 1 is sorted to {2, 6, 10}, shifted to
// {0, 4, 8} and scaled to {0, 0.5, 1}. Sorting moves values between tones, which removes a dip
// left by a noisy search. Equal values have no range to scale and become a straight ramp.
void KvCalcGrayBalanceCurves::Normalize(KvVector& v, double top)
{
    const int n = v.GetDim();
    if (n < 2) return;
    KvSortVector(v).Sort();
    const double first = v[0];
    for (int i = 0; i < n; ++i)
        v[i] -= first;
    const double last = v[n - 1];
    if (last > 0.0)
        for (int i = 0; i < n; ++i)
            v[i] *= top / last;
    else
        for (int i = 0; i < n; ++i)
            v[i] = i * top / (n - 1);
}

void KvCalcGrayBalanceCurves::NoteSearch(double error)
{
    ++fSearches;
    // A NaN error fails this comparison and so counts as a miss; the negated test below then lets
    // it be recorded too.
    if (error <= kMissedSearch) return;
    ++fMissedSearches;
    if (!(error <= fWorstSearchError)) fWorstSearchError = error;
}

KvVector KvCalcGrayBalanceCurves::CalcCMYGrayBalance(double tv)
{
    return CalcCMYGrayBalanceAt(tv, tv);
}

// Holds cyan at the given value and moves only magenta and yellow until a* and b* match the target
// of tone tv. Lightness is not compared, so a cyan below the tone still yields a balanced, if
// lighter, grey. Channels from index 3 on start at the device white.
KvVector KvCalcGrayBalanceCurves::CalcCMYGrayBalanceAt(double tv, double cyan)
{
    KvTrafo* model = Model();
    KvGrayBalanceCurve& aim = Aim();
    const KvVector target = aim.CMYTarget(tv, CMYSolid(), Paper(), fGrayLimit);
    KvVector start = GetWhite(model->GetSrcType());
    start[0] = cyan;
    start[1] = start[2] = aim.CyanToMagentaYellow(cyan);
    KvInvColorTrafoChannels inverse;
    inverse.SetRefTrafo(model, false);
    inverse.SetRefVector(start);
    inverse.SetStartColor(start);
    inverse.SetMaxError(0.01);
    inverse.SetMaxDelta(20.0);
    inverse.AddVariableChannel(1);
    inverse.AddVariableChannel(2);
    inverse.SetColorDifference(KvColorDifference::kDeltaab);
    const KvVector r = inverse.Transform(target);
    NoteSearch(inverse.GetError());
    return r;
}

// Searches for the whole target colour instead of a*b* alone. The caller's start is used only if
// its type and channel count fit the model; an empty one, as in the first step of CalcCurves, is
// replaced by the aim's triplet for the tone.
KvVector KvCalcGrayBalanceCurves::CalcCMYGrayBalanceNPDC(double tv, const KvVector& start)
{
    KvTrafo* model = Model();
    KvGrayBalanceCurve& aim = Aim();
    const KvVector target = aim.CMYTarget(tv, CMYSolid(), Paper(), fGrayLimit);
    KvVector s = GetWhite(model->GetSrcType());
    if (start.GetType() == s.GetType() && start.GetDim() == s.GetDim())
        s = start;
    else
    {
        s[0] = tv;
        s[1] = s[2] = aim.CyanToMagentaYellow(tv);
    }
    KvInvColorTrafoNoBlack inverse;
    inverse.SetRefTrafo(model, false);
    inverse.SetRefVector(s);
    inverse.SetStartColor(s);
    inverse.SetMaxError(0.01);
    inverse.SetMaxDelta(20.0);
    const KvVector r = inverse.Transform(target);
    NoteSearch(inverse.GetError());
    return r;
}

KvVector KvCalcGrayBalanceCurves::CalcBlackNPDC(double tv)
{
    KvTrafo* model = Model();
    KvGrayBalanceCurve& aim = Aim();
    // BlackSolid throws for a model without a fourth channel, which has to happen before start[3]
    // is written.
    const KvVector target = aim.BlackTarget(tv, BlackSolid(), Paper());
    KvVector start = GetWhite(model->GetSrcType());
    start[3] = tv;
    KvInvColorTrafoOptimizeBlack inverse;
    inverse.SetRefTrafo(model, false);
    inverse.SetRefVector(start);
    inverse.SetStartColor(start);
    inverse.SetMaxDelta(20.0);
    const KvVector r = inverse.Transform(target);
    // Black ink alone cannot steer a* and b*: its aim holds it to lightness only, so the
    // search is judged by the L* it reaches.
    const double reached = KvColorConversion(kLab, model->Transform(r))[0];
    NoteSearch(std::fabs(reached - KvColorConversion(kLab, target)[0]));
    return r;
}

// The two low bits of flags choose the grey search: 3 gives separate curves from the full colour
// search, 2 averages its three channels, 1 balances magenta and yellow around a fixed cyan, 0
// leaves the ramp. Bit 4 adds black and bit 8 the further channels; flags 0 asks for all of it.
// Errors thrown by the checks and searches come before lin is changed.
void KvCalcGrayBalanceCurves::CalcCurves(KvColorLinearization* lin, int flags)
{
    if (!lin) return;
    KvTrafo* model = Model();
    KvGrayBalanceCurve& aim = Aim();
    fSearches = 0;
    fMissedSearches = 0;
    fWorstSearchError = 0.0;
    const unsigned long type = model->GetSrcType();
    const int n = model->GetSrcDim();
    Prepare();
    if (flags == 0) flags = 0xFFFF;
    // A model that prints the paper's colour at the solid has no tone to balance: every
    // search would "reach" or miss aims that mean nothing.
    const KvVector paperLab = KvColorConversion(kLab, Paper());
    // Written as a negated >= so that a NaN distance also fails the calculation.
    if ((flags & 3) != 0 &&
        !(paperLab.Distance(KvColorConversion(kLab, CMYSolid())) >= kMissedSearch))
        throw KvError(28, "grey-balance curves: the CMY solid prints the paper's colour",
                      __FILE__, __LINE__);
    if ((flags & 4) != 0 && n > 3 &&
        !(paperLab.Distance(KvColorConversion(kLab, BlackSolid())) >= kMissedSearch))
        throw KvError(28, "grey-balance curves: the black solid prints the paper's colour",
                      __FILE__, __LINE__);

    const double tones[11] = {0, 5, 10, 20, 30, 40, 50, 62.5, 75, 87.5, 100};
    KvVector tv(11, 0, tones);
    // The ramps preset the end points: tones 0 and 100 are not searched and keep these values.
    // Channels whose search is switched off keep the whole ramp.
    KvVector c = tv, m = tv, y = tv, k = tv, a = tv;
    if (type != kRGB)
        for (int i = 0; i < 11; ++i)
            a[i] = aim.CyanToMagentaYellow(tv[i]) * 0.01;
    KvVector s;
    for (int i = 1; i <= 9; ++i)
    {
        // Moves the last solution halfway to the next tone as a start for its search: {5, 4, 4}
        // found at tone 5 becomes {7.5, 7, 7} for tone 10. On the first step s is empty, and a
        // three-channel solution is passed on unmoved.
        if (s.GetDim() >= 4)
            for (int j = 0; j < 3; ++j)
                s[j] = (s[j] + tv[i]) / 2.0;
        switch (flags & 3)
        {
        case 3:
        {
            const KvVector g = CalcCMYGrayBalanceNPDC(tv[i], s);
            c[i] = g[0];
            m[i] = g[1];
            y[i] = g[2];
            s = g;
            break;
        }
        case 2:
        {
            const KvVector g = CalcCMYGrayBalanceNPDC(tv[i], s);
            c[i] = m[i] = y[i] = (g[0] + g[1] + g[2]) / 3.0;
            s = g;
            break;
        }
        case 1:
        {
            const KvVector g = CalcCMYGrayBalance(tv[i]);
            c[i] = g[0];
            m[i] = g[1];
            y[i] = g[2];
            break;
        }
        default:
            break;
        }
    }
    if ((flags & 4) && n > 3)
        for (int i = 1; i <= 9; ++i)
            k[i] = CalcBlackNPDC(tv[i])[3];
    // The first condition matters when flags ask for no search at all: 0 misses out of 0 searches
    // is no failure.
    if (fSearches > 0 && fMissedSearches == fSearches)
        throw KvError(28,
                      KvString::printf("grey-balance curves: none of %d searches reached its "
                                       "aim (Delta E up to %.2f)",
                                       fSearches, fWorstSearchError)
                          .c_str(),
                      __FILE__, __LINE__);
    // The error object is built but not thrown, so the calculation goes on and fills lin.
    if (fMissedSearches > 0)
        KvError(76,
                KvString::printf("grey-balance curves: %d of %d searches stay off their aim, "
                                 "up to Delta E %.2f",
                                 fMissedSearches, fSearches, fWorstSearchError)
                    .c_str(),
                __FILE__, __LINE__, KvError::kNoBackTrace);

    Normalize(tv, 1.0);
    // For ink devices a already lies within 0..1, for RGB it is still the 0..100 ramp; normalizing
    // brings both to the same positions.
    Normalize(a, 1.0);
    Normalize(c, LimitOf(fInkLimits, 0) * 0.01);
    Normalize(m, LimitOf(fInkLimits, 1) * 0.01);
    Normalize(y, LimitOf(fInkLimits, 2) * 0.01);
    if (n > 3) Normalize(k, LimitOf(fInkLimits, 3) * 0.01);

    lin->SetDim(n);
    lin->SetType(type);
    lin->GetCurve(0).CalcSmoothCurve(tv, c, 0, kCurveSamples);
    // Magenta and yellow are fitted over the aim's own magenta, not over the tone, because that is
    // the value a nominal grey feeds into these curves. With a G7 aim, tone 50 enters them near
    // 0.40.
    lin->GetCurve(1).CalcSmoothCurve(a, m, 0, kCurveSamples);
    lin->GetCurve(2).CalcSmoothCurve(a, y, 0, kCurveSamples);
    if (n > 3) lin->GetCurve(3).CalcSmoothCurve(tv, k, 0, kCurveSamples);

    if ((flags & 8) && n > 4)
    {
        // The smart pointer adopts the new linearization and frees it on leaving the block; a null
        // result leaves the further curves as they are.
        KvSmartPtr<KvColorLinearization> extra(NewColorTrafoToLinearization(model, fInkLimits),
                                               true);
        if (extra)
            for (int i = 4; i < n && i < extra->GetDim() && i < lin->GetDim(); ++i)
                lin->GetCurve(i) = extra->GetCurve(i);
    }
}

namespace
{
// The curve through its own values at base (positions 0..1 of the tones baseTones), the
// points given (at the tones refined) taking the place of those within a step of the aim
// tones (5) of them, refitted: values sorted ascending, from 0 to top.
void RefitCurve(KvCurveLinearization& curve, const std::vector<double>& base,
                const std::vector<double>& baseTones, const std::map<double, double>& points,
                const std::vector<double>& refined, double top)
{
    constexpr double kNear = 5.0;
    std::map<double, double> all;
    for (size_t b = 0; b < base.size(); ++b)
    {
        const double x = base[b];
        bool near = false;
        for (double t : refined)
            near = near || std::fabs(t - baseTones[b]) < kNear;
        // Old curve values close to a refined tone would pull the refit back, so they are left
        // out. For a refined tone of 47 the value at 50 is dropped and the one at 40 kept; at a
        // distance of exactly 5 it stays. The curve has to be read here, before the refit
        // overwrites it.
        if (!near || x <= 0.0 || x >= 1.0) all[x] = curve.Linearize(x);
    }
    for (const auto& [px, py] : points)
        if (px > 0.0 && px < 1.0) all[px] = py;
    // Set last so that neither the old curve nor a refined point can move the ends.
    all[0.0] = 0.0;
    all[1.0] = top;
    std::vector<double> ys;
    for (const auto& [x, y] : all)
        ys.push_back(std::clamp(y, 0.0, top));
    // Sorted apart from the positions and dealt out again in their order, which keeps the curve
    // from falling where a refined point contradicts a neighbour.
    std::sort(ys.begin(), ys.end());
    const int n = static_cast<int>(all.size());
    KvVector vx(n), vy(n);
    int i = 0;
    for (const auto& [x, y] : all)
    {
        vx[i] = x;
        vy[i] = ys[static_cast<size_t>(i)];
        ++i;
    }
    curve.CalcSmoothCurve(vx, vy, 0, kCurveSamples);
}
} // namespace

// Checks what the model prints through the curves at each given tone and, where it misses the aim
// by more than the tolerance, searches a new value and refits the curve. RGB models, models below
// three channels and linearizations with too few curves are left alone. Mode 2 gets no grey
// refinement, since its averaged channels are not meant to balance separately.
void KvCalcGrayBalanceCurves::RefineCurves(KvColorLinearization* lin, int flags,
                                           const KvVector& tones, double tolerance, int passes)
{
    fOverLimits.clear();
    if (!lin) return;
    KvTrafo* model = Model();
    KvGrayBalanceCurve& aim = Aim();
    const unsigned long type = model->GetSrcType();
    const int n = model->GetSrcDim();
    if (type == kRGB || n < 3 || lin->GetDim() < n) return;
    Prepare();
    if (flags == 0) flags = 0xFFFF;
    const int mode = flags & 3;
    const bool grey = mode == 1 || mode == 3;
    const bool black = (flags & 4) != 0 && n > 3;
    // The positions CalcCurves fitted: the tones for cyan and black, their aim magenta
    // (= yellow) for magenta and yellow.
    const double fitted[11] = {0, 5, 10, 20, 30, 40, 50, 62.5, 75, 87.5, 100};
    std::vector<double> baseTone, baseAim, tonesFitted(std::begin(fitted), std::end(fitted));
    for (double t : fitted)
    {
        baseTone.push_back(t * 0.01);
        baseAim.push_back(aim.CyanToMagentaYellow(t) * 0.01);
    }
    // The refined points of every pass, kept by the later ones.
    std::map<double, double> points[4];
    // Grows with each miss and may hold a tone several times, while points keeps one value per
    // position and a later pass replaces the earlier one.
    std::vector<double> refined[4];
    for (int pass = 0; pass < passes; ++pass)
    {
        // Emptied in each pass, so the list describes only the last pass that ran.
        fOverLimits.clear();
        bool moved = false;
        for (int b = 0; b < 2; ++b)
        {
            if ((b == 0 && !grey) || (b == 1 && !black)) continue;
            for (int i = 0; i < tones.GetDim(); ++i)
            {
                const double tv = tones[i];
                const KvVector x = CalcTargetValues(tv, type, b == 1);
                const KvVector want = KvColorConversion(kLab, CalcTargetValues(tv, kLab, b == 1));
                const KvVector got = KvColorConversion(kLab, model->Transform(lin->Transform(x)));
                // Each search is judged by what it can steer: black by L*, mode 1 by a*b*, and
                // mode 3 by the full distance. A stricter measure would repeat searches that
                // cannot improve it.
                const double miss = b == 1      ? std::fabs(got[0] - want[0])
                                    : mode == 1 ? std::hypot(got[1] - want[1], got[2] - want[2])
                                                : got.Distance(want);
                if (miss <= tolerance) continue;
                KvVector g;
                if (b == 1)
                    g = CalcBlackNPDC(tv);
                else if (mode == 1)
                    // Cyan stays at the tone; where its limit caps the curve below the
                    // tone, magenta and yellow balance the cyan the link prints.
                    g = LimitOf(fInkLimits, 0) < 100.0
                            ? CalcCMYGrayBalanceAt(tv, lin->Transform(x)[0])
                            : CalcCMYGrayBalance(tv);
                else
                    g = CalcCMYGrayBalanceNPDC(tv, lin->Transform(x));
                const int first = b == 1 ? 3 : 0, last = b == 1 ? 3 : 2;
                bool over = false;
                for (int c = first; c <= last; ++c)
                {
                    const double limit = LimitOf(fInkLimits, c);
                    // The small margin keeps rounding at the limit from being reported as a demand
                    // for more ink.
                    over = over || g[c] > limit + 1e-6;
                    // Stored under the nominal input as a 0..1 position, since that is where the
                    // curve is read for this tone. A search result of 95 with a limit of 90 is
                    // entered as 0.90 and the tone noted in fOverLimits.
                    points[c][x[c] / KvColorType::GetRange(type)] = std::min(g[c], limit) * 0.01;
                    refined[c].push_back(tv);
                }
                if (over) fOverLimits.emplace_back(tv, b == 1);
                moved = true;
            }
        }
        if (!moved) break;
        // Refitting waits until every tone has been checked, so all tones of one pass are judged
        // against the same curves.
        for (int c = 0; c < 4 && c < n; ++c)
            if (!points[c].empty())
                RefitCurve(lin->GetCurve(c), c == 1 || c == 2 ? baseAim : baseTone, tonesFitted,
                           points[c], refined[c], LimitOf(fInkLimits, c) * 0.01);
    }
}

// Compares with a small tolerance, so the tone need not be bit-identical to the one passed to
// RefineCurves.
bool KvCalcGrayBalanceCurves::NeedsMoreThanLimits(double tv, bool black) const
{
    for (const auto& [t, b] : fOverLimits)
        if (b == black && std::fabs(t - tv) < 1e-9) return true;
    return false;
}

// Fills the curves with the aim's density instead of device values, so no search takes place. Each
// of the 101 samples is a tenth of the density at that percent: a tenth of the paper's luminance
// gives 0.1, and YtoNPD's ceiling of 4 gives 0.4. The solids here do not use the ink limits.
void KvCalcGrayBalanceCurves::CalcNPDCCurves(KvColorLinearization* lin)
{
    if (!lin) return;
    KvTrafo* model = Model();
    KvGrayBalanceCurve& aim = Aim();
    const unsigned long type = model->GetSrcType();
    const int n = model->GetSrcDim();
    const double paper = KvColorConversion(kXYZ, model->Transform(GetWhite(type)))[1];
    const double black = KvColorConversion(kXYZ, model->Transform(GetBlack(type, 2)))[1];
    const double cmy = KvColorConversion(kXYZ, model->Transform(GetBlack(type, 3)))[1];
    KvVector greyCurve(101, 0, 0.0), blackCurve(101, 0, 0.0);
    for (int i = 0; i <= 100; ++i)
    {
        greyCurve[i] = 0.1 * aim.YtoNPD(aim.TVCMYtoY(i, cmy, paper), paper);
        blackCurve[i] = 0.1 * aim.YtoNPD(aim.TVBlacktoY(i, black, paper), paper);
    }
    lin->SetDim(n);
    lin->SetType(type);
    // Channel 3 alone receives the black curve; channels from index 4 on share the grey one with
    // the first three.
    for (int i = 0; i < n; ++i)
        lin->GetCurve(i).SetInterpolationCurve(i == 3 ? blackCurve : greyCurve);
}
