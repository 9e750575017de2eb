/*
 * Converts between node numbers and grid coordinates of a look-up table, and moves one node's
 * values between the table's raw memory and arrays or vectors. Setters for grid, outputs,
 * precision and data are independent and check nothing against each other, so the layout is tested
 * when a node is accessed: the accessors pass through CheckNode before touching memory. GetVector
 * and SetVector choose a path by precision, going through the byte or word accessors for integer
 * tables and copying doubles directly.
 */
#include "KvMath/KvCLUT.h"

#include <cstring>

#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"

int KvCLUT::GetGridPoints(int i) const
{
    if (i < 0 || i >= fGridPoints.GetCount())
        throw KvError(7, "KvCLUT: no such input", __FILE__, __LINE__);
    return fGridPoints[i];
}

void KvCLUT::SetGridPoints(int i, int n)
{
    if (i < 0 || i >= fGridPoints.GetCount())
        throw KvError(7, "KvCLUT: no such input", __FILE__, __LINE__);
    // The count is stored as given; changing it renumbers nodes but moves no data.
    fGridPoints[i] = n;
}

long KvCLUT::CalcTableSize() const
{
    int inputs = fGridPoints.GetCount();
    if (inputs == 0) return 0;
    long size = 1;
    // A single grid count of 0 makes the product 0, and CheckNode then refuses every node.
    for (int i = 0; i < inputs; ++i)
        size *= fGridPoints[i];
    return size;
}

// Folds the coordinates in from first to last, multiplying by each input's grid count. With grid
// 3, 4, 5 and coordinates 1, 2, 3 the index runs 1, 6, 33.
int KvCLUT::CalcIndex(const KvArray<int>& coords) const
{
    int index = 0;
    for (int i = 0; i < fGridPoints.GetCount(); ++i)
        index = index * fGridPoints[i] + coords[i];
    return index;
}

// Inverse of CalcIndex, peeling coordinates off from the last input, whose stride is 1. Index 33
// in a 3, 4, 5 grid gives 33 % 5 = 3, then (30 / 5) % 4 = 2, then (20 / 20) % 3 = 1.
void KvCLUT::CalcVector(int index, KvArray<int>& coords) const
{
    int stride = 1;
    for (int i = fGridPoints.GetCount() - 1; i >= 0; --i)
    {
        int g = fGridPoints[i];
        int c = g != 0 ? (index / stride) % g : 0;
        coords[i] = c;
        index -= c * stride;
        stride *= g;
    }
}

// The caller passes its own line number so that the error points to the accessor, not to this
// helper.
void KvCLUT::CheckNode(int node, int bytesPerValue, int line) const
{
    if (node < 0 || node >= CalcTableSize())
        throw KvError(7, "KvCLUT: node outside the table", __FILE__, line);
    // Width 0 asks for the table check alone, which GetVector and SetVector need before they look
    // at the precision.
    if (bytesPerValue <= 0) return;
    // The whole node, every output at the table's byte width, must lie in the data.
    const long long first = static_cast<long long>(node) * fOutputs * bytesPerValue;
    // With 3 outputs of 2 bytes, node 4 spans bytes 24 to 30, so the data must be at least 30
    // bytes long.
    const long long end = first + static_cast<long long>(fOutputs) * bytesPerValue;
    if (first >= fDataLength || end > fDataLength)
        throw KvError(7, "KvCLUT: node outside the data", __FILE__, line);
}

void KvCLUT::GetBytes(int node, KvArray<unsigned char>& out) const
{
    CheckNode(node, 1, __LINE__);
    if (fPrecision != 1) throw KvError(3, "KvCLUT: not an 8-bit table", __FILE__, __LINE__);
    const unsigned char* p = static_cast<const unsigned char*>(fData) + node * fOutputs;
    for (int i = 0; i < fOutputs; ++i)
        out[i] = p[i];
}

void KvCLUT::SetBytes(int node, const KvArray<unsigned char>& in)
{
    CheckNode(node, 1, __LINE__);
    if (fPrecision != 1) throw KvError(3, "KvCLUT: not an 8-bit table", __FILE__, __LINE__);
    if (fOutputs > 0) (void)in[fOutputs - 1]; // a short array fails before any write
    unsigned char* p = static_cast<unsigned char*>(fData) + node * fOutputs;
    for (int i = 0; i < fOutputs; ++i)
        p[i] = in[i];
}

