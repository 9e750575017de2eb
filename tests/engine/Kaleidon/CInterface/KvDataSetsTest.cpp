// Data sets of the C interface: the record, and the matrix read through its callback.
#include "Kaleidon/CInterface/KvDataSets.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"

namespace file_KvDataSetsTest
{

using namespace quilltest;

TEST(KvDataSets, RecordAndMatrix)
{
    // Three pointer-sized fields in this order.
    static_assert(sizeof(KvVectorDataSet) == 3 * sizeof(void*));
    EXPECT_EQ(KvInitVectorDataSet(nullptr, 'RGB ', FillPatch, nullptr), nullptr);

    VectorSource source{{{10, 20, 30}, {40, 50, 60}}};
    KvVectorDataSet set = DataSet('RGB ', source);
    EXPECT_EQ(set.colorType, static_cast<long>('RGB '));
    EXPECT_EQ(set.callback, &FillPatch);
    EXPECT_EQ(set.user, &source);

    // One row per channel, one column per patch, typed with the set's type.
    const KvMatrix m = KvDataProc2Matrix(2, &set);
    ASSERT_EQ(m.Height(), 3);
    ASSERT_EQ(m.Width(), 2);
    EXPECT_EQ(m.GetType(), static_cast<unsigned long>('RGB '));
    EXPECT_EQ(m(0, 0), 10);
    EXPECT_EQ(m(2, 0), 30);
    EXPECT_EQ(m(1, 1), 50);
    EXPECT_EQ(source.calls, 2);

    // Nothing is called for a count of 0, a null callback or a null set.
    source.calls = 0;
    for (int count : {0, -3})
    {
        const KvMatrix empty = KvDataProc2Matrix(count, &set);
        EXPECT_EQ(empty.Width(), 0);
        EXPECT_EQ(empty.Height(), 0);
        EXPECT_EQ(empty.GetType(), 0u);
    }
    KvVectorDataSet noCallback = set;
    noCallback.callback = nullptr;
    EXPECT_EQ(KvDataProc2Matrix(2, &noCallback).Width(), 0);
    EXPECT_EQ(KvDataProc2Matrix(2, nullptr).Width(), 0);
    EXPECT_EQ(source.calls, 0);
}

// A handle given as the record is an engine object: its first bytes were overwritten with
// the three fields and the next call on it aborted. Null, 3 naming the kind, the object
// untouched and still usable; a memory block from the engine is the caller's to fill.
TEST(KvDataSets, AHandleIsNoRecordToFill)
{
    void* profile = KvNewICCProfileRef();
    void* trafo = KvNewKvLinearizationRef();
    void* profiler = KvNewKvProfilerRef();
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, "/tmp/kept.icc");
    const struct
    {
        void* handle;
        const char* kind;
    } handles[] = {
        {profile, "ICC profile"}, {trafo, "transform"}, {profiler, "profiler"}, {file, "file"}};
    for (const auto& h : handles)
    {
        SCOPED_TRACE(h.kind);
        EXPECT_EQ(KvInitVectorDataSet(static_cast<KvVectorDataSet*>(h.handle), 'CMYK', FillPatch,
                                      nullptr),
                  nullptr);
        const KvError e = KvGetLastError();
        EXPECT_EQ(e.GetErr(), 3u);
        const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        EXPECT_NE(message.find(std::string("KvInitVectorDataSet: the record is a live ") + h.kind +
                               " handle"),
                  std::string::npos)
            << message;
    }
    long size = -1;
    EXPECT_EQ(KvWriteProfileToMemory(profile, nullptr, 0, &size), 3); // never read: no profile
    const double in[4] = {10, 20, 30, 40};
    double out[4] = {};
    EXPECT_EQ(KvDoTrafo(trafo, in, out), 0);
    EXPECT_EQ(KvSetProfilerOption(profiler, "InkTotal", "300"), 0);
    char path[64] = {};
    KvFileSpec2FullName(file, path, sizeof path);
    EXPECT_EQ(std::string(path), "/tmp/kept.icc");

