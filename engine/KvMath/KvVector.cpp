/*
 * Builds, copies, edits and evaluates runs of doubles that serve as colours, limits or sampled
 * curves. Longer vectors get their storage from Allocate, and copies of them only raise a share
 * count. A method that changes existing values therefore calls Clone before its first write, and
 * ReleaseBuffer hands the buffer back with its last holder. Range methods pass their bounds
 * through NormRange or CheckRange, and failed argument checks end in a KvError. The curve methods
 * treat the values as even samples over 0 to 1 and read them in both directions, position to value
 * and value to position.
 */
#include "KvMath/KvVector.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvSlicePool.h"

// A vector of more than eight values takes its doubles from this pool and one int from the next.
// Buffers are returned with the length they were requested with, so fDim must not change while a
// buffer is held except by moving to a new one.
KvNeverDestroyed<KvMemoryCache<double>> KvVector::gDoubleCache(10);
KvNeverDestroyed<KvMemoryCache<int>> KvVector::gRefCountCache(10);

namespace
{
// The line comes from the caller, because __LINE__ used in here would name this function. Being
// noreturn, it can end a branch of a method that must return a value.
[[noreturn]] void FailVector(unsigned long code, int line, const char* message = nullptr)
{
    throw KvError(code, message, __FILE__, line);
}
} // namespace

// --- storage -----------------------------------------------------------------

void KvVector::ThrowIndexError()
{
    FailVector(kIndexError, __LINE__, "vector index out of range");
}

// Sets up fresh storage for dim values; the vector must not hold a heap buffer.
void KvVector::Allocate(int dim)
{
    // Only the upper end is checked. A zero or negative dim falls through to the inline branch and
    // is stored as it is, and loops up to fDim then do nothing.
    if (dim > kMostValues)
        throw KvError(kArgErr,
                      KvString::printf("a vector of %d values: more than the %d any colour data "
                                       "hold (a type code passed as its length?)",
                                       dim, static_cast<int>(kMostValues))
                          .c_str(),
                      __FILE__, __LINE__);
    if (dim > kInlineSize)
    {
        double* values = KvSlicePoolNew(*gDoubleCache, static_cast<unsigned long>(dim));
        int* share = nullptr;
        try
        {
            // The second request can fail after the first has succeeded. The values then go back
            // to their pool before the exception travels on.
            share = KvSlicePoolNew(*gRefCountCache, 1);
        }
        catch (...)
        {
            KvSlicePoolDelete(*gDoubleCache, values, static_cast<unsigned long>(dim));
            throw;
        }
        *share = 1;
        // The members change only after both requests have succeeded, so an exception leaves the
        // vector as it was.
        fValues = values;
        fShare = share;
    }
    else
    {
        fValues = fInline;
        fShare = nullptr;
    }
    fDim = dim;
}

// Expects fShare to be copied from other already and to be non-null, since the count is raised
// through this vector's own pointer.
void KvVector::ShareWith(const KvVector& other)
{
    fValues = other.fValues;
    KvAtomicAdd(fShare, 1);
}

// Needs a non-null fShare and the fDim the buffer was made with. KvAtomicAdd yields the new count,
// so 0 means that this was the last holder and both blocks go back. fDim is left alone; callers
// set it afterwards.
void KvVector::ReleaseBuffer()
{
    if (KvAtomicAdd(fShare, -1) == 0)
    {
        KvSlicePoolDelete(*gRefCountCache, fShare, 1);
        KvSlicePoolDelete(*gDoubleCache, fValues, static_cast<unsigned long>(fDim));
    }
    fShare = nullptr;
    fValues = fInline;
}

