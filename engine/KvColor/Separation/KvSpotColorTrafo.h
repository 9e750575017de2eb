// The spot-colour transforms on 'LabX' colours (L, a, b of a background and the amount
// of one spot ink in percent printed over it): the colour that results
// (KvLabXToLabTrafo), the destination device values of the spot's contribution
// (KvLabXToDCSOverprintTrafo) and a tone curve on the amount (KvLinearizeLabXTrafo).
#pragma once

#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/Separation/KvSpotColorsMgr.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"

class KvOptimizeOverprintInvColorTrafo;

class KvLabXToLabTrafo : public KvTrafo
{
public:
    // dstToCIE: destination device values to CIE; cieToDst: the reverse (device
    // subclasses); adjust: applied to the measured colours (may be null). Under the adopt
    // convention for all three.
    KvLabXToLabTrafo(const KvSpotColor& spot, KvTrafo* dstToCIE, KvTrafo* cieToDst,
                     KvTrafo* adjust, bool adopt);
    ~KvLabXToLabTrafo() override;
    KV_DECLARE_CAST(KvLabXToLabTrafo, KvTrafo)

    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return 'LabX'; }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    // The background (amount 0 or less), or the spot at the amount printed over it.
    KvVector Transform(const KvVector& labx) override;
    // The spot on paper at the amount as a reflectance spectrum.
    KvVector TransformSpot2Remission(double amount);

    // 3 x 101 'Lab ': the spot on paper at 0, 1, ..., 100 %.
    const KvMatrix& GetCIEGradient() const { return fCIEGradient; }
    bool HasToneValueTrafo() const { return !fToneValueTrafo.IsNull(); }

protected:
    // The destination colour when the conversion is 4 and it is set, else the full tone.
    KvVector SpotValue() const;
    void InitSpotColor();
    void CalcCIEGradient();
    void DCSSpotColorToCIEGradient(const KvVector& deviceValues);

    KvSubstractiveInkTrafo fMix;
    KvSmartPtr<KvTrafo> fAdjust;
    KvSpotColor fSpot;
    KvSmartPtr<KvTrafo> fDstToCIE;
    KvSmartPtr<KvTrafo> fCIEToDst;
    KvSmartPtr<KvTrafo> fToneValueTrafo;
    KvMatrix fCIEGradient;
};

// Adds the destination device values of the 101 steps (column 0 no ink, the last
// column the spot's full tone). Abstract.
class KvLabXToDCSBaseTrafo : public KvLabXToLabTrafo
{
public:
    KvLabXToDCSBaseTrafo(const KvSpotColor& spot, KvTrafo* dstToCIE, KvTrafo* cieToDst,
                         KvTrafo* adjust, bool adopt);
    ~KvLabXToDCSBaseTrafo() override;
    KV_DECLARE_CAST(KvLabXToDCSBaseTrafo, KvLabXToLabTrafo)

    int GetDstDim(int) const override { return fDCSGradient.Height(); }
    unsigned long GetDstType(unsigned long) const override { return fDCSGradient.GetType(); }
    KvVector Transform(const KvVector& labx) override = 0;

    const KvMatrix& GetDCSGradient() const { return fDCSGradient; }
    // The channels varied while the device gradient was built from device values.
    const KvArray<int>& GetGradientChannels() const { return fGradientChannels; }

protected:
    void CIEGradientToDCSGradient();
    void CIEGradientToDCSGradient_with_DCSSpotColor(const KvVector& deviceValues);
    // The device gradient at amount / 100 along a smooth curve through its columns.
    KvVector GradientAt(double amount) const;

    KvMatrix fDCSGradient;
    KvArray<int> fGradientChannels;
};

class KvLabXToDCSOverprintTrafo : public KvLabXToDCSBaseTrafo
{
public:
    // Builds the overprint inverse when bit 0 of the setting "SpotColorWorkflowOption"
    // (default 1, stored when absent) is set.
    KvLabXToDCSOverprintTrafo(const KvSpotColor& spot, KvTrafo* dstToCIE, KvTrafo* cieToDst,
                              KvTrafo* adjust, bool adopt);
    ~KvLabXToDCSOverprintTrafo() override;
    KV_DECLARE_CAST(KvLabXToDCSOverprintTrafo, KvLabXToDCSBaseTrafo)

    // Device white for amount 0; on paper the device gradient; over a background the
    // overprint inverse's answer (device white without one).
    KvVector Transform(const KvVector& labx) override;

    KvOptimizeOverprintInvColorTrafo* GetOverprintTrafo() const { return fOverprint.Get(); }

protected:
    void CalcOverprintTrafo();

    KvSmartPtr<KvOptimizeOverprintInvColorTrafo> fOverprint;
};

// Channel 3 (the amount) through a tone curve; L, a and b unchanged.
class KvLinearizeLabXTrafo : public KvTrafo
{
public:
    explicit KvLinearizeLabXTrafo(const KvCurveLinearization& curve);
    ~KvLinearizeLabXTrafo() override;
    KV_DECLARE_CAST(KvLinearizeLabXTrafo, KvTrafo)

    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetSrcType() const override { return 'LabX'; }
    unsigned long GetDstType(unsigned long) const override { return 'LabX'; }
    KvVector Transform(const KvVector& labx) override;

private:
    KvCurveLinearization fCurve;
};
