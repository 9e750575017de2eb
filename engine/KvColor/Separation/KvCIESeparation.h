// CIE separations: a first estimate of the device values of a multi-ink printer (four
// or more channels) for a CIE colour -- how much black and how much of each extra ink
// the colour needs, judged from the colours of the device's own primaries. Learned from
// a device model by Setup, then applied by Transform. Three methods:
//   1 smooth scattered-point interpolation from Lab to device values over primaries,
//     secondaries, white, black and chosen mixtures, extra inks thinned to one leader;
//   2 black from lightness and chroma, each extra ink from the colour's chroma,
//     lightness and hue relative to that ink's primary (cyan, magenta and yellow stay 0
//     for the caller to fill);
//   3 every ink from the colour's coordinates in the pyramids spanned by white, black
//     and two primaries.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

class KvCIESeparationBase : public KvColorTypeTrafo
{
public:
    ~KvCIESeparationBase() override;

    // The device type learned by Setup (0 before).
    unsigned long GetDstType(unsigned long srcType) const override;

    // Learns from a device model (device type of four or more channels to a CIE type):
    // black channel, white, black; the linearization is reset. Null only resets.
    virtual void Setup(KvTrafo* deviceModel);
    // Empty colour sets, black channel 3.
    virtual void Init();
    // Per-channel curves applied to every result, from the model's ramps, smoothed.
    virtual void CalcLinearization(KvTrafo* deviceModel, eKvColorDifference difference);
    // Appends a device colour and its Lab as a new last column.
    virtual void AddColor(const KvVector& device, const KvVector& cie);

    const KvMatrix& GetLabColors() const { return fLabColors; }
    const KvMatrix& GetDeviceColors() const { return fDeviceColors; }
    const KvVector& GetWhite() const { return fWhite; }
    const KvVector& GetBlack() const { return fBlack; }
    int GetBlackChannel() const { return fBlackChannel; }
    const KvColorLinearization& GetLinearization() const { return fLinearization; }

protected:
    KvCIESeparationBase();
    // Throws error 3 while nothing has been learned.
    void RequireSetup() const;
    // The result through the linearization when that works on the result's type.
    KvVector Linearized(const KvVector& result) const;
    // Black share (percent) from lightness and the squared chroma, from white and black
    // in the working space (channel 0 lightness).
    double BlackShare(double lightness, double chromaSqr) const;

    KvMatrix fLabColors;
    KvMatrix fDeviceColors;
    KvVector fWhite;
    KvVector fBlack;
    KvColorLinearization fLinearization;
    int fBlackChannel = 3;
};

class KvCIESeparation1 : public KvCIESeparationBase
{
public:
    KvCIESeparation1();
    ~KvCIESeparation1() override;

    // Fewer than four source channels: error 3.
    void Setup(KvTrafo* deviceModel) override;
    KvVector Transform(const KvVector& cie) override;
};

class KvCIESeparation2 : public KvCIESeparationBase
{
public:
    KvCIESeparation2();
    ~KvCIESeparation2() override;

    void Init() override;
    void Setup(KvTrafo* deviceModel) override;
    KvVector Transform(const KvVector& cie) override;

    // Per device channel the largest chroma of the CMY part at that primary's hue.
    const KvVector& GetMaxChroma() const { return fMaxChroma; }
    // The device channel of each stored colour (primaries inside the CMY gamut are not
    // stored, so a column index is not a channel).
    const KvArray<int>& GetColorChannels() const { return fChannels; }

private:
    KvVector fMaxChroma;
    KvArray<int> fChannels;
};

class KvCIESeparation3 : public KvCIESeparationBase
{
public:
    KvCIESeparation3();
    ~KvCIESeparation3() override;

    void Setup(KvTrafo* deviceModel) override;
    // A singular pyramid (two primaries and the black in one plane with the white):
    // error 24.
    KvVector Transform(const KvVector& cie) override;
};

// Holds one of the three: 1 and 3 select those methods, every other type method 2.
class KvCIESeparation : public KvColorTypeTrafo
{
public:
    explicit KvCIESeparation(int type);
    ~KvCIESeparation() override;

    virtual void Setup(KvTrafo* deviceModel);
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& cie) override;

    KvCIESeparationBase* GetSeparation() const { return fSeparation.Get(); }

private:
    KvSmartPtr<KvCIESeparationBase> fSeparation;
};
