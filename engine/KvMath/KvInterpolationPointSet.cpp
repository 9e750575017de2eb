/*
 * Interpolates between scattered samples: for one target a finder picks columns of the source set,
 * and the matching source and destination columns are loaded into an interpolation that computes
 * the output. A search leaves only column indices in fIds, replacing those of the search before,
 * and GetSrcPoints and GetDstPoints cut the columns out afterwards, so they have to follow the
 * search on the same thread. The finders differ in their rule: nearest sample per sector, samples
 * not hidden behind others, the k nearest, samples sharing the target's border, or sectors
 * completed by the hull search. The point sets repeat search and loading for each transform, then
 * evaluate either the interpolation alone or its combination with a further transform.
 */
#include "KvMath/KvInterpolationPointSet.h"

#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "KvCore/KvError.h"

namespace
{
// Most source channels of the sector search (2^20 sectors).
const int kMaxSectorChannels = 20;
// Most candidates the hull search holds.
const int kMaxHullPoints = 100;

// The searches that call this read the target through a raw pointer for as many values as the
// samples have rows, so a shorter target would be read past its end. An empty sample set passes
// with any target, as no coordinate is read then. The caller hands in its own line so that the
// error points there.
void CheckTarget(const KvMatrix& src, const KvVector& target, int line)
{
    if (src.Width() > 0 && target.GetDim() != src.Height())
        throw KvError(23, "target of another dimension than the samples", __FILE__, line);
}

// Column j of the result is sample ids[j], so two sets cut with the same ids stay paired column by
// column. Height and type come from the set and do not depend on which samples were chosen.
KvMatrix ChosenColumns(const KvMatrix& set, const KvArray<int>& ids)
{
    int k = ids.GetCount();
    KvMatrix r(set.Height(), k, set.GetType());
    for (int j = 0; j < k; ++j)
        r.SetColVector(j, set.GetColVector(ids[j]));
    return r;
}

// A value that is not a finite number has no nearest samples; it is refused with error 3
// rather than answered with NaN.
void RequireFinite(const KvVector& x, const char* message, int line)
{
    // With NaN every distance comparison is false: the sector search would leave all sectors
    // empty, and the nearest search without distance limits would simply keep the first k samples.
    for (int i = 0; i < x.GetDim(); ++i)
        if (!std::isfinite(x.Value(i))) throw KvError(3, message, __FILE__, line);
}
} // namespace

// ---------------------------------------------------------------------------------------
// KvFindInterpolationPoints

KvFindInterpolationPoints::KvFindInterpolationPoints() = default;
KvFindInterpolationPoints::~KvFindInterpolationPoints() = default;

KvMatrix KvFindInterpolationPoints::GetSrcPoints()
{
    return ChosenColumns(fSrc, fIds.Get());
}

// The indices come from a search over the source samples, so the destination set needs a column
// for each source column, in the same order.
KvMatrix KvFindInterpolationPoints::GetDstPoints()
{
    return ChosenColumns(fDst, fIds.Get());
}

// ---------------------------------------------------------------------------------------
// KvFindNextSectorPoints

KvFindNextSectorPoints::KvFindNextSectorPoints(double tolerance) : fTolerance(tolerance) {}
KvFindNextSectorPoints::~KvFindNextSectorPoints() = default;

void KvFindNextSectorPoints::FindInterpolationPoints(const KvVector& target)
{
    FindSectorPoints(target, nullptr);
}

