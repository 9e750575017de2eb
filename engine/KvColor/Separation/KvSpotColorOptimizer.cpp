/*
 * Finds device values whose predicted colour comes near a target, and simplifies them by emptying
 * or filling channels as long as the colour stays within tolerance. The forward model, black point
 * and metric determine two cached inverses: one supplies a start when the caller gives none of the
 * device type, the other varies only the masked channels. Optimize repeats Optimize1 for the
 * minimum channel value; Optimize1 searches channel combinations and then sends its clips through
 * TestColor, which accepts or rejects each. Free functions apply this to spot colours and build
 * tone curves. A second class predicts overprints on a background.
 */
#include "KvColor/Separation/KvSpotColorOptimizer.h"

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvSpotColorsMgr.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvDebug.h"

namespace
{
// How often the minimum channel value may send the target through another optimization.
constexpr int kMaxMinChannelRuns = 100;

KvString Values(const KvVector& v)
{
    KvString text;
    for (int i = 0; i < v.GetDim(); ++i)
        text += KvString::printf("%.1f ", v[i]);
    return text;
}

// Restores the active mask when Optimize leaves, also by an error.
struct MaskGuard
{
    // Refers to the optimizer's own member, while saved holds the value from the moment the guard
    // was built.
    long& mask;
    long saved;
    ~MaskGuard() { mask = saved; }
};
} // namespace

SpotColorOptimizer::SpotColorOptimizer() : KvColorTrafo(0, 0)
{
    SetMode(0, 2, 0, 1, 0, false, 0);
    fSaveInfo = KvGlobalData::GetBool("SpotColorOptimizerSaveInfo", false, false);
    InitParams();
}

SpotColorOptimizer::~SpotColorOptimizer() = default;

// Both inverses have the forward model, the metric and the black point built in, so a change of
// one of these must pass through here; the next optimization builds what it needs again.
void SpotColorOptimizer::ReleaseInverses()
{
    fInverse.Set(nullptr, false);
    fChannelInverse.Set(nullptr, false);
}

// Only the metric is built into the inverses; the other settings are read during each run and
// leave the caches valid.
void SpotColorOptimizer::SetMode(long activeChannels, eKvColorDifference metric,
                                 double absTolerance, double relTolerance, int maxChannels,
                                 bool compareUnclipped, double minChannelValue)
{
    if (metric != fMetric) ReleaseInverses();
    // A positive absolute tolerance opens all channels (-1 sets every bit) and ignores the mask
    // passed in, because the search then chooses the channels itself.
    fActiveChannels = absTolerance > 0 ? -1 : activeChannels;
    fMetric = metric;
    fAbsTolerance = absTolerance;
    fRelTolerance = relTolerance;
    fMaxChannels = maxChannels;
    fCompareUnclipped = compareUnclipped;
    fMinChannelValue = minChannelValue;
}

void SpotColorOptimizer::InitParams()
{
    fClipLo = KvGlobalData::GetDouble("SpotColorOptimizerClipLo", 5.0, false);
    fClipHi = KvGlobalData::GetDouble("SpotColorOptimizerClipHi", 95.0, false);
    fBlackChannelClipLo =
        KvGlobalData::GetDouble("SpotColorOptimizerBlackChannelClipLo", 10.0, false);
    fSingleChannelClipLo =
        KvGlobalData::GetDouble("SpotColorOptimizerSingleChannelClipLo", 50.0, false);
    fSingleChannelClipHi =
        KvGlobalData::GetDouble("SpotColorOptimizerSingleChannelClipHi", 95.0, false);
}

