// Colour values: named colour constants, the white, black, primaries and extreme
// colours of every colour type, clipping into a type's range, extrapolation of
// spectra, colours read from text (numbers or the name of a light) and written back
// as text, a coarse hue name, unique colour names and the black share of a CMYK
// colour.
//
// Scales: XYZ with the white's Y = 100 (D50 white 96.42, 100, 82.49), CIELAB-like
// spaces in their usual units, RGB 0..255, inks 0..100 %, densities 0..10, spectra as
// 36 values from 380 to 730 nm in 10 nm steps.
#pragma once

#include "KvMath/KvVector.h"

class KvString;
template <class T> class KvArray;

// --- Named constants (each call answers a new vector) --------------------------------
KvVector ZeroXYZ();                     // 'XYZ ' (0, 0, 0)
KvVector D50XYZ();                      // 'XYZ ' (96.42, 100, 82.49)
KvVector NormXYZ();                     // 'XYZ ' (100, 100, 100)
KvVector ICC4PerceptualBlackPointXYZ(); // 'XYZ ' (0.336, 0.34731, 0.287)
KvVector BlackLab();                    // 'Lab ' (0, 0, 0)
KvVector WhiteLab();                    // 'Lab ' (100, 0, 0)
KvVector GrayLab();                     // 'Lab ' (50, 0, 0)
KvVector BlackRGB();                    // 'RGB ' (0, 0, 0)
KvVector WhiteRGB();                    // 'RGB ' (255, 255, 255)
KvVector GrayRGB();                     // 'RGB ' (128, 128, 128)
KvVector RedRGB();                      // 'RGB ' (255, 0, 0)
KvVector GreenRGB();                    // 'RGB ' (0, 255, 0)
KvVector BlueRGB();                     // 'RGB ' (0, 0, 255)
KvVector CyanRGB();                     // 'RGB ' (0, 255, 255)
KvVector MagentaRGB();                  // 'RGB ' (255, 0, 255)
KvVector YellowRGB();                   // 'RGB ' (255, 255, 0)
KvVector WhiteCMYK();                   // 'CMYK' (0, 0, 0, 0)

// A three-channel vector of any type.
KvVector KvColor(unsigned long type, double first, double second, double third);

// --- Colours of a type ------------------------------------------------------------------
// GetDim(type) channels at their minima / maxima, typed with the type.
KvVector GetMinColor(unsigned long type);
KvVector GetMaxColor(unsigned long type);

// The full colour of one channel: 'GRAY' (100); 'RGB ' that channel at 255; a
// three-channel CIE type or a spectral type: an 'RGB ' display colour for channels 0..2;
// every other type that channel at its maximum and the others at their minima. A
// channel outside the type's channels gives an empty vector (type 0).
KvVector GetPrimaryColor(unsigned long type, int channel);

// The white of a type ((100, 0, 0) for the Lab-like types, D50 for XYZ, 255s for RGB,
// ones for spectra, the channel minima for inks and every other type).
KvVector GetWhite(unsigned long type);

// The black of a type. For ink and other types the channels at their maxima, restricted
// by mode: 1 channels 0..3, 2 channel 3 alone (all channels when there are fewer than
// four), 3 channels 0..2, any other mode all channels.
KvVector GetBlack(unsigned long type, int mode = 0);

// --- Value functions ----------------------------------------------------------------------
// Limits the colour in place to its type's range: hues wrapped into 0..360, the two
// chromatic channels of the Lab-like types scaled together (hue kept) into their range,
// then every channel clamped; a value within tolerance of a limit is set onto it. A colour
// whose type has no colour-space class raises error 10 (WrongDataType).
void ClipKvColor(KvVector& colour, double tolerance = 0.0);

// A copy of the spectrum whose values below index first and above index last are
// extrapolated linearly from their two inner neighbours, each limited between 0 and the
// spectrum's largest value.
KvVector FillSpectrum(const KvVector& spectrum, int first, int last);

