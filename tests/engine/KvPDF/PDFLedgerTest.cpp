// The ledger counts bytes where they move: file reads of streams and cross-reference
// sections, the output of every filter stage, names copied by every space that names
// them, pairs of intents and keys, XML nodes of embedded data. Each shape below is the
// small seed of a hostile file (fuzz/make_pdf_shapes.py writes them and their full sizes).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvPDF/PDFFunctions.h"
#include "KvPDF/PDFInfo.h"
#include "KvPDF/PDFReaderTools.h"
#include "KvPDF/PDFStreams.h"
#include "PDFTestSupport.h"
#include "support/TestPaths.h"

namespace file_PDFLedgerTest
{

using namespace pdftest;

namespace
{

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A seed of the PDF fuzz corpora.
std::string Seed(const char* name)
{
    return ReadFile(TestData("../../fuzz/corpus/pdf_analysis/") + name);
}

std::string Fixture(const char* name)
{
    return ReadFile(TestData("pdf/") + name);
}

template <class F> std::string PDFErrorOf(F f)
{
    std::string message;
    const unsigned long code = ErrorOf(f, &message);
    return code == 0 ? "" : std::to_string(code) + " " + message;
}

// Reads the file as the chart reader does: the analysis, then every spot colour in Lab.
std::string ReadAsChart(PDFDoc& doc, const std::string& pdf, PDFInfo& info)
{
    return PDFErrorOf([&] {
        doc.Open(Bytes(pdf), true, false, false);
        info.Analyze(&doc, false);
        for (int i = 0; i < info.GetSpotColors().GetDim(); ++i)
            info.CalcColorant(info.GetSpotColors().GetInkName(i), KvSig("Lab "), 7, false);
    });
}

// Sets the limit of a kind so that, for this file, it is exactly limit (the limit of bytes
// moved grows with the file).
void SetEffectiveLimit(PDFDoc& doc, PDFBudget::eKind kind, long long limit, size_t fileBytes)
{
    const long long perFile = kind == PDFBudget::kBytes ? PDFBudget::kBytesPerFileByte * static_cast<long long>(fileBytes) : 0;
    doc.GetBudget().SetLimit(kind, limit - perFile);
}

} // namespace

TEST(PDFLedger, FilterChainsAreBoundedLoops)
{
    // 32 filters make a chain; 33 are refused before any is made (a file of 60,000 used to
    // recurse once per filter while reading and crash).
    PDFDoc doc;
    auto chain = [&](int n) {
        std::string filters = "[";
        for (int i = 0; i < n; ++i)
            filters += " /AHx";
        return Parse(doc, filters + " ]");
    };
    KvBuffer* source = Bytes("");
    KvStream* built = PDFTools::BuildDecodingStream(source, chain(PDFTools::kMaxFilters), PDFObj::Null, false, true);
    ASSERT_NE(built, nullptr);
    built->Delete();
    source = Bytes("");
    EXPECT_EQ(PDFErrorOf([&] {
                  PDFTools::BuildDecodingStream(source, chain(PDFTools::kMaxFilters + 1), PDFObj::Null, false, true);
              }),
              "62 Too many filters");
    source->Delete();

    // The same for an output intent's profile and for a cross-reference stream.
    PDFDoc profile;
    PDFInfo info;
    EXPECT_EQ(ReadAsChart(profile, Seed("11_long_filter_chain.pdf"), info), "62 Too many filters");
    PDFDoc xref;
    EXPECT_EQ(PDFErrorOf([&] { xref.Open(Bytes(Seed("11b_long_xref_filter_chain.pdf")), true, false, false); }),
              "62 Too many filters");
}

TEST(PDFLedger, BytesAreChargedWhereTheyMove)
{
    // Each seed read as a chart ends with a read and at least the work its shape causes
    // (what the last stage, the first copy or the first pair alone would show is far less);
    // with the limit just below that it ends with the error naming the limit.
    struct Shape
    {
        const char* seed;
        PDFBudget::eKind kind;
        long long atLeast; // the work the shape causes, by its parameters
        long long below;   // a count the first read must not reach (-1: none)
    };
    const long long name = 16384 + 1;         // 14: one name of 16 KB and its end
    const long long arrayName = 2 + 1024 + 1; // 14c: two digits and 1024 bytes a name
    const std::vector<Shape> shapes = {
        // 3 object streams whose middle stage makes 64 KB of blanks that the last drops.
        {"12_middle_stage_blanks.pdf", PDFBudget::kBytes, 3 * 65536, -1},
        // 20 intents (one intent named 20 times) x 20 spectral keys: 400 pairs.
        {"13_intents_times_keys.pdf", PDFBudget::kNamesMerged, 400, 401},
        // One 16 KB name named by 20 Separation spaces: copied for the spot colours and
        // for the colorant look-up, once per space each time.
        {"14_long_shared_name.pdf", PDFBudget::kBytes, 2 * 20 * name, -1},
        // 20 DeviceN spaces sharing one Colorants dictionary of 2000 entries: walked once.
        {"14b_shared_colorants.pdf", PDFBudget::kResourcesWalked, 2000, 2 * 2000},
        // 20 DeviceN spaces sharing one array of 15 names of 1 KB.
        {"14c_shared_names_array.pdf", PDFBudget::kBytes, 2 * 20 * 15 * arrayName, -1},
        // 20 unfiltered cross-reference sections over one region of 16 KB.
        {"15_raw_xref_sections.pdf", PDFBudget::kBytes, 20 * 16384, -1},
        // 10 unfiltered spectral-data streams over one CxF text of 16 KB.
        {"15b_raw_spectral_overlap.pdf", PDFBudget::kBytes, 10 * 16384, -1},
        // 20 colour-space entries naming an object whose offset holds 16 KB of blanks and
        // then another object: the blanks are read once, not at every use (20 x 16 KB).
        {"24_mismatched_padded_object.pdf", PDFBudget::kBytes, 16384, 3 * 16384},
        // 5000 distinct names n0 .. n4999: their bytes, not their count.
        {"17_distinct_names.pdf", PDFBudget::kBytes, 10 * 2 + 90 * 3 + 900 * 4 + 4000 * 5, -1},
        // 20 DeviceN spaces sharing one array of 1000 copies of /a: each copy by its memory
        // (132 bytes), for the spot colours and for the colorant look-up (its 2 bytes of
        // text alone would be 80,000 in all).
        {"19_short_names_shared.pdf", PDFBudget::kBytes, 2 * 20 * 1000 * 132, -1},
        // An output-intent profile of two Flate stages, each undoing a PNG predictor of
        // 16 KB rows: each stage's row, previous row and output (the bytes the stages
        // deliver alone are about 2 x 16 KB).
        {"20_predictor_rows.pdf", PDFBudget::kBytes, 2 * 3 * 16384, -1},
        // 6 unfiltered spectral-data streams of unknown Length (-1, -2.0, an object holding
        // -1), each a CxF text of 4 KB, then 16 KB of padding: each stream is scanned for its
        // endstream and read, both charged, and none reads the padding.
        {"25_unknown_lengths.pdf", PDFBudget::kBytes, 6 * 2 * 4096, 6 * 16384},
        // 20 cross-reference stream sections, each beginning inside the previous one's hex
        // string: every section reads the 16 KB of blanks they share again.
        {"26_nested_xref_hex_blanks.pdf", PDFBudget::kBytes, 20 * 16384, -1},
        // The same for 20 pages.
        {"26b_nested_pages_hex_blanks.pdf", PDFBudget::kBytes, 20 * 16384, -1},
        // An object stream whose Flate data a PNG predictor undoes in 8192 rows of one byte:
        // each row by its two bytes of input and the work of a row, not only by the byte it
        // delivers (8192 in all).
        {"28_predictor_short_rows.pdf", PDFBudget::kBytes,
         8192 * (2 + PredictorDecodeFilter::kRowWorkBytes), -1},
    };
    for (const Shape& shape : shapes)
    {
        const std::string pdf = Seed(shape.seed);
        ASSERT_FALSE(pdf.empty()) << shape.seed;
        PDFDoc doc;
        PDFInfo info;
        EXPECT_EQ(ReadAsChart(doc, pdf, info), "") << shape.seed;
        const long long count = doc.GetBudget().GetCount(shape.kind);
        EXPECT_GE(count, shape.atLeast) << shape.seed;
        if (shape.below >= 0) EXPECT_LT(count, shape.below) << shape.seed;

        PDFDoc low;
        SetEffectiveLimit(low, shape.kind, shape.atLeast - 1, pdf.size());
        PDFInfo lowInfo;
        EXPECT_EQ(ReadAsChart(low, pdf, lowInfo), std::string("62 PDF work limit reached: ") + PDFBudget::GetName(shape.kind))
            << shape.seed;
    }

    // The middle stage is charged: the last stage alone delivers a few bytes a stream.
    PDFDoc doc;
    PDFInfo info;
    ASSERT_EQ(ReadAsChart(doc, Seed("12_middle_stage_blanks.pdf"), info), "");
    EXPECT_LT(doc.GetBudget().GetCount(PDFBudget::kBytesDecoded), 3 * 1024);
    // Every pair of intents and keys gives a spectral colorant.
    PDFDoc pairs;
    PDFInfo pairsInfo;
    ASSERT_EQ(ReadAsChart(pairs, Seed("13_intents_times_keys.pdf"), pairsInfo), "");
    EXPECT_EQ(pairsInfo.GetSpectralColorants().GetDim(), 400);
    EXPECT_EQ(pairsInfo.GetSpectralData().GetCount(), 400);
}

TEST(PDFLedger, CopiesOfNamesAndRowsAreChargedByTheirMemory)
{
    // A copy of a name: 128 bytes of string objects, list slots and hash node, and its
    // text twice with its end. /a: 128 + 2 * 2 = 132.
    EXPECT_EQ(PDFBudget::NameCopyBytes(1), 132);
    EXPECT_EQ(PDFBudget::NameCopyBytes(16384), 128 + 2 * 16385);
    PDFDoc names;
    const PDFObj space = Parse(names, "[/DeviceN [/a /a /a] /DeviceCMYK null]");
    const long long parsed = names.GetBudget().GetCount(PDFBudget::kBytes);
    KvArray<KvString> found;
    PDFTools::GetChannelNames(space, found);
    ASSERT_EQ(found.GetCount(), 3);
    EXPECT_EQ(names.GetBudget().GetCount(PDFBudget::kBytes) - parsed, 3 * 132);

    // One Flate stage undoing a PNG predictor of rows of 1000 bytes, three rows: the
    // 3000 bytes it delivers, its row (1001 with the type byte), previous row (1000) and
    // output (1000) once each, and every row's input (1001) and work (64).
    const std::string rows = std::string(1001, '\0') + std::string(1001, '\0') + std::string(1001, '\0');
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string data(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&data[0]), &size, reinterpret_cast<const Bytef*>(rows.data()),
              static_cast<uLong>(rows.size()), 9);
    data.resize(size);
    PDFDoc doc;
    PDFBudget budget;
    KvStream* chain = PDFTools::BuildDecodingStream(Bytes(data), Parse(doc, "/FlateDecode"),
                                                    Parse(doc, "<< /Predictor 12 /Columns 1000 >>"), false, true,
                                                    &budget);
    ASSERT_NE(chain, nullptr);
    std::string out(4000, 'x');
    unsigned long got = 0;
    EXPECT_EQ(PDFErrorOf([&] { chain->Read(&out[0], 4000, &got); }), "");
    chain->Delete();
    EXPECT_EQ(got, 3000u);
    EXPECT_EQ(PredictorDecodeFilter::kRowWorkBytes, 64);
    EXPECT_EQ(budget.GetCount(PDFBudget::kBytes), 3000 + 1001 + 1000 + 1000 + 3 * (1001 + 64));

