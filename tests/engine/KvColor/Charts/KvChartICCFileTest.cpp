// Charts in ICC profiles: named-colour profiles written and read (lcms2 as referee),
// the reference profile of a 'psid' tag, the creator setting, and the profiling data of
// device profiles.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvSmartPtr.h"
#include "KvCxFSamples.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvChartFormatSupport.h"

namespace file_KvChartICCFileTest
{

using namespace chartformat;

namespace
{

// Two patches, one a column, with device values, Lab and names. The tests use it as data to write
// and also as the earlier content of a chart whose read is expected to fail.
KvColorChart NamedChart()
{
    KvColorChart chart(Columns(KvSig("CMYK"), {{100, 0, 0, 0}, {0, 60, 20, 10}}),
                       Columns(KvSig("Lab "), {{55, -37, -50}, {50, 60, 10}}), nullptr);
    chart.SetIndexedInfo(KvColorChart::kSampleName, 0, "Cyan");
    chart.SetIndexedInfo(KvColorChart::kSampleName, 1, "Rose");
    return chart;
}

// Bytes 80 to 83 of an ICC header hold the creator, high byte first, so "ab" and two spaces give
// 0x61622020. The string must hold at least 84 bytes.
unsigned long CreatorOf(const std::string& bytes)
{
    unsigned long sig = 0;
    for (int i = 80; i < 84; ++i)
        sig = (sig << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return sig;
}

// Restores a global setting at the end of a test.
class SettingGuard
{
public:
    // The value is taken here, so the guard must be built before the test changes the setting.
    explicit SettingGuard(const char* key)
        : fKey(key), fValue(KvGlobalData::GetString(KvString(key)))
    {
    }
    // Runs also when an ASSERT leaves the test early, so the setting, which is global, does not
    // leak into later tests.
    ~SettingGuard() { KvGlobalData::SetString(fKey, fValue); }

private:
    KvString fKey;
    KvString fValue;
};

// One table with device values and Lab side by side, two patches. The first has L* 55, by which a
// later test tells this data from the CxF sample, and ORIGINATOR serves to check that header
// keywords reach the chart.
std::string CmykLabText()
{
    return "CGATS.17\nORIGINATOR \"test\"\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n"
           "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
           "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 100 0 0 0 55 -37 -50\n2 0 0 0 0 95 0 -2\n"
           "END_DATA\n";
}

} // namespace

TEST(KvChartICCFile, NamedColourProfileReadsBackAndInLcms)
{
    SettingGuard creator("ProfileCreator");
    KvGlobalData::SetString(KvString("ProfileCreator"), KvString("ab"));
    const KvColorChart chart = NamedChart();
    TempFile file(".icc");
    chart.WriteToFile(file.FileSpec());
    const std::string bytes = file.Read();
    // A setting of two characters is filled up with spaces to the four bytes of the field.
    EXPECT_EQ(CreatorOf(bytes), static_cast<unsigned long>(KvSig("ab  ")));

    // No reference profile, no 'psid'.
    KvICCProfile profile;
    profile.ReadFile(file.FileSpec(), KvICCProfileBasic::kReadAll);
    EXPECT_EQ(profile.GetDeviceClass(), static_cast<unsigned long>(KvSig("nmcl")));
    EXPECT_EQ(profile.GetDCS(), static_cast<unsigned long>(KvSig("CMYK")));
    EXPECT_EQ(profile.GetPCS(), static_cast<unsigned long>(KvSig("Lab ")));
    EXPECT_EQ(profile.GetTag('psid', false), nullptr);
    EXPECT_NE(profile.GetTag('cprt', false), nullptr);
    // The chart was given no description, and the name of the file written is expected in its
    // place.
    EXPECT_EQ(Str(profile.GetDescription()), file.FileSpec().GetName().c_str());

    KvColorChart back;
    back.ReadFromFile(file.FileSpec());
    // An ASSERT, because the loops below index both columns.
    ASSERT_EQ(back.GetMatrix(KvSig("CMYK")).Width(), 2);
    // The tolerances follow from the 16-bit codes. A device step is 100 / 65535, about 0.0015, so
    // rounding costs at most 0.0008: K 10 falls on 6553.5 and cannot come back exactly. A step of
    // a* or b* is 1 / 256, so half of one is just under 0.002.
    for (int i = 0; i < 2; ++i)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(back.GetMatrix(KvSig("CMYK"))(c, i), chart.GetMatrix(KvSig("CMYK"))(c, i),
                        0.001);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back.GetMatrix(KvSig("Lab "))(c, i), chart.GetMatrix(KvSig("Lab "))(c, i),
                        0.002);
    }
    EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleName, 1, "")), "Rose");
    // The fallback "none" comes back, so the read has set no reference profile.
    EXPECT_EQ(Str(back.GetInfo(KvColorChart::kInfoReferenceProfile, "none")), "none");

    // lcms2 reads the same colours: names, 16-bit device codes and v2 Lab codes.
    cmsHPROFILE h = cmsOpenProfileFromFile(file.path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigNamedColorClass);
    auto* list = static_cast<cmsNAMEDCOLORLIST*>(cmsReadTag(h, cmsSigNamedColor2Tag));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(cmsNamedColorCount(list), 2u);
    char name[256];
    cmsUInt16Number pcs[3];
    cmsUInt16Number colorant[cmsMAXCHANNELS];
    ASSERT_TRUE(cmsNamedColorInfo(list, 0, name, nullptr, nullptr, pcs, colorant));
    EXPECT_STREQ(name, "Cyan");
    EXPECT_EQ(colorant[0], 65535);
    EXPECT_EQ(colorant[1], 0);
    // In the v2 coding L* 100 is 65280 (0xFF00), so L* 55 is 35904. a* and b* are shifted by 128
    // and scaled by 256: -37 becomes 91 * 256 = 23296.
    EXPECT_NEAR(pcs[0], 55 * 65280.0 / 100, 1.0);
    EXPECT_NEAR(pcs[1], (128 - 37) * 256.0, 1.0);
    EXPECT_NEAR(pcs[2], (128 - 50) * 256.0, 1.0);
    ASSERT_TRUE(cmsNamedColorInfo(list, 1, name, nullptr, nullptr, pcs, colorant));
    EXPECT_STREQ(name, "Rose");
    // Device codes run to 65535 for 100 %, so M 60 is 39321.
    EXPECT_NEAR(colorant[1], 0.6 * 65535, 1.0);
    EXPECT_NEAR(pcs[1], (128 + 60) * 256.0, 1.0);
    // The colour list belongs to the profile handle and goes with it, so it must not be used after
    // this.
    cmsCloseProfile(h);
}

