#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "KvColor/Charts/KvChartPDF.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCxFSamples.h"
#include "KvIO/KvFile.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFInfo.h"
#include "TestSupport.h"
#include "support/TestPaths.h"

namespace file_KvChartPDFTest
{

namespace
{

// A PDF file whose object i + 1 is objects[i] (object 1 the catalog).
// A stream object's text: its dictionary entries (without brackets) and its data.
std::string StreamObject(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string MakePDF(const std::vector<std::string>& objects)
{
    std::string out = "%PDF-1.6\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets)
    {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// zlib data of count zero bytes, made piece by piece.
std::string FlateZeros(size_t count)
{
    z_stream z{};
    deflateInit(&z, 9);
    std::string zeros(1 << 16, '\0'), out;
    unsigned char buffer[1 << 16];
    for (size_t done = 0;;)
    {
        const size_t n = std::min(zeros.size(), count - done);
        done += n;
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        const int flush = done >= count ? Z_FINISH : Z_NO_FLUSH;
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

std::string Stream(const std::string& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A folder of its own for the files of one test, removed with them.
class ChartPDF : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/orvik-chartpdf-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fFolder = folder;
    }
    void TearDown() override
    {
        for (const std::string& file : fFiles)
            unlink(file.c_str());
        rmdir(fFolder.c_str());
    }
    KvFileSpec Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = fFolder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        fFiles.push_back(path);
        return KvFileSpec(KvString(path.c_str()));
    }
    std::string fFolder;
    std::vector<std::string> fFiles;
};

std::string SampleName(const KvColorChart& chart, int patch)
{
    return chart.GetIndexedInfo(KvColorChart::kSampleName, patch, KvString()).c_str();
}

} // namespace

TEST_F(ChartPDF, TestFormReadsAsSpotColoursInLab)
{
    KvColorChart chart;
    chart.ReadFromFile(KvFileSpec(KvString(TestData("pdf/chart_form.pdf").c_str())));
    const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
    ASSERT_EQ(lab.Width(), 3);
    const struct
    {
        const char* name;
        double L, a, b;
    } expected[] = {{"Blue", 40, 10, -60}, {"Brand Orange", 62, 48, 68}, {"Green", 60, -70, 50}};
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ(SampleName(chart, j), expected[j].name);
        EXPECT_NEAR(lab(0, j), expected[j].L, 1e-4) << expected[j].name;
        EXPECT_NEAR(lab(1, j), expected[j].a, 1e-4) << expected[j].name;
        EXPECT_NEAR(lab(2, j), expected[j].b, 1e-4) << expected[j].name;
    }
}

TEST_F(ChartPDF, ColourantsOfOtherTypesAreConvertedAndMarked)
{
    const KvFileSpec file = Write(
        "mixed.pdf",
        MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << "
                 "/A [/Separation /Lime [/Lab << /WhitePoint [0.9642 1 0.8249] >>] "
                 "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [80 -40 60] /N 1 >>] "
                 "/B [/Separation /Rose /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                 "/C1 [0 0.5 0 0] /N 1 >>] >> >> >>"}));
    KvColorChart chart;
    chart.ReadFromFile(file);
    const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
    ASSERT_EQ(lab.Width(), 2);
    EXPECT_EQ(SampleName(chart, 0), "Lime");
    EXPECT_NEAR(lab(1, 0), -40, 1e-6);
    EXPECT_EQ(SampleName(chart, 1), std::string("Rose[") + KvColorType::GetName(KvSig("CMYK")).c_str() + "]");
    EXPECT_GT(lab(1, 1), 10); // a pink: positive a

    const KvFileSpec none = Write("none.pdf", MakePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                                                        "<< /Type /Pages /Kids [] /Count 0 >>"}));
    KvColorChart empty;
    empty.ReadFromFile(none);
    EXPECT_EQ(empty.GetMatrixCount(), 1);
    EXPECT_EQ(empty.GetMatrix(KvSig("Lab ")).Width(), 0);
}

TEST_F(ChartPDF, ASpotColourWhoseTintGivesTooFewValuesIsRefusedByName)
{
    // C1 shorter than C0, and both shorter than the alternate Lab space: refused naming
    // the colour and what its function holds, never an index fault.
    const struct
    {
        const char* c0;
        const char* c1;
        const char* field;
    } cases[] = {{"100 0 0", "62 48", "/C0 of 3 values and a /C1 of 2"},
                 {"100 0", "62 48", "gives 2 values"}};
    for (const auto& c : cases)
    {
        const KvFileSpec file = Write(
            "short.pdf",
            MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     std::string("<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << "
                                 "/A [/Separation /Orange [/Lab << /WhitePoint [0.9642 1 0.8249] >>] "
                                 "<< /FunctionType 2 /Domain [0 1] /C0 [") +
                         c.c0 + "] /C1 [" + c.c1 + "] /N 1 >>] >> >> >>"}));
        KvColorChart chart;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file); }, &message), 19u) << c.c1;
        EXPECT_NE(message.find("spot colour \"Orange\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
    }
}

