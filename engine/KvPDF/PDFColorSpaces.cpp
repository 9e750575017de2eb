#include "KvPDF/PDFColorSpaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/InkColorSpace.h"
#include "KvCore/KvError.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvTrafoList.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFunctions.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFStreams.h"

namespace
{
bool Is(const char* name, int slot)
{
    return name != nullptr && name == PDFName(slot);
}

// The name of a value that is a name (after resolving), else null.
char* NameOf(const PDFObj& v)
{
    return v.GetType() == PDFObj::kName ? v.GetName() : nullptr;
}

PDFObj BelowICCBased(const PDFObj& space);

// A colour space that cannot be read: error 19, the text naming the space and its entry.
[[noreturn]] void Refuse(const KvString& what)
{
    throw KvError(19, what.c_str(), __FILE__, __LINE__);
}

// The name of colorant index (from 0) of a Separation or DeviceN space.
const char* ColorantName(const PDFObj& v, const char* family, int index)
{
    if (v.GetType() != PDFObj::kName)
        Refuse(KvString::printf("PDF %s colour space: its colorant %d is %s, not a name", family,
                                index + 1, PDFKindText(v)));
    return v.GetName();
}

// The colorant names of a DeviceN space: an array, else error 19.
PDFObj DeviceNNames(const PDFObj& space)
{
    const PDFObj names = space.ArrayGet(1);
    if (names.GetType() != PDFObj::kArray)
        Refuse(KvString::printf("PDF DeviceN colour space: its colorant names are %s, not an array",
                                PDFKindText(names)));
    return names;
}

// The /N of an [/ICCBased stream] space, read with its /Range: N is 1, 3 or 4, a Range is
// two numbers per channel, the low one first. Anything else is error 19 naming the entry.
int ICCBasedChannels(const PDFObj& stream)
{
    if (stream.GetType() != PDFObj::kStream && stream.GetType() != PDFObj::kDict)
        Refuse(KvString::printf("PDF ICCBased colour space: its profile is %s, not a stream",
                                PDFKindText(stream)));
    const PDFObj nEntry = stream.DictGet(PDFName(kPDFName_N));
    const int n = nEntry.GetType() == PDFObj::kInt ? nEntry.GetInt() : 0;
    if (n != 1 && n != 3 && n != 4)
    {
        if (nEntry.GetType() == PDFObj::kInt)
            Refuse(KvString::printf("PDF ICCBased colour space: its /N is %d, not 1, 3 or 4",
                                    nEntry.GetInt()));
        Refuse(KvString::printf("PDF ICCBased colour space: its /N is %s, not 1, 3 or 4",
                                PDFKindText(nEntry)));
    }
    const PDFObj range = stream.DictGet(PDFName(kPDFName_Range));
    if (range.IsNull()) return n;
    bool ok = range.GetType() == PDFObj::kArray && range.ArrayGetLength() == 2 * n;
    for (int i = 0; ok && i < n; ++i)
    {
        const PDFObj low = range.ArrayGet(2 * i), high = range.ArrayGet(2 * i + 1);
        ok = (low.GetType() == PDFObj::kInt || low.GetType() == PDFObj::kReal) &&
             (high.GetType() == PDFObj::kInt || high.GetType() == PDFObj::kReal) &&
             std::isfinite(low.GetFloat()) && std::isfinite(high.GetFloat()) &&
             low.GetFloat() <= high.GetFloat();
    }
    if (!ok)
        Refuse(KvString::printf("PDF ICCBased colour space of /N %d: its /Range is not %d pairs of "
                                "numbers, the low one first",
                                n, n));
    return n;
}

} // namespace

PDFObj PDFTools::StripCSArray(const PDFObj& space)
{
    if (space.GetType() == PDFObj::kArray && space.ArrayGetLength() == 1)
    {
        const PDFObj first = space.ArrayGet(0);
        if (first.GetType() == PDFObj::kName) return first;
    }
    return space;
}

char* PDFTools::GetCSName(const PDFObj& space)
{
    const PDFObj s = StripCSArray(space);
    if (s.GetType() == PDFObj::kArray) return s.ArrayGet(0).GetName();
    return s.GetName();
}

