// Link handles of the C interface: baking, pixel conversion in both sample widths and
// both layouts, and the link record through files and memory.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "KvCore/KvError.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "support/TempFolder.h"

namespace file_KvDeviceLinkFunctionsTest
{

namespace
{
// RGB (0..255) to CMYK (0..100): a smooth separation with some black.
unsigned long RGBToCMYK(const double* in, double* out, void*)
{
    const double c = 1 - in[0] / 255, m = 1 - in[1] / 255, y = 1 - in[2] / 255;
    const double k = 0.5 * std::min(c, std::min(m, y));
    out[0] = 100 * (c - 0.8 * k);
    out[1] = 100 * (m - 0.7 * k);
    out[2] = 100 * (y - 0.6 * k);
    out[3] = 100 * k * (0.6 + 0.4 * k);
    return 0;
}

// A handle holding a baked RGB -> CMYK link, freed with the scope.
struct Link
{
    explicit Link(int gridOrder = 4, bool sixteen = false)
    {
        void* trafo = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', RGBToCMYK, nullptr);
        handle = sixteen ? KvNewKvLink16Ref() : KvNewKvLink8Ref();
        built = sixteen ? KvColorTrafo2Link16(handle, trafo, gridOrder)
                        : KvColorTrafo2Link8(handle, trafo, gridOrder);
        KvFreeKvTrafoRef(trafo);
    }
    ~Link() { KvFreeKvLink8Ref(handle); }
    void* handle;
    long built;
};

std::vector<unsigned char> Record(void* link)
{
    long size = 0;
    EXPECT_EQ(KvSaveLink16ToMemory(link, nullptr, 0, &size), 0);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    EXPECT_EQ(KvSaveLink16ToMemory(link, bytes.data(), size, &size), 0);
    return bytes;
}

// Pseudo-random RGBA pixels.
std::vector<unsigned char> Pixels8(int count, int channels)
{
    std::vector<unsigned char> p(static_cast<size_t>(count * channels));
    unsigned v = 12345;
    for (auto& s : p)
        s = static_cast<unsigned char>((v = v * 1103515245u + 12345u) >> 16);
    return p;
}

unsigned long Cancel(long, long, void* user)
{
    ++*static_cast<int*>(user);
    return 56;
}

// Converts image data of 16 bits only: every channel inverted.
class Invert16 : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return 'RGB '; }
    bool CanMatch16() const override { return true; }
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress*) override
    {
        for (long p = 0; p < count; ++p)
            for (int c = 0; c < 3; ++c)
                dst[c][p * dstStride[c]] = static_cast<unsigned short>(65535 - src[c][p * srcStride[c]]);
    }
};

// A transform of more channels than the planar step tables hold; records any call.
class Wide : public KvTrafo
{
public:
    Wide(int src, int dst) : fSrc(src), fDst(dst) {}
    int GetSrcDim() const override { return fSrc; }
    int GetDstDim(int) const override { return fDst; }
    bool CanMatch8() const override { return true; }
    bool CanMatch16() const override { return true; }
    void MatchPlanes8(long, unsigned char**, unsigned char**, long*, long*, KvProgress*) override
    {
        ++calls;
    }
    void MatchPlanes16(long, unsigned short**, unsigned short**, long*, long*, KvProgress*) override
    {
        ++calls;
    }
    int calls = 0;

private:
    int fSrc, fDst;
};

unsigned long LastErrorCode()
{
    return KvGetLastError().GetErr();
}
} // namespace

// Callers bind the link functions by name.
TEST(KvDeviceLinkFunctions, ExportedNames)
{
    for (const char* width : {"8", "16"})
        for (const char* name :
             {"KvNewKvLink%sRef", "KvFreeKvLink%sRef", "KvColorTrafo2Link%s", "KvSaveLink%s",
              "KvLoadLink%s", "KvSaveLink%sToMemory", "KvLoadLink%sFromMemory", "KvLink%sMatch",
              "KvLink%sMatchPlanes", "KvNewKvMCLink%sRef", "KvDLTrafos2MCLink%s",
              "KvDLProfiles2MCLink%s"})
        {
            char full[64];
            std::snprintf(full, sizeof full, name, width);
            EXPECT_NE(dlsym(RTLD_DEFAULT, full), nullptr) << full;
        }
}

