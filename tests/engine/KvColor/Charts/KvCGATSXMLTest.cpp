// CGATS XML: the written document, reading it back, the prefixes and header elements
// readers meet, and malformed documents.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <cmath>

#include "KvColor/Charts/KvCGATSXML.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvHVTFormat.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvMath/KvStatistic.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvChartFormatSupport.h"
#include "engine/KvColor/Charts/KvCxFSamples.h"
#include "support/HeapPeak.h"

namespace file_KvCGATSXMLTest
{

using namespace chartformat;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

KvColorChart ReadText(const std::string& text)
{
    KvColorChart chart;
    chart.ReadFromString(KvString(text.c_str(), static_cast<long>(text.size())), 0);
    return chart;
}

// A document with the given root, prefix, fields and rows.
std::string Document(const std::string& root, const std::string& prefix, const std::string& header,
                     const std::vector<std::string>& fields,
                     const std::vector<std::vector<std::string>>& rows, int sets)
{
    std::string t = "<?xml version=\"1.0\"?>\n<" + root + ">\n<" + prefix + "preamble>" +
                    "<standard>ISO28178</standard><originator>lab</originator>" +
                    "<created date=\"2024-05-01\">ignored</created></" + prefix + "preamble>\n<" +
                    prefix + "data_section><" + prefix + "data_section_header>" + header + "</" +
                    prefix + "data_section_header><" + prefix + "data_section_data>" +
                    "<number_of_fields>99</number_of_fields><data_format>";
    for (size_t j = 0; j < fields.size(); ++j)
        t += "<field_info pos=\"" + std::to_string(j) + "\" name=\"" + fields[j] + "\"/>";
    t += "</data_format><number_of_sets>" + std::to_string(sets) + "</number_of_sets><table>";
    for (const auto& row : rows)
    {
        t += "<tr>";
        for (const auto& cell : row)
            t += "<td>" + cell + "</td>";
        t += "</tr>";
    }
    return t + "</table></" + prefix + "data_section_data></" + prefix + "data_section></" + root +
           ">\n";
}
} // namespace

TEST(KvCGATSXML, WrittenDocumentReadsBack)
{
    KvColorChart chart(Columns(kCMYK, {{100, 0, 0, 0}, {0, 50.5, 0, 0}, {0, 0, 0, 100}}),
                       Columns(kLab, {{55.1234567, -37, -50}, {60, 1, 2}, {20, 0, 0}}), nullptr);
    for (int i = 0; i < 3; ++i)
        chart.SetIndexedInfo(KvColorChart::kSampleID, i, KvString::printf("P%d", i + 1));
    chart.SetInfo("ORIGINATOR", "Orvik");
    chart.SetInfo("MEASUREMENT_SOURCE", "Illumination=D50");
    chart.SetInfo("NUMBER_OF_SETS", "3");
    chart.SetInfo(".hidden", "x");
    chart.SetInfo("KEYWORD/0", "MEASUREMENT_MODE");
    TempFile file(".xml");
    chart.WriteToFile(file.FileSpec());
    const std::string text = file.Read();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<iso28178 std_version=\"1.0\" schema_version=\"1.0\""), std::string::npos);
    EXPECT_EQ(Count(text, "<field_info "), 8);
    EXPECT_NE(text.find("<field_info pos=\"0\" name=\"SAMPLE_ID\"/>"), std::string::npos);
    EXPECT_NE(text.find("<field_info pos=\"7\" name=\"LAB_B\"/>"), std::string::npos);
    EXPECT_EQ(Count(text, "<tr>"), 3);
    EXPECT_EQ(Count(text, "<td>"), 24);
    EXPECT_NE(text.find("<td>55.123457</td>"), std::string::npos);
    EXPECT_NE(text.find("<originator>Orvik</originator>"), std::string::npos);
    EXPECT_NE(text.find("<measurement_source>Illumination=D50</measurement_source>"),
              std::string::npos);
    EXPECT_NE(text.find("<keyword>MEASUREMENT_MODE</keyword>"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("<sample_id"), std::string::npos);
    EXPECT_NE(text.find("<number_of_sets>3</number_of_sets>"), std::string::npos);

    KvColorChart back;
    back.ReadFromFile(file.FileSpec());
    ASSERT_EQ(back.GetMatrixCount(), 2);
    EXPECT_EQ(back.GetMatrices()[0], chart.GetMatrix(kCMYK));
    EXPECT_NEAR(back.GetMatrices()[1](0, 0), 55.123457, 1e-9);
    EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleID, 2, "")), "P3");
    EXPECT_EQ(Str(back.GetDB().GetString(KvString("NUMBER_OF_FIELDS"), KvString())), "8");
    EXPECT_EQ(Str(back.GetDB().GetString(KvString("ORIGINATOR"), KvString())), "Orvik");
    EXPECT_EQ(Str(back.GetDB().GetString(KvString("MEASUREMENT_SOURCE"), KvString())),
              "Illumination=D50");
    EXPECT_EQ(Str(back.GetDB().GetString(KvString("KEYWORD/0"), KvString())), "MEASUREMENT_MODE");

    // The same document as text.
    const KvColorChart fromText = ReadText(text);
    EXPECT_EQ(fromText.GetMatrices(), back.GetMatrices());

}

