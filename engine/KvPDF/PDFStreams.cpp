/*
 * Turns the stored bytes of a PDF stream object into a readable stream and writes them back out.
 * PDFStream::GetStream opens a window on the document's file or takes a memory source, puts a
 * decryption filter on it where one applies, and lets BuildDecodingStream stack the decoders its
 * Filter entry names. WriteData pulls from GetStream and pushes into the chain BuildEncodingStream
 * makes. Chains are linked by adopted references: deleting the top releases what lies below, so
 * error paths must first hand the bottom stream's reference back to its owner. Reads along the way
 * are charged to the document's ledger, and decoded output is also held to a size limit.
 */
#include "KvPDF/PDFStreams.h"

#include "KvCore/KvError.h"
#include "KvIO/KvFilter.h"
#include "KvIO/KvStreamFilters.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvPDF/PDFNames.h"
#include "KvTools/KvModuleMgr.h"

namespace
{

// Names are compared by address, not by text, so name must be a pointer from the same table
// PDFName reads. An equal text stored elsewhere does not match.
bool Is(const char* name, int slot)
{
    return name == PDFName(slot);
}

bool Is(const char* name, int slot, int abbreviation)
{
    return name == PDFName(slot) || name == PDFName(abbreviation);
}

// The manager hands back an untyped pointer, which is taken as a KvObject and asked by class name
// for its KvFilter side. An object that is no filter is deleted before error 27 is thrown, so
// nothing is left behind; otherwise the caller owns the result.
KvFilter* CreateModule(const char* moduleName)
{
    void* object = KvModuleMgr::Instance()->CreateObj(KvString(moduleName));
    KvObject* engineObject = static_cast<KvObject*>(object);
    void* filter = engineObject->Cast("KvFilter");
    if (filter == nullptr)
    {
        engineObject->Delete();
        throw KvError(27, moduleName, __FILE__, __LINE__);
    }
    return static_cast<KvFilter*>(filter);
}

// Charges every byte one stage of a decoding chain produces to the ledger.
class PDFStageCounter : public KvFilter
{
public:
    PDFStageCounter(KvStream* stage, PDFBudget* budget) : KvFilter(stage, true), fBudget(budget) {}
    void Read(void* dst, unsigned long count, unsigned long* got) override
    {
        unsigned long n = 0;
        Attached(__FILE__, __LINE__)->Read(dst, count, &n);
        // A stage that reports more than was asked for is cut to count, so neither the caller nor
        // the ledger sees bytes that dst had no room for.
        if (n > count) n = count;
        if (got != nullptr) *got = n;
        fDelivered += static_cast<long long>(n);
        fBudget->Charge(PDFBudget::kBytes, static_cast<long long>(n));
    }
    // The position is the number of bytes handed out so far, whatever position the stage below
    // reports.
    long long GetPosition() override { return fDelivered; }

private:
    PDFBudget* fBudget;
    long long fDelivered = 0;
};

// A decoder whose state buffers grow with the data (a predictor's rows) charges their
// memory to the ledger too.
void ChargeStateTo(KvStream* stage, PDFBudget* budget)
{
    // BuildDecodingStream calls this before it wraps the stage in a PDFStageCounter, so the cast
    // is asked of the stage itself. A stage that is no PDFDecoder gives null and is left as it is.
    if (auto* decoder = static_cast<PDFDecoder*>(stage->Cast("PDFDecoder"))) decoder->SetBudget(budget);
}

[[noreturn]] void TooManyFilters()
{
    ThrowPDF(pdfErrInvalidContent, "Too many filters");
}

[[noreturn]] void FilterNotAvailable(const char* name)
{
    ThrowPDF(pdfErrFilterNotAvailable, KvString("Filter not available: ") + KvString(name));
}

// Releases a chain built so far without the stream below it, whose reference stays
// with the caller: the bottom filter, which adopted that reference, hands it back first.
void ReleaseChain(KvStream* top, KvStream* keep)
{
    // Walks down from the top until it finds the filter attached directly to keep. For the chain
    // Flate over ASCII85 over keep, the walk passes Flate and stops at ASCII85.
    KvStream* s = top;
    KvFilter* bottom = nullptr;
    while (s != nullptr && s != keep)
    {
        KvFilter* f = static_cast<KvFilter*>(s->Cast("KvFilter"));
        if (f == nullptr) break;
        if (f->GetAttachedStream() == keep)
        {
            bottom = f;
            break;
        }
        s = f->GetAttachedStream();
    }
    if (bottom != nullptr && keep != nullptr)
    {
        // The new reference is taken before the filter lets go: if the filter held the last one,
        // detaching first could destroy keep before the caller has it back.
        keep->NewRef();
        bottom->Detach();
    }
    // The stages were attached with adoption, so deleting the top one releases the rest of the
    // chain with it.
    top->Delete();
}

// Passes the image's geometry from the stream dictionary to a DCT or JPX encoder before any data
// reaches it. A 640 by 480 DeviceRGB image without a quality entry gives SetupImage(640, 480, 3,
// 'RGB ', 90). The quality entry is read for DCT; JPX gets 90.
void SetupImageEncoder(KvFilter* encoder, const PDFObj& dict, bool dct)
{
    PDFImageCodecFilter* codec = static_cast<PDFImageCodecFilter*>(encoder->Cast(dct ? "DCTEncode" : "JPXEncode"));
    if (codec == nullptr) return;
    const PDFObj w = PDFTools::DictGetInline(dict, PDFName(kPDFName_Width), true);
    const PDFObj h = PDFTools::DictGetInline(dict, PDFName(kPDFName_Height), true);
    // A missing or non-integer size becomes 0, which the test at the end treats as unknown.
    const int width = w.GetType() == PDFObj::kInt ? w.GetInt() : 0;
    const int height = h.GetType() == PDFObj::kInt ? h.GetInt() : 0;
    const PDFObj cs = dict.DictGet(PDFName(kPDFName_ColorSpace));
    long colorType = 0;
    int channels = 0;
    if (cs.GetType() == PDFObj::kName)
    {
        const char* name = cs.GetName();
        if (Is(name, kPDFName_DeviceGray)) colorType = 'GRAY', channels = 1;
        if (Is(name, kPDFName_DeviceRGB)) colorType = 'RGB ', channels = 3;
        if (Is(name, kPDFName_DeviceCMYK)) colorType = 'CMYK', channels = 4;
    }
    const int quality = dct ? dict.DictGetInt(PDFName(kPDFName_KVDCTQUALITY), 90) : 90;
    // Set up with complete values or not at all: a colour space that is not one of the three
    // device names, such as an array, leaves colorType at 0 and the encoder as it was created.
    if (width != 0 && height != 0 && colorType != 0 && channels != 0)
        codec->SetupImage(width, height, channels, colorType, quality);
}

} // namespace

