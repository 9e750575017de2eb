#pragma once

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"

class KvString;

// The first transform that answers Cast(typeName): t itself, else, when t is a chain,
// the first match among its members searched depth-first in chain order. Null when t
// or typeName is null or nothing matches. No reference is added to the result.
KvTrafo* FindTrafoType(KvTrafo* t, const char* typeName);

namespace KvTrafoTools
{
// For n evenly spaced inputs from a to b, how far along from T(a) towards T(b) each
// output T(p) lies: da / (da + db) with the output distances to T(a) and T(b) (0 when
// both are 0). n values of type 0; n <= 0 gives an empty vector, n = 1 samples a.
KvVector CalcTrafoCurve(KvTrafo& t, const KvVector& a, const KvVector& b, int n);
} // namespace KvTrafoTools

// The matrix times the colour (height = output channels, width = input channels),
// typed with the matrix's type; an empty matrix copies the colour. An input of another
// dimension than the width: error 23.
class KvMatrixTrafo : public KvTrafo
{
public:
    explicit KvMatrixTrafo(const KvMatrix& m);

    virtual KvMatrix GetMatrix() const;
    virtual void SetMatrix(const KvMatrix& m);

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

private:
    KvMatrix fMatrix;
};

// Forces dimension and colour type: the colour is cut or padded with zeros to dim
// values and typed type. Channel-wise (property 1 answers 1).
class KvSetDimTypeTrafo : public KvTrafo
{
public:
    KvSetDimTypeTrafo(int dim, unsigned long type);

    int GetDstDim(int srcDim) const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    int GetProperty(int index) override;

private:
    int fDim;
    unsigned long fType;
};

// A channel permutation. In scatter mode (the default) input channel i goes to output
// channel order[i]; in gather mode output channel j takes input channel order[j].
// Channels not mapped keep their input values; dimension and type stay. An entry that
// points outside the colour: error 7.
class KvChannelOrderTrafo : public KvTrafo
{
public:
    KvChannelOrderTrafo();

    // order[index] = channel; the order first grows with identity entries to
    // max(index, channel) + 1 entries. Negative arguments or channels from 65536 on:
    // error 7.
    void Connect(int index, int channel);
    // The integers of text (the integer-list text form) as the order, then Optimize.
    void InitByString(const KvString& text);
    // Removes trailing identity entries (entry k holding k).
    void Optimize();
    void Init();
    int GetCount() const;
    int GetEntry(int index) const;
    void ToggleMode();
    bool IsGatherMode() const { return fGather; }

    KvVector Transform(const KvVector& in) override;

private:
    KvArray<int> fOrder;
    bool fGather = false;
};

// Clamps every channel between the limit vectors where they have an entry; channels
// beyond a limit vector stay.
class KvLimitTrafo : public KvTrafo
{
public:
    KvLimitTrafo();

    void SetLimits(const KvVector& minimum, const KvVector& maximum);
    KvVector Transform(const KvVector& in) override;
    // Transform reads the limits only (set between uses, never during one).
    bool IsThreadSafe() const override { return IsExactly<KvLimitTrafo>(); }

private:
    KvVector fMinimum;
    KvVector fMaximum;
};

// Base of the blending transforms: two transforms (nulls allowed, one adopt flag for
// both) and a factor. Dimensions and types answer from the first transform, else the
// second, else like the base; the base Transform is the first transform's, else the
// second's, else a copy. Blending is the subclass's work.
class KvMergeTrafo : public KvTrafo
{
public:
    KvMergeTrafo(KvTrafo* first, KvTrafo* second, bool adopt, double factor);
    ~KvMergeTrafo() override;

    virtual void SetTrafo1(KvTrafo* t, bool adopt);
    virtual void SetTrafo2(KvTrafo* t, bool adopt);
    virtual KvTrafo* GetTrafo1() const;
    virtual KvTrafo* GetTrafo2() const;
    virtual void SetFactor(double factor);
    virtual double GetFactor();
    // The factor for a colour; the base answers the stored factor.
    virtual double CalcMergeFactor(const KvVector& v);

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

private:
    // The transform that answers for the pair: the first, else the second, else null.
    KvTrafo* Answering() const;

    KvSmartPtr<KvTrafo> fFirst;
    KvSmartPtr<KvTrafo> fSecond;
    double fFactor;
};
