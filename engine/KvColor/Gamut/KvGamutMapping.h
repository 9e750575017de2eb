// Gamut mapping around a device model:
//
//   KvOOGMappingTrafo     moves colours a device cannot print to a nearby printable
//                         colour, first in chroma and then in a/b position, leaving a
//                         tolerance so that colours just outside stay close
//   KvCompressionTrafo    black/white point compression in XYZ between two device
//                         models, optionally followed by a per-hue chroma scaling
//   KvCalcIntegrityTrafo  colour difference between a colour and the colour after two
//                         transforms (round-trip accuracy of a profile)
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTriangle.h"

class KvColorSeparationBase;
class KvMatrix;
class KvMultiColorGeneration;

class KvOOGMappingTrafo : public KvColorTypeTrafo
{
public:
    // Mapping space 'Lcs ', lightness method 1, tolerances 6 (chroma) and 3 (distance),
    // no mapping data.
    KvOOGMappingTrafo();
    // Tolerances by mode (SetOptionsByColorDifference), then SetMappingTrafo.
    KvOOGMappingTrafo(KvTrafo* deviceModel, KvColorSeparationBase* separation,
                      KvMultiColorGeneration* generation, eKvColorDifference mode);
    ~KvOOGMappingTrafo() override;

    // Resets space and lightness method; "Delta-Perceptual", "Delta-Colorimetric" and
    // "Delta-Saturation" keep close to the gamut (6 and 3) and return the mode the
    // inversion behind the mapping should use (21, or 24 for the other two); every
    // other mode loosens both tolerances to 10 and comes back unchanged.
    eKvColorDifference SetOptionsByColorDifference(eKvColorDifference mode);

    // Samples the device's reachable colours through the model (a CMYK or multi-ink
    // model through the separation and generation, or defaults of its own) and hands
    // them to SetMappingData. A null model does nothing; separation and generation are
    // used only during the call.
    void SetMappingTrafo(KvTrafo* deviceModel, KvColorSeparationBase* separation,
                         KvMultiColorGeneration* generation);
    // Fits the mapping table and the hull to PCS colours (one per column). No columns:
    // the mapping becomes invalid and the hull stays as it was.
    void SetMappingData(const KvMatrix& pcsColours);
    bool IsValid() const { return static_cast<bool>(fMapping); }

    // The gamut colour a colour of the mapping space is steered to: the colour itself
    // inside the hull. Invalid mapping: error 20.
    virtual KvVector NextGamutColor(const KvVector& colour) const;

    unsigned long GetDstType(unsigned long srcType) const override;
    // The mapped colour, typed 'Lab '. Invalid mapping: error 20.
    KvVector Transform(const KvVector& in) override;
    // Reads only its settings, the hull and the mapping table: safe once the mapping is
    // set and its table is.
    bool IsThreadSafe() const override;

    unsigned long GetMappingSpace() const { return fSpace; }
    int GetLightnessMethod() const { return fLightnessMethod; }
    double GetChromaTolerance() const { return fChromaTolerance; }
    double GetDistanceTolerance() const { return fDistanceTolerance; }
    const KvPointHull& GetHull() const { return fHull; }

protected:
    // Target lightness for the excess d toward gamut colour g (method table; a method
    // outside 0..3 is error 3).
    double TargetLightness(double L, double gL, double d, double s) const;

    unsigned long fSpace;
    KvSmartPtr<KvTrafo> fMapping;
    int fLightnessMethod;
    double fChromaTolerance;
    double fDistanceTolerance;
    KvPointHull fHull;
};

class KvCompressionTrafo : public KvColorTypeTrafo
{
public:
    KvCompressionTrafo();
    ~KvCompressionTrafo() override;

    // Builds the XYZ compression from the black and white of each model (either may be
    // null; given blacks are used as described by their type) and, for rendering code
    // 13 with both models, the per-hue chroma scaling from the two gamuts.
    virtual void InitTrafo(KvTrafo* srcModel, KvTrafo* dstModel, int renderingCode,
                           const KvVector& srcBlack, const KvVector& dstBlack);

    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

    KvTrafo* GetCompression() const { return fCompression.Get(); }
    KvTrafo* GetChromaScaling() const { return fChromaScaling.Get(); }

private:
    KvSmartPtr<KvTrafo> fCompression;
    KvSmartPtr<KvTrafo> fChromaScaling;
};

class KvCalcIntegrityTrafo : public KvColorTypeTrafo
{
public:
    KvCalcIntegrityTrafo();
    ~KvCalcIntegrityTrafo() override;

    // Holds both transforms (adopt: take over the caller's references); either may be
    // null.
    virtual void InitTrafo(KvTrafo* first, KvTrafo* second, bool adopt);

    // The first transform's source type, else the second's, else 'Lab '.
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // One 'GRAY' channel: "DeltaE-76" between the input and its image through both.
    KvVector Transform(const KvVector& in) override;

private:
    KvSmartPtr<KvTrafo> fFirst;
    KvSmartPtr<KvTrafo> fSecond;
};
