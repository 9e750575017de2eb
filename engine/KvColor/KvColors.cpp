/*
 * Answers queries about colour type codes from one constant table and a hash index built over it
 * once. A query looks its code up with FindEntry; a code the table lacks is judged by its upper
 * two characters, 'mc' or 'nm', and its lower two then give the channel count in base 36. GetDim
 * and GetColorSpaceClass rest on this, and the class tests, channel names and value vectors rest
 * on them in turn. GetType walks the table in order instead, comparing the text with names from
 * GetName. Channel ranges come from the switch in ChannelRange, and the 8- and 16-bit maxima
 * deviate from it for a few types.
 */
#include "KvColor/KvColors.h"

#include <charconv>
#include <cstring>

#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvForkLocks.h"

namespace
{
constexpr unsigned long kOTHR = KvSig("OTHR");
constexpr unsigned long kNorm = kKvNormClass;

// The upper two characters of the numbered codes.
constexpr unsigned long kNumberedNorm = 0x6E6Dul; // "nm"
constexpr unsigned long kNumberedMulti = 0x6D63ul; // "mc"

struct ColorTypeEntry
{
    unsigned long code;
    // Channel count; 0 for the four class codes, which stand for a group of spaces.
    int dim;
    // A class code has itself here, so GetColorSpaceClass leaves its own result unchanged.
    unsigned long colorClass;
};

// The known colour types in their fixed search order. Four codes stand in it twice
// (the second occurrence is never reached by a search).
constexpr ColorTypeEntry gColorTypeTable[] = {
    {kCIE, 0, kCIE},
    {kDCS, 0, kDCS},
    {kNorm, 0, kNorm},
    {kOTHR, 0, kOTHR},
    {kRefl, 36, kCIE},
    {kEmis, 36, kCIE},
    {kTran, 36, kCIE},
    {kKelv, 1, kCIE},
    {kLabX, 4, kCIE},
    {kXYZ, 3, kCIE},
    {kLab, 3, kCIE},
    {kLuv, 3, kCIE},
    {kYxy, 3, kCIE},
    {kRGB, 3, kDCS},
    {kGRAY, 1, kDCS},
    {kHSV, 3, kDCS},
    {kHLS, 3, kDCS},
    {kCMYK, 4, kDCS},
    {kCMY, 3, kDCS},
    {KvSig("1CLR"), 1, kDCS},
    {KvSig("2CLR"), 2, kDCS},
    {KvSig("3CLR"), 3, kDCS},
    {KvSig("4CLR"), 4, kDCS},
    {KvSig("5CLR"), 5, kDCS},
    {KvSig("6CLR"), 6, kDCS},
    {KvSig("7CLR"), 7, kDCS},
    {KvSig("8CLR"), 8, kDCS},
    {KvSig("9CLR"), 9, kDCS},
    {KvSig("ACLR"), 10, kDCS},
    {KvSig("BCLR"), 11, kDCS},
    {KvSig("CCLR"), 12, kDCS},
    {KvSig("DCLR"), 13, kDCS},
    {KvSig("ECLR"), 14, kDCS},
    {KvSig("FCLR"), 15, kDCS},
    {kLCh, 3, kCIE},
    {kLChu, 3, kCIE},
    {kJCh, 3, kCIE},
    {kJab, 3, kCIE},
    {kYuv, 3, kCIE},
    {KvSig("nm01"), 1, kNorm},
    {KvSig("nm02"), 2, kNorm},
    {KvSig("nm03"), 3, kNorm},
    {KvSig("nm04"), 4, kNorm},
    {KvSig("nm05"), 5, kNorm},
    {KvSig("nm06"), 6, kNorm},
    {KvSig("nm07"), 7, kNorm},
    {KvSig("nm08"), 8, kNorm},
    {KvSig("nm09"), 9, kNorm},
    {KvSig("nm0A"), 10, kNorm},
    {KvSig("nm0B"), 11, kNorm},
    {KvSig("nm0C"), 12, kNorm},
    {KvSig("nm0D"), 13, kNorm},
    {KvSig("nm0E"), 14, kNorm},
    {KvSig("nm0F"), 15, kNorm},
    {kDENS, 4, kOTHR},
    {kXYZN, 3, kCIE},
    {kLcs, 3, kCIE},
    {kLcsh, 3, kCIE},
    {kKelv, 1, kCIE},
    {kEmis, 36, kCIE},
    {kRefl, 36, kCIE},
    {kTran, 36, kCIE},
    {kDens, 36, kCIE},
};
constexpr int kColorTypeCount = sizeof(gColorTypeTable) / sizeof(gColorTypeTable[0]);
// Adding or removing a row breaks the build until this number is changed too, which is the moment
// to check that kSlots is still large enough.
static_assert(kColorTypeCount == 63, "the colour type table has 63 entries");

// Ink spaces of 0..15 channels.
constexpr unsigned long gInkSpaceTable[16] = {
    0,
    kGRAY,
    KvSig("2CLR"),
    kCMY,
    kCMYK,
    KvSig("5CLR"),
    KvSig("6CLR"),
    KvSig("7CLR"),
    KvSig("8CLR"),
    KvSig("9CLR"),
    KvSig("ACLR"),
    KvSig("BCLR"),
    KvSig("CCLR"),
    KvSig("DCLR"),
    KvSig("ECLR"),
    KvSig("FCLR"),
};

// Multi-colour spaces of 1..4 channels (index 0 unused).
constexpr unsigned long gMultiColorSpaceTable[5] = {
    0, KvSig("1CLR"), KvSig("2CLR"), KvSig("3CLR"), kCMYK,
};

// The types whose display name is not made of their characters.
struct SpecialName
{
    unsigned long code;
    const char* name;
};
constexpr SpecialName gSpecialNames[] = {
    {kCIE, "CIESpace"},   {kDCS, "DevSpace"},      {kNorm, "NormSpace"},
    {kOTHR, "OtherSpace"}, {kRefl, "Remission"},   {kEmis, "Emission"},
    {kTran, "Transmission"}, {kKelv, "Kelvin"},    {kLChu, "LCh-uv"},
    {kYuv, "Yu'v'"},      {kDENS, "CMYK-Density"}, {kDens, "Density"},
};

// The table's entries in an open-addressing hash table (the first entry of a code
// wins, as in the table's order): colour conversions ask for types per colour, so a
// linear scan of the table showed up in every baked link.
struct ColorTypeIndex
{
    // Must be a power of two, because kSlots - 1 serves as the bit mask that wraps the probing. It
    // must also exceed the number of distinct codes: FindEntry stops for an unknown code only at
    // an empty slot.
    static constexpr unsigned kSlots = 256; // more than 3 x kColorTypeCount
    // Points into gColorTypeTable, which lives as long as the program, so nothing here is owned or
    // freed.
    const ColorTypeEntry* slots[kSlots] = {};
    static unsigned Slot(unsigned long code)
    {
        // Takes bits 8 to 15 of the product, which are the same whether unsigned long has 32 or 64
        // bits. Codes with the same lower two characters, such as '1CLR' and '2CLR', start at the
        // same slot, so a hit has to be confirmed by comparing the whole code.
        return static_cast<unsigned>((code * 2654435761ul) >> 8) & (kSlots - 1);
    }
    ColorTypeIndex()
    {
        for (const ColorTypeEntry& e : gColorTypeTable)
        {
            unsigned i = Slot(e.code);
            // Linear probing: steps on while the slot belongs to another code and wraps from 255
            // to 0.
            while (slots[i] != nullptr && slots[i]->code != e.code)
                i = (i + 1) & (kSlots - 1);
            // The loop also stops at a slot that already holds this code. Leaving it alone is what
            // makes the first entry win.
            if (slots[i] == nullptr)
                slots[i] = &e;
        }
    }
};

const ColorTypeIndex& TheColorTypeIndex()
{
    // Built on the first call; the language guarantees that concurrent first calls construct it
    // once.
    static const ColorTypeIndex index;
    return index;
}
// The registration runs during static initialisation of this file. The callback has no effect but
// to build the index if it does not exist yet.
const bool kColorTypeIndexBeforeFork = KvRegisterForkStatic([] { (void)TheColorTypeIndex(); });

// Returns nullptr for a code that is not in the table. The probing must use the same start and
// step as the constructor of ColorTypeIndex, or stored codes would be missed.
const ColorTypeEntry* FindEntry(unsigned long type)
{
    const ColorTypeIndex& index = TheColorTypeIndex();
    for (unsigned i = ColorTypeIndex::Slot(type);; i = (i + 1) & (ColorTypeIndex::kSlots - 1))
    {
        const ColorTypeEntry* e = index.slots[i];
        if (e == nullptr || e->code == type)
            return e;
    }
}

// 'nm05' is 0x6E6D3035 and gives 0x6E6D. The mask drops whatever a 64-bit unsigned long holds
// above the four characters.
unsigned long UpperTwo(unsigned long type) { return (type >> 16) & 0xFFFFul; }

bool IsNumberedMulti(unsigned long type) { return UpperTwo(type) == kNumberedMulti; }

bool IsNumberedAny(unsigned long type)
{
    return UpperTwo(type) == kNumberedMulti || UpperTwo(type) == kNumberedNorm;
}

// '1CLR' .. 'FCLR'.
bool IsNColor(unsigned long type)
{
    if ((type & 0xFFFFFFul) != 0x434C52ul) // "CLR"
        return false;
    // The lead '0' is refused, so '0CLR' is not a multi-colour type, and letters count only up to
    // 'F' for 15 channels.
    const unsigned long lead = (type >> 24) & 0xFFul;
    return (lead >= '1' && lead <= '9') || (lead >= 'A' && lead <= 'F');
}

int DigitValue(unsigned long c)
{
    // '0' (48) gives 0, '9' gives 9, 'A' (65) gives 10 and 'Z' gives 35. Other characters are not
    // refused here; NumberedDim checks only the combined value.
    return c <= 64 ? static_cast<int>(c) - 48 : static_cast<int>(c) - 55;
}

// The inverse of DigitValue for 0..35; a larger d would run past 'Z'.
char DigitChar(int d) { return static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10); }

