#pragma once

#include "KvIO/KvStream.h"
#include "KvPDF/PDFObj.h"

class KvFilter;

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

private:
    KvStream* fSource;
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
    // the caller's reference to source when it returns a stream.
    static KvStream* BuildDecodingStream(KvStream* source, const PDFObj& filters, const PDFObj& parms,
                                         bool option, bool mustExist);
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
    // Appends the document's pages in page-tree order. A tree that leads back into itself
    // is PDF error 11.
    static void GetPages(PDFDoc* doc, KvArray<PDFObj>& pages);
};

// The abbreviation of an inline-image key; other keys unchanged.
char* GetInlineAbbv(char* key);
