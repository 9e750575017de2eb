/*
 * Measures the spread of one vector and smooths curves by limiting inner values to a range
 * predicted from their neighbours. SmoothGradientMatrix hands each row to SmoothGradient, which
 * makes passes of shrinking width and calls SmoothGradient5 for each sample it may move. The work
 * is done on private copies, so the input keeps its values.
 */
#include "KvMath/KvStatistics.h"

#include <algorithm>
#include <cmath>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

double KvDistanceToAverage(const KvVector& v)
{
    const int n = v.GetDim();
    if (n == 0) return 0.0;
    const double mean = v.Average();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double d = v.Value(i) - mean;
        sum += d * d;
    }
    return std::sqrt(sum);
}

double SmoothGradient5(double x0, double x1, double x2, double x3, double x4)
{
    // On a straight line all five agree: samples 0, 1, x2, 3, 4 predict 2 each time, so an outlier
    // x2 = 5 comes back as 2.
    const double predictions[5] = {(x1 + x3) / 2, (x0 + 2 * x3) / 3, 2 * x1 - x0, (2 * x1 + x4) / 3,
                                   2 * x3 - x4};
    const double lo = *std::min_element(predictions, predictions + 5);
    const double hi = *std::max_element(predictions, predictions + 5);
    if (x2 < lo) return lo;
    if (x2 > hi) return hi;
    return x2;
}

KvVector SmoothGradient(const KvVector& curve)
{
    KvVector r(curve);
    r.Clone();
    const int n = r.GetDim();
    if (n < 1) return r;

    // The constant ends are left alone: j is the first index whose value differs from
    // the next one, i the last index whose value differs from the previous one.
    int j = n - 1;
    for (int k = 0; k + 1 < n; ++k)
        if (r.Value(k) != r.Value(k + 1))
        {
            j = k;
            break;
        }
    // A constant curve leaves j = n - 1 and i = 0, so the width test below skips each pass.
    int i = 0;
    for (int k = n - 1; k > 0; --k)
        if (r.Value(k) != r.Value(k - 1))
        {
            i = k;
            break;
        }

    int changes = 0;
    for (int k = 1; k + 1 < n; ++k)
        if ((r.Value(k + 1) > r.Value(k)) != (r.Value(k) > r.Value(k - 1))) ++changes;
    // A flat step counts as not rising. The values 0, 1, 0, 1 change direction twice, giving b =
    // 3, but only width 1 fits between the ends.
    const int b = n < 3 ? 1 : 1 + changes;

    for (int w = b; w >= 1; --w)
    {
        if (i < j + 2 * w) continue;
        // Writing to p keeps r as the previous pass left it; otherwise later samples would read
        // values already limited in this pass.
        KvVector p(r);
        p.Clone();
        for (int g = j + w; g <= i - w; ++g)
        {
            const double x1 = r.Value(g - w);
            const double x3 = r.Value(g + w);
            // g - w and g + w stay within j..i, so only the outer samples can fall off the curve;
            // the inner neighbour then stands in.
            const double x0 = g - 2 * w < 0 ? x1 : r.Value(g - 2 * w);
            const double x4 = g + 2 * w >= n ? x3 : r.Value(g + 2 * w);
            p.Value(g) = SmoothGradient5(x0, x1, r.Value(g), x3, x4);
        }
        r = p;
    }
    return r;
}

KvMatrix SmoothGradientMatrix(const KvMatrix& m)
{
    KvMatrix r(m);
    if (m.Width() < 3 || m.Height() < 1) return r;
    r.Clone();
    for (int row = 0; row < m.Height(); ++row)
        r.SetRowVector(row, SmoothGradient(m.GetRowVector(row)));
    return r;
}
