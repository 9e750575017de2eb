// The engine at the edges of the process, in the middle of real work on another thread:
// the process ends (main returns or calls exit) deep inside a printer-profile build or a
// device link, and children are forked at many moments of a device link, a printer
// build and a parallel loop. Each case runs in a child process that the test only
// watches: the faults are a crash at exit (an object of static storage destroyed under
// the build) and a child that waits for ever on a lock the parent's thread held at the
// fork, so the only limit is a ceiling that only a hang reaches.
#include <dlfcn.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../Kaleidon/QuillPrinterFixtures.h"
#include "../KvColor/ICC/KvLutProfileFixtures.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvParallel.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvLibrary.h"
#include "KvTools/KvModuleMgr.h"
#include "Platform/KvPlatform.h"
#include "TestSupport.h"
#include "helpers/ChildProcess.h"
#include "support/TempFolder.h"

namespace file_KvProcessEdgesTest
{

// The user database as some systems have it: a lookup holds a lock of the database's
// own for its whole length (the name-service cache's map, a directory module's
// connection), which libc does not make free in a forked child. This libc frees its own
// database lock in a child, so that lock is put in here, around every lookup of the
// process (the engine's among them).
namespace
{
using GetPwUid = int (*)(uid_t, passwd*, char*, size_t, passwd**);
const GetPwUid kLibcGetPwUid = reinterpret_cast<GetPwUid>(dlsym(RTLD_NEXT, "getpwuid_r"));
KvNeverDestroyed<std::mutex> gUserDatabaseLock;
} // namespace

extern "C" int getpwuid_r(uid_t user, passwd* entry, char* buffer, size_t size, passwd** result)
{
    const GetPwUid lookUp = kLibcGetPwUid != nullptr
                                ? kLibcGetPwUid
                                : reinterpret_cast<GetPwUid>(dlsym(RTLD_NEXT, "getpwuid_r"));
    std::lock_guard<std::mutex> hold(*gUserDatabaseLock);
    return lookUp(user, entry, buffer, size, result);
}

namespace
{

std::string TempPath(const std::string& name)
{
    return ProcessTempPath("orvik_edges_" + std::to_string(getpid()) + "_" + name);
}

const unsigned long kCMYK = KvSig("CMYK");

// A CMYK printer profile as a file, removed with the scope.
struct PrinterFile
{
    std::string path = TempPath("printer.icc");
    PrinterFile()
    {
        KvSmartPtr<KvICCProfile> p = manipfixtures::NewPrinter(kCMYK, 5, false);
        p->WriteFile(KvFileSpec(path.c_str(), kFolderNone), 0, true, true);
    }
    ~PrinterFile() { std::remove(path.c_str()); }
};

// A profile read from the file: its tags arrive in file order and are turned to host
// order, under the tag lock, when they are first read.
KvSmartPtr<KvICCProfile> ReadPrinter(const std::string& path)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(path.c_str(), kFolderNone), KvICCProfileBasic::kReadAll);
    return p;
}

// What a forked child does with the engine: reads the profile and makes its transform
// through the C interface, converts colours with it, sets options of the engine and of
// a profiler, and raises an engine error. 0 when every answer is the expected one.
int ChildWork(const std::string& path)
{
    int failures = 0;
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    void* profile = KvNewICCProfileRef();
    void* trafo = nullptr;
    failures += KvReadProfile(profile, file) != 0;
    failures += KvGetICCProfileTrafo(&trafo, profile, 1, 0) != 0;
    if (trafo != nullptr)
    {
        for (int i = 0; i < 8; ++i)
        {
            const double in[4] = {i / 8.0, 0.5, 1.0 - i / 8.0, 0.2};
            double out[4] = {};
            failures += KvDoTrafo(trafo, in, out) != 0 || !std::isfinite(out[0]);
        }
    }
    void* profiler = KvNewKvProfilerRef();
    failures += KvSetProfilerOption(profiler, "ProfileType", "DeviceLink") != 0;
    char text[KV_PROFILER_OPTION_BUFFER] = {};
    failures += KvGetProfilerOption(profiler, "ProfileType", text) != 0;
    failures += std::string(text) != "DeviceLink";
    failures += KvKaleidonSetOption("OOGLimit", "5") != 0;
    failures += KvKaleidonSetOption("NoSuchOption", "1") != 3;
    failures += KvGetProfilerOption(nullptr, "Version", text) != 0;
    KvFreeKvProfilerRef(profiler);
    KvFreeKvTrafoRef(trafo);
    KvFreeICCProfileRef(profile);
    KvFreeFileSpecRef(file);
    return failures == 0 ? 0 : 1;
}