int PDFTools::ChannelsOfCS(const PDFObj& space)
{
    const PDFObj s = StripCSArray(space);
    const int kind = s.GetType();
    if (kind == PDFObj::kName)
    {
        const char* name = s.GetName();
        if (Is(name, kPDFName_DeviceGray) || Is(name, kPDFName_Pattern)) return 1;
        if (Is(name, kPDFName_DeviceRGB)) return 3;
        if (Is(name, kPDFName_DeviceCMYK)) return 4;
    }
    else if (kind == PDFObj::kArray)
    {
        const char* family = NameOf(s.ArrayGet(0));
        if (Is(family, kPDFName_Pattern) || Is(family, kPDFName_CalGray) || Is(family, kPDFName_Indexed) ||
            Is(family, kPDFName_Separation))
            return 1;
        if (Is(family, kPDFName_CalRGB) || Is(family, kPDFName_Lab)) return 3;
        if (Is(family, kPDFName_ICCBased)) return ICCBasedChannels(s.ArrayGet(1));
        if (Is(family, kPDFName_DeviceN)) return DeviceNNames(s).ArrayGetLength();
    }
    const char* family = kind == PDFObj::kArray ? NameOf(s.ArrayGet(0)) : NameOf(s);
    if (family != nullptr)
        Refuse(KvString::printf("PDF colour space %.80s is none the reader knows", family));
    Refuse(
        KvString::printf("PDF colour space: it is %s, not a name or an array of a family name",
                         kind == PDFObj::kArray ? "an array without a family name" : PDFKindText(s)));
}

void PDFTools::GetChannelNames(const PDFObj& space, KvArray<KvString>& names)
{
    const PDFObj s = StripCSArray(space);
    const int kind = s.GetType();
    if (kind == PDFObj::kNull)
    {
        names.Clear();
        return;
    }
    if (kind == PDFObj::kName)
    {
        const char* name = s.GetName();
        if (Is(name, kPDFName_DeviceCMYK))
        {
            names.Clear();
            names.AddBack(KvString("Cyan"));
            names.AddBack(KvString("Magenta"));
            names.AddBack(KvString("Yellow"));
            names.AddBack(KvString("Black"));
        }
        else if (Is(name, kPDFName_DeviceRGB))
        {
            names.Clear();
            names.AddBack(KvString("RGB_R"));
            names.AddBack(KvString("RGB_G"));
            names.AddBack(KvString("RGB_B"));
        }
        return;
    }
    if (kind != PDFObj::kArray) return;
    const char* family = NameOf(s.ArrayGet(0));
    if (Is(family, kPDFName_Separation) || Is(family, kPDFName_DeviceN))
    {
        const PDFObj colorants = s.ArrayGet(1);
        // Every name is copied here, once per space that names it, and its copy lives on
        // as a string in this list and in the ink space made of it; the analysis then
        // hashes it once more as a key in a set or map node. That memory is charged to
        // the document per copy, so a long name, or a long array of short names, shared
        // by many spaces ends with the ledger.
        PDFDoc* doc = s.GetDoc(false);
        PDFBudget* budget = doc != nullptr ? &doc->GetBudget() : nullptr;
        const auto text = [budget](const char* name) {
            const size_t length = name != nullptr ? std::strlen(name) : 0;
            if (budget != nullptr) budget->Charge(PDFBudget::kBytes, PDFBudget::NameCopyBytes(static_cast<long long>(length)));
            return name != nullptr ? KvString(name, static_cast<long>(length)) : KvString();
        };
        KvArray<KvString> found;
        found.SetGrowth(0, 1 << 30);
        const bool deviceN = Is(family, kPDFName_DeviceN);
        if (deviceN || colorants.GetType() == PDFObj::kArray)
        {
            const PDFObj list = deviceN ? DeviceNNames(s) : colorants;
            const int n = list.ArrayGetLength();
            for (int i = 0; i < n; ++i)
                found.AddBack(
                    text(ColorantName(list.ArrayGet(i), deviceN ? "DeviceN" : "Separation", i)));
        }
        else if (colorants.GetType() != PDFObj::kName)
            Refuse(KvString::printf("PDF Separation colour space: its colorant is %s, not a name",
                                    PDFKindText(colorants)));
        else
            found.AddBack(text(colorants.GetName()));
        names = found;
    }
}

