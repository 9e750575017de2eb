#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoLutTrafo.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

namespace file_KvTrafoLutTrafoTest
{

namespace
{
KvVector Vec(std::initializer_list<double> values)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), 0, v.data());
}

KvArray<int> Grid(std::initializer_list<int> points)
{
    std::vector<int> v(points);
    return KvArray<int>(v.data(), static_cast<int>(v.size()));
}

void ExpectVector(const KvVector& got, const std::vector<double>& want, double tol = 1e-12)
{
    ASSERT_EQ(got.GetDim(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[static_cast<int>(i)], want[i], tol) << "entry " << i;
}

// A one-input table of the given node values, complete, weight method 0.
void Fill1D(KvTrafoLutTrafo& lut, const std::vector<double>& nodes)
{
    lut.InitLUTData(1, 1, 0, 0, Grid({static_cast<int>(nodes.size())}), KvTrafoLutTrafo::kComplete);
    for (size_t i = 0; i < nodes.size(); ++i)
        lut.SetLutDstVector(static_cast<long>(i), Vec({nodes[i]}));
}

std::vector<double> Nodes1D(KvTrafoLutTrafo& lut)
{
    std::vector<double> v;
    for (long i = 0; i < lut.GetLutSize(); ++i)
        v.push_back(lut.GetLutDstVector(i)[0]);
    return v;
}

// A smooth three-input transform; safe on several threads unless told otherwise. Counts
// the calls made inside a slice of a parallel loop and records the order of the others.
class Wave : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 2; }
    KvVector Transform(const KvVector& x) override
    {
        if (KvInParallelSlice())
            ++inSlice;
        else
            order.push_back(x[0] + 10.0 * x[1] + 100.0 * x[2]);
        KvVector y(2);
        y[0] = std::sin(3.0 * x[0]) * std::exp(x[1]) + x[2] / 3.0;
        y[1] = std::cos(x[0] * x[1] + x[2]);
        return y;
    }
    bool IsThreadSafe() const override { return safe; }

    bool safe = true;
    std::atomic<int> inSlice{0};
    std::vector<double> order;
};

} // namespace

