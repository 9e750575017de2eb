// Black points a profile computes through its own tag transforms (always the tag
// chain, grid -3, never a baked link): the PCS black, the device black with its total
// ink, and the black points of black point compensation for source and destination
// use. The source point is the device black taken through the profile; the destination
// point comes from a round trip of the L* axis, accepted as it is when the mid range
// is nearly straight, else from a quadratic fit of the shadow part. Nothing here
// changes the profile.
#include "KvColor/ICC/KvICCBlackPoint.h"

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvMinSqrTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
constexpr unsigned long kPrinter = KvSig("prtr");
constexpr unsigned long kCancel = 56;

// Samples of the round trip: 256 over 0..100 now, 101 whole L* values earlier.
constexpr int kSamples = 256;
constexpr int kOldSamples = 101;
// Share of the L* range below the straightness test's threshold.
constexpr double kThresholdShare = 0.2;
// Largest |a*|, |b*| of the initial black carried into the samples.
constexpr double kMaxInitialChroma = 50.0;
// Fitting bands of the normalised round trip.
constexpr double kBandRelLow = 0.1, kBandRelHigh = 0.5;
constexpr double kBandLow = 0.03, kBandHigh = 0.25;
// Fewest samples in the band for a fit.
constexpr int kMinFitSamples = 3;
// Steps per channel of the Lab surface whose device values give the total ink.
constexpr int kSurfaceSteps = 7;

KvVector ToLab(const KvVector& v)
{
    KvDefaultColorTrafo toLab(0, kLab);
    return toLab.Transform(v);
}

bool UseOldMethod()
{
    return KvGlobalData::GetBool(KvString("UseOldBPC"));
}

// Fits t = c0 + c1 x + c2 x^2 to the samples first..last; the coefficients by power.
void FitShadow(const double* x, const double* t, int first, int last, double c[3])
{
    const int n = last - first + 1;
    KvMatrix src(1, n), dst(1, n);
    for (int i = 0; i < n; ++i)
    {
        src(0, i) = x[first + i];
        dst(0, i) = t[first + i];
    }
    KvMinSqrTrafo fit;
    fit.SetSrc2Param(new KvPolynomSrc2ParamTrafo(2, 0), true);
    fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
    const KvMatrix k = fit.GetSrc2ParamMatrix();
    for (int j = 0; j < 3; ++j)
        c[j] = k(0, j);
}

// The L* axis through the profile and back: Lab to the device (intent toDevice) and
// to the PCS again (relative colorimetric), as Lab.
struct RoundTrip
{
    KvSmartPtr<KvTrafo> toDevice;
    KvSmartPtr<KvTrafoList> list;

    RoundTrip(const KvICCProfile& profile, int intent)
    {
        toDevice.Set(profile.NewPCS2DCSTrafo(intent, -3, nullptr), true);
        KvSmartPtr<KvTrafo> toPCS(profile.NewDCS2PCSTrafo(1, -3, nullptr), true);
        const unsigned long s = toDevice->GetSrcType();
        list.Set(new KvTrafoList(), true);
        list->AddBack(new KvDefaultColorTrafo(kLab, s), true);
        list->AddBack(toDevice.Get(), false);
        list->AddBack(toPCS.Get(), false);
        list->AddBack(new KvDefaultColorTrafo(s, kLab), true);
    }

    double L(const KvVector& lab) { return list->Transform(lab)[0]; }
};
} // namespace

double KvBlackPointFromShadowFit(double c0, double c1, double c2)
{
    double L;
    if (std::fabs(c2) < kKvBlackPointQuadraticZero)
    {
        if (c1 != 0.0)
            L = -c0 / c1;
        else
            L = c0 > 0.0 ? kKvBlackPointMaxL : 0.0;
    }
    else
    {
        const double d = c1 * c1 - 4.0 * c2 * c0;
        L = d <= 0.0 ? 0.0 : (std::sqrt(d) - c1) / (2.0 * c2);
    }
    if (!(L >= 0.0)) return 0.0; // also a root that does not compare
    return L > kKvBlackPointMaxL ? kKvBlackPointMaxL : L;
}

