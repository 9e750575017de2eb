#pragma once

#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFBudget.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFObj.h"
#include "KvPDF/PDFSecurity.h"

#include <exception>
#include <map>
#include <set>
#include <vector>

class KvFilter;
class KvXMP;

// Options of the value writer: bit 0 writes zero bytes of literal strings as "\000", bit
// 1 writes pixel-map streams in their pixel-map form.
typedef int PDFSaveOptions;

// One entry of a document's object table, by object number. The table holds the entries
// of the objects present only: its size is one more than the largest number, its memory
// that of the entries.
struct IndirectObject
{
    enum
    {
        kDefined = 0x01,
        kLoaded = 0x02,
        kInUse = 0x04,
        kFree = 0x08,
        kModified = 0x10,
        kMismatched = 0x20, // its offset holds another object: resolves to null, read once
        kImage = 0x80,
    };
    PDFObj object;
    int generation = 0;
    unsigned char flags = 0;
    long long offset = 0;
    int objectStream = 0;
};

// A PDF document opened for reading. Every PDF value points back to its document, which
// resolves references through its object table and interns the names of its file in
// its own name context.
class PDFDoc : public KvObject
{
    KV_DECLARE_CAST(PDFDoc, KvObject)
    // An empty document (version "1.4", new name context, object table with the free
    // entry 0); KvError 55 when a filter module of the PDF reader is missing.
    PDFDoc();
    ~PDFDoc() override;
    PDFDoc(const PDFDoc&) = delete;
    PDFDoc& operator=(const PDFDoc&) = delete;

    // Opens a document: keeps the stream (taking over the caller's reference with adopt),
    // reads the cross-reference information (or, lenient, scans the file object by
    // object) and sets up decryption. PDF errors for files that are not PDF.
    void Open(KvStream* stream, bool adopt, bool resolveAll, bool lenient);
    // Back to the empty state.
    void Init();
    // User passwords to try after the empty one, separated by ";", ",", blanks or line
    // breaks.
    void SetPasswords(const KvString& passwords) { fPasswords = passwords; }
    bool IsAuthenticated() const { return fAuthenticated; }
    bool IsEncrypted() const { return fEncryptionSetUp; }
    // A reference to the catalog, or null.
    PDFObj GetRoot();
    PDFObj GetInfo() const { return fInfo; }
    PDFObj GetID() const { return fID; }
    long long GetStartXRef() const { return fStartXRef; }
    bool IsImage(int objectNumber) const;

    // The interned name of a text in this document's context.
    char* String2Name(const KvString& text);
    PDFNameContext* GetNameContext() { return fNames.Get(); }

    // The tokenizer: one simple value or keyword. expectedKind 0 accepts any token;
    // otherwise another kind is PDF error 11. At the end of the stream before a token:
    // PDF error 21 with eofIsError, else false and out unchanged. With raw the token's
    // bytes come as a string.
    bool ReadObject(KvStream* stream, PDFObj& out, int expectedKind, bool eofIsError, bool raw);
    // The parser: one complete value (arrays, dictionaries and references built). At the
    // end of the stream before a value: PDF error 21 with eofIsError, else null and
    // *gotOne false.
    PDFObj ReadObject(KvStream* stream, bool eofIsError, bool* gotOne);

    // The object table.
    const IndirectObject& GetEntry(int objectNumber) const;
    IndirectObject& Entry(int objectNumber);
    int GetObjectCount() const { return fTableSize; }
    // Number comparisons made by look-ups in the object table so far.
    long long GetTableComparisons() const { return fTableComparisons; }
    // Entry n is loaded or in use.
    bool IsDefined(int objectNumber) const;
    // The value of object n: the loaded value; null for an entry that is not defined, is
    // free, or cannot be loaded (no file held).
    PDFObj Resolve(int objectNumber);
    // Sets or clears the modified flag of entry n; setting it marks the document modified.
    void SetObjectModified(int objectNumber, bool on = true);
    // Only for a reference: its entry becomes free and not loaded, its generation grows by
    // one and it is marked modified. Other values are ignored.
    void RemoveObject(const PDFObj& reference);
    // Stores value as object n (n = 0: a new number, the table's size); the entry becomes
    // defined and loaded and stops being free. Returns the reference.
    PDFObj MakeIndirect(const PDFObj& value, int objectNumber = 0, int generation = 0);
    PDFObj MakeReference(int objectNumber, int generation);

    // The per-object cipher filter of an encrypted document (the caller owns it); null
    // when the document is not encrypted, no password was accepted, or the object needs no
    // decryption.
    KvFilter* CreateDecryptionFilterForObject(int objectNumber, int generation, bool forStream,
                                              bool decode);
    void DecryptObject(PDFObj value, int objectNumber, int generation);
    void DecryptObject(PDFObj value, KvFilter* filter);

