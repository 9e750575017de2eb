#include "Kaleidon/QuillProfileManipulations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Kaleidon/KvKDNFilterICCProfile.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvFilterLabGrayToPureBlack.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvCore/KvError.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
constexpr icTagSignature kA2BTags[] = {'A2B0', 'A2B1', 'A2B2'};
constexpr icTagSignature kB2ATags[] = {'B2A0', 'B2A1', 'B2A2'};
constexpr icTagSignature kLinkTags[] = {'A2B0'};
// The smoothing options, each with the table it smooths.
constexpr struct
{
    const char* key;
    icTagSignature sig;
} kSmoothedTables[] = {{"SmoothA2B0", 'A2B0'}, {"SmoothA2B1", 'A2B1'}, {"SmoothA2B2", 'A2B2'},
                       {"SmoothB2A0", 'B2A0'}, {"SmoothB2A1", 'B2A1'}, {"SmoothB2A2", 'B2A2'}};

// "ClipOutValuesMode" bits read here (the whole value also goes to the clipping curves).
constexpr long kSmoothCurveBits = 0x3;  // either smooth curve kind: floor capped at 0.5
constexpr long kFirstPointZero = 0x10;  // floor on the CLUT; the curve's first point is 0
constexpr long kLastPointOne = 0x20;    // the curve's last point is 1
constexpr long kFloorPaperEnd = 0x100;  // floor on the CLUT; the paper end stays unclipped
constexpr double kSmoothFloorCap = 0.5; // percent

// The limits of one channel each; an unset option is no limit (an empty vector).
KvVector VectorOption(QuillProfiler& profiler, const char* key)
{
    if (profiler.GetOption(key, KvString(), false).isEmpty()) return KvVector();
    return profiler.GetNumbersOption(key, KvString(), false);
}

// Node values on the flat top of their output curve (where the output clipping cut it)
// are moved to where the flat part begins. The curve gives such a node the same value,
// but between nodes the table now interpolates from the cut instead of from beyond it (a
// node of 110 % cut to 100 % and its neighbour at 50 % gave 80 % half way instead of
// 75 %), so the colours between nodes keep the total ink the nodes keep.
void ClipNodesToCurveTop(KvICCProfile& profile, icTagSignature sig)
{
    auto* tag = dynamic_cast<KvICCLutTag*>(profile.GetTag(sig, false));
    if (tag == nullptr || (tag->GetType() != 'mft1' && tag->GetType() != 'mft2')) return;
    KvSmartPtr<KvICCLutLinTrafo> curves(tag->GetLutOutputTrafo(0), true);
    if (curves.IsNull()) return;
    const int out = std::min(tag->GetOutDim(), curves->GetDim());
    std::vector<double> hi(static_cast<size_t>(out), 1.0);
    bool flat = false;
    for (int c = 0; c < out; ++c)
    {
        const KvVector v = curves->GetCurve(c).GetInterpolationCurve();
        const int m = v.GetDim();
        // Rising curves only: the top is where the most ink is.
        if (m < 2 || !(v[m - 1] > v[0])) continue;
        int top = m - 1;
        while (top > 0 && v[top - 1] == v[m - 1])
            --top;
        hi[static_cast<size_t>(c)] = static_cast<double>(top) / (m - 1);
        flat = flat || top < m - 1;
    }
    if (!flat) return;
    long nodes = 1;
    for (int i = 0; i < tag->GetInDim(); ++i)
        nodes *= tag->GetGridSize();
    for (long i = 0; i < nodes; ++i)
    {
        KvVector v = tag->GetLutVector(i);
        bool changed = false;
        for (int c = 0; c < out && c < v.GetDim(); ++c)
        {
            const double clipped = std::min(v[c], hi[static_cast<size_t>(c)]);
            changed = changed || clipped != v[c];
            v[c] = clipped;
        }
        if (changed) tag->SetLutVector(i, v);
    }
}

// The pure black is the black ink at its maximum: the most black the output range lets a
// device of four inks or more print (black its fourth ink: 'CMYK', '6CLR' ...), and the
// filter's black keeps to it as the profile's own tables do. The tables are built with
// black the fourth ink; a "ChannelOrder" puts it on another device channel (the order's
// fourth entry), where the filter's black goes as well.
// Answers the device channel of black, -1 where the profile has none.
int KeepBlackWithinRange(KvFilterLabGrayToPureBlack& pureBlack, const KvOutputRange& range)
{
    KvVector black = pureBlack.GetBlack();
    if (!KvColorType::IsInkSpace(black.GetType()) || black.GetDim() < 4) return -1;
    const int channel = range.black;
    if (channel < 0 || channel >= black.GetDim()) return -1;
    if (channel != 3)
    {
        black[channel] = black[3];
        black[3] = 0.0;
    }
    black[channel] = std::min(black[channel], range.Black());
    pureBlack.SetBlack(black);
    pureBlack.SetBlackChannel(channel);
    return channel;
}

// L* by which the channel an order names as black may print lighter than the chart's
// darkest lone solid.
constexpr double kLoneBlackMargin = 5.0;
// The least of a channel (device units) its darkest patch alone must have to stand in for
// its solid: a lighter tint tells nothing of how dark the solid prints.
constexpr double kNearSolid = 90.0;

