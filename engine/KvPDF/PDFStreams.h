#pragma once

#include "KvIO/KvStream.h"
#include "KvPDF/PDFObj.h"

#include <cstdint>
#include <map>
#include <utility>

class KvBuffer;
class KvFilter;
class KvICCProfileRec;
class KvReport;
class KvTrafoList;
class InkColorSpace;
class PDFBudget;
class PDFDoc;

// A read-only window onto another stream: length bytes from offset.
class KvSubStream : public KvStreamImplemented
{
public:
    // Without adopt a reference is added to the source; with adopt the caller's passes.
    KvSubStream(KvStream* source, long long offset, long long length, bool adopt);
    ~KvSubStream() override;
    KvSubStream(const KvSubStream&) = delete;
    KvSubStream& operator=(const KvSubStream&) = delete;
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    // Mode 0: position x; mode 1 (from the end): length - |x|; mode 2: position + x.
    void SetPosition(long long position, eKvFileSeekMode mode) override;
    long long GetPosition() override { return fPosition; }
    // Every byte read from the source is charged to the ledger (null: none) as bytes moved.
    void SetBudget(PDFBudget* budget) { fBudget = budget; }

private:
    KvStream* fSource;
    PDFBudget* fBudget = nullptr; // not owned: a document outlives the streams of its values
    long long fOffset;
    long long fLength;
    long long fPosition;
};

// Builds the decoding and encoding chains of PDF streams.
class PDFTools
{
public:
    // A new decoder for a filter name or its abbreviation, not attached; a name without
    // decoder is PDF error 17, or null when mustExist is false.
    static KvFilter* GetDecoder(const char* name, bool mustExist);
    // A decoder with its parameters, attached to source, followed by a predictor where
    // the parameters ask for one (Flate and LZW with a non-empty parameter dictionary).
    static KvStream* GetDecoder(const char* name, const PDFObj& parms, KvStream* source, bool adopt,
                                bool mustExist, bool option);
    static KvFilter* GetEncoder(const char* name, bool mustExist);
    // The decoding chain of a Filter value (a name, an array of names or null); takes over
    // the caller's reference to source when it returns a stream. With a ledger every byte
    // each stage produces is charged to it (bytes moved), not only the last stage's, and
    // so is the memory of state buffers a stage sizes from the data (a predictor's rows). A
    // chain of more than kMaxFilters filters is PDF error 18.
    static KvStream* BuildDecodingStream(KvStream* source, const PDFObj& filters, const PDFObj& parms,
                                         bool option, bool mustExist, PDFBudget* budget = nullptr);
    static constexpr int kMaxFilters = 32;
    // The encoding chain writing into out; takes over the caller's reference to out when
    // it returns a stream.
    static KvStream* BuildEncodingStream(KvStream* out, const PDFObj& filters, const PDFObj& dict,
                                         bool mustExist);
    // The entry for key; for inline images, the abbreviated key when the full one is null.
    static PDFObj DictGetInline(const PDFObj& dict, const char* key, bool inlineImage);

    // The entry (as stored) when its kind, a reference resolved, is kind (0: any);
    // otherwise PDF error 10 naming the key and both kinds.
    static PDFObj DictGetCheck(const PDFObj& dict, const char* key, int kind);
    // Searches from the current position; true leaves the stream just after the word.
    static bool FindWordInStream(KvStream* stream, const KvString& word);
    // Appends the document's pages in page-tree order, each node visited once. A tree
    // that leads back into itself, or holds more than kMaxPages pages, is PDF error 11.
    static void GetPages(PDFDoc* doc, KvArray<PDFObj>& pages);
    static constexpr int kMaxPages = 1 << 20;

