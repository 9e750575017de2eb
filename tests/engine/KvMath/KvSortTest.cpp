#include "KvMath/KvSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_KvSortTest
{

namespace
{
// Sorts a std::vector<int> and counts the operations.
class IntSort : public KvSortClass
{
public:
    explicit IntSort(std::vector<int> v) : fV(std::move(v)) {}
    long Size() const override { return static_cast<long>(fV.size()); }
    int Cmp(long i, long j) const override
    {
        ++fCompares;
        return fV[i] < fV[j] ? -1 : (fV[i] > fV[j] ? 1 : 0);
    }
    void Swap(long i, long j) override
    {
        ++fSwaps;
        std::swap(fV[i], fV[j]);
    }
    std::vector<int> fV;
    mutable long fCompares = 0;
    long fSwaps = 0;
};

std::vector<double> Values(const KvVector& v)
{
    return std::vector<double>(v.Buffer(), v.Buffer() + v.GetDim());
}

KvVector Vec(std::initializer_list<double> values)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), 0, v.data());
}

// An adversary that decides the order of the elements while they are compared: every
// element starts as "gas", above every decided value, and is given the next value only
// when two gases meet, the one likely to be the pivot first. The answers stay consistent,
// so this is a real input, and it drives any plain quick sort to n^2/2 comparisons.
class AdversarySort : public KvSortClass
{
public:
    explicit AdversarySort(long n) : fAt(n), fValue(n, n)
    {
        for (long i = 0; i < n; ++i)
            fAt[i] = i;
    }
    long Size() const override { return static_cast<long>(fAt.size()); }
    int Cmp(long i, long j) const override
    {
        ++fCompares;
        const long x = fAt[i], y = fAt[j], gas = Size();
        if (fValue[x] == gas && fValue[y] == gas) fValue[x == fCandidate ? x : y] = fSolid++;
        if (fValue[x] == gas)
            fCandidate = x;
        else if (fValue[y] == gas)
            fCandidate = y;
        return fValue[x] < fValue[y] ? -1 : (fValue[x] > fValue[y] ? 1 : 0);
    }
    void Swap(long i, long j) override { std::swap(fAt[i], fAt[j]); }
    bool Sorted() const
    {
        for (size_t k = 1; k < fAt.size(); ++k)
            if (fValue[fAt[k - 1]] > fValue[fAt[k]]) return false;
        return true;
    }
    std::vector<long> fAt;
    mutable std::vector<long> fValue;
    mutable long fSolid = 0, fCandidate = -1, fCompares = 0;
};

using SortFn = void (*)(KvSortClass&, long, long);
} // namespace

TEST(KvSort, SortedInputIsLeftAlone)
{
    for (SortFn sort : {&KvShellSort, &KvQuickSort})
    {
        IntSort s({1, 2, 2, 5, 9});
        sort(s, 0, -1);
        EXPECT_EQ(s.fSwaps, 0);
        EXPECT_EQ(s.fCompares, 4); // one linear pass
        IntSort same({4, 4, 4, 4});
        sort(same, 0, -1);
        EXPECT_EQ(same.fSwaps, 0);
        IntSort one({3});
        sort(one, 0, 0);
        EXPECT_EQ(one.fSwaps, 0);
    }
    EXPECT_TRUE(KvIsSorted(IntSort({}), 0, -1));
    EXPECT_FALSE(KvIsSorted(IntSort({2, 1}), 0, -1));
    EXPECT_TRUE(KvIsSorted(IntSort({3, 1, 2}), 1, 2));
}

TEST(KvSort, BothSortsAgreeWithTheStandardSort)
{
    unsigned seed = 7;
    for (int n : {2, 3, 10, 57, 500, 2000})
        for (int range : {3, 1000})
        {
            std::vector<int> data(n);
            for (int& x : data)
            {
                seed = seed * 1103515245u + 12345u;
                x = static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
            }
            std::vector<int> expected = data;
            std::sort(expected.begin(), expected.end());
            for (SortFn sort : {&KvShellSort, &KvQuickSort})
            {
                IntSort s(data);
                sort(s, 0, -1);
                EXPECT_EQ(s.fV, expected) << "n " << n << " range " << range;
            }
        }
    // Falling input, the usual worst case of simple sorts.
    std::vector<int> falling(5000);
    for (int i = 0; i < 5000; ++i)
        falling[i] = 5000 - i;
    IntSort q(falling);
    KvQuickSort(q, 0, -1);
    EXPECT_TRUE(std::is_sorted(q.fV.begin(), q.fV.end()));
}

