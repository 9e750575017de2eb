// CGATS/IT8 text read into charts and written from them, the file kinds and the
// faults a measurement file from outside may carry.

#include <gtest/gtest.h>
#include <algorithm>

#include <clocale>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <utility>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "KvColor/Charts/KvChartFiles.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/Charts/KvPSNFormat.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/MeasCo/KDNMeasurementCorrection.h"
#include "KvCore/KvError.h"
#include "KvCore/KvThreadError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "TestSupport.h"
#include "KvChartFormatSupport.h"
#include "KvCxFSamples.h"
#include "support/HeapPeak.h"
#include "support/TestPaths.h"

namespace file_KvChartFilesTest
{

namespace
{

std::string Fixture(const char* name)
{
    return TestData("cgats/") + name;
}

KvColorChart ReadFixture(const char* name)
{
    KvColorChart chart;
    chart.ReadFromFile(KvFileSpec(KvString(Fixture(name).c_str())));
    return chart;
}

using chartformat::Columns;
using chartformat::TempFile;

KvColorChart TwoPatchChart()
{
    KvColorChart chart(Columns(KvSig("CMYK"), {{100, 0, 0, 0}, {0, 50, 0, 0}}),
                       Columns(KvSig("Lab "), {{55.123, -37, -50.25}, {50, 60, 10}}), nullptr);
    chart.SetIndexedInfo(KvColorChart::kSampleID, 0, "1");
    chart.SetIndexedInfo(KvColorChart::kSampleID, 1, "2");
    chart.SetIndexedInfo(KvColorChart::kSampleName, 0, "A1");
    chart.SetIndexedInfo(KvColorChart::kSampleName, 1, "A2");
    return chart;
}

std::string WithoutCreated(const KvString& text)
{
    return std::regex_replace(std::string(text.c_str()), std::regex("CREATED [^\n]*\n"), "");
}

// The chart a hostile text must leave untouched.
KvColorChart Sentinel()
{
    KvColorChart chart(Columns(KvSig("CMYK"), {{1, 2, 3, 4}}), KvMatrix(), nullptr);
    chart.GetDB().SetString("ORIGINATOR", "before");
    return chart;
}

void ExpectSentinel(const KvColorChart& chart)
{
    ASSERT_EQ(chart.GetMatrixCount(), 1);
    EXPECT_EQ(chart.GetMatrices()[0].GetType(), KvSig("CMYK"));
    EXPECT_EQ(chart.GetMatrices()[0](3, 0), 4.0);
    EXPECT_EQ(chart.GetDB().GetString("ORIGINATOR", ""), "before");
}

} // namespace

TEST(KvChartFiles, WritesTheCGATSLayout)
{
    const KvString text = TwoPatchChart().WriteToString();
    std::vector<std::string> lines;
    std::stringstream in(text.c_str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 13u) << text.c_str();
    EXPECT_EQ(lines[0], "CGATS.17");
    EXPECT_EQ(lines[1], "ORIGINATOR \"Unknown\"");
    EXPECT_EQ(lines[2], "FILE_DESCRIPTOR \"Unknown\"");
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex("CREATED \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\"")))
        << lines[3];
    EXPECT_EQ(lines[4], "NUMBER_OF_FIELDS 9");
    EXPECT_EQ(lines[5], "BEGIN_DATA_FORMAT");
    EXPECT_EQ(lines[6],
              "SAMPLE_ID\tSAMPLE_NAME\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tLAB_L\tLAB_A\tLAB_B");
    EXPECT_EQ(lines[7], "END_DATA_FORMAT");
    EXPECT_EQ(lines[8], "NUMBER_OF_SETS 2");
    EXPECT_EQ(lines[9], "BEGIN_DATA");
    EXPECT_EQ(lines[10], "1\tA1\t100.000\t0.000\t0.000\t0.000\t55.123\t-37.000\t-50.250");
    EXPECT_EQ(lines[12], "END_DATA");
    EXPECT_EQ(text.find('\r'), -1);

    KvColorChart back;
    back.ReadFromString(text, 0);
    ASSERT_EQ(back.GetMatrixCount(), 2);
    EXPECT_EQ(back.GetMatrix(KvSig("CMYK")), TwoPatchChart().GetMatrix(KvSig("CMYK")));
    EXPECT_EQ(back.GetMatrix(KvSig("Lab ")), TwoPatchChart().GetMatrix(KvSig("Lab ")));
    EXPECT_EQ(back.GetIndexedInfo(KvColorChart::kSampleName, 1, ""), "A2");

    // Number text ignores the locale.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const KvString german = TwoPatchChart().WriteToString();
    KvColorChart germanBack;
    germanBack.ReadFromString(german, 0);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(WithoutCreated(german), WithoutCreated(text));
    EXPECT_EQ(germanBack.GetMatrix(KvSig("Lab ")), TwoPatchChart().GetMatrix(KvSig("Lab ")));
}

TEST(KvChartFiles, DigitsFollowTheColourType)
{
    KvColorChart chart(KvMatrix(), Columns(KvSig("Lab "), {{0.5, 0, 0}}), nullptr);
    KvMatrix refl(36, 1, KvSig("refl"));
    refl.Fill(0.5);
    chart.SetMatrix(refl, false);
    const std::string text = chart.WriteToString().c_str();
    EXPECT_NE(text.find("\n0.500\t0.000\t0.000\t0.50000\t0.50000"), std::string::npos) << text;
}

TEST(KvChartFiles, AFourthMatrixIsNotWritten)
{
    KvColorChart chart = TwoPatchChart();
    KvMatrix refl(36, 2, KvSig("refl"));
    refl.Fill(0.25);
    chart.SetMatrix(refl, false);
    chart.SetMatrix(KvColorConversionMatrix(KvSig("Lab "), refl), false); // one measurement
    EXPECT_FALSE(chart.WriteToString().isEmpty());
    chart.SetMatrix(Columns(KvSig("XYZ "), {{1, 2, 3}, {4, 5, 6}}), false);
    EXPECT_EQ(ErrorOf([&] { chart.WriteToString(); }), 1ul);

    TempFile file(".txt");
    chart.WriteToFile(file.FileSpec());
    KvColorChart back;
    back.ReadFromFile(file.FileSpec());
    EXPECT_EQ(back.GetMatrixCount(), 3);
    EXPECT_EQ(back.GetType(KvSig("XYZ ")), 0ul);
    EXPECT_EQ(back.GetMatrix(KvSig("refl")), refl);

    // Read-only kinds, and a PDF file that is no PDF document.
    TempFile csv(".csv");
    EXPECT_EQ(ErrorOf([&] { chart.WriteToFile(csv.FileSpec()); }), 1ul);
    TempFile png(".png");
    EXPECT_EQ(ErrorOf([&] { chart.WriteToFile(png.FileSpec()); }), 20ul);
    TempFile pdf(".pdf");
    pdf.Write("%PDF-1.4\n");
    EXPECT_EQ(ErrorOf([&] { back.ReadFromFile(pdf.FileSpec()); }), 62ul);

    // An empty chart writes an empty file.
    TempFile empty(".txt");
    KvColorChart().WriteToFile(empty.FileSpec());
    EXPECT_EQ(empty.Read(), "");
}

TEST(KvChartFiles, ReadsWhatMeasuringSoftwareWrites)
{
    struct Case
    {
        const char* file;
        unsigned long types[3];
        int patches;
    };
    const Case cases[] = {
        {"cgats17_cmyk_lab.txt", {KvSig("CMYK"), KvSig("Lab ")}, 4},
        {"it874_crlf.it8", {KvSig("CMYK"), KvSig("Lab ")}, 3},
        {"cti3_cr.ti3", {KvSig("RGB "), KvSig("XYZ ")}, 3},
        {"bom_spectral_nm380.txt", {KvSig("refl")}, 3},
        {"spectral_nm_380_cmyk.txt", {KvSig("CMYK"), KvSig("refl")}, 3},
        {"sixclr_cmykog.txt", {KvSig("6CLR"), KvSig("Lab ")}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const KvColorChart chart = ReadFixture(c.file);
        int expected = 0;
        for (unsigned long t : c.types)
            if (t != 0) ++expected;
        ASSERT_EQ(chart.GetMatrixCount(), expected);
        for (int i = 0; i < expected; ++i)
        {
            EXPECT_EQ(chart.GetMatrices()[i].GetType(), c.types[i]);
            EXPECT_EQ(chart.GetMatrices()[i].Width(), c.patches);
        }
    }

    const KvColorChart lf = ReadFixture("cgats17_cmyk_lab.txt");
    EXPECT_EQ(lf.GetDB().GetString("ORIGINATOR", ""), "Press Lab 3");
    EXPECT_EQ(lf.GetDB().GetString("FILE_DESCRIPTOR", ""), "proof");
    EXPECT_EQ(lf.GetDB().GetString("CREATED", ""), "2024-03-01T10:00:00");
    EXPECT_EQ(lf.GetDB().GetString("KEYWORD/0", ""), "MEASUREMENT_FILTER");
    EXPECT_EQ(lf.GetDB().GetString("INSTRUMENTATION", ""), "Spectro 1");
    EXPECT_EQ(lf.GetIndexedInfo(KvColorChart::kSampleName, 1, ""), "B 1");
    EXPECT_DOUBLE_EQ(lf.GetMatrix(KvSig("Lab "))(0, 1), 55.12); // decimal comma
    EXPECT_DOUBLE_EQ(lf.GetMatrix(KvSig("Lab "))(2, 3), 93.0);

    const KvColorChart crlf = ReadFixture("it874_crlf.it8");
    EXPECT_TRUE(crlf.GetDB().Exists("IT8.7\\/4"));
    EXPECT_EQ(crlf.GetIndexedInfo(KvColorChart::kSampleID, 2, ""), "A03");
    EXPECT_EQ(crlf.GetDB().GetString("DESCRIPTOR", ""), "CRLF text, sample IDs only");
    EXPECT_NE(std::string(crlf.WriteToString().c_str()).find("\nIT8.7/4\n"), std::string::npos);

    // RGB given in percent (largest value 100) is scaled to 0..255.
    const KvColorChart cr = ReadFixture("cti3_cr.ti3");
    EXPECT_DOUBLE_EQ(cr.GetMatrix(KvSig("RGB "))(0, 1), 255.0);
    EXPECT_EQ(cr.GetDB().GetString("KEYWORD/0", ""), "DEVICE_CLASS");

    // Spectra in percent become factors; both field-name forms give the same bands.
    const KvColorChart bom = ReadFixture("bom_spectral_nm380.txt");
    const KvColorChart underscore = ReadFixture("spectral_nm_380_cmyk.txt");
    EXPECT_FALSE(bom.GetDB().Exists("\xEF\xBB\xBF"
                                    "CGATS.17"));
    EXPECT_TRUE(bom.GetDB().Exists("CGATS.17"));
    for (int band : {0, 17, 35})
        EXPECT_NEAR(bom.GetMatrix(KvSig("refl"))(band, 2),
                    underscore.GetMatrix(KvSig("refl"))(band, 2), 1e-5);
}

// The passes of the colour types (one over the whole text for each) run side by side:
// the chart they give is the one they give one after the other, on any number of threads,
// and a text that fails in two of them fails with the first type's error, which is also
// the last error recorded, the process's and the calling thread's.
TEST(KvChartFiles, TypePassesGiveTheSameChartOnAnyThreadCount)
{
    auto text = [](const char* badXYZ, const char* badLab)
    {
        std::string t = "CGATS.17\nORIGINATOR \"threads\"\nNUMBER_OF_FIELDS 12\n"
                        "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K "
                        "XYZ_X XYZ_Y XYZ_Z LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                        "NUMBER_OF_SETS 60\nBEGIN_DATA\n";
        for (int i = 0; i < 60; ++i)
        {
            // XYZ and Lab of one colour: the patch's one measurement, given twice.
            const KvVector xyz =
                KvColorConversion(KvSig("XYZ "), KvVector(3, KvSig("Lab "), 30.0 + i * 0.913,
                                                          -20.0 + i * 0.671, 15.0 - i * 0.457));
            char row[256];
            std::snprintf(row, sizeof row, "%d P%d %d %d %d %d %s %.4f %.4f %.3f %.3f %s\n", i + 1,
                          i, (i * 7) % 101, (i * 13) % 101, (i * 29) % 101, (i * 3) % 101,
                          i == 41 && badXYZ != nullptr ? badXYZ : std::to_string(xyz[0]).c_str(),
                          xyz[1], xyz[2], 30.0 + i * 0.913, -20.0 + i * 0.671,
                          i == 17 && badLab != nullptr ? badLab
                                                       : std::to_string(15.0 - i * 0.457).c_str());
            t += row;
        }
        return KvString((t + "END_DATA\n").c_str());
    };
    struct Read
    {
        std::vector<std::vector<double>> values;
        std::vector<unsigned long> types;
        std::string info, error, last, thread;
        unsigned long code = 0;
    };
    auto read = [](const KvString& t, int threads)
    {
        PinnedThreads pin(threads);
        Read r;
        KvColorChart chart;
        try
        {
            chart.ReadFromString(t, 0);
        }
        catch (const KvError& e)
        {
            r.code = e.GetErr();
            r.error = e.what();
            r.last = KvGetLastError().what();
            r.thread = KvThreadErrorText();
            return r;
        }
        for (int i = 0; i < chart.GetMatrixCount(); ++i)
        {
            const KvMatrix& m = chart.GetMatrices()[i];
            r.types.push_back(m.GetType());
            r.values.emplace_back(m.Buffer(), m.Buffer() + m.Height() * m.Width());
        }
        r.info = chart.GetDB().WriteToString().c_str();
        return r;
    };

    const KvString good = text(nullptr, nullptr);
    const KvString bad = text("x1", "y2");
    const Read one = read(good, 1);
    ASSERT_EQ(one.types, (std::vector<unsigned long>{KvSig("CMYK"), KvSig("XYZ "), KvSig("Lab ")}));
    EXPECT_EQ(one.values[0].size(), 240u);
    EXPECT_NE(one.info.find("P59"), std::string::npos);
    const Read failed = read(bad, 1);
    EXPECT_EQ(failed.code, 19u);
    EXPECT_NE(failed.error.find("\"x1\""), std::string::npos) << failed.error;
    EXPECT_EQ(failed.last, failed.error);
    EXPECT_EQ(failed.thread, failed.error);
    for (int threads : {2, 3, 6, 8})
    {
        SCOPED_TRACE(threads);
        const Read r = read(good, threads);
        EXPECT_EQ(r.types, one.types);
        EXPECT_EQ(r.values, one.values); // bit for bit
        EXPECT_EQ(r.info, one.info);
        const Read f = read(bad, threads);
        EXPECT_EQ(f.code, failed.code);
        EXPECT_EQ(f.error, failed.error);
        EXPECT_EQ(f.last, failed.error);
        EXPECT_EQ(f.thread, failed.error);
    }
}

TEST(KvChartFiles, ExtraInkChannels)
{
    const KvColorChart chart = ReadFixture("sixclr_cmykog.txt");
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(chart.GetDB().GetString(KvString::printf("SPOT_ID/%d", i + 1), ""), names[i]);
        EXPECT_EQ(chart.GetDB()
                      .GetString(KvString::printf(".ChannelInfo%d", i), "")
                      .ReadWord(0, false, ","),
                  names[i]);
    }
    EXPECT_DOUBLE_EQ(chart.GetMatrix(KvSig("6CLR"))(4, 1), 100.0);
    EXPECT_DOUBLE_EQ(chart.GetMatrix(KvSig("Lab "))(1, 1), 50.0);

    // The Lab columns before the inks stay readable as Lab.
    KvMatrix lab;
    IT8Format2MatrixReader reader(lab, KvSig("Lab "), nullptr, true);
    reader.ReadFromString(
        "CGATS.17\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B CMYK_C CMYK_M CMYK_Y CMYK_K CMYK_O "
        "CMYK_G\nEND_DATA_FORMAT\nBEGIN_DATA\n50 1 2 0 0 0 0 0 0\nEND_DATA\n");
    EXPECT_EQ(lab.GetType(), KvSig("Lab "));
    EXPECT_DOUBLE_EQ(lab(2, 0), 2.0);
}

TEST(KvChartFiles, ValueScalingAndEncodings)
{
    const struct
    {
        const char* fields;
        const char* row;
        unsigned long type;
        double expected;
    } cases[] = {
        {"RGB_R RGB_G RGB_B", "100 50 0", KvSig("RGB "), 127.5},
        {"RGB_R RGB_G RGB_B", "99 50 0", KvSig("RGB "), 50.0},
        {"RGB_R RGB_G RGB_B", "100.005 50 0", KvSig("RGB "), 127.5},
        {"RGB_R RGB_G RGB_B", "99.98 50 0", KvSig("RGB "), 50.0},
        {"RGB_R RGB_G RGB_B", "100.02 50 0", KvSig("RGB "), 50.0},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K", "255 51 0 0", KvSig("CMYK"), 20.0},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K", "254.995 51 0 0", KvSig("CMYK"), 20.0},
        // Not scaled, and then no ink values (0..100): refused by the data gate, naming
        // the patch and the field (they used to be read as 255 % ink).
        {"CMYK_C CMYK_M CMYK_Y CMYK_K", "255.02 51 0 0", KvSig("CMYK"), -1},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K", "254.98 51 0 0", KvSig("CMYK"), -1},
    };
    for (const auto& c : cases)
    {
        KvColorChart chart;
        const KvString text =
            KvString::printf("CGATS.17\nBEGIN_DATA_FORMAT\n%s\nEND_DATA_FORMAT\nBEGIN_DATA\n%s\n"
                             "END_DATA\n",
                             c.fields, c.row);
        std::string message;
        const unsigned long error = ErrorOf([&] { chart.ReadFromString(text, 0); }, &message);
        if (c.expected < 0)
        {
            EXPECT_EQ(error, 10ul) << c.row;
            EXPECT_NE(message.find("patch 1, field CMYK_C"), std::string::npos) << message;
            continue;
        }
        ASSERT_EQ(error, 0ul) << message;
        EXPECT_NEAR(chart.GetMatrix(c.type)(1, 0), c.expected, 1e-9) << c.row;
    }

    const KvColorChart latin = ReadFixture("latin1_keyword.txt");
    EXPECT_EQ(latin.GetDB().GetString("ORIGINATOR", ""), "Caf\xC3\xA9 Druck");
}

