/*
 * Weights the corners of a colour cube for one input, leaving the caller's ref unchanged.
 */
#include "KvMath/KvHyperSquarePointInterpolation.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvInterpolation.h"

KvHyperSquareTrafoPointInterpolation::KvHyperSquareTrafoPointInterpolation() = default;

KvHyperSquareTrafoPointInterpolation::~KvHyperSquareTrafoPointInterpolation() = default;

KvVector KvHyperSquareTrafoPointInterpolation::CalcWeights(const KvVector& x, long&)
{
    const KvVector unit = KvColorConversion(KvColorType::Color2NormSpace(x.GetType()), x);
    // From three channels on, the first three share one cube pyramid and each later one splits
    // linearly: four give 16 weights.
    return KvHyperSquareWeights::PyramidWeights(unit);
}
