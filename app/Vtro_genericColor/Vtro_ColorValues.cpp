#include "Vtro_ColorValues.h"

using namespace VtroGenColNS;

colorParent::~colorParent() = default;
VtroColorSpaceID colorParent::getColorSpaceID() const { return VtroColorSpaceGeneric; }
bool colorParent::operator==(const colorParent& other) const
{
    return other.getColorSpaceID() == VtroColorSpaceGeneric;
}

namespace {
// The other value as this class when it reports the same colour space.
template <class T>
const T* sameSpace(const T& self, const colorParent& other)
{
    if (other.getColorSpaceID() != self.getColorSpaceID())
        return nullptr;
    return dynamic_cast<const T*>(&other);
}
} // namespace

VtroColorSpaceID colorLab::getColorSpaceID() const { return VtroColorSpaceLab; }
bool colorLab::operator==(const colorParent& other) const
{
    const colorLab* o = sameSpace(*this, other);
    return o && o->L == L && o->a == a && o->b == b;
}

VtroColorSpaceID colorXYZ::getColorSpaceID() const { return VtroColorSpaceXYZ; }
bool colorXYZ::operator==(const colorParent& other) const
{
    const colorXYZ* o = sameSpace(*this, other);
    return o && o->X == X && o->Y == Y && o->Z == Z;
}

VtroColorSpaceID colorRGB::getColorSpaceID() const { return VtroColorSpaceRGB; }
bool colorRGB::operator==(const colorParent& other) const
{
    const colorRGB* o = sameSpace(*this, other);
    return o && o->R == R && o->G == G && o->B == B;
}

VtroColorSpaceID colorcmy::getColorSpaceID() const { return VtroColorSpacecmy; }
bool colorcmy::operator==(const colorParent& other) const
{
    const colorcmy* o = sameSpace(*this, other);
    return o && o->c == c && o->m == m && o->y == y;
}

VtroColorSpaceID colorCMYK::getColorSpaceID() const { return VtroColorSpaceCMYK; }
bool colorCMYK::operator==(const colorParent& other) const
{
    const colorCMYK* o = sameSpace(*this, other);
    return o && o->C == C && o->M == M && o->Y == Y && o->K == K;
}

VtroColorSpaceID colorGray::getColorSpaceID() const { return VtroColorSpaceGray; }
bool colorGray::operator==(const colorParent& other) const
{
    const colorGray* o = sameSpace(*this, other);
    return o && o->k == k;
}

VtroColorSpaceID colorSpectrum::getColorSpaceID() const { return VtroColorSpaceSpectrum; }
bool colorSpectrum::operator==(const colorParent& other) const
{
    const colorSpectrum* o = sameSpace(*this, other);
    if (!o || o->lMin() != lMin() || o->lInc() != lInc() || o->lMax() != lMax())
        return false;
    for (unsigned i = 0; i < numEntries(); ++i)
        if (o->entry(i) != entry(i))
            return false;
    return true;
}
