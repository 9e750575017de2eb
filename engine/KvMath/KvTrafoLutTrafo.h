// KvTrafoLutTrafo: a lookup-table transform that owns its node table (doubles, held
// through a KvCLUT of precision 8). Its nodes are set directly or sampled from another
// transform: all at once (complete), on first use (lazy) or on every use (unstored).
// UpScaleLUT refines the grid by halving every interval with a cubic midpoint correction.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCLUT.h"
#include "KvMath/KvInterpolation.h"

class KvTrafoLutTrafo : public KvLutTrafo
{
    // Node storage whose growth leaves the new values unwritten: a table refined on
    // several threads has its pages first written by the slices that fill them, not
    // zeroed on the calling thread before. Every other way of sizing it fills a value.
    template <class T> struct NodeAllocator : std::allocator<T>
    {
        NodeAllocator() = default;
        template <class U> NodeAllocator(const NodeAllocator<U>&) noexcept {}
        template <class U> struct rebind
        {
            using other = NodeAllocator<U>;
        };
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... A> void construct(U* p, A&&... a)
        {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };

public:
    // Storage modes of the node table.
    enum
    {
        kLazy = 0,     // nodes computed from the source on first read, then kept
        kComplete = 1, // every node stored; a source is sampled once and released
        kUnstored = 2, // nothing stored: every read asks the source
    };

    // An empty table (lazy, no dimensions, no nodes, no source) whose cells are
    // interpolated by the given weight method.
    explicit KvTrafoLutTrafo(int method);
    // Copies share the weight method and the source transform but own their nodes.
    KvTrafoLutTrafo(const KvTrafoLutTrafo& other);
    KvTrafoLutTrafo& operator=(const KvTrafoLutTrafo& other);
    ~KvTrafoLutTrafo() override;

    KV_DECLARE_CAST(KvTrafoLutTrafo, KvLutTrafo)

    // A fresh zero table of the given grid in the given mode; releases the source. A
    // mode other than 0..2, a grid point below 1, or a table beyond 2 GB is error 3 and
    // leaves the transform as it was.
    virtual void InitLUTData(int srcDim, int dstDim, unsigned long srcType, unsigned long dstType,
                             const KvArray<int>& gridPoints, int mode);
    // A table over source's dimensions and types whose nodes are source's outputs at the
    // node positions; complete mode samples every node now and releases source. A null
    // source is error 3. Node 0 is sampled first on the calling thread; the others are
    // spread over a parallel loop when the source answers IsThreadSafe() and this table
    // stores its nodes without side effects (the table is the same for every thread
    // count), else sampled in node order.
    virtual void InitWithTrafo(KvTrafo* source, const KvArray<int>& gridPoints, int mode);
    virtual const KvCLUT& GetCLUT() const { return fGrid; }
    // Every input's g grid points become 2g - 1; old nodes are kept, new ones are the
    // old table's interpolation plus factor times a cubic midpoint correction along the
    // axes where the neighbours two intervals out exist (mode 0: either of them, mode 1:
    // both, other modes: never). Leaves the table complete without source. On an error
    // the transform stays as it was.
    virtual void UpScaleLUT(double factor, int mode);
    // The source transform at the node's input position; error 20 without a source.
    virtual KvVector CalcLutValue(long node);

    int GetMode() const { return fMode; }
    // The held source transform (no new reference), null when there is none.
    KvTrafo* GetSourceTrafo() const { return fSource.Get(); }

    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int) const override { return fDstDim; }
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long) const override { return fDstType; }
    // The hypercube interpolation of the cell around x. A complete table reads the
    // corners straight from its nodes, with the weights in a buffer of its own: the same
    // products and sums, in the same order, as the weighted sum over GetDstPoint, without
    // a vector per weight set or corner.
    KvVector Transform(const KvVector& x) override;
    KvVector GetLutDstVector(long node) override;
    // Error 7 for a node outside the grid and in unstored mode.
    void SetLutDstVector(long node, const KvVector& v) override;
    bool IsThreadSafe() const override { return IsExactly<KvTrafoLutTrafo>() && ReadsOnly(); }

protected:
    // Whether reading a node changes nothing: a complete table, a lazy one whose nodes
    // are all computed, or an unstored one over a source that may run on several threads.
    // False while the table samples its source (a source reading this table stays on the
    // sampling thread).
    bool ReadsOnly() const;
    // Whether CalcLutValue and SetLutDstVector of different nodes may run on several
    // threads at once (each class answers for itself; here the exact class).
    virtual bool SamplesInParallel() const { return IsExactly<KvTrafoLutTrafo>(); }
    // Node reads and writes of a complete table touch only that node, under the same rule
    // for SetLutDstVector as sampling.
    bool AppliesInParallel() const override { return fMode == kComplete && SamplesInParallel(); }
    // Whether Transform of a complete table is the interpolation of its nodes above and
    // sampling stores CalcLutValue of each node as it is (each class answers for itself;
    // here the exact class).
    virtual bool InterpolatesStoredNodes() const { return IsExactly<KvTrafoLutTrafo>(); }
    // Whether Transform of a complete table is the interpolation of its nodes above, as a
    // table sampled from it reads them directly; a class whose nodes pass a limit as they
    // are stored may answer true here and false above (each class answers for itself).
    virtual bool AnswersAsStoredNodes() const { return InterpolatesStoredNodes(); }

private:
    // The grid description with data pointing at fNodes.
    void AttachGrid();
    // InitLUTData's layout; with zero false the node values are left unwritten for a
    // caller that writes every node.
    void InitLayout(int srcDim, int dstDim, unsigned long srcType, unsigned long dstType,
                    const KvArray<int>& gridPoints, int mode, bool zero);
    // Takes other's table (its node storage moves, nothing is copied); other is left
    // without nodes.
    void TakeTable(KvTrafoLutTrafo& other);
    // The node values of other (a copy's storage); large tables on the cores.
    void CopyNodes(const KvTrafoLutTrafo& other);
    void CheckNodeIndex(long node, int line) const;
    // Every node of a complete table from the source; zeroed false: the node storage is
    // unwritten (zeroed here unless another table's nodes are read directly).
    void SampleSource(bool zeroed);
    // Every node from a complete source table of the same inputs and outputs, with the
    // values Transform of the source gives; false (nothing decided) for a source of
    // another kind.
    bool SampleTableOf(const KvTrafoLutTrafo& source);
    // The weighted sum of the nodes of the cell at ref (m weights, corner 0 always
    // counted, the others only with a weight other than 0) into out; error 7 for a
    // corner outside the grid.
    void WeightedCorners(const double* w, int m, long ref, double* out) const;

    int fMode = kLazy;
    int fSrcDim = 0;
    int fDstDim = 0;
    unsigned long fSrcType = 0;
    unsigned long fDstType = 0;
    std::vector<double, NodeAllocator<double>> fNodes;
    std::vector<unsigned char> fState;
    KvSmartPtr<KvTrafo> fSource;
    KvCLUT fGrid;
    bool fSampling = false;
    // Set by InitWithTrafo while the layout of a table sampled from another table is made:
    // the nodes are left unwritten for the sampling.
    bool fLayoutForTable = false;
};
