/*
 * Implements a matrix of doubles stored row by row, whose copies share one pooled buffer until a
 * holder wants to write. Writing methods call Clone first, which gives the matrix a private buffer
 * when others still hold the old one. On this storage rest the element-wise operators, the
 * products, inversion and a text form. Inv uses closed formulas up to 3 x 3 and Gauss-Jordan
 * elimination above, with Pivot choosing the rows. PseudoInv goes through SVD, which hands a
 * matrix with at least as many rows as columns to svdcmp.
 */
#include "KvMath/KvMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvSlicePool.h"
#include "KvTools/KvProgress.h"

// Values and reference counters come from two separate pools shared by all matrices. A block goes
// back to the pool it came from, with the same element count it was requested with.
KvNeverDestroyed<KvMemoryCache<double>> KvMatrix::gDoubleCache(10);
KvNeverDestroyed<KvMemoryCache<int>> KvMatrix::gRefCountCache(10);

namespace
{
constexpr unsigned long kSingularMatrixErr = 24;

// QR sweeps spent on one singular value before the decomposition moves on.
constexpr int kMaxSweeps = 30;

[[noreturn]] void Fail(unsigned long code, int line, const char* message = nullptr)
{
    throw KvError(code, message, __FILE__, line);
}

unsigned long ElementCount(int height, int width)
{
    // The sides are widened before multiplying: 50000 x 50000 gives 2500000000, where an int
    // product would overflow. A side of 0 makes the count 0, which stands for a matrix without a
    // buffer.
    return height > 0 && width > 0
               ? static_cast<unsigned long>(height) * static_cast<unsigned long>(width)
               : 0;
}

// A scratch buffer from the matrix pool, given back on every exit.
class PoolBuffer
{
public:
    explicit PoolBuffer(unsigned long n) : fN(n), fData(KvSlicePoolNew(*KvMatrix::gDoubleCache, n))
    {
        // Pool blocks still carry old values, so the scratch space is cleared before use.
        std::fill(fData, fData + n, 0.0);
    }
    ~PoolBuffer() { KvSlicePoolDelete(*KvMatrix::gDoubleCache, fData, fN); }
    // A copy would give the same block back to the pool twice.
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;
    double& operator[](long i) { return fData[i]; }

private:
    unsigned long fN;
    double* fData;
};

// sqrt(a^2 + b^2) without destructive overflow or underflow.
double radius(double a, double b)
{
    // Only the ratio of the smaller to the larger side is squared, so it stays at or below 1: for
    // 3 and 4 the result is 4 * sqrt(1 + 0.5625) = 5. Two zeros skip both divisions.
    double aa = std::fabs(a), bb = std::fabs(b);
    if (aa > bb) return aa * std::sqrt(1.0 + (bb / aa) * (bb / aa));
    if (bb > 0) return bb * std::sqrt(1.0 + (aa / bb) * (aa / bb));
    return 0.0;
}

// |a| with the sign of b.
double WithSign(double a, double b)
{
    return b >= 0 ? std::fabs(a) : -std::fabs(a);
}
} // namespace

// --- storage -----------------------------------------------------------------

void KvMatrix::ThrowIndexError()
{
    Fail(kIndexError, __LINE__, "matrix index out of range");
}

void KvMatrix::ShareAdd()
{
    KvAtomicAdd(fShare, 1);
}

// Drops this matrix's reference and frees both blocks when it was the last. fShare must not be
// null, and fHeight and fWidth must still describe the buffer, because the size given back is
// computed from them. Callers therefore change the sizes only afterwards.
void KvMatrix::ReleaseBuffer()
{
    if (KvAtomicAdd(fShare, -1) == 0)
    {
        KvSlicePoolDelete(*gRefCountCache, fShare, 1);
        KvSlicePoolDelete(*gDoubleCache, fValues, ElementCount(fHeight, fWidth));
    }
    fShare = nullptr;
    fValues = nullptr;
}

// Fresh storage for height x width values; the matrix must hold no buffer.
void KvMatrix::Allocate(int height, int width)
{
    // A negative size holds no values: stored, it would pass for an empty matrix to some
    // readers and be multiplied out by others.
    if (height < 0 || width < 0)
        throw KvError(
            kArgErr,
            KvString::printf("a matrix of %d x %d values: a size is never negative", height, width)
                .c_str(),
            __FILE__, __LINE__);
    unsigned long n = ElementCount(height, width);
    if (n > 0)
    {
        double* values = KvSlicePoolNew(*gDoubleCache, n);
        int* share = nullptr;
        try
        {
            // If no counter can be had, the value block goes back and the exception passes on. The
            // members are set only after both requests succeed, so a failure leaves the matrix as
            // it was.
            share = KvSlicePoolNew(*gRefCountCache, 1);
        }
        catch (...)
        {
            KvSlicePoolDelete(*gDoubleCache, values, n);
            throw;
        }
        *share = 1;
        fValues = values;
        fShare = share;
    }
    else
    {
        fValues = nullptr;
        fShare = nullptr;
    }
    // The sides are kept even when there are no values, so a 0 x 5 matrix still reports a width of
    // 5.
    fHeight = height;
    fWidth = width;
}