const PDFTools::ColorTypeMemo::Walk* PDFTools::ColorTypeMemo::Find(const PDFObj& space) const
{
    const auto at = fWalks.find({space.IdentityHeader(), space.IdentityValue()});
    return at != fWalks.end() ? &at->second.second : nullptr;
}

void PDFTools::ColorTypeMemo::Add(const PDFObj& space, const Walk& walk)
{
    fWalks.emplace(std::make_pair(space.IdentityHeader(), space.IdentityValue()), std::make_pair(space, walk));
}

namespace
{
PDFTools::ColorTypeMemo::Walk WalkColorSpace(const PDFObj& space, int depth, PDFTools::ColorTypeMemo* memo)
{
    using Walk = PDFTools::ColorTypeMemo::Walk;
    if (depth > 100) ThrowPDF(pdfErrInvalidContent, "Invalid colorspace");
    PDFDoc* const doc = space.GetDoc(false);
    if (memo != nullptr)
        if (const Walk* known = memo->Find(space))
        {
            // What walking the chain again would charge, and where it would stop.
            if (depth + known->levels > 100)
            {
                if (doc != nullptr) doc->Charge(PDFBudget::kResourcesWalked, 101 - depth);
                ThrowPDF(pdfErrInvalidContent, "Invalid colorspace");
            }
            if (doc != nullptr) doc->Charge(PDFBudget::kResourcesWalked, known->charged);
            return *known;
        }
    Walk walk;
    const PDFObj s = PDFTools::StripCSArray(space);
    const int kind = s.GetType();
    if (kind == PDFObj::kName)
    {
        const char* name = s.GetName();
        if (Is(name, kPDFName_DeviceGray))
            walk.type = kGray;
        else if (Is(name, kPDFName_DeviceRGB))
            walk.type = kRGB;
        else if (Is(name, kPDFName_DeviceCMYK))
            walk.type = kCMYK;
    }
    else if (kind == PDFObj::kArray)
    {
        const char* family = NameOf(s.ArrayGet(0));
        if (Is(family, kPDFName_ICCBased))
        {
            const PDFObj stream = s.ArrayGet(1);
            const int channels = ICCBasedChannels(stream);
            const PDFObj alternate = stream.DictGet(PDFName(kPDFName_Alternate));
            if (!alternate.IsNull())
            {
                // The alternate stands for the profile: any space but Pattern, of as many
                // channels.
                const PDFObj a = PDFTools::StripCSArray(alternate);
                const char* altFamily =
                    a.GetType() == PDFObj::kArray ? NameOf(a.ArrayGet(0)) : NameOf(a);
                if (Is(altFamily, kPDFName_Pattern))
                    Refuse("PDF ICCBased colour space: its /Alternate is a Pattern space");
                const int altChannels =
                    Is(altFamily, kPDFName_ICCBased) && a.GetType() == PDFObj::kArray
                        ? ICCBasedChannels(a.ArrayGet(1))
                        : PDFTools::ChannelsOfCS(alternate);
                if (altChannels != channels)
                    Refuse(KvString::printf(
                        "PDF ICCBased colour space of /N %d: its /Alternate %s "
                        "has %d channels",
                        channels, altFamily != nullptr ? altFamily : "(unnamed)", altChannels));
                // Every level of an alternate chain followed is charged: many spaces sharing
                // one deep chain walk it at every call.
                if (doc != nullptr) doc->Charge(PDFBudget::kResourcesWalked, 1);
                if (memo != nullptr) memo->CountLevel();
                const Walk below = WalkColorSpace(alternate, depth + 1, memo);
                walk.type = below.type;
                walk.charged = below.charged + (doc != nullptr ? 1 : 0);
                walk.levels = below.levels + 1;
            }
            else
                switch (channels)
                {
                case 1: walk.type = kGray; break;
                case 3: walk.type = kRGB; break;
                case 4: walk.type = kCMYK; break;
                default: break;
                }
        }
        else if (Is(family, kPDFName_CalRGB))
            walk.type = kRGB;
        else if (Is(family, kPDFName_CalGray))
            walk.type = kGray;
        else if (Is(family, kPDFName_Separation))
            walk.type = KvColorType::Dim2MultiColorSpace(1);
        else if (Is(family, kPDFName_DeviceN))
            walk.type = KvColorType::Dim2MultiColorSpace(DeviceNNames(s).ArrayGetLength());
        else if (Is(family, kPDFName_Lab))
            walk.type = kLab;
    }
    if (memo != nullptr) memo->Add(space, walk);
    return walk;
}

} // namespace

