// KvVector: the engine's value type for one colour, one curve or one parameter
// set -- a run of doubles with a colour type. Up to eight values live inside the
// object; longer runs live in pooled heap buffers shared by copies until one of
// them writes (copy-on-write with an atomic share count).
#pragma once

class KvString;
class KvStream;
class KvVector;
template <class T> class KvMemoryCache;
template <class T> class KvNeverDestroyed;

// Abstract access to a vector, through which matrices and generic code read and
// write vectors without knowing their storage. KvVector is its only implementation.
class KvVectorData
{
public:
    virtual ~KvVectorData() = default;
    virtual KvVectorData& operator=(const KvVectorData& other) = 0;
    virtual int GetDim() const = 0;
    virtual void SetDim(int dim) = 0;
    virtual double& operator()(int i) = 0;
    virtual double operator()(int i) const = 0;
    virtual unsigned long GetType() const = 0;
    virtual void SetType(unsigned long type) = 0;
    virtual void SetValues(int n, ...) = 0;
    virtual void SetData(int n, const double* values) = 0;
    virtual int GetData(double* out) const = 0;
    virtual int Copy2V16(unsigned short* out, const KvVector& min, const KvVector& max) const = 0;
    virtual void SetV16(const unsigned short* in, const KvVector& min, const KvVector& max) = 0;
    virtual int Copy2V8(unsigned char* out, const KvVector& min, const KvVector& max) const = 0;
    virtual void SetV8(const unsigned char* in, const KvVector& min, const KvVector& max) = 0;
    virtual KvString GetString(const char* format = nullptr,
                               const char* separator = nullptr) const = 0;
    virtual void SetString(const KvString& text) = 0;
    virtual void Read(KvStream& stream) = 0;
    virtual void Write(KvStream& stream, char* format = nullptr) const = 0;

protected:
    KvVectorData() = default;
    KvVectorData(const KvVectorData&) = default;
};

class KvVector : public KvVectorData
{
public:
    enum
    {
        kInlineSize = 8
    };
    // The most values a vector holds (2 GiB of them): far beyond any colour, spectrum,
    // curve or row of samples, and below every four-character code of printable letters
    // (from 0x20202020), so that a type passed by mistake as a length is refused (3) at
    // once instead of allocating gigabytes.
    static constexpr int kMostValues = 1 << 28;

    // Storage for dim values (inline up to 8, else pooled); values copied from
    // `values` when it is not null, else 0. A dim above kMostValues: KvError 3 (so in
    // every constructor and SetDim).
    KvVector() : fShare(nullptr), fValues(fInline), fType(0), fDim(0) {}
    explicit KvVector(int dim, unsigned long type = 0, const double* values = nullptr);
    // Storage for dim values left unset: only for the arithmetic of the kernel (sums,
    // scaling, matrix products), which writes every value before anything reads it and
    // runs per colour.
    struct Unfilled
    {
    };
    KvVector(int dim, unsigned long type, Unfilled);
    // The first min(dim, 4) values from v0..v3, all further values 0.
    KvVector(int dim, unsigned long type, double v0, double v1 = 0.0, double v2 = 0.0,
             double v3 = 0.0);
    KvVector(const KvVectorData& other);
    KvVector(const KvVector& other)
        : KvVectorData(other), fShare(other.fShare), fValues(fInline), fType(other.fType),
          fDim(other.fDim)
    {
        if (fShare)
            ShareWith(other);
        else
            CopyInline(other.fValues, fDim);
    }
    ~KvVector() override
    {
        if (fShare) ReleaseBuffer();
    }

    KvVector& operator=(const KvVector& other)
    {
        // Inline values on both sides (the common case of per-colour work) are copied
        // here; shared buffers take the general path.
        if (fShare != nullptr || other.fShare != nullptr || this == &other)
            return AssignGeneral(other);
        CopyInline(other.fValues, other.fDim);
        fType = other.fType;
        fDim = other.fDim;
        return *this;
    }
    KvVector& operator=(const KvVectorData& other) override;

    // Element access: indices outside 0..dim-1 throw error 7. The writing forms
    // make a shared buffer private first.
    double operator()(int i) const final
    {
        if (i < 0 || i >= fDim) ThrowIndexError();
        return fValues[i];
    }
    double& operator()(int i) final
    {
        if (i < 0 || i >= fDim) ThrowIndexError();
        if (fShare && __atomic_load_n(fShare, __ATOMIC_ACQUIRE) != 1) Clone();
        return fValues[i];
    }
    double operator[](int i) const { return (*this)(i); }
    double& operator[](int i) { return (*this)(i); }
    // Unchecked access that does not make the buffer private.
    double Value(int i) const { return fValues[i]; }
    double& Value(int i) { return fValues[i]; }
    const double* Buffer() const { return fValues; }
    // Makes a shared heap buffer private to this vector.
    void Clone();

    int GetDim() const final { return fDim; }
    unsigned long GetType() const final { return fType; }
    void SetType(unsigned long type) final { fType = type; }
    void SetDim(int dim) final;
    void SetValues(int n, ...) override;
    void SetData(int n, const double* values) override;
    int GetData(double* out) const override;

