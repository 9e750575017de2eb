// The declared option table: every row refuses values outside it at its setter or, at
// the latest, before a calculation starts; and the values that used to pass unnoticed
// (ink limits below 0 or not numbers, the reserved name of a data base's information).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../KvColor/ICC/KvLutProfileFixtures.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace file_QuillOptionTableTest
{

namespace
{

std::string Num(double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.17g", v);
    return text;
}

// A value of the row repeated as often as its list needs.
std::string Repeat(const KvOptionSpec& row, const std::string& word)
{
    if (row.type != KvOptionType::kNumbers) return word;
    std::string text = word;
    for (int i = 1; i < row.minCount; ++i)
        text += " " + word;
    return text;
}

// The values a row must refuse: below and above its range, no number, infinity, a blank
// and a word.
std::vector<std::string> Refused(const KvOptionSpec& row)
{
    if (row.type == KvOptionType::kFile) return {};
    if (row.type == KvOptionType::kText)
    {
        if (row.check == nullptr) return {};
        std::vector<std::string> values = {"abc", " ", "inf", "nan", "-5000"};
        // A negative black generation is the level of a smooth one.
        if (std::string(row.key) != "BlackGeneration") values.push_back("-5");
        return values;
    }
    std::vector<std::string> values = {"nan", "inf", "-inf", " ", "abc"};
    if (row.type == KvOptionType::kCode && row.low > row.high) return {"abc", " ", "nan"};
    values.push_back(Num(row.low - 1.0));
    values.push_back(Num(row.high + 1.0));
    if (row.type == KvOptionType::kInteger) values.push_back(Num(row.low) + ".5");
    std::vector<std::string> out;
    for (const std::string& v : values)
        out.push_back(Repeat(row, v));
    return out;
}

// A value inside the row.
std::string Accepted(const KvOptionSpec& row)
{
    // A matrix must have an inverse: a row of its greatest values has none.
    if (std::string(row.key) == "CorrectionXYZMatrix") return "1 0 0 0 1 0 0 0 1";
    // A tone target starts and ends at an increase of 0 and rises.
    if (std::string(row.key) == "LinearizationTVIChannel") return "0 0 50 10 100 0";
    switch (row.type)
    {
    case KvOptionType::kInteger:
    case KvOptionType::kNumber:
    case KvOptionType::kNumbers:
        // A clipping minimum at the top would meet its maximum, and an output limit at an
        // end of its row (-1, 2) cuts or fills every tone of its channel: halfway there.
        // A printer's input clip cuts a small margin only, or its tables leave the data.
        if (std::string(row.key) == "ClipMaxInValues") return Repeat(row, "0.98");
        if (std::string(row.key).rfind("ClipMin", 0) == 0) return Repeat(row, Num(row.low / 2));
        if (std::string(row.key).rfind("ClipMax", 0) == 0) return Repeat(row, Num(row.high / 2));
        return Repeat(row, Num(row.high));
    case KvOptionType::kCode:
    {
        const std::string codes = row.codes;
        return codes.substr(0, codes.find('|'));
    }
    default:
        return "";
    }
}

// The key a row is set under (a family takes channel 0).
std::string KeyOf(const KvOptionSpec& row)
{
    return row.prefix ? std::string(row.key) + "0" : row.key;
}

} // namespace

// Every row of the table, through the setter of its store: the calculator's options
// (SetOption answers 3 and the stored value stops the calculation before any work), the
// engine settings (KvKaleidonSetOption answers 3), a transform handle's options
// (KvSetTrafoOption answers 3) and the lines of an exception-colour text (the text is
// refused). Every message names the key and what it may hold.
// The error of the correction step that reads a session setting, run after the setting
// was stored; 0 when it runs.
unsigned long SessionStepError(const std::string& setting, const std::string& value)
{
    static const struct
    {
        const char* setting;
        const char* step;
    } kSteps[] = {
        {"AveragingMode", "Averaging"},     {"RedundancyMode", "Redundancy"},
        {"SmoothAmount", "Smooth"},         {"SmoothProtectLights", "Smooth"},
        {"BrightenerAmount", "Brightener"}, {"BlackOverprintMode", "BlackOverprint"},
        {"RedundancyRemove", "Redundancy"}, {"CorrectErrors", "Correct"},
        {"CorrectOverprint", "Correct"},    {"WhiteColor", "White"},
        {"ColorSpacePCS", "ColorSpace"},    {"ToneValueMode", "ToneValue"},
    };
    // The format is read by the write to memory, which has no step: its set is the gate.
    if (setting == "Format")
    {
        void* session = KvNewKvCorrectionRef();
        const long stored = KvDoCorrection(session, "Format", value.c_str(), nullptr, nullptr);
        KvFreeKvCorrectionRef(session);
        return static_cast<unsigned long>(stored);
    }
    for (const auto& s : kSteps)
    {
        if (setting != s.setting) continue;
        void* session = KvNewKvCorrectionRef();
        // A value the setting refuses is not stored: its step would run on the default.
        long stored = KvDoCorrection(session, s.setting, value.c_str(), nullptr, nullptr);
        long ran = stored != 0 ? 0 : KvDoCorrection(session, s.step, "1", nullptr, nullptr);
        KvFreeKvCorrectionRef(session);
        // A name of no CIE type at all is the conversion's own 46.
        if (setting == "ColorSpacePCS" && ran == 46) ran = 3;
        return static_cast<unsigned long>(stored != 0 ? stored : ran);
    }
    ADD_FAILURE() << "no correction step reads " << setting;
    return 0;
}

TEST(KvOptionTable, EveryRowRefusesValuesOutsideIt)
{
    int count = 0;
    const KvOptionSpec* table = KvGetOptionTable(&count);
    ASSERT_GE(count, 169);
    int walked = 0;
    for (int i = 0; i < count; ++i)
    {
        const KvOptionSpec& row = table[i];
        const std::string key = KeyOf(row);
        EXPECT_EQ(KvFindOptionSpec(key.c_str(), row.readers), &row) << key;
        for (const std::string& value : Refused(row))
        {
            ++walked;
            KvString message;
            EXPECT_EQ(KvCheckOption(row, value.c_str(), &message), 3)
                << key << " '" << value << "'";
            EXPECT_NE(std::string(message.c_str()).find(row.key), std::string::npos)
                << message.c_str();
            if (row.readers & kOptAllProfiles)
            {
                QuillProfiler p;
                EXPECT_EQ(p.SetOption(key.c_str(), value.c_str()), 3)
                    << key << " '" << value << "'";
                // A refused black generation is not even stored.
                if (key == "BlackGeneration")
                {
                    EXPECT_FALSE(p.HasOption("BlackGeneration")) << value;
                    p.GetOptions()->SetString("BlackGeneration", value.c_str());
                }
                std::string text;
                EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }, &text), 3u)
                    << key << " '" << value << "'";
                // The setter stores an old key under its successor.
                EXPECT_NE(text.find(key == "DLOptimizationLimit" ? "OptimizationLimit" : row.key),
                          std::string::npos)
                    << text;
            }
            if (row.readers & kOptTrafo)
            {
                void* trafo = KvNewKvTrafoRef();
                EXPECT_EQ(KvSetTrafoOption(trafo, key.c_str(), value.c_str()), 3)
                    << key << " '" << value << "'";
                KvFreeKvTrafoRef(trafo);
            }
            if (row.readers & kOptSession)
                EXPECT_EQ(SessionStepError(key, value), 3u) << key << " '" << value << "'";
            if (row.readers & kOptGlobal)
                EXPECT_EQ(KvKaleidonSetOption(key.c_str(), value.c_str()), 3)
                    << key << " '" << value << "'";
            // A blank value leaves a line of one word, which the text form ignores.
            if ((row.readers & kOptExceptionText) && value != " ")
            {
                KvColorException e('CMYK', 'CMYK');
                EXPECT_EQ(
                    ErrorOf([&] { e.SetExceptionColors(KvString((key + " " + value).c_str())); }),
                    3u)
                    << key << " '" << value << "'";
            }
        }
        // A value inside the row passes the check, and the empty text (each reader's
        // default) too.
        const std::string inside = Accepted(row);
        EXPECT_EQ(KvCheckOption(row, inside.c_str(), nullptr), 0) << key << " '" << inside << "'";
        EXPECT_EQ(KvCheckOption(row, "", nullptr), 0) << key;
        if (row.readers & kOptAllProfiles)
        {
            QuillProfiler p;
            // A method of adaptation is read between two lights only.
            if (key == "AdaptationType")
            {
                p.SetOption("SrcIllumination", "D50");
                p.SetOption("DstIllumination", "D65");
            }
            p.SetOption(key.c_str(), inside.c_str());
            EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u) << key << " '" << inside << "'";
        }
    }
    EXPECT_GT(walked, 800);
    // The session's switches take their words only: "on" and "0.9" were read as off, "-7"
    // as on. They are refused as they are given.
    for (const char* key : {"CorrectErrors", "CorrectOverprint", "RedundancyRemove"})
        for (const char* value : {"on", "0.9", "-7"})
        {
            void* session = KvNewKvCorrectionRef();
            const long stored = KvDoCorrection(session, key, value, nullptr, nullptr);
            const KvError error = KvGetLastError();
            KvFreeKvCorrectionRef(session);
            EXPECT_EQ(stored, 3) << key << " '" << value << "'";
            const char* message = error.what();
            EXPECT_NE(std::string(message != nullptr ? message : "").find(key), std::string::npos)
                << key << " '" << value << "': " << (message != nullptr ? message : "");
        }
}

