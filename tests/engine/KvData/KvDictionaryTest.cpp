/*
 * Checks a dictionary that keeps its entries in insertion order and finds them by key or by
 * number. The first test takes one string-keyed object through appends, overwrites, failed lookups
 * and a copy, so its expectations build on the writes before them; the second repeats the basics
 * with integer keys.
 */
#include "KvData/KvDictionary.h"

#include <gtest/gtest.h>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"

namespace file_KvDictionaryTest
{

TEST(KvDictionaryTest, IndexingAppendsInInsertionOrder)
{
    KvDictionary<KvString, double> d;
    d["gamma"] = 2.2;
    d["white"] = 100.0;
    // Overwriting keeps the slot: "gamma" stays at index 0 and the count at 2.
    d["gamma"] = 1.8;
    EXPECT_EQ(d.GetCount(), 2);
    EXPECT_EQ(d.GetIndex("gamma"), 0);
    EXPECT_EQ(d.Index("white"), 1);
    EXPECT_EQ(d.GetValue(0), 1.8);
    EXPECT_EQ(d["black"], 0.0); // appended with a default value
    EXPECT_EQ(d.GetCount(), 3);
    EXPECT_TRUE(d.GetKey(2) == "black");

    EXPECT_EQ(d.GetIndex("absent"), -1);
    try
    {
        d.Index("absent");
        FAIL() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 7u);
    }

    // Copies are independent once written.
    KvDictionary<KvString, double> copy(d);
    copy["gamma"] = 3.0;
    EXPECT_EQ(d["gamma"], 1.8);
    EXPECT_TRUE(copy.RemoveKey("white"));
    EXPECT_FALSE(copy.RemoveKey("white"));
    EXPECT_EQ(copy.GetCount(), 2);
    // Removing "white" at index 1 closes the gap, so "black" moves from 2 to 1, in the copy only.
    EXPECT_EQ(copy.GetIndex("black"), 1);
    EXPECT_EQ(d.GetCount(), 3);
}

TEST(KvDictionaryTest, NumericKeys)
{
    KvDictionary<unsigned long, KvString> d;
    d[0x434D594Bul] = "four";
    d[0x52474220ul] = "three";
    EXPECT_TRUE(d[0x434D594Bul] == "four");
    EXPECT_EQ(d.GetIndex(0x4C616220ul), -1);
    d.Clear();
    EXPECT_EQ(d.GetCount(), 0);
}

} // namespace file_KvDictionaryTest
