#include "KvMath/KvStatistic.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvSort.h"
#include "KvSystem/KvSystem.h"

namespace
{
[[noreturn]] void Fail(unsigned long code, int line, const char* message)
{
    throw KvError(code, message, __FILE__, line);
}

// An ascending copy of v.
KvVector SortedCopy(const KvVector& v)
{
    KvVector sorted(v);
    sorted.Clone();
    KvSortVector sorter(sorted);
    KvShellSort(sorter);
    return sorted;
}

// Rows of a matrix reduced to one value each; a matrix without columns is error 23.
template <class Reduce> KvVector ReduceRows(const KvMatrix& m, Reduce reduce, const char* what)
{
    if (m.Width() <= 0) Fail(kDimMismatch, __LINE__, what);
    KvVector out(m.Height(), m.GetType());
    for (int r = 0; r < m.Height(); ++r)
        out.Value(r) = reduce(m.GetRowVector(r));
    return out;
}
} // namespace

// --- KvStatistic -------------------------------------------------------------

void KvStatistic::Init()
{
    fCount = 0;
    fMaxId = -1;
    fMinId = -1;
    fFirstTick = 0;
    fLastTick = 0;
    fSum = 0.0;
    fSumSqr = 0.0;
    fMax = 0.0;
    fMin = 0.0;
    fMean = 0.0;
    fSquaredDeviations = 0.0;
}

void KvStatistic::AddValue(double x)
{
    long now = static_cast<long>(KvSystem::TickCount());
    if (fCount == 0) fFirstTick = now;
    fLastTick = now;
    fSum += x;
    fSumSqr += x * x;
    // Running mean and sum of squared deviations (Welford): the difference of the
    // two large sums would cancel for values far from 0 and could even turn negative.
    const double delta = x - fMean;
    fMean += delta / static_cast<double>(fCount + 1);
    fSquaredDeviations += delta * (x - fMean);
    if (fCount == 0)
    {
        fMin = fMax = x;
        fMinId = fMaxId = 0;
    }
    else
    {
        if (x < fMin)
        {
            fMin = x;
            fMinId = fCount;
        }
        // A NaN becomes the maximum and stays, so that it shows instead of hiding
        // behind the numbers around it.
        if (x > fMax || (std::isnan(x) && !std::isnan(fMax)))
        {
            fMax = x;
            fMaxId = fCount;
        }
    }
    ++fCount;
}

double KvStatistic::GetAvg() const
{
    return fCount > 0 ? fSum / fCount : 0.0;
}

double KvStatistic::GetSigma() const
{
    if (fCount <= 0) return 0.0;
    // Equal values give exactly 0; rounding never makes the variance negative.
    const double variance = fSquaredDeviations / static_cast<double>(fCount);
    return variance > 0.0 ? std::sqrt(variance) : (std::isnan(variance) ? variance : 0.0);
}

double KvStatistic::GetWeightedAvg() const
{
    if (fCount <= 0 || !(fSumSqr > 0.0)) return 0.0;
    return std::sqrt(fSumSqr / fCount);
}

// --- vector statistics -------------------------------------------------------

KvStatistic KvVectorStatistic(const KvVector& v)
{
    KvStatistic s;
    for (int i = 0; i < v.GetDim(); ++i)
        s.AddValue(v.Value(i));
    return s;
}

double KvDistanceToAverage(const KvVector& v)
{
    const int n = v.GetDim();
    if (n == 0) return 0.0;
    const double mean = v.Average();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double d = v.Value(i) - mean;
        sum += d * d;
    }
    return std::sqrt(sum);
}

double KvCalcVectorMedian(const KvVector& v)
{
    int n = v.GetDim();
    if (n <= 0) return 0.0;
    if (n <= 2) return v.Average();
    KvVector s = SortedCopy(v);
    if (n % 2 == 1) return s.Value(n / 2);
    return (s.Value(n / 2 - 1) + s.Value(n / 2)) / 2.0;
}

double KvCalcVectorClippedAverage(const KvVector& v)
{
    int n = v.GetDim();
    if (n <= 0) return 0.0;
    if (n <= 2) return v.Average();
    KvVector s = SortedCopy(v);
    int k = n < 5 ? 1 : n / 5;
    return s.Average(k, n - 1 - k);
}

