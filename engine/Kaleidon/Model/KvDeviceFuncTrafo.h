// A device-to-device function fitted by least squares: one polynomial of the source
// channels per destination channel. Where fewer source channels drive more destination
// channels, destination channels 0..2 are polynomials multiplied by the same source
// channel, so that no input ink gives no output ink. RGB on either side is fitted and
// applied as CMY.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMinSqrTrafo.h"

class KvProgress;

// The normalised monomials of a source colour up to a degree, each multiplied by the raw
// value of one source channel when the channel index is 0 or more.
class KvDeviceFuncParamTrafo : public KvPolynomSrc2ParamTrafo
{
public:
    KvDeviceFuncParamTrafo(int degree, long flags, int channel);
    ~KvDeviceFuncParamTrafo() override;

    int GetChannel() const { return fChannel; }
    KvVector Transform(const KvVector& x) override;
    bool IsThreadSafe() const override { return IsExactly<KvDeviceFuncParamTrafo>(); }

private:
    int fChannel;
};

class KvDeviceFuncTrafo : public KvColorTypeTrafo
{
public:
    explicit KvDeviceFuncTrafo(int degree);
    ~KvDeviceFuncTrafo() override;

    // The types of the fitted data; 0 before CalcTrafo.
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long) const override { return fDstType; }
    // One value per fit, typed with the destination type; before CalcTrafo an empty
    // vector.
    KvVector Transform(const KvVector& in) override;
    // When every fit may run on several threads (the fits are only read).
    bool IsThreadSafe() const override;

    // Fits one polynomial per row of dst to the columns of src (the same patches in
    // both); weights may be an empty matrix, progress may be null.
    virtual void CalcTrafo(const KvMatrix& src, const KvMatrix& dst, const KvMatrix& weights,
                           KvProgress* progress);

    int GetDegree() const { return fDegree; }
    int GetFitCount() const { return fFits.GetCount(); }
    // The fit of one destination channel (no new reference); error 7 outside.
    KvMinSqrTrafo* GetFit(int channel) const { return fFits[channel].Get(); }

private:
    unsigned long fSrcType = 0;
    unsigned long fDstType = 0;
    KvArray<KvSmartPtr<KvMinSqrTrafo>> fFits;
    int fDegree;
};