TEST(KvCGATSXML, WriterRefusesWhatWouldNotReadBack)
{
    // Rows pair the matrices patch by patch: measurements for only some patches, a type
    // whose fields read as another type or not at all, and numbers that are not finite
    // are refused, and nothing is written to the file.
    KvMatrix nan = Columns(kLab, {{50, 0, 0}});
    nan(1, 0) = std::nan("");
    KvMatrix inf = Columns(kCMYK, {{0, 0, 0, 0}});
    inf(3, 0) = HUGE_VAL;
    const struct
    {
        const char* what;
        KvColorChart chart;
        unsigned long error;
    } cases[] = {
        {"4 CMYK and 3 Lab",
         KvColorChart(Columns(kCMYK, {{1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 0, 0}, {9, 9, 9, 9}}),
                      Columns(kLab, {{50, 0, 0}, {60, 1, 1}, {70, 2, 2}}), nullptr),
         23},
        {"Yuv", KvColorChart(KvMatrix(), Columns(KvSig("Yuv "), {{50, 0.2, 0.4}}), nullptr), 10},
        {"NaN", KvColorChart(KvMatrix(), nan, nullptr), 10},
        {"infinity", KvColorChart(inf, KvMatrix(), nullptr), 10},
    };
    for (const auto& c : cases)
    {
        TempFile file(".xml");
        file.Write("kept");
        EXPECT_EQ(ErrorOf([&] { c.chart.WriteToFile(file.FileSpec()); }), c.error) << c.what;
        EXPECT_EQ(file.Read(), "kept") << c.what;
    }

    // Lab beside spectra (the Lab of those spectra) and CMYK: every matrix comes back.
    KvMatrix refl(36, 2, KvSig("refl"));
    for (int k = 0; k < 36; ++k)
        refl(k, 0) = 0.01 * k, refl(k, 1) = 0.5;
    KvColorChart three(Columns(kCMYK, {{1, 2, 3, 4}, {5, 6, 7, 8}}),
                       KvColorConversionMatrix(kLab, refl), nullptr);
    three.AddMatrix(refl);
    KvTinyXMLWriter doc;
    three.WriteToXML(doc);
    const KvColorChart back = ReadText(Str(doc.SaveString()));
    ASSERT_EQ(back.GetMatrixCount(), 3);
    for (int j = 0; j < 3; ++j)
    {
        const KvMatrix& a = back.GetMatrices()[j];
        const KvMatrix& b = three.GetMatrices()[j];
        ASSERT_EQ(a.GetType(), b.GetType());
        ASSERT_EQ(a.Height(), b.Height());
        ASSERT_EQ(a.Width(), b.Width());
        for (int r = 0; r < a.Height(); ++r)
            for (int c = 0; c < a.Width(); ++c)
                EXPECT_NEAR(a(r, c), b(r, c), 5e-7) << j;
    }
}

TEST(KvCGATSXML, PrefixesFieldsAndSets)
{
    const std::vector<std::vector<std::string>> rows = {{"1", "-10", "50", "x", "0.1"},
                                                        {"2", "20", "60,5", "y", "0.2"}};
    const std::vector<std::string> fields = {"SampleID", "LAB_A", "LAB_L", "SAMPLE_FOO", "LAB_B"};
    for (const auto& [root, prefix] : std::vector<std::pair<std::string, std::string>>{
             {"cgats17", "cgats17."}, {"measurements", "measurements."}, {"anything", "iso28178."}})
    {
        const KvColorChart chart = ReadText(Document(root, prefix, "", fields, rows, 10));
        // A field feeds the channel its name gives (LAB_A before LAB_L used to read a* as
        // L*); an unknown field is skipped.
        ASSERT_EQ(chart.GetMatrixCount(), 1) << root;
        EXPECT_EQ(chart.GetMatrices()[0], Columns(kLab, {{50, -10, 0.1}, {60.5, 20, 0.2}})) << root;
        EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleID, 1, "")), "2");
        // The counts the document claims give way to what it holds.
        EXPECT_EQ(Str(chart.GetDB().GetString(KvString("NUMBER_OF_SETS"), KvString())), "2");
        EXPECT_EQ(Str(chart.GetDB().GetString(KvString("NUMBER_OF_FIELDS"), KvString())), "5");
        EXPECT_EQ(Str(chart.GetDB().GetString(KvString("ORIGINATOR"), KvString())), "lab");
        EXPECT_EQ(Str(chart.GetDB().GetString(KvString("CREATED"), KvString())), "2024-05-01");
        EXPECT_TRUE(chart.GetDB().Exists(KvString("ISO28178")));
    }
    // Field names are compared in upper case.
    const KvColorChart lower = ReadText(
        Document("iso28178", "iso28178.", "", {"xyz_x", "Xyz_Y", "xyz_z"}, {{"1", "2", "3"}}, 1));
    EXPECT_EQ(lower.GetMatrix(KvSig("XYZ ")), Columns(KvSig("XYZ "), {{1, 2, 3}}));
    // NUMBER_OF_SETS 10 with 8 rows reads as 8.
    std::vector<std::vector<std::string>> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back({std::to_string(i), "0", "50", "", "0"});
    const KvColorChart chart = ReadText(Document("iso28178", "iso28178.", "", fields, eight, 10));
    EXPECT_EQ(Str(chart.GetDB().GetString(KvString("NUMBER_OF_SETS"), KvString())), "8");
    EXPECT_EQ(chart.GetMatrices()[0].Width(), 8);
}