    // Range operations over (from, to), both inclusive; a negative first index
    // means 0, a negative last index dim-1. A last index at or past dim is error 7.
    double Sum(int from = -1, int to = -1) const;
    double AbsSum(int from = -1, int to = -1) const;
    double LengthSqr(int from = -1, int to = -1) const;
    double Length(int from = -1, int to = -1) const;
    double Average(int from = -1, int to = -1) const;
    double Min(int from = -1, int to = -1) const;
    double Max(int from = -1, int to = -1) const;
    int MinIndex(int from = -1, int to = -1) const;
    int MaxIndex(int from = -1, int to = -1) const;
    double AbsMin(int from = -1, int to = -1) const;
    double AbsMax(int from = -1, int to = -1) const;
    void Fill(double x, int from = -1, int to = -1);
    void Limit(double min, double max, int from = -1, int to = -1);
    void Limit(const KvVector& min, const KvVector& max, int from = -1, int to = -1);

    // Norms and distances.
    double Norm(double p) const;
    double DistanceSqr(const KvVector& v) const;
    double Distance(const KvVector& v) const;
    double DistanceMax(const KvVector& v) const;

    // Editing.
    void RmvValue(int i);
    void AddValue(int i, double x);

    // In-place arithmetic; neutral operands leave the vector (and its sharing) alone.
    KvVector& operator+=(const KvVector& v);
    KvVector& operator-=(const KvVector& v);
    KvVector& operator+=(double x);
    KvVector& operator-=(double x);
    KvVector& operator*=(double x);
    KvVector& operator/=(double x);

    // Powers: new vectors of the same dim and type.
    KvVector Pow(double p) const;
    KvVector PowSign(double p) const;

    // 8- and 16-bit codes of the values between min and max.
    int Copy2V16(unsigned short* out, const KvVector& min, const KvVector& max) const override;
    void SetV16(const unsigned short* in, const KvVector& min, const KvVector& max) override;
    int Copy2V8(unsigned char* out, const KvVector& min, const KvVector& max) const override;
    void SetV8(const unsigned char* in, const KvVector& min, const KvVector& max) override;

    // The vector read as a curve sampled evenly at i/(dim-1) on [0, 1].
    double InterpolateValue(double x) const;
    double InterpolateIndex(double y) const;
    // out[i] = InterpolateIndex(i / (count - 1.0)) for i = 0..count-1 (count >= 2), the
    // same numbers, found by walking along a monotone curve (an inverse curve sampled).
    void InterpolateIndexRamp(int count, double* out) const;
    KvVector Resample(int n) const;

    // Plain text form (numbers) and the keyword block "VectorDataBlock".
    KvString GetString(const char* format = nullptr,
                       const char* separator = nullptr) const override;
    void SetString(const KvString& text) override;
    void Read(KvStream& stream) override;
    void Write(KvStream& stream, char* format = nullptr) const override;
    // The block of a record that knows its channel count (the Link16 record): read as
    // Read does, but a DIM other than dim, a DIM or TYPE that is not a whole decimal
    // number, or a value that is not a finite decimal number is error 19, raised
    // before anything of the declared size is allocated. The vector stays as it was.
    void ReadStrict(KvStream& stream, int dim);

    // Pools of heap buffers and share counts (10 slots from library load to unload).
    static KvNeverDestroyed<KvMemoryCache<double>> gDoubleCache;
    static KvNeverDestroyed<KvMemoryCache<int>> gRefCountCache;

private:
    // The inline values of a copy, one at a time: colours are copied right after their
    // values were written one by one, and reading those back in pairs stalls.
    void CopyInline(const double* from, int n)
    {
        switch (n)
        {
        case 8: fInline[7] = from[7]; [[fallthrough]];
        case 7: fInline[6] = from[6]; [[fallthrough]];
        case 6: fInline[5] = from[5]; [[fallthrough]];
        case 5: fInline[4] = from[4]; [[fallthrough]];
        case 4: fInline[3] = from[3]; [[fallthrough]];
        case 3: fInline[2] = from[2]; [[fallthrough]];
        case 2: fInline[1] = from[1]; [[fallthrough]];
        case 1: fInline[0] = from[0]; [[fallthrough]];
        default: break;
        }
    }
    KvVector& AssignGeneral(const KvVector& other);
    [[noreturn]] static void ThrowIndexError();
    // The block reader; requiredDim < 0 reads any block as Read does.
    void ReadBlock(KvStream& stream, int requiredDim);
    void ShareWith(const KvVector& other);
    void ReleaseBuffer();
    void Allocate(int dim);
    void NormRange(int& from, int& to) const;
    void CheckRange(int& from, int& to) const;

    int* fShare;     // share count of the heap buffer; null while inline
    double* fValues; // fInline or the heap buffer
    unsigned long fType;
    int fDim;
    double fInline[kInlineSize];
};

KvVector operator+(const KvVector& a, const KvVector& b);
KvVector operator-(const KvVector& a, const KvVector& b);
double operator*(const KvVector& a, const KvVector& b); // dot product
bool operator==(const KvVector& a, const KvVector& b);
bool operator!=(const KvVector& a, const KvVector& b);
KvVector operator*(const KvVector& v, double x);
KvVector operator*(double x, const KvVector& v);
KvVector operator/(const KvVector& v, double x);
KvVector MulElems(const KvVector& a, const KvVector& b);
KvVector DivElems(const KvVector& a, const KvVector& b, bool strict);
KvVector DivElems(const KvVector& a, const KvVector& b);
KvVector CrossProduct(const KvVector& a, const KvVector& b);
