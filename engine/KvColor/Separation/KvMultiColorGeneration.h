// Multi-colour generation: CMY or CMYK tone values to the tone values of a printer with
// up to three extra inks (one per hue sector, for example orange, green and violet).
// For a colour whose smallest chromatic primary is channel i, the extra ink of the
// sector opposite primary i takes over part of the two other primaries. The device
// (black channel, extra inks and their sectors, tone linearization, light-ink
// splitting, per-sector start and preservation) is learned from a device model.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"

class KvColorLinearization;
class KvCurveLinearization;
class KvInkSplitTrafo;
class KvNoKSeparation;

// The method is the low byte of the generation's mode; 0 and 1 mean no generation.
enum eKvMultiColorMethod
{
    kMultiColorNone = 1,
    kMultiColorStandard = 2,
    kMultiColorExtreme = 3,
    kMultiColorSubstitute = 4,
    kMultiColorKeepCMYK = 5,
    kMultiColorCustom = 6,
    kMultiColorTest = 7,
};

class KvMultiColorGeneration : public KvColorTypeTrafo
{
public:
    // Mode bit that asks for light-ink splitting after the generation.
    enum
    {
        kInkSplitting = 0x100
    };

    explicit KvMultiColorGeneration(int mode);
    ~KvMultiColorGeneration() override;

    // Destination 'CMY ', no black, no extra inks, start and preservation automatic (-1),
    // linearization and ink split released; the custom transform stays.
    void Init();

    int GetMode() const { return fMode; }
    int GetMethod() const { return fMode & 0xFF; }

    // Percent, -1 automatic. Both refill the per-sector values from the two stored ones,
    // so values found by an earlier SetupByTrafo are discarded.
    void SetMCStart(double start);
    void SetPreservePrimaries(double preserve);

    // The transform of method 6 (adopt convention).
    virtual void SetCustomTrafo(KvTrafo* trafo, bool adopt);
    // Device channel of sector 0, 1 or 2 (the sectors opposite cyan, magenta, yellow);
    // a channel beyond the destination type widens it to the ink type of channel + 1
    // channels. A sector outside 0..2 is error 3.
    virtual void SetMultiColor(int sector, int channel);
    // Learns the device from a device model (device values to a CIE colour); null only
    // resets. Method 6 ignores it.
    virtual void SetupByTrafo(KvTrafo* deviceModel);
    // The colour with extra ink extraChannel replacing part of channelA and channelB;
    // sector is the smallest primary. Method 5 returns the colour; 6 and methods outside
    // 2..7 are error 3.
    virtual KvVector CalcMultiColor(const KvVector& v, int extraChannel, int channelA, int channelB,
                                    int sector);
    virtual KvVector CalcMultiColorStandard(const KvVector& v, int extraChannel, int channelA,
                                            int channelB, int sector);
    virtual KvVector CalcMultiColorExtreme(const KvVector& v, int extraChannel, int channelA,
                                           int channelB, int sector);
    virtual KvVector CalcMultiColorSubstitute(const KvVector& v, int extraChannel, int channelA,
                                              int channelB, int sector);
    virtual KvVector CalcMultiColorTest(const KvVector& v, int extraChannel, int channelA,
                                        int channelB, int sector);
    // Gamut volume of this generation followed by the device model.
    virtual double CalcGamutVolume(KvTrafo* deviceModel);

    // Method 6: the custom transform's types (error 20 without one); else 'CMY ' without
    // a black channel, 'CMYK' with one, and the destination type.
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& v) override;

    int GetBlackChannel() const { return fBlackChannel; }
    int GetMultiColorChannel(int sector) const { return fMCChannels[sector]; }
    double GetSectorStart(int sector) const { return fStart[sector]; }
    double GetSectorPreservation(int sector) const { return fPreservation[sector]; }
    KvColorLinearization* GetLinearization() const { return fLinearization.Get(); }
    KvInkSplitTrafo* GetInkSplit() const { return fInkSplit.Get(); }

private:
    // The colour in type: CMYK in the first four channels, further channels 0, black 0
    // for a CMY colour.
    KvVector ToType(unsigned long type, const KvVector& v) const;
    void RefillSectors();
    // Bisection of one per-sector value (start or preservation) on the gamut volume.
    void BisectOnVolume(KvArray<double>& values, int sector, KvTrafo* deviceModel);
    // Shared quantities: a, b, c, mn, mx, d (fractions), the adjusted start.
    struct Shares;
    Shares GetShares(const KvVector& v, int channelA, int channelB, int sector,
                     bool startDefault02) const;

    int fMode;
    unsigned long fDstType;
    double fMCStart;
    double fPreservePrimaries;
    int fBlackChannel;
    KvArray<int> fMCChannels;
    KvArray<double> fStart;
    KvArray<double> fPreservation;
    KvSmartPtr<KvColorLinearization> fLinearization;
    KvSmartPtr<KvTrafo> fCustom;
    KvSmartPtr<KvInkSplitTrafo> fInkSplit;
    KvSmartPtr<KvNoKSeparation> fToDevice;
};
