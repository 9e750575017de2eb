// A process that leaves the engine at work on another thread when main returns: the
// process must end all the same, without a crash. The test of the parallel loops runs
// it as a child and only watches whether it ends.
//
// Usage: EngineAtExit loops        a detached thread runs parallel loops without end
//        EngineAtExit build FILE   a detached thread saves a printer profile to FILE
// Exit code: 0 when main returned; 3 when the thread never got going.
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvMath/KvParallel.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"

namespace
{

std::atomic<long> gSteps{0};

unsigned long CountReport(long, long, void*)
{
    ++gSteps;
    return 0;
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
    return 2;
}
