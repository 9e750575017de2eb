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

std::string Decoded(const PDFObj& stream)
{
    KvStream* s = stream.StreamOpenStream(kPDFStreamDecoded, 0);
    std::string out;
    char buffer[4096];
    try
    {
        for (;;)
        {
            unsigned long got = 0;
            s->Read(buffer, sizeof buffer, &got);
            if (got == 0) break;
            out.append(buffer, got);
        }
    }
    catch (...)
    {
        s->Delete();
        throw;
    }
    s->Delete();
    return out;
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
    const std::string error = "62 Error in Type 4 function (PostScript)";

    // Elements that do nothing are steps too: 150,000 nulls exceed the 100,000 steps.
    std::string nulls = "{";
    for (int i = 0; i < 150000; ++i)
        nulls += " null";
    EXPECT_EQ(run(nulls + " }"), error);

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
    EXPECT_EQ(PDFErrorOf([&] { EXPECT_EQ(Decoded(stream), ""); }), "");
}

TEST(PDFBounds, FunctionGraphsShareObjectsAndStayBounded)
{
    // A sampled function of 4M values (short data: the rest reads as 0), three times in
    // one stitching function: built once, so within the bound of one function graph.
    const std::string samples = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4194304] "
                                "/BitsPerSample 8 /Length 2 >>\nstream\n\x10\xff\nendstream";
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
    // The colour spaces are walked once each, and their one tint function is built once.
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kResourcesWalked), 6000);
    EXPECT_EQ(doc.GetBudget().GetCount(PDFBudget::kFunctions), 1);
}

TEST(PDFBounds, EncryptedObjectsAreNeverHandedOutAsCiphertext)
{
    const std::string locked = [] {
        std::ifstream in(std::string(ORVIK_TEST_DATA) + "/pdf/rc4_user.pdf", std::ios::binary);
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
    EXPECT_EQ(PDFErrorOf([&] { Decoded(doc.Resolve(6)); }), required);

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
    EXPECT_EQ(Decoded(xref.Resolve(3)), entries);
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