// --- KvAverageData -----------------------------------------------------------

double KvAverageData::AverageData(const KvVector& values) const
{
    switch (fMode)
    {
    case 0:
    case 3:
        return KvCalcVectorClippedAverage(values);
    case 1:
        return values.Average();
    case 2:
        return KvCalcVectorMedian(values);
    default:
        Fail(kUndefProc, __LINE__, "unknown averaging mode");
    }
}

KvVector KvAverageData::VectorAverage(const KvArray<KvVector>& vectors) const
{
    int count = vectors.GetCount();
    if (count <= 0) return KvVector();
    KvVector result(vectors[0]);
    KvVector values(count);
    for (int i = 0; i < result.GetDim(); ++i)
    {
        for (int k = 0; k < count; ++k)
            values[k] = vectors[k](i);
        result[i] = AverageData(values);
    }
    return result;
}

KvMatrix KvAverageData::MatrixAverage(const KvArray<KvMatrix>& matrices) const
{
    int count = matrices.GetCount();
    if (count <= 0) return KvMatrix();
    KvMatrix result(matrices[0]);
    KvVector values(count);
    for (int r = 0; r < result.Height(); ++r)
        for (int c = 0; c < result.Width(); ++c)
        {
            for (int k = 0; k < count; ++k)
                values[k] = matrices[k](r, c);
            result(r, c) = AverageData(values);
        }
    return result;
}

// --- matrix averages and extremes --------------------------------------------

KvVector KvCalcMatrixAverage(const KvMatrix& m)
{
    return ReduceRows(
        m, [](const KvVector& row) { return row.Average(); },
        "average of a matrix without colours");
}

KvVector KvCalcMatrixClippedAverage(const KvMatrix& m)
{
    KvVector mean = KvCalcMatrixAverage(m);
    if (m.Width() < 3) return mean;
    // Inverse-distance mean of the colours around the plain mean: outliers pull less.
    KvSmartPtr<KvShepardInterpolation> shepard(new KvShepardInterpolation(2.0, 0), true);
    shepard->Init(m, m);
    KvVector r = shepard->Transform(mean);
    r.SetType(m.GetType());
    return r;
}

KvVector KvGetMatrixMin(const KvMatrix& m)
{
    return ReduceRows(
        m, [](const KvVector& row) { return row.Min(); }, "minimum of a matrix without colours");
}

KvVector KvGetMatrixMax(const KvMatrix& m)
{
    return ReduceRows(
        m, [](const KvVector& row) { return row.Max(); }, "maximum of a matrix without colours");
}

// --- comparing charts --------------------------------------------------------

KvVector KvMatrixDifference(const KvMatrix& a, const KvMatrix& b)
{
    KvVector d(a.Width());
    for (int i = 0; i < a.Width(); ++i)
        d[i] = a.GetColVector(i).Distance(b.GetColVector(i));
    return d;
}

KvStatistic KvCmpMatrixStatistic(const KvMatrix& a, const KvMatrix& b)
{
    return KvVectorStatistic(KvMatrixDifference(a, b));
}

int FindNextColVector(const KvMatrix& m, const KvVector& v, double* distance)
{
    int best = -1;
    double bestDistance = DBL_MAX;
    const int height = m.Height();
    if (m.Width() > 0 && height == v.GetDim())
    {
        for (int c = 0; c < m.Width(); ++c)
        {
            // The distance KvVector::Distance gives, read in place: chart generators
            // ask this for every candidate colour, so no column is copied.
            double sum = 0.0;
            for (int r = 0; r < height; ++r)
            {
                const double e = m.Value(r, c) - v.Value(r);
                sum += e * e;
            }
            const double d = std::sqrt(sum);
            if (best < 0 || d < bestDistance)
            {
                best = c;
                bestDistance = d;
            }
            if (d == 0.0) break;
        }
    }
    if (distance != nullptr) *distance = bestDistance;
    return best;
}