TEST(KvChartICCFile, ReferenceProfileIsTheLastSequenceRecord)
{
    KvColorChart chart = NamedChart();
    // This name is written as the description of a single 'psid' record; the count is checked
    // further down.
    chart.SetInfo(KvColorChart::kInfoReferenceProfile, "first.icc");
    TempFile file(".icc");
    chart.WriteToFile(file.FileSpec());
    KvColorChart back;
    back.ReadFromFile(file.FileSpec());
    EXPECT_EQ(Str(back.GetInfo(KvColorChart::kInfoReferenceProfile, "")), "first.icc");

    // A second record: its description wins.
    KvICCProfile profile;
    profile.ReadFile(file.FileSpec(), KvICCProfileBasic::kReadAll);
    // The pointer leads to the tag held by the profile. A record added through it therefore
    // reaches the file with the next WriteFile, without adding the tag again.
    auto* ids = static_cast<KvICCSequenceIdentifierTag*>(
        profile.GetTag('psid', false)->Cast("KvICCSequenceIdentifierTag"));
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ids->GetProfileCount(), 1);
    ids->AddProfileByDescription(KvString("second.icc"));
    profile.WriteFile(file.FileSpec(), 0, true, true);
    back.ReadFromFile(file.FileSpec());
    EXPECT_EQ(Str(back.GetInfo(KvColorChart::kInfoReferenceProfile, "")), "second.icc");
    // Still two patches: reading into a chart already filled replaces its content and does not
    // append.
    EXPECT_EQ(back.GetMatrix(KvSig("Lab ")).Width(), 2);

    // The default creator; XYZ measurements give an XYZ PCS, no device matrix CMYK.
    SettingGuard creator("ProfileCreator");
    // Four characters fill the creator field without padding.
    KvGlobalData::SetString(KvString("ProfileCreator"), KvString("Kvra"));
    // The device matrix is empty, so the file holds one measured colour and no device values.
    KvColorChart xyz(KvMatrix(), Columns(KvSig("XYZ "), {{41.2, 21.3, 1.9}}), nullptr);
    xyz.WriteToFile(file.FileSpec());
    EXPECT_EQ(CreatorOf(file.Read()), static_cast<unsigned long>(KvSig("Kvra")));
    profile.ReadFile(file.FileSpec(), KvICCProfileBasic::kReadAll);
    EXPECT_EQ(profile.GetDCS(), static_cast<unsigned long>(KvSig("CMYK")));
    EXPECT_EQ(profile.GetPCS(), static_cast<unsigned long>(KvSig("XYZ ")));
    back.ReadFromFile(file.FileSpec());
    // Row 1 of the column is Y.
    EXPECT_NEAR(back.GetMatrix(KvSig("XYZ "))(1, 0), 21.3, 0.01);
}

