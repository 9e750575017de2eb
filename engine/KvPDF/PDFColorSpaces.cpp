#include "KvPDF/PDFColorSpaces.h"

#include <cstring>

#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/InkColorSpace.h"
#include "KvMath/KvTrafoList.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFunctions.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFStreams.h"

namespace
{

constexpr unsigned long kGray = KvSig("GRAY");
constexpr unsigned long kRGB = KvSig("RGB ");
constexpr unsigned long kCMYK = KvSig("CMYK");
constexpr unsigned long kLab = KvSig("Lab ");

bool Is(const char* name, int slot)
{
    return name != nullptr && name == PDFName(slot);
}

// The name of a value that is a name (after resolving), else null.
char* NameOf(const PDFObj& v)
{
    return v.GetType() == PDFObj::kName ? v.GetName() : nullptr;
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
        const char* family = s.ArrayGet(0).GetName();
        if (Is(family, kPDFName_Pattern) || Is(family, kPDFName_CalGray) || Is(family, kPDFName_Indexed) ||
            Is(family, kPDFName_Separation))
            return 1;
        if (Is(family, kPDFName_CalRGB) || Is(family, kPDFName_Lab)) return 3;
        if (Is(family, kPDFName_ICCBased)) return s.ArrayGet(1).DictGet(PDFName(kPDFName_N)).GetInt();
        if (Is(family, kPDFName_DeviceN)) return s.ArrayGet(1).ArrayGetLength();
    }
    ThrowPDF(pdfErrExpectedBoolean, "KvUndefProc");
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
        if (colorants.GetType() == PDFObj::kArray)
        {
            const int n = colorants.ArrayGetLength();
            for (int i = 0; i < n; ++i)
                found.AddBack(text(colorants.ArrayGet(i).GetName()));
        }
        else
            found.AddBack(text(colorants.GetName()));
        names = found;
    }
}

unsigned long PDFTools::Obj2ColorSpace(const PDFObj& space, int depth)
{
    if (depth > 100) ThrowPDF(pdfErrInvalidContent, "Invalid colorspace");
    const PDFObj s = StripCSArray(space);
    const int kind = s.GetType();
    if (kind == PDFObj::kName)
    {
        const char* name = s.GetName();
        if (Is(name, kPDFName_DeviceGray)) return kGray;
        if (Is(name, kPDFName_DeviceRGB)) return kRGB;
        if (Is(name, kPDFName_DeviceCMYK)) return kCMYK;
        return 0;
    }
    if (kind != PDFObj::kArray) return 0;
    const char* family = NameOf(s.ArrayGet(0));
    if (Is(family, kPDFName_ICCBased))
    {
        const PDFObj stream = s.ArrayGet(1);
        const PDFObj alternate = stream.DictGet(PDFName(kPDFName_Alternate));
        if (!alternate.IsNull())
        {
            // Every level of an alternate chain followed is charged: many spaces sharing
            // one deep chain walk it at every call.
            if (PDFDoc* doc = space.GetDoc(false)) doc->Charge(PDFBudget::kResourcesWalked, 1);
            return Obj2ColorSpace(alternate, depth + 1);
        }
        switch (stream.DictGet(PDFName(kPDFName_N)).GetInt())
        {
        case 1:
            return kGray;
        case 3:
            return kRGB;
        case 4:
            return kCMYK;
        default:
            return 0;
        }
    }
    if (Is(family, kPDFName_CalRGB)) return kRGB;
    if (Is(family, kPDFName_CalGray)) return kGray;
    if (Is(family, kPDFName_Separation)) return KvColorType::Dim2MultiColorSpace(1);
    if (Is(family, kPDFName_DeviceN)) return KvColorType::Dim2MultiColorSpace(s.ArrayGet(1).ArrayGetLength());
    if (Is(family, kPDFName_Lab)) return kLab;
    return 0;
}

InkColorSpace PDFTools::ColorSpace2InkColorSpace(const PDFObj& space)
{
    KvArray<KvString> names;
    GetChannelNames(space, names);
    return InkColorSpace(names);
}

KvTrafoList* PDFTools::GetTintTrafo(const PDFObj& space)
{
    KvArray<KvString> names;
    GetChannelNames(space, names);
    KvTrafoList* list = new KvTrafoList;
    try
    {
        list->AddBack(new KvColor2NormTrafo(KvColorType::Dim2MultiColorSpace(names.GetCount())), true);
        list->AddBack(GetPDFFunctionTrafo(space.ArrayGet(3), nullptr, false), true);
        const PDFObj alternate = space.ArrayGet(2);
        if (Obj2ColorSpace(alternate, 0) == kLab) list->AddBack(new KvSetColorTypeTrafo(0, kLab), true);
        list->AddBack(new PDF2ColorTrafo(alternate), true);
    }
    catch (...)
    {
        list->Delete();
        throw;
    }
    return list;
}

// ---------------------------------------------------------------------------------------

PDF2ColorTrafo::PDF2ColorTrafo(const PDFObj& space) : KvNorm2ColorTrafo(PDFTools::Obj2ColorSpace(space, 0)) {}

PDF2ColorTrafo::~PDF2ColorTrafo() = default;

KvVector PDF2ColorTrafo::Transform(const KvVector& in)
{
    const unsigned long type = GetColorType();
    if (type == kCMYK || type == kRGB || KvColorType::IsMultiColorSpace(type))
        return KvNorm2ColorTrafo::Transform(in);
    if (type == kGray)
    {
        KvVector v(in);
        if (v.GetDim() > 0) v[0] = 1 - v[0];
        return KvNorm2ColorTrafo::Transform(v);
    }
    KvVector out(in);
    if (KvColorType::GetDim(type) == in.GetDim()) out.SetType(type);
    return out;
}
