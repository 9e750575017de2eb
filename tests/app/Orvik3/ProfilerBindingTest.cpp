#include "KvProfilerBinding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include "support/TestPathsQt.h"

namespace file_ProfilerBindingTest
{

TEST(ProfilerBinding, RealEngineBindsEveryFunctionOnce)
{
    ASSERT_TRUE(initProfiler(EnginePath()));
    const void* pointers[] = {
        (void*)KvNewFileSpecRef_f, (void*)KvFreeFileSpecRef_f, (void*)KvName2FileSpec_f,
        (void*)KvFileSpec2FullName_f, (void*)KvNewKvProfilerRef_f, (void*)KvFreeKvProfilerRef_f,
        (void*)KvSaveProfile_f, (void*)KvSetProfilerOption_f, (void*)KvGetProfilerOption_f,
        (void*)KvInitVectorDataSet_f, (void*)KvSetProfilerData_f, (void*)KvDoTrafo_f,
        (void*)KvGetProfilerSeparation_f, (void*)KvGetICCProfileTrafo_f, (void*)KvNewKvTrafoRef_f,
        (void*)KvFreeKvTrafoRef_f, (void*)KvGetTrafoSrcType_f, (void*)KvGetTrafoDstType_f,
        (void*)KvNewICCProfileRef_f, (void*)KvFreeICCProfileRef_f, (void*)KvReadProfile_f};
    for (const void* p : pointers)
        EXPECT_NE(p, nullptr);
    // Not one of the 21, and bound as well.
    EXPECT_NE((void*)KvCorrectionGetCxFReading_f, nullptr);

    // Bound once: a second call neither loads nor resolves again.
    auto* before = KvReadProfile_f;
    KvReadProfile_f = nullptr;
    EXPECT_TRUE(initProfiler("/nonexistent/vtProfiler"));
    EXPECT_EQ(KvReadProfile_f, nullptr);
    KvReadProfile_f = before;

    // The bound functions are the engine's: a file handle round-trips a path.
    KvFileSpec* fileSpec = KvNewFileSpecRef_f();
    ASSERT_NE(fileSpec, nullptr);
    KvName2FileSpec_f(fileSpec, "/tmp/x.icc");
    char buffer[1024] = {};
    KvFileSpec2FullName_f(fileSpec, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "/tmp/x.icc");
    KvFreeFileSpecRef_f(fileSpec);
}

// In a process of its own, where nothing is bound yet: a library without
// "KvGetTrafoDstType" fails as a whole, the names it has stay bound.
TEST(ProfilerBindingDeathTest, LibraryLackingOneNameFails)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool bound = initProfiler(EngineLackingPath());
            const bool kept = KvNewFileSpecRef_f && KvReadProfile_f && KvGetTrafoSrcType_f;
            std::_Exit(bound ? 1 : !kept ? 2 : KvGetTrafoDstType_f ? 3 : 7);
        },
        testing::ExitedWithCode(7), "");
}

} // namespace file_ProfilerBindingTest
