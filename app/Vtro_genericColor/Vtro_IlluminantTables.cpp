// The observer and illuminant spectra and the illuminant names.
#include "Vtro_CIETables.h"
#include "Vtro_ColorMath.h"
#include "hvNeverDestroyed.h"

#include <iostream>
#include <iterator>

using namespace VtroGenColNS;

namespace
{
// Must stay above the reference that follows: objects at namespace scope in one source file are
// initialised in order of definition, and that reference is bound to what this one holds.
const hvNeverDestroyed<std::map<Illuminant, std::wstring>> illuminantNames(IlluminantToStringStruct::create_map());
} // namespace
const std::map<Illuminant, std::wstring>& IlluminantToStringStruct::IlluminantToStringMap = *illuminantNames;

std::map<Illuminant, std::wstring> IlluminantToStringStruct::create_map()
{
    // The position in the list is the enum value, so D65 in place 3 is stored under Illuminant(3).
    // A name put in the middle would shift all later ones.
    static const wchar_t* const names[] = {
        L"Unknown", L"D50", L"A", L"D65", L"F1", L"F2", L"F3", L"F4", L"F5", L"F6", L"F7",
        L"F8", L"F9", L"F10", L"F11", L"F12", L"E", L"D55", L"D75", L"B", L"C", L"FL3.1",
        L"FL3.2", L"FL3.3", L"FL3.4", L"FL3.5", L"FL3.6", L"FL3.7", L"FL3.8", L"FL3.9",
        L"FL3.10", L"FL3.11", L"FL3.12", L"FL3.13", L"FL3.14", L"FL3.15", L"HP1", L"HP2",
        L"HP3", L"HP4", L"HP5"};
    std::map<Illuminant, std::wstring> map;
    for (int i = 0; i < int(std::size(names)); ++i)
        map[Illuminant(i)] = names[i];
    return map;
}

colorSpectrum Vtro_ColorMath::calcObserverSpectrum(const Observer& observer,
                                                   const VtroMathNS::ObserverChannel& channel)
{
    const int c = channel == VtroMathNS::ChannelY ? 1 : channel == VtroMathNS::ChannelZ ? 2 : 0;
    if (observer == Observer10Deg) {
        const float* const t[] = {CIE_X10_Spectrum, CIE_Y10_Spectrum, CIE_Z10_Spectrum};
        return colorSpectrum(t[c], 471, 360, 1);
    }
    // This set is coarser: 81 points from 380 in steps of 5 end at 780, while the other two have
    // 471 points, one apart, from 360 to 830.
    if (observer == ObserverDeviate) {
        const float* const t[] = {CIE_DX_Spectrum, CIE_DY_Spectrum, CIE_DZ_Spectrum};
        return colorSpectrum(t[c], 81, 380, 5);
    }
    // Reached for the 2 degree observer and for any value not tested above.
    const float* const t[] = {CIE_X2_Spectrum, CIE_Y2_Spectrum, CIE_Z2_Spectrum};
    return colorSpectrum(t[c], 471, 360, 1);
}