TEST(KvChartICCFile, ProfilingDataOfDeviceProfiles)
{
    const struct
    {
        unsigned long deviceClass;
        // Output and display profiles are expected to name themselves as the reference profile of
        // their profiling data, an input profile ('scnr') is not.
        bool named;
    } cases[] = {{KvSig("prtr"), true}, {KvSig("mntr"), true}, {KvSig("scnr"), false}};
    for (const auto& c : cases)
    {
        KvICCProfile profile;
        profile.Header().deviceClass = static_cast<unsigned int>(c.deviceClass);
        profile.Header().colorSpace = KvSig("CMYK");
        profile.Header().pcs = KvSig("Lab ");
        const std::string text = CmykLabText();
        // 'targ' is the ICC tag for characterization data; here it carries the whole CGATS text.
        profile.AddTextTag('targ', KvString(text.c_str(), static_cast<long>(text.size())));
        TempFile file(".icc");
        profile.WriteFile(file.FileSpec(), 0, true, true);
        KvColorChart chart;
        chart.ReadFromFile(file.FileSpec());
        // An ASSERT, because the two matrices are indexed next: device values first, measurements
        // second.
        ASSERT_EQ(chart.GetMatrixCount(), 2);
        // Compared exactly, as these numbers come from text and pass through no 16-bit code.
        EXPECT_EQ(chart.GetMatrices()[0], Columns(KvSig("CMYK"), {{100, 0, 0, 0}, {0, 0, 0, 0}}));
        EXPECT_EQ(chart.GetMatrices()[1], Columns(KvSig("Lab "), {{55, -37, -50}, {95, 0, -2}}));
        EXPECT_EQ(Str(chart.GetDB().GetString(KvString("ORIGINATOR"), KvString())), "test");
        EXPECT_EQ(Str(chart.GetInfo(KvColorChart::kInfoReferenceProfile, "")),
                  c.named ? file.FileSpec().GetName().c_str() : "");
    }

    // A profile without profiling data gives no matrix; a damaged file an error and the
    // chart as it was.
    KvICCProfile bare;
    bare.Header().deviceClass = KvSig("prtr");
    TempFile file(".icc");
    bare.WriteFile(file.FileSpec(), 0, true, true);
    KvColorChart chart = NamedChart();
    KvColorChart empty;
    empty.ReadFromFile(file.FileSpec());
    EXPECT_EQ(empty.GetMatrixCount(), 0);
    // 100 bytes are less than the 128 of an ICC header. Read() has returned the whole content
    // before Write() opens and empties the same file.
    file.Write(file.Read().substr(0, 100));
    EXPECT_NE(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }), 0ul);
    // Both matrices of the named chart are still there after the failed read.
    EXPECT_EQ(chart.GetMatrixCount(), 2);
}

