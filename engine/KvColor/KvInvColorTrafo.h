// Inverse colour transforms: the way back from a colour to the device values that
// print it. KvInvTrafo is the inverse of its reference transform (dimensions and types
// swapped); KvInvColorTrafo inverts a forward device model numerically, searching for
// each target the device colour whose modelled colour is closest to it.
#pragma once

#include "KvColor/KvColorDifference.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMinimize.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvVector.h"

// The inverse of the reference transform; without a reference every dimension and
// type is 0. It answers "KvInvTrafo" and then defers to KvTrafo: asking an inverse
// for "KvRefTrafo" answers no, although it derives from it.
class KvInvTrafo : public KvRefTrafo
{
public:
    KvInvTrafo();
    ~KvInvTrafo() override;
    KV_DECLARE_CAST(KvInvTrafo, KvTrafo)

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;

    // GetDstDim(0) zeros of type GetDstType(0).
    virtual KvVector GetStartPt(const KvVector& target);
};

// Numeric inverse of a forward device model (device values -> colour) by pattern
// search over the colour difference to the target, with optional ink and
// reference-vector penalties and a shortcut for targets at or below the device black.
class KvInvColorTrafo : public KvInvTrafo, public KvErrorFunc
{
public:
    KvInvColorTrafo();
    ~KvInvColorTrafo() override;
    KV_DECLARE_CAST(KvInvColorTrafo, KvInvTrafo)

    virtual double GetError() const { return fError; }
    virtual KvVector GetTargetColor() const { return fTargetColor; }
    virtual KvVector GetLastResult() const { return fLastResult; }
    // The error of x (adjusted in place); pcs is the model colour of x, computed when
    // it comes in empty; diff receives the difference components and penalties.
    virtual double CalcColorError(KvVector& diff, KvVector& pcs, KvVector& x) const;
    // The reference transform applied to c.
    virtual KvVector CalcDCStoPCS(const KvVector& c) const;
    // CalcColorError with an empty pcs; the minimiser's error function.
    double CalcError(KvVector& diff, KvVector& x) const override;
    virtual double GetMaxError() const { return fMaxError; }
    // A negative value restores gInvColorDefaultErrLimit.
    virtual void SetMaxError(double e);
    virtual void SetMinDelta(double d) { fMinDelta = d; }
    // The raw value when above 0, else 0.001 of the device type's value range.
    virtual double GetMinDelta() const;
    virtual void SetMaxDelta(double d) { fMaxDelta = d; }
    // The raw value when above 0, else 0.5 of the device type's value range.
    virtual double GetMaxDelta() const;
    virtual void SetRho(double rho) { fRho = rho; }
    // The raw value when above 0, else gInvColorDefaultRho.
    virtual double GetRho() const;
    virtual void SetAdjustColorTrafo(KvTrafo* t, bool adopt);
    // c through the adjustment transform (when set), then clipped to its type's range
    // with the raw minimum step as snapping distance.
    virtual KvVector AdjustColor(const KvVector& c) const;
    // Stores c converted to the model's colour type and, for CIE types, further to the
    // type in which the metric measures.
    virtual void SetTargetColor(const KvVector& c);
    // The start colour if set, else the target, as a device colour, adjusted.
    virtual KvVector CalcStartColor();
    // The search from start; sets the error.
    virtual KvVector DoOptimize(const KvVector& start);
    KvVector Transform(const KvVector& target) override;

    // A negative mode is ignored.
    void SetColorDifference(eKvColorDifference mode);
    // Ink penalty weight and grey threshold (each off while 0 or less).
    void SetRespectInkRange(double weight, double threshold);
    void SetRefVectorFactor(double f) { fRefVectorFactor = f; }
    double GetRefVectorFactor() const { return fRefVectorFactor; }
    // Fixed start colour of the following searches; an empty vector removes it.
    void SetStartColor(const KvVector& c) { fStartColor = c; }
    // The modelled colour of the device's full black and its device values; the
    // search is skipped for targets at or below that black.
    void SetBlackPoint(const KvVector& pcs, const KvVector& dcs);

private:
    KvColorDifference fDifference;
    KvSmartPtr<KvTrafo> fAdjustColorTrafo;
    double fRespectInkWeight = 0.0;
    double fRespectInkThreshold = 0.0;
    KvVector fTargetColor;
    KvVector fLastResult;
    double fError = 0.0;
    double fMaxError;
    KvVector fStartColor;
    double fMaxDelta = 0.0;
    double fMinDelta = 0.0;
    double fRho = 0.0;
    double fRefVectorFactor = 0.0;
    KvVector fBlackPointPCS;
    KvVector fBlackPointDCS;
};
