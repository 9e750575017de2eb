// The "MergeDeviceLink" profile kind: a device link whose input is the source's process
// channels followed by spot channels that only the chart data describe. Method 0 mixes
// the spots into the source model with a subtractive ink model and computes a full
// device link from that merged source; any other method builds one spot-colour record
// per spot ramp and writes the spot-colour workflow transform.
#include <algorithm>

#include "Kaleidon/KvICCDeviceProfileLink.h"
#include "Kaleidon/KvInvertCMYTrafo.h"
#include "Kaleidon/QuillDeviceLink.h"
#include "Kaleidon/QuillMergedLink.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvColor/Separation/KvSpotColorWorkflowTrafo.h"
#include "KvColor/Separation/KvSpotColorsMgr.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvTools/KvProgress.h"

namespace
{
using Exc = KvColorException;
constexpr long kExcNoLinearization = Exc::kNoLinearization;
constexpr long kExcSameProfile = Exc::kNoLinearization | Exc::kFullCMY | Exc::kPurePrimaries |
                                 Exc::kFullRGB | Exc::kPureWhite | Exc::kPureSecondaries;
constexpr long kExcSameKeepBlack =
    kExcSameProfile | Exc::kDuplex | Exc::kLimitPrimaries | Exc::kTriplexBelowTAC;
constexpr long kOptSameKeepBlack = 0x82200;
// A primary closer than this to a chart patch takes that patch's measurement.
constexpr double kPrimaryDistance = 0.1;
// The smallest tone value a spot ramp's last patch counts as a solid with.
constexpr double kSolidTone = 99.9;

// Turns the first three A2B0 input curves around (x -> 100 - x): the link, filled on
// CMY values, then takes RGB values.
void InvertInputCurves(KvICCProfile& link, unsigned long type)
{
    KvFilterICCProfile filter;
    filter.SetTrafo(new KvInvertCMYTrafo(type), true);
    filter.SetProfile(&link, false);
    filter.FilterLutCurves('A2B0', true);
}

} // namespace

QuillMergedLinkExceptions QuillMergedLinkExceptions::ForLink(bool sameProfile,
                                                             bool abstractProfile,
                                                             unsigned long sourceSpace,
                                                             int linkMode)
{
    QuillMergedLinkExceptions r;
    if (!sameProfile) return r;
    if (abstractProfile)
        r.exceptions = kExcNoLinearization;
    else if (sourceSpace == 'RGB ')
        r.exceptions = kExcSameProfile;
    else if (linkMode == 1 || linkMode == 2 || linkMode == 14)
    {
        r.exceptions = kExcSameKeepBlack;
        r.optimizeExceptions = kOptSameKeepBlack;
    }
    else
        r.exceptions = kExcSameProfile;
    return r;
}