// The types run opposite to the model: its destination (the colour) becomes the source here, its
// source (the device) the destination. A null model leaves the types as they were, and Optimize
// then fails with error 20.
void SpotColorOptimizer::SetTrafo(KvTrafo* forward, bool adopt)
{
    if (forward != fForward.Get()) ReleaseInverses();
    fForward.Set(forward, adopt);
    fBlackChannel = -1;
    fProfileDescription = KvString();
    if (forward == nullptr) return;
    int c = -1, m = -1, y = -1, k = -1;
    // Only the black channel is kept; it stays -1 if the model has none, which the clips read as
    // no channel to treat specially.
    GetTrafoToPrimaries(forward, c, m, y, k);
    fBlackChannel = k;
    SetSrcType(forward->GetDstType(forward->GetSrcType()));
    SetDstType(forward->GetSrcType());
}

void SpotColorOptimizer::SetProfile(KvICCProfile* profile, int intent)
{
    if (profile == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    double total = 0.0;
    const KvVector black = profile->CalcDCSBlackPoint(intent, &total);
    SetTrafo(KvSimpleTrafoCache::Instance()->GetDCS2PCSTrafo(profile, intent, 0, 0), true);
    SetBlackPoint(black, total);
    // Must follow SetTrafo, which clears the description.
    fProfileDescription = profile->GetDescription();
    fIntent = intent;
}

void SpotColorOptimizer::SetBlackPoint(const KvVector& blackPoint, double totalInk)
{
    if (!(blackPoint == fBlackPoint) || totalInk != fBlackPointTotalInk) ReleaseInverses();
    fBlackPoint = blackPoint;
    fBlackPointTotalInk = totalInk;
}

KvVector SpotColorOptimizer::Transform(const KvVector& target) { return Optimize(target, KvVector()); }

KvVector SpotColorOptimizer::Forward(const KvVector& deviceValues) const
{
    return fForward->Transform(deviceValues);
}

// Position of channel i within its range, 0 at the minimum and 1 at the maximum; a channel without
// a range counts as 0. It reads fMin and fMax, which Optimize1 fills, so it has no meaning before
// that.
double SpotColorOptimizer::Relative(const KvVector& v, int i) const
{
    const double range = fMax[i] - fMin[i];
    return range != 0 ? (v[i] - fMin[i]) / range : 0.0;
}

// Only bits below the model's channel count matter: mask -1 on a four-channel model gives 4.
// Without a model the count is 0.
int SpotColorOptimizer::CountActiveChannels(long activeChannels) const
{
    if (fForward.IsNull()) return 0;
    const int n = fForward->GetSrcDim();
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (KvGetBit(activeChannels, i)) ++count;
    return count;
}

void SpotColorOptimizer::SetVariableChannels(KvInvColorTrafoChannels* inverse,
                                             long activeChannels) const
{
    if (inverse == nullptr) return;
    // The inverse is reused between calls, so channels left from the previous mask have to go
    // first.
    inverse->ClearVariableChannels();
    const int n = fForward.IsNull() ? 0 : fForward->GetSrcDim();
    for (int i = 0; i < n; ++i)
        if (KvGetBit(activeChannels, i)) inverse->AddVariableChannel(i);
}

void SpotColorOptimizer::CalcInvTrafo()
{
    KvSmartPtr<KvColorSeparationBase> separation;
    // A maximum-black separation needs a black point with a black channel.
    if (fBlackPoint.GetDim() >= 4)
        separation.Set(new KvMaxKSeparation(fBlackPoint, fBlackPointTotalInk, 0), true);
    KvInvColorTrafoBuilder builder(fMetric, separation.Get(), nullptr, false);
    fInverse.Set(builder.New(fForward.Get()), true);
    if (fInverse.IsNull()) throw KvError(20, nullptr, __FILE__, __LINE__);
}

// A negative metric selects the one from SetMode; other values override it for this comparison
// only.
double SpotColorOptimizer::CalcDelta(const KvVector& a, const KvVector& b, int metric) const
{
    return KvColorDifference(metric < 0 ? fMetric : metric).Delta(a, b);
}

// Two conditions: the candidate may be only a little further from the target than the reference,
// and it must stay near the reference itself. With tolerances 1.3 and 0.1 and a reference 2.0 from
// the target, the candidate must be less than 2.0 * 1.1 + 1.3 = 3.5 from the target and less than
// 2.6 + 0.2 = 2.8 from the reference. Both limits are strict, so two zero tolerances accept
// nothing.
bool SpotColorOptimizer::DeltaOK(const KvVector& target, const KvVector& reference,
                                 const KvVector& candidate)
{
    const double d1 = CalcDelta(target, reference, -1);
    const double d2 = CalcDelta(target, candidate, -1);
    if (d2 >= d1 * (1 + fRelTolerance) + fAbsTolerance) return false;
    return CalcDelta(reference, candidate, -1) < 2 * fAbsTolerance + d1 * fRelTolerance;
}

KvString SpotColorOptimizer::OutputDelta(const char* prefix, const KvVector& target,
                                         const KvVector& deviceValues)
{
    const KvVector colour = Forward(deviceValues);
    return KvString::printf("%s%s, dE76: %.02f, dE2000: %.02f, dE(%d): %.02f\n", prefix,
                            Values(deviceValues).c_str(), CalcDelta(target, colour, 2),
                            CalcDelta(target, colour, 8), fMetric,
                            CalcDelta(target, colour, -1));
}

// Adds one mask for each choice of size channels out of the active ones. Four active channels give
// 4 masks of size 1 and 6 of size 2. Sizes other than 1 to 3 are error 1, which also bounds the
// maximum channel count of SetMode at 3.
void SpotColorOptimizer::AppendActiveChannels(KvArray<long>& list, int size, long activeChannels,
                                              int channelCount) const
{
    KvArray<int> active;
    for (int i = 0; i < channelCount; ++i)
        if (KvGetBit(activeChannels, i)) active.AddBack(i);
    const int n = active.GetCount();
    switch (size)
    {
    case 1:
        for (int a = 0; a < n; ++a)
            list.AddBack(1L << active[a]);
        break;
    case 2:
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                list.AddBack((1L << active[a]) | (1L << active[b]));
        break;
    case 3:
    {
        const bool blackActive = KvGetBit(activeChannels, fBlackChannel);
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int c = b + 1; c < n; ++c)
                {
                    const int i = active[a], j = active[b], k = active[c];
                    const bool withBlack =
                        i == fBlackChannel || j == fBlackChannel || k == fBlackChannel;
                    // With black active, three neighbouring channels without black are left out:
                    // for black at 3, channels 0, 1, 2 span only 2 and are skipped, while 0, 1, 3
                    // contains black and 0, 1, 4 spans 4, so both stay.
                    if (!blackActive || withBlack || k - i > 2)
                        list.AddBack((1L << i) | (1L << j) | (1L << k));
                }
        break;
    }
    default:
        throw KvError(1, nullptr, __FILE__, __LINE__);
    }
}

