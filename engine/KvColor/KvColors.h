// Colour types: the four-character codes that every colour vector and colour matrix
// of the engine carries ('Lab ', 'CMYK', 'nm05' ...), and the static queries over them:
// channel counts, colour-space classes, names and look-up by name, channel names for
// data files, value ranges with their 8- and 16-bit encodings, and the ink, multi-colour
// and norm spaces of a channel count.
#pragma once

class KvString;
class KvVector;

// A colour type from its four characters, first character in the most significant
// byte: KvSig("Lab ") is 0x4C616220. Use it instead of multi-character literals such
// as 'Lab ', which the compiler warns about.
constexpr unsigned long KvSig(const char (&c)[5])
{
    return (static_cast<unsigned long>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<unsigned long>(static_cast<unsigned char>(c[3]));
}

// The norm class: 'n' 'm' followed by two zero bytes.
constexpr unsigned long kKvNormClass = 0x6E6D0000ul;

class KvColorType
{
public:
    // Value encodings of GetMinValues / GetMaxValues.
    enum
    {
        kEncodingFloat = 0,
        kEncoding8Bit = 1,
        kEncoding16Bit = 2,
    };

    // Numbered codes ('nm' / 'mc' + two base-36 digits) address 0..1295 channels.
    enum
    {
        kMaxNumberedDim = 1295
    };

    // Classes and tests.
    static unsigned long GetColorSpaceClass(unsigned long type);
    static bool IsColorSpace(unsigned long type);
    static bool IsColorSpaceClass(unsigned long type);
    static bool IsCIESpace(unsigned long type);
    static bool IsDeviceSpace(unsigned long type);
    static bool IsSpectralSpace(unsigned long type);
    static bool IsDensityColorSpace(unsigned long type);
    static bool IsInkSpace(unsigned long type);
    static bool IsMultiColorSpace(unsigned long type);
    static bool IsNormColorSpace(unsigned long type);
    static bool SameColorSpaceClass(unsigned long a, unsigned long b);
    static bool MatchingColorSpaceClass(unsigned long a, unsigned long b);
    static bool MatchingColorSpace(unsigned long a, unsigned long b);
    static bool CompatibleColorSpace(unsigned long a, unsigned long b);
    static unsigned long GetPolarSystem(unsigned long type, unsigned long defaultType);
    static unsigned long GetCartesianSystem(unsigned long type, unsigned long defaultType);

    // Channel counts and spaces by count. The Dim2... functions raise error 23
    // (DimMismatch) for a count below 0 or above 1295.
    static int GetDim(unsigned long type);
    static unsigned long Dim2InkSpace(int n);
    static unsigned long Dim2MultiColorSpace(int n);
    static unsigned long Dim2MultiColorSpaceNOCMYK(int n);
    static unsigned long Dim2NormSpace(int n);
    static unsigned long Color2NormSpace(unsigned long type);

    // Names. GetType answers 0 for a text that names no type. GetChannelName styles:
    // 0 (or negative) generic, 1 long, 2 and above short names.
    static KvString GetName(unsigned long type);
    static unsigned long GetType(const KvString& text);
    static KvString GetChannelName(unsigned long type, int channel, int style);
    // A device channel (counted from 0) as every message names it: counted from 1, with
    // its ink where the type names one ("channel 4 (black)" of 'CMYK', "channel 5" of
    // '6CLR'). ink: the ink of the type the channel holds, when a channel order moved it
    // off its place (-1: the channel's own).
    static KvString ChannelText(unsigned long type, int channel, int ink = -1);

    // Ranges. GetMinValues / GetMaxValues give GetDim(type) values typed with the
    // type; encoding 0 floating point, 1 eight bits, 2 sixteen bits, any other raises
    // error 3 (ArgErr).
    static double GetMinValue(unsigned long type, int channel);
    static double GetMaxValue(unsigned long type, int channel);
    // Both ends of one channel's range at once (the conversions' per-colour path).
    static void GetValueRange(unsigned long type, int channel, double& minValue, double& maxValue);
    static double GetRange(unsigned long type);
    static double GetByteMaxValue(unsigned long type, int channel);
    static double GetWordMaxValue(unsigned long type, int channel);
    static KvVector GetMinValues(unsigned long type, int encoding);
    static KvVector GetMaxValues(unsigned long type, int encoding);
};
