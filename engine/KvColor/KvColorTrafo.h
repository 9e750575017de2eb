// Device colour conversion: KvColorTrafo converts a colour of any colour type into any
// other -- device RGB, HSV, HLS, CMY, CMYK, grey, n-colour and 'mc' ink sets, density,
// norm spaces, and through its base KvCIETrafo every CIE, polar and spectral type. It
// walks a chain of single conversion steps, one rule per current type; the steps are
// virtual, so derived transforms (separations, RGB models) replace single steps and
// keep the routing.
//
// KvColorConversion / KvColorConversionMatrix are the engine's shared conversion
// entries; KvColor2NormTrafo / KvNorm2ColorTrafo map a colour type to its norm space
// (0..1 per channel) and back.
#pragma once

#include "KvColor/KvCIETrafo.h"

class KvDataBase;
class KvTrafoList;

class KvColorTrafo : public KvCIETrafo
{
public:
    enum
    {
        // Channels 0..6 of a multi-colour input may be given an ink colour.
        kMCColorCount = 7
    };

    // KvCIETrafo(src, dst) with no channel colours set.
    explicit KvColorTrafo(unsigned long srcType = 0, unsigned long dstType = 0);
    KvColorTrafo(const KvColorTrafo& other);
    KvColorTrafo& operator=(const KvColorTrafo&) = delete;
    ~KvColorTrafo() override;

    // The type name and cast stay those of KvCIETrafo.

    // The step loop: the colour converted to type (0: the destination type, or the
    // source type when that is 0 too). Error 10 (WrongDataType) when there is no route.
    KvVector Convert(unsigned long type, const KvVector& colour) const override;
    // The steps read the settings only.
    bool IsThreadSafe() const override { return IsExactly<KvColorTrafo>(); }

    // The KvTrafo part, then "SrcType" and "DstType" as colour-type names.
    void Save(KvDataBase& db) override;
    // The KvTrafo part, then source and destination type from "SrcType" / "DstType";
    // both the names written by Save and plain four-character codes are understood.
    void Load(KvDataBase& db) override;
    // Property 1 (channel-wise) is 1 when the source or, failing that, the
    // destination type is a norm type.
    int GetProperty(int index) override;

    // Conversion steps. Each returns a new vector; none changes the transform.
    // Device RGB 0..255 (squared, fixed D50 model) to XYZ under the reference white.
    virtual KvVector RGB2XYZ(const KvVector& rgb) const;
    // The inverse of RGB2XYZ, without clipping.
    virtual KvVector XYZ2RGB(const KvVector& xyz) const;
    virtual KvVector RGB2CMY(const KvVector& rgb) const;
    virtual KvVector CMY2RGB(const KvVector& cmy) const;
    // One channel 'GRAY': (3 C + 4 M + Y) / 8.
    virtual KvVector CMY2Gray(const KvVector& cmy) const;
    virtual KvVector Gray2CMY(const KvVector& gray) const;
    // Black generation and removal through a KvColorSeparationBase built for the call.
    virtual KvVector CMY2CMYK(const KvVector& cmy) const;
    virtual KvVector CMYK2CMY(const KvVector& cmyk) const;
    // A copy typed type with GetDim(type) channels, channels from 4 on set to 0.
    virtual KvVector CMYK2MultiColor(const KvVector& cmyk, unsigned long type) const;
    // Ink mixing by the channel colours (or fixed channel roles without them).
    virtual KvVector MultiColor2CMYK(const KvVector& colour) const;
    // As MultiColor2CMYK on C, M, Y only; four channels typed 'CMYK' with black 0.
    virtual KvVector MultiColor2CMY(const KvVector& colour) const;
    // A copy typed type with GetDim(type) channels; missing channels are 0.
    virtual KvVector MultiColor2MultiColor(const KvVector& colour, unsigned long type) const;
    // Channel colour of ink index 0..6, stored as 'CMYK'. A colour of type 0 and any
    // other index are ignored.
    virtual void SetMCColor(int index, const KvVector& colour);

    // The stored channel colour (empty, type 0, while unset or out of range).
    const KvVector& GetMCColor(int index) const;

    // Hue in degrees 0..360, the other channels 0..100, RGB 0..255.
    static KvVector RGB2HSV(const KvVector& rgb);
    static KvVector HSV2RGB(const KvVector& hsv);
    static KvVector RGB2HLS(const KvVector& rgb);
    static KvVector HLS2RGB(const KvVector& hls);
    static double HLSValue2RGB(double m1, double m2, double hue);
    // Colour to its norm space (0..1 per channel) by the type's value range, and back.
    static KvVector Any2Norm(const KvVector& colour);
    static KvVector Norm2Any(const KvVector& colour, unsigned long type);

    // The fixed RGB model: 3 x 3, rows X, Y, Z, columns linear R, G, B (0..1), whose
    // rows sum to the D50 white; and its inverse (made once per process).
    static const KvMatrix& RGBNorm2D50XYZ();
    static const KvMatrix& D50XYZ2RGBNorm();

protected:
    KvVector fMCColors[kMCColorCount]; // channel colours as 'CMYK'; empty when unset
};

// The plain conversion with the default device models; the shared instance behind
// KvColorConversion.
class KvDefaultColorTrafo : public KvColorTrafo
{
public:
    explicit KvDefaultColorTrafo(unsigned long srcType = 0, unsigned long dstType = 0);
    ~KvDefaultColorTrafo() override;

    // Property 1 is 1 when the source type is set and equals the destination type.
    int GetProperty(int index) override;
    // A colour already of the destination type (or any colour when no type is set)
    // leaves Transform unchanged; derived classes are not judged.
    bool PassesUnchanged(const KvVector& in) const override;
    bool IsThreadSafe() const override { return IsExactly<KvDefaultColorTrafo>(); }
};

// A colour type to its norm space: channel i = (v[i] - minimum[i]) / range[i].
class KvColor2NormTrafo : public KvColorTypeTrafo
{
public:
    explicit KvColor2NormTrafo(unsigned long type);
    ~KvColor2NormTrafo() override;

    // A new type stores its norm type, minima and ranges; the same type does nothing.
    void SetColorType(unsigned long type);
    unsigned long GetColorType() const { return fType; }
    unsigned long GetNormType() const { return fNormType; }

    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    bool IsThreadSafe() const override { return IsExactly<KvColor2NormTrafo>(); }
    int GetProperty(int index) override;

protected:
    unsigned long fType;
    unsigned long fNormType;
    KvVector fMin;
    KvVector fRange;
};

// A norm space back to its colour type: channel i = minimum[i] + v[i] * range[i].
class KvNorm2ColorTrafo : public KvColor2NormTrafo
{
public:
    explicit KvNorm2ColorTrafo(unsigned long type);
    ~KvNorm2ColorTrafo() override;

    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    bool IsThreadSafe() const override { return IsExactly<KvNorm2ColorTrafo>(); }
};

// The colour as type: a copy when it already has that type, else converted by the
// shared default transform.
KvVector KvColorConversion(unsigned long type, const KvVector& colour);
// The same for every column of a matrix.
KvMatrix KvColorConversionMatrix(unsigned long type, const KvMatrix& colours);
// The shared KvDefaultColorTrafo(0, 0), built on first use and kept to process exit.
KvColorTrafo& DefaultColorConversion();
// Wraps a non-empty chain in norm transforms: a KvNorm2ColorTrafo in front when its
// source type is of class 'CIE ', 'DCS ' or 'OTHR', a KvColor2NormTrafo at the end when
// its destination type is; the chain then takes and gives values in 0..1.
void KvColor2NormTrafoList(KvTrafoList* list);
