/*
 * Answers size, type and result queries from one held transform, looked up again on each call, so
 * a swap through SetTrafo1 or SetTrafo2 takes effect at once. The factor is stored and handed out
 * but enters no result here.
 */
#include "KvMath/KvMergeTrafo.h"

#include "KvMath/KvVector.h"

// The one adopt flag covers both pointers; the setters take a flag for each.
KvMergeTrafo::KvMergeTrafo(KvTrafo* first, KvTrafo* second, bool adopt, double factor)
    : fTrafo1(first, adopt), fTrafo2(second, adopt), fFactor(factor)
{
}

KvMergeTrafo::~KvMergeTrafo() = default;

int KvMergeTrafo::GetSrcDim() const
{
    if (First()) return First()->GetSrcDim();
    if (Second()) return Second()->GetSrcDim();
    return KvTrafo::GetSrcDim();
}

// With both set, the second's size is not compared with the first's.
int KvMergeTrafo::GetDstDim(int srcDim) const
{
    if (First()) return First()->GetDstDim(srcDim);
    if (Second()) return Second()->GetDstDim(srcDim);
    return KvTrafo::GetDstDim(srcDim);
}

unsigned long KvMergeTrafo::GetSrcType() const
{
    if (First()) return First()->GetSrcType();
    if (Second()) return Second()->GetSrcType();
    return KvTrafo::GetSrcType();
}

unsigned long KvMergeTrafo::GetDstType(unsigned long srcType) const
{
    if (First()) return First()->GetDstType(srcType);
    if (Second()) return Second()->GetDstType(srcType);
    return KvTrafo::GetDstType(srcType);
}

// With both transforms present the second is not called and the factor has no effect, so a
// blending subclass has to override this.
KvVector KvMergeTrafo::Transform(const KvVector& in)
{
    if (First()) return First()->Transform(in);
    if (Second()) return Second()->Transform(in);
    return in;
}

void KvMergeTrafo::SetTrafo1(KvTrafo* trafo, bool adopt)
{
    fTrafo1.Set(trafo, adopt);
}

void KvMergeTrafo::SetTrafo2(KvTrafo* trafo, bool adopt)
{
    fTrafo2.Set(trafo, adopt);
}

KvTrafo* KvMergeTrafo::GetTrafo1() const
{
    return fTrafo1.Get();
}

KvTrafo* KvMergeTrafo::GetTrafo2() const
{
    return fTrafo2.Get();
}

void KvMergeTrafo::SetFactor(double factor)
{
    fFactor = factor;
}

double KvMergeTrafo::GetFactor()
{
    return fFactor;
}

double KvMergeTrafo::CalcMergeFactor(const KvVector&)
{
    return fFactor;
}