// The sampled table is the same on one and on four threads; a source that may run on
// several threads is sampled in slices, any other on the calling thread in node order.
TEST(KvTrafoLutTrafoTest, SampledTableIsTheSameOnOneAndOnFourThreads)
{
    std::vector<double> one, four;
    KvSmartPtr<Wave> wave(new Wave(), true);
    {
        PinnedThreads pin(1);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        one = KitTableValues(lut);
    }
    EXPECT_EQ(wave->inSlice, 0);
    {
        PinnedThreads pin(4);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        four = KitTableValues(lut);
        EXPECT_EQ(lut.GetSourceTrafo(), nullptr);
        EXPECT_EQ(wave->RefCount(), 1);
    }
    // Node 0 on the calling thread, the 314 others in slices.
    EXPECT_EQ(wave->inSlice, 9 * 7 * 5 - 1);
    ASSERT_EQ(one.size(), 9u * 7u * 5u * 2u);
    EXPECT_TRUE(KitSameBits(one, four));

    // A table sampled again from a copy of itself (as a fit grows its grid) reads a
    // complete source: the same on four threads, node values kept.
    {
        PinnedThreads pin(4);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        KvTrafoLutTrafo copy(0);
        copy.InitWithTrafo(&lut, Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        lut.InitWithTrafo(&copy, Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        EXPECT_TRUE(KitSameBits(KitTableValues(lut), one));
    }

    // Not safe: every node on the calling thread, in node order (last input fastest).
    wave->safe = false;
    wave->inSlice = 0;
    wave->order.clear();
    {
        PinnedThreads pin(4);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({3, 3, 3}), KvTrafoLutTrafo::kComplete);
    }
    EXPECT_EQ(wave->inSlice, 0);
    ASSERT_EQ(wave->order.size(), 27u);
    EXPECT_EQ(wave->order[1], 50.0); // (0, 0, 0.5)
    EXPECT_EQ(wave->order[3], 5.0);  // (0, 0.5, 0)
    EXPECT_EQ(wave->order[9], 0.5);  // (0.5, 0, 0)
}

// y = a x + b on every channel; safe on several threads.
class Affine : public KvTrafo
{
public:
    Affine(int dim, double a, double b) : fDim(dim), fA(a), fB(b) {}
    int GetSrcDim() const override { return fDim; }
    int GetDstDim(int) const override { return fDim; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y(x);
        for (int c = 0; c < y.GetDim(); ++c)
            y[c] = fA * x[c] + fB;
        return y;
    }
    bool IsThreadSafe() const override { return true; }

private:
    int fDim;
    double fA, fB;
};

// A source that reads the table being filled (a chain through the table itself) sees it
// change node by node: the table stays on the calling thread, in node order, and is the
// same on any number of threads.
TEST(KvTrafoLutTrafoTest, TableSampledThroughItselfStaysInNodeOrder)
{
    auto run = [](int threads)
    {
        PinnedThreads pin(threads);
        KvSmartPtr<KvTrafoLutTrafo> lut(new KvTrafoLutTrafo(0), true);
        KvSmartPtr<Wave> wave(new Wave(), true);
        lut->InitWithTrafo(wave.Get(), Grid({5, 5, 5}), KvTrafoLutTrafo::kComplete);
        // Node x reads the table at 1 - x, plus 1: 0 + 1 where that node is not filled
        // yet, 1 + 1 where it is.
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
        chain->AddBack(new Affine(3, -1.0, 1.0), true);
        chain->AddBack(lut.Get(), false);
        chain->AddBack(new Affine(2, 1.0, 1.0), true);
        EXPECT_TRUE(chain->IsThreadSafe());
        lut->InitWithTrafo(chain.Get(), Grid({5, 5, 5}), KvTrafoLutTrafo::kComplete);
        return KitTableValues(*lut);
    };
    const std::vector<double> one = run(1);
    ASSERT_EQ(one.size(), 250u);
    EXPECT_EQ(one[0], 1.0);
    EXPECT_EQ(one[2 * 62], 1.0); // the centre reads itself, still 0
    EXPECT_EQ(one[2 * 63], 2.0);
    EXPECT_EQ(one[2 * 124], 2.0);
    EXPECT_TRUE(KitSameBits(one, run(4)));
}

TEST(KvTrafoLutTrafoTest, CompleteModeSamplesEveryNodeAndReleasesTheSource)
{
    KvSmartPtr<KitTrafo> identity(new KitTrafo(2, 2, 0, 'Lab '), true);
    KvTrafoLutTrafo lut(0);
    lut.InitWithTrafo(identity.Get(), Grid({3, 3}), KvTrafoLutTrafo::kComplete);
    EXPECT_EQ(lut.GetSourceTrafo(), nullptr);
    EXPECT_EQ(identity->RefCount(), 1);
    EXPECT_EQ(identity->transformCalls, 9);
    EXPECT_EQ(lut.GetSrcDim(), 2);
    EXPECT_EQ(lut.GetDstDim(0), 2);
    EXPECT_EQ(lut.GetDstType(0), static_cast<unsigned long>('Lab '));
    EXPECT_EQ(lut.GetCLUT().GetPrecision(), 8);
    EXPECT_EQ(lut.GetCLUT().CalcTableSize(), 9);
    for (long node = 0; node < 9; ++node)
    {
        KvVector y = lut.GetLutDstVector(node);
        ExpectVector(y, {(node / 3) * 0.5, (node % 3) * 0.5});
        EXPECT_EQ(y.GetType(), static_cast<unsigned long>('Lab '));
    }
    ExpectVector(lut.Transform(Vec({0.3, 0.8})), {0.3, 0.8});
    EXPECT_EQ(identity->transformCalls, 9);
    EXPECT_EQ(ErrorOf([&] { lut.GetLutDstVector(9); }), 7u);
    EXPECT_EQ(ErrorOf([&] { lut.SetLutDstVector(-1, Vec({0, 0})); }), 7u);
}

TEST(KvTrafoLutTrafoTest, LazyModeComputesOnlyTheNodesItReads)
{
    KvSmartPtr<KitTrafo> source(new KitTrafo(2, 1, 0), true);
    KvTrafoLutTrafo lut(0);
    lut.InitWithTrafo(source.Get(), Grid({3, 3}), KvTrafoLutTrafo::kLazy);
    EXPECT_EQ(lut.GetSourceTrafo(), source.Get());
    EXPECT_EQ(source->transformCalls, 0);

    ExpectVector(lut.Transform(Vec({0.25, 0.25})), {0.25});
    EXPECT_EQ(source->transformCalls, 4); // the four corners of the first cell
    lut.Transform(Vec({0.1, 0.4}));
    EXPECT_EQ(source->transformCalls, 4);

    // A copy owns its table: its reads mark nothing in the original.
    KvTrafoLutTrafo copy(lut);
    for (long node = 0; node < 9; ++node)
        copy.GetLutDstVector(node);
    EXPECT_EQ(source->transformCalls, 9);
    for (long node = 0; node < 9; ++node)
        lut.GetLutDstVector(node);
    EXPECT_EQ(source->transformCalls, 14);

    // A written node is kept and not computed again.
    KvTrafoLutTrafo written(0);
    written.InitWithTrafo(source.Get(), Grid({2}), KvTrafoLutTrafo::kLazy);
    written.SetLutDstVector(1, Vec({42}));
    ExpectVector(written.GetLutDstVector(1), {42});
    EXPECT_EQ(source->transformCalls, 14);
}

TEST(KvTrafoLutTrafoTest, UnstoredModeAsksTheSourceOnEveryRead)
{
    KvSmartPtr<KitTrafo> source(new KitTrafo(1, 2, 1), true);
    KvTrafoLutTrafo lut(0);
    lut.InitWithTrafo(source.Get(), Grid({5}), KvTrafoLutTrafo::kUnstored);
    ExpectVector(lut.GetLutDstVector(2), {1.5, 1.5});
    lut.GetLutDstVector(2);
    EXPECT_EQ(source->transformCalls, 2);
    EXPECT_EQ(ErrorOf([&] { lut.SetLutDstVector(2, Vec({0, 0})); }), 7u);
    EXPECT_EQ(ErrorOf([&] { lut.GetLutDstVector(5); }), 7u);
}

TEST(KvTrafoLutTrafoTest, InitRefusesBadArgumentsAndKeepsTheTable)
{
    KvTrafoLutTrafo lut(0);
    Fill1D(lut, {0, 1, 4});
    EXPECT_EQ(ErrorOf([&] { lut.InitLUTData(1, 1, 0, 0, Grid({3}), 3); }), 3u);
    EXPECT_EQ(ErrorOf([&] { lut.InitLUTData(1, 1, 0, 0, Grid({0}), 1); }), 3u);
    EXPECT_EQ(ErrorOf([&] { lut.InitLUTData(4, 100, 0, 0, Grid({255, 255, 255, 255}), 1); }), 3u);
    EXPECT_EQ(ErrorOf([&] { lut.InitWithTrafo(nullptr, Grid({3}), 1); }), 3u);
    EXPECT_EQ(ErrorOf([&] { lut.InitLUTData(1, -1, 0, 0, Grid({3}), 1); }), 3u);
    EXPECT_EQ(Nodes1D(lut), (std::vector<double>{0, 1, 4}));

    // A lazy table without source cannot compute its nodes.
    KvTrafoLutTrafo empty(0);
    empty.InitLUTData(1, 1, 0, 0, Grid({3}), KvTrafoLutTrafo::kLazy);
    EXPECT_EQ(ErrorOf([&] { empty.GetLutDstVector(1); }), 20u);
    EXPECT_EQ(ErrorOf([&] { empty.CalcLutValue(1); }), 20u);
    // Node values are stored unchanged, outside 0..1 too.
    empty.SetLutDstVector(1, Vec({-7.5}));
    ExpectVector(empty.GetLutDstVector(1), {-7.5});
    // A single grid point on an input stands for its lower end.
    KvTrafoLutTrafo flat(0);
    flat.InitLUTData(2, 1, 0, 0, Grid({1, 3}), KvTrafoLutTrafo::kComplete);
    EXPECT_EQ(flat.GetLutSize(), 3);
    EXPECT_STREQ(empty.GetTypeName(), "KvTrafoLutTrafo");
    EXPECT_NE(empty.Cast("KvLutTrafo"), nullptr);
}

TEST(KvTrafoLutTrafoTest, UpScaleHalvesTheIntervalsWithACubicMidpoint)
{
    struct Case
    {
        double factor;
        int mode;
        std::vector<double> nodes;
        std::vector<double> want;
    } cases[] = {
        {1, 0, {0, 0.5, 0}, {0, 0.3125, 0.5, 0.3125, 0}},
        {1, 1, {0, 0.5, 0}, {0, 0.25, 0.5, 0.25, 0}},
        {1, 2, {0, 0.5, 0}, {0, 0.25, 0.5, 0.25, 0}},
        {0, 0, {0, 0.5, 0}, {0, 0.25, 0.5, 0.25, 0}},
        {0.5, 0, {0, 0.5, 0}, {0, 0.28125, 0.5, 0.28125, 0}},
        // Both outer neighbours: (9 D + 9 C - E - B) / 16 in the middle interval;
        // (9*1 + 9*4 - 0 - 9) / 16 = 2.25.
        {1, 1, {0, 1, 4, 9}, {0, 0.5, 1, 2.25, 4, 6.5, 9}},
        // One-sided at the ends: node 1 adds (2*1 - 0 - 4) / 16, node 5 (2*4 - 1 - 9) / 16.
        {1, 0, {0, 1, 4, 9}, {0, 0.375, 1, 2.25, 4, 6.375, 9}},
    };
    for (const Case& c : cases)
    {
        KvTrafoLutTrafo lut(0);
        Fill1D(lut, c.nodes);
        lut.UpScaleLUT(c.factor, c.mode);
        EXPECT_EQ(lut.GetMode(), KvTrafoLutTrafo::kComplete);
        std::vector<double> got = Nodes1D(lut);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-12)
                << "factor " << c.factor << " mode " << c.mode << " node " << i;
    }
}

