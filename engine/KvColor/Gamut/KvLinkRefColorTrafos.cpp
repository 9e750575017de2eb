// The pre- and post-process, full-black and reference-colour transforms of device links.
#include "KvColor/Gamut/KvLinkRefColorTrafos.h"

#include <algorithm>
#include <cmath>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvFlagWords.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
// Null in gives null out. T and name must stand for the same class, because static_cast checks
// nothing at run time; callers test the result for null to find out whether the transform has the
// wanted kind.
template <class T> T* CastTo(KvTrafo* t, const char* name)
{
    return t == nullptr ? nullptr : static_cast<T*>(t->Cast(name));
}

// min(average of channels 0..2, 2 x their minimum): the grey component of an ink colour.
double GreyComponent(const KvVector& c) { return std::min(c.Average(0, 2), 2.0 * c.Min(0, 2)); }

} // namespace

// --- pre- and post-process ----------------------------------------------------------------

KvPreProcessColorTrafo::KvPreProcessColorTrafo(long flags, double bypassBlack,
                                               KvPostProcessColorTrafo* post)
    : fFlags(flags), fBypassBlack(bypassBlack)
{
    // With false the caller's reference is not taken over; true is for objects created here, such
    // as the default separation of the overlay class.
    fPostProcess.Set(post, false);
}

KvPreProcessColorTrafo::~KvPreProcessColorTrafo() = default;

// A derived class has to answer for itself, since IsExactly ties the result to this very class. A
// missing post-process does not stand in the way.
bool KvPreProcessColorTrafo::IsThreadSafe() const
{
    // The source colour goes to the post-process's per-thread reference.
    return IsExactly<KvPreProcessColorTrafo>() &&
           (fPostProcess.Get() == nullptr || fPostProcess->IsThreadSafe());
}

KvVector KvPreProcessColorTrafo::Transform(const KvVector& x)
{
    KvVector r = x;
    // Must come before black is changed below: the post-process needs the original black to decide
    // how much to put back.
    if (fPostProcess.Get() != nullptr) fPostProcess->SetRefVector(r);
    if (r.GetDim() >= 4)
    {
        // Tested before the cap, so a full black is replaced by a value that follows the square of
        // the smallest of the first three channels and is not held to fBypassBlack. A minimum of
        // 50 gives 20, 100 gives 80, and a pure black gives 0.
        if (HasAny(fFlags, KvColorException::kBlackOverprint) && x[3] > 99.6)
        {
            const double m = r.Min(0, 2);
            r[3] = m * 0.008 * m;
        }
        else if (r[3] > fBypassBlack)
        {
            // The link sees no more black than the bypass limit; the post-process adds the cut
            // part again from the stored source colour.
            r[3] = fBypassBlack;
        }
    }
    return r;
}

KvPostProcessColorTrafo::KvPostProcessColorTrafo(long flags, double bypassBlack,
                                                 KvCurveLinearization* blackCurve)
    : fFlags(flags), fBypassBlack(bypassBlack)
{
    fBlackCurve.Set(blackCurve, false);
}

KvPostProcessColorTrafo::~KvPostProcessColorTrafo() = default;

bool KvPostProcessColorTrafo::IsThreadSafe() const
{
    // The black curve is only read (Linearize is const).
    return IsExactly<KvPostProcessColorTrafo>();
}

