/*
 * Exercises the colour value functions: white, black, primary and limit colours per type,
 * clipping, spectrum filling, reading and writing colours as text, coarse colour names and the
 * black share of CMYK. Each test builds its own inputs, so they can run in any order. Results
 * mostly go through ExpectColor, which checks type, channel count and channel values, or are
 * compared as whole vectors where the same value must come out of another function. ErrorOf turns
 * a raised error into its number, with 0 standing for no error. The process locale is the one
 * piece of global state touched, and the test that changes it sets it back.
 */
#include "KvColor/KvColorValues.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvColorValuesTest
{

namespace
{
// Copies the text into a std::string so that EXPECT_EQ compares characters with a literal and
// prints both sides on failure.
std::string Str(const KvString& s)
{
    return std::string(s.c_str());
}

// The length of the value list is also the expected channel count. That count is asserted before
// the loop, so v[i] is not read past the end when the vector is too short. The ASSERT leaves only
// this helper: the calling test goes on after a failure.
void ExpectColor(const KvVector& v, unsigned long type, std::initializer_list<double> values,
                 double tolerance = 1e-9)
{
    EXPECT_EQ(v.GetType(), type) << Str(KvColorType::GetName(v.GetType()));
    ASSERT_EQ(v.GetDim(), static_cast<int>(values.size()));
    int i = 0;
    for (double x : values)
    {
        EXPECT_NEAR(v[i], x, tolerance) << "channel " << i;
        ++i;
    }
}

// Serves the four-channel types, since KvColor is used here with three channel values.
KvVector Vec4(unsigned long type, double a, double b, double c, double d)
{
    return KvVector(4, type, a, b, c, d);
}
} // namespace

TEST(KvColorValues, NamedConstants)
{
    ExpectColor(D50XYZ(), 'XYZ ', {96.42, 100, 82.49});
    ExpectColor(ICC4PerceptualBlackPointXYZ(), 'XYZ ', {0.336, 0.34731, 0.287});
    ExpectColor(NormXYZ(), 'XYZ ', {100, 100, 100});
    ExpectColor(GrayLab(), 'Lab ', {50, 0, 0});
    ExpectColor(GrayRGB(), 'RGB ', {128, 128, 128});
    ExpectColor(MagentaRGB(), 'RGB ', {255, 0, 255});
    ExpectColor(WhiteCMYK(), 'CMYK', {0, 0, 0, 0});
    ExpectColor(KvColor('Luv ', 1, 2, 3), 'Luv ', {1, 2, 3});
}

TEST(KvColorValues, WhitesOfTypes)
{
    // The chromaticity whites are those of D50 in the base formulas.
    ExpectColor(GetWhite('Yuv '), 'Yuv ', {100, 0.209166, 0.488099}, 5e-7);
    // With X 96.42, Y 100 and Z 82.49 the sum is 278.91, so x = 96.42 / 278.91 = 0.345703 and y =
    // 100 / 278.91 = 0.358539. The literals carry six decimals, hence the tolerance of 5e-7; the
    // two comparisons that follow are exact.
    ExpectColor(GetWhite('Yxy '), 'Yxy ', {100, 0.345703, 0.358539}, 5e-7);
    EXPECT_EQ(GetWhite('Yuv '), KvCIEBaseConversion::XYZ2Yuv(D50XYZ()));
    EXPECT_EQ(GetWhite('Yxy '), KvCIEBaseConversion::XYZ2Yxy(D50XYZ()));

    ExpectColor(GetWhite('XYZ '), 'XYZ ', {96.42, 100, 82.49});
    ExpectColor(GetWhite('Lcsh'), 'Lcsh', {100, 0, 0});
    ExpectColor(GetWhite('LabX'), 'LabX', {100, 0, 0, 0});
    ExpectColor(GetWhite('HSV '), 'HSV ', {0, 0, 100});
    ExpectColor(GetWhite('HLS '), 'HLS ', {0, 100, 0});
    ExpectColor(GetWhite('CMYK'), 'CMYK', {0, 0, 0, 0});
    ExpectColor(GetWhite('kelv'), 'kelv', {1000});
    KvVector refl = GetWhite('refl');
    // A multicharacter literal is an int, so the cast keeps EXPECT_EQ from comparing signed with
    // unsigned.
    EXPECT_EQ(refl.GetType(), static_cast<unsigned long>('refl'));
    ASSERT_EQ(refl.GetDim(), 36);
    // Minimum and maximum both being 1 proves that each of the 36 samples is 1 without a loop.
    EXPECT_EQ(refl.Min(), 1.0);
    EXPECT_EQ(refl.Max(), 1.0);
}

TEST(KvColorValues, BlacksOfTypesAndModes)
{
    // The second argument picks which inks make the black: 0 and 1 give four full channels, 2
    // leaves only the fourth, and 3 leaves out the fourth.
    ExpectColor(GetBlack('CMYK', 0), 'CMYK', {100, 100, 100, 100});
    ExpectColor(GetBlack('CMYK', 1), 'CMYK', {100, 100, 100, 100});
    ExpectColor(GetBlack('CMYK', 2), 'CMYK', {0, 0, 0, 100});
    ExpectColor(GetBlack('CMYK', 3), 'CMYK', {100, 100, 100, 0});
    EXPECT_EQ(GetBlack('6CLR', 1), KvVector(6, '6CLR', 100, 100, 100, 100));
    // Fewer than four channels: mode 2 keeps them all.
    ExpectColor(GetBlack('2CLR', 2), '2CLR', {100, 100});
    ExpectColor(GetBlack('CMY ', 2), 'CMY ', {100, 100, 100});
    // Mode 3 has no fourth channel to drop in a one-channel type, so the single channel stays at
    // 100.
    ExpectColor(GetBlack('GRAY', 3), 'GRAY', {100});
    ExpectColor(GetBlack('Yxy ', 0), 'Yxy ', {0, 0.33, 0.33});
    ExpectColor(GetBlack('LabX', 0), 'LabX', {0, 0, 0, 100});
    ExpectColor(GetBlack('DENS', 0), 'DENS', {10, 10, 10, 10});
    EXPECT_EQ(GetBlack('emis', 0), EqualSpectrum('emis', 0.0));
}

TEST(KvColorValues, PrimaryAndExtremeColors)
{
    // For Lab, XYZ and reflectance the result is an RGB colour, not one of the requested type, so
    // a caller must take the type from the returned vector. Device types such as CMYK keep their
    // own type, with the chosen channel at its maximum.
    ExpectColor(GetPrimaryColor('Lab ', 2), 'RGB ', {224, 224, 0});
    ExpectColor(GetPrimaryColor('XYZ ', 0), 'RGB ', {127.5, 127.5, 127.5});
    ExpectColor(GetPrimaryColor('refl', 1), 'RGB ', {224, 0, 224});
    ExpectColor(GetPrimaryColor('CMYK', 0), 'CMYK', {100, 0, 0, 0});
    ExpectColor(GetPrimaryColor('RGB ', 1), 'RGB ', {0, 255, 0});
    ExpectColor(GetPrimaryColor('GRAY', 0), 'GRAY', {100});
    ExpectColor(GetPrimaryColor('HLS ', 0), 'HLS ', {360, 0, 0});
    // These are the first indexes outside 0..3 on either side. The answer is an empty vector of
    // type 0, not an error.
    for (int channel : {-1, 4})
    {
        KvVector none = GetPrimaryColor('CMYK', channel);
        EXPECT_EQ(none.GetDim(), 0);
        EXPECT_EQ(none.GetType(), 0ul);
    }
    EXPECT_EQ(GetPrimaryColor('what', 0).GetDim(), 0);

    ExpectColor(GetMinColor('Lcs '), 'Lcs ', {0, -150, -150});
    ExpectColor(GetMaxColor('Lab '), 'Lab ', {100, 128, 128});
    EXPECT_EQ(GetMaxColor('what').GetDim(), 0);
}

TEST(KvColorValues, ClipKeepsHueAndLimitsChannels)
{
    struct Case
    {
        KvVector in;
        double tolerance;
        KvVector out;
    };
    // The larger chromatic channel sets the common factor. For Lab (50, 200, 100) it is 128 / 200
    // = 0.64, giving 128 and 64; for a = -256 it is 0.5, so b goes from 64 to 32. Lightness is
    // limited separately, 120 to 100. Hue angles wrap instead of being cut: -30 becomes 330 and
    // 725 becomes 725 - 720 = 5.
    const Case cases[] = {
        // Both chromatic channels scaled by one factor: the hue stays.
        {KvColor('Lab ', 50, 200, 100), 0, KvColor('Lab ', 50, 128, 64)},
        {KvColor('Lab ', 120, -256, 64), 0, KvColor('Lab ', 100, -128, 32)},
        {KvColor('Lcs ', 50, -300, 75), 0, KvColor('Lcs ', 50, -150, 37.5)},
        {KvColor('LCh ', 50, 20, -30), 0, KvColor('LCh ', 50, 20, 330)},
        {KvColor('HSV ', 725, 50, 50), 0, KvColor('HSV ', 5, 50, 50)},
        {Vec4('CMYK', -1, 50, 101, 0), 0, Vec4('CMYK', 0, 50, 100, 0)},
        // A tolerance snaps values near a limit onto it.
        {Vec4('CMYK', 0.4, 50, 99.7, 100.2), 0.5, Vec4('CMYK', 0, 50, 100, 100)},
        {KvColor('RGB ', 10, 128, 250), 0, KvColor('RGB ', 10, 128, 250)},
    };
    for (const Case& c : cases)
    {
        // ClipKvColor changes its argument in place, so each case works on a copy of its const
        // input.
        KvVector v = c.in;
        ClipKvColor(v, c.tolerance);
        EXPECT_EQ(v.GetType(), c.out.GetType());
        ASSERT_EQ(v.GetDim(), c.out.GetDim());
        for (int i = 0; i < v.GetDim(); ++i)
            EXPECT_NEAR(v[i], c.out[i], 1e-12) << Str(v.GetString());
    }

    // Without a known type there are no channel ranges to clip to; type 0 and an unknown type both
    // raise error 10.
    KvVector untyped(3, 0, 1.0, 2.0, 3.0);
    EXPECT_EQ(ErrorOf([&] { ClipKvColor(untyped, 0); }), 10ul);
    KvVector unknown(3, 'what', 1.0, 2.0, 3.0);
    EXPECT_EQ(ErrorOf([&] { ClipKvColor(unknown, 0); }), 10ul);
}

TEST(KvColorValues, FillSpectrumExtrapolatesWithinLimits)
{
    double ramp[36];
    for (int i = 0; i < 36; ++i)
        ramp[i] = 0.1 + 0.02 * i; // 0.1 .. 0.8
    KvVector spectrum(36, 'refl', ramp);

    // Nothing to fill.
    EXPECT_EQ(FillSpectrum(spectrum, 0, 35), spectrum);

    // The ends of a ramp are continued linearly: garbage there is replaced.
    KvVector broken(spectrum);
    // Samples 0, 1 and 35 lie outside the known range 2..34 passed below. With the ramp's step of
    // 0.02, sample 1 becomes 0.14 - 0.02 = 0.12, sample 0 becomes 0.10 and sample 35 becomes 0.78
    // + 0.02 = 0.80.
    broken[0] = 5.0;
    broken[1] = -3.0;
    broken[35] = 9.0;
    KvVector filled = FillSpectrum(broken, 2, 34);
    EXPECT_EQ(filled.GetType(), static_cast<unsigned long>('refl'));
    EXPECT_NEAR(filled[1], 0.12, 1e-12);
    EXPECT_NEAR(filled[0], 0.10, 1e-12);
    // The limit is the largest value of the input (9 here), so 0.80 stays.
    EXPECT_NEAR(filled[35], 0.80, 1e-12);
    for (int i = 2; i <= 34; ++i)
        EXPECT_EQ(filled[i], broken[i]);
    EXPECT_EQ(broken[0], 5.0); // the input stays as it was

    // A steep fall is cut at 0, a steep rise at the spectrum's maximum.
    KvVector steep(36, 'refl', ramp);
    // The last two known samples fall by 0.7, so the next one would be 0.1 - 0.7 = -0.6, which is
    // cut to 0.
    steep[33] = 0.8;
    steep[34] = 0.1;
    KvVector cut = FillSpectrum(steep, 0, 34);
    EXPECT_EQ(cut[35], 0.0);
    // Three missing samples at the low end: the line through the first known ones must reproduce
    // the ramp down to index 0.
    KvVector rise = FillSpectrum(spectrum, 3, 35);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rise[i], ramp[i], 1e-12);
    // Going down from sample 1, the line rises by 0.8 - 0.1 = 0.7, so sample 0 would be 0.8 + 0.7
    // = 1.5.
    KvVector peak(36, 'refl', ramp);
    peak[1] = 0.8;
    peak[2] = 0.1;
    EXPECT_NEAR(FillSpectrum(peak, 1, 35)[0], 0.8, 1e-12); // 1.5 limited to the maximum
}

