#include "KvColor/KvDataGate.h"

#include <cmath>

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"

namespace
{

// Y of the lightness 100 + margin.
double MaxLightY()
{
    const double f = (100.0 + kKvLightnessMargin + 16.0) / 116.0;
    return 100.0 * f * f * f;
}

bool IsMeasuredType(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type) ||
           KvColorType::IsDensityColorSpace(type);
}

// Channels that carry a lightness (0..100) for the measured types that have one.
bool HasLightness(unsigned long type)
{
    switch (type)
    {
    case 'Lab ':
    case 'LabX':
    case 'Luv ':
    case 'LCh ':
    case 'LChu':
    case 'Lcs ':
    case 'Lcsh':
    case 'Jab ':
    case 'JCh ':
        return true;
    default:
        return false;
    }
}

// The range a measured channel must keep; false when the channel has none to keep
// beyond being finite.
bool MeasuredRange(unsigned long type, int channel, double& lo, double& hi)
{
    const double inf = HUGE_VAL;
    if (HasLightness(type))
    {
        if (channel != 0) return false;
        lo = 0.0;
        hi = 100.0 + kKvLightnessMargin;
        return true;
    }
    switch (type)
    {
    case 'XYZ ':
        lo = 0.0;
        hi = channel == 1 ? MaxLightY() : inf;
        return true;
    case 'XYZN':
        lo = 0.0;
        hi = channel == 1 ? MaxLightY() / 100.0 : inf;
        return true;
    case 'Yxy ':
    case 'Yuv ':
        lo = 0.0;
        hi = channel == 0 ? MaxLightY() : inf;
        return true;
    case 'DENS':
    case 'dens':
    case 'kelv':
        KvColorType::GetValueRange(type, channel, lo, hi);
        return true;
    case 'refl':
    case 'tran':
    case 'emis':
        lo = 0.0;
        hi = inf;
        return true;
    default:
        return false;
    }
}

[[noreturn]] void Refuse(const char* set, const KvString& what, int line)
{
    throw KvError(10, (KvString(set != nullptr ? set : "data set") + ": " + what).c_str(), __FILE__,
                  line);
}

KvString TypeText(unsigned long type)
{
    return KvString("'") + KvColorType::GetName(type) + "'";
}

KvString Field(unsigned long type, int channel)
{
    KvString name = KvColorType::GetChannelName(type, channel, 0);
    return name.isEmpty() ? KvString::printf("channel %d", channel + 1) : name;
}

} // namespace

KvDataRole KvDataRoleOfType(unsigned long type)
{
    return KvColorType::IsDeviceSpace(type) ? KvDataRole::Device : KvDataRole::Measured;
}

void KvCheckDataSet(const KvMatrix& data, KvDataRole role, const char* set)
{
    const unsigned long type = data.GetType();
    const bool byType = role == KvDataRole::ByType;
    if (byType) role = KvDataRoleOfType(type);
    const int dim = KvColorType::GetDim(type);
    if (type == 0 || dim < 1 || KvColorType::IsColorSpaceClass(type))
        Refuse(set, "its colour type " + TypeText(type) + " has no channels", __LINE__);
    if (dim != data.Height())
        Refuse(set,
               KvString::printf("typed %s of %d channels, it holds %d", TypeText(type).c_str(), dim,
                                data.Height()),
               __LINE__);
    // A chart's matrix of a norm type keeps its type's range 0..1.
    const bool device = role == KvDataRole::Device || (byType && !IsMeasuredType(type));
    if (device && !byType && !KvColorType::IsDeviceSpace(type))
        Refuse(set, "a device set typed " + TypeText(type) + ", which is no device type", __LINE__);
    if (!device && !IsMeasuredType(type))
        Refuse(set,
               "a measured set typed " + TypeText(type) +
                   ", which is no CIE, spectral or density type",
               __LINE__);
    for (int c = 0; c < dim; ++c)
    {
        double lo = 0.0, hi = 0.0;
        bool ranged = true;
        if (device)
            KvColorType::GetValueRange(type, c, lo, hi);
        else
            ranged = MeasuredRange(type, c, lo, hi);
        // Rounding in a file or a conversion may pass an end by a hair (0.01 % of the
        // range: RGB 100.005 % read as 255.013).
        const double slack = std::isfinite(hi - lo) ? 1e-4 * (hi - lo) : 1e-4;
        for (int i = 0; i < data.Width(); ++i)
        {
            const double v = data(c, i);
            if (!std::isfinite(v))
                Refuse(set,
                       KvString::printf("patch %d, field %s: the value is no finite number", i + 1,
                                        Field(type, c).c_str()),
                       __LINE__);
            if (ranged && (v < lo - slack || v > hi + slack))
                Refuse(set,
                       KvString::printf("patch %d, field %s: %g is not within %g to %g of %s",
                                        i + 1, Field(type, c).c_str(), v, lo, hi,
                                        TypeText(type).c_str()),
                       __LINE__);
        }
    }
}

namespace
{

// The lightness of patch i as a number that orders like L*: L* itself, or Y.
bool Lightness(const KvMatrix& m, int i, double& light)
{
    const unsigned long type = m.GetType();
    if (HasLightness(type))
        light = m(0, i);
    else if (type == 'XYZ ' || type == 'XYZN')
        light = m(1, i);
    else if (type == 'Yxy ' || type == 'Yuv ')
        light = m(0, i);
    else
        return false;
    return true;
}

} // namespace

void KvCheckPaperLighterThanSolids(const KvMatrix& device, const KvMatrix& measured,
                                   const char* set)
{
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || device.Width() != measured.Width()) return;
    const bool additive = KvColorType::GetCartesianSystem(type, 0) == 'RGB ';
    // The paper: no ink (RGB: every channel at its maximum).
    auto isLevel = [&](int i, int c, bool high)
    {
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, c, lo, hi);
        return std::fabs(device(c, i) - (high ? hi : lo)) <= 1e-6 * (hi - lo);
    };
    int paper = -1;
    double paperLight = 0.0;
    for (int i = 0; i < device.Width() && paper < 0; ++i)
    {
        bool all = true;
        for (int c = 0; c < dim && all; ++c)
            all = isLevel(i, c, additive);
        if (all && Lightness(measured, i, paperLight)) paper = i;
    }
    if (paper < 0) return;
    for (int i = 0; i < device.Width(); ++i)
    {
        // A solid: one channel at full ink, the others at none.
        int inked = -1, count = 0;
        for (int c = 0; c < dim; ++c)
            if (!isLevel(i, c, additive))
            {
                if (!isLevel(i, c, !additive)) count = dim + 1;
                inked = c;
                ++count;
            }
        double light = 0.0;
        if (count != 1 || !Lightness(measured, i, light)) continue;
        if (light >= paperLight)
            Refuse(set,
                   KvString::printf("the paper (patch %d, %s %g) is not lighter than the solid "
                                    "%s (patch %d, %g)",
                                    paper + 1, Field(measured.GetType(), 0).c_str(), paperLight,
                                    Field(type, inked).c_str(), i + 1, light),
                   __LINE__);
    }
}
