// Generic colours: one colour value with the conditions it is seen under (observer,
// illuminant, spectral base, white point, reflective or emissive), behind the polymorphic
// base Vtro_GenericColor, and the owning list Vtro_ColorVec.
#pragma once

#include <string>
#include <vector>

#include "Vtro_ColorMath.h"
#include "Vtro_ColorValues.h"

namespace VtroGenColNS {
// 0 done, 1 not available (or a null colour for the vector), 2 index out of range.
enum getSetColorRetCode : int { getSetColorOK = 0, getSetColorNotAvailable = 1, getSetColorIndexRange = 2 };
} // namespace VtroGenColNS

// The base keeps the viewing conditions and offers a getter and a setter for each colour space; a
// derived class stores one value and overrides the accessors it can serve, with the matching
// has...() methods. Change the two together, because a caller may ask first. Nothing is pure
// virtual, so an accessor left out still compiles and ends in the base version.
class Vtro_GenericColor
{
public:
    Vtro_GenericColor();
    Vtro_GenericColor(const Vtro_GenericColor&) = delete;
    Vtro_GenericColor& operator=(const Vtro_GenericColor&) = delete;
    // Virtual because Vtro_ColorVec holds its colours as base pointers, and deleting a derived
    // colour through one needs it.
    virtual ~Vtro_GenericColor();

    virtual bool save(VtroSaveMap* map, std::wstring prefix);
    virtual bool load(VtroSaveMap& map, std::wstring prefix);
    virtual VtroGenColNS::VtroColorSpaceID getColorSpaceID();
    // Hands back a pointer where the other getters return a value. Those have no null to signal
    // failure, so read the code before using the colour.
    virtual colorSpectrum* getSpectrum(VtroGenColNS::getSetColorRetCode* code);
    virtual void setSpectrum(const colorSpectrum& value, VtroGenColNS::getSetColorRetCode* code);
    virtual colorLab getLab(VtroGenColNS::getSetColorRetCode* code);
    virtual void setLab(const colorLab& value, VtroGenColNS::getSetColorRetCode* code);
    virtual colorXYZ getXYZ(VtroGenColNS::getSetColorRetCode* code);
    virtual void setXYZ(const colorXYZ& value, VtroGenColNS::getSetColorRetCode* code);
    virtual colorRGB getRGB(VtroGenColNS::getSetColorRetCode* code);
    virtual void setRGB(const colorRGB& value, VtroGenColNS::getSetColorRetCode* code);
    virtual colorCMYK getCMYK(VtroGenColNS::getSetColorRetCode* code);
    virtual void setCMYK(const colorCMYK& value, VtroGenColNS::getSetColorRetCode* code);
    virtual colorcmy getcmy(VtroGenColNS::getSetColorRetCode* code);
    virtual void setcmy(const colorcmy& value, VtroGenColNS::getSetColorRetCode* code);
    virtual colorGray getGray(VtroGenColNS::getSetColorRetCode* code);
    virtual void setGray(const colorGray& value, VtroGenColNS::getSetColorRetCode* code);
    virtual bool hasSpectrum() { return false; }
    virtual bool hasLab() { return false; }
    virtual bool hasXYZ() { return false; }
    virtual bool hasRGB() { return false; }
    virtual bool hasCMYK() { return false; }
    virtual bool hascmy() { return false; }
    virtual bool hasGray() { return false; }
    virtual bool UsesProfile() { return false; }
    // Empty for colours with nothing stored per band; Vtro_SpectrumColor overrides it because its
    // m_Color lies on the spectral base.
    virtual void updateSpectralContents() {}

    void setSpectralBase(unsigned start, unsigned end, unsigned increment);
    void updateSpectralConditions();
    void setObserver(VtroGenColNS::Observer observer);
    void setIlluminant(const VtroGenColNS::Illuminant& illuminant);
    void setIlluminantSpectrum(const colorSpectrum& spectrum);
    void updateWhitePoint();

