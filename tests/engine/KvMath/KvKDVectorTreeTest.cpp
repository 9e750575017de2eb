#include "KvMath/KvKDVectorTree.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvKDVectorTreeTest
{

namespace
{

// Points as the columns of a matrix.
KvMatrix Points(const std::vector<std::vector<double>>& points)
{
    KvMatrix m(static_cast<int>(points[0].size()), static_cast<int>(points.size()));
    for (size_t c = 0; c < points.size(); ++c)
        for (size_t i = 0; i < points[c].size(); ++i)
            m(static_cast<int>(i), static_cast<int>(c)) = points[c][i];
    return m;
}

std::vector<int> Ids(const KvKDVectorTree& tree)
{
    const KvArray<int>& ids = tree.GetProcessedIDs();
    return std::vector<int>(ids.begin(), ids.end());
}

KvVector V(double x, double y)
{
    return KvVector(2, 0, x, y);
}

// Records the results itself instead of collecting them.
class CountingTree : public KvKDVectorTree
{
public:
    void ProcessNode(int index) override
    {
        seen.push_back(index);
        KvKDVectorTree::ProcessNode(index);
    }
    std::vector<int> seen;
};

// count points of three coordinates in 0..100 from the generator.
KvMatrix RandomPoints(KvRandom& random, int count)
{
    KvMatrix points(3, count);
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < 3; ++i)
            points(i, c) = random.Random() * 100.0;
    return points;
}

} // namespace

TEST(KvKDVectorTreeTest, NearestAndRangeOnADiagonal)
{
    KvKDVectorTree tree;
    tree.SetData(Points({{0, 0}, {1, 1}, {2, 2}}));
    tree.SearchNext(V(1.4, 1.4));
    EXPECT_EQ(Ids(tree), (std::vector<int>{1}));
    tree.SearchRange(V(0.5, 0.5), V(2, 2));
    EXPECT_EQ(Ids(tree), (std::vector<int>{1, 2}));
    tree.SearchRange(V(3, 3), V(4, 4));
    EXPECT_TRUE(Ids(tree).empty());
    EXPECT_EQ(tree.GetData().Width(), 3);
    EXPECT_STREQ(tree.GetTypeName(), "KvKDVectorTree");
    EXPECT_EQ(tree.Cast("KvKDVectorTree"), static_cast<void*>(&tree));
}

TEST(KvKDVectorTreeTest, SectorsAroundACentre)
{
    CountingTree tree;
    tree.SetData(Points({{0, 0}, {2, 0}, {0, 2}, {2, 2}}));
    tree.SearchSectors(V(1, 1));
    // Sector s: bit i set when the point lies below the query in dimension i.
    EXPECT_EQ(Ids(tree), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(tree.seen, Ids(tree));
    // A point equal to the query lies in sector 0; nearer points win their sector.
    tree.SetData(Points({{1, 1}, {5, 5}, {0.5, 0.5}, {-3, -3}, {0.9, 3}}));
    tree.SearchSectors(V(1, 1));
    EXPECT_EQ(Ids(tree), (std::vector<int>{0, 4, 2}));
}

TEST(KvKDVectorTreeTest, EqualCoordinatesGoRight)
{
    KvKDVectorTree tree;
    // (1, 5) ties with the root in dimension 0 and goes right; (0, 9) goes left. The
    // range walk reports left sub-tree, node, right sub-tree.
    tree.SetData(Points({{1, 0}, {1, 5}, {0, 9}}));
    tree.SearchRange(V(-10, -10), V(10, 10));
    EXPECT_EQ(Ids(tree), (std::vector<int>{2, 0, 1}));
}

TEST(KvKDVectorTreeTest, TiesGoToThePointMetFirst)
{
    KvKDVectorTree tree;
    tree.SetData(Points({{0, 0}, {2, 0}, {-2, 0}}));
    tree.SearchNext(V(1, 0)); // 0 and 1 are both at distance 1; the root is met first
    EXPECT_EQ(Ids(tree), (std::vector<int>{0}));
    tree.SearchNext(V(-1, 0));
    EXPECT_EQ(Ids(tree), (std::vector<int>{0}));
}

TEST(KvKDVectorTreeTest, AgreesWithBruteForce)
{
    KvRandom random(4711);
    const int count = 10000;
    const KvMatrix points = RandomPoints(random, count);
    KvKDVectorTree tree;
    tree.SetData(points);
    for (int q = 0; q < 200; ++q)
    {
        KvVector query(3);
        for (int i = 0; i < 3; ++i)
            query(i) = random.Random() * 120.0 - 10.0;
        int best = -1;
        double bestDistance = DBL_MAX;
        std::vector<int> sectorBest(8, -1);
        std::vector<double> sectorDistance(8, DBL_MAX);
        for (int c = 0; c < count; ++c)
        {
            const double d = points.GetColVector(c).DistanceSqr(query);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = c;
            }
            int s = 0;
            for (int i = 0; i < 3; ++i)
                if (points(i, c) < query(i)) s |= 1 << i;
            if (d < sectorDistance[s])
            {
                sectorDistance[s] = d;
                sectorBest[s] = c;
            }
        }
        tree.SearchNext(query);
        ASSERT_EQ(Ids(tree), (std::vector<int>{best})) << q;
        tree.SearchSectors(query);
        std::vector<int> expected;
        for (int s : sectorBest)
            if (s >= 0) expected.push_back(s);
        ASSERT_EQ(Ids(tree), expected) << q;
    }
    // A box query against a scan of all points.
    tree.SearchRange(KvVector(3, 0, 20, 30, 40), KvVector(3, 0, 35, 50, 45));
    std::vector<int> found = Ids(tree);
    std::sort(found.begin(), found.end());
    std::vector<int> inside;
    for (int c = 0; c < count; ++c)
        if (points(0, c) >= 20 && points(0, c) <= 35 && points(1, c) >= 30 && points(1, c) <= 50 &&
            points(2, c) >= 40 && points(2, c) <= 45)
            inside.push_back(c);
    EXPECT_EQ(found, inside);
}