KvVector KvICCProfile::CalcPCSBlackPoint(int intentToDevice, int intentToPCS) const
{
    if (!KvColorType::IsCIESpace(GetPCS())) return ZeroXYZ();
    try
    {
        KvSmartPtr<KvTrafo> toDevice(NewPCS2DCSTrafo(intentToDevice, -3, nullptr), true);
        KvSmartPtr<KvTrafo> toPCS(NewDCS2PCSTrafo(intentToPCS, -3, nullptr), true);
        return toPCS->Transform(toDevice->Transform(ZeroXYZ()));
    }
    catch (const KvError& e)
    {
        if (e.GetErr() == kCancel) throw;
        return ZeroXYZ();
    }
}

KvVector KvICCProfile::CalcDCSBlackPoint(int intent, double* totalInk) const
{
    if (!KvColorType::IsCIESpace(GetPCS())) return ZeroXYZ();
    if (totalInk != nullptr) *totalInk = 0.0;
    const unsigned long space = GetDCS();
    KvVector black;
    // A profile with no way from PCS to its values (no 'B2A0' to 'B2A2' table, neither grey
    // nor RGB: an XYZ colour-space profile of its forward table alone) has its type's black,
    // without building the way only to fail on it.
    const bool noWayBack = space != kGray && space != kRGB && GetTag('B2A0', true) == nullptr &&
                           GetTag('B2A1', true) == nullptr && GetTag('B2A2', true) == nullptr;
    if (noWayBack)
        black = GetBlack(space, 1);
    else
    {
        try
        {
            KvSmartPtr<KvTrafo> t(NewPCS2DCSTrafo(intent, -3, nullptr), true);
            black = t->Transform(ZeroXYZ());
            if (totalInk != nullptr && KvColorType::IsInkSpace(space))
            {
                const KvMatrix device =
                    t->TransformMatrix(KvGetSurface(kLab, kSurfaceSteps), nullptr);
                for (int c = 0; c < device.Width(); ++c)
                {
                    double sum = 0.0;
                    for (int r = 0; r < device.Height(); ++r)
                        sum += device(r, c);
                    if (sum > *totalInk) *totalInk = sum;
                }
            }
        }
        catch (const KvError& e)
        {
            if (e.GetErr() == kCancel) throw;
            black = GetBlack(space, 1);
        }
    }
    if (totalInk != nullptr)
    {
        if (space == kRGB)
            *totalInk = 300.0 - (black[0] + black[1] + black[2]) * 100.0 / 255.0;
        else if (black.Sum() > *totalInk)
            *totalInk = black.Sum();
    }
    return black;
}

KvVector KvICCProfile::CalcSrcBlackPointBPC(int intent, KvVector* deviceBlack, bool zeroAB) const
{
    if (UseOldMethod()) return CalcSrcBlackPointBPCOld(intent, deviceBlack);
    KvVector bp = ZeroXYZ();
    if (!KvColorType::IsCIESpace(GetPCS())) return bp;
    const unsigned long space = GetDCS();
    try
    {
        KvVector d;
        if (GetDeviceClass() == kPrinter && KvColorType::GetDim(space) >= 4)
        {
            // Printers with black ink: the device colour PCS black separates to, always
            // through the perceptual tables.
            KvSmartPtr<KvTrafo> toDevice(NewPCS2DCSTrafo(0, -3, nullptr), true);
            d = toDevice->Transform(ZeroXYZ());
        }
        else if (KvColorType::IsCIESpace(space))
            d = GetBlack(kLab, 0);
        else
        {
            // The darker end of the device range: spaces whose maxima mean white as
            // well as those whose maxima mean black.
            KvSmartPtr<KvTrafo> toPCS(NewDCS2PCSTrafo(intent, -3, nullptr), true);
            const KvVector w = GetWhite(space);
            const KvVector k = GetBlack(space, 0);
            const double lw = ToLab(toPCS->Transform(w))[0];
            const double lk = ToLab(toPCS->Transform(k))[0];
            d = lk > lw ? w : k;
        }
        if (deviceBlack != nullptr) *deviceBlack = d;
        KvSmartPtr<KvTrafo> toPCS(NewDCS2PCSTrafo(intent, -3, nullptr), true);
        bp = toPCS->Transform(d);
    }
    catch (const KvError& e)
    {
        if (e.GetErr() == kCancel) throw;
        bp = ZeroXYZ();
    }
    bp = ToLab(bp);
    if (zeroAB) bp[1] = bp[2] = 0.0;
    if (bp[0] > kKvBlackPointMaxL) bp[0] = kKvBlackPointMaxL;
    return bp;
}

