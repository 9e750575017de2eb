// HVT text tables: the written layout, round trips of CMYK and RGB data, the column
// line rules, recognition, and malformed tables.
#include <gtest/gtest.h>

#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvHVTFormat.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvChartFormatSupport.h"

namespace file_KvHVTFormatTest
{

using namespace chartformat;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");

void Read(const std::string& text, KvMatrix& device, KvMatrix& measured)
{
    HVTFormatMatrixReader reader(device, measured);
    reader.ReadFromString(KvString(text.c_str(), static_cast<long>(text.size())));
}
} // namespace

TEST(KvHVTFormat, WritesTheLayoutAndReadsItBack)
{
    const KvMatrix cmyk = Columns(kCMYK, {{100, 0, 0, 0}, {0, 12.345, 100, 50}});
    const KvMatrix lab = Columns(kLab, {{55.123, -37, -50.25}, {50, 60, 10.005}});
    HVTFormatMatrixWriter writer(cmyk, lab);
    const std::string text = Str(writer.Write2String());
    EXPECT_EQ(text, "% HVT gammut file\n% Version: 2\n\n% Cyan;Magenta;Yellow;Black;L;a;b\n"
                    "100.00;0.00;0.00;0.00;55.12;-37.00;-50.25\n"
                    "0.00;12.35;100.00;50.00;50.00;60.00;10.01\n");
    KvMatrix device, measured;
    Read(text, device, measured);
    EXPECT_EQ(device.GetType(), kCMYK);
    EXPECT_EQ(measured.GetType(), kLab);
    ASSERT_EQ(device.Width(), 2);
    ASSERT_EQ(measured.Width(), 2);
    for (int i = 0; i < 2; ++i)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(device(c, i), cmyk(c, i), 0.0051) << c;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(measured(c, i), lab(c, i), 0.0051) << c;
    }

    // Through the chart: the file kind writes the first two matrices.
    KvColorChart chart(cmyk, lab, nullptr);
    TempFile file(".hvt");
    chart.WriteToFile(file.FileSpec());
    EXPECT_EQ(file.Read(), text);
    KvColorChart back;
    back.ReadFromFile(file.FileSpec());
    EXPECT_EQ(back.GetMatrices()[0], device);
    EXPECT_EQ(back.GetMatrices()[1], measured);
    // The same text as a text file or a string of no kind gives the same chart.
    TempFile txt(".txt");
    txt.Write(text);
    KvColorChart fromText;
    fromText.ReadFromFile(txt.FileSpec());
    EXPECT_EQ(fromText.GetMatrices(), back.GetMatrices());
    KvColorChart fromString;
    fromString.ReadFromString(KvString(text.c_str()), 0);
    EXPECT_EQ(fromString.GetMatrices(), back.GetMatrices());
}

TEST(KvHVTFormat, RGBDataRoundTripAsCMY)
{
    // R, G, B come back as 2.55 x (100 - c) of the two-decimal c.
    const KvMatrix rgb = Columns(kRGB, {{255, 0, 127.5}, {1, 2, 3}, {200.7, 13.1, 99.99}});
    const KvMatrix lab = Columns(kLab, {{50, 0, 0}, {60, 1, 2}, {70, 3, 4}});
    const std::string text = Str(HVTFormatMatrixWriter(rgb, lab).Write2String());
    EXPECT_NE(text.find("% Device: RGB\n\n% Cyan;Magenta;Yellow;Black;L;a;b\n"
                        "0.00;100.00;50.00;0.00;50.00;0.00;0.00\n"),
              std::string::npos)
        << text;
    KvMatrix device, measured;
    Read(text, device, measured);
    ASSERT_EQ(device.GetType(), kRGB);
    ASSERT_EQ(device.Height(), 3);
    ASSERT_EQ(device.Width(), 3);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(device(c, i), rgb(c, i), 0.013) << c << " " << i;
    // 13.1 is written 94.86 and read 2.55 x 5.14 = 13.107.
    EXPECT_NEAR(device(1, 2), 13.107, 1e-4);

    // Without the file saying RGB, a table without black stays CMYK: it may be CMY
    // patches of a CMYK chart.
    std::string plain = text;
    plain.erase(plain.find("% Device: RGB\n"), 14);
    Read(plain, device, measured);
    EXPECT_EQ(device.GetType(), kCMYK);
    EXPECT_NEAR(device(0, 0), 0.0, 1e-9);
    EXPECT_NEAR(device(1, 0), 100.0, 1e-9);
    // A file that says RGB but holds black stays CMYK as well.
    std::string black = text;
    black.replace(black.find("0.00;100.00;50.00;0.00"), 22, "0.00;100.00;50.00;0.02");
    Read(black, device, measured);
    EXPECT_EQ(device.GetType(), kCMYK);
    // Black up to 0.01 counts as none.
    black.replace(black.find("0.00;100.00;50.00;0.02"), 22, "0.00;100.00;50.00;0.0105");
    Read(black, device, measured);
    EXPECT_EQ(device.GetType(), kCMYK);
    black.replace(black.find("0.00;100.00;50.00;0.0105"), 24, "0.00;100.00;50.00;0.0099");
    Read(black, device, measured);
    EXPECT_EQ(device.GetType(), kRGB);
}

