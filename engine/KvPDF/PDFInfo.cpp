#include "KvPDF/PDFInfo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvTrafoList.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFunctions.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFReaderTools.h"
#include "KvPDF/PDFStreams.h"
#include "KvTools/KvDebug.h"

namespace
{

// The analysis is timed on this global timer.
constexpr int kAnalyzeTimer = 40;
// What a spectral-data entry (a colorant name and a text, in arrays that grow by
// doubling) costs in memory, charged to the document as bytes moved.
constexpr long long kPairBytes = 160;
// What one value of a copied direct resource dictionary costs in memory (as a parsed value).
constexpr long long kCopiedValueBytes = 32;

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

// Values, names and object numbers the file chooses are kept in ordered containers: a
// look-up costs the same whatever keys the file picks (a fixed hash could be aimed at one
// bucket).
typedef std::map<std::pair<uint32_t, uint64_t>, int> IdentityIndex;

std::pair<uint32_t, uint64_t> IdentityOf(const PDFObj& v)
{
    return {v.IdentityHeader(), v.IdentityValue()};
}

// An ink name as the loose comparison of ink names sees it: trailing blanks, tabs, line
// ends and zero bytes dropped, ASCII lower case, underscore as blank.
std::string InkKey(const KvString& name)
{
    long n = name.length();
    while (n > 0)
    {
        const char c = name[n - 1];
        if (c != 0 && c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
        --n;
    }
    std::string key(name.c_str(), static_cast<size_t>(n));
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '_') c = ' ';
    }
    return key;
}

// The text of a name, its bytes charged to the document as they are copied.
KvString NameText(PDFDoc* doc, const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    doc->Charge(PDFBudget::kBytes, static_cast<long long>(length) + 1);
    return name != nullptr ? KvString(name, static_cast<long>(length)) : KvString();
}

// Ink names gathered in an array that grows geometrically, handed to the ink list when
// the gathering ends, also by an error (the analysis keeps what it gathered).
class InkGatherer
{
public:
    explicit InkGatherer(InkColorSpace& target) : fTarget(target), fNames(target.GetInkNames())
    {
        fNames.SetGrowth(0, 1 << 30);
    }
    ~InkGatherer() { fTarget.SetInkNames(fNames); }
    InkGatherer(const InkGatherer&) = delete;
    InkGatherer& operator=(const InkGatherer&) = delete;
    void Add(const KvString& name) { fNames.AddBack(name); }

private:
    InkColorSpace& fTarget;
    KvArray<KvString> fNames;
};

bool SameBytes(const KvString& a, const char* b)
{
    return std::strcmp(a.c_str(), b) == 0 && a.length() == static_cast<long>(std::strlen(b));
}

} // namespace

struct PDFInfo::Index
{
    // Per list: each value's first position.
    std::unordered_map<const KvArray<PDFObj>*, IdentityIndex> positions;
    // Colorant lookup, built on first use: per ink key, the positions of the colorant
    // spaces, Separation spaces, single-ink and all DeviceN spaces that carry it.
    bool colorantsBuilt = false;
    std::map<std::string, std::vector<int>> colorantSpaces, separations, singleDeviceN, deviceN;
    // The space chosen per ink key, sources and colour type (null: no candidate): every
    // name of one key has the same candidates, which are looked through once.
    std::map<std::string, PDFObj> chosen;
    // Resource dictionaries walked (as found, before a direct one is copied), and the
    // resources a Pages node passes down to its pages.
    std::set<std::pair<uint32_t, uint64_t>> walkedResources;
    std::map<std::pair<uint32_t, uint64_t>, PDFObj> inherited;
    // Spectral data streams already read, with their text.
    std::map<std::pair<uint32_t, uint64_t>, KvString> spectral;
    // The colour types of the alternate spaces the colorant lookup reads: a chain that
    // many inks share is walked once (and charged at every use).
    PDFTools::ColorTypeMemo colorTypes;
};

