// Comparisons the fuzz targets' properties share.
#pragma once

#include <cstring>

#include "KvMath/KvMatrix.h"

// Two matrices the same bit for bit (so a value that is no number equals itself), with
// their colour types and sizes.
inline bool SameMatrix(const KvMatrix& a, const KvMatrix& b)
{
    if (a.GetType() != b.GetType() || a.Height() != b.Height() || a.Width() != b.Width()) return false;
    for (int r = 0; r < a.Height(); ++r)
        for (int c = 0; c < a.Width(); ++c)
        {
            const double x = a.Value(r, c), y = b.Value(r, c);
            if (std::memcmp(&x, &y, sizeof x) != 0) return false;
        }
    return true;
}
