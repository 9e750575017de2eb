// Photoshop swatch files: the colour records, the two sections of a file, names, and
// files that are cut short or too large for the format.
#include <gtest/gtest.h>

#include "engine/KvColor/Charts/KvChartFormatSupport.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvSwatchFile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvSwatchFileTest
{

using namespace chartformat;
using Record = KvPhotoShopImageResource::DisplayInfo;

namespace
{
KvVector Decode(int space, int w, int x, int y, int z)
{
    Record r{static_cast<unsigned short>(space), static_cast<unsigned short>(w),
             static_cast<unsigned short>(x), static_cast<unsigned short>(y),
             static_cast<unsigned short>(z)};
    return KvPhotoShopImageResource::GetDisplayInfoColor(r);
}

Record Encode(const KvVector& colour)
{
    Record r{99, 1, 1, 1, 1};
    KvPhotoShopImageResource::SetDisplayInfoColor(r, colour);
    return r;
}

std::string UTF16Name(const char* name)
{
    std::string s;
    const std::string n(name);
    const unsigned count = static_cast<unsigned>(n.size() + 1);
    s += std::string(1, 0) + std::string(1, 0) + static_cast<char>(count >> 8) +
         static_cast<char>(count & 0xFF);
    for (char c : n)
        s += std::string(1, 0) + c;
    return s + std::string(2, 0);
}
} // namespace

TEST(KvSwatchFile, RecordsDecodePerColourSpace)
{
    const struct
    {
        int space, w, x, y, z;
        unsigned long type;
        std::vector<double> values;
    } cases[] = {
        {0, 65535, 0, 0, 0, KvSig("RGB "), {255, 0, 0}},
        {0, 32768, 65535, 1, 9, KvSig("RGB "), {127.50195, 255, 0.0038911}},
        {2, 0, 65535, 65535, 65535, KvSig("CMYK"), {100, 0, 0, 0}},
        {2, 32768, 65535, 0, 16384, KvSig("CMYK"), {49.99924, 0, 100, 74.99962}},
        {7, 5000, 0x10000 - 1000, 1000, 0, KvSig("Lab "), {50, -10, 10}},
        {7, 10000, 0x8000, 0x7FFF, 0, KvSig("Lab "), {100, -327.68, 327.67}},
        {8, 5000, 0, 0, 0, KvSig("GRAY"), {50}},
        {1, 65535, 32768, 0, 0, KvSig("HSV "), {360, 50.00076, 0}},
    };
    for (const auto& c : cases)
    {
        const KvVector v = Decode(c.space, c.w, c.x, c.y, c.z);
        ASSERT_EQ(v.GetType(), c.type) << c.space;
        ASSERT_EQ(v.GetDim(), static_cast<int>(c.values.size()));
        for (int i = 0; i < v.GetDim(); ++i)
            EXPECT_NEAR(v[i], c.values[i], 1e-4) << c.space << " channel " << i;
    }
    // Colour spaces outside the table give no colour.
    for (int space : {3, 4, 6, 9, 65535})
        EXPECT_EQ(Decode(space, 1, 2, 3, 4).GetType(), 0ul) << space;
}

TEST(KvSwatchFile, ColoursEncodePerType)
{
    // RGB 127.5 is 32767.5 codes, rounded up; CMYK inverted; Lab and gray x 100
    // truncated towards zero; every other type goes as CMYK.
    Record r = Encode(KvVector(3, KvSig("RGB "), 127.5, 255.0, -3.0));
    EXPECT_EQ(r.colorSpace, 0);
    EXPECT_EQ(r.w, 32768);
    EXPECT_EQ(r.x, 65535);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.z, 0);
    KvVector cmyk(4, KvSig("CMYK"), 100.0, 0.0, 25.0, 50.0);
    r = Encode(cmyk);
    EXPECT_EQ(r.colorSpace, 2);
    EXPECT_EQ(r.w, 0);
    EXPECT_EQ(r.x, 65535);
    EXPECT_EQ(r.y, 49151); // 75 % of 65535 = 49151.25
    EXPECT_EQ(r.z, 32768);
    r = Encode(KvVector(3, KvSig("Lab "), 50.129, -10.999, 10.0));
    EXPECT_EQ(r.colorSpace, 7);
    EXPECT_EQ(r.w, 5012);
    EXPECT_EQ(static_cast<short>(r.x), -1099);
    EXPECT_EQ(r.y, 1000);
    EXPECT_EQ(r.z, 0);
    // Values beyond the words are held at their ends, never wrapped.
    r = Encode(KvVector(3, KvSig("Lab "), 700.0, -400.0, 400.0));
    EXPECT_EQ(r.w, 65535);
    EXPECT_EQ(static_cast<short>(r.x), -32768);
    EXPECT_EQ(r.y, 32767);
    r = Encode(KvVector(3, KvSig("Lab "), -5.0, 400.0, -400.0));
    EXPECT_EQ(r.w, 0);
    EXPECT_EQ(r.x, 32767);
    EXPECT_EQ(static_cast<short>(r.y), -32768);
    r = Encode(KvVector(1, KvSig("GRAY"), 33.339));
    EXPECT_EQ(r.colorSpace, 8);
    EXPECT_EQ(r.w, 3333);
    r = Encode(KvVector(3, KvSig("HSV "), 180.0, 100.0, 0.0));
    EXPECT_EQ(r.colorSpace, 1);
    EXPECT_EQ(r.w, 32768);
    EXPECT_EQ(r.x, 65535);
    r = Encode(KvVector(3, KvSig("CMY "), 0.0, 0.0, 0.0));
    EXPECT_EQ(r.colorSpace, 2);
    EXPECT_EQ(r.w, 65535); // paper white: no ink
    // Round trip through the record.
    const KvVector back = KvPhotoShopImageResource::GetDisplayInfoColor(Encode(cmyk));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(back[i], cmyk[i], 100.0 / 65535) << i;
}