    void* block = KvNewMemory(sizeof(KvVectorDataSet));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(KvInitVectorDataSet(static_cast<KvVectorDataSet*>(block), 'CMYK', FillPatch, nullptr),
              block);
    KvFreeMemory(block);
    KvFreeFileSpecRef(file);
    KvFreeKvProfilerRef(profiler);
    KvFreeKvLinearizationRef(trafo);
    KvFreeICCProfileRef(profile);
}

// Every call that writes an answer into a place the caller gives: a handle given there is
// an engine object, and writing over it broke the next call on it (its first bytes are the
// object's own). 3 naming the call, the argument and the handle's kind; the object is
// untouched and still usable.
// RGB (0..255) to CMY (0..100), for a link with three output planes.
static unsigned long Inverted(const double* in, double* out, void*)
{
    for (int c = 0; c < 3; ++c)
        out[c] = 100.0 * (1.0 - in[c] / 255.0);
    return 0;
}

TEST(KvDataSets, AHandleIsNoBufferToWriteInto)
{
    void* target = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    void* trafo = KvNewKvLinearizationRef();
    void* correction = KvNewKvCorrectionRef();
    void* link = KvNewKvLink16Ref();
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, "/tmp/kept.icc");
    const double in[4] = {10, 20, 30, 40};
    unsigned char in8[4] = {};
    unsigned short in16[4] = {};
    int intents[1] = {0};
    // The handle's own address, a place inside its object (it was taken: only the
    // handle's address was refused), and a place 16 bytes before it for the calls that
    // write more than 16 bytes from it (only the first byte was looked at).
    for (const std::ptrdiff_t offset : {std::ptrdiff_t{0}, std::ptrdiff_t{16}, std::ptrdiff_t{-16}})
    {
        SCOPED_TRACE(offset);
        void* place = static_cast<char*>(target) + offset;
        char* text = static_cast<char*>(place);
        long* number = static_cast<long*>(place);
        double* values = static_cast<double*>(place);
        void** handleOut = static_cast<void**>(place);
        const struct
        {
            const char* who;
            const char* argument;
            std::function<long()> call; // -1: the call answers no code
        } calls[] = {
            {"KvKaleidonGetInfo", "buf", [&] { return KvKaleidonGetInfo("Version", text, 64); }},
            {"KvFileSpec2Name", "buf", [&] { return KvFileSpec2Name(file, text, 64), -1L; }},
            {"KvFileSpec2FullName", "buf",
             [&] { return KvFileSpec2FullName(file, text, 64), -1L; }},
            {"KvWriteProfileToMemory", "buf",
             [&] { return KvWriteProfileToMemory(profile, place, 1 << 20, nullptr); }},
            {"KvWriteProfileToMemory", "outLen",
             [&] { return KvWriteProfileToMemory(profile, nullptr, 0, number); }},
            {"KvCheckProfile", "repaired",
             [&] {
                 return KvCheckProfile(profile, nullptr, static_cast<unsigned long*>(place),
                                       nullptr);
             }},
            {"KvGetProfileOption", "buf",
             [&] { return KvGetProfileOption(profile, "ChannelInfo0", text, 64); }},
            {"KvDoTrafo", "out", [&] { return KvDoTrafo(trafo, in, values); }},
            {"KvGetICCProfileTrafo", "out",
             [&] { return KvGetICCProfileTrafo(handleOut, profile, 1, 0); }},
            {"KvConcatICCProfiles", "out",
             [&] { return KvConcatICCProfiles(handleOut, 1, &file, intents); }},
            {"KvConcatICCProfilesEx", "out",
             [&] { return KvConcatICCProfilesEx(handleOut, 0, 0, 1, &file, intents); }},
            {"KvConcatICCProfileRefs", "out",
             [&] { return KvConcatICCProfileRefs(handleOut, 1, &profile, intents); }},
            {"KvGetProfilerOption", "out",
             [&] { return KvGetProfilerOption(nullptr, "Version", text); }},
            {"KvCorrectionWriteToMemory", "length",
             [&] { return KvCorrectionWriteToMemory(correction, number) == nullptr ? -1L : 0L; }},
            {"KvCorrectionGetDataInfo", "sampleCount",
             [&] {
                 return KvCorrectionGetDataInfo(correction, number, nullptr, nullptr, nullptr,
                                                nullptr);
             }},
            {"KvCorrectionGetDataInfo", "pcsType",
             [&] {
                 return KvCorrectionGetDataInfo(correction, nullptr, nullptr, nullptr, nullptr,
                                                number);
             }},
            {"KvCorrectionGetDataSample", "dcsOut",
             [&] { return KvCorrectionGetDataSample(correction, 0, 3, 0, values, nullptr); }},
            {"KvCorrectionGetDataSample", "pcsOut",
             [&] { return KvCorrectionGetDataSample(correction, 0, 0, 3, nullptr, values); }},
            {"KvSaveLinkToMemory", "buffer",
             [&] { return KvSaveLink16ToMemory(link, place, 1 << 20, nullptr); }},
            {"KvSaveLinkToMemory", "length",
             [&] { return KvSaveLink8ToMemory(link, nullptr, 0, number); }},
            {"KvLink8Match", "out",
             [&] {
                 return KvLink8Match(link, 1, in8, static_cast<unsigned char*>(place), 0, 0,
                                     nullptr, nullptr);
             }},
            {"KvLink16Match", "out",
             [&]
             {
                 return KvLink16Match(link, 1, in16, static_cast<unsigned short*>(place), 0, 0,
                                      nullptr, nullptr);
             }},
        };
        const std::set<std::string> wide = {"buf", "buffer", "dcsOut", "pcsOut"};
        for (const auto& c : calls)
        {
            SCOPED_TRACE(std::string(c.who) + " " + c.argument);
            if (offset < 0 && wide.count(c.argument) == 0 &&
                std::string(c.who) != "KvGetProfilerOption")
                continue;
            const long r = c.call();
            if (r != -1) EXPECT_EQ(r, 3);
            const KvError e = KvGetLastError();
            EXPECT_EQ(e.GetErr(), 3u);
            const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
            EXPECT_NE(
                message.find(std::string(c.who) + ": " + c.argument + " is a profiler handle"),
                std::string::npos)
                << message;
            // The object was not written over: the next call on it works.
            EXPECT_EQ(KvSetProfilerOption(target, "InkTotal", "300"), 0);
        }
    }
    // A buffer that starts before the object and runs into it, by the length it is given.
    EXPECT_EQ(KvKaleidonGetInfo("Version", static_cast<char*>(target) - 8, 64), 3);
    EXPECT_EQ(KvSetProfilerOption(target, "InkTotal", "300"), 0);
    // An output plane of a planar conversion that starts before the object and runs into
    // it by its pixels (with a step of 2, 16 pixels reach 31 samples on): only its first
    // sample was looked at. The same conversion into the caller's own planes converts.
    void* cmy = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMY ', Inverted, nullptr);
    void* baked = KvNewKvLink16Ref();
    ASSERT_EQ(KvColorTrafo2Link16(baked, cmy, 4), 0) << KvGetLastError().GetMessage();
    KvFreeKvTrafoRef(cmy);
    unsigned char pixels8[3][32] = {}, own8[3][32] = {};
    unsigned short pixels16[3][32] = {}, own16[3][32] = {};
    unsigned char* in8Planes[3] = {pixels8[0], pixels8[1], pixels8[2]};
    unsigned short* in16Planes[3] = {pixels16[0], pixels16[1], pixels16[2]};
    unsigned char* out8Planes[3] = {own8[0], own8[1], static_cast<unsigned char*>(target) - 16};
    unsigned short* out16Planes[3] = {
        own16[0], own16[1], reinterpret_cast<unsigned short*>(static_cast<char*>(target) - 32)};
    const struct
    {
        const char* who;
        std::function<long()> call;
    } planar[] = {
        {"KvLink8MatchPlanes", [&]
         { return KvLink8MatchPlanes(baked, 16, in8Planes, out8Planes, 2, 2, nullptr, nullptr); }},
        {"KvLink16MatchPlanes",
         [&] {
             return KvLink16MatchPlanes(baked, 16, in16Planes, out16Planes, 2, 2, nullptr, nullptr);
         }},
    };
    for (const auto& c : planar)
    {
        SCOPED_TRACE(c.who);
        EXPECT_EQ(c.call(), 3);
        const KvError e = KvGetLastError();
        const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        EXPECT_NE(message.find(std::string(c.who) + ": an output plane is a profiler handle"),
                  std::string::npos)
            << message;
        EXPECT_EQ(KvSetProfilerOption(target, "InkTotal", "300"), 0);
    }
    out8Planes[2] = own8[2];
    out16Planes[2] = own16[2];
    EXPECT_EQ(KvLink8MatchPlanes(baked, 16, in8Planes, out8Planes, 2, 2, nullptr, nullptr), 0);
    EXPECT_EQ(KvLink16MatchPlanes(baked, 16, in16Planes, out16Planes, 2, 2, nullptr, nullptr), 0);
    KvFreeKvLink16Ref(baked);
    KvFreeFileSpecRef(file);
    KvFreeKvLink16Ref(link);
    KvFreeKvCorrectionRef(correction);
    KvFreeKvLinearizationRef(trafo);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(target);
}

