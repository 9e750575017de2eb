// Optical brightener correction of colours measured on papers with brighteners.
#include "KvColor/KvBrightenerCorrectionTrafo.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"

namespace
{
// Index of the short-wave end the peak and valley searches start from (410 nm in
// the 36-value spectra).
constexpr int kShortEnd = 3;
// The searches look at most this far into the spectrum.
constexpr int kSearchLimit = 16;
} // namespace

KvBrightenerCorrectionTrafo::KvBrightenerCorrectionTrafo()
    : KvWhiteXYZTrafo(D50XYZ(), D50XYZ(), kAdaptXYZScaling)
{
}

KvBrightenerCorrectionTrafo::~KvBrightenerCorrectionTrafo() = default;

void KvBrightenerCorrectionTrafo::SetWhitepoint(const KvVector& paper, double amount)
{
    // A NaN amount would turn the corrected paper white, and every colour after it, NaN.
    if (!std::isfinite(amount))
        throw KvError(3, "the brightener correction amount is not a number", __FILE__, __LINE__);
    KvVector target(paper);
    KvVector correction;
    if (KvColorType::IsSpectralSpace(paper.GetType()))
    {
        const KvVector& p = paper;
        const int h = std::min(p.GetDim() / 2, kSearchLimit);
        // The brightener's emission peak: the first local maximum from 410 nm on.
        int i = kShortEnd;
        for (; i < h; ++i)
            if (p(i) > p(i + 1) && p(i) > p(i + 2)) break;
        // The first local minimum after it.
        int j = i;
        for (; j < h; ++j)
            if (p(j + 1) > p(j) && p(j + 2) > p(j)) break;

        correction = EqualSpectrum(kRefl, 1.0);
        const double p3 = p(kShortEnd);
        if (p(i) > p3 && p(j) > p3 && p(i) > p(j))
        {
            // Flatten the peak down to the valley level, shaped so that the factor
            // meets 1 at the valley and falls to about 0.95 towards 410 nm.
            const double pj = p(j);
            for (int k = kShortEnd; k <= j; ++k)
            {
                const double pk = p(k);
                const double m = static_cast<double>(k) / j;
                correction(k) = pk <= 0.0 ? 1.0 : pj / pk * (0.6 * m / (2.0 * m * m + 1.0) + 0.8);
            }
            for (int k = 0; k < correction.GetDim(); ++k)
                correction(k) = amount * std::clamp(correction(k), 0.5, 2.0) + (1.0 - amount);
            target = MulElems(paper, correction);
        }
    }
    else
    {
        // Remove half of the blue cast (b* below 0, counted down to -10) at amount 1.
        target = KvColorConversion(kLab, paper);
        const double b = target(2);
        target(2) = b - 0.5 * amount * std::min(0.0, std::max(b, -10.0));
    }
    // The conversions come first, so that a failing one leaves the transform as it was.
    KvVector paperXYZ = KvColorConversion(kXYZ, paper);
    KvVector targetXYZ = KvColorConversion(kXYZ, target);
    // The white scaling divides by the paper's X, Y and Z and the weights by its Z.
    for (int i = 0; i < 3; ++i)
        if (paperXYZ(i) == 0.0 || !std::isfinite(paperXYZ(i)))
            throw KvError(kDivZero, "paper white with a zero XYZ channel", __FILE__, __LINE__);
    fCorrection = correction;
    Init(paperXYZ, targetXYZ, kAdaptXYZScaling);
}

unsigned long KvBrightenerCorrectionTrafo::GetDstType(unsigned long type) const
{
    return type == kRefl && fCorrection.GetType() == kRefl ? kRefl : kXYZ;
}

KvVector KvBrightenerCorrectionTrafo::Transform(const KvVector& in)
{
    SetupIfNeeded();
    KvVector c = KvCIEConversion(kXYZ, in);

    // Light colours get weights near 1, dark ones near 0; blue colours (Z above X),
    // where the brightener shows most, less.
    double w = std::clamp(c(2) / fSrcWhite(2), 0.0, 1.0);
    w = 1.0 - (1.0 - w) * (1.0 - w);
    if (c(2) > 0.0 && c(2) > c(0)) w *= c(0) / c(2);

    if (in.GetType() == kRefl && fCorrection.GetType() == kRefl)
        return (1.0 - w) * in + w * MulElems(in, fCorrection);

    KvVector adapted = fMatrix * c;
    KvVector result = (1.0 - w) * c + w * adapted;
    result.SetType(kXYZ);
    return result;
}
