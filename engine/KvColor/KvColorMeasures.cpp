/*
 * Computes print and display measures from colours of mixed types, first bringing them to density,
 * XYZ or LCh with KvColorConversion. Dot gain takes the density route when all three samples are
 * densities and the colorimetric route otherwise; both estimate an apparent tone value and compare
 * it with the nominal one. The mixing search and the black and white search scan candidates and
 * keep the first best. The table-based luminance functions share one table filled from the exact
 * formula.
 */
#include "KvColor/KvColorMeasures.h"

#include <cmath>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvSystem/KvSpinLock.h"

namespace
{
// Solids of lower chroma (C*) are measured by their visual density.
constexpr double kNeutralChroma = 15.0;
constexpr int kVisualChannel = 3;

// Size of the DICOM luminance tables: JND indices 1..1024.
constexpr int kDICOMTableSize = 1024;

// The CIE dot-gain weights over X, Y, Z for the channel (any other: all three).
KvVector CIEWeights(int channel, double k)
{
    switch (channel)
    {
    case 0:
        return KvVector(3, 0, 1.0, 0.0, k);
    case 1:
    case 3:
        return KvVector(3, 0, 0.0, 1.0, 0.0);
    case 2:
        return KvVector(3, 0, 0.0, 0.0, 1.0);
    default:
        return KvVector(3, 0, 1.0, 1.0, 1.0);
    }
}

KvVector Untyped(KvVector v)
{
    v.SetType(0);
    return v;
}

const KvVector& DICOMTable()
{
    // Element i holds the luminance of index i + 1; KvDICOMJNDToCdm2 and KvCdm2ToDICOMJND both
    // rely on this offset.
    static KvVector* published = nullptr;
    static int lockCounter = 0;
    return KvBuildOnce(published, lockCounter,
                       []
                       {
                           auto* table = new KvVector(kDICOMTableSize);
                           for (int i = 0; i < kDICOMTableSize; ++i)
                               (*table)(i) = KvDICOMJNDToCdm2Exact(i + 1);
                           return table;
                       });
}
} // namespace

// --- Dot gain ----------------------------------------------------------------------------

double KvDotGain(const KvVector& paper, const KvVector& solid, const KvVector& tint, double nominal,
                 int channel)
{
    if (KvColorType::IsDensityColorSpace(paper.GetType()) &&
        KvColorType::IsDensityColorSpace(solid.GetType()) &&
        KvColorType::IsDensityColorSpace(tint.GetType()))
        return KvMurrayDavisDotGain(paper, solid, tint, nominal, channel);
    return KvCIEDotGain(paper, solid, tint, nominal, channel);
}

double KvMurrayDavisDotGain(const KvVector& paper, const KvVector& solid, const KvVector& tint,
                            double nominal, int channel)
{
    const KvVector P = KvColorConversion(kDENS, paper);
    const KvVector S = KvColorConversion(kDENS, solid);
    const KvVector T = KvColorConversion(kDENS, tint);

    if (channel < 0 || channel > 3)
    {
        if (KvColorConversion(kLCh, solid)(1) < kNeutralChroma)
            channel = kVisualChannel;
        else
        {
            // The search includes the visual channel, and on equal steps the lowest channel stays.
            channel = 0;
            for (int i = 1; i < 4; ++i)
                if (std::fabs(P(i) - S(i)) > std::fabs(P(channel) - S(channel))) channel = i;
        }
    }

    const double p = P(channel);
    const double s = S(channel);
    const double t = T(channel);
    // The two clamps leave the formula only p < t < s, so its divisor is above 0. With p = 0, t =
    // 0.3 and s = 1 the tone value is 0.499 / 0.9 = 0.55, a gain of 0.15 over a nominal 0.4.
    double a;
    if (p >= t)
        a = 0.0;
    else if (t >= s)
        a = 1.0;
    else
        a = (1.0 - std::pow(10.0, p - t)) / (1.0 - std::pow(10.0, p - s));
    return a - nominal;
}

double KvCIEDotGain(const KvVector& paper, const KvVector& solid, const KvVector& tint,
                    double nominal, int channel)
{
    const KvVector P = Untyped(KvColorConversion(kXYZ, paper));
    const KvVector S = Untyped(KvColorConversion(kXYZ, solid));
    const KvVector T = Untyped(KvColorConversion(kXYZ, tint));

    // k takes part of Z away from X in the weights of channel 0. Paper X and Z of 80 with solid X
    // 16 and Z 40 give -5 * 640 / 6400 = -0.5; a larger solid product is held at -0.55.
    double k = -0.55;
    if (channel <= 0 && P(0) > 0.0 && P(2) > 0.0)
        k = std::max(-0.55, -5.0 * S(0) * S(2) / (P(0) * P(2)));

    if (channel < 0)
    {
        // The channel whose normalised weights see the largest paper-solid step.
        const KvVector step = P - S;
        // If paper and solid do not differ, channel stays -1, the weights become 1, 1, 1 and the p
        // == s test below returns 0.
        double best = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            const KvVector w = CIEWeights(i, k);
            const double value = std::fabs((w / w.Sum()) * step);
            if (value > best)
            {
                best = value;
                channel = i;
            }
        }
    }

    const KvVector w = CIEWeights(channel, k);
    const double p = w * P;
    const double s = w * S;
    const double t = w * T;
    // Equal sums would give 0 / 0 when the tint matches too. Otherwise the divisor is at least |p
    // - s|, and the tone value stays within 0..1.
    if (p == s) return 0.0;
    const double a = std::fabs(p - t) / (std::fabs(s - t) + std::fabs(p - t));
    return a - nominal;
}

