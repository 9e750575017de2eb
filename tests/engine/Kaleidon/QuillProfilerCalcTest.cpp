// The calculator's shell: dispatch on "ProfileType", the recorded defaults and time,
// the standard tags and the 'Info' tag, the option data, saving to profile and text
// files (read back by lcms2), and hostile options from a profile.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvSystem/KvMonitorMgr.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_QuillProfilerCalcTest
{

using namespace quilltest;

namespace
{

std::string InfoText(const KvICCProfile& p)
{
    return Str(p.GetText('Info'));
}

std::string Option(QuillProfiler& profiler, const char* key)
{
    return Str(profiler.GetOptions()->GetString(key, "<missing>"));
}

// One display whose installations are recorded.
class OneDisplay : public KvMonitorMgr::Platform
{
public:
    bool GetActiveDisplays(unsigned long* ids, int, int& count) override
    {
        ids[0] = 77;
        count = 1;
        return true;
    }
    void GetBounds(unsigned long, double& x, double& y, double& w, double& h) override
    {
        x = y = 0;
        w = 1920;
        h = 1080;
    }
    KvString GetName(unsigned long) override { return "Panel"; }
    bool GetProfilePath(unsigned long, KvString&) override { return false; }
    bool SetProfilePath(unsigned long id, const KvString& path) override
    {
        installed.push_back(std::to_string(id) + " " + Str(path));
        return true;
    }
    std::vector<std::string> installed;
};

// Installs a display platform for the scope and restores the built-in one.
class ScopedPlatform
{
public:
    explicit ScopedPlatform(KvMonitorMgr::Platform* p) : fOld(KvMonitorMgr::SetPlatform(p)) {}
    ~ScopedPlatform() { KvMonitorMgr::SetPlatform(fOld); }

private:
    KvMonitorMgr::Platform* fOld;
};

} // namespace

TEST(QuillProfilerCalc, UnknownTypeFailsBeforeAnythingIsComputed)
{
    FixtureProfiler profiler;
    profiler.SetOption("ProfileType", "Bogus");
    try
    {
        profiler.CalcProfile(nullptr);
        FAIL() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3u);
        EXPECT_STREQ(e.GetFile(), "KaleidonProfiler");
        EXPECT_EQ(e.GetLine(), 2217);
    }
    EXPECT_EQ(profiler.builds, 0);
    EXPECT_EQ(profiler.GetProfile()->GetTag('Info', false), nullptr);
    EXPECT_EQ(Option(profiler, "ProfilingTime"), "<missing>");
}

// Unset, the type is "Printer" and recorded with the format (a printer profile without
// data has nothing to fit a model to: 3 naming the data); every other kind reaches its own
// slot, whatever the case of the type's letters, and none answers "not available" any more.
TEST(QuillProfilerCalc, DispatchAndRecordedDefaults)
{
    QuillProfiler plain;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { plain.CalcProfile(nullptr); }, &message), 3u);
    // Said where the data are missing (it was the fit's "no patches to fit a model to").
    EXPECT_EQ(message.rfind("\"Printer\": no measurement data to fit the device model to", 0), 0u)
        << message;
    // Named by what is missing, not by a C function (the program shows the text).
    EXPECT_NE(message.find("no device and measured sets were given"), std::string::npos) << message;
    EXPECT_EQ(message.find("Kv"), std::string::npos) << message;
    EXPECT_EQ(Option(plain, "ProfileType"), "Printer");
    EXPECT_EQ(Option(plain, "ProfileFormat"), "2");
    EXPECT_EQ(plain.GetProfile()->GetTag('Info', false), nullptr);

    for (const char* type :
         {"linearizeprinter", "MergePrinter", "Adaptation", "ChromaCorrection", "Correction",
          "DeviceLink", "DirectLink", "OptimizeDeviceLink", "OptimizeColors", "NamedColors",
          "MergeDeviceLink", "InkLimitDeviceLink", "TestchartColors", "InkSplitDeviceLink",
          "LinearizationDeviceLink", "PreviewProfile", "ColorSeparation", "EditProfile"})
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", type);
        profiler.SetOption("ProfileFormat", "4");
        message.clear();
        EXPECT_NE(ErrorOf([&] { profiler.CalcProfile(nullptr); }, &message), 1u)
            << type << ": " << message;
        EXPECT_EQ(profiler.GetProfile()->Header().version,
                  static_cast<unsigned>(KvICCProfileBasic::kVersion4))
            << type;
    }    // The format is read as the number its row holds, as saving reads it.
    for (const char* format : {"04", "+4"})
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileFormat", format);
        ErrorOf([&] { profiler.CalcProfile(nullptr); });
        EXPECT_EQ(profiler.GetProfile()->Header().version,
                  static_cast<unsigned>(KvICCProfileBasic::kVersion4))
            << format;
    }
}

