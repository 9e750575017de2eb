/*
 * Runs a colour through per-channel curves, or their inverses, by scaling it to the norm range,
 * applying the base class's curves and scaling the result back to the input's own type.
 */
#include "KvColor/KvColorLinearization.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"

KvColorLinearization::KvColorLinearization(unsigned long type) : fType(type)
{
    SetDim(KvColorType::GetDim(type));
}

KvColorLinearization::~KvColorLinearization() = default;

KvVector KvColorLinearization::Linearize(const KvVector& v)
{
    const unsigned long type = v.GetType();
    KvVector n = KvVectorLinearization::Linearize(KvColorTrafo::Any2Norm(v));
    // Any2Norm left the values of these types unscaled, so nothing is scaled back.
    if (KvColorType::IsNormColorSpace(type) || !KvColorType::IsColorSpace(type)) return n;
    return KvColorTrafo::Norm2Any(n, type);
}

KvVector KvColorLinearization::DeLinearize(const KvVector& v)
{
    const unsigned long type = v.GetType();
    KvVector n = KvVectorLinearization::DeLinearize(KvColorTrafo::Any2Norm(v));
    if (KvColorType::IsNormColorSpace(type) || !KvColorType::IsColorSpace(type)) return n;
    return KvColorTrafo::Norm2Any(n, type);
}
