// Link handles of the C interface: a transform baked into the integer tables of a
// KvLinkGenericTrafo, pixel conversion through any transform handle that converts image
// data, and the link record to and from files and memory. The 8-bit names are the same
// functions as the 16-bit ones except for the pixel conversions.
#include <cstring>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvTools/KvProgress.h"

namespace
{
// Channels per side that the planar step tables hold.
constexpr int kPlaneChannels = 36;

// The link of a live link handle, else error 3 naming who asked: a null, freed or foreign
// handle, one in use by a running call, or one that holds no link.
KvLinkGenericTrafo* CheckedLinkOf(void* handle, const char* who)
{
    return static_cast<KvLinkGenericTrafo*>(
        KvKDNTrafo::HeldTrafoOf(handle, "KvLinkGenericTrafo", "a link", "KvNewKvLink16Ref", who)
            ->Cast("KvLinkGenericTrafo"));
}

// The transform a pixel conversion runs: a live transform handle whose transform converts
// image data at the sample size, else error 3 naming the call and what the handle holds.
KvTrafo* MatchingTrafo(const char* who, void* link, bool eight)
{
    // A null, freed or foreign handle, or one in use by a running call, says so.
    KvCheckHandle(link, KvHandleKind::kTrafo, who);
    KvTrafo* t = KvKDNTrafo::GetTrafo(link, nullptr);
    if (t == nullptr)
        throw KvError(3, KvString::printf("%s: the handle holds no transform", who).c_str(),
                      "KvDeviceLinks", __LINE__);
    if (eight ? !t->CanMatch8() : !t->CanMatch16())
        throw KvError(3,
                      KvString::printf("%s: the handle holds a transform (%s) that converts no "
                                       "%d-bit image data; bake it into a link first "
                                       "(KvColorTrafo2Link16)",
                                       who, t->GetTypeName(), eight ? 8 : 16)
                          .c_str(),
                      "KvDeviceLinks", __LINE__);
    // A link never baked or loaded has no tables to convert through.
    KvKDNTrafo::RefuseConvertingNothing(t, who);
    return t;
}

// A count below 0 is no image (a width times a height that overflowed, say): answering 0
// would tell the caller its untouched output holds converted pixels. 0 pixels convert
// nothing and answer 0.
void RefuseNegativeCount(const char* who, long pixelCount)
{
    if (pixelCount < 0)
        throw KvError(3,
                      KvString::printf("%s: a pixel count of %ld is below 0", who, pixelCount)
                          .c_str(),
                      "KvDeviceLinks", __LINE__);
}

// One side of a conversion: its buffer (interleaved) or planes, and its skip or step.
template <class Sample> struct ImageSide
{
    const char* buffer;    // the argument's name: "in", "outPlanes", ...
    const char* stride;    // "inSkip", "outStep", ...
    long strideValue;      // the skip or step as given
    long pixelStep;        // samples from one pixel to the next
    long pixelSamples;     // samples a pixel spans: its channels, or 1 in a plane
    Sample* const* planes; // planar: the plane pointers, else null
    long channels;
};

// The gate of every pixel conversion, run before a sample is read: a skip or step below
// 0 would walk backwards from the caller's buffer; one whose last pixel lies past the
// address range would wrap around; a null plane among the channels has nowhere to go.
// Each refusal is 3 naming the call, the argument and its value.
template <class Sample>
void CheckImageSide(const char* who, long pixelCount, const ImageSide<Sample>& side)
{
    if (side.strideValue < 0)
        throw KvError(
            3,
            KvString::printf("%s: %s %ld is below 0", who, side.stride, side.strideValue).c_str(),
            "KvDeviceLinks", __LINE__);
    long last = 0;
    if (pixelCount > 1 && (__builtin_mul_overflow(pixelCount - 1, side.pixelStep, &last) ||
                           __builtin_add_overflow(last, side.pixelSamples, &last) ||
                           __builtin_mul_overflow(last, static_cast<long>(sizeof(Sample)), &last)))
        throw KvError(3,
                      KvString::printf("%s: %s %ld over %ld pixels reaches past the address range",
                                       who, side.stride, side.strideValue, pixelCount)
                          .c_str(),
                      "KvDeviceLinks", __LINE__);
    if (pixelCount == 0 || side.planes == nullptr) return;
    for (long c = 0; c < side.channels; ++c)
        if (side.planes[c] == nullptr)
            throw KvError(3,
                          KvString::printf("%s: %s[%ld] is null (%ld channels need a plane each)",
                                           who, side.buffer, c, side.channels)
                              .c_str(),
                          "KvDeviceLinks", __LINE__);
}

template <class Sample>
long MatchInterleaved(const char* who, void* link, long pixelCount, Sample* in, Sample* out,
                      int inSkip, int outSkip, KvProgressCallBack progress, void* user)
{
    return KvCallFrame(
        [&]() -> long
        {
            if (const long r = KvRefuseHandleOutput(out, who, "out")) return r;
            constexpr bool eight = sizeof(Sample) == 1;
            KvTrafo* t = MatchingTrafo(who, link, eight);
            RefuseNegativeCount(who, pixelCount);
            const long n = t->GetSrcDim(), m = t->GetDstDim(0);
            CheckImageSide<Sample>(who, pixelCount,
                                   {"in", "inSkip", inSkip, n + inSkip, n, nullptr, n});
            CheckImageSide<Sample>(who, pixelCount,
                                   {"out", "outSkip", outSkip, m + outSkip, m, nullptr, m});
            // Every sample the pixels write, up to the last pixel's last channel.
            if (pixelCount > 0)
                if (const long r = KvRefuseHandleOutput(
                        out, who, "out",
                        static_cast<size_t>((pixelCount - 1) * (m + outSkip) + m) * sizeof(Sample)))
                    return r;
            // Every sample the pixels read, up to the last pixel's last channel.
            if (pixelCount > 0)
                if (const long r = KvRefuseHandleInput(
                        in, who, "in",
                        static_cast<size_t>((pixelCount - 1) * (n + inSkip) + n) * sizeof(Sample)))
                    return r;
            // No pixels: nothing is converted, but the channel checks still answer.
            if (pixelCount > 0 && in == nullptr)
                return KvArgError(KvString::printf("%s: in is null", who).c_str());
            if (pixelCount > 0 && out == nullptr)
                return KvArgError(KvString::printf("%s: out is null", who).c_str());
            KvCallBackProgress callBack(progress, user);
            if constexpr (eight)
                t->Match8(pixelCount, 1, in, out, inSkip, outSkip, &callBack);
            else
                t->Match16(pixelCount, 1, in, out, inSkip, outSkip, &callBack);
            return 0;
        });
}

template <class Sample>
long MatchPlanar(const char* who, void* link, long pixelCount, Sample** inPlanes,
                 Sample** outPlanes, long inStep, long outStep, KvProgressCallBack progress,
                 void* user)
{
    return KvCallFrame(
        [&]() -> long
        {
            const long n = KvGetTrafoSrcDim(link);
            const long m = KvGetTrafoDstDim(link);
            // The step tables hold 36 channels a side: a wider transform is refused
            // before they are filled.
            if (n > kPlaneChannels || m > kPlaneChannels)
                throw KvError(6, "planar conversion: more than 36 channels", __FILE__, __LINE__);
            constexpr bool eight = sizeof(Sample) == 1;
            KvTrafo* t = MatchingTrafo(who, link, eight);
            RefuseNegativeCount(who, pixelCount);
            // No pixels: no planes are needed, but the steps still answer as the skips do.
            if (pixelCount > 0 && inPlanes == nullptr)
                return KvArgError(KvString::printf("%s: inPlanes is null", who).c_str());
            if (pixelCount > 0 && outPlanes == nullptr)
                return KvArgError(KvString::printf("%s: outPlanes is null", who).c_str());
            CheckImageSide<Sample>(who, pixelCount,
                                   {"inPlanes", "inStep", inStep, inStep, 1, inPlanes, n});
            CheckImageSide<Sample>(who, pixelCount,
                                   {"outPlanes", "outStep", outStep, outStep, 1, outPlanes, m});
            // Every sample a plane's pixels write, up to the last pixel's (the step checked
            // above keeps the length within the address range).
            const size_t planeBytes =
                pixelCount > 0
                    ? static_cast<size_t>((pixelCount - 1) * outStep + 1) * sizeof(Sample)
                    : 0;
            for (long c = 0; pixelCount > 0 && c < m; ++c)
                if (const long r =
                        KvRefuseHandleOutput(outPlanes[c], who, "an output plane", planeBytes))
                    return r;
            if (pixelCount == 0) return 0;
            long inSteps[kPlaneChannels] = {};
            long outSteps[kPlaneChannels] = {};
            for (long c = 0; c < n; ++c)
                inSteps[c] = inStep;
            for (long c = 0; c < m; ++c)
                outSteps[c] = outStep;
            KvCallBackProgress callBack(progress, user);
            if constexpr (eight)
                t->MatchPlanes8(pixelCount, inPlanes, outPlanes, inSteps, outSteps, &callBack);
            else
                t->MatchPlanes16(pixelCount, inPlanes, outPlanes, inSteps, outSteps, &callBack);
            return 0;
        });
}
} // namespace

