// Black generation: the rule that turns a three-ink CMY colour into the four inks CMYK
// and back. KvColorSeparationBase is the engine-wide default (the minimum grey model
// with the global black strength factor); every colour transform that steps between
// CMY and CMYK uses it. Derived separations override CalcBlack and the two Calc
// conversions.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvData/KvSmartPtr.h"

class KvInkLimitTrafo;
class KvString;

class KvColorSeparationBase : public KvColorTrafo
{
public:
    // The separations whose formulas read only their settings (the plain, the no-black
    // and the full-UCR kinds) are safe for several threads.
    bool IsThreadSafe() const override;
    // KvColorTrafo(src, dst); the factor is copied from gSeparationDefaultFactor. A
    // factor outside 0 < f < 1 (where the model has no finite result) is error 3.
    KvColorSeparationBase(unsigned long srcType, unsigned long dstType);
    KvColorSeparationBase(const KvColorSeparationBase& other);
    ~KvColorSeparationBase() override;

    // CalcCMY2CMYK(cmy, CalcBlack(cmy)), typed 'CMYK'.
    KvVector CMY2CMYK(const KvVector& cmy) const override;
    // CalcCMYK2CMY(cmyk), typed 'CMY '. Fewer than four channels: error 7.
    KvVector CMYK2CMY(const KvVector& cmyk) const override;
    // A CMY input is separated first and then adapted to type; an input of four or
    // more channels of another type is adapted to CMYK and reduced to CMY.
    KvVector MultiColor2MultiColor(const KvVector& colour, unsigned long type) const override;

    // The black (percent) this separation puts under a CMY colour; base MaxK.
    virtual double CalcBlack(const KvVector& cmy) const;
    // The least black with which no ink of CalcCMY2CMYK exceeds 100.
    virtual double MinK(const KvVector& cmy) const;
    // The black that takes all of the grey: min(C, M, Y) / f, limited to 0..100.
    virtual double MaxK(const KvVector& cmy) const;
    // The CMYK that prints like cmy when its black is k (all four limited to 0..100).
    virtual KvVector CalcCMY2CMYK(const KvVector& cmy, double k) const;
    // The CMY that prints like cmyk (not limited).
    virtual KvVector CalcCMYK2CMY(const KvVector& cmyk) const;
    // The darkest colour, CMY2CMYK of (100, 100, 100), and its channel sum.
    virtual KvVector GetBlackPoint(double& totalInk) const;

    double GetFactor() const { return fFactor; }

    // The separation a name stands for ("GCR", "UCRSmooth", "MinK", "NoK", ... or a
    // number: a level, negative for the smooth kind), the caller's only reference; null
    // for the empty text and "None". Names are exact (case matters); a text that is no
    // known name and reads as 0 (or as no finite number) is error 3.
    static KvColorSeparationBase* New(const KvString& name, const KvVector& blackPoint,
                                      double blackStart, double blackWidth, double totalInk);
    // Black point made usable as a device black: channels from 5 on cleared, its sum
    // moved to the total ink when it exceeds it (a total of 0 or less becomes
    // max(sum, 300)), with rounding whole percents that keep the rounded sum; the total
    // is raised to the black's sum.
    static void AdjustBlackPoint(KvVector& black, double& totalInk, bool rounding);
    // A copy whose channel sum is moved to totalInk: lowered through C, M and Y (and,
    // once they are used up, the other channels), raised by darkening C, M and Y toward
    // their maximum. C, M and Y never become negative.
    static KvVector AdjustTAC(const KvVector& colour, double totalInk);

    // The minimum grey model at the factor f, shared with the plain colour conversion
    // (which steps between CMY and CMYK at the global factor without building a
    // separation per colour). A factor outside 0 < f < 1 is error 3.
    static double MinimumMaxK(const KvVector& cmy, double f);
    static KvVector MinimumCMY2CMYK(const KvVector& cmy, double k, double f);
    static KvVector MinimumCMYK2CMY(const KvVector& cmyk, double f);

protected:
    double fFactor; // black strength f: black is f times as strong as the same grey
};

// The product grey model: the grey is C M Y / 10000. Supplies the grey model of the
// ink-limited separations; never built on its own.
class KvColorSeparation : public KvColorSeparationBase
{
public:
    KvColorSeparation(unsigned long srcType, unsigned long dstType);
    ~KvColorSeparation() override;

    double MinK(const KvVector& cmy) const override;
    double MaxK(const KvVector& cmy) const override;
    KvVector CalcCMY2CMYK(const KvVector& cmy, double k) const override;
    KvVector CalcCMYK2CMY(const KvVector& cmyk) const override;
};

