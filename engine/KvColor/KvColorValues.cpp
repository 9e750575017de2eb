/*
 * Builds, reads, limits, names and prints colour vectors, each step chosen by the four-character
 * type code a vector carries. Channel counts and ranges come from KvColorType, and no state is
 * kept between calls. Text enters through KvString2KvColor, which tries light emissions, then
 * named whites, then plain numbers; the helpers report bad text by throwing, and the entry
 * function decides whether the caller sees the error. Sampled spectra go through
 * KvSpectrumAtSteps, which interpolates inside the given wavelengths and hands the uncovered ends
 * to FillSpectrum. ClipKvColor and KvColorName2List change their argument in place.
 */
#include "KvColor/KvColorValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvNumberText.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvErrorCodes.h"

namespace
{
// ParseValues raises this when the text ends early and carried no type name; IsTextError lists it
// so that it can become an empty vector.
constexpr unsigned long kBufferTooSmall = 6;

KvVector Make(unsigned long type, double v0, double v1, double v2)
{
    return KvVector(3, type, v0, v1, v2);
}

// A plain range test, independent of the locale and defined for negative char values, which
// isdigit is not.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 'LCh ' and the other polar types keep their hue in channel 2, 'HLS ' and 'HSV ' in 0.
int HueChannel(unsigned long type)
{
    // The answer -1 means no hue, and ClipKvColor then skips the wrapping.
    switch (type)
    {
    case 'HLS ':
    case 'HSV ':
        return 0;
    case 'LCh ':
    case 'LChu':
    case 'JCh ':
    case 'Lcsh':
        return 2;
    default:
        return -1;
    }
}

// The limit of the two chromatic channels of the Lab-like types; 0 for other types.
double ChromaLimit(unsigned long type)
{
    switch (type)
    {
    case 'Lab ':
    case 'Luv ':
    case 'Jab ':
    case 'LabX':
        return 128.0;
    case 'Lcs ':
        return 150.0;
    default:
        return 0.0;
    }
}

// The daylight names "D40" .. "D99" lie within the daylight model (4000 K and more);
// below it "D00" would give a zero white and "D10" .. "D39" black bodies that no
// daylight name stands for: error 3 (ArgErr).
void CheckDaylightName(double kelvin)
{
    // The bound itself passes: "D40" gives 4000 and is accepted, "D39" gives 3900 and throws.
    if (kelvin < 4000.0)
        throw KvError(kArgErr, "a daylight name needs 4000 K or more (D40 .. D99)", __FILE__,
                      __LINE__);
}

// The emission of a light name for the types 0 and 'emis'; false when the text names no
// light.
bool NamedEmission(const KvString& input, KvVector& out)
{
    // An observer after the name ("A 2 Degrees", "F11 10 Degrees") leaves the emission as
    // it is: the name is matched without it.
    KvString text = input;
    // The leading blank in each suffix keeps "12 Degrees" from matching " 2 Degrees". The length
    // must exceed the suffix, so a text that is nothing but an observer is left whole. One suffix
    // at most is removed.
    for (const char* observer : {" 2 Degrees", " 10 Degrees"})
    {
        const long length = static_cast<long>(std::strlen(observer));
        if (text.length() > length && text.substr(text.length() - length) == observer)
        {
            text = text.substr(0, text.length() - length);
            // Several blanks may stand before the observer: "A  2 Degrees" is first cut to "A "
            // and must lose that blank to equal "A".
            while (text.length() > 0 && text[text.length() - 1] == ' ')
                text = text.substr(0, text.length() - 1);
            break;
        }
    }
    const char* s = text.c_str();
    long n = text.length();
    if (text == "A")
    {
        out = AEmission();
        return true;
    }
    if (n >= 3 && s[0] == 'D' && IsDigit(s[1]) && IsDigit(s[2]))
    {
        // The two digits are hundreds of kelvin: "D65" gives 100 * (6 * 10 + 5) = 6500.
        double kelvin = 100.0 * ((s[1] - '0') * 10 + (s[2] - '0'));
        // A third digit means the text is no daylight name, so "D100" must not raise the range
        // error here; it runs on to the return of false and is tried as something else.
        if (n == 3 || !IsDigit(s[3])) CheckDaylightName(kelvin);
        // This test has to precede the next one: 'U' is not a digit, so "D65UV" would otherwise be
        // answered with the ordinary daylight emission.
        if (n >= 5 && s[3] == 'U' && s[4] == 'V')
        {
            out = KvSpectralConversion::DaylightEmissionUVCut(kelvin, Observer2Deg());
            return true;
        }
        // Text after the two digits is accepted as long as it does not start with a digit, so
        // "D65x" still reads as D65. KvColorTextFault is the stricter check.
        if (n == 3 || !IsDigit(s[3]))
        {
            out = KvSpectralConversion::DaylightEmission(kelvin, Observer2Deg());
            return true;
        }
        return false;
    }
    if (text == "Equal" || text == "Uniform")
    {
        out = EqualEmission();
        return true;
    }
    // Position i holds the emission of "F" followed by i + 1; the loop below builds the name from
    // the index, so the order of the entries matters.
    static constexpr KvVector (*fluorescent[12])() = {
        F1Emission, F2Emission, F3Emission, F4Emission,  F5Emission,  F6Emission,
        F7Emission, F8Emission, F9Emission, F10Emission, F11Emission, F12Emission,
    };
    for (int i = 0; i < 12; ++i)
    {
        if (text == KvString::printf("F%d", i + 1).c_str())
        {
            out = fluorescent[i]();
            return true;
        }
    }
    return false;
}

// The XYZ of a named white for the types 'XYZ ', 'CIE ' and 0; false when the text names
// none.
bool NamedWhiteXYZ(const KvString& text, KvVector& out)
{
    const char* s = text.c_str();
    // The length must be exactly 3, unlike in NamedEmission, so neither "D65UV" nor a name
    // followed by an observer matches here.
    if (text.length() == 3 && s[0] == 'D' && IsDigit(s[1]) && IsDigit(s[2]))
    {
        double kelvin = 100.0 * ((s[1] - '0') * 10 + (s[2] - '0'));
        CheckDaylightName(kelvin);
        out = KvSpectralConversion::Temperatur2XYZ(kelvin, Observer2Deg());
        out.SetType(kXYZ);
        return true;
    }
    struct Named
    {
        const char* name;
        double x, y, z;
    };
    // For type 0, NamedEmission has already taken every name in this table except "C", so "C" is
    // the one that yields XYZ there. For 'XYZ ' and 'CIE ' all of them are answered from here.
    static constexpr Named whites[] = {
        {"A", 109.85, 100.0, 35.58},  {"C", 98.07, 100.0, 118.23},   {"F2", 99.19, 100.0, 67.4},
        {"F7", 95.04, 100.0, 108.76}, {"F11", 100.97, 100.0, 64.37},
    };
    for (const Named& w : whites)
    {
        if (text == w.name)
        {
            out = Make(kXYZ, w.x, w.y, w.z);
            return true;
        }
    }
    return false;
}

// Reads the colour's numbers (step 3 of KvString2KvColor). Failures of the text throw;
// the caller decides whether they reach its own caller.
KvVector ParseValues(unsigned long type, const KvString& input);

// Every value of a colour from text is finite: "nan", "inf" or a number beyond the range
// of a float ("Lab 1e39 2 3") is error 19 (FormatErr).
KvVector ParseNumbers(unsigned long type, const KvString& input)
{
    KvVector v = ParseValues(type, input);
    // The check stands behind ParseValues so that it covers each of its return paths. An empty
    // vector has no channel to test and passes through.
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v.Value(i)))
            throw KvError(kFormatErr, "a colour value is not a finite number", __FILE__, __LINE__);
    return v;
}