TEST(KvCGATSXML, HeaderElements)
{
    const std::string header =
        "<keyword name=\"MEASUREMENT_MODE\" value=\"M1\" data_type=\"string\"/>"
        "<keyword>PLAIN</keyword>"
        "<instrumentation manufacturer=\"X-Co\" model=\"S1\" serial_number=\"42\"/>"
        "<spot_id number=\"1\" color=\"Orange\"/>"
        "<processcolor_id color_number=\"2\" color=\"Cyan\"/>"
        "<computational_parameter name=\"n\" parameter=\"p\" value=\"v\"/>"
        "<weighting_function name=\"ILLUMINANT\" value=\"D50\"/>"
        "<prod_date year=\"2024\" month=\"5\"/>"
        "<data_format_identifier name=\"DFI\"/>"
        "<comment>skip</comment><Filter_Type>UV</Filter_Type>";
    const KvColorChart chart =
        ReadText(Document("iso28178", "iso28178.", header, {"GRAY"}, {{"50"}}, 1));
    const KvDataBase& db = chart.GetDB();
    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {
        {"KEYWORD/0", "MEASUREMENT_MODE"},
        {"KEYWORD/0/DataType", "string"},
        {"MEASUREMENT_MODE", "M1"},
        {"KEYWORD/1", "PLAIN"},
        {"INSTRUMENTATION", "X-Co, S1, 42"},
        {"SPOT_ID/1", "Orange"},
        {"SPOT_ID/2", "Cyan"},
        {"COMPUTATIONAL_PARAMETER/0", "n, p, v"},
        {"WEIGHTING_FUNCTION", "ILLUMINANT, D50"},
        {"PROD_DATE", "2024: 5"},
        {"DATA_FORMAT_IDENTIFIER/0", "DFI"},
        {"FILTER_TYPE", "UV"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(db.GetString(KvString(c.key), KvString("-"))), c.value) << c.key;
    EXPECT_FALSE(db.Exists(KvString("COMMENT")));
    const KvColorChart december = ReadText(Document(
        "iso28178", "iso28178.", "<prod_date year=\"2024\" month=\"12\"/>", {"GRAY"}, {{"50"}}, 1));
    EXPECT_EQ(Str(december.GetDB().GetString(KvString("PROD_DATE"), KvString())), "2024:12");

    // Statements made twice are kept each, in their order, and written as CGATS text writes
    // them: weighting functions joined in one entry as the text reader joins its lines, other
    // repeats as lines of their own.
    const struct
    {
        const char* header;
        std::vector<std::string> lines;
    } repeats[] = {
        {"<weighting_function name=\"ILLUMINANT\" value=\"D65\"/><weighting_function "
         "name=\"OBSERVER\" "
         "value=\"2 degree\"/>",
         {"WEIGHTING_FUNCTION\t\"ILLUMINANT, D65; OBSERVER, 2 degree\""}},
        {"<weighting_function>ILLUMINANT, D65</weighting_function>",
         {"WEIGHTING_FUNCTION\t\"ILLUMINANT, D65\""}},
        {"<measurement_source>D65/10</measurement_source><measurement_source>D50/2</"
         "measurement_source>",
         {"MEASUREMENT_SOURCE\t\"D65/10\"", "MEASUREMENT_SOURCE\t\"D50/2\""}},
        {"<illuminant>D50</illuminant><illuminant>D65</illuminant>",
         {"ILLUMINANT\t\"D50\"", "ILLUMINANT\t\"D65\""}},
        {"<keyword name=\"ILLUMINANT\" value=\"D65\"/><keyword name=\"ILLUMINANT\" value=\"D50\"/>",
         {"ILLUMINANT\t\"D65\"", "ILLUMINANT\t\"D50\""}},
    };
    for (const auto& r : repeats)
    {
        SCOPED_TRACE(r.header);
        const KvColorChart read = ReadText(Document(
            "iso28178", "iso28178.", r.header, {"LAB_L", "LAB_A", "LAB_B"}, {{"50", "0", "0"}}, 1));
        const std::string text = Str(read.WriteToString());
        size_t at = 0;
        for (const std::string& line : r.lines)
        {
            at = text.find(line + "\n", at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << text;
            ++at;
        }
    }

    EXPECT_EQ(Str(get_iso28178_txt_key(KvString("Print_Conditions"))), "PRINT_CONDITIONS");
    EXPECT_EQ(Str(get_iso28178_txt_key(KvString("table_name"))), "TABLE_NAME");
    EXPECT_EQ(Str(get_iso28178_txt_key(KvString("my_key"))), "my_key");
}

TEST(KvCGATSXML, MalformedDocuments)
{
    // A row with fewer cells than fields; a value that is no number.
    EXPECT_EQ(ErrorOf(
                  [] {
                      ReadText(Document("iso28178", "iso28178.", "", {"LAB_L", "LAB_A", "LAB_B"},
                                        {{"50"}}, 1));
                  }),
              7ul);
    std::string beyond;
    EXPECT_EQ(
        ErrorOf([] { ReadText(Document("iso28178", "iso28178.", "", {"GRAY"}, {{"1e999"}}, 1)); },
                &beyond),
        19ul);
    EXPECT_NE(beyond.find("patch 1, field GRAY: '1e999' names no finite value"), std::string::npos)
        << beyond;
    // Cells that are no numbers are refused as the CGATS text reader refuses them; they
    // used to read as 0. A decimal comma is a number.
    for (const char* cell : {"abc", "nan", "inf", "-inf", "", " ", "12abc", "0x10", "1 2"})
    {
        std::string message;
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          ReadText(Document("iso28178", "iso28178.", "",
                                            {"LAB_L", "LAB_A", "LAB_B"}, {{"50", cell, "0"}}, 1));
                      },
                      &message),
                  19ul)
            << "\"" << cell << "\"";
        // The patch (from 1), the field and the text, as the other chart readers name them.
        const std::string said = std::string(cell).find(' ') == std::string::npos
                                     ? "CGATS XML patch 1, field LAB_A: '" + std::string(cell) + "'"
                                     : "CGATS XML patch 1, field LAB_A: '";
        EXPECT_NE(message.find(said), std::string::npos) << message;
    }
    EXPECT_DOUBLE_EQ(ReadText(Document("iso28178", "iso28178.", "", {"GRAY"}, {{" 50,5 "}}, 1))
                         .GetMatrix(KvSig("GRAY"))(0, 0),
                     50.5);
    // A type without one of its channels (it used to read as 0), and a channel given
    // twice, are refused, naming the field.
    const struct
    {
        std::vector<std::string> fields;
        unsigned long code;
        const char* field;
    } gaps[] = {
        {{"LAB_L", "LAB_B"}, 19ul, "\"LAB_A\""},
        {{"CMYK_C", "CMYK_M", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"}, 19ul, "\"CMYK_Y\""},
        {{"LAB_L", "LAB_A", "LAB_B", "LAB_A"}, 7ul, "\"LAB_A\""},
    };
    for (const auto& g : gaps)
    {
        std::string message;
        const std::vector<std::string> row(g.fields.size(), "1");
        EXPECT_EQ(ErrorOf([&]
                          { ReadText(Document("iso28178", "iso28178.", "", g.fields, {row}, 1)); },
                          &message),
                  g.code)
            << g.field;
        EXPECT_NE(message.find(g.field), std::string::npos) << message;
    }
    // More fields of a type than its channels.
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      ReadText(Document("iso28178", "iso28178.", "",
                                        {"LAB_L", "LAB_L", "LAB_L", "LAB_L"},
                                        {{"1", "2", "3", "4"}}, 1));
                  }),
              7ul);
    // A file that is no XML document.
    TempFile file(".xml");
    file.Write("CGATS.17\n");
    std::string message;
    KvColorChart chart;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), 10ul);
    EXPECT_NE(message.find("The file \"" + file.path + "\" is not a valid CGATS XML file!"),
              std::string::npos)
        << message;
    // A document without a root element.
    KvTinyXMLWriter empty;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromXML(empty); }), 19ul);
    // Missing sections end the reading quietly.
    const KvColorChart bare = ReadText("<?xml version=\"1.0\"?><iso28178><iso28178.preamble>"
                                       "<originator>o</originator></iso28178.preamble></iso28178>");
    EXPECT_EQ(bare.GetMatrixCount(), 0);
    EXPECT_EQ(Str(bare.GetDB().GetString(KvString("ORIGINATOR"), KvString())), "o");
    // Text with "<?xml" that does not parse is read as CGATS text.
    const KvColorChart cgats =
        ReadText("<?xml broken\nCGATS.17\nNUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\n"
                 "LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n50 0 0\n"
                 "END_DATA\n");
    EXPECT_EQ(cgats.GetMatrix(kLab).Width(), 1);
    // A CxF document is left to its own reader.
    KvColorChart cxf;
    EXPECT_FALSE(KvReadCGATSXMLChartText(cxf, KvString("<?xml version=\"1.0\"?><cc:CxF/>"), 0));
    EXPECT_FALSE(KvReadCGATSXMLChartText(cxf, KvString("<?xml version=\"1.0\"?><CxF/>"), 0));
}

