#include "KvPDF/PDFInfo.h"

#include <cstring>

#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorValues.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvTrafoList.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFReaderTools.h"
#include "KvPDF/PDFStreams.h"
#include "KvTools/KvDebug.h"

namespace
{

// The analysis is timed on this global timer.
constexpr int kAnalyzeTimer = 40;

bool IsKind(const PDFObj& v, int kind)
{
    return v.GetType() == kind;
}

// The value is (after resolving) the name.
bool HasName(const PDFObj& v, const char* name)
{
    return v.GetType() == PDFObj::kName && v.GetName() == name;
}

bool IsIntValue(const PDFObj& v, int i)
{
    return v.GetType() == PDFObj::kInt && v.GetInt() == i;
}

// The family name of an array space (element 0 when it is a name), else null.
char* ArrayFamily(const PDFObj& space)
{
    if (!IsKind(space, PDFObj::kArray) || space.ArrayGetLength() < 1) return nullptr;
    const PDFObj first = space.ArrayGet(0);
    return first.GetType() == PDFObj::kName ? first.GetName() : nullptr;
}

bool AddOnce(KvArray<PDFObj>& list, const PDFObj& v)
{
    if (list.Find(v) != -1) return false;
    list.AddBack(v);
    return true;
}

bool SameBytes(const KvString& a, const char* b)
{
    return std::strcmp(a.c_str(), b) == 0 && a.length() == static_cast<long>(std::strlen(b));
}

} // namespace

PDFInfo::PDFInfo() = default;
PDFInfo::~PDFInfo() = default;

char* PDFInfo::Name(const char* text) const
{
    return fDoc.Get()->String2Name(KvString(text));
}

void PDFInfo::Analyze(PDFDoc* document, bool own)
{
    if (document == nullptr) throw KvError(3, "PDF document missing", __FILE__, __LINE__);
    KvTimer timer(kAnalyzeTimer);
    fDoc.Set(document, own);
    PDFTools::GetPages(document, fPages);
    for (int i = 0; i < fPages.GetCount(); ++i)
        AddGroup(fPages[i].DictGet(PDFName(kPDFName_Group)));
    for (int i = 0; i < fPages.GetCount(); ++i)
        CollectXObjects(fPages[i]);
    CollectColorSpaces();
    CollectSpotColors();
    CollectColorants();
    CalcPrintingOrder();
    CollectSpectralData();

    KvICCProfileRec record;
    PDFTools::GetOutputIntent(document, record, nullptr, true, nullptr);
    if (record.Valid()) fProfile.Set(record.NewProfile(), true);
    if (fProfile.Get() != nullptr) fOutputIntentInks = KvGetInkColorSpace(*fProfile.Get(), false, false);
}

void PDFInfo::AddGroup(const PDFObj& group)
{
    if (group.IsNull() || fGroups.Find(group) != -1) return;
    fGroups.AddBack(group);
    AddTransparencyColorSpace(group.DictGet(PDFName(kPDFName_CS)));
}

void PDFInfo::AddTransparencyColorSpace(const PDFObj& space)
{
    if (space.IsNull()) return;
    AddOnce(fGroupColorSpaces, space);
}

// Adds a resource dictionary to the resource list: an indirect one as its reference, a
// direct one as a copy.
void PDFInfo::AddResources(const PDFObj& resources)
{
    if (resources.GetRawType() == PDFObj::kRef)
        fResources.AddBack(resources);
    else
        fResources.AddBack(resources.Copy(false, false));
}

