/*
 * Prints ink amounts over each other, splits one into two and blends colours, all by one overprint
 * rule. KvOverprintInk applies the rule to two amounts and KvOverprintColors calls it for each
 * channel, while KvSplitInk solves it backwards. KvMergeColors uses it to measure how dark grey
 * and black are together. The functions share no state.
 */
#include "KvColor/Separation/KvColorTools.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvVector.h"

namespace
{
double Grey(const KvVector& v)
{
    return std::min(v[0], std::min(v[1], v[2]));
}

// The grey component overprinted with the black.
double GreyAndBlack(const KvVector& v)
{
    return 100.0 - (100.0 - Grey(v)) * (100.0 - v[3]) / 100.0;
}
} // namespace

double KvOverprintInk(double a, double b)
{
    const double s = std::max(std::fabs(a), std::fabs(b)) * 0.01;
    if (s > 1.0)
    {
        a /= s;
        b /= s;
    }
    double r;
    // With mixed signs, -50 over 75 gives 100 * 25 / 50 = 50, since 50 over 50 makes 75. Sums of 0
    // or less are taken first, so an amount of -100 never becomes a zero divisor.
    if (a >= 0.0 && b >= 0.0)
        r = 100.0 - (100.0 - a) * (100.0 - b) / 100.0;
    else if (a <= 0.0 && b <= 0.0)
        r = (a + 100.0) * (b + 100.0) / 100.0 - 100.0;
    else if (a + b <= 0.0)
        r = a + b;
    else if (b <= 0.0)
        r = 100.0 * (a + b) / (b + 100.0);
    else
        r = 100.0 * (a + b) / (a + 100.0);
    return s > 1.0 ? r * s : r;
}

KvVector KvOverprintColors(const KvVector& c1, const KvVector& c2)
{
    const bool rgb = c1.GetType() == kRGB;
    KvVector r = rgb ? KvColorConversion(kCMY, c1) : c1;
    const KvVector other = KvColorConversion(r.GetType(), c2);
    for (int i = 0; i < c1.GetDim() && i < r.GetDim(); ++i)
        r[i] = KvOverprintInk(r[i], other[i]);
    return rgb ? KvColorConversion(c1.GetType(), r) : r;
}

void KvSplitInk(double amount, double a, double b, double& out1, double& out2)
{
    double r1 = 0.0, r2 = 0.0;
    double x = 0.0;
    // For 75 percent with a = b = 1 the roots are 0.5 and 1.5; the smaller one gives 50 and 50,
    // which overprint to 75.
    const int n = KvSolveQuadraticEquation(a * b, -(a + b), amount * 0.01, &r1, &r2);
    if (n == 1)
        x = r1;
    else if (n >= 2)
        x = std::min(r1, r2);
    out1 = a * 100.0 * x;
    out2 = b * 100.0 * x;
}

KvVector KvMergeColors(const KvVector& c1, const KvVector& c2, double factor, int mode)
{
    const KvVector other = KvColorConversion(c1.GetType(), c2);
    const double t = factor;
    double f;
    switch (mode)
    {
    case 1:
        f = t <= 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
        break;
    case 2:
        f = t * t;
        break;
    case 3:
        f = 1.0 - (1.0 - t) * (1.0 - t);
        break;
    default:
        f = t;
        break;
    }
    KvVector r(c1);
    for (int i = 0; i < r.GetDim() && i < other.GetDim(); ++i)
        r[i] = c1[i] + f * (other[i] - c1[i]);
    if (c1.GetDim() >= 4 && KvColorType::IsInkSpace(c1.GetType()))
    {
        const double h = GreyAndBlack(r);
        if (h > 0.0)
        {
            // Halfway from pure black to solid CMY all four inks are 50 and h is 75, but both ends
            // have 100. So u is 1.33 and each ink rises to 66.7.
            const double u = (f * (GreyAndBlack(other) - GreyAndBlack(c1)) + GreyAndBlack(c1)) / h;
            const double d = Grey(r) * (u - 1.0);
            for (int i = 0; i < 3; ++i)
                r[i] += d;
            r[3] *= u;
            for (int i = 0; i < 4; ++i)
                r[i] = std::clamp(r[i], 0.0, 100.0);
        }
    }
    return r;
}