// Works on the link's result but takes its decisions from the source colour stored as reference.
// Without a stored colour, or with fewer than four channels on either side, the result passes
// through.
KvVector KvPostProcessColorTrafo::Transform(const KvVector& in)
{
    KvVector r = in;
    const KvVector s = GetRefVector();
    if (r.GetDim() < 4 || s.GetDim() < 4) return r;
    if (HasAny(fFlags, KvColorException::kBlackOverprint | KvColorException::kPreserve100Black) &&
        s[3] >= 99.6)
    {
        // Source full black comes out as exactly 100. Of the other three inks, those the source
        // did not use are emptied, while those it did use keep the link's value.
        r[3] = 100.0;
        for (int i = 0; i < 3; ++i)
            if (s[i] <= 0.0) r[i] = 0.0;
        return r;
    }
    // Spreads the source black between the limit and 100 over the room left above the link's
    // black. With limit 80, source 90, link black 70 and no curve: 70 + 30 * 0.1 / 0.2 = 85. At
    // the limit nothing is added, so there is no jump.
    if (fBypassBlack < 100.0 && s[3] > fBypassBlack)
    {
        double k = s[3] * 0.01;
        double b = fBypassBlack * 0.01;
        if (fBlackCurve.Get() != nullptr)
        {
            k = fBlackCurve->Linearize(k);
            b = fBlackCurve->Linearize(b);
        }
        // The curve can lift the limit to 1, which would make the divisor zero. The uncurved
        // percentages are used then, and their divisor is positive because fBypassBlack is below
        // 100 here.
        if (b < 1.0)
            r[3] = r[3] + (100.0 - r[3]) * (k - b) / (1.0 - b);
        else
            r[3] = r[3] + (100.0 - r[3]) * (s[3] - fBypassBlack) / (100.0 - fBypassBlack);
    }
    return r;
}

KvFullBlackColorTrafo::KvFullBlackColorTrafo() = default;
KvFullBlackColorTrafo::~KvFullBlackColorTrafo() = default;

// Replaces the result when the stored source colour is the device's full black, within a distance
// of 0.1. Both the source and the result must be CMYK; anything else passes unchanged.
KvVector KvFullBlackColorTrafo::Transform(const KvVector& r)
{
    const KvVector s = GetRefVector();
    if (s.GetType() != kCMYK || r.GetType() != kCMYK || s.GetDim() != 4) return r;
    // Filled on first use and kept as long as the type matches.
    if (fFullBlack.GetType() != s.GetType()) fFullBlack = GetBlack(s.GetType(), 0);
    if (s.Distance(fFullBlack) < 0.1) return GetBlack(s.GetType(), 0);
    return r;
}

// --- reference colours ------------------------------------------------------------------------

KvSetRefColorTrafo::KvSetRefColorTrafo(KvInvColorTrafo* inverse) : KvRefTrafo(inverse, false) {}

KvSetRefColorTrafo::~KvSetRefColorTrafo() = default;

// Covers the parts held by the base class, a missing part counting as no obstacle. Derived classes
// combine it with their own exact-type test and any further transforms they hold.
bool KvSetRefColorTrafo::PartsAreThreadSafe() const
{
    const KvInvColorTrafo* inverse = GetInverse();
    return (inverse == nullptr || inverse->IsThreadSafe()) &&
           (fLinearization.Get() == nullptr || fLinearization->IsThreadSafe());
}

bool KvSetRefColorTrafo::IsThreadSafe() const
{
    return IsExactly<KvSetRefColorTrafo>() && PartsAreThreadSafe();
}

// Returns null when no inverse is set or when the cast does not succeed, so callers check it
// before use.
KvInvColorTrafo* KvSetRefColorTrafo::GetInverse() const
{
    return CastTo<KvInvColorTrafo>(GetRefTrafo(), "KvInvColorTrafo");
}

void KvSetRefColorTrafo::SetLinearization(KvColorLinearization* lin, bool adopt)
{
    fLinearization.Set(lin, adopt);
}

// Grey becomes black ink alone: grey 60 gives K 60 on an otherwise white CMYK colour, not a mix of
// inks. Other colours of up to three channels are converted, and those with four or more keep
// their type and channels.
KvVector KvSetRefColorTrafo::AsCMYK(const KvVector& colour)
{
    if (colour.GetType() == kGRAY && colour.GetDim() >= 1)
    {
        KvVector r = WhiteCMYK();
        r[3] = colour[0];
        return r;
    }
    if (colour.GetDim() <= 3) return KvColorConversion(kCMYK, colour);
    return colour;
}