// A tint function that cannot give the colour of its tints is refused naming the colour
// and the entry, never read as some colour; the sound function beside them reads.
TEST_F(ChartPDF, ASpotColourWhoseTintFunctionIsUnreadableIsRefusedByEntry)
{
    const std::string two = "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] /N 1 >>";
    const struct
    {
        std::string function; // object 4
        const char* field;    // empty: read
    } cases[] = {
        {two, ""},
        {"<< /FunctionType 7 /Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] /N 1 >>", "FunctionType 7"},
        {"<< /FunctionType -1 /Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] /N 1 >>", "FunctionType -1"},
        {StreamObject("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8", std::string(6, '\x80')),
         "sampled function without Range"},
        {StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 100 -128 127 -128 127] /Size [2] /BitsPerSample 8",
                      std::string(2, '\x80')),
         "fewer than 6 values"},
        {"<< /FunctionType 3 /Domain [0 1] /Bounds [5] /Encode [0 1 0 1] /Functions [" + two + " " + two + "] >>",
         "Bounds [5] outside Domain [0 1]"},
    };
    for (const auto& c : cases)
    {
        const KvFileSpec file = Write(
            "tint.pdf", MakePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /A [/Separation "
                                 "/Orange [/Lab << /WhitePoint [0.9642 1 0.8249] >>] 4 0 R] >> >> >>",
                                 c.function}));
        KvColorChart chart;
        std::string message;
        const unsigned long error = ErrorOf([&] { chart.ReadFromFile(file); }, &message);
        if (*c.field == 0)
        {
            EXPECT_EQ(error, 0u) << message;
            continue;
        }
        EXPECT_EQ(error, 19u) << c.field;
        EXPECT_NE(message.find("spot colour \"Orange\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.field), std::string::npos) << message;
    }
}

