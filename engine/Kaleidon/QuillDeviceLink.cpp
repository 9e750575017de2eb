#include "Kaleidon/QuillDeviceLink.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Kaleidon/KvICCDeviceProfileLink.h"
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "Kaleidon/QuillProfileManipulations.h"
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Gamut/KvCalcDeviceLinkExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvStream.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace
{
constexpr long kExcSameProfile = 0x10f0;   // FullCMY, pure primaries, FullRGB, white, secondaries
constexpr long kExcSameKeepBlack = 0xb1f0; // also duplex, triplex below TAC, limited primaries
constexpr long kExcSameInkSave = 0x91f0;   // also duplex and triplex below TAC
constexpr long kOptSameKeepBlack = 0x82200;
constexpr long kOptSameInkSave = 0x80200;
constexpr long kExcPurePrimaries = 0x20;
// LinearizeGray, IgnoreGray: greys as black alone. They ask for the destination's black: a
// destination of two or three channels has none and is refused with them.
constexpr long kExcGreys = 0x4 | 0x8;

constexpr long kExcPureBlack = 0x1;
constexpr long kExcPureWhite = 0x80;

// The clips that keep the pure black ("DLExceptions" 0x1, named by setter) from the darkest of
// a destination with no black ink ('CMY ', 'GRAY': every ink at full; 'RGB ': no light), or
// that hand the link another colour than the source's black (an ink or grey source's black at
// full, an RGB source's no light). Refused before the work, naming the clip and its value.
void RefuseClipsOfDarkest(QuillProfiler& profiler, const char* setter, unsigned long dstType,
                          unsigned long srcType)
{
    const long mode = profiler.GetIntegerOption("ClipOutValuesMode", "0", false);
    const auto refuse = [&](const char* key, int dim, bool least, bool input, int only)
    {
        KvVector v;
        v.SetString(profiler.GetOption(key, "", false).c_str());
        for (int i = 0; i < v.GetDim(); ++i)
        {
            if (only >= 0 && v.GetDim() > 1 && i != only) continue;
            if (least ? !(v[i] > 0.0) : !(v[i] < 1.0)) continue;
            throw KvError(
                3,
                KvString::printf(
                    "%s and \"%s\" 0x1 (pure black): the %s %s %g of %s %s, while the pure "
                    "black is kept as the '%s' destination's darkest (every ink at full, no "
                    "light)",
                    key, setter, least ? "least" : "most", input ? "input" : "output", v[i],
                    v.GetDim() > 1 && dim > 1 ? KvColorType::ChannelText(0, i).c_str()
                                              : "every channel",
                    input ? "moves the black the source hands the link"
                          : "keeps the link's black from it",
                    KvColorType::GetName(dstType).c_str())
                    .c_str(),
                "KaleidonProfiler", __LINE__);
        }
    };
    if (dstType == 'RGB ')
    {
        if ((mode & 0x10) == 0) refuse("ClipMinOutValues", 3, true, false, -1);
    }
    else if ((mode & 0x20) == 0)
        refuse("ClipMaxOutValues", KvColorType::GetDim(dstType), false, false, -1);
    if (srcType == 'RGB ')
        refuse("ClipMinInValues", 3, true, true, -1);
    else if (srcType == 'GRAY')
        refuse("ClipMaxInValues", 1, false, true, -1);
    else
        refuse("ClipMaxInValues", KvColorType::GetDim(srcType), false, true, 3);
}

// Refuses a least value above 0, of the output ("ClipMinOutValues") or of the input
// ("ClipMinInValues", which the link's colours pass through first), on a channel the link's
// exceptions keep at 0: every channel of a pure primary other than its own (keepsPure: an
// ink destination that keeps the source's primaries), every ink but the black (the fourth of a
// list) of the pure black and of K-only greys (keepsBlack: four inks or more on both sides), and
// every channel of the paper (keepsPaper: white asked for, ink spaces on both sides); K-only greys
// also of a grey or RGB source into four inks or more (keepsGreys). The lifted ink would be under
// those colours. An output clip that keeps the paper end at 0 ("ClipOutValuesMode" 0x10 or 0x100)
// leaves them at 0; the input clip has no such mode. A most input below full on the black
// ("ClipMaxInValues") is refused with the pure black too. An RGB source's primaries keep the other
// two channels at full, which a least input leaves (pureInput false: its least input is no word
// against them).
//
// The pure black into a destination with no black ink of its own (three inks, grey, RGB;
// darkestInto its space, else 0) is that destination's darkest: every ink at full, no light.
// A clip that keeps a channel from it ("ClipMaxOutValues" below full on an ink, a
// "ClipMinOutValues" on RGB, unless "ClipOutValuesMode" keeps that end: 0x20 or 0x10), or an
// input clip that moves the source's black (srcType: its space) is refused with it.
void RefuseMinimumOnPureInks(QuillProfiler& profiler, const QuillDeviceLinkSettings& s,
                             bool keepsPure, bool keepsBlack, bool keepsGreys, bool keepsPaper,
                             bool pureInput, unsigned long darkestInto, unsigned long srcType)
{
    const long exceptions = s.Kept(), askedExceptions = s.Asked();
    // Bits no option asked for are the ones a link from a profile to itself adds: named as
    // such, with the option that leaves them out.
    const auto added = [&](long bit) { return bit != 0 && (s.sameProfileExceptions & bit) == bit; };
    const auto bits = [&](long bit, const char* what)
    {
        return added(bit) ? KvString::printf("0x%lx (%s), which the link adds because source and "
                                             "destination are the same profile "
                                             "(\"DLOptimizeInkRangeClipping\" 0 leaves it out)",
                                             bit, what)
                          : KvString::printf("\"%s\" 0x%lx (%s)", s.Setter(bit), bit, what);
    };
    if (darkestInto != 0 && (exceptions & kExcPureBlack) != 0)
        RefuseClipsOfDarkest(profiler, s.Setter(kExcPureBlack), darkestInto, srcType);
    struct Kept
    {
        bool on;
        bool black; // its black ink may carry the least value
        long bit;
        KvString what, bits;
    };
    const Kept kept[] = {
        {keepsPure && (exceptions & kExcPurePrimaries) != 0, false, kExcPurePrimaries,
         "a pure primary", bits(kExcPurePrimaries, "pure primaries")},
        {keepsBlack && (exceptions & kExcPureBlack) != 0, true, kExcPureBlack, "the pure black",
         bits(kExcPureBlack, "pure black")},
        {keepsGreys && (exceptions & kExcGreys) != 0, true, exceptions & kExcGreys, "a K-only grey",
         bits(exceptions & kExcGreys, "K-only greys")},
        {keepsPaper && (askedExceptions & kExcPureWhite) != 0, false, kExcPureWhite, "the paper",
         bits(kExcPureWhite, "paper white")},
    };
    // The pure black is the source's black at full: an input clip below full on the black
    // hands the link a lighter black alone, which it separates as any dark grey.
    KvVector hi;
    hi.SetString(profiler.GetOption("ClipMaxInValues", "", false).c_str());
    const int blackAt = hi.GetDim() > 1 ? 3 : 0;
    if (kept[1].on && hi.GetDim() > blackAt && hi[blackAt] < 1.0)
        throw KvError(3,
                      KvString::printf("ClipMaxInValues and %s: the most input %g of "
                                       "%s hands the link the black at %g %% instead of the "
                                       "full black, which %s keeps as the black ink alone",
                                       s.Setter(kExcPureBlack), hi[blackAt],
                                       blackAt == 3 ? KvColorType::ChannelText(0, 3).c_str()
                                                    : "every channel",
                                       hi[blackAt] * 100.0, kept[1].bits.c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    const bool paperEndKept =
        (profiler.GetIntegerOption("ClipOutValuesMode", "0", false) & (0x10 | 0x100)) != 0;
    for (const char* key : {"ClipMinInValues", "ClipMinOutValues"})
    {
        const bool input = key[7] == 'I';
        if (!input && paperEndKept) continue;
        KvVector lo;
        lo.SetString(profiler.GetOption(key, "", false).c_str());
        for (const Kept& k : kept)
            for (int i = 0;
                 k.on && (!input || pureInput || k.bit != kExcPurePrimaries) && i < lo.GetDim();
                 ++i)
            {
                const bool black = lo.GetDim() > 1 && i == 3;
                if (!(lo[i] > 0.0) || (k.black && black)) continue;
                throw KvError(
                    3,
                    KvString::printf(
                        "%s and %s: the least %s %g of %s lifts the other inks of %s "
                        "to %g %%, while %s keeps them at 0%s",
                        key, added(k.bit) ? "the link's own exceptions" : s.Setter(k.bit),
                        input ? "input" : "output", lo[i],
                        lo.GetDim() > 1 ? KvColorType::ChannelText(0, i).c_str() : "every channel",
                        k.what.c_str(), lo[i] * 100.0, k.bits.c_str(),
                        input ? ""
                              : " (keep the paper end with \"ClipOutValuesMode\" 0x10 or 0x100)")
                        .c_str(),
                    "KaleidonProfiler", __LINE__);
            }
    }
}
constexpr long kExcAutoOn = 0x10000000;
constexpr long kExcAutoOff = 0x20000000;
constexpr int kColorDifferenceOOGv1 = 20;
constexpr int kColorDifferenceDeltaE76 = 2;

// Empty: the fallback; else the number times scale.
double Number(QuillProfiler& p, const char* key, const char* def, bool store, double empty,
              double scale)
{
    // GetOption answers the default for an option set to the empty text: that case is
    // read from the store itself.
    const KvString text = p.GetOption(key, def, store);
    if (text.isEmpty() || (p.HasOption(key) && p.GetOptions()->GetString(key, "").isEmpty()))
        return empty;
    return KvOptionNumber(key, text, kOptAllProfiles) * scale;
}

long Flags(QuillProfiler& p, const char* key)
{
    return p.GetIntegerOption(key, "", false);
}

bool EqualsNoCase(const KvString& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (static_cast<size_t>(a.length()) != n) return false;
    for (size_t i = 0; i < n; ++i)
    {
        char c = a.c_str()[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
        if (c != d) return false;
    }
    return true;
}

// The bytes of the profile file the caller named, or null with a message when the text
// is a marker, no plain file, or not a whole ICC profile. Checked before any link work.
KvBuffer* ReadEmbeddable(const KvString& path)
{
    const char* why = nullptr;
    struct stat st;
    if (path == "KvICCProfileRef" || path == "MonitorProfile" || path == "ProfileData")
        why = "not a file name";
    else if (stat(path.c_str(), &st) != 0)
        why = "no such file";
    else if (!S_ISREG(st.st_mode))
        why = "not a plain file";
    else if (st.st_size < 128 || st.st_size > QuillProfiler::kMaxOptionProfileBytes)
        why = "not the size of a profile";
    KvSmartPtr<KvBuffer> bytes;
    if (why == nullptr)
    {
        try
        {
            KvFile in(KvFileSpec(path, kFolderNone), kKvAccessRead);
            in.Open(kKvAccessRead);
            bytes.Set(new KvBuffer(), true);
            KvCopyStream(in, *bytes, 0, 1024);
            in.Close();
            unsigned long size = 0;
            const auto* d = static_cast<const unsigned char*>(bytes->GetBuffer(&size));
            const unsigned long stated =
                d == nullptr || size < 128
                    ? 0
                    : (static_cast<unsigned long>(d[0]) << 24) | (static_cast<unsigned long>(d[1]) << 16) |
                          (static_cast<unsigned long>(d[2]) << 8) | d[3];
            if (d == nullptr || size < 128 || std::memcmp(d + 36, "acsp", 4) != 0)
                why = "not an ICC profile";
            else if (stated != size)
                why = "its size differs from the size its header gives";
        }
        catch (const KvError& error)
        {
            KvError::TraceText(KvString::printf("Profile \"%s\" not embedded: %s", path.c_str(),
                                                error.what())
                                   .c_str());
            return nullptr;
        }
    }
    if (why != nullptr)
    {
        KvError::TraceText(
            KvString::printf("Profile \"%s\" not embedded: %s", path.c_str(), why).c_str());
        return nullptr;
    }
    KvBuffer* out = bytes.Get();
    out->NewRef();
    return out;
}
} // namespace

int QuillDeviceLinkSettings::Quality(int q, int grid)
{
    if (q != 0) return 4 - q;
    if (grid < 4) return 0;
    if (grid < 6) return 3;
    if (grid == 6) return 2;
    return 1;
}

double QuillDeviceLinkSettings::ChromaFactor(int c)
{
    return c >= 0 ? (c + 100) / 100.0 : 100.0 / (100 - c);
}

int QuillDeviceLinkSettings::BlackPointMode(int mode)
{
    static const int kModes7To13[] = {4, 4, 4, 0, 0, 0, 4};
    return mode >= 7 && mode <= 13 ? kModes7To13[mode - 7] : 0;
}

void QuillDeviceLinkSettings::Read(QuillProfiler& p, int grid, unsigned long dstCreator,
                                   bool sameProfile)
{
    intent = p.GetRendering(0);
    intent2 = static_cast<int>(p.GetIntegerOption("PerceptualCompression2", "0", false));
    const KvString oog = p.GetOption("OOGMethod", "-1", false);
    colorDifference = oog == "-1" ? -1 : static_cast<int>(KvColorDifference::NameToMode(oog));
    chromaFactor =
        ChromaFactor(static_cast<int>(p.GetIntegerOption("ChromaCompression", "0", false)));
    intentMix = p.GetNumberOption("PerceptualCompressionMergeFactor", "0", false);
    if (intent == 0 && colorDifference < 0 && dstCreator == 'HDM ')
        colorDifference = kColorDifferenceOOGv1;
    quality = Quality(static_cast<int>(p.GetIntegerOption("DLQuality", "0", false)), grid);
    const KvString type = p.GetOption("DLType", "", false);
    linkMode = type.isEmpty() ? 1 : static_cast<int>(p.GetIntegerOption("DLType", "", false));
    blackPointMode = BlackPointMode(linkMode);

    exceptions = Flags(p, "DLExceptions");
    exceptionColors = p.GetOption("DLExceptionList", "", false);
    if (!exceptionColors.isEmpty())
        exceptionColors = KvString::printf("GridSize %d\n", grid) + exceptionColors;
    optimizeExceptions = Flags(p, "DLOptimizeExceptions");
    exceptionRange = Number(p, "DLExceptionRange", "", false, 0.01, 0.01);

    replaceCMY = Number(p, "DLReplaceCMY", "0", false, 0.0, 0.01);
    addBlack = Number(p, "DLAddBlack", "0", false, 0.0, 0.01);
    addCMY = Number(p, "DLAddCMY", "0", false, 0.0, 0.01);
    const KvString bypass = p.GetOption("DLBypassBlack", "100", true);
    bypassBlack = EqualsNoCase(bypass, "auto") ? -1.0 : bypass.atof();
    inkRange = Number(p, "DLOptimizeInkRange", "0.2", true, 1.0, 1.0);
    inkRangeClipping = Number(p, "DLOptimizeInkRangeClipping", "1", true, 1.0, 1.0);
    preferBlack = p.GetIntegerOption("PreferBlackTAC", "0", false) > 0 ? 2 : 0;
    inkSave = p.GetIntegerOption("DLApplyInkSave", "0", false) != 0;
    saveProfiles = p.GetIntegerOption("SaveProfiles", "", false);

    const long asked = exceptions | optimizeExceptions;
    if (sameProfile && p.GetOption("AbstProfile", "", false).isEmpty() && inkRangeClipping > 0)
    {
        const bool keepBlack = linkMode == 1 || linkMode == 2 || linkMode == 14;
        const bool inkModes = linkMode == 8 || linkMode == 9 || linkMode == 13;
        if (keepBlack || (inkModes && replaceCMY >= 0 && addBlack >= 0 && addCMY <= 0))
        {
            exceptions |= kExcSameKeepBlack;
            optimizeExceptions |= kOptSameKeepBlack;
        }
        else if (inkModes)
        {
            exceptions |= kExcSameInkSave;
            optimizeExceptions |= kOptSameInkSave;
        }
        else
            exceptions |= kExcSameProfile;
        sameProfileExceptions = (exceptions | optimizeExceptions) & ~asked;
    }
    if (sameProfile) colorDifference = kColorDifferenceDeltaE76;
}

namespace
{
// The channel order (scatter) that takes inks in the order of the colour type to the
// channels that hold them.
// The order (scatter) that puts ink i of the ink order on device channel inks.channel[i]:
// cyan, magenta, yellow and black first, the device's other channels (its spot inks) after
// them in their own order, so that every one of the channels channels lands once.
KvChannelOrderTrafo* NewInkOrder(const QuillInkChannels& inks, int channels)
{
    auto* order = new KvChannelOrderTrafo();
    for (int i = 0; i < 4; ++i)
        order->Connect(i, inks.channel[i]);
    int next = 4;
    for (int c = 0; c < channels; ++c)
        if (inks.InkOf(c) < 0) order->Connect(next++, c);
    order->Optimize();
    return order;
}

// An ink profile whose solids do not show where its inks are cannot have its inks kept
// where the exceptions keep them: refused by name, not worked on as if in type order.
void RefuseUnknownInks(const QuillInkChannels& inks, const char* key, const KvICCProfile& profile,
                       long exceptions, long optimizeExceptions)
{
    if (inks.established) return;
    throw KvError(3,
                  KvString::printf("\"DLExceptions\" %ld (\"DLOptimizeExceptions\" %ld) with "
                                   "\"%s\": the exceptions keep cyan, magenta, yellow and black "
                                   "on their own channels, and the '%s' profile has %s",
                                   exceptions, optimizeExceptions, key,
                                   KvColorType::GetName(profile.GetDCS()).c_str(),
                                   QuillInkChannelsText(inks).c_str())
                      .c_str(),
                  "KaleidonProfiler", __LINE__);
}
// The abstract step converts colours into colours: a device profile there is refused by
// name.
void RefuseAbstractOfDevices(const KvICCProfile& abst)
{
    if (KvColorType::IsCIESpace(abst.GetDCS()) && KvColorType::IsCIESpace(abst.GetPCS())) return;
    throw KvError(3,
                  ("\"AbstProfile\": a profile from '" + KvColorType::GetName(abst.GetDCS()) +
                   "' to '" + KvColorType::GetName(abst.GetPCS()) +
                   "' is no abstract profile; the step between the two devices converts "
                   "colours (Lab or XYZ) into colours")
                      .c_str(),
                  "KaleidonProfiler", __LINE__);
}

KvString DestinationValues(unsigned long dstDevice)
{
    return "of the destination's '" + KvColorType::GetName(dstDevice) + "' values";
}

// The least output of the link corrected ("Src2DstProfile", read at its table's nodes as the
// correction reads it) is kept by the correction last: an asked "InkTotal" below its sum, an
// "InkMax" black below its black, pure primaries asked while a channel never reaches 0, or the
// paper asked (no ink) between ink spaces while a channel is never empty cannot hold, and are
// refused (3) before the work, naming the option and that output.
void RefuseAsksBelowLeastOutput(QuillProfiler& p, unsigned long src, unsigned long dst, long asked)
{
    KvVector most, least;
    {
        KvSmartPtr<KvICCProfile> corrected(p.GetOptionProfile("Src2DstProfile"), true);
        QuillCorrectedLinkRange(corrected.Get(), dst, most, least);
    }
    if (least.GetDim() == 0) return;
    KvString values;
    double sum = 0.0;
    for (int i = 0; i < least.GetDim(); ++i)
    {
        values += KvString::printf(i == 0 ? "%g" : " %g", least[i]);
        sum += least[i];
    }
    const KvString gives = "the link corrected (\"Src2DstProfile\") gives at least " + values +
                           " % ('" + KvColorType::GetName(dst) +
                           "'), which the optimised link keeps";
    const double total = p.AskedInkTotal();
    if (total > 0.0 && sum > total + 1.0e-9)
        throw KvError(
            3,
            KvString::printf("\"InkTotal\" %g: %s, %g %% of ink in all", total, gives.c_str(), sum)
                .c_str(),
            "KaleidonProfiler", __LINE__);
    const KvVector black = QuillLinkBlackLimits(p.GetOption("InkMax", "", false), dst);
    if (black.GetDim() > 3 && least.GetDim() > 3 && least[3] > black[3] + 1.0e-9)
        throw KvError(3,
                      KvString::printf("\"InkMax\" black %g: %s, black %g %%", black[3],
                                       gives.c_str(), least[3])
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    // A pure ink leaves every other channel at 0 (within the checks' tolerance).
    bool lifted = false;
    for (int i = 0; i < least.GetDim(); ++i)
        lifted = lifted || least[i] > kPureTolerance;
    if ((asked & kExcPurePrimaries) != 0 && least.GetDim() > 1 && lifted)
    {
        const char* key = (p.GetIntegerOption("DLExceptions", "0", false) & kExcPurePrimaries) != 0
                              ? "DLExceptions"
                              : "DLOptimizeExceptions";
        throw KvError(3,
                      KvString::printf("\"%s\" 0x20 (pure primaries): %s, so no ink prints "
                                       "alone",
                                       key, gives.c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
    // The paper leaves every ink at 0, ink spaces on both sides (the link's promise).
    if ((asked & kExcPureWhite) != 0 && lifted && KvColorType::IsInkSpace(src) &&
        KvColorType::IsInkSpace(dst))
        throw KvError(
            3,
            KvString::printf("\"%s\" 0x80 (paper white): %s, so the paper never stays "
                             "without ink",
                             (p.GetIntegerOption("DLExceptions", "0", false) & kExcPureWhite) != 0
                                 ? "DLExceptions"
                                 : "DLOptimizeExceptions",
                             gives.c_str())
                .c_str(),
            "KaleidonProfiler", __LINE__);
    // So do K-only greys and the pure black: black alone, the other inks at 0.
    for (const long bits : {kExcGreys, kExcPureBlack})
    {
        if ((asked & bits) == 0 || least.GetDim() < 4) continue;
        bool others = false;
        for (int i = 0; i < least.GetDim(); ++i)
            others = others || (i != 3 && least[i] > kPureTolerance);
        if (!others) continue;
        const long own = p.GetIntegerOption("DLExceptions", "0", false) & bits;
        throw KvError(3,
                      KvString::printf("\"%s\" 0x%lx (%s): %s, so black never prints alone",
                                       own != 0 ? "DLExceptions" : "DLOptimizeExceptions",
                                       own != 0 ? own : asked & bits,
                                       bits == kExcGreys ? "K-only greys" : "pure black",
                                       gives.c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
}

// The merged link stands in for the link where the source's channels past its own are empty:
// it takes the source's values (as many channels or fewer) and gives the link's output. One
// of other channel counts was never applied and the link answered 0 without it (a 'CMYK' to
// 'GRAY' link under an 'RGB ' source), or was refused as no link of the destination's values
// (the 'RGB ' to 'CMYK' form it takes); it is refused before any work.
void RefuseMergeThatNeverApplies(const KvTrafo& merge, unsigned long srcDevice,
                                 unsigned long dstDevice)
{
    // (srcDevice 0: a source not read yet, its builder names it)
    const KvString sides =
        (srcDevice != 0 ? "from the source's '" + KvColorType::GetName(srcDevice) + "' values "
                        : KvString()) +
        "to the destination's '" + KvColorType::GetName(dstDevice) + "' values";
    KvRefuseNoDeviceLink(merge, "DLMergeProfile", 0, 0, sides.c_str());
    const unsigned long in = merge.GetSrcType(), out = merge.GetDstType(in);
    const int inDim = merge.GetSrcDim(), outDim = merge.GetDstDim(inDim);
    const int srcDim = KvColorType::GetDim(srcDevice), dstDim = KvColorType::GetDim(dstDevice);
    if ((srcDevice == 0 || inDim <= srcDim) && outDim == dstDim) return;
    throw KvError(3,
                  KvString::printf("\"DLMergeProfile\": a link from '%s' (%d channel%s) to "
                                   "'%s' (%d channel%s) is never applied: it takes the source's "
                                   "'%s' values (%d channels, or fewer) and gives the "
                                   "destination's '%s' values (%d channels)",
                                   KvColorType::GetName(in).c_str(), inDim, inDim == 1 ? "" : "s",
                                   KvColorType::GetName(out).c_str(), outDim,
                                   outDim == 1 ? "" : "s", KvColorType::GetName(srcDevice).c_str(),
                                   srcDim, KvColorType::GetName(dstDevice).c_str(), dstDim)
                      .c_str(),
                  "KaleidonProfiler", __LINE__);
}

// A follow-up ("Dst2DstProfile") takes the link's output and a merged link ("DLMergeProfile")
// gives the output in the link's place, both after the link's exceptions: the colours those
// keep for the options that ask for them (pure primaries, K-only greys, the pure black, the
// paper) reach the image only as the follow-up or merged link gives them. One that does not
// keep them itself undoes them (answered 0, a cyan primary printed with yellow): refused (3)
// before the work, naming both options. One that keeps them is let through, and the written
// table is held to them. The link hands a follow-up its black alone at the black it keeps, not
// only at full: with the pure black asked, the follow-up keeps every black alone.
// Only the bits of only are judged (a follow-up into another space carries some).
void RefuseFollowerThatUndoesAsks(QuillProfiler& p, const char* key, const char* what,
                                  bool followUp, long only = ~0L)
{
    const long own = p.GetIntegerOption("DLExceptions", "0", false);
    const long asked = (own | p.GetIntegerOption("DLOptimizeExceptions", "0", false)) &
                       (kExcPurePrimaries | kExcGreys | kExcPureBlack | kExcPureWhite) & only;
    if (asked == 0) return;
    KvSmartPtr<KvICCProfile> follower(p.GetOptionProfile(key), true);
    if (follower.IsNull()) return; // a transform of data: the written table is held
    try
    {
        // The follower's own table, not a promise of the result.
        const QuillPromiseRecord scratch;
        QuillCheckLinkPromise(*follower, (asked & kExcPurePrimaries) != 0,
                              (asked & (followUp ? kExcGreys | kExcPureBlack : kExcGreys)) != 0,
                              -1.0, false, QuillLinkCoverage(), QuillInkChannels(),
                              QuillInkChannels(), (asked & kExcPureBlack) != 0,
                              (asked & kExcPureWhite) != 0);
    }
    catch (const KvError& e)
    {
        if (e.GetErr() != 2) throw;
        throw KvError(3,
                      KvString::printf("\"%s\" 0x%lx with \"%s\": %s comes after the "
                                       "exceptions and does not keep the colours they keep (%s)",
                                       (own & asked) != 0 ? "DLExceptions" : "DLOptimizeExceptions",
                                       asked, key, what,
                                       e.GetMessage() != nullptr ? e.GetMessage() : e.what())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
}
// What a follow-up from the destination's space (middle) into another space (out) makes of
// the bits asked for (pure primaries, K-only greys, the pure black, the paper): carried, the
// bits that mean the same on both of its sides (pure primaries between spaces that have
// them, black alone from a middle with a black of its own into four inks or more, the paper
// between ink or RGB spaces), which the follow-up is held to and the written link keeps;
// lost, the bits it leads into a space where they mean nothing, refused before the work.
// The pure black into a middle of three inks or fewer is that middle's darkest, every ink at
// full: the link's own colour, handed to the follow-up as its darkest, neither.
struct FollowUpBits
{
    long carried = 0;
    long lost = 0;
};

FollowUpBits BitsThroughFollowUp(unsigned long middle, unsigned long out, long asked)
{
    FollowUpBits bits;
    const auto inkOrRgb = [](unsigned long t) { return t == 'RGB ' || KvColorType::IsInkSpace(t); };
    const bool blackAfter = QuillLinkSourceKeepsBlack(middle) && KvColorType::IsInkSpace(out) &&
                            out != 'RGB ' && KvColorType::GetDim(out) >= 4;
    const auto sort = [&](long bit, bool carried)
    { (carried ? bits.carried : bits.lost) |= asked & bit; };
    sort(kExcPurePrimaries, QuillLinkKeepsPurePrimaries(middle, out));
    sort(kExcGreys, blackAfter);
    if (QuillLinkSourceKeepsBlack(middle)) sort(kExcPureBlack, blackAfter);
    sort(kExcPureWhite, inkOrRgb(middle) && inkOrRgb(out));
    return bits;
}

// Refuses (3, before the work) the bits asked for that a follow-up into another space leads
// where they mean nothing, naming the bit, its option and "Dst2DstProfile"; holds the
// follow-up to the bits it carries.
void RefuseAsksAFollowUpCannotCarry(QuillProfiler& p, unsigned long middle, unsigned long out)
{
    const long own = p.GetIntegerOption("DLExceptions", "0", false);
    const long asked = own | p.GetIntegerOption("DLOptimizeExceptions", "0", false);
    const FollowUpBits bits = BitsThroughFollowUp(middle, out, asked);
    static constexpr struct
    {
        long bit;
        const char* what;
        const char* why;
    } kMeanings[] = {
        {kExcPurePrimaries, "pure primaries", "a pure ink there has no ink of its own"},
        {0x4, "K-only greys", "there is no black ink to keep them as"},
        {0x8, "K-only greys", "there is no black ink to keep them as"},
        {kExcPureBlack, "the pure black", "there is no black ink to keep it as"},
        {kExcPureWhite, "paper white", "there is no paper to keep"},
    };
    for (const auto& meaning : kMeanings)
    {
        if ((bits.lost & meaning.bit) == 0) continue;
        throw KvError(
            3,
            KvString::printf("\"%s\" 0x%lx (%s) with \"Dst2DstProfile\": the follow-up "
                             "takes the link's '%s' values into '%s', where %s",
                             (own & meaning.bit) != 0 ? "DLExceptions" : "DLOptimizeExceptions",
                             meaning.bit, meaning.what, KvColorType::GetName(middle).c_str(),
                             KvColorType::GetName(out).c_str(), meaning.why)
                .c_str(),
            "KaleidonProfiler", __LINE__);
    }
    if (bits.carried != 0)
        RefuseFollowerThatUndoesAsks(p, "Dst2DstProfile",
                                     "the follow-up, which takes the link's output,", true,
                                     bits.carried);
}
} // namespace

void QuillProfiler::CheckOptionProfileRoles(const KvString& type)
{
    if (type.cmpIgnoreCase("DeviceLink") == 0)
    {
        KvSmartPtr<KvICCProfile> abst(GetOptionProfile("AbstProfile"), true);
        if (!abst.IsNull()) RefuseAbstractOfDevices(*abst);
        // The destination's device values, as the builder reads them.
        KvSmartPtr<KvICCProfile> dst(GetOptionProfile("DstProfile"), true);
        KvSmartPtr<KvTrafo> dstTrafo;
        if (dst.IsNull())
            dstTrafo.Set(GetOptionProfileTrafo("DstProfile", GetRendering(0), 0), true);
        const unsigned long dstDevice =
            !dst.IsNull() ? dst->GetDCS() : (!dstTrafo.IsNull() ? dstTrafo->GetSrcType() : 0);
        if (dstDevice == 0) return; // the builder names the missing destination
        KvSmartPtr<KvTrafo> follow(GetOptionProfileTrafo("Dst2DstProfile", 0, kGridKeep), true);
        if (!follow.IsNull())
        {
            KvRefuseNoDeviceLink(*follow, "Dst2DstProfile", dstDevice, 0,
                                 DestinationValues(dstDevice).c_str());
            // One into another space keeps the bits that mean the same there.
            if (follow->GetSrcType() == dstDevice &&
                follow->GetDstType(follow->GetSrcType()) == dstDevice)
                RefuseFollowerThatUndoesAsks(*this, "Dst2DstProfile",
                                             "the follow-up, which takes the link's output,", true);
            else
                RefuseAsksAFollowUpCannotCarry(*this, dstDevice,
                                               follow->GetDstType(follow->GetSrcType()));
        }
        KvSmartPtr<KvTrafo> merge(GetOptionProfileTrafo("DLMergeProfile", 0, kGridKeep), true);
        if (merge.IsNull()) return;
        RefuseMergeThatNeverApplies(*merge, OptionProfileDeviceSpace("SrcProfile"), dstDevice);
        RefuseFollowerThatUndoesAsks(*this, "DLMergeProfile",
                                     "the merged link, which gives the output in the link's "
                                     "place,",
                                     false);
        return;
    }
    if (type.cmpIgnoreCase("OptimizeDeviceLink") == 0)
    {
        KvSmartPtr<KvTrafo> srcTrafo(GetOptionProfileTrafo("SrcProfile", 3, 0), true);
        KvSmartPtr<KvTrafo> dstTrafo(GetOptionProfileTrafo("DstProfile", 3, 0), true);
        KvSmartPtr<KvTrafo> linkTrafo(GetOptionProfileTrafo("Src2DstProfile", 3, kGridKeep), true);
        if (srcTrafo.IsNull() || dstTrafo.IsNull() || linkTrafo.IsNull()) return;
        RefuseOptimisedLinkOfOtherDevices(*linkTrafo, srcTrafo->GetSrcType(),
                                          dstTrafo->GetSrcType());
        RefuseAsksBelowLeastOutput(*this, srcTrafo->GetSrcType(), dstTrafo->GetSrcType(),
                                   GetIntegerOption("DLExceptions", "0", false) |
                                       GetIntegerOption("DLOptimizeExceptions", "0", false));
    }
}

void QuillProfiler::RefuseOptimisedLinkOfOtherDevices(const KvTrafo& link, unsigned long srcDevice,
                                                      unsigned long dstDevice)
{
    // The link corrected takes the source's device values to the destination's: a printer
    // profile there ended in the connection space and failed deep in the correction with a
    // message naming neither the option nor the profile.
    KvRefuseNoDeviceLink(link, "Src2DstProfile", srcDevice, dstDevice,
                         ("from the source's '" + KvColorType::GetName(srcDevice) +
                          "' to the destination's '" + KvColorType::GetName(dstDevice) + "' values")
                             .c_str());
}

void QuillProfiler::CalcDeviceLinkProfile(KvProgress* progress)
{
    // 1. Fresh data and result.
    mDCSData = KvMatrix();
    mPCSData = KvMatrix();
    KvICCDeviceProfileLink link;
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    KvSubProgress sub(progress, 0.0, 1.0);

    // 2. The option profiles and the transforms that follow or merge.
    KvSmartPtr<KvICCProfile> src(GetOptionProfile("SrcProfile"), true);
    KvSmartPtr<KvICCProfile> dst(GetOptionProfile("DstProfile"), true);
    KvSmartPtr<KvICCProfile> abst(GetOptionProfile("AbstProfile"), true);
    // The abstract step converts colours into colours (checked before any work too).
    if (!abst.IsNull()) RefuseAbstractOfDevices(*abst);
    KvSmartPtr<KvTrafo> dst2dst(GetOptionProfileTrafo("Dst2DstProfile", 0, kGridKeep), true);
    KvSmartPtr<KvTrafo> merge(GetOptionProfileTrafo("DLMergeProfile", 0, kGridKeep), true);
    const int dstChannels = dst.IsNull() ? 0 : KvColorType::GetDim(dst->GetDCS());

    // 4. Sides without a profile come as transforms.
    const int intent = GetRendering(0);
    KvSmartPtr<KvTrafo> srcTrafo, dstTrafo, abstTrafo;
    if (src.IsNull()) srcTrafo.Set(GetOptionProfileTrafo("SrcProfile", intent, 0), true);
    if (dst.IsNull()) dstTrafo.Set(GetOptionProfileTrafo("DstProfile", intent, 0), true);
    if (abst.IsNull()) abstTrafo.Set(GetOptionProfileTrafo("AbstProfile", intent, kGridKeep), true);
    const unsigned long srcType =
        !src.IsNull() ? src->GetDCS() : (!srcTrafo.IsNull() ? srcTrafo->GetSrcType() : 0);
    // The follow-up takes the destination's device values to device values, the merged link
    // the source's to the destination's: a printer or display profile there made a "device
    // link" ending in the connection space, or read the inks as another device's values.
    const unsigned long dstDevice =
        !dst.IsNull() ? dst->GetDCS() : (!dstTrafo.IsNull() ? dstTrafo->GetSrcType() : 0);
    // A link joins two devices: without either profile the link's set-up failed after the
    // work began, with a code (3, or the internal 2) and no word of the option.
    if (srcType == 0)
        throw KvError(3,
                      "DeviceLink: no source profile (\"SrcProfile\"): a link joins the source "
                      "device to the destination's",
                      "KaleidonProfiler", __LINE__);
    if (dstDevice == 0)
        throw KvError(3,
                      "DeviceLink: no destination profile (\"DstProfile\"): a link joins the "
                      "source device to the destination's",
                      "KaleidonProfiler", __LINE__);
    const KvString meant = DestinationValues(dstDevice);
    if (!dst2dst.IsNull())
        KvRefuseNoDeviceLink(*dst2dst, "Dst2DstProfile", dstDevice, 0, meant.c_str());
    if (!merge.IsNull()) RefuseMergeThatNeverApplies(*merge, srcType, dstDevice);

    // 5. Channel order of the destination.
    KvSmartPtr<KvChannelOrderTrafo> order(NewChannelOrderTrafo(), true);
    // The destination in its own channel order, for the check of the black the order names.
    const KvSmartPtr<KvICCProfile> dstAsGiven = dst;
    const KvSmartPtr<KvTrafo> dstTrafoAsGiven = dstTrafo;
    const auto reorderDestination = [&]()
    {
        if (!dst.IsNull())
        {
            KvSmartPtr<KvICCProfile> copy(new KvICCProfile(), true);
            *copy = *dst;
            KvApplyChannelOrderToProfile(copy.Get(), order.Get());
            dst = copy;
        }
        else if (!dstTrafo.IsNull())
        {
            KvSmartPtr<KvTrafoList> ordered(new KvTrafoList(), true);
            ordered->AddBack(new KvDefaultColorTrafo(dstTrafo->GetSrcType(), 0), true);
            ordered->AddBack(order.Get(), false);
            ordered->AddBack(dstTrafo.Get(), false);
            dstTrafo.Set(ordered.Get(), false);
        }
    };
    if (!order.IsNull()) reorderDestination();

    // 3., 6., 7., 9.-11. The settings; the embedded files are checked before any link work.
    int g = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes(srcType, g, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);
    const bool same = SameProfile("SrcProfile", "DstProfile");
    QuillDeviceLinkSettings s;
    s.Read(*this, g, dst.IsNull() ? 0 : dst->Header().creator, same);
    // Pure primaries asked for between spaces where they mean nothing (into grey: every pure
    // ink went to the paper) are refused before the work; the bit a link from a profile to
    // itself sets is left out there (the link's exceptions do nothing with it).
    const bool primariesKept = QuillLinkKeepsPurePrimaries(srcType, dstDevice);
    if ((s.Asked() & kExcPurePrimaries) != 0)
        QuillRefusePurePrimariesBetween(srcType, dstDevice, s.Setter(kExcPurePrimaries));
    // So are K-only greys and the pure black from a source with no black of its own (a
    // colour space, three inks or fewer): its neutrals were separated as any colour and the
    // link answered 0.
    for (const long bits : {kExcGreys, kExcPureBlack})
        QuillRefuseBlackAloneFrom(srcType, dstDevice, s.Asked() & bits, s.Setter(s.Asked() & bits));
    // The bits set unasked (a link from a profile to itself, the automatic exceptions) are
    // left out where they keep nothing.
    const long keepsNothing = (primariesKept ? 0 : kExcPurePrimaries) |
                              (QuillLinkSourceKeepsBlack(srcType) ? 0 : kExcGreys | kExcPureBlack);
    const auto leaveOutUnkept = [&]
    {
        s.exceptions &= ~keepsNothing;
        s.optimizeExceptions &= ~keepsNothing;
        s.sameProfileExceptions &= ~keepsNothing;
    };
    leaveOutUnkept();
    KvSmartPtr<KvBuffer> embedSrc, embedDst;
    const KvString srcName = GetOption("SrcProfile", "", false);
    const KvString dstName = GetOption("DstProfile", "", false);
    if (!src.IsNull() && (s.saveProfiles & 1) != 0 && !srcName.isEmpty())
        embedSrc.Set(ReadEmbeddable(srcName), true);
    if (!dst.IsNull() && (s.saveProfiles & 2) != 0 && !dstName.isEmpty())
        embedDst.Set(ReadEmbeddable(dstName), true);

    // The exceptions keep inks where the colour type puts them: cyan first, black fourth.
    // A profile whose solids put its inks on other channels (a printer profile built in the
    // channel order of its chart, black first; a five-ink printer whose black is its last
    // channel) is worked on as a copy in ink order, its other inks after the four: the
    // destination as with a channel order of its solids, the source with its inputs moved
    // to ink order in front of the link. The promises are checked on the channels that
    // hold the inks. An ink profile whose solids do not show the four inks is refused.
    QuillInkChannels srcInks, dstInks;
    KvSmartPtr<KvChannelOrderTrafo> srcToInkOrder;
    const bool excepting =
        KvColorException::SettingsApply(s.exceptions, s.optimizeExceptions, s.exceptionColors) ||
        ((s.exceptions | s.optimizeExceptions) & (kExcAutoOn | kExcAutoOff)) != 0;
    if (excepting && !src.IsNull())
    {
        const QuillInkChannels found = QuillInkChannelsOf(*src);
        RefuseUnknownInks(found, "SrcProfile", *src, s.exceptions, s.optimizeExceptions);
        if (!found.TypeOrder())
        {
            // The listed colours are the source's device values, named in its own order.
            if (!GetOption("DLExceptionList", "", false).isEmpty())
                throw KvError(
                    3,
                    KvString::printf(
                        "\"DLExceptionList\" with \"SrcProfile\": the source's solids put cyan, "
                        "magenta, yellow and black on its channels %d %d %d %d, not in the "
                        "order of its colour type; the listed colours cannot be read as inks",
                        found.channel[0] + 1, found.channel[1] + 1, found.channel[2] + 1,
                        found.channel[3] + 1)
                        .c_str(),
                    "KaleidonProfiler", __LINE__);
            const int channels = KvColorType::GetDim(src->GetDCS());
            KvSmartPtr<KvChannelOrderTrafo> toDevice(NewInkOrder(found, channels), true);
            KvSmartPtr<KvICCProfile> copy(new KvICCProfile(), true);
            *copy = *src;
            KvApplyChannelOrderToProfile(copy.Get(), toDevice.Get());
            src = copy;
            srcToInkOrder.Set(NewInkOrder(found, channels), true);
            srcToInkOrder->ToggleMode();
            srcInks = found;
        }
    }
    // The link's black generation puts its black on the fourth channel of the destination
    // as it works on it: a destination whose solids show its black elsewhere is worked on in
    // ink order with or without exceptions, or the black would be generated on another ink.
    if (order.IsNull() && !dst.IsNull())
    {
        const QuillInkChannels found = QuillInkChannelsOf(*dst);
        if (excepting)
            RefuseUnknownInks(found, "DstProfile", *dst, s.exceptions, s.optimizeExceptions);
        if (!found.TypeOrder())
        {
            order.Set(NewInkOrder(found, KvColorType::GetDim(dst->GetDCS())), true);
            reorderDestination();
        }
    }
    if (!order.IsNull()) dstInks = QuillInkChannelsOf(*order);

    // 8. Black generation and multi-colour generation.
    KvVector black;
    double totalInk = 400.0;
    KvSmartPtr<KvColorSeparationBase> separation(
        NewSeparation(black, totalInk, s.blackPointMode, order.Get()), true);
    KvSmartPtr<KvMultiColorGeneration> generation(NewMCSeparation("0"), true);

    // 12. Automatic exceptions.
    if (((s.exceptions | s.optimizeExceptions) & (kExcAutoOn | kExcAutoOff)) != 0)
    {
        KvCalcDeviceLinkExceptions calc;
        calc.SetupByProfile(src.Get(), dst.Get(), s.intent, s.linkMode,
                            generation.IsNull() ? 0 : generation->GetMode());
        long accepted = 0, rejected = 0;
        calc.CalcExceptions(accepted, rejected);
        s.exceptions = KvCalcDeviceLinkExceptions::AdjustExceptions(s.exceptions, 0, rejected);
        s.optimizeExceptions =
            KvCalcDeviceLinkExceptions::AdjustExceptions(s.optimizeExceptions, accepted, rejected);
        // Accepted by the test of the link's colours, they would still keep nothing there.
        leaveOutUnkept();
        SetOption("DLExceptions-Auto", KvString().ltoa(s.exceptions));
        SetOption("DLOptimizeExceptions-Auto", KvString().ltoa(s.optimizeExceptions));
    }

    // The black of an "InkMax" asked for, or of a "ClipMaxOutValues" on the link's black
    // channel, is the most black the link gives, as for a printer profile or a separation.
    // The link's searches look for each colour within it, the other inks making up the
    // darkness black may not give; what can only be kept by losing the colour is refused by
    // name before the work. Black is the fourth channel here, before the channel order moves
    // it; the clip reads it where the order puts it. A follow-up's or a merged link's output
    // is what the clip edits, not the separation's: "InkMax" alone holds that.
    const unsigned long dstType =
        !dst.IsNull() ? dst->GetDCS() : (!dstTrafo.IsNull() ? dstTrafo->GetSrcType() : 0);
    const KvOutputRange range =
        dstType != 0 ? KvEffectiveOutputRange(*this, dstType, 0, dst2dst.IsNull() && merge.IsNull())
                     : KvOutputRange();
    const KvVector blackLimits =
        range.BlackHeld() ? QuillLinkBlackLimits(range.Black(), dstType) : KvVector();
    // What the link does with each word: its bits with those they bring along (Duplex and
    // Triplex keep greys and the pure black as black alone) and the bits of the optimize
    // word, which the link's exception stages take as well. The bits set for a link from a
    // profile to itself were not asked for and are not held against the limit or the order.
    const auto used = [&](long word)
    {
        word &= ~s.sameProfileExceptions;
        return word | KvColorException::GetDependentExceptions(word, srcType, dstType, s.intent);
    };
    // The words that ask for any of bits, as named in a refusal.
    const auto asking = [&](long bits)
    {
        KvString words;
        for (const auto& [key, word] :
             {std::pair<const char*, long>{"DLExceptions", s.exceptions},
              std::pair<const char*, long>{"DLOptimizeExceptions", s.optimizeExceptions}})
            if ((used(word) & bits) != 0)
                words +=
                    KvString::printf("%s\"%s\" %ld", words.isEmpty() ? "" : " and ", key, word);
        return words;
    };
    // The colours of the exception list kept as the black ink alone, the most black of them.
    const double listedBlack = KvListedBlackAlone(GetOption("DLExceptionList", "", false));
    // The black the greys of black alone are kept as, checked before the work: a destination
    // of two or three channels (CMY, RGB, three inks) has no black ink to keep them as, and
    // they were answered 0 as mixes of its other inks. The bits asked for, not those they
    // bring along (Duplex and Triplex keep nothing there).
    const long greysAsked = s.Asked() & kExcGreys;
    const int dstDim = dstType != 0 ? KvColorType::GetDim(dstType) : 0;
    if (greysAsked != 0 && KvColorType::IsDeviceSpace(dstType) && dstDim >= 2 && dstDim <= 3)
        throw KvError(3,
                      KvString::printf("\"%s\" 0x%lx (K-only greys) with the '%s' destination "
                                       "(\"DstProfile\"): greys kept as black alone need a "
                                       "black ink, and a destination of %d channels has none",
                                       s.Setter(greysAsked), greysAsked,
                                       KvColorType::GetName(dstType).c_str(), dstDim)
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    if (blackLimits.GetDim() > 0)
    {
        const auto refuse = [&](long bits, const char* why)
        {
            const KvString words = asking(bits);
            if (words.isEmpty()) return;
            throw KvError(
                3,
                KvString::printf("%s with %s: %s", range.blackBy.c_str(), words.c_str(), why)
                    .c_str(),
                "KaleidonProfiler", __LINE__);
        };
        refuse(kExcGreys, KvString::printf("greys kept as black alone can be no darker than a "
                                           "black of %.6g, so the darker greys would print "
                                           "lighter than the source",
                                           blackLimits[3])
                              .c_str());
        refuse(KvColorException::kPureBlack,
               KvString::printf("the pure black is the black ink alone, which \"%s\" holds to "
                                "%.2f; the link's black would print lighter than its dark colours",
                                range.blackKey.c_str(), range.Black())
                   .c_str());
        // Black overprint, the full black as black and the colours of the list kept as the
        // black ink alone are that ink alone as well.
        refuse(kKvLinkKeepsBlack & ~(kExcGreys | KvColorException::kPureBlack |
                                     KvColorException::kPreserve100Black),
               KvString::printf("black kept as the black ink alone is held to %.2f by \"%s\"; "
                                "the link's darkest colours would print lighter than lighter ones",
                                range.Black(), range.blackKey.c_str())
                   .c_str());
        // A source black of 100 keeps black 100 (the black ink alone for black alone): the
        // held black cannot give it.
        refuse(KvColorException::kPreserve100Black,
               KvString::printf("a source black of 100 is kept at black 100, which \"%s\" holds "
                                "to %.2f; black 100 alone would print lighter than the darker "
                                "colours around it",
                                range.blackKey.c_str(), range.Black())
                   .c_str());
        if (listedBlack > range.Black())
            throw KvError(3,
                          KvString::printf("%s with \"DLExceptionList\": a colour of black %.6g "
                                           "alone is kept as the black ink alone, which \"%s\" "
                                           "holds to %.2f; it would print lighter than darker "
                                           "colours of the source",
                                           range.blackBy.c_str(), listedBlack,
                                           range.blackKey.c_str(), range.Black())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        // A clip of the link's output cuts its black as it cuts every other ink: the link
        // that takes the destination's tables is refused for the black of "InkMax" only.
        const KvVector inkMaxLimits = QuillLinkBlackLimits(GetOption("InkMax", "", false), dstType);
        if (s.linkMode == 0 && inkMaxLimits.GetDim() > 0)
            throw KvError(3,
                          KvString::printf("\"InkMax\" %s with \"DLType\" 0: the link takes "
                                           "the destination's own tables, whose black it can "
                                           "only cut, losing the colour; a black limit is kept "
                                           "by the link types that search the destination's inks",
                                           GetOption("InkMax", "", false).c_str())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
    }
    const double blackLimit = blackLimits.GetDim() > 0 ? blackLimits[3] : 100.0;
    // The full black kept (a source of four or more inks at full in every ink comes out
    // with every ink of the destination at full): an ink total below that sum cannot hold
    // for it. Refused naming both before any work.
    if (dstType != 0 && KvColorType::IsInkSpace(srcType) && srcType != 'RGB ' &&
        KvColorType::IsInkSpace(dstType) && dstType != 'RGB ' &&
        KvColorType::GetDim(srcType) >= 4 && KvColorType::GetDim(dstType) >= 4 &&
        AskedInkTotal() > 0.0)
    {
        const double fullBlackTotal = GetBlack(dstType, 0).Sum();
        const KvString words = asking(KvColorException::kFullBlack);
        if (!words.isEmpty() && std::max(totalInk, AskedInkTotal()) < fullBlackTotal)
            throw KvError(3,
                          KvString::printf("%s with \"InkTotal\" %.6g: the full black is kept as "
                                           "every ink at full, %.6g in all, more than the total",
                                           words.c_str(), AskedInkTotal(), fullBlackTotal)
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
    }
    // Black kept alone, and any black generated, goes on the channel the order names as
    // black, each coloured ink on the channel named for it: the destination's own solids
    // must show they are.
    if (!order.IsNull())
    {
        KvSmartPtr<KvTrafo> solids;
        if (!dstAsGiven.IsNull())
            solids.Set(dstAsGiven->NewDCS2PCSTrafo(1, -3, nullptr), true);
        else
            solids = dstTrafoAsGiven;
        KvString asked = asking(kKvLinkKeepsBlack);
        if (listedBlack > 0.0)
            asked += KvString::printf("%s\"DLExceptionList\"", asked.isEmpty() ? "" : " and ");
        if (!solids.IsNull())
        {
            KvRefuseLinkBlackOnAnotherInk(*this, used(s.exceptions) | used(s.optimizeExceptions),
                                          listedBlack, asked, *solids);
            // The black generation and the inks' places rest on the order too.
            KvRefuseOrderAgainstDestinationSolids(*this, *solids);
        }
    }

    // A least output or input lifts every ink of the link's colours: the pure primaries,
    // the pure black, K-only greys and the paper it keeps (its own, between spaces where
    // they are kept: an ink destination with the source's primaries for the primaries, four inks or
    // more on both sides for the black and the greys; a follow-up or a merged link changes colours
    // on purpose) would carry the other inks, unless an output clip keeps the paper end at 0.
    // Refused before the work, naming both.
    // With a follow-up in the destination's space or a merged link the bits asked for are
    // kept through it (refused before the work where it would undo them); the ones a link to
    // itself adds are not. A follow-up into another space keeps those that mean the same on
    // both of its sides (carried; the others were refused before the work), on its own
    // channels: the clips of the destination's inks are not judged on them.
    QuillDeviceLinkSettings held = s;
    bool crossSpace = false;
    long carried = 0;
    if (!dst2dst.IsNull() || !merge.IsNull())
    {
        crossSpace = !dst2dst.IsNull() && (dst2dst->GetSrcType() != dstType ||
                                           dst2dst->GetDstType(dst2dst->GetSrcType()) != dstType);
        // The bits the options ask for, which the follow-up was held to before the work (not
        // those the automatic exceptions bring).
        const long optionsAsk = GetIntegerOption("DLExceptions", "0", false) |
                                GetIntegerOption("DLOptimizeExceptions", "0", false);
        if (crossSpace)
            carried = BitsThroughFollowUp(dstType, dst2dst->GetDstType(dst2dst->GetSrcType()),
                                          s.Asked() & optionsAsk)
                          .carried;
        held.exceptions &= !crossSpace ? ~s.sameProfileExceptions : carried;
        held.optimizeExceptions &= !crossSpace ? ~s.sameProfileExceptions : carried;
        held.sameProfileExceptions = 0;
    }
    // Behind a follow-up into another space the output clips act on its channels: the bits
    // it carries are judged there.
    const unsigned long outSpace =
        crossSpace ? dst2dst->GetDstType(dst2dst->GetSrcType()) : dstType;
    const auto inks = [](unsigned long t) { return KvColorType::IsInkSpace(t) && t != 'RGB '; };
    const bool inkToInk = dstType != 0 && KvColorType::IsInkSpace(srcType) && srcType != 'RGB ' &&
                          KvColorType::IsInkSpace(dstType) && dstType != 'RGB ';
    const bool ownLink = dst2dst.IsNull() && merge.IsNull();
    const bool blackOnBothSides =
        inkToInk && KvColorType::GetDim(srcType) >= 4 && KvColorType::GetDim(dstType) >= 4;
    // A grey or RGB source's greys are kept as black alone as well (the link's promise).
    const bool greysOfOneChannel = (srcType == 'GRAY' || srcType == 'RGB ') &&
                                   KvColorType::IsInkSpace(dstType) && dstType != 'RGB ' &&
                                   KvColorType::GetDim(dstType) >= 4;
    // The pure black into three inks, a grey or RGB, from a source with a black of its own.
    const bool darkestOfThree =
        (dstType == 'CMY ' || dstType == 'RGB ' || dstType == 'GRAY') &&
        (srcType == 'GRAY' || srcType == 'RGB ' ||
         (KvColorType::IsInkSpace(srcType) && KvColorType::GetDim(srcType) >= 4));
    if (crossSpace)
        RefuseMinimumOnPureInks(
            *this, held, (carried & kExcPurePrimaries) != 0 && KvColorType::IsInkSpace(outSpace),
            (carried & kExcPureBlack) != 0, (carried & kExcGreys) != 0,
            (carried & kExcPureWhite) != 0 && inks(srcType) && inks(outSpace), srcType != 'RGB ', 0,
            srcType);
    else
        RefuseMinimumOnPureInks(*this, held, primariesKept && KvColorType::IsInkSpace(dstType),
                                blackOnBothSides, blackOnBothSides || greysOfOneChannel, inkToInk,
                                srcType != 'RGB ', ownLink && darkestOfThree ? dstType : 0,
                                srcType);
    // The paper of an RGB side is its top: a clip there moves the paper the link keeps
    // (behind a follow-up into another space, the paper it carries on its output).
    const auto inkOrRgb = [](unsigned long t) { return t == 'RGB ' || KvColorType::IsInkSpace(t); };
    const long paperAsked = crossSpace ? carried : ownLink ? s.Asked() : 0;
    if ((paperAsked & kExcPureWhite) != 0 && (srcType == 'RGB ' || outSpace == 'RGB ') &&
        inkOrRgb(srcType) && inkOrRgb(outSpace))
        QuillRefuseClipsOfPaper(*this, srcType, outSpace,
                                crossSpace ? "device link with \"DLExceptions\" 0x80 (paper white) "
                                             "and the follow-up (\"Dst2DstProfile\")"
                                           : "device link with \"DLExceptions\" 0x80 (paper white)",
                                true);

    // 13. Tags.
    SetStandardTags(link);
    link.AddSequenceDescTag();
    if (!src.IsNull() && !dst.IsNull() && (!abst.IsNull() || abstTrafo.IsNull()))
        link.AddProfileSequenceIdentifierTag(src.Get(), abst.Get(), dst.Get());
    else
        link.AddProfileSequenceIdentifierTagNames(srcName, GetOption("AbstProfile", "", false),
                                                  dstName);

    // 14. Share of the progress for the link calculation.
    double w = 0.1;
    if (s.quality > 0)
    {
        if (dstChannels >= 4)
            w = s.linkMode == 0 ? 0.1 : 0.9;
        else
            w = (s.intent < 4 || s.intent == 9 || s.intent == 10) ? 0.1 : 0.9;
    }

    // A source worked on in ink order takes its device values there first.
    if (!srcToInkOrder.IsNull())
    {
        chain->AddBack(new KvDefaultColorTrafo(srcType, 0), true);
        chain->AddBack(srcToInkOrder.Get(), false);
    }

    // 15. The link transform, in one stage or two.
    const double mix = s.intentMix * 0.01;
    auto common = [&](KvDeviceLinkTrafo& t) {
        t.SetRendering(s.intent, s.intent2, mix);
        t.SetChromaCompression(s.chromaFactor);
        t.SetSrcProfile(src.Get(), srcTrafo.Get(), false);
        t.SetDstProfile(dst.Get(), dstTrafo.Get(), false);
        t.SetPCSProfile(abst.Get(), abstTrafo.Get(), false);
    };
    if (s.inkSave && !same)
    {
        KvSmartPtr<KvDeviceLinkTrafo> first(new KvDeviceLinkTrafo(), true);
        first->SetLinkMode(s.linkMode);
        first->SetBlackLimit(blackLimit);
        first->SetSeparation(separation.Get(), false);
        first->SetMultiColorGeneration(generation.Get(), false);
        first->SetInkControl(0, s.addBlack, s.addCMY);
        common(*first);
        first->SetRespectInkRange(s.inkRange, s.inkRangeClipping);
        first->SetExceptions(s.exceptions, s.optimizeExceptions, s.exceptionRange, s.bypassBlack,
                             s.exceptionColors);
        first->SetOptions(s.quality, s.preferBlack);
        first->SetColorDifference(s.colorDifference, -1);
        first->SetMergeDLTrafo(merge.Get(), false);
        sub.SetNextMax(0.5 * w);
        first->RebuildTrafo(&sub);

        KvSmartPtr<KvDeviceLinkTrafo> second(new KvDeviceLinkTrafo(), true);
        second->SetLinkMode(kProfileLinkOverlay);
        second->SetMultiColorGeneration(generation.Get(), false);
        second->SetRendering(1, 0, 0);
        second->SetSrcProfile(dst.Get(), dstTrafo.Get(), false);
        second->SetDstProfile(dst.Get(), dstTrafo.Get(), false);
        second->SetInkLimit(black, totalInk, 1);
        second->SetBlackLimit(blackLimit);
        second->SetInkControl(s.replaceCMY, 0, 0);
        second->SetRespectInkRange(s.inkRange, s.inkRangeClipping);
        second->SetExceptions(s.exceptions, s.optimizeExceptions, s.exceptionRange,
                              s.bypassBlack, s.exceptionColors);
        second->SetOptions(s.quality, s.preferBlack);
        second->SetColorDifference(kColorDifferenceDeltaE76, -1);
        sub.SetNextMax(w);
        second->RebuildTrafo(&sub);
        chain->AddBack(first.Get(), false);
        chain->AddBack(second.Get(), false);
    }
    else
    {
        KvSmartPtr<KvDeviceLinkTrafo> one(new KvDeviceLinkTrafo(), true);
        one->SetLinkMode(s.linkMode);
        common(*one);
        one->SetInkLimit(black, totalInk, 1);
        one->SetBlackLimit(blackLimit);
        one->SetInkControl(s.replaceCMY, s.addBlack, s.addCMY);
        one->SetSeparation(separation.Get(), false);
        one->SetMultiColorGeneration(generation.Get(), false);
        one->SetRespectInkRange(s.inkRange, s.inkRangeClipping);
        one->SetExceptions(s.exceptions, s.optimizeExceptions, s.exceptionRange, s.bypassBlack,
                           s.exceptionColors);
        one->SetOptions(s.quality, s.preferBlack);
        one->SetFillGrid(g);
        // Same-profile links measure in Delta E 76 (the settings hold it already).
        one->SetColorDifference(s.colorDifference, -1);
        one->SetMergeDLTrafo(merge.Get(), false);
        sub.SetNextMax(w);
        one->RebuildTrafo(&sub);
        chain->AddBack(one.Get(), false);
    }

    // What bypasses the searches (the colours the smoothing rebuilds between them) is held
    // to the black limit as well.
    if (blackLimits.GetDim() > 0)
        chain->AddBack(QuillNewKeepInkLimits(dstType, blackLimits, 1.0e9), true);

    // 16. Channel order and follow-up, then the table.
    if (!order.IsNull()) chain->AddBack(order.Get(), false);
    if (!dst2dst.IsNull()) chain->AddBack(dst2dst.Get(), false);
    // A follow-up or merged link gives the colours the image gets: the black of "InkMax"
    // (black the fourth ink of the follow-up's device values) and a total asked for are
    // held on what it gives, as the chain's last step.
    // A follow-up writes other values than the destination's (inks after an RGB one): the
    // total asked for is held on them, not the one the destination's separation settled at.
    const double keptTotal =
        AskedInkTotal() > 0.0 ? (!dst2dst.IsNull() ? AskedInkTotal() : totalInk) : -1.0;
    const unsigned long outType =
        !dst2dst.IsNull() ? dst2dst->GetDstType(dst2dst->GetSrcType()) : dstType;
    KvVector outBlackLimits =
        !dst2dst.IsNull() ? QuillLinkBlackLimits(GetOption("InkMax", "", false), outType)
                          : KvVector();
    // The follow-up takes the channels in the order asked for: black is held on the
    // channel the order moves it to, as without a follow-up.
    if (outBlackLimits.GetDim() > 0 && !order.IsNull() && blackLimits.GetDim() > 0)
    {
        const KvVector moved = order->Transform(blackLimits);
        for (int i = 0; i < outBlackLimits.GetDim(); ++i)
            outBlackLimits[i] = i < moved.GetDim() ? moved[i] : 100.0;
    }
    // Without them the separation holds a total of one full ink or more; below that its
    // solids and the exceptions that pass them by (pure primaries, K-only greys) would
    // give more than the total, which is then held as the last step as well.
    // The exceptions of a link from a profile to itself were not asked for: colours they
    // pass unchanged (two full inks and a tint of the third) may exceed a total that was.
    // The total asked for wins over them (not over colours the caller's list exempts).
    const bool followed = !dst2dst.IsNull() || !merge.IsNull();
    const bool ownExceptions = s.sameProfileExceptions != 0 && keptTotal > 0.0 &&
                               !QuillLinkCoverage(s.exceptionColors, srcType, dstType).Exempts();
    const bool totalLast = (followed && (outBlackLimits.GetDim() > 0 || keptTotal > 0.0)) ||
                           (keptTotal > 0.0 && keptTotal < 100.0) || ownExceptions;
    if (totalLast)
        chain->AddBack(
            QuillNewKeepInkLimits(outType, outBlackLimits, keptTotal > 0.0 ? keptTotal : 1.0e9),
            true);
    // The colours the link keeps come out without the traces its searches leave (a least
    // output of the profile edits would lift them).
    const bool own = dst2dst.IsNull() && merge.IsNull();
    const bool keepsPrimaries = ((held.Kept() | carried) & kExcPurePrimaries) != 0;
    const bool keepsGreys = ((held.Kept() | carried) & kExcGreys) != 0;
    const bool keepsBlack = ((held.Kept() | carried) & kExcPureBlack) != 0;
    const bool keepsPaper = ((held.Asked() | carried) & kExcPureWhite) != 0;
    // Behind a follow-up into another space the written inks are the follow-up's.
    const QuillInkChannels outInks = crossSpace ? QuillInkChannels() : dstInks;
    QuillClearPromisedTraces(*chain, keepsPrimaries, keepsGreys, srcInks, outInks, keepsBlack,
                             keepsPaper);
    sub.SetNextMax(1.0);
    link.Fill(chain.Get(), 256, 256, g, false, &sub);
    // What the options ask the link to keep. The total ink is what the image gets, so it
    // holds for the whole chain, follow-up and merged link included; pure primaries and
    // K-only greys are the link's own, in the destination's own channel order (a
    // follow-up or merged link may change colours on purpose).
    // The colours of an "IgnoreTAC" exception record skip the total, unless the chain holds
    // it as its last step.
    mLinkCoverage = totalLast ? QuillLinkCoverage()
                              : QuillLinkCoverage(s.exceptionColors, link.GetDCS(), dstType);
    // The total promised is the one asked for: the separation may keep less (its black
    // point search settles at its own total), and a broken promise names what was asked.
    const double promisedTotal = keptTotal > 0.0 ? std::max(keptTotal, AskedInkTotal()) : -1.0;
    QuillCheckLinkPromise(link, keepsPrimaries, keepsGreys, promisedTotal,
                          own && (s.Asked() & KvColorException::kPreserve100Black) != 0,
                          mLinkCoverage, srcInks, outInks, keepsBlack, keepsPaper);
    if (outBlackLimits.GetDim() > 0)
        QuillCheckInkPromise(link, outBlackLimits, -1.0,
                             "the device link keeps the black of \"InkMax\"");
    else if (blackLimits.GetDim() > 0 && dst2dst.IsNull())
        QuillCheckInkPromise(link, order.IsNull() ? blackLimits : order->Transform(blackLimits),
                             -1.0, "the device link keeps the black of \"InkMax\"");

    // 17. Colorant tables and the embedded profiles.
    AddColorantTableTag(link, src.Get(), srcTrafo.Get(), false);
    AddColorantTableTag(link, dst.Get(), dstTrafo.Get(), true);
    for (auto [sig, bytes] : {std::pair<unsigned long, KvBuffer*>('PSRC', embedSrc.Get()),
                              std::pair<unsigned long, KvBuffer*>('PDST', embedDst.Get())})
    {
        if (bytes == nullptr) continue;
        KvSmartPtr<KvDataTag> tag(new KvDataTag(sig), true);
        tag->SetDataBuffer(bytes);
        link.AddTag(tag.Get(), false);
    }

    // 18.
    mProfile = link;
}

void QuillProfiler::CalcDirectLinkProfile(KvProgress* progress)
{
    // A direct link joins the caller's pairs as they are: a black limit asked for is
    // refused before any work rather than left out of the result.
    {
        const KvString inkMax = GetOption("InkMax", "", false);
        KvVector asked;
        asked.SetString(inkMax);
        QuillRefuseDirectLinkBlackLimit(asked, inkMax);
    }

    // 1. A ready transform is written as it is.
    if (mDCS2PCSTrafo != nullptr) return CalcTrafoToDirectLinkProfile(progress);

    // 2., 3. The data with their options applied; the grid of the source type.
    KvSubProgress sub(progress, 0.0, 1.0);
    KvMatrix d = mDCSData, p = mPCSData, adaptation;
    ProcessDataOptions(d, p, adaptation, nullptr);
    int g = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes(d.GetType(), g, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);

    // The files to embed are checked before any work.
    const long save = GetIntegerOption("SaveProfiles", "", false);
    const KvString srcName = GetOption("SrcProfile", "", false);
    const KvString dstName = GetOption("DstProfile", "", false);
    KvSmartPtr<KvICCProfile> src(GetOptionProfile("SrcProfile"), true);
    KvSmartPtr<KvICCProfile> dst(GetOptionProfile("DstProfile"), true);
    KvSmartPtr<KvBuffer> embedSrc, embedDst;
    if (!src.IsNull() && (save & 1) != 0 && !srcName.isEmpty())
        embedSrc.Set(ReadEmbeddable(srcName), true);
    if (!dst.IsNull() && (save & 2) != 0 && !dstName.isEmpty())
        embedDst.Set(ReadEmbeddable(dstName), true);

    KvICCProfile result;
    if (KvColorType::IsDeviceSpace(d.GetType()))
    {
        // 4. A device link, with exceptions when the settings ask for any.
        const long flags = Flags(*this, "DLExceptions");
        KvString colours = GetOption("DLExceptionList", "", false);
        if (!colours.isEmpty()) colours = KvString::printf("GridSize %d\n", g) + colours;
        const double range = Number(*this, "DLExceptionRange", "", false, 0.01, 0.01);
        KvSmartPtr<KvColorException> exception;
        if (KvColorException::SettingsApply(flags, 0, colours))
        {
            exception.Set(new KvColorException(d.GetType(), p.GetType()), true);
            exception->SetExceptions(flags | KvColorException::kFilterExceptions);
            exception->SetExceptionRange(range);
            exception->SetExceptionColors(colours);
        }
        KvICCDeviceProfileLink link;
        SetStandardTags(link);
        link.AddSequenceDescTag();
        link.Fill(d, p, exception.Get(), 256, 256, g, d.GetType() == p.GetType(), &sub);
        AddColorantTableTag(link, nullptr, nullptr, false);
        AddColorantTableTag(link, nullptr, nullptr, true);
        if (KvColorType::IsDeviceSpace(p.GetType()))
        {
            if (!src.IsNull() && !dst.IsNull())
                link.AddProfileSequenceIdentifierTag(src.Get(), dst.Get(), nullptr);
            else
                link.AddProfileSequenceIdentifierTagNames(srcName, dstName, KvString());
        }
        result = link;
    }
    else
    {
        // 5. An abstract profile of a fitted forward model.
        AverageRedundantColVectors(d, p, 0.1, KvAverageData(0));
        RemoveRedundantColVectors(d, p, 0.1);
        KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(d, p, 1, 0, nullptr), true);
        KvICCProfileAbst abst;
        SetStandardTags(abst);
        abst.Fill(model.Get(), g, &sub);
        result = abst;
    }

    // 6., 7. The finished profile is the result; the data and files are added to it.
    mProfile = result;
    SetTargDataTag(mProfile, d, p, GetIntegerOption("SaveProfilerData", "0", false) & 12);
    for (auto [sig, bytes] : {std::pair<unsigned long, KvBuffer*>('PSRC', embedSrc.Get()),
                              std::pair<unsigned long, KvBuffer*>('PDST', embedDst.Get())})
    {
        if (bytes == nullptr) continue;
        KvSmartPtr<KvDataTag> tag(new KvDataTag(sig), true);
        tag->SetDataBuffer(bytes);
        mProfile.AddTag(tag.Get(), false);
    }
}

void QuillProfiler::CalcTrafoToDirectLinkProfile(KvProgress* progress)
{
    KvICCProfileAuto profile;
    KvSubProgress sub(progress, 0.0, 1.0);
    if (mDCS2PCSTrafo == nullptr)
        throw KvError(3, "no transform to write as a direct link", "KaleidonProfiler", 3423);
    CheckDirectLinkTrafo(mDCS2PCSTrafo);
    SetStandardTags(profile);
    int g = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes(mDCS2PCSTrafo->GetSrcType(), g, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);
    try
    {
        if (mDCS2PCSTrafo->GetProperty(1) == 1)
            profile.Fill(nullptr, nullptr, mDCS2PCSTrafo, g, 256, 256, &sub);
        else
            profile.Fill(mDCS2PCSTrafo, g, 256, 256, &sub);
    }
    catch (const KvError& error)
    {
        // A value the grid above missed (between its points): the table names the transform.
        if (error.GetErr() != 2) throw;
        throw KvError(2,
                      (KvString("the profiler's transform (KvSetProfilerTrafo): ") +
                       (error.GetMessage() != nullptr ? error.GetMessage() : ""))
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
    mProfile = profile;
}
