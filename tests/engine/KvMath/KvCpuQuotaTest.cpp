#include <gtest/gtest.h>

#include <string>

#include "KvMath/KvCpuQuota.h"

namespace file_KvCpuQuotaTest
{

namespace
{

struct QuotaCase
{
    const char* text;
    int cores;
};

// cgroup v2 "cpu.max": ceil(quota / period) cores; no limit, or text of another form, 0.
TEST(KvCpuQuota, CpuMaxGivesTheCoresOfItsQuotaRoundedUp)
{
    const QuotaCase cases[] = {
        {"200000 100000\n", 2},   // a container started with two CPUs
        {"150000 100000\n", 2},   // one and a half: the second core is partly used
        {"50000 100000\n", 1},    // half a core still gets one thread
        {"1 100000", 1},
        {"800000 100000", 8},
        {"  300000\t100000  \n", 3},
        {"max 100000\n", 0},      // no limit
        {"max\n", 0},
        {"", 0},
        {"\n", 0},
        {"200000\n", 0},          // no period
        {"200000 0\n", 0},
        {"-1 100000\n", 0},
        {"0 100000\n", 0},
        {"200000 100000 7\n", 0}, // not the file's form
        {"2e5 100000\n", 0},
        {"200000x 100000\n", 0},
        {"99999999999999999999 100000\n", 0}, // beyond a 64-bit number
        {"9000000000000000000 1\n", 2147483647},
    };
    for (const QuotaCase& c : cases)
        EXPECT_EQ(KvCpuQuotaOfCpuMax(c.text), c.cores) << '"' << c.text << '"';
}

// cgroup v1: cpu.cfs_quota_us is -1 without a limit.
TEST(KvCpuQuota, CfsQuotaAndPeriodGiveTheCoresRoundedUp)
{
    EXPECT_EQ(KvCpuQuotaOfCfs("200000\n", "100000\n"), 2);
    EXPECT_EQ(KvCpuQuotaOfCfs("250000\n", "100000\n"), 3);
    EXPECT_EQ(KvCpuQuotaOfCfs("10000\n", "100000\n"), 1);
    EXPECT_EQ(KvCpuQuotaOfCfs("-1\n", "100000\n"), 0);
    EXPECT_EQ(KvCpuQuotaOfCfs("200000\n", ""), 0);
    EXPECT_EQ(KvCpuQuotaOfCfs("", "100000\n"), 0);
    EXPECT_EQ(KvCpuQuotaOfCfs("200000\n", "0\n"), 0);
    EXPECT_EQ(KvCpuQuotaOfCfs("200000 5\n", "100000\n"), 0);
    EXPECT_EQ(KvCpuQuotaOfCfs("max\n", "100000\n"), 0);
}

// The group of the process from /proc/self/cgroup: the v2 line "0::path", or the v1 line
// whose controller list names the controller as a whole word.
TEST(KvCpuQuota, GroupPathIsTakenFromTheLineOfItsHierarchy)
{
    const std::string pureV2 = "0::/user.slice/user-1000.slice/session-3.scope\n";
    EXPECT_EQ(KvCgroupPathOf(pureV2, nullptr), "/user.slice/user-1000.slice/session-3.scope");
    EXPECT_EQ(KvCgroupPathOf(pureV2, "cpu"), "");

    const std::string hybrid = "12:pids:/docker/abc\n"
                               "4:cpuacct,cpu:/docker/abc\n"
                               "3:cpuset:/other\n"
                               "2:name=systemd:/init.scope\n"
                               "0::/docker/abc";
    EXPECT_EQ(KvCgroupPathOf(hybrid, "cpu"), "/docker/abc");
    EXPECT_EQ(KvCgroupPathOf(hybrid, "cpuset"), "/other");
    EXPECT_EQ(KvCgroupPathOf(hybrid, "cpuacct"), "/docker/abc");
    EXPECT_EQ(KvCgroupPathOf(hybrid, nullptr), "/docker/abc");

    // "cpu" is a word of the list, not a prefix of "cpuset" or "cpuacct".
    const std::string v1NoCpu = "3:cpuset:/a\n2:cpuacct:/b\n1:name=cpu:/c\n";
    EXPECT_EQ(KvCgroupPathOf(v1NoCpu, "cpu"), "");
    EXPECT_EQ(KvCgroupPathOf(v1NoCpu, nullptr), "");

    EXPECT_EQ(KvCgroupPathOf("", nullptr), "");
    EXPECT_EQ(KvCgroupPathOf("garbage\n:\n0:\n", nullptr), "");
    EXPECT_EQ(KvCgroupPathOf("0::\n", nullptr), "");
    EXPECT_EQ(KvCgroupPathOf("1:cpu:/\n", "cpu"), "/");
}

// Only a component that is ".." is a parent step (the path is then read as the root
// group); ".." at the start, end or inside a name is part of the name.
TEST(KvCpuQuota, OnlyAWholeDotDotComponentIsAParentStep)
{
    const struct
    {
        const char* path;
        bool parentStep;
    } cases[] = {
        {"/a/../b", true}, {"/..", true},       {"..", true},         {"/a/..", true},
        {"../a", true},    {"/a//../b", true},  {"/..batch", false},  {"/x../y", false},
        {"/a..b", false},  {"/a/b..", false},   {"/...", false},      {"/.", false},
        {"/", false},      {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvCgroupPathHasParentStep(c.path), c.parentStep) << c.path;
}

} // namespace

} // namespace file_KvCpuQuotaTest