// ---- Window ----------------------------------------------------------------------------------

KvSubStream::KvSubStream(KvStream* source, long long offset, long long length, bool adopt)
    : fSource(source), fOffset(offset), fLength(length), fPosition(0)
{
    if (source != nullptr && !adopt) source->NewRef();
}

KvSubStream::~KvSubStream()
{
    // The window holds one reference in either case, the adopted one or the one added by the
    // constructor, so a single release is right for both.
    if (fSource != nullptr) fSource->Delete();
}

void KvSubStream::Read(void* dst, unsigned long count, unsigned long* got)
{
    unsigned long n = 0;
    if (fSource != nullptr && fPosition >= 0 && fPosition < fLength)
    {
        // Cuts the request at the window's end. With offset 1000, length 50 and position 40, a
        // read of 100 becomes 10 bytes from 1040, and the next read delivers 0 without an error.
        if (static_cast<long long>(count) > fLength - fPosition)
            count = static_cast<unsigned long>(fLength - fPosition);
        // The source is shared with other readers that may have moved it since the last call, so
        // its position is checked before every read and set again when it differs.
        if (fSource->GetPosition() != fOffset + fPosition)
            fSource->SetPosition(fOffset + fPosition, kKvSeekFromStart);
        fSource->Read(dst, count, &n);
        if (n > count) n = count;
        fPosition += static_cast<long long>(n);
    }
    if (got != nullptr) *got = n;
    if (fBudget != nullptr) fBudget->Charge(PDFBudget::kBytes, static_cast<long long>(n));
}

