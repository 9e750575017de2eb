/*
 * Converts ICC tag elements between their stored bytes and colours, matrices, curves, gamma tables
 * and byte blocks. Apart from the 'vcgt' tag, the setters lay their numbers out in host byte order
 * and pass that order to SetData, while the getters read through HostData. The readers of colours,
 * matrices and curves check the size first and throw error 31 for an element that is too short. A
 * SwapData override turns each number by its own width and then flips the order flag, so that flag
 * and bytes stay in step. KvICCCurveFault examines curve contents separately and returns a text
 * instead of throwing.
 */
#include "KvColor/ICC/KvICCColorTags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvGamma.h"

namespace
{
// The cast to int comes before the one to long so that the sign survives where long has 64 bits:
// 0xFFFF0000 must become -65536, not 4294901760.
double Fixed(const unsigned char* p)
{
    return fixedlong2double(static_cast<long>(static_cast<int>(KvICCGet32(p))));
}

// The mask keeps the low 32 bits, so a negative value is stored as its two's complement pattern,
// which Fixed turns back into the same sign.
void SetFixed(unsigned char* p, double x)
{
    KvICCSet32(p, static_cast<unsigned int>(double2fixedlong(x) & 0xFFFFFFFFl));
}
} // namespace

// ---- 'XYZ ' ----

KvICCXYZTag::KvICCXYZTag(icTagSignature sig) : KvICCTag(sig, 'XYZ ') {}

// Accepts a colour of another type too, since it is converted to XYZ before the three numbers are
// written.
void KvICCXYZTag::SetColor(const KvVector& colour)
{
    KvVector xyz = KvColorConversion('XYZ ', colour);
    unsigned char data[12];
    for (int i = 0; i < 3; ++i)
        SetFixed(data + 4 * i, xyz[i]);
    SetData(data, 12, KvGetEndian());
}

// An element without data reads as XYZ zero; one with fewer than 12 bytes is an error. Bytes after
// the third number are ignored.
KvVector KvICCXYZTag::GetColor()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr) return ZeroXYZ();
    if (size < 12) throw KvError(31, nullptr, __FILE__, __LINE__);
    return KvVector(3, 'XYZ ', Fixed(p), Fixed(p + 4), Fixed(p + 8));
}

void KvICCXYZTag::SwapData()
{
    // At most three numbers are swapped, the ones GetColor reads; a shorter element has only its
    // whole 32-bit words turned.
    KvICCSwap32(RawData(), std::min<unsigned long>(DataSize() / 4, 3));
    FlipDataOrder();
}

void KvICCXYZTag::Dump(KvXStream& out)
{
    out.WriteStr(GetColor().GetString());
}

void KvICCXYZTag::Parse(const KvString& text)
{
    KvVector v(3, 'XYZ ');
    v.SetString(text);
    // The type is set again after the text is read, so that SetColor converts from XYZ whatever
    // type SetString left behind.
    v.SetType('XYZ ');
    SetColor(v);
}

KvString KvICCXYZTag::GetInfo()
{
    KvVector c = GetColor();
    // Values are shown in percent, 0.9642 as 96.42, except for 'lumi', whose numbers are absolute.
    if (GetSignature() != 'lumi')
        for (int i = 0; i < c.GetDim(); ++i)
            c[i] *= 100.0;
    return KvString("XYZ = ") + KvColor2KvString(c);
}

// ---- 'chad' ----

KvChromaticAdaptationTag::KvChromaticAdaptationTag(icTagSignature sig) : KvICCTag(sig, 'sf32') {}

// Writes the nine numbers row by row: element (1, 2) lies at byte 4 * (3 * 1 + 2) = 20. GetMatrix
// uses the same order.
void KvChromaticAdaptationTag::SetMatrix(const KvMatrix& m)
{
    unsigned char data[36];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            SetFixed(data + 4 * (3 * i + j), m(i, j));
    SetData(data, 36, KvGetEndian());
}

KvMatrix KvChromaticAdaptationTag::GetMatrix()
{
    KvMatrix m(3, 3, 0);
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr)
    {
        // No data means no adaptation, hence the unit matrix instead of an error.
        m.Unit();
        return m;
    }
    if (size < 36) throw KvError(31, nullptr, __FILE__, __LINE__);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = Fixed(p + 4 * (3 * i + j));
    return m;
}

void KvChromaticAdaptationTag::SwapData()
{
    KvICCSwap32(RawData(), DataSize() / 4);
    FlipDataOrder();
}

void KvChromaticAdaptationTag::Dump(KvXStream& out)
{
    out.WriteStr(GetMatrix().GetString());
}

// ---- 'curv' ----