// Device values in 'DevD' and measurements in 'CIED' pair patch by patch: by SAMPLE_ID
// where both tags carry them, by position where one names none. Counts that differ, IDs
// that do not pair, and device values of another space than the profile's are refused
// (they were padded with Lab 0 0 0, paired by position, or dropped).
TEST(KvChartICCFile, ProfilingDataInTwoTagsPairsUpOrIsRefused)
{
    // Leaves out NUMBER_OF_FIELDS and NUMBER_OF_SETS, so a table with a row less is sound in
    // itself and the difference shows up in the pairing of the two tags.
    const auto cgats = [](const std::string& fields, const std::vector<std::string>& rows)
    {
        std::string t =
            "CGATS.17\nBEGIN_DATA_FORMAT\n" + fields + "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        for (const auto& r : rows)
            t += r + "\n";
        return t + "END_DATA\n";
    };
    const std::string dev = "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K";
    const std::string lab = "SAMPLE_ID LAB_L LAB_A LAB_B";
    const std::vector<std::string> devRows = {"1 0 0 0 0", "2 100 0 0 0", "3 0 100 0 0",
                                              "4 0 0 100 0"};
    const std::vector<std::string> labRows = {"1 95 0 -2", "2 55 -37 -50", "3 48 74 -3",
                                              "4 89 -5 93"};
    // Starts with ID 4. Paired by position, the paper patch 0 0 0 0 would get Lab 89 -5 93; paired
    // by ID it gets 95 0 -2.
    const std::vector<std::string> reversed(labRows.rbegin(), labRows.rend());
    const std::vector<std::string> noIds = {"95 0 -2", "55 -37 -50", "48 74 -3", "89 -5 93"};
    const std::vector<std::string> devNoIds = {"0 0 0 0", "100 0 0 0", "0 100 0 0", "0 0 100 0"};
    const struct
    {
        const char* what;
        unsigned long colorSpace;
        // Signature and text of the tags, added in this order. The check of the IDs at the end of
        // the loop looks at the first one, which is 'DevD' in the cases that read.
        std::vector<std::pair<unsigned long, std::string>> tags;
        // What ErrorOf must give: 0 for a read that succeeds, 19 where the patches do not pair, 10
        // where the device space is not the profile's.
        unsigned long code;
        // Part of the message expected with a refusal; empty where the read succeeds.
        const char* named;
    } cases[] = {
        {"same IDs in the same order",
         KvSig("CMYK"),
         {{'DevD', cgats(dev, devRows)}, {'CIED', cgats(lab, labRows)}},
         0,
         ""},
        {"IDs in another order",
         KvSig("CMYK"),
         {{'DevD', cgats(dev, devRows)}, {'CIED', cgats(lab, reversed)}},
         0,
         ""},
        {"no IDs on either side",
         KvSig("CMYK"),
         {{'DevD', cgats("CMYK_C CMYK_M CMYK_Y CMYK_K", devNoIds)},
          {'CIED', cgats("LAB_L LAB_A LAB_B", noIds)}},
         0,
         ""},
        {"a measurement short",
         KvSig("CMYK"),
         {{'DevD', cgats(dev, devRows)},
          {'CIED', cgats(lab, {labRows[0], labRows[1], labRows[2]})}},
         19,
         "patch 4 has no measurement"},
        {"a device value short",
         KvSig("CMYK"),
         {{'DevD', cgats(dev, {devRows[0], devRows[1], devRows[2]})},
          {'CIED', cgats(lab, labRows)}},
         19,
         "patch 4 has no device values"},
        {"an ID without its measurement",
         KvSig("CMYK"),
         {{'DevD', cgats(dev, devRows)},
          {'CIED', cgats(lab, {labRows[0], labRows[1], labRows[2], "5 89 -5 93"})}},
         19,
         "patch 4 of 'DevD' (SAMPLE_ID \"4\") has no measurement in 'CIED'"},
        {"an ID twice",
         KvSig("CMYK"),
         {{'DevD', cgats(dev, devRows)},
          {'CIED', cgats(lab, {labRows[0], labRows[1], labRows[2], "3 89 -5 93"})}},
         19,
         "SAMPLE_ID \"3\" twice"},
        {"IDs on one side only",
         KvSig("CMYK"),
         {{'DevD', cgats(dev, devRows)}, {'CIED', cgats("LAB_L LAB_A LAB_B", noIds)}},
         0,
         ""},
        {"CMYK data in an RGB profile",
         KvSig("RGB "),
         {{'targ', cgats("SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B",
                         {"1 0 0 0 0 95 0 -2", "2 100 0 0 0 55 -37 -50"})}},
         10,
         "the device values are CMYK, the profile's colour space is RGB"},
    };
    for (const auto& c : cases)
    {
        // Adds the name of the case to a failure, since the cases share the same checks.
        SCOPED_TRACE(c.what);
        KvICCProfile profile;
        profile.Header().deviceClass = KvSig("prtr");
        profile.Header().colorSpace = static_cast<unsigned int>(c.colorSpace);
        profile.Header().pcs = KvSig("Lab ");
        for (const auto& [sig, text] : c.tags)
            profile.AddTextTag(static_cast<icTagSignature>(sig),
                               KvString(text.c_str(), static_cast<long>(text.size())));
        TempFile file(".icc");
        profile.WriteFile(file.FileSpec(), 0, true, true);
        // Begins with two patches, while the two-tag cases hold three or four rows of device
        // values. A width of 2 after a refusal thus shows the old content, and a successful read
        // has to replace it.
        KvColorChart chart = NamedChart();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), c.code)
            << message;
        if (c.code != 0)
        {
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_EQ(chart.GetMatrix(KvSig("CMYK")).Width(), 2); // the chart as it was
            continue;
        }
        // Every device value with its own measurement, the IDs in the device order.
        ASSERT_EQ(chart.GetMatrixCount(), 2);
        EXPECT_EQ(
            chart.GetMatrices()[0],
            Columns(KvSig("CMYK"), {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}}));
        // The same Lab columns are expected for the reversed table too, because the measurements
        // are brought into the order of the device values.
        EXPECT_EQ(
            chart.GetMatrices()[1],
            Columns(KvSig("Lab "), {{95, 0, -2}, {55, -37, -50}, {48, 74, -3}, {89, -5, 93}}));
        // Without SAMPLE_ID in the device table there are no IDs to compare. Where the device
        // table alone has them, the chart is expected to take them from there.
        if (c.tags[0].second.find("SAMPLE_ID") != std::string::npos)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleID, i, "")),
                          std::to_string(i + 1));
    }
}

