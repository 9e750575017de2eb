#include "KvMath/KvStatistics.h"

#include <cmath>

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
