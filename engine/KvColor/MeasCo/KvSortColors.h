// Sorting the patches (columns) of a device matrix and laying them out in strips.
// KvSortColors sorts an index of the columns with the comparison of a subclass and then
// reorders the matrix, and a paired matrix of the same width and the per-patch sample
// information with it. KvReorderMatrix reverses, transposes, mirrors, sorts, shuffles
// or strips a device matrix for printing.
#pragma once

#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvVector.h"

class KvDataBase;

class KvSortColors : public KvSortClass
{
public:
    // secondary may be primary itself; info (may be null) holds the per-patch sample
    // information that moves with a different secondary matrix.
    KvSortColors(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info);
    ~KvSortColors() override;

    long Size() const override;
    // Swaps two index entries.
    void Swap(long i, long j) override;
    // The index becomes 0..n-1, is shell-sorted with Cmp (reversed when asked), then
    // applied.
    virtual void Sort(bool reverse);
    // Column i of the primary (and of a different secondary of the same width, with the
    // sample information of the info data base) becomes the old column index[i].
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

// key >= 0: by that channel, ascending; -1: by channel 0, then 1, ...; -2: by the last
// channel, then the one before, ...; -3: by the last channel above 0.01 (0 when none),
// then the number of channels above 0.01, then as -2.
class KvSortColorsByChannel : public KvSortColors
{
public:
    KvSortColorsByChannel(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info, long key);
    int Cmp(long i, long j) const override;

protected:
    long fKey;
};

// A shuffle: every index entry swapped with a random one. Seed -1 seeds from the clock.
class KvRandomizeColors : public KvSortColors
{
public:
    KvRandomizeColors(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info, long seed);
    int Cmp(long, long) const override { return 0; }
    // The shuffled order; reverse is not used.
    void Sort(bool reverse) override;

protected:
    long fSeed;
};

// The colour farthest from the centre in its largest channel first; then the one with
// more channels at a limit of the type; then the one farther from the centre.
class KvSortForOptimization : public KvSortColorsByPriority
{
public:
    KvSortForOptimization(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info);
    int Cmp(long i, long j) const override;
};

// Strips of neighbouring patches that contrast strongly, each spanning the whole
// lightness range.
class KvGenerateStrips
{
public:
    KvGenerateStrips() = default;
    virtual ~KvGenerateStrips() = default;

    // A strip length of 0 or less becomes the integer part of sqrt(width).
    void SetMatrix(const KvMatrix& m, int stripLength);
    // The patches in strip order (n patches, no blank positions).
    virtual void GenerateStrips();
    // One strip's patches reordered: dark and light interleaved, then neighbours that
    // differ little moved apart.
    virtual KvMatrix GenerateOneStrip(const KvMatrix& strip, int index);

    const KvMatrix& GetMatrix() const { return fMatrix; }
    int GetStripLength() const { return fStripLength; }
    // The improvement passes made over all strips by the last GenerateStrips (a strip of
    // m patches is due m passes; those that could change nothing more are not made).
    long GetImprovementPasses() const { return fPasses; }

protected:
    long fPasses = 0;

private:
    KvMatrix fMatrix;
    int fStripLength = 0;
};

// The device matrix put into a print order (modes 0 to 15, see the .cpp); stripLength
// is read (0: automatic; negative: the mirrored layout of modes 3, 5, 6 and 7) and
// written back with the strip length of the result and the sign it had. The layout modes
// 1 to 7 move the sample information of info (may be null) with their patches. Another
// mode is error 1 (UndefProc).
KvMatrix KvReorderMatrix(const KvMatrix& device, int& stripLength, int mode, KvDataBase* info);

// The sample information (SAMPLE_ID, SAMPLE_NAME, SAMPLE_LOC, the STRING fields and
// CxF objects) of patch fromIndex in from copied to patch toIndex in to; entries out of
// range are skipped, a null to does nothing.
void AdjustSampleInfos(const KvDataBase& from, KvDataBase* to, int fromIndex, int toIndex);

// Counts per channel: one row per row of data and one column per bin. A row's range is
// the channel range of data's colour type when it is a known type, else the row's own
// minimum and maximum; value v goes to bin int((v - min) * bins / (max - min)) (to bin
// int(v) when max <= min), clamped to 0..bins-1 (a value that is not a number to bin
// 0). bins below 1 is error 3 (ArgErr).
KvMatrix KvGetHistogram(const KvMatrix& data, int bins);