TEST(KvChartFiles, TextFileGuards)
{
    const std::string good =
        "CGATS.17\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
        "50 0 0\nEND_DATA\n";
    // Kinds without a format of their own are read as text when they pass the guard.
    TempFile cgats(".cgats");
    cgats.Write(good);
    KvColorChart chart;
    chart.ReadFromFile(cgats.FileSpec());
    EXPECT_EQ(chart.GetMatrixCount(), 1);

    // A file just under the limit is read; one byte more is refused before reading.
    std::string padded = good + std::string(4999999 - good.size(), '\n');
    TempFile large(".dat");
    large.Write(padded);
    KvColorChart big;
    big.ReadFromFile(large.FileSpec());
    EXPECT_EQ(big.GetMatrixCount(), 1);
    large.Write(padded + "\n");
    // Each refusal names the file and what it holds against the limit.
    std::string message;
    EXPECT_EQ(ErrorOf([&] { big.ReadFromFile(large.FileSpec()); }, &message), 19ul);
    EXPECT_NE(message.find(large.path + ": chart text is too long (5000000 bytes; at most "
                                        "4999999)"),
              std::string::npos)
        << message;
    EXPECT_EQ(big.GetMatrixCount(), 1);

    // 1 % of bytes breaking UTF-8 is refused, for unknown and text kinds alike.
    std::string broken = good + "#" + std::string(7900, 'x') + "\n";
    const long faults = static_cast<long>(broken.size() / 100) + 1;
    for (long i = 0; i < faults; ++i)
        broken[static_cast<size_t>(good.size() + 2 + 2 * i)] = '\xFF';
    for (const char* extension : {".dat", ".txt", ".csv"})
    {
        TempFile bad(extension);
        bad.Write(broken);
        EXPECT_EQ(ErrorOf([&] { big.ReadFromFile(bad.FileSpec()); }, &message), 19ul) << extension;
        EXPECT_NE(message.find(bad.path + ": chart text is not UTF-8"), std::string::npos)
            << message;
    }
    TempFile empty(".txt");
    empty.Write("");
    EXPECT_EQ(ErrorOf([&] { big.ReadFromFile(empty.FileSpec()); }, &message), 19ul);
    EXPECT_NE(message.find(empty.path + ": chart text is empty (0 bytes"), std::string::npos)
        << message;
    EXPECT_EQ(big.GetMatrixCount(), 1);
    // A text that is no chart says where the reader stopped and why, not only its code.
    TempFile prose(".txt");
    prose.Write("hello world\nthis is no chart\n");
    EXPECT_EQ(ErrorOf([&] { big.ReadFromFile(prose.FileSpec()); }, &message), 19ul);
    EXPECT_NE(message.find("CGATS text, line 3: the text ends before a chart's data"),
              std::string::npos)
        << message;
    EXPECT_EQ(big.GetMatrixCount(), 1);

    // CSV: commas separate like blanks.
    TempFile csv(".csv");
    csv.Write("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID,LAB_L,LAB_A,LAB_B\nEND_DATA_FORMAT\nBEGIN_"
              "DATA\n1,50,2,3\n"
              "END_DATA\n");
    KvColorChart fromCsv;
    fromCsv.ReadFromFile(csv.FileSpec());
    EXPECT_DOUBLE_EQ(fromCsv.GetMatrix(KvSig("Lab "))(2, 0), 3.0);
}

TEST(KvChartFiles, ANulByteBeforeEndDataRefusesTheText)
{
    // A NUL inside the data, also where a blank would stand, is a damaged file: refused,
    // never read on as if the text were whole; read from a stream, the error names the
    // NUL and its line. NUL padding after END_DATA (some devices fill a file up to a
    // block) is no part of the chart.
    const std::string head =
        "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
        "1 50 0 0\n";
    const std::string rest = "2 60 0 0\n3 70 0 0\nEND_DATA\n";
    for (const char* between : {"\0", " \0", "\0\n"})
    {
        const std::string text = head + std::string(between, std::strlen(between) + 1) + rest;
        SCOPED_TRACE(::testing::PrintToString(text));
        KvColorChart chart = Sentinel();
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(KvString(text.data(), long(text.size())), 0); }), 19ul);
        ExpectSentinel(chart);
        KvMatrix lab;
        IT8Format2MatrixReader reader(lab, KvSig("Lab "), nullptr, true);
        KvBuffer stream(text.data(), static_cast<unsigned long>(text.size()));
        std::string message;
        EXPECT_EQ(ErrorOf([&] { reader.ReadFromStream(stream); }, &message), 19ul);
        EXPECT_NE(message.find("line 7: a NUL byte inside the text"), std::string::npos) << message;
    }
    const std::string padded = head + rest + std::string(512, '\0');
    KvColorChart chart;
    chart.ReadFromString(KvString(padded.data(), long(padded.size())), 0);
    EXPECT_EQ(chart.GetMatrix(KvSig("Lab ")).Width(), 3);
    KvMatrix lab;
    IT8Format2MatrixReader reader(lab, KvSig("Lab "), nullptr, true);
    KvBuffer stream(padded.data(), static_cast<unsigned long>(padded.size()));
    reader.ReadFromStream(stream);
    EXPECT_EQ(lab.Width(), 3);
}

TEST(KvChartFiles, ANulOrControlByteInsideAnyChartTextIsRefusedWithItsLine)
{
    // Every text format, read from a file and from a string: a NUL or a control byte in
    // the middle of a value (b* -37 written as "-3<byte>7") is refused with the line it
    // stands on, never read as a cut value ("-3") or as one word more.
    const KvColorChart chart(Columns(KvSig("CMYK"), {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}}),
                             Columns(KvSig("Lab "), {{95, 0, -2}, {55, 12, 4}, {48, 74, -37}}),
                             nullptr);
    for (const char* extension : {".txt", ".xml", ".cxf", ".hvt"})
    {
        TempFile file(extension);
        chart.WriteToFile(file.FileSpec());
        const std::string good = file.Read();
        const size_t at = good.rfind("-37");
        ASSERT_NE(at, std::string::npos) << extension << good;
        const long line = 1 + long(std::count(good.begin(), good.begin() + long(at), '\n'));
        KvColorChart back;
        back.ReadFromFile(file.FileSpec());
        ASSERT_EQ(back.GetMatrix(KvSig("Lab "))(2, 2), -37.0) << extension;
        for (const char bad : {'\0', '\x1b', '\x01'})
        {
            std::string text = good;
            text.insert(at + 2, 1, bad);
            SCOPED_TRACE(std::string(extension) + " byte " + std::to_string(int(bad)));
            const std::string named = bad == 0 ? "a NUL byte" : bad == 0x1b ? "a control byte 0x1B"
                                                                            : "a control byte 0x01";
            const std::string where = ", line " + std::to_string(line) + ": " + named;
            file.Write(text);
            KvColorChart fromFile = Sentinel();
            std::string message;
            EXPECT_EQ(ErrorOf([&] { fromFile.ReadFromFile(file.FileSpec()); }, &message), 19ul);
            EXPECT_NE(message.find(where), std::string::npos) << message;
            ExpectSentinel(fromFile);
            KvColorChart fromText = Sentinel();
            EXPECT_EQ(ErrorOf([&] { fromText.ReadFromString(KvString(text.data(), long(text.size())), 0); },
                              &message),
                      19ul);
            EXPECT_NE(message.find(where), std::string::npos) << message;
            ExpectSentinel(fromText);
        }
    }
}

TEST(KvChartFiles, ANulInAPSNNameOrHVTValueIsRefusedAndPaddingIsNot)
{
    // A NUL inside a patch name used to shift every later value by one word; inside the
    // last value of an HVT line it cut the value (b* 93 read as 9).
    const std::string psn = std::string("numPatches 2\nPatchesColorspace 1129142603\n"
                                        "Patches p1 0 0 0 0\nPatches p\0" "2 100 0 0 0\n"
                                        "numAcquiredPatches 2\n95 0 -2\n55 -37 -50\n",
                                        123);
    const std::string hvt = std::string("% Cyan;Magenta;Yellow;Black;L;a;b\n0;0;0;0;95;0;-2\n"
                                        "0;0;100;0;89;-5;9\0" "3\n",
                                        70);
    struct Case
    {
        const char* extension;
        std::string text;
        const char* where;
    } cases[] = {{".psn", psn, "PSN text, line 4: a NUL byte"},
                 {".hvt", hvt, "line 3: a NUL byte"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        TempFile file(c.extension);
        file.Write(c.text);
        KvColorChart chart = Sentinel();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), 19ul);
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        ExpectSentinel(chart);
        // The same text whole, then padded with NUL bytes and ^Z as a device leaves it.
        std::string whole = c.text;
        whole.erase(whole.find('\0'), 1);
        file.Write(whole + std::string(300, '\0') + "\x1a");
        KvColorChart padded;
        padded.ReadFromFile(file.FileSpec());
        // PSN device values are 0..255.
        EXPECT_NEAR(padded.GetMatrix(KvSig("CMYK"))(0, 1), std::string(c.extension) == ".psn" ? 10000.0 / 255 : 0.0,
                    1e-9);
        EXPECT_EQ(padded.GetMatrix(KvSig("Lab "))(2, 1), std::string(c.extension) == ".psn" ? -50.0 : 93.0);
    }
}

TEST(KvChartFiles, NamesWithControlBytesAreWrittenAsTextThatReadsBack)
{
    // A swatch name may hold a line break or an escape sequence: written raw, a break
    // split the row (and a name line "END_DATA" ended the data), so that the saved text
    // could not be read again. They are written as blanks.
    KvColorChart chart(Columns(KvSig("CMYK"), {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}}),
                       Columns(KvSig("Lab "), {{95, 0, -2}, {55, -37, -50}, {48, 74, -3}}), nullptr);
    const char* const names[] = {"P1\nEND_DATA\nBEGIN_DATA", "P2\r\tx", "P3\x1b[31m"};
    const char* const read[] = {"P1 END_DATA BEGIN_DATA", "P2 \tx", "P3 [31m"};
    chart.GetDB().SetString("SAMPLE_NAME", "");
    for (int i = 0; i < 3; ++i)
        chart.GetDB().SetString(KvString::printf("SAMPLE_NAME/%d", i), KvString(names[i]));
    chart.GetDB().SetString("DESCRIPTOR", "two\nlines\x07");
    for (const char* extension : {".txt", ".xml"})
    {
        SCOPED_TRACE(extension);
        TempFile file(extension);
        chart.WriteToFile(file.FileSpec());
        KvColorChart back;
        back.ReadFromFile(file.FileSpec());
        ASSERT_EQ(back.GetMatrix(KvSig("Lab ")).Width(), 3);
        EXPECT_EQ(back.GetMatrix(KvSig("Lab "))(1, 1), -37.0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(chartformat::Str(back.GetDB().GetString(KvString::printf("SAMPLE_NAME/%d", i), KvString())),
                      read[i]);
        EXPECT_EQ(chartformat::Str(back.GetDB().GetString(KvString("DESCRIPTOR"), KvString())), "two\nlines ");
    }
}

TEST(KvChartFiles, AReadReplacesTheWholeChart)
{
    KvColorChart chart = ReadFixture("cgats17_cmyk_lab.txt");
    ASSERT_EQ(chart.GetMatrixCount(), 2);
    chart.ReadFromString(
        "CGATS.17\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
        "50 0 0\nEND_DATA\n",
        0);
    ASSERT_EQ(chart.GetMatrixCount(), 1);
    EXPECT_EQ(chart.GetMatrices()[0].GetType(), KvSig("Lab "));
    EXPECT_FALSE(chart.GetDB().Exists("ORIGINATOR"));
}

TEST(KvChartFiles, HostileTextsLeaveTheChartUnchanged)
{
    const char* head =
        "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
    const struct
    {
        const char* what;
        std::string text;
        unsigned long code;
    } cases[] = {
        {"malformed Lab value", std::string(head) + "BEGIN_DATA\n1 50 x 0\nEND_DATA\n", 19},
        {"huge PROCESSCOLOR_ID count",
         "CGATS.17\nPROCESSCOLOR_ID \"99999999999 1 Cyan\"\n" + std::string(head + 9) +
             "BEGIN_DATA\n1 50 0 0\nEND_DATA\n",
         19},
        {"huge NUMBER_OF_SETS",
         "CGATS.17\nNUMBER_OF_SETS 2000000000\n" + std::string(head + 9) +
             "BEGIN_DATA\n1 50 0 0\nEND_DATA\n",
         19},
        {"huge NUMBER_OF_FIELDS",
         "CGATS.17\nNUMBER_OF_FIELDS 99999999999999999999\n" + std::string(head + 9) +
             "BEGIN_DATA\n1 50 0 0\nEND_DATA\n",
         19},
        {"internal keyword name",
         "CGATS.17\n.MCFlag CMYK+N\n" + std::string(head + 9) + "BEGIN_DATA\n1 50 0 0\nEND_DATA\n",
         19},
        {"no END_DATA", std::string(head) + "BEGIN_DATA\n1 50 0 0\n", 19},
        {"no colour field",
         "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID\nEND_DATA_FORMAT\nBEGIN_DATA\n1\nEND_DATA\n", 19},
        {"NUL byte", std::string(head) + std::string("BEGIN_DATA\n1 50\0 0 0\nEND_DATA\n", 30), 19},
        {"NUL byte at the start of a row",
         std::string(head) + std::string("BEGIN_DATA\n1 50 0 0\n\0" "2 60 0 0\nEND_DATA\n", 38), 19},
        {"overlong word",
         std::string(head) + "BEGIN_DATA\n1 " + std::string(10000, '5') + " 0 0\nEND_DATA\n", 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvColorChart chart = Sentinel();
        const KvString text(c.text.data(), static_cast<long>(c.text.size()));
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(text, 0); }), c.code);
        ExpectSentinel(chart);
    }
}

// A data word that is no finite number names its line and field as every other bad word
// does; a count keyword too large for the text names the keyword and the value; a value
// out of range in a file names the file's path, not "chart text".
TEST(KvChartFiles, RefusalsNameTheLineFieldKeywordAndFile)
{
    const auto text = [](const std::string& keywords, const std::string& a)
    {
        return "CGATS.17\n" + keywords +
               "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
               "1 50 " +
               a + " 0\nEND_DATA\n";
    };
    const struct
    {
        std::string text;
        const char* named; // null: read, a* 5.5
    } cases[] = {
        {text("", "5.5"), nullptr},
        {text("", "5,5"), nullptr},
        {text("NUMBER_OF_SETS 1\n", "5.5"), nullptr},
        {text("", "1e400"),
         "CGATS data value \"1e400\" in line 6, field LAB_A, is not a finite number"},
        {text("", "nan"), "\"nan\" in line 6, field LAB_A, is not a finite number"},
        {text("", "-inf"), "\"-inf\" in line 6, field LAB_A, is not a finite number"},
        {text("", "5x"), "\"5x\" in line 6, field LAB_A, is no number"},
        {text("NUMBER_OF_SETS 12345678901234567890\n", "5.5"),
         "the keyword NUMBER_OF_SETS holds \"12345678901234567890\""},
        {text("NUMBER_OF_FIELDS 99999999999999999999\n", "5.5"),
         "the keyword NUMBER_OF_FIELDS holds \"99999999999999999999\""},
        // A quote that never closes names its line and what it opens, not the text's end.
        {text("", "\"5.5"), "CGATS text, line 6: the quote opening \"5.5 0 is never closed"},
        {text("DESCRIPTOR \"a long description that never ends\n", "5.5"),
         "line 2: the quote opening \"a long description that ... is never closed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        KvColorChart chart;
        std::string message;
        const unsigned long code =
            ErrorOf([&] { chart.ReadFromString(KvString(c.text.c_str()), 0); }, &message);
        if (c.named == nullptr)
        {
            ASSERT_EQ(code, 0u) << message;
            EXPECT_DOUBLE_EQ(chart.GetMatrix(KvSig("Lab "))(1, 0), 5.5);
            continue;
        }
        EXPECT_EQ(code, 19u);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
    }

    TempFile file(".txt");
    file.Write(
        "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\n"
        "BEGIN_DATA\n1 0 0 0 0\n2 150 0 0 0\nEND_DATA\n");
    KvColorChart chart;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), 10u);
    const std::string path = file.FileSpec().GetFullName().c_str();
    EXPECT_NE(message.find(path + ", CMYK values: patch 2, field CMYK_C: 150 is not"),
              std::string::npos)
        << message;
}

// A CSV row whose last value opens a quote: refused at the quote's line, with the file.
TEST(KvChartFiles, AnOpenQuoteInACSVRowNamesItsLine)
{
    TempFile csv(".csv");
    csv.Write("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID,LAB_L,LAB_A,LAB_B\nEND_DATA_FORMAT\n"
              "BEGIN_DATA\n1,95,0,-2\n2,10,0,\"0\nEND_DATA\n");
    KvColorChart chart;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(csv.FileSpec()); }, &message), 19ul);
    EXPECT_NE(message.find("line 7: the quote opening \"0 is never closed"), std::string::npos)
        << message;
}

