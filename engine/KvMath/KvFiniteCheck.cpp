/*
 * Throws at the first value that is not finite or lies outside the closed range, so later ones go
 * unreported; the vector overload forwards its buffer and dimension to the array one.
 */
#include "KvMath/KvFiniteCheck.h"
#include "KvMath/KvNumberText.h"

#include <cmath>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"

void KvCheckFiniteRange(const char* step, const double* values, long count, double low, double high,
                        unsigned long code)
{
    // The message counts from 1, so a bad values[1] of three is reported as value 2. A count of
    // zero or less passes without reading values.
    for (long i = 0; i < count; ++i)
        if (!(std::isfinite(values[i]) && values[i] >= low && values[i] <= high))
            throw KvError(code,
                          KvString::printf(
                              "%s: value %ld of %ld is %s, not within %g to %g", step, i + 1, count,
                              KvRefusedNumberText(values[i], low, high).c_str(), low, high)
                              .c_str(),
                          "KvCheckFiniteRange", __LINE__);
}

void KvCheckFiniteRange(const char* step, const KvVector& values, double low, double high,
                        unsigned long code)
{
    KvCheckFiniteRange(step, values.Buffer(), values.GetDim(), low, high, code);
}