TEST(KvColorValues, FillSpectrumWithFewerThanTwoKnownSamples)
{
    // A chart text with a single spectral band: one known sample cannot give a slope,
    // so the spectrum stays flat at that sample instead of reading outside the vector.
    KvVector one(36, 'refl', 0.0);
    one[0] = 0.4;
    // Lies outside the known range 0..0, so it must neither serve as a second point for a slope
    // nor survive in the result.
    one[1] = 7.0;
    KvVector flat = FillSpectrum(one, 0, 0);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(flat[i], 0.4) << i;
    one[20] = 0.3;
    EXPECT_EQ(FillSpectrum(one, 20, 20)[35], 0.3);
    // No known sample at all: nothing to extend, the vector comes back as it was.
    EXPECT_EQ(FillSpectrum(one, 35, 0), one);
}

TEST(KvColorValues, ColorFromNamedLights)
{
    // The requested type decides the form of a named light: 'XYZ ' and 'CIE ' give tristimulus
    // values, while 'emis' gives the emission spectrum.
    ExpectColor(KvString2KvColor('XYZ ', "A", true), 'XYZ ', {109.85, 100, 35.58});
    ExpectColor(KvString2KvColor('CIE ', "F11", true), 'XYZ ', {100.97, 100, 64.37});
    // Type 0 gives XYZ for "C", although the same type gives a spectrum for "A".
    ExpectColor(KvString2KvColor(0, "C", true), 'XYZ ', {98.07, 100, 118.23});
    EXPECT_EQ(KvString2KvColor(0, "A", true), AEmission());
    EXPECT_EQ(KvString2KvColor('emis', "F7", true), F7Emission());
    EXPECT_EQ(KvString2KvColor('emis', "Uniform", true), EqualEmission());
    // The two digits count hundreds of kelvin, so D65 is 6500. A UV suffix selects the UV cut
    // spectrum, and type 'XYZ ' goes through the conversion from temperature instead.
    EXPECT_EQ(KvString2KvColor(0, "D65", true),
              KvSpectralConversion::DaylightEmission(6500, Observer2Deg()));
    EXPECT_EQ(KvString2KvColor(0, "D50UV", true),
              KvSpectralConversion::DaylightEmissionUVCut(5000, Observer2Deg()));
    EXPECT_EQ(KvString2KvColor('XYZ ', "D55", true),
              KvSpectralConversion::Temperatur2XYZ(5500, Observer2Deg()));
    // The XYZ of D50 daylight is the D50 white.
    KvVector d50 = KvString2KvColor('XYZ ', "D50", true);
    ExpectColor(d50, 'XYZ ', {96.42, 100, 82.49}, 1e-6);
    // The lowest daylight name is D40; a fourth digit makes no name at all.
    EXPECT_EQ(KvString2KvColor(0, "D40", true),
              KvSpectralConversion::DaylightEmission(4000, Observer2Deg()));
    EXPECT_EQ(KvString2KvColor('XYZ ', "D40", true),
              KvSpectralConversion::Temperatur2XYZ(4000, Observer2Deg()));
    EXPECT_EQ(KvString2KvColor('XYZ ', "D390", false).GetDim(), 0);
}

