/*
 * Turns name texts into shared char pointers, so that two equal names compare equal by address. A
 * text is looked for first in the process-wide tree, which holds the predefined names and whatever
 * is interned without a context; a text it lacks goes to the index of the given document context.
 * The first PDFString2Name call with a context enters the predefined names before anything is
 * looked up. The pointers lead into the buffers of the stored KvStringAndCode values, so a
 * context's names end with the context. One spin lock guards additions to the context indexes and
 * the table of names that hold a zero byte.
 */
#include "KvPDF/PDFNames.h"

#include "KvCore/KvError.h"
#include "KvData/KvTree.h"
#include "KvMath/KvEncryption.h"
#include "KvMath/KvRandom.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <map>
#include <unordered_map>
#include <vector>

int gNameCount = 0;
char* gNames[kPDFNameCount] = {};

namespace
{

typedef KvTree<KvStringAndCode> NameTree;

// Entry i is the text of slot i of ePDFName, so both lists must change together: entry 30,
// ColorSpace, belongs to kPDFName_ColorSpace = 30. A text inserted in the middle without its
// enumerator would shift every later name to the wrong slot.
const char* const kPredefined[kPDFNameCount] = {
    "obj",
    "Type",
    "trailer",
    "XRef",
    "xref",
    "f",
    "n",
    "Prev",
    "Catalog",
    "startxref",
    "endobj",
    "Root",
    "Info",
    "<<",
    ">>",
    "[",
    "]",
    "stream",
    "endstream",
    "Filter",
    "Length",
    "R",
    "ASCIIHexDecode",
    "FlateDecode",
    "DCTDecode",
    "XObject",
    "Subtype",
    "Image",
    "Page",
    "ImageMask",
    "ColorSpace",
    "JPXDecode",
    "Width",
    "Height",
    "BitsPerComponent",
    "DeviceGray",
    "DeviceRGB",
    "DeviceCMYK",
    "Lab",
    "Indexed",
    "ICCBased",
    "N",
    "Alternate",
    "DeviceN",
    "WhitePoint",
    "BlackPoint",
    "Range",
    "Contents",
    "k",
    "K",
    "rg",
    "UNUSED",
    "RG",
    "g",
    "G",
    "Pattern",
    "CS",
    "cs",
    "Resources",
    "SC",
    "sc",
    "SCN",
    "scn",
    "Form",
    "q",
    "Q",
    "BI",
    "ID",
    "EI",
    "W",
    "H",
    "BPC",
    "F",
    "CalRGB",
    "Separation",
    "CalGray",
    "Encrypt",
    "DecodeParms",
    "DP",
    "IM",
    "Predictor",
    "Colors",
    "Columns",
    "Decode",
    "D",
    "SMask",
    "ASCII85Decode",
    "Interpolate",
    "I",
    "RGB",
    "CMYK",
    "AHx",
    "A85",
    "LZWDecode",
    "LZW",
    "Fl",
    "RunLengthDecode",
    "RL",
    "CCITTFaxDecode",
    "CCF",
    "DCT",
    "Parent",
    "EarlyChange",
    "Size",
    "Index",
    "ObjStm",
    "First",
    "sh",
    "PatternType",
    "PaintType",
    "ShadingType",
    "Shading",
    "FunctionType",
    "Domain",
    "Encode",
    "BitsPerSample",
    "C0",
    "C1",
    "Functions",
    "Bounds",
    "{",
    "}",
    "abs",
    "add",
    "atan",
    "ceiling",
    "cos",
    "cvi",
    "cvr",
    "div",
    "exp",
    "floor",
    "idiv",
    "ln",
    "log",
    "mod",
    "mul",
    "neg",
    "round",
    "sin",
    "sqrt",
    "sub",
    "truncate",
    "and",
    "bitshift",
    "eq",
    "false",
    "ge",
    "gt",
    "le",
    "lt",
    "ne",
    "not",
    "or",
    "true",
    "xor",
    "if",
    "ifelse",
    "copy",
    "dup",
    "exch",
    "index",
    "pop",
    "roll",
    "Background",
    "Coords",
    "Function",
    "DefaultCMYK",
    "DefaultRGB",
    "DefaultGray",
    "_KV_VALUES",
    "BitsPerCoordinate",
    "BitsPerFlag",
    "VerticesPerRow",
    "FFilter",
    "FDecodeParms",
    "Pages",
    "Kids",
    "V",
    "Identity",
    "StrF",
    "StmF",
    "CF",
    "None",
    "V2",
    "AESV2",
    "CFM",
    "MediaBox",
    "EncryptMetadata",
    "Metadata",
    "Intent",
    "ri",
    "Perceptual",
    "RelativeColorimetric",
    "AbsoluteColorimetric",
    "Saturation",
    "Do",
    "0",
    "1",
    "2",
    "3",
    "cm",
    "Matrix",
    "BBox",
    "s",
    "S",
    "f*",
    "b",
    "B",
    "b*",
    "B*",
    "m",
    "l",
    "c",
    "v",
    "y",
    "re",
    "op",
    "OP",
    "OPM",
    "gs",
    "ExtGState",
    "_KV_MAP",
    "Cyan",
    "Magenta",
    "Yellow",
    "Black",
    "Tj",
    "TJ",
    "'",
    "\"",
    "Gamma",
    "Count",
    "Last",
    "UNUSED1",
    "Dest",
    "Title",
    "Outlines",
    "Next",
    "Properties",
    "OC",
    "BDC",
    "EMC",
    "Name",
    "Tr",
    "BMC",
    "All",
    "JPXEncode",
    "GTS_PDFXVersion",
    "GTS_PDFXConformance",
    "BX",
    "EX",
    "_KVOP",
    "Crypt",
    "Normal",
    "Compatible",
    "Multiply",
    "Screen",
    "Overlay",
    "Darken",
    "Lighten",
    "ColorDodge",
    "ColorBurn",
    "HardLight",
    "SoftLight",
    "Difference",
    "Exclusion",
    "Hue",
    "Color",
    "Luminosity",
    "BM",
    "Group",
    "Colorants",
    "NChannel",
    "_KV_DCTQUALITY",
    "Mask",
    "JBIG2Decode",
    "W*",
    "h",
    "CA",
    "ca",
    "_KV_PROCESSED",
    "MixingHints",
    "PrintingOrder",
    "Transparency",
    "BleedBox",
    "PieceInfo",
    "LastModified",
    "KvPDFTools",
    "Private",
    "_KV_PIXMAP",
    "_KV_PROCESSCOLORSPACE",
    "w",
    "J",
    "j",
    "M",
    "i",
    "Tc",
    "Tf",
    "TL",
    "Ts",
    "Tw",
    "Tz",
    "d",
    "Td",
    "BT",
    "ET",
    "TD",
    "Tm",
    "T*",
    "SA",
    "LW",
    "LC",
    "LJ",
    "ML",
    "RI",
    "ModDate",
    "CreationDate",
    "KvPreset",
    "Process",
};

NameTree* gPredefinedTree = nullptr;
bool gInitialized = false;
int gLockVariable = 0;
const bool gLockVariableKnown = (KvRegisterForkSpinLock(&gLockVariable, kKvForkRankLeaf), true);

// The text pointer of a node: the node's own buffer, which never moves.
char* NodeText(NameTree* node)
{
    return const_cast<char*>(node->GetValue().fText.c_str());
}

// Process-wide store: search, else add (no lock; see the header).
char* InternGlobal(const KvString& text)
{
    KvStringAndCode key(text, false);
    // The first text becomes the root, as the tree is built around a key. Keys with code 0 keep
    // this store ordered by text alone.
    if (gPredefinedTree == nullptr)
    {
        gPredefinedTree = new NameTree(key);
        return NodeText(gPredefinedTree);
    }
    return NodeText(gPredefinedTree->Insert(key, false));
}

// Searches without adding, so names read from a file do not grow the process-wide store.
char* FindGlobal(const KvString& text)
{
    if (gPredefinedTree == nullptr) return nullptr;
    KvStringAndCode key(text, false);
    NameTree* node = gPredefinedTree->FindNodeFast(key);
    return node != nullptr ? NodeText(node) : nullptr;
}

} // namespace

