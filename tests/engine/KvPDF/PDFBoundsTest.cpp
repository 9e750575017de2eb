// Hostile documents end quickly: every shape below is a small file that used to make the
// reader run for minutes, allocate gigabytes or hand out wrong values.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvPDF/PDFFunctions.h"
#include "KvPDF/PDFInfo.h"
#include "KvPDF/PDFReaderTools.h"
#include "KvPDF/PDFSecurity.h"
#include "KvPDF/PDFStreams.h"
#include "PDFTestSupport.h"
#include "support/TestPaths.h"

namespace file_PDFBoundsTest
{

using namespace pdftest;

namespace
{

// zlib data of the bytes.
std::string Flate(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// zlib data of count copies of the text (a "bomb": small data, large output).
std::string FlateRepeated(const std::string& text, size_t count)
{
    z_stream z{};
    deflateInit(&z, 9);
    std::string block;
    while (block.size() < 65536)
        block += text;
    const size_t total = text.size() * count;
    std::string out;
    unsigned char buffer[65536];
    for (size_t done = 0;;)
    {
        const size_t n = std::min(block.size(), total - done);
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = static_cast<uInt>(n);
        done += n;
        const int flush = done >= total ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return out;
}

void Open(PDFDoc& doc, const std::string& text)
{
    doc.Open(Bytes(text), true, false, false);
}

// The PDF error message of f, or "" when it succeeds.
template <class F> std::string PDFErrorOf(F f)
{
    std::string message;
    const unsigned long code = ErrorOf(f, &message);
    return code == 0 ? "" : std::to_string(code) + " " + message;
}

KvSmartPtr<PDFFunctionTrafo> Function(const PDFObj& value)
{
    return KvSmartPtr<PDFFunctionTrafo>(GetPDFFunctionTrafo(value, nullptr, false), true);
}

// A stream value of the document over the data, with the dictionary entries.
PDFObj StreamValue(PDFDoc& doc, const std::string& entries, const std::string& data)
{
    const PDFObj dict = Parse(doc, "<< " + entries + " /Length " + std::to_string(data.size()) + " >>");
    PDFObj stream = PDFObj::NewStream(Bytes(data), true, 0, true, dict, PDFObj::Null, -1, false);
    stream.SetDoc(&doc);
    return stream;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

TEST(PDFBounds, PageTreeNodesSharedByKidsAreWalkedOnce)
{
    // 16 Pages nodes, each listing the next one twice: 2^16 ways down to the last node,
    // whose Kids list its page twice. Each node is walked once, so its Kids count once.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    const int levels = 16;
    for (int i = 0; i < levels; ++i)
    {
        const std::string next = std::to_string(3 + i) + " 0 R";
        objects.push_back("<< /Type /Pages /Kids [" + next + " " + next + "] >>");
    }
    objects.push_back("<< /Type /Page >>");
    PDFDoc doc;
    Open(doc, MakePDF(objects));
    KvArray<PDFObj> pages;
    PDFTools::GetPages(&doc, pages);
    ASSERT_EQ(pages.GetCount(), 2);
    EXPECT_EQ(pages[0].GetObjectNumber(), 2 + levels);

    // A node that leads back to its own ancestor is still an error, not a silent skip.
    PDFDoc loop;
    Open(loop, MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                        "<< /Type /Pages /Kids [2 0 R 4 0 R] >>", "<< /Type /Page >>"}));
    KvArray<PDFObj> none;
    EXPECT_EQ(PDFErrorOf([&] { PDFTools::GetPages(&loop, none); }), "62 Page tree leads back into itself");
}

TEST(PDFBounds, CalculatorProgramsCountEveryStep)
{
    PDFDoc doc;
    KvVector in(1);
    in[0] = 0.5;
    auto run = [&](const std::string& program) {
        const PDFObj f = StreamValue(doc, "/FunctionType 4 /Domain [0 1] /Range [-1000000 1000000]", program);
        return PDFErrorOf([&] { Function(f).Get()->Transform(in); });
    };
    const std::string error = "62 Type 4 function: 'roll' runs the program beyond 100000 steps";

    // Numbers are steps too: 75,000 times "0 pop" are 150,000 steps, beyond 100,000.
    std::string pops = "{";
    for (int i = 0; i < 75000; ++i)
        pops += " 0 pop";
    EXPECT_EQ(run(pops + " }"), "62 Type 4 function runs the program beyond 100000 steps");

    // roll costs as many steps as entries it moves: 400 rolls of 901 entries (360,000
    // steps) are refused, though they are only 400 operators.
    std::string rolls = "{";
    for (int i = 0; i < 900; ++i)
        rolls += " 0";
    for (int i = 0; i < 400; ++i)
        rolls += " 901 1 roll";
    EXPECT_EQ(run(rolls + " }"), error);
    // A roll still moves the entries where one step at a time would put them.
    const PDFObj f = StreamValue(doc, "/FunctionType 4 /Domain [0 1] /Range [0 9 0 9 0 9 0 9 0 9]",
                                 "{ pop 1 2 3 4 5 5 2 roll }");
    const KvVector rolled = Function(f).Get()->Transform(in);
    ASSERT_EQ(rolled.GetDim(), 5);
    EXPECT_EQ(std::vector<double>({rolled[0], rolled[1], rolled[2], rolled[3], rolled[4]}),
              std::vector<double>({4, 5, 1, 2, 3}));

    // A program text larger than any calculator program is refused before it is parsed.
    EXPECT_EQ(run("{" + std::string(PDFFunctionType4Trafo::kMaxProgramBytes, ' ') + "}"),
              "62 Type 4 function program larger than 1048576 bytes");

    // All runs of a document's programs share one budget: evaluating a chart (the same
    // function many times) ends once it is used up, also for new transforms.
    PDFDoc budgeted;
    budgeted.GetBudget().SetLimit(PDFBudget::kCalculatorSteps, 10000);
    const PDFObj g = StreamValue(budgeted, "/FunctionType 4 /Domain [0 1] /Range [0 10]", "{ 2 mul }");
    KvSmartPtr<PDFFunctionTrafo> t = Function(g);
    int runs = 0;
    const std::string stopped = PDFErrorOf([&] {
        for (;; ++runs)
            t.Get()->Transform(in);
    });
    EXPECT_EQ(stopped, "62 PDF work limit reached: calculator steps");
    EXPECT_EQ(runs, 10000 / 2); // two steps a run
    EXPECT_EQ(PDFErrorOf([&] { Function(g).Get()->Transform(in); }), stopped);
}

TEST(PDFBounds, PredictorRowsAreCheckedBeforeAllocating)
{
    // The parameters of a 353-byte cross-reference stream describe rows of 1 GB.
    const std::string entries = Flate(std::string("\x01\x00\x0f\x00", 4));
    std::string pdf = "%PDF-1.5\n1 0 obj << /Type /Catalog >> endobj\n";
    const size_t at = pdf.size();
    pdf += "2 0 obj << /Type /XRef /Size 3 /W [1 2 1] /Root 1 0 R /Filter /FlateDecode /DecodeParms << "
           "/Predictor 12 /Colors 32 /BitsPerComponent 16 /Columns 16777216 >> /Length " +
           std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream endobj\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
    PDFDoc doc;
    EXPECT_EQ(PDFErrorOf([&] { Open(doc, pdf); }), "62 Predictor rows larger than the decoding limit");

    // Rows within the limit take memory only as their data arrives: a row of 64 MB over
    // 4 bytes of data reads as nothing (the partial row is dropped).
    PDFDoc small;
    const PDFObj stream =
        StreamValue(small, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 32 /BitsPerComponent 16 "
                           "/Columns 1048576 >>",
                    entries);
    EXPECT_EQ(PDFErrorOf([&] { EXPECT_EQ(ReadDecoded(stream), ""); }), "");
}

TEST(PDFBounds, FunctionGraphsShareObjectsAndStayBounded)
{
    // A sampled function of 4M values, three times in one stitching function: built once,
    // so within the bound of one function graph.
    std::string table(4194304, '\xff');
    table[0] = '\x10';
    const std::string samples = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4194304] "
                                "/BitsPerSample 8 /Length 4194304 >>\nstream\n" +
                                table + "\nendstream";
    const std::string stitching = "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 4 0 R 4 0 R] "
                                  "/Bounds [0.25 0.5] /Encode [0 1 0 1 0 1] >>";
    PDFDoc doc;
    Open(doc, MakePDF({"<< /Type /Catalog >>", "<< >>", stitching, samples}));
    KvSmartPtr<PDFFunctionTrafo> f = Function(doc.MakeReference(3, 0));
    KvVector in(1);
    in[0] = 0;
    EXPECT_NEAR(f.Get()->Transform(in)[0], 16.0 / 255, 1e-9);

    // Two different tables of 4M and 5M values exceed the bound of a graph together.
    const std::string other = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [5000000] "
                              "/BitsPerSample 8 /Length 0 >>\nstream\n\nendstream";
    PDFDoc two;
    Open(two, MakePDF({"<< /Type /Catalog >>", "<< >>",
                       "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 5 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
                       samples, other}));
    EXPECT_EQ(PDFErrorOf([&] { Function(two.MakeReference(3, 0)); }), "62 Sample tables of a function too large");

    // 24 stitching levels, each referring twice to the next: 25 functions, not 2^24.
    std::vector<std::string> objects = {"<< /Type /Catalog >>", "<< >>"};
    for (int i = 0; i < 24; ++i)
    {
        const std::string next = std::to_string(4 + i) + " 0 R";
        objects.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + next + " " + next +
                          "] /Bounds [0.5] /Encode [0 1 0.5 1] >>");
    }
    objects.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    PDFDoc deep;
    Open(deep, MakePDF(objects));
    KvSmartPtr<PDFFunctionTrafo> nested = Function(deep.MakeReference(3, 0));
    in[0] = 0.75;
    EXPECT_NEAR(nested.Get()->Transform(in)[0], 0.75, 1e-9); // every level maps 0.75 to itself
    EXPECT_EQ(deep.GetBudget().GetCount(PDFBudget::kFunctions), 25);
}

TEST(PDFBounds, LargeDataIsRefusedBeyondItsBound)
{
    // A string token beyond 16 MB.
    PDFDoc doc;
    EXPECT_EQ(PDFErrorOf([&] { Parse(doc, "(" + std::string((16 << 20) + 1, 'x') + ")"); }),
              "62 String too long");
    // An output-intent profile that decodes to more than 64 MB (a 65 KB Flate bomb).
    const std::string bomb = FlateRepeated(std::string(1, '\0'), (64u << 20) + 4096);
    PDFDoc intent;
    Open(intent, MakePDF({"<< /Type /Catalog /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                          "/DestOutputProfile 2 0 R >>] >>",
                          "<< /N 4 /Filter /FlateDecode /Length " + std::to_string(bomb.size()) + " >>\nstream\n" +
                              bomb + "\nendstream"}));
    KvICCProfileRec record;
    EXPECT_EQ(PDFErrorOf([&] { PDFTools::GetOutputIntent(&intent, record, nullptr, false, nullptr); }),
              "62 Output intent profile larger than 67108864 bytes");
}

