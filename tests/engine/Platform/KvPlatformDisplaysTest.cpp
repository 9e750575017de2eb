// The Linux display services: monitor names from EDID blocks, and the displays, gamma
// ramps and display profiles of a real X server (a private Xvfb where one is
// installed; skipped with a message where none can be started).
#include "Platform/KvPlatformDisplays.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvGamma.h"
#include "KvSystem/KvMonitorMgr.h"

extern char** environ;

namespace
{

std::vector<unsigned char> Edid(const char* name, int slot)
{
    std::vector<unsigned char> e(128, 0);
    const unsigned char header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(e.data(), header, 8);
    // A serial-number descriptor (0xFF) first, so the name is not simply the first one.
    e[54 + 3] = 0xFF;
    unsigned char* d = e.data() + 54 + 18 * slot;
    d[3] = 0xFC;
    size_t n = std::strlen(name);
    for (size_t i = 0; i < 13; ++i)
        d[5 + i] = i < n ? static_cast<unsigned char>(name[i]) : (i == n ? 0x0A : 0x20);
    return e;
}

} // namespace

TEST(KvPlatformDisplays, EDIDMonitorName)
{
    auto e = Edid("DELL U2720Q", 2);
    EXPECT_STREQ(KvPlatformEDIDMonitorName(e.data(), e.size()).c_str(), "DELL U2720Q");
    // Thirteen characters fill the field without a line feed; trailing spaces go.
    auto full = Edid("ABCDEFGHIJKLM", 3);
    EXPECT_STREQ(KvPlatformEDIDMonitorName(full.data(), full.size()).c_str(), "ABCDEFGHIJKLM");
    auto spaced = Edid("X", 1);
    spaced[54 + 18 + 6] = 0x20; // the line feed replaced by padding
    EXPECT_STREQ(KvPlatformEDIDMonitorName(spaced.data(), spaced.size()).c_str(), "X");
    // Short, without header, without name descriptor: no name.
    EXPECT_TRUE(KvPlatformEDIDMonitorName(e.data(), 127).isEmpty());
    auto bad = e;
    bad[0] = 1;
    EXPECT_TRUE(KvPlatformEDIDMonitorName(bad.data(), bad.size()).isEmpty());
    auto none = e;
    none[54 + 36 + 3] = 0xFE;
    EXPECT_TRUE(KvPlatformEDIDMonitorName(none.data(), none.size()).isEmpty());
    EXPECT_TRUE(KvPlatformEDIDMonitorName(nullptr, 128).isEmpty());
}

namespace
{

// A private X server for one test: Xvfb on a free display number, ended afterwards.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        const char* old = std::getenv("DISPLAY");
        if (old != nullptr) fOldDisplay = old;
        fHadDisplay = old != nullptr;
        for (int n = 90 + getpid() % 100; n < 300 && fPid == 0; ++n)
        {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st;
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
            const std::string display = ":" + std::to_string(n);
            const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1280x1024x24",
                                  "-nolisten", "tcp", nullptr};
            pid_t pid = 0;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                        const_cast<char* const*>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0) return; // not installed
            // Up to 5 s for the server's socket.
            for (int i = 0; i < 100 && stat(socket.c_str(), &st) != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (stat(socket.c_str(), &st) != 0 || waitpid(pid, nullptr, WNOHANG) != 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                continue;
            }
            fPid = pid;
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    ~PrivateXServer()
    {
        if (fPid != 0)
        {
            KvPlatformCloseDisplayConnection();
            KvMonitorMgr::SetPlatform(nullptr);
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        if (fHadDisplay)
            setenv("DISPLAY", fOldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    bool Running() const { return fPid != 0; }

private:
    pid_t fPid = 0;
    bool fHadDisplay = false;
    std::string fOldDisplay;
};

} // namespace

TEST(KvPlatformDisplays, XServerDisplaysGammaAndProfile)
{
    PrivateXServer server;
    if (!server.Running()) GTEST_SKIP() << "no X server: Xvfb is not installed or did not start";
    KvMonitorMgr::SetPlatform(nullptr);
    KvMonitorMgr* mgr = KvMonitorMgr::Instance();
    if (mgr->GetCount() == 0)
    {
        KvMonitorMgr::SetPlatform(nullptr);
        GTEST_SKIP() << "the X server lists no RandR output";
    }
    const KvMonitorMgr::Monitor m = mgr->GetMonitor(0);
    EXPECT_TRUE(m.main);
    EXPECT_EQ(m.bounds.left, 0);
    EXPECT_EQ(m.bounds.top, 0);
    EXPECT_EQ(m.bounds.right, 1280);
    EXPECT_EQ(m.bounds.bottom, 1024);
    EXPECT_STREQ(m.name.c_str(), "Monitor-0"); // the virtual screen has no EDID

    // A gamma table loaded into the CRTC reads back (within the ramp's resampling).
    KvGamma* g = KvGamma::New();
    EXPECT_TRUE(g->Supported());
    g->Fill(KvVector(3, 'RGB ', 0, 0, 0), KvVector(3, 'RGB ', 255, 240, 230),
            KvVector(3, 0, 1.0, 1.8, 2.2));
    KvGamma* back = KvGamma::New();
    bool loaded = true;
    try
    {
        g->Set();
        back->Get();
    }
    catch (const KvError& e)
    {
        loaded = false;
        EXPECT_EQ(e.GetErr(), 40u); // a server without CRTC gamma refuses clearly
    }
    if (loaded)
    {
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 256; i += 15)
                EXPECT_NEAR(back->GetValue(j, i), g->GetValue(j, i), 300) << j << " " << i;
    }
    else
        std::cerr << "the X server refused the gamma ramp\n";
    g->Delete();
    back->Delete();

    // A profile installed for the display is what the display reports afterwards.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("orvik-xdisplay-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string savedCache = oldCache != nullptr ? oldCache : "";
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    const std::string file = dir + "/display.icc";
    std::vector<char> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    KvMonitorMgr::SetIndexedMonitorProfile(KvFileSpec(file.c_str()), 0);
    KvFileSpec reported = KvMonitorMgr::GetIndexedMonitorProfile(0, true);
    std::ifstream in(reported.GetFullName().c_str(), std::ios::binary);
    std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, bytes) << reported.GetFullName().c_str();
    if (oldCache != nullptr)
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    std::filesystem::remove_all(dir);
    KvMonitorMgr::SetPlatform(nullptr);
}
