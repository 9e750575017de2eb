#include "KvColor/KvColorTrafoTools.h"

#include <cmath>

#include "KvMath/KvVector.h"

// --- KvHueCorrectionTrafo --------------------------------------------------------------

KvHueCorrectionTrafo::KvHueCorrectionTrafo(double a, double b, double angle, long flags)
    : fM(2, 2, 0), fMInv(2, 2, 0), fAngle(0), fFlags(0)
{
    Init(a, b, angle, flags);
}

KvHueCorrectionTrafo::~KvHueCorrectionTrafo() = default;

void KvHueCorrectionTrafo::Init(double a, double b, double angle, long flags)
{
    fM.Value(0, 0) = a;
    fM.Value(0, 1) = -b;
    fM.Value(1, 0) = b;
    fM.Value(1, 1) = a;
    // The inverse of a rotation-and-scale matrix is its transpose over the squared
    // length. A zero centre has no direction: its inverse is left zero, so every
    // colour lies outside the sector and stays unchanged.
    const double d = a * a + b * b;
    const double s = d > 0 ? 1.0 / d : 0.0;
    fMInv.Value(0, 0) = a * s;
    fMInv.Value(0, 1) = b * s;
    fMInv.Value(1, 0) = -b * s;
    fMInv.Value(1, 1) = a * s;
    fAngle = angle * 0.017453292519943295;
    fFlags = flags;
}

unsigned long KvHueCorrectionTrafo::GetSrcType() const
{
    return 0;
}

unsigned long KvHueCorrectionTrafo::GetDstType(unsigned long) const
{
    return 0;
}

KvVector KvHueCorrectionTrafo::Transform(const KvVector& in)
{
    KvVector r(in);
    double x = r(1), y = r(2);
    if (fFlags & kInverse)
        CorrectInv(x, y);
    else
        Correct(x, y);
    r(1) = x;
    r(2) = y;
    return r;
}

void KvHueCorrectionTrafo::Correct(double& x, double& y)
{
    const double u = fMInv.Value(0, 0) * x + fMInv.Value(0, 1) * y;
    double w = fMInv.Value(1, 0) * x + fMInv.Value(1, 1) * y;
    if (!(u > std::fabs(w))) return;
    w += (u - std::fabs(w)) * (1.0 - u) * fAngle;
    x = fM.Value(0, 0) * u + fM.Value(0, 1) * w;
    y = fM.Value(1, 0) * u + fM.Value(1, 1) * w;
}

void KvHueCorrectionTrafo::CorrectInv(double& x, double& y)
{
    const double u = fMInv.Value(0, 0) * x + fMInv.Value(0, 1) * y;
    double w = fMInv.Value(1, 0) * x + fMInv.Value(1, 1) * y;
    if (!(u > std::fabs(w))) return;
    // Correct adds (u - |w|)(1 - u) angle; without the u part the shift is linear in w
    // with a slope that depends on the sign of w, which the sign of e still carries.
    const double g = (1.0 - u) * fAngle;
    const double e = w - u * g;
    w = e >= 0 ? e / (1.0 - g) : e / (1.0 + g);
    x = fM.Value(0, 0) * u + fM.Value(0, 1) * w;
    y = fM.Value(1, 0) * u + fM.Value(1, 1) * w;
}