// The new position is not checked against the window. One before the start or past the end is
// kept, and Read then delivers 0 bytes until the position is back in range.
void KvSubStream::SetPosition(long long position, eKvFileSeekMode mode)
{
    switch (mode)
    {
    case kKvSeekFromStart: fPosition = position; break;
    // The sign is ignored: in a window of 50 bytes, both 10 and -10 lead to position 40.
    case kKvSeekFromEnd: fPosition = fLength - (position < 0 ? -position : position); break;
    case kKvSeekRelative: fPosition += position; break;
    default: break;
    }
}

// ---- Decoders and encoders ------------------------------------------------------------------------

KvFilter* PDFTools::GetDecoder(const char* name, bool mustExist)
{
    // The ASCII and run-length decoders are built directly; Flate, LZW, DCT and JPX come from the
    // module manager and so depend on its being able to create them.
    if (Is(name, kPDFName_ASCIIHexDecode, kPDFName_AHx)) return new ASCIIHexDecode();
    if (Is(name, kPDFName_ASCII85Decode, kPDFName_A85)) return new ASCII85Decode();
    if (Is(name, kPDFName_FlateDecode, kPDFName_Fl)) return CreateModule("FlateDecode");
    if (Is(name, kPDFName_LZWDecode, kPDFName_LZW)) return CreateModule("LZWDecode");
    if (Is(name, kPDFName_DCTDecode, kPDFName_DCT)) return CreateModule("DCTDecode");
    if (Is(name, kPDFName_RunLengthDecode, kPDFName_RL)) return new RunLengthDecode();
    if (Is(name, kPDFName_JPXDecode)) return CreateModule("JPXDecode");
    if (!mustExist) return nullptr;
    FilterNotAvailable(name);
}

KvStream* PDFTools::GetDecoder(const char* name, const PDFObj& parms, KvStream* source, bool adopt,
                               bool mustExist, bool option)
{
    KvFilter* decoder = GetDecoder(name, mustExist);
    // Nothing has touched source yet, so its reference is still the caller's, also when adopt is
    // true.
    if (decoder == nullptr) return nullptr;
    KvFilter* predictor = nullptr;
    bool attached = false;
    try
    {
        if (option)
        {
            if (auto* flate = static_cast<FlateDecodeFilter*>(decoder->Cast("FlateDecode"))) flate->SetOption(1);
            if (auto* dct = static_cast<PDFImageCodecFilter*>(decoder->Cast("DCTDecode"))) dct->SetOption(1);
        }
        if (source != nullptr)
        {
            decoder->Attach(source, adopt);
            // Set after Attach has returned, so the error path knows whether the decoder holds the
            // source.
            attached = true;
        }
        const bool withParms = parms.GetType() == PDFObj::kDict && parms.DictGetLength() > 0;
        if (withParms && Is(name, kPDFName_LZWDecode, kPDFName_LZW))
        {
            const PDFObj early = parms.DictGet(PDFName(kPDFName_EarlyChange));
            // 1 is the PDF default for EarlyChange, so the decoder is told just about a different
            // value.
            if (early.GetType() == PDFObj::kInt && early.GetInt() != 1)
                if (auto* lzw = static_cast<LZWDecodeFilter*>(decoder->Cast("LZWDecode")))
                    lzw->SetEarlyChange(early.GetInt());
        }
        // A non-empty parameter dictionary is enough to add the predictor stage, even when it has
        // no Predictor entry; the stage then gets predictor 1.
        if (withParms && (Is(name, kPDFName_FlateDecode, kPDFName_Fl) || Is(name, kPDFName_LZWDecode, kPDFName_LZW)))
        {
            // An entry that is missing or not an integer falls back to the PDF default: predictor
            // 1, 1 colour, 8 bits, 1 column.
            auto intOr = [&](int slot, int dflt) {
                const PDFObj v = parms.DictGet(PDFName(slot));
                return v.GetType() == PDFObj::kInt ? v.GetInt() : dflt;
            };
            const int p = intOr(kPDFName_Predictor, 1);
            const int colors = intOr(kPDFName_Colors, 1);
            const int bits = intOr(kPDFName_BitsPerComponent, 8);
            const int columns = intOr(kPDFName_Columns, 1);
            predictor = CreateModule("PredictorDecode");
            if (auto* pd = static_cast<PredictorDecodeFilter*>(predictor->Cast("PredictorDecode")))
                pd->SetParameters(p, colors, columns, bits);
            // The predictor takes over the decoder, so the caller gets one stream to delete for
            // both.
            predictor->Attach(decoder, true);
            return predictor;
        }
        return decoder;
    }
    catch (...)
    {
        if (predictor != nullptr)
        {
            // The predictor has not adopted the decoder yet when an error comes here.
            predictor->Delete();
        }
        // Deleting the decoder below also releases the source it adopted. The extra reference
        // makes up for that, so after an error the caller still owns source exactly as before the
        // call.
        if (attached && adopt && source != nullptr)
        {
            source->NewRef(); // the reference stays with the caller
        }
        decoder->Delete();
        throw;
    }
}