// Makes the buffer private before a write. Pointers into fValues taken before this call may refer
// to the old buffer afterwards.
void KvMatrix::Clone()
{
    if (fShare == nullptr) return;
    // A sole holder is private already (see KvVector::Clone).
    if (__atomic_load_n(fShare, __ATOMIC_ACQUIRE) == 1) return;
    // The extra reference keeps the buffer alive during the copy, even if the other holders let go
    // meanwhile. A count below 3 means that they have already gone, so this matrix is the only
    // holder and no copy is needed.
    if (KvAtomicAdd(fShare, 1) < 3)
    {
        KvAtomicAdd(fShare, -1);
        return;
    }
    unsigned long n = ElementCount(fHeight, fWidth);
    double* values = nullptr;
    int* share = nullptr;
    try
    {
        values = KvSlicePoolNew(*gDoubleCache, n);
        share = KvSlicePoolNew(*gRefCountCache, 1);
    }
    catch (...)
    {
        // On failure only the temporary reference is dropped; the matrix goes on sharing its old
        // buffer.
        KvSlicePoolDelete(*gDoubleCache, values, n);
        KvAtomicAdd(fShare, -1);
        throw;
    }
    std::memcpy(values, fValues, sizeof(double) * n);
    *share = 1;
    // Gives up the temporary reference and the matrix's own one together: with two holders the
    // count goes 2, 3, 1. A result of 0 means the others released theirs during the copy, so the
    // old blocks must be freed here.
    if (KvAtomicAdd(fShare, -2) == 0)
    {
        KvSlicePoolDelete(*gRefCountCache, fShare, 1);
        KvSlicePoolDelete(*gDoubleCache, fValues, n);
    }
    fShare = share;
    fValues = values;
}

KvMatrix::KvMatrix(int height, int width, unsigned long type)
    : fShare(nullptr), fValues(nullptr), fType(type), fHeight(0), fWidth(0)
{
    Allocate(height, width);
    // Pooled buffers come back with the values of their last user: a new matrix
    // starts at 0.
    if (fValues != nullptr) std::fill(fValues, fValues + ElementCount(height, width), 0.0);
}

// Skips the clearing, so the elements hold leftovers from the pool until the caller has written
// each of them.
KvMatrix::KvMatrix(int height, int width, unsigned long type, Unfilled)
    : fShare(nullptr), fValues(nullptr), fType(type), fHeight(0), fWidth(0)
{
    Allocate(height, width);
}

// The members start empty because the assignment in the body releases whatever buffer fShare
// points to.
KvMatrix::KvMatrix(const KvMatrixData& other)
    : KvMatrixData(), fShare(nullptr), fValues(nullptr), fType(0), fHeight(0), fWidth(0)
{
    *this = other;
}

KvMatrix::KvMatrix(const KvVectorData& v)
    : KvMatrixData(), fShare(nullptr), fValues(nullptr), fType(0), fHeight(0), fWidth(0)
{
    *this = v;
}

KvMatrix& KvMatrix::operator=(const KvMatrix& other)
{
    if (this == &other) return *this;
    // Two matrices on the same buffer are already counted correctly, so only the type and sizes
    // are taken over below.
    if (fValues != other.fValues || fValues == nullptr)
    {
        if (other.fShare) KvAtomicAdd(other.fShare, 1);
        // The old buffer is released while fHeight and fWidth still have its size; they are
        // overwritten only further down.
        if (fShare) ReleaseBuffer();
        fShare = other.fShare;
        fValues = other.fValues;
    }
    fType = other.fType;
    fHeight = other.fHeight;
    fWidth = other.fWidth;
    return *this;
}

KvMatrix& KvMatrix::operator=(const KvMatrixData& other)
{
    if (this == &other) return *this;
    // Build the copy first: other may share this matrix's buffer.
    KvMatrix copy(other.Height(), other.Width(), other.GetType());
    for (int r = 0; r < copy.fHeight; ++r)
        for (int c = 0; c < copy.fWidth; ++c)
            copy.Value(r, c) = other(r, c);
    // Passes the finished buffer on by sharing it, without copying the values a second time.
    return *this = copy;
}

// The vector becomes a single column, with its type carried over.
KvMatrix& KvMatrix::operator=(const KvVectorData& v)
{
    KvMatrix copy(v.GetDim(), 1, v.GetType());
    for (int r = 0; r < copy.fHeight; ++r)
        copy.Value(r, 0) = v(r);
    return *this = copy;
}

void KvMatrix::SetType(unsigned long type)
{
    if (type == fType) return;
    Clone();
    fType = type;
}

// Keeps the overlapping top left part: going from 2 x 3 to 3 x 2 preserves the first 2 x 2 values
// and leaves row 2 at 0. An unchanged size returns at once with the buffer possibly still shared,
// so a caller that writes next needs its own Clone.
void KvMatrix::SetSize(int height, int width)
{
    if (height == fHeight && width == fWidth) return;
    KvMatrix sized(height, width, fType); // all 0: added rows and columns stay 0
    if (sized.fValues != nullptr)
    {
        int rows = std::min(fHeight, height), cols = std::min(fWidth, width);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                sized.Value(r, c) = Value(r, c);
    }
    *this = sized;
}

// Expects height * width further arguments, row by row, and each must be a double. Passing 1
// instead of 1.0 puts an int where va_arg reads a double, which is undefined.
void KvMatrix::SetValues(int height, int width, ...)
{
    SetSize(height, width);
    Clone();
    va_list args;
    va_start(args, width);
    for (int r = 0; r < fHeight; ++r)
        for (int c = 0; c < fWidth; ++c)
            (*this)(r, c) = va_arg(args, double);
    va_end(args);
}

// --- rows and columns --------------------------------------------------------

KvVector KvMatrix::GetColVector(int col) const
{
    if (col < 0 || col >= fWidth) Fail(kIndexError, __LINE__, "matrix column out of range");
    KvVector v(fHeight, fType);
    for (int r = 0; r < fHeight; ++r)
        v.Value(r) = Value(r, col);
    return v;
}

