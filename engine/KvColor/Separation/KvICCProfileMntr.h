// The display profile a fitted display model (KvMonitorTrafo) becomes: luminance,
// white and black point, colorants adapted to D50, the adaptation matrix, optional
// 16-bit tables A2B0/A2B1/B2A0/B2A1 and the video-card gamma table. The caller writes
// the tone-curve tags.
#pragma once

#include "KvColor/ICC/KvICCProfile.h"

class KvColorTrafo;
class KvGamma;
class KvMonitorTrafo;
class KvVector;

class KvICCProfileMntr : public KvICCProfile
{
public:
    // Device class 'mntr', colour space 'RGB ', PCS 'XYZ '.
    KvICCProfileMntr();
    ~KvICCProfileMntr() override;

    // 'lumi': the white unscaled; (0, Y, 0) from version 4 on.
    void SetLumiTag(const KvVector& white);
    // 'wtpt': the white, scaled to Y = 100 with the flag (and a Y not 0).
    void SetWhite(const KvVector& white, bool scaleTo100);
    void SetBlack(const KvVector& black);
    // 'lumi', 'rXYZ', 'gXYZ', 'bXYZ', 'bkpt', 'wtpt' and 'chad' from the model.
    void SetColors(const KvColorTrafo& model, int adaptation, bool d50White);
    void AddChromaticAdaptationTag(const KvVector& white, int adaptation);
    // A2B1, B2A1, A2B0, then B2A0 from B2A1.
    void FillLUTTags(KvMonitorTrafo& model, int grid, int adaptation);
    void FillA2B1Tag(KvMonitorTrafo& model, int grid, int adaptation);
    void FillB2A1Tag(KvMonitorTrafo& model, int grid, int adaptation);
    void FillA2B0Tag(KvMonitorTrafo& model, int grid, int adaptation);
    // Error 32 (MissingICCTag) without 'B2A1'.
    void B2A1ToB2A0Tag(KvMonitorTrafo& model, int adaptation);
    void SetGammaTable(KvGamma& gamma);
};

// Adapts red, green, blue and black in place from the white to D50; the colorants are
// then scaled to sum to D50 (the black is not).
void CalcD50Colorants(KvVector& red, KvVector& green, KvVector& blue, KvVector& black,
                      const KvVector& white, int adaptation);