TEST(KvDeviceLinkFunctions, BakesWithTheGridOfItsOrder)
{
    for (int order : {4, 2, 0})
    {
        Link link(order, order != 2);
        ASSERT_EQ(link.built, 0) << order;
        auto* l = static_cast<KvLinkGenericTrafo*>(
            KvKDNTrafo::GetTrafo(link.handle, "KvLinkGenericTrafo"));
        ASSERT_NE(l, nullptr);
        // 2^4 + 1, 2^2 + 1, and the default policy's grid for three inputs.
        EXPECT_EQ(l->GetLinkGridPoints(), order == 4 ? 17 : order == 2 ? 5 : 17) << order;
        EXPECT_EQ(KvGetTrafoSrcDim(link.handle), 3);
        EXPECT_EQ(KvGetTrafoDstDim(link.handle), 4);
        EXPECT_EQ(KvGetTrafoDstType(link.handle), static_cast<long>('CMYK'));
    }
    // Both families make the same kind of handle: an 8-bit link saves the same bytes
    // through either name.
    Link link;
    long n8 = 0, n16 = 0;
    ASSERT_EQ(KvSaveLink8ToMemory(link.handle, nullptr, 0, &n8), 0);
    ASSERT_EQ(KvSaveLink16ToMemory(link.handle, nullptr, 0, &n16), 0);
    ASSERT_EQ(n8, n16);
    std::vector<unsigned char> a(static_cast<size_t>(n8)), b(static_cast<size_t>(n8));
    ASSERT_EQ(KvSaveLink8ToMemory(link.handle, a.data(), n8, &n8), 0);
    ASSERT_EQ(KvSaveLink16ToMemory(link.handle, b.data(), n16, &n16), 0);
    EXPECT_EQ(a, b);
    // A link baked from itself at another grid keeps converting.
    ASSERT_EQ(KvColorTrafo2Link16(link.handle, link.handle, 3), 0);
    EXPECT_EQ(static_cast<KvLinkGenericTrafo*>(KvKDNTrafo::GetTrafo(link.handle, nullptr))
                  ->GetLinkGridPoints(),
              9);
    unsigned char in[3] = {200, 100, 50}, out[4] = {};
    EXPECT_EQ(KvLink8Match(link.handle, 1, in, out, 0, 0, nullptr, nullptr), 0);
    double din[3] = {200, 100, 50}, dout[4];
    RGBToCMYK(din, dout, nullptr);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(out[c], dout[c] * 2.55, 3) << c;
}

TEST(KvDeviceLinkFunctions, BakingRefusesWhatIsNoLink)
{
    void* trafo = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', RGBToCMYK, nullptr);
    void* plain = KvNewKvTrafoRef();
    void* link = KvNewKvLink16Ref();
    // No transform: 3, built as an engine error, even without a link.
    KvSetLastError(KvError());
    EXPECT_EQ(KvColorTrafo2Link16(nullptr, nullptr, 4), 3);
    EXPECT_EQ(LastErrorCode(), 3u);
    EXPECT_EQ(KvColorTrafo2Link8(link, nullptr, 4), 3);
    // A transform handle in place of the link: 3, with a message naming the call (the
    // refusals used to be bare, leaving "No Error" to read).
    KvFileSpec* file = KvNewFileSpecRef();
    for (const auto& [name, refuse] :
         {std::pair<const char*, std::function<long()>>{
              "KvColorTrafo2Link", [&] { return KvColorTrafo2Link16(plain, trafo, 4); }},
          {"KvColorTrafo2Link", [&] { return KvColorTrafo2Link16(nullptr, trafo, 4); }},
          {"KvSaveLink", [&] { return KvSaveLink16(plain, file); }},
          {"KvLoadLink", [&] { return KvLoadLink16(plain, file); }},
          {"KvLoadLink", [&] { return KvLoadLink8(nullptr, file); }}})
    {
        KvSetLastError(KvError());
        EXPECT_EQ(refuse(), 3) << name;
        EXPECT_EQ(LastErrorCode(), 3u) << name;
        EXPECT_NE(std::string(KvGetLastError().what()).find(name), std::string::npos)
            << KvGetLastError().what();
    }
    KvFreeFileSpecRef(file);
    // A grid order past the largest grid is 3.
    EXPECT_EQ(KvColorTrafo2Link16(link, trafo, 31), 3);
    EXPECT_EQ(KvColorTrafo2Link16(link, trafo, 7), 3);
    // Memory functions build their 3 as an engine error.
    KvSetLastError(KvError());
    long size = 0;
    EXPECT_EQ(KvSaveLink16ToMemory(plain, nullptr, 0, &size), 3);
    EXPECT_EQ(LastErrorCode(), 3u);
    KvFreeKvTrafoRef(trafo);
    KvFreeKvTrafoRef(plain);
    KvFreeKvLink16Ref(link);
    KvFreeKvLink16Ref(nullptr);
    KvFreeKvLink8Ref(nullptr);
}

