#include "KvData/KvOptionTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Kaleidon/QuillLinkTexts.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvVector.h"

namespace
{

using T = KvOptionType;

constexpr unsigned P = kOptPrinter;
constexpr unsigned L = kOptLink;
constexpr unsigned M = kOptMonitor;
constexpr unsigned I = kOptInkLink;
constexpr unsigned N = kOptLinearization;
constexpr unsigned C = kOptCorrection;
constexpr unsigned K = kOptNamed;
constexpr unsigned S = kOptSeparation;
constexpr unsigned A = kOptAllProfiles;
constexpr unsigned G = kOptGlobal;
constexpr unsigned X = kOptExceptionText;

// The most channels a data set, and so a list of per-channel values, holds.
constexpr int kChannels = 36;
// The largest total ink: every channel at 100 percent.
constexpr double kMaxTotal = 100.0 * kChannels;
// A header word (flags, attributes) is 32 bits wide.
constexpr double kWord = 4294967295.0;

constexpr KvOptionSpec Int(const char* key, double low, double high, unsigned readers)
{
    return {key, T::kInteger, low, high, 0, 0, nullptr, readers, false, false};
}
constexpr KvOptionSpec Num(const char* key, double low, double high, unsigned readers,
                           const char* word = nullptr)
{
    return {key, T::kNumber, low, high, 0, 0, word, readers, false, false};
}
constexpr KvOptionSpec List(const char* key, double low, double high, int minCount, int maxCount,
                            unsigned readers, const char* words = nullptr)
{
    return {key, T::kNumbers, low, high, minCount, maxCount, words, readers, false, false};
}
constexpr KvOptionSpec Code(const char* key, const char* codes, unsigned readers,
                            bool ignoreCase = false, double low = 1.0, double high = 0.0)
{
    return {key, T::kCode, low, high, 0, 0, codes, readers, false, ignoreCase};
}
constexpr KvOptionSpec Text(const char* key, unsigned readers, bool prefix = false)
{
    return {key, T::kText, 0.0, 0.0, 0, 0, nullptr, readers, prefix, false};
}
constexpr KvOptionSpec File(const char* key, unsigned readers)
{
    return {key, T::kFile, 0.0, 0.0, 0, 0, nullptr, readers, false, false};
}

// The display white: "native" (any text that sorts at or after it without regard to case),
// 0 for D50, a colour temperature of the daylight and black-body emissions, or an XYZ
// white of three numbers (KvIsWhite: positive, a white's chromaticity). A temperature
// keeps to the window of every other white (kKvWhiteLeastKelvin to kKvWhiteMostKelvin):
// the same white given as XYZ or as "Kelvin" elsewhere is refused outside it.
bool IsDisplayWhite(const KvString& value);
// A display gamma no smaller than 1/5 (the mirror of the greatest, 5), 0 for the L* curve,
// or the whole code of a special curve: -1 to -5 and the even codes -6 to -22. A fraction
// is no code (the monitor step would round it to a neighbour).
constexpr double kLeastDisplayGamma = 0.2;
// The least white luminance (cd/m2) and brightness (%) a display is calibrated to.
constexpr double kLeastDisplayTarget = 10.0;
constexpr long kMostNegativeCurveCode = -22;
bool IsDisplayCurve(const KvString& value);
// A display's white luminance in cd/m2 or its brightness in percent: 0 (no target) or at
// least 10, the least the calibration aims at.
bool IsDisplayTarget(const KvString& value);
// "auto" (any case) or a percentage.
bool IsBypass(const KvString& value);
// A rendering code: 0..30, optionally with the flag 64.
bool IsRenderingText(const KvString& value);
// A compression code that has a method behind it (the others would give a transform that
// does nothing and a profile without a perceptual mapping).
bool IsCompressionMethod(const KvString& value);
// A black generation: a method name, a level (a number other than 0), a profile option naming a
// profile ("...Profile...") or an ICC file.
bool IsBlackGeneration(const KvString& value);
// Measurement correction passes: 1 to 16 whole numbers, each a set of correction bits.
bool IsCorrectionPasses(const KvString& value);
// A linearization method: a name of the set, a G7 or TR015 form, or a colour-difference code.
bool IsLinearizationType(const KvString& value);
// The last of the colour-difference modes the linearization's difference reads (0..33).
constexpr double kLastDifferenceMode = 33.0;
// A multi-colour generation: a method number 0..7 or an ICC profile file.
bool IsMultiColorGeneration(const KvString& value);
// The whole name of a colour type of data, spelt as KvColorType names it ("CMYK", "Lab";
// its readers compare "CMYK" and "RGB" as spelt): not a class of types, and no name
// inside a longer text.
bool IsColorTypeName(const KvString& value);
// The colour space of a separation's source colours: the name of a device type or of a
// CIE colour; a colour temperature, a spectrum or a density is no colour a device
// separates.
bool IsSourceSpaceName(const KvString& value);
// A light the measurements are adapted from or to: an illuminant's name, a colour
// temperature, an emission spectrum or the CIE colour of the light, whose white has a
// luminance above 0 and a white's chromaticity (KvIsWhite). A device colour or a
// reflectance is no light; "XYZ 1 100 1" is a green one. The text is read whole: a name
// is a whole word ("D65", not "D65x" or "D50.5"), the numbers of a type carry at most its
// one type name, and the only words after either are an observer, "2 Degrees" or
// "10 Degrees" (the adaptation reads "10 Degrees"; there is no other observer).
bool IsIllumination(const KvString& value);
// What IsIllumination finds wrong with a text (the word at fault), or empty.
KvString IlluminationFault(const KvString& value);
// The paper white of the correction session's white step: exactly three finite values of
// a Lab colour, after an optional "Lab" or "XYZ" (then read as XYZ), of a white the step
// takes (KvIsPaperWhiteAim: within the Lab range); a name, a fourth value or another
// type would be read as something else or dropped unread.
bool IsSessionWhite(const KvString& value);
// The colour space the session converts its measurements to: a colorimetric CIE colour
// type, no colour temperature and no spectrum of any kind (the session holds the colours
// of prints, not the light of a source; densities give no colour, and its own readers
// refuse a chart of them; a reflectance or transmittance made from Lab or XYZ is a
// spectrum nobody measured, which a saved chart then gives out as measured).
bool IsMeasuredSpaceName(const KvString& value);
// A channel order: "Auto" (any case) or a list of n channel numbers that holds each of 0
// to n - 1 once (the first n channels reordered); a repeated channel would copy one ink
// into two and lose another, a number of n or more would point past the list.
bool IsChannelOrder(const KvString& value);
// A paper white to rescale the measurements to: three numbers (XYZ, or Lab when the text
// holds "Lab") after an optional colour-type word, or a white's name; a white (KvIsWhite:
// X, Y and Z positive, a white's chromaticity).
bool IsWhiteTarget(const KvString& value);
// A 3 x 3 XYZ matrix, rows first: one with an inverse that keeps the D50 white a light the
// connection space holds (each of X, Y and Z 1 % of the white's to 1.99997). A singular
// matrix sends every colour onto a plane (a matrix of ones makes every colour grey, one of
// zeros black); a negated one makes the white black, a large one clips every light.
bool IsCorrectionMatrix(const KvString& value);
// The texts of an ink split, as their readers take them (QuillLinkTexts: "Auto" or the
// channel counts and pairs; records of six); a text of white space only is no list of them.
bool IsInkSplitChannels(const KvString& value);
bool IsInkSplitCurves(const KvString& value);
// What the reader of the curve records refuses in a text (the record and its number).
KvString InkSplitCurvesReason(const KvString& value);
// An exception-colour text as its reader reads it (every line one of its forms, every value
// a finite number within its range); a text of white space only is no list of them.
bool IsExceptionText(const KvString& value);
bool IsMeasurementScaling(const KvString& value);
// Chart text of a data set ("DCSData", "PCSData"): a text the chart reader reads, as the
// colours of a surface or of a display (the calculation reads it again for its kind).
KvString ChartTextReason(const KvString& value);
bool IsChartText(const KvString& value);
// The black-point correction bits: 1 the perceptual tables, 4 the saturation tables.
bool IsBlackPointCorrection(const KvString& value);
// The bits of "ClipOutValuesMode" some reader knows.
constexpr long kClipOutBits = 0x1 | 0x2 | 0x10 | 0x20 | 0x100;
bool IsClipOutMode(const KvString& value);
// The most pairs a channel's tone value increase curve holds.
constexpr int kMostTVIPairs = 1024;
// Pairs of numbers: an even count of them.
bool IsTVIPairs(const KvString& value);
bool IsProfileFormat(const KvString& value);
constexpr KvOptionSpec Composite(const char* key, unsigned readers, const char* form,
                                 bool (*check)(const KvString&))
{
    return {key, T::kText, 0.0, 0.0, 0, 0, form, readers, false, false, check, nullptr};
}
constexpr KvOptionSpec Composite(const char* key, unsigned readers, const char* form,
                                 bool (*check)(const KvString&),
                                 KvString (*reason)(const KvString&))
{
    return {key, T::kText, 0.0, 0.0, 0, 0, form, readers, false, false, check, reason};
}

// The colour-difference modes of the out-of-gamut search, as the mode reader spells them
// (exactly): the long and the short names, its four own words and "-1" (the builder's
// default), or a mode number 1 to 33.
constexpr const char* kColourDifferences =
    "-1|Auto|dE2000|CIECAM02|Perceptual|"
    "Delta-Auto|Delta-Raw|DeltaE-76|Delta-LCh|Delta-Luv|Delta-JCh|Delta-Jab|DeltaE-94|"
    "DeltaE-2000|DeltaE-DIN99|DeltaE-DIN99d|DeltaE-94-Kuehni|Delta-XYZ|Delta-ab|Delta-LC|"
    "Delta-Lh|Delta-L|Delta-C|Delta-H|Delta-Lcsh|Delta-OOGv1|Delta-Perceptual|"
    "Delta-Colorimetric|Delta-Saturation|Delta-Lcs|Delta-RGB|Delta-Density|Delta-CMC 1:1|"
    "Delta-CMC 2:1|Delta-Sort|Delta-Test|Metamerism (D65/A)|Delta-Lab-Weighted|"
    "Delta-ISO20654|"
    "Delta|dE76|dLCh|dLuv|dJCh|dJab|dE94|dE00|dE99|dE99d|dE94K|dXYZ|dab|dLC|dLh|dL|dC|dH|"
    "dLcsh|dOOGv1|dPerc|dCol|dSat|dLcs|dRGB|dDens|dCMC11|dCMC21|dSort|dTest|dMetam|dLabW|"
    "dISO20654";
bool IsColourDifference(const KvString& value);
constexpr KvOptionSpec Difference(const char* key, unsigned readers)
{
    return {key,
            T::kText,
            0.0,
            0.0,
            0,
            0,
            "a colour-difference name as the mode reader spells it (\"dE2000\", \"DeltaE-2000\", "
            "\"dE00\", \"Perceptual\", ...), a mode number from 1 to 33 or -1 for the default",
            readers,
            false,
            false,
            IsColourDifference};
}
// A table's grid: 0 for the size of the preset, else 2 points per channel or more (a grid
// of one point is no table; the builder would take the preset's size in its place).
bool IsGridSize(const KvString& value);
constexpr KvOptionSpec Grid(const char* key, double high, unsigned readers = A)
{
    return {key,
            T::kInteger,
            0,
            high,
            0,
            0,
            "grid sizes (0 for the preset's, else at least 2)",
            readers,
            false,
            false,
            IsGridSize};
}

const char* const kProfileTypes =
    "Printer|LinearizePrinter|MergePrinter|Monitor|Adaptation|ChromaCorrection|Correction|"
    "DeviceLink|DirectLink|OptimizeDeviceLink|OptimizeColors|NamedColors|MergeDeviceLink|"
    "InkLimitDeviceLink|TestchartColors|InkSplitDeviceLink|LinearizationDeviceLink|"
    "PreviewProfile|ColorSeparation|EditProfile";

// Every option. Ranges are those in which a value means something to its reader: a
// percentage 0..100, a grid a table can hold, a code of its set. A reader's own
// fallback for a value beyond them (a preset size below -3 read as 1) is no reason to
// accept such a value.
const KvOptionSpec kTable[] = {
    // --- the calculator's options, in the order of its key list ---
    // A preset: -3 to 3, and 4 the very large one. The reader takes a size below -3 for
    // the default and one above 4 for 4; neither is a preset of its own.
    Int("ProfileSize", -3, 4, A),
    Code("ProfileType", kProfileTypes, A, true),
    Text("ProfileInfo", A),
    Int("SaveProfilerInfo", 0, 1, A),
    Text("Copyright", A),
    Text("Creator", A),
    Text("Manufacturer", A),
    Int("Flags", 0, kWord, A),
    Text("Model", A),
    Int("Attributes0", 0, kWord, A),
    Int("Attributes1", 0, kWord, A),
    Int("SaveProfilerData", 0, 15, A),
    // A rendering code 0..30 (the ICC intents and the engine's own), optionally with the
    // out-of-gamut marking flag 64.
    {"Rendering", T::kInteger, 0, 94, 0, 0,
     "a rendering code: 0 to 30, or 64 to 94 (a code with the out-of-gamut marking flag 64)", A,
     false, false, IsRenderingText},
    // The black point, optionally with (or replaced by) the word of its search mode. Its
    // reader limits finite values to 0..100 itself.
    // Per channel a percentage: a black point, and the channel limits of an ink-limit link.
    // The separation rows (black point, totals, black and multi-colour generation) are read
    // by the device links too: a link builds the separation of its destination.
    List("InkMax", 0, 100, 1, kChannels, P | L | I | S | K,
         "Auto|Lock|BalanceCMY|AutoCMY|EqualCMY|Profile|AdobeBPC|AutoProfile"),
    // Every kind: the output clipping of any kind's tables holds them to it.
    Num("InkTotal", 0, kMaxTotal, A, "Lock"),
    // The black-point search holds its total to 100..400: a change beyond 300 either way,
    // or a least total above 400, means nothing more.
    Num("AdjustInkTotal", -300, 300, P | L | S),
    Num("InkTotalMinimum", 0, 400, P | L | S),
    List("InkLimitChannel", 0, 100, 1, kChannels, I | N | S),
    // Multiples of a curve's mean step: a least slope above 1 or a greatest below 1 can
    // only be met by a curve that leaves its range.
    Num("LinearizationMinSlope", 0, 1, N),
    Num("LinearizationMaxSlope", 1, 1e6, N),
    Num("LinearizationSmoothing", 0, 100, N),
    Num("LinearizationReduceGrayLimit", 0, 100, N),
    Int("InkLimitRGB", 0, 1, I),
    // "clip" the clipping limiter; the default "0" scales the inks.
    Code("InkLimitMode", "clip", I, false, 0, 0),
    Composite("LinearizationType", N,
              "\"Curves\", \"Density\", \"ISO20654\", a G7 or TR015 method or a colour-"
              "difference code from 0 to 33",
              IsLinearizationType),
    List("LinearizationTVI", -100, 100, 1, kChannels, N),
    List("LinearizationTVI25", -100, 100, 1, kChannels, N),
    List("LinearizationTVI75", -100, 100, 1, kChannels, N),
    // A channel's own tone value increase curve: pairs of a tone and its increase in
    // percent (at least two pairs, at most 1024), read by the curve's parser: the first and
    // the last increase 0, tones and aims rising within 0..100 %.
    {"LinearizationTVIChannel", T::kNumbers, -100, 100, 4, 2 * kMostTVIPairs,
     "pairs of a tone and its increase (2 to 1024 pairs of numbers from -100 to 100, the first "
     "and the last increase 0, tones and aims rising within 0 to 100)",
     N, true, false, IsTVIPairs, QuillTVIPairsProblem},
    // A method, a level, or a profile.
    Composite("BlackGeneration", P | L | S | K,
              "a black-generation method, a level from -100 to 100 other than 0, a profile "
              "option or an ICC file",
              IsBlackGeneration),
    Num("BlackStart", 0, 100, P | L | S | K),
    Num("BlackWidth", 0, 100, P | L | S | K),
    Num("BrightenerCorrection", 0, 1, A),
    Composite("MeasurementCorrection", A, "1 to 16 whole numbers from 0 to 4294967295",
              IsCorrectionPasses),
    Composite("WhiteXYZCorrection", A,
              "three numbers of a white with positive X, Y and Z and a chromaticity within 0.02 "
              "in CIE 1960 u, v of the black-body whites from 1500 K to 25000 K (XYZ, or Lab "
              "when the text holds \"Lab\", after "
              "an optional type name) or the name of a white",
              IsWhiteTarget),
    // The scaling of a standard, named by its number inside the text ("ISO 13655",
    // "15339-1"): its readers know no other.
    Composite("MeasurementScaling", A,
              "a text naming the scaling of ISO 13655 or ISO 15339 (containing 13655 or 15339)",
              IsMeasurementScaling),
    // Fractions of each channel's range. The output limits reach a little beyond it: the
    // profiling dialog sends a highlight limit below 0 and a shadow limit above 1 for
    // the mode whose radio button asks for it (down to -1, up to 2).
    List("ClipMinInValues", 0, 1, 1, kChannels, A),
    List("ClipMaxInValues", 0, 1, 1, kChannels, A),
    List("ClipMinOutValues", -1, 2, 1, kChannels, A),
    List("ClipMaxOutValues", -1, 2, 1, kChannels, A),
    // Compression methods: the codes of 0..30 that have a method.
    {"PerceptualCompression", T::kInteger, 0, 30, 0, 0, "compression methods", P | L, false, false,
     IsCompressionMethod},
    {"PerceptualCompression2", T::kInteger, 0, 30, 0, 0, "compression methods", P | L, false, false,
     IsCompressionMethod},
    Int("PerceptualChromaCompression", -100, 100, P | L),
    Int("ChromaCompression", -100, 100, P | L | C),
    Num("PerceptualCompressionMergeFactor", 0, 100, P | L),
    {"SaturationCompression", T::kInteger, 0, 30, 0, 0, "compression methods", P | L, false, false,
     IsCompressionMethod},
    {"SaturationCompression2", T::kInteger, 0, 30, 0, 0, "compression methods", P | L, false, false,
     IsCompressionMethod},
    Int("SaturationChromaCompression", -100, 100, P | L),
    Num("SaturationCompressionMergeFactor", 0, 100, P | L),
    Difference("OOGMethod", P | L | K),
    Difference("OOGMethod1", P),
    Difference("OOGMethod2", P),
    Grid("GridA2B0", 255),
    Grid("GridA2B1", 255),
    Grid("GridA2B2", 255),
    // Tables from the three connection-space channels: 129 points per channel (2.1 million
    // nodes) is the most a calculation finishes in the time and memory a user waits for.
    Grid("GridB2A0", 129),
    Grid("GridB2A1", 129),
    Grid("GridB2A2", 129),
    Grid("GridGamut", 129),
    // 1 an ink covers what lies below it, 0 it mixes subtractively (the reader knows no
    // other mode).
    Int("MixInkMode", 0, 1, P | L | K),
    Num("MixInkOpacity", 0, 100, P | L | K),
    // The ink tone models: 0 automatic, 1 Lab, 2 square root of XYZ, 3 Yule-Nielsen,
    // 4 Lcs, 5 the measured ramp.
    Int("MixInkCurveType", 0, 5, P | L | K),
    Num("MixInkCurveCorrection", -100, 100, P | L | K),
    // The option word of a spot colour: 0 the workflow's own, 1 to 5 the conversions the
    // spot-colour optimizer tells apart.
    Int("MixInkConversion", 0, 5, L),
    Int("MixInkOptimize", 0, 1, L),
    // 0 the ink-mixing method, 1 the workflow method (the reader tells only 0 from the
    // rest).
    Int("MergeMethod", 0, 1, L),
    // The adaptation methods its readers know, compared without regard to case; any
    // other name was read as the default method.
    Code("AdaptationType", "Auto|CIECAM02|Bradford|CAT02|LMS|von Kries|Wrong von Kries", A, true),
    Text("ColorSpaceXYZMatrix", A),
    Composite("SrcIllumination", A,
              "a light: an illuminant's name (\"D65\", \"A\", \"F11\", ...), a colour "
              "temperature (\"Kelvin 6500\" or \"6500 Kelvin\"), an emission spectrum or the "
              "CIE colour of a white with a luminance above 0 and a chromaticity within 0.02 in "
              "CIE 1960 u, v of the black-body whites from 1500 K to 25000 K, optionally "
              "followed by \"2 Degrees\" or "
              "\"10 Degrees\"",
              IsIllumination, IlluminationFault),
    Composite("DstIllumination", A,
              "a light: an illuminant's name (\"D65\", \"A\", \"F11\", ...), a colour "
              "temperature (\"Kelvin 6500\" or \"6500 Kelvin\"), an emission spectrum or the "
              "CIE colour of a white with a luminance above 0 and a chromaticity within 0.02 in "
              "CIE 1960 u, v of the black-body whites from 1500 K to 25000 K, optionally "
              "followed by \"2 Degrees\" or "
              "\"10 Degrees\"",
              IsIllumination, IlluminationFault),
    // The source profile: read by the links, the display, the edit, the named colours
    // optimised and the preview; a printer's road names it through a black generation only.
    File("SrcProfile", M | L | N | C | K | S),
    // The destination profile: read by the links and the named colours optimised, and by
    // the separations of the printer and separation kinds as the black generation
    // "Profile" and the black point of "InkMax" name it.
    File("DstProfile", P | L | N | K | S),
    // The destination's own link after a device link's destination: read by the links.
    File("Dst2DstProfile", L),
    // The abstract step between a link's source and destination, and the link an
    // "OptimizeDeviceLink" corrects: read by the links.
    File("AbstProfile", L),
    // The reference profile: read by the printer kinds, the merged link, the linearization
    // link, and the named colours and test chart it gives colours.
    File("RefProfile", P | L | N | K),
    File("Src2DstProfile", L),
    // The gamut compression method 13 maps onto: read by the printer's tables.
    File("RefGamutProfile", P),
    // 0 the quality the grid suggests, else quality 4 - q: 5 gives -1 (no tables baked),
    // which every larger value would give as well.
    Int("DLQuality", -6, 5, L),
    Int("DLType", 0, 18, L),
    Num("DLOptimizationLimit", 0, 1000, L),
    // Both stored as "OOGMethod", and checked by its row.
    Text("DLOptimizationMode", L),
    Num("OptimizationLimit", 0, 1000, L | K),
    Text("OptimizationMode", L),
    Int("DLExceptions", 0, kWord, L),
    Int("Exceptions", 0, kWord, P),
    Composite("DLExceptionList", L,
              "an exception-colour text: lines \"Spot\" and a colour, \"Range CMYK\" and two "
              "corners, \"TAC Min\" and \"Max\" or \"GridSize\", every value a finite number "
              "within its range",
              IsExceptionText),
    Int("DLOptimizeExceptions", 0, kWord, L),
    Num("DLExceptionRange", 0, 100, L),
    Num("DLReplaceCMY", 0, 100, L),
    Num("DLAddBlack", 0, 100, L),
    Num("DLAddCMY", 0, 100, L),
    File("DLMergeProfile", L),
    Int("DLApplyInkSave", 0, 1, L),
    Composite("DLBypassBlack", L, "\"auto\" or a number from 0 to 100", IsBypass),
    Num("DLOptimizeInkRange", 0, 100, L),
    Num("DLOptimizeInkRangeClipping", 0, 100, L),
    // 2 and 4 are the profile versions the writer makes; 0 keeps the profile's own.
    {"ProfileFormat", T::kInteger, 0, 4, 0, 0, "a profile version: 0 (the profile's own), 2 or 4",
     A, false, false, IsProfileFormat},
    Composite("DCSData", A, "chart text of the device set", IsChartText, ChartTextReason),
    Composite("PCSData", A, "chart text of the measured set", IsChartText, ChartTextReason),
    Composite("DCSDataType", A, "the name of a colour type (\"CMYK\", \"RGB\", \"6CLR\", ...)",
              IsColorTypeName),
    Composite("InkSplitChannels", I,
              "\"Auto\", or the source and destination channel counts (1 to 15) followed by "
              "pairs of a source and a destination channel",
              IsInkSplitChannels),
    Composite("InkSplitCurves", I,
              "records of a source and a destination channel (0 to 14) and four values, each "
              "a number from 0 to 100 or \"Auto\": a dark start below the dark maximum, and a "
              "light end below twice the light maximum",
              IsInkSplitCurves, InkSplitCurvesReason),
    Int("InkSplitLinearization", 0, 1, I),
    Int("ColorSeparationLinearization", 0, 1, S),
    // The default "0" calibrates to the option targets.
    Code("MntrMode", "Test|Init|Profile|Auto", M, false, 0, 0),
    // A display gamma from 1/5 to 5 (beyond 5 mid grey turns black, below 1/5 white), 0 for
    // the L* curve, or a negative code of a special curve.
    {"MntrCurve", T::kNumber, kMostNegativeCurveCode, 5, 0, 0,
     "a display gamma from 0.2 to 5, 0 or a curve code (a whole number from -1 to -5, or an "
     "even one from -6 to -22)",
     M, false, false, IsDisplayCurve},
    // "native", a colour temperature of the daylight and black-body tables or an XYZ white.
    Composite("MntrWhite", M,
              "\"native\" or 0 (the display's own white), a colour temperature from 1500 to 25000 "
              "kelvin or an XYZ "
              "white of three positive values (X Y Z) with a chromaticity within 0.02 in CIE "
              "1960 u, v of the black-body whites from 1500 K to 25000 K",
              IsDisplayWhite),
    // The calibration's targets stop at 10 cd/m2 and at 10 %: less would be calibrated to
    // that floor, not to what was asked. 0 asks for no target.
    {"MntrLuminance", T::kNumber, 0, 10000, 0, 0,
     "a white luminance from 10 to 10000 cd/m2, or 0 for no luminance target", M, false, false,
     IsDisplayTarget},
    // A percentage of the full white; 0 asks for none (as an absent "MntrLuminance" does).
    {"MntrBrightness", T::kInteger, 0, 100, 0, 0,
     "a whole percentage of the display's full white from 10 to 100, or 0 for no brightness "
     "target (the full white, or the \"MntrLuminance\" asked for)",
     M, false, false, IsDisplayTarget},
    List("MntrBlackXYZ", 0, 100, 3, 3, M),
    // The display a display profile is written for; any other kind reads it only to choose
    // the display's profile of a profile option holding "MonitorProfile".
    Int("MntrID", 0, 255, M),
    // Bit 0 embeds the source profile (a printer's reference gamut), bit 1 the
    // destination profile; no reader knows another bit. Read by the printer's tables and
    // the links that join profiles.
    Int("SaveProfiles", 0, 3, P | L),
    Text("Description", A),
    Text("ProfilerVersion", A),
    Composite("SrcSpace", I | S,
              "the name of a colour type of device colours (\"CMYK\", \"RGB\", ...) or of CIE "
              "colours a profile header names (\"XYZ\", \"Lab\", \"Luv\", \"Yxy\")",
              IsSourceSpaceName),
    Num("MultiColorStart", -1, 100, P | L | S),
    Num("PreservePrimaries", -1, 100, P | L | S),
    Int("CalcProfileStatistic", 0, 1, A),
    // The input curve kind: 0 the hard, 1 the soft, 2 the smooth clip (no reader knows
    // another code).
    Int("ClipInValuesMode", 0, 2, A),
    // Bits of the output curves: 1 soft, 2 smooth, 0x10 first point 0, 0x20 last point 1,
    // 0x100 the floor on the tables with the paper end unclipped; no reader knows another.
    {"ClipOutValuesMode", T::kInteger, 0, kClipOutBits, 0, 0,
     "output clip bits (1 soft, 2 smooth, 16 first point 0, 32 last point 1, 256 floor on "
     "the tables; any sum of them)",
     A, false, false, IsClipOutMode},
    // Acts only where its half is missing and there is a profile to compute it through:
    // beside given device values, or without "RefProfile", the data are written as they are.
    {"CalculateDCSMode", T::kInteger, 0, 2, 0, 0,
     "device values of colours given alone, through \"RefProfile\": 0 none, 1 its inverse "
     "table, 2 the spot-colour optimiser; without \"RefProfile\" or beside given device "
     "values the data are written as they are",
     K, false, false},
    Num("ClipAbsTolerance", 0, 1000, K),
    Num("ClipRelTolerance", 0, 1000, K),
    // The optimiser mixes at most 1, 2 or 3 inks; any larger count of the channels a data
    // set holds leaves the count free, as 0 does.
    {"MaxChannels", T::kInteger, 0, kChannels, 0, 0,
     "inks the spot-colour optimiser may mix: 1 to 3, or 0 and any count above 3 for no limit", K,
     false, false},
    Composite("MultiColorGeneration", P | L | S, "a method from 0 to 7 or an ICC profile file",
              IsMultiColorGeneration),
    Int("MultiColorInkSplitting", 0, 1, P | L | S),
    // A switch: 1 smooths the table (the reader knows no amount). A named-colour profile has
    // no table; a link (and a correction's matrix) has 'A2B0' alone.
    Int("SmoothA2B0", 0, 1, P | M | L | I | N | C | S),
    Int("SmoothA2B1", 0, 1, P | M | C | S),
    Int("SmoothA2B2", 0, 1, P | M | C | S),
    Int("SmoothB2A0", 0, 1, P | M | C | S),
    Int("SmoothB2A1", 0, 1, P | M | C | S),
    Int("SmoothB2A2", 0, 1, P | M | C | S),
    // Edits of a table: 1 its input curves, 2 its output curves, 4 its grid.
    Int("A2B0EditMode", 0, 7, C),
    Int("A2B1EditMode", 0, 7, C),
    Int("A2B2EditMode", 0, 7, C),
    Int("B2A0EditMode", 0, 7, C),
    Int("B2A1EditMode", 0, 7, C),
    Int("B2A2EditMode", 0, 7, C),
    // Bit 0 corrects the perceptual tables, bit 2 the saturation tables; no reader knows
    // another bit.
    {"BPCCorrection", T::kInteger, 0, 5, 0, 0,
     "black-point corrections (0 none, 1 perceptual, 4 saturation, 5 both)", A, false, false,
     IsBlackPointCorrection},
    Int("PreferBlackTAC", 0, 1, P | L | S),
    Int("CorrectionOptions", 0, kWord, C),
    Num("CorrectionTemperature", -3000, 20000, C),
    Num("CorrectionGreenPurple", -1000, 1000, C),
    Num("CorrectionRedHue", -360, 360, C),
    Num("CorrectionRedChroma", -100, 1000, C),
    Num("CorrectionGreenHue", -360, 360, C),
    Num("CorrectionGreenChroma", -100, 1000, C),
    Num("CorrectionBlueHue", -360, 360, C),
    Num("CorrectionBlueChroma", -100, 1000, C),
    // The chart generator makes at most 50000 patches (more is its error 3, after the
    // data are read); 0 sets no bound.
    Int("MinPatchCount", 0, 50000, K),
    Int("MaxPatchCount", 0, 50000, K),
    // The print order; empty keeps the generated one.
    Code("Order", "Random|Strips", K, true),
    Int("StripLength", 1, 10000, K),
    // Every kind that writes device channels places black by it.
    Composite("ChannelOrder", A,
              "\"Auto\" or a list of n channel numbers holding each of 0 to n - 1 once",
              IsChannelOrder),
    // --- read by the calculator though its setter does not know them ---
    Num("MeasurementCompression", 0, 100, A),
    Int("MntrFormat", 0, 2, M),
    Int("InkSplitPreserveChannels", 0, 1, I),
    // The modes of the chroma scaling, and the spaces it scales chroma in (type names,
    // compared without regard to case as the type reader does).
    Int("ChromaCompressionMode", 0, 3, C),
    Code("ChromaCompressionSpace", "HLS|HSV|LCh|LCh-uv|Lab|Lcs|Luv|Lcsh", C, true),
    // Nine numbers, rows first. A factor beyond 100 sends the white past any light a
    // profile's connection space holds.
    {"CorrectionXYZMatrix", T::kNumbers, -100, 100, 9, 9,
     "9 numbers from -100 to 100 (a 3 x 3 XYZ matrix, rows first) of a matrix that has an "
     "inverse and keeps the D50 white a light the connection space holds (X, Y and Z each "
     "at least 1 % of the white's and at most 1.99997)",
     C, false, false, IsCorrectionMatrix},
    // The colorants of the device channels a profile writes in its colorant tables: the
    // source side of a printer and of a link, the destination side of a link and of a
    // separation.
    Text("ChannelInfo", P | L | N, true),
    Text("DstChannelInfo", L | I | N | S, true),
    // --- the engine settings ---
    Num("OOGLimit", 0, 1000, G),
    List("OOGColor", 0, 255, 3, 3, G),
    Difference("OOGMethod", G),
    Num("CustomRendering1MergeAbsoluteRelative", 0, 1, G),
    Num("CustomRendering1ScaleLuminance", 0, 100, G),
    // The first density-mode name the value begins with (the spectral conversion's names).
    Text("DensityMode", G),
    // --- the options of a transform handle ---
    Int("ReplaceMode", 0, 255, kOptTrafo),
    // Colours and a tolerance, read by the replacement rule reader.
    Text("ReplaceSpot", kOptTrafo),
    Text("ReplaceGradient", kOptTrafo),
    Text("WhiteBase", kOptTrafo),
    Text("Observer", kOptTrafo),
    // --- the correction session's step settings (the session checks them) ---
    Code("AveragingMode", "Auto|Arithmetic|Median|Weighted", kOptSession),
    Code("RedundancyMode", "Auto|Arithmetic|Median|Weighted", kOptSession),
    // Switches, as the steps read them: a number other than 0 or "true" switches on.
    Code("RedundancyRemove", "0|1|true|false", kOptSession, true),
    Code("CorrectErrors", "0|1|true|false", kOptSession, true),
    Code("CorrectOverprint", "0|1|true|false", kOptSession, true),
    Num("SmoothAmount", 0, 100, kOptSession),
    Num("SmoothProtectLights", 0, 100, kOptSession),
    Num("BrightenerAmount", 0, 100, kOptSession),
    Code("BlackOverprintMode", "Gray|Neutral|Perfect", kOptSession, false, 0, 0),
    // The tone value step's modes, by name and in their case as the step takes them.
    Code("ToneValueMode", "Profile|G7|Manual|TR015|ISO20654", kOptSession),
    // The text KvCorrectionWriteToMemory gives.
    Code("Format", "CGATS|CxF", kOptSession, true),
    Composite("WhiteColor", kOptSession,
              "three finite values of a Lab colour, after an optional \"Lab\" or \"XYZ\" (then "
              "XYZ values), of a white within the Lab range (L* above 0): positive X, Y and Z "
              "and a chromaticity within 0.02 in CIE 1960 u, v of the black-body whites from "
              "1500 K to 25000 K",
              IsSessionWhite),
    Composite("ColorSpacePCS", kOptSession,
              "the name of a CIE colour type such as \"Lab\", \"XYZ\" or \"LCh\"; not "
              "Kelvin, Yu'v', XYZN or a spectral type (Remission, Transmission, Emission, "
              "Density)",
              IsMeasuredSpaceName),
    // --- the lines of an exception-colour text ---
    // The grid of the link the exceptions are placed on (0 its default of 11): a table
    // holds at most 255 points per channel, and a grid of one point is none.
    Grid("GridSize", 255, X),
};

constexpr int kCount = static_cast<int>(sizeof(kTable) / sizeof(kTable[0]));

KvString Trimmed(const KvString& text)
{
    long first = 0, last = text.length();
    while (first < last && std::strchr(" \t\r\n", text[first]) != nullptr && text[first] != 0)
        ++first;
    while (last > first && std::strchr(" \t\r\n", text[last - 1]) != nullptr && text[last - 1] != 0)
        --last;
    return text.substr(first, last - first);
}

// The words of a text at white space.
void Words(const KvString& text, KvArray<KvString>& words)
{
    words.Clear();
    const char* s = text.c_str();
    const long n = text.length();
    long i = 0;
    while (i < n)
    {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        const long start = i;
        while (i < n && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
        if (i > start) words.AddBack(text.substr(start, i - start));
    }
}

bool IsWholeNumberText(const KvString& text)
{
    const KvString t = Trimmed(text);
    long i = 0;
    if (i < t.length() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.length()) return false;
    for (; i < t.length(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return t.length() <= 20;
}

bool InRange(const KvOptionSpec& row, double v)
{
    return std::isfinite(v) && v >= row.low && v <= row.high;
}

// Whether value is one of the '|'-separated texts of codes.
bool IsWord(const char* codes, const KvString& value, bool ignoreCase = true)
{
    const char* p = codes;
    while (*p != 0)
    {
        const char* end = std::strchr(p, '|');
        const long n = end != nullptr ? end - p : static_cast<long>(std::strlen(p));
        const KvString code(p, n);
        if (ignoreCase ? value.cmpIgnoreCase(code) == 0 : value == code) return true;
        p += n;
        if (*p == '|') ++p;
    }
    return false;
}

// One number of a row: a decimal number and nothing else (no word, no nan or inf).
bool ReadNumber(const KvString& word, double& value)
{
    return KvReadNumberWord(word, value) && std::isfinite(value);
}

bool IsColorTypeName(const KvString& value)
{
    const unsigned long type = KvColorType::GetType(value);
    return type != 0 && KvColorType::GetDim(type) > 0 && KvColorType::GetName(type) == value;
}

bool IsSourceSpaceName(const KvString& value)
{
    if (!IsColorTypeName(value)) return false;
    const unsigned long type = KvColorType::GetType(value);
    if (KvColorType::IsDeviceSpace(type)) return true;
    // A CIE type is a source only with a colour-space signature of a profile: a polar or
    // appearance type (LCh, JCh, Jab, Lcs) was written into the link's header as if it were
    // one, or failed late on values out of range.
    for (const unsigned long cie : {KvSig("XYZ "), KvSig("Lab "), KvSig("Luv "), KvSig("Yxy ")})
        if (type == cie) return true;
    return false;
}

KvString IlluminationFault(const KvString& value)
{
    KvArray<KvString> words;
    Words(value, words);
    int n = words.GetCount();
    if (n == 0) return KvString();
    // The observer: the last two words, "2 Degrees" or "10 Degrees".
    if (words[n - 1] == "Degrees")
    {
        if (n < 2 || (words[n - 2] != "2" && words[n - 2] != "10"))
            return KvString::printf("\"%s Degrees\" is no observer (2 Degrees or 10 Degrees)",
                                    KvEchoText(n < 2 ? "" : words[n - 2], 40).c_str());
        n -= 2;
    }
    if (n == 0) return "an observer without a light";
    const bool named = !KvIsNumberText(words[0]) && KvColorType::GetType(words[0]) == 0;
    if (named)
    {
        if (!KvIsLightName(words[0]))
            return KvString::printf("\"%s\" is no light's name (D40 .. D99, D50UV .., A, F1 .. "
                                    "F12, Equal)",
                                    KvEchoText(words[0], 60).c_str());
        if (n > 1)
            return KvString::printf("\"%s\" after the light's name is no observer (2 Degrees "
                                    "or 10 Degrees)",
                                    KvEchoText(words[1], 60).c_str());
        return KvString();
    }
    // Numbers and at most one colour-type name, the whole word.
    bool typed = false;
    for (int i = 0; i < n; ++i)
    {
        if (KvIsNumberText(words[i])) continue;
        const unsigned long type = KvColorType::GetType(words[i]);
        if (!typed && type != 0 && KvColorType::GetName(type).cmpIgnoreCase(words[i]) == 0)
        {
            typed = true;
            continue;
        }
        return KvString::printf("the word \"%s\" is neither a number nor the colour's type "
                                "name nor an observer (2 Degrees or 10 Degrees)",
                                KvEchoText(words[i], 60).c_str());
    }
    return KvString();
}

bool IsIllumination(const KvString& value)
{
    if (!IlluminationFault(value).isEmpty()) return false;
    try
    {
        const KvVector light = KvString2KvColor(KvSig("emis"), value, true);
        const unsigned long type = light.GetType();
        if (light.GetDim() == 0 || !KvColorType::IsCIESpace(type) ||
            (KvColorType::IsDensityColorSpace(type) && type != KvSig("emis")))
            return false;
        // No more numbers than the type takes (the observer's aside): the rest would be
        // dropped unread.
        KvArray<KvString> words;
        Words(value, words);
        int numbers = 0;
        for (int i = 0; i < words.GetCount(); ++i)
            if (KvIsNumberText(words[i]) &&
                !(i + 1 < words.GetCount() && words[i + 1] == "Degrees"))
                ++numbers;
        const bool named = !KvIsNumberText(words[0]) && KvColorType::GetType(words[0]) == 0;
        if (numbers > (named ? 0 : KvColorType::GetDim(type))) return false;
        return KvIsWhite(light);
    }
    catch (const KvError&)
    {
        return false;
    }
}

bool IsSessionWhite(const KvString& value)
{
    KvArray<KvString> words;
    Words(value, words);
    const int first = words.GetCount() > 0 && (words[0] == "Lab" || words[0] == "XYZ") ? 1 : 0;
    if (words.GetCount() - first != 3) return false;
    // Finite numbers a colour value holds ("nan", "inf" or 1e999 reached the colour reader,
    // whose refusal named neither the option nor the text).
    for (int i = first; i < words.GetCount(); ++i)
    {
        if (!KvIsNumberText(words[i])) return false;
        const double v = KvWordToDouble(words[i].c_str());
        if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
    }
    try
    {
        // The white step's own test: a setting it refuses is not stored.
        return KvIsPaperWhiteAim(KvString2KvColor(KvSig("Lab "), value, true));
    }
    catch (const KvError&)
    {
        return false;
    }
}

bool IsMeasuredSpaceName(const KvString& value)
{
    const unsigned long type = KvColorTypeWord(value);
    // Yu'v' and normalised XYZ have no fields the chart readers map: a chart saved of them
    // read back as device values alone, every measurement lost.
    return KvColorType::IsCIESpace(type) && !KvColorType::IsSpectralSpace(type) &&
           type != KvSig("kelv") && type != KvSig("Yuv ") && type != KvSig("XYZN");
}

bool IsChannelOrder(const KvString& value)
{
    if (Trimmed(value).cmpIgnoreCase("Auto") == 0) return true;
    KvArray<KvString> words;
    Words(value, words);
    const int n = words.GetCount();
    if (n < 1 || n > kChannels) return false;
    bool seen[kChannels] = {};
    for (int i = 0; i < n; ++i)
    {
        if (!IsWholeNumberText(words[i])) return false;
        const double c = words[i].atof();
        if (c < 0.0 || c >= n || seen[static_cast<int>(c)]) return false;
        seen[static_cast<int>(c)] = true;
    }
    return true;
}

bool IsWhiteTarget(const KvString& value)
{
    const bool lab = value.find("Lab") >= 0;
    KvArray<KvString> words;
    Words(value, words);
    int numbers = 0;
    for (int i = 0; i < words.GetCount(); ++i)
        if (KvIsNumberText(words[i])) ++numbers;
    // Three numbers, or none for a named white: a fourth would be dropped unread, and so
    // would a word that is neither a number nor the type's name ("junk", "--5").
    if (numbers != 3 && numbers != 0) return false;
    if (!KvColorTextFault(value, 3).isEmpty()) return false;
    KvVector white;
    try
    {
        white = KvString2KvColor(lab ? 'Lab ' : 'XYZ ', value, true);
        if (white.GetDim() != 3) return false;
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(white[i])) return false;
        if (lab) white = KvCIEConversion('XYZ ', white);
    }
    catch (const KvError&)
    {
        return false;
    }
    return KvIsWhite(white);
}

bool IsCorrectionMatrix(const KvString& value)
{
    KvArray<KvString> words;
    Words(value, words);
    if (words.GetCount() != 9) return false;
    double m[3][3];
    for (int i = 0; i < 9; ++i)
        if (!ReadNumber(words[i], m[i / 3][i % 3])) return false;
    // The D50 white (Y 1) after the matrix: a light the connection space holds, each of X,
    // Y and Z at least 1 % of the white's own (below, the white is black or loses a whole
    // component) and at most the space's largest value, 1.99997 (above, every light clips
    // to one colour: a factor of 2.5 took white, grey and dark colours all to 200 200 200).
    static constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};
    constexpr double kLeastPart = 0.01;
    constexpr double kLargestXYZ = 1.99997;
    for (int r = 0; r < 3; ++r)
    {
        const double v = m[r][0] * kWhite[0] + m[r][1] * kWhite[1] + m[r][2] * kWhite[2];
        if (!(v >= kLeastPart * kWhite[r] && v <= kLargestXYZ)) return false;
    }
    // An inverse: the determinant against the product of the rows' lengths (1 for a
    // rotation, 0 for rows in one plane), so that the scale of the matrix does not count.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double scale = 1.0;
    for (int r = 0; r < 3; ++r)
        scale *= std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
    constexpr double kLeastSine = 1e-6;
    return scale > 0.0 && std::fabs(det) > kLeastSine * scale;
}

bool IsInkSplitChannels(const KvString& value)
{
    if (value == "Auto") return true;
    KvArray<KvString> words;
    Words(value, words);
    if (words.GetCount() == 0) return false;
    try
    {
        QuillParseInkSplitChannels(value);
    }
    catch (const KvError&)
    {
        return false;
    }
    return true;
}

bool IsInkSplitCurves(const KvString& value)
{
    KvArray<KvString> words;
    Words(value, words);
    if (words.GetCount() == 0) return false;
    try
    {
        QuillParseInkSplitCurves(value);
    }
    catch (const KvError&)
    {
        return false;
    }
    return true;
}

KvString InkSplitCurvesReason(const KvString& value)
{
    try
    {
        QuillParseInkSplitCurves(value);
    }
    catch (const KvError& e)
    {
        return e.GetMessage() != nullptr ? KvString(e.GetMessage()) : KvString();
    }
    return KvString();
}

bool IsMeasurementScaling(const KvString& value)
{
    return value.find("13655") >= 0 || value.find("15339") >= 0;
}

bool IsBlackPointCorrection(const KvString& value)
{
    return (Trimmed(value).atol() & ~5L) == 0;
}

bool IsClipOutMode(const KvString& value)
{
    return (Trimmed(value).atol() & ~kClipOutBits) == 0;
}

bool IsTVIPairs(const KvString& value)
{
    return QuillTVIPairsProblem(value).isEmpty();
}

bool IsProfileFormat(const KvString& value)
{
    const long format = Trimmed(value).atol();
    return format == 0 || format == 2 || format == 4;
}

bool IsExceptionText(const KvString& value)
{
    if (Trimmed(value).isEmpty()) return false;
    try
    {
        KvColorException::CheckExceptionColors(value);
    }
    catch (const KvError&)
    {
        return false;
    }
    return true;
}

bool IsDisplayCurve(const KvString& value)
{
    double v = 0.0;
    if (!ReadNumber(Trimmed(value), v)) return false;
    if (v >= 0.0) return v == 0.0 || v >= kLeastDisplayGamma;
    // A code is one whole number of the list: -1 to -5, and the even codes -6 to -22.
    if (v != std::floor(v)) return false;
    const long code = static_cast<long>(v);
    return (code >= -5 && code <= -1) ||
           (code >= kMostNegativeCurveCode && code <= -6 && code % 2 == 0);
}

bool IsDisplayTarget(const KvString& value)
{
    double v = 0.0;
    return ReadNumber(Trimmed(value), v) && (v == 0.0 || v >= kLeastDisplayTarget);
}

bool IsDisplayWhite(const KvString& value)
{
    if (value.cmpIgnoreCase("native") == 0) return true;
    const KvVector v = KvDisplayWhiteNumbers(value);
    if (v.GetDim() == 0) return false;
    if (v.GetDim() == 1)
        return v[0] == 0.0 || (v[0] >= kKvWhiteLeastKelvin && v[0] <= kKvWhiteMostKelvin);
    // An XYZ white is three numbers: a fourth would be dropped unread.
    if (v.GetDim() != 3 || v[0] <= 0.0 || v[1] <= 0.0 || v[2] <= 0.0) return false;
    // A white a display can show: its chromaticity near the black-body whites (KvIsWhite);
    // "0 100 0" or "1000 100 1000" would calibrate one primary only.
    const double sum = v[0] + v[1] + v[2];
    return KvIsWhiteChromaticity(v[0] / sum, v[1] / sum);
}

bool IsColourDifference(const KvString& value)
{
    constexpr double kFirstMode = 1.0, kLastMode = 33.0;
    return IsWord(kColourDifferences, value, false) ||
           (IsWholeNumberText(value) && Trimmed(value).atof() >= kFirstMode &&
            Trimmed(value).atof() <= kLastMode);
}

bool IsGridSize(const KvString& value)
{
    return Trimmed(value).atol() != 1;
}

bool IsRenderingText(const KvString& value)
{
    const long code = Trimmed(value).atol() & ~64L;
    return code >= 0 && code <= 30;
}

bool IsCompressionMethod(const KvString& value)
{
    // 3 to 8, 18 and 20 name no compression method.
    static const int kMethods[] = {0,  1,  2,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                   19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    const long code = Trimmed(value).atol();
    for (const int m : kMethods)
        if (code == m) return true;
    return false;
}

bool IsICCFileName(const KvString& value)
{
    const KvString t = Trimmed(value);
    if (t.length() < 5) return false;
    const KvString ext = t.substr(t.length() - 4);
    return ext.cmpIgnoreCase(".icc") == 0 || ext.cmpIgnoreCase(".icm") == 0;
}

// "Profile" (the destination profile) or the exact key of a profile option.
bool IsProfileOptionName(const KvString& text)
{
    if (text == "Profile") return true;
    if (text.find("Profile") < 0) return false;
    for (const KvOptionSpec& row : kTable)
        if (row.type == T::kFile && !row.prefix && text == row.key) return true;
    return false;
}

bool IsBlackGeneration(const KvString& value)
{
    static const char* const kMethods =
        "Auto|UCR|GCR|GCR2|GCRMax|UCRSmooth|GCRSmooth|GCR2Smooth|GCRMaxSmooth|MinK|MaxK|MuchK|LinK";
    const KvString t = Trimmed(value);
    double v = 0.0;
    // A level of 0 is none: the separation would fall back to a level of its own.
    return IsWord(kMethods, t) || (ReadNumber(t, v) && v != 0.0 && std::fabs(v) <= 100.0) ||
           IsProfileOptionName(t) || IsICCFileName(t);
}

bool IsCorrectionPasses(const KvString& value)
{
    KvArray<KvString> words;
    Words(value, words);
    if (words.GetCount() < 1 || words.GetCount() > 16) return false;
    for (int i = 0; i < words.GetCount(); ++i)
    {
        if (!IsWholeNumberText(words[i])) return false;
        const double v = words[i].atof();
        if (v < 0.0 || v > kWord) return false;
    }
    return true;
}

bool IsLinearizationType(const KvString& value)
{
    const KvString t = Trimmed(value);
    if (IsWord("Curves|Density|ISO20654", t, false)) return true;
    // The grey-balance methods: each form its reader tells apart, nothing around them.
    for (const char* method : {"G7", "TR015"})
        for (const char* form : {"", "-GrayBalance", "-GrayBalance+NPDC", "-NPDC-Target"})
            if (t == KvString(method) + form) return true;
    return IsWholeNumberText(t) && t.atof() >= 0.0 && t.atof() <= kLastDifferenceMode;
}

KvString ChartTextReason(const KvString& value)
{
    try
    {
        KvColorChart chart;
        chart.ReadFromString(value, 0, KvDataRole::ByType);
        return KvString();
    }
    catch (const KvError& surface)
    {
        try
        {
            KvColorChart chart;
            chart.ReadFromString(value, 0, KvDataRole::Light);
            return KvString();
        }
        catch (const KvError&)
        {
        }
        return surface.GetMessage() != nullptr && surface.GetMessage()[0] != 0
                   ? KvString(surface.GetMessage())
                   : KvString("the chart reader reads no chart from it");
    }
}

bool IsChartText(const KvString& value)
{
    return ChartTextReason(value).isEmpty();
}

bool IsMultiColorGeneration(const KvString& value)
{
    const KvString t = Trimmed(value);
    if (IsICCFileName(t)) return true;
    return IsWholeNumberText(t) && t.atof() >= 0.0 && t.atof() <= 7.0;
}

bool IsBypass(const KvString& value)
{
    double v = 0.0;
    return value.cmpIgnoreCase("auto") == 0 || (ReadNumber(value, v) && v >= 0.0 && v <= 100.0);
}

[[noreturn]] void Refuse(const KvString& message)
{
    throw KvError(3, message.c_str(), "KvOptionTable", __LINE__);
}

const KvOptionSpec& Row(const char* key, unsigned readers)
{
    const KvOptionSpec* row = KvFindOptionSpec(key, readers);
    if (row == nullptr) Refuse(KvString::printf("%s: no such option", key));
    return *row;
}

} // namespace

const KvOptionSpec* KvGetOptionTable(int* count)
{
    if (count != nullptr) *count = kCount;
    return kTable;
}

const KvOptionSpec* KvFindOptionSpec(const KvString& key, unsigned readers)
{
    for (const KvOptionSpec& row : kTable)
    {
        if ((row.readers & readers) == 0) continue;
        if (!row.prefix)
        {
            if (key == row.key) return &row;
            continue;
        }
        // A family: the text and a channel index 0..35.
        const long n = static_cast<long>(std::strlen(row.key));
        const long digits = key.length() - n;
        if (digits < 1 || digits > 2 || key.substr(0, n) != row.key) continue;
        bool number = true;
        for (long i = n; i < key.length(); ++i)
            number = number && key[i] >= '0' && key[i] <= '9';
        if (number && key.substr(n).atol() < kChannels) return &row;
    }
    return nullptr;
}

KvString KvDescribeOption(const KvOptionSpec& row)
{
    switch (row.type)
    {
    case T::kInteger:
        // A description that lists every value itself ("a profile version: ...") is whole.
        if (row.check != nullptr && std::strncmp(row.codes, "a ", 2) == 0) return row.codes;
        if (row.check != nullptr)
            return KvString::printf("one of the %s from %.15g to %.15g", row.codes, row.low,
                                    row.high);
        if (row.codes != nullptr)
            return KvString::printf("a whole number from %.15g to %.15g (%s)", row.low, row.high,
                                    row.codes);
        return KvString::printf("a whole number from %.15g to %.15g", row.low, row.high);
    case T::kNumber:
        if (row.check != nullptr) return row.codes;
        return row.codes != nullptr
                   ? KvString::printf("a number from %.15g to %.15g, optionally followed by \"%s\"",
                                      row.low, row.high, row.codes)
                   : KvString::printf("a number from %.15g to %.15g", row.low, row.high);
    case T::kNumbers:
        if (row.check != nullptr) return row.codes;
        if (row.codes != nullptr)
            return KvString::printf("%d to %d numbers from %.15g to %.15g, optionally with one of "
                                    "\"%s\"",
                                    row.minCount, row.maxCount, row.low, row.high, row.codes);
        return row.minCount == row.maxCount
                   ? KvString::printf("%d numbers from %.15g to %.15g", row.minCount, row.low,
                                      row.high)
                   : KvString::printf("%d to %d numbers from %.15g to %.15g", row.minCount,
                                      row.maxCount, row.low, row.high);
    case T::kCode:
    {
        KvString text = "one of \"";
        for (const char* p = row.codes; *p != 0; ++p)
            text += *p == '|' ? KvString("\", \"") : KvString(p, 1);
        text += "\"";
        if (row.low == row.high)
            text += KvString::printf(" or %.15g", row.low);
        else if (row.low < row.high)
            text += KvString::printf(" or a whole number from %.15g to %.15g", row.low, row.high);
        return text;
    }
    case T::kText:
        if (row.check != nullptr) return row.codes;
        break;
    case T::kFile:
        break;
    }
    return "any text";
}

KvVector KvDisplayWhiteNumbers(const KvString& value)
{
    KvArray<KvString> words;
    Words(value, words);
    KvVector v(words.GetCount());
    for (int i = 0; i < words.GetCount(); ++i)
        if (!ReadNumber(words[i], v[i])) return KvVector();
    return v;
}

long KvCheckOption(const KvOptionSpec& row, const KvString& value, KvString* message)
{
    if (value.isEmpty()) return 0;
    bool ok = true;
    switch (row.type)
    {
    case T::kInteger:
        ok = IsWholeNumberText(value) && InRange(row, Trimmed(value).atof()) &&
             (row.check == nullptr || row.check(value));
        break;
    case T::kNumber:
    case T::kNumbers:
    {
        KvArray<KvString> words;
        Words(value, words);
        // A trailing word of the row's set ("Lock") goes with the numbers (a row with a
        // check describes its form in codes instead).
        const bool word = words.GetCount() > 0 && row.codes != nullptr && row.check == nullptr &&
                          IsWord(row.codes, words[words.GetCount() - 1]);
        const int count = words.GetCount() - (word ? 1 : 0);
        if (row.type == T::kNumber)
            ok = count == 1;
        else
            ok = (count >= row.minCount && count <= row.maxCount) || (word && count == 0);
        for (int i = 0; ok && i < count; ++i)
        {
            double v = 0.0;
            // A list is read number by number at white space: a decimal comma would
            // end the number there.
            ok = (row.type == T::kNumber || words[i].find(",") < 0) && ReadNumber(words[i], v) &&
                 InRange(row, v);
        }
        // A number with holes in its range (a display gamma), or numbers that must hold
        // together (a matrix with an inverse).
        if (ok && row.check != nullptr) ok = row.check(value);
        break;
    }
    case T::kCode:
        ok = IsWord(row.codes, value, row.ignoreCase) ||
             (row.low <= row.high && IsWholeNumberText(value) &&
              InRange(row, Trimmed(value).atof()));
        break;
    case T::kText:
        ok = row.check == nullptr || row.check(value);
        break;
    case T::kFile:
        break;
    }
    if (ok) return 0;
    if (message != nullptr)
    {
        *message = KvString::printf("%s: \"%s\" is not %s", row.key, KvEchoText(value).c_str(),
                                    KvDescribeOption(row).c_str());
        const KvString why = row.reason != nullptr ? row.reason(value) : KvString();
        if (!why.isEmpty()) *message += KvString("; ") + why;
    }
    return 3;
}

long KvCheckOption(const KvString& key, const KvString& value, KvString* message, unsigned readers)
{
    const KvOptionSpec* row = KvFindOptionSpec(key, readers);
    if (row == nullptr) return 0;
    const long result = KvCheckOption(*row, value, message);
    // A family's row names the member that was given ("LinearizationTVIChannel2").
    if (result != 0 && message != nullptr && row->prefix && key != row->key &&
        message->find(row->key) == 0)
        *message = key + message->substr(static_cast<long>(std::strlen(row->key)));
    return result;
}

long KvCheckOption(const char* key, double value, KvString* message, unsigned readers)
{
    const KvOptionSpec& row = Row(key, readers);
    if (std::isfinite(value) && InRange(row, value) &&
        (row.type != T::kInteger || value == std::floor(value)))
        return 0;
    if (message != nullptr)
        *message = KvString::printf("%s: %s is not %s", row.key,
                                    KvRefusedNumberText(value, row.low, row.high).c_str(),
                                    KvDescribeOption(row).c_str());
    return 3;
}

namespace
{
// Refuses (3, naming the key and its range) an empty value, a value the row does not
// allow, or a row of another kind than the typed reader asked for.
void RequireKind(const KvOptionSpec& row, const KvString& value, decltype(row.type) kind)
{
    KvString message;
    if (value.isEmpty() || row.type != kind || KvCheckOption(row, value, &message) != 0)
        Refuse(!message.isEmpty()
                   ? message
                   : KvString::printf("%s: \"%s\" is not %s", row.key, KvEchoText(value).c_str(),
                                      KvDescribeOption(row).c_str()));
}
} // namespace

long KvOptionInteger(const KvOptionSpec& row, const KvString& value)
{
    RequireKind(row, value, T::kInteger);
    return Trimmed(value).atol();
}

double KvOptionNumber(const KvOptionSpec& row, const KvString& value)
{
    RequireKind(row, value, T::kNumber);
    KvArray<KvString> words;
    Words(value, words);
    return words[0].atof();
}

KvVector KvOptionNumbers(const KvOptionSpec& row, const KvString& value)
{
    RequireKind(row, value, T::kNumbers);
    KvArray<KvString> words;
    Words(value, words);
    const int count = words.GetCount() - (row.codes != nullptr && row.check == nullptr &&
                                                  IsWord(row.codes, words[words.GetCount() - 1])
                                              ? 1
                                              : 0);
    KvVector v(count);
    for (int i = 0; i < count; ++i)
        v[i] = words[i].atof();
    return v;
}

unsigned long KvColorTypeWord(const KvString& value)
{
    const KvString word = Trimmed(value);
    const unsigned long type = KvColorType::GetType(word);
    return type != 0 && KvColorType::GetName(type).cmpIgnoreCase(word) == 0 ? type : 0;
}

long KvOptionInteger(const char* key, const KvString& value, unsigned readers)
{
    return KvOptionInteger(Row(key, readers), value);
}

double KvOptionNumber(const char* key, const KvString& value, unsigned readers)
{
    return KvOptionNumber(Row(key, readers), value);
}

KvVector KvOptionNumbers(const char* key, const KvString& value, unsigned readers)
{
    return KvOptionNumbers(Row(key, readers), value);
}

// --- relations between rows ------------------------------------------------------------------

namespace
{

using Lookup = KvOptionValueOf;

// The numbers of a stored value (a trailing word of the row skipped); empty for an empty
// or refused text (the rows' own check answers those).
KvVector Numbers(const char* key, Lookup value, const void* context)
{
    const KvString text = value(key, context);
    const KvOptionSpec* row = KvFindOptionSpec(key);
    if (text.isEmpty() || row == nullptr || KvCheckOption(*row, text, nullptr) != 0)
        return KvVector();
    KvArray<KvString> words;
    Words(text, words);
    KvVector v(words.GetCount());
    int n = 0;
    for (int i = 0; i < words.GetCount(); ++i)
        if (KvIsNumberText(words[i])) v[n++] = words[i].atof();
    v.SetDim(n);
    return v;
}

// Value i of a per-channel list: a short list repeats its last value; an empty one gives
// fallback.
double Channel(const KvVector& v, int i, double fallback)
{
    if (v.GetDim() == 0) return fallback;
    return v[i < v.GetDim() ? i : v.GetDim() - 1];
}

// A clipping range per channel (fractions of the channel's range): each minimum below its
// maximum, an open end at 0 or 1. A minimum at or above its maximum makes the channel a
// constant; so does a range wholly outside 0..1 (a maximum at or below 0 clips every
// value to nothing, a minimum at or above 1 every value to the full channel), although the
// row takes -1..2 for a margin on either side.
bool MinBelowMax(const char* minKey, const char* maxKey, Lookup value, const void* context,
                 KvString& message)
{
    const KvVector lo = Numbers(minKey, value, context);
    const KvVector hi = Numbers(maxKey, value, context);
    const int n = lo.GetDim() > hi.GetDim() ? lo.GetDim() : hi.GetDim();
    // The message names the options the caller set, not a default the other one stands for.
    const bool minSet = lo.GetDim() > 0, maxSet = hi.GetDim() > 0;
    const KvString keys = minSet && maxSet ? KvString::printf("%s and %s", minKey, maxKey)
                          : minSet         ? KvString(minKey)
                                           : KvString(maxKey);
    for (int i = 0; i < n; ++i)
    {
        const double a = Channel(lo, i, 0.0), b = Channel(hi, i, 1.0);
        if (a < b && b > 0.0 && a < 1.0) continue;
        const KvString channel = KvColorType::ChannelText(0, i);
        if (!minSet && b <= 0.0)
            message = KvString::printf("%s: a maximum of %g for %s would switch the channel "
                                       "off (every value clipped to nothing); a clip keeps a "
                                       "range of the channel, above its minimum of 0",
                                       keys.c_str(), b, channel.c_str());
        else if (a < b)
            message = KvString::printf("%s: %s keeps no part of the range 0 to 1 "
                                       "(minimum %g, maximum %g; fractions of the range, "
                                       "minimum 0 and maximum 1 when not given)",
                                       keys.c_str(), channel.c_str(), a, b);
        else
            message =
                KvString::printf("%s: %s has a minimum of %g at or above its "
                                 "maximum of %g (fractions of the range, maximum 1 when not given)",
                                 keys.c_str(), channel.c_str(), a, b);
        return false;
    }
    return true;
}

// Output limits beyond the range cut and fill: with the hard and the soft clipping curves
// a minimum below 0 sends every value below its size to the paper, a maximum above 1 every
// value above 2 minus it to the solid (the smooth curve alone, "ClipOutValuesMode" bit 1
// without bit 0, bends them instead). A channel whose cut reaches its fill keeps no tone
// between paper and solid: every colour of its tables would print as paper or solid.
bool OutputClipKeepsTones(Lookup value, const void* context, KvString& message)
{
    const KvVector lo = Numbers("ClipMinOutValues", value, context);
    const KvVector hi = Numbers("ClipMaxOutValues", value, context);
    const KvVector modes = Numbers("ClipOutValuesMode", value, context);
    const long mode = modes.GetDim() > 0 ? static_cast<long>(modes[0]) : 0;
    if ((mode & 2) != 0 && (mode & 1) == 0) return true;
    const int n = lo.GetDim() > hi.GetDim() ? lo.GetDim() : hi.GetDim();
    for (int i = 0; i < n; ++i)
    {
        const double a = Channel(lo, i, 0.0), b = Channel(hi, i, 1.0);
        const double cut = a < 0.0 ? -a : 0.0, fill = b > 1.0 ? 2.0 - b : 1.0;
        if (cut < fill) continue;
        message = KvString::printf("ClipMinOutValues and ClipMaxOutValues: %s keeps no "
                                   "tone between paper and solid (minimum %g cuts every value "
                                   "below %g to the paper, maximum %g fills every value above "
                                   "%g to the solid; fractions of the range)",
                                   KvColorType::ChannelText(0, i).c_str(), a, cut, b, fill);
        return false;
    }
    return true;
}

// A linearization link keeps the paper at 0 (no ink stays no ink): a least output above 0
// lifts every channel's paper end to it, unless the clip keeps the curve's first point at 0
// ("ClipOutValuesMode" 0x10, or 0x100: the paper end stays unclipped). The two cannot both
// hold, so the pair is refused before any work.
bool MinimumOutputKeepsPaper(Lookup value, const void* context, KvString& message)
{
    const KvVector lo = Numbers("ClipMinOutValues", value, context);
    const KvVector modes = Numbers("ClipOutValuesMode", value, context);
    const long mode = modes.GetDim() > 0 ? static_cast<long>(modes[0]) : 0;
    // RGB data, as the option states them or as the data given are typed: the least output
    // is not the paper end, and the link takes no output clip at all (its tone aims are
    // ink); no mode would help.
    const KvString text = Trimmed(value(kOptionChannelSpace, context));
    const unsigned long space = KvIsNumberText(text) ? std::strtoul(text.c_str(), nullptr, 10) : 0;
    const bool rgb =
        Kvstricmp(value("DCSDataType", context).c_str(), "RGB") == 0 || space == 'RGB ';
    if (!rgb && (mode & (0x10 | 0x100)) != 0) return true;
    for (int i = 0; i < lo.GetDim(); ++i)
    {
        if (!(lo[i] > 0.0)) continue;
        if (rgb)
        {
            message = KvString::printf(
                "\"ClipMinOutValues\" %s: a linearization link of "
                "RGB data takes no output clip",
                KvEchoText(Trimmed(value("ClipMinOutValues", context)), 100).c_str());
            return false;
        }
        message = KvString::printf("ClipMinOutValues and ProfileType LinearizationDeviceLink: "
                                   "the least output %g of %s lifts the paper (no ink) to "
                                   "%g %%, while a linearization keeps the paper at 0 (keep the "
                                   "paper end with \"ClipOutValuesMode\" 0x10 or 0x100)",
                                   lo[i], KvColorType::ChannelText(0, i).c_str(), lo[i] * 100.0);
        return false;
    }
    return true;
}

// A channel's least output ("ClipMinOutValues", a fraction; a short list repeats its last
// value) above its limit ("InkLimitChannel", percent; channels past the list take its
// largest) leaves no ink that keeps both: every inked value would lie at or over the floor
// and under the limit. A limit of 0 keeps the channel unused, which a paper end kept at 0
// ("ClipOutValuesMode" 0x10 or 0x100) allows under any floor.
bool MinimumOutputWithinChannelLimits(Lookup value, const void* context, KvString& message)
{
    const KvVector lo = Numbers("ClipMinOutValues", value, context);
    const KvVector limits = Numbers("InkLimitChannel", value, context);
    if (lo.GetDim() == 0 || limits.GetDim() == 0) return true;
    const KvVector modes = Numbers("ClipOutValuesMode", value, context);
    const long mode = modes.GetDim() > 0 ? static_cast<long>(modes[0]) : 0;
    const bool paperKept = (mode & (0x10 | 0x100)) != 0;
    const int n = lo.GetDim() > limits.GetDim() ? lo.GetDim() : limits.GetDim();
    for (int i = 0; i < n; ++i)
    {
        const double floor = Channel(lo, i, 0.0) * 100.0;
        const double limit = i < limits.GetDim() ? limits[i] : limits.Max();
        if (!(floor > limit) || (paperKept && limit <= 0.0)) continue;
        message = KvString::printf("ClipMinOutValues and InkLimitChannel: the least output %g "
                                   "of %s (%g %%) lies above its limit %g %%, so no ink of "
                                   "the channel keeps both",
                                   Channel(lo, i, 0.0), KvColorType::ChannelText(0, i).c_str(),
                                   floor, limit);
        return false;
    }
    return true;
}

// A printer profile is held to follow its data: input curves that cut more than a small
// margin off either end of a channel's range (every value below the minimum read as the
// minimum, every value above the maximum as the maximum) move every patch printed there
// away from what was measured. A press chart (1617 patches) clipped 5 % at both ends of
// all four inks lies 3.27 apart from its data on average, beyond the 3.0 the profile is
// held to; within 3 % (0.02 holds inputs below 2 % at 2 %) the tables still follow it.
constexpr double kMostPrinterInputClip = 0.03;

bool PrinterInputClipKeepsData(Lookup value, const void* context, KvString& message)
{
    const KvVector lo = Numbers("ClipMinInValues", value, context);
    const KvVector hi = Numbers("ClipMaxInValues", value, context);
    const int n = lo.GetDim() > hi.GetDim() ? lo.GetDim() : hi.GetDim();
    for (int i = 0; i < n; ++i)
    {
        const double a = Channel(lo, i, 0.0), b = Channel(hi, i, 1.0);
        // (A maximum of 0.97 is 0.03 off the top, not 0.03 and a rounding error.)
        if (a <= kMostPrinterInputClip + 1e-12 && 1.0 - b <= kMostPrinterInputClip + 1e-12)
            continue;
        message =
            KvString::printf("ClipMinInValues and ClipMaxInValues: %s is clipped "
                             "to %g .. %g, and a printer profile's input curves may cut "
                             "at most %g off either end (fractions of the range), or its "
                             "tables no longer follow the data",
                             KvColorType::ChannelText(0, i).c_str(), a, b, kMostPrinterInputClip);
        return false;
    }
    return true;
}

// A separation keeps channel limits below 100 only through its linearization, which it
// builds for four inks or more (where the data's channels are known).
bool SeparationKeepsChannelLimits(Lookup value, const void* context, KvString& message)
{
    const KvVector limits = Numbers("InkLimitChannel", value, context);
    if (limits.GetDim() == 0 || limits.Min() >= 100.0) return true;
    const KvString count = Trimmed(value(kOptionChannelCount, context));
    const bool inks = !KvIsNumberText(count) || count.atol() >= 4;
    if (inks && Trimmed(value("ColorSeparationLinearization", context)).atol() != 0) return true;
    message = KvString::printf(
        "InkLimitChannel and ColorSeparationLinearization: \"%s\" limits channel %d to "
        "%g %%, but a separation or preview profile keeps channel limits only through its "
        "linearization (\"ColorSeparationLinearization\" 1%s)",
        KvEchoText(Trimmed(value("InkLimitChannel", context)), 100).c_str(), limits.MinIndex() + 1,
        limits.Min(), inks ? "" : ", with data of four inks or more");
    return false;
}

// Slopes of a linearization curve both held at 1 leave the curve straight: a tone value
// increase asked for on top could never be met.
bool SlopesLeaveRoomForTones(Lookup value, const void* context, KvString& message)
{
    const KvVector least = Numbers("LinearizationMinSlope", value, context);
    const KvVector most = Numbers("LinearizationMaxSlope", value, context);
    if (least.GetDim() == 0 || most.GetDim() == 0 || least[0] < most[0]) return true;
    const char* aim = nullptr;
    for (const char* key : {"LinearizationTVI", "LinearizationTVI25", "LinearizationTVI75"})
    {
        const KvVector v = Numbers(key, value, context);
        for (int i = 0; aim == nullptr && i < v.GetDim(); ++i)
            if (v[i] != 0.0) aim = key;
    }
    KvString channel;
    for (int c = 0; aim == nullptr && c < 8; ++c)
    {
        channel = KvString::printf("LinearizationTVIChannel%d", c);
        if (!Trimmed(value(channel.c_str(), context)).isEmpty()) aim = channel.c_str();
    }
    if (aim == nullptr) return true;
    message = KvString::printf("LinearizationMinSlope and LinearizationMaxSlope: both %g hold "
                               "the curves straight, and %s asks for a tone value increase "
                               "they cannot make",
                               least[0], aim);
    return false;
}

// The total ink (a number above 0; 0 chooses one) at least the largest channel limit: below
// it a single solid could not be printed and a printer's tables fold onto garbage.
bool TotalAboveChannels(Lookup value, const void* context, KvString& message)
{
    const KvVector total = Numbers("InkTotal", value, context);
    if (total.GetDim() == 0 || total[0] <= 0.0) return true;
    const KvVector limits = Numbers("InkLimitChannel", value, context);
    const double largest = limits.GetDim() > 0 ? limits.Max() : 100.0;
    if (total[0] >= largest) return true;
    message = KvString::printf("InkTotal: %g is below the largest channel limit of %g "
                               "(InkLimitChannel, 100 when not given)",
                               total[0], largest);
    return false;
}

// A linearization link's output clip holds its tables to "InkTotal" too. Its curves print
// each channel's ramp up to the channel's limit ("InkLimitChannel", below a "ClipMaxOutValues"):
// a total below the sum of those bends the ramps off their tone-value aims, so the pair is
// refused before any work. Without an output clip the link reads no total.
bool LinearizationClipKeepsTotal(Lookup value, const void* context, KvString& message)
{
    const KvVector total = Numbers("InkTotal", value, context);
    if (total.GetDim() == 0 || total[0] <= 0.0) return true;
    const KvVector lo = Numbers("ClipMinOutValues", value, context);
    const KvVector hi = Numbers("ClipMaxOutValues", value, context);
    if (lo.GetDim() == 0 && hi.GetDim() == 0) return true;
    const KvVector limits = Numbers("InkLimitChannel", value, context);
    const KvString count = Trimmed(value(kOptionChannelCount, context));
    long channels = KvIsNumberText(count) ? count.atol() : 0;
    if (channels < 1) channels = limits.GetDim() > 0 ? limits.GetDim() : 4;
    double reach = 0.0;
    for (int c = 0; c < channels; ++c)
        reach += std::clamp(std::min(Channel(limits, c, 100.0), 100.0 * Channel(hi, c, 1.0)), 0.0,
                            100.0);
    if (total[0] >= reach) return true;
    message = KvString::printf("%s and InkTotal: a linearization link's output clip holds it to "
                               "the total of %g, below the %g its %ld channels print at their "
                               "limits (InkLimitChannel and ClipMaxOutValues, 100 %% each when "
                               "not given): the total would bend the curves off their tone-value "
                               "aims",
                               lo.GetDim() > 0 ? "ClipMinOutValues" : "ClipMaxOutValues", total[0],
                               reach, channels);
    return false;
}

// The total ink the black-point search takes when no "InkTotal" is given, and the most
// and least total it moves a total to ("AdjustInkTotal").
constexpr double kSearchTotal = 400.0;
constexpr double kLeastAdjustedTotal = 100.0;
// The black-point search lowers a total above this one to it, no lower.
constexpr double kSearchKeptTotal = 300.0;

// A channel order lists no more channels than the device data hold (where the caller of the
// check knows them, kOptionChannelCount): an order of four channels on three-channel data
// would move an ink onto a channel the data do not have.
bool OrderFitsChannels(Lookup value, const void* context, KvString& message)
{
    const KvString order = Trimmed(value("ChannelOrder", context));
    const KvOptionSpec* row = KvFindOptionSpec("ChannelOrder");
    if (order.isEmpty() || order.cmpIgnoreCase("Auto") == 0 || row == nullptr ||
        KvCheckOption(*row, order, nullptr) != 0)
        return true;
    const KvString count = Trimmed(value(kOptionChannelCount, context));
    const long channels = KvIsNumberText(count) ? count.atol() : 0;
    KvArray<KvString> words;
    Words(order, words);
    if (channels < 1 || words.GetCount() <= channels) return true;
    message = KvString::printf("ChannelOrder: \"%s\" orders %d channels; the device data "
                               "hold %ld",
                               KvEchoText(order).c_str(), words.GetCount(), channels);
    return false;
}

// The least total of the black-point search at most the total ink in effect when the work
// starts (the stored "InkTotal", or the search's own 400): the search holds a least total
// above it to the total, so it would never be reached. A total of 0 or less has the
// search choose one from the black point; no least total is known to be above it then.
bool MinimumWithinTotal(Lookup value, const void* context, KvString& message)
{
    const KvVector minimum = Numbers("InkTotalMinimum", value, context);
    if (minimum.GetDim() == 0) return true;
    const KvVector total = Numbers("InkTotal", value, context);
    const double inEffect = total.GetDim() > 0 ? total[0] : kSearchTotal;
    if (inEffect <= 0.0) return true;
    if (minimum[0] > inEffect)
    {
        message = KvString::printf("InkTotalMinimum: a least total of %g is above the total ink "
                                   "of %g (InkTotal, %g when not given)",
                                   minimum[0], inEffect, kSearchTotal);
        return false;
    }
    // The search moves the total it reaches by "AdjustInkTotal", within 100 to 400, after
    // its floor: the least total must fit the lowest total the search may reach, moved.
    // It lowers the total to the least total, and a total above 300 to 300 no lower.
    const KvVector adjust = Numbers("AdjustInkTotal", value, context);
    if (adjust.GetDim() == 0 || adjust[0] == 0.0) return true;
    const double lowest =
        std::max(std::min(inEffect, minimum[0]), std::min(inEffect, kSearchKeptTotal));
    const double moved = std::clamp(lowest + adjust[0], kLeastAdjustedTotal, kSearchTotal);
    if (minimum[0] <= moved) return true;
    message = KvString::printf("InkTotalMinimum: a least total of %g is above the total ink of "
                               "%g that AdjustInkTotal %g leaves of %g, the least total the "
                               "black-point search may reach (InkTotal %g, %g when not given; "
                               "the moved total stays within %g to %g)",
                               minimum[0], moved, adjust[0], lowest, inEffect, kSearchTotal,
                               kLeastAdjustedTotal, kSearchTotal);
    return false;
}

// The least output of every channel ("ClipMinOutValues", fractions of the channel's range)
// fits the total ink: the printer's tables put at least that much of every ink in every
// colour, so a sum above the total leaves no colour within it (every output the minimum,
// the paper a dark grey). The channels are those of the device data where the caller of
// the check knows them (kOptionChannelCount), else as many as the list has values. Outputs
// that are no inks have nothing to add up: the RGB values of an ink-limit link on RGB
// ("InkLimitRGB", rgbLink: the check is the ink-limit link's), or of 'RGB ' device data
// (kOptionChannelSpace), whose floors hold the inks below, not above.
bool MinimumOutputWithinTotal(Lookup value, const void* context, KvString& message,
                              bool rgbLink = false)
{
    const KvVector lo = Numbers("ClipMinOutValues", value, context);
    const KvVector total = Numbers("InkTotal", value, context);
    if (lo.GetDim() == 0 || total.GetDim() == 0 || total[0] <= 0.0) return true;
    if (rgbLink)
    {
        const KvVector rgb = Numbers("InkLimitRGB", value, context);
        if (rgb.GetDim() > 0 && rgb[0] != 0.0) return true;
    }
    const KvString space = Trimmed(value(kOptionChannelSpace, context));
    if (KvIsNumberText(space) && std::strtoul(space.c_str(), nullptr, 10) == 'RGB ') return true;
    const KvString count = Trimmed(value(kOptionChannelCount, context));
    const long channels = KvIsNumberText(count) ? count.atol() : 0;
    const int n = channels >= 1 && channels <= kChannels ? static_cast<int>(channels) : lo.GetDim();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += std::max(0.0, Channel(lo, i, 0.0)) * 100.0;
    if (sum <= total[0]) return true;
    message = KvString::printf("ClipMinOutValues and InkTotal: the least outputs of %d channels "
                               "add up to %g %%, above the total ink of %g %% (fractions of the "
                               "range; a short list repeats its last value)",
                               n, sum, total[0]);
    return false;
}

// The greatest outputs of every channel ("ClipMaxOutValues", fractions of the channel's
// range) reach the least total ink ("InkTotalMinimum"): the printer's tables hold every ink
// at most at its greatest output, so a sum below the least total leaves the black-point
// search no colour at that total (four channels at 0.25 reach 100 %, never 300 %). The
// channels are counted as for the least outputs above.
bool MaximumOutputReachesMinimum(Lookup value, const void* context, KvString& message)
{
    const KvVector hi = Numbers("ClipMaxOutValues", value, context);
    const KvVector minimum = Numbers("InkTotalMinimum", value, context);
    if (hi.GetDim() == 0 || minimum.GetDim() == 0 || minimum[0] <= 0.0) return true;
    const KvString count = Trimmed(value(kOptionChannelCount, context));
    const long channels = KvIsNumberText(count) ? count.atol() : 0;
    const int n = channels >= 1 && channels <= kChannels ? static_cast<int>(channels) : hi.GetDim();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += std::clamp(Channel(hi, i, 1.0), 0.0, 1.0) * 100.0;
    if (sum >= minimum[0]) return true;
    message = KvString::printf("ClipMaxOutValues and InkTotalMinimum: the greatest outputs of %d "
                               "channels add up to %g %%, below the least total ink of %g %% "
                               "(fractions of the range; a short list repeats its last value)",
                               n, sum, minimum[0]);
    return false;
}

// The black point asked for ("InkMax", percent per channel) within what the greatest outputs
// let through ("ClipMaxOutValues", fractions of the channel's range): the printer's tables
// clip every ink to its greatest output, so a black point with more of some ink can never
// be reached (the total ink of that black point neither). Channels beyond the black
// point's list are not asked for; a short list of greatest outputs repeats its last value.
bool BlackPointWithinMaximumOutput(Lookup value, const void* context, KvString& message)
{
    const KvVector black = Numbers("InkMax", value, context);
    const KvVector hi = Numbers("ClipMaxOutValues", value, context);
    if (black.GetDim() == 0 || hi.GetDim() == 0) return true;
    for (int i = 0; i < black.GetDim(); ++i)
    {
        const double most = std::clamp(Channel(hi, i, 1.0), 0.0, 1.0) * 100.0;
        if (black[i] <= most + 1e-9) continue;
        message = KvString::printf("InkMax and ClipMaxOutValues: %s of the black point "
                                   "asks for %g %%, above the greatest output of %g %% that "
                                   "ClipMaxOutValues lets through (fractions of the range; a "
                                   "short list repeats its last value)",
                                   KvColorType::ChannelText(0, i).c_str(), black[i], most);
        return false;
    }
    return true;
}

// A test chart's least patch count at most its greatest (0: no greatest): the generator
// would make the least count and pass the bound.
bool FewestBelowMost(Lookup value, const void* context, KvString& message)
{
    const KvVector fewest = Numbers("MinPatchCount", value, context);
    const KvVector most = Numbers("MaxPatchCount", value, context);
    if (fewest.GetDim() == 0 || most.GetDim() == 0 || most[0] <= 0.0 || fewest[0] <= most[0])
        return true;
    message = KvString::printf("MinPatchCount and MaxPatchCount: at least %g patches are more "
                               "than the most of %g",
                               fewest[0], most[0]);
    return false;
}

// The least ink an ink-limit link can carry: one step of an 8-bit device value, 100/255 %.
// With every channel's limit, or the total, below it every colour of an image comes out as
// paper: the link leaves no usable ink.
constexpr double kLeastInk = 100.0 / 255.0;

// The channel limits alone: every kind that limits its channels by them (an ink-limit
// link, a linearization link, a separation's linearization) would give paper for every
// colour.
// Every channel an ink split's curve record names is a destination channel of the split
// (an automatic split reads no records). Texts the rows refuse are left to their own check.
bool SplitCurvesWithinChannels(Lookup value, const void* context, KvString& message)
{
    const KvString channels = value("InkSplitChannels", context);
    const KvString curves = value("InkSplitCurves", context);
    if (channels == "Auto" || !IsInkSplitChannels(channels) || !IsInkSplitCurves(curves))
        return true;
    const QuillInkSplitChannels split = QuillParseInkSplitChannels(channels);
    const std::vector<QuillInkSplitCurve> records = QuillParseInkSplitCurves(curves);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const int channel = std::max(records[i].src, records[i].dst);
        if (channel < split.dst) continue;
        message =
            KvString::printf("\"InkSplitCurves\" record %s (the record %d) names "
                             "channel %d, but \"InkSplitChannels\" \"%s\" gives the "
                             "split %d destination channels (0 to %d)",
                             QuillInkSplitCurveText(curves, i).c_str(), static_cast<int>(i) + 1,
                             channel, KvEchoText(channels, 100).c_str(), split.dst, split.dst - 1);
        return false;
    }
    return true;
}

bool ChannelLimitsLeaveInk(Lookup value, const void* context, KvString& message)
{
    const KvVector limits = Numbers("InkLimitChannel", value, context);
    if (limits.GetDim() > 0 && limits.Max() < kLeastInk)
    {
        message = KvString::printf("InkLimitChannel: limits of at most %g %% leave no ink (some "
                                   "channel needs at least %.4g %%, one step of an 8-bit value)",
                                   limits.Max(), kLeastInk);
        return false;
    }
    return true;
}

bool LeavesUsableInk(Lookup value, const void* context, KvString& message)
{
    if (!ChannelLimitsLeaveInk(value, context, message)) return false;
    const KvVector total = Numbers("InkTotal", value, context);
    if (total.GetDim() > 0 && total[0] < kLeastInk)
    {
        message = KvString::printf("InkTotal: a total of %g %% leaves no ink (at least %.4g %%, "
                                   "one step of an 8-bit value)",
                                   total[0], kLeastInk);
        return false;
    }
    return true;
}

// A black point of some ink: with every channel at 0 (or at a millionth of a percent) the
// search looks for the darkest colour at paper, and the separation's black axis has no length
// (its fit gives no numbers). Some channel must carry one step of an 8-bit value. Three values
// on RGB data are device values, 0 there the darkest.
bool BlackPointHasInk(Lookup value, const void* context, KvString& message)
{
    const KvVector black = Numbers("InkMax", value, context);
    const KvString text = Trimmed(value(kOptionChannelSpace, context));
    const unsigned long space = KvIsNumberText(text) ? std::strtoul(text.c_str(), nullptr, 10) : 0;
    // RGB data take their black point as three device values; one or two would be dropped
    // unread (a black point taken from a profile reads no numbers).
    const KvString given = Trimmed(value("InkMax", context));
    if (space == 'RGB ' && black.GetDim() > 0 && black.GetDim() < 3 && given.find("Profile") < 0 &&
        given.find("AdobeBPC") < 0)
    {
        message = KvString::printf("InkMax: \"%s\" gives %d value%s for the 3 channels of "
                                   "'RGB ' data, whose black point is three device values: "
                                   "the list would be dropped",
                                   KvEchoText(given, 100).c_str(), black.GetDim(),
                                   black.GetDim() == 1 ? "" : "s");
        return false;
    }
    if (black.GetDim() == 0 || black.Max() >= kLeastInk) return true;
    if (black.GetDim() == 3 && (space == 'RGB ' || space == 0)) return true;
    message = KvString::printf(
        "InkMax: \"%s\" is a black point of no ink, which is paper "
        "and no black (some channel needs at least %.4g %%, one step of an 8-bit value)",
        KvEchoText(Trimmed(value("InkMax", context)), 100).c_str(), kLeastInk);
    return false;
}

// A black start of 100 % or more leaves every colour without black in the generations of
// the GCR family (the default, UCR, GCR2, GCRMax, their smooth forms, a number, MaxK and
// LinK): a black point that asks for black ink cannot be reached then, and its dark colours
// would be printed with no black at all. MinK sets its own start, MuchK adds black to the
// darkest colours whatever the start, PreferK and Balance read the start as something else,
// and a profile's separation has none.
bool BlackStartLeavesBlack(Lookup value, const void* context, KvString& message)
{
    const KvVector start = Numbers("BlackStart", value, context);
    if (start.GetDim() == 0 || start[0] < 100.0) return true;
    const KvString given = Trimmed(value("InkMax", context));
    // A black point searched for or taken from a profile is not known here.
    if (given.find("Auto") >= 0 || given.find("Profile") >= 0 || given.find("AdobeBPC") >= 0)
        return true;
    const KvVector black = Numbers("InkMax", value, context);
    if (black.GetDim() < 4 || black[3] <= 0.0) return true;
    const KvString text = Trimmed(value(kOptionChannelSpace, context));
    const unsigned long space = KvIsNumberText(text) ? std::strtoul(text.c_str(), nullptr, 10) : 0;
    if (space != 0 && KvColorType::GetDim(space) < 4) return true;
    const KvString generation = Trimmed(value("BlackGeneration", context));
    static const char* const kStartless[] = {"MinK", "MuchK", "PreferK", "Balance"};
    for (const char* name : kStartless)
        if (generation.cmpIgnoreCase(name) == 0) return true;
    if (generation.find("Profile") >= 0) return true;
    message = KvString::printf(
        "BlackStart: a black start of %g leaves every colour without black (BlackGeneration "
        "\"%s\"), and InkMax \"%s\" asks for a black point of %g %% black",
        start[0], KvEchoText(generation.isEmpty() ? "GCR" : generation, 100).c_str(),
        KvEchoText(given, 100).c_str(), black[3]);
    return false;
}

// The per-channel lists read for the channels of the device data (where the caller of the
// check knows them): those of a printer's tables (the black point, and the clipping of the
// device values in and out), the tone-value aims of a linearization link, for the
// chart's channels (its channel limits of another count are refused by the tone-value
// method, naming it), a separation's black point and the limits of its linearization, and
// the limits of an ink split's linearization (read for the channels the data measure; an
// ink-limit link takes its channels from its limits, and its caller names no data type).
bool ListsFitDeviceData(Lookup value, const void* context, unsigned readers, KvString& message)
{
    const KvString text = Trimmed(value(kOptionChannelSpace, context));
    const unsigned long space = KvIsNumberText(text) ? std::strtoul(text.c_str(), nullptr, 10) : 0;
    if (space == 0 || KvColorType::GetDim(space) < 1) return true;
    static const char* const kPrinterLists[] = {"InkMax", "ClipMinInValues", "ClipMaxInValues",
                                                "ClipMinOutValues", "ClipMaxOutValues"};
    static const char* const kLinearizationLists[] = {"LinearizationTVI", "LinearizationTVI25",
                                                      "LinearizationTVI75"};
    static const char* const kSeparationLists[] = {"InkMax", "InkLimitChannel"};
    if ((readers & kOptPrinter) != 0)
        for (const char* key : kPrinterLists)
            if (KvCheckChannelList(key, Numbers(key, value, context), space, &message) != 0)
                return false;
    if ((readers & kOptLinearization) != 0)
    {
        for (const char* key : kLinearizationLists)
            if (KvCheckChannelList(key, Numbers(key, value, context), space, &message) != 0)
                return false;
        // A channel's own target beyond the chart's channels would be dropped unread.
        for (int c = KvColorType::GetDim(space); c < 16; ++c)
        {
            const KvString key = KvString::printf("LinearizationTVIChannel%d", c);
            const KvString target = Trimmed(value(key.c_str(), context));
            if (target.isEmpty()) continue;
            message = KvString::printf("%s: \"%s\" for channel %d, but '%s' has %d channels "
                                       "(0 to %d): the target would be dropped",
                                       key.c_str(), KvEchoText(target, 100).c_str(), c,
                                       KvColorType::GetName(space).c_str(),
                                       KvColorType::GetDim(space), KvColorType::GetDim(space) - 1);
            return false;
        }
    }
    if ((readers & kOptSeparation) != 0)
        for (const char* key : kSeparationLists)
            if (KvCheckChannelList(key, Numbers(key, value, context), space, &message) != 0)
                return false;
    if ((readers & kOptInkLink) != 0 &&
        KvCheckChannelList("InkLimitChannel", Numbers("InkLimitChannel", value, context), space,
                           &message) != 0)
        return false;
    return true;
}

// A device link's table takes at most 15 input channels.
bool LinkChannels(Lookup value, const void* context, KvString& message)
{
    for (const char* key : {"InkLimitChannel", "InkMax"})
        if (Numbers(key, value, context).GetDim() > 15)
        {
            message = KvString::printf("%s: a device link takes at most 15 channels", key);
            return false;
        }
    return true;
}

// The display's black below its white luminance: the luminance asked for, or without one
// (0 keeps the display's own) the Y of an XYZ white. A display's own white is known only
// once measured; the calculation holds the black below it there.
bool BlackBelowWhite(Lookup value, const void* context, KvString& message)
{
    const KvVector luminance = Numbers("MntrLuminance", value, context);
    const KvVector black = Numbers("MntrBlackXYZ", value, context);
    if (black.GetDim() < 2) return true;
    const char* whiteKey = "MntrLuminance";
    double whiteY = luminance.GetDim() > 0 ? luminance[0] : 0.0;
    if (!(whiteY > 0.0))
    {
        const KvVector white = Numbers("MntrWhite", value, context);
        if (white.GetDim() < 3) return true;
        whiteY = white[1];
        whiteKey = "MntrWhite";
    }
    if (black[1] < whiteY) return true;
    message = KvString::printf("MntrBlackXYZ: a black of Y %g is not below the white luminance "
                               "of %g (%s)",
                               black[1], whiteY, whiteKey);
    return false;
}

// The tone value aims of a linearization link: per channel the increases at 25, 50 and 75 %
// ("LinearizationTVI25", "LinearizationTVI", "LinearizationTVI75"; a missing middle one
// is 0, a missing quarter one 0.75 times the middle one) give the tone values 25 + a,
// 50 + b and 75 + c the curve aims at between 0 and 100. Each must lie strictly inside 0 to
// 100 (an increase above -25 and below 75 at 25 %, -50 to 50 at 50 %, -75 to 25 at 75 %:
// an aim of 0 or 100 clips every tone below or above it to paper or solid), and the aims
// must rise strictly: else the curve folds back or clips a range of tones to one value.
bool ToneAimsRise(Lookup value, const void* context, KvString& message)
{
    const KvVector t50 = Numbers("LinearizationTVI", value, context);
    const KvVector t25 = Numbers("LinearizationTVI25", value, context);
    const KvVector t75 = Numbers("LinearizationTVI75", value, context);
    const int n = std::max({t50.GetDim(), t25.GetDim(), t75.GetDim()});
    for (int i = 0; i < n; ++i)
    {
        const double b = i < t50.GetDim() ? t50[i] : 0.0;
        const double increase[3] = {i < t25.GetDim() ? t25[i] : 0.75 * b, b,
                                    i < t75.GetDim() ? t75[i] : 0.75 * b};
        static const char* const kKeys[3] = {"LinearizationTVI25", "LinearizationTVI",
                                             "LinearizationTVI75"};
        double aim[3];
        for (int q = 0; q < 3; ++q)
            aim[q] = 25.0 * (q + 1) + increase[q];
        // Aims outside 0..100 are named before aims at its ends, so that the quarter made
        // from an impossible middle aim is not named in its place.
        for (int pass = 0; pass < 6; ++pass)
        {
            const int q = pass % 3;
            const double tone = 25.0 * (q + 1);
            if (pass < 3 ? aim[q] >= 0.0 && aim[q] <= 100.0 : aim[q] > 0.0 && aim[q] < 100.0)
                continue;
            message = KvString::printf("%s: %s's increase of %g at %g %% aims at %g %%, "
                                       "not strictly between 0 and 100 (an increase above %g "
                                       "and below %g; a quarter not given is 0.75 times "
                                       "LinearizationTVI)",
                                       kKeys[q], KvColorType::ChannelText(0, i).c_str(),
                                       increase[q], tone, aim[q], -tone, 100.0 - tone);
            return false;
        }
        if (aim[0] < aim[1] && aim[1] < aim[2])
        {
            // Points that rise, and the curve through them that must rise as well.
            const KvString problem = QuillTVIQuartersProblem(increase[0], increase[1], increase[2]);
            if (problem.isEmpty()) continue;
            message = KvString::printf("LinearizationTVI25, LinearizationTVI and "
                                       "LinearizationTVI75 of channel %d (increases %g, %g, %g "
                                       "at 25, 50, 75 %%): %s",
                                       i, increase[0], increase[1], increase[2], problem.c_str());
            return false;
        }
        message = KvString::printf("LinearizationTVI25, LinearizationTVI and LinearizationTVI75: "
                                   "%s aims at %g, %g and %g %% for 25, 50 and 75 %%, "
                                   "which do not rise",
                                   KvColorType::ChannelText(0, i).c_str(), aim[0], aim[1], aim[2]);
        return false;
    }
    return true;
}

// The chromaticity of a white given as one number: a colour temperature is the
// daylight of that temperature from 4000 K (the CIE daylight locus) and the black body below
// (the cubic fits of the Planckian locus from 1667 K, a table of it below), as the monitor
// step makes them, within a few thousandths. False for anything else, a temperature
// outside the window of every white (kKvWhiteLeastKelvin to kKvWhiteMostKelvin) too.
bool WhiteChromaticity(double kelvin, double& x, double& y)
{
    if (!(kelvin >= kKvWhiteLeastKelvin && kelvin <= kKvWhiteMostKelvin)) return false;
    const double t = kelvin, t2 = t * t, t3 = t2 * t;
    if (t >= 4000.0)
    {
        x = t <= 7000.0 ? -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063
                        : -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
        y = -3.000 * x * x + 2.870 * x - 0.275;
        return true;
    }
    if (t >= 1667.0)
    {
        x = -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910;
        y = t <= 2222.0 ? -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683
                        : -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867;
        return true;
    }
    // The Planckian locus below 1667 K, linear between its points.
    static constexpr double kLocus[][3] = {{1000, 0.6528, 0.3444},
                                           {1200, 0.6251, 0.3674},
                                           {1400, 0.5985, 0.3858},
                                           {1600, 0.5730, 0.3993},
                                           {1667, 0.5646, 0.4029}};
    for (int i = 0; i + 1 < 5; ++i)
        if (t <= kLocus[i + 1][0])
        {
            const double f = (t - kLocus[i][0]) / (kLocus[i + 1][0] - kLocus[i][0]);
            x = kLocus[i][1] + f * (kLocus[i + 1][1] - kLocus[i][1]);
            y = kLocus[i][2] + f * (kLocus[i + 1][2] - kLocus[i][2]);
            return true;
        }
    return false;
}

// How far (in x, y) a display's black may lie from an XYZ white asked for: a display's own
// black is often bluer than its white, but a black far off it is a coloured black.
constexpr double kBlackChromaDistance = 0.15;
// The chromaticities a display's black may have when its white is known only once
// measured: a window round the display whites, wider than the whites themselves, as a
// display's black often lies off its white.
constexpr double kNeutralLeastX = 0.2;
constexpr double kNeutralMostX = 0.7;
constexpr double kNeutralLeastY = 0.2;
constexpr double kNeutralMostY = 0.45;

// The display's black a neutral of the display, not a colour: the calibration mixes the
// black into every grey of the video-card table, so a black of X 40, Y 0.5, Z 60 under a
// white of 100 turns the dark greys magenta although its Y is below the white's. Its
// chromaticity lies within kBlackChromaDistance of an XYZ white asked for, or, with a
// white known only once measured (native or 0), within the
// chromaticities a display white may have. A black of 0 0 0 has no chromaticity.
bool BlackIsNeutral(Lookup value, const void* context, KvString& message)
{
    const KvVector black = Numbers("MntrBlackXYZ", value, context);
    if (black.GetDim() < 3) return true;
    const double sum = black[0] + black[1] + black[2];
    if (!(sum > 0.0)) return true;
    const double x = black[0] / sum, y = black[1] / sum;
    const KvVector white = Numbers("MntrWhite", value, context);
    double wx = 0.0, wy = 0.0;
    bool known = false;
    if (white.GetDim() >= 3)
    {
        const double whiteSum = white[0] + white[1] + white[2];
        wx = white[0] / whiteSum;
        wy = white[1] / whiteSum;
        known = true;
    }
    else if (white.GetDim() == 1)
        known = WhiteChromaticity(white[0], wx, wy); // a colour temperature; 0 is native
    if (known)
    {
        if (std::hypot(x - wx, y - wy) <= kBlackChromaDistance) return true;
        message = KvString::printf("MntrBlackXYZ: a black of chromaticity x %.3f, y %.3f lies "
                                   "more than %g from the white's x %.3f, y %.3f (MntrWhite)",
                                   x, y, kBlackChromaDistance, wx, wy);
        return false;
    }
    if (x >= kNeutralLeastX && x <= kNeutralMostX && y >= kNeutralLeastY && y <= kNeutralMostY)
        return true;
    message = KvString::printf("MntrBlackXYZ: a black of chromaticity x %.3f, y %.3f is no "
                               "neutral of a display (x from %g to %g, y from %g to %g)",
                               x, y, kNeutralLeastX, kNeutralMostX, kNeutralLeastY, kNeutralMostY);
    return false;
}

// A black generation that names a profile option ("Profile" the destination profile)
// names one that is set: otherwise the separation would fall through to a level of 0.
bool NamedProfileIsThere(Lookup value, const void* context, KvString& message)
{
    const KvString bg = Trimmed(value("BlackGeneration", context));
    if (IsICCFileName(bg) || !IsProfileOptionName(bg)) return true;
    const KvString key = bg == "Profile" ? KvString("DstProfile") : bg;
    if (!Trimmed(value(key.c_str(), context)).isEmpty()) return true;
    message = KvString::printf("BlackGeneration: \"%s\" names the profile of %s, which is not set",
                               KvEchoText(bg).c_str(), KvEchoText(key).c_str());
    return false;
}

// A black point read from the destination profile ("InkMax" "Profile", "AutoProfile" or
// "AdobeBPC" without numbers) needs "DstProfile": without it no black point is known, and
// the separation went on with none (a device of unknown channels, less black for darker
// greys). With numbers the black point given is kept.
bool DestinationBlackIsThere(Lookup value, const void* context, KvString& message)
{
    const KvString inkMax = Trimmed(value("InkMax", context));
    const char* mode = nullptr;
    for (const char* name : {"AutoProfile", "AdobeBPC", "Profile"})
        if (mode == nullptr && inkMax.find(KvString(name)) >= 0) mode = name;
    if (mode == nullptr || Numbers("InkMax", value, context).GetDim() > 0) return true;
    if (!Trimmed(value("DstProfile", context)).isEmpty()) return true;
    message = KvString::printf("InkMax: \"%s\" reads the black point from the profile of "
                               "DstProfile, which is not set (or give the black point's numbers "
                               "before the word)",
                               mode);
    return false;
}

// The compression method that maps onto a reference gamut (13) has that gamut's profile
// ("RefGamutProfile") set: without it the builder silently takes its default method.
constexpr long kReferenceGamutMethod = 13;

bool ReferenceGamutIsThere(Lookup value, const void* context, KvString& message)
{
    if (!Trimmed(value("RefGamutProfile", context)).isEmpty()) return true;
    for (const char* key : {"PerceptualCompression", "PerceptualCompression2",
                            "SaturationCompression", "SaturationCompression2"})
    {
        const KvVector method = Numbers(key, value, context);
        if (method.GetDim() == 0 || method[0] != kReferenceGamutMethod) continue;
        message = KvString::printf("%s: method %ld maps onto the gamut of RefGamutProfile, which "
                                   "is not set",
                                   key, kReferenceGamutMethod);
        return false;
    }
    return true;
}

// A device link has no reference gamut (it reads no "RefGamutProfile"): the method that
// maps onto one (its second intent, the only compression it reads) would quietly be a
// plain perceptual compression.
bool LinkHasNoReferenceGamut(Lookup value, const void* context, KvString& message)
{
    const KvVector method = Numbers("PerceptualCompression2", value, context);
    if (method.GetDim() == 0 || method[0] != kReferenceGamutMethod) return true;
    message = KvString::printf("PerceptualCompression2: method %ld maps onto a reference gamut, "
                               "which a device link has none of (RefGamutProfile is read for "
                               "printer profiles only)",
                               kReferenceGamutMethod);
    return false;
}

// The adaptation step adapts the measurements from the light of "SrcIllumination" to
// that of "DstIllumination" and runs only when both are given: a light alone was dropped
// unread. A missing light is the connection space's D50, so one alone that is D50 (the
// desktop program sends its D50 source with an empty destination for no adaptation) asks
// for nothing and passes; any other light alone is refused naming its partner.
bool IsPlainD50(const KvString& text)
{
    if (text.find(KvString("10 Degrees")) >= 0) return false;
    try
    {
        const KvVector xyz =
            KvCIEConversion(KvSig("XYZ "), KvString2KvColor(KvSig("emis"), text, true));
        if (xyz.GetDim() < 3) return false;
        const double sum = xyz[0] + xyz[1] + xyz[2];
        if (!(sum > 0.0)) return false;
        // The chromaticity of D50 (x 0.3457, y 0.3585); the nearest other lights (D55, a
        // black body of 5000 K) lie 0.007 and more away.
        return std::fabs(xyz[0] / sum - 0.3457) < 0.002 && std::fabs(xyz[1] / sum - 0.3585) < 0.002;
    }
    catch (const KvError&)
    {
        return false;
    }
}

bool LightsComeInPairs(Lookup value, const void* context, KvString& message)
{
    KvString type = Trimmed(value("ProfileType", context));
    if (type.isEmpty()) type = "Printer";
    // An ink-limit link prepares no data: it reads none of the three, which its own list
    // of unread rows refuses.
    if (type.cmpIgnoreCase("InkLimitDeviceLink") == 0) return true;
    const KvString source = Trimmed(value("SrcIllumination", context));
    const KvString destination = Trimmed(value("DstIllumination", context));
    if (source.isEmpty() != destination.isEmpty())
    {
        const bool hasSource = !source.isEmpty();
        if (IsPlainD50(hasSource ? source : destination)) return true;
        message = hasSource
                      ? KvString::printf("SrcIllumination: \"%s\" is adapted to the light of "
                                         "DstIllumination, which is not set (the adaptation "
                                         "needs both lights)",
                                         KvEchoText(source, 100).c_str())
                      : KvString::printf("DstIllumination: \"%s\" is the light adapted to, "
                                         "from that of SrcIllumination, which is not set (the "
                                         "adaptation needs both lights)",
                                         KvEchoText(destination, 100).c_str());
        return false;
    }
    // The method of the adaptation step: a display profile and an adaptation profile read
    // it on their own, every other kind only between two lights.
    const KvString method = Trimmed(value("AdaptationType", context));
    if (method.isEmpty() || !source.isEmpty() || type.cmpIgnoreCase("Monitor") == 0 ||
        type.cmpIgnoreCase("Adaptation") == 0)
        return true;
    message = KvString::printf("AdaptationType: \"%s\" is the method of the adaptation "
                               "from SrcIllumination to DstIllumination, which are not set (a "
                               "\"%s\" profile reads it only between two lights)",
                               KvEchoText(method, 100).c_str(), type.c_str());
    return false;
}

// The profiles each kind is made of: without them the work began and failed inside
// with reasons that named no option (a merged link read its missing source's colour
// type through a null profile). A value of any kind counts as given: a file that cannot
// be read is refused by the step that reads it, naming the option.
struct ProfileOfKind
{
    const char* type;
    const char* key;
    const char* role;
    const char* why;
};

constexpr ProfileOfKind kProfilesOfKinds[] = {
    {"DeviceLink", "SrcProfile", "source", "a link joins the source device to the destination's"},
    {"DeviceLink", "DstProfile", "destination",
     "a link joins the source device to the destination's"},
    {"MergeDeviceLink", "SrcProfile", "source",
     "a merged link joins the source device to the destination's"},
    {"MergeDeviceLink", "DstProfile", "destination",
     "a merged link joins the source device to the destination's"},
    {"OptimizeDeviceLink", "SrcProfile", "source",
     "the link of Src2DstProfile is corrected between the source and the destination"},
    {"OptimizeDeviceLink", "DstProfile", "destination",
     "the link of Src2DstProfile is corrected between the source and the destination"},
    {"OptimizeDeviceLink", "Src2DstProfile", "link", "it is the link corrected"},
    {"OptimizeColors", "SrcProfile", "source", "its named colours are matched on the destination"},
    {"OptimizeColors", "DstProfile", "destination", "the named colours are matched on it"},
    {"LinearizePrinter", "RefProfile", "reference", "its tables are re-toned to the data"},
    {"MergePrinter", "RefProfile", "reference", "its colours are mixed with the data's inks"},
    {"EditProfile", "SrcProfile", "source", "it is the profile edited"},
    {"PreviewProfile", "SrcProfile", "source", "a preview shows its colours"},
};

bool ProfilesAreGiven(Lookup value, const void* context, KvString& message)
{
    KvString type = Trimmed(value("ProfileType", context));
    if (type.isEmpty()) type = "Printer";
    for (const ProfileOfKind& kind : kProfilesOfKinds)
    {
        if (type.cmpIgnoreCase(kind.type) != 0 || !Trimmed(value(kind.key, context)).isEmpty())
            continue;
        message = KvString::printf("%s: no %s profile (\"%s\"): ProfileType \"%s\" needs it, %s",
                                   kind.type, kind.role, kind.key, kind.type, kind.why);
        return false;
    }
    // Automatic calibration takes its targets from a display profile.
    if (type.cmpIgnoreCase("Monitor") == 0 && Trimmed(value("MntrMode", context)) == "Auto" &&
        Trimmed(value("SrcProfile", context)).isEmpty())
    {
        message = "Monitor: no source profile (\"SrcProfile\"): ProfileType \"Monitor\" with "
                  "\"MntrMode\" \"Auto\" needs it, the targets are those of an RGB display "
                  "profile";
        return false;
    }
    return true;
}

// A relation between rows of the table. It holds for every kind that reads all of its rows
// (the rows' reader bits), so that a kind that comes to read them is held to it as well,
// less the kinds that read the rows but keep them apart on purpose (apart, each said why
// where the relation is listed), and with the kinds that read one of the rows not but hold
// the relation with that row's value for every channel (alsoWith).
struct Relation
{
    const char* rows[3];
    unsigned apart;
    unsigned alsoWith;
    bool (*holds)(Lookup value, const void* context, unsigned readers, KvString& message);
};

// The kinds a relation holds for.
unsigned RelationKinds(const Relation& relation)
{
    unsigned kinds = kOptAllProfiles;
    for (const char* key : relation.rows)
    {
        if (key == nullptr) break;
        const KvOptionSpec* row = KvFindOptionSpec(key, kOptAllProfiles);
        kinds &= row != nullptr ? row->readers : 0u;
    }
    return (kinds & ~relation.apart) | relation.alsoWith;
}

constexpr Relation kRelations[] = {
    {{"ClipMinOutValues", "ClipMaxOutValues"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return MinBelowMax("ClipMinOutValues", "ClipMaxOutValues", v, c, m); }},
    {{"ClipMinInValues", "ClipMaxInValues"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return MinBelowMax("ClipMinInValues", "ClipMaxInValues", v, c, m); }},
    {{"ClipMinOutValues", "ClipMaxOutValues", "ClipOutValuesMode"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return OutputClipKeepsTones(v, c, m); }},
    // An ink-limit link keeps a total below its channel limits on purpose (the total then
    // limits a single ink too); a linearization link's total means something else (0
    // chooses one). A printer reads no channel limits: every ink reaches 100, and its
    // tables cannot print their solids under a total below that.
    {{"InkTotal", "InkLimitChannel"},
     kOptInkLink | kOptLinearization,
     kOptPrinter,
     [](Lookup v, const void* c, unsigned, KvString& m) { return TotalAboveChannels(v, c, m); }},
    // Every kind that runs the black-point search: a printer, a separation, and a device
    // link building its destination's separation.
    {{"InkTotalMinimum", "InkTotal", "AdjustInkTotal"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return MinimumWithinTotal(v, c, m); }},
    // The links keep a total asked for at every node and clip their outputs by the same
    // floors as a printer's tables: floors above the total leave no colour to keep both in
    // (the paper itself would carry more ink than the total). A linearization link's total
    // means something else; the outputs of a display profile (its RGB values) and of a
    // correction (CIE colours) are no inks; named colours and a chart have no tables the
    // floors are put into (the clip is refused for a profile without them).
    {{"ClipMinOutValues", "InkTotal"},
     kOptLinearization | kOptMonitor | kOptCorrection | kOptNamed,
     0,
     [](Lookup v, const void* c, unsigned readers, KvString& m)
     {
         // Only an ink-limit link has RGB outputs by its own option.
         return MinimumOutputWithinTotal(v, c, m, readers == kOptInkLink);
     }},
    // A linearization link keeps the paper at 0; the other kinds' paper takes the least
    // output like any colour.
    {{"ClipMinOutValues", "ClipOutValuesMode"},
     kOptAllProfiles & ~kOptLinearization,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return MinimumOutputKeepsPaper(v, c, m); }},
    // Every kind with channel limits holds its least outputs within them.
    {{"ClipMinOutValues", "InkLimitChannel", "ClipOutValuesMode"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return MinimumOutputWithinChannelLimits(v, c, m); }},
    // A device link's pure primaries and K-only greys under a least output are refused by
    // its builder, which knows whether the link keeps them (its spaces, a follow-up).
    {{"ClipMaxOutValues", "InkTotalMinimum"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return MaximumOutputReachesMinimum(v, c, m); }},
    // A device link takes the greatest output of its black channel as a black limit and
    // searches every colour within it, the clip cutting its other inks after the
    // separation: the default black point of 100 % with greatest outputs of 0.9 gives a
    // sound link. An ink-limit link searches no black point: its black is the device value
    // the limiter draws full colours toward, which the clip cuts like any output. The
    // named-colour kinds read no black point (each refuses one).
    {{"InkMax", "ClipMaxOutValues"},
     kOptLink | kOptInkLink | kOptNamed,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return BlackPointWithinMaximumOutput(v, c, m); }},
    // Every kind that searches a black point; an ink-limit link's black point is held to its
    // neutral ramp where it is built, the named-colour kinds read none.
    {{"InkMax"},
     kOptInkLink | kOptNamed,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return BlackPointHasInk(v, c, m); }},
    // Every kind that builds a separation from its black point.
    {{"BlackStart", "InkMax"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return BlackStartLeavesBlack(v, c, m); }},
    {{"BlackGeneration", "DstProfile"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return NamedProfileIsThere(v, c, m); }},
    // An ink-limit link's black point is its numbers alone: it reads no profile.
    {{"InkMax", "DstProfile"},
     kOptInkLink,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return DestinationBlackIsThere(v, c, m); }},
    // Every kind that prepares measured data adapts them between two lights.
    {{"SrcIllumination", "DstIllumination", "AdaptationType"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return LightsComeInPairs(v, c, m); }},
    {{"MinPatchCount", "MaxPatchCount"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return FewestBelowMost(v, c, m); }},
    {{"LinearizationTVI", "LinearizationTVI25", "LinearizationTVI75"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return ToneAimsRise(v, c, m); }},
    {{"LinearizationMinSlope", "LinearizationMaxSlope", "LinearizationTVI"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return SlopesLeaveRoomForTones(v, c, m); }},
    {{"MntrBlackXYZ", "MntrLuminance", "MntrWhite"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return BlackBelowWhite(v, c, m) && BlackIsNeutral(v, c, m); }},
    {{"InkSplitChannels", "InkSplitCurves"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return SplitCurvesWithinChannels(v, c, m); }},
    // Every kind that limits its channels by them: an ink-limit link, a linearization
    // link, a separation's linearization.
    {{"InkLimitChannel"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m) { return ChannelLimitsLeaveInk(v, c, m); }},
    // A separation keeps its limits only through its linearization (after the limits
    // themselves).
    {{"InkLimitChannel", "ColorSeparationLinearization"},
     0,
     0,
     [](Lookup v, const void* c, unsigned, KvString& m)
     { return SeparationKeepsChannelLimits(v, c, m); }},
};

} // namespace

