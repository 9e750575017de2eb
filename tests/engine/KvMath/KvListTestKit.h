// Small builders and checks shared by the spline and point-interpolation tests: vectors and
// matrices from lists, and a vector compared entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{
KvVector Vec(std::initializer_list<double> values)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), 0, v.data());
}

// Rows given as lists; every row has the same length.
KvMatrix Rows(std::initializer_list<std::initializer_list<double>> rows, unsigned long type = 0)
{
    int h = static_cast<int>(rows.size());
    int w = static_cast<int>(rows.begin()->size());
    KvMatrix m(h, w, type);
    int r = 0;
    for (auto row : rows)
    {
        int c = 0;
        for (double x : row)
            m(r, c++) = x;
        ++r;
    }
    return m;
}

void ExpectVector(const KvVector& got, const std::vector<double>& want, double tol = 1e-12)
{
    ASSERT_EQ(got.GetDim(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[static_cast<int>(i)], want[i], tol) << "entry " << i;
}
} // namespace