// After this call no other vector sees writes through fValues. Inline values are private by
// nature, so a null share count needs no work.
void KvVector::Clone()
{
    if (fShare == nullptr) return;
    // A sole holder is private already. Nobody can raise a count of 1 meanwhile:
    // that takes a copy of this very vector, which one thread uses at a time.
    if (__atomic_load_n(fShare, __ATOMIC_ACQUIRE) == 1) return;
    // The extra share keeps the old buffer alive while it is copied, even when
    // another holder releases it meanwhile.
    if (KvAtomicAdd(fShare, 1) < 3)
    {
        // The sum counts this vector and its extra share, so 2 means that the other holders let go
        // after the load above. The buffer is then private and only the extra share is taken back.
        KvAtomicAdd(fShare, -1);
        return;
    }
    double* values = nullptr;
    int* share = nullptr;
    try
    {
        values = KvSlicePoolNew(*gDoubleCache, static_cast<unsigned long>(fDim));
        share = KvSlicePoolNew(*gRefCountCache, 1);
    }
    catch (...)
    {
        KvSlicePoolDelete(*gDoubleCache, values, static_cast<unsigned long>(fDim));
        KvAtomicAdd(fShare, -1);
        throw;
    }
    std::memcpy(values, fValues, sizeof(double) * static_cast<size_t>(fDim));
    *share = 1;
    // Gives up the extra share and this vector's own in one step. With one other holder the count
    // runs 2, 3, then 1, and the buffer stays with that holder. If all the others have left
    // meanwhile it reaches 0, and the old blocks are freed here.
    if (KvAtomicAdd(fShare, -2) == 0)
    {
        KvSlicePoolDelete(*gRefCountCache, fShare, 1);
        KvSlicePoolDelete(*gDoubleCache, fValues, static_cast<unsigned long>(fDim));
    }
    fShare = share;
    fValues = values;
}

// With no initial values and at most eight of them, all eight inline slots are cleared whatever
// dim is. Other cases go through Allocate and are then copied or zeroed.
KvVector::KvVector(int dim, unsigned long type, const double* values)
    : fShare(nullptr), fValues(fInline), fType(type), fDim(0)
{
    if (dim <= kInlineSize && values == nullptr)
    {
        // Per colour: the inline values cleared whole, without a call.
        fDim = dim;
        for (int i = 0; i < kInlineSize; ++i)
            fInline[i] = 0.0;
        return;
    }
    Allocate(dim);
    // A negative count would turn into a huge size in the memcpy below.
    if (dim <= 0) return;
    // Pooled buffers come back with the values of their last user: without initial
    // values the vector starts at 0.
    if (values != nullptr)
        std::memcpy(fValues, values, sizeof(double) * static_cast<size_t>(dim));
    else
        std::fill(fValues, fValues + dim, 0.0);
}

// The caller must write each value before it is read, since inline slots hold whatever was in
// memory and pooled ones the values of an earlier user.
KvVector::KvVector(int dim, unsigned long type, Unfilled)
    : fShare(nullptr), fValues(fInline), fType(type), fDim(0)
{
    if (dim <= kInlineSize)
        fDim = dim; // inline, as Allocate would place it
    else
        Allocate(dim);
}

KvVector::KvVector(int dim, unsigned long type, double v0, double v1, double v2, double v3)
    : fShare(nullptr), fValues(fInline), fType(type), fDim(0)
{
    Allocate(dim);
    const double first[4] = {v0, v1, v2, v3};
    for (int i = 0; i < dim; ++i)
        fValues[i] = i < 4 ? first[i] : 0.0;
}

// Copies through the virtual element access, so it works for any KvVectorData but never shares a
// buffer.
KvVector::KvVector(const KvVectorData& other)
    : KvVectorData(), fShare(nullptr), fValues(fInline), fType(other.GetType()), fDim(0)
{
    int dim = other.GetDim();
    Allocate(dim);
    try
    {
        for (int i = 0; i < dim; ++i)
            fValues[i] = other(i);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so a heap buffer has
        // to be released by hand here.
        if (fShare) ReleaseBuffer();
        throw;
    }
}

// Handles the assignments where at least one side has a heap buffer, and self-assignment.
KvVector& KvVector::AssignGeneral(const KvVector& other)
{
    if (this == &other) return *this;
    // Inline arrays differ between two objects, so equal pointers mean a common heap buffer. The
    // share count is already right and must not move.
    if (fValues == other.fValues)
    {
        fType = other.fType;
        fDim = other.fDim;
        return *this;
    }
    if (other.fShare) KvAtomicAdd(other.fShare, 1);
    if (fShare) ReleaseBuffer();
    if (other.fShare)
    {
        fShare = other.fShare;
        fValues = other.fValues;
    }
    else
    {
        // ReleaseBuffer has pointed fValues back at fInline, and a vector without a share count
        // has at most eight values, so they fit.
        for (int i = 0; i < other.fDim; ++i)
            fInline[i] = other.fValues[i];
    }
    fType = other.fType;
    fDim = other.fDim;
    return *this;
}