KvVector KvMatrix::GetRowVector(int row) const
{
    if (row < 0 || row >= fHeight) Fail(kIndexError, __LINE__, "matrix row out of range");
    KvVector v(fWidth, fType);
    for (int c = 0; c < fWidth; ++c)
        v.Value(c) = Value(row, c);
    return v;
}

// The position and the length are checked before Clone, so a refused call changes neither the
// values nor the sharing.
void KvMatrix::SetColVector(int col, const KvVector& v)
{
    if (col < 0 || col >= fWidth || v.GetDim() != fHeight)
        Fail(kIndexError, __LINE__, "matrix column out of range or of another height");
    Clone();
    for (int r = 0; r < fHeight; ++r)
        Value(r, col) = v.Value(r);
}

void KvMatrix::SetRowVector(int row, const KvVector& v)
{
    if (row < 0 || row >= fHeight || v.GetDim() != fWidth)
        Fail(kIndexError, __LINE__, "matrix row out of range or of another width");
    Clone();
    for (int c = 0; c < fWidth; ++c)
        Value(row, c) = v.Value(c);
}

// Moves the columns to the right of col one place left, then lets SetSize cut off the last one.
// Removing column 1 of a 2 x 3 matrix moves column 2 into its place.
void KvMatrix::RmvColVector(int col)
{
    if (col < 0 || col >= fWidth) Fail(kIndexError, __LINE__, "matrix column out of range");
    // The shift works in place and would otherwise show in the other holders of the buffer.
    Clone();
    for (int r = 0; r < fHeight; ++r)
        for (int c = col; c + 1 < fWidth; ++c)
            Value(r, c) = Value(r, c + 1);
    SetSize(fHeight, fWidth - 1);
}

void KvMatrix::RmvRowVector(int row)
{
    if (row < 0 || row >= fHeight) Fail(kIndexError, __LINE__, "matrix row out of range");
    Clone();
    // Going upwards from row, each source row is read before the next pass overwrites it.
    for (int r = row; r + 1 < fHeight; ++r)
        for (int c = 0; c < fWidth; ++c)
            Value(r, c) = Value(r + 1, c);
    SetSize(fHeight - 1, fWidth);
}

// --- whole-matrix operations -------------------------------------------------

void KvMatrix::Fill(double x)
{
    Clone();
    unsigned long n = ElementCount(fHeight, fWidth);
    std::fill(fValues, fValues + n, x);
}

// Also accepts a matrix that is not square; the ones then run down the main diagonal as far as the
// shorter side.
void KvMatrix::Unit()
{
    Clone();
    for (int r = 0; r < fHeight; ++r)
        for (int c = 0; c < fWidth; ++c)
            Value(r, c) = r == c ? 1.0 : 0.0;
}

bool KvMatrix::IsDiagonal(double tol) const
{
    if (fHeight != fWidth) return false;
    // The negated comparison makes a NaN off the diagonal fail the test. A 0 x 0 matrix has
    // nothing to fail and counts as diagonal.
    for (int r = 0; r < fHeight; ++r)
        for (int c = 0; c < fWidth; ++c)
            if (r != c && !(std::fabs(Value(r, c)) <= tol)) return false;
    return true;
}

bool KvMatrix::IsScalar(double tol) const
{
    if (!IsDiagonal(tol)) return false;
    // Each diagonal element is compared with the first, not with its neighbour, so small
    // differences cannot add up along the diagonal.
    for (int i = 1; i < fHeight; ++i)
        if (!(std::fabs(Value(i, i) - Value(0, 0)) <= tol)) return false;
    return true;
}

bool KvMatrix::IsUnit(double tol) const
{
    // The height is tested first because an empty matrix passes IsScalar but has no element (0, 0)
    // to read.
    return fHeight > 0 && IsScalar(tol) && std::fabs(Value(0, 0) - 1.0) <= tol;
}

double KvMatrix::Sum() const
{
    double s = 0.0;
    unsigned long n = ElementCount(fHeight, fWidth);
    for (unsigned long i = 0; i < n; ++i)
        s += fValues[i];
    return s;
}

double KvMatrix::Average() const
{
    unsigned long n = ElementCount(fHeight, fWidth);
    // An empty matrix averages to 0 instead of dividing 0 by 0.
    return n == 0 ? 0.0 : Sum() / static_cast<double>(n);
}

double KvMatrix::Min() const
{
    unsigned long n = ElementCount(fHeight, fWidth);
    if (n == 0) Fail(kDimMismatch, __LINE__, "minimum of an empty matrix");
    // Comparisons with NaN are false, so a NaN in the first place stays the result and one further
    // on is passed over. Max behaves alike.
    double m = fValues[0];
    for (unsigned long i = 1; i < n; ++i)
        if (fValues[i] < m) m = fValues[i];
    return m;
}

double KvMatrix::Max() const
{
    unsigned long n = ElementCount(fHeight, fWidth);
    if (n == 0) Fail(kDimMismatch, __LINE__, "maximum of an empty matrix");
    double m = fValues[0];
    for (unsigned long i = 1; i < n; ++i)
        if (fValues[i] > m) m = fValues[i];
    return m;
}

// Finds the element of largest magnitude but returns it with its sign: -5 and 3 give -5. Among
// equal magnitudes the first wins.
double KvMatrix::AbsMax() const
{
    unsigned long n = ElementCount(fHeight, fWidth);
    if (n == 0) Fail(kDimMismatch, __LINE__, "maximum of an empty matrix");
    unsigned long best = 0;
    for (unsigned long i = 1; i < n; ++i)
        if (std::fabs(fValues[i]) > std::fabs(fValues[best])) best = i;
    return fValues[best];
}