// A refused value is stored (the setter stores every value) but the calculation refuses
// it with 3 before anything is computed, and so does a value imported from an options
// file, which passes no setter.
TEST(KvOptionTable, CalculationRefusesStoredAndImportedValuesBeforeAnyWork)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "InkLimitDeviceLink");
    EXPECT_EQ(p.SetOption("InkTotal", "-5"), 3);
    EXPECT_EQ(std::string(p.GetOption("InkTotal", "", false).c_str()), "-5");
    std::string message;
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u);
    EXPECT_NE(message.find("InkTotal"), std::string::npos) << message;
    EXPECT_NE(message.find("0 to 3600"), std::string::npos) << message;
    EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);

    const TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string path = folder.Path("options-table-import.txt");
    {
        KvDataBase db;
        db.SetString("InkLimitChannel", "nan 100 100 100");
        db.WriteToFile(KvFileSpec(path.c_str(), kFolderNone));
    }
    QuillProfiler imported;
    imported.SetOption("ProfileType", "InkLimitDeviceLink");
    KvFileSpec row(path.c_str(), kFolderNone);
    imported.ImportOptions(row);
    EXPECT_EQ(ErrorOf([&] { imported.CalcProfile(nullptr); }, &message), 3u);
    EXPECT_NE(message.find("InkLimitChannel"), std::string::npos) << message;
    std::remove(path.c_str());
}

// The ink-limit link's limits: a negative channel limit mapped cyan 50 to 0 but 100 to
// 100, and limits that are no numbers were taken as they came; all are refused before a
// table is built. Valid limits still build the link.
TEST(KvOptionTable, InkLimitsOutsideTheirRangeAreRefused)
{
    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {{"InkLimitChannel", "-50 100 100 100"},
                 {"InkLimitChannel", "nan 100 100 100"},
                 {"InkLimitChannel", "100 100 100 101"},
                 {"InkMax", "nan nan nan nan"},
                 {"InkMax", "inf 100 100 100"},
                 {"InkTotal", "-5"},
                 {"InkTotal", "nan"},
                 {"InkTotal", "300 Lok"}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("GridA2B0", "5");
        EXPECT_EQ(p.SetOption(c.key, c.value), 3) << c.key << " " << c.value;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u)
            << c.key << " " << c.value;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr) << c.key << " " << c.value;
    }
    QuillProfiler p;
    p.SetOption("ProfileType", "InkLimitDeviceLink");
    p.SetOption("GridA2B0", "5");
    EXPECT_EQ(p.SetOption("InkLimitChannel", "80 100 100 100"), 0);
    EXPECT_EQ(p.SetOption("InkTotal", "300 Lock"), 0);
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    EXPECT_NE(p.GetProfile()->GetTag('A2B0', false), nullptr);
}

