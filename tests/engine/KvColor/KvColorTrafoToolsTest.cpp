#include "KvColor/KvColorTrafoTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvColorTrafoToolsTest
{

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

TEST(KvSetColorTypeTrafo, CopiesChannelsWithoutConverting)
{
    KvSetColorTypeTrafo down('CMYK', 'RGB ');
    EXPECT_EQ(down.GetSrcDim(), 4);
    EXPECT_EQ(down.GetDstDim(0), 3);
    KvVector r = down.Transform(KvVector(4, 'CMYK', 10, 20, 30, 40));
    ASSERT_EQ(r.GetDim(), 3);
    EXPECT_EQ(r.GetType(), 'RGB ');
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[1], 20);
    EXPECT_EQ(r[2], 30);

    KvSetColorTypeTrafo up('RGB ', 'CMYK');
    KvVector c = up.Transform(KvVector(3, 'RGB ', 1, 2, 3));
    ASSERT_EQ(c.GetDim(), 4);
    EXPECT_EQ(c.GetType(), 'CMYK');
    EXPECT_EQ(c[2], 3);
    EXPECT_EQ(c[3], 0);

    EXPECT_FALSE(KvSetColorTypeTrafo(0, 'RGB ').CanMatch8());
    EXPECT_FALSE(KvSetColorTypeTrafo('RGB ', 0).CanMatch16());
    EXPECT_TRUE(up.CanMatch16());

    // A row of five pixels, three planes with a stride of 2 into four planes.
    unsigned char in[3][10], out[4][5];
    std::memset(out, 0xAB, sizeof out);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 10; ++k)
            in[j][k] = static_cast<unsigned char>(10 * j + k);
    unsigned char* src[3] = {in[0], in[1], in[2]};
    unsigned char* dst[4] = {out[0], out[1], out[2], out[3]};
    long srcStride[3] = {2, 2, 2}, dstStride[4] = {1, 1, 1, 1};
    up.MatchPlanes8(5, src, dst, srcStride, dstStride, nullptr);
    for (int k = 0; k < 5; ++k)
    {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(out[j][k], 10 * j + 2 * k);
        EXPECT_EQ(out[3][k], 0);
    }

    unsigned short in16[3] = {1000, 2000, 65535}, out16[4] = {9, 9, 9, 9};
    unsigned short* src16[3] = {&in16[0], &in16[1], &in16[2]};
    unsigned short* dst16[4] = {&out16[0], &out16[1], &out16[2], &out16[3]};
    long one[4] = {1, 1, 1, 1};
    up.MatchPlanes16(1, src16, dst16, one, one, nullptr);
    EXPECT_EQ(out16[2], 65535);
    EXPECT_EQ(out16[3], 0);
}

TEST(KvColorOrderTrafo, InitByIndexPlacesChannels)
{
    struct Case
    {
        int c, m, y, k;
        std::vector<int> order;
    };
    const Case cases[] = {
        {0, 1, 2, 5, {0, 1, 2, 5, 3, 4}},
        {2, 0, 1, 3, {2, 0, 1}},
        {-1, -1, -1, -1, {}},
        {0, 1, 2, 3, {}},
        {-1, 3, -1, 0, {1, 3, 2, 0}},
        {1, -1, -1, -1, {1, 0}},
        {0, 1, 2, 4, {0, 1, 2, 4, 3}},
    };
    for (const Case& c : cases)
    {
        KvColorOrderTrafo t;
        t.InitByIndex(c.c, c.m, c.y, c.k);
        std::vector<int> got(t.GetOrder().begin(), t.GetOrder().end());
        EXPECT_EQ(got, c.order) << c.c << " " << c.m << " " << c.y << " " << c.k;
    }

    // Input (C, M, Y, K) with order (2, 0, 1): device (M, Y, C, K).
    KvColorOrderTrafo t;
    t.InitByIndex(2, 0, 1, 3);
    KvVector r = t.Transform(KvVector(4, 'CMYK', 1, 2, 3, 4));
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 3);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[3], 4);

    // Black to device channel 4, which a CMYK input does not have: left out.
    t.InitByIndex(0, 1, 2, 4);
    r = t.Transform(KvVector(4, 'CMYK', 1, 2, 3, 4));
    EXPECT_EQ(r[3], 4);
}