    // Whatever the ledger allows, a row that data fills beyond 8 MB is refused (parameters
    // alone allocate nothing): 8 MB with its type byte reads, one byte more does not.
    const auto readRow = [&](int columns) {
        const std::string row(static_cast<size_t>(columns) + 1, '\0');
        uLongf n = compressBound(static_cast<uLong>(row.size()));
        std::string z(n, '\0');
        compress2(reinterpret_cast<Bytef*>(&z[0]), &n, reinterpret_cast<const Bytef*>(row.data()),
                  static_cast<uLong>(row.size()), 9);
        z.resize(n);
        KvStream* s = PDFTools::BuildDecodingStream(
            Bytes(z), Parse(doc, "/FlateDecode"),
            Parse(doc, "<< /Predictor 12 /Columns " + std::to_string(columns) + " >>"), false, true);
        unsigned long read = 0;
        const std::string error = PDFErrorOf([&] { s->Read(nullptr, static_cast<unsigned long>(columns) + 1, &read); });
        s->Delete();
        return error.empty() ? std::to_string(read) : error;
    };
    EXPECT_EQ(readRow((8 << 20) - 1), std::to_string((8 << 20) - 1));
    EXPECT_EQ(readRow(8 << 20), "62 Predictor rows too long");
}

// An object whose offset holds another object resolves to null once: a second use costs
// nothing (it used to read the padding before that object again at every use).
TEST(PDFLedger, MismatchedObjectIsReadOnce)
{
    const std::string pdf = Seed("24_mismatched_padded_object.pdf");
    PDFDoc doc;
    doc.Open(Bytes(pdf), true, false, false);
    const long long before = doc.GetBudget().GetCount(PDFBudget::kBytes);
    EXPECT_TRUE(doc.Resolve(4).IsNull());
    const long long once = doc.GetBudget().GetCount(PDFBudget::kBytes);
    EXPECT_GE(once - before, 16384);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(doc.Resolve(4).IsNull());
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kBytes), once);
}

namespace
{

// A file that is not memory (as a file on disk is read), counting the reads that reach it.
class CountingFile : public KvStreamImplemented
{
public:
    explicit CountingFile(const std::string& bytes) : fBytes(bytes) {}
    void Read(void* dst, unsigned long count, unsigned long* got) override
    {
        ++fReads;
        const size_t n =
            fPosition < fBytes.size() ? std::min<size_t>(count, fBytes.size() - fPosition) : 0;
        if (dst != nullptr && n > 0) std::memcpy(dst, fBytes.data() + fPosition, n);
        fPosition += n;
        if (got != nullptr) *got = static_cast<unsigned long>(n);
    }
    void SetPosition(long long offset, eKvFileSeekMode mode) override
    {
        const long long size = static_cast<long long>(fBytes.size());
        const long long to = mode == kKvSeekFromEnd    ? size - offset
                             : mode == kKvSeekRelative ? static_cast<long long>(fPosition) + offset
                                                       : offset;
        fPosition = static_cast<size_t>(to < 0 ? 0 : to);
    }
    long long GetPosition() override { return static_cast<long long>(fPosition); }
    bool IsPositionable() override { return true; }
    int GetReads() const { return fReads; }

private:
    std::string fBytes;
    size_t fPosition = 0;
    int fReads = 0;
};

} // namespace

TEST(PDFLedger, FileIsReadOnceWhateverTheOrderOfItsObjects)
{
    // 800 pages resolved in the reverse of their order in the file. Read from a file, each
    // byte of it is read once and charged once: the file read whole, or through windows of
    // 16 KB (each refilled once, or twice where a page lies across an edge). A window once
    // began where a page began: every page refilled it, one read of up to 64 KB a page,
    // and none was charged.
    const std::string pdf = Seed("27_descending_objects.pdf");
    ASSERT_GT(pdf.size(), 3u * 16384);
    const long long size = static_cast<long long>(pdf.size());
    PDFDoc memory;
    KvArray<PDFObj> pages;
    memory.Open(Bytes(pdf), true, false, false);
    PDFTools::GetPages(&memory, pages);
    ASSERT_EQ(pages.GetCount(), 800);
    const long long inMemory = memory.GetBudget().GetCount(PDFBudget::kBytes);

    struct Read
    {
        std::string error;
        long long charged;
        int reads;
    };
    const auto read = [&](long long wholeFileBytes, long long limit)
    {
        PDFDoc doc;
        doc.SetWholeFileBytes(wholeFileBytes);
        if (limit > 0) SetEffectiveLimit(doc, PDFBudget::kBytes, limit, pdf.size());
        CountingFile* file = new CountingFile(pdf);
        file->NewRef();
        const std::string error = PDFErrorOf(
            [&]
            {
                doc.Open(file, true, false, false);
                KvArray<PDFObj> found;
                PDFTools::GetPages(&doc, found);
                EXPECT_EQ(found.GetCount(), 800);
            });
        const Read result{error, doc.GetBudget().GetCount(PDFBudget::kBytes), file->GetReads()};
        file->Delete();
        return result;
    };
    const Read whole = read(PDFDoc::kWholeFileBytes, 0);
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.charged, inMemory + size);
    EXPECT_LE(whole.reads, 2);
    const Read windows = read(0, 0);
    EXPECT_EQ(windows.error, "");
    EXPECT_GE(windows.charged, inMemory + size);
    EXPECT_LE(windows.charged, inMemory + size + 4 * 16384);
    EXPECT_LE(windows.reads, 2 * (size / 16384 + 1));
    // With the limit just below, either way ends with the work-limit error.
    for (long long wholeFileBytes : {PDFDoc::kWholeFileBytes, 0LL})
        EXPECT_EQ(read(wholeFileBytes, inMemory + size - 1).error,
                  "62 PDF work limit reached: bytes moved")
            << wholeFileBytes;
}