// Work that keeps another thread inside the engine until stop is set.
void DeviceLinks(const std::string& path, const std::atomic<bool>& stop, std::atomic<long>& rounds)
{
    while (!stop.load())
    {
        KvSmartPtr<KvICCProfile> src = ReadPrinter(path);
        KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter(kCMYK, 5, true);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", src.Get());
        p.SetOptionProfile("DstProfile", dst.Get());
        p.SetOption("GridA2B0", "5");
        p.SetOption("DLQuality", "0");
        p.SetOption("Rendering", "1");
        p.CalcProfile(nullptr);
        ++rounds;
    }
}

void PrinterBuilds(const std::string&, const std::atomic<bool>& stop, std::atomic<long>& rounds)
{
    const printertest::Chart chart = printertest::CMYKGrid(5);
    while (!stop.load())
    {
        QuillProfiler p;
        printertest::SetData(p, chart);
        p.SetOption("ProfileSize", "-1");
        p.CalcProfile(nullptr);
        ++rounds;
    }
}

void ParallelLoops(const std::string& path, const std::atomic<bool>& stop, std::atomic<long>& rounds)
{
    while (!stop.load())
    {
        KvSmartPtr<KvICCProfile> src = ReadPrinter(path);
        void* trafo = nullptr;
        KvGetICCProfileTrafo(&trafo, src.Get(), 1, 0);
        std::vector<double> out(256 * 3);
        KvParallelFor(
            256, 8,
            [&](long begin, long end)
            {
                for (long i = begin; i < end; ++i)
                {
                    const double in[4] = {i / 255.0, 1.0 - i / 255.0, 0.3, 0.1};
                    KvDoTrafo(trafo, in, &out[static_cast<size_t>(i) * 3]);
                }
            },
            nullptr);
        KvFreeKvTrafoRef(trafo);
        ++rounds;
    }
}

} // namespace