// Divides the space around the target into 2^m sectors by the sign of each channel's offset and
// keeps the sample with the smallest distance in each. Bit j of a sector number is set when the
// sample lies below the target in channel j. With target (5,5) the sample (3,9) has offsets
// (-2,4), so it competes for sector 1 with distance 6. Without a candidate list all samples take
// part.
void KvFindNextSectorPoints::FindSectorPoints(const KvVector& target,
                                              const KvArray<int>* candidates)
{
    int m = fSrc.Height();
    // Checked before the shift and the allocations below, whose size doubles with each channel.
    if (m > kMaxSectorChannels)
        throw KvError(3, "sector search over more than 20 channels", __FILE__, __LINE__);
    CheckTarget(fSrc, target, __LINE__);
    int sectors = 1 << m;
    KvArray<int>& sectorIds = fSectorIds.Get();
    KvArray<double>& sectorDistances = fSectorDistances.Get();
    KvArray<int>& chosen = fIds.Get();
    // The -1 of an empty sector outlives the search: KvAutoFindPoints looks for it to decide
    // whether the hull search is needed.
    sectorIds = KvArray<int>(sectors, -1);
    sectorDistances = KvArray<double>(sectors, DBL_MAX);
    chosen = KvArray<int>();
    // Taken only after the assignments above, which may replace the storage. Even without channels
    // there is one sector, so element 0 exists.
    int* ids = &sectorIds[0];
    double* dists = &sectorDistances[0];
    const double* t = target.Buffer();
    int count = candidates != nullptr ? candidates->GetCount() : fSrc.Width();
    int all = sectors - 1;
    for (int c = 0; c < count; ++c)
    {
        int i = candidates != nullptr ? (*candidates)[c] : c;
        if (i < 0 || i >= fSrc.Width())
            throw KvError(7, "candidate outside the samples", __FILE__, __LINE__);
        // The sum of absolute offsets, not the Euclidean length. The same tolerance is applied to
        // this sum for a hit and to single channels for the side.
        double dist = 0.0;
        for (int j = 0; j < m; ++j)
            dist += std::fabs(fSrc.Value(j, i) - t[j]);
        // A hit ends the search and discards what earlier samples won. It is entered in every
        // sector, so that none looks empty afterwards, but is chosen only once.
        if (dist < fTolerance)
        {
            for (int s = 0; s < sectors; ++s)
            {
                ids[s] = i;
                dists[s] = dist;
            }
            chosen = KvArray<int>(1, i);
            return;
        }
        // A channel is decided when its offset is clear of the tolerance. With tolerance 0.01 and
        // offsets (-2, 0.001) both masks become 1, so the sample competes for sectors 1 and 3,
        // which differ only in the undecided channel. With tolerance 0 every channel is decided
        // and an equal value counts as above.
        int below = 0, decided = 0;
        for (int j = 0; j < m; ++j)
        {
            double d = fSrc.Value(j, i) - t[j];
            if (d < -fTolerance)
            {
                below |= 1 << j;
                decided |= 1 << j;
            }
            else if (d >= fTolerance)
                decided |= 1 << j;
        }
        // With all sides known there is exactly one sector to compare, which spares the scan over
        // all 2^m of them.
        if (decided == all)
        {
            // The comparison is strict, so of equally distant samples the first one stays.
            if (dist < dists[below])
            {
                ids[below] = i;
                dists[below] = dist;
            }
            continue;
        }
        // Undecided channels: the sample competes on both sides of each.
        for (int s = 0; s < sectors; ++s)
            if (((s ^ below) & decided) == 0 && dist < dists[s])
            {
                ids[s] = i;
                dists[s] = dist;
            }
    }
    // One sample can hold several sectors, hence the duplicate test. The result is ordered by the
    // lowest sector each sample holds and has at most 2^m entries.
    for (int s = 0; s < sectors; ++s)
        if (ids[s] != -1 && chosen.Find(ids[s]) < 0) chosen.AddBack(ids[s]);
}

// ---------------------------------------------------------------------------------------
// KvFindConvexHullPoints

KvFindConvexHullPoints::KvFindConvexHullPoints(double tolerance) : fTolerance(tolerance) {}
KvFindConvexHullPoints::~KvFindConvexHullPoints() = default;