TEST(KvKDVectorTreeTest, SortedDataMakesADeepTreeThatSearchesOnASmallStack)
{
    const int count = 4000;
    KvMatrix points(2, count);
    for (int c = 0; c < count; ++c)
    {
        points(0, c) = c;
        points(1, c) = c;
    }
    KvKDVectorTree tree;
    tree.SetData(points); // every point goes right: a chain as deep as the data
    // Searching and releasing the chain on a 128 KiB stack: a walk that recursed once
    // per level would overflow it.
    struct Job
    {
        KvKDVectorTree* tree;
        std::vector<int> nearest;
        std::vector<int> sectors;
    } job{&tree, {}, {}};
    const auto run = [](void* arg) -> void*
    {
        Job* j = static_cast<Job*>(arg);
        j->tree->SearchNext(KvVector(2, 0, 3777.2, 3777.0));
        j->nearest = Ids(*j->tree);
        j->tree->SearchSectors(KvVector(2, 0, 3777.2, 3777.0));
        j->sectors = Ids(*j->tree);
        j->tree->SetData(KvMatrix());
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.nearest, (std::vector<int>{3777}));
    EXPECT_EQ(job.sectors, (std::vector<int>{3778, 3777, 3776})); // sectors 0, 1, 3
}

// The children of each column when the columns are inserted one after the other: the
// shape the header promises, walked here the plain way.
std::vector<int> InsertedChildren(const KvMatrix& points)
{
    const int n = points.Height();
    std::vector<int> children(2 * size_t(points.Width()), -1);
    std::vector<int> depth(size_t(points.Width()), 0);
    for (int c = 1; c < points.Width(); ++c)
    {
        int node = 0;
        for (;;)
        {
            const int k = depth[size_t(node)] % n;
            const bool left = points(k, c) < points(k, node);
            int& next = children[2 * size_t(node) + (left ? 0 : 1)];
            if (next < 0)
            {
                next = c;
                depth[size_t(c)] = depth[size_t(node)] + 1;
                break;
            }
            node = next;
        }
    }
    return children;
}

