/*
 * Wraps existing transforms to blend, clip or mark their results. The blend feeds the same input
 * to both transforms and mixes the two answers, if wanted in a common colour space. The clip
 * judges the colour held as reference vector, not the device value passed in, so that reference
 * has to be set before the chain reaches it. The gamut marking compares the input with its round
 * trip, and fetches its limit, metric and marker colour during Transform, keeping them in the
 * object.
 */
#include "Kaleidon/Model/KvMergeClipTrafos.h"

#include <cmath>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"

// --- KvMergeColorTrafo -----------------------------------------------------------------

KvMergeColorTrafo::KvMergeColorTrafo(KvTrafo* first, KvTrafo* second, bool adopt, double factor,
                                     unsigned long mergeSpace)
    : KvMergeTrafo(first, second, adopt, factor), fMergeSpace(mergeSpace)
{
}

KvMergeColorTrafo::~KvMergeColorTrafo() = default;

int KvMergeColorTrafo::GetDstDim(int srcDim) const
{
    // A merge space fixes the output dimension whatever the two transforms deliver, because
    // Transform converts their results into it.
    if (fMergeSpace != 0) return KvColorType::GetDim(fMergeSpace);
    return KvMergeTrafo::GetDstDim(srcDim);
}

unsigned long KvMergeColorTrafo::GetDstType(unsigned long srcType) const
{
    if (fMergeSpace != 0) return fMergeSpace;
    return KvMergeTrafo::GetDstType(srcType);
}

void KvMergeColorTrafo::SetMergeDstSpace(unsigned long type)
{
    fMergeSpace = type;
}

KvVector KvMergeColorTrafo::Transform(const KvVector& in)
{
    // The factor comes from the unconverted input; f = 0.25 gives 0.75 r1 + 0.25 r2.
    const double f = CalcMergeFactor(in);
    KvVector r1, r2;
    if (GetTrafo1())
    {
        r1 = GetTrafo1()->Transform(in);
        if (fMergeSpace != 0) r1 = KvColorConversion(fMergeSpace, r1);
    }
    if (GetTrafo2())
    {
        r2 = GetTrafo2()->Transform(in);
        if (fMergeSpace != 0) r2 = KvColorConversion(fMergeSpace, r2);
    }
    // With a single transform the factor is ignored and its result passes unweighted; with
    // neither, the empty r2 is returned.
    if (!GetTrafo1()) return r2;
    if (!GetTrafo2()) return r1;
    return (1 - f) * r1 + f * r2;
}

// --- KvClipBlackTrafo ------------------------------------------------------------------

KvClipBlackTrafo::KvClipBlackTrafo(const KvVector& blackPoint, const KvVector& deviceBlack)
    : fBlackPoint(KvColorConversion('Lab ', blackPoint)), fDeviceBlack(deviceBlack)
{
}

KvClipBlackTrafo::~KvClipBlackTrafo() = default;

KvVector KvClipBlackTrafo::ClipDCSVector(const KvVector& pcs, const KvVector& dcs) const
{
    if (pcs.GetDim() == 0 || fBlackPoint.GetDim() == 0) return dcs;
    const KvVector lab = KvColorConversion('Lab ', pcs);
    const double dL = lab[0] - fBlackPoint[0];
    const double da = lab[1] - fBlackPoint[1];
    const double db = lab[2] - fBlackPoint[2];
    // A colour lighter than the black point is not clipped. Below it, each unit of extra darkness
    // allows one more unit of a/b distance: dL = -3 with distance 3.5 gives 0.5 and is clipped,
    // distance 4.5 gives 1.5 and keeps dcs.
    if (dL <= 0 && dL + std::sqrt(da * da + db * db) < 1)
    {
        if (fDeviceBlack.GetDim() == 0) return GetBlack(dcs.GetType(), 1);
        return KvColorConversion(dcs.GetType(), fDeviceBlack);
    }
    return dcs;
}

KvVector KvClipBlackTrafo::Transform(const KvVector& in)
{
    return ClipDCSVector(GetRefVector(), in);
}

// --- KvMarkOOGTrafo --------------------------------------------------------------------

KvMarkOOGTrafo::KvMarkOOGTrafo(KvTrafo* forward, KvTrafo* back, bool adopt)
    : fForward(forward, adopt), fBack(back, adopt)
{
}

KvMarkOOGTrafo::~KvMarkOOGTrafo() = default;

unsigned long KvMarkOOGTrafo::GetSrcType() const
{
    return fForward.Get() ? fForward->GetSrcType() : 0;
}

unsigned long KvMarkOOGTrafo::GetDstType(unsigned long srcType) const
{
    return fForward.Get() ? fForward->GetDstType(0) : srcType;
}

KvVector KvMarkOOGTrafo::Transform(const KvVector& in)
{
    KvVector r = fForward->Transform(in);
    const KvVector p = fBack->Transform(r);
    // A negative limit or mode means not read yet.
    if (fLimit < 0) fLimit = KvGlobalData::GetDouble("OOGLimit", 5, true);
    if (fMode < 0)
        fMode = KvColorDifference::NameToMode(KvGlobalData::GetString("OOGMethod", "dE76", true));
    const double d = KvColorDifference(static_cast<eKvColorDifference>(fMode)).Delta(in, p);
    if (d > fLimit)
    {
        if (fMarker.GetDim() == 0)
        {
            // A KvError raised by the setting's text is swallowed; fMarker then stays empty and
            // the magenta below takes over.
            try
            {
                fMarker = KvString2KvColor('RGB ',
                                           KvGlobalData::GetString("OOGColor", "255 0 255", true));
            }
            catch (const KvError&)
            {
            }
            if (fMarker.GetDim() == 0) fMarker = MagentaRGB();
        }
        // The marker takes the type of the forward result, so marked and unmarked colours leave in
        // the same type.
        r = KvColorConversion(r.GetType(), fMarker);
    }
    return r;
}
