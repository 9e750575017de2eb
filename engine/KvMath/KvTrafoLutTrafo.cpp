#include "KvMath/KvTrafoLutTrafo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvVector.h"

namespace
{
// Tables of more nodes than this (after node 0) sample a source that may run on several
// threads in a parallel loop.
constexpr long kParallelNodes = 8;
// A table sampled from another table: below kParallelTableNodes nodes on the calling
// thread, else in slices of about a 48th of the nodes, kMinTableNodesPerSlice to
// kMaxTableNodesPerSlice (1024 nodes of a fit's growing grid take a tenth of a
// millisecond or more). A 17-point grid of three inputs is thus cut into some forty
// slices rather than five, which left one of six threads without work and the others
// waiting for the slowest.
constexpr long kParallelTableNodes = 2048;
constexpr long kMinTableNodesPerSlice = 128;
constexpr long kMaxTableNodesPerSlice = 1024;
// A copy of a table of this many node values or more (64 KB) is made on all cores, in
// slices of kCopyValuesPerSlice: the pages of the new storage are first written there.
// A fit's growing grid copies its table before every pass (to undo a pass that gains
// too little), from a few thousand values to some forty thousand; made on the calling
// thread alone, the copies of the tables below 256 KB took about a sixth of the time a
// printer profile spent outside the loops on six threads.
constexpr long kParallelCopyValues = 8192;
constexpr long kCopyValuesPerSlice = 2048;

// Nodes per slice: about 1/256 of the table, 1 to 32. Sources that cost milliseconds per
// node (scattered-data interpolation) sample small grids; the slices of large tables of
// cheap sources stay long enough to outweigh their hand-over.
long NodesPerSlice(long nodes)
{
    return std::clamp(nodes / 256, 1L, 32L);
}

// Corner weights Transform holds on the stack: cells of up to 8 inputs.
constexpr int kCornerBuffer = 256;
} // namespace

KvTrafoLutTrafo::KvTrafoLutTrafo(int method) : KvLutTrafo(method)
{
    fGrid.SetPrecision(8);
}

KvTrafoLutTrafo::KvTrafoLutTrafo(const KvTrafoLutTrafo& other)
    : KvLutTrafo(other), fMode(other.fMode), fSrcDim(other.fSrcDim), fDstDim(other.fDstDim),
      fSrcType(other.fSrcType), fDstType(other.fDstType), fState(other.fState),
      fSource(other.fSource), fGrid(other.fGrid)
{
    CopyNodes(other);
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
    CopyNodes(other);
    fState = other.fState;
    fSource = other.fSource;
    fGrid = other.fGrid;
    AttachGrid();
    return *this;
}

KvTrafoLutTrafo::~KvTrafoLutTrafo() = default;

void KvTrafoLutTrafo::CopyNodes(const KvTrafoLutTrafo& other)
{
    const long count = static_cast<long>(other.fNodes.size());
    if (count < kParallelCopyValues || KvParallelThreadCount() <= 1)
    {
        fNodes = other.fNodes;
        return;
    }
    // A table of another size gets new storage, left unwritten for the slices.
    if (fNodes.size() != other.fNodes.size())
    {
        fNodes.clear();
        fNodes.shrink_to_fit();
        fNodes.resize(other.fNodes.size());
    }
    const double* from = other.fNodes.data();
    double* to = fNodes.data();
    KvParallelFor(
        count, kCopyValuesPerSlice,
        [from, to](long begin, long end) { std::copy(from + begin, from + end, to + begin); },
        nullptr, KvSliceRuns::kAgain);
}

void KvTrafoLutTrafo::TakeTable(KvTrafoLutTrafo& other)
{
    KvLutTrafo::operator=(other);
    fMode = other.fMode;
    fSrcDim = other.fSrcDim;
    fDstDim = other.fDstDim;
    fSrcType = other.fSrcType;
    fDstType = other.fDstType;
    fNodes.swap(other.fNodes);
    fState.swap(other.fState);
    fSource = other.fSource;
    fGrid = other.fGrid;
    AttachGrid();
    other.fNodes.clear();
    other.fState.clear();
    other.AttachGrid();
}

void KvTrafoLutTrafo::AttachGrid()
{
    // The size was checked against INT_MAX when the table was made.
    fGrid.SetData(fNodes.empty() ? nullptr : fNodes.data(),
                  static_cast<int>(fNodes.size() * sizeof(double)));
}

void KvTrafoLutTrafo::InitLUTData(int srcDim, int dstDim, unsigned long srcType,
                                  unsigned long dstType, const KvArray<int>& gridPoints, int mode)
{
    InitLayout(srcDim, dstDim, srcType, dstType, gridPoints, mode, !fLayoutForTable);
}