// Varies only the channels in the mask, beginning at start; the others keep their start values.
// Callers rely on this to hold clipped channels at the end of their range. With no active channel
// the start comes back unchanged.
KvVector SpotColorOptimizer::DoOptimize(const KvVector& target, const KvVector& start,
                                        long activeChannels)
{
    KvVector result = start;
    if (CountActiveChannels(activeChannels) == 0) return result;
    // Built on first use and kept for the many calls of one search. Whatever is set inside this
    // block must not depend on a single call unless ReleaseInverses runs when it changes.
    if (fChannelInverse.IsNull())
    {
        KvSmartPtr<KvInvColorTrafoChannels> inverse(new KvInvColorTrafoChannels(), true);
        // The limit of 400 holds only without a black point of a device type; otherwise the black
        // point's own total ink replaces it.
        KvInkLimitTrafo* limiter = new KvInkLimitTrafo(400, KvVector());
        if (KvColorType::IsDeviceSpace(fBlackPoint.GetType()))
        {
            limiter->Setup(fBlackPoint.GetType());
            limiter->SetBlack(fBlackPoint);
            limiter->SetInkLimit(fBlackPointTotalInk);
        }
        inverse->SetAdjustColorTrafo(limiter, true);
        inverse->SetRefTrafo(fForward.Get(), false);
        inverse->SetColorDifference(fMetric);
        inverse->SetMaxDelta(0.1 * KvColorType::GetRange(start.GetType()));
        fChannelInverse = inverse;
    }
    // Mask, reference and start differ from call to call and are therefore set each time, outside
    // the cached setup.
    SetVariableChannels(fChannelInverse.Get(), activeChannels);
    fChannelInverse->SetRefVector(start);
    fChannelInverse->SetStartColor(start);
    return fChannelInverse->Transform(target);
}

