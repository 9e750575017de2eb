// PSN patch files: device values in percent or as read, acquired Lab values, and the
// counts and tokens of malformed files.
#include <gtest/gtest.h>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPSNFormat.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvChartFormatSupport.h"

namespace file_KvPSNFormatTest
{

using namespace chartformat;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

const char* const kCmykFile = "numPatches 2\nPatchesColorspace 1129142603\n"
                              "Patches[0] p0 255 0 0 0\nPatches[1] p1\t0 255 0 0\r\n"
                              "numAcquiredPatches 2 50 -10 10 60,5 1 2\n";

unsigned long Read(const std::string& text, KvMatrix& device, KvMatrix& lab,
                   std::string* message = nullptr)
{
    PSNFormatMatrixReader reader(device, lab);
    return ErrorOf(
        [&] { reader.ReadFromString(KvString(text.c_str(), static_cast<long>(text.size()))); },
        message);
}
} // namespace

TEST(KvPSNFormat, DeviceValuesAndAcquiredLab)
{
    KvMatrix device, lab;
    ASSERT_EQ(Read(kCmykFile, device, lab), 0ul);
    EXPECT_EQ(device, Columns(kCMYK, {{100, 0, 0, 0}, {0, 100, 0, 0}}));
    EXPECT_EQ(lab, Columns(kLab, {{50, -10, 10}, {60.5, 1, 2}}));

    // RGB keeps 0..255; without acquired values the Lab matrix stays empty.
    ASSERT_EQ(Read("numPatches 1 PatchesColorspace 1380401696 Patches x 255 128 0", device, lab),
              0ul);
    EXPECT_EQ(device, Columns(KvSig("RGB "), {{255, 128, 0}}));
    EXPECT_EQ(lab.GetType(), 0ul);
    EXPECT_EQ(lab.Width(), 0);
    // Unknown tokens between the constructs are passed over.
    ASSERT_EQ(Read("header 7 numPatches 1 junk PatchesColorspace 1129142603 Patches a 51 0 0 0",
                   device, lab),
              0ul);
    EXPECT_EQ(device, Columns(kCMYK, {{20, 0, 0, 0}}));
    // The acquired values may come first; each set counts its own values.
    ASSERT_EQ(Read("PatchesColorspace 1129142603 numAcquiredPatches 2 50 -10 10 60 1 2 "
                   "numPatches 2 Patches a 255 0 0 0 Patches b 0 255 0 0",
                   device, lab),
              0ul);
    EXPECT_EQ(device, Columns(kCMYK, {{100, 0, 0, 0}, {0, 100, 0, 0}}));
    EXPECT_EQ(lab, Columns(kLab, {{50, -10, 10}, {60, 1, 2}}));

    // Through the chart; PSN files are not written.
    TempFile file(".psn");
    file.Write(kCmykFile);
    KvColorChart chart;
    chart.ReadFromFile(file.FileSpec());
    ASSERT_EQ(chart.GetMatrixCount(), 2);
    EXPECT_EQ(chart.GetMatrices()[0].GetType(), kCMYK);
    EXPECT_EQ(chart.GetMatrices()[1].GetType(), kLab);
    TempFile out(".psn");
    EXPECT_EQ(ErrorOf([&] { chart.WriteToFile(out.FileSpec()); }), 1ul);
}

// The colour type is a signature of four bytes: a number of 32 bits as written, or the
// file is refused quoting it (1129142603 is 'CMYK'; 'CMYK' plus or minus multiples of 2^32
// is no CMYK).
TEST(KvPSNFormat, ColourTypeIsAWholeNumberOf32Bits)
{
    const struct
    {
        const char* type;
        unsigned long code;
        const char* said;
    } cases[] = {
        {"1129142603", 0, ""},
        {"+1129142603", 0, ""},
        {"5424109899", 19, "'5424109899' is no colour type signature (0 to 4294967295)"},
        {"22604012299", 19, "'22604012299' is no colour type signature"},
        {"-3165824693", 19, "'-3165824693' is no colour type signature"},
        {"4294967296", 19, "'4294967296' is no colour type signature"},
        {"-1", 19, "'-1' is no colour type signature"},
        {"99999999999", 19, "'99999999999' is no colour type signature"},
        {"0099999", 19, "PatchesColorspace 0099999 names no colour type"},
        {"1281450528", 10, "PatchesColorspace 1281450528 is the colour type 'Lab'"},
    };
    for (const auto& c : cases)
    {
        KvMatrix device, lab;
        std::string message;
        const std::string text =
            std::string("numPatches 1 PatchesColorspace ") + c.type + " Patches x 255 0 0 0";
        EXPECT_EQ(Read(text, device, lab, &message), c.code) << c.type << ": " << message;
        EXPECT_NE(message.find(c.said), std::string::npos) << c.type << ": " << message;
        if (c.code == 0) EXPECT_EQ(device, Columns(kCMYK, {{100, 0, 0, 0}})) << c.type;
    }
}