KvNearestColumns::KvNearestColumns(const KvMatrix& m) : fDim(m.Height())
{
    static constexpr double kWeights[] = {1.0, 0.7548776662, 0.5698402910, 0.4301597090};
    double norm = 0.0;
    for (int r = 0; r < fDim; ++r)
    {
        fWeights.push_back(kWeights[r % 4] * (1.0 + 0.01 * (r / 4)));
        norm += fWeights.back() * fWeights.back();
    }
    for (double& w : fWeights)
        w /= std::sqrt(norm);
    for (int c = 0; c < m.Width(); ++c)
        Add(m.GetColVector(c));
}

double KvNearestColumns::Key(const double* v) const
{
    double key = 0.0;
    for (int r = 0; r < fDim; ++r)
        key += fWeights[static_cast<size_t>(r)] * v[r];
    return key;
}

double KvNearestColumns::Distance(int column, const KvVector& v) const
{
    ++fEvaluations;
    const double* x = fValues.data() + static_cast<size_t>(column) * static_cast<size_t>(fDim);
    double sum = 0.0;
    for (int r = 0; r < fDim; ++r)
    {
        const double e = x[r] - v.Value(r);
        sum += e * e;
    }
    return std::sqrt(sum);
}

void KvNearestColumns::Add(const KvVector& v)
{
    if (v.GetDim() != fDim) Fail(kIndexError, __LINE__, "a column of another height");
    const size_t at = fValues.size();
    for (int r = 0; r < fDim; ++r)
    {
        fValues.push_back(v.Value(r));
        fAllFinite = fAllFinite && std::isfinite(v.Value(r));
    }
    const double key = Key(fValues.data() + at);
    fAllFinite = fAllFinite && std::isfinite(key);
    const auto pos = std::upper_bound(fKeys.begin(), fKeys.end(), key);
    fOrder.insert(fOrder.begin() + (pos - fKeys.begin()), fCount);
    fKeys.insert(pos, key);
    ++fCount;
}

double KvNearestColumns::Nearest(const KvVector& v) const
{
    if (fCount == 0 || v.GetDim() != fDim) return DBL_MAX;
    bool finite = fAllFinite;
    for (int r = 0; r < fDim && finite; ++r)
        finite = std::isfinite(v.Value(r));
    std::vector<double> q(static_cast<size_t>(fDim));
    for (int r = 0; r < fDim; ++r)
        q[static_cast<size_t>(r)] = v.Value(r);
    const double key = finite ? Key(q.data()) : 0.0;
    if (!finite || !std::isfinite(key))
    {
        // In the order added, as the scan takes them: a distance that is no number
        // decides as it does there.
        double best = DBL_MAX;
        for (int c = 0; c < fCount; ++c)
        {
            const double d = Distance(c, v);
            if (c == 0 || d < best) best = d;
            if (d == 0.0) break;
        }
        return best;
    }
    // Room for the rounding of the sums.
    const auto beyond = [&](double keyDistance, double best)
    { return keyDistance > best * (1.0 + 1e-9) + 1e-9 * (1.0 + std::fabs(key)); };
    double best = DBL_MAX;
    const long n = static_cast<long>(fKeys.size());
    long up = std::lower_bound(fKeys.begin(), fKeys.end(), key) - fKeys.begin();
    long down = up - 1;
    while (down >= 0 || up < n)
    {
        const double du = up < n ? fKeys[static_cast<size_t>(up)] - key : DBL_MAX;
        const double dd = down >= 0 ? key - fKeys[static_cast<size_t>(down)] : DBL_MAX;
        long at;
        if (du <= dd)
        {
            if (beyond(du, best)) break;
            at = up++;
        }
        else
        {
            if (beyond(dd, best)) break;
            at = down--;
        }
        best = std::min(best, Distance(fOrder[static_cast<size_t>(at)], v));
        if (best == 0.0) break;
    }
    return best;
}

bool KvMatrixEqual(const KvMatrix& a, const KvMatrix& b, double tol)
{
    if (a.Height() != b.Height() || a.Width() != b.Width()) return false;
    for (int c = 0; c < a.Width(); ++c)
        if (!(a.GetColVector(c).DistanceMax(b.GetColVector(c)) <= tol)) return false;
    return true;
}

