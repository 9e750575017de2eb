/*
 * Computes one weight per sample column for an input and applies such weights to the stored
 * points, or to the residuals of a model. The points come from Init, and each CalcWeights reads
 * them through Src(), so Init has to run first and again whenever the samples change. Two static
 * helpers are shared: the iterative solver starts from the Shepard distances and weights when
 * there are many points, and uses the affine LinearWeights when there are few. The combined class
 * holds no points; it asks its weight part for weights first and then for the points they belong
 * to.
 */
#include "KvMath/KvPointInterpolation.h"

#include <cmath>

#include "KvCore/KvError.h"

// ---------------------------------------------------------------------------------------
// KvPointInterpolation

KvPointInterpolation::KvPointInterpolation() = default;
KvPointInterpolation::~KvPointInterpolation() = default;

void KvPointInterpolation::Init(const KvMatrix& src, const KvMatrix& dst)
{
    // Only the counts must agree, since column i of one set belongs to column i of the other. The
    // heights may differ, such as 4 device channels against 3 measured values.
    if (src.Width() != dst.Width())
        throw KvError(23, "source and destination points of different counts", __FILE__, __LINE__);
    fSrc.Get() = src;
    fDst.Get() = dst;
}

KvVector KvPointInterpolation::CalcSrcPoint(const KvVector& w) const
{
    return Src() * w;
}

KvVector KvPointInterpolation::CalcDstPoint(const KvVector& w) const
{
    return Dst() * w;
}

// Runs the virtual CalcWeights, so on a KvGeneralInterpolation this call also overwrites what
// GetIter and GetDelta report.
KvVector KvPointInterpolation::CalcErrorV(const KvVector& x)
{
    long ref = 0;
    return x - CalcSrcPoint(CalcWeights(x, ref));
}

// The second argument is ignored because the points are the object's own columns, in the same
// order as the weights.
KvVector KvPointInterpolation::GetSrcPoint(int i, long) const
{
    return Src().GetColVector(i);
}

KvVector KvPointInterpolation::GetDstPoint(int i, long)
{
    return Dst().GetColVector(i);
}

// ---------------------------------------------------------------------------------------
// KvShepardInterpolation

KvShepardInterpolation::KvShepardInterpolation(double power, int mode) : fPower(power), fMode(mode)
{
}

KvShepardInterpolation::~KvShepardInterpolation() = default;

void KvShepardInterpolation::SetCoefficient(double power, int mode)
{
    fPower = power;
    fMode = mode;
}

KvVector KvShepardInterpolation::CalcDistancesSqr(const KvVector& x) const
{
    return DistancesSqr(Src(), x);
}

KvVector KvShepardInterpolation::DistancesSqr(const KvMatrix& src, const KvVector& x)
{
    int n = src.Width();
    int m = x.GetDim();
    // Fewer channels than source rows are accepted, and the surplus rows then do not count: a
    // 2-channel input against 3 rows is compared in the first two. Without points there is nothing
    // to compare and the result is empty.
    if (m > src.Height() && n > 0)
        throw KvError(7, "input with more channels than the source points", __FILE__, __LINE__);
    KvVector d(n, 0);
    for (int i = 0; i < n; ++i)
    {
        double s = 0.0;
        for (int j = 0; j < m; ++j)
        {
            double t = x.Value(j) - src.Value(j, i);
            s += t * t;
        }
        d.Value(i) = s;
    }
    return d;
}

KvVector KvShepardInterpolation::DeltaToWeights(const KvVector& d, double power, int type)
{
    int n = d.GetDim();
    KvVector w(n, 0);
    if (type == 0)
    {
        // A zero distance would give an infinite weight and NaN after normalising, so hits are
        // looked for before any division. Distances 0, 4, 0 give 1, 0, 1 and finally 0.5, 0, 0.5.
        bool hit = false;
        for (int i = 0; i < n; ++i)
            if (std::fabs(d.Value(i)) <= 0.0) hit = true;
        for (int i = 0; i < n; ++i)
        {
            double a = std::fabs(d.Value(i));
            if (hit)
                w.Value(i) = a <= 0.0 ? 1.0 : 0.0;
            else
                w.Value(i) = power == 1.0 ? 1.0 / a : 1.0 / std::pow(a, power);
        }
    }
    else if (type == 1)
    {
        // The power carries the sign: nearer points weigh more only when it is negative.
        for (int i = 0; i < n; ++i)
            w.Value(i) = std::exp(std::fabs(d.Value(i)) * power);
    }
    else
        throw KvError(3, "Shepard distance mode other than 0, 1 or 2", __FILE__, __LINE__);
    NormWeights(w);
    return w;
}

