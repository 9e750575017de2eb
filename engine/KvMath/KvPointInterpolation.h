// Interpolation over scattered samples: source points (one column per sample, e.g. the
// device values of measured patches) with a destination point each (their
// measurements). The output for an input is the weighted sum of the destination columns;
// the classes differ in how the weights come from the source points: inverse distance
// (Shepard), Gaussian (smooth), affine least squares (linear extrapolation and
// interpolation) and an iterative convex combination (general interpolation and
// extrapolation). KvCombinedInterpolation adds such an interpolation of residuals to a
// functional model.
//
// The point sets are per-thread state (KvPerThread): a point-set transform loads each
// input's support points before it interpolates, and inside a parallel loop every thread
// loads its own. The classes whose IsThreadSafe() answers true run on several threads at
// once.
#pragma once

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvPerThread.h"
#include "KvMath/KvVector.h"

class KvPointInterpolation : public KvWeightInterpolation
{
public:
    KvPointInterpolation();
    ~KvPointInterpolation() override;

    // Stores both point sets (shared copies; inside a parallel loop the calling thread's).
    // Different widths: error 23, nothing changed.
    virtual void Init(const KvMatrix& src, const KvMatrix& dst);
    virtual KvMatrix GetSrcPoints() const { return fSrc.Get(); }
    virtual KvMatrix GetDstPoints() const { return fDst.Get(); }
    // The source or destination points times the weights (weighted sum of columns).
    virtual KvVector CalcSrcPoint(const KvVector& w) const;
    virtual KvVector CalcDstPoint(const KvVector& w) const;
    // x minus the weighted source points of x's weights: how far they miss the input.
    virtual KvVector CalcErrorV(const KvVector& x);

    int GetSrcDim() const override { return fSrc.Get().Height(); }
    int GetDstDim(int) const override { return fDst.Get().Height(); }
    unsigned long GetSrcType() const override { return fSrc.Get().GetType(); }
    unsigned long GetDstType(unsigned long) const override { return fDst.Get().GetType(); }
    KvVector GetSrcPoint(int i, long ref) const override;
    KvVector GetDstPoint(int i, long ref) override;

protected:
    // Read through a const reference: the writing access of a shared matrix makes it
    // private first.
    const KvMatrix& Src() const { return fSrc.Get(); }
    const KvMatrix& Dst() const { return fDst.Get(); }

private:
    KvPerThread<KvMatrix> fSrc;
    KvPerThread<KvMatrix> fDst;
};

// Inverse-distance weights. Mode 0: 1 / distance^power (points hit by the input share
// all weight); mode 1: exp(power x distance); mode 2: exp(power x distance^2); other
// modes are error 3 at the first weight calculation.
class KvShepardInterpolation : public KvPointInterpolation
{
public:
    KvShepardInterpolation(double power, int mode);
    ~KvShepardInterpolation() override;

    virtual void SetCoefficient(double power, int mode);
    double GetPower() const { return fPower; }
    int GetMode() const { return fMode; }

    KvVector CalcWeights(const KvVector& x, long& ref) override;
    bool IsThreadSafe() const override { return IsExactly<KvShepardInterpolation>(); }
    // Per source column, the squared distance to x over x's channels (error 7 when x has
    // more channels than the source points).
    KvVector CalcDistancesSqr(const KvVector& x) const;
    // The same over the columns of src.
    static KvVector DistancesSqr(const KvMatrix& src, const KvVector& x);
    // Type 0: 1 / |d|^power, or 1 for every |d| <= 0 and 0 for the others when some
    // |d| is <= 0; type 1: exp(|d| x power); normalised to sum 1. Other types: error 3.
    static KvVector DeltaToWeights(const KvVector& d, double power, int type);

private:
    double fPower;
    int fMode;
};

// Gaussian weights that halve at the given distance, normalised to sum 1. A width of 0
// is error 3. When every weight underflows to 0 (an input far from all points), the
// nearest points share the weight.
class KvSmoothInterpolation : public KvPointInterpolation
{
public:
    explicit KvSmoothInterpolation(double width);
    ~KvSmoothInterpolation() override;

    virtual void SetWidth(double width) { fWidth = width; }
    double GetWidth() const { return fWidth; }

