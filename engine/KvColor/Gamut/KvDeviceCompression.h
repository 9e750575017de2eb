// Transforms wrapped around device values by the profile calculator:
// KvColorCompressionTrafo squeezes a colour toward the middle of its type's range (or
// toward its own mean); KvExtrapolationTrafo evaluates a device model beyond the
// model's range by clipping into it and extending the answer past the border.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvData/KvSmartPtr.h"

// Converts to the destination type, then compresses by factor f. Mode 0 maps the range
// [0, top] onto [f top, (1 - f) top], so factors f and -f / (1 - 2f) in a row undo each
// other; mode 1 compresses by the largest (RGB) or smallest (inks) channel; mode 2
// pulls the first three channels toward their mean (the chroma of Lab-like types).
class KvColorCompressionTrafo : public KvColorTrafo
{
public:
    // Factor 0, mode 0, not channel-wise.
    KvColorCompressionTrafo(unsigned long srcType, unsigned long dstType);
    ~KvColorCompressionTrafo() override;

    // Channel-wise exactly when factor >= 0 and mode is 0.
    void Init(double factor, int mode);
    double GetFactor() const { return fFactor; }
    int GetMode() const { return fMode; }

    KvVector Transform(const KvVector& x) override;
    bool IsThreadSafe() const override { return IsExactly<KvColorCompressionTrafo>(); }

private:
    double fFactor = 0.0;
    int fMode = 0;
};

// Evaluates the model for device values outside their range: the values are clipped
// into the range and the model's answer is extended beyond the border by one of six
// methods (0 mirrored slope, 1 plain clipping, 2 per-channel mirrored slope, 3 CMY
// excess partly into black, 4 per-channel slope toward the middle, 5 radial from the
// middle of the cube).
class KvExtrapolationTrafo : public KvColorTypeTrafo
{
public:
    KvExtrapolationTrafo();
    ~KvExtrapolationTrafo() override;

    // Holds the model (adopt false: a reference of its own).
    virtual void SetTrafo(KvTrafo* model, bool adopt);
    // A method outside 0..5 fails when Transform runs (error 1).
    virtual void SetMethod(int method) { fMethod = method; }
    int GetMethod() const { return fMethod; }

    // The model's types, 0 without a model.
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // Error 3 without a model; error 10 for method 3 with input other than 'CMY ' or a
    // model answering fewer than four channels.
    KvVector Transform(const KvVector& x) override;

private:
    int fMethod = 0;
    KvSmartPtr<KvTrafo> fModel;
};