TEST(KvPSNFormat, MalformedFiles)
{
    KvMatrix device, lab;
    const struct
    {
        const char* text;
        unsigned long code;
    } cases[] = {
        {"PatchesColorspace 1129142603 Patches x 1 2 3 4", 19},         // no numPatches
        {"numPatches 1 Patches x 1 2 3 4", 19},                         // no colour type
        {"numPatches 1 PatchesColorspace 12345 Patches x 1 2 3 4", 19}, // a type without channels
        {"numAcquiredPatches 1 50 0 0", 19},                            // Lab before the type
        {"numPatches -2 PatchesColorspace 1129142603", 19},             // negative count
        {"numAcquiredPatches -1", 19},
        {"numPatches 1 PatchesColorspace 1129142603 Patches x 1 2 3 4 Patches y 5 6 7 8", 7},
        {"numPatches 1 PatchesColorspace 1129142603 Patches x 1 1e999 3 4", 19},
        {"PatchesColorspace 1129142603 numAcquiredPatches 1 50 0 -1e999", 19},
        // A second block of acquired values overruns the first.
        {"PatchesColorspace 1129142603 numAcquiredPatches 1 50 0 0 numAcquiredPatches 1 50 0 0", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.text, device, lab), c.code) << c.text;

    // Counts far beyond what the text can hold are refused before anything is made.
    std::string huge = "numPatches 2147483648 PatchesColorspace 1129142603 Patches x 1 2 3 4";
    huge.resize(100, ' ');
    EXPECT_EQ(Read(huge, device, lab), 19ul);
    EXPECT_EQ(device.Width(), 0);
    EXPECT_EQ(Read("numPatches 2000 PatchesColorspace 1129142603 Patches x 1 2 3 4", device, lab),
              19ul);
    EXPECT_EQ(Read("PatchesColorspace 1129142603 numAcquiredPatches 1000000 1 2 3", device, lab),
              19ul);
    // Many channels a patch ('mcA0', 360 inks): the size of the matrix is checked, too.
    EXPECT_EQ(Read("numPatches 8 PatchesColorspace 1835221296 Patches x 1 2", device, lab), 19ul);
    // A count of 0 acquired patches announces no values.
    ASSERT_EQ(
        Read("PatchesColorspace 1129142603 numAcquiredPatches 0 numPatches 1 Patches x 0 0 0 255",
             device, lab),
        0ul);
    EXPECT_EQ(device, Columns(kCMYK, {{0, 0, 0, 100}}));
    EXPECT_EQ(lab.Width(), 0);

    // A value past a patch's channels on its line was passed over, every patch read short
    // (a fifth value under CMYK); a number on a line of its own is no patch's and passes.
    {
        std::string message;
        EXPECT_EQ(Read("numPatches 2\nPatchesColorspace 1129142603\nPatches p0 0 0 0 0\n"
                       "Patches p1 0 0 0 0 50\nnumAcquiredPatches 2 95 0 -2 10 0 0\n",
                       device, lab, &message),
                  19ul);
        EXPECT_NE(message.find("line 4: '50' follows the 4 values of device patch 2 ('CMYK' has "
                               "4 channels)"),
                  std::string::npos)
            << message;
        ASSERT_EQ(
            Read("numPatches 1 PatchesColorspace 1129142603 Patches a 51 0 0 0\n7\n", device, lab),
            0ul);
        EXPECT_EQ(device, Columns(kCMYK, {{20, 0, 0, 0}}));
    }

    // A second colour type read the patches with another count of values and dropped the
    // rest (CMYK, then RGB: the K of every patch was lost); the same type twice is no
    // clearer. Refused naming the line of the second.
    for (const char* second : {"1380401696", "1129142603"})
    {
        std::string message;
        const std::string text = std::string("numPatches 1\nPatchesColorspace 1129142603\n"
                                             "PatchesColorspace ") +
                                 second + "\nPatches p1 0 0 0 255\nnumAcquiredPatches 1 50 0 0\n";
        EXPECT_EQ(Read(text, device, lab, &message), 19ul) << second;
        EXPECT_NE(message.find("line 3: PatchesColorspace is given twice"), std::string::npos)
            << message;
    }
}