// A mutex and a spin lock of the registry, held by another thread when fork() is
// called: the fork waits until that thread lets go, the child finds both free, and the
// parent gets them back free as well.
TEST(KvProcessEdges, ForkTakesTheRegisteredLocksAndBothProcessesFindThemFree)
{
    static KvNeverDestroyed<std::mutex> mutex;
    static int spin = 0;
    static const bool known = []
    {
        KvRegisterForkMutex(*mutex, kKvForkRankLeaf);
        KvRegisterForkSpinLock(&spin, kKvForkRankLeaf + 1);
        return true;
    }();
    ASSERT_TRUE(known);
    std::atomic<bool> holding{false};
    std::thread holder(
        [&]
        {
            std::lock_guard<std::mutex> guard(*mutex);
            KvSpinLock lock(&spin);
            holding.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    while (!holding.load())
        std::this_thread::yield();
    const pid_t pid = fork();
    if (pid == 0)
    {
        const bool free = mutex->try_lock() && __atomic_load_n(&spin, __ATOMIC_SEQ_CST) == 0;
        _exit(free ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(60)), 0);
    holder.join();
    ASSERT_TRUE(mutex->try_lock());
    mutex->unlock();
    EXPECT_EQ(spin, 0);
}

// The engine's tables and default conversions answer the same at exit as before it:
// none of them is destroyed when main returns.
TEST(KvProcessEdges, EngineStaticsOutliveTheExitHandlers)
{
    EXPECT_EQ(RunHelper({"statics"}), 0);
}

// main returns, or calls exit(0), while a detached thread is deep in a full printer-
// profile build or a device link of quality 0, its spectral tables, default conversions,
// buffer pools and settings in use: the process ends normally every time.
TEST(KvProcessEdges, ProcessEndsCleanlyInTheMiddleOfABuild)
{
    const std::string path = TempPath("at_exit.icc");
    const char* const ends[] = {"return", "exit"};
    // Points spread over the work, all past its start.
    const long points[] = {150, 850, 450, 650};
    for (int run = 0; run < 4; ++run)
    {
        const std::string point = std::to_string(points[run]);
        EXPECT_EQ(RunHelper({"printer", path, point, ends[run % 2]}), 0)
            << "printer build, end by " << ends[run % 2] << " at " << point;
        EXPECT_EQ(RunHelper({"link", point, ends[(run + 1) % 2]}), 0)
            << "device link, end by " << ends[(run + 1) % 2] << " at " << point;
    }
    std::remove(path.c_str());
}

// main returns, or calls exit(0), while two threads are inside the crypto library: the
// library's exit handler would free its tables under them; the process ends normally.
TEST(KvProcessEdges, ProcessEndsCleanlyWhileThreadsAreInTheCryptoLibrary)
{
    for (int run = 0; run < 20; ++run)
    {
        const char* const end = run % 2 == 0 ? "return" : "exit";
        EXPECT_EQ(RunHelper({"crypto", end}), 0) << "end by " << end << ", run " << run;
    }
}

// The same in a program that started the crypto library before the engine did: the
// library's exit handler is then its own, and frees the library's state at exit
// whatever the engine asked for when it first used it. Ends at many moments of the
// threads' work, by return and by exit(0).
TEST(KvProcessEdges, ProcessEndsCleanlyWhenTheProgramStartedTheCryptoLibrary)
{
    for (int run = 0; run < 40; ++run)
    {
        const char* const end = run % 2 == 0 ? "return" : "exit";
        const std::string steps = std::to_string(1 + (run * 97) % 1500);
        EXPECT_EQ(RunHelper({"crypto", end, "host", steps}), 0)
            << "end by " << end << " after " << steps << " steps";
    }
}

// A fork made at exit after the crypto library's cleanup (by an exit handler of the
// program's, or another thread) goes through, and the child's use of the engine's crypto
// fails with the engine's error instead of reaching the freed library.
TEST(KvProcessEdges, ForkAfterTheCryptoLibrarysCleanupGoesThrough)
{
    EXPECT_EQ(RunHelper({"crypto-fork"}), 0);
}

// A fork made at exit after the engine's library was finalised (by a thread still
// running, or an exit handler older than the loader's finalisation): the engine's fork
// handlers still take its locks before the fork and free them in the child. The parent's
// other thread holds a lock known to them (and lets it go only when a fork asks for it)
// and a spin lock; the child takes both (11: it waited for the lock until its alarm, 10:
// for the spin lock).
TEST(KvProcessEdges, ForkAfterTheEnginesFinalisationTakesItsLocks)
{
    EXPECT_EQ(RunHelper({"late-fork"}), 0);
}

// A thread of the caller's own may be inside dlopen or dlclose at a fork, and the child
// may find the loader's lock taken (it would wait for ever). So a child forked while
// another thread lives refuses to load a library with error 26 and the reason, and so
// does its own child, on every way the engine has to a library; a child of a process
// with one thread loads as before.
TEST(KvProcessEdges, OnlyAChildOfAProcessWithOneThreadLoadsALibrary)
{
    std::mutex m;
    std::condition_variable wake;
    bool stop = false;
    std::thread other(
        [&]
        {
            std::unique_lock<std::mutex> hold(m);
            wake.wait(hold, [&] { return stop; });
        });
    const std::string plugin = TestPluginPath();
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(60);
        if (KvNewKaleidonPlugin(plugin.c_str()) != nullptr) _exit(1);
        char text[512] = "";
        KvKaleidonGetInfo("Error", text, sizeof text);
        if (std::strstr(text, "cannot load a library") == nullptr) _exit(2);
        // The engine's other ways to a library: a library object, the module manager.
        int code = 0;
        try
        {
            KvMacDyLib library;
            library.Open(KvFileSpec(KvString(plugin.c_str())));
            code = 3;
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 26) code = 4;
        }
        try
        {
            KvModuleMgr::Instance()->LoadLibrary(KvFileSpec(KvString(plugin.c_str())));
            code = 6;
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 26) code = 7;
        }
        if (code != 0) _exit(code);
        const pid_t grandchild = fork();
        if (grandchild == 0) _exit(KvNewKaleidonPlugin(plugin.c_str()) == nullptr ? 0 : 1);
        _exit(grandchild > 0 && WaitForChild(grandchild, std::chrono::seconds(60)) == 0 ? 0 : 5);
    }
    {
        std::lock_guard<std::mutex> hold(m);
        stop = true;
    }
    wake.notify_all();
    other.join();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(90)), 0);
    EXPECT_EQ(RunHelper({"loader-fork", plugin}), 0);
}