TEST(KvChartFiles, ManySpotChannelsAfterCMYK)
{
    std::string fields = "CMYK_C CMYK_M CMYK_Y CMYK_K";
    std::string row = "1 2 3 4";
    for (int i = 1; i <= 33; ++i)
    {
        fields += " SPOT_" + std::to_string(i);
        row += " " + std::to_string(i % 100);
    }
    KvColorChart chart;
    chart.ReadFromString(KvString(("CGATS.17\nBEGIN_DATA_FORMAT\n" + fields +
                                   "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n")
                                      .c_str()),
                         0);
    ASSERT_EQ(chart.GetMatrixCount(), 1);
    const KvMatrix m = chart.GetMatrices()[0];
    EXPECT_EQ(m.Height(), 37);
    EXPECT_EQ(m.GetType(), KvColorType::Dim2MultiColorSpaceNOCMYK(37));
    EXPECT_DOUBLE_EQ(m(3, 0), 4.0);
    EXPECT_DOUBLE_EQ(m(36, 0), 33.0);

    // More spot fields than any colour type has channels: refused, chart unchanged.
    std::string spots = "LAB_L LAB_A LAB_B", values = "50 1 2";
    for (int i = 0; i < 1300; ++i)
    {
        spots += " SPOT_1";
        values += " 5";
    }
    KvColorChart many = Sentinel();
    const KvString text(("CGATS.17\nBEGIN_DATA_FORMAT\n" + spots +
                         "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + values + "\nEND_DATA\n")
                            .c_str());
    EXPECT_EQ(ErrorOf([&] { many.ReadFromString(text, 0); }), 19ul);
    ExpectSentinel(many);
}

// The strip size keywords hold a whole number an int takes (clamped to the patch count);
// any other word is refused naming the keyword. atol once cut "1e1" to 1 and "2abc" to 2,
// and a size beyond int (LONG_MIN) reached a negation on writing.
TEST(KvChartFiles, StripSizeKeywordsAreWholeNumbers)
{
    const struct
    {
        const char* line;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"LGOROWLENGTH 2", "2"},
        {"LGOROWLENGTH +1", "1"},
        {"LGOROWLENGTH \"2\"", "2"},
        {"LGOROWLENGTH 40", "2"},
        {"KVORIENTATION -2", "-2"},
        {"KVORIENTATION -2147483647", "-2"},
        {"LGOROWLENGTH", ""},
        {"LGOROWLENGTH 1e1", nullptr},
        {"LGOROWLENGTH 1.5", nullptr},
        {"LGOROWLENGTH 2abc", nullptr},
        {"LGOROWLENGTH --2", nullptr},
        {"LGOROWLENGTH 4294967296", nullptr},
        {"LGOROWLENGTH 2147483648", nullptr},
        {"KVORIENTATION -9223372036854775808", nullptr},
        {"KVORIENTATION -99999999999999999999999", nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("CGATS.17\n") + c.line +
                                 "\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\n"
                                 "END_DATA_FORMAT\nBEGIN_DATA\n1 0 0 0 0\n2 100 0 0 0\nEND_DATA\n";
        KvColorChart chart;
        std::string message;
        const unsigned long code =
            ErrorOf([&] { chart.ReadFromString(KvString(text.c_str()), 0); }, &message);
        if (c.stored == nullptr)
        {
            EXPECT_EQ(code, 19u) << c.line;
            const std::string keyword =
                std::string(c.line).substr(0, std::string(c.line).find(' '));
            EXPECT_NE(message.find("keyword " + keyword), std::string::npos) << message;
            continue;
        }
        ASSERT_EQ(code, 0u) << c.line << ": " << message;
        EXPECT_EQ(chart.GetDB().GetString("LGOROWLENGTH", ""), c.stored) << c.line;
        KvColorChart back;
        back.ReadFromString(chart.WriteToString(), 0);
        EXPECT_EQ(back.GetDB().GetString("LGOROWLENGTH", ""), c.stored) << c.line;
    }

    // A size no int holds, set in the data base directly, is no strip size and is not
    // written (no negation of LONG_MIN); the text reads back.
    for (const char* size : {"-9223372036854775808", "4294967296", "-2147483648"})
    {
        KvColorChart chart = TwoPatchChart();
        chart.GetDB().SetString("LGOROWLENGTH", size);
        EXPECT_EQ(chart.GetOrientation(false), 0) << size;
        const std::string text = chart.WriteToString().c_str();
        EXPECT_EQ(text.find(size), std::string::npos) << text;
        KvColorChart back;
        EXPECT_EQ(ErrorOf([&] { back.ReadFromString(KvString(text.c_str()), 0); }), 0u) << size;
    }
}

TEST(KvChartFiles, WrittenTextsReadBackUnchanged)
{
    KvColorChart chart = TwoPatchChart();
    chart.SetIndexedInfo(KvColorChart::kSampleName, 0, "say \"cheese\"");
    chart.SetIndexedInfo(KvColorChart::kSampleName, 1, "back\\slash");
    chart.GetDB().SetString("COMMENT", "a \"quoted\" c:\\path");
    for (int round = 0; round < 3; ++round)
    {
        KvColorChart back;
        back.ReadFromString(chart.WriteToString(), 0);
        chart = back;
    }
    EXPECT_EQ(chart.GetIndexedInfo(KvColorChart::kSampleName, 0, ""), "say \"cheese\"");
    EXPECT_EQ(chart.GetIndexedInfo(KvColorChart::kSampleName, 1, ""), "back\\slash");
    EXPECT_EQ(chart.GetDB().GetString("COMMENT", ""), "a \"quoted\" c:\\path");
}

// The measured types written read back as themselves with their values: Yxy's fields
// Yxy_Y and Yxy_y were "named twice" (names compared without case), LCh-uv came back with
// no measurements, and densities per wavelength came back as reflectance (near black).
TEST(KvChartFiles, WrittenMeasurementTypesReadBack)
{
    KvMatrix density(36, 2, KvSig("dens"));
    for (int k = 0; k < 36; ++k)
    {
        density(k, 0) = 0.05 + 0.001 * k;
        density(k, 1) = 1.2 - 0.01 * k;
    }
    const KvMatrix measured[] = {
        Columns(KvSig("Yxy "), {{20, 0.31, 0.33}, {60, 0.35, 0.36}}),
        Columns(KvSig("LChu"), {{50, 30, 120}, {70, 10, 300}}),
        density,
    };
    for (const KvMatrix& m : measured)
    {
        const KvColorChart chart(Columns(KvSig("CMYK"), {{100, 0, 0, 0}, {0, 50, 0, 0}}), m,
                                 nullptr);
        KvColorChart back;
        back.ReadFromString(chart.WriteToString(), 0);
        const std::string type = KvColorType::GetName(m.GetType()).c_str();
        ASSERT_EQ(back.GetMatrixCount(), 2) << type;
        const KvMatrix read = back.GetMatrices()[1];
        ASSERT_EQ(read.GetType(), m.GetType()) << type;
        ASSERT_EQ(read.Height(), m.Height()) << type;
        ASSERT_EQ(read.Width(), m.Width()) << type;
        for (int r = 0; r < m.Height(); ++r)
            for (int c = 0; c < m.Width(); ++c)
                EXPECT_NEAR(read(r, c), m(r, c), 1e-3) << type << " " << r << " " << c;
    }
}

TEST(KvChartFiles, ReaderDetails)
{
    // Info reader: the types of the data format in order.
    IT8FormatInfoReader info(nullptr);
    info.ReadFromString(
        "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\nBEGIN_DATA\n");
    const KvArray<unsigned long> types = info.GetFoundTypes();
    ASSERT_EQ(types.GetCount(), 2);
    EXPECT_EQ(types[0], KvSig("CMYK"));
    EXPECT_EQ(types[1], KvSig("Lab "));

    // Partial spectra are extrapolated; E_ fields are emission.
    std::string fields, row;
    for (int nm = 400; nm <= 700; nm += 10)
    {
        fields += " SPECTRAL_NM_" + std::to_string(nm);
        row += " 0.5";
    }
    KvMatrix refl;
    IT8Format2MatrixReader partial(refl, KvSig("refl"), nullptr, true);
    partial.ReadFromString(KvString(("CGATS.17\nBEGIN_DATA_FORMAT\n" + fields +
                                     "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n")
                                        .c_str()));
    ASSERT_EQ(refl.Height(), 36);
    EXPECT_DOUBLE_EQ(refl(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(refl(35, 0), 0.5);

    KvDataBase db;
    KvMatrix lab;
    IT8Format2MatrixReader reader(lab, KvSig("Lab "), &db, true);
    reader.ReadFromString(
        "cgats.17\nORIGINATOR\nFILE_DESCRIPTOR \"two words\" # note\nLGOROWLENGTH 25\n"
        "KVORIENTATION -25\nDESCRIPTOR \"line one\nline two\"\nPROCESSCOLOR_ID \"4 2 Magenta\"\n"
        "PROCESSCOLOR_ID \"4 1 Cyan\"\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\nBEGIN_DATA\n1 50 1 2\n#x 9 9 9\n2 60 3 4\nEND_DATA\n");
    EXPECT_EQ(db.GetString("cgats.17", "<none>"), "");
    EXPECT_EQ(db.GetString("ORIGINATOR", "<none>"), "");
    EXPECT_EQ(db.GetString("FILE_DESCRIPTOR", ""), "two words");
    EXPECT_EQ(db.GetString("LGOROWLENGTH", ""), "-25");
    EXPECT_EQ(db.GetString("DESCRIPTOR", ""), "line one\nline two");
    EXPECT_EQ(db.GetString("SPOT_ID/1", ""), "Cyan");
    EXPECT_EQ(db.GetString("SPOT_ID/2", ""), "Magenta");
    ASSERT_EQ(lab.Width(), 2); // the comment row is skipped
    EXPECT_DOUBLE_EQ(lab(0, 1), 60.0);

    // Other spellings of the sample columns; unknown fields are skipped.
    KvDataBase samples;
    KvMatrix xyz;
    IT8Format2MatrixReader other(xyz, 0, &samples, true);
    other.ReadFromString(
        "CGATS.17\nBEGIN_DATA_FORMAT\nSampleID SampleName SAMPLE_LOC NOTE XYZ_X XYZ_Y XYZ_Z\n"
        "END_DATA_FORMAT\nBEGIN_DATA\n7 n7 r1c1 hello 1 2 3\nEND_DATA\n");
    EXPECT_EQ(samples.GetString("SAMPLE_ID/0", ""), "7");
    EXPECT_EQ(samples.GetString("SAMPLE_NAME/0", ""), "n7");
    EXPECT_EQ(samples.GetString("SAMPLE_LOC/0", ""), "r1c1");
    ASSERT_EQ(other.GetFoundTypes().GetCount(), 1);
    EXPECT_EQ(xyz.GetType(), KvSig("XYZ "));
    EXPECT_DOUBLE_EQ(xyz(2, 0), 3.0);
}

// How a data-format field name selects a type: the field-type table with ASCII case
// ignored, a name of the form of a spectral band (an emission with "E_", a transmission
// with "T_" in front; a wavelength among other text is no band), and "PC<n>_1" exactly; a
// format of many unknown names is read whole.
TEST(KvChartFiles, FieldNamesSelectTypesAndChannels)
{
    const struct
    {
        const char* fields;
        unsigned long type; // the one type found, 0 for none
    } cases[] = {
        {"lab_l Lab_a LAB_B", KvSig("Lab ")},
        {"xyz_x xyz_y xyz_z", KvSig("XYZ ")},
        {"PC3_1 PC3_2 PC3_3", KvSig("3CLR")},
        {"PC10_1", KvSig("ACLR")},
        {"PC15_1", KvSig("FCLR")},
        {"PC03_1 PC16_1 PC0_1 pc3_1 PC3_1x PC3_12", 0},
        {"SPECTRAL_NM380 SPEC_390 SPECTRAL_400 nm_410 R_420 430_NM 440 R450", KvSig("refl")},
        {"E_NM500", KvSig("emis")},
        {"Density_500", KvSig("dens")},
        // A wavelength among other text, or not one of 380, 390 .. 730.
        {"NM729 NM381 NM7300 BATCH_500 LOT_450 A730B380 SPECTRAL_NM_500X nm500nm5", 0},
        // Transmission as this system writes it (read as a reflectance before).
        {"T_380 T_390 T_730", KvSig("tran")},
        {"t_nm500", KvSig("tran")},
        {"NM37 NM740 NM375", 0},
    };
    for (const auto& c : cases)
    {
        IT8FormatInfoReader info(nullptr);
        const KvString text = KvString("CGATS.17\nBEGIN_DATA_FORMAT\n") + c.fields +
                              "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        // Without a type the data block has no colour type: error 19.
        EXPECT_EQ(ErrorOf([&] { info.ReadFromString(text); }), c.type == 0 ? 19ul : 0ul)
            << c.fields;
        const KvArray<unsigned long> found = info.GetFoundTypes();
        if (c.type == 0)
            EXPECT_EQ(found.GetCount(), 0) << c.fields;
        else
        {
            ASSERT_EQ(found.GetCount(), 1) << c.fields;
            EXPECT_EQ(found[0], c.type) << c.fields;
        }
    }

    // A name holding two wavelengths among other text is no band: "A730B380" took the
    // place of the 380 nm band.
    std::string spectralFields = "SPECTRAL_NM_380 A730B380", spectralRow = "0.1 5";
    for (int nm = 390; nm <= 730; nm += 10)
    {
        spectralFields += " SPECTRAL_NM_" + std::to_string(nm);
        spectralRow += " 0.9";
    }
    KvMatrix refl;
    IT8Format2MatrixReader spectral(refl, KvSig("refl"), nullptr, true);
    spectral.ReadFromString(KvString(("CGATS.17\nBEGIN_DATA_FORMAT\n" + spectralFields +
                                      "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + spectralRow + "\nEND_DATA\n")
                                         .c_str()));
    ASSERT_EQ(refl.Height(), 36);
    ASSERT_EQ(refl.Width(), 1);
    EXPECT_DOUBLE_EQ(refl(0, 0), 0.1);
    EXPECT_DOUBLE_EQ(refl(35, 0), 0.9);

    // Twenty thousand names the reader does not know, then Lab.
    const int n = 20000;
    std::string fields = "SAMPLE_ID", row = "7";
    for (int i = 0; i < n; ++i)
    {
        fields += " F" + std::to_string(i);
        row += " 1";
    }
    fields += " LAB_L LAB_A LAB_B";
    row += " 50 -3 4";
    KvDataBase db;
    KvMatrix lab;
    IT8Format2MatrixReader many(lab, KvSig("Lab "), &db, true);
    many.ReadFromString(KvString(("CGATS.17\nBEGIN_DATA_FORMAT\n" + fields +
                                  "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n")
                                     .c_str()));
    ASSERT_EQ(lab.Width(), 1);
    EXPECT_DOUBLE_EQ(lab(0, 0), 50.0);
    EXPECT_DOUBLE_EQ(lab(1, 0), -3.0);
    EXPECT_DOUBLE_EQ(lab(2, 0), 4.0);
    EXPECT_EQ(db.GetString("SAMPLE_ID/0", ""), "7");
}

TEST(KvChartFiles, ChannelsAreReadByFieldName)
{
    // Each channel comes from the column of its own field name, whatever the order of the
    // data format; a channel without its field, or a field named twice, is refused naming
    // the field instead of being read from a neighbouring column.
    const struct
    {
        const char* fields;
        const char* row;
        const char* refused; // the field the message names, nullptr when the text reads
    } cases[] = {
        {"SAMPLE_ID LAB_B LAB_A LAB_L CMYK_K CMYK_Y CMYK_M CMYK_C", "1 -7 3 52 40 30 20 10",
         nullptr},
        {"SAMPLE_ID CMYK_C LAB_L CMYK_M LAB_A CMYK_Y LAB_B CMYK_K", "1 10 52 20 3 30 -7 40",
         nullptr},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y LAB_L LAB_A", "1 10 20 30 52 3", "CMYK_K"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A", "1 10 20 30 40 52 3", "LAB_B"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_L LAB_A LAB_B",
         "1 10 20 30 40 52 99 3 -7", "LAB_L"},
        // A field that holds a wavelength among other text is a column of its own: it
        // was read as a flat spectrum of every patch, and the Lab values were lost.
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B BATCH_500",
         "1 10 20 30 40 52 3 -7 7", nullptr},
        {"SAMPLE_ID LOT_450 CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B",
         "1 7 10 20 30 40 52 3 -7", nullptr},
        // A band named twice: the later column replaced the earlier one.
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K SPECTRAL_NM400 SPECTRAL_NM400 SPECTRAL_NM420",
         "1 10 20 30 40 0.12 0.13 0.14", "names the field SPECTRAL_NM400 twice"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K SPEC_400 SPECTRAL_NM_400 SPECTRAL_NM_420",
         "1 10 20 30 40 0.12 0.13 0.14", "names the field SPECTRAL_NM_400 twice"},
        // A block without its first field was dropped with 0, its columns unread.
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_A LAB_B", "1 10 20 30 40 3 -7",
         "lacks the field LAB_L of its Lab data"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K XYZ_Y XYZ_Z", "1 10 20 30 40 20 18",
         "lacks the field XYZ_X of its XYZ data"},
        {"SAMPLE_ID CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B", "1 20 30 40 52 3 -7",
         "lacks the field CMYK_C of its CMYK data"},
        // Yxy_y is no Yxy_Y: the block was read by position from the y column on (y taken
        // as Y, the next columns as x and y) with 0.
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K Yxy_x Yxy_y STDEV_x STDEV_y",
         "1 10 20 30 40 0.34 0.35 0.01 0.02", "lacks the field Yxy_Y of its Yxy data"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fields);
        const KvString text = KvString("CGATS.17\nBEGIN_DATA_FORMAT\n") + c.fields +
                              "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + c.row + "\nEND_DATA\n";
        KvColorChart chart = Sentinel();
        std::string message;
        const unsigned long error =
            ErrorOf([&] { chart.ReadFromString(text, 0); }, &message);
        if (c.refused != nullptr)
        {
            EXPECT_EQ(error, 19ul);
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
            ExpectSentinel(chart);
            continue;
        }
        ASSERT_EQ(error, 0ul) << message;
        const KvMatrix cmyk = chart.GetMatrix(KvSig("CMYK"));
        const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
        ASSERT_EQ(cmyk.Width(), 1);
        ASSERT_EQ(lab.Width(), 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(cmyk(k, 0), 10.0 * (k + 1));
        EXPECT_DOUBLE_EQ(lab(0, 0), 52.0);
        EXPECT_DOUBLE_EQ(lab(1, 0), 3.0);
        EXPECT_DOUBLE_EQ(lab(2, 0), -7.0);
    }

    // Where channels differ only in case (Yxy_Y, Yxy_x, Yxy_y) the channel's letter decides
    // and the type's prefix may be in any case, as lab_L reads: yxy_Y yxy_x yxy_y was
    // refused as lacking Yxy_Y.
    for (const char* fields : {"Yxy_Y Yxy_x Yxy_y", "yxy_Y yxy_x yxy_y", "YXY_y YXY_x YXY_Y"})
    {
        SCOPED_TRACE(fields);
        const bool reversed = std::string(fields).find("_y") < std::string(fields).find("_Y");
        const KvString text = KvString("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID ") + fields +
                              "\nEND_DATA_FORMAT\nBEGIN_DATA\n" +
                              (reversed ? "1 0.35 0.34 20" : "1 20 0.34 0.35") + "\nEND_DATA\n";
        KvColorChart chart;
        std::string message;
        ASSERT_EQ(ErrorOf([&] { chart.ReadFromString(text, 0); }, &message), 0ul) << message;
        const KvMatrix yxy = chart.GetMatrix(KvSig("Yxy "));
        ASSERT_EQ(yxy.Width(), 1);
        EXPECT_DOUBLE_EQ(yxy(0, 0), 20.0);
        EXPECT_DOUBLE_EQ(yxy(1, 0), 0.34);
        EXPECT_DOUBLE_EQ(yxy(2, 0), 0.35);
    }
}

