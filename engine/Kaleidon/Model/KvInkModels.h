// Ink models of printing devices built from their data.
//
// KvFastInkTrafo models an n-channel device (CMYK and n-colour sets with extra inks) as
// a stack of small models baked into 16-bit links: one for CMY, one for CMYK, one per
// extra ink for CMYK plus that ink and one for all n channels. A colour is a blend of
// these, weighted by how far black and each extra ink rise above zero, so colours with
// few inks are served by dense low-dimensional grids.
//
// FilterMultiColor embeds a 3-, 4- or 5-channel colour into the n channels of a full
// model (the missing channels at 0).
//
// KvSimpleInkTrafo is a multiplicative ink model built from the paper and the solid of
// each ink.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvProgress;

class KvFastInkTrafo : public KvColorTypeTrafo
{
public:
    // No links; grids 17 (CMY), 9 (CMYK), 5 (per extra ink), -1 (all channels).
    KvFastInkTrafo();
    ~KvFastInkTrafo() override;

    KV_DECLARE_CAST(KvFastInkTrafo, KvColorTypeTrafo)

    // Those of the full link; 0 without one.
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // The blend of the sub-models; before Init error 20 (PtrInvalid).
    KvVector Transform(const KvVector& x) override;

    // Fits every sub-model to the data (device and measured colours, one column per
    // patch) and builds the links. A cancel from progress passes through.
    virtual void Init(const KvMatrix& device, const KvMatrix& measured, KvProgress* progress);
    // Builds the links from given models: t0 the full model (null leaves the object
    // empty), t3 CMY, t4 CMYK, t5a..t5f CMYK plus channel 5..10; a null sub-model is
    // derived from t0. options go to the link builder (1: grid nodes on first use).
    virtual void Init(KvTrafo* t0, KvTrafo* t3, KvTrafo* t4, KvTrafo* t5a, KvTrafo* t5b,
                      KvTrafo* t5c, KvTrafo* t5d, KvTrafo* t5e, KvTrafo* t5f, long options,
                      KvProgress* progress);

    // Grid types (as KvLink::GetGridSize) of the CMY, CMYK, extra-ink and full models
    // of an n-channel device.
    void InitGridSizes(int n, int t3, int t4, int t5, int tn);

    int GetChannels() const { return fChannels; }
    int GetGrid3() const { return fGrid3; }
    int GetGrid4() const { return fGrid4; }
    int GetGrid5() const { return fGrid5; }
    int GetGridN() const { return fGridN; }
    // The links (null before Init; extra-ink link k serves channel 4 + k).
    KvTrafo* GetFullLink() const { return fFull.Get(); }
    KvTrafo* GetCMYLink() const { return fCMY.Get(); }
    KvTrafo* GetCMYKLink() const { return fCMYK.Get(); }
    int GetExtraLinkCount() const { return fExtra.GetCount(); }
    KvTrafo* GetExtraLink(int k) const { return fExtra[k].Get(); }

private:
    KvSmartPtr<KvTrafo> fFull;
    KvSmartPtr<KvTrafo> fCMY;
    KvSmartPtr<KvTrafo> fCMYK;
    KvArray<KvSmartPtr<KvTrafo>> fExtra;
    int fChannels = -1;
    int fGrid3 = 17;
    int fGrid4 = 9;
    int fGrid5 = 5;
    int fGridN = -1;
};

// Embeds a colour into the n channels of an ink type: mode 0..2 takes CMY, mode 3 CMYK,
// mode m >= 4 CMYK plus the value of channel m as fifth input.
class FilterMultiColor : public KvTrafo
{
public:
    FilterMultiColor(int n, int mode);
    ~FilterMultiColor() override;

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& x) override;

private:
    int fChannels;
    int fMode;
};

class KvSimpleInkTrafo : public KvColorTypeTrafo
{
public:
    KvSimpleInkTrafo();
    ~KvSimpleInkTrafo() override;

    // The ink type of as many channels as inks; the type of the ink colours.
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // Multiplicative mix of the inks on the paper; more input channels than inks is
    // error 7 (IndexError).
    KvVector Transform(const KvVector& x) override;

    // Paper and inks from a model (null does nothing) or from data (no patches: error 3).
    virtual void SetUpByTrafo(KvTrafo* trafo);
    virtual void SetUpByData(const KvMatrix& device, const KvMatrix& measured);
    // The paper, each normalised channel limited to 0..0.99.
    virtual void SetWhite(const KvVector& colour);
    virtual void AddInk(const KvVector& colour);
    virtual void RmvInk(int i);

    void Init();
    // Ink types: coverage 0..1; other colours: RGB absorption 1 - v / 255 in 0..1.
    KvVector ColorToNormVector(const KvVector& colour) const;
    KvVector NormVectorToColor(const KvVector& norm) const;

    const KvVector& GetWhite() const { return fWhite; }
    const KvMatrix& GetInks() const { return fInks; }

private:
    KvVector fWhite;
    KvMatrix fInks;
};
