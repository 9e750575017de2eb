/*
 * Builds a device link as one 'A2B0' lookup tag of input curves, a grid and output curves, either
 * from a finished transform or from paired columns of device and destination data. Both ways
 * collect the three stages in transform lists, pass the lists through KvColor2NormTrafoList, write
 * the two colour types to the header and hand the lists to AddLutTag. A curve put into one stage
 * for better use of the grid is undone in the neighbouring stage, so the two must change together.
 * An empty stage travels as null and is not filled.
 */
#include "Kaleidon/KvICCDeviceProfileLink.h"

#include <cmath>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvLinearizeGridPoints.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvTools/KvProgress.h"

namespace
{
// Data closer to per-channel curves than this share of the channel range make a
// curves-only link.
constexpr double kCurvesOnlyShare = 0.005;

// Copies curve by curve and inverts only the copy, so the caller can use both directions side by
// side. The caller takes over the new object.
KvColorLinearization* CopyInverted(const KvColorLinearization& lin)
{
    auto* inv = new KvColorLinearization(lin.GetSrcType());
    for (int i = 0; i < lin.GetDim(); ++i) inv->GetCurve(i) = lin.GetCurve(i);
    inv->Invert();
    return inv;
}

// The pointer is borrowed: the list must outlive its use in AddLutTag.
KvTrafoList* OrNull(KvSmartPtr<KvTrafoList>& list)
{
    return list->Size() > 0 ? list.Get() : nullptr;
}

// The table is sized and initialised before any stage is filled. A null core is also reported to
// InitLut, since no FillLutLut call follows to write the grid.
void AddLutTag(KvICCProfile& profile, int in, int out, int inEntries, int outEntries, int grid,
               unsigned long src, unsigned long dst, KvTrafo* inCurves, KvTrafo* core,
               KvTrafo* outCurves, KvProgress* progress)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(in, out, inEntries, outEntries, grid);
    tag->InitLut(src, dst, core == nullptr);
    if (inCurves != nullptr) tag->FillInLut(inCurves, src, dst);
    if (core != nullptr) tag->FillLutLut(core, progress);
    if (outCurves != nullptr) tag->FillOutLut(outCurves, src, dst);
    profile.AddTag(tag.Get(), false);
}
} // namespace