unsigned long PDFTools::Obj2ColorSpace(const PDFObj& space, int depth, ColorTypeMemo* memo)
{
    return WalkColorSpace(space, depth, memo).type;
}

InkColorSpace PDFTools::ColorSpace2InkColorSpace(const PDFObj& space)
{
    KvArray<KvString> names;
    GetChannelNames(space, names);
    return InkColorSpace(names);
}

KvTrafoList* PDFTools::GetTintTrafo(const PDFObj& space, ColorTypeMemo* memo)
{
    KvArray<KvString> names;
    GetChannelNames(space, names);
    KvTrafoList* list = new KvTrafoList;
    try
    {
        list->AddBack(new KvColor2NormTrafo(KvColorType::Dim2MultiColorSpace(names.GetCount())), true);
        const PDFObj tint = space.ArrayGet(3);
        if (tint.GetType() != PDFObj::kDict && tint.GetType() != PDFObj::kStream)
            Refuse(KvString::printf("its tint function is %s, not a dictionary or a stream",
                                    PDFKindText(tint)));
        PDFFunctionTrafo* function = GetPDFFunctionTrafo(tint, nullptr, false);
        // A function type the reader does not know gives no tint function at all.
        if (function == nullptr)
            ThrowPDF(pdfErrInvalidContent,
                     KvString::printf("tint function of FunctionType %d, which is none of 0, 2, 3 and 4",
                                      tint.DictGet(PDFName(kPDFName_FunctionType)).GetInt()));
        list->AddBack(function, true);
        // The function takes one tint per colorant: its Domain has a pair of limits each.
        if (function->GetSrcDim() != names.GetCount())
            ThrowPDF(pdfErrInvalidContent,
                     KvString::printf("the tint function, %s, takes %d inputs by its /Domain, and "
                                      "the space has %d colorants",
                                      function->GetFunctionName().c_str(), function->GetSrcDim(),
                                      names.GetCount()));
        const PDFObj alternate = space.ArrayGet(2);
        // A CIE space names its white point in a dictionary after its family name.
        {
            const PDFObj cie = PDFTools::StripCSArray(BelowICCBased(alternate));
            const char* cieFamily =
                cie.GetType() == PDFObj::kArray ? NameOf(cie.ArrayGet(0)) : NameOf(cie);
            if ((Is(cieFamily, kPDFName_Lab) || Is(cieFamily, kPDFName_CalRGB) ||
                 Is(cieFamily, kPDFName_CalGray)) &&
                (cie.GetType() != PDFObj::kArray || cie.ArrayGetLength() < 2 ||
                 cie.ArrayGet(1).GetType() != PDFObj::kDict))
                ThrowPDF(pdfErrInvalidContent,
                         KvString::printf(
                             "its alternate space %s has no dictionary (with its /WhitePoint)",
                             cieFamily));
        }
        const unsigned long alternateType = Obj2ColorSpace(alternate, 0, memo);
        // A tint function gives one value per channel of its alternate space: fewer would
        // leave the missing channels at 0, more have no channel to go to.
        const int outputs = function->GetDstDim(0);
        if (alternateType != 0 && outputs != KvColorType::GetDim(alternateType))
            ThrowPDF(pdfErrInvalidContent,
                     KvString::printf("Tint function gives %d values, its alternate space %s has %d",
                                      outputs, KvColorType::GetName(alternateType).c_str(),
                                      KvColorType::GetDim(alternateType)));
        // The alternate gives the colour of a tint: Indexed, Pattern or another
        // Separation are no such space (the colorant would be read as no colour, or as the
        // tint of another colorant). An n-colour (DeviceN) alternate gives its inks' amounts.
        const PDFObj below = PDFTools::StripCSArray(BelowICCBased(alternate));
        const char* family =
            below.GetType() == PDFObj::kArray ? NameOf(below.ArrayGet(0)) : NameOf(below);
        if (alternateType == 0 || Is(family, kPDFName_Separation))
        {
            ThrowPDF(pdfErrInvalidContent,
                     KvString::printf("its alternate space %s is no colour space of a colour",
                                      family != nullptr ? family : "(unnamed)"));
        }
        if (alternateType == kLab) list->AddBack(new KvSetColorTypeTrafo(0, kLab), true);
        PDF2ColorTrafo* colour = nullptr;
        try
        {
            colour = new PDF2ColorTrafo(alternate, memo);
        }
        catch (const KvError& e)
        {
            // A white point that is no white: named with the colorant whose space it is.
            if (e.GetErr() != 10) throw;
            throw KvError(10,
                          KvString::printf("the alternate space of the colorant '%.80s': %s",
                                           names.GetCount() > 0 ? names[0].c_str() : "",
                                           e.GetMessage() != nullptr ? e.GetMessage() : "")
                              .c_str(),
                          __FILE__, __LINE__);
        }
        list->AddBack(colour, true);
    }
    catch (...)
    {
        list->Delete();
        throw;
    }
    return list;
}

