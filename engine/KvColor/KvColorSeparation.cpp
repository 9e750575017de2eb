#include "KvColor/KvColorSeparation.h"

#include <algorithm>

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvMathUtil.h"

namespace
{
constexpr unsigned long kCMY = KvSig("CMY ");
constexpr unsigned long kCMYK = KvSig("CMYK");

double Clamped(double x)
{
    return std::clamp(x, 0.0, 100.0);
}

double MinCMY(const KvVector& v)
{
    return std::min(v[0], std::min(v[1], v[2]));
}

// The model is defined for a black strength 0 < f < 1: there its denominators
// f + 0.01 k - 0.02 f k and 1 - f k / 100 stay at least min(f, 1 - f) and 1 - f for every
// k in 0..100. At f = 0 and from f = 1 on they reach 0 and the inks become NaN.
double CheckedFactor(double f)
{
    if (!(f > 0.0 && f < 1.0))
        throw KvError(3, "the black strength factor must lie between 0 and 1", __FILE__, __LINE__);
    return f;
}
} // namespace

KvColorSeparationBase::KvColorSeparationBase(unsigned long srcType, unsigned long dstType)
    : KvColorTrafo(srcType, dstType), fFactor(CheckedFactor(gSeparationDefaultFactor))
{
}

KvColorSeparationBase::KvColorSeparationBase(const KvColorSeparationBase& other)
    : KvColorTrafo(other), fFactor(other.fFactor)
{
}

KvColorSeparationBase::~KvColorSeparationBase() = default;

// --- the minimum grey model ----------------------------------------------------
// The grey of a colour is the smallest of C, M, Y; black counts f times as strong as
// the same amount of grey.

double KvColorSeparationBase::MinimumMaxK(const KvVector& cmy, double f)
{
    CheckedFactor(f);
    return Clamped(MinCMY(cmy) / f);
}

KvVector KvColorSeparationBase::MinimumCMY2CMYK(const KvVector& cmy, double k, double f)
{
    CheckedFactor(f);
    k = Clamped(k);
    const double g = MinCMY(cmy);
    const double x = (g - k * f) / (f + 0.01 * k - 0.02 * f * k);
    const double b = k * f - (x - x * k / 100.0) * (1.0 - f);
    const double d = 1.0 - f * k / 100.0;
    return KvVector(4, kCMYK, Clamped((cmy[0] - b) / d), Clamped((cmy[1] - b) / d),
                    Clamped((cmy[2] - b) / d), k);
}

KvVector KvColorSeparationBase::MinimumCMYK2CMY(const KvVector& cmyk, double f)
{
    CheckedFactor(f);
    const double K = cmyk[3];
    const double g = MinCMY(cmyk);
    const double b = K * f - (g - g * K / 100.0) * (1.0 - f);
    const double d = 1.0 - f * K / 100.0;
    return KvVector(3, kCMY, cmyk[0] * d + b, cmyk[1] * d + b, cmyk[2] * d + b);
}

// --- virtual operations --------------------------------------------------------

KvVector KvColorSeparationBase::CMY2CMYK(const KvVector& cmy) const
{
    KvVector r = CalcCMY2CMYK(cmy, CalcBlack(cmy));
    r.SetType(kCMYK);
    return r;
}

KvVector KvColorSeparationBase::CMYK2CMY(const KvVector& cmyk) const
{
    KvVector r = CalcCMYK2CMY(cmyk);
    r.SetType(kCMY);
    return r;
}

KvVector KvColorSeparationBase::MultiColor2MultiColor(const KvVector& colour,
                                                      unsigned long type) const
{
    if (colour.GetType() == kCMY)
        return KvColorTrafo::MultiColor2MultiColor(CMY2CMYK(colour), type);
    if (colour.GetDim() >= 4)
    {
        // The conversion goes on from CMY in its next step.
        KvVector r = CalcCMYK2CMY(KvColorTrafo::MultiColor2MultiColor(colour, kCMYK));
        r.SetType(kCMY);
        return r;
    }
    return KvColorTrafo::MultiColor2MultiColor(colour, type);
}

double KvColorSeparationBase::CalcBlack(const KvVector& cmy) const
{
    return MaxK(cmy);
}

double KvColorSeparationBase::MinK(const KvVector& cmy) const
{
    const double f = fFactor;
    const double a = MinCMY(cmy) / 100.0;
    const double D = std::max(cmy[0], std::max(cmy[1], cmy[2])) / 100.0;
    if (a <= 0.0 || f >= D)
        return 0.0;
    // The black at which the largest ink of CalcCMY2CMYK reaches 100.
    double r1 = 0.0, r2 = 0.0;
    const int roots =
        KvSolveQuadraticEquation(f - f * f, f - a + D - 1.0 + a * f - 2.0 * f * D + f * f,
                                 D * f + a - f - a * f, &r1, &r2);
    double k = 0.0;
    if (roots >= 2)
        k = 100.0 * std::min(r1, r2);
    else if (roots == 1)
        k = 100.0 * r1;
    return Clamped(std::min(k, 100.0 * a / f));
}

double KvColorSeparationBase::MaxK(const KvVector& cmy) const
{
    return MinimumMaxK(cmy, fFactor);
}

KvVector KvColorSeparationBase::CalcCMY2CMYK(const KvVector& cmy, double k) const
{
    return MinimumCMY2CMYK(cmy, k, fFactor);
}

KvVector KvColorSeparationBase::CalcCMYK2CMY(const KvVector& cmyk) const
{
    return MinimumCMYK2CMY(cmyk, fFactor);
}

KvVector KvColorSeparationBase::GetBlackPoint(double& totalInk) const
{
    const KvVector p = CMY2CMYK(KvVector(3, kCMY, 100.0, 100.0, 100.0));
    totalInk = p.Sum();
    return p;
}