// The darkest patch of one device channel printed alone on the chart: its solid, or where
// the chart lacks that the patch with the most of the channel and no other ink; lightness
// NaN where the chart shows the channel nowhere alone.
struct LonePatch
{
    double lightness = std::numeric_limits<double>::quiet_NaN();
    double a = 0.0, b = 0.0; // the patch's a* and b*
    double amount = 0.0;     // of the channel, in device units
    bool solid = false;
    // Shown near enough to its solid to tell how dark that prints.
    bool Decides() const { return solid || (!std::isnan(lightness) && amount >= kNearSolid); }
};

// The lone patch of each device channel, read from the chart: the patch of that ink at its
// maximum and no other ink (within 2 device units), else the patch with the most of it and
// no other ink. Empty when the measurements are no colours.
std::vector<LonePatch> LoneSolidLightness(const KvMatrix& device, const KvMatrix& measured)
{
    const unsigned long type = device.GetType();
    const unsigned long kind = measured.GetType();
    if (!KvColorType::IsInkSpace(type) || device.Width() == 0 ||
        measured.Width() != device.Width() ||
        !(KvColorType::IsCIESpace(kind) || KvColorType::IsSpectralSpace(kind)))
        return {};
    std::vector<LonePatch> lone(device.Height());
    for (int c = 0; c < device.Height(); ++c)
    {
        const KvVector solid = GetPrimaryColor(type, c);
        double distance = 0.0;
        int patch = FindNextColVector(device, solid, &distance);
        lone[c].solid = patch >= 0 && distance <= 2.0;
        if (!lone[c].solid)
        {
            patch = -1;
            for (int j = 0; j < device.Width(); ++j)
            {
                double others = 0.0;
                for (int k = 0; k < device.Height(); ++k)
                    if (k != c) others += device.Value(k, j) * device.Value(k, j);
                const double amount = device.Value(c, j);
                if (std::sqrt(others) <= 2.0 && amount > 2.0 &&
                    (patch < 0 || amount > device.Value(c, patch)))
                    patch = j;
            }
        }
        if (patch < 0) continue;
        lone[c].amount = device.Value(c, patch);
        const KvVector lab = KvColorConversion('Lab ', measured.GetColVector(patch));
        lone[c].lightness = lab[0];
        lone[c].a = lab[1];
        lone[c].b = lab[2];
    }
    return lone;
}

