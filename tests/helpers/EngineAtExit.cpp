// A process that leaves the engine at work on another thread when main returns: the
// process must end all the same, without a crash. The tests of the parallel loops run
// it as a child and only watch whether it ends and how.
//
// Usage: EngineAtExit loops        a detached thread runs parallel loops without end
//        EngineAtExit build FILE   a detached thread saves a printer profile to FILE
//        EngineAtExit printer FILE PERMILLE END
//            a detached thread saves a full printer profile to FILE; main ends once the
//            build has reported PERMILLE thousandths of its progress
//        EngineAtExit link PERMILLE END
//            the same with a device link of quality 0 between two CMYK printers
//        EngineAtExit crypto END [host STEPS]
//            two detached threads draw random bytes, set AES keys and encrypt blocks
//            without end; with "host" main starts the crypto library itself first (its
//            exit handler then frees the library's state at exit, whoever started it
//            since) and ends after STEPS steps of the threads
//        END is "return" (main returns) or "exit" (main calls exit(0)).
//        EngineAtExit crypto-fork
//            main starts the crypto library itself, the engine encrypts a block, main
//            returns; a handler that runs after the library's cleanup forks a child that
//            asks the engine for a key (exit code 0: the fork went through and the child's
//            call failed with the engine's error; 8 otherwise; killed when it hangs)
//        EngineAtExit late-fork
//            a thread holds a lock known to the engine's fork handlers and a spin lock
//            while main returns; a step run after the engine's library was finalised
//            forks a child that takes both (exit code 0: the child took them; 11: it
//            waited for the lock, 10: for the spin lock, until its alarm; 8: no child)
//        EngineAtExit statics
//            main uses the engine's tables and default conversions and returns; a
//            handler registered before their first use runs them again at exit, after
//            any static the engine had made since would have been destroyed
//        EngineAtExit loader-fork PLUGIN
//            main (the only thread) forks a child that loads the plug-in PLUGIN (exit
//            code 0: it loaded; 6: it was refused; 7: the child ended otherwise)
// Exit code of "statics": 0 when the answers at exit are those of main, 4 otherwise.
// Exit code: 0 when main ended as asked; 3 when the thread never got that far; 5 when
// the work ended before that point.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvParallel.h"
#include "KvTools/KvProgress.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"
#include "Platform/KvAESBlock.h"
#include "helpers/LateExit.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace
{

std::atomic<long> gSteps{0};
std::atomic<long> gDone{0};
std::atomic<bool> gFinished{false};

unsigned long CountReport(long done, long, void*)
{
    gDone.store(done);
    ++gSteps;
    return 0;
}

// Waits (a bounded time) until the work has reported permille thousandths of its
// progress: 0 then, 5 when it ended before, 3 when it never got there.
int Reached(long permille)
{
    const auto start = std::chrono::steady_clock::now();
    while (gDone.load() < permille)
    {
        if (gFinished.load()) return 5;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(300)) return 3;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}

// A printer profile built from the chart and saved to path, as a caller of the C
// interface does it: every stage of the build, with the smallest tables.
void SavePrinterProfile(const std::string& path)
{
    void* profiler = KvNewKvProfilerRef();
    printertest::SetData(*static_cast<QuillProfiler*>(profiler), printertest::CMYKChart(0.3));
    KvSetProfilerOption(profiler, "ProfileSize", "-1");
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    KvSaveProfile(profiler, file, CountReport, nullptr);
    KvFreeFileSpecRef(file);
    KvFreeKvProfilerRef(profiler);
}

// A CMYK to CMYK device link of quality 0 between two printers.
void BuildDeviceLink()
{
    KvSmartPtr<KvICCProfile> src = manipfixtures::NewPrinter(KvSig("CMYK"), 5, false);
    KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter(KvSig("CMYK"), 5, true);
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOptionProfile("SrcProfile", src.Get());
    p.SetOptionProfile("DstProfile", dst.Get());
    p.SetOption("GridA2B0", "5");
    p.SetOption("DLQuality", "0");
    p.SetOption("Rendering", "1");
    KvCallBackProgress progress(CountReport, nullptr);
    try
    {
        p.CalcProfile(&progress);
    }
    catch (...)
    {
    }
}

// The engine's answers from its spectral tables and default conversions, as one vector.
std::vector<double> Answers()
{
    std::vector<double> out;
    const KvVector xyz(3, 'XYZ ', 0.4, 0.3, 0.2);
    for (const KvVector& v : {KvColorConversion('Lab ', xyz), KvCIEConversion('Lab ', xyz),
                              D50Emission(), KvVector(Observer2Deg().GetColVector(20))})
        for (int i = 0; i < v.GetDim(); ++i)
            out.push_back(v[i]);
    return out;
}

std::vector<double> gAnswers;

void AnswerAgainAtExit()
{
    if (Answers() != gAnswers) std::_Exit(4);
}

// Run at exit after the crypto library's own cleanup: a fork must go through, and the
// child's use of the engine's crypto must fail with its error, not reach the freed library.
void ForkAfterTheCryptoCleanup()
{
    alarm(20);
    const pid_t pid = fork();
    if (pid == 0)
    {
        try
        {
            unsigned char key[16] = {};
            KvAESContext context;
            aes_encrypt_key(key, 128, &context);
        }
        catch (const KvError& e)
        {
            _exit(e.GetErr() == 42 ? 0 : 7);
        }
        _exit(6);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) std::_Exit(8);
    std::_Exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 8);
}

