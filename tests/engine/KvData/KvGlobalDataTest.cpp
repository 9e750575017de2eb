/*
 * Checks the process-wide settings: typed readers and writers over a shared data base that holds
 * values as text, and a key table that supplies defaults when the caller gives none. The state is
 * static, so each test starts with Init, which empties the stored values. The helpers look at the
 * raw text behind the typed calls, which tells a default that was stored from one that was merely
 * returned.
 */
#include <string>

#include <gtest/gtest.h>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"

namespace file_KvGlobalDataTest
{

namespace
{

std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// The marker "<missing>" sets an absent key apart from one stored as empty text.
std::string Stored(const char* key)
{
    return Str(KvGlobalData::mgDataBase->GetString(key, "<missing>"));
}

} // namespace

TEST(KvGlobalData, ReadersStoreTheirDefaultsOnlyWhenAsked)
{
    KvGlobalData::Init();
    EXPECT_EQ(KvGlobalData::GetInt("LinkDefaultOptions", 0, true), 0);
    EXPECT_EQ(Stored("LinkDefaultOptions"), "0");
    // The 0 stored by the first call wins over the new default 5.
    EXPECT_EQ(KvGlobalData::GetInt("LinkDefaultOptions", 5, true), 0);

    // With false as the last argument the default is returned but not stored.
    EXPECT_EQ(KvGlobalData::GetDouble("SpotColorOptimizerClipLo", 5, false), 5);
    EXPECT_EQ(Stored("SpotColorOptimizerClipLo"), "<missing>");
    EXPECT_TRUE(KvGlobalData::GetBool("UseOldBPC", true, true));
    EXPECT_EQ(Stored("UseOldBPC"), "true");
    EXPECT_EQ(Str(KvGlobalData::GetString("CustomIntent0/mode", "0", true)), "0");
    // The slash in "CustomIntent0/mode" makes a nested data base, which exists once the default is
    // stored.
    ASSERT_NE(KvGlobalData::mgDataBase->GetDB("CustomIntent0"), nullptr);

    KvGlobalData::SetDouble("OOGLimit", 0.5);
    EXPECT_EQ(Stored("OOGLimit"), "0.5");
    KvGlobalData::SetInt("SpotColorWorkflowOption", 3);
    EXPECT_EQ(KvGlobalData::GetInt("SpotColorWorkflowOption", 1, true), 3);
    KvGlobalData::SetString("OOGMethod", "dE2000");
    EXPECT_EQ(Str(KvGlobalData::GetString("OOGMethod", "dE76", true)), "dE2000");

    // Init discards everything, stored defaults included.
    KvGlobalData::Init();
    EXPECT_EQ(KvGlobalData::mgDataBase->GetCount(), 0);
    // Getting the default 1 back shows that the 3 set above is gone.
    EXPECT_EQ(KvGlobalData::GetInt("SpotColorWorkflowOption", 1, false), 1);
}

TEST(KvGlobalData, TuningVariablesAndKeyTableDefaults)
{
    KvGlobalData::Init();
    EXPECT_EQ(gSeparationDefaultFactor, 0.9);
    EXPECT_EQ(gBrightenerSrc2DstFactor, 0.15);
    EXPECT_EQ(gDensityMode, 1);
    EXPECT_EQ(gInvColorFlags, 1);
    EXPECT_EQ(gInvColorDefaultRho, 0.7);
    EXPECT_EQ(gInvColorDefaultErrLimit, 0.1);

    // The default data base holds the starting values as text, made once.
    KvDataBase* defaults = KvGlobalData::mgDefaultDataBase;
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(Str(defaults->GetString("gSeparationDefaultFactor", "")), "0.9");
    EXPECT_EQ(Str(defaults->GetString("gBrightenerSrc2DstFactor", "")), "0.15");
    EXPECT_EQ(Str(defaults->GetString("gDensityMode", "")), "1");
    EXPECT_EQ(Str(defaults->GetString("gInvColorDefaultErrLimit", "")), "0.1");
    EXPECT_EQ(defaults->GetCount(), 6);
    KvGlobalData::Init();
    // The same pointer after a second Init: the defaults are kept while the stored values are
    // dropped.
    EXPECT_EQ(KvGlobalData::mgDefaultDataBase, defaults);

    // The key table's own defaults and store rules.
    EXPECT_EQ(KvGlobalData::GetDouble("OOGLimit"), 5.0);
    EXPECT_EQ(Str(KvGlobalData::GetString("OOGMethod")), "dE76");
    EXPECT_EQ(Str(KvGlobalData::GetString("OOGColor")), "255 0 255");
    EXPECT_EQ(Str(KvGlobalData::GetString("ApplicationName")), "Unknown");
    EXPECT_EQ(Str(KvGlobalData::GetString("ProfileCreator")), "Kvra");
    EXPECT_EQ(KvGlobalData::GetInt("LinkDefaultOptions"), 0);
    EXPECT_FALSE(KvGlobalData::GetBool("MonitorSimulation"));
    // Readers called with the key alone take both the default and the decision to store it from
    // the table. "OOGLimit" leaves "5" behind, while "SpotColorOptimizerDeltaFactor" returns 0.1
    // and stays absent.
    EXPECT_EQ(Stored("OOGLimit"), "5");
    EXPECT_EQ(Stored("OOGColor"), "255 0 255");
    EXPECT_EQ(KvGlobalData::GetDouble("SpotColorOptimizerDeltaFactor"), 0.1);
    EXPECT_EQ(Stored("SpotColorOptimizerDeltaFactor"), "<missing>");

    int count = 0;
    const KvGlobalDataKey* table = KvGlobalData::GetKeyTable(&count);
    EXPECT_EQ(count, 24);
    // FindKey returns a pointer into the table itself, so addresses are compared; inserting a row
    // before this one shifts the 21.
    EXPECT_EQ(KvGlobalData::FindKey("CxFCreator"), &table[21]);
    EXPECT_EQ(KvGlobalData::FindKey("NoSuchKey"), nullptr);

    // A key that is not in the table, or asked with the wrong type, is error 3.
    for (auto call : {+[] { KvGlobalData::GetInt("NoSuchKey"); },
                      +[] { KvGlobalData::GetInt("OOGMethod"); }})
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 3u);
        }
    }
}

} // namespace file_KvGlobalDataTest