KvFilter* PDFTools::GetEncoder(const char* name, bool mustExist)
{
    if (Is(name, kPDFName_ASCIIHexDecode, kPDFName_AHx)) return new ASCIIHexEncode();
    // The Filter entry names the decoder a reader will need, so a Decode name selects the matching
    // encoder here. LZW, ASCII85 and run-length have no encoder in this list.
    if (Is(name, kPDFName_FlateDecode, kPDFName_Fl)) return CreateModule("FlateEncode");
    if (Is(name, kPDFName_DCTDecode, kPDFName_DCT)) return CreateModule("DCTEncode");
    if (Is(name, kPDFName_JPXDecode)) return CreateModule("JPXEncode");
    if (!mustExist) return nullptr;
    FilterNotAvailable(name);
}

KvStream* PDFTools::BuildDecodingStream(KvStream* source, const PDFObj& filters, const PDFObj& parms,
                                        bool option, bool mustExist, PDFBudget* budget)
{
    const int kind = filters.GetType();
    // No filter means the source itself comes back, not a wrapper. GetStream relies on this when
    // it compares the result with what it passed in.
    if (kind == PDFObj::kNull) return source;
    if (kind == PDFObj::kName)
    {
        // A single filter name may still come with an array of parameters; its first element then
        // belongs to the filter.
        const PDFObj p = parms.GetType() == PDFObj::kArray ? parms.ArrayGet(0) : parms;
        KvStream* decoder = GetDecoder(filters.GetName(), p, source, true, mustExist, option);
        if (decoder == nullptr || budget == nullptr) return decoder;
        ChargeStateTo(decoder, budget);
        return new PDFStageCounter(decoder, budget);
    }
    if (kind != PDFObj::kArray) ThrowPDF(pdfErrBadFilterName, "pdfErrBadFilterName");

    // The chain is built in a loop and its length bounded: reading it goes down one
    // call per stage, so the file must not choose the depth.
    const int n = filters.ArrayGetLength();
    if (n > kMaxFilters) TooManyFilters();
    const bool parmsArray = parms.GetType() == PDFObj::kArray;
    KvStream* chain = source;
    try
    {
        for (int i = 0; i < n; ++i)
        {
            // Parameters are matched to filters by index. A lone dictionary is used when there is
            // exactly one filter; with several it could belong to any of them, so they get null
            // parameters.
            PDFObj p;
            if (parmsArray)
                p = parms.ArrayGet(i);
            else if (n == 1)
                p = parms;
            char* name = filters.ArrayGet(i).GetName();
            KvStream* next = GetDecoder(name, p, chain, true, mustExist, option);
            if (next == nullptr)
            {
                // Gives up the stages built so far but keeps source alive for the caller, who
                // still owns it when null is returned.
                if (chain != source) ReleaseChain(chain, source);
                return nullptr;
            }
            // The first filter reads source and each later one reads the stage before it. For
            // [ASCII85Decode FlateDecode] with a ledger the result is counter, Flate, counter,
            // ASCII85, source, from top to bottom. chain is updated before the charging steps so
            // that the handler below releases the new stage too.
            chain = next;
            if (budget != nullptr)
            {
                ChargeStateTo(chain, budget);
                chain = new PDFStageCounter(chain, budget);
            }
        }
    }
    catch (...)
    {
        // When GetDecoder throws it has already handed back its reference to chain, so chain is
        // still owned here and is released once.
        if (chain != source) ReleaseChain(chain, source);
        throw;
    }
    return chain;
}

