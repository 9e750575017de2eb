/*
 * Examines a device transform through its outputs alone. The channel queries send each source
 * channel's solid through the transform and let the primaries functions judge the resulting Lab
 * colours. The two searches share one pattern: an error object turns parameters into device
 * values, transforms them and measures the miss, while a Hooke minimiser varies the parameters.
 * Both finish by passing the found parameters through ParamToVector once more, so the answer is a
 * device value and not a colour.
 */
#include "Kaleidon/Model/KvTrafoSearch.h"

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvPrimaries.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvSpline.h"

namespace
{
// The 'Lab ' colour of the solid of source channel i; empty when the channel does not
// exist.
KvVector SolidLab(KvTrafo* trafo, int i)
{
    const KvVector solid = GetPrimaryColor(trafo->GetSrcType(), i);
    if (solid.GetDim() == 0) return KvVector();
    return KvColorConversion(kLab, trafo->Transform(solid));
}

// The 'Lab ' colours of every source channel's solid in channel order; no columns for a
// null transform or one without source channels.
KvMatrix SolidsLab(KvTrafo* trafo)
{
    if (trafo == nullptr) return KvMatrix();
    const int n = KvColorType::GetDim(trafo->GetSrcType());
    if (n < 1) return KvMatrix();
    KvMatrix lab(3, n, kLab);
    for (int i = 0; i < n; ++i)
        lab.SetColVector(i, SolidLab(trafo, i));
    return lab;
}
} // namespace

void GetTrafoToPrimaries(KvTrafo* trafo, int& cyan, int& magenta, int& yellow, int& black)
{
    // Preset to -1, so the answers are defined even when there are no solids to judge and the call
    // below is skipped.
    cyan = magenta = yellow = black = -1;
    const KvMatrix lab = SolidsLab(trafo);
    if (lab.Width() > 0) GetPrimaries(lab, cyan, magenta, yellow, black);
}

void GetTrafoToInks(KvTrafo* trafo, int& cyan, int& magenta, int& yellow, int& black)
{
    cyan = magenta = yellow = black = -1;
    const KvMatrix lab = SolidsLab(trafo);
    if (lab.Width() > 0) GetInkPrimaries(lab, cyan, magenta, yellow, black);
}

int GetTrafoToContraryPrimary(KvTrafo* trafo, const KvVector& colour)
{
    if (trafo == nullptr) throw KvError(3, "", __FILE__, __LINE__);
    KvVector p[3];
    for (int i = 0; i < 3; ++i)
    {
        p[i] = SolidLab(trafo, i);
        // A channel that does not exist comes back from SolidLab as an empty vector, which this
        // check turns into the error.
        if (p[i].GetDim() != 3) throw KvError(3, "", __FILE__, __LINE__);
    }
    return GetContraryPrimary(p[0], p[1], p[2], colour);
}

// --- balance search ---------------------------------------------------------------------

KvBalanceColorTrafo::KvBalanceColorTrafo(KvTrafo* trafo, const KvDoubleToVectorFunc& path,
                                         eKvColorDifference mode)
    : fTrafo(trafo, false), fPath(&path), fMetric(mode)
{
}

KvBalanceColorTrafo::~KvBalanceColorTrafo() = default;

void KvBalanceColorTrafo::SetEndpoints(const KvVector& end1, const KvVector& end2)
{
    fEnd1 = end1;
    fEnd2 = end2;
}

KvVector KvBalanceColorTrafo::ParamToVector(KvVector& param) const
{
    // Limiting param itself, not a copy, hands the corrected value back to the caller, so
    // parameter and path point stay in step.
    param.Limit(0.0, 1.0);
    return fPath->f(param[0]);
}

double KvBalanceColorTrafo::CalcBalance(const KvVector& colour) const
{
    const double d1 = fMetric.Delta(fEnd1, colour);
    const double d2 = fMetric.Delta(fEnd2, colour);
    // Differences of 3 to end 1 and 9 to end 2 give 3/12 = 0.25. When both are 0 the ends and the
    // colour coincide, and the middle avoids 0/0.
    return d1 + d2 > 0.0 ? d1 / (d1 + d2) : 0.5;
}

