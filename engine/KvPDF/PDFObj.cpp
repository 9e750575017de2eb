/*
 * Implements the PDF value, a small handle, and the counted objects behind strings, arrays,
 * dictionaries and streams. Numbers, booleans and names lie in the handle itself, while copies of
 * a complex value share one object, so a change made through one handle shows in the others. A
 * reference holds an object number and the document that resolves it. The dictionary, array,
 * string and stream accessors pass through GetResolved, which follows a reference and checks the
 * kind, and then work on the object while a handle keeps it alive. Dictionaries hold two parallel
 * arrays, ordered by key text and matched by key pointer.
 */
#include "KvPDF/PDFObj.h"

#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>

int PDFComplexObject::gCount = 0;
namespace
{
// Declared before PDFObj::Null so that it exists when the reference binds to it; the statics of
// one file are initialised in order.
const KvNeverDestroyed<PDFObj> gNullObject;
}
const PDFObj& PDFObj::Null = *gNullObject;

namespace
{

// Header layout: bits 0 to 15 hold the generation, 16 to 20 the kind, 21 the slash flag and 22 to
// 26 the precision. Setting one field must leave the bits of the others alone.
constexpr uint32_t kKindShift = 16; // GetRawType (PDFObj.h) reads the same field
constexpr uint32_t kKindMask = 0x1Fu << kKindShift;
constexpr uint32_t kSlashBit = 1u << 21;
constexpr uint32_t kPrecisionShift = 22;
constexpr uint32_t kPrecisionMask = 0x1Fu << kPrecisionShift;

// Needs the four complex kinds to be contiguous, from kString to kStream; the reference counting
// of the whole class hangs on this test.
bool IsComplexKind(int kind)
{
    return kind >= PDFObj::kString && kind <= PDFObj::kStream;
}

int PDFErrorOfKind(int kind)
{
    switch (kind)
    {
    case PDFObj::kNull: return pdfErrExpectedNull;
    case PDFObj::kInt:
    case PDFObj::kReal: return pdfErrExpectedNumber;
    case PDFObj::kBool: return pdfErrExpectedBoolean;
    case PDFObj::kName: return pdfErrExpectedName;
    case PDFObj::kString: return pdfErrExpectedString;
    case PDFObj::kDict: return pdfErrExpectedDict;
    case PDFObj::kArray: return pdfErrExpectedArray;
    case PDFObj::kStream: return pdfErrExpectedStream;
    default: return pdfErrInvalidObj;
    }
}

} // namespace

// ---- Value ---------------------------------------------------------------------------

PDFObj::PDFObj() : fHeader(0), fDoc(nullptr)
{
    fValue.raw = 0;
}

PDFObj::PDFObj(const PDFObj& other) : fHeader(other.fHeader), fDoc(other.fDoc), fValue(other.fValue)
{
    if (IsComplexKind(GetRawType()) && fValue.object != nullptr) fValue.object->NewRef();
}

PDFObj& PDFObj::operator=(const PDFObj& other)
{
    // The new object gains a reference before the old one is released, so assigning a value to
    // itself takes a count of 1 to 2 and back, not through 0.
    if (IsComplexKind(other.GetRawType()) && other.fValue.object != nullptr)
        other.fValue.object->NewRef();
    if (IsComplexKind(GetRawType()) && fValue.object != nullptr) fValue.object->Delete();
    fHeader = other.fHeader;
    fDoc = other.fDoc;
    fValue = other.fValue;
    return *this;
}

PDFObj::PDFObj(PDFObj&& other) noexcept
    : fHeader(other.fHeader), fDoc(other.fDoc), fValue(other.fValue)
{
    // The reference moves over without a change of the count; the emptied source is no longer of a
    // complex kind, so its destructor releases nothing.
    other.fHeader = 0;
    other.fDoc = nullptr;
    other.fValue.raw = 0;
}