// "ProfilingTime" is seconds with two decimals and a point, also in a German locale;
// the 'Info' text lists the store in order, one CR-ended line per entry.
TEST(QuillProfilerCalc, InfoTagTextAndTime)
{
    for (const char* locale : {"C", "de_DE.UTF-8"})
    {
        ScopedLocale scoped(locale);
        if (!scoped.Active()) continue;
        FixtureProfiler profiler;
        SetPrinterData(profiler);
        profiler.SetOption("Copyright", "Ours");
        profiler.SetOption("Manufacturer", "ACME");
        profiler.SetOption("Model", "");
        profiler.SetOption(".LastBlackPoint", "0 0 0 100");
        profiler.SetOption("Creator", "a \"b\"");
        profiler.SetOption("ProfileInfo", "public text");
        profiler.SetOption("SrcProfileData", "chart text");
        profiler.CalcProfile(nullptr);
        EXPECT_EQ(profiler.builds, 1);

        const std::string time = Option(profiler, "ProfilingTime");
        EXPECT_TRUE(std::regex_match(time, std::regex("[0-9]+\\.[0-9][0-9]"))) << time;
        const std::string expected = std::string("Copyright = Ours\r") +
                                     "Manufacturer = ACME\r"
                                     "Creator = \"a \\\"b\\\"\"\r"
                                     "ProfileType = Printer\r"
                                     "ProfileFormat = 2\r"
                                     "ProfilingTime = " +
                                     time +
                                     "\r"
                                     "SaveProfilerInfo = 1\r"
                                     "ProfilerVersion = \"" +
                                     KvKaleidonVersion() + "\"\r";
        const KvICCProfile& p = *profiler.GetProfile();
        EXPECT_EQ(InfoText(p), expected) << locale;
        // The store keeps what the tag leaves out.
        EXPECT_EQ(Option(profiler, ".LastBlackPoint"), "0 0 0 100");
        EXPECT_EQ(Option(profiler, "ProfilerVersion"), "<missing>");
        // The 'Info' text reads back as the store's data base.
        const KvDataBase info = KvGetProfileInfoDB(p, nullptr);
        EXPECT_EQ(Str(info.GetString("Creator", "")), "a \"b\"");
    }
}