TEST(KvSwatchFile, ReadsSectionsAndNames)
{
    // Version 1: three RGB colours, no names.
    TempFile v1(".aco");
    v1.Write(Words({1, 3, 0, 65535, 0, 0, 0, 0, 0, 65535, 0, 0, 0, 0, 0, 65535, 0}));
    KvColorChart chart;
    chart.ReadFromFile(v1.FileSpec());
    KvMatrix rgb = chart.GetMatrix(KvSig("RGB "));
    ASSERT_EQ(rgb.Width(), 3);
    EXPECT_EQ(rgb, Columns(KvSig("RGB "), {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
    EXPECT_EQ(chart.GetDB().GetDB(KvString("SAMPLE_NAME")), nullptr);

    // Version 1 then version 2 of the same colours: one matrix, the names of the
    // second section.
    TempFile both(".aco");
    const std::string lab1 = Words({7, 5000, 0x10000 - 1000, 1000, 0});
    const std::string rgb1 = Words({0, 65535, 0, 0, 0});
    const std::string lab2 = Words({7, 2500, 0, 0, 0});
    both.Write(Words({1, 2}) + lab1 + lab2 + Words({2, 2}) + lab1 + UTF16Name("Deep") + lab2 +
               UTF16Name("Grey"));
    chart.ReadFromFile(both.FileSpec());
    ASSERT_EQ(chart.GetMatrixCount(), 1);
    EXPECT_EQ(chart.GetMatrix(0), Columns(KvSig("Lab "), {{50, -10, 10}, {25, 0, 0}}));
    EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleName, 0, "-")), "Deep");
    EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleName, 1, "-")), "Grey");
    EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleName, 2, "-")), "-");

    // A section that mixes Lab with a swatch of another type it cannot pair would drop
    // that swatch: refused naming it, the chart as it was.
    TempFile mixed(".aco");
    mixed.Write(Words({1, 3}) + lab1 + rgb1 + lab2 + Words({2, 3}) + lab1 + UTF16Name("Deep") +
                rgb1 + UTF16Name("Red") + lab2 + UTF16Name("Grey"));
    std::string message;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(mixed.FileSpec()); }, &message), 19ul);
    EXPECT_NE(message.find("swatch 2 \"Red\" (RGB) would be left out beside the 2 Lab"),
              std::string::npos)
        << message;
    EXPECT_EQ(chart.GetMatrix(0).Width(), 2);

    // A section of unknown colour spaces gives no matrix and no error. A file that starts
    // with another version word was read as empty and reported as missing data later,
    // naming no version: refused naming it, the chart as it was.
    TempFile unknown(".aco");
    unknown.Write(Words({1, 1, 5, 1, 2, 3, 4}));
    chart.ReadFromFile(unknown.FileSpec());
    EXPECT_EQ(chart.GetMatrixCount(), 0);
    chart = KvColorChart(Columns(KvSig("CMYK"), {{1, 2, 3, 4}}), KvMatrix(), nullptr);
    unknown.Write(Words({3, 1, 0, 65535, 0, 0, 0}));
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(unknown.FileSpec()); }, &message), 19ul);
    EXPECT_NE(message.find(": version 3, where swatch files of version 1 or 2 are read"),
              std::string::npos)
        << message;
    EXPECT_EQ(chart.GetMatrix(0), Columns(KvSig("CMYK"), {{1, 2, 3, 4}}));
}

