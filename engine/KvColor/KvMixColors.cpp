/*
 * Predicts the reflectance spectrum of partial ink coverage by averaging the paper and solid
 * spectra in a root domain and raising the average back.
 */
#include "KvColor/KvMixColors.h"

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"

KvVector KvMixInkTrafo::YuleNielsen(const KvVector& solid, const KvVector& paper, double amount,
                                    double n)
{
    // n is the exponent of the mixture and its root: only a positive n has both.
    if (!(n > 0.0 && std::isfinite(n)))
        throw KvError(3, "KvMixInkTrafo::YuleNielsen: n must be positive", __FILE__, __LINE__);
    constexpr unsigned long kRefl = KvSig("refl");
    const KvVector S = KvColorConversion(kRefl, solid);
    const KvVector W = KvColorConversion(kRefl, paper);
    // Both end points return the converted colour itself, free of rounding from root and power.
    if (amount == 0.0)
        return W;
    if (amount == 1.0)
        return S;
    KvVector m = W.PowSign(1.0 / n) * (1.0 - amount) + S.PowSign(1.0 / n) * amount;
    // An amount outside 0..1 can push a sample below 0: amount 1.2 with paper 1 and solid 0 gives
    // -0.2.
    for (int i = 0; i < m.GetDim(); ++i)
        if (m.Value(i) < 0.0)
            m.Value(i) = 0.0;
    KvVector r = m.PowSign(n);
    r.SetType(kRefl);
    return r;
}
