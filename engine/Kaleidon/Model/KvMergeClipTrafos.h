// Transforms that combine or post-process other transforms: blending two results,
// clipping the darkest colours to the device black, marking out-of-gamut colours.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvVector.h"

// Blends the results of two transforms, (1 - f) r1 + f r2 with f = CalcMergeFactor,
// after converting both into the merge space when one is set (0: none). With only one
// transform its result is the answer. Results of different dimensions: error 23.
class KvMergeColorTrafo : public KvMergeTrafo
{
public:
    KvMergeColorTrafo(KvTrafo* first, KvTrafo* second, bool adopt, double factor,
                      unsigned long mergeSpace);
    ~KvMergeColorTrafo() override;

    int GetDstDim(int srcDim) const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

    void SetMergeDstSpace(unsigned long type);

private:
    unsigned long fMergeSpace;
};

// Stands at the end of a colour-to-device chain, behind a KvSetRefVectorTrafo at its
// front: a colour (the reference vector) at or below the black point, with
// dL <= 0 and dL + sqrt(da^2 + db^2) < 1, gets the device black instead of the device
// value the chain computed.
class KvClipBlackTrafo : public KvRefTrafo
{
public:
    // blackPoint in any colour type (converted to Lab); deviceBlack in the device
    // type, empty for the black of the device values' own type.
    KvClipBlackTrafo(const KvVector& blackPoint, const KvVector& deviceBlack);
    ~KvClipBlackTrafo() override;

    KvVector Transform(const KvVector& in) override;
    // The reference colour is per thread.
    bool IsThreadSafe() const override { return IsExactly<KvClipBlackTrafo>(); }
    // dcs, or the device black when pcs lies at or below the black point.
    virtual KvVector ClipDCSVector(const KvVector& pcs, const KvVector& dcs) const;

private:
    KvVector fBlackPoint;
    KvVector fDeviceBlack;
};

// Sends a colour through a forward transform and back; when the colour sent there and
// back misses itself by more than the engine setting "OOGLimit" (in the metric named
// by "OOGMethod"), the forward result is replaced by the marker colour "OOGColor": a
// gamut warning. The settings are read on first need and kept.
class KvMarkOOGTrafo : public KvColorTypeTrafo
{
public:
    KvMarkOOGTrafo(KvTrafo* forward, KvTrafo* back, bool adopt);
    ~KvMarkOOGTrafo() override;

    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // Without a forward or back transform: error 20 (PtrInvalid).
    KvVector Transform(const KvVector& in) override;

private:
    KvSmartPtr<KvTrafo> fForward;
    KvSmartPtr<KvTrafo> fBack;
    double fLimit = -1;
    int fMode = -1;
    KvVector fMarker;
};
