// A handle freed on one thread while a call on another thread uses it: the call ends as if
// nothing had happened (the object behind the handle stays alive until then), a call that
// starts after the free is refused with 3, and a second free is harmless. What a handle
// reaches through another one (the base of an exception transform, a profile's transform,
// a profiler's separation) keeps working after the other one is freed. Under the address
// sanitizer a use of a dropped object fails at once; the outcome of every test here is the
// same however the threads are scheduled.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestPaths.h"
#include "HeldCall.h"
#include "SmallPrint.h"

namespace file_KvHandleFreedMeanwhileTest
{

namespace
{

using heldcall::CopyHolds;
using heldcall::Held;
using heldcall::ProgressHolds;

using smallprint::Device;
using smallprint::Measured;
using smallprint::SmallPrinterProfiler;

void* SmallCorrection()
{
    void* session = KvNewKvCorrectionRef();
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    EXPECT_EQ(KvCorrectionSetData(session, 11, &dcs, &pcs), 0);
    return session;
}

// A 16-bit link baked from an identity on Lab.
void* LabLink()
{
    void* source = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', nullptr, nullptr);
    void* link = KvNewKvLink16Ref();
    EXPECT_EQ(KvColorTrafo2Link16(link, source, 2), 0);
    KvFreeKvTrafoRef(source);
    return link;
}

// A display-to-display chain of two profile files.
void* DisplayChain()
{
    KvFileSpec* files[2] = {
        KvName2FileSpec(KvNewFileSpecRef(), TestData("icc/compatibleWithAdobeRGB1998.icc").c_str()),
        KvName2FileSpec(KvNewFileSpecRef(), TestData("icc/LStar-RGB.icc").c_str())};
    int intents[2] = {1, 1};
    void* chain = nullptr;
    EXPECT_EQ(KvConcatICCProfiles(&chain, 2, files, intents), 0);
    for (KvFileSpec* f : files)
        KvFreeFileSpecRef(f);
    return chain;
}

void* DisplayProfile()
{
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(),
                                       TestData("icc/compatibleWithAdobeRGB1998.icc").c_str());
    void* profile = KvNewICCProfileRef();
    EXPECT_EQ(KvReadProfile(profile, file), 0);
    KvFreeFileSpecRef(file);
    return profile;
}

long MatchOnePixel(void* link, unsigned short* res)
{
    unsigned short px[3] = {65535, 32768, 32768};
    return KvLink16Match(link, 1, px, res, 0, 0, nullptr, nullptr);
}

long ProfileSize(void* profile)
{
    long length = 0;
    const long code = KvWriteProfileToMemory(profile, nullptr, 0, &length);
    return code != 0 ? code : (length > 128 ? 0 : 100);
}

// One kind of handle: made for a holder, a call that its callback holds (answering 0 when
// it also gave the right result), a call that does not hold, and its free.
struct Family
{
    const char* name;
    std::function<void*(Held&)> make;
    std::function<long(void*, Held&)> held;
    std::function<long(void*)> call;
    std::function<void(void*)> free;
    std::function<void()> cleanUp = [] {};
};

} // namespace