KvVector& KvVector::operator=(const KvVectorData& other)
{
    if (this == &other) return *this;
    int dim = other.GetDim();
    // The old values are about to be overwritten, so a change of length drops the buffer instead
    // of carrying values over as SetDim would. With equal lengths the storage is kept and only
    // made private.
    if (dim != fDim)
    {
        if (fShare) ReleaseBuffer();
        Allocate(dim);
    }
    else
        Clone();
    fType = other.GetType();
    for (int i = 0; i < dim; ++i)
        fValues[i] = other(i);
    return *this;
}

// Keeps the first min(old, new) values and sets added ones to 0; a vector of 10 set to 12 keeps 10
// and gains two zeros. Going from 9 to 8 moves the values from the heap into the object. An equal
// dim returns at once and leaves a shared buffer shared.
void KvVector::SetDim(int dim)
{
    if (dim == fDim) return;
    int* oldShare = fShare;
    double* oldValues = fValues;
    int oldDim = fDim;
    // Values that move from the inline array back into it need no copy.
    double saved[kInlineSize];
    if (oldShare == nullptr && oldDim > 0)
    {
        // When old and new storage are both inline they are the same array, and memcpy must not be
        // given overlapping ranges. The copy in saved keeps source and target apart.
        std::memcpy(saved, fInline, sizeof(double) * static_cast<size_t>(oldDim));
        oldValues = saved;
    }
    fShare = nullptr;
    fValues = fInline;
    try
    {
        Allocate(dim);
    }
    catch (...)
    {
        // Allocate writes no values, so putting back the three members restores the vector
        // completely.
        fShare = oldShare;
        fValues = oldShare ? oldValues : fInline;
        fDim = oldDim;
        throw;
    }
    int keep = std::max(0, std::min(oldDim, dim));
    if (keep > 0) std::memcpy(fValues, oldValues, sizeof(double) * static_cast<size_t>(keep));
    for (int i = keep; i < dim; ++i)
        fValues[i] = 0.0;
    // The old share is given up only after its values were copied. The pool gets oldDim, the
    // length the buffer was requested with, not the new one.
    if (oldShare != nullptr && KvAtomicAdd(oldShare, -1) == 0)
    {
        KvSlicePoolDelete(*gRefCountCache, oldShare, 1);
        KvSlicePoolDelete(*gDoubleCache, oldValues, static_cast<unsigned long>(oldDim));
    }
}

// Each argument after n must be a double: an int literal such as 1 instead of 1.0 is undefined
// behaviour with va_arg. Clone is needed because SetDim leaves a shared buffer in place when the
// length does not change.
void KvVector::SetValues(int n, ...)
{
    SetDim(n);
    Clone();
    va_list args;
    va_start(args, n);
    for (int i = 0; i < n; ++i)
        fValues[i] = va_arg(args, double);
    va_end(args);
}

void KvVector::SetData(int n, const double* values)
{
    if (values == nullptr && n > 0) FailVector(kArgErr, __LINE__, "SetData without values");
    SetDim(n);
    Clone();
    // With an unchanged length, values may point into this vector's own storage; memmove allows
    // that overlap.
    if (n > 0) std::memmove(fValues, values, sizeof(double) * static_cast<size_t>(n));
}

// Returns the number of values copied, and out must have room for that many. A null out is
// accepted only when the vector is empty.
int KvVector::GetData(double* out) const
{
    if (fDim > 0)
    {
        if (out == nullptr) FailVector(kArgErr, __LINE__, "GetData without buffer");
        std::memcpy(out, fValues, sizeof(double) * static_cast<size_t>(fDim));
    }
    return fDim;
}

// --- ranges ------------------------------------------------------------------

void KvVector::NormRange(int& from, int& to) const
{
    if (from < 0) from = 0;
    if (to < 0) to = fDim - 1;
}

// Normalises the range and rejects an empty one or one that reaches past the end.
void KvVector::CheckRange(int& from, int& to) const
{
    NormRange(from, to);
    if (to < from || to >= fDim) FailVector(kIndexError, __LINE__, "vector range out of bounds");
}

// Unlike the other range methods, this one accepts an inverted range and also an empty vector with
// explicit bounds such as 0 to -1.
double KvVector::Sum(int from, int to) const
{
    NormRange(from, to);
    // A last index past the end is refused like in every range operation, also
    // when the range is inverted; an inverted range inside the vector sums to 0.
    if (to >= fDim) FailVector(kIndexError, __LINE__, "vector range out of bounds");
    if (to < from) return 0.0;
    double s = 0.0;
    for (int i = from; i <= to; ++i)
        s += fValues[i];
    return s;
}

