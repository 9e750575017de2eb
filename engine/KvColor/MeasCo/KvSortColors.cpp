/*
 * Reorders the patches of a chart by sorting, shuffling, fixed layouts or strips of strong
 * contrast, and counts values into a histogram. The sort classes do not move columns while
 * comparing: Sort fills fIndex with column numbers, Cmp and Swap act on positions in it, and
 * ApplyIndex finally rearranges the matrices and the sample information. KvGenerateStrips works in
 * two stages, dealing the patches out by lightness and then improving each strip. KvReorderMatrix
 * chooses among these by mode and returns a new matrix, leaving device as it is.
 */
#include "KvColor/MeasCo/KvSortColors.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvStatistic.h"

namespace
{
// Channels above this count as printed.
const double kInked = 0.01;

// The columns of m in the order of index (a permutation of m's columns).
KvMatrix Reordered(const KvMatrix& m, const KvArray<long>& index)
{
    // index[c] names the source of column c, not its destination: (2, 0, 1) puts the old column 2
    // first.
    KvMatrix out(m.Height(), m.Width(), m.GetType());
    for (int r = 0; r < m.Height(); ++r)
        for (int c = 0; c < m.Width(); ++c)
            out.Value(r, c) = m.Value(r, static_cast<int>(index[c]));
    return out;
}

// Positional value t of a list set to value i of another.
void CopyListValue(const KvDataBase* from, KvDataBase* to, int i, int t)
{
    if (from == nullptr || to == nullptr) return;
    if (i < 0 || t < 0 || i >= from->GetCount() || t >= to->GetCount()) return;
    to->SetIndexedValue(t, from->GetIndexedValue(i));
}
} // namespace

KvSortColors::KvSortColors(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info)
    : fPrimary(&primary), fSecondary(&secondary), fInfo(info)
{
}

KvSortColors::~KvSortColors() = default;

long KvSortColors::Size() const
{
    return fPrimary->Width();
}

void KvSortColors::Swap(long i, long j)
{
    const long t = fIndex[static_cast<int>(i)];
    fIndex[static_cast<int>(i)] = fIndex[static_cast<int>(j)];
    fIndex[static_cast<int>(j)] = t;
}

void KvSortColors::Sort(bool reverse)
{
    const int n = fPrimary->Width();
    fIndex.ReSize(n);
    for (int i = 0; i < n; ++i)
        fIndex[i] = i;
    KvShellSort(*this);
    // Reversing the index instead of the comparison also reverses patches that compare equal.
    if (reverse) ReverseIndex();
    ApplyIndex();
}

void KvSortColors::ReverseIndex()
{
    for (int i = 0, j = fIndex.GetCount() - 1; i < j; ++i, --j)
        Swap(i, j);
}

void KvSortColors::ApplyIndex()
{
    // When both pointers name one matrix, a second pass would permute it twice. A secondary of
    // another width is left alone, and the sample information with it.
    const bool second = fSecondary != fPrimary && fSecondary->Width() == fPrimary->Width();
    *fPrimary = Reordered(*fPrimary, fIndex);
    if (!second) return;
    *fSecondary = Reordered(*fSecondary, fIndex);
    if (fInfo == nullptr) return;
    // The copy is needed because an entry may be overwritten before it is read for a later
    // position.
    const KvDataBase before(*fInfo);
    for (int i = 0; i < fIndex.GetCount(); ++i)
        AdjustSampleInfos(before, fInfo, static_cast<int>(fIndex[i]), i);
}

KvSortColorsByPriority::KvSortColorsByPriority(KvMatrix& primary, KvMatrix& secondary,
                                               KvDataBase* info)
    : KvSortColors(primary, secondary, info)
{
    const unsigned long type = primary.GetType();
    fMin = KvColorType::GetMinValues(type, KvColorType::kEncodingFloat);
    fMax = KvColorType::GetMaxValues(type, KvColorType::kEncodingFloat);
    fCentre = 0.5 * (fMin + fMax);
}

KvSortColorsByPriority::~KvSortColorsByPriority() = default;