void KvMatrix::Limit(double min, double max)
{
    Clone();
    unsigned long n = ElementCount(fHeight, fWidth);
    // NaN fails both tests and stays as it is.
    for (unsigned long i = 0; i < n; ++i)
    {
        if (fValues[i] < min)
            fValues[i] = min;
        else if (fValues[i] > max)
            fValues[i] = max;
    }
}

KvMatrix& KvMatrix::operator+=(double x)
{
    Clone();
    unsigned long n = ElementCount(fHeight, fWidth);
    for (unsigned long i = 0; i < n; ++i)
        fValues[i] += x;
    return *this;
}

KvMatrix& KvMatrix::operator-=(double x)
{
    Clone();
    unsigned long n = ElementCount(fHeight, fWidth);
    for (unsigned long i = 0; i < n; ++i)
        fValues[i] -= x;
    return *this;
}

KvMatrix& KvMatrix::operator*=(double x)
{
    Clone();
    unsigned long n = ElementCount(fHeight, fWidth);
    for (unsigned long i = 0; i < n; ++i)
        fValues[i] *= x;
    return *this;
}

KvMatrix& KvMatrix::operator/=(double x)
{
    // Refused before Clone, so a failed division leaves the matrix untouched and still shared.
    if (x == 0) Fail(kDivZero, __LINE__, "matrix divided by 0");
    Clone();
    unsigned long n = ElementCount(fHeight, fWidth);
    for (unsigned long i = 0; i < n; ++i)
        fValues[i] /= x;
    return *this;
}

// --- free operations ---------------------------------------------------------

KvMatrix operator*(const KvMatrix& a, const KvMatrix& b)
{
    // The result has type 0, whatever types the factors carry. With an inner size of 0 no products
    // are added and the elements remain 0.
    if (a.Width() != b.Height()) Fail(kDimMismatch, __LINE__, "matrix product of mismatched sizes");
    int h = a.Height(), w = b.Width(), inner = a.Width();
    KvMatrix r(h, w, 0);
    if (ElementCount(h, w) == 0) return r;
    double* out = r.Buffer();
    std::fill(out, out + ElementCount(h, w), 0.0);
    for (int i = 0; i < h; ++i)
    {
        double* row = out + static_cast<long>(i) * w;
        // With k outside j, the inner loop runs along one row of b and one row of the result, both
        // contiguous in memory, instead of jumping down a column of b.
        for (int k = 0; k < inner; ++k)
        {
            double f = a.Value(i, k);
            const double* brow = b.Buffer() + static_cast<long>(k) * w;
            for (int j = 0; j < w; ++j)
                row[j] += f * brow[j];
        }
    }
    return r;
}

KvVector operator*(const KvMatrix& m, const KvVector& v)
{
    if (m.Width() != v.GetDim())
        Fail(kDimMismatch, __LINE__, "matrix times vector of mismatched sizes");
    int h = m.Height(), w = m.Width();
    // The unfilled form is enough because the loop writes each element. The result takes the
    // matrix's type, not the vector's.
    KvVector r(h, m.GetType(), KvVector::Unfilled());
    for (int i = 0; i < h; ++i)
    {
        double s = 0.0;
        for (int j = 0; j < w; ++j)
            s += m.Value(i, j) * v.Value(j);
        r.Value(i) = s;
    }
    return r;
}

KvVector operator*(const KvVector& v, const KvMatrix& m)
{
    // Treats v as a row, so element j is the sum of v(i) * m(i, j). This equals the transposed
    // matrix times v without building the transpose.
    if (m.Height() != v.GetDim())
        Fail(kDimMismatch, __LINE__, "vector times matrix of mismatched sizes");
    int h = m.Height(), w = m.Width();
    KvVector r(w, m.GetType(), KvVector::Unfilled());
    for (int j = 0; j < w; ++j)
    {
        double s = 0.0;
        for (int i = 0; i < h; ++i)
            s += v.Value(i) * m.Value(i, j);
        r.Value(j) = s;
    }
    return r;
}

// Transposes into a new matrix of type 0; the type of a is not kept.
KvMatrix operator~(const KvMatrix& a)
{
    KvMatrix t(a.Width(), a.Height(), 0);
    for (int r = 0; r < a.Height(); ++r)
        for (int c = 0; c < a.Width(); ++c)
            t.Value(c, r) = a.Value(r, c);
    return t;
}

KvMatrix operator!(const KvMatrix& a)
{
    // The strict form throws for a singular or non-square matrix, where Inv(false) returns an
    // empty one.
    return a.Inv(true);
}

KvMatrix operator+(const KvMatrix& a, const KvMatrix& b)
{
    if (a.Height() != b.Height() || a.Width() != b.Width())
        Fail(kDimMismatch, __LINE__, "matrix sum of different sizes");
    // The sum takes the type of the left operand; the type of b is ignored.
    KvMatrix r(a.Height(), a.Width(), a.GetType());
    unsigned long n = ElementCount(a.Height(), a.Width());
    for (unsigned long i = 0; i < n; ++i)
        r.Buffer()[i] = a.Buffer()[i] + b.Buffer()[i];
    return r;
}

KvMatrix operator-(const KvMatrix& a, const KvMatrix& b)
{
    if (a.Height() != b.Height() || a.Width() != b.Width())
        Fail(kDimMismatch, __LINE__, "matrix difference of different sizes");
    KvMatrix r(a.Height(), a.Width(), a.GetType());
    unsigned long n = ElementCount(a.Height(), a.Width());
    for (unsigned long i = 0; i < n; ++i)
        r.Buffer()[i] = a.Buffer()[i] - b.Buffer()[i];
    return r;
}