// A file may hold its device values in two groups of fields (CMYK_C.. beside PC4_1..,
// 1CLR_1 beside CMYK_*, 2CLR_k beside PC2_k, CMYK beside RGB). A pass reads one group,
// so one was dropped without a word, which one by column order, and a save wrote only
// the other. Groups that agree on every patch are read once; groups that differ are
// refused naming the patch and both groups as the file spells them, in either order.
TEST(KvChartFiles, DeviceGroupsThatDisagreeAreRefusedAndAgreeingOnesReadOnce)
{
    const struct
    {
        const char* first;  // fields of one group, then its values of patches 1 and 2
        const char* second; // the other group
        const char* firstRows[2];
        const char* secondRows[2];
        unsigned long kept; // the one device type read; 0 when refused
        int patch = 2;      // the patch a refusal names
    } cases[] = {
        {"CMYK_C CMYK_M CMYK_Y CMYK_K",
         "PC4_1 PC4_2 PC4_3 PC4_4",
         {"0 0 0 0", "25 0 0 0"},
         {"0 0 0 0", "25 0 0 0"},
         KvSig("CMYK")},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K",
         "PC4_1 PC4_2 PC4_3 PC4_4",
         {"0 0 0 0", "25 0 0 0"},
         {"0 0 0 0", "0 25 0 0"},
         0},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K",
         "4CLR_1 4CLR_2 4CLR_3 4CLR_4",
         {"0 0 0 0", "25 0 0 0"},
         {"0 0 0 0", "25 0 0 0.5"},
         0},
        {"2CLR_1 2CLR_2", "PC2_1 PC2_2", {"0 0", "25 50"}, {"0 0", "25 50"}, KvSig("2CLR")},
        {"2CLR_1 2CLR_2", "PC2_1 PC2_2", {"0 0", "25 0"}, {"0 0", "0 25"}, 0},
        // One ink beside four is no copy of the same values, whatever they hold.
        {"1CLR_1", "CMYK_C CMYK_M CMYK_Y CMYK_K", {"0", "25"}, {"0 0 0 0", "0 0 0 25"}, 0, 1},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K",
         "RGB_R RGB_G RGB_B",
         {"0 0 0 0", "100 0 0 0"},
         {"255 255 255", "0 255 255"},
         KvSig("RGB ")},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K",
         "RGB_R RGB_G RGB_B",
         {"0 0 0 0", "100 0 0 0"},
         {"255 255 255", "255 0 0"},
         0},
        // Device groups with nothing to compare stay as they are: one group alone.
        {"PC3_1 PC3_2 PC3_3", "", {"0 0 0", "10 20 30"}, {"", ""}, KvSig("3CLR")},
    };
    for (const auto& c : cases)
        for (const bool swapped : {false, true})
        {
            const std::string a = c.first, b = c.second;
            SCOPED_TRACE(a + " | " + b + (swapped ? " (swapped)" : ""));
            if (swapped && b.empty()) continue;
            std::string text = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID " +
                               (swapped ? b + " " + a : a + " " + b) +
                               " LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
            static const char* const kLab[2] = {"95 0 -2", "60 -20 -30"};
            for (int p = 0; p < 2; ++p)
            {
                const std::string x = c.firstRows[p], y = c.secondRows[p];
                text += std::to_string(p + 1) + " " + (swapped ? y + " " + x : x + " " + y) + " " +
                        kLab[p] + "\n";
            }
            text += "END_DATA\n";
            KvColorChart chart = Sentinel();
            std::string message;
            const unsigned long error =
                ErrorOf([&] { chart.ReadFromString(KvString(text.c_str()), 0); }, &message);
            if (c.kept == 0)
            {
                EXPECT_EQ(error, 19ul) << message;
                const std::string firstField = a.substr(0, a.find(' '));
                const std::string secondField = b.substr(0, b.find(' '));
                const int p = c.patch - 1;
                for (const std::string& part :
                     {"patch " + std::to_string(c.patch), firstField, secondField,
                      std::string(c.firstRows[p]), std::string(c.secondRows[p])})
                    EXPECT_NE(message.find(part), std::string::npos) << part << ": " << message;
                ExpectSentinel(chart);
                continue;
            }
            ASSERT_EQ(error, 0ul) << message;
            int device = 0;
            for (int i = 0; i < chart.GetMatrixCount(); ++i)
                device += KvColorType::IsDeviceSpace(chart.GetMatrices()[i].GetType()) ? 1 : 0;
            EXPECT_EQ(device, 1);
            EXPECT_EQ(chart.GetMatrix(c.kept).Width(), 2);
        }
}

// A value beyond its field's range is refused with 10 naming the patch and the field as
// the file spells it: the fixer looks for PC4_1, 1CLR_1 or SPECTRAL_NM450 in the file,
// not for the reader's own names 4CLR_1, 1CLR, SPECTRAL_NM_450. A band of 1e300 is such
// a value in CGATS text and in CxF alike (the CxF scan, of single precision, overflowed
// and called a spectrum of 35 good numbers one "without values", 19). A number beyond
// doubles (1e999) stays no finite number, 19.
TEST(KvChartFiles, ValuesOutOfRangeAreRefusedNamingTheFieldAsTheFileSpellsIt)
{
    std::string bands, spectrum;
    for (int nm = 380; nm <= 730; nm += 10)
    {
        bands += " SPECTRAL_NM" + std::to_string(nm);
        spectrum += nm == 450 ? " BAND" : " 0.5";
    }
    const auto every = [](const std::string& value)
    {
        std::string all;
        for (int nm = 380; nm <= 730; nm += 10)
            all += " " + value;
        return all;
    };
    const auto band = [&](const std::string& value)
    {
        return spectrum.substr(0, spectrum.find(" BAND")) + " " + value +
               spectrum.substr(spectrum.find(" BAND") + 5);
    };
    const struct
    {
        std::string fields;
        std::string row; // patch 2; patch 1 is the same with every device value 0
        unsigned long code;
        const char* named;
    } cases[] = {
        {"1CLR_1 LAB_L LAB_A LAB_B", "150 50 0 0", 10, "patch 2, field 1CLR_1: 150 is not"},
        {"PC4_1 PC4_2 PC4_3 PC4_4 LAB_L LAB_A LAB_B", "200 0 0 0 50 0 0", 10,
         "patch 2, field PC4_1: 200 is not"},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K" + bands, "0 0 0 0" + band("1e30"), 10,
         "patch 2, field SPECTRAL_NM450: 1e+30 is not within 0 to 2"},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K" + bands, "0 0 0 0" + band("1e300"), 10,
         "patch 2, field SPECTRAL_NM450: 1e+300 is not within 0 to 2"},
        {"CMYK_C CMYK_M CMYK_Y CMYK_K" + bands, "0 0 0 0" + band("1e999"), 19,
         "field SPECTRAL_NM450, is not a finite number"},
        // Values the reader scaled are quoted as written, with the scale read at: a
        // spectrum peaking above 5 is read as percent, RGB peaking at 100 as percent.
        {"CMYK_C CMYK_M CMYK_Y CMYK_K" + bands, "0 0 0 0" + every("1e6"), 10,
         "patch 2, field SPECTRAL_NM380: 1e+06 as written is not within 0 to 200 (read at "
         "0.01 times the written value, as 10000, not within 0 to 2 of"},
        {"RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B", "100 -20 0 50 0 0", 10,
         "field RGB_G: -20 as written is not within 0 to 100 (read at 2.55 times the written "
         "value, as -51, not within 0 to 255 of"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row.substr(0, 60));
        std::string first = c.row;
        for (size_t at = 0; (at = first.find("150", at)) != std::string::npos;)
            first.replace(at, 3, "0");
        for (size_t at = 0; (at = first.find("200", at)) != std::string::npos;)
            first.replace(at, 3, "0");
        if (c.row.find("1e") != std::string::npos) first = "0 0 0 0" + band("0.5");
        if (c.row.find("-20") != std::string::npos) first = "100 0 0 50 0 0";
        const std::string text = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID " + c.fields +
                                 "\nEND_DATA_FORMAT\nBEGIN_DATA\n1 " + first + "\n2 " + c.row +
                                 "\nEND_DATA\n";
        KvColorChart chart = Sentinel();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(KvString(text.c_str()), 0); }, &message),
                  c.code);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        ExpectSentinel(chart);
    }

    // CxF: the band of 450 nm in patch 2's spectrum.
    for (const char* value : {"5", "1e30", "1e300", "1e307", "1e308"})
    {
        SCOPED_TRACE(value);
        std::string objects;
        for (int p = 1; p <= 2; ++p)
        {
            std::string object =
                cxfsamples::Object(std::to_string(p), "p", {}, {"0", "0", "0", "0"});
            const std::string values = p == 2 ? band(value) : band("0.5");
            object.insert(object.find("<cc:DeviceColorValues>"),
                          "<cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification=\"m1\" "
                          "StartWL=\"380\" Increment=\"10\">" +
                              values + "</cc:ReflectanceSpectrum></cc:ColorValues>");
            objects += object;
        }
        TempFile file(".cxf");
        file.Write(cxfsamples::Document(objects));
        KvColorChart chart = Sentinel();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), 10ul) << message;
        EXPECT_NE(message.find("patch 2, field SPECTRAL_NM_450"), std::string::npos) << message;
        EXPECT_NE(message.find("not within 0 to 2"), std::string::npos) << message;
        ExpectSentinel(chart);
    }
}

// A spectral band joins the spectrum its prefix names, and one chart holds one kind of
// spectrum: a transmission (T_) or emission (E_) group beside a reflectance one wrote its
// numbers into the reflectance, or dropped one half of a file split between two kinds.
// A group that does not reach from 400 to 700 nm took over from the chart's Lab values
// and spread one or two numbers over all 36 bands; beside a colorimetric group it is
// left as extra columns, alone it is refused.
TEST(KvChartFiles, SpectralGroupsAreTakenByTheirKindAndRange)
{
    // Bands prefix + 380 .. 730 every step nm from..to, each holding value.
    const auto bands = [](const char* prefix, int from, int to, int step = 10)
    {
        std::string fields;
        for (int nm = from; nm <= to; nm += step)
            fields += " " + std::string(prefix) + std::to_string(nm);
        return fields;
    };
    const auto values = [](const std::string& fields, const char* value)
    {
        std::string row;
        for (size_t at = fields.find(' '); at != std::string::npos; at = fields.find(' ', at + 1))
            row += std::string(" ") + value;
        return row;
    };
    const std::string device = "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K";
    const std::string deviceRow = "1 10 20 30 40";
    const std::string lab = " LAB_L LAB_A LAB_B";
    const std::string labRow = " 52 3 -7";
    const struct
    {
        std::string fields, row;
        const char* refused; // the message's text, nullptr when the text reads
        unsigned long type;  // the measured type read
        double first;        // its first channel
    } cases[] = {
        {device + bands("SPECTRAL_NM", 380, 730) + bands("T_", 380, 730),
         deviceRow + values(bands("", 380, 730), "0.85") + values(bands("", 380, 730), "0.5"),
         "two kinds of spectrum: the fields SPECTRAL_NM380 and T_380", 0, 0},
        {device + bands("T_", 380, 730) + bands("SPECTRAL_NM", 380, 730),
         deviceRow + values(bands("", 380, 730), "0.5") + values(bands("", 380, 730), "0.85"),
         "the fields T_380 and SPECTRAL_NM380", 0, 0},
        {device + bands("E_", 380, 550) + bands("SPECTRAL_NM", 560, 730),
         deviceRow + values(bands("", 380, 550), "0.5") + values(bands("", 560, 730), "0.85"),
         "the fields E_380 and SPECTRAL_NM560", 0, 0},
        {device + lab + bands("SPECTRAL_NM", 380, 730) + " E_500",
         deviceRow + labRow + values(bands("", 380, 730), "0.85") + " 0.5",
         "the fields SPECTRAL_NM500 and E_500", 0, 0},
        // Too short beside Lab: extra columns.
        {device + lab + " SPECTRAL_NM500 SPECTRAL_NM600", deviceRow + labRow + " 0.8 0.3", nullptr,
         KvSig("Lab "), 52},
        {device + lab + " 500", deviceRow + labRow + " 0.07", nullptr, KvSig("Lab "), 52},
        {device + lab + bands("R", 410, 730),
         deviceRow + labRow + values(bands("", 410, 730), "0.8"), nullptr, KvSig("Lab "), 52},
        {device + lab + bands("SPECTRAL_NM", 380, 690),
         deviceRow + labRow + values(bands("", 380, 690), "0.8"), nullptr, KvSig("Lab "), 52},
        // Too short alone: refused with the range it has.
        {device + " SPECTRAL_NM500 SPECTRAL_NM600", deviceRow + " 0.8 0.3",
         "spectral bands from 500 to 600 nm only", 0, 0},
        {device + " 500", deviceRow + " 0.07", "spectral bands from 500 to 500 nm only", 0, 0},
        // 400 to 700 nm is enough, in steps of 20 nm too; a transmission alone is one.
        {device + lab + bands("SPECTRAL_NM", 400, 700, 20),
         deviceRow + " 91.685 0 0" + values(bands("", 400, 700, 20), "0.8"), nullptr, KvSig("refl"),
         0.8},
        {device + bands("T_", 400, 700), deviceRow + values(bands("", 400, 700), "0.5"), nullptr,
         KvSig("tran"), 0.5},
        // A few bands far apart reach 400 to 700 nm but measure no spectrum: beside Lab
        // they stay extra columns (the Lab is read), alone they are refused with their step.
        // 30 nm steps are read.
        {device + lab + " SPECTRAL_NM400 SPECTRAL_NM700", deviceRow + labRow + " 0.07 0.07",
         nullptr, KvSig("Lab "), 52},
        {device + lab + " SPECTRAL_NM380 SPECTRAL_NM550 SPECTRAL_NM730",
         deviceRow + labRow + " 0.07 0.07 0.07", nullptr, KvSig("Lab "), 52},
        {device + lab + bands("SPECTRAL_NM", 400, 700, 40),
         deviceRow + labRow + values(bands("", 400, 700, 40), "0.8"), nullptr, KvSig("Lab "), 52},
        {device + " SPECTRAL_NM400 SPECTRAL_NM700", deviceRow + " 0.07 0.07",
         "spectral bands 300 nm apart (from 400 to 700 nm)", 0, 0},
        {device + " SPECTRAL_NM380 SPECTRAL_NM550 SPECTRAL_NM730", deviceRow + " 0.07 0.07 0.07",
         "spectral bands 180 nm apart (from 380 to 730 nm)", 0, 0},
        {device + bands("SPECTRAL_NM", 380, 730, 30),
         deviceRow + values(bands("", 380, 730, 30), "0.6"), nullptr, KvSig("refl"), 0.6},
        // Steps off the 10 nm grid: its bands alone are read, and a gap between them is
        // told with the step the fields name; 5 and 15 nm steps keep bands enough.
        {device + bands("SPECTRAL_NM", 380, 730, 7),
         deviceRow + values(bands("", 380, 730, 7), "0.6"),
         "spectral bands 70 nm apart (from 380 to 730 nm): a spectrum needs a band at least "
         "every 30 nm; only bands on the 10 nm grid from 380 to 730 nm are read, and the "
         "fields name bands 7 nm apart (SPECTRAL_NM387 and 44 more fields off the grid are "
         "not read)",
         0, 0},
        {device + bands("R", 380, 730, 25), deviceRow + values(bands("", 380, 730, 25), "0.6"),
         "the fields name bands 25 nm apart (R405 and 6 more fields off the grid", 0, 0},
        {device + bands("SPECTRAL_NM", 380, 730, 5),
         deviceRow + values(bands("", 380, 730, 5), "0.6"), nullptr, KvSig("refl"), 0.6},
        {device + bands("SPECTRAL_NM", 380, 725, 15),
         deviceRow + values(bands("", 380, 725, 15), "0.6"), nullptr, KvSig("refl"), 0.6},
        // Bands off the 10 nm grid only: no measurement would be read at all.
        {device + bands("SPECTRAL_NM", 383, 723), deviceRow + values(bands("", 383, 723), "0.5"),
         "the spectral field SPECTRAL_NM383, whose wavelength is off the 10 nm grid", 0, 0},
        {device + " SPECTRAL_NM380.5 SPECTRAL_NM390.5", deviceRow + " 0.5 0.5",
         "the spectral field SPECTRAL_NM380.5", 0, 0},
        {device + " R750_NM R760_NM", deviceRow + " 0.5 0.5", "the spectral field R750_NM", 0, 0},
        {device + lab + bands("SPECTRAL_NM", 383, 723),
         deviceRow + labRow + values(bands("", 383, 723), "0.5"), nullptr, KvSig("Lab "), 52},
        // A density beside a reflectance is another measurement: the reflectance is read.
        {device + bands("SPECTRAL_NM", 380, 730) + bands("Density_", 380, 730),
         deviceRow + values(bands("", 380, 730), "0.85") + values(bands("", 380, 730), "1.5"),
         nullptr, KvSig("refl"), 0.85},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fields);
        const KvString text = KvString("CGATS.17\nBEGIN_DATA_FORMAT\n") + c.fields.c_str() +
                              "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + c.row.c_str() + "\nEND_DATA\n";
        KvColorChart chart = Sentinel();
        std::string message;
        const unsigned long error = ErrorOf([&] { chart.ReadFromString(text, 0); }, &message);
        if (c.refused != nullptr)
        {
            EXPECT_EQ(error, 19ul);
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
            ExpectSentinel(chart);
            continue;
        }
        ASSERT_EQ(error, 0ul) << message;
        const KvMatrix measured = chart.GetMatrix(c.type);
        ASSERT_EQ(measured.Width(), 1);
        EXPECT_DOUBLE_EQ(measured(0, 0), c.first);
        // The short groups make no spectrum at all.
        if (c.type == KvSig("Lab ")) EXPECT_EQ(chart.GetMatrix(KvSig("refl")).Width(), 0);
    }
}