TEST(KvHVTFormat, WriterOrderAndTypes)
{
    // (Lab, CMYK) is written device first; reflectance as Lab.
    KvMatrix refl(36, 1, KvSig("refl"));
    refl.Fill(0.5);
    const KvMatrix cmyk = Columns(kCMYK, {{1, 2, 3, 4}});
    std::string text = Str(HVTFormatMatrixWriter(refl, cmyk).Write2String());
    const KvVector lab = KvColorConversion(kLab, refl.GetColVector(0));
    EXPECT_NE(text.find("% Cyan;Magenta;Yellow;Black;L;a;b\n1.00;2.00;3.00;4.00;" +
                        Str(KvString::printf("%.2f", lab[0]))),
              std::string::npos)
        << text;
    // Only measurements, only device values, XYZ.
    text =
        Str(HVTFormatMatrixWriter(KvMatrix(), Columns(KvSig("XYZ "), {{1, 2, 3}})).Write2String());
    EXPECT_EQ(text, "% HVT gammut file\n% Version: 2\n\n% X;Y;Z\n1.00;2.00;3.00\n");
    text = Str(HVTFormatMatrixWriter(cmyk, KvMatrix()).Write2String());
    EXPECT_EQ(text, "% HVT gammut file\n% Version: 2\n\n% Cyan;Magenta;Yellow;Black\n"
                    "1.00;2.00;3.00;4.00\n");

    // Matrices of different widths fail at the first missing row; the old file stays.
    TempFile file(".hvt");
    file.Write("old");
    HVTFormatMatrixWriter uneven(Columns(kCMYK, {{1, 2, 3, 4}, {5, 6, 7, 8}}),
                                 Columns(kLab, {{50, 0, 0}}));
    EXPECT_EQ(ErrorOf([&] { uneven.Write2File(file.FileSpec()); }), 7ul);
    EXPECT_EQ(file.Read(), "old");
    HVTFormatMatrixWriter none(Columns(KvSig("HSV "), {{1, 2, 3}}), KvMatrix());
    EXPECT_EQ(ErrorOf([&] { none.Write2String(); }), 7ul);
}