// Children forked at many moments while another thread builds device links, printer
// profiles or runs parallel loops over a profile's transform: each child reads a
// profile, makes and uses a transform and a profiler and ends. None waits on a lock
// that the parent's thread held at the fork.
TEST(KvProcessEdges, ForkedChildrenNeverWaitForALockTheParentHeld)
{
#if KV_TEST_ADDRESS_SANITIZER
    // This toolchain's address sanitizer has no fork handler: its runtime intercepts only
    // vfork, so nothing takes its allocator's locks around fork() and a child may wait for
    // ever on one that another thread of the parent held inside malloc, whatever the
    // engine does. No run-time option changes that, and the child cannot do its work
    // without the allocator. The ThreadSanitizer stage (scripts/test-threads), whose
    // runtime does take its locks around fork, runs this test; the registry itself is
    // shown by the test above and by KvForkLocks.*.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    PinnedThreads pin(2);
    PrinterFile printer;
    using Work = void (*)(const std::string&, const std::atomic<bool>&, std::atomic<long>&);
    const struct
    {
        const char* name;
        Work work;
    } kinds[] = {{"device link", DeviceLinks}, {"printer build", PrinterBuilds}, {"parallel loop", ParallelLoops}};
    const int before = KvForkLockCount();
    for (const auto& kind : kinds)
    {
        std::atomic<bool> stop{false};
        std::atomic<long> rounds{0};
        std::thread worker(kind.work, std::cref(printer.path), std::cref(stop), std::ref(rounds));
        int hung = 0, failed = 0;
        for (int i = 0; i < 15; ++i)
        {
            // Moments that fall on different places of the work.
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + (i * 7) % 23));
            const pid_t pid = fork();
            if (pid == 0)
            {
                alarm(60);
                _exit(ChildWork(printer.path));
            }
            ASSERT_GT(pid, 0);
            const int end = WaitForChild(pid, std::chrono::seconds(90));
            hung += end == -1 || end == 128 + SIGALRM;
            failed += end != 0;
        }
        stop.store(true);
        worker.join();
        EXPECT_EQ(hung, 0) << kind.name;
        EXPECT_EQ(failed, 0) << kind.name;
        EXPECT_GT(rounds.load(), 0) << kind.name;
    }
    // The locks met on the way were all made known to fork.
    EXPECT_GE(KvForkLockCount(), before);
    EXPECT_GT(KvForkLockCount(), 5);
}