// Optimizes the candidate within its channels and takes it over only if DeltaOK agrees. On
// rejection result and channels stay untouched, so callers may pass their current state directly.
// The return value tells about the first trial; a rejected second one still gives true.
bool SpotColorOptimizer::TestColor(const KvVector& target, const KvVector& candidate,
                                   KvVector& result, long candidateChannels, long& channels)
{
    // Taken before result can change, so both trials are measured against the same colour and the
    // second cannot drift further from the first.
    const KvVector reference = Forward(result);
    KvVector trial = DoOptimize(target, candidate, candidateChannels);
    if (fSaveInfo) fLog += OutputDelta("TEST: ", target, trial);
    if (!DeltaOK(target, reference, Forward(trial))) return false;
    result = trial;
    channels = candidateChannels;
    if (fSaveInfo) fLog += "OK\n";

    // Once more through the low and high clip within the candidate's channels.
    const int n = trial.GetDim();
    // The optimization may itself have pushed channels close to an end. These are moved onto it
    // and leave the mask, so the second run balances the colour with the remaining channels. Black
    // has no exception here, unlike in the low clip of Optimize1.
    long reduced = candidateChannels;
    KvVector clipped = trial;
    for (int i = 0; i < n; ++i)
        if (KvGetBit(reduced, i) && Relative(clipped, i) < fClipLo / 100)
        {
            clipped[i] = fMin[i];
            reduced = KvSetBit(reduced, i, false);
        }
    for (int i = 0; i < n; ++i)
        if (KvGetBit(reduced, i) && Relative(clipped, i) > fClipHi / 100)
        {
            clipped[i] = fMax[i];
            reduced = KvSetBit(reduced, i, false);
        }
    if (!(clipped == trial))
    {
        const KvVector again = DoOptimize(target, clipped, reduced);
        if (fSaveInfo) fLog += OutputDelta("TEST: ", target, again);
        if (DeltaOK(target, reference, Forward(again)))
        {
            result = again;
            channels = reduced;
            if (fSaveInfo) fLog += "OK\n";
        }
    }
    return true;
}