KvVector ParseValues(unsigned long type, const KvString& input)
{
    KvString text = input;
    bool nameRemoved = false;
    // A type name in the text overrides the type passed in: "Lab 50 10 -5" read as 'RGB ' becomes
    // a 'Lab ' colour. This must happen before the class tests below, which look at the final
    // type.
    unsigned long named = KvColorType::GetType(text);
    if (named != 0)
    {
        text = text.replace(KvColorType::GetName(named), KvString(), true);
        type = named;
        nameRemoved = true;
    }

    // The class code fixes no channel count, so the number of values read decides the type: three
    // make 'Lab ', a full spectrum makes 'refl'.
    if (type == kCIE)
    {
        KvVector v;
        v.SetString(text);
        if (v.GetDim() == 3)
            v.SetType(kLab);
        else if (v.GetDim() == kKvSpectrumDim)
            v.SetType('refl');
        else
            throw KvError(kWrongDataType, "a CIE colour needs 3 or 36 values", __FILE__, __LINE__);
        return v;
    }
    if (type == kKvNormClass)
    {
        KvVector v;
        v.SetString(text);
        v.SetType(KvColorType::Dim2NormSpace(v.GetDim()));
        return v;
    }
    if (type == kDCS)
    {
        KvVector v;
        v.SetString(text);
        // Three values are always taken as RGB, never as three inks; other counts are mapped to an
        // ink space by their number.
        v.SetType(v.GetDim() == 3 ? kRGB : KvColorType::Dim2InkSpace(v.GetDim()));
        return v;
    }

    int n = KvColorType::GetDim(type);
    // A type without channels gives an empty vector rather than an error, even when the caller
    // asked for exceptions.
    if (n <= 0) return KvVector();
    KvVector v(n, type, 0.0);
    const char* s = text.c_str();
    long length = text.length();
    long pos = 0;
    // Reading stops after n values and whatever follows stays unread; KvColorTextFault is the
    // function that reports such a rest. The position carries over from one value to the next.
    for (int i = 0; i < n; ++i)
    {
        double x = 0.0;
        if (KvScanFloat(s, length, pos, x))
        {
            v.Value(i) = x;
            continue;
        }
        // scanf's "%f" meets either the end of the text (after blanks) or a character
        // that starts no number.
        long p = pos;
        while (p < length && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r' ||
                              s[p] == '\v' || s[p] == '\f'))
            ++p;
        // Nothing but blanks left means too few values, anything else means a bad character. The
        // error code for too few depends on the text: "Lab 50 10" raises WrongDataType, while "50
        // 10" read as 'Lab ' raises the buffer error.
        if (p >= length)
        {
            if (nameRemoved)
                throw KvError(kWrongDataType, "too few values after the colour type", __FILE__,
                              __LINE__);
            throw KvError(kBufferTooSmall, "too few values for the colour type", __FILE__,
                          __LINE__);
        }
        throw KvError(kWrongDataType, "a colour value is not a number", __FILE__, __LINE__);
    }
    return v;
}