TEST(PDFBounds, HostileShapesCostWhatTameOnesCost)
{
    // Each hostile shape is read against a tame one of the same size. Read in quadratic
    // time (dictionary insertion, the name store, token growth, byte-wise skipping), the
    // hostile ones took minutes; now both charge the same work to the document's ledger,
    // and the only clock is a ceiling that only a hang reaches.
    const auto work = [](const std::string& pdf) {
        PDFDoc doc;
        Open(doc, pdf);
        const PDFObj catalog = doc.GetRoot();
        EXPECT_TRUE(catalog.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_Catalog)));
        return std::make_pair(doc.GetBudget().GetCount(PDFBudget::kValuesParsed),
                              doc.GetBudget().GetCount(PDFBudget::kBytesDecoded));
    };
    const auto start = std::chrono::steady_clock::now();
    const auto catalog = [](const std::string& entries) {
        return MakePDF({"<< /Type /Catalog " + entries + " >>"});
    };

    // 40,000 keys in falling order against the same keys in rising order.
    std::string falling, rising;
    for (int i = 0; i < 40000; ++i)
    {
        falling += " /K" + std::to_string(139999 - i) + " 1";
        rising += " /K" + std::to_string(100000 + i) + " 1";
    }
    // 40,000 names in the rising order of their codes in the name store, against the
    // same names in the order of their texts.
    std::vector<std::pair<int, std::string>> coded;
    std::string plainNames;
    for (int i = 0; i < 40000; ++i)
    {
        const std::string name = "N" + std::to_string(i);
        coded.emplace_back(KvStringAndCode(KvString(name.c_str()), true).fCode, name);
        plainNames += " /" + name;
    }
    std::sort(coded.begin(), coded.end());
    std::string codedNames;
    for (const auto& c : coded)
        codedNames += " /" + c.second;
    // One 6 MB literal string against 60 strings of 100 KB.
    std::string pieces;
    for (int i = 0; i < 60; ++i)
        pieces += " (" + std::string(100000, 'a') + ")";
    // An object stream whose one member stands 20 MB into its data, against one whose
    // member stands at its start (a cross-reference stream places object 1 in object
    // stream 2).
    const auto objectStream = [](size_t offset) {
        const std::string head = "1 " + std::to_string(offset) + " ";
        const std::string body =
            Flate(head + std::string(offset, ' ') + "<< /Type /Catalog >>" + std::string(20000000 - offset, ' '));
        std::string pdf = "%PDF-1.5\n";
        const size_t o2 = pdf.size();
        pdf += "2 0 obj << /Type /ObjStm /N 1 /First " + std::to_string(head.size()) +
               " /Filter /FlateDecode /Length " + std::to_string(body.size()) + " >>\nstream\n" + body +
               "\nendstream endobj\n";
        const size_t o3 = pdf.size();
        std::string entries;
        for (const auto& e : {std::make_pair(0, size_t(0)), std::make_pair(2, size_t(2)), std::make_pair(1, o2),
                              std::make_pair(1, o3)})
        {
            entries += static_cast<char>(e.first);
            for (int shift = 24; shift >= 0; shift -= 8)
                entries += static_cast<char>((e.second >> shift) & 0xFF);
        }
        pdf += "3 0 obj << /Type /XRef /Size 4 /W [1 4 0] /Root 1 0 R /Length " + std::to_string(entries.size()) +
               " >>\nstream\n" + entries + "\nendstream endobj\nstartxref\n" + std::to_string(o3) + "\n%%EOF\n";
        return pdf;
    };

    const struct
    {
        const char* what;
        std::string hostile, tame;
    } shapes[] = {
        {"keys in falling order", catalog(falling), catalog(rising)},
        {"names in rising code order", catalog("/Names [" + codedNames + "]"), catalog("/Names [" + plainNames + "]")},
        {"a long string", catalog("/S (" + std::string(6000000, 'a') + ")"), catalog("/S [" + pieces + "]")},
        {"an object stream member at 20 MB", objectStream(20000000), objectStream(0)},
    };
    // The hostile shape parses no more values than the tame one (the long string is one
    // value where the tame file has sixty).
    for (const auto& shape : shapes)
        EXPECT_LE(work(shape.hostile).first, work(shape.tame).first) << shape.what;
    // The object stream is decoded once and only as far as its member: 20 MB and the
    // member's 20 bytes, read in 64 KB blocks.
    const auto objectStreamWork = work(objectStream(20000000));
    EXPECT_GE(objectStreamWork.second, 20000000 + 20);
    EXPECT_LE(objectStreamWork.second, 20000000 + 20 + 65536);
    EXPECT_LT(Seconds(start), 600.0) << "a hang";

    // 6,000 spot colours: the analysis and the colour of every one of them (the colour
    // lookup went through every colour space for every colorant).
    std::string spaces;
    for (int i = 0; i < 6000; ++i)
        spaces += " /C" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) + " /DeviceCMYK 4 0 R]";
    PDFDoc doc;
    Open(doc, MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                       "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace <<" + spaces + " >> >> >>",
                       "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>"}));
    PDFInfo info;
    info.Analyze(&doc, false);
    ASSERT_EQ(info.GetSpotColors().GetDim(), 6000);
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(info.CalcColorant(info.GetSpotColors().GetInkName(i), KvSig("CMYK"), 7, true)[1], 100.0);
    // The colour spaces are walked once each, each colour tests its one candidate space
    // once, and their one tint function is built once.
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kResourcesWalked), 6000 + 6000);
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kFunctions), 1);
}