// Counts that the file does not keep, words where numbers belong and a colour type that
// is no device type: each is refused with the set, the patch and the field, where a
// padded 0 would read as paper (device) or black (Lab) and pass every later check.
TEST(KvPSNFormat, PatchesACountAnnouncesAreGivenInFull)
{
    const std::string cmyk = "PatchesColorspace 1129142603 ";
    const std::string four = "numPatches 4 " + cmyk +
                             "Patches p1 0 0 0 0 Patches p2 255 0 0 0 "
                             "Patches p3 0 255 0 0 Patches p4 0 0 255 0 ";
    const std::string two = "numPatches 2 " + cmyk + "Patches p1 0 0 0 0 Patches p2 255 0 0 0 ";
    const struct
    {
        std::string text;
        unsigned long code;
        const char* message;
    } cases[] = {
        // Fewer acquired values than announced: patches 3 and 4 would measure black.
        {four + "numAcquiredPatches 4 95 0 -2 55 -37 -50", 19, "patch 3, field LAB_L"},
        {two + "numAcquiredPatches 2 95 0 -2 55 -37", 19, "patch 2, field LAB_B"},
        // Fewer device patches than announced: patches 3 and 4 would be paper.
        {"numPatches 4 " + cmyk + "Patches p1 0 0 0 0 Patches p2 255 0 0 0 " +
             "numAcquiredPatches 4 95 0 -2 55 -37 -50 48 74 -3 89 -5 93",
         19, "patch 3 has none"},
        {"numPatches 2 " + cmyk + "numAcquiredPatches 2 95 0 -2 55 -37 -50", 19,
         "patch 1 has none"},
        {"numPatches 1 " + cmyk + "Patches p1 255 0", 19, "patch 1, field CMYK_Y"},
        // A block cut short runs into the next one.
        {"numPatches 2 " + cmyk + "Patches p1 255 0 0 Patches p2 0 0 0 0", 19,
         "patch 1, field CMYK_K: 'Patches'"},
        // The two counts disagree: the acquired values of patches 3 and 4 have no patch.
        {two + "numAcquiredPatches 4 95 0 -2 55 -37 -50 48 74 -3 89 -5 93", 19,
         "numPatches announces 2 patches and numAcquiredPatches 4"},
        {"numPatches 1 " + cmyk + "Patches p1 0 0 0 0 numPatches 2", 19,
         "numPatches changes from 1 to 2"},
        // Words where numbers belong.
        {"numPatches 1 " + cmyk + "Patches x 255 abc 0 51", 19, "patch 1, field CMYK_M: 'abc'"},
        {"numPatches 1 " + cmyk + "Patches x 255 nan 0 51", 19, "field CMYK_M: 'nan'"},
        {two + "numAcquiredPatches 2 95 0 -2 55 minus -50", 19, "patch 2, field LAB_A"},
        {"numPatches four " + cmyk, 19, "numPatches: 'four'"},
        {"PatchesColorspace 1129142603x numPatches 1 Patches p 0 0 0 0", 19,
         "PatchesColorspace: '1129142603x'"},
        // A CIE colour type would turn the device values into a second measured set.
        {"numPatches 2 PatchesColorspace 1281450528 Patches p1 95 0 0 Patches p2 50 0 0 "
         "numAcquiredPatches 2 95 0 -2 55 -37 -50",
         10, "PSN device set: PatchesColorspace 1281450528 is the colour type 'Lab'"},
        // A type of no channels after both the count and the type: no device type, or no
        // type at all ('kelf'), not a misplaced block.
        {"numPatches 1 PatchesColorspace 1801809014 Patches p1 6500", 10,
         "PatchesColorspace 1801809014 is the colour type 'Kelvin', which is no device type"},
        {"numPatches 1 PatchesColorspace 1801808998 Patches p1 6500", 19,
         "PSN PatchesColorspace 1801808998 names no colour type"},
        // Without a patch block the type was never looked at: the file read with its Lab
        // values alone, the device set dropped without a word.
        {"numPatches 2 PatchesColorspace 4294967295 numAcquiredPatches 2 50 0 0 60 10 10", 19,
         "PSN PatchesColorspace 4294967295 names no colour type"},
        {"numPatches 2\nPatchesColorspace 1178812492\nnumAcquiredPatches 2 50 0 0 60 10 10", 19,
         "PSN PatchesColorspace 1178812492 names no colour type (line 2)"},
    };
    for (const auto& c : cases)
    {
        KvMatrix device, lab;
        std::string message;
        EXPECT_EQ(Read(c.text, device, lab, &message), c.code) << c.text;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n" << message;
    }

    // The same through the chart: the file is refused, nothing is read.
    TempFile file(".psn");
    file.Write(four + "numAcquiredPatches 4 95 0 -2 55 -37 -50\n");
    KvColorChart chart;
    EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }), 19ul);
    EXPECT_EQ(chart.GetMatrixCount(), 0);
}

} // namespace file_KvPSNFormatTest