// True for the errors of KvString2KvColor that throwOnError = false turns into an empty
// vector (the channel-count mapping's DimMismatch always passes).
bool IsTextError(const KvError& e)
{
    return e.GetErr() == kWrongDataType || e.GetErr() == kBufferTooSmall ||
           e.GetErr() == kFormatErr || e.GetErr() == kArgErr;
}
} // namespace

// --- Named constants ------------------------------------------------------------------

KvVector ZeroXYZ()
{
    return Make(kXYZ, 0.0, 0.0, 0.0);
}

// GetWhite answers this for 'XYZ ' and derives its 'Yxy ' and 'Yuv ' whites from it, so a change
// here moves all three together.
KvVector D50XYZ()
{
    return Make(kXYZ, 96.42, 100.0, 82.49);
}

KvVector NormXYZ()
{
    return Make(kXYZ, 100.0, 100.0, 100.0);
}

KvVector ICC4PerceptualBlackPointXYZ()
{
    return Make(kXYZ, 0.336, 0.34731, 0.287);
}

KvVector BlackLab()
{
    return Make(kLab, 0.0, 0.0, 0.0);
}

KvVector WhiteLab()
{
    return Make(kLab, 100.0, 0.0, 0.0);
}

KvVector GrayLab()
{
    return Make(kLab, 50.0, 0.0, 0.0);
}

KvVector BlackRGB()
{
    return Make(kRGB, 0.0, 0.0, 0.0);
}

KvVector WhiteRGB()
{
    return Make(kRGB, 255.0, 255.0, 255.0);
}

