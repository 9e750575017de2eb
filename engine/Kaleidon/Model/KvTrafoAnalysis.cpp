/*
 * Probes transforms by sampling them. The channel-wise test first records one sweep per channel
 * and then compares the nodes of the grid with those sweeps, stopping at the first mismatch. The
 * smooth gradient works from coarse to fine: the ends come first, then each level fills the
 * midpoints using only values of earlier levels, which lets the points of one level run in
 * parallel. An inverse colour transform found inside the chain is steered through its limits,
 * start colour and reference vector, which are state shared between the steps. The last function
 * produces test colours for resampling a transform.
 */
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
#include "KvMath/KvParallel.h"
#include "KvMath/KvPerThread.h"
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
        // Only a transform without a LUT needs the value range; with a LUT both vectors stay empty
        // and Output does not read them.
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
        // Node index 4 of 9 lies at 4/8, the middle of the channel's range. The divisor grid[k] -
        // 1 requires at least two nodes per axis on this path.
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

// The limits of the point being searched, one pair per thread: the points of a level of
// the smooth gradient run on the cores, each with its own limits.
class PointLimits : public KvTrafo
{
public:
    void SetLimits(const KvVector& minimum, const KvVector& maximum)
    {
        fMinimum.Get() = minimum;
        fMaximum.Get() = maximum;
    }
    // Reads the calling thread's own pair, so SetLimits must have run on the same thread for the
    // point now being searched.
    KvVector Transform(const KvVector& in) override
    {
        KvVector out(in);
        out.Limit(fMinimum.Get(), fMaximum.Get());
        return out;
    }
    bool IsThreadSafe() const override { return IsExactly<PointLimits>(); }

private:
    KvPerThread<KvVector> fMinimum;
    KvPerThread<KvVector> fMaximum;
};
} // namespace

