/*
 * Checks that a vector's distance to its own mean is the root of the summed squared deviations,
 * not divided by the count.
 */
#include "KvMath/KvStatistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvMath/KvVector.h"

TEST(KvStatistics, DistanceToAverage)
{
    // An empty vector must give exactly 0, not the NaN of a 0/0 mean.
    EXPECT_EQ(KvDistanceToAverage(KvVector()), 0.0);
    EXPECT_EQ(KvDistanceToAverage(KvVector(3, 0, 40.0, 40.0, 40.0)), 0.0);
    EXPECT_EQ(KvDistanceToAverage(KvVector(1, 0, 7.0)), 0.0);
    // Mean 20: deviations 20, -10, -10.
    EXPECT_NEAR(KvDistanceToAverage(KvVector(3, 0, 40.0, 10.0, 10.0)), std::sqrt(600.0), 1e-12);
    // Ten values: 0..9, mean 4.5, sum of squares 82.5.
    KvVector v(10);
    for (int i = 0; i < 10; ++i)
        v[i] = i;
    // Deviations pair up around 4.5: 2 * (0.25 + 2.25 + 6.25 + 12.25 + 20.25) = 82.5.
    EXPECT_NEAR(KvDistanceToAverage(v), std::sqrt(82.5), 1e-12);
}