void PDFInfo::CollectXObjects(const PDFObj& node)
{
    PDFObj resources;
    if (HasName(node.DictGet(PDFName(kPDFName_Type)), PDFName(kPDFName_Page)))
        resources = PDFTools::FindResourceDict(node);
    else
        resources = node.DictGet(PDFName(kPDFName_Resources));
    if (resources.IsNull() || fResources.Find(resources) != -1) return;
    AddResources(resources);

    const PDFObj xobjects = resources.DictGet(PDFName(kPDFName_XObject));
    if (IsKind(xobjects, PDFObj::kDict))
        for (int i = 0; xobjects.DictIndexIsValid(i); ++i)
        {
            const PDFObj value = xobjects.DictGetValue(i);
            if (!IsKind(value, PDFObj::kStream)) continue;
            const PDFObj subtype = value.DictGet(PDFName(kPDFName_Subtype));
            if (HasName(subtype, PDFName(kPDFName_Form)))
                AddForm(value);
            else if (HasName(subtype, PDFName(kPDFName_Image)))
                AddImage(value);
        }

    const PDFObj shadings = resources.DictGet(PDFName(kPDFName_Shading));
    if (IsKind(shadings, PDFObj::kDict))
        for (int i = 0; shadings.DictIndexIsValid(i); ++i)
            AddOnce(fShadings, shadings.DictGetValue(i));

    const PDFObj patterns = resources.DictGet(PDFName(kPDFName_Pattern));
    if (IsKind(patterns, PDFObj::kDict))
        for (int i = 0; patterns.DictIndexIsValid(i); ++i)
        {
            const PDFObj pattern = patterns.DictGetValue(i);
            const PDFObj patternType = pattern.DictGet(PDFName(kPDFName_PatternType));
            if (IsIntValue(patternType, 1) && IsIntValue(pattern.DictGet(PDFName(kPDFName_PaintType)), 1))
            {
                // A coloured tiling pattern: its resources count, its content is not walked.
                const PDFObj patternResources = pattern.DictGet(PDFName(kPDFName_Resources));
                if (IsKind(patternResources, PDFObj::kDict) && fResources.Find(patternResources) == -1)
                    AddResources(patternResources);
            }
            else if (IsIntValue(patternType, 2))
            {
                AddOnce(fShadings, pattern.DictGet(PDFName(kPDFName_Shading)));
                const PDFObj state = pattern.DictGet(PDFName(kPDFName_ExtGState));
                if (IsKind(state, PDFObj::kDict)) AddGS(state);
            }
        }

    const PDFObj states = resources.DictGet(PDFName(kPDFName_ExtGState));
    if (IsKind(states, PDFObj::kDict))
        for (int i = 0; states.DictIndexIsValid(i); ++i)
            AddGS(states.DictGetValue(i));
}

void PDFInfo::AddForm(const PDFObj& form)
{
    if (form.IsNull() || fForms.Find(form) != -1) return;
    fForms.AddBack(form);
    // Forms drawn by forms are walked depth first; a hostile chain of distinct forms
    // ends with an error instead of a stack overflow.
    if (fFormDepth >= kMaxFormDepth) ThrowPDF(pdfErrInvalidContent, "Forms nested too deeply");
    ++fFormDepth;
    try
    {
        AddGroup(form.DictGet(PDFName(kPDFName_Group)));
        CollectXObjects(form);
    }
    catch (...)
    {
        --fFormDepth;
        throw;
    }
    --fFormDepth;
}

void PDFInfo::AddImage(const PDFObj& image)
{
    // A soft-mask chain is followed only to masks not yet in the image list: a chain
    // that leads back to an image met before ends there.
    PDFObj current = image;
    for (;;)
    {
        if (current.GetRawType() != PDFObj::kRef) return;
        if (fDoc.Get()->IsImage(current.GetObjectNumber())) return;
        fImages.AddBack(current);
        const PDFObj mask = current.DictGet(PDFName(kPDFName_SMask));
        if (!IsKind(mask, PDFObj::kStream) || !HasName(mask.DictGet(PDFName(kPDFName_Subtype)), PDFName(kPDFName_Image)))
            return;
        if (fImages.Find(mask) != -1) return;
        current = mask;
    }
}

