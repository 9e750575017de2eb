// The benchmarks' main: every result line carries the engine's thread count ("threads";
// a benchmark that pins its own count, or runs a single-threaded peer, sets it itself)
// and the one-minute load average when the run (with its repetitions) ended ("load1"),
// so that a figure read later shows how busy the machine was. Other output formats than the console's are
// left as the library writes them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "KvMath/KvParallel.h"

namespace
{
class LoadReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> marked = runs;
        double load[1] = {-1.0};
        if (getloadavg(load, 1) != 1) load[0] = -1.0;
        for (Run& r : marked)
        {
            // The spread rows of repeated runs show the spread of the counters too.
            if (r.run_type == Run::RT_Aggregate &&
                (r.aggregate_name == "stddev" || r.aggregate_name == "cv"))
                continue;
            if (r.counters.find("threads") == r.counters.end())
                r.counters["threads"] = KvParallelThreadCount();
            r.counters["load1"] = load[0];
        }
        benchmark::ConsoleReporter::ReportRuns(marked);
    }
};

bool ConsoleFormat(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0)
            return std::strcmp(argv[i] + 19, "console") == 0;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const bool console = ConsoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (console)
    {
        LoadReporter display(isatty(STDOUT_FILENO) != 0 ? LoadReporter::OO_Color
                                                        : LoadReporter::OO_None);
        benchmark::RunSpecifiedBenchmarks(&display);
    }
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
