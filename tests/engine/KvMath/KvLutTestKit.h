#pragma once

// A lookup-table transform for the tests: node outputs held in a matrix (one column per
// node), with settable source and destination types; every node read and write is
// counted.

#include "KvMath/KvInterpolation.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KitMatrixLut : public KvLutTrafo
{
public:
    // A grid of the given points per input and outputs zero outputs per node.
    KitMatrixLut(const KvArray<int>& grid, int outputs, unsigned long srcType = 0,
                 unsigned long dstType = 0, int method = 0)
        : KvLutTrafo(method), fSrcType(srcType), fDstType(dstType)
    {
        SetGridPoints(grid);
        nodes = KvMatrix(outputs, static_cast<int>(GetLutSize()), dstType);
        nodes.Fill(0.0);
    }

    int GetSrcDim() const override { return GetGridPoints().GetCount(); }
    int GetDstDim(int) const override { return nodes.Height(); }
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long) const override { return fDstType; }

    KvVector GetLutDstVector(long node) override
    {
        ++reads;
        return nodes.GetColVector(static_cast<int>(node));
    }
    void SetLutDstVector(long node, const KvVector& y) override
    {
        ++writes;
        nodes.SetColVector(static_cast<int>(node), y);
    }

    // Every node set to f(its input position).
    template <class F> void Fill(F f)
    {
        for (long node = 0; node < GetLutSize(); ++node)
        {
            KvVector y = f(GetLutSrcVector(node));
            y.SetType(fDstType);
            nodes.SetColVector(static_cast<int>(node), y);
        }
    }

    KvMatrix nodes;
    int reads = 0;
    int writes = 0;

private:
    unsigned long fSrcType;
    unsigned long fDstType;
};

// A LUT without a setter of node outputs.
class KitReadOnlyLut : public KvLutTrafo
{
public:
    KitReadOnlyLut() : KvLutTrafo(0) { SetGridPoints(KvArray<int>(1, 2)); }
    KvVector GetLutDstVector(long) override { return KvVector(1, 0, 0.0); }
};