// The colour itself passes through untouched; the work is the side effect on the inverse, which
// must happen before the inverse transforms the same colour. Derived classes vary only
// SetRefColor.
KvVector KvSetRefColorTrafo::Transform(const KvVector& x)
{
    if (GetInverse() != nullptr) SetRefColor(x);
    return x;
}

void KvSetRefColorTrafo::SetRefColor(const KvVector& colour)
{
    KvInvColorTrafo* inverse = GetInverse();
    // An empty reference (no source colour handed over yet) leaves the inverse alone.
    if (inverse == nullptr || colour.GetDim() == 0) return;
    // The order matters: the linearization is matched by type and sees all channels of a multi-ink
    // colour, and only afterwards is the colour cut to its first four.
    KvVector r = AsCMYK(colour);
    if (fLinearization.Get() != nullptr && r.GetType() == fLinearization->GetSrcType())
        r = fLinearization->Transform(r);
    if (fCutToCMYK && r.GetDim() >= 5)
    {
        r.SetDim(4);
        r.SetType(kCMYK);
    }
    inverse->SetRefVector(r);
}

KvPCSSetRefColorTrafo::KvPCSSetRefColorTrafo(KvParametricInvColorTrafo* inverse,
                                             KvTrafo* pcsToDevice, KvColorException* exception)
    : KvSetRefColorTrafo(inverse)
{
    fPCSToDevice.Set(pcsToDevice, false);
    fException.Set(exception, false);
}

KvPCSSetRefColorTrafo::~KvPCSSetRefColorTrafo() = default;

// Turns the PCS colour into a device colour, lets the colour exceptions adapt it to the stored
// source colour, then hands it to the base class. Without a transform the colour is used as it
// comes, and without a source colour the exceptions are skipped.
void KvPCSSetRefColorTrafo::SetRefColor(const KvVector& colour)
{
    KvVector r = fPCSToDevice.Get() != nullptr ? fPCSToDevice->Transform(colour) : colour;
    const KvVector s = GetRefVector();
    if (fException.Get() != nullptr && s.GetDim() > 0)
    {
        KvColorException* e = fException.Get();
        const long word = e->GetExceptions();
        // Only the purify bit is switched off, and only for this call. The exception object
        // belongs to the caller, so its word is put back on the normal path and also when Convert
        // throws.
        e->SetExceptions(word & ~KvColorException::kPurify);
        try
        {
            r = e->Convert(s, r);
        }
        catch (...)
        {
            e->SetExceptions(word);
            throw;
        }
        e->SetExceptions(word);
    }
    KvSetRefColorTrafo::SetRefColor(r);
}

KvPCSSetNormalizedCMYKRefColorTrafo::KvPCSSetNormalizedCMYKRefColorTrafo(
    KvParametricInvColorTrafo* inverse, KvTrafo* normalized, long optionBits)
    : KvSetRefColorTrafo(inverse), fOptionBits(optionBits)
{
    fNormalized.Set(normalized, false);
}

KvPCSSetNormalizedCMYKRefColorTrafo::~KvPCSSetNormalizedCMYKRefColorTrafo() = default;

bool KvPCSSetNormalizedCMYKRefColorTrafo::IsThreadSafe() const
{
    return IsExactly<KvPCSSetNormalizedCMYKRefColorTrafo>() && PartsAreThreadSafe() &&
           (fNormalized.Get() == nullptr || fNormalized->IsThreadSafe());
}

