#include "KvColor/Separation/KvInkLimitTrafo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvVector.h"

namespace
{
// Corner tables grow as n 2^n; beyond this many channels the scaled limiter keeps no
// table and clips instead.
constexpr int kMaxCornerChannels = 15;
// Corners of a blend whose weights the scaled limiter keeps on the stack.
constexpr int kInlineBlend = 256;

double MinCMY(const KvVector& v)
{
    return std::min(v[0], std::min(v[1], v[2]));
}

KvVector AsCMY(const KvVector& v)
{
    return v.GetType() == kRGB ? KvColorConversion(kCMY, v) : v;
}

// v widened to n channels (missing ones get the largest value, fill when v is empty),
// typed type.
KvVector Widened(const KvVector& v, int n, unsigned long type, double fill)
{
    KvVector r(v);
    const int had = r.GetDim();
    if (had < n)
    {
        const double largest = had > 0 ? r.Max() : fill;
        r.SetDim(n);
        for (int i = had; i < n; ++i)
            r[i] = largest;
    }
    r.SetType(type);
    return r;
}

[[noreturn]] void WrongType(int line)
{
    throw KvError(10, nullptr, __FILE__, line);
}
} // namespace

KvInkLimitTrafo::KvInkLimitTrafo(double totalInk, const KvVector& black)
    : KvColorTrafo(0, 0), fInkLimits(4, kCMYK, 100.0, 100.0, 100.0, 100.0),
      fBlack(4, kCMYK, 100.0, 100.0, 100.0, 100.0), fTotalInk(200.0), fActive(false), fOptions(1)
{
    if (black.GetDim() >= 1) SetBlack(black);
    SetTotalInk(totalInk);
    fInkLimits.SetType(0);
}

KvInkLimitTrafo::KvInkLimitTrafo(const KvInkLimitTrafo& other)
    : KvColorTrafo(other), fInkLimits(other.fInkLimits), fBlack(other.fBlack),
      fTotalInk(other.fTotalInk), fActive(other.fActive), fOptions(other.fOptions)
{
}

KvInkLimitTrafo::~KvInkLimitTrafo() = default;

void KvInkLimitTrafo::SetBlack(const KvVector& black)
{
    fBlack = AsCMY(black);
    fInkLimits.SetType(0);
}

void KvInkLimitTrafo::SetTotalInk(double t)
{
    fTotalInk = t > 0.0 ? std::max(t, 100.0) : 200.0;
    fInkLimits.SetType(0);
}

void KvInkLimitTrafo::SetInkLimit(double x)
{
    fInkLimits.Fill(x);
    fInkLimits.SetType(0);
}

void KvInkLimitTrafo::SetInkLimits(const KvVector& limits)
{
    fInkLimits = AsCMY(limits);
    fInkLimits.SetType(0);
}

KvVector KvInkLimitTrafo::Transform(const KvVector& v)
{
    KvVector p = AsCMY(v);
    if (!KvColorType::IsInkSpace(p.GetType())) return v;
    if (p.GetType() != fInkLimits.GetType())
    {
        if (KvInParallelSlice())
        {
            // Slices share this limiter: a copy set up for the type does the work, so
            // that its own Transform finds the type it holds and copies no further.
            KvInkLimitTrafo local(*this);
            local.Setup(p.GetType());
            return local.Transform(v);
        }
        Setup(p.GetType());
    }
    if (fActive) p = Limit(p);
    if (v.GetType() == kRGB) return KvColorConversion(kRGB, p);
    return p;
}

void KvInkLimitTrafo::WidenLimits(unsigned long type)
{
    const unsigned long t = type == kRGB ? kCMY : type;
    const int n = KvColorType::GetDim(t);
    fInkLimits = Widened(fInkLimits, n, t, 100.0);
    fActive = fInkLimits.GetDim() > 0 && fInkLimits.Min() < 100.0;
    fBlack = Widened(fBlack, n, t, 100.0);
    // The black point keeps the limits itself: the scaled limiter draws full ink to it.
    fBlack = LimitSingleInk(LimitTotalInk(fBlack));
    if (!fActive) fActive = fBlack.GetDim() > 0 && fBlack.Min() < 100.0;
}