PDFObj& PDFObj::operator=(PDFObj&& other) noexcept
{
    if (this == &other) return *this;
    PDFComplexObject* old = IsComplexKind(GetRawType()) ? fValue.object : nullptr;
    fHeader = other.fHeader;
    fDoc = other.fDoc;
    fValue = other.fValue;
    other.fHeader = 0;
    other.fDoc = nullptr;
    other.fValue.raw = 0;
    // Released once this value is whole again: a stream that goes away may reach back
    // into its document.
    if (old != nullptr) old->Delete();
    return *this;
}

PDFObj::~PDFObj()
{
    if (IsComplexKind(GetRawType()) && fValue.object != nullptr) fValue.object->Delete();
}

// Replaces the kind bits alone; the caller sets the matching payload. The factories rely on the
// payload being zero until then: if creating the object throws, the destructor meets a null
// pointer and releases nothing.
void PDFObj::SetKind(int kind)
{
    fHeader = (fHeader & ~kKindMask) | ((static_cast<uint32_t>(kind) & 0x1Fu) << kKindShift);
}

PDFComplexObject* PDFObj::GetComplex() const
{
    return IsComplexKind(GetRawType()) ? fValue.object : nullptr;
}

PDFObj PDFObj::NewNull()
{
    return Null;
}

PDFObj PDFObj::NewInteger(int value)
{
    PDFObj v;
    v.SetKind(kInt);
    v.fValue.i = value;
    return v;
}

PDFObj PDFObj::NewFloat(float value)
{
    PDFObj v;
    v.SetKind(kReal);
    v.fValue.f = value;
    return v;
}

PDFObj PDFObj::NewBoolean(bool value)
{
    PDFObj v;
    v.SetKind(kBool);
    v.fValue.b = value ? 1 : 0;
    return v;
}

// The pointer is kept, not the text, so name must be interned and outlive the value; IsName and
// PDFDict::Find compare it by address.
PDFObj PDFObj::NewName(char* name, bool slashName)
{
    if (name == nullptr) ThrowPDF(pdfErrBadParm, "pdfErrBadParm");
    PDFObj v;
    v.SetKind(kName);
    if (slashName) v.fHeader |= kSlashBit;
    v.fValue.name = name;
    return v;
}

PDFObj PDFObj::NewString(const KvArray<char>& bytes)
{
    PDFObj v;
    v.SetKind(kString);
    v.fValue.object = new PDFString(bytes);
    return v;
}

PDFObj PDFObj::NewArray(int growth)
{
    PDFObj v;
    v.SetKind(kArray);
    v.fValue.object = new PDFArray(growth);
    return v;
}

PDFObj PDFObj::NewDict(int unused)
{
    PDFObj v;
    v.SetKind(kDict);
    v.fValue.object = new PDFDict(unused);
    return v;
}

PDFObj PDFObj::NewStream(KvStream* source, bool adopt, long long offset, bool encoded,
                         const PDFObj& dict, const PDFObj& decryption, long sizeHint,
                         bool copyToMemory)
{
    PDFStream* stream = new PDFStream();
    try
    {
        stream->Init(source, adopt, offset, encoded, dict, decryption, sizeHint, copyToMemory);
    }
    catch (...)
    {
        stream->Delete();
        throw;
    }
    PDFObj v;
    v.SetKind(kStream);
    v.fValue.object = stream;
    return v;
}

// The generation is cut to 16 bits and read back signed: 65535 is stored as 0xFFFF, and
// GetGenerationNumber gives -1.
PDFObj PDFObj::NewReference(PDFDoc* doc, int objectNumber, int generation)
{
    PDFObj v;
    v.SetKind(kRef);
    v.fDoc = doc;
    v.fValue.i = objectNumber;
    v.fHeader = (v.fHeader & ~0xFFFFu) | (static_cast<uint32_t>(generation) & 0xFFFFu);
    return v;
}