    // Returns the stored white point without working it out. The pointer leads into this object:
    // it is good only as long as the colour lives, and writing through it changes the colour's
    // conditions.
    colorXYZ* getWhitePoint() { return &m_WhitePoint; }
    unsigned getColorMode() const { return m_ColorMode; }
    unsigned getSpectralStart() const { return m_SpecStart; }
    unsigned getSpectralEnd() const { return m_SpecEnd; }
    unsigned getSpectralInc() const { return m_SpecInc; }
    VtroGenColNS::Observer getObserver() const { return m_Observer; }
    VtroGenColNS::Illuminant getIlluminant() const { return m_Illuminant; }
    colorSpectrum* getIlluminantSpectrum() { return &m_IlluminantSpectrum; }
    colorSpectrum* getObserverXSpectrum() { return &m_ObserverX; }
    colorSpectrum* getObserverYSpectrum() { return &m_ObserverY; }
    colorSpectrum* getObserverZSpectrum() { return &m_ObserverZ; }

protected:
    // Points of the spectral base.
    unsigned baseCount() const;
    // Writes and reads the generic part (class entry "Vtro_GenericColor").
    void saveBase(VtroSaveMap* map, const std::wstring& prefix);
    bool loadBase(VtroSaveMap& map, const std::wstring& prefix);

    colorSpectrum m_ObserverX, m_ObserverY, m_ObserverZ;
    colorSpectrum m_IlluminantSpectrum;
    colorSpectrum m_EmptySpectrum;
    colorXYZ m_WhitePoint;
    colorSpectrum m_CustomIlluminant;
    std::wstring colorName, timeStamp, gpsLocation, custom;
    // The initialisers are zero, so code that divides by m_SpecInc has to reckon with a step of 0.
    unsigned m_SpecStart = 0, m_SpecEnd = 0, m_SpecInc = 0;
    VtroGenColNS::Observer m_Observer = VtroGenColNS::Observer2Deg;
    // Starts true: the observer above already has a default, but no initialiser here fills the
    // three observer spectra for it.
    bool m_ObserverPending = true;
    VtroGenColNS::Illuminant m_Illuminant = VtroGenColNS::IllumD50;
    bool m_IlluminantPending = true;
    unsigned m_ColorMode = 0;
};

// Stores Lab and can be set as Lab or XYZ. Lab is relative to a white, so the XYZ belonging to one
// m_Color depends on the white point in the base. RGB can be read, but setRGB is left to the base.
class Vtro_LabColor : public Vtro_GenericColor
{
public:
    Vtro_LabColor() = default;
    bool save(VtroSaveMap* map, std::wstring prefix) override;
    bool load(VtroSaveMap& map, std::wstring prefix) override;
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() override { return VtroGenColNS::VtroColorSpaceLab; }
    colorLab getLab(VtroGenColNS::getSetColorRetCode* code) override;
    void setLab(const colorLab& value, VtroGenColNS::getSetColorRetCode* code) override;
    colorXYZ getXYZ(VtroGenColNS::getSetColorRetCode* code) override;
    void setXYZ(const colorXYZ& value, VtroGenColNS::getSetColorRetCode* code) override;
    colorRGB getRGB(VtroGenColNS::getSetColorRetCode* code) override;
    bool hasLab() override { return true; }
    bool hasXYZ() override { return true; }
    bool hasRGB() override { return true; }
    colorLab m_Color;
};

