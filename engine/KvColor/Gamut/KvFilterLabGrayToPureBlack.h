// The neutral filter: rewrites the PCS-to-device tables ('B2A0', 'B2A1', 'B2A2') of a
// printer profile so that the darkest neutral PCS colours print as the profile's black
// ("PureBlack") and neutral colours print as equal RGB values or black only
// ("LinearizeGray").
#pragma once

#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"

class KvFilterLabGrayToPureBlack : public KvFilterICCProfile
{
public:
    enum
    {
        kPureBlack = 0x1,     // lightness at most 1: the profile's black
        kLinearizeGray = 0x4, // neutral nodes: equal RGB, or black only
    };

    KvFilterLabGrayToPureBlack();
    ~KvFilterLabGrayToPureBlack() override;

    // The base operation, then the black the darkest neutrals receive: for an 'RGB '
    // profile its perceptual device black with every channel set to the channels'
    // average, otherwise the black channel at its maximum.
    void SetProfile(KvICCProfile* profile, bool adopt) override;
    // One grid node: input is the node's PCS colour, output its device value; an empty
    // result leaves the node unchanged.
    KvVector LutLutFilter(const KvVector& input, const KvVector& output) const override;
    // Filters 'B2A0', 'B2A1' and 'B2A2' of the profile in place (tables applied).
    virtual void DoFilterLutLut(long flags, KvProgress* progress);

    const KvVector& GetBlack() const { return fBlack; }
    // Another black for the darkest neutrals (and the black-only greys), for example the
    // most black ink the device may print; after SetProfile, before DoFilterLutLut.
    void SetBlack(const KvVector& black) { fBlack = black; }
    // The device channel that holds black (default 3, the fourth): a profile whose
    // channel order moved black elsewhere has its black-only greys searched on that
    // channel. After SetProfile, before DoFilterLutLut.
    void SetBlackChannel(int channel) { fBlackChannel = channel; }
    int GetBlackChannel() const { return fBlackChannel; }

private:
    long fFlags = 0;
    KvSmartPtr<KvTrafo> fGrayLink;
    // Exchanges black and the fourth channel around the grey link (null: black is the
    // fourth channel).
    KvSmartPtr<KvChannelOrderTrafo> fBlackSwap;
    KvVector fBlack;
    int fBlackChannel = 3;
};
