// Statistics, averages and curve smoothing of the numeric kernel: the spread of the
// values of one vector and the gradient smoothing of curves and of the rows of a matrix.
#pragma once

class KvVector;
class KvMatrix;

// The Euclidean length of v minus its mean in every channel: 0 for a vector whose
// values are all equal (a neutral colour) and for an empty vector.
double KvDistanceToAverage(const KvVector& v);

// The middle value x2 of five samples at equal spacing, limited to the range of five
// linear predictions of it: (x1 + x3) / 2, (x0 + 2 x3) / 3, 2 x1 - x0, (2 x1 + x4) / 3
// and 2 x3 - x4. A value inside that range is returned unchanged.
double SmoothGradient5(double x0, double x1, double x2, double x3, double x4);

// The curve with every inner value limited by SmoothGradient5 over neighbours at the
// widths B, B - 1, ..., 1 (B = 1 + the number of direction changes); constant runs at
// both ends are left alone. Same dimension and type as the curve.
KvVector SmoothGradient(const KvVector& curve);

// Every row smoothed with SmoothGradient (rows are channels, so each channel is
// smoothed along the colours); a matrix of fewer than 3 columns or no rows is copied.
KvMatrix SmoothGradientMatrix(const KvMatrix& m);
