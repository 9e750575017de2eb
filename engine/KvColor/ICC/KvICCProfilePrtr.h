// The printer-class profile the engine builds: from a forward device model (device
// values -> colorimetry) its media points, the device-to-PCS tables A2B0..2, the
// PCS-to-device tables B2A0..2 (each the inverse of the A2B table of its intent just
// written), the gamut tag and the grey curve. The preview profiles use its media points
// and gamut tag alone.
#pragma once

#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"

#include <vector>

class KvColorSeparationBase;
class KvICCLutTag;
class KvMatrix;
class KvMultiColorGeneration;
class KvProgress;
class KvTrafo;
class KvVector;

typedef int eKvColorDifference;

class KvICCProfilePrtr : public KvICCProfile
{
    KV_DECLARE_CAST(KvICCProfilePrtr, KvICCProfile)

    // Device class 'prtr', colour space 'CMYK', PCS 'Lab '.
    KvICCProfilePrtr();
    ~KvICCProfilePrtr() override;

    // The device-to-PCS transform of a reference profile whose gamut the perceptual
    // rendering code 13 compresses chroma into (adopt: take over the caller's reference).
    virtual void SetCompressionRefTrafo(KvTrafo* trafo, bool adopt);
    // Rendering codes (KvXYZTrafoBase::New) of perceptual or saturation tables, the chroma
    // factor and the weight 0..1 of the second code.
    virtual void SetPerceptualCompression(int rendering, double chromaFactor, int rendering2,
                                          double mergeFactor);
    virtual void SetSaturationCompression(int rendering, double chromaFactor, int rendering2,
                                          double mergeFactor);
    // Colour differences of the inversions of B2A0, B2A1, B2A2; -1 keeps a value.
    virtual void SetColorDifferences(eKvColorDifference b2a0, eKvColorDifference b2a1,
                                     eKvColorDifference b2a2);
    // Black generation (CMY to device colour); null clears it.
    virtual void SetSeparation(KvColorSeparationBase* separation, bool adopt);
    // Kept only for a generation method (low byte of its mode) of 2 or more; otherwise
    // the slot is emptied.
    virtual void SetMultiColorGeneration(KvMultiColorGeneration* generation, bool adopt);

    // The media white and black as 'wtpt' and 'bkpt' (any colour type XYZ can be had
    // from, XYZ on the 0..100 scale).
    virtual void SetWhite(const KvVector& white);
    virtual void SetBlack(const KvVector& black);

    // New XYZ-to-XYZ rendering transform of an intent (0 perceptual, 1 relative,
    // 2 saturation, 3 absolute) between the media points and the PCS (toPCS) or back.
    // The caller owns it.
    virtual KvTrafo* GetCompression(int intent, bool toPCS);
    // The model's colour of the separation's (or the generation's) darkest device
    // colour; without a model the current black point.
    virtual KvVector CalcSeparationBlack(KvTrafo* model);

    // One device-to-PCS table of the transform (none for null or a grid below 2).
    // gridData: the device values of a printed chart (one colour per column); the
    // table's nodes then lie on the steps the chart printed, its input curves taking
    // each step to its node (rows other than the device channels: error 23). Empty: the
    // transform's own channel-wise curves.
    virtual void CalcA2BTag(KvTrafo* trafo, icTagSignature sig, int grid, const KvMatrix& gridData,
                            KvProgress* progress);
    // The PCS-to-device table inverting a written A2B table transform. A multi-colour
    // generation whose destination type is not the table's device type is error 34.
    virtual void CalcB2ATag(KvTrafo* a2b, icTagSignature sig, eKvColorDifference cd, int grid,
                            KvProgress* progress);
    // The fitted inverse as a new tag (the caller's), null for null or a grid below 2.
    virtual KvICCLutTag* CalcB2ATagOptimized(KvTrafo* a2b, icTagSignature sig,
                                             eKvColorDifference cd, int grid, KvProgress* progress);
    // The plain node-by-node inverse as a new tag, null likewise.
    virtual KvICCLutTag* CalcB2ATagDefault(KvTrafo* a2b, icTagSignature sig, eKvColorDifference cd,
                                           int grid, KvProgress* progress);