// The separation handle of a profiler whose "InkMax" is no number: refused (it converted
// every colour to NaN); the last error names the option.
TEST(KvOptionTable, SeparationOfRefusedInkMaxIsNoHandle)
{
    void* profiler = KvNewKvProfilerRef();
    ASSERT_NE(profiler, nullptr);
    EXPECT_EQ(KvSetProfilerOption(profiler, "InkMax", "nan nan nan nan"), 3);
    EXPECT_EQ(KvGetProfilerSeparation(profiler), nullptr);
    EXPECT_EQ(KvGetLastError().GetErr(), 3u);
    EXPECT_NE(std::string(KvGetLastError().what()).find("InkMax"), std::string::npos);
    EXPECT_EQ(KvSetProfilerOption(profiler, "InkMax", "100 100 100 100"), 0);
    void* separation = KvGetProfilerSeparation(profiler);
    ASSERT_NE(separation, nullptr);
    const double in[3] = {50, 50, 50};
    double out[16] = {};
    ASSERT_EQ(KvDoTrafo(separation, in, out), 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(std::isfinite(out[c])) << c;
    KvFreeKvTrafoRef(separation);
    KvFreeKvProfilerRef(profiler);
}

// "_DBInfo" is the name under which a data base keeps its own information: stored as an
// option it was read back from the 'Info' tag as that information and the option lost.
TEST(KvOptionTable, ReservedNameIsNeverStored)
{
    QuillProfiler p;
    EXPECT_EQ(p.SetOption("_DBInfo", "x"), 3);
    EXPECT_FALSE(p.HasOption("_DBInfo"));
    // Nor does a read that records its default.
    EXPECT_EQ(std::string(p.GetOption("_DBInfo", "d", true).c_str()), "d");
    EXPECT_FALSE(p.HasOption("_DBInfo"));
    EXPECT_EQ(p.GetOptions()->GetCount(), 0);
}

// Colorant entries name channels 0..35: a greater index names no channel of any data set
// and is refused (3) and not stored; it used to be stored with 0.
TEST(KvOptionTable, ColorantEntriesBeyondTheChannelsAreRefused)
{
    QuillProfiler p;
    EXPECT_EQ(p.SetOption("ChannelInfo35", "Gold;Lab;80 10 70"), 0);
    EXPECT_EQ(p.SetOption("DstChannelInfo0", "Gold"), 0);
    for (const char* key : {"ChannelInfo36", "ChannelInfo99", "DstChannelInfo40", "ChannelInfo123"})
    {
        EXPECT_EQ(p.SetOption(key, "Gold;Lab;80 10 70"), 3) << key;
        EXPECT_FALSE(p.HasOption(key)) << key;
    }
    EXPECT_TRUE(p.HasOption("ChannelInfo35"));
}

// A black generation taken from the destination (or another) profile given as a handle:
// a null handle, a profile never read, the handle's marker typed as text and a profile
// that is no printer's are refused naming the option before any work; the separation
// used to fall through to a level of 0 and answer 0.
TEST(KvOptionTable, BlackGenerationFromAProfileHandleNeedsAPrinterProfile)
{
    KvSmartPtr<KvICCProfile> unread(new KvICCProfile(), true);
    KvSmartPtr<KvICCProfile> display(new KvICCProfile(), true);
    display->ReadFile(
        KvFileSpec(TestData("icc/compatibleWithAdobeRGB1998.icc").c_str(),
                   kFolderNone),
        KvICCProfile::kReadAll);
    const struct
    {
        const char* bg;
        const char* key;
        KvICCProfile* profile; // null with byText: the marker typed as the option's text
        bool byText;
        const char* fault;
    } cases[] = {
        {"Profile", "DstProfile", nullptr, false, "a null handle"},
        {"Profile", "DstProfile", nullptr, true, "a null handle"},
        {"Profile", "DstProfile", unread.Get(), false, "never read"},
        {"Profile", "DstProfile", display.Get(), false, "no printer profile"},
        {"SrcProfile", "SrcProfile", nullptr, false, "a null handle"},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "Printer");
        p.SetOption("BlackGeneration", c.bg);
        if (c.byText)
            p.SetOption(c.key, "KvICCProfileRef");
        else
            EXPECT_EQ(p.SetOptionProfile(c.key, c.profile), 0);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u) << c.fault;
        EXPECT_NE(message.find("BlackGeneration"), std::string::npos) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr) << c.fault;
    }
    // A printer profile passes.
    KvSmartPtr<KvICCProfile> printer = manipfixtures::NewPrinter('CMYK', 3);
    QuillProfiler p;
    p.SetOption("ProfileType", "Printer");
    p.SetOption("BlackGeneration", "Profile");
    EXPECT_EQ(p.SetOptionProfile("DstProfile", printer.Get()), 0);
    EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u);
}

