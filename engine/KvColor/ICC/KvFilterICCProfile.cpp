#include "KvColor/ICC/KvFilterICCProfile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvLutSmoothing.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
// The profile's tag of the signature, made the profile's own before it is changed: a tag
// the profile shares with another holder (a copy of the profile shares its tags) is
// replaced by a duplicate at the same place in the tag list, so that changing it leaves
// every other profile as it was. Null without such a tag.
KvICCTag* OwnTag(KvICCProfile* profile, icTagSignature sig)
{
    KvICCTag* tag = profile->GetTag(sig, false);
    if (tag == nullptr || tag->RefCount() <= 1) return tag;
    KvSmartPtr<KvICCTag> own(tag->Duplicate(), true);
    std::vector<KvSmartPtr<KvICCTag>> tags;
    for (int i = 0; i < profile->GetTagCount(); ++i)
    {
        KvICCTag* t = profile->GetIndexedTag(i);
        tags.emplace_back(t == tag ? own.Get() : t, false);
    }
    profile->DeleteAllTags();
    for (const KvSmartPtr<KvICCTag>& t : tags)
        profile->AddTag(t.Get(), false);
    return own.Get();
}

// The tag of a signature when it is an 'mft1'/'mft2' LUT tag with data; null otherwise
// (version 4 LUT tags and other tag kinds are left alone by the filters). The filters
// change the tag, so it is the profile's own (OwnTag).
KvICCLutTag* FilterableTag(KvICCProfile* profile, icTagSignature sig)
{
    if (profile == nullptr) return nullptr;
    auto* lut = dynamic_cast<KvICCLutTag*>(profile->GetTag(sig, false));
    if (lut == nullptr) return nullptr;
    if (lut->GetType() != 'mft1' && lut->GetType() != 'mft2') return nullptr;
    return dynamic_cast<KvICCLutTag*>(OwnTag(profile, sig));
}

// A tag whose channel count differs from the profile's colour type on that side would
// make the filters read past a colour's channels: error 23 (DimMismatch) instead.
void CheckChannels(unsigned long type, int channels)
{
    const int typeChannels = KvColorType::GetDim(type);
    if (typeChannels > 0 && typeChannels != channels)
        throw KvError(23, "LUT tag channels differ from the profile's colour space", __FILE__,
                      __LINE__);
}

// Linearize through t, or the value itself without tables.
KvVector Through(const KvVectorLinearization* t, const KvVector& v)
{
    return t != nullptr ? t->Linearize(v) : v;
}
} // namespace

// ---- KvFilterICCProfile ----------------------------------------------------------

KvFilterICCProfile::KvFilterICCProfile() = default;

KvFilterICCProfile::~KvFilterICCProfile() = default;

void KvFilterICCProfile::SetProfile(KvICCProfile* profile, bool adopt)
{
    fProfile.Set(profile, adopt);
}

KvICCProfile* KvFilterICCProfile::GetProfile() const
{
    return fProfile.Get();
}

void KvFilterICCProfile::SetTrafo(KvTrafo* trafo, bool adopt)
{
    fTrafo.Set(trafo, adopt);
}