// Rows and device sets that would lose or shift values are refused, naming the row or
// the patch: a row with a cell more than the fields (its values were taken shifted, the
// last one dropped), and CMYK beside RGB values of another colour (the CMYK values were
// dropped). CMYK that names the RGB colour (RGB kept as CMY) reads as RGB. The device
// rule is the same for CGATS text.
TEST(KvCGATSXML, RowsAndDeviceSetsThatWouldLoseValues)
{
    const std::vector<std::string> fields = {"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
                                             "CMYK_K",    "RGB_R",  "RGB_G",  "RGB_B",
                                             "LAB_L",     "LAB_A",  "LAB_B"};
    const std::vector<std::string> paper = {"1",   "0",   "0",  "0", "0", "255",
                                            "255", "255", "95", "0", "-2"};
    const struct
    {
        const char* what;
        std::vector<std::string> row2; // patch 2 of a CMYK + RGB + Lab table
        unsigned long code;
        std::vector<const char*> named; // in the message
    } cases[] = {
        {"agrees", {"2", "100", "0", "0", "0", "0", "255", "255", "55", "-37", "-50"}, 0, {}},
        {"agrees within whole percents",
         {"2", "50", "0", "0", "0", "128", "255", "255", "70", "-20", "-25"},
         0,
         {}},
        {"cyan beside red",
         {"2", "100", "0", "0", "0", "255", "0", "0", "55", "-37", "-50"},
         19,
         {"patch 2", "CMYK_C", "RGB_R", "100 0 0 0", "255 0 0"}},
        {"black beside RGB",
         {"2", "100", "0", "0", "40", "0", "255", "255", "40", "-30", "-40"},
         19,
         {"patch 2", "100 0 0 40"}},
        {"a cell too many",
         {"2", "100", "0", "0", "0", "0", "255", "255", "7", "55", "-37", "-50"},
         19,
         {"row 1", "patch 2", "11 fields"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = Document("cgats17", "cgats17.", "", fields, {paper, c.row2}, 2);
        std::vector<std::string> texts = {text};
        if (c.row2.size() == fields.size())
        {
            std::string cgats = "CGATS.17\nBEGIN_DATA_FORMAT\n";
            for (const auto& f : fields)
                cgats += f + " ";
            cgats += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
            for (const auto* row : {&paper, &c.row2})
            {
                for (const auto& v : *row)
                    cgats += v + " ";
                cgats += "\n";
            }
            texts.push_back(cgats + "END_DATA\n");
        }
        for (const std::string& t : texts)
        {
            KvColorChart chart;
            std::string message;
            EXPECT_EQ(ErrorOf([&] { chart = ReadText(t); }, &message), c.code) << message;
            for (const char* part : c.named)
                EXPECT_NE(message.find(part), std::string::npos) << part << ": " << message;
            if (c.code != 0)
            {
                EXPECT_EQ(chart.GetMatrixCount(), 0);
                continue;
            }
            // One device set, the RGB values, beside the measurements.
            EXPECT_EQ(chart.GetMatrix(kCMYK).Width(), 0);
            const KvMatrix rgb = chart.GetMatrix(KvSig("RGB "));
            ASSERT_EQ(rgb.Width(), 2);
            EXPECT_EQ(rgb(0, 1), std::stod(c.row2[5]));
            EXPECT_EQ(chart.GetMatrix(kLab)(0, 1), std::stod(c.row2[8]));
        }
    }
}

TEST(KvCGATSXML, CxFDocumentsInXMLFiles)
{
    // The first measurement condition of the CxF document; the CGATS XML pass adds
    // nothing.
    // The CxF3 namespace under any prefix ("ns0" of Python's XML writer) is the same document.
    std::string ns0 = cxfsamples::FourPatches();
    for (size_t at = 0; (at = ns0.find("cc:", at)) != std::string::npos;)
        ns0.replace(at, 3, "ns0:");
    ns0.replace(ns0.find("xmlns:cc="), 9, "xmlns:ns0=");
    for (const std::string& text : {cxfsamples::FourPatches(), ns0})
    {
        TempFile file(".xml");
        file.Write(text);
        KvColorChart chart;
        chart.ReadFromFile(file.FileSpec());
        EXPECT_EQ(chart.GetMatrix(kCMYK).Width(), 4);
        ASSERT_EQ(chart.GetMatrix(kLab).Width(), 4);
        EXPECT_NEAR(chart.GetMatrix(kLab)(1, 1), -37.0, 1e-9);
    }
}

TEST(KvCGATSXML, NumberTextIgnoresTheLocale)
{
    // CGATS XML and HVT tables are written and read the same under a German locale.
    const KvColorChart chart(Columns(kCMYK, {{12.5, 0, 0, 0}}), Columns(kLab, {{55.25, -3.5, 0}}),
                             nullptr);
    auto write = [&]
    {
        KvTinyXMLWriter doc;
        chart.WriteToXML(doc);
        return Str(doc.SaveString()) +
               Str(HVTFormatMatrixWriter(chart.GetMatrices()[0], chart.GetMatrices()[1])
                       .Write2String());
    };
    const std::string plain = write();
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const std::string german = write();
    const KvColorChart back = ReadText(german.substr(0, german.find("% HVT")));
    KvMatrix device, measured;
    HVTFormatMatrixReader(device, measured)
        .ReadFromString(KvString(german.substr(german.find("% HVT")).c_str()));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german, plain);
    EXPECT_NE(plain.find("<td>55.250000</td>"), std::string::npos);
    EXPECT_NE(plain.find("12.50;0.00;0.00;0.00;55.25;-3.50;0.00"), std::string::npos);
    EXPECT_EQ(back.GetMatrices()[1](0, 0), 55.25);
    EXPECT_EQ(measured(1, 0), -3.5);
}

TEST(KvCGATSXML, KeywordNamesThatAreNoElementNames)
{
    // Keyword names come from files: one that is no element name is written as a
    // keyword element and reads back under its own name.
    KvColorChart chart(KvMatrix(), Columns(kLab, {{50, 0, 0}}), nullptr);
    chart.SetInfo("a><b", "v1");
    chart.SetInfo("9LIVES", "v2");
    chart.SetInfo("C\x01GATS", "v3");
    chart.SetInfo("PRINT_CONDITIONS", "v4");
    KvTinyXMLWriter doc;
    chart.WriteToXML(doc);
    const std::string text = Str(doc.SaveString());
    EXPECT_EQ(text.find("<a>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<9lives"), std::string::npos) << text;
    EXPECT_NE(text.find("<keyword name=\"a&gt;&lt;b\" value=\"v1\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<print_conditions>v4</print_conditions>"), std::string::npos);
    // Element names at the ends of their character ranges.
    KvColorChart names(KvMatrix(), Columns(kLab, {{50, 0, 0}}), nullptr);
    for (const char* name : {"aZ09", "zA9", "AZ_0", "Za.-9", "_x"})
        names.SetInfo(KvString(name), "v");
    KvTinyXMLWriter namesDoc;
    names.WriteToXML(namesDoc);
    const std::string namesText = Str(namesDoc.SaveString());
    for (const char* element :
         {"<az09>v</az09>", "<za9>v</za9>", "<az_0>v</az_0>", "<za.-9>v</za.-9>", "<_x>v</_x>"})
        EXPECT_NE(namesText.find(element), std::string::npos) << element << namesText;
    EXPECT_EQ(namesText.find("<keyword"), std::string::npos);
    const KvColorChart back = ReadText(text);
    const KvDataBase& db = back.GetDB();
    EXPECT_EQ(Str(db.GetString(KvString("a><b"), KvString())), "v1");
    EXPECT_EQ(Str(db.GetString(KvString("9LIVES"), KvString())), "v2");
    // XML holds no control byte: the one in the name is written as a blank.
    EXPECT_EQ(Str(db.GetString(KvString("C GATS"), KvString())), "v3");
    EXPECT_EQ(Str(db.GetString(KvString("KEYWORD/0"), KvString())), "a><b");
    EXPECT_EQ(Str(db.GetString(KvString("PRINT_CONDITIONS"), KvString())), "v4");
}

// A spectrum of 400 to 700 nm reads as the CGATS text reader reads it (it was refused
// for lacking SPECTRAL_NM_380); bands that measure no spectrum are refused, naming them.
TEST(KvCGATSXML, SpectraOfFewerBandsReadAsInTheTextReader)
{
    const auto read = [](int from, int to, bool xml)
    {
        std::vector<std::string> fields;
        std::vector<std::string> row;
        for (int nm = from; nm <= to; nm += 10)
        {
            fields.push_back("SPECTRAL_NM_" + std::to_string(nm));
            row.push_back(std::to_string(0.2 + 0.5 * (nm - 400) / 300.0));
        }
        if (xml) return ReadText(Document("iso28178", "iso28178.", "", fields, {row}, 1));
        std::string text =
            "CGATS.17\nNUMBER_OF_FIELDS " + std::to_string(fields.size()) + "\nBEGIN_DATA_FORMAT\n";
        for (const std::string& f : fields)
            text += f + " ";
        text += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n";
        for (const std::string& v : row)
            text += v + " ";
        text += "\nEND_DATA\n";
        return ReadText(text);
    };
    const KvColorChart xml = read(400, 700, true), text = read(400, 700, false);
    ASSERT_EQ(xml.GetMatrixCount(), 1);
    ASSERT_EQ(text.GetMatrixCount(), 1);
    EXPECT_EQ(xml.GetMatrices()[0], text.GetMatrices()[0]);
    std::string message;
    EXPECT_EQ(ErrorOf([&] { read(400, 650, true); }, &message), 19ul);
    EXPECT_NE(message.find("values of the bands 400 to 650 nm"), std::string::npos) << message;
}

// A table is as wide as its rows: rows without their cells are refused before the
// matrices are sized by the row count, and documents beyond the size limit before they
// are parsed.
TEST(KvCGATSXML, TablesAndDocumentsAreBounded)
{
    // Three spectra, every channel named.
    std::string text =
        "<?xml version=\"1.0\"?><iso28178><iso28178.data_section><iso28178.data_section_data>"
        "<data_format>";
    for (const char* prefix : {"SPECTRAL_NM_", "E_", "T_"})
        for (int nm = 380; nm <= 730; nm += 10)
            text += "<field_info name=\"" + std::string(prefix) + std::to_string(nm) + "\"/>";
    text += "</data_format><table>";
    for (int i = 0; i < 200000; ++i)
        text += "<tr/>";
    text += "</table></iso28178.data_section_data></iso28178.data_section></iso28178>";
    KvTinyXMLWriter doc;
    doc.LoadString(KvString(text.c_str(), static_cast<long>(text.size())));
    KvColorChart chart;
    unsigned long error = 0;
    const long long growth =
        heappeak::Growth([&] { error = ErrorOf([&] { chart.ReadFromXML(doc); }); });
    EXPECT_EQ(error, 7ul);
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    if (growth >= 0) EXPECT_LT(growth, static_cast<long long>(text.size()) * 4) << growth;

    // One byte over the limit, as a file and as a chart text.
    TempFile file(".xml");
    file.Write("<?xml version=\"1.0\"?>");
    std::filesystem::resize_file(file.path, kKvMaxCGATSXMLBytes + 1);
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }), 19ul);
    std::string big = Document("iso28178", "iso28178.", "", {"GRAY"}, {{"50"}}, 1);
    big.resize(static_cast<size_t>(kKvMaxCGATSXMLBytes) + 1, ' ');
    EXPECT_EQ(ErrorOf([&] { ReadText(big); }), 19ul);
    big.resize(static_cast<size_t>(kKvMaxCGATSXMLBytes));
    EXPECT_EQ(ReadText(big).GetMatrix(KvSig("GRAY")).Width(), 1);
}