KvVector GrayRGB()
{
    return Make(kRGB, 128.0, 128.0, 128.0);
}

KvVector RedRGB()
{
    return Make(kRGB, 255.0, 0.0, 0.0);
}

KvVector GreenRGB()
{
    return Make(kRGB, 0.0, 255.0, 0.0);
}

KvVector BlueRGB()
{
    return Make(kRGB, 0.0, 0.0, 255.0);
}

KvVector CyanRGB()
{
    return Make(kRGB, 0.0, 255.0, 255.0);
}

KvVector MagentaRGB()
{
    return Make(kRGB, 255.0, 0.0, 255.0);
}

KvVector YellowRGB()
{
    return Make(kRGB, 255.0, 255.0, 0.0);
}

KvVector WhiteCMYK()
{
    return KvVector(4, 'CMYK', 0.0, 0.0, 0.0, 0.0);
}

KvVector KvColor(unsigned long type, double first, double second, double third)
{
    return Make(type, first, second, third);
}

// --- Colours of a type ------------------------------------------------------------------

KvVector GetMinColor(unsigned long type)
{
    return KvColorType::GetMinValues(type, KvColorType::kEncodingFloat);
}

KvVector GetMaxColor(unsigned long type)
{
    return KvColorType::GetMaxValues(type, KvColorType::kEncodingFloat);
}

KvVector GetPrimaryColor(unsigned long type, int channel)
{
    int dim = KvColorType::GetDim(type);
    // A type with no channels also ends here, because channel 0 is already outside it.
    if (channel < 0 || channel >= dim) return KvVector();
    // 'GRAY' counts like an ink: 100 is full colour, and GetBlack answers the same value.
    if (type == 'GRAY') return KvVector(1, type, 100.0);
    if (type == kRGB)
    {
        KvVector v(3, kRGB, 0.0, 0.0, 0.0);
        v.Value(channel) = 255.0;
        return v;
    }
    // CIE colours have no solid of their own: a display colour stands for each axis.
    if (channel < 3 &&
        ((dim == 3 && KvColorType::IsCIESpace(type)) || KvColorType::IsSpectralSpace(type)))
    {
        static const double display[3][3] = {
            {127.5, 127.5, 127.5}, {224.0, 0.0, 224.0}, {224.0, 224.0, 0.0}};
        return Make(kRGB, display[channel][0], display[channel][1], display[channel][2]);
    }
    // With inks running from 0 to 100, channel 1 of 'CMYK' gives (0, 100, 0, 0).
    KvVector v = GetMinColor(type);
    v.Value(channel) = KvColorType::GetMaxValue(type, channel);
    return v;
}

KvVector GetWhite(unsigned long type)
{
    switch (type)
    {
    case 'Lab ':
    case 'Luv ':
    case 'Jab ':
    case 'LCh ':
    case 'LChu':
    case 'JCh ':
    case 'Lcs ':
    case 'Lcsh':
        return Make(type, 100.0, 0.0, 0.0);
    case 'LabX':
        return KvVector(4, type, 100.0, 0.0, 0.0, 0.0);
    case 'RGB ':
        return Make(type, 255.0, 255.0, 255.0);
    // The hue comes first in both of these types, but the lightness sits in channel 2 for 'HSV '
    // and in channel 1 for 'HLS ', hence the different positions of the 100.
    case 'HSV ':
        return Make(type, 0.0, 0.0, 100.0);
    case 'HLS ':
        return Make(type, 0.0, 100.0, 0.0);
    case 'XYZ ':
        return D50XYZ();
    case 'Yxy ':
        return KvCIEBaseConversion::XYZ2Yxy(D50XYZ());
    case 'Yuv ':
        return KvCIEBaseConversion::XYZ2Yuv(D50XYZ());
    case 'emis':
    case 'refl':
    case 'tran':
        return EqualSpectrum(type, 1.0);
    // For inks the minima mean no ink, which is the white of the paper.
    default:
        return GetMinColor(type);
    }
}