// With a "ChannelOrder" given, black kept alone (asked: the option and value that keep it;
// empty: the black generation itself, refused naming the order alone) goes on the channel
// the order names as black: device values and their measurements (a
// chart, or the solids of a destination) must show that channel's solid alone within
// kLoneBlackMargin of every ink alone, or the black would print in another ink, and the
// call is refused with 3 naming both options. what: what is kept ("greys are kept as"),
// whose: what shows the solids ("chart"). A channel without its solid alone stands in by
// its darkest patch alone, which its solid can only undercut: any patch alone clearly
// darker than the named channel refuses it. Where that does not decide, a channel shown
// alone only as a tint below kNearSolid (or nowhere alone) is refused too: the named
// channel, since nothing tells that it prints as black; another channel, since nothing
// tells that the named one is darker.
void RefuseOrderedBlackThatIsNotBlack(QuillProfiler& profiler, int black, const KvMatrix& device,
                                      const KvMatrix& measured, const KvString& asked,
                                      const char* what, const char* whose)
{
    const KvString order = profiler.GetOption("ChannelOrder", KvString(), false);
    if (order.isEmpty() || black < 0) return;
    const std::vector<LonePatch> lone = LoneSolidLightness(device, measured);
    if (black >= static_cast<int>(lone.size())) return;
    const auto refuse = [&](const KvString& why)
    {
        if (asked.isEmpty())
            throw KvError(3,
                          KvString::printf("\"ChannelOrder\" %s: the black generation puts "
                                           "black on channel %d as the order names it, but %s",
                                           order.c_str(), black, why.c_str())
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        throw KvError(3,
                      KvString::printf("%s with \"ChannelOrder\" %s: %s the black ink alone, on "
                                       "channel %d as the order names it, but %s",
                                       asked.c_str(), order.c_str(), what, black, why.c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    };
    const auto shown = [whose](int channel, const LonePatch& p)
    {
        return std::isnan(p.lightness)
                   ? KvString::printf("the %s shows channel %d nowhere alone", whose, channel)
                   : KvString::printf("the %s shows channel %d alone only up to %.4g", whose,
                                      channel, p.amount);
    };
    const LonePatch& named = lone[black];
    if (std::isnan(named.lightness))
        refuse(shown(black, named) + ", so nothing tells that it prints as black");
    // The darkest ink alone, among the patches alone (a channel without its solid by its
    // darkest patch alone, which its solid could only undercut).
    int darkest = -1;
    for (int c = 0; c < static_cast<int>(lone.size()); ++c)
        if (!std::isnan(lone[c].lightness) &&
            (darkest < 0 || lone[c].lightness < lone[darkest].lightness))
            darkest = c;
    if (named.Decides() && named.lightness > lone[darkest].lightness + kLoneBlackMargin)
    {
        const auto patch = [whose](int channel, const LonePatch& p)
        {
            return p.solid ? KvString::printf("the %s's solid of channel %d alone", whose, channel)
                           : KvString::printf("the %s's darkest patch of channel %d alone (%.4g, "
                                              "no solid alone on the %s)",
                                              whose, channel, p.amount, whose);
        };
        refuse(KvString::printf("%s measures L* %.2f and %s L* %.2f; the black would print in "
                                "another ink",
                                patch(black, named).c_str(), named.lightness,
                                patch(darkest, lone[darkest]).c_str(), lone[darkest].lightness));
    }
    if (!named.Decides())
        refuse(shown(black, named) + ", so nothing tells that it prints as black");
    for (int c = 0; c < static_cast<int>(lone.size()); ++c)
        if (c != black && !lone[c].Decides())
            refuse(shown(c, lone[c]) +
                   KvString::printf(", so nothing tells that channel %d prints darker", black));
}
// Hue angles (CIE Lab h_ab, in degrees) of cyan, magenta and yellow: the solid alone of each
// chromatic ink lies nearest the angle of its own ink.
constexpr double kInkHue[3] = {230.0, 350.0, 95.0};
constexpr const char* kInkName[3] = {"cyan", "magenta", "yellow"};
// Chroma below which an ink alone shows no hue to tell which ink it is.
constexpr double kLeastInkChroma = 15.0;

// The channel order given for a device of four inks or more, each ink's device channel
// (ink i on channel named[i]); empty with no order, "Auto" (found from the solids
// themselves), the identity, or an order naming a channel the device lacks.
std::vector<int> GivenInkChannels(QuillProfiler& profiler, int inks)
{
    const KvString text = profiler.GetOption("ChannelOrder", KvString(), false);
    if (text.isEmpty() || text.cmpIgnoreCase("Auto") == 0 || inks < 4) return {};
    KvSmartPtr<KvChannelOrderTrafo> order(profiler.NewChannelOrderTrafo(), true);
    if (order.IsNull()) return {};
    std::vector<int> named(inks);
    bool identity = true;
    for (int i = 0; i < inks; ++i)
    {
        named[i] = i < order->GetCount() ? order->GetEntry(i) : i;
        if (named[i] < 0 || named[i] >= inks) return {};
        identity = identity && named[i] == i;
    }
    if (identity) return {};
    return named;
}

// A "ChannelOrder" names where each ink lies; the black generation builds on that claim
// whatever else is asked. device, measured: the solids (a chart, or the destination's
// solids and their colours), whose: what shows them. The channel the order names as black
// is held to the rule above (the darkest ink alone, every channel shown alone near its
// solid); each channel it names cyan, magenta or yellow must show its solid alone with a
// chroma of at least kLeastInkChroma and a hue angle nearer that ink's kInkHue than the
// other two (the three named channels differ, so each hue is taken once). Else error 3
// naming the order and the solid that contradicts it.
void RefuseOrderAgainstSolids(QuillProfiler& profiler, const KvMatrix& device,
                              const KvMatrix& measured, const char* whose)
{
    const unsigned long type = device.GetType();
    if (!KvColorType::IsInkSpace(type) || type == 'RGB ') return;
    const std::vector<int> named = GivenInkChannels(profiler, device.Height());
    if (named.empty()) return;
    const std::vector<LonePatch> lone = LoneSolidLightness(device, measured);
    if (lone.size() != named.size()) return;
    RefuseOrderedBlackThatIsNotBlack(profiler, named[3], device, measured, KvString(), "",
                                     whose);
    const KvString order = profiler.GetOption("ChannelOrder", KvString(), false);
    for (int ink = 0; ink < 3; ++ink)
    {
        const int c = named[ink];
        const LonePatch& p = lone[c];
        const double chroma = std::hypot(p.a, p.b);
        double hue = std::atan2(p.b, p.a) * 57.29577951308232; // degrees
        if (hue < 0.0) hue += 360.0;
        int nearest = 0;
        double apart[3];
        for (int k = 0; k < 3; ++k)
        {
            const double d = std::fabs(hue - kInkHue[k]);
            apart[k] = std::min(d, 360.0 - d);
            if (apart[k] < apart[nearest]) nearest = k;
        }
        if (chroma >= kLeastInkChroma && nearest == ink) continue;
        const KvString seen = KvString::printf(
            "the %s shows channel %d alone (%.4g) at Lab %.2f %.2f %.2f, chroma %.2f, hue "
            "angle %.1f",
            whose, c, p.amount, p.lightness, p.a, p.b, chroma, hue);
        const KvString why =
            chroma < kLeastInkChroma
                ? KvString::printf("it shows no hue (chroma below %.0f)", kLeastInkChroma)
                : KvString::printf("its hue is nearest %s's %.0f, not %s's %.0f",
                                   kInkName[nearest], kInkHue[nearest], kInkName[ink],
                                   kInkHue[ink]);
        throw KvError(3,
                      KvString::printf("\"ChannelOrder\" %s names channel %d as %s, but %s: %s; "
                                       "the separation would print %s in another ink",
                                       order.c_str(), c, kInkName[ink], seen.c_str(), why.c_str(),
                                       kInkName[ink])
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
}

// The solids of a device alone (device values in its own channel order) and their colours
// through the device's transform.
std::pair<KvMatrix, KvMatrix> SolidsThrough(KvTrafo& destination)
{
    const unsigned long type = destination.GetSrcType();
    const int inks = KvColorType::GetDim(type);
    KvMatrix solids(inks, inks, type);
    for (int c = 0; c < inks; ++c)
        solids.SetColVector(c, GetPrimaryColor(type, c));
    KvMatrix measured = destination.TransformMatrix(solids, nullptr);
    return {solids, measured};
}
} // namespace

KvOutputRange KvEffectiveOutputRange(QuillProfiler& profiler, unsigned long type, int inks,
                                     bool clips)
{
    KvOutputRange range;
    if (type != 0)
    {
        if (!KvColorType::IsInkSpace(type) || type == 'RGB ') return range;
        inks = KvColorType::GetDim(type);
    }
    else if (inks == 0)
        inks = 4;
    if (inks < 4) return range;
    range.most = KvVector(inks);
    range.least = KvVector(inks);
    for (int c = 0; c < inks; ++c)
    {
        range.most[c] = 100.0;
        range.least[c] = 0.0;
    }
    range.black = 3;
    KvSmartPtr<KvChannelOrderTrafo> order(profiler.NewChannelOrderTrafo(), true);
    if (!order.IsNull() && order->GetCount() > 3) range.black = order->GetEntry(3);
    if (range.black < 0 || range.black >= inks)
    {
        range.black = -1;
        return range;
    }
    const auto held = [&](const char* key, double most)
    {
        if (!(most < range.most[range.black])) return;
        range.most[range.black] = most;
        range.blackKey = key;
        range.blackBy =
            std::string("\"") + key + "\" " + profiler.GetOption(key, KvString(), false).c_str();
    };
    KvVector inkMax;
    inkMax.SetString(profiler.GetOption("InkMax", KvString(), false));
    if (inkMax.GetDim() >= 4) held("InkMax", std::clamp(inkMax[3], 0.0, 100.0));
    if (!clips) return range;

    // The output clipping curves as step 3 of the edits makes them, read at no ink and at
    // their top.
    const KvVector minOut = VectorOption(profiler, "ClipMinOutValues");
    const KvVector maxOut = VectorOption(profiler, "ClipMaxOutValues");
    if (minOut.GetDim() == 0 && maxOut.GetDim() == 0) return range;
    long mode = profiler.GetIntegerOption("ClipOutValuesMode", "0", false);
    if ((mode & kFloorPaperEnd) != 0) mode |= kFirstPointZero;
    KvSmartPtr<KvColorLinearization> curves(
        NewClippingLinearization(KvColorType::Dim2InkSpace(inks), minOut, maxOut, mode), true);
    double highestFloor = 0.0;
    for (int c = 0; c < inks && c < curves->GetDim(); ++c)
    {
        const KvVector v = curves->GetCurve(c).GetInterpolationCurve();
        if (v.GetDim() < 1) continue;
        range.least[c] = std::clamp(v[0] * 100.0, 0.0, 100.0);
        if (c == range.black)
            held("ClipMaxOutValues", std::clamp(v.Max() * 100.0, 0.0, 100.0));
        else
            range.most[c] = std::min(range.most[c], std::clamp(v.Max() * 100.0, 0.0, 100.0));
        if (c != range.black && range.least[c] > highestFloor)
        {
            highestFloor = range.least[c];
            range.floorChannel = c;
        }
    }
    if (range.floorChannel >= 0)
        range.floorBy = std::string("\"ClipMinOutValues\" ") +
                        profiler.GetOption("ClipMinOutValues", KvString(), false).c_str();
    return range;
}

void KvRefuseBlackPromisesOutOfRange(QuillProfiler& profiler, unsigned long type, int inks,
                                     const KvMatrix* device, const KvMatrix* measured)
{
    if (profiler.GetOption("ProfileType", "Printer", true) != "Printer") return;
    const long exceptions = profiler.GetIntegerOption("Exceptions", KvString(), false);
    const bool pure = (exceptions & KvFilterLabGrayToPureBlack::kPureBlack) != 0;
    const bool greys = (exceptions & KvFilterLabGrayToPureBlack::kLinearizeGray) != 0;
    if (!pure && !greys) return;
    const KvOutputRange range = KvEffectiveOutputRange(profiler, type, inks);
    if (range.black < 0) return;
    const KvString asked = profiler.GetOption("Exceptions", KvString(), false);
    if (pure && range.BlackHeld())
        throw KvError(3,
                      KvString::printf("\"Exceptions\" %s with %s: the pure black is the "
                                       "black ink alone, which \"%s\" holds to %.2f; the "
                                       "profile's black would print lighter than its dark greys",
                                       asked.c_str(), range.blackBy.c_str(), range.blackKey.c_str(),
                                       range.Black())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    if (!range.floorBy.empty())
        throw KvError(3,
                      KvString::printf("\"Exceptions\" %s with %s: %s the black ink alone, "
                                       "but the floor puts %.2f of channel %d under no ink, so "
                                       "no colour would be black alone",
                                       asked.c_str(), range.floorBy.c_str(),
                                       pure ? "the pure black is" : "greys are kept as",
                                       range.least[range.floorChannel], range.floorChannel)
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    // The black ink alone goes on the channel the order names as black: the chart must show
    // that channel's solid as its darkest, or every grey would print in another ink.
    if (device == nullptr || measured == nullptr) return;
    RefuseOrderedBlackThatIsNotBlack(profiler, range.black, *device, *measured,
                                     "\"Exceptions\" " + asked,
                                     pure ? "the pure black is" : "greys are kept as", "chart");
}

namespace
{
// The most black alone a "Range" line of an exception list keeps (the rest of the line
// after "Range" and its first type word): a box of CMYK colours from one corner to the
// other, each colour within it kept as the list keeps its colours. The box holds black
// alone where no ink but black is needed inside it (each of cyan, magenta and yellow may
// be 0 between the corners) and black reaches above 0; -1 otherwise, or for a line the
// exception reads as no box.
double RangeBlackAlone(std::istringstream& line, const std::string& firstType)
{
    std::string word, secondType;
    double low[4], high[4];
    for (double& v : low)
    {
        if (!(line >> word)) return -1.0;
        v = KvString(word.c_str()).atof();
    }
    if (!(line >> secondType)) return -1.0;
    for (double& v : high)
    {
        if (!(line >> word)) return -1.0;
        v = KvString(word.c_str()).atof();
    }
    if (KvString(firstType.c_str()).cmpIgnoreCase("CMYK") != 0 ||
        KvString(secondType.c_str()).cmpIgnoreCase("CMYK") != 0)
        return -1.0;
    for (int c = 0; c < 3; ++c)
        if (!(std::min(low[c], high[c]) <= 0.0 && std::max(low[c], high[c]) >= 0.0)) return -1.0;
    const double black = std::max(low[3], high[3]);
    return black > 0.0 ? black : -1.0;
}
} // namespace

double KvListedBlackAlone(const KvString& list)
{
    double most = -1.0;
    const char* s = list.c_str();
    const long length = list.length();
    long pos = 0;
    while (pos < length)
    {
        const long start = pos;
        while (pos < length && s[pos] != '\n' && s[pos] != '\r')
            ++pos;
        std::istringstream line(std::string(s + start, s + pos));
        if (pos < length) ++pos;
        std::string word, name;
        if (!(line >> word >> name)) continue;
        if (KvString(word.c_str()).cmpIgnoreCase("Range") == 0)
        {
            most = std::max(most, RangeBlackAlone(line, name));
            continue;
        }
        if (KvString(word.c_str()).cmpIgnoreCase("Spot") != 0) continue;
        const unsigned long type = KvColorType::GetType(KvString(name.c_str()));
        if (!KvColorType::IsInkSpace(type) || type == 'RGB ') continue;
        const int n = KvColorType::GetDim(type);
        if (n < 4) continue;
        std::vector<double> colour;
        for (int c = 0; c < n && line >> word; ++c)
            colour.push_back(KvString(word.c_str()).atof());
        if (static_cast<int>(colour.size()) < n) continue;
        bool alone = colour[3] > 0.0;
        for (int c = 0; c < n; ++c)
            if (c != 3 && colour[c] != 0.0) alone = false;
        if (alone) most = std::max(most, colour[3]);
    }
    return most;
}

void KvRefuseLinkBlackOnAnotherInk(QuillProfiler& profiler, long used, double listed,
                                   const KvString& asked, KvTrafo& destination)
{
    using E = KvColorException;
    constexpr long kGreys = E::kLinearizeGray | E::kIgnoreGray;
    if ((used & kKvLinkKeepsBlack) == 0 && listed <= 0.0) return;
    if (profiler.GetOption("ChannelOrder", KvString(), false).isEmpty()) return;
    const unsigned long type = destination.GetSrcType();
    const KvOutputRange range = KvEffectiveOutputRange(profiler, type, 0, false);
    if (range.black < 0) return;
    const auto [solids, measured] = SolidsThrough(destination);
    const char* what = (used & kGreys) != 0          ? "greys are kept as"
                       : (used & E::kPureBlack) != 0 ? "the pure black is"
                                                     : "black is kept as";
    RefuseOrderedBlackThatIsNotBlack(profiler, range.black, solids, measured, asked, what,
                                     "destination");
}

void KvRefuseOrderAgainstChartSolids(QuillProfiler& profiler, const KvMatrix& device,
                                     const KvMatrix& measured)
{
    if (profiler.GetOption("ProfileType", "Printer", true) != "Printer") return;
    RefuseOrderAgainstSolids(profiler, device, measured, "chart");
}

void KvRefuseOrderAgainstDestinationSolids(QuillProfiler& profiler, KvTrafo& destination)
{
    const unsigned long type = destination.GetSrcType();
    if (!KvColorType::IsInkSpace(type) || type == 'RGB ' || KvColorType::GetDim(type) < 4)
        return;
    const auto [solids, measured] = SolidsThrough(destination);
    RefuseOrderAgainstSolids(profiler, solids, measured, "destination");
}

void KvRefuseEditsTheTablesCannotTake(QuillProfiler& profiler, const KvICCProfile& profile,
                                      bool tableEdits)
{
    const bool link = profile.GetDeviceClass() == 'link';
    const bool printer = profiler.GetOption("ProfileType", "Printer", false) == "Printer";
    const auto refuse = [&](const char* key, const KvString& why)
    {
        throw KvError(3,
                      KvString::printf("\"%s\" %s: %s", key,
                                       profiler.GetOption(key, KvString(), false).c_str(),
                                       why.c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    };
    // Each edit asked for, with the tables it writes.
    // missing: what the edit does, for the refusal when none of its tables is there
    // (nullptr: the edit has nothing to do then). kinds: the tables it writes are checked
    // for their kind.
    struct Edit
    {
        const char* key;
        std::vector<icTagSignature> tables;
        const char* missing;
        bool kinds = true;
    };
    std::vector<Edit> asked;
    const std::vector<icTagSignature> a2b = link ? std::vector<icTagSignature>{'A2B0'}
                                                 : std::vector<icTagSignature>(std::begin(kA2BTags),
                                                                               std::end(kA2BTags));
    const std::vector<icTagSignature> b2a = link ? std::vector<icTagSignature>{'A2B0'}
                                                 : std::vector<icTagSignature>(std::begin(kB2ATags),
                                                                               std::end(kB2ATags));
    for (const char* key : {"ClipMinInValues", "ClipMaxInValues"})
        if (VectorOption(profiler, key).GetDim() > 0) asked.push_back({key, a2b, "to clip"});
    for (const char* key : {"ClipMinOutValues", "ClipMaxOutValues"})
        if (VectorOption(profiler, key).GetDim() > 0) asked.push_back({key, b2a, "to clip"});
    const long bpc = profiler.GetIntegerOption("BPCCorrection", "0", false);
    if ((bpc & 0x1) != 0)
        asked.push_back({"BPCCorrection", {'B2A0'}, "for the black-point correction"});
    if ((bpc & 0x4) != 0)
        asked.push_back({"BPCCorrection", {'B2A2'}, "for the black-point correction"});
    // The smoothing reads any kind of table.
    for (const auto& s : kSmoothedTables)
        if (profiler.GetIntegerOption(s.key, "0", false) > 0)
            asked.push_back({s.key, {s.sig}, "to smooth", false});
    if (printer && (profiler.GetIntegerOption("Exceptions", KvString(), false) &
                    (KvFilterLabGrayToPureBlack::kPureBlack |
                     KvFilterLabGrayToPureBlack::kLinearizeGray)) != 0)
        asked.push_back({"Exceptions", b2a, nullptr});
    if (tableEdits)
    {
        static constexpr struct
        {
            const char* key;
            icTagSignature sig;
        } kTableEdits[] = {{"A2B0EditMode", 'A2B0'}, {"A2B1EditMode", 'A2B1'},
                           {"A2B2EditMode", 'A2B2'}, {"B2A0EditMode", 'B2A0'},
                           {"B2A1EditMode", 'B2A1'}, {"B2A2EditMode", 'B2A2'}};
        for (const auto& t : kTableEdits)
            if ((profiler.GetIntegerOption(t.key, "0", false) & 7) != 0)
                asked.push_back({t.key, {t.sig}, nullptr});
    }

    for (const Edit& edit : asked)
    {
        bool any = false;
        for (icTagSignature sig : edit.tables)
        {
            const KvICCTag* tag = profile.GetTag(sig, false);
            if (tag == nullptr) continue;
            any = true;
            if (edit.kinds && tag->GetType() != 'mft1' && tag->GetType() != 'mft2')
                refuse(edit.key, KvString::printf("the table %s is of the kind '%s', which the "
                                                  "edit cannot change (only 'mft1' and 'mft2' "
                                                  "tables)",
                                                  KvString().FromSig(sig).c_str(),
                                                  KvString().FromSig(tag->GetType()).c_str()));
        }
        if (edit.missing == nullptr || any) continue;
        // A profile of curves (and a matrix) with no table at all is a matrix profile; one
        // that has tables beside its curves lacks the one the edit names.
        bool tables = false;
        for (const auto* list : {&kA2BTags, &kB2ATags})
            for (icTagSignature sig : *list)
                tables = tables || profile.GetTag(sig, false) != nullptr;
        refuse(edit.key, !tables && (profile.GetTag('rTRC', false) != nullptr ||
                                     profile.GetTag('kTRC', false) != nullptr)
                                 ? KvString::printf("a matrix profile has no table %s",
                                                    edit.missing)
                                 : KvString::printf("the profile has no %s table %s",
                                                    KvString().FromSig(edit.tables[0]).c_str(),
                                                    edit.missing));
    }
}

void KvApplyProfileManipulations(QuillProfiler& profiler, KvICCProfile* profile)
{
    if (profile == nullptr) return;

    const unsigned long space = profile->GetDCS();
    const unsigned long pcs = profile->GetPCS(); // a link's output device space
    const bool link = profile->GetDeviceClass() == 'link';
    // The options of the edits that acted, to name them where the result breaks a promise
    // its builder checked.
    std::string edits;
    auto acted = [&](const char* key)
    {
        if (edits.find(key) != std::string::npos) return;
        if (!edits.empty()) edits += ", ";
        edits += std::string("\"") + key + "\" " + profiler.GetOption(key, KvString(), false).c_str();
    };

    // A clipping list of more values than the channels it clips would lose the values past
    // them: refused before any edit (the input limits clip the device values in, the output
    // limits those out, a link's output space).
    for (const char* key : {"ClipMinInValues", "ClipMaxInValues", "ClipMinOutValues",
                            "ClipMaxOutValues"})
    {
        KvString message;
        const unsigned long clips = key[7] == 'I' ? space : link ? pcs : space;
        if (KvCheckChannelList(key, VectorOption(profiler, key), clips, &message) != 0)
            throw KvError(3, message.c_str(), "KaleidonProfiler", __LINE__);
    }
    // An edit the tables cannot take would leave the profile as it was.
    KvRefuseEditsTheTablesCannotTake(profiler, *profile, false);

    // 1. Smoothing of single LUT tags.
    for (const auto& s : kSmoothedTables)
        if (profiler.GetIntegerOption(s.key, "0", false) > 0)
        {
            KvSmoothLUT(profile, s.sig, nullptr);
            acted(s.key);
        }

    // One filter serves both clipping edits.
    KvKDNFilterICCProfile filter;
    filter.SetProfile(profile, false);

    // 2. Input clipping of the A2B tables.
    const KvVector minIn = VectorOption(profiler, "ClipMinInValues");
    const KvVector maxIn = VectorOption(profiler, "ClipMaxInValues");
    if (minIn.GetDim() > 0 || maxIn.GetDim() > 0)
    {
        const long mode = profiler.GetIntegerOption("ClipInValuesMode", "0", false);
        for (const char* key : {"ClipMinInValues", "ClipMaxInValues", "ClipInValuesMode"})
            if (!profiler.GetOption(key, KvString(), false).isEmpty()) acted(key);
        filter.SetTrafo(NewClippingLinearization(space, minIn, maxIn, mode & 15), true);
        const icTagSignature* tags = link ? kLinkTags : kA2BTags;
        const int count = link ? 1 : 3;
        for (int i = 0; i < count; ++i)
            filter.FilterLutCurves(tags[i], true);
    }

    // The channel space the edits below write ink into, the tables they write, and
    // whether they moved any ink (the limits are then held again last).
    const unsigned long written = link ? pcs : space;
    const icTagSignature* const writtenTags = link ? kLinkTags : kB2ATags;
    const int writtenCount = link ? 1 : 3;
    bool inkMoved = false;
    KvVector blackHeld;

    // 3. Output clipping: minimum dot, clipping curves, total ink.
    const KvVector minOut = VectorOption(profiler, "ClipMinOutValues");
    const KvVector maxOut = VectorOption(profiler, "ClipMaxOutValues");
    if (minOut.GetDim() > 0 || maxOut.GetDim() > 0)
    {
        long mode = profiler.GetIntegerOption("ClipOutValuesMode", "0", false);
        // A linearization link's curves print each channel at most to its limit: a total
        // below their sum is refused before any work, and one at or above it has nothing to
        // hold (holding its table would fold the curves into its two-point grid).
        const bool linearization =
            profiler.GetOption("ProfileType", "Printer", true) == "LinearizationDeviceLink";
        const double totalInk =
            linearization ? 0.0 : profiler.GetNumberOption("InkTotal", "0", false);
        for (const char* key : {"ClipMinOutValues", "ClipMaxOutValues", "ClipOutValuesMode"})
            if (!profiler.GetOption(key, KvString(), false).isEmpty()) acted(key);
        const icTagSignature* tags = writtenTags;
        const int count = writtenCount;
        const unsigned long clipped = written;
        inkMoved = true;

        const bool floorAsked = (mode & (kFirstPointZero | kFloorPaperEnd)) != 0;
        // The floor is kept on the inks written, whatever a link's source is.
        const bool inkSpaces = KvColorType::IsInkSpace(written);
        // The least output of every inked channel, percent (none: empty).
        KvVector floor;
        if (minOut.GetDim() > 0 && minOut.Max() > 0.0 && inkSpaces)
        {
            floor = minOut * 100.0;
            if ((mode & kSmoothCurveBits) != 0) floor.Limit(0.0, kSmoothFloorCap);
        }
        if (floorAsked && floor.GetDim() > 0)
        {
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

        // The clipping curves bend: a mix of nodes within the total could rise above it.
        // A table where one does is held to the total with its curves folded into the grid
        // (the others keep their curves, which may carry more than the grid, as a split).
        // An ink-limit link promises its total within a rounding an ink, as a printer does.
        // Only a total the caller asked for is named (a builder stores its default).
        if (totalInk > 0.0 && profiler.AskedInkTotal() > 0.0) acted("InkTotal");
        // A device link asked for a total promises it as the ink-limit link does.
        const KvString kind = profiler.GetOption("ProfileType", "Printer", true);
        const bool perInk = kind == "InkLimitDeviceLink" ||
                            (kind == "DeviceLink" && profiler.AskedInkTotal() > 0.0);
        if (totalInk > 0.0)
            for (int i = 0; i < count; ++i)
            {
                KvLimitTACLUT(profile, tags[i], totalInk, nullptr);
                // A least output is kept with the total: the limit above cut inked
                // channels below it, so the table is held again with its floors. A link
                // lifts every mix to them too (its total between the nodes is proven with
                // each unused channel at its floor); a printer table keeps them at its
                // nodes, with straight curves.
                if (KvColorType::IsInkSpace(clipped))
                {
                    ClipNodesToCurveTop(*profile, tags[i]);
                    if (floor.GetDim() > 0 ||
                        !QuillTableKeepsTotalBetweenNodes(*profile, tags[i], totalInk, perInk))
                        QuillKeepTableTotal(*profile, tags[i], totalInk, floor,
                                            profile->GetDeviceClass() == 'link');
                }
                // An RGB ink-limit link's values stand for inks: its total is held on the
                // clipped table, the curves folded into the grid.
                else if (clipped == 'RGB ' && kind == "InkLimitDeviceLink")
                    QuillKeepTableTotal(*profile, tags[i], totalInk);
            }
        // A count or two of ink a node keeps under the least output (the curves' step
        // lifts it only part of the way) is stored as none.
        if (floorAsked && floor.GetDim() > 0 && link)
            for (int i = 0; i < count; ++i)
                QuillZeroInkUnderFloor(*profile, tags[i], floor);
    }

    // 4. Black-point correction: bit 0 perceptual, bit 2 saturation.
    const long bpc = profiler.GetIntegerOption("BPCCorrection", "0", false);
    if ((bpc & 0x1) != 0) KvCorrectForBlackPointAdobe(profile, 0);
    if ((bpc & 0x4) != 0) KvCorrectForBlackPointAdobe(profile, 2);
    if ((bpc & 0x5) != 0) acted("BPCCorrection");

    // 5. Pure black, for printer profiles only ("Printer" exactly, with case).
    if (profiler.GetOption("ProfileType", "Printer", true) == "Printer")
    {
        const long exceptions = profiler.GetIntegerOption("Exceptions", KvString(), false);
        if ((exceptions & (KvFilterLabGrayToPureBlack::kPureBlack |
                           KvFilterLabGrayToPureBlack::kLinearizeGray)) != 0)
        {
            KvRefuseBlackPromisesOutOfRange(profiler, space, 0);
            const KvOutputRange range = KvEffectiveOutputRange(profiler, space, 0);
            KvFilterLabGrayToPureBlack pureBlack;
            pureBlack.SetProfile(profile, false);
            const int blackChannel = KeepBlackWithinRange(pureBlack, range);
            pureBlack.DoFilterLutLut(exceptions, nullptr);
            acted("Exceptions");
            // The grey nodes the filter writes interpolate black between its levels, a
            // little past the black held (80.09 at 80), and a table whose curves were folded
            // into its grid no longer clips what the filter writes: the black is held last.
            const int inks = KvColorType::GetDim(space);
            inkMoved = true;
            if (blackChannel >= 0 && blackChannel < inks && range.BlackHeld())
            {
                blackHeld = KvVector(inks, space);
                for (int c = 0; c < inks; ++c)
                    blackHeld[c] = c == blackChannel ? range.Black() : 100.0;
            }
        }
    }

    // Every channel limit promised (and the black held) is held last, after every edit
    // that moved ink, on every road through them. Holding a limit only takes ink away from
    // one channel, at its output curve, the table's last stage: a total, the output maxima
    // and the inks kept at 0 that the edits held stay held, at the nodes and between them,
    // and so does a least output within the limit (one above a limit is refused before
    // the work). An 'RGB ' table holds the limits of the inks its values stand for.
    if (inkMoved && (KvColorType::IsInkSpace(written) || written == 'RGB '))
    {
        const int inks = KvColorType::GetDim(written);
        KvVector limits = QuillKeptChannelLimits(inks);
        if (blackHeld.GetDim() == inks)
        {
            if (limits.GetDim() != inks) limits = blackHeld;
            for (int c = 0; c < inks; ++c)
                limits[c] = std::min(limits[c], blackHeld[c]);
        }
        if (limits.GetDim() == inks && limits.Min() < 100.0)
            for (int i = 0; i < writtenCount; ++i)
                QuillKeepTableChannelLimits(*profile, writtenTags[i], limits);
    }

    // 6. The result keeps what its builder promised, or the edit that broke it is named.
    if (!edits.empty()) QuillCheckPromisesAgain(*profile, edits);
}