// The start is used only if it has the model's device type; an empty one, as Transform passes, is
// replaced by the full inverse of the target. A minimum channel value of 0 or less skips the
// removal rounds.
KvVector SpotColorOptimizer::Optimize(const KvVector& target, const KvVector& start)
{
    // The rounds below clear bits in the member itself, since Optimize1 reads its mask from there.
    MaskGuard guard{fActiveChannels, fActiveChannels};
    InitParams();
    fLog = KvString();
    if (fForward.IsNull()) throw KvError(20, nullptr, __FILE__, __LINE__);
    KvVector begin = start;
    if (begin.GetType() != fForward->GetSrcType())
    {
        if (fInverse.IsNull()) CalcInvTrafo();
        begin = fInverse->Transform(target);
    }
    KvVector result = Optimize1(target, begin);
    if (fMinChannelValue <= 0) return result;

    // Channels below the minimum value are removed one round after the other; the start
    // of each round keeps the channels of the earlier rounds at 0.
    const int n = result.GetDim();
    for (int run = 0;; ++run)
    {
        bool small = false;
        // Exactly 0 does not count as small, so an unused channel alone starts no further round.
        for (int i = 0; i < n; ++i)
            if (KvGetBit(fActiveChannels, i) && result[i] > 0 && result[i] < fMinChannelValue)
                small = true;
        if (!small) break;
        // Channels already at 0 leave the mask too, or the next round could bring them back. With
        // minimum 3, the result 40, 2, 0, 10 sets channels 1 and 2 to 0, and the next round varies
        // only 0 and 3.
        for (int i = 0; i < n && i < begin.GetDim(); ++i)
            if (KvGetBit(fActiveChannels, i) && result[i] < fMinChannelValue)
            {
                begin[i] = 0;
                result[i] = 0;
                fActiveChannels = KvSetBit(fActiveChannels, i, false);
            }
        if (CountActiveChannels(fActiveChannels) == 0) break;
        // Each round takes at least one channel out of the mask, so the loop normally ends long
        // before this limit.
        if (run >= kMaxMinChannelRuns) throw KvError(42, nullptr, __FILE__, __LINE__);
        result = Optimize1(target, begin);
    }
    return result;
}