bool KvContainsColVectors(const KvMatrix& a, const KvMatrix& b, double tol)
{
    if (a.Height() != b.Height()) return false;
    if (KvMatrixEqual(a, b, tol)) return true;
    for (int c = 0; c < b.Width(); ++c)
    {
        double d = DBL_MAX;
        FindNextColVector(a, b.GetColVector(c), &d);
        if (!(d <= tol)) return false;
    }
    return true;
}

// --- repeated colours --------------------------------------------------------

KvMatrix MergeColVectors(const KvMatrix& a, const KvMatrix& b)
{
    if (b.Width() <= 0) return a;
    if (a.Width() <= 0) return b;
    if (b.Height() != a.Height()) Fail(kIndexError, __LINE__, "merged colours of another height");
    KvMatrix m(a.Height(), a.Width() + b.Width(), a.GetType());
    for (int r = 0; r < a.Height(); ++r)
    {
        for (int c = 0; c < a.Width(); ++c)
            m.Value(r, c) = a.Value(r, c);
        for (int c = 0; c < b.Width(); ++c)
            m.Value(r, a.Width() + c) = b.Value(r, c);
    }
    return m;
}

KvMatrix KvKeepColVectors(const KvMatrix& m, const std::vector<int>& keep)
{
    KvMatrix out(m.Height(), static_cast<int>(keep.size()), m.GetType());
    for (int r = 0; r < m.Height(); ++r)
        for (size_t k = 0; k < keep.size(); ++k)
            out.Value(r, static_cast<int>(k)) = m.Value(r, keep[k]);
    return out;
}

namespace
{
// Repeated colours among this many columns or more are searched for in blocks of
// kRepeatBlock columns: the later columns within the tolerance of each column of a block
// are listed on the cores, then the block is worked through in order on the calling
// thread. The lists do not depend on the thread count, nor on the order they are made in.
constexpr int kParallelRepeatColumns = 256;
constexpr int kRepeatBlock = 256;

// Whether every row of column c of m is within tol of column i's (c later than i).
bool SameColumns(const KvMatrix& m, int c, int i, double tol)
{
    for (int r = 0; r < m.Height(); ++r)
        if (!(std::fabs(m.Value(r, c) - m.Value(r, i)) <= tol)) return false;
    return true;
}

// The columns of a matrix ordered by a weighted sum of their rows, so that the columns
// within tol of one in every row are found among those whose sums lie within the weights'
// sum times tol of its own, instead of among all later columns. Weights of no simple ratio
// keep the columns of a regular grid apart. A column with a value that is no finite number
// repeats none and is left out.
class RepeatIndex
{
public:
    RepeatIndex(const KvMatrix& m, double tol)
    {
        static constexpr double kWeights[] = {1.0, 0.7548776662, 0.5698402910, 0.4301597090};
        const int height = m.Height();
        double weights = 0.0;
        for (int r = 0; r < height; ++r)
            weights += kWeights[r % 4];
        fKey.assign(static_cast<size_t>(m.Width()), 0.0);
        double largest = 0.0;
        for (int c = 0; c < m.Width(); ++c)
        {
            double key = 0.0;
            bool finite = true;
            for (int r = 0; r < height; ++r)
            {
                const double v = m.Value(r, c);
                finite = finite && std::isfinite(v);
                key += kWeights[r % 4] * v;
                if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
            }
            fKey[static_cast<size_t>(c)] = key;
            if (finite && std::isfinite(key)) fOrder.push_back(c);
        }
        std::sort(fOrder.begin(), fOrder.end(),
                  [this](int a, int b)
                  {
                      const double ka = fKey[static_cast<size_t>(a)], kb = fKey[static_cast<size_t>(b)];
                      return ka < kb || (ka == kb && a < b);
                  });
        for (const int c : fOrder)
            fSorted.push_back(fKey[static_cast<size_t>(c)]);
        // Room for the rounding of the sums and of the differences the test takes.
        fReach = weights * (tol * (1.0 + 1e-6) + 1e-12 * largest) + 1e-300;
        fUsable = tol >= 0.0 && std::isfinite(fReach);
    }