// The channel count coded by the two low characters, or -1 when outside 0..1295.
int NumberedDim(unsigned long type)
{
    // 'mc1A' gives 36 * 1 + 10 = 46, and 'ZZ' gives 36 * 35 + 35 = 1295, the largest count two
    // digits can hold.
    const int n = 36 * DigitValue((type >> 8) & 0xFFul) + DigitValue(type & 0xFFul);
    return n >= 0 && n <= KvColorType::kMaxNumberedDim ? n : -1;
}

// The inverse of NumberedDim: 46 becomes the digits '1' and 'A'. n must lie in 0..1295, which the
// callers check first.
unsigned long NumberedCode(unsigned long prefix, int n)
{
    return (prefix << 16) | (static_cast<unsigned long>(static_cast<unsigned char>(DigitChar(n / 36))) << 8) |
           static_cast<unsigned long>(static_cast<unsigned char>(DigitChar(n % 36)));
}

// Takes the caller's line so that the error points to the check that failed and not to this
// helper.
[[noreturn]] void ThrowDimMismatch(int line)
{
    throw KvError(kDimMismatch, nullptr, __FILE__, line);
}

// Folds ASCII letters only and so does not depend on the locale.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoreCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    // At least one text has ended here, so the two characters are equal only if both have, and a
    // mere prefix does not match.
    return *a == *b;
}