PDFInfo::PDFInfo() : fIndex(new Index), fFunctions(new PDFFunctionCache)
{
    // Lists grow by doubling: a document with many pages or images costs linear time.
    for (KvArray<PDFObj>* list : {&fPages, &fForms, &fImages, &fShadings, &fResources, &fColorSpaces,
                                  &fColorantSpaces, &fGStates, &fGroups, &fGroupColorSpaces})
        list->SetGrowth(0, 1 << 30);
    fSourceFlags.SetGrowth(0, 1 << 30);
    fSpectralData.SetGrowth(0, 1 << 30);
}

long long PDFInfo::GetAlternatesWalked() const
{
    return fIndex->colorTypes.GetLevelsWalked();
}

PDFInfo::~PDFInfo()
{
    delete fFunctions;
    delete fIndex;
}

void PDFInfo::Charge(int kind, long long amount) const
{
    fDoc.Get()->Charge(static_cast<PDFBudget::eKind>(kind), amount);
}

// The resource dictionary of a page: its own, or the nearest one up its Parent chain.
// What a Pages node passes down is remembered, so pages sharing ancestors walk the chain
// once between them; every link followed is charged to the document.
PDFObj PDFInfo::InheritedResources(const PDFObj& page)
{
    std::vector<std::pair<uint32_t, uint64_t>> path;
    std::set<std::pair<uint32_t, uint64_t>> visited;
    PDFObj current = page;
    PDFObj resources;
    while (!current.IsNull())
    {
        const auto id = IdentityOf(current);
        const auto known = fIndex->inherited.find(id);
        if (known != fIndex->inherited.end())
        {
            resources = known->second;
            break;
        }
        if (!visited.insert(id).second) break;
        Charge(PDFBudget::kPagesWalked, 1);
        path.push_back(id);
        resources = current.DictGet(PDFName(kPDFName_Resources));
        if (resources.GetType() == PDFObj::kDict) break;
        current = current.DictGet(PDFName(kPDFName_Parent));
    }
    for (size_t i = 1; i < path.size(); ++i)
        fIndex->inherited.emplace(path[i], resources);
    return resources;
}

int PDFInfo::Find(const KvArray<PDFObj>& list, const PDFObj& value) const
{
    const auto l = fIndex->positions.find(&list);
    if (l == fIndex->positions.end()) return -1;
    const auto at = l->second.find(IdentityOf(value));
    return at == l->second.end() ? -1 : at->second;
}

void PDFInfo::Append(KvArray<PDFObj>& list, const PDFObj& value)
{
    list.AddBack(value);
    fIndex->positions[&list].emplace(IdentityOf(value), list.GetCount() - 1);
}

bool PDFInfo::AddOnce(KvArray<PDFObj>& list, const PDFObj& value)
{
    if (Find(list, value) != -1) return false;
    Append(list, value);
    return true;
}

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
    if (group.IsNull() || Find(fGroups, group) != -1) return;
    Append(fGroups, group);
    AddTransparencyColorSpace(group.DictGet(PDFName(kPDFName_CS)));
}

void PDFInfo::AddTransparencyColorSpace(const PDFObj& space)
{
    if (space.IsNull()) return;
    AddOnce(fGroupColorSpaces, space);
}

// Adds a resource dictionary to the resource list: an indirect one as its reference, a
// direct one as a copy, whose every value and string byte is charged as bytes moved
// before it is made.
void PDFInfo::AddResources(const PDFObj& resources)
{
    if (resources.GetRawType() == PDFObj::kRef)
    {
        Append(fResources, resources);
        return;
    }
    ChargeDirectCopy(resources);
    Append(fResources, resources.Copy(false, false));
}

