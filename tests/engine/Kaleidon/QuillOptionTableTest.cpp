// The declared option table: every row refuses values outside it at its setter or, at
// the latest, before a calculation starts; and the values that used to pass unnoticed
// (ink limits below 0 or not numbers, the reserved name of a data base's information).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvOptionTable.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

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
        return row.check != nullptr ? std::vector<std::string>{"abc", "-5", " ", "inf"}
                                     : std::vector<std::string>{};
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
    switch (row.type)
    {
    case KvOptionType::kInteger:
    case KvOptionType::kNumber:
    case KvOptionType::kNumbers:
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
        {"AveragingMode", "Averaging"},       {"RedundancyMode", "Redundancy"},
        {"SmoothAmount", "Smooth"},           {"SmoothProtectLights", "Smooth"},
        {"BrightenerAmount", "Brightener"},   {"BlackOverprintMode", "BlackOverprint"},
    };
    for (const auto& s : kSteps)
    {
        if (setting != s.setting) continue;
        void* session = KvNewKvCorrectionRef();
        long stored = KvDoCorrection(session, s.setting, value.c_str(), nullptr, nullptr);
        long ran = KvDoCorrection(session, s.step, "1", nullptr, nullptr);
        KvFreeKvCorrectionRef(session);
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
            p.SetOption(key.c_str(), inside.c_str());
            EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u) << key << " '" << inside << "'";
        }
    }
    EXPECT_GT(walked, 800);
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

    const std::string path = testing::TempDir() + "options-table-import.txt";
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