long KvCheckOptionRelations(KvOptionValueOf value, const void* context, unsigned readers,
                            KvString* message)
{
    KvString text;
    // The lists against the channels of the device data, as each kind reads them.
    bool ok = ListsFitDeviceData(value, context, readers, text);
    for (const Relation& relation : kRelations)
    {
        if (!ok) break;
        if ((RelationKinds(relation) & readers) != 0)
            ok = relation.holds(value, context, readers, text);
    }
    // What holds for one kind alone, rows against its data or its own limits rather than
    // against each other. The device data's channels are those a printer's tables and a
    // separation order (a link orders its destination's, held against its solids when it
    // is built).
    if (ok && (readers & (kOptPrinter | kOptSeparation)) != 0)
        ok = OrderFitsChannels(value, context, text);
    // The compressions of a printer map onto the gamut of its reference; a device link has
    // none.
    if (ok && (readers & kOptPrinter) != 0) ok = ReferenceGamutIsThere(value, context, text);
    if (ok && (readers & kOptLink) != 0) ok = LinkHasNoReferenceGamut(value, context, text);
    // An ink-limit link: a table of at most 15 channels, and a total that leaves ink.
    if (ok && (readers & kOptInkLink) != 0)
        ok = LinkChannels(value, context, text) && LeavesUsableInk(value, context, text);
    // A printer profile's tables follow its data.
    if (ok && (readers & kOptPrinter) != 0) ok = PrinterInputClipKeepsData(value, context, text);
    if (ok && (readers & kOptLinearization) != 0)
        ok = LinearizationClipKeepsTotal(value, context, text);
    if (ok) return 0;
    if (message != nullptr) *message = text;
    return 3;
}

