// The calculator's option store: SetOption's key mapping and validation, GetOption's
// defaults and fall-backs, ImportOptions from options files and from profiles, and
// the allow-list that options from a profile's stored settings pass.
#include "Kaleidon/QuillProfiler.h"

#include <gtest/gtest.h>

#include "KvColor/ICC/KvICCDataTools.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_QuillProfilerTest
{

using namespace quilltest;

TEST(QuillProfilerOptions, SetOptionResultsAndStoredEntries)
{
    const struct
    {
        const char* key;
        const char* value;
        long result;
        const char* storedKey;
        const char* storedValue;
    } rows[] = {
        {"SmoothA2B2", "1", 0, "SmoothA2B2", "1"},
        // Read by the calculation though outside the key list: known to the setter too.
        {"MeasurementCompression", "1", 0, "MeasurementCompression", "1"},
        {"ChromaCompressionMode", "2", 0, "ChromaCompressionMode", "2"},
        {"ChromaCompressionSpace", "LCh", 0, "ChromaCompressionSpace", "LCh"},
        {"Adaption", "1", 3, "Adaptation", "1"},
        {"AdaptionType", "1", 3, "AdaptationType", "1"},
        {"DLSaveInk", "20", 0, "DLReplaceCMY", "20"},
        {"DLOptimizationMode", "2", 0, "OOGMethod", "2"},
        {"OptimizationMode", "3", 0, "OOGMethod", "3"},
        {"DLOptimizationLimit", "5", 0, "OptimizationLimit", "5"},
        {"AdaptationType", "Adaption", 3, "AdaptationType", "Adaptation"},
        {"AdaptionType", "bradford", 0, "AdaptationType", "bradford"},
        {"ProfileType", "Monitor", 0, "ProfileType", "Monitor"},
        {"ProfileType", "monitor", 3, "ProfileType", "monitor"},
        {"ProfileType", "Bogus", 3, "ProfileType", "Bogus"},
        {"ProfileType", "EditProfile", 0, "ProfileType", "EditProfile"},
        {"BlackGeneration", "GCR", 0, "BlackGeneration", "GCR"},
        {"BlackGeneration", "MuchK", 0, "BlackGeneration", "MuchK"},
        {"BlackGeneration", "", 0, "BlackGeneration", ""},
        {"BlackGeneration", "50", 0, "BlackGeneration", "50"},
        {"BlackGeneration", "0", 3, "BlackGeneration", "0"},
        {"BlackGeneration", "LinK", 3, "BlackGeneration", "LinK"},
        {"BlackGeneration", "gcr", 3, "BlackGeneration", "gcr"},
        {"BlackGeneration", "DstProfile", 0, "BlackGeneration", "DstProfile"},
        {"BlackGeneration", "/tmp/a Profile.icc", 0, "BlackGeneration", "/tmp/a Profile.icc"},
        {"BlackGeneration", "/tmp/press.icc", 0, "BlackGeneration", "/tmp/press.icc"},
        {"BlackGeneration", "/tmp/press.ICM", 0, "BlackGeneration", "/tmp/press.ICM"},
        {"ChannelInfo0", "Cyan", 0, "ChannelInfo0", "Cyan"},
        {"DstChannelInfo12", "Orange", 0, "DstChannelInfo12", "Orange"},
        {"NoSuchKey", "1", 3, "NoSuchKey", "1"},
        {"inktotal", "300", 3, "inktotal", "300"},
        {"ChannelOrder", "0 1 2 3", 0, "ChannelOrder", "0 1 2 3"},
        {"ProfileSize", "1", 0, "ProfileSize", "1"},
    };
    for (const auto& r : rows)
    {
        QuillProfiler profiler;
        EXPECT_EQ(profiler.SetOption(r.key, r.value), r.result) << r.key << " " << r.value;
        KvDataBase& store = *profiler.GetOptions();
        ASSERT_EQ(store.GetCount(), 1) << r.key;
        EXPECT_EQ(Str(store.GetIndexedName(0)), r.storedKey) << r.key;
        EXPECT_EQ(Str(store.GetIndexedValue(0)), r.storedValue) << r.key;
    }
}

TEST(QuillProfilerOptions, GetOptionDefaultsAndFallBacks)
{
    QuillProfiler profiler;
    profiler.SetOption("MeasurementCompression", "1");
    EXPECT_EQ(Str(profiler.GetOption("MeasurementCompression", "0", false)), "1");

    // An old key read back: its successor's value through the fall-back.
    profiler.SetOption("DLOptimizationMode", "2");
    EXPECT_EQ(Str(profiler.GetOption("DLOptimizationMode", "", false)), "2");
    EXPECT_EQ(Str(profiler.GetOption("OptimizationMode", "", false)), "2");
    profiler.SetOption("DLOptimizationLimit", "4.5");
    EXPECT_EQ(Str(profiler.GetOption("DLOptimizationLimit", "", false)), "4.5");
    // An entry under the old name itself wins over the fall-back.
    profiler.GetOptions()->SetString("DLOptimizationMode", "7");
    EXPECT_EQ(Str(profiler.GetOption("DLOptimizationMode", "", false)), "7");

    // A missing option gives the default and, without storing, stays missing.
    EXPECT_EQ(Str(profiler.GetOption("MultiColorGeneration", "0", false)), "0");
    EXPECT_FALSE(profiler.HasOption("MultiColorGeneration"));
    // The first read with storeDefault records its default for every later reader.
    EXPECT_EQ(Str(profiler.GetOption("InkTotal", "400", true)), "400");
    EXPECT_EQ(Str(profiler.GetOption("InkTotal", "0", false)), "400");
    EXPECT_EQ(Str(profiler.GetOption("InkTotal", "300", true)), "400");

    // An empty option reads as each caller's default and stays empty when stored.
    profiler.SetOption("InkMax", "");
    EXPECT_EQ(Str(profiler.GetOption("InkMax", "100", true)), "100");
    EXPECT_EQ(Str(profiler.GetOptions()->GetString("InkMax", "x")), "");

    // The best-match report is computed on reading; without data it names the missing
    // paper patch.
    EXPECT_EQ(Str(profiler.GetOption("CalcBestMatch", "", false)), "Error = IndexError");
}

TEST(QuillProfilerOptions, ImportOptionsFile)
{
    icctest::TempDir dir;
    QuillProfiler profiler;
    profiler.SetOption("InkTotal", "300");
    profiler.SetOption("BlackStart", "10");

    KvFileSpec none;
    profiler.ImportOptions(none);
    EXPECT_EQ(profiler.GetOptions()->GetCount(), 2);

    // The file's keys are overwritten, all others kept; old keys come in as they are.
    // "MntrID" acts only when the caller sets it, so a file never brings it in.
    const std::string file = dir.File("job.txt");
    WriteFile(file, "InkTotal = 280\rDLOptimizationMode = 3\rMntrID = 0\r/MntrID/ = 1\r"
                    "RefProfile = \"/data/ref printer.icc\"\r");
    KvFileSpec fileSpec{KvString(file.c_str())};
    profiler.ImportOptions(fileSpec);
    KvDataBase& store = *profiler.GetOptions();
    EXPECT_EQ(Str(store.GetString("InkTotal", "")), "280");
    EXPECT_EQ(Str(store.GetString("BlackStart", "")), "10");
    EXPECT_EQ(Str(store.GetString("DLOptimizationMode", "")), "3");
    EXPECT_EQ(Str(store.GetString("RefProfile", "")), "/data/ref printer.icc");
    EXPECT_FALSE(store.Exists("MntrID"));
    EXPECT_EQ(store.GetCount(), 4);
    // The caller's own value stays.
    profiler.SetOption("MntrID", "2");
    profiler.ImportOptions(fileSpec);
    EXPECT_EQ(Str(store.GetString("MntrID", "")), "2");
    EXPECT_EQ(store.GetCount(), 5);

    // A malformed file and a missing one fail and change nothing.
    WriteFile(file, "InkTotal = 200\rno equals sign here\r");
    EXPECT_EQ(ErrorOf([&] { profiler.ImportOptions(fileSpec); }), 19u);
    KvFileSpec missing{KvString(dir.File("missing.txt").c_str())};
    EXPECT_EQ(ErrorOf([&] { profiler.ImportOptions(missing); }), 12u);
    EXPECT_EQ(Str(store.GetString("InkTotal", "")), "280");
    EXPECT_EQ(store.GetCount(), 5);
}

TEST(QuillProfilerOptions, ImportableOptions)
{
    const struct
    {
        const char* key;
        const char* value;
        bool allowed;
    } rows[] = {
        {"InkTotal", "300", true},
        {"BlackGeneration", "GCRSmooth", true},
        {"BlackGeneration", "LinK", true},
        {"BlackGeneration", "55.5", true},
        {"BlackGeneration", "Profile", true},
        {"BlackGeneration", "DstProfile", true},
        {"BlackGeneration", "/etc/printer Profile.icc", false},
        {"BlackGeneration", "other.icc", false},
        {"MultiColorGeneration", "3", true},
        {"MultiColorGeneration", "/tmp/hexachrome.icc", false},
        {"ProfileType", "Printer", true},
        {"PerceptualCompression", "0.5", true},
        {"MeasurementCompression", "1", true},
        {"SrcType", "CMYK", true},
        {"ChannelInfo3", "Black", true},
        {"ChannelInfo35", "Ink 36", true},
        {"DstChannelInfo0", "Cyan", true},
        {"ChannelInfo36", "x", false},
        {"ChannelInfo", "x", false},
        {"ChannelInfo1x", "x", false},
        {"ChannelInfo007", "x", false},
        {"DLOptimizationMode", "2", true},
        // Keys naming files or carrying data.
        {"RefGamutProfile", "/etc/passwd", false},
        {"RefProfile", "ref.icc", false},
        {"SrcProfile", "KvICCProfileRef", false},
        {"DLMergeProfile", "x", false},
        {"SrcProfileData", "chart text", false},
        {"RefGamutProfileData", "chart text", false},
        {"DCSData", "chart text", false},
        {"PCSData", "chart text", false},
        // What embeds, installs or is recorded by the engine itself.
        {"SaveProfiles", "1", false},
        {"MntrID", "0", false},
        {"Description", "Other.icc", false},
        {"ProfileInfo", "text", false},
        {"ProfilerVersion", "9", false},
        {"ProfilingTime", "1.00", false},
        {"CalcProfileStatistic", "1", false},
        {"Integrity (PCS) relative colorimetric", "0.1/0.2 (Avg/Max Lab)", false},
        {".LastBlackPoint", "0 0 0 100", false},
        {"DLExceptions-Auto", "1", false},
        {"CalcBestMatch", "x", false},
        {"UnknownKey", "1", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(QuillProfiler::IsImportableOption(r.key, r.value), r.allowed)
            << r.key << " = " << r.value;
}

// A profile carrying hostile settings in its 'Info' tag: only the settings come in,
// with the types of its spaces.
TEST(QuillProfilerOptions, ImportOptionsFromProfileFiltersItsSettings)
{
    icctest::TempDir dir;
    KvICCProfile profile(RGBPrinter());
    KvDataBase info;
    info.SetString("InkTotal", "280");
    info.SetString("BlackGeneration", "/etc/hostile Profile.icc");
    info.SetString("RefGamutProfile", "/etc/passwd");
    info.SetString("SaveProfiles", "1");
    info.SetString("MntrID", "0");
    info.SetString("Description", "Theirs.icc");
    info.SetString("ProfilingTime", "12.50");
    info.SetString("Integrity (PCS) relative colorimetric", "0.1/0.2 (Avg/Max Lab)");
    info.SetString("DstType", "XYZ");
    info.SetString("Nested/Entry", "1");
    KvSetProfileInfoDB(profile, info, false);
    const std::string file = dir.File("theirs.icc");
    profile.WriteFile(KvFileSpec(KvString(file.c_str())), 0, true, true);

    QuillProfiler profiler;
    profiler.SetOption("InkTotal", "300");
    profiler.SetOption("Description", "Mine.icc");
    KvFileSpec fileSpec{KvString(file.c_str())};
    profiler.ImportOptions(fileSpec);
    const KvDataBase& store = *profiler.GetOptions();
    EXPECT_EQ(Str(store.GetString("InkTotal", "")), "280");
    EXPECT_EQ(Str(store.GetString("Description", "")), "Mine.icc");
    EXPECT_EQ(Str(store.GetString("SrcType", "")), "RGB");
    EXPECT_EQ(Str(store.GetString("DstType", "")), "XYZ");
    for (const char* key : {"BlackGeneration", "RefGamutProfile", "SaveProfiles", "MntrID",
                            "ProfilingTime", "Integrity (PCS) relative colorimetric", "Nested"})
        EXPECT_FALSE(store.Exists(key)) << key;
    EXPECT_EQ(store.GetCount(), 4);

    // A profile without 'Info' still brings the types of its spaces.
    KvICCProfile plain(RGBPrinter());
    plain.WriteFile(KvFileSpec(KvString(file.c_str())), 0, true, true);
    QuillProfiler second;
    second.ImportOptions(fileSpec);
    EXPECT_EQ(Str(second.GetOptions()->GetString("SrcType", "")), "RGB");
    EXPECT_EQ(Str(second.GetOptions()->GetString("DstType", "")), "Lab");

    // A truncated profile is the reader's error; the store stays as it was.
    const std::string bytes = ReadFile(file);
    WriteFile(file, bytes.substr(0, 200));
    EXPECT_EQ(ErrorOf([&] { second.ImportOptions(fileSpec); }), 19u);
    EXPECT_EQ(second.GetOptions()->GetCount(), 2);
}

} // namespace file_QuillProfilerTest
