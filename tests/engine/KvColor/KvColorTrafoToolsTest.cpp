#include "KvColor/KvColorTrafoTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "KvMath/KvVector.h"

TEST(KvHueCorrectionTrafo, CorrectInvUndoesCorrectInsideTheSector)
{
    const double centres[][3] = {
        {-66, -20, -14}, {100, -23, -16}, {-23, 83, 8}, {0, -100, 10}, {40, 30, 25}};
    for (const auto& k : centres)
    {
        KvHueCorrectionTrafo t(k[0], k[1], k[2], 0);
        // The centre itself stays.
        double x = k[0], y = k[1];
        t.Correct(x, y);
        EXPECT_NEAR(x, k[0], 1e-12);
        EXPECT_NEAR(y, k[1], 1e-12);

        // Points given as (u, v) in the frame of the centre: both sides of the axis,
        // inside and beyond the centre.
        const double uv[][2] = {{0.2, 0.1}, {0.5, -0.3},   {0.8, 0.7}, {1.3, -0.5},
                                {1.6, 0.2}, {0.05, -0.01}, {0.9, 0.0}};
        bool moved = false;
        for (const auto& p : uv)
        {
            const double px = k[0] * p[0] - k[1] * p[1], py = k[1] * p[0] + k[0] * p[1];
            x = px, y = py;
            t.Correct(x, y);
            moved = moved || std::fabs(x - px) + std::fabs(y - py) > 1e-3;
            t.CorrectInv(x, y);
            EXPECT_NEAR(x, px, 1e-10) << k[0] << " u " << p[0] << " v " << p[1];
            EXPECT_NEAR(y, py, 1e-10) << k[0] << " u " << p[0] << " v " << p[1];
        }
        EXPECT_TRUE(moved);
    }
}

TEST(KvHueCorrectionTrafo, BendFollowsTheFormula)
{
    // Centre (10, 0): u = x / 10, v = y / 10; angle 30 degrees.
    KvHueCorrectionTrafo t(10, 0, 30, 0);
    const double k = 30 * 0.017453292519943295;
    double x = 5, y = 2; // u 0.5, v 0.2
    t.Correct(x, y);
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_NEAR(y, 10 * (0.2 + (0.5 - 0.2) * 0.5 * k), 1e-12);
    x = 15, y = -5; // u 1.5, v -0.5: beyond the centre the bend changes sign
    t.Correct(x, y);
    EXPECT_NEAR(y, 10 * (-0.5 + (1.5 - 0.5) * -0.5 * k), 1e-12);

    // Outside the sector, on its edge and on the other side nothing moves.
    const double still[][2] = {{5, 5}, {5, -6}, {-5, 1}, {0, 3}, {0, 0}};
    for (const auto& p : still)
    {
        x = p[0], y = p[1];
        t.Correct(x, y);
        EXPECT_EQ(x, p[0]);
        EXPECT_EQ(y, p[1]);
        t.CorrectInv(x, y);
        EXPECT_EQ(x, p[0]);
        EXPECT_EQ(y, p[1]);
    }
}

TEST(KvHueCorrectionTrafo, TransformAndTypes)
{
    KvHueCorrectionTrafo fwd(-23, 83, 8, 0);
    KvHueCorrectionTrafo inv(-23, 83, 8, KvHueCorrectionTrafo::kInverse);
    EXPECT_EQ(fwd.GetSrcType(), 0u);
    EXPECT_EQ(fwd.GetDstType('Lab '), 0u);
    EXPECT_EQ(fwd.GetSrcDim(), 0);
    EXPECT_EQ(fwd.GetDstDim(4), 4);
    EXPECT_STREQ(fwd.GetTypeName(), "KvTrafo");

    KvVector in(4, static_cast<unsigned long>('Lcs '), 50, -10, 40, 7);
    KvVector out = fwd.Transform(in);
    EXPECT_EQ(out.GetType(), static_cast<unsigned long>('Lcs '));
    ASSERT_EQ(out.GetDim(), 4);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[3], 7);
    double x = -10, y = 40;
    fwd.Correct(x, y);
    EXPECT_EQ(out[1], x);
    EXPECT_EQ(out[2], y);
    KvVector back = inv.Transform(out);
    EXPECT_NEAR(back[1], -10, 1e-12);
    EXPECT_NEAR(back[2], 40, 1e-12);

    // A centre without direction moves nothing and raises nothing.
    KvHueCorrectionTrafo none(0, 0, 20, 0);
    x = 3, y = 4;
    none.Correct(x, y);
    none.CorrectInv(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}