// --- Best Yule-Nielsen match ---------------------------------------------------------------

double KvBestMatch(const KvVector& target, const KvVector& colour, const KvVector& base,
                   KvVector& best, const KvColorDifference& difference)
{
    // Starts from the unmixed colour, so a candidate must be strictly closer to replace it. best
    // is written before the inputs are read again, so it must not be the same object as one of
    // them.
    best = colour;
    double bestDelta = difference.Delta(target, colour);
    double bestF = 1.0;

    // Downwards from 0.99, then upwards from 1.01; each direction stops once a
    // candidate is more than twice as far as the best so far.
    const double directions[2] = {-0.01, 0.01};
    // bestDelta carries over from the first direction, so a good match below 1 can end the upward
    // search sooner.
    for (const double step : directions)
    {
        for (double f = 1.0 + step; step < 0.0 ? f >= 0.5 : f <= 1.5; f += step)
        {
            const KvVector candidate = KvMixInkTrafo::YuleNielsen(colour, base, f, 2.0);
            const double d = difference.Delta(target, candidate);
            if (d < bestDelta)
            {
                best = candidate;
                bestDelta = d;
                bestF = f;
            }
            else if (d > 2.0 * bestDelta)
                break;
        }
    }
    return bestF;
}

// --- DICOM grayscale standard display function ------------------------------------------

double KvDICOMJNDToCdm2Exact(double jnd)
{
    if (jnd < 1.0) return 0.0;
    constexpr double a = -1.3011877;
    constexpr double b = -2.5840191e-2;
    constexpr double c = 8.0242636e-2;
    constexpr double d = -1.0320229e-1;
    constexpr double e = 1.3646699e-1;
    constexpr double f = 2.8745620e-2;
    constexpr double g = -2.5468404e-2;
    constexpr double h = -3.1978977e-3;
    constexpr double k = 1.2992634e-4;
    constexpr double m = 1.3635334e-3;
    // At index 1 the logarithm is 0, so log10L equals a and the luminance is about 0.05 cd/m2.
    const double x = std::log(jnd);
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double x4 = x3 * x;
    const double x5 = x4 * x;
    const double log10L =
        (a + c * x + e * x2 + g * x3 + m * x4) / (1.0 + b * x + d * x2 + f * x3 + h * x4 + k * x5);
    return std::pow(10.0, log10L);
}

double KvDICOMJNDToCdm2(double jnd)
{
    return DICOMTable().InterpolateValue((jnd - 1.0) / (kDICOMTableSize - 1));
}

double KvCdm2ToDICOMJND(double luminance)
{
    return 1.0 + (kDICOMTableSize - 1) * DICOMTable().InterpolateIndex(luminance);
}

// --- Paper white and darkest black ---------------------------------------------------------

void FindBlackWhite(const KvMatrix& colours, KvVector& black, KvVector& white)
{
    const int n = colours.Width();
    // An empty set leaves black and white as the caller passed them.
    if (n == 0) return;
    KvCIETrafo cie;
    auto column = [&colours](int i)
    {
        KvVector v = colours.GetColVector(i);
        v.SetType(colours.GetType());
        return v;
    };

    int whiteIndex = 0;
    KvVector whiteXYZ;
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const KvVector xyz = KvColorConversion(kXYZ, column(i));
        const double sum = xyz.Sum(0, 2);
        if (i == 0 || sum > largest)
        {
            largest = sum;
            whiteIndex = i;
            whiteXYZ = xyz;
        }
    }
    // The white must be known first, because the second pass measures lightness and chroma
    // relative to it.
    cie.SetRefXYZ(whiteXYZ, true);
    white = column(whiteIndex);

    int blackIndex = 0;
    double smallest = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const KvVector lch = cie.Convert(kLCh, KvColorConversion(kXYZ, column(i)));
        // Half the chroma counts against a dark colour: L* 14 with C* 10 scores 19 and loses to L*
        // 16 with C* 2, which scores 17.
        const double darkness = lch(0) + 0.5 * lch(1);
        if (i == 0 || darkness < smallest)
        {
            smallest = darkness;
            blackIndex = i;
        }
    }
    black = column(blackIndex);
}