TEST(KvColorValues, ColorFromNumbers)
{
    // A type name in the text wins over the requested type: the second case asks for CMYK and gets
    // RGB.
    ExpectColor(KvString2KvColor(0, "Lab 50 10 -5", true), 'Lab ', {50, 10, -5});
    ExpectColor(KvString2KvColor('CMYK', "RGB 1 2.5 3", true), 'RGB ', {1, 2.5, 3});
    // Spaces and tabs both separate numbers, and reading stops once the type's channels are
    // filled, so the text after the fourth number does no harm.
    ExpectColor(KvString2KvColor('CMYK', " 10\t20 30 40 trailing text", true), 'CMYK',
                {10, 20, 30, 40});
    // Values are read at single precision.
    ExpectColor(KvString2KvColor('GRAY', "0.1", true), 'GRAY', {static_cast<double>(0.1f)});
    // Class types: the count of numbers picks the type.
    ExpectColor(KvString2KvColor('CIE ', "50 1 2", true), 'Lab ', {50, 1, 2});
    // Three numbers under the device class mean RGB, five mean 5CLR; the normalised class puts the
    // count into the type, so two numbers give 'nm02'.
    ExpectColor(KvString2KvColor('DCS ', "1 2 3", true), 'RGB ', {1, 2, 3});
    ExpectColor(KvString2KvColor('DCS ', "1 2 3 4 5", true), '5CLR', {1, 2, 3, 4, 5});
    ExpectColor(KvString2KvColor(kKvNormClass, "0.5 0.25", true), 'nm02', {0.5, 0.25});
    EXPECT_EQ(
        KvString2KvColor('CIE ', KvString(EqualSpectrum('refl', 0.5).GetString()), true).GetType(),
        static_cast<unsigned long>('refl'));
    // A type without channels reads nothing.
    EXPECT_EQ(KvString2KvColor(0, "1 2 3", true).GetDim(), 0);
}