// Charges what a copy of a direct value costs (references are kept, not followed): every
// value and the bytes of every string. The values of an array or a dictionary are charged
// before they are visited, so a copy past the limit ends before the walk grows.
void PDFInfo::ChargeDirectCopy(const PDFObj& value) const
{
    Charge(PDFBudget::kBytes, kCopiedValueBytes);
    std::vector<PDFObj> pending{value};
    while (!pending.empty())
    {
        const PDFObj v = pending.back();
        pending.pop_back();
        switch (v.GetRawType())
        {
        case PDFObj::kArray:
            Charge(PDFBudget::kBytes, kCopiedValueBytes * v.ArrayGetLength());
            for (int i = 0; i < v.ArrayGetLength(); ++i) pending.push_back(v.ArrayGet(i));
            break;
        case PDFObj::kDict:
            Charge(PDFBudget::kBytes, kCopiedValueBytes * v.DictGetLength());
            for (int i = 0; v.DictIndexIsValid(i); ++i) pending.push_back(v.DictGetValue(i));
            break;
        case PDFObj::kString: Charge(PDFBudget::kBytes, v.StringGetLength()); break;
        default: break;
        }
    }
}

void PDFInfo::CollectXObjects(const PDFObj& node)
{
    PDFObj resources;
    if (HasName(node.DictGet(PDFName(kPDFName_Type)), PDFName(kPDFName_Page)))
        resources = InheritedResources(node);
    else
        resources = node.DictGet(PDFName(kPDFName_Resources));
    // A resource dictionary is walked once, also a direct one that many pages inherit
    // (the list keeps a copy of it, so the one found is remembered as well).
    if (resources.IsNull() || Find(fResources, resources) != -1) return;
    if (!fIndex->walkedResources.insert(IdentityOf(resources)).second) return;
    AddResources(resources);

    const PDFObj xobjects = resources.DictGet(PDFName(kPDFName_XObject));
    if (IsKind(xobjects, PDFObj::kDict))
        for (int i = 0; xobjects.DictIndexIsValid(i); ++i)
        {
            Charge(PDFBudget::kResourcesWalked, 1);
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
        {
            Charge(PDFBudget::kResourcesWalked, 1);
            AddOnce(fShadings, shadings.DictGetValue(i));
        }

    const PDFObj patterns = resources.DictGet(PDFName(kPDFName_Pattern));
    if (IsKind(patterns, PDFObj::kDict))
        for (int i = 0; patterns.DictIndexIsValid(i); ++i)
        {
            Charge(PDFBudget::kResourcesWalked, 1);
            const PDFObj pattern = patterns.DictGetValue(i);
            const PDFObj patternType = pattern.DictGet(PDFName(kPDFName_PatternType));
            if (IsIntValue(patternType, 1) && IsIntValue(pattern.DictGet(PDFName(kPDFName_PaintType)), 1))
            {
                // A coloured tiling pattern: its resources count, its content is not walked.
                // Many patterns may share one resource dictionary (a direct one is kept as a
                // copy, so the one found is remembered as on the page and form path).
                const PDFObj patternResources = pattern.DictGet(PDFName(kPDFName_Resources));
                if (IsKind(patternResources, PDFObj::kDict) && Find(fResources, patternResources) == -1 &&
                    fIndex->walkedResources.insert(IdentityOf(patternResources)).second)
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
        {
            Charge(PDFBudget::kResourcesWalked, 1);
            AddGS(states.DictGetValue(i));
        }
}

void PDFInfo::AddForm(const PDFObj& form)
{
    if (form.IsNull() || Find(fForms, form) != -1) return;
    Append(fForms, form);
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
        // Each image is listed once, however many resource dictionaries name it.
        if (!AddOnce(fImages, current)) return;
        const PDFObj mask = current.DictGet(PDFName(kPDFName_SMask));
        if (!IsKind(mask, PDFObj::kStream) || !HasName(mask.DictGet(PDFName(kPDFName_Subtype)), PDFName(kPDFName_Image)))
            return;
        if (Find(fImages, mask) != -1) return;
        current = mask;
    }
}

void PDFInfo::AddGS(const PDFObj& state)
{
    if (state.IsNull() || Find(fGStates, state) != -1) return;
    Append(fGStates, state);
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
    const int at = Find(fColorSpaces, space);
    if (at != -1)
    {
        fSourceFlags[at] |= flags;
        return;
    }
    Append(fColorSpaces, space);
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
            Charge(PDFBudget::kResourcesWalked, 1);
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
    // The spaces a space is made of are listed too, however deep they nest: the base of an
    // Indexed space and the alternate of an ICCBased one (a Separation may stand there for
    // a profile of one channel). Each is listed once, so a loop of spaces ends.
    for (int i = 0; i < fColorSpaces.GetCount(); ++i)
    {
        const PDFObj space = fColorSpaces[i];
        const char* family = ArrayFamily(space);
        if (family == PDFName(kPDFName_Indexed) && space.ArrayGetLength() > 1)
        {
            const PDFObj base = space.ArrayGet(1);
            const PDFObj stripped = PDFTools::StripCSArray(base);
            const char* baseFamily =
                stripped.GetType() == PDFObj::kName ? stripped.GetName() : ArrayFamily(stripped);
            if (baseFamily == PDFName(kPDFName_Indexed) || baseFamily == PDFName(kPDFName_Pattern))
                throw KvError(
                    19,
                    KvString::printf("PDF Indexed colour space: its base is %s space; "
                                     "the base of an Indexed space may be neither Indexed "
                                     "nor Pattern",
                                     baseFamily == PDFName(kPDFName_Indexed) ? "an Indexed"
                                                                             : "a Pattern")
                        .c_str(),
                    __FILE__, __LINE__);
            RecordColorSpace(base, fSourceFlags[i] | kSourceIndexedBase);
        }
        else if (family == PDFName(kPDFName_ICCBased) && space.ArrayGetLength() > 1)
        {
            const PDFObj alternate = space.ArrayGet(1).DictGet(PDFName(kPDFName_Alternate));
            if (!alternate.IsNull())
            {
                // Read as the ICCBased space is (charged per level walked): its /N, /Range
                // and alternate checked.
                PDFTools::Obj2ColorSpace(space, 0, &fIndex->colorTypes);
                RecordColorSpace(alternate, fSourceFlags[i]);
            }
        }
    }
}

void PDFInfo::CollectSpotColors()
{
    static const char* const kProcess[] = {"None", "Cyan", "Magenta", "Yellow", "Black", "All"};
    KvArray<KvString> spots;
    spots.SetGrowth(0, 1 << 30);
    std::set<std::string> seen;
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
            if (!skip && !seen.insert(std::string(name.c_str(), static_cast<size_t>(name.length()))).second) skip = true;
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
    fIndex->positions.erase(&fColorantSpaces);
    fIndex->colorantsBuilt = false;
    std::set<std::pair<uint32_t, uint64_t>> sharedColorants;
    for (int i = 0; i < fColorSpaces.GetCount(); ++i)
    {
        const PDFObj& space = fColorSpaces[i];
        if (ArrayFamily(space) != PDFName(kPDFName_DeviceN) || space.ArrayGetLength() <= 4)
            continue;
        const PDFObj attributes = space.ArrayGet(4);
        if (attributes.IsNull()) continue;
        if (!IsKind(attributes, PDFObj::kDict))
            throw KvError(19, "PDF DeviceN colour space: its /Attributes is not a dictionary",
                          __FILE__, __LINE__);
        const PDFObj colorants = attributes.DictGet(PDFName(kPDFName_Colorants));
        if (colorants.IsNull()) continue;
        if (!IsKind(colorants, PDFObj::kDict))
            throw KvError(19,
                          "PDF DeviceN colour space: its /Attributes /Colorants is not a "
                          "dictionary",
                          __FILE__, __LINE__);
        // A Colorants dictionary shared by many spaces adds nothing the second time.
        if (!sharedColorants.insert(IdentityOf(colorants)).second) continue;
        for (int k = 0; colorants.DictIndexIsValid(k); ++k)
        {
            Charge(PDFBudget::kResourcesWalked, 1);
            AddOnce(fColorantSpaces, colorants.DictGetValue(k));
        }
    }
}

void PDFInfo::CalcPrintingOrder()
{
    fPrintingOrder = InkColorSpace();
    // The names of the order so far, as ink names compare.
    std::set<std::string> ordered;
    const PDFObj intents = fDoc.Get()->GetRoot().DictGet(Name("OutputIntents"));
    if (IsKind(intents, PDFObj::kArray))
    {
        InkGatherer gathered(fPrintingOrder);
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
            const int length = order.ArrayGetLength();
            Charge(PDFBudget::kNamesMerged, length);
            for (int k = 0; k < length; ++k)
            {
                const KvString name = NameText(fDoc.Get(), order.ArrayGet(k).GetName());
                if (ordered.insert(InkKey(name)).second) gathered.Add(name);
            }
        }
    }
    if (fPrintingOrder.GetDim() >= fSpotColors.GetDim()) return;

    // One partial order per PrintingOrder array: spaces sharing one add nothing more.
    KvArray<InkColorSpace> partial;
    partial.SetGrowth(0, 1 << 30);
    std::set<std::pair<uint32_t, uint64_t>> orders;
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
        if (!orders.insert(IdentityOf(order)).second) continue;
        KvArray<KvString> names;
        names.SetGrowth(0, 1 << 30);
        const int length = order.ArrayGetLength();
        Charge(PDFBudget::kNamesMerged, length);
        for (int k = 0; k < length; ++k)
            names.AddBack(NameText(fDoc.Get(), order.ArrayGet(k).GetName()));
        partial.AddBack(InkColorSpace(names));
    }
    // Merges, intersections and look-ups go through hash sets of names built once; each is
    // charged by the names it handles and the bytes it hashes. The keys of all orders are
    // kept across the merges, so merging is linear in the names of the orders.
    const auto hashed = [this](const KvString& name) {
        Charge(PDFBudget::kBytes, static_cast<long long>(name.length()) + 1);
        return InkKey(name);
    };
    std::set<std::string> inAll;
    for (int p = 0; p < partial.GetCount(); ++p)
    {
        Charge(PDFBudget::kNamesMerged, partial[p].GetDim());
        for (int a = 0; a < partial[p].GetDim(); ++a)
            inAll.insert(hashed(partial[p].GetInkName(a)));
    }
    InkColorSpace remaining;
    std::set<std::string> spots;
    Charge(PDFBudget::kNamesMerged, fSpotColors.GetDim());
    for (int s = 0; s < fSpotColors.GetDim(); ++s)
    {
        const KvString name = fSpotColors.GetInkName(s);
        const std::string key = hashed(name);
        spots.insert(key);
        if (ordered.count(key) == 0 && inAll.count(key) != 0) remaining.AddInk(name);
    }
    for (int p = 0; p < partial.GetCount(); ++p)
    {
        Charge(PDFBudget::kNamesMerged, partial[p].GetDim());
        KvArray<KvString> kept;
        kept.SetGrowth(0, 1 << 30);
        for (int a = 0; a < partial[p].GetDim(); ++a)
        {
            const KvString name = partial[p].GetInkName(a);
            if (spots.count(hashed(name)) != 0) kept.AddBack(name);
        }
        partial[p].SetInkNames(kept);
    }
    for (int p = 0; p < partial.GetCount(); ++p)
    {
        Charge(PDFBudget::kNamesMerged, partial[p].GetDim() + remaining.GetDim());
        if (partial[p].Contains(remaining))
        {
            fPrintingOrder.Merge(partial[p]);
            return;
        }
    }
    // No order holds them all: the first name no order puts behind another goes next.
    // Each name becomes a number once (its key made and looked up in an ordered index,
    // charged by the bytes that costs), so the loop below compares numbers, not texts;
    // each look-up is charged by the length of the order searched.
    std::map<std::string, int> keyNumbers;
    const auto number = [&](const KvString& name) {
        const std::string key = hashed(name);
        long long depth = 1;
        for (size_t n = keyNumbers.size(); n > 0; n >>= 1)
            ++depth;
        Charge(PDFBudget::kBytes, (static_cast<long long>(key.size()) + 1) * depth);
        return keyNumbers.emplace(key, static_cast<int>(keyNumbers.size())).first->second;
    };
    std::vector<std::vector<int>> orderNumbers(static_cast<size_t>(partial.GetCount()));
    for (int p = 0; p < partial.GetCount(); ++p)
        for (int a = 0; a < partial[p].GetDim(); ++a)
            orderNumbers[p].push_back(number(partial[p].GetInkName(a)));
    std::vector<int> remainingNumbers;
    for (int r = 0; r < remaining.GetDim(); ++r)
        remainingNumbers.push_back(number(remaining.GetInkName(r)));
    const auto find = [](const std::vector<int>& order, int key) {
        const auto at = std::find(order.begin(), order.end(), key);
        return at == order.end() ? -1L : static_cast<long>(at - order.begin());
    };
    while (remaining.GetDim() > 0)
    {
        int chosen = 0;
        for (int r = 0; r < remaining.GetDim(); ++r)
        {
            bool first = true;
            for (size_t p = 0; p < orderNumbers.size() && first; ++p)
            {
                Charge(PDFBudget::kNamesMerged, static_cast<long long>(orderNumbers[p].size()) + 1);
                if (find(orderNumbers[p], remainingNumbers[r]) > 0) first = false;
            }
            if (first)
            {
                chosen = r;
                break;
            }
        }
        fPrintingOrder.AddInk(remaining.GetInkName(chosen));
        for (std::vector<int>& order : orderNumbers)
        {
            Charge(PDFBudget::kNamesMerged, static_cast<long long>(order.size()) + 1);
            const long at = find(order, remainingNumbers[chosen]);
            if (at >= 0) order.erase(order.begin() + at);
        }
        Charge(PDFBudget::kNamesMerged, remaining.GetDim()); // the names moved by the removal
        remaining.RemoveInk(chosen);
        remainingNumbers.erase(remainingNumbers.begin() + chosen);
    }
}