KvVector KvShepardInterpolation::CalcWeights(const KvVector& x, long&)
{
    KvVector d = CalcDistancesSqr(x);
    // The distances are still squared here, so half the power gives the same weight without a
    // square root: distance 3 with power 2 becomes 1 / 9^1, which is 1 / 3^2.
    if (fMode == 0) return DeltaToWeights(d, fPower / 2.0, 0);
    // Mode and type numbers differ: mode 2 is the exponential type 1 fed with squared distances,
    // while mode 1 takes the roots first and then uses the same type.
    if (fMode == 2) return DeltaToWeights(d, fPower, 1);
    if (fMode != 1)
        throw KvError(3, "Shepard distance mode other than 0, 1 or 2", __FILE__, __LINE__);
    for (int i = 0; i < d.GetDim(); ++i)
        d.Value(i) = std::sqrt(d.Value(i));
    return DeltaToWeights(d, fPower, fMode);
}

// ---------------------------------------------------------------------------------------
// KvSmoothInterpolation

KvSmoothInterpolation::KvSmoothInterpolation(double width) : fWidth(width) {}
KvSmoothInterpolation::~KvSmoothInterpolation() = default;

KvVector KvSmoothInterpolation::CalcWeights(const KvVector& x, long&)
{
    if (fWidth == 0.0) throw KvError(3, "smooth interpolation of width 0", __FILE__, __LINE__);
    // exp(-d^2 / s^2) with s = width / sqrt(ln 2) is 2^-(d / width)^2.
    double s = fWidth / 0.8325546111576977;
    // With width 10, s2 is about 144.3, so a point at distance 10 gets exp(-100 / 144.3) = 0.5 and
    // one at distance 20 gets 1/16.
    double s2 = s * s;
    const KvMatrix& src = Src();
    int n = src.Width();
    int m = x.GetDim();
    if (m > src.Height() && n > 0)
        throw KvError(7, "input with more channels than the source points", __FILE__, __LINE__);
    KvVector w(n, 0);
    KvVector d2(n, 0);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double q = 0.0;
        for (int j = 0; j < m; ++j)
        {
            double t = x.Value(j) - src.Value(j, i);
            q += t * t;
        }
        d2.Value(i) = q;
        w.Value(i) = std::exp(-q / s2);
        sum += w.Value(i);
    }
    // Reached when even the nearest point is more than about 33 widths away; dividing by this sum
    // would give NaN.
    if (n > 0 && sum == 0.0)
    {
        // Every weight underflowed: the limit of the Gaussian for an input far from all
        // points is the nearest point (shared among equally near ones).
        double nearest = d2.Min();
        // The exact comparison is sound because the minimum is one of these same values, so at
        // least one weight becomes 1 and the new sum is not 0.
        for (int i = 0; i < n; ++i)
            w.Value(i) = d2.Value(i) == nearest ? 1.0 : 0.0;
        sum = w.Sum();
    }
    if (n > 0) w /= sum;
    return w;
}

// ---------------------------------------------------------------------------------------
// KvLinearPointExtrapolation, KvLinearPointInterpolation

KvLinearPointExtrapolation::KvLinearPointExtrapolation() = default;
KvLinearPointExtrapolation::~KvLinearPointExtrapolation() = default;

// Writes x as the last point plus a combination of the differences to it, which leaves n - 1
// unknowns and makes the sum of 1 hold by construction. For points 0 and 10 and x = 4 the system
// is -10 c = -6, so the weights are 0.6 and 0.4; x = 15 gives -0.5 and 1.5.
KvVector KvLinearPointExtrapolation::LinearWeights(const KvMatrix& src, const KvVector& x)
{
    int n = src.Width();
    int m = src.Height();
    if (n == 0) return KvVector();
    // A single point takes all weight whatever the input, so this return comes before the
    // dimension check.
    if (n == 1) return KvVector(1, 0, 1.0);
    if (x.GetDim() != m)
        throw KvError(23, "input of another dimension than the source points", __FILE__, __LINE__);
    // Affine coordinates relative to the last point.
    KvMatrix a(m, n - 1, 0);
    KvVector b(m, 0);
    for (int j = 0; j < m; ++j)
    {
        double origin = src.Value(j, n - 1);
        for (int i = 0; i + 1 < n; ++i)
            a.Value(j, i) = src.Value(j, i) - origin;
        b.Value(j) = x.Value(j) - origin;
    }
    KvVector c = KvSoveLinear(a, b);
    KvVector w(n, 0);
    double sum = 0.0;
    for (int i = 0; i + 1 < n; ++i)
    {
        w.Value(i) = c[i];
        sum += c[i];
    }
    w.Value(n - 1) = 1.0 - sum;
    return w;
}