int PDFObj::GetType() const
{
    if (GetRawType() == kRef) return Resolve().GetRawType();
    return GetRawType();
}

const char* PDFObj::TypeName(int kind)
{
    static const char* const names[] = {"null",   "int",  "real",  "bool", "name", "string",
                                        "dict",   "array", "stream", "?",   "?",    "?",
                                        "?",      "?",    "?",     "ref"};
    return kind >= 0 && kind <= 15 ? names[kind] : "?";
}

bool PDFObj::IsNull() const
{
    return GetType() == kNull;
}

bool PDFObj::IsDefined() const
{
    if (GetRawType() != kRef) return true;
    return fDoc != nullptr && fDoc->IsDefined(fValue.i);
}

// Compares the address, so name must be an interned pointer such as PDFName(kPDFName_Type). Like
// IsBoolean and IsInt, it does not follow references: a reference to a matching name gives false.
bool PDFObj::IsName(const char* name) const
{
    return GetRawType() == kName && fValue.name == name;
}

bool PDFObj::IsBoolean(bool b) const
{
    return GetRawType() == kBool && (fValue.b != 0) == b;
}

bool PDFObj::IsInt(int i) const
{
    return GetRawType() == kInt && fValue.i == i;
}

void PDFObj::CheckType(int kind) const
{
    if (GetType() != kind) ThrowTypeCheck(kind);
}

void PDFObj::ThrowTypeCheck(int expected) const
{
    char text[96];
    std::snprintf(text, sizeof text, "expected %s, not %s", TypeName(expected), TypeName(GetType()));
    ThrowPDF(PDFErrorOfKind(expected), text);
}

int PDFObj::GetInt() const
{
    PDFObj v = *this;
    while (v.GetRawType() == kRef)
        v = v.Resolve();
    if (v.GetRawType() == kInt) return v.fValue.i;
    if (v.GetRawType() == kReal)
    {
        // One half is added and the cast then drops the fraction: 2.4 becomes 2.9 and gives 2, 2.5
        // becomes 3.0 and gives 3. A NaN fails the first comparison below and gives 0.
        const double d = static_cast<double>(v.fValue.f) + 0.5;
        // Out of range values saturate instead of overflowing the conversion.
        if (!(d > -2147483648.0)) return d != d ? 0 : INT32_MIN;
        if (d >= 2147483648.0) return INT32_MAX;
        return static_cast<int>(d);
    }
    ThrowPDF(pdfErrExpectedNumber, "pdfErrExpectedNumber");
}

double PDFObj::GetFloat() const
{
    PDFObj v = *this;
    while (v.GetRawType() == kRef)
        v = v.Resolve();
    if (v.GetRawType() == kReal) return v.fValue.f;
    if (v.GetRawType() == kInt) return v.fValue.i;
    ThrowPDF(pdfErrExpectedNumber, "pdfErrExpectedNumber");
}

bool PDFObj::GetBool() const
{
    PDFObj v = *this;
    while (v.GetRawType() == kRef)
        v = v.Resolve();
    if (v.GetRawType() == kBool) return v.fValue.b != 0;
    ThrowPDF(pdfErrExpectedBoolean, "pdfErrExpectedBoolean");
}

char* PDFObj::GetName() const
{
    PDFObj v = *this;
    while (v.GetRawType() == kRef)
        v = v.Resolve();
    if (v.GetRawType() == kName) return v.fValue.name;
    ThrowPDF(pdfErrExpectedName, "pdfErrExpectedName");
}

void PDFObj::SetInt(int value)
{
    if (GetRawType() != kInt) ThrowPDF(pdfErrExpectedNumber, "pdfErrExpectedNumber");
    fValue.i = value;
}

void PDFObj::SetFloat(float value)
{
    if (GetRawType() != kReal) ThrowPDF(pdfErrExpectedNumber, "pdfErrExpectedNumber");
    // A NaN always differs.
    if (!(value == fValue.f))
    {
        fValue.f = value;
        fHeader &= ~kPrecisionMask;
    }
}