// Works on offsets from the target. A sample p is hidden by candidate c when c·p exceeds |c|²,
// meaning p lies beyond the plane through c at right angles to its offset. In one channel with the
// target at 0, candidate 1 hides a sample at 3 (3 > 1), a sample at 1 removes candidate 3 (3 > 1),
// and a sample at -2 coexists with either. What remains are the samples facing the target
// directly.
void KvFindConvexHullPoints::FindInterpolationPoints(const KvVector& target)
{
    CheckTarget(fSrc, target, __LINE__);
    int m = fSrc.Height();
    int n = fSrc.Width();
    std::vector<double>& offsets = fOffsets.Get();
    // One row more than the candidates need: the last holds the offsets of the sample under test.
    // Counting zero channels as one keeps the vector non-empty, so the address taken below is that
    // of an existing element.
    offsets.resize(static_cast<size_t>(kMaxHullPoints + 1) * (m > 0 ? m : 1));
    int ids[kMaxHullPoints];
    double sqr[kMaxHullPoints];
    int held = 0;
    const double* t = target.Buffer();
    double* p = &offsets[static_cast<size_t>(kMaxHullPoints) * m]; // scratch row
    for (int i = 0; i < n; ++i)
    {
        double d = 0.0;
        for (int j = 0; j < m; ++j)
        {
            p[j] = fSrc.Value(j, i) - t[j];
            d += p[j] * p[j];
        }
        // The tolerance is compared with the squared distance here, so 0.01 accepts samples closer
        // than 0.1. A hit replaces all candidates and ends the search.
        if (d < fTolerance)
        {
            ids[0] = i;
            held = 1;
            break;
        }
        bool rejected = false;
        int k = 0;
        // The index advances only when candidate and sample tolerate each other. After a removal
        // the same slot is tested again, because it now holds a different candidate.
        while (k < held)
        {
            const double* c = &offsets[static_cast<size_t>(k) * m];
            double dot = 0.0;
            for (int j = 0; j < m; ++j)
                dot += c[j] * p[j];
            if (dot > sqr[k] + fTolerance)
            {
                rejected = true; // behind candidate k
                break;
            }
            if (dot > d + fTolerance)
            {
                // Candidate k lies behind the sample: the last one takes its place and is
                // compared next.
                --held;
                if (k != held)
                {
                    ids[k] = ids[held];
                    sqr[k] = sqr[held];
                    for (int j = 0; j < m; ++j)
                        offsets[static_cast<size_t>(k) * m + j] =
                            offsets[static_cast<size_t>(held) * m + j];
                }
                continue;
            }
            ++k;
        }
        // When the list is full, a sample gets in only if it has just removed a candidate. Beyond
        // that limit the result depends on the order of the samples.
        if (rejected || held >= kMaxHullPoints) continue;
        ids[held] = i;
        sqr[held] = d;
        for (int j = 0; j < m; ++j)
            offsets[static_cast<size_t>(held) * m + j] = p[j];
        ++held;
    }
    fIds.Get() = KvArray<int>(ids, held);
}

// ---------------------------------------------------------------------------------------
// KvFindNearestPoints, KvFindNearestPointsWeightBlack

KvFindNearestPoints::KvFindNearestPoints(int n, double minDistance, double maxDistance)
    : fCount(n), fMinDistance(minDistance), fMaxDistance(maxDistance)
{
}

KvFindNearestPoints::~KvFindNearestPoints() = default;

double KvFindNearestPoints::Distance(const KvVector& a, const KvVector& b)
{
    return (a - b).Length();
}