// Chooses between the source separation and the normalized one as reference. Channels beyond the
// fourth keep their source values, and without an inverse or a normalized transform the source
// colour is used unchanged.
void KvPCSSetNormalizedCMYKRefColorTrafo::SetRefColor(const KvVector& colour)
{
    const KvVector s = GetRefVector();
    KvVector ref = s;
    KvInvColorTrafo* inverse = GetInverse();
    if (inverse != nullptr && fNormalized.Get() != nullptr)
    {
        const KvVector n = fNormalized->Transform(colour);
        // The start colour is the full normalized result, taken before the black limit and the
        // choice below.
        inverse->SetStartColor(n);
        if (s.GetDim() >= 4 && n.GetDim() >= 4)
        {
            KvVector S(4, kCMYK, s[0], s[1], s[2], s[3]);
            KvVector N(4, kCMYK, n[0], n[1], n[2], n[3]);
            if (HasAny(fOptionBits, kOptionLimitBlack)) N[3] = std::min(N[3], 4.0 * S[3]);
            // Compares the ratio of black to smallest CMY ink by cross-multiplying, so a zero
            // minimum needs no special case. Source K 40 with minimum 20 against normalized K 30
            // with minimum 30 gives 1200 >= 600, so the source wins. Ties also go to the source.
            if (S[3] * N.Min(0, 2) >= N[3] * S.Min(0, 2)) N = S;
            for (int i = 0; i < 4; ++i)
                ref[i] = N[i];
        }
    }
    KvSetRefColorTrafo::SetRefColor(ref);
}

KvInkControlSetRefColorTrafo::KvInkControlSetRefColorTrafo(KvInvColorTrafo* inverse, double a,
                                                           double b, double c, long optionBits)
    : KvSetRefColorTrafo(inverse), fA(a), fB(b), fC(c), fOptionBits(optionBits)
{
}

KvInkControlSetRefColorTrafo::~KvInkControlSetRefColorTrafo() = default;

bool KvInkControlSetRefColorTrafo::IsThreadSafe() const
{
    return IsExactly<KvInkControlSetRefColorTrafo>() && PartsAreThreadSafe();
}

// Sets the normal reference first, then derives a grey amount G and a black amount K1 and passes
// them on as colour balance. Three settings act in turn: fA moves grey into black, fB adds black
// for high grey, and fC adds grey for high black.
void KvInkControlSetRefColorTrafo::SetRefColor(const KvVector& colour)
{
    KvSetRefColorTrafo::SetRefColor(colour);
    KvInvColorTrafo* inverse = GetInverse();
    if (inverse == nullptr || colour.GetDim() == 0) return;
    double G;
    double K;
    if (colour.GetType() == kGRAY)
    {
        K = colour[0];
        G = 0.0;
    }
    else
    {
        KvVector c = colour.GetDim() <= 3 ? KvColorConversion(kCMYK, colour) : colour;
        c = inverse->AdjustColor(c);
        if (c.GetDim() < 4) return;
        G = GreyComponent(c);
        K = c[3];
    }
    const double L = HasAny(fOptionBits, kOptionLimitBlack) ? std::min(100.0, 4.0 * K) : 100.0;
    const double d = G - K;
    // Doubles the slope below 50, so a difference of 25 gives 0 and smaller ones go negative,
    // while both branches meet at 50. With a positive fA, black therefore only grows once grey
    // clearly exceeds it.
    const double t = d < 50.0 ? 2.0 * d - 50.0 : d;
    // Capped at the room left in black. G 80, K 20 and fA 0.5 give t 60 and x 30, so both amounts
    // become 50.
    const double x = std::min(t * fA, 100.0 - K);
    double K1 = K;
    if (x > 0.0)
    {
        K1 = K + x;
        G -= x;
    }
    // Acts only above the threshold 1 - fB. Continuing with G 50, K1 50 and fB 0.7, f is 0.2 and
    // K1 rises to 60; with fC 0.5 the next step has h 0.1 and lifts G to 55.
    const double f = G * 0.01 - (1.0 - fB);
    if (f > 0.0) K1 += (100.0 - K1) * f;
    const double h = K1 * 0.01 - (1.0 - fC);
    if (h > 0.0) G += (100.0 - G) * h;
    // The limit comes last so that none of the steps above can push black past it; G is not
    // recalculated to make up for black cut here.
    K1 = std::clamp(K1, 0.0, std::max(0.0, L));
    G = std::clamp(G, 0.0, 100.0);
    if (auto* keep = CastTo<KvInvColorTrafoKeepSeparation>(inverse, "KvInvColorTrafoKeepSeparation"))
        keep->SetColorBalance(G, K1);
}