    // The columns whose sums lie within reach of column i's, each once, in no set order;
    // none when tol is no usable distance.
    template <class F> void ForNear(int i, F visit) const
    {
        if (!fUsable) return;
        const double key = fKey[static_cast<size_t>(i)];
        if (!std::isfinite(key)) return;
        auto it = std::lower_bound(fSorted.begin(), fSorted.end(), key - fReach);
        for (; it != fSorted.end() && *it <= key + fReach; ++it)
            visit(fOrder[static_cast<size_t>(it - fSorted.begin())]);
    }

private:
    std::vector<double> fKey;
    std::vector<int> fOrder;
    std::vector<double> fSorted;
    double fReach = 0.0;
    bool fUsable = false;
};

// For the columns first + k of [first, last) that skip does not rule out, the later columns
// within tol, ascending, into later[k] (the lists keep their storage from block to block).
void ListLaterRepeats(const KvMatrix& m, const RepeatIndex& index, double tol, int first,
                      int last, const std::vector<bool>& skip,
                      std::vector<std::vector<int>>& later)
{
    KvParallelFor(
        last - first, 8,
        [&](long begin, long end)
        {
            for (long k = begin; k < end; ++k)
            {
                std::vector<int>& list = later[static_cast<size_t>(k)];
                list.clear();
                const int i = first + static_cast<int>(k);
                if (skip[static_cast<size_t>(i)]) continue;
                index.ForNear(i,
                              [&](int c)
                              {
                                  if (c > i && SameColumns(m, c, i, tol)) list.push_back(c);
                              });
                std::sort(list.begin(), list.end());
            }
        },
        nullptr, KvSliceRuns::kAgain);
}
} // namespace

void RemoveRedundantColVectors(KvMatrix& a, KvMatrix& b, double tol)
{
    int width = a.Width();
    if (width < 2) return;
    bool separate = &a != &b;
    // Checked first, so that a stays whole when b cannot follow.
    if (separate && b.Width() < width) Fail(kIndexError, __LINE__, "fewer companion colours");
    std::vector<bool> dropped(static_cast<size_t>(width), false);
    if (width >= kParallelRepeatColumns)
    {
        // A column drops its later repeats only while it is not dropped itself.
        std::vector<std::vector<int>> later(static_cast<size_t>(kRepeatBlock));
        const RepeatIndex index(a, tol);
        for (int first = 0; first + 1 < width; first += kRepeatBlock)
        {
            const int last = std::min(first + kRepeatBlock, width - 1);
            ListLaterRepeats(a, index, tol, first, last, dropped, later);
            for (int j = first; j < last; ++j)
            {
                if (dropped[j]) continue;
                for (int i : later[static_cast<size_t>(j - first)])
                    dropped[i] = true;
            }
        }
    }
    else
        for (int j = 0; j + 1 < width; ++j)
        {
            if (dropped[j]) continue;
            for (int i = width - 1; i > j; --i)
            {
                if (dropped[i]) continue;
                bool same = true;
                for (int r = 0; r < a.Height() && same; ++r)
                    same = std::fabs(a.Value(r, i) - a.Value(r, j)) <= tol;
                if (same) dropped[i] = true;
            }
        }
    std::vector<int> keep;
    for (int c = 0; c < width; ++c)
        if (!dropped[c]) keep.push_back(c);
    KvMatrix newA = KvKeepColVectors(a, keep);
    if (separate)
    {
        KvMatrix newB = KvKeepColVectors(b, keep);
        b = newB;
    }
    a = newA;
}