KvVector GetBlack(unsigned long type, int mode)
{
    // The types listed here have one fixed black and ignore mode; it matters only for the types
    // that reach the code below.
    switch (type)
    {
    case 'CMY ':
        return Make(type, 100.0, 100.0, 100.0);
    case 'GRAY':
        return KvVector(1, type, 100.0);
    case 'HLS ':
    case 'HSV ':
    case 'JCh ':
    case 'Jab ':
    case 'LCh ':
    case 'LChu':
    case 'Lab ':
    case 'Lcs ':
    case 'Lcsh':
    case 'Luv ':
    case 'XYZ ':
    case 'RGB ':
        return Make(type, 0.0, 0.0, 0.0);
    case 'LabX':
        return KvVector(4, type, 0.0, 0.0, 0.0, 100.0);
    case 'Yuv ':
    case 'Yxy ':
        // At Y = 0 the chromaticity is 0 / 0 and cannot be computed, so a fixed near-neutral pair
        // stands in for it.
        return Make(type, 0.0, 0.33, 0.33);
    case 'emis':
    case 'refl':
    case 'tran':
        return EqualSpectrum(type, 0.0);
    default:
        break;
    }
    int dim = KvColorType::GetDim(type);
    // For 'CMYK' mode 3 gives (100, 100, 100, 0) and mode 2 gives (0, 0, 0, 100). A last index
    // beyond the type's channels does no harm, since the loop below ends at dim.
    int first = 0;
    int last = dim - 1;
    if (mode == 3)
        last = 2;
    else if (mode == 1)
        last = 3;
    else if (mode == 2 && dim >= 4)
        first = last = 3;
    KvVector v(dim, type, 0.0);
    for (int i = 0; i < dim; ++i)
        v.Value(i) = (i >= first && i <= last) ? KvColorType::GetMaxValue(type, i) : 0.0;
    return v;
}

// --- Value functions ------------------------------------------------------------------------

void ClipKvColor(KvVector& colour, double tolerance)
{
    unsigned long type = colour.GetType();
    if (KvColorType::GetColorSpaceClass(type) == 0)
        throw KvError(kWrongDataType, "the colour has no colour type", __FILE__, __LINE__);
    int dim = colour.GetDim();

    // Wrapping has to come before the final clamp: a hue of 370 becomes 10 here, whereas the clamp
    // would pull it to the end of the range.
    int hue = HueChannel(type);
    if (hue >= 0 && hue < dim)
    {
        double h = std::fmod(colour[hue], 360.0);
        // fmod keeps the sign of its first argument, so -30 stays -30 and needs the full turn
        // added to become 330.
        if (h < 0.0) h += 360.0;
        colour[hue] = h;
    }

    double limit = ChromaLimit(type);
    if (limit > 0.0 && dim >= 3)
    {
        // Both chromatic channels by one factor, so that the hue stays.
        double f = 1.0;
        // The smaller factor of the two channels wins, so both end up inside. For 'Lab ' (50, 200,
        // -64) f is 128 / 200 = 0.64 and the channels become 128 and -40.96. In the negative case
        // both operands are negative, which keeps f positive.
        for (int i = 1; i <= 2; ++i)
        {
            double x = colour[i];
            if (x < -limit)
                f = std::min(f, -limit / x);
            else if (x > limit)
                f = std::min(f, limit / x);
        }
        if (f < 1.0)
        {
            colour[1] *= f;
            colour[2] *= f;
        }
    }

    // Runs last and over all channels, including those just wrapped or scaled. With a tolerance of
    // 0.5 an RGB value of 254.7 lies above 254.5 and is set to 255. A NaN fails both comparisons
    // and stays.
    for (int i = 0; i < dim; ++i)
    {
        double lo, hi;
        KvColorType::GetValueRange(type, i, lo, hi);
        double x = colour[i];
        if (x < lo + tolerance)
            colour[i] = lo;
        else if (x > hi - tolerance)
            colour[i] = hi;
    }
}