// Every function of a tint (and each it stitches) is read whole against the PDF rules:
// its inputs match the colorants, its outputs the alternate space, a calculator program
// uses calculator words only and leaves exactly its outputs. A function breaking a rule
// is refused naming the colour and the entry or word; the sound ones read their Lab.
TEST_F(ChartPDF, TintFunctionsAreReadWholeAndRefusedByEntryOrWord)
{
    const std::string lab = "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]";
    const std::string sep = "[/Separation /Orange " + lab + " 4 0 R]";
    const std::string labRange = "/Range [0 100 -128 127 -128 127]";
    const auto calc = [&](const std::string& domain, const std::string& program)
    { return StreamObject("/FunctionType 4 /Domain [" + domain + "] " + labRange, program); };
    const std::string two = "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] /N 1 >>";
    const auto exponential = [](const std::string& entries)
    { return "<< /FunctionType 2 " + entries + " >>"; };
    // 200 stitching functions, objects 4 to 203, each the only function of the one above.
    std::vector<std::string> chain;
    for (int i = 0; i < 200; ++i)
        chain.push_back("<< /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [" +
                        std::to_string(i + 6) + " 0 R] >>");
    chain.push_back(two);
    const struct
    {
        std::string space;               // the colour space /A
        std::string function;            // object 4
        const char* field;               // empty: read as Lab 62 48 68
        std::vector<std::string> more{}; // objects 5 on
    } cases[] = {
        // Sound: a calculator program moving its values with exch, roll, index and
        // bitshift, and an exponent of 0.5 over [0 1].
        {sep,
         calc("0 1",
              "{ 48 mul 62 exch 17 1 2 bitshift mul 3 -1 roll 3 1 roll 1 index pop exch exch }"),
         ""},
        {sep, exponential("/Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] /N 0.5"), ""},
        {"[/DeviceN [/Orange] " + lab + " 4 0 R]", two, ""},
        // Calculator programs.
        {sep, calc("0 1", "{ 62 48 68 }"), "leaves 4 values on its stack, 3 outputs expected"},
        {sep, calc("0 1", "{ pop 62 48 68 showpage }"), "word 'showpage'"},
        {sep, calc("0 1", "{ pop 62 48 68 3 { } repeat }"), "word 'repeat'"},
        {sep, calc("0 1", "{ pop 62 48 68 (x) }"), "holds a string"},
        {sep, calc("0 1", "{ pop 62 48 68 3 1.7 roll }"), "'roll' takes an integer"},
        {sep, calc("0 1", "{ pop pop 62 48 68 }"), "'pop' finds too few values on the stack"},
        {sep, calc("0 1", "{ pop 62 48 true }"), "leaves a boolean or procedure as its output 3"},
        {sep, calc("0 1 0 1", "{ pop pop 62 48 68 }"),
         "takes 2 inputs by its /Domain, and the space has 1"},
        {sep, StreamObject("/FunctionType 4 /Domain [0 1]", "{ pop 62 48 68 }"), "has no /Range"},
        // Exponential functions.
        {sep, exponential("/Domain [0 1] /C0 [100 0 0] /C1 [62 48 68 1 2] /N 1"),
         "/C0 of 3 values and a /C1 of 5"},
        {sep, exponential("/Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] /N -1"), "negative /N of -1"},
        {sep, exponential("/Domain [-1 1] /C0 [100 0 0] /C1 [62 48 68] /N 0.5"),
         "/N of 0.5, which is no integer"},
        {sep, exponential("/Domain [0 0] /C0 [100 0 0] /C1 [62 48 68] /N 1"), "has no /Domain"},
        {sep, exponential("/Domain [1 0] /C0 [100 0 0] /C1 [62 48 68] /N 1"), "has no /Domain"},
        {sep, exponential("/Domain [0 1 0] /C0 [100 0 0] /C1 [62 48 68] /N 1"), "has no /Domain"},
        {sep, exponential("/C0 [100 0 0] /C1 [62 48 68] /N 1"), "has no /Domain"},
        {sep, exponential("/Domain [0 1 0 1] /C0 [100 0 0] /C1 [62 48 68] /N 1"),
         "takes one input"},
        {sep, exponential("/Domain [0 1] /C0 [100 0 0] /C1 [62 48 68]"), "has no /N"},
        {sep, exponential("/Domain [0 1] /C0 [100 0 0] /C1 [62 48 68] /N /Two"),
         "/N that is a name"},
        {sep, exponential("/Domain [0 1] /Range [0 100] /C0 [100 0 0] /C1 [62 48 68] /N 1"),
         "/Range of 1 pairs for its 3 values"},
        {"[/DeviceN [/Orange /Yellow] " + lab + " 4 0 R]", two,
         "takes 1 inputs by its /Domain, and the space has 2"},
        // Stitching functions.
        {sep, "<< /FunctionType 3 /Domain [0 1 0 1] /Encode [0 1] /Functions [" + two + "] >>",
         "takes one input"},
        {sep,
         "<< /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [" +
             exponential("/Domain [0 1 0 1] /C0 [100 0 0] /C1 [62 48 68] /N 1") + "] >>",
         "Type 2 function takes one input"},
        {sep,
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + two +
             " " + exponential("/Domain [0 1] /C0 [0] /C1 [1] /N 1") + "] >>",
         "function 2 of 1 values, where function 1 gives 3"},
        {sep,
         "<< /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [<< /FunctionType 7 >>] >>",
         "function 1 of FunctionType 7"},
        {sep, "<< /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [5 0 R] >>",
         "nests stitching functions deeper than 32", chain},
        // Sampled functions.
        {sep,
         StreamObject("/FunctionType 0 /Domain [0 1] " + labRange +
                          " /Size [2] /BitsPerSample 8 /Order 7",
                      std::string(6, '\x80')),
         "/Order that is neither 1 nor 3"},
        {sep,
         StreamObject("/FunctionType 0 /Domain [0 1] " + labRange +
                          " /Size [2] /BitsPerSample 8 /Decode [0 1]",
                      std::string(6, '\x80')),
         "/Decode of 2 numbers for its 3 outputs"},
        // The alternate Lab space without the dictionary of its white point.
        {"[/Separation /Orange [/Lab] 4 0 R]", two, "alternate space Lab has no dictionary"},
        {"[/Separation /Orange /Lab 4 0 R]", two, "alternate space Lab has no dictionary"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /A " + c.space + " >> >> >>",
            c.function};
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        const KvFileSpec file = Write("whole.pdf", MakePDF(objects));
        KvColorChart chart;
        std::string message;
        const unsigned long error = ErrorOf([&] { chart.ReadFromFile(file); }, &message);
        if (*c.field == 0)
        {
            ASSERT_EQ(error, 0u) << c.function << ": " << message;
            const KvMatrix read = chart.GetMatrix(KvSig("Lab "));
            ASSERT_EQ(read.Width(), 1) << c.function;
            EXPECT_NEAR(read(0, 0), 62, 1e-4) << c.function;
            EXPECT_NEAR(read(1, 0), 48, 1e-4) << c.function;
            EXPECT_NEAR(read(2, 0), 68, 1e-4) << c.function;
            continue;
        }
        EXPECT_EQ(error, 19u) << c.field << ": " << message;
        EXPECT_NE(message.find("whole.pdf"), std::string::npos) << message;
        EXPECT_NE(message.find("spot colour \"Orange\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.field), std::string::npos) << c.field << " in: " << message;
    }
}

// A spot colour over Lab of another white reads as the engine's D50 Lab; one over a white
// point no light has is refused, naming the colour.
TEST_F(ChartPDF, ASpotColourOverLabOfAnotherWhiteIsAdaptedOrRefused)
{
    const auto pdf = [](const char* white)
    {
        return MakePDF(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             std::string("<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << "
                         "/A [/Separation /Orange [/Lab << /WhitePoint [") +
                 white +
                 "] >>] << /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [50 10 -20] /N 1 >>] "
                 ">> >> >>"});
    };
    KvColorChart chart;
    chart.ReadFromFile(Write("d65.pdf", pdf("0.9505 1 1.089")));
    const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
    ASSERT_EQ(lab.Width(), 1);
    EXPECT_NEAR(lab(0, 0), 49.8111, 2e-3);
    EXPECT_NEAR(lab(1, 0), 7.9672, 2e-3);
    EXPECT_NEAR(lab(2, 0), -20.1629, 2e-3);

    KvColorChart refused;
    std::string message;
    EXPECT_NE(ErrorOf([&] { refused.ReadFromFile(Write("white.pdf", pdf("5 1 0.01"))); }, &message),
              0u);
    EXPECT_NE(message.find("Orange"), std::string::npos) << message;
    EXPECT_NE(message.find("WhitePoint [5 1 0.01] is no white"), std::string::npos) << message;
    EXPECT_EQ(refused.GetMatrix(KvSig("Lab ")).Width(), 0);
}

// The alternate of a spot colour, wherever it stands (directly or as the alternate of an
// ICCBased space, object 4): Lab and the Cal spaces are read by their white, gamma and
// matrix into D50 Lab; a white no light has, or a space that gives no colour (Indexed,
// Pattern, another Separation), is refused naming the colour. Expected values: Bradford
// from the white to D50 (96.42 100 82.49), worked outside the engine.
TEST_F(ChartPDF, SpotColourAlternatesAreReadAsTheirSpaceOrRefused)
{
    const std::string d65 = "/WhitePoint [0.9505 1 1.089]";
    const std::string srgb = "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 "
                             "0.0722 0.9505]";
    const struct
    {
        std::string alternate; // of the Separation
        std::string icc;       // the alternate of the ICCBased stream (object 4)
        const char* c1;        // the colour at full tint; C0 is zeros
        unsigned long code;
        double lab[3];
        const char* said; // in the refusal
    } cases[] = {
        {"[/Lab << " + d65 + " >>]", "", "50 10 -20", 0, {49.8111, 7.9672, -20.1629}, ""},
        {"[/ICCBased 4 0 R]",
         "[/Lab << " + d65 + " >>]",
         "50 10 -20",
         0,
         {49.8111, 7.9672, -20.1629},
         ""},
        {"[/ICCBased 4 0 R]",
         "[/Lab << /WhitePoint [5 1 0.01] >>]",
         "50 10 -20",
         10,
         {},
         "WhitePoint [5 1 0.01] is no white"},
        {"[/CalRGB << " + d65 + " " + srgb + " >>]",
         "",
         "1 0 0",
         0,
         {54.2847, 80.8319, 69.9092},
         ""},
        {"[/ICCBased 4 0 R]",
         "[/CalRGB << " + d65 + " /Gamma [2.2 1.8 1] " + srgb + " >>]",
         "0.5 0.25 1",
         0,
         {48.0270, 51.0278, -81.1813},
         ""},
        {"[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 2.2 >>]",
         "",
         "0.5",
         0,
         {53.7755, 0, 0},
         ""},
        {"[/CalGray << " + d65 + " /Gamma 2.2 >>]", "", "0.5", 0, {53.7755, 0, 0}, ""},
        {"[/CalRGB << /WhitePoint [5 1 0.01] >>]",
         "",
         "0.2 0.5 0.8",
         10,
         {},
         "CalRGB colour space: its WhitePoint [5 1 0.01] is no white"},
        {"[/CalGray << /WhitePoint [5 1 0.01] >>]",
         "",
         "0.5",
         10,
         {},
         "CalGray colour space: its WhitePoint [5 1 0.01] is no white"},
        {"[/CalGray << " + d65 + " /Gamma -1 >>]", "", "0.5", 10, {}, "its Gamma"},
        {"[/CalRGB << " + d65 + " /Gamma [1 1] >>]", "", "1 0 0", 10, {}, "its Gamma"},
        {"[/CalRGB << " + d65 + " /Matrix [1 0 0 0 1 0 0 0] >>]",
         "",
         "1 0 0",
         10,
         {},
         "its Matrix"},
        {"[/Indexed /DeviceRGB 1 <FF000000FF00>]",
         "",
         "1",
         19,
         {},
         "alternate space Indexed is no colour space"},
        {"/Pattern", "", "1", 19, {}, "alternate space Pattern is no colour space"},
        {"[/Separation /Inner [/Lab] << /FunctionType 2 /Domain [0 1] /C0 [100 0 0] "
         "/C1 [50 10 -20] /N 1 >>]",
         "",
         "1",
         19,
         {},
         "alternate space Separation is no colour space"},
        {"[/ICCBased 4 0 R]", "/Pattern", "1", 19, {}, "its /Alternate is a Pattern space"},
    };
    for (const auto& c : cases)
    {
        std::string c0;
        for (const char ch : std::string(c.c1))
            c0 += ch == ' ' ? " " : "";
        std::string zeros = "0";
        for (size_t i = 0; i < c0.size(); ++i)
            zeros += " 0";
        const KvFileSpec file = Write(
            "alternate.pdf",
            MakePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /A [/Separation "
                     "/Orange " +
                         c.alternate + " << /FunctionType 2 /Domain [0 1] /C0 [" + zeros +
                         "] /C1 [" + c.c1 + "] /N 1 >>] >> >> >>",
                     "<< /N 3 /Alternate " + (c.icc.empty() ? std::string("/DeviceRGB") : c.icc) +
                         " /Length 0 >>\nstream\n\nendstream"}));
        KvColorChart chart;
        std::string message;
        const unsigned long code = ErrorOf([&] { chart.ReadFromFile(file); }, &message);
        EXPECT_EQ(code, c.code) << c.alternate << " " << c.icc << ": " << message;
        if (c.code != 0)
        {
            EXPECT_NE(message.find("Orange"), std::string::npos) << message;
            EXPECT_NE(message.find(c.said), std::string::npos) << message;
            continue;
        }
        const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
        ASSERT_EQ(lab.Width(), 1) << c.alternate << " " << c.icc;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(lab(i, 0), c.lab[i], 2e-3) << c.alternate << " " << c.icc << " " << i;
    }
}