TEST(KvSwatchFile, AChartWrittenWithAllItsMatricesReadsBackWhole)
{
    // Device values and measurements written into one section, device patch i and
    // measured patch i under one name, read back as the chart they came from: the device
    // values within the 16-bit coding, the measurements within the hundredths of the Lab
    // records (XYZ and spectra go as Lab).
    KvMatrix refl(36, 2, KvSig("refl"));
    refl.Fill(0.5);
    for (int r = 0; r < 36; ++r)
        refl(r, 1) = 0.05 + 0.02 * r;
    const struct
    {
        KvMatrix device, measured;
        bool named;
    } cases[] = {
        {Columns(KvSig("CMYK"), {{0, 0, 0, 0}, {100, 0, 0, 0}, {12.5, 40, 77.7, 3.3}}),
         Columns(KvSig("Lab "), {{95.12, -0.5, 2.25}, {55, -37, -50}, {48.3, 20.7, -12.1}}), true},
        {Columns(KvSig("CMYK"), {{0, 0, 0, 0}, {0, 0, 0, 100}}),
         Columns(KvSig("XYZ "), {{86.1, 89.3, 71.2}, {1.2, 1.3, 1.1}}), false},
        {Columns(KvSig("RGB "), {{255, 255, 255}, {10, 128, 200}}), refl, true},
    };
    TempFile file(".aco");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(KvColorType::GetName(c.measured.GetType()).c_str());
        KvColorChart chart(c.device, c.measured, nullptr);
        if (c.named)
            for (int i = 0; i < c.device.Width(); ++i)
                chart.SetIndexedInfo(KvColorChart::kSampleName, i, KvString::printf("P%d", 9 - i));
        chart.WriteToACOFile(file.FileSpec(), 0, true);
        KvColorChart back;
        back.ReadFromFile(file.FileSpec());
        ASSERT_EQ(back.GetMatrixCount(), 2);
        const KvMatrix device = back.GetMatrix(KvSig("DCS "));
        const KvMatrix lab = back.GetMatrix(KvSig("Lab "));
        ASSERT_EQ(device.GetType(), c.device.GetType());
        ASSERT_EQ(device.Width(), c.device.Width());
        ASSERT_EQ(lab.Width(), c.device.Width());
        const KvMatrix expected = KvColorConversionMatrix(KvSig("Lab "), c.measured);
        for (int i = 0; i < device.Width(); ++i)
        {
            for (int r = 0; r < device.Height(); ++r)
            {
                const double range = c.device.GetType() == KvSig("CMYK") ? 100.0 : 255.0;
                EXPECT_NEAR(device(r, i), c.device(r, i), range / 65535 / 2 + 1e-9) << i;
            }
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(lab(r, i), expected(r, i), 0.01 + 1e-9) << i;
            EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleName, i, "-")),
                      c.named ? Str(KvString::printf("P%d", 9 - i)) : Str(KvString::printf("COLOR_%d", i)));
        }
    }
}