// Values each inside their rows but impossible together, codes without a method behind
// them, grids no user waits for and text rows that are no numbers: the calculation
// refuses every one with 3 naming the option, before any table is built.
TEST(KvOptionTable, RelationsAndTypedRowsRefuseBeforeAnyWork)
{
    // The CIE D50 illuminant from 380 to 730 nm in steps of 10 nm.
    static const char* const kD50Spectrum =
        "24.49 29.87 49.31 56.51 60.03 57.82 74.82 87.25 90.61 91.37 95.11 91.96 95.72 96.61 "
        "97.13 102.1 100.75 102.32 100 97.74 98.92 93.5 97.69 99.27 99.04 95.72 98.86 95.67 "
        "98.19 103 99.13 87.38 91.6 92.89 76.85 86.51";
    const std::string sixteen = "100 100 100 100 100 100 100 100 100 100 100 100 100 100 100 100";
    const struct
    {
        const char* type;
        std::vector<std::pair<const char*, std::string>> options;
        const char* named; // the option the message names
    } cases[] = {
        {"Printer", {{"ClipMinOutValues", "0.5"}, {"ClipMaxOutValues", "0.1"}}, "ClipMinOutValues"},
        {"Printer",
         {{"ClipMinOutValues", "0.1 0.1 0.1 0.6"}, {"ClipMaxOutValues", "0.9 0.5"}},
         "ClipMaxOutValues"},
        // Ranges the right way round but wholly outside 0..1: every output 0, or every
        // output full.
        {"Printer", {{"ClipMinOutValues", "-1"}, {"ClipMaxOutValues", "-0.5"}}, "ClipMinOutValues"},
        {"Printer", {{"ClipMinOutValues", "1.5"}, {"ClipMaxOutValues", "2"}}, "ClipMaxOutValues"},
        {"Printer",
         {{"ClipMinOutValues", "0 0 0 1"}, {"ClipMaxOutValues", "1 1 1 2"}},
         "ClipMinOutValues"},
        // Limits beyond the range that cut (below 0) and fill (above 1) a channel's every
        // tone: the tables would send every colour to paper or solid.
        {"Printer",
         {{"ClipMinOutValues", "-1 -1 -1 -1"}, {"ClipMaxOutValues", "2 2 2 2"}},
         "channel 1 keeps no tone between paper and solid"},
        {"DeviceLink",
         {{"ClipMinOutValues", "0 0 0 -0.5"},
          {"ClipMaxOutValues", "1.5"},
          {"ClipOutValuesMode", "1"}},
         "channel 4 keeps no tone between paper and solid"},
        {"Printer", {{"ClipMinInValues", "90"}, {"ClipMaxInValues", "10"}}, "ClipMinInValues"},
        {"Printer", {{"ClipMinInValues", "1"}}, "ClipMinInValues: channel 1 has a minimum of 1"},
        {"Printer", {{"InkTotal", "50"}}, "InkTotal"},
        {"ColorSeparation", {{"InkTotal", "50 Lock"}}, "InkTotal"},
        {"Printer", {{"PerceptualCompression", "99"}}, "PerceptualCompression"},
        {"Printer", {{"SaturationCompression2", "5"}}, "SaturationCompression2"},
        {"Printer", {{"GridB2A0", "255"}}, "GridB2A0"},
        {"Printer", {{"MeasurementCorrection", "abc"}}, "MeasurementCorrection"},
        {"Printer", {{"MultiColorGeneration", "Extreme"}}, "MultiColorGeneration"},
        {"LinearizationDeviceLink", {{"LinearizationType", "ISO 20654"}}, "LinearizationType"},
        {"InkLimitDeviceLink", {{"InkMax", "-50 100 100 100"}}, "InkMax"},
        {"InkLimitDeviceLink", {{"InkMax", "1000 100 100 100"}}, "InkMax"},
        {"InkLimitDeviceLink", {{"InkLimitChannel", sixteen}}, "InkLimitChannel"},
        {"InkSplitDeviceLink", {{"InkSplitChannels", "Auto"}, {"SrcSpace", "Lab"}}, "SrcSpace"},
        {"InkSplitDeviceLink", {{"InkSplitChannels", "Auto"}, {"SrcSpace", "XYZ"}}, "SrcSpace"},
        {"Monitor", {{"MntrWhite", "0 100 0"}}, "MntrWhite"},
        {"Monitor", {{"MntrWhite", "1000 100 1000"}}, "MntrWhite"},
        {"Monitor", {{"MntrLuminance", "50"}, {"MntrBlackXYZ", "100 100 100"}}, "MntrBlackXYZ"},
        {"Monitor", {{"MntrCurve", "255"}}, "MntrCurve"},
        {"Monitor", {{"MntrCurve", "0.01"}}, "MntrCurve"},
        // A black below the white's Y but of another colour: magenta, or far from the
        // XYZ white asked for.
        {"Monitor", {{"MntrLuminance", "100"}, {"MntrBlackXYZ", "40 0.5 60"}}, "MntrBlackXYZ"},
        {"Monitor",
         {{"MntrWhite", "95.047 100 108.883"}, {"MntrBlackXYZ", "1 0.5 0.2"}},
         "MntrBlackXYZ"},
        // Without a luminance the white's own Y holds the black.
        {"Monitor",
         {{"MntrLuminance", "0"}, {"MntrWhite", "95 100 108"}, {"MntrBlackXYZ", "100 100 100"}},
         "MntrBlackXYZ"},
        // Rows wider than their readers: clipping fractions, the search's total change and
        // least total.
        {"Printer", {{"ClipMinOutValues", "20"}, {"ClipMaxOutValues", "50"}}, "ClipMinOutValues"},
        {"Printer", {{"ClipMaxInValues", "2"}}, "ClipMaxInValues"},
        {"Printer", {{"InkTotal", "150"}, {"AdjustInkTotal", "-400"}}, "AdjustInkTotal"},
        {"Printer", {{"InkTotalMinimum", "500"}}, "InkTotalMinimum"},
        // A least total above the total in effect is never reached.
        {"Printer", {{"InkTotal", "150"}, {"InkTotalMinimum", "300"}}, "InkTotalMinimum"},
        {"ColorSeparation",
         {{"InkTotalMinimum", "300"}, {"InkTotal", "250 Lock"}},
         "InkTotalMinimum"},
        // Nor is one above the total that "AdjustInkTotal" moves it to (250 - 200).
        {"Printer",
         {{"InkTotal", "250"}, {"InkTotalMinimum", "240"}, {"AdjustInkTotal", "-200"}},
         "InkTotalMinimum"},
        // Least outputs of 30 % on four channels above a total of 110 %.
        {"Printer",
         {{"ClipMinOutValues", "0.3 0.3 0.3 0.3"}, {"InkTotal", "110"}},
         "ClipMinOutValues"},
        // A black off the white's chromaticity, the white given as a colour temperature.
        {"Monitor", {{"MntrWhite", "2000"}, {"MntrBlackXYZ", "0.3 0.3 0.35"}}, "MntrBlackXYZ"},
        // A white below the window of every white is refused as no white, not held against
        // the black.
        {"Monitor",
         {{"MntrWhite", "1200"}, {"MntrBlackXYZ", "0.62 0.37 0.01"}},
         "MntrWhite: \"1200\" is not \"native\" or 0 (the display's own white), a colour "
         "temperature from 1500 to 25000 kelvin"},
        // Tone value aims beyond 100 %, below 0 % and falling.
        {"LinearizationDeviceLink", {{"LinearizationTVI", "100"}}, "LinearizationTVI"},
        {"LinearizationDeviceLink", {{"LinearizationTVI", "-60"}}, "LinearizationTVI25"},
        {"LinearizationDeviceLink",
         {{"LinearizationTVI25", "40"}, {"LinearizationTVI", "5"}, {"LinearizationTVI75", "-20"}},
         "do not rise"},
        // Rows each in range, impossible together: an input clip that moves a printer's
        // tables off their data (answered 2 after the whole calculation), and slopes held
        // at 1 under a tone value aim (the same).
        {"Printer",
         {{"ClipMinInValues", "0.2 0.2 0.2 0.2"}, {"ClipMaxInValues", "0.9 0.9 0.9 0.9"}},
         "ClipMinInValues and ClipMaxInValues: channel 1 is clipped to 0.2 .. 0.9"},
        {"Printer", {{"ClipMaxInValues", "1 1 1 0.96"}}, "channel 4 is clipped to 0 .. 0.96"},
        {"Printer", {{"ClipMinInValues", "0 0.04"}}, "channel 2 is clipped to 0.04 .. 1"},
        {"LinearizationDeviceLink",
         {{"LinearizationMinSlope", "1"},
          {"LinearizationMaxSlope", "1"},
          {"LinearizationTVI", "10"}},
         "LinearizationMinSlope and LinearizationMaxSlope: both 1 hold the curves straight, and "
         "LinearizationTVI asks"},
        {"LinearizationDeviceLink",
         {{"LinearizationMinSlope", "1"},
          {"LinearizationMaxSlope", "1"},
          {"LinearizationTVIChannel2", "0 0 50 10 100 0"}},
         "and LinearizationTVIChannel2 asks"},
        // Codes of no method: input curve kinds beyond the three, output bits no reader
        // knows (4096, 4, and 0x80, which the curves mask away).
        {"Printer", {{"ClipInValuesMode", "7"}}, "ClipInValuesMode: \"7\" is not"},
        {"Printer", {{"ClipInValuesMode", "3"}}, "ClipInValuesMode"},
        {"Printer", {{"ClipOutValuesMode", "4096"}}, "ClipOutValuesMode: \"4096\" is not"},
        {"Printer", {{"ClipOutValuesMode", "4"}}, "ClipOutValuesMode"},
        {"Printer", {{"ClipOutValuesMode", "128"}}, "ClipOutValuesMode"},
        // A channel's tone curve is pairs of numbers: the message names the channel's key.
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel0", "50"}},
         "LinearizationTVIChannel0: \"50\" is not pairs of a tone"},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel5", "0 0 50 10 100"}},
         "LinearizationTVIChannel5"},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel1", "0 0 150 10 100 0"}},
         "LinearizationTVIChannel1"},
        {"LinearizationDeviceLink",
         {{"LinearizationTVIChannel3", "0 0 x 10 100 0"}},
         "LinearizationTVIChannel3"},
        // A level of 0 is no black generation: the setter refused it, the calculation used
        // it as a level of its own.
        {"Printer", {{"BlackGeneration", "0"}}, "BlackGeneration: \"0\" is not"},
        {"Printer", {{"BlackGeneration", "-0.0"}}, "BlackGeneration"},
        // Codes without a reader behind them: an ink model, a tone model and a spot
        // conversion that do not exist.
        {"Printer", {{"MixInkMode", "2"}}, "MixInkMode"},
        // Rows wider than their readers: a preset size beyond -3..4 (read as the default or
        // as 4), a merging method other than 0 and 1 (any is the workflow method), bits of
        // no black-point correction or embedded profile.
        {"Printer",
         {{"ProfileSize", "999"}},
         "ProfileSize: \"999\" is not a whole number from -3 to 4"},
        {"Printer", {{"ProfileSize", "-500"}}, "ProfileSize"},
        // A display brightness says what 0 asks for (it is no 0 % white).
        {"Monitor",
         {{"MntrBrightness", "101"}},
         "MntrBrightness: \"101\" is not a whole percentage of the display's full white from "
         "10 to 100, or 0 for no brightness target (the full white, or the \"MntrLuminance\" "
         "asked for)"},
        {"MergeDeviceLink", {{"MergeMethod", "123456"}}, "MergeMethod"},
        {"MergeDeviceLink", {{"MergeMethod", "-7"}}, "MergeMethod"},
        {"Printer", {{"BPCCorrection", "2"}}, "BPCCorrection"},
        {"Printer", {{"BPCCorrection", "9"}}, "BPCCorrection"},
        {"DeviceLink", {{"SaveProfiles", "4"}}, "SaveProfiles"},
        // Names read as a method: an unknown or misspelt one was adapted by the default.
        {"Printer",
         {{"SrcIllumination", "D50"}, {"DstIllumination", "D65"}, {"AdaptationType", "CAT16"}},
         "AdaptationType: \"CAT16\" is not one of"},
        {"Printer",
         {{"SrcIllumination", "D50"}, {"DstIllumination", "D65"}, {"AdaptationType", "Bradfrod"}},
         "AdaptationType"},
        // A scaling is named by the number of its standard inside the text (its setter used
        // to take any text; the calculation refused another only with a white target).
        {"Printer",
         {{"MeasurementScaling", "ISO 12647-2"}},
         "MeasurementScaling: \"ISO 12647-2\" is not a text naming the scaling of ISO 13655 or "
         "ISO 15339"},
        {"Printer", {{"MixInkCurveType", "6"}}, "MixInkCurveType"},
        {"MergeDeviceLink", {{"MixInkConversion", "6"}}, "MixInkConversion"},
        {"DeviceLink", {{"DLQuality", "6"}}, "DLQuality"},
        // More patches than the chart generator makes, and a least count above the most.
        {"TestchartColors", {{"MaxPatchCount", "60000"}}, "MaxPatchCount"},
        {"TestchartColors", {{"MinPatchCount", "500"}, {"MaxPatchCount", "100"}}, "MinPatchCount"},
        // A profile option that is not set, and a method with text around it.
        {"Printer", {{"BlackGeneration", "SrcProfile"}}, "BlackGeneration"},
        {"Printer", {{"BlackGeneration", "Profile"}}, "BlackGeneration"},
        {"LinearizationDeviceLink", {{"LinearizationType", "xG7x"}}, "LinearizationType"},
        // A colour-difference code past the last mode (33) has no difference behind it.
        {"LinearizationDeviceLink", {{"LinearizationType", "34"}}, "LinearizationType"},
        {"LinearizationDeviceLink", {{"LinearizationType", "99"}}, "LinearizationType"},
        {"NamedColors", {}, "NamedColors"},
        // Named colours: when the mode acts, and how an ink count above 3 is read.
        {"NamedColors",
         {{"CalculateDCSMode", "3"}},
         "without \"RefProfile\" or beside given device values the data are written as they "
         "are"},
        {"NamedColors",
         {{"MaxChannels", "37"}},
         "MaxChannels: \"37\" is not a whole number from 0 to 36 (inks the spot-colour "
         "optimiser may mix: 1 to 3, or 0 and any count above 3 for no limit)"},
        {"TestchartColors", {{"MaxPatchCount", "0"}}, "TestchartColors"},
        // Channel limits that leave no ink, for every kind that reads them (they used to
        // be held only for the ink-limit link: the others answered 0 with nearly no ink).
        {"LinearizationDeviceLink", {{"InkLimitChannel", "0.2 0.2 0.2 0.2"}}, "InkLimitChannel"},
        {"ColorSeparation",
         {{"ColorSeparationLinearization", "1"}, {"InkLimitChannel", "0.2 0.2 0.2 0.2"}},
         "InkLimitChannel"},
        {"PreviewProfile", {{"InkLimitChannel", "0.3 0.1 0 0"}}, "InkLimitChannel"},
        // Values of the right type in the wrong role. A light that is no white (a green
        // one, one of no X and Z) or a device colour: the adaptation ran on it and gave a
        // printer 2137 apart from its data, or failed late naming neither option.
        {"Printer",
         {{"SrcIllumination", "D50"}, {"DstIllumination", "XYZ 1 100 1"}},
         "DstIllumination"},
        {"Printer",
         {{"SrcIllumination", "D50"}, {"DstIllumination", "XYZ 0 100 0"}},
         "DstIllumination"},
        {"Printer",
         {{"SrcIllumination", "CMYK 0 0 0 0"}, {"DstIllumination", "D50"}},
         "SrcIllumination"},
        {"Printer",
         {{"SrcIllumination", "Lab 50 0 0"}, {"DstIllumination", "XYZ 10 100 200"}},
         "DstIllumination"},
        // A fourth number or a second light was dropped unread.
        {"Printer",
         {{"SrcIllumination", "D50"}, {"DstIllumination", "XYZ 95.05 100 108.88 300"}},
         "DstIllumination"},
        {"Printer",
         {{"SrcIllumination", "Lab 100 0 0 77"}, {"DstIllumination", "D50"}},
         "SrcIllumination"},
        {"Printer",
         {{"SrcIllumination", "D50 D65"}, {"DstIllumination", "D50"}},
         "SrcIllumination"},
        {"Printer",
         {{"SrcIllumination", "D50"}, {"DstIllumination", "D65 300"}},
         "DstIllumination"},
        // One light alone, or a method without lights: the adaptation needs both and ran
        // on none, the profile the same as without them.
        {"Printer",
         {{"SrcIllumination", "D65"}},
         "SrcIllumination: \"D65\" is adapted to the "
         "light of DstIllumination, which is not set"},
        {"Printer",
         {{"DstIllumination", "A"}, {"AdaptationType", "Bradford"}},
         "DstIllumination: \"A\" is the light adapted to, from that of SrcIllumination, which "
         "is not set"},
        {"DeviceLink", {{"DstIllumination", "D50 10 Degrees"}}, "SrcIllumination, which"},
        {"Printer",
         {{"AdaptationType", "Bradford"}},
         "AdaptationType: \"Bradford\" is the method of the adaptation from SrcIllumination "
         "to DstIllumination, which are not set"},
        // A separation of colour temperatures or spectra: a 'kelv' link was written.
        {"ColorSeparation", {{"SrcSpace", "Kelvin"}}, "SrcSpace"},
        {"ColorSeparation", {{"SrcSpace", "Remission"}}, "SrcSpace"},
        {"ColorSeparation", {{"SrcSpace", "Emission"}}, "SrcSpace"},
        // ... or of a CIE type no profile header can name: an 'LCh ' link was written, and
        // JCh failed after the whole build on a value that is no number.
        {"ColorSeparation", {{"SrcSpace", "LCh"}}, "SrcSpace"},
        {"ColorSeparation", {{"SrcSpace", "JCh"}}, "SrcSpace"},
        {"ColorSeparation", {{"SrcSpace", "Jab"}}, "SrcSpace"},
        {"ColorSeparation", {{"SrcSpace", "Lcs"}}, "SrcSpace"},
        {"ColorSeparation", {{"SrcSpace", "LCh-uv"}}, "SrcSpace"},
        // A test chart stepped through a hue as if it were an ink: repeated blacks and
        // greys, two hues.
        {"TestchartColors",
         {{"DCSDataType", "HSV"}, {"MinPatchCount", "20"}, {"MaxPatchCount", "40"}},
         "DCSDataType"},
        {"TestchartColors",
         {{"DCSDataType", "HLS"}, {"MinPatchCount", "20"}, {"MaxPatchCount", "40"}},
         "DCSDataType"},
        // ICC files that make no black or multi-colour generation: the separation fell on to
        // the strongest black (level 0) or none.
        {"Printer", {{"BlackGeneration", TestData("icc/LStar-RGB.icc")}}, "BlackGeneration"},
        {"ColorSeparation", {{"BlackGeneration", TestData("icc/Gray.icc")}}, "BlackGeneration"},
        {"Printer",
         {{"MultiColorGeneration", TestData("icc/LStar-RGB.icc")}},
         "MultiColorGeneration"},
        // ... and profile options holding no printer of four inks, read the same way.
        {"Printer",
         {{"SrcProfile", TestData("icc/LStar-RGB.icc")}, {"BlackGeneration", "SrcProfile"}},
         "holds no black generation"},
        {"ColorSeparation",
         {{"AbstProfile", TestData("icc/Gray.icc")}, {"BlackGeneration", "AbstProfile"}},
         "holds no black generation"},
        // A black point read from a destination profile that is not set: the printer came
        // out as '4CLR' with less black for darker greys.
        {"Printer", {{"InkMax", "Profile"}}, "DstProfile"},
        {"Printer", {{"InkMax", "AdobeBPC"}}, "InkMax"},
        {"ColorSeparation", {{"InkMax", "AutoProfile"}}, "DstProfile"},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", c.type);
        std::string set;
        for (const auto& o : c.options)
        {
            p.SetOption(o.first, o.second.c_str());
            set += std::string(o.first) + "=" + o.second + " ";
        }
        std::string message;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u) << c.type << " " << set;
        EXPECT_NE(message.find(c.named), std::string::npos) << set << ": " << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr) << set;
        EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr) << set;
    }

    // The same relations hold for what they leave: ranges the right way round, a total at
    // or above the channels (below them for an ink-limit link), 0 for an automatic total, an ink split of ink channels, a
    // display white of daylight, a black below the white.
    const std::pair<const char*, std::vector<std::pair<const char*, const char*>>> sound[] = {
        {"Printer", {{"ClipMinOutValues", "0.05 0 0 0"}, {"ClipMaxOutValues", "1 1 1 0.95"}}},
        // A highlight cut and a shadow fill that leave tones between them, and the smooth
        // curve, which bends rather than cuts.
        {"Printer", {{"ClipMinOutValues", "-0.03"}, {"ClipMaxOutValues", "1.03"}}},
        {"Printer",
         {{"ClipMinOutValues", "-1"}, {"ClipMaxOutValues", "2"}, {"ClipOutValuesMode", "2"}}},
        {"Printer",
         {{"InkTotal", "0"},
          {"PerceptualCompression", "13"},
          {"RefGamutProfile", "reference.icc"},
          {"GridB2A0", "129"}}},
        {"InkLimitDeviceLink", {{"InkLimitChannel", "40 40 40 40"}, {"InkTotal", "50"}}},
        // An ink-limit link keeps a total below its channel limits: it limits a solid too.
        {"InkLimitDeviceLink", {{"InkLimitChannel", "80 100 100 100"}, {"InkTotal", "90"}}},
        // (Channels given: "Auto" without data is refused before any work.)
        {"InkSplitDeviceLink", {{"InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"}, {"SrcSpace", "CMYK"}}},
        {"Monitor",
         {{"MntrWhite", "95.047 100 108.883"},
          {"MntrLuminance", "120"},
          {"MntrBlackXYZ", "0.5 0.5 0.5"},
          {"MntrCurve", "2.2"}}},
        // A display's black a little bluer than its white, no black at all, the least
        // display gamma and the curve codes.
        {"Monitor",
         {{"MntrWhite", "95.047 100 108.883"},
          {"MntrBlackXYZ", "0.4 0.4 0.6"},
          {"MntrCurve", "0.2"}}},
        {"Monitor", {{"MntrLuminance", "100"}, {"MntrBlackXYZ", "0 0 0"}, {"MntrCurve", "0"}}},
        {"Monitor", {{"MntrCurve", "-2"}}},
        // "0" is the display's own white, as "native" is: a bluish black is held to the
        // whites a display may have, not to D50 (0.166 away, beyond the 0.15 allowed).
        {"Monitor", {{"MntrWhite", "0"}, {"MntrBlackXYZ", "0.44 0.5 1.06"}}},
        {"Monitor", {{"MntrWhite", "native"}, {"MntrBlackXYZ", "0.44 0.5 1.06"}}},
        {"LinearizationDeviceLink", {{"LinearizationType", "G7-GrayBalance"}}},
        {"LinearizationDeviceLink", {{"LinearizationType", "TR015-NPDC-Target"}}},
        {"LinearizationDeviceLink", {{"LinearizationType", "G7"}}},
        {"LinearizationDeviceLink", {{"LinearizationType", "33"}}},
        // The search's total moved by -300 (to 100) holds no least total above it: the
        // least total of 400 alone, the change alone.
        {"Printer", {{"AdjustInkTotal", "-300"}, {"BlackStart", "90"}, {"BlackWidth", "50"}}},
        // The search may lower 400 to 300 before the move: -100 leaves 200, a least total
        // of 200 holds.
        {"Printer", {{"AdjustInkTotal", "-100"}, {"InkTotalMinimum", "200"}}},
        {"Printer", {{"ClipMinInValues", "0"}, {"ClipMaxInValues", "1"}}},
        // An input clip within 3 % of either end, every curve kind and output bit a reader
        // knows, slopes at 1 with no tone aim, and channel curves of pairs.
        {"Printer",
         {{"ClipMinInValues", "0.02 0.02 0.02 0.03"},
          {"ClipMaxInValues", "0.98 0.98 0.97 1"},
          {"ClipInValuesMode", "2"},
          {"ClipOutValuesMode", "307"}}},
        {"LinearizationDeviceLink",
         {{"LinearizationMinSlope", "1"},
          {"LinearizationMaxSlope", "1"},
          {"LinearizationTVI", "0"}}},
        {"LinearizationDeviceLink",
         {{"LinearizationMinSlope", "0.9"},
          {"LinearizationMaxSlope", "1"},
          {"LinearizationTVI", "15"},
          {"LinearizationTVIChannel0", "0 0 50 10 100 0"}}},
        {"Printer", {{"BlackGeneration", "0.5"}}},
        {"Printer", {{"MeasurementCorrection", "1 4"}, {"MultiColorGeneration", "3"}}},
        // A least total at the total, below the search's own 400, or with a total chosen
        // from the black point.
        {"Printer", {{"InkTotal", "300"}, {"InkTotalMinimum", "300"}}},
        {"Printer", {{"InkTotalMinimum", "400"}}},
        {"ColorSeparation", {{"InkTotal", "0"}, {"InkTotalMinimum", "300"}}},
        {"MergePrinter", {{"ProfileSize", "-3"}, {"MixInkMode", "1"}, {"MixInkCurveType", "5"}}},
        {"MergeDeviceLink",
         {{"ProfileSize", "4"}, {"MergeMethod", "1"}, {"MixInkConversion", "5"}}},
        {"Printer",
         {{"BPCCorrection", "5"},
          {"SrcIllumination", "D50"},
          {"DstIllumination", "D65"},
          {"AdaptationType", "wrong VON kries"},
          {"MeasurementScaling", "ISO 15339-1"}}},
        {"DeviceLink",
         {{"SaveProfiles", "3"},
          {"DLExceptionList", "GridSize 17\nSpot CMYK 10 0 0 0 Border Auto Radius 2 IgnoreTAC\n\n"
                              "Range CMYK 0 0 0 0 CMYK 10 10 10 10\nTAC Min 250 Max 300"}}},
        {"TestchartColors", {{"MinPatchCount", "500"}, {"MaxPatchCount", "0"}}},
        {"TestchartColors", {{"MinPatchCount", "100"}, {"MaxPatchCount", "100"}}},
        {"DeviceLink", {{"DLQuality", "5"}}},
        // One channel with ink is enough; a separation's total of 0 still chooses one.
        {"LinearizationDeviceLink", {{"InkLimitChannel", "0.2 0.2 0.2 1"}}},
        {"ColorSeparation",
         {{"InkLimitChannel", "0 0 0 50"},
          {"InkTotal", "0"},
          {"ColorSeparationLinearization", "1"}}},
        // Lights that are whites, by name or as a colour, and sources of a separation.
        {"Printer", {{"SrcIllumination", "D50"}, {"DstIllumination", "D65"}}},
        {"Printer",
         {{"SrcIllumination", "XYZ 96.42 100 82.49"}, {"DstIllumination", "Lab 100 0 0"}}},
        {"Printer",
         {{"SrcIllumination", "D50 10 Degrees"},
          {"DstIllumination", "XYZ 95.05 100 108.88 10 Degrees"}}},
        // A light alone that is the connection space's D50 asks for no adaptation: the
        // desktop program sends its D50 source spectrum with an empty destination and the
        // method "Auto" for none.
        {"Printer",
         {{"SrcIllumination", kD50Spectrum}, {"DstIllumination", ""}, {"AdaptationType", "Auto"}}},
        {"Printer", {{"DstIllumination", "D50"}}},
        {"Monitor", {{"AdaptationType", "CAT02"}}},
        {"ColorSeparation", {{"SrcSpace", "Lab"}}},
        {"ColorSeparation", {{"SrcSpace", "RGB"}}},
        {"ColorSeparation", {{"SrcSpace", "XYZ"}}},
        {"ColorSeparation", {{"SrcSpace", "Luv"}}},
        {"ColorSeparation", {{"SrcSpace", "Yxy"}}},
        // A black point given with numbers keeps them without a destination profile.
        {"Printer", {{"InkMax", "92.4 81 79.5 96.1 Profile"}}},
    };
    for (const auto& s : sound)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", s.first);
        for (const auto& o : s.second)
            EXPECT_EQ(p.SetOption(o.first, o.second), 0) << o.first << " " << o.second;
        EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u) << s.first;
    }

    // Exception colours as their reader reads them, refused by the setter (3) and before
    // any work with the reader's own code: a value that is no finite number (10, naming
    // the line, the patch and the field, as a value beyond its range is; the line used to
    // be dropped), a line of no form or a word it does not read (3).
    const struct
    {
        const char* list;
        unsigned long code;
        const char* named;
    } lists[] = {
        {"Spot CMYK nan 0 0 0", 10, "DLExceptionList: exception colours, line 1: patch 1, field CMYK_C"},
        {"Spot CMYK 500 0 0 0", 10, "line 1: patch 1, field CMYK_C: 500 is not within 0 to 100"},
        {"Spot CMYK 10 0 0 0\nTAC Min 200 Max inf", 10, "exception colours, line 2: field TAC Max"},
        {"Spot CMYK 10 0 0 0 Radus 3", 3, "line 1: words not understood: Radus 3"},
        {"Spto CMYK 10 0 0 0", 3, "line 1: \"Spto CMYK 10 0 0 0\" is no line of the text"},
    };
    for (const auto& l : lists)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        EXPECT_EQ(p.SetOption("DLExceptionList", l.list), 3) << l.list;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), l.code) << l.list;
        EXPECT_NE(message.find(l.named), std::string::npos) << l.list << ": " << message;
    }
}

