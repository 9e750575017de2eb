#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoLutTrafo.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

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

// Pins the engine's thread count for the scope and puts the setting back after it.
class Threads
{
public:
    explicit Threads(int n) : fSaved(KvGetParallelThreads()) { KvSetParallelThreads(n); }
    ~Threads() { KvSetParallelThreads(fSaved); }

private:
    int fSaved;
};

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

// Every value of every node, as bytes compare them.
std::vector<double> AllValues(KvTrafoLutTrafo& lut)
{
    std::vector<double> v;
    for (long i = 0; i < lut.GetLutSize(); ++i)
    {
        const KvVector y = lut.GetLutDstVector(i);
        for (int c = 0; c < y.GetDim(); ++c)
            v.push_back(y[c]);
    }
    return v;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
} // namespace

// The sampled table is the same on one and on four threads; a source that may run on
// several threads is sampled in slices, any other on the calling thread in node order.
TEST(KvTrafoLutTrafoTest, SampledTableIsTheSameOnOneAndOnFourThreads)
{
    std::vector<double> one, four;
    KvSmartPtr<Wave> wave(new Wave(), true);
    {
        Threads pin(1);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        one = AllValues(lut);
    }
    EXPECT_EQ(wave->inSlice, 0);
    {
        Threads pin(4);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        four = AllValues(lut);
        EXPECT_EQ(lut.GetSourceTrafo(), nullptr);
        EXPECT_EQ(wave->RefCount(), 1);
    }
    // Node 0 on the calling thread, the 314 others in slices.
    EXPECT_EQ(wave->inSlice, 9 * 7 * 5 - 1);
    ASSERT_EQ(one.size(), 9u * 7u * 5u * 2u);
    EXPECT_TRUE(SameBits(one, four));

    // A table sampled again from a copy of itself (as a fit grows its grid) reads a
    // complete source: the same on four threads, node values kept.
    {
        Threads pin(4);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        KvTrafoLutTrafo copy(0);
        copy.InitWithTrafo(&lut, Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        lut.InitWithTrafo(&copy, Grid({9, 7, 5}), KvTrafoLutTrafo::kComplete);
        EXPECT_TRUE(SameBits(AllValues(lut), one));
    }

    // Not safe: every node on the calling thread, in node order (last input fastest).
    wave->safe = false;
    wave->inSlice = 0;
    wave->order.clear();
    {
        Threads pin(4);
        KvTrafoLutTrafo lut(0);
        lut.InitWithTrafo(wave.Get(), Grid({3, 3, 3}), KvTrafoLutTrafo::kComplete);
    }
    EXPECT_EQ(wave->inSlice, 0);
    ASSERT_EQ(wave->order.size(), 27u);
    EXPECT_EQ(wave->order[1], 50.0);  // (0, 0, 0.5)
    EXPECT_EQ(wave->order[3], 5.0);   // (0, 0.5, 0)
    EXPECT_EQ(wave->order[9], 0.5);   // (0.5, 0, 0)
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
        Threads pin(threads);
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
        return AllValues(*lut);
    };
    const std::vector<double> one = run(1);
    ASSERT_EQ(one.size(), 250u);
    EXPECT_EQ(one[0], 1.0);
    EXPECT_EQ(one[2 * 62], 1.0); // the centre reads itself, still 0
    EXPECT_EQ(one[2 * 63], 2.0);
    EXPECT_EQ(one[2 * 124], 2.0);
    EXPECT_TRUE(SameBits(one, run(4)));
}
