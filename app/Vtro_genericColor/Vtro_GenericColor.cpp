/*
 * Holds a colour in one space together with its viewing conditions (spectral base, observer,
 * illuminant, mode) and converts it on request. The base class answers "not available" for each
 * space, and the subclasses override what they can supply. Observer and illuminant together yield
 * the white point, which the Lab and display RGB conversions refer to. Vtro_ColorVec owns a list
 * of such colours by pointer and rebuilds them from a save map by class name.
 * Vtro_ReflectanceReader keeps one spectral colour with fixed conditions and passes reflectances
 * through it one after another.
 */
#include "Vtro_GenericColor.h"

#include "Vtro_StringConversions.h"
#include "hvNeverDestroyed.h"

using namespace VtroGenColNS;

namespace {
// The return code is optional: a null pointer means the caller does not want it, as in the calls
// between methods here.
void setCode(getSetColorRetCode* code, getSetColorRetCode value)
{
    if (code)
        *code = value;
}

// The white of the display RGB conversion.
const hvNeverDestroyed<colorXYZ> kD65WhiteStore(95.05, 100.0, 108.88);
// Must stay below the store it refers to, since objects of one source file are initialised in the
// order they are written.
const colorXYZ& kD65White = *kD65WhiteStore;

// The most points a loaded spectral base may have (1 nm steps over 10 micrometres).
constexpr unsigned kMaxBasePoints = 10001;

// insert leaves an existing key alone, so saving a changed colour again under the same prefix of
// the same map keeps the old texts.
void put(VtroSaveMap* map, const std::wstring& key, const std::wstring& value)
{
    map->insert({key, value});
}

// Reads an unsigned entry (the map gains the key when it lacks it).
bool readUInt(VtroSaveMap& map, const std::wstring& key, unsigned* out)
{
    bool ok = false;
    const unsigned v = STRINGTYPE2UInt(map[key], &ok);
    // The target is written only on success, so an unreadable entry leaves the caller's value as
    // it was.
    if (ok)
        *out = v;
    return ok;
}
} // namespace

// ---- Vtro_GenericColor ----

Vtro_GenericColor::Vtro_GenericColor()
{
    // The base must be set before the update, which resamples onto it. While this constructor runs
    // the object is still a plain Vtro_GenericColor, so no subclass override is reached from here.
    m_SpecStart = 300;
    m_SpecEnd = 700;
    m_SpecInc = 1;
    updateSpectralConditions();
}

Vtro_GenericColor::~Vtro_GenericColor() = default;

// Number of points from start to end, both included: 300 to 700 by 1 gives 401. A last partial
// step is dropped, so 400 to 705 by 10 gives 31 points ending at 700. The end must not lie below
// the start, because the unsigned difference would wrap; a zero step counts as one point instead
// of dividing by zero.
unsigned Vtro_GenericColor::baseCount() const
{
    return m_SpecInc == 0 ? 1u : (m_SpecEnd - m_SpecStart) / m_SpecInc + 1;
}

VtroColorSpaceID Vtro_GenericColor::getColorSpaceID() { return VtroColorSpaceGeneric; }

// Returns the address of an empty spectrum rather than null, so only the code tells that there is
// none.
colorSpectrum* Vtro_GenericColor::getSpectrum(getSetColorRetCode* code)
{
    setCode(code, getSetColorNotAvailable);
    return &m_EmptySpectrum;
}
void Vtro_GenericColor::setSpectrum(const colorSpectrum&, getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); }
// The getters here return a zero colour and the setters drop their argument. A zero result can
// also be a real black, so callers need the code to tell the two apart.
colorLab Vtro_GenericColor::getLab(getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); return {}; }
void Vtro_GenericColor::setLab(const colorLab&, getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); }
colorXYZ Vtro_GenericColor::getXYZ(getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); return {}; }
void Vtro_GenericColor::setXYZ(const colorXYZ&, getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); }
colorRGB Vtro_GenericColor::getRGB(getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); return {}; }
void Vtro_GenericColor::setRGB(const colorRGB&, getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); }
colorCMYK Vtro_GenericColor::getCMYK(getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); return {}; }
void Vtro_GenericColor::setCMYK(const colorCMYK&, getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); }
colorcmy Vtro_GenericColor::getcmy(getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); return {}; }
void Vtro_GenericColor::setcmy(const colorcmy&, getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); }
colorGray Vtro_GenericColor::getGray(getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); return {}; }
void Vtro_GenericColor::setGray(const colorGray&, getSetColorRetCode* code) { setCode(code, getSetColorNotAvailable); }