// Product model with black-point scaling: colours are scaled so that the device black
// point becomes full CMY, and every CMYK result passes an ink limiter when the total
// ink lies strictly between 0 and 400 (single-ink limits 100, 100, 100 and the black
// point's K; options 3).
class KvInkLimitSeparation : public KvColorSeparation
{
public:
    // This kind and its black rules (GCR, smooth, min/max/much black, linear, prefer
    // black) read only their settings and the ink limiter.
    bool IsThreadSafe() const override;
    KvInkLimitSeparation(const KvVector& blackPoint, double totalInk);
    KvInkLimitSeparation(const KvInkLimitSeparation&) = delete;
    KvInkLimitSeparation& operator=(const KvInkLimitSeparation&) = delete;
    ~KvInkLimitSeparation() override;

    KvVector CMY2CMYK(const KvVector& cmy) const override;
    KvVector CMYK2CMY(const KvVector& cmyk) const override;
    // MaxK of the product model times the black point's K / 100.
    double CalcBlack(const KvVector& cmy) const override;
    double MinK(const KvVector& cmy) const override;
    double MaxK(const KvVector& cmy) const override;
    // The black point and the total ink given at construction.
    KvVector GetBlackPoint(double& totalInk) const override;

    // A black point of three channels or fewer stands for (100, 100, 100, 100).
    void SetBlackPoint(const KvVector& blackPoint, double totalInk);

    const KvVector& GetBlackCMY() const { return fBlackCMY; }
    // The limiter, null without one.
    KvInkLimitTrafo* GetInkLimiter() const { return fInkLimiter.Get(); }

protected:
    // The channels of cmy lowered toward the black point's CMY by the colour's
    // neutrality.
    KvVector ScaleToBlackPoint(const KvVector& cmy) const;
    double BlackPointK() const { return fBlackPoint[3]; }

    KvVector fBlackPoint; // device black point, CMYK
    KvVector fBlackCMY;   // CMY equivalent of the black point (product model)
    double fTotalInk;     // total ink given at construction
    KvSmartPtr<KvInkLimitTrafo> fInkLimiter;
};

// Grey component replacement: black grows with the grey at a speed set by the level
// (3 UCR, 2 GCR, 1.5, 1 maximum GCR), starts above blackStart and, with a width below
// 100, leaves colourful colours without black.
class KvGCRSeparation : public KvInkLimitSeparation
{
public:
    KvGCRSeparation(const KvVector& blackPoint, double gcr, double blackStart, double blackWidth,
                    double totalInk);
    ~KvGCRSeparation() override;

    double CalcBlack(const KvVector& cmy) const override;

    virtual void SetGCR(double gcr) { fGCR = gcr; }
    virtual void SetBlackStart(double blackStart) { fBlackStart = blackStart; }
    virtual void SetBlackWidth(double blackWidth) { fBlackWidth = blackWidth; }
    virtual double GetGCR() const { return fGCR; }
    virtual double GetBlackStart() const { return fBlackStart; }
    virtual double GetBlackWidth() const { return fBlackWidth; }

protected:
    // The black; smooth takes the geometric mean of mid and hi in place of mid.
    double GCRBlack(const KvVector& cmy, bool smooth) const;

    double fGCR;
    double fBlackStart;
    double fBlackWidth;
};

class KvSmoothSeparation : public KvGCRSeparation
{
public:
    KvSmoothSeparation(const KvVector& blackPoint, double gcr, double blackStart, double blackWidth,
                       double totalInk);
    ~KvSmoothSeparation() override;

    double CalcBlack(const KvVector& cmy) const override;
};

// The least black: the smooth formula at level 0, black start 80 - 0.2 K of the black
// point (80 for a black point without K), width 0.
class KvMinKSeparation : public KvSmoothSeparation
{
public:
    KvMinKSeparation(const KvVector& blackPoint, double totalInk);
    ~KvMinKSeparation() override;
};

// Much black: all of the grey (scaled by the black point's K) without a black start,
// else the smooth formula at level 0.
class KvMaxKSeparation : public KvSmoothSeparation
{
public:
    KvMaxKSeparation(const KvVector& blackPoint, double totalInk, double blackStart);
    ~KvMaxKSeparation() override;

    double CalcBlack(const KvVector& cmy) const override;
};

// As KvMaxKSeparation, and above a grey of 90 the black rises to full black.
class KvMuchKSeparation : public KvMaxKSeparation
{
public:
    KvMuchKSeparation(const KvVector& blackPoint, double totalInk, double blackStart);
    ~KvMuchKSeparation() override;