KvVector KvLinearPointExtrapolation::CalcWeights(const KvVector& x, long&)
{
    return LinearWeights(Src(), x);
}

KvLinearPointInterpolation::KvLinearPointInterpolation() = default;
KvLinearPointInterpolation::~KvLinearPointInterpolation() = default;

KvVector KvLinearPointInterpolation::CalcWeights(const KvVector& x, long& ref)
{
    KvVector w = KvLinearPointExtrapolation::CalcWeights(x, ref);
    // Cutting comes before scaling because it raises the sum above 1: -0.5 and 1.5 become 0 and
    // 1.5, then 0 and 1, which holds the output at the outer point.
    ClipNegativeWeights(w);
    NormWeights(w);
    return w;
}

// ---------------------------------------------------------------------------------------
// KvGeneralInterpolation, KvGeneralExtrapolation

KvGeneralInterpolation::KvGeneralInterpolation(double errLimit, int maxIter)
    : fMaxIter(maxIter), fErrLimit(errLimit)
{
}

KvGeneralInterpolation::~KvGeneralInterpolation() = default;

// The hook by which a derived class sets the range of the weights; CalcWeights calls it for the
// start weights and for every trial step.
void KvGeneralInterpolation::AdjustWeights(KvVector& w) const
{
    w.Limit(0.0, 1.0);
    NormWeights(w);
}

KvVector KvGeneralInterpolation::CalcStartWeights(const KvMatrix& src, const KvVector& x, long)
{
    if (src.Width() < 1) return KvVector();
    if (src.Width() == 1) return KvVector(1, 0, 1.0);
    // The Shepard weights of power 2 (1 / squared distance).
    return KvShepardInterpolation::DeltaToWeights(KvShepardInterpolation::DistancesSqr(src, x), 1.0,
                                                  0);
}