void PDFInfo::AddGS(const PDFObj& state)
{
    if (state.IsNull() || fGStates.Find(state) != -1) return;
    fGStates.AddBack(state);
    const PDFObj mask = state.DictGet(PDFName(kPDFName_SMask));
    if (!IsKind(mask, PDFObj::kDict)) return;
    const PDFObj subtype = mask.DictGet(PDFName(kPDFName_Subtype));
    if (HasName(subtype, PDFName(kPDFName_Image)))
        AddImage(mask);
    else if (HasName(subtype, PDFName(kPDFName_Form)))
        AddForm(mask);
    const PDFObj g = mask.DictGet(PDFName(kPDFName_G));
    const PDFObj gType = g.DictGet(PDFName(kPDFName_Subtype));
    if (HasName(gType, PDFName(kPDFName_Image)))
        AddImage(g);
    else if (HasName(gType, PDFName(kPDFName_Form)))
        AddForm(g);
}

void PDFInfo::RecordColorSpace(const PDFObj& space, int flags)
{
    if (space.IsNull()) return;
    const int at = fColorSpaces.Find(space);
    if (at != -1)
    {
        fSourceFlags[at] |= flags;
        return;
    }
    fColorSpaces.AddBack(space);
    fSourceFlags.AddBack(flags);
}

void PDFInfo::CollectColorSpaces()
{
    for (int r = 0; r < fResources.GetCount(); ++r)
    {
        const PDFObj spaces = fResources[r].DictGet(PDFName(kPDFName_ColorSpace));
        if (!IsKind(spaces, PDFObj::kDict)) continue;
        for (int i = 0; spaces.DictIndexIsValid(i); ++i)
        {
            const char* key = spaces.DictGetKey(i);
            if (key == PDFName(kPDFName_KVVALUES) || key == PDFName(kPDFName_KVMAP)) continue;
            RecordColorSpace(spaces.DictGetValue(i), kSourceResource);
        }
    }
    for (int i = 0; i < fImages.GetCount(); ++i)
    {
        PDFObj space = fImages[i].DictGet(PDFName(kPDFName_ColorSpace));
        if (space.IsNull()) space = fImages[i].DictGet(PDFName(kPDFName_CS));
        RecordColorSpace(space, kSourceImage);
    }
    for (int i = 0; i < fShadings.GetCount(); ++i)
    {
        const PDFObj& shading = fShadings[i];
        if (IsKind(shading, PDFObj::kDict) || IsKind(shading, PDFObj::kStream))
            RecordColorSpace(shading.DictGet(PDFName(kPDFName_ColorSpace)), kSourceShading);
    }
    for (int i = fColorSpaces.GetCount() - 1; i >= 0; --i)
    {
        const PDFObj space = fColorSpaces[i];
        if (ArrayFamily(space) == PDFName(kPDFName_Indexed) && space.ArrayGetLength() > 1)
            RecordColorSpace(space.ArrayGet(1), fSourceFlags[i] | kSourceIndexedBase);
    }
}

void PDFInfo::CollectSpotColors()
{
    static const char* const kProcess[] = {"None", "Cyan", "Magenta", "Yellow", "Black", "All"};
    KvArray<KvString> spots;
    for (int i = 0; i < fColorSpaces.GetCount(); ++i)
    {
        const PDFObj& space = fColorSpaces[i];
        const char* family = ArrayFamily(space);
        if ((family != PDFName(kPDFName_Separation) && family != PDFName(kPDFName_DeviceN)) ||
            space.ArrayGetLength() < 2)
            continue;
        const InkColorSpace inks = PDFTools::ColorSpace2InkColorSpace(space);
        for (int k = 0; k < inks.GetDim(); ++k)
        {
            const KvString name = inks.GetInkName(k);
            bool skip = false;
            for (const char* process : kProcess)
                if (SameBytes(name, process)) skip = true;
            for (int s = 0; s < spots.GetCount() && !skip; ++s)
                if (spots[s] == name) skip = true;
            if (!skip) spots.AddBack(name);
        }
    }
    KvSortStringsClass sorter(spots, false);
    KvQuickSort(sorter);
    fSpotColors.Clear();
    fSpotColors.SetInkNames(spots);
}