void KvCLUT::GetWords(int node, KvArray<unsigned short>& out) const
{
    CheckNode(node, 2, __LINE__);
    if (fPrecision != 2) throw KvError(3, "KvCLUT: not a 16-bit table", __FILE__, __LINE__);
    const unsigned char* p = static_cast<const unsigned char*>(fData) + node * fOutputs * 2;
    for (int i = 0; i < fOutputs; ++i)
    {
        unsigned short w;
        // Copied bytewise because the data pointer need not be aligned for a 16-bit read.
        std::memcpy(&w, p + 2 * i, 2);
        out[i] = w;
    }
}

void KvCLUT::SetWords(int node, const KvArray<unsigned short>& in)
{
    CheckNode(node, 2, __LINE__);
    if (fPrecision != 2) throw KvError(3, "KvCLUT: not a 16-bit table", __FILE__, __LINE__);
    if (fOutputs > 0) (void)in[fOutputs - 1];
    unsigned char* p = static_cast<unsigned char*>(fData) + node * fOutputs * 2;
    for (int i = 0; i < fOutputs; ++i)
    {
        unsigned short w = in[i];
        std::memcpy(p + 2 * i, &w, 2);
    }
}

namespace
{
// v clamped to 0..1 and scaled to 0..max, truncated toward zero.
unsigned int Quantize(double v, double max)
{
    if (!(v > 0.0)) return 0; // also NaN
    if (v > 1.0) v = 1.0;
    // Clamping first keeps the result within 0..max, so the callers' narrowing casts lose nothing;
    // 0.25 at max 255 is 63.75 and becomes 63.
    return static_cast<unsigned int>(v * max);
}
} // namespace

void KvCLUT::GetVector(int node, KvVector& out) const
{
    CheckNode(node, 0, __LINE__);
    if (fPrecision == 1)
    {
        // Sized by out, not by fOutputs, so a vector that is too short fails inside GetBytes while
        // out is still unchanged.
        KvArray<unsigned char> raw(out.GetDim());
        GetBytes(node, raw);
        for (int i = 0; i < fOutputs; ++i)
            out[i] = raw[i] / 255.0;
    }
    else if (fPrecision == 2)
    {
        KvArray<unsigned short> raw(out.GetDim());
        GetWords(node, raw);
        for (int i = 0; i < fOutputs; ++i)
            out[i] = raw[i] / 65535.0;
    }
    else if (fPrecision == 8)
    {
        // The first check covered only the table; this one covers the data, which the integer
        // paths leave to GetBytes and GetWords.
        CheckNode(node, 8, __LINE__);
        if (fOutputs > 0) (void)out[fOutputs - 1];
        const unsigned char* p = static_cast<const unsigned char*>(fData) + node * fOutputs * 8;
        for (int i = 0; i < fOutputs; ++i)
        {
            double d;
            std::memcpy(&d, p + 8 * i, 8);
            out[i] = d;
        }
    }
}

void KvCLUT::SetVector(int node, const KvVector& in)
{
    CheckNode(node, 0, __LINE__);
    // The precision test keeps a short vector from raising an error where nothing would be stored
    // anyway.
    if (fOutputs > 0 && (fPrecision == 1 || fPrecision == 2 || fPrecision == 8))
        (void)in[fOutputs - 1]; // a short vector fails before any write
    if (fPrecision == 1)
    {
        KvArray<unsigned char> raw(fOutputs);
        for (int i = 0; i < fOutputs; ++i)
            raw[i] = static_cast<unsigned char>(Quantize(in[i], 255.0));
        SetBytes(node, raw);
    }
    else if (fPrecision == 2)
    {
        KvArray<unsigned short> raw(fOutputs);
        for (int i = 0; i < fOutputs; ++i)
            raw[i] = static_cast<unsigned short>(Quantize(in[i], 65535.0));
        SetWords(node, raw);
    }
    else if (fPrecision == 8)
    {
        CheckNode(node, 8, __LINE__);
        unsigned char* p = static_cast<unsigned char*>(fData) + node * fOutputs * 8;
        for (int i = 0; i < fOutputs; ++i)
        {
            double d = in[i];
            std::memcpy(p + 8 * i, &d, 8);
        }
    }
}
