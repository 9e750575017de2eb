// Colour-type transforms: KvColorTypeTrafo, whose channel counts follow from its
// colour types, and KvCIETrafo, which converts between the CIE, polar, spectral,
// density and colour-temperature types step by step with XYZ as the hub, under its own
// white, reference XYZ, observer and CIECAM02 viewing conditions.
#pragma once

#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

class KvLcsConversion;

// Base of every transform that maps one colour type to another. It has no fields:
// the channel counts are those of GetSrcType() and GetDstType(GetSrcType()).
class KvColorTypeTrafo : public KvTrafo
{
public:
    ~KvColorTypeTrafo() override;

    // GetDim of GetSrcType() (0, any, for the type 0).
    int GetSrcDim() const override;
    // GetDim of GetDstType(GetSrcType()) when that type is not 0, else srcDim.
    int GetDstDim(int srcDim) const override;

protected:
    KvColorTypeTrafo();
};

class KvCIETrafo : public KvColorTypeTrafo
{
public:
    // Source type 0 takes any colour; destination type 0 means "same as the source".
    // White D50 emission, 2-degree observer, reference XYZ from both, CIECAM02
    // parameters empty, no Lcs conversion yet.
    explicit KvCIETrafo(unsigned long srcType = 0, unsigned long dstType = 0);
    KvCIETrafo(const KvCIETrafo& other);
    KvCIETrafo& operator=(const KvCIETrafo&) = delete;
    ~KvCIETrafo() override;

    KV_DECLARE_CAST(KvCIETrafo, KvTrafo)

    unsigned long GetSrcType() const override;
    // The destination type, or srcType when the destination type is 0.
    unsigned long GetDstType(unsigned long srcType) const override;
    // Convert(destination type, in) through the virtual Convert. A destination type
    // of 0 stands for the source type, and when that is 0 too for the type of in, so
    // such a transform converts to its source type or copies.
    KvVector Transform(const KvVector& in) override;
    // Conversion reads the settings only (the Lcs conversion is made once, atomically).
    bool IsThreadSafe() const override { return IsExactly<KvCIETrafo>(); }

    virtual void SetSrcType(unsigned long type);
    virtual void SetDstType(unsigned long type);
    // The colour converted to type; error 10 (WrongDataType) when there is no route.
    virtual KvVector Convert(unsigned long type, const KvVector& colour) const;
    // Every column converted through Convert; an empty matrix gives an empty matrix of
    // the requested type.
    virtual KvMatrix ConvertMatrix(unsigned long type, const KvMatrix& colours) const;

    // The white emission ('emis', error 10 otherwise); rescaled to Y = scale under the
    // observer when scale > 0. The reference XYZ follows it.
    void SetWhiteBase(const KvVector& emission, double scale);
    // The reference XYZ ('XYZ ', error 10 otherwise); with deriveEmission the white
    // emission is replaced by an emission of that XYZ. A white (here and in the two
    // setters around) whose X, Y or Z is not a positive number is error 22 and changes
    // nothing.
    void SetRefXYZ(const KvVector& xyz, bool deriveEmission);
    // A 3 x 36 observer (error 3, ArgErr, otherwise); the reference XYZ follows it.
    void SetObserver(const KvMatrix& observer);
    // La, Yb, F, c, Nc; missing trailing values take their defaults. La and Yb must be
    // positive and finite, F and Nc within 0.8 .. 1, c within 0.525 .. 0.69; any other
    // value is error 3 (ArgErr) and changes nothing.
    void SetCIECAM02Param(const KvVector& params);

    const KvVector& GetWhiteBase() const { return fWhite; }
    const KvVector& GetRefXYZ() const { return fRefXYZ; }
    const KvMatrix& GetObserver() const { return fObserver; }
    const KvVector& GetCIECAM02Param() const { return fCAMParams; }

    // Through the transform's Lcs conversion (made on first use, white = reference XYZ).
    KvVector XYZ2Lcs(const KvVector& xyz) const;
    KvVector Lcs2XYZ(const KvVector& lcs) const;

protected:
    // One step of Convert: the colour c moved one conversion towards type. Answers
    // false when there is no rule for the pair.
    bool ConvertStep(unsigned long type, KvVector& c) const;
    KvLcsConversion& LcsConversion() const;
    static void CheckWhite(const KvVector& xyz, int line);

    KvVector fWhite;      // white emission, 'emis', 36 values
    KvVector fRefXYZ;     // reference white, 'XYZ '
    KvMatrix fObserver;   // 3 x 36 colour-matching weights
    unsigned long fSrcType;
    unsigned long fDstType;
    KvVector fCAMParams;  // CIECAM02 La, Yb, F, c, Nc (up to five)
    mutable KvLcsConversion* fLcs; // owned cache, made on first use
};

// The colour as type: a copy when it already has that type, else converted by the
// shared default transform (D50, 2-degree observer).
KvVector KvCIEConversion(unsigned long type, const KvVector& colour);
KvMatrix KvCIEConversionMatrix(unsigned long type, const KvMatrix& colours);
// The shared default transform, built on first use and kept to process exit.
KvCIETrafo& DefaultCIEConversion();