void KvFilterICCProfile::FilterLutCurves(icTagSignature sig, bool input) const
{
    KvICCProfile* profile = fProfile.Get();
    KvICCLutTag* tag = FilterableTag(profile, sig);
    if (tag == nullptr) return;
    KvSmartPtr<KvICCLutTag> hold(tag, false);

    const unsigned long srcType = tag->GetSrcType(profile);
    const unsigned long dstType = tag->GetDstType(profile);
    const unsigned long workType = input ? srcType : dstType;
    const int n = input ? tag->GetInDim() : tag->GetOutDim();
    CheckChannels(workType, n);

    KvSmartPtr<KvVectorLinearization> tables(
        input ? tag->GetLutInputTrafo(srcType) : tag->GetLutOutputTrafo(dstType), true);
    if (tables.Get() == nullptr)
    {
        tables.Set(new KvVectorLinearization(), true);
        tables->SetDim(n); // identity curves
    }
    if (tables->GetDim() < 1) return;

    const int m = tables->GetCurve(0).GetInterpolationCurve().GetDim();
    const int count = std::max(m, 256);
    const unsigned long normType = KvColorType::Dim2NormSpace(n);
    const KvDefaultColorTrafo conv(kKvNormClass, kKvNormClass);

    KvMatrix curves(n, count);
    KvVector v(n, normType);
    for (int k = 0; k < count; ++k)
    {
        v.Fill(static_cast<double>(k) / (count - 1));
        v.SetType(normType);
        KvVector r;
        if (input)
        {
            // New input table = old table applied after the filter.
            r = conv.Convert(normType, LutCurvesFilter(conv.Convert(workType, v)));
            r = tables->Linearize(r);
        }
        else
        {
            // New output table = the filter applied after the old table.
            r = tables->Linearize(v);
            r.SetType(normType);
            r = conv.Convert(normType, LutCurvesFilter(conv.Convert(workType, r)));
        }
        for (int c = 0; c < n; ++c)
            curves.Value(c, k) = r[c];
    }
    for (int c = 0; c < n; ++c)
        tables->GetCurve(c).SetInterpolationCurve(curves.GetRowVector(c));

    if (input)
        tag->FillInLut(tables.Get(), srcType, dstType);
    else
        tag->FillOutLut(tables.Get(), srcType, dstType);
}

void KvFilterICCProfile::FilterLutLut(icTagSignature sig, bool withCurves,
                                      KvProgress* progress) const
{
    KvICCProfile* profile = fProfile.Get();
    KvICCLutTag* tag = FilterableTag(profile, sig);
    if (tag == nullptr) return;
    KvSmartPtr<KvICCLutTag> hold(tag, false);

    const unsigned long srcType = tag->GetSrcType(profile);
    const unsigned long dstType = tag->GetDstType(profile);
    const int inDim = tag->GetInDim();
    const int outDim = tag->GetOutDim();
    const int grid = tag->GetGridSize();
    CheckChannels(srcType, inDim);
    CheckChannels(dstType, outDim);

    KvSmartPtr<KvVectorLinearization> inTables, outTables;
    if (withCurves)
    {
        inTables.Set(tag->GetLutInputTrafo(srcType), true);
        outTables.Set(tag->GetLutOutputTrafo(dstType), true);
    }

    long nodes = 1;
    for (int i = 0; i < inDim; ++i)
        nodes *= grid;
    const unsigned long inNorm = KvColorType::Dim2NormSpace(inDim);
    const unsigned long outNorm = KvColorType::Dim2NormSpace(outDim);
    const KvDefaultColorTrafo conv(kKvNormClass, kKvNormClass);

    KvLoopProgress report(progress, nodes);
    for (long i = 0; i < nodes; ++i)
    {
        report.Reached(i);
        KvVector in = inDim > 0 ? KvGetGridVector(i, inDim, grid) : KvVector();
        in.SetType(inNorm);
        KvVector out = tag->GetLutVector(i);
        if (withCurves)
        {
            in = Through(inTables.Get(), in);
            out = Through(outTables.Get(), out);
        }
        in.SetType(inNorm);
        out.SetType(outNorm);
        const KvVector seen = conv.Convert(dstType, out);
        KvVector r = LutLutFilter(conv.Convert(srcType, in), seen);
        if (r.GetDim() == 0) continue;
        // A node the filter leaves stays as stored: through output tables that hold a limit
        // (flat above it) the way back gives the top of the flat part, not the node.
        bool moved = r.GetDim() != seen.GetDim();
        for (int k = 0; !moved && k < r.GetDim(); ++k)
            moved = r[k] != seen[k];
        if (!moved) continue;
        r = conv.Convert(outNorm, r);
        if (withCurves && outTables.Get() != nullptr) r = outTables->DeLinearize(r);
        tag->SetLutVector(i, r);
    }
    if (progress != nullptr) progress->DoProgress(1.0);
}