// Compares sizes and values exactly, without a tolerance, and leaves the types out. A matrix
// holding NaN is unequal even to itself.
bool operator==(const KvMatrix& a, const KvMatrix& b)
{
    if (a.Height() != b.Height() || a.Width() != b.Width()) return false;
    unsigned long n = ElementCount(a.Height(), a.Width());
    for (unsigned long i = 0; i < n; ++i)
        if (!(a.Buffer()[i] == b.Buffer()[i])) return false;
    return true;
}

bool operator!=(const KvMatrix& a, const KvMatrix& b)
{
    return !(a == b);
}

namespace
{
// A new matrix of a's size and type with f applied to every element.
template <class F> KvMatrix MapElements(const KvMatrix& a, F f)
{
    KvMatrix r(a.Height(), a.Width(), a.GetType());
    unsigned long n = ElementCount(a.Height(), a.Width());
    for (unsigned long i = 0; i < n; ++i)
        r.Buffer()[i] = f(a.Buffer()[i]);
    return r;
}
} // namespace

KvMatrix operator+(const KvMatrix& a, double x)
{
    // With no elements or nothing to add, the pass over the values is skipped and a copy of a is
    // returned.
    if (a.Buffer() == nullptr || x == 0) return a;
    return MapElements(a, [x](double e) { return e + x; });
}

KvMatrix operator-(const KvMatrix& a, double x)
{
    if (a.Buffer() == nullptr || x == 0) return a;
    return MapElements(a, [x](double e) { return e - x; });
}

KvMatrix operator*(const KvMatrix& a, double x)
{
    if (a.Buffer() == nullptr || x == 1) return a;
    return MapElements(a, [x](double e) { return e * x; });
}

KvMatrix operator*(double x, const KvMatrix& a)
{
    return a * x;
}

KvMatrix operator/(const KvMatrix& a, double x)
{
    if (x == 1) return a;
    // Tested ahead of the multiplication, so dividing by 0 throws even for an empty matrix.
    if (x == 0) Fail(kDivZero, __LINE__, "matrix divided by 0");
    // Multiplies by the reciprocal, so the last digits can differ from those of operator/=, which
    // divides each element.
    return a * (1.0 / x);
}

// Raises each element by itself and is no repeated matrix product: elements 2 and 3 with p = 2
// become 4 and 9. A negative element with a fractional p gives NaN.
KvMatrix operator^(const KvMatrix& a, double p)
{
    if (a.Buffer() == nullptr || p == 1) return a;
    return MapElements(a, [p](double e) { return std::pow(e, p); });
}

KvMatrix AddColVector(const KvMatrix& a, double f, const KvVector& v)
{
    if (v.GetDim() != a.Height()) Fail(kDimMismatch, __LINE__, "column vector of another height");
    KvMatrix r(a);
    // r starts as a copy of a and may share its buffer, so it has to be separated before the
    // additions.
    r.Clone();
    for (int row = 0; row < r.Height(); ++row)
    {
        double add = f * v.Value(row);
        for (int c = 0; c < r.Width(); ++c)
            r.Value(row, c) += add;
    }
    return r;
}

KvVector KvSoveLinear(const KvMatrix& m, const KvVector& v)
{
    // The pseudo-inverse gives the least-squares solution when there are more equations than
    // unknowns, and the shortest one when several fit. Singular values up to 1e-6 of the largest
    // count as 0.
    return m.PseudoInv(1e-6, nullptr) * v;
}

// --- inversion ---------------------------------------------------------------

int KvMatrix::Pivot(int col)
{
    if (fValues == nullptr) return -1;
    if (col < 0 || col >= fWidth) Fail(kIndexError, __LINE__, "pivot column out of range");
    int best = -1;
    double bestAbs = 0.0;
    for (int r = col; r < fHeight; ++r)
    {
        double a = std::fabs(Value(r, col));
        if (a != 0 && (best < 0 || a > bestAbs))
        {
            best = r;
            bestAbs = a;
        }
    }
    if (best < 0) return -1;
    if (best == col) return 0;
    Clone();
    for (int c = 0; c < fWidth; ++c)
        std::swap(Value(col, c), Value(best, c));
    return best;
}

