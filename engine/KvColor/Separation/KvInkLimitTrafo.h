// Ink limits of device colours: every channel to its own maximum, the black of dark
// colours to the device black point, and the channel sum (total area coverage) to the
// total ink limit, lowered further for dark colours towards the total of the black
// point. Non-ink colours pass unchanged; RGB is limited as CMY and converted back.
// KvScaledInkLimitTrafo maps the whole device range into the limited range instead of
// clipping.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvMath/KvMatrix.h"

class KvInkLimitTrafo : public KvColorTrafo
{
public:
    // Option bits, read by LimitTotalInk.
    enum
    {
        // Grey-balance correction while scaling to the total.
        kOptionBalance = 1,
        // Dark colours lower the total with the shaped darkness 0.2 a / (1 - a + 0.2 a).
        kOptionShapedDarkness = 2,
        // (Without bit 2) dark colours lower the total with min(1, 2 max(grey, K) / 100).
        kOptionSteepDarkness = 4,
    };

    // Limits 100 per channel, black point (100, 100, 100, 100), options 1; a non-empty
    // black is stored through SetBlack; the total as SetTotalInk. Not set up yet.
    KvInkLimitTrafo(double totalInk, const KvVector& black);
    KvInkLimitTrafo(const KvInkLimitTrafo& other);
    ~KvInkLimitTrafo() override;

    // The limited colour in the type of v; the limiter sets itself up for a new ink type.
    KvVector Transform(const KvVector& v) override;
    // A colour of another type than the one set up for is limited by a copy set up for
    // it while a parallel loop runs, so the limits are only read there.
    bool IsThreadSafe() const override { return IsExactly<KvInkLimitTrafo>(); }

    // Black, total and single-ink limits in this order, for a colour of the set-up type
    // (another type: error 10).
    virtual KvVector Limit(const KvVector& v) const;
    // Prepares the limits for a device type (another type: error 10).
    virtual void Setup(unsigned long type);
    virtual KvVector LimitTotalInk(const KvVector& v) const;
    virtual KvVector LimitSingleInk(const KvVector& v) const;
    virtual KvVector LimitBlack(const KvVector& v) const;

    // Each of these four discards the set-up. An 'RGB ' black or limit is stored as CMY.
    void SetBlack(const KvVector& black);
    // max(t, 100) for t > 0, else 200.
    void SetTotalInk(double t);
    void SetInkLimit(double x);
    void SetInkLimits(const KvVector& limits);

    void SetOptions(long options) { fOptions = options; }
    long GetOptions() const { return fOptions; }
    KvVector GetBlack() const { return fBlack; }
    double GetTotalInk() const { return fTotalInk; }
    const KvVector& GetInkLimits() const { return fInkLimits; }
    bool IsActive() const { return fActive; }

    // v scaled to the total: only the channels other than black when v has four or more
    // (black is kept), all channels otherwise; with balance the neutral axis is shifted
    // toward cyan around the scaling, keeping the sum. A colour at or below the total is
    // returned unchanged.
    static KvVector DoLimitTAC(const KvVector& v, double total, bool balance);

protected:
    // Widens limits and black to the type's channels, types them, decides `active` and
    // limits the stored black by the total.
    void WidenLimits(unsigned long type);

    KvVector fInkLimits; // single-ink limits; its type is the set-up type (0: not set up)
    KvVector fBlack;     // device black point
    double fTotalInk;
    bool fActive;
    long fOptions;
};

class KvScaledInkLimitTrafo : public KvInkLimitTrafo
{
public:
    explicit KvScaledInkLimitTrafo(double totalInk);
    ~KvScaledInkLimitTrafo() override;

    // The multilinear blend of the limited corners of the device cube, drawn to the
    // black point near full ink.
    KvVector Limit(const KvVector& v) const override;
    void Setup(unsigned long type) override;
    // Fills the limited corner colours for a device type (another type: error 10).
    void CalcInkLimits(unsigned long type);

    const KvMatrix& GetCornerLimits() const { return fCornerLimits; }

protected:
    KvMatrix fCornerLimits; // n x 2^n: column i is the limited colour of corner i
};