TEST(PDFBounds, EncryptedObjectsAreNeverHandedOutAsCiphertext)
{
    const std::string locked = [] {
        std::ifstream in(TestData("pdf/rc4_user.pdf"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    PDFDoc doc;
    Open(doc, locked);
    ASSERT_FALSE(doc.IsAuthenticated());
    // Without the password the Info dictionary fails every time: it is not kept after
    // the first failure with its strings still encrypted.
    const std::string required = "62 A password is required for this PDF file.";
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(PDFErrorOf([&] { doc.GetInfo().DictGet(doc.String2Name("Title")).GetText(); }), required)
            << attempt;
    // Stream data is refused too, instead of reading as ciphertext (the page contents
    // are object 6).
    EXPECT_EQ(PDFErrorOf([&] { ReadDecoded(doc.Resolve(6)); }), required);

    // An Encrypt entry that is no dictionary is an error, not an unencrypted file.
    PDFDoc odd;
    std::string plain = MakePDF({"<< /Type /Catalog >>"});
    plain.replace(plain.find("/Root 1 0 R"), 11, "/Root 1 0 R /Encrypt 5");
    EXPECT_EQ(PDFErrorOf([&] { Open(odd, plain); }), "62 expected dict, not int");

    // In an encrypted file (empty user password, the keys of the rc4.pdf fixture) the
    // cross-reference stream is never decrypted, also when it is resolved as an object.
    const std::string encrypt = "<< /Filter /Standard /Length 128 /O "
                                "<566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5> /P -4 /R 3 /U "
                                "<a87c39894f6a0f457cebb2f54dcd85a70122456a91bae5134273a6db134c87c4> /V 2 >>";
    std::string pdf = "%PDF-1.5\n";
    const size_t o1 = pdf.size();
    pdf += "1 0 obj << /Type /Catalog >> endobj\n";
    const size_t o2 = pdf.size();
    pdf += "2 0 obj " + encrypt + " endobj\n";
    const size_t o3 = pdf.size();
    std::string entries;
    for (size_t offset : {size_t(0), o1, o2, o3})
    {
        entries += static_cast<char>(offset == 0 ? 0 : 1);
        entries += static_cast<char>((offset >> 8) & 0xFF);
        entries += static_cast<char>(offset & 0xFF);
    }
    pdf += "3 0 obj << /Type /XRef /Size 4 /W [1 2 0] /Root 1 0 R /Encrypt 2 0 R /ID "
           "[<d7ca6c6a4b0f8ea5af313e37c468dbd7><d7ca6c6a4b0f8ea5af313e37c468dbd7>] /Length " +
           std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream endobj\nstartxref\n" +
           std::to_string(o3) + "\n%%EOF\n";
    PDFDoc xref;
    Open(xref, pdf);
    EXPECT_TRUE(xref.IsAuthenticated());
    EXPECT_EQ(ReadDecoded(xref.Resolve(3)), entries);
}

TEST(PDFBounds, ReferencesNumbersAndStreamsKeepTheirMeaning)
{
    // A reference as an operand of R or as a key would be resolved in the middle of the
    // object being parsed (moving the file position): refused.
    PDFDoc doc;
    Open(doc, MakePDF({"<< /Type /Catalog /A [2 0 R 0 R] >>", "7", "<< 2 0 R 5 >>"}));
    EXPECT_EQ(PDFErrorOf([&] { doc.Resolve(1); }), "62 pdfErrExpectedNumber");
    EXPECT_EQ(PDFErrorOf([&] { doc.Resolve(3); }), "62 pdfErrExpectedName");

    // Numbers beyond a real's range are refused rather than read as infinity (or, past
    // a double's range, as 0); the largest real still reads.
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {{"1000000000000000000000000000000000000000000000", "62 Number out of range"},
                 {"-400000000000000000000000000000000000000.5", "62 Number out of range"},
                 {"340282346638528859811704183484516925440", ""},
                 {"0.0000000000000000000000000000000000000000000000001", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(PDFErrorOf([&] { Parse(doc, c.text); }), c.error) << c.text;
    EXPECT_FLOAT_EQ(static_cast<float>(Parse(doc, "340282346638528859811704183484516925440").GetFloat()),
                    3.4028235e38f);

    // A stream read from a file is written as stored: its Filter and Length still
    // describe the data.
    const std::string data = Flate("hello hello hello");
    PDFDoc streams;
    Open(streams, MakePDF({"<< /Type /Catalog >>", StreamObject("/Filter /FlateDecode", data)}));
    const KvString text = streams.Object2Text(streams.Resolve(2));
    const std::string written(text.c_str(), static_cast<size_t>(text.length()));
    EXPECT_NE(written.find("stream\r\n" + data + "\r\nendstream"), std::string::npos);
    EXPECT_NE(written.find("/Length " + std::to_string(data.size())), std::string::npos);
}

namespace
{

// A one-page document whose page uses the colour spaces (entries of a ColorSpace
// dictionary); extra objects follow as objects 4, 5, ...; catalogExtra goes into the
// catalog.
std::string SpotsDocument(const std::string& spaces, const std::vector<std::string>& extra,
                          const std::string& catalogExtra = "")
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] >>",
                                        "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << " + spaces +
                                            " >> >> >>"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return MakePDF(objects);
}

// Reads the document as the chart reader does (the analysis, then the colour of every
// spot); "" when it ends with a read, else the error.
std::string ReadAsChart(PDFDoc& doc, const std::string& pdf, PDFInfo& info)
{
    return PDFErrorOf([&] {
        Open(doc, pdf);
        info.Analyze(&doc, false);
        for (int i = 0; i < info.GetSpotColors().GetDim(); ++i)
            info.CalcColorant(info.GetSpotColors().GetInkName(i), KvSig("Lab "), 7, false);
    });
}

// The text of n different objects "i 0 R" from first on.
std::string References(int first, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " " + std::to_string(first + i) + " 0 R";
    return out;
}

// A cross-reference stream document: object 1 the catalog (with catalogEntries) and
// object 2 an object stream of the decoded data (one member, object 3, at memberOffset);
// objects 3 to 3 + listed - 1 are listed as members of object 2.
std::string ObjectStreamDocument(const std::string& catalogEntries, const std::string& data, size_t memberOffset,
                                 int listed)
{
    const std::string head = "3 " + std::to_string(memberOffset) + " ";
    const std::string body = Flate(head + data);
    std::string pdf = "%PDF-1.5\n";
    const size_t o1 = pdf.size();
    pdf += "1 0 obj << /Type /Catalog " + catalogEntries + " >> endobj\n";
    const size_t o2 = pdf.size();
    pdf += "2 0 obj << /Type /ObjStm /N 1 /First " + std::to_string(head.size()) + " /Filter /FlateDecode /Length " +
           std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream endobj\n";
    const size_t xref = pdf.size();
    const int objectCount = 3 + listed + 1; // the cross-reference stream comes last
    std::string entries;
    const auto entry = [&](int type, size_t field, int index) {
        entries += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += static_cast<char>((field >> shift) & 0xFF);
        entries += static_cast<char>(index);
    };
    entry(0, 0, 0);
    entry(1, o1, 0);
    entry(1, o2, 0);
    for (int i = 0; i < listed; ++i)
        entry(2, 2, 0);
    entry(1, xref, 0);
    pdf += std::to_string(objectCount - 1) + " 0 obj << /Type /XRef /Size " + std::to_string(objectCount) +
           " /W [1 4 1] /Root 1 0 R /Length " + std::to_string(entries.size()) + " >>\nstream\n" + entries +
           "\nendstream endobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

TEST(PDFBudget, HostileShapesEndWithinTheLedger)
{
    // Each shape is a small copy of a file that ran for minutes or ran out of memory.
    // Read as a chart it ends with a read and the work the ledger shows, and with a
    // lower limit it ends with the one error naming that limit.
    const std::string cmyk = "/DeviceCMYK";
    struct Shape
    {
        const char* what;
        std::string pdf;
        PDFBudget::eKind kind; // the limit lowered for the second read
        long long expected;    // the count of the first read (-1: not pinned)
        long long lower;       // the lowered limit
    };
    std::vector<Shape> shapes;

    // 1. A stitching function over 5 different calculator programs of 18 KB each.
    {
        std::string program = "{";
        for (int i = 0; i < 3000; ++i)
            program += " 1 pop";
        program += " dup dup dup }";
        std::vector<std::string> extra = {"<< /FunctionType 3 /Domain [0 1] /Functions [" + References(5, 5) +
                                          " ] /Bounds [0.2 0.4 0.6 0.8] /Encode [0 1 0 1 0 1 0 1 0 1] >>"};
        for (int i = 0; i < 5; ++i)
            extra.push_back(StreamObject("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Filter /FlateDecode",
                                         Flate(program)));
        shapes.push_back({"calculator programs", SpotsDocument("/S [/Separation /Spot " + cmyk + " 4 0 R]", extra),
                          PDFBudget::kProgramBytes, 5 * static_cast<long long>(program.size()),
                          3 * static_cast<long long>(program.size())});
    }
    // 2. 300 spots sharing one sampled function of 65,536 x 4 values: built once.
    {
        std::string spaces;
        for (int i = 0; i < 300; ++i)
            spaces += " /C" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) + " " + cmyk + " 4 0 R]";
        shapes.push_back({"one sampled function for every spot",
                          SpotsDocument(spaces, {StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] "
                                                              "/Size [65536] /BitsPerSample 8",
                                                              std::string(65536 * 4, '\x10'))}),
                          PDFBudget::kSamples, 65536 * 4, 65536});
    }
    // 3. 50 DeviceN spaces sharing one order of 50 names.
    {
        std::string names;
        for (int i = 0; i < 50; ++i)
            names += " /N" + std::to_string(i);
        std::string spaces, domain, pops;
        for (int i = 0; i < 50; ++i)
        {
            spaces += " /D" + std::to_string(i) + " [/DeviceN 5 0 R " + cmyk + " 4 0 R 6 0 R]";
            domain += " 0 1";
            if (i >= 4) pops += " pop";
        }
        shapes.push_back({"one printing order for many spaces",
                          SpotsDocument(spaces, {StreamObject("/FunctionType 4 /Domain [" + domain +
                                                                  " ] /Range [0 1 0 1 0 1 0 1]",
                                                              "{" + pops + " }"),
                                                 "[" + names + " ]",
                                                 "<< /MixingHints << /PrintingOrder [" + names + " ] >> >>"}),
                          // The one order shared by all spaces is read once (50 names),
                          // merged (50), intersected with the spots (50 + 50) and holds all
                          // of them (50 + 50).
                          PDFBudget::kNamesMerged, 50 + 50 + 100 + 100, 100});
    }
    // 4. 10,000 empty arrays.
    {
        std::string arrays;
        for (int i = 0; i < 10000; ++i)
            arrays += "[]";
        shapes.push_back({"empty arrays", MakePDF({"<< /Type /Catalog /Pages 2 0 R /X [" + arrays + "] >>",
                                                   "<< /Type /Pages /Kids [] >>"}),
                          // Two tokens an array, and 27 for the rest of the file.
                          PDFBudget::kValuesParsed, 2 * 10000 + 27, 5000});
    }
    // 5. 200 references into a 1 MB object stream that holds none of them but its last
    // member: decoded once.
    {
        const size_t size = 1 << 20;
        shapes.push_back({"references into an object stream",
                          ObjectStreamDocument("/Pages 3 0 R /Refs [" + References(4, 200) + " ]",
                                               std::string(size, ' ') + "<< /Type /Pages /Kids [] >>", size, 201),
                          // The stream once: its head, 1 MB of blanks and the member.
                          PDFBudget::kBytesDecoded, 10 + (1 << 20) + 27, 1 << 19});
    }
    // 6. 200 pages inheriting one direct resource dictionary of 20 images.
    {
        std::string xobjects, kids;
        for (int i = 0; i < 20; ++i)
            xobjects += " /Im" + std::to_string(i) + " " + std::to_string(3 + i) + " 0 R";
        for (int i = 0; i < 200; ++i)
            kids += " " + std::to_string(23 + i) + " 0 R";
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [" + kids + " ] /Resources << /XObject <<" +
                                                xobjects + " >> >> >>"};
        for (int i = 0; i < 20; ++i)
            objects.push_back(StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                           "/ColorSpace /DeviceGray",
                                           "x"));
        for (int i = 0; i < 200; ++i)
            objects.push_back("<< /Type /Page /Parent 2 0 R >>");
        shapes.push_back({"inherited resources", MakePDF(objects), PDFBudget::kResourcesWalked, 20, 10});
    }
    // 7. One spectral data stream of 100 KB listed under 30 keys: decoded once.
    {
        std::string keys;
        for (int i = 0; i < 30; ++i)
            keys += " /K" + std::to_string(i) + " 3 0 R";
        const std::string text = "<?xml version=\"1.0\"?><cc:CxF>" + std::string(100000, ' ') + "</cc:CxF>";
        shapes.push_back({"one spectral stream under many keys",
                          MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                                   "/SpectralData <<" + keys + " >> >>] >>",
                                   "<< /Type /Pages /Kids [] >>", StreamObject("/Filter /FlateDecode", Flate(text))}),
                          PDFBudget::kBytesDecoded, static_cast<long long>(text.size()), 50000});
    }
    // 8. One page listed 20 times under a Parent chain of 2000 nodes without resources.
    {
        const int chain = 2000;
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [" + std::string() + " ] >>",
                                            "<< /Type /Page /Parent 4 0 R >>"};
        std::string kids;
        for (int i = 0; i < 20; ++i)
            kids += " 3 0 R";
        objects[1] = "<< /Type /Pages /Kids [" + kids + " ] >>";
        for (int i = 0; i < chain; ++i)
            objects.push_back("<< /Type /Pages /Parent " + std::to_string(i + 1 < chain ? 5 + i : 2) + " 0 R >>");
        shapes.push_back({"a long Parent chain", MakePDF(objects), PDFBudget::kPagesWalked, 20 + 1 + chain + 1 + 19,
                          1000});
    }
    // 9. 100 file specifications of profiles that are nowhere.
    {
        std::string urls;
        for (int i = 0; i < 100; ++i)
            urls += " << /F (missing" + std::to_string(i) + ".icc) >>";
        shapes.push_back({"profile file names", MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type "
                                                         "/OutputIntent /S /GTS_PDFX /DestOutputProfileRef << /URLs [" +
                                                         urls + " ] >> >>] >>",
                                                         "<< /Type /Pages /Kids [] >>"}),
                          PDFBudget::kFilesProbed, -1, 50}); // one probe a name and folder
    }

    for (const Shape& shape : shapes)
    {
        PDFDoc doc;
        doc.SetFolder("/nonexistent-orvik-folder");
        PDFInfo info;
        EXPECT_EQ(ReadAsChart(doc, shape.pdf, info), "") << shape.what;
        const long long count = doc.GetBudget().GetCount(shape.kind);
        if (shape.expected >= 0) EXPECT_EQ(count, shape.expected) << shape.what;
        EXPECT_GT(count, shape.lower) << shape.what;

        PDFDoc low;
        low.SetFolder("/nonexistent-orvik-folder");
        low.GetBudget().SetLimit(shape.kind, shape.lower);
        PDFInfo lowInfo;
        EXPECT_EQ(ReadAsChart(low, shape.pdf, lowInfo),
                  std::string("62 PDF work limit reached: ") + PDFBudget::GetName(shape.kind))
            << shape.what;
    }
}