// The mirror of Vtro_LabColor: XYZ is what is stored, and Lab is the value that depends on the
// white point.
class Vtro_XYZColor : public Vtro_GenericColor
{
public:
    Vtro_XYZColor() = default;
    bool save(VtroSaveMap* map, std::wstring prefix) override;
    bool load(VtroSaveMap& map, std::wstring prefix) override;
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() override { return VtroGenColNS::VtroColorSpaceXYZ; }
    colorLab getLab(VtroGenColNS::getSetColorRetCode* code) override;
    void setLab(const colorLab& value, VtroGenColNS::getSetColorRetCode* code) override;
    colorXYZ getXYZ(VtroGenColNS::getSetColorRetCode* code) override;
    void setXYZ(const colorXYZ& value, VtroGenColNS::getSetColorRetCode* code) override;
    colorRGB getRGB(VtroGenColNS::getSetColorRetCode* code) override;
    bool hasLab() override { return true; }
    bool hasXYZ() override { return true; }
    bool hasRGB() override { return true; }
    colorXYZ m_Color;
};

// Can be read as Lab, XYZ or RGB but takes a colour only as a spectrum: many different spectra
// give the same XYZ, so a Lab or XYZ value does not determine one.
class Vtro_SpectrumColor : public Vtro_GenericColor
{
public:
    Vtro_SpectrumColor() = default;
    bool save(VtroSaveMap* map, std::wstring prefix) override;
    bool load(VtroSaveMap& map, std::wstring prefix) override;
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() override { return VtroGenColNS::VtroColorSpaceSpectrum; }
    colorSpectrum* getSpectrum(VtroGenColNS::getSetColorRetCode* code) override;
    void setSpectrum(const colorSpectrum& value, VtroGenColNS::getSetColorRetCode* code) override;
    colorLab getLab(VtroGenColNS::getSetColorRetCode* code) override;
    colorXYZ getXYZ(VtroGenColNS::getSetColorRetCode* code) override;
    colorRGB getRGB(VtroGenColNS::getSetColorRetCode* code) override;
    bool hasSpectrum() override { return true; }
    bool hasLab() override { return true; }
    bool hasXYZ() override { return true; }
    bool hasRGB() override { return true; }
    // Concerns the two spectra below: m_InternalColor keeps the bands it was given, so m_Color can
    // be made again for another spectral base without starting from an already resampled copy.
    void updateSpectralContents() override;
    colorSpectrum m_Color;          // on the spectral base
    colorSpectrum m_InternalColor;  // as it was set
};

// Serves its own space alone: ink amounts give no XYZ or Lab without a description of the printing
// process, so hasLab and hasXYZ stay false.
class Vtro_CMYKColor : public Vtro_GenericColor
{
public:
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() override { return VtroGenColNS::VtroColorSpaceCMYK; }
    bool save(VtroSaveMap* map, std::wstring prefix) override;
    bool load(VtroSaveMap& map, std::wstring prefix) override;
    colorCMYK getCMYK(VtroGenColNS::getSetColorRetCode* code) override;
    void setCMYK(const colorCMYK& value, VtroGenColNS::getSetColorRetCode* code) override;
    bool hasCMYK() override { return true; }
    colorCMYK m_Color;
};

// Other colours can be read as RGB, but an RGB colour does not go the other way: getLab and getXYZ
// are left to the base.
class Vtro_RGBColor : public Vtro_GenericColor
{
public:
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() override { return VtroGenColNS::VtroColorSpaceRGB; }
    bool save(VtroSaveMap* map, std::wstring prefix) override;
    bool load(VtroSaveMap& map, std::wstring prefix) override;
    colorRGB getRGB(VtroGenColNS::getSetColorRetCode* code) override;
    void setRGB(const colorRGB& value, VtroGenColNS::getSetColorRetCode* code) override;
    bool hasRGB() override { return true; }
    colorRGB m_Color;
};

class Vtro_cmyColor : public Vtro_GenericColor
{
public:
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() override { return VtroGenColNS::VtroColorSpacecmy; }
    bool save(VtroSaveMap* map, std::wstring prefix) override;
    bool load(VtroSaveMap& map, std::wstring prefix) override;
    colorcmy getcmy(VtroGenColNS::getSetColorRetCode* code) override;
    void setcmy(const colorcmy& value, VtroGenColNS::getSetColorRetCode* code) override;
    bool hascmy() override { return true; }
    colorcmy m_Color;
};