// ---------------------------------------------------------------------------------------

namespace
{
// The space an [/ICCBased stream] chain stands for: its /Alternate, followed down (as
// WalkColorSpace follows it, at most 100 levels); any other space itself.
PDFObj BelowICCBased(const PDFObj& space)
{
    PDFObj s = space;
    for (int depth = 0; depth <= 100; ++depth)
    {
        const PDFObj stripped = PDFTools::StripCSArray(s);
        if (stripped.GetType() != PDFObj::kArray ||
            !Is(NameOf(stripped.ArrayGet(0)), kPDFName_ICCBased))
            return s;
        const PDFObj alternate = stripped.ArrayGet(1).DictGet(PDFName(kPDFName_Alternate));
        if (alternate.IsNull()) return s;
        s = alternate;
    }
    ThrowPDF(pdfErrInvalidContent, "Invalid colorspace");
}

// The engine's Lab white, D50, as XYZ on the scale of 100.
constexpr double kD50White[3] = {96.42, 100.0, 82.49};
// A /WhitePoint this close to D50 (on the scale of 100) is D50 written with other digits
// (0.96422 1 0.82521 beside 0.9642 1 0.8249).
constexpr double kD50Tolerance = 0.1;

// A number of a PDF space's dictionary (an integer or a real), else false.
bool NumberOf(const PDFObj& v, double& x)
{
    if (v.GetType() != PDFObj::kInt && v.GetType() != PDFObj::kReal) return false;
    x = v.GetFloat();
    return std::isfinite(x);
}

// The family of a CIE space [/Lab|/CalRGB|/CalGray << ... >>] (after ICCBased alternates),
// else null.
const char* CIEFamily(const PDFObj& space)
{
    const PDFObj s = PDFTools::StripCSArray(BelowICCBased(space));
    if (s.GetType() != PDFObj::kArray) return nullptr;
    const char* family = NameOf(s.ArrayGet(0));
    if (Is(family, kPDFName_Lab) || Is(family, kPDFName_CalRGB) || Is(family, kPDFName_CalGray))
        return family;
    return nullptr;
}

// The dictionary of a CIE space (after ICCBased alternates); a null object without one.
PDFObj CIEDict(const PDFObj& space)
{
    const PDFObj s = PDFTools::StripCSArray(BelowICCBased(space));
    if (s.GetType() != PDFObj::kArray || s.ArrayGetLength() < 2) return PDFObj();
    const PDFObj dict = s.ArrayGet(1);
    return dict.GetType() == PDFObj::kDict ? dict : PDFObj();
}

// The /WhitePoint of a CIE space as XYZ on the scale of 100 (Y 1 in the file); an empty
// vector for a space without one, read as D50. A white point that is not three numbers or
// not a white is error 10, naming the space.
KvVector CIEWhitePoint(const PDFObj& space)
{
    const PDFObj dict = CIEDict(space);
    if (dict.IsNull()) return KvVector();
    const PDFObj point = dict.DictGet(PDFName(kPDFName_WhitePoint));
    if (point.IsNull()) return KvVector();
    const char* family = CIEFamily(space);
    const KvString where =
        KvString::printf("PDF %s colour space", family != nullptr ? family : "CIE");
    KvVector white(3, kXYZ);
    bool numbers = point.GetType() == PDFObj::kArray && point.ArrayGetLength() == 3;
    for (int i = 0; numbers && i < 3; ++i)
    {
        const PDFObj v = point.ArrayGet(i);
        numbers = v.GetType() == PDFObj::kInt || v.GetType() == PDFObj::kReal;
        if (numbers) white[i] = 100.0 * v.GetFloat();
    }
    if (!numbers)
        throw KvError(10, (where + ": its WhitePoint is not three numbers").c_str(), __FILE__,
                      __LINE__);
    // Lab is relative to its white: only the white's chromaticity counts, Y is 100.
    if (white[1] > 0.0 && std::isfinite(white[1]))
    {
        const double y = white[1];
        for (int i = 0; i < 3; ++i)
            white[i] *= 100.0 / y;
    }
    if (!KvIsWhite(white))
        throw KvError(10,
                      KvString::printf("%s: its WhitePoint [%g %g %g] is no white (%s)",
                                       where.c_str(), point.ArrayGet(0).GetFloat(),
                                       point.ArrayGet(1).GetFloat(), point.ArrayGet(2).GetFloat(),
                                       KvWhiteWindowText())
                          .c_str(),
                      __FILE__, __LINE__);
    return white;
}

// The /Gamma (CalGray: one number, CalRGB: three) and /Matrix (CalRGB: XA YA ZA XB YB ZB
// XC YC ZC) of a Cal space into gamma and matrix; absent entries keep their defaults (1,
// the identity). A value of another form, a gamma not above 0 or a matrix whose white
// (A = B = C = 1) has no positive Y is error 10, naming the entry.
void CalCurves(const PDFObj& space, bool rgb, double gamma[3], double matrix[9])
{
    const PDFObj dict = CIEDict(space);
    if (dict.IsNull()) return;
    const char* where = rgb ? "PDF CalRGB colour space" : "PDF CalGray colour space";
    const PDFObj g = dict.DictGet(PDFName(kPDFName_Gamma));
    if (!g.IsNull())
    {
        bool ok = true;
        if (rgb)
        {
            ok = g.GetType() == PDFObj::kArray && g.ArrayGetLength() == 3;
            for (int i = 0; ok && i < 3; ++i)
                ok = NumberOf(g.ArrayGet(i), gamma[i]) && gamma[i] > 0.0;
        }
        else
            ok = NumberOf(g, gamma[0]) && gamma[0] > 0.0;
        if (!ok)
            throw KvError(10,
                          KvString::printf("%s: its Gamma is not %s", where,
                                           rgb ? "three numbers above 0" : "a number above 0")
                              .c_str(),
                          __FILE__, __LINE__);
    }
    if (!rgb) return;
    const PDFObj m = dict.DictGet(PDFName(kPDFName_Matrix));
    if (m.IsNull()) return;
    bool ok = m.GetType() == PDFObj::kArray && m.ArrayGetLength() == 9;
    for (int i = 0; ok && i < 9; ++i)
        ok = NumberOf(m.ArrayGet(i), matrix[i]);
    if (!ok || !(matrix[1] + matrix[4] + matrix[7] > 0.0))
        throw KvError(10,
                      KvString::printf("%s: its Matrix is not nine numbers with a white of "
                                       "positive Y",
                                       where)
                          .c_str(),
                      __FILE__, __LINE__);
}

// The engine's type of a tint's alternate: Lab for the CIE spaces (Lab, CalRGB, CalGray),
// whose values are converted to D50 Lab; the walked type for the others.
unsigned long PDFColourType(const PDFObj& space, PDFTools::ColorTypeMemo* memo)
{
    if (CIEFamily(space) != nullptr) return kLab;
    return PDFTools::Obj2ColorSpace(space, 0, memo);
}
} // namespace

