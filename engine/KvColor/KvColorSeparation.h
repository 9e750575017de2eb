// Black generation: the rule that turns a three-ink CMY colour into the four inks CMYK
// and back. KvColorSeparationBase is the engine-wide default (the minimum grey model
// with the global black strength factor); every colour transform that steps between
// CMY and CMYK uses it. Derived separations override CalcBlack and the two Calc
// conversions.
#pragma once

#include "KvColor/KvColorTrafo.h"

class KvColorSeparationBase : public KvColorTrafo
{
public:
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

    // The minimum grey model at the factor f, shared with the plain colour conversion
    // (which steps between CMY and CMYK at the global factor without building a
    // separation per colour). A factor outside 0 < f < 1 is error 3.
    static double MinimumMaxK(const KvVector& cmy, double f);
    static KvVector MinimumCMY2CMYK(const KvVector& cmy, double k, double f);
    static KvVector MinimumCMYK2CMY(const KvVector& cmyk, double f);

protected:
    double fFactor; // black strength f: black is f times as strong as the same grey
};