// Patches farthest from the centre of the device range come first: with three channels from 0 to
// 1, a corner (squared distance 0.75) precedes a mid grey (0). Equally distant ones go by the
// smaller channel sum, which puts (0, 0, 0) ahead of the other corners, then by the last channel
// that differs, so (1, 0, 0) comes before (0, 1, 0).
int KvSortColorsByPriority::Cmp(long i, long j) const
{
    const int a = static_cast<int>(fIndex[static_cast<int>(i)]);
    const int b = static_cast<int>(fIndex[static_cast<int>(j)]);
    const KvMatrix& m = *fPrimary;
    const int h = m.Height();
    double da = 0, db = 0, sa = 0, sb = 0;
    for (int r = 0; r < h; ++r)
    {
        const double c = r < fCentre.GetDim() ? fCentre[r] : 0.0;
        da += (m.Value(r, a) - c) * (m.Value(r, a) - c);
        db += (m.Value(r, b) - c) * (m.Value(r, b) - c);
        sa += m.Value(r, a);
        sb += m.Value(r, b);
    }
    if (da != db) return da > db ? -1 : 1;
    if (sa != sb) return sa < sb ? -1 : 1;
    for (int r = h - 1; r >= 0; --r)
        if (m.Value(r, a) != m.Value(r, b)) return m.Value(r, a) < m.Value(r, b) ? -1 : 1;
    return 0;
}

// ---------------------------------------------------------------------------------

KvSortColorsByChannel::KvSortColorsByChannel(KvMatrix& primary, KvMatrix& secondary,
                                             KvDataBase* info, long key)
    : KvSortColors(primary, secondary, info), fKey(key)
{
}

// A key of 0 or more compares that one channel. Key -1 compares channels from first to last, -3
// puts two tests on the inks before the comparison from last to first, and other negative keys use
// that comparison alone.
int KvSortColorsByChannel::Cmp(long i, long j) const
{
    const int a = static_cast<int>(fIndex[static_cast<int>(i)]);
    const int b = static_cast<int>(fIndex[static_cast<int>(j)]);
    const KvMatrix& m = *fPrimary;
    const int h = m.Height();
    auto compare = [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); };
    auto fromLast = [&]()
    {
        for (int r = h - 1; r >= 0; --r)
            if (const int c = compare(m.Value(r, a), m.Value(r, b))) return c;
        return 0;
    };
    if (fKey >= 0)
        return fKey < h ? compare(m.Value(static_cast<int>(fKey), a),
                                  m.Value(static_cast<int>(fKey), b))
                        : 0;
    if (fKey == -1)
    {
        for (int r = 0; r < h; ++r)
            if (const int c = compare(m.Value(r, a), m.Value(r, b))) return c;
        return 0;
    }
    // Patches are grouped by their highest printed channel, then by how many are printed: (0.5, 0,
    // 0), then (0, 0.5, 0), then (0.5, 0.5, 0). Paper white also gets channel 0 as its highest,
    // but its count of 0 puts it first.
    if (fKey == -3)
    {
        auto lastInked = [&](int col)
        {
            int last = 0;
            for (int r = 0; r < h; ++r)
                if (m.Value(r, col) > kInked) last = r;
            return last;
        };
        auto inked = [&](int col)
        {
            int n = 0;
            for (int r = 0; r < h; ++r)
                if (m.Value(r, col) > kInked) ++n;
            return n;
        };
        if (const int c = compare(lastInked(a), lastInked(b))) return c;
        if (const int c = compare(inked(a), inked(b))) return c;
    }
    return fromLast();
}

KvRandomizeColors::KvRandomizeColors(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info,
                                     long seed)
    : KvSortColors(primary, secondary, info), fSeed(seed)
{
}

// The reverse argument has no effect on a random order. A seed of -1 asks the generator to seed
// itself; another seed makes the order repeatable.
void KvRandomizeColors::Sort(bool)
{
    KvRandom random(123456789);
    if (fSeed == -1)
        random.RandomSeed();
    else
        random.SetSeed(static_cast<int>(fSeed));
    const int n = fPrimary->Width();
    fIndex.ReSize(n);
    for (int i = 0; i < n; ++i)
        fIndex[i] = i;
    for (int i = 0; i < n; ++i)
    {
        const int r = std::clamp(static_cast<int>(random.Random() * n), 0, n - 1);
        Swap(i, r);
    }
    ApplyIndex();
}

KvSortForOptimization::KvSortForOptimization(KvMatrix& primary, KvMatrix& secondary,
                                             KvDataBase* info)
    : KvSortColorsByPriority(primary, secondary, info)
{
}