double KvVector::AbsSum(int from, int to) const
{
    // On an empty vector the default range becomes 0 to -1, which CheckRange would reject. The
    // early return makes the sum 0 instead.
    if (fDim <= 0 && to < 0) return 0.0;
    CheckRange(from, to);
    double s = 0.0;
    for (int i = from; i <= to; ++i)
        s += std::fabs(fValues[i]);
    return s;
}

double KvVector::LengthSqr(int from, int to) const
{
    if (fDim <= 0 && to < 0) return 0.0;
    CheckRange(from, to);
    double s = 0.0;
    for (int i = from; i <= to; ++i)
        s += fValues[i] * fValues[i];
    return s;
}

double KvVector::Length(int from, int to) const
{
    if (fDim <= 0 && to < 0) return 0.0;
    CheckRange(from, to);
    // Avoids squaring a single value: 1e200 squared overflows to infinity, while its absolute
    // value is exact.
    if (from == to) return std::fabs(fValues[from]);
    return std::sqrt(LengthSqr(from, to));
}

double KvVector::Average(int from, int to) const
{
    if (fDim <= 0) FailVector(kDimMismatch, __LINE__, "average of an empty vector");
    CheckRange(from, to);
    // CheckRange has replaced the negative defaults through its references, so the divisor is the
    // real count: on four values the default range becomes 0 to 3 and divides by 4.
    return Sum(from, to) / (to - from + 1);
}

double KvVector::Min(int from, int to) const
{
    return fValues[MinIndex(from, to)];
}

double KvVector::Max(int from, int to) const
{
    return fValues[MaxIndex(from, to)];
}

// The strict comparison keeps the first of equal minima. A NaN never replaces the best value, but
// a NaN at the start of the range stays, since nothing compares below it.
int KvVector::MinIndex(int from, int to) const
{
    if (fDim <= 0) FailVector(kDimMismatch, __LINE__, "minimum of an empty vector");
    CheckRange(from, to);
    int best = from;
    for (int i = from + 1; i <= to; ++i)
        if (fValues[i] < fValues[best]) best = i;
    return best;
}

int KvVector::MaxIndex(int from, int to) const
{
    if (fDim <= 0) FailVector(kDimMismatch, __LINE__, "maximum of an empty vector");
    CheckRange(from, to);
    int best = from;
    for (int i = from + 1; i <= to; ++i)
        if (fValues[i] > fValues[best]) best = i;
    return best;
}

// Compares magnitudes but returns the value with its sign: for -3, 2, -1 the result is -1, and
// AbsMax gives -3.
double KvVector::AbsMin(int from, int to) const
{
    if (fDim <= 0) FailVector(kDimMismatch, __LINE__, "minimum of an empty vector");
    CheckRange(from, to);
    int best = from;
    for (int i = from + 1; i <= to; ++i)
        if (std::fabs(fValues[i]) < std::fabs(fValues[best])) best = i;
    return fValues[best];
}

double KvVector::AbsMax(int from, int to) const
{
    if (fDim <= 0) FailVector(kDimMismatch, __LINE__, "maximum of an empty vector");
    CheckRange(from, to);
    int best = from;
    for (int i = from + 1; i <= to; ++i)
        if (std::fabs(fValues[i]) > std::fabs(fValues[best])) best = i;
    return fValues[best];
}

// The range is checked before Clone, so a rejected call neither copies a buffer nor changes a
// value.
void KvVector::Fill(double x, int from, int to)
{
    if (fDim <= 0 && from < 0 && to < 0) return;
    CheckRange(from, to);
    Clone();
    for (int i = from; i <= to; ++i)
        fValues[i] = x;
}

// Each value is tested against max only when it is not below min. With min 5 and max 1, a value of
// 3 becomes 5.
void KvVector::Limit(double min, double max, int from, int to)
{
    if (fDim <= 0 && from == -1 && to == -1) return;
    CheckRange(from, to);
    Clone();
    for (int i = from; i <= to; ++i)
    {
        if (fValues[i] < min)
            fValues[i] = min;
        else if (fValues[i] > max)
            fValues[i] = max;
    }
}

