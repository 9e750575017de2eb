// Link correction from measurements and the calculations of the link build.
#include "KvColor/Gamut/KvDeviceLinkTools.h"

#include <algorithm>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvLinkRefColorTrafos.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvCore/KvError.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{

// The tone correction of the extra channels: curves under which the printed response
// follows the target's, identity on channels 0 to 3.
KvColorLinearization* NewExtraChannelCorrection(const KvMatrix& device, const KvMatrix& measured,
                                                const KvMatrix& target)
{
    KvSmartPtr<KvColorLinearization> lin(new KvColorLinearization(device.GetType()), true);
    // The same device values stand on both sides, so the curves express nothing but the difference
    // between what was printed and what was wanted.
    KvCalcRefColorLinearization(device, measured, device, target).CalcCurves(lin.Get());
    // Resetting the first four leaves curves on the extra inks alone: with six channels, 4 and 5
    // keep theirs.
    for (int i = 0; i < 4 && i < lin->GetDim(); ++i)
        lin->GetCurve(i).Init();
    // The extra reference outlives the local smart pointer; the caller adopts it.
    lin->NewRef();
    return lin.Get();
}

} // namespace

// --- link correction --------------------------------------------------------------------

KvIterateDeviceLink::KvIterateDeviceLink(eKvColorDifference difference, double tolerance)
    : fIterate(difference, tolerance)
{
}

