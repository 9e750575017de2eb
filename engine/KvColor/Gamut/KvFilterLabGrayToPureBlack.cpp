/*
 * Rewrites the neutral nodes of a printer profile's PCS-to-device tables. SetProfile derives the
 * black for the darkest greys. DoFilterLutLut stores the flags, builds a black-only link of the
 * profile with itself when it has four or more channels, and then runs the table filter, for which
 * LutLutFilter decides node by node. The flags and the link must therefore be in place before the
 * first table is filtered.
 */
#include "KvColor/Gamut/KvFilterLabGrayToPureBlack.h"

#include <cmath>

#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvTools/KvProgress.h"

KvFilterLabGrayToPureBlack::KvFilterLabGrayToPureBlack() = default;

KvFilterLabGrayToPureBlack::~KvFilterLabGrayToPureBlack() = default;

void KvFilterLabGrayToPureBlack::SetProfile(KvICCProfile* profile, bool adopt)
{
    KvFilterICCProfile::SetProfile(profile, adopt);
    // Black and its channel start afresh with each profile, so values set by SetBlack or
    // SetBlackChannel before this call are lost.
    fBlack = KvVector();
    fBlackChannel = 3;
    KvICCProfile* p = GetProfile();
    if (p == nullptr) return;
    const unsigned long space = p->GetDCS();
    if (space == 'RGB ')
    {
        fBlack = p->CalcDCSBlackPoint(0, nullptr);
        // Equal channels keep the black neutral: (6, 12, 18) becomes (12, 12, 12).
        if (fBlack.GetDim() > 0) fBlack.Fill(fBlack.Average());
    }
    else
        fBlack = ::GetBlack(space, 2);
}

KvVector KvFilterLabGrayToPureBlack::LutLutFilter(const KvVector& input,
                                                  const KvVector& output) const
{
    if (!KvColorType::IsCIESpace(input.GetType())) return KvVector();
    const KvVector c = KvColorConversion('LCh ', input);
    if (c[1] > 1.0) return KvVector();
    // Tested before the grey step, so with both flags set a node at lightness 1 or less gets the
    // black itself and not a linearized grey.
    if ((fFlags & kPureBlack) != 0 && std::fabs(c[0]) <= 1.0) return fBlack;
    if ((fFlags & kLinearizeGray) == 0) return KvVector();
    if (fGrayLink.Get() != nullptr)
    {
        if (fBlackSwap.Get() == nullptr) return fGrayLink->Transform(output);
        // Exchanging two channels is its own inverse, so the same transform leads into the link's
        // channel order and back.
        return fBlackSwap->Transform(fGrayLink->Transform(fBlackSwap->Transform(output)));
    }
    if (output.GetDim() < 3) return KvVector();
    KvVector result(output);
    const double average = (output[0] + output[1] + output[2]) / 3.0;
    for (int i = 0; i < 3; ++i)
        result[i] = average;
    return result;
}

void KvFilterLabGrayToPureBlack::DoFilterLutLut(long flags, KvProgress* progress)
{
    fFlags = flags;
    // A link left from an earlier run would otherwise still be used by LutLutFilter.
    fGrayLink.Set(nullptr, false);
    fBlackSwap.Set(nullptr, false);
    KvICCProfile* profile = GetProfile();
    if (profile == nullptr) return;

    KvSubProgress sub(progress, 0.0, 1.0);
    if ((flags & kLinearizeGray) != 0 && KvColorType::GetDim(profile->GetDCS()) >= 4)
    {
        // Neutral nodes re-separated with black only: the profile linked with itself. The
        // link searches black on the fourth channel: a black another channel holds is
        // exchanged with it, on a copy of the profile and around the link.
        KvSmartPtr<KvICCProfile> linked(profile, false);
        KvVector black = fBlack;
        const int n = KvColorType::GetDim(profile->GetDCS());
        if (fBlackChannel != 3 && fBlackChannel >= 0 && fBlackChannel < n)
        {
            fBlackSwap.Set(new KvChannelOrderTrafo(), true);
            fBlackSwap->Connect(3, fBlackChannel);
            fBlackSwap->Connect(fBlackChannel, 3);
            linked.Set(new KvICCProfile(), true);
            *linked = *profile;
            KvApplyChannelOrderToProfile(linked.Get(), fBlackSwap.Get());
            // Only the local copy is reordered; fBlack stays in the profile's own order, since
            // LutLutFilter hands it straight to the nodes.
            if (black.GetDim() == n) black = fBlackSwap->Transform(black);
        }
        KvSmartPtr<KvDeviceLinkTrafo> link(new KvDeviceLinkTrafo(), true);
        link->SetLinkMode(kProfileLinkBlackOnly);
        link->SetRendering(28, 0, 0.0);
        link->SetSrcProfile(linked.Get(), nullptr, false);
        link->SetDstProfile(linked.Get(), nullptr, false);
        link->SetInkLimit(black, 100.0, 1);
        sub.SetNextMax(0.4);
        link->RebuildTrafo(&sub);
        fGrayLink.Set(link.Get(), false);
    }
    sub.SetNextMax(0.6);
    FilterLutLut('B2A0', true, &sub);
    sub.SetNextMax(0.8);
    FilterLutLut('B2A1', true, &sub);
    sub.SetNextMax(1.0);
    FilterLutLut('B2A2', true, &sub);
}