KvVector KvICCProfile::CalcDstBlackPointBPC(int intent, KvVector* deviceBlack, bool zeroAB) const
{
    if (UseOldMethod()) return CalcDstBlackPointBPCOld(intent, deviceBlack);
    if (GetTag(GetDCS2PCSTag(intent), true) == nullptr)
        return CalcSrcBlackPointBPC(intent, deviceBlack, true);

    RoundTrip trip(*this, intent);
    const KvVector initial =
        intent == 1 ? CalcSrcBlackPointBPC(1, deviceBlack, GetDCS() == kCMYK) : BlackLab();
    const auto clampChroma = [](double v)
    {
        return v < -kMaxInitialChroma ? -kMaxInitialChroma
                                      : (v > kMaxInitialChroma ? kMaxInitialChroma : v);
    };
    const double a0 = clampChroma(initial[1]);
    const double b0 = clampChroma(initial[2]);

    // The L* axis, its chroma fading from the initial black's to neutral at white.
    double x[kSamples], y[kSamples];
    KvMatrix samples(3, kSamples, kLab);
    for (int i = 0; i < kSamples; ++i)
    {
        const double fade = 1.0 - static_cast<double>(i) / (kSamples - 1);
        x[i] = i * 100.0 / (kSamples - 1);
        samples(0, i) = x[i];
        samples(1, i) = a0 * fade;
        samples(2, i) = b0 * fade;
    }
    const KvMatrix out = trip.list->TransformMatrix(samples, nullptr);
    for (int i = 0; i < kSamples; ++i)
        y[i] = out(0, i);
    // Non-decreasing from the top down.
    for (int i = kSamples - 1; i >= 1; --i)
        if (y[i - 1] > y[i]) y[i - 1] = y[i];

    KvVector result = BlackLab();
    if (y[0] < y[kSamples - 1])
    {
        const double minL = y[0], maxL = y[kSamples - 1];
        bool straight = false;
        if (intent == 1)
        {
            // A nearly straight mid range keeps the initial black point.
            const double threshold = minL + kThresholdShare * (maxL - minL);
            straight = true;
            for (int i = 0; i < kSamples && straight; ++i)
                if (x[i] > threshold)
                    straight = std::fabs(x[i] - y[i]) < kKvBlackPointStraightTolerance;
            if (straight) result = initial;
        }
        if (!straight)
        {
            double t[kSamples];
            const double lo = intent == 1 ? kBandRelLow : kBandLow;
            const double hi = intent == 1 ? kBandRelHigh : kBandHigh;
            int first = -1, last = -1;
            for (int i = 0; i < kSamples; ++i)
            {
                t[i] = (y[i] - minL) / (maxL - minL);
                if (t[i] >= lo && t[i] < hi)
                {
                    if (first < 0) first = i;
                    last = i;
                }
            }
            const int n = first < 0 ? 1 : last - first + 1;
            if (n >= kMinFitSamples)
            {
                double c[3];
                FitShadow(x, t, first, last, c);
                result[0] = KvBlackPointFromShadowFit(c[0], c[1], c[2]);
            }
        }
    }
    if (deviceBlack != nullptr) *deviceBlack = trip.toDevice->Transform(result);
    if (zeroAB) result[1] = result[2] = 0.0;
    return result;
}