void PDFInfo::CollectColorants()
{
    fColorantSpaces.Clear();
    for (int i = 0; i < fColorSpaces.GetCount(); ++i)
    {
        const PDFObj& space = fColorSpaces[i];
        if (PDFTools::GetCSName(space) != PDFName(kPDFName_DeviceN) || !IsKind(space, PDFObj::kArray) ||
            space.ArrayGetLength() <= 4)
            continue;
        const PDFObj colorants = space.ArrayGet(4).DictGet(PDFName(kPDFName_Colorants));
        if (!IsKind(colorants, PDFObj::kDict)) continue;
        for (int k = 0; colorants.DictIndexIsValid(k); ++k)
            AddOnce(fColorantSpaces, colorants.DictGetValue(k));
    }
}

void PDFInfo::CalcPrintingOrder()
{
    fPrintingOrder = InkColorSpace();
    const PDFObj intents = fDoc.Get()->GetRoot().DictGet(Name("OutputIntents"));
    if (IsKind(intents, PDFObj::kArray))
    {
        const int n = intents.ArrayGetLength();
        for (int i = 0; i < n; ++i)
        {
            const PDFObj intent = intents.ArrayGet(i);
            if (!IsKind(intent, PDFObj::kDict) || !HasName(intent.DictGet(PDFName(kPDFName_Type)), Name("OutputIntent")) ||
                !HasName(intent.DictGet(PDFName(kPDFName_S)), Name("GTS_PDFX")))
                continue;
            const PDFObj hints = intent.DictGet(PDFName(kPDFName_MixingHints));
            if (!IsKind(hints, PDFObj::kDict)) continue;
            const PDFObj order = hints.DictGet(PDFName(kPDFName_PrintingOrder));
            if (!IsKind(order, PDFObj::kArray)) continue;
            for (int k = 0; k < order.ArrayGetLength(); ++k)
            {
                const KvString name = PDFName2String(order.ArrayGet(k).GetName());
                if (!fPrintingOrder.HasInk(name)) fPrintingOrder.AddInk(name);
            }
        }
    }
    if (fPrintingOrder.GetDim() >= fSpotColors.GetDim()) return;

    KvArray<InkColorSpace> partial;
    for (int i = 0; i < fColorSpaces.GetCount(); ++i)
    {
        PDFObj space = fColorSpaces[i];
        if (ArrayFamily(space) == PDFName(kPDFName_Indexed) && space.ArrayGetLength() > 1) space = space.ArrayGet(1);
        if (ArrayFamily(space) != PDFName(kPDFName_DeviceN) || space.ArrayGetLength() != 5) continue;
        const PDFObj attributes = space.ArrayGet(4);
        if (!IsKind(attributes, PDFObj::kDict)) continue;
        const PDFObj hints = attributes.DictGet(PDFName(kPDFName_MixingHints));
        if (!IsKind(hints, PDFObj::kDict)) continue;
        const PDFObj order = hints.DictGet(PDFName(kPDFName_PrintingOrder));
        if (!IsKind(order, PDFObj::kArray)) continue;
        InkColorSpace inks;
        for (int k = 0; k < order.ArrayGetLength(); ++k)
            inks.AddInk(PDFName2String(order.ArrayGet(k).GetName()));
        partial.AddBack(inks);
    }
    InkColorSpace all;
    for (int p = 0; p < partial.GetCount(); ++p)
        all.Merge(partial[p]);
    InkColorSpace remaining;
    for (int s = 0; s < fSpotColors.GetDim(); ++s)
        if (!fPrintingOrder.HasInk(fSpotColors.GetInkName(s))) remaining.AddInk(fSpotColors.GetInkName(s));
    for (int p = 0; p < partial.GetCount(); ++p)
        partial[p].Intersect(fSpotColors);
    for (int r = remaining.GetDim() - 1; r >= 0; --r)
        if (!all.HasInk(remaining.GetInkName(r))) remaining.RemoveInk(r);
    for (int p = 0; p < partial.GetCount(); ++p)
        if (partial[p].Contains(remaining))
        {
            fPrintingOrder.Merge(partial[p]);
            return;
        }
    while (remaining.GetDim() > 0)
    {
        int chosen = 0;
        for (int r = 0; r < remaining.GetDim(); ++r)
        {
            const KvString name = remaining.GetInkName(r);
            bool first = true;
            for (int p = 0; p < partial.GetCount() && first; ++p)
                if (partial[p].FindInk(name, false) > 0) first = false;
            if (first)
            {
                chosen = r;
                break;
            }
        }
        const KvString name = remaining.GetInkName(chosen);
        fPrintingOrder.AddInk(name);
        for (int p = 0; p < partial.GetCount(); ++p)
            partial[p].RemoveInk(partial[p].FindInk(name, false));
        remaining.RemoveInk(chosen);
    }
}

