// The nearest-colour search asks a k-d tree of sampled colours for the point nearest
// to a wanted colour, once per colour; 8- and 16-bit pixel values are combined as
// small integer vectors.
#include <benchmark/benchmark.h>

#include "KvMath/KvKDVectorTree.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorTmpl.h"

namespace file_bench_kdtree
{

namespace
{

// count random Lab-like colours as columns.
KvMatrix RandomColours(int count, int seed)
{
    KvRandom random(seed);
    KvMatrix m(3, count);
    for (int c = 0; c < count; ++c)
    {
        m(0, c) = random.Random() * 100.0;
        m(1, c) = random.Random() * 256.0 - 128.0;
        m(2, c) = random.Random() * 256.0 - 128.0;
    }
    return m;
}

} // namespace

// One nearest search in a tree of n colours.
static void BM_KDTreeNearest(benchmark::State& state)
{
    KvKDVectorTree tree;
    tree.SetData(RandomColours(static_cast<int>(state.range(0)), 17));
    const KvMatrix queries = RandomColours(1024, 99);
    int q = 0;
    for (auto _ : state)
    {
        tree.SearchNext(queries.GetColVector(q));
        benchmark::DoNotOptimize(tree.GetProcessedIDs().GetData());
        q = (q + 1) & 1023;
    }
}
BENCHMARK(BM_KDTreeNearest)->Arg(1000)->Arg(10000)->Arg(100000);

// The nearest point in each of the 8 octants around a colour.
static void BM_KDTreeSectors(benchmark::State& state)
{
    KvKDVectorTree tree;
    tree.SetData(RandomColours(10000, 17));
    const KvMatrix queries = RandomColours(1024, 99);
    int q = 0;
    for (auto _ : state)
    {
        tree.SearchSectors(queries.GetColVector(q));
        benchmark::DoNotOptimize(tree.GetProcessedIDs().GetData());
        q = (q + 1) & 1023;
    }
}
BENCHMARK(BM_KDTreeSectors);

// Building the tree from n colours.
static void BM_KDTreeBuild(benchmark::State& state)
{
    const KvMatrix colours = RandomColours(static_cast<int>(state.range(0)), 17);
    for (auto _ : state)
    {
        KvKDVectorTree tree;
        tree.SetData(colours);
        benchmark::DoNotOptimize(&tree);
    }
}
BENCHMARK(BM_KDTreeBuild)->Arg(10000);

// (a + b) / 2 and the largest difference on 4-channel 16-bit pixels (inline storage).
static void BM_WordVectorPixel(benchmark::State& state)
{
    const unsigned short av[4] = {1000, 20000, 30000, 65000};
    const unsigned short bv[4] = {3000, 10000, 50000, 500};
    KvWordVector a;
    KvWordVector b;
    a.SetData(4, av);
    b.SetData(4, bv);
    for (auto _ : state)
    {
        KvWordVector r = (a + b) / static_cast<unsigned short>(2);
        benchmark::DoNotOptimize(r.Delta(a, 0));
    }
}
BENCHMARK(BM_WordVectorPixel);

} // namespace file_bench_kdtree