TEST(PDFLedger, LimitOfBytesGrowsWithTheFile)
{
    PDFDoc doc;
    const long long base = PDFBudget::GetDefaultLimit(PDFBudget::kBytes);
    EXPECT_EQ(doc.GetBudget().GetLimit(PDFBudget::kBytes), base);
    const std::string pdf = Fixture("plain.pdf");
    doc.Open(Bytes(pdf), true, false, false);
    EXPECT_EQ(doc.GetBudget().GetLimit(PDFBudget::kBytes),
              base + PDFBudget::kBytesPerFileByte * static_cast<long long>(pdf.size()));
    // A file read whole is charged about its size, far below the limit.
    EXPECT_GT(doc.GetBudget().GetCount(PDFBudget::kBytes), 0);
    EXPECT_LT(doc.GetBudget().GetCount(PDFBudget::kBytes), 4 * static_cast<long long>(pdf.size()));
}

TEST(PDFLedger, XMLNodesAreChargedBeforeParsing)
{
    PDFDoc doc;
    std::string text = "<?xml version=\"1.0\"?><cc:CxF>";
    for (int i = 0; i < 1000; ++i)
        text += "<a/>";
    text += "</cc:CxF>";
    PDFTools::ChargeXMLNodes(&doc, KvString(text.c_str()));
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kXMLNodes), 1003);
    // The memory of the parse as bytes moved: three copies of the text (4038 bytes), 64
    // bytes for each of the 1003 nodes and for the one attribute ("=").
    ASSERT_EQ(text.size(), 4038u);
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kBytes), 3 * 4038 + 64 * 1003 + 64);
    doc.GetBudget().SetLimit(PDFBudget::kXMLNodes, 2000);
    EXPECT_EQ(PDFErrorOf([&] { PDFTools::ChargeXMLNodes(&doc, KvString(text.c_str())); }),
              "62 PDF work limit reached: XML nodes");
    PDFTools::ChargeXMLNodes(nullptr, KvString(text.c_str())); // no document: nothing to charge
}

TEST(PDFLedger, ObjectTableHoldsTheObjectsPresent)
{
    // A page at object 8,388,607: the table's size is the largest number + 1, its memory
    // (charged per entry) that of the four entries present.
    const std::string pdf = Seed("18_page_at_largest_number.pdf");
    PDFDoc doc;
    PDFInfo info;
    ASSERT_EQ(ReadAsChart(doc, pdf, info), "");
    KvArray<PDFObj> pages;
    PDFTools::GetPages(&doc, pages);
    ASSERT_EQ(pages.GetCount(), 1);
    EXPECT_EQ(pages[0].GetObjectNumber(), 8388607);
    EXPECT_EQ(doc.GetObjectCount(), 8388608);
    EXPECT_LT(doc.GetBudget().GetCount(PDFBudget::kBytes), 4096);
    EXPECT_FALSE(doc.IsDefined(8388606));
    EXPECT_TRUE(doc.IsDefined(8388607));

    // The lenient scan: numbers no object takes below the largest are free, and the free
    // entries link up to them.
    const std::string scanned = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n5 0 obj 7 endobj\n";
    PDFDoc lenient;
    lenient.Open(Bytes(scanned), true, false, true);
    EXPECT_EQ(lenient.GetObjectCount(), 6);
    EXPECT_EQ(lenient.GetEntry(0).offset, 2); // entry 0 links to the first free number
    for (int n = 2; n < 5; ++n)
        EXPECT_TRUE(lenient.GetEntry(n).flags & IndirectObject::kFree) << n;
    EXPECT_EQ(lenient.GetEntry(6).flags, 0);
    EXPECT_EQ(lenient.Resolve(5).GetInt(), 7);
}

TEST(PDFLedger, UnusualValidFilesRead)
{
    // The test form rewritten by qpdf (plain, object streams, linearized, QDF) and updated
    // incrementally: each reads with its one spot colour.
    for (const char* name : {"plain.pdf", "objstm.pdf", "linearized.pdf", "qdf.pdf", "incremental.pdf"})
    {
        PDFDoc doc;
        PDFInfo info;
        ASSERT_EQ(ReadAsChart(doc, Fixture(name), info), "") << name;
        ASSERT_EQ(info.GetSpotColors().GetDim(), 1) << name;
        EXPECT_STREQ(info.GetSpotColors().GetInkName(0).c_str(), "Orange") << name;
        KvArray<PDFObj> pages;
        PDFTools::GetPages(&doc, pages);
        EXPECT_EQ(pages.GetCount(), 2) << name;
    }

    // Object numbers in the millions, in a classic table and in a cross-reference stream.
    const std::string page = "<< /Type /Page /Parent 5000001 0 R /Resources << /ColorSpace << /CS0 [/Separation "
                             "/Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 1 0] "
                             "/N 1 >>] >> >> >>";
    const std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 5000001 0 R >>",
                                             "<< /Type /Pages /Kids [5000002 0 R] /Count 1 >>", page};
    std::string classic = "%PDF-1.4\n";
    std::string entries;
    std::string streamEntries;
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", classic.size());
        entries += line;
        const size_t at = classic.size();
        streamEntries += std::string(1, '\x01') + char(at >> 24) + char((at >> 16) & 0xFF) + char((at >> 8) & 0xFF) +
                         char(at & 0xFF) + std::string(1, '\0');
        classic += std::to_string(5000000 + i) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    std::string withStream = classic;
    const size_t xref = classic.size();
    classic += "xref\n0 1\n0000000000 65535 f \n5000000 3\n" + entries + "trailer\n<< /Size 5000003 /Root 5000000 0 R >>\n"
               "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    withStream += "5000003 0 obj << /Type /XRef /Size 5000004 /Index [5000000 3] /W [1 4 1] /Root 5000000 0 R /Length " +
                  std::to_string(streamEntries.size()) + " >>\nstream\n" + streamEntries +
                  "\nendstream endobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    for (const std::string& pdf : {classic, withStream})
    {
        PDFDoc doc;
        PDFInfo info;
        ASSERT_EQ(ReadAsChart(doc, pdf, info), "");
        ASSERT_EQ(info.GetSpotColors().GetDim(), 1);
        EXPECT_STREQ(info.GetSpotColors().GetInkName(0).c_str(), "Orange");
        EXPECT_GE(doc.GetObjectCount(), 5000003);
    }
}

TEST(PDFLedger, NameWithZeroByteIsWrittenWithHash00)
{
    // Two keys that differ only after a zero byte stay two keys when written and read back.
    PDFDoc doc;
    const PDFObj dict = Parse(doc, "<< /A#00B 1 /A#00C 2 >>");
    ASSERT_EQ(dict.DictGetLength(), 2);
    const std::string text = doc.Object2Text(dict).c_str();
    EXPECT_NE(text.find("/A#00B"), std::string::npos) << text;
    EXPECT_NE(text.find("/A#00C"), std::string::npos) << text;
    PDFDoc again;
    const PDFObj back = Parse(again, text);
    ASSERT_EQ(back.DictGetLength(), 2);
    EXPECT_EQ(back.DictGet(again.String2Name(KvString("A\0C", 3))).GetInt(), 2);
    // A name without a zero byte is written as before.
    EXPECT_EQ(std::string(doc.Object2Text(Parse(doc, "/Name#20X")).c_str()), "/Name#20X");
}

TEST(PDFLedger, PrintingOrdersAreMergedThroughOneKeySet)
{
    // One order of 1000 names N00000 .. N00999 (7 bytes each with their end) and 100 spaces
    // each with its own order [/A]. The merged keys are kept across the merges: each name is
    // copied, hashed into the merged keys and hashed once more against the spot colours, and
    // each of these is charged (the merge used to rebuild the keys of all names merged so
    // far at every order, uncharged).
    const std::string pdf = Seed("21_printing_order_merge.pdf");
    ASSERT_FALSE(pdf.empty());
    PDFDoc doc;
    PDFInfo info;
    ASSERT_EQ(ReadAsChart(doc, pdf, info), "");
    ASSERT_EQ(info.GetPrintingOrder().GetDim(), 1);
    EXPECT_STREQ(info.GetPrintingOrder().GetInkName(0).c_str(), "A");

    // The same file whose long order is under another key of the same length.
    std::string twin = pdf;
    const size_t at = twin.find("/PrintingOrder [/N");
    ASSERT_NE(at, std::string::npos);
    twin.replace(at, 14, "/PrintingOrdeX");
    PDFDoc other;
    PDFInfo otherInfo;
    ASSERT_EQ(ReadAsChart(other, twin, otherInfo), "");
    const long long names = 1000 * 7;
    const long long orderBytes =
        doc.GetBudget().GetCount(PDFBudget::kBytes) - other.GetBudget().GetCount(PDFBudget::kBytes);
    EXPECT_GE(orderBytes, 3 * names - 256);
    EXPECT_LT(orderBytes, 3 * names + 256);
}

