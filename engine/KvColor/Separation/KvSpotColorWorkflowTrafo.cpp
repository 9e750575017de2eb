/*
 * Converts pixels made of process channels and spot channels into a destination process or into
 * Lab. Setup builds the transform for the process channels and then one merge entry per spot, in
 * printing order. Conversion takes the process channels first and lays the spots over the result
 * one after another, so each spot sees the colour left by those before it. In link mode the stages
 * are baked into tables and pixels run through 8-bit planes, with unbaked transforms kept for
 * merges that need them; otherwise Transform works in doubles. Setup has to run before a
 * conversion.
 */
#include "KvColor/Separation/KvSpotColorWorkflowTrafo.h"

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvColor/Separation/KvSpotColorOptimizer.h"
#include "KvColor/Separation/KvSpotColorTrafo.h"
#include "KvColor/Separation/KvSpotColorsMgr.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvTrafoList.h"

namespace
{
// The working pixel holds as many channels as the image matching can address.
constexpr int kMaxPixel = KvTrafo::kMaxMatchChannels;

bool IsCIE(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type);
}

// One pixel in place through a transform's 8-bit plane path.
void Match8InPlace(KvTrafo* trafo, unsigned char* in, int inCount, unsigned char* out,
                   int outCount, KvProgress* progress)
{
    unsigned char* src[kMaxPixel];
    unsigned char* dst[kMaxPixel];
    long srcStep[kMaxPixel];
    long dstStep[kMaxPixel];
    for (int i = 0; i < inCount; ++i)
    {
        src[i] = in + i;
        srcStep[i] = 1;
    }
    for (int i = 0; i < outCount; ++i)
    {
        dst[i] = out + i;
        dstStep[i] = 1;
    }
    trafo->MatchPlanes8(1, src, dst, srcStep, dstStep, progress);
}

void RequireMatch8(KvTrafo* trafo)
{
    if (trafo == nullptr || !trafo->CanMatch8()) throw KvError(2, nullptr, __FILE__, __LINE__);
}

KvTrafo* NewBakedLink(KvTrafo* trafo, int grid, long options)
{
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    link->Build(trafo, grid, options, nullptr);
    // The extra reference goes to the caller, which adopts the link; without it the local pointer
    // would destroy the table on return.
    link->NewRef();
    return link.Get();
}
} // namespace

// Keeps the opacity twice: as a fraction for merges in doubles and as an 8-bit code, 0 to 255 for
// 0 to 1, for the byte path.
KvMergeSpotInfo::KvMergeSpotInfo(int channel_, KvTrafo* trafo_, bool adopt, bool onPaper_,
                                 double opacity_)
    : channel(channel_), onPaper(onPaper_), opacity(opacity_),
      opacityCode(double2uchar(opacity_, 0, 1))
{
    trafo.Set(trafo_, adopt);
}

KvSpotColorWorkflowTrafo::KvSpotColorWorkflowTrafo(bool linkMode) : fLinkMode(linkMode) {}

KvSpotColorWorkflowTrafo::~KvSpotColorWorkflowTrafo() = default;

void KvSpotColorWorkflowTrafo::Init()
{
    fProcessSrcType = fSrcType = fDstType = 0;
    fProcessDim = fSrcDim = fDstDim = 0;
    fSrc2Dst.Set(nullptr, false);
    fDst2CIE.Set(nullptr, false);
    fCIE2Dst.Set(nullptr, false);
    fExactDst2CIE.Set(nullptr, false);
    fExactCIE2Dst.Set(nullptr, false);
    fMergeList.Clear();
}

void KvSpotColorWorkflowTrafo::SetSrc2DstTrafo(KvTrafo* trafo, bool adopt)
{
    // Baking is needed in link mode because ConvertPixel8 refuses a process transform without an
    // 8-bit path; above 16 inputs the transform is stored as it is.
    if (trafo == nullptr || !fLinkMode || trafo->CanMatch8() || trafo->GetSrcDim() > 16)
    {
        fSrc2Dst.Set(trafo, adopt);
        return;
    }
    KvSmartPtr<KvTrafo> held(trafo, adopt);
    fSrc2Dst.Set(NewBakedLink(trafo, 0, 0), true);
}