TEST(KvSwatchFile, OnlyAnExactPairingOfNamesGivesDeviceValues)
{
    // Lab colours and colours of one other type pair by name only when the counts agree,
    // names are unique within each type and every Lab name has its partner; the device
    // matrix then follows the order of the Lab colours. Any other mix would drop the
    // swatches not paired: refused, naming the first of them.
    auto lab = [](int l, const char* name) { return Words({7, l * 100, 0, 0, 0}) + UTF16Name(name); };
    auto cmyk = [](int k, const char* name)
    { return Words({2, 65535, 65535, 65535, 65535 - k * 65535 / 100}) + UTF16Name(name); };
    auto rgb = [](int g, const char* name) { return Words({0, 0, g * 257, 0, 0}) + UTF16Name(name); };
    const struct
    {
        const char* what;
        std::string file;
        std::vector<double> device; // K (or G) per Lab patch; empty: refused
        int labs;                   // Lab patches read, or the swatch the refusal names first
    } cases[] = {
        {"paired, in another order",
         Words({2, 4}) + lab(90, "B") + lab(20, "A") + cmyk(100, "A") + cmyk(0, "B"),
         {0, 100},
         2},
        {"unequal counts",
         Words({2, 7}) + lab(90, "A") + lab(20, "B") + rgb(1, "A") + rgb(2, "B") + rgb(3, "C") +
             rgb(4, "D") + rgb(5, "E"),
         {},
         3},
        {"duplicate names",
         Words({2, 4}) + lab(90, "A") + lab(20, "A") + cmyk(100, "A") + cmyk(0, "B"),
         {},
         3},
        {"duplicate device names",
         Words({2, 4}) + lab(90, "A") + lab(20, "B") + cmyk(100, "A") + cmyk(0, "A"),
         {},
         3},
        {"a name without its partner",
         Words({2, 4}) + lab(90, "A") + lab(20, "C") + cmyk(100, "A") + cmyk(0, "B"),
         {},
         3},
        {"two device types",
         Words({2, 4}) + lab(90, "A") + lab(20, "B") + cmyk(100, "A") + rgb(7, "B"),
         {},
         3},
        {"a colour space of no type",
         Words({2, 3}) + lab(90, "A") + cmyk(0, "A") + Words({5, 1, 2, 3, 4}) + UTF16Name("A"),
         {},
         2},
        {"version 1 only",
         Words({1, 4, 7, 9000, 0, 0, 0, 2, 0, 0, 0, 0, 7, 2000, 0, 0, 0, 2, 0, 0, 0, 0}),
         {},
         2},
        {"paired in version 2 after version 1",
         Words({1, 2, 7, 9000, 0, 0, 0, 2, 65535, 65535, 65535, 65535}) + Words({2, 2}) +
             lab(90, "W") + cmyk(0, "W"),
         {0},
         1},
        {"colour-book swatches beside Lab",
         Words({2, 3}) + lab(90, "A") + Words({3, 12, 0, 0, 0}) + UTF16Name("C0") +
             Words({3, 13, 0, 0, 0}) + UTF16Name("C1"),
         {},
         2},
    };
    TempFile file(".aco");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        file.Write(c.file);
        KvColorChart chart;
        if (c.device.empty())
        {
            std::string message;
            EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), 19ul);
            EXPECT_NE(message.find(KvString::printf("swatch %d ", c.labs).c_str()),
                      std::string::npos)
                << message;
            EXPECT_EQ(chart.GetMatrixCount(), 0);
            continue;
        }
        chart.ReadFromFile(file.FileSpec());
        EXPECT_EQ(chart.GetMatrix(KvSig("Lab ")).Width(), c.labs);
        EXPECT_EQ(chart.GetMatrixCount(), 2);
        const KvMatrix device = chart.GetMatrix(KvSig("DCS "));
        ASSERT_EQ(device.GetType(), KvSig("CMYK"));
        ASSERT_EQ(device.Width(), static_cast<int>(c.device.size()));
        for (int i = 0; i < device.Width(); ++i)
            EXPECT_NEAR(device(3, i), c.device[i], 1e-3) << i;
    }
}

