#include "KvMath/KvTrafoLutTrafo.h"

#include <algorithm>
#include <climits>

#include "KvCore/KvError.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvVector.h"

namespace
{
// A complete table of more nodes than kParallelNodes samples a source that may run on
// several threads in slices of kNodesPerSlice nodes.
constexpr long kParallelNodes = 1000;
constexpr long kNodesPerSlice = 128;
} // namespace

KvTrafoLutTrafo::KvTrafoLutTrafo(int method) : KvLutTrafo(method)
{
    fGrid.SetPrecision(8);
}

KvTrafoLutTrafo::KvTrafoLutTrafo(const KvTrafoLutTrafo& other)
    : KvLutTrafo(other), fMode(other.fMode), fSrcDim(other.fSrcDim), fDstDim(other.fDstDim),
      fSrcType(other.fSrcType), fDstType(other.fDstType), fNodes(other.fNodes),
      fState(other.fState), fSource(other.fSource), fGrid(other.fGrid)
{
    AttachGrid();
}

KvTrafoLutTrafo& KvTrafoLutTrafo::operator=(const KvTrafoLutTrafo& other)
{
    if (this == &other) return *this;
    KvLutTrafo::operator=(other);
    fMode = other.fMode;
    fSrcDim = other.fSrcDim;
    fDstDim = other.fDstDim;
    fSrcType = other.fSrcType;
    fDstType = other.fDstType;
    fNodes = other.fNodes;
    fState = other.fState;
    fSource = other.fSource;
    fGrid = other.fGrid;
    AttachGrid();
    return *this;
}

KvTrafoLutTrafo::~KvTrafoLutTrafo() = default;

void KvTrafoLutTrafo::AttachGrid()
{
    // The size was checked against INT_MAX when the table was made.
    fGrid.SetData(fNodes.empty() ? nullptr : fNodes.data(),
                  static_cast<int>(fNodes.size() * sizeof(double)));
}

void KvTrafoLutTrafo::InitLUTData(int srcDim, int dstDim, unsigned long srcType,
                                  unsigned long dstType, const KvArray<int>& gridPoints, int mode)
{
    if (mode < kLazy || mode > kUnstored)
        throw KvError(3, "LUT table mode other than 0, 1 or 2", __FILE__, __LINE__);
    if (dstDim < 0) throw KvError(3, "negative LUT output dimension", __FILE__, __LINE__);
    for (int k = 0; k < gridPoints.GetCount(); ++k)
        if (gridPoints[k] < 1) throw KvError(3, "LUT grid without points", __FILE__, __LINE__);
    long nodes = KvCalcGridSize(gridPoints); // error 3 beyond long
    long values = 0;
    if (mode != kUnstored)
    {
        // The node table is addressed with int byte counts.
        if (dstDim > 0 && nodes > static_cast<long>(INT_MAX / sizeof(double)) / dstDim)
            throw KvError(3, "LUT table too large", __FILE__, __LINE__);
        values = nodes * dstDim;
    }

    fMode = mode;
    fSource.Set(nullptr, false);
    fSrcDim = srcDim;
    fDstDim = dstDim;
    fSrcType = srcType;
    fDstType = dstType;
    SetGridPoints(gridPoints);
    fGrid.SetGridPoints(gridPoints);
    fGrid.SetOutDim(dstDim);
    fGrid.SetPrecision(8);
    fNodes.assign(static_cast<size_t>(values), 0.0);
    fState.assign(mode == kLazy ? static_cast<size_t>(nodes) : 0, 0);
    fNodes.shrink_to_fit();
    fState.shrink_to_fit();
    AttachGrid();
}

void KvTrafoLutTrafo::InitWithTrafo(KvTrafo* source, const KvArray<int>& gridPoints, int mode)
{
    if (source == nullptr) throw KvError(3, "LUT sampled from no transform", __FILE__, __LINE__);
    KvSmartPtr<KvTrafo> held(source, false);
    InitLUTData(source->GetSrcDim(), source->GetDstDim(0), source->GetSrcType(),
                source->GetDstType(0), gridPoints, mode);
    fSource = held;
    if (mode != kComplete) return;
    // A complete table needs the source only while it is sampled; it must not keep it, not even
    // when sampling throws, because the caller's source may be gone before the table is.
    try
    {
        const long n = GetLutSize();
        // Node 0 on this thread first: what the source builds on first use is built
        // before another thread reads it. Each further node is written by the slice
        // that holds it, from the same operations: the table is the same on any number
        // of threads.
        if (n > 0) SetLutDstVector(0, CalcLutValue(0));
        if (n > kParallelNodes && KvParallelThreadCount() > 1 && source->IsThreadSafe() &&
            SamplesInParallel())
            KvParallelFor(
                n - 1, kNodesPerSlice,
                [this](long begin, long end)
                {
                    for (long node = begin + 1; node <= end; ++node)
                        SetLutDstVector(node, CalcLutValue(node));
                },
                nullptr);
        else
            for (long node = 1; node < n; ++node)
                SetLutDstVector(node, CalcLutValue(node));
    }
    catch (...)
    {
        fSource.Set(nullptr, false);
        throw;
    }
    fSource.Set(nullptr, false);
}