TEST(KvTrafoLutTrafoTest, UpScaleOfTwoInputsCorrectsEdgesAndCentres)
{
    // f(x, y) = x^2 + y^3 on 4 x 4 nodes: along each axis the cubic midpoint is exact for
    // cubics, so inner edge midpoints hit f; cell centres average their two axes.
    KvSmartPtr<KitTrafo> source(new KitTrafo(2, 1, 0), true);
    KvTrafoLutTrafo lut(0);
    lut.InitLUTData(2, 1, 0, 0, Grid({4, 4}), KvTrafoLutTrafo::kComplete);
    auto f = [](double x, double y) { return x * x + y * y * y; };
    for (long node = 0; node < 16; ++node)
    {
        KvVector p = lut.GetLutSrcVector(node);
        lut.SetLutDstVector(node, Vec({f(p[0], p[1])}));
    }
    KvTrafoLutTrafo lazy(0);
    lazy.InitWithTrafo(source.Get(), Grid({2, 2}), KvTrafoLutTrafo::kLazy);
    lazy.UpScaleLUT(1, 1);
    EXPECT_EQ(lazy.GetSourceTrafo(), nullptr);
    EXPECT_EQ(lazy.GetLutSize(), 9);

    lut.UpScaleLUT(1, 1);
    ASSERT_EQ(lut.GetGridPoints()[0], 7);
    ASSERT_EQ(lut.GetGridPoints()[1], 7);
    // Edge midpoint (x = 0.5, y = 1/3): exact along x.
    EXPECT_NEAR(lut.GetLutDstVector(3 * 7 + 2)[0], f(0.5, 1.0 / 3.0), 1e-12);
    // Old nodes are kept.
    EXPECT_NEAR(lut.GetLutDstVector(2 * 7 + 4)[0], f(1.0 / 3.0, 2.0 / 3.0), 1e-12);
    // Centre (0.5, 0.5): both axes take part; each adds (D + C - E - B) / 16 of its
    // own neighbours to the bilinear value, and the mean of the two is added.
    long centre = 3 * 7 + 3;
    double bilinear =
        (f(1.0 / 3, 1.0 / 3) + f(1.0 / 3, 2.0 / 3) + f(2.0 / 3, 1.0 / 3) + f(2.0 / 3, 2.0 / 3)) / 4;
    double dx1 = lut.GetLutDstVector(2 * 7 + 3)[0], cx1 = lut.GetLutDstVector(4 * 7 + 3)[0];
    double ex1 = lut.GetLutDstVector(0 * 7 + 3)[0], bx1 = lut.GetLutDstVector(6 * 7 + 3)[0];
    double dy1 = lut.GetLutDstVector(3 * 7 + 2)[0], cy1 = lut.GetLutDstVector(3 * 7 + 4)[0];
    double ey1 = lut.GetLutDstVector(3 * 7 + 0)[0], by1 = lut.GetLutDstVector(3 * 7 + 6)[0];
    double corr = ((dx1 + cx1 - ex1 - bx1) + (dy1 + cy1 - ey1 - by1)) / 16 / 2;
    EXPECT_NEAR(lut.GetLutDstVector(centre)[0], bilinear + corr, 1e-12);
}