// A spectrum of dim values at the 10 nm steps from 380 nm from n values given at the
// ascending wavelengths nm, as every chart reader places one: a step at a given
// wavelength takes its value; a step between two given ones the cubic through the four
// given values nearest to it (at either end, the end value once more one interval
// beyond it; two values alone give a straight line); the steps before the first and
// after the last given one are extrapolated as FillSpectrum does. Spectra given every
// 20 nm so read give the colour a 10 nm measurement of a smooth spectrum gives, where a
// straight line between the given values flattens every peak. An empty vector when no
// step lies within the given wavelengths.
KvVector KvSpectrumAtSteps(const double* nm, const double* values, int n, int dim,
                           unsigned long type);

// A colour from text: the name of a light ("A", "D50", "D65UV", "F2", "Equal" ...) for
// the types 0 and 'emis' (an emission spectrum) and for 'XYZ ' and 'CIE ' (its XYZ), or
// numbers, where a colour-type name in the text ("Lab 50 10 -5") selects the type.
// Errors 10 (WrongDataType) and 6 (BufferTooSmall), 19 (FormatErr) for a value that is
// not finite ("nan", "inf", "1e39"), 3 (ArgErr) for a daylight name below "D40"; with
// throwOnError false these give an empty vector instead (error 23 of the channel-count
// mapping is always raised).
KvVector KvString2KvColor(unsigned long type, const KvString& text, bool throwOnError = true);
// True when word is the whole name of a light that KvString2KvColor reads as an emission:
// "A", "Equal", "Uniform", "F1" .. "F12", a daylight "D40" .. "D99" or its UV-cut form
// ("D65UV"). The reader takes a text that begins with a name ("D65 10 Degrees"); a word
// with more after the name ("D65x", "D50.5") is no name.
bool KvIsLightName(const KvString& word);
// The first word of a colour text that KvString2KvColor would leave unread or take for
// less than it is, with dim the number of values the text was read as; empty when the
// whole text is the colour. A text is a light's or white's name alone, or numbers
// (each word wholly one number: "--95" and "95junk" are none) with at most one
// colour-type name; either may end in an observer ("2 Degrees", "10 Degrees"). A
// number beyond dim is named too: "XYZ 95 100 108 7" is no colour of three values.
KvString KvColorTextFault(const KvString& text, int dim);

// Flags of KvColor2KvString.
enum
{
    kKvColorTextTypeName = 1, // append the type's name
    kKvColorTextAligned = 2,  // fixed-width columns (default format only)
    kKvColorTextComma = 4,    // a ',' after each value (given format only)
};

// The channel values as text, blank-separated, without trailing white space. Each value
// is printed with format (one floating-point conversion) or, when format is null, with a
// precision that follows the channel's range. Number text is locale-independent.
KvString KvColor2KvString(const KvVector& colour, const char* format = nullptr, long flags = 0);

// "Black", "Gray", "White" or a hue name ("Magenta", "Red", "Orange", "Yellow", "Green",
// "Cyan", "Blue", "Violet") from the CIECAM02 J, C and h of the colour; the empty text
// when the colour cannot be converted or has no finite J, C and h (a NaN colour).
KvString KvColor2Name(const KvVector& colour);

// Appends the name to the list, made unique there by "-2", "-3" ... ("Cyan", "Cyan-2"),
// and answers the name appended.
KvString KvColorName2List(KvArray<KvString>& list, const KvString& name);

// The black share of CMYK colours.
class KvCMYKBalanceTrafo
{
public:
    // k / (g + k) with the grey g = max(min(C, M, Y), 0) and the black k = max(K, 0).
    // A total t = g + k below minimumGray sets k to minimumGray - t; else a total below
    // -minimumGray sets g to -t - minimumGray. 0.5 when g + k <= 0 or for fewer than three
    // channels. Reads channel 3: a three-channel colour raises error 7 (IndexError).
    static double ColorToBalance(const KvVector& cmyk, double minimumGray);
};