TEST(KvHVTFormat, ColumnLinesAndDataLines)
{
    KvMatrix device, measured;
    // No blank after the percent sign: Cyan is not named, and the CMYK group named in part
    // is refused rather than dropped with the device values.
    EXPECT_EQ(ErrorOf([&] { Read("%Cyan;Magenta;Yellow;Black;L;a;b\n2;3;4;5;6;7\n", device,
                                 measured); }),
              19ul);
    // red, green and blue win over CMYK, which name the same colours; the columns may
    // stand in any order and case.
    Read("% HVT gammut file\n% cyan;MAGENTA;yellow;black;Blue;green;red;z;y;x\n"
         "0;100;50;0;127.5;0;255;8;9;10\n",
         device, measured);
    EXPECT_EQ(device, Columns(kRGB, {{255, 0, 127.5}}));
    EXPECT_EQ(measured, Columns(KvSig("XYZ "), {{10, 9, 8}}));
    // Comments and empty lines are skipped (a comment may use a name twice), a column of
    // another name is passed over, present or not, and decimal commas read.
    Read("% a b a\n% L;a;b;dE\n% note\n\n50,5;-1,25;3;99\n60;1;2\n", device, measured);
    EXPECT_EQ(measured, Columns(kLab, {{50.5, -1.25, 3}, {60, 1, 2}}));
    // Columns are found by name: blanks after the semicolons, or a column of names
    // before the values, move no value into another column.
    Read("% Cyan; Magenta; Yellow; Black; L; a; b\n0; 100; 0; 0; 48; 74; -3\n", device, measured);
    EXPECT_EQ(device, Columns(kCMYK, {{0, 100, 0, 0}}));
    EXPECT_EQ(measured, Columns(kLab, {{48, 74, -3}}));
    Read("% Name;L;a;b\nA1;50;0;0\nA2;60;1;2\n", device, measured);
    EXPECT_EQ(measured, Columns(kLab, {{50, 0, 0}, {60, 1, 2}}));
    // Many rows: the matrices grow and are trimmed to the rows read.
    std::string many = "% L;a;b\n";
    for (int i = 0; i < 100; ++i)
        many += std::to_string(i) + ";0;0\n";
    Read(many, device, measured);
    ASSERT_EQ(measured.Width(), 100);
    EXPECT_EQ(measured(0, 99), 99.0);

    // Rows beyond the matrix widen it to 2 x row + 10 patches.
    KvMatrix lab(0, 0, kLab), none;
    HVTFormatMatrixReader rows(none, lab);
    rows.ReadFromString(KvString("% L;a;b\n"));
    const KvVector values(3, 0, 1.0, 2.0, 3.0);
    rows.SetVector(0, values);
    EXPECT_EQ(lab.Width(), 10);
    rows.SetVector(10, values);
    EXPECT_EQ(lab.Width(), 30);
    EXPECT_EQ(lab(2, 10), 3.0);

    // Recognition: a column pattern among the first 100 characters.
    EXPECT_TRUE(HVTFormatMatrixReader::IsHVTString(KvString("L;A;B\n1;2;3")));
    EXPECT_TRUE(HVTFormatMatrixReader::IsHVTString(
        KvString("% HVT gammut file\n% cyan;magenta;yellow;black")));
    EXPECT_TRUE(
        HVTFormatMatrixReader::IsHVTString(KvString(std::string(99, ' ').c_str()) + "X;Y;Z"));
    EXPECT_FALSE(
        HVTFormatMatrixReader::IsHVTString(KvString(std::string(100, ' ').c_str()) + "X;Y;Z"));
    EXPECT_FALSE(HVTFormatMatrixReader::IsHVTString(
        KvString("CGATS.17\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n")));
    // Only the head is searched: a long measurement text is told apart at once, not
    // searched to its end for each pattern (where the pattern would be found).
    std::string tail(1024L * 1024, 'x');
    tail += "X;Y;Z";
    const KvString longText(tail.c_str(), static_cast<long>(tail.size()));
    EXPECT_FALSE(HVTFormatMatrixReader::IsHVTString(longText));
}