extern "C" void* KvNewKvLink16Ref(void)
{
    return KvQuietFrame<void*>(
        nullptr, [] { return KvKDNTrafo::NewTrafoRef(new KvLinkGenericTrafo(), true); });
}

extern "C" void* KvNewKvLink8Ref(void) { return KvNewKvLink16Ref(); }

extern "C" void KvFreeKvLink16Ref(void* link)
{
    KvQuietFrame(0,
                 [&]
                 {
                     KvKDNTrafo::DeleteTrafoRef(link);
                     return 0;
                 });
}

extern "C" void KvFreeKvLink8Ref(void* link) { KvFreeKvLink16Ref(link); }

extern "C" long KvColorTrafo2Link16(void* link, void* trafo, int gridOrder)
{
    // A builder's error without a message is named by the call.
    return KvNamedCallFrame(
        "KvColorTrafo2Link",
        [&]() -> long
        {
            KvCheckGridOrder(gridOrder, "KvColorTrafo2Link", "gridOrder");
            KvChangeHandle(link, KvHandleKind::kTrafo, "KvColorTrafo2Link");
            KvCheckHandle(trafo, KvHandleKind::kTrafo, "KvColorTrafo2Link");
            KvTrafo* t = KvKDNTrafo::GetTrafo(trafo, nullptr);
            if (t == nullptr) return KvArgError("KvColorTrafo2Link: no transform");
            // A fresh handle holds nothing (45); a transform without channels on either
            // side (a multi-channel link without members, an empty link) converts nothing
            // to bake (3).
            KvKDNTrafo::HeldTrafo(trafo, "KvColorTrafo2Link");
            // The grid spans the value ranges of the source colour type's channels: a
            // type that is no colour space has none.
            if (!KvColorType::IsColorSpace(t->GetSrcType()))
                throw KvError(10,
                              KvString::printf("KvColorTrafo2Link: the transform's source type "
                                               "'%s' is no colour space, whose value ranges a "
                                               "link's grid spans",
                                               KvColorType::GetName(t->GetSrcType()).c_str())
                                  .c_str(),
                              "KvDeviceLinks", __LINE__);
            KvLinkGenericTrafo* l = CheckedLinkOf(link, "KvColorTrafo2Link");
            const int grid = KvLink::GridOrder2GridSize(gridOrder);
            KvCheckLinkGrid(grid, t->GetSrcDim(), "KvColorTrafo2Link");
            const KvCallbackValuesRoad road("KvColorTrafo2Link");
            l->Build(t, grid, 0, nullptr);
            return 0;
        });
}

