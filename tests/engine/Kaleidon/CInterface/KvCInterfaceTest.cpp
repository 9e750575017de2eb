// The exported C interface as a caller sees it: result codes, data sets and progress,
// file names, profiles, transforms and the profiler functions.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <lcms2.h>
#include <md5.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvSystem/KvMonitorMgr.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "helpers/LiveHandle.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "support/TestPaths.h"

namespace file_KvCInterfaceTest
{

using namespace quilltest;

namespace
{

// A file handle for the scope.
class FileHandle
{
public:
    explicit FileHandle(const std::string& path) : fSpec(KvNewFileSpecRef())
    {
        KvName2FileSpec(fSpec, path.c_str());
    }
    ~FileHandle() { KvFreeFileSpecRef(fSpec); }
    operator KvFileSpec*() const { return fSpec; }

private:
    KvFileSpec* fSpec;
};

std::string LastErrorString()
{
    char buf[KV_PROFILER_OPTION_BUFFER];
    EXPECT_EQ(KvGetProfilerOption(nullptr, "LastErrorString", buf), 0);
    return buf;
}

// A calculator whose printer slot reports progress in four steps before it builds
// the fixture profile, or fails with a foreign exception. It holds a printer's data, so
// the calculation reaches that slot.
class ProgressProfiler : public FixtureProfiler
{
public:
    ProgressProfiler() { SetPrinterData(*this); }
    void CalcPrtrProfile(KvProgress* progress) override
    {
        if (foreign == 1) throw std::runtime_error("not an engine error");
        if (foreign == 2) throw std::bad_alloc();
        if (unnamed)
        {
            // An index check raises its error without a message.
            const KvArray<int> none;
            (void)none[0];
        }
        for (double f : {0.0, 0.25, 0.5, 0.999, 1.0})
            progress->DoProgress(f);
        FixtureProfiler::CalcPrtrProfile(progress);
    }
    int foreign = 0;
    bool unnamed = false;

private:
    // Handed to the C interface as a profiler handle.
    LiveHandle fLive{this, KvHandleKind::kProfiler};
};

struct ProgressLog
{
    unsigned long answer = 0;
    std::vector<long> done;
    std::vector<long> totals;
};

unsigned long LogProgress(long done, long total, void* user)
{
    ProgressLog& log = *static_cast<ProgressLog*>(user);
    log.done.push_back(done);
    log.totals.push_back(total);
    return log.answer;
}

// A CMYK printer profile: L* falls with the inks, a* and b* follow cyan and yellow.
KvICCProfile CMYKPrinter()
{
    KvICCProfile p;
    p.Header().version = KvICCProfileBasic::kVersion2;
    p.Header().deviceClass = 'prtr';
    p.Header().colorSpace = 'CMYK';
    p.Header().pcs = 'Lab ';
    const Map toLab = [](const KvVector& x)
    {
        return KvVector(3, 0, 1.0 - 0.2 * (x[0] + x[1] + x[2]) - 0.35 * x[3], 0.5 - 0.3 * x[0],
                        0.5 + 0.3 * x[2]);
    };
    const Map toCMYK = [](const KvVector& x)
    { return KvVector(4, 0, Clamp01(0.5 - x[1]), 0.0, Clamp01(x[2] - 0.5), Clamp01(1.0 - x[0])); };
    for (int k = 0; k < 3; ++k)
    {
        p.AddTag(NewTable('A2B0' + k, 'CMYK', 'Lab ', 5, toLab), true);
        p.AddTag(NewTable('B2A0' + k, 'Lab ', 'CMYK', 9, toCMYK), true);
    }
    return p;
}

// One display whose installations are recorded, installed for the scope.
class OneDisplay : public KvMonitorMgr::Platform
{
public:
    OneDisplay() : fOld(KvMonitorMgr::SetPlatform(this)) {}
    ~OneDisplay() override { KvMonitorMgr::SetPlatform(fOld); }
    bool GetActiveDisplays(unsigned long* ids, int, int& count) override
    {
        ids[0] = 5;
        count = 1;
        return true;
    }
    void GetBounds(unsigned long, double& x, double& y, double& w, double& h) override
    {
        x = y = 0;
        w = h = 100;
    }
    KvString GetName(unsigned long) override { return "Panel"; }
    bool GetProfilePath(unsigned long, KvString&) override { return false; }
    bool SetProfilePath(unsigned long, const KvString& path) override
    {
        installed.push_back(Str(path));
        return true;
    }
    std::vector<std::string> installed;

private:
    KvMonitorMgr::Platform* fOld;
};

} // namespace

// The program binds these 21 functions by name from the loaded library.
TEST(KvCInterfaceFrame, ExportedNames)
{
    for (const char* name :
         {"KvNewFileSpecRef", "KvFreeFileSpecRef", "KvName2FileSpec", "KvFileSpec2FullName",
          "KvNewKvProfilerRef", "KvFreeKvProfilerRef", "KvSaveProfile", "KvSetProfilerOption",
          "KvGetProfilerOption", "KvInitVectorDataSet", "KvSetProfilerData", "KvDoTrafo",
          "KvGetProfilerSeparation", "KvGetICCProfileTrafo", "KvNewKvTrafoRef", "KvFreeKvTrafoRef",
          "KvGetTrafoSrcType", "KvGetTrafoDstType", "KvNewICCProfileRef", "KvFreeICCProfileRef",
          "KvReadProfile"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

// --- engine information and settings -----------------------------------------------------

TEST(KvCInterfaceFrame, InfoAndSettings)
{
    char buf[64];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(KvKaleidonGetInfo("Version", buf, 30), 0);
    EXPECT_EQ(std::strlen(buf), 29u);
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(KvKaleidonGetInfo("Version", buf, 29), 6);
    EXPECT_EQ(buf[0], '#');

    const KvError saved = KvGetLastError();
    const int mode = KvSpectralConversion::GetDensityMode();
    KvSetLastError(KvError());
    // The density mode is the first name the value begins with, case exact.
    EXPECT_EQ(KvKaleidonSetOption("DensityMode", "Status-T with more words"), 0);
    EXPECT_EQ(KvSpectralConversion::GetDensityMode(), 3);
    EXPECT_EQ(KvKaleidonSetOption("DensityMode", "Maximum-Density"), 0);
    EXPECT_EQ(KvSpectralConversion::GetDensityMode(), 5);
    EXPECT_EQ(KvKaleidonSetOption("DensityMode", "status-t"), 3);
    EXPECT_EQ(KvSpectralConversion::GetDensityMode(), 5);
    // A refused density mode says which names it takes.
    EXPECT_NE(std::string(KvGetLastError().what())
                  .find("DensityMode: \"status-t\" begins with none of the density modes "
                        "\"Status-A\""),
              std::string::npos)
        << KvGetLastError().what();
    // A key that is no setting (keys are exact) is refused with words naming it: the
    // error left behind used to be "No Error" or an earlier call's.
    for (const char* key : {"oogcolor", "DensityModee", ""})
    {
        KvSetLastError(KvError());
        EXPECT_EQ(KvKaleidonSetOption(key, "Lab 50 0 0"), 3) << key;
        EXPECT_NE(std::string(KvGetLastError().what())
                      .find("KvKaleidonSetOption: \"" + std::string(key) + "\" is no setting"),
                  std::string::npos)
            << KvGetLastError().what();
    }
    KvSetLastError(KvError());
    EXPECT_EQ(KvKaleidonSetOption("CustomRendering1ScaleLuminance", "0.7"), 0);
    EXPECT_EQ(KvGlobalData::GetInt("CustomIntent0/mode", -1, false), 1);
    EXPECT_EQ(Str(KvGlobalData::GetString("CustomIntent0/factor", "", false)), "0.7");
    EXPECT_EQ(KvKaleidonSetOption("CustomRendering1MergeAbsoluteRelative", "0.2"), 0);
    EXPECT_EQ(KvGlobalData::GetInt("CustomIntent0/mode", -1, false), 0);
    // Settings taken leave no error behind.
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);
    EXPECT_EQ(KvKaleidonGetInfo("Error", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "No Error");
    KvSpectralConversion::SetDensityMode(mode);
    KvGlobalData::SetString("CustomIntent0/mode", "");
    KvGlobalData::SetString("CustomIntent0/factor", "");
    KvSetLastError(saved);

    void* block = KvNewMemory(100);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 100);
    KvFreeMemory(block);
    KvFreeMemory(nullptr);
    // No block of a negative size, and the last error says so (it read "No Error").
    EXPECT_EQ(KvNewMemory(-5), nullptr);
    EXPECT_NE(std::string(KvGetLastError().what()).find("KvNewMemory: a size of -5 bytes is below 0"),
              std::string::npos)
        << KvGetLastError().what();
}

// A block no machine can give is null with its reason as the last error, naming the size
// asked: the error left behind used to be the previous call's. A creating call that fails
// on an allocation, or on anything else that is no engine error, records it too (its
// frame swallowed it), as the calls that answer a code do.
TEST(KvCInterfaceFrame, AnAllocationThatFailsSaysWhy)
{
    const KvError saved = KvGetLastError();
    for (const long size : {std::numeric_limits<long>::max(), 1L << 40})
    {
        KvSetLastError(KvError(3, "an earlier call's error", "test", 0));
        EXPECT_EQ(KvNewMemory(size), nullptr) << size;
        EXPECT_EQ(KvGetLastError().GetErr(), 4u) << size;
        EXPECT_NE(std::string(KvGetLastError().what())
                      .find("KvNewMemory: a block of " + std::to_string(size) + " bytes"),
                  std::string::npos)
            << KvGetLastError().what();
    }
    const struct
    {
        std::function<void*()> op;
        unsigned long code;
        const char* text;
    } failures[] = {
        {[]() -> void* { throw std::bad_alloc(); }, 4, "bad_alloc"},
        {[]() -> void* { throw std::runtime_error("no room for the table"); }, 2,
         "no room for the table"},
        {[]() -> void* { throw 5; }, 2, "unknown exception"},
    };
    for (const auto& f : failures)
    {
        KvSetLastError(KvError(3, "an earlier call's error", "test", 0));
        EXPECT_EQ(KvQuietFrame<void*>(nullptr, f.op), nullptr) << f.text;
        EXPECT_EQ(KvGetLastError().GetErr(), f.code) << f.text;
        EXPECT_NE(std::string(KvGetLastError().what()).find(f.text), std::string::npos)
            << KvGetLastError().what();
    }
    // A block that fits is still handed out, and leaves no error.
    KvSetLastError(KvError());
    void* block = KvNewMemory(1 << 20);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 1 << 20);
    KvFreeMemory(block);
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);
    KvSetLastError(saved);
}

// --- data sets and progress ---------------------------------------------------------------

TEST(KvCInterfaceData, SetsThroughTheProfiler)
{
    FixtureProfiler profiler;
    const LiveHandle live(&profiler, KvHandleKind::kProfiler);
    VectorSource wide{{std::vector<double>(37, 1.0)}};
    KvVectorDataSet set37;
    EXPECT_EQ(KvInitVectorDataSet(&set37, static_cast<long>(KvColorType::Dim2MultiColorSpace(37)),
                                  FillPatch, &wide),
              &set37);
    EXPECT_EQ(KvSetProfilerData(&profiler, 1, &set37, nullptr), 23);
    EXPECT_EQ(wide.calls, 0);

    // A callback failing at patch 5 of 10: six calls, 23.
    VectorSource failing;
    failing.patches.assign(10, {10, 20, 30, 40});
    failing.failAt = 5;
    KvVectorDataSet failSet = DataSet('CMYK', failing);
    EXPECT_EQ(KvSetProfilerData(&profiler, 10, &failSet, nullptr), 23);
    EXPECT_EQ(failing.calls, 6);

    // A colour type without channels (0 or a code of no type) is 10 before any patch
    // is read, instead of a silently empty set.
    for (const unsigned long type : {0ul, static_cast<unsigned long>('abcd')})
    {
        VectorSource any{{{1, 2, 3, 4}}};
        KvVectorDataSet typeless = DataSet(type, any);
        EXPECT_EQ(KvSetProfilerData(&profiler, 1, &typeless, nullptr), 10) << type;
        EXPECT_EQ(any.calls, 0);
    }

    // Device values without measured values: 0, and only the device values are held.
    VectorSource device{{{1, 2, 3, 4}, {5, 6, 7, 8}}};
    KvVectorDataSet dcs = DataSet('CMYK', device);
    EXPECT_EQ(KvSetProfilerData(&profiler, 2, &dcs, nullptr), 0);
    EXPECT_EQ(profiler.mDCSData.Width(), 2);
    EXPECT_EQ(profiler.mDCSData(3, 1), 8.0);
    EXPECT_EQ(profiler.mPCSData.Width(), 0);
    // A failing measured set keeps the device values of the same call.
    VectorSource measured{{{50, 0, 0}, {60, 0, 0}}};
    measured.failAt = 1;
    KvVectorDataSet pcs = DataSet('Lab ', measured);
    device.calls = 0;
    EXPECT_EQ(KvSetProfilerData(&profiler, 2, &dcs, &pcs), 23);
    EXPECT_EQ(device.calls, 2);
    EXPECT_EQ(profiler.mDCSData.Width(), 2);
    EXPECT_EQ(KvSetProfilerData(nullptr, 2, &dcs, &pcs), 3);
}

// A display's measurements are its light in cd/m2: one at 150 is kept (the surface colours'
// lightness margin, Y 128.156, used to refuse it) and its profile states 150. One beyond any
// display (a green of Y 10753.5 against 10000) is refused naming the value and the limit,
// and leaves both sets as they were: it used to keep the new RGB values beside the old measurements,
// and the save then answered 7 "matrix column out of range". A display profile without
// measurements names what it misses, and the refusal that left it without them.
TEST(KvCInterfaceData, ARefusedChartLeavesBothSetsAndTheDisplayNamesItsMissingData)
{
    const auto chart = [](int patches, double luminance, VectorSource& rgb, VectorSource& xyz)
    {
        for (int i = 0; i < patches; ++i)
        {
            std::vector<double> v(3);
            for (int k = 0; k < 3; ++k)
                v[static_cast<size_t>(k)] = i < 8 ? ((i >> k) & 1) * 255.0 : (i - 7) * 255.0 / (patches - 7);
            double lin[3];
            for (int k = 0; k < 3; ++k)
                lin[k] = std::pow(v[static_cast<size_t>(k)] / 255.0, 2.2);
            rgb.patches.push_back(v);
            xyz.patches.push_back({luminance * (0.4361 * lin[0] + 0.3851 * lin[1] + 0.1431 * lin[2]),
                                   luminance * (0.2225 * lin[0] + 0.7169 * lin[1] + 0.0606 * lin[2]),
                                   luminance * (0.0139 * lin[0] + 0.0971 * lin[1] + 0.7139 * lin[2])});
        }
    };
    const auto message = []
    {
        const KvError last = KvGetLastError();
        return std::string(last.GetMessage() != nullptr ? last.GetMessage() : "");
    };
    const auto luminance = [](void* profiler)
    {
        void* profile = KvNewICCProfileRef();
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 0);
        auto* tag = dynamic_cast<KvICCXYZTag*>(static_cast<KvICCProfile*>(profile)->GetTag('lumi', false));
        const double y = tag != nullptr ? tag->GetColor()[1] : -1.0;
        KvFreeICCProfileRef(profile);
        return y;
    };
    icctest::TempDir dir;
    FileHandle file(dir.File("display.icc"));
    void* profiler = KvNewKvProfilerRef();
    ASSERT_EQ(KvSetProfilerOption(profiler, "ProfileType", "Monitor"), 0);
    ASSERT_EQ(KvSetProfilerOption(profiler, "MntrMode", "Profile"), 0);