void PDFInfo::CollectSpectralData()
{
    const PDFObj intents = fDoc.Get()->GetRoot().DictGet(Name("OutputIntents"));
    if (intents.IsNull()) return;
    InkGatherer colorants(fSpectralColorants);
    const int n = intents.ArrayGetLength();
    for (int i = 0; i < n; ++i)
    {
        const PDFObj data = intents.ArrayGet(i).DictGet(Name("SpectralData"));
        if (data.IsNull()) continue;
        // Every (intent, key) pair adds an entry: an intent listed many times costs its
        // keys each time, and each pair is charged.
        for (int k = 0; data.DictIndexIsValid(k); ++k)
        {
            Charge(PDFBudget::kNamesMerged, 1);
            Charge(PDFBudget::kBytes, kPairBytes);
            colorants.Add(NameText(fDoc.Get(), data.DictGetKey(k)));
            const PDFObj value = data.DictGetValue(k);
            value.CheckType(PDFObj::kStream);
            // A stream listed under many keys is decoded once.
            const auto known = fIndex->spectral.find(IdentityOf(value));
            if (known != fIndex->spectral.end())
            {
                fSpectralData.AddBack(known->second);
                continue;
            }
            KvSmartPtr<KvStream> stream(value.StreamOpenStream(kPDFStreamDecoded, 0), true);
            KvBuffer buffer;
            buffer.Open(kKvAccessReadWrite);
            PDFTools::ReadBounded(stream.Get(), buffer, PDFTools::kMaxSpectralDataBytes, "Spectral data");
            unsigned long size = 0;
            const void* bytes = buffer.GetBuffer(&size);
            KvString text;
            text.Set(bytes, static_cast<long>(size));
            fSpectralData.AddBack(text);
            fIndex->spectral.emplace(IdentityOf(value), text);
        }
    }
}