    // 'gamt' from the profile's own relative-colorimetric tables (B2A1, A2B1): the
    // colour difference (CIE 1976) of a PCS colour and its round trip through them;
    // within 5 the colour is in gamut, from 10 on out of gamut, linear between. A grid
    // below 2 writes no tag.
    virtual void CalcGamutTag(int grid, KvProgress* progress);
    // 'gamt' of the grid from a transform of the PCS to one channel of differences
    // (0..100); none for a null transform or a grid below 2.
    virtual void FillGamutTag(KvTrafo* pcsToDifference, int grid, KvProgress* progress);

    // The whole table set from a model: 'wtpt', 'bkpt', A2B1, B2A1, A2B0, B2A0, A2B2,
    // B2A2, 'gamt', 'kTRC'. A null model writes nothing. Either every tag of the set is
    // the new one or, on an error or a cancel (passed on to the caller), the profile
    // keeps the tags and header it had before the call.
    virtual void CalcLUTs(KvTrafo* model, int gridA2B0, int gridA2B1, int gridA2B2, int gridB2A0,
                          int gridB2A1, int gridB2A2, int gridGamut, const KvMatrix& gridData,
                          KvProgress* progress);
    // Fits the model to device values and measurements (repeated device values merged),
    // then as above; nothing is written when no model could be fitted.
    virtual void CalcLUTs(const KvMatrix& device, const KvMatrix& measured, int gridA2B0,
                          int gridA2B1, int gridA2B2, int gridB2A0, int gridB2A1, int gridB2A2,
                          int gridGamut, const KvMatrix& gridData, KvProgress* progress);

    // Sizes of the inversion behind a B2A table of grid g: device grid points per channel,
    // dynamic RGB grid and Lab grid of the target colours, the distance beyond which a Lab
    // target counts as too far out of gamut, and the points of the grey axis.
    struct InversionSizes
    {
        int deviceGrid, rgbGrid, labGrid;
        double dropThreshold;
        int axisPoints;
    };
    static InversionSizes GetInversionSizes(int grid);
    // Linear node indexes of the white (highest L, neutral) and the black (lowest L,
    // neutral) of a Lab CLUT of an odd grid.
    static long WhiteNodeIndex(int grid);
    static long BlackNodeIndex(int grid);
    // The nodes of a Lab CLUT a reader mixes the white (highest L, neutral) from: the white
    // node of an odd grid, the four nodes of the top plane around the neutral axis of an
    // even one (a grid of 2: its whole top plane).
    static std::vector<long> WhiteNodeIndexes(int grid);

    KvTrafo* GetCompressionRefTrafo() const { return fCompressionRef.Get(); }
    KvColorSeparationBase* GetSeparation() const { return fSeparation.Get(); }
    KvMultiColorGeneration* GetMultiColorGeneration() const { return fMultiColor.Get(); }
    eKvColorDifference GetColorDifference(int intent) const;

private:
    void CalcLUTsUnguarded(KvTrafo* model, const int grids[7], const KvMatrix& gridData,
                           KvProgress* progress);
    // The device black the inversion pins and clips to; totalInk receives the
    // separation's total ink (400 without one).
    KvVector DeviceBlack(double& totalInk);

    KvSmartPtr<KvTrafo> fCompressionRef;
    int fPercRendering = 0;
    int fPercRendering2 = 0;
    int fSatRendering = 0;
    int fSatRendering2 = 0;
    KvSmartPtr<KvColorSeparationBase> fSeparation;
    KvSmartPtr<KvMultiColorGeneration> fMultiColor;
    double fPercChroma = 1.0;
    double fSatChroma = 1.0;
    double fPercMerge = 0.0;
    double fSatMerge = 0.0;
    eKvColorDifference fColorDifference[3] = {21, 22, 23};
};