// Drops the channels that say nothing, settles the trivial cases, then takes affine weights for
// few points or iterates for many. If the miss is still above the error limit after either way,
// OptimizeWeights goes on from the weights found.
KvVector KvGeneralInterpolation::CalcWeights(const KvVector& x, long& ref)
{
    // The record of the call (the calling thread's in a parallel loop).
    double& delta = fDelta.Get();
    int& iter = fIter.Get();
    // Cleared before the size check, so a call that throws does not leave the figures of the
    // previous one.
    delta = 0.0;
    iter = 0;
    int limit = fMaxIter;
    // Working copies, since rows are removed from them below while the stored points must stay
    // whole for the next input.
    KvMatrix s = Src();
    KvVector xr = x;
    int n = s.Width();
    int m = s.Height();
    if (n > 0 && m > 0 && x.GetDim() != m)
        throw KvError(23, "input of another dimension than the source points", __FILE__, __LINE__);

    // Channels in which all points agree tell nothing about the weights.
    if (n >= 2 && m > 0)
    {
        // Runs from the last row down, because a removal shifts the rows behind it and would make
        // an upward loop skip one.
        for (int r = m - 1; r >= 0; --r)
        {
            double first = s.Value(r, 0);
            bool same = true;
            for (int i = 1; i < n && same; ++i)
                if (!(s.Value(r, i) == first)) same = false; // NaN counts as different
            if (same)
            {
                s.RmvRowVector(r);
                xr.RmvValue(r);
            }
        }
        m = s.Height();
    }
    if (n <= 0) return KvVector();
    // All points coincide, so no weighting is better than another and each gets 1 / n. The
    // recorded miss stays 0 even if the input lies elsewhere.
    if (m == 0)
    {
        KvVector w(n, 0);
        w.Fill(1.0 / n);
        return w;
    }
    // One column would make every channel look constant, which is why the reduction above needs
    // two; here the full distance to the point is recorded.
    if (n == 1)
    {
        KvVector w(1, 0, 1.0);
        delta = (xr - s * w).Length();
        return w;
    }

    KvVector w;
    // Up to m + 1 points in general position fix the affine weights, such as 3 points in 2
    // channels. With more, many weightings reach the same input and the iteration picks one.
    if (m + 1 >= n)
    {
        w = KvLinearPointExtrapolation::LinearWeights(s, xr);
        ClipNegativeWeights(w);
        NormWeights(w);
        delta = (xr - s * w).Length();
    }
    else
    {
        w = CalcStartWeights(s, xr, ref);
        AdjustWeights(w);
        KvVector y = s * w;
        KvVector e = xr - y;
        delta = e.Length();
        // One point already holds all the weight, as when the input lies on it, so there is
        // nothing to refine.
        if (w.Max() >= 1.0) return w;

        KvMatrix offsets(m, n, 0);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < n; ++i)
                offsets.Value(j, i) = s.Value(j, i) - xr.Value(j);
        // Taking the offsets from the input makes the step survive normalising: if offsets * du =
        // e, then s * (w + du) is the input times 1 + sum(du), and scaling the weights to sum 1
        // divides that factor out. Neither points nor input change in the loop, so one inverse
        // serves all passes.
        KvMatrix u = offsets.PseudoInv(1e-6);

        int stall = 0;
        while (delta > 0.0 && iter < limit)
        {
            KvVector p = w + u * e;
            AdjustWeights(p);
            KvVector q = s * p;
            KvVector qy = q - y;
            double qq = qy * qy;
            if (qq > 0.0)
            {
                // Line search along the step, kept where every weight stays in 0..1.
                double t = (qy * (xr - y)) / qq;
                // Each weight limits t to the range in which it stays within 0..1: weight 0.25
                // with change 0.5 allows -0.5 to 1.5. A negative change swaps the two ends, hence
                // the sorting.
                for (int i = 0; i < n; ++i)
                {
                    double g = p.Value(i) - w.Value(i);
                    if (g == 0.0) continue;
                    double a = -w.Value(i) / g, b = (1.0 - w.Value(i)) / g;
                    double lo = a < b ? a : b, hi = a < b ? b : a;
                    if (t < lo) t = lo;
                    if (t > hi) t = hi;
                }
                if (t != 0.0)
                {
                    p = w + (p - w) * t;
                    AdjustWeights(p);
                    q = s * p;
                }
            }
            // Follows the trial even when it is rejected below; with the old miss the next pass
            // would repeat the very same step from the unchanged w.
            e = xr - q;
            double err = e.Length();
            if (delta > err + 0.01 * fErrLimit)
            {
                delta = err;
                w = p;
                y = q;
                stall = 0;
                // Below the limit, one more pass is allowed to improve the result: success at iter
                // 5 sets the limit to 7, so only pass 6 still runs.
                if (delta < fErrLimit && iter + 2 < limit) limit = iter + 2;
            }
            else
            {
                // The fourth rejected trial in a row ends the search; an accepted one starts the
                // count again.
                if (stall > 2) break;
                ++stall;
            }
            ++iter;
        }
    }
    if (delta > fErrLimit) OptimizeWeights(s, xr, w);
    return w;
}

