// Taking the black generation of a printer profile over into the calculator's options:
// a foreign CMYK profile made with lcms2 (estimated), one of this engine (copied), and
// profiles that change nothing.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"

namespace file_QuillSeparationImportTest
{

namespace
{

double Clamp(double v, double lo, double hi)
{
    return std::min(hi, std::max(lo, v));
}

// A plain CMYK press: ink darkens and tints, black darkens most.
cmsInt32Number CMYKToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double L = Clamp(100.0 - 30.0 * c - 40.0 * m - 8.0 * y - 80.0 * k, 5.0, 100.0);
    const double a = 55.0 * m - 35.0 * c - 5.0 * y;
    const double b = 65.0 * y - 45.0 * c - 12.0 * m;
    // Version 2 Lab codes.
    out[0] = static_cast<cmsUInt16Number>(L * 652.8 + 0.5);
    out[1] = static_cast<cmsUInt16Number>(Clamp((a + 128.0) * 256.0, 0, 65535) + 0.5);
    out[2] = static_cast<cmsUInt16Number>(Clamp((b + 128.0) * 256.0, 0, 65535) + 0.5);
    out[3] = 0;
    return TRUE;
}

// Its separation: grey from C, M and Y, black from 40 % darkness on (never, with a
// true cargo).
cmsInt32Number LabToCMYK(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const bool noBlack = *static_cast<const bool*>(cargo);
    const double L = in[0] / 652.8, a = in[1] / 256.0 - 128.0, b = in[2] / 256.0 - 128.0;
    const double d = Clamp((100.0 - L) / 100.0, 0.0, 1.0);
    const double ink[4] = {Clamp(60.0 * d - 0.3 * a - 0.2 * b, 0, 100),
                           Clamp(60.0 * d + 0.5 * a, 0, 100), Clamp(60.0 * d + 0.5 * b, 0, 100),
                           d > 0.4 && !noBlack ? Clamp((d - 0.4) / 0.6 * 90.0, 0, 100) : 0.0};
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<cmsUInt16Number>(ink[i] / 100.0 * 65535.0 + 0.5);
    return TRUE;
}

// A version 2 CMYK printer profile written by lcms2; without B2A0 when asked.
void WriteLcmsCMYKPrinter(const std::string& path, bool withB2A0, bool noBlack = false)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.4);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* forward = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(forward, CMYKToLab, nullptr, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, forward);
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* inverse = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    cmsStageSampleCLut16bit(inverse, LabToCMYK, &noBlack, 0);
    cmsPipelineInsertStage(b2a, cmsAT_END, inverse);
    for (cmsTagSignature sig : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag})
        cmsWriteTag(h, sig, a2b);
    for (cmsTagSignature sig : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag})
        if (withB2A0 || sig != cmsSigBToA0Tag) cmsWriteTag(h, sig, b2a);
    cmsSaveProfileToFile(h, path.c_str());
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsCloseProfile(h);
}

// The profile with a fixed black point (92.4, 81.0, 79.5, 96.1) of 319.6 % total ink.
class FixedBlackProfile : public KvICCProfile
{
public:
    KvVector CalcDCSBlackPoint(int, double* totalInk) const override
    {
        if (totalInk != nullptr) *totalInk = 319.6;
        return KvVector(4, 'CMYK', 92.4, 81.0, 79.5, 96.1);
    }
};

const char* const kKeys[] = {"BlackGeneration", "BlackStart", "BlackWidth", "InkMax", "InkTotal"};
const char* const kCandidates[] = {"UCRSmooth", "GCRSmooth", "GCR2Smooth", "GCRMaxSmooth",
                                   "MinK",      "MaxK",      "LinK"};

std::string Opt(QuillProfiler& p, const char* key)
{
    return quilltest::Str(p.GetOption(key, "<unset>", false));
}

class SeparationImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fDir.Path().empty());
        fPath = fDir.File("lcms2-cmyk.icc");
        WriteLcmsCMYKPrinter(fPath, true);
    }
    icctest::TempDir fDir;
    std::string fPath;
};

} // namespace