KvVector FillSpectrum(const KvVector& spectrum, int first, int last)
{
    KvVector v(spectrum);
    int dim = v.GetDim();
    if (dim == 0) return v;
    // The maximum is taken over the whole vector, not just first to last, so the samples outside
    // that span influence the limits; KvSpectrumAtSteps sets them to 0 beforehand.
    double m = v.Max();
    // Zero always belongs to the permitted interval: a maximum of 0.9 gives 0 to 0.9, and a
    // maximum of -0.2 gives -0.2 to 0.
    double upper = std::max(m, 0.0);
    double lower = std::min(m, 0.0);
    auto limit = [&](double x)
    {
        if (x > upper) return upper;
        if (x < lower) return lower;
        return x;
    };
    if (first < 0 || last >= dim || first > last) return v; // no known sample to extend
    if (first == last)
    {
        // One known sample: a straight line needs two, so the spectrum stays flat.
        for (int i = 0; i < dim; ++i)
            v[i] = limit(v[first]);
        return v;
    }
    // Runs outward from the known span, because each new value is computed from the two just
    // inside it. Known values 0.5 and 0.6 continue as 0.4, 0.3 and so on down to 0, where the
    // limit holds them. Having first below last guarantees both neighbours.
    for (int i = first - 1; i >= 0; --i)
        v[i] = limit(2.0 * v[i + 1] - v[i + 2]);
    for (int i = last + 1; i < dim; ++i)
        v[i] = limit(2.0 * v[i - 1] - v[i - 2]);
    return v;
}

KvVector KvSpectrumAtSteps(const double* nm, const double* values, int n, int dim,
                           unsigned long type)
{
    // The arrays must hold n entries each, with nm ascending; the order is relied on below and not
    // checked.
    if (n < 1 || dim < 1) return KvVector();
    KvVector out(dim, type);
    // Steps outside the given wavelengths must hold 0 when FillSpectrum takes the maximum.
    out.Fill(0.0);
    // A step counts as given when it lies within a millionth of a nanometre of a given
    // wavelength: 400.0000000001 is 400.
    constexpr double kSame = 1e-6;
    // The wavelength and value of node i, the ends continued one interval beyond with the
    // end value.
    const auto x = [&](int i) {
        // The outer nodes mirror the end interval: with nodes at 400 and 420, node -1 lies at 380.
        // This reads a second node, so it needs n of at least 2.
        if (i < 0) return 2.0 * nm[0] - nm[1];
        if (i >= n) return 2.0 * nm[n - 1] - nm[n - 2];
        return nm[i];
    };
    const auto y = [&](int i) { return values[std::min(std::max(i, 0), n - 1)]; };
    int first = dim, last = -1, j = 0;
    for (int k = 0; k < dim; ++k)
    {
        const double w = 380.0 + 10.0 * k;
        // Steps outside the given range are left for FillSpectrum; the cubic is used for
        // interpolation only.
        if (w < nm[0] - kSame || w > nm[n - 1] + kSame) continue;
        // Moves j to the last node not above the step. Because both the steps and the nodes
        // ascend, j never has to go back. The margin lets a node lying a hair above the step count
        // as reached.
        while (j + 1 < n && nm[j + 1] <= w + kSame)
            ++j;
        double v;
        if (std::fabs(w - nm[j]) <= kSame)
            v = values[j];
        else if (n == 2)
            v = values[0] + (w - nm[0]) / (nm[1] - nm[0]) * (values[1] - values[0]);
        else
        {
            // Lagrange's cubic through the nodes j-1 .. j+2.
            v = 0.0;
            // Nodes at 400, 420, 440 and 460 weight a step at 430 by -1/16, 9/16, 9/16 and -1/16.
            // Values 0.2, 0.4, 0.4, 0.2 then give 0.425, where a straight line would give 0.4.
            for (int a = j - 1; a <= j + 2; ++a)
            {
                double term = y(a);
                for (int b = j - 1; b <= j + 2; ++b)
                    if (b != a) term *= (w - x(b)) / (x(a) - x(b));
                v += term;
            }
        }
        out[k] = v;
        // Every step inside the given range is filled, so first to last is one span without gaps,
        // as FillSpectrum requires.
        first = std::min(first, k);
        last = k;
    }
    // Happens when the nodes fall between two steps, for example all from 401 to 409.
    if (last < 0) return KvVector();
    return first > 0 || last < dim - 1 ? FillSpectrum(out, first, last) : out;
}