void KvInkLimitTrafo::Setup(unsigned long type)
{
    if (!KvColorType::IsDeviceSpace(type)) WrongType(__LINE__);
    if (fInkLimits.GetType() == type) return;
    SetSrcType(type);
    SetDstType(type);
    WidenLimits(type);
}

KvVector KvInkLimitTrafo::Limit(const KvVector& v) const
{
    KvVector p = AsCMY(v);
    if (p.GetType() != fInkLimits.GetType()) WrongType(__LINE__);
    p = LimitSingleInk(LimitTotalInk(LimitBlack(p)));
    if (v.GetType() == kRGB) p = KvColorConversion(kRGB, p);
    p.SetType(v.GetType());
    return p;
}

KvVector KvInkLimitTrafo::LimitSingleInk(const KvVector& v) const
{
    KvVector r(v);
    for (int i = 0; i < r.GetDim() && i < fInkLimits.GetDim(); ++i)
        r[i] = std::min(r[i], fInkLimits[i]);
    return r;
}

KvVector KvInkLimitTrafo::LimitBlack(const KvVector& v) const
{
    if (v.GetDim() < 4 || fBlack.GetDim() < 4 || v[3] <= fBlack[3]) return v;
    const double kb = fBlack[3];
    const double m = MinCMY(v);
    const double b = MinCMY(fBlack);
    const double lo = std::min(0.75 * b, 20.0);
    // Black alone or over light CMY may reach 100; over CMY as dark as the black point it
    // is held to the black point's K, with a linear ramp in between.
    double e;
    if (m < lo)
        e = 100.0;
    else if (m < b)
        e = 100.0 - (100.0 - kb) * (m - lo) / (b - lo);
    else
        e = kb;
    KvVector r(v);
    r[3] = std::min(r[3], e);
    return r;
}

KvVector KvInkLimitTrafo::LimitTotalInk(const KvVector& v) const
{
    double T = fTotalInk;
    const double B = fBlack.Sum();
    if (v.GetDim() >= 4 && T > B + 0.1)
    {
        const double k = v[3] / 100.0;
        const double g = MinCMY(v) / 100.0;
        double a;
        if (fOptions & kOptionShapedDarkness)
        {
            // Limited first so that colours beyond full ink cannot reach the pole of the
            // shaping at a0 = 1.25.
            const double a0 = std::clamp(k * (1.0 - (1.0 - g) * (1.0 - k)), 0.0, 1.0);
            a = 0.2 * a0 / (1.0 - a0 + 0.2 * a0);
        }
        else if (fOptions & kOptionSteepDarkness)
            a = std::min(1.0, 2.0 * std::max(g, k));
        else
            a = k * (1.0 - (1.0 - g) * (1.0 - k));
        a = std::clamp(a, 0.0, 1.0);
        T -= (T - B) * a;
    }
    return DoLimitTAC(v, T, (fOptions & kOptionBalance) != 0);
}

KvVector KvInkLimitTrafo::DoLimitTAC(const KvVector& v, double total, bool balance)
{
    KvVector p = AsCMY(v);
    const int n = p.GetDim();
    const double S = p.Sum();
    if (S <= total) return v;
    balance = balance && n > 2;
    if (balance)
    {
        const double m = MinCMY(p);
        const double q = m - 0.01 * m * m;
        p[0] -= 0.25 * q;
        p[1] += 0.125 * q;
        p[2] += 0.125 * q;
    }
    if (n >= 4)
    {
        // Only the inks other than black are scaled. When they are all 0 (black alone
        // above the total) there is nothing to scale: they stay 0, the limit of the
        // scaled inks, instead of 0 / 0.
        const double K = p[3];
        const double rest = S - K;
        const double scale = rest != 0.0 ? (total - K) / rest : 0.0;
        for (int i = 0; i < n; ++i)
            p[i] *= scale;
        p[3] = K;
    }
    else
    {
        const double scale = S != 0.0 ? total / S : 0.0;
        for (int i = 0; i < n; ++i)
            p[i] *= scale;
    }
    if (balance)
    {
        const double m = MinCMY(p);
        const double q = m - 0.01 * m * m;
        p[0] += 0.25 * q;
        p[1] -= 0.125 * q;
        p[2] -= 0.125 * q;
    }
    if (v.GetType() == kRGB) return KvColorConversion(kRGB, p);
    return p;
}

