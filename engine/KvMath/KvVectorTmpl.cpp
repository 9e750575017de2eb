/*
 * Implements a vector of integers whose arithmetic wraps around instead of overflowing. Storage is
 * the inline array for up to four values and the heap beyond that; SetDim is the one place that
 * switches between them, and SetData, the constructors and assignment go through it. Operators
 * that return a vector copy this one and change the copy, mostly through the compound form.
 * Methods that take a first and an end index treat the end as included and a negative index as
 * "from the start" or "to the last value".
 */
#include "KvMath/KvVectorTmpl.h"

#include <type_traits>

#include "KvCore/KvError.h"

namespace
{

// The line comes from the caller, since __LINE__ in here would name this function for each error.
// Codes used below: 3 for an unknown measure type, 7 for a bad index or range, 22 for division by
// zero, 23 for unequal dimensions or no values.
[[noreturn]] void Fail(unsigned long code, int line)
{
    throw KvError(code, nullptr, __FILE__, line);
}

// Arithmetic in an unsigned type at least as wide as unsigned int, so that neither the
// promotion to int nor signed overflow gets in the way; the cast back wraps.
template <class T>
using Wide = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, std::make_unsigned_t<T>>;

// For unsigned char 200 + 100 gives 300 and wraps to 44.
template <class T> T Add(T a, T b)
{
    return static_cast<T>(static_cast<Wide<T>>(a) + static_cast<Wide<T>>(b));
}
template <class T> T Sub(T a, T b)
{
    return static_cast<T>(static_cast<Wide<T>>(a) - static_cast<Wide<T>>(b));
}
// Two unsigned shorts of 65535 would overflow int after promotion; as unsigned the product is
// 4294836225, whose low 16 bits give 1.
template <class T> T Mul(T a, T b)
{
    return static_cast<T>(static_cast<Wide<T>>(a) * static_cast<Wide<T>>(b));
}
template <class T> T Neg(T a)
{
    return static_cast<T>(Wide<T>(0) - static_cast<Wide<T>>(a));
}
// The caller has to rule out b == 0; both division operators do so before they get here.
template <class T> T Div(T a, T b)
{
    // The one quotient that overflows (INT_MIN / -1) wraps like a negation.
    if constexpr (std::is_signed_v<T>)
        if (b == T(-1)) return Neg(a);
    return static_cast<T>(a / b);
}
// The absolute value, or the absolute difference, computed exactly and then wrapped.
template <class T> unsigned long long AbsDiff(T a, T b)
{
    // The largest gap between two ints, 4294967295, fits into long long, so neither the
    // subtraction nor the negation below overflows.
    const long long d = static_cast<long long>(a) - static_cast<long long>(b);
    return static_cast<unsigned long long>(d < 0 ? -d : d);
}
// Measure type 0, 1 or 2 over the values d(i) for i in first..end.
template <class T, class D> T Measure(int type, int first, int end, D d)
{
    // The values 3 and -4 measure 4 as type 0 (largest), 7 as type 1 (sum) and 25 as type 2 (sum
    // of squares, no root). Only the final cast narrows to T, so the largest value is picked
    // before any wrapping to T.
    unsigned long long result = 0;
    for (int i = first; i <= end; ++i)
    {
        const unsigned long long a = d(i);
        if (type == 0)
            result = a > result ? a : result;
        else if (type == 1)
            result += a;
        else
            result += a * a;
    }
    return static_cast<T>(result);
}

} // namespace

template <class T> KvVectorTmpl<T>::KvVectorTmpl(int dim)
{
    // SetDim reads fDim and fData, so both need their initial values before this body runs.
    SetDim(dim);
}

template <class T> KvVectorTmpl<T>::KvVectorTmpl(const KvVectorTmpl& other)
{
    SetData(other.fDim, other.fData);
}

template <class T> KvVectorTmpl<T>::~KvVectorTmpl()
{
    // The inline array is part of the object and must not be deleted; a null fData is harmless to
    // delete[].
    if (fData != fInline) delete[] fData;
}

template <class T> void KvVectorTmpl<T>::SetDim(int n)
{
    if (n < 0) n = 0;
    if (n == fDim) return;
    // The allocation comes before any change, so a failing new leaves the vector as it was. The
    // old heap block may be freed only after its values are copied: going from 6 to 3 copies three
    // values into fInline first.
    T* data = nullptr;
    if (n > 4)
        data = new T[n]();
    else if (n > 0)
        data = fInline;
    const int keep = n < fDim ? n : fDim;
    if (data != fData)
    {
        for (int i = 0; i < keep; ++i)
            data[i] = fData[i];
    }
    // Clears the added places even when the storage stays inline, because shrinking from 4 to 2
    // leaves the old values behind in fInline.
    for (int i = keep; i < n; ++i)
        data[i] = T(0);
    if (fData != nullptr && fData != fInline) delete[] fData;
    if (data != fInline)
        for (T& v : fInline)
            v = T(0);
    fData = data;
    fDim = n;
}

template <class T> KvVectorTmpl<T>& KvVectorTmpl<T>::operator=(const KvVectorTmpl& other)
{
    if (this != &other) SetData(other.fDim, other.fData);
    return *this;
}