KvCompensateTACSetRefColorTrafo::KvCompensateTACSetRefColorTrafo(KvInvColorTrafo* inverse,
                                                                 double compensation)
    : KvSetRefColorTrafo(inverse), fCompensation(compensation)
{
}

KvCompensateTACSetRefColorTrafo::~KvCompensateTACSetRefColorTrafo() = default;

bool KvCompensateTACSetRefColorTrafo::IsThreadSafe() const
{
    return IsExactly<KvCompensateTACSetRefColorTrafo>() && PartsAreThreadSafe();
}

// Raises the black of the colour balance where the three chromatic inks overprint heavily. Colours
// with fewer than four channels get only the normal reference.
void KvCompensateTACSetRefColorTrafo::SetRefColor(const KvVector& c)
{
    KvSetRefColorTrafo::SetRefColor(c);
    if (c.GetDim() < 4) return;
    const double G = GreyComponent(c);
    // The squared product keeps the effect to dense overprints: three inks at 80 give q 0.512 and
    // s about 0.26, three at 40 only about 0.004.
    const double q = c[0] * c[1] * c[2] * 1e-6;
    const double s = q * q;
    const double e = (1.0 - c[3] * 0.01) * fCompensation * s;
    // Adds e percent of the room left above the source black. K 20, compensation 50 and inks of 80
    // give e about 10.5 and K1 about 28.4. A source black of 100 stays as it is.
    const double K1 = 100.0 - (100.0 - c[3]) * (100.0 - e) * 0.01;
    if (auto* keep =
            CastTo<KvInvColorTrafoKeepSeparation>(GetInverse(), "KvInvColorTrafoKeepSeparation"))
        keep->SetColorBalance(G, K1);
}

KvOverlaySeparationSetRefColorTrafo::KvOverlaySeparationSetRefColorTrafo(
    KvColorSeparationBase* separation, double a, double b, double blackLimit, long optionBits,
    KvInvColorTrafoPreferBlack* inverse)
    : KvSetRefColorTrafo(inverse), fA(a), fB(b), fBlackLimit(blackLimit), fOptionBits(optionBits)
{
    // A separation passed in remains the caller's; the default one is created and owned here. Its
    // third argument falls with the fourth power of 1 - a, so a = 0.5 gives 6.25.
    if (separation != nullptr)
        fSeparation.Set(separation, false);
    else
        fSeparation.Set(new KvSmoothSeparation(KvVector(), 2.0, std::pow(1.0 - a, 4.0) * 100.0,
                                               100.0, 400.0),
                        true);
}

KvOverlaySeparationSetRefColorTrafo::~KvOverlaySeparationSetRefColorTrafo() = default;