// A limit vector may be shorter than this one; values past its end have no bound on that side.
// Both tests run in turn, so max wins when the limits cross: 3 with min 5 and max 1 ends as 1.
void KvVector::Limit(const KvVector& min, const KvVector& max, int from, int to)
{
    if (fDim <= 0 && from == -1 && to == -1) return;
    CheckRange(from, to);
    Clone();
    for (int i = from; i <= to; ++i)
    {
        if (i < min.fDim && fValues[i] < min.fValues[i]) fValues[i] = min.fValues[i];
        if (i < max.fDim && fValues[i] > max.fValues[i]) fValues[i] = max.fValues[i];
    }
}

// --- norms and distances -----------------------------------------------------

double KvVector::Norm(double p) const
{
    if (fDim <= 0) return 0.0;
    if (p < 0) FailVector(kArgErr, __LINE__, "negative norm power");
    double s = 0.0;
    if (p == 0)
    {
        for (int i = 0; i < fDim; ++i)
            s = std::max(s, std::fabs(fValues[i]));
        return s;
    }
    if (p == 1) return AbsSum();
    if (p == 2) return std::sqrt(LengthSqr());
    for (int i = 0; i < fDim; ++i)
        s += std::pow(std::fabs(fValues[i]), p);
    return std::pow(s, 1.0 / p);
}

double KvVector::DistanceSqr(const KvVector& v) const
{
    if (v.GetDim() != fDim) FailVector(kDimMismatch, __LINE__, "distance of vectors of different dims");
    double s = 0.0;
    for (int i = 0; i < fDim; ++i)
    {
        double d = fValues[i] - v.fValues[i];
        s += d * d;
    }
    return s;
}

double KvVector::Distance(const KvVector& v) const
{
    return std::sqrt(DistanceSqr(v));
}

// The largest absolute difference of any one element. A NaN difference is passed over, because
// std::max keeps its first argument when the comparison is false.
double KvVector::DistanceMax(const KvVector& v) const
{
    if (v.GetDim() != fDim) FailVector(kDimMismatch, __LINE__, "distance of vectors of different dims");
    double s = 0.0;
    for (int i = 0; i < fDim; ++i)
        s = std::max(s, std::fabs(fValues[i] - v.fValues[i]));
    return s;
}

// --- editing -----------------------------------------------------------------

void KvVector::RmvValue(int i)
{
    if (i < 0 || i >= fDim) FailVector(kIndexError, __LINE__, "vector index out of range");
    Clone();
    for (int k = i; k + 1 < fDim; ++k)
        fValues[k] = fValues[k + 1];
    SetDim(fDim - 1);
}

// An index equal to the dim appends.
void KvVector::AddValue(int i, double x)
{
    if (i < 0 || i > fDim) FailVector(kIndexError, __LINE__, "vector index out of range");
    Clone();
    SetDim(fDim + 1);
    // Runs from the end downwards so that each value is moved before its slot is overwritten.
    for (int k = fDim - 1; k > i; --k)
        fValues[k] = fValues[k - 1];
    fValues[i] = x;
}

// --- arithmetic --------------------------------------------------------------

KvVector& KvVector::operator+=(const KvVector& v)
{
    if (v.fDim != fDim) FailVector(kDimMismatch, __LINE__, "sum of vectors of different dims");
    // A vector that shared this buffer keeps the old one, so it can be read
    // after the clone; v may also be this vector itself.
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] += v.fValues[i];
    return *this;
}

// v is read after Clone, which is sound because a v that shared the old buffer still holds it.
// Subtracting a vector from itself gives zeros.
KvVector& KvVector::operator-=(const KvVector& v)
{
    if (v.fDim != fDim) FailVector(kDimMismatch, __LINE__, "difference of vectors of different dims");
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] -= v.fValues[i];
    return *this;
}

KvVector& KvVector::operator+=(double x)
{
    if (x == 0) return *this;
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] += x;
    return *this;
}

KvVector& KvVector::operator-=(double x)
{
    if (x == 0) return *this;
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] -= x;
    return *this;
}

KvVector& KvVector::operator*=(double x)
{
    if (x == 1) return *this;
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] *= x;
    return *this;
}

// Divides each value directly, whereas operator/ multiplies by the reciprocal, so the two can
// differ in the last bit: 49 / 49 is 1, but 49 * (1.0 / 49) is slightly less.
KvVector& KvVector::operator/=(double x)
{
    if (x == 1) return *this;
    if (x == 0) FailVector(kDivZero, __LINE__, "vector divided by 0");
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] /= x;
    return *this;
}