template <class T> T KvVectorTmpl<T>::operator()(int i) const
{
    if (i < 0 || i >= fDim) Fail(7, __LINE__);
    return fData[i];
}

template <class T> T& KvVectorTmpl<T>::operator()(int i)
{
    if (i < 0 || i >= fDim) Fail(7, __LINE__);
    return fData[i];
}

template <class T> void KvVectorTmpl<T>::SetData(int n, const T* values)
{
    // Covers only a shorter or equal run from the very start; growing, or a run from further
    // inside, needs the copy below.
    if (values != nullptr && values == fData && n <= fDim)
    {
        SetDim(n); // the leading values are the wanted ones already
        return;
    }
    // Declared outside the block so that it lives until the final loop. When values points into
    // this vector, SetDim could free or overwrite what is still to be read, so the pointer moves
    // to the same offset in the copy.
    KvVectorTmpl copy;
    if (values != nullptr && fData != nullptr && values >= fData && values < fData + fDim)
    {
        copy.SetData(fDim, fData);
        values = copy.fData + (values - fData);
    }
    SetDim(n);
    // With null values the call is a plain resize: leading values stay and new ones are zero.
    // Otherwise values must offer n readable elements.
    if (values != nullptr)
        for (int i = 0; i < fDim; ++i)
            fData[i] = values[i];
}

template <class T> void KvVectorTmpl<T>::CheckDim(const KvVectorTmpl& v) const
{
    if (v.fDim != fDim) Fail(23, __LINE__);
}

template <class T> KvVectorTmpl<T>& KvVectorTmpl<T>::operator+=(const KvVectorTmpl& v)
{
    CheckDim(v);
    for (int i = 0; i < fDim; ++i)
        fData[i] = Add(fData[i], v.fData[i]);
    return *this;
}

template <class T> KvVectorTmpl<T>& KvVectorTmpl<T>::operator-=(const KvVectorTmpl& v)
{
    CheckDim(v);
    for (int i = 0; i < fDim; ++i)
        fData[i] = Sub(fData[i], v.fData[i]);
    return *this;
}

// Takes x by value, so an operand read from this same vector keeps its value while the loop
// overwrites the elements. Op 0 adds, 1 subtracts, 2 multiplies and anything else divides.
template <class T> void KvVectorTmpl<T>::Apply(int op, T x)
{
    for (int i = 0; i < fDim; ++i)
    {
        T& v = fData[i];
        switch (op)
        {
        case 0:
            v = Add(v, x);
            break;
        case 1:
            v = Sub(v, x);
            break;
        case 2:
            v = Mul(v, x);
            break;
        default:
            v = Div(v, x);
            break;
        }
    }
}

template <class T> KvVectorTmpl<T>& KvVectorTmpl<T>::operator+=(T x)
{
    if (x != T(0)) Apply(0, x);
    return *this;
}

template <class T> KvVectorTmpl<T>& KvVectorTmpl<T>::operator-=(T x)
{
    if (x != T(0)) Apply(1, x);
    return *this;
}

template <class T> KvVectorTmpl<T>& KvVectorTmpl<T>::operator*=(T x)
{
    if (x != T(1)) Apply(2, x);
    return *this;
}

template <class T> KvVectorTmpl<T>& KvVectorTmpl<T>::operator/=(T x)
{
    // Checked first, so dividing an empty vector by zero is an error too.
    if (x == T(0)) Fail(22, __LINE__);
    if (x != T(1)) Apply(3, x);
    return *this;
}

template <class T> KvVectorTmpl<T> KvVectorTmpl<T>::operator-() const
{
    KvVectorTmpl r(*this);
    for (int i = 0; i < fDim; ++i)
        r.fData[i] = Neg(fData[i]);
    return r;
}

template <class T> bool KvVectorTmpl<T>::operator==(const KvVectorTmpl& v) const
{
    // Unequal dimensions simply compare as different here, whereas arithmetic treats them as an
    // error.
    if (v.fDim != fDim) return false;
    for (int i = 0; i < fDim; ++i)
        if (fData[i] != v.fData[i]) return false;
    return true;
}

template <class T> KvVectorTmpl<T> KvVectorTmpl<T>::operator+(const KvVectorTmpl& v) const
{
    // The compound operator checks again; checking here as well refuses a mismatch before the copy
    // is made.
    CheckDim(v);
    KvVectorTmpl r(*this);
    r += v;
    return r;
}

template <class T> KvVectorTmpl<T> KvVectorTmpl<T>::operator-(const KvVectorTmpl& v) const
{
    CheckDim(v);
    KvVectorTmpl r(*this);
    r -= v;
    return r;
}

// Sum and products wrap in T: for unsigned char (20, 20) times (10, 10) is 400 and comes back as
// 144. Empty vectors give 0.
template <class T> T KvVectorTmpl<T>::operator*(const KvVectorTmpl& v) const
{
    CheckDim(v);
    T sum = T(0);
    for (int i = 0; i < fDim; ++i)
        sum = Add(sum, Mul(fData[i], v.fData[i]));
    return sum;
}

