// Colour values of the program's colour library: one colour in one colour space (Lab, XYZ,
// spectrum, CMYK, RGB, cmy, gray) behind the common base colorParent.
#pragma once

#include <map>
#include <string>

#include "hvWavelengths.h"

// The save map: flat keys (object structure as slash-separated prefixes) to texts.
typedef std::map<std::wstring, std::wstring> VtroSaveMap;

namespace VtroGenColNS {
enum VtroColorSpaceID : int {
    VtroColorSpaceGeneric = 0,
    VtroColorSpaceLab = 1,
    VtroColorSpaceXYZ = 2,
    VtroColorSpaceSpectrum = 3,
    VtroColorSpaceCMYK = 4,
    VtroColorSpaceRGB = 5,
    VtroColorSpacecmy = 6,
    VtroColorSpaceGray = 7,
};
} // namespace VtroGenColNS

class colorParent
{
public:
    colorParent() = default;
    colorParent(const colorParent&) = default;
    colorParent& operator=(const colorParent&) { return *this; }
    virtual ~colorParent();
    virtual VtroGenColNS::VtroColorSpaceID getColorSpaceID() const;
    // True when other is a plain colorParent as well.
    virtual bool operator==(const colorParent& other) const;
};

class colorLab : public colorParent
{
public:
    colorLab() = default;
    colorLab(double L_, double a_, double b_) : L(L_), a(a_), b(b_) {}
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() const override;
    bool operator==(const colorParent& other) const override;
    // The same class: spares C++20 the choice between the two argument orders.
    bool operator==(const colorLab& other) const { return operator==(static_cast<const colorParent&>(other)); }
    // Writes the value under prefix (keys already in the map keep their values); load
    // reads it back and is false when the class entry or a number is missing or unreadable.
    bool save(VtroSaveMap* map, std::wstring prefix) const;
    bool load(VtroSaveMap& map, std::wstring prefix);
    double L = 0.0, a = 0.0, b = 0.0;
};

class colorXYZ : public colorParent
{
public:
    colorXYZ() = default;
    colorXYZ(double X_, double Y_, double Z_) : X(X_), Y(Y_), Z(Z_) {}
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() const override;
    bool operator==(const colorParent& other) const override;
    bool operator==(const colorXYZ& other) const { return operator==(static_cast<const colorParent&>(other)); }
    // Writes the value under prefix (keys already in the map keep their values); load
    // reads it back and is false when the class entry or a number is missing or unreadable.
    bool save(VtroSaveMap* map, std::wstring prefix) const;
    bool load(VtroSaveMap& map, std::wstring prefix);
    double X = 0.0, Y = 0.0, Z = 0.0;
};

class colorRGB : public colorParent
{
public:
    colorRGB() = default;
    colorRGB(double R_, double G_, double B_) : R(R_), G(G_), B(B_) {}
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() const override;
    bool operator==(const colorParent& other) const override;
    bool operator==(const colorRGB& other) const { return operator==(static_cast<const colorParent&>(other)); }
    // Writes the value under prefix (keys already in the map keep their values); load
    // reads it back and is false when the class entry or a number is missing or unreadable.
    bool save(VtroSaveMap* map, std::wstring prefix) const;
    bool load(VtroSaveMap& map, std::wstring prefix);
    double R = 0.0, G = 0.0, B = 0.0;
};

class colorcmy : public colorParent
{
public:
    colorcmy() = default;
    colorcmy(double c_, double m_, double y_) : c(c_), m(m_), y(y_) {}
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() const override;
    bool operator==(const colorParent& other) const override;
    bool operator==(const colorcmy& other) const { return operator==(static_cast<const colorParent&>(other)); }
    // Writes the value under prefix (keys already in the map keep their values); load
    // reads it back and is false when the class entry or a number is missing or unreadable.
    bool save(VtroSaveMap* map, std::wstring prefix) const;
    bool load(VtroSaveMap& map, std::wstring prefix);
    double c = 0.0, m = 0.0, y = 0.0;
};

class colorCMYK : public colorParent
{
public:
    colorCMYK() = default;
    colorCMYK(double C_, double M_, double Y_, double K_) : C(C_), M(M_), Y(Y_), K(K_) {}
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() const override;
    bool operator==(const colorParent& other) const override;
    bool operator==(const colorCMYK& other) const { return operator==(static_cast<const colorParent&>(other)); }
    // Writes the value under prefix (keys already in the map keep their values); load
    // reads it back and is false when the class entry or a number is missing or unreadable.
    bool save(VtroSaveMap* map, std::wstring prefix) const;
    bool load(VtroSaveMap& map, std::wstring prefix);
    double C = 0.0, M = 0.0, Y = 0.0, K = 0.0;
};

class colorGray : public colorParent
{
public:
    colorGray() = default;
    explicit colorGray(double k_) : k(k_) {}
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() const override;
    bool operator==(const colorParent& other) const override;
    bool operator==(const colorGray& other) const { return operator==(static_cast<const colorParent&>(other)); }
    // Writes the value under prefix (keys already in the map keep their values); load
    // reads it back and is false when the class entry or a number is missing or unreadable.
    bool save(VtroSaveMap* map, std::wstring prefix) const;
    bool load(VtroSaveMap& map, std::wstring prefix);
    double k = 0.0;
};

class colorSpectrum : public hvSpectrum, public colorParent
{
public:
    colorSpectrum() = default;
    colorSpectrum(const float* samples, unsigned num, unsigned lMin, unsigned lInc)
        : hvSpectrum(samples, num, lMin, lInc) {}
    colorSpectrum(const hvSpectrum& s) : hvSpectrum(s) {}
    VtroGenColNS::VtroColorSpaceID getColorSpaceID() const override;
    // Equal only on the same grid (start, step, end) with exactly equal samples.
    bool operator==(const colorParent& other) const override;
    bool operator==(const colorSpectrum& other) const { return operator==(static_cast<const colorParent&>(other)); }
    // Writes the value under prefix (keys already in the map keep their values); load
    // reads it back and is false when the class entry or a number is missing or unreadable.
    bool save(VtroSaveMap* map, std::wstring prefix) const;
    bool load(VtroSaveMap& map, std::wstring prefix);
};