// Colour spaces are read whole however they nest: a spot colour standing for a profile of
// one channel, or under an Indexed space over one, is read as its spot; a space that
// breaks the rules of its family is refused naming the space and the entry, in words.
TEST_F(ChartPDF, NestedSpacesAreReadWholeOrRefusedByEntry)
{
    const std::string tint =
        "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [50 10 -20] /N 1 >>";
    const std::string orange = "[/Separation /Orange [/Lab << >>] " + tint + "]";
    const std::string overIcc = "[/Separation /Orange [/ICCBased 4 0 R] " + tint + "]";
    const std::string lab = "/N 3 /Alternate [/Lab << >>]";
    const struct
    {
        std::string space; // the page's colour space /A
        std::string icc;   // the entries of the ICCBased stream, object 4
        unsigned long code;
        const char* said; // in the refusal
    } cases[] = {
        // A Separation may stand for a profile of one channel.
        {"[/ICCBased 4 0 R]", "/N 1 /Alternate " + orange, 0, ""},
        {"[/Indexed [/ICCBased 4 0 R] 1 <00FF>]", "/N 1 /Alternate " + orange, 0, ""},
        {"[/Indexed " + orange + " 1 <00FF>]", "/N 1", 0, ""},
        {overIcc, lab + " /Range [0 100 -128 127 -128 127]", 0, ""},
        // An Indexed base is neither Indexed nor Pattern.
        {"[/Indexed [/Indexed " + orange + " 1 <00FF>] 1 <0001>]", "/N 1", 19,
         "its base is an Indexed space"},
        {"[/Indexed /Pattern 1 <00FF>]", "/N 1", 19, "its base is a Pattern space; the base"},
        // The /N and /Range of an ICCBased space, with its alternate.
        {"[/ICCBased 4 0 R]", "/N 3 /Alternate " + orange, 19,
         "/N 3: its /Alternate Separation has 1 channels"},
        {overIcc, "/N 4 /Alternate [/Lab << >>]", 19, "/N 4: its /Alternate Lab has 3 channels"},
        {overIcc, "/Alternate [/Lab << >>]", 19, "its /N is missing, not 1, 3 or 4"},
        {overIcc, "/N /Three /Alternate [/Lab << >>]", 19, "its /N is a name, not 1, 3 or 4"},
        {overIcc, "/N 3.0 /Alternate [/Lab << >>]", 19, "its /N is a number, not 1, 3 or 4"},
        {overIcc, lab + " /Range [0 /x -128 127 -128 127]", 19,
         "its /Range is not 3 pairs of numbers"},
        {overIcc, lab + " /Range [0 100 -128 127]", 19, "its /Range is not 3 pairs"},
        {overIcc, lab + " /Range [100 0 -128 127 -128 127]", 19, "the low one first"},
        // Colorant names, attributes and the values a tint function gives.
        {"[/Separation 5 [/Lab << >>] " + tint + "]", "/N 1", 19,
         "PDF Separation colour space: its colorant is a whole number, not a name"},
        {"[/Separation (Orange) [/Lab << >>] " + tint + "]", "/N 1", 19,
         "its colorant is a string"},
        {"[/DeviceN [/Orange 7] [/Lab << >>] " + tint + "]", "/N 1", 19,
         "PDF DeviceN colour space: its colorant 2 is a whole number, not a name"},
        {"[/DeviceN /Orange [/Lab << >>] " + tint + "]", "/N 1", 19,
         "its colorant names are a name, not an array"},
        {"[/DeviceN [/Orange] [/Lab << >>] " + tint + " 5]", "/N 1", 19,
         "DeviceN colour space: its /Attributes is not a dictionary"},
        {"[/DeviceN [/Orange] [/Lab << >>] " + tint + " << /Colorants [1 2] >>]", "/N 1", 19,
         "its /Attributes /Colorants is not a dictionary"},
        {"[/Separation /Orange]", "/N 1", 19,
         "its tint function is missing, not a dictionary or a stream"},
        {"[/Separation /Orange [/Lab << >>] 5]", "/N 1", 19,
         "spot colour \"Orange\": its tint function is a whole number"},
        {"[/ICCBased 4 0 R]", "/N 1 /Alternate 5", 19,
         "PDF colour space: it is a whole number, not a name"},
        {"[/Separation /Orange /DeviceGray " + tint + "]", "/N 1", 19,
         "spot colour \"Orange\": Tint function gives 3 values"},
    };
    for (const auto& c : cases)
    {
        const KvFileSpec file = Write(
            "nested.pdf", MakePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /A " +
                                       c.space + " >> >> >>",
                                   StreamObject(c.icc, "")}));
        KvColorChart chart;
        std::string message;
        const unsigned long code = ErrorOf([&] { chart.ReadFromFile(file); }, &message);
        EXPECT_EQ(code, c.code) << c.space << " " << c.icc << ": " << message;
        if (c.code != 0)
        {
            EXPECT_NE(message.find("nested.pdf"), std::string::npos) << message;
            EXPECT_NE(message.find(c.said), std::string::npos)
                << c.space << " " << c.icc << ": " << message;
            continue;
        }
        const KvMatrix read = chart.GetMatrix(KvSig("Lab "));
        ASSERT_EQ(read.Width(), 1) << c.space << " " << c.icc;
        EXPECT_EQ(SampleName(chart, 0), "Orange");
        const double expected[3] = {50, 10, -20};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(read(i, 0), expected[i], 1e-6) << c.space << " " << i;
    }
}

