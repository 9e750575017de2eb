// Probing a device transform from outside: which source channels act as the process
// primaries, and pattern searches for device values along a path or across a patch of
// device values whose colour meets a target.
#pragma once

#include "KvColor/KvColorDifference.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMinimize.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

class KvDoubleToVectorFunc;

// The source channels of a device-to-colour transform that act as cyan, magenta, yellow
// and black (-1 where none does), judged by GetPrimaries from the 'Lab ' colour of each
// channel's solid. A null transform or one without source channels gives -1 four times.
void GetTrafoToPrimaries(KvTrafo* trafo, int& cyan, int& magenta, int& yellow, int& black);
// The same judged by GetInkPrimaries: the first four channels where their solids show the
// four inks in order.
void GetTrafoToInks(KvTrafo* trafo, int& cyan, int& magenta, int& yellow, int& black);

// 0, 1 or 2: which of the first three source channels lies opposite colour's hue
// (GetContraryPrimary on the 'Lab ' colours of the three solids). A null transform, or
// one with fewer than three source channels, is error 3.
int GetTrafoToContraryPrimary(KvTrafo* trafo, const KvVector& colour);

// Error function for the balance search along a path of device values: the balance of a
// colour between end 1 and end 2 is d1 / (d1 + d2), its differences to the two ends
// (0 at end 1, 1 at end 2, 0.5 when both differences are 0). The path is borrowed and
// must outlive the object; it is read at every call.
class KvBalanceColorTrafo : public KvErrorFunc
{
public:
    KvBalanceColorTrafo(KvTrafo* trafo, const KvDoubleToVectorFunc& path, eKvColorDifference mode);
    ~KvBalanceColorTrafo() override;

    // End colours in the transform's output space; they serve every later search.
    void SetEndpoints(const KvVector& end1, const KvVector& end2);
    // The path point of param[0], which is limited to 0..1 in place.
    KvVector ParamToVector(KvVector& param) const;
    double CalcError(KvVector& error, KvVector& param) const override;
    double CalcBalance(const KvVector& colour) const;
    // The path point whose colour has the given balance, found by a pattern search on the
    // path parameter from 0.5 (error limit 0.01, 100 iterations, step 0.1). End colours
    // not set are taken from the path's ends (and kept).
    KvVector FindBalanceColor(double target);

private:
    KvSmartPtr<KvTrafo> fTrafo;
    const KvDoubleToVectorFunc* fPath;
    KvVector fEnd1;
    KvVector fEnd2;
    KvColorDifference fMetric;
    double fTarget = 0.0;
};

// Error function over a segment (c0, c1), a triangle (c0, c1, c2) or a bilinear patch
// (c0..c3) of device values: the colour difference between the transform of the point
// and the target. Empty c2 (and c3) choose the smaller shapes.
class KvMergeErrTrafo : public KvErrorFunc
{
public:
    KvMergeErrTrafo(KvTrafo* trafo, const KvVector& c0, const KvVector& c1, const KvVector& c2,
                    const KvVector& c3, const KvVector& target, eKvColorDifference mode);
    ~KvMergeErrTrafo() override;

    // The device point of the parameters, which are limited to 0..1 in place: with c2
    // empty (1 - p0) c0 + p0 c1; with c3 empty (1 - p0)(1 - p1) c0 + (1 - p0) p1 c1 + p0 c2;
    // else the bilinear mix of the four corners.
    KvVector ParamToVector(KvVector& param) const;
    double CalcError(KvVector& error, KvVector& param) const override;

private:
    KvSmartPtr<KvTrafo> fTrafo;
    KvVector fC0, fC1, fC2, fC3;
    KvVector fTarget;
    KvColorDifference fMetric;
};

// The device point on the segment, triangle or patch spanned by c0..c3 (as in
// KvMergeErrTrafo) whose colour through trafo is nearest to target (Delta-Auto), by a
// pattern search from the middle (error limit 0.01, 100 iterations, step 0.1). The
// result always lies on the shape. A null transform is error 3.
KvVector InterpolateNextPoint(KvTrafo* trafo, const KvVector& target, const KvVector& c0,
                              const KvVector& c1, const KvVector& c2, const KvVector& c3);
