// The spot-colour optimizer: device values of a print process that reproduce a target
// colour with a simple ink recipe (single channels and pairs tried first, small amounts
// dropped, near-full ones pushed to full), its entry for a spot-colour record, the tone
// transform of a record's measured steps, and the channel inverse that prints over a
// background.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"

class KvICCProfile;
class KvSpotColor;

class SpotColorOptimizer : public KvColorTrafo
{
public:
    SpotColorOptimizer();
    ~SpotColorOptimizer() override;

    // An absolute tolerance above 0 makes every channel active; another metric than the
    // stored one drops the built inverses.
    void SetMode(long activeChannels, eKvColorDifference metric, double absTolerance,
                 double relTolerance, int maxChannels, bool compareUnclipped,
                 double minChannelValue);
    // The five clip thresholds from the settings.
    void InitParams();
    void SetTrafo(KvTrafo* forward, bool adopt);
    // Forward transform from the shared cache, black point and its total ink; null: 3.
    void SetProfile(KvICCProfile* profile, int intent);
    void SetBlackPoint(const KvVector& blackPoint, double totalInk);

    // Optimize(target, empty start).
    KvVector Transform(const KvVector& target) override;
    KvVector Optimize(const KvVector& target, const KvVector& start);
    KvMatrix OptimizeMatrix(const KvMatrix& targets, const KvMatrix& starts);

    void CalcInvTrafo();
    KvVector Optimize1(const KvVector& target, const KvVector& start);
    KvVector DoOptimize(const KvVector& target, const KvVector& start, long activeChannels);
    bool TestColor(const KvVector& target, const KvVector& candidate, KvVector& result,
                   long candidateChannels, long& channels);
    bool DeltaOK(const KvVector& target, const KvVector& reference, const KvVector& candidate);
    // metric -1: the stored one.
    double CalcDelta(const KvVector& a, const KvVector& b, int metric) const;
    KvString OutputDelta(const char* prefix, const KvVector& target, const KvVector& deviceValues);
    // Size 1, 2 or 3 (else error 1).
    void AppendActiveChannels(KvArray<long>& list, int size, long activeChannels,
                              int channelCount) const;
    int CountActiveChannels(long activeChannels) const;
    void SetVariableChannels(KvInvColorTrafoChannels* inverse, long activeChannels) const;

    long GetActiveChannels() const { return fActiveChannels; }
    double GetAbsTolerance() const { return fAbsTolerance; }
    double GetRelTolerance() const { return fRelTolerance; }
    eKvColorDifference GetMetric() const { return fMetric; }
    int GetMaxChannels() const { return fMaxChannels; }
    bool GetCompareUnclipped() const { return fCompareUnclipped; }
    double GetMinChannelValue() const { return fMinChannelValue; }
    int GetBlackChannel() const { return fBlackChannel; }
    KvTrafo* GetForwardTrafo() const { return fForward.Get(); }
    const KvString& GetLog() const { return fLog; }
    // Low clip, high clip, black-channel low clip, single-channel low and high clip.
    void GetClipThresholds(double thresholds[5]) const
    {
        thresholds[0] = fClipLo;
        thresholds[1] = fClipHi;
        thresholds[2] = fBlackChannelClipLo;
        thresholds[3] = fSingleChannelClipLo;
        thresholds[4] = fSingleChannelClipHi;
    }
    const KvString& GetProfileDescription() const { return fProfileDescription; }

private:
    KvVector Forward(const KvVector& deviceValues) const;
    double Relative(const KvVector& v, int i) const;
    void ReleaseInverses();

    long fActiveChannels = 0;
    KvSmartPtr<KvTrafo> fForward;
    KvSmartPtr<KvTrafo> fInverse;
    KvSmartPtr<KvInvColorTrafoChannels> fChannelInverse;
    KvVector fBlackPoint;
    double fBlackPointTotalInk = 0.0;
    double fAbsTolerance = 0.0;
    double fRelTolerance = 0.0;
    eKvColorDifference fMetric = 2;
    int fBlackChannel = -1;
    int fMaxChannels = 0;
    bool fCompareUnclipped = false;
    bool fSaveInfo = false;
    KvString fLog;
    KvString fProfileDescription;
    int fIntent = 0;
    double fMinChannelValue = 0.0;
    double fClipLo = 5.0;
    double fClipHi = 95.0;
    double fBlackChannelClipLo = 10.0;
    double fSingleChannelClipLo = 50.0;
    double fSingleChannelClipHi = 95.0;
    // Channel ranges of the device type, set for each optimization.
    KvVector fMin, fMax;
};

// Configures the optimizer for the spot colour (kind 0: a free search with tolerances
// from the settings; kind 1 and 2: refine the record's destination colour with dE76 or
// dE2000) and returns the device values for target. Null optimizer or spot, another
// kind, or neither forward transform nor profile: error 3.
KvVector CalcOptimizedDstValues(SpotColorOptimizer* optimizer, const KvSpotColor* spot,
                                const KvVector& target, int kind, int option,
                                double minChannelValue, KvTrafo* forward, KvVector blackPoint,
                                double blackPointTotalInk, KvICCProfile* profile);

// A new transform (the caller's) from a 'GRAY' tone value in percent to the Lab of the
// spot's current measurement set (adjust applied to the measured colours first); Lab
// white is added at tone 0 when the set does not start there.
KvTrafo* CalcToneValueTrafo(const KvSpotColor& spot, KvTrafo* adjust);

// A channel inverse whose model prints the device values over a background first.
class KvOptimizeOverprintInvColorTrafo : public KvInvColorTrafoChannels
{
public:
    KvOptimizeOverprintInvColorTrafo();
    ~KvOptimizeOverprintInvColorTrafo() override;
    KV_DECLARE_CAST(KvOptimizeOverprintInvColorTrafo, KvInvColorTrafoChannels)

    KvVector CalcDCStoPCS(const KvVector& deviceValues) const override;

    KvVector fBackground;
};