TEST(QuillProfilerCalc, InfoTagSwitchAndTestResults)
{
    FixtureProfiler off;
    SetPrinterData(off);
    off.SetOption("SaveProfilerInfo", "0");
    off.CalcProfile(nullptr);
    EXPECT_EQ(off.GetProfile()->GetTag('Info', false), nullptr);
    EXPECT_EQ(Option(off, "SaveProfilerInfo"), "0");

    FixtureProfiler plain;
    SetPrinterData(plain);
    plain.CalcProfile(nullptr);
    EXPECT_EQ(InfoText(*plain.GetProfile()).find("Integrity"), std::string::npos);

    // An entry holding a zero byte (imported data only) would end the tag's text early;
    // it is left out and everything after it stays.
    FixtureProfiler zero;
    SetPrinterData(zero);
    zero.GetOptions()->SetString("Broken", KvString("a\0b", 3));
    zero.SetOption("InkTotal", "300");
    zero.CalcProfile(nullptr);
    const std::string zeroInfo = InfoText(*zero.GetProfile());
    EXPECT_EQ(zeroInfo.find("Broken"), std::string::npos);
    EXPECT_NE(zeroInfo.find("InkTotal = 300\r"), std::string::npos);
    EXPECT_NE(zeroInfo.find("ProfilerVersion"), std::string::npos);

    // A name beginning with '{', '}', '<' or '#' is written unquoted and reads back as
    // structure, at any depth: such an entry is left out too, and the entries after it
    // read back from the tag.
    FixtureProfiler braces;
    SetPrinterData(braces);
    braces.SetOption("Outer/}}}", "Cyan");
    braces.SetOption("#Note", "x");
    braces.SetOption("InkTotal", "300");
    braces.CalcProfile(nullptr);
    const KvDataBase bracesInfo = KvGetProfileInfoDB(*braces.GetProfile(), nullptr);
    EXPECT_FALSE(bracesInfo.Exists("Outer"));
    EXPECT_FALSE(bracesInfo.Exists("#Note"));
    EXPECT_EQ(Str(bracesInfo.GetString("InkTotal", "")), "300");
    EXPECT_EQ(Str(bracesInfo.GetString("SaveProfilerInfo", "")), "1");
    EXPECT_EQ(Option(braces, "InkTotal"), "300");

    // The grade line the program searches the written file for; the results stay in
    // the store and are written again, by name, by the next calculation.
    FixtureProfiler tested;
    SetPrinterData(tested);
    tested.SetOption("CalcProfileStatistic", "1");
    tested.CalcProfile(nullptr);
    const std::string line =
        "\"Integrity (PCS) relative colorimetric\" = \"0.0/0.0 (Avg/Max Lab)\"\r";
    EXPECT_NE(InfoText(*tested.GetProfile()).find(line), std::string::npos)
        << InfoText(*tested.GetProfile());
    EXPECT_EQ(Option(tested, "Integrity (PCS) relative colorimetric"), "0.0/0.0 (Avg/Max Lab)");
    const int count = tested.GetOptions()->GetCount();
    tested.CalcProfile(nullptr);
    EXPECT_EQ(tested.GetOptions()->GetCount(), count);
}

TEST(QuillProfilerCalc, StandardTags)
{
    // Defaults: creator 'Kvra', "Untitled.icc", manufacturer 0, the model as built.
    FixtureProfiler defaults;
    SetPrinterData(defaults);
    defaults.CalcProfile(nullptr);
    const KvICCProfile& d = *defaults.GetProfile();
    EXPECT_EQ(d.Header().creator, static_cast<unsigned>('Kvra'));
    EXPECT_EQ(d.Header().manufacturer, 0u);
    EXPECT_EQ(d.Header().model, static_cast<unsigned>('mdl0'));
    EXPECT_EQ(Str(d.GetDescription()), "Untitled.icc");
    EXPECT_FALSE(Str(d.GetText('cprt')).empty());
    EXPECT_EQ(d.GetTag('info', false), nullptr);
    EXPECT_EQ(d.GetTag('targ', false), nullptr);

    FixtureProfiler set;
    SetPrinterData(set);
    set.SetOption("Description", "Press A");
    set.SetOption("Copyright", "(c) Us");
    set.SetOption("Creator", "ab");
    set.SetOption("Manufacturer", "Maker");
    set.SetOption("Model", "X");
    set.SetOption("Flags", "3");
    set.SetOption("Attributes0", "1");
    set.SetOption("Attributes1", "4294967295");
    set.SetOption("Rendering", "2");
    set.SetOption("ProfileInfo", "public");
    set.CalcProfile(nullptr);
    const KvICCProfile& s = *set.GetProfile();
    EXPECT_EQ(Str(s.GetDescription()), "Press A");
    EXPECT_EQ(Str(s.GetText('cprt')), "(c) Us");
    EXPECT_EQ(s.Header().creator, static_cast<unsigned>('ab  '));
    EXPECT_EQ(s.Header().manufacturer, static_cast<unsigned>('Make'));
    EXPECT_EQ(s.Header().model, static_cast<unsigned>('X   '));
    EXPECT_EQ(s.Header().flags, 3u);
    EXPECT_EQ(s.Header().attributes[0], 1u);
    EXPECT_EQ(s.Header().attributes[1], 4294967295u);
    EXPECT_EQ(s.Header().renderingIntent, 2u);
    EXPECT_EQ(Str(s.GetText('info')), "public");
    EXPECT_EQ(set.GetRendering(7), 2);
    EXPECT_EQ(defaults.GetRendering(7), 7);

    // A profile built on an object of its own takes the result's version.
    FixtureProfiler v4;
    SetPrinterData(v4);
    v4.SetOption("ProfileFormat", "4");
    v4.CalcProfile(nullptr);
    EXPECT_EQ(v4.GetProfile()->Header().version,
              static_cast<unsigned>(KvICCProfileBasic::kVersion4));
}