// Keeps the k nearest samples in one pass, with the largest held distance in worst as the
// threshold for entry. The result is in slot order, not sorted by distance, and is shorter than k
// when the distance limits exclude too many samples.
void KvFindNearestPoints::FindInterpolationPoints(const KvVector& target)
{
    int n = fSrc.Width();
    // More neighbours than samples, or a negative count, are cut to what can be delivered.
    int k = fCount < n ? fCount : n;
    if (k < 0) k = 0;
    KvArray<int>& chosen = fIds.Get();
    chosen = KvArray<int>();
    std::vector<double> dist;
    dist.reserve(static_cast<size_t>(k));
    double worst = 0.0;
    for (int j = 0; j < n; ++j)
    {
        double d = Distance(target, fSrc.GetColVector(j));
        // A limit of 0 or less is switched off. Samples exactly at a limit are kept.
        if (fMinDistance > 0.0 && d < fMinDistance) continue;
        if (fMaxDistance > 0.0 && d > fMaxDistance) continue;
        int held = chosen.GetCount();
        if (held < k)
        {
            chosen.AddBack(j);
            dist.push_back(d);
            if (held == 0 || d > worst) worst = d;
            continue;
        }
        // This also covers k = 0: worst is then still 0 and no distance lies below it, so the
        // empty list is never indexed.
        if (!(d < worst)) continue;
        // The farthest held sample gives way and the threshold is determined anew. With k = 2 and
        // held distances 4 and 7, a sample at 5 replaces the 7 and worst drops to 5.
        int slot = 0;
        for (int s = 1; s < held; ++s)
            if (dist[s] > dist[slot]) slot = s;
        chosen[slot] = j;
        dist[slot] = d;
        worst = dist[0];
        for (int s = 1; s < held; ++s)
            if (dist[s] > worst) worst = dist[s];
    }
}

KvFindNearestPointsWeightBlack::KvFindNearestPointsWeightBlack(int n, double minDistance,
                                                               double maxDistance)
    : KvFindNearestPoints(n, minDistance, maxDistance)
{
}

KvFindNearestPointsWeightBlack::~KvFindNearestPointsWeightBlack() = default;

// Shrinks the differences of all channels but the fourth by a factor taken from the smaller of the
// two fourth values, which keeps the distance symmetric in a and b. If that value is 50 the factor
// is 0.6 and a difference of 10 counts as 6; the fourth channel's own difference keeps its full
// weight. Points with three or fewer channels use the plain distance.
double KvFindNearestPointsWeightBlack::Distance(const KvVector& a, const KvVector& b)
{
    if (a.GetDim() <= 3 || b.GetDim() <= 3) return KvFindNearestPoints::Distance(a, b);
    KvVector d = a - b; // error 23 for different dimensions
    double ka = a.Value(3), kb = b.Value(3);
    double f = 1.0 - 0.008 * (ka < kb ? ka : kb);
    for (int j = 0; j < d.GetDim(); ++j)
        if (j != 3) d.Value(j) *= f;
    return d.Length();
}

// ---------------------------------------------------------------------------------------
// KvFindBorderPoints

KvFindBorderPoints::KvFindBorderPoints(const KvVector& lower, const KvVector& upper)
    : fLower(lower), fUpper(upper)
{
}

KvFindBorderPoints::~KvFindBorderPoints() = default;

// A target on or beyond a limit in some channel accepts only samples that are on or beyond the
// same limit there; a target between the limits does not restrict that channel. With limits 0 and
// 100, target 0 accepts a sample at 0 and refuses one at 10, while target 50 accepts both. The
// target and both limits need a value for each channel of the sample.
bool KvFindBorderPoints::CheckBorder(const KvVector& target, const KvVector& sample) const
{
    // Values that miss a limit only by rounding still count as lying on it.
    const double eps = 1e-6;
    for (int j = 0; j < sample.GetDim(); ++j)
    {
        double t = target[j], s = sample.Value(j), lo = fLower[j], hi = fUpper[j];
        if (t < lo + eps && s > lo + eps) return false;
        if (t > hi - eps && s < hi - eps) return false;
    }
    return true;
}

