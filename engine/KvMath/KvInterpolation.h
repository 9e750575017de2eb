// Interpolating transforms: the weighted-sum base KvWeightInterpolation, the corner
// weights of a point in the unit hypercube (KvHyperSquareWeights, five methods), the
// one-cell transform KvHyperSquareTrafo with its fitting of corner outputs to samples,
// the matrix-backed cell KvHyperSquareDataTrafo and KvLutTrafo, the base of every
// lookup-table transform of the engine.
//
// Corner numbering, shared by every user of the weights: corner c of the unit
// hypercube [0,1]^n lies at the upper end of axis k exactly when bit (n-1-k) of c is
// set (first coordinate most significant), the order of grid nodes with the last input
// varying fastest.
#pragma once

#include <memory>

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

// Base of the transforms whose output is a weighted sum of stored output points.
class KvWeightInterpolation : public KvTrafo
{
public:
    KvWeightInterpolation();
    ~KvWeightInterpolation() override;

    // Source point (input position) of support point i; error 1 (UndefProc) here.
    virtual KvVector GetSrcPoint(int i, long ref) const;
    // Destination point (output) of support point i.
    virtual KvVector GetDstPoint(int i, long ref) = 0;
    // Weights of x, one per support point; may set ref, which is handed back to
    // GetDstPoint unchanged.
    virtual KvVector CalcWeights(const KvVector& x, long& ref) = 0;

    // Sum of w_i * GetDstPoint(i): point 0 is always fetched, the others only when
    // their weight is not exactly 0. An empty weight vector is error 7.
    KvVector Transform(const KvVector& x) override;

    // Negative weights become 0 (NaN stays).
    static void ClipNegativeWeights(KvVector& w);
    // Scales the weights to sum 1; a sum of exactly 0 gives every weight 1/dim.
    static void NormWeights(KvVector& w);
};

// The corner weights of a point in the unit hypercube by one of five methods. For a
// point inside the cube every method gives non-negative weights that sum to 1 and
// reproduce the point. Points have at most 30 coordinates.
class KvHyperSquareWeights : public KvTrafo
{
public:
    enum
    {
        kNeugebauer = 0,             // multilinear
        kTriangle = 1,               // simplex over the n! simplices of the cube
        kTriangleLinearForBlack = 2, // simplex over all axes but the fourth, linear on it
        kLinearToBorder = 3,         // from the origin to the multilinear far border
        kPyramid = 4,                // pyramids on the first three axes, multilinear on the rest
    };

    explicit KvHyperSquareWeights(int method = kNeugebauer);
    ~KvHyperSquareWeights() override;

    void SetMethod(int method) { fMethod = method; }
    int GetMethod() const { return fMethod; }

    // The weights of x by the current method; a method outside 0..4 is error 1.
    KvVector Transform(const KvVector& x) override;
    // Reads the method only.
    bool IsThreadSafe() const override { return IsExactly<KvHyperSquareWeights>(); }
    // The same weights of the n coordinates at x written to out, which has room for
    // capacity values (per colour, without a vector): their count, or -1 with nothing
    // written when they do not fit.
    int Weights(const double* x, int n, double* out, int capacity);
    // The corners Weights gives a weight other than 0, for the simplex methods (kTriangle;
    // kTriangleLinearForBlack with n >= 4): corner 0 first, then the others in ascending
    // order (a few may weigh 0), each with the weight Weights gives it, made by the same
    // products and sums. Their count (at most 2n), or -1 with nothing written for another
    // method, another n or more than capacity. A wide grid's cell has 2^n corners but a
    // simplex only n + 1 of them.
    int SimplexWeights(const double* x, int n, int* corners, double* out, int capacity) const;
    // The multilinear weights (NeugebauerWeights) of the corners x reaches: a coordinate
    // at 0 or 1 exactly picks one side of the cube (every corner off it weighs 0), the
    // others span 2^f corners, listed in ascending order (corner 0 of those first) with
    // the weights NeugebauerWeights gives them, made by the same products and sums. Their
    // count, or -1 with nothing written when they are more than capacity or n is outside
    // 0..30.
    static int ReachedNeugebauerWeights(const double* x, int n, int* corners, double* out,
                                        int capacity);

    static KvVector NeugebauerWeights(const KvVector& x);
    static KvVector TriangleWeights(const KvVector& x);
    static KvVector TriangleLinearForBlackWeights(const KvVector& x);
    // A point without coordinates is error 23 (DimMismatch).
    static KvVector LinearToBorderWeights(const KvVector& x);
    static KvVector PyramidWeights(const KvVector& x);