TEST(PDFBudget, WorkIsDoneOncePerDocument)
{
    // 300 spots of one sampled function: one function built, its table read once.
    std::string spaces;
    for (int i = 0; i < 300; ++i)
        spaces += " /C" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) + " /DeviceCMYK 4 0 R]";
    PDFDoc doc;
    PDFInfo info;
    ASSERT_EQ(ReadAsChart(doc, SpotsDocument(spaces, {StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] "
                                                                   "/Size [2] /BitsPerSample 8",
                                                                   std::string("\x00\x00\x00\x00\xff\x80\x00\x00", 8))}),
                          info),
              "");
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kFunctions), 1);
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kSamples), 8);
    const KvVector cmyk = info.CalcColorant(KvString("Spot7"), KvSig("CMYK"), 7, true);
    EXPECT_NEAR(cmyk[0], 100.0, 1e-9);
    EXPECT_NEAR(cmyk[1], 100.0 * 0x80 / 255, 1e-9);

    // The images of a resource dictionary inherited by 200 pages are listed once each.
    std::string xobjects, kids;
    for (int i = 0; i < 20; ++i)
        xobjects += " /Im" + std::to_string(i) + " " + std::to_string(3 + i) + " 0 R";
    for (int i = 0; i < 200; ++i)
        kids += " " + std::to_string(23 + i) + " 0 R";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [" + kids +
                                                                                 " ] /Resources << /XObject <<" +
                                                                                 xobjects + " >> >> >>"};
    for (int i = 0; i < 20; ++i)
        objects.push_back(StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                       "/ColorSpace /DeviceGray",
                                       "x"));
    for (int i = 0; i < 200; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R >>");
    PDFDoc pages;
    PDFInfo pagesInfo;
    ASSERT_EQ(ReadAsChart(pages, MakePDF(objects), pagesInfo), "");
    EXPECT_EQ(pagesInfo.GetImages().GetCount(), 20);
    EXPECT_EQ(pagesInfo.GetColorSpaces().GetCount(), 1);
    // 200 kids, each page once, and the Pages node above them once.
    EXPECT_EQ(pages.GetBudget().GetCount(PDFBudget::kPagesWalked), 200 + 200 + 1);

    // A spectral stream listed under 30 keys is read once and listed 30 times.
    std::string keys;
    for (int i = 0; i < 30; ++i)
        keys += " /K" + std::to_string(i) + " 3 0 R";
    PDFDoc spectral;
    PDFInfo spectralInfo;
    ASSERT_EQ(ReadAsChart(spectral,
                          MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                                   "/SpectralData <<" + keys + " >> >>] >>",
                                   "<< /Type /Pages /Kids [] >>", StreamObject("/Filter /FlateDecode", Flate("<CxF/>"))}),
                          spectralInfo),
              "");
    ASSERT_EQ(spectralInfo.GetSpectralData().GetCount(), 30);
    EXPECT_EQ(spectralInfo.GetSpectralData()[29], "<CxF/>");
    EXPECT_EQ(spectral.GetBudget().GetCount(PDFBudget::kBytesDecoded), 6);

    // An object stream is decoded once, however many references ask it for objects it
    // does not hold; its one member still reads.
    PDFDoc objectStream;
    Open(objectStream, ObjectStreamDocument("/Refs [" + References(4, 200) + " ]", "<< /Type /Pages /Kids [] >>", 0, 201));
    const PDFObj refs = objectStream.GetRoot().DictGet(objectStream.String2Name("Refs"));
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(refs.ArrayGet(i).IsNull());
    EXPECT_TRUE(objectStream.Resolve(3).DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_Pages)));
    EXPECT_EQ(objectStream.GetBudget().GetCount(PDFBudget::kBytesDecoded),
              static_cast<long long>(std::string("3 0 << /Type /Pages /Kids [] >>").size()));
}