// Position of the first occurrence of needle in text ignoring ASCII case, or -1.
long FindIgnoreCase(const char* text, long textLength, const char* needle)
{
    const long n = static_cast<long>(std::strlen(needle));
    if (n == 0 || n > textLength)
        return -1;
    // Bounded by textLength and not by a NUL, so the search goes on past a NUL inside the text.
    for (long i = 0; i + n <= textLength; ++i)
    {
        long k = 0;
        while (k < n && FoldCase(text[i + k]) == FoldCase(needle[k]))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

bool IsNameDelimiter(char c)
{
    // Characters such as '-' do not separate names: in "CMYK-Density" the part "CMYK" is not a
    // word of its own.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

KvString NumberText(long value)
{
    char buffer[24];
    // 24 characters hold any 64-bit long with its sign, so the conversion cannot run out of room.
    // std::to_chars writes no terminator, hence the explicit length below.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return KvString(buffer, static_cast<long>(result.ptr - buffer));
}

// Minimum and maximum of one channel by type.
void ChannelRange(unsigned long type, int channel, double& minValue, double& maxValue)
{
    // These defaults stay for every type without a case, such as kCMYK or kGRAY, and the cases
    // overwrite only the ends that differ. The channel is not checked: a negative one counts as
    // the first, and one beyond the last still gets a range.
    minValue = 0.0;
    maxValue = 100.0;
    switch (type)
    {
    case kLab:
    case kLuv:
    case kJab:
        if (channel <= 0)
            maxValue = 100.0;
        else
            minValue = -128.0, maxValue = 128.0;
        return;
    case kLabX:
        // Channels 0 and 3 keep 0..100.
        if (channel == 1 || channel == 2)
            minValue = -128.0, maxValue = 128.0;
        return;
    case kLcs:
        if (channel > 0)
            minValue = -150.0, maxValue = 150.0;
        return;
    case kLCh:
    case kLChu:
    case kJCh:
    case kLcsh:
        // Lightness to 100, chroma to 255, hue to 360 degrees.
        maxValue = channel <= 0 ? 100.0 : (channel == 1 ? 255.0 : 360.0);
        return;
    case kHLS:
    case kHSV:
        // The hue comes first in these two types, unlike in the LCh family above.
        maxValue = channel <= 0 ? 360.0 : 100.0;
        return;
    case kRGB:
        maxValue = 255.0;
        return;
    case kXYZ:
        maxValue = 200.0;
        return;
    case kYxy:
    case kYuv:
        maxValue = channel <= 0 ? 200.0 : 1.0;
        return;
    case kXYZN:
        maxValue = 1.0;
        return;
    case kDENS:
    case kDens:
        maxValue = 10.0;
        return;
    case kEmis:
        maxValue = 2000.0;
        return;
    case kRefl:
    case kTran:
        maxValue = 2.0;
        return;
    case kKelv:
        minValue = 1000.0;
        maxValue = 30000.0;
        return;
    default:
        // The 'nm' codes are recognised by prefix and are too many for case labels, so they are
        // tested here. The class code kNorm has the same prefix and gets 0..1 too.
        if (KvColorType::IsNormColorSpace(type))
            maxValue = 1.0;
        return;
    }
}

// The a and b channels that the integer encodings shorten: channels 1 and 2 of 'Lab ',
// 'Luv ', 'Jab ' and 'LabX'.
bool IsSignedChromaChannel(unsigned long type, int channel)
{
    return (type == kLab || type == kLuv || type == kJab || type == kLabX) &&
           (channel == 1 || channel == 2);
}

void CheckEncoding(int encoding, int line)
{
    // Relies on the three encodings being consecutive, from 0 to 2.
    if (encoding < KvColorType::kEncodingFloat || encoding > KvColorType::kEncoding16Bit)
        throw KvError(kArgErr, "unknown value encoding", __FILE__, line);
}
} // namespace

// --- classes and tests -------------------------------------------------------

unsigned long KvColorType::GetColorSpaceClass(unsigned long type)
{
    if (type == 0)
        return 0;
    // The table comes first; the prefixes below serve codes it lacks, such as 'nm10' or any 'mc'
    // code.
    if (const ColorTypeEntry* e = FindEntry(type))
        return e->colorClass;
    if (UpperTwo(type) == kNumberedMulti)
        return kDCS;
    if (UpperTwo(type) == kNumberedNorm)
        return kNorm;
    return 0;
}

bool KvColorType::IsColorSpace(unsigned long type)
{
    // True for the class codes as well, and for any code with an 'nm' or 'mc' prefix whatever its
    // lower two characters are, even if GetDim gives 0 for it.
    return type != 0 && (FindEntry(type) != nullptr || IsNumberedAny(type));
}

bool KvColorType::IsColorSpaceClass(unsigned long type)
{
    return type == kCIE || type == kDCS || type == kNorm || type == kOTHR;
}

bool KvColorType::IsCIESpace(unsigned long type)
{
    // Goes by the class column, so it also holds for kCIE itself and for the 36-channel spectral
    // types.
    return GetColorSpaceClass(type) == kCIE;
}

bool KvColorType::IsDeviceSpace(unsigned long type)
{
    return GetColorSpaceClass(type) == kDCS;
}

bool KvColorType::IsSpectralSpace(unsigned long type)
{
    return type == kRefl || type == kEmis || type == kTran || type == kDens;
}

bool KvColorType::IsDensityColorSpace(unsigned long type)
{
    // Wider than the two density codes: kRefl, kEmis and kTran pass as well.
    return type == kDENS || IsSpectralSpace(type);
}

bool KvColorType::IsInkSpace(unsigned long type)
{
    return type == kGRAY || type == kCMY || type == kCMYK || IsMultiColorSpace(type);
}

bool KvColorType::IsMultiColorSpace(unsigned long type)
{
    return IsNColor(type) || IsNumberedMulti(type);
}

bool KvColorType::IsNormColorSpace(unsigned long type)
{
    return UpperTwo(type) == kNumberedNorm;
}

bool KvColorType::SameColorSpaceClass(unsigned long a, unsigned long b)
{
    // Two codes without a class both give 0 and therefore count as the same class.
    return GetColorSpaceClass(a) == GetColorSpaceClass(b);
}

bool KvColorType::MatchingColorSpaceClass(unsigned long a, unsigned long b)
{
    // 0 acts as a wildcard that matches any type.
    if (a == 0 || b == 0 || a == b)
        return true;
    return SameColorSpaceClass(a, b);
}

bool KvColorType::MatchingColorSpace(unsigned long a, unsigned long b)
{
    if (a == 0 || b == 0 || a == b)
        return true;
    const bool aClass = IsColorSpaceClass(a);
    const bool bClass = IsColorSpaceClass(b);
    // Two different classes, or two different concrete spaces, do not match. Past this point
    // exactly one side is a class, and the other must belong to it: kCIE matches kLab, but kLab
    // does not match kXYZ.
    if (aClass == bClass)
        return false;
    return aClass ? GetColorSpaceClass(b) == a : GetColorSpaceClass(a) == b;
}

bool KvColorType::CompatibleColorSpace(unsigned long a, unsigned long b)
{
    // There is no wildcard here: 0 is compatible only with 0.
    if (a == b)
        return true;
    // Tests the pair in both orders, so the answer does not depend on which argument comes first.
    auto pair = [a, b](unsigned long x, unsigned long y)
    { return (a == x && b == y) || (a == y && b == x); };
    if (pair(KvSig("3CLR"), kCMY) || pair(KvSig("4CLR"), kCMYK) || pair(KvSig("1CLR"), kGRAY))
        return true;
    return IsCIESpace(a) && IsCIESpace(b);
}

unsigned long KvColorType::GetPolarSystem(unsigned long type, unsigned long defaultType)
{
    // A type that is already polar gives itself. kHSV has no case and gives defaultType, although
    // GetCartesianSystem takes it to kRGB.
    switch (type)
    {
    case kRGB:
    case kHLS:
        return kHLS;
    case kLab:
    case kLCh:
        return kLCh;
    case kLuv:
    case kLChu:
        return kLChu;
    case kJab:
    case kJCh:
        return kJCh;
    case kLcs:
    case kLcsh:
        return kLcsh;
    default:
        return defaultType;
    }
}

unsigned long KvColorType::GetCartesianSystem(unsigned long type, unsigned long defaultType)
{
    switch (type)
    {
    case kCMY:
        return kCMY;
    case kRGB:
    case kHLS:
    case kHSV:
        return kRGB;
    case kLCh:
    case kLab:
        return kLab;
    case kLChu:
    case kLuv:
        return kLuv;
    case kJCh:
    case kJab:
        return kJab;
    case kLcsh:
    case kLcs:
        return kLcs;
    default:
        return defaultType;
    }
}

// --- channel counts and spaces by count --------------------------------------

int KvColorType::GetDim(unsigned long type)
{
    if (type == 0)
        return 0;
    // The table has to be asked before the digits, since most of its codes carry no number in
    // their lower characters.
    if (const ColorTypeEntry* e = FindEntry(type))
        return e->dim;
    if (IsNumberedAny(type))
    {
        // Two digit characters outside 0..9, A..Z may give a value outside 0..1295;
        // such a code has no channels.
        const int n = NumberedDim(type);
        return n < 0 ? 0 : n;
    }
    return 0;
}

unsigned long KvColorType::Dim2InkSpace(int n)
{
    // Must come before the table access, which it also protects from a negative index.
    if (n < 0 || n > kMaxNumberedDim)
        ThrowDimMismatch(__LINE__);
    if (n < 16)
        return gInkSpaceTable[n];
    // The 'nCLR' codes end at 'F' for 15 channels, so 16 is the first count to get a numbered
    // code, 'mc0G'.
    return NumberedCode(kNumberedMulti, n);
}

unsigned long KvColorType::Dim2MultiColorSpace(int n)
{
    // Differs from Dim2InkSpace only for 1 and 3 channels, which give '1CLR' and '3CLR' instead of
    // kGRAY and kCMY; 4 still gives kCMYK. Other counts, with their range check, are left to
    // Dim2InkSpace.
    if (n >= 1 && n <= 4)
        return gMultiColorSpaceTable[n];
    return Dim2InkSpace(n);
}

unsigned long KvColorType::Dim2MultiColorSpaceNOCMYK(int n)
{
    if (n >= 1 && n <= 4)
        return KvSig("0CLR") + (static_cast<unsigned long>(n) << 24);
    return Dim2InkSpace(n);
}

unsigned long KvColorType::Dim2NormSpace(int n)
{
    if (n < 0 || n > kMaxNumberedDim)
        ThrowDimMismatch(__LINE__);
    // 5 gives 'nm05', 36 gives 'nm10', and 0 gives 'nm00', a norm space without channels.
    return NumberedCode(kNumberedNorm, n);
}

unsigned long KvColorType::Color2NormSpace(unsigned long type)
{
    // GetDim stays within 0..1295, so this does not raise the dimension error; an unknown type
    // gives 'nm00'.
    return Dim2NormSpace(GetDim(type));
}

// --- names -------------------------------------------------------------------

KvString KvColorType::GetName(unsigned long type)
{
    if (type == 0)
        return KvString("NoSpace");
    for (const SpecialName& s : gSpecialNames)
        if (s.code == type)
            return KvString(s.name);
    // Holds at most four characters and is not terminated; the length n is passed along instead.
    char text[5];
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const unsigned long c = (type >> shift) & 0xFFul;
        // Drops blanks and unprintable bytes, so 'Lab ' becomes "Lab".
        if (c >= 33 && c <= 126)
            text[n++] = static_cast<char>(c);
    }
    if (n == 0)
        return KvString("None");
    return KvString(text, n);
}

// The first pass wants the whole text to be a name, the second looks for a name standing as a word
// inside it, as in "my RGB data". Only table entries can be found, so the text "mc0G" gives 0
// although it is a valid code.
unsigned long KvColorType::GetType(const KvString& text)
{
    const char* s = text.c_str();
    const long length = text.length();
    // The whole text must equal the name: a text with a NUL inside is longer than the
    // name its first part spells.
    for (const ColorTypeEntry& e : gColorTypeTable)
    {
        const KvString name = GetName(e.code);
        if (name.length() == length && EqualIgnoreCase(name.c_str(), s))
            return e.code;
    }
    // The order of the table decides, not the order in the text: "RGB Lab" gives kLab, which
    // stands before kRGB in the table.
    for (const ColorTypeEntry& e : gColorTypeTable)
    {
        const KvString name = GetName(e.code);
        const long pos = FindIgnoreCase(s, length, name.c_str());
        if (pos < 0)
            continue;
        const long end = pos + name.length();
        // The test for position 0 comes first and keeps s[pos - 1] from reading before the text.
        const bool before = pos == 0 || IsNameDelimiter(s[pos - 1]);
        const bool after = end >= length || IsNameDelimiter(s[end]);
        if (before && after)
            return e.code;
    }
    return 0;
}

KvString KvColorType::ChannelText(unsigned long type, int channel, int ink)
{
    static const char* const inks[] = {"cyan", "magenta", "yellow", "black"};
    KvString text = KvString::printf("channel %d", channel + 1);
    // From here on only ink selects the name, while the number keeps the real channel: channel 0
    // of kCMYK holding ink 3 reads "channel 1 (black)".
    if (ink < 0) ink = channel;
    // The bound by GetDim keeps "black" from being used for kCMY and the index inside the array.
    if ((type == kCMY || type == kCMYK) && ink >= 0 && ink < GetDim(type))
        text += KvString::printf(" (%s)", inks[ink]);
    return text;
}

KvString KvColorType::GetChannelName(unsigned long type, int channel, int style)
{
    const int dim = GetDim(type);
    // Also catches types without channels, whose dim is 0. The name arrays below are indexed
    // without a further check.
    if (channel < 0 || channel >= dim)
        return KvString();

    // Types without names of their own leave this switch by break and get the generic name below.
    if (style > 0)
    {
        const bool longNames = style == 1;
        switch (type)
        {
        case kCMY:
        case kCMYK:
        {
            static const char* const inks[] = {"Cyan", "Magenta", "Yellow", "Black"};
            return KvString(inks[channel]);
        }
        case kGRAY:
            return KvString("Gray");
        case kRGB:
        {
            static const char* const longRGB[] = {"Red", "Green", "Blue"};
            static const char* const shortRGB[] = {"R", "G", "B"};
            return KvString(longNames ? longRGB[channel] : shortRGB[channel]);
        }
        case kLab:
        {
            static const char* const longLab[] = {"L", "A", "B"};
            static const char* const shortLab[] = {"L", "a", "b"};
            return KvString(longNames ? longLab[channel] : shortLab[channel]);
        }
        case kLCh:
        {
            static const char* const longLCh[] = {"L", "C", "H"};
            static const char* const shortLCh[] = {"L", "C", "h"};
            return KvString(longNames ? longLCh[channel] : shortLCh[channel]);
        }
        case kXYZ:
        {
            static const char* const xyz[] = {"X", "Y", "Z"};
            return KvString(xyz[channel]);
        }
        default:
            // The long style counts from 0 and the short one from 1: channel 4 of '6CLR' is
            // "MCH_4" or "MCH_5".
            if (IsMultiColorSpace(type))
                return KvString("MCH_") + NumberText(longNames ? channel : channel + 1);
            break;
        }
    }

    // In nanometres, used by the spectral types only: their 36 channels run from 380 to 380 + 10 *
    // 35 = 730.
    const long wavelength = 380 + 10L * channel;
    switch (type)
    {
    case kRefl:
        return KvString("SPECTRAL_NM_") + NumberText(wavelength);
    case kEmis:
        return KvString("E_") + NumberText(wavelength);
    case kTran:
        return KvString("T_") + NumberText(wavelength);
    case kDens:
        return KvString("Density_") + NumberText(wavelength);
    default:
        break;
    }

    const KvString name = GetName(type);
    if (dim < 2)
        return name;
    // Takes the channel's letter from the name, so channel 3 of kCMYK gives "CMYK_K"; the length
    // test keeps the index inside the name. In '3CLR' the characters do not stand for channels, so
    // the multi-colour types get a number, as in "3CLR_1".
    if (dim <= 4 && name.length() >= dim && !IsMultiColorSpace(type))
    {
        KvString result = name;
        result += '_';
        result += name[static_cast<long>(channel)];
        return result;
    }
    return name + KvString("_") + NumberText(channel + 1);
}

// --- ranges ------------------------------------------------------------------

double KvColorType::GetMinValue(unsigned long type, int channel)
{
    double minValue, maxValue;
    ChannelRange(type, channel, minValue, maxValue);
    return minValue;
}

void KvColorType::GetValueRange(unsigned long type, int channel, double& minValue,
                                double& maxValue)
{
    ChannelRange(type, channel, minValue, maxValue);
}

double KvColorType::GetMaxValue(unsigned long type, int channel)
{
    double minValue, maxValue;
    ChannelRange(type, channel, minValue, maxValue);
    return maxValue;
}

// One figure for the whole type, set by its wide channels: 256 for kLab from -128..128, 360 for
// types with a hue. It cannot be derived from ChannelRange in general: kKelv gives 30000 although
// its minimum is 1000.
double KvColorType::GetRange(unsigned long type)
{
    switch (type)
    {
    case kLab:
    case kLuv:
    case kJab:
    case kLabX:
    case kLcs:
        return 256.0;
    case kLCh:
    case kLChu:
    case kJCh:
    case kLcsh:
    case kHLS:
    case kHSV:
        return 360.0;
    case kRGB:
        return 255.0;
    case kXYZ:
    case kYxy:
    case kYuv:
        return 200.0;
    case kXYZN:
        return 1.0;
    case kDENS:
    case kDens:
        return 10.0;
    case kEmis:
        return 2000.0;
    case kRefl:
    case kTran:
        return 2.0;
    case kKelv:
        return 30000.0;
    default:
        return IsNormColorSpace(type) ? 1.0 : 100.0;
    }
}

double KvColorType::GetByteMaxValue(unsigned long type, int channel)
{
    // Steps of 1 from -128 put the top code 255 at -128 + 255 = 127, not at the 128 of the
    // floating-point range.
    if (IsSignedChromaChannel(type, channel))
        return 127.0;
    // One step is 200 / 256, so code 255 stands for 199.21875.
    if (type == kXYZ)
        return 200.0 * 255.0 / 256.0;
    return GetMaxValue(type, channel);
}

double KvColorType::GetWordMaxValue(unsigned long type, int channel)
{
    if (IsSignedChromaChannel(type, channel))
        return 127.99609375; // -128 + 65535 / 256: the top 16-bit code in steps of 1/256
    // The same rule with steps of 200 / 65536, which puts the top code at about 199.997.
    if (type == kXYZ)
        return 200.0 * 65535.0 / 65536.0;
    return GetMaxValue(type, channel);
}

KvVector KvColorType::GetMinValues(unsigned long type, int encoding)
{
    // The encoding is only validated; the minima are the same in all three. A type without
    // channels gives a vector of length 0.
    CheckEncoding(encoding, __LINE__);
    const int dim = GetDim(type);
    KvVector result(dim, type);
    for (int i = 0; i < dim; ++i)
        result.Value(i) = GetMinValue(type, i);
    return result;
}

KvVector KvColorType::GetMaxValues(unsigned long type, int encoding)
{
    CheckEncoding(encoding, __LINE__);
    const int dim = GetDim(type);
    KvVector result(dim, type);
    for (int i = 0; i < dim; ++i)
    {
        switch (encoding)
        {
        case kEncoding8Bit:
            result.Value(i) = GetByteMaxValue(type, i);
            break;
        case kEncoding16Bit:
            result.Value(i) = GetWordMaxValue(type, i);
            break;
        // Only kEncodingFloat gets here, because CheckEncoding has refused all other values.
        default:
            result.Value(i) = GetMaxValue(type, i);
            break;
        }
    }
    return result;
}
