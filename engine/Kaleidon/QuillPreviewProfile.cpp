// Two small profile kinds: "PreviewProfile" turns a device profile or device link into
// a preview (simulation) profile; "ColorSeparation" separates a simple colour space
// into the channels of the device data (black generation, multi-colour generation,
// optional linearization from the measurements, the channel order).
#include <algorithm>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/ICC/KvICCPreview.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
unsigned long DstTypeOf(KvTrafoList& chain)
{
    return chain.GetDstType(chain.GetSrcType());
}

} // namespace

void QuillProfiler::CalcPreviewProfile(KvProgress* progress)
{
    KvSmartPtr<KvICCProfile> source(GetOptionProfile("SrcProfile"), true);
    if (source.IsNull())
        throw KvError(3, "PreviewProfile: no source profile (\"SrcProfile\")", kSource, 3885);
    KvSmartPtr<KvICCProfilePrtr> preview(KvCalcPreviewProfile(*source, progress), true);
    if (preview.IsNull()) throw KvError(20, "PreviewProfile: no preview", kSource, 3889);
    SetStandardTags(*preview);
    mProfile = *preview;
}

void QuillProfiler::CalcColorSeparationProfile(KvProgress* progress)
{
    // 1. Builder, chain and copies of the data.
    KvICCProfileAuto profile;
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    KvMatrix d = mDCSData, p = mPCSData, adaptation;
    KvVector black;
    double totalInk = 0.0;
    // The total ink asked for (before the black generation stores its default).
    const double asked = std::max(AskedInkTotal(), 0.0);
    if (!KvColorType::IsDeviceSpace(d.GetType()) || d.Height() < 1)
        throw KvError(3, "ColorSeparation: no device data", kSource, __LINE__);
    QuillRefuseUnkeptChannelLimits(
        GetOption("InkLimitChannel", "", false).c_str(),
        d.Height() >= 4 && GetIntegerOption("ColorSeparationLinearization", "", false) != 0,
        "ColorSeparation",
        "their linearization (\"ColorSeparationLinearization\" of four inks or more)");

    // 2. The data in the profile's channel order.
    KvSmartPtr<KvChannelOrderTrafo> order(NewChannelOrderTrafo(), true);
    if (!order.IsNull())
    {
        order->ToggleMode();
        d = order->TransformMatrix(d, nullptr);
        order->ToggleMode();
    }

    // 3., 4. Prepared data; the chain starts in the source space.
    ProcessDataOptions(d, p, adaptation, nullptr);
    const unsigned long dType = d.GetType();
    const unsigned long s = KvColorType::GetType(GetOption("SrcSpace", "RGB", true));
    chain->AddBack(new KvDefaultColorTrafo(s, s), true);

    // The channel limits asked for, in the data's order: black within "InkMax", every
    // channel of a linearization within "InkLimitChannel".
    KvVector channelLimits(d.Height());
    for (int i = 0; i < channelLimits.GetDim(); ++i)
        channelLimits[i] = 100.0;
    bool limited = false;
    const KvString inkMax = GetOption("InkMax", "", false);
    if (!inkMax.isEmpty() && d.Height() >= 4)
    {
        const KvVector most = KvOptionNumbers("InkMax", inkMax);
        if (most.GetDim() >= 4 && most[3] < 100.0)
        {
            channelLimits[3] = most[3];
            limited = true;
        }
    }

    // 5. Black generation, multi-colour generation and linearization.
    KvSmartPtr<KvTrafo> model;
    if (d.Height() >= 4)
    {
        if (KvColorType::GetDim(s) <= 3)
            chain->AddBack(NewSeparation(black, totalInk, 0, order.Get()), true);
        if (d.Height() >= 5)
        {
            KvSmartPtr<KvMultiColorGeneration> generation(NewMCSeparation("4"), true);
            if (generation.IsNull())
                throw KvError(3, "ColorSeparation: \"MultiColorGeneration\" names no generation",
                              kSource, __LINE__);
            model.Set(NewColorInterpolationTrafo(d, p, 0x200, 0, nullptr), true);
            generation->SetupByTrafo(model.Get());
            chain->AddBack(generation.Get(), false);
        }
        if (GetIntegerOption("ColorSeparationLinearization", "", false) != 0)
        {
            KvVector limits;
            limits.SetString(GetOption("InkLimitChannel", "100 100 100 100", true));
            limits.SetType(KvColorType::Dim2InkSpace(limits.GetDim()));
            for (int i = 0; i < channelLimits.GetDim(); ++i)
                channelLimits[i] =
                    std::min(channelLimits[i], i < limits.GetDim() ? limits[i] : limits.Max());
            limited = true;
            KvSmartPtr<KvColorLinearization> curves(new KvColorLinearization(dType), true);
            KvCalcInkLimitColorLinearization(d, p, limits).CalcCurves(curves.Get());
            KvCalcColorLinearization::Smooth(curves.Get(), 0.5);
            if (DstTypeOf(*chain) != dType) chain->AddBack(new KvDefaultColorTrafo(0, dType), true);
            chain->AddBack(curves.Get(), false);
        }
    }

    // The limits asked for hold on what the steps above made, also where none of them
    // limits ink (a source of inks, the multi-colour generation, the linearization).
    const bool inks = KvColorType::IsInkSpace(dType);
    if ((asked > 0.0 || limited) && inks)
    {
        if (DstTypeOf(*chain) != dType) chain->AddBack(new KvDefaultColorTrafo(0, dType), true);
        // The last step: whatever the black generation, the multi-colour generation and the
        // linearization made of a colour keeps the limits.
        chain->AddBack(QuillNewKeepInkLimits(dType, channelLimits, asked > 0.0 ? asked : 1.0e9),
                       true);
    }

    // 6. The device type, then the channel order (which places the device's channels:
    // a colour of the source space has too few of them).
    if (DstTypeOf(*chain) != dType) chain->AddBack(new KvDefaultColorTrafo(0, dType), true);
    if (!order.IsNull()) chain->AddBack(order.Get(), false);

    // 7., 8. The table and the destination colorants.
    int g[7];
    GetGridSizes(s, g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
    profile.Fill(chain.Get(), g[0], 256, 256, progress);
    AddColorantTableTag(profile, nullptr, model.Get(), true);
    // The limits hold at every node, in the device's channel order, and the total also
    // between the nodes: kept, so that an edit of the tables after this is held to them.
    if (limited && inks)
    {
        const KvVector device = order.IsNull() ? channelLimits : order->Transform(channelLimits);
        QuillCheckInkPromise(profile, device, -1.0, "the separation keeps its channel limits");
    }
    if (asked > 0.0 && inks) QuillCheckLinkPromise(profile, false, false, asked);

    // 9. Measurement data and standard tags; the result.
    SetTargDataTag(profile, d, p, GetIntegerOption("SaveProfilerData", "0", false) & 12);
    SetStandardTags(profile);
    mProfile = profile;
}