TEST_F(ChartPDF, CxFDataOfTheOutputIntentsComesFirst)
{
    // The device model carries characters that may not reach a file name.
    std::string cxf = cxfsamples::FourPatches();
    cxf.replace(cxf.find("Spectro 1"), 9, "Model/Nr:1");
    const std::string pdf = MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << /Type /OutputIntent "
                                     "/S /GTS_PDFX /SpectralData << /A 3 0 R /B 4 0 R >> >> ] >>",
                                     "<< /Type /Pages /Kids [] /Count 0 >>", Stream(cxf), Stream(cxf)});
    const KvFileSpec file = Write("job.pdf", pdf);
    const KvArray<KvColorChart> charts = KvColorChart::ExtractCxFDataFromPDF(file);
    // Two documents of two conditions each: the measured one and the device one.
    ASSERT_EQ(charts.GetCount(), 4);
    EXPECT_EQ(charts[0].GetFileSpec().GetName(), "job-M1-Model_Nr_1.pdf");
    EXPECT_EQ(charts[1].GetFileSpec().GetName(), "job-Target.pdf");
    EXPECT_EQ(charts[0].GetMatrix(KvSig("Lab ")).Width(), 4);
    EXPECT_EQ(charts[1].GetMatrix(KvSig("Lab ")).Width(), 0);
    EXPECT_EQ(charts[1].GetMatrix(KvSig("CMYK")).Width(), 4);

    // Merged: the measured condition of each document with its device values; the
    // device conditions hold the same device values and add no patches.
    KvColorChart chart;
    chart.ReadFromPDFFile(file);
    EXPECT_EQ(chart.GetMatrix(KvSig("CMYK")).Width(), 8);
    EXPECT_EQ(chart.GetMatrix(KvSig("Lab ")).Width(), 8);
    EXPECT_EQ(chart.GetFileSpec().GetName(), "job.cxf");
    EXPECT_EQ(SampleName(chart, 5), "cyan");
    EXPECT_NEAR(chart.GetMatrix(KvSig("Lab "))(0, 5), 55, 1e-9);
    EXPECT_NEAR(chart.GetMatrix(KvSig("CMYK"))(0, 5), 100, 1e-9);

    // One document reads as the same CxF data in a file of its own.
    const KvFileSpec single = Write("single.pdf", MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << "
                                                            "/SpectralData << /A 3 0 R >> >> ] >>",
                                                            "<< /Type /Pages /Kids [] /Count 0 >>", Stream(cxf)}));
    const KvFileSpec cxfFile = Write("single.cxf", cxf);
    KvColorChart fromPDF, fromCxF;
    fromPDF.ReadFromFile(single);
    fromCxF.ReadFromFile(cxfFile);
    ASSERT_EQ(fromPDF.GetMatrix(KvSig("Lab ")).Width(), 4);
    EXPECT_EQ(fromPDF.GetMatrix(KvSig("Lab ")), fromCxF.GetMatrix(KvSig("Lab ")));
    EXPECT_EQ(fromPDF.GetMatrix(KvSig("CMYK")), fromCxF.GetMatrix(KvSig("CMYK")));
    // One stream listed under several keys is one document, read once.
    const KvFileSpec twice = Write("twice.pdf", MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << "
                                                          "/SpectralData << /A 3 0 R /B 3 0 R /C 3 0 R >> >> ] >>",
                                                          "<< /Type /Pages /Kids [] /Count 0 >>", Stream(cxf)}));
    EXPECT_EQ(KvColorChart::ExtractCxFDataFromPDF(twice).GetCount(), 2);
    KvColorChart fromTwice;
    fromTwice.ReadFromFile(twice);
    EXPECT_EQ(fromTwice.GetMatrix(KvSig("Lab ")), fromPDF.GetMatrix(KvSig("Lab ")));

    // A document of device values alone beside one of measurements cannot be paired:
    // refused, not read with the measurements dropped.
    const std::string deviceOnly = cxfsamples::Document(cxfsamples::Object("9", "grey", {}, {"0", "0", "0", "50"}));
    const KvFileSpec unpaired = Write("unpaired.pdf", MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << "
                                                                "/SpectralData << /A 3 0 R /B 4 0 R >> >> ] >>",
                                                                "<< /Type /Pages /Kids [] /Count 0 >>", Stream(cxf),
                                                                Stream(deviceOnly)}));
    KvColorChart refused;
    EXPECT_EQ(ErrorOf([&] { refused.ReadFromFile(unpaired); }), 23u);

    const KvFileSpec bad = Write("bad.pdf", MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << "
                                                      "/SpectralData << /A 3 0 R >> >> ] >>",
                                                      "<< /Type /Pages /Kids [] /Count 0 >>", Stream("<no-cxf/>")}));
    KvColorChart kept(chart);
    EXPECT_NE(ErrorOf([&] { kept.ReadFromFile(bad); }), 0u);
    EXPECT_EQ(kept.GetMatrix(KvSig("CMYK")).Width(), 8); // a failed read leaves the chart
}

