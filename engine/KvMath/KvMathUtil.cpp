/*
 * Maps doubles onto bounded integer codes and back, and adds small numeric tools for rounding, bit
 * masks, byte mixing, grid indices and polynomial roots. The functions share no state, so they can
 * be called in any order. Grid coordinates are treated as the digits of a mixed-base number, which
 * makes KvCalcGridIndexVector undo KvCalcGridIndex for indices inside the grid. The cubic solver
 * hands what remains after one root to the quadratic solver. Bad divisors and overflowing grid
 * products throw KvError.
 */
#include "KvMath/KvMathUtil.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "KvCore/KvError.h"
#include "KvData/KvArray.h"

// Scales min to 0 and max to 65535, then rounds to the nearest code: 0.5 in 0..1 gives 32767.5 and
// becomes 32768. A reversed range works because both differences change sign.
unsigned short double2ushort(double x, double min, double max)
{
    double v = (x - min) * 65535.0 / (max - min);
    if (!(v >= 0.0)) // negative, or not a number
        return 0;
    // From 65534.5 on the value rounds to the top code; catching it here also keeps the cast below
    // in range.
    if (v >= 65534.5) return 65535;
    return static_cast<unsigned short>(v + 0.5);
}

double ushort2double(unsigned short code, double min, double max)
{
    return min + code / 65535.0 * (max - min);
}

unsigned char double2uchar(double x, double min, double max)
{
    double v = (x - min) * 255.0 / (max - min);
    if (!(v >= 0.0)) return 0;
    if (v >= 254.5) return 255;
    return static_cast<unsigned char>(v + 0.5);
}

double uchar2double(unsigned char code, double min, double max)
{
    return min + code / 255.0 * (max - min);
}

long double2fixedlong(double x)
{
    if (x < -32768.0) return static_cast<long>(INT32_MIN); // pattern 0x80000000
    if (x > 32767.0) return 0x7FFFFFFFL;
    // NaN fails both comparisons above and has to be caught before the cast, which is undefined
    // for it.
    if (std::isnan(x)) return 0;
    // Truncation toward zero after adding half a unit: negative values are rounded
    // toward +infinity by half a unit, as the stored profiles expect.
    return static_cast<long>(x * 65536.0 + 0.5);
}

double fixedlong2double(long v)
{
    return v / 65536.0;
}

short double2fixedshort(double x)
{
    if (x < -256.0) return -32767; // pattern 0x8001
    if (x > 255.0) return 32767;
    if (std::isnan(x)) return 0;
    long v = static_cast<long>(x * 256.0 + 0.5);
    // Results above 32767 keep their bit pattern: 200.0 gives 51200, stored as -14336.
    return static_cast<short>(static_cast<uint16_t>(v & 0xFFFF));
}

double fixedshort2double(short v)
{
    return v / 256.0;
}