// Extra inks are read by their names as the process inks are: a PC or SPOT field named
// twice replaced a channel's column (PC3_1) or made a second ink of one name (SPOT_1),
// and a PC group in another order swapped its channels.
TEST(KvChartFiles, ExtraInkFieldsAreReadByName)
{
    const struct
    {
        const char* fields;
        const char* row;
        const char* refused;
    } cases[] = {
        {"SAMPLE_ID PC3_1 PC3_2 PC3_3 PC3_1 LAB_L LAB_A LAB_B", "1 10 20 30 50 52 3 -7",
         "names the field PC3_1 twice"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K SPOT_1 SPOT_1 LAB_L LAB_A LAB_B",
         "1 10 20 30 40 5 6 52 3 -7", "names the field SPOT_1 twice"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K CMYK_O CMYK_O LAB_L LAB_A LAB_B",
         "1 10 20 30 40 5 6 52 3 -7", "names the field CMYK_O twice"},
        {"SAMPLE_ID PC3_2 PC3_1 LAB_L LAB_A LAB_B", "1 20 10 52 3 -7",
         "lacks the field PC3_3 of its"},
        // A spot number skipped read the next ink as the missing one.
        {"SAMPLE_ID SPOT_1 SPOT_3 LAB_L LAB_A LAB_B", "1 10 20 52 3 -7",
         "lacks the field SPOT_2 before SPOT_3"},
        {"SAMPLE_ID SPOT_1 SPOT_2 SPOT_4 SPOT_5 LAB_L LAB_A LAB_B", "1 10 20 30 40 52 3 -7",
         "lacks the field SPOT_3 before SPOT_4"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K SPOT_2 LAB_L LAB_A LAB_B",
         "1 10 20 30 40 5 52 3 -7", "lacks the field SPOT_1 before SPOT_2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fields);
        const KvString text = KvString("CGATS.17\nBEGIN_DATA_FORMAT\n") + c.fields +
                              "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + c.row + "\nEND_DATA\n";
        KvColorChart chart = Sentinel();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(text, 0); }, &message), 19ul);
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
        ExpectSentinel(chart);
    }

    // An extra ink that follows no ink group takes no channel; its patches with ink are
    // refused (naming the field and the first such patch), not read as unprinted paper. A
    // column that is 0 on every patch is left unread.
    const struct
    {
        const char* fields;
        const char* rows;
        const char* refused; // nullptr: read, the column left out
    } dropped[] = {
        {"SAMPLE_ID CMYK_O CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B",
         "1 0 0 0 0 0 95 0 -2\n2 0 100 0 0 0 55 -37 -50\n3 100 0 0 0 0 60 60 60",
         "patch 3 (line 8): the field CMYK_O holds ink (100)"},
        {"SAMPLE_ID CMYK_G CMYK_O CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B",
         "1 0 0 0 0 0 0 95 0 -2\n2 0 40 0 0 0 0 60 60 60", "the field CMYK_O holds ink (40)"},
        {"SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B SPOT_1",
         "1 0 0 0 0 95 0 -2 0\n2 0 0 0 0 60 60 60 0,5",
         "patch 2 (line 7): the field SPOT_1 holds ink (0,5)"},
        {"SAMPLE_ID RGB_R RGB_G RGB_B SPOT_1 LAB_L LAB_A LAB_B", "1 255 255 255 100 60 60 60",
         "the field SPOT_1 holds ink (100)"},
        {"SAMPLE_ID CMYK_O LAB_L LAB_A LAB_B", "1 0 95 0 -2\n2 100 60 60 60",
         "the field CMYK_O holds ink"},
        {"SAMPLE_ID SPOT_2 LAB_L LAB_A LAB_B", "1 -3 95 0 -2", "the field SPOT_2 holds ink (-3)"},
        {"SAMPLE_ID CMYK_O CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B",
         "1 0 0 0 0 0 95 0 -2\n2 0.0 100 0 0 0 55 -37 -50", nullptr},
        {"SAMPLE_ID RGB_R RGB_G RGB_B SPOT_1 LAB_L LAB_A LAB_B", "1 255 255 255 0 60 60 60",
         nullptr},
    };
    for (const auto& c : dropped)
    {
        SCOPED_TRACE(c.fields);
        const KvString text = KvString("CGATS.17\nBEGIN_DATA_FORMAT\n") + c.fields +
                              "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + c.rows + "\nEND_DATA\n";
        KvColorChart chart = Sentinel();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(text, 0); }, &message),
                  c.refused != nullptr ? 19ul : 0ul);
        if (c.refused != nullptr)
        {
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
            ExpectSentinel(chart);
        }
        else
            EXPECT_EQ(chart.GetMatrix(KvSig("Lab ")).Height(), 3);
    }

    KvColorChart chart;
    chart.ReadFromString("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID PC3_2 PC3_3 PC3_1 LAB_L LAB_A "
                         "LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 20 30 10 52 3 -7\nEND_DATA\n",
                         0);
    const KvMatrix inks = chart.GetMatrix(KvSig("3CLR"));
    ASSERT_EQ(inks.Width(), 1);
    EXPECT_DOUBLE_EQ(inks(0, 0), 10.0);
    EXPECT_DOUBLE_EQ(inks(1, 0), 20.0);
    EXPECT_DOUBLE_EQ(inks(2, 0), 30.0);
}

TEST(KvChartFiles, SpectraAndXYZScales)
{
    // Fields every 20 nm: the wavelengths between are interpolated by the cubic through the
    // four nearest fields (a straight line stays one), the ends extrapolated as before. Next
    // to the first and the last field the end value stands once more beyond the end: 410 nm
    // is 0.21 - 0.02 / 16, 690 nm 0.49 + 0.02 / 16.
    std::string fields, row;
    for (int w = 400; w <= 700; w += 20)
    {
        fields += " SPECTRAL_NM" + std::to_string(w);
        row += " " + std::to_string(0.2 + (w - 400) / 1000.0);
    }
    KvMatrix refl;
    IT8Format2MatrixReader spectral(refl, KvSig("refl"), nullptr, true);
    spectral.ReadFromString(KvString(("CGATS.17\nBEGIN_DATA_FORMAT\n" + fields +
                                      "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n")
                                         .c_str()));
    ASSERT_EQ(refl.Height(), 36);
    ASSERT_EQ(refl.Width(), 1);
    for (int k = 2; k <= 32; ++k)
        EXPECT_NEAR(refl(k, 0),
                    k == 3 ? 0.20875 : k == 31 ? 0.49125 : 0.2 + (380 + 10 * k - 400) / 1000.0, 1e-12)
            << k;

    // XYZ on the scale 0..1 (paper Y 0.815) reads on the scale of white Y 100; XYZ on
    // that scale stays as written.
    const struct
    {
        const char* rows;
        double paperY;
    } xyz[] = {
        {"1 0.78 0.815 0.66\n2 0.1 0.05 0.3\n", 81.5},
        {"1 78 81.5 66\n2 10 5 30\n", 81.5},
        {"1 1.2 1.28 1.0\n", 128.0},
    };
    for (const auto& c : xyz)
    {
        SCOPED_TRACE(c.rows);
        KvColorChart chart;
        chart.ReadFromString(KvString("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y "
                                      "XYZ_Z\nEND_DATA_FORMAT\nBEGIN_DATA\n") +
                                 c.rows + "END_DATA\n",
                             0);
        const KvMatrix m = chart.GetMatrix(KvSig("XYZ "));
        ASSERT_GE(m.Width(), 1);
        EXPECT_NEAR(m(1, 0), c.paperY, 1e-9);
    }
}

TEST(KvChartFiles, ADisplaysLightPassesAsLight)
{
    // Read as light, a display's XYZ are luminances in cd/m2 (up to 10000); read by their
    // type they are a surface's colours, Y within the lightness margin (128.156). Device
    // values keep their own range either way. Text and file alike.
    auto text = [](const char* rows)
    {
        return KvString("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
                        "XYZ_Z\nEND_DATA_FORMAT\nBEGIN_DATA\n") +
               rows + "END_DATA\n";
    };
    const char* const display = "1 255 255 255 240.5 250 206.2\n2 0 0 0 0.2 0.25 0.3\n";
    const struct
    {
        const char* rows;
        KvDataRole role;
        const char* refused; // empty: read
    } cases[] = {
        {display, KvDataRole::Light, ""},
        {display, KvDataRole::ByType, "patch 1, field XYZ_Y: 250 is not within 0 to 128.156"},
        {"1 255 255 255 14000 15000 12000\n", KvDataRole::Light,
         "patch 1, field XYZ_Y: 15000 is not within 0 to 10000"},
        {"1 255 255 255 240.5 250 -5\n", KvDataRole::Light, "patch 1, field XYZ_Z: -5"},
        {"1 300 255 255 240.5 250 206.2\n", KvDataRole::Light, "patch 1, field RGB_R: 300"},
    };
    TempFile file(".txt");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows);
        file.Write(chartformat::Str(text(c.rows)));
        for (const bool fromFile : {false, true})
        {
            KvColorChart chart(Columns(KvSig("CMYK"), {{1, 2, 3, 4}}), KvMatrix(), nullptr);
            std::string message;
            const unsigned long error = ErrorOf(
                [&]
                {
                    if (fromFile)
                        chart.ReadFromFile(file.FileSpec(), c.role);
                    else
                        chart.ReadFromString(text(c.rows), 0, c.role);
                },
                &message);
            if (*c.refused == 0)
            {
                EXPECT_EQ(error, 0ul) << message;
                EXPECT_EQ(chart.GetMatrix(KvSig("XYZ "))(1, 0), 250.0);
                EXPECT_EQ(chart.GetMatrix(KvSig("RGB ")).Width(), 2);
                continue;
            }
            EXPECT_EQ(error, 10ul);
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
            EXPECT_EQ(chart.GetMatrix(0), Columns(KvSig("CMYK"), {{1, 2, 3, 4}}));
        }
    }
}

TEST(KvChartFiles, FieldTypeRegistry)
{
    const KvArray<unsigned long> types = KvIT8FieldTypes();
    ASSERT_GE(types.GetCount(), 36);
    EXPECT_EQ(types[0], KvSig("refl"));
    EXPECT_EQ(types[35], KvSig("LabX"));
    EXPECT_EQ(GetIT8ChannelName(KvSig("Lab "), 1, 0), "LAB_A");
    EXPECT_EQ(GetIT8ChannelName(KvSig("6CLR"), 2, 5), "PC6_3");
    EXPECT_EQ(GetIT8ChannelName(KvSig("1CLR"), 0, 3), "SPOT_1");
    EXPECT_EQ(GetIT8ChannelName(KvSig("DENS"), 0, 0), "CMYK-Density_C");
    KvIT8RegisterFieldType(KvSig("Lab "));
    EXPECT_EQ(KvIT8FieldTypes().GetCount(), types.GetCount());
    EXPECT_EQ(ErrorOf([] { KvIT8RegisterFieldType(0); }), 3ul);
}

namespace
{

bool ReadsMarker(KvColorChart& chart, const KvString& text, int)
{
    if (text.find(KvString("MARKER-FORMAT")) != 0) return false;
    chart.SetMatrix(KvMatrix(3, 1, KvSig("Lab ")), false);
    return true;
}

} // namespace

TEST(KvChartFiles, TextReadersRegisterWithoutTouchingTheDispatch)
{
    KvRegisterChartTextReader(ReadsMarker);
    KvColorChart chart;
    chart.ReadFromString("MARKER-FORMAT 1", 0);
    KvUnregisterChartTextReader(ReadsMarker);
    EXPECT_EQ(chart.GetMatrixCount(), 1);
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromString("MARKER-FORMAT 1", 0); }), 19ul);
}

TEST(KvChartFiles, NonFiniteDataValuesAreRefusedWithTheirLine)
{
    // Line 7 holds the second row; its value is no finite number.
    const struct
    {
        const char* fields;
        const char* value;
        unsigned long type;
    } cases[] = {
        {"SAMPLE_ID LAB_L LAB_A LAB_B", "nan", KvSig("Lab ")},
        {"SAMPLE_ID LAB_L LAB_A LAB_B", "-INF", KvSig("Lab ")},
        {"SAMPLE_ID LAB_L LAB_A LAB_B", "1e999", KvSig("Lab ")},
        {"SAMPLE_ID RGB_R RGB_G RGB_B", "NaN", KvSig("RGB ")},
        {"SAMPLE_ID RGB_R RGB_G RGB_B", "-1,5e400", KvSig("RGB ")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string text = std::string("CGATS.17\nBEGIN_DATA_FORMAT\n") + c.fields +
                                 "\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50 0 0\r\n2 100 " + c.value +
                                 " 0\n3 20 0 0\nEND_DATA\n";
        KvMatrix m;
        IT8Format2MatrixReader reader(m, c.type, nullptr, true);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { reader.ReadFromString(KvString(text.c_str())); }, &message), 19ul);
        EXPECT_NE(message.find("line 7"), std::string::npos) << message;
        EXPECT_NE(message.find(c.value), std::string::npos) << message;

        KvColorChart chart = Sentinel();
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(KvString(text.c_str()), 0); }), 19ul);
        ExpectSentinel(chart);
    }
    // Words that are not parsed as numbers may read so.
    KvColorChart named;
    named.ReadFromString("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_NAME LAB_L LAB_A LAB_B\n"
                         "END_DATA_FORMAT\nBEGIN_DATA\nnan 50 0 0\ninf 60 0 0\nEND_DATA\n",
                         0);
    EXPECT_EQ(named.GetMatrix(KvSig("Lab ")).Width(), 2);
    EXPECT_EQ(named.GetIndexedInfo(KvColorChart::kSampleName, 1, ""), "inf");
}

// A row that lacks a value, or holds one too many, used to shift every later value into
// the next field and drop the last patch; such a row is refused with its line. Rows
// wrapped over lines the same way each time still read.
TEST(KvChartFiles, RowsOfAnotherLengthAreRefusedWithTheirLine)
{
    const std::string head =
        "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    const struct
    {
        const char* rows;
        const char* line; // the line named, "" for a text that reads
        int patches;
        bool open = false;      // the text ends without END_DATA
        const char* named = ""; // what the refusal names besides the line
    } cases[] = {
        {"1 50 0 0\n2 60 0\n3 70 0 0\n4 80 0 0\n", "line 7", 0},
        {"1 50 0 0 9\n2 60 0 0\n3 70 0 0\n", "line 6", 0},
        {"1 50 0\n2 60 0 0\n3 70 0 0\n", "line 6", 0},
        {"1 50 0 0\n2 60 0 0\r\n3 70 1 2 3\n4 80 0 0\n", "line 8", 0},
        {"1 50 0 0\n2 60 0 0\n3 70\n", "line 8", 0},
        {"1 50 0 0\n2 60 0 0\n3 70 0 0 END_DATA\n", "", 3},
        {"1 50\n0 0\n2 60\n0 0\n", "", 2},
        {"1 50 0 0\n # a note\n2 60 0 0 # another\n3 70 0 0\n", "", 3},
        {"1 50 0 0\t\n2 60 0 0\t\n", "", 2},
        {"1 50 0 0\n2 60 0\n", "line 7", 0, false,
         "patch 2 holds 3 where END_DATA stands, lacking LAB_B"},
        // The text ending inside the data: the last row is no patch, whole or not.
        {"1 50 0 0\n2 60 0\n", "line 7", 0, true,
         "patch 2 holds 3 where the text ends, lacking LAB_B"},
        {"1 50 0 0\n2 60", "line 7", 0, true,
         "patch 2 holds 2 where the text ends, lacking LAB_A, LAB_B"},
        {"1 50 0 0\n2 60 0 0 9\n", "line 7", 0, true},
        {"1 50 0 0\t\n2 60 0 0\t", "line 7", 0, true, "ends after patch 2 without END_DATA"},
        {"1 50 0 0\n\"two 60 0 0\n", "line 7", 0, true, "the quote opening \"two 60 0 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows);
        std::string text = head + c.rows;
        if (!c.open && text.find("END_DATA\n", head.size()) == std::string::npos)
            text += "END_DATA\n";
        KvMatrix m;
        IT8Format2MatrixReader reader(m, KvSig("Lab "), nullptr, true);
        std::string message;
        const unsigned long error =
            ErrorOf([&] { reader.ReadFromString(KvString(text.c_str())); }, &message);
        if (*c.line == 0)
        {
            EXPECT_EQ(error, 0ul) << message;
            ASSERT_EQ(m.Width(), c.patches);
            EXPECT_DOUBLE_EQ(m(0, c.patches - 1), 50.0 + 10 * (c.patches - 1));
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find(c.line), std::string::npos) << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        KvColorChart chart = Sentinel();
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(KvString(text.c_str()), 0); }), 19ul);
        ExpectSentinel(chart);
    }
}