bool KvTrafoIsChannelWise(KvTrafo* trafo, double tolerance, int gridType)
{
    if (trafo == nullptr) return true;
    // -1 means the transform cannot tell and has to be sampled; a known answer other than 1 counts
    // as not channel-wise.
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
        // A transform that reports no dimensions is described by its LUT instead: the number of
        // grid axes gives the inputs, the first stored node the outputs and their type.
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

    // Without a destination colour space there is no range to scale by, so the default becomes 0
    // and the outputs must match the sweeps exactly.
    if (tolerance < 0)
        tolerance =
            KvColorType::IsColorSpace(dstType) ? 0.001 * KvColorType::GetRange(dstType) : 0.0;
    if (n < 1 || n != m || srcType != dstType) return false;

    GridSampler sampler(trafo, lut, srcType);

    // The response of every channel to its own sweep, the others at their minimum.
    std::vector<std::vector<double>> axis(n);
    KvArray<int> index(n, 0);
    // Setting index[j] back to 0 after its sweep keeps the other channels at their minimum while
    // the next one runs.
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
    // With three channels, node (2, 0, 5) must give the outputs axis[0][2], axis[1][0] and
    // axis[2][5] within tolerance. The work grows with the product of all grid sizes, unless a
    // mismatch ends it early.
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
    // One or two colours have no interior point to smooth, so they are mapped directly.
    if (w <= 2) return trafo->TransformMatrix(colours, nullptr);
    // Doubling the intervals keeps every later halving exact: 10 columns go through 3, 5 and 9 to
    // n = 17.
    int n = 3;
    while (n < w)
        n = 2 * n - 1;
    KvMatrix e = ResampleGradientColVectors(colours, n);

    KvTrafo* found = FindTrafoType(trafo, "KvInvColorTrafo");
    KvInvColorTrafo* inv =
        found ? static_cast<KvInvColorTrafo*>(found->Cast("KvInvColorTrafo")) : nullptr;
    KvSmartPtr<PointLimits> lim(new PointLimits(), true);

    // Outputs B and working values W (the inverse's device values, else the outputs).
    std::vector<KvVector> b(n), wv(n);
    // The ends are mapped before the limits are installed below, so they are not confined; all
    // later points are derived from them.
    for (int i : {0, n - 1})
    {
        KvVector s = trafo->Transform(e.GetColVector(i));
        b[i] = s;
        wv[i] = inv ? inv->GetLastResult() : s;
    }
    // Declared after lim and therefore destroyed before it: the inverse drops its borrowed pointer
    // while the limits still exist, also when an exception leaves the function.
    struct Restore
    {
        KvInvColorTrafo* inv;
        ~Restore()
        {
            if (inv) inv->SetAdjustColorTrafo(nullptr, false);
        }
    } restore{inv};
    if (inv) inv->SetAdjustColorTrafo(lim.Get(), false);

    unsigned long wType = wv[0].GetType();
    // The allowance grows with the colour difference of the ends: a difference of 40 gives 0.2 of
    // each channel's range. It is halved before use, so the first level works with 0.1 and the
    // next with 0.05.
    KvVector slack = (KvColorType::GetMaxValues(wType, 0) - KvColorType::GetMinValues(wType, 0)) *
                     (0.005 * KvColorDifference().Delta(e.GetColVector(0), e.GetColVector(n - 1)));
    const bool pull = inv && refFactor > 0;
    // Every point of a level starts from the reference the inverse had on entry, so that
    // no point depends on the one searched before it and a level runs on the cores.
    const KvVector entryRef = pull ? inv->GetRefVector() : KvVector();
    // What the last point of a level leaves in the inverse (its start and, after a pull,
    // its reference), set again on this thread once the level is done: the inverse is
    // left as a search of the points one after the other leaves it.
    std::vector<KvVector> starts(n), pulledRefs(n);
    const bool shared = trafo->IsThreadSafe();
    int step = n - 1;
    while (true)
    {
        slack *= 0.5;
        const int h = step / 2;
        const auto point = [&](long begin, long end)
        {
            KvColorDifference delta;
            for (long k = begin; k < end; ++k)
            {
                // With n = 17 and h = 4, k = 1 gives a = 8, m = 12 and the right neighbour 16.
                // Only values at multiples of 2h are read and only m is written, so the points of
                // a level do not depend on each other.
                const int a = int(k) * 2 * h;
                const int m = a + h;
                const KvVector& z = wv[a];
                const KvVector& y = wv[a + 2 * h];
                // The outer values are the middles of the adjoining intervals; at the ends of the
                // gradient, where no such interval exists, the end value itself stands in.
                KvVector left = a == 0 ? z : (z + wv[a - 2 * h]) * 0.5;
                KvVector right = a + 4 * h < n ? (y + wv[a + 4 * h]) * 0.5 : y;
                KvVector lo, hi;
                AdjustGradient5Limits(lo, hi, left, z, y, right, slack);
                if (lo.GetDim() > 0) ClipKvColor(lo);
                if (hi.GetDim() > 0) ClipKvColor(hi);
                lim->SetLimits(lo, hi);
                if (pull) inv->SetRefVector(entryRef);
                if (inv)
                {
                    // The search starts halfway between the two neighbours' device values.
                    starts[m] = (z + y) * 0.5;
                    inv->SetStartColor(starts[m]);
                }
                KvVector s = trafo->Transform(e.GetColVector(m));
                KvVector wm = inv ? inv->GetLastResult() : s;
                pulledRefs[m] = KvVector();
                if (pull)
                {
                    // The first transform only shows where the point falls between its neighbours;
                    // a second one then searches with a reference on their chord. Equal neighbours
                    // or equal colours skip this, as there is no chord to follow or de would be a
                    // zero divisor.
                    double dist = z.Distance(y);
                    double de = delta.Delta(e.GetColVector(a), e.GetColVector(a + 2 * h));
                    if (dist > 0 && de > 0)
                    {
                        double f0 = inv->GetRefVectorFactor();
                        // Device distance per unit of colour difference sets the strength, divided
                        // by h: dist 20, refFactor 0.5, de 5 and h 2 give 1.
                        inv->SetRefVectorFactor(dist * refFactor / de / h);
                        // The weight is drawn toward the middle, more strongly on finer levels: a
                        // weight of 0.3 becomes 0.35 at h = 4 and exactly 0.5 at h = 1.
                        double u =
                            KvLinearInterpolationWeight(z, y, wm) * (1.0 - 1.0 / h) + 0.5 / h;
                        pulledRefs[m] = z * (1 - u) + y * u;
                        inv->SetRefVector(pulledRefs[m]);
                        s = trafo->Transform(e.GetColVector(m));
                        wm = inv->GetLastResult();
                        inv->SetRefVectorFactor(f0);
                    }
                }
                // Without an inverse nothing inside trafo consults the limits, so the finished
                // output is clamped here.
                if (!inv) s = lim->Transform(s);
                b[m] = s;
                wv[m] = wm;
            }
        };
        const long points = (n - 1) / (2 * h);
        if (shared && points > 1)
            KvParallelFor(points, 1, point, nullptr, KvSliceRuns::kAgain);
        else
            point(0, points);
        if (inv)
        {
            // The highest midpoint of the level: n = 17 and h = 2 give 4 points and last = 14.
            const int last = int(points - 1) * 2 * h + h;
            inv->SetStartColor(starts[last]);
            if (pull)
            {
                inv->SetRefVector(entryRef);
                for (int m = last; m > 0; m -= 2 * h)
                    if (pulledRefs[m].GetDim() > 0)
                    {
                        inv->SetRefVector(pulledRefs[m]);
                        break;
                    }
            }
        }
        const int s0 = step;
        step = h;
        // A step of 2 has just filled the odd indices with h = 1, so no gaps remain.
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
    // Capping at one above the maximum keeps the narrowing to int from wrapping a huge count into
    // an acceptable one. Four channels with the default count ask for 2 x 1000 = 2000 patches.
    const int patches =
        static_cast<int>(std::min<long long>(wanted, KvChartGenerator::kMaxPatches + 1));
    return KvChartGenerator(corners, values).GenerateColors(type, patches, 0);
}