// One complete optimization for the current mask: search, clips, comparison and snapping. It works
// on a local copy of the mask, so channels dropped here are active again in the next round of
// Optimize.
KvVector SpotColorOptimizer::Optimize1(const KvVector& target, const KvVector& start)
{
    InitParams();
    fLog = KvString();
    if (fForward.IsNull()) throw KvError(20, nullptr, __FILE__, __LINE__);
    const unsigned long deviceType = fForward->GetSrcType();
    if (start.GetType() != deviceType) throw KvError(3, nullptr, __FILE__, __LINE__);
    long mask = fActiveChannels;
    if (fSaveInfo) fLog += KvString("start ") + Values(start) + "\n";
    // A source type that is no colour space has no channel ranges to work with, so the start is
    // returned as it is.
    if (!KvColorType::IsColorSpace(deviceType)) return start;

    const int n = start.GetDim();
    fMin = KvColorType::GetMinValues(deviceType, 0);
    fMax = KvColorType::GetMaxValues(deviceType, 0);
    const bool device = KvColorType::IsDeviceSpace(deviceType);
    KvVector result;
    bool searched = false;
    // A limit on the channel count or a tolerance asks for a search over small channel sets;
    // without a limit, singles and pairs are tried.
    if (device && (fAbsTolerance > 0 || fMaxChannels > 0))
    {
        KvArray<long> combinations;
        const int largest = fMaxChannels > 0 ? fMaxChannels : 2;
        for (int size = 1; size <= largest; ++size)
            AppendActiveChannels(combinations, size, mask, n);
        // Without any combination (no active channel) the plain optimization below runs.
        if (combinations.GetCount() > 0)
        {
            const KvVector white = GetWhite(deviceType);
            // A single ink usually cannot reach the target, so candidates of one channel are
            // ranked by a metric of their own. In the other cases -1 selects the metric from
            // SetMode, which keeps bestDelta comparable with the delta computed after the loop.
            const int rankMetric =
                fMaxChannels == 1
                    ? KvGlobalData::GetInt("SpotColorOptimizerColorDifferenceSingleChannel", 8,
                                           false)
                    : -1;
            int best = -1;
            double bestDelta = 0;
            KvVector bestResult;
            for (int c = 0; c < combinations.GetCount(); ++c)
            {
                KvVector copy = start;
                // Excluded channels start at the device white and, being outside the mask, remain
                // there.
                for (int i = 0; i < n; ++i)
                    if (!KvGetBit(combinations[c], i)) copy[i] = white[i];
                const KvVector r = DoOptimize(target, copy, combinations[c]);
                const double d = CalcDelta(target, Forward(r), rankMetric);
                // On a tie the earlier mask stays, and smaller sets come first in the list.
                if (best < 0 || d < bestDelta)
                {
                    best = c;
                    bestDelta = d;
                    bestResult = r;
                }
            }
            // Without a channel limit the optimization over all active channels competes too, and
            // a small set replaces it only if strictly nearer to the target. With a limit the best
            // set is taken even where more channels would come closer.
            if (fMaxChannels <= 0)
            {
                result = DoOptimize(target, start, mask);
                if (CalcDelta(target, Forward(result), -1) > bestDelta)
                {
                    result = bestResult;
                    mask = combinations[best];
                }
            }
            else
            {
                result = bestResult;
                mask = combinations[best];
            }
            searched = true;
        }
    }
    if (!searched) result = DoOptimize(target, start, mask);
    if (fSaveInfo) fLog += OutputDelta("  --> ", target, result);
    // The state before clipping, kept for the comparison near the end.
    const KvVector unclipped = result;

    // The clips need a positive absolute tolerance; without one the optimized values go straight
    // to the comparison and the snapping.
    if (device && fAbsTolerance > 0)
    {
        // Channels at an end of their range stay where they are.
        for (int i = 0; i < n; ++i)
            if (KvGetBit(mask, i) && (result[i] <= fMin[i] || result[i] >= fMax[i]))
                mask = KvSetBit(mask, i, false);
        // Low clip, black excepted.
        {
            KvVector copy = result;
            long reduced = mask;
            // All small channels go to their minimum together, in one test. With a limit of 5, a
            // channel at 3 % of its range is moved and one at 6 % stays. If the test fails, the
            // result and the mask remain as they were.
            for (int i = 0; i < n; ++i)
                if (KvGetBit(mask, i) && i != fBlackChannel && Relative(result, i) < fClipLo / 100)
                {
                    copy[i] = fMin[i];
                    reduced = KvSetBit(reduced, i, false);
                }
            if (!(copy == result)) TestColor(target, copy, result, reduced, mask);
        }
        // High clip.
        {
            // Starts from the result and mask that the low clip left, so a channel emptied there
            // is no longer considered.
            KvVector copy = result;
            long reduced = mask;
            for (int i = 0; i < n; ++i)
                if (KvGetBit(mask, i) && Relative(result, i) > fClipHi / 100)
                {
                    copy[i] = fMax[i];
                    reduced = KvSetBit(reduced, i, false);
                }
            if (!(copy == result)) TestColor(target, copy, result, reduced, mask);
        }
        // Dropping single small channels, the best candidate per pass.
        if (fMaxChannels != 1 && (GetColorProperties(result, 1e-08) & 1) == 0)
        {
            // Each accepted pass takes at least one channel out of the mask, so the loop ends. The
            // reference is the result of the previous pass, not the unclipped one, so the distance
            // to the target can grow from pass to pass.
            for (;;)
            {
                int best = -1;
                double bestDelta = 0;
                KvVector bestResult;
                long bestMask = 0;
                for (int i = 0; i < n; ++i)
                {
                    if (!KvGetBit(mask, i)) continue;
                    // Black is compared in device units, the others as a share of their range.
                    // With the defaults, black below 10 or another channel below 50 % is tried.
                    const bool drop = i == fBlackChannel
                                          ? result[i] < fBlackChannelClipLo
                                          : Relative(result, i) < fSingleChannelClipLo / 100;
                    if (!drop) continue;
                    KvVector copy = result;
                    copy[i] = fMin[i];
                    const long reduced = KvSetBit(mask, i, false);
                    if (copy == result) continue;
                    // TestColor writes into these copies, so each channel of the pass is tried
                    // against the same result and only the winner is taken over.
                    KvVector candidate = result;
                    long candidateMask = reduced;
                    if (!TestColor(target, copy, candidate, reduced, candidateMask)) continue;
                    const double d = CalcDelta(target, Forward(candidate), -1);
                    if (best < 0 || d < bestDelta)
                    {
                        best = i;
                        bestDelta = d;
                        bestResult = candidate;
                        bestMask = candidateMask;
                    }
                }
                if (best < 0) break;
                result = bestResult;
                mask = bestMask;
            }
        }
        // Final high clip; black takes the place of channel 0 in the order and 0 that
        // of black (C, Y, M, K for CMYK).
        for (int idx = n - 1; idx >= 0; --idx)
        {
            // Channels are tested one by one, so one that failed in the joint high clip gets
            // another chance on its own. An accepted channel changes the result and the mask for
            // those after it, which makes the order matter.
            int i = idx;
            if (fBlackChannel >= 0 && fBlackChannel < n)
            {
                if (idx == fBlackChannel)
                    i = 0;
                else if (idx == 0)
                    i = fBlackChannel;
            }
            if (!KvGetBit(mask, i) || Relative(result, i) <= fSingleChannelClipHi / 100) continue;
            KvVector copy = result;
            copy[i] = fMax[i];
            TestColor(target, copy, result, KvSetBit(mask, i, false), mask);
        }
    }

    // Several accepted clips can add up to more than one tolerance; here the unclipped values win
    // if they are nearer to the target.
    if (fCompareUnclipped &&
        CalcDelta(target, Forward(result), -1) > CalcDelta(target, Forward(unclipped), -1))
        result = unclipped;

    // Snap amounts within 0.1 % of an end of the range.
    for (int i = 0; i < n; ++i)
    {
        // Only channels still in the mask are snapped, without another test of the colour. On a
        // range of 0 to 100, 0.05 becomes 0 and 99.95 becomes 100.
        if (!KvGetBit(mask, i)) continue;
        if (Relative(result, i) < 0.001)
        {
            result[i] = fMin[i];
            mask = KvSetBit(mask, i, false);
        }
        else if (Relative(result, i) > 0.999)
        {
            result[i] = fMax[i];
            mask = KvSetBit(mask, i, false);
        }
    }
    if (fSaveInfo) KvDebugDB1()->SetString("SpotColorOptimizer", fLog);
    return result;
}