// A thread of the caller's own (not the engine's) loops in libc's time-zone functions
// while the process forks: libc's lock of them may be held at the fork, and a child
// that called them would wait for ever. Each child makes a profile (which stamps its
// creation date) and reads the date, which lies within two minutes of the parent's.
TEST(KvProcessEdges, ForkedChildrenTellTheDateWhileACallerThreadIsInLocaltime)
{
#if KV_TEST_ADDRESS_SANITIZER
    // As above: the address sanitizer's allocator is not fork-safe here; the
    // ThreadSanitizer stage (scripts/test-threads) runs this test.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::thread caller(
        [&]
        {
            for (long i = 0; !stop.load(); ++i)
            {
                const time_t t = time(nullptr) + i % 100000;
                tm parts{};
                localtime_r(&t, &parts);
                if (i % 16 == 0) tzset();
                ++calls;
            }
        });
    int hung = 0, failed = 0;
    for (int i = 0; i < 40; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (i * 7) % 11));
        const KvDate before = KvSystem::GetDate();
        const pid_t pid = fork();
        if (pid == 0)
        {
            alarm(20);
            void* profile = KvNewICCProfileRef();
            const KvDate now = KvSystem::GetDate();
            KvFreeICCProfileRef(profile);
            const long secondOfDay = now.hour * 3600L + now.minute * 60L + now.second;
            const long before0 = before.hour * 3600L + before.minute * 60L + before.second;
            const long apart = (secondOfDay - before0 + 86400L) % 86400L;
            _exit(profile != nullptr && now.IsValid() && (apart <= 120 || apart >= 86400 - 120) ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        const int end = WaitForChild(pid, std::chrono::seconds(60));
        hung += end == -1 || end == 128 + SIGALRM;
        failed += end != 0;
    }
    stop.store(true);
    caller.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(calls.load(), 0);
}