KvICCCurveTag::KvICCCurveTag(icTagSignature sig) : KvICCTag(sig, 'curv') {}

// Stores a 32-bit count followed by 16-bit entries. Exactly one entry is a gamma in steps of
// 1/256, for which min and max play no part; any other count is a table scaled from min..max.
void KvICCCurveTag::SetCurve(const KvVector& curve, double min, double max)
{
    const int n = curve.GetDim();
    std::vector<unsigned char> data(4 + 2 * static_cast<size_t>(n), 0);
    KvICCSet32(data.data(), static_cast<unsigned int>(n));
    if (n == 1)
    {
        // Rounds to the nearest step: gamma 2.2 gives 563.7, stored as 563 and read back as about
        // 2.1992. The limits are tested before the cast, because converting an out-of-range double
        // is undefined; a negative gamma becomes 0.
        const double code = curve[0] * 256.0 + 0.5;
        unsigned short g = 0;
        if (code >= 65535.0)
            g = 65535;
        else if (code > 0.0)
            g = static_cast<unsigned short>(code);
        KvICCSet16(data.data() + 4, g);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            KvICCSet16(data.data() + 4 + 2 * i, double2ushort(curve[i], min, max));
    }
    SetData(data.data(), data.size(), KvGetEndian());
}

// Unlike GetColor, it throws error 33 when there is no data. A count of 0 yields an empty vector.
void KvICCCurveTag::GetCurve(KvVector& curve, double min, double max)
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr) throw KvError(33, nullptr, __FILE__, __LINE__);
    if (size < 4) throw KvError(31, nullptr, __FILE__, __LINE__);
    // The count is held in 64 bits so that the size test cannot wrap: with 32 bits, a count of
    // 0x80000000 would double to 0 and pass.
    const unsigned long long n = KvICCGet32(p);
    if (size < 4 + 2 * n) throw KvError(31, nullptr, __FILE__, __LINE__);
    curve.SetDim(static_cast<int>(n));
    if (n == 1)
        curve[0] = KvICCGet16(p + 4) / 256.0;
    else
        for (unsigned long long i = 0; i < n; ++i)
            curve[static_cast<int>(i)] = ushort2double(KvICCGet16(p + 4 + 2 * i), min, max);
}

void KvICCCurveTag::SwapData()
{
    if (RawData() != nullptr && DataSize() >= 4)
    {
        // The leading count is 32 bits wide and everything after it 16, so the two parts are
        // swapped separately.
        KvICCSwap32(RawData(), 1);
        KvICCSwap16(RawData() + 4, (DataSize() - 4) / 2);
    }
    FlipDataOrder();
}

void KvICCCurveTag::Dump(KvXStream& out)
{
    KvVector curve;
    GetCurve(curve, 0.0, 1.0);
    for (int i = 0; i < curve.GetDim(); ++i)
        out.Printf("%d\t%.5f\n", i, curve[i]);
}

// ---- 'para' ----

KvICCParametricCurveTag::KvICCParametricCurveTag(icTagSignature sig) : KvICCTag(sig, 'para') {}

// The table is indexed by function type; the range test must come first. Type 3, for instance, has
// five parameters.
int KvICCParametricCurveTag::CalcParamCount(int functionType)
{
    static const int counts[5] = {1, 3, 4, 5, 7};
    if (functionType < 0 || functionType > 4)
        throw KvError(3,
                      KvString::printf("parametric curve of function type %d: only types 0 to 4 "
                                       "are defined",
                                       functionType)
                          .c_str(),
                      __FILE__, __LINE__);
    return counts[functionType];
}

// The type occupies the first two bytes and the parameters start at byte 4, so type 3 needs 4 + 4
// * 5 = 24 bytes.
void KvICCParametricCurveTag::GetParams(int& functionType, KvVector& params)
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr) throw KvError(33, nullptr, __FILE__, __LINE__);
    if (size < 4) throw KvError(31, nullptr, __FILE__, __LINE__);
    functionType = KvICCGet16(p);
    const int count = CalcParamCount(functionType);
    if (size < 4 + 4ul * count) throw KvError(31, nullptr, __FILE__, __LINE__);
    params.SetDim(count);
    for (int i = 0; i < count; ++i)
        params[i] = Fixed(p + 4 + 4 * i);
}