TEST(KvHVTFormat, MalformedTables)
{
    KvMatrix device, measured;
    HVTFormatMatrixReader reader(device, measured);
    // A CMYK column line without data.
    EXPECT_EQ(ErrorOf([&] { reader.ReadFromString(KvString("% Cyan;Magenta;Yellow;Black\n")); }),
              7ul);
    // A line of 9999 characters.
    const std::string longLine = "% L;a;b\n50;0;0" + std::string(9999 - 6, ' ') + "\n";
    EXPECT_EQ(ErrorOf([&] { reader.ReadFromString(KvString(longLine.c_str())); }), 6ul);
    EXPECT_EQ(
        ErrorOf([&] { reader.ReadFromString(KvString(longLine.substr(0, 9998 + 8).c_str())); }),
        0ul);
    // Values that are no numbers.
    for (const char* bad : {"% L;a;b\n50;nan;0\n", "% L;a;b\n50;0;inf\n", "% L;a;b\n1e39;0;0\n"})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { reader.ReadFromString(KvString(bad)); }, &message), 19ul) << bad;
        EXPECT_NE(message.find("line 2"), std::string::npos) << message;
    }
    // A line that lacks a named column, or holds a word in one, is refused with its
    // line, patch and column, not skipped (the patch would be lost without notice).
    const std::string head = "% Cyan;Magenta;Yellow;Black;L;a;b\n0;0;0;0;95;0;-2\n";
    const struct
    {
        std::string text;
        const char* message;
    } lines[] = {
        {head + "100;0;0;0;55\n0;100;0;0;48;74;-3\n", "line 3 (patch 2) lacks column a"},
        {head + "100;0;0;0;55;abc;-50\n0;100;0;0;48;74;-3\n",
         "line 3 (patch 2), column a: 'abc' is no number"},
        // An empty field is named, though the separators around it make one gap.
        {head + "100;;0;0;55;-37;-50\n", "line 3 (patch 2): value 2 (column Magenta) is empty"},
        {head + "100;0;0;0; ;55;-37\n", "line 3 (patch 2): value 5 (column L) is empty"},
        {head + "100;0;0;0;55;-37;\n", "line 3 (patch 2) lacks column b"},
        // A value too many, inserted or at the end: the values would be read shifted (the
        // cyan solid as L* 0) or the last dropped.
        {head + "100;0;0;0;0;55;-37;-50\n", "line 3 (patch 2) holds 8 values, but the column "
                                             "line names 7 columns"},
        {head + "100;0;0;0;55;-37;-50;7\n", "line 3 (patch 2) holds 8 values"},
        {"% Name;L;a;b\nPatch 1;50;0;0\n", "line 2 (patch 1) holds 5 values"},
        // A column named twice: the later one used to win (the true L* lost), or a group
        // was dropped without notice (Cyan twice and no Magenta: no device values).
        {"% Cyan;Magenta;Yellow;Black;L;a;b;L\n0;0;0;0;95;0;-2;20\n",
         "line 1: the column line names column L twice (values 5 and 8)"},
        {"% HVT gammut file\n% Cyan;Cyan;Yellow;Black;L;a;b\n0;0;0;0;95;0;-2\n",
         "line 2: the column line names column Cyan twice (values 1 and 2)"},
        // A group named in part was dropped with its values (no device values, or no
        // measurements) while the other group read.
        {"% Cyan;Magenta;Yellow;L;a;b\n0;0;0;95;0;-2\n",
         "line 1: the column line names Cyan, Magenta, Yellow without Black"},
        {"% Cyan;Magenta;Yellow;Black;L;a\n0;0;0;0;95;0\n",
         "line 1: the column line names L, a without b"},
        {"%Cyan;Magenta;Yellow;Black;L;a;b\n2;3;4;5;6;7\n", "names Magenta, Yellow, Black "
                                                           "without Cyan"},
        // A second column line: the XYZ under it were read as Lab.
        {head + "% Cyan;Magenta;Yellow;Black;X;Y;Z\n0;0;0;100;30;20;10\n",
         "line 3: a second column line names other columns than the column line (line 1)"},
        {head + "% L;a;b;Cyan;Magenta;Yellow;Black\n95;0;-2;0;0;0;0\n", "line 3: a second"},
        {head + "100;0;0;0;55;-37;-50x\n", "column b: '-50x'"},
        {head + "END\n", "line 3 (patch 2), column Cyan: 'END'"},
        // Both device groups: the table reads as RGB, so CMYK values that say another
        // colour (black here) would be lost.
        {"% Cyan;Magenta;Yellow;Black;Red;Green;Blue;L;a;b\n"
         "0;0;0;0;255;255;255;95;0;-2\n100;0;0;50;0;255;255;30;-20;-30\n",
         "line 3: the columns Cyan, Magenta, Yellow, Black (100 0 0 50) and Red, Green, Blue "
         "(0 255 255)"},
        {"% Cyan;Magenta;Yellow;Black;Red;Green;Blue\n50;0;0;0;0;255;255\n",
         "and Red, Green, Blue"},
    };
    for (const auto& c : lines)
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { reader.ReadFromString(KvString(c.text.c_str())); }, &message), 19ul)
            << c.text;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n" << message;
    }
    // Under "% Device: RGB" Cyan, Magenta and Yellow are RGB from 255 to 0: a value past
    // 0..100 (beyond the gate's slack) is refused under the file's column and value, not
    // under the RGB value made of it.
    const std::string rgbHead =
        "% Device: RGB\n% Cyan;Magenta;Yellow;Black;L;a;b\n0;0;0;0;95;0;-2\n";
    for (const auto& rgbCase :
         {std::pair<const char*, const char*>{"100.5;0;0;0;55;-37;-50\n",
                                              "HVT patch 2, column Cyan: 100.5 is not within 0 to "
                                              "100, which the \"% Device: RGB\" line reads as RGB "
                                              "R from 255 to 0"},
          {"0;0;-0.5;0;55;-37;-50\n", "HVT patch 2, column Yellow: -0.5 is not within"}})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&]
                          { reader.ReadFromString(KvString((rgbHead + rgbCase.first).c_str())); },
                          &message),
                  10ul);
        EXPECT_NE(message.find(rgbCase.second), std::string::npos) << message;
    }
    reader.ReadFromString(KvString((rgbHead + "100.005;0;0;0;55;-37;-50\n").c_str()));
    EXPECT_EQ(device.GetType(), kRGB);
    // Red, Green and Blue columns past 0..255 are refused as well: the table written of
    // them ("% Device: RGB", 100 - R / 2.55) would not read back. Within the slack they
    // read, and write a table that reads back.
    for (const auto& rgbCase :
         {std::pair<const char*, const char*>{"% red;green;blue;L;a;b\n510;0;0;53,2;80,1;67,2\n",
                                              "HVT line 2 (patch 1), column Red: 510 is not "
                                              "within 0 to 255"},
          {"% Red;Green;Blue\n0;0;0\n0;-0.5;0\n", "line 3 (patch 2), column Green: -0.5"},
          {"% Red;Green;Blue;L;a;b\n0;0;255.02;50;0;0\n", "column Blue: 255.02 is not"}})
    {
        std::string message;
        EXPECT_EQ(ErrorOf([&] { reader.ReadFromString(KvString(rgbCase.first)); }, &message), 10ul)
            << rgbCase.first;
        EXPECT_NE(message.find(rgbCase.second), std::string::npos) << message;
    }
    reader.ReadFromString(KvString("% Red;Green;Blue;L;a;b\n255.009;-0.009;0;50;0;0\n"));
    KvMatrix device2, measured2;
    HVTFormatMatrixReader again(device2, measured2);
    again.ReadFromString(HVTFormatMatrixWriter(device, measured).Write2String());
    EXPECT_EQ(device2.GetType(), kRGB);
    EXPECT_NEAR(device2(0, 0), 255.0, 0.03);

    // Both device groups naming the same colours (CMY written with whole percents) read
    // as RGB.
    reader.ReadFromString(KvString("% Cyan;Magenta;Yellow;Black;Red;Green;Blue;L;a;b\n"
                                   "0;0;0;0;255;255;255;95;0;-2\n50;0;100;0;128;255;0;60;1;2\n"));
    EXPECT_EQ(device, Columns(kRGB, {{255, 255, 255}, {128, 255, 0}}));
    EXPECT_EQ(measured, Columns(kLab, {{95, 0, -2}, {60, 1, 2}}));

    // Names of a group in part where a complete group of another type fills the same
    // matrix (RGB beside C, M, Y; Lab beside X, Y), and the column line repeated as it
    // stands or with comments naming no group, read on.
    reader.ReadFromString(KvString("% Cyan;Magenta;Yellow;Red;Green;Blue;L;a;b;X;Y\n"
                                   "0;0;0;255;128;0;95;0;-2;1;2\n"
                                   "% Cyan;Magenta;Yellow;Red;Green;Blue;L;a;b;X;Y\n% a b a\n"
                                   "0;0;0;0;0;0;20;1;2;3;4\n"));
    EXPECT_EQ(device, Columns(kRGB, {{255, 128, 0}, {0, 0, 0}}));
    EXPECT_EQ(measured, Columns(kLab, {{95, 0, -2}, {20, 1, 2}}));

    // No column line: two empty matrices.
    reader.ReadFromString(KvString("1;2;3\n"));
    EXPECT_EQ(device.GetType(), 0ul);
    EXPECT_EQ(measured.Width(), 0);
}

