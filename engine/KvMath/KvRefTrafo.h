#pragma once

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvPerThread.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

// Base of the transforms that need more than the colour they are given: it holds a
// reference transform and a reference vector. Subclasses implement Transform and read
// GetRefTrafo() and GetRefVector(); the base Transform is the identity.
class KvRefTrafo : public KvTrafo
{
public:
    KvRefTrafo();
    // Holds ref under the adopt convention (false: a reference of its own; null
    // allowed).
    KvRefTrafo(KvTrafo* ref, bool adopt);
    ~KvRefTrafo() override;

    KV_DECLARE_CAST(KvRefTrafo, KvTrafo)

    // Replaces the reference transform (the old one is released) and resets every
    // property to -1, since answers may depend on the reference.
    virtual void SetRefTrafo(KvTrafo* ref, bool adopt);
    // The reference transform without an added reference; null when none.
    virtual KvTrafo* GetRefTrafo() const;
    // Stores / returns a copy of the reference vector (dimension, type and values). In a
    // slice of a parallel loop each thread has a reference vector of its own.
    virtual void SetRefVector(const KvVector& v);
    virtual KvVector GetRefVector() const;
    // The base Transform (the identity) is.
    bool IsThreadSafe() const override;

private:
    KvSmartPtr<KvTrafo> fRefTrafo;
    KvPerThread<KvVector> fRefVector;
};

// Delivers the reference vector: it stands at the front of a chain, passes each colour
// on unchanged and hands a copy of it to its target, a KvRefTrafo further down the
// same chain, which then sees both its own input and the colour as it entered the
// chain:
//     chain.AddBack(new KvSetRefVectorTrafo(E, false), true);
//     chain.AddBack(T, false);
//     chain.AddBack(E, true);
// Dimensions and types answer the target's source dimension and type (0 without a
// target). It answers and saves as "KvRefTrafo".
class KvSetRefVectorTrafo : public KvRefTrafo
{
public:
    KvSetRefVectorTrafo(KvRefTrafo* target, bool adopt);

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    // When the target is (or there is none).
    bool IsThreadSafe() const override;
    // Property 1: once linked, neither this transform nor its target is channel-wise
    // (both are set to 0 on the first question); without a target it is (1).
    int GetProperty(int index) override;
};