bool PDFObj::IsSlashName() const
{
    return GetRawType() == kName && (fHeader & kSlashBit) != 0;
}

// The field holds the digits plus one, so that 0 can mean not recorded, which gives -1. Three
// digits are stored as 4 and read back as 3. The five bits are read as signed, so 14 is the
// largest count that survives: 15 would be stored as 16, which reads as -16 and gives -1.
int PDFObj::GetPrecision() const
{
    if (GetRawType() != kReal) return -1;
    int field = static_cast<int>((fHeader & kPrecisionMask) >> kPrecisionShift);
    if (field >= 16) field -= 32;
    return field <= 0 ? -1 : field - 1;
}

void PDFObj::SetPrecision(int fractionDigits)
{
    const uint32_t field = static_cast<uint32_t>(fractionDigits + 1) & 0x1Fu;
    fHeader = (fHeader & ~kPrecisionMask) | (field << kPrecisionShift);
}

int PDFObj::GetObjectNumber() const
{
    if (GetRawType() != kRef) ThrowPDF(pdfErrInvalidObj, "pdfErrInvalidObj");
    return fValue.i;
}

int PDFObj::GetGenerationNumber() const
{
    if (GetRawType() != kRef) ThrowPDF(pdfErrInvalidObj, "pdfErrInvalidObj");
    return static_cast<int16_t>(fHeader & 0xFFFFu);
}

void PDFObj::SetObjectNumber(int number)
{
    if (GetRawType() != kRef) ThrowPDF(pdfErrInvalidObj, "pdfErrInvalidObj");
    fValue.i = number;
}

void PDFObj::SetGenerationNumber(int generation)
{
    if (GetRawType() != kRef) ThrowPDF(pdfErrInvalidObj, "pdfErrInvalidObj");
    fHeader = (fHeader & ~0xFFFFu) | (static_cast<uint32_t>(generation) & 0xFFFFu);
}

PDFDoc* PDFObj::GetDoc(bool mustHave) const
{
    if (fDoc == nullptr && mustHave) throw KvError(20, "PDF value without document", __FILE__, __LINE__);
    return fDoc;
}

// Takes one step through the document; a direct value gives a copy of the handle. GetInt,
// GetFloat, GetBool and GetName loop on it until they reach a direct value.
PDFObj PDFObj::Resolve() const
{
    if (GetRawType() != kRef) return *this;
    if (fDoc == nullptr) throw KvError(20, "PDF reference without document", __FILE__, __LINE__);
    return fDoc->Resolve(fValue.i);
}

PDFObj PDFObj::GetResolved(int expected) const
{
    PDFObj v = GetRawType() == kRef ? Resolve() : *this;
    if (v.GetRawType() != expected)
    {
        // A stream stands in for a dictionary where one is asked for, so the Dict methods also
        // work on streams. fDict may itself be a reference, hence the second GetResolved.
        if (expected == kDict && v.GetRawType() == kStream && v.fValue.object != nullptr)
            return static_cast<PDFStream*>(v.fValue.object)->fDict.GetResolved(kDict);
        v.ThrowTypeCheck(expected);
    }
    return v;
}

// ---- Dictionaries ---------------------------------------------------------------------

PDFObj PDFObj::DictGet(const char* key) const
{
    // d holds the dictionary for the length of the call. The result may itself be a PDF reference,
    // which is left unresolved; a missing key gives PDFObj::Null.
    PDFObj d = GetResolved(kDict);
    return static_cast<PDFDict*>(d.fValue.object)->Get(key);
}

bool PDFObj::DictKnown(const char* key) const
{
    PDFObj d = GetResolved(kDict);
    return static_cast<PDFDict*>(d.fValue.object)->Known(key);
}

int PDFObj::DictGetLength() const
{
    PDFObj d = GetResolved(kDict);
    return static_cast<PDFDict*>(d.fValue.object)->GetLength();
}