PDF2ColorTrafo::PDF2ColorTrafo(const PDFObj& space, PDFTools::ColorTypeMemo* memo)
    : KvNorm2ColorTrafo(PDFColourType(space, memo))
{
    if (GetColorType() != kLab) return;
    const char* family = CIEFamily(space);
    if (Is(family, kPDFName_Lab))
    {
        fLab = true;
        const PDFObj range = CIEDict(space).DictGet(PDFName(kPDFName_Range));
        if (!range.IsNull())
        {
            bool ok = range.GetType() == PDFObj::kArray && range.ArrayGetLength() == 4;
            for (int i = 0; ok && i < 4; ++i)
                ok = NumberOf(range.ArrayGet(i), fLabRange[i]);
            if (!ok || !(fLabRange[0] <= fLabRange[1] && fLabRange[2] <= fLabRange[3]))
                throw KvError(10,
                              "PDF Lab colour space: its Range is not four numbers amin amax "
                              "bmin bmax, each minimum at most its maximum",
                              __FILE__, __LINE__);
        }
    }
    if (Is(family, kPDFName_CalRGB) || Is(family, kPDFName_CalGray))
    {
        fCal = Is(family, kPDFName_CalRGB) ? 3 : 1;
        CalCurves(space, fCal == 3, fGamma, fMatrix);
    }
    KvVector white = CIEWhitePoint(space);
    if (fCal != 0)
    {
        fCalWhite = white;
        if (fCalWhite.GetDim() != 3)
        {
            fCalWhite = KvVector(3, kXYZ);
            for (int i = 0; i < 3; ++i)
                fCalWhite[i] = kD50White[i];
        }
    }
    if (white.GetDim() != 3) return;
    bool d50 = true;
    for (int i = 0; i < 3; ++i)
        d50 = d50 && std::fabs(white[i] - kD50White[i]) <= kD50Tolerance;
    if (d50) return;
    fAdapt = true;
    fWhite = white;
    KvVector to(3, kXYZ);
    for (int i = 0; i < 3; ++i)
        to[i] = kD50White[i];
    fAdaptation = KvChromaticAdaptationMatrix(XYZ2Bradford(), white, to);
}