TEST(KvColorValues, ColorFromBadText)
{
    struct Case
    {
        unsigned long type;
        const char* text;
        unsigned long error;
    };
    // Text that ends early gives 6 when the type comes from the argument, but 10 when it comes
    // from a name in the text. 1e39 counts as not finite because values are read at single
    // precision, whose largest value is about 3.4e38. Daylight names below D40 give 3, even with a
    // trailing letter as in "D10x".
    const Case cases[] = {
        {'CMYK', "10 20", 6},       // the text ends early
        {'CMYK', "", 6},            //
        {'CMYK', "10 x 30 40", 10}, // not a number
        {0, "Lab 50 10", 10},       // ends early after a type name
        {'CIE ', "1 2", 10},        // neither 3 nor 36 values
        // A value that is not finite.
        {0, "Lab 1e39 2 3", 19},
        {0, "Lab 50 nan 3", 19},
        {'RGB ', "inf 0 0", 19},
        {'CMYK', "10 20 30 -infinity", 19},
        {'CIE ', "50 1e400 2", 19},
        {'DCS ', "1 2 nan", 19},
        {kKvNormClass, "0.5 inf", 19},
        // Daylight names below the daylight model.
        {0, "D00", 3},
        {0, "D39", 3},
        {'emis', "D25UV", 3},
        {'emis', "D10x", 3},
        {'XYZ ', "D00", 3},
        {'CIE ', "D39", 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { KvString2KvColor(c.type, c.text, true); }), c.error) << c.text;
        // The same input is read again with the last argument false: the failure must then show
        // only as an empty vector of type 0.
        KvVector quiet;
        EXPECT_EQ(ErrorOf([&] { quiet = KvString2KvColor(c.type, c.text, false); }), 0ul) << c.text;
        EXPECT_EQ(quiet.GetDim(), 0);
        EXPECT_EQ(quiet.GetType(), 0ul);
    }
}