// The merged link keeps only the colours of a link of a profile onto itself (above):
// exception colours asked for (pure primaries, K-only greys, a list) are refused by name
// before the work rather than dropped.
void QuillProfiler::RefuseMergeLinkExceptions()
{
    // Both options set the exception bits ("DLOptimizeExceptions" is OR-ed in).
    const KvString exceptions = GetOption("DLExceptions", "", false);
    const KvString optimize = GetOption("DLOptimizeExceptions", "", false);
    const KvString list = GetOption("DLExceptionList", "", false);
    const bool flags = !exceptions.isEmpty() && exceptions.atol() != 0;
    const bool more = !optimize.isEmpty() && optimize.atol() != 0;
    if (flags || more || !list.isEmpty())
        throw KvError(3,
                      KvString::printf("\"%s\" %s: a \"MergeDeviceLink\" keeps no exception "
                                       "colours asked for (only those of a link of a profile "
                                       "onto itself)",
                                       flags  ? "DLExceptions"
                                       : more ? "DLOptimizeExceptions"
                                              : "DLExceptionList",
                                       (flags  ? exceptions
                                        : more ? optimize
                                               : list)
                                           .c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
}

void QuillProfiler::CalcMergeDeviceLinkProfile(KvProgress* progress)
{
    // Refused before the work already; kept for a builder called on its own.
    RefuseMergeLinkExceptions();

    // 1.
    if (GetIntegerOption("MergeMethod", "0", true) != 0)
        return CalcMergeDeviceLinkProfileEx(progress);

    // 2.-7. The three sides, as profiles or else as transforms.
    KvICCDeviceProfileLink link;
    KvSmartPtr<KvICCProfile> src(GetOptionProfile("SrcProfile"), true);
    KvSmartPtr<KvICCProfile> dst(GetOptionProfile("DstProfile"), true);
    KvSmartPtr<KvICCProfile> abst(GetOptionProfile("AbstProfile"), true);
    const int rendering = GetRendering(0);
    const eKvColorDifference difference =
        KvColorDifference::NameToMode(GetOption("OOGMethod", "dE00", true));
    KvSubProgress sub(progress, 0.0, 1.0);
    KvSmartPtr<KvTrafo> srcTrafo, dstTrafo, abstTrafo;
    if (src.IsNull()) srcTrafo.Set(GetOptionProfileTrafo("SrcProfile", rendering, 0), true);
    if (dst.IsNull()) dstTrafo.Set(GetOptionProfileTrafo("DstProfile", rendering, 0), true);
    if (abst.IsNull())
        abstTrafo.Set(GetOptionProfileTrafo("AbstProfile", rendering, kGridKeep), true);

    // 8.-10. Source space, grid and link quality.
    const unsigned long srcSpace =
        !src.IsNull() ? src->GetDCS() : (!srcTrafo.IsNull() ? srcTrafo->GetSrcType() : 0);
    int g = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes(srcSpace, g, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);
    const int quality = QuillDeviceLinkSettings::Quality(
        static_cast<int>(GetIntegerOption("DLQuality", "0", false)), g);

    // 11. Ink limit, black generation and multi-colour generation.
    KvVector black;
    double totalInk = 400.0;
    GetBlackpoint(black, totalInk, 0, nullptr);
    KvSmartPtr<KvColorSeparationBase> separation(NewSeparation(black, totalInk, 0, nullptr), true);
    KvSmartPtr<KvMultiColorGeneration> generation(NewMCSeparation("0"), true);

    // 12., 13.
    SetStandardTags(link);
    link.AddSequenceDescTag();
    const KvString type = GetOption("DLType", "", false);
    const int mode = type.isEmpty() ? 1 : static_cast<int>(GetIntegerOption("DLType", "", false));

    // 14., 15. A link of a profile onto itself keeps what needs no change.
    KvSmartPtr<KvDeviceLinkTrafo> trafo(new KvDeviceLinkTrafo(), true);
    const QuillMergedLinkExceptions exc = QuillMergedLinkExceptions::ForLink(
        SameProfile("SrcProfile", "DstProfile"), !GetOption("AbstProfile", "", false).isEmpty(),
        srcSpace, mode);

    // 16.
    trafo->SetLinkMode(mode);
    trafo->SetRendering(rendering, 0, 0.0);
    trafo->SetSrcProfile(src.Get(), srcTrafo.Get(), false);
    trafo->SetDstProfile(dst.Get(), dstTrafo.Get(), false);
    trafo->SetPCSProfile(abst.Get(), abstTrafo.Get(), false);
    trafo->SetInkLimit(black, totalInk, 1);
    trafo->SetSeparation(separation.Get(), false);
    trafo->SetMultiColorGeneration(generation.Get(), false);
    trafo->SetOptions(quality, 0);
    trafo->SetExceptions(exc.exceptions, exc.optimizeExceptions, 0.1, 100.0, KvString());
    trafo->SetColorDifference(difference, -1.0);

    // 17. The source with the spot inks mixed in; an RGB source is driven by CMY.
    KvSmartPtr<KvTrafoList> base(new KvTrafoList(), true);
    if (srcSpace == 'RGB ') base->AddBack(new KvDefaultColorTrafo('CMY ', 'RGB '), true);
    base->AddBack(trafo->GetSrc2PCSTrafo(), false);
    KvSmartPtr<KvMergeInk2ColorTrafo> merged(NewAddSpotColors2Trafo(base.Get()), true);
    trafo->SetSrc2PCSTrafo(merged.Get(), false);

    // 18., 19. The black of an "InkMax" asked for is the most black the link gives, as for
    // a device link: what the link transform gives is held to it as the last step.
    sub.SetNextMax(0.8);
    trafo->RebuildTrafo(&sub);
    const unsigned long dstSpace =
        !dst.IsNull() ? dst->GetDCS() : (!dstTrafo.IsNull() ? dstTrafo->GetSrcType() : 0);
    const KvVector blackLimits = QuillLinkBlackLimits(GetOption("InkMax", "", false), dstSpace);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(trafo.Get(), false);
    if (blackLimits.GetDim() > 0)
        chain->AddBack(QuillNewKeepInkLimits(dstSpace, blackLimits, 1.0e9), true);
    sub.SetNextMax(1.0);
    link.Fill(chain.Get(), 256, 256, g, true, &sub);

    // 20.-22.
    if (srcSpace == 'RGB ') InvertInputCurves(link, trafo->GetSrcType());
    // The link keeps what its options ask for: an "InkTotal" asked for at every node of its
    // table and between them, and a link of a profile onto itself its pure primaries (where
    // no spot ink was merged into its source).
    const double askedTotal = GetOption("InkTotal", "", false).isEmpty() ? -1.0 : totalInk;
    QuillKeepTableTotal(link, 'A2B0', askedTotal);
    QuillCheckLinkPromise(link,
                          link.GetDCS() == srcSpace &&
                              (exc.exceptions & Exc::kPurePrimaries) != 0 &&
                              QuillLinkKeepsPurePrimaries(link.GetDCS(), link.GetPCS()),
                          false, askedTotal);
    if (blackLimits.GetDim() > 0)
        QuillCheckInkPromise(link, blackLimits, -1.0,
                             "the merged device link keeps the black of \"InkMax\"");
    AddColorantTableTag(link, nullptr, merged.Get(), false);
    AddColorantTableTag(link, dst.Get(), dstTrafo.Get(), true);
    mProfile = link;
}

KvMergeInk2ColorTrafo* QuillProfiler::NewAddSpotColors2Trafo(KvTrafo* base)
{
    // 1.-4.
    KvSmartPtr<KvMergeInk2ColorTrafo> mix(new KvMergeInk2ColorTrafo(), true);
    const int inkMode = static_cast<int>(GetIntegerOption("MixInkMode", "0", true));
    const int curveType = static_cast<int>(GetIntegerOption("MixInkCurveType", "0", true));
    const double correction = GetNumberOption("MixInkCurveCorrection", "0", true);
    const double opacity = GetNumberOption("MixInkOpacity", "0", true);
    const int n = mDCSData.Height();
    KvMatrix device = mDCSData, measured = mPCSData, scratch;
    ProcessDataOptions(device, measured, scratch, nullptr);

    // 5. The paper is the base model's white.
    mix->SetTrafo(base, false);
    if (base != nullptr) mix->SetWhiteBase(base->Transform(GetWhite(base->GetSrcType())));

    // 6. Every ink from its measured solid, or a process ink from the base model.
    for (int i = 0; i < n; ++i)
    {
        const KvVector primary = GetPrimaryColor(device.GetType(), i);
        double distance = 0.0;
        const int j = FindNextColVector(device, primary, &distance);
        KvVector ink;
        if (j >= 0 && distance < kPrimaryDistance)
            ink = measured.GetColVector(j);
        else if (base != nullptr && i < base->GetSrcDim())
            ink = base->Transform(primary);
        else
            throw KvError(9, KvString::printf("channel %d has no solid in the chart data", i + 1).c_str(),
                          "KaleidonProfiler", 4243);
        mix->AddColor(ink);
    }

    // 7.-9.
    mix->SetSubstractiveMode(-1, inkMode);
    mix->SetOpacity(-1, opacity * 0.01);
    mix->SetCurveType(-1, curveType);
    mix->SetCurveCorrection(-1, 0.0);
    // The tone curve belongs to the first ink after the base's channels: chart data of
    // the process channels alone have none to curve.
    const bool spots = n > (base != nullptr ? base->GetSrcDim() : 0);
    if (curveType != 0)
    {
        if (spots) mix->CalcLinearization(nullptr, -1, -1);
    }
    else
    {
        KvSmartPtr<KvTrafo> ref(GetOptionProfileTrafo("RefProfile", 3, kGridKeep), true);
        if (spots) mix->CalcLinearization(ref.Get(), -1, -1);
        mix->InitWithColors(device, measured);
    }
    mix->SetCurveCorrection(-1, correction * 0.01);

    // 10.
    KvMergeInk2ColorTrafo* out = mix.Get();
    out->NewRef();
    return out;
}

void QuillProfiler::CalcMergeDeviceLinkProfileEx(KvProgress* progress)
{
    // 1.-4.
    KvICCDeviceProfileLink link;
    KvSmartPtr<KvICCProfile> src(GetOptionProfile("SrcProfile"), true);
    KvSmartPtr<KvICCProfile> dst(GetOptionProfile("DstProfile"), true);
    const unsigned long srcSpace = src->GetDCS();
    const int rendering = GetRendering(-1);
    SetStandardTags(link);
    link.AddSequenceDescTag();

    // 5.
    double opacity = GetNumberOption("MixInkOpacity", "0", true) * 0.01;
    if (GetIntegerOption("MixInkOptimize", "0", true) == 0 && opacity < 0.01) opacity = 0.01;
    const int option = static_cast<int>(GetIntegerOption("MixInkConversion", "0", true));

    // 6. One spot record per spot channel, from its tone ramp in the chart.
    const int first = KvColorType::GetDim(srcSpace);
    const int n = mDCSData.Height();
    KvArray<KvSpotColor> spots;
    KvSmartPtr<KvTrafo> ref;
    KvSmartPtr<KvColorLinearization> curves;
    for (int i = first; i < n; ++i)
    {
        const KvArray<int> ramp = KvGetPrimaryPatches(mDCSData, i, true);
        if (ramp.GetCount() == 0 || mDCSData(i, ramp[ramp.GetCount() - 1]) < kSolidTone)
            throw KvError(9,
                          KvString::printf("spot channel %d has no solid in the chart data", i + 1)
                              .c_str(),
                          "KaleidonProfiler", 4536);
        // The solid is the record's full tone (100) also where the chart gives it as
        // 99.9 or more: the record knows its solid only by that tone value.
        KvSpotColor spot;
        const int last = ramp.GetCount() - 1;
        for (int k = 0; k <= last; ++k)
            spot.SetColorForToneValue(k == last ? 100.0 : mDCSData(i, ramp[k]),
                                      mPCSData.GetColVector(ramp[k]), false, -1);
        spot.SetOpacity(opacity);
        spot.SetOption(option);
        spots.AddBack(spot);

        // Paper and solid alone: the tone scale of the reference's nearest channel.
        if (ramp.GetCount() > 2) continue;
        if (ref.IsNull()) ref.Set(GetOptionProfileTrafo("RefProfile", 3, kGridKeep), true);
        if (ref.IsNull() || !KvColorType::IsInkSpace(ref->GetSrcType())) continue;
        const unsigned long refType = ref->GetSrcType();
        const int k = std::min(i, ref->GetSrcDim() - 1);
        KvCurveLinearization curve;
        KvColorTrafoToCurve(curve, ref.Get(), GetWhite(refType), GetPrimaryColor(refType, k),
                            'Lab ');
        if (curves.IsNull()) curves.Set(new KvColorLinearization(mDCSData.GetType()), true);
        curves->GetCurve(i) = curve;
    }

    // 7.-9. The workflow transform behind the tone curves.
    int g = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes(srcSpace, g, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);
    KvSmartPtr<KvSpotColorWorkflowTrafo> workflow(new KvSpotColorWorkflowTrafo(false), true);
    if (rendering >= 0) workflow->SetRendering(rendering);
    workflow->Setup(src.Get(), dst.Get(), spots, nullptr, false, nullptr, false, nullptr);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    if (srcSpace == 'RGB ') chain->AddBack(new KvCMYXToRGBXTrafo(workflow->GetSrcType()), true);
    if (!curves.IsNull()) chain->AddBack(curves.Get(), false);
    chain->AddBack(workflow.Get(), false);
    // The spot workflow has no black generation: the black of an "InkMax" asked for is
    // kept as the last step all the same, as the total is below.
    const unsigned long dstSpace = dst.IsNull() ? 0 : dst->GetDCS();
    const KvVector blackLimits = QuillLinkBlackLimits(GetOption("InkMax", "", false), dstSpace);
    if (blackLimits.GetDim() > 0)
        chain->AddBack(QuillNewKeepInkLimits(dstSpace, blackLimits, 1.0e9), true);

    // 10.-13.
    link.Fill(chain.Get(), 256, 256, g, true, progress);
    if (srcSpace == 'RGB ') InvertInputCurves(link, workflow->GetSrcType());
    // The spot workflow limits no ink of its own: an "InkTotal" asked for is kept as the
    // link's last step all the same.
    const KvString total = GetOption("InkTotal", "", false);
    const double askedTotal = !total.isEmpty() && total.atof() > 0.0 ? total.atof() : -1.0;
    QuillKeepTableTotal(link, 'A2B0', askedTotal);
    QuillCheckLinkPromise(link, false, false, askedTotal);
    if (blackLimits.GetDim() > 0)
        QuillCheckInkPromise(link, blackLimits, -1.0,
                             "the merged device link keeps the black of \"InkMax\"");
    AddColorantTableTag(link, dst.Get(), nullptr, true);
    mProfile = link;
}
