/*
 * Implements five independent colour operations that share the Transform interface: bending hues,
 * relabelling a colour's type, reordering ink channels, quantising channels and scaling chroma.
 * Each object is configured by its constructor, an Init call or setters, and Transform then reads
 * that state and builds a new vector without changing it. Only chroma scaling converts colours,
 * through KvColorConversion; the others work on channel values as they arrive. Relabelling also
 * runs directly on 8- and 16-bit planes, and ink reordering can take its order from explicit
 * indices, from a transform or from measured data.
 */
#include "KvColor/KvColorTrafoTools.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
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
    // The negated test also returns for NaN coordinates, since every comparison with NaN is false,
    // so they stay as they came. CorrectInv needs the same test so that both directions agree on
    // which colours belong to the sector.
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
    // With u = 0.5, w = 0.1 and an angle of 0.2 radians, g is 0.1 and Correct moves w to 0.1 + 0.4
    // * 0.1 = 0.14. Here e = 0.14 - 0.05 = 0.09, and 0.09 / 0.9 gives back 0.1.
    const double e = w - u * g;
    w = e >= 0 ? e / (1.0 - g) : e / (1.0 + g);
    x = fM.Value(0, 0) * u + fM.Value(0, 1) * w;
    y = fM.Value(1, 0) * u + fM.Value(1, 1) * w;
}

// --- KvSetColorTypeTrafo ---------------------------------------------------------------

KvSetColorTypeTrafo::KvSetColorTypeTrafo(unsigned long srcType, unsigned long dstType)
    : fSrcType(srcType), fDstType(dstType)
{
}

KvSetColorTypeTrafo::~KvSetColorTypeTrafo() = default;

int KvSetColorTypeTrafo::GetSrcDim() const
{
    return KvColorType::GetDim(fSrcType);
}

int KvSetColorTypeTrafo::GetDstDim(int) const
{
    return KvColorType::GetDim(fDstType);
}

unsigned long KvSetColorTypeTrafo::GetSrcType() const
{
    return fSrcType;
}

unsigned long KvSetColorTypeTrafo::GetDstType(unsigned long) const
{
    return fDstType;
}

KvVector KvSetColorTypeTrafo::Transform(const KvVector& in)
{
    // The size comes from the destination type alone; the stored source type is not checked
    // against the input, whose own channel count limits the copy.
    const int n = KvColorType::GetDim(fDstType);
    KvVector out(n, fDstType);
    const int copy = std::min(in.GetDim(), n);
    for (int i = 0; i < n; ++i)
        out.Value(i) = i < copy ? in.Value(i) : 0.0;
    return out;
}

bool KvSetColorTypeTrafo::CanMatch8() const
{
    // The plane loops take their channel counts from the two types, not from the data, so both
    // types must be set.
    return fSrcType != 0 && fDstType != 0;
}

bool KvSetColorTypeTrafo::CanMatch16() const
{
    return CanMatch8();
}

namespace
{
template <typename T>
void CopyPlanes(long count, T** src, T** dst, const long* srcStride, const long* dstStride,
                int srcDim, int dstDim)
{
    // Strides are per plane and count elements of T, not bytes. Going from four channels to three
    // never reads the fourth source plane; going from three to four fills the fourth destination
    // plane with 0.
    const int copy = std::min(srcDim, dstDim);
    for (long k = 0; k < count; ++k)
    {
        for (int j = 0; j < copy; ++j)
            dst[j][k * dstStride[j]] = src[j][k * srcStride[j]];
        for (int j = copy; j < dstDim; ++j)
            dst[j][k * dstStride[j]] = 0;
    }
}
} // namespace

void KvSetColorTypeTrafo::MatchPlanes8(long count, unsigned char** src, unsigned char** dst,
                                       long* srcStride, long* dstStride, KvProgress*)
{
    CopyPlanes(count, src, dst, srcStride, dstStride, GetSrcDim(), GetDstDim(0));
}

void KvSetColorTypeTrafo::MatchPlanes16(long count, unsigned short** src, unsigned short** dst,
                                        long* srcStride, long* dstStride, KvProgress*)
{
    CopyPlanes(count, src, dst, srcStride, dstStride, GetSrcDim(), GetDstDim(0));
}

// --- KvColorOrderTrafo -----------------------------------------------------------------

KvColorOrderTrafo::KvColorOrderTrafo() = default;

KvColorOrderTrafo::~KvColorOrderTrafo() = default;