// Every call that reads values, an array or a record from a place the caller gives: a
// handle given there is an engine object, read as the caller's data and, where the call
// read more than the object holds, past its end; a handle read as a data set's record had
// its words taken for a colour type and a callback to call. 3 naming the call, the
// argument (or the set) and the handle's kind, before anything is read.
TEST(KvDataSets, AHandleIsNoBufferToReadFrom)
{
    void* target = KvNewKvProfilerRef();
    void* profiler = KvNewKvProfilerRef();
    void* profile = KvNewICCProfileRef();
    void* correction = KvNewKvCorrectionRef();
    void* lin = KvNewKvLinearizationRef();
    void* link = KvNewKvLink16Ref();
    void* loadInto = KvNewKvLink16Ref();
    void* mcLink = KvNewKvMCLink16Ref();
    KvFileSpec* file = KvNewFileSpecRef();
    KvName2FileSpec(file, "/tmp/kept.icc");
    ASSERT_EQ(KvColorTrafo2Link16(link, lin, 1), 0);
    // Ramps of each ink and their tones: data every calculation takes.
    const KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    std::vector<std::vector<double>> devicePatches, measuredPatches;
    for (int j = 0; j < chart.Width(); ++j)
    {
        double L = 100.0;
        devicePatches.push_back({});
        for (int r = 0; r < 4; ++r)
        {
            devicePatches.back().push_back(chart(r, j));
            L -= 0.2 * chart(r, j);
        }
        measuredPatches.push_back({L, 0.0, 0.0});
    }
    VectorSource deviceSource{devicePatches}, measuredSource{measuredPatches};
    KvVectorDataSet dcs = DataSet('CMYK', deviceSource);
    KvVectorDataSet pcs = DataSet('Lab ', measuredSource);
    const int n = chart.Width();
    ASSERT_EQ(KvCalcLinearization(lin, n, &dcs, &pcs, nullptr), 0);
    const double colour[4] = {10, 20, 30, 40};
    double out[8] = {};
    unsigned char out8[64] = {};
    unsigned short out16[64] = {};
    int intents[8] = {};
    KvFileSpec* files[8] = {file, file, file, file, file, file, file, file};
    void* profiles[8] = {profile, profile, profile, profile, profile, profile, profile, profile};
    void* noTrafos[8] = {};
    // The handle's own address, a place inside its object, and a place 16 bytes before it
    // that the call reads into it (every call below reads 24 bytes or more).
    for (const std::ptrdiff_t offset : {std::ptrdiff_t{0}, std::ptrdiff_t{16}, std::ptrdiff_t{-16}})
    {
        SCOPED_TRACE(offset);
        void* place = static_cast<char*>(target) + offset;
        auto* record = static_cast<KvVectorDataSet*>(place);
        auto* ints = static_cast<int*>(place);
        const struct
        {
            std::string refusal;
            std::function<long()> call;
        } calls[] = {
            {"KvDoTrafo: in", [&] { return KvDoTrafo(lin, static_cast<double*>(place), out); }},
            {"KvLink8Match: in",
             [&]
             {
                 return KvLink8Match(link, 8, static_cast<unsigned char*>(place), out8, 0, 0,
                                     nullptr, nullptr);
             }},
            {"KvLink16Match: in",
             [&]
             {
                 return KvLink16Match(link, 4, static_cast<unsigned short*>(place), out16, 0, 0,
                                      nullptr, nullptr);
             }},
            {"KvConcatICCProfiles: files",
             [&]
             {
                 void* chain = nullptr;
                 return KvConcatICCProfiles(&chain, 4, static_cast<KvFileSpec**>(place), intents);
             }},
            {"KvConcatICCProfilesEx: intents",
             [&]
             {
                 void* chain = nullptr;
                 return KvConcatICCProfilesEx(&chain, 0, 0, 8, files, ints);
             }},
            {"KvConcatICCProfileRefs: iccProfiles",
             [&]
             {
                 void* chain = nullptr;
                 return KvConcatICCProfileRefs(&chain, 4, static_cast<void**>(place), intents);
             }},
            {"KvConcatICCProfileRefs: intents",
             [&]
             {
                 void* chain = nullptr;
                 return KvConcatICCProfileRefs(&chain, 8, profiles, ints);
             }},
            {"KvDLTrafos2MCLink: trafos",
             [&] { return KvDLTrafos2MCLink16(mcLink, 4, static_cast<void**>(place), nullptr); }},
            {"KvDLTrafos2MCLink: gridOrders",
             [&] { return KvDLTrafos2MCLink8(mcLink, 8, noTrafos, ints); }},
            {"KvDLProfiles2MCLink: deviceLinks",
             [&] {
                 return KvDLProfiles2MCLink16(mcLink, 4, static_cast<KvFileSpec**>(place), nullptr);
             }},
            {"KvDLProfiles2MCLink: gridOrders",
             [&] { return KvDLProfiles2MCLink8(mcLink, 8, files, ints); }},
            {"KvLoadLinkFromMemory: data",
             [&] { return KvLoadLink16FromMemory(loadInto, place, 64); }},
            {"KvReadProfileFromMemory: data",
             [&] { return KvReadProfileFromMemory(profile, place, 64); }},
            {"KvCalcLinearization: maxValues",
             [&] { return KvCalcLinearization(lin, n, &dcs, &pcs, static_cast<double*>(place)); }},
            // Records: the words of the object are neither a colour type nor a callback.
            {"profiler data: device set: the record",
             [&] { return KvSetProfilerData(profiler, n, record, &pcs); }},
            {"profiler data: measured set: the record",
             [&] { return KvSetProfilerData(profiler, n, &dcs, record); }},
            {"KvCorrectionSetData: measured set: the record",
             [&] { return KvCorrectionSetData(correction, n, &dcs, record); }},
            {"linearization: device set: the record",
             [&] { return KvCalcLinearization(lin, n, record, &pcs, nullptr); }},
            {"linearization: reference device set: the record",
             [&] { return KvCalcReferenceLinearization(lin, n, &dcs, &pcs, n, record, &pcs); }},
            {"linearization: measured set: the record",
             [&] { return KvCalcGrayBalance(lin, n, &dcs, record); }},
        };
        for (const auto& c : calls)
        {
            SCOPED_TRACE(c.refusal);
            EXPECT_EQ(c.call(), 3);
            const KvError e = KvGetLastError();
            const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
            EXPECT_NE(message.find(c.refusal + (c.refusal.find("record") != std::string::npos
                                                    ? " is a live profiler handle"
                                                    : " is a profiler handle, not data")),
                      std::string::npos)
                << message;
        }
    }
    // The data given beside them was never the fault: the same calls on it work.
    EXPECT_EQ(KvDoTrafo(lin, colour, out), 0);
    EXPECT_EQ(KvSetProfilerData(profiler, n, &dcs, &pcs), 0);
    EXPECT_EQ(KvSetProfilerOption(target, "InkTotal", "300"), 0);
    KvFreeFileSpecRef(file);
    KvFreeKvTrafoRef(mcLink);
    KvFreeKvLink16Ref(loadInto);
    KvFreeKvLink16Ref(link);
    KvFreeKvLinearizationRef(lin);
    KvFreeKvCorrectionRef(correction);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(profiler);
    KvFreeKvProfilerRef(target);
}