template <class T> KvVectorTmpl<T> KvVectorTmpl<T>::operator+(T x) const
{
    KvVectorTmpl r(*this);
    r += x;
    return r;
}

template <class T> KvVectorTmpl<T> KvVectorTmpl<T>::operator-(T x) const
{
    KvVectorTmpl r(*this);
    r -= x;
    return r;
}

template <class T> KvVectorTmpl<T> KvVectorTmpl<T>::operator*(T x) const
{
    KvVectorTmpl r(*this);
    r *= x;
    return r;
}

template <class T> KvVectorTmpl<T> KvVectorTmpl<T>::operator/(T x) const
{
    if (x == T(0)) Fail(22, __LINE__);
    KvVectorTmpl r(*this);
    r /= x;
    return r;
}

// Rewrites both indices in place. With five values (-1, -1) becomes 0..4 and (2, -1) becomes 2..4,
// while (3, 2) is error 7. An empty vector always fails, so callers deal with that case first.
template <class T> void KvVectorTmpl<T>::Range(int& first, int& end) const
{
    if (first < 0) first = 0;
    if (end < 0) end = fDim - 1;
    // An end beyond the last value would reach outside the storage: also bad.
    if (end < first || first >= fDim || end >= fDim) Fail(7, __LINE__);
}

// False means there is nothing to change: an empty vector asked for its default range. Explicit
// indices on an empty vector are an error.
template <class T> bool KvVectorTmpl<T>::ChangeRange(int& first, int& end) const
{
    if (fDim == 0)
    {
        if (first == -1 && end == -1) return false;
        Fail(7, __LINE__);
    }
    Range(first, end);
    return true;
}

template <class T> T KvVectorTmpl<T>::Norm(int type, int first, int end) const
{
    // An empty vector answers 0 before the type and the range are looked at, so bad ones go
    // unreported there.
    if (fDim == 0) return T(0);
    if (type < 0 || type > 2) Fail(3, __LINE__);
    Range(first, end);
    return Measure<T>(type, first, end, [this](int i) { return AbsDiff(fData[i], T(0)); });
}

template <class T>
T KvVectorTmpl<T>::Delta(const KvVectorTmpl& v, int type, int first, int end) const
{
    CheckDim(v);
    if (fDim == 0) return T(0);
    if (type < 0 || type > 2) Fail(3, __LINE__);
    Range(first, end);
    return Measure<T>(type, first, end,
                      [this, &v](int i) { return AbsDiff(fData[i], v.fData[i]); });
}

template <class T> T KvVectorTmpl<T>::Sum(int first, int end) const
{
    // Unlike Range this clamps and does not fail: with five values Sum(3, 9) adds the values 3 and
    // 4, and a first beyond the end gives 0.
    if (first < 0) first = 0;
    if (end < 0 || end >= fDim) end = fDim - 1; // never beyond the last value
    T sum = T(0);
    for (int i = first; i <= end; ++i)
        sum = Add(sum, fData[i]);
    return sum;
}

template <class T> T KvVectorTmpl<T>::Min(int first, int end) const
{
    // There is no smallest value to return, so empty is an error here and not 0 as in Norm.
    if (fDim == 0) Fail(23, __LINE__);
    Range(first, end);
    T m = fData[first];
    for (int i = first + 1; i <= end; ++i)
        if (fData[i] < m) m = fData[i];
    return m;
}

template <class T> T KvVectorTmpl<T>::Max(int first, int end) const
{
    if (fDim == 0) Fail(23, __LINE__);
    Range(first, end);
    T m = fData[first];
    for (int i = first + 1; i <= end; ++i)
        if (fData[i] > m) m = fData[i];
    return m;
}

template <class T> void KvVectorTmpl<T>::Fill(T value, int first, int end)
{
    if (!ChangeRange(first, end)) return;
    for (int i = first; i <= end; ++i)
        fData[i] = value;
}

template <class T> void KvVectorTmpl<T>::Limit(T min, T max, int first, int end)
{
    if (!ChangeRange(first, end)) return;
    for (int i = first; i <= end; ++i)
    {
        // The upper bound is applied last and wins when the bounds cross: with min 10 and max 5
        // each value in the range becomes 5.
        if (fData[i] < min) fData[i] = min;
        if (fData[i] > max) fData[i] = max;
    }
}

template <class T>
void KvVectorTmpl<T>::Limit(const KvVectorTmpl& min, const KvVectorTmpl& max, int first, int end)
{
    if (!ChangeRange(first, end)) return;
    for (int i = first; i <= end; ++i)
    {
        // Bounds are matched by absolute index, not from first; places beyond the end of a bound
        // vector are not limited on that side.
        if (i < min.fDim && fData[i] < min.fData[i]) fData[i] = min.fData[i];
        if (i < max.fDim && fData[i] > max.fData[i]) fData[i] = max.fData[i];
    }
}

// The member definitions live in this source file, so a further element type needs its own line
// here. AbsDiff also needs differences that fit into long long, which holds for these three.
template class KvVectorTmpl<int>;
template class KvVectorTmpl<unsigned char>;
template class KvVectorTmpl<unsigned short>;