KvVector KvTrafoLutTrafo::CalcLutValue(long node)
{
    if (fSource.IsNull())
        throw KvError(20, "LUT node to compute without a source transform", __FILE__, __LINE__);
    return fSource->Transform(GetLutSrcVector(node));
}

void KvTrafoLutTrafo::CheckNodeIndex(long node, int line) const
{
    if (node < 0 || node >= GetLutSize())
        throw KvError(7, "LUT node outside the grid", __FILE__, line);
}

bool KvTrafoLutTrafo::ReadsOnly() const
{
    switch (fMode)
    {
    case kComplete:
        return true;
    case kLazy:
        return std::find(fState.begin(), fState.end(), 0) == fState.end();
    case kUnstored:
        return fSource.Get() != nullptr && fSource->IsThreadSafe();
    default:
        return false;
    }
}

KvVector KvTrafoLutTrafo::GetLutDstVector(long node)
{
    KvVector y(fDstDim, fDstType);
    switch (fMode)
    {
    case kLazy:
        CheckNodeIndex(node, __LINE__);
        if (fState[node] == 0) SetLutDstVector(node, CalcLutValue(node));
        fGrid.GetVector(static_cast<int>(node), y);
        return y;
    case kComplete:
        fGrid.GetVector(static_cast<int>(node), y); // error 7 outside the grid
        return y;
    case kUnstored:
    {
        CheckNodeIndex(node, __LINE__);
        KvVector v = CalcLutValue(node);
        for (int i = 0; i < fDstDim; ++i)
            y.Value(i) = v[i]; // error 7 when the source answers fewer values
        return y;
    }
    default:
        throw KvError(3, "LUT table mode other than 0, 1 or 2", __FILE__, __LINE__);
    }
}

void KvTrafoLutTrafo::SetLutDstVector(long node, const KvVector& v)
{
    if (node < 0 || node > INT_MAX)
        throw KvError(7, "LUT node outside the grid", __FILE__, __LINE__);
    fGrid.SetVector(static_cast<int>(node), v); // error 7 without node data
    if (!fState.empty()) fState[node] = 1;
}

void KvTrafoLutTrafo::UpScaleLUT(double factor, int mode)
{
    // The old table answers through a copy, the new one is built in another copy and
    // taken over only when complete.
    KvTrafoLutTrafo old(*this);
    KvTrafoLutTrafo fine(*this);
    KvArray<int> points = GetGridPoints();
    int n = points.GetCount();
    for (int k = 0; k < n; ++k)
        points[k] = 2 * points[k] - 1;
    fine.InitLUTData(fSrcDim, fDstDim, fSrcType, fDstType, points, kComplete);

    const KvCLUT& grid = fine.GetCLUT();
    long size = fine.GetLutSize();
    KvArray<int> coords(n, 0);
    KvArray<int> neighbour(n, 0);
    KvVector d(fDstDim, fDstType), c(fDstDim, fDstType), e(fDstDim, fDstType), b(fDstDim, fDstType);
    // The nodes with fewer odd coordinates come first: their values are the
    // neighbours the corrections of the later ones read.
    for (int odd = 0; odd <= n; ++odd)
        for (long node = 0; node < size; ++node)
        {
            grid.CalcVector(static_cast<int>(node), coords);
            int count = 0;
            for (int k = 0; k < n; ++k)
                count += coords[k] & 1;
            if (count != odd) continue;

            KvVector v = old.Transform(fine.GetLutSrcVector(node));
            if (odd > 0)
            {
                KvVector correction(fDstDim, fDstType);
                correction.Fill(0.0);
                int axes = 0;
                for (int j = 0; j < n; ++j)
                {
                    int cj = coords[j];
                    if ((cj & 1) == 0) continue;
                    int length = points[j];
                    bool hasE = cj > 2, hasB = cj + 3 < length;
                    bool takes = mode == 0 ? (hasE || hasB) : mode == 1 ? (hasE && hasB) : false;
                    if (!takes) continue;
                    neighbour = coords;
                    neighbour[j] = cj - 1;
                    grid.GetVector(grid.CalcIndex(neighbour), d);
                    neighbour[j] = cj + 1;
                    grid.GetVector(grid.CalcIndex(neighbour), c);
                    if (hasE)
                    {
                        neighbour[j] = cj - 3;
                        grid.GetVector(grid.CalcIndex(neighbour), e);
                        correction += (d * 2.0 - e - c) * (factor / 16.0);
                    }
                    if (hasB)
                    {
                        neighbour[j] = cj + 3;
                        grid.GetVector(grid.CalcIndex(neighbour), b);
                        correction += (c * 2.0 - d - b) * (factor / 16.0);
                    }
                    ++axes;
                }
                if (axes > 0) v += correction / axes;
            }
            fine.SetLutDstVector(node, v);
        }
    *this = fine;
}