void KvICCDeviceProfileLink::Fill(KvTrafo* link, int inEntries, int outEntries, int grid,
                                  bool linearize, KvProgress* progress)
{
    if (link == nullptr) return;
    KvSmartPtr<KvTrafo> hold(link, false);
    KvICCLutTag::CheckLutShape(link->GetSrcDim(), link->GetDstDim(0), grid);
    KvSubProgress sub(progress, 0.0, 1.0);
    const unsigned long src = link->GetSrcType();
    const unsigned long dst = link->GetDstType(0);
    const bool curved = linearize && KvColorType::IsDeviceSpace(src);

    KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> core(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> out(new KvTrafoList(), true);
    // With curves to come, the separation gets kGridKeep instead of the real grid size.
    KvLink::SeparateLinearization(link, in.Get(), core.Get(), out.Get(),
                                  curved ? kGridKeep : grid);
    if (curved)
    {
        KvSmartPtr<KvColorLinearization> lin(NewColorTrafoToLinearization(link, KvVector()),
                                             true);
        // The slope is limited and the curves smoothed before the inverse is made, so that both
        // directions come from the same final curves.
        KvCalcColorLinearization::LimitSlope(lin.Get(), 0.1, 10.0);
        KvCalcColorLinearization::Smooth(lin.Get(), 0.25);
        KvSmartPtr<KvColorLinearization> inv(CopyInverted(*lin), true);
        if (src == dst)
        {
            // The CLUT holds curved output values; the output curves undo them.
            core->AddBack(lin.Get(), false);
            out->AddFront(inv.Get(), false);
        }
        else
        {
            // The input curves apply the inverse; the CLUT first undoes it.
            in->AddBack(inv.Get(), false);
            core->AddFront(lin.Get(), false);
        }
    }
    // Conversion waits until the lists are complete, so that the curves added above are covered
    // too.
    KvColor2NormTrafoList(in.Get());
    KvColor2NormTrafoList(core.Get());
    KvColor2NormTrafoList(out.Get());
    Header().colorSpace = static_cast<unsigned int>(src);
    Header().pcs = static_cast<unsigned int>(dst);
    AddLutTag(*this, link->GetSrcDim(), link->GetDstDim(0), inEntries, outEntries, grid, src,
              dst, OrNull(in), OrNull(core), OrNull(out), &sub);
}

void KvICCDeviceProfileLink::Fill(const KvMatrix& deviceData, const KvMatrix& destData,
                                  KvColorException* exception, int inEntries, int outEntries,
                                  int grid, bool linearize, KvProgress* progress)
{
    KvICCLutTag::CheckLutShape(deviceData.Height(), destData.Height(), grid);
    KvSubProgress sub(progress, 0.0, 1.0);
    const unsigned long src = deviceData.GetType();
    const unsigned long dst = destData.GetType();
    // Merging repeated colours changes both matrices, so it works on copies; deviceData stays
    // whole for the grid points below.
    KvMatrix d = deviceData;
    KvMatrix m = destData;
    AverageRedundantColVectors(d, m, 0.1, KvAverageData(0));
    RemoveRedundantColVectors(d, m, 0.1);

    KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> core(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> out(new KvTrafoList(), true);
    KvSmartPtr<KvColorLinearization> lout;
    bool curvesOnly = false;
    if (src == dst && linearize && KvColorType::IsDeviceSpace(src))
    {
        lout.Set(new KvColorLinearization(src), true);
        KvCalcLinearizationCurves(d, m).CalcCurves(lout.Get());
        const KvMatrix curved = lout->TransformMatrix(d, nullptr);
        // The largest remaining error of the fitted curves decides: for a channel range of 100 the
        // limit is 0.5, so a worst entry of -0.6 counts as 0.6 and a grid is built.
        KvMatrix diff = m;
        for (int r = 0; r < diff.Height(); ++r)
            for (int c = 0; c < diff.Width(); ++c) diff(r, c) -= curved(r, c);
        // AbsMax answers the signed entry of largest magnitude.
        if (std::fabs(diff.AbsMax()) < kCurvesOnlyShare * KvColorType::GetRange(src))
            curvesOnly = true;
        else
        {
            // The trial curves are dropped for new ones that bend the destination data. The data
            // must be transformed before Invert, because afterwards the same object serves as the
            // output curve that undoes the bend.
            lout.Set(new KvColorLinearization(src), true);
            KvCalcColorLinearization(d, m).CalcCurves(lout.Get());
            KvCalcColorLinearization::LimitSlope(lout.Get(), 0.1, 10.0);
            m = lout->TransformMatrix(m, nullptr);
            lout->Invert();
        }
    }
    if (!curvesOnly)
    {
        if (KvColorType::IsDeviceSpace(src))
        {
            // The input curves apply lin and the core starts with its inverse, so the
            // interpolation still receives plain device values.
            KvLinearizeGridPoints points;
            points.Init(grid, deviceData, 1);
            KvSmartPtr<KvColorLinearization> lin(new KvColorLinearization(src), true);
            points.ScaleLinearization2Grid(*lin);
            KvSmartPtr<KvColorLinearization> linInv(CopyInverted(*lin), true);
            core->AddBack(linInv.Get(), false);
            in->AddBack(lin.Get(), false);
        }
        // The exception encloses the interpolation: its reference vector is set from the values
        // entering it, and the exception itself runs on the result. The order of these three
        // additions matters.
        if (exception != nullptr) core->AddBack(new KvSetRefVectorTrafo(exception, false), true);
        core->AddBack(NewColorInterpolationTrafo(d, m, 0, 0, nullptr), true);
        if (exception != nullptr) core->AddBack(exception, false);
        KvColor2NormTrafoList(core.Get());
    }
    // Here lout holds either the forward curves of a curves-only link, which are the whole
    // mapping, or the inverted curves that follow the grid. It is null when no linearization
    // applied, and the output stage then stays empty.
    if (!lout.IsNull())
    {
        out->AddBack(lout.Get(), false);
        KvColor2NormTrafoList(out.Get());
    }
    Header().colorSpace = static_cast<unsigned int>(src);
    Header().pcs = static_cast<unsigned int>(dst);
    AddLutTag(*this, deviceData.Height(), destData.Height(), inEntries, outEntries, grid, src,
              dst, OrNull(in), OrNull(core), OrNull(out), &sub);
}
