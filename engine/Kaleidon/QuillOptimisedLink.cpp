// The "OptimizeDeviceLink" profile kind: an existing device link corrected from a print
// made through it. The chart's source device values went through the link, were printed
// on the destination and measured; each patch's target is the source profile's colour
// of its device values (moved to the destination's white and black for relative
// renderings), and the link is corrected at the patches so that the print approaches
// the targets. Optional colour exceptions wrap the corrected link.
#include <algorithm>
#include <cmath>

#include "Kaleidon/KvICCDeviceProfileLink.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTools.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace
{
// A measured patch this close to the device white stands for the printed paper.
constexpr double kPaperDistance = 1.0;
// The exceptions a link keeps as it is asked (the device link's own bits).
constexpr long kExcPurePrimaries = 0x20;
constexpr long kExcGreys = 0x4 | 0x8; // greys as black alone
constexpr long kExcPureBlack = 0x1;
constexpr long kExcPureWhite = 0x80;

// The option's text as stored: GetOption answers the default for an empty value.
KvString Stored(QuillProfiler& p, const char* key)
{
    return p.GetOption(key, "", false);
}

// Black and white of one side: the profile's points, or its transform's colours of the
// device black and white.
void SidePoints(KvICCProfile* profile, KvTrafo* trafo, KvVector& black, KvVector& white)
{
    if (profile != nullptr)
    {
        black = profile->GetBlackPoint(true);
        white = profile->GetWhitePoint(true);
        return;
    }
    const unsigned long type = trafo->GetSrcType();
    black = trafo->Transform(GetBlack(type, 1));
    white = trafo->Transform(GetWhite(type));
}
} // namespace

