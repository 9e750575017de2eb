// The rendering transform base: four points, neutral blacks, the plain linear
// black/white mapping and the shared black compensation step; and the identity
// rendering.
#include "KvColor/KvXYZTrafo.h"

#include <algorithm>

#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// X + Y + Z of an XYZ vector.
inline double Sum3(const KvVector& v)
{
    return v(0) + v(1) + v(2);
}
} // namespace

// --- KvXYZTrafoBase ------------------------------------------------------------------

KvXYZTrafoBase::KvXYZTrafoBase(long option)
    : fSrcBlack(ZeroXYZ()), fDstBlack(ZeroXYZ()), fNeutralSrcBlack(ZeroXYZ()),
      fNeutralDstBlack(ZeroXYZ()), fSrcWhite(D50XYZ()), fDstWhite(D50XYZ()), fNeedsSetup(true),
      fOption(option)
{
}

KvXYZTrafoBase::~KvXYZTrafoBase() = default;

unsigned long KvXYZTrafoBase::GetSrcType() const
{
    return kXYZ;
}

unsigned long KvXYZTrafoBase::GetDstType(unsigned long) const
{
    return kXYZ;
}

void KvXYZTrafoBase::SetSrcBlack(const KvVector& v)
{
    fSrcBlack = KvCIEConversion(kXYZ, v);
    fNeedsSetup = true;
}

void KvXYZTrafoBase::SetSrcWhite(const KvVector& v)
{
    fSrcWhite = KvCIEConversion(kXYZ, v);
    fNeedsSetup = true;
}

void KvXYZTrafoBase::SetDstBlack(const KvVector& v)
{
    fDstBlack = KvCIEConversion(kXYZ, v);
    fNeedsSetup = true;
}

void KvXYZTrafoBase::SetDstWhite(const KvVector& v)
{
    fDstWhite = KvCIEConversion(kXYZ, v);
    fNeedsSetup = true;
}

void KvXYZTrafoBase::Init(const KvVector& srcBlack, const KvVector& srcWhite,
                          const KvVector& dstBlack, const KvVector& dstWhite)
{
    SetSrcBlack(srcBlack);
    SetDstBlack(dstBlack);
    SetSrcWhite(srcWhite);
    SetDstWhite(dstWhite);
}

void KvXYZTrafoBase::Setup()
{
    fNeutralSrcBlack = fSrcWhite * (Sum3(fSrcBlack) / Sum3(fSrcWhite));
    fNeutralSrcBlack.SetType(kXYZ);
    fNeutralDstBlack = fDstWhite * (Sum3(fDstBlack) / Sum3(fDstWhite));
    fNeutralDstBlack.SetType(kXYZ);
    fNeedsSetup = false;
}

namespace
{
// v in XYZ: v itself when it already is, else its conversion kept in store.
const KvVector& AsXYZ(const KvVector& v, KvVector& store)
{
    if (v.GetType() == kXYZ) return v;
    store = KvCIEConversion(kXYZ, v);
    return store;
}
} // namespace

KvXYZTrafoBase::BlackShift KvXYZTrafoBase::BlackShiftOf(const KvVector& blackIn,
                                                        const KvVector& neutralIn,
                                                        const KvVector& whiteIn)
{
    // The references are read in place unless they need a conversion.
    KvVector blackStore, neutralStore, whiteStore;
    const KvVector& black = AsXYZ(blackIn, blackStore);
    const KvVector& neutral = AsXYZ(neutralIn, neutralStore);
    const KvVector& white = AsXYZ(whiteIn, whiteStore);

    BlackShift s;
    s.sb = Sum3(black);
    const double sn = Sum3(neutral);
    const double sw = Sum3(white);

    // The darker the blacks, the narrower the range above them in which the shift
    // fades out (1/k of the black-to-white range, k in 10..50).
    const double k = 0.5 / (std::max(0.0, std::max(s.sb, sn)) / sw + 0.01);
    s.k = std::clamp(k, 10.0, 50.0);
    s.range = sw - s.sb;
    for (int i = 0; i < 3; ++i)
        s.shift[i] = neutral(i) - black(i);
    return s;
}

KvVector KvXYZTrafoBase::CompensateBlack(const KvVector& colourIn, const BlackShift& s)
{
    KvVector colour = KvCIEConversion(kXYZ, colourIn);
    const double m = s.k * (Sum3(colour) - s.sb) / s.range;

    double weight = 0.0;
    if (m < 0.0)
        weight = 1.0;
    else if (m < 1.0)
        weight = (1.0 - m) * (1.0 - m);

    if (weight != 0.0)
        for (int i = 0; i < 3; ++i)
            colour(i) += weight * s.shift[i];
    colour.SetType(kXYZ);
    return colour;
}

KvVector KvXYZTrafoBase::CompensateBlack(const KvVector& colourIn, const KvVector& blackIn,
                                         const KvVector& neutralIn, const KvVector& whiteIn)
{
    // The colour is checked (converted) before the references, as it always was.
    KvVector colour = KvCIEConversion(kXYZ, colourIn);
    return CompensateBlack(colour, BlackShiftOf(blackIn, neutralIn, whiteIn));
}

KvVector KvXYZTrafoBase::Transform(const KvVector& in)
{
    KvVector c = KvCIEConversion(kXYZ, in);
    SetupIfNeeded();

    if (!HasNeutralBlackOption())
    {
        for (int i = 0; i < 3; ++i)
            c(i) = fDstBlack(i) + (c(i) - fSrcBlack(i)) / (fSrcWhite(i) - fSrcBlack(i)) *
                                      (fDstWhite(i) - fDstBlack(i));
    }
    else
    {
        c = CompensateBlack(c, fSrcBlack, fNeutralSrcBlack, fSrcWhite);
        for (int i = 0; i < 3; ++i)
            c(i) = fNeutralDstBlack(i) + (c(i) - fNeutralSrcBlack(i)) /
                                             (fSrcWhite(i) - fNeutralSrcBlack(i)) *
                                             (fDstWhite(i) - fNeutralDstBlack(i));
        c = CompensateBlack(c, fNeutralDstBlack, fDstBlack, fDstWhite);
    }
    c.SetType(kXYZ);
    return c;
}

// --- KvDummyXYZTrafo -------------------------------------------------------------------

KvDummyXYZTrafo::KvDummyXYZTrafo() : KvXYZTrafoBase(0) {}

KvDummyXYZTrafo::~KvDummyXYZTrafo() = default;

KvVector KvDummyXYZTrafo::Transform(const KvVector& in)
{
    return KvCIEConversion(kXYZ, in);
}