// The largest deviation of a single channel decides first, not the distance: with channels from 0
// to 1, (1, 0.5, 0.5) precedes (0.9, 0.9, 0.9) although it lies nearer the centre. Next comes the
// number of channels exactly at a limit, so (1, 0, 1) precedes (1, 0, 0.5), and last the squared
// distance.
int KvSortForOptimization::Cmp(long i, long j) const
{
    const int a = static_cast<int>(fIndex[static_cast<int>(i)]);
    const int b = static_cast<int>(fIndex[static_cast<int>(j)]);
    const KvMatrix& m = *fPrimary;
    const int h = m.Height();
    double devA = 0, devB = 0, distA = 0, distB = 0;
    int limitsA = 0, limitsB = 0;
    for (int r = 0; r < h; ++r)
    {
        const double c = r < fCentre.GetDim() ? fCentre[r] : 0.0;
        const double lo = r < fMin.GetDim() ? fMin[r] : 0.0;
        const double hi = r < fMax.GetDim() ? fMax[r] : 0.0;
        const double va = m.Value(r, a), vb = m.Value(r, b);
        devA = std::max(devA, std::fabs(va - c));
        devB = std::max(devB, std::fabs(vb - c));
        distA += (va - c) * (va - c);
        distB += (vb - c) * (vb - c);
        limitsA += va == lo || va == hi;
        limitsB += vb == lo || vb == hi;
    }
    if (devA != devB) return devA > devB ? -1 : 1;
    if (limitsA != limitsB) return limitsA > limitsB ? -1 : 1;
    if (distA != distB) return distA > distB ? -1 : 1;
    return 0;
}

// ---------------------------------------------------------------------------------
// Strips

namespace
{
// The columns of m sorted by L* ascending (ties in column order).
KvMatrix SortedByLightness(const KvMatrix& m)
{
    // The 'Lab ' copy is the sort key and m's columns follow as the secondary matrix, so the
    // result keeps m's own colour type and values.
    KvMatrix lab = KvColorConversionMatrix(kLab, m);
    KvMatrix sorted = m;
    KvSortColorsByChannel(lab, sorted, nullptr, 0).Sort(false);
    return sorted;
}
} // namespace

void KvGenerateStrips::SetMatrix(const KvMatrix& m, int stripLength)
{
    fMatrix = m;
    // 30 patches without a given length make strips of 5.
    fStripLength = stripLength > 0 ? stripLength
                                   : static_cast<int>(std::sqrt(static_cast<double>(m.Width())));
}

void KvGenerateStrips::GenerateStrips()
{
    fPasses = 0;
    const int n = fMatrix.Width();
    if (n == 0 || fStripLength <= 0) return;
    const KvMatrix sorted = SortedByLightness(fMatrix);
    // Rounding up keeps strips from exceeding fStripLength. Dealing out the sorted patches in
    // steps of strips spreads the lightness range over each strip: 10 patches at length 4 make 3
    // strips, with the sorted numbers 0 3 6 9, 1 4 7 and 2 5 8.
    const int strips = (n + fStripLength - 1) / fStripLength;
    KvMatrix result(fMatrix.Height(), n, fMatrix.GetType());
    int out = 0;
    for (int s = 0; s < strips; ++s)
    {
        std::vector<int> members;
        for (int k = s; k < n; k += strips)
            members.push_back(k);
        const KvMatrix strip = GenerateOneStrip(KvKeepColVectors(sorted, members), s);
        for (int c = 0; c < strip.Width(); ++c)
            result.SetColVector(out++, strip.GetColVector(c));
    }
    fMatrix = result;
}

