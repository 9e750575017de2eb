// The exception transform of the C interface: a caller's transform followed by a colour
// exception that sees each source colour.
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/CInterface/KaleidonPlugin.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

#include "KvCore/KvError.h"
#include "TestSupport.h"

namespace file_KvExceptionTrafoTest
{

namespace
{
// CMYK to CMYK: adds 12 black.
unsigned long AddBlack(const double* in, double* out, void*)
{
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
    out[3] = std::min(100.0, in[3] + 12.0);
    return 0;
}

void ExpectColour(void* trafo, std::initializer_list<double> in, std::initializer_list<double> out)
{
    double src[4];
    std::copy(in.begin(), in.end(), src);
    double dst[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(KvDoTrafo(trafo, src, dst), 0);
    int i = 0;
    for (double e : out)
    {
        EXPECT_NEAR(dst[i], e, 1e-9) << "channel " << i;
        ++i;
    }
    EXPECT_EQ(dst[4], -1);
}
} // namespace

TEST(KvExceptionTrafoRef, CorrectsTheCallersTransform)
{
    void* link = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', AddBlack, nullptr);
    ASSERT_NE(link, nullptr);
    // "PreserveZeroBlack" and "FullBlackToBlack".
    void* exc = KvNewExceptionTrafoRef(link, 0x4000 | 0x40000, 1.0, nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(KvGetTrafoSrcDim(exc), 4);
    EXPECT_EQ(KvGetTrafoDstDim(exc), 4);
    EXPECT_EQ(KvGetTrafoDstType(exc), static_cast<long>('CMYK'));
    ExpectColour(exc, {10, 20, 30, 0}, {20.8, 29.6, 38.4, 0});
    ExpectColour(exc, {100, 100, 100, 100}, {0, 0, 0, 100});
    ExpectColour(exc, {10, 20, 30, 50}, {10, 20, 30, 62});
    // The handle holds its own reference: the caller's transform may go first.
    KvFreeKvTrafoRef(link);
    ExpectColour(exc, {10, 20, 30, 0}, {20.8, 29.6, 38.4, 0});
    KvFreeKvTrafoRef(exc);
}

TEST(KvExceptionTrafoRef, ExceptionColoursAndRange)
{
    void* link = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', AddBlack, nullptr);
    ASSERT_NE(link, nullptr);
    // A listed colour keeps its separation; 2 % of 100 fades it out over 2.
    void* exc = KvNewExceptionTrafoRef(link, 0, 2.0, "Spot CMYK 50 0 0 0\n");
    ASSERT_NE(exc, nullptr);
    ExpectColour(exc, {50, 0, 0, 0}, {50, 0, 0, 0});
    // At distance 1 the factor is 0.5, blended quadratically: 13 + 0.25 x (1 - 13).
    ExpectColour(exc, {50, 0, 0, 1}, {50, 0, 0, 10});
    ExpectColour(exc, {50, 0, 0, 3}, {50, 0, 0, 15});
    KvFreeKvTrafoRef(exc);
    KvFreeKvTrafoRef(link);
}

TEST(KvExceptionTrafoRef, RefusesWhatItCannotBuild)
{
    const KvError saved = KvGetLastError();
    EXPECT_EQ(KvNewExceptionTrafoRef(nullptr, 1, 1.0, ""), nullptr);
    void* link = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', AddBlack, nullptr);
    ASSERT_NE(link, nullptr);
    // The range is a percentage of the "DLExceptionRange" row: not a number, beyond 100
    // or below 0 is refused with 3 naming the row (1000 and 1e300 used to fade whole
    // separations, -5 to turn the fading round).
    for (double range : {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 1000.0, 1e300, 100.5, -5.0})
    {
        EXPECT_EQ(KvNewExceptionTrafoRef(link, 1, range, ""), nullptr) << range;
        const KvError error = KvGetLastError();
        EXPECT_EQ(error.GetErr(), 3u) << range;
        const char* message = error.what();
        EXPECT_NE(std::string(message != nullptr ? message : "").find("DLExceptionRange"),
                  std::string::npos)
            << range;
    }
    // Its ends still build.
    for (double range : {0.0, 100.0})
    {
        void* exc = KvNewExceptionTrafoRef(link, 1, range, "");
        EXPECT_NE(exc, nullptr) << range;
        KvFreeKvTrafoRef(exc);
    }
    // Exception colours pass the data gate as colours of their type: a device value
    // beyond its range, a measured colour beyond real ones (L* 1000, a* -3700) is refused
    // with 10 naming the line and the field; so is a colour of another type than the
    // link takes, and a range whose "from" lies above its "to".
    for (const auto& [colours, named] : {
             std::pair<const char*, const char*>{"Spot CMYK 50 0 0 0\nSpot CMYK 150 0 0 0\n",
                                                 "line 2: patch 1, field CMYK_C: 150"},
             {"Spot Lab 1000 0 0\n", "line 1: patch 1, field LAB_L: 1000"},
             {"Spot Lab 50 -3700 0\n", "line 1: patch 1, field LAB_A: -3700"},
             {"Range CMYK 0 0 0 0 CMYK -20 100 100 100\n", "line 1 (to): patch 1, field CMYK_C: -20"},
             // Lines that could never apply: a colour the link does not take, a range
             // from above to below.
             {"Spot CMYK 50 0 0 0\nSpot RGB 255 0 0\n", "line 2: a colour typed 'RGB', but the transform takes 'CMYK'"},
             {"Range CMYK 80 80 80 80 CMYK 10 10 10 10\n", "line 1: the range runs from Cyan 80 down to 10"},
             // Values that are no finite numbers, refused as 150 is (the line used to be
             // dropped and the handle made without the exception asked for).
             {"Spot CMYK nan 0 0 0\n", "line 1: patch 1, field CMYK_C: the value is no finite number"},
             {"Range CMYK 0 0 0 0 CMYK inf 100 100 100\n", "line 1 (to): patch 1, field CMYK_C"},
             {"Spot CMYK 10 0 0 0 Radius nan", "line 1: patch 1, field Radius"},
             {"TAC Min nan Max 300", "line 1: field TAC Min"}})
    {
        EXPECT_EQ(KvNewExceptionTrafoRef(link, 0, 2.0, colours), nullptr) << colours;
        EXPECT_EQ(KvGetLastError().GetErr(), 10u) << colours;
        const KvError error = KvGetLastError();
        const char* message = error.what();
        EXPECT_NE(std::string(message != nullptr ? message : "").find(named), std::string::npos)
            << colours << message;
        EXPECT_NE(std::string(message != nullptr ? message : "")
                      .find("KvNewExceptionTrafoRef: exceptionColors: "),
                  std::string::npos)
            << message;
    }
    // A TAC band out of order or beyond any total used to give a handle that silently
    // asked for nothing: no handle, 3 naming the line.
    for (const auto& [colours, named] :
         {std::pair<const char*, const char*>{"TAC Min 300 Max 100", "line 1: TAC Min 300 Max 100"},
          {"Spot CMYK 50 0 0 0\nTAC Min -50 Max 1e9", "line 2: TAC Min -50 Max 1e+09"}})
    {
        EXPECT_EQ(KvNewExceptionTrafoRef(link, 0, 2.0, colours), nullptr) << colours;
        const KvError error = KvGetLastError();
        EXPECT_EQ(error.GetErr(), 3u) << colours;
        EXPECT_NE(std::string(error.what()).find(named), std::string::npos)
            << colours << error.what();
        EXPECT_NE(std::string(error.what()).find("KvNewExceptionTrafoRef: exceptionColors: "),
                  std::string::npos)
            << error.what();
    }
    KvFreeKvTrafoRef(link);
    KvSetLastError(saved);
}

// Snapping to the ends of the range ("ClipToEdge", 0x10000) is for device values: over a
// transform to Lab it cut every a* and b* up to 1, CMYK 50 0 0 0 coming out as the neutral
// 93.03 0 0 instead of 93.03 -32.83 -11.31, with a handle. Such a word (also all 32 flags,
// 0xffffffff, or 0x7fffffff) is refused with 3 naming the flag and the type; over a device
// transform it still builds. A word outside the 32 bits of "DLExceptions" (negative, or
// with a bit beyond them) names no exceptions and is refused with 3 naming the row.
TEST(KvExceptionTrafoRef, ClipToEdgeNeedsDeviceValues)
{
    const KvError saved = KvGetLastError();
    void* toLab = KvNewCustomTrafoRef(0, 0, 'CMYK', 'Lab ', nullptr, nullptr);
    void* toInks = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', AddBlack, nullptr);
    ASSERT_NE(toLab, nullptr);
    ASSERT_NE(toInks, nullptr);
    for (long flags : {-1L, -2147483647L - 1, 0x40000000L << 8, 0x100000000L})
    {
        EXPECT_EQ(KvNewExceptionTrafoRef(toInks, flags, 5.0, ""), nullptr) << flags;
        const KvError error = KvGetLastError();
        EXPECT_EQ(error.GetErr(), 3u) << flags;
        EXPECT_NE(std::string(error.what()).find("KvNewExceptionTrafoRef: DLExceptions: "),
                  std::string::npos)
            << error.what();
    }
    for (long flags : {0x10000L, 0xffffffffL, 0x7fffffffL, 0x10000L | 0x20L})
    {
        EXPECT_EQ(KvNewExceptionTrafoRef(toLab, flags, 5.0, ""), nullptr) << flags;
        const KvError error = KvGetLastError();
        EXPECT_EQ(error.GetErr(), 3u) << flags;
        EXPECT_NE(std::string(error.what()).find("ClipToEdge (0x10000)"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("'Lab'"), std::string::npos) << error.what();
        void* exc = KvNewExceptionTrafoRef(toInks, flags, 5.0, "");
        EXPECT_NE(exc, nullptr) << flags;
        KvFreeKvTrafoRef(exc);
    }
    // The other flags leave the colours of a CIE transform as they are.
    void* exc = KvNewExceptionTrafoRef(toLab, 0x20, 5.0, "");
    ASSERT_NE(exc, nullptr);
    const double in[4] = {50, 0, 0, 0};
    double plain[3] = {}, excepted[3] = {};
    ASSERT_EQ(KvDoTrafo(toLab, in, plain), 0);
    ASSERT_EQ(KvDoTrafo(exc, in, excepted), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(excepted[i], plain[i], 1e-9) << i;
    EXPECT_LT(plain[1], -20.0);
    KvFreeKvTrafoRef(exc);
    KvFreeKvTrafoRef(toInks);
    KvFreeKvTrafoRef(toLab);
    KvSetLastError(saved);
}

// What holds no transform is refused before anything is wrapped, set or baked, with a
// message naming the handle: a fresh transform handle (the exception used to wrap it, the
// profiler to take it, the bake to fail with 7 and no message), and for the exception a
// handle of another kind or a freed one (null used to leave a stale error).
TEST(KvExceptionTrafoRef, RefusesAHandleHoldingNoTransformByName)
{
    const KvError saved = KvGetLastError();
    void* plain = KvNewKvTrafoRef();
    void* profile = KvNewICCProfileRef();
    void* profiler = KvNewKvProfilerRef();
    void* freed = KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', AddBlack, nullptr);
    KvFreeKvTrafoRef(freed);
    void* bakeInto = KvNewKvLink16Ref();
    auto made = [](void* h) { return h != nullptr ? (KvFreeKvTrafoRef(h), 0L) : 3L; };
    const struct
    {
        const char* what;
        std::function<long()> call;
        long code;
        const char* named;
    } rows[] = {
        {"exception over a fresh handle", [&] { return made(KvNewExceptionTrafoRef(plain, 1, 5.0, "")); },
         3, "KvNewExceptionTrafoRef: the transform handle holds no transform"},
        {"exception over a profile", [&] { return made(KvNewExceptionTrafoRef(profile, 1, 5.0, "")); },
         3, "KvNewExceptionTrafoRef: the handle is no live transform handle"},
        {"exception over a profiler", [&] { return made(KvNewExceptionTrafoRef(profiler, 1, 5.0, "")); },
         3, "KvNewExceptionTrafoRef: the handle is no live transform handle"},
        {"exception over a freed handle", [&] { return made(KvNewExceptionTrafoRef(freed, 1, 5.0, "")); },
         3, "KvNewExceptionTrafoRef: the handle is no live transform handle"},
        {"profiler given a fresh handle", [&] { return KvSetProfilerTrafo(profiler, plain); },
         45, "KvSetProfilerTrafo: the transform handle holds no transform"},
        {"bake of a fresh handle", [&] { return KvColorTrafo2Link16(bakeInto, plain, 4); },
         45, "KvColorTrafo2Link: the transform handle holds no transform"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        KvSetLastError(KvError(9, "stale", "test", 1));
        EXPECT_EQ(row.call(), row.code);
        const KvError error = KvGetLastError();
        EXPECT_NE(std::string(error.what()).find(row.named), std::string::npos) << error.what();
    }
    KvFreeKvLink16Ref(bakeInto);
    KvFreeKvProfilerRef(profiler);
    KvFreeICCProfileRef(profile);
    KvFreeKvTrafoRef(plain);
    KvSetLastError(saved);
}

// A link never baked or loaded (0 channels) and a multi-channel link never filled convert
// nothing: every call that converts through a transform, wraps it, bakes it, hands it on
// or saves it refuses them at once with 3, naming the call and what the handle holds. The
// exception over such a link used to be a live handle whose every conversion gave 20, the
// profiler took it as its model and failed only in the calculation. A fresh transform
// handle in a concatenation is still skipped, and the handles stay usable.
TEST(KvExceptionTrafoRef, EveryCallRefusesALinkOfNoChannels)
{
    const KvError saved = KvGetLastError();
    void* lab = KvNewCustomTrafoRef(0, 0, 'Lab ', 'Lab ', nullptr, nullptr);
    const struct
    {
        const char* what;
        void* (*make)();
        const char* holds;
    } handles[] = {
        {"a link never baked", [] { return KvNewKvLink16Ref(); },
         "holds a link of 0 input and 0 output channels, which converts nothing (bake it"},
        {"a multi-channel link never filled", [] { return KvNewKvMCLink16Ref(); },
         "holds a multi-channel link of 0 input and 0 output channels, which converts nothing "
         "(fill it"},
    };
    for (const auto& h : handles)
    {
        SCOPED_TRACE(h.what);
        void* empty = h.make();
        ASSERT_NE(empty, nullptr);
        const bool isLink = h.make == handles[0].make;
        void* profiler = KvNewKvProfilerRef();
        void* target = KvNewKvLink16Ref();
        void* merge = KvNewKvMCLink16Ref();
        void* entries[1] = {empty};
        double in[4] = {50, 0, 0, 0}, out[16] = {};
        unsigned short pixels16[4] = {}, out16[4] = {};
        unsigned char pixels8[4] = {}, out8[4] = {};
        unsigned char buffer[256];
        long length = 0;
        const auto made = [](void* t) { return t != nullptr ? (KvFreeKvTrafoRef(t), 0L) : 3L; };
        const struct
        {
            const char* call;
            std::function<long()> run;
            bool linkOnly; // a multi-channel link is refused as no link here, by kind
        } calls[] = {
            {"KvNewExceptionTrafoRef",
             [&] { return made(KvNewExceptionTrafoRef(empty, 1, 5.0, "")); }, false},
            {"KvSetProfilerTrafo", [&] { return KvSetProfilerTrafo(profiler, empty); }, false},
            {"KvDoTrafo", [&] { return KvDoTrafo(empty, in, out); }, false},
            {"KvColorTrafo2Link", [&] { return KvColorTrafo2Link16(target, empty, 4); }, false},
            {"KvLink16Match",
             [&] { return KvLink16Match(empty, 1, pixels16, out16, 0, 0, nullptr, nullptr); },
             false},
            {"KvLink8Match",
             [&] { return KvLink8Match(empty, 1, pixels8, out8, 0, 0, nullptr, nullptr); }, false},
            {"KvConcatenateTrafos",
             [&]
             {
                 return made(gKaleidonPluginImplInstance.KvConcatenateTrafos(
                     lab, empty, nullptr, nullptr, nullptr, nullptr));
             },
             false},
            {"KvSaveLinkToMemory",
             [&] { return KvSaveLink16ToMemory(empty, buffer, sizeof buffer, &length); }, true},
            {"KvDLTrafos2MCLink: entry 0",
             [&] { return KvDLTrafos2MCLink16(merge, 1, entries, nullptr); }, true},
        };
        for (const auto& c : calls)
        {
            if (c.linkOnly && !isLink) continue;
            SCOPED_TRACE(c.call);
            KvSetLastError(KvError(9, "stale", "test", 1));
            EXPECT_EQ(c.run(), 3);
            const std::string why = KvGetLastError().what();
            EXPECT_NE(why.find(std::string(c.call) + ": the transform handle " + h.holds),
                      std::string::npos)
                << why;
        }
        // The refused bake left its target as it was.
        EXPECT_EQ(KvGetTrafoSrcDim(target), 0);
        // Baked, the same link handle is taken by every call above.
        if (isLink)
        {
            ASSERT_EQ(KvColorTrafo2Link16(empty, lab, 2), 0) << KvGetLastError().what();
            EXPECT_EQ(KvDoTrafo(empty, in, out), 0) << KvGetLastError().what();
            EXPECT_NEAR(out[0], 50.0, 0.5);
            EXPECT_EQ(made(KvNewExceptionTrafoRef(empty, 1, 5.0, "")), 0);
            EXPECT_EQ(KvDLTrafos2MCLink16(merge, 1, entries, nullptr), 0)
                << KvGetLastError().what();
        }
        KvFreeKvLink16Ref(merge);
        KvFreeKvLink16Ref(target);
        KvFreeKvProfilerRef(profiler);
        KvFreeKvLink16Ref(empty);
    }
    // A fresh transform handle holds no transform, and a concatenation skips it.
    void* fresh = KvNewKvTrafoRef();
    void* chain = gKaleidonPluginImplInstance.KvConcatenateTrafos(fresh, lab, nullptr, nullptr,
                                                                  nullptr, nullptr);
    EXPECT_NE(chain, nullptr) << KvGetLastError().what();
    KvFreeKvTrafoRef(chain);
    KvFreeKvTrafoRef(fresh);
    KvFreeKvTrafoRef(lab);
    KvSetLastError(saved);
}

// An exception over a linearization handle, baked into a link: each slice of the bake used
// to copy the ink limiter and call the copy, which copied itself again without end (a stack
// overflow on more than one thread). The tables are the same on one and on four threads.
TEST(KvExceptionTrafoRef, BakesOverALinearizationOnAnyThreadCount)
{
    unsigned short in[3 * 4] = {32768, 32768, 32768, 0, 0, 0, 0, 0, 65535, 65535, 65535, 65535};
    std::vector<unsigned short> first;
    for (int threads : {1, 4})
    {
        PinnedThreads pin(threads);
        void* lin = KvNewKvLinearizationRef();
        ASSERT_NE(lin, nullptr);
        void* exc = KvNewExceptionTrafoRef(lin, 1, 5.0, "Spot CMYK 50 50 50 0");
        ASSERT_NE(exc, nullptr);
        void* link = KvNewKvLink16Ref();
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(KvColorTrafo2Link16(link, exc, 4), 0) << threads;
        std::vector<unsigned short> out(3 * 4, 1);
        EXPECT_EQ(KvLink16Match(link, 3, in, out.data(), 0, 0, nullptr, nullptr), 0);
        if (first.empty())
            first = out;
        else
            EXPECT_EQ(out, first) << threads;
        KvFreeKvLink16Ref(link);
        KvFreeKvTrafoRef(exc);
        KvFreeKvLinearizationRef(lin);
    }
}

} // namespace file_KvExceptionTrafoTest
