#pragma once

#include "KvColor/ICC/KvICCTag.h"

class KvVector;
class KvMatrix;
class KvBuffer;
class KvGamma;

// Type 'XYZ ': white point, black point, colorants, luminance. Values on the ICC
// scale (white Y = 1) as s15Fixed16.
class KvICCXYZTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCXYZTag, KvICCTag)

    explicit KvICCXYZTag(icTagSignature sig = 'wtpt');
    // Converts the colour to 'XYZ ' and stores its three values as one triple.
    void SetColor(const KvVector& colour);
    // The first triple as an 'XYZ ' vector; without data (0, 0, 0). Data shorter than
    // 12 bytes: error 31.
    KvVector GetColor();

    void SwapData() override;
    void Dump(KvXStream& out) override;
    void Parse(const KvString& text) override;
    KvString GetInfo() override;
};

// Signature 'chad', type 'sf32': the 3x3 chromatic adaptation matrix.
class KvChromaticAdaptationTag : public KvICCTag
{
    KV_DECLARE_CAST(KvChromaticAdaptationTag, KvICCTag)

    explicit KvChromaticAdaptationTag(icTagSignature sig = 'chad');
    void SetMatrix(const KvMatrix& m);
    // Row by row; without data the unit matrix; data shorter than 36 bytes: error 31.
    KvMatrix GetMatrix();

    void SwapData() override;
    void Dump(KvXStream& out) override;
};

// Type 'curv': a tone curve as identity (no entries), gamma (one entry) or table.
class KvICCCurveTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCCurveTag, KvICCTag)

    explicit KvICCCurveTag(icTagSignature sig = 'kTRC');
    // One value is a gamma (unsigned 8.8); several are samples of [min, max].
    void SetCurve(const KvVector& curve, double min, double max);
    // No data: error 33; data shorter than its count promises: error 31.
    void GetCurve(KvVector& curve, double min, double max);

    void SwapData() override;
    void Dump(KvXStream& out) override;
};

// Type 'para': an ICC parametric curve.
class KvICCParametricCurveTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCParametricCurveTag, KvICCTag)

    explicit KvICCParametricCurveTag(icTagSignature sig = 'kTRC');
    // 1, 3, 4, 5, 7 parameters for function types 0 to 4; others: error 3, naming the type.
    static int CalcParamCount(int functionType);
    void GetParams(int& functionType, KvVector& params);

    void SwapData() override;
    void Dump(KvXStream& out) override;
};

// Why a 'curv' or 'para' tag gives no tone curve a transform can use; empty when it
// gives one, when the tag is of another type, or when its data are too short (the
// readers' own errors say so). A one-entry 'curv' of gamma 0 maps every value to 1; a
// 'para' needs a function type of 0 to 4, a gamma above 0, for types 1 and 2 an a other
// than 0 (the curve starts at -b/a) and parameters that are finite numbers. The text
// describes the curve and its fault: "a 'para' of function type 0 with gamma -2.2: ...".
KvString KvICCCurveFault(KvICCTag& tag);

// Type 'vcgt': the video-card gamma table of monitor profiles, kept as the record in
// file order.
class KvICCGammaTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCGammaTag, KvICCTag)

    explicit KvICCGammaTag(icTagSignature sig = 'vcgt');
    // The data becomes a copy of the table's external record (file order).
    void SetGammaTable(KvGamma& gamma);
    // Parses the record into the table; a malformed record is error 19 (FormatErr).
    void GetGammaTable(KvGamma& gamma);
};

// Type 'data': a payload kept in a private tag (flag 1 = binary).
class KvDataTag : public KvICCTag
{
    KV_DECLARE_CAST(KvDataTag, KvICCTag)

    explicit KvDataTag(icTagSignature sig = 'data');
    // Data = flag 1 and every byte the memory stream holds.
    void SetDataBuffer(KvBuffer* buffer);
    // Writes the payload into the memory stream at its position.
    void GetDataBuffer(KvBuffer* buffer);

    void SwapData() override;
    void Dump(KvXStream& out) override;
};