TEST_F(ChartPDF, SpectralDataIsReadInLinearTimeAndBounded)
{
    // A 65 KB stream that decodes to just over 64 MB: refused once the bound is passed
    // (it was copied in 1 MB steps, each zero-filling and copying all before it).
    const std::string bomb = FlateZeros((64u << 20) + 1);
    const std::string pdf = MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << /Type /OutputIntent "
                                     "/S /GTS_PDFX /SpectralData << /A 3 0 R >> >> ] >>",
                                     "<< /Type /Pages /Kids [] /Count 0 >>",
                                     "<< /Filter /FlateDecode /Length " + std::to_string(bomb.size()) +
                                         " >>\nstream\n" + bomb + "\nendstream"});
    KvColorChart chart;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(Write("bomb.pdf", pdf)); }, &message), 62u);
    EXPECT_EQ(message, "PDF file bomb.pdf: Spectral data larger than 67108864 bytes");
}

// A fault of the document itself, found before any colour is read, names the file.
TEST_F(ChartPDF, DocumentFaultsNameTheFile)
{
    const std::string deep = std::string(400, '[') + std::string(400, ']');
    const std::string pdf = MakePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /Deep " + deep + " >>"});
    KvColorChart chart;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(Write("deep.pdf", pdf)); }, &message), 62u);
    EXPECT_EQ(message, "PDF file deep.pdf: Objects nested too deeply");
}