TEST(QuillProfilerCalc, DataTagsAndOptionData)
{
    // Each ink printed alone somewhere tells it from the others.
    VectorSource device{{{0, 0, 0}, {100, 50, 0}, {0, 0, 60}, {0, 100, 0}, {100, 0, 0}}};
    VectorSource measured{{{100, 0, 0}, {50, 10, -20}, {30, 5, 5}, {48, 74, -3}, {55, -37, -50}}};
    KvVectorDataSet dcs = DataSet('CMY ', device);
    KvVectorDataSet pcs = DataSet('Lab ', measured);

    FixtureProfiler both;
    both.SetDCSData(5, &dcs);
    both.SetPCSData(5, &pcs);
    both.SetOption("SaveProfilerData", "7"); // bit 2 is not asked by the standard tags
    both.CalcProfile(nullptr);
    const std::string targ = Str(both.GetProfile()->GetText('targ'));
    EXPECT_FALSE(targ.empty());
    EXPECT_EQ(Str(both.GetProfile()->GetText('trg2')), targ);
    // The text reads back as the two data sets.
    const KvColorChart chart{KvString(targ.c_str())};
    EXPECT_EQ(chart.GetMatrix('DCS ').Width(), 5);
    EXPECT_EQ(chart.GetMatrix('CIE ').Width(), 5);

    // Data sets of different patch counts make no chart: neither tag. (A printer refuses
    // such a pair before it builds.)
    FixtureProfiler uneven;
    uneven.SetDCSData(5, &dcs);
    uneven.SetPCSData(3, &pcs);
    uneven.SetOption("SaveProfilerData", "3");
    EXPECT_EQ(ErrorOf([&] { uneven.CalcProfile(nullptr); }), 3u);
    KvICCProfile tags;
    uneven.SetTargDataTag(tags, uneven.mDCSData, uneven.mPCSData, 3);
    EXPECT_EQ(tags.GetTag('targ', false), nullptr);
    EXPECT_EQ(tags.GetTag('trg2', false), nullptr);

    // Chart text in "DCSData" and "PCSData" replaces the data sets; CMY data of an
    // RGB device become RGB (255 - 2.55 x); neither text reaches the 'Info' tag.
    FixtureProfiler fromText;
    VectorSource other{{{1, 2, 3}}};
    KvVectorDataSet one = DataSet('CMY ', other);
    fromText.SetDCSData(1, &one);
    fromText.SetOption("DCSData", targ.c_str());
    fromText.SetOption("PCSData", targ.c_str());
    fromText.SetOption("DCSDataType", "RGB");
    fromText.CalcProfile(nullptr);
    ASSERT_EQ(fromText.mDCSData.GetType(), static_cast<unsigned long>('RGB '));
    ASSERT_EQ(fromText.mDCSData.Width(), 5);
    EXPECT_NEAR(fromText.mDCSData(0, 1), 0.0, 1e-9);
    EXPECT_NEAR(fromText.mDCSData(1, 1), 127.5, 1e-9);
    EXPECT_NEAR(fromText.mDCSData(2, 2), 102.0, 1e-9);
    EXPECT_EQ(fromText.mPCSData.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_NEAR(fromText.mPCSData(2, 1), -20.0, 1e-4);
    const std::string info = InfoText(*fromText.GetProfile());
    EXPECT_EQ(info.find("DCSData ="), std::string::npos);
    EXPECT_EQ(info.find("PCSData ="), std::string::npos);
    EXPECT_NE(info.find("DCSDataType = RGB\r"), std::string::npos);

    // A failing data set keeps the data taken before.
    measured.failAt = 1;
    EXPECT_EQ(ErrorOf([&] { both.SetPCSData(5, &pcs); }), 23u);
    EXPECT_EQ(both.mPCSData.Width(), 5);
}

// The written file, read by lcms2: description from the target's name or the option,
// header, version, and the 'Info' tag; a text target gets the characterization text.
TEST(QuillProfilerCalc, SaveProfile)
{
    icctest::TempDir dir;
    FixtureProfiler profiler;
    profiler.SetOption("SaveProfilerData", "1");
    // Red, green and blue each printed alone.
    SetPrinterData(profiler);
    profiler.CalcProfile(nullptr);

    const std::string path = dir.File("Press B.icc");
    KvFileSpec fileSpec{KvString(path.c_str())};
    profiler.SaveProfile(fileSpec);
    char text[256] = {};
    {
        cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(h, nullptr);
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof(text));
        EXPECT_STREQ(text, "Press B.icc");
        EXPECT_EQ(cmsGetHeaderCreator(h), static_cast<cmsUInt32Number>('Kvra'));
        EXPECT_EQ(cmsGetEncodedICCversion(h), 0x02400000u);
        EXPECT_TRUE(cmsIsTag(h, static_cast<cmsTagSignature>('Info')));
        EXPECT_TRUE(cmsIsTag(h, static_cast<cmsTagSignature>('targ')));
        cmsCloseProfile(h);
    }

    // Version 4 and the description option.
    profiler.SetOption("ProfileFormat", "4");
    profiler.SetOption("Description", "Press C");
    profiler.CalcProfile(nullptr);
    profiler.SaveProfile(fileSpec);
    {
        cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(h, nullptr);
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof(text));
        EXPECT_STREQ(text, "Press C");
        EXPECT_EQ(cmsGetEncodedICCversion(h), 0x04200000u);
        cmsCloseProfile(h);
    }

    // A text target receives the characterization text only.
    const std::string txt = dir.File("data.txt");
    KvFileSpec textSpec{KvString(txt.c_str())};
    profiler.SaveProfile(textSpec);
    const std::string written = ReadFile(txt);
    const std::string targ = Str(profiler.GetProfile()->GetText('targ'));
    ASSERT_FALSE(targ.empty());
    EXPECT_EQ(written.substr(0, targ.size()), targ);

    // A failed write is an error, never success.
    KvFileSpec noFolder{KvString(dir.File("missing/data.txt").c_str())};
    EXPECT_EQ(ErrorOf([&] { profiler.SaveProfile(noFolder); }), 12u);
    KvFileSpec noFolderICC{KvString(dir.File("missing/p.icc").c_str())};
    EXPECT_EQ(ErrorOf([&] { profiler.SaveProfile(noFolderICC); }), 12u);
}