void PDFInfo::CollectSpectralData()
{
    const PDFObj intents = fDoc.Get()->GetRoot().DictGet(Name("OutputIntents"));
    if (intents.IsNull()) return;
    const int n = intents.ArrayGetLength();
    for (int i = 0; i < n; ++i)
    {
        const PDFObj data = intents.ArrayGet(i).DictGet(Name("SpectralData"));
        if (data.IsNull()) continue;
        for (int k = 0; data.DictIndexIsValid(k); ++k)
        {
            fSpectralColorants.AddInk(PDFName2String(data.DictGetKey(k)));
            const PDFObj value = data.DictGetValue(k);
            value.CheckType(PDFObj::kStream);
            KvSmartPtr<KvStream> stream(value.StreamOpenStream(kPDFStreamDecoded, 0), true);
            KvBuffer buffer;
            buffer.Open(kKvAccessReadWrite);
            PDFTools::ReadBounded(stream.Get(), buffer, PDFTools::kMaxSpectralDataBytes, "Spectral data");
            unsigned long size = 0;
            const void* bytes = buffer.GetBuffer(&size);
            KvString text;
            text.Set(bytes, static_cast<long>(size));
            fSpectralData.AddBack(text);
        }
    }
}

KvVector PDFInfo::CalcColorant(const KvString& name, unsigned long colorType, int sources, bool mustExist) const
{
    KvArray<PDFObj> candidates;
    if (sources & kColorantSpaces)
        for (int i = 0; i < fColorantSpaces.GetCount(); ++i)
            if (PDFTools::ColorSpace2InkColorSpace(fColorantSpaces[i]).HasInk(name)) candidates.AddBack(fColorantSpaces[i]);
    if (sources & kSeparationSpaces)
        for (int i = 0; i < fColorSpaces.GetCount(); ++i)
            if (ArrayFamily(fColorSpaces[i]) == PDFName(kPDFName_Separation) &&
                PDFTools::ColorSpace2InkColorSpace(fColorSpaces[i]).HasInk(name))
                candidates.AddBack(fColorSpaces[i]);
    if (sources & kDeviceNSpaces)
    {
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < fColorSpaces.GetCount(); ++i)
            {
                if (ArrayFamily(fColorSpaces[i]) != PDFName(kPDFName_DeviceN)) continue;
                const InkColorSpace inks = PDFTools::ColorSpace2InkColorSpace(fColorSpaces[i]);
                if ((pass == 1 || inks.GetDim() == 1) && inks.HasInk(name)) candidates.AddBack(fColorSpaces[i]);
            }
    }
    if (candidates.GetCount() == 0)
    {
        if (mustExist) throw KvError(9, "colorant not found", __FILE__, __LINE__);
        return KvVector();
    }
    PDFObj space = candidates[0];
    if (colorType != 0)
        for (int i = 0; i < candidates.GetCount(); ++i)
            if (PDFTools::Obj2ColorSpace(candidates[i].ArrayGet(2), 0) == colorType)
            {
                space = candidates[i];
                break;
            }
    const InkColorSpace inks = PDFTools::ColorSpace2InkColorSpace(space);
    const KvVector primary = GetPrimaryColor(inks.GetType(), inks.FindInk(name, false));
    KvSmartPtr<KvTrafoList> tint(PDFTools::GetTintTrafo(space), true);
    return tint->Transform(primary);
}