TEST(PDFBudget, SparseObjectNumbersStayReadable)
{
    // A valid 351-byte file whose one page is object 500000: the table reaches the
    // numbers listed, not a bound tied to the size of the file.
    std::string pdf = "%PDF-1.4\n";
    const size_t o1 = pdf.size();
    pdf += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    const size_t o2 = pdf.size();
    pdf += "2 0 obj << /Type /Pages /Kids [500000 0 R] /Count 1 >> endobj\n";
    const size_t o3 = pdf.size();
    pdf += "500000 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    const size_t xref = pdf.size();
    char line[32];
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    for (size_t offset : {o1, o2})
    {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o3);
    pdf += "500000 1\n" + std::string(line) + "trailer << /Size 500001 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    EXPECT_LE(pdf.size(), 360u);
    PDFDoc doc;
    Open(doc, pdf);
    KvArray<PDFObj> pages;
    PDFTools::GetPages(&doc, pages);
    ASSERT_EQ(pages.GetCount(), 1);
    EXPECT_EQ(pages[0].GetObjectNumber(), 500000);

    // Numbers beyond the largest object number are still refused.
    std::string beyond = pdf;
    beyond.replace(beyond.find("500000 1\n"), 9, "9999999 1\n");
    PDFDoc far;
    EXPECT_EQ(PDFErrorOf([&] { Open(far, beyond); }), "62 Cross-reference section beyond the largest object number");
}