TEST(KvLevelsTrafo, QuantisesWithinTheTypeRange)
{
    struct Case
    {
        int levels, mode;
        unsigned long type;
        double in, out;
    };
    const Case cases[] = {
        {256, 0, 'CMYK', 50, 100.0 * 128 / 255},
        {2, 1, 'RGB ', 100, 0},
        {2, 1, 'RGB ', 200, 255},
        {5, 0, 'RGB ', 100, 127.5},  // 4 x 0.392 + 0.5 = 2.07 -> 2/4
        {5, 1, 'RGB ', 100, 63.75},  // trunc(5 x 0.392) = 1 -> 1/4
        {5, 2, 'RGB ', 200, 191.25}, // trunc(4 x 0.784) = 3 -> 3/4
        {5, 1, 'RGB ', 255, 255},    // trunc(5) / 4 clamped to 1
        {1, 0, 'RGB ', 10, 127.5},
        {1, 1, 'RGB ', 200, 127.5},
        {2, 2, 'RGB ', 255, 255},
        {256, 0, 'RGB ', 10.47, 10}, // trunc(10.97): 10, not 11
        {1, 2, 'RGB ', 200, 0},
    };
    for (const Case& c : cases)
    {
        KvLevelsTrafo t(c.levels, c.mode);
        KvVector v(KvColorType::GetDim(c.type), c.type);
        v[0] = c.in;
        KvVector r = t.Transform(v);
        EXPECT_EQ(r.GetType(), c.type);
        EXPECT_NEAR(r[0], c.out, 1e-9) << c.levels << " " << c.mode << " " << c.in;
    }
    // Lab a runs over -128..127.
    KvVector lab = KvLevelsTrafo(2, 0).Transform(KvVector(3, 'Lab ', 50, 10, -100));
    EXPECT_NEAR(lab[1], 127, 1e-12);
    EXPECT_NEAR(lab[2], -128, 1e-12);

    KvVector raw = KvLevelsTrafo(2, 0).Transform(KvVector(2, 0, 0.3, 17));
    EXPECT_EQ(raw[0], 0.3);
    EXPECT_EQ(raw[1], 17);
    EXPECT_EQ(ErrorOf([] { KvLevelsTrafo(4, 3).Transform(KvVector(3, 'RGB ', 1, 2, 3)); }), 3u);
    // An untyped vector passes before the mode is checked.
    EXPECT_EQ(ErrorOf([] { KvLevelsTrafo(4, 3).Transform(KvVector(3, 0, 1, 2, 3)); }), 0u);
}

TEST(KvScaleChroma, LimitPullsBackInPassesOfAtLeastFivePercent)
{
    KvScaleChroma t;
    t.SetChromaScaling(2.0);
    EXPECT_EQ(t.GetDstType(0), 'Lab ');
    KvVector r = t.Transform(KvVector(3, 'Lab ', 50, 100, 0));
    // 200 x 0.95^8 = 132.68..., then one pass of 130/132.68...
    EXPECT_DOUBLE_EQ(r[1], 130);
    EXPECT_DOUBLE_EQ(r[2], 0);
    EXPECT_DOUBLE_EQ(r[0], 50);

    // Fewer passes: 140 x 0.95 = 133, then 130/133.
    r = t.Transform(KvVector(3, 'Lab ', 50, 70, 0));
    EXPECT_NEAR(r[1], 130, 1e-12);
    // Without the limit the factor applies whole.
    t.SetMode(0, false);
    r = t.Transform(KvVector(3, 'Lab ', 50, 100, 0));
    EXPECT_DOUBLE_EQ(r[1], 200);
    // The chroma at 45 degrees scales both a and b.
    r = t.Transform(KvVector(3, 'Lab ', 50, 30, 30));
    EXPECT_NEAR(r[1], 60, 1e-12);
    EXPECT_NEAR(r[2], 60, 1e-12);

    KvScaleChroma identity;
    r = identity.Transform(KvVector(3, 'Lab ', 50, 100, -20));
    EXPECT_DOUBLE_EQ(r[1], 100);
    EXPECT_DOUBLE_EQ(r[2], -20);
}

