// The printer-class profile the engine builds: for now its media points and its gamut
// tag, which the preview profiles use.
#pragma once

#include "KvColor/ICC/KvICCProfile.h"

class KvProgress;
class KvTrafo;
class KvVector;

class KvICCProfilePrtr : public KvICCProfile
{
    KV_DECLARE_CAST(KvICCProfilePrtr, KvICCProfile)

    // Device class 'prtr', colour space 'CMYK', PCS 'Lab '.
    KvICCProfilePrtr();

    // The media white and black as 'wtpt' and 'bkpt' (any colour type XYZ can be had
    // from, XYZ on the 0..100 scale).
    virtual void SetWhite(const KvVector& white);
    virtual void SetBlack(const KvVector& black);

    // 'gamt' from the profile's own relative-colorimetric tables (B2A1, A2B1): the
    // colour difference (CIE 1976) of a PCS colour and its round trip through them;
    // within 5 the colour is in gamut, from 10 on out of gamut, linear between. A grid
    // below 2 writes no tag.
    virtual void CalcGamutTag(int grid, KvProgress* progress);
    // 'gamt' of the grid from a transform of the PCS to one channel of differences
    // (0..100); none for a null transform or a grid below 2.
    virtual void FillGamutTag(KvTrafo* pcsToDifference, int grid, KvProgress* progress);
};