    VectorSource bright, brightXYZ, glaring, glaringXYZ;
    chart(12, 150.0, bright, brightXYZ);
    chart(16, 15000.0, glaring, glaringXYZ);
    KvVectorDataSet brightSet = DataSet('RGB ', bright), brightMeasured = DataSet('XYZ ', brightXYZ);
    KvVectorDataSet glaringSet = DataSet('RGB ', glaring), glaringMeasured = DataSet('XYZ ', glaringXYZ);
    ASSERT_EQ(KvSetProfilerData(profiler, 12, &brightSet, &brightMeasured), 0) << message();
    EXPECT_NEAR(luminance(profiler), 150.0, 0.5);
    EXPECT_EQ(KvSetProfilerData(profiler, 16, &glaringSet, &glaringMeasured), 10);
    EXPECT_NE(message().find("XYZ_Y: 10753.5 is not within 0 to 10000"), std::string::npos)
        << message();
    EXPECT_EQ(KvSaveProfile(profiler, file, nullptr, nullptr), 0) << message();
    EXPECT_NEAR(luminance(profiler), 150.0, 0.5);

    ASSERT_EQ(KvSetProfilerData(profiler, 0, &brightSet, &brightMeasured), 0);
    EXPECT_EQ(KvSaveProfile(profiler, file, nullptr, nullptr), 3);
    const std::string missing = "fits a display profile to pairs of the display's RGB values "
                                "and the light measured of them; the device set holds 0 patches, "
                                "the measured set 0";
    EXPECT_NE(message().find("\"MntrMode\" \"Profile\" " + missing), std::string::npos)
        << message();
    EXPECT_EQ(message().find("refused"), std::string::npos) << message();
    // A first set refused: the save names the refusal beside the missing data.
    void* fresh = KvNewKvProfilerRef();
    ASSERT_EQ(KvSetProfilerOption(fresh, "ProfileType", "Monitor"), 0);
    EXPECT_EQ(KvSetProfilerData(fresh, 16, &glaringSet, &glaringMeasured), 10);
    EXPECT_EQ(KvSaveProfile(fresh, file, nullptr, nullptr), 3);
    EXPECT_NE(message().find(missing + " (the data last handed over were refused and not kept: "
                                       "profiler data: measured set: patch 3, field XYZ_Y: 10753.5 "
                                       "is not within 0 to 10000"),
              std::string::npos)
        << message();
    KvFreeKvProfilerRef(fresh);
    KvFreeKvProfilerRef(profiler);
}

// The kind of profile may be named before or after the data. A display of 160 cd/m2 handed
// over first was held to a surface colour's range (Y 128.156) and refused, its yellow
// (patch 4) at Y 150.3; named after the options, the same data were profiled. Now both
// orders make the same profile of the luminance asked for, and the same light taken for a
// printer's chart is refused when the profile is calculated, naming set, patch and field.
TEST(KvCInterfaceData, TheKindMayBeNamedBeforeOrAfterTheData)
{
    // Eight corners of the cube and four greys, gamma 2.2, the white at 160 cd/m2.
    VectorSource rgb, xyz, cmyk;
    for (int i = 0; i < 12; ++i)
    {
        std::vector<double> v(3);
        for (int k = 0; k < 3; ++k)
            v[static_cast<size_t>(k)] = i < 8 ? ((i >> k) & 1) * 255.0 : (i - 7) * 255.0 / 5.0;
        double lin[3];
        for (int k = 0; k < 3; ++k)
            lin[k] = std::pow(v[static_cast<size_t>(k)] / 255.0, 2.2);
        rgb.patches.push_back(v);
        xyz.patches.push_back({160.0 * (0.4361 * lin[0] + 0.3851 * lin[1] + 0.1431 * lin[2]),
                               160.0 * (0.2225 * lin[0] + 0.7169 * lin[1] + 0.0606 * lin[2]),
                               160.0 * (0.0139 * lin[0] + 0.0971 * lin[1] + 0.7139 * lin[2])});
        cmyk.patches.push_back(
            {100.0 - v[0] / 2.55, 100.0 - v[1] / 2.55, 100.0 - v[2] / 2.55, 0.0});
    }
    const auto message = []
    {
        const KvError last = KvGetLastError();
        return std::string(last.GetMessage() != nullptr ? last.GetMessage() : "");
    };
    const auto setOptions = [](void* profiler, const char* kind)
    {
        EXPECT_EQ(KvSetProfilerOption(profiler, "ProfileType", kind), 0);
        if (std::string(kind) != "Monitor") return;
        EXPECT_EQ(KvSetProfilerOption(profiler, "MntrWhite", "5500"), 0);
        EXPECT_EQ(KvSetProfilerOption(profiler, "MntrLuminance", "120"), 0);
    };
    KvVectorDataSet display = DataSet('RGB ', rgb), printer = DataSet('CMYK', cmyk),
                    light = DataSet('XYZ ', xyz);
    double stated[2] = {-1.0, -1.0};
    std::string refusal[2];
    for (const bool dataFirst : {true, false})
    {
        SCOPED_TRACE(dataFirst ? "data first" : "options first");
        void* profiler = KvNewKvProfilerRef();
        if (!dataFirst) setOptions(profiler, "Monitor");
        EXPECT_EQ(KvSetProfilerData(profiler, 12, &display, &light), 0) << message();
        if (dataFirst) setOptions(profiler, "Monitor");
        void* profile = KvNewICCProfileRef();
        EXPECT_EQ(KvCalcProfile(profiler, profile, nullptr, nullptr), 0) << message();
        auto* tag =
            dynamic_cast<KvICCXYZTag*>(static_cast<KvICCProfile*>(profile)->GetTag('lumi', false));
        stated[dataFirst] = tag != nullptr ? tag->GetColor()[1] : -1.0;
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(profiler);

        // The same light as a printer's measurements: kept when handed over, refused when
        // the printer profile is calculated.
        void* print = KvNewKvProfilerRef();
        if (!dataFirst) setOptions(print, "Printer");
        EXPECT_EQ(KvSetProfilerData(print, 12, &printer, &light), 0) << message();
        if (dataFirst) setOptions(print, "Printer");
        void* refused = KvNewICCProfileRef();
        EXPECT_EQ(KvCalcProfile(print, refused, nullptr, nullptr), 10);
        refusal[dataFirst] = message();
        EXPECT_NE(refusal[dataFirst].find("profiler data: measured set: patch 4, field XYZ_Y: "
                                          "150.304 is not within 0 to 128.156 of 'XYZ'"),
                  std::string::npos)
            << refusal[dataFirst];
        KvFreeICCProfileRef(refused);
        KvFreeKvProfilerRef(print);
    }
    EXPECT_NEAR(stated[1], 120.0, 0.1);
    EXPECT_EQ(stated[1], stated[0]);
    EXPECT_EQ(refusal[1], refusal[0]);
}

