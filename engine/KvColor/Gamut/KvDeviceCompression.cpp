/*
 * Compresses the range of converted colours, and extends a model transform to colours outside its
 * range. The compression first runs the ordinary colour conversion, then picks its arithmetic by
 * the type of the result, with a factor and mode that Init stores beforehand. The extrapolation
 * holds a model set through SetTrafo, evaluates it at the clipped colour and adds a correction for
 * the part cut off. Its methods differ in where they take the slope for that correction, and so in
 * how often they call the model.
 */
#include "KvColor/Gamut/KvDeviceCompression.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"

namespace
{
bool IsLabLike(unsigned long type)
{
    return type == KvSig("Lab ") || type == KvSig("Lcs ") || type == KvSig("Luv ") ||
           type == KvSig("Jab ");
}

// y + s * (a - b), channel by channel.
void AddScaledDifference(KvVector& y, double s, const KvVector& a, const KvVector& b)
{
    for (int i = 0; i < y.GetDim(); ++i)
        y[i] += s * (a[i] - b[i]);
}
} // namespace

// --- KvColorCompressionTrafo -------------------------------------------------------------

KvColorCompressionTrafo::KvColorCompressionTrafo(unsigned long srcType, unsigned long dstType)
    : KvColorTrafo(srcType, dstType)
{
    SetProperty(kPropChannelWise, 0);
}

KvColorCompressionTrafo::~KvColorCompressionTrafo() = default;

void KvColorCompressionTrafo::Init(double factor, int mode)
{
    fFactor = factor;
    fMode = mode;
    // Only mode 0 treats a channel without looking at the others; modes 1 and 2 need a maximum,
    // minimum or mean, so the property must be off for them.
    SetProperty(kPropChannelWise, factor >= 0.0 && mode == 0 ? 1 : 0);
}

KvVector KvColorCompressionTrafo::Transform(const KvVector& x)
{
    KvVector r = KvColorTrafo::Transform(x);
    const double f = fFactor;
    const unsigned long type = r.GetType();
    const int n = r.GetDim();

    if (type == KvSig("RGB "))
    {
        if (fMode == 2)
        {
            double a = 0.0;
            for (int i = 0; i < n; ++i)
                a += r[i];
            a /= n;
            // The mean covers all channels, but at most the first three move toward it. With f =
            // 0.5, (200, 100, 0) becomes (150, 100, 50).
            for (int i = 0; i < std::min(n, 3); ++i)
                r[i] -= f * (r[i] - a);
            return r;
        }
        double m = 0.0;
        for (int i = 0; i < n; ++i)
            m = i == 0 ? r[i] : std::max(m, r[i]);
        for (int i = 0; i < n; ++i)
        {
            // Mode 0 maps 0..255 to 255f..255(1-f). Mode 1 shrinks 0..m instead, so the brightest
            // channel ends at m(1-f): with f = 0.1, (200, 100, 0) becomes (180, 100, 20).
            r[i] = r[i] * (1.0 - 2.0 * f) + 255.0 * f;
            if (fMode == 1) r[i] -= (255.0 - m) * f;
        }
        return r;
    }
    if (KvColorType::IsInkSpace(type))
    {
        if (fMode == 2)
        {
            if (n >= 3)
            {
                const double a = (r[0] + r[1] + r[2]) / 3.0;
                for (int i = 0; i < 3; ++i)
                    r[i] -= f * (r[i] - a);
            }
            return r;
        }
        double m = 0.0;
        // Seeding with the first channel matters: a start at 0 would hold the minimum at 0 for any
        // non-negative inks.
        for (int i = 0; i < n; ++i)
            m = i == 0 ? r[i] : std::min(m, r[i]);
        for (int i = 0; i < n; ++i)
        {
            r[i] = r[i] * (1.0 - 2.0 * f) + 100.0 * f;
            // Shrinks m..100 rather than 0..100. With f = 0.1 and m = 50, 50 becomes 55 and 100
            // becomes 95.
            if (fMode == 1) r[i] += m * f;
        }
        return r;
    }
    if (IsLabLike(type))
    {
        // Mode 1 lowers only the light end, mode 2 keeps the first channel, and otherwise both
        // ends move inward. The other two channels shrink in every mode.
        if (fMode == 1)
            r[0] *= 1.0 - f;
        else if (fMode != 2)
            r[0] = r[0] * (1.0 - 2.0 * f) + 100.0 * f;
        r[1] *= 1.0 - f;
        r[2] *= 1.0 - f;
        return r;
    }
    // Other types ignore the mode: normalised 0 goes to f and 1 to 1-f.
    KvVector norm = KvColorTrafo::Any2Norm(r);
    for (int i = 0; i < norm.GetDim(); ++i)
        norm[i] = norm[i] * (1.0 - 2.0 * f) + f;
    return KvColorTrafo::Norm2Any(norm, type);
}

// --- KvExtrapolationTrafo ----------------------------------------------------------------

KvExtrapolationTrafo::KvExtrapolationTrafo() = default;
KvExtrapolationTrafo::~KvExtrapolationTrafo() = default;