double InterpolateLinear(double x0, double y0, double x1, double y1, double x)
{
    if (std::fabs(x1 - x0) <= 1e-8) return (y0 + y1) / 2.0;
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

double KvRound(double x)
{
    // The half is added away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN fails both tests and
    // gives 0.
    if (x > 0.0) return std::floor(x + 0.5);
    if (x < 0.0) return std::ceil(x - 0.5);
    return 0.0;
}

bool KvGetBit(long mask, int n)
{
    return ((static_cast<unsigned long>(mask) >> (n & 31)) & 1UL) != 0;
}

long KvSetBit(long mask, int n, bool on)
{
    unsigned long bit = 1UL << (n & 31);
    unsigned long m = static_cast<unsigned long>(mask);
    return static_cast<long>(on ? (m | bit) : (m & ~bit));
}

int KvBitCmp(long a, long b)
{
    long common = a & b;
    // This test comes first so that b = 0 counts as fully contained. With a = 6, b = 4 gives 1, b
    // = 5 gives 2 and b = 1 gives 3.
    if (common == b) return 1;
    if (common != 0) return 2;
    return 3;
}

void KvMerge8Bit(unsigned char* out, const unsigned char* in1, const unsigned char* in2, long a,
                 long b, long c, long n)
{
    if (!out || !in1 || !in2 || n <= 0) return;
    if (c == 0) throw KvError(22, "KvMerge8Bit: divisor 0", __FILE__, __LINE__);
    for (long i = 0; i < n; ++i)
    {
        long v = (a * in1[i] + b * in2[i]) / c;
        out[i] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// Peels off base-points digits from the last channel backwards: flat 300 with 3 channels of 17
// points gives (1, 0, 11).
KvArray<int> KvGetGridIndex(long flat, long channels, long points)
{
    if (channels <= 0) return KvArray<int>();
    if (points <= 0) throw KvError(3, "KvGetGridIndex: no grid points", __FILE__, __LINE__);
    KvArray<int> index(static_cast<int>(channels));
    for (long k = channels - 1; k >= 0; --k)
    {
        index[static_cast<int>(k)] = static_cast<int>(flat % points);
        flat /= points;
    }
    return index;
}

// Horner's scheme: points (3, 4) with index (2, 1) gives 2 * 4 + 1 = 9. The indices are not
// compared with the point counts.
int KvCalcGridIndex(const KvArray<int>& points, const KvArray<int>& index)
{
    int channels = points.GetCount();
    long flat = 0;
    for (int k = 0; k < channels; ++k)
        if (__builtin_mul_overflow(flat, static_cast<long>(points[k]), &flat) ||
            __builtin_add_overflow(flat, static_cast<long>(index[k]), &flat))
            throw KvError(3, "KvCalcGridIndex: grid index overflows", __FILE__, __LINE__);
    if (flat < INT_MIN || flat > INT_MAX)
        throw KvError(3, "KvCalcGridIndex: grid index beyond int", __FILE__, __LINE__);
    return static_cast<int>(flat);
}

long KvCalcGridSize(const KvArray<int>& points)
{
    int channels = points.GetCount();
    if (channels == 0) return 0;
    long size = 1;
    for (int k = 0; k < channels; ++k)
        if (__builtin_mul_overflow(size, static_cast<long>(points[k]), &size))
            throw KvError(3, "KvCalcGridSize: grid size overflows", __FILE__, __LINE__);
    return size;
}

KvArray<int> KvCalcGridIndexVector(int flat, const KvArray<int>& points)
{
    int channels = points.GetCount();
    KvArray<int> index(channels);
    for (int k = channels - 1; k >= 0; --k)
    {
        int n = points[k];
        if (n <= 0) throw KvError(3, "KvCalcGridIndexVector: no grid points", __FILE__, __LINE__);
        index[k] = flat % n;
        flat /= n;
    }
    return index;
}

int KvSolveQuadraticEquation(double a, double b, double c, double* r1, double* r2)
{
    if (a == 0.0)
    {
        if (b == 0.0)
        {
            if (c != 0.0) return 0;
            if (r1) *r1 = 0.0;
            if (r2) *r2 = 0.0;
            return 1;
        }
        double x = -c / b;
        if (r1) *r1 = x;
        if (r2) *r2 = x;
        return 1;
    }
    // Flipping all signs keeps the roots and makes b non-negative, so b + sqrt(d) below cannot
    // cancel. For x^2 - 3x + 2 this gives q = -2 and the roots 2 and 1.
    if (b < 0.0)
    {
        a = -a;
        b = -b;
        c = -c;
    }
    double d = b * b - 4.0 * a * c;
    if (d >= 0.0)
    {
        double q = -0.5 * (b + std::sqrt(d));
        double x1 = q / a;
        // q is 0 only for b = 0 and c = 0: the double root 0, where c / q would be 0/0.
        double x2 = q != 0.0 ? c / q : x1;
        if (r1) *r1 = x1;
        if (r2) *r2 = x2;
        return d == 0.0 ? 1 : 2;
    }
    // Complex pair: real and imaginary part.
    if (r1) *r1 = -b / (2.0 * a);
    // The sign follows a after the flip above: x^2 - 2x + 5 gives real part 1 and imaginary part
    // -2.
    if (r2) *r2 = std::sqrt(-d) / (2.0 * a);
    return 0;
}

int KvSolveCubicEquation(double a, double b, double c, double d, double* r1, double* r2, double* r3)
{
    if (a == 0.0) return KvSolveQuadraticEquation(b, c, d, r1, r2);
    if (d == 0.0)
    {
        if (r1) *r1 = 0.0;
        return 1 + KvSolveQuadraticEquation(a, b, c, r2, r3);
    }
    const double B = b / a;
    const double C = c / a;
    const double D = d / a;
    const double Q = (B * B - 3.0 * C) / 9.0;
    const double R = (2.0 * B * B * B - 9.0 * B * C + 27.0 * D) / 54.0;
    const double Q3 = Q * Q * Q;
    // Three real roots, found by the trigonometric method; Q cannot be negative here, so its
    // square root exists. Roots come unsorted: x^3 - 6x^2 + 11x - 6 gives 1, 3, 2.
    if (Q3 - R * R >= 0.0)
    {
        const double s = std::sqrt(Q);
        const double g = s * s * s;
        double theta = 0.0;
        if (g != 0.0)
        {
            // Rounding may push R / g a hair beyond +-1 for multiple roots; acos would
            // then give NaN.
            double cosine = R / g;
            cosine = cosine > 1.0 ? 1.0 : (cosine < -1.0 ? -1.0 : cosine);
            theta = std::acos(cosine);
        }
        const double shift = B / 3.0;
        if (r1) *r1 = -2.0 * s * std::cos(theta / 3.0) - shift;
        if (r2) *r2 = -2.0 * s * std::cos((theta + 6.283185307179586) / 3.0) - shift;
        if (r3) *r3 = -2.0 * s * std::cos((theta + 12.566370614359172) / 3.0) - shift;
        return g == 0.0 ? 1 : 3;
    }
    // One real root. Using |R| avoids cancellation and keeps A above 0 for the division by A.
    const double A = std::pow(std::sqrt(R * R - Q3) + std::fabs(R), 0.3333333333333333);
    double x = R >= 0.0 ? -(A + Q / A) : (A + Q / A);
    x -= B / 3.0;
    if (r1) *r1 = x;
    // Dividing the cubic by its real root leaves this quadratic, which supplies the complex pair.
    return 1 + KvSolveQuadraticEquation(1.0, B + x, C + x * (B + x), r2, r3);
}