TEST(KvSwatchFile, TruncatedFilesAreRefused)
{
    const std::string whole = Words({2, 2, 0, 65535, 0, 0, 0}) + UTF16Name("Red") +
                              Words({0, 0, 65535, 0, 0}) + UTF16Name("Green");
    KvColorChart chart(Columns(KvSig("CMYK"), {{1, 2, 3, 4}}), KvMatrix(), nullptr);
    TempFile file(".aco");
    // Cut inside the count, a record, a name's count and a name's units; then a name count
    // far beyond the file. Each refusal names the file, the section and the swatch.
    const struct
    {
        std::string bytes;
        const char* named;
    } cases[] = {
        {whole.substr(0, 3), "the version 2 section ends before its swatch count"},
        {whole.substr(0, 9), "ends inside the colour of swatch 1 of the 2 it counts"},
        {whole.substr(0, 14), "ends inside the name of swatch 1 of the 2 it counts"},
        {whole.substr(0, 20), "ends inside the name of swatch 1 of the 2 it counts"},
        {whole.substr(0, whole.size() - 1), "ends inside the name of swatch 2 of the 2"},
        {Words({2, 1, 0, 1, 2, 3, 4, 0x7FFF, 0xFFFF}), "ends inside the name of swatch 1 of the 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.named);
        file.Write(c.bytes);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), 19ul);
        EXPECT_NE(
            message.find(std::string("Swatch file ") + file.FileSpec().GetName().c_str() + ": "),
            std::string::npos)
            << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(chart.GetMatrix(0), Columns(KvSig("CMYK"), {{1, 2, 3, 4}}));
    }
    file.Write(whole);
    chart.ReadFromFile(file.FileSpec());
    EXPECT_EQ(chart.GetMatrix(0).Width(), 2);
}