TEST(KvChartFiles, SampleNamesThatLookLikeSyntaxReadBack)
{
    // Names the reader would otherwise take for a comment or for the end of the data
    // are written quoted and come back; no patch is lost.
    const char* const names[] = {
        "#2",        "#",     "END_DATA",    "end_data",   "End_Data",        "x#y",
        "a b",       "\"q\"", "back\\slash", "BEGIN_DATA", "END_DATA_FORMAT", "nan",
        "#END_DATA", "\"",    "1e999"};
    const int n = static_cast<int>(sizeof names / sizeof names[0]);
    KvMatrix lab(3, n, KvSig("Lab "));
    for (int j = 0; j < n; ++j)
    {
        lab(0, j) = 10.0 + j;
        lab(1, j) = -j;
        lab(2, j) = 2.0 * j;
    }
    KvColorChart chart(lab, KvMatrix(), nullptr);
    for (int j = 0; j < n; ++j)
    {
        chart.SetIndexedInfo(KvColorChart::kSampleID, j, names[j]);
        chart.SetIndexedInfo(KvColorChart::kSampleName, j, names[(j + 1) % n]);
    }
    KvColorChart back;
    back.ReadFromString(chart.WriteToString(), 0);
    const KvMatrix read = back.GetMatrix(KvSig("Lab "));
    ASSERT_EQ(read.Width(), n);
    for (int j = 0; j < n; ++j)
    {
        SCOPED_TRACE(names[j]);
        EXPECT_EQ(back.GetIndexedInfo(KvColorChart::kSampleID, j, "<none>"), names[j]);
        EXPECT_EQ(back.GetIndexedInfo(KvColorChart::kSampleName, j, "<none>"), names[(j + 1) % n]);
        EXPECT_DOUBLE_EQ(read(0, j), 10.0 + j);
        EXPECT_DOUBLE_EQ(read(2, j), 2.0 * j);
    }
    // Unquoted, the same words keep their meaning.
    KvColorChart plain;
    plain.ReadFromString("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                         "END_DATA_FORMAT\nBEGIN_DATA\n1 50 0 0\n#2 60 0 0\n3 70 0 0\nEND_DATA\n"
                         "4 80 0 0\nEND_DATA\n",
                         0);
    EXPECT_EQ(plain.GetMatrix(KvSig("Lab ")).Width(), 2);
}

TEST(KvChartFiles, ManyChannelNamesAndPerPatchEntries)
{
    // The channel-name list after many header lines: equal names are skipped, counted
    // lines resize the list and set their entry, and an overwritten name may come again.
    std::string text = "CGATS.17\n";
    for (int i = 0; i < 3000; ++i)
        text += "PROCESSCOLOR_ID \"Ink" + std::to_string(i % 1200) + "\"\n";
    text += "PROCESSCOLOR_ID \"4 2 C\"\nPROCESSCOLOR_ID Ink1\nPROCESSCOLOR_ID \"3 1 X\"\n"
            "PROCESSCOLOR_ID C\nPROCESSCOLOR_ID Ink0\nSPOT_ID \"2 Y\"\nSPOT_ID \"1 Y\"\n";
    text += "BEGIN_DATA_FORMAT\nSAMPLE_ID GRAY\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    const int rows = 5000;
    for (int i = 0; i < rows; ++i)
        text += std::to_string(rows - i) + " " + std::to_string(i % 100) + "\n";
    text += "END_DATA\n";
    KvDataBase db;
    KvMatrix gray;
    IT8Format2MatrixReader reader(gray, KvSig("GRAY"), &db, true);
    reader.ReadFromString(KvString(text.c_str()));
    // 1200 names, resized to 4 with entry 1 set to C, Ink1 appended, resized to 3 with
    // entry 0 set to X, C present, Ink0 appended, SPOT_ID 2 sets entry 2, SPOT_ID 1
    // finds Y present.
    const char* const expected[] = {"X", "C", "Y", "Ink0"};
    const KvDataBase* spots = db.GetDB("SPOT_ID");
    ASSERT_NE(spots, nullptr);
    ASSERT_EQ(spots->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(spots->GetIndexedName(i), KvString::printf("%d", i + 1));
        EXPECT_EQ(spots->GetIndexedValue(i), expected[i]) << i;
        EXPECT_EQ(db.GetString(KvString::printf(".ChannelInfo%d", i), ""), expected[i]);
    }
    // One entry per row under SAMPLE_ID, named by the row, in row order.
    ASSERT_EQ(gray.Width(), rows);
    const KvDataBase* ids = db.GetDB("SAMPLE_ID");
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ids->GetCount(), rows);
    for (int i = 0; i < rows; i += 997)
    {
        EXPECT_EQ(ids->GetIndexedName(i), KvString::printf("%d", i));
        EXPECT_EQ(ids->GetIndexedValue(i), KvString::printf("%d", rows - i));
    }
}

// Channel names beyond what any colour type holds describe no chart: a text of many
// PROCESSCOLOR_ID lines is refused before the names take memory, and a read that runs
// out of memory anyway is an engine error that leaves the chart as it was.
TEST(KvChartFiles, ChannelNamesAndMemoryAreBounded)
{
    const std::string data = "BEGIN_DATA_FORMAT\nCMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\n"
                             "BEGIN_DATA\n1 2 3 4\nEND_DATA\n";
    const auto names = [&](int n)
    {
        std::string text = "CGATS.17\n";
        for (int i = 0; i < n; ++i)
            text += "PROCESSCOLOR_ID \"Ink" + std::to_string(i) + "\"\n";
        return text + data;
    };
    KvColorChart most;
    most.ReadFromString(KvString(names(KvColorType::kMaxNumberedDim).c_str()), 0);
    ASSERT_NE(most.GetDB().GetDB("SPOT_ID"), nullptr);
    EXPECT_EQ(most.GetDB().GetDB("SPOT_ID")->GetCount(), KvColorType::kMaxNumberedDim);

    const std::string many = names(100000);
    KvColorChart chart = Sentinel();
    unsigned long error = 0;
    const long long growth = heappeak::Growth(
        [&] { error = ErrorOf([&] { chart.ReadFromString(KvString(many.c_str()), 0); }); });
    EXPECT_EQ(error, 19ul);
    ExpectSentinel(chart);
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    if (growth >= 0) EXPECT_LT(growth, static_cast<long long>(many.size()) * 4) << growth;

    // Out of memory in a reader: error 4 from the file and the text entries.
    KvRegisterChartFileReader(kFileTypePSN,
                              [](KvColorChart&, const KvFileSpec&) { throw std::bad_alloc(); });
    TempFile file(".psn");
    file.Write("anything");
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }), 4ul);
    KvRegisterChartFileReader(kFileTypePSN, KvReadPSNChartFile);
    ExpectSentinel(chart);
    const KvChartTextReader hungry = [](KvColorChart&, const KvString&, int) -> bool
    { throw std::bad_alloc(); };
    KvRegisterChartTextReader(hungry);
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(KvString("CGATS.17\n"), 0); }), 4ul);
    KvUnregisterChartTextReader(hungry);
    ExpectSentinel(chart);
}

TEST(KvChartFiles, LargeMeasurementFilesAreRead)
{
    // 18,000 patches of CMYK, Lab and a 36-band spectrum: about 5 MB of text.
    const int n = 18000;
    KvMatrix cmyk(4, n, KvSig("CMYK")), lab(3, n, KvSig("Lab ")), refl(36, n, KvSig("refl"));
    for (int j = 0; j < n; ++j)
    {
        for (int k = 0; k < 4; ++k)
            cmyk(k, j) = (j * (k + 3)) % 101;
        for (int k = 0; k < 36; ++k)
            refl(k, j) = 0.02 + 0.9 * ((j + 7 * k) % 97) / 97.0;
    }
    lab = KvColorConversionMatrix(KvSig("Lab "), refl); // one measurement, given twice
    KvColorChart chart(cmyk, lab, nullptr);
    chart.SetMatrix(refl, false);
    TempFile file(".txt");
    chart.WriteToFile(file.FileSpec());
    const std::string text = file.Read();
    ASSERT_GT(text.size(), static_cast<size_t>(kKvMaxChartTextBytes));

    KvColorChart back;
    back.ReadFromFile(file.FileSpec());
    ASSERT_EQ(back.GetMatrixCount(), 3);
    EXPECT_EQ(back.GetMatrix(KvSig("CMYK")).Width(), n);
    EXPECT_NEAR(back.GetMatrix(KvSig("Lab "))(2, n - 1), lab(2, n - 1), 5e-4); // 3 decimals
    EXPECT_NEAR(back.GetMatrix(KvSig("refl"))(35, n - 1), refl(35, n - 1), 1e-5);

    // The same text in a file of no known kind is still taken for something else.
    TempFile unknown(".dat");
    unknown.Write(text);
    KvColorChart other = Sentinel();
    EXPECT_EQ(ErrorOf([&] { other.ReadFromFile(unknown.FileSpec()); }), 19ul);
    ExpectSentinel(other);
}

TEST(KvChartFiles, DevicesAndPipesAreNoCGATSFiles)
{
    // A device without end reads as an empty text; a named pipe is refused when it is
    // opened, without waiting for a writer.
    KvMatrix m;
    IT8Format2MatrixReader reader(m, 0, nullptr, false);
    EXPECT_EQ(ErrorOf([&] { reader.ReadFromFile(KvFileSpec(KvString("/dev/zero"))); }), 19ul);
    KvColorChart chart = Sentinel();
    EXPECT_NE(ErrorOf([&] { chart.ReadFromFile(KvFileSpec(KvString("/dev/zero"))); }), 0ul);
    ExpectSentinel(chart);

    char folder[] = "/tmp/orvik_fifo_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/chart.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const KvFileSpec fileSpec(KvString(fifo.c_str()));
    EXPECT_EQ(ErrorOf([&] { reader.ReadFromFile(fileSpec); }), 12ul);
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(fileSpec); }), 12ul);
    ExpectSentinel(chart);
    std::remove(fifo.c_str());
    rmdir(folder);
}

TEST(KvChartFiles, RepeatedWeightingFunctionsAreJoined)
{
    // Joined in order, in the entry's first place; a Latin-1 value replaces what came
    // before; what was read stays stored when the text then fails.
    KvDataBase db;
    db.SetString("WEIGHTING_FUNCTION", "X");
    std::string text = "CGATS.17\nWEIGHTING_FUNCTION A\nORIGINATOR o\n";
    for (int i = 0; i < 3000; ++i)
        text += "WEIGHTING_FUNCTION \"w" + std::to_string(i) + "\"\n";
    KvMatrix m;
    IT8Format2MatrixReader reader(m, 0, &db, false);
    reader.ReadFromString(KvString((text + "BEGIN_DATA_FORMAT\nGRAY\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                                           "50\nEND_DATA\n")
                                       .c_str()));
    const KvString joined = db.GetString("WEIGHTING_FUNCTION", "");
    EXPECT_EQ(std::string(joined.c_str()).substr(0, 16), "X; A; w0; w1; w2");
    EXPECT_EQ(std::string(joined.c_str()).substr(static_cast<size_t>(joined.length()) - 12),
              "w2998; w2999");
    EXPECT_EQ(db.GetIndex("WEIGHTING_FUNCTION"), 0);
    EXPECT_EQ(db.GetIndex("ORIGINATOR"), 2); // after CGATS.17

    KvDataBase latin;
    IT8FormatInfoReader info(&latin);
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      info.ReadFromString("CGATS.17\nWEIGHTING_FUNCTION A\nWEIGHTING_FUNCTION B\n"
                                          "WEIGHTING_FUNCTION \xE9\nWEIGHTING_FUNCTION C\n");
                  }),
              19ul);
    EXPECT_EQ(latin.GetString("WEIGHTING_FUNCTION", ""), "\xC3\xA9; C");
}

// A data value is a number only as a whole word: "5O.3" (a letter O for a zero) is no
// number, not 5, and is refused naming its line and field as a word of letters is; a
// quoted CSV value with a decimal comma is one value, read as the .txt reader reads it.
TEST(KvChartFiles, NumbersAreWholeWords)
{
    const std::string head = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                             "END_DATA_FORMAT\nBEGIN_DATA\n1 95 0 -2\n";
    const struct
    {
        const char* word;
        bool number;
        double value;
    } words[] = {
        {"50.3", true, 50.3},  {"5e1", true, 50.0},    {"-0,5", true, -0.5}, {".5", true, 0.5},
        {"\"50,3\"", true, 50.3}, {"5O.3", false, 0.0}, {"50.3x", false, 0.0}, {"50..3", false, 0.0},
        {"5e", false, 0.0},    {"abc", false, 0.0},    {"1-2", false, 0.0},
    };
    for (const auto& w : words)
    {
        SCOPED_TRACE(w.word);
        TempFile file(".txt");
        file.Write(head + "2 50 " + w.word + " 0\nEND_DATA\n");
        KvColorChart chart;
        if (w.number)
        {
            chart.ReadFromFile(file.FileSpec());
            EXPECT_DOUBLE_EQ(chart.GetMatrix(KvSig("Lab "))(1, 1), w.value);
            continue;
        }
        try
        {
            chart.ReadFromFile(file.FileSpec());
            ADD_FAILURE() << "read as a number";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 19ul);
            const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
            EXPECT_NE(message.find("in line 7, field LAB_A, is no number"), std::string::npos)
                << message;
        }
    }
    // CSV: the separating commas split, a quoted value's decimal comma does not.
    for (const char* row : {"2,\"87,66\",\"5,46\",\"0,02\"", "2,87.66,5.46,0.02"})
    {
        SCOPED_TRACE(row);
        TempFile csv(".csv");
        csv.Write(std::string("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID,LAB_L,LAB_A,LAB_B\n"
                              "END_DATA_FORMAT\nBEGIN_DATA\n1,\"95\",\"0\",\"-2\"\n") +
                  row + "\nEND_DATA\n");
        KvColorChart chart;
        chart.ReadFromFile(csv.FileSpec());
        const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
        ASSERT_EQ(lab.Width(), 2);
        EXPECT_DOUBLE_EQ(lab(0, 1), 87.66);
        EXPECT_DOUBLE_EQ(lab(1, 1), 5.46);
        EXPECT_DOUBLE_EQ(lab(2, 1), 0.02);
    }
}

namespace
{
// A CGATS text of the fields given (after SAMPLE_ID and CMYK_C..CMYK_K) and one row of
// values per patch (CMYK 0 0 0 0 .. in steps of 10).
KvString MeasuredText(const std::string& fields, const std::vector<std::string>& rows)
{
    std::string t = "CGATS.17\nORIGINATOR \"t\"\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y "
                    "CMYK_K " +
                    fields + "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " + std::to_string(rows.size()) +
                    "\nBEGIN_DATA\n";
    for (size_t i = 0; i < rows.size(); ++i)
        t += std::to_string(i + 1) + " " + std::to_string(10 * i) + " 0 0 0 " + rows[i] + "\n";
    return KvString((t + "END_DATA\n").c_str());
}

// A CGATS XML document of the given field_info elements (name and pos; an empty pos is
// left out) and rows of cells.
KvString MeasuredXML(const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::vector<std::vector<std::string>>& rows)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<iso28178 std_version=\"1.0\" "
                    "schema_version=\"1.0\"><iso28178.data_section><iso28178.data_section_data>"
                    "<number_of_fields>" +
                    std::to_string(fields.size()) + "</number_of_fields><data_format>";
    for (const auto& [name, pos] : fields)
        x += "<field_info" + (pos.empty() ? std::string() : " pos=\"" + pos + "\"") + " name=\"" +
             name + "\"/>";
    x +=
        "</data_format><number_of_sets>" + std::to_string(rows.size()) + "</number_of_sets><table>";
    for (const auto& row : rows)
    {
        x += "<tr>";
        for (const std::string& cell : row)
            x += "<td>" + cell + "</td>";
        x += "</tr>";
    }
    return KvString((x + "</table></iso28178.data_section_data></iso28178.data_section>"
                         "</iso28178>\n")
                        .c_str());
}

std::string NumbersOf(const KvVector& v, const char* format = "%.4f")
{
    std::string text;
    for (int k = 0; k < v.GetDim(); ++k)
        text += (k == 0 ? "" : " ") + std::string(KvString::printf(format, v[k]).c_str());
    return text;
}
} // namespace

