// The engine's names of the colour-space, profile-class and measurement signatures its
// sources compare with, defined once so that every source uses the same ones.
#pragma once

#include "KvColor/KvColors.h"

// Shorter names are padded with spaces to four characters, and the padding is part of the value:
// 'LCh ' and 'LChu' are different types.
constexpr unsigned long k1CLR = KvSig("1CLR");
constexpr unsigned long kCIE = KvSig("CIE ");
// Same value as kCIE, as kDCSClass equals kDCS. A switch cannot hold both names of such a pair as
// case labels.
constexpr unsigned long kCIEClass = KvSig("CIE ");
constexpr unsigned long kCMY = KvSig("CMY ");
constexpr unsigned long kCMYK = KvSig("CMYK");
constexpr unsigned long kDCS = KvSig("DCS ");
constexpr unsigned long kDCSClass = KvSig("DCS ");
// Case matters here: in the spectral conversions DENS marks the four-channel density result, while
// dens marks a density spectrum with one value per wavelength.
constexpr unsigned long kDENS = KvSig("DENS");
constexpr unsigned long kDens = KvSig("dens");
constexpr unsigned long kEmis = KvSig("emis");
constexpr unsigned long kGRAY = KvSig("GRAY");
// A second spelling of kGRAY with the same value, unlike the pair kDENS and kDens.
constexpr unsigned long kGray = KvSig("GRAY");
constexpr unsigned long kHLS = KvSig("HLS ");
constexpr unsigned long kHSV = KvSig("HSV ");
constexpr unsigned long kJCh = KvSig("JCh ");
constexpr unsigned long kJab = KvSig("Jab ");
constexpr unsigned long kKelv = KvSig("kelv");
constexpr unsigned long kLCh = KvSig("LCh ");
constexpr unsigned long kLChu = KvSig("LChu");
constexpr unsigned long kLab = KvSig("Lab ");
constexpr unsigned long kLabX = KvSig("LabX");
constexpr unsigned long kLcs = KvSig("Lcs ");
constexpr unsigned long kLcsh = KvSig("Lcsh");
constexpr unsigned long kLuv = KvSig("Luv ");
constexpr unsigned long kRGB = KvSig("RGB ");
constexpr unsigned long kRefl = KvSig("refl");
constexpr unsigned long kTran = KvSig("tran");
constexpr unsigned long kXYZ = KvSig("XYZ ");
constexpr unsigned long kXYZN = KvSig("XYZN");
constexpr unsigned long kYuv = KvSig("Yuv ");
constexpr unsigned long kYxy = KvSig("Yxy ");