bool KvIsLightName(const KvString& word)
{
    const char* s = word.c_str();
    const long n = word.length();
    if (word == "A" || word == "Equal" || word == "Uniform") return true;
    if (n >= 3 && s[0] == 'D' && IsDigit(s[1]) && IsDigit(s[2]))
        return (n == 3 || (n == 5 && s[3] == 'U' && s[4] == 'V')) && s[1] >= '4';
    for (int i = 1; i <= 12; ++i)
        if (word == KvString::printf("F%d", i).c_str()) return true;
    return false;
}

KvVector KvString2KvColor(unsigned long type, const KvString& text, bool throwOnError)
{
    try
    {
        KvVector named;
        // For type 0 the emission is tried first, so "D65" gives a spectrum, while the same text
        // read as 'XYZ ' gives three values. Names must come before numbers, since ParseNumbers
        // would reject them.
        if ((type == 0 || type == kEmis) && NamedEmission(text, named)) return named;
        if ((type == 0 || type == kXYZ || type == kCIE) && NamedWhiteXYZ(text, named)) return named;
        return ParseNumbers(type, text);
    }
    catch (const KvError& e)
    {
        // The bare throw passes on the original exception. Errors outside the IsTextError group
        // leave here whatever throwOnError says.
        if (throwOnError || !IsTextError(e)) throw;
        return KvVector();
    }
}

KvString KvColor2KvString(const KvVector& colour, const char* format, long flags)
{
    unsigned long type = colour.GetType();
    bool cie = KvColorType::GetColorSpaceClass(type) == kCIE;
    bool aligned = (flags & kKvColorTextAligned) != 0;
    KvString out;
    for (int i = 0; i < colour.GetDim(); ++i)
    {
        double x = colour.Value(i);
        // A given format overrides both the range-based precision and the aligned flag. No blank
        // is added between values, so the format must bring its own separator or the comma flag
        // must be set.
        if (format != nullptr)
        {
            KvAppendDouble(out, format, x);
            if (flags & kKvColorTextComma) out += ',';
            continue;
        }
        double hi = KvColorType::GetMaxValue(type, i);
        bool negative = KvColorType::GetMinValue(type, i) < 0.0;
        const char* f;
        if (!aligned)
        {
            // The upper limit of the channel picks the decimals, not the value itself, so a
            // channel prints alike for every colour: RGB reaches 255 and gets one decimal, while
            // CIE types keep two even at 100 and above.
            if (hi < 10.0)
                f = "%.4f ";
            else if (cie || hi < 100.0)
                f = "%.2f ";
            else
                f = "%.1f ";
        }
        else
        {
            // Channels that can go negative get one more column for the sign, which keeps positive
            // and negative values lined up.
            if (hi < 10.0)
                f = negative ? "%7.4f " : "%6.4f ";
            else if (cie || hi < 100.0)
                f = negative ? "%6.2f " : "%5.2f ";
            else if (hi >= 1000.0)
                f = "%.1f ";
            else
                f = negative ? "%6.1f " : "%5.1f ";
        }
        KvAppendDouble(out, f, x);
    }
    if (flags & kKvColorTextTypeName)
    {
        long n = out.length();
        char lastChar = n > 0 ? out[n - 1] : 0;
        // The default formats already end in a blank; this adds one where a given format or the
        // comma left none before the type name.
        if (lastChar != ' ' && lastChar != '\t' && lastChar != '\r' && lastChar != '\n') out += ' ';
        out += KvColorType::GetName(type);
    }
    // Takes off the blank that the default formats leave behind the last value.
    return out.strip(" \t\r\n", false, true);
}