KvStream* PDFTools::BuildEncodingStream(KvStream* out, const PDFObj& filters, const PDFObj& dict,
                                        bool mustExist)
{
    const int kind = filters.GetType();
    if (kind == PDFObj::kNull) return out;
    if (kind != PDFObj::kName && kind != PDFObj::kArray)
        ThrowPDF(pdfErrBadFilterName, "pdfErrBadFilterName");
    const int n = kind == PDFObj::kName ? 1 : filters.ArrayGetLength();
    if (n > kMaxFilters) TooManyFilters();
    KvStream* chain = out;
    try
    {
        for (int i = 0; i < n; ++i)
        {
            char* name = kind == PDFObj::kName ? filters.GetName() : filters.ArrayGet(i).GetName();
            KvFilter* encoder = GetEncoder(name, mustExist);
            if (encoder == nullptr)
            {
                // Without mustExist, a single name that has no encoder gives out back unchanged,
                // whereas an array containing such a name gives null. With mustExist neither
                // happens, because GetEncoder throws.
                if (kind == PDFObj::kName) return out;
                if (chain != out) ReleaseChain(chain, out);
                return nullptr;
            }
            if (Is(name, kPDFName_DCTDecode, kPDFName_DCT)) SetupImageEncoder(encoder, dict, true);
            if (Is(name, kPDFName_JPXDecode)) SetupImageEncoder(encoder, dict, false);
            // The first filter writes to out and later ones are put on top, so data runs through
            // the array backwards. With [ASCIIHexDecode FlateDecode] the data is compressed first
            // and then written as hex, which a reader undoes in array order.
            encoder->Attach(chain, true);
            chain = encoder;
        }
    }
    catch (...)
    {
        if (chain != out) ReleaseChain(chain, out);
        throw;
    }
    return chain;
}

char* GetInlineAbbv(char* key)
{
    // The table holds name slots, which are turned into pointers by PDFName at each call, so the
    // comparison is again by address.
    static const int pairs[][2] = {
        {kPDFName_BitsPerComponent, kPDFName_BPC}, {kPDFName_ColorSpace, kPDFName_CS},
        {kPDFName_Decode, kPDFName_D},             {kPDFName_DecodeParms, kPDFName_DP},
        {kPDFName_Filter, kPDFName_F},             {kPDFName_Height, kPDFName_H},
        {kPDFName_ImageMask, kPDFName_IM},         {kPDFName_Interpolate, kPDFName_I},
        {kPDFName_Width, kPDFName_W}};
    for (const auto& pair : pairs)
        if (key == PDFName(pair[0])) return PDFName(pair[1]);
    return key;
}

PDFObj PDFTools::DictGetInline(const PDFObj& dict, const char* key, bool inlineImage)
{
    PDFObj v = dict.DictGet(key);
    // The full key wins when both are present. A key without an abbreviation comes back from
    // GetInlineAbbv unchanged, so the second lookup gives null again.
    if (inlineImage && v.IsNull()) return dict.DictGet(GetInlineAbbv(const_cast<char*>(key)));
    return v;
}

// ---- Reading and writing stream data -----------------------------------------------------------------