// Held by a thread of the parent across its exit: a mutex known to the engine's fork
// handlers (its take is seen: the holder lets it go once a fork asks for it) and a
// spin lock (a child takes over one a thread of its parent held).
std::mutex* const gHeldAtExit = new std::mutex;
int gSpinHeldAtExit = 0;
std::atomic<bool> gForkAsks{false};
std::atomic<bool> gForked{false};
volatile sig_atomic_t gChildStep = 0;

void RegisterHeldAtExit()
{
    KvRegisterForkLock(
        kKvForkRankLibc, gHeldAtExit,
        [](void* m)
        {
            gForkAsks.store(true);
            static_cast<std::mutex*>(m)->lock();
        },
        [](void* m) { static_cast<std::mutex*>(m)->unlock(); },
        [](void* m) { ::new (m) std::mutex(); });
}

// Run at exit after the engine's library was finalised: the child must find both locks
// to take.
void ForkAfterTheEnginesFinalisation()
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        signal(SIGALRM, [](int) { _exit(gChildStep); });
        alarm(20);
        gChildStep = 11;
        gHeldAtExit->lock();
        gChildStep = 10;
        KvSpinLockTake(&gSpinHeldAtExit);
        _exit(0);
    }
    gForked.store(true);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) std::_Exit(8);
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 8);
}

// Ends main as asked: by returning code, or by exit(code).
int End(const std::string& how, int code)
{
    if (how == "exit") std::exit(code);
    return code;
}

// Waits (a bounded time) until the thread has made steps steps.
bool Underway(long steps)
{
    const auto start = std::chrono::steady_clock::now();
    while (gSteps.load() < steps)
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "loops")
    {
        // More workers than most machines have cores, and short loops: the thread is
        // nearly always starting a loop or waiting for one to end.
        KvSetParallelThreads(16);
        std::thread(
            []
            {
                std::vector<double> values(64);
                for (;;)
                {
                    KvParallelFor(
                        64, 4,
                        [&](long begin, long end)
                        {
                            for (long i = begin; i < end; ++i)
                                values[static_cast<size_t>(i)] = std::sqrt(static_cast<double>(i));
                        },
                        nullptr);
                    ++gSteps;
                }
            })
            .detach();
        return Underway(3) ? 0 : 3;
    }
    if (what == "build" && argc > 2)
    {
        KvSetParallelThreads(4);
        const std::string path = argv[2];
        std::thread(
            [path]
            {
                void* profiler = KvNewKvProfilerRef();
                printertest::SetData(*static_cast<QuillProfiler*>(profiler),
                                     printertest::CMYKChart(0.3));
                KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
                KvSaveProfile(profiler, file, CountReport, nullptr);
                KvFreeFileSpecRef(file);
                KvFreeKvProfilerRef(profiler);
            })
            .detach();
        // Quits a few reports into the build, while its tables are filled on the cores.
        return Underway(3) ? 0 : 3;
    }
    if (what == "crypto" && argc > 2)
    {
        long steps = 200;
        if (argc > 4 && std::string(argv[3]) == "host")
        {
            // As a program that uses the crypto library itself, before the engine does.
            unsigned char bytes[4];
            if (OPENSSL_init_crypto(0, nullptr) != 1 || RAND_bytes(bytes, sizeof bytes) != 1) return 2;
            steps = std::atol(argv[4]);
        }
        for (int t = 0; t < 2; ++t)
            std::thread(
                []
                {
                    unsigned char key[16] = {};
                    unsigned char block[16] = {};
                    for (;;)
                    {
                        KvRandomBytes(key, sizeof key);
                        KvAESContext context;
                        aes_encrypt_key(key, 128, &context);
                        aes_encrypt(block, block, &context);
                        ++gSteps;
                    }
                })
                .detach();
        return End(argv[2], Underway(steps) ? 0 : 3);
    }
    if (what == "crypto-fork")
    {
        // Registered before the library's own exit handler, so it runs after it.
        std::atexit(ForkAfterTheCryptoCleanup);
        unsigned char bytes[16] = {};
        if (OPENSSL_init_crypto(0, nullptr) != 1 || RAND_bytes(bytes, sizeof bytes) != 1) return 2;
        KvAESContext context;
        if (aes_encrypt_key(bytes, 128, &context) != 0) return 2;
        aes_encrypt(bytes, bytes, &context);
        return 0;
    }
    if (what == "late-fork")
    {
        RegisterHeldAtExit();
        SetLateExitStep(ForkAfterTheEnginesFinalisation);
        std::atomic<bool> holding{false};
        std::thread(
            [&holding]
            {
                gHeldAtExit->lock();
                KvSpinLockTake(&gSpinHeldAtExit);
                holding.store(true);
                // Until a fork asks for the lock, or one was made without asking.
                while (!gForkAsks.load() && !gForked.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                gHeldAtExit->unlock();
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            })
            .detach();
        while (!holding.load())
            std::this_thread::yield();
        return 0;
    }
    if (what == "statics")
    {
        std::atexit(AnswerAgainAtExit);
        gAnswers = Answers();
        return 0;
    }
    if (what == "printer" && argc > 4)
    {
        KvSetParallelThreads(4);
        const std::string path = argv[2];
        std::thread(
            [path]
            {
                SavePrinterProfile(path);
                gFinished.store(true);
            })
            .detach();
        return End(argv[4], Reached(std::atol(argv[3])));
    }
    if (what == "link" && argc > 3)
    {
        KvSetParallelThreads(4);
        std::thread(
            []
            {
                BuildDeviceLink();
                gFinished.store(true);
            })
            .detach();
        return End(argv[3], Reached(std::atol(argv[2])));
    }
    if (what == "loader-fork" && argc > 2)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            alarm(60);
            _exit(KvNewKaleidonPlugin(argv[2]) != nullptr ? 0 : 6);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 7;
        return WEXITSTATUS(status);
    }
    return 2;
}
