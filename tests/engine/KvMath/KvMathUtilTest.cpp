/*
 * Checks the scalar helpers of the math library: conversions between doubles and integer codes,
 * rounding and bit helpers, 8-bit blending, flat grid indices, and quadratic and cubic solvers.
 * The expected values are worked by hand at the edges, where rounding direction, saturation or
 * overflow decides the result. Grid tests go both ways between coordinates and flat index, on
 * lists built by Ints, and failures surface as KvError, in places compared by error number. The
 * tests share no data, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMathUtil.h"
#include "TestSupport.h"

namespace file_KvMathUtilTest
{

namespace
{
KvArray<int> Ints(std::initializer_list<int> values)
{
    KvArray<int> a;
    for (int v : values)
        a.AddBack(v);
    return a;
}
} // namespace

TEST(KvMathUtil, CodeConversionsRoundAndSaturate)
{
    EXPECT_EQ(double2ushort(0.5, 0, 1), 32768); // 32767.5 rounds up
    EXPECT_EQ(double2ushort(1.2, 0, 1), 65535);
    EXPECT_EQ(double2ushort(-0.1, 0, 1), 0);
    // The position in the range is (0 - 1) / (0 - 1) = 1, so the start and end may be given in
    // falling order.
    EXPECT_EQ(double2ushort(0.0, 1, 0), 65535); // reversed range
    EXPECT_EQ(double2ushort(NAN, 0, 1), 0);
    EXPECT_EQ(double2uchar(0.5, 0, 1), 128);
    EXPECT_EQ(double2uchar(2.0, 0, 1), 255);
    EXPECT_EQ(double2uchar(-2.0, 0, 1), 0);
    EXPECT_DOUBLE_EQ(uchar2double(255, 0, 100), 100.0);
    EXPECT_DOUBLE_EQ(ushort2double(0, 10, 20), 10.0);
    EXPECT_DOUBLE_EQ(ushort2double(65535, 10, 20), 20.0);
    // Every 16-bit code survives the way to double and back.
    for (int code = 0; code <= 65535; code += 257)
        EXPECT_EQ(double2ushort(ushort2double(static_cast<unsigned short>(code), -3, 7), -3, 7),
                  code);
}

TEST(KvMathUtil, FixedPoint)
{
    // -0.01 * 65536 = -655.36; adding 0.5 gives -654.86, and truncation toward zero leaves -654,
    // where rounding to nearest would give -655.
    EXPECT_EQ(double2fixedlong(-0.01), -654); // truncated after adding half a unit
    EXPECT_EQ(double2fixedlong(1.0), 65536);
    EXPECT_EQ(double2fixedlong(40000), 0x7FFFFFFF);
    // The cast to 32 bits keeps the comparison independent of the width of long.
    EXPECT_EQ(static_cast<uint32_t>(double2fixedlong(-40000)), 0x80000000u);
    EXPECT_EQ(double2fixedlong(1.5), 98304);
    EXPECT_EQ(double2fixedlong(-1.5), -98303); // half a unit toward +infinity, then truncated
    EXPECT_EQ(double2fixedshort(2.2), 563);
    EXPECT_EQ(double2fixedshort(1000), 32767);
    // The lower limit mirrors the upper one: -32767, not -32768.
    EXPECT_EQ(double2fixedshort(-1000), -32767);
    EXPECT_EQ(static_cast<uint16_t>(double2fixedshort(255)), 0xFF00); // low 16 bits kept
    EXPECT_DOUBLE_EQ(fixedshort2double(563), 563 / 256.0);
    EXPECT_DOUBLE_EQ(fixedshort2double(-256), -1.0);
}

TEST(KvMathUtil, InterpolationRoundingAndBits)
{
    EXPECT_DOUBLE_EQ(InterpolateLinear(1, 10, 1, 20, 5), 15.0); // coincident x: the mean
    EXPECT_DOUBLE_EQ(InterpolateLinear(0, 0, 2, 10, 3), 15.0);  // not clamped
    EXPECT_EQ(KvRound(2.5), 3.0);
    EXPECT_EQ(KvRound(-2.5), -3.0);
    EXPECT_EQ(KvRound(0.49), 0.0);

    EXPECT_TRUE(KvGetBit(8, 3));
    EXPECT_TRUE(KvGetBit(8, 35)); // n modulo 32
    EXPECT_FALSE(KvGetBit(8, 2));
    EXPECT_EQ(KvSetBit(0, 31, true), 0x80000000L);
    EXPECT_EQ(KvSetBit(0xF, 1, false), 0xD);
    // The second argument is a mask: 1 means its bits are all set (11 & 3 = 3), 2 that some are (9
    // & 3 = 1), 3 that none is (8 & 3 = 0). An empty mask counts as all set.
    EXPECT_EQ(KvBitCmp(11, 3), 1);
    EXPECT_EQ(KvBitCmp(9, 3), 2);
    EXPECT_EQ(KvBitCmp(8, 3), 3);
    EXPECT_EQ(KvBitCmp(8, 0), 1);
}

TEST(KvMathUtil, Merge8Bit)
{
    unsigned char a[3] = {10, 255, 0};
    unsigned char b[3] = {21, 254, 1};
    unsigned char out[3];
    KvMerge8Bit(out, a, b, 1, 1, 2, 3);
    // Weighted sum over a divisor, truncated: (10 + 21) / 2 = 15.5 gives 15, and (255 + 254) / 2 =
    // 254.5 gives 254.
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[1], 254);
    EXPECT_EQ(out[2], 0);
    KvMerge8Bit(a, a, b, 3, 0, 1, 3); // in place, saturating
    EXPECT_EQ(a[0], 30);
    EXPECT_EQ(a[1], 255);
    KvMerge8Bit(out, a, b, -1, 0, 1, 1);
    EXPECT_EQ(out[0], 0);
    try
    {
        KvMerge8Bit(out, a, b, 1, 1, 0, 3);
        FAIL();
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 22u);
    }
}

TEST(KvMathUtil, GridIndices)
{
    // The last channel runs fastest: 0 * 9 + 1 * 3 + 2 = 5.
    EXPECT_EQ(KvCalcGridIndex(Ints({3, 3, 3}), Ints({0, 1, 2})), 5);
    EXPECT_EQ(KvCalcGridIndex(KvArray<int>(), KvArray<int>()), 0);
    EXPECT_EQ(KvCalcGridSize(Ints({17, 17, 17, 17})), 17L * 17 * 17 * 17);
    EXPECT_EQ(KvCalcGridSize(KvArray<int>()), 0);

    // Unequal point counts, so that a mix-up of the channel order would break the round trip.
    const KvArray<int> points = Ints({2, 3, 4});
    for (int flat = 0; flat < KvCalcGridSize(points); ++flat)
    {
        KvArray<int> index = KvCalcGridIndexVector(flat, points);
        ASSERT_EQ(index.GetCount(), 3);
        EXPECT_EQ(KvCalcGridIndex(points, index), flat);
    }
    // The arguments are flat index, number of channels and points per channel; zero channels give
    // an empty index, zero points an error.
    KvArray<int> index = KvGetGridIndex(5, 3, 3);
    EXPECT_EQ(index, Ints({0, 1, 2}));
    EXPECT_EQ(KvGetGridIndex(7, 0, 3).GetCount(), 0);
    EXPECT_THROW(KvGetGridIndex(7, 2, 0), KvError);
    EXPECT_THROW(KvCalcGridIndexVector(1, Ints({2, 0})), KvError);
    EXPECT_THROW(KvCalcGridIndex(Ints({3, 3}), Ints({1})), KvError); // index too short
}

// A grid size beyond long or a flat index beyond int is error 3, never a wrapped value.
TEST(KvMathUtil, GridArithmeticOverflowIsAnError)
{
    KvArray<int> points;
    for (int k = 0; k < 12; ++k)
        points.AddBack(33);
    long expected = 1;
    for (int k = 0; k < 12; ++k)
        expected *= 33;
    // 33^12 is about 1.7e18, below the 64-bit limit of about 9.2e18; 33^13 is about 5.5e19.
    EXPECT_EQ(KvCalcGridSize(points), expected); // 33^12 still fits
    points.AddBack(33);
    EXPECT_EQ(ErrorOf([&] { KvCalcGridSize(points); }), 3u); // 33^13 does not
    for (int k = 13; k < 15; ++k)
        points.AddBack(33);
    EXPECT_EQ(ErrorOf([&] { KvCalcGridSize(points); }), 3u);

    struct Case
    {
        std::initializer_list<int> points, index;
        long flat; // 0 with error 3
        unsigned long error;
    };
    // The limits are those of int, not of the grid, so a negative coordinate is accepted: 32767 *
    // 65536 + 65535 = 2147483647 just fits, and 32768 * 65536 is one too many.
    const Case cases[] = {
        {{65536, 65536}, {32767, 65535}, 2147483647L, 0},
        {{65536, 65536}, {-32768, 0}, -2147483647L - 1, 0},
        {{65536, 65536}, {32768, 0}, 0, 3},
        {{65536, 65536}, {-32768, -1}, 0, 3},
        {{1 << 30, 1 << 30, 1 << 30}, {1 << 29, 0, 0}, 0, 3}, // beyond long on the way
    };
    for (const Case& c : cases)
    {
        // Stays 0 when the call throws, which is what the error cases list as flat.
        int flat = 0;
        EXPECT_EQ(ErrorOf([&] { flat = KvCalcGridIndex(Ints(c.points), Ints(c.index)); }), c.error)
            << c.flat;
        EXPECT_EQ(flat, c.flat);
    }
}

TEST(KvMathUtil, QuadraticEquation)
{
    struct Case
    {
        double a, b, c;
        int count;
        double r1, r2;
    };
    // Two real roots come larger first, whatever the sign of a. A double root or a linear equation
    // counts as one and fills both outputs.
    const Case cases[] = {
        {1, -3, 2, 2, 2, 1},  {1, 2, 1, 1, -1, -1},
        {1, 0, 1, 0, 0, 1}, // complex: real and imaginary part
        {0, 2, -4, 1, 2, 2},  {0, 0, 0, 1, 0, 0},
        {1, 0, 0, 1, 0, 0}, // double root 0, no 0/0
        {-2, 0, 8, 2, 2, -2},
    };
    for (const Case& c : cases)
    {
        double r1 = 99, r2 = 99;
        EXPECT_EQ(KvSolveQuadraticEquation(c.a, c.b, c.c, &r1, &r2), c.count) << c.a << c.b << c.c;
        EXPECT_NEAR(r1, c.r1, 1e-12);
        EXPECT_NEAR(r2, c.r2, 1e-12);
    }
    double r1 = 99, r2 = 99;
    // A count of 0 has two meanings: a complex pair writes its parts, while an equation without
    // solution leaves the outputs alone.
    EXPECT_EQ(KvSolveQuadraticEquation(0, 0, 1, &r1, &r2), 0);
    EXPECT_EQ(r1, 99); // untouched
    EXPECT_EQ(KvSolveQuadraticEquation(1, -3, 2, nullptr, nullptr), 2);
}

TEST(KvMathUtil, CubicEquation)
{
    double r1 = 0, r2 = 0, r3 = 0;
    // The roots of (x-1)(x-2)(x-3) come as 1, 3, 2: callers cannot rely on sorted output.
    EXPECT_EQ(KvSolveCubicEquation(1, -6, 11, -6, &r1, &r2, &r3), 3);
    EXPECT_NEAR(r1, 1, 1e-12);
    EXPECT_NEAR(r2, 3, 1e-12);
    EXPECT_NEAR(r3, 2, 1e-12);

    // The other roots of x^3 = 8 are -1 ± i√3; r2 takes the real part and r3 the positive
    // imaginary part.
    EXPECT_EQ(KvSolveCubicEquation(1, 0, 0, -8, &r1, &r2, &r3), 1);
    EXPECT_NEAR(r1, 2, 1e-12);
    EXPECT_NEAR(r2, -1, 1e-12);
    EXPECT_NEAR(r3, std::sqrt(3.0), 1e-12);

    EXPECT_EQ(KvSolveCubicEquation(0, 1, -3, 2, &r1, &r2, &r3), 2); // quadratic
    EXPECT_NEAR(r1, 2, 1e-12);
    EXPECT_NEAR(r2, 1, 1e-12);

    EXPECT_EQ(KvSolveCubicEquation(2, -6, 4, 0, &r1, &r2, &r3), 3); // root 0 split off
    EXPECT_EQ(r1, 0);
    EXPECT_NEAR(r2, 2, 1e-12);
    EXPECT_NEAR(r3, 1, 1e-12);

    EXPECT_EQ(KvSolveCubicEquation(1, -3, 3, -1, &r1, &r2, &r3), 1); // triple root
    EXPECT_NEAR(r1, 1, 1e-12);

    // Double roots where rounding pushes the arccos argument past 1: finite roots.
    EXPECT_EQ(KvSolveCubicEquation(1, -4, 5, -2, &r1, &r2, &r3), 3); // (x-1)^2 (x-2)
    EXPECT_FALSE(std::isnan(r1) || std::isnan(r2) || std::isnan(r3));
    // The residual is tested instead of the roots, because rounding moves a double root far more
    // than its residual: an error of 1e-8 at x = 1 changes the polynomial by only about 1e-16.
    for (double r : {r1, r2, r3})
        EXPECT_NEAR(((r - 4) * r + 5) * r - 2, 0, 1e-9);
}

} // namespace file_KvMathUtilTest