// Changes the shared dictionary, also when it is reached through a reference or a stream. A value
// of kind null removes the key. The modified mark is not touched here; SetModified sets it.
void PDFObj::DictPut(char* key, const PDFObj& value)
{
    PDFObj d = GetResolved(kDict);
    static_cast<PDFDict*>(d.fValue.object)->Put(key, value);
}

void PDFObj::DictRemove(const char* key)
{
    PDFObj d = GetResolved(kDict);
    static_cast<PDFDict*>(d.fValue.object)->Remove(key);
}

bool PDFObj::DictIndexIsValid(int i) const
{
    PDFObj d = GetResolved(kDict);
    return static_cast<PDFDict*>(d.fValue.object)->IndexIsValid(i);
}

char* PDFObj::DictGetKey(int i) const
{
    PDFObj d = GetResolved(kDict);
    return static_cast<PDFDict*>(d.fValue.object)->GetKey(i);
}

PDFObj PDFObj::DictGetValue(int i) const
{
    PDFObj d = GetResolved(kDict);
    return static_cast<PDFDict*>(d.fValue.object)->GetValue(i);
}

// The default serves for a missing key and for a reference to null; a value that is not a number
// still throws.
int PDFObj::DictGetInt(const char* key, int dflt) const
{
    PDFObj v = DictGet(key);
    if (v.IsNull()) return dflt;
    return v.GetInt();
}

char* PDFObj::DictGetName(const char* key, char* dflt) const
{
    PDFObj v = DictGet(key);
    if (v.IsNull()) return dflt;
    return v.GetName();
}

// ---- Arrays ----------------------------------------------------------------------------

int PDFObj::ArrayGetLength() const
{
    CheckType(kArray);
    PDFObj a = GetResolved(kArray);
    return static_cast<PDFArray*>(a.fValue.object)->GetLength();
}

PDFObj PDFObj::ArrayGet(int i) const
{
    CheckType(kArray);
    PDFObj a = GetResolved(kArray);
    return static_cast<PDFArray*>(a.fValue.object)->Get(i);
}

void PDFObj::ArrayPut(int i, const PDFObj& value)
{
    PDFObj a = GetResolved(kArray);
    static_cast<PDFArray*>(a.fValue.object)->Put(i, value);
}

// ---- Strings -----------------------------------------------------------------------------

namespace
{
// The cast is unchecked, so resolved must have come from GetResolved(kString). The pointer is
// borrowed: callers use it within one statement, while the temporary handle lives, or keep the
// handle in a local.
PDFString* StringOf(const PDFObj& resolved)
{
    PDFComplexObject* object = resolved.GetComplex();
    if (object == nullptr) ThrowPDF(pdfErrBadParm, "pdfErrBadParm");
    return static_cast<PDFString*>(object);
}
} // namespace

int PDFObj::StringGetLength() const
{
    return StringOf(GetResolved(kString))->fBytes.GetCount();
}

KvArray<char> PDFObj::StringGet() const
{
    return StringOf(GetResolved(kString))->fBytes;
}

void PDFObj::StringSet(const KvArray<char>& bytes)
{
    StringOf(GetResolved(kString))->fBytes = bytes;
}

KvString PDFObj::GetText() const
{
    PDFObj s = GetResolved(kString);
    const KvArray<char>& bytes = StringOf(s)->fBytes;
    // A copy of a string the file chose: its document pays for the bytes.
    if (PDFDoc* doc = s.GetDoc(false))
        doc->Charge(PDFBudget::kBytes, PDFBudget::NameCopyBytes(bytes.GetCount()));
    return KvString(bytes.GetData(), bytes.GetCount());
}