TEST(KvTrafoLutTrafoTest, AssignmentCopiesTheTable)
{
    KvTrafoLutTrafo a(0), b(0);
    Fill1D(a, {1, 2, 3});
    Fill1D(b, {9, 9});
    b = a;
    a.SetLutDstVector(0, Vec({5}));
    EXPECT_EQ(Nodes1D(b), (std::vector<double>{1, 2, 3}));
    auto& same = b;
    b = same;
    EXPECT_EQ(Nodes1D(b), (std::vector<double>{1, 2, 3}));
    ExpectVector(b.Transform(Vec({0.25})), {1.5});
}

TEST(KvTrafoLutTrafoTest, UpScaleOfALargeTableIsTheSameOnOneAndOnFourThreads)
{
    // 3 x 3 x 3 outputs on 17^3 nodes: doubled to 33^3 (35937 nodes), each count of odd
    // coordinates on the cores, reading only the counts before it.
    auto nodes = [](int threads, int mode)
    {
        const PinnedThreads pin(threads);
        KvTrafoLutTrafo lut(0);
        lut.InitLUTData(3, 3, 0, 0, Grid({17, 17, 17}), KvTrafoLutTrafo::kComplete);
        for (long node = 0; node < lut.GetLutSize(); ++node)
        {
            const KvVector p = lut.GetLutSrcVector(node);
            lut.SetLutDstVector(node,
                                Vec({p[0] * p[1], p[1] * p[1] * p[2], p[2] - p[0] * p[0] * p[0]}));
        }
        lut.UpScaleLUT(1.0, mode);
        std::vector<double> v;
        for (long i = 0; i < lut.GetLutSize(); ++i)
        {
            const KvVector y = lut.GetLutDstVector(i);
            v.insert(v.end(), y.Buffer(), y.Buffer() + 3);
        }
        return v;
    };
    for (int mode : {0, 1})
    {
        const std::vector<double> one = nodes(1, mode);
        ASSERT_EQ(one.size(), 33u * 33 * 33 * 3);
        EXPECT_TRUE(one == nodes(4, mode)) << "mode " << mode;
    }
}

