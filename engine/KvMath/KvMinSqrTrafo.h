#pragma once

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"

template <class T> class KvArray;

// Maps a source colour to the parameter vector of a linear least-squares model (the
// functions of the source colour the destination is fitted against). SetSrcData
// records the source statistics a mapper may normalise with; subclasses supply
// Transform. Dimensions and types are answered from the recorded fields.
class KvSrc2ParamTrafo : public KvTrafo
{
public:
    KvSrc2ParamTrafo();

    // Records the largest and smallest value of all of src, the dimension and type of
    // column 0, the number of columns, and the dimension and type of the parameter
    // vector of column 0 (computed after the statistics, so a normalising mapper
    // already uses them).
    virtual void SetSrcData(const KvMatrix& src);

    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int) const override { return fParamCount; }
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long) const override { return fParamType; }

    double GetMax() const { return fMax; }
    double GetMin() const { return fMin; }
    int GetSampleCount() const { return fSampleCount; }

private:
    double fMax = 1.0;
    double fMin = 0.0;
    int fSampleCount = 0;
    int fParamCount = 0;
    int fSrcDim = 0;
    unsigned long fParamType = 0;
    unsigned long fSrcType = 0;
};

// The monomials of the source channels up to a degree: 1, then for every degree
// d = 1..order the products x[i1]...x[id] over all index tuples i1 <= ... <= id in
// lexicographic order (for 3 channels and order 2: 1, x0, x1, x2, x0², x0x1, x0x2, x1²,
// x1x2, x2²). (n + order over order) terms, colour type 0. With flags bit 0 every
// channel is first normalised to (x - min) / (max - min) with the one min and max of
// all source values.
class KvPolynomSrc2ParamTrafo : public KvSrc2ParamTrafo
{
public:
    enum
    {
        kNormalize = 1
    };

    KvPolynomSrc2ParamTrafo(int order, long flags);

    // Recorded max equal to min (also a constant source matrix): error 3 (ArgErr).
    KvVector Transform(const KvVector& x) override;
    // Reads the order and the recorded statistics only.
    bool IsThreadSafe() const override { return IsExactly<KvPolynomSrc2ParamTrafo>(); }

    int GetOrder() const { return fOrder; }

private:
    int fOrder;
    long fFlags;
};

// Advances an index tuple to the next non-decreasing tuple over 0..n-1 in
// lexicographic order: the last position whose value + 1 is below n is incremented
// and every later position set to its new value. False when there is none.
bool NextMinSqrIndex(KvArray<int>& tuple, int n);

// A destination colour as the coefficient matrix (one row per destination channel,
// one column per parameter) times the parameter vector of the source colour, fitted
// by linear least squares through the pseudo-inverse.
//
//     KvMinSqrTrafo fit;
//     fit.SetSrc2Param(new KvPolynomSrc2ParamTrafo(2, 1), true);
//     fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
//     KvVector y = fit.Transform(x);
//
// A fitted transform is not saved (Save writes only the type).
class KvMinSqrTrafo : public KvTrafo
{
public:
    KvMinSqrTrafo();
    ~KvMinSqrTrafo() override;

    // Sets the mapper under the adopt convention.
    void SetSrc2Param(KvSrc2ParamTrafo* mapper, bool adopt);
    KvSrc2ParamTrafo* GetSrc2Param() const { return fMapper.Get(); }

    // Fits the coefficients to the samples (one per column of src and dst). weights
    // is empty (no columns: unweighted) or has the shape of dst: then each channel is
    // fitted on its own with every sample's residual multiplied by its weight.
    // Differing sample counts or a weights matrix of another shape: error 3; no
    // mapper: error 20 (PtrInvalid). progress may be null.
    virtual void CalcTrafo(const KvMatrix& src, const KvMatrix& dst, const KvMatrix& weights,
                           KvProgress* progress);
    // Fits, then fits again with the samples whose residual lies beyond a limit
    // weighted 0.001 (the others 1). quantile > 0: the limit is the residual at that
    // relative position of the sorted residuals (interpolated; >= 1 the largest);
    // quantile <= 0: twice the mean residual.
    virtual void CalcSmoothTrafo(const KvMatrix& src, const KvMatrix& dst, double quantile);
    // A copy of the coefficients.
    virtual KvMatrix GetSrc2ParamMatrix();

    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long srcType) const override;
    // Before a successful fit: error 1 (UndefProc); an input value that is not a finite
    // number: error 3.
    KvVector Transform(const KvVector& x) override;
    // Transform reads the coefficients and asks the mapper: safe when the mapper is.
    bool IsThreadSafe() const override
    {
        return IsExactly<KvMinSqrTrafo>() && MapperIsThreadSafe();
    }

protected:
    bool MapperIsThreadSafe() const { return fMapper.IsNull() || fMapper->IsThreadSafe(); }

private:
    KvMatrix fCoefficients;
    int fSrcDim = 0;
    KvSmartPtr<KvSrc2ParamTrafo> fMapper;
    unsigned long fSrcType = 0;
};

// A least-squares fit that chooses its own normalised polynomial: the highest order
// whose term count stays within a tenth of the samples, capped by the source channels
// (1: 5 terms, 2: 10, 3: 60, 4: 100, more: 150) and by the max order; the first order
// beyond the limit is the one used (see CalcTrafo).
class KvColorMinSqrTrafo : public KvMinSqrTrafo
{
public:
    KvColorMinSqrTrafo() = default;

    void SetMaxOrder(int order) { fMaxOrder = order; }
    int GetMaxOrder() const { return fMaxOrder; }

    void CalcTrafo(const KvMatrix& src, const KvMatrix& dst, const KvMatrix& weights,
                   KvProgress* progress) override;

    // The order CalcTrafo chooses for the samples of src (rows are channels).
    int ChooseOrder(const KvMatrix& src) const;
    bool IsThreadSafe() const override
    {
        return IsExactly<KvColorMinSqrTrafo>() && MapperIsThreadSafe();
    }

private:
    int fMaxOrder = 5;
};
