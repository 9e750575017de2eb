// Decodes arbitrary bytes through the PDF decoding chains: the first byte chooses a
// Filter/DecodeParms pair, the rest is the stream's data. Reading to the end may stop
// only with a KvError, never deliver more than the decoding limit, and two readings in
// different piece sizes must agree.

#include <cstddef>
#include <cstdint>
#include <string>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFFilterModules.h"

#include "FuzzSupport.h"

namespace
{

// The first input byte picks an entry modulo the count, so byte 13 gives 13 % 12 = 1, the
// Predictor 12 entry. Inserting or reordering entries changes which chain a stored input reaches.
const char* const kDicts[] = {
    "<</Filter /FlateDecode>>",
    "<</Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 4>>>>",
    "<</Filter /FlateDecode /DecodeParms <</Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 5>>>>",
    "<</Filter /FlateDecode /DecodeParms <</Predictor 2 /Colors 2 /BitsPerComponent 4 /Columns 7>>>>",
    "<</Filter /FlateDecode /DecodeParms <</Predictor 2 /Colors 1 /BitsPerComponent 16 /Columns 3>>>>",
    "<</Filter /LZWDecode>>",
    "<</Filter /LZWDecode /DecodeParms <</EarlyChange 0>>>>",
    "<</Filter [/ASCIIHexDecode /FlateDecode]>>",
    "<</Filter [/ASCII85Decode /LZWDecode]>>",
    "<</Filter [/FlateDecode /FlateDecode]>>",
    "<</Filter [/FlateDecode /RunLengthDecode]>>",
    "<</Filter /RunLengthDecode>>",
};
constexpr int kDictCount = sizeof kDicts / sizeof kDicts[0];

// Reads until a call delivers zero bytes. On a KvError it sets *failed and returns only the pieces
// completed before it. piece must not exceed the 4096 bytes of the local buffer.
std::string Read(PDFObj& stream, unsigned long piece, bool* failed)
{
    std::string out;
    *failed = false;
    // Declared outside the try so that the stream is deleted after success and after a KvError
    // alike; it stays null if opening it throws.
    KvStream* s = nullptr;
    try
    {
        s = stream.StreamOpenStream(kPDFStreamDecoded, 0);
        char buffer[4096];
        for (;;)
        {
            unsigned long got = 0;
            s->Read(buffer, piece, &got);
            if (got > piece) Fault("read delivered more than asked");
            if (got == 0) break;
            out.append(buffer, got);
            // Tested after every piece, so out grows past the limit by one piece at most.
            if (static_cast<long long>(out.size()) > PDFDecodeLimit()) Fault("decoding limit passed");
        }
    }
    catch (const KvError&)
    {
        *failed = true;
    }
    if (s != nullptr) s->Delete();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The selector byte is required; a single byte alone gives an empty stream with Length 0.
    if (size < 1) return 0;
    PDFSetDecodeLimit(4 << 20);
    try
    {
        PDFDoc doc;
        const std::string dictText = kDicts[data[0] % kDictCount];
        KvBuffer* text = new KvBuffer(dictText.data(), static_cast<unsigned long>(dictText.size()));
        PDFObj dict = doc.ReadObject(text, true, nullptr);
        text->Delete();
        dict.DictPut(PDFName(kPDFName_Length), PDFObj::NewInteger(static_cast<int>(size - 1)));
        PDFObj stream = PDFObj::NewStream(new KvBuffer(data + 1, static_cast<unsigned long>(size - 1)), true, 0,
                                          true, dict, PDFObj::Null, -1, false);
        bool failedSmall = false;
        bool failedLarge = false;
        // The predictor entries decode to rows of 4, 15, 7 and 6 bytes, so pieces of 13 end in the
        // middle of rows.
        const std::string small = Read(stream, 13, &failedSmall);
        const std::string large = Read(stream, 4096, &failedLarge);
        if (failedSmall != failedLarge) Fault("one reading failed, the other did not");
        // Text is compared only after success: a failing call's bytes are never appended, so the
        // partial results may differ in length.
        if (!failedSmall && small != large) Fault("readings in different pieces differ");
    }
    catch (const KvError&)
    {
        // Read catches decoding errors itself, so a KvError arriving here comes from the setup
        // around it.
        Fault("stream could not be set up");
    }
    return 0;
}
