// Reading colour exchange documents (CxF3, XML): colour matrices per measurement
// condition and an info data base with CGATS-style keywords and the document's other
// content under ".CxF".
#pragma once

#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvDictionary.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFBudget.h"

// The vocabulary shared by the CxF reader and writer: colour element names and colour
// types.
class KvCxFBase : public KvObject
{
public:
    ~KvCxFBase() override;

    // The colour type of the first known colour element name contained in name
    // (case-sensitive, so prefixed names match too); 'OTHR' for multi-channel values
    // whose channel count follows from their children; 0 when none.
    static unsigned long GetColorSpace(const KvString& name);
    // The element name (without prefix) a colour type is written under; info (may be
    // null) tells a CMYK-plus-N multi-colour type by its "ChannelInfo0".."3".
    static KvString GetColorKey(unsigned long type, const KvDataBase* info);
};

// Upper bounds of one document: more colour entries or objects are error 19. Reading
// grows in proportion to the objects; the colour entries are looked up one by one
// while they are read, so their reading time grows with the square of their count.
constexpr int kKvMaxCxFSpecifications = 10000;
constexpr int kKvMaxCxFObjects = 100000;
// Deepest nesting of elements below CustomResources that is kept: deeper is error 19
// (the info data base could not hold it).
constexpr int kKvMaxCxFResourceDepth = 48;

class KvCxFReader : public KvCxFBase
{
public:
    // True when the element is a CxF3 document's root: the element CxF of the CxF3 core
    // namespace, whatever prefix the file gives it ("cc:CxF", "ns0:CxF", "CxF").
    static bool IsCxFRoot(const TiXmlElement* root);
    struct CountStruct
    {
        int count = 0;
    };
    struct CxFColorValue
    {
        KvVector values;
        KvDictionary<KvString, KvString> attributes;
        KvString elementName;
        KvString condition;
    };
    struct CxFObject
    {
        // An object may hold any number of values the document lists: its lists double
        // as they grow, so reading them costs linear time.
        CxFObject()
        {
            colorValues.SetGrowth(0, 1 << 30);
            deviceValues.SetGrowth(0, 1 << 30);
        }
        KvArray<CxFColorValue> colorValues;  // CIE and spectral values
        KvArray<CxFColorValue> deviceValues; // device and multi-channel values
        KvDictionary<KvString, KvString> attributes;
        KvString creationDate;
    };

    KvCxFReader();
    KvCxFReader(const KvCxFReader& other);
    KvCxFReader& operator=(const KvCxFReader&) = delete;
    ~KvCxFReader() override;

    // Each Load call starts from an empty reader, validates the document (Check) and
    // reads it. A file that cannot be opened: the file layer's error. An ICC profile
    // (file type 2) is read for its CxF text; without one the error id is 2, nothing
    // is thrown.
    void LoadFile(const KvFileSpec& fileSpec, bool throwOnError);
    void LoadString(const KvString& text, bool throwOnError);
    void Load(const KvTinyXMLWriter& document, bool throwOnError);
    // Validates the loaded document and sets the error id (0..5); false on a fault, or
    // error 19 with the id's text when throwOnError is set.
    bool Check(bool throwOnError);
    // Reads the checked document. Error 19 (whatever throwOnError says) for a document
    // whose patches cannot be told apart (two objects with one Id) or that holds a
    // spectrum without values in 380..730 nm; the reader is then empty.
    void DoRead();
    // Empties everything but the file name and the error id.
    void Reset();

    // At least one object was read.
    bool IsValid() const { return fObjects.GetCount() > 0; }
    int GetErrorID() const { return static_cast<int>(fErrorID); }
    KvString GetErrorString() const;
    KvArray<KvMatrix> GetMatrices() const { return fMatrices; }
    // The reader's own info data base.
    KvDataBase* GetInfo() const { return const_cast<KvDataBase*>(&fInfo); }
    // The conditions as data-base text: one child named after the file (or "0") with
    // the entries "0", "1", ...; empty when no object was read.
    KvString GetMeasConditions() const;
    int GetMeasConditionCount() const { return fConditions.GetCount(); }
    // The condition at index of the list; empty for an index outside it.
    KvString GetMeasCondition(int index) const
    {
        return index >= 0 && index < fConditions.GetCount() ? KvString(fConditions[index])
                                                            : KvString();
    }
    // The Ids of the colour entries whose values belong to the condition, in document order.
    KvArray<KvString> GetColorSpecIds(const KvString& condition) const;
    // Notes in info what a chart of the condition holds, for those who report it:
    // ".CxF/Reading/Condition" the condition's short name, ".CxF/Reading/Entries" the Ids
    // of its colour entries (one a line) and ".CxF/Reading/Objects" the document's objects,
    // of every condition.
    void NoteReading(KvDataBase& info, const KvString& condition) const;
    // The objects read (patches of every condition).
    int GetObjectCount() const { return fObjects.GetCount(); }
    // Builds the matrices and per-patch entries of one condition: error 7 for an index
    // out of range, error 3 for a name that is not listed, error 19 for an object with
    // two measurements of the selected kind. Column n of every matrix is row n of the
    // per-patch entries.
    void SetUsedMeasCondition(int index);
    void SetUsedMeasCondition(const KvString& name);