TEST(KvChartFiles, MeasuredGroupsOfAPatchAgreeOrAreRefused)
{
    // A patch measured twice (Lab beside XYZ, LCh or a spectrum) is one colour given in two
    // forms: within CIEDE2000 1 (2 beside a spectrum) the chart reads, and beyond it one
    // form would stand for the patch and the other be lost, so the file is refused naming
    // the first patch and both groups as the file spells them.
    const KvVector lab1(3, KvSig("Lab "), 95, 0, -2), lab2(3, KvSig("Lab "), 55, -37, -50);
    const auto xyz = [](const KvVector& lab)
    { return NumbersOf(KvColorConversion(KvSig("XYZ "), lab)); };
    const auto lch = [](const KvVector& lab)
    { return NumbersOf(KvColorConversion(KvSig("LCh "), lab)); };
    // XYZ of a Lab relative to D65 (a file measured under D65 gives both under it).
    const auto xyzD65 = [](const KvVector& lab)
    {
        const KvVector w = KvColorConversion(KvSig("XYZ "), KvVector(3, KvSig("Lab "), 100, 0, 0));
        const KvVector d50 = KvColorConversion(KvSig("XYZ "), lab);
        KvVector d65 = d50;
        const double white[3] = {95.047, 100.0, 108.883};
        for (int k = 0; k < 3; ++k)
            d65[k] = d50[k] / w[k] * white[k];
        return NumbersOf(d65);
    };
    KvVector flat(36, KvSig("refl"));
    flat.Fill(0.8);
    const KvVector flatLab = KvColorConversion(KvSig("Lab "), flat); // 91.685 0 0
    std::string bands, flatRow;
    for (int nm = 380; nm <= 730; nm += 10)
    {
        bands += " SPECTRAL_NM" + std::to_string(nm);
        flatRow += " 0.8";
    }
    const std::string lab = "LAB_L LAB_A LAB_B";
    const struct
    {
        const char* what;
        std::string fields;
        std::vector<std::string> rows;
        const char* refused; // null: read
    } cases[] = {
        {"Lab and its XYZ",
         lab + " XYZ_X XYZ_Y XYZ_Z",
         {"95 0 -2 " + xyz(lab1), "55 -37 -50 " + xyz(lab2)},
         nullptr},
        {"XYZ of another patch",
         lab + " XYZ_X XYZ_Y XYZ_Z",
         {"95 0 -2 " + xyz(lab2), "55 -37 -50 " + xyz(lab1)},
         "patch 1, the fields LAB_L..LAB_B (95 0 -2) and XYZ_X..XYZ_Z ("},
        {"only the second patch differs",
         "XYZ_X XYZ_Y XYZ_Z " + lab,
         {xyz(lab1) + " 95 0 -2", xyz(lab1) + " 55 -37 -50"},
         "patch 2, the fields XYZ_X..XYZ_Z ("},
        {"both under D65",
         lab + " XYZ_X XYZ_Y XYZ_Z",
         {"95 0 -2 " + xyzD65(lab1), "55 -37 -50 " + xyzD65(lab2)},
         nullptr},
        {"Lab and its LCh, spelled in capitals",
         lab + " LCH_L LCH_C LCH_H",
         {"95 0 -2 " + lch(lab1), "55 -37 -50 " + lch(lab2)},
         nullptr},
        {"LCh of another colour",
         lab + " LCH_L LCH_C LCH_H",
         {"95 0 -2 20 90 40", "55 -37 -50 " + lch(lab2)},
         "the fields LAB_L..LAB_B (95 0 -2) and LCH_L..LCH_H (20 90 40)"},
        // Neutral L* 50 beside the XYZ of L* 50.4 (CIEDE2000 0.4) and of L* 51.5 (1.50).
        {"within CIEDE2000 1",
         lab + " XYZ_X XYZ_Y XYZ_Z",
         {"50 0 0 " + xyz(KvVector(3, KvSig("Lab "), 50.4, 0, 0))},
         nullptr},
        {"beyond CIEDE2000 1",
         lab + " XYZ_X XYZ_Y XYZ_Z",
         {"50 0 0 " + xyz(KvVector(3, KvSig("Lab "), 51.5, 0, 0))},
         "(CIEDE2000 1.50)"},
        {"a spectrum and its Lab", lab + bands, {NumbersOf(flatLab, "%.2f") + flatRow}, nullptr},
        {"a spectrum and another Lab",
         lab + bands,
         {"52 3 -7" + flatRow},
         "the fields LAB_L..LAB_B (52 3 -7) and SPECTRAL_NM380..SPECTRAL_NM730 (Lab 91.68 0.00 "
         "0.00)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvColorChart chart = Sentinel();
        std::string message;
        const unsigned long error =
            ErrorOf([&] { chart.ReadFromString(MeasuredText(c.fields, c.rows), 0); }, &message);
        if (c.refused == nullptr)
        {
            EXPECT_EQ(error, 0ul) << message;
            EXPECT_EQ(chart.GetMatrixCount(), 3);
            EXPECT_EQ(chart.GetMatrix(KvSig("Lab ")).Width(), static_cast<int>(c.rows.size()));
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
        EXPECT_NE(message.find("one measured set would be read, and the other lost"),
                  std::string::npos)
            << message;
        ExpectSentinel(chart);
    }

    // CGATS XML: the XYZ of the other patch beside each Lab.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<iso28178 std_version=\"1.0\" "
        "schema_version=\"1.0\"><iso28178.data_section><iso28178.data_section_data>"
        "<number_of_fields>10</number_of_fields><data_format>"
        "<field_info pos=\"0\" name=\"CMYK_C\"/><field_info pos=\"1\" name=\"CMYK_M\"/>"
        "<field_info pos=\"2\" name=\"CMYK_Y\"/><field_info pos=\"3\" name=\"CMYK_K\"/>"
        "<field_info pos=\"4\" name=\"LAB_L\"/><field_info pos=\"5\" name=\"LAB_A\"/>"
        "<field_info pos=\"6\" name=\"LAB_B\"/><field_info pos=\"7\" name=\"XYZ_X\"/>"
        "<field_info pos=\"8\" name=\"XYZ_Y\"/><field_info pos=\"9\" name=\"XYZ_Z\"/>"
        "</data_format><number_of_sets>2</number_of_sets><table>"
        "<tr><td>100</td><td>0</td><td>0</td><td>0</td><td>55</td><td>-37</td><td>-50</td>"
        "<td>84.482</td><td>87.618</td><td>74.566</td></tr>"
        "<tr><td>0</td><td>0</td><td>0</td><td>0</td><td>95</td><td>0</td><td>-2</td>"
        "<td>15.02</td><td>22.93</td><td>52.848</td></tr>"
        "</table></iso28178.data_section_data></iso28178.data_section></iso28178>\n";
    {
        KvColorChart chart = Sentinel();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(KvString(xml.c_str()), 0); }, &message), 19ul);
        EXPECT_NE(message.find("patch 1, the fields LAB_L..LAB_B (55 -37 -50) and "
                               "XYZ_X..XYZ_Z (84.482 87.618 74.566)"),
                  std::string::npos)
            << message;
        ExpectSentinel(chart);
    }

    // The HVT table keeps Lab where the column line names both: X;Y;Z of 1;1;1 beside a
    // white Lab is refused naming the line, its own XYZ is read.
    const std::string head = "% Cyan;Magenta;Yellow;Black;L;a;b;X;Y;Z\n";
    std::string same = head, other = head;
    for (const KvVector& l : {lab1, lab2})
    {
        const KvVector x = KvColorConversion(KvSig("XYZ "), l);
        same += KvString::printf("0;0;0;0;%g;%g;%g;%.4f;%.4f;%.4f\n", l[0], l[1], l[2], x[0], x[1],
                                 x[2])
                    .c_str();
        other += KvString::printf("0;0;0;0;%g;%g;%g;1;1;1\n", l[0], l[1], l[2]).c_str();
    }
    KvColorChart hvt;
    hvt.ReadFromString(KvString(same.c_str()), kFileTypeHVT);
    EXPECT_EQ(hvt.GetMatrix(KvSig("Lab ")).Width(), 2);
    std::string message;
    EXPECT_EQ(ErrorOf([&] { hvt.ReadFromString(KvString(other.c_str()), kFileTypeHVT); }, &message),
              19ul);
    EXPECT_NE(
        message.find("HVT line 2 (patch 1): the columns L, a, b (95 0 -2) and X, Y, Z (1 1 1)"),
        std::string::npos)
        << message;
}