KvVector KvFilterICCProfile::LutCurvesFilter(const KvVector& v) const
{
    KvTrafo* t = fTrafo.Get();
    if (t == nullptr) return v;
    // Each channel on its own: the others are 0 while channel c goes through.
    KvVector result(v);
    KvVector probe(v.GetDim(), v.GetType());
    for (int c = 0; c < v.GetDim(); ++c)
    {
        probe.Fill(0.0);
        probe[c] = v[c];
        result[c] = t->Transform(probe)[c];
    }
    return result;
}

KvVector KvFilterICCProfile::LutLutFilter(const KvVector&, const KvVector& out) const
{
    KvTrafo* t = fTrafo.Get();
    if (t == nullptr) return KvVector();
    return t->Transform(out);
}

KvVector KvLUTTACFilterICCProfile::LutLutFilter(const KvVector&, const KvVector& out) const
{
    KvTrafo* t = GetTrafo();
    return t != nullptr ? t->Transform(out) : out;
}

KvVector KvLUTInputChannelOrderFilterICCProfile::LutLutFilter(const KvVector& in,
                                                              const KvVector& out) const
{
    KvTrafo* t = GetTrafo();
    return t != nullptr ? t->Transform(in) : out;
}

// ---- KvBPCLCorrection ------------------------------------------------------------

KvBPCLCorrection::KvBPCLCorrection() = default;

KvBPCLCorrection::~KvBPCLCorrection() = default;

KvVector KvBPCLCorrection::Transform(const KvVector& in)
{
    KvVector w = KvColorConversion('Lab ', in);
    const double l = w[0];
    w[0] = l * (1.0 + fAmount * 10000.0 / (l * l * l * l + 10000.0));
    return KvColorConversion(in.GetType(), w);
}

// ---- ready-made operations -----------------------------------------------------------

void KvSmoothLUT(KvICCProfile* profile, icTagSignature sig, KvProgress*)
{
    // The smoothing writes into the tag: the profile's own (OwnTag).
    if (profile == nullptr || OwnTag(profile, sig) == nullptr) return;
    KvSmartPtr<KvTrafoList> t(profile->NewLutTrafo(sig), true);
    SmoothLUTTrafos(t.Get(), 0, 1.0);
}

void KvLimitTACLUT(KvICCProfile* profile, icTagSignature sig, double limit, KvProgress*)
{
    if (profile == nullptr || profile->GetTag(sig, false) == nullptr) return;
    KvLUTTACFilterICCProfile filter;
    filter.SetProfile(profile, false);
    filter.SetTrafo(new KvInkLimitTrafo(limit, KvVector()), true);
    filter.FilterLutLut(sig, true, nullptr);
}

void KvCorrectForBlackPointAdobe(KvICCProfile* profile, int intent)
{
    if (profile == nullptr || (intent != 0 && intent != 2)) return;
    const icTagSignature sig = intent == 0 ? 'B2A0' : 'B2A2';
    KvICCTag* current = profile->GetTag(sig, false);
    if (current == nullptr) return;

    KvSmartPtr<KvICCTag> saved(current->Duplicate(), true);
    const KvVector target = profile->CalcDCSBlackPoint(0, nullptr);

    KvSmartPtr<KvBPCLCorrection> correction(new KvBPCLCorrection(), true);
    KvFilterICCProfile filter;
    filter.SetProfile(profile, false);
    filter.SetTrafo(correction.Get(), false);

    for (int k = 0; k < 100; ++k)
    {
        if (k > 0)
        {
            correction->SetAmount(k / 99.0);
            filter.FilterLutCurves(sig, true);
        }
        KvVector black;
        profile->CalcDstBlackPointBPC(intent, &black, true);
        const int n = std::min(black.GetDim(), target.GetDim());
        double distance = 0.0, blackSum = 0.0, targetSum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double d = black[i] - target[i];
            distance += d * d;
            blackSum += black[i];
            targetSum += target[i];
        }
        if (distance == 0.0) return;
        if (black.GetType() == 'RGB ' ? blackSum <= targetSum : targetSum <= blackSum) return;
        // Not reached: start the next try from the original tables.
        profile->DeleteTag(sig);
        profile->AddTag(saved->Duplicate(), true);
    }
}

