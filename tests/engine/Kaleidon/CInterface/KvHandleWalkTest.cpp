// Every function of the C interface that takes a handle, given every handle it does not
// expect: a live handle of each other kind, a freed handle of each kind, null and an
// address the interface never handed out. Each is refused (3, or null from a function
// that makes a handle) before the object behind it is touched and before any out value
// is written; under the address sanitizer a use of a freed or wrong object fails the
// test at once.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvLinkFunctions.h"
#include "KvCore/KvError.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvHandleWalkTest
{

namespace
{

enum Kind
{
    kProfiler,
    kMixProfiler,
    kProfile,
    kTrafo,
    kLinearization,
    kLink,
    kLink8,
    kMCLink,
    kMCLink8,
    kEmptyTrafo,
    kException,
    kCorrection,
    kFileSpec,
    kMemory,
    kKinds
};

const char* const kKindNames[kKinds] = {"profiler", "mix profiler", "profile",
                                        "transform", "linearization", "link",
                                        "8-bit link", "multi-channel link",
                                        "8-bit multi-channel link", "empty transform",
                                        "exception transform", "correction", "file",
                                        "memory block"};

constexpr unsigned Bit(Kind k) { return 1u << k; }
constexpr unsigned kProfilers = Bit(kProfiler) | Bit(kMixProfiler);
// The 8- and 16-bit functions make handles of one kind.
constexpr unsigned kLinks = Bit(kLink) | Bit(kLink8);
constexpr unsigned kMCLinks = Bit(kMCLink) | Bit(kMCLink8);
// Every transform-like handle is a transform handle.
constexpr unsigned kTrafos = Bit(kTrafo) | Bit(kLinearization) | kLinks | kMCLinks |
                             Bit(kEmptyTrafo) | Bit(kException);

void* NewHandle(Kind k)
{
    switch (k)
    {
    case kProfiler: return KvNewKvProfilerRef();
    case kMixProfiler: return KvNewMixProfilerRef();
    case kProfile: return KvNewICCProfileRef();
    case kTrafo: return KvNewCustomTrafoRef(0, 0, 'Lab ', 'XYZ ', nullptr, nullptr);
    case kLinearization: return KvNewKvLinearizationRef();
    case kLink: return KvNewKvLink16Ref();
    case kLink8: return KvNewKvLink8Ref();
    case kMCLink: return KvNewKvMCLink16Ref();
    case kMCLink8: return KvNewKvMCLink8Ref();
    case kEmptyTrafo: return KvNewKvTrafoRef();
    case kException:
    {
        void* t = KvNewCustomTrafoRef(0, 0, 'Lab ', 'Lab ', nullptr, nullptr);
        void* e = KvNewExceptionTrafoRef(t, 0, 10.0, "");
        KvFreeKvTrafoRef(t);
        return e;
    }
    case kCorrection: return KvNewKvCorrectionRef();
    case kFileSpec: return KvNewFileSpecRef();
    case kMemory: return KvNewMemory(16);
    case kKinds: break;
    }
    return nullptr;
}

void FreeHandle(Kind k, void* h)
{
    switch (k)
    {
    case kProfiler:
    case kMixProfiler: KvFreeKvProfilerRef(h); break;
    case kProfile: KvFreeICCProfileRef(h); break;
    case kLinearization: KvFreeKvLinearizationRef(h); break;
    case kLink: KvFreeKvLink16Ref(h); break;
    case kLink8: KvFreeKvLink8Ref(h); break;
    case kCorrection: KvFreeKvCorrectionRef(h); break;
    case kFileSpec: KvFreeFileSpecRef(static_cast<KvFileSpec*>(h)); break;
    case kMemory: KvFreeMemory(h); break;
    default: KvFreeKvTrafoRef(h); break;
    }
}

unsigned long NoPatch(int, double*, void*) { return 1; }

// One use of a handle: its code, or for a function that answers a handle or a block,
// 3 for null and 0 for anything else (which is freed again).
struct Use
{
    const char* name;
    unsigned accepts;     // the kinds it takes
    bool nullAccepted;    // null is an ordinary value (clears), not a refusal
    std::function<long(void*)> call;
};

// Whether a refusal's message names the function a use calls: its name before any note
// in parentheses, or that name without its sample size (the 8- and 16-bit names are one
// function, which names itself "KvSaveLinkToMemory", say).
bool NamesTheCall(const std::string& message, const std::string& use)
{
    const std::string name = use.substr(0, use.find(" ("));
    if (message.find(name) != std::string::npos) return true;
    for (const char* size : {"16", "8"})
    {
        std::string bare = name;
        const size_t at = bare.find(size);
        if (at == std::string::npos) continue;
        bare.erase(at, std::char_traits<char>::length(size));
        if (message.find(bare) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST(KvHandleWalk, EveryFunctionRefusesEveryHandleItDoesNotExpect)
{
    icctest::TempDir dir;
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), dir.File("walk.icc").c_str());
    KvFileSpec* options = KvName2FileSpec(KvNewFileSpecRef(), dir.File("walk.txt").c_str());
    {
        std::FILE* f = std::fopen(dir.File("walk.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("InkTotal\t\"300\"\n", f);
        std::fclose(f);
    }
    void* liveProfiler = KvNewKvProfilerRef();
    void* liveProfile = KvNewICCProfileRef();
    void* liveTrafo = KvNewCustomTrafoRef(0, 0, 'Lab ', 'XYZ ', nullptr, nullptr);
    ASSERT_NE(liveProfiler, nullptr);
    ASSERT_NE(liveProfile, nullptr);
    ASSERT_NE(liveTrafo, nullptr);

    const double in[4] = {50, 10, 10, 0};
    double out[36] = {};
    char text[KV_PROFILER_OPTION_BUFFER] = {};
    unsigned char pixels[8] = {};
    unsigned short wide[8] = {};
    unsigned char bytes[4] = {};
    long length = 0;
    long counts[5] = {};
    unsigned long repaired = 0;
    unsigned char sink[64] = {};
    int intents[1] = {0};
    // A handle answered through a pointer (void** out): poisoned with an address the
    // interface never handed out; a row that asks for one says so through handleOutPtr().
    static char staleMark = 0;
    void* const kStale = &staleMark;
    void* handleOut = nullptr;
    bool handleAsked = false;
    auto handleOutPtr = [&]() -> void**
    {
        handleAsked = true;
        return &handleOut;
    };
    auto dropHandleOut = [&]
    {
        if (handleOut != kStale) KvFreeKvTrafoRef(handleOut);
    };
    KvVectorDataSet set;
    KvInitVectorDataSet(&set, 'CMYK', NoPatch, nullptr);
    auto answer = [](void* made)
    {
        if (made == nullptr) return 3L;
        KvFreeKvTrafoRef(made);
        return 0L;
    };
    auto fileOf = [](void* h) { return static_cast<KvFileSpec*>(h); };
    void* liveMix = KvNewMixProfilerRef();
    void* liveLink = KvNewKvLink16Ref();
    void* liveMC = KvNewKvMCLink16Ref();
    void* liveCorrection = KvNewKvCorrectionRef();

    const std::vector<Use> uses = {
        // --- profiler handles ---
        {"KvSetProfilerData", kProfilers, false,
         [&](void* h) { return KvSetProfilerData(h, 0, nullptr, nullptr); }},
        {"KvSetProfilerTrafo", kProfilers, false,
         [&](void* h) { return KvSetProfilerTrafo(h, nullptr); }},
        {"KvSaveProfile", kProfilers, false,
         [&](void* h) { return KvSaveProfile(h, file, nullptr, nullptr); }},
        {"KvCalcProfile", kProfilers, false,
         [&](void* h) { return KvCalcProfile(h, liveProfile, nullptr, nullptr); }},
        {"KvSetProfilerOption", kProfilers, false,
         [&](void* h) { return KvSetProfilerOption(h, "InkTotal", "300"); }},
        {"KvGetProfilerOption", kProfilers, false,
         [&](void* h) { return KvGetProfilerOption(h, "InkTotal", text); }},
        // Keys that need no profiler (null is taken) still check a handle given, as an
        // empty key does.
        {"KvGetProfilerOption (Version)", kProfilers, true,
         [&](void* h) { return KvGetProfilerOption(h, "Version", text); }},
        {"KvGetProfilerOption (LastErrorString)", kProfilers, true,
         [&](void* h) { return KvGetProfilerOption(h, "LastErrorString", text); }},
        {"KvImportProfilerOptions", kProfilers, false,
         [&](void* h) { return KvImportProfilerOptions(h, options); }},
        {"KvExportProfilerOptions", kProfilers, false,
         [&](void* h) { return KvExportProfilerOptions(h, file); }},
        {"KvGetProfilerSeparation", kProfilers, false,
         [&](void* h) { return answer(KvGetProfilerSeparation(h)); }},
        {"KvSetOptionProfile", kProfilers, false,
         [&](void* h) { return KvSetOptionProfile(h, "SrcProfile", nullptr); }},
        {"KvSetMixProfilerProfile", Bit(kMixProfiler), false,
         [&](void* h) { return KvSetMixProfilerProfile(h, file); }},
        // --- a profile handle as the second argument ---
        {"KvSetOptionProfile (profile)", Bit(kProfile), true,
         [&](void* h) { return KvSetOptionProfile(liveProfiler, "SrcProfile", h); }},
        {"KvCalcProfile (profile)", Bit(kProfile), false,
         [&](void* h)
         {
             // A profiler whose calculation fails at once: only the profile check
             // answers 3 before it.
             KvSetProfilerOption(liveProfiler, "ProfileType", "Printer");
             const long r = KvCalcProfile(liveProfiler, h, nullptr, nullptr);
             return r == 3 ? 3L : 0L;
         }},
        {"KvSetProfilerTrafo (transform)", kTrafos, true,
         [&](void* h) { return KvSetProfilerTrafo(liveProfiler, h); }},
        // --- profile handles ---
        {"KvReadProfile", Bit(kProfile), false, [&](void* h) { return KvReadProfile(h, file); }},
        {"KvWriteProfile", Bit(kProfile), false,
         [&](void* h) { return KvWriteProfile(h, file, 0); }},
        {"KvWriteProfileToMemory", Bit(kProfile), false,
         [&](void* h) { return KvWriteProfileToMemory(h, nullptr, 0, &length); }},
        {"KvWriteProfileToMemory (buffer)", Bit(kProfile), false,
         [&](void* h) { return KvWriteProfileToMemory(h, sink, sizeof(sink), &length) == 3 ? 3L : 0L; }},
        {"KvReadProfileFromMemory", Bit(kProfile), false,
         [&](void* h) { return KvReadProfileFromMemory(h, bytes, sizeof(bytes)); }},
        {"KvCheckProfile", Bit(kProfile), false,
         [&](void* h) { return KvCheckProfile(h, nullptr, &repaired, nullptr); }},
        // A test of no name answered 0 before the profile was looked at.
        {"KvCheckProfile (no such test)", Bit(kProfile), false,
         [&](void* h) { return KvCheckProfile(h, "Test=None", nullptr, nullptr); }},
        {"KvGetProfileOption (empty key)", Bit(kProfile), false,
         [&](void* h) { return KvGetProfileOption(h, "", text, sizeof(text)); }},
        {"KvSetProfileOption (empty key)", Bit(kProfile), false,
         [&](void* h) { return KvSetProfileOption(h, "", "Teal"); }},
        {"KvGetProfileOption", Bit(kProfile), false,
         [&](void* h) { return KvGetProfileOption(h, "ChannelInfo0", text, sizeof(text)) == 3 ? 3L : 0L; }},
        {"KvSetProfileOption", Bit(kProfile), false,
         [&](void* h) { return KvSetProfileOption(h, "ChannelInfo0", "Teal"); }},
        {"KvGetICCProfileTrafo", Bit(kProfile), false,
         [&](void* h)
         {
             const long r = KvGetICCProfileTrafo(handleOutPtr(), h, 1, 0);
             dropHandleOut();
             return r == 3 ? 3L : 0L;
         }},
        {"KvConcatICCProfileRefs", Bit(kProfile), false,
         [&](void* h)
         {
             void* list[1] = {h};
             const long r = KvConcatICCProfileRefs(handleOutPtr(), 1, list, intents);
             dropHandleOut();
             return r == 3 ? 3L : 0L;
         }},
        // --- transform handles ---
        {"KvDoTrafo", kTrafos, false,
         [&](void* h) { return KvDoTrafo(h, in, out) == 3 ? 3L : 0L; }},
        {"KvGetTrafoSrcDim", kTrafos, false,
         [&](void* h) { return KvGetTrafoSrcDim(h) == 0 ? 3L : 0L; }},
        {"KvGetTrafoDstType", kTrafos, false,
         [&](void* h) { return KvGetTrafoDstType(h) == 0 ? 3L : 0L; }},
        {"KvGetTrafoDstDim", kTrafos, false,
         [&](void* h) { return KvGetTrafoDstDim(h) == 0 ? 3L : 0L; }},
        {"KvGetTrafoSrcType", kTrafos, false,
         [&](void* h) { return KvGetTrafoSrcType(h) == 0 ? 3L : 0L; }},
        {"KvSetTrafoOption", kTrafos, false,
         [&](void* h) { return KvSetTrafoOption(h, "ReplaceMode", "1") == 3 ? 3L : 0L; }},
        {"KvSetTrafoOption (empty key)", kTrafos, false,
         [&](void* h) { return KvSetTrafoOption(h, "", "1"); }},
        {"KvNewExceptionTrafoRef", kTrafos, false,
         [&](void* h) { return answer(KvNewExceptionTrafoRef(h, 0, 10.0, "")); }},
        {"KvColorTrafo2Link16 (transform)", kTrafos, false,
         [&](void* h)
         {
             void* link = KvNewKvLink16Ref();
             const long r = KvColorTrafo2Link16(link, h, 1);
             KvFreeKvLink16Ref(link);
             return r;
         }},
        {"KvColorTrafo2Link8 (transform)", kTrafos, false,
         [&](void* h)
         {
             void* link = KvNewKvLink8Ref();
             const long r = KvColorTrafo2Link8(link, h, 1);
             KvFreeKvLink8Ref(link);
             return r;
         }},
        // --- linearization handles ---
        {"KvLimitSlope", Bit(kLinearization), false,
         [&](void* h) { return KvLimitSlope(h, 0.5, 2.0); }},
        {"KvCalcLinearization", Bit(kLinearization), false,
         [&](void* h) { return KvCalcLinearization(h, 2, &set, &set, nullptr) == 3 ? 3L : 0L; }},
        {"KvCalcReferenceLinearization", Bit(kLinearization), false,
         [&](void* h) { return KvCalcReferenceLinearization(h, 2, &set, &set, 2, &set, &set); }},
        {"KvCalcGrayBalance", Bit(kLinearization), false,
         [&](void* h) { return KvCalcGrayBalance(h, 2, &set, &set); }},
        {"KvAdjustGrayBalance", Bit(kLinearization), false,
         [&](void* h) { return KvAdjustGrayBalance(h, 2, &set, &set); }},
        // --- link handles ---
        {"KvColorTrafo2Link16", kLinks, false,
         [&](void* h) { return KvColorTrafo2Link16(h, liveTrafo, 1); }},
        {"KvColorTrafo2Link8", kLinks, false,
         [&](void* h) { return KvColorTrafo2Link8(h, liveTrafo, 1); }},
        {"KvSaveLink16ToMemory", kLinks, false,
         [&](void* h) { return KvSaveLink16ToMemory(h, nullptr, 0, &length); }},
        {"KvSaveLink16ToMemory (buffer)", kLinks, false,
         [&](void* h) { return KvSaveLink16ToMemory(h, sink, sizeof(sink), &length) == 3 ? 3L : 0L; }},
        {"KvSaveLink8ToMemory (buffer)", kLinks, false,
         [&](void* h) { return KvSaveLink8ToMemory(h, sink, sizeof(sink), &length) == 3 ? 3L : 0L; }},
        // Nothing asked for: the handle is still checked.
        {"KvSaveLink8ToMemory", kLinks, false,
         [&](void* h) { return KvSaveLink8ToMemory(h, nullptr, 0, nullptr); }},
        {"KvLoadLink8FromMemory", kLinks, false,
         [&](void* h) { return KvLoadLink8FromMemory(h, bytes, sizeof(bytes)) == 3 ? 3L : 0L; }},
        {"KvLoadLink16FromMemory", kLinks, false,
         [&](void* h) { return KvLoadLink16FromMemory(h, bytes, sizeof(bytes)) == 3 ? 3L : 0L; }},
        {"KvSaveLink16", kLinks, false, [&](void* h) { return KvSaveLink16(h, file); }},
        {"KvSaveLink8", kLinks, false, [&](void* h) { return KvSaveLink8(h, file); }},
        {"KvLoadLink16", kLinks, false, [&](void* h) { return KvLoadLink16(h, file); }},
        {"KvLoadLink8", kLinks, false, [&](void* h) { return KvLoadLink8(h, file); }},
        {"KvLink8Match", kTrafos, false,
         [&](void* h) { return KvLink8Match(h, 1, pixels, pixels, 0, 0, nullptr, nullptr) == 3 ? 3L : 0L; }},
        {"KvLink16Match", kTrafos, false,
         [&](void* h) { return KvLink16Match(h, 1, wide, wide, 0, 0, nullptr, nullptr) == 3 ? 3L : 0L; }},
        {"KvLink8MatchPlanes", kTrafos, false,
         [&](void* h)
         {
             unsigned char* planes[4] = {pixels, pixels + 1, pixels + 2, pixels + 3};
             return KvLink8MatchPlanes(h, 1, planes, planes, 0, 0, nullptr, nullptr) == 3 ? 3L : 0L;
         }},
        {"KvLink16MatchPlanes", kTrafos, false,
         [&](void* h)
         {
             unsigned short* planes[4] = {wide, wide + 1, wide + 2, wide + 3};
             return KvLink16MatchPlanes(h, 1, planes, planes, 0, 0, nullptr, nullptr) == 3 ? 3L : 0L;
         }},
        {"KvDLTrafos2MCLink16", kMCLinks, false,
         [&](void* h)
         {
             void* none[1] = {nullptr};
             return KvDLTrafos2MCLink16(h, 1, none, nullptr);
         }},
        {"KvDLTrafos2MCLink8", kMCLinks, false,
         [&](void* h)
         {
             void* none[1] = {nullptr};
             return KvDLTrafos2MCLink8(h, 1, none, nullptr);
         }},
        {"KvDLProfiles2MCLink8", kMCLinks, false,
         [&](void* h)
         {
             KvFileSpec* files[1] = {file};
             return KvDLProfiles2MCLink8(h, 1, files, nullptr);
         }},
        {"KvDLProfiles2MCLink16", kMCLinks, false,
         [&](void* h)
         {
             // The link is checked before the (missing) file is read.
             KvFileSpec* files[1] = {file};
             return KvDLProfiles2MCLink16(h, 1, files, nullptr);
         }},
        {"KvDLTrafos2MCLink16 (member)", kTrafos, true,
         [&](void* h)
         {
             void* mc = KvNewKvMCLink16Ref();
             void* members[1] = {h};
             const long r = KvDLTrafos2MCLink16(mc, 1, members, nullptr);
             KvFreeKvTrafoRef(mc);
             return r == 3 ? 3L : 0L;
         }},
        {"KvDLTrafos2MCLink8 (member)", kTrafos, true,
         [&](void* h)
         {
             void* mc = KvNewKvMCLink8Ref();
             void* members[1] = {h};
             const long r = KvDLTrafos2MCLink8(mc, 1, members, nullptr);
             KvFreeKvTrafoRef(mc);
             return r == 3 ? 3L : 0L;
         }},
        // --- correction sessions ---
        {"KvDoCorrection", Bit(kCorrection), false,
         [&](void* h) { return KvDoCorrection(h, "Format", "CGATS", nullptr, nullptr); }},
        {"KvCorrectionSetData", Bit(kCorrection), false,
         [&](void* h) { return KvCorrectionSetData(h, 0, nullptr, nullptr); }},
        {"KvCorrectionReadData", Bit(kCorrection), false,
         [&](void* h) { return KvCorrectionReadData(h, file) == 3 ? 3L : 0L; }},
        {"KvCorrectionWriteData", Bit(kCorrection), false,
         [&](void* h) { return KvCorrectionWriteData(h, file) == 3 ? 3L : 0L; }},
        {"KvCorrectionGetDataInfo", Bit(kCorrection), false,
         [&](void* h)
         {
             return KvCorrectionGetDataInfo(h, &counts[0], &counts[1], &counts[2], &counts[3],
                                            &counts[4]);
         }},
        {"KvCorrectionGetDataSample", Bit(kCorrection), false,
         [&](void* h) { return KvCorrectionGetDataSample(h, 0, 0, 0, nullptr, nullptr) == 3 ? 3L : 0L; }},
        {"KvCorrectionGetDataSample (out)", Bit(kCorrection), false,
         [&](void* h) { return KvCorrectionGetDataSample(h, 0, 4, 4, out, out + 4) == 3 ? 3L : 0L; }},
        {"KvCorrectionGetCxFReading", Bit(kCorrection), false,
         [&](void* h) { return KvCorrectionGetCxFReading(h, text, int(sizeof text), &length); }},
        {"KvCorrectionWriteToMemory", Bit(kCorrection), false,
         [&](void* h)
         {
             void* block = KvCorrectionWriteToMemory(h, &length);
             KvFreeMemory(block);
             return block == nullptr ? 3L : 0L;
         }},
        // --- file handles ---
        {"KvName2FileSpec", Bit(kFileSpec), false,
         [&](void* h) { return KvName2FileSpec(fileOf(h), "x.icc") == nullptr ? 3L : 0L; }},
        {"KvFSSpec2FileSpec", Bit(kFileSpec), false,
         [&](void* h) { return KvFSSpec2FileSpec(fileOf(h), nullptr) == nullptr ? 3L : 0L; }},
        {"KvFileSpec2Name", Bit(kFileSpec), false,
         [&](void* h)
         {
             std::memset(text, 'x', 16);
             KvFileSpec2Name(fileOf(h), text, 16);
             return text[0] == 0 ? 3L : 0L;
         }},
        {"KvFileSpec2FullName", Bit(kFileSpec), false,
         [&](void* h)
         {
             std::memset(text, 'x', 16);
             KvFileSpec2FullName(fileOf(h), text, 16);
             return text[0] == 0 ? 3L : 0L;
         }},
        {"KvReadProfile (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvReadProfile(liveProfile, fileOf(h)); }},
        {"KvWriteProfile (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvWriteProfile(liveProfile, fileOf(h), 0); }},
        {"KvCheckProfile (report)", Bit(kFileSpec), true,
         [&](void* h) { return KvCheckProfile(liveProfile, nullptr, nullptr, fileOf(h)); }},
        {"KvSaveProfile (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvSaveProfile(liveProfiler, fileOf(h), nullptr, nullptr); }},
        // A null file imports nothing.
        {"KvImportProfilerOptions (file)", Bit(kFileSpec), true,
         [&](void* h) { return KvImportProfilerOptions(liveProfiler, fileOf(h)); }},
        {"KvExportProfilerOptions (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvExportProfilerOptions(liveProfiler, fileOf(h)); }},
        {"KvSetMixProfilerProfile (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvSetMixProfilerProfile(liveMix, fileOf(h)); }},
        {"KvLinkProfiles (out)", Bit(kFileSpec), false,
         [&](void* h) { return KvLinkProfiles(fileOf(h), file, file, 9, 0, 0, nullptr, nullptr); }},
        {"KvLinkProfiles (source)", Bit(kFileSpec), false,
         [&](void* h) { return KvLinkProfiles(file, fileOf(h), file, 9, 0, 0, nullptr, nullptr); }},
        {"KvLinkProfiles (destination)", Bit(kFileSpec), false,
         [&](void* h) { return KvLinkProfiles(file, file, fileOf(h), 9, 0, 0, nullptr, nullptr); }},
        {"KvLinkProfiles2Trafo (source)", Bit(kFileSpec), false,
         [&](void* h)
         {
             const long r = KvLinkProfilesToTrafoHandle(handleOutPtr(), fileOf(h), file, 0, 0);
             dropHandleOut();
             return r;
         }},
        {"KvLinkProfiles2Trafo (destination)", Bit(kFileSpec), false,
         [&](void* h)
         {
             const long r = KvLinkProfilesToTrafoHandle(handleOutPtr(), file, fileOf(h), 0, 0);
             dropHandleOut();
             return r;
         }},
        {"KvLinkProfilesEx (out)", Bit(kFileSpec), false,
         [&](void* h)
         {
             return KvLinkProfilesEx(fileOf(h), file, file, 1, &set, &set, &set, 9, 3, nullptr,
                                     nullptr);
         }},
        {"KvLinkProfilesEx (source)", Bit(kFileSpec), false,
         [&](void* h)
         {
             return KvLinkProfilesEx(file, fileOf(h), file, 1, &set, &set, &set, 9, 3, nullptr,
                                     nullptr);
         }},
        {"KvLinkProfilesEx (destination)", Bit(kFileSpec), false,
         [&](void* h)
         {
             return KvLinkProfilesEx(file, file, fileOf(h), 1, &set, &set, &set, 9, 3, nullptr,
                                     nullptr);
         }},
        {"KvSaveLink16 (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvSaveLink16(liveLink, fileOf(h)); }},
        {"KvLoadLink16 (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvLoadLink16(liveLink, fileOf(h)); }},
        {"KvSaveLink8 (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvSaveLink8(liveLink, fileOf(h)); }},
        {"KvLoadLink8 (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvLoadLink8(liveLink, fileOf(h)); }},
        {"KvCorrectionReadData (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvCorrectionReadData(liveCorrection, fileOf(h)); }},
        {"KvCorrectionWriteData (file)", Bit(kFileSpec), false,
         [&](void* h) { return KvCorrectionWriteData(liveCorrection, fileOf(h)); }},
        {"KvConcatICCProfiles (file)", Bit(kFileSpec), false,
         [&](void* h)
         {
             KvFileSpec* files[1] = {fileOf(h)};
             const long r = KvConcatICCProfiles(handleOutPtr(), 1, files, intents);
             dropHandleOut();
             return r;
         }},
        {"KvConcatICCProfilesEx (file)", Bit(kFileSpec), false,
         [&](void* h)
         {
             KvFileSpec* files[1] = {fileOf(h)};
             const long r = KvConcatICCProfilesEx(handleOutPtr(), 'CMYK', 'Lab ', 1, files, intents);
             dropHandleOut();
             return r;
         }},
        {"KvDLProfiles2MCLink16 (file)", Bit(kFileSpec), false,
         [&](void* h)
         {
             KvFileSpec* files[1] = {fileOf(h)};
             return KvDLProfiles2MCLink16(liveMC, 1, files, nullptr);
         }},
        {"KvDLProfiles2MCLink8 (file)", Bit(kFileSpec), false,
         [&](void* h)
         {
             KvFileSpec* files[1] = {fileOf(h)};
             return KvDLProfiles2MCLink8(liveMC, 1, files, nullptr);
         }},
    };

    // Live handles of every kind, and handles of every kind freed before (freed twice:
    // the second free finds nothing to do).
    std::vector<void*> live(kKinds), freed(kKinds);
    for (int k = 0; k < kKinds; ++k)
    {
        live[k] = NewHandle(static_cast<Kind>(k));
        freed[k] = NewHandle(static_cast<Kind>(k));
        ASSERT_NE(live[k], nullptr) << kKindNames[k];
        ASSERT_NE(freed[k], nullptr) << kKindNames[k];
        FreeHandle(static_cast<Kind>(k), freed[k]);
        FreeHandle(static_cast<Kind>(k), freed[k]);
    }
    // Freeing functions given what they do not free leave it alone.
    double foreign[8] = {};
    for (int f = 0; f < kKinds; ++f)
        for (int k = 0; k < kKinds; ++k)
        {
            const bool sameFamily = f == k || ((kTrafos & Bit(static_cast<Kind>(f))) != 0 &&
                                               (kTrafos & Bit(static_cast<Kind>(k))) != 0) ||
                                    ((kProfilers & Bit(static_cast<Kind>(f))) != 0 &&
                                     (kProfilers & Bit(static_cast<Kind>(k))) != 0);
            if (!sameFamily) FreeHandle(static_cast<Kind>(f), live[k]);
            FreeHandle(static_cast<Kind>(f), freed[k]);
            FreeHandle(static_cast<Kind>(f), foreign);
            FreeHandle(static_cast<Kind>(f), nullptr);
        }

    // Every refusal records its message as the engine's last error, so that a caller can
    // read what was refused (a match given an exception handle used to answer 3 with "No
    // Error"); functions that answer a handle, a count or a text (null, 0 or an empty text
    // for a refusal) leave theirs too. The message names the function refused: a caller of
    // several calls must not read "profiler function" or "KvKaleidon" (a generic look-up)
    // or the name of another function the call was passed on to.
    const std::set<std::string> noCode = {"KvGetProfilerSeparation",
                                          "KvGetTrafoSrcDim",
                                          "KvGetTrafoDstDim",
                                          "KvGetTrafoSrcType",
                                          "KvGetTrafoDstType",
                                          "KvNewExceptionTrafoRef",
                                          "KvCorrectionWriteToMemory",
                                          "KvName2FileSpec",
                                          "KvFSSpec2FileSpec",
                                          "KvFileSpec2Name",
                                          "KvFileSpec2FullName"};
    // A refused handle leaves the caller's out values as they were: a length, the five
    // counts of a session, a repair flag, the bytes of a caller's buffer, a colour,
    // pixels and a text buffer (the file-name functions answer a refusal with an empty
    // text, their lambdas fill the buffer themselves). Every row that can be given an out
    // value is given one, so a function that writes it before it looks at its handle
    // fails here by name.
    constexpr long kKept = 0x5EED;
    auto poison = [&]
    {
        length = kKept;
        std::fill(std::begin(counts), std::end(counts), kKept);
        repaired = kKept;
        std::fill(std::begin(sink), std::end(sink), 0xA5);
        handleOut = kStale;
        handleAsked = false;
        std::fill(std::begin(out), std::end(out), 777.0);
        std::fill(std::begin(pixels), std::end(pixels), 0xA5);
        std::fill(std::begin(wide), std::end(wide), 0xA5A5);
        std::fill(std::begin(text), std::end(text), 'k');
    };
    auto untouched = [&](const Use& use)
    {
        const char* name = use.name;
        EXPECT_EQ(length, kKept) << name << ": the length written on a refusal";
        EXPECT_TRUE(std::all_of(std::begin(counts), std::end(counts), [&](long v) { return v == kKept; }))
            << name << ": a count written on a refusal";
        EXPECT_EQ(repaired, static_cast<unsigned long>(kKept)) << name << ": the repair flag written on a refusal";
        EXPECT_TRUE(std::all_of(std::begin(sink), std::end(sink), [](unsigned char v) { return v == 0xA5; }))
            << name << ": bytes written into the caller's buffer on a refusal";
        EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](double v) { return v == 777.0; }))
            << name << ": a colour written on a refusal";
        EXPECT_TRUE(std::all_of(std::begin(pixels), std::end(pixels), [](unsigned char v) { return v == 0xA5; }))
            << name << ": pixels written on a refusal";
        EXPECT_TRUE(std::all_of(std::begin(wide), std::end(wide), [](unsigned short v) { return v == 0xA5A5; }))
            << name << ": pixels written on a refusal";
        if (std::string(name).rfind("KvFileSpec2", 0) != 0)
            EXPECT_TRUE(std::all_of(std::begin(text), std::end(text), [](char c) { return c == 'k'; }))
                << name << ": the text written on a refusal";
        // A function that answers a new handle through a pointer answers null on every
        // failure (a caller frees what it got either way), whatever was refused; every
        // other call leaves the pointer alone.
        if (handleAsked)
            EXPECT_EQ(handleOut, nullptr) << name << ": a handle pointer not cleared on a refusal";
        else
            EXPECT_EQ(handleOut, kStale) << name << ": a handle pointer written on a refusal";
    };
    auto call = [&](const Use& use, void* h, bool refused = true)
    {
        KvSetLastError(KvError());
        if (refused) poison();
        const long r = use.call(h);
        if (refused) untouched(use);
        // A handle of a kind the call takes may hold nothing to answer (a fresh transform
        // has no channels): only a function with a code says why.
        if (r == 3 && (refused || noCode.count(use.name) == 0))
        {
            const KvError last = KvGetLastError();
            EXPECT_NE(last.GetErr(), 0u) << "no error recorded";
            const std::string message = last.GetMessage() != nullptr ? last.GetMessage() : "";
            EXPECT_FALSE(message.empty()) << "no message: " << last.what();
            if (refused)
                EXPECT_TRUE(NamesTheCall(message, use.name)) << "the message: " << message;
        }
        return r;
    };
    int refusals = 0;
    for (const Use& use : uses)
    {
        SCOPED_TRACE(use.name);
        for (int k = 0; k < kKinds; ++k)
        {
            SCOPED_TRACE(kKindNames[k]);
            if ((use.accepts & Bit(static_cast<Kind>(k))) == 0)
            {
                EXPECT_EQ(call(use, live[k]), 3) << "a live " << kKindNames[k] << " handle";
                ++refusals;
            }
            else
            {
                // Accepted, or refused with a message (a fresh handle: the call may change
                // what it holds).
                void* fresh = NewHandle(static_cast<Kind>(k));
                call(use, fresh, false);
                FreeHandle(static_cast<Kind>(k), fresh);
            }
            EXPECT_EQ(call(use, freed[k]), 3) << "a freed " << kKindNames[k] << " handle";
            ++refusals;
        }
        EXPECT_EQ(call(use, foreign), 3) << "an address never handed out";
        if (!use.nullAccepted) EXPECT_EQ(call(use, nullptr), 3) << "null";
    }
    EXPECT_GT(refusals, 300);

    // The live handles survived all of it and still work.
    EXPECT_EQ(KvSetProfilerOption(live[kProfiler], "InkTotal", "300"), 0);
    EXPECT_EQ(KvSetProfilerOption(live[kMixProfiler], "InkTotal", "300"), 0);
    // A profile handle writes once it holds a profile (a white point is enough).
    icctest::Bytes image = icctest::ProfileImage({{'wtpt', 144, 20}}, 164);
    std::memcpy(&image[144], "XYZ ", 4);
    EXPECT_EQ(KvReadProfileFromMemory(live[kProfile], image.data(), static_cast<long>(image.size())), 0);
    EXPECT_EQ(KvWriteProfileToMemory(live[kProfile], nullptr, 0, &length), 0);
    EXPECT_EQ(KvDoTrafo(live[kTrafo], in, out), 0);
    EXPECT_EQ(KvLimitSlope(live[kLinearization], 0.5, 2.0), 0);
    EXPECT_EQ(KvColorTrafo2Link16(live[kLink], liveTrafo, 1), 0);
    EXPECT_EQ(KvColorTrafo2Link8(live[kLink8], liveTrafo, 1), 0);
    EXPECT_EQ(KvDoCorrection(live[kCorrection], "Format", "CGATS", nullptr, nullptr), 0);
    EXPECT_EQ(KvSetOptionProfile(liveProfiler, "SrcProfile", live[kProfile]), 0);
    EXPECT_EQ(KvSetProfilerTrafo(liveProfiler, live[kLinearization]), 0);
    EXPECT_EQ(KvName2FileSpec(fileOf(live[kFileSpec]), "kept.icc"), live[kFileSpec]);

    for (int k = 0; k < kKinds; ++k)
        FreeHandle(static_cast<Kind>(k), live[k]);
    KvFreeKvTrafoRef(liveTrafo);
    KvFreeKvTrafoRef(liveMC);
    KvFreeKvLink16Ref(liveLink);
    KvFreeKvCorrectionRef(liveCorrection);
    KvFreeKvProfilerRef(liveMix);
    KvFreeICCProfileRef(liveProfile);
    KvFreeKvProfilerRef(liveProfiler);
    KvFreeFileSpecRef(options);
    KvFreeFileSpecRef(file);
}

// The faults of one session: a freed transform is refused instead of clearing the
// profiler's transform, a profiler handle is no profile to calculate into, a freed
// profiler answers 3 and a second free is harmless.
TEST(KvHandleWalk, FreedAndForeignHandlesOfOneSession)
{
    void* profiler = KvNewKvProfilerRef();
    void* other = KvNewKvProfilerRef();
    void* lin = KvNewKvLinearizationRef();
    void* trafo = KvNewCustomTrafoRef(0, 0, 'Lab ', 'XYZ ', nullptr, nullptr);
    void* gone = KvNewCustomTrafoRef(0, 0, 'Lab ', 'XYZ ', nullptr, nullptr);
    KvFreeKvTrafoRef(gone);
    EXPECT_EQ(KvSetProfilerTrafo(profiler, trafo), 0);
    EXPECT_EQ(KvSetProfilerTrafo(profiler, gone), 3);
    EXPECT_EQ(KvCalcProfile(profiler, other, nullptr, nullptr), 3);
    EXPECT_EQ(KvSetOptionProfile(profiler, "SrcProfile", other), 3);
    EXPECT_EQ(KvSetOptionProfile(profiler, "SrcProfile", lin), 3);
    KvFreeKvProfilerRef(profiler);
    KvFreeKvProfilerRef(profiler);
    EXPECT_EQ(KvSetProfilerOption(profiler, "InkTotal", "300"), 3);
    EXPECT_EQ(KvGetProfilerOption(profiler, "InkTotal", nullptr), 3);
    KvFreeKvLinearizationRef(lin);
    KvFreeKvProfilerRef(other);
    KvFreeKvTrafoRef(trafo);
}

} // namespace file_KvHandleWalkTest