TEST(PDFLedger, DecryptedStringsAreChargedOnce)
{
    // An RC4 document whose page holds a string of 64 KB: decrypted into one copy of the
    // cipher text's size, each byte charged. Its twin without the Encrypt entry reads the
    // same file unencrypted.
    const std::string pdf = Seed("22_rc4_long_string.pdf");
    ASSERT_FALSE(pdf.empty());
    PDFDoc doc;
    PDFInfo info;
    ASSERT_EQ(ReadAsChart(doc, pdf, info), "");
    ASSERT_TRUE(doc.IsEncrypted());
    ASSERT_EQ(info.GetSpotColors().GetDim(), 1);

    std::string twin = pdf;
    const size_t from = twin.find("/Encrypt");
    const size_t to = twin.find("] >>", from);
    ASSERT_NE(to, std::string::npos);
    twin.replace(from, to + 1 - from, std::string(to + 1 - from, ' '));
    PDFDoc plain;
    PDFInfo plainInfo;
    ASSERT_EQ(ReadAsChart(plain, twin, plainInfo), "");
    ASSERT_FALSE(plain.IsEncrypted());
    const long long decrypted =
        doc.GetBudget().GetCount(PDFBudget::kBytes) - plain.GetBudget().GetCount(PDFBudget::kBytes);
    EXPECT_GE(decrypted, 65536);
    EXPECT_LT(decrypted, 65536 + 4096);

    // With the limit just below, the decryption ends with the work-limit error.
    PDFDoc low;
    SetEffectiveLimit(low, PDFBudget::kBytes, plain.GetBudget().GetCount(PDFBudget::kBytes) + 65536 - 4096,
                      pdf.size());
    PDFInfo lowInfo;
    EXPECT_EQ(ReadAsChart(low, pdf, lowInfo), "62 PDF work limit reached: bytes moved");
}

TEST(PDFLedger, SharedPatternResourcesAreCopiedOnce)
{
    // Pattern entries naming one coloured tiling pattern whose resource dictionary holds 100
    // Separation spaces. A direct dictionary is kept as a copy: it is made once however many
    // entries name the pattern, and charged (each entry used to copy it again, uncharged, and
    // its spaces were recorded once per copy). Its twin names the same dictionary as an
    // indirect object, which is kept as a reference and not copied.
    const int spaceCount = 100;
    auto file = [&](int entries, bool direct) {
        std::string patterns;
        for (int i = 0; i < entries; ++i)
            patterns += " /P" + std::to_string(i) + " 4 0 R";
        std::string spaces;
        for (int i = 0; i < spaceCount; ++i)
            spaces += " /C" + std::to_string(i) + " [/Separation /I" + std::to_string(i) + " /DeviceRGB 5 0 R]";
        const std::string resources = "<< /ColorSpace <<" + spaces + " >> >>";
        return MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /Resources << /Pattern <<" + patterns + " >> >> >>",
                        StreamObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                                     "/XStep 1 /YStep 1 /Resources " + (direct ? resources : std::string("6 0 R")),
                                     ""),
                        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
                        direct ? std::string("null") : resources});
    };
    // The copy: the two dictionaries and each space's array of four values.
    const long long copyBytes = (2 + 5 * spaceCount) * 32;
    for (int entries : {1, 20})
    {
        SCOPED_TRACE(entries);
        PDFDoc doc;
        PDFInfo info;
        ASSERT_EQ(ReadAsChart(doc, file(entries, true), info), "");
        PDFDoc twin;
        PDFInfo twinInfo;
        ASSERT_EQ(ReadAsChart(twin, file(entries, false), twinInfo), "");
        EXPECT_EQ(info.GetSpotColors().GetDim(), spaceCount);
        EXPECT_EQ(info.GetColorSpaces().GetCount(), twinInfo.GetColorSpaces().GetCount());
        const long long copied = doc.GetBudget().GetCount(PDFBudget::kBytes) - twin.GetBudget().GetCount(PDFBudget::kBytes);
        EXPECT_GE(copied, copyBytes - 512);
        EXPECT_LE(copied, copyBytes + 512);
    }
}

TEST(PDFLedger, StreamsOfUnknownLengthEndAtTheirEndstream)
{
    // A stream of the file whose Length is -1 (also written -2.0, which rounds to it, or held
    // by another object) is read through the same charged window as any other: its data end
    // at the end of line before its endstream; the file around it is neither read nor
    // charged (it once took the whole file from its first byte, uncharged).
    struct Case
    {
        std::string length;
        std::string data;
        std::string expected;
    };
    const std::vector<Case> cases = {{"-1", "abc\n", "abc"},    {"-2.0", "abc\r\n", "abc"},
                                     {"2 0 R", "abc\r", "abc"}, {"-1", "a\nb\n", "a\nb"},
                                     {"-1", "\n", ""},          {"-1", "", ""}};
    const std::string padding(65536, ' ');
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length + " " + c.data);
        PDFDoc doc;
        doc.Open(Bytes(MakePDF({"<< /Type /Catalog >>", "-1",
                                "<< /Length " + c.length + " >>\nstream\n" + c.data + "endstream",
                                "(" + padding + ")"})),
                 true, false, false);
        const long long opened = doc.GetBudget().GetCount(PDFBudget::kBytes);
        std::string data;
        EXPECT_EQ(PDFErrorOf([&] { data = ReadDecoded(doc.Resolve(3)); }), "");
        EXPECT_EQ(data, c.expected);
        const long long charged = doc.GetBudget().GetCount(PDFBudget::kBytes) - opened;
        EXPECT_GT(charged, 0);
        EXPECT_LT(charged, 8192);
    }
    // Without an endstream the stream cannot be read.
    PDFDoc open;
    const std::string pdf = MakePDF({"<< /Type /Catalog >>", "<< /Length -1 >>\nstream\nabc"});
    open.Open(Bytes(pdf), true, false, false);
    const std::string start = std::to_string(pdf.find("abc"));
    EXPECT_EQ(PDFErrorOf([&] { ReadDecoded(open.Resolve(2)); }),
              "62 endstream not found for stream beginning at position " + start);

    // A repaired (lenient) reading keeps an empty stream's own bytes, none: the rest of the
    // file was once copied into memory for every empty stream.
    PDFDoc repaired;
    repaired.Open(Bytes(MakePDF({"<< /Type /Catalog >>", "<< /Length -1 >>\nstream\nendstream",
                                 "<< /Length 0 >>\nstream\nendstream", "(" + padding + ")"})),
                  true, false, true);
    for (int n : {2, 3})
    {
        const PDFObj stream = repaired.Resolve(n);
        ASSERT_EQ(stream.GetType(), PDFObj::kStream);
        KvStream* kept =
            static_cast<const PDFStream*>(stream.GetResolved(PDFObj::kStream).GetComplex())
                ->fSource;
        kept->SetPosition(0, kKvSeekFromEnd);
        EXPECT_EQ(kept->GetPosition(), 0) << n;
        EXPECT_EQ(ReadDecoded(stream), "");
    }

    // In an encrypted file such a stream is decrypted like any other.
    for (const char* name : {"rc4.pdf", "aes.pdf"})
    {
        SCOPED_TRACE(name);
        std::string file = Fixture(name);
        const size_t at = file.find("/Length ", file.find("6 0 obj"));
        ASSERT_NE(at, std::string::npos);
        file.replace(at + 8, 2, "-1");
        PDFDoc doc;
        doc.Open(Bytes(file), true, false, false);
        ASSERT_TRUE(doc.IsAuthenticated());
        std::string data;
        EXPECT_EQ(PDFErrorOf([&] { data = ReadDecoded(doc.Resolve(6)); }), "");
        EXPECT_EQ(data.substr(0, 7), "/CS0 cs");
    }

    // Bytes the tokenizer reads and keeps nothing of are charged like the rest: blanks in a
    // hex string, a backslash and its end of line in a literal string.
    PDFDoc tokens;
    long long before = tokens.GetBudget().GetCount(PDFBudget::kBytes);
    EXPECT_EQ(Text(Parse(tokens, "<" + std::string(10000, ' ') + "41>")), "A");
    EXPECT_GE(tokens.GetBudget().GetCount(PDFBudget::kBytes) - before, 10000);
    before = tokens.GetBudget().GetCount(PDFBudget::kBytes);
    std::string escapes;
    for (int i = 0; i < 5000; ++i)
        escapes += "\\\n";
    EXPECT_EQ(Text(Parse(tokens, "(" + escapes + "a)")), "a");
    EXPECT_GE(tokens.GetBudget().GetCount(PDFBudget::kBytes) - before, 10000);
}