    // A deep copy owned by this document. Following references, a value met again on the
    // way (a cycle) is PDF error 11.
    PDFObj CopyObject(const PDFObj& value, bool followReferences, bool keepDirect,
                      bool checkDefined, bool copyData);

    // The PDF text of a value. Every byte of text written is charged to the ledger as bytes
    // moved; a name longer than 126 bytes is refused (PDF error 11 naming it), never cut,
    // and a text past 16 MiB (stream data aside) ends with the work-limit error.
    void WriteObject(KvStream* out, const PDFObj& value, bool compact, int level,
                     PDFSaveOptions options);
    KvString Object2Text(const PDFObj& value);
    PDFObj NewInteger(bool makeIndirect, int value);
    PDFObj NewStream(bool makeIndirect, KvStream* data, bool adoptData, long long position,
                     bool encoded, const PDFObj& dict, bool copyDict, const PDFObj& decryptRef,
                     long sizeHint, bool copyNow);
    // The object number whose key encrypts values while they are written (-1: none).
    void SetWriteObjectNumber(int objectNumber) { fWriteObjectNumber = objectNumber; }

    // Most objects a document may hold; larger tables are refused.
    static constexpr int kMaxObjects = 8 * 1024 * 1024;
    // Most cross-reference sections followed through Prev.
    static constexpr int kMaxSections = 4096;

    const KvString& GetVersion() const { return fVersion; }
    // The folder of the document's file ("" when unknown): profiles that an output
    // intent names by file are looked for there besides the installed profile folders.
    void SetFolder(const KvString& folder) { fFolder = folder; }
    const KvString& GetFolder() const { return fFolder; }
    // The document's XMP metadata (at most one; null when none). Released by Init.
    KvXMP* GetXMP() const { return fXMP.Get(); }
    void SetXMP(KvXMP* xmp, bool adopt);
    bool IsModified() const { return fModified; }

    // Nesting depth of arrays and dictionaries the parser accepts; deeper data is a
    // PDF error, never a deep recursion.
    static constexpr int kMaxNesting = 256;
    // Longest token (string, name or word) the tokenizer reads; longer is PDF error 11.
    static constexpr int kMaxTokenBytes = 16 << 20;
    // Most values one array or dictionary (keys and values) may hold.
    static constexpr int kMaxElements = 4 << 20;

    // The document's work ledger: every part of the reader charges the work the
    // document makes it do (PDFBudget). Init starts it afresh.
    PDFBudget& GetBudget() { return fBudget; }
    const PDFBudget& GetBudget() const { return fBudget; }
    void Charge(PDFBudget::eKind kind, long long amount) { fBudget.Charge(kind, amount); }
    // A file (any stream but memory) up to this size is read into memory once when the
    // document opens; a larger one through windows of a few kilobytes. Either way every
    // byte read from it is charged as bytes moved. Kept by Init.
    void SetWholeFileBytes(long long bytes) { fWholeFileBytes = bytes; }
    static constexpr long long kWholeFileBytes = 64LL << 20;
    // Whether source is the document's own file (not a stream made in memory).
    bool IsFileSource(const KvStream* source) const
    {
        return source != nullptr && source == fSource;
    }
    // The length of stream data in the document's file that begins at start and whose
    // Length is unknown: up to the end of line before the "endstream" that follows, found
    // by a scan charged as bytes moved. No "endstream" is PDF error 11.
    long long FindStreamLength(long long start);

private:
    PDFObj ParseValue(KvStream* stream, bool eofIsError, bool* gotOne, int depth);
    PDFObj CopyValue(const PDFObj& value, bool followReferences, bool keepDirect,
                     bool checkDefined, bool copyData, KvArray<int>& path);
    void ResetTable();
    void ReadDoc(KvStream* stream, bool resolveAll);
    void ReadXRefAndTrailer(KvStream* stream);
    void ReadXRefTable(KvStream* stream);
    void ReadXRefSection(KvStream* stream); // one classic section; sets fNextSection
    void ReadXRefStream(KvStream* stream);
    void TakeTrailer(const PDFObj& trailer);
    void CheckPrev(long long offset);
    void GrowTable(long long first, long long count);
    // The entry of n, made when missing (a missing entry below the size is free when the
    // lenient scan filled the table); no range check.
    IndirectObject& MakeEntry(int n);
    // The numbers of the entries present, ascending.
    std::vector<int> EntryNumbers() const;
    PDFObj ReadIndirectObject(KvStream* stream, int objectNumber);
    // The members of an object stream, once per document, into the entries that name it
    // as their stream; with fillMissing (after the lenient scan, which has no table to
    // name it) also into the numbers no object of the file took.
    void ReadCompressedObjects(int objectNumber, bool fillMissing = false);
    // After the lenient scan: the members of every object stream it met, read as the
    // strict read reads them; a damaged object stream is passed over, a work limit not.
    void ReadScannedObjectStreams();
    PDFObj CheckStream(KvStream* stream, const PDFObj& dict, bool copyData, bool repairLength);
    void ReadEasy(KvStream* stream);
    // After the lenient scan: encryption set up from the trailer found, and every object
    // the scan kept decrypted (without an accepted password, one holding a string fails).
    void DecryptScannedObjects();
    void FixFreeEntries();
    void SetupEncryption();
    // The method of the crypt filter of strings (false) or streams (true) of a version 4
    // Encrypt dictionary, looked up and charged once when encryption is set up.
    void ResolveCryptFilter(bool forStream);
    int ReadInteger(KvStream* stream);
    long long ReadOffset(KvStream* stream);
    void WriteValue(KvStream* out, const PDFObj& value, bool compact, int level,
                    PDFSaveOptions options, int depth);

