// The plug-in object: its table bound to this engine, to a library loaded by path, and
// the answers of functions a library lacks.
#include "Kaleidon/CInterface/KaleidonPlugin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "KvCore/KvError.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "support/TestPaths.h"

namespace file_KaleidonPluginTest
{

namespace
{

// The library behind InfoOnlyEnginePath() has KvKaleidonGetInfo and no other function of the
// table, so any other method called on this object runs into an empty entry. The pointer can be
// null when loading fails; the tests assert on it first and give the object back with Delete.
KaleidonPlugin* LoadStandIn()
{
    return KvNewKaleidonPlugin(InfoOnlyEnginePath());
}

// Calls a method whose table entry is empty, with null and zero arguments, and checks
// its answer: nothing, null, 0 for a dimension or a colour type, and 1 (built as an
// engine error) for every result code.
template <class R, class... A>
void ExpectMissing(KaleidonPlugin& plugin, R (KaleidonPlugin::*method)(A...), const char* name)
{
    // Starts from no error, so that the error checked after the call is one this call set.
    KvSetLastError(KvError());
    // A void call has no result to store, so it needs a branch of its own; only the error check at
    // the end applies to it.
    if constexpr (std::is_void_v<R>)
        (plugin.*method)(A{}...);
    else
    {
        // A{}... value-initialises one argument per parameter type: null for a pointer, 0 for a
        // number. R and A are deduced from the method pointer, so a method with another signature
        // needs no change here.
        const R result = (plugin.*method)(A{}...);
        // The return type sorts out the pointers; dimensions and colour types are integers like
        // the result codes, so they are told apart by name. strstr gives back name itself only
        // when the match is at its start: KvGetTrafoSrcDim passes, KvSetTrafoOption does not and
        // is held to 1.
        if constexpr (std::is_pointer_v<R>)
            EXPECT_EQ(result, nullptr) << name;
        else if (std::strstr(name, "KvGetTrafo") == name)
            EXPECT_EQ(result, 0) << name;
        else
        {
            // A missing function with a result code both returns 1 and sets the last error to 1.
            // The branch returns early because the check at the end expects no error.
            EXPECT_EQ(result, 1) << name;
            EXPECT_EQ(KvGetLastError().GetErr(), 1u) << name;
            return;
        }
    }
    EXPECT_EQ(KvGetLastError().GetErr(), 0u) << name;
}

} // namespace

TEST(KaleidonPlugin, OwnFunctions)
{
    KaleidonPluginImpl& own = gKaleidonPluginImplInstance;
    // These names pin positions in the table. The last entry is 93; index 94 is the first past the
    // end and must give null for both the name and the function, as must -1.
    EXPECT_STREQ(KaleidonPluginImpl::EntryName(0), "KvNewKvProfilerRef");
    EXPECT_STREQ(KaleidonPluginImpl::EntryName(40), "KvLimitSlopeEx");
    EXPECT_STREQ(KaleidonPluginImpl::EntryName(91), "KvKaleidonGetInfo");
    EXPECT_STREQ(KaleidonPluginImpl::EntryName(92), "KvCorrectionGetCxFReading");
    EXPECT_STREQ(KaleidonPluginImpl::EntryName(93), "KvCheckProfile");
    EXPECT_EQ(KaleidonPluginImpl::EntryName(94), nullptr);
    EXPECT_EQ(own.GetEntry(94), nullptr);
    EXPECT_EQ(own.GetEntry(-1), nullptr);

    // Every entry holds this engine's function of its name, except KvLimitSlopeEx; all
    // are exported but two, which only the table reaches.
    for (int i = 0; i < KaleidonPluginImpl::kEntryCount; ++i)
    {
        const std::string name = KaleidonPluginImpl::EntryName(i);
        // Entry 40 is KvLimitSlopeEx, which stays empty even when the table is bound to this
        // engine, so it must leave the loop before the assertion that an entry is filled.
        if (i == 40)
        {
            EXPECT_EQ(own.GetEntry(i), nullptr);
            continue;
        }
        ASSERT_NE(own.GetEntry(i), nullptr) << name;
        // RTLD_DEFAULT searches the symbols visible in the running process, so a function is found
        // here only if it is exported.
        void* symbol = dlsym(RTLD_DEFAULT, name.c_str());
        if (name == "KvConcatenateTrafos" || name == "KvLinkProfiles2Trafo")
            EXPECT_EQ(symbol, nullptr) << name;
        else
            EXPECT_EQ(reinterpret_cast<void*>(own.GetEntry(i)), symbol) << name;
    }

    // Available speaks of a loaded library, not of filled entries: KvDoTrafo is bound here, as the
    // loop has just checked, and the answer is still false.
    EXPECT_FALSE(own.Available(nullptr));
    EXPECT_FALSE(own.Available("KvDoTrafo"));

    // Calls go through to the engine; Delete leaves the instance alone.
    own.Delete();
    char version[64] = {};
    EXPECT_EQ(own.KvKaleidonGetInfo("Version", version, sizeof version), 0);
    // Compares the seven characters of the number only, so text after it in the version string
    // does not matter.
    EXPECT_EQ(std::strncmp(version, "1.9.117", 7), 0);
    void* a = own.KvNewKvTrafoRef();
    void* b = own.KvNewCustomTrafoRef(0, 0, 'Lab ', 'XYZ ', nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // This function is not exported, so the call can get there only through the table. The chain
    // ends with b, whose destination is XYZ, and the list must report that type as its own.
    void* list = own.KvConcatenateTrafos(a, nullptr, b, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(own.KvGetTrafoDstType(list), static_cast<long>('XYZ '));
    for (void* t : {a, b, list})
        own.KvFreeKvTrafoRef(t);
    // The two methods added last answer as the functions do: a CxF reading of a session
    // read from no CxF document is empty, a profile check of a null profile refused.
    void* session = own.KvNewKvCorrectionRef();
    ASSERT_NE(session, nullptr);
    // The text and the count start with values the call must overwrite; an empty text and 0
    // afterwards prove that it wrote both.
    char text[16] = "unchanged";
    long objects = -1;
    EXPECT_EQ(own.KvCorrectionGetCxFReading(session, text, sizeof text, &objects), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(objects, 0);
    EXPECT_EQ(own.KvCorrectionGetCxFReading(session, nullptr, 0, nullptr),
              ::KvCorrectionGetCxFReading(session, nullptr, 0, nullptr));
    own.KvFreeKvCorrectionRef(session);
    // The leading :: picks the engine's free function instead of the method. Equal answers alone
    // would also hold if both returned 0, hence the separate check that the result is not 0.
    EXPECT_EQ(own.KvCheckProfile(nullptr, "Test = x", nullptr, nullptr),
              ::KvCheckProfile(nullptr, "Test = x", nullptr, nullptr));
    EXPECT_NE(own.KvCheckProfile(nullptr, "Test = x", nullptr, nullptr), 0);
    KvSetLastError(KvError());
}

TEST(KaleidonPlugin, LoadsSharedObjectsOnly)
{
    EXPECT_NE(dlsym(RTLD_DEFAULT, "KvNewKaleidonPlugin"), nullptr);
    // KvNewKaleidonPlugin answers a path it cannot load with null, whereas Load on an existing
    // object reports error 26, as checked further down.
    EXPECT_EQ(KvNewKaleidonPlugin(nullptr), nullptr);
    EXPECT_EQ(KvNewKaleidonPlugin("/nonexistent/engine.so"), nullptr);
    // The stand-in under other library names is refused by its name; a FIFO named like
    // a library is refused without waiting for a writer.
    icctest::TempDir dir;
    // Each link points to the very library that loads under its own path, so nothing but the name
    // differs. The last one contains .so without ending in it.
    for (const char* name : {"engine.dylib", "engine.bundle", "engine.so.1"})
    {
        const std::string link = dir.File(name);
        ASSERT_EQ(symlink(InfoOnlyEnginePath(), link.c_str()), 0);
        EXPECT_EQ(KvNewKaleidonPlugin(link.c_str()), nullptr) << name;
    }
    const std::string fifo = dir.File("fifo.so");
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a loader that simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(KvNewKaleidonPlugin(fifo.c_str()), nullptr);

    KaleidonPlugin* plugin = LoadStandIn();
    ASSERT_NE(plugin, nullptr);
    // With null the question is whether a library is loaded at all; with a name, whether that
    // function was found in it.
    EXPECT_TRUE(plugin->Available(nullptr));
    EXPECT_TRUE(plugin->Available("KvKaleidonGetInfo"));
    EXPECT_FALSE(plugin->Available("KvLimitSlopeEx"));
    EXPECT_FALSE(plugin->Available("KvDoTrafo"));

    // Only the one function the library has is bound.
    const auto& impl = static_cast<const KaleidonPluginImpl&>(*plugin);
    // Index 91 is KvKaleidonGetInfo, as OwnFunctions pins it; if the table is reordered, both
    // tests have to follow.
    for (int i = 0; i < KaleidonPluginImpl::kEntryCount; ++i)
        EXPECT_EQ(impl.GetEntry(i) != nullptr, i == 91) << KaleidonPluginImpl::EntryName(i);

    char buf[64] = {};
    EXPECT_EQ(plugin->KvKaleidonGetInfo("Version", buf, sizeof buf), 42);
    EXPECT_STREQ(buf, "stand-in engine");
    const double in[3] = {50, 0, 0};
    double out[3] = {};
    KvSetLastError(KvError());
    EXPECT_EQ(plugin->KvDoTrafo(nullptr, in, out), 1);
    EXPECT_EQ(KvGetLastError().GetErr(), 1u);
    EXPECT_EQ(plugin->KvNewKvTrafoRef(), nullptr);

    // A failed Load keeps the library bound; a good one binds the new library.
    EXPECT_EQ(ErrorOf([&] { plugin->Load("/nonexistent/other.so"); }), 26u);
    // The second path exists but has a refused name, and gives the same error as the missing file.
    // The 42 that follows shows the earlier binding still in place after both.
    EXPECT_EQ(ErrorOf([&] { plugin->Load(dir.File("engine.dylib").c_str()); }), 26u);
    EXPECT_EQ(plugin->KvKaleidonGetInfo("Version", buf, sizeof buf), 42);
    const std::string copy = dir.File("copy.so");
    ASSERT_EQ(symlink(InfoOnlyEnginePath(), copy.c_str()), 0);
    EXPECT_EQ(ErrorOf([&] { plugin->Load(copy.c_str()); }), 0u);
    EXPECT_TRUE(plugin->Available(nullptr));
    EXPECT_EQ(plugin->KvKaleidonGetInfo("Version", buf, sizeof buf), 42);

    // Bound to this engine, the object is no longer a loaded plug-in.
    plugin->InitInternal();
    EXPECT_FALSE(plugin->Available(nullptr));
    // The result changes from 42 to 0: the same object now calls this engine.
    EXPECT_EQ(plugin->KvKaleidonGetInfo("Version", buf, sizeof buf), 0);
    plugin->Load(InfoOnlyEnginePath());
    plugin->Delete();
    KvSetLastError(KvError());
}

TEST(KaleidonPlugin, MissingEntriesAnswer)
{
    KaleidonPlugin* plugin = LoadStandIn();
    ASSERT_NE(plugin, nullptr);
    KaleidonPlugin& p = *plugin;
// Makes the method pointer and the text from one token, so they cannot disagree. The text is more
// than a label: ExpectMissing chooses the expected answer by it.
#define KV_EXPECT_MISSING(name) ExpectMissing(p, &KaleidonPlugin::name, #name)
    KV_EXPECT_MISSING(KvNewKvProfilerRef);
    KV_EXPECT_MISSING(KvFreeKvProfilerRef);
    KV_EXPECT_MISSING(KvSetProfilerData);
    KV_EXPECT_MISSING(KvSetProfilerTrafo);
    KV_EXPECT_MISSING(KvSaveProfile);
    KV_EXPECT_MISSING(KvCalcProfile);
    KV_EXPECT_MISSING(KvSetProfilerOption);
    KV_EXPECT_MISSING(KvGetProfilerOption);
    KV_EXPECT_MISSING(KvSetOptionProfile);
    KV_EXPECT_MISSING(KvImportProfilerOptions);
    KV_EXPECT_MISSING(KvExportProfilerOptions);
    KV_EXPECT_MISSING(KvGetProfilerSeparation);
    KV_EXPECT_MISSING(KvLinkProfiles2Trafo);
    KV_EXPECT_MISSING(KvLinkProfiles);
    KV_EXPECT_MISSING(KvLinkProfilesEx);
    KV_EXPECT_MISSING(KvInitVectorDataSet);
    KV_EXPECT_MISSING(KvKaleidonSetOption);
    KV_EXPECT_MISSING(KvGetICCProfileTrafo);
    KV_EXPECT_MISSING(KvConcatICCProfiles);
    KV_EXPECT_MISSING(KvConcatICCProfileRefs);
    KV_EXPECT_MISSING(KvConcatICCProfilesEx);
    KV_EXPECT_MISSING(KvNewFileSpecRef);
    KV_EXPECT_MISSING(KvFreeFileSpecRef);
    KV_EXPECT_MISSING(KvName2FileSpec);
    KV_EXPECT_MISSING(KvFileSpec2Name);
    KV_EXPECT_MISSING(KvFileSpec2FullName);
    KV_EXPECT_MISSING(KvFSSpec2FileSpec);
    KV_EXPECT_MISSING(KvNewICCProfileRef);
    KV_EXPECT_MISSING(KvFreeICCProfileRef);
    KV_EXPECT_MISSING(KvReadProfile);
    KV_EXPECT_MISSING(KvWriteProfile);
    KV_EXPECT_MISSING(KvWriteProfileToMemory);
    KV_EXPECT_MISSING(KvReadProfileFromMemory);
    KV_EXPECT_MISSING(KvNewKvLinearizationRef);
    KV_EXPECT_MISSING(KvFreeKvLinearizationRef);
    KV_EXPECT_MISSING(KvCalcLinearization);
    KV_EXPECT_MISSING(KvCalcReferenceLinearization);
    KV_EXPECT_MISSING(KvCalcGrayBalance);
    KV_EXPECT_MISSING(KvAdjustGrayBalance);
    KV_EXPECT_MISSING(KvLimitSlope);
    KV_EXPECT_MISSING(KvNewKvLink8Ref);
    KV_EXPECT_MISSING(KvFreeKvLink8Ref);
    KV_EXPECT_MISSING(KvColorTrafo2Link8);
    KV_EXPECT_MISSING(KvLink8Match);
    KV_EXPECT_MISSING(KvLink8MatchPlanes);
    KV_EXPECT_MISSING(KvSaveLink8);
    KV_EXPECT_MISSING(KvLoadLink8);
    KV_EXPECT_MISSING(KvSaveLink8ToMemory);
    KV_EXPECT_MISSING(KvLoadLink8FromMemory);
    KV_EXPECT_MISSING(KvNewKvLink16Ref);
    KV_EXPECT_MISSING(KvFreeKvLink16Ref);
    KV_EXPECT_MISSING(KvColorTrafo2Link16);
    KV_EXPECT_MISSING(KvLink16Match);
    KV_EXPECT_MISSING(KvLink16MatchPlanes);
    KV_EXPECT_MISSING(KvSaveLink16);
    KV_EXPECT_MISSING(KvLoadLink16);
    KV_EXPECT_MISSING(KvSaveLink16ToMemory);
    KV_EXPECT_MISSING(KvLoadLink16FromMemory);
    KV_EXPECT_MISSING(KvNewKvMCLink8Ref);
    KV_EXPECT_MISSING(KvDLProfiles2MCLink8);
    KV_EXPECT_MISSING(KvDLTrafos2MCLink8);
    KV_EXPECT_MISSING(KvNewKvMCLink16Ref);
    KV_EXPECT_MISSING(KvDLProfiles2MCLink16);
    KV_EXPECT_MISSING(KvDLTrafos2MCLink16);
    KV_EXPECT_MISSING(KvNewMixProfilerRef);
    KV_EXPECT_MISSING(KvSetMixProfilerProfile);
    KV_EXPECT_MISSING(KvNewKvTrafoRef);
    KV_EXPECT_MISSING(KvNewCustomTrafoRef);
    KV_EXPECT_MISSING(KvFreeKvTrafoRef);
    KV_EXPECT_MISSING(KvConcatenateTrafos);
    // This and the next three are the names beginning with KvGetTrafo, which must answer 0 without
    // setting an error.
    KV_EXPECT_MISSING(KvGetTrafoSrcDim);
    KV_EXPECT_MISSING(KvGetTrafoDstDim);
    KV_EXPECT_MISSING(KvGetTrafoSrcType);
    KV_EXPECT_MISSING(KvGetTrafoDstType);
    KV_EXPECT_MISSING(KvDoTrafo);
    KV_EXPECT_MISSING(KvNewExceptionTrafoRef);
    KV_EXPECT_MISSING(KvSetTrafoOption);
    KV_EXPECT_MISSING(KvGetProfileOption);
    KV_EXPECT_MISSING(KvSetProfileOption);
    KV_EXPECT_MISSING(KvNewKvCorrectionRef);
    KV_EXPECT_MISSING(KvFreeKvCorrectionRef);
    KV_EXPECT_MISSING(KvCorrectionSetData);
    KV_EXPECT_MISSING(KvCorrectionGetDataInfo);
    KV_EXPECT_MISSING(KvCorrectionGetDataSample);
    KV_EXPECT_MISSING(KvCorrectionReadData);
    KV_EXPECT_MISSING(KvCorrectionWriteData);
    KV_EXPECT_MISSING(KvDoCorrection);
    KV_EXPECT_MISSING(KvNewMemory);
    KV_EXPECT_MISSING(KvFreeMemory);
    KV_EXPECT_MISSING(KvCorrectionWriteToMemory);
    KV_EXPECT_MISSING(KvCorrectionGetCxFReading);
    KV_EXPECT_MISSING(KvCheckProfile);
#undef KV_EXPECT_MISSING
    // p refers to the same object, so neither may be used after this.
    plugin->Delete();
    KvSetLastError(KvError());
}

} // namespace file_KaleidonPluginTest