// Files and chart texts are read one table row at a time: a large table of empty rows
// fails at its first row with a heap of about its text (the parsed document of every row
// used to take some 28 times the text before the error), and what XML may put around and
// inside rows reads as the whole parsed document reads it.
TEST(KvCGATSXML, RowsAreReadOneAtATime)
{
    const std::string head =
        "<?xml version=\"1.0\"?><iso28178><iso28178.data_section><iso28178.data_section_data>"
        "<data_format><field_info name=\"LAB_L\"/><field_info name=\"LAB_A\"/>"
        "<field_info name=\"LAB_B\"/></data_format><table>";
    const std::string tail =
        "</table><number_of_sets>2</number_of_sets></iso28178.data_section_data>"
        "</iso28178.data_section></iso28178>";
    std::string empty = head;
    while (empty.size() < 4000000)
        empty += "<tr/>";
    empty += tail;
    TempFile file(".xml");
    file.Write(empty);
    KvColorChart chart;
    unsigned long error = 0;
    std::string message;
    const long long growth = heappeak::Growth(
        [&] { error = ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message); });
    EXPECT_EQ(error, 7ul);
    EXPECT_NE(message.find("row 0"), std::string::npos) << message;
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    if (growth >= 0) EXPECT_LT(growth, static_cast<long long>(empty.size()) * 4) << growth;

    // Comments, CDATA, quoted '>' and '/' in attributes, rows of another name, and a
    // table inside the header: read as the parsed document reads them.
    const std::string odd =
        "<?xml version=\"1.0\"?><iso28178><iso28178.data_section><iso28178.data_section_header>"
        "<table>header text</table></iso28178.data_section_header><iso28178.data_section_data>"
        "<data_format><field_info name=\"SAMPLE_NAME\"/><field_info name=\"GRAY\"/>"
        "</data_format><table><!-- </tr> <tr> --><tr note=\"a > b / c\"><td><![CDATA[</tr>]]>"
        "</td><td>50</td></tr>\n<row><td>x &amp; y</td><td> 60.5 </td><!-- more --></row>"
        "<tr><td/><td>70</td></tr></table></iso28178.data_section_data>"
        "</iso28178.data_section></iso28178>";
    const KvColorChart streamed = ReadText(odd);
    KvTinyXMLWriter doc;
    doc.LoadString(KvString(odd.c_str(), static_cast<long>(odd.size())));
    KvColorChart whole;
    whole.ReadFromXML(doc);
    ASSERT_EQ(streamed.GetMatrix(KvSig("GRAY")).Width(), 3);
    EXPECT_TRUE(
        KvMatrixEqual(streamed.GetMatrix(KvSig("GRAY")), whole.GetMatrix(KvSig("GRAY")), 0.0));
    EXPECT_EQ(Str(streamed.GetDB().WriteToString()), Str(whole.GetDB().WriteToString()));
    EXPECT_EQ(Str(streamed.GetDB().GetString(KvString("SAMPLE_NAME/0"), KvString())), "</tr>");
    EXPECT_EQ(Str(streamed.GetDB().GetString(KvString("SAMPLE_NAME/1"), KvString())), "x & y");
    EXPECT_EQ(Str(streamed.GetDB().GetString(KvString("TABLE"), KvString())), "header text");
    // Two data sections: the one the prefix chooses is read, with its own rows.
    const std::string two =
        "<?xml "
        "version=\"1.0\"?><cgats17><cgats17.preamble/"
        "><x.data_section><x.data_section_data><data_format>"
        "<field_info name=\"GRAY\"/></data_format><table><tr><td>1</td></tr></table>"
        "</x.data_section_data></x.data_section><cgats17.data_section><cgats17.data_section_data>"
        "<data_format><field_info name=\"GRAY\"/></data_format><table><tr><td>2</td></tr>"
        "<tr><td>3</td></tr></table></cgats17.data_section_data></cgats17.data_section></cgats17>";
    const KvMatrix chosen = ReadText(two).GetMatrix(KvSig("GRAY"));
    ASSERT_EQ(chosen.Width(), 2);
    EXPECT_EQ(chosen(0, 1), 3.0);
    // A row cut short by the end of the text is no document.
    EXPECT_FALSE(KvReadCGATSXMLChartText(chart, KvString((head + "<tr><td>1").c_str()), 0));
}