TEST_F(SeparationImport, ForeignCMYKProfileIsEstimated)
{
    for (const char* locale : {"C", "de_DE.UTF-8"})
    {
        quilltest::ScopedLocale scoped(locale);
        FixedBlackProfile profile;
        profile.ReadFile(KvFileSpec(KvString(fPath.c_str())), KvICCProfile::kReadAll);
        QuillProfiler profiler;
        profiler.ImportProfileSeparation(profile, 0);
        EXPECT_EQ(Opt(profiler, "BlackWidth"), "100") << locale;
        EXPECT_EQ(Opt(profiler, "InkMax"), " 92.4  81.0  79.5  96.1 Profile") << locale;
        EXPECT_EQ(Opt(profiler, "InkTotal"), "320") << locale;
        // The ramp passes 1 % black a little before 41 % darkness (the table's grid
        // blurs the knee), where C, M and Y are 60 % of the darkness.
        const long blackStart = profiler.GetOption("BlackStart", "", false).atol();
        EXPECT_GE(blackStart, 20) << locale;
        EXPECT_LE(blackStart, 25) << locale;
        const std::string generation = Opt(profiler, "BlackGeneration");
        EXPECT_NE(std::find(std::begin(kCandidates), std::end(kCandidates), generation),
                  std::end(kCandidates))
            << generation;
        // The vector reader of "InkMax" takes the four numbers and stops at the word.
        KvVector inkMax;
        inkMax.SetString(profiler.GetOption("InkMax", "", false));
        EXPECT_EQ(inkMax.GetDim(), 4);
    }
}

TEST_F(SeparationImport, BlackStartOfASeparationWithoutBlack)
{
    // No ramp colour takes black: the start comes from x = 0.99, C = M = Y = 59.4.
    const std::string path = fDir.File("no-black.icc");
    WriteLcmsCMYKPrinter(path, true, true);
    KvICCProfile profile;
    profile.ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfile::kReadAll);
    QuillProfiler profiler;
    profiler.ImportProfileSeparation(profile, 2);
    EXPECT_EQ(Opt(profiler, "BlackStart"), "59");
}

TEST_F(SeparationImport, FlagsSelectTheOptions)
{
    KvICCProfile profile;
    profile.ReadFile(KvFileSpec(KvString(fPath.c_str())), KvICCProfile::kReadAll);
    QuillProfiler profiler;
    profiler.ImportProfileSeparation(profile, 1);
    EXPECT_NE(Opt(profiler, "BlackGeneration"), "<unset>");
    for (const char* key : {"BlackStart", "BlackWidth", "InkMax", "InkTotal"})
        EXPECT_FALSE(profiler.HasOption(key)) << key;
    // The profile's own black point: an integer total ink.
    profiler.ImportProfileSeparation(profile, 16);
    const std::string total = Opt(profiler, "InkTotal");
    EXPECT_GT(KvString(total.c_str()).atol(), 100) << total;
    EXPECT_EQ(total.find_first_not_of("0123456789"), std::string::npos) << total;
}

TEST_F(SeparationImport, ProfileOfThisEngineIsCopied)
{
    KvICCProfile profile;
    profile.ReadFile(KvFileSpec(KvString(fPath.c_str())), KvICCProfile::kReadAll);
    KvDataBase info;
    info.SetString("ProfilerVersion", "3.0");
    info.SetString("BlackGeneration", "GCRMax");
    info.SetString("InkTotal", "310");
    KvSetProfileInfoDB(profile, info, false);
    QuillProfiler profiler;
    profiler.SetOption("BlackStart", "30");
    profiler.ImportProfileSeparation(profile, 0);
    EXPECT_EQ(Opt(profiler, "BlackGeneration"), "GCRMax");
    EXPECT_EQ(Opt(profiler, "InkTotal"), "310");
    // Missing from the record: the empty text, which reads as each reader's default.
    EXPECT_TRUE(profiler.HasOption("BlackWidth"));
    EXPECT_EQ(Opt(profiler, "BlackStart"), "<unset>");
}

