/*
 * Checks that the double and long arrays take one number from each blank-separated word, read a
 * word without a number as 0, and drop their old elements on SetString.
 */
#include "KvData/KvArrayOfNumbers.h"

#include <gtest/gtest.h>

namespace file_KvArrayOfNumbersTest
{

TEST(KvArrayOfNumbersTest, ReadsWordsUntilTheFirstEmptyOne)
{
    KvArrayOfDouble d(KvString("1 2,5  3"));
    ASSERT_EQ(d.GetCount(), 3);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], 2.5);
    EXPECT_EQ(d[2], 3.0);

    KvArrayOfLong l(KvString("\t4\r\n-5 x 6"));
    ASSERT_EQ(l.GetCount(), 4);
    EXPECT_EQ(l[0], 4);
    EXPECT_EQ(l[1], -5);
    EXPECT_EQ(l[2], 0); // a word that is no number
    EXPECT_EQ(l[3], 6);

    l.SetString("  ");
    EXPECT_EQ(l.GetCount(), 0);
}

} // namespace file_KvArrayOfNumbersTest