TEST(KvDeviceLinkFunctions, InterleavedPixelsWithSkips)
{
    Link link;
    ASSERT_EQ(link.built, 0);
    const int count = 300;
    std::vector<unsigned char> rgba = Pixels8(count, 4);
    std::vector<unsigned char> out(count * 5, 0xEE);
    ASSERT_EQ(KvLink8Match(link.handle, count, rgba.data(), out.data(), 1, 1, nullptr, nullptr), 0);
    for (int p = 0; p < count; ++p)
    {
        double in[3] = {double(rgba[p * 4]), double(rgba[p * 4 + 1]), double(rgba[p * 4 + 2])};
        double cmyk[4];
        RGBToCMYK(in, cmyk, nullptr);
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(out[p * 5 + c], cmyk[c] * 2.55, 3) << p << " " << c;
        ASSERT_EQ(out[p * 5 + 4], 0xEE) << "the output skip is left untouched";
    }
    // The alpha sample is never read: other alpha values give the same pixels.
    std::vector<unsigned char> rgba2 = rgba, out2(count * 4);
    for (int p = 0; p < count; ++p)
        rgba2[p * 4 + 3] = static_cast<unsigned char>(255 - rgba2[p * 4 + 3]);
    ASSERT_EQ(KvLink8Match(link.handle, count, rgba2.data(), out2.data(), 1, 0, nullptr, nullptr), 0);
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out2[p * 4 + c], out[p * 5 + c]);

    // 16 bits: the same colours on the 16-bit scale.
    std::vector<unsigned short> in16(count * 3), out16(count * 4);
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            in16[p * 3 + c] = static_cast<unsigned short>(rgba[p * 4 + c] * 257);
    ASSERT_EQ(KvLink16Match(link.handle, count, in16.data(), out16.data(), 0, 0, nullptr, nullptr), 0);
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(out16[p * 4 + c] / 257.0, out[p * 5 + c], 1.0) << p << " " << c;

    // No pixels: 0 and nothing written, even without buffers.
    std::vector<unsigned char> none(8, 0x11);
    EXPECT_EQ(KvLink8Match(link.handle, 0, rgba.data(), none.data(), 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(KvLink8Match(link.handle, 0, nullptr, nullptr, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(none, std::vector<unsigned char>(8, 0x11));
    // Pixels without buffers, negative skips: 3.
    EXPECT_EQ(KvLink8Match(link.handle, 1, nullptr, none.data(), 0, 0, nullptr, nullptr), 3);
    EXPECT_EQ(KvLink16Match(link.handle, 1, in16.data(), nullptr, 0, 0, nullptr, nullptr), 3);
    EXPECT_EQ(KvLink8Match(link.handle, 1, rgba.data(), none.data(), -1, 0, nullptr, nullptr), 3);
}

// A pixel count below 0 (a width times a height that overflowed) is no image: it used to
// answer 0 with the output untouched, as if converted. Refused with 3 naming the call and
// the count, in every layout and width, with buffers given; the output stays as it was.
// So are a negative skip or step (a negative plane step read and wrote before the
// caller's planes), a step whose last pixel lies past the address range and a null
// plane, each named with its argument and value.
TEST(KvDeviceLinkFunctions, BadImageArgumentsAreRefusedByName)
{
    Link link;
    ASSERT_EQ(link.built, 0);
    std::vector<unsigned char> in8(12, 0x40), out8(16, 0x11);
    std::vector<unsigned short> in16(12, 0x4000), out16(16, 0x1111);
    unsigned char* inP[3] = {&in8[0], &in8[4], &in8[8]};
    unsigned char* outP[4] = {&out8[0], &out8[4], &out8[8], &out8[12]};
    unsigned short* inQ[3] = {&in16[0], &in16[4], &in16[8]};
    unsigned short* outQ[4] = {&out16[0], &out16[4], &out16[8], &out16[12]};
    for (const long count : {-5L, -1L, static_cast<long>(INT_MIN) * 4})
        for (const auto& [name, convert] :
             {std::pair<const char*, std::function<long()>>{
                  "KvLink8Match: a pixel count of ",
                  [&] { return KvLink8Match(link.handle, count, in8.data(), out8.data(), 0, 0,
                                            nullptr, nullptr); }},
              {"KvLink16Match: a pixel count of ",
               [&] { return KvLink16Match(link.handle, count, in16.data(), out16.data(), 0, 0,
                                          nullptr, nullptr); }},
              {"KvLink8MatchPlanes: a pixel count of ",
               [&] { return KvLink8MatchPlanes(link.handle, count, inP, outP, 1, 1, nullptr,
                                               nullptr); }},
              {"KvLink16MatchPlanes: a pixel count of ",
               [&] { return KvLink16MatchPlanes(link.handle, count, inQ, outQ, 1, 1, nullptr,
                                                nullptr); }}})
        {
            SCOPED_TRACE(count);
            KvSetLastError(KvError());
            EXPECT_EQ(convert(), 3) << name;
            const std::string message = KvGetLastError().what();
            EXPECT_NE(message.find(name + std::to_string(count) + " is below 0"),
                      std::string::npos)
                << message;
        }
    unsigned char* holeIn[3] = {&in8[0], &in8[4], nullptr};
    unsigned short* holeOut[4] = {&out16[0], nullptr, &out16[8], &out16[12]};
    for (const auto& [name, convert] :
         std::vector<std::pair<const char*, std::function<long()>>>{
             {"KvLink8Match: inSkip -1 is below 0",
              [&] {
                  return KvLink8Match(link.handle, 2, in8.data(), out8.data(), -1, 0, nullptr,
                                      nullptr);
              }},
             {"KvLink16Match: outSkip -3 is below 0",
              [&] {
                  return KvLink16Match(link.handle, 2, in16.data(), out16.data(), 0, -3, nullptr,
                                       nullptr);
              }},
             {"KvLink8Match: inSkip -2147483648 is below 0",
              [&] {
                  return KvLink8Match(link.handle, 0, nullptr, nullptr, INT_MIN, 0, nullptr,
                                      nullptr);
              }},
             {"KvLink8MatchPlanes: inStep -1 is below 0", [&]
              { return KvLink8MatchPlanes(link.handle, 2, inP, outP, -1, 1, nullptr, nullptr); }},
             {"KvLink8MatchPlanes: outStep -1 is below 0", [&]
              { return KvLink8MatchPlanes(link.handle, 2, inP, outP, 1, -1, nullptr, nullptr); }},
             {"KvLink16MatchPlanes: inStep -5 is below 0", [&]
              { return KvLink16MatchPlanes(link.handle, 1, inQ, outQ, -5, 1, nullptr, nullptr); }},
             {"KvLink16MatchPlanes: outStep -2 is below 0",
              [&] {
                  return KvLink16MatchPlanes(link.handle, 0, nullptr, nullptr, 1, -2, nullptr,
                                             nullptr);
              }},
             {"KvLink8MatchPlanes: inStep 9223372036854775807 over 2 pixels reaches past",
              [&] {
                  return KvLink8MatchPlanes(link.handle, 2, inP, outP, LONG_MAX, 1, nullptr,
                                            nullptr);
              }},
             {"KvLink16MatchPlanes: outStep 4611686018427387904 over 3 pixels reaches past",
              [&] {
                  return KvLink16MatchPlanes(link.handle, 3, inQ, outQ, 1, 1L << 62, nullptr,
                                             nullptr);
              }},
             {"KvLink8MatchPlanes: inPlanes[2] is null", [&]
              { return KvLink8MatchPlanes(link.handle, 1, holeIn, outP, 1, 1, nullptr, nullptr); }},
             {"KvLink16MatchPlanes: outPlanes[1] is null",
              [&] {
                  return KvLink16MatchPlanes(link.handle, 1, inQ, holeOut, 1, 1, nullptr, nullptr);
              }},
             {"KvLink8MatchPlanes: outPlanes is null", [&]
              { return KvLink8MatchPlanes(link.handle, 1, inP, nullptr, 1, 1, nullptr, nullptr); }},
             {"KvLink16Match: out is null", [&] {
                  return KvLink16Match(link.handle, 1, in16.data(), nullptr, 0, 0, nullptr,
                                       nullptr);
              }}})
    {
        KvSetLastError(KvError());
        EXPECT_EQ(convert(), 3) << name;
        EXPECT_NE(std::string(KvGetLastError().what()).find(name), std::string::npos)
            << KvGetLastError().what();
    }
    EXPECT_EQ(out8, std::vector<unsigned char>(16, 0x11));
    EXPECT_EQ(out16, std::vector<unsigned short>(16, 0x1111));
    // 0 pixels still convert nothing and answer 0.
    EXPECT_EQ(KvLink16Match(link.handle, 0, nullptr, nullptr, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(KvLink16MatchPlanes(link.handle, 0, nullptr, nullptr, 2, 4, nullptr, nullptr), 0);
}

TEST(KvDeviceLinkFunctions, ConversionNeedsATransformOfThatWidth)
{
    // A plain custom transform converts no image data; neither does a null handle.
    void* custom = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', RGBToCMYK, nullptr);
    unsigned char in8[3] = {1, 2, 3}, out8[4] = {9, 9, 9, 9};
    unsigned short in16[3] = {1000, 30000, 65535}, out16[4] = {};
    unsigned char* inP[3] = {in8, in8 + 1, in8 + 2};
    unsigned char* outP[4] = {out8, out8 + 1, out8 + 2, out8 + 3};
    // Each refusal names the call (they used to be bare).
    for (const auto& [name, refuse] :
         {std::pair<const char*, std::function<long()>>{
              "KvLink8Match: the handle holds a transform",
              [&] { return KvLink8Match(custom, 1, in8, out8, 0, 0, nullptr, nullptr); }},
          {"KvLink16Match: null is no live transform handle",
           [&] { return KvLink16Match(nullptr, 1, in16, out16, 0, 0, nullptr, nullptr); }},
          {"KvLink8MatchPlanes: the handle holds a transform",
           [&] { return KvLink8MatchPlanes(custom, 1, inP, outP, 3, 4, nullptr, nullptr); }},
          {"KvLink8MatchPlanes: null is no live transform handle",
           [&] { return KvLink8MatchPlanes(nullptr, 1, inP, outP, 3, 4, nullptr, nullptr); }}})
    {
        KvSetLastError(KvError());
        EXPECT_EQ(refuse(), 3) << name;
        EXPECT_NE(std::string(KvGetLastError().what()).find(name), std::string::npos)
            << KvGetLastError().what();
    }
    EXPECT_EQ(out8[0], 9);
    KvFreeKvTrafoRef(custom);

    // A transform of 16-bit image data only.
    void* only16 = KvKDNTrafo::NewTrafoRef(new Invert16(), true);
    EXPECT_EQ(KvLink8Match(only16, 1, in8, out8, 0, 0, nullptr, nullptr), 3);
    unsigned short out3[3] = {};
    EXPECT_EQ(KvLink16Match(only16, 1, in16, out3, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(out3[0], 64535);
    EXPECT_EQ(out3[2], 0);
    KvFreeKvTrafoRef(only16);
}

TEST(KvDeviceLinkFunctions, PlanesMatchInterleavedAndRefuseWideTransforms)
{
    Link link;
    ASSERT_EQ(link.built, 0);
    const int count = 100;
    std::vector<unsigned char> rgb = Pixels8(count, 3), inter(count * 4);
    ASSERT_EQ(KvLink8Match(link.handle, count, rgb.data(), inter.data(), 0, 0, nullptr, nullptr), 0);
    // Planes of every second sample, written into one interleaved output (step 4).
    std::vector<unsigned char> planes(3 * count * 2), out(count * 4, 0);
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            planes[c * count * 2 + p * 2] = rgb[p * 3 + c];
    unsigned char* inP[3] = {&planes[0], &planes[count * 2], &planes[count * 4]};
    unsigned char* outP[4] = {&out[0], &out[1], &out[2], &out[3]};
    ASSERT_EQ(KvLink8MatchPlanes(link.handle, count, inP, outP, 2, 4, nullptr, nullptr), 0);
    EXPECT_EQ(out, inter);
    std::vector<unsigned short> p16(3 * count), o16(count * 4);
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            p16[c * count + p] = static_cast<unsigned short>(rgb[p * 3 + c] * 257);
    unsigned short* inQ[3] = {&p16[0], &p16[count], &p16[2 * count]};
    unsigned short* outQ[4] = {&o16[0], &o16[1], &o16[2], &o16[3]};
    ASSERT_EQ(KvLink16MatchPlanes(link.handle, count, inQ, outQ, 1, 4, nullptr, nullptr), 0);
    for (int i = 0; i < count * 4; ++i)
        ASSERT_NEAR(o16[i] / 257.0, inter[i], 1.0) << i;
    // One pixel converts; no pixels convert nothing, even without planes.
    std::vector<unsigned char> one(4, 0x11);
    unsigned char* oneP[4] = {&one[0], &one[1], &one[2], &one[3]};
    ASSERT_EQ(KvLink8MatchPlanes(link.handle, 1, inP, oneP, 2, 4, nullptr, nullptr), 0);
    EXPECT_EQ(one, std::vector<unsigned char>(inter.begin(), inter.begin() + 4));
    EXPECT_EQ(KvLink8MatchPlanes(link.handle, 0, nullptr, nullptr, 2, 4, nullptr, nullptr), 0);
    // Missing planes: 3.
    unsigned char* holes[3] = {&planes[0], nullptr, &planes[count * 4]};
    EXPECT_EQ(KvLink8MatchPlanes(link.handle, count, holes, outP, 2, 4, nullptr, nullptr), 3);
    unsigned char* outHoles[4] = {nullptr, &out[1], &out[2], &out[3]};
    EXPECT_EQ(KvLink8MatchPlanes(link.handle, count, inP, outHoles, 2, 4, nullptr, nullptr), 3);
    holes[0] = nullptr;
    holes[1] = &planes[count * 2];
    EXPECT_EQ(KvLink8MatchPlanes(link.handle, count, holes, outP, 2, 4, nullptr, nullptr), 3);
    EXPECT_EQ(KvLink8MatchPlanes(link.handle, count, nullptr, outP, 2, 4, nullptr, nullptr), 3);

    // More than 36 channels on either side: 6 before the transform is reached.
    for (auto [src, dst] : {std::pair{37, 4}, std::pair{3, 37}, std::pair{64, 64}})
    {
        Wide* wide = new Wide(src, dst);
        void* handle = KvKDNTrafo::NewTrafoRef(wide, false);
        std::vector<unsigned char*> a(64, &planes[0]);
        std::vector<unsigned short*> b(64, &p16[0]);
        EXPECT_EQ(KvLink8MatchPlanes(handle, 1, a.data(), a.data(), 1, 1, nullptr, nullptr), 6);
        EXPECT_EQ(KvLink16MatchPlanes(handle, 1, b.data(), b.data(), 1, 1, nullptr, nullptr), 6);
        EXPECT_EQ(wide->calls, 0);
        KvFreeKvTrafoRef(handle);
        wide->Delete();
    }
    // 36 a side is accepted.
    Wide* wide = new Wide(36, 36);
    void* handle = KvKDNTrafo::NewTrafoRef(wide, false);
    std::vector<unsigned char*> a(36, &planes[0]);
    EXPECT_EQ(KvLink8MatchPlanes(handle, 1, a.data(), a.data(), 1, 1, nullptr, nullptr), 0);
    EXPECT_EQ(wide->calls, 1);
    KvFreeKvTrafoRef(handle);
    wide->Delete();
}

TEST(KvDeviceLinkFunctions, ProgressEvery65536Pixels)
{
    Link link;
    ASSERT_EQ(link.built, 0);
    std::vector<unsigned char> in = Pixels8(70000, 3), out(70000 * 4);
    int calls = 0;
    EXPECT_EQ(KvLink8Match(link.handle, 65535, in.data(), out.data(), 0, 0, Cancel, &calls), 0);
    EXPECT_EQ(calls, 0);
    KvSetLastError(KvError());
    EXPECT_EQ(KvLink8Match(link.handle, 70000, in.data(), out.data(), 0, 0, Cancel, &calls), 56);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(LastErrorCode(), 0u) << "a cancel is not recorded";
}

TEST(KvDeviceLinkFunctions, RecordThroughMemory)
{
    Link link;
    ASSERT_EQ(link.built, 0);
    // Both null: 0, nothing done.
    EXPECT_EQ(KvSaveLink16ToMemory(link.handle, nullptr, 0, nullptr), 0);
    long size = -1;
    ASSERT_EQ(KvSaveLink16ToMemory(link.handle, nullptr, 0, &size), 0);
    ASSERT_GT(size, 0);
    // One byte short: 6, the size reported, nothing written past the buffer.
    std::vector<unsigned char> shortBuf(static_cast<size_t>(size) + 8, 0xA5);
    long reported = 0;
    EXPECT_EQ(KvSaveLink16ToMemory(link.handle, shortBuf.data(), size - 1, &reported), 6);
    EXPECT_EQ(reported, size);
    EXPECT_EQ(shortBuf, std::vector<unsigned char>(static_cast<size_t>(size) + 8, 0xA5));
    EXPECT_EQ(KvSaveLink16ToMemory(link.handle, shortBuf.data(), -1, nullptr), 6);
    // Exactly the size: 0 and the record, whose bytes load into a fresh link that
    // converts identically.
    std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1, 0xA5);
    ASSERT_EQ(KvSaveLink16ToMemory(link.handle, bytes.data(), size, nullptr), 0);
    EXPECT_EQ(bytes.back(), 0xA5);
    bytes.pop_back();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BEGT");

    void* loaded = KvNewKvLink16Ref();
    ASSERT_EQ(KvLoadLink16FromMemory(loaded, bytes.data(), size), 0);
    EXPECT_EQ(Record(loaded), bytes);
    std::vector<unsigned char> in = Pixels8(500, 3), a(2000), b(2000);
    ASSERT_EQ(KvLink8Match(link.handle, 500, in.data(), a.data(), 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(KvLink8Match(loaded, 500, in.data(), b.data(), 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(a, b);
    std::vector<unsigned short> in16(1500), a16(2000), b16(2000);
    for (size_t i = 0; i < in16.size(); ++i)
        in16[i] = static_cast<unsigned short>(i * 40503u);
    ASSERT_EQ(KvLink16Match(link.handle, 500, in16.data(), a16.data(), 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(KvLink16Match(loaded, 500, in16.data(), b16.data(), 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(a16, b16);

    // Bytes that are no record, a cut record: 19, the link unchanged. No data: 3.
    std::vector<unsigned char> junk(bytes);
    junk[0] = 'X';
    EXPECT_EQ(KvLoadLink8FromMemory(loaded, junk.data(), size), 19);
    EXPECT_EQ(KvLoadLink16FromMemory(loaded, bytes.data(), size / 2), 19);
    EXPECT_EQ(KvLoadLink16FromMemory(loaded, bytes.data(), 0), 19);
    EXPECT_EQ(Record(loaded), bytes);
    KvSetLastError(KvError());
    EXPECT_EQ(KvLoadLink16FromMemory(loaded, nullptr, size), 3);
    EXPECT_EQ(LastErrorCode(), 3u);
    EXPECT_EQ(KvLoadLink16FromMemory(loaded, bytes.data(), -1), 3);
    EXPECT_EQ(KvLoadLink16FromMemory(nullptr, bytes.data(), size), 3);
    KvFreeKvLink16Ref(loaded);
}

TEST(KvDeviceLinkFunctions, RecordThroughFiles)
{
    Link link;
    ASSERT_EQ(link.built, 0);
    const std::string path = ProcessTempPath("kv_link_" + std::to_string(getpid()) + ".lnk");
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, path.c_str());
    ASSERT_EQ(KvSaveLink8(link.handle, file), 0);
    void* loaded = KvNewKvLink8Ref();
    ASSERT_EQ(KvLoadLink16(loaded, file), 0);
    EXPECT_EQ(Record(loaded), Record(link.handle));
    // The file holds exactly the memory record.
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> disk(Record(link.handle).size() + 16);
    disk.resize(std::fread(disk.data(), 1, disk.size(), f));
    std::fclose(f);
    EXPECT_EQ(disk, Record(link.handle));

    // A file of other bytes: 19, the link as it was; no file: 12; a null file: 3.
    f = std::fopen(path.c_str(), "wb");
    std::fputs("not a link record", f);
    std::fclose(f);
    EXPECT_EQ(KvLoadLink8(loaded, file), 19);
    EXPECT_EQ(Record(loaded), Record(link.handle));
    std::remove(path.c_str());
    EXPECT_EQ(KvLoadLink16(loaded, file), 12);
    KvSetLastError(KvError());
    EXPECT_EQ(KvSaveLink16(link.handle, nullptr), 3);
    EXPECT_EQ(LastErrorCode(), 3u);
    EXPECT_EQ(KvLoadLink16(link.handle, nullptr), 3);
    KvFreeKvLink8Ref(loaded);
    KvFreeFileSpecRef(file);
}

namespace
{
// RGB to CMYK that fails with 42 from its 100th call on.
unsigned long FailsMidway(const double* in, double* out, void* user)
{
    int& calls = *static_cast<int*>(user);
    if (++calls >= 100) return 42;
    return RGBToCMYK(in, out, nullptr);
}
} // namespace

// A bake that fails (a callback failing halfway) leaves the link as it was; a bake from a transform that reaches the
// link itself (a multi-channel link or an exception transform over it) samples the link
// unchanged and gives the same conversion.
TEST(KvDeviceLinkFunctions, ALinkIsReplacedOnlyByAWholeBake)
{
    struct Case
    {
        const char* name;
        long expected;
        std::function<void*(void* link, int& calls)> source;
    };
    const std::vector<Case> cases = {
        {"callback failing halfway", 42,
         [](void*, int& calls)
         { return KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', FailsMidway, &calls); }},
        {"multi-channel link over the link", 0,
         [](void* link, int&)
         {
             void* mc = KvNewKvMCLink16Ref();
             void* members[1] = {link};
             EXPECT_EQ(KvDLTrafos2MCLink16(mc, 1, members, nullptr), 0);
             return mc;
         }},
        {"exception transform over the link", 0,
         [](void* link, int&) { return KvNewExceptionTrafoRef(link, 0, 10.0, ""); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Link link;
        ASSERT_EQ(link.built, 0);
        const std::vector<unsigned char> before = Record(link.handle);
        int calls = 0;
        void* source = c.source(link.handle, calls);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(KvColorTrafo2Link16(link.handle, source, 4), c.expected);
        if (c.expected != 0) EXPECT_EQ(Record(link.handle), before);
        unsigned char in[6] = {200, 100, 50, 255, 255, 255}, out[8] = {};
        EXPECT_EQ(KvLink8Match(link.handle, 2, in, out, 0, 0, nullptr, nullptr), 0);
        for (int p = 0; p < 2; ++p)
        {
            double din[3] = {double(in[3 * p]), double(in[3 * p + 1]), double(in[3 * p + 2])};
            double dout[4];
            RGBToCMYK(din, dout, nullptr);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(out[4 * p + k], dout[k] * 2.55, 3) << p << " " << k;
        }
        KvFreeKvTrafoRef(source);
    }
}

// Skips near INT_MAX: a single pixel converts (the step is counted in long); a row whose
// last sample lies past the address range is refused before a sample is read.
TEST(KvDeviceLinkFunctions, SkipsAsLargeAsAnIntHolds)
{
    Link link;
    ASSERT_EQ(link.built, 0);
    unsigned char in[3] = {200, 100, 50}, out[4] = {};
    EXPECT_EQ(KvLink8Match(link.handle, 1, in, out, INT_MAX, INT_MAX, nullptr, nullptr), 0);
    unsigned char ref[4] = {};
    EXPECT_EQ(KvLink8Match(link.handle, 1, in, ref, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), std::vector<unsigned char>(ref, ref + 4));
    unsigned short in16[3] = {}, out16[4] = {};
    EXPECT_EQ(KvLink16Match(link.handle, 1L << 40, in16, out16, INT_MAX, 0, nullptr, nullptr), 3);
    EXPECT_EQ(KvLink16Match(link.handle, 1L << 40, in16, out16, 0, INT_MAX, nullptr, nullptr), 3);
}

// Every link builder takes the grid cap of the profile links: a grid order whose table
// would hold more nodes than 129 points on three channels is refused before any work,
// also for the entries a multi-channel link bakes, and the link is left as it was.
TEST(KvDeviceLinkFunctions, GridsPastTheNodeCapAreRefused)
{
    void* cmyk = KvNewCustomTrafoRef(0, 0, 'CMYK', 'Lab ', nullptr, nullptr);
    void* five = KvNewCustomTrafoRef(5, 3, 'MCH5', 'Lab ', nullptr, nullptr);
    ASSERT_NE(cmyk, nullptr);
    Link link;
    const std::vector<unsigned char> before = Record(link.handle);
    EXPECT_EQ(KvColorTrafo2Link16(link.handle, cmyk, 6), 3); // 65^4 nodes
    EXPECT_EQ(Record(link.handle), before);
    if (five != nullptr) EXPECT_EQ(KvColorTrafo2Link16(link.handle, five, 5), 3); // 33^5
    void* mc = KvNewKvMCLink16Ref();
    void* members[1] = {cmyk};
    int orders[1] = {6};
    EXPECT_EQ(KvDLTrafos2MCLink16(mc, 1, members, orders), 3);
    KvFreeKvTrafoRef(mc);
    KvFreeKvTrafoRef(five);
    KvFreeKvTrafoRef(cmyk);
}

// A grid order outside the documented list (1 to 6, or the policies 0, -1, -2, -4, -5, -6)
// is 3 before any work, naming the call, the argument and its value; -3 (the engine's
// "keep the grid") was taken as the small grid, 7 and above or below -6 were refused
// with the engine's own words. The link is left as it was.
TEST(KvDeviceLinkFunctions, GridOrdersOutsideTheListAreRefusedByName)
{
    void* trafo = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', RGBToCMYK, nullptr);
    Link link;
    ASSERT_EQ(link.built, 0);
    const std::vector<unsigned char> before = Record(link.handle);
    void* mc = KvNewKvMCLink16Ref();
    for (int order : {-3, 7, 33, -7, INT_MIN, INT_MAX})
    {
        void* members[2] = {trafo, trafo};
        int orders[2] = {4, order};
        struct
        {
            const char* argument;
            std::function<long()> call;
        } calls[] = {
            {"KvColorTrafo2Link: gridOrder ",
             [&] { return KvColorTrafo2Link16(link.handle, trafo, order); }},
            {"KvColorTrafo2Link: gridOrder ",
             [&] { return KvColorTrafo2Link8(link.handle, trafo, order); }},
            {"KvDLTrafos2MCLink: gridOrders[1] ",
             [&] { return KvDLTrafos2MCLink16(mc, 2, members, orders); }},
        };
        for (const auto& c : calls)
        {
            KvSetLastError(KvError());
            EXPECT_EQ(c.call(), 3) << order;
            const std::string what = KvGetLastError().what();
            EXPECT_NE(what.find(c.argument + std::to_string(order) + " is no grid order"),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find("1 to 6"), std::string::npos) << what;
            EXPECT_NE(what.find("0, -1, -2, -4, -5, -6"), std::string::npos) << what;
        }
        EXPECT_EQ(Record(link.handle), before) << order;
    }
    // Every listed order bakes; a link entry of a multi-channel link takes no grid order,
    // so whatever stands beside it is not read.
    for (int order : {1, 6, 0, -1, -2, -4, -5, -6})
        EXPECT_EQ(KvColorTrafo2Link16(link.handle, trafo, order), 0) << order;
    void* members[1] = {link.handle};
    int orders[1] = {-3};
    EXPECT_EQ(KvDLTrafos2MCLink16(mc, 1, members, orders), 0);
    KvFreeKvTrafoRef(mc);
    KvFreeKvTrafoRef(trafo);
}

} // namespace file_KvDeviceLinkFunctionsTest
