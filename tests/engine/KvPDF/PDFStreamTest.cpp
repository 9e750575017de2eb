/*
 * Checks the decoding chains that PDFTools builds from Filter and DecodeParms, and the PDFObj
 * stream values that read and write through them. In a chain the source lies at the bottom and
 * each filter pulls data from the stream attached below it, so the last filter of the array ends
 * up on top. Deleting the top releases the source too, while a failed build leaves the source to
 * the caller. The tests go from the shape of the chains to the decoded bytes, then to windows and
 * writing, and end with damaged or hostile input. ErrorOf turns a thrown error into a code and a
 * message to compare.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "KvIO/KvStreamFilters.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvPDF/PDFStreams.h"
#include "PDFTestSupport.h"

namespace file_PDFStreamTest
{

using namespace pdftest;

namespace
{

// Only a read of zero bytes counts as the end, so a filter may deliver less than was asked for. A
// small chunk makes the filters stop and resume in the middle of their data.
std::string ReadAll(KvStream* s, unsigned long chunk = 7)
{
    std::string out;
    std::vector<char> buffer(chunk);
    for (;;)
    {
        unsigned long got = 0;
        s->Read(buffer.data(), chunk, &got);
        if (got == 0) break;
        out.append(buffer.data(), got);
    }
    return out;
}

std::string Deflate(const std::string& data)
{
    // compressBound gives the largest size the result can have. compress2 then stores the real
    // size in the same variable, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// The names of the chain from the top down to (not including) the source.
std::string ChainOf(KvStream* top, KvStream* source)
{
    std::string names;
    KvStream* s = top;
    while (s != nullptr && s != source)
    {
        names += std::string(s->GetTypeName()) + " ";
        // The cast gives null for a stream that is not a filter, which ends the walk even if the
        // source is not met. When the source itself is passed as top, the result is empty.
        KvFilter* f = static_cast<KvFilter*>(s->Cast("KvFilter"));
        s = f != nullptr ? f->GetAttachedStream() : nullptr;
    }
    return names;
}

// A stream value of a document over the bytes, with the dictionary text.
PDFObj StreamValue(PDFDoc& doc, const std::string& dictText, const std::string& data, bool encoded = true)
{
    // The encoded flag says whether the bytes are still in the form that Filter describes or have
    // already been decoded. The Length in the dictionary is not worked out here, so callers have
    // to make it fit the data.
    return PDFObj::NewStream(Bytes(data), true, 0, encoded, Parse(doc, dictText), PDFObj::Null, -1, false);
}

std::string Decoded(const PDFObj& stream, PDFStreamOpenMode mode = kPDFStreamDecoded)
{
    KvStream* s = stream.StreamOpenStream(mode, 0);
    try
    {
        std::string out = ReadAll(s, 1000);
        s->Delete();
        return out;
    }
    catch (...)
    {
        // Errors in the data can come up while reading, after the stream was opened, so it is
        // deleted on this path too before the error goes on to ErrorOf.
        s->Delete();
        throw;
    }
}

} // namespace

TEST(PDFFilters, ChainsAndParameters)
{
    PDFDoc doc;
    KvBuffer* source = Bytes("");
    // Parameters are matched to filters by position: null belongs to ASCIIHexDecode and the
    // dictionary to FlateDecode. The predictor therefore sits directly above Flate, and the hex
    // decoder stays next to the source.
    KvStream* chain = PDFTools::BuildDecodingStream(
        source, Parse(doc, "[/ASCIIHexDecode /FlateDecode]"),
        Parse(doc, "[null <</Predictor 12 /Columns 5>>]"), false, true);
    EXPECT_EQ(ChainOf(chain, source), "PredictorDecode FlateDecode ASCIIHexDecode ");
    auto* predictor = static_cast<PredictorDecodeFilter*>(chain->Cast("PredictorDecode"));
    ASSERT_NE(predictor, nullptr);
    EXPECT_EQ(predictor->GetPredictor(), 12);
    // Colors and BitsPerComponent are not in the dictionary, so 1 and 8 are the defaults.
    EXPECT_EQ(predictor->GetColors(), 1);
    EXPECT_EQ(predictor->GetColumns(), 5);
    EXPECT_EQ(predictor->GetBitsPerComponent(), 8);
    chain->Delete(); // releases the source with it

    struct Case
    {
        const char* filters;
        const char* parms;
        const char* chain;
    };
    // A dictionary with an entry in it brings in a predictor even without a Predictor key, as
    // Columns or EarlyChange alone show, while an empty one or null does not. A single dictionary
    // serves a filter array of one, but with two filters it is left unused, since it does not say
    // which filter it belongs to.
    const Case cases[] = {
        {"/FlateDecode", "<</Columns 4>>", "PredictorDecode FlateDecode "},
        {"/FlateDecode", "<<>>", "FlateDecode "},
        {"/FlateDecode", "null", "FlateDecode "},
        {"[/AHx /RL]", "null", "RunLengthDecode ASCIIHexDecode "},
        {"[/ASCII85Decode /FlateDecode]", "<</Predictor 12>>", "FlateDecode ASCII85Decode "},
        {"[/Fl]", "<</Predictor 12>>", "PredictorDecode FlateDecode "},
        {"/LZW", "<</EarlyChange 0>>", "PredictorDecode LZWDecode "},
        {"null", "null", ""},
    };
    for (const Case& c : cases)
    {
        KvBuffer* src = Bytes("");
        KvStream* top = PDFTools::BuildDecodingStream(src, Parse(doc, c.filters), Parse(doc, c.parms), false, true);
        EXPECT_EQ(ChainOf(top, src), c.chain) << c.filters << " " << c.parms;
        // Each case needs a source of its own because this releases it with the chain. In the case
        // without filters, top is the source itself.
        top->Delete();
    }

    // Flate with only Columns 4 gets the predictor (1, 1, 4, 8).
    KvStream* top = PDFTools::GetDecoder(gNames[kPDFName_FlateDecode], Parse(doc, "<</Columns 4>>"), nullptr,
                                         false, true, false);
    // No source is attached to this decoder, which is enough because only its settings are looked
    // at.
    auto* p = static_cast<PredictorDecodeFilter*>(top->Cast("PredictorDecode"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetPredictor(), 1);
    EXPECT_EQ(p->GetColumns(), 4);
    top->Delete();

    // Early change: 0 is passed on, 1 and absent leave the default.
    for (const char* parms : {"<</EarlyChange 0>>", "<</EarlyChange 1>>", "<</Columns 1>>"})
    {
        KvStream* lzw = PDFTools::GetDecoder(gNames[kPDFName_LZWDecode], Parse(doc, parms), nullptr, false, true, false);
        // These parameters also put a predictor on top, so the LZW decoder is the stream attached
        // below it.
        KvStream* below = static_cast<KvFilter*>(lzw->Cast("KvFilter"))->GetAttachedStream();
        auto* decoder = static_cast<LZWDecodeFilter*>(below->Cast("LZWDecode"));
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->GetEarlyChange(), std::string(parms) == "<</EarlyChange 0>>" ? 0 : 1) << parms;
        lzw->Delete();
    }

    std::string message;
    KvBuffer* src = Bytes("");
    EXPECT_EQ(ErrorOf([&] { PDFTools::BuildDecodingStream(src, Parse(doc, "/CCITTFaxDecode"), PDFObj::Null, false, true); },
                      &message),
              62u);
    EXPECT_EQ(message, "Filter not available: CCITTFaxDecode");
    EXPECT_EQ(ErrorOf([&] { PDFTools::BuildDecodingStream(src, Parse(doc, "5"), PDFObj::Null, false, true); }, &message),
              62u);
    EXPECT_EQ(message, "pdfErrBadFilterName");
    // A failing chain leaves the caller's reference alone; without mustExist it is null.
    EXPECT_EQ(ErrorOf([&] { PDFTools::BuildDecodingStream(src, Parse(doc, "[/AHx /CCF]"), PDFObj::Null, false, true); }),
              62u);
    EXPECT_EQ(PDFTools::BuildDecodingStream(src, Parse(doc, "[/AHx /JBIG2Decode]"), PDFObj::Null, false, false), nullptr);
    // Four builds have failed on this source by now, two of them with a good filter ahead of the
    // bad one. A count of 1 shows that none of them kept or dropped a reference, so the Delete
    // below is the one that frees it.
    EXPECT_EQ(src->RefCount(), 1);
    src->Delete();

    // Inline-image keys: the abbreviation is found only for inline images.
    PDFObj dict = Parse(doc, "<</W 7>>");
    EXPECT_EQ(PDFTools::DictGetInline(dict, gNames[kPDFName_Width], true).GetInt(), 7);
    EXPECT_TRUE(PDFTools::DictGetInline(dict, gNames[kPDFName_Width], false).IsNull());
}

TEST(PDFFilters, DecodersDeliverTheData)
{
    PDFDoc doc;
    const std::string text = "Colour bars: cyan, magenta, yellow, black. Colour bars again, and again.";
    // Flate from the system zlib decodes byte for byte, in small and large reads.
    PDFObj flate = StreamValue(doc, "<</Length " + std::to_string(Deflate(text).size()) + " /Filter /FlateDecode>>",
                               Deflate(text));
    EXPECT_EQ(Decoded(flate), text);
    KvStream* small = flate.StreamOpenStream(kPDFStreamDecoded, 0);
    // Reads of three bytes make the decoder hand out its output in pieces and carry on where it
    // stopped.
    EXPECT_EQ(ReadAll(small, 3), text);
    small->Delete();
    // The encoded form is the stored bytes.
    EXPECT_EQ(Decoded(flate, kPDFStreamEncoded), Deflate(text));

    // PNG predictors (up, Paeth) and TIFF predictor 2 over a 3-column, 2-colour row set.
    const std::string raw = std::string("\x01\x02\x03\x04\x05\x06", 6) + std::string("\x07\x09\x0b\x0d\x0f\x11", 6);
    std::string png;
    png += '\x02'; // up on the first row: adds zero
    png += raw.substr(0, 6);
    png += '\x02';
    // Each byte is stored as the difference from the byte above it, so the second row becomes 06
    // 07 08 09 0a 0b, the first being 07 - 01. The tag byte before each row is not part of the
    // decoded data.
    for (int i = 0; i < 6; ++i)
        png += static_cast<char>(raw[6 + i] - raw[i]);
    const std::string pngFlate = Deflate(png);
    PDFObj pred = StreamValue(doc,
                              "<</Length " + std::to_string(pngFlate.size()) +
                                  " /Filter /FlateDecode /DecodeParms <</Predictor 12 /Colors 2 /Columns 3>>>>",
                              pngFlate);
    EXPECT_EQ(Decoded(pred), raw);
    std::string tiff = raw;
    // Here the difference is to the same colour one pixel to the left, two bytes back, and rows
    // have no tag byte. The first pixel stays as it is, so the rows become 01 02 02 02 02 02 and
    // 07 09 04 04 04 04.
    for (int row = 0; row < 2; ++row)
        for (int i = 5; i >= 2; --i)
            tiff[row * 6 + i] = static_cast<char>(raw[row * 6 + i] - raw[row * 6 + i - 2]);
    const std::string tiffFlate = Deflate(tiff);
    PDFObj tiffStream = StreamValue(doc,
                                    "<</Length " + std::to_string(tiffFlate.size()) +
                                        " /Filter /Fl /DecodeParms <</Predictor 2 /Colors 2 /Columns 3>>>>",
                                    tiffFlate);
    EXPECT_EQ(Decoded(tiffStream), raw);

    // LZW: the example of the PDF reference (early change 1).
    const std::string lzw("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9);
    PDFObj lzwStream = StreamValue(doc, "<</Length 9 /Filter /LZWDecode>>", lzw);
    EXPECT_EQ(Decoded(lzwStream), std::string("\x2d\x2d\x2d\x2d\x2d\x41\x2d\x2d\x2d\x42"));

    // Hex then Flate, as the array orders them (the first nearest the raw data).
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    // The bytes must be unsigned: a negative char shifted right would index before the start of
    // digits.
    for (unsigned char c : Deflate(text))
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The > marks the end of hex data and counts towards Length.
    hex += ">";
    PDFObj hexFlate = StreamValue(doc, "<</Length " + std::to_string(hex.size()) + " /Filter [/AHx /Fl]>>", hex);
    EXPECT_EQ(Decoded(hexFlate), text);

    // Data held decoded: mode 2 gives it as it is even with a Filter; mode 0 then has no
    // encoded form.
    PDFObj plain = StreamValue(doc, "<</Length 3 /Filter /FlateDecode>>", "abc", false);
    EXPECT_EQ(Decoded(plain), "abc");
    EXPECT_EQ(ErrorOf([&] { Decoded(plain, kPDFStreamEncoded); }), 1u);
    PDFObj plainNoFilter = StreamValue(doc, "<</Length 3>>", "abc", false);
    // Without a Filter the encoded and the decoded form are the same bytes, so this mode works for
    // data held decoded as well.
    EXPECT_EQ(Decoded(plainNoFilter, kPDFStreamEncoded), "abc");
    // Length -1: the whole source from its start.
    KvBuffer* memory = Bytes("whole source");
    // The position is moved on purpose: a read that did not go back to the start would give only "
    // source".
    memory->SetPosition(5, kKvSeekFromStart);
    PDFObj inMemory = PDFObj::NewStream(memory, true, -1, false, Parse(doc, "<</Length -1>>"), PDFObj::Null, -1, false);
    EXPECT_EQ(Decoded(inMemory), "whole source");
    // A missing Length is PDF error 2.
    PDFObj noLength = StreamValue(doc, "<</Filter /AHx>>", "41>");
    std::string message;
    // The value itself can be made without a Length; the error comes when the stream is opened or
    // read.
    EXPECT_EQ(ErrorOf([&] { Decoded(noLength); }, &message), 62u);
    EXPECT_EQ(message, "pdfErrExpectedNumber");
}

TEST(PDFFilters, WindowAndWriting)
{
    KvBuffer* source = Bytes("0123456789abcdefghij");
    // The window covers source bytes 5 to 14. Positions inside it count from 0, and a read past
    // its end is cut short although the source goes on.
    KvSubStream window(source, 5, 10, true);
    char buffer[100];
    unsigned long got = 0;
    window.Read(buffer, 100, &got);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(buffer, 10), "56789abcde");
    window.Read(buffer, 100, &got);
    EXPECT_EQ(got, 0u);
    window.SetPosition(-3, kKvSeekFromEnd);
    EXPECT_EQ(window.GetPosition(), 7);
    // Three past the end would be position 13, outside the window. Such a move is ignored, not cut
    // back to the end, so the position stays at 7 and the next read gives the last three bytes.
    window.SetPosition(3, kKvSeekFromEnd);
    EXPECT_EQ(window.GetPosition(), 7);
    window.Read(buffer, 100, &got);
    EXPECT_EQ(std::string(buffer, got), "cde");

    // Writing encoded: Flate through the encoder decodes back to the data.
    PDFDoc doc;
    const std::string data(5000, 'x');
    // The data is held decoded, so writing it encoded has to run the encoders in the reverse of
    // the array order: hex first, then Flate around it, since decoding starts with Flate.
    PDFObj plain = StreamValue(doc, "<</Length 5000 /Filter [/FlateDecode /AHx]>>", data, false);
    KvBuffer* out = new KvBuffer();
    plain.StreamWrite(out, true, 0);
    // Compressed data can hold zero bytes, so the string is built with its size.
    const std::string encoded = std::string(static_cast<const char*>(out->GetBuffer()), out->GetSize());
    out->Delete();
    PDFObj back = StreamValue(doc, "<</Length " + std::to_string(encoded.size()) + " /Filter [/FlateDecode /AHx]>>",
                              encoded);
    EXPECT_EQ(Decoded(back), data);
    // Hex alone would double the 5000 bytes, so a smaller result shows that Flate was really
    // applied over it.
    EXPECT_LT(encoded.size(), data.size());
}

TEST(PDFFilters, HostileStreams)
{
    PDFDoc doc;
    // External data and pixel maps named by a document are never read, whatever the path.
    char fifo[] = "/tmp/orvik_pdf_fifoXXXXXX";
    ASSERT_NE(mkdtemp(fifo), nullptr);
    const std::string fifoPath = std::string(fifo) + "/pipe";
    // The FIFO has no writer, so opening it to read would block and the test would hang.
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/etc/passwd"), fifoPath})
    {
        PDFObj external = StreamValue(doc, "<</Length 0 /F (" + path + ")>>", "");
        std::string message;
        EXPECT_EQ(ErrorOf([&] { Decoded(external); }, &message), 62u) << path;
        PDFObj pixmap = StreamValue(doc, "<</Length 0 /_KV_PIXMAP (" + path + ")>>", "");
        KvStream* s = nullptr;
        EXPECT_EQ(ErrorOf([&] { s = pixmap.StreamOpenStream(kPDFStreamDecoded, 1); }), 1u);
        // The error comes from the open call itself, before a stream is handed out, so there is
        // nothing to delete.
        EXPECT_EQ(s, nullptr);
    }
    unlink(fifoPath.c_str());
    rmdir(fifo);

    // A Flate bomb inside a Flate bomb: the decoded data stops at the limit.
    const long long savedLimit = PDFDecodeLimit();
    // The limit is shared by all decoding, hence the saved value that is put back below. At 8 MiB
    // it is a quarter of the 32 MiB of zeros packed inside.
    PDFSetDecodeLimit(8 << 20);
    const std::string inner = Deflate(std::string(32 << 20, '\0'));
    const std::string outer = Deflate(inner);
    PDFObj bomb = StreamValue(doc, "<</Length " + std::to_string(outer.size()) + " /Filter [/Fl /Fl]>>", outer);
    std::string message;
    // Going over the limit is an error, not a silent cut, so the caller does not take part of the
    // data for the whole.
    EXPECT_EQ(ErrorOf([&] { Decoded(bomb); }, &message), 62u);
    EXPECT_EQ(message, "Decoded stream data exceeds the size limit");
    PDFSetDecodeLimit(savedLimit);

    // Damaged data: PDF errors, no reading past the input.
    for (const std::string& bad : {std::string("\x78\x9c\xff\xff\xff\xff", 6), std::string("\xff\xff\xff", 3)})
    {
        PDFObj damaged = StreamValue(doc, "<</Length " + std::to_string(bad.size()) + " /Filter /Fl>>", bad);
        EXPECT_EQ(ErrorOf([&] { Decoded(damaged); }), 62u);
        PDFObj lzwDamaged = StreamValue(doc, "<</Length " + std::to_string(bad.size()) + " /Filter /LZW>>", bad);
        // The result is not compared because the test leaves open whether LZW reports an error for
        // these bytes. The call only has to come back.
        ErrorOf([&] { Decoded(lzwDamaged); });
    }
    // Predictor parameters that make no sense.
    PDFObj badPredictor = StreamValue(doc, "<</Length 2 /Filter /Fl /DecodeParms <</Predictor 12 /Columns -4>>>>",
                                      Deflate("ab"));
    EXPECT_EQ(ErrorOf([&] { Decoded(badPredictor); }), 62u);
    // Image codecs are present but do not decode.
    PDFObj image = StreamValue(doc, "<</Length 3 /Filter /DCTDecode>>", "abc");
    // A filter that is not available at all gives 62, as CCITTFaxDecode does above, so the code 1
    // tells the two cases apart.
    EXPECT_EQ(ErrorOf([&] { Decoded(image); }), 1u);
}

} // namespace file_PDFStreamTest
