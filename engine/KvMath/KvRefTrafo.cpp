/*
 * Stores a reference transform and a per-thread vector, and lets one transform feed another along
 * a chain. KvSetRefVectorTrafo::Transform writes its input into the target's vector, so it has to
 * run before the target reads that vector in the same thread.
 */
#include "KvMath/KvRefTrafo.h"

KvRefTrafo::KvRefTrafo() = default;

KvRefTrafo::KvRefTrafo(KvTrafo* ref, bool adopt)
{
    fRefTrafo.Set(ref, adopt);
}

KvRefTrafo::~KvRefTrafo() = default;

void KvRefTrafo::SetRefTrafo(KvTrafo* ref, bool adopt)
{
    fRefTrafo.Set(ref, adopt);
    SetProperty(-1, -1);
}

KvTrafo* KvRefTrafo::GetRefTrafo() const
{
    return fRefTrafo.Get();
}

void KvRefTrafo::SetRefVector(const KvVector& v)
{
    fRefVector.Get() = v;
}

KvVector KvRefTrafo::GetRefVector() const
{
    return fRefVector.Get();
}

bool KvRefTrafo::IsThreadSafe() const
{
    // The exact-type test keeps a subclass from inheriting this answer: it has to vouch for its
    // own Transform.
    return IsExactly<KvRefTrafo>();
}

KvSetRefVectorTrafo::KvSetRefVectorTrafo(KvRefTrafo* target, bool adopt) : KvRefTrafo(target, adopt)
{
}

int KvSetRefVectorTrafo::GetSrcDim() const
{
    const KvTrafo* target = GetRefTrafo();
    return target ? target->GetSrcDim() : 0;
}

int KvSetRefVectorTrafo::GetDstDim(int) const
{
    return GetSrcDim();
}

unsigned long KvSetRefVectorTrafo::GetSrcType() const
{
    const KvTrafo* target = GetRefTrafo();
    return target ? target->GetSrcType() : 0;
}

unsigned long KvSetRefVectorTrafo::GetDstType(unsigned long) const
{
    return GetSrcType();
}

KvVector KvSetRefVectorTrafo::Transform(const KvVector& in)
{
    // The target is looked up by class name; if the cast yields null, nothing is stored and the
    // colour still passes through.
    if (KvTrafo* target = GetRefTrafo())
        if (void* ref = target->Cast("KvRefTrafo")) static_cast<KvRefTrafo*>(ref)->SetRefVector(in);
    return in;
}

bool KvSetRefVectorTrafo::IsThreadSafe() const
{
    if (!IsExactly<KvSetRefVectorTrafo>()) return false;
    const KvTrafo* target = GetRefTrafo();
    return target == nullptr || target->IsThreadSafe();
}

int KvSetRefVectorTrafo::GetProperty(int index)
{
    // -1 means not yet decided, so the link is examined on the first question and a value set
    // earlier is kept.
    if (index == kPropChannelWise && KvTrafo::GetProperty(kPropChannelWise) == -1)
    {
        if (KvTrafo* target = GetRefTrafo())
        {
            SetProperty(kPropChannelWise, 0);
            target->SetProperty(kPropChannelWise, 0);
        }
        else
        {
            SetProperty(kPropChannelWise, 1);
        }
    }
    return KvTrafo::GetProperty(index);
}