// --- the scaled form -------------------------------------------------------------

KvScaledInkLimitTrafo::KvScaledInkLimitTrafo(double totalInk)
    : KvInkLimitTrafo(totalInk, KvVector())
{
}

KvScaledInkLimitTrafo::~KvScaledInkLimitTrafo() = default;

void KvScaledInkLimitTrafo::Setup(unsigned long type)
{
    // Checked before the shortcut: limits never set have type 0 too, and a type of 0
    // must not pass as already set up.
    if (!KvColorType::IsDeviceSpace(type)) WrongType(__LINE__);
    if (fInkLimits.GetType() == type) return;
    KvInkLimitTrafo::Setup(type);
    CalcInkLimits(type == kRGB ? kCMY : type);
}

void KvScaledInkLimitTrafo::CalcInkLimits(unsigned long type)
{
    if (!KvColorType::IsDeviceSpace(type)) WrongType(__LINE__);
    const int n = KvColorType::GetDim(type);
    WidenLimits(type);
    if (n > kMaxCornerChannels)
    {
        fCornerLimits = KvMatrix();
        return;
    }
    const int corners = 1 << n;
    fCornerLimits = KvMatrix(n, corners, type);
    for (int i = 0; i < corners; ++i)
    {
        // Channel 0 is the most significant bit of the corner index.
        KvVector c(n, type);
        for (int j = 0; j < n; ++j)
            c[j] = (i >> (n - 1 - j)) & 1 ? fInkLimits[j] : 0.0;
        if (c.Sum() > fTotalInk)
        {
            c = LimitTotalInk(LimitBlack(c));
            fActive = true;
        }
        c.SetType(type);
        fCornerLimits.SetColVector(i, c);
    }
}

KvVector KvScaledInkLimitTrafo::Limit(const KvVector& v) const
{
    if (v.GetType() != fInkLimits.GetType()) WrongType(__LINE__);
    const int n = v.GetDim();
    if (n > kMaxCornerChannels || fCornerLimits.Width() != (1 << n))
        return KvInkLimitTrafo::Limit(v);
    const KvVector x = KvColorTrafo::Any2Norm(v);
    // The multilinear blend of the corners. A channel at 0 or 1 exactly picks one side of
    // the cube, so only the corners the other channels span are blended (a colour on the
    // cube's corners reads its own column, where the full blend took 2^n terms a colour),
    // with the weights of the full blend in the order of the table's columns: the same
    // value, without the terms of weight 0.
    const int corners = 1 << n;
    double wInline[kInlineBlend];
    int cInline[kInlineBlend];
    std::vector<double> wHeap;
    std::vector<int> cHeap;
    double* w = wInline;
    int* corner = cInline;
    int reached = KvHyperSquareWeights::ReachedNeugebauerWeights(x.Buffer(), n, corner, w,
                                                                 kInlineBlend);
    if (reached < 0)
    {
        wHeap.resize(static_cast<size_t>(corners));
        cHeap.resize(static_cast<size_t>(corners));
        w = wHeap.data();
        corner = cHeap.data();
        reached = KvHyperSquareWeights::ReachedNeugebauerWeights(x.Buffer(), n, corner, w,
                                                                 corners);
    }
    KvVector r(n, fCornerLimits.GetType(), KvVector::Unfilled());
    for (int j = 0; j < n; ++j)
    {
        double s = 0.0;
        for (int i = 0; i < reached; ++i)
            s += fCornerLimits.Value(j, corner[i]) * w[i];
        r.Value(j) = s;
    }
    if (fBlack.GetDim() == n)
    {
        // Near full ink the result is drawn to the device black point.
        double d2 = 0.0;
        for (int j = 0; j < n; ++j)
            d2 += (v[j] - 100.0) * (v[j] - 100.0);
        const double s = 1.0 - std::sqrt(d2) / 100.0;
        const double wFull = corner[reached - 1] == corners - 1 ? w[reached - 1] : 0.0;
        if (s > 0.0)
        {
            const double pull = s * s * wFull;
            for (int j = 0; j < n; ++j)
                r[j] += pull * (fBlack[j] - fCornerLimits(j, corners - 1));
        }
    }
    r.SetType(v.GetType());
    return r;
}