char* PDFObj::GetText(char* dst, int dstLen) const
{
    // Resolved before dst is looked at, so a value that is not a string throws even with a null
    // dst. Ten bytes with dstLen 5 copy four and put the NUL at index 4.
    PDFObj s = GetResolved(kString);
    const KvArray<char>& bytes = StringOf(s)->fBytes;
    if (dst == nullptr || dstLen < 1) return dst;
    int n = bytes.GetCount();
    if (n > dstLen - 1) n = dstLen - 1;
    if (PDFDoc* doc = s.GetDoc(false)) doc->Charge(PDFBudget::kBytes, PDFBudget::NameCopyBytes(n));
    if (n > 0) std::memcpy(dst, bytes.GetData(), static_cast<size_t>(n));
    dst[n] = 0;
    return dst;
}

bool PDFObj::GetHexFlag() const
{
    return StringOf(GetResolved(kString))->GetHex();
}

void PDFObj::SetHexFlag(bool hex)
{
    StringOf(GetResolved(kString))->SetHex(hex);
}

// ---- Streams ----------------------------------------------------------------------------

namespace
{
PDFStream* StreamOf(const PDFObj& resolved)
{
    PDFComplexObject* object = resolved.GetComplex();
    if (object == nullptr) ThrowPDF(pdfErrBadParm, "pdfErrBadParm");
    return static_cast<PDFStream*>(object);
}
} // namespace

PDFObj PDFObj::StreamDict() const
{
    return StreamOf(GetResolved(kStream))->fDict;
}

KvStream* PDFObj::StreamOpenStream(PDFStreamOpenMode mode, PDFStreamOpenFlags flags) const
{
    PDFObj s = GetResolved(kStream);
    return StreamOf(s)->GetStream(mode, flags);
}

void PDFObj::StreamSetDecryptionParams(const PDFObj& ref)
{
    StreamOf(GetResolved(kStream))->SetDecryptionParams(ref);
}

void PDFObj::StreamWrite(KvStream* out, bool encode, PDFStreamOpenFlags flags) const
{
    PDFObj s = GetResolved(kStream);
    if (out == nullptr) ThrowPDF(pdfErrBadParm, "pdfErrBadParm");
    StreamOf(s)->WriteData(out, encode, flags);
}

// ---- Other -------------------------------------------------------------------------------

void PDFObj::SetModified(bool modified)
{
    // A complex value marks its object, a reference marks the numbered object in its document, and
    // a simple value has no place for a mark and is left alone.
    const int kind = GetRawType();
    if (IsComplexKind(kind))
    {
        if (fValue.object == nullptr) throw KvError(20, "PDF value without object", __FILE__, __LINE__);
        fValue.object->fModified = modified;
    }
    else if (kind == kRef)
    {
        GetDoc(true)->SetObjectModified(fValue.i);
    }
}

// References count as simple here and come back unresolved. A complex value needs a document,
// which does the copying; without one GetDoc throws error 20.
PDFObj PDFObj::Copy(bool followReferences, bool keepDirect) const
{
    if (!IsComplexKind(GetRawType())) return *this;
    return GetDoc(true)->CopyObject(*this, followReferences, keepDirect, false, true);
}

// ---- Complex objects -------------------------------------------------------------------------

PDFArray::PDFArray(int growth)
{
    ++gCount;
    fElements.SetGrowth(growth, 10000);
}

PDFArray::~PDFArray()
{
    --gCount;
}

// Writing past the end grows the array to i + 1 elements: index 5 in an array of two gives a
// length of six.
void PDFArray::Put(int i, const PDFObj& value)
{
    if (i < 0) throw KvError(7, "PDF array index", __FILE__, __LINE__);
    if (i >= fElements.GetCount())
    {
        PDFObj copy(value); // the value may be an element of this array
        fElements.ReSize(i + 1);
        fElements[i] = copy;
        return;
    }
    fElements[i] = value;
}

PDFObj PDFArray::Get(int i) const
{
    if (i < 0 || i >= fElements.GetCount()) return PDFObj::Null;
    return fElements[i];
}