TEST(KvHVTFormat, ColumnsAreReadByNameOrRefused)
{
    // A column of the column line is one the reader takes, a name or a colour difference
    // passed over, or refused naming it: a column of device values or measurements under
    // a name the reader does not know would be dropped with its values.
    const struct
    {
        const char* text;
        const char* refused; // null: read as CMYK 100 0 0 0, Lab 55 -37 -50
    } cases[] = {
        {"% Cyan;Magenta;Yellow;Black;L;a;b\n100;0;0;0;55;-37;-50\n", nullptr},
        {"% Name;Cyan;Magenta;Yellow;Black;L;a;b;dE\nA1;100;0;0;0;55;-37;-50;0.4\n", nullptr},
        {"% ID;Cyan;Magenta;Yellow;Black;L;a;b;dE2000\n1;100;0;0;0;55;-37;-50;0.4\n", nullptr},
        {"% C;M;Y;K;L;a;b\n100;0;0;0;55;-37;-50\n", "names the column \"C\" (column 1)"},
        {"% Cyan;Magenta;Yellow;Black;L;a;b;Density\n100;0;0;0;55;-37;-50;1.4\n",
         "names the column \"Density\" (column 8)"},
        {"% Cyan;Magenta;Yellow;Black;L;a;b;X2\n100;0;0;0;55;-37;-50;1\n",
         "names the column \"X2\" (column 8)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        KvMatrix device, measured;
        std::string message;
        const unsigned long error = ErrorOf([&] { Read(c.text, device, measured); }, &message);
        if (c.refused == nullptr)
        {
            ASSERT_EQ(error, 0ul) << message;
            EXPECT_EQ(device, Columns(kCMYK, {{100, 0, 0, 0}}));
            EXPECT_EQ(measured, Columns(kLab, {{55, -37, -50}}));
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    }
}

// A chart text is an HVT table whatever the order of a group's names: a column line
// "% C;M;Y;K;L;b;a" is refused as the table it is (naming the column), as the same line
// in the order L;a;b is, and not taken for a broken CGATS text.
TEST(KvHVTFormat, AColumnLineInAnyOrderIsATable)
{
    const struct
    {
        const char* text;
        const char* refused; // null: read as CMYK 100 0 0 0, Lab 55 -37 -50
    } cases[] = {
        {"% Cyan;Magenta;Yellow;Black;L;b;a\n100;0;0;0;55;-50;-37\n", nullptr},
        {"% b;a;L;Black;Yellow;Magenta;Cyan\n-50;-37;55;0;0;0;100\n", nullptr},
        {"% HVT gammut file\n% Version: 2\n\n% "
         "Magenta;Cyan;Yellow;Black;a;L;b\n0;100;0;0;-37;55;-50\n",
         nullptr},
        {"% C;M;Y;K;L;b;a\n100;0;0;0;55;-50;-37\n",
         "HVT line 1: the column line names the column \"C\""},
        {"% C;M;Y;K;L;a;b\n100;0;0;0;55;-37;-50\n",
         "HVT line 1: the column line names the column \"C\""},
        {"% Cyan;Magenta;Yellow;Black;b;a;L;Density\n100;0;0;0;-50;-37;55;1\n",
         "names the column \"Density\" (column 8)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(HVTFormatMatrixReader::IsHVTString(KvString(c.text)));
        KvColorChart chart;
        std::string message;
        const unsigned long error =
            ErrorOf([&] { chart.ReadFromString(KvString(c.text), 0); }, &message);
        if (c.refused == nullptr)
        {
            ASSERT_EQ(error, 0ul) << message;
            EXPECT_EQ(chart.GetMatrix(kCMYK), Columns(kCMYK, {{100, 0, 0, 0}}));
            EXPECT_EQ(chart.GetMatrix(kLab), Columns(kLab, {{55, -37, -50}}));
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    }
    // A line that names no whole group, or is no comment line, is no column line.
    for (const char* text : {"% a;b\n1;2\n", "L;b;a\n1;2;3\n", "% L b a\n1 2 3\n",
                             "CGATS.17\n% L;b\nBEGIN_DATA_FORMAT\n"})
        EXPECT_FALSE(HVTFormatMatrixReader::IsHVTString(KvString(text))) << text;
}

} // namespace file_KvHVTFormatTest
