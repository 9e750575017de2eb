/*
 * The constructor decides once whether an ink limiter exists, and both the node storing and the
 * parallel-sampling check branch on that pointer.
 */
#include "KvColor/ICC/KvColorLutExTrafo.h"

#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvMath/KvVector.h"

KvColorLutExTrafo::KvColorLutExTrafo(unsigned long srcType, double totalInk,
                                     const KvVector& deviceBlack)
    : KvColorLutTrafo(srcType)
{
    if (KvColorType::IsInkSpace(deviceBlack.GetType()))
        fLimiter.Set(new KvInkLimitTrafo(totalInk, deviceBlack), true);
}

KvColorLutExTrafo::~KvColorLutExTrafo() = default;

bool KvColorLutExTrafo::SamplesInParallel() const
{
    // A derived class may override the storing with code that cannot run concurrently, so it gets
    // false here.
    return IsExactly<KvColorLutExTrafo>() && (fLimiter.IsNull() || fLimiter->IsThreadSafe());
}

void KvColorLutExTrafo::SetLutDstVector(long node, const KvVector& v)
{
    if (fLimiter.IsNull() || v.GetDim() < 4)
    {
        KvColorLutTrafo::SetLutDstVector(node, v);
        return;
    }
    KvVector p = fLimiter->Transform(v);
    for (int i = 0; i < v.GetDim() && i < p.GetDim(); ++i)
    {
        if (v[i] < 0.0 && p[i] <= 0.1) p[i] = v[i];
        // A fitted 104 limited to 100 is stored as 104, but one cut to 80 stays 80.
        if (v[i] > 100.0 && p[i] >= 99.9) p[i] = v[i];
    }
    KvColorLutTrafo::SetLutDstVector(node, p);
}