// Filters without ranking: a target away from all limits selects the whole sample set, and one on
// a border that no sample shares selects nothing.
void KvFindBorderPoints::FindInterpolationPoints(const KvVector& target)
{
    KvArray<int>& chosen = fIds.Get();
    chosen = KvArray<int>();
    for (int i = 0; i < fSrc.Width(); ++i)
        if (CheckBorder(target, fSrc.GetColVector(i))) chosen.AddBack(i);
}

// ---------------------------------------------------------------------------------------
// KvAutoFindPoints

KvAutoFindPoints::KvAutoFindPoints(double tolerance)
    : KvFindNextSectorPoints(tolerance), fHull(tolerance)
{
}

KvAutoFindPoints::~KvAutoFindPoints() = default;

// Both searches need the same samples, because the indices found by the hull search are merged
// into the sector result and must mean the same columns.
void KvAutoFindPoints::SetSrcPointSet(const KvMatrix& m)
{
    KvFindNextSectorPoints::SetSrcPointSet(m);
    fHull.SetSrcPointSet(m);
}

void KvAutoFindPoints::SetDstPointSet(const KvMatrix& m)
{
    KvFindNextSectorPoints::SetDstPointSet(m);
    fHull.SetDstPointSet(m);
}

void KvAutoFindPoints::FindInterpolationPoints(const KvVector& target)
{
    FindSectorPoints(target, nullptr);
    // With every sector occupied the target is surrounded by samples and the sector result stands
    // alone. An exact hit also ends here, since it fills all sectors.
    if (fSectorIds.Get().Find(-1) < 0) return;
    fHull.FindInterpolationPoints(target);
    KvArray<int> hull = fHull.GetPointIDs();
    KvArray<int>& chosen = fIds.Get();
    // The sector samples stay in front, and hull samples already among them are not repeated, so
    // no column is handed to the interpolation twice.
    for (int i = 0; i < hull.GetCount(); ++i)
        if (chosen.Find(hull[i]) < 0) chosen.AddBack(hull[i]);
}

// Each finder reads its sample sets and tolerances only; what it chooses is per thread.
bool KvFindNextSectorPoints::IsThreadSafe() const
{
    // Compares the exact type, so a derived finder such as KvAutoFindPoints does not inherit the
    // answer and has to give its own.
    return typeid(*this) == typeid(KvFindNextSectorPoints);
}

bool KvFindConvexHullPoints::IsThreadSafe() const
{
    return typeid(*this) == typeid(KvFindConvexHullPoints);
}

bool KvFindNearestPoints::IsThreadSafe() const
{
    return typeid(*this) == typeid(KvFindNearestPoints);
}

bool KvFindNearestPointsWeightBlack::IsThreadSafe() const
{
    return typeid(*this) == typeid(KvFindNearestPointsWeightBlack);
}

bool KvFindBorderPoints::IsThreadSafe() const
{
    return typeid(*this) == typeid(KvFindBorderPoints);
}

bool KvAutoFindPoints::IsThreadSafe() const
{
    // The embedded hull finder is asked as well, because a search may run it and it keeps its own
    // choice.
    return typeid(*this) == typeid(KvAutoFindPoints) && fHull.IsThreadSafe();
}

// ---------------------------------------------------------------------------------------
// KvInterpolationPointSet

KvInterpolationPointSet::KvInterpolationPointSet(KvPointInterpolation* interpolation,
                                                 KvFindInterpolationPoints* finder, bool adopt)
    : fInterpolation(interpolation, adopt), fFinder(finder, adopt)
{
    // The smart pointers hold what was given, so a refused part is released with them.
    if (interpolation == nullptr || finder == nullptr)
        throw KvError(3, "point set without interpolation or finder", __FILE__, __LINE__);
}

KvInterpolationPointSet::~KvInterpolationPointSet() = default;

// Column i of src and column i of dst form one sample pair.
void KvInterpolationPointSet::Init(const KvMatrix& src, const KvMatrix& dst)
{
    fFinder->SetSrcPointSet(src);
    fFinder->SetDstPointSet(dst);
}