// Lays the strip out from its lightness order, then exchanges patches to raise weak contrasts
// between neighbours. The exchanges touch inner positions only, so both end patches keep their
// places and the darkest stays last.
KvMatrix KvGenerateStrips::GenerateOneStrip(const KvMatrix& strip, int)
{
    const int m = strip.Width();
    if (m < 2) return strip;
    const KvMatrix p = SortedByLightness(strip);
    // P[1] .. P[m-1] at 0, 3, 6, ..., then 1, 4, 7, ..., then 2, 5, 8, ...; the darkest
    // last.
    std::vector<int> order(m, 0);
    // For 8 patches order becomes 1 4 6 2 5 7 3 0.
    int next = 1;
    for (int start = 0; start < 3; ++start)
        for (int pos = start; pos <= m - 2 && next < m; pos += 3)
            order[pos] = next++;
    order[m - 1] = 0;

    // The passes move patch numbers; each patch's XYZ is converted once. The contrast of
    // two patches is that of KvColorDifference::kDeltaSort (the length of their XYZ
    // difference plus its spread), reckoned in the same steps from those XYZ values.
    std::vector<KvVector> xyz(m);
    for (int i = 0; i < m; ++i)
        xyz[i] = KvColorConversion(kXYZ, p.GetColVector(order[i]));
    std::vector<int> at(m);
    for (int i = 0; i < m; ++i)
        at[i] = i;
    auto d = [&](int x, int y)
    {
        const KvVector diff = xyz[at[x]] - xyz[at[y]];
        // A difference of (3, 4, 0) gives 5 + 4 - 0 = 9.
        return KvVector(1, diff.GetType(), diff.Length() + diff.Max() - diff.Min()).Length();
    };
    auto improve = [&](int a, int b, int c, int e)
    {
        // Exchanging b and c replaces the contrasts a-b and c-e by a-c and b-e. It is done when
        // the weaker new one beats the weaker old one: 5 and 6 replace 2 and 9, as 5 is above 2.
        // Ties cause no movement.
        if (std::min(d(a, c), d(b, e)) > std::min(d(a, b), d(c, e)))
        {
            std::swap(at[b], at[c]);
            return true;
        }
        return false;
    };
    auto pass = [&]()
    {
        bool swapped = false;
        // The two middle patches of four change places; the contrast between them stays in the
        // strip.
        for (int i = 3; i < m; ++i)
            swapped |= improve(i - 3, i - 2, i - 1, i);
        // Here the window is five long and the exchanged patches both touch the one at i - 2, so
        // again only the two outer contrasts change.
        for (int i = 4; i < m; ++i)
            swapped |= improve(i - 4, i - 3, i - 1, i);
        ++fPasses;
        return swapped;
    };
    // m passes are due. A pass is a function of the order alone, so once an order comes
    // back the rest repeats: a pass that swaps nothing ends the work, and an order seen
    // again (found as Brent finds a cycle: compared with the order saved at growing
    // powers of two) leaves only the remainder of the due passes over that period.
    std::vector<int> saved = at;
    int power = 1, period = 0;
    for (int done = 1; done <= m; ++done)
    {
        if (!pass()) break;
        ++period;
        if (at == saved)
        {
            // If m is 20 and the order after pass 6 equals the one saved after pass 3, the period
            // is 3; 14 passes are still due, of which 14 % 3 = 2 are run.
            for (int left = (m - done) % period; left > 0; --left)
                pass();
            break;
        }
        if (period == power)
        {
            saved = at;
            power *= 2;
            period = 0;
        }
    }
    KvMatrix result(strip.Height(), m, strip.GetType());
    // at[i] is a position in the starting layout, which order turns into a lightness rank in p.
    for (int i = 0; i < m; ++i)
        result.SetColVector(i, p.GetColVector(order[at[i]]));
    return result;
}

// ---------------------------------------------------------------------------------

void AdjustSampleInfos(const KvDataBase& from, KvDataBase* to, int i, int t)
{
    if (to == nullptr) return;
    for (const char* name : {"SAMPLE_ID", "SAMPLE_NAME", "SAMPLE_LOC"})
        CopyListValue(from.GetDB(KvString(name)), to->GetDB(KvString(name)), i, t);

    const KvDataBase* fromStrings = from.GetDB(KvString("STRING"));
    KvDataBase* toStrings = to->GetDB(KvString("STRING"));
    if (fromStrings != nullptr && toStrings != nullptr)
    {
        const int n = std::min(fromStrings->GetCount(), toStrings->GetCount());
        for (int c = 0; c < n; ++c)
            // A target without the field of that number has nothing to receive.
            CopyListValue(fromStrings->GetIndexedDB(c),
                          toStrings->GetDB(KvString::printf("%d", c)), i, t);
    }

    if (to->GetDB(KvString(".CxF")) != nullptr)
    {
        const KvDataBase* object = from.GetDB(KvString::printf(".CxF/Objects/%d", i));
        KvDataBase* target = to->GetDB(KvString::printf(".CxF/Objects/%d", t));
        if (object != nullptr && target != nullptr) target->MergeDB(object, false, false);
    }
}