colorSpectrum Vtro_ColorMath::calcIlluminantSpectrum(Illuminant illuminant)
{
    static const float* const fluorescent[] = {
        CIE_F1_Spectrum, CIE_F2_Spectrum, CIE_F3_Spectrum, CIE_F4_Spectrum, CIE_F5_Spectrum,
        CIE_F6_Spectrum, CIE_F7_Spectrum, CIE_F8_Spectrum, CIE_F9_Spectrum, CIE_F10_Spectrum,
        CIE_F11_Spectrum, CIE_F12_Spectrum};
    static const float* const fl3[] = {
        CIE_FL3_1_Spectrum, CIE_FL3_2_Spectrum, CIE_FL3_3_Spectrum, CIE_FL3_4_Spectrum,
        CIE_FL3_5_Spectrum, CIE_FL3_6_Spectrum, CIE_FL3_7_Spectrum, CIE_FL3_8_Spectrum,
        CIE_FL3_9_Spectrum, CIE_FL3_10_Spectrum, CIE_FL3_11_Spectrum, CIE_FL3_12_Spectrum,
        CIE_FL3_13_Spectrum, CIE_FL3_14_Spectrum, CIE_FL3_15_Spectrum};
    static const float* const hp[] = {CIE_HP1_Spectrum, CIE_HP2_Spectrum, CIE_HP3_Spectrum,
                                      CIE_HP4_Spectrum, CIE_HP5_Spectrum};
    const int i = illuminant;
    if (i == IllumD50)
        return colorSpectrum(CIE_D50_Spectrum, 107, 300, 5);
    if (i == IllumA)
        return colorSpectrum(CIE_A_Spectrum, 531, 300, 1);
    if (i == IllumD65)
        return colorSpectrum(CIE_D65_Spectrum, 531, 300, 1);
    // The table is picked by distance from the first of the group, F3 giving index 2, so the enum
    // values of a group must be consecutive and in table order.
    if (i >= IllumF1 && i <= IllumF12)
        return colorSpectrum(fluorescent[i - IllumF1], 81, 380, 5);
    // Two points, 300 and 300 + 600 = 900: the equal-energy light is flat, so its ends describe
    // it.
    if (i == IllumE)
        return colorSpectrum(CIE_E_Spectrum, 2, 300, 600);
    if (i == IllumD55)
        return calcIlluminantSpectrumD(5503.0596f);
    if (i == IllumD75)
        return calcIlluminantSpectrumD(7504.1724f);
    if (i == IllumB)
        return colorSpectrum(CIE_B_Spectrum, 93, 320, 5);
    if (i == IllumC)
        return colorSpectrum(CIE_C_Spectrum, 93, 320, 5);
    if (i >= IllumFL3_1 && i <= IllumFL3_15)
        return colorSpectrum(fl3[i - IllumFL3_1], 81, 380, 5);
    if (i >= IllumHP1 && i <= IllumHP5)
        return colorSpectrum(hp[i - IllumHP1], 81, 380, 5);
    // Reached for IllumUnknown, which is also what stringToIlluminant returns for a name it cannot
    // find; the caller gets a default-constructed spectrum.
    std::cerr << "trying to calc Unknown Illuminant, doing NOTHING";
    return colorSpectrum();
}

// Builds daylight by the CIE method: the temperature gives the chromaticity xD, yD, and that gives
// the weights M1 and M2 of two spectra added to a mean one. The fits hold from 4000 to 25000 K,
// which the caller must keep to.
colorSpectrum Vtro_ColorMath::calcIlluminantSpectrumD(const float& temperature)
{
    const double T = temperature;
    const double xD = T < 7000.0
        ? -4.607e9 / (T * T * T) + 2.9678e6 / (T * T) + 99.11 / T + 0.244063
        : -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 247.48 / T + 0.23704;
    const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
    const double M = 0.0241 + 0.2562 * xD - 0.7341 * yD;
    // For 5503.0596 the first fit applies: xD is about 0.3324, yD 0.3475 and M -0.1459, which
    // makes M1 about -0.785 and M2 about -0.198.
    const float M1 = float((-1.3515 - 1.7703 * xD + 5.9114 * yD) / M);
    const float M2 = float((0.03 - 31.4424 * xD + 30.0717 * yD) / M);
    const hvSpectrum S0(CIE_S0_Spectrum, 107, 300, 5);
    const hvSpectrum S1(CIE_S1_Spectrum, 107, 300, 5);
    const hvSpectrum S2(CIE_S2_Spectrum, 107, 300, 5);
    return colorSpectrum(S0 + S1 * M1 + S2 * M2);
}

std::wstring Vtro_ColorMath::IlluminantToString(const Illuminant& illuminant)
{
    for (const auto& [value, name] : IlluminantToStringStruct::IlluminantToStringMap)
        if (value == illuminant)
            return name;
    return L"Unknown";
}

// The match is exact, case included: "d65" is not found and gives IllumUnknown.
Illuminant Vtro_ColorMath::stringToIlluminant(const std::wstring& name)
{
    for (const auto& [value, text] : IlluminantToStringStruct::IlluminantToStringMap)
        if (text == name)
            return value;
    return IllumUnknown;
}

// Returns a copy, so a caller may change it without touching the shared map.
std::map<Illuminant, std::wstring> Vtro_ColorMath::getIlluminantToStringMap()
{
    return IlluminantToStringStruct::IlluminantToStringMap;
}