TEST(KvCGATSXML, NamesWithSlashesStayEntriesOfOneLevel)
{
    // Names from the document are no data-base paths: a standard text, a keyword and a
    // spot number holding '/' (however many) read as entries of one level, and a
    // keyword name with '/' and '\' is written back as it was read.
    const std::string slashes(200, '/');
    const std::string text =
        "<?xml version=\"1.0\"?>\n<cgats17><cgats17.preamble><standard>CGATS." + slashes +
        "17</standard></cgats17.preamble><cgats17.data_section><cgats17.data_section_header>"
        "<keyword name=\"A/B\\C\" value=\"v1\"/><spot_id number=\"1/2/3\" color=\"red\"/>"
        "</cgats17.data_section_header><cgats17.data_section_data><data_format>"
        "<field_info name=\"LAB_L\"/><field_info name=\"LAB_A\"/><field_info name=\"LAB_B\"/>"
        "</data_format><number_of_sets>1</number_of_sets><table><tr><td>50</td><td>1</td>"
        "<td>2</td></tr></table></cgats17.data_section_data></cgats17.data_section></cgats17>";
    const KvColorChart chart = ReadText(text);
    const KvDataBase& db = chart.GetDB();
    EXPECT_TRUE(db.Exists(KvIT8KeywordToEntryName(KvString(("CGATS." + slashes + "17").c_str()))));
    EXPECT_EQ(Str(db.GetString(KvString("A\\/B\\\\C"), KvString())), "v1");
    EXPECT_EQ(Str(db.GetString(KvString("SPOT_ID/1\\/2\\/3"), KvString())), "red");
    EXPECT_EQ(chart.GetMatrix(kLab).Width(), 1);

    KvTinyXMLWriter doc;
    chart.WriteToXML(doc);
    const std::string written = Str(doc.SaveString());
    EXPECT_NE(written.find("<keyword name=\"A/B\\C\" value=\"v1\"/>"), std::string::npos) << written;
    const KvColorChart back = ReadText(written);
    EXPECT_EQ(Str(back.GetDB().GetString(KvString("A\\/B\\\\C"), KvString())), "v1");
}