// Works in device values: the patches go through the link, their printed device values are
// optimized on the destination model until measurement and target agree, and the resulting points
// are laid over the link as corrections.
KvTrafo* KvIterateDeviceLink::CalcTrafo(KvTrafo* link, KvTrafo* destinationModel,
                                        const KvMatrix& sourceDevice, const KvMatrix& measured,
                                        const KvMatrix& target, KvProgress* progress)
{
    if (link == nullptr || destinationModel == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    KvMatrix s(sourceDevice);
    KvSmartPtr<KvColorLinearization> lin;
    if (sourceDevice.Height() >= 5)
    {
        lin.Set(NewExtraChannelCorrection(s, measured, target), true);
        // The patches are moved through the tone curves because the returned list applies the same
        // curves ahead of the point set. Link and support points must see the colours that will
        // arrive there.
        s = lin->TransformMatrix(s, nullptr);
        s.SetType(sourceDevice.GetType());
    }
    // What the link sends to the printer for these patches is the starting point that the
    // optimization corrects.
    const KvMatrix printed = link->TransformMatrix(s, nullptr);
    KvMatrix corrected =
        fIterate.OptimizeDCSData(destinationModel, printed, measured, target, nullptr, progress);
    // Both matrices go in together: each source column must keep its corrected device colour in
    // the same column of the other.
    AddColorVertices(s, corrected);

    // The point set takes over the interpolation and the finder and a reference of its
    // own to the link.
    link->NewRef();
    KvSmartPtr<KvInterpolationPointSet> p(
        new KvCombinedInterpolationPointSet(new KvGeneralInterpolation(0.1, 100),
                                            new KvAutoFindPoints(0.1), link, true),
        true);
    p->SetSrcPoints(s);
    p->SetDstPoints(corrected);
    if (lin.Get() == nullptr)
    {
        // Without tone curves the point set is the whole result; the added reference is the one
        // the caller gets.
        p->NewRef();
        return p.Get();
    }
    // The list does not adopt, so it takes references of its own and the two local pointers may
    // let go.
    return new KvTrafoList(lin.Get(), p.Get(), nullptr, nullptr, nullptr, nullptr, false);
}

// Here the printed device values come in as a matrix instead of being computed through the link,
// and the fit rests on the patches and the added vertices.
KvTrafo* KvIterateDeviceLink::CalcTrafoOld(KvTrafo* destinationModel, const KvMatrix& sourceDevice,
                                           const KvMatrix& linkDevice, const KvMatrix& measured,
                                           const KvMatrix& target, KvProgress* progress)
{
    if (destinationModel == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    KvMatrix corrected =
        fIterate.OptimizeDCSData(destinationModel, linkDevice, measured, target, nullptr, progress);
    KvMatrix s(sourceDevice);
    AddColorVertices(s, corrected);
    KvSmartPtr<KvTrafo> fitted(NewColorInterpolationTrafo(s, corrected, 1, 0, nullptr), true);
    if (sourceDevice.Height() < 5)
    {
        fitted->NewRef();
        return fitted.Get();
    }
    KvSmartPtr<KvColorLinearization> lin(
        NewExtraChannelCorrection(sourceDevice, measured, target), true);
    return new KvTrafoList(lin.Get(), fitted.Get(), nullptr, nullptr, nullptr, nullptr, false);
}

// --- calculations of the link build -----------------------------------------------------

void KvDeviceLinkTools::CalcCompensateTACTrafo(KvTrafo* chain, KvInvColorTrafo* inverse,
                                               KvCompensateTACSetRefColorTrafo* reference)
{
    if (reference == nullptr) return;
    if (chain == nullptr || inverse == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    const KvVector p = GetBlack(chain->GetSrcType(), 3);
    double best = 0.0;
    double bestError = 0.0;
    for (int i = 0; i < 10; ++i)
    {
        const double c = 10.0 * i;
        reference->SetCompensation(c);
        // The result is thrown away: the pass is made so that the inverse holds the error of its
        // search for this compensation.
        chain->Transform(p);
        const double e = inverse->GetError();
        // Each try is compared with the best so far, not with the one before. Errors 5.0, 4.5,
        // 3.8, 3.0 choose 20: 4.5 + 1 is not below 5.0, 3.8 + 1 is, and 3.0 + 1 is not below 3.8.
        // Ties and small gains therefore keep the lower compensation.
        if (i == 0 || e + 1.0 < bestError)
        {
            best = c;
            bestError = e;
        }
    }
    // The loop leaves the reference at 90, so the winner has to be set again.
    reference->SetCompensation(best);
}

double KvDeviceLinkTools::CalcBypassBlack(KvTrafo* chain, KvTrafo* destinationModel, int mode,
                                          int rendering)
{
    if (chain == nullptr || destinationModel == nullptr) return 100.0;
    switch (mode)
    {
    case 0: // kProfileLinkPCS
    case 2: // kProfileLinkMaxK
    case 3: // kProfileLinkMinK
    case 5: // kProfileLinkDstTables
    case 6: // kProfileLinkSeparation
        return 100.0;
    default:
        break;
    }
    // A relative-black rendering starts lower and accepts a larger difference, 4 instead of 1 in
    // the first metric.
    const bool relativeBlack = KvIsRelativeBlackRendering(rendering);
    const double start = relativeBlack ? 90.0 : 95.0;
    const double tolerance = relativeBlack ? 4.0 : 1.0;
    const unsigned long type = chain->GetSrcType();
    const int channels = KvColorType::GetDim(type);
    // Sources with more than seven channels get the start level without any test on a grid.
    if (channels > 7) return start;

    const KvMatrix grid = KvGetColorGrid(type, channels < 6 ? 5 : 3);
    const KvColorDifference de76(2), de00(8);
    KvMatrix reference;
    double result = start;
    // The level falls in steps of 5 and the same grid is predicted for each. The first pass sets
    // the reference, so lower levels are compared with the bypass at the start level, not with a
    // chain that has no bypass.
    for (double m = start; m >= 0.0; m -= 5.0)
    {
        // No exception flags: only the bypass acts.
        KvSmartPtr<KvPostProcessColorTrafo> post(new KvPostProcessColorTrafo(0, m, nullptr), true);
        KvTrafoList list;
        // The two halves enclose the chain and belong together: the front one is given the rear
        // one, so a pair cannot be shared between levels.
        list.AddBack(new KvPreProcessColorTrafo(0, m, post.Get()), true);
        list.AddBack(chain, false);
        list.AddBack(post.Get(), false);
        const KvMatrix lab = KvColorConversionMatrix(
            'Lab ', destinationModel->TransformMatrix(list.TransformMatrix(grid, nullptr), nullptr));
        if (m == start)
        {
            reference = lab;
            result = start;
            continue;
        }
        // The worst colour of the grid decides, not the mean.
        const double e76 = de76.DeltaMatrix(reference, lab).Max();
        const double e00 = de00.DeltaMatrix(reference, lab).Max();
        // Between the accepting and the stopping limits the search goes on without taking the
        // level. With tolerance 1, a difference of 1.5 at 85 is passed over, yet 0.9 at 80 still
        // makes 80 the result; anything above 2, or above 4 in the second metric, ends the search.
        if (e76 <= tolerance && e00 <= 2.0)
            result = m;
        else if (e76 > 2.0 * tolerance || e00 > 4.0)
            break;
    }
    return result;
}

KvColorException* KvDeviceLinkTools::CalcExceptionPreservingTVI(KvTrafo* chain,
                                                                KvTrafo* sourceModel,
                                                                KvTrafo* destinationModel)
{
    if (chain == nullptr || sourceModel == nullptr || destinationModel == nullptr) return nullptr;
    // One set of patches serves both paths: through the source model for the wanted response, and
    // through chain and destination model for the response the link gives.
    const KvMatrix patches = KvCalcLinearizationPatches(sourceModel->GetSrcType(), 11);
    const KvMatrix measured1 = sourceModel->TransformMatrix(patches, nullptr);
    const KvMatrix measured2 =
        destinationModel->TransformMatrix(chain->TransformMatrix(patches, nullptr), nullptr);
    return CalcExceptionPreservingTVI(patches, measured1, patches, measured2);
}

KvColorException* KvDeviceLinkTools::CalcExceptionPreservingTVI(const KvMatrix& device1,
                                                                const KvMatrix& measured1,
                                                                const KvMatrix& device2,
                                                                const KvMatrix& measured2)
{
    KvSmartPtr<KvColorLinearization> lin1(new KvColorLinearization(device1.GetType()), true);
    KvSmartPtr<KvColorLinearization> lin2(new KvColorLinearization(device2.GetType()), true);
    KvCalcColorLinearization calc;
    // The metric is chosen before the data and stays for both runs, so the two sets of curves are
    // comparable.
    calc.SetColorDifference(26); // density difference
    calc.SetData(device1, measured1);
    calc.CalcCurves(lin1.Get());
    calc.SetData(device2, measured2);
    calc.CalcCurves(lin2.Get());
    KvColorException* e = new KvColorException(device1.GetType(), device2.GetType());
    // The first curves describe the source print and the second the print through the link. There
    // is no black curve, and since nothing is adopted, the local pointers may release theirs.
    e->SetLinearization(lin1.Get(), lin2.Get(), nullptr, false);
    e->SetExceptions(KvColorException::kLinearizeGray | KvColorException::kPurePrimaries);
    e->SetExceptionRange(0.4);
    return e;
}