TEST(KvChartFiles, StandardMeasurementFieldsAreReadOrRefusedByName)
{
    // Every measured type of the reader's field table, and the CGATS.17 spellings of Yxy
    // (XYY_X, XYY_Y, XYY_CAPY) and of the densities (D_RED .. D_VIS), as the only
    // measurement of a chart: read as its type with the values written, or refused naming
    // one of its fields. Never a chart of device values alone.
    struct Case
    {
        std::string name;
        std::vector<std::string> fields;
        std::vector<double> values;
        unsigned long type;       // the matrix it reads as
        std::vector<double> read; // its first patch, by channel
    };
    std::vector<Case> cases;
    const KvVector colour(3, KvSig("Lab "), 50, 10, -10);
    const KvArray<unsigned long> table = KvIT8FieldTypes();
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const unsigned long type = table[i];
        if (KvColorType::IsDeviceSpace(type)) continue;
        Case c;
        c.name = KvColorType::GetName(type).c_str();
        c.type = type;
        const int dim = KvColorType::GetDim(type);
        for (int k = 0; k < dim; ++k)
            c.fields.push_back(GetIT8ChannelName(type, k, 0).c_str());
        KvVector v(dim, type);
        if (KvColorType::IsSpectralSpace(type))
            v.Fill(0.5);
        else if (type == KvSig("kelv"))
            v[0] = 5000;
        else if (dim == 4 && !KvColorType::IsCIESpace(type))
            v.Fill(0.5); // densities
        else
        {
            try
            {
                v = KvColorConversion(type, colour);
            }
            catch (const KvError&)
            {
                v.Fill(0.5);
            }
        }
        for (int k = 0; k < dim; ++k)
            c.values.push_back(v[k]);
        c.read = c.values;
        cases.push_back(c);
    }
    cases.push_back({"CGATS.17 Yxy",
                     {"XYY_X", "XYY_Y", "XYY_CAPY"},
                     {0.31, 0.33, 42.5},
                     KvSig("Yxy "),
                     {42.5, 0.31, 0.33}});
    cases.push_back({"CGATS.17 densities",
                     {"D_RED", "D_GREEN", "D_BLUE", "D_VIS"},
                     {0.1, 0.2, 0.3, 0.4},
                     KvSig("DENS"),
                     {0.1, 0.2, 0.3, 0.4}});
    cases.push_back({"CGATS.17 densities, reordered",
                     {"D_VIS", "D_BLUE", "D_GREEN", "D_RED"},
                     {0.4, 0.3, 0.2, 0.1},
                     KvSig("DENS"),
                     {0.1, 0.2, 0.3, 0.4}});
    cases.push_back({"CGATS.17 major-filter density", {"D_MAJOR_FILTER"}, {0.9}, 0, {}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string fields, row;
        for (size_t k = 0; k < c.fields.size(); ++k)
        {
            fields += (k == 0 ? "" : " ") + c.fields[k];
            row += (k == 0 ? "" : " ") + std::string(KvString::printf("%.6f", c.values[k]).c_str());
        }
        // The same fields as CGATS text and as CGATS XML, the device fields first.
        std::vector<std::pair<std::string, std::string>> xmlFields;
        std::vector<std::string> cells = {"0", "0", "0", "0"};
        for (const char* device : {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"})
            xmlFields.emplace_back(device, std::to_string(xmlFields.size()));
        for (size_t k = 0; k < c.fields.size(); ++k)
        {
            xmlFields.emplace_back(c.fields[k], std::to_string(xmlFields.size()));
            cells.push_back(KvString::printf("%.6f", c.values[k]).c_str());
        }
        for (const KvString& text : {MeasuredText(fields, {row}), MeasuredXML(xmlFields, {cells})})
        {
            SCOPED_TRACE(text.c_str()[0] == '<' ? "CGATS XML" : "CGATS text");
            KvColorChart chart;
            std::string message;
            const unsigned long error = ErrorOf([&] { chart.ReadFromString(text, 0); }, &message);
            if (error != 0)
            {
                EXPECT_TRUE(error == 19 || error == 10) << message;
                bool named = false;
                for (const std::string& f : c.fields)
                    named = named || message.find(f) != std::string::npos;
                EXPECT_TRUE(named) << message;
                continue;
            }
            ASSERT_NE(c.type, 0ul) << "read without its measurement";
            const KvMatrix m = chart.GetMatrix(c.type);
            ASSERT_EQ(m.Width(), 1) << "the measurement was dropped";
            ASSERT_EQ(m.Height(), static_cast<int>(c.read.size()));
            const double scale = m.GetType() == KvSig("refl") && c.read[0] > 5 ? 0.01 : 1.0;
            for (size_t k = 0; k < c.read.size(); ++k)
                EXPECT_NEAR(m(static_cast<int>(k), 0), c.read[k] * scale, 1e-6) << k;
        }
    }
}

TEST(KvChartFiles, XMLCellsAreReadByTheirFieldsPos)
{
    // The cells of a row stand in the columns the field_info pos attributes give, in
    // whatever order the fields are listed; without any pos, in the order listed. A pos
    // missing beside others, repeated, past the last column or no number is refused
    // naming the field.
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const std::vector<std::vector<std::string>> rows = {{"100", "0", "0", "0", "55", "-37", "-50"}};
    const struct
    {
        const char* what;
        Fields fields;
        const char* refused; // null: read as cyan 55 -37 -50
    } cases[] = {
        {"in order",
         {{"CMYK_C", "0"},
          {"CMYK_M", "1"},
          {"CMYK_Y", "2"},
          {"CMYK_K", "3"},
          {"LAB_L", "4"},
          {"LAB_A", "5"},
          {"LAB_B", "6"}},
         nullptr},
        {"b* listed before a*",
         {{"CMYK_C", "0"},
          {"CMYK_M", "1"},
          {"CMYK_Y", "2"},
          {"CMYK_K", "3"},
          {"LAB_L", "4"},
          {"LAB_B", "6"},
          {"LAB_A", "5"}},
         nullptr},
        {"listed in reverse",
         {{"LAB_B", "6"},
          {"LAB_A", "5"},
          {"LAB_L", "4"},
          {"CMYK_K", "3"},
          {"CMYK_Y", "2"},
          {"CMYK_M", "1"},
          {"CMYK_C", "0"}},
         nullptr},
        {"no pos at all",
         {{"CMYK_C", ""},
          {"CMYK_M", ""},
          {"CMYK_Y", ""},
          {"CMYK_K", ""},
          {"LAB_L", ""},
          {"LAB_A", ""},
          {"LAB_B", ""}},
         nullptr},
        {"one pos missing",
         {{"CMYK_C", "0"},
          {"CMYK_M", "1"},
          {"CMYK_Y", "2"},
          {"CMYK_K", "3"},
          {"LAB_L", "4"},
          {"LAB_A", ""},
          {"LAB_B", "6"}},
         "field_info \"LAB_A\" (pos \"\", field 5 of 7) has no pos"},
        {"a pos twice",
         {{"CMYK_C", "0"},
          {"CMYK_M", "1"},
          {"CMYK_Y", "2"},
          {"CMYK_K", "3"},
          {"LAB_L", "5"},
          {"LAB_A", "5"},
          {"LAB_B", "6"}},
         "field_info \"LAB_A\" (pos \"5\", field 5 of 7) has the pos of another field"},
        {"a pos past the columns",
         {{"CMYK_C", "0"},
          {"CMYK_M", "1"},
          {"CMYK_Y", "2"},
          {"CMYK_K", "3"},
          {"LAB_L", "70"},
          {"LAB_A", "5"},
          {"LAB_B", "6"}},
         "field_info \"LAB_L\" (pos \"70\", field 4 of 7) has a pos that is no column"},
        {"a pos that is no number",
         {{"CMYK_C", "0"},
          {"CMYK_M", "1"},
          {"CMYK_Y", "2"},
          {"CMYK_K", "3"},
          {"LAB_L", "4"},
          {"LAB_A", "-5"},
          {"LAB_B", "6"}},
         "field_info \"LAB_A\" (pos \"-5\", field 5 of 7) has a pos that is no column"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvColorChart chart = Sentinel();
        std::string message;
        const unsigned long error =
            ErrorOf([&] { chart.ReadFromString(MeasuredXML(c.fields, rows), 0); }, &message);
        if (c.refused != nullptr)
        {
            EXPECT_EQ(error, 19ul);
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
            ExpectSentinel(chart);
            continue;
        }
        ASSERT_EQ(error, 0ul) << message;
        EXPECT_EQ(NumbersOf(chart.GetMatrix(KvSig("Lab ")).GetColVector(0), "%g"), "55 -37 -50");
        EXPECT_EQ(NumbersOf(chart.GetMatrix(KvSig("CMYK")).GetColVector(0), "%g"), "100 0 0 0");
    }
}

TEST(KvChartFiles, TextAndXMLReadTheSameFieldsByOneRule)
{
    // One data format through CGATS text and CGATS XML gives one chart: the spellings of the
    // spectral bands the text reader takes are bands in XML too, and a field of no colour
    // type (FOO) is passed over by both, the rest read.
    const auto bands = [](const std::string& prefix, const std::string& suffix = "")
    {
        std::vector<std::string> names;
        for (int nm = 380; nm <= 730; nm += 10)
            names.push_back(prefix + std::to_string(nm) + suffix);
        return names;
    };
    const struct
    {
        const char* what;
        std::vector<std::string> fields;
        unsigned long type; // the measurement read
    } cases[] = {
        {"SPECTRAL_NM_380", bands("SPECTRAL_NM_"), KvSig("refl")},
        {"SPECTRAL_NM380", bands("SPECTRAL_NM"), KvSig("refl")},
        {"SPEC_380", bands("SPEC_"), KvSig("refl")},
        {"R380", bands("R"), KvSig("refl")},
        {"380_nm", bands("", "_nm"), KvSig("refl")},
        {"T_NM380", bands("T_NM"), KvSig("tran")},
        {"FOO beside Lab", {"LAB_L", "FOO", "LAB_A", "LAB_B"}, KvSig("Lab ")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string fields, row;
        std::vector<std::pair<std::string, std::string>> xmlFields;
        std::vector<std::string> cells = {"0", "0", "0", "0"};
        for (const char* device : {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"})
            xmlFields.emplace_back(device, std::to_string(xmlFields.size()));
        for (size_t k = 0; k < c.fields.size(); ++k)
        {
            const std::string value = KvString::printf("%.2f", 0.2 + 0.01 * k).c_str();
            fields += (k == 0 ? "" : " ") + c.fields[k];
            row += (k == 0 ? "" : " ") + value;
            xmlFields.emplace_back(c.fields[k], std::to_string(xmlFields.size()));
            cells.push_back(value);
        }
        std::vector<KvColorChart> charts(2);
        const KvString texts[2] = {MeasuredText(fields, {row}), MeasuredXML(xmlFields, {cells})};
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i == 0 ? "CGATS text" : "CGATS XML");
            std::string message;
            ASSERT_EQ(ErrorOf([&] { charts[i].ReadFromString(texts[i], 0); }, &message), 0ul)
                << message;
            ASSERT_EQ(charts[i].GetMatrixCount(), 2);
            ASSERT_EQ(charts[i].GetMatrix(c.type).Width(), 1);
        }
        const KvVector text = charts[0].GetMatrix(c.type).GetColVector(0);
        const KvVector xml = charts[1].GetMatrix(c.type).GetColVector(0);
        ASSERT_EQ(text.GetDim(), xml.GetDim());
        for (int k = 0; k < text.GetDim(); ++k)
            EXPECT_EQ(text[k], xml[k]) << "channel " << k;
    }
}

TEST(KvChartFiles, FirstDisagreeingPatchOfALargeChartIsTheSameOnAnyThreadCount)
{
    // The patches of a large chart are compared on the cores in slices of 64: the patch the
    // refusal names is the first that disagrees on every thread count, wherever the others
    // lie (in the same slice, an earlier or a later one, or the last patch).
    constexpr int kPatches = 300;
    const auto labOf = [](int i, double shift)
    {
        return KvVector(3, KvSig("Lab "), 30.0 + i % 60 + shift, -20.0 + (i % 7) * 6.0,
                        -30.0 + (i % 11) * 5.0);
    };
    const auto text = [&](const std::vector<int>& bad)
    {
        std::string t = "CGATS.17\nORIGINATOR \"t\"\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M "
                        "CMYK_Y CMYK_K LAB_L LAB_A LAB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                        "NUMBER_OF_SETS " +
                        std::to_string(kPatches) + "\nBEGIN_DATA\n";
        for (int i = 0; i < kPatches; ++i)
        {
            const bool off = std::find(bad.begin(), bad.end(), i) != bad.end();
            t += std::to_string(i + 1) + " " + std::to_string(i % 5 * 20) + " " +
                 std::to_string(i / 5 % 5 * 20) + " " + std::to_string(i / 25 % 5 * 20) + " " +
                 std::to_string(i / 125 * 20) + " " + NumbersOf(labOf(i, 0.0)) + " " +
                 NumbersOf(KvColorConversion(KvSig("XYZ "), labOf(i, off ? 8.0 : 0.0))) + "\n";
        }
        return KvString((t + "END_DATA\n").c_str());
    };
    const struct
    {
        std::vector<int> bad;
        int named; // 1-based; 0: read
    } cases[] = {
        {{}, 0},         {{0}, 1},       {{70, 200, 250}, 71},   {{299}, 300},
        {{130, 64}, 65}, {{63, 64}, 64}, {{250, 128, 127}, 128},
    };
    PinnedThreads threads(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.named);
        const KvString chartText = text(c.bad);
        std::string first;
        for (const int n : {1, 2, 3, 4, 6})
        {
            SCOPED_TRACE(n);
            threads.Set(n);
            KvColorChart chart;
            std::string message;
            const unsigned long error =
                ErrorOf([&] { chart.ReadFromString(chartText, 0); }, &message);
            if (c.named == 0)
            {
                EXPECT_EQ(error, 0ul) << message;
                EXPECT_EQ(chart.GetMatrix(KvSig("Lab ")).Width(), kPatches);
                continue;
            }
            EXPECT_EQ(error, 19ul);
            EXPECT_NE(message.find("patch " + std::to_string(c.named) + ","), std::string::npos)
                << message;
            if (n == 1)
                first = message;
            else
                EXPECT_EQ(message, first);
        }
    }
}

TEST(KvChartFiles, MeasuredGroupsAreComparedUnderTheStatedLight)
{
    // A spectrum beside the Lab an instrument computed from it under the light the file
    // states (F11, A, 10 degree observer): the groups agree under that light, though under
    // D50 or D65 they lie several CIEDE2000 units apart. The same Lab stated under another
    // light is refused.
    KvVector spectrum(36, KvSig("refl"));
    for (int i = 0; i < 36; ++i)
        spectrum[i] = i < 12 ? 0.7 : i < 20 ? 0.15 : 0.05 + 0.02 * (i - 20); // a blue
    const auto labUnder = [&](const char* light, bool tenDegree)
    {
        KvCIETrafo t(0, KvSig("Lab "));
        if (tenDegree) t.SetObserver(Observer10Deg());
        t.SetWhiteBase(KvString2KvColor(KvSig("emis"), KvString(light)), 100.0);
        return t.Convert(KvSig("Lab "), spectrum);
    };
    std::string bands, values;
    for (int i = 0; i < 36; ++i)
    {
        bands += " SPECTRAL_NM" + std::to_string(380 + 10 * i);
        values += " " + std::string(KvString::printf("%.4f", spectrum[i]).c_str());
    }
    // Under D50 (the light most files use) the F11 and A Lab are no match for the spectrum.
    ASSERT_GT(KvMeasuredDifference(labUnder("F11", false), spectrum), 2.0);
    ASSERT_GT(KvMeasuredDifference(labUnder("A", true), spectrum), 2.0);
    const struct
    {
        const char* what;
        std::string header;
        KvVector lab;
        bool read;
    } cases[] = {
        {"F11 stated", "WEIGHTING_FUNCTION \"ILLUMINANT, F11\"\n", labUnder("F11", false), true},
        {"F11 and 2 degree in one line",
         "WEIGHTING_FUNCTION \"ILLUMINANT, F11; OBSERVER, 2 degree\"\n", labUnder("F11", false),
         true},
        {"A and 10 degree as the instrument writes them",
         "MEASUREMENT_SOURCE \"Illumination=A\tObserverAngle=10\tWhiteBase=Abs\"\n",
         labUnder("A", true), true},
        {"the F11 Lab stated under D50", "WEIGHTING_FUNCTION \"ILLUMINANT, D50\"\n",
         labUnder("F11", false), false},
        {"the F11 Lab stated under A", "WEIGHTING_FUNCTION \"ILLUMINANT, A\"\n",
         labUnder("F11", false), false},
        {"the A 10 degree Lab stated under A 2 degree",
         "MEASUREMENT_SOURCE \"Illumination=A ObserverAngle=2\"\n", labUnder("A", true), false},
        {"A and 10 degree under the other light keywords",
         "ILLUMINATION \"A\"\nOBSERVER_ANGLE \"10\"\n", labUnder("A", true), true},
        {"F11 named by ILLUMINATION_NAME", "ILLUMINATION_NAME \"F11\"\n", labUnder("F11", false),
         true},
        {"F11 named by ILLUMINANT_NAME", "ILLUMINANT_NAME \"F11\"\n", labUnder("F11", false),
         true},
        {"the F11 Lab stated by ILLUMINATION under A", "ILLUMINATION \"A\"\n",
         labUnder("F11", false), false},
        {"no light stated", "", labUnder("F11", false), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = "CGATS.17\nORIGINATOR \"t\"\n" + c.header +
                                 "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L "
                                 "LAB_A LAB_B" +
                                 bands +
                                 "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 100 0 0 0 " +
                                 NumbersOf(c.lab, "%.2f") + values + "\nEND_DATA\n";
        KvColorChart chart = Sentinel();
        std::string message;
        const unsigned long error =
            ErrorOf([&] { chart.ReadFromString(KvString(text.c_str()), 0); }, &message);
        if (c.read)
        {
            EXPECT_EQ(error, 0ul) << message;
            EXPECT_EQ(chart.GetMatrix(KvSig("Lab ")).Width(), 1);
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find("give different colours"), std::string::npos) << message;
        ExpectSentinel(chart);
    }
    // CGATS XML states the light in its weighting_function element.
    const KvVector f11 = labUnder("F11", false);
    for (const char* light : {"F11", "D65"})
    {
        SCOPED_TRACE(light);
        std::vector<std::pair<std::string, std::string>> fields = {
            {"LAB_L", "0"}, {"LAB_A", "1"}, {"LAB_B", "2"}};
        std::vector<std::string> cells;
        for (int k = 0; k < 3; ++k)
            cells.push_back(KvString::printf("%.2f", f11[k]).c_str());
        for (int i = 0; i < 36; ++i)
        {
            fields.emplace_back("SPECTRAL_NM_" + std::to_string(380 + 10 * i),
                                std::to_string(3 + i));
            cells.push_back(KvString::printf("%.4f", spectrum[i]).c_str());
        }
        std::string xml = MeasuredXML(fields, {cells}).c_str();
        const std::string at = "<iso28178.data_section>";
        xml.insert(xml.find(at) + at.size(),
                   "<iso28178.data_section_header><weighting_function name=\"ILLUMINANT\" "
                   "value=\"" +
                       std::string(light) + "\"/></iso28178.data_section_header>");
        KvColorChart chart;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromString(KvString(xml.c_str()), 0); }, &message),
                  std::string(light) == "F11" ? 0ul : 19ul)
            << message;
        EXPECT_EQ(chart.GetMatrix(KvSig("refl")).Width(), std::string(light) == "F11" ? 1 : 0);
    }
}

TEST(KvChartFiles, EveryMeasurementOfACxFObjectAgreesOrIsRefused)
{
    // A CxF object measured twice under one condition (Lab beside XYZ or a spectrum) gives
    // one colour; where the two differ the chart would keep one and lose the other, so the
    // file is refused naming the object and both values.
    const KvVector cyan(3, KvSig("Lab "), 55, -37, -50), white(3, KvSig("Lab "), 95, 0, -2);
    KvVector flat(36, KvSig("refl"));
    flat.Fill(0.85);
    const KvVector flatLab = KvColorConversion(KvSig("Lab "), flat);
    const auto xyzElement = [](const std::string& numbers)
    {
        std::istringstream in(numbers);
        std::string x, y, z;
        in >> x >> y >> z;
        return "<cc:ColorCIEXYZ ColorSpecification=\"m1\"><cc:X>" + x + "</cc:X><cc:Y>" + y +
               "</cc:Y><cc:Z>" + z + "</cc:Z></cc:ColorCIEXYZ>";
    };
    const std::string spectrum = "<cc:ReflectanceSpectrum ColorSpecification=\"m1\" "
                                 "StartWL=\"380\">" +
                                 cxfsamples::FlatSpectrum("0.85") + "</cc:ReflectanceSpectrum>";
    const auto lab = [](const KvVector& v)
    {
        std::vector<std::string> text;
        for (int k = 0; k < 3; ++k)
            text.push_back(KvString::printf("%.3f", v[k]).c_str());
        return text;
    };
    const struct
    {
        const char* what;
        KvVector lab1, lab2;        // each object's Lab
        std::string extra1, extra2; // beside it
        const char* refused;        // null: read
    } cases[] = {
        {"XYZ of the same colours", white, cyan,
         xyzElement(NumbersOf(KvColorConversion(KvSig("XYZ "), white))),
         xyzElement(NumbersOf(KvColorConversion(KvSig("XYZ "), cyan))), nullptr},
        {"XYZ 1 1 1 beside the second", white, cyan,
         xyzElement(NumbersOf(KvColorConversion(KvSig("XYZ "), white))), xyzElement("1 1 1"),
         "object \"2\", the values ColorCIELab (55 -37 -50) and ColorCIEXYZ (1 1 1) give "
         "different colours"},
        {"a spectrum and its own Lab", flatLab, flatLab, spectrum, spectrum, nullptr},
        {"a spectrum beside a cyan Lab", flatLab, cyan, spectrum, spectrum,
         "object \"2\", the values ReflectanceSpectrum (Lab 93."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string o1 = cxfsamples::Object("1", "a", lab(c.lab1), {"0", "0", "0", "0"});
        std::string o2 = cxfsamples::Object("2", "b", lab(c.lab2), {"100", "0", "0", "0"});
        o1.insert(o1.find("</cc:ColorValues>"), c.extra1);
        o2.insert(o2.find("</cc:ColorValues>"), c.extra2);
        TempFile file(".cxf");
        file.Write(cxfsamples::Document(o1 + o2));
        KvColorChart chart = Sentinel();
        std::string message;
        const unsigned long error = ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message);
        if (c.refused == nullptr)
        {
            EXPECT_EQ(error, 0ul) << message;
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
        EXPECT_NE(message.find("one measured set would be read, and the other lost"),
                  std::string::npos)
            << message;
        ExpectSentinel(chart);
    }
}

// A CxF value's role and condition come from the document: a measurement of no colour entry,
// a device value among the measurements that differs from the object's device value, or a
// measurement among the device values that differs from the measured one would be lost or
// replace another without a word. Refusals name the file, the object and the element.
TEST(KvChartFiles, CxFValuesOfNoColourEntryOrOutOfTheirGroupAgreeOrAreRefused)
{
    const std::string cmyk50 = "<cc:ColorCMYK ColorSpecification=\"m1\"><cc:Cyan>50</cc:Cyan>"
                               "<cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>0"
                               "</cc:Black></cc:ColorCMYK>";
    const std::string cmyk0 = "<cc:ColorCMYK ColorSpecification=\"m1\"><cc:Cyan>0</cc:Cyan>"
                              "<cc:Magenta>0</cc:Magenta><cc:Yellow>0</cc:Yellow><cc:Black>0"
                              "</cc:Black></cc:ColorCMYK>";
    const std::string lab40 = "<cc:ColorCIELab ColorSpecification=\"m1\"><cc:L>40</cc:L><cc:A>0"
                              "</cc:A><cc:B>0</cc:B></cc:ColorCIELab>";
    const auto replace = [](std::string s, const std::string& from, const std::string& to)
    {
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const auto insert = [](std::string s, const std::string& before, const std::string& what)
    {
        s.insert(s.find(before), what);
        return s;
    };
    const std::string o1 =
        cxfsamples::Object("1", "Paper", {"95", "0", "-2"}, {"0", "0", "0", "0"});
    const std::string o2 =
        cxfsamples::Object("2", "Cyan", {"55", "-37", "-50"}, {"100", "0", "0", "0"});
    const std::string bare = cxfsamples::Object("1", "Paper", {"95", "0", "-2"}, {});
    const std::string entry = "<cc:ColorSpecification Id=\"m1\">";
    const struct
    {
        const char* what;
        std::string document;
        const char* refused; // null: read, patch 1 Lab 95 0 -2 and C 0, patch 2 C 100
    } cases[] = {
        {"each value in its group", cxfsamples::Document(o1 + o2), nullptr},
        {"a measurement of an entry the file lacks",
         cxfsamples::Document(replace(o1, "\"m1\"", "\"nowhere\"") + o2),
         "object \"1\" (\"Paper\"): its cc:ColorCIELab refers to ColorSpecification "
         "\"nowhere\", which the file lacks"},
        {"a measurement naming no entry",
         cxfsamples::Document(o1 + replace(o2, " ColorSpecification=\"m1\"", "")),
         "object \"2\" (\"Cyan\"): its cc:ColorCIELab names no ColorSpecification"},
        {"measurements naming no entry beside an entry without an Id",
         replace(cxfsamples::Document(replace(o1, " ColorSpecification=\"m1\"", "") +
                                      replace(o2, " ColorSpecification=\"m1\"", "")),
                 entry, "<cc:ColorSpecification>"),
         nullptr},
        {"a differing CMYK among the measurements",
         cxfsamples::Document(insert(o1, "</cc:ColorValues>", cmyk50) + o2),
         "object \"1\" (\"Paper\") holds the device value cc:ColorCMYK in its ColorValues, "
         "which differs from the device value cc:ColorCMYK in its DeviceColorValues"},
        {"the same CMYK among the measurements",
         cxfsamples::Document(insert(o1, "</cc:ColorValues>", cmyk0) + o2), nullptr},
        {"the only CMYK among the measurements",
         cxfsamples::Document(insert(bare, "</cc:ColorValues>", cmyk0) + o2), nullptr},
        {"a differing Lab among the device values",
         cxfsamples::Document(insert(o1, "</cc:DeviceColorValues>", lab40) + o2),
         "holds the measurement cc:ColorCIELab in its DeviceColorValues, which differs from the "
         "measurement cc:ColorCIELab in its ColorValues"},
        {"a Lab lacking a channel", cxfsamples::Document(replace(o2, "<cc:B>-50</cc:B>", "")),
         "object \"2\" (\"Cyan\"), cc:ColorCIELab: a cc:ColorCIELab value lacks the channel B"},
        {"a Lab of no number", cxfsamples::Document(o1 + replace(o2, "-37", "")),
         "object \"2\" (\"Cyan\"), cc:ColorCIELab: the value \"\" of cc:A is no finite number"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFile file(".cxf");
        file.Write(c.document);
        KvColorChart chart = Sentinel();
        std::string message;
        const unsigned long error = ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message);
        if (c.refused == nullptr)
        {
            ASSERT_EQ(error, 0ul) << message;
            const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
            const KvMatrix cmyk = chart.GetMatrix(KvSig("CMYK"));
            ASSERT_EQ(lab.Width(), 2);
            ASSERT_EQ(cmyk.Width(), 2);
            EXPECT_EQ(lab.GetColVector(0), KvVector(3, KvSig("Lab "), 95, 0, -2));
            EXPECT_EQ(cmyk(0, 0), 0.0);
            EXPECT_EQ(cmyk(0, 1), 100.0);
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find(std::string("CxF file ") + file.FileSpec().GetName().c_str() + ": "),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
        ExpectSentinel(chart);
    }
}

// Caller text a message echoes (a value of a file, a word of an option, a key, a path) is
// cut to its limit at a whole UTF-8 character with an ellipsis: a long text of two-byte
// characters neither makes a long message nor leaves half a character in it.
TEST(KvChartFiles, EchoedCallerTextIsCutAtAWholeCharacter)
{
    const auto validUtf8 = [](const std::string& s)
    {
        for (size_t i = 0; i < s.size();)
        {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            const size_t n = c < 0x80         ? 1
                             : (c >> 5) == 6  ? 2
                             : (c >> 4) == 14 ? 3
                             : (c >> 3) == 30 ? 4
                                              : 0;
            if (n == 0 || i + n > s.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        return true;
    };
    std::string umlauts = "a";
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xA4";                      // 601 bytes
    const std::string cut = "\xC3\xA4\xE2\x80\xA6"; // a whole character, then the ellipsis
    TempFile cxf(".cxf");
    cxf.Write(cxfsamples::Document(
        cxfsamples::Object("1", "Paper", {"95", umlauts, "-2"}, {"0", "0", "0", "0"})));
    const std::string dir = "/nonexistent-" + umlauts + "/" + umlauts + "/";
    const struct
    {
        const char* what;
        std::function<void()> call;
        size_t most; // bytes of the message at most
    } cases[] = {
        {"exception list word",
         [&]
         {
             KvColorException e(KvSig("CMYK"), KvSig("CMYK"));
             e.SetExceptionColors(("Spot CMYK 1 2 3 4 " + umlauts).c_str());
         },
         400},
        {"exception list line",
         [&]
         {
             KvColorException e(KvSig("CMYK"), KvSig("CMYK"));
             e.SetExceptionColors(umlauts.c_str());
         },
         500},
        {"CxF value",
         [&]
         {
             KvColorChart chart;
             chart.ReadFromFile(cxf.FileSpec());
         },
         300 + static_cast<size_t>(cxf.FileSpec().GetFullName().length())},
        {"correction key",
         [&]
         {
             KDNMeasurementCorrection session;
             session.DoCommand(KvString(umlauts.c_str()), KvString(), nullptr, nullptr);
         },
         300},
        {"file path",
         [&]
         {
             KvFileSpec named;
             named.SetFullName(KvString((dir + umlauts + ".txt").c_str()));
             KvFile file;
             file.SetSpec(named);
             file.Open(kKvAccessRead);
         },
         500},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_NE(ErrorOf(c.call, &message), 0u);
        EXPECT_TRUE(validUtf8(message)) << message;
        EXPECT_LE(message.size(), c.most) << message;
        EXPECT_NE(message.find(cut), std::string::npos) << message;
    }
}

} // namespace file_KvChartFilesTest
