// Per-channel tone curves: KvVectorLinearization applies curve i to component i and
// reads and writes the set as LinearizationText; KvColorLinearization binds the set to a
// colour type and curves the 0..1-normalised channels of a colour.
//
// LinearizationText: the character '0' + number of curves, then either
//   a blank and the curve texts back to back, all of one length (the equal-split form
//   every reader understands), or
//   ';' and the curve texts separated by ';' (written when the texts differ in length,
//   so that curves of different sample counts or printed widths survive).
#pragma once

#include "KvData/KvArray.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvTrafo.h"

class KvVectorLinearization : public KvTrafo
{
public:
    KvVectorLinearization();
    ~KvVectorLinearization() override;

    KV_DECLARE_CAST(KvVectorLinearization, KvTrafo)

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    // Linearize through its virtual slot; an input value that is not a finite number is
    // error 3.
    KvVector Transform(const KvVector& v) override;
    bool IsThreadSafe() const override { return IsExactly<KvVectorLinearization>(); }
    // Property 1 (channel-wise) is always 1.
    int GetProperty(int index) override;

    // Every curve becomes the identity.
    virtual void Init();
    // True when every curve is the identity (also without curves).
    virtual bool isUnit(double tol = 1e-8) const;
    // A copy of v with component i curved by curve i; v needs a component per curve
    // (else error 7), further components pass unchanged.
    virtual KvVector Linearize(const KvVector& v) const;
    virtual KvVector DeLinearize(const KvVector& v) const;
    virtual void Invert();
    // Resizes to n curves; new ones are identities.
    virtual void SetDim(int n);
    virtual int GetDim() const;
    // KvCurveLinearization::SetCurve(g) on every curve.
    virtual void SetCurves(double g);
    virtual KvString GetString(const char* format = nullptr) const;
    // Empty text: no curves. A first character at or below '0' is error 3, and so is a
    // separated text whose number of curve texts differs from its count.
    virtual void SetString(const KvString& text);
    // Curve i followed by other's curve i; other needs as many curves (error 7, checked
    // before anything changes). Null: nothing.
    virtual void ApplyLinearization(const KvVectorLinearization* other);

    // The curve of channel i, writable in place (error 7 outside).
    KvCurveLinearization& GetCurve(int i);
    const KvCurveLinearization& GetCurve(int i) const;

protected:
    KvArray<KvCurveLinearization> fCurves;
};

class KvColorLinearization : public KvVectorLinearization
{
public:
    KvColorLinearization();
    // One identity curve per channel of type.
    explicit KvColorLinearization(unsigned long type);
    ~KvColorLinearization() override;

    KV_DECLARE_CAST(KvColorLinearization, KvVectorLinearization)

    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // Colours of a colour space are curved on their 0..1-normalised channels and
    // converted back; other vectors are curved as they are.
    KvVector Linearize(const KvVector& c) const override;
    KvVector DeLinearize(const KvVector& c) const override;
    bool IsThreadSafe() const override { return IsExactly<KvColorLinearization>(); }

    // Stores the type and resizes to its channel count (kept curves stay).
    virtual void SetType(unsigned long type);

private:
    unsigned long fType = 0;
};