void AverageRedundantColVectors(const KvMatrix& ref, KvMatrix& data, double tol,
                                const KvAverageData& mode, int* merged, int* groups,
                                double* meanDistance, double* maxDistance)
{
    int width = ref.Width();
    if (width <= 0 || data.Width() <= 0) return;
    // Checked first, so that data stays whole when it lacks columns.
    if (data.Width() < width) Fail(kIndexError, __LINE__, "fewer data colours than references");
    if (merged) *merged = 0;
    if (groups) *groups = 0;
    if (meanDistance) *meanDistance = 0.0;
    if (maxDistance) *maxDistance = 0.0;
    bool counting = merged || groups || meanDistance || maxDistance;
    bool distances = meanDistance || maxDistance;
    long pairs = 0;
    std::vector<bool> done(static_cast<size_t>(width), false);
    // Large sets list each block's later repeats on the cores first (a group takes every
    // later repeat of its first column, merged before or not).
    const bool blocks = width >= kParallelRepeatColumns;
    std::vector<std::vector<int>> later(blocks ? static_cast<size_t>(kRepeatBlock) : 0);
    const RepeatIndex index(blocks ? ref : KvMatrix(), tol);
    int blockFirst = 0;
    for (int i = 0; i + 1 < width; ++i)
    {
        if (blocks && (i == 0 || i - blockFirst == kRepeatBlock))
        {
            blockFirst = i;
            ListLaterRepeats(ref, index, tol, i, std::min(i + kRepeatBlock, width - 1), done,
                             later);
        }
        if (done[i]) continue;
        std::vector<int> group{i};
        if (blocks)
        {
            const std::vector<int>& repeats = later[static_cast<size_t>(i - blockFirst)];
            group.insert(group.end(), repeats.begin(), repeats.end());
        }
        else
            for (int c = i + 1; c < width; ++c)
            {
                bool same = true;
                for (int r = 0; r < ref.Height() && same; ++r)
                    same = std::fabs(ref.Value(r, c) - ref.Value(r, i)) <= tol;
                if (same) group.push_back(c);
            }
        int n = static_cast<int>(group.size());
        if (n < 2) continue;
        KvArray<KvVector> columns(n);
        for (int k = 0; k < n; ++k)
            columns[k] = data.GetColVector(group[k]);
        KvVector average = mode.VectorAverage(columns);
        for (int k = 0; k < n; ++k)
        {
            data.SetColVector(group[k], average);
            done[group[k]] = true;
        }
        if (counting)
        {
            if (groups) *groups += 1;
            if (merged) *merged += n;
        }
        if (distances)
        {
            pairs += static_cast<long>(n) * (n - 1) / 2;
            for (int p = 0; p < n; ++p)
                for (int q = p + 1; q < n; ++q)
                {
                    double d = columns[p].Distance(columns[q]);
                    if (meanDistance) *meanDistance += d;
                    if (maxDistance && d > *maxDistance) *maxDistance = d;
                }
        }
    }
    // Without any pair the mean stays 0 rather than becoming 0/0.
    if (meanDistance && pairs > 0) *meanDistance /= static_cast<double>(pairs);
}

// --- curves ------------------------------------------------------------------

KvVector AdjustMaximum(const KvVector& curve, double target)
{
    KvVector r(curve);
    int n = r.GetDim();
    if (n <= 0) return r;
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (r.Value(i) > r.Value(k)) k = i;
    double delta = target - r.Value(k);
    if (delta == 0.0) return r;
    for (int i = 0; i < k; ++i)
        r[i] += i * delta / k;
    r[k] += delta;
    for (int i = k + 1; i < n; ++i)
        r[i] += (n - 1 - i) * delta / (n - 1 - k);
    return r;
}

void GetGradient5Limits(double& lo, double& hi, bool start, double x0, double x1, double x2,
                        double x3, double s)
{
    double g = std::sqrt((2.0 * s) * (2.0 * s) + (x2 - x1) * (x2 - x1));
    double lower = (x1 + x2 - g) / 2.0;
    double upper = (x1 + x2 + g) / 2.0;
    if (start)
    {
        lo = lower;
        hi = upper;
    }
    else
    {
        if (lower > lo) lo = lower;
        if (upper < hi) hi = upper;
    }
    if (x1 != x0)
    {
        double m = x1 - s * s / (x1 - x0);
        if (x1 > x0 && m > lo) lo = m;
        if (x1 < x0 && m < hi) hi = m;
    }
    if (x3 != x2)
    {
        double m = x2 + s * s / (x3 - x2);
        if (x3 > x2 && m < hi) hi = m;
        if (x3 < x2 && m > lo) lo = m;
    }
}