// A thread of the caller's own (not the engine's) loops in the user database while the
// process forks with HOME and the XDG folders unset: the database's lock may be held at
// the fork, and a child that looked its user up would wait for ever. Each child makes a
// profile and asks for the folders below the home folder, which are those of the user's
// entry.
TEST(KvProcessEdges, ForkedChildrenFindTheHomeFolderWhileACallerThreadIsInTheUserDatabase)
{
#if KV_TEST_ADDRESS_SANITIZER
    // As above: the address sanitizer's allocator is not fork-safe here; the
    // ThreadSanitizer stage (scripts/test-threads) runs this test.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    std::vector<char> buffer(1 << 16);
    passwd entry{};
    passwd* found = nullptr;
    ASSERT_EQ(getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    ASSERT_NE(found, nullptr);
    std::string home = found->pw_dir != nullptr ? found->pw_dir : "";
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    ASSERT_FALSE(home.empty());
    const std::string inTrash = home + "/.local/share/Trash/files/printer.icc";
    struct Variables
    {
        const char* names[3] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
        std::string values[3];
        bool set[3] = {};
        Variables()
        {
            std::lock_guard<std::mutex> hold(KvLibcLock());
            for (int i = 0; i < 3; ++i)
            {
                const char* v = std::getenv(names[i]);
                set[i] = v != nullptr;
                values[i] = v != nullptr ? v : "";
                unsetenv(names[i]);
            }
        }
        ~Variables()
        {
            std::lock_guard<std::mutex> hold(KvLibcLock());
            for (int i = 0; i < 3; ++i)
                if (set[i]) setenv(names[i], values[i].c_str(), 1);
        }
    } unset;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::thread caller(
        [&]
        {
            std::vector<char> own(1 << 16);
            while (!stop.load())
            {
                passwd e{};
                passwd* r = nullptr;
                getpwuid_r(getuid(), &e, own.data(), own.size(), &r);
                getpwnam_r("root", &e, own.data(), own.size(), &r);
                ++calls;
            }
        });
    while (calls.load() == 0)
        std::this_thread::yield();
    int hung = 0, failed = 0;
    for (int i = 0; i < 40 && hung == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (i * 7) % 11));
        const pid_t pid = fork();
        if (pid == 0)
        {
            alarm(20);
            void* profile = KvNewICCProfileRef();
            KvArray<KvString> folders;
            KvPlatformInstalledProfileFolders(folders);
            const bool below = KvPlatformIsTrashFolder(KvString(inTrash.c_str()));
            KvFreeICCProfileRef(profile);
            _exit(profile != nullptr && below ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        const int end = WaitForChild(pid, std::chrono::seconds(60));
        hung += end == -1 || end == 128 + SIGALRM;
        failed += end != 0;
    }
    stop.store(true);
    caller.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(calls.load(), 0);
}

namespace
{
// Forks at its call number at; then the parent cancels at its next call and the child goes on.
struct ForkInReport
{
    int at = 0;
    int calls = 0;
    pid_t child = -1;
    bool inChild = false;
};

unsigned long ForkingReport(long, long, void* user)
{
    auto& f = *static_cast<ForkInReport*>(user);
    if (f.inChild) return 0;
    if (f.child > 0) return 56;
    if (++f.calls != f.at) return 0;
    const pid_t pid = fork();
    if (pid == 0)
    {
        f.inChild = true;
        alarm(60);
        return 0;
    }
    f.child = pid;
    return 0;
}

// A profile's bytes but for the moment it was made: its creation date and the profile ID,
// which sums the date in, are zeroed.
std::vector<char> FileBytes(const std::string& path)
{
    std::vector<char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    if (bytes.size() >= 128)
    {
        std::fill(bytes.begin() + 24, bytes.begin() + 36, 0);
        std::fill(bytes.begin() + 84, bytes.begin() + 100, 0);
    }
    return bytes;
}
} // namespace

// A child forked from a progress report of a device link while the workers fill its
// table: it finishes the link alone, byte for byte the link made without a fork (the
// parent cancels its own). Forks at several points of the work.
TEST(KvProcessEdges, ChildForkedFromALinksProgressReportFinishesTheLink)
{
#if KV_TEST_ADDRESS_SANITIZER
    // As above: the workers may be inside malloc at the fork; the ThreadSanitizer stage
    // (scripts/test-threads) runs this test. KvParallelProcess.ChildForkedInsideALoop*
    // shows the same on the loop itself, with the workers held outside the allocator.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    PinnedThreads pin(4);
    PrinterFile printer;
    const std::string rgb = TestData("icc/compatibleWithAdobeRGB1998.icc");
    // One path for both: the link names its file.
    const std::string path = TempPath("link.icc");
    KvFileSpec* src = KvName2FileSpec(KvNewFileSpecRef(), rgb.c_str());
    KvFileSpec* dst = KvName2FileSpec(KvNewFileSpecRef(), printer.path.c_str());
    KvFileSpec* out = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    ASSERT_EQ(KvLinkProfiles(out, src, dst, 33, 0, 0, nullptr, nullptr), 0);
    const std::vector<char> expected = FileBytes(path);
    ASSERT_FALSE(expected.empty());
    for (const int at : {3, 20, 50})
    {
        std::remove(path.c_str());
        ForkInReport f;
        f.at = at;
        const long result = KvLinkProfiles(out, src, dst, 33, 0, 0, ForkingReport, &f);
        if (f.inChild) _exit(result == 0 && FileBytes(path) == expected ? 0 : 1);
        ASSERT_GT(f.child, 0) << at;
        EXPECT_EQ(result, 56) << at;
        EXPECT_EQ(WaitForChild(f.child, std::chrono::seconds(90)), 0) << "fork at report " << at;
        EXPECT_TRUE(FileBytes(path) == expected) << at;
    }
    std::remove(path.c_str());
    KvFreeFileSpecRef(out);
    KvFreeFileSpecRef(dst);
    KvFreeFileSpecRef(src);
}

} // namespace file_KvProcessEdgesTest