TEST(KvTrafoLutTrafoTest, CompleteTableIsSampledOnSeveralThreadsOnlyFromAThreadSafeSource)
{
    for (bool safe : {false, true})
    {
        KvSmartPtr<KitThreadNotingTrafo> source(new KitThreadNotingTrafo(3, 4, safe), true);
        std::vector<double> nodes[2];
        for (int run : {0, 1})
        {
            const PinnedThreads threads(run == 0 ? 1 : 4);
            source->Forget();
            KvTrafoLutTrafo lut(0);
            lut.InitWithTrafo(source.Get(), Grid({12, 11, 10}), KvTrafoLutTrafo::kComplete);
            ASSERT_EQ(lut.GetLutSize(), 12 * 11 * 10);
            const auto* data = static_cast<const double*>(lut.GetCLUT().GetData());
            nodes[run].assign(data, data + lut.GetLutSize() * 4);
            if (run == 1 && safe)
                EXPECT_GE(source->ThreadCount(), 2u);
            else
                EXPECT_EQ(source->ThreadCount(), 1u) << "safe " << safe << ", run " << run;
        }
        // Bit for bit the same table on one and on four threads.
        ASSERT_EQ(nodes[0].size(), nodes[1].size());
        EXPECT_EQ(std::memcmp(nodes[0].data(), nodes[1].data(), nodes[0].size() * sizeof(double)), 0);
        KvTrafoLutTrafo one(0);
        one.InitWithTrafo(source.Get(), Grid({12, 11, 10}), KvTrafoLutTrafo::kComplete);
        EXPECT_EQ(one.GetLutDstVector(12 * 11 * 10 - 1)[3], source->Transform(Vec({1, 1, 1}))[3]);
    }
}

