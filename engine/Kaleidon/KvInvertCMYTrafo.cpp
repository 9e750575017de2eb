#include "Kaleidon/KvInvertCMYTrafo.h"

KvInvertCMYTrafo::KvInvertCMYTrafo(unsigned long type) : KvDefaultColorTrafo(type, type) {}

KvInvertCMYTrafo::~KvInvertCMYTrafo() = default;

KvVector KvInvertCMYTrafo::Transform(const KvVector& x)
{
    KvVector result(x);
    // A vector of fewer than three channels is no CMY colour and passes unchanged.
    if (x.GetDim() > 2)
        for (int k = 0; k < 3; ++k)
            result[k] = 100.0 - x[k];
    return result;
}

KvCMYXToRGBXTrafo::KvCMYXToRGBXTrafo(unsigned long type) : KvDefaultColorTrafo(type, type) {}

KvCMYXToRGBXTrafo::~KvCMYXToRGBXTrafo() = default;

KvVector KvCMYXToRGBXTrafo::Transform(const KvVector& x)
{
    KvVector result(x);
    if (x.GetDim() > 2)
        for (int k = 0; k < 3; ++k)
            result[k] = 255.0 - 2.55 * x[k];
    return result;
}

int KvCMYXToRGBXTrafo::GetProperty(int index)
{
    // Source and destination type are equal, which the base would read as channel-wise;
    // this transform changes the value range, so it says "not channel-wise" unless a
    // caller set the property itself.
    if (index == kPropChannelWise && KvTrafo::GetProperty(index) == -1) SetProperty(index, 0);
    return KvDefaultColorTrafo::GetProperty(index);
}
