// Point interpolation over the 2^n corners of a colour type's cube: the source points are
// the corners in grid order (last channel fastest, as KvGetColorGrid(type, 2) gives them),
// the weights of an input are the pyramid weights of its position in the cube.
#pragma once

#include "KvMath/KvPointInterpolation.h"

class KvHyperSquareTrafoPointInterpolation : public KvPointInterpolation
{
public:
    KvHyperSquareTrafoPointInterpolation();
    ~KvHyperSquareTrafoPointInterpolation() override;

    // The pyramid weights (KvHyperSquareWeights::PyramidWeights) of x converted to the
    // 0..1 norm space of its channel count; one weight per corner.
    KvVector CalcWeights(const KvVector& x, long& ref) override;
};
