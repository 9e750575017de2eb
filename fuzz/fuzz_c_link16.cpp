// Loads arbitrary bytes as a link record through the C interface, as a caller handing
// over a record it received would. Properties:
// - the load answers 0 or a reader's code (3, 4, 6, 7, 19), never anything else, and
//   nothing escapes a function;
// - a failed load into a baked link leaves that link saving the same record as before;
// - a loaded link reports its record's size with a null buffer, answers 6 for a buffer
//   one byte short with the size in *length and no byte written, fills a buffer of
//   exactly that size and no more, and the record loads back to the same bytes;
// - pixel conversions through the loaded link (interleaved with skips, planar, 8 and
//   16 bits) and through a multi-channel link holding it write only the destination
//   channels of their pixels.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/KvColors.h"

#include "FuzzSupport.h"

namespace
{
constexpr size_t kGuard = 32;
constexpr unsigned char kFill = 0xC3;
constexpr long kPixels = 5;

bool LoadError(long code)
{
    return code == 3 || code == 4 || code == 6 || code == 7 || code == 19;
}

// What a conversion may answer: 0, or a link without channels (3), more channels than
// the conversion takes (6), a value range the colour types refuse (20, 22), a merge
// whose members do not fit (23, 34).
bool ConversionCode(long code)
{
    return code == 0 || code == 3 || code == 6 || code == 20 || code == 22 || code == 23 ||
           code == 34;
}

std::vector<unsigned char> Record(void* link)
{
    long size = -1;
    Check(KvSaveLink16ToMemory(link, nullptr, 0, &size) == 0, "a loaded link cannot tell its size");
    Check(size > 0, "a link record of no bytes");
    std::vector<unsigned char> bytes(static_cast<size_t>(size) + 2 * kGuard, kFill);
    long reported = 0;
    Check(KvSaveLink16ToMemory(link, bytes.data() + kGuard, size - 1, &reported) == 6,
          "a buffer one byte short was accepted");
    Check(reported == size, "a short buffer reported another size");
    for (unsigned char b : bytes)
        Check(b == kFill, "a buffer too small was written to");
    Check(KvSaveLink8ToMemory(link, bytes.data() + kGuard, size, &reported) == 0,
          "a buffer of the reported size was refused");
    for (size_t i = 0; i < kGuard; ++i)
        Check(bytes[i] == kFill && bytes[kGuard + static_cast<size_t>(size) + i] == kFill,
              "a record written outside its buffer");
    return std::vector<unsigned char>(bytes.begin() + kGuard, bytes.end() - kGuard);
}

// Interleaved pixels with one skipped sample a side: the skipped output samples and
// the guards stay as they were.
template <class Sample, class Match>
void Interleaved(void* handle, Match match)
{
    const long n = KvGetTrafoSrcDim(handle), m = KvGetTrafoDstDim(handle);
    if (n > 64 || m > 64) return;
    std::vector<Sample> in(static_cast<size_t>(kPixels * (n + 1)));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<Sample>(i * 40503u);
    const size_t outSize = static_cast<size_t>(kPixels * (m + 1));
    std::vector<Sample> out(outSize + 2 * kGuard, static_cast<Sample>(kFill));
    const long r = match(handle, kPixels, in.data(), out.data() + kGuard, 1, 1, nullptr, nullptr);
    Check(ConversionCode(r), "an interleaved conversion answered an odd code");
    for (size_t i = 0; i < kGuard; ++i)
        Check(out[i] == static_cast<Sample>(kFill) && out[kGuard + outSize + i] == static_cast<Sample>(kFill),
              "an interleaved conversion wrote outside its image");
    for (long p = 0; p < kPixels; ++p)
        Check(out[kGuard + static_cast<size_t>(p * (m + 1) + m)] == static_cast<Sample>(kFill),
              "an interleaved conversion wrote a skipped sample");
}

template <class Sample, class Match>
void Planar(void* handle, Match match)
{
    const long n = KvGetTrafoSrcDim(handle), m = KvGetTrafoDstDim(handle);
    if (n > 64 || m > 64) return;
    std::vector<Sample> in(static_cast<size_t>(kPixels * 64));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<Sample>(i * 2654435761u);
    std::vector<Sample> out(static_cast<size_t>(kPixels * 64) + kGuard, static_cast<Sample>(kFill));
    std::vector<Sample*> inPlanes(64), outPlanes(64);
    for (size_t c = 0; c < 64; ++c)
    {
        inPlanes[c] = in.data() + c * kPixels;
        outPlanes[c] = out.data() + c * kPixels;
    }
    const long r = match(handle, kPixels, inPlanes.data(), outPlanes.data(), 1, 1, nullptr, nullptr);
    Check(ConversionCode(r), "a planar conversion answered an odd code");
    if (n > 36 || m > 36) Check(r == 6, "a planar conversion past 36 channels ran");
    for (size_t i = static_cast<size_t>(m * kPixels); i < out.size(); ++i)
        Check(out[i] == static_cast<Sample>(kFill), "a planar conversion wrote past its planes");
}

void Convert(void* handle)
{
    Interleaved<unsigned char>(handle, KvLink8Match);
    Interleaved<unsigned short>(handle, KvLink16Match);
    Planar<unsigned char>(handle, KvLink8MatchPlanes);
    Planar<unsigned short>(handle, KvLink16MatchPlanes);
    const long n = KvGetTrafoSrcDim(handle), m = KvGetTrafoDstDim(handle);
    if (n > 64 || m > 64) return;
    std::vector<double> in(static_cast<size_t>(n) + 1, 0.5), out(static_cast<size_t>(m) + 1, -7.0);
    KvDoTrafo(handle, in.data(), out.data());
    Check(out[static_cast<size_t>(m)] == -7.0, "a single colour was written past its channels");
}

// An RGB link baked from a conversion of the engine, whose record a failed load keeps.
void* BakedLink()
{
    void* trafo = KvNewCustomTrafoRef(0, 0, 'RGB ', 'Lab ', nullptr, nullptr);
    void* link = KvNewKvLink16Ref();
    Check(KvColorTrafo2Link16(link, trafo, 1) == 0, "an RGB link could not be baked");
    KvFreeKvTrafoRef(trafo);
    return link;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    void* link = KvNewKvLink8Ref();
    Check(link != nullptr, "no link handle");
    const long r = KvLoadLink16FromMemory(link, bytes.empty() ? nullptr : bytes.data(),
                                          static_cast<long>(size));
    Check(r == 0 || LoadError(r), "an unexpected code from loading a record");

    static void* baked = BakedLink();
    static const std::vector<unsigned char> bakedRecord = Record(baked);
    const long again = KvLoadLink8FromMemory(baked, bytes.empty() ? nullptr : bytes.data(),
                                             static_cast<long>(size));
    Check(again == r, "the same bytes load otherwise into a baked link");
    if (r != 0)
        Check(Record(baked) == bakedRecord, "a failed load changed the link");
    else
    {
        Check(KvLoadLink16FromMemory(baked, const_cast<unsigned char*>(bakedRecord.data()),
                                     static_cast<long>(bakedRecord.size())) == 0,
              "a link's own record does not load back");
        const std::vector<unsigned char> record = Record(link);
        void* copy = KvNewKvLink16Ref();
        Check(KvLoadLink16FromMemory(copy, const_cast<unsigned char*>(record.data()),
                                     static_cast<long>(record.size())) == 0,
              "a written record does not load back");
        Check(Record(copy) == record, "a record does not load back to the same bytes");
        KvFreeKvLink16Ref(copy);

        Convert(link);
        void* mc = KvNewKvMCLink16Ref();
        void* members[2] = {link, link};
        const long merged = KvDLTrafos2MCLink16(mc, 2, members, nullptr);
        // A merged link takes ink values: a first member taking anything else (RGB, a
        // measured type) is refused with 3.
        const unsigned long src = static_cast<unsigned long>(KvGetTrafoSrcType(link));
        const bool takesInks = src == 0 || (KvColorType::IsInkSpace(src) && !KvColorType::IsCIESpace(src) &&
                                            !KvColorType::IsDensityColorSpace(src));
        Check(merged == 0 || merged == 34 || (merged == 3 && !takesInks),
              "merging a loaded link answered an odd code");
        Convert(mc);
        KvFreeKvTrafoRef(mc);
    }
    KvFreeKvLink16Ref(link);
    return 0;
}