// The 'ncl2' tag of a named-colour profile as a file holds it: a count larger than the
// colours the data holds (they were read as far as they went) is refused with 19, device
// coordinates of another number than the colour space's channels (they were dropped) with
// 10; no device coordinates at all is a profile of PCS values only.
TEST(KvChartICCFile, NamedColourTagCountsAndCoordinatesAreChecked)
{
    // Colours Paper (L* 95) and Cyan (C 100) with m device coordinates, named count.
    const auto ncl2 = [](uint32_t count, uint32_t m)
    {
        // The tag's data after its type signature and reserved bytes: 4 bytes of flags, the count
        // at 4, the number of device coordinates at 8, then a prefix and a suffix of 32 bytes
        // each, 76 in all.
        std::vector<unsigned char> b(76, 0);
        // Writes the lowest bytes of v high byte first: put(at, 62016, 2) stores F2 40. The range
        // must already lie inside b.
        const auto put = [&b](size_t at, uint32_t v, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                b[at + static_cast<size_t>(i)] =
                    static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
        };
        put(4, count, 4);
        put(8, m, 4);
        const struct
        {
            const char* name;
            // Lab in the v2 coding: 62016 / 652.8 is L* 95, and 32256 / 256 - 128 is b* -2. Cyan
            // decodes to 55 -37 -50.
            uint16_t lab[3];
            uint16_t device;
        } colours[] = {{"Paper", {62016, 32768, 32256}, 0}, {"Cyan", {35904, 23296, 19968}, 65535}};
        for (const auto& c : colours)
        {
            const size_t at = b.size();
            // A record is 32 bytes of name, three PCS values of 2 bytes and 2 bytes a device
            // coordinate: 46 bytes for m = 4, 38 for m = 0. The zero fill ends the name and sets
            // the coordinates not written below. The resize may move the buffer, so data() is
            // taken after it.
            b.resize(at + 38 + 2 * m, 0);
            std::memcpy(b.data() + at, c.name, std::strlen(c.name));
            for (int i = 0; i < 3; ++i)
                put(at + 32 + 2 * static_cast<size_t>(i), c.lab[i], 2);
            // Sets the first coordinate and leaves the rest at zero. With m = 0 the record ends at
            // this offset, and for the last colour the write would run past the buffer.
            if (m > 0) put(at + 38, c.device, 2);
        }
        return b;
    };
    const struct
    {
        const char* what;
        unsigned long colorSpace;
        // The numbers the tag claims. The data holds two colours whatever the count says, so a
        // count of 10 goes beyond it, while m also sets the real size of the records.
        uint32_t count, m;
        unsigned long code;
        const char* named;
    } cases[] = {
        {"sound", KvSig("CMYK"), 2, 4, 0, ""},
        {"PCS values only", KvSig("CMYK"), 2, 0, 0, ""},
        {"count beyond the data", KvSig("CMYK"), 10, 4, 19,
         "'ncl2': the tag names 10 colours, its data holds 2"},
        {"three coordinates for CMYK", KvSig("CMYK"), 2, 3, 10,
         "'ncl2': 3 device coordinates per colour, but the profile's colour space 'CMYK' has 4 "
         "channels"},
        {"four coordinates for RGB", KvSig("RGB "), 2, 4, 10,
         "'ncl2': 4 device coordinates per colour, but the profile's colour space 'RGB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvICCProfile profile;
        profile.Header().deviceClass = KvSig("nmcl");
        profile.Header().colorSpace = static_cast<unsigned int>(c.colorSpace);
        profile.Header().pcs = KvSig("Lab ");
        const std::vector<unsigned char> data = ncl2(c.count, c.m);
        KvSmartPtr<KvNamedColor2TypeTag> tag(new KvNamedColor2TypeTag('ncl2'), true);
        // The bytes were laid out high byte first by put, and the tag has to be told so.
        tag->SetData(data.data(), static_cast<unsigned long>(data.size()), kBigEndian);
        profile.AddTag(tag.Get(), false);
        TempFile file(".icc");
        profile.WriteFile(file.FileSpec(), 0, true, true);
        KvColorChart chart = NamedChart();
        std::string message;
        EXPECT_EQ(ErrorOf([&] { chart.ReadFromFile(file.FileSpec()); }, &message), c.code)
            << message;
        if (c.code != 0)
        {
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_EQ(chart.GetMatrix(KvSig("CMYK")).Width(), 2); // the chart as it was
            // The width alone would not tell, as the file holds two colours as well. The first
            // name does: it is "Cyan" in the old chart and "Paper" in the file.
            EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleName, 0, "")), "Cyan");
            continue;
        }
        const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
        ASSERT_EQ(lab.Width(), 2);
        // Rows are L*, a*, b* and columns are patches, so these are the L* of Paper and of Cyan.
        EXPECT_NEAR(lab(0, 0), 95.0, 0.002);
        EXPECT_NEAR(lab(0, 1), 55.0, 0.002);
        EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleName, 1, "")), "Cyan");
        const KvMatrix cmyk = chart.GetMatrix(KvSig("CMYK"));
        if (c.m == 0)
        {
            // With PCS values only the chart has no CMYK patches, and asking for them gives an
            // empty matrix.
            EXPECT_EQ(cmyk.Width(), 0);
            continue;
        }
        ASSERT_EQ(cmyk.Width(), 2);
        // 0 and 65535 are the ends of the code range and come back as exactly 0 and 100, so no
        // tolerance for rounding is needed.
        EXPECT_DOUBLE_EQ(cmyk(0, 0), 0.0);
        EXPECT_DOUBLE_EQ(cmyk(0, 1), 100.0);
    }
}