// Expects weights that sum to 1, since only then is d * w the weighted points minus x. Each pass
// finds a step for every weight on its own, then scales all steps together by one common factor.
void KvGeneralInterpolation::OptimizeWeights(const KvMatrix& src, const KvVector& x, KvVector& w)
{
    int n = src.Width();
    int m = src.Height();
    if (x.GetDim() != m || w.GetDim() != n)
        throw KvError(23, "weights, points and input of mismatched sizes", __FILE__, __LINE__);
    KvMatrix d(m, n, 0);
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i)
            d.Value(j, i) = src.Value(j, i) - x.Value(j);
    double l2 = fErrLimit * fErrLimit;
    KvVector step(n, 0);
    for (int iter = 0; iter < fMaxIter; ++iter)
    {
        KvVector r = d * w;
        if (r * r <= l2) break;
        KvVector sum(m, 0);
        sum.Fill(0.0);
        for (int i = 0; i < n; ++i)
        {
            KvVector g = r - d.GetColVector(i);
            double rg = r * g;
            double si = 0.0;
            // Also covers a column that coincides with the current combination, where g is zero
            // and the division would be 0 / 0.
            if (rg != 0.0)
            {
                double wi = w.Value(i);
                // Moving a fraction f towards column i changes r by -f * g, so (r * g) / (g * g)
                // shortens r most and adds f * (1 - wi) to the weight. Points 0 and 10, x = 4 and
                // weights 0.5, 0.5 give r = 1 and steps 0.1 and -0.1, hence 0.6 and 0.4.
                si = (rg / (g * g)) * (1.0 - wi);
                if (si < -wi) si = -wi;
                if (si > 1.0 - wi) si = 1.0 - wi;
            }
            step.Value(i) = si;
            sum += g * si;
        }
        double gg = sum * sum;
        // The single steps cancel each other or are too small to matter; this also keeps the next
        // division away from zero.
        if (gg <= 0.1 * l2) break;
        double a = (r * sum) / gg;
        // Every step was limited for its full length, so a factor above 1 could push a weight out
        // of 0..1.
        if (a > 1.0) a = 1.0;
        w += step * a;
        NormWeights(w);
    }
    // Computed anew because the last pass may have changed w after its r was taken.
    fDelta.Get() = (d * w).Length();
}

KvGeneralExtrapolation::KvGeneralExtrapolation(double errLimit, int maxIter)
    : KvGeneralInterpolation(errLimit, maxIter)
{
}

KvGeneralExtrapolation::~KvGeneralExtrapolation() = default;

void KvGeneralExtrapolation::AdjustWeights(KvVector& w) const
{
    NormWeights(w);
}

// ---------------------------------------------------------------------------------------
// KvCombinedInterpolation

KvCombinedInterpolation::KvCombinedInterpolation(KvWeightInterpolation* weights, KvTrafo* func,
                                                 bool adopt)
    : fWeights(weights, adopt), fFunc(func, adopt)
{
}

KvCombinedInterpolation::~KvCombinedInterpolation() = default;

// The weight part answers first, then the model, then the base class; the other three queries keep
// the same order.
int KvCombinedInterpolation::GetSrcDim() const
{
    if (fWeights) return fWeights->GetSrcDim();
    if (fFunc) return fFunc->GetSrcDim();
    return KvTrafo::GetSrcDim();
}

int KvCombinedInterpolation::GetDstDim(int srcDim) const
{
    if (fWeights) return fWeights->GetDstDim(srcDim);
    if (fFunc) return fFunc->GetDstDim(srcDim);
    return KvTrafo::GetDstDim(srcDim);
}

unsigned long KvCombinedInterpolation::GetSrcType() const
{
    if (fWeights) return fWeights->GetSrcType();
    if (fFunc) return fFunc->GetSrcType();
    return KvTrafo::GetSrcType();
}

unsigned long KvCombinedInterpolation::GetDstType(unsigned long srcType) const
{
    if (fWeights) return fWeights->GetDstType(srcType);
    if (fFunc) return fFunc->GetDstType(srcType);
    return KvTrafo::GetDstType(srcType);
}

KvVector KvCombinedInterpolation::Transform(const KvVector& x)
{
    if (!fFunc)
    {
        if (!fWeights)
            throw KvError(2, "combined interpolation without model and weights", __FILE__,
                          __LINE__);
        return fWeights->Transform(x);
    }
    KvVector y = fFunc->Transform(x);
    if (!fWeights) return y;
    long ref = 0;
    // Must come before the point queries, which are given the ref this call leaves behind.
    KvVector w = fWeights->CalcWeights(x, ref);
    for (int i = 0; i < w.GetDim(); ++i)
    {
        double wi = w.Value(i);
        // Skipping saves a model evaluation for each point without influence.
        if (wi == 0.0) continue; // NaN weights are added
        y += (fWeights->GetDstPoint(i, ref) - fFunc->Transform(fWeights->GetSrcPoint(i, ref))) * wi;
    }
    // y still carries the type the model gave it; the weight part, asked first by GetDstType,
    // decides the type of the corrected result.
    y.SetType(GetDstType(0));
    return y;
}

// A derived class does not inherit the yes and has to answer for its own state; a missing part
// does not stand in the way.
bool KvCombinedInterpolation::IsThreadSafe() const
{
    return IsExactly<KvCombinedInterpolation>() && (!fWeights || fWeights->IsThreadSafe()) &&
           (!fFunc || fFunc->IsThreadSafe());
}
