#include "Kaleidon/QuillProfileManipulations.h"

#include "Kaleidon/KvKDNFilterICCProfile.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Gamut/KvFilterLabGrayToPureBlack.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
constexpr icTagSignature kA2BTags[] = {'A2B0', 'A2B1', 'A2B2'};
constexpr icTagSignature kB2ATags[] = {'B2A0', 'B2A1', 'B2A2'};
constexpr icTagSignature kLinkTags[] = {'A2B0'};

// "ClipOutValuesMode" bits read here (the whole value also goes to the clipping curves).
constexpr long kSmoothCurveBits = 0x3;  // either smooth curve kind: floor capped at 0.5
constexpr long kFirstPointZero = 0x10;  // floor on the CLUT; the curve's first point is 0
constexpr long kLastPointOne = 0x20;    // the curve's last point is 1
constexpr long kFloorPaperEnd = 0x100;  // floor on the CLUT; the paper end stays unclipped
constexpr double kSmoothFloorCap = 0.5; // percent

KvVector VectorOption(QuillProfiler& profiler, const char* key)
{
    KvVector v;
    v.SetString(profiler.GetOption(key, KvString(), false));
    return v;
}
} // namespace

void KvApplyProfileManipulations(QuillProfiler& profiler, KvICCProfile* profile)
{
    if (profile == nullptr) return;

    const unsigned long space = profile->GetDCS();
    const unsigned long pcs = profile->GetPCS(); // a link's output device space
    const bool link = profile->GetDeviceClass() == 'link';

    // 1. Smoothing of single LUT tags.
    static const struct
    {
        const char* key;
        icTagSignature sig;
    } kSmooth[] = {{"SmoothA2B0", 'A2B0'}, {"SmoothA2B1", 'A2B1'}, {"SmoothA2B2", 'A2B2'},
                   {"SmoothB2A0", 'B2A0'}, {"SmoothB2A1", 'B2A1'}, {"SmoothB2A2", 'B2A2'}};
    for (const auto& s : kSmooth)
        if (profiler.GetOption(s.key, "0", false).atol() > 0) KvSmoothLUT(profile, s.sig, nullptr);

    // One filter serves both clipping edits.
    KvKDNFilterICCProfile filter;
    filter.SetProfile(profile, false);

    // 2. Input clipping of the A2B tables.
    const KvVector minIn = VectorOption(profiler, "ClipMinInValues");
    const KvVector maxIn = VectorOption(profiler, "ClipMaxInValues");
    if (minIn.GetDim() > 0 || maxIn.GetDim() > 0)
    {
        const long mode = profiler.GetOption("ClipInValuesMode", "0", false).atol();
        filter.SetTrafo(NewClippingLinearization(space, minIn, maxIn, mode & 15), true);
        const icTagSignature* tags = link ? kLinkTags : kA2BTags;
        const int count = link ? 1 : 3;
        for (int i = 0; i < count; ++i)
            filter.FilterLutCurves(tags[i], true);
    }

    // 3. Output clipping: minimum dot, clipping curves, total ink.
    const KvVector minOut = VectorOption(profiler, "ClipMinOutValues");
    const KvVector maxOut = VectorOption(profiler, "ClipMaxOutValues");
    if (minOut.GetDim() > 0 || maxOut.GetDim() > 0)
    {
        long mode = profiler.GetOption("ClipOutValuesMode", "0", false).atol();
        const double totalInk = profiler.GetOption("InkTotal", "0", false).atof();
        const icTagSignature* tags = link ? kLinkTags : kB2ATags;
        const int count = link ? 1 : 3;
        const unsigned long clipped = link ? pcs : space;

        const bool floorAsked = (mode & (kFirstPointZero | kFloorPaperEnd)) != 0;
        const bool inkSpaces =
            KvColorType::IsInkSpace(space) && (!link || KvColorType::IsInkSpace(pcs));
        if (floorAsked && minOut.GetDim() > 0 && minOut.Max() > 0.0 && inkSpaces)
        {
            KvVector floor = minOut * 100.0;
            if ((mode & kSmoothCurveBits) != 0) floor.Limit(0.0, kSmoothFloorCap);
            filter.SetTrafo(nullptr, false);
            filter.mFloor = floor;
            filter.mFloorMode =
                link ? KvKDNFilterICCProfile::kFloorLink : KvKDNFilterICCProfile::kFloorPrinter;
            for (int i = 0; i < count; ++i)
                filter.FilterLutLut(tags[i], true, nullptr);
        }

        // The paper end of each curve stays unclipped: no ink stays no ink, full RGB
        // stays full.
        if ((mode & kFloorPaperEnd) != 0)
            mode |= clipped == 'RGB ' ? kLastPointOne : kFirstPointZero;

        filter.SetTrafo(NewClippingLinearization(clipped, minOut, maxOut, mode), true);
        filter.mFloor = KvVector();
        filter.mFloorMode = KvKDNFilterICCProfile::kFloorPlain;
        for (int i = 0; i < count; ++i)
            filter.FilterLutCurves(tags[i], false);

        if (totalInk > 0.0)
            for (int i = 0; i < count; ++i)
                KvLimitTACLUT(profile, tags[i], totalInk, nullptr);
    }

    // 4. Black-point correction: bit 0 perceptual, bit 2 saturation.
    const long bpc = profiler.GetOption("BPCCorrection", "0", false).atol();
    if ((bpc & 0x1) != 0) KvCorrectForBlackPointAdobe(profile, 0);
    if ((bpc & 0x4) != 0) KvCorrectForBlackPointAdobe(profile, 2);

    // 5. Pure black, for printer profiles only ("Printer" exactly, with case).
    if (profiler.GetOption("ProfileType", "Printer", true) == "Printer")
    {
        const long exceptions = profiler.GetOption("Exceptions", KvString(), false).atol();
        if ((exceptions & (KvFilterLabGrayToPureBlack::kPureBlack |
                           KvFilterLabGrayToPureBlack::kLinearizeGray)) != 0)
        {
            KvFilterLabGrayToPureBlack pureBlack;
            pureBlack.SetProfile(profile, false);
            pureBlack.DoFilterLutLut(exceptions, nullptr);
        }
    }
}