KvStringAndCode::KvStringAndCode() : fCode(0)
{
    KvAtomicAdd(&gNameCount, 1);
}

KvStringAndCode::KvStringAndCode(const KvString& text, bool withCode) : fText(text), fCode(0)
{
    KvAtomicAdd(&gNameCount, 1);
    if (withCode)
    {
        int h = static_cast<int>(KvEncryption::CalcHashCode(text));
        const KvRandom step(1);
        // Six random steps scatter the hash. A result of 0 becomes 1, since operator== lets a node
        // with code 0 match a key of whatever code.
        for (int i = 0; i < 6; ++i)
            h = step.Random(h);
        fCode = h == 0 ? 1 : h;
    }
}

KvStringAndCode::KvStringAndCode(const KvStringAndCode& other)
    : fText(other.fText), fCode(other.fCode)
{
    KvAtomicAdd(&gNameCount, 1);
}

KvStringAndCode& KvStringAndCode::operator=(const KvStringAndCode& other)
{
    fText = other.fText;
    fCode = other.fCode;
    return *this;
}

KvStringAndCode::~KvStringAndCode()
{
    KvAtomicAdd(&gNameCount, -1);
}

bool KvStringAndCode::operator==(const KvStringAndCode& key) const
{
    return (fCode == 0 || fCode == key.fCode) && fText == key.fText;
}

