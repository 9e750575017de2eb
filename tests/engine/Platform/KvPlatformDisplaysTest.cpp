// The Linux display services: monitor names from EDID blocks, and the displays, gamma
// ramps and display profiles of a real X server (a private Xvfb where one is
// installed; skipped with a message where none can be started).
#include "Platform/KvPlatformDisplays.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvGamma.h"
#include "KvSystem/KvMonitorMgr.h"
#include "support/TempFolder.h"

extern char** environ;

namespace file_KvPlatformDisplaysTest
{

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

// A private X server for one test: Xvfb on a display number it picks itself (it tells
// the number through a pipe once it is ready), ended afterwards. Chosen by the server, the
// number is never one that another test run, started at the same moment, also takes.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        const char* old = std::getenv("DISPLAY");
        if (old != nullptr) fOldDisplay = old;
        fHadDisplay = old != nullptr;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // The server's end as descriptor 3 of the server (above the standard ones here).
        const int end = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        close(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, end, 3);
        const int rc = end >= 0 ? posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                               const_cast<char* const*>(argv), environ)
                                : -1;
        posix_spawn_file_actions_destroy(&actions);
        if (end >= 0) close(end);
        // Up to 10 s for the server's number ("95\n"); none: not installed or not started.
        std::string number;
        for (bool done = rc != 0; !done;)
        {
            pollfd ready{fds[0], POLLIN, 0};
            char c = 0;
            done = poll(&ready, 1, 10000) <= 0 || read(fds[0], &c, 1) != 1 || c == '\n';
            if (!done) number += c;
        }
        close(fds[0]);
        if (rc != 0) return;
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            return;
        }
        fPid = pid;
        fDisplay = ":" + number;
        setenv("DISPLAY", fDisplay.c_str(), 1);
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
    // Kills the server at once, as a crash or a lost forwarding would end it.
    void Kill()
    {
        if (fPid == 0) return;
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = 0;
    }
    // Still running: the display the test used was this server's own (a server that
    // found its display taken would have ended).
    bool StillRunning() const { return fPid != 0 && waitpid(fPid, nullptr, WNOHANG) == 0; }
    const std::string& Display() const { return fDisplay; }