namespace
{
// Rough node values (signs, zeros of both signs, steps between neighbours) so that every
// weight and every corner shows in the interpolated answers.
void FillRough(KvTrafoLutTrafo& lut)
{
    for (long node = 0; node < lut.GetLutSize(); ++node)
    {
        const KvVector p = lut.GetLutSrcVector(node);
        double s = 0.0;
        for (int k = 0; k < p.GetDim(); ++k)
            s += (k + 1.7) * p[k];
        KvVector y(3);
        y[0] = node % 7 == 0 ? -0.0 : std::sin(7.0 * s) * 100.0;
        y[1] = node % 5 == 0 ? 0.0 : -std::fabs(std::cos(3.0 * s + node));
        y[2] = static_cast<double>(node % 11) - 5.0;
        lut.SetLutDstVector(node, y);
    }
}

KvVector Filled(int n, double x)
{
    KvVector v(n, 0);
    v.Fill(x);
    return v;
}
} // namespace

// A complete table sampled from another complete table reads that table's nodes
// directly: every node is still what the other table's Transform answers at its position,
// bit for bit, for each cell weighting, for grids whose nodes fall on, beside (a rounding
// off) and between the other's, with bounds of their own, on one thread and on four.
TEST(KvTrafoLutTrafoTest, TableSampledFromATableIsWhatThatTableAnswers)
{
    struct Case
    {
        int method;
        std::vector<int> from, to;
        bool bounds;
    };
    const Case cases[] = {
        {0, {9, 9, 9}, {9, 9, 9}, false},         // a copy
        {1, {5, 5, 5}, {17, 17, 17}, false},      // on the nodes and between them
        {2, {4, 5, 6, 3}, {7, 6, 5, 4}, false},   // linear on the fourth input
        {1, {17, 17, 17}, {23, 23, 23}, false},   // positions a rounding off the nodes
        {0, {2, 3}, {65, 1}, false},              // one point on an axis
        {1, {33}, {255}, false},
        {2, {6, 7, 5}, {6, 7, 5}, true},          // other bounds than the source's
        {1, {9, 9, 9, 9}, {15, 15, 15, 15}, false}, // 50625 nodes: spread over the cores
    };
    for (const Case& c : cases)
    {
        const int n = static_cast<int>(c.from.size());
        KvTrafoLutTrafo source(c.method);
        source.InitLUTData(n, 3, 0, 0, KvArray<int>(c.from.data(), n), KvTrafoLutTrafo::kComplete);
        if (c.bounds)
            source.InitInLutBounds(Filled(n, -0.5), Filled(n, 1.25));
        FillRough(source);
        for (int threads : {1, 4})
        {
            const PinnedThreads pin(threads);
            KvTrafoLutTrafo table(0);
            if (c.bounds) table.InitInLutBounds(Filled(n, -0.1), Filled(n, 1.3));
            table.InitWithTrafo(&source, KvArray<int>(c.to.data(), n), KvTrafoLutTrafo::kComplete);
            ASSERT_EQ(table.GetLutSize(), KvCalcGridSize(KvArray<int>(c.to.data(), n)));
            std::vector<double> want;
            for (long node = 0; node < table.GetLutSize(); ++node)
            {
                const KvVector y = source.Transform(table.GetLutSrcVector(node));
                want.insert(want.end(), y.Buffer(), y.Buffer() + y.GetDim());
            }
            EXPECT_TRUE(KitSameBits(KitTableValues(table), want))
                << "method " << c.method << ", " << n << " inputs, " << c.to[0]
                << " points, threads " << threads;
        }
    }
}