KvString KvColor2Name(const KvVector& colour)
{
    KvVector jch;
    try
    {
        // Conversion failures and short results both end as the empty text, so no conversion error
        // of type KvError reaches the caller.
        jch = KvColorConversion('JCh ', colour);
        if (jch.GetDim() < 3) return KvString();
    }
    catch (const KvError&)
    {
        return KvString();
    }
    double j = jch.Value(0);
    double c = jch.Value(1);
    double h = jch.Value(2);
    // A colour with a NaN or infinite channel has no name.
    if (!std::isfinite(j) || !std::isfinite(c) || !std::isfinite(h)) return KvString();
    // Near-neutral colours are named by lightness before the hue is looked at, because the hue
    // angle says little at low chroma.
    if (c < 15.0)
    {
        if (j < 30.0) return "Black";
        if (j < 70.0) return "Gray";
        return "White";
    }
    if (h < 0.0) h += 360.0;
    // Magenta spans the zero of the hue circle, so it needs two tests. The rest rely on their
    // order, each bound being the exclusive end of its name: 20 is Red, 45 is Orange. What
    // remains, 280 to 315 inclusive, is Violet.
    if (h < 20.0 || h > 315.0) return "Magenta";
    if (h < 45.0) return "Red";
    if (h < 80.0) return "Orange";
    if (h < 110.0) return "Yellow";
    if (h < 185.0) return "Green";
    if (h < 240.0) return "Cyan";
    if (h < 280.0) return "Blue";
    return "Violet";
}

KvString KvColorName2List(KvArray<KvString>& list, const KvString& name)
{
    KvString unique = name;
    // Each candidate is rebuilt from the original name; appending to the last one would give
    // "Cyan-2-3". With "Cyan" and "Cyan-2" in the list the result is "Cyan-3".
    for (long n = 2; list.Find(unique) >= 0; ++n)
    {
        unique = name;
        unique += "-";
        unique += KvString().ltoa(n);
    }
    list.AddBack(unique);
    return unique;
}

double KvCMYKBalanceTrafo::ColorToBalance(const KvVector& cmyk, double minimumGray)
{
    if (cmyk.GetDim() < 3) return 0.5;
    // The smallest of the three inks is the grey they share. For (30, 20, 40, 20) and a
    // minimumGray of 10, g and k are both 20 and the share is 0.5.
    double g = std::max(std::min(std::min(cmyk[0], cmyk[1]), cmyk[2]), 0.0);
    double k = std::max(cmyk[3], 0.0);
    double t = g + k;
    if (t < minimumGray)
        k = minimumGray - t;
    else if (t < -minimumGray)
        g = -t - minimumGray;
    // Also keeps the division below from running with a zero total.
    if (g + k <= 0.0) return 0.5;
    return k / (g + k);
}

KvString KvColorTextFault(const KvString& text, int dim)
{
    const auto IsBlank = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    KvArray<KvString> words;
    const char* s = text.c_str();
    const long length = text.length();
    for (long pos = 0; pos < length;)
    {
        while (pos < length && IsBlank(s[pos]))
            ++pos;
        const long start = pos;
        while (pos < length && !IsBlank(s[pos]))
            ++pos;
        // Trailing blanks end the scan with an empty word, which must not be added.
        if (pos > start) words.AddBack(KvString(s + start, pos - start));
    }
    int n = words.GetCount();
    // Drops the observer by shortening the count; the words stay in the array but are no longer
    // looked at.
    if (n >= 2 && words[n - 1] == "Degrees" && (words[n - 2] == "2" || words[n - 2] == "10"))
        n -= 2;
    if (n == 0) return KvString();
    // "C" is named separately because it has a white but no emission, so KvIsLightName does not
    // know it. After a light name any further word is the fault.
    if (KvIsLightName(words[0]) || words[0] == "C") return n > 1 ? words[1] : KvString();
    bool typed = false;
    int numbers = 0;
    for (int i = 0; i < n; ++i)
    {
        double x = 0;
        if (KvReadNumberWord(words[i], x, KvNumberWord::Float))
        {
            // The count rises before the comparison, so the first number past dim is the word
            // returned. Too few numbers are not reported here; ParseValues raises that error.
            if (++numbers > dim) return words[i];
            continue;
        }
        const unsigned long type = KvColorType::GetType(words[i]);
        // The word must equal the type's whole name apart from case, not merely be recognised by
        // GetType. Once typed is set, a second type name falls through and is returned as the
        // fault.
        if (!typed && type != 0 && KvColorType::GetName(type).cmpIgnoreCase(words[i]) == 0)
        {
            typed = true;
            continue;
        }
        return words[i];
    }
    return KvString();
}
