#include "KvMath/KvSort.h"

#include <utility>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{
// A range with last < first reaches to the end. A range outside the elements
// is refused rather than handed to the adapter.
long NormLast(const KvSortClass& s, long first, long last)
{
    long size = s.Size();
    if (last < first) last = size - 1;
    if (first < 0 || last >= size)
    {
        if (last < first) return last; // nothing to sort
        throw KvError(7, "sort range outside the elements", __FILE__, __LINE__);
    }
    return last;
}

int Compare(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Heap sort of first..last: the fallback that bounds a quick sort whose pivots keep
// going wrong to n log n comparisons.
void HeapSortRange(KvSortClass& s, long first, long last)
{
    const long n = last - first + 1;
    auto siftDown = [&](long root, long end) {
        for (long child; (child = 2 * root + 1) <= end; root = child)
        {
            if (child < end && s.Cmp(first + child, first + child + 1) < 0) ++child;
            if (s.Cmp(first + root, first + child) >= 0) return;
            s.Swap(first + root, first + child);
        }
    };
    for (long start = (n - 2) / 2; start >= 0; --start)
        siftDown(start, n - 1);
    for (long end = n - 1; end > 0; --end)
    {
        s.Swap(first, first + end);
        siftDown(0, end - 1);
    }
}

// Sorts first..last with the middle element as pivot. The left part of each
// partition is sorted completely before the right part; the pending right parts
// wait on a heap stack instead of the call stack, so that unlucky input cannot
// exhaust the call stack. A part still unsorted after twice log2(n) partitions
// (input ordered against this pivot choice, e.g. names read from a file) is
// heap sorted, so no order of the input costs more than n log n comparisons.
void QuickSortRange(KvSortClass& s, long first, long last)
{
    int depthLimit = 2;
    for (long n = last - first + 1; n > 1; n >>= 1)
        depthLimit += 2;
    struct Part
    {
        long first, last;
        int depth;
    };
    std::vector<Part> pending;
    pending.push_back({first, last, 0});
    while (!pending.empty())
    {
        first = pending.back().first;
        last = pending.back().last;
        int depth = pending.back().depth;
        pending.pop_back();
        while (first < last)
        {
            if (depth++ >= depthLimit)
            {
                HeapSortRange(s, first, last);
                break;
            }
            long p = (first + last) / 2;
            long i = first, j = last;
            do
            {
                while (i != p && s.Cmp(i, p) < 0)
                    ++i;
                while (j != p && s.Cmp(p, j) < 0)
                    --j;
                if (i <= j)
                {
                    // Track the pivot while it moves.
                    if (j == p)
                        p = i;
                    else if (i == p)
                        p = j;
                    s.Swap(i, j);
                    ++i;
                    --j;
                }
            } while (i < j);
            if (first < j)
            {
                if (i < last) pending.push_back({i, last, depth});
                last = j;
            }
            else if (i < last)
                first = i;
            else
                break;
        }
    }
}
} // namespace

bool KvIsSorted(const KvSortClass& s, long first, long last)
{
    last = NormLast(s, first, last);
    for (long i = first; i < last; ++i)
        if (s.Cmp(i, i + 1) > 0) return false;
    return true;
}

void KvShellSort(KvSortClass& s, long first, long last)
{
    last = NormLast(s, first, last);
    if (KvIsSorted(s, first, last)) return;
    long n = last - first;
    long h = 1;
    while (3 * h <= n)
        h = 3 * h + 1;
    for (; h >= 1; h /= 3)
    {
        if (h > n) continue;
        // Insertion by exchanges at distance h.
        for (long k = 0; k <= n - h; ++k)
            for (long f = k; f >= 0 && s.Cmp(first + f, first + f + h) > 0; f -= h)
                s.Swap(first + f, first + f + h);
    }
}

void KvQuickSort(KvSortClass& s, long first, long last)
{
    last = NormLast(s, first, last);
    if (KvIsSorted(s, first, last)) return;
    QuickSortRange(s, first, last);
}

// --- vector values -----------------------------------------------------------

long KvSortVector::Size() const
{
    return fVector.GetDim();
}

int KvSortVector::Cmp(long i, long j) const
{
    int c = Compare(fVector.Value(static_cast<int>(i)), fVector.Value(static_cast<int>(j)));
    return fDescending ? -c : c;
}

void KvSortVector::Swap(long i, long j)
{
    std::swap(fVector(static_cast<int>(i)), fVector(static_cast<int>(j)));
}

void KvSortVector::Sort()
{
    KvShellSort(*this, 0, -1);
}

void KvSortRefVector::Swap(long i, long j)
{
    KvSortVector::Swap(i, j);
    std::swap(fRef(static_cast<int>(i)), fRef(static_cast<int>(j)));
}

// --- index permutation -------------------------------------------------------

long KvSortVectorIndex::Size() const
{
    return fVector.GetDim();
}

int KvSortVectorIndex::Cmp(long i, long j) const
{
    const KvArray<int>& index = fIndex;
    return Compare(fVector(index[static_cast<int>(i)]), fVector(index[static_cast<int>(j)]));
}

void KvSortVectorIndex::Swap(long i, long j)
{
    std::swap(fIndex[static_cast<int>(i)], fIndex[static_cast<int>(j)]);
}

void KvSortVectorIndex::Sort()
{
    int n = fVector.GetDim() > 0 ? fVector.GetDim() : 0;
    fIndex.ReSize(n);
    for (int i = 0; i < n; ++i)
        fIndex[i] = i;
    KvShellSort(*this, 0, -1);
}

// --- matrix columns ----------------------------------------------------------

long KvSortMatrixColsByLength::Size() const
{
    return fMatrix.Width();
}

int KvSortMatrixColsByLength::Cmp(long i, long j) const
{
    return Compare(fMatrix.GetColVector(static_cast<int>(i)).Length(),
                   fMatrix.GetColVector(static_cast<int>(j)).Length());
}

void KvSortMatrixColsByLength::Swap(long i, long j)
{
    KvVector a = fMatrix.GetColVector(static_cast<int>(i));
    fMatrix.SetColVector(static_cast<int>(i), fMatrix.GetColVector(static_cast<int>(j)));
    fMatrix.SetColVector(static_cast<int>(j), a);
}

void KvSortMatrixColsByLength::Sort()
{
    KvShellSort(*this, 0, -1);
}

// --- strings -----------------------------------------------------------------

long KvSortStringsClass::Size() const
{
    return fArray.GetCount();
}

int KvSortStringsClass::Cmp(long i, long j) const
{
    const KvArray<KvString>& a = fArray;
    const KvString& x = a[static_cast<int>(i)];
    const KvString& y = a[static_cast<int>(j)];
    return fIgnoreCase ? x.cmpIgnoreCase(y) : x.cmp(y);
}

void KvSortStringsClass::Swap(long i, long j)
{
    KvString t = fArray[static_cast<int>(i)];
    fArray[static_cast<int>(i)] = fArray[static_cast<int>(j)];
    fArray[static_cast<int>(j)] = t;
}