TEST(KvColorValues, ColorToText)
{
    KvVector lab = KvColor('Lab ', 50, 10, -5);
    EXPECT_EQ(Str(KvColor2KvString(lab, nullptr, 0)), "50.00 10.00 -5.00");
    EXPECT_EQ(Str(KvColor2KvString(lab, nullptr, kKvColorTextTypeName)), "50.00 10.00 -5.00 Lab");
    // Padding depends on the channel: L gets none here, while a and b are filled up to six
    // characters.
    EXPECT_EQ(Str(KvColor2KvString(lab, nullptr, kKvColorTextAligned)), "50.00  10.00  -5.00");
    // The comma follows each value, the last one included, and replaces the space.
    EXPECT_EQ(Str(KvColor2KvString(lab, "%.1f", kKvColorTextComma)), "50.0,10.0,-5.0,");
    // A format that brings its own separator gets no extra space, and the tab after the last value
    // is removed.
    EXPECT_EQ(Str(KvColor2KvString(lab, "%g\t", 0)), "50\t10\t-5");

    // The precision follows the channel ranges.
    EXPECT_EQ(Str(KvColor2KvString(KvColor('Yxy ', 50, 0.3, 0.31))), "50.00 0.3000 0.3100");
    // RGB is written with one decimal, so 12.34 becomes 12.3.
    EXPECT_EQ(Str(KvColor2KvString(KvColor('RGB ', 255, 0, 12.34))), "255.0 0.0 12.3");
    EXPECT_EQ(Str(KvColor2KvString(Vec4('CMYK', 1, 2, 3, 4), nullptr, 3)),
              "  1.0   2.0   3.0   4.0 CMYK");
    EXPECT_EQ(Str(KvColor2KvString(KvVector(1, 'kelv', 5000.0), nullptr, 2)), "5000.00");

    // What is written reads back, in any locale.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // German uses a decimal comma, which would break both writing and reading if either followed
    // the locale. Where this locale is not installed, setlocale changes nothing and the round trip
    // runs in the old one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    KvString text = KvColor2KvString(KvColor('Lab ', 51.25, -12.5, 3.75), nullptr, 1);
    KvVector back = KvString2KvColor(0, text, true);
    // The locale belongs to the whole process, so it is restored for the tests that follow. The
    // old name was copied into a std::string because a later setlocale call may overwrite the
    // returned buffer.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(Str(text), "51.25 -12.50 3.75 Lab");
    // The three values are exact in single precision and need at most two decimals, so the round
    // trip loses nothing.
    ExpectColor(back, 'Lab ', {51.25, -12.5, 3.75});
}

