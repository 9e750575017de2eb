// The small transforms a device link places into its chain:
//  - KvPreProcessColorTrafo and KvPostProcessColorTrafo frame the link core when black is
//    bypassed or black overprint preserved: the pre-process limits or replaces the source
//    black before the core, the post-process restores black after it;
//  - KvFullBlackColorTrafo makes a CMYK source at full black in every ink come out as
//    full black;
//  - KvSetRefColorTrafo and its subclasses stand in front of the destination inverse and
//    derive, for every colour passing, a reference device colour that the inverse keeps
//    close to; the subclasses are what tells the link modes apart.
// Each passes the colour it is given on unchanged (the pre- and post-process and the full
// black excepted). Those that need the source colour read their reference vector, which
// a KvSetRefVectorTrafo at the front of the chain sets.
#pragma once

#include "KvColor/Separation/KvColorSeparation.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvVector.h"

class KvColorException;
class KvColorLinearization;
class KvCurveLinearization;
class KvInvColorTrafo;
class KvInvColorTrafoBlackAmount;
class KvInvColorTrafoPreferBlack;
class KvParametricInvColorTrafo;

class KvPostProcessColorTrafo;

// Limits the source black to the bypass level (or, with "BlackOverprint", gives a rich
// black the black of its plain CMY mix) and hands the source colour to the post-process.
class KvPreProcessColorTrafo : public KvTrafo
{
public:
    bool IsThreadSafe() const override;
    // flags: the link's exception word; post gets a reference of its own (null allowed).
    KvPreProcessColorTrafo(long flags, double bypassBlack, KvPostProcessColorTrafo* post);
    ~KvPreProcessColorTrafo() override;

    KvVector Transform(const KvVector& x) override;

private:
    long fFlags;
    double fBypassBlack;
    KvSmartPtr<KvPostProcessColorTrafo> fPostProcess;
};

// Restores black after the core: full black for a source at full black (with
// "BlackOverprint" or "Preserve100Black"), and above the bypass level a black that rises
// with the source black to 100. The reference vector is the source colour.
class KvPostProcessColorTrafo : public KvRefTrafo
{
public:
    bool IsThreadSafe() const override;
    // blackCurve gets a reference of its own (null allowed).
    KvPostProcessColorTrafo(long flags, double bypassBlack, KvCurveLinearization* blackCurve);
    ~KvPostProcessColorTrafo() override;

    KvVector Transform(const KvVector& r) override;

private:
    long fFlags;
    double fBypassBlack;
    KvSmartPtr<KvCurveLinearization> fBlackCurve;
};

// A CMYK source within 0.1 of full black (every ink 100) gives full black.
class KvFullBlackColorTrafo : public KvRefTrafo
{
public:
    KvFullBlackColorTrafo();
    ~KvFullBlackColorTrafo() override;

    KvVector Transform(const KvVector& r) override;

private:
    KvVector fFullBlack;
};

// Base of the reference-colour transforms: the reference transform is the inverse that
// receives the reference colour (an own reference).
class KvSetRefColorTrafo : public KvRefTrafo
{
public:
    // The reference colour goes to the inverse's per-thread reference: safe while the
    // inverse and the linearization are (each subclass answers for itself).
    bool IsThreadSafe() const override;
    // Option bits of the subclasses that take them.
    enum : long
    {
        // Black limited to four times the reference black ("PreserveZeroBlack").
        kOptionLimitBlack = 0x1,
        // The link's prefer-black option (not read here).
        kOptionPreferBlack = 0x2,
    };

    explicit KvSetRefColorTrafo(KvInvColorTrafo* inverse);
    ~KvSetRefColorTrafo() override;

    // SetRefColor(x) when an inverse is held; x passes unchanged.
    KvVector Transform(const KvVector& x) override;
    // The common tail every subclass ends with: the colour made CMYK ('GRAY' as black
    // only, up to three channels by conversion), linearized when the types match, cut to
    // four channels when asked, then handed to the inverse as its reference vector.
    virtual void SetRefColor(const KvVector& colour);

    // Applied to the reference colour when its type is the linearization's source type
    // (adopt convention; null removes it).
    void SetLinearization(KvColorLinearization* lin, bool adopt);
    KvColorLinearization* GetLinearization() const { return fLinearization.Get(); }
    // A reference of five or more channels is cut to its first four, typed 'CMYK'.
    void SetCutToCMYK(bool cut) { fCutToCMYK = cut; }
    bool GetCutToCMYK() const { return fCutToCMYK; }

protected:
    // The inverse, null without one.
    KvInvColorTrafo* GetInverse() const;
    // The inverse (when held) and the linearization (when set) are safe for threads.
    bool PartsAreThreadSafe() const;
    // colour as CMYK: 'GRAY' as white CMYK with that black, up to three channels
    // converted, others as they are.
    static KvVector AsCMYK(const KvVector& colour);

private:
    KvSmartPtr<KvColorLinearization> fLinearization;
    bool fCutToCMYK = false;
};