PDFDict::PDFDict(int)
{
    ++gCount;
    fValues.SetGrowth(0, 10000);
    fKeys.SetGrowth(0, 10000);
}

PDFDict::~PDFDict()
{
    --gCount;
}

// Binary search in strcmp order with a match decided by pointer, so key must be the interned
// pointer. On a miss insertAt gets the place for the new key. With keys A and C, looking for B:
// the key at 0 is smaller, so lo becomes 1; the key at 1 is larger and lo is not below it, so
// insertAt is 1.
int PDFDict::Find(const char* key, int* insertAt) const
{
    const int count = fKeys.GetCount();
    int lo = 0;
    int hi = count - 1;
    if (count == 0)
    {
        if (insertAt) *insertAt = 0;
        return -1;
    }
    for (;;)
    {
        const int mid = (lo + hi) / 2;
        const char* at = fKeys[mid];
        if (at == key) return mid;
        if (std::strcmp(key, at) >= 0)
        {
            lo = mid + 1;
            if (mid >= hi)
            {
                if (insertAt) *insertAt = lo;
                return -1;
            }
        }
        else
        {
            if (lo >= mid)
            {
                if (insertAt) *insertAt = mid;
                return -1;
            }
            hi = mid - 1;
        }
    }
}

PDFObj PDFDict::Get(const char* key) const
{
    const int i = Find(key, nullptr);
    return i >= 0 ? fValues[i] : PDFObj::Null;
}

bool PDFDict::Known(const char* key) const
{
    return Find(key, nullptr) >= 0;
}

void PDFDict::Put(char* key, const PDFObj& value)
{
    // Tests the raw kind, so a direct null removes the entry while a reference to a null object is
    // stored.
    if (value.GetRawType() == PDFObj::kNull)
    {
        Remove(key);
        return;
    }
    int at = 0;
    const int i = Find(key, &at);
    if (i >= 0)
    {
        fValues[i] = value;
        return;
    }
    PDFObj copy(value);
    fValues.Insert(at, copy);
    try
    {
        fKeys.Insert(at, key);
    }
    catch (...)
    {
        // The two arrays must stay parallel, so when the key cannot be added its value is taken
        // out again.
        fValues.Remove(at);
        throw;
    }
}

// Replaces the whole contents with one sort, instead of a search and an insertion per key. A 1, B
// 2, A 3 sorts to A 1, A 3, B 2 and keeps A 3 and B 2; a final null for A would drop A. The values
// kept are moved out of entries, which is left reordered.
void PDFDict::SetEntries(std::vector<std::pair<char*, PDFObj>>& entries)
{
    // Equal keys stay in file order (stable), so the last of each run is the one put last.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const int c = std::strcmp(a.first, b.first);
        if (c != 0) return c < 0;
        // Different pointers can compare equal by strcmp when a name holds a zero byte; ordering
        // these by address keeps the entries of one key next to each other.
        return std::less<const char*>()(a.first, b.first);
    });
    // The first pass counts the entries that remain, so both arrays get their final size at once.
    // Its condition must stay the same as in the second pass, or at would not end at kept.
    int kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if ((i + 1 == entries.size() || entries[i + 1].first != entries[i].first) &&
            entries[i].second.GetRawType() != PDFObj::kNull)
            ++kept;
    KvArray<PDFObj> values;
    KvArray<char*> keys;
    values.SetGrowth(0, 10000);
    keys.SetGrowth(0, 10000);
    values.ReSize(kept);
    keys.ReSize(kept);
    int at = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if ((i + 1 == entries.size() || entries[i + 1].first != entries[i].first) &&
            entries[i].second.GetRawType() != PDFObj::kNull)
        {
            values[at] = std::move(entries[i].second);
            keys[at] = entries[i].first;
            ++at;
        }
    // Assigned last, so a throw while the new arrays are built leaves the old contents in place.
    fValues = std::move(values);
    fKeys = std::move(keys);
}