    // The square pyramid over the face c = 0 of the unit cube with its apex at the
    // centre: 4 base corner weights ((a,b) = (0,0), (0,1), (1,0), (1,1)) and the apex.
    static void KvPyramidInterpolationWeights(double a, double b, double c, double* out);
    // The cube split into six such pyramids; the centre's weight goes half to corner 0
    // and half to corner 7. Writes 8 weights.
    static void KvCubePyramidInterpolationWeights(double a, double b, double c, double* out);

private:
    int fMethod;
};

// Interpolation over the corners of one hypercube cell, whose corner outputs can be
// fitted to sample pairs.
class KvHyperSquareTrafo : public KvWeightInterpolation
{
public:
    // Bits of the optimisation flags passed to OptimizePoints.
    enum
    {
        kOptClipShares = 0x1,        // clip each corner's share of a correction into 0..1
        kOptMaxWeightShares = 0x2,   // shares scaled by the largest weight, not the squares
        kOptCollectMean = 0x100,     // collect per node, apply the plain mean
        kOptCollectWeighted = 0x200, // collect per node, apply the factor-weighted mean
        kOptCollectClipped = 0x400,  // keep every correction, apply a clipped average
    };

    explicit KvHyperSquareTrafo(int method);
    ~KvHyperSquareTrafo() override;

    // The owned weights transform (no new reference); change the method through it.
    KvHyperSquareWeights* GetWeightTrafo() const { return fWeights.Get(); }
    long GetOptimizeFlags() const { return fOptimizeFlags; }

    // Error 1 (UndefProc) here.
    KvVector GetDstPoint(int i, long ref) override;
    // The weights of x itself (x is the position in the unit cell); ref untouched.
    KvVector CalcWeights(const KvVector& x, long& ref) override;
    KvVector Transform(const KvVector& x) override;
    // Transform reads the weights transform and the corner outputs only (the fitting
    // below writes them and stays on one thread).
    bool IsThreadSafe() const override
    {
        return IsExactly<KvHyperSquareTrafo>() && fWeights->IsThreadSafe();
    }

    // Stores the output of corner i; error 1 here.
    virtual void SetDstPoint(int i, const KvVector& y, long ref);
    // Fits the stored outputs to the sample pairs (columns of src and dst): stores the
    // flags and corrects the corners around each sample in turn. No columns: nothing.
    virtual void OptimizePoints(const KvMatrix& src, const KvMatrix& dst, long flags);
    // wanted - computed.
    virtual KvVector CalcCorrectionVector(const KvVector& computed, const KvVector& wanted);
    // The least-norm correction of the cell corners that makes the output at src hit
    // wanted.
    virtual void OptimizePoint(const KvVector& src, const KvVector& wanted);
    // SetDstPoint(i, GetDstPoint(i) + delta); the factor is not used here.
    virtual void CorrectVector(int i, double factor, const KvVector& delta, long ref);
    // Weight of one sample in the fit: 1 here.
    virtual double OptimizePointWeight(const KvVector& src, const KvVector& computed,
                                       const KvVector& wanted) const;

protected:
    long fOptimizeFlags = 0;
    KvSmartPtr<KvHyperSquareWeights> fWeights;
};

// One cell whose 2^n corner outputs are the columns of a matrix (corner numbering as
// above). It has no setter of corner outputs, so fitting raises error 1.
class KvHyperSquareDataTrafo : public KvHyperSquareTrafo
{
public:
    KvHyperSquareDataTrafo(int method, const KvMatrix& corners);
    ~KvHyperSquareDataTrafo() override;

    KvVector GetDstPoint(int i, long ref) override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    bool IsThreadSafe() const override
    {
        return IsExactly<KvHyperSquareDataTrafo>() && fWeights->IsThreadSafe();
    }

private:
    KvMatrix fCorners;
};

// The lists a table's fit on the cores records its corrections in (KvLutTrafo), kept from
// one pass for the next. A copy of the table starts without them: it fits on its own.
struct KvFitLists;
class KvFitListsSlot
{
public:
    KvFitListsSlot();
    KvFitListsSlot(const KvFitListsSlot&);
    KvFitListsSlot& operator=(const KvFitListsSlot&) { return *this; }
    ~KvFitListsSlot();
    std::unique_ptr<KvFitLists> lists;
};

// Base of every lookup-table transform: a full grid with its own number of grid points
// per input (last input varying fastest), optional input bounds, and fitting with
// corrections applied at once or collected per node. A derived class supplies the node
// storage (GetLutDstVector, SetLutDstVector), the dimension and type queries and the
// grid points; inputs outside the grid (or bounds) are clamped to its border nodes.
class KvLutTrafo : public KvHyperSquareTrafo
{
public:
    explicit KvLutTrafo(int method);
    ~KvLutTrafo() override;

    KV_DECLARE_CAST(KvLutTrafo, KvHyperSquareTrafo)

