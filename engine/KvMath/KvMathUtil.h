#pragma once

// Stateless helpers of the numeric kernel: double ranges mapped onto 8- and 16-bit
// codes and back, the two fixed-point forms of ICC files, linear interpolation,
// rounding and bit masks, mixing of 8-bit buffers, the index arithmetic of regular
// grids and the real roots of quadratic and cubic equations.

template <class T> class KvArray;

// Code conversions. min and max are the values that code 0 and the largest code
// stand for; they may be given in either order. Out-of-range values saturate.
unsigned short double2ushort(double x, double min, double max);
double ushort2double(unsigned short code, double min, double max);
unsigned char double2uchar(double x, double min, double max);
double uchar2double(unsigned char code, double min, double max);

// ICC s15Fixed16Number: x * 65536 + 0.5 truncated toward zero, saturating at the
// patterns 0x80000000 and 0x7FFFFFFF. Only the low 32 bits are meaningful.
long double2fixedlong(double x);
double fixedlong2double(long v);
// 8.8 fixed point in 16 bits (the single entry of a gamma curve): x * 256 + 0.5
// truncated toward zero and kept in its low 16 bits; below -256 gives -32767,
// above 255 gives 32767.
short double2fixedshort(double x);
double fixedshort2double(short v);

// The value at x of the line through (x0, y0) and (x1, y1), not clamped; the mean of
// y0 and y1 when x0 and x1 coincide (within 1e-8).
double InterpolateLinear(double x0, double y0, double x1, double y1, double x);
// Rounds half away from zero.
double KvRound(double x);

// Bits are counted from 0 at the least significant end; n is taken modulo 32.
bool KvGetBit(long mask, int n);
long KvSetBit(long mask, int n, bool on);
// 1 when every bit of b is set in a (also for b = 0), 2 when some are, 3 when none is.
int KvBitCmp(long a, long b);

// out[i] = (a * in1[i] + b * in2[i]) / c for n bytes, truncated toward zero and
// clamped to 0..255. out may be one of the inputs. c = 0 is error 22 (DivZero).
void KvMerge8Bit(unsigned char* out, const unsigned char* in1, const unsigned char* in2, long a,
                 long b, long c, long n);

// Regular grids: one axis per channel, the last channel varying fastest.
// Per-channel indices of a flat index in a grid of channels x points.
KvArray<int> KvGetGridIndex(long flat, long channels, long points);
// Flat index of per-channel indices; the channel count is the size of points. A flat
// index beyond int is error 3.
int KvCalcGridIndex(const KvArray<int>& points, const KvArray<int>& index);
// Number of grid points (0 for an empty array); a product beyond long is error 3.
long KvCalcGridSize(const KvArray<int>& points);
// Per-channel indices of a flat index for per-channel point counts.
KvArray<int> KvCalcGridIndexVector(int flat, const KvArray<int>& points);

// Real roots of a*x^2 + b*x + c = 0; returns the number of real roots. For a complex
// pair the result is 0 with the real part in r1 and the imaginary part in r2. Null
// output pointers are skipped.
int KvSolveQuadraticEquation(double a, double b, double c, double* r1, double* r2);
// Real roots of a*x^3 + b*x^2 + c*x + d = 0; returns the number of real roots. With one
// real root and a complex pair, r2 and r3 hold the pair's real and imaginary part.
int KvSolveCubicEquation(double a, double b, double c, double d, double* r1, double* r2,
                         double* r3);