// The result takes the type of the left operand; the type of b is not compared. Unfilled storage
// is enough because the loop writes each element, and the fresh r shares its buffer with nobody,
// so unchecked Value writes are allowed.
KvVector operator+(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() != b.GetDim()) FailVector(kDimMismatch, __LINE__, "sum of vectors of different dims");
    KvVector r(a.GetDim(), a.GetType(), KvVector::Unfilled());
    for (int i = 0; i < a.GetDim(); ++i)
        r.Value(i) = a.Value(i) + b.Value(i);
    return r;
}

KvVector operator-(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() != b.GetDim())
        FailVector(kDimMismatch, __LINE__, "difference of vectors of different dims");
    KvVector r(a.GetDim(), a.GetType(), KvVector::Unfilled());
    for (int i = 0; i < a.GetDim(); ++i)
        r.Value(i) = a.Value(i) - b.Value(i);
    return r;
}

double operator*(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() != b.GetDim())
        FailVector(kDimMismatch, __LINE__, "dot product of vectors of different dims");
    double s = 0.0;
    for (int i = 0; i < a.GetDim(); ++i)
        s += a.Value(i) * b.Value(i);
    return s;
}

// Compares bit patterns, not numbers: 0.0 and -0.0 count as different, and NaNs with identical
// bits as equal. The colour type plays no part.
bool operator==(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() != b.GetDim()) return false;
    if (a.GetDim() <= 0) return true;
    return std::memcmp(a.Buffer(), b.Buffer(), sizeof(double) * static_cast<size_t>(a.GetDim())) ==
           0;
}

bool operator!=(const KvVector& a, const KvVector& b)
{
    return !(a == b);
}

// A factor of 1 returns a plain copy, which for a long vector just shares the buffer.
KvVector operator*(const KvVector& v, double x)
{
    if (x == 1) return v;
    KvVector r(v.GetDim(), v.GetType(), KvVector::Unfilled());
    for (int i = 0; i < v.GetDim(); ++i)
        r.Value(i) = v.Value(i) * x;
    return r;
}

KvVector operator*(double x, const KvVector& v)
{
    return v * x;
}

KvVector operator/(const KvVector& v, double x)
{
    if (x == 1) return v;
    if (x == 0) FailVector(kDivZero, __LINE__, "vector divided by 0");
    return v * (1.0 / x);
}

KvVector MulElems(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() != b.GetDim())
        FailVector(kDimMismatch, __LINE__, "product of vectors of different dims");
    KvVector r(a.GetDim(), a.GetType());
    for (int i = 0; i < a.GetDim(); ++i)
        r.Value(i) = a.Value(i) * b.Value(i);
    return r;
}

// With strict off, an element whose divisor is 0 passes through undivided: 6, 5 divided by 2, 0
// gives 3, 5. With strict on it raises an error.
KvVector DivElems(const KvVector& a, const KvVector& b, bool strict)
{
    if (a.GetDim() != b.GetDim())
        FailVector(kDimMismatch, __LINE__, "quotient of vectors of different dims");
    KvVector r(a.GetDim(), a.GetType());
    for (int i = 0; i < a.GetDim(); ++i)
    {
        if (b.Value(i) == 0)
        {
            if (strict) FailVector(kDivZero, __LINE__, "vector element divided by 0");
            r.Value(i) = a.Value(i);
        }
        else
            r.Value(i) = a.Value(i) / b.Value(i);
    }
    return r;
}

KvVector DivElems(const KvVector& a, const KvVector& b)
{
    return DivElems(a, b, true);
}

// Right-handed: 1, 0, 0 crossed with 0, 1, 0 gives 0, 0, 1. The result has the type of a.
KvVector CrossProduct(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() != 3 || b.GetDim() != 3)
        FailVector(kDimMismatch, __LINE__, "cross product needs two 3-vectors");
    const double* p = a.Buffer();
    const double* q = b.Buffer();
    return KvVector(3, a.GetType(), p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2],
                    p[0] * q[1] - p[1] * q[0]);
}

// --- powers ------------------------------------------------------------------

KvVector KvVector::Pow(double p) const
{
    if (p == 1) return *this;
    KvVector r(fDim, fType);
    for (int i = 0; i < fDim; ++i)
    {
        double x = fValues[i];
        if (p == 0)
            r.fValues[i] = x == 0 ? 0.0 : 1.0;
        else if (p == 0.5)
            r.fValues[i] = std::sqrt(x);
        else if (p == 2)
            r.fValues[i] = x * x;
        else
            r.fValues[i] = std::pow(x, p);
    }
    return r;
}

