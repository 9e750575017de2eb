/*
 * Tests a transform for crosstalk between channels by comparing two passes over one grid. After
 * the early answers, the function settles dimensions, types and grid, then the first pass records
 * each channel's own sweep and the second visits the full grid, stopping at the first deviation.
 * Both passes draw outputs from the same sampler, so stored LUT nodes and computed colours go
 * through identical checks.
 */
#include "Kaleidon/KvTrafoAnalysis.h"

#include <cmath>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvData/KvArray.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace
{
// The nodes of a grid and their outputs: a LUT's stored nodes, or the transform of the
// node colours spread over the source type's range.
class GridSampler
{
public:
    GridSampler(KvTrafo* trafo, KvLutTrafo* lut, unsigned long srcType) : fTrafo(trafo), fLut(lut)
    {
        // The range stays unset for a LUT, whose nodes are read by index and need no input colour.
        if (lut == nullptr)
        {
            fMin = KvColorType::GetMinValues(srcType, KvColorType::kEncodingFloat);
            fMax = KvColorType::GetMaxValues(srcType, KvColorType::kEncodingFloat);
        }
    }

    KvVector Output(const KvArray<int>& grid, const KvArray<int>& index)
    {
        if (fLut) return fLut->GetLutDstVector(KvCalcGridIndex(grid, index));
        int n = grid.GetCount();
        KvVector colour(n, fMin.GetType());
        // Needs at least two points per channel, or the division is by zero. With 11 points over 0
        // to 100, index 3 gives 30.
        for (int k = 0; k < n; ++k)
            colour[k] =
                fMin[k] + (static_cast<double>(index[k]) / (grid[k] - 1)) * (fMax[k] - fMin[k]);
        return fTrafo->Transform(colour);
    }

private:
    KvTrafo* fTrafo;
    KvLutTrafo* fLut;
    KvVector fMin;
    KvVector fMax;
};
} // namespace

bool KvTrafoIsChannelWise(KvTrafo* trafo, double tolerance, int gridType)
{
    if (trafo == nullptr) return true;
    int known = trafo->GetProperty(KvTrafo::kPropChannelWise);
    if (known != -1) return known == 1;

    int n = trafo->GetSrcDim();
    int m = trafo->GetDstDim(n);
    unsigned long srcType = trafo->GetSrcType();
    unsigned long dstType = trafo->GetDstType(srcType);

    KvArray<int> grid;
    auto* lut = static_cast<KvLutTrafo*>(trafo->Cast("KvLutTrafo"));
    if (lut)
    {
        grid = lut->GetGridPoints();
        // A LUT without a fixed source dimension takes its channel count from its grid.
        if (n < 1)
        {
            n = grid.GetCount();
            srcType = lut->GetSrcType();
        }
        if (m < 1 && lut->GetLutSize() > 0)
        {
            KvVector node0 = lut->GetLutDstVector(0);
            m = node0.GetDim();
            dstType = node0.GetType();
        }
    }
    else
    {
        if (!KvColorType::IsColorSpace(srcType)) return false;
        int g = KvLink::GetGridSize(n, gridType);
        // Nothing to keep here: a transform without a grid is sampled on the default.
        if (g < 2) g = KvLink::GetGridSize(n, kGridDefault);
        grid = KvArray<int>(n, g);
    }

    // A range of 100 gives 0.1; a destination that is no colour space must match exactly.
    if (tolerance < 0)
        tolerance =
            KvColorType::IsColorSpace(dstType) ? 0.001 * KvColorType::GetRange(dstType) : 0.0;
    // Must follow the LUT fallbacks above, and guards the indexing of outputs by source channel
    // below.
    if (n < 1 || n != m || srcType != dstType) return false;

    GridSampler sampler(trafo, lut, srcType);

    // The response of every channel to its own sweep, the others at their minimum.
    std::vector<std::vector<double>> axis(n);
    KvArray<int> index(n, 0);
    for (int j = 0; j < n; ++j)
    {
        axis[j].resize(grid[j]);
        for (int k = 0; k < grid[j]; ++k)
        {
            index[j] = k;
            axis[j][k] = sampler.Output(grid, index)[j];
        }
        // Back to the minimum, so the next channel's sweep is not shifted by this one.
        index[j] = 0;
    }

    long nodes = KvCalcGridSize(grid);
    for (long node = 0; node < nodes; ++node)
    {
        KvArray<int> idx = KvCalcGridIndexVector(static_cast<int>(node), grid);
        KvVector out = sampler.Output(grid, idx);
        for (int k = 0; k < n; ++k)
            if (std::fabs(axis[k][idx[k]] - out[k]) > tolerance) return false;
    }
    return true;
}