extern "C" long KvColorTrafo2Link8(void* link, void* trafo, int gridOrder)
{
    return KvColorTrafo2Link16(link, trafo, gridOrder);
}

extern "C" long KvSaveLink16(void* link, KvFileSpec* file)
{
    if (file == nullptr) return KvArgError("KvSaveLink: no file");
    return KvCallFrame(
        [&]() -> long
        {
            KvLinkGenericTrafo* l = CheckedLinkOf(link, "KvSaveLink");
            KvKDNTrafo::RefuseConvertingNothing(l, "KvSaveLink");
            l->Write(KvFileOf(file, "KvSaveLink"));
            return 0;
        });
}

extern "C" long KvSaveLink8(void* link, KvFileSpec* file) { return KvSaveLink16(link, file); }

extern "C" long KvLoadLink16(void* link, KvFileSpec* file)
{
    if (file == nullptr) return KvArgError("KvLoadLink: no file");
    return KvCallFrame(
        [&]() -> long
        {
            KvChangeHandle(link, KvHandleKind::kTrafo, "KvLoadLink");
            KvLinkGenericTrafo* l = CheckedLinkOf(link, "KvLoadLink");
            l->Read(KvFileOf(file, "KvLoadLink"));
            return 0;
        });
}

extern "C" long KvLoadLink8(void* link, KvFileSpec* file) { return KvLoadLink16(link, file); }