void KvTrafoLutTrafo::InitLayout(int srcDim, int dstDim, unsigned long srcType,
                                 unsigned long dstType, const KvArray<int>& gridPoints, int mode,
                                 bool zero)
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
    if (zero)
        fNodes.assign(static_cast<size_t>(values), 0.0);
    else
    {
        fNodes.clear();
        fNodes.shrink_to_fit();
        fNodes.resize(static_cast<size_t>(values));
    }
    fState.assign(mode == kLazy ? static_cast<size_t>(nodes) : 0, 0);
    fNodes.shrink_to_fit();
    fState.shrink_to_fit();
    AttachGrid();
}

void KvTrafoLutTrafo::InitWithTrafo(KvTrafo* source, const KvArray<int>& gridPoints, int mode)
{
    if (source == nullptr) throw KvError(3, "LUT sampled from no transform", __FILE__, __LINE__);
    KvSmartPtr<KvTrafo> held(source, false);
    // A complete table sampled from another table (a grid step of a fit, an undone pass)
    // has every node written by the slices that read the other's nodes: its storage is not
    // zeroed on this thread first (its pages are first touched by the slices). Any other
    // sampling, or one that stops with an error, finds the nodes zeroed as before.
    const bool fromTable = mode == kComplete && source != this &&
                           dynamic_cast<const KvTrafoLutTrafo*>(source) != nullptr;
    fLayoutForTable = fromTable;
    try
    {
        InitLUTData(source->GetSrcDim(), source->GetDstDim(0), source->GetSrcType(),
                    source->GetDstType(0), gridPoints, mode);
    }
    catch (...)
    {
        fLayoutForTable = false;
        throw;
    }
    fLayoutForTable = false;
    fSource = held;
    if (mode != kComplete) return;
    // A complete table needs the source only while it is sampled; it must not keep it, not even
    // when sampling throws, because the caller's source may be gone before the table is.
    try
    {
        SampleSource(!fromTable);
    }
    catch (...)
    {
        if (fromTable) std::fill(fNodes.begin(), fNodes.end(), 0.0);
        fSource.Set(nullptr, false);
        throw;
    }
    fSource.Set(nullptr, false);
}

void KvTrafoLutTrafo::SampleSource(bool zeroed)
{
    const long n = GetLutSize();
    if (n <= 0) return;
    // A table sampled from another table (a grid step of a fit, a copy kept to undo a
    // pass) reads the other's nodes directly.
    const auto* table = dynamic_cast<const KvTrafoLutTrafo*>(fSource.Get());
    if (table != nullptr && table != this && SampleTableOf(*table)) return;
    // A source read through its Transform may read this table too: it finds zeros.
    if (!zeroed) std::fill(fNodes.begin(), fNodes.end(), 0.0);
    // Node 0 on the calling thread: what the source builds on first use is built before
    // any other thread reads it.
    SetLutDstVector(0, CalcLutValue(0));
    if (n - 1 < kParallelNodes || KvParallelThreadCount() <= 1 || !SamplesInParallel())
    {
        for (long node = 1; node < n; ++node)
            SetLutDstVector(node, CalcLutValue(node));
        return;
    }
    // A source that reads this table (itself or through a chain) hears false from it
    // while it is asked, and the table is sampled on this thread in node order.
    fSampling = true;
    const bool parallel = fSource->IsThreadSafe();
    fSampling = false;
    if (!parallel)
    {
        for (long node = 1; node < n; ++node)
            SetLutDstVector(node, CalcLutValue(node));
        return;
    }
    // Each node is written by the slice that holds it, from the same operations as on
    // one thread: the table is the same for every thread count.
    KvParallelFor(
        n - 1, NodesPerSlice(n),
        [this](long begin, long end)
        {
            for (long node = begin + 1; node <= end; ++node)
                SetLutDstVector(node, CalcLutValue(node));
        },
        nullptr, KvSliceRuns::kAgain);
}

