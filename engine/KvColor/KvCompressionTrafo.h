// Black and white compressions: rendering transforms that squeeze the tone range of a
// source medium (its black and white point) into that of a destination medium when
// the two differ. Each works channel by channel on X, Y and Z (the perceptual one on
// the CAT02 cone responses) between source black Bs, source white Ws, destination
// black Bd and destination white Wd. With the neutral-black option (bit 0) each wraps
// its mapping: CompensateBlack towards the neutral source black, the mapping between
// the neutral blacks, CompensateBlack back onto the real destination black. Results
// are typed 'XYZ '.
//
//   KvPercCompressionTrafo  perceptual intent: a symmetric tone curve on cone responses
//   KvAbsCompressionTrafo   saturation intent: absolute mid-tones, bent near black/white
//   KvRelCompressionTrafo   black to black and white to white with a smooth curve
//   KvMinCompressionTrafo   moves only colours near the black and/or near the white
//   KvTestCompressionTrafo  the minimum compression at both ends
#pragma once

#include "KvColor/KvXYZTrafo.h"
#include "KvMath/KvCurve.h"

// Keeps mid-tones at their absolute values and bends only near black and white: a
// luminance match, a power linearisation per medium and smooth curves at both ends.
class KvAbsCompressionTrafo : public KvXYZTrafoBase
{
public:
    explicit KvAbsCompressionTrafo(long option);
    ~KvAbsCompressionTrafo() override;
    KvVector Transform(const KvVector& in) override;
};

// Maps black to black and white to white with a smooth tone curve whose start slope
// follows the ratio of the two ranges.
class KvRelCompressionTrafo : public KvAbsCompressionTrafo
{
public:
    explicit KvRelCompressionTrafo(long option);
    ~KvRelCompressionTrafo() override;
    KvVector Transform(const KvVector& in) override;
};

// Shifts colours darker than a threshold in all channels by a share of the black
// difference (blackSide) and colours lighter than a threshold by a share of the white
// difference (whiteSide); everything else stays absolute.
class KvMinCompressionTrafo : public KvXYZTrafoBase
{
public:
    KvMinCompressionTrafo(long option, bool blackSide, bool whiteSide);
    ~KvMinCompressionTrafo() override;
    KvVector Transform(const KvVector& in) override;

    bool GetBlackSide() const { return fBlack; }
    bool GetWhiteSide() const { return fWhite; }

protected:
    bool fBlack;
    bool fWhite;
};

// The minimum compression with both ends always applied; the black flag only gates
// the neutral-black wrap.
class KvTestCompressionTrafo : public KvXYZTrafoBase
{
public:
    explicit KvTestCompressionTrafo(long option, bool blackSide = true, bool whiteSide = true);
    ~KvTestCompressionTrafo() override;
    KvVector Transform(const KvVector& in) override;

    bool GetBlackSide() const { return fBlack; }
    bool GetWhiteSide() const { return fWhite; }

protected:
    bool fBlack;
    bool fWhite;
};

// The perceptual compression: cone responses normalised between black and white,
// bent by a symmetric tone curve chosen from how deep the two blacks are, values
// below the black compressed towards 0, then spread between the destination points.
class KvPercCompressionTrafo : public KvXYZTrafoBase
{
public:
    explicit KvPercCompressionTrafo(long option);
    ~KvPercCompressionTrafo() override;
    // Base Setup, the cone matrices, the cone responses of the points and the tone
    // curve.
    void Setup() override;
    KvVector Transform(const KvVector& in) override;
    // Once set up (the first Transform sets it up).
    bool IsThreadSafe() const override
    {
        return IsExactly<KvPercCompressionTrafo>() && !NeedsSetup();
    }

    const KvSymmetricCurve& GetToneCurve() const { return fToneCurve; }
    const KvMatrix& GetConeMatrix() const { return fCone; }

protected:
    KvMatrix fCone;
    KvMatrix fConeInv;
    KvVector fConeSrcBlack;
    KvVector fConeDstBlack;
    KvVector fConeSrcWhite;
    KvVector fConeDstWhite;
    KvSymmetricCurve fToneCurve;
};