// With strict false, a non-square or singular matrix yields an empty result that the caller must
// check for; with strict true it throws.
KvMatrix KvMatrix::Inv(bool strict) const
{
    if (fHeight != fWidth)
    {
        if (strict) Fail(kDimMismatch, __LINE__, "inverse of a non-square matrix");
        return KvMatrix();
    }
    if (fValues == nullptr) return *this;
    int n = fHeight;
    auto singular = [strict]()
    {
        if (strict) Fail(kSingularMatrixErr, __LINE__, "inverse of a singular matrix");
        return KvMatrix();
    };
    KvMatrix r(n, n, 0);
    const double* a = fValues;
    if (n == 1)
    {
        if (a[0] == 0) return singular();
        r.Value(0, 0) = 1.0 / a[0];
        return r;
    }
    if (n == 2)
    {
        double d = a[0] * a[3] - a[1] * a[2];
        // Only a determinant of exactly 0 counts as singular; a tiny one goes through and gives
        // very large elements. For rows (4, 7) and (2, 6) the determinant is 10 and the inverse
        // has rows (0.6, -0.7) and (-0.2, 0.4).
        if (d == 0) return singular();
        r.Value(0, 0) = a[3] / d;
        r.Value(0, 1) = -a[1] / d;
        r.Value(1, 0) = -a[2] / d;
        r.Value(1, 1) = a[0] / d;
        return r;
    }
    if (n == 3)
    {
        // Cofactors of the first row, used both for the determinant and as the first column of the
        // result.
        double c00 = a[4] * a[8] - a[5] * a[7];
        double c01 = -(a[3] * a[8] - a[5] * a[6]);
        double c02 = a[3] * a[7] - a[4] * a[6];
        double d = a[0] * c00 + a[1] * c01 + a[2] * c02;
        if (d == 0) return singular();
        // The adjugate (transposed cofactors) divided by the determinant.
        r.Value(0, 0) = c00 / d;
        r.Value(1, 0) = c01 / d;
        r.Value(2, 0) = c02 / d;
        r.Value(0, 1) = -(a[1] * a[8] - a[2] * a[7]) / d;
        r.Value(1, 1) = (a[0] * a[8] - a[2] * a[6]) / d;
        r.Value(2, 1) = -(a[0] * a[7] - a[1] * a[6]) / d;
        r.Value(0, 2) = (a[1] * a[5] - a[2] * a[4]) / d;
        r.Value(1, 2) = -(a[0] * a[5] - a[2] * a[3]) / d;
        r.Value(2, 2) = (a[0] * a[4] - a[1] * a[3]) / d;
        return r;
    }
    // Gauss-Jordan elimination with partial pivoting.
    KvMatrix work(*this);
    // The copy may still share this matrix's buffer, and the elimination overwrites it in place.
    work.Clone();
    r.Unit();
    for (int i = 0; i < n; ++i)
    {
        int p = work.Pivot(i);
        if (p < 0) return singular();
        // Pivot has swapped rows only in work; the same swap in r keeps both sides of the
        // elimination in step.
        if (p > 0)
            for (int c = 0; c < n; ++c)
                std::swap(r.Value(i, c), r.Value(p, c));
        // Saved before the loop, which turns this very element into 1 while later columns still
        // need the old value.
        double h = work.Value(i, i);
        for (int c = 0; c < n; ++c)
        {
            work.Value(i, c) /= h;
            r.Value(i, c) /= h;
        }
        for (int k = 0; k < n; ++k)
        {
            // The other rows are cleared both above and below the pivot, so work ends as the unit
            // matrix, r holds the inverse and no back substitution is needed.
            if (k == i) continue;
            // Saved for the same reason as h: the loop sets this element to about 0 when it
            // reaches column i.
            double m = work.Value(k, i);
            for (int c = 0; c < n; ++c)
            {
                work.Value(k, c) -= m * work.Value(i, c);
                r.Value(k, c) -= m * r.Value(i, c);
            }
        }
    }
    return r;
}

// --- singular value decomposition --------------------------------------------