bool KvTrafoLutTrafo::SampleTableOf(const KvTrafoLutTrafo& source)
{
    if (!InterpolatesStoredNodes() || !source.AnswersAsStoredNodes()) return false;
    if (fMode != kComplete || source.fMode != kComplete) return false;
    const int dim = source.fDstDim;
    if (dim <= 0 || dim != fDstDim) return false;
    const KvArray<int>& points = GetGridPoints();
    const int n = points.GetCount();
    // Transform's weight buffer holds the cells of up to 8 inputs.
    if (n < 1 || n > 8 || source.GetGridPoints().GetCount() != n) return false;
    const long nodes = GetLutSize();
    if (nodes <= 0 || static_cast<long>(fNodes.size()) != nodes * dim) return false;
    KvHyperSquareWeights* weights = source.GetWeightTrafo();
    if (weights == nullptr) return false;
    switch (weights->GetMethod())
    {
    case KvHyperSquareWeights::kNeugebauer:
    case KvHyperSquareWeights::kTriangle:
    case KvHyperSquareWeights::kTriangleLinearForBlack:
        break;
    default:
        return false;
    }

    // A node's position and its place in the source's cell go input by input: the
    // positions of the nodes along each axis are located as Transform locates them, and
    // the cell of any node is that of node 0 plus what each input's grid index adds (the
    // cell index is linear in the inputs' cells).
    std::vector<long> stride(static_cast<size_t>(n));
    long step = 1;
    for (int k = n - 1; k >= 0; --k)
    {
        stride[static_cast<size_t>(k)] = step;
        step *= points[k];
    }
    std::vector<std::vector<long>> cellStep(static_cast<size_t>(n));
    std::vector<std::vector<double>> fraction(static_cast<size_t>(n));
    long base = 0;
    double f[8];
    for (int k = 0; k < n; ++k)
    {
        auto& cells = cellStep[static_cast<size_t>(k)];
        auto& fractions = fraction[static_cast<size_t>(k)];
        cells.resize(static_cast<size_t>(points[k]));
        fractions.resize(static_cast<size_t>(points[k]));
        for (int i = 0; i < points[k]; ++i)
        {
            const KvVector x = GetLutSrcVector(i * stride[static_cast<size_t>(k)]);
            // A source that refuses a position answers through Transform, with its error.
            for (int j = 0; j < n; ++j)
                if (!std::isfinite(x.Value(j))) return false;
            long ref = 0;
            source.LocateCell(x, ref, f);
            if (k == 0 && i == 0) base = ref;
            cells[static_cast<size_t>(i)] = ref - base;
            fractions[static_cast<size_t>(i)] = f[k];
        }
    }

    // Where every position is 0 or 1 (nodes on nodes: a copy, a grid step that keeps
    // nodes) there are only a few weight sets, worked out once.
    bool corners = n <= 4;
    for (int k = 0; k < n && corners; ++k)
        for (double x : fraction[static_cast<size_t>(k)])
            if (x != 0.0 && x != 1.0) corners = false;
    std::vector<double> cornerWeights;
    std::vector<int> cornerCount;
    if (corners)
    {
        const int patterns = 1 << n;
        cornerWeights.assign(static_cast<size_t>(patterns) * kCornerBuffer, 0.0);
        cornerCount.assign(static_cast<size_t>(patterns), 0);
        for (int p = 0; p < patterns; ++p)
        {
            double x[8];
            for (int k = 0; k < n; ++k)
                x[k] = (p >> k) & 1 ? 1.0 : 0.0;
            cornerCount[static_cast<size_t>(p)] = weights->Weights(
                x, n, cornerWeights.data() + static_cast<size_t>(p) * kCornerBuffer, kCornerBuffer);
        }
    }

    double* to = fNodes.data();
    // Nodes [begin, end): the weights and the products and sums of Transform, and its
    // errors.
    auto fill = [&](long begin, long end)
    {
        double weightSet[kCornerBuffer];
        double x[8];
        int index[8];
        long flat = begin;
        for (int k = n - 1; k >= 0; --k)
        {
            index[k] = static_cast<int>(flat % points[k]);
            flat /= points[k];
        }
        for (long node = begin; node < end; ++node)
        {
            long ref = base;
            int pattern = 0;
            for (int k = 0; k < n; ++k)
            {
                ref += cellStep[static_cast<size_t>(k)][static_cast<size_t>(index[k])];
                x[k] = fraction[static_cast<size_t>(k)][static_cast<size_t>(index[k])];
                if (x[k] != 0.0) pattern |= 1 << k;
            }
            const double* w = weightSet;
            int m = 0;
            if (corners)
            {
                w = cornerWeights.data() + static_cast<size_t>(pattern) * kCornerBuffer;
                m = cornerCount[static_cast<size_t>(pattern)];
            }
            else
                m = weights->Weights(x, n, weightSet, kCornerBuffer);
            if (m == 0) throw KvError(7, "LUT interpolation without weights", __FILE__, __LINE__);
            source.WeightedCorners(w, m, ref, to + node * dim);
            // The next node's grid index, last input fastest.
            for (int k = n - 1; k >= 0 && ++index[k] == points[k]; --k)
                index[k] = 0;
        }
    };
    if (nodes < kParallelTableNodes || KvParallelThreadCount() <= 1)
        fill(0, nodes);
    else
        KvParallelFor(nodes, std::clamp(nodes / 48, kMinTableNodesPerSlice, kMaxTableNodesPerSlice),
                      fill, nullptr, KvSliceRuns::kAgain);
    return true;
}