// The least total a calculation stores as its default (300), and that default an options
// file brings, are held to the total by the search itself: a later calculation with the same
// calculator, or a stored set of options, is not refused for them. The caller's own
// least total is.
TEST(KvOptionTable, StoredLeastTotalIsNoCallersChoice)
{
    QuillProfiler p;
    p.SetOption("InkTotal", "150");
    // What the black-point search leaves behind.
    EXPECT_EQ(std::string(p.GetOption("InkTotalMinimum", "300", true).c_str()), "300");
    EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u);

    const TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::string path = folder.Path("options-least-total.txt");
    {
        KvDataBase db;
        db.SetString("InkTotal", "150");
        db.SetString("InkTotalMinimum", "300");
        db.WriteToFile(KvFileSpec(path.c_str(), kFolderNone));
    }
    QuillProfiler imported;
    imported.SetOption("InkTotalMinimum", "300");
    KvFileSpec file(path.c_str(), kFolderNone);
    imported.ImportOptions(file);
    EXPECT_EQ(ErrorOf([&] { imported.CheckOptions(); }), 0u);
    std::remove(path.c_str());

    // Any other least total a file brings is the caller's, held to the total as one set
    // (it passed: every import was taken for a stored default).
    {
        KvDataBase db;
        db.SetString("InkTotal", "150");
        db.SetString("InkTotalMinimum", "250");
        db.WriteToFile(KvFileSpec(path.c_str(), kFolderNone));
    }
    QuillProfiler chosen;
    chosen.ImportOptions(file);
    std::string chosenMessage;
    EXPECT_EQ(ErrorOf([&] { chosen.CheckOptions(); }, &chosenMessage), 3u);
    EXPECT_NE(chosenMessage.find("InkTotalMinimum"), std::string::npos) << chosenMessage;
    std::remove(path.c_str());

    // Given by the caller, in either order, it is held to the total in effect.
    std::string message;
    EXPECT_EQ(p.SetOption("InkTotalMinimum", "300"), 0);
    EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }, &message), 3u);
    EXPECT_NE(message.find("InkTotalMinimum"), std::string::npos) << message;
    EXPECT_EQ(p.SetOption("InkTotal", "300"), 0);
    EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u);
    EXPECT_EQ(p.SetOption("InkTotalMinimum", ""), 0);
    EXPECT_EQ(p.SetOption("InkTotal", "150"), 0);
    EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u);
}

