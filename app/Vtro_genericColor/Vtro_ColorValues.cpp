/*
 * Gives each colour value its space number, an exact comparison and a text form in the save map.
 * Equality first compares the space numbers, then casts, then compares the components. Saving and
 * loading of the component classes run through saveEntries and loadEntries, while a spectrum
 * writes its grid and one key per sample. In both forms an entry with the class name comes first,
 * and load refuses the map when it does not match.
 */
#include "Vtro_ColorValues.h"

#include <initializer_list>
#include <utility>

#include "Vtro_StringConversions.h"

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
    // The number is only what a class reports, so the cast confirms the real type. Null comes back
    // for a mismatch, and the callers turn it into "not equal".
    return dynamic_cast<const T*>(&other);
}
} // namespace

VtroColorSpaceID colorLab::getColorSpaceID() const { return VtroColorSpaceLab; }
bool colorLab::operator==(const colorParent& other) const
{
    const colorLab* o = sameSpace(*this, other);
    // Exact comparison without a tolerance: 50.0 and 50.0000001 differ, and a NaN component makes
    // a colour unequal even to itself.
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
    // The grids agree from here on, so sample i stands for the same wavelength in both spectra.
    for (unsigned i = 0; i < numEntries(); ++i)
        if (o->entry(i) != entry(i))
            return false;
    return true;
}

// Save map ------------------------------------------------------------------------------

namespace {

const wchar_t* const kObjectID = L"Vtro_ObjectID";

// Pairs a key with the address of the member it fills, so loadEntries can write into the object
// without knowing its class.
struct Entry
{
    const wchar_t* key;
    double* value;
};

// A gray of 0.5 saved under "p/" becomes "p/Vtro_ObjectID" = "colorGray" and "p/Gray_kVal" with
// the number as text.
void saveEntries(VtroSaveMap* map, const std::wstring& prefix, const wchar_t* className,
                 std::initializer_list<std::pair<const wchar_t*, double>> entries)
{
    map->insert({prefix + kObjectID, className});
    for (const auto& [key, value] : entries)
        map->insert({prefix + key, double2STRINGTYPE(value)});
}

// Reads the components in order and stores each one when it is read; the first that does
// not convert ends the load.
bool loadEntries(VtroSaveMap& map, const std::wstring& prefix, const wchar_t* className,
                 std::initializer_list<Entry> entries)
{
    // operator[] adds a missing key with an empty text, which matches no class name. This is why
    // loading needs a map it may change, and why a failed load can leave it with more keys.
    if (map[prefix + kObjectID] != className)
        return false;
    // If L reads well but a does not, a Lab colour has the new L and its former a and b when false
    // comes back.
    for (const Entry& e : entries) {
        bool ok = false;
        const double v = STRINGTYPE2Double(map[prefix + e.key], &ok);
        if (!ok)
            return false;
        *e.value = v;
    }
    return true;
}

} // namespace

bool colorGray::save(VtroSaveMap* map, std::wstring prefix) const
{
    saveEntries(map, prefix, L"colorGray", {{L"Gray_kVal", k}});
    return true;
}
bool colorGray::load(VtroSaveMap& map, std::wstring prefix)
{
    return loadEntries(map, prefix, L"colorGray", {{L"Gray_kVal", &k}});
}

bool colorcmy::save(VtroSaveMap* map, std::wstring prefix) const
{
    saveEntries(map, prefix, L"colorcmy", {{L"CMY_cVal", c}, {L"CMY_mVal", m}, {L"CMY_yVal", y}});
    return true;
}
bool colorcmy::load(VtroSaveMap& map, std::wstring prefix)
{
    // The keys must match those in save letter for letter; a differing one would be read as an
    // empty text.
    return loadEntries(map, prefix, L"colorcmy",
                       {{L"CMY_cVal", &c}, {L"CMY_mVal", &m}, {L"CMY_yVal", &y}});
}

bool colorRGB::save(VtroSaveMap* map, std::wstring prefix) const
{
    saveEntries(map, prefix, L"colorRGB", {{L"RGB_RVal", R}, {L"RGB_GVal", G}, {L"RGB_BVal", B}});
    return true;
}
bool colorRGB::load(VtroSaveMap& map, std::wstring prefix)
{
    return loadEntries(map, prefix, L"colorRGB",
                       {{L"RGB_RVal", &R}, {L"RGB_GVal", &G}, {L"RGB_BVal", &B}});
}