bool KvStringAndCode::operator<(const KvStringAndCode& node) const
{
    if (fCode != 0) return fCode < node.fCode || (fCode == node.fCode && fText < node.fText);
    return fText < node.fText;
}

// The keys of byText are views into the texts owned by names, so an element of names must stay as
// long as its key. The unique_ptr keeps each KvStringAndCode at one address while the vector
// grows.
struct PDFNameContext::Index
{
    std::map<std::string_view, KvStringAndCode*> byText; // ordered: the file picks the texts
    std::vector<std::unique_ptr<KvStringAndCode>> names;
    std::vector<const char*> withZero; // names of this context that hold a zero byte
};

namespace
{
// The lengths of the context names that hold a zero byte (their text does not end at
// its first zero), by text pointer; entries leave with their context.
KvNeverDestroyed<std::unordered_map<const char*, size_t>> gZeroNamesTable;
std::unordered_map<const char*, size_t>& gZeroNames = *gZeroNamesTable;
// Size of gZeroNames, kept as an atomic so that PDFNameLength can skip the lock while no such name
// exists.
std::atomic<int> gZeroNameCount{0};
} // namespace

PDFNameContext::PDFNameContext() : fRoot(nullptr), fIndex(new Index) {}

PDFNameContext::~PDFNameContext()
{
    if (fRoot != nullptr) fRoot->Delete();
    // The entries go before fIndex is deleted, because their keys are addresses inside its names.
    // A leftover entry could give its length to a later name whose text lands at the same address.
    if (!fIndex->withZero.empty())
    {
        const KvForkSpinLock lock(&gLockVariable, false);
        for (const char* name : fIndex->withZero)
            gZeroNames.erase(name);
        gZeroNameCount.store(static_cast<int>(gZeroNames.size()));
    }
    delete fIndex;
}

size_t PDFNameContext::GetNameCount() const
{
    return fIndex->names.size();
}