// A device field of a channel family the readers did not take (1CLR_1, or PC<n>_<k> in
// the XML form) was dropped, and a chart whose only device field it was became a chart
// of measurements. In both forms such a field is read by its name, or refused naming it.
TEST(KvCGATSXML, DeviceFamilyFieldsAreReadByNameOrRefused)
{
    const struct
    {
        std::vector<std::string> device; // fields before LAB_L LAB_A LAB_B
        unsigned long type;              // of the device set read; 0: refused
        const char* named;               // in the refusal
    } cases[] = {
        {{"1CLR_1"}, KvSig("1CLR"), nullptr},
        {{"1clr_1"}, KvSig("1CLR"), nullptr},
        {{"PC1_1"}, KvSig("1CLR"), nullptr},
        {{"PC3_1", "PC3_2", "PC3_3"}, KvSig("3CLR"), nullptr},
        {{"2CLR_1", "2CLR_2"}, KvSig("2CLR"), nullptr},
        {{"1CLR_2"}, 0, "1CLR_2"},
        {{"0CLR_1"}, 0, "0CLR_1"},
        {{"GCLR_1"}, 0, "GCLR_1"},
        {{"2CLR_1", "2CLR_2", "2CLR_3"}, 0, "2CLR_3"},
        {{"PC16_1"}, 0, "PC16_1"},
        {{"PC3_1", "PC3_2", "PC3_3", "PC3_4"}, 0, "PC3_4"},
    };
    for (const auto& c : cases)
        for (const bool xml : {false, true})
        {
            std::vector<std::string> fields = c.device;
            std::vector<std::string> row;
            for (size_t i = 0; i < c.device.size(); ++i)
                row.push_back(std::to_string(40 + 10 * i));
            for (const char* f : {"LAB_L", "LAB_A", "LAB_B"})
                fields.push_back(f);
            for (const char* v : {"60", "10", "-5"})
                row.push_back(v);
            std::string text;
            if (xml)
                text = Document("iso28178", "iso28178.", "", fields, {row}, 1);
            else
            {
                text = "CGATS.17\nBEGIN_DATA_FORMAT\n";
                for (const auto& f : fields)
                    text += f + " ";
                text += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
                for (const auto& v : row)
                    text += v + " ";
                text += "\nEND_DATA\n";
            }
            SCOPED_TRACE((xml ? "XML " : "text ") + fields[0]);
            unsigned long code = 0;
            std::string message;
            KvColorChart chart;
            try
            {
                chart = ReadText(text);
            }
            catch (const KvError& e)
            {
                code = e.GetErr();
                message = e.GetMessage() != nullptr ? e.GetMessage() : "";
            }
            if (c.type == 0)
            {
                EXPECT_EQ(code, 19u);
                EXPECT_NE(message.find(c.named), std::string::npos) << message;
                continue;
            }
            ASSERT_EQ(code, 0u) << message;
            const KvMatrix d = chart.GetMatrix('DCS ');
            ASSERT_EQ(d.GetType(), c.type);
            ASSERT_EQ(d.Width(), 1);
            for (int i = 0; i < d.Height(); ++i)
                EXPECT_DOUBLE_EQ(d(i, 0), 40.0 + 10.0 * i);
            EXPECT_DOUBLE_EQ(chart.GetMatrix('CIE ')(0, 0), 60.0);
        }
}

} // namespace file_KvCGATSXMLTest