    // Number of nodes: the product of the grid points.
    long GetLutSize() const;
    void SetGridPoints(const KvArray<int>& points) { fGridPoints = points; }
    const KvArray<int>& GetGridPoints() const { return fGridPoints; }
    // Grid points of one input; error 7 outside the array.
    int GetGridSize(int input) const { return fGridPoints[input]; }
    // channels inputs of KvLink::GetGridSize(channels, gridType) points each.
    void SetGridSize(int channels, int gridType);

    // Input bounds: grid coordinate i on input k stands for
    // lower_k + (upper_k - lower_k) * i / (g_k - 1). Used only when both have the
    // input's dimension; equal bounds on an input are error 22 at every transform.
    virtual void InitInLutBounds(const KvVector& lower, const KvVector& upper);
    const KvVector& GetInLowerBounds() const { return fLower; }
    const KvVector& GetInUpperBounds() const { return fUpper; }
    // Input position of a node (typed as the lower bounds; unit coordinates, type 0,
    // without bounds).
    virtual KvVector GetLutSrcVector(long node) const;
    // Stored output of a node.
    virtual KvVector GetLutDstVector(long node) = 0;
    // Stores the output of a node; error 1 (UndefProc) here.
    virtual void SetLutDstVector(long node, const KvVector& y);
    // Applies the corrections collected by OptimizePoints.
    virtual void ApplyCorrectionData();
    // The node of corner `corner` of the cell whose lower corner is node ref.
    virtual int IndexToLutIndex(int corner, long ref) const;

    KvVector GetSrcPoint(int i, long ref) const override;
    KvVector GetDstPoint(int i, long ref) override;
    // Locates x in its grid cell: ref becomes the cell's lower corner node, the
    // weights those of the position inside the cell.
    KvVector CalcWeights(const KvVector& x, long& ref) override;
    // The same weights written to the caller's buffer (room for capacity values): their
    // count, or -1 when they do not fit (CalcWeights then serves).
    int CalcWeightsInto(const KvVector& x, long& ref, double* weights, int capacity);
    // The same cell and, for a simplex method, only the corners of x's simplex
    // (KvHyperSquareWeights::SimplexWeights); -1 when the method has no such form.
    int CalcSimplexWeightsInto(const KvVector& x, long& ref, int* corners, double* weights,
                               int capacity);
    void SetDstPoint(int i, const KvVector& y, long ref) override;
    // With kOptCollectMean, kOptCollectWeighted or kOptCollectClipped the corrections
    // are collected and applied once at the end (kOptCollectClipped: per node the
    // clipped average of its separate corrections).
    // Samples whose corrections are collected are fitted on the cores when there are
    // many and OptimizesInParallel() answers true: each sample's corrections are worked
    // out from the unchanged nodes, then collected in sample order as on one thread (the
    // table is the same for every thread count); where AppliesInParallel() answers true,
    // the sums of ranges of nodes are added up and applied on the cores, each node's in
    // sample order.
    void OptimizePoints(const KvMatrix& src, const KvMatrix& dst, long flags) override;
    void CorrectVector(int i, double factor, const KvVector& delta, long ref) override;

protected:
    // The lower corner node of x's cell (ref) and x's position in it (n values in f).
    void LocateCell(const KvVector& x, long& ref, double* f) const;
    // Whether OptimizePoint of different samples may run on several threads at once
    // while the corrections are collected (it then only reads the table, the weights
    // and whatever else it evaluates): each class answers for itself, false here.
    virtual bool OptimizesInParallel() const { return false; }
    // Whether GetLutDstVector and SetLutDstVector of different nodes may run on several
    // threads at once, so that the sums collected from samples fitted on the cores are
    // applied there too (each class answers for itself; false here).
    virtual bool AppliesInParallel() const { return false; }
    // Drops the lists the fits on the cores keep from one pass for the next.
    void ReleaseFitLists();

private:
    void ClearCorrectionData();
    // Mode kOptCollectClipped: keeps one more correction of a node.
    void CollectCorrection(int node, const KvVector& delta);
    // Modes kOptCollectMean and kOptCollectWeighted: adds a correction to the node's sum.
    void CollectSum(int node, double factor, const KvVector& delta);
    // Stores a correction for the sample being fitted on the cores instead of collecting
    // it; false when no sample of this table is being fitted on this thread.
    bool RecordCorrection(int node, double factor, const KvVector& delta) const;

    KvVector fLower;
    KvVector fUpper;
    KvArray<int> fGridPoints;
    int fCorrectionCount = 0;      // entries kept (0x400) or nodes prepared (0x100/0x200)
    KvArray<int> fCorrectionNodes; // node of each kept entry (0x400); -1 free or consumed
    KvVector fCorrectionWeights;   // per node: sum of the weights of its corrections
    KvMatrix fCorrections;         // per entry (0x400) or per node: the corrections
    KvFitListsSlot fFitLists;
};