void Vtro_GenericColor::setSpectralBase(unsigned start, unsigned end, unsigned increment)
{
    if (start == m_SpecStart && end == m_SpecEnd && increment == m_SpecInc)
        return;
    m_SpecStart = start;
    m_SpecEnd = end;
    m_SpecInc = increment;
    updateSpectralConditions();
}

void Vtro_GenericColor::updateSpectralConditions()
{
    setIlluminant(m_Illuminant);
    setObserver(m_Observer);
    updateSpectralContents();
}

void Vtro_GenericColor::setIlluminant(const Illuminant& illuminant)
{
    // IllumUnknown is never skipped: it stands for the custom spectrum, which can change while the
    // number stays the same. Setting a named illuminant again does nothing unless a new take is
    // pending.
    if (m_Illuminant != IllumUnknown && m_Illuminant == illuminant && !m_IlluminantPending)
        return;
    m_Illuminant = illuminant;
    m_IlluminantSpectrum = illuminant == IllumUnknown ? m_CustomIlluminant
                                                      : Vtro_ColorMath::calcIlluminantSpectrum(illuminant);
    // Only the working copy is resampled. m_CustomIlluminant keeps the samples as they were given,
    // so saving writes the original grid and a later base starts from it again.
    if (m_IlluminantSpectrum.numEntries() > 0 && m_SpecInc > 0)
        m_IlluminantSpectrum.resampleSelfAdv(baseCount(), m_SpecStart, m_SpecInc, 0, 0);
    m_IlluminantPending = false;
    updateWhitePoint();
}

void Vtro_GenericColor::setObserver(Observer observer)
{
    if (observer == m_Observer && !m_ObserverPending)
        return;
    m_Observer = observer;
    colorSpectrum* channels[3] = {&m_ObserverX, &m_ObserverY, &m_ObserverZ};
    // The cast relies on the channel numbers X = 0, Y = 1, Z = 2 matching the order of the array.
    for (int c = 0; c < 3; ++c) {
        *channels[c] = Vtro_ColorMath::calcObserverSpectrum(observer, static_cast<VtroMathNS::ObserverChannel>(c));
        if (channels[c]->numEntries() > 0 && m_SpecInc > 0)
            channels[c]->resampleSelfAdv(baseCount(), m_SpecStart, m_SpecInc, 0, 0);
    }
    m_ObserverPending = false;
    updateWhitePoint();
}

void Vtro_GenericColor::setIlluminantSpectrum(const colorSpectrum& spectrum)
{
    // The spectra are compared exactly, grid included, so the same light on another grid is taken
    // anew.
    if (m_Illuminant == IllumUnknown && m_CustomIlluminant == spectrum)
        return;
    // Number and spectrum must both be in place before the call below, which copies
    // m_CustomIlluminant into the working spectrum.
    m_Illuminant = IllumUnknown;
    m_CustomIlluminant = spectrum;
    setIlluminant(IllumUnknown);
}

