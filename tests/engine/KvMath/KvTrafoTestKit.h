#pragma once

// Small transforms for the tests of the transform framework: they count and record
// their calls and implement every entry point with one simple formula, so results of
// single colours, matrices and images can be checked against each other.

#include <vector>

#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

// One call of a plane worker as the transform saw it.
struct KitPlaneCall
{
    long count;
    const void* src0; // src[0]
    const void* dst0; // dst[0]
    long srcStride0;
    long dstStride0;
    KvProgress* progress;
};

// out[c] = in[c % srcDim] + add for c < dstDim (8/16-bit values wrap). The output type
// is dstType when it is not 0, else the input type.
class KitTrafo : public KvTrafo
{
public:
    KitTrafo(int srcDim, int dstDim, int add, unsigned long dstType = 0)
        : fSrcDim(srcDim), fDstDim(dstDim), fAdd(add), fDstType(dstType)
    {
    }

    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int) const override { return fDstDim; }
    unsigned long GetDstType(unsigned long t) const override { return fDstType ? fDstType : t; }

    KvVector Transform(const KvVector& in) override
    {
        ++transformCalls;
        KvVector out(fDstDim, GetDstType(in.GetType()));
        for (int c = 0; c < fDstDim; ++c)
            out.Value(c) = in(c % fSrcDim) + fAdd;
        return out;
    }

    int GetProperty(int index) override
    {
        ++propertyCalls;
        return KvTrafo::GetProperty(index);
    }

    bool CanMatch8() const override { return canMatch; }
    bool CanMatch16() const override { return canMatch; }
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress* progress) override
    {
        Planes(count, src, dst, srcStride, dstStride, progress);
    }
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress* progress) override
    {
        Planes(count, src, dst, srcStride, dstStride, progress);
    }

    // The formula on one integer pixel.
    template <class T> void Apply(const T* in, T* out) const
    {
        for (int c = 0; c < fDstDim; ++c)
            out[c] = static_cast<T>(in[c % fSrcDim] + fAdd);
    }

    int transformCalls = 0;
    int propertyCalls = 0;
    bool canMatch = true;
    std::vector<KitPlaneCall> calls;

private:
    template <class T>
    void Planes(long count, T** src, T** dst, long* srcStride, long* dstStride,
                KvProgress* progress)
    {
        calls.push_back({count, src[0], dst[0], srcStride[0], dstStride[0], progress});
        for (long k = 0; k < count; ++k)
        {
            T in[128];
            T out[128];
            for (int c = 0; c < fSrcDim; ++c)
                in[c] = src[c][k * srcStride[c]];
            Apply(in, out);
            for (int c = 0; c < fDstDim; ++c)
                dst[c][k * dstStride[c]] = out[c];
        }
    }

    int fSrcDim;
    int fDstDim;
    int fAdd;
    unsigned long fDstType;
};

// Records every fraction reported.
class KitProgress : public KvProgress
{
public:
    void DoProgress(double fraction) override { reports.push_back(fraction); }
    std::vector<double> reports;
};