TEST(KvChartICCFile, EmbeddedCxFDataWhenThereIsNoProfilingData)
{
    const std::string cxf = cxfsamples::FourPatches();
    const KvString cxfText(cxf.c_str(), static_cast<long>(cxf.size()));
    const std::string cgats = CmykLabText();
    // class, 'targ' text, 'CxF ' text; the patches and the L* of the first one expected.
    const struct
    {
        const char* deviceClass;
        bool targ;
        // "cxf" stands for the four-patch sample; other text goes into the tag as it is.
        const char* embedded;
        // Together with firstL this tells which source was read: the CxF sample has 4 patches
        // starting at L* 95, while the 'targ' text and the named colours have 2 starting at L* 55.
        int patches;
        double firstL;
    } cases[] = {
        {"prtr", false, "cxf", 4, 95},   // the CxF data alone
        {"scnr", false, "cxf", 4, 95},   // whatever the class
        {"prtr", true, "cxf", 2, 55},    // the profiling data come first
        {"prtr", false, "<no/>", 0, 0},  // a document that does not read adds nothing
        {"nmcl", false, "cxf", 4, 95},   // replaces the named colours
        {"nmcl", false, "<no/>", 2, 55}, // named colours stay
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.deviceClass) + (c.targ ? " targ " : " ") + c.embedded);
        TempFile file(".icc");
        KvICCProfile profile;
        // A named-colour profile needs its colours, so a complete one is written by the chart and
        // read back. The other classes need no more than the header fields set below.
        if (std::string(c.deviceClass) == "nmcl")
        {
            NamedChart().WriteToFile(file.FileSpec());
            profile.ReadFile(file.FileSpec(), KvICCProfileBasic::kReadAll);
        }
        else
        {
            profile.Header().deviceClass = static_cast<unsigned int>(KvString(c.deviceClass).ToSig());
            profile.Header().colorSpace = KvSig("CMYK");
            profile.Header().pcs = KvSig("Lab ");
        }
        if (c.targ) profile.AddTextTag('targ', KvString(cgats.c_str(), static_cast<long>(cgats.size())));
        profile.AddTextTag('CxF ', std::string(c.embedded) == "cxf" ? cxfText : KvString(c.embedded));
        // For 'nmcl' this overwrites the file the profile was read from, now with the CxF tag
        // added.
        profile.WriteFile(file.FileSpec(), 0, true, true);

        KvColorChart chart;
        chart.ReadFromFile(file.FileSpec());
        const KvMatrix lab = chart.GetMatrix(KvSig("Lab "));
        const KvMatrix cmyk = chart.GetMatrix(KvSig("CMYK"));
        // An ASSERT, because the first column is indexed below; the case without patches leaves
        // the loop before that.
        ASSERT_EQ(lab.Width(), c.patches);
        if (c.patches == 0) continue;
        EXPECT_EQ(cmyk.Width(), c.patches);
        EXPECT_NEAR(lab(0, 0), c.firstL, 1e-3);
        // Four patches can come from the CxF sample alone, so its device values and names are
        // checked here.
        if (c.patches == 4)
        {
            EXPECT_NEAR(cmyk(0, 1), 100, 1e-9); // the cyan patch
            EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleName, 3, "")), "black");
        }
    }
}

} // namespace file_KvChartICCFileTest