namespace
{
// Where the order puts each of n channels: to[i] = j when channel i of its input comes
// out as channel j. Empty when the order is no permutation of the n channels (a channel
// copied to two places, or one dropped).
std::vector<int> OrderTargets(KvChannelOrderTrafo* order, int n)
{
    std::vector<int> to(static_cast<size_t>(n), -1);
    std::vector<bool> taken(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i)
    {
        KvVector unit(n, 0);
        unit[i] = 1.0;
        const KvVector moved = order->Transform(unit);
        if (moved.GetDim() != n) return {};
        for (int j = 0; j < n; ++j)
        {
            if (moved[j] == 0.0) continue;
            if (moved[j] != 1.0 || to[static_cast<size_t>(i)] >= 0 || taken[static_cast<size_t>(j)])
                return {};
            to[static_cast<size_t>(i)] = j;
            taken[static_cast<size_t>(j)] = true;
        }
        if (to[static_cast<size_t>(i)] < 0) return {};
    }
    return to;
}

// Moves the device-side curves of a LUT tag with its grid: each curve of channel i
// becomes the curve of channel to[i] (input curves of an A2B table, output curves of a
// B2A table), entry by entry as stored. Tables of another kind are left alone, as the
// filters leave them.
void MoveDeviceCurves(KvICCProfile* profile, icTagSignature sig, bool input,
                      const std::vector<int>& to)
{
    auto* tag = dynamic_cast<KvICCLutTag*>(profile->GetTag(sig, false));
    if (tag == nullptr || (tag->GetType() != 'mft1' && tag->GetType() != 'mft2')) return;
    const int n = input ? tag->GetInDim() : tag->GetOutDim();
    if (n != static_cast<int>(to.size())) return;
    const int entries = input ? tag->GetInLutLen() : tag->GetOutLutLen();
    const bool words = tag->GetType() == 'mft2';
    std::vector<unsigned short> w(static_cast<size_t>(n)), wMoved(static_cast<size_t>(n));
    std::vector<unsigned char> b(static_cast<size_t>(n)), bMoved(static_cast<size_t>(n));
    for (int e = 0; e < entries; ++e)
    {
        if (words)
        {
            input ? tag->GetSetInWords(e, w.data(), false)
                  : tag->GetSetOutWords(e, w.data(), false);
            for (int i = 0; i < n; ++i)
                wMoved[static_cast<size_t>(to[static_cast<size_t>(i)])] = w[static_cast<size_t>(i)];
            input ? tag->GetSetInWords(e, wMoved.data(), true)
                  : tag->GetSetOutWords(e, wMoved.data(), true);
        }
        else
        {
            input ? tag->GetSetInBytes(e, b.data(), false)
                  : tag->GetSetOutBytes(e, b.data(), false);
            for (int i = 0; i < n; ++i)
                bMoved[static_cast<size_t>(to[static_cast<size_t>(i)])] = b[static_cast<size_t>(i)];
            input ? tag->GetSetInBytes(e, bMoved.data(), true)
                  : tag->GetSetOutBytes(e, bMoved.data(), true);
        }
    }
}
// Moves the device channels of a version 4 table (the profile's own copy of it): new
// channel k is old channel from[k]. An order that is no permutation of the table's
// channels (empty from) is refused by the tag, naming it.
void MoveVersion4Channels(KvICCProfile* profile, icTagSignature sig, const std::vector<int>& from)
{
    auto* tag = dynamic_cast<KvICC4LutTag*>(OwnTag(profile, sig));
    if (tag == nullptr) return;
    KvArray<int> channels;
    for (int f : from)
        channels.AddBack(f);
    tag->MoveDeviceChannels(channels);
}
} // namespace

