#include "Kaleidon/Model/KvTrafoAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/MeasCo/KvChartGenerator.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvData/KvArray.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvSpline.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoTools.h"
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

    if (tolerance < 0)
        tolerance =
            KvColorType::IsColorSpace(dstType) ? 0.001 * KvColorType::GetRange(dstType) : 0.0;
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

KvMatrix CalcSmoothGradient(KvTrafo* trafo, const KvMatrix& colours, double refFactor)
{
    if (trafo == nullptr) throw KvError(3, "", __FILE__, __LINE__);
    const int w = colours.Width();
    if (w <= 2) return trafo->TransformMatrix(colours, nullptr);
    int n = 3;
    while (n < w)
        n = 2 * n - 1;
    KvMatrix e = ResampleGradientColVectors(colours, n);

    KvTrafo* found = FindTrafoType(trafo, "KvInvColorTrafo");
    KvInvColorTrafo* inv =
        found ? static_cast<KvInvColorTrafo*>(found->Cast("KvInvColorTrafo")) : nullptr;
    KvSmartPtr<KvLimitTrafo> lim(new KvLimitTrafo(), true);

    // Outputs B and working values W (the inverse's device values, else the outputs).
    std::vector<KvVector> b(n), wv(n);
    for (int i : {0, n - 1})
    {
        KvVector s = trafo->Transform(e.GetColVector(i));
        b[i] = s;
        wv[i] = inv ? inv->GetLastResult() : s;
    }
    struct Restore
    {
        KvInvColorTrafo* inv;
        ~Restore()
        {
            if (inv) inv->SetAdjustColorTrafo(nullptr, false);
        }
    } restore{inv};
    if (inv) inv->SetAdjustColorTrafo(lim.Get(), false);

    KvColorDifference delta;
    unsigned long wType = wv[0].GetType();
    KvVector slack = (KvColorType::GetMaxValues(wType, 0) - KvColorType::GetMinValues(wType, 0)) *
                     (0.005 * delta.Delta(e.GetColVector(0), e.GetColVector(n - 1)));
    const bool pull = inv && refFactor > 0;
    int step = n - 1;
    while (true)
    {
        slack *= 0.5;
        const int h = step / 2;
        for (int a = 0; a + 2 * h <= n - 1; a += 2 * h)
        {
            const int m = a + h;
            const KvVector& z = wv[a];
            const KvVector& y = wv[a + 2 * h];
            KvVector left = a == 0 ? z : (z + wv[a - 2 * h]) * 0.5;
            KvVector right = a + 4 * h < n ? (y + wv[a + 4 * h]) * 0.5 : y;
            KvVector lo, hi;
            AdjustGradient5Limits(lo, hi, left, z, y, right, slack);
            if (lo.GetDim() > 0) ClipKvColor(lo);
            if (hi.GetDim() > 0) ClipKvColor(hi);
            lim->SetLimits(lo, hi);
            if (inv) inv->SetStartColor((z + y) * 0.5);
            KvVector s = trafo->Transform(e.GetColVector(m));
            KvVector wm = inv ? inv->GetLastResult() : s;
            if (pull)
            {
                double dist = z.Distance(y);
                double de = delta.Delta(e.GetColVector(a), e.GetColVector(a + 2 * h));
                if (dist > 0 && de > 0)
                {
                    double f0 = inv->GetRefVectorFactor();
                    inv->SetRefVectorFactor(dist * refFactor / de / h);
                    double u = KvLinearInterpolationWeight(z, y, wm) * (1.0 - 1.0 / h) + 0.5 / h;
                    inv->SetRefVector(z * (1 - u) + y * u);
                    s = trafo->Transform(e.GetColVector(m));
                    wm = inv->GetLastResult();
                    inv->SetRefVectorFactor(f0);
                }
            }
            if (!inv) s = lim->Transform(s);
            b[m] = s;
            wv[m] = wm;
        }
        const int s0 = step;
        step = h;
        if (s0 < 4) break;
    }
    KvMatrix out(b[0].GetDim(), n, b[0].GetType());
    for (int i = 0; i < n; ++i)
        out.SetColVector(i, b[i]);
    return ResampleGradientColVectors(out, w);
}

KvMatrix KvTrafoToRefData(KvTrafo* trafo, int count)
{
    if (trafo == nullptr) return KvMatrix();
    const unsigned long type = trafo->GetSrcType();
    const int d = trafo->GetSrcDim();
    const long long n = count > 0 ? count : 1000;
    KvMatrix corners, values;
    if (KvColorType::IsMultiColorSpace(type))
    {
        corners = KvGetColorGrid(type, 2);
        values = trafo->TransformMatrix(corners, nullptr);
    }
    // Counts beyond what the generator takes are refused by it (error 3).
    const long long wanted = d < 2 ? 11 : d == 2 ? 100 : (d - 2) * n;
    const int patches =
        static_cast<int>(std::min<long long>(wanted, KvChartGenerator::kMaxPatches + 1));
    return KvChartGenerator(corners, values).GenerateColors(type, patches, 0);
}