// A document name of the three bytes A, zero, B is in gZeroNames with length 3, where strlen would
// give 1. The lookup is by address, so a copy of the text is measured only to its first zero.
size_t PDFNameLength(const char* name)
{
    if (name == nullptr) return 0;
    if (gZeroNameCount.load() > 0)
    {
        const KvForkSpinLock lock(&gLockVariable, false);
        const auto at = gZeroNames.find(name);
        if (at != gZeroNames.end()) return at->second;
    }
    return std::strlen(name);
}

const char* PDFPredefinedText(int i)
{
    return i >= 0 && i < kPDFNameCount ? kPredefined[i] : nullptr;
}

// Fills only the slots that are still null, so names already entered by PDFName keep their
// pointers. The null context sends each text to InternGlobal, which takes no lock; PDFString2Name
// relies on this, as it calls here with gLockVariable held.
void PDFInitNames()
{
    for (int i = 0; i < kPDFNameCount; ++i)
        if (gNames[i] == nullptr) gNames[i] = PDFString2Name(KvString(kPredefined[i]), nullptr);
    for (int i = 0; i < kPDFNameCount; ++i)
        if (gNames[i] == nullptr) throw KvError(42, "PDF names", __FILE__, __LINE__);
}

char* PDFString2Name(const KvString& text, PDFNameContext* context)
{
    if (context == nullptr) return InternGlobal(text);

    if (!gInitialized)
    {
        const KvForkSpinLock lock(&gLockVariable, false);
        if (!gInitialized)
        {
            PDFInitNames();
            gInitialized = true;
        }
    }
    // The shared store is asked first, so Type read from a file gives the same pointer as
    // PDFName(kPDFName_Type), and comparing by pointer works whichever way a name came in.
    if (char* found = FindGlobal(text)) return found;

    const KvForkSpinLock lock(&gLockVariable, false);
    PDFNameContext::Index& index = *context->fIndex;
    // The view carries the length, so a text with a zero byte stays distinct from the part before
    // that byte.
    const std::string_view wanted(text.c_str(), static_cast<size_t>(text.length()));
    const auto found = index.byText.find(wanted);
    if (found != index.byText.end()) return const_cast<char*>(found->second->fText.c_str());
    index.names.push_back(std::make_unique<KvStringAndCode>(text, true));
    KvStringAndCode* added = index.names.back().get();
    // The key must view the stored copy, not the caller's text, which may be gone after the call.
    index.byText.emplace(std::string_view(added->fText.c_str(), static_cast<size_t>(added->fText.length())), added);
    if (std::memchr(added->fText.c_str(), 0, static_cast<size_t>(added->fText.length())) != nullptr)
    {
        // Recorded twice: in the context, so that its destructor can find the entries, and in the
        // shared table, so that PDFNameLength can find the length without knowing the context.
        index.withZero.push_back(added->fText.c_str());
        gZeroNames[added->fText.c_str()] = static_cast<size_t>(added->fText.length());
        gZeroNameCount.store(static_cast<int>(gZeroNames.size()));
    }
    return const_cast<char*>(added->fText.c_str());
}

// i must lie in 0 to kPDFNameCount - 1, as it indexes both tables directly. The slot is filled
// from the same store that PDFInitNames uses, so it gets the same pointer whichever comes first.
char* PDFName(int i)
{
    char*& slot = gNames[i];
    if (slot == nullptr) slot = PDFString2Name(KvString(kPredefined[i]), nullptr);
    return slot;
}

KvString PDFName2String(const char* name)
{
    return name != nullptr ? KvString(name) : KvString();
}

// The length is taken to the first zero byte and cut to leave room for the NUL: Type with dstLen 4
// copies Typ, and a null name gives an empty string.
char* PDFName2String(const char* name, char* dst, int dstLen)
{
    if (dst == nullptr || dstLen <= 0) return dst;
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    const size_t n = length < static_cast<size_t>(dstLen - 1) ? length : dstLen - 1;
    if (n > 0) std::memcpy(dst, name, n);
    dst[n] = 0;
    return dst;
}