// The version 2 section repeats the swatches of the version 1 section with their names: two
// sections of another count or other colours are a damaged or spliced file, refused naming
// both rather than read from the second.
TEST(KvSwatchFile, SectionsThatDisagreeAreRefused)
{
    const std::string lab1 = Words({7, 1000, 0, 0, 0});
    const std::string lab2 = Words({7, 2500, 0, 0, 0});
    const std::string lab3 = Words({7, 3000, 0, 0, 0});
    const std::string rgb = Words({0, 65535, 0, 0, 0});
    const struct
    {
        std::string bytes;
        const char* named; // null: read, Lab L 10 and 25
    } cases[] = {
        {Words({1, 2}) + lab1 + lab2 + Words({2, 2}) + lab1 + UTF16Name("A") + lab2 +
             UTF16Name("B"),
         nullptr},
        {Words({1, 2}) + lab1 + lab2 + Words({2, 3}) + lab1 + UTF16Name("A") + lab2 +
             UTF16Name("B") + lab3 + UTF16Name("C"),
         "the version 1 section holds 2 swatches, the version 2 section 3"},
        {Words({1, 2}) + lab1 + lab2 + Words({2, 2}) + lab1 + UTF16Name("A") + lab3 +
             UTF16Name("B"),
         "swatch 2 is Lab 25 0 0 in the version 1 section but Lab 30 0 0 in the version 2"},
        {Words({1, 2}) + lab1 + rgb + Words({2, 2}) + lab1 + UTF16Name("A") + lab2 + UTF16Name("B"),
         "swatch 2 is RGB 255 0 0 in the version 1 section but Lab 25 0 0 in the version 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.named != nullptr ? c.named : "agreeing");
        TempFile file(".aco");
        file.Write(c.bytes);
        KvColorChart chart(Columns(KvSig("CMYK"), {{1, 2, 3, 4}}), KvMatrix(), nullptr);
        std::string message;
        const unsigned long error = ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message);
        if (c.named == nullptr)
        {
            ASSERT_EQ(error, 0ul) << message;
            EXPECT_EQ(chart.GetMatrix(0), Columns(KvSig("Lab "), {{10, 0, 0}, {25, 0, 0}}));
            continue;
        }
        EXPECT_EQ(error, 19ul);
        EXPECT_NE(message.find(std::string("Swatch file ") + file.FileSpec().GetName().c_str()),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(chart.GetMatrix(0), Columns(KvSig("CMYK"), {{1, 2, 3, 4}}));
    }
}

TEST(KvSwatchFile, WritesAVersion1AndAVersion2Section)
{
    KvColorChart chart(KvMatrix(), Columns(KvSig("Lab "), {{50, -10, 10}, {75.5, 20.25, -30}}),
                       nullptr);
    TempFile file(".aco");
    chart.WriteToFile(file.FileSpec());
    const std::string rec0 = Words({7, 5000, 0x10000 - 1000, 1000, 0});
    const std::string rec1 = Words({7, 7550, 2025, 0x10000 - 3000, 0});
    EXPECT_EQ(file.Read(), Words({1, 2}) + rec0 + rec1 + Words({2, 2}) + rec0 +
                               UTF16Name("COLOR_0") + rec1 + UTF16Name("COLOR_1"));
    KvColorChart back;
    back.ReadFromFile(file.FileSpec());
    EXPECT_EQ(back.GetMatrix(0), chart.GetMatrix(0));
    EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleName, 1, "")), "COLOR_1");

    // Quoted names lose their quotes; reflectance goes as Lab records.
    KvMatrix refl(36, 1, KvSig("refl"));
    refl.Fill(0.5);
    KvColorChart spectral(KvMatrix(), refl, nullptr);
    spectral.SetIndexedInfo(KvColorChart::kSampleName, 0, "\"Mid \\\"grey\\\"\"");
    spectral.WriteToFile(file.FileSpec());
    const std::string bytes = file.Read();
    EXPECT_EQ(WordAt(bytes, 4), 7);
    back.ReadFromFile(file.FileSpec());
    EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleName, 0, "")), "Mid \"grey\"");
    EXPECT_NEAR(back.GetMatrix(KvSig("Lab "))(0, 0), 76.07, 0.01); // Y 0.5 -> L* 76.07
}

TEST(KvSwatchFile, AllMatricesAndTheWordCount)
{
    // XYZ as Lab records and CMYK as CMYK records; both sections count all colours.
    KvColorChart chart(Columns(KvSig("CMYK"), {{100, 0, 0, 0}, {0, 0, 0, 100}}),
                       Columns(KvSig("XYZ "), {{96.42, 100, 82.49}, {0, 0, 0}}), nullptr);
    TempFile file(".aco");
    chart.WriteToACOFile(file.FileSpec(), 0, true);
    const std::string bytes = file.Read();
    EXPECT_EQ(WordAt(bytes, 2), 4);
    EXPECT_EQ(WordAt(bytes, 4), 2);  // first colour: CMYK
    EXPECT_EQ(WordAt(bytes, 24), 7); // third: Lab (of XYZ)
    EXPECT_EQ(WordAt(bytes, 26), 10000);
    EXPECT_EQ(WordAt(bytes, 44), 2); // the second section
    EXPECT_EQ(WordAt(bytes, 46), 4);

    // 65536 colours do not fit into the count: refused, the old file kept.
    KvColorChart many(KvMatrix(), KvMatrix(3, 65536, KvSig("Lab ")), nullptr);
    EXPECT_EQ(ErrorOf([&] { many.WriteToFile(file.FileSpec()); }), 3ul);
    EXPECT_EQ(file.Read(), bytes);
    KvColorChart most(KvMatrix(), KvMatrix(3, 65535, KvSig("Lab ")), nullptr);
    most.WriteToFile(file.FileSpec());
    EXPECT_EQ(WordAt(file.Read(), 2), 65535);
}

} // namespace file_KvSwatchFileTest
