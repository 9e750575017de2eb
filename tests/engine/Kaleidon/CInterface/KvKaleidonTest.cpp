// Engine information and profile writing of the C interface.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "TestSupport.h"
#include "helpers/LiveHandle.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvKaleidonTest
{

using namespace quilltest;

TEST(KvKaleidonGetInfo, VersionBufferAndKeys)
{
    const std::string version = "1.9.117, build 22692 (64 bit)";
    ASSERT_EQ(sizeof(void*), 8u);
    ASSERT_EQ(version.size(), 29u);
    char buf[100];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(KvKaleidonGetInfo("Version", buf, 30), 0);
    EXPECT_EQ(std::string(buf), version);

    // Too small: 6 and the buffer untouched.
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(KvKaleidonGetInfo("Version", buf, 29), 6);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(KvKaleidonGetInfo("Nothing", buf, 100), 9);
    EXPECT_EQ(KvKaleidonGetInfo("Nothing", buf, 0), 6);
    EXPECT_EQ(KvKaleidonGetInfo("version", buf, 100), 9);
    EXPECT_EQ(KvKaleidonGetInfo(nullptr, buf, 100), 3);
    EXPECT_EQ(KvKaleidonGetInfo("Version", nullptr, 100), 3);
    EXPECT_EQ(buf[0], '#');
}

TEST(KvKaleidonGetInfo, LastError)
{
    const KvError saved = KvGetLastError();
    KvSetLastError(KvError());
    char buf[512] = {};
    EXPECT_EQ(KvKaleidonGetInfo("Error", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "No Error");

    // A C function answering 3 for a missing argument records that error.
    EXPECT_EQ(KvWriteProfile(nullptr, nullptr, 0), 3);
    EXPECT_EQ(KvKaleidonGetInfo("LastErrorString", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, KvGetLastError().what());
    EXPECT_EQ(std::string(buf).rfind("Error=3 (KvWriteProfile: no profile", 0), 0u) << buf;
    KvSetLastError(saved);
}

// "ThreadError" is the error of the calling thread's last failed call, whatever another
// thread recorded since as the process-wide last error.
TEST(KvKaleidonGetInfo, ThreadErrorIsTheCallingThreads)
{
    const KvError saved = KvGetLastError();
    char own[512] = {}, global[512] = {};
    long ownResult = -1;
    std::thread([&] {
        char fresh[512] = {};
        EXPECT_EQ(KvKaleidonGetInfo("ThreadError", fresh, sizeof(fresh)), 0);
        EXPECT_STREQ(fresh, "No Error");
        EXPECT_EQ(KvWriteProfile(nullptr, nullptr, 0), 3);
        std::thread([] { EXPECT_EQ(KvSetProfilerOption(nullptr, "ProfileType", "Printer"), 3); }).join();
        ownResult = KvKaleidonGetInfo("ThreadError", own, sizeof(own));
        EXPECT_EQ(KvKaleidonGetInfo("Error", global, sizeof(global)), 0);
    }).join();
    EXPECT_EQ(ownResult, 0);
    EXPECT_EQ(std::string(own).rfind("Error=3 (KvWriteProfile: no profile", 0), 0u) << own;
    EXPECT_EQ(std::string(global).rfind("Error=3 (KvSetProfilerOption: no profiler handle", 0), 0u) << global;
    // Too small a buffer: 6, as for the other keys.
    EXPECT_EQ(KvKaleidonGetInfo("ThreadError", own, 3), 6);
    KvSetLastError(saved);
}

TEST(KvWriteProfile, TextAndProfileTargets)
{
    icctest::TempDir dir;
    KvICCProfile profile(RGBPrinter());
    const LiveHandle live(&profile, KvHandleKind::kProfile);
    KvFileSpec txt{KvString(dir.File("data.txt").c_str())};
    ASSERT_EQ(txt.GetType(), kFileTypeText);
    const LiveHandle liveTxt(&txt, KvHandleKind::kFileSpec);

    // No characterization data: an empty file, replacing what was there.
    WriteFile(dir.File("data.txt"), "old contents");
    EXPECT_EQ(KvWriteProfile(&profile, &txt, 0), 0);
    EXPECT_EQ(ReadFile(dir.File("data.txt")), "");

    // The 'targ' text with its terminating zero.
    profile.AddTextTag('targ', "CGATS.17\nBEGIN_DATA\nEND_DATA\n");
    EXPECT_EQ(KvWriteProfile(&profile, &txt, 0), 0);
    EXPECT_EQ(ReadFile(dir.File("data.txt")),
              std::string("CGATS.17\nBEGIN_DATA\nEND_DATA\n", 29) + std::string(1, '\0'));

    // Flags 4 on a version 2 profile: a version 4.2 file with an ID, its description
    // naming the file.
    const std::string path = dir.File("Written V4.icc");
    KvFileSpec icc{KvString(path.c_str())};
    const LiveHandle liveIcc(&icc, KvHandleKind::kFileSpec);
    EXPECT_EQ(KvWriteProfile(&profile, &icc, 4), 0);
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x04200000u);
    char text[128] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof(text));
    EXPECT_STREQ(text, "Written V4.icc");
    cmsUInt8Number id[16] = {};
    cmsGetHeaderProfileID(h, id);
    cmsUInt8Number zero[16] = {};
    EXPECT_NE(std::memcmp(id, zero, 16), 0);
    cmsCloseProfile(h);

    // Missing arguments, then an unwritable target.
    EXPECT_EQ(KvWriteProfile(nullptr, &icc, 0), 3);
    EXPECT_EQ(KvWriteProfile(&profile, nullptr, 0), 3);
    KvFileSpec noFolder{KvString(dir.File("missing/x.icc").c_str())};
    const LiveHandle liveNoFolder(&noFolder, KvHandleKind::kFileSpec);
    EXPECT_EQ(KvWriteProfile(&profile, &noFolder, 0), 12);
    KvFileSpec noFolderText{KvString(dir.File("missing/x.txt").c_str())};
    const LiveHandle liveNoFolderText(&noFolderText, KvHandleKind::kFileSpec);
    EXPECT_EQ(KvWriteProfile(&profile, &noFolderText, 0), 12);
}

} // namespace file_KvKaleidonTest