KvVector KvICCProfile::CalcSrcBlackPointBPCOld(int intent, KvVector* deviceBlack) const
{
    KvVector bp = ZeroXYZ();
    if (!KvColorType::IsCIESpace(GetPCS())) return bp;
    const unsigned long space = GetDCS();
    try
    {
        KvVector d;
        if (GetDeviceClass() == kPrinter && KvColorType::GetDim(space) > 3)
        {
            KvSmartPtr<KvTrafo> toDevice(NewPCS2DCSTrafo(0, -3, nullptr), true);
            d = toDevice->Transform(ZeroXYZ());
        }
        else
            d = GetBlack(space, 1);
        if (deviceBlack != nullptr) *deviceBlack = d;
        KvSmartPtr<KvTrafo> toPCS(NewDCS2PCSTrafo(intent, -3, nullptr), true);
        bp = toPCS->Transform(d);
    }
    catch (const KvError& e)
    {
        if (e.GetErr() == kCancel) throw;
        bp = ZeroXYZ();
    }
    bp = ToLab(bp);
    bp[1] = bp[2] = 0.0;
    if (bp[0] > kKvBlackPointMaxL) bp[0] = kKvBlackPointMaxL;
    return bp;
}

KvVector KvICCProfile::CalcDstBlackPointBPCOld(int intent, KvVector* deviceBlack) const
{
    if (GetTag(GetDCS2PCSTag(intent), true) == nullptr)
        return CalcSrcBlackPointBPC(intent, deviceBlack, true);

    RoundTrip trip(*this, intent);
    const KvVector initial = intent == 1 ? CalcSrcBlackPointBPC(1, deviceBlack, true) : BlackLab();
    KvVector result = initial;
    bool straight = false;
    if (intent == 1)
    {
        KvVector v = initial;
        v[0] = 0.0;
        const double l0 = trip.L(v);
        v[0] = 100.0;
        const double l100 = trip.L(v);
        const double threshold = l0 + kThresholdShare * (l100 - l0);
        straight = true;
        for (int i = 0; i < kOldSamples && straight; ++i)
        {
            v[0] = i;
            const double o = trip.L(v);
            if (o > threshold && std::fabs(o - i) > kKvBlackPointStraightTolerance)
                straight = false;
        }
    }
    if (!straight)
    {
        double x[kOldSamples], m[kOldSamples], t[kOldSamples];
        KvMatrix samples(3, kOldSamples, kLab);
        samples.Fill(0.0);
        for (int i = 0; i < kOldSamples; ++i)
        {
            x[i] = i;
            samples(0, i) = i;
        }
        const KvMatrix out = trip.list->TransformMatrix(samples, nullptr);
        for (int i = 0; i < kOldSamples; ++i)
            m[i] = out(0, i);
        const double lo = intent == 1 ? kBandRelLow : kBandLow;
        const double hi = intent == 1 ? kBandRelHigh : kBandHigh;
        int first = -1, last = -1;
        for (int i = 0; i < kOldSamples; ++i)
        {
            t[i] = (m[i] - m[0]) / (m[kOldSamples - 1] - m[0]);
            if (t[i] >= lo && t[i] <= hi)
            {
                if (first < 0) first = i;
                last = i;
            }
        }
        if (first < 0)
            throw KvError(7, "no round-trip sample lies in the fitting band", __FILE__, __LINE__);
        double c[3];
        FitShadow(x, t, first, last, c);
        result = BlackLab();
        double L = 0.0;
        bool fitted = true;
        if (c[2] != 0.0)
        {
            const double d = c[1] * c[1] - 4.0 * c[2] * c[0];
            L = ((d > 0.0 ? std::sqrt(d) : 0.0) - c[1]) / (2.0 * c[2]);
        }
        else if (c[1] != 0.0)
            L = -c[0] / c[1];
        else
            fitted = false;
        const double upper = initial[0] * 2.0 > 2.0 ? initial[0] * 2.0 : 2.0;
        if (!fitted || !(L >= 0.0 && L <= upper))
            result = initial;
        else
            result[0] = L;
    }
    if (deviceBlack != nullptr) *deviceBlack = trip.toDevice->Transform(result);
    return result;
}