private:
    pid_t fPid = 0;
    std::string fDisplay;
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
        ProcessTempPath("orvik-xdisplay-" + std::to_string(getpid()));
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
    // Another profile replaces the file the display's profile is handed out in: a reader
    // of the earlier one still reads it whole.
    std::ifstream held(reported.GetFullName().c_str(), std::ios::binary);
    std::vector<char> other(400, 'o');
    std::ofstream(file, std::ios::binary).write(other.data(), static_cast<long>(other.size()));
    KvMonitorMgr::SetIndexedMonitorProfile(KvFileSpec(file.c_str()), 0);
    KvFileSpec again = KvMonitorMgr::GetIndexedMonitorProfile(0, true);
    EXPECT_STREQ(again.GetFullName().c_str(), reported.GetFullName().c_str());
    std::vector<char> earlier((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
    EXPECT_EQ(earlier, bytes);
    std::ifstream now(again.GetFullName().c_str(), std::ios::binary);
    EXPECT_EQ(std::vector<char>((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>()), other);
    // A second display whose output has the same name hands out a file of its own: the
    // first display's file keeps the first display's profile.
    {
        PrivateXServer second;
        ASSERT_TRUE(second.Running());
        KvPlatformCloseDisplayConnection();
        KvMonitorMgr::SetPlatform(nullptr);
        ASSERT_GT(KvMonitorMgr::Instance()->GetCount(), 0);
        std::vector<char> third(500, 't');
        std::ofstream(file, std::ios::binary).write(third.data(), static_cast<long>(third.size()));
        KvMonitorMgr::SetIndexedMonitorProfile(KvFileSpec(file.c_str()), 0);
        const KvFileSpec secondFile = KvMonitorMgr::GetIndexedMonitorProfile(0, true);
        EXPECT_STRNE(secondFile.GetFullName().c_str(), again.GetFullName().c_str());
        std::ifstream mine(secondFile.GetFullName().c_str(), std::ios::binary);
        EXPECT_EQ(std::vector<char>((std::istreambuf_iterator<char>(mine)), std::istreambuf_iterator<char>()), third);
        std::ifstream first(again.GetFullName().c_str(), std::ios::binary);
        EXPECT_EQ(std::vector<char>((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>()), other);
    }
    if (oldCache != nullptr)
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    std::filesystem::remove_all(dir);
    KvMonitorMgr::SetPlatform(nullptr);
    EXPECT_TRUE(server.StillRunning()) << "the display " << server.Display() << " was another server's";
}

// A display profile of a test's own for display 0 of $DISPLAY (installed by the process
// that asks: the server forgets it when its last client leaves), cached under a folder of
// the test's; the folder and the earlier cache setting go at the end.
class DisplayProfile
{
public:
    DisplayProfile(char fill)
        : fDir(ProcessTempPath("orvik-xprofile-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(fDir);
        if (const char* old = std::getenv("XDG_CACHE_HOME")) fOldCache = old;
        fHadCache = std::getenv("XDG_CACHE_HOME") != nullptr;
        setenv("XDG_CACHE_HOME", fDir.c_str(), 1);
        fBytes.assign(300, fill);
    }
    ~DisplayProfile()
    {
        if (fHadCache)
            setenv("XDG_CACHE_HOME", fOldCache.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(fDir);
    }
    bool Install() const
    {
        const std::string file = fDir + "/display.icc";
        std::ofstream(file, std::ios::binary)
            .write(fBytes.data(), static_cast<long>(fBytes.size()));
        try
        {
            KvMonitorMgr::SetIndexedMonitorProfile(KvFileSpec(file.c_str()), 0);
        }
        catch (const KvError&)
        {
            return false;
        }
        return true;
    }
    // 0: the display reports this profile; 1: other bytes; 2: no display or no profile.
    int Ask() const
    {
        try
        {
            const KvFileSpec f = KvMonitorMgr::GetIndexedMonitorProfile(0, true);
            std::ifstream in(f.GetFullName().c_str(), std::ios::binary);
            const std::vector<char> read((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
            return read == fBytes ? 0 : 1;
        }
        catch (const KvError&)
        {
            return 2;
        }
    }

private:
    std::string fDir;
    std::string fOldCache;
    bool fHadCache = false;
    std::vector<char> fBytes;
};

int ExitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The X connection belongs to the process that opened it: a forked child that asks for
// the display profile asks on a connection of its own, and its parent's connection keeps
// working (on a shared one the parent's Xlib meets replies it never asked for and ends
// the parent). The asking parent is a process of its own, so that a parent ended shows as
// its exit status.
TEST(KvPlatformDisplays, ForkedChildAsksOnAConnectionOfItsOwn)
{
    PrivateXServer server;
    if (!server.Running()) GTEST_SKIP() << "no X server: Xvfb is not installed or did not start";
    KvMonitorMgr::SetPlatform(nullptr);
    if (KvMonitorMgr::Instance()->GetCount() == 0) GTEST_SKIP() << "no RandR output";
    const DisplayProfile profile('p');
    KvPlatformCloseDisplayConnection(); // the parent below opens its own
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0)
    {
        alarm(60);
        (void)profile.Ask(); // lists the displays
        if (!profile.Install()) _exit(9);
        if (profile.Ask() != 0) _exit(10);
        for (int i = 0; i < 3; ++i)
        {
            const pid_t child = fork();
            if (child == 0) _exit(profile.Ask() == 0 ? 0 : 20);
            if (ExitStatus(child) != 0) _exit(21);
            if (profile.Ask() != 0) _exit(30);
        }
        _exit(0);
    }
    EXPECT_EQ(ExitStatus(parent), 0)
        << "10: first ask wrong, 21: the child's wrong, 30: the parent's after the child wrong";
}

// A server that goes away under an open connection (a crash, a restart, a dropped
// forwarding) makes the next query answer "no display" instead of ending the caller; a
// later query finds the display of a new server. The caller is a process of its own.
TEST(KvPlatformDisplays, LostServerAnswersNoDisplayAndALaterServerIsFound)
{
    PrivateXServer first;
    if (!first.Running()) GTEST_SKIP() << "no X server: Xvfb is not installed or did not start";
    KvMonitorMgr::SetPlatform(nullptr);
    if (KvMonitorMgr::Instance()->GetCount() == 0) GTEST_SKIP() << "no RandR output";
    const DisplayProfile profile('q');
    KvPlatformCloseDisplayConnection();
    // The caller tells where it is on "up"; the test answers on "down" when it has done
    // its part: killed the server, then started another (whose display it sends). A
    // caller ended early ends neither the test (no SIGPIPE) nor the wait for it.
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, down), 0);
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0)
    {
        alarm(60);
        close(up[0]);
        close(down[1]);
        (void)profile.Ask(); // lists the displays
        if (!profile.Install()) _exit(9);
        const int before = profile.Ask();
        char display[64] = {};
        if (before != 0 || write(up[1], "a", 1) != 1) _exit(10);
        if (read(down[0], display, 1) != 1) _exit(11); // the server is gone
        if (profile.Ask() != 2) _exit(20);
        if (KvMonitorMgr::Instance()->GetCount() != 0) _exit(21);
        if (write(up[1], "b", 1) != 1) _exit(22);
        if (read(down[0], display, sizeof display - 1) <= 0) _exit(23);
        setenv("DISPLAY", display, 1); // often the display number the first server had
        (void)profile.Ask();           // lists the displays again; no profile there yet
        if (KvMonitorMgr::Instance()->GetCount() == 0) _exit(30);
        _exit(profile.Install() && profile.Ask() == 0 ? 0 : 31);
    }
    close(up[1]);
    close(down[0]);
    char c = 0;
    std::unique_ptr<PrivateXServer> second;
    if (read(up[0], &c, 1) == 1)
    {
        first.Kill();
        EXPECT_EQ(send(down[1], "k", 1, MSG_NOSIGNAL), 1);
        if (read(up[0], &c, 1) == 1)
        {
            second = std::make_unique<PrivateXServer>();
            EXPECT_TRUE(second->Running());
            const std::string display = second->Running() ? second->Display() : ":";
            EXPECT_EQ(send(down[1], display.c_str(), display.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(display.size()));
        }
    }
    close(down[1]);
    close(up[0]);
    EXPECT_EQ(ExitStatus(caller), 0)
        << "10: first ask wrong, 20/21: the ask after the server ended did not answer no "
           "display, 30/31: the new server's display not found or its profile wrong";
    second.reset();
    KvMonitorMgr::SetPlatform(nullptr);
}

// Two test runs started at the same moment (two clones under CI) each get a server and a
// display of their own.
TEST(KvPlatformDisplays, ServersStartedTogetherGetDisplaysOfTheirOwn)
{
    PrivateXServer first;
    if (!first.Running()) GTEST_SKIP() << "no X server: Xvfb is not installed or did not start";
    PrivateXServer second;
    ASSERT_TRUE(second.Running());
    EXPECT_NE(first.Display(), second.Display());
    EXPECT_TRUE(first.StillRunning());
    EXPECT_TRUE(second.StillRunning());
}

} // namespace file_KvPlatformDisplaysTest