// A recorded black generation no reader takes is kept as written and refused, naming key
// and value, by the check before any work, as a recorded number out of range is; it used
// to be dropped, which cleared the caller's own setting and made the profile with GCR. A
// recorded file never comes in: the caller's setting stays.
TEST_F(SeparationImport, RecordedBlackGenerationIsKeptOrRefusedNeverDropped)
{
    const struct
    {
        const char* recorded;
        const char* stored;
        bool refused;
    } cases[] = {
        {"GCRMax", "GCRMax", false},
        {"ZZZ", "ZZZ", true},
        {"nan", "nan", true},
        {"999", "999", true},
        {"UCR junk", "UCR junk", true},
        // No file of that name is opened: the text names no option and the check refuses it.
        {"/etc/passwd Profile", "/etc/passwd Profile", true},
        {"/tmp/press.icc", "UCR", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.recorded);
        KvICCProfile profile;
        profile.ReadFile(KvFileSpec(KvString(fPath.c_str())), KvICCProfile::kReadAll);
        KvDataBase info;
        info.SetString("ProfilerVersion", "3.0");
        info.SetString("BlackGeneration", c.recorded);
        KvSetProfileInfoDB(profile, info, false);
        const std::string path = fDir.File("recorded.icc");
        profile.WriteFile(KvFileSpec(path.c_str(), kFolderNone), 0, true, true);
        // The separation alone, and the whole import of the profile's options.
        for (const bool whole : {false, true})
        {
            SCOPED_TRACE(whole ? "ImportOptions" : "ImportProfileSeparation");
            QuillProfiler profiler;
            profiler.SetOption("ProfileType", "Printer");
            ASSERT_EQ(profiler.SetOption("BlackGeneration", "UCR", true), 0);
            KvFileSpec file(path.c_str(), kFolderNone);
            if (whole)
                EXPECT_EQ(ErrorOf([&] { profiler.ImportOptions(file); }), 0u);
            else
                profiler.ImportProfileSeparation(profile, 1);
            EXPECT_EQ(Opt(profiler, "BlackGeneration"), c.stored);
            std::string why;
            EXPECT_EQ(ErrorOf([&] { profiler.CheckOptions(); }, &why), c.refused ? 3u : 0u) << why;
            if (c.refused)
                EXPECT_NE(why.find(std::string("BlackGeneration: \"") + c.recorded + "\""),
                          std::string::npos)
                    << why;
        }
    }
}

TEST_F(SeparationImport, OtherProfilesChangeNothing)
{
    KvICCProfile rgb(quilltest::RGBPrinter());
    KvICCProfile monitor;
    monitor.ReadFile(KvFileSpec(KvString(fPath.c_str())), KvICCProfile::kReadAll);
    monitor.Header().deviceClass = 'mntr';
    for (KvICCProfile* p : {&rgb, &monitor})
    {
        QuillProfiler profiler;
        profiler.SetOption("BlackGeneration", "GCR");
        profiler.ImportProfileSeparation(*p, 0);
        EXPECT_EQ(Opt(profiler, "BlackGeneration"), "GCR");
        for (const char* key : {"BlackStart", "BlackWidth", "InkMax", "InkTotal"})
            EXPECT_FALSE(profiler.HasOption(key)) << key;
    }
}

TEST_F(SeparationImport, FailureLeavesTheStoreAsItWas)
{
    const std::string path = fDir.File("no-b2a0.icc");
    WriteLcmsCMYKPrinter(path, false);
    KvICCProfile profile;
    profile.ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfile::kReadAll);
    QuillProfiler profiler;
    profiler.SetOption("InkTotal", "280");
    const KvString before = profiler.GetOptions()->WriteToString();
    EXPECT_NE(ErrorOf([&] { profiler.ImportProfileSeparation(profile, 0); }), 0u);
    EXPECT_EQ(quilltest::Str(profiler.GetOptions()->WriteToString()), quilltest::Str(before));
    for (const char* key : kKeys)
        EXPECT_EQ(profiler.HasOption(key), std::string(key) == "InkTotal") << key;

    // Importing the profile's options reports it too, and keeps the store.
    KvFileSpec fileSpec(KvString(path.c_str()));
    EXPECT_NE(ErrorOf([&] { profiler.ImportOptions(fileSpec); }), 0u);
    EXPECT_EQ(quilltest::Str(profiler.GetOptions()->WriteToString()), quilltest::Str(before));
}

} // namespace file_QuillSeparationImportTest