// Computes a new black from the source black and the one the separation would give, makes room for
// it in the other inks, and sets both black range and reference. Shorter colours go straight to
// the base class.
void KvOverlaySeparationSetRefColorTrafo::SetRefColor(const KvVector& c)
{
    KvVector r = c;
    if (r.GetDim() >= 4)
    {
        const double K = r[3];
        // The upper bound is never below the source black. The option then allows at most four
        // times that black, so K 5 with a limit of 60 ends at 20.
        double Kmax = std::max(fBlackLimit, K);
        if (HasAny(fOptionBits, kOptionLimitBlack)) Kmax = std::min(Kmax, 4.0 * K);
        const double S = fSeparation->CMY2CMYK(KvVector(3, kCMY, r[0], r[1], r[2]))[3];
        const double k = K * 0.01;
        // A positive fA overlays the two blacks like two screens: K 20, S 50 and fA 0.5 give 1 -
        // 0.75 * 0.8 = 0.4. A negative fA instead shrinks the source black, more strongly the
        // larger S is.
        double h = fA >= 0.0 ? 1.0 - (1.0 - fA * S * 0.01) * (1.0 - k) : k * (1.0 + fA * S * 0.01);
        if (fB >= 0.0)
            h = 1.0 - (1.0 - h) * (1.0 - fB * K * r.Average(0, 2) * 0.0001);
        else
            h *= 1.0 + fB;
        const double black = std::clamp(h * 100.0, 0.0, std::max(0.0, Kmax));
        r[3] = black;
        const double sumR = r.Sum();
        const double sumC = c.Sum();
        // Brings the ink total back to the source's while holding black. Inks of 50, 50, 50 with K
        // raised from 20 to 40 total 190 against 170, so the factor is 130 / 150. Requiring sumC >
        // black keeps the factor positive.
        if (sumR > sumC && sumC > black)
        {
            r *= (sumC - black) / (sumR - black);
            // The scaling also hit black, so it is restored.
            r[3] = black;
        }
        ClipKvColor(r, 0.0);
        if (auto* prefer =
                CastTo<KvInvColorTrafoPreferBlack>(GetInverse(), "KvInvColorTrafoPreferBlack"))
            prefer->SetBlackRange(0.0, r[3]);
    }
    KvSetRefColorTrafo::SetRefColor(r);
}

KvCMYKPlusKSetRefColorTrafo::KvCMYKPlusKSetRefColorTrafo(KvTrafo* normalLink,
                                                         KvParametricInvColorTrafo* inverse)
    : KvSetRefColorTrafo(inverse)
{
    fNormalLink.Set(normalLink, false);
}

KvCMYKPlusKSetRefColorTrafo::~KvCMYKPlusKSetRefColorTrafo() = default;

bool KvCMYKPlusKSetRefColorTrafo::IsThreadSafe() const
{
    return IsExactly<KvCMYKPlusKSetRefColorTrafo>() && PartsAreThreadSafe() &&
           (fNormalLink.Get() == nullptr || fNormalLink->IsThreadSafe());
}

void KvCMYKPlusKSetRefColorTrafo::SetRefColor(const KvVector& c)
{
    KvVector r = c;
    if (fNormalLink.Get() != nullptr)
    {
        if (r.GetDim() >= 4)
        {
            // Black is removed so that the link separates the chromatic part alone; the source
            // black is brought back from c afterwards.
            r[3] = 0.0;
            r = fNormalLink->Transform(r);
            // Keeps the larger of the link's black and the source black not already covered by the
            // grey of the result. Source K 60, smallest ink 25 and link black 10 give 35.
            if (r.GetDim() >= 4) r[3] = std::max(r[3], c[3] - r.Min(0, 2));
        }
        else
        {
            r = fNormalLink->Transform(r);
        }
    }
    KvSetRefColorTrafo::SetRefColor(r);
    if (KvInvColorTrafo* inverse = GetInverse()) inverse->SetStartColor(r);
}

KvBlackMinus20SetRefColorTrafo::KvBlackMinus20SetRefColorTrafo(KvInvColorTrafo* inverse)
    : KvSetRefColorTrafo(inverse)
{
}

KvBlackMinus20SetRefColorTrafo::~KvBlackMinus20SetRefColorTrafo() = default;

bool KvBlackMinus20SetRefColorTrafo::IsThreadSafe() const
{
    return IsExactly<KvBlackMinus20SetRefColorTrafo>() && PartsAreThreadSafe();
}

void KvBlackMinus20SetRefColorTrafo::SetRefColor(const KvVector& c)
{
    if (c.GetDim() == 0) return;
    KvVector r = AsCMYK(c);
    // Black 70 becomes 50, and anything up to 20 becomes 0.
    if (r.GetDim() >= 4) r[3] = std::max(0.0, r[3] - 20.0);
    KvSetRefColorTrafo::SetRefColor(r);
}