TEST(PDFLedger, FunctionEvaluationsAreChargedByTheirCost)
{
    // Every evaluation charges bytes moved by what it reads and writes, whatever the
    // function; a stitching function its binary search, its sub-function its own part.
    // (A stitching function of 400,000 bounds once walked them all for each of 100,000
    // spots, uncharged.)
    std::string stitch = "<< /FunctionType 3 /Domain [0 2] /Functions [";
    for (int i = 0; i < 1000; ++i)
        stitch += " 7 0 R";
    stitch += " ] /Bounds [";
    for (int i = 0; i < 999; ++i)
        stitch += " 1.5";
    stitch += " ] /Encode [";
    for (int i = 0; i < 1000; ++i)
        stitch += " 0 1";
    stitch += " ] >>";
    PDFDoc doc;
    doc.Open(Bytes(MakePDF(
                 {"<< /Type /Catalog >>", "null",
                  "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>",
                  StreamObject(
                      "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
                      std::string(4, '\x80')),
                  StreamObject("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", "{ dup }"), stitch,
                  "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"})),
             true, false, false);
    struct Case
    {
        int object;
        int inputs;
        long long own;   // 8 bytes a value: the function's own evaluation
        long long total; // with its sub-functions
    };
    const std::vector<Case> cases = {
        {3, 1, 8 * (1 + 3 * 4), 104},                // exponential, 4 outputs: x, C0, C1 and out
        {4, 2, 8 * (3 * 1 + 2 * 2 + 1), 64},         // sampled, 2 inputs: a simplex of 3 nodes
        {5, 1, 8 * (1 + 2), 24},                     // calculator, 1 in, 2 out (steps apart)
        {6, 1, 8 * (10 + 4 + 1), 120 + 8 * (1 + 3)}, // stitching, 1000 functions: 10 steps
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.object);
        KvSmartPtr<PDFFunctionTrafo> f(GetPDFFunctionTrafo(doc.Resolve(c.object), nullptr, false),
                                       true);
        ASSERT_NE(f.Get(), nullptr);
        EXPECT_EQ(f.Get()->GetEvaluationBytes(), c.own);
        const long long before = doc.GetBudget().GetCount(PDFBudget::kBytes);
        for (int i = 0; i < 10; ++i)
            f.Get()->Transform(KvVector(c.inputs));
        EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kBytes) - before, 10 * c.total);
    }
    // Evaluations end with the ledger's error once its limit is reached.
    KvSmartPtr<PDFFunctionTrafo> f(GetPDFFunctionTrafo(doc.Resolve(6), nullptr, false), true);
    SetEffectiveLimit(doc, PDFBudget::kBytes, doc.GetBudget().GetCount(PDFBudget::kBytes) + 1000,
                      static_cast<size_t>(doc.GetBudget().GetFileBytes()));
    EXPECT_EQ(PDFErrorOf(
                  [&]
                  {
                      for (int i = 0; i < 10; ++i)
                          f.Get()->Transform(KvVector(1));
                  }),
              "62 PDF work limit reached: bytes moved");
}

TEST(PDFLedger, InkNamesOfOneKeyFindTheirSpaceOnce)
{
    // 256 spots whose names are the case variants of one word: distinct spot colours that
    // the loose match sees as one. The candidates of that key (256 spaces) are tested
    // once, charged, not once per spot (256 x 256).
    PDFDoc doc;
    PDFInfo info;
    ASSERT_EQ(ReadAsChart(doc, Seed("32_case_variant_inks.pdf"), info), "");
    ASSERT_EQ(info.GetSpotColors().GetDim(), 256);
    PDFDoc analysed;
    PDFInfo only;
    ASSERT_EQ(PDFErrorOf(
                  [&]
                  {
                      analysed.Open(Bytes(Seed("32_case_variant_inks.pdf")), true, false, false);
                      only.Analyze(&analysed, false);
                  }),
              "");
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kResourcesWalked) -
                  analysed.GetBudget().GetCount(PDFBudget::kResourcesWalked),
              256);
    // Every variant gets the colour of the first candidate (CMYK alternates, none in Lab).
    const KvVector first =
        info.CalcColorant(info.GetSpotColors().GetInkName(0), KvSig("Lab "), 7, false);
    const KvVector last =
        info.CalcColorant(info.GetSpotColors().GetInkName(255), KvSig("Lab "), 7, false);
    ASSERT_EQ(first.GetDim(), 4);
    ASSERT_EQ(last.GetDim(), 4);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(first[j], last[j]) << j;
}

TEST(PDFLedger, ProfileColorantTablesHoldAtMostAnInkSpace)
{
    // An output intent's profile with a colorant table of 2000 entries (an ink space holds
    // at most 1295): refused before its names are copied (1.6 million took 39 s).
    PDFDoc doc;
    PDFInfo info;
    EXPECT_EQ(ReadAsChart(doc, Seed("33_intent_profile_colorants.pdf"), info),
              "31 colorant table with more colorants than an ink space holds");
}

TEST(PDFLedger, ObjectTableLookUpsDoNotDependOnTheNumbers)
{
    // 2000 objects numbered k * 2357 (numbers a hash of the numbers sends to one bucket: a
    // file of such objects made every look-up walk the whole chain) against 2000 numbered
    // k: the table's comparisons per look-up are those of an ordered table either way.
    const auto comparisons = [](int step, long long* opening) {
        std::string text = "%PDF-1.4\n";
        std::string xref = "xref\n0 1\n0000000000 65535 f \n";
        const auto add = [&](int number, const std::string& body) {
            char line[40];
            std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", number, text.size());
            xref += line;
            text += std::to_string(number) + " 0 obj " + body + " endobj\n";
        };
        add(1, "<< /Type /Catalog >>");
        for (int k = 1; k <= 2000; ++k)
            add(k * step + 1, std::to_string(k));
        const size_t at = text.size();
        text += xref + "trailer\n<< /Size " + std::to_string(2000 * step + 2) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(at) + "\n%%EOF\n";
        PDFDoc doc;
        doc.Open(Bytes(text), true, false, false);
        *opening = doc.GetTableComparisons();
        int sum = 0;
        for (int k = 1; k <= 2000; ++k)
            sum += doc.Resolve(k * step + 1).GetInt();
        EXPECT_EQ(sum, 2000 * 2001 / 2);
        return doc.GetTableComparisons() - *opening;
    };
    long long openAimed = 0, openPlain = 0;
    const long long aimed = comparisons(2357, &openAimed);
    const long long plain = comparisons(1, &openPlain);
    // A look-up of 2001 entries compares at most twice the tree's height (2 * 11 + 2).
    EXPECT_LE(aimed, 2000 * 4 * 24);
    EXPECT_LE(openAimed, 2001 * 4 * 24);
    EXPECT_LE(aimed, plain * 3 / 2);
    EXPECT_LE(openAimed, openPlain * 3 / 2);
}