void KvColorOrderTrafo::InitByIndex(int c, int m, int y, int k)
{
    const int given[4] = {c, m, y, k};
    // The order has at least four entries and grows to cover the highest named channel. For c, m,
    // y, k = 0, 1, 2, 5 it has six entries, and the fill below completes it to 0, 1, 2, 5, 3, 4.
    int n = 4;
    for (int v : given)
        n = std::max(n, v + 1);
    fOrder = KvArray<int>(n, -1);
    for (int i = 0; i < 4; ++i)
        if (given[i] >= 0) fOrder[i] = given[i];
    // Every device channel no entry names goes, in increasing order, to the first
    // entry still free.
    for (int ch = 0; ch < n; ++ch)
    {
        if (fOrder.Find(ch) >= 0) continue;
        const int freeAt = fOrder.Find(-1);
        // Free entries run out early only when two inks name the same channel; the channels left
        // over then get no entry.
        if (freeAt < 0) break;
        fOrder[freeAt] = ch;
    }
    // Trimming must run from the back, because an entry's position is its meaning: 1, 0, 2, 3
    // becomes 1, 0.
    while (!fOrder.IsEmpty() && fOrder.Back() == fOrder.GetCount() - 1)
        fOrder.RmvBack();
}

void KvColorOrderTrafo::InitByTrafo(KvTrafo* trafo)
{
    // Inks left at -1 are placed by the fill in InitByIndex. With all four at -1 the order becomes
    // 0, 1, 2, 3 and is trimmed to empty.
    int c = -1, m = -1, y = -1, k = -1;
    GetTrafoToInks(trafo, c, m, y, k);
    InitByIndex(c, m, y, k);
}

void KvColorOrderTrafo::InitByData(const KvMatrix& device, const KvMatrix& measured)
{
    int c = -1, m = -1, y = -1, k = -1;
    GetDataToInks(device, measured, c, m, y, k);
    InitByIndex(c, m, y, k);
}

KvVector KvColorOrderTrafo::Transform(const KvVector& in)
{
    // Starting from a copy keeps the value of every channel that no entry writes, which is what
    // makes the trimmed tail work. Order 3, 1, 2, 0 turns (10, 20, 30, 40) into (40, 20, 30, 10).
    KvVector out(in);
    const int n = std::min(fOrder.GetCount(), in.GetDim());
    for (int i = 0; i < n; ++i)
    {
        const int to = fOrder[i];
        if (to >= 0 && to < in.GetDim()) out[to] = in.Value(i);
    }
    return out;
}

// --- KvLevelsTrafo ---------------------------------------------------------------------

KvLevelsTrafo::KvLevelsTrafo(int levels, int mode) : fMode(mode), fLevels(levels) {}

KvLevelsTrafo::~KvLevelsTrafo() = default;

KvVector KvLevelsTrafo::Transform(const KvVector& in)
{
    const unsigned long type = in.GetType();
    // This return comes before the mode check, so a bad mode raises its error only for colours
    // with a colour-space type.
    if (!KvColorType::IsColorSpace(type)) return in;
    if (fMode < 0 || fMode > 2) throw KvError(kArgErr, nullptr, __FILE__, __LINE__);
    const KvVector lo = KvColorType::GetMinValues(type, KvColorType::kEncoding8Bit);
    const KvVector hi = KvColorType::GetMaxValues(type, KvColorType::kEncoding8Bit);
    KvVector out(in);
    const int n = std::min(in.GetDim(), lo.GetDim());
    const double levels = static_cast<double>(fLevels);
    for (int i = 0; i < n; ++i)
    {
        const double range = hi[i] - lo[i];
        const double x = (in.Value(i) - lo[i]) / range;
        double t;
        // With 3 levels, x = 0.7 gives 0.5 in mode 0, 1 in mode 1 and 0.5 in mode 2; x = 0.8 gives
        // 1, 1 and 0.5. Fewer than 2 levels would divide by zero or less, so a constant is used
        // instead.
        if (fMode == 0)
            t = fLevels < 2 ? 0.5 : std::trunc((levels - 1) * x + 0.5) / (levels - 1);
        else if (fMode == 1)
            t = fLevels < 2 ? 0.5 : std::trunc(levels * x) / (levels - 1);
        else
            t = fLevels < 2 ? 0.0 : std::trunc((levels - 1) * x) / (levels - 1);
        // Mode 1 needs this even for valid input: at x = 1 with 3 levels it yields 3 / 2. Values
        // outside the type's range are also brought back here.
        t = std::clamp(t, 0.0, 1.0);
        out[i] = lo[i] + t * range;
    }
    return out;
}

// --- KvScaleChroma ---------------------------------------------------------------------

