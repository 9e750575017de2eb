// A callback of a call that frees a handle the call is still using (its own transform,
// the profiler it calculates, the profile it fills): the object stays alive until the
// call ends, the call finishes as if nothing had happened, and from then on the handle is
// refused like any freed handle. Under the address sanitizer a use after the free fails
// at once.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "helpers/ChildProcess.h"
#include "support/TempFolder.h"
#include "HeldCall.h"
#include "SmallPrint.h"

namespace file_KvHandleInUseTest
{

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

using smallprint::Device;
using smallprint::Measured;
using smallprint::SmallPrinterProfiler;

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

namespace
{

std::string LastError()
{
    char text[2048] = "";
    KvKaleidonGetInfo("Error", text, sizeof(text));
    return text;
}

// Changes of one handle tried from a callback of a call running on that handle: each is
// refused with 3 and a message saying the handle is in use, before it does anything.
struct Change
{
    const char* name;
    std::function<long()> run;
};

struct Running
{
    std::vector<Change> changes;
    int calls = 0;
    std::vector<std::string> faults; // one line per change that was not refused
};

void TryChanges(Running& r)
{
    if (r.calls++ != 0) return;
    for (const Change& c : r.changes)
    {
        const long code = c.run();
        const std::string message = LastError();
        if (code != 3 || message.find("in use by a running call") == std::string::npos)
            r.faults.push_back(std::string(c.name) + ": " + std::to_string(code) + " " + message);
    }
}

unsigned long ProgressTries(long, long, void* user)
{
    TryChanges(*static_cast<Running*>(user));
    return 0;
}

Running* gRunning = nullptr;
unsigned long DeviceTries(int i, double* v, void* user)
{
    if (i == 5 && gRunning != nullptr) TryChanges(*gRunning);
    return Device(i, v, user);
}

unsigned long CopyTries(const double* in, double* out, void* user)
{
    TryChanges(*static_cast<Running*>(user));
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
    return 0;
}

std::string Faults(const Running& r)
{
    std::string text;
    for (const std::string& f : r.faults)
        text += f + "\n";
    return text;
}

} // namespace

TEST(KvHandleInUse, ChangesOfAHandleInUseByARunningCallAreRefused)
{
    KvVectorDataSet dcs, pcs;
    KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
    KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
    // Names only: every call that would read or write them is refused first (but the save).
    const std::string dir = ProcessTempPath("kv_in_use_" + std::to_string(getpid()));
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), (dir + "_options.txt").c_str());
    ASSERT_NE(file, nullptr);

    // A link being matched (its progress after 65536 pixels): rebuilt, loaded, optioned.
    {
        void* source = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', nullptr, nullptr);
        void* link = KvNewKvLink16Ref();
        ASSERT_EQ(KvColorTrafo2Link16(link, source, 2), 0);
        void* other = KvNewKvLink16Ref();
        void* rgb = KvNewCustomTrafoRef(3, 3, 'RGB ', 'RGB ', nullptr, nullptr);
        ASSERT_EQ(KvColorTrafo2Link16(other, rgb, 2), 0);
        long length = 0;
        ASSERT_EQ(KvSaveLink16ToMemory(other, nullptr, 0, &length), 0);
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        ASSERT_EQ(KvSaveLink16ToMemory(other, bytes.data(), length, &length), 0);
        Running r;
        r.changes = {
            {"KvColorTrafo2Link16", [&] { return KvColorTrafo2Link16(link, rgb, 2); }},
            {"KvLoadLink16FromMemory",
             [&] { return KvLoadLink16FromMemory(link, bytes.data(), length); }},
            {"KvLoadLink16", [&] { return KvLoadLink16(link, file); }},
            {"KvSetTrafoOption", [&] { return KvSetTrafoOption(link, "ReplaceMode", "1"); }},
            {"KvDLTrafos2MCLink16 (the link as the multi-channel link)",
             [&] { return KvDLTrafos2MCLink16(link, 1, &other, nullptr); }},
        };
        const long pixels = 70000;
        std::vector<unsigned short> in(3 * pixels), out(3 * pixels);
        for (long i = 0; i < pixels; ++i)
        {
            in[3 * i] = static_cast<unsigned short>(i % 65536);
            in[3 * i + 1] = 32768;
            in[3 * i + 2] = 32768;
        }
        EXPECT_EQ(KvLink16Match(link, pixels, in.data(), out.data(), 0, 0, ProgressTries, &r), 0);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(Faults(r), "");
        // Every pixel, the last too, went through the Lab link it started with.
        std::vector<unsigned short> again(3 * pixels);
        EXPECT_EQ(KvLink16Match(link, pixels, in.data(), again.data(), 0, 0, nullptr, nullptr), 0);
        EXPECT_TRUE(again == out);
        EXPECT_EQ(KvGetTrafoSrcType(link), static_cast<long>('Lab '));
        KvFreeKvLink16Ref(other);
        KvFreeKvTrafoRef(rgb);
        KvFreeKvTrafoRef(source);
        KvFreeKvLink16Ref(link);
    }
    // A link being built from a custom transform: its callback rebuilds the link or even
    // reads it.
    {
        Running r;
        void* link = KvNewKvLink16Ref();
        void* source = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', CopyTries, &r);
        void* cmyk = KvNewCustomTrafoRef(3, 4, 'Lab ', 'CMYK', nullptr, nullptr);
        r.changes = {
            {"KvColorTrafo2Link16 (nested)", [&] { return KvColorTrafo2Link16(link, cmyk, 2); }},
            {"KvLink16Match on the link being built (its tables half made)",
             [&]
             {
                 unsigned short px[4] = {65535, 32768, 32768}, res[4] = {};
                 return KvLink16Match(link, 1, px, res, 0, 0, nullptr, nullptr);
             }},
            {"KvSetTrafoOption on the transform being baked",
             [&] { return KvSetTrafoOption(source, "ReplaceMode", "1"); }},
            // Reads of the half-made link are refused as in use, not as "no link".
            {"KvSaveLink16ToMemory on the link being built",
             [&]
             {
                 long size = 0;
                 return KvSaveLink16ToMemory(link, nullptr, 0, &size);
             }},
            {"KvDoTrafo on the link being built",
             [&]
             {
                 const double lab[3] = {50, 0, 0};
                 double res[4] = {};
                 return KvDoTrafo(link, lab, res);
             }},
            {"KvLink16MatchPlanes on the link being built",
             [&]
             {
                 unsigned short px[3] = {65535, 32768, 32768}, res[4] = {};
                 unsigned short* in[3] = {px, px + 1, px + 2};
                 unsigned short* out[4] = {res, res + 1, res + 2, res + 3};
                 return KvLink16MatchPlanes(link, 1, in, out, 0, 0, nullptr, nullptr);
             }},
        };
        EXPECT_EQ(KvColorTrafo2Link16(link, source, 2), 0);
        EXPECT_EQ(Faults(r), "");
        EXPECT_EQ(KvGetTrafoDstDim(link), 3);
        KvFreeKvTrafoRef(cmyk);
        KvFreeKvTrafoRef(source);
        KvFreeKvLink16Ref(link);
    }
    // A linearization being calculated (its device data callback).
    {
        void* lin = KvNewKvLinearizationRef();
        Running r;
        r.changes = {
            {"KvLimitSlope", [&] { return KvLimitSlope(lin, 0.5, 2); }},
            {"KvCalcLinearization (nested)",
             [&] { return KvCalcLinearization(lin, 11, &dcs, &pcs, nullptr); }},
            {"KvCalcGrayBalance", [&] { return KvCalcGrayBalance(lin, 11, &dcs, &pcs); }},
            {"KvSetTrafoOption",
             [&] { return KvSetTrafoOption(lin, "ReplaceSpot", "CMYK 0 0 0 0 CMYK 10 0 0 0"); }},
        };
        KvVectorDataSet trying;
        KvInitVectorDataSet(&trying, 'CMYK', DeviceTries, nullptr);
        gRunning = &r;
        const long calc = KvCalcLinearization(lin, 11, &trying, &pcs, nullptr);
        gRunning = nullptr;
        EXPECT_EQ(calc, 0) << LastError();
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(Faults(r), "");
        KvFreeKvLinearizationRef(lin);
    }
    // A profiler given data (its data callback) and a profiler saving its profile (its
    // progress): data, options, transform and option profiles, a calculation.
    {
        void* p = SmallPrinterProfiler();
        void* profile = KvNewICCProfileRef();
        Running r;
        r.changes = {
            {"KvSetProfilerOption", [&] { return KvSetProfilerOption(p, "ProfileSize", "-2"); }},
            {"KvSetProfilerData", [&] { return KvSetProfilerData(p, 11, &dcs, &pcs); }},
            {"KvSetProfilerTrafo", [&] { return KvSetProfilerTrafo(p, nullptr); }},
            {"KvSetOptionProfile", [&] { return KvSetOptionProfile(p, "DstProfile", profile); }},
            {"KvImportProfilerOptions", [&] { return KvImportProfilerOptions(p, file); }},
            {"KvCalcProfile", [&] { return KvCalcProfile(p, profile, nullptr, nullptr); }},
        };
        KvVectorDataSet trying;
        KvInitVectorDataSet(&trying, 'CMYK', DeviceTries, nullptr);
        gRunning = &r;
        EXPECT_EQ(KvSetProfilerData(p, 11, &trying, &pcs), 0) << LastError();
        gRunning = nullptr;
        EXPECT_EQ(Faults(r), "");

        Running saving;
        saving.changes = r.changes;
        KvFileSpec* out = KvName2FileSpec(KvNewFileSpecRef(), (dir + "_saved.icc").c_str());
        EXPECT_EQ(KvSaveProfile(p, out, ProgressTries, &saving), 0) << LastError();
        EXPECT_GE(saving.calls, 1);
        EXPECT_EQ(Faults(saving), "");
        KvFreeFileSpecRef(out);
        std::remove((dir + "_saved.icc").c_str());

        // The profile being calculated into: read into, its colorants set, repaired.
        Running calc;
        long length = 0;
        calc.changes = {
            {"KvReadProfileFromMemory",
             [&]
             {
                 static const char junk[200] = {};
                 return KvReadProfileFromMemory(profile, const_cast<char*>(junk), sizeof(junk));
             }},
            {"KvSetProfileOption",
             [&] { return KvSetProfileOption(profile, "ChannelInfo1", "Cyan"); }},
            {"KvCheckProfile", [&] { return KvCheckProfile(profile, nullptr, nullptr, nullptr); }},
        };
        EXPECT_EQ(KvCalcProfile(p, profile, ProgressTries, &calc), 0) << LastError();
        EXPECT_EQ(Faults(calc), "");
        EXPECT_EQ(KvWriteProfileToMemory(profile, nullptr, 0, &length), 0);
        EXPECT_GT(length, 128);
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(p);
    }
    // A correction session running a command (its progress) and given data (its data
    // callback): new data, another command, a file.
    {
        void* session = KvNewKvCorrectionRef();
        ASSERT_EQ(KvCorrectionSetData(session, 11, &dcs, &pcs), 0) << LastError();
        Running r;
        r.changes = {
            {"KvCorrectionSetData", [&] { return KvCorrectionSetData(session, 11, &dcs, &pcs); }},
            {"KvDoCorrection",
             [&] { return KvDoCorrection(session, "RemoveAll", "1", nullptr, nullptr); }},
            {"KvCorrectionReadData", [&] { return KvCorrectionReadData(session, file); }},
        };
        EXPECT_EQ(KvDoCorrection(session, "Smooth", "1", ProgressTries, &r), 0) << LastError();
        EXPECT_GE(r.calls, 1);
        EXPECT_EQ(Faults(r), "");
        long samples = 0;
        EXPECT_EQ(KvCorrectionGetDataInfo(session, &samples, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(samples, 11);

        Running setting;
        setting.changes = r.changes;
        KvVectorDataSet trying;
        KvInitVectorDataSet(&trying, 'CMYK', DeviceTries, nullptr);
        gRunning = &setting;
        EXPECT_EQ(KvCorrectionSetData(session, 11, &trying, &pcs), 0) << LastError();
        gRunning = nullptr;
        EXPECT_EQ(Faults(setting), "");
        KvFreeKvCorrectionRef(session);
    }
    // What a running call uses by reference through its handle: the shared link of a
    // multi-channel link being matched, and the model link of a profiler saving its
    // profile. Rebuilding them meanwhile used to write through freed tables (a store to
    // null in the match) or save a garbage profile.
    {
        void* cmyk = KvNewCustomTrafoRef(4, 4, 'CMYK', 'CMYK', nullptr, nullptr);
        void* rgb = KvNewCustomTrafoRef(3, 3, 'RGB ', 'RGB ', nullptr, nullptr);
        void* member = KvNewKvLink16Ref();
        ASSERT_EQ(KvColorTrafo2Link16(member, cmyk, 2), 0);
        void* mc = KvNewKvMCLink16Ref();
        ASSERT_EQ(KvDLTrafos2MCLink16(mc, 1, &member, nullptr), 0);
        Running r;
        r.changes = {
            {"KvColorTrafo2Link16 (a member of the multi-channel link)",
             [&] { return KvColorTrafo2Link16(member, rgb, 2); }},
            {"KvSetTrafoOption (a member)",
             [&] { return KvSetTrafoOption(member, "ReplaceMode", "1"); }},
        };
        const long pixels = 70000;
        std::vector<unsigned short> in(4 * pixels, 20000), out(4 * pixels);
        for (long i = 0; i < pixels; ++i)
            in[4 * i] = static_cast<unsigned short>(i % 65536); // no run of copies
        EXPECT_EQ(KvLink16Match(mc, pixels, in.data(), out.data(), 0, 0, ProgressTries, &r), 0)
            << LastError();
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(Faults(r), "");
        EXPECT_EQ(KvGetTrafoSrcDim(member), 4);

        void* p = SmallPrinterProfiler();
        const auto model = [](const double* in, double* out, void*) -> unsigned long
        {
            // L* stays a lightness (a link refuses a callback's L* below 0).
            out[0] = std::max(5.0, 95 - 0.3 * in[0] - 0.4 * in[1] - 0.05 * in[2] - 0.79 * in[3]);
            out[1] = 0.7 * in[1] - 0.4 * in[0];
            out[2] = 0.9 * in[2] - 0.5 * in[0] - 0.1 * in[1];
            return 0;
        };
        void* toLab = KvNewCustomTrafoRef(4, 3, 'CMYK', 'Lab ', model, nullptr);
        void* modelLink = KvNewKvLink16Ref();
        ASSERT_EQ(KvColorTrafo2Link16(modelLink, toLab, 2), 0);
        ASSERT_EQ(KvSetProfilerTrafo(p, modelLink), 0) << LastError();
        Running saving;
        saving.changes = {
            {"KvColorTrafo2Link16 (the profiler's model link)",
             [&] { return KvColorTrafo2Link16(modelLink, cmyk, 2); }},
        };
        KvFileSpec* out2 = KvName2FileSpec(KvNewFileSpecRef(), (dir + "_model.icc").c_str());
        EXPECT_EQ(KvSaveProfile(p, out2, ProgressTries, &saving), 0) << LastError();
        EXPECT_GE(saving.calls, 1);
        EXPECT_EQ(Faults(saving), "");
        EXPECT_EQ(KvGetTrafoDstDim(modelLink), 3);

        // Holds reach through: the member of a multi-channel link that is the profiler's
        // model is used by the save too (it was not claimed: re-baking it answered 0).
        void* modelMember = KvNewKvLink16Ref();
        ASSERT_EQ(KvColorTrafo2Link16(modelMember, toLab, 2), 0);
        void* modelMC = KvNewKvMCLink16Ref();
        ASSERT_EQ(KvDLTrafos2MCLink16(modelMC, 1, &modelMember, nullptr), 0) << LastError();
        ASSERT_EQ(KvSetProfilerTrafo(p, modelMC), 0) << LastError();
        Running through;
        through.changes = {
            {"KvColorTrafo2Link16 (a member of the profiler's multi-channel model)",
             [&] { return KvColorTrafo2Link16(modelMember, cmyk, 2); }},
            {"KvSetTrafoOption (a member of the model)",
             [&] { return KvSetTrafoOption(modelMember, "ReplaceMode", "1"); }},
        };
        EXPECT_EQ(KvSaveProfile(p, out2, ProgressTries, &through), 0) << LastError();
        EXPECT_GE(through.calls, 1);
        EXPECT_EQ(Faults(through), "");
        EXPECT_EQ(KvGetTrafoDstDim(modelMember), 3);

        // Once the calls have ended the links are free to change.
        EXPECT_EQ(KvColorTrafo2Link16(modelLink, cmyk, 2), 0) << LastError();
        EXPECT_EQ(KvColorTrafo2Link16(member, cmyk, 2), 0) << LastError();
        EXPECT_EQ(KvColorTrafo2Link16(modelMember, cmyk, 2), 0) << LastError();
        KvFreeFileSpecRef(out2);
        std::remove((dir + "_model.icc").c_str());
        KvFreeKvProfilerRef(p);
        for (void* h : {modelLink, member, mc, modelMember, modelMC})
            KvFreeKvLink16Ref(h);
        for (void* h : {toLab, cmyk, rgb})
            KvFreeKvTrafoRef(h);
    }
    KvFreeFileSpecRef(file);
}

namespace
{
using heldcall::CopyHolds;
using heldcall::Held;
using heldcall::ProgressHolds;

// Runs call on another thread, forks while its callback holds it, and gives the child's
// answer from child (0: as expected); the parent's call then ends as ever.
int ForkWhileAnotherThreadIsInACall(Held& held, const std::function<long()>& call,
                                    const std::function<int()>& child)
{
    long result = -1;
    std::thread caller([&] { result = call(); });
    for (int i = 0; i < 60000 && !held.inside.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Held there until released: the call is running.
    EXPECT_TRUE(held.inside.load());
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(60);
        _exit(child());
    }
    held.release.store(true);
    caller.join();
    EXPECT_EQ(result, 0);
    return pid < 0 ? -2 : WaitForChild(pid, std::chrono::seconds(90));
}

std::string LastErrorText()
{
    char text[1024] = "";
    KvKaleidonGetInfo("Error", text, sizeof text);
    return text;
}
} // namespace

// A child forked while another thread of its parent is inside a call on a handle: that
// call is not in the child. A handle it only read is the child's to use and change; one
// it was changing may be half changed, and each use the change kept from other calls
// stays refused, naming the change the fork cut off; the child may still free it.
TEST(KvHandleInUse, AForkedChildIsFreeOfItsParentsOtherThreadsCalls)
{
    // A link being matched (it is read only): the child converts with it and bakes it anew.
    {
        void* lab = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', nullptr, nullptr);
        void* rgb = KvNewCustomTrafoRef(3, 3, 'RGB ', 'RGB ', nullptr, nullptr);
        void* link = KvNewKvLink16Ref();
        ASSERT_EQ(KvColorTrafo2Link16(link, lab, 2), 0);
        const long pixels = 70000;
        std::vector<unsigned short> in(3 * pixels, 32768), out(3 * pixels);
        for (long i = 0; i < pixels; ++i)
            in[static_cast<size_t>(3 * i)] = static_cast<unsigned short>(i % 65536);
        Held held;
        const int child = ForkWhileAnotherThreadIsInACall(
            held,
            [&] { return KvLink16Match(link, pixels, in.data(), out.data(), 0, 0, ProgressHolds, &held); },
            [&]
            {
                unsigned short px[3] = {65535, 32768, 32768}, res[3] = {};
                if (KvLink16Match(link, 1, px, res, 0, 0, nullptr, nullptr) != 0 || res[0] != 65535) return 1;
                if (KvColorTrafo2Link16(link, rgb, 2) != 0) return 2;
                if (KvGetTrafoSrcType(link) != static_cast<long>('RGB ')) return 3;
                return 0;
            });
        EXPECT_EQ(child, 0);
        KvFreeKvLink16Ref(link);
        KvFreeKvTrafoRef(rgb);
        KvFreeKvTrafoRef(lab);
    }
    // A profiler saving its profile (a change: the profiler perhaps half changed): the child
    // may neither read its options, set them nor save; it may free it; another profiler
    // works as ever.
    {
        void* p = SmallPrinterProfiler();
        const TempFolder folder;
        ASSERT_TRUE(folder.Made());
        const std::string path = folder.Path("printer.icc");
        KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
        Held held;
        const int child = ForkWhileAnotherThreadIsInACall(
            held, [&] { return KvSaveProfile(p, file, ProgressHolds, &held); },
            [&]
            {
                char text[KV_PROFILER_OPTION_BUFFER] = {};
                if (KvGetProfilerOption(p, "ProfileSize", text) != 3) return 1;
                if (KvSetProfilerOption(p, "Description", "child") != 3) return 2;
                if (LastErrorText().find("KvSetProfilerOption: the profiler handle was being changed by a "
                                         "call on another thread when the process forked") == std::string::npos)
                    return 3;
                if (KvSaveProfile(p, file, nullptr, nullptr) != 3) return 4;
                if (LastErrorText().find("when the process forked") == std::string::npos) return 5;
                void* other = KvNewKvProfilerRef();
                const bool works = KvSetProfilerOption(other, "ProfileType", "DeviceLink") == 0;
                KvFreeKvProfilerRef(other);
                KvFreeKvProfilerRef(p);
                if (KvGetProfilerOption(p, "ProfileSize", text) != 3) return 6;
                return works ? 0 : 7;
            });
        EXPECT_EQ(child, 0);
        KvFreeFileSpecRef(file);
        KvFreeKvProfilerRef(p);
    }
    // A link being baked (a change that lets no other call in): the child may not use it
    // at all, but bakes another link from the same transform.
    {
        Held held;
        void* source = KvNewCustomTrafoRef(3, 3, 'Lab ', 'Lab ', CopyHolds, &held);
        void* link = KvNewKvLink16Ref();
        const int child = ForkWhileAnotherThreadIsInACall(
            held, [&] { return KvColorTrafo2Link16(link, source, 2); },
            [&]
            {
                unsigned short px[3] = {65535, 32768, 32768}, res[3] = {};
                if (KvLink16Match(link, 1, px, res, 0, 0, nullptr, nullptr) != 3) return 1;
                if (LastErrorText().find("when the process forked") == std::string::npos) return 2;
                void* other = KvNewKvLink16Ref();
                const bool works = KvColorTrafo2Link16(other, source, 2) == 0;
                KvFreeKvLink16Ref(other);
                return works ? 0 : 3;
            });
        EXPECT_EQ(child, 0);
        KvFreeKvLink16Ref(link);
        KvFreeKvTrafoRef(source);
    }
}

} // namespace file_KvHandleInUseTest