TEST(KvCInterfaceData, ProgressCancelsAndFailuresBecomeCodes)
{
    icctest::TempDir dir;
    FileHandle file(dir.File("progress.icc"));
    const KvError saved = KvGetLastError();

    // Every report: done = fraction x 1000 truncated, total 1000.
    {
        ProgressProfiler profiler;
        ProgressLog log;
        EXPECT_EQ(KvSaveProfile(&profiler, file, LogProgress, &log), 0);
        // The builder's reports, framed by the calculation's own steps: before the builder,
        // and after it, the manipulations, the declared promises and the info tag; the
        // checks of the declared promises report once more as they walk the table's nodes.
        EXPECT_EQ(log.done,
                  (std::vector<long>{0, 0, 250, 500, 999, 1000, 1000, 1000, 1000, 1000, 1000}));
        for (long total : log.totals)
            EXPECT_EQ(total, 1000);
        EXPECT_TRUE(icctest::FileExists(dir.File("progress.icc")));
        // No callback: nothing is called and nothing stops.
        EXPECT_EQ(KvSaveProfile(&profiler, file, nullptr, nullptr), 0);
    }

    // 56 on the first call: the save stops, "Cancel" is the failed save's name, the
    // engine's last error is not touched.
    KvSetLastError(KvError(9, "marker", "test", 1, KvError::kNoTrace));
    {
        ProgressProfiler profiler;
        ProgressLog log;
        log.answer = 56;
        EXPECT_EQ(KvSaveProfile(&profiler, file, LogProgress, &log), 56);
        EXPECT_EQ(log.done.size(), 1u);
        EXPECT_EQ(profiler.builds, 0);
        EXPECT_EQ(LastErrorString(), "Cancel");
        EXPECT_EQ(KvGetLastError().GetErr(), 9u);
    }
    // Any other answer is the result and becomes the last error.
    {
        ProgressProfiler profiler;
        ProgressLog log;
        log.answer = 7;
        EXPECT_EQ(KvSaveProfile(&profiler, file, LogProgress, &log), 7);
        EXPECT_EQ(KvGetLastError().GetErr(), 7u);
        EXPECT_EQ(LastErrorString(), "IndexError");
    }
    // A missing profiler or file: 3, the failed save's name stays.
    {
        ProgressProfiler profiler;
        EXPECT_EQ(KvSaveProfile(&profiler, nullptr, nullptr, nullptr), 3);
        EXPECT_EQ(KvSaveProfile(nullptr, file, nullptr, nullptr), 3);
        EXPECT_EQ(LastErrorString(), "IndexError");
    }
    // Failures that are not engine errors never cross the interface.
    for (int foreign : {1, 2})
    {
        ProgressProfiler profiler;
        profiler.foreign = foreign;
        const long expected = foreign == 1 ? 2 : 4;
        EXPECT_EQ(KvSaveProfile(&profiler, file, nullptr, nullptr), expected);
        EXPECT_EQ(LastErrorString(), foreign == 1 ? "UnexpectedErr" : "MemFullErr");
        if (foreign == 1)
        {
            EXPECT_STREQ(KvGetLastError().GetMessage(), "not an engine error");
        }
        void* handle = KvNewICCProfileRef();
        EXPECT_EQ(KvCalcProfile(&profiler, handle, nullptr, nullptr), expected);
        KvFreeICCProfileRef(handle);
    }
    // The engine's own errors reach the caller as their codes: a preview without a
    // source profile is 3.
    void* plain = KvNewKvProfilerRef();
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(KvSetProfilerOption(plain, "ProfileType", "PreviewProfile"), 0);
    EXPECT_EQ(KvSaveProfile(plain, file, nullptr, nullptr), 3);
    EXPECT_EQ(LastErrorString(), "ArgErr");
    char out[KV_PROFILER_OPTION_BUFFER];
    // The best-match report never fails: its failure is its text.
    EXPECT_EQ(KvGetProfilerOption(plain, "CalcBestMatch", out), 0);
    EXPECT_STREQ(out, "Error = IndexError");
    KvFreeKvProfilerRef(plain);
    KvFreeKvProfilerRef(nullptr);
    KvSetLastError(saved);
}