// A black generation that is none is refused and not stored (it was stored, and the save
// then answered 0 with a GCR of level 0); a path under the reserved name is refused and
// not stored either (it was stored inside the data base's own information and lost).
TEST(KvOptionTable, RefusedBlackGenerationAndReservedPathsAreNotStored)
{
    QuillProfiler p;
    for (const char* value : {"nan", "inf", "Ink", "1e400", "NoProfileHere", "SrcProfiles"})
    {
        EXPECT_EQ(p.SetOption("BlackGeneration", value), 3) << value;
        EXPECT_FALSE(p.HasOption("BlackGeneration")) << value;
    }
    for (const char* value : {"GCRMax", "-1.5", "DstProfile", "MaxK"})
        EXPECT_EQ(p.SetOption("BlackGeneration", value), 0) << value;
    EXPECT_EQ(std::string(p.GetOption("BlackGeneration", "", false).c_str()), "MaxK");

    void* profiler = KvNewKvProfilerRef();
    // Every spelling the data base reads as a path into its own information.
    for (const char* key : {"_DBInfo/x", "/_DBInfo/x", "/_DBInfo", "_DBInfo/", "/_DBInfo/x/y"})
    {
        EXPECT_EQ(KvSetProfilerOption(profiler, key, "1"), 3) << key;
        char out[KV_PROFILER_OPTION_BUFFER] = {};
        EXPECT_EQ(KvGetProfilerOption(profiler, key, out), 0) << key;
        EXPECT_STREQ(out, "") << key;
        EXPECT_EQ(static_cast<QuillProfiler*>(profiler)->GetOptions()->GetCount(), 0) << key;
    }
    KvFreeKvProfilerRef(profiler);
}

} // namespace file_QuillOptionTableTest