void Vtro_GenericColor::updateWhitePoint()
{
    // Mode 0 treats the colour as a surface under the illuminant, so the light supplies the white.
    // In any other mode the white is what getXYZ returns for the colour itself, without scaling.
    if (m_ColorMode != 0) {
        m_WhitePoint = getXYZ(nullptr);
        return;
    }
    // The illuminant can be taken before there is an observer, as the order in
    // updateSpectralConditions allows. The white point then stays as it is until a call finds
    // both.
    if (m_ObserverY.numEntries() == 0 || m_IlluminantSpectrum.numEntries() == 0)
        return;
    // The strength of the light drops out by scaling Y to 100: a raw white of 190.1, 200, 217.76
    // becomes 95.05, 100, 108.88.
    m_WhitePoint = Vtro_ColorMath::spectrum2XYZ(m_ObserverX, m_ObserverY, m_ObserverZ, m_IlluminantSpectrum);
    Vtro_ColorMath::normalizeXYZ2Y100(m_WhitePoint);
}

void Vtro_GenericColor::saveBase(VtroSaveMap* map, const std::wstring& prefix)
{
    // Subclasses store this part under their own "base/" prefix, so the fixed class name here does
    // not collide with theirs.
    put(map, prefix + L"Vtro_ObjectID", L"Vtro_GenericColor");
    put(map, prefix + L"colorName", colorName);
    put(map, prefix + L"timeStamp", timeStamp);
    put(map, prefix + L"gpsLocation", gpsLocation);
    put(map, prefix + L"custom", custom);
    put(map, prefix + L"specStart", uInt2STRINGTYPE(m_SpecStart));
    put(map, prefix + L"specEnd", uInt2STRINGTYPE(m_SpecEnd));
    put(map, prefix + L"specInc", uInt2STRINGTYPE(m_SpecInc));
    put(map, prefix + L"observer", uInt2STRINGTYPE(static_cast<unsigned>(m_Observer)));
    put(map, prefix + L"illuminant", Vtro_ColorMath::IlluminantToString(m_Illuminant));
    // A named illuminant is calculated again from its name, so only a custom one needs its samples
    // in the map.
    if (m_Illuminant == IllumUnknown)
        m_CustomIlluminant.save(map, prefix + L"illuSpec/");
    put(map, prefix + L"colormode", uInt2STRINGTYPE(m_ColorMode));
}

bool Vtro_GenericColor::loadBase(VtroSaveMap& map, const std::wstring& prefix)
{
    if (map[prefix + L"Vtro_ObjectID"] != L"Vtro_GenericColor")
        return false;
    // A missing text entry reads as empty and does not fail the load, unlike the numbers below.
    colorName = map[prefix + L"colorName"];
    timeStamp = map[prefix + L"timeStamp"];
    gpsLocation = map[prefix + L"gpsLocation"];
    custom = map[prefix + L"custom"];
    unsigned observer = 0;
    // The order of the tests that follow matters: a zero step is caught before the division and a
    // backwards base before the unsigned subtraction. With a step of 1, a base from 0 to 10000
    // passes with 10001 points, and one from 0 to 10001 is refused.
    if (!readUInt(map, prefix + L"specStart", &m_SpecStart) || !readUInt(map, prefix + L"specEnd", &m_SpecEnd)
        || !readUInt(map, prefix + L"specInc", &m_SpecInc) || !readUInt(map, prefix + L"observer", &observer))
        return false;
    // A base that runs backwards, has no step or more points than any spectrum here would
    // ask the resampling for billions of samples: such a map is refused.
    if (m_SpecInc == 0 || m_SpecEnd < m_SpecStart || (m_SpecEnd - m_SpecStart) / m_SpecInc >= kMaxBasePoints)
        return false;
    // The number is kept even when it is none of the three observers; the enum's rule then counts
    // it as observer 0.
    m_Observer = static_cast<Observer>(observer);
    m_Illuminant = Vtro_ColorMath::stringToIlluminant(map[prefix + L"illuminant"]);
    // Mirrors saveBase: the illuSpec part exists only for IllumUnknown and is then required.
    if (m_Illuminant == IllumUnknown && !m_CustomIlluminant.load(map, prefix + L"illuSpec/"))
        return false;
    if (!readUInt(map, prefix + L"colormode", &m_ColorMode))
        return false;
    updateSpectralConditions();
    return true;
}