// Copies of tables large enough to be copied on the cores (15^3 nodes of 3 values, the
// size of a fit's middle grid steps, whose last slice is a short one, and 23^3), made by
// the copy constructor, by assignment over a table of another size and over one of the
// same size holding other values: every value is the original's, bit for bit, on one,
// three and six threads. A table of other values sampled again in place from another
// table (as a fit undoes a pass) is the table a fresh one samples.
TEST(KvTrafoLutTrafoTest, CopiesOfALargeTableAreTheTableOnOneThreeAndSixThreads)
{
    for (int g : {15, 23})
    {
        KvTrafoLutTrafo source(1);
        source.InitLUTData(3, 3, 0, 0, Grid({g, g, g}), KvTrafoLutTrafo::kComplete);
        FillRough(source);
        const std::vector<double> want = KitTableValues(source);
        ASSERT_EQ(want.size(), size_t(g) * g * g * 3);
        for (int threads : {1, 3, 6})
        {
            const PinnedThreads pin(threads);
            KvTrafoLutTrafo made(source);
            EXPECT_TRUE(KitSameBits(KitTableValues(made), want))
                << "copy, grid " << g << ", threads " << threads;
            KvTrafoLutTrafo smaller(1);
            smaller.InitLUTData(3, 3, 0, 0, Grid({5, 5, 5}), KvTrafoLutTrafo::kComplete);
            smaller = source;
            EXPECT_TRUE(KitSameBits(KitTableValues(smaller), want))
                << "assigned, grid " << g << ", threads " << threads;
            KvTrafoLutTrafo other(1);
            other.InitLUTData(3, 3, 0, 0, Grid({g, g, g}), KvTrafoLutTrafo::kComplete);
            for (long node = 0; node < other.GetLutSize(); ++node)
                other.SetLutDstVector(node, Vec({7.0, -7.0, 0.5}));
            KvTrafoLutTrafo sameSize(other);
            sameSize = source;
            EXPECT_TRUE(KitSameBits(KitTableValues(sameSize), want))
                << "assigned over the same size, grid " << g << ", threads " << threads;
            KvTrafoLutTrafo fresh(1);
            fresh.InitWithTrafo(&source, Grid({g, g, g}), KvTrafoLutTrafo::kComplete);
            other.InitWithTrafo(&source, Grid({g, g, g}), KvTrafoLutTrafo::kComplete);
            EXPECT_TRUE(KitSameBits(KitTableValues(other), KitTableValues(fresh)))
                << "sampled in place, grid " << g << ", threads " << threads;
        }
    }
}

} // namespace file_KvTrafoLutTrafoTest