TEST(KvDataSets, ChannelLimitAndFailingCallback)
{
    const unsigned long type36 = KvColorType::Dim2MultiColorSpace(36);
    const unsigned long type37 = KvColorType::Dim2MultiColorSpace(37);
    ASSERT_EQ(KvColorType::GetDim(type36), 36);
    ASSERT_EQ(KvColorType::GetDim(type37), 37);

    VectorSource wide{{std::vector<double>(36, 7.0)}};
    KvVectorDataSet set36 = DataSet(type36, wide);
    const KvMatrix m = KvDataProc2Matrix(1, &set36);
    EXPECT_EQ(m.Height(), 36);
    EXPECT_EQ(m(35, 0), 7.0);

    VectorSource wider{{std::vector<double>(37, 7.0)}};
    KvVectorDataSet set37 = DataSet(type37, wider);
    EXPECT_EQ(ErrorOf([&] { KvDataProc2Matrix(1, &set37); }), 23u);
    EXPECT_EQ(wider.calls, 0);

    // A callback failing at patch 5 of 10 has been called six times.
    VectorSource failing;
    failing.patches.assign(10, {1, 2, 3});
    failing.failAt = 5;
    KvVectorDataSet set = DataSet('Lab ', failing);
    EXPECT_EQ(ErrorOf([&] { KvDataProc2Matrix(10, &set); }), 23u);
    EXPECT_EQ(failing.calls, 6);

    // A count no chart has is refused before anything is allocated or called.
    VectorSource huge{{{1, 2, 3, 4}}};
    KvVectorDataSet hugeSet = DataSet('CMYK', huge);
    EXPECT_EQ(ErrorOf([&] { KvDataProc2Matrix(2147483647, &hugeSet); }), 23u);
    EXPECT_EQ(ErrorOf([&] { KvDataProc2Matrix(static_cast<int>(kKvMaxDataSetValues / 4) + 1, &hugeSet); }),
              23u);
    EXPECT_EQ(huge.calls, 0);

    // A callback that writes fewer values than the type has leaves zeros.
    VectorSource shortPatch{{{5}}};
    KvVectorDataSet shortSet = DataSet('CMYK', shortPatch);
    const KvMatrix s = KvDataProc2Matrix(1, &shortSet);
    EXPECT_EQ(s(0, 0), 5.0);
    EXPECT_EQ(s(3, 0), 0.0);
}

