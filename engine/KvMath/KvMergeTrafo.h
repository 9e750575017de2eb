#pragma once

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"

// Base of the transforms that blend the results of two transforms by a merge factor.
// It holds both transforms (nulls allowed) and the factor; dimensions and types answer
// from the first transform, else the second, else like KvTrafo. Its own Transform
// gives the first transform's result, else the second's, else a copy of the input:
// the blending is the subclass's work.
class KvMergeTrafo : public KvTrafo
{
public:
    ~KvMergeTrafo() override;

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

    // Replace a transform under the adopt convention (false: a reference of its own).
    virtual void SetTrafo1(KvTrafo* trafo, bool adopt);
    virtual void SetTrafo2(KvTrafo* trafo, bool adopt);
    virtual KvTrafo* GetTrafo1() const;
    virtual KvTrafo* GetTrafo2() const;
    virtual void SetFactor(double factor);
    virtual double GetFactor();
    // The factor for one colour; the stored factor for every colour here.
    virtual double CalcMergeFactor(const KvVector& colour);

protected:
    KvMergeTrafo(KvTrafo* first, KvTrafo* second, bool adopt, double factor);
    KvTrafo* First() const { return fTrafo1.Get(); }
    KvTrafo* Second() const { return fTrafo2.Get(); }

private:
    KvSmartPtr<KvTrafo> fTrafo1;
    KvSmartPtr<KvTrafo> fTrafo2;
    double fFactor;
};
