#pragma once

// A small vector of integers with value semantics: bounds-tested access and
// dimension-tested arithmetic, for 8- and 16-bit pixel values and integer colour
// differences. Instances exist for int, unsigned char and unsigned short.
//
// Arithmetic is done in the element type and wraps around (no saturation); integer
// division truncates. Up to 4 values live inside the vector, more on the heap; copies
// are deep. Ranges are (first, end), both inclusive; a negative first means 0 and a
// negative end the last index. Errors are thrown before the vector changes: 7 for
// indices and ranges, 23 for unequal dimensions, 22 for division by 0, 3 for an
// unknown measure type.
template <class T> class KvVectorTmpl
{
public:
    KvVectorTmpl() = default;
    explicit KvVectorTmpl(int dim);
    KvVectorTmpl(const KvVectorTmpl& other);
    virtual ~KvVectorTmpl();

    virtual int GetDim() const { return fDim; }
    // Keeps the leading values, new values are 0; n <= 0 leaves no values.
    virtual void SetDim(int n);
    virtual KvVectorTmpl& operator=(const KvVectorTmpl& other);

    virtual T operator()(int i) const;
    virtual T& operator()(int i);
    virtual T operator[](int i) const { return (*this)(i); }
    virtual T& operator[](int i) { return (*this)(i); }
    // Unchecked access: the caller keeps i inside 0..dim-1.
    virtual T Value(int i) const { return fData[i]; }
    virtual T& Value(int i) { return fData[i]; }

    virtual const T* GetData() const { return fData; }
    // SetDim(n), then copies n values when values is not null.
    virtual void SetData(int n, const T* values);

    virtual KvVectorTmpl& operator+=(const KvVectorTmpl& v);
    virtual KvVectorTmpl& operator-=(const KvVectorTmpl& v);
    virtual KvVectorTmpl& operator+=(T x);
    virtual KvVectorTmpl& operator-=(T x);
    virtual KvVectorTmpl& operator*=(T x);
    virtual KvVectorTmpl& operator/=(T x);

    virtual KvVectorTmpl operator+() const { return *this; }
    virtual KvVectorTmpl operator-() const;

    virtual bool operator==(const KvVectorTmpl& v) const;
    virtual bool operator!=(const KvVectorTmpl& v) const { return !(*this == v); }

    virtual KvVectorTmpl operator+(const KvVectorTmpl& v) const;
    virtual KvVectorTmpl operator-(const KvVectorTmpl& v) const;
    // The dot product.
    virtual T operator*(const KvVectorTmpl& v) const;

    virtual KvVectorTmpl operator+(T x) const;
    virtual KvVectorTmpl operator-(T x) const;
    virtual KvVectorTmpl operator*(T x) const;
    virtual KvVectorTmpl operator/(T x) const;

    // Type 0: largest absolute value; 1: sum of absolute values; 2: sum of squares.
    virtual T Norm(int type, int first = -1, int end = -1) const;
    // The same measures over the differences to v.
    virtual T Delta(const KvVectorTmpl& v, int type, int first = -1, int end = -1) const;
    virtual T Sum(int first = -1, int end = -1) const;
    virtual T Min(int first = -1, int end = -1) const;
    virtual T Max(int first = -1, int end = -1) const;

    virtual void Fill(T value, int first = -1, int end = -1);
    virtual void Limit(T min, T max, int first = -1, int end = -1);
    // Raises value i to min[i] and lowers it to max[i] where those vectors have an i.
    virtual void Limit(const KvVectorTmpl& min, const KvVectorTmpl& max, int first = -1,
                       int end = -1);

    // True while the values live in the inline storage (dimension 1 to 4).
    bool IsInline() const { return fData == fInline; }

private:
    void CheckDim(const KvVectorTmpl& v) const;
    // Resolves the defaults of a range and checks it (error 7 when bad).
    void Range(int& first, int& end) const;
    // Range for the changing operations: the whole-vector range of an empty vector
    // is no range (false); any other range of it is error 7.
    bool ChangeRange(int& first, int& end) const;
    void Apply(int op, T x);

    int fDim = 0;
    T* fData = nullptr;
    T fInline[4] = {};
};

using KvIntVector = KvVectorTmpl<int>;
using KvByteVector = KvVectorTmpl<unsigned char>;
using KvWordVector = KvVectorTmpl<unsigned short>;

extern template class KvVectorTmpl<int>;
extern template class KvVectorTmpl<unsigned char>;
extern template class KvVectorTmpl<unsigned short>;
