#include "Kaleidon/QuillProfiler.h"

#include <gtest/gtest.h>

#include "KvCore/KvString.h"

TEST(QuillProfiler, OptionsWithDefaults)
{
    QuillProfiler profiler;
    // A missing option gives the default and, without storing, stays missing.
    EXPECT_EQ(profiler.GetOption("MultiColorGeneration", "0", false), KvString("0"));
    EXPECT_FALSE(profiler.HasOption("MultiColorGeneration"));
    // Storing the default makes it the option's value for every later reader.
    EXPECT_EQ(profiler.GetOption("MultiColorGeneration", "4", true), KvString("4"));
    EXPECT_TRUE(profiler.HasOption("MultiColorGeneration"));
    EXPECT_EQ(profiler.GetOption("MultiColorGeneration", "0", false), KvString("4"));
    // A set option wins over any default and is not overwritten by storing one.
    profiler.SetOption("MultiColorStart", "35");
    EXPECT_EQ(profiler.GetOption("MultiColorStart", "-1", true), KvString("35"));
    profiler.SetOption("MultiColorStart", "");
    EXPECT_EQ(profiler.GetOption("MultiColorStart", "-1", false), KvString(""));
}