long KvCheckKindProfiles(KvOptionValueOf value, const void* context, KvString* message)
{
    KvString text;
    if (ProfilesAreGiven(value, context, text)) return 0;
    if (message != nullptr) *message = text;
    return 3;
}

long KvCheckChannelList(const char* key, const KvVector& values, unsigned long space,
                        KvString* message)
{
    // Each list and the value that asks for nothing on a channel.
    static constexpr struct
    {
        const char* key;
        double neutral;
    } kLists[] = {
        {"InkMax", 100.0},           {"InkLimitChannel", 100.0},  {"LinearizationTVI", 0.0},
        {"LinearizationTVI25", 0.0}, {"LinearizationTVI75", 0.0}, {"ClipMinInValues", 0.0},
        {"ClipMaxInValues", 1.0},    {"ClipMinOutValues", 0.0},   {"ClipMaxOutValues", 1.0}};
    const int channels = KvColorType::GetDim(space);
    if (channels < 1 || values.GetDim() <= std::max(channels, 1)) return 0;
    for (const auto& list : kLists)
    {
        if (std::strcmp(list.key, key) != 0) continue;
        for (int i = channels; i < values.GetDim(); ++i)
        {
            // A value that asks for nothing (the stored black point's fourth on RGB data,
            // a fifth 100) passes.
            if (values[i] == list.neutral) continue;
            if (message != nullptr)
                *message = KvString::printf("%s: %d values for the %d channels of '%s' (one "
                                            "value, or at most one a channel): value %d, %g, "
                                            "would be dropped",
                                            key, values.GetDim(), channels,
                                            KvColorType::GetName(space).c_str(), i + 1, values[i]);
            return 3;
        }
    }
    return 0;
}