void KvExtrapolationTrafo::SetTrafo(KvTrafo* model, bool adopt)
{
    fModel.Set(model, adopt);
}

// Gives 0 while no model is set, whereas Transform throws error 3.
unsigned long KvExtrapolationTrafo::GetSrcType() const
{
    return fModel ? fModel->GetSrcType() : 0;
}

unsigned long KvExtrapolationTrafo::GetDstType(unsigned long srcType) const
{
    return fModel ? fModel->GetDstType(srcType) : 0;
}

KvVector KvExtrapolationTrafo::Transform(const KvVector& x)
{
    if (!fModel) throw KvError(3, nullptr, __FILE__, __LINE__);
    KvTrafo& T = *fModel;
    KvVector c = x;
    ClipKvColor(c, 0.0);
    const int n = x.GetDim();
    const double mid = x.GetType() == KvSig("RGB ") ? 128.0 : 50.0;

    switch (fMethod)
    {
    case 0:
    {
        KvVector y = T.Transform(c);
        double s = 0.0;
        // s only tells whether any channel was clipped; its size is not used.
        for (int i = 0; i < n; ++i)
            s = std::max(s, std::fabs(x[i] - c[i]));
        if (s != 0.0)
        {
            // The point mirrored at the border gives the slope.
            KvVector mirrored = c;
            for (int i = 0; i < n; ++i)
                mirrored[i] = c[i] - (x[i] - c[i]);
            const KvVector inner = T.Transform(mirrored);
            // Yields 2T(c) - T(mirrored): for an ink of 110 clipped to 100, the mirrored point is
            // 90.
            AddScaledDifference(y, 1.0, KvVector(y), inner);
        }
        return y;
    }
    case 1:
        return T.Transform(c);
    case 2:
    {
        const KvVector tc = T.Transform(c);
        KvVector y = tc;
        for (int i = 0; i < n; ++i)
            if (x[i] != c[i])
            {
                KvVector e = c;
                e[i] = 2.0 * c[i] - x[i];
                // Each clipped channel adds its own slope, measured from the same tc, so the
                // channel order does not matter.
                AddScaledDifference(y, 1.0, tc, T.Transform(e));
            }
        return y;
    }
    case 3:
    {
        if (x.GetType() != KvSig("CMY ")) throw KvError(10, nullptr, __FILE__, __LINE__);
        KvVector y = T.Transform(c);
        if (y.GetDim() < 4) throw KvError(10, nullptr, __FILE__, __LINE__);
        double u[3];
        for (int i = 0; i < 3; ++i)
            u[i] = x[i] - c[i];
        // Positive black also keeps the divisor of g from being zero when the other inks are 0.
        if (y[3] > 0.0)
        {
            // The common excess goes into black in proportion to the black's share of
            // the darkest channels.
            const double g = y[3] / (y[3] + std::min({y[0], y[1], y[2]}));
            if (u[0] > 0.0 && u[1] > 0.0 && u[2] > 0.0)
            {
                // With y = (60, 50, 50, 50), g is 0.5; an excess of (10, 20, 30) adds 5 to black
                // and leaves (5, 15, 25) for the first three inks.
                const double common = std::min({u[0], u[1], u[2]});
                y[3] += g * common;
                for (double& v : u)
                    v -= g * common;
            }
            else if (u[0] < 0.0 && u[1] < 0.0 && u[2] < 0.0)
            {
                // All three are negative here, so the maximum is the shared part nearest zero.
                const double common = std::max({u[0], u[1], u[2]});
                y[3] += g * common;
                for (double& v : u)
                    v -= g * common;
            }
        }
        for (int i = 0; i < 3; ++i)
            y[i] += u[i];
        return y;
    }
    case 4:
    {
        const KvVector tc = T.Transform(c);
        KvVector y = tc;
        for (int i = 0; i < n; ++i)
            // A clipped channel lies on a bound, never at the middle; the test only
            // keeps a type whose clipping moves a channel elsewhere finite.
            if (x[i] != c[i] && c[i] != mid)
            {
                KvVector e = c;
                e[i] = mid;
                // The slope spans the middle to the bound. For 110 clipped to 100 with mid 50, the
                // scale is 10 / 50 = 0.2; below 0 both signs flip, so it stays positive.
                AddScaledDifference(y, (x[i] - c[i]) / (c[i] - mid), tc, T.Transform(e));
            }
        return y;
    }
    case 5:
    {
        KvVector k = x;
        double s = 0.0;
        for (int i = 0; i < n; ++i)
        {
            k[i] = std::clamp(x[i], 0.0, 2.0 * mid);
            s = std::max(s, std::fabs(x[i] - k[i]));
        }
        KvVector y = T.Transform(k);
        if (s > 0.0)
        {
            KvVector centre = x;
            for (int i = 0; i < n; ++i)
                centre[i] = mid;
            // One scale from the largest excess serves all channels, pushing the result away from
            // that of the centre colour: an excess of 20 with mid 50 adds 0.4 of the difference.
            AddScaledDifference(y, s / mid, KvVector(y), T.Transform(centre));
        }
        return y;
    }
    default:
        throw KvError(1, nullptr, __FILE__, __LINE__);
    }
}
