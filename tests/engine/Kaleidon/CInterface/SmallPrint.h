// A small CMYK print for the C interface's tests: paper, half tones and solids, greys,
// as data-set callbacks, and a profiler that holds them.
#pragma once

#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

namespace smallprint
{
// Row i here and row i of Measured describe the same patch: row 1 is 50 cyan, measured as Lab 75,
// -20, -28. A row added to one table needs its partner in the other.
inline unsigned long Device(int i, double* v, void*)
{
    static const double d[11][4] = {{0, 0, 0, 0},    {50, 0, 0, 0},     {100, 0, 0, 0},
                                    {0, 50, 0, 0},   {0, 100, 0, 0},    {0, 0, 50, 0},
                                    {0, 0, 100, 0},  {0, 0, 0, 50},     {0, 0, 0, 100},
                                    {50, 40, 40, 0}, {100, 100, 100, 0}};
    for (int c = 0; c < 4; ++c)
        v[c] = d[i][c];
    return 0;
}

inline unsigned long Measured(int i, double* v, void*)
{
    static const double m[11][3] = {{95, 0, -2},  {75, -20, -28}, {55, -37, -50}, {70, 35, -5},
                                    {48, 74, -3}, {92, -3, 45},   {89, -5, 93},   {60, 0, 0},
                                    {16, 0, 0},   {58, 1, 1},     {22, 0, 0}};
    for (int c = 0; c < 3; ++c)
        v[c] = m[i][c];
    return 0;
}

// Returns the profiler handle without freeing it, so the caller has to. The checks are EXPECT, not
// ASSERT, because ASSERT cannot be used in a function that returns a value; after a failure p is
// still returned.
inline void* SmallPrinterProfiler()
{
    void* p = KvNewKvProfilerRef();
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    EXPECT_EQ(KvSetProfilerOption(p, "ProfileSize", "-1"), 0);
    // The count must match the 11 rows of both tables, as the callbacks index them directly by i.
    EXPECT_EQ(KvSetProfilerData(p, 11, &dcs, &pcs), 0);
    return p;
}
} // namespace smallprint