// The call runs on a thread of its own; while its callback holds it, this thread frees the
// handle, a call on the handle from here is refused, and a second free does nothing. The
// held call then ends with its full result.
TEST(KvHandleFreedMeanwhile, ACallOnAnotherThreadEndsWithTheObjectOfItsFreedHandle)
{
    void* profiler = nullptr;    // for the profile being calculated into
    void* calculated = nullptr;  // for the profiler calculating
    const double lab[3] = {50, 10, -20};
    const std::vector<Family> families = {
        {"a custom transform converting",
         [](Held& h) { return KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', CopyHolds, &h); },
         [&](void* t, Held&)
         {
             double out[3] = {};
             const long code = KvDoTrafo(t, lab, out);
             return code != 0 ? code : (out[0] == 50 && out[1] == 10 && out[2] == -20 ? 0 : 100);
         },
         [&](void* t)
         {
             double out[3] = {};
             return KvDoTrafo(t, lab, out);
         },
         [](void* t) { KvFreeKvTrafoRef(t); }},
        {"a link matching (its progress after 65536 pixels)", [](Held&) { return LabLink(); },
         [](void* link, Held& h)
         {
             const long pixels = 70000;
             std::vector<unsigned short> in(3 * pixels, 32768), out(3 * pixels);
             for (long i = 0; i < pixels; ++i)
                 in[static_cast<size_t>(3 * i)] = static_cast<unsigned short>(i % 65536);
             const long code = KvLink16Match(link, pixels, in.data(), out.data(), 0, 0, ProgressHolds, &h);
             // Every pixel, those after the progress too, as an equal link matches them.
             void* same = LabLink();
             std::vector<unsigned short> expected(3 * pixels);
             const long control = KvLink16Match(same, pixels, in.data(), expected.data(), 0, 0, nullptr, nullptr);
             KvFreeKvLink16Ref(same);
             return code != 0 ? code : (control == 0 && out == expected ? 0 : 100);
         },
         [](void* link)
         {
             unsigned short res[3] = {};
             return MatchOnePixel(link, res);
         },
         [](void* link) { KvFreeKvLink16Ref(link); }},
        {"a profiler calculating",
         [&](Held&)
         {
             calculated = KvNewICCProfileRef();
             return SmallPrinterProfiler();
         },
         [&](void* p, Held& h)
         {
             const long code = KvCalcProfile(p, calculated, ProgressHolds, &h);
             return code != 0 ? code : ProfileSize(calculated);
         },
         [](void* p) { return KvSetProfilerOption(p, "ProfileSize", "-1"); },
         [](void* p) { KvFreeKvProfilerRef(p); }, [&] { KvFreeICCProfileRef(calculated); }},
        {"a profile being calculated into",
         [&](Held&)
         {
             profiler = SmallPrinterProfiler();
             return KvNewICCProfileRef();
         },
         [&](void* profile, Held& h) { return KvCalcProfile(profiler, profile, ProgressHolds, &h); },
         [](void* profile) { return ProfileSize(profile); },
         [](void* profile) { KvFreeICCProfileRef(profile); }, [&] { KvFreeKvProfilerRef(profiler); }},
        {"a correction session smoothing", [](Held&) { return SmallCorrection(); },
         [](void* session, Held& h) { return KvDoCorrection(session, "Smooth", "1", ProgressHolds, &h); },
         [](void* session)
         {
             long samples = 0;
             return KvCorrectionGetDataInfo(session, &samples, nullptr, nullptr, nullptr, nullptr);
         },
         [](void* session) { KvFreeKvCorrectionRef(session); }},
    };
    for (const Family& f : families)
    {
        SCOPED_TRACE(f.name);
        Held held;
        void* handle = f.make(held);
        ASSERT_NE(handle, nullptr);
        long result = -1;
        std::thread caller([&] { result = f.held(handle, held); });
        const bool inside = held.WaitInside();
        EXPECT_TRUE(inside);
        f.free(handle);
        if (inside) EXPECT_EQ(f.call(handle), 3);
        f.free(handle);
        held.release.store(true);
        caller.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(f.call(handle), 3);
        f.cleanUp();
    }
}

// Each family called in a loop on one thread while another thread frees the handle after
// a number of calls that changes from round to round: every call answers 0 until the free
// and 3 from then on, and nothing is used after its drop.
TEST(KvHandleFreedMeanwhile, FreedWhileAnotherThreadCallsInALoop)
{
    const double rgb[3] = {200, 100, 50};
    const std::vector<Family> families = {
        {"transform", [](Held&) { return DisplayChain(); },
         nullptr,
         [&](void* t)
         {
             double out[3] = {};
             return KvDoTrafo(t, rgb, out);
         },
         [](void* t) { KvFreeKvTrafoRef(t); }},
        {"link", [](Held&) { return LabLink(); }, nullptr,
         [](void* link)
         {
             unsigned short res[3] = {};
             return MatchOnePixel(link, res);
         },
         [](void* link) { KvFreeKvLink16Ref(link); }},
        {"profiler", [](Held&) { return SmallPrinterProfiler(); }, nullptr,
         [](void* p)
         {
             char text[KV_PROFILER_OPTION_BUFFER] = {};
             return KvGetProfilerOption(p, "ProfileSize", text);
         },
         [](void* p) { KvFreeKvProfilerRef(p); }},
        {"profile", [](Held&) { return DisplayProfile(); }, nullptr,
         [](void* profile) { return ProfileSize(profile); },
         [](void* profile) { KvFreeICCProfileRef(profile); }},
        {"correction session", [](Held&) { return SmallCorrection(); }, nullptr,
         [](void* session) { return KvDoCorrection(session, "Smooth", "1", nullptr, nullptr); },
         [](void* session) { KvFreeKvCorrectionRef(session); }},
    };
    constexpr int kRounds = 12;
    constexpr long kCeiling = 1000000; // calls; only a free that never came reaches it
    for (const Family& f : families)
    {
        SCOPED_TRACE(f.name);
        for (int round = 0; round < kRounds; ++round)
        {
            Held unused;
            void* handle = f.make(unused);
            ASSERT_NE(handle, nullptr);
            std::atomic<long> calls{0};
            std::atomic<bool> done{false};
            std::vector<long> answers;
            std::thread caller(
                [&]
                {
                    // Until refused, then a few more, which must all be refused as well.
                    int refused = 0;
                    for (long i = 0; i < kCeiling && refused < 3; ++i)
                    {
                        const long code = f.call(handle);
                        answers.push_back(code);
                        if (code != 0) ++refused;
                        calls.store(i + 1);
                    }
                    done.store(true);
                });
            std::thread freer(
                [&]
                {
                    while (calls.load() < round % 4 && !done.load())
                        std::this_thread::yield();
                    f.free(handle);
                    f.free(handle);
                });
            freer.join();
            caller.join();
            ASSERT_FALSE(answers.empty());
            size_t first = 0;
            while (first < answers.size() && answers[first] == 0)
                ++first;
            std::string after;
            for (size_t i = first; i < answers.size(); ++i)
                after += std::to_string(answers[i]) + " ";
            EXPECT_EQ(after, "3 3 3 ") << "round " << round << ", after " << first << " calls";
        }
    }
}

// What a running call reaches through one handle outlives that handle's free on another
// thread: an exception transform's base, the transform of a profile, a profiler's separation.
TEST(KvHandleFreedMeanwhile, WhatAHandleReachesThroughAnotherOutlivesTheOthersFree)
{
    // The base of an exception transform freed while a conversion through the exception
    // holds in the base's callback.
    {
        Held held;
        void* base = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', CopyHolds, &held);
        void* exception = KvNewExceptionTrafoRef(base, 0, 1.0, nullptr);
        ASSERT_NE(exception, nullptr);
        const double lab[3] = {50, 10, -20};
        long result = -1;
        double out[3] = {};
        std::thread caller([&] { result = KvDoTrafo(exception, lab, out); });
        EXPECT_TRUE(held.WaitInside());
        KvFreeKvTrafoRef(base);
        double other[3] = {};
        EXPECT_EQ(KvDoTrafo(base, lab, other), 3);
        held.release.store(true);
        caller.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out[1], 10);
        EXPECT_EQ(KvDoTrafo(exception, lab, other), 0);
        EXPECT_EQ(other[2], -20);
        KvFreeKvTrafoRef(exception);
    }
    // A profile's transform and a profiler's separation converting in a loop while the
    // profile or the profiler is freed on another thread: every conversion succeeds.
    void* profile = DisplayProfile();
    void* toLab = nullptr;
    ASSERT_EQ(KvGetICCProfileTrafo(&toLab, profile, 1, 1), 0);
    void* profiler = KvNewKvProfilerRef();
    ASSERT_EQ(KvSetProfilerOption(profiler, "BlackGeneration", "GCR"), 0);
    ASSERT_EQ(KvSetProfilerOption(profiler, "InkMax", "100 100 100 100 Lock"), 0);
    ASSERT_EQ(KvSetProfilerOption(profiler, "InkTotal", "300"), 0);
    void* separation = KvGetProfilerSeparation(profiler);
    ASSERT_NE(separation, nullptr);
    struct Reached
    {
        const char* name;
        void* trafo;
        void* owner;
        void (*free)(void*);
    };
    for (const Reached& r : {Reached{"a profile's transform", toLab, profile, KvFreeICCProfileRef},
                             Reached{"a profiler's separation", separation, profiler,
                                     KvFreeKvProfilerRef}})
    {
        SCOPED_TRACE(r.name);
        std::atomic<int> calls{0};
        std::vector<long> failed;
        std::thread caller(
            [&]
            {
                const double in[3] = {60, 40, 20};
                double out[4] = {};
                for (int i = 0; i < 400; ++i)
                {
                    const long code = KvDoTrafo(r.trafo, in, out);
                    if (code != 0) failed.push_back(code);
                    calls.store(i + 1);
                }
            });
        while (calls.load() < 1)
            std::this_thread::yield();
        r.free(r.owner);
        caller.join();
        EXPECT_TRUE(failed.empty()) << failed.size() << " failed, first " << failed.front();
        KvFreeKvTrafoRef(r.trafo);
    }
}

} // namespace file_KvHandleFreedMeanwhileTest