namespace
{

// Counts what the top of a decoding chain delivers and stops at the decoding limit, so
// no chain of filters (each bounded on its own) multiplies past it.
class PDFLimitedStream : public KvFilter
{
public:
    // doc (may be null) is charged for every byte delivered.
    PDFLimitedStream(KvStream* chain, PDFDoc* doc) : KvFilter(chain, true), fDoc(doc) {}
    void Read(void* dst, unsigned long count, unsigned long* got) override
    {
        unsigned long n = 0;
        Attached(__FILE__, __LINE__)->Read(dst, count, &n);
        if (n > count) n = count;
        fDelivered += static_cast<long long>(n);
        // fDelivered is a running total for the life of the stream, so small reads add up.
        // Reaching the limit exactly is allowed; one byte more throws before got is set.
        if (fDelivered > PDFDecodeLimit())
            ThrowPDF(pdfErrInvalidContent, "Decoded stream data exceeds the size limit");
        // This counts decoded output under its own heading. The last stage's counter charges the
        // same bytes as bytes moved, so 1000 bytes delivered appear once under each.
        if (fDoc != nullptr) fDoc->Charge(PDFBudget::kBytesDecoded, static_cast<long long>(n));
        if (got != nullptr) *got = n;
    }
    long long GetPosition() override { return fDelivered; }

private:
    long long fDelivered = 0;
    PDFDoc* fDoc; // not owned: a document outlives its values
};

} // namespace

// The caller owns the stream returned. A raw stream is opened first (memory source or file window,
// with decryption if needed), and then mode and fEncoded decide whether decoders go on top.
KvStream* PDFStream::GetStream(PDFStreamOpenMode mode, PDFStreamOpenFlags flags) const
{
    if ((flags & 1) != 0 && fDict.DictGet(PDFName(kPDFName_KVPIXMAP)).GetType() == PDFObj::kString)
    {
        // Pixel-map data named by a path in the dictionary: no pixel-map reader is part of
        // this engine, and a path taken from a document is never opened.
        throw KvError(1, "Pixel-map stream data is not read", __FILE__, __LINE__);
    }
    if (fSource == nullptr) throw KvError(20, "PDF stream without data", __FILE__, __LINE__);

    const PDFObj lengthValue = fDict.DictGet(PDFName(kPDFName_Length));
    const int length = lengthValue.GetInt();
    if (fDict.DictGet(PDFName(kPDFName_F)).GetType() == PDFObj::kString)
    {
        // Stream data in an external file named by the document: refused, so that no
        // document can make the engine read a local file.
        ThrowPDF(pdfErrInvalidContent, "Stream data in an external file is not read");
    }
    PDFDoc* doc = fDict.GetDoc(false);
    // A negative fOffset means the data begins wherever the source stands now, so this must be
    // read before anything moves the source.
    const long long start = fOffset < 0 ? fSource->GetPosition() : fOffset;
    long long size = length;
    KvStream* raw = nullptr;
    if (length == -1 && (doc == nullptr || !doc->IsFileSource(fSource)))
    {
        // A stream made in memory: its whole source.
        fSource->NewRef();
        // The stream returned is the source object itself with one more reference, not a copy:
        // reading it moves the position that other holders of the source see.
        raw = fSource;
        if (raw->IsPositionable()) raw->SetPosition(0, kKvSeekFromStart);
    }
    else
    {
        // Data in the document's file, whatever its Length says, is read through one
        // window from where the data begins: an unknown length (-1) ends at the
        // "endstream" that follows, found by a scan that is charged like the read.
        if (length == -1) size = doc->FindStreamLength(start);
        if (size < 0) ThrowPDF(pdfErrSyntax, "Negative stream Length");
        KvSubStream* window = new KvSubStream(fSource, start, size, false);
        // Every byte read from the file for a stream is charged, also when no filter
        // follows (data that overlaps other streams is read and charged again).
        if (doc != nullptr) window->SetBudget(&doc->GetBudget());
        raw = window;
        // Decryption keys depend on the object, so the stream must carry a reference giving its
        // object and generation number. Without one, or when no filter is returned, the window is
        // read as it is.
        if (fDecryption.GetDoc(false) != nullptr && fDecryption.GetRawType() == PDFObj::kRef)
        {
            try
            {
                KvFilter* decrypt = fDecryption.GetDoc(false)->CreateDecryptionFilterForObject(
                    fDecryption.GetObjectNumber(), fDecryption.GetGenerationNumber(), true, true);
                if (decrypt != nullptr)
                {
                    decrypt->Attach(window, true);
                    raw = decrypt;
                }
            }
            catch (...)
            {
                window->Delete();
                throw;
            }
        }
    }
    try
    {
        const PDFObj filters = PDFTools::DictGetInline(fDict, PDFName(kPDFName_Filter), false);
        if (mode == kPDFStreamDecoded && fEncoded)
        {
            const PDFObj parms = fDict.DictGet(PDFName(kPDFName_DecodeParms));
            PDFDoc* doc = fDict.GetDoc(false);
            KvStream* chain = PDFTools::BuildDecodingStream(raw, filters, parms, false, true,
                                                            doc != nullptr ? &doc->GetBudget() : nullptr);
            // No filter was applied, so the output cannot outgrow the stored bytes and the
            // decoded-size limit is not needed.
            if (chain == raw) return chain;
            return new PDFLimitedStream(chain, fDict.GetDoc(false));
        }
        if (mode == kPDFStreamEncoded && !fEncoded)
        {
            // Without a Filter the encoded and decoded forms are the same bytes, so the request
            // can be met; with one, the encoded form would first have to be produced, which
            // WriteData does.
            if (filters.IsNull()) return raw;
            throw KvError(1, "The encoded form of this stream does not exist", __FILE__, __LINE__);
        }
        return raw;
    }
    catch (...)
    {
        // BuildDecodingStream leaves the reference to raw with its caller when it throws, so raw
        // is released here once, along with any window or decryption filter it stands for.
        raw->Delete();
        throw;
    }
}

