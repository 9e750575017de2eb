// Text and memory streams: the word and line readers behind the measurement-file
// readers, and small writes into a growing memory buffer.
#include <benchmark/benchmark.h>
#include <string>

#include "KvIO/KvBuffer.h"
#include "KvIO/KvXStream.h"

namespace file_bench_streams
{

namespace
{
// A measurement-file body: 2000 lines of an id and six numbers.
std::string ChartText()
{
    // A typical line is "A0", six tab-led numbers and a CR LF, so the text holds 14000 words in
    // 2000 lines.
    std::string text;
    for (int i = 0; i < 2000; ++i)
    {
        text += 'A';
        text += std::to_string(i);
        text += "\t12.5\t-3.25\t40.0\t0.1234\t0.5678\t0.9012\r\n";
    }
    return text;
}

void BM_XStreamReadWord(benchmark::State& state)
{
    std::string text = ChartText();
    long long words = 0;
    for (auto _ : state)
    {
        // Reading moves the stream to its end, so each iteration needs a new stream over the same
        // text; its construction is part of the measured time.
        KvXStream x(new KvBuffer(text.data(), static_cast<unsigned long>(text.size())), true);
        char word[64];
        while (x.ReadWord(word, sizeof(word), nullptr, true) > 0)
            ++words;
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) *
                            static_cast<long long>(text.size()));
    benchmark::DoNotOptimize(words);
}
BENCHMARK(BM_XStreamReadWord);

void BM_XStreamReadLine(benchmark::State& state)
{
    std::string text = ChartText();
    for (auto _ : state)
    {
        KvXStream x(new KvBuffer(text.data(), static_cast<unsigned long>(text.size())), true);
        // The longest line, the one for A1999, has 44 bytes with its CR LF and fits this buffer
        // with room to spare.
        char line[256];
        long long end = static_cast<long long>(text.size());
        // The loop ends by position, not by the result of ReadLine, so it relies on each call
        // moving the stream forward.
        while (x.GetPosition() < end)
            x.ReadLine(line, sizeof(line));
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) *
                            static_cast<long long>(text.size()));
}
BENCHMARK(BM_XStreamReadLine);

void BM_BufferSmallWrites(benchmark::State& state)
{
    const char piece[] = "0.123456\t";
    for (auto _ : state)
    {
        // A new buffer per iteration makes every pass pay for growth from empty to 900000 bytes.
        KvBuffer b;
        for (int i = 0; i < 100000; ++i)
            b.Write(piece, sizeof(piece) - 1);
        benchmark::DoNotOptimize(b.GetBuffer(nullptr));
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * 100000 * 9);
}
BENCHMARK(BM_BufferSmallWrites);
} // namespace

} // namespace file_bench_streams
