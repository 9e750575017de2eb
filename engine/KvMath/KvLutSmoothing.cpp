/*
 * Removes outliers and roughness from the node outputs of a lookup table, writing the result back
 * into the same table. Node pulling first copies all outputs into a snapshot, asks it for each
 * node's neighbour mean and blends a node towards that mean once it lies further away than the
 * threshold. Grid-line mode bypasses the snapshot and filters whole lines in place. Chains are
 * walked recursively, so that each table member passes through the same single-table routine. Both
 * ways address nodes by one running index, with the last channel fastest.
 */
#include "KvMath/KvLutSmoothing.h"

#include <cmath>

#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"

namespace
{
// Node distance of one step along each channel (last channel fastest).
KvArray<long> Strides(const KvArray<int>& points)
{
    // For 17 points on each of three channels the strides are 289, 17 and 1.
    const int k = points.GetCount();
    KvArray<long> strides(k, 1L);
    for (int i = k - 2; i >= 0; --i)
        strides[i] = strides[i + 1] * points[i + 1];
    return strides;
}

// Grid coordinates of node into coord (sized to the channels).
template <class Coord> void NodeCoordinates(long node, const KvArray<int>& points, Coord& coord)
{
    // Peels off the fastest channel first, the inverse of the strides: with 17 points per channel,
    // node 307 gives 1, then 18 gives 1, then 1, so coordinates (1, 1, 1).
    for (int i = points.GetCount() - 1; i >= 0; --i)
    {
        coord[i] = static_cast<int>(node % points[i]);
        node /= points[i];
    }
}
} // namespace

long KvLutSmoothAutoMode(unsigned long srcType)
{
    if (srcType == kRGB) return kLutSmoothGreyDiagonal;
    if (srcType == kLab || srcType == kLcs || srcType == kLuv) return kLutSmoothNeutralAxis;
    if (KvColorType::GetDim(srcType) > 3) return kLutSmoothBlackAxis;
    return kLutSmoothGeneral;
}

CalcLUTAverageDstVector::CalcLUTAverageDstVector() = default;

void CalcLUTAverageDstVector::Init(long mode, KvLutTrafo* lut)
{
    fMode = mode;
    // Cleared before the null test, so a repeated call with a null table drops the old snapshot;
    // asking for a reference then ends in error 7.
    fOutputs = KvMatrix();
    fGridPoints.Clear();
    fStrides.Clear();
    if (lut == nullptr) return;

    const KvArray<int> points = lut->GetGridPoints();
    const long nodes = lut->GetLutSize();
    const int rows = lut->GetDstDim(0);
    KvMatrix outputs(rows, static_cast<int>(nodes), lut->GetDstType(0));
    for (long node = 0; node < nodes; ++node)
        outputs.SetColVector(static_cast<int>(node), lut->GetLutDstVector(node));
    outputs.SetType(lut->GetDstType(0));
    fOutputs = outputs;
    fGridPoints = points;
    fStrides = Strides(points);
}

bool CalcLUTAverageDstVector::Inside(const int* coord, int i) const
{
    // A channel of one or two points has no inside at all, so it never contributes a pair.
    return coord[i] > 0 && coord[i] < fGridPoints[i] - 1;
}

// The caller must have checked Inside for channel i. On an edge the index would land on another
// grid line or outside the matrix: with 17 points, node 17 starts a line and node 16 is the end of
// the previous one.
void CalcLUTAverageDstVector::AddPair(long node, int i, KvVector& sum, int& count) const
{
    const int rows = fOutputs.Height();
    const int width = fOutputs.Width();
    const double* values = fOutputs.Buffer();
    for (long neighbour : {node - fStrides[i], node + fStrides[i]})
        for (int r = 0; r < rows; ++r)
            sum.Value(r) += values[static_cast<long>(r) * width + neighbour];
    count += 2;
}

KvVector CalcLUTAverageDstVector::CalcReferenceVector(long node) const
{
    // Grid-line mode 10 is refused too; SmoothLUTTrafo branches off before it gets here.
    if (fMode < 0 || fMode > 4)
        throw KvError(kArgErr, "LUT smoothing mode outside 0..4", __FILE__, __LINE__);
    const int k = fGridPoints.GetCount();
    if (k == 0 || node < 0 || node >= fOutputs.Width())
        throw KvError(7, "LUT node outside the grid", __FILE__, __LINE__);
    if (k > kMaxChannels)
        throw KvError(kArgErr, "LUT of more channels than smoothing takes", __FILE__, __LINE__);
    int coord[kMaxChannels];
    NodeCoordinates(node, fGridPoints, coord);
    auto inside = [&](int i) { return Inside(coord, i); };

    KvVector sum(fOutputs.Height(), fOutputs.GetType());
    sum.Fill(0.0);
    int count = 0;
    // Set once a node lies on the mode's axis, even if it has no pair there. This keeps the axis
    // ends out of the general rule, which would mix in colours from beside the axis.
    bool special = false;
    if (fMode == kLutSmoothGreyDiagonal && k == 3 && coord[0] == coord[1] &&
        coord[1] == coord[2])
    {
        // The grey diagonal: the nodes one step down and up on every channel at once.
        // Grids of unequal sizes need the step inside on all three channels.
        special = true;
        if (inside(0) && inside(1) && inside(2))
        {
            // One diagonal step is the sum of the strides, 289 + 17 + 1 = 307 on a 17-point grid.
            const long step = fStrides[0] + fStrides[1] + fStrides[2];
            const int rows = fOutputs.Height(), width = fOutputs.Width();
            for (long neighbour : {node - step, node + step})
                for (int r = 0; r < rows; ++r)
                    sum.Value(r) += fOutputs.Buffer()[static_cast<long>(r) * width + neighbour];
            count = 2;
        }
    }
    else if (fMode == kLutSmoothNeutralAxis && k == 3 && 2 * coord[1] == fGridPoints[1] - 1 &&
             2 * coord[2] == fGridPoints[2] - 1)
    {
        // Only odd grids have a centre node: with 17 points coordinate 8 matches (16 == 16), while
        // with 16 points none does and every node takes the general rule.
        special = true;
        if (inside(0)) AddPair(node, 0, sum, count);
    }
    else if (fMode == kLutSmoothBlackAxis && k >= 4)
    {
        bool onAxis = true;
        for (int i = 0; i < k; ++i)
            if (i != 3 && coord[i] != 0) onAxis = false;
        if (onAxis)
        {
            special = true;
            if (inside(3)) AddPair(node, 3, sum, count);
        }
    }
    if (!special)
    {
        // A node on a face is averaged only along the channels where it is interior; a corner gets
        // no pair.
        for (int i = 0; i < k; ++i)
            if (inside(i)) AddPair(node, i, sum, count);
    }
    // The empty vector tells the caller to leave the node alone, and avoids dividing by zero.
    if (count == 0) return KvVector();
    return sum / count;
}