extern "C" long KvSaveLink16ToMemory(void* link, void* buffer, long bufferLength, long* length)
{
    return KvCallFrame(
        [&]() -> long
        {
            KvLinkGenericTrafo* l = CheckedLinkOf(link, "KvSaveLinkToMemory");
            if (const long r =
                    KvRefuseHandleOutput(buffer, "KvSaveLinkToMemory", "buffer",
                                         bufferLength > 0 ? static_cast<size_t>(bufferLength) : 1))
                return r;
            if (const long r =
                    KvRefuseHandleOutput(length, "KvSaveLinkToMemory", "length", sizeof(long)))
                return r;
            KvKDNTrafo::RefuseConvertingNothing(l, "KvSaveLinkToMemory");
            if (buffer == nullptr && length == nullptr) return 0;
            KvSmartPtr<KvBuffer> stream(new KvBuffer(), true);
            stream->Open(kKvAccessReadWrite);
            l->Write(*stream);
            unsigned long size = 0;
            const void* bytes = stream->GetBuffer(&size);
            if (length != nullptr) *length = static_cast<long>(size);
            if (buffer != nullptr)
            {
                // Too small: 6, the size needed already given back, nothing copied.
                if (bufferLength < 0 || static_cast<unsigned long>(bufferLength) < size)
                    throw KvError(6,
                                  KvString::printf("KvSaveLinkToMemory: a buffer of %ld bytes is shorter "
                                                   "than the %lu bytes of the link record",
                                                   bufferLength, size)
                                      .c_str(),
                                  "KvKaleidon", __LINE__);
                if (size > 0) std::memcpy(buffer, bytes, size);
            }
            return 0;
        });
}

extern "C" long KvSaveLink8ToMemory(void* link, void* buffer, long bufferLength, long* length)
{
    return KvSaveLink16ToMemory(link, buffer, bufferLength, length);
}

extern "C" long KvLoadLink16FromMemory(void* link, void* data, long length)
{
    return KvCallFrame(
        [&]() -> long
        {
            KvChangeHandle(link, KvHandleKind::kTrafo, "KvLoadLinkFromMemory");
            KvLinkGenericTrafo* l = CheckedLinkOf(link, "KvLoadLinkFromMemory");
            if (data == nullptr) return KvArgError("KvLoadLinkFromMemory: no data");
            if (length < 0) return KvArgError("KvLoadLinkFromMemory: negative length");
            if (const long r = KvRefuseHandleInput(data, "KvLoadLinkFromMemory", "data",
                                                   length > 0 ? static_cast<size_t>(length) : 1))
                return r;
            KvSmartPtr<KvBuffer> stream(new KvBuffer(data, static_cast<unsigned long>(length)),
                                        true);
            stream->Open(kKvAccessRead);
            l->Read(*stream);
            return 0;
        });
}

extern "C" long KvLoadLink8FromMemory(void* link, void* data, long length)
{
    return KvLoadLink16FromMemory(link, data, length);
}

extern "C" long KvLink8Match(void* link, long pixelCount, unsigned char* in, unsigned char* out,
                             int inSkip, int outSkip, KvProgressCallBack progress, void* user)
{
    return MatchInterleaved("KvLink8Match", link, pixelCount, in, out, inSkip,
                            outSkip, progress, user);
}

extern "C" long KvLink16Match(void* link, long pixelCount, unsigned short* in,
                              unsigned short* out, int inSkip, int outSkip,
                              KvProgressCallBack progress, void* user)
{
    return MatchInterleaved("KvLink16Match", link, pixelCount, in, out, inSkip,
                            outSkip, progress, user);
}

extern "C" long KvLink8MatchPlanes(void* link, long pixelCount, unsigned char** inPlanes,
                                   unsigned char** outPlanes, long inStep, long outStep,
                                   KvProgressCallBack progress, void* user)
{
    return MatchPlanar("KvLink8MatchPlanes", link, pixelCount, inPlanes, outPlanes,
                       inStep, outStep, progress, user);
}

extern "C" long KvLink16MatchPlanes(void* link, long pixelCount, unsigned short** inPlanes,
                                    unsigned short** outPlanes, long inStep, long outStep,
                                    KvProgressCallBack progress, void* user)
{
    return MatchPlanar("KvLink16MatchPlanes", link, pixelCount, inPlanes, outPlanes,
                       inStep, outStep, progress, user);
}