TEST_F(ChartPDF, WorkAfterTheReadIsChargedToTheDocument)
{
    // n CxF documents of four patches and two conditions each (measured and device).
    const std::string cxf = cxfsamples::FourPatches();
    const auto bytesCharged = [&](int n)
    {
        std::string keys;
        std::vector<std::string> objects = {"", "<< /Type /Pages /Kids [] /Count 0 >>"};
        for (int d = 0; d < n; ++d)
        {
            keys += "/K" + std::to_string(d) + " " + std::to_string(d + 3) + " 0 R ";
            objects.push_back(Stream(cxf));
        }
        objects[0] = "<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << /SpectralData << " + keys + ">> >> ] >>";
        return KvChartPDFBytesCharged(Write("n" + std::to_string(n) + ".pdf", MakePDF(objects)));
    };
    const long long one = bytesCharged(1), two = bytesCharged(2), three = bytesCharged(3);
    // Each document: its objects kept, and per condition the databases over all objects
    // and the information copied (as large as the text).
    EXPECT_GE(one, 4 * 4096 + 2 * (static_cast<long long>(cxf.size()) + 4 * 1024));
    // Each merge copies the chart merged so far: four more patches of four device values
    // and three Lab values (8 bytes each) and 128 bytes of information a patch, charged
    // once more for every later document (beside a few bytes of the longer catalog).
    const long long growth = (three - two) - (two - one);
    EXPECT_GE(growth, 4 * (4 + 3) * 8 + 4 * 128);
    EXPECT_LT(growth, 4 * (4 + 3) * 8 + 4 * 128 + 64);
}