TEST(PDFBounds, CalculatorProceduresNestOneHundredLevels)
{
    // "if" runs its procedure one level deeper: 100 levels run, 101 are refused.
    PDFDoc doc;
    KvVector in(1);
    in[0] = 0.5;
    const auto nested = [&](int levels) {
        // Every other level is an ifelse, whose flag stands below both procedures.
        std::string program;
        program = "{ pop";
        for (int i = 0; i < levels; ++i)
            program += i % 2 == 0 ? " true {" : " false { 0 } {";
        program += " 7";
        for (int i = levels - 1; i >= 0; --i)
            program += i % 2 == 0 ? " } if" : " } ifelse";
        program += " }";
        const PDFObj f = StreamValue(doc, "/FunctionType 4 /Domain [0 1] /Range [0 10]", program);
        KvVector out;
        const std::string error = PDFErrorOf([&] { out = Function(f).Get()->Transform(in); });
        return error.empty() ? std::to_string(out[0]) : error;
    };
    EXPECT_EQ(nested(100), std::to_string(7.0));
    EXPECT_EQ(nested(101), "62 Type 4 function has procedures nested deeper than 100");
}

TEST(PDFBounds, SpacesOfMoreColorantsThanAnyColourTypeAreRefusedClearly)
{
    // A DeviceN space of 1296 colorants: no engine colour type holds its primaries.
    std::string names, domain, pops;
    for (int i = 0; i < 1296; ++i)
    {
        names += " /N" + std::to_string(i);
        domain += " 0 1";
        if (i >= 4) pops += " pop";
    }
    PDFDoc doc;
    PDFInfo info;
    const std::string pdf =
        SpotsDocument("/D [/DeviceN [" + names + " ] /DeviceCMYK 4 0 R]",
                      {StreamObject("/FunctionType 4 /Domain [" + domain + " ] /Range [0 1 0 1 0 1 0 1]",
                                    "{" + pops + " }")});
    EXPECT_EQ(ReadAsChart(doc, pdf, info), "62 Colour space with too many colorants");
}

} // namespace file_PDFBoundsTest