double KvBalanceColorTrafo::CalcError(KvVector& error, KvVector& param) const
{
    const double diff = CalcBalance(fTrafo->Transform(ParamToVector(param))) - fTarget;
    // The error vector keeps the sign while the return value is the size of the miss: balance 0.25
    // against target 0.5 gives -0.25 and 0.25.
    error = KvVector(1, 0, diff);
    return std::fabs(diff);
}

KvVector KvBalanceColorTrafo::FindBalanceColor(double target)
{
    // Both ends must be set before the search starts, since CalcBalance measures against them at
    // every step.
    if (fEnd1.GetDim() == 0) fEnd1 = fTrafo->Transform(fPath->f(0.0));
    if (fEnd2.GetDim() == 0) fEnd2 = fTrafo->Transform(fPath->f(1.0));
    fTarget = target;
    KvMinimizeHookeEx search;
    // The error is a balance between 0 and 1 here, so 0.01 is one hundredth of the way between the
    // ends and not a colour difference.
    search.SetErrorLimit(0.01);
    search.SetMaxIterations(100);
    search.SetMaxDelta(0.1);
    KvVector param(1, 0, 0.5);
    search.MinimizeError(this, param);
    return ParamToVector(param);
}

// --- nearest point on a patch of device values ---------------------------------------

KvMergeErrTrafo::KvMergeErrTrafo(KvTrafo* trafo, const KvVector& c0, const KvVector& c1,
                                 const KvVector& c2, const KvVector& c3, const KvVector& target,
                                 eKvColorDifference mode)
    : fTrafo(trafo, false), fC0(c0), fC1(c1), fC2(c2), fC3(c3), fTarget(target), fMetric(mode)
{
}

KvMergeErrTrafo::~KvMergeErrTrafo() = default;

KvVector KvMergeErrTrafo::ParamToVector(KvVector& param) const
{
    param.Limit(0.0, 1.0);
    const double p0 = param[0];
    // Returns before param[1] is touched, because a segment is searched with a single parameter. A
    // fourth corner without a third is ignored.
    if (fC2.GetDim() == 0) return (1.0 - p0) * fC0 + p0 * fC1;
    const double p1 = param[1];
    // At p0 = p1 = 0.5 the weights are 0.25, 0.25 and 0.5. At p0 = 1 only c2 remains and p1 has no
    // effect.
    if (fC3.GetDim() == 0) return (1.0 - p0) * (1.0 - p1) * fC0 + (1.0 - p0) * p1 * fC1 + p0 * fC2;
    // The weights are never negative and add up to 1, which keeps the point on the patch; the
    // middle takes 0.25 of each corner.
    return (1.0 - p0) * (1.0 - p1) * fC0 + (1.0 - p0) * p1 * fC1 + p0 * (1.0 - p1) * fC2 +
           p0 * p1 * fC3;
}

double KvMergeErrTrafo::CalcError(KvVector& error, KvVector& param) const
{
    // The minimiser gets the separate components of the difference as well as the single distance
    // formed from them.
    error = fMetric.Difference(fTrafo->Transform(ParamToVector(param)), fTarget);
    return fMetric.DifferenceToDelta(error);
}

KvVector InterpolateNextPoint(KvTrafo* trafo, const KvVector& target, const KvVector& c0,
                              const KvVector& c1, const KvVector& c2, const KvVector& c3)
{
    if (trafo == nullptr) throw KvError(3, "", __FILE__, __LINE__);
    KvMergeErrTrafo error(trafo, c0, c1, c2, c3, target, KvColorDifference::kDeltaAuto);
    // The parameter count must agree with the shape ParamToVector chooses from c2: one for a
    // segment, two for a triangle or patch.
    KvVector param = c2.GetDim() == 0 ? KvVector(1, 0, 0.5) : KvVector(2, 0, 0.5, 0.5);
    KvMinimizeHookeEx search;
    search.SetErrorLimit(0.01);
    search.SetMaxIterations(100);
    search.SetMaxDelta(0.1);
    search.MinimizeError(&error, param);
    return error.ParamToVector(param);
}
