// Image matching of KvTrafo: an interleaved 8- or 16-bit image is cut into runs of
// pixels for the plane worker (MatchPlanes8/16) of the transform.
//
// Small images go to the worker in one run. Larger ones are walked as a staircase:
// the part not yet transformed is the rectangle of columns x..width-1 and rows
// y..height-1, and every step hands the worker either its top row or its left column.
// The direction is re-decided only at sparse test corners (every n-th diagonal) by
// counting repeated pixels to the right and downwards, so the worker gets long runs in
// the direction in which neighbouring pixels repeat more (workers may cache repeats).

#include <cstring>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvTrafo.h"
#include "KvTools/KvProgress.h"

namespace
{
// Pixels between two progress reports of the walk.
const long kWalkProgressPixels = 65535;

template <class T> long CountRepeated(const T* p, long step, int channels, long n)
{
    const size_t bytes = static_cast<size_t>(channels) * sizeof(T);
    long count = 0;
    while (count < n && std::memcmp(p, p + step, bytes) == 0)
    {
        ++count;
        p += step;
    }
    return count;
}

inline void CallWorker(KvTrafo& trafo, long count, unsigned char** src, unsigned char** dst,
                       long* srcStride, long* dstStride, KvProgress* progress)
{
    trafo.MatchPlanes8(count, src, dst, srcStride, dstStride, progress);
}

inline void CallWorker(KvTrafo& trafo, long count, unsigned short** src, unsigned short** dst,
                       long* srcStride, long* dstStride, KvProgress* progress)
{
    trafo.MatchPlanes16(count, src, dst, srcStride, dstStride, progress);
}

// Pointer and stride arrays of one image; channel c of the current corner pixel is at
// pointer[c].
template <class T> struct Planes
{
    T* pointer[KvTrafo::kMaxMatchChannels] = {};
    long pixelStride[KvTrafo::kMaxMatchChannels] = {};
    long rowStride[KvTrafo::kMaxMatchChannels] = {};
    long step = 0; // values per pixel, channels and extra values

    void Init(T* base, int channels, int extra, long width)
    {
        // In long: an int sum overflows for a skip near INT_MAX.
        step = static_cast<long>(channels) + static_cast<long>(extra);
        for (int c = 0; c < channels; ++c)
        {
            pointer[c] = base + c;
            pixelStride[c] = step;
            rowStride[c] = step * width;
        }
    }
    void Advance(int channels, const long* stride)
    {
        for (int c = 0; c < channels; ++c)
            pointer[c] += stride[c];
    }
};

// The channel test shared by both depths: at most 64 channels each way.
void CheckChannels(int srcDim, int dstDim, int srcExtra, int dstExtra)
{
    if (srcDim > KvTrafo::kMaxMatchChannels || dstDim > KvTrafo::kMaxMatchChannels)
        throw KvError(6, "image matching supports at most 64 channels", __FILE__, __LINE__);
    KvRefuseNegativeExtra("image matching", srcExtra, dstExtra, "srcExtra", "dstExtra");
}

template <class T>
void WalkImage(KvTrafo& trafo, long width, long height, int s, int d, Planes<T>& in, Planes<T>& out,
               long n, KvProgress* progress)
{
    const long total = width * height;
    const long pixelStep = in.step;
    const long rowStep = in.step * width;
    long x = 0;
    long y = 0;
    bool rowMode = true;
    long nextMark = 0;
    while (x < width && y < height)
    {
        if (progress)
        {
            const long done = total - (width - x) * (height - y);
            if (done >= nextMark)
            {
                progress->DoProgress(static_cast<double>(done) / static_cast<double>(total));
                nextMark = done + kWalkProgressPixels;
            }
        }
        if (s > 0 && (x + y) % n == 0 && y + n < height && x + n < width)
        {
            const long right = CountRepeated<T>(in.pointer[0], pixelStep, s, n);
            const long down = CountRepeated<T>(in.pointer[0], rowStep, s, n);
            if (right > down)
                rowMode = true;
            else if (right < down)
                rowMode = false;
        }
        if (rowMode)
        {
            CallWorker(trafo, width - x, in.pointer, out.pointer, in.pixelStride, out.pixelStride,
                       nullptr);
            ++y;
            in.Advance(s, in.rowStride);
            out.Advance(d, out.rowStride);
        }
        else
        {
            CallWorker(trafo, height - y, in.pointer, out.pointer, in.rowStride, out.rowStride,
                       nullptr);
            ++x;
            in.Advance(s, in.pixelStride);
            out.Advance(d, out.pixelStride);
        }
    }
}
} // namespace

void KvRefuseNegativeExtra(const char* who, int srcExtra, int dstExtra, const char* srcName,
                           const char* dstName)
{
    const bool source = srcExtra < 0;
    if (!source && dstExtra >= 0) return;
    throw KvError(3,
                  KvString::printf("%s: %s %d is below 0", who, source ? srcName : dstName,
                                   source ? srcExtra : dstExtra)
                      .c_str(),
                  __FILE__, __LINE__);
}

long CountRepeatedPixels8(const unsigned char* p, long step, int channels, long n)
{
    return CountRepeated<unsigned char>(p, step, channels, n);
}

long CountRepeatedPixels16(const unsigned short* p, long step, int channels, long n)
{
    return CountRepeated<unsigned short>(p, step, channels, n);
}

void KvTrafo::Match8(long width, long height, unsigned char* src, unsigned char* dst, int srcExtra,
                     int dstExtra, KvProgress* progress)
{
    if (width < 1 || height < 1) return;
    const int s = GetSrcDim();
    const int d = GetDstDim(0);
    CheckChannels(s, d, srcExtra, dstExtra);

    Planes<unsigned char> in;
    Planes<unsigned char> out;
    in.Init(src, s, srcExtra, width);
    out.Init(dst, d, dstExtra, width);

    const long shorter = width < height ? width : height;
    if (shorter <= 19)
    {
        MatchPlanes8(width * height, in.pointer, out.pointer, in.pixelStride, out.pixelStride,
                     progress);
        return;
    }
    WalkImage<unsigned char>(*this, width, height, s, d, in, out, shorter / 10, progress);
}

void KvTrafo::Match16(long width, long height, unsigned short* src, unsigned short* dst,
                      int srcExtra, int dstExtra, KvProgress* progress)
{
    const int s = GetSrcDim();
    const int d = GetDstDim(0);
    CheckChannels(s, d, srcExtra, dstExtra);
    // The channel test comes first: an empty image with too many channels still fails.
    if (width < 1 || height < 1) return;

    Planes<unsigned short> in;
    Planes<unsigned short> out;
    in.Init(src, s, srcExtra, width);
    out.Init(dst, d, dstExtra, width);

    if (width == 1 || height == 1)
    {
        MatchPlanes16(width * height, in.pointer, out.pointer, in.pixelStride, out.pixelStride,
                      progress);
        return;
    }
    const long shorter = width < height ? width : height;
    const long n = shorter / 10 > 10 ? shorter / 10 : 10;
    WalkImage<unsigned short>(*this, width, height, s, d, in, out, n, progress);
}