void KvApplyChannelOrderToProfile(KvICCProfile* profile, KvChannelOrderTrafo* order)
{
    if (profile == nullptr || order == nullptr) return;

    KvLUTInputChannelOrderFilterICCProfile inputFilter;
    inputFilter.SetProfile(profile, false);
    for (icTagSignature sig :
         {icTagSignature('A2B0'), icTagSignature('A2B1'), icTagSignature('A2B2')})
    {
        // Version 4 tables move their device channels as stored: the table of new
        // channel j is the old one of the channel the order takes from j.
        if (auto* v4 = dynamic_cast<KvICC4LutTag*>(profile->GetTag(sig, false)))
        {
            const std::vector<int> from = OrderTargets(order, v4->GetInDim());
            MoveVersion4Channels(profile, sig, from);
            continue;
        }
        auto* tag = dynamic_cast<KvICCLutTag*>(profile->GetTag(sig, false));
        if (tag == nullptr) continue;
        KvSmartPtr<KvICCLutTag> copy(dynamic_cast<KvICCLutTag*>(tag->Duplicate()), true);
        if (copy.Get() == nullptr) continue;
        KvSmartPtr<KvTrafo> clut(copy->GetLutLutTrafo(2), true);
        KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
        list->AddBack(new KvDefaultColorTrafo(clut->GetSrcType(), 0), true);
        list->AddBack(order, false);
        list->AddBack(clut.Get(), false);
        inputFilter.SetTrafo(list.Get(), false);
        inputFilter.FilterLutLut(sig, false, nullptr);
        inputFilter.SetTrafo(nullptr, false);
        // The grid now reads its inputs in the new order; so do the input curves, which
        // shape each channel before it (a curve left on its old channel shaped another
        // ink: a fitted table moved 3 apart from its data by the order "3 2 1 0"). Node
        // j of the new grid holds the old grid at order(j): the curve of the channel the
        // order takes from channel j moves to j.
        const int n = tag->GetInDim();
        const std::vector<int> from = OrderTargets(order, n);
        if (!from.empty())
        {
            std::vector<int> to(static_cast<size_t>(n));
            for (int j = 0; j < n; ++j)
                to[static_cast<size_t>(from[static_cast<size_t>(j)])] = j;
            MoveDeviceCurves(profile, sig, true, to);
        }
    }

    order->ToggleMode();
    try
    {
        KvFilterICCProfile outputFilter;
        outputFilter.SetProfile(profile, false);
        outputFilter.SetTrafo(order, false);
        for (icTagSignature sig :
             {icTagSignature('B2A0'), icTagSignature('B2A1'), icTagSignature('B2A2')})
        {
            if (auto* v4 = dynamic_cast<KvICC4LutTag*>(profile->GetTag(sig, false)))
            {
                // The order, turned round here, puts old output i on to[i]: new output
                // to[i] is old output i.
                const std::vector<int> to = OrderTargets(order, v4->GetOutDim());
                std::vector<int> from(to.size());
                for (size_t i = 0; i < to.size(); ++i)
                    from[static_cast<size_t>(to[i])] = static_cast<int>(i);
                MoveVersion4Channels(profile, sig, from);
                continue;
            }
            outputFilter.FilterLutLut(sig, false, nullptr);
            // The output curves follow the outputs of the grid they shape.
            auto* tag = dynamic_cast<KvICCLutTag*>(profile->GetTag(sig, false));
            if (tag == nullptr) continue;
            const std::vector<int> to = OrderTargets(order, tag->GetOutDim());
            if (!to.empty()) MoveDeviceCurves(profile, sig, false, to);
        }
    }
    catch (...)
    {
        order->ToggleMode();
        throw;
    }
    order->ToggleMode();
}
