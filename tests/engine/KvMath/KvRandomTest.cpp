#include <gtest/gtest.h>

#include <set>

#include "KvMath/KvRandom.h"

namespace file_KvRandomTest
{

TEST(KvRandom, MinimalStandardSequence)
{
    KvRandom r(1);
    EXPECT_EQ(r.NextSeed(), 48271);
    EXPECT_EQ(r.NextSeed(), 182605794); // 48271^2 mod (2^31 - 1)
    for (int i = 3; i <= 10000; ++i)
        r.NextSeed();
    EXPECT_EQ(r.GetSeed(), 399268537); // the generator's published check value

    // Schrage's method equals the exact 64-bit product for any state.
    for (int x : {1, 2, 44487, 44488, 123456789, 2147483646})
        EXPECT_EQ(KvRandom::Step(x), static_cast<int>(48271LL * x % 2147483647LL)) << x;

    // The number forms divide the new state by 2^31 - 1.
    KvRandom u(1), e(1), x(1);
    EXPECT_EQ(x.Random(), 48271 / 2147483647.0);
    EXPECT_EQ(u.Uniform(2, 4), 2 + 48271 / 2147483647.0 * 2);
    EXPECT_EQ(u.Uniform(0, 2147483647.0), 182605794.0);
    EXPECT_EQ(e.Equilikely(1, 100000), 1 + 48271LL * 100000 / 2147483647); // 3
    EXPECT_EQ(e.Equilikely(0, 2147483646), 182605794);

    KvRandom s(7);
    EXPECT_EQ(s.Random(1), 48271); // a step on x, the state unchanged
    EXPECT_EQ(s.GetSeed(), 7);
}

// A seed that is a multiple of 2^31 - 1 used to hold the generator at 2^31 - 1, so that
// Equilikely(1, 6) gave 7 and Uniform(2, 4) gave 4. Such seeds start from state 1.
TEST(KvRandom, SeedsAtTheFixedPointStartFromOne)
{
    for (int seed : {0, 2147483647, -2147483647})
    {
        SCOPED_TRACE(seed);
        KvRandom made(seed);
        KvRandom set(5);
        set.SetSeed(seed);
        for (KvRandom* r : {&made, &set})
        {
            EXPECT_EQ(r->GetSeed(), 1);
            EXPECT_EQ(r->NextSeed(), 48271);
            for (int i = 0; i < 100; ++i)
            {
                const int v = r->Equilikely(1, 6);
                ASSERT_TRUE(v >= 1 && v <= 6) << v;
                const double u = r->Uniform(2, 4);
                ASSERT_TRUE(u > 2 && u < 4) << u;
            }
        }
    }
    // Other seeds stay as given: the constructor keeps them unchanged.
    EXPECT_EQ(KvRandom(2147483646).GetSeed(), 2147483646);
    EXPECT_EQ(KvRandom(-5).GetSeed(), -5);
}

TEST(KvRandom, SeedingAndRanges)
{
    KvRandom r(1);
    r.SetSeed(-5);
    EXPECT_EQ(r.GetSeed(), 5);
    r.SetSeed(-2147483647 - 1);
    EXPECT_EQ(r.GetSeed(), 1);

    r.SetSeed(123456789);
    std::set<int> faces;
    for (int i = 0; i < 2000; ++i)
    {
        const int v = r.Equilikely(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        faces.insert(v);
        const double u = r.Uniform(2, 4);
        ASSERT_GT(u, 2.0);
        ASSERT_LT(u, 4.0);
        const double x = r.Random();
        ASSERT_GT(x, 0.0);
        ASSERT_LT(x, 1.0);
    }
    EXPECT_EQ(faces.size(), 6u);

    // Two random seeds within the same second still differ.
    KvRandom a(1), b(1);
    a.RandomSeed();
    b.RandomSeed();
    EXPECT_NE(a.GetSeed(), b.GetSeed());
    EXPECT_GT(a.GetSeed(), 0);
}

} // namespace file_KvRandomTest