TEST_F(ChartPDF, InformationCopiedIntoChartsIsChargedByItsEntries)
{
    // A CxF document of n colour entries of one condition: every entry's information (its
    // level, Id and condition at least) is copied into the chart and into the list of
    // charts, each copy charged by its entries (ten documents of 10,000 entries took
    // 237 MB while the ledger saw only their text).
    const auto bytesCharged = [&](int n)
    {
        std::string specs;
        for (int i = 0; i < n; ++i)
            specs += "<cc:ColorSpecification Id=\"m" + std::to_string(i) +
                     "\"><cc:MeasurementSpec><cc:Device><cc:DeviceIllumination>M0</cc:DeviceIllumination>"
                     "</cc:Device></cc:MeasurementSpec></cc:ColorSpecification>";
        const std::string cxf =
            "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\"><cc:Resources><cc:ObjectCollection>" +
            cxfsamples::Object("o0", "o0", {"50", "0", "0"}, {}, "m0") +
            "</cc:ObjectCollection><cc:ColorSpecificationCollection>" + specs +
            "</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>";
        return KvChartPDFBytesCharged(
            Write("s" + std::to_string(n) + ".pdf",
                  MakePDF({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << /SpectralData << /K 3 0 R >> >> ] >>",
                           "<< /Type /Pages /Kids [] /Count 0 >>", Stream(cxf)})));
    };
    const long long extra = bytesCharged(200) - bytesCharged(100);
    // 100 more entries of at least three information entries, copied twice at 160 bytes.
    EXPECT_GE(extra, 100 * 3 * 2 * 160);
}

TEST_F(ChartPDF, InkColoursAreChargedAsTheyAreKept)
{
    // n Separation inks whose alternate is a DeviceN space of w colorants: each ink's
    // colour has w channels and is kept twice (list and matrix), charged as kept: 64 bytes
    // and 8 a channel twice, beyond what the analysis and the colour look-up charge. (100,000
    // inks of 1295 channels once took 2.2 GB, uncharged.)
    const int w = 100;
    const auto file = [&](int n)
    {
        std::string names, zeros, ones, domain, spaces;
        for (int i = 0; i < w; ++i)
        {
            names += " /A" + std::to_string(i);
            zeros += " 0";
            ones += " 1";
            domain += " 0 1";
        }
        for (int i = 0; i < n; ++i)
            spaces += " /C" + std::to_string(i) + " [/Separation /S" + std::to_string(i) +
                      " 5 0 R 4 0 R]";
        return Write(
            "inks" + std::to_string(n) + ".pdf",
            MakePDF(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace <<" + spaces + " >> >> >>",
                 "<< /FunctionType 2 /Domain [0 1] /C0 [" + zeros + " ] /C1 [" + ones +
                     " ] /N 1 >>",
                 "[/DeviceN 7 0 R /DeviceGray 6 0 R]",
                 "<< /FunctionType 2 /Domain [" + domain + " ] /C0 [0] /C1 [1] /N 1 >>",
                 "[" + names + " ]"}));
    };
    // The same file read up to the colour of every ink, without keeping them.
    const auto lookedUp = [&](const KvFileSpec& file)
    {
        KvSmartPtr<PDFDoc> doc(new PDFDoc, true);
        KvFile* f = new KvFile(file, kKvAccessRead);
        f->Open(kKvAccessRead);
        doc->SetFolder(file.GetPath());
        doc->Open(f, true, false, false);
        PDFInfo info;
        info.Analyze(doc.Get(), false);
        for (int i = 0; i < info.GetSpotColors().GetDim(); ++i)
            EXPECT_EQ(info.CalcColorant(info.GetSpotColors().GetInkName(i), KvSig("Lab "), 7, false)
                          .GetDim(),
                      w);
        return doc->GetBudget().GetCount(PDFBudget::kBytes);
    };
    const KvFileSpec one = file(1), two = file(2);
    const long long kept = (KvChartPDFBytesCharged(two) - lookedUp(two)) -
                           (KvChartPDFBytesCharged(one) - lookedUp(one));
    EXPECT_EQ(kept, 64 + 2 * 8 * w);
    KvColorChart chart;
    chart.ReadFromPDFFile(two);
    EXPECT_EQ(chart.GetMatrix(0).Width(), 2);
}

// A name from the document is made fit for a file name in one pass over its bytes: the
// length is known throughout, so a zero byte inside is replaced like any control character
// instead of ending the pass (and the name) where it stands.
TEST(ChartPDFNames, FileNamePartReplacesEveryByteInOnePass)
{
    const KvString text("a\0b/c:d\\e\x7f", 10);
    const KvString part = FileNamePart(text);
    EXPECT_EQ(std::string(part.c_str(), static_cast<size_t>(part.length())), "a_b_c_d_e_");
    std::string model;
    for (int i = 0; i < 4096; ++i)
        model += "m/";
    const KvString long_ = FileNamePart(KvString(model.c_str()));
    std::replace(model.begin(), model.end(), '/', '_');
    EXPECT_EQ(std::string(long_.c_str(), static_cast<size_t>(long_.length())), model);
}

} // namespace file_KvChartPDFTest