bool colorCMYK::save(VtroSaveMap* map, std::wstring prefix) const
{
    saveEntries(map, prefix, L"colorCMYK",
                {{L"CMYK_CVal", C}, {L"CMYK_MVal", M}, {L"CMYK_YVal", Y}, {L"CMYK_KVal", K}});
    return true;
}
bool colorCMYK::load(VtroSaveMap& map, std::wstring prefix)
{
    return loadEntries(map, prefix, L"colorCMYK",
                       {{L"CMYK_CVal", &C}, {L"CMYK_MVal", &M}, {L"CMYK_YVal", &Y}, {L"CMYK_KVal", &K}});
}

bool colorXYZ::save(VtroSaveMap* map, std::wstring prefix) const
{
    saveEntries(map, prefix, L"colorXYZ", {{L"XYZ_XVal", X}, {L"XYZ_YVal", Y}, {L"XYZ_ZVal", Z}});
    return true;
}
bool colorXYZ::load(VtroSaveMap& map, std::wstring prefix)
{
    return loadEntries(map, prefix, L"colorXYZ",
                       {{L"XYZ_XVal", &X}, {L"XYZ_YVal", &Y}, {L"XYZ_ZVal", &Z}});
}

bool colorLab::save(VtroSaveMap* map, std::wstring prefix) const
{
    saveEntries(map, prefix, L"colorLab", {{L"Lab_LVal", L}, {L"Lab_aVal", a}, {L"Lab_bVal", b}});
    return true;
}
bool colorLab::load(VtroSaveMap& map, std::wstring prefix)
{
    return loadEntries(map, prefix, L"colorLab",
                       {{L"Lab_LVal", &L}, {L"Lab_aVal", &a}, {L"Lab_bVal", &b}});
}

namespace {
// Samples are named by wavelength, not by index: 380 gives "value_380". Save and load both build
// their keys here, so they cannot drift apart.
std::wstring sampleKey(unsigned nm)
{
    return L"value_" + std::to_wstring(int(nm));
}
} // namespace

bool colorSpectrum::save(VtroSaveMap* map, std::wstring prefix) const
{
    map->insert({prefix + kObjectID, L"colorSpectrum"});
    // The end of the grid is not stored because it follows from the three numbers: 31 samples from
    // 400 by 10 end at 700.
    map->insert({prefix + L"numVals", uInt2STRINGTYPE(numEntries())});
    map->insert({prefix + L"minVal", uInt2STRINGTYPE(lMin())});
    map->insert({prefix + L"incVal", uInt2STRINGTYPE(lInc())});
    for (unsigned i = 0; i < numEntries(); ++i)
        map->insert({prefix + sampleKey(lMin() + i * lInc()), double2STRINGTYPE(double(entry(i)))});
    return true;
}

bool colorSpectrum::load(VtroSaveMap& map, std::wstring prefix)
{
    if (map[prefix + kObjectID] != L"colorSpectrum")
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const unsigned num = STRINGTYPE2UInt(map[prefix + L"numVals"], &ok1);
    if (!ok1)
        return false;
    const unsigned first = STRINGTYPE2UInt(map[prefix + L"minVal"], &ok2);
    if (!ok2)
        return false;
    const unsigned step = STRINGTYPE2UInt(map[prefix + L"incVal"], &ok3);
    // No spectrum has zero samples or a zero step; such a map is refused.
    if (!ok3 || num == 0 || step == 0)
        return false;
    // Every sample needs its key, so a count beyond the map's size cannot be satisfied:
    // refuse it before allocating for it.
    if (num > map.size())
        return false;
    // The samples go into a temporary first, so a missing or unreadable one leaves this object as
    // it was.
    hvSpectrum loaded(nullptr, num, first, step);
    for (unsigned i = 0; i < num; ++i) {
        bool ok = false;
        const double v = STRINGTYPE2Double(map[prefix + sampleKey(first + i * step)], &ok);
        if (!ok)
            return false;
        // Samples are floats that save widened to double for the text, so this narrows them back
        // to their own precision.
        loaded.setEntry(i, float(v));
    }
    // Only the hvSpectrum part carries data; the colorParent part has nothing to copy.
    hvSpectrum::operator=(loaded);
    return true;
}
