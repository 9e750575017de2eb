// Scattered-data interpolation over many samples works on a few support points per
// input. A point finder chooses them for one target: the nearest sample in every orthant
// around it (sector finder), mutually non-shadowing neighbours (hull finder), the n
// nearest samples (optionally with a black-weighted distance) or the samples sharing
// the target's borders. A point-set transform joins a finder with a point interpolation:
// per input the finder chooses, the interpolation is loaded with the chosen samples and
// interpolates.
//
// What a search chooses is per-thread state (KvPerThread): inside a parallel loop every
// thread searches and reads its own choice, so a point-set transform whose finder and
// interpolation answer IsThreadSafe() runs on several threads at once.
#pragma once

#include <vector>

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvPerThread.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

// Base of the finders: the sample sets (one column per sample, source and destination
// in the same order) and the column indices chosen by the last search (of the calling
// thread in a parallel loop). A target whose dimension differs from the source channels
// is error 23 (the border finder: error 7 when it is shorter). An empty source set gives
// no ids.
class KvFindInterpolationPoints : public KvObject
{
public:
    KvFindInterpolationPoints();
    ~KvFindInterpolationPoints() override;

    virtual void SetSrcPointSet(const KvMatrix& m) { fSrc = m; }
    virtual void SetDstPointSet(const KvMatrix& m) { fDst = m; }
    virtual void FindInterpolationPoints(const KvVector& target) = 0;
    virtual KvArray<int> GetPointIDs() const { return fIds.Get(); }
    // The chosen columns of the source or destination set, in id order, with the set's
    // height and type.
    virtual KvMatrix GetSrcPoints();
    virtual KvMatrix GetDstPoints();
    // True when searches may run on several threads at once (the sample sets are only
    // read, the choice is per thread). Each class answers for itself; the base: false.
    virtual bool IsThreadSafe() const { return false; }

protected:
    KvMatrix fSrc;
    KvMatrix fDst;
    KvPerThread<KvArray<int>> fIds;
};

// The nearest sample (by the sum of absolute channel differences) in each of the 2^m
// orthants around the target; a channel within the tolerance of the target counts for
// both sides. A sample within the tolerance of the target is chosen alone. At most 20
// source channels (else error 3).
class KvFindNextSectorPoints : public KvFindInterpolationPoints
{
public:
    explicit KvFindNextSectorPoints(double tolerance);
    ~KvFindNextSectorPoints() override;

    void FindInterpolationPoints(const KvVector& target) override;
    // The search over the given columns (all when null), in the order given.
    virtual void FindSectorPoints(const KvVector& target, const KvArray<int>* candidates);

    // Per sector the winning sample (-1: none) and its distance, after the last search.
    const KvArray<int>& GetSectorIDs() const { return fSectorIds.Get(); }
    const KvArray<double>& GetSectorDistances() const { return fSectorDistances.Get(); }
    bool IsThreadSafe() const override;

protected:
    double fTolerance;
    KvPerThread<KvArray<int>> fSectorIds;
    KvPerThread<KvArray<double>> fSectorDistances;
};

// Samples that no nearer chosen sample shadows: a sample lying beyond the plane through
// a chosen one, perpendicular to that one's direction from the target, is dropped. At
// most 100 samples are kept; a sample within the tolerance (squared distance) of the
// target is chosen alone.
class KvFindConvexHullPoints : public KvFindInterpolationPoints
{
public:
    explicit KvFindConvexHullPoints(double tolerance);
    ~KvFindConvexHullPoints() override;

    void FindInterpolationPoints(const KvVector& target) override;
    bool IsThreadSafe() const override;

private:
    double fTolerance;
    KvPerThread<std::vector<double>, true> fOffsets; // the candidates' offsets from the target
};

// The n nearest samples by Distance, listed in the slots they were placed in (not
// sorted). Samples nearer than the minimum or farther than the maximum distance are
// skipped; a bound of 0 or less is not applied.
class KvFindNearestPoints : public KvFindInterpolationPoints
{
public:
    KvFindNearestPoints(int n, double minDistance, double maxDistance);
    ~KvFindNearestPoints() override;