// The PCS colour through the PCS-to-device transform, corrected by the colour exception
// (without "Purify") for the stored source colour.
class KvPCSSetRefColorTrafo : public KvSetRefColorTrafo
{
public:
    KvPCSSetRefColorTrafo(KvParametricInvColorTrafo* inverse, KvTrafo* pcsToDevice,
                          KvColorException* exception);
    ~KvPCSSetRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;

private:
    KvSmartPtr<KvTrafo> fPCSToDevice;
    KvSmartPtr<KvColorException> fException;
};

// The source colour, with C, M, Y, K taken from the normalized inverse's answer for the
// PCS colour when that keeps a smaller black share; the answer also starts the search.
class KvPCSSetNormalizedCMYKRefColorTrafo : public KvSetRefColorTrafo
{
public:
    bool IsThreadSafe() const override;
    KvPCSSetNormalizedCMYKRefColorTrafo(KvParametricInvColorTrafo* inverse, KvTrafo* normalized,
                                        long optionBits);
    ~KvPCSSetNormalizedCMYKRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;

private:
    KvSmartPtr<KvTrafo> fNormalized;
    long fOptionBits;
};

// Sets the grey-to-black balance of a keep-separation inverse from the source: a
// replaces grey by black, b adds black where the grey exceeds (1 - b) 100, c adds grey
// where black exceeds (1 - c) 100.
class KvInkControlSetRefColorTrafo : public KvSetRefColorTrafo
{
public:
    bool IsThreadSafe() const override;
    KvInkControlSetRefColorTrafo(KvInvColorTrafo* inverse, double a, double b, double c,
                                 long optionBits);
    ~KvInkControlSetRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;

private:
    double fA;
    double fB;
    double fC;
    long fOptionBits;
};

// Adds black to dark CMY mixes: the compensation share of the grey, growing with the
// square of the CMY product.
class KvCompensateTACSetRefColorTrafo : public KvSetRefColorTrafo
{
public:
    bool IsThreadSafe() const override;
    KvCompensateTACSetRefColorTrafo(KvInvColorTrafo* inverse, double compensation);
    ~KvCompensateTACSetRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;
    // The device link tunes the compensation once its chain is complete.
    void SetCompensation(double compensation) { fCompensation = compensation; }
    double GetCompensation() const { return fCompensation; }

private:
    double fCompensation;
};

// Overlays the black of a separation (a: its share, b: extra black under coloured
// areas) on the source black, keeping the source's total coverage, and bounds the
// inverse's black range by the result.
class KvOverlaySeparationSetRefColorTrafo : public KvSetRefColorTrafo
{
public:
    // Without a separation (null) a smooth separation is made from a.
    KvOverlaySeparationSetRefColorTrafo(KvColorSeparationBase* separation, double a, double b,
                                        double blackLimit, long optionBits,
                                        KvInvColorTrafoPreferBlack* inverse);
    ~KvOverlaySeparationSetRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;

private:
    KvSmartPtr<KvColorSeparationBase> fSeparation;
    double fA;
    double fB;
    double fBlackLimit;
    long fOptionBits;
};

// The source's CMY through the normal link, with the source black added back; it is
// also the search's start colour.
class KvCMYKPlusKSetRefColorTrafo : public KvSetRefColorTrafo
{
public:
    bool IsThreadSafe() const override;
    KvCMYKPlusKSetRefColorTrafo(KvTrafo* normalLink, KvParametricInvColorTrafo* inverse);
    ~KvCMYKPlusKSetRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;

private:
    KvSmartPtr<KvTrafo> fNormalLink;
};

// The source with 20 less black.
class KvBlackMinus20SetRefColorTrafo : public KvSetRefColorTrafo
{
public:
    bool IsThreadSafe() const override;
    explicit KvBlackMinus20SetRefColorTrafo(KvInvColorTrafo* inverse);
    ~KvBlackMinus20SetRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;
};

// Black only: the source's grey value as black.
class KvSetBlackOnlyRefColorTrafo : public KvSetRefColorTrafo
{
public:
    bool IsThreadSafe() const override;
    explicit KvSetBlackOnlyRefColorTrafo(KvInvColorTrafo* inverse);
    ~KvSetBlackOnlyRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;
};

// The reference black as the share of the largest black the CMY allows, raised toward
// full black for dark colours by the ink saving; the black range of the inverse is
// bounded by the black limit.
class KvInkSavingSetRefColorTrafo : public KvSetRefColorTrafo
{
public:
    KvInkSavingSetRefColorTrafo(double inkSaving, double blackLimit, long optionBits,
                                KvInvColorTrafoBlackAmount* inverse);
    ~KvInkSavingSetRefColorTrafo() override;
    void SetRefColor(const KvVector& colour) override;
    virtual KvVector CalcRefVector(const KvVector& v) const;

private:
    KvColorSeparationBase fSeparation;
    double fInkSaving;
    double fBlackLimit;
    long fOptionBits;
};