void PDFDict::Remove(const char* key)
{
    const int i = Find(key, nullptr);
    if (i < 0) return;
    fValues.Remove(i);
    fKeys.Remove(i);
}

PDFString::PDFString(const KvArray<char>& bytes) : fBytes(bytes)
{
    ++gCount;
}

PDFString::~PDFString()
{
    --gCount;
}

PDFStream::PDFStream()
{
    ++gCount;
}

PDFStream::~PDFStream()
{
    --gCount;
    if (fSource != nullptr) fSource->Delete();
    // A stream whose dictionary is an object of the document takes that object out of the document
    // when it goes.
    if (fDict.GetRawType() == PDFObj::kRef && fDict.GetDoc(false) != nullptr)
        fDict.GetDoc(false)->RemoveObject(fDict);
}

// dict may be a reference and is stored as given. Both checks come before any change of ownership.
// With copyToMemory a buffer takes the place of source, so the offset becomes 0; otherwise the
// stream holds source itself, with a new reference unless adopt hands over the caller's.
void PDFStream::Init(KvStream* source, bool adopt, long long offset, bool encoded,
                     const PDFObj& dict, const PDFObj&, long sizeHint, bool copyToMemory)
{
    if (dict.GetType() != PDFObj::kDict) ThrowPDF(pdfErrExpectedDict, "pdfErrExpectedDict");
    if (source == nullptr) throw KvError(3, "PDF stream without source", __FILE__, __LINE__);
    if (copyToMemory)
    {
        const long long length = dict.DictKnown(PDFName(kPDFName_Length))
                                     ? dict.DictGet(PDFName(kPDFName_Length)).GetInt()
                                     : 0;
        KvBuffer* buffer = new KvBuffer();
        try
        {
            buffer->Open(kKvAccessReadWrite);
            long long saved = -1;
            // An offset of -1 means the copy starts where source stands; its position is then not
            // restored afterwards.
            if (offset != -1)
            {
                saved = source->GetPosition();
                source->SetPosition(offset, kKvSeekFromStart);
            }
            // The stream's own bytes, charged to its document: a Length of 0 copies nothing
            // (a count of 0 would copy the rest of the source, the rest of the file for every
            // empty stream of a repaired file); -1, a stream made in memory, its whole source.
            if (length > 0 || length == -1)
                KvCopyStream(*source, *buffer, length > 0 ? length : 0, 1024);
            // The position after the copy is the number of bytes written, so it has to be read
            // before the rewind below.
            if (PDFDoc* doc = dict.GetDoc(false))
                doc->Charge(PDFBudget::kBytes, buffer->GetPosition());
            buffer->SetPosition(0, kKvSeekFromStart);
            if (saved != -1) source->SetPosition(saved, kKvSeekFromStart);
        }
        catch (...)
        {
            buffer->Delete();
            throw;
        }
        // An adopted source is released only after the copy has succeeded; on an error before this
        // the caller still owns it.
        if (adopt) source->Delete();
        source = buffer;
        offset = 0;
    }
    else if (!adopt)
    {
        source->NewRef();
    }
    fDict = dict;
    fSource = source;
    fOffset = offset;
    fEncoded = encoded;
    fSizeHint = sizeHint;
    fDecryption = PDFObj::Null;
}

// Follows a reference, so one that leads to null reads as missing.
const char* PDFKindText(const PDFObj& v)
{
    switch (v.GetType())
    {
    case PDFObj::kNull:
        return "missing";
    case PDFObj::kInt:
        return "a whole number";
    case PDFObj::kReal:
        return "a number";
    case PDFObj::kBool:
        return "a boolean";
    case PDFObj::kName:
        return "a name";
    case PDFObj::kString:
        return "a string";
    case PDFObj::kDict:
        return "a dictionary";
    case PDFObj::kArray:
        return "an array";
    case PDFObj::kStream:
        return "a stream";
    default:
        return "no value";
    }
}
