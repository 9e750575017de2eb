/*
 * Evaluates, inverts and tests per-channel curves and runs a colour vector through a set of them.
 * The number of stored values decides which form of curve Apply, Invert and isUnit work with, so
 * each of them branches on it first. KvVectorLinearization needs SetDim before GetCurve can hand
 * out curves to fill; Linearize and DeLinearize then call Apply or Invert channel by channel.
 */
#include "KvMath/KvLinearization.h"

#include <cmath>

#include "KvCore/KvError.h"
#include "KvMath/KvCurve.h"

double KvCurveLinearization::Apply(double x) const
{
    const int n = fCurve.GetDim();
    if (n == 0) return x;
    if (n == 1)
    {
        const double g = fCurve[0];
        return x < 0.0 ? -std::pow(-x, g) : std::pow(x, g);
    }
    // The negated test also catches NaN, which must not reach the integer cast below.
    if (!(x > 0.0)) return fCurve[0];
    if (x >= 1.0) return fCurve[n - 1];
    const double t = x * (n - 1);
    int i = static_cast<int>(t);
    // Keeps i + 1 a valid index. With 5 samples, x = 0.3 gives t = 1.2, so i = 1 and f = 0.2: a
    // fifth of the way from sample 1 to sample 2.
    if (i >= n - 1) i = n - 2;
    const double f = t - i;
    return fCurve[i] + f * (fCurve[i + 1] - fCurve[i]);
}

double KvCurveLinearization::Invert(double y) const
{
    const int n = fCurve.GetDim();
    if (n == 0) return y;
    if (n == 1)
    {
        const double g = fCurve[0];
        if (g == 0.0) return y;
        return y < 0.0 ? -std::pow(-y, 1.0 / g) : std::pow(y, 1.0 / g);
    }
    for (int i = 0; i + 1 < n; ++i)
    {
        const double a = fCurve[i];
        const double b = fCurve[i + 1];
        if ((y >= a && y <= b) || (y <= a && y >= b))
        {
            // Only a flat run at the start of the curve arrives with a == b, since a later one is
            // already met by the end of the segment before it; 0 avoids 0/0. Samples 0, 0.2, 1 and
            // y = 0.6 give i = 1, f = 0.5 and the result 0.75.
            const double f = a == b ? 0.0 : (y - a) / (b - a);
            return (i + f) / (n - 1);
        }
    }
    return std::fabs(y - fCurve[0]) <= std::fabs(y - fCurve[n - 1]) ? 0.0 : 1.0;
}

bool KvCurveLinearization::isUnit(double tolerance) const
{
    const int n = fCurve.GetDim();
    if (n == 0) return true;
    if (n == 1) return std::fabs(fCurve[0] - 1.0) <= tolerance;
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(fCurve[i] - static_cast<double>(i) / (n - 1)) <= tolerance)) return false;
    return true;
}

KvVector KvCurveLinearization::CalcParametricCurve(int type, const KvVector& parameters, int n)
{
    if (type < 0 || type > 4) throw KvError(3, "unknown parametric curve type", __FILE__, __LINE__);
    if (n < 2) throw KvError(3, "a sampled curve needs two samples", __FILE__, __LINE__);
    KvVector curve(n, 0);
    for (int i = 0; i < n; ++i)
    {
        const double x = static_cast<double>(i) / (n - 1);
        double y;
        try
        {
            y = KvCalcICCParametricCurve(type, parameters, x);
        }
        catch (const KvError& e)
        {
            // A negative base of the power has no real value: the curve is 0 there.
            if (e.GetErr() != 51) throw;
            y = 0.0;
        }
        curve[i] = y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
    }
    return curve;
}

KvVectorLinearization::~KvVectorLinearization() = default;

void KvVectorLinearization::SetDim(int n)
{
    // Drops all earlier curves, so references obtained from GetCurve are no longer valid.
    fCurves.assign(n > 0 ? static_cast<size_t>(n) : 0, KvCurveLinearization());
}

KvCurveLinearization& KvVectorLinearization::GetCurve(int channel)
{
    if (channel < 0 || channel >= GetDim())
        throw KvError(7, "no curve for this channel", __FILE__, __LINE__);
    return fCurves[static_cast<size_t>(channel)];
}

int KvVectorLinearization::GetDstDim(int srcDim) const
{
    return GetDim() > 0 ? GetDim() : srcDim;
}

KvVector KvVectorLinearization::Linearize(const KvVector& v)
{
    if (GetDim() == 0) return v;
    if (v.GetDim() != GetDim())
        throw KvError(23, "channel count differs from the curves", __FILE__, __LINE__);
    KvVector r(v);
    for (int c = 0; c < GetDim(); ++c)
        r[c] = fCurves[static_cast<size_t>(c)].Apply(v[c]);
    return r;
}

KvVector KvVectorLinearization::DeLinearize(const KvVector& v)
{
    if (GetDim() == 0) return v;
    if (v.GetDim() != GetDim())
        throw KvError(23, "channel count differs from the curves", __FILE__, __LINE__);
    KvVector r(v);
    for (int c = 0; c < GetDim(); ++c)
        r[c] = fCurves[static_cast<size_t>(c)].Invert(v[c]);
    return r;
}

int KvVectorLinearization::GetProperty(int index)
{
    // Any base answer but -1 is passed on, so an explicit 0 stays 0.
    const int p = KvTrafo::GetProperty(index);
    if (index == kPropChannelWise && p == -1) return 1;
    return p;
}