// Link mode needs 'Lab ' here, since the byte path writes the three outputs straight into its
// 'LabX' pixel. A transform that ends elsewhere or has no 8-bit path gets a conversion to 'Lab '
// appended and is baked; the unbaked list stays in fExactDst2CIE for merges in doubles.
void KvSpotColorWorkflowTrafo::SetDst2CIETrafo(KvTrafo* trafo, bool adopt)
{
    fExactDst2CIE.Set(nullptr, false);
    if (trafo == nullptr || !fLinkMode || trafo->GetSrcDim() > 16 ||
        (trafo->CanMatch8() && trafo->GetDstType(trafo->GetSrcType()) == 'Lab '))
    {
        fDst2CIE.Set(trafo, adopt);
        return;
    }
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(trafo, adopt);
    list->AddBack(new KvDefaultColorTrafo(trafo->GetDstType(trafo->GetSrcType()), 'Lab '), true);
    fDst2CIE.Set(NewBakedLink(list.Get(), 0, 0), true);
    fExactDst2CIE.Set(list.Get(), false);
}

void KvSpotColorWorkflowTrafo::Setup(KvICCProfile* srcProfile, KvICCProfile* dstProfile,
                                     const KvArray<KvSpotColor>& spots, KvTrafo* src2dst,
                                     bool adoptSrc2dst, KvTrafo* measurement,
                                     bool adoptMeasurement, KvProgress* progress)
{
    // Adopted transforms are held from the start, so that an error does not leak them.
    KvSmartPtr<KvTrafo> givenSrc2Dst(src2dst, adoptSrc2dst);
    KvSmartPtr<KvTrafo> givenMeasurement(measurement, adoptMeasurement);
    // The destination profile is needed even when src2dst is given, because the spot merges take
    // their colour transform and black point from it. The check comes before Init, so a refused
    // call leaves the earlier setup in place.
    if (dstProfile == nullptr || (srcProfile == nullptr && src2dst == nullptr))
        throw KvError(3, nullptr, __FILE__, __LINE__);
    Init();

    fProcessSrcType = src2dst != nullptr ? src2dst->GetSrcType() : srcProfile->GetDCS();
    fProcessDim = KvColorType::GetDim(fProcessSrcType);
    fDstType = src2dst != nullptr ? src2dst->GetDstType(src2dst->GetSrcType()) : dstProfile->GetDCS();
    fDstDim = KvColorType::GetDim(fDstType);
    fMeasurement = givenMeasurement;
    const bool cieDestination = IsCIE(fDstType);

    // A given transform wins over the profiles. If both profiles are the same process and the
    // destination is a device space, no branch applies: fSrc2Dst stays null and process values
    // pass unchanged.
    if (src2dst != nullptr)
        SetSrc2DstTrafo(src2dst, false);
    else if (KvSimpleTrafoCache::ProfileIdentity(*srcProfile) !=
             KvSimpleTrafoCache::ProfileIdentity(*dstProfile))
    {
        // Two processes: the chain of the two profiles' transforms.
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
        chain->AddBack(srcProfile->NewDCS2PCSTrafo(fRendering, -2, nullptr), true);
        if (cieDestination)
            chain->AddBack(new KvDefaultColorTrafo(0, fDstType), true);
        else
            chain->AddBack(dstProfile->NewPCS2DCSTrafo(fRendering, -2, nullptr), true);
        SetSrc2DstTrafo(chain.Get(), false);
    }
    else if (cieDestination)
    {
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
        chain->AddBack(srcProfile->NewDCS2PCSTrafo(fRendering, -2, nullptr), true);
        chain->AddBack(new KvDefaultColorTrafo(0, fDstType), true);
        SetSrc2DstTrafo(chain.Get(), false);
    }

    // Printing order: the first of the smallest order among those not yet picked.
    const int n = spots.GetCount();
    KvArray<int> order;
    KvArray<bool> picked(n, false);
    // Orders 2, 1, 2 are merged as spots 1, 0, 2: the strict comparison lets the earlier of two
    // equal orders go first.
    for (int t = 0; t < n; ++t)
    {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (!picked[i] &&
                (best < 0 || spots[i].GetPrintingOrder() < spots[best].GetPrintingOrder()))
                best = i;
        picked[best] = true;
        order.AddBack(best);
    }

    for (int t = 0; t < n; ++t)
    {
        const int index = order[t];
        KvSpotColor copy = spots[index];
        KvCurveLinearization curve;
        KvVector value;
        if (copy.GetConversion() == 4) value = copy.GetDstColor();
        if (value.GetDim() == 0) value = copy.GetColor(-1);
        if (KvColorType::IsSpectralSpace(value.GetType()))
        {
            if (!fMeasurement.IsNull()) value = fMeasurement->Transform(value);
            value = KvColorConversion('Lab ', value);
        }
        // For a device destination a CIE colour is replaced by an ink recipe. Storing it as
        // destination colour with conversion 4 makes the merge transform pick it up in SpotValue
        // and build its gradient from these device values. The change stays in the copy; the
        // caller's record is untouched.
        if (IsCIE(value.GetType()) && !cieDestination)
        {
            SpotColorOptimizer optimizer;
            const KvVector device =
                CalcOptimizedDstValues(&optimizer, &copy, value, 0, copy.GetOption(),
                                       copy.GetClipLimit(), nullptr, KvVector(), 0, dstProfile);
            copy.SetDstColor(device);
            copy.SetConversion(4);
        }
        // A record with at most one step has no measured tone behaviour, so the amount curve is
        // derived from the process: between white and the spot's colour when that is given in the
        // source space, else from the chain as a whole.
        if (copy.GetColorCount(-1) <= 1)
        {
            KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
            chain->AddBack(fSrc2Dst.Get(), false);
            chain->AddBack(dstProfile->NewDCS2PCSTrafo(27, -3, nullptr), true);
            if (fProcessSrcType == value.GetType())
                KvColorTrafoToCurve(curve, chain.Get(), GetWhite(fProcessSrcType), value, 'Lab ');
            else
                KvColorTrafoToBaseLinearization(curve, chain.Get(), 'Lab ');
        }
        // The channel follows the spot's place in the caller's list, while the merge list follows
        // the printing order. With CMYK and the orders 2, 1, 2 the entries read channels 5, 4, 6.
        AddMergeSpot2DstColor(dstProfile, fProcessDim + index, copy, curve, progress);
    }
    fSrcType = KvColorType::Dim2InkSpace(fProcessDim + n);
    fSrcDim = KvColorType::GetDim(fSrcType);
}