TEST(KvColorValues, CoarseColorNames)
{
    struct Case
    {
        KvVector colour;
        const char* name;
    };
    // Near the neutral axis lightness picks the name: 10, 50 and 95 give Black, Gray and White,
    // and a small chroma as in (2, -2) still counts as grey. Otherwise hue decides; -30 is taken
    // as 330, hence Magenta.
    const Case cases[] = {
        {KvColor('Lab ', 10, 0, 0), "Black"},
        {KvColor('Lab ', 50, 2, -2), "Gray"},
        {KvColor('Lab ', 95, 0, 0), "White"},
        {KvColor('RGB ', 255, 0, 0), "Red"},
        {KvColor('RGB ', 0, 160, 0), "Green"},
        {KvColor('RGB ', 0, 0, 255), "Blue"},
        {KvColor('RGB ', 255, 255, 0), "Yellow"},
        {KvColor('JCh ', 50, 40, -30), "Magenta"}, // negative hue counts from 360
        {KvColor('JCh ', 50, 40, 300), "Violet"},
        {KvColor('JCh ', 50, 40, 60), "Orange"},
        {KvColor('JCh ', 50, 40, 200), "Cyan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(KvColor2Name(c.colour)), c.name) << Str(c.colour.GetString());
    // A type that cannot be converted gives an empty name, not an error.
    EXPECT_EQ(Str(KvColor2Name(KvVector(3, 'what', 1.0, 2.0, 3.0))), "");
    // A colour that is not finite has no name (a NaN colour used to be "Violet").
    const double nan = std::nan("");
    // Covers a bad value in lightness alone, in one chromatic channel, as an infinity in a device
    // colour and in each channel at once.
    for (const KvVector& c : {KvColor('Lab ', nan, 0, 0), KvColor('Lab ', 50, nan, 10),
                              KvColor('RGB ', 255, HUGE_VAL, 0), KvColor('XYZ ', nan, nan, nan)})
        EXPECT_EQ(Str(KvColor2Name(c)), "") << Str(c.GetString());
}

TEST(KvColorValues, UniqueNamesInList)
{
    KvArray<KvString> list;
    // The call returns the unique name and also appends it to the list, so the next call sees it.
    // Numbering starts at 2, as the first holder keeps the plain name.
    EXPECT_EQ(Str(KvColorName2List(list, "Cyan")), "Cyan");
    EXPECT_EQ(Str(KvColorName2List(list, "Cyan")), "Cyan-2");
    EXPECT_EQ(Str(KvColorName2List(list, "Magenta")), "Magenta");
    EXPECT_EQ(Str(KvColorName2List(list, "Cyan")), "Cyan-3");
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(Str(list[3]), "Cyan-3");

    // The suffix is the lowest free number, not the count of entries plus one: with "Red" and
    // "Red-3" present, "Red-2" is still free.
    KvArray<KvString> gap;
    gap.AddBack("Red");
    gap.AddBack("Red-3");
    EXPECT_EQ(Str(KvColorName2List(gap, "Red")), "Red-2");
}

TEST(KvColorValues, BlackShareOfCmyk)
{
    // The result equals black over black plus the smallest of C, M and Y: 10 / (10 + 20) = 1/3.
    EXPECT_NEAR(KvCMYKBalanceTrafo::ColorToBalance(Vec4('CMYK', 20, 30, 40, 10), 0), 1.0 / 3,
                1e-15);
    // With no ink at all the ratio would be 0 / 0, so the neutral 0.5 is returned.
    EXPECT_EQ(KvCMYKBalanceTrafo::ColorToBalance(Vec4('CMYK', 0, 0, 0, 0), 0), 0.5);
    EXPECT_EQ(KvCMYKBalanceTrafo::ColorToBalance(Vec4('CMYK', 50, 60, 70, 0), 0), 0.0);
    EXPECT_EQ(KvCMYKBalanceTrafo::ColorToBalance(Vec4('CMYK', 0, 0, 0, 30), 0), 1.0);
    // Below the minimum grey the missing amount goes to black.
    EXPECT_NEAR(KvCMYKBalanceTrafo::ColorToBalance(Vec4('CMYK', 2, 5, 5, 1), 10), 7.0 / 9, 1e-15);
    // An untyped vector gets the neutral 0.5 even with two channels, whereas a vector typed as
    // something other than CMYK raises error 7.
    EXPECT_EQ(KvCMYKBalanceTrafo::ColorToBalance(KvVector(2, 0, 1.0, 2.0), 0), 0.5);
    EXPECT_EQ(ErrorOf([] { KvCMYKBalanceTrafo::ColorToBalance(KvColor('CMY ', 1, 2, 3), 0); }),
              7ul);
}

} // namespace file_KvColorValuesTest