// One target per column. Columns without a start get an empty one, so Optimize derives it from the
// target. The first result fixes the size and type; without targets the matrix stays as
// constructed.
KvMatrix SpotColorOptimizer::OptimizeMatrix(const KvMatrix& targets, const KvMatrix& starts)
{
    KvMatrix result;
    for (int c = 0; c < targets.Width(); ++c)
    {
        const KvVector start = c < starts.Width() ? starts.GetColVector(c) : KvVector();
        const KvVector r = Optimize(targets.GetColVector(c), start);
        if (c == 0)
        {
            result.SetSize(r.GetDim(), targets.Width());
            result.SetType(r.GetType());
        }
        result.SetColVector(c, r);
    }
    return result;
}

// Kind 0 searches freely with a tolerance; kinds 1 and 2 refine the spot colour's own device
// values with tolerance 0, so its active channels apply and the clips are skipped. A given forward
// model takes precedence over the profile; with neither it is error 3.
KvVector CalcOptimizedDstValues(SpotColorOptimizer* optimizer, const KvSpotColor* spot,
                                const KvVector& target, int kind, int option,
                                double minChannelValue, KvTrafo* forward, KvVector blackPoint,
                                double blackPointTotalInk, KvICCProfile* profile)
{
    if (optimizer == nullptr || spot == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    // An option stored in the spot colour overrides the caller's.
    if (spot->GetOption() != 0) option = spot->GetOption();
    const double relTolerance =
        KvGlobalData::GetDouble("SpotColorOptimizerDeltaFactor", 0.1, false);
    eKvColorDifference metric = 8;
    double absTolerance = 0;
    KvVector start;
    if (kind == 0)
    {
        metric = KvGlobalData::GetInt("SpotColorOptimizerColorDifference", 8, false);
        const bool wide = option >= 2 && option <= 5;
        absTolerance =
            KvGlobalData::GetDouble("SpotColorOptimizerDeltaTolerance", wide ? 2.0 : 1.3, false);
    }
    else if (kind == 1 || kind == 2)
    {
        start = spot->GetDstColor();
        // Values for another device type are no usable start; an empty one makes Optimize compute
        // it from the target.
        if (forward != nullptr && start.GetType() != forward->GetSrcType()) start = KvVector();
        metric = kind == 1 ? 2 : 8;
    }
    else
        throw KvError(3, nullptr, __FILE__, __LINE__);

    if (forward != nullptr)
    {
        optimizer->SetTrafo(forward, false);
        optimizer->SetBlackPoint(blackPoint, blackPointTotalInk);
    }
    else
    {
        if (profile == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
        optimizer->SetProfile(profile, 3);
    }
    // Option 3 allows one channel and option 4 two; the others set no limit. Option 5 instead lets
    // the unclipped values win if they are nearer.
    const int maxChannels = option == 3 ? 1 : option == 4 ? 2 : 0;
    optimizer->SetMode(spot->GetActiveChannels(), metric, absTolerance, relTolerance, maxChannels,
                       option == 5, minChannelValue);
    return optimizer->Optimize(target, start);
}

// Builds an interpolation from tone value to Lab out of the spot colour's tone steps. The steps
// are first brought to the type of the full colour, so that one matrix can hold them and adjust
// sees a single colour space.
KvTrafo* CalcToneValueTrafo(const KvSpotColor& spot, KvTrafo* adjust)
{
    const int count = spot.GetColorCount(-1);
    const KvVector full = spot.GetColor(-1);
    KvMatrix tones;
    tones.SetSize(1, count);
    tones.SetType('GRAY');
    KvMatrix colours;
    colours.SetSize(full.GetDim(), count);
    colours.SetType(full.GetType());
    for (int i = 0; i < count; ++i)
    {
        tones(0, i) = spot.GetIndexedToneValue(i, -1);
        colours.SetColVector(i, KvColorConversion(full.GetType(), spot.GetIndexedColor(i, -1)));
    }
    if (adjust != nullptr) colours = adjust->TransformMatrix(colours, nullptr);
    KvMatrix lab = KvColorConversionMatrix('Lab ', colours);
    // If the first step is not tone 0, an ideal white of Lab 100, 0, 0 is added for it, so the
    // interpolation also covers the tones below the lightest step. This white does not pass
    // through adjust.
    if (count > 0 && spot.GetIndexedToneValue(0, -1) != 0)
    {
        tones.SetSize(1, count + 1);
        tones(0, count) = 0;
        lab.SetSize(3, count + 1);
        lab.SetColVector(count, KvVector(3, 'Lab ', 100.0, 0.0, 0.0));
    }
    return NewColorInterpolationTrafo(tones, lab, 0, 0, nullptr);
}

KvOptimizeOverprintInvColorTrafo::KvOptimizeOverprintInvColorTrafo() = default;

KvOptimizeOverprintInvColorTrafo::~KvOptimizeOverprintInvColorTrafo() = default;

// Predicts the colour of the device values printed over the background, so an inversion using it
// finds values that reach the target on top of that background. Without a background the base
// class prediction applies; with one, a missing model is error 20.
KvVector KvOptimizeOverprintInvColorTrafo::CalcDCStoPCS(const KvVector& deviceValues) const
{
    if (fBackground.GetDim() == 0) return KvInvColorTrafoChannels::CalcDCStoPCS(deviceValues);
    KvTrafo* model = GetRefTrafo();
    if (model == nullptr) throw KvError(20, nullptr, __FILE__, __LINE__);
    const KvVector over = KvOverprintColors(fBackground, deviceValues);
    return KvColorConversion(model->GetDstType(model->GetSrcType()), model->Transform(over));
}