KvScaleChroma::KvScaleChroma() : fType('Lab '), fMode(0), fLimit(true)
{
    // Empty curves with mode 0 give a factor of 1, so a fresh object only converts to Lab.
    SetSrcChroma(KvVector());
    SetChromaScaling(KvVector());
    SetType('Lab ');
    SetMode(0, true);
}

KvScaleChroma::~KvScaleChroma() = default;

unsigned long KvScaleChroma::GetDstType(unsigned long) const
{
    return fType;
}

void KvScaleChroma::SetType(unsigned long type)
{
    // Transform must know where each accepted type keeps chroma and hue. Its default branch treats
    // channels 1 and 2 as rectangular axes, so a new polar type needs its own case there.
    switch (type)
    {
    case 'HLS ':
    case 'HSV ':
    case 'LCh ':
    case 'LChu':
    case 'Lab ':
    case 'Lcs ':
    case 'Luv ':
    case 'Lcsh':
        fType = type;
        return;
    default:
        throw KvError(kWrongDataType, nullptr, __FILE__, __LINE__);
    }
}

void KvScaleChroma::SetMode(int mode, bool limit)
{
    fMode = mode;
    fLimit = limit;
}

void KvScaleChroma::SetChromaScaling(const KvVector& scaling)
{
    fScaling = scaling;
}

void KvScaleChroma::SetChromaScaling(double scaling)
{
    fScaling = KvVector(1, 0, scaling);
}

void KvScaleChroma::SetSrcChroma(const KvVector& chroma)
{
    fSrcChroma = chroma;
}

void KvScaleChroma::SetSrcChroma(double chroma)
{
    fSrcChroma = KvVector(1, 0, chroma);
}

double KvScaleChroma::CalcFactor(double chroma, double hue)
{
    if (fMode < 0 || fMode > 3) throw KvError(kArgErr, nullptr, __FILE__, __LINE__);
    const double s = fScaling.GetDim() == 0 ? 1.0 : fScaling.InterpolateValue(hue / 360.0);
    const double c0 = fSrcChroma.GetDim() == 0 ? 100.0 : fSrcChroma.InterpolateValue(hue / 360.0);
    // A source chroma of zero or less cannot serve as divisor, so the full factor applies as in
    // mode 0.
    if (fMode == 0 || c0 <= 0) return s;
    const double a = std::min(chroma / c0, 1.0);
    // For a factor of 2 and a = 0.5, modes 1, 2 and 3 give about 1.63, 1.39 and 1.4. All give 1 at
    // a = 0; at a = 1, modes 1 and 2 apply about 86% of the change and mode 3 half of it.
    if (fMode == 1) return 1 + (s - 1) * (1 - std::exp(-2 * a));
    if (fMode == 2) return 1 + (s - 1) * (1 - std::exp(-2 * a * a));
    return 1 + (s - 1) * a / (1 + a * a);
}

KvVector KvScaleChroma::Transform(const KvVector& in)
{
    // The result stays in the working type, whatever type came in.
    KvVector r = KvColorConversion(fType, in);
    double chroma, hue;
    int first, last; // the channels that carry chroma
    switch (fType)
    {
    case 'HLS ':
        chroma = r[2], hue = r[0], first = last = 2;
        break;
    case 'HSV ':
        chroma = r[1], hue = r[0], first = last = 1;
        break;
    case 'LCh ':
    case 'LChu':
    case 'Lcsh':
        chroma = r[1], hue = r[2], first = last = 1;
        break;
    default:
        chroma = std::sqrt(r[1] * r[1] + r[2] * r[2]);
        hue = std::atan2(r[2], r[1]) * 57.29577951308232;
        // atan2 returns -180 to 180 degrees, while the curves are read over 0 to 360; -90 becomes
        // 270.
        if (hue < 0) hue += 360;
        first = 1, last = 2;
        break;
    }
    const double f = CalcFactor(chroma, hue);
    for (int i = first; i <= last; ++i)
        r[i] *= f;
    // Colours that were not enlarged skip the limit, even if they already lie beyond it.
    if (f > 1 && fLimit)
    {
        for (int pass = 0; pass < 10; ++pass)
        {
            const KvVector q = KvColorConversion('Lab ', r);
            const double m = std::max(std::fabs(q[1]), std::fabs(q[2]));
            if (m <= 130) break;
            // Lab is measured again on each pass because the working type need not scale linearly
            // with it. When working in Lab, a peak of 160 shrinks to 152, 144.4, 137.2 and 130.3,
            // then to 130. A peak above about 217 is still over the limit after ten passes.
            const double g = std::max(130 / m, 0.95);
            for (int i = first; i <= last; ++i)
                r[i] *= g;
        }
    }
    return r;
}