    KvStream* fSource = nullptr;
    // The source's bytes when all of them are in memory (a memory source, or a file read
    // whole): the tokenizer reads them in place, charging each byte as a read would.
    const unsigned char* fSourceBytes = nullptr;
    long long fSourceSize = 0;
    bool fSourceLookedUp = true; // false: not yet asked since the source was opened
    void LookUpSourceBytes();
    // The objects present, by number: an ordered table, so that a look-up costs the same
    // whatever numbers the file chooses (a hash of the numbers could be aimed at one
    // bucket), and its memory follows the objects present, not the largest number.
    // Its comparisons are counted.
    struct CountedLess
    {
        long long* count;
        bool operator()(int a, int b) const
        {
            ++*count;
            return a < b;
        }
    };
    long long fTableComparisons = 0;
    std::map<int, IndirectObject, CountedLess> fTable{CountedLess{&fTableComparisons}}; // entries never move once made
    // The entries looked up lately, by the low bits of their numbers: an object is looked
    // up several times while it is loaded and every time a reference to it is followed.
    struct RecentEntry
    {
        int number = -1;
        IndirectObject* entry = nullptr;
    };
    static constexpr int kRecentEntries = 256; // a power of two
    mutable RecentEntry fRecentEntries[kRecentEntries];
    int fTableSize = 1;                              // the largest object number + 1
    bool fGapsFree = false; // missing entries below the size are free (lenient scan)
    int fRootNumber = 0;
    bool fModified = false;
    KvBuffer fTokenBuffer;
    std::vector<char> fScratch; // the token being read
    // The values of the arrays and dictionaries being parsed, all levels on one stack
    // (each level from its own base): kept between values, so that a small array costs
    // no allocation of its own besides its value.
    std::vector<PDFObj> fParseStack;
    std::vector<std::pair<char*, PDFObj>> fDictEntries; // a dictionary being made
    // Names and keywords read lately, by a hash of their bytes: one read again is found
    // by comparing its bytes, without a copy of its text or a look-up in the name
    // indexes. The names live as long as the document's name context.
    struct RecentName
    {
        char* name = nullptr;
        int length = 0;
    };
    std::vector<RecentName> fRecentNames;
    static constexpr int kRecentNames = 4096;  // slots, a power of two
    static constexpr int kRecentNameBytes = 64; // longer names are looked up
    char* TokenName(const char* text, int length);
    KvString fVersion;
    KvString fFolder;
    KvSmartPtr<KvXMP> fXMP;
    KvSmartPtr<PDFNameContext> fNames;
    PDFObj fInfo;
    PDFObj fEncrypt;
    PDFObj fID;
    int fPrevDepth = 0;
    long long fNextSection = -1; // the Prev of the classic section just read (-1: none)
    KvArray<long long> fSectionsRead; // offsets of the cross-reference sections followed
    std::vector<int> fLoading;         // object numbers being loaded (a cycle guard)
    long long fFileLength = 0;
    long long fWholeFileBytes = kWholeFileBytes;
    KvString fPasswords;
    PDFStandardSecurityHandler fHandler;
    KvArray<unsigned char> fFileKey;
    bool fAuthenticated = false;
    bool fEncryptionSetUp = false;
    // The crypt filters of strings [0] and streams [1]: kCryptNone, kCryptRC4 or
    // kCryptAES; what their look-up raised is raised again where a filter is asked for.
    enum eCryptMethod : int
    {
        kCryptNone,
        kCryptRC4,
        kCryptAES
    };
    eCryptMethod fCryptMethod[2] = {kCryptRC4, kCryptRC4};
    std::exception_ptr fCryptError[2];
    KvString fAcceptedPassword;
    bool fWriteEncryption = false;
    int fWriteObjectNumber = -1;
    long long fStartXRef = 0;
    PDFBudget fBudget;
    // Object streams already decoded: each is read once per document, however many
    // references ask for an object it does not hold.
    std::set<int> fObjectStreamsRead;
};