namespace
{
void SmoothGridLines(KvLutTrafo& lut)
{
    const int k = lut.GetSrcDim();
    const int d = lut.GetDstDim(0);
    const unsigned long type = lut.GetDstType(0);
    const KvArray<int> points = lut.GetGridPoints();
    if (k > points.GetCount())
        throw KvError(kArgErr, "LUT with fewer grid sizes than inputs", __FILE__, __LINE__);
    const KvArray<long> strides = Strides(points);
    KvArray<int> coord(points.GetCount(), 0);
    const long nodes = lut.GetLutSize();
    for (long node = 0; node < nodes; ++node)
    {
        NodeCoordinates(node, points, coord);
        for (int i = 0; i < k; ++i)
        {
            // A line is handled only from its first node, so once per channel. Lines read later
            // see values already written by earlier ones, so the visiting order affects the
            // result.
            if (coord[i] != 0) continue;
            const int g = points[i];
            KvMatrix line(d, g, type);
            for (int j = 0; j < g; ++j)
                line.SetColVector(j, lut.GetLutDstVector(node + j * strides[i]));
            line.SetType(type);
            const KvMatrix smoothed = SmoothGradientMatrix(line);
            for (int j = 0; j < g; ++j)
                lut.SetLutDstVector(node + j * strides[i], smoothed.GetColVector(j));
        }
    }
}
} // namespace

void SmoothLUTTrafo(KvLutTrafo* lut, long mode, double threshold)
{
    if (lut == nullptr) return;
    if (mode == kLutSmoothGridLines)
    {
        SmoothGridLines(*lut);
        return;
    }
    if (mode == 0) mode = KvLutSmoothAutoMode(lut->GetSrcType());

    KvSmartPtr<CalcLUTAverageDstVector> average(new CalcLUTAverageDstVector(), true);
    average->Init(mode, lut);
    const KvArray<int>& points = lut->GetGridPoints();
    const int g0 = points.GetCount() > 0 ? points[0] : 0;
    // Turns distances into grid steps, using the first channel's size for the whole table. A range
    // of 100 over 11 points makes one step 10.
    const double unit = g0 < 2 ? 1.0 : KvColorType::GetRange(lut->GetDstType(0)) / (g0 - 1);

    const long nodes = lut->GetLutSize();
    for (long node = 0; node < nodes; ++node)
    {
        const KvVector ref = average->CalcReferenceVector(node);
        if (ref.GetDim() == 0) continue;
        const KvVector v = lut->GetLutDstVector(node);
        const double dist = v.Distance(ref) / unit;
        if (dist > threshold)
        {
            // The weight is 1 at the threshold, so the pull sets in without a jump. With distance
            // 2.5 and threshold 1 it is exp(-2.25), about 0.105, leaving roughly a tenth of the
            // node's own value.
            const double w = std::exp(-(dist - threshold) * (dist - threshold));
            KvVector out = w * v + (1 - w) * ref;
            out.SetType(v.GetType());
            lut->SetLutDstVector(node, out);
        }
    }
}

void SmoothLUTTrafos(KvTrafo* t, long mode, double threshold)
{
    if (t == nullptr) return;
    // Fixed here for the whole chain: under an RGB source a later member gets the diagonal rule
    // whatever its own input type, and a four-channel member then falls through to the general
    // rule.
    if (mode == 0) mode = KvLutSmoothAutoMode(t->GetSrcType());
    if (KvLutTrafo* lut = static_cast<KvLutTrafo*>(t->Cast("KvLutTrafo")))
    {
        SmoothLUTTrafo(lut, mode, threshold);
        return;
    }
    if (KvTrafoList* list = static_cast<KvTrafoList*>(t->Cast("KvTrafoList")))
        for (int i = 0; i < list->Size(); ++i)
            SmoothLUTTrafos(list->GetTrafo(i), mode, threshold);
}