// Gray is a space of its own; hasRGB stays false, so a caller wanting RGB has to handle gray
// separately.
class Vtro_GrayColor : public Vtro_GenericColor
{
public:
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() override { return VtroGenColNS::VtroColorSpaceGray; }
    bool save(VtroSaveMap* map, std::wstring prefix) override;
    bool load(VtroSaveMap& map, std::wstring prefix) override;
    colorGray getGray(VtroGenColNS::getSetColorRetCode* code) override;
    void setGray(const colorGray& value, VtroGenColNS::getSetColorRetCode* code) override;
    bool hasGray() override { return true; }
    colorGray m_Color;
};

// The owning list of generic colours; used through pointers, never copied.
class Vtro_ColorVec
{
public:
    Vtro_ColorVec() = default;
    Vtro_ColorVec(const Vtro_ColorVec&) = delete;
    Vtro_ColorVec& operator=(const Vtro_ColorVec&) = delete;
    // The vector holds raw pointers, which free nothing by themselves. A copied list would hold
    // the same pointers and release them twice, hence the deleted copy operations.
    ~Vtro_ColorVec();

    unsigned getSubColorCount() const { return static_cast<unsigned>(m_Colors.size()); }
    // The list owns a colour once it is accepted, so the same pointer must not be added twice or
    // to two lists.
    void addColor(Vtro_GenericColor* colour, VtroGenColNS::getSetColorRetCode* code);
    // Valid indices run from 0 to getSubColorCount() - 1. The colour returned still belongs to the
    // list.
    Vtro_GenericColor* getColorAtIndex(unsigned i, VtroGenColNS::getSetColorRetCode* code);
    // deleteOld settles who frees the colour that leaves the slot. Pass false only when already
    // holding a pointer to it, since nothing is returned here and the colour would otherwise be
    // lost.
    void setColorAtIndex(unsigned i, Vtro_GenericColor* colour, bool deleteOld,
                         VtroGenColNS::getSetColorRetCode* code);
    void eraseColorAtIndex(unsigned i, bool deleteOld, VtroGenColNS::getSetColorRetCode* code);
    void setSubColorCountAndClear(unsigned n);
    bool save(VtroSaveMap* map, std::wstring prefix);
    bool load(VtroSaveMap& map, std::wstring prefix);

    std::wstring colorGroup;
    std::wstring colorUser;

private:
    std::vector<Vtro_GenericColor*> m_Colors;
};

// Measured reflectances as every road of the program reads them: the observer and the light
// taken on the spectra's own bands, the white their product over those same bands (Y 100).
// A spectrum that stops short of the observer's range is weighed against a white that stops
// there too, never against the light's whole white.
class Vtro_ReflectanceReader
{
public:
    // Takes a number of bands where setSpectralBase takes an end: 36 bands from 380 in steps of 10
    // reach 380 + 35 * 10 = 730.
    Vtro_ReflectanceReader(unsigned first, unsigned count, unsigned step,
                           VtroGenColNS::Observer observer, VtroGenColNS::Illuminant light);
    // The reflectance (fractions of 1) on the reader's bands.
    colorXYZ xyz(const colorSpectrum& reflectance);
    // Lab is taken against white(), so a reflectance of 1 on every band has the white's own XYZ
    // and comes out as L 100, a 0, b 0, even on a short range.
    colorLab lab(const colorSpectrum& reflectance);
    const colorXYZ& white() { return *m_Colour.getWhitePoint(); }

private:
    // Derived so that it can reach the protected spectra, white point and spectral base, which a
    // plain Vtro_SpectrumColor member would keep out of reach.
    struct Colour : Vtro_SpectrumColor
    {
        void takeOnBase(VtroGenColNS::Observer observer, VtroGenColNS::Illuminant light);
    };
    Colour m_Colour;
};
