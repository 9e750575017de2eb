/*
 * Swaps chosen colours for fixed ones around a wrapped transform, for single double colours in
 * Transform and for 8- and 16-bit image planes in MatchPlanes. Rules, either a spot or a gradient
 * between two colours, lie in three lists: instead of the wrapped transform, before it, or after
 * it, and the bits of fMode switch each list on. A rule keeps its colours as doubles and, through
 * CalcIntData, as integer codes, so both paths work from the same rule. Option text runs from
 * ApplyOption through KvReadReplaceRule, KvParseReplaceOption and KvReadReplaceColor, and reaches
 * the lists only once it has been accepted.
 */
#include "KvColor/Gamut/KvReplaceColorTrafo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvOptionTable.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvNumberText.h"

namespace
{
// The pixel buffer holds as many channels as the image matching can address.
constexpr int kMaxPixel = KvTrafo::kMaxMatchChannels;

// The channel's value range of the colour's type (0..1 for a type without one).
void ChannelRange(unsigned long type, int channel, double& low, double& high)
{
    // The 0 to 1 set above stays in force for a type that is no colour space and for a channel
    // beyond the type's dimension.
    low = 0;
    high = 1;
    if (!KvColorType::IsColorSpace(type) || channel >= KvColorType::GetDim(type)) return;
    KvColorType::GetValueRange(type, channel, low, high);
    // The callers divide by high - low, so an empty or reversed range, or one with a NaN end,
    // falls back to 0 to 1 and the divisor is above zero.
    if (!(high > low))
    {
        low = 0;
        high = 1;
    }
}

// Each channel is first mapped to its share of the type's value range, so channels with different
// ranges end up on the same code scale.
KvIntVector Codes(const KvVector& colour)
{
    KvIntVector codes(colour.GetDim());
    for (int i = 0; i < colour.GetDim(); ++i)
    {
        double low, high;
        ChannelRange(colour.GetType(), i, low, high);
        codes[i] = double2uchar((colour[i] - low) / (high - low), 0, 1);
    }
    return codes;
}

// Signed code differences: the delta in units of the channel range, times 255, rounded.
KvIntVector DeltaCodes(const KvVector& delta, unsigned long type)
{
    // A delta of -20 in a channel running from 0 to 100 gives 255 * -20 / 100 = -51. The low end
    // of the range plays no part, because it cancels out in a difference.
    KvIntVector codes(delta.GetDim());
    for (int i = 0; i < delta.GetDim(); ++i)
    {
        double low, high;
        ChannelRange(type, i, low, high);
        const double x = 255.0 * delta[i] / (high - low);
        // The bound of a million keeps the cast to int defined for huge deltas. A NaN comes out as
        // 1e6, since fmin returns its other operand.
        codes[i] = static_cast<int>(KvRound(std::fmax(-1e6, std::fmin(1e6, x))));
    }
    return codes;
}

// a / b rounded to the nearest integer (b > 0), halves away from zero.
long long RoundDiv(long long a, long long b)
{
    // Integer division in C++ cuts toward zero, so the negative case is rounded on its positive
    // mirror: -7 / 2 gives -((7 + 1) / 2) = -4, where adding b / 2 directly would give -3.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// Sample sizes: the rules' 8-bit codes are scaled to the sample (x 257 for 16 bits, so
// that 255 becomes 65535) and the arithmetic runs at the sample's own precision.
template <class T> struct Sample;
template <> struct Sample<unsigned char>
{
    static constexpr long long kScale = 1;
    static constexpr long long kMax = 255;
};
template <> struct Sample<unsigned short>
{
    static constexpr long long kScale = 257;
    static constexpr long long kMax = 65535;
};

// A gradient's start and delta are rounded separately, so their sum can land just outside the
// sample's range. A bare cast would wrap 256 round to 0 in 8 bits.
template <class T> T Saturate(long long v)
{
    return static_cast<T>(v < 0 ? 0 : v > Sample<T>::kMax ? Sample<T>::kMax : v);
}

// Presents one packed pixel as planes of a single sample, each channel with its own pointer and
// step 1. MatchPlanes passes the same buffer as in and out, so the planes of source and
// destination overlap and the wrapped transform has to read the whole pixel before it writes.
void MatchOne(KvTrafo* trafo, unsigned char* in, int ni, unsigned char* out, int no,
              KvProgress* progress)
{
    unsigned char* src[kMaxPixel];
    unsigned char* dst[kMaxPixel];
    long srcStep[kMaxPixel], dstStep[kMaxPixel];
    for (int i = 0; i < ni; ++i)
    {
        src[i] = in + i;
        srcStep[i] = 1;
    }
    for (int i = 0; i < no; ++i)
    {
        dst[i] = out + i;
        dstStep[i] = 1;
    }
    trafo->MatchPlanes8(1, src, dst, srcStep, dstStep, progress);
}

void MatchOne(KvTrafo* trafo, unsigned short* in, int ni, unsigned short* out, int no,
              KvProgress* progress)
{
    unsigned short* src[kMaxPixel];
    unsigned short* dst[kMaxPixel];
    long srcStep[kMaxPixel], dstStep[kMaxPixel];
    for (int i = 0; i < ni; ++i)
    {
        src[i] = in + i;
        srcStep[i] = 1;
    }
    for (int i = 0; i < no; ++i)
    {
        dst[i] = out + i;
        dstStep[i] = 1;
    }
    trafo->MatchPlanes16(1, src, dst, srcStep, dstStep, progress);
}

// The two overloads let the MatchPlanes template reach the virtual method of its sample size by
// argument type alone.
void PassOn(KvTrafo* trafo, long count, unsigned char** src, unsigned char** dst, long* srcStep,
            long* dstStep, KvProgress* progress)
{
    trafo->MatchPlanes8(count, src, dst, srcStep, dstStep, progress);
}

void PassOn(KvTrafo* trafo, long count, unsigned short** src, unsigned short** dst,
            long* srcStep, long* dstStep, KvProgress* progress)
{
    trafo->MatchPlanes16(count, src, dst, srcStep, dstStep, progress);
}

// The unnamed pointer is never read; its type alone selects the 8- or 16-bit question.
bool CanMatch(const KvTrafo* trafo, unsigned char*) { return trafo->CanMatch8(); }
bool CanMatch(const KvTrafo* trafo, unsigned short*) { return trafo->CanMatch16(); }
} // namespace

// --- Rule ----------------------------------------------------------------------------------

void KvReplaceColorTrafo::Rule::CalcIntData()
{
    // Has to run after the colours, deltas or tolerance of a rule are set, as AddSpot and
    // AddGradient do; otherwise image matching would work from other values than Transform. The
    // source type is passed on explicitly for the deltas, so the result does not depend on the
    // type a difference vector carries.
    const unsigned long srcType = srcColor.GetType();
    intSrc = Codes(srcColor);
    intDst = Codes(dstColor);
    intSrcDelta = DeltaCodes(srcDelta, srcType);
    intDstDelta = DeltaCodes(dstDelta, dstColor.GetType());
    // The squared length is taken from the rounded codes and not from the double deltas, because
    // ReplacePixel divides by it and its projection uses the same codes. Code deltas of 51, 0 and
    // -102 give 2601 + 10404 = 13005.
    lengthSqr = 0;
    for (int i = 0; i < intSrcDelta.GetDim(); ++i)
        lengthSqr += static_cast<long long>(intSrcDelta[i]) * intSrcDelta[i];
    // One tolerance serves all channels in code units, scaled by the overall range of the source
    // type. A missing or non-positive range counts as 1.
    double range = KvColorType::IsColorSpace(srcType) ? KvColorType::GetRange(srcType) : 1.0;
    if (!(range > 0)) range = 1.0;
    tolerance8 = double2uchar(tolerance, 0, range);
}

// --- KvReplaceColorTrafo -------------------------------------------------------------------

KvReplaceColorTrafo::KvReplaceColorTrafo(KvTrafo* trafo, bool adopt) : KvRefTrafo(trafo, adopt) {}

KvReplaceColorTrafo::~KvReplaceColorTrafo() = default;

// The mode and the wrapped transform stay as they are; with empty lists, colours simply pass
// through the wrapped transform.
void KvReplaceColorTrafo::Clear()
{
    fReplaceRules.Clear();
    fPreRules.Clear();
    fPostRules.Clear();
}

// The list constants double as the mode bits that Transform and MatchPlanes test. Here exactly one
// of them is expected; another number throws error 3.
KvArray<KvReplaceColorTrafo::Rule>& KvReplaceColorTrafo::List(int list)
{
    switch (list)
    {
    case kReplaceList:
        return fReplaceRules;
    case kPreList:
        return fPreRules;
    case kPostList:
        return fPostRules;
    default:
        throw KvError(3, nullptr, __FILE__, __LINE__);
    }
}

// The cast only saves a second switch: List changes nothing, and the result is handed out as const
// again.
const KvArray<KvReplaceColorTrafo::Rule>& KvReplaceColorTrafo::GetRules(int list) const
{
    return const_cast<KvReplaceColorTrafo*>(this)->List(list);
}

// The list is looked up first, so a bad list number throws before anything is stored. Rules are
// tried in the order they were added and the first match wins, so an earlier rule takes precedence
// over a later one that covers the same colour.
void KvReplaceColorTrafo::AddSpot(const KvVector& from, const KvVector& to, int list,
                                  double tolerance)
{
    KvArray<Rule>& rules = List(list);
    Rule rule;
    rule.kind = 1;
    rule.srcColor = from;
    rule.dstColor = to;
    rule.tolerance = tolerance;
    rule.CalcIntData();
    rules.AddBack(rule);
}

void KvReplaceColorTrafo::AddGradient(const KvVector& fromStart, const KvVector& fromEnd,
                                      const KvVector& toStart, const KvVector& toEnd, int list,
                                      double tolerance)
{
    KvArray<Rule>& rules = List(list);
    // Each side of a gradient runs between two colours of one colour type.
    if (fromStart.GetType() != fromEnd.GetType() || fromStart.GetDim() != fromEnd.GetDim() ||
        toStart.GetType() != toEnd.GetType() || toStart.GetDim() != toEnd.GetDim())
        throw KvError(3, nullptr, __FILE__, __LINE__);
    // Source ends this close together make one spot that gives toStart, and toEnd is dropped. For
    // example, black 50 to black 51 with a tolerance of 1 becomes a spot at 50. With a tolerance
    // of zero or more, the gradients that remain have a source run of non-zero length to project
    // onto.
    if (fromStart.DistanceMax(fromEnd) <= tolerance)
    {
        AddSpot(fromStart, toStart, list, tolerance);
        return;
    }
    Rule rule;
    rule.kind = 2;
    rule.srcColor = fromStart;
    rule.dstColor = toStart;
    rule.srcDelta = fromEnd - fromStart;
    rule.dstDelta = toEnd - toStart;
    rule.tolerance = tolerance;
    rule.CalcIntData();
    rules.AddBack(rule);
}

// Returns false and leaves out untouched when the rule does not apply. A type of 0 means the
// wanted result type is unknown and skips that check; otherwise a rule whose replacement has
// another type is passed over, so that the next stage gets the type it expects.
bool KvReplaceColorTrafo::Replace(const Rule& rule, const KvVector& in, KvVector& out,
                                  unsigned long type) const
{
    if (rule.kind != 1 && rule.kind != 2) throw KvError(1, nullptr, __FILE__, __LINE__);
    if (in.GetDim() != rule.srcColor.GetDim()) return false;
    if (type != 0 && type != rule.dstColor.GetType()) return false;
    if (rule.kind == 1)
    {
        // Written as a negated comparison so that a NaN distance counts as no match.
        if (!(in.DistanceMax(rule.srcColor) <= rule.tolerance)) return false;
        out = rule.dstColor;
        return true;
    }
    // The nearest point of the run from the source start to its end: colours beyond
    // either end are measured to that end, so that the replacement stays between the
    // replacement's start and end (within the colour type's range).
    const double s = rule.srcDelta * rule.srcDelta;
    // The projection of the input onto the run, as a fraction of it. With a run from black 0 to
    // 100 replaced by black 20 to 80, an input of black 25 gives t = 0.25, lies exactly on the
    // run, and comes out as 20 + 0.25 * 60 = 35. A run of zero length gives t = 0, the start,
    // instead of a division by zero.
    const double t =
        s > 0 ? std::clamp(((in - rule.srcColor) * rule.srcDelta) / s, 0.0, 1.0) : 0.0;
    const KvVector p = rule.srcColor + t * rule.srcDelta;
    if (!(in.DistanceMax(p) <= rule.tolerance)) return false;
    out = rule.dstColor + t * rule.dstDelta;
    return true;
}

// The integer counterpart of Replace. A null out only tests for a match, and no = 0 accepts
// whatever channel count the replacement has. The input is read completely before the first write,
// and nothing is written on a mismatch, so MatchPlanes may pass one buffer as both in and out.
template <class T>
bool KvReplaceColorTrafo::ReplacePixel(const Rule& rule, const T* in, T* out, int ni, int no) const
{
    if (rule.kind != 1 && rule.kind != 2) throw KvError(1, nullptr, __FILE__, __LINE__);
    const int n = rule.intSrc.GetDim();
    const int m = rule.intDst.GetDim();
    // Channel counts are compared instead of types, as raw samples carry none. The input count
    // must equal the rule's source count, and both sides must fit the pixel buffers.
    if (ni != n || (no != 0 && no != m) || n > kMaxPixel || m > kMaxPixel) return false;
    const long long scale = Sample<T>::kScale;
    const long long tolerance = rule.tolerance8 * scale;
    const int* src = rule.intSrc.GetData();
    const int* dst = rule.intDst.GetData();
    const int written = no != 0 ? no : m;
    if (rule.kind == 1)
    {
        for (int i = 0; i < n; ++i)
            if (std::llabs(in[i] - src[i] * scale) > tolerance) return false;
        if (out != nullptr)
            for (int j = 0; j < written; ++j)
                out[j] = Saturate<T>(dst[j] * scale);
        return true;
    }
    // The nearest point of the run, as for single colours: t = k / (lengthSqr scale)
    // with k = (P - src) . delta in sample units, held to 0..1.
    const int* srcDelta = rule.intSrcDelta.GetData();
    const int* dstDelta = rule.intDstDelta.GetData();
    const int nd = rule.intSrcDelta.GetDim();
    // The scale enters k once, through the samples. For a run from code 0 to 100 in one channel,
    // lengthSqr is 10000; a 16-bit sample of 12850 (50 * 257) gives k = 1285000, half of the upper
    // bound 10000 * 257 = 2570000.
    long long k = 0;
    for (int i = 0; i < n && i < nd; ++i)
        k += (in[i] - src[i] * scale) * srcDelta[i];
    const long long len = rule.lengthSqr;
    k = std::clamp(k, 0LL, len * scale);
    for (int i = 0; i < n; ++i)
    {
        // Dividing by the unscaled length leaves the scale in the result, so the point is already
        // in sample units: 100 * 1285000 / 10000 = 12850 in the example above. Multiplying before
        // dividing keeps the precision, and a zero length skips the division.
        const long long q =
            src[i] * scale + (len > 0 && i < nd ? RoundDiv(srcDelta[i] * k, len) : 0);
        if (std::llabs(q - in[i]) > tolerance) return false;
    }
    if (out != nullptr)
        for (int j = 0; j < written; ++j)
        {
            // The same k moves the destination along its own run, so a destination delta of 200
            // codes at the halfway point shifts by 25700, which is 100 codes in 16 bits.
            const long long shift =
                len > 0 && j < rule.intDstDelta.GetDim() ? RoundDiv(dstDelta[j] * k, len) : 0;
            out[j] = Saturate<T>(dst[j] * scale + shift);
        }
    return true;
}

bool KvReplaceColorTrafo::Replace8Bit(const Rule& rule, const unsigned char* in,
                                      unsigned char* out, int inChannels, int outChannels) const
{
    return ReplacePixel(rule, in, out, inChannels, outChannels);
}

bool KvReplaceColorTrafo::Replace16Bit(const Rule& rule, const unsigned short* in,
                                       unsigned short* out, int inChannels, int outChannels) const
{
    return ReplacePixel(rule, in, out, inChannels, outChannels);
}

// Dimensions and types are those of the wrapped transform, since replacements have to fit in with
// its own results; 0 stands for no wrapped transform.
int KvReplaceColorTrafo::GetSrcDim() const
{
    return GetRefTrafo() ? GetRefTrafo()->GetSrcDim() : 0;
}

int KvReplaceColorTrafo::GetDstDim(int srcDim) const
{
    return GetRefTrafo() ? GetRefTrafo()->GetDstDim(srcDim) : 0;
}

unsigned long KvReplaceColorTrafo::GetSrcType() const
{
    return GetRefTrafo() ? GetRefTrafo()->GetSrcType() : 0;
}

unsigned long KvReplaceColorTrafo::GetDstType(unsigned long srcType) const
{
    return GetRefTrafo() ? GetRefTrafo()->GetDstType(srcType) : 0;
}

// The first matching replace rule ends the call, so its result goes through neither the wrapped
// transform nor the other two lists. Otherwise at most one pre rule, the wrapped transform and at
// most one post rule follow in that order. Without a wrapped transform the colour goes on
// unchanged at that step, and the types of replace and post rules are not checked, as dstType is
// 0.
KvVector KvReplaceColorTrafo::Transform(const KvVector& in)
{
    KvTrafo* wrapped = GetRefTrafo();
    const unsigned long srcType = in.GetType();
    const unsigned long dstType = wrapped ? wrapped->GetDstType(srcType) : 0;
    KvVector result = in;
    KvVector out;
    if (fMode & kReplaceList)
        for (int i = 0; i < fReplaceRules.GetCount(); ++i)
            if (Replace(fReplaceRules[i], in, out, dstType)) return out;
    if (fMode & kPreList)
        for (int i = 0; i < fPreRules.GetCount(); ++i)
            if (Replace(fPreRules[i], result, out, srcType))
            {
                result = out;
                break;
            }
    if (wrapped) result = wrapped->Transform(result);
    if (fMode & kPostList)
        for (int i = 0; i < fPostRules.GetCount(); ++i)
            if (Replace(fPostRules[i], result, out, dstType))
            {
                result = out;
                break;
            }
    return result;
}

// The channel counts are part of the answer because pixels are worked on in fixed arrays of
// kMaxPixel entries; a wider or unknown dimension has to be refused here.
bool KvReplaceColorTrafo::CanMatch8() const
{
    const KvTrafo* wrapped = GetRefTrafo();
    if (wrapped == nullptr) return false;
    const int ns = wrapped->GetSrcDim();
    const int nd = wrapped->GetDstDim(ns);
    return ns > 0 && nd > 0 && ns <= kMaxPixel && nd <= kMaxPixel && wrapped->CanMatch8();
}

bool KvReplaceColorTrafo::CanMatch16() const
{
    const KvTrafo* wrapped = GetRefTrafo();
    if (wrapped == nullptr) return false;
    const int ns = wrapped->GetSrcDim();
    const int nd = wrapped->GetDstDim(ns);
    return ns > 0 && nd > 0 && ns <= kMaxPixel && nd <= kMaxPixel && wrapped->CanMatch16();
}

// Applies the same order of lists as Transform, but evaluates each run of equal neighbouring
// pixels once and writes the result for the whole run. An empty job returns quietly even without a
// wrapped transform; a real one throws error 2.
template <class T>
void KvReplaceColorTrafo::MatchPlanes(long count, T** src, T** dst, long* srcStep, long* dstStep,
                                      KvProgress* progress)
{
    if (count < 1 || src == nullptr || dst == nullptr) return;
    KvTrafo* wrapped = GetRefTrafo();
    if (wrapped == nullptr) throw KvError(2, nullptr, __FILE__, __LINE__);
    // With no list switched on, the whole job goes to the wrapped transform in one call, which
    // avoids the pixel-by-pixel route.
    if (fMode == 0)
    {
        PassOn(wrapped, count, src, dst, srcStep, dstStep, progress);
        return;
    }
    if (!CanMatch(wrapped, static_cast<T*>(nullptr))) throw KvError(2, nullptr, __FILE__, __LINE__);
    const int ns = wrapped->GetSrcDim();
    const int nd = wrapped->GetDstDim(ns);
    if (ns <= 0 || nd <= 0 || ns > kMaxPixel || nd > kMaxPixel)
        throw KvError(2, nullptr, __FILE__, __LINE__);

    // The loop advances these copies, so the caller's pointer arrays keep their values.
    T* in[kMaxPixel];
    T* out[kMaxPixel];
    for (int i = 0; i < ns; ++i)
        in[i] = src[i];
    for (int i = 0; i < nd; ++i)
        out[i] = dst[i];
    T pixel[kMaxPixel];
    T buffer[kMaxPixel];
    long done = 0;
    while (done < count)
    {
        for (int i = 0; i < ns; ++i)
            pixel[i] = *in[i];
        // Counts the following pixels that equal this one in every source channel. If the first
        // four of ten pixels are equal, run becomes 4 and the rules and the wrapped transform are
        // consulted once for them. The count is finished before any of the run's destination is
        // written.
        long run = 1;
        while (done + run < count)
        {
            bool same = true;
            for (int i = 0; i < ns && same; ++i)
                same = in[i][run * srcStep[i]] == pixel[i];
            if (!same) break;
            ++run;
        }

        // The buffer carries the pixel through all stages: it starts with ns source channels and
        // ends with nd destination channels, and so needs room for the larger of the two.
        for (int i = 0; i < ns; ++i)
            buffer[i] = pixel[i];
        bool replaced = false;
        if (fMode & kReplaceList)
            for (int r = 0; r < fReplaceRules.GetCount() && !replaced; ++r)
                replaced = ReplacePixel(fReplaceRules[r], buffer, buffer, ns, nd);
        if (!replaced)
        {
            // A pre rule must give ns channels, since its result is still an input pixel. The
            // break after the first match keeps one replacement from being replaced again by a
            // later rule of the same list.
            if (fMode & kPreList)
                for (int r = 0; r < fPreRules.GetCount(); ++r)
                    if (ReplacePixel(fPreRules[r], buffer, buffer, ns, ns)) break;
            MatchOne(wrapped, buffer, ns, buffer, nd, progress);
            if (fMode & kPostList)
                for (int r = 0; r < fPostRules.GetCount(); ++r)
                    if (ReplacePixel(fPostRules[r], buffer, buffer, nd, nd)) break;
        }

        // The destination pointers move on with each pixel written, while the source pointers jump
        // over the whole run afterwards.
        for (long k = 0; k < run; ++k)
            for (int i = 0; i < nd; ++i)
            {
                *out[i] = buffer[i];
                out[i] += dstStep[i];
            }
        for (int i = 0; i < ns; ++i)
            in[i] += run * srcStep[i];
        done += run;
    }
}

void KvReplaceColorTrafo::MatchPlanes8(long count, unsigned char** src, unsigned char** dst,
                                       long* srcStep, long* dstStep, KvProgress* progress)
{
    MatchPlanes(count, src, dst, srcStep, dstStep, progress);
}

void KvReplaceColorTrafo::MatchPlanes16(long count, unsigned short** src, unsigned short** dst,
                                        long* srcStep, long* dstStep, KvProgress* progress)
{
    MatchPlanes(count, src, dst, srcStep, dstStep, progress);
}

// Returns 0 when the paths tried agree with the expected colour, otherwise a sum of bits: 1 for
// Transform, 2 for 8-bit matching, 4 for 16-bit matching, 8 for an exception. Bits found before an
// exception are kept. An integer path that cannot match, or whose source dimension differs from
// the input's, is left out without a bit.
int KvReplaceColorTrafo::TestTransform(const KvVector& in, const KvVector& expected)
{
    int bits = 0;
    try
    {
        const KvVector r = Transform(in);
        // The double path is held to an exact match, while the integer paths below are given room
        // for rounding.
        if (r.GetDim() != expected.GetDim() || r.Distance(expected) > 0) bits |= 1;
        const KvIntVector inCodes = Codes(in);
        const KvIntVector expectedCodes = Codes(expected);
        const int ns = inCodes.GetDim();
        const int nd = GetDstDim(ns);
        // CanMatch8 bounds both dimensions by kMaxPixel, and the equal source dimension carries
        // that bound over to ns, so the fixed arrays hold the pixel.
        if (CanMatch8() && ns == GetSrcDim())
        {
            unsigned char src[kMaxPixel], dst[kMaxPixel];
            for (int i = 0; i < ns; ++i)
                src[i] = static_cast<unsigned char>(inCodes[i]);
            Match8(1, 1, src, dst, 0, 0, nullptr);
            if (nd != expectedCodes.GetDim())
                bits |= 2;
            else
                for (int i = 0; i < nd; ++i)
                    if (std::abs(dst[i] - expectedCodes[i]) > 1) bits |= 2;
        }
        if (CanMatch16() && ns == GetSrcDim())
        {
            unsigned short src[kMaxPixel], dst[kMaxPixel];
            for (int i = 0; i < ns; ++i)
            {
                double low, high;
                ChannelRange(in.GetType(), i, low, high);
                // Converted from the double directly instead of from the 8-bit code, so the 16-bit
                // path is tested at its own precision.
                src[i] = double2ushort((in[i] - low) / (high - low), 0, 1);
            }
            Match16(1, 1, src, dst, 0, 0, nullptr);
            if (nd != expected.GetDim())
                bits |= 4;
            else
                for (int i = 0; i < nd; ++i)
                {
                    double low, high;
                    ChannelRange(expected.GetType(), i, low, high);
                    const int want = double2ushort((expected[i] - low) / (high - low), 0, 1);
                    // A difference of 255 is just below one 8-bit step, which is 257 in 16-bit
                    // samples; rule colours are stored as 8-bit codes and can be off by part of
                    // such a step.
                    if (std::abs(dst[i] - want) > 255) bits |= 4;
                }
        }
    }
    catch (...)
    {
        bits |= 8;
    }
    return bits;
}

// Returns 0 when the option was taken, -1 for a key it does not know, and the error's own code
// when a KvError was thrown. Exceptions of other types pass through to the caller.
int KvReplaceColorTrafo::ApplyOption(const KvString& key, const KvString& value)
{
    try
    {
        if (key.cmpIgnoreCase("ReplaceMode") == 0)
        {
            // The mode's row: a whole number of the mode bits, 0 to 255.
            KvString message;
            if (KvCheckOption("ReplaceMode", value, &message, kOptTrafo) != 0)
                throw KvError(3, ("KvReplaceColorTrafo: " + message).c_str(), __FILE__,
                              __LINE__);
            // An empty value puts the default mode back.
            SetMode(value.isEmpty() ? kDefaultMode : static_cast<int>(value.atol()));
            return 0;
        }
        const bool spot = key.cmpIgnoreCase("ReplaceSpot") == 0;
        if (!spot && key.cmpIgnoreCase("ReplaceGradient") != 0) return -1;
        // The rule passes the checks of a transform handle's rules, against the transform
        // this one wraps: without one, no rule can be held to its types.
        if (GetRefTrafo() == nullptr)
            throw KvError(3,
                          KvString::printf("KvReplaceColorTrafo: %s: no transform is wrapped, "
                                           "so no rule can be held to its colour types",
                                           spot ? "ReplaceSpot" : "ReplaceGradient")
                              .c_str(),
                          __FILE__, __LINE__);
        KvArray<KvVector> colours;
        int list = 0;
        double tolerance = 1;
        // Throws unless the rule is acceptable, so the lists are unchanged after a refusal. On
        // return there are two colours for a spot and four for a gradient, which the fixed indices
        // below rely on.
        KvReadReplaceRule(*GetRefTrafo(), spot, value, "KvReplaceColorTrafo", colours, list,
                          tolerance);
        if (spot)
            AddSpot(colours[0], colours[1], list, tolerance);
        else
            AddGradient(colours[0], colours[1], colours[2], colours[3], list, tolerance);
        return 0;
    }
    catch (const KvError& e)
    {
        return static_cast<int>(e.GetErr());
    }
}

// The out parameters are filled by the parser before the checks run, so after a throw they hold
// values that must not be used. The checks go from the text's form to the list, the types, the
// tolerance and finally the channel values; who only names the caller in the messages.
void KvReadReplaceRule(const KvTrafo& inner, bool spot, const KvString& value, const char* who,
                       KvArray<KvVector>& colours, int& list, double& tolerance)
{
    const char* key = spot ? "ReplaceSpot" : "ReplaceGradient";
    KvString repeated;
    const int read = KvParseReplaceOption(value, spot ? 2 : 4, colours, list, tolerance, &repeated);
    // Has to come before the general failure below, because a repeated word also makes the parser
    // return non-zero and would otherwise get the less exact message.
    if (read != 0 && !repeated.isEmpty())
        throw KvError(3,
                      KvString::printf("%s: %s: \"%s\" gives \"%s\" twice (a rule takes one "
                                       "\"Mode\" and one \"Tolerance\")",
                                       who, key, value.c_str(), repeated.c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    if (read != 0)
        throw KvError(3,
                      KvString::printf("%s: %s: \"%s\" is no rule of %d colours with their "
                                       "types, a mode and a tolerance",
                                       who, key, value.c_str(), spot ? 2 : 4)
                          .c_str(),
                      __FILE__, __LINE__);
    // The list of the rule (its "Mode") is one the rule store keeps.
    if (list != KvReplaceColorTrafo::kReplaceList && list != KvReplaceColorTrafo::kPreList &&
        list != KvReplaceColorTrafo::kPostList)
        throw KvError(3,
                      KvString::printf("%s: %s: \"%s\" has %s \"Mode\" (one of %d, %d or %d "
                                       "is needed)",
                                       who, key, value.c_str(), list == 0 ? "no" : "an unknown",
                                       KvReplaceColorTrafo::kReplaceList,
                                       KvReplaceColorTrafo::kPreList,
                                       KvReplaceColorTrafo::kPostList)
                          .c_str(),
                      __FILE__, __LINE__);
    // A rule compares its first colours (the first two of a gradient) and puts the others
    // in place, each half on the side its list acts on: a rule instead of the transform
    // from its input to its output, one before it on its input, one after it on its
    // output. Colours of other types would be accepted and never apply.
    const unsigned long src = inner.GetSrcType(), dst = inner.GetDstType(src);
    const bool post = list == KvReplaceColorTrafo::kPostList;
    const bool pre = list == KvReplaceColorTrafo::kPreList;
    const unsigned long compared = post ? dst : src, placed = pre ? src : dst;
    for (int i = 0; i < colours.GetCount(); ++i)
    {
        // The first half holds the colours to compare: colour 1 of 2 for a spot, colours 1 and 2
        // of 4 for a gradient.
        const bool first = i < colours.GetCount() / 2;
        const unsigned long want = first ? compared : placed;
        const bool input = first ? !post : pre;
        if (!KvColorType::MatchingColorSpace(colours[i].GetType(), want))
            throw KvError(3,
                          KvString::printf("%s: %s: colour %d is typed '%s', the transform's "
                                           "%s is '%s': the rule would never apply",
                                           who, key, i + 1,
                                           KvColorType::GetName(colours[i].GetType()).c_str(),
                                           input ? "input" : "output",
                                           KvColorType::GetName(want).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
    }
    // The tolerance is at most the range of the compared colours' type: beyond it every
    // colour would match.
    const double range =
        KvColorType::IsColorSpace(compared) ? KvColorType::GetRange(compared) : 1.0;
    // The negated comparison also refuses a NaN.
    if (!(tolerance <= range))
        throw KvError(3,
                      KvString::printf("%s: %s: a \"Tolerance\" of %g is beyond the range of "
                                       "the %s's type '%s' (0 to %g)",
                                       who, key, tolerance, post ? "output" : "input",
                                       KvColorType::GetName(compared).c_str(), range)
                          .c_str(),
                      __FILE__, __LINE__);
    // Every colour lies within its type's range: one beyond it (CMYK 120, L* 130) is no
    // colour of that type and is refused, not held at the range's end. Rounding in a text
    // may pass an end by a hair (as the data gate allows); that, and a hue turned once
    // more around the circle, are put back in range.
    for (int i = 0; i < colours.GetCount(); ++i)
    {
        const unsigned long type = colours[i].GetType();
        for (int c = 0; c < colours[i].GetDim(); ++c)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(type, c, lo, hi);
            const double v = colours[i][c];
            // For a range of 0 to 100 the slack is 0.01: 100.005 passes and is clipped below,
            // 100.02 is refused. A channel with an unbounded range uses a fixed 1e-4, since a
            // share of infinity would be no limit.
            const double slack = std::isfinite(hi - lo) ? 1e-4 * (hi - lo) : 1e-4;
            // A hue is recognised by its range of exactly 0 to 360, and its finite values are
            // accepted however far outside they lie.
            const bool hue = lo == 0.0 && hi == 360.0;
            if (std::isfinite(v) && (hue || (v >= lo - slack && v <= hi + slack))) continue;
            throw KvError(3,
                          KvString::printf("%s: %s: colour %d (%s) has %g in channel %d, "
                                           "outside %g to %g of '%s'",
                                           who, key, i + 1, KvColorType::GetName(type).c_str(), v,
                                           c, lo, hi, KvColorType::GetName(type).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        }
        // Changes the caller's colours, so the rule is stored with the values put back in range.
        ClipKvColor(colours[i]);
    }
}

// Reads a type name and then as many numbers as that type has channels, such as CMYK followed by
// four. On success pos stands behind the last number, ready for the next colour; on failure pos
// may already have moved, but colour keeps its old value.
bool KvReadReplaceColor(const KvString& text, long& pos, KvVector& colour)
{
    const KvString name = text.ReadString(pos);
    if (name.isEmpty()) return false;
    const unsigned long type = KvColorType::GetType(name);
    if (type == 0 || !KvColorType::IsColorSpace(type)) return false;
    const int n = KvColorType::GetDim(type);
    if (n <= 0 || n > KvTrafo::kMaxMatchChannels) return false;
    KvVector v(n, type);
    for (int i = 0; i < n; ++i)
    {
        const KvString token = text.ReadString(pos);
        double x = 0;
        if (!KvReadNumberWord(token, x) || !std::isfinite(x)) return false;
        v[i] = x;
    }
    colour = v;
    return true;
}

// Expects count colours, then up to two pairs of a name and a number in either order. Returns 0,
// or 3 for text it cannot accept, in which case the colours read so far stay in the array. Without
// a "Mode" the list stays 0, which KvReadReplaceRule refuses; without a "Tolerance" it is 1.
int KvParseReplaceOption(const KvString& value, int count, KvArray<KvVector>& colours, int& list,
                         double& tolerance, KvString* repeated)
{
    colours.Clear();
    list = 0;
    tolerance = 1;
    if (repeated != nullptr) *repeated = KvString();
    bool modeSeen = false, toleranceSeen = false;
    long pos = 0;
    for (int c = 0; c < count; ++c)
    {
        KvVector colour;
        if (!KvReadReplaceColor(value, pos, colour)) return 3;
        colours.AddBack(colour);
    }
    for (int pair = 0;; ++pair)
    {
        const KvString name = value.ReadString(pos);
        if (name.isEmpty()) break;
        if (pair >= 2) return 3;
        const KvString number = value.ReadString(pos);
        // A mode is a whole number as written ("1.9" or "4e0" names none).
        const bool isMode = name.cmpIgnoreCase("Mode") == 0;
        double x = 0;
        if (!KvReadNumberWord(number, x, isMode ? KvNumberWord::Integer : KvNumberWord::Double) ||
            !std::isfinite(x))
            return 3;
        // Each word once: a second "Mode" or "Tolerance" would silently replace the first.
        bool& seen = name.cmpIgnoreCase("Mode") == 0 ? modeSeen : toleranceSeen;
        if ((name.cmpIgnoreCase("Mode") == 0 || name.cmpIgnoreCase("Tolerance") == 0) && seen)
        {
            if (repeated != nullptr) *repeated = name;
            return 3;
        }
        seen = true;
        if (name.cmpIgnoreCase("Mode") == 0)
        {
            // Keeps the cast to int in range; whether the number names a list is decided by
            // KvReadReplaceRule.
            if (std::fabs(x) > 1e6) return 3;
            list = static_cast<int>(x);
        }
        else if (name.cmpIgnoreCase("Tolerance") == 0)
        {
            // Zero is allowed and leaves only exact matches.
            if (x < 0) return 3;
            tolerance = x;
        }
        else
            return 3;
    }
    return 0;
}