KvVector PDFInfo::CalcColorant(const KvString& name, unsigned long colorType, int sources, bool mustExist) const
{
    Index& index = *fIndex;
    if (!index.colorantsBuilt)
    {
        // Each space's ink names once, each name once per space (a space that names an
        // ink twice is still one candidate).
        const auto record = [](std::map<std::string, std::vector<int>>& map, const InkColorSpace& inks,
                               int at) {
            for (int k = 0; k < inks.GetDim(); ++k)
            {
                std::vector<int>& list = map[InkKey(inks.GetInkName(k))];
                if (list.empty() || list.back() != at) list.push_back(at);
            }
        };
        index.colorantSpaces.clear();
        index.separations.clear();
        index.singleDeviceN.clear();
        index.deviceN.clear();
        for (int i = 0; i < fColorantSpaces.GetCount(); ++i)
            record(index.colorantSpaces, PDFTools::ColorSpace2InkColorSpace(fColorantSpaces[i]), i);
        for (int i = 0; i < fColorSpaces.GetCount(); ++i)
        {
            const char* family = ArrayFamily(fColorSpaces[i]);
            if (family == PDFName(kPDFName_Separation))
                record(index.separations, PDFTools::ColorSpace2InkColorSpace(fColorSpaces[i]), i);
            else if (family == PDFName(kPDFName_DeviceN))
            {
                const InkColorSpace inks = PDFTools::ColorSpace2InkColorSpace(fColorSpaces[i]);
                if (inks.GetDim() == 1) record(index.singleDeviceN, inks, i);
                record(index.deviceN, inks, i);
            }
        }
        index.colorantsBuilt = true;
    }
    const std::string key = InkKey(name);
    // Names that differ only as the loose match sees them (case, '_' for blank, trailing
    // blanks) are distinct spot colours with the same candidates: the candidates of a key
    // are gathered and tested once, and every later name of that key is one look-up.
    const std::string choiceKey = key + KvString::printf("\n%d\n%lu", sources, colorType).c_str();
    PDFDoc* doc = fDoc.Get();
    const auto charge = [doc](PDFBudget::eKind kind, long long amount)
    {
        if (doc != nullptr) doc->Charge(kind, amount);
    };
    PDFObj space;
    const auto known = index.chosen.find(choiceKey);
    if (known != index.chosen.end())
        space = known->second;
    else
    {
        KvArray<PDFObj> candidates;
        candidates.SetGrowth(0, 1 << 30);
        const auto take = [&](const std::map<std::string, std::vector<int>>& map,
                              const KvArray<PDFObj>& list)
        {
            const auto found = map.find(key);
            if (found == map.end()) return;
            charge(PDFBudget::kBytes,
                   kCopiedValueBytes * static_cast<long long>(found->second.size()));
            for (int at : found->second)
                candidates.AddBack(list[at]);
        };
        if (sources & kColorantSpaces) take(index.colorantSpaces, fColorantSpaces);
        if (sources & kSeparationSpaces) take(index.separations, fColorSpaces);
        if (sources & kDeviceNSpaces)
        {
            take(index.singleDeviceN, fColorSpaces);
            take(index.deviceN, fColorSpaces);
        }
        if (candidates.GetCount() > 0) space = candidates[0];
        if (colorType != 0)
            for (int i = 0; i < candidates.GetCount(); ++i)
            {
                // Each candidate tested reads its alternate space.
                charge(PDFBudget::kResourcesWalked, 1);
                if (PDFTools::Obj2ColorSpace(candidates[i].ArrayGet(2), 0, &index.colorTypes) == colorType)
                {
                    space = candidates[i];
                    break;
                }
            }
        charge(PDFBudget::kBytes,
               PDFBudget::NameCopyBytes(static_cast<long long>(choiceKey.size())));
        index.chosen.emplace(choiceKey, space);
    }
    if (space.IsNull())
    {
        if (mustExist) throw KvError(9, "colorant not found", __FILE__, __LINE__);
        return KvVector();
    }
    const InkColorSpace inks = PDFTools::ColorSpace2InkColorSpace(space);
    // More colorants than any engine colour type holds: no colour to give.
    if (inks.GetDim() > KvColorType::kMaxNumberedDim)
        ThrowPDF(pdfErrInvalidContent, "Colour space with too many colorants");
    const KvVector primary = GetPrimaryColor(inks.GetType(), inks.FindInk(name, false));
    PDFFunctionCache::Use shared(*fFunctions);
    KvSmartPtr<KvTrafoList> tint(PDFTools::GetTintTrafo(space, &index.colorTypes), true);
    return tint->Transform(primary);
}