// Every refusal of a data set's reading names the set, and where a patch is at fault the
// patch: a callback failing at patch 8, a type of too many channels, a count no chart has,
// and a misspelt numbered code, which is no colour type (10, before any callback) rather
// than a type of 42 channels.
TEST(KvDataSets, RefusalsNameTheSetAndThePatch)
{
    const auto lastError = []
    {
        const KvError e = KvGetLastError();
        return std::string(e.GetMessage() != nullptr ? e.GetMessage() : "");
    };
    const unsigned long type37 = KvColorType::Dim2MultiColorSpace(37);
    const struct
    {
        const char* what;
        unsigned long dcsType, pcsType;
        int count, failAt;
        long code;
        const char* named;
        int calls; // callbacks called in all
    } rows[] = {
        {"device callback failing at patch 8", 'CMYK', 'Lab ', 20, 7, 23,
         "profiler data: device set: patch 8: the callback failed", 8},
        {"37 channels", 'CMYK', type37, 20, -1, 23,
         "profiler data: measured set: typed 'mc11' of 37 channels, more than the 36", 20},
        {"too many patches", 'CMYK', 'Lab ', 2147483647, -1, 23,
         "profiler data: device set: 2147483647 patches of 4 channels, more than the 16777216 "
         "values",
         0},
        {"lowercase numbered code", 'mc0a', 'Lab ', 20, -1, 10,
         "profiler data: device set: typed 'mc0a', which is no colour type", 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        VectorSource d, p;
        d.patches.assign(20, std::vector<double>(36, 0.0));
        p.patches.assign(20, std::vector<double>(36, 50.0));
        d.failAt = row.failAt;
        KvVectorDataSet dcs = DataSet(row.dcsType, d), pcs = DataSet(row.pcsType, p);
        void* profiler = KvNewKvProfilerRef();
        EXPECT_EQ(KvSetProfilerData(profiler, row.count, &dcs, &pcs), row.code);
        EXPECT_NE(lastError().find(row.named), std::string::npos) << lastError();
        EXPECT_EQ(d.calls + p.calls, row.calls);
        KvFreeKvProfilerRef(profiler);
    }
}

// A NaN or an infinity from a caller is refused where the data set is read, by every
// function that takes one, naming the set, the patch and the field as a value out of range
// is named (a NaN used to be named by nothing), and nothing the handle held is replaced.
TEST(KvDataSets, NonFiniteValuesAreRefusedAtEveryEntry)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const auto lastError = []
    {
        const KvError e = KvGetLastError();
        return std::string(e.GetMessage() != nullptr ? e.GetMessage() : "");
    };
    for (double bad : {kNaN, kInf, -kInf})
    {
        // Paper, a grey and a solid; the paper's L* is the bad value.
        VectorSource device{{{0, 0, 0, 0}, {50, 40, 40, 0}, {100, 100, 100, 100}}};
        VectorSource measured{{{bad, 0, -2}, {50, 1, 1}, {10, 0, 0}}};
        KvVectorDataSet dcs = DataSet('CMYK', device);
        KvVectorDataSet pcs = DataSet('Lab ', measured);
        EXPECT_EQ(ErrorOf([&] { KvDataProc2Matrix(3, &pcs); }), 23u) << bad;

        void* correction = KvNewKvCorrectionRef();
        EXPECT_EQ(KvCorrectionSetData(correction, 3, &dcs, &pcs), 23) << bad;
        EXPECT_NE(lastError().find("KvCorrectionSetData: measured set: patch 1, field LAB_L: "),
                  std::string::npos)
            << lastError();
        long samples = -1;
        EXPECT_EQ(KvCorrectionGetDataInfo(correction, &samples, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(samples, 0) << bad;
        KvFreeKvCorrectionRef(correction);

        void* lin = KvNewKvLinearizationRef();
        EXPECT_EQ(KvCalcLinearization(lin, 3, &dcs, &pcs, nullptr), 23) << bad;
        EXPECT_NE(lastError().find("linearization: measured set: patch 1, field LAB_L"),
                  std::string::npos)
            << lastError();
        EXPECT_EQ(KvCalcGrayBalance(lin, 3, &dcs, &pcs), 23) << bad;
        EXPECT_EQ(KvCalcReferenceLinearization(lin, 3, &dcs, &pcs, 3, &dcs, &pcs), 23) << bad;
        KvFreeKvLinearizationRef(lin);

        // A bad device value is refused as well.
        VectorSource badDevice{{{0, bad, 0, 0}, {50, 40, 40, 0}, {100, 100, 100, 100}}};
        KvVectorDataSet badDcs = DataSet('CMYK', badDevice);
        void* profiler = KvNewKvProfilerRef();
        VectorSource good{{{95, 0, -2}, {50, 1, 1}, {10, 0, 0}}};
        KvVectorDataSet goodPcs = DataSet('Lab ', good);
        EXPECT_EQ(KvSetProfilerData(profiler, 3, &badDcs, &goodPcs), 23) << bad;
        EXPECT_NE(lastError().find("profiler data: device set: patch 1, field CMYK_M: "),
                  std::string::npos)
            << lastError();
        EXPECT_EQ(KvSetProfilerData(profiler, 3, &dcs, &pcs), 23) << bad;
        KvFreeKvProfilerRef(profiler);
    }
}

// A patch count below 0 (a caller's overflow) is no count: the profiler's setter emptied
// both sets with 0, the session's added a chart without values and failed with 19
// "Missing Data". Both refuse it with 3 naming the call and the count; what was set
// before stays. 0 patches keep their meaning (the profiler's sets emptied); the session
// refuses a chart of no values with 19, in words that name the empty sets.
TEST(KvDataSets, ANegativePatchCountIsRefusedByName)
{
    VectorSource device{{{0, 0, 0, 0}, {50, 40, 40, 0}, {100, 100, 100, 100}}};
    VectorSource measured{{{95, 0, -2}, {50, 1, 1}, {10, 0, 0}}};
    KvVectorDataSet dcs = DataSet('CMYK', device);
    KvVectorDataSet pcs = DataSet('Lab ', measured);
    const auto named = [](const char* what)
    {
        const KvError last = KvGetLastError();
        const std::string message = last.GetMessage() != nullptr ? last.GetMessage() : "";
        EXPECT_NE(message.find(what), std::string::npos) << message;
    };
    void* profiler = KvNewKvProfilerRef();
    ASSERT_EQ(KvSetProfilerData(profiler, 3, &dcs, &pcs), 0);
    for (int count : {-5, -1, std::numeric_limits<int>::min()})
    {
        SCOPED_TRACE(count);
        device.calls = measured.calls = 0;
        EXPECT_EQ(KvSetProfilerData(profiler, count, &dcs, &pcs), 3);
        named(("KvSetProfilerData: a patch count of " + std::to_string(count) + " is below 0")
                  .c_str());
        EXPECT_EQ(device.calls + measured.calls, 0);
    }
    EXPECT_EQ(KvSetProfilerData(profiler, 0, &dcs, &pcs), 0);
    KvFreeKvProfilerRef(profiler);

    void* correction = KvNewKvCorrectionRef();
    ASSERT_EQ(KvCorrectionSetData(correction, 3, &dcs, &pcs), 0);
    EXPECT_EQ(KvCorrectionSetData(correction, -5, &dcs, &pcs), 3);
    named("KvCorrectionSetData: a patch count of -5 is below 0");
    // A chart of no values is none to add: named as such, not as a file never given.
    EXPECT_EQ(KvCorrectionSetData(correction, 0, &dcs, &pcs), 19);
    named("KvCorrectionSetData: a patch count of 0: the device and measured sets add no values");
    EXPECT_EQ(KvCorrectionSetData(correction, 3, nullptr, nullptr), 19);
    named("KvCorrectionSetData: neither a device set nor a measured set");
    long samples = -1;
    EXPECT_EQ(KvCorrectionGetDataInfo(correction, &samples, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(samples, 3);
    KvFreeKvCorrectionRef(correction);
}

} // namespace file_KvDataSetsTest