// A profile whose 'Info' names a file to embed and a display to install on: imported
// into a monitor calculation and saved, it embeds nothing and changes no display. The
// caller's own "MntrID" installs.
TEST(QuillProfilerCalc, HostileImportedOptionsActOnNothing)
{
    icctest::TempDir dir;
    OneDisplay display;
    ScopedPlatform platform(&display);

    KvICCProfile hostile(RGBPrinter());
    KvDataBase info;
    info.SetString("RefGamutProfile", "/etc/passwd");
    info.SetString("SaveProfiles", "1");
    info.SetString("MntrID", "0");
    info.SetString("ProfileType", "Monitor");
    KvSetProfileInfoDB(hostile, info, false);
    const std::string source = dir.File("hostile.icc");
    hostile.WriteFile(KvFileSpec(KvString(source.c_str())), 0, true, true);

    FixtureProfiler profiler;
    SetDisplayData(profiler);
    KvFileSpec sourceSpec{KvString(source.c_str())};
    profiler.ImportOptions(sourceSpec);
    EXPECT_EQ(Option(profiler, "ProfileType"), "Monitor");
    profiler.CalcProfile(nullptr);
    ASSERT_EQ(profiler.GetProfile()->GetDeviceClass(), static_cast<unsigned long>('mntr'));
    const std::string target = dir.File("mine.icc");
    KvFileSpec targetSpec{KvString(target.c_str())};
    profiler.SaveProfile(targetSpec);
    EXPECT_TRUE(display.installed.empty());
    KvICCProfile written;
    written.ReadFile(targetSpec, KvICCProfile::kReadAll);
    EXPECT_EQ(written.GetTag('PSRC', false), nullptr);
    const KvDataBase writtenInfo = KvGetProfileInfoDB(written, nullptr);
    for (const char* key : {"RefGamutProfile", "SaveProfiles", "MntrID"})
        EXPECT_FALSE(writtenInfo.Exists(key)) << key;

    profiler.SetOption("MntrID", "0");
    profiler.SaveProfile(targetSpec);
    ASSERT_EQ(display.installed.size(), 1u);
    EXPECT_EQ(display.installed[0], "77 " + target);

    // A printer profile never reaches the display list.
    FixtureProfiler printer;
    SetPrinterData(printer);
    printer.SetOption("MntrID", "0");
    printer.CalcProfile(nullptr);
    printer.SaveProfile(targetSpec);
    EXPECT_EQ(display.installed.size(), 1u);
}

