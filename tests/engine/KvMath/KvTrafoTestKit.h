#pragma once

// Small transforms for the tests of the transform framework: they count and record
// their calls and implement every entry point with one simple formula, so results of
// single colours, matrices and images can be checked against each other.

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoLutTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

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

// A smooth transform from n to m values that notes the threads it runs on and answers
// IsThreadSafe() as told. Inside a slice of a parallel loop each call waits (at most ten
// seconds) until a second thread has been noted, so that a loop that may spread does.
class KitThreadNotingTrafo : public KvTrafo
{
public:
    KitThreadNotingTrafo(int n, int m, bool safe) : fN(n), fM(m), fSafe(safe) {}

    int GetSrcDim() const override { return fN; }
    int GetDstDim(int) const override { return fM; }
    bool IsThreadSafe() const override { return fSafe; }

    KvVector Transform(const KvVector& x) override
    {
        Note();
        KvVector y(fM, x.GetType());
        for (int k = 0; k < fM; ++k)
        {
            const double a = x.Value(k % fN), b = x.Value((k + 1) % fN);
            y.Value(k) = 0.5 + 0.4 * std::sin(2.0 * a + 0.7 * b + k) * (1.0 - 0.3 * x.Value(fN - 1));
        }
        return y;
    }

    size_t ThreadCount()
    {
        std::lock_guard<std::mutex> guard(fMutex);
        return fThreads.size();
    }
    void Forget()
    {
        std::lock_guard<std::mutex> guard(fMutex);
        fThreads.clear();
    }

private:
    void Note()
    {
        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> guard(fMutex);
            fThreads.insert(std::this_thread::get_id());
        }
        if (!KvInParallelSlice()) return;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        {
            if (ThreadCount() >= 2) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int fN, fM;
    bool fSafe;
    std::mutex fMutex;
    std::set<std::thread::id> fThreads;
};

// Every value of every node of a table, in node order.
inline std::vector<double> KitTableValues(KvTrafoLutTrafo& lut)
{
    std::vector<double> v;
    for (long i = 0; i < lut.GetLutSize(); ++i)
    {
        const KvVector y = lut.GetLutDstVector(i);
        for (int c = 0; c < y.GetDim(); ++c)
            v.push_back(y[c]);
    }
    return v;
}

// The same values, bit for bit.
inline bool KitSameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
