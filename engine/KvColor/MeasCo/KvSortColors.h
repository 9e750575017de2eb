// Sorting the patches (columns) of a device matrix. KvSortColors sorts an index of the
// columns with the comparison of a subclass and then reorders the matrix, and a paired
// matrix of the same width with it.
#pragma once

#include "KvData/KvArray.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvVector.h"

class KvDataBase;
class KvMatrix;

class KvSortColors : public KvSortClass
{
public:
    // secondary may be primary itself. Moving per-patch sample information along is not
    // supported here: an info data base is error 1 (UndefProc) at ApplyIndex.
    KvSortColors(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info);
    ~KvSortColors() override;

    long Size() const override;
    // Swaps two index entries.
    void Swap(long i, long j) override;
    // The index becomes 0..n-1, is shell-sorted with Cmp (reversed when asked), then
    // applied.
    virtual void Sort(bool reverse);
    // Column i of the primary (and of a different secondary of the same width) becomes
    // the old column index[i].
    virtual void ApplyIndex();
    void ReverseIndex();

protected:
    KvMatrix* fPrimary;
    KvMatrix* fSecondary;
    KvDataBase* fInfo;
    KvArray<long> fIndex;
};

// Colours far from the centre of the type's range first; on equal distances the smaller
// channel sum first; on equal sums the smaller value from the last channel down.
class KvSortColorsByPriority : public KvSortColors
{
public:
    KvSortColorsByPriority(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info);
    ~KvSortColorsByPriority() override;

    int Cmp(long i, long j) const override;

protected:
    KvVector fMin;
    KvVector fMax;
    KvVector fCentre;
};

// Counts per channel: one row per row of data and one column per bin. A row's range is
// the channel range of data's colour type when it is a known type, else the row's own
// minimum and maximum; value v goes to bin int((v - min) * bins / (max - min)) (to bin
// int(v) when max <= min), clamped to 0..bins-1 (a value that is not a number to bin
// 0). bins below 1 is error 3 (ArgErr).
KvMatrix KvGetHistogram(const KvMatrix& data, int bins);