KvSetBlackOnlyRefColorTrafo::KvSetBlackOnlyRefColorTrafo(KvInvColorTrafo* inverse)
    : KvSetRefColorTrafo(inverse)
{
}

KvSetBlackOnlyRefColorTrafo::~KvSetBlackOnlyRefColorTrafo() = default;

bool KvSetBlackOnlyRefColorTrafo::IsThreadSafe() const
{
    return IsExactly<KvSetBlackOnlyRefColorTrafo>() && PartsAreThreadSafe();
}

// Reduces the colour to its grey value and gives that as black alone, leaving the other inks at
// white.
void KvSetBlackOnlyRefColorTrafo::SetRefColor(const KvVector& c)
{
    if (c.GetDim() == 0) return;
    KvVector r = WhiteCMYK();
    r[3] = KvColorConversion(kGRAY, c)[0];
    KvSetRefColorTrafo::SetRefColor(r);
}

KvInkSavingSetRefColorTrafo::KvInkSavingSetRefColorTrafo(double inkSaving, double blackLimit,
                                                         long optionBits,
                                                         KvInvColorTrafoBlackAmount* inverse)
    : KvSetRefColorTrafo(inverse), fSeparation(0, kCMYK), fInkSaving(inkSaving),
      fBlackLimit(blackLimit), fOptionBits(optionBits)
{
}

KvInkSavingSetRefColorTrafo::~KvInkSavingSetRefColorTrafo() = default;

// Replaces black by its percentage of the maximum black MaxK finds for the equivalent CMY colour,
// so the fourth channel is a share here, not an ink amount. A maximum of zero gives share 0.
KvVector KvInkSavingSetRefColorTrafo::CalcRefVector(const KvVector& v) const
{
    KvVector result = v;
    if (v.GetDim() < 4) return result;
    const KvVector cmy = fSeparation.CMYK2CMY(v);
    const double m = fSeparation.MaxK(cmy);
    double f = m > 0.0 ? v[3] / m : 0.0;
    if (f < 1.0 && fInkSaving > 0.0)
    {
        // Ink saving raises the share over a ramp 50 wide starting at t. With saving 0.4, t is 60;
        // inks of 50, 50, 50 and K 40 give 30 + 40 = 70, so g is 0.2 and a share of 0.5 becomes
        // 0.6.
        const double t = std::clamp((1.0 - fInkSaving) * 100.0, 0.0, 100.0);
        const double g =
            std::clamp((std::min({v[0], 0.8 * v[1], 0.6 * v[2]}) + v[3] - t) / 50.0, 0.0, 1.0);
        f += (1.0 - f) * g;
    }
    result[3] = f * 100.0;
    return result;
}

void KvInkSavingSetRefColorTrafo::SetRefColor(const KvVector& c)
{
    KvInvColorTrafo* inverse = GetInverse();
    if (inverse == nullptr || c.GetDim() == 0) return;
    const KvVector v = CalcRefVector(c);
    // The reference is set twice on purpose: AdjustColor runs while the plain source colour is the
    // reference, and only then does the colour with the black share replace it.
    KvSetRefColorTrafo::SetRefColor(c);
    const KvVector r = inverse->AdjustColor(AsCMYK(c));
    KvSetRefColorTrafo::SetRefColor(v);
    inverse->SetStartColor(c);
    if (r.GetDim() >= 4)
    {
        // The range is built from the adjusted ink black r, not from the share in v: at least that
        // black, and with the option at most four times it.
        double Kmax = std::max(fBlackLimit, r[3]);
        if (HasAny(fOptionBits, kOptionLimitBlack)) Kmax = std::min(Kmax, 4.0 * r[3]);
        if (auto* amount =
                CastTo<KvInvColorTrafoBlackAmount>(inverse, "KvInvColorTrafoBlackAmount"))
            amount->SetBlackRange(0.0, Kmax);
    }
}