// Raises the magnitude and puts the sign back, so -3 to the power 2 is -9. Power 0 yields the bare
// sign: -1, 0 or 1.
KvVector KvVector::PowSign(double p) const
{
    if (p == 1) return *this;
    KvVector r(fDim, fType);
    for (int i = 0; i < fDim; ++i)
    {
        double x = fValues[i];
        double s = x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
        r.fValues[i] = p == 0 ? s : s * std::pow(std::fabs(x), p);
    }
    return r;
}

// --- 8- and 16-bit codes -----------------------------------------------------

int KvVector::Copy2V16(unsigned short* out, const KvVector& min, const KvVector& max) const
{
    if (out == nullptr || min.fDim != fDim || max.fDim != fDim)
        FailVector(kArgErr, __LINE__, "Copy2V16: no buffer or limits of another dim");
    for (int i = 0; i < fDim; ++i)
        out[i] = double2ushort(fValues[i], min.fValues[i], max.fValues[i]);
    return fDim;
}

// The new length comes from the limits, so in must hold min.fDim codes. The colour type stays as
// it was.
void KvVector::SetV16(const unsigned short* in, const KvVector& min, const KvVector& max)
{
    if (in == nullptr || min.fDim != max.fDim)
        FailVector(kArgErr, __LINE__, "SetV16: no codes or limits of different dims");
    SetDim(min.fDim);
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] = ushort2double(in[i], min.fValues[i], max.fValues[i]);
}

int KvVector::Copy2V8(unsigned char* out, const KvVector& min, const KvVector& max) const
{
    if (out == nullptr || min.fDim != fDim || max.fDim != fDim)
        FailVector(kArgErr, __LINE__, "Copy2V8: no buffer or limits of another dim");
    for (int i = 0; i < fDim; ++i)
        out[i] = double2uchar(fValues[i], min.fValues[i], max.fValues[i]);
    return fDim;
}

void KvVector::SetV8(const unsigned char* in, const KvVector& min, const KvVector& max)
{
    if (in == nullptr || min.fDim != max.fDim)
        FailVector(kArgErr, __LINE__, "SetV8: no codes or limits of different dims");
    SetDim(min.fDim);
    Clone();
    for (int i = 0; i < fDim; ++i)
        fValues[i] = uchar2double(in[i], min.fValues[i], max.fValues[i]);
}

// --- curves ------------------------------------------------------------------

double KvVector::InterpolateValue(double x) const
{
    if (fDim < 1) return 0.0;
    if (fDim == 1 || x <= 0) return fValues[0];
    if (x >= 1) return fValues[fDim - 1];
    double t = (fDim - 1) * x;
    // Only a NaN position gets here without 0 < t < dim - 1.
    if (!(t >= 0 && t < fDim - 1)) FailVector(kIndexError, __LINE__, "curve position is not a number");
    int k = static_cast<int>(t);
    double f = t - k;
    return f * fValues[k + 1] + (1 - f) * fValues[k];
}

// The reverse of InterpolateValue: finds the position at which the curve takes the value y. An
// empty curve returns y itself, and a single sample returns its value. A curve whose ends are
// equal takes the falling branch.
double KvVector::InterpolateIndex(double y) const
{
    if (fDim < 1) return y;
    if (fDim == 1) return fValues[0];
    double first = fValues[0];
    double last = fValues[fDim - 1];
    bool rising = last > first;
    if (rising)
    {
        if (y <= first) return 0.0;
        if (y >= last) return 1.0;
    }
    else
    {
        if (y >= first) return 0.0;
        if (y <= last) return 1.0;
    }
    // The search keeps sample[lo] <= y < sample[hi] on a rising curve and sample[hi] <= y <
    // sample[lo] on a falling one, so the final two samples differ. For 0, 10, 40 and y = 25 it
    // ends at lo 1, hi 2 and interpolates between 0.5 and 1 to 0.75.
    int lo = 0, hi = fDim - 1;
    while (lo + 1 < hi)
    {
        int mid = (lo + hi) / 2;
        bool up = rising ? fValues[mid] <= y : y < fValues[mid];
        if (up)
            lo = mid;
        else
            hi = mid;
    }
    double n = fDim - 1;
    return InterpolateLinear(fValues[lo], lo / n, fValues[hi], hi / n, y);
}

