// Reading and writing a profile whose 1000 table entries all name one element of
// 215 KB (a 227 KB file): the entries share the element's data, and the writer puts it
// into the file once, through a write buffer that grows geometrically (the whole
// profile file writer, to a temporary file). Run with
// /usr/bin/time -v to see the memory of one read and write.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"

namespace file_bench_icc_profile_io
{

namespace
{
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<unsigned char>(v >> 24);
    b[at + 1] = static_cast<unsigned char>(v >> 16);
    b[at + 2] = static_cast<unsigned char>(v >> 8);
    b[at + 3] = static_cast<unsigned char>(v);
}

std::vector<unsigned char> SharedElementProfile()
{
    const uint32_t count = 1000, size = 215 * 1024, at = 132 + 12 * count;
    std::vector<unsigned char> b(at + size, 0);
    Put32(b, 0, at + size);
    Put32(b, 8, 0x02400000);
    Put32(b, 12, 'mntr');
    Put32(b, 16, 'RGB ');
    Put32(b, 20, 'XYZ ');
    Put32(b, 36, 'acsp');
    Put32(b, 128, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Put32(b, 132 + 12 * i, 0x54000000u + i);
        Put32(b, 136 + 12 * i, at);
        Put32(b, 140 + 12 * i, size);
    }
    Put32(b, at, 'zzzz');
    return b;
}

void BM_ReadSharedElementProfile(benchmark::State& state)
{
    const std::vector<unsigned char> image = SharedElementProfile();
    for (auto _ : state)
    {
        KvSmartPtr<KvBuffer> in(
            new KvBuffer(image.data(), static_cast<unsigned long>(image.size())), true);
        KvICCProfile p;
        p.ReadStream(*in, KvICCProfileBasic::kReadAll);
        benchmark::DoNotOptimize(p.GetTagCount());
    }
}
BENCHMARK(BM_ReadSharedElementProfile)->Unit(benchmark::kMillisecond);

void BM_WriteSharedElementProfile(benchmark::State& state)
{
    const std::vector<unsigned char> image = SharedElementProfile();
    KvSmartPtr<KvBuffer> in(new KvBuffer(image.data(), static_cast<unsigned long>(image.size())),
                            true);
    KvICCProfile p;
    p.ReadStream(*in, KvICCProfileBasic::kReadAll);
    char name[] = "/tmp/orvik-bench-icc-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    for (auto _ : state)
        p.WriteFile(KvFileSpec(KvString(name)), 0, true, true);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(name));
    std::remove(name);
}
BENCHMARK(BM_WriteSharedElementProfile)->Unit(benchmark::kMillisecond);
} // namespace

} // namespace file_bench_icc_profile_io
