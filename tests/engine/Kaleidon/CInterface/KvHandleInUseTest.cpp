// A callback of a call that frees a handle the call is still using (its own transform,
// the profiler it calculates, the profile it fills): the object stays alive until the
// call ends, the call finishes as if nothing had happened, and from then on the handle is
// refused like any freed handle. Under the address sanitizer a use after the free fails
// at once.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestSupport.h"

namespace
{

struct Victim
{
    void* handle = nullptr;
    std::function<void(void*)> free;
    int calls = 0;
};

// A Lab copy that frees the victim on its first call.
unsigned long CopyAndFree(const double* in, double* out, void* user)
{
    auto* v = static_cast<Victim*>(user);
    if (v->calls++ == 0) v->free(v->handle);
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
    return 0;
}

unsigned long ProgressFrees(long, long, void* user)
{
    auto* v = static_cast<Victim*>(user);
    if (v->calls++ == 0) v->free(v->handle);
    return 0;
}

// A small CMYK print (paper, half tones and solids, greys).
unsigned long Device(int i, double* v, void*)
{
    static const double d[11][4] = {{0, 0, 0, 0},    {50, 0, 0, 0},     {100, 0, 0, 0},
                                    {0, 50, 0, 0},   {0, 100, 0, 0},    {0, 0, 50, 0},
                                    {0, 0, 100, 0},  {0, 0, 0, 50},     {0, 0, 0, 100},
                                    {50, 40, 40, 0}, {100, 100, 100, 0}};
    for (int c = 0; c < 4; ++c)
        v[c] = d[i][c];
    return 0;
}
unsigned long Measured(int i, double* v, void*)
{
    static const double m[11][3] = {{95, 0, -2},  {75, -20, -28}, {55, -37, -50}, {70, 35, -5},
                                    {48, 74, -3}, {92, -3, 45},   {89, -5, 93},   {60, 0, 0},
                                    {16, 0, 0},   {58, 1, 1},     {22, 0, 0}};
    for (int c = 0; c < 3; ++c)
        v[c] = m[i][c];
    return 0;
}

void* SmallPrinterProfiler()
{
    void* p = KvNewKvProfilerRef();
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    EXPECT_EQ(KvSetProfilerOption(p, "ProfileSize", "-1"), 0);
    EXPECT_EQ(KvSetProfilerData(p, 11, &dcs, &pcs), 0);
    return p;
}

} // namespace

TEST(KvHandleInUse, ACallbackFreeingAHandleOfItsCallWaitsForTheCallToEnd)
{
    const auto freeTrafo = [](void* h) { KvFreeKvTrafoRef(h); };

    // A custom transform that frees its own handle inside KvDoTrafo.
    {
        Victim v{nullptr, freeTrafo};
        v.handle = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', CopyAndFree, &v);
        const double in[3] = {50, 10, -20};
        double out[16] = {};
        EXPECT_EQ(KvDoTrafo(v.handle, in, out), 0);
        EXPECT_EQ(out[0], 50);
        EXPECT_EQ(out[2], -20);
        EXPECT_EQ(KvDoTrafo(v.handle, in, out), 3);
        EXPECT_EQ(v.calls, 1);
    }
    // The same transform freed while a link is baked from it: the link is complete.
    {
        Victim v{nullptr, freeTrafo};
        v.handle = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', CopyAndFree, &v);
        void* link = KvNewKvLink16Ref();
        EXPECT_EQ(KvColorTrafo2Link16(link, v.handle, 2), 0);
        unsigned short px[3] = {65535, 32768, 32768}, res[3] = {};
        EXPECT_EQ(KvLink16Match(link, 1, px, res, 0, 0, nullptr, nullptr), 0);
        EXPECT_EQ(res[0], 65535);
        EXPECT_EQ(KvColorTrafo2Link16(link, v.handle, 2), 3);
        KvFreeKvLink16Ref(link);
    }
    // A progress callback that frees the profiler while it calculates: the profile is
    // made; the profiler is refused afterwards and a second free is harmless.
    {
        Victim v{SmallPrinterProfiler(), [](void* h) { KvFreeKvProfilerRef(h); }};
        void* profile = KvNewICCProfileRef();
        EXPECT_EQ(KvCalcProfile(v.handle, profile, ProgressFrees, &v), 0);
        EXPECT_GE(v.calls, 1);
        long length = 0;
        EXPECT_EQ(KvWriteProfileToMemory(profile, nullptr, 0, &length), 0);
        EXPECT_GT(length, 128);
        EXPECT_EQ(KvSetProfilerOption(v.handle, "ProfileSize", "-1"), 3);
        KvFreeKvProfilerRef(v.handle);
        KvFreeICCProfileRef(profile);
    }
    // A progress callback that frees the profile being calculated into.
    {
        void* profiler = SmallPrinterProfiler();
        Victim v{KvNewICCProfileRef(), [](void* h) { KvFreeICCProfileRef(h); }};
        EXPECT_EQ(KvCalcProfile(profiler, v.handle, ProgressFrees, &v), 0);
        long length = 0;
        EXPECT_EQ(KvWriteProfileToMemory(v.handle, nullptr, 0, &length), 3);
        KvFreeKvProfilerRef(profiler);
    }
}