// Names read from a file can come in any order: none may cost more than n log n.
TEST(KvSort, NoInputOrderMakesTheQuickSortQuadratic)
{
    const long n = 20000;
    AdversarySort s(n);
    KvQuickSort(s, 0, -1);
    EXPECT_TRUE(s.Sorted());
    // n log2 n is about 286,000; a quadratic sort needs about 200,000,000.
    EXPECT_LT(s.fCompares, 30 * 286000L);
}

TEST(KvSort, SubRangesOnly)
{
    for (SortFn sort : {&KvShellSort, &KvQuickSort})
    {
        IntSort s({9, 8, 7, 3, 1, 2, 0});
        sort(s, 2, 4);
        EXPECT_EQ(s.fV, (std::vector<int>{9, 8, 1, 3, 7, 2, 0}));
        sort(s, 4, -1); // last < first: up to the end
        EXPECT_EQ(s.fV, (std::vector<int>{9, 8, 1, 3, 0, 2, 7}));

        // A range past the elements is refused before any element is touched.
        IntSort small({3, 2, 1});
        unsigned long code = 0;
        try
        {
            sort(small, 0, 3);
        }
        catch (const KvError& e)
        {
            code = e.GetErr();
        }
        EXPECT_EQ(code, 7u);
        EXPECT_EQ(small.fCompares, 0);
    }
}

TEST(KvSort, VectorAdapters)
{
    KvVector v = Vec({3, 1, 2});
    KvSortVector(v).Sort();
    EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3}));
    KvSortVector(v, true).Sort();
    EXPECT_EQ(Values(v), (std::vector<double>{3, 2, 1}));

    // Shared buffers are made private before values move.
    KvVector longOne(12);
    for (int i = 0; i < 12; ++i)
        longOne[i] = 12 - i;
    KvVector copy(longOne);
    KvSortVector(longOne).Sort();
    EXPECT_EQ(longOne[0], 1.0);
    EXPECT_EQ(copy[0], 12.0);

    KvVector keys = Vec({3, 1, 2}), companion = Vec({30, 10, 20});
    KvSortRefVector(keys, companion).Sort();
    EXPECT_EQ(Values(keys), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(companion), (std::vector<double>{10, 20, 30}));

    KvVector w = Vec({0.5, 0.1, 0.9});
    KvArray<int> index;
    KvSortVectorIndex(w, index).Sort();
    ASSERT_EQ(index.GetCount(), 3);
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[1], 0);
    EXPECT_EQ(index[2], 2);
    EXPECT_EQ(Values(w), (std::vector<double>{0.5, 0.1, 0.9}));
}

TEST(KvSort, MatrixColumnsByLength)
{
    KvMatrix m(2, 3);
    m(0, 0) = 3, m(1, 0) = 4;
    m(0, 1) = 1, m(1, 1) = 0;
    m(0, 2) = 0, m(1, 2) = 2;
    KvSortMatrixColsByLength(m).Sort();
    const double expected[2][3] = {{1, 0, 3}, {0, 2, 4}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m(r, c), expected[r][c]);
}

TEST(KvSort, Strings)
{
    KvArray<KvString> a;
    for (const char* s : {"beta", "Alpha", "gamma", "alpha"})
        a.AddBack(KvString(s));
    KvSortStringsClass exact(a, false);
    KvQuickSort(exact, 0, -1);
    EXPECT_STREQ(a[0].c_str(), "Alpha");
    EXPECT_STREQ(a[1].c_str(), "alpha");
    EXPECT_STREQ(a[3].c_str(), "gamma");

    KvArray<KvString> b;
    for (const char* s : {"b", "C", "a"})
        b.AddBack(KvString(s));
    KvSortStringsClass folded(b, true);
    KvShellSort(folded, 0, -1);
    EXPECT_STREQ(b[0].c_str(), "a");
    EXPECT_STREQ(b[1].c_str(), "b");
    EXPECT_STREQ(b[2].c_str(), "C");
}

} // namespace file_KvSortTest