    // The reading steps (DoRead) and their helpers. More than kKvMaxCxFSpecifications
    // colour entries or kKvMaxCxFObjects objects: error 19.
    void ReadFileInfo();
    void ReadColorSpecs();
    void ReadObjects();
    void MCCleanup();
    // A spectrum without its own StartWL or Increment is read by those of its colour
    // entry's WavelengthRange (rangeStart, rangeIncrement; empty when none is stated).
    // sparse, when given, says why a spectrum's bands measure no spectrum (empty when
    // they do; see KvSpectrumBandsFault). A StartWL or Increment that is no number is
    // error 19 naming owner (the object, "object \"7\"") and the attribute.
    KvVector ReadColorValue(TiXmlElement* element, unsigned long& type,
                            const KvString& rangeStart = KvString(),
                            const KvString& rangeIncrement = KvString(), KvString* sparse = nullptr,
                            const KvString& owner = KvString());
    void InitDatabases();
    void UpdateDatabases(const CxFObject& object, int row);
    void PostprocessDatabases();
    KvArray<int> GetCieIndices(const CxFObject& object, const KvString& condition,
                               unsigned long type) const;
    void ColorDataFromObjects(const KvString& condition, unsigned long measurementType,
                              unsigned long deviceType);

    // Custom resources (fourth reading step): spot-ink characterisations go under
    // ".CxF/SpotInk/<ink>/", every other element under ".CxF/CustomResources".
    void ReadCustomResources();
    // Stores first and its following sibling elements, numbered from 0 (spot-ink
    // characterisations are counted, not stored); nothing when first is one of them.
    void IterateCustomResources(TiXmlElement* first, KvDataBase* target);
    // Diagnostics on debug channel 0 about one spot-ink measurement's references.
    void LogSpotInkIssues(const KvString& objectRef, const KvString& spectrumName);
    // The matrices of a condition when the document characterises spot inks: the
    // measurements and a tint matrix with one row per ink (named in "SPOT_ID"), the ink
    // "Black" last unless an ink of that name comes earlier. Error 19 for an object with
    // two measurements of the selected kind.
    void ColorDataFromSpotInk(const KvString& condition, unsigned long measurementType);

    // The ledger (not owned) that the reading of colour data charges with the bytes it
    // moves, for data embedded in a PDF: its document's. Without one (null) the reader's
    // own ledger is charged, whose limit grows with the text loaded last.
    void SetBudget(PDFBudget* budget) { fBudget = budget; }
    // The set limit of bytes moved of the reader's own ledger (its growth with the text
    // loaded stays); kept across loads.
    void SetOwnBytesLimit(long long limit) { fOwnBudget.SetLimit(PDFBudget::kBytes, limit); }
    // The bytes charged to the ledger in use.
    long long GetBytesCharged() const { return (fBudget != nullptr ? *fBudget : fOwnBudget).GetCount(PDFBudget::kBytes); }
    // Bytes charged for one entry of a spot ink indexed, or one object looked up in them.
    static constexpr long long kLookupBytes = 64;
    // Bytes charged for every colour value read besides its numbers (8 bytes each) and the
    // text of its element name, condition and attributes: its list slot and the objects of
    // its vector, attribute list and strings.
    static constexpr long long kValueBytes = 512;

private:
    void Charge(long long bytes) const;
    // The own ledger afresh, its limit grown by the bytes of the text to be read.
    void StartOwnBudget(long long textBytes);
    bool TextBytesPass(const KvString& text, bool throwOnError);
    void ParseText(const KvString& text);
    KvString Prefix(TiXmlElement* element) const;
    void SetError(unsigned int id, bool throwOnError);
    // The colour entry at specIndex of the map from colour entries to conditions moves
    // from oldName to newName, in the conditions list and with its counts.
    void RenameCondition(int specIndex, const KvString& oldName, const KvString& newName);
    void IterateCustomResources(TiXmlElement* first, KvDataBase* target, int depth);
    // What the spot-ink checks need of each object, gathered once per read of the custom
    // resources (KvCxFReader.cpp).
    struct SpotInkMemo;
    // objectIndex: the first object with that Id, -1 when none. The object's values are
    // walked (and charged) once per memo, however many measurements name it.
    void LogSpotInkIssues(const KvString& objectRef, const KvString& spectrumName, int objectIndex,
                          SpotInkMemo& memo);

    KvTinyXMLWriter fDocument;
    KvFileSpec fFileSpec;
    KvArray<CxFObject> fObjects;
    KvDataBase fInfo;
    KvArray<KvMatrix> fMatrices;
    KvDictionary<KvString, KvDictionary<unsigned long, CountStruct>> fCounts;
    KvDictionary<KvString, KvString> fConditionOfSpec;
    // The StartWL and Increment of each colour entry's WavelengthRange, by Id in the order of
    // fConditionOfSpec (empty texts when the entry states none).
    KvDictionary<KvString, KvString> fStartOfSpec;
    KvDictionary<KvString, KvString> fIncrementOfSpec;
    KvArray<KvString> fConditions;
    unsigned int fErrorID;
    // Why the text is no XML document, as the first reading of it found (a later reading
    // without its type declarations finds its own fault, or none); empty when it was read.
    KvString fParseFault;
    PDFBudget* fBudget = nullptr;
    mutable PDFBudget fOwnBudget;
};

// The number of values whose colour type is 'refl'.
int CountCxFRemissionValues(const KvArray<KvCxFReader::CxFColorValue>& values);

// The name under which a spot-ink measurement of an object (and a named spectrum of it)
// is kept below its ink: slashes and backslashes become "_", so that the name is one
// level of the info data base.
KvString KvCxFSpotInkKey(const KvString& objectId, const KvString& spectrumName);