TEST(PDFLedger, PrintingOrderFallbackComparesNamesOnce)
{
    // One order of 40 long names (a common prefix of 392 bytes) in reverse order, and an
    // order [b] of its own: no order holds them all, so the names are taken one by one.
    // Each name's key is made once and numbered (charged by its bytes times the depth of the
    // index); the loop compares numbers (it used to compare the texts byte by byte at every
    // look-up, uncharged, and walk their trailing blanks each time).
    const auto read = [](int length, std::string* error) {
        const std::string prefix(static_cast<size_t>(length) - 8, 'X');
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i)
        {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%08d", i);
            names.push_back("/" + prefix + digits + "#20#20");
        }
        std::string order = "[";
        for (int i = 39; i >= 0; --i)
            order += names[static_cast<size_t>(i)] + " ";
        order += "]";
        const std::string b = "/" + prefix + "99999999";
        const std::string spaces =
            "<< /DA [/DeviceN 5 0 R /DeviceCMYK 6 0 R << /MixingHints << /PrintingOrder 5 0 R >> >>] "
            "/DB [/DeviceN [" + b + "] /DeviceCMYK 6 0 R << /MixingHints << /PrintingOrder [" + b + "] >> >>] >>";
        const std::string pdf = MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /ColorSpace 4 0 R >> >>",
                                         spaces, order,
                                         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>"});
        PDFDoc doc;
        PDFInfo info;
        *error = PDFErrorOf([&] {
            doc.Open(Bytes(pdf), true, false, false);
            info.Analyze(&doc, false);
        });
        std::vector<std::string> result;
        for (int i = 0; i < info.GetPrintingOrder().GetDim(); ++i)
        {
            const KvString name = info.GetPrintingOrder().GetInkName(i);
            result.push_back(std::string(name.c_str(), static_cast<size_t>(name.length())).substr(static_cast<size_t>(length) - 8, 8));
        }
        return std::make_tuple(result, doc.GetBudget().GetCount(PDFBudget::kBytes),
                               doc.GetBudget().GetCount(PDFBudget::kNamesMerged), pdf.size());
    };
    std::string error;
    const auto [shortOrder, shortBytes, shortNames, shortSize] = read(16, &error);
    ASSERT_EQ(error, "");
    const auto [longOrder, longBytes, longNames, longSize] = read(400, &error);
    ASSERT_EQ(error, "");
    // The order: the 40 names as their order has them, b where nothing is ahead of it.
    ASSERT_EQ(longOrder.size(), 41u);
    EXPECT_EQ(longOrder, shortOrder);
    std::vector<std::string> withoutB;
    for (const std::string& name : longOrder)
        if (name != "99999999") withoutB.push_back(name);
    ASSERT_EQ(withoutB.size(), 40u);
    for (int i = 0; i < 40; ++i)
    {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08d", 39 - i);
        EXPECT_EQ(withoutB[static_cast<size_t>(i)], digits);
    }
    // The names merged do not depend on the names' length; the bytes charged grow with the
    // names' bytes: the numbering charges each of the 81 names (40 and b in the orders, 41
    // taken) by its key times the index's depth (2 to 7 here), on top of the copies and
    // hashes charged before.
    EXPECT_EQ(longNames, shortNames);
    const long long extra = longBytes - shortBytes;
    EXPECT_GE(extra, 81LL * (400 - 16) * 8);
    EXPECT_LE(extra, 81LL * (400 - 16) * 20 + PDFBudget::kBytesPerFileByte * static_cast<long long>(longSize - shortSize));
}

TEST(PDFLedger, AlternateChainsAreChargedByTheLevelsWalked)
{
    // 10 Separation spaces sharing one chain of ICCBased spaces, each the /Alternate of the
    // one before: every level followed is charged to the resources walked, at every call
    // (100,000 spaces sharing a chain of 99 used to walk it uncharged for each spot).
    const auto read = [](int depth, std::string* error) {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /ColorSpace 4 0 R >> >>"};
        std::string spaces = "<<";
        for (int i = 0; i < 10; ++i)
            spaces += " /C" + std::to_string(i) + " [/Separation /S" + std::to_string(i) + " [/ICCBased 6 0 R] 5 0 R]";
        objects.push_back(spaces + " >>");
        objects.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>");
        for (int d = 0; d < depth; ++d)
            objects.push_back(StreamObject(
                "/N 4 /Alternate " + (d + 1 < depth ? "[/ICCBased " + std::to_string(7 + d) + " 0 R]" : std::string("/DeviceCMYK")),
                "x"));
        PDFDoc doc;
        PDFInfo info;
        *error = ReadAsChart(doc, MakePDF(objects), info);
        EXPECT_EQ(info.GetSpotColors().GetDim(), 10);
        return doc.GetBudget().GetCount(PDFBudget::kResourcesWalked);
    };
    std::string error;
    const long long shallow = read(1, &error);
    ASSERT_EQ(error, "");
    const long long deep = read(21, &error);
    ASSERT_EQ(error, "");
    // Each spot's colour follows the chain at least once more than the shallow file's.
    EXPECT_GE(deep - shallow, 10 * 20);

    // A chain deeper than the limit is refused.
    read(102, &error);
    EXPECT_NE(error.find("Invalid colorspace"), std::string::npos) << error;
}

// Every copy of a string's text is charged to its document by its memory; a file name
// longer than any file name is neither copied nor looked for.
TEST(PDFLedger, StringTextCopiesAreChargedAndOverlongFileNamesIgnored)
{
    PDFDoc doc;
    const PDFObj text = Parse(doc, ("(" + std::string(1000, 'a') + ")").c_str());
    const PDFBudget& budget = doc.GetBudget();
    long long before = budget.GetCount(PDFBudget::kBytes);
    EXPECT_EQ(text.GetText().length(), 1000);
    EXPECT_EQ(budget.GetCount(PDFBudget::kBytes) - before, PDFBudget::NameCopyBytes(1000));
    char cut[11];
    before = budget.GetCount(PDFBudget::kBytes);
    text.GetText(cut, sizeof cut);
    EXPECT_EQ(budget.GetCount(PDFBudget::kBytes) - before, PDFBudget::NameCopyBytes(10));

    const std::string name(4097, 'b');
    const PDFObj fileSpecification =
        Parse(doc, ("<< /F (" + name + ") /Mac (" + name + ") /Unix (" + name + ") >>").c_str());
    before = budget.GetCount(PDFBudget::kBytes);
    const long long probed = budget.GetCount(PDFBudget::kFilesProbed);
    EXPECT_EQ(PDFTools::StreamFromURL(fileSpecification), nullptr);
    // (The keys looked up are names of their own, charged when first made.)
    EXPECT_LT(budget.GetCount(PDFBudget::kBytes) - before, PDFBudget::NameCopyBytes(4097));
    EXPECT_EQ(budget.GetCount(PDFBudget::kFilesProbed), probed);

    // A name of a file's length is looked for, its copy charged.
    const PDFObj near = Parse(doc, ("<< /F (" + std::string(4096, 'c') + ") >>").c_str());
    before = budget.GetCount(PDFBudget::kBytes);
    EXPECT_EQ(PDFTools::StreamFromURL(near), nullptr);
    EXPECT_GE(budget.GetCount(PDFBudget::kBytes) - before, PDFBudget::NameCopyBytes(4096));
    EXPECT_GT(budget.GetCount(PDFBudget::kFilesProbed), probed);
}

TEST(PDFLedger, SharedAlternateChainsAreWalkedOnceAndChargedAtEveryUse)
{
    // n Separation spaces whose alternate is one ICCBased space at the head of a chain of
    // d Alternates. Every colour looked up charges the chain as if it were followed (the
    // candidate test, the tint transform and its last step: three times d a spot), but the
    // chain is followed once for the whole analysis (100,000 spots over a chain of 99 used
    // to follow it 300 times a spot).
    const auto read = [](int spots, int depth, long long* walked) {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << /ColorSpace 4 0 R >> >>"};
        std::string spaces = "<<";
        for (int i = 0; i < spots; ++i)
            spaces += " /C" + std::to_string(i) + " [/Separation /S" + std::to_string(i) + " 6 0 R 5 0 R]";
        objects.push_back(spaces + " >>");
        objects.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>");
        objects.push_back("[/ICCBased 7 0 R]");
        for (int d = 0; d < depth; ++d)
            objects.push_back(StreamObject(
                "/N 4 /Alternate " + (d + 1 < depth ? "[/ICCBased " + std::to_string(8 + d) + " 0 R]" : std::string("/DeviceCMYK")),
                "x"));
        PDFDoc doc;
        PDFInfo info;
        EXPECT_EQ(ReadAsChart(doc, MakePDF(objects), info), "");
        EXPECT_EQ(info.GetSpotColors().GetDim(), spots);
        *walked = info.GetAlternatesWalked();
        return doc.GetBudget().GetCount(PDFBudget::kResourcesWalked);
    };
    long long walked = 0;
    const long long shallow = read(10, 1, &walked);
    EXPECT_EQ(walked, 1);
    const long long deep = read(10, 21, &walked);
    EXPECT_EQ(walked, 21);
    EXPECT_EQ(deep - shallow, 10 * 3 * 20);
    // Ten times the spots: the chain is still followed once, each spot charged the same.
    const long long manyShallow = read(100, 1, &walked);
    EXPECT_EQ(walked, 1);
    const long long many = read(100, 21, &walked);
    EXPECT_EQ(walked, 21);
    EXPECT_EQ(many - manyShallow, 100 * 3 * 20);
}