// An error raised without a message deep in a calculation (an index check) reaches the
// caller as its code, and the engine's last error names the call that failed, the error
// and where it was raised (it used to read "Error=7 (IndexError, 311)").
TEST(KvCInterfaceData, AnErrorWithoutAMessageNamesTheCall)
{
    icctest::TempDir dir;
    FileHandle file(dir.File("unnamed.icc"));
    const KvError saved = KvGetLastError();
    ProgressProfiler profiler;
    profiler.unnamed = true;
    EXPECT_EQ(KvSaveProfile(&profiler, file, nullptr, nullptr), 7);
    EXPECT_EQ(LastErrorString(), "IndexError");
    EXPECT_EQ(KvGetLastError().GetErr(), 7u);
    EXPECT_NE(std::string(KvGetLastError().what())
                  .find("KvSaveProfile: IndexError without a message (KvArray.h, line "),
              std::string::npos)
        << KvGetLastError().what();
    void* handle = KvNewICCProfileRef();
    EXPECT_EQ(KvCalcProfile(&profiler, handle, nullptr, nullptr), 7);
    KvFreeICCProfileRef(handle);
    char text[1000] = "";
    EXPECT_EQ(KvKaleidonGetInfo("Error", text, sizeof text), 0);
    EXPECT_NE(std::string(text).find("KvCalcProfile: IndexError without a message"),
              std::string::npos)
        << text;
    // An error with a message keeps it.
    profiler.unnamed = false;
    void* preview = KvNewKvProfilerRef();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(KvSetProfilerOption(preview, "ProfileType", "PreviewProfile"), 0);
    EXPECT_EQ(KvSaveProfile(preview, file, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(KvGetLastError().what()).find("KvSaveProfile"), std::string::npos)
        << KvGetLastError().what();
    KvFreeKvProfilerRef(preview);
    KvSetLastError(saved);
}

// A save that fails with an engine error longer than the buffer given (its message names
// the long path, cut to its first 400 bytes): the failed save's name is still read back,
// whole.
TEST(KvCInterfaceData, LastErrorStringAfterALongErrorText)
{
    icctest::TempDir dir;
    const std::string path = dir.File("missing/" + std::string(1100, 'p') + ".icc");
    FileHandle file(path);
    FixtureProfiler profiler;
    SetPrinterData(profiler);
    const LiveHandle live(&profiler, KvHandleKind::kProfiler);
    const long code = KvSaveProfile(&profiler, file, nullptr, nullptr);
    ASSERT_NE(code, 0);
    char text[1024];
    // The engine's own text does not fit a 300-byte buffer ...
    ASSERT_EQ(KvKaleidonGetInfo("Error", text, 300), 6);
    // ... which does not hide the name of the failed save.
    EXPECT_EQ(LastErrorString(), KvGetErrName(static_cast<unsigned long>(code)));
    EXPECT_FALSE(LastErrorString().empty());
    // With a null out the answer is still 0: there is nothing to cut.
    EXPECT_EQ(KvGetProfilerOption(nullptr, "LastErrorString", nullptr), 0);
}

// Saves that fail on several threads at once: the name read back is always the whole
// name of one of the failures (the text is shared by the process, written and read
// under its lock).
TEST(KvCInterfaceData, LastErrorStringFromSeveralThreads)
{
    icctest::TempDir dir;
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                FileHandle file(dir.File("thread" + std::to_string(t) + ".icc"));
                for (int i = 0; i < 20; ++i)
                {
                    ProgressProfiler profiler;
                    ProgressLog log;
                    log.answer = (t + i) % 2 == 0 ? 56 : 7;
                    KvSaveProfile(&profiler, file, LogProgress, &log);
                    const std::string name = LastErrorString();
                    if (name != "Cancel" && name != "IndexError") ++wrong[t];
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// --- file names ------------------------------------------------------------------------------

TEST(KvCInterfaceFileSpec, PathsAndBuffers)
{
    KvFileSpec* fileSpec = KvNewFileSpecRef();
    ASSERT_NE(fileSpec, nullptr);
    char buf[32];

    // Mac Roman 0x9F is 'ü'; valid UTF-8 stays as it is.
    EXPECT_EQ(KvName2FileSpec(fileSpec, "/tmp/Gr\x9F"
                                    "n.icc"),
              fileSpec);
    KvFileSpec2Name(fileSpec, buf, sizeof(buf));
    EXPECT_STREQ(buf, "Gr\xC3\xBCn.icc");
    KvName2FileSpec(fileSpec, "/tmp/Gr\xC3\xBCn.icc");
    KvFileSpec2Name(fileSpec, buf, sizeof(buf));
    EXPECT_STREQ(buf, "Gr\xC3\xBCn.icc");

    // A doubled slash is folded; the name keeps its extension and the kind follows it.
    KvName2FileSpec(fileSpec, "a//b/x.icc");
    std::memset(buf, '#', sizeof(buf));
    KvFileSpec2FullName(fileSpec, buf, sizeof(buf));
    EXPECT_STREQ(buf, "a/b/x.icc");
    for (size_t i = std::strlen(buf); i < sizeof(buf); ++i)
        EXPECT_EQ(buf[i], 0) << i;
    KvFileSpec2Name(fileSpec, buf, sizeof(buf));
    EXPECT_STREQ(buf, "x.icc");
    EXPECT_EQ(fileSpec->GetType(), kFileTypeICC);

    // Too short a buffer: always terminated, never a cut path, and error 6 recorded.
    const KvError saved = KvGetLastError();
    std::memset(buf, '#', sizeof(buf));
    KvFileSpec2FullName(fileSpec, buf, 9);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[8], 0);
    EXPECT_EQ(buf[9], '#');
    EXPECT_EQ(KvGetLastError().GetErr(), 6u);
    KvFileSpec2FullName(fileSpec, buf, 10);
    EXPECT_STREQ(buf, "a/b/x.icc");
    KvSetLastError(saved);

    // A folder path has no name; a null fileSpec writes the empty text; a null buffer or
    // no room writes nothing.
    KvName2FileSpec(fileSpec, "/tmp/folder/");
    std::memset(buf, '#', sizeof(buf));
    KvFileSpec2Name(fileSpec, buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
    std::memset(buf, '#', sizeof(buf));
    KvFileSpec2FullName(nullptr, buf, 4);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[4], '#');
    KvFileSpec2FullName(fileSpec, nullptr, 10);
    std::memset(buf, '#', sizeof(buf));
    KvSetLastError(KvError());
    KvFileSpec2FullName(fileSpec, buf, 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);
    KvFileSpec2Name(fileSpec, buf, 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);
    KvSetLastError(saved);
    EXPECT_EQ(KvName2FileSpec(nullptr, "x"), nullptr);
    EXPECT_EQ(KvFSSpec2FileSpec(fileSpec, nullptr), fileSpec);

    // Long paths pass whole, with no fixed-size copy on the way.
    const std::string longPath = "/tmp/" + std::string(1500, 'p') + "/n.txt";
    KvName2FileSpec(fileSpec, longPath.c_str());
    std::vector<char> big(2000);
    KvFileSpec2FullName(fileSpec, big.data(), static_cast<long>(big.size()));
    EXPECT_EQ(std::string(big.data()), longPath);
    KvFreeFileSpecRef(fileSpec);
    KvFreeFileSpecRef(nullptr);
}

// --- ICC profiles ----------------------------------------------------------------------------

// A test that cannot run on the profile (a link test on a display profile, a transform
// or stored-chart test on named colours) judged nothing and reported "No problems
// found." with 0: refused with 3 saying why, in the report too.
TEST(KvCInterfaceProfile, ATestThatDoesNotApplyIsRefused)
{
    icctest::TempDir dir;
    KvICCProfile* gray = static_cast<KvICCProfile*>(KvNewICCProfileRef());
    FileHandle grayFile(TestData("icc/Gray.icc"));
    ASSERT_EQ(KvReadProfile(gray, grayFile), 0);
    KvICCProfileAuto* named = new KvICCProfileAuto();
    {
        KvMatrix device(4, 2, 'CMYK');
        device(0, 0) = 100.0;
        device(1, 1) = 100.0;
        KvColorChart chart;
        chart.SetMatrix(device, true);
        named->SetColors(chart);
    }
    void* namedHandle = KvNewICCProfileRef();
    *static_cast<KvICCProfile*>(namedHandle) = *named;
    delete named;
    const std::string reportPath = dir.File("report.txt");
    FileHandle report(reportPath);
    const struct
    {
        void* profile;
        const char* test;
        const char* why;
    } cases[] = {
        {gray, "DeviceLink-Integrity (DCS)", "no such link"},
        {namedHandle, "Precision (DCS-to-PCS)", "no transform to test"},
        {namedHandle, "Integrity (PCS)", "class 'nmcl'"},
        {gray, "Precision (DCS-to-PCS)", "compares the profile with the chart stored in it"},
    };
    for (const auto& c : cases)
    {
        unsigned long repaired = 77;
        const std::string options = std::string("Test = \"") + c.test + "\"";
        EXPECT_EQ(KvCheckProfile(c.profile, options.c_str(), &repaired, report), 3) << c.test;
        const std::string message = KvGetLastError().what();
        EXPECT_NE(message.find(std::string("Test \"") + c.test + "\" does not apply"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        const icctest::Bytes written = icctest::ReadAll(reportPath);
        EXPECT_NE(std::string(written.begin(), written.end()).find("does not apply"),
                  std::string::npos)
            << c.test;
        EXPECT_EQ(repaired, 0u);
    }
    // A test that runs on the profile still reports.
    EXPECT_EQ(KvCheckProfile(gray, "Test = \"Integrity (PCS)\"", nullptr, report), 0)
        << KvGetLastError().what();
    KvFreeICCProfileRef(namedHandle);
    KvFreeICCProfileRef(gray);
}

// A test that could not run on an unusable profile was listed in the report with nothing
// after its name: the reason it stopped for is written with it.
TEST(KvCInterfaceProfile, AFailedTestCarriesItsReasonInTheReport)
{
    icctest::TempDir dir;
    const icctest::Bytes original =
        icctest::ReadAll(TestData("icc/compatibleWithAdobeRGB1998.icc"));
    ASSERT_GT(original.size(), 132u);
    // The colorant columns: all zero, or red and green alike (no inverse).
    const struct
    {
        const char* name;
        bool zero;
    } cases[] = {{"zero colorant matrix", true}, {"singular colorant matrix", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        icctest::Bytes bytes = original;
        const uint32_t count = icctest::Get32(&bytes[128]);
        uint32_t green = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (icctest::Get32(&bytes[132 + 12 * i]) == 'gXYZ')
                green = icctest::Get32(&bytes[136 + 12 * i]);
        ASSERT_NE(green, 0u);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t sig = icctest::Get32(&bytes[132 + 12 * i]);
            const uint32_t at = icctest::Get32(&bytes[136 + 12 * i]) + 8;
            if (sig != 'rXYZ' && sig != 'gXYZ' && sig != 'bXYZ') continue;
            ASSERT_LE(at + 12, bytes.size());
            for (int k = 0; k < 12; ++k)
                if (c.zero)
                    bytes[at + k] = 0;
                else if (sig == 'rXYZ')
                    bytes[at + k] = bytes[green + 8 + k];
        }
        const std::string path = dir.File("broken.icc"), reportPath = dir.File("report.txt");
        icctest::WriteAll(path, bytes);
        void* profile = KvNewICCProfileRef();
        FileHandle file(path), report(reportPath);
        ASSERT_EQ(KvReadProfile(profile, file), 0) << LastErrorString();
        KvCheckProfile(profile, "Fix = 0", nullptr, report);
        const icctest::Bytes written = icctest::ReadAll(reportPath);
        const std::string text(written.begin(), written.end());
        EXPECT_EQ(text.find("No problems found"), std::string::npos) << text;
        // Every listed test carries words after its name.
        size_t lines = 0;
        for (size_t at = 0; at < text.size();)
        {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (line.empty()) continue;
            ++lines;
            EXPECT_TRUE(line.size() >= 2 && line.compare(line.size() - 2, 2, ": ") != 0) << line;
        }
        EXPECT_GT(lines, 0u);
        KvFreeICCProfileRef(profile);
    }
}

TEST(KvCInterfaceProfile, FilesAndMemory)
{
    icctest::TempDir dir;
    KvICCProfile* profile = static_cast<KvICCProfile*>(KvNewICCProfileRef());
    ASSERT_NE(profile, nullptr);
    *profile = RGBPrinter();
    ASSERT_EQ(profile->Header().version, static_cast<unsigned>(KvICCProfileBasic::kVersion2));

    // Flags 4 on a version 2 profile: version 4.2, the ICC's MD5 profile ID, and the
    // description naming the file.
    const std::string path = dir.File("out.icc");
    FileHandle out(path);
    EXPECT_EQ(KvWriteProfile(profile, out, 4), 0);
    icctest::Bytes bytes = icctest::ReadAll(path);
    ASSERT_GT(bytes.size(), 132u);
    EXPECT_EQ(icctest::Get32(&bytes[8]), 0x04200000u);
    icctest::Bytes masked = bytes;
    std::memset(&masked[44], 0, 4);
    std::memset(&masked[64], 0, 4);
    std::memset(&masked[84], 0, 16);
    unsigned char digest[16];
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, masked.data(), masked.size());
    MD5Final(digest, &md5);
    EXPECT_EQ(icctest::Bytes(bytes.begin() + 84, bytes.begin() + 100),
              icctest::Bytes(digest, digest + 16));
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    char text[64] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof(text));
    EXPECT_STREQ(text, "out.icc");
    cmsCloseProfile(h);

    // A ".txt" target gets the characterization text only, or nothing.
    const std::string txt = dir.File("chart.txt");
    FileHandle txtSpec(txt);
    EXPECT_EQ(KvWriteProfile(profile, txtSpec, 0), 0);
    EXPECT_EQ(ReadFile(txt), "");

    // Memory: a null buffer reports the size; one byte too few is 6 with the size.
    long size = 0;
    EXPECT_EQ(KvWriteProfileToMemory(profile, nullptr, 0, &size), 0);
    ASSERT_GT(size, 128);
    std::vector<unsigned char> mem(static_cast<size_t>(size) + 1, 0xEE);
    long reported = 0;
    EXPECT_EQ(KvWriteProfileToMemory(profile, mem.data(), size - 1, &reported), 6);
    EXPECT_EQ(reported, size);
    EXPECT_EQ(mem[0], 0xEE);
    EXPECT_EQ(KvWriteProfileToMemory(profile, mem.data(), size, &reported), 0);
    EXPECT_EQ(mem[static_cast<size_t>(size)], 0xEE);
    EXPECT_EQ(KvWriteProfileToMemory(profile, nullptr, 0, nullptr), 0);
    EXPECT_EQ(KvWriteProfileToMemory(nullptr, mem.data(), size, &reported), 3);

    // Read back from memory and from the file.
    void* copy = KvNewICCProfileRef();
    EXPECT_EQ(KvReadProfileFromMemory(copy, mem.data(), size), 0);
    EXPECT_EQ(static_cast<KvICCProfile*>(copy)->GetDCS(), static_cast<unsigned long>('RGB '));
    EXPECT_EQ(KvReadProfile(copy, out), 0);
    EXPECT_EQ(static_cast<KvICCProfile*>(copy)->Header().version, 0x04200000u);
    EXPECT_NE(KvReadProfileFromMemory(copy, mem.data(), 20), 0);
    EXPECT_EQ(KvReadProfileFromMemory(copy, nullptr, 20), 3);
    EXPECT_EQ(KvReadProfile(copy, nullptr), 3);
    EXPECT_EQ(KvReadProfile(nullptr, out), 3);
    FileHandle missing(dir.File("missing.icc"));
    EXPECT_NE(KvReadProfile(copy, missing), 0);
    // A file or buffer that is no profile (or none in full) leaves the profile read before
    // as it was: its header and its tags, so that it still writes a sound file.
    const int tags = static_cast<KvICCProfile*>(copy)->GetTagCount();
    ASSERT_GT(tags, 0);
    long before = 0;
    EXPECT_EQ(KvWriteProfileToMemory(copy, nullptr, 0, &before), 0);
    const std::string junkPath = dir.File("junk.icc");
    icctest::WriteAll(junkPath, icctest::Bytes(200, 'x'));
    FileHandle junk(junkPath);
    EXPECT_EQ(KvReadProfile(copy, junk), 19);
    std::vector<unsigned char> junkMem(200, 'x');
    EXPECT_EQ(KvReadProfileFromMemory(copy, junkMem.data(), 200), 19);
    // A header and a table of no tags was read with 0, and every later call said the handle
    // held no profile.
    icctest::Bytes bare(132, 0);
    bare[3] = 132;
    std::memcpy(&bare[36], "acsp", 4);
    const std::string barePath = dir.File("bare.icc");
    icctest::WriteAll(barePath, bare);
    FileHandle bareFile(barePath);
    EXPECT_EQ(KvReadProfile(copy, bareFile), 19);
    EXPECT_NE(std::string(KvGetLastError().what()).find("bare.icc: a tag table of no tags"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(KvReadProfileFromMemory(copy, bare.data(), 132), 19);
    EXPECT_NE(std::string(KvGetLastError().what())
                  .find("KvReadProfileFromMemory: a tag table of no tags"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(static_cast<KvICCProfile*>(copy)->GetTagCount(), tags);
    EXPECT_EQ(static_cast<KvICCProfile*>(copy)->Header().magic, 0x61637370u);
    EXPECT_EQ(static_cast<KvICCProfile*>(copy)->GetDCS(), static_cast<unsigned long>('RGB '));
    long again = 0;
    EXPECT_EQ(KvWriteProfileToMemory(copy, nullptr, 0, &again), 0);
    EXPECT_EQ(again, before);

    // A test name outside the suite (names are exact) or a "Fix" that is no clear switch
    // is refused naming it: nothing runs, no report is written.
    const std::string reportPath = dir.File("report.txt");
    FileHandle report(reportPath);
    unsigned long repaired = 77;
    for (const auto& [options, named] : std::vector<std::pair<const char*, const char*>>{
             {"Test = \"Bogus\"", "Test: \"Bogus\""},
             {"Test = \"standard\"", "Test: \"standard\""},
             {"Test = \"Standard\"\nFix = \"yes\"", "Fix: \"yes\""},
             {"Fix = \"2\"", "Fix: \"2\""},
             // A key given twice left its second row unread; "=" without blanks round it
             // was blamed as missing.
             {"Test = Standard\nTest = Banana", "the key \"Test\" is given twice"},
             {"Fix = 0\nTest = Standard\nFix = 1", "the key \"Fix\" is given twice"},
             {"Test=Banana",
              "KvCheckProfile: options: \"Test=Banana\": the key \"Test\" wants a blank"},
             {"Rendering=3", "the key \"Rendering\" wants a blank on each side"},
             {"Test Standard", "KvCheckProfile: options: the key \"Test\" is not followed by"},
             // A key it does not take was passed over and the default test run.
             {"Tets = \"Integrity (PCS)\"", "the key \"Tets\" is none it takes (\"Test\", "
                                            "\"Fix\", \"Rendering\")"},
             {"Test = Standard\nfix = 0", "the key \"fix\" is none it takes"},
             {"Test = Standard\nBlock =\n{\nFix = 0\n}\n", "the key \"Block\" is none"}})
    {
        EXPECT_EQ(KvCheckProfile(profile, options, &repaired, report), 3) << options;
        EXPECT_NE(std::string(KvGetLastError().what()).find(named), std::string::npos)
            << KvGetLastError().what();
    }
    EXPECT_EQ(repaired, 77u);
    EXPECT_FALSE(icctest::FileExists(reportPath));
    // A "Rendering" that is no intent the transforms know ran the tests and reported no
    // problem: refused with 3 naming it, nothing run and no report written.
    for (const char* options :
         {"Rendering = 99", "Rendering = -7", "Rendering = 2147483647", "Rendering = abc",
          "Test = \"Integrity (PCS)\"\nRendering = -7"})
    {
        EXPECT_EQ(KvCheckProfile(profile, options, &repaired, report), 3) << options;
        EXPECT_NE(std::string(KvGetLastError().what()).find("KvCheckProfile: Rendering"),
                  std::string::npos)
            << KvGetLastError().what();
    }
    EXPECT_EQ(repaired, 77u);
    EXPECT_FALSE(icctest::FileExists(reportPath));
    EXPECT_EQ(KvCheckProfile(profile, "Test = \"Integrity (PCS)\"\nRendering = 65", &repaired,
                             report),
              0);
    EXPECT_EQ(KvCheckProfile(profile, "Test = \"Integrity (PCS)\"", &repaired, report), 0);
    EXPECT_TRUE(icctest::FileExists(reportPath));
    EXPECT_EQ(repaired, 0u);
    for (const char* fix : {"Fix = TRUE", "Fix = 0", "Fix = \"false\""})
        EXPECT_EQ(KvCheckProfile(profile, fix, &repaired, report), 0) << fix;
    // Write flags beyond 0, 2 and 4 (both versions at once, bits that name nothing).
    const std::string written = dir.File("flags.icc");
    FileHandle flagged(written);
    for (int flags : {6, -1, 1, 8, 0x40000000})
    {
        EXPECT_EQ(KvWriteProfile(profile, flagged, flags), 3) << flags;
        EXPECT_NE(std::string(KvGetLastError().what()).find("KvWriteProfile: flags"),
                  std::string::npos)
            << KvGetLastError().what();
    }
    EXPECT_FALSE(icctest::FileExists(written));
    EXPECT_EQ(KvWriteProfile(profile, flagged, 4), 0);
    EXPECT_EQ(KvCheckProfile(nullptr, nullptr, nullptr, nullptr), 3);

    KvFreeICCProfileRef(copy);
    KvFreeICCProfileRef(profile);
    KvFreeICCProfileRef(nullptr);
}

// A handle that holds no profile (never read, or its read failed) is refused with 3 naming
// it: a write used to answer 0 with a bare "Display RGB" profile, the colorants came from
// the default header and a check passed.
TEST(KvCInterfaceProfile, AHandleHoldingNoProfileIsRefusedByName)
{
    icctest::TempDir dir;
    void* fresh = KvNewICCProfileRef();
    void* failed = KvNewICCProfileRef();
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(failed, nullptr);
    // A header that passes, then a tag count beyond any profile: 19, no tag read.
    unsigned char bad[132] = {};
    bad[3] = 132;
    std::memcpy(&bad[36], "acsp", 4);
    std::memset(&bad[128], 0xFF, 4);
    EXPECT_EQ(KvReadProfileFromMemory(failed, bad, sizeof(bad)), 19);
    const std::string icc = dir.File("none.icc");
    const std::string txt = dir.File("none.txt");
    FileHandle iccFile(icc);
    FileHandle txtFile(txt);
    char text[256] = {};
    long size = 0;
    unsigned long repaired = 0;
    for (void* handle : {fresh, failed})
    {
        const std::pair<const char*, std::function<long()>> calls[] = {
            {"KvWriteProfile", [&] { return KvWriteProfile(handle, iccFile, 0); }},
            {"KvWriteProfile", [&] { return KvWriteProfile(handle, txtFile, 0); }},
            {"KvWriteProfileToMemory",
             [&] { return KvWriteProfileToMemory(handle, nullptr, 0, &size); }},
            {"KvGetProfileOption",
             [&] { return KvGetProfileOption(handle, "ChannelInfo0", text, sizeof(text)); }},
            {"KvCheckProfile", [&] { return KvCheckProfile(handle, "Test = 1", &repaired, nullptr); }},
        };
        for (const auto& [who, call] : calls)
        {
            SCOPED_TRACE(who);
            EXPECT_EQ(call(), 3);
            EXPECT_NE(std::string(KvGetLastError().what())
                          .find(std::string(who) + ": the profile handle holds no profile"),
                      std::string::npos)
                << KvGetLastError().what();
        }
    }
    EXPECT_FALSE(icctest::FileExists(icc));
    EXPECT_FALSE(icctest::FileExists(txt));
    EXPECT_EQ(text[0], 0);
    KvFreeICCProfileRef(failed);
    KvFreeICCProfileRef(fresh);
}

TEST(KvCInterfaceProfile, ChannelOptions)
{
    KvICCProfile profile = CMYKPrinter();
    const LiveHandle live(&profile, KvHandleKind::kProfile);
    char buf[128];
    EXPECT_EQ(KvGetProfileOption(&profile, "ChannelInfo0", buf, sizeof(buf)), 0);
    // No colorant table: the channel's default name, the type's name, its primary.
    EXPECT_STREQ(buf, "CMYK_C,CMYK,100.0 0.0 0.0 0.0");
    EXPECT_EQ(KvGetProfileOption(&profile, "ChannelInfo1", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "CMYK_M,CMYK,0.0 100.0 0.0 0.0");
    // The output side of a printer profile has no colorants.
    EXPECT_EQ(KvGetProfileOption(&profile, "DstChannelInfo0", buf, sizeof(buf)), 3);
    EXPECT_EQ(KvGetProfileOption(&profile, "Channel0", buf, sizeof(buf)), 3);
    EXPECT_EQ(KvGetProfileOption(&profile, "", buf, sizeof(buf)), 0);
    EXPECT_EQ(KvGetProfileOption(nullptr, "ChannelInfo0", buf, sizeof(buf)), 3);
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(KvGetProfileOption(&profile, "ChannelInfo0", buf, 5), 6);
    EXPECT_EQ(buf[0], '#');
    // Without a colorant table (on either side) there is no entry to change: refused (3),
    // and the profile keeps its channels and gains no table. A colour that is none is 10.
    for (const char* value : {"Teal,Lab,50 -20 -30", "Teal", "Teal,,", "Teal;Lab;50 0 0;"})
    {
        SCOPED_TRACE(value);
        EXPECT_EQ(KvSetProfileOption(&profile, "ChannelInfo0", value), 3);
        EXPECT_EQ(KvSetProfileOption(&profile, "DstChannelInfo0", value), 3);
        EXPECT_EQ(KvGetProfileOption(&profile, "ChannelInfo0", buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "CMYK_C,CMYK,100.0 0.0 0.0 0.0");
        EXPECT_EQ(KvGetProfileOption(&profile, "DstChannelInfo0", buf, sizeof(buf)), 3);
        EXPECT_EQ(profile.GetTag('clrt', false), nullptr);
    }
    EXPECT_EQ(KvSetProfileOption(&profile, "ChannelInfo0", "Teal,Lab,1000 0 0"), 10);
    EXPECT_EQ(KvSetProfileOption(&profile, "Other", "x"), 3);
}

// Every refusal of the two channel-option calls leaves its message, naming the call and
// the key: a caller never reads "No Error" after an answer of 3 or 6. A colorant number
// beyond an int names no colorant (it was wrapped around onto colorant 0).
TEST(KvCInterfaceProfile, ChannelOptionRefusalsNameTheKey)
{
    KvICCProfile printer = CMYKPrinter();
    const LiveHandle livePrinter(&printer, KvHandleKind::kProfile);
    KvICCProfile inks = CMYKPrinter();
    KvColorantTableTag* table = new KvColorantTableTag('clrt');
    table->SetColorantCount(4);
    for (int i = 0; i < 4; ++i)
        table->SetColorantName(i, KvString::printf("Ink%d", i));
    inks.AddTag(table, true);
    const LiveHandle liveInks(&inks, KvHandleKind::kProfile);
    char buf[128];
    const struct
    {
        KvICCProfile* profile;
        const char* key;
        const char* value; // null: KvGetProfileOption
        long len;
        long result;
        const char* named;
    } cases[] = {
        {&printer, "Channel0", nullptr, 128, 3,
         "KvGetProfileOption: \"Channel0\" is no colorant key"},
        {&printer, "channelinfo0", nullptr, 128, 3, "KvGetProfileOption: \"channelinfo0\""},
        {&printer, "ChannelInfo7", nullptr, 128, 3,
         "KvGetProfileOption: ChannelInfo7: the profile has no such colorant on its data side"},
        {&printer, "DstChannelInfo0", nullptr, 128, 3,
         "DstChannelInfo0: the profile has no such colorant on its output side"},
        {&printer, "ChannelInfo4294967296", nullptr, 128, 3,
         "ChannelInfo4294967296: the profile has no such colorant"},
        // The key is read whole: a sign, a blank or trailing text names no colorant (each
        // used to change colorant 1, 2 or 3).
        {&inks, "ChannelInfo-1", nullptr, 128, 3, "\"ChannelInfo-1\" is no colorant key"},
        {&inks, "ChannelInfo1junk", "Teal,Lab,50 0 0", 0, 3,
         "KvSetProfileOption: \"ChannelInfo1junk\" is no colorant key"},
        {&inks, "ChannelInfo+2", "Teal", 0, 3, "\"ChannelInfo+2\" is no colorant key"},
        {&inks, "ChannelInfo 3", "Teal", 0, 3, "\"ChannelInfo 3\" is no colorant key"},
        {&inks, "DstChannelInfo", "Teal", 0, 3, "\"DstChannelInfo\" is no colorant key"},
        {&inks, "ChannelInfo0x", nullptr, 128, 3, "\"ChannelInfo0x\" is no colorant key"},
        {&printer, "ChannelInfo0", nullptr, 5, 6,
         "KvGetProfileOption: ChannelInfo0: the text of 29 bytes and its end does not fit into 5"},
        {&printer, "Other", "x", 0, 3, "KvSetProfileOption: \"Other\" is no colorant key"},
        // Without a colorant table a name has nowhere to go, and a channel past the
        // profile's is refused by the setter as by the getter; a length of 0 or less holds
        // no text.
        {&printer, "ChannelInfo1", "Cyan,XYZ ,20 30 0", 0, 3,
         "KvSetProfileOption: ChannelInfo1: the profile has no colorant table on its data side "
         "to store \"Cyan,XYZ ,20 30 0\" in"},
        {&printer, "ChannelInfo4", "X,Lab ,50 0 0", 0, 3,
         "KvSetProfileOption: ChannelInfo4: the profile has no such colorant on its data side"},
        {&printer, "ChannelInfo9", "", 0, 3,
         "KvSetProfileOption: ChannelInfo9: the profile has no such colorant on its data side"},
        {&printer, "ChannelInfo1", nullptr, 0, 6,
         "KvGetProfileOption: ChannelInfo1: the text of 29 bytes and its end does not fit into 0"},
        {&printer, "ChannelInfo1", nullptr, -1, 6, "does not fit into -1 bytes"},
        {&inks, "ChannelInfo4294967296", "Teal", 0, 3,
         "KvSetProfileOption: ChannelInfo4294967296: the profile has 4 colorants"},
        // A type or colour needs a name; a field past the colour would be dropped (on a
        // profile with a colorant table and on one without).
        {&inks, "ChannelInfo0", ",Lab,junk", 0, 3,
         "KvSetProfileOption: ChannelInfo0: \",Lab,junk\" gives a type or colour but no "
         "colorant name"},
        {&printer, "ChannelInfo0", " ,Lab,50 0 0", 0, 3, "ChannelInfo0: \" ,Lab,50 0 0\" gives"},
        {&inks, "DstChannelInfo1", ";;50 0 0", 0, 3, "DstChannelInfo1: \";;50 0 0\" gives"},
        {&inks, "ChannelInfo2", "Cyan,Lab,50 0 0,extra", 0, 3,
         "ChannelInfo2: \"Cyan,Lab,50 0 0,extra\" has a field past the name, type and colour"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        KvSetLastError(KvError());
        const long r = c.value == nullptr ? KvGetProfileOption(c.profile, c.key, buf, c.len)
                                          : KvSetProfileOption(c.profile, c.key, c.value);
        EXPECT_EQ(r, c.result);
        const std::string message = KvGetLastError().what();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
    }
    // The colorants are as they were.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(KvGetProfileOption(&inks, ("ChannelInfo" + std::to_string(i)).c_str(), buf,
                                     sizeof(buf)),
                  0);
        EXPECT_EQ(std::string(buf).rfind("Ink" + std::to_string(i) + ",", 0), 0u) << buf;
    }
}

// A colorant name fills at most 31 bytes of the table's 32 and ends with its zero: a
// longer one is cut and the caller warned (76). A 40-character name used to fill all 32
// bytes with no zero, answering 0 without a word.
TEST(KvCInterfaceProfile, ALongColorantNameIsCutBeforeItsZero)
{
    KvICCProfile profile = CMYKPrinter();
    KvColorantTableTag* table = new KvColorantTableTag('clrt');
    table->SetColorantCount(4);
    profile.AddTag(table, true);
    const LiveHandle live(&profile, KvHandleKind::kProfile);
    for (const size_t length : {size_t{31}, size_t{32}, size_t{40}})
    {
        SCOPED_TRACE(length);
        KvSetLastError(KvError());
        const std::string name(length, 'N');
        EXPECT_EQ(KvSetProfileOption(&profile, "ChannelInfo1", (name + ",Lab,50 0 0").c_str()), 0);
        KvICCTag* tag = profile.GetTag('clrt', false);
        ASSERT_NE(tag, nullptr);
        // The count, then 38 bytes a colorant: 32 of name, 6 of its value.
        unsigned long size = 0;
        const unsigned char* data = tag->GetData(size, tag->GetDataOrder());
        ASSERT_GE(size, 4u + 2 * 38);
        const unsigned char* entry = data + 4 + 38;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), 31), std::string(31, 'N'));
        EXPECT_EQ(entry[31], 0);
        const std::string message = KvGetLastError().what();
        if (length > 31)
            EXPECT_NE(message.find("ChannelInfo1: the colorant name of " + std::to_string(length) +
                                   " bytes is cut to 31"),
                      std::string::npos)
                << message;
        else
            EXPECT_EQ(message.find("is cut"), std::string::npos) << message;
    }
}

// A colorant's colour set through "ChannelInfo<n>" is a measurement of the solid: it
// passes the data gate by its type and role (a measured type, finite, L* within 0 to 100
// and the brighteners' margin, no negative XYZ) before anything of the entry changes.
TEST(KvDataGate, ColorantColoursSetAsOptionsPassTheGate)
{
    KvICCProfile profile = CMYKPrinter();
    KvColorantTableTag* table = new KvColorantTableTag('clrt');
    table->SetColorantCount(4);
    for (int i = 0; i < 4; ++i)
        table->SetColorantName(i, KvString::printf("Ink%d", i));
    profile.AddTag(table, true);
    const LiveHandle live(&profile, KvHandleKind::kProfile);
    ASSERT_EQ(KvSetProfileOption(&profile, "ChannelInfo0", "Cyan,Lab,55 -37 -50"), 0);
    char kept[128];
    ASSERT_EQ(KvGetProfileOption(&profile, "ChannelInfo0", kept, sizeof(kept)), 0);
    std::string emission = "Cyan,emis,", transmission = "Cyan,tran,";
    for (int i = 0; i < 36; ++i)
    {
        emission += "0.5 ";
        transmission += "0.5 ";
    }
    const struct
    {
        const char* key;
        const char* value;
        long result;
        const char* named;
    } cases[] = {
        {"ChannelInfo0", "Cyan,Lab,1000 0 0", 10, "KvSetProfileOption: ChannelInfo0"},
        {"ChannelInfo0", "Cyan,Lab,-50 300 1e400", 10, "KvSetProfileOption: ChannelInfo0"},
        // One number text per channel and nothing else: a doubled sign, words among or
        // after the values, and "nan" are no colour.
        {"ChannelInfo0", "Cyan,Lab,--5 0 0", 3, "ChannelInfo0: \"--5 0 0\" is no colour of"},
        {"ChannelInfo0", "Cyan,Lab,60 20 -30 junk 99", 3, "\"60 20 -30 junk 99\" is no colour"},
        {"ChannelInfo0", "Cyan,Lab,60 x20 -30", 3, "\"60 x20 -30\" is no colour"},
        {"ChannelInfo0", "Cyan,Lab,-50 300 nan", 3, "\"-50 300 nan\" is no colour"},
        {"ChannelInfo0", "Cyan,CMYK,50 50 50 50", 10, "KvSetProfileOption: ChannelInfo0"},
        {"ChannelInfo0", "Cyan,XYZ,-5 -5 -5", 10, "KvSetProfileOption: ChannelInfo0"},
        {"ChannelInfo0", "Cyan,Lab,50 0", 3, "ChannelInfo0: \"50 0\" is no colour of the type"},
        {"ChannelInfo4", "Teal,Lab,50 0 0", 3, "ChannelInfo4: the profile has 4 colorants"},
        // An ink's colour is a print's: densities, a light and a film's transmission give
        // none (each was stored as a made-up Lab).
        {"ChannelInfo0", "Cyan,DENS,1.2 0.2 0.1 0.05", 10,
         "ChannelInfo0: typed 'CMYK-Density', densities, which give no colour"},
        {"ChannelInfo0", emission.c_str(), 10, "typed 'Emission', an emission spectrum"},
        {"ChannelInfo0", transmission.c_str(), 10, "typed 'Transmission', a transmission"},
        // A printer has no output colorant table: nothing to store the entry in.
        {"DstChannelInfo0", "Teal,Lab,50 0 0", 3,
         "DstChannelInfo0: the profile has no colorant table on its output side"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(KvSetProfileOption(&profile, c.key, c.value), c.result) << c.value;
        const std::string message = KvGetLastError().what();
        if (*c.named != 0)
            EXPECT_NE(message.find(c.named), std::string::npos) << c.value << ": " << message;
        // Neither the name nor the colour of the entry changed.
        char now[128];
        ASSERT_EQ(KvGetProfileOption(&profile, "ChannelInfo0", now, sizeof(now)), 0);
        EXPECT_STREQ(now, kept) << c.value;
    }
}

// A monitor profile's "MntrID" installs it only when this caller set it on the
// profiler that made the profile; the same value read from a file does nothing.
TEST(KvCInterfaceProfile, MonitorInstallOnlyForTheCaller)
{
    icctest::TempDir dir;
    OneDisplay display;
    FixtureProfiler profiler;
    const LiveHandle live(&profiler, KvHandleKind::kProfiler);
    EXPECT_EQ(KvSetProfilerOption(&profiler, "ProfileType", "Monitor"), 0);
    EXPECT_EQ(KvSetProfilerOption(&profiler, "MntrID", "0"), 0);
    SetDisplayData(profiler);
    void* made = KvNewICCProfileRef();
    ASSERT_EQ(KvCalcProfile(&profiler, made, nullptr, nullptr), 0);
    ASSERT_EQ(static_cast<KvICCProfile*>(made)->GetDeviceClass(),
              static_cast<unsigned long>('mntr'));
    ASSERT_EQ(Str(KvGetProfileInfoDB(*static_cast<KvICCProfile*>(made), nullptr)
                      .GetString("MntrID", "")),
              "0");

    // The same profile from a file: its "MntrID" is outside data.
    const std::string path = dir.File("display.icc");
    FileHandle file(path);
    void* read = KvNewICCProfileRef();
    EXPECT_EQ(KvWriteProfile(made, file, 0), 0);
    ASSERT_EQ(display.installed.size(), 1u);
    EXPECT_EQ(display.installed[0], path);
    EXPECT_EQ(KvReadProfile(read, file), 0);
    EXPECT_EQ(KvWriteProfile(read, file, 0), 0);
    EXPECT_EQ(display.installed.size(), 1u);
    // Reading into the caller's handle forgets the caller's value too.
    EXPECT_EQ(KvReadProfile(made, file), 0);
    EXPECT_EQ(KvWriteProfile(made, file, 0), 0);
    EXPECT_EQ(display.installed.size(), 1u);
    KvFreeICCProfileRef(read);
    KvFreeICCProfileRef(made);
}

// --- transforms ------------------------------------------------------------------------------

namespace
{
struct CustomLog
{
    unsigned long answer = 0;
    int calls = 0;
    double in[16] = {};
};

unsigned long CustomFn(const double* in, double* out, void* user)
{
    CustomLog& log = *static_cast<CustomLog*>(user);
    ++log.calls;
    std::memcpy(log.in, in, sizeof(log.in));
    for (int i = 0; i < 4; ++i)
        out[i] = 100.0 - in[i % 3];
    return log.answer;
}
} // namespace

TEST(KvCInterfaceTrafo, ProfileAndCustomTransforms)
{
    icctest::TempDir dir;
    KvICCProfile cmyk = CMYKPrinter();
    const LiveHandle live(&cmyk, KvHandleKind::kProfile);
    FileHandle file(dir.File("cmyk.icc"));
    ASSERT_EQ(KvWriteProfile(&cmyk, file, 0), 0);
    void* profile = KvNewICCProfileRef();
    ASSERT_EQ(KvReadProfile(profile, file), 0);

    void* trafo = reinterpret_cast<void*>(1);
    ASSERT_EQ(KvGetICCProfileTrafo(&trafo, profile, 1, 3), 0);
    ASSERT_NE(trafo, nullptr);
    EXPECT_EQ(KvGetTrafoSrcType(trafo), static_cast<long>('CMYK'));
    EXPECT_EQ(KvGetTrafoSrcDim(trafo), 4);
    EXPECT_EQ(KvGetTrafoDstDim(trafo), 3);
    EXPECT_EQ(KvGetTrafoDstType(trafo), static_cast<long>('Lab '));
    const double paper[4] = {0, 0, 0, 0};
    double lab[3] = {};
    EXPECT_EQ(KvDoTrafo(trafo, paper, lab), 0);
    EXPECT_NEAR(lab[0], 100.0, 0.5);
    KvFreeKvTrafoRef(trafo);
    // A null profile answers null as every other failure does (what *out held before
    // stayed there).
    trafo = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvGetICCProfileTrafo(&trafo, nullptr, 1, 3), 3);
    EXPECT_EQ(trafo, nullptr);
    trafo = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvGetICCProfileTrafo(nullptr, profile, 1, 3), 3);
    void* empty = KvNewICCProfileRef();
    EXPECT_NE(KvGetICCProfileTrafo(&trafo, empty, 1, 0), 0);
    EXPECT_EQ(trafo, nullptr);
    KvFreeICCProfileRef(empty);
    KvFreeICCProfileRef(profile);

    // A fresh handle holds no transform: refused with 45 naming the handle (it used to
    // answer 0 having written nothing), out left alone.
    void* plain = KvNewKvTrafoRef();
    ASSERT_NE(plain, nullptr);
    double untouched[2] = {-1, -1};
    EXPECT_EQ(KvDoTrafo(plain, paper, untouched), 45);
    EXPECT_NE(std::string(KvGetLastError().what())
                  .find("KvDoTrafo: the transform handle holds no transform"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(untouched[0], -1);
    EXPECT_EQ(KvDoTrafo(plain, nullptr, untouched), 3);
    KvFreeKvTrafoRef(plain);
    EXPECT_EQ(KvDoTrafo(nullptr, paper, untouched), 3);
    EXPECT_EQ(KvGetTrafoSrcDim(nullptr), 0);

    // Dimensions from the colour types; the callback sees exactly the source values.
    CustomLog log;
    void* custom = KvNewCustomTrafoRef(0, 0, 'RGB ', 'CMYK', CustomFn, &log);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(KvGetTrafoSrcDim(custom), 3);
    EXPECT_EQ(KvGetTrafoDstDim(custom), 4);
    const double rgb[3] = {10, 20, 30};
    double ink[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(KvDoTrafo(custom, rgb, ink), 0);
    EXPECT_EQ(log.in[2], 30);
    EXPECT_EQ(log.in[3], 0);
    EXPECT_EQ(ink[3], 90);
    EXPECT_EQ(ink[4], -1);
    log.answer = 56;
    EXPECT_EQ(KvDoTrafo(custom, rgb, ink), 56);
    // The transform itself refuses a colour of another length.
    KvTrafo* inner = KvKDNTrafo::GetTrafo(custom, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ErrorOf([&] { inner->Transform(KvVector(2, 'RGB ')); }), 3u);
    KvFreeKvTrafoRef(custom);

    // More than 16 channels is refused before any buffer is filled.
    const KvError saved = KvGetLastError();
    log.calls = 0;
    EXPECT_EQ(KvNewCustomTrafoRef(17, 3, 0, 0, CustomFn, &log), nullptr);
    // No channel count and a type code without channels: nothing to exchange.
    EXPECT_EQ(KvNewCustomTrafoRef(0, 3, 'abcd', 0, CustomFn, &log), nullptr);
    EXPECT_EQ(KvNewCustomTrafoRef(3, 0, 0, 'abcd', CustomFn, &log), nullptr);
    EXPECT_EQ(KvGetLastError().GetErr(), 3u);
    EXPECT_EQ(KvNewCustomTrafoRef(3, 0, 0, KvColorType::Dim2MultiColorSpace(20), CustomFn, &log),
              nullptr);
    EXPECT_EQ(log.calls, 0);
    void* sixteen = KvNewCustomTrafoRef(16, 16, 0, 0, CustomFn, &log);
    EXPECT_NE(sixteen, nullptr);
    KvFreeKvTrafoRef(sixteen);
    // A channel count that contradicts the colour type beside it: the calls that met the
    // transform later answered with no reason (23 "No Error") or an internal one.
    const struct
    {
        int srcDim, dstDim;
        unsigned long srcType, dstType;
        const char* says;
    } contradicting[] = {
        {3, 5, 'Lab ', 'CMYK', "the destination has 5 channels, its colour type 'CMYK' 4"},
        {16, 16, 'FCLR', 'FCLR', "the source has 16 channels, its colour type 'FCLR' 15"},
        {3, 4, 'CMYK', 'CMYK', "the source has 3 channels, its colour type 'CMYK' 4"},
    };
    for (const auto& c : contradicting)
    {
        EXPECT_EQ(KvNewCustomTrafoRef(c.srcDim, c.dstDim, c.srcType, c.dstType, CustomFn, &log),
                  nullptr)
            << c.says;
        EXPECT_EQ(KvGetLastError().GetErr(), 3u);
        EXPECT_NE(std::string(KvGetLastError().what()).find(c.says), std::string::npos)
            << KvGetLastError().what();
    }
    KvSetLastError(saved);

    // Without a callback: a conversion between colour spaces, else nothing.
    void* conversion = KvNewCustomTrafoRef(0, 0, 'Lab ', 'XYZ ', nullptr, nullptr);
    ASSERT_NE(conversion, nullptr);
    const double white[3] = {100, 0, 0};
    double xyz[3] = {};
    EXPECT_EQ(KvDoTrafo(conversion, white, xyz), 0);
    EXPECT_GT(xyz[1], 0.5);
    // A colour far outside its type's range (its conversion would overflow) is 10, and
    // the caller's output keeps what it held.
    const double huge[3] = {1e300, 1e300, 1e300};
    double kept[3] = {-777, -777, -777};
    EXPECT_EQ(KvDoTrafo(conversion, huge, kept), 10);
    for (const double v : kept)
        EXPECT_EQ(v, -777);
    KvFreeKvTrafoRef(conversion);
    EXPECT_EQ(KvNewCustomTrafoRef(0, 0, 'Lab ', 0, nullptr, nullptr), nullptr);
}

// The handle class tells transforms apart by class name.
TEST(KvCInterfaceTrafo, HandleClass)
{
    EXPECT_EQ(KvKDNTrafo::NewTrafoRef(nullptr, true), nullptr);
    KvKDNTrafo::DeleteTrafoRef(nullptr);
    KvTrafo* plain = new KvTrafo();
    void* handle = KvKDNTrafo::NewTrafoRef(plain, false);
    EXPECT_EQ(plain->RefCount(), 2);
    EXPECT_EQ(KvKDNTrafo::GetTrafo(handle, nullptr), plain);
    EXPECT_EQ(KvKDNTrafo::GetTrafo(handle, "KvTrafo"), plain);
    EXPECT_EQ(KvKDNTrafo::GetTrafo(handle, "KvCIETrafo"), nullptr);
    EXPECT_EQ(KvKDNTrafo::GetTrafo(nullptr, nullptr), nullptr);
    KvKDNTrafo::SetTrafo(handle, nullptr, false);
    EXPECT_EQ(plain->RefCount(), 1);
    EXPECT_EQ(KvKDNTrafo::GetTrafo(handle, nullptr), nullptr);
    EXPECT_EQ(KvGetTrafoSrcDim(handle), 0);
    KvKDNTrafo::SetTrafo(nullptr, plain, false);
    KvKDNTrafo::SetTrafo(handle, plain, true);
    EXPECT_EQ(KvKDNTrafo::GetTrafo(handle, nullptr), plain);
    KvFreeKvTrafoRef(handle);
}

// --- profiler options ----------------------------------------------------------------------

TEST(KvCInterfaceProfiler, OptionsExportAndImport)
{
    icctest::TempDir dir;
    void* first = KvNewKvProfilerRef();
    EXPECT_EQ(KvSetProfilerOption(first, "InkTotal", "320"), 0);
    EXPECT_EQ(KvSetProfilerOption(first, "Description", "Press \"A\" proof"), 0);
    EXPECT_EQ(KvSetProfilerOption(first, "NoSuchKey", "1"), 3);
    EXPECT_EQ(KvSetProfilerOption(nullptr, "InkTotal", "1"), 3);
    char out[KV_PROFILER_OPTION_BUFFER];
    EXPECT_EQ(KvGetProfilerOption(first, "NoSuchKey", out), 0);
    EXPECT_STREQ(out, "1");
    void* fresh = KvNewKvProfilerRef();
    EXPECT_EQ(KvSetProfilerOption(fresh, "InkTotal", "320"), 0);
    EXPECT_EQ(KvSetProfilerOption(fresh, "Description", "Press \"A\" proof"), 0);

    const std::string path = dir.File("options.txt");
    FileHandle file(path);
    EXPECT_EQ(KvExportProfilerOptions(fresh, file), 0);
    KvDataBase written;
    written.ReadFromString(ReadFile(path).c_str());
    EXPECT_EQ(written.GetCount(), 2);
    EXPECT_EQ(Str(written.GetString("InkTotal", "")), "320");

    void* other = KvNewKvProfilerRef();
    EXPECT_EQ(KvGetProfilerOption(other, "InkTotal", out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(KvImportProfilerOptions(other, file), 0);
    EXPECT_EQ(KvGetProfilerOption(other, "InkTotal", out), 0);
    EXPECT_STREQ(out, "320");
    EXPECT_EQ(KvGetProfilerOption(other, "Description", out), 0);
    EXPECT_STREQ(out, "Press \"A\" proof");
    EXPECT_EQ(static_cast<QuillProfiler*>(other)->GetOptions()->GetCount(), 2);

    // What is not an options file is refused and changes nothing: a device that reads
    // as nothing, a pipe without a writer (which would wait for ever), a value whose
    // quote is never closed (it used to swallow the lines after it).
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string open = dir.File("open quote.txt");
    {
        std::FILE* f = std::fopen(open.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("InkTotal = \"300\nBlackStart = 7\n", f);
        std::fclose(f);
    }
    for (const auto& [name, code] : {std::pair<std::string, long>{"/dev/zero", 18},
                                     {fifo, 18}, {open, 19}})
    {
        FileHandle bad(name);
        EXPECT_EQ(KvImportProfilerOptions(other, bad), code) << name;
        EXPECT_EQ(static_cast<QuillProfiler*>(other)->GetOptions()->GetCount(), 2) << name;
        EXPECT_EQ(KvGetProfilerOption(other, "InkTotal", out), 0);
        EXPECT_STREQ(out, "320");
    }

    // A null file imports nothing; a null profiler is an error.
    EXPECT_EQ(KvImportProfilerOptions(other, nullptr), 0);
    EXPECT_EQ(KvImportProfilerOptions(nullptr, file), 3);
    EXPECT_EQ(KvExportProfilerOptions(nullptr, file), 3);
    EXPECT_EQ(KvGetProfilerOption(nullptr, "Description", out), 3);
    EXPECT_EQ(KvGetProfilerOption(other, nullptr, out), 3);
    EXPECT_EQ(KvGetProfilerOption(other, "InkTotal", nullptr), 0);
    EXPECT_EQ(KvGetProfilerSeparation(nullptr), nullptr);
    for (void* p : {first, fresh, other})
        KvFreeKvProfilerRef(p);
}

// A key the profiler does not read is stored all the same, so the export writes it in a
// form the import reads back: a key that begins like a brace, a comment or a '<' entry
// used to be written bare and made the whole file unreadable.
TEST(KvCInterfaceProfiler, OddOptionKeysSurviveExportAndImport)
{
    icctest::TempDir dir;
    const std::pair<const char*, const char*> odd[] = {
        {"{", "1"},    {"}", "{"}, {"#k", "#"},       {"#{", "}"},
        {"<k", "<v>"}, {"=", "="}, {"k{", "\"q\" x"},
    };
    void* profiler = KvNewKvProfilerRef();
    EXPECT_EQ(KvSetProfilerOption(profiler, "InkTotal", "320"), 0);
    for (const auto& [key, value] : odd)
        EXPECT_EQ(KvSetProfilerOption(profiler, key, value), 3) << key;
    FileHandle file(dir.File("odd.txt"));
    EXPECT_EQ(KvExportProfilerOptions(profiler, file), 0);

    void* other = KvNewKvProfilerRef();
    EXPECT_EQ(KvImportProfilerOptions(other, file), 0) << ReadFile(dir.File("odd.txt"));
    char out[KV_PROFILER_OPTION_BUFFER];
    EXPECT_EQ(KvGetProfilerOption(other, "InkTotal", out), 0);
    EXPECT_STREQ(out, "320");
    for (const auto& [key, value] : odd)
    {
        EXPECT_EQ(KvGetProfilerOption(other, key, out), 0) << key;
        EXPECT_STREQ(out, value) << key;
    }
    EXPECT_EQ(static_cast<QuillProfiler*>(other)->GetOptions()->GetCount(),
              static_cast<QuillProfiler*>(profiler)->GetOptions()->GetCount());
    KvFreeKvProfilerRef(profiler);
    KvFreeKvProfilerRef(other);
}

// The preview of the black generation maps CMY to CMYK within the options' ink limits.
TEST(KvCInterfaceProfiler, SeparationPreview)
{
    void* profiler = KvNewKvProfilerRef();
    ASSERT_EQ(KvSetProfilerOption(profiler, "BlackGeneration", "GCR"), 0);
    ASSERT_EQ(KvSetProfilerOption(profiler, "InkMax", "100 100 100 100 Lock"), 0);
    ASSERT_EQ(KvSetProfilerOption(profiler, "InkTotal", "300"), 0);
    void* separation = KvGetProfilerSeparation(profiler);
    ASSERT_NE(separation, nullptr);
    EXPECT_EQ(KvGetTrafoSrcType(separation), static_cast<long>('CMY '));
    EXPECT_EQ(KvGetTrafoDstDim(separation), 4);
    const double white[3] = {0, 0, 0};
    const double dark[3] = {100, 100, 100};
    double out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(KvDoTrafo(separation, white, out), 0);
    for (double v : out)
        EXPECT_NEAR(v, 0.0, 1e-6);
    ASSERT_EQ(KvDoTrafo(separation, dark, out), 0);
    EXPECT_GT(out[3], 50.0);
    EXPECT_LE(out[0] + out[1] + out[2] + out[3], 300.0 + 1e-6);
    KvFreeKvTrafoRef(separation);
    // A black point of no ink: no separation, and the last error names the black point (it
    // held an earlier call's refusal).
    ASSERT_EQ(KvSetProfilerOption(profiler, "InkMax", "0 0 0 0 Lock"), 0);
    EXPECT_EQ(KvSetProfilerOption(profiler, "InkTotal", "nan"), 3);
    ASSERT_EQ(KvSetProfilerOption(profiler, "InkTotal", "300"), 0);
    EXPECT_EQ(KvGetProfilerSeparation(profiler), nullptr);
    EXPECT_NE(std::string(KvGetLastError().what())
                  .find("InkMax: \"0 0 0 0 Lock\" is a black point of no ink"),
              std::string::npos)
        << KvGetLastError().what();
    KvFreeKvProfilerRef(profiler);
}

// The caller's buffer holds 1024 bytes: nothing longer is written, and a cut never
// ends inside a UTF-8 character.
TEST(KvCInterfaceProfiler, OptionTextsFitTheBuffer)
{
    void* profiler = KvNewKvProfilerRef();
    std::vector<char> out(KV_PROFILER_OPTION_BUFFER + 64);
    const struct
    {
        std::string value;
        long result;
        size_t kept;
    } rows[] = {
        {std::string(1023, 'a'), 0, 1023},
        {std::string(1024, 'a'), 6, 1023},
        {std::string(10 * 1024 * 1024, 'b'), 6, 1023},
        {std::string(1022, 'a') + "\xC3\xA4zz", 6, 1022},
        // Bytes that are no UTF-8 at all are cut at the buffer's end.
        {std::string(1020, 'a') + std::string(8, '\xA4'), 6, 1020},
    };
    for (const auto& row : rows)
    {
        std::memset(out.data(), '#', out.size());
        KvSetProfilerOption(profiler, "ProfileInfo", row.value.c_str());
        EXPECT_EQ(KvGetProfilerOption(profiler, "ProfileInfo", out.data()), row.result);
        EXPECT_EQ(std::strlen(out.data()), row.kept);
        for (size_t i = KV_PROFILER_OPTION_BUFFER; i < out.size(); ++i)
            ASSERT_EQ(out[i], '#') << i;
    }
    // Two-, three- and four-byte characters across the edge.
    for (const std::string ch : {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"})
    {
        std::string value;
        while (value.size() < 2000)
            value += ch;
        KvSetProfilerOption(profiler, "ProfileInfo", value.c_str());
        std::memset(out.data(), '#', out.size());
        EXPECT_EQ(KvGetProfilerOption(profiler, "ProfileInfo", out.data()), 6);
        const size_t n = std::strlen(out.data());
        EXPECT_LE(n, 1023u);
        EXPECT_EQ(n % ch.size(), 0u) << ch.size();
        EXPECT_GT(n, 1023u - ch.size());
        EXPECT_EQ(out[KV_PROFILER_OPTION_BUFFER], '#');
    }
    // Version needs no profiler.
    EXPECT_EQ(KvGetProfilerOption(nullptr, "Version", out.data()), 0);
    EXPECT_STREQ(out.data(), "1.9.117, build 22692 (64 bit)");
    KvFreeKvProfilerRef(profiler);
}

} // namespace file_KvCInterfaceTest