// stripLength is read and written. Its size is the number of patches per strip, with 0 asking for
// one derived from the patch count. A negative sign exchanges modes 3 with 5 and 6 with 7 and is
// kept on return; an empty device matrix leaves stripLength as it was.
KvMatrix KvReorderMatrix(const KvMatrix& device, int& stripLength, int mode, KvDataBase* info)
{
    if (stripLength < 0)
    {
        switch (mode)
        {
        case 3:
            mode = 5;
            break;
        case 5:
            mode = 3;
            break;
        case 6:
            mode = 7;
            break;
        case 7:
            mode = 6;
            break;
        default:
            break;
        }
    }
    if (device.Height() == 0 || device.Width() == 0) return device;
    if (mode < 0 || mode > 15)
        throw KvError(1, KvString::printf("no patch order %d", mode).c_str(), __FILE__, __LINE__);

    const int n = device.Width();
    const int a = stripLength != 0 ? std::abs(stripLength)
                                   : static_cast<int>(std::sqrt(static_cast<double>(n) + 1.0));
    const int rows = (n + a - 1) / a;
    const KvDataBase saved = info != nullptr ? KvDataBase(*info) : KvDataBase();
    int length = a;
    KvMatrix result = device;

    if (mode >= 1 && mode <= 7)
    {
        // Modes 2 to 7 fill a grid of rows by a, so 10 patches at length 4 give 12 columns, the
        // two unused ones staying at the 0 of Fill. Mode 1 needs no padding.
        const int width = mode == 1 ? n : rows * a;
        // Modes 2, 3 and 5 exchange strips and places, so the new strips are rows long.
        if (mode >= 2 && mode <= 5 && mode != 4) length = rows;
        result = KvMatrix(device.Height(), width, device.GetType());
        result.Fill(0.0);
        for (int k = 0; k < n; ++k)
        {
            // Patch k is place j of strip s. For 6 patches in strips of 3, patch 0 goes to 0, 1,
            // 5, 4, 2 and 3 in modes 2 to 7: swapped axes (2), opposite quarter turns (3 and 5), a
            // half turn (4), strips reversed within (6) and strips in reverse order (7).
            const int s = k / a, j = k % a;
            int to = 0;
            switch (mode)
            {
            case 1:
                to = n - 1 - k;
                break;
            case 2:
                to = s + j * rows;
                break;
            case 3:
                to = (rows - 1 - s) + j * rows;
                break;
            case 4:
                to = rows * a - 1 - k;
                break;
            case 5:
                to = s + (a - 1 - j) * rows;
                break;
            case 6:
                to = s * a + (a - 1 - j);
                break;
            default:
                to = (rows - 1 - s) * a + j;
                break;
            }
            result.SetColVector(to, device.GetColVector(k));
            if (info != nullptr) AdjustSampleInfos(saved, info, k, to);
        }
    }
    else
        switch (mode)
        {
        case 8:
        case 9:
        case 13:
            KvSortColorsByChannel(result, result, nullptr, mode == 8 ? -1 : (mode == 9 ? -2 : -3))
                .Sort(false);
            break;
        case 10:
            KvRandomizeColors(result, result, nullptr, -1).Sort(false);
            break;
        case 11:
        {
            KvGenerateStrips strips;
            strips.SetMatrix(device, a);
            strips.GenerateStrips();
            result = strips.GetMatrix();
            length = strips.GetStripLength();
            break;
        }
        case 12:
            RemoveRedundantColVectors(result, result, 1e-5);
            break;
        case 14:
            KvSortForOptimization(result, result, nullptr).Sort(false);
            break;
        case 15:
            KvSortColorsByPriority(result, result, nullptr).Sort(false);
            break;
        default:
            break;
        }
    stripLength = stripLength < 0 ? -length : length;
    return result;
}

KvMatrix KvGetHistogram(const KvMatrix& data, int bins)
{
    if (bins < 1) throw KvError(3, "a histogram needs at least one bin", __FILE__, __LINE__);
    const int rows = data.Height();
    const int width = data.Width();
    KvMatrix counts(rows, bins);
    counts.Fill(0.0);
    const unsigned long type = data.GetType();
    // A colour type with a range for each row uses those ranges, so histograms of different data
    // of that type share their bins; other data use the smallest and largest value of the row.
    const bool typed = KvColorType::IsColorSpace(type) && KvColorType::GetDim(type) >= rows;
    for (int r = 0; r < rows; ++r)
    {
        double lo = 0.0, hi = 0.0;
        if (typed)
        {
            lo = KvColorType::GetMinValue(type, r);
            hi = KvColorType::GetMaxValue(type, r);
        }
        else if (width > 0)
        {
            lo = hi = data.Value(r, 0);
            for (int c = 1; c < width; ++c)
            {
                const double v = data.Value(r, c);
                if (v < lo) lo = v;
                if (v > hi) hi = v;
            }
        }
        for (int c = 0; c < width; ++c)
        {
            const double v = data.Value(r, c);
            double b = hi > lo ? (v - lo) * bins / (hi - lo) : v;
            // Clamped before the conversion: a value outside the range (or not a number)
            // must not reach an integer cast it does not fit.
            if (!(b >= 0.0)) b = 0.0;
            // With 10 bins from 0 to 100, 37 falls into bin 3, while 100 gives 10 and is moved
            // into the last bin, 9. Because outliers go to the end bins instead of being dropped,
            // the counts of a row add up to the number of columns.
            if (b > bins - 1) b = bins - 1;
            counts.Value(r, static_cast<int>(b)) += 1.0;
        }
    }
    return counts;
}