void KvInterpolationPointSet::SetSrcPoints(const KvMatrix& m)
{
    fFinder->SetSrcPointSet(m);
}

void KvInterpolationPointSet::SetDstPoints(const KvMatrix& m)
{
    fFinder->SetDstPointSet(m);
}

// The dimension is read from the matrix of chosen columns, which is built anew for each query. The
// destination and type queries below work the same way.
int KvInterpolationPointSet::GetSrcDim() const
{
    return fFinder->GetSrcPoints().Height();
}

int KvInterpolationPointSet::GetDstDim(int) const
{
    return fFinder->GetDstPoints().Height();
}

unsigned long KvInterpolationPointSet::GetSrcType() const
{
    return fFinder->GetSrcPoints().GetType();
}

unsigned long KvInterpolationPointSet::GetDstType(unsigned long) const
{
    return fFinder->GetDstPoints().GetType();
}

// The order matters: the check comes first because the searches give meaningless choices for NaN,
// and the columns can be cut out only after the search. The interpolation then holds the points of
// this x until the next call, so the evaluation has to follow directly.
void KvInterpolationPointSet::LoadSupportPoints(const KvVector& x)
{
    RequireFinite(x, "point interpolation of a value that is not a finite number", __LINE__);
    fFinder->FindInterpolationPoints(x);
    fInterpolation->Init(fFinder->GetSrcPoints(), fFinder->GetDstPoints());
}

KvVector KvInterpolationPointSet::Transform(const KvVector& x)
{
    LoadSupportPoints(x);
    return fInterpolation->Transform(x);
}

bool KvInterpolationPointSet::IsThreadSafe() const
{
    // A transform changes the state of both parts, so each has to confirm that it can be used from
    // several threads.
    return IsExactly<KvInterpolationPointSet>() && fInterpolation->IsThreadSafe() &&
           fFinder->IsThreadSafe();
}

// ---------------------------------------------------------------------------------------
// KvCombinedInterpolationPointSet

namespace
{
// Releases an adopted model when the point set is refused, before the base throws.
KvPointInterpolation* CheckedInterpolation(KvPointInterpolation* interpolation,
                                           KvFindInterpolationPoints* finder, KvTrafo* func,
                                           bool adopt)
{
    // The base constructor throws for a missing part before the derived constructor's body can
    // hand func to fCombined, so an adopted func would have no owner. The interpolation and the
    // finder need no such care, as the base's smart pointers hold them by then.
    if ((interpolation == nullptr || finder == nullptr) && adopt && func != nullptr) func->Delete();
    return interpolation;
}
} // namespace

// The base takes the interpolation according to adopt, and fCombined refers to the same object
// without adopting it, which avoids a second release.
KvCombinedInterpolationPointSet::KvCombinedInterpolationPointSet(
    KvPointInterpolation* interpolation, KvFindInterpolationPoints* finder, KvTrafo* func,
    bool adopt)
    : KvInterpolationPointSet(CheckedInterpolation(interpolation, finder, func, adopt), finder,
                              adopt),
      fCombined(interpolation, nullptr, false)
{
    // Passed separately because func, unlike the interpolation, has no owner yet and follows the
    // caller's adopt flag.
    fCombined.SetFuncTrafo(func, adopt);
}

KvCombinedInterpolationPointSet::~KvCombinedInterpolationPointSet() = default;

// Loading the points into fInterpolation also supplies fCombined, which works on the same object,
// so it must come first.
KvVector KvCombinedInterpolationPointSet::Transform(const KvVector& x)
{
    LoadSupportPoints(x);
    return fCombined.Transform(x);
}

bool KvCombinedInterpolationPointSet::IsThreadSafe() const
{
    return IsExactly<KvCombinedInterpolationPointSet>() && fInterpolation->IsThreadSafe() &&
           fFinder->IsThreadSafe() && fCombined.IsThreadSafe();
}