TEST(PDFLedger, RememberedAlternateChainsStopWhereTheWalkWould)
{
    // A remembered chain met deeper in another chain is still measured from where it is
    // met: 61 levels met at depth 41 pass the limit of 100 as a walk would, and are
    // charged as far as the walk would have gone.
    PDFDoc doc;
    std::vector<std::string> objects = {"<< /Type /Catalog >>"};
    for (int d = 0; d < 101; ++d)
        objects.push_back(StreamObject(
            "/N 4 /Alternate " + (d + 1 < 101 ? "[/ICCBased " + std::to_string(3 + d) + " 0 R]" : std::string("/DeviceCMYK")),
            "x"));
    doc.Open(Bytes(MakePDF(objects)), true, false, false);
    PDFTools::ColorTypeMemo memo;
    const auto space = [&](int object) { return Parse(doc, "[/ICCBased " + std::to_string(object) + " 0 R]"); };
    // From object 42: 61 levels, within the limit.
    const PDFObj tail = space(42);
    EXPECT_EQ(PDFTools::Obj2ColorSpace(tail, 0, &memo), KvSig("CMYK"));
    EXPECT_EQ(memo.GetLevelsWalked(), 61);
    const long long before = doc.GetBudget().GetCount(PDFBudget::kResourcesWalked);
    EXPECT_EQ(PDFTools::Obj2ColorSpace(tail, 0, &memo), KvSig("CMYK"));
    EXPECT_EQ(memo.GetLevelsWalked(), 61);
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kResourcesWalked) - before, 61);
    // Met at depth 41 it would pass 100: the same error as walking it, and the same charge.
    const long long atError = doc.GetBudget().GetCount(PDFBudget::kResourcesWalked);
    EXPECT_EQ(PDFErrorOf([&] { PDFTools::Obj2ColorSpace(tail, 41, &memo); }), "62 Invalid colorspace");
    const long long charged = doc.GetBudget().GetCount(PDFBudget::kResourcesWalked) - atError;
    const long long walkedBefore = doc.GetBudget().GetCount(PDFBudget::kResourcesWalked);
    EXPECT_EQ(PDFErrorOf([&] { PDFTools::Obj2ColorSpace(tail, 41); }), "62 Invalid colorspace");
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kResourcesWalked) - walkedBefore, charged);
    EXPECT_EQ(charged, 101 - 41);
}

TEST(PDFLedger, NamesReadAgainAreTheInternedNames)
{
    // 6000 distinct short names, each read three times among the others: every token is
    // the document's interned name of its text, whichever names met before it, and a name
    // new to the document is charged once.
    PDFDoc doc;
    std::string text = "[";
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 6000; ++i)
            text += " /N" + std::to_string((i * 7919 + round * 13) % 6000);
    text += " ]";
    const long long before = doc.GetBudget().GetCount(PDFBudget::kBytes);
    const PDFObj names = Parse(doc, text);
    const long long charged = doc.GetBudget().GetCount(PDFBudget::kBytes) - before;
    ASSERT_EQ(names.ArrayGetLength(), 18000);
    for (int k = 0; k < 18000; ++k)
    {
        const char* name = names.ArrayGet(k).GetName();
        ASSERT_EQ(name, doc.String2Name(KvString(name))) << k;
        ASSERT_EQ(std::string(name), "N" + std::to_string(((k % 6000) * 7919 + (k / 6000) * 13) % 6000)) << k;
    }
    // The bytes read and the values parsed, and 6000 names kept: the same however often
    // each is read.
    PDFDoc once;
    std::string single = "[";
    for (int i = 0; i < 6000; ++i)
        single += " /N" + std::to_string(i);
    single += " ]";
    const long long onceBefore = once.GetBudget().GetCount(PDFBudget::kBytes);
    Parse(once, single);
    const long long onceCharged = once.GetBudget().GetCount(PDFBudget::kBytes) - onceBefore;
    // The two texts differ by the bytes and values of 12000 names read again.
    const long long again = static_cast<long long>(text.size() - single.size()) + 12000 * 32;
    EXPECT_EQ(charged - onceCharged, again);
}

TEST(PDFLedger, MovedValuesKeepTheirCount)
{
    // A value moved is taken over whole (its source left null) without a copy of its
    // shared object; a value moved onto another releases what that one held.
    PDFDoc doc;
    const int live = PDFComplexObject::gCount;
    PDFObj array = Parse(doc, "[1 2 3]");
    PDFObj text = Parse(doc, "(abc)");
    EXPECT_EQ(PDFComplexObject::gCount, live + 2);
    PDFObj moved(std::move(array));
    EXPECT_EQ(array.GetRawType(), PDFObj::kNull);
    EXPECT_EQ(moved.ArrayGetLength(), 3);
    moved = std::move(text);
    EXPECT_EQ(PDFComplexObject::gCount, live + 1);
    EXPECT_EQ(std::string(moved.GetText().c_str()), "abc");
    EXPECT_EQ(text.GetRawType(), PDFObj::kNull);
    moved = PDFObj();
    EXPECT_EQ(PDFComplexObject::gCount, live);
}

TEST(PDFLedger, CryptFiltersAreLookedUpOncePerDocument)
{
    // A version 4 document whose crypt filter's method is a long name that no object needs
    // decrypting with. The filters of strings and streams are looked up when encryption is
    // set up and the method's name charged there, once each; no object read asks again.
    // Its twin holds the same names, the long one in another entry, and reads alike.
    const std::string pdf = Seed("22b_long_cfm_name.pdf");
    ASSERT_FALSE(pdf.empty());
    const size_t length = 4096;
    const std::string method = "/CFM /" + std::string(length, 'A');
    const size_t at = pdf.find(method + " ");
    ASSERT_NE(at, std::string::npos);
    const std::string kept(length - 6, 'A');
    std::string longMethod = pdf, shortMethod = pdf;
    longMethod.replace(at, method.size(), "/CFM /" + kept + " /Z /N");
    shortMethod.replace(at, method.size(), "/CFM /N /Z /" + kept);
    for (bool resolveAll : {false, true})
    {
        PDFDoc a, b;
        ASSERT_EQ(PDFErrorOf([&] { a.Open(Bytes(longMethod), true, resolveAll, false); }), "");
        ASSERT_EQ(PDFErrorOf([&] { b.Open(Bytes(shortMethod), true, resolveAll, false); }), "");
        ASSERT_TRUE(a.IsEncrypted());
        EXPECT_EQ(a.GetBudget().GetCount(PDFBudget::kBytes) - b.GetBudget().GetCount(PDFBudget::kBytes),
                  2 * static_cast<long long>(kept.size() - 1))
            << resolveAll;
    }

    // Crypt filters whose names share a long prefix: found once, each name charged by the
    // halvings of the look-up (4 filters: 3 halvings), the read ends as before.
    const std::string shared = Seed("22c_crypt_filter_keys_shared_prefix.pdf");
    ASSERT_FALSE(shared.empty());
    PDFDoc c;
    EXPECT_EQ(PDFErrorOf([&] { c.Open(Bytes(shared), true, true, false); }), "");
    EXPECT_TRUE(c.IsEncrypted());
}

TEST(PDFLedger, TextOfValuesIsChargedByWhatItWrites)
{
    // Value text written for a walk: every byte it writes (indentation, names, numbers,
    // escapes) is charged to the document, so nested dictionaries written with their depth
    // in tabs each end at the limit, not after gigabytes of tabs.
    PDFDoc doc;
    const PDFObj value =
        Parse(doc, "<< /a << /b << >> /s (a\\000b\\() >> /h <0A0B> /n [1 2.5 /N#20] >>");
    const long long before = doc.GetBudget().GetCount(PDFBudget::kBytes);
    const std::string text = doc.Object2Text(value).c_str();
    const long long tabs = std::count(text.begin(), text.end(), '\t');
    EXPECT_EQ(tabs, 10) << text; // 1, 2, 2, 1 and 1 for the entries, 2 and 1 for the ends
    ASSERT_NE(text.find("(a\\000b\\()"), std::string::npos) << text;
    ASSERT_NE(text.find("<0a0b>"), std::string::npos) << text;
    ASSERT_NE(text.find("[ 1 2.5 /N#20]"), std::string::npos) << text;
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kBytes) - before,
              static_cast<long long>(text.size()));

    // The seed: 40 nested dictionaries around 2000 empty ones, each closed at its depth
    // (every object read when the document is opened).
    const std::string pdf = Seed("22d_nested_dicts_written.pdf");
    ASSERT_FALSE(pdf.empty());
    PDFDoc nested;
    ASSERT_EQ(PDFErrorOf([&] { nested.Open(Bytes(pdf), true, true, false); }), "");
    const long long opened = nested.GetBudget().GetCount(PDFBudget::kBytes);
    KvString written;
    ASSERT_EQ(PDFErrorOf([&] { written = nested.Object2Text(nested.MakeReference(3, 0)); }), "");
    const std::string all = written.c_str();
    EXPECT_GT(std::count(all.begin(), all.end(), '\t'), 2000 * 40);
    EXPECT_EQ(nested.GetBudget().GetCount(PDFBudget::kBytes) - opened,
              static_cast<long long>(all.size()));
    // With the limit just below, the text ends with the work-limit error.
    PDFDoc low;
    SetEffectiveLimit(low, PDFBudget::kBytes, opened + static_cast<long long>(all.size()) - 1,
                      pdf.size());
    ASSERT_EQ(PDFErrorOf([&] { low.Open(Bytes(pdf), true, true, false); }), "");
    EXPECT_EQ(PDFErrorOf([&] { low.Object2Text(low.MakeReference(3, 0)); }), "62 PDF work limit reached: bytes moved");
}