bool Vtro_GenericColor::save(VtroSaveMap* map, std::wstring prefix)
{
    saveBase(map, prefix);
    return true;
}

bool Vtro_GenericColor::load(VtroSaveMap& map, std::wstring prefix) { return loadBase(map, prefix); }

// ---- the subclasses ----

#define VTRO_SAVE_LOAD(Class, Member, Name)                                                              \
    bool Class::save(VtroSaveMap* map, std::wstring prefix)                                              \
    {                                                                                                    \
        put(map, prefix + L"Vtro_ObjectID", L## #Class);                                                 \
        Member.save(map, prefix + L## #Class L"_" Name L"/");                                            \
        saveBase(map, prefix + L"base/");                                                                \
        return true;                                                                                     \
    }                                                                                                    \
    bool Class::load(VtroSaveMap& map, std::wstring prefix)                                              \
    {                                                                                                    \
        if (map[prefix + L"Vtro_ObjectID"] != L## #Class)                                                \
            return false;                                                                                \
        if (!Member.load(map, prefix + L## #Class L"_" Name L"/"))                                       \
            return false;                                                                                \
        return loadBase(map, prefix + L"base/");                                                         \
    }

// Under "p/" a Lab colour writes "p/Vtro_ObjectID", "p/Vtro_LabColor_m_Color/Lab_LVal" and so on,
// then the conditions under "p/base/". The class name is part of the key text, so renaming a class
// makes its saved maps unreadable. On loading, the colour comes before the base because loadBase
// ends by updating the contents from it. The spectral class stores m_InternalColor, from which
// m_Color is rebuilt.
VTRO_SAVE_LOAD(Vtro_LabColor, m_Color, L"m_Color")
VTRO_SAVE_LOAD(Vtro_XYZColor, m_Color, L"m_Color")
VTRO_SAVE_LOAD(Vtro_SpectrumColor, m_InternalColor, L"m_InternalColor")
VTRO_SAVE_LOAD(Vtro_CMYKColor, m_Color, L"m_Color")
VTRO_SAVE_LOAD(Vtro_RGBColor, m_Color, L"m_Color")
VTRO_SAVE_LOAD(Vtro_cmyColor, m_Color, L"m_Color")
VTRO_SAVE_LOAD(Vtro_GrayColor, m_Color, L"m_Color")
#undef VTRO_SAVE_LOAD

colorLab Vtro_LabColor::getLab(getSetColorRetCode* code) { setCode(code, getSetColorOK); return m_Color; }
void Vtro_LabColor::setLab(const colorLab& value, getSetColorRetCode* code) { setCode(code, getSetColorOK); m_Color = value; }
// The Lab numbers are what stays fixed: with another white point the same colour gives another
// XYZ.
colorXYZ Vtro_LabColor::getXYZ(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    return Vtro_ColorMath::Lab2XYZ(m_Color, m_WhitePoint);
}
void Vtro_LabColor::setXYZ(const colorXYZ& value, getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    // XYZ2Lab limits L* to 100, so an XYZ brighter than the white does not survive the round trip:
    // getXYZ then returns the white's Y.
    m_Color = Vtro_ColorMath::XYZ2Lab(value, m_WhitePoint);
}
colorRGB Vtro_LabColor::getRGB(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    // The display conversion expects XYZ under D65, so the colour is first adapted from its own
    // white. Lab 100, 0, 0 is that white and arrives as the D65 white.
    return Vtro_ColorMath::XYZ_D652sRGB8Bit(Vtro_ColorMath::adaptXYZ2XYZ(getXYZ(nullptr), m_WhitePoint, kD65White));
}

colorXYZ Vtro_XYZColor::getXYZ(getSetColorRetCode* code) { setCode(code, getSetColorOK); return m_Color; }
void Vtro_XYZColor::setXYZ(const colorXYZ& value, getSetColorRetCode* code) { setCode(code, getSetColorOK); m_Color = value; }
colorLab Vtro_XYZColor::getLab(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    return Vtro_ColorMath::XYZ2Lab(getXYZ(nullptr), m_WhitePoint);
}
void Vtro_XYZColor::setLab(const colorLab& value, getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    // Converted once, with the white of this moment. If the white changes later, the XYZ stays and
    // getLab returns other numbers.
    m_Color = Vtro_ColorMath::Lab2XYZ(value, m_WhitePoint);
}
colorRGB Vtro_XYZColor::getRGB(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    return Vtro_ColorMath::XYZ_D652sRGB8Bit(Vtro_ColorMath::adaptXYZ2XYZ(getXYZ(nullptr), m_WhitePoint, kD65White));
}

colorSpectrum* Vtro_SpectrumColor::getSpectrum(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    // Points to the working copy on the current base. Changes made through the pointer do not
    // reach m_InternalColor and are lost at the next update.
    return &m_Color;
}
void Vtro_SpectrumColor::setSpectrum(const colorSpectrum& value, getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    m_InternalColor = value;
    updateSpectralContents();
}
void Vtro_SpectrumColor::updateSpectralContents()
{
    // Each update starts from the spectrum as it was set, so going from 1 nm to 10 nm and back to
    // 1 nm loses no detail.
    m_Color = m_InternalColor;
    const unsigned n = baseCount();
    // On an equal grid the resampling is skipped and the samples stay exactly as given.
    const bool sameGrid = m_Color.numEntries() == n && m_Color.lMin() == m_SpecStart && m_Color.lInc() == m_SpecInc;
    if (m_Color.numEntries() > 0 && m_SpecInc > 0 && !sameGrid)
        m_Color.resampleSelfAdv(n, m_SpecStart, m_SpecInc, 0, 0);
}
colorXYZ Vtro_SpectrumColor::getXYZ(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    // In mode 0 the samples are reflectances and need the illuminant as weight; otherwise they are
    // the light itself and only the observer weighs them.
    if (m_ColorMode == 0)
        return Vtro_ColorMath::remissiveSpectrum2XYZ(m_ObserverX, m_ObserverY, m_ObserverZ, m_Color, m_IlluminantSpectrum);
    return Vtro_ColorMath::spectrum2XYZ(m_ObserverX, m_ObserverY, m_ObserverZ, m_Color);
}
colorLab Vtro_SpectrumColor::getLab(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    return Vtro_ColorMath::XYZ2Lab(getXYZ(nullptr), m_WhitePoint);
}
colorRGB Vtro_SpectrumColor::getRGB(getSetColorRetCode* code)
{
    setCode(code, getSetColorOK);
    // A reflectance can be calculated directly under D65, so no adaptation from the object's own
    // white is needed.
    if (m_ColorMode == 0)
        return Vtro_ColorMath::XYZ_D652sRGB8Bit(Vtro_ColorMath::remissiveSpectrum2XYZ(
            m_ObserverX, m_ObserverY, m_ObserverZ, m_Color, Vtro_ColorMath::calcIlluminantSpectrum(IllumD65)));
    return Vtro_ColorMath::XYZ_D652sRGB8Bit(Vtro_ColorMath::adaptXYZ2XYZ(m_WhitePoint, m_WhitePoint, kD65White));
}

// The four device classes from here on keep the value exactly as given; neither white point nor
// spectral base enters into it.
colorCMYK Vtro_CMYKColor::getCMYK(getSetColorRetCode* code) { setCode(code, getSetColorOK); return m_Color; }
void Vtro_CMYKColor::setCMYK(const colorCMYK& value, getSetColorRetCode* code) { setCode(code, getSetColorOK); m_Color = value; }
colorRGB Vtro_RGBColor::getRGB(getSetColorRetCode* code) { setCode(code, getSetColorOK); return m_Color; }
void Vtro_RGBColor::setRGB(const colorRGB& value, getSetColorRetCode* code) { setCode(code, getSetColorOK); m_Color = value; }
colorcmy Vtro_cmyColor::getcmy(getSetColorRetCode* code) { setCode(code, getSetColorOK); return m_Color; }
void Vtro_cmyColor::setcmy(const colorcmy& value, getSetColorRetCode* code) { setCode(code, getSetColorOK); m_Color = value; }
colorGray Vtro_GrayColor::getGray(getSetColorRetCode* code) { setCode(code, getSetColorOK); return m_Color; }
void Vtro_GrayColor::setGray(const colorGray& value, getSetColorRetCode* code) { setCode(code, getSetColorOK); m_Color = value; }

// ---- Vtro_ColorVec ----

Vtro_ColorVec::~Vtro_ColorVec() { setSubColorCountAndClear(0); }

// The list takes ownership and later frees the colour with delete, so it must come from new and be
// added only once.
void Vtro_ColorVec::addColor(Vtro_GenericColor* colour, getSetColorRetCode* code)
{
    if (!colour) {
        setCode(code, getSetColorNotAvailable);
        return;
    }
    m_Colors.push_back(colour);
    setCode(code, getSetColorOK);
}

Vtro_GenericColor* Vtro_ColorVec::getColorAtIndex(unsigned i, getSetColorRetCode* code)
{
    // Null with an index-range code means there is no such slot; null with an OK code means the
    // slot exists but is empty. The list still owns the colour it returns.
    if (i >= m_Colors.size()) {
        setCode(code, getSetColorIndexRange);
        return nullptr;
    }
    setCode(code, getSetColorOK);
    return m_Colors[i];
}

void Vtro_ColorVec::setColorAtIndex(unsigned i, Vtro_GenericColor* colour, bool deleteOld, getSetColorRetCode* code)
{
    if (i >= m_Colors.size()) {
        setCode(code, getSetColorIndexRange);
        return;
    }
    // Setting a slot to the colour it already holds must not delete it, or the slot would keep a
    // dangling pointer. Without deleteOld the caller becomes the owner of the old colour and needs
    // its pointer beforehand.
    if (deleteOld && m_Colors[i] != colour)
        delete m_Colors[i];
    m_Colors[i] = colour;
    setCode(code, getSetColorOK);
}

void Vtro_ColorVec::eraseColorAtIndex(unsigned i, bool deleteOld, getSetColorRetCode* code)
{
    if (i >= m_Colors.size()) {
        setCode(code, getSetColorIndexRange);
        return;
    }
    if (deleteOld)
        delete m_Colors[i];
    // Later colours move down by one: after erasing index 1 of three, the former index 2 is index
    // 1.
    m_Colors.erase(m_Colors.begin() + i);
    setCode(code, getSetColorOK);
}

// Deletes the colours and leaves n empty slots for setColorAtIndex. addColor would append behind
// them: after a call with 3, its colour lands at index 3.
void Vtro_ColorVec::setSubColorCountAndClear(unsigned n)
{
    for (Vtro_GenericColor* c : m_Colors)
        delete c;
    m_Colors.assign(n, nullptr);
}

namespace {
// Slot 2 under "p/" gets "p/subColor_2/".
std::wstring subPrefix(const std::wstring& prefix, unsigned i)
{
    return prefix + L"subColor_" + std::to_wstring(i) + L"/";
}
} // namespace

bool Vtro_ColorVec::save(VtroSaveMap* map, std::wstring prefix)
{
    put(map, prefix + L"Vtro_ObjectID", L"Vtro_ColorVec");
    put(map, prefix + L"colorGroup", colorGroup);
    put(map, prefix + L"colorUser", colorUser);
    // Empty slots count too, so each colour keeps its index in the keys.
    put(map, prefix + L"subColorCount", uInt2STRINGTYPE(getSubColorCount()));
    for (unsigned i = 0; i < m_Colors.size(); ++i)
        if (m_Colors[i]) // a null slot has nothing to write; its load then fails
            m_Colors[i]->save(map, subPrefix(prefix, i));
    return true;
}

bool Vtro_ColorVec::load(VtroSaveMap& map, std::wstring prefix)
{
    if (map[prefix + L"Vtro_ObjectID"] != L"Vtro_ColorVec")
        return false;
    colorGroup = map[prefix + L"colorGroup"];
    colorUser = map[prefix + L"colorUser"];
    unsigned count = 0;
    if (!readUInt(map, prefix + L"subColorCount", &count))
        return false;
    // Counts fully loaded colours. It reaches count only when no break occurred, and a count of 0
    // succeeds at once.
    unsigned loaded = 0;
    for (; loaded < count; ++loaded) {
        const std::wstring sub = subPrefix(prefix, loaded);
        // A missing entry reads as an empty class name and ends the loop, so an overlarge count
        // stops at the first absent colour. The reference stays valid while load adds keys, since
        // inserting into a std::map moves no elements.
        const std::wstring& cls = map[sub + L"Vtro_ObjectID"];
        Vtro_GenericColor* colour = nullptr;
        if (cls == L"Vtro_GenericColor")
            colour = new Vtro_GenericColor;
        else if (cls == L"Vtro_LabColor")
            colour = new Vtro_LabColor;
        else if (cls == L"Vtro_XYZColor")
            colour = new Vtro_XYZColor;
        else if (cls == L"Vtro_SpectrumColor")
            colour = new Vtro_SpectrumColor;
        else
            break;
        // Added before its own load, so that the list owns it and the clean-up below also deletes
        // a colour that failed halfway.
        m_Colors.push_back(colour);
        if (!colour->load(map, sub))
            break;
    }
    if (loaded == count)
        return true;
    // A failed load leaves an empty list, never a partial one.
    setSubColorCountAndClear(0);
    return false;
}

Vtro_ReflectanceReader::Vtro_ReflectanceReader(unsigned first, unsigned count, unsigned step,
                                               Observer observer, Illuminant light)
{
    // The bands first: the observer and the light are then taken on them.
    step = step > 0 ? step : 1;
    // The end is the last band itself: 36 bands from 380 by 10 end at 730, from which baseCount
    // gets 36 again. A count of 0 is treated as one band.
    m_Colour.setSpectralBase(first, first + (count > 0 ? count - 1 : 0) * step, step);
    m_Colour.takeOnBase(observer, light);
}

void Vtro_ReflectanceReader::Colour::takeOnBase(Observer observer, Illuminant light)
{
    // A colour keeps its observer and light on the base they were first taken on (its
    // constructor's, 300 to 700 nm by 1 nm) when the same are set again: they are taken
    // anew here, or a spectrum would be weighed on other bands than its own.
    m_ObserverPending = true;
    // Both flags are needed to get past the early returns in the setters when the values have not
    // changed.
    m_IlluminantPending = true;
    setObserver(observer);
    // The white point that setObserver calculates still uses the old light; this call calculates
    // it again with both spectra on the new bands.
    setIlluminant(light);
}

// The reflectance replaces the one from the call before, so a reader holds state and two threads
// must not share one without a lock.
colorXYZ Vtro_ReflectanceReader::xyz(const colorSpectrum& reflectance)
{
    m_Colour.setSpectrum(reflectance, nullptr);
    return m_Colour.getXYZ(nullptr);
}

colorLab Vtro_ReflectanceReader::lab(const colorSpectrum& reflectance)
{
    // Uses the XYZ directly instead of the colour's getLab, which would cut L* at 100.
    return Vtro_ColorMath::XYZ2LabUnclipped(xyz(reflectance), white());
}
