// The "InkLimitDeviceLink" and "InkSplitDeviceLink" profile kinds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Kaleidon/KvICCDeviceProfileLink.h"
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace
{
// Points per channel at which an ink-split link is checked (its curves have 256 entries).
constexpr int kSplitWalkPoints = 17;

// An "InkSplitCurves" record as read, "Auto" for the values found from the model.
KvString RecordText(const QuillInkSplitCurve& r)
{
    KvString text = KvString::printf("%d %d", r.src, r.dst);
    for (double v : {r.a, r.b, r.c, r.d})
        text += v < 0 ? KvString(" Auto") : KvString::printf(" %g", v);
    return text;
}
// Steps of the neutral ramp an ink-limit link is walked on, and how much further a
// channel may fall with the black point asked for than with the black the limits give
// the full neutral (in percent of ink). The limiter's own total and grey balance move one
// ink of the darkest neutrals back a little with any black (2.4 % at a total of 300 with
// the default black, as its rule of the total has it); more than 1 % ink (about 1 L*, as
// a printed ramp may lighten) beyond that is the black point's.
constexpr int kNeutralSteps = 100;
constexpr double kNeutralFall = 1.0;

// The deepest fall of each channel along the neutral ramp of a link: the highest ink
// before it and where, the lowest after it and where.
struct NeutralFall
{
    double peak = -1.0, peakAt = 0.0, from = 0.0, fromAt = 0.0, to = 0.0, toAt = 0.0;
    double Depth() const { return from - to; }
};

std::vector<NeutralFall> NeutralFalls(KvColorTrafo& link, unsigned long type)
{
    const bool rgb = type == 'RGB ';
    const int n = KvColorType::GetDim(type);
    std::vector<NeutralFall> falls(static_cast<size_t>(n));
    for (int step = 0; step <= kNeutralSteps; ++step)
    {
        const double t = 100.0 * step / kNeutralSteps;
        KvVector in(n, type);
        for (int c = 0; c < n; ++c)
            in[c] = rgb ? 255.0 * (1.0 - t / 100.0) : t;
        const KvVector out = link.Transform(in);
        for (int c = 0; c < n; ++c)
        {
            const double ink = rgb ? 100.0 * (1.0 - out[c] / 255.0) : out[c];
            NeutralFall& f = falls[static_cast<size_t>(c)];
            if (ink > f.peak)
            {
                f.peak = ink;
                f.peakAt = t;
            }
            else if (f.peak - ink > f.Depth())
            {
                f.from = f.peak;
                f.fromAt = f.peakAt;
                f.to = ink;
                f.toAt = t;
            }
        }
    }
    return falls;
}

// "InkMax" is the device black of the link, the most ink it gives: toward it the limiter
// draws the colours near full ink. A black point below the ink the limits give the
// neutrals near it turns the neutral ramp back (80 % of every ink to 72.6 %, 100 % to
// 50 %): refused, naming the options, before the link is built. reference is the same
// link with the black the limits give.
void CheckNeutralRampRises(KvColorTrafo& link, KvColorTrafo& reference, unsigned long type,
                           const KvString& black)
{
    const std::vector<NeutralFall> falls = NeutralFalls(link, type);
    const std::vector<NeutralFall> own = NeutralFalls(reference, type);
    for (size_t c = 0; c < falls.size(); ++c)
    {
        const NeutralFall& f = falls[c];
        if (f.Depth() <= own[c].Depth() + kNeutralFall) continue;
        throw KvError(3,
                      KvString::printf("InkMax, InkLimitChannel and InkTotal: the black point "
                                       "\"%s\" lies below the ink the limits give the "
                                       "neutrals near it: %s of the neutral ramp falls "
                                       "from %.1f %% at %g %% to %.1f %% at %g %%",
                                       KvEchoText(black.c_str(), 100).c_str(),
                                       KvColorType::ChannelText(type, static_cast<int>(c)).c_str(),
                                       f.from, f.fromAt, f.to, f.toAt)
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
}

// log2 of the terms an ink-limit link's table may cost at most (nodes x 2^channels): the
// limiter blends at a node the 2^f corners of the f channels strictly between 0 and 100 %,
// all of them only where every channel is (a table of 2 points a channel reads each
// node's own corner).
constexpr int kInkLinkWorkBits = 30;

double GridNodes(long points, int channels)
{
    return std::pow(static_cast<double>(points), channels);
}

} // namespace

double QuillInkLinkMostNodes(int channels)
{
    return std::ldexp(1.0, kInkLinkWorkBits - std::clamp(channels, 1, 15));
}

int QuillInkLimitLinkGrid(int channels, int preset, long asked)
{
    const double most = QuillInkLinkMostNodes(channels);
    if (asked >= 2)
    {
        if (GridNodes(asked, channels) > most)
            throw KvError(3,
                          KvString::printf("GridA2B0: %ld points on the %d channels of an "
                                           "ink-limit link are %.0f table nodes, more than the "
                                           "%.0f it holds on %d channels",
                                           asked, channels, GridNodes(asked, channels), most,
                                           channels)
                              .c_str(),
                          "KaleidonProfiler", __LINE__);
        return static_cast<int>(asked);
    }
    int g = std::max(preset, 2);
    while (g > 2 && GridNodes(g, channels) > most)
        --g;
    return g;
}

// Steps 2 to 4 of an ink-limit link and its neutral ramp held against its black point:
// options alone, so also checked before any work.
void QuillProfiler::InkLimitLinkParts(QuillInkLimitParts& parts)
{
    // 2. "clip" exactly: the clipping limiter; anything else scales. The second is the
    // same limiter with the black the limits give, to hold the black point against.
    const bool clip = GetOption("InkLimitMode", "0", false) == "clip";
    KvSmartPtr<KvInkLimitTrafo> limiter, ownBlack;
    for (KvSmartPtr<KvInkLimitTrafo>* l : {&limiter, &ownBlack})
        if (clip)
            l->Set(new KvInkLimitTrafo(400.0, KvVector()), true);
        else
            l->Set(new KvScaledInkLimitTrafo(400.0), true);

    // 3.
    parts.limits = GetNumbersOption("InkLimitChannel", "100 100 100 100", true);
    const KvVector& limits = parts.limits;
    limiter->SetInkLimits(limits);
    ownBlack->SetInkLimits(limits);
    // A total of 0 or less would leave no ink at all; the limiter would quietly read it as
    // 200, which is not what was asked: refused.
    parts.total = GetNumberOption("InkTotal", "400", true);
    const double total = parts.total;
    if (!(total > 0.0))
        throw KvError(3, "\"InkTotal\" of an ink-limit link must be above 0", "KaleidonProfiler",
                      0);
    limiter->SetTotalInk(total);
    ownBlack->SetTotalInk(total);
    const KvVector black = GetNumbersOption("InkMax", "100 100 100 100", true);
    limiter->SetBlack(black);

    // 4. Working type. An RGB link has three channels: a list of limits of another length
    // (one limit is every channel's) would lose the limits that do not fit; limits of 100
    // ask for nothing.
    const bool rgb = GetIntegerOption("InkLimitRGB", "0", false) != 0;
    if (rgb && limits.GetDim() != 1 && limits.GetDim() != 3 && limits.Min() < 100.0)
        throw KvError(3,
                      KvString::printf("\"InkLimitChannel\" %s: %d limits, \"InkLimitRGB\" 1 "
                                       "makes a link of 3 RGB channels (one limit, or one a "
                                       "channel)",
                                       GetOption("InkLimitChannel", "", false).c_str(),
                                       limits.GetDim())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    parts.type = rgb ? 'RGB ' : KvColorType::Dim2InkSpace(limits.GetDim());
    const unsigned long type = parts.type;
    // The link keeps the paper, as the other ink links do: an input clip that moves it is
    // refused before the work; an output clip of the paper end without a mode that pins
    // it prints its least dot on the paper, as asked.
    QuillRefuseClipsOfPaper(*this, type, type, "ink-limit link", false);
    // The black point is one value a channel of that type as well: a value past them
    // would be dropped.
    KvString message;
    if (KvCheckChannelList("InkMax", black, type, &message) != 0)
        throw KvError(3,
                      (message + (rgb ? " (\"InkLimitRGB\" 1 makes a link of 3 RGB channels)"
                                      : " (the link's channels are those of \"InkLimitChannel\")"))
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    limiter->Setup(type);
    ownBlack->Setup(type);

    // The link promises the limits asked for: single inks and the total (below 100 too,
    // where the limiter itself stops at 100) hold at every colour, also where the
    // limiter blends toward its black point.
    parts.kept.Set(QuillNewKeptInkLimits(limiter.Get(), limits, total, type), true);
    KvSmartPtr<KvColorTrafo> keptOwn(QuillNewKeptInkLimits(ownBlack.Get(), limits, total, type),
                                     true);
    CheckNeutralRampRises(*parts.kept, *keptOwn, type, GetOption("InkMax", "", false));
}

void QuillProfiler::CalcInkLimitDeviceLinkProfile(KvProgress* progress)
{
    // 1.
    KvICCDeviceProfileLink link;
    KvSubProgress sub(progress, 0.0, 1.0);
    SetStandardTags(link);
    link.AddSequenceDescTag();

    QuillInkLimitParts parts;
    InkLimitLinkParts(parts);
    const KvVector& limits = parts.limits;
    const double total = parts.total;
    const unsigned long type = parts.type;
    KvColorTrafo* kept = parts.kept.Get();

    // 5., 6.
    int g = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes(type, g, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);
    g = QuillInkLimitLinkGrid(KvColorType::GetDim(type), g,
                              GetIntegerOption("GridA2B0", "0", false));
    link.Fill(kept, 256, 256, g, false, &sub);
    QuillCheckInkPromise(link, limits, total, "the ink-limit link keeps its ink limits");
    if (!QuillClipsMovePaper(*this, type, type))
        QuillCheckPaperPromise(link, "the ink-limit link keeps the paper");
    mProfile = link;
}

QuillClippedTop QuillProfiler::ClippedTop(const KvVector& limits, int channels)
{
    const auto numbers = [&](const char* key)
    {
        return GetOption(key, KvString(), false).isEmpty()
                   ? KvVector()
                   : GetNumbersOption(key, KvString(), false);
    };
    return QuillClippedTopOf(numbers("ClipMaxOutValues"),
                             GetIntegerOption("ClipOutValuesMode", "0", false),
                             numbers("ClipMaxInValues"), limits, channels);
}

void QuillProfiler::CalcInkSplitDeviceLinkProfile(KvProgress* progress)
{
    // The split keeps the paper, as the linearization link does: an input clip that
    // lifts it is refused before the work (its sources are inks).
    QuillRefuseClipsOfPaper(*this, 'CMYK', 'CMYK', "ink-split link", false);

    // 1.
    KvSmartPtr<KvInkSplitTrafo> split(new KvInkSplitTrafo(), true);
    KvICCProfileAuto profile;
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);

    // 2. The data model, when the data make one.
    KvSmartPtr<KvTrafo> model;
    if (mDCSData.Width() > 0 && mPCSData.Width() == mDCSData.Width() &&
        KvColorType::IsColorSpace(mPCSData.GetType()))
    {
        KvMatrix d = mDCSData, p = mPCSData, adaptation;
        ProcessDataOptions(d, p, adaptation, nullptr);
        model.Set(NewColorInterpolationTrafo(d, p, 0x200, 0, nullptr), true);
    }

    // The channel limits hold only through the source linearization, which reads the data.
    QuillRefuseUnkeptChannelLimits(
        GetOption("InkLimitChannel", "", false).c_str(),
        !model.IsNull() && GetIntegerOption("InkSplitLinearization", "", false) != 0,
        "InkSplitDeviceLink",
        "their linearization (\"InkSplitLinearization\" with measurement data)");

    // 3. Channels and curves; the texts are read in full before the split changes.
    const bool preserve = GetIntegerOption("InkSplitPreserveChannels", "1", true) != 0;
    const KvString channels = GetOption("InkSplitChannels", "", false);
    if (channels == "Auto")
    {
        const unsigned long srcType = KvColorType::GetType(GetOption("SrcSpace", "CMYK", true));
        if (model.IsNull())
            throw KvError(20, "automatic ink split without measurement data", "KaleidonProfiler",
                          0);
        split->Init(KvColorType::GetDim(srcType), model->GetSrcDim(), preserve);
        split->AutoSplitChannels(model.Get(), -1, -1, -1);
    }
    else
    {
        const QuillInkSplitChannels c = QuillParseInkSplitChannels(channels);
        const std::vector<QuillInkSplitCurve> curves =
            QuillParseInkSplitCurves(GetOption("InkSplitCurves", "", false));
        // Both channels of a record are destination channels of the split; a record with
        // "Auto" values reads the model at them, so they are channels the model has too.
        const int modelChannels = model.IsNull() ? 0 : model->GetSrcDim();
        for (const QuillInkSplitCurve& r : curves)
        {
            const bool fromModel = r.a < 0 || r.b < 0 || r.c < 0 || r.d < 0;
            if (fromModel && model.IsNull())
                throw KvError(3, "ink-split curves from a model need measurement data",
                              "KaleidonProfiler", 0);
            const char* problem = nullptr;
            if (std::max(r.src, r.dst) >= c.dst)
                problem = "names a channel the split does not have";
            else if (fromModel && std::max(r.src, r.dst) >= modelChannels)
                problem = "names a channel the measurement data do not have";
            if (problem != nullptr)
                throw KvError(3,
                              KvString::printf("\"InkSplitCurves\" record %s: %s (%d destination "
                                               "channels, %d in the data)",
                                               RecordText(r).c_str(), problem, c.dst,
                                               modelChannels)
                                  .c_str(),
                              "KaleidonProfiler", 0);
        }
        split->Init(c.src, c.dst, preserve);
        for (size_t i = 0; i < c.pairs.size(); i += 2)
            split->CopyChannel(c.pairs[i], c.pairs[i + 1], 1);
        if (mDCS2PCSTrafo != nullptr)
            split->SetDstCurves(NewCurveTrafoToLinearization(mDCS2PCSTrafo), true);
        for (const QuillInkSplitCurve& r : curves)
        {
            if (r.a < 0 || r.b < 0 || r.c < 0 || r.d < 0)
            {
                // A record of one channel shapes that channel's curve among the others;
                // without curves yet, the others start as they are (as for explicit values).
                if (r.src == r.dst && split->GetDstCurves() == nullptr)
                    split->SetDstCurves(new KvColorLinearization(split->GetDstType(0)), true);
                split->CalcSplitCurves(model.Get(), r.src, r.dst, r.b, r.c, r.d);
            }
            else
            {
                try
                {
                    split->CalcDstCurves(r.src, r.dst, r.a, r.b, r.c, r.d);
                }
                catch (const KvError& e)
                {
                    if (e.GetErr() != 3) throw;
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "\"InkSplitCurves\" record %d %d %g %g %g %g: the start must "
                                  "lie below the maximum, every value within 0 .. 100",
                                  r.src, r.dst, r.a, r.b, r.c, r.d);
                    throw KvError(3, text, "KaleidonProfiler", 0);
                }
            }
        }
        // The curves of the records as asked: a dark ink that rises to its maximum, a
        // light ink within its own.
        QuillCheckSplitCurves(*split, curves);
    }

    // 4. Source linearization from the model; it keeps the channel limits it is given.
    KvVector keptLimits;
    if (!model.IsNull() && GetIntegerOption("InkSplitLinearization", "", false) != 0)
    {
        // The linearization reads the split's destination values through the model: the
        // data must measure those channels (a 4-to-6 split on four-colour data cannot).
        if (model->GetSrcDim() != split->GetDstDim(0))
            throw KvError(3,
                          KvString::printf("\"InkSplitLinearization\" needs measurement data "
                                           "of the split's %d destination channels, the data "
                                           "have %d",
                                           split->GetDstDim(0), model->GetSrcDim())
                              .c_str(),
                          "KaleidonProfiler", 0);
        KvVector limits = GetNumbersOption("InkLimitChannel", "100 100 100 100", true);
        limits.SetType(KvColorType::Dim2InkSpace(limits.GetDim()));
        // The limits scale the split's outputs (a cut would print the limit over the top
        // of the ramp); the linearization then spreads the scaled split over the full input.
        split->SetDstLimits(limits);
        KvVector full(split->GetSrcDim(), KvColorType::Dim2InkSpace(split->GetSrcDim()));
        for (int i = 0; i < full.GetDim(); ++i)
            full[i] = 100.0;
        split->CalcSrcLinearization(model.Get(), full);
        keptLimits = limits;
    }

    // 5.-7.
    SetStandardTags(profile);
    split->AppendToTrafo(chain.Get());
    profile.Fill(chain.Get(), 2, 256, 256, progress);
    // The linearization's curves are smooth fits that may pass a limit by a hair (50.018
    // for 50): the limits are kept as the table's last step.
    QuillKeepTableChannelLimits(profile, 'A2B0', keptLimits);
    QuillCheckSplitLimitsReached(profile, keptLimits, ClippedTop(keptLimits, split->GetDstDim(0)));
    if (!model.IsNull()) AddColorantTableTag(profile, nullptr, model.Get(), true);
    // Every destination ink within 0 .. 100. The split lives in the table's curves (the
    // table itself has two points a channel), and a light ink's curve rises and falls
    // between the corners: walk the curves.
    QuillCheckInkPromise(profile, keptLimits, -1.0, "the ink-split link keeps its ink limits",
                         kSplitWalkPoints);
    if (!QuillClipsMovePaper(*this, profile.GetDCS(), profile.GetPCS()))
        QuillCheckPaperPromise(profile, "the ink-split link keeps the paper");
    // The split itself reads no total; a positive one the caller gave holds all the same (a
    // default an earlier link stored is none). A split whose inks pass it cannot be made
    // with it: that is the caller's pair of options, refused by name, not a failure here.
    const double asked = AskedInkTotal();
    if (asked > 0.0)
    {
        // The output edits (a soft clip above 100 % lifts every ink) may pass the total the
        // split met: the table carries the split in its curves over a grid of two points, so
        // the total cannot be held on it by folding the curves into the grid. The check
        // after the edits refuses such a pair of options by name.
        KvString edits;
        for (const char* key :
             {"ClipMinOutValues", "ClipMaxOutValues", "ClipOutValuesMode", "BPCCorrection"})
        {
            const KvString value = GetOption(key, KvString(), false);
            if (value.isEmpty()) continue;
            if (!edits.isEmpty()) edits += ", ";
            edits += KvString::printf("\"%s\" %s", key, value.c_str());
        }
        QuillKeepPromise(
            [=](const KvICCProfile& edited)
            {
                QuillPromiseRecord own; // this check alone answers for the total
                try
                {
                    QuillCheckInkPromise(edited, keptLimits, asked,
                                         "the ink-split link keeps its ink limits",
                                         kSplitWalkPoints);
                }
                catch (const KvError& e)
                {
                    if (e.GetErr() != 2) throw;
                    const std::string text = e.GetMessage() != nullptr ? e.GetMessage() : "";
                    const size_t at = text.find("the total is");
                    throw KvError(
                        3,
                        KvString::printf("\"InkTotal\" %g with %s: an ink split keeps "
                                         "no total of its own, and these edits lift "
                                         "its inks past it (%s); leave one out or "
                                         "limit the split's output with an ink-limit "
                                         "link",
                                         asked, edits.c_str(),
                                         at == std::string::npos ? text.c_str() : text.c_str() + at)
                            .c_str(),
                        "KaleidonProfiler", __LINE__);
                }
            });
        QuillPromiseRecord own; // checked again above, with its own answer
        try
        {
            QuillCheckInkPromise(profile, keptLimits, asked,
                                 "the ink-split link keeps its ink limits", kSplitWalkPoints);
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 2) throw;
            const std::string text = e.GetMessage() != nullptr ? e.GetMessage() : "";
            const size_t at = text.find("the total is");
            throw KvError(
                3,
                KvString::printf("\"InkTotal\" %g: an ink split keeps no total of its "
                                 "own, and the inks of this one pass it (%s); leave "
                                 "\"InkTotal\" out or limit the split's output with "
                                 "an ink-limit link",
                                 asked, at == std::string::npos ? text.c_str() : text.c_str() + at)
                    .c_str(),
                "KaleidonProfiler", __LINE__);
        }
    }
    mProfile = profile;
}