    KvVector CalcWeights(const KvVector& x, long& ref) override;
    bool IsThreadSafe() const override { return IsExactly<KvSmoothInterpolation>(); }

private:
    double fWidth;
};

// Affine least-squares weights: they sum to 1, reproduce x when it lies in the affine
// hull of the source points and may be negative. An input of another dimension than the
// source points is error 23.
class KvLinearPointExtrapolation : public KvPointInterpolation
{
public:
    KvLinearPointExtrapolation();
    ~KvLinearPointExtrapolation() override;

    KvVector CalcWeights(const KvVector& x, long& ref) override;
    bool IsThreadSafe() const override { return IsExactly<KvLinearPointExtrapolation>(); }
    // The weights of x over the columns of src.
    static KvVector LinearWeights(const KvMatrix& src, const KvVector& x);
};

// The affine weights with negative weights cut and the rest scaled to sum 1.
class KvLinearPointInterpolation : public KvLinearPointExtrapolation
{
public:
    KvLinearPointInterpolation();
    ~KvLinearPointInterpolation() override;

    KvVector CalcWeights(const KvVector& x, long& ref) override;
    bool IsThreadSafe() const override { return IsExactly<KvLinearPointInterpolation>(); }
};

// Weights of a convex combination of the source points that reproduces the input as
// closely as possible, found iteratively (at most the maximum iterations, finished when
// the miss is below the error limit). The weight calculation records its iteration
// count and remaining miss per thread.
class KvGeneralInterpolation : public KvPointInterpolation
{
public:
    KvGeneralInterpolation(double errLimit, int maxIter);
    ~KvGeneralInterpolation() override;

    virtual void SetErrLimit(double limit) { fErrLimit = limit; }
    virtual void SetMaxIter(int n) { fMaxIter = n; }
    // Iterations of the last CalcWeights (of the calling thread in a parallel loop).
    virtual int GetIter() const { return fIter.Get(); }
    // Euclidean distance between the input and its weighted source points after the
    // last CalcWeights (or OptimizeWeights).
    virtual double GetDelta() const { return fDelta.Get(); }
    // Coordinate-wise refinement of w towards a combination of src's columns that hits x.
    virtual void OptimizeWeights(const KvMatrix& src, const KvVector& x, KvVector& w);
    // Inverse squared distance weights; (1) for one column, empty for none.
    virtual KvVector CalcStartWeights(const KvMatrix& src, const KvVector& x, long ref);
    // Weights clamped into 0..1 and scaled to sum 1.
    virtual void AdjustWeights(KvVector& w) const;

    KvVector CalcWeights(const KvVector& x, long& ref) override;
    bool IsThreadSafe() const override { return IsExactly<KvGeneralInterpolation>(); }

private:
    KvPerThread<int> fIter{0};
    int fMaxIter;
    KvPerThread<double> fDelta{0.0};
    double fErrLimit;
};

// The general interpolation whose weights may leave 0..1: they are only scaled to sum 1.
class KvGeneralExtrapolation : public KvGeneralInterpolation
{
public:
    KvGeneralExtrapolation(double errLimit, int maxIter);
    ~KvGeneralExtrapolation() override;

    void AdjustWeights(KvVector& w) const override;
    bool IsThreadSafe() const override { return IsExactly<KvGeneralExtrapolation>(); }
};

// A functional model plus a weight interpolation of its residuals at the support
// points: y = func(x) + sum w_i (dst_i - func(src_i)). Either part may be missing;
// without both, Transform is error 2.
class KvCombinedInterpolation : public KvTrafo
{
public:
    KvCombinedInterpolation(KvWeightInterpolation* weights, KvTrafo* func, bool adopt);
    ~KvCombinedInterpolation() override;

    void SetWeightTrafo(KvWeightInterpolation* weights, bool adopt)
    {
        fWeights.Set(weights, adopt);
    }
    void SetFuncTrafo(KvTrafo* func, bool adopt) { fFunc.Set(func, adopt); }
    KvWeightInterpolation* GetWeightTrafo() const { return fWeights.Get(); }
    KvTrafo* GetFuncTrafo() const { return fFunc.Get(); }

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& x) override;
    // When both parts present are safe on several threads.
    bool IsThreadSafe() const override;

private:
    KvSmartPtr<KvWeightInterpolation> fWeights;
    KvSmartPtr<KvTrafo> fFunc;
};
