// Cost of the profile comparison test: a CMYK printer (tables of 9 points per channel
// from device to Lab, 17 from Lab to device) against the same profile read back from a
// file, device to PCS on the 1617 colours of chart 31 (test 8) and PCS to device on the
// "Lab-Random" chart (test 9).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "../../../tests/engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"

namespace file_bench_profile_compare
{

namespace
{
void BM_ProfileTest_CompareProfiles(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    char name[] = "/tmp/orvik-bench-compare-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
    {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    KvSmartPtr<KvICCProfile> p = manipfixtures::NewPrinter('CMYK', 9);
    p->DeleteTag('B2A1');
    p->AddTag(manipfixtures::NewLut('B2A1', 'Lab ', 'CMYK', 17,
                                    *std::make_unique<manipfixtures::LabToDevice>('CMYK')),
              true);
    p->WriteFile(KvFileSpec(name), 2, true, true);
    KvICCProfileTest suite(*p, false);
    suite.SetRefProfile(KvFileSpec(name));
    for (auto _ : state)
        benchmark::DoNotOptimize(suite.CompareProfiles(n, 1));
    std::remove(name);
}
BENCHMARK(BM_ProfileTest_CompareProfiles)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_profile_compare
