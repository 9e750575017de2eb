/*
 * Checks the static lookups of KvColorType, which answer questions about a colour space from
 * nothing but its four-character code packed into an unsigned long. The tests go from code layout
 * and channel counts through classes and matching to names, channel labels and value ranges. Most
 * walk a local table of inputs and expected results, so a new case is usually one more row. No
 * state is shared apart from the constant codes, and the tests can run in any order. Several
 * expectations depend on each other: the builders from a channel count must invert GetDim, and
 * GetType must invert GetName for the spaces in the name table.
 */
#include "KvColor/KvColors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvColorsTest
{

namespace
{
// Goes through c_str(), so the copy ends at the first NUL. The result compares by content and
// prints readably in failure messages.
std::string Str(const KvString& s) { return std::string(s.c_str()); }

// The trailing blank belongs to the code: shorter names are padded to four characters, and "Lab"
// without it would not be the same signature.
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kCIE = KvSig("CIE ");
const unsigned long kDCS = KvSig("DCS ");
} // namespace

TEST(KvColorType, CodesAreBigEndianCharacters)
{
    // The first character sits in the highest byte: 'L' 4C, 'a' 61, 'b' 62, blank 20.
    EXPECT_EQ(kLab, 0x4C616220ul);
    // The two low bytes are zero rather than blanks or digits, so this class code differs from
    // every "nm" space with two digits, including "nm00".
    EXPECT_EQ(kKvNormClass, 0x6E6D0000ul);
    EXPECT_EQ(KvSig("mc0G"), 0x6D633047ul);
}

TEST(KvColorType, ChannelCounts)
{
    struct Case
    {
        unsigned long type;
        int dim;
    };
    // The two characters after "mc" or "nm" are base-36 digits with upper-case letters: "0G" is 0
    // * 36 + 16 = 16, "10" is 36 and "ZZ" is 35 * 36 + 35 = 1295. Lower-case "az" is no number and
    // gives 0, as do class codes and unknown codes. The CLR family has a single leading digit, F
    // standing for 15.
    const Case cases[] = {
        {kLab, 3},           {KvSig("LabX"), 4},  {KvSig("refl"), 36}, {KvSig("dens"), 36},
        {KvSig("kelv"), 1},  {KvSig("GRAY"), 1},  {KvSig("FCLR"), 15}, {KvSig("DENS"), 4},
        {KvSig("nm0F"), 15}, {KvSig("nm05"), 5},  {KvSig("nm00"), 0},  {KvSig("nm10"), 36},
        {KvSig("mc0G"), 16}, {KvSig("mcZZ"), 1295}, {KvSig("mcaz"), 0}, {KvSig("mc!!"), 0},
        {kCIE, 0},           {kKvNormClass, 0},   {0, 0},              {KvSig("what"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvColorType::GetDim(c.type), c.dim) << Str(KvColorType::GetName(c.type));
}

TEST(KvColorType, SpacesByChannelCount)
{
    // No channels gives the null code here, while Dim2NormSpace(0) below gives a real code,
    // "nm00".
    EXPECT_EQ(KvColorType::Dim2InkSpace(0), 0ul);
    EXPECT_EQ(KvColorType::Dim2InkSpace(1), KvSig("GRAY"));
    EXPECT_EQ(KvColorType::Dim2InkSpace(2), KvSig("2CLR"));
    // One, three and four channels have codes of their own; the other counts up to 15 use the
    // single-digit CLR form, and from 16 on the two-digit "mc" form takes over.
    EXPECT_EQ(KvColorType::Dim2InkSpace(3), KvSig("CMY "));
    EXPECT_EQ(KvColorType::Dim2InkSpace(4), KvSig("CMYK"));
    EXPECT_EQ(KvColorType::Dim2InkSpace(15), KvSig("FCLR"));
    EXPECT_EQ(KvColorType::Dim2InkSpace(16), KvSig("mc0G"));
    EXPECT_EQ(KvColorType::Dim2InkSpace(36), KvSig("mc10"));
    EXPECT_EQ(KvColorType::Dim2InkSpace(1295), KvSig("mcZZ"));
    // 1295 is the largest value of two base-36 digits; 1296 = 36 * 36 would need a third. The call
    // is wrapped in a lambda so that ErrorOf runs it and can report the error number.
    EXPECT_EQ(ErrorOf([] { KvColorType::Dim2InkSpace(1296); }), 23ul);
    EXPECT_EQ(ErrorOf([] { KvColorType::Dim2InkSpace(-1); }), 23ul);

    // Unlike Dim2InkSpace, three channels stay generic here, yet four still become CMYK. Only the
    // NOCMYK variant below gives "4CLR".
    EXPECT_EQ(KvColorType::Dim2MultiColorSpace(3), KvSig("3CLR"));
    EXPECT_EQ(KvColorType::Dim2MultiColorSpace(4), KvSig("CMYK"));
    EXPECT_EQ(KvColorType::Dim2MultiColorSpace(5), KvSig("5CLR"));
    EXPECT_EQ(KvColorType::Dim2MultiColorSpaceNOCMYK(1), KvSig("1CLR"));
    EXPECT_EQ(KvColorType::Dim2MultiColorSpaceNOCMYK(4), KvSig("4CLR"));
    EXPECT_EQ(KvColorType::Dim2MultiColorSpaceNOCMYK(0), 0ul);

    EXPECT_EQ(KvColorType::Dim2NormSpace(0), KvSig("nm00"));
    EXPECT_EQ(KvColorType::Dim2NormSpace(5), KvSig("nm05"));
    EXPECT_EQ(KvColorType::Dim2NormSpace(1295), KvSig("nmZZ"));
    EXPECT_EQ(ErrorOf([] { KvColorType::Dim2NormSpace(1296); }), 23ul);
    EXPECT_EQ(KvColorType::Color2NormSpace(KvSig("CMYK")), KvSig("nm04"));
    // The norm space takes over just the channel count: 36 spectral channels are written "10" in
    // base 36.
    EXPECT_EQ(KvColorType::Color2NormSpace(KvSig("refl")), KvSig("nm10"));

    // Every count survives the way to a code and back.
    for (int n = 0; n <= 1295; ++n)
    {
        // ASSERT rather than EXPECT stops at the first bad count instead of reporting up to 1296
        // of them. At n = 0 the ink direction works because the null code has 0 channels.
        ASSERT_EQ(KvColorType::GetDim(KvColorType::Dim2NormSpace(n)), n);
        ASSERT_EQ(KvColorType::GetDim(KvColorType::Dim2InkSpace(n)), n);
    }
}

TEST(KvColorType, ClassesAndTests)
{
    EXPECT_EQ(KvColorType::GetColorSpaceClass(kLab), kCIE);
    EXPECT_EQ(KvColorType::GetColorSpaceClass(KvSig("refl")), kCIE);
    EXPECT_EQ(KvColorType::GetColorSpaceClass(KvSig("CMYK")), kDCS);
    // The "mc" or "nm" prefix alone decides the class, even when the digits are invalid. A code
    // can therefore belong to a class and still have 0 channels, as "mc!!" does in the channel
    // counts.
    EXPECT_EQ(KvColorType::GetColorSpaceClass(KvSig("mc!x")), kDCS);
    EXPECT_EQ(KvColorType::GetColorSpaceClass(KvSig("nm!x")), kKvNormClass);
    // Case matters: "DENS" is the four-channel CMYK density in the class "OTHR", while "dens" is a
    // spectral space with 36 channels.
    EXPECT_EQ(KvColorType::GetColorSpaceClass(KvSig("DENS")), KvSig("OTHR"));
    // A class code is its own class, so callers may pass either a space or a class.
    EXPECT_EQ(KvColorType::GetColorSpaceClass(kCIE), kCIE);
    EXPECT_EQ(KvColorType::GetColorSpaceClass(0), 0ul);
    EXPECT_EQ(KvColorType::GetColorSpaceClass(KvSig("what")), 0ul);

    EXPECT_TRUE(KvColorType::IsColorSpace(KvSig("mc!x")));
    EXPECT_TRUE(KvColorType::IsColorSpace(kKvNormClass));
    EXPECT_FALSE(KvColorType::IsColorSpace(0));
    EXPECT_FALSE(KvColorType::IsColorSpace(KvSig("what")));
    EXPECT_TRUE(KvColorType::IsColorSpaceClass(KvSig("OTHR")));
    EXPECT_FALSE(KvColorType::IsColorSpaceClass(kLab));

    EXPECT_TRUE(KvColorType::IsCIESpace(kCIE));
    EXPECT_TRUE(KvColorType::IsCIESpace(KvSig("kelv")));
    EXPECT_FALSE(KvColorType::IsCIESpace(KvSig("DENS")));
    EXPECT_TRUE(KvColorType::IsDeviceSpace(KvSig("mc0G")));
    EXPECT_TRUE(KvColorType::IsDeviceSpace(KvSig("HLS ")));
    EXPECT_FALSE(KvColorType::IsDeviceSpace(KvSig("DENS")));
    EXPECT_TRUE(KvColorType::IsSpectralSpace(KvSig("dens")));
    EXPECT_FALSE(KvColorType::IsSpectralSpace(KvSig("DENS")));
    EXPECT_TRUE(KvColorType::IsDensityColorSpace(KvSig("DENS")));
    EXPECT_TRUE(KvColorType::IsDensityColorSpace(KvSig("tran")));
    EXPECT_TRUE(KvColorType::IsInkSpace(KvSig("GRAY")));
    EXPECT_TRUE(KvColorType::IsInkSpace(KvSig("ACLR")));
    EXPECT_FALSE(KvColorType::IsInkSpace(KvSig("RGB ")));
    EXPECT_TRUE(KvColorType::IsMultiColorSpace(KvSig("1CLR")));
    EXPECT_TRUE(KvColorType::IsMultiColorSpace(KvSig("mc0G")));
    EXPECT_FALSE(KvColorType::IsMultiColorSpace(KvSig("CMYK")));
    // G is past the last digit F of the CLR family, so "GCLR" is no multicolour code; "0CLR" fails
    // at the other end, since counting starts at 1.
    EXPECT_FALSE(KvColorType::IsMultiColorSpace(KvSig("GCLR")));
    EXPECT_FALSE(KvColorType::IsMultiColorSpace(KvSig("0CLR")));
    EXPECT_TRUE(KvColorType::IsNormColorSpace(kKvNormClass));
    EXPECT_TRUE(KvColorType::IsNormColorSpace(KvSig("nm03")));
}

TEST(KvColorType, MatchingAndCompatibility)
{
    // Two different spaces do not match even within one class. A class code matches its member
    // spaces, in either argument order.
    EXPECT_FALSE(KvColorType::MatchingColorSpace(kLab, kXYZ));
    EXPECT_TRUE(KvColorType::MatchingColorSpace(kCIE, kLab));
    EXPECT_TRUE(KvColorType::MatchingColorSpace(kLab, kCIE));
    EXPECT_FALSE(KvColorType::MatchingColorSpace(kCIE, kDCS));
    EXPECT_FALSE(KvColorType::MatchingColorSpace(kCIE, KvSig("RGB ")));
    // The null code acts as a wildcard here.
    EXPECT_TRUE(KvColorType::MatchingColorSpace(0, KvSig("RGB ")));

    EXPECT_TRUE(KvColorType::MatchingColorSpaceClass(kLab, kXYZ));
    EXPECT_FALSE(KvColorType::MatchingColorSpaceClass(kLab, KvSig("RGB ")));
    // Both unknown codes have class 0, and equal classes count as the same. A true result
    // therefore does not show that either code is known.
    EXPECT_TRUE(KvColorType::SameColorSpaceClass(KvSig("what"), KvSig("huh?")));
    EXPECT_TRUE(KvColorType::SameColorSpaceClass(kDCS, KvSig("CMYK")));

    // Within CIE the channel counts may differ: "kelv" has 1 and Lab has 3.
    EXPECT_TRUE(KvColorType::CompatibleColorSpace(KvSig("kelv"), kLab));
    EXPECT_TRUE(KvColorType::CompatibleColorSpace(kCIE, KvSig("refl")));
    // These device spaces agree in their channel count, 3 with 3, whereas CMYK against CMY below
    // is 4 with 3 and fails.
    EXPECT_TRUE(KvColorType::CompatibleColorSpace(KvSig("CMY "), KvSig("3CLR")));
    EXPECT_TRUE(KvColorType::CompatibleColorSpace(KvSig("GRAY"), KvSig("1CLR")));
    EXPECT_FALSE(KvColorType::CompatibleColorSpace(KvSig("CMYK"), KvSig("CMY ")));
    EXPECT_FALSE(KvColorType::CompatibleColorSpace(kLab, KvSig("DENS")));

    EXPECT_EQ(KvColorType::GetPolarSystem(KvSig("RGB "), 0), KvSig("HLS "));
    EXPECT_EQ(KvColorType::GetPolarSystem(kLab, 0), KvSig("LCh "));
    EXPECT_EQ(KvColorType::GetPolarSystem(KvSig("Lcs "), 0), KvSig("Lcsh"));
    // The second argument is the fallback, returned unchanged when the space has no polar
    // counterpart.
    EXPECT_EQ(KvColorType::GetPolarSystem(kXYZ, 7), 7ul);
    EXPECT_EQ(KvColorType::GetCartesianSystem(KvSig("HSV "), 0), KvSig("RGB "));
    EXPECT_EQ(KvColorType::GetCartesianSystem(KvSig("LChu"), 0), KvSig("Luv "));
    // A space that is already Cartesian may come back as itself, so the fallback 0 is not used;
    // XYZ below does get its fallback.
    EXPECT_EQ(KvColorType::GetCartesianSystem(KvSig("CMY "), 0), KvSig("CMY "));
    EXPECT_EQ(KvColorType::GetCartesianSystem(kXYZ, 9), 9ul);
}

TEST(KvColorType, Names)
{
    struct Case
    {
        unsigned long type;
        const char* name;
    };
    // Zero and four blanks are distinct, "NoSpace" and "None". A code without a table name is
    // spelled from its own characters with the unprintable ones dropped, so 'a', tab, 'b', 0x80
    // becomes "ab".
    const Case cases[] = {
        {0, "NoSpace"},           {0x20202020ul, "None"},       {kLab, "Lab"},
        {KvSig("LChu"), "LCh-uv"}, {KvSig("Yuv "), "Yu'v'"},     {KvSig("DENS"), "CMYK-Density"},
        {KvSig("dens"), "Density"}, {kKvNormClass, "NormSpace"}, {KvSig("refl"), "Remission"},
        {KvSig("CMYK"), "CMYK"},  {KvSig("a\tb\x80"), "ab"},    {KvSig("mc0G"), "mc0G"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(KvColorType::GetName(c.type)), c.name);
}

TEST(KvColorType, TypeByName)
{
    struct Case
    {
        const char* text;
        unsigned long type;
    };
    // Case is ignored, and a name may also stand as a separate word in longer text. A blank or a
    // tab separates words but a hyphen does not: "XYZ-Data" finds nothing, and "CMYK-Density
    // values" gives the density space, not CMYK. "mc0G" is not found although GetName returns that
    // very text, so names lead back to codes only for some types.
    const Case cases[] = {
        {"lab", kLab},
        {"Yu'v'", KvSig("Yuv ")},
        {"XYZ-Data", 0},
        {"", 0},
        {"RGB data", KvSig("RGB ")},
        {"CMYK-Density values", KvSig("DENS")},
        {"remission", KvSig("refl")},
        {"nm05", KvSig("nm05")},
        {"the\tXYZ", kXYZ},
        // The first occurrence of "Lab" is inside a word: the entry is passed over even
        // though a later occurrence stands alone.
        {"Label Lab", 0},
        {"mc0G", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvColorType::GetType(KvString(c.text)), c.type) << c.text;

    // The whole text counts, also past a NUL: "Kelvin" followed by a NUL is not the name
    // Kelvin, and the search of the second step finds the class name after it.
    const char withNul[] = "Kelvin\0 CIESpace";
    // The length is passed explicitly because a plain C string would end at the embedded NUL. The
    // array has 17 bytes; leaving out the final terminator keeps 16, with the inner NUL among
    // them.
    EXPECT_EQ(KvColorType::GetType(KvString(withNul, sizeof(withNul) - 1)), KvSig("CIE "));

    // Every type of the table is found again by its own name.
    for (unsigned long type : {kLab, kXYZ, KvSig("LabX"), KvSig("kelv"), KvSig("LChu"),
                               KvSig("DENS"), KvSig("dens"), KvSig("tran"), KvSig("Lcsh"),
                               KvSig("FCLR"), KvSig("nm0A"), kCIE, kKvNormClass})
        EXPECT_EQ(KvColorType::GetType(KvColorType::GetName(type)), type);
}

TEST(KvColorType, ChannelNames)
{
    struct Case
    {
        unsigned long type;
        int channel;
        int style;
        const char* name;
    };
    // Channels count from 0, and one out of range yields an empty name. Style 0 joins the space
    // name and the character at the channel's index in it, which is why channel 2 of "Yu'v'" ends
    // in an apostrophe; -3 acts like 0. For "5CLR" style 1 numbers from 0, styles 0 and 2 from 1.
    // Spectral channels are labelled 380 + 10 * channel, so channel 35 is 730.
    const Case cases[] = {
        {kLab, 1, 1, "A"},
        {kLab, 1, 2, "a"},
        {kLab, 1, 0, "Lab_a"},
        {kLab, 2, -3, "Lab_b"},
        {KvSig("LCh "), 2, 1, "H"},
        {KvSig("LCh "), 2, 2, "h"},
        {KvSig("LCh "), 2, 0, "LCh_h"},
        {KvSig("CMYK"), 0, 0, "CMYK_C"},
        {KvSig("CMYK"), 3, 1, "Black"},
        {KvSig("CMYK"), 4, 1, ""},
        {kLab, -1, 1, ""},
        {KvSig("RGB "), 1, 1, "Green"},
        {KvSig("RGB "), 1, 3, "G"},
        {KvSig("GRAY"), 0, 1, "Gray"},
        {KvSig("GRAY"), 0, 0, "GRAY"},
        {KvSig("kelv"), 0, 1, "Kelvin"},
        {kXYZ, 2, 2, "Z"},
        {KvSig("DENS"), 3, 0, "CMYK-Density_K"},
        {KvSig("Yuv "), 2, 0, "Yu'v'_'"},
        {KvSig("Lcsh"), 2, 0, "Lcsh_s"},
        {KvSig("5CLR"), 0, 0, "5CLR_1"},
        {KvSig("2CLR"), 1, 0, "2CLR_2"},
        {KvSig("5CLR"), 0, 1, "MCH_0"},
        {KvSig("5CLR"), 0, 2, "MCH_1"},
        {KvSig("mc0G"), 15, 0, "mc0G_16"},
        {KvSig("refl"), 35, 0, "SPECTRAL_NM_730"},
        {KvSig("refl"), 0, 1, "SPECTRAL_NM_380"},
        {KvSig("emis"), 1, 0, "E_390"},
        {KvSig("tran"), 2, 2, "T_400"},
        {KvSig("dens"), 3, 0, "Density_410"},
        {KvSig("nm05"), 4, 0, "nm05_5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(KvColorType::GetChannelName(c.type, c.channel, c.style)), c.name)
            << Str(KvColorType::GetName(c.type)) << " " << c.channel << " " << c.style;
}

TEST(KvColorType, Ranges)
{
    struct Case
    {
        unsigned long type;
        int channel;
        double min, max, range;
    };
    // The last column is one figure for the whole space, not max minus min of the listed channel:
    // LCh channel 1 runs from 0 to 255 but the range is 360, and "kelv" gives 30000 despite its
    // minimum of 1000. Unknown codes and 0 fall back to 0..100.
    const Case cases[] = {
        {kLab, 0, 0, 100, 256},          {kLab, 2, -128, 128, 256},
        {KvSig("LabX"), 3, 0, 100, 256}, {KvSig("Lcs "), 1, -150, 150, 256},
        {KvSig("LCh "), 1, 0, 255, 360}, {KvSig("Lcsh"), 2, 0, 360, 360},
        {KvSig("HSV "), 0, 0, 360, 360}, {KvSig("HLS "), 2, 0, 100, 360},
        {KvSig("CMYK"), 3, 0, 100, 100}, {KvSig("RGB "), 1, 0, 255, 255},
        {kXYZ, 1, 0, 200, 200},          {KvSig("Yxy "), 0, 0, 200, 200},
        {KvSig("Yuv "), 2, 0, 1, 200},   {KvSig("XYZN"), 0, 0, 1, 1},
        {KvSig("DENS"), 0, 0, 10, 10},   {KvSig("dens"), 5, 0, 10, 10},
        {KvSig("emis"), 5, 0, 2000, 2000}, {KvSig("refl"), 5, 0, 2, 2},
        {KvSig("kelv"), 0, 1000, 30000, 30000}, {KvSig("nm05"), 4, 0, 1, 1},
        {kKvNormClass, 0, 0, 1, 1},      {KvSig("mc0G"), 3, 0, 100, 100},
        {KvSig("what"), 0, 0, 100, 100}, {0, 0, 0, 100, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Str(KvColorType::GetName(c.type)));
        // Exact comparison is intended: the limits are whole numbers, which a double holds without
        // rounding.
        EXPECT_EQ(KvColorType::GetMinValue(c.type, c.channel), c.min);
        EXPECT_EQ(KvColorType::GetMaxValue(c.type, c.channel), c.max);
        EXPECT_EQ(KvColorType::GetRange(c.type), c.range);
    }
}

TEST(KvColorType, EncodedMaxima)
{
    // The second argument selects the encoding: 2 for 16 bits, 1 for 8 bits, 0 for the plain
    // limits.
    const KvVector word = KvColorType::GetMaxValues(kLab, 2);
    ASSERT_EQ(word.GetDim(), 3);
    EXPECT_EQ(word.GetType(), kLab);
    EXPECT_EQ(word[0], 100.0);
    // One 16-bit step below the nominal end: 128 - 256 / 65536 = 127.99609375. Lightness keeps its
    // full 100.
    EXPECT_EQ(word[1], 127.99609375);
    EXPECT_EQ(word[2], 127.99609375);

    const KvVector byte = KvColorType::GetMaxValues(KvSig("LabX"), 1);
    // The same rule with 8 bits: 128 - 256 / 256 = 127.
    EXPECT_EQ(byte[1], 127.0);
    EXPECT_EQ(byte[2], 127.0);
    EXPECT_EQ(byte[3], 100.0);

    // XYZ loses one step of its range of 200: 200 - 200 / 256 = 199.21875, and with 16 bits 200 -
    // 200 / 65536. Dividing by a power of two keeps these values exact in a double. RGB is not
    // reduced and keeps 255.
    EXPECT_EQ(KvColorType::GetByteMaxValue(kXYZ, 2), 199.21875);
    EXPECT_EQ(KvColorType::GetWordMaxValue(kXYZ, 0), 199.9969482421875);
    EXPECT_EQ(KvColorType::GetWordMaxValue(KvSig("RGB "), 0), 255.0);
    EXPECT_EQ(KvColorType::GetMaxValues(KvSig("Luv "), 0)[1], 128.0);

    // The minima do not depend on the encoding.
    for (int encoding = 0; encoding <= 2; ++encoding)
    {
        const KvVector min = KvColorType::GetMinValues(KvSig("Jab "), encoding);
        EXPECT_EQ(min.GetType(), KvSig("Jab "));
        EXPECT_EQ(min[1], -128.0);
    }
    // The vector length follows the channel count of the code, so the null code gives an empty
    // vector and not an error.
    EXPECT_EQ(KvColorType::GetMinValues(KvSig("mc0G"), 0).GetDim(), 16);
    EXPECT_EQ(KvColorType::GetMaxValues(0, 0).GetDim(), 0);

    // Encodings outside 0..2 are rejected on both sides with error 3, not the 23 used for channel
    // counts.
    EXPECT_EQ(ErrorOf([] { KvColorType::GetMaxValues(kLab, 3); }), 3ul);
    EXPECT_EQ(ErrorOf([] { KvColorType::GetMinValues(kLab, -1); }), 3ul);
}

} // namespace file_KvColorsTest