PDF2ColorTrafo::~PDF2ColorTrafo() = default;

KvVector PDF2ColorTrafo::Transform(const KvVector& in)
{
    const unsigned long type = GetColorType();
    if (type == kCMYK || type == kRGB || KvColorType::IsMultiColorSpace(type))
        return KvNorm2ColorTrafo::Transform(in);
    if (type == kGray)
    {
        KvVector v(in);
        // Inverted, a value outside 0..1 would be reported as a number no file holds.
        if (v.GetDim() > 0 && !(v[0] >= -1e-6 && v[0] <= 1.0 + 1e-6))
            throw KvError(10,
                          KvString::printf("PDF DeviceGray value %s is not within 0 to 1",
                                           KvRefusedNumberText(v[0], 0.0, 1.0).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        if (v.GetDim() > 0) v[0] = 1 - v[0];
        return KvNorm2ColorTrafo::Transform(v);
    }
    KvVector out(in);
    if (fCal != 0)
    {
        // A, B, C (or A alone) through the gamma curves, then the matrix: XYZ relative to
        // the space's white (Y 1), taken to Lab of that white.
        if (in.GetDim() != fCal) return KvVector();
        double curved[3];
        for (int i = 0; i < fCal; ++i)
            curved[i] = std::pow(std::clamp(in[i], 0.0, 1.0), fGamma[i]);
        KvVector xyz(3, kXYZ);
        if (fCal == 1)
            for (int i = 0; i < 3; ++i)
                xyz[i] = fCalWhite[i] * curved[0];
        else
        {
            for (int i = 0; i < 3; ++i)
                xyz[i] = 100.0 * (fMatrix[i] * curved[0] + fMatrix[3 + i] * curved[1] +
                                  fMatrix[6 + i] * curved[2]);
        }
        out = KvCIEBaseConversion::XYZ2Lab(xyz, fCalWhite);
        out.SetType(kLab);
    }
    else if (KvColorType::GetDim(type) == in.GetDim())
        out.SetType(type);
    if (fLab && out.GetDim() == 3)
    {
        out[1] = std::clamp(out[1], fLabRange[0], fLabRange[1]);
        out[2] = std::clamp(out[2], fLabRange[2], fLabRange[3]);
    }
    if (fAdapt && type == kLab && out.GetDim() == 3)
    {
        KvVector d50(3, kXYZ);
        for (int i = 0; i < 3; ++i)
            d50[i] = kD50White[i];
        const KvVector xyz = fAdaptation * KvCIEBaseConversion::Lab2XYZ(out, fWhite);
        out = KvCIEBaseConversion::XYZ2Lab(xyz, d50);
        out.SetType(kLab);
    }
    return out;
}