    void FindInterpolationPoints(const KvVector& target) override;
    // Euclidean distance.
    virtual double Distance(const KvVector& a, const KvVector& b);
    bool IsThreadSafe() const override;

private:
    int fCount;
    double fMinDistance;
    double fMaxDistance;
};

// Nearest samples by a distance that plays down the other channels under black: with
// more than 3 channels every channel but the fourth (black, in percent) is scaled by
// 1 - 0.008 min(black of a, black of b).
class KvFindNearestPointsWeightBlack : public KvFindNearestPoints
{
public:
    KvFindNearestPointsWeightBlack(int n, double minDistance, double maxDistance);
    ~KvFindNearestPointsWeightBlack() override;

    double Distance(const KvVector& a, const KvVector& b) override;
    bool IsThreadSafe() const override;
};

// Every sample that lies on each border (lower or upper bound, within 1e-6) the target
// lies on; a target inside all bounds keeps every sample.
class KvFindBorderPoints : public KvFindInterpolationPoints
{
public:
    KvFindBorderPoints(const KvVector& lower, const KvVector& upper);
    ~KvFindBorderPoints() override;

    void FindInterpolationPoints(const KvVector& target) override;
    bool CheckBorder(const KvVector& target, const KvVector& sample) const;
    bool IsThreadSafe() const override;

private:
    KvVector fLower;
    KvVector fUpper;
};

// The sector search; when a sector stays empty, the hull finder's samples not chosen yet
// are added. Both searches use the same tolerance.
class KvAutoFindPoints : public KvFindNextSectorPoints
{
public:
    explicit KvAutoFindPoints(double tolerance);
    ~KvAutoFindPoints() override;

    void SetSrcPointSet(const KvMatrix& m) override;
    void SetDstPointSet(const KvMatrix& m) override;
    void FindInterpolationPoints(const KvVector& target) override;
    bool IsThreadSafe() const override;

private:
    KvFindConvexHullPoints fHull;
};

// A transform interpolating scattered samples: per input the finder chooses samples and
// the point interpolation, loaded with them, interpolates. Both parts are required
// (error 3). Adopt false: both get a reference of this object; true: the caller's
// references are taken over. It runs on several threads at once when both parts say
// they may (IsThreadSafe).
class KvInterpolationPointSet : public KvTrafo
{
public:
    KvInterpolationPointSet(KvPointInterpolation* interpolation, KvFindInterpolationPoints* finder,
                            bool adopt);
    ~KvInterpolationPointSet() override;

    // The finder's source and destination sample sets.
    virtual void Init(const KvMatrix& src, const KvMatrix& dst);
    virtual void SetSrcPoints(const KvMatrix& m);
    virtual void SetDstPoints(const KvMatrix& m);

    KvPointInterpolation* GetInterpolation() const { return fInterpolation.Get(); }
    KvFindInterpolationPoints* GetFinder() const { return fFinder.Get(); }

    // Channels and types of the sample sets.
    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // An input value that is not a finite number: error 3.
    KvVector Transform(const KvVector& x) override;
    bool IsThreadSafe() const override;

protected:
    // Finds the support points of x and loads them into the interpolation.
    void LoadSupportPoints(const KvVector& x);

    KvSmartPtr<KvPointInterpolation> fInterpolation;
    KvSmartPtr<KvFindInterpolationPoints> fFinder;
};

// The point set over a functional model: the output is func(x) plus the residuals of the
// model at the chosen samples, interpolated. The model is taken with the adopt flag.
class KvCombinedInterpolationPointSet : public KvInterpolationPointSet
{
public:
    KvCombinedInterpolationPointSet(KvPointInterpolation* interpolation,
                                    KvFindInterpolationPoints* finder, KvTrafo* func, bool adopt);
    ~KvCombinedInterpolationPointSet() override;

    KvVector Transform(const KvVector& x) override;
    // When the finder, the interpolation and the model may run on several threads.
    bool IsThreadSafe() const override;

private:
    KvCombinedInterpolation fCombined;
};
