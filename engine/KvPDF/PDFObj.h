#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"

class KvStream;
class PDFDoc;
class PDFStream;

// What PDFStream::GetStream delivers: 0 the bytes as stored (filters not undone), 2 the
// decoded data, any other value the bytes as the stream holds them.
typedef int PDFStreamOpenMode;
enum
{
    kPDFStreamEncoded = 0,
    kPDFStreamDecoded = 2,
};
// Bit 0: a pixel-map source may be used.
typedef int PDFStreamOpenFlags;

// Base of the shared parts of PDF values (strings, dictionaries, arrays, streams).
class PDFComplexObject : public KvObject
{
public:
    PDFComplexObject() = default;
    bool fModified = false;
    // Live string, dictionary, array and stream objects, for leak diagnostics.
    static int gCount;
};

// One PDF value: null, integer, real, boolean, name, string, dictionary, array, stream
// or indirect reference. Numbers, booleans, names and references live in the value;
// strings, dictionaries, arrays and streams are shared by all copies of a value.
class PDFObj
{
public:
    enum Kind
    {
        kNull = 0,
        kInt = 1,
        kReal = 2,
        kBool = 3,
        kName = 4,
        kString = 5,
        kDict = 6,
        kArray = 7,
        kStream = 8,
        kRef = 15,
    };

    PDFObj();
    PDFObj(const PDFObj& other);
    PDFObj& operator=(const PDFObj& other);
    // A move takes the value over without touching its reference count; the source is
    // left null.
    PDFObj(PDFObj&& other) noexcept;
    PDFObj& operator=(PDFObj&& other) noexcept;
    ~PDFObj();

    static const PDFObj& Null;

    // Factories: values without document.
    static PDFObj NewNull();
    static PDFObj NewInteger(int value);
    static PDFObj NewFloat(float value);
    static PDFObj NewBoolean(bool value);
    // name must be an interned pointer; null is PDF error 15.
    static PDFObj NewName(char* name, bool slashName);
    static PDFObj NewString(const KvArray<char>& bytes);
    static PDFObj NewArray(int growth);
    static PDFObj NewDict(int unused);
    static PDFObj NewStream(KvStream* source, bool adopt, long long offset, bool encoded,
                            const PDFObj& dict, const PDFObj& decryption, long sizeHint,
                            bool copyToMemory);
    // A reference to object number objectNumber of the document.
    static PDFObj NewReference(PDFDoc* doc, int objectNumber, int generation);

    // The kind; a reference is resolved once.
    int GetType() const;
    // The kind of the value itself (a reference is 15): bits 16..20 of the header, a
    // 5-bit signed field.
    int GetRawType() const
    {
        const int kind = static_cast<int>((fHeader >> 16) & 0x1Fu);
        return kind >= 16 ? kind - 32 : kind;
    }
    static const char* TypeName(int kind);
    bool IsNull() const;
    bool IsDefined() const;
    bool IsName(const char* name) const;
    bool IsBoolean(bool b) const;
    bool IsInt(int i) const;
    void CheckType(int kind) const;
    [[noreturn]] void ThrowTypeCheck(int expected) const;

    int GetInt() const;
    double GetFloat() const;
    bool GetBool() const;
    char* GetName() const;
    void SetInt(int value);
    void SetFloat(float value);
    // Names only: written with a leading "/".
    bool IsSlashName() const;
    // Reals only: the recorded number of fraction digits, -1 when none is recorded.
    int GetPrecision() const;
    void SetPrecision(int fractionDigits);

    int GetObjectNumber() const;
    int GetGenerationNumber() const;
    void SetObjectNumber(int number);
    void SetGenerationNumber(int generation);

    PDFDoc* GetDoc(bool mustHave) const;
    void SetDoc(PDFDoc* doc) { fDoc = doc; }
    PDFObj Resolve() const;
    PDFObj GetResolved(int expected) const;

    // Dictionaries (also the dictionary of a stream).
    PDFObj DictGet(const char* key) const;
    bool DictKnown(const char* key) const;
    int DictGetLength() const;
    void DictPut(char* key, const PDFObj& value);
    void DictRemove(const char* key);
    int DictGetFirstIndex() const { return 0; }
    int DictGetNextIndex(int i) const { return i + 1; }
    bool DictIndexIsValid(int i) const;
    char* DictGetKey(int i) const;
    PDFObj DictGetValue(int i) const;
    int DictGetInt(const char* key, int dflt) const;
    char* DictGetName(const char* key, char* dflt) const;

    // Arrays.
    int ArrayGetLength() const;
    PDFObj ArrayGet(int i) const;
    void ArrayPut(int i, const PDFObj& value);