void AdjustGradient5Limits(KvVector& lo, KvVector& hi, const KvVector& x0, const KvVector& x1,
                           const KvVector& x2, const KvVector& x3, const KvVector& s)
{
    bool start = lo.GetDim() == 0 || hi.GetDim() == 0;
    if (start)
    {
        lo = x1;
        hi = x1;
    }
    for (int i = 0; i < x1.GetDim(); ++i)
        GetGradient5Limits(lo[i], hi[i], start, x0[i], x1[i], x2[i], x3[i], s[i]);
}

double SmoothGradient5(double x0, double x1, double x2, double x3, double x4)
{
    const double predictions[5] = {(x1 + x3) / 2, (x0 + 2 * x3) / 3, 2 * x1 - x0, (2 * x1 + x4) / 3,
                                   2 * x3 - x4};
    const double lo = *std::min_element(predictions, predictions + 5);
    const double hi = *std::max_element(predictions, predictions + 5);
    if (x2 < lo) return lo;
    if (x2 > hi) return hi;
    return x2;
}

KvVector SmoothGradient(const KvVector& curve)
{
    KvVector r(curve);
    r.Clone();
    const int n = r.GetDim();
    if (n < 1) return r;

    // The constant ends are left alone: j is the first index whose value differs from
    // the next one, i the last index whose value differs from the previous one.
    int j = n - 1;
    for (int k = 0; k + 1 < n; ++k)
        if (r.Value(k) != r.Value(k + 1))
        {
            j = k;
            break;
        }
    int i = 0;
    for (int k = n - 1; k > 0; --k)
        if (r.Value(k) != r.Value(k - 1))
        {
            i = k;
            break;
        }

    int changes = 0;
    for (int k = 1; k + 1 < n; ++k)
        if ((r.Value(k + 1) > r.Value(k)) != (r.Value(k) > r.Value(k - 1))) ++changes;
    const int b = n < 3 ? 1 : 1 + changes;

    for (int w = b; w >= 1; --w)
    {
        if (i < j + 2 * w) continue;
        KvVector p(r);
        p.Clone();
        for (int g = j + w; g <= i - w; ++g)
        {
            const double x1 = r.Value(g - w);
            const double x3 = r.Value(g + w);
            const double x0 = g - 2 * w < 0 ? x1 : r.Value(g - 2 * w);
            const double x4 = g + 2 * w >= n ? x3 : r.Value(g + 2 * w);
            p.Value(g) = SmoothGradient5(x0, x1, r.Value(g), x3, x4);
        }
        r = p;
    }
    return r;
}

KvMatrix SmoothGradientMatrix(const KvMatrix& m)
{
    KvMatrix r(m);
    if (m.Width() < 3 || m.Height() < 1) return r;
    r.Clone();
    for (int row = 0; row < m.Height(); ++row)
        r.SetRowVector(row, SmoothGradient(m.GetRowVector(row)));
    return r;
}

// --- grid points -------------------------------------------------------------

KvVector KvGetGridVector(long flat, long channels, long points)
{
    if (channels <= 0) return KvVector();
    // No grid points would divide by 0; a negative index has no grid point.
    if (points <= 0) Fail(kArgErr, __LINE__, "grid vector without grid points");
    if (flat < 0) Fail(kArgErr, __LINE__, "negative grid index");
    if (channels > INT_MAX) Fail(kArgErr, __LINE__, "grid vector of too many channels");
    KvVector v(static_cast<int>(channels));
    for (long i = 0; i < channels; ++i)
    {
        v[static_cast<int>(channels - 1 - i)] =
            static_cast<double>(flat % points) / static_cast<double>(points - 1);
        flat /= points;
    }
    return v;
}

KvVector KvCalcGridVector(int flat, const KvArray<int>& points)
{
    return KvIndexToGridVector(points, KvCalcGridIndexVector(flat, points));
}

KvVector KvIndexToGridVector(const KvArray<int>& points, const KvArray<int>& index)
{
    KvVector v(points.GetCount());
    for (int k = 0; k < points.GetCount(); ++k)
        v[k] = static_cast<double>(index[k]) / static_cast<double>(points[k] - 1);
    return v;
}