void PDFStream::WriteData(KvStream* out, bool encode, PDFStreamOpenFlags flags) const
{
    // BuildEncodingStream takes over a reference to out. This extra one is for it, and
    // target->Delete() gives it back on both the normal and the error path, so the caller's own
    // reference is untouched.
    out->NewRef();
    KvStream* target = out;
    KvStream* data = nullptr;
    bool chain = false;
    try
    {
        PDFStreamOpenMode mode;
        // Data held decoded is read in that form and sent through new encoders. Data already
        // encoded is copied as stored, so it still matches the Filter in its dictionary.
        if (encode && !fEncoded)
        {
            const PDFObj filters = PDFTools::DictGetInline(fDict, PDFName(kPDFName_Filter), false);
            target = PDFTools::BuildEncodingStream(out, filters, fDict, true);
            chain = target != out;
            mode = kPDFStreamDecoded;
        }
        else if (encode)
            mode = kPDFStreamEncoded;
        else
            mode = fEncoded ? kPDFStreamDecoded : kPDFStreamEncoded;
        data = GetStream(mode, flags);
        KvCopyStream(*data, *target, 0, 1024);
        data->Delete();
        // Cleared so that an error while the encoders are being ended does not delete the data
        // stream a second time.
        data = nullptr;
        if (chain)
        {
            KvFilter* top = static_cast<KvFilter*>(target->Cast("KvFilter"));
            if (top != nullptr) top->End();
            // The hexadecimal encoder ends only itself: a Flate encoder below it would keep
            // its last bytes. Every Flate encoder of the chain is ended (once).
            for (KvStream* s = top != nullptr ? top->GetAttachedStream() : nullptr; s != nullptr && s != out;)
            {
                // For [FlateDecode ASCIIHexDecode] the top is the hex encoder, ended above; the
                // loop then ends the Flate encoder and stops at out. out is left alone because its
                // owner ends it, as PDFDoc::WriteValue does with the cipher it passes in.
                if (auto* flate = static_cast<FlateEncodeFilter*>(s->Cast("FlateEncode"))) flate->End();
                KvFilter* f = static_cast<KvFilter*>(s->Cast("KvFilter"));
                s = f != nullptr ? f->GetAttachedStream() : nullptr;
            }
        }
        target->Delete();
    }
    catch (...)
    {
        if (data != nullptr) data->Delete();
        target->Delete();
        throw;
    }
}