void QuillProfiler::CalcOptDeviceLinkProfile(KvProgress* progress)
{
    // 1., 2.
    KvSubProgress sub(progress, 0.0, 1.0);
    KvICCDeviceProfileLink link;
    KvSmartPtr<KvTrafo> srcTrafo(GetOptionProfileTrafo("SrcProfile", 3, 0), true);
    KvSmartPtr<KvTrafo> dstTrafo(GetOptionProfileTrafo("DstProfile", 3, 0), true);
    KvSmartPtr<KvTrafo> linkTrafo(GetOptionProfileTrafo("Src2DstProfile", 3, kGridKeep), true);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);

    // 3.-8. Settings.
    const double limit = GetNumberOption("OptimizationLimit", "0", false);
    const eKvColorDifference difference =
        KvColorDifference::NameToMode(GetOption("OOGMethod", "Perceptual", true));
    KvMatrix device = mDCSData, measured = mPCSData, scratch;
    int g = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes(device.GetType(), g, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);
    const int rendering = static_cast<int>(Stored(*this, "Rendering").atol());
    long exceptions = Stored(*this, "DLExceptions").atol();
    const KvString optimize = Stored(*this, "DLOptimizeExceptions");
    if (!optimize.isEmpty()) exceptions |= optimize.atol();
    // Kept whichever of the two options sets them.
    const long asked = exceptions;
    KvString colours = Stored(*this, "DLExceptionList");
    if (!colours.isEmpty()) colours = KvString::printf("GridSize %d\n", g) + colours;
    const KvString rangeText = Stored(*this, "DLExceptionRange");
    const double range = rangeText.isEmpty() ? 0.01 : rangeText.atof() * 0.01;

    // 9.
    if (srcTrafo.IsNull() || dstTrafo.IsNull() || linkTrafo.IsNull())
        throw KvError(3,
                      "OptimizeDeviceLink: a source, a destination and a link profile "
                      "(\"SrcProfile\", \"DstProfile\", \"Src2DstProfile\")",
                      "KaleidonProfiler", 4747);
    const unsigned long srcDevice = srcTrafo->GetSrcType(), dstDevice = dstTrafo->GetSrcType();
    RefuseOptimisedLinkOfOtherDevices(*linkTrafo, srcDevice, dstDevice);
    // Pure primaries between spaces where they mean nothing are refused before the work.
    if ((asked & kExcPurePrimaries) != 0)
        QuillRefusePurePrimariesBetween(
            srcDevice, dstDevice,
            (Stored(*this, "DLExceptions").atol() & kExcPurePrimaries) != 0
                ? "DLExceptions"
                : "DLOptimizeExceptions");
    // So are K-only greys and the pure black from a source with no black of its own.
    for (const long bits : {kExcGreys, kExcPureBlack})
        QuillRefuseBlackAloneFrom(srcDevice, dstDevice, asked & bits,
                                  (Stored(*this, "DLExceptions").atol() & bits) != 0
                                      ? "DLExceptions"
                                      : "DLOptimizeExceptions");

    // 10., 11. The targets: the source's colours of the chart.
    ProcessDataOptions(device, measured, scratch, nullptr);
    KvMatrix targets = srcTrafo->TransformMatrix(device, nullptr);

    // 12. Relative renderings move them to the destination's white and black.
    if (rendering != 3 && rendering != 18)
    {
        KvSmartPtr<KvICCProfile> src(GetOptionProfile("SrcProfile"), true);
        KvSmartPtr<KvICCProfile> dst(GetOptionProfile("DstProfile"), true);
        KvVector srcBlack, srcWhite, dstBlack, dstWhite;
        SidePoints(src.Get(), srcTrafo.Get(), srcBlack, srcWhite);
        SidePoints(dst.Get(), dstTrafo.Get(), dstBlack, dstWhite);
        double distance = 0.0;
        const int j = FindNextColVector(device, GetWhite(device.GetType()), &distance);
        if (j >= 0 && distance < kPaperDistance) dstWhite = measured.GetColVector(j);
        KvSmartPtr<KvXYZTrafoBase> move(KvXYZTrafoBase::New(rendering, 1), true);
        move->Init(srcBlack, srcWhite, dstBlack, dstWhite);
        targets = move->TransformMatrix(targets, nullptr);
    }

    // 13., 14. The corrected link.
    sub.SetNextMax(0.5);
    chain->AddBack(KvIterateDeviceLink(difference, limit)
                       .CalcTrafo(linkTrafo.Get(), dstTrafo.Get(), device, measured, targets, &sub),
                   true);

    // 15. Colour exceptions around it.
    if (KvColorException::SettingsApply(exceptions, 0, colours))
    {
        KvColorException* exception = new KvColorException(chain->GetSrcType(),
                                                           chain->GetDstType(chain->GetSrcType()));
        exception->SetExceptions(exceptions | KvColorException::kFilterExceptions);
        exception->SetExceptionRange(range);
        exception->SetExceptionColors(colours);
        chain->AddFront(new KvSetRefVectorTrafo(exception, false), true);
        chain->AddBack(exception, true);
    }

    // 16. Single inks and greys keep the tone response of the source print.
    if ((exceptions & KvColorException::kPreserveTVI) != 0)
        chain->AddFront(KvDeviceLinkTools::CalcExceptionPreservingTVI(chain.Get(), srcTrafo.Get(),
                                                                     dstTrafo.Get()),
                        true);

    // The black of an "InkMax" asked for is the most black the link gives, as for the
    // device link it corrects, and an "InkTotal" asked for the most ink: the correction
    // and its exceptions are held to them last.
    const unsigned long dstSpace = dstTrafo->GetSrcType();
    const KvVector blackLimits = QuillLinkBlackLimits(Stored(*this, "InkMax"), dstSpace);
    double total = AskedInkTotal();
    // Without one, the correction keeps the most ink the link it corrects gives (at its
    // table's nodes): corrected toward the print it rose past it (302.5 % from a link of
    // 260 %).
    // (The kind declares it: kPromiseCorrectedTotal.)
    if (!(total > 0.0))
    {
        KvSmartPtr<KvICCProfile> corrected(GetOptionProfile("Src2DstProfile"), true);
        total = QuillCorrectedLinkTotal(corrected.Get(), dstSpace);
    }
    // So are the most and the least output of each of its channels (an ink-limit link's
    // channel limits and least output).
    KvVector most, least;
    {
        KvSmartPtr<KvICCProfile> corrected(GetOptionProfile("Src2DstProfile"), true);
        QuillCorrectedLinkRange(corrected.Get(), dstSpace, most, least);
    }
    KvVector limits = blackLimits;
    if (most.GetDim() > 0)
    {
        limits = most;
        for (int i = 0; i < limits.GetDim() && i < blackLimits.GetDim(); ++i)
            limits[i] = std::min(limits[i], blackLimits[i]);
    }
    if (limits.GetDim() > 0 || (total > 0.0 && KvColorType::IsInkSpace(dstSpace)))
        chain->AddBack(QuillNewKeepInkLimits(dstSpace, limits, total > 0.0 ? total : 1.0e9), true);
    if (least.GetDim() > 0)
        chain->AddBack(QuillNewKeepLeastOutput(dstSpace, least, total > 0.0 ? total : 1.0e9), true);

    // 17.-20.
    SetTargDataTag(link, device, measured, GetIntegerOption("SaveProfilerData", "0", false) & 12);
    SetStandardTags(link);
    link.AddSequenceDescTag();
    sub.SetNextMax(1.0);
    link.Fill(chain.Get(), 256, 256, g, false, &sub);
    // The corrected link keeps an "InkTotal" asked for at every node, and the pure
    // primaries, K-only greys, pure black and paper its exceptions ask for.
    QuillCheckLinkPromise(link, (asked & kExcPurePrimaries) != 0, (asked & kExcGreys) != 0, total,
                          false, QuillLinkCoverage(), QuillInkChannels(), QuillInkChannels(),
                          (asked & kExcPureBlack) != 0, (asked & kExcPureWhite) != 0);
    if (blackLimits.GetDim() > 0)
        QuillCheckInkPromise(link, blackLimits, -1.0,
                             "the optimised device link keeps the black of \"InkMax\"");
    {
        KvSmartPtr<KvICCProfile> corrected(GetOptionProfile("Src2DstProfile"), true);
        QuillCheckCorrectedLinkRange(link, corrected.Get(), "optimised device link");
    }
    mProfile = link;
}