void KvMatrix::svdcmp(KvMatrix& W, KvMatrix& V, KvProgress* progress)
{
    // Splits this m x n matrix A into U * W * V^T. U overwrites this matrix, W is n x n with the
    // singular values on its diagonal, and V is n x n. The path is reduction to two diagonals,
    // building V and U from the stored reflections, then sweeps that remove the upper diagonal. W
    // and V must be other objects than this one, since they are cleared at the start.
    const int m = fHeight, n = fWidth;
    if (m < n) Fail(kArgErr, __LINE__, "svdcmp of a matrix with fewer rows than columns");
    Clone();
    W.SetSize(n, n);
    W.Fill(0.0);
    V.SetSize(n, n);
    V.Fill(0.0);
    PoolBuffer rv1(static_cast<unsigned long>(m));
    PoolBuffer w(static_cast<unsigned long>(n));
    // The raw pointers are taken only after Clone and Fill, either of which may replace a buffer.
    double* a = fValues;
    double* v = V.fValues;
    auto A = [a, n](int i, int j) -> double& { return a[static_cast<long>(i) * n + j]; };
    auto Vm = [v, n](int i, int j) -> double& { return v[static_cast<long>(i) * n + j]; };
    // Progress is reported n times during the reduction and n times during the sweeps, hence 2n
    // equal steps.
    const double step = 1.0 / (2.0 * n);
    double done = 0.0;
    auto report = [&]()
    {
        done += step;
        if (progress != nullptr) progress->DoProgress(std::min(done, 1.0));
    };

    // Householder reduction to bidiagonal form.
    double g = 0.0, scale = 0.0, anorm = 0.0;
    int l = 0;
    for (int i = 0; i < n; ++i)
    {
        l = i + 1;
        // Stores the upper diagonal element that the row reflection of the previous pass left in
        // scale * g. Both start at 0, which makes rv1[0] 0.
        rv1[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        for (int k = i; k < m; ++k)
            scale += std::fabs(A(k, i));
        if (scale != 0.0)
        {
            for (int k = i; k < m; ++k)
            {
                A(k, i) /= scale;
                s += A(k, i) * A(k, i);
            }
            double f = A(i, i);
            // g gets the sign opposite to f, so f - g adds magnitudes and loses no digits. A
            // column (3, 4) is scaled by 7, giving g = -5/7 and a diagonal element w[i] of -5.
            g = -WithSign(std::sqrt(s), f);
            double h = f * g - s;
            A(i, i) = f - g;
            for (int j = l; j < n; ++j)
            {
                double sum = 0.0;
                for (int k = i; k < m; ++k)
                    sum += A(k, i) * A(k, j);
                double fj = sum / h;
                for (int k = i; k < m; ++k)
                    A(k, j) += fj * A(k, i);
            }
            // Undoes the scaling; the reflection vector stays in column i, where the building of U
            // picks it up.
            for (int k = i; k < m; ++k)
                A(k, i) *= scale;
        }
        w[i] = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        // The last column has nothing to its right, so there is no row reflection to make.
        if (i != n - 1)
        {
            for (int k = l; k < n; ++k)
                scale += std::fabs(A(i, k));
            if (scale != 0.0)
            {
                for (int k = l; k < n; ++k)
                {
                    A(i, k) /= scale;
                    s += A(i, k) * A(i, k);
                }
                double f = A(i, l);
                g = -WithSign(std::sqrt(s), f);
                double h = f * g - s;
                A(i, l) = f - g;
                // From l on, rv1 is only scratch space here; each entry gets its final value at
                // the start of its own pass.
                for (int k = l; k < n; ++k)
                    rv1[k] = A(i, k) / h;
                for (int j = l; j < m; ++j)
                {
                    double sum = 0.0;
                    for (int k = l; k < n; ++k)
                        sum += A(j, k) * A(i, k);
                    for (int k = l; k < n; ++k)
                        A(j, k) += sum * rv1[k];
                }
                for (int k = l; k < n; ++k)
                    A(i, k) *= scale;
            }
        }
        // The largest sum of a diagonal element and its upper neighbour sets the scale against
        // which the sweeps judge what is negligible.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
        report();
    }

    // Accumulation of the right-hand transformations into V.
    for (int i = n - 1; i >= 0; --i)
    {
        // The last column has no reflection to apply. At each later step g and l still hold rv1[i
        // + 1] and i + 1 from the step before, so the two assignments at the end of the loop must
        // stay last.
        if (i < n - 1)
        {
            if (g != 0.0)
            {
                // Double division avoids a possible underflow.
                for (int j = l; j < n; ++j)
                    Vm(j, i) = (A(i, j) / A(i, l)) / g;
                for (int j = l; j < n; ++j)
                {
                    double s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += A(i, k) * Vm(k, j);
                    for (int k = l; k < n; ++k)
                        Vm(k, j) += s * Vm(k, i);
                }
            }
            for (int j = l; j < n; ++j)
                Vm(i, j) = Vm(j, i) = 0.0;
        }
        Vm(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations into U (this matrix).
    for (int i = n - 1; i >= 0; --i)
    {
        l = i + 1;
        g = w[i];
        // The part of the row right of the diagonal held a row reflection. V has been built from
        // it by now, so it can be cleared for U.
        for (int j = l; j < n; ++j)
            A(i, j) = 0.0;
        // Without a diagonal element there is no reflection to apply; the column becomes a unit
        // column through the 1 added below.
        if (g != 0.0)
        {
            g = 1.0 / g;
            for (int j = l; j < n; ++j)
            {
                double s = 0.0;
                for (int k = l; k < m; ++k)
                    s += A(k, i) * A(k, j);
                double f = (s / A(i, i)) * g;
                for (int k = i; k < m; ++k)
                    A(k, j) += f * A(k, i);
            }
            for (int j = i; j < m; ++j)
                A(j, i) *= g;
        }
        else
        {
            for (int j = i; j < m; ++j)
                A(j, i) = 0.0;
        }
        A(i, i) += 1.0;
    }

    // Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps.
    for (int k = n - 1; k >= 0; --k)
    {
        for (int sweep = 0;; ++sweep)
        {
            // Find a negligible super-diagonal element rv1[l] (rv1[0] is always 0)
            // or a negligible diagonal element w[l - 1].
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 0; --l)
            {
                nm = l - 1;
                // An element is negligible when adding it to anorm changes nothing in double
                // precision, as with 1e-17 against 1. Testing l == 0 first keeps w[nm] from being
                // read at index -1.
                if (l == 0 || std::fabs(rv1[l]) + anorm == anorm)
                {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            if (cancel)
            {
                // Cancel rv1[l] when w[l - 1] is negligible.
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i)
                {
                    double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    // Once the element carried along is negligible, the remaining rotations would
                    // change nothing. Past this test f is not 0, so h can be inverted.
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    double h = radius(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j)
                    {
                        double y = A(j, nm), z = A(j, i);
                        A(j, nm) = y * c + z * s;
                        A(j, i) = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            // Nothing links w[k] to the values above it any more. Its sign is moved into column k
            // of V, which leaves the product U * W * V^T unchanged.
            if (l == k)
            {
                // Converged: make the singular value non-negative.
                if (z < 0.0)
                {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        Vm(j, k) = -Vm(j, k);
                }
                break;
            }
            // Reached only after 30 QR sweeps without convergence. The case is traced, not thrown,
            // and the value found so far is kept, so callers get an approximate result.
            if (sweep == kMaxSweeps)
            {
                char text[128];
                std::snprintf(text, sizeof text,
                              "SVD: singular value %d of a %d x %d matrix has not converged "
                              "after %d sweeps",
                              k, m, n, kMaxSweeps);
                KvError::TraceText(text);
                break;
            }
            // Shift from the trailing 2 x 2 minor.
            double x = w[l];
            // l is below k here, so k - 1 is a valid index inside the block being worked on.
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = radius(f, 1.0);
            // WithSign gives the root the sign of f, so the divisor cannot cancel to 0.
            f = ((x - z) * (x + z) + h * ((y / (f + WithSign(g, f))) - h)) / x;
            // Next QR transformation.
            double c = 1.0, s = 1.0;
            // Pushes the unwanted element created by the shift down the block. Each step rotates
            // two columns of V from the right and then the same two columns of U from the left, so
            // the product stays the same.
            for (int j = l; j <= nm; ++j)
            {
                int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = radius(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj)
                {
                    double xv = Vm(jj, j), zv = Vm(jj, i);
                    Vm(jj, j) = xv * c + zv * s;
                    Vm(jj, i) = zv * c - xv * s;
                }
                z = radius(f, h);
                w[j] = z;
                // When both parts are 0 any rotation will do, so the previous c and s are kept
                // instead of dividing by 0.
                if (z != 0.0)
                {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj)
                {
                    double ya = A(jj, j), za = A(jj, i);
                    A(jj, j) = ya * c + za * s;
                    A(jj, i) = za * c - ya * s;
                }
            }
            rv1[l] = 0.0;
            // What is left at the end of the block becomes the new upper diagonal element and the
            // new w[k], which the next search examines.
            rv1[k] = f;
            w[k] = x;
        }
        report();
    }
    // The singular values stay in the order in which the sweeps left them; they are not sorted by
    // size.
    for (int i = 0; i < n; ++i)
        W.Value(i, i) = w[i];
}

void KvMatrix::SVD(KvMatrix& U, KvMatrix& W, KvMatrix& V, KvProgress* progress) const
{
    if (fValues == nullptr)
    {
        U = KvMatrix();
        W = KvMatrix();
        V = KvMatrix();
        return;
    }
    // Work on private copies so that the outputs may alias this matrix.
    KvMatrix work, w, v;
    if (fHeight < fWidth)
    {
        // A = U W V^T follows from the decomposition of A^T = V W U^T.
        work = ~*this;
        work.svdcmp(w, v, progress);
        U = v;
        V = work;
    }
    else
    {
        work = *this;
        work.svdcmp(w, v, progress);
        U = work;
        V = v;
    }
    W = w;
}

KvMatrix KvMatrix::PseudoInv(double eps, KvProgress* progress) const
{
    if (fValues == nullptr) return *this;
    KvMatrix U, W, V;
    SVD(U, W, V, progress);
    int k = W.Height();
    // There is at least one singular value here because the matrix is not empty. The largest has
    // to be searched for, as SVD does not sort them.
    double wmax = W.Value(0, 0);
    for (int i = 1; i < k; ++i)
        wmax = std::max(wmax, W.Value(i, i));
    // The limit is relative to the largest value: with eps 1e-6 and a largest value of 10,
    // anything up to 1e-5 counts as 0.
    double limit = wmax * eps;
    for (int i = 0; i < k; ++i)
    {
        double d = W.Value(i, i);
        // Dropping small values keeps rounding noise from being blown up by its reciprocal. The
        // strict comparison also handles a matrix of zeros, where the limit is 0 and the result is
        // all 0 without a division.
        W.Value(i, i) = d > limit ? 1.0 / d : 0.0;
    }
    return (V * W) * ~U;
}

// --- MatrixText --------------------------------------------------------------

KvString KvMatrix::GetString(const char* format, int flags) const
{
    KvString text;
    if ((flags & kTextNoHeader) == 0)
    {
        char header[80];
        // A 2 x 3 matrix of type 0 starts with "2 3 0 ", the same order in which SetString reads
        // the three numbers.
        std::snprintf(header, sizeof header, "%d %d %ld ", fHeight, fWidth,
                      static_cast<long>(fType));
        text += header;
        if (flags & kTextLines) text += '\n';
    }
    // The trailing blank separates the numbers; a format passed by the caller has to bring its own
    // separator.
    if (format == nullptr) format = "%f ";
    // An empty matrix writes no value lines, however long its other side.
    const int rows = ElementCount(fHeight, fWidth) > 0 ? fHeight : 0;
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < fWidth; ++c)
            KvAppendDouble(text, format, Value(r, c));
        if (flags & kTextLines) text += '\n';
    }
    return text;
}

// Reads the text from left to right, with pos moving on after each number. Without a header the
// current size decides how many numbers are expected, and text after the last one is ignored.
void KvMatrix::SetString(const KvString& text, int flags)
{
    const char* s = text.c_str();
    long length = text.length();
    long pos = 0;
    if ((flags & kTextNoHeader) == 0)
    {
        long h = 0, w = 0, type = 0;
        if (!KvScanLong(s, length, pos, h) || !KvScanLong(s, length, pos, w) ||
            !KvScanLong(s, length, pos, type))
            Fail(kFormatErr, __LINE__, "matrix text: height, width and type expected");
        // A negative side would leave a matrix without values whose other side still
        // counts: a reader walking its rows would spin for nothing.
        if (h < 0 || h > INT_MAX || w < 0 || w > INT_MAX)
            Fail(kFormatErr, __LINE__, "matrix text: size out of range");
        // Every number takes at least one character: a declared size that the rest
        // of the text cannot hold is refused before anything is allocated.
        if (h > 0 && w > 0 && h * w > length - pos)
            Fail(kFormatErr, __LINE__, "matrix text: size larger than the text");
        SetSize(static_cast<int>(h), static_cast<int>(w));
        SetType(static_cast<unsigned long>(type));
    }
    // An empty matrix may still have one long side: there is nothing to read then.
    if (fHeight <= 0 || fWidth <= 0) return;
    // SetSize and SetType return early when nothing changes, so the buffer may still be shared at
    // this point.
    Clone();
    for (int r = 0; r < fHeight; ++r)
        for (int c = 0; c < fWidth; ++c)
        {
            double x = 0.0;
            // A text that ends too early throws halfway: the size and type from the header and the
            // numbers read so far are already in the matrix.
            if (pos >= length || !KvScanFloat(s, length, pos, x))
                Fail(kFormatErr, __LINE__, "matrix text: too few numbers");
            Value(r, c) = x;
        }
}