// For samples 0, 0.25, 1 and a count of 5 the results are 0, 0.5, about 0.667, about 0.833 and 1.
void KvVector::InterpolateIndexRamp(int count, double* out) const
{
    auto ramp = [count](int k) { return static_cast<double>(k) / (count - 1); };
    // On a curve that rises (or falls) all the way the search of InterpolateIndex ends
    // at the one cell whose values hold y: the last sample at or below y (falling: the
    // last above it). Rising queries find it by walking on from the previous cell.
    bool monotone = fDim >= 3;
    const bool rising = fDim >= 2 && fValues[fDim - 1] > fValues[0];
    for (int i = 0; monotone && i + 1 < fDim; ++i)
        monotone = rising ? fValues[i] <= fValues[i + 1] : fValues[i] >= fValues[i + 1];
    // Curves of fewer than three samples, those that change direction and those containing NaN
    // (whose comparisons fail) are searched anew for each entry.
    if (!monotone)
    {
        for (int k = 0; k < count; ++k)
            out[k] = InterpolateIndex(ramp(k));
        return;
    }
    const double first = fValues[0];
    const double last = fValues[fDim - 1];
    const double n = fDim - 1;
    // Carried over from one entry to the next, so the whole ramp costs about one pass over the
    // curve plus count steps instead of a search per entry.
    int lo = 0;
    for (int k = 0; k < count; ++k)
    {
        const double y = ramp(k);
        if (std::isnan(y))
        {
            out[k] = InterpolateIndex(y);
            continue;
        }
        if (rising ? y <= first : y >= first)
        {
            out[k] = 0.0;
            continue;
        }
        if (rising ? y >= last : y <= last)
        {
            out[k] = 1.0;
            continue;
        }
        // y lies strictly inside: the cell is one of 0 .. fDim - 2.
        if (rising)
        {
            // The bound lo + 2 < fDim stops at the last cell, so hi = lo + 1 stays a valid index.
            while (lo + 2 < fDim && fValues[lo + 1] <= y)
                ++lo;
            while (lo > 0 && !(fValues[lo] <= y))
                --lo;
        }
        else
        {
            // Queries rise while the samples fall, so the first inner query may walk far to the
            // right and later ones come back through the second loop.
            while (lo + 2 < fDim && y < fValues[lo + 1])
                ++lo;
            while (lo > 0 && !(y < fValues[lo]))
                --lo;
        }
        const int hi = lo + 1;
        out[k] = InterpolateLinear(fValues[lo], lo / n, fValues[hi], hi / n, y);
    }
}

// Samples 0, 10, 40 resampled to 5 values become 0, 5, 10, 25, 40. The equal-length test comes
// first, so a one-value vector can still be asked for one value; other lengths below 2 would
// divide by n - 1 = 0 or less.
KvVector KvVector::Resample(int n) const
{
    if (n == fDim) return *this;
    if (n < 2) FailVector(kDimMismatch, __LINE__, "resampling to fewer than 2 values");
    KvVector r(n, fType);
    for (int i = 0; i < n; ++i)
        r.fValues[i] = InterpolateValue(static_cast<double>(i) / (n - 1));
    return r;
}

// --- plain text form ---------------------------------------------------------

KvString KvVector::GetString(const char* format, const char* separator) const
{
    KvString text;
    if (format == nullptr) format = "%f ";
    for (int i = 0; i < fDim; ++i)
    {
        if (separator != nullptr && i > 0) text += separator;
        KvAppendDouble(text, format, fValues[i]);
    }
    // The default format ends in a blank that parts the numbers. The one after the last number is
    // trimmed here, along with any other trailing white space from the format.
    long n = text.length();
    const char* s = text.c_str();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n'))
        --n;
    if (n == text.length()) return text;
    return KvString(s, n);
}

// Reads numbers until the text ends or the scan fails, and ignores what follows. The vector takes
// the length of what was read; text without a leading number leaves it empty. The type is kept.
void KvVector::SetString(const KvString& text)
{
    std::vector<double> values;
    const char* s = text.c_str();
    long length = text.length();
    long pos = 0;
    double x = 0;
    while (pos < length && KvScanFloat(s, length, pos, x))
        values.push_back(x);
    SetData(static_cast<int>(values.size()), values.data());
}