    // Strings.
    int StringGetLength() const;
    KvArray<char> StringGet() const;
    void StringSet(const KvArray<char>& bytes);
    KvString GetText() const;
    char* GetText(char* dst, int dstLen) const;
    bool GetHexFlag() const;
    void SetHexFlag(bool hex);

    // Streams.
    PDFObj StreamDict() const;
    KvStream* StreamOpenStream(PDFStreamOpenMode mode, PDFStreamOpenFlags flags) const;
    void StreamSetDecryptionParams(const PDFObj& ref);
    void StreamWrite(KvStream* out, bool encode, PDFStreamOpenFlags flags) const;

    void SetModified(bool modified);
    PDFObj Copy(bool followReferences, bool keepDirect) const;

    // The same value: same header word and value slot (the same reference, the same
    // shared object, or an identical simple value). What KvArray<PDFObj>::Find compares.
    bool operator==(const PDFObj& other) const
    {
        return fHeader == other.fHeader && fValue.raw == other.fValue.raw;
    }

    // The shared object of a string, dictionary, array or stream value (null otherwise).
    PDFComplexObject* GetComplex() const;
    // The two words operator== compares, for hashing values by identity.
    uint32_t IdentityHeader() const { return fHeader; }
    uint64_t IdentityValue() const { return fValue.raw; }

private:
    void SetKind(int kind);

    uint32_t fHeader;
    PDFDoc* fDoc;
    union
    {
        int32_t i;
        float f;
        unsigned char b;
        char* name;
        PDFComplexObject* object;
        uint64_t raw;
    } fValue;
};

// What a value is, in words for a refusal: "missing", "a whole number", "a name", ...
const char* PDFKindText(const PDFObj& v);

// The elements of an array value.
class PDFArray : public PDFComplexObject
{
public:
    explicit PDFArray(int growth);
    ~PDFArray() override;
    // Grows to i + 1 elements (new ones null) when i is at or beyond the length; a
    // negative index is error 7.
    void Put(int i, const PDFObj& value);
    PDFObj Get(int i) const;
    int GetLength() const { return fElements.GetCount(); }

    KvArray<PDFObj> fElements;
};

// A dictionary: keys (interned names) in ascending byte order of their texts, values
// beside them.
class PDFDict : public PDFComplexObject
{
public:
    explicit PDFDict(int unused);
    ~PDFDict() override;
    PDFObj Get(const char* key) const;
    bool Known(const char* key) const;
    // A value of kind 0 removes the key; otherwise the entry is set or inserted.
    void Put(char* key, const PDFObj& value);
    void Remove(const char* key);
    int GetLength() const { return fKeys.GetCount(); }
    int GetFirstIndex() const { return 0; }
    int GetNextIndex(int i) const { return i + 1; }
    bool IndexIsValid(int i) const { return i >= 0 && i < fKeys.GetCount(); }
    char* GetKey(int i) const { return fKeys[i]; }
    PDFObj GetValue(int i) const { return fValues[i]; }
    // Index of the key (pointer match) or -1, with the insertion place.
    int Find(const char* key, int* insertAt) const;
    // Replaces the entries by these, given in file order: the same as putting them one
    // after the other (a later entry of a key wins, a null value removes the key), in
    // O(n log n) whatever the order of the keys.
    void SetEntries(std::vector<std::pair<char*, PDFObj>>& entries);

    KvArray<PDFObj> fValues;
    KvArray<char*> fKeys;
};

// The bytes of a string value and its hex mark.
class PDFString : public PDFComplexObject
{
public:
    explicit PDFString(const KvArray<char>& bytes);
    ~PDFString() override;
    void SetHex(bool hex) { fHex = hex; }
    bool GetHex() const { return fHex; }

    KvArray<char> fBytes;
    bool fHex = false;
};

// A stream value: its dictionary and where its data lies.
class PDFStream : public PDFComplexObject
{
public:
    PDFStream();
    ~PDFStream() override;
    void Init(KvStream* source, bool adopt, long long offset, bool encoded, const PDFObj& dict,
              const PDFObj& ignored, long sizeHint, bool copyToMemory);
    // A new stream (count 1, the caller releases it) reading the data in the asked form.
    KvStream* GetStream(PDFStreamOpenMode mode, PDFStreamOpenFlags flags) const;
    void WriteData(KvStream* out, bool encode, PDFStreamOpenFlags flags) const;
    void SetDecryptionParams(const PDFObj& ref) { fDecryption = ref; }

    PDFObj fDict;
    KvStream* fSource = nullptr;
    long long fOffset = -1;
    bool fEncoded = false;
    long long fSizeHint = -1;
    PDFObj fDecryption;
};