TEST(PDFLedger, TextOfOneValueEndsAtItsCap)
{
    // One value's text is held whole, so it has a size cap of its own (16 MiB), whatever
    // the ledger would still allow: zero bytes written as four-byte escapes reach it from a
    // quarter of that. Below the cap the text is written whole; past it the write ends
    // with the work-limit error before more than the cap is charged.
    const long long cap = 16LL << 20;
    for (const long long zeros : {cap / 4 - 8, cap / 4})
    {
        PDFDoc doc;
        doc.GetBudget().SetLimit(PDFBudget::kBytes, 1LL << 40);
        PDFObj value = Parse(doc, "<< >>");
        value.DictPut(doc.String2Name("s"),
                      PDFObj::NewString(KvArray<char>(static_cast<int>(zeros), '\0')));
        const long long before = doc.GetBudget().GetCount(PDFBudget::kBytes);
        KvString text;
        const std::string error = PDFErrorOf([&] { text = doc.Object2Text(value); });
        const long long charged = doc.GetBudget().GetCount(PDFBudget::kBytes) - before;
        const long long whole = 4 * zeros + static_cast<long long>(std::strlen("<<\n\t/s ()\n>>"));
        if (whole <= cap)
        {
            EXPECT_EQ(error, "");
            EXPECT_EQ(static_cast<long long>(text.length()), whole);
            EXPECT_EQ(charged, whole);
        }
        else
        {
            EXPECT_EQ(error, "62 PDF work limit reached: value text of 16777216 bytes");
            EXPECT_LE(charged, cap);
        }
    }
}

TEST(PDFLedger, LenientReadDecryptsWhatItScanned)
{
    // The lenient scan keeps objects before it meets the trailer's Encrypt entry: they are
    // decrypted once the scan ends, to the same text the strict read gives (the seed's
    // string is stored as 64 KB of "a", whatever they decrypt to), and the Encrypt
    // dictionary itself stays as it is.
    const std::string pdf = Seed("22_rc4_long_string.pdf");
    ASSERT_FALSE(pdf.empty());
    std::string texts[2];
    for (bool lenient : {false, true})
    {
        PDFDoc doc;
        ASSERT_EQ(PDFErrorOf([&] { doc.Open(Bytes(pdf), true, false, lenient); }), "") << lenient;
        ASSERT_TRUE(doc.IsEncrypted()) << lenient;
        ASSERT_TRUE(doc.IsAuthenticated()) << lenient;
        const KvString junk = doc.Resolve(3).DictGet(doc.String2Name("Junk")).GetText();
        texts[lenient] = std::string(junk.c_str(), static_cast<size_t>(junk.length()));
        EXPECT_EQ(texts[lenient].size(), 65536u) << lenient;
        const KvString owner = doc.Resolve(5).DictGet(doc.String2Name("O")).GetText();
        EXPECT_EQ(std::string(owner.c_str(), static_cast<size_t>(owner.length())), std::string(32, '\0')) << lenient;
    }
    EXPECT_NE(texts[1], std::string(65536, 'a'));
    EXPECT_TRUE(texts[0] == texts[1]);

    // A file with object streams has no trailer keyword: the catalog, the Encrypt entry and
    // the ID are in the cross-reference stream's dictionary, which the scan takes as its
    // trailer. The catalog's strings, the object stream and the page's content read alike.
    const std::string objstm = Fixture("aes_objstm.pdf");
    ASSERT_FALSE(objstm.empty());
    std::string read[2];
    for (bool lenient : {false, true})
    {
        PDFDoc doc;
        ASSERT_EQ(PDFErrorOf([&] { doc.Open(Bytes(objstm), true, false, lenient); }), "") << lenient;
        ASSERT_TRUE(doc.IsEncrypted()) << lenient;
        ASSERT_TRUE(doc.IsAuthenticated()) << lenient;
        EXPECT_EQ(doc.GetRoot().GetObjectNumber(), 1) << lenient;
        ASSERT_EQ(PDFErrorOf([&] {
                      read[lenient] = std::string(doc.Object2Text(doc.Resolve(1)).c_str()) + "|" +
                                      ReadDecoded(doc.Resolve(2)) + "|" + ReadDecoded(doc.Resolve(7));
                  }),
                  "")
            << lenient;
    }
    EXPECT_NE(read[0].find("/Info <436f6174656420287465737429>"), std::string::npos) << read[0]; // "Coated (test)"
    EXPECT_NE(read[0].find("/CS0 cs 1 scn"), std::string::npos) << read[0];
    EXPECT_EQ(read[1], read[0]);
}

TEST(PDFLedger, LenientScanReadsObjectStreamMembers)
{
    // A file with object streams whose cross-reference offset is damaged: the strict read
    // fails, the lenient scan finds the object stream and reads its members as the strict
    // read of the sound file does (the catalog, the pages and the output intent live only
    // there), the stream decoded once and charged as bytes decoded and values parsed.
    const std::string sound = Fixture("objstm.pdf");
    ASSERT_FALSE(sound.empty());
    std::string damaged = sound;
    const size_t at = damaged.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    const size_t digits = damaged.find_first_of("0123456789", at);
    damaged.replace(digits, damaged.find_first_not_of("0123456789", digits) - digits, "17");
    PDFDoc broken;
    EXPECT_NE(PDFErrorOf([&] { broken.Open(Bytes(damaged), true, false, false); }), "");

    PDFDoc strict;
    ASSERT_EQ(PDFErrorOf([&] { strict.Open(Bytes(sound), true, false, false); }), "");
    PDFDoc lenient;
    ASSERT_EQ(PDFErrorOf([&] { lenient.Open(Bytes(damaged), true, false, true); }), "");
    const long long decoded = lenient.GetBudget().GetCount(PDFBudget::kBytesDecoded);
    const long long parsed = lenient.GetBudget().GetCount(PDFBudget::kValuesParsed);
    EXPECT_EQ(lenient.GetRoot().GetObjectNumber(), strict.GetRoot().GetObjectNumber());
    int members = 0;
    for (int n = 1; n < strict.GetObjectCount(); ++n)
    {
        const PDFObj value = strict.Resolve(n);
        if (value.IsNull() || value.GetRawType() == PDFObj::kStream) continue;
        EXPECT_EQ(std::string(lenient.Object2Text(lenient.Resolve(n)).c_str()),
                  std::string(strict.Object2Text(value).c_str()))
            << n;
        ++members;
    }
    EXPECT_GE(members, 5);
    KvArray<PDFObj> pages;
    PDFTools::GetPages(&lenient, pages);
    ASSERT_EQ(pages.GetCount(), 2);
    EXPECT_EQ(ReadDecoded(pages[0].DictGet(lenient.String2Name("Contents"))).substr(0, 7),
              "/CS0 cs");
    // The members were read (and charged) when the file was opened, not again on use.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(parsed, 0);
    EXPECT_EQ(lenient.GetBudget().GetCount(PDFBudget::kValuesParsed), parsed);

    // A damaged object stream is passed over: the objects outside it still read.
    std::string bad = damaged;
    const size_t count = bad.find("/Type /ObjStm /Length 324 /Filter /FlateDecode /N 5 ");
    ASSERT_NE(count, std::string::npos);
    bad.replace(bad.find("/N 5", count), 4, "/N 9"); // more members than its header lists
    PDFDoc passed;
    ASSERT_EQ(PDFErrorOf([&] { passed.Open(Bytes(bad), true, false, true); }), "");
    EXPECT_TRUE(passed.Resolve(2).IsNull());
    EXPECT_EQ(ReadDecoded(passed.Resolve(7)).substr(0, 7), "/CS0 cs");
}

} // namespace file_PDFLedgerTest