TEST(KvScaleChroma, FactorByModeAndHue)
{
    KvScaleChroma t;
    t.SetSrcChroma(100.0);
    t.SetChromaScaling(1.5);
    struct Case
    {
        int mode;
        double chroma, factor;
    };
    const Case cases[] = {
        {0, 0, 1.5},
        {1, 0, 1.0},
        {1, 50, 1 + 0.5 * (1 - std::exp(-1.0))},
        {2, 50, 1 + 0.5 * (1 - std::exp(-0.5))},
        {3, 50, 1 + 0.5 * 0.5 / 1.25},
        {3, 100, 1.25},
        {3, 400, 1.25}, // a is limited to 1
    };
    for (const Case& c : cases)
    {
        t.SetMode(c.mode, true);
        EXPECT_NEAR(t.CalcFactor(c.chroma, 10), c.factor, 1e-12) << c.mode << " " << c.chroma;
    }
    // A source chroma of 0.5 is a positive reference: greys still get no change.
    t.SetSrcChroma(0.5);
    t.SetMode(1, true);
    EXPECT_DOUBLE_EQ(t.CalcFactor(0, 10), 1.0);
    // Source chroma by hue (0, 180, 360 degrees): 200 at 90 degrees, a = 50 / 200.
    t.SetSrcChroma(KvVector(3, 0, 100.0, 300.0, 100.0));
    t.SetMode(3, true);
    EXPECT_NEAR(t.CalcFactor(50, 90), 1 + 0.5 * 0.25 / (1 + 0.0625), 1e-12);
    // The default source chroma is 100.
    KvScaleChroma byDefault;
    byDefault.SetChromaScaling(1.5);
    byDefault.SetMode(3, true);
    EXPECT_DOUBLE_EQ(byDefault.CalcFactor(100, 10), 1.25);

    // A source chroma of 0 leaves the plain scaling.
    t.SetSrcChroma(0.0);
    t.SetMode(1, true);
    EXPECT_DOUBLE_EQ(t.CalcFactor(0, 10), 1.5);

    // Scaling read by hue: samples at 0, 180, 360 degrees.
    t.SetMode(0, true);
    t.SetChromaScaling(KvVector(3, 0, 1.0, 2.0, 1.0));
    EXPECT_DOUBLE_EQ(t.CalcFactor(50, 90), 1.5);
    EXPECT_DOUBLE_EQ(t.CalcFactor(50, 180), 2.0);

    t.SetMode(4, true);
    EXPECT_EQ(ErrorOf([&] { t.CalcFactor(10, 10); }), 3u);
    t.SetMode(0, true);
    EXPECT_EQ(ErrorOf([&] { t.SetType('XYZ '); }), 10u);
    EXPECT_EQ(t.GetDstType(0), 'Lab ');

    // HSV carries chroma in channel 1, HLS in channel 2.
    t.SetChromaScaling(0.5);
    t.SetType('HSV ');
    KvVector h = t.Transform(KvVector(3, 'HSV ', 120, 0.8, 0.6));
    EXPECT_DOUBLE_EQ(h[0], 120);
    EXPECT_DOUBLE_EQ(h[1], 0.4);
    EXPECT_DOUBLE_EQ(h[2], 0.6);
    t.SetType('HLS ');
    h = t.Transform(KvVector(3, 'HLS ', 120, 0.6, 0.8));
    EXPECT_DOUBLE_EQ(h[1], 0.6);
    EXPECT_DOUBLE_EQ(h[2], 0.4);

    // LCh carries chroma in channel 1 alone.
    t.SetType('LCh ');
    t.SetChromaScaling(0.5);
    KvVector r = t.Transform(KvVector(3, 'LCh ', 50, 40, 200));
    EXPECT_EQ(r.GetType(), 'LCh ');
    EXPECT_DOUBLE_EQ(r[1], 20);
    EXPECT_DOUBLE_EQ(r[2], 200);
}

} // namespace file_KvColorTrafoToolsTest
