// Generic sorting through a comparison-and-exchange interface: the algorithms
// never see the data, each kind of data implements KvSortClass.
#pragma once

class KvString;
class KvVector;
class KvMatrix;
template <class T> class KvArray;

class KvSortClass
{
public:
    virtual ~KvSortClass() = default;
    // Number of elements.
    virtual long Size() const = 0;
    // Negative when element i belongs before element j, positive when after,
    // 0 when either order is right.
    virtual int Cmp(long i, long j) const = 0;
    // Exchanges elements i and j.
    virtual void Swap(long i, long j) = 0;
};

// Ranges are first..last inclusive; last < first means up to Size() - 1.
bool KvIsSorted(const KvSortClass& s, long first = 0, long last = -1);
void KvShellSort(KvSortClass& s, long first = 0, long last = -1);
void KvQuickSort(KvSortClass& s, long first = 0, long last = -1);

// The values of a vector, ascending or descending.
class KvSortVector : public KvSortClass
{
public:
    KvSortVector(KvVector& v, bool descending = false) : fVector(v), fDescending(descending) {}
    long Size() const override;
    int Cmp(long i, long j) const override;
    void Swap(long i, long j) override;
    void Sort();

protected:
    KvVector& fVector;
    bool fDescending;
};

// The values of a vector ascending, moving a companion vector along.
class KvSortRefVector : public KvSortVector
{
public:
    KvSortRefVector(KvVector& v, KvVector& companion) : KvSortVector(v, false), fRef(companion) {}
    void Swap(long i, long j) override;

protected:
    KvVector& fRef;
};

// An index permutation that orders a vector: v[index[0]] <= v[index[1]] <= ...
class KvSortVectorIndex : public KvSortClass
{
public:
    KvSortVectorIndex(const KvVector& v, KvArray<int>& index) : fVector(v), fIndex(index) {}
    long Size() const override;
    int Cmp(long i, long j) const override;
    void Swap(long i, long j) override;
    void Sort();

protected:
    const KvVector& fVector;
    KvArray<int>& fIndex;
};

// The columns of a matrix by ascending Euclidean length.
class KvSortMatrixColsByLength : public KvSortClass
{
public:
    explicit KvSortMatrixColsByLength(KvMatrix& m) : fMatrix(m) {}
    long Size() const override;
    int Cmp(long i, long j) const override;
    void Swap(long i, long j) override;
    void Sort();

protected:
    KvMatrix& fMatrix;
};

// An array of strings, compared byte-wise or ignoring ASCII case; hand it to
// KvShellSort or KvQuickSort.
class KvSortStringsClass : public KvSortClass
{
public:
    KvSortStringsClass(KvArray<KvString>& array, bool ignoreCase = false)
        : fArray(array), fIgnoreCase(ignoreCase)
    {
    }
    long Size() const override;
    int Cmp(long i, long j) const override;
    void Swap(long i, long j) override;

protected:
    KvArray<KvString>& fArray;
    bool fIgnoreCase;
};