    // Copies the rest of stream into buffer (which grows geometrically). More than
    // maxBytes is PDF error 18 naming what was read, before more is taken.
    static void ReadBounded(KvStream* stream, KvBuffer& buffer, long long maxBytes, const char* what);
    // Charges the XML nodes a text of embedded data (a CxF document) can make a parser
    // build, one for every "<", to the document (null: none), before any is parsed; and as
    // bytes moved the memory of the parse: the copies of the text a reader makes and the
    // parsed tree, kXMLNodeBytes for every "<" and kXMLAttributeBytes for every "=".
    static void ChargeXMLNodes(PDFDoc* doc, const KvString& text);
    static constexpr long long kXMLTextCopies = 3;
    static constexpr long long kXMLNodeBytes = 64;
    static constexpr long long kXMLAttributeBytes = 64;
    // Most bytes an embedded profile and a spectral-data (CxF) text may decode to.
    static constexpr long long kMaxProfileBytes = 64LL << 20;
    static constexpr long long kMaxSpectralDataBytes = 64LL << 20;

    // Colour spaces (PDFColorSpaces.cpp). A one-element array holding a name counts as
    // that name.
    static PDFObj StripCSArray(const PDFObj& space);
    // The family name: element 0 of an array, else the name itself.
    static char* GetCSName(const PDFObj& space);
    // Components of the space; a family without a count is PDF error 1 "KvUndefProc".
    static int ChannelsOfCS(const PDFObj& space);
    // The colorant names of Separation and DeviceN spaces and the process names of
    // DeviceCMYK and DeviceRGB; a null space empties the list, other families leave it.
    static void GetChannelNames(const PDFObj& space, KvArray<KvString>& names);
    // The colour types of spaces already walked, for a reader that asks for the same
    // spaces many times (an analysis, while its document is not changed): each space's
    // Alternate chain is walked once, and every later ask charges the ledger what the
    // walk charged, so the ledger counts as if it were walked each time. The values asked
    // for are kept, so that their identities stay theirs.
    class ColorTypeMemo
    {
    public:
        struct Walk
        {
            unsigned long type = 0;
            long long charged = 0; // resources walked charged by the walk
            int levels = 0;        // Alternates followed
        };
        const Walk* Find(const PDFObj& space) const;
        void Add(const PDFObj& space, const Walk& walk);
        // Alternates actually followed, all walks together.
        long long GetLevelsWalked() const { return fLevelsWalked; }
        void CountLevel() { ++fLevelsWalked; }

    private:
        std::map<std::pair<uint32_t, uint64_t>, std::pair<PDFObj, Walk>> fWalks;
        long long fLevelsWalked = 0;
    };
    // The engine colour type of the space (0: none); ICCBased chains deeper than 100
    // Alternates are PDF error 18 "Invalid colorspace". Callers pass depth 0; memo (may
    // be null) remembers the walks.
    static unsigned long Obj2ColorSpace(const PDFObj& space, int depth, ColorTypeMemo* memo = nullptr);
    static InkColorSpace ColorSpace2InkColorSpace(const PDFObj& space);
    // The tint transform of a Separation or DeviceN space: ink values 0..100 per
    // colorant to the alternate space's engine values. The caller owns the chain.
    static KvTrafoList* GetTintTrafo(const PDFObj& space, ColorTypeMemo* memo = nullptr);

    // Output intents (PDFOutputIntent.cpp).
    // Reads the first PDF/X output intent's profile (embedded, referenced or installed)
    // into record; copyTo (may be null) receives the profile's bytes; report may be null.
    static void GetOutputIntent(PDFDoc* document, KvICCProfileRec& record, KvStream* copyTo,
                                bool openFile, KvReport* report);
    // The profile a file reference of an output intent names (embedded file or file on disk), or null.
    // The caller owns the stream.
    static KvStream* StreamFromURL(const PDFObj& fileSpec);
    static void DictEntry2Report(const PDFObj& dict, char* key, const KvString& reportKey,
                                 KvReport* report);
    // The node's resource dictionary or the nearest one up its Parent chain.
    static PDFObj FindResourceDict(const PDFObj& node);
};

// The abbreviation of an inline-image key; other keys unchanged.
char* GetInlineAbbv(char* key);