// Long values and many options are stored, written into 'Info' and saved; a profile
// whose 'Info' holds 10^5 entries is imported without trouble.
TEST(QuillProfilerCalc, LargeOptionValuesAndCounts)
{
    icctest::TempDir dir;
    FixtureProfiler profiler;
    SetPrinterData(profiler);
    const std::string big(10 * 1024 * 1024, 'x');
    profiler.SetOption("ProfileInfo", big.c_str());
    profiler.SetOption("Copyright", big.c_str());
    profiler.SetOption("Creator", (big + " \"quoted\"").c_str());
    EXPECT_EQ(Str(profiler.GetOption("Copyright", "", false)).size(), big.size());

    const int many = 100000;
    std::string text;
    for (int i = 0; i < many; ++i)
        text += "X" + std::to_string(i) + " = " + std::to_string(i) + "\r";
    KvDataBase extra;
    extra.ReadFromString(text.c_str());
    profiler.GetOptions()->MergeDB(&extra, true, false);
    EXPECT_EQ(Str(profiler.GetOption("X99999", "", false)), "99999");
    profiler.CalcProfile(nullptr);
    const std::string info = InfoText(*profiler.GetProfile());
    EXPECT_NE(info.find("X99999 = 99999\r"), std::string::npos);
    EXPECT_NE(info.find("Creator = \"" + big), std::string::npos);
    EXPECT_EQ(Str(profiler.GetProfile()->GetText('cprt')).size(), big.size());
    const std::string path = dir.File("big.icc");
    KvFileSpec fileSpec{KvString(path.c_str())};
    profiler.SaveProfile(fileSpec);
    KvICCProfile back;
    back.ReadFile(fileSpec, KvICCProfile::kReadAll);
    EXPECT_EQ(InfoText(back), info);

    // Imported: the settings among them come in, the rest is refused.
    KvICCProfile crowded(RGBPrinter());
    text += "InkTotal = 290\rChannelInfo3 = Gold\r";
    KvDataBase crowd;
    crowd.ReadFromString(text.c_str());
    KvSetProfileInfoDB(crowded, crowd, false);
    const std::string source = dir.File("crowded.icc");
    crowded.WriteFile(KvFileSpec(KvString(source.c_str())), 0, true, true);
    QuillProfiler importer;
    KvFileSpec sourceSpec{KvString(source.c_str())};
    importer.ImportOptions(sourceSpec);
    EXPECT_EQ(Option(importer, "InkTotal"), "290");
    EXPECT_EQ(Option(importer, "ChannelInfo3"), "Gold");
    EXPECT_EQ(importer.GetOptions()->GetCount(), 4); // with "SrcType" and "DstType"
}

} // namespace file_QuillProfilerCalcTest
