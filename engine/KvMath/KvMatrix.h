// KvMatrix: dense row-major matrix of doubles and, at the same time, the
// container for many colours at once -- a matrix of height h and width w holds
// w colours of h channels, one colour per column, with the colour type of those
// columns. Buffers are pooled and shared between copies until one writes.
#pragma once

#include "KvMath/KvVector.h"

class KvProgress;

// Abstract access to a matrix; KvMatrix is its only implementation.
class KvMatrixData
{
public:
    virtual ~KvMatrixData() = default;
    virtual KvMatrixData& operator=(const KvMatrixData& other) = 0;
    virtual int Height() const = 0;
    virtual int Width() const = 0;
    virtual void SetSize(int height, int width) = 0;
    virtual double& operator()(int row, int col) = 0;
    virtual double operator()(int row, int col) const = 0;
    virtual unsigned long GetType() const = 0;
    virtual void SetType(unsigned long type) = 0;
    virtual KvString GetString(const char* format = nullptr, int flags = 0) const = 0;
    virtual void SetString(const KvString& text, int flags = 0) = 0;

protected:
    KvMatrixData() = default;
    KvMatrixData(const KvMatrixData&) = default;
};

class KvMatrix : public KvMatrixData
{
public:
    // MatrixText flags.
    enum
    {
        kTextNoHeader = 1, // no "height width type" header
        kTextLines = 2     // a line feed after the header and after each row
    };

    KvMatrix() : fShare(nullptr), fValues(nullptr), fType(0), fHeight(0), fWidth(0) {}
    // A buffer when both dimensions are positive; the values are 0.
    KvMatrix(int height, int width, unsigned long type = 0);
    // The same with the values left unset: only for the result of
    // KvTrafo::TransformMatrix (and its baseline benchmark), where every value is
    // written before anything reads it.
    struct Unfilled
    {
    };
    KvMatrix(int height, int width, unsigned long type, Unfilled);
    KvMatrix(const KvMatrix& other)
        : KvMatrixData(other), fShare(other.fShare), fValues(other.fValues), fType(other.fType),
          fHeight(other.fHeight), fWidth(other.fWidth)
    {
        if (fShare) ShareAdd();
    }
    KvMatrix(const KvMatrixData& other);
    // One column holding v.
    KvMatrix(const KvVectorData& v);
    ~KvMatrix() override
    {
        if (fShare) ReleaseBuffer();
    }

    KvMatrix& operator=(const KvMatrix& other);
    KvMatrix& operator=(const KvMatrixData& other) override;
    KvMatrix& operator=(const KvVectorData& v);

    int Height() const final { return fHeight; }
    int Width() const final { return fWidth; }
    unsigned long GetType() const final { return fType; }
    void SetType(unsigned long type) final;
    void SetSize(int height, int width) final;
    const double* Buffer() const { return fValues; }
    double* Buffer() { return fValues; }
    // Makes a shared buffer private to this matrix.
    void Clone();

    // Element access: indices outside the matrix throw error 7; the writing
    // form makes a shared buffer private first.
    double operator()(int row, int col) const final
    {
        if (row < 0 || row >= fHeight || col < 0 || col >= fWidth) ThrowIndexError();
        return fValues[row * fWidth + col];
    }
    double& operator()(int row, int col) final
    {
        if (row < 0 || row >= fHeight || col < 0 || col >= fWidth) ThrowIndexError();
        if (__atomic_load_n(fShare, __ATOMIC_ACQUIRE) != 1) Clone();
        return fValues[row * fWidth + col];
    }
    // Unchecked access without making the buffer private.
    double Value(int row, int col) const { return fValues[row * fWidth + col]; }
    double& Value(int row, int col) { return fValues[row * fWidth + col]; }
    void SetValues(int height, int width, ...);

    // Columns (colours) and rows (channels).
    KvVector GetColVector(int col) const;
    KvVector GetRowVector(int row) const;
    void SetColVector(int col, const KvVector& v);
    void SetRowVector(int row, const KvVector& v);
    void RmvColVector(int col);
    void RmvRowVector(int row);

    // Whole-matrix operations.
    void Fill(double x);
    void Unit();
    void Identity() { Unit(); }
    bool IsDiagonal(double tol = 0.0) const;
    bool IsScalar(double tol = 0.0) const;
    bool IsUnit(double tol = 0.0) const;
    double Sum() const;
    double Average() const;
    double Min() const;
    double Max() const;
    double AbsMax() const;
    void Limit(double min, double max);
    KvMatrix& operator+=(double x);
    KvMatrix& operator-=(double x);
    KvMatrix& operator*=(double x);
    KvMatrix& operator/=(double x);

    // Linear algebra.
    KvMatrix Inv(bool strict = false) const;
    int Pivot(int col);
    KvMatrix PseudoInv(double eps = 1e-6, KvProgress* progress = nullptr) const;
    void SVD(KvMatrix& U, KvMatrix& W, KvMatrix& V, KvProgress* progress = nullptr) const;

    // MatrixText.
    KvString GetString(const char* format = nullptr, int flags = 0) const override;
    void SetString(const KvString& text, int flags = 0) override;

    // Pools of element buffers and share counts (10 slots from load to unload).
    static KvNeverDestroyed<KvMemoryCache<double>> gDoubleCache;
    static KvNeverDestroyed<KvMemoryCache<int>> gRefCountCache;

private:
    [[noreturn]] static void ThrowIndexError();
    void ShareAdd();
    void ReleaseBuffer();
    void Allocate(int height, int width);
    // Golub-Reinsch decomposition in place: this matrix (m x n, m >= n) becomes U.
    void svdcmp(KvMatrix& W, KvMatrix& V, KvProgress* progress);

    int* fShare;     // share count; null without buffer
    double* fValues; // height x width values row by row; null without buffer
    unsigned long fType;
    int fHeight;
    int fWidth;
};

KvMatrix operator*(const KvMatrix& a, const KvMatrix& b);
KvVector operator*(const KvMatrix& m, const KvVector& v);
KvVector operator*(const KvVector& v, const KvMatrix& m);
KvMatrix operator~(const KvMatrix& a); // transpose
KvMatrix operator!(const KvMatrix& a); // strict inverse
KvMatrix operator+(const KvMatrix& a, const KvMatrix& b);
KvMatrix operator-(const KvMatrix& a, const KvMatrix& b);
bool operator==(const KvMatrix& a, const KvMatrix& b);
bool operator!=(const KvMatrix& a, const KvMatrix& b);
KvMatrix operator+(const KvMatrix& a, double x);
KvMatrix operator-(const KvMatrix& a, double x);
KvMatrix operator*(const KvMatrix& a, double x);
KvMatrix operator*(double x, const KvMatrix& a);
KvMatrix operator/(const KvMatrix& a, double x);
KvMatrix operator^(const KvMatrix& a, double p);
KvMatrix AddColVector(const KvMatrix& a, double f, const KvVector& v);
// Least-squares solution x of m x = v through the pseudo-inverse.
KvVector KvSoveLinear(const KvMatrix& m, const KvVector& v);