// Returns an empty string when there is nothing to report. That includes tags of other kinds and
// elements too short to read, which GetCurve and GetParams answer with their own errors.
KvString KvICCCurveFault(KvICCTag& tag)
{
    // Read where the data lie, without taking a copy of an element the tag shares with
    // another (the readers' HostData would).
    const bool curv = dynamic_cast<KvICCCurveTag*>(&tag) != nullptr;
    if (!curv && dynamic_cast<KvICCParametricCurveTag*>(&tag) == nullptr) return KvString();
    unsigned long size = 0;
    const unsigned char* p = tag.GetData(size, KvGetEndian());
    if (p == nullptr || size < 4) return KvString();
    if (curv)
    {
        if (KvICCGet32(p) == 1 && size >= 6 && KvICCGet16(p + 4) == 0)
            return "a 'curv' of one entry, gamma 0: a gamma must be above 0";
        return KvString();
    }
    const int type = KvICCGet16(p);
    // Tested before CalcParamCount, which would throw for such a type instead of letting the text
    // be returned.
    if (type > 4)
        return KvString::printf("a 'para' of function type %d: only types 0 to 4 are defined",
                                type);
    const int count = KvICCParametricCurveTag::CalcParamCount(type);
    if (size < 4 + 4ul * count) return KvString();
    std::vector<double> params(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        params[static_cast<size_t>(i)] = Fixed(p + 4 + 4 * i);
        if (!std::isfinite(params[static_cast<size_t>(i)]))
            return KvString::printf("a 'para' of function type %d whose parameter %d is no "
                                    "finite number",
                                    type, i + 1);
    }
    if (!(params[0] > 0.0))
        return KvString::printf("a 'para' of function type %d with gamma %g: a gamma must be "
                                "above 0",
                                type, params[0]);
    // Types 1 and 2 derive their starting point by dividing by a. Types 3 and 4 carry the break
    // point as a parameter of its own, so a = 0 is not reported for them.
    if ((type == 1 || type == 2) && params[1] == 0.0)
        return KvString::printf("a 'para' of function type %d with a = 0: the curve starts at "
                                "-b/a",
                                type);
    return KvString();
}

void KvICCParametricCurveTag::SwapData()
{
    if (RawData() != nullptr && DataSize() >= 4)
    {
        // Only the 16-bit type is turned; bytes 2 and 3 hold no value that GetParams reads and
        // stay as they are.
        KvICCSwap16(RawData(), 1);
        KvICCSwap32(RawData() + 4, (DataSize() - 4) / 4);
    }
    FlipDataOrder();
}

void KvICCParametricCurveTag::Dump(KvXStream& out)
{
    int type = 0;
    KvVector params;
    GetParams(type, params);
    out.Printf("Function type: %d\n", type);
    out.Printf("Parameters:");
    for (int i = 0; i < params.GetDim(); ++i)
        out.Printf(" %f", params[i]);
    out.Printf("\n");
}

// ---- 'vcgt' ----

KvICCGammaTag::KvICCGammaTag(icTagSignature sig) : KvICCTag(sig, 'vcgt') {}

// The record is marked big-endian whatever the host, because its bytes are already in file order.
void KvICCGammaTag::SetGammaTable(KvGamma& gamma)
{
    long length = 0;
    const void* record = gamma.GetData(length);
    SetData(record, static_cast<unsigned long>(length), kBigEndian);
}

void KvICCGammaTag::GetGammaTable(KvGamma& gamma)
{
    // The record is opaque to the tag: only the order flag follows the host, the
    // bytes stay in file order, which is what the table parses.
    if (GetDataOrder() != KvGetEndian()) FlipDataOrder();
    gamma.SetData(RawData(), static_cast<long>(DataSize()));
}

// ---- 'data' ----

KvDataTag::KvDataTag(icTagSignature sig) : KvICCTag(sig, 'data') {}

// Puts a 32-bit flag of 1, the ICC mark for binary data, before the bytes. A null or empty buffer
// leaves an element of the flag alone.
void KvDataTag::SetDataBuffer(KvBuffer* buffer)
{
    unsigned long n = 0;
    const void* bytes = buffer != nullptr ? buffer->GetBuffer(&n) : nullptr;
    if (bytes == nullptr) n = 0;
    std::vector<unsigned char> data(4 + static_cast<size_t>(n));
    KvICCSet32(data.data(), 1);
    if (n > 0) std::memcpy(data.data() + 4, bytes, n);
    SetData(data.data(), data.size(), KvGetEndian());
}

// Passes on the bytes after the flag without looking at the flag's value; an element of four bytes
// or fewer writes nothing.
void KvDataTag::GetDataBuffer(KvBuffer* buffer)
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (buffer != nullptr && p != nullptr && size > 4) buffer->Write(p + 4, size - 4);
}

void KvDataTag::SwapData()
{
    // Only the flag is a number; the bytes behind it have no byte order and must not be turned.
    if (RawData() != nullptr && DataSize() >= 4) KvICCSwap32(RawData(), 1);
    FlipDataOrder();
}

void KvDataTag::Dump(KvXStream&) {}
