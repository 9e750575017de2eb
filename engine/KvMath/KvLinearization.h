// Per-channel curves: KvCurveLinearization, one curve held as a sample vector, and
// KvVectorLinearization, the transform that sends every channel through a curve of
// its own.
#pragma once

#include <vector>

#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

// One curve on 0..1: no value = identity, one value g = the power x^g (x < 0 gives
// -(-x)^g), two or more values = samples evenly spaced on [0, 1], interpolated linearly
// and held constant outside [0, 1].
class KvCurveLinearization
{
public:
    KvCurveLinearization() = default;

    void Init() { fCurve = KvVector(); }
    void SetCurve(double gamma) { fCurve = KvVector(1, 0, gamma); }
    void SetInterpolationCurve(const KvVector& curve) { fCurve = curve; }
    const KvVector& GetInterpolationCurve() const { return fCurve; }

    double Apply(double x) const;
    // The inverse curve at y: the power 1/g for a gamma; for samples the first
    // segment that holds y, read back linearly (the end whose sample lies nearer
    // when none does).
    double Invert(double y) const;
    // The identity within the tolerance: no value, a gamma of 1, or samples that lie
    // on the diagonal.
    bool isUnit(double tolerance) const;

    // n samples over 0..1 of the ICC parametric function of the type, clamped to 0..1
    // (error 3 for another type).
    static KvVector CalcParametricCurve(int type, const KvVector& parameters, int n);

private:
    KvVector fCurve;
};

// A transform of one curve per channel; the channel count is both source and
// destination dimension (0: any, values pass unchanged).
class KvVectorLinearization : public KvTrafo
{
public:
    KvVectorLinearization() = default;
    ~KvVectorLinearization() override;

    KV_DECLARE_CAST(KvVectorLinearization, KvTrafo)

    // n identity curves.
    void SetDim(int n);
    int GetDim() const { return static_cast<int>(fCurves.size()); }
    // The curve of a channel, changed in place by the caller; error 7 outside.
    KvCurveLinearization& GetCurve(int channel);

    // Each channel through its curve (and its inverse). An input of another channel
    // count is error 23 (DimMismatch); the type is kept.
    virtual KvVector Linearize(const KvVector& v);
    virtual KvVector DeLinearize(const KvVector& v);

    int GetSrcDim() const override { return GetDim(); }
    int GetDstDim(int srcDim) const override;
    KvVector Transform(const KvVector& in) override { return Linearize(in); }
    // Property 1 (channel-wise) answers 1 unless set otherwise.
    int GetProperty(int index) override;

private:
    std::vector<KvCurveLinearization> fCurves;
};