TEST(KvKDVectorTreeTest, ShapeFollowsTheColumnOrderOnAnyThreadCount)
{
    // Large trees are built on the cores below their first levels; the shape must be the
    // one insertion in column order makes, on any number of threads, for scattered
    // points, a device grid in its order (as the inverses search it), a sorted chain and
    // points with repeated values and a NaN.
    KvRandom random(2027);
    std::vector<KvMatrix> sets{RandomPoints(random, 9000)};
    KvMatrix grid(4, 9 * 9 * 9 * 9);
    for (int c = 0; c < grid.Width(); ++c)
        for (int i = 0, rest = c; i < 4; ++i, rest /= 9)
            grid(i, c) = std::sqrt((rest % 9) * 12.5) * (i + 1);
    sets.push_back(grid);
    KvMatrix chain(2, 5000);
    for (int c = 0; c < chain.Width(); ++c)
        chain(0, c) = chain(1, c) = c;
    sets.push_back(chain);
    KvMatrix ties = RandomPoints(random, 6000);
    for (int c = 0; c < ties.Width(); ++c)
        for (int i = 0; i < 3; ++i)
            ties(i, c) = std::floor(ties(i, c) / 20.0);
    ties(1, 4321) = std::nan("");
    sets.push_back(ties);
    sets.push_back(RandomPoints(random, 50)); // built on the calling thread alone
    for (size_t s = 0; s < sets.size(); ++s)
    {
        const std::vector<int> expected = InsertedChildren(sets[s]);
        for (int threads : {1, 3, 6})
        {
            const PinnedThreads pin(threads);
            KvKDVectorTree tree;
            tree.SetData(sets[s]);
            EXPECT_EQ(tree.GetChildren(), expected) << "set " << s << ", " << threads << " threads";
        }
    }
}

TEST(KvKDVectorTreeTest, EmptyTreesAndWrongDimensions)
{
    KvKDVectorTree tree;
    tree.SearchNext(V(0, 0));
    tree.SearchSectors(V(0, 0));
    tree.SearchRange(V(0, 0), V(1, 1));
    EXPECT_TRUE(Ids(tree).empty());
    tree.SetData(Points({{0, 0}, {1, 1}}));
    tree.SearchNext(V(0, 0));
    EXPECT_EQ(ErrorOf([&] { tree.SearchNext(KvVector(1, 0, 0.0)); }), 7u);
    EXPECT_TRUE(Ids(tree).empty()); // a new search starts empty
    EXPECT_EQ(ErrorOf([&] { tree.SearchNext(KvVector(3, 0, 0.0)); }), 23u);
    EXPECT_EQ(ErrorOf([&] { tree.SearchSectors(KvVector(1, 0, 0.0)); }), 7u);
    EXPECT_EQ(ErrorOf([&] { tree.SearchRange(KvVector(1, 0, 0.0), V(1, 1)); }), 7u);
    tree.SetData(KvMatrix());
    tree.SearchNext(V(0, 0));
    EXPECT_TRUE(Ids(tree).empty());
}

TEST(KvKDVectorTreeTest, SeveralThreadsSearchOneTree)
{
    // Each thread's search keeps its own state and results: the nearest points and the
    // sector points found on four threads at once are those of one thread.
    KvRandom random(815);
    const int count = 2000;
    const KvMatrix points = RandomPoints(random, count);
    KvKDVectorTree tree;
    tree.SetData(points);
    const int queries = 1000;
    std::vector<KvVector> query;
    for (int q = 0; q < queries; ++q)
    {
        KvVector v(3);
        for (int i = 0; i < 3; ++i)
            v(i) = random.Random() * 110.0 - 5.0;
        query.push_back(v);
    }
    auto run = [&](int threads)
    {
        const PinnedThreads pin(threads);
        std::vector<std::vector<int>> found(static_cast<size_t>(queries));
        KvParallelFor(
            queries, 8,
            [&](long begin, long end)
            {
                for (long q = begin; q < end; ++q)
                {
                    tree.SearchNext(query[q]);
                    found[q] = Ids(tree);
                    tree.SearchSectors(query[q]);
                    const std::vector<int> sectors = Ids(tree);
                    found[q].insert(found[q].end(), sectors.begin(), sectors.end());
                }
            },
            nullptr);
        return found;
    };
    const std::vector<std::vector<int>> one = run(1);
    EXPECT_TRUE(one == run(4));
    // The tree's own results are those of the last search on the calling thread.
    tree.SearchNext(query[0]);
    EXPECT_EQ(Ids(tree)[0], one[0][0]);
}

} // namespace file_KvKDVectorTreeTest
