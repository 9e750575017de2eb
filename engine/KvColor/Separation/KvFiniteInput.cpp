/*
 * Checks numbers and vectors for NaN and infinity and throws at the first one found, through one
 * shared helper that builds the message.
 */
#include "KvColor/Separation/KvFiniteInput.h"

#include <cmath>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"

namespace
{
[[noreturn]] void ThrowNotFinite(const char* what, const char* file, int line)
{
    const KvString message = KvString::printf("%s is not a finite number", what);
    throw KvError(kIndexError, message.c_str(), file, line);
}
} // namespace

void KvRequireFinite(const KvVector& v, const char* what, const char* file, int line)
{
    // The message names the vector as a whole, not the channel; an empty vector passes.
    const int n = v.GetDim();
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v.Value(i))) ThrowNotFinite(what, file, line);
}

void KvRequireFinite(double x, const char* what, const char* file, int line)
{
    if (!std::isfinite(x)) ThrowNotFinite(what, file, line);
}
