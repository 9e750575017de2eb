#pragma once

#include "KvData/KvBlockArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFNames.h"
#include "KvPDF/PDFObj.h"

class KvFilter;

// One entry of a document's object table, by object number.
struct IndirectObject
{
    enum
    {
        kDefined = 0x01,
        kLoaded = 0x02,
        kInUse = 0x04,
        kFree = 0x08,
        kModified = 0x10,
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
    int GetObjectCount() const { return fTable.GetCount(); }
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

    // The per-object decryption filter of an encrypted document; null when the document
    // is not encrypted.
    KvFilter* CreateDecryptionFilterForObject(int objectNumber, int generation, bool forStream,
                                              bool forReading);

    // A deep copy of a string, dictionary, array or stream value of this document.
    PDFObj CopyObject(const PDFObj& value, bool followReferences, bool keepDirect,
                      bool checkDefined, bool markModified);

    const KvString& GetVersion() const { return fVersion; }
    bool IsModified() const { return fModified; }

    // Nesting depth of arrays and dictionaries the parser accepts; deeper data is a
    // PDF error, never a deep recursion.
    static constexpr int kMaxNesting = 256;

private:
    PDFObj ParseValue(KvStream* stream, bool eofIsError, bool* gotOne, int depth);
    PDFObj CopyValue(const PDFObj& value, bool followReferences, bool keepDirect,
                     bool checkDefined, bool markModified, int depth);
    void ResetTable();

    KvStream* fSource = nullptr;
    KvBlockArray<IndirectObject> fTable;
    int fRootNumber = 0;
    bool fModified = false;
    KvBuffer fTokenBuffer;
    KvArray<char> fScratch;
    KvString fVersion;
    KvSmartPtr<PDFNameContext> fNames;
};
