// Transforms on several threads at once: per-thread state of KvPerThread, the reference
// colour a chain hands on, and which transforms say they may run in parallel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvPerThread.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvPerThreadTest
{

namespace
{
// Adds the reference colour (the colour as it entered the chain) to its input.
class AddReference : public KvRefTrafo
{
public:
    KvVector Transform(const KvVector& in) override
    {
        const KvVector ref = GetRefVector();
        KvVector r(in);
        for (int i = 0; i < r.GetDim() && i < ref.GetDim(); ++i)
            r[i] += ref[i];
        return r;
    }
    bool IsThreadSafe() const override { return true; }
};

class Square : public KvTrafo
{
public:
    KvVector Transform(const KvVector& in) override
    {
        KvVector r(in);
        for (int i = 0; i < r.GetDim(); ++i)
            r[i] = in[i] * in[i];
        return r;
    }
    bool IsThreadSafe() const override { return true; }
};

// A transform that keeps per-call state in a member: not safe.
class Counting : public KvTrafo
{
public:
    KvVector Transform(const KvVector& in) override
    {
        ++fCalls;
        return in;
    }
    int fCalls = 0;
};

// ref -> square -> add ref: x^2 + x per channel, when every thread sees its own
// reference.
KvSmartPtr<KvTrafoList> RefChain()
{
    KvSmartPtr<AddReference> add(new AddReference(), true);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(new KvSetRefVectorTrafo(add.Get(), false), true);
    chain->AddBack(new Square(), true);
    chain->AddBack(add.Get(), false);
    return chain;
}

std::vector<double> Sample(KvTrafo& chain, long count)
{
    std::vector<double> out(static_cast<size_t>(count) * 2);
    KvParallelFor(
        count, 16,
        [&](long begin, long end)
        {
            for (long k = begin; k < end; ++k)
            {
                KvVector x(2);
                x[0] = static_cast<double>(k);
                x[1] = 0.5 * static_cast<double>(k);
                const KvVector y = chain.Transform(x);
                out[2 * k] = y[0];
                out[2 * k + 1] = y[1];
            }
        },
        nullptr);
    return out;
}
} // namespace

TEST(KvPerThread, EachThreadOfALoopHasItsOwnReferenceColour)
{
    KvSmartPtr<KvTrafoList> chain = RefChain();
    ASSERT_TRUE(chain->IsThreadSafe());
    const long count = 20000;
    std::vector<double> one, four;
    {
        PinnedThreads pin(1);
        one = Sample(*chain, count);
    }
    {
        PinnedThreads pin(4);
        four = Sample(*chain, count);
    }
    for (long k = 0; k < count; ++k)
    {
        const double a = static_cast<double>(k), b = 0.5 * a;
        ASSERT_EQ(one[2 * k], a * a + a) << k;
        ASSERT_EQ(one[2 * k + 1], b * b + b) << k;
    }
    EXPECT_TRUE(one == four);
}

TEST(KvPerThread, WhatASliceWritesStaysWithItsThread)
{
    KvPerThread<int> kept(7);
    KvPerThread<std::vector<int>, true> scratch(std::vector<int>{1, 2, 3});
    PinnedThreads pin(4);
    std::vector<int> seen(64, -1), fresh(64, -1);
    KvParallelFor(
        64, 1,
        [&](long begin, long)
        {
            // A copy of the object's value on the thread's first use, then the
            // thread's own; a fresh one starts empty.
            if (kept.Get() == 7) kept.Get() = 100 + static_cast<int>(begin);
            seen[begin] = kept.Get();
            fresh[begin] = static_cast<int>(scratch.Get().size());
            scratch.Get().push_back(0);
        },
        nullptr);
    EXPECT_EQ(kept.Get(), 7);
    EXPECT_EQ(scratch.Get().size(), 3u);
    for (long k = 0; k < 64; ++k)
    {
        EXPECT_GE(seen[k], 100) << k;
        EXPECT_GE(fresh[k], 0) << k;
    }
    // Outside a loop the object's value is read and written as before.
    kept.Get() = 9;
    EXPECT_EQ(kept.Get(), 9);
}

namespace
{
// Counts the live values made on the calling thread.
thread_local int tLive = 0;
struct Counted
{
    Counted() { ++tLive; }
    Counted(const Counted&) { ++tLive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --tLive; }
};
} // namespace

// An object made and dropped inside a slice (a helper of one call) takes its thread's
// copy along: a long loop does not gather copies of objects long gone.
TEST(KvPerThread, AnObjectDroppedInsideASliceTakesItsCopyAlong)
{
    PinnedThreads pin(4);
    std::vector<int> left(256, -1);
    KvParallelFor(
        256, 4,
        [&](long begin, long end)
        {
            for (long k = begin; k < end; ++k)
            {
                const int before = tLive;
                {
                    KvPerThread<Counted> helper;
                    helper.Get(); // this thread's copy
                }
                left[k] = tLive - before;
            }
        },
        nullptr);
    for (long k = 0; k < 256; ++k)
        ASSERT_EQ(left[k], 0) << k;
}

// An object made inside a slice belongs to the thread that made it: what the slice
// gives it (a value, the points of an interpolation) stays with it after the loop.
TEST(KvPerThread, AnObjectMadeInsideASliceKeepsWhatItWasGiven)
{
    PinnedThreads pin(4);
    std::vector<std::unique_ptr<KvPerThread<int>>> values(64);
    std::vector<KvSmartPtr<KvShepardInterpolation>> made(64);
    KvParallelFor(
        64, 1,
        [&](long k, long)
        {
            values[k] = std::make_unique<KvPerThread<int>>(0);
            values[k]->Get() = static_cast<int>(k);
            made[k].Set(new KvShepardInterpolation(2, 0), true);
            KvMatrix src(1, 2), dst(1, 2);
            src(0, 1) = 1.0;
            dst(0, 0) = static_cast<double>(k);
            dst(0, 1) = static_cast<double>(k) + 1.0;
            made[k]->Init(src, dst);
        },
        nullptr);
    for (long k = 0; k < 64; ++k)
    {
        EXPECT_EQ(values[k]->Get(), k);
        ASSERT_EQ(made[k]->GetSrcPoints().Width(), 2) << k;
        EXPECT_NEAR(made[k]->Transform(KvVector(1, 0, 0.5))[0], k + 0.5, 1e-12) << k;
    }
}

TEST(KvPerThread, AChainIsSafeOnlyWhenEveryMemberIs)
{
    KvSmartPtr<KvTrafoList> chain = RefChain();
    EXPECT_TRUE(chain->IsThreadSafe());
    chain->AddBack(new Counting(), true);
    EXPECT_FALSE(chain->IsThreadSafe());
    EXPECT_TRUE(KvTrafoList().IsThreadSafe());
    EXPECT_FALSE(KvTrafo().IsThreadSafe());
    // The reference hand-over is as safe as its target.
    KvSmartPtr<KvRefTrafo> plain(new KvRefTrafo(), true);
    EXPECT_TRUE(plain->IsThreadSafe());
    EXPECT_TRUE(KvSetRefVectorTrafo(plain.Get(), false).IsThreadSafe());
    // A subclass that does not answer anew is not safe, whatever its base says.
    class Derived : public KvTrafoList
    {
    };
    EXPECT_FALSE(Derived().IsThreadSafe());
}

TEST(KvPerThread, TransformMatrixSpreadsASafeTransformOnly)
{
    // Widths cut in slices of one, five and sixteen columns, in runs of three and of seven
    // equal columns that cross the slices' ends: a safe chain gives the same matrix on
    // one, three and six threads; an unsafe transform stays on the calling thread and is
    // asked once per run, as before.
    KvSmartPtr<KvTrafoList> chain = RefChain();
    for (const int width : {300, 1358, 5000})
        for (const int run : {3, 7})
        {
            KvMatrix in(2, width);
            for (int c = 0; c < in.Width(); ++c)
            {
                in(0, c) = static_cast<double>(c / run);
                in(1, c) = 0.25 * static_cast<double>(c / run);
            }
            KvMatrix one;
            {
                PinnedThreads pin(1);
                one = chain->TransformMatrix(in, nullptr);
            }
            for (const int threads : {3, 6})
            {
                PinnedThreads pin(threads);
                const KvMatrix more = chain->TransformMatrix(in, nullptr);
                ASSERT_EQ(more.Width(), width);
                for (int c = 0; c < width; ++c)
                    for (int r = 0; r < 2; ++r)
                    {
                        const double x = in(r, c);
                        ASSERT_EQ(more(r, c), x * x + x) << width << " " << run << " " << c;
                        ASSERT_EQ(one(r, c), more(r, c)) << width << " " << run << " " << c;
                    }
            }
        }

    KvMatrix in(2, 300);
    for (int c = 0; c < in.Width(); ++c)
    {
        in(0, c) = static_cast<double>(c / 3);
        in(1, c) = 0.25 * static_cast<double>(c / 3);
    }
    Counting counting;
    PinnedThreads pin(4);
    const KvMatrix same = counting.TransformMatrix(in, nullptr);
    EXPECT_EQ(counting.fCalls, 100);
    EXPECT_EQ(same(1, 299), in(1, 299));
}

} // namespace file_KvPerThreadTest