    double CalcBlack(const KvVector& cmy) const override;
};

// Black linear in the grey with a square term for dark colours; no strength shaping.
class KvLinearKSeparation : public KvInkLimitSeparation
{
public:
    KvLinearKSeparation(const KvVector& blackPoint, double blackStart, double blackWidth,
                        double totalInk);
    ~KvLinearKSeparation() override;

    double CalcBlack(const KvVector& cmy) const override;

protected:
    double fBlackStart;
    double fBlackWidth;
};

// The preferred black wherever the colour allows it (between MinK and MaxK).
class KvPreferKSeparation : public KvInkLimitSeparation
{
public:
    KvPreferKSeparation(const KvVector& blackPoint, double preferBlack, double totalInk);
    ~KvPreferKSeparation() override;

    double CalcBlack(const KvVector& cmy) const override;

    virtual void SetPreferBlack(double preferBlack) { fPreferBlack = preferBlack; }
    virtual double GetPreferBlack() const { return fPreferBlack; }

protected:
    double fPreferBlack;
};

// No black: CMY passes with K 0; black is folded back into C, M and Y.
class KvNoKSeparation : public KvColorSeparationBase
{
public:
    KvNoKSeparation(unsigned long srcType, unsigned long dstType);
    ~KvNoKSeparation() override;

    double MinK(const KvVector& cmy) const override;
    double MaxK(const KvVector& cmy) const override;
    KvVector CalcCMY2CMYK(const KvVector& cmy, double k) const override;
    KvVector CalcCMYK2CMY(const KvVector& cmyk) const override;
};

// Full under-colour removal: black takes the whole grey min(C, M, Y).
class KvFullUCRSeparation : public KvColorSeparationBase
{
public:
    KvFullUCRSeparation(unsigned long srcType, unsigned long dstType);
    ~KvFullUCRSeparation() override;

    double MinK(const KvVector& cmy) const override;
    double MaxK(const KvVector& cmy) const override;
    KvVector CalcCMY2CMYK(const KvVector& cmy, double k) const override;
    KvVector CalcCMYK2CMY(const KvVector& cmyk) const override;
};

// An RGB device: the device black is blended into dark colours.
class KvRGBSeparation : public KvColorSeparationBase
{
public:
    explicit KvRGBSeparation(const KvVector& blackPoint);
    ~KvRGBSeparation() override;

    // The colour as RGB plus darkness times the black point; white stays white.
    KvVector Transform(const KvVector& v) override;
    // totalInk = 300 - sum of the black point * 100 / 255.
    KvVector GetBlackPoint(double& totalInk) const override;

    // A colour is converted to RGB; a vector of three channels without colour type is
    // taken as RGB; anything else gives RGB black.
    void SetBlackPoint(const KvVector& blackPoint);

protected:
    KvVector fBlackPoint; // 'RGB ', 0..255
};

// The grey is split between CMY and black by overprint, with the shares of a reference.
class KvBalanceSeparation : public KvColorSeparationBase
{
public:
    KvBalanceSeparation(double blackStart);
    ~KvBalanceSeparation() override;

    KvVector CMY2CMYK(const KvVector& cmy) const override;
    KvVector CMYK2CMY(const KvVector& cmyk) const override;
    // Shares from a CMYK reference colour.
    virtual void SetRefColor(KvVector ref);

    double GetGreyShare() const { return fGreyShare; }
    double GetBlackShare() const { return fBlackShare; }

protected:
    // The scale correction factor c for the excess d of grey over black.
    double ExcessFactor(double d) const;

    double fGreyShare;
    double fBlackShare;
    double fCMYExcessFactor;
    double fBlackExcessFactor;
};

// Black generation by two given transforms (either may be missing: the minimum model
// then takes its direction).
class KvCustomSeparation : public KvColorSeparationBase
{
public:
    KvCustomSeparation(KvTrafo* cmy2cmyk, KvTrafo* cmyk2cmy, bool adopt);
    ~KvCustomSeparation() override;

    KvVector CMY2CMYK(const KvVector& cmy) const override;
    KvVector CMYK2CMY(const KvVector& cmyk) const override;
    virtual void SetTrafo(KvTrafo* cmy2cmyk, KvTrafo* cmyk2cmy, bool adopt);

protected:
    KvSmartPtr<KvTrafo> fCMY2CMYKTrafo;
    KvSmartPtr<KvTrafo> fCMYK2CMYTrafo;
};