KvVector KvTrafoLutTrafo::CalcLutValue(long node)
{
    if (fSource.IsNull())
        throw KvError(20, "LUT node to compute without a source transform", __FILE__, __LINE__);
    return fSource->Transform(GetLutSrcVector(node));
}

KvVector KvTrafoLutTrafo::Transform(const KvVector& x)
{
    if (fMode != kComplete || fDstDim <= 0) return KvLutTrafo::Transform(x);
    long ref = 0;
    double w[kCornerBuffer];
    const int m = CalcWeightsInto(x, ref, w, kCornerBuffer);
    if (m < 0) return KvLutTrafo::Transform(x); // more inputs than the buffer holds
    if (m == 0) throw KvError(7, "LUT interpolation without weights", __FILE__, __LINE__);
    KvVector y(fDstDim, fDstType, KvVector::Unfilled()); // corner 0 sets every value
    WeightedCorners(w, m, ref, &y.Value(0));
    return y;
}

void KvTrafoLutTrafo::WeightedCorners(const double* w, int m, long ref, double* out) const
{
    const long size = static_cast<long>(fNodes.size()) / fDstDim;
    for (int i = 0; i < m; ++i)
    {
        const double wi = w[i];
        // Corner 0 always counts; the others only with a weight other than 0.
        if (i > 0 && wi == 0.0) continue;
        const long node = IndexToLutIndex(i, ref);
        if (node < 0 || node >= size)
            throw KvError(7, "LUT node outside the grid", __FILE__, __LINE__);
        const double* d = fNodes.data() + node * fDstDim;
        if (i == 0)
            for (int c = 0; c < fDstDim; ++c)
                out[c] = d[c] * wi;
        else
            for (int c = 0; c < fDstDim; ++c)
            {
                const double p = d[c] * wi;
                out[c] = out[c] + p;
            }
    }
}

void KvTrafoLutTrafo::CheckNodeIndex(long node, int line) const
{
    if (node < 0 || node >= GetLutSize())
        throw KvError(7, "LUT node outside the grid", __FILE__, line);
}

bool KvTrafoLutTrafo::ReadsOnly() const
{
    if (fSampling) return false;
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

namespace
{
// Doubling a table of more nodes than this runs on all cores, in slices of this many.
constexpr long kParallelUpscaleNodes = 1024;
constexpr long kUpscaleNodesPerSlice = 512;
} // namespace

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
    // Every node of the new table is written below, each by the slice that holds it.
    fine.InitLayout(fSrcDim, fDstDim, fSrcType, fDstType, points, kComplete, false);

    const KvCLUT& grid = fine.GetCLUT();
    const long size = fine.GetLutSize();
    // Read only from here on (a shared array's non-const access would make it private).
    const KvArray<int>& finePoints = points;
    // The nodes of one count of odd coordinates, in [begin, end).
    auto stage = [&](int odd, long begin, long end)
    {
        KvArray<int> coords(n, 0);
        KvArray<int> neighbour(n, 0);
        KvVector d(fDstDim, fDstType), c(fDstDim, fDstType), e(fDstDim, fDstType),
            b(fDstDim, fDstType);
        if (begin < end) grid.CalcVector(static_cast<int>(begin), coords);
        for (long node = begin; node < end; ++node)
        {
            // The next node's grid index, last input fastest (as CalcVector counts).
            if (node > begin)
                for (int k = n - 1; k >= 0 && ++coords[k] == finePoints[k]; --k)
                    coords[k] = 0;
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
                    int length = finePoints[j];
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
    };
    // The nodes with fewer odd coordinates come first: their values are the
    // neighbours the corrections of the later ones read. Within one count every node
    // reads only earlier counts and writes only itself, so a large table spreads each
    // count over the cores when the old table may be read from several threads.
    const bool parallel = size > kParallelUpscaleNodes && KvParallelThreadCount() > 1 &&
                          old.IsThreadSafe();
    for (int odd = 0; odd <= n; ++odd)
    {
        if (parallel)
            KvParallelFor(
                size, kUpscaleNodesPerSlice, [&](long begin, long end) { stage(odd, begin, end); },
                nullptr, KvSliceRuns::kAgain);
        else
            stage(odd, 0, size);
    }
    TakeTable(fine);
}