void KvSpotColorWorkflowTrafo::AddMergeSpot2DstColor(KvICCProfile* dstProfile, int channel,
                                                     const KvSpotColor& spot,
                                                     KvCurveLinearization& curve,
                                                     KvProgress* progress)
{
    if (dstProfile == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    (void)progress;
    KvSpotColor copy = spot;
    const bool labDestination = fDstType == 'Lab ';
    double opacity = 0;
    if (!labDestination)
    {
        // For a device destination MergeSpot applies the opacity, so it is taken out of the record
        // copy; left in, the ink model of the merge transform would receive it as well. For 'Lab '
        // it stays in the record and the entry gets 0.
        opacity = copy.GetOpacity();
        copy.SetOpacity(0);
    }
    bool onPaper;
    // Bit 0 also decides whether KvLabXToDCSOverprintTrafo builds its overprint inverse. Without
    // one it answers device white over a background, so options 2, 3 and 4 are then converted as
    // on paper and overprinted.
    if (KvGlobalData::GetInt("SpotColorWorkflowOption", 1, true) & 1)
        onPaper = opacity > 0;
    else
    {
        const int option = copy.GetOption();
        onPaper = option == 3 || option == 4 || opacity > 0 || option == 2;
    }

    if (fDst2CIE.IsNull())
        SetDst2CIETrafo(KvSimpleTrafoCache::Instance()->GetDCS2PCSTrafo(dstProfile, 27, 0, 'Lab '),
                        true);
    if (fCIE2Dst.IsNull() && !IsCIE(fDstType))
    {
        double total = 0;
        const KvVector black = dstProfile->CalcDCSBlackPoint(0, &total);
        KvSmartPtr<KvColorSeparationBase> separation;
        // The black point decides the extras: four channels or more get a black separation, five
        // or more a multi-colour generation as well; with fewer than four both pointers stay null.
        if (black.GetDim() >= 4) separation.Set(new KvMaxKSeparation(black, total, 0), true);
        KvSmartPtr<KvMultiColorGeneration> generation;
        if (black.GetDim() >= 5) generation.Set(new KvMultiColorGeneration(4), true);
        KvInvColorTrafoBuilder builder(22, separation.Get(), generation.Get(), false);
        KvSmartPtr<KvTrafo> inverse(builder.New(fDst2CIE.Get()), true);
        if (fLinkMode)
        {
            KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
            list->AddBack(new KvDefaultColorTrafo('Lab ', 'Lab '), true);
            list->AddBack(inverse.Get(), false);
            fCIE2Dst.Set(NewBakedLink(list.Get(), 0, 1), true);
            fExactCIE2Dst = inverse;
        }
        else
            fCIE2Dst = inverse;
    }

    // Builds one merge transform for a given pair of colour transforms. It runs with the stored
    // pair first and, where a table is too coarse, again with the unbaked pair, so both results
    // share the same record copy and curve.
    auto newMerge = [&](KvTrafo* dst2cie, KvTrafo* cie2dst) {
        KvSmartPtr<KvTrafo> merge;
        if (labDestination)
            merge.Set(new KvLabXToLabTrafo(copy, dst2cie, cie2dst, fMeasurement.Get(), false),
                      true);
        else
            merge.Set(new KvLabXToDCSOverprintTrafo(copy, dst2cie, cie2dst, fMeasurement.Get(),
                                                    false),
                      true);
        // The curve has to come before the merge, since it changes the amount in 'LabX' and the
        // merge's output no longer carries one. A unit curve would change nothing and is left out.
        if (!curve.isUnit(-1))
        {
            KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
            list->AddBack(new KvLinearizeLabXTrafo(curve), true);
            list->AddBack(merge.Get(), false);
            merge.Set(list.Get(), false);
        }
        return merge;
    };
    KvSmartPtr<KvTrafo> merge = newMerge(fDst2CIE.Get(), fCIE2Dst.Get());
    KvMergeSpotInfo entry(channel, merge.Get(), false, onPaper, opacity);
    if (fLinkMode && !merge->CanMatch8())
    {
        entry.trafo.Set(NewBakedLink(merge.Get(), 0, 1), true);
        // Over the current colour the spot's device values follow the optimizer, whose
        // bends a table of this grid cannot follow: keep the transform itself as well.
        if (!labDestination && !onPaper)
        {
            KvTrafo* dst2cie = fExactDst2CIE.IsNull() ? fDst2CIE.Get() : fExactDst2CIE.Get();
            KvTrafo* cie2dst = fExactCIE2Dst.IsNull() ? fCIE2Dst.Get() : fExactCIE2Dst.Get();
            entry.exact = newMerge(dst2cie, cie2dst);
        }
    }
    fMergeList.AddBack(entry);
}

KvVector KvSpotColorWorkflowTrafo::Transform(const KvVector& in)
{
    // In link mode a single colour takes the byte path too, so it agrees with converted images and
    // is quantised to 255 steps per channel.
    if (fLinkMode)
    {
        if (fSrcDim > kMaxPixel || fDstDim > kMaxPixel || in.GetDim() != fSrcDim)
            throw KvError(23, nullptr, __FILE__, __LINE__);
        unsigned char src[kMaxPixel];
        unsigned char dst[kMaxPixel];
        in.Copy2V8(src, KvColorType::GetMinValues(fSrcType, 0),
                   KvColorType::GetMaxValues(fSrcType, 0));
        Match8(1, 1, src, dst, 0, 0, nullptr);
        KvVector out(fDstDim, fDstType);
        out.SetV8(dst, KvColorType::GetMinValues(fDstType, 0), KvColorType::GetMaxValues(fDstType, 0));
        out.SetType(fDstType);
        return out;
    }

    KvVector result(fProcessDim, fProcessSrcType);
    for (int i = 0; i < fProcessDim && i < in.GetDim(); ++i)
        result[i] = in[i];
    if (!fSrc2Dst.IsNull()) result = fSrc2Dst->Transform(result);
    const bool labDestination = fDstType == 'Lab ';
    for (int e = 0; e < fMergeList.GetCount(); ++e)
    {
        const KvMergeSpotInfo& entry = fMergeList[e];
        const double amount = in[entry.channel];
        // An unused spot is skipped altogether, which leaves the colour exactly as it is and
        // avoids a conversion through Lab and back.
        if (amount == 0) continue;
        if (labDestination)
        {
            const KvVector lab = KvColorConversion('Lab ', result);
            result = entry.trafo->Transform(KvVector(4, 'LabX', lab[0], lab[1], lab[2], amount));
            continue;
        }
        MergeSpot(result, entry, entry.trafo.Get(), fDst2CIE.Get(), amount);
    }
    return result;
}

// Lays one spot over result in doubles; ConvertPixel8 calls it too, with the unbaked transforms.
// For a spot without opacity black is held aside, so that the background given to the spot
// transform is the colour without black, and is overprinted again at the end.
void KvSpotColorWorkflowTrafo::MergeSpot(KvVector& result, const KvMergeSpotInfo& entry,
                                         KvTrafo* spotTrafo, KvTrafo* dst2cie,
                                         double amount) const
{
    KvVector blackLayer;
    if (result.GetDim() >= 4 && entry.opacity <= 0 && result[3] > 0)
    {
        blackLayer = GetWhite(result.GetType());
        blackLayer[3] = result[3];
        result[3] = 0;
    }
    KvVector labx;
    if (entry.onPaper)
        labx = KvVector(4, 'LabX', 100.0, 0.0, 0.0, amount);
    else
    {
        const KvVector lab = KvColorConversion('Lab ', dst2cie->Transform(result));
        labx = KvVector(4, 'LabX', lab[0], lab[1], lab[2], amount);
    }
    const KvVector spot = spotTrafo->Transform(labx);
    result = KvOverprintColors(result, spot);
    if (blackLayer.GetDim() > 0) result = KvOverprintColors(result, blackLayer);
    // Opacity blends from the overprint towards the spot printed alone. Opacity 0.5 at amount 80
    // gives f = 0.4, so the result is 60 % overprint and 40 % the spot's own values.
    if (entry.opacity > 0)
    {
        const double f = entry.opacity * 0.01 * amount;
        result = (1 - f) * result + f * spot;
    }
}

int KvSpotColorWorkflowTrafo::GetProperty(int index)
{
    if (index == kPropBakedTable)
    {
        // Worked out on each query, because the stages can change after construction. A stage that
        // is not set does not count against the result, and the first unbaked spot ends the loop.
        bool baked = fLinkMode;
        baked = baked && (fSrc2Dst.IsNull() || fSrc2Dst->GetProperty(kPropBakedTable) == 1);
        baked = baked && (fDst2CIE.IsNull() || fDst2CIE->GetProperty(kPropBakedTable) == 1);
        for (int e = 0; baked && e < fMergeList.GetCount(); ++e)
            baked = fMergeList[e].trafo.IsNull() ||
                    fMergeList[e].trafo->GetProperty(kPropBakedTable) == 1;
        SetProperty(kPropBakedTable, baked ? 1 : 0);
    }
    return KvTrafo::GetProperty(index);
}

bool KvSpotColorWorkflowTrafo::CanMatch8() const
{
    return fLinkMode && fSrcDim <= kMaxPixel && fDstDim <= kMaxPixel;
}

// Inks combine by the light they let through: 128 over 128 gives 255 - 127 * 127 / 255 = 192. RGB
// values are multiplied directly, so 128 and 128 give 64.
void KvSpotColorWorkflowTrafo::OverprintColor8Bit(unsigned char* dst, const unsigned char* spot,
                                                  int count, unsigned long type)
{
    for (int i = 0; i < count; ++i)
    {
        if (type == 'RGB ')
            dst[i] = static_cast<unsigned char>(spot[i] * dst[i] / 255);
        else if (spot[i] != 0)
            dst[i] = static_cast<unsigned char>(255 - (255 - spot[i]) * (255 - dst[i]) / 255);
    }
}

void KvSpotColorWorkflowTrafo::ConvertPixel8(const unsigned char* source, unsigned char* pixel,
                                             const KvVector* ranges, KvProgress* progress)
{
    // The process channels become destination channels in pixel; the spot amounts are
    // read from the source pixel, which the process conversion does not touch.
    for (int i = 0; i < fProcessDim; ++i)
        pixel[i] = source[i];
    if (!fSrc2Dst.IsNull())
    {
        RequireMatch8(fSrc2Dst.Get());
        Match8InPlace(fSrc2Dst.Get(), pixel, fProcessDim, pixel, fDstDim, progress);
    }
    const bool labDestination = fDstType == 'Lab ';
    // One used spot with an exact transform moves all spots of the pixel to doubles, so that later
    // spots work on the unrounded result of earlier ones. The process conversion above stays in
    // bytes either way.
    bool exact = false;
    for (int e = 0; e < fMergeList.GetCount() && !exact; ++e)
        exact = source[fMergeList[e].channel] != 0 && !fMergeList[e].exact.IsNull();
    if (exact)
    {
        // A spot over the current colour: the whole merge in doubles, with the unbaked
        // transforms where they were kept.
        const KvVector& srcMin = ranges[0];
        const KvVector& srcMax = ranges[1];
        const KvVector& dstMin = ranges[2];
        const KvVector& dstMax = ranges[3];
        KvVector result(fDstDim, fDstType);
        result.SetV8(pixel, dstMin, dstMax);
        result.SetType(fDstType);
        KvTrafo* dst2cie = fExactDst2CIE.IsNull() ? fDst2CIE.Get() : fExactDst2CIE.Get();
        if (dst2cie == nullptr) throw KvError(2, nullptr, __FILE__, __LINE__);
        for (int e = 0; e < fMergeList.GetCount(); ++e)
        {
            const KvMergeSpotInfo& entry = fMergeList[e];
            const unsigned char code = source[entry.channel];
            if (code == 0) continue;
            const int c = entry.channel;
            // Codes 0 to 255 span the channel's range: with 0 to 100, code 128 becomes 50.2.
            const double amount = srcMin[c] + code * (srcMax[c] - srcMin[c]) / 255.0;
            KvTrafo* spotTrafo = entry.exact.IsNull() ? entry.trafo.Get() : entry.exact.Get();
            if (spotTrafo == nullptr) throw KvError(2, nullptr, __FILE__, __LINE__);
            MergeSpot(result, entry, spotTrafo, dst2cie, amount);
        }
        result.Copy2V8(pixel, dstMin, dstMax);
        return;
    }
    for (int e = 0; e < fMergeList.GetCount(); ++e)
    {
        const KvMergeSpotInfo& entry = fMergeList[e];
        const unsigned char amount = source[entry.channel];
        if (amount == 0) continue;
        RequireMatch8(fDst2CIE.Get());
        RequireMatch8(entry.trafo.Get());
        unsigned char labx[4];
        if (labDestination)
        {
            labx[0] = pixel[0];
            labx[1] = pixel[1];
            labx[2] = pixel[2];
            labx[3] = amount;
            Match8InPlace(entry.trafo.Get(), labx, 4, pixel, 3, progress);
            continue;
        }
        int savedBlack = -1;
        // As in MergeSpot, black is held aside for a spot without opacity. -1 means none is held;
        // a held 0 still goes through the formula below and changes nothing.
        if (entry.opacityCode == 0 && fDstDim >= 4)
        {
            savedBlack = pixel[3];
            pixel[3] = 0;
        }
        if (entry.onPaper)
        {
            // The 8-bit codes of Lab 100, 0, 0: L scales to 255, and a and b have their zero at
            // 128.
            labx[0] = 255;
            labx[1] = 128;
            labx[2] = 128;
        }
        else
        {
            unsigned char copy[kMaxPixel];
            for (int i = 0; i < fDstDim; ++i)
                copy[i] = pixel[i];
            Match8InPlace(fDst2CIE.Get(), copy, fDstDim, labx, 3, progress);
        }
        labx[3] = amount;
        unsigned char spot[kMaxPixel];
        Match8InPlace(entry.trafo.Get(), labx, 4, spot, fDstDim, progress);
        OverprintColor8Bit(pixel, spot, fDstDim, fDstType);
        if (savedBlack >= 0)
            pixel[3] = static_cast<unsigned char>(255 - (255 - savedBlack) * (255 - pixel[3]) / 255);
        if (entry.opacityCode > 0)
        {
            // The byte form of opacity times amount, over 255 * 255 = 65025. Full opacity at full
            // amount weighs 65025 and leaves the spot alone; codes 128 and 128 weigh 16384, about
            // a quarter.
            const long weight = static_cast<long>(entry.opacityCode) * amount;
            KvMerge8Bit(pixel, pixel, spot, 65025 - weight, weight, 65025, fDstDim);
        }
    }
}

void KvSpotColorWorkflowTrafo::MatchPlanes8(long count, unsigned char** src, unsigned char** dst,
                                            long* srcStride, long* dstStride,
                                            KvProgress* progress)
{
    if (count <= 0 || src == nullptr || dst == nullptr) return;
    if (fSrcDim > kMaxPixel || fDstDim > kMaxPixel) throw KvError(6, nullptr, __FILE__, __LINE__);
    unsigned char* in[kMaxPixel];
    unsigned char* out[kMaxPixel];
    for (int i = 0; i < fSrcDim; ++i)
        in[i] = src[i];
    for (int i = 0; i < fDstDim; ++i)
        out[i] = dst[i];
    unsigned char source[kMaxPixel];
    unsigned char pixel[kMaxPixel];
    // Value ranges of the 8-bit codes, for pixels merged in doubles.
    const KvVector ranges[4] = {
        KvColorType::GetMinValues(fSrcType, 0), KvColorType::GetMaxValues(fSrcType, 0),
        KvColorType::GetMinValues(fDstType, 0), KvColorType::GetMaxValues(fDstType, 0)};
    long done = 0;
    while (done < count)
    {
        for (int i = 0; i < fSrcDim; ++i)
            source[i] = *in[i];
        // The run: following pixels with the same source bytes.
        long run = 1;
        // Equal neighbours are converted once, which pays off in flat areas because a merge can
        // involve a search in doubles. The offsets count from the start of the run, as the in
        // pointers move on after it.
        while (done + run < count)
        {
            bool same = true;
            for (int i = 0; i < fSrcDim && same; ++i)
                same = in[i][run * srcStride[i]] == source[i];
            if (!same) break;
            ++run;
        }
        ConvertPixel8(source, pixel, ranges, progress);
        for (long k = 0; k < run; ++k)
        {
            for (int i = 0; i < fDstDim; ++i)
            {
                *out[i] = pixel[i];
                out[i] += dstStride[i];
            }
        }
        for (int i = 0; i < fSrcDim; ++i)
            in[i] += run * srcStride[i];
        done += run;
    }
}
