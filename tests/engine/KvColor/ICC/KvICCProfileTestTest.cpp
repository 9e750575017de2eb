// The profile test suite: its table, result keys and store layout, the Standard run,
// the round-trip grade the engine stores with every profile, the point tests with their
// repairs, the slope test and the tests against stored measurements.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvTestResult.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCProfileTestTest
{

namespace
{
using Map = std::function<KvVector(const KvVector&)>;

// A transform on normalised values given by a function.
class MapCore : public KvTrafo
{
public:
    MapCore(int in, int out, Map f) : fIn(in), fOut(out), fF(std::move(f)) {}
    int GetSrcDim() const override { return fIn; }
    int GetDstDim(int) const override { return fOut; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y = fF(x);
        y.SetType(KvColorType::Dim2NormSpace(fOut));
        return y;
    }

private:
    int fIn, fOut;
    Map fF;
};

double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// An 'mft2' tag with identity tables and the CLUT filled from f.
KvICCLutTag* NewTable(icTagSignature sig, unsigned long src, unsigned long dst, int grid, Map f)
{
    const int in = KvColorType::GetDim(src), out = KvColorType::GetDim(dst);
    KvICCLutTag* tag = new KvICCLutTag('mft2', sig);
    tag->NewLut16Data(in, out, 256, 256, grid);
    tag->InitLut(src, dst);
    MapCore core(in, out, std::move(f));
    tag->FillLutLut(&core, nullptr);
    return tag;
}

// An RGB printer whose tables are exact inverses on its gamut: L* follows red, a* and b*
// follow green and blue on a quarter of their range, so that paper white (255, 255, 255)
// is Lab white and the gamut's faces lie on grid planes of the PCS-to-device tables.
KvSmartPtr<KvICCProfile> BuildRGBPrinter()
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = 'RGB ';
    p->Header().pcs = 'Lab ';
    p->AddDescriptionTag("Test RGB printer", 0);
    const Map toLab = [](const KvVector& x)
    { return KvVector(3, 0, x[0], 0.25 + 0.25 * x[1], 0.25 + 0.25 * x[2]); };
    const Map toRGB = [](const KvVector& x)
    { return KvVector(3, 0, x[0], Clamp01(4.0 * x[1] - 1.0), Clamp01(4.0 * x[2] - 1.0)); };
    for (int k = 0; k < 3; ++k)
    {
        p->AddTag(NewTable('A2B0' + k, 'RGB ', 'Lab ', 17, toLab), true);
        p->AddTag(NewTable('B2A0' + k, 'Lab ', 'RGB ', 33, toRGB), true);
    }
    return p;
}

// A copy of one such printer: the tables are built once and shared (read only); tests
// that change tables build their own.
KvSmartPtr<KvICCProfile> NewRGBPrinter()
{
    static const KvSmartPtr<KvICCProfile> master = BuildRGBPrinter();
    return KvSmartPtr<KvICCProfile>(new KvICCProfile(*master), true);
}
std::string Str(const KvString& s)
{
    return std::string(s.c_str());
}

KvTestResult ResultOf(KvICCProfileTest& suite)
{
    KvTestResult r;
    suite.GetResult(r);
    return r;
}

// The keys of the results under "Tests", in order.
std::vector<std::string> Keys(const KvTestResult& r)
{
    std::vector<std::string> keys;
    if (const KvDataBase* tests = r.GetDB("Tests"))
        for (int i = 0; i < tests->GetCount(); ++i)
            keys.push_back(Str(tests->GetIndexedName(i)));
    return keys;
}

std::string Entry(const KvTestResult& r, const std::string& key, const char* field)
{
    return Str(r.GetString(KvString(("Tests/" + key + "/" + field).c_str()), KvString("<none>")));
}

// Stores device values and the profile's own absolute colorimetric Lab of them as the
// profiling data ('targ'), so that the precision tests have something to compare.
void AddProfilingData(KvICCProfile& p)
{
    KvMatrix device(3, 27, 'RGB ');
    for (int i = 0; i < 27; ++i)
    {
        device.Value(0, i) = 127.5 * (i / 9);
        device.Value(1, i) = 127.5 * (i / 3 % 3);
        device.Value(2, i) = 127.5 * (i % 3);
    }
    KvSmartPtr<KvTrafo> t(p.NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvMatrix lab = t->TransformMatrix(device, nullptr);
    std::string text = "CGATS.17\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G "
                       "RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 27\n"
                       "BEGIN_DATA\n";
    for (int i = 0; i < 27; ++i)
        text += Str(KvString::printf("%d %.4f %.4f %.4f %.4f %.4f %.4f\n", i + 1,
                                     device.Value(0, i), device.Value(1, i), device.Value(2, i),
                                     lab.Value(0, i), lab.Value(1, i), lab.Value(2, i)));
    text += "END_DATA\n";
    p.AddTextTag('targ', KvString(text.c_str()));
}

void SetInfo(KvICCProfile& p, const char* key, const char* value)
{
    KvDataBase db;
    db.SetString(KvString(key), KvString(value));
    KvSetProfileInfoDB(p, db, false);
}

// Writes identity codes into the input (or output) tables of a 16-bit LUT tag, so that
// L* = 100 (0xFF00) reads short of the grid end (or the full output code reads as
// L* = 100.39).
void RawIdentityTables(KvICCLutTag& tag, bool input)
{
    const int channels = input ? tag.GetInDim() : tag.GetOutDim();
    const int entries = input ? tag.GetInLutLen() : tag.GetOutLutLen();
    std::vector<unsigned short> words(static_cast<size_t>(channels));
    for (int k = 0; k < entries; ++k)
    {
        const unsigned short code =
            static_cast<unsigned short>(std::lround(65535.0 * k / (entries - 1)));
        words.assign(static_cast<size_t>(channels), code);
        input ? tag.GetSetInWords(k, words.data(), true)
              : tag.GetSetOutWords(k, words.data(), true);
    }
}
} // namespace

TEST(KvICCProfileTest, TableNamesAndKeys)
{
    EXPECT_EQ(KvICCProfileTest::GetTestCount(), 23);
    const struct
    {
        int n;
        const char *name, *key, *help;
    } rows[] = {
        {0, "Standard", "Standard", "Some automatically selected tests."},
        {3, "Hue-Consitency", "HueConsitency", "Hue Consistency for the given rendering intent"},
        {16, "Slope (DCS-to-PCS)", "SlopeDCS2PCS)",
         "Slope (DCS-to-PCS) calculates the slope when converting from DCS to PCS for the given "
         "rendering intent"},
        {17, "Slope (PCS-to-DCS)", "SlopePCS2DCS)",
         "Slope (PCS-to-DCS) calculates the slope when converting from PCS to DCS for the given "
         "rendering intent"},
        {18, "ICC Conformance", "ICCConformance", "Conformance to ICC profile format fileSpec"},
        {22, "Merge Device Link", "MergeDeviceLink", ""},
        {23, "", "", ""},
        {-1, "", "", ""},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(Str(KvICCProfileTest::GetTestName(r.n)), r.name) << r.n;
        EXPECT_EQ(Str(KvICCProfileTest::GetTestKey(r.n)), r.key) << r.n;
        EXPECT_EQ(Str(KvICCProfileTest::GetTestHelp(r.n)), r.help) << r.n;
    }

    const struct
    {
        int n, intent;
        const char *name, *key, *ri;
    } intents[] = {
        {1, 0, "Integrity (PCS) perceptual", "IntegrityPCSPerceptual", "perceptual"},
        {1, 1, "Integrity (PCS) relative colorimetric", "IntegrityPCSRelativeColorimetric",
         "relative colorimetric"},
        {2, 2, "Integrity (DCS) saturation", "IntegrityDCSSaturation", "saturation"},
        {13, 3, "WhitePoint (DCS-to-PCS) absolute colorimetric",
         "WhitePointDCS2PCSAbsoluteColorimetric", "absolute colorimetric"},
        {1, 5, "Integrity (PCS) 5", "IntegrityPCS5", "5"},
        {2, 4, "Integrity (DCS) 4", "IntegrityDCS4", "4"},
        {7, -1, "DeviceLink-Integrity (PCS)", "DeviceLinkIntegrityPCS4294967295", "4294967295"},
        {3, -2, "Hue-Consitency", "HueConsitency4294967294", "4294967294"},
    };
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    KvICCProfileTest suite(*p, false);
    for (const auto& c : intents)
    {
        EXPECT_EQ(Str(KvICCProfileTest::GetTestResultName(c.n, c.intent)), c.name);
        const std::string key = Str(suite.CreateTestResultKey(c.n, c.intent));
        EXPECT_EQ(key, c.key);
        const KvTestResult r = ResultOf(suite);
        EXPECT_EQ(Entry(r, key, "Name"), c.name);
        EXPECT_EQ(Entry(r, key, "RI"), c.ri);
        EXPECT_EQ(Entry(r, key, "TagName"), Str(KvICCProfileTest::GetTestKey(c.n)));
    }
}

TEST(KvTestResult, LookupByKeyOrNameAndImplicitEntries)
{
    KvTestResult r;
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_FALSE(r.Exists("x"));
    EXPECT_EQ(ErrorOf([&] { r.GetSuccess("x"); }), 9u);
    EXPECT_EQ(ErrorOf([&] { r.GetResultText("x"); }), 9u);
    EXPECT_EQ(ErrorOf([&] { r.GetName(0); }), 9u);
    r.SetResultDB("k", nullptr, false);
    EXPECT_EQ(r.GetCount(), 0);

    for (const char* key : {"A", "B", "C"})
    {
        KvDataBase* e = new KvDataBase();
        e->SetString("Name", KvString(key) + " name");
        r.SetResultDB(key, e, true);
    }
    // A name without a result makes result number 3 named after it.
    r.SetSuccess("ICC Conformance ProfileType", false);
    EXPECT_EQ(r.GetCount(), 4);
    EXPECT_EQ(Str(r.GetString("Tests/3/Name", "")), "ICC Conformance ProfileType");
    EXPECT_EQ(Str(r.GetString("Tests/3/Success", "")), "false");
    EXPECT_TRUE(r.Exists("ICC Conformance ProfileType"));
    EXPECT_FALSE(r.GetSuccess("ICC Conformance ProfileType"));
    EXPECT_EQ(Str(r.GetName(3)), "ICC Conformance ProfileType");

    // By key and by display name reach the same result; no new one is made.
    r.SetResultText("B", "by key");
    r.SetErrorText("B name", "by name");
    EXPECT_EQ(r.GetCount(), 4);
    EXPECT_EQ(Str(r.GetResultText("B name")), "by key");
    EXPECT_EQ(Str(r.GetString("Tests/B/ErrorText", "")), "by name");
    // No "Success" reads as passed.
    EXPECT_TRUE(r.GetSuccess("A"));
    EXPECT_FALSE(r.HasSuccess("A"));
    EXPECT_TRUE(r.HasSuccess("ICC Conformance ProfileType"));
    EXPECT_EQ(Str(r.GetResultText("A")), "");
    EXPECT_EQ(ErrorOf([&] { r.GetName(4); }), 7u);

    // A copy is a store of its own.
    KvTestResult copy = r;
    copy.SetSuccess("A", false);
    EXPECT_TRUE(r.GetSuccess("A"));
    EXPECT_FALSE(copy.GetSuccess("A"));
}

TEST(KvICCProfileTest, DoTestRecordsLastTestAndReplacesEntries)
{
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    const int refs = p->RefCount();
    {
        KvICCProfileTest suite(*p, false);
        EXPECT_EQ(p->RefCount(), refs + 1);
        EXPECT_FALSE(suite.GetResult());

        EXPECT_TRUE(suite.DoTest(1));
        EXPECT_TRUE(suite.GetResult());
        KvTestResult r = ResultOf(suite);
        EXPECT_EQ(Str(r.GetString("Name", "")), Str(KvICCProfileTest::GetTestHelp(1)));
        EXPECT_EQ(Str(r.GetString("Description", "")), "Profile: Test RGB printer");

        // The second run at the same intent starts a fresh entry in the same place.
        suite.SetParam("PCSIntegrityMaxLimit", -1);
        EXPECT_FALSE(suite.DoTest(1));
        EXPECT_FALSE(suite.GetResult());
        r = ResultOf(suite);
        EXPECT_EQ(Keys(r), std::vector<std::string>{"IntegrityPCSRelativeColorimetric"});
        EXPECT_EQ(Entry(r, "IntegrityPCSRelativeColorimetric", "Success"), "false");
        EXPECT_EQ(Str(r.GetString("Name", "x")), "");

        // The grey-balance test runs nothing and fails; numbers outside the table are
        // refused before anything is written.
        EXPECT_FALSE(suite.DoTest(20));
        EXPECT_EQ(Str(ResultOf(suite).GetString("Name", "x")), "");
        for (int n : {23, -1, 1000})
            EXPECT_EQ(ErrorOf([&] { suite.DoTest(n); }), 7u) << n;
        EXPECT_EQ(ResultOf(suite).GetCount(), 1);
        EXPECT_TRUE(suite.TestProfile(20));

        // Test 3 measures nothing: it empties the colours and leaves the store alone.
        EXPECT_FALSE(suite.GetSampleData().Width() == 0);
        EXPECT_TRUE(suite.DoTest(3));
        EXPECT_EQ(suite.GetSampleData().Width(), 0);
        EXPECT_EQ(suite.GetRefData().Width(), 0);
        EXPECT_EQ(ResultOf(suite).GetCount(), 1);
    }
    EXPECT_EQ(p->RefCount(), refs);
}

// The grade the engine stores with every profile, read back from the saved file as the
// program reads it; the same text whatever the locale.
TEST(KvICCProfileTest, ExactRoundTripGradeInSavedProfile)
{
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string previous = saved != nullptr ? saved : "C";
    for (const char* locale : {"C", "de_DE.UTF-8"})
    {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;
        KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
        KvICCProfileTest suite(*p, false);
        suite.SetRendering(1);
        EXPECT_TRUE(suite.DoTest(1));
        const KvTestResult r = ResultOf(suite);
        const std::string key = "IntegrityPCSRelativeColorimetric";
        EXPECT_EQ(Entry(r, key, "Name"), "Integrity (PCS) relative colorimetric") << locale;
        EXPECT_EQ(Entry(r, key, "ResultText"), "0.0/0.0 (Avg/Max Lab)") << locale;
        EXPECT_EQ(Entry(r, key, "Success"), "true") << locale;
        EXPECT_EQ(Entry(r, key, "Values/Average"), "0.00") << locale;
        EXPECT_EQ(Entry(r, key, "Values/ColorSpace"), "Lab") << locale;
        // Both compared sets are the RGB-Large chart in Lab.
        EXPECT_EQ(suite.GetRefData().GetType(), static_cast<unsigned long>('Lab '));
        EXPECT_EQ(suite.GetRefData().Width(), suite.GetSampleData().Width());
        EXPECT_GT(suite.GetRefData().Width(), 100);

        // What the profile calculator stores: every result text under its name.
        KvDataBase settings;
        settings.SetString("ProfileType", "Printer");
        for (int i = 0; i < r.GetCount(); ++i)
        {
            const KvDataBase* e = r.GetDB("Tests")->GetIndexedDB(i);
            settings.SetString(e->GetString("Name", ""), e->GetString("ResultText", ""));
        }
        KvSetProfileInfoDB(*p, settings, false);
        icctest::TempDir dir;
        const std::string path = dir.File("graded.icc");
        p->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
        const icctest::Bytes bytes = icctest::ReadAll(path);
        const std::string file(bytes.begin(), bytes.end());
        EXPECT_NE(
            file.find("\"Integrity (PCS) relative colorimetric\" = \"0.0/0.0 (Avg/Max Lab)\""),
            std::string::npos)
            << locale;
    }
    std::setlocale(LC_ALL, previous.c_str());
}

// Which tests the Standard run makes of a printer profile, in order, and how its switches
// leave them out. The stored measurements give test 4 an entry of its own.
TEST(KvICCProfileTest, StandardRunOfRGBPrinter)
{
    const std::vector<std::string> all = {
        "IntegrityDCSPerceptual",
        "IntegrityDCSRelativeColorimetric",
        "IntegrityDCSSaturation",
        "IntegrityPCSPerceptual",
        "IntegrityPCSRelativeColorimetric",
        "IntegrityPCSSaturation",
        "PrecisionDCS2PCSAbsoluteColorimetric",
        "BlackPointPCS2DCSPerceptual",
        "BlackPointPCS2DCSRelativeColorimetric",
        "BlackPointPCS2PCSPerceptual",
        "BlackPointPCS2PCSRelativeColorimetric",
        "WhitePointPCS2DCSPerceptual",
        "WhitePointPCS2DCSRelativeColorimetric",
        "WhitePointDCS2PCSPerceptual",
        "WhitePointDCS2PCSRelativeColorimetric",
        "WhitePointDCS2PCSAbsoluteColorimetric",
    };
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    AddProfilingData(*p);
    {
        KvICCProfileTest suite(*p, false);
        EXPECT_TRUE(suite.DoTest(0));
        EXPECT_TRUE(suite.GetResult());
        const KvTestResult r = ResultOf(suite);
        EXPECT_EQ(Keys(r), all);
        EXPECT_EQ(Str(r.GetString("Name", "")), "Some automatically selected tests.");
        EXPECT_EQ(Entry(r, "PrecisionDCS2PCSAbsoluteColorimetric", "ResultText"),
                  "0.0/0.0 (Avg/Max Lab)");
        EXPECT_EQ(Entry(r, "IntegrityPCSRelativeColorimetric", "ResultText"),
                  "0.0/0.0 (Avg/Max Lab)");
        // The steps set the intent of the suite in turn: test 18 ran last at 3.
        EXPECT_EQ(suite.GetRendering(), 3);
    }

    // Switches: off by "0", any other text than "1"/"true"; the conformance entry is
    // written only when the class contradicts the recorded kind of profile.
    const struct
    {
        const char* key;
        std::vector<std::string> gone;
    } switches[] = {
        {"TestDCSIntegrity",
         {"IntegrityDCSPerceptual", "IntegrityDCSRelativeColorimetric", "IntegrityDCSSaturation"}},
        {"TestPCSIntegrity",
         {"IntegrityPCSPerceptual", "IntegrityPCSRelativeColorimetric", "IntegrityPCSSaturation"}},
        {"TestDCS2PCS", {"PrecisionDCS2PCSAbsoluteColorimetric"}},
        {"TestBlackPointPCS2PCS",
         {"BlackPointPCS2PCSPerceptual", "BlackPointPCS2PCSRelativeColorimetric"}},
        {"TestWhitePointDCS2PCS",
         {"WhitePointDCS2PCSPerceptual", "WhitePointDCS2PCSRelativeColorimetric",
          "WhitePointDCS2PCSAbsoluteColorimetric"}},
    };
    for (const auto& s : switches)
    {
        KvICCProfileTest suite(*p, false);
        suite.SetParam(s.key, 0);
        suite.DoTest(0);
        std::vector<std::string> expected;
        for (const std::string& k : all)
            if (std::find(s.gone.begin(), s.gone.end(), k) == s.gone.end()) expected.push_back(k);
        EXPECT_EQ(Keys(ResultOf(suite)), expected) << s.key;
    }

    SetInfo(*p, "ProfileType", "DeviceLink");
    KvICCProfileTest contradicted(*p, false);
    contradicted.DoTest(0);
    const KvTestResult r = ResultOf(contradicted);
    ASSERT_EQ(r.GetCount(), static_cast<int>(all.size()) + 1);
    EXPECT_EQ(Str(r.GetName(r.GetCount() - 1)), "ICC Conformance ProfileType");
    EXPECT_FALSE(r.GetSuccess("ICC Conformance ProfileType"));
}

TEST(KvICCProfileTest, ConformanceOfClassAndRecordedKind)
{
    const struct
    {
        const char* kind; // null: no 'Info' tag
        unsigned long cls;
        bool ok;
    } cases[] = {
        {nullptr, 'prtr', true},
        {"Printer", 'prtr', true},
        {"Printer", 'link', false},
        {"DeviceLink", 'prtr', false},
        {"DirectLink", 'link', true},
        {"LinearizationDeviceLink", 'mntr', false},
        {"InkLimitDeviceLink", 'link', true},
        {"Monitor", 'link', true},
    };
    for (const auto& c : cases)
    {
        KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
        p->Header().deviceClass = static_cast<unsigned int>(c.cls);
        if (c.kind != nullptr) SetInfo(*p, "ProfileType", c.kind);
        KvICCProfileTest suite(*p, false);
        EXPECT_EQ(suite.DoTest(18), c.ok) << (c.kind ? c.kind : "none");
        const KvTestResult r = ResultOf(suite);
        EXPECT_EQ(r.GetCount(), c.ok ? 0 : 1);
        EXPECT_EQ(r.Exists("ICC Conformance ProfileType"), !c.ok);
    }
    // A damaged 'Info' tag reads as no settings.
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    p->AddTextTag('Info', "ProfileType Printer");
    KvICCProfileTest suite(*p, false);
    EXPECT_TRUE(suite.DoTest(18));
    EXPECT_EQ(Str(GetProfilerInfo(*p, "ProfileType")), "");

    // Without LUT tags there is nothing to compare with a reference profile.
    KvSmartPtr<KvICCProfile> bare(new KvICCProfile(), true);
    KvICCProfileTest bareSuite(*bare, false);
    EXPECT_TRUE(bareSuite.AutoCompareProfiles());
    EXPECT_EQ(ResultOf(bareSuite).GetCount(), 0);
}

TEST(KvICCProfileTest, PrecisionAgainstStoredMeasurements)
{
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    {
        // Without data test 4 passes silently and test 5 fails with its message.
        KvICCProfileTest suite(*p, false);
        suite.SetRendering(0);
        EXPECT_TRUE(suite.DoTest(4));
        EXPECT_EQ(ResultOf(suite).GetCount(), 0);
        EXPECT_FALSE(suite.DoTest(5));
        const KvTestResult r = ResultOf(suite);
        EXPECT_EQ(Keys(r), std::vector<std::string>{"PrecisionPCS2DCSAbsoluteColorimetric"});
        EXPECT_EQ(Entry(r, "PrecisionPCS2DCSAbsoluteColorimetric", "Success"), "false");
        EXPECT_EQ(Entry(r, "PrecisionPCS2DCSAbsoluteColorimetric", "ErrorText"),
                  "No measurement data found.");
    }
    AddProfilingData(*p);
    KvICCProfileTest suite(*p, false);
    suite.SetRendering(0);
    EXPECT_TRUE(suite.DoTest(4));
    EXPECT_TRUE(suite.DoTest(5));
    const KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"PrecisionDCS2PCSAbsoluteColorimetric",
                                                 "PrecisionPCS2DCSAbsoluteColorimetric"}));
    // The model fitted to 27 patches reads the profile's separations back closely.
    const double avg =
        std::stod(Entry(r, "PrecisionPCS2DCSAbsoluteColorimetric", "Values/Average"));
    EXPECT_LT(avg, 1.0);
    EXPECT_EQ(suite.GetRefData().Width(), 27);
    // A limit below the average fails the test.
    suite.SetParam("PCS2DCSPrecisionAverageLimit", -1);
    EXPECT_FALSE(suite.DoTest(5));
    // The matrix form compares what it is given.
    KvMatrix device(3, 1, 'RGB '), measured(3, 1, 'Lab ');
    measured.Fill(0.0);
    device.Value(0, 0) = 255.0;
    device.Value(1, 0) = 255.0;
    device.Value(2, 0) = 255.0;
    measured.Value(0, 0) = 97.0;
    EXPECT_TRUE(suite.TestDCS2PCS(device, measured, 1, 3.01, 3.01));
    EXPECT_FALSE(suite.TestDCS2PCS(device, measured, 1, 2.99, 1000));
    EXPECT_EQ(Entry(ResultOf(suite), "PrecisionDCS2PCSRelativeColorimetric", "ResultText"),
              "3.0/3.0 (Avg/Max Lab)");
}

namespace
{
// A suite whose black-point test makes two entries, judges one and then stops with an
// exception that is no engine error.
class StoppingSuite : public KvICCProfileTest
{
public:
    using KvICCProfileTest::KvICCProfileTest;
    bool TestBlackPointPCS2DCS(icRenderingIntent intent) override
    {
        const KvString judged = CreateTestResultKey(11, intent);
        ErrorStatistic(KvMatrix(3, 0, 'Lab '), KvMatrix(3, 0, 'Lab '), 1.0, 1.0, judged);
        CreateTestResultKey(10, intent);
        throw std::runtime_error("out of memory");
    }
};
} // namespace

// The chart stored in the profile passes the data gate before the profile is compared with
// it: an L* of 392 or an ink of 900 % was compared as it stood, and the check found no
// problem. Both precision tests refuse it with 10 naming the set, the patch and the field.
TEST(KvICCProfileTest, StoredChartPassesTheDataGate)
{
    const struct
    {
        const char* rows;
        const char* named;
    } cases[] = {
        {"1 0 0 0 392 0 0\n2 255 255 255 0 0 0\n", "measurements: patch 1, field LAB_L: 392"},
        {"1 0 0 0 20 0 0\n2 255 900 255 95 0 0\n", "device values: patch 2, field RGB_G: 900"},
    };
    for (const auto& c : cases)
    {
        KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
        p->AddTextTag('targ', (std::string("CGATS.17\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
                                           "SAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\n"
                                           "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n") +
                               c.rows + "END_DATA\n")
                                  .c_str());
        for (const bool forward : {true, false})
        {
            KvICCProfileTest suite(*p, false);
            std::string message;
            EXPECT_EQ(ErrorOf([&]
                              {
                                  if (forward)
                                      suite.TestDCS2PCS(1e6, 1e6);
                                  else
                                      suite.TestPCS2DCSPrecision(1e6, 1e6);
                              },
                              &message),
                      10u)
                << c.named;
            EXPECT_NE(message.find(std::string("the profile's stored chart: ") + c.named),
                      std::string::npos)
                << message;
        }
    }
}

// A test that stops with an error has not passed: the entries it made without a verdict
// read as failed with the error's text, and so does the suite's outcome; the error still
// reaches the caller.
TEST(KvICCProfileTest, StoppedTestReadsAsFailed)
{
    const std::string key = "PrecisionPCS2DCSAbsoluteColorimetric";
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    // Measurement data cut off inside the data format.
    p->AddTextTag('targ', "CGATS.17\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R");
    KvICCProfileTest suite(*p, false);
    ASSERT_TRUE(suite.DoTest(1));
    const unsigned long code = ErrorOf([&] { suite.DoTest(5); });
    ASSERT_EQ(code, 19u);
    KvTestResult r = ResultOf(suite);
    EXPECT_FALSE(r.GetSuccess(KvString(key.c_str())));
    EXPECT_EQ(Entry(r, key, "ErrorText").rfind("Error=19", 0), 0u) << Entry(r, key, "ErrorText");
    EXPECT_FALSE(suite.GetResult());
    EXPECT_EQ(Str(r.GetString("Name", "x")), "");
    // Called directly, the test records its failure too.
    KvICCProfileTest direct(*p, false);
    EXPECT_EQ(ErrorOf([&] { direct.TestPCS2DCSPrecision(1e6, 1e6); }), code);
    EXPECT_EQ(Entry(ResultOf(direct), key, "Success"), "false");

    // Any exception, also inside the Standard run; a verdict already given stays.
    StoppingSuite stopping(*p, false);
    stopping.SetParam("TestDCSIntegrity", 0);
    stopping.SetParam("TestPCSIntegrity", 0);
    EXPECT_THROW(stopping.DoTest(0), std::runtime_error);
    r = ResultOf(stopping);
    EXPECT_EQ(Entry(r, "BlackPointPCS2PCSPerceptual", "Success"), "true");
    EXPECT_EQ(Entry(r, "BlackPointPCS2DCSPerceptual", "Success"), "false");
    EXPECT_EQ(Entry(r, "BlackPointPCS2DCSPerceptual", "ErrorText"), "out of memory");
    EXPECT_FALSE(stopping.GetResult());
}

// A version 2 table whose L* = 100 (0xFF00) reads short of its grid end gets its L* curve
// stretched, once; a table that already reads it at the end is left alone.
TEST(KvICCProfileTest, WhitePointRepairOfVersion2Tables)
{
    struct Case
    {
        int test;
        icTagSignature sig;
        bool input;
    };
    for (const Case c : {Case{12, 'B2A1', true}, Case{13, 'A2B1', false}})
    {
        SCOPED_TRACE(c.test);
        KvSmartPtr<KvICCProfile> p = BuildRGBPrinter();
        auto* tag = dynamic_cast<KvICCLutTag*>(p->GetTag(c.sig, true));
        ASSERT_NE(tag, nullptr);
        const std::string key = Str(KvICCProfileTest::GetTestKey(c.test)) + "RelativeColorimetric";

        // The tables as made read white right: no repair, and a verdict without one.
        {
            KvICCProfileTest suite(*p, false);
            suite.SetRepair(true);
            EXPECT_TRUE(suite.DoTest(c.test));
            const KvTestResult r = ResultOf(suite);
            EXPECT_EQ(Entry(r, key, "ResultText").find("REPAIRED"), std::string::npos);
            EXPECT_EQ(Entry(r, key, "Success"), "<none>");
        }
        RawIdentityTables(*tag, c.input);
        {
            KvICCProfileTest suite(*p, false);
            EXPECT_TRUE(suite.DoTest(c.test));
            const KvTestResult r = ResultOf(suite);
            EXPECT_EQ(Entry(r, key, "Success"), "false") << Entry(r, key, "ResultText");
        }
        {
            KvICCProfileTest suite(*p, false);
            suite.SetRepair(true);
            EXPECT_TRUE(suite.DoTest(c.test));
            const std::string text = Entry(ResultOf(suite), key, "ResultText");
            EXPECT_EQ(text.substr(text.size() - 9), " REPAIRED") << text;
        }
        // Repaired, the white comes out right and a second repair finds nothing to do.
        {
            KvICCProfileTest suite(*p, false);
            EXPECT_TRUE(suite.DoTest(c.test));
            const KvTestResult r = ResultOf(suite);
            EXPECT_EQ(Entry(r, key, "Success"), "true") << Entry(r, key, "ResultText");
            suite.SetRepair(true);
            suite.DoTest(c.test);
            EXPECT_EQ(Entry(ResultOf(suite), key, "ResultText").find("REPAIRED"),
                      std::string::npos);
        }
    }
}

TEST(KvICCProfileTest, PointTestsWriteColourAndTotal)
{
    {
        KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
        KvICCProfileTest suite(*p, false);
        suite.DoTest(10);
        suite.DoTest(11);
        suite.SetRendering(3);
        suite.DoTest(12);
        const KvTestResult r = ResultOf(suite);
        // Lab black: a* = b* = 0 reads as full green and blue on this printer.
        EXPECT_EQ(Entry(r, "BlackPointPCS2DCSRelativeColorimetric", "ResultText"),
                  "0.0 255.0 255.0 (RGB) Sum=510.0");
        EXPECT_EQ(Entry(r, "BlackPointPCS2DCSRelativeColorimetric", "ColorValues/Sum"), "510.00");
        EXPECT_EQ(Entry(r, "BlackPointPCS2DCSRelativeColorimetric", "ColorValues/TAC"), "<none>");
        EXPECT_EQ(Entry(r, "BlackPointPCS2PCSRelativeColorimetric", "ColorValues/ColorSpace"),
                  "Lab");
        EXPECT_EQ(Entry(r, "BlackPointPCS2PCSRelativeColorimetric", "ResultText"),
                  "0.00 0.00 0.00 (Lab)");
        // Absolute colorimetric white points give no verdict.
        EXPECT_EQ(Entry(r, "WhitePointPCS2DCSAbsoluteColorimetric", "ResultText"),
                  "255.0 255.0 255.0 (RGB)");
        EXPECT_EQ(Entry(r, "WhitePointPCS2DCSAbsoluteColorimetric", "Success"), "<none>");
    }
    {
        // CMYK: the total ink in percent.
        KvSmartPtr<KvICCProfile> p = iccfixtures::NewTaggedCMYKProfile({0, 1, 2}, 5);
        KvICCProfileTest suite(*p, false);
        suite.DoTest(10);
        const KvTestResult r = ResultOf(suite);
        const std::string key = "BlackPointPCS2DCSRelativeColorimetric";
        const double tac = std::stod(Entry(r, key, "ColorValues/TAC"));
        EXPECT_NEAR(tac, 130.0, 1.0);
        const std::string text = Entry(r, key, "ResultText");
        EXPECT_NE(text.find(" (CMYK) TAC=" + Str(KvString::printf("%.1f%%", tac))),
                  std::string::npos)
            << text;
        EXPECT_EQ(Entry(r, key, "ColorValues/Sum"), "<none>");
    }
    {
        // A profile without tables records the error in the entry and goes on.
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->Header().deviceClass = 'prtr';
        p->Header().colorSpace = 'RGB ';
        p->Header().pcs = 'Lab ';
        KvICCProfileTest suite(*p, false);
        for (int n : {1, 2, 10, 11, 12, 13, 16, 17})
        {
            SCOPED_TRACE(n);
            const bool passed = suite.DoTest(n);
            EXPECT_EQ(passed, n >= 10);
            const std::string key = Str(KvICCProfileTest::GetTestKey(n)) + "RelativeColorimetric";
            EXPECT_EQ(Entry(ResultOf(suite), key, "Success"), "false");
            EXPECT_NE(Entry(ResultOf(suite), key, "ErrorText").find("Error="), std::string::npos);
        }
    }
}

TEST(KvICCProfileTest, DeviceLinkWhitePointAndStandardRun)
{
    KvSmartPtr<KvICCProfile> link(new KvICCProfile(), true);
    link->Header().deviceClass = 'link';
    link->Header().colorSpace = 'RGB ';
    link->Header().pcs = 'CMYK';
    link->AddTag(iccfixtures::NewLut('A2B0', 'RGB ', 'CMYK', 5, 0), true);
    KvICCProfileTest suite(*link, false);
    for (const char* key :
         {"TestDLOutputPCSIntegrity", "TestDLOutputDCSIntegrity", "TestDeviceLinkPurity"})
        suite.SetParam(key, 0);
    EXPECT_TRUE(suite.DoTest(0));
    const KvTestResult r = ResultOf(suite);
    // Only the white point at intent 0, filed without intent words.
    EXPECT_EQ(Keys(r), std::vector<std::string>{"WhitePointDCS2PCS4294967295"});
    EXPECT_EQ(Entry(r, "WhitePointDCS2PCS4294967295", "Name"), "WhitePoint (DCS-to-PCS)");
    EXPECT_EQ(Entry(r, "WhitePointDCS2PCS4294967295", "ColorValues/ColorSpace"), "CMYK");
    // Paper white does not stay ink-free through this link.
    EXPECT_EQ(Entry(r, "WhitePointDCS2PCS4294967295", "Success"), "false");
}

// The slope looks at the neighbours along every channel: on this printer L* follows red
// at 100/255 per RGB step, a* and b* follow green and blue at 64/255, so the largest slope
// is the red one everywhere.
TEST(KvICCProfileTest, SlopeOverAllChannels)
{
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    KvICCProfileTest suite(*p, false);
    EXPECT_TRUE(suite.DoTest(16));
    KvTestResult r = ResultOf(suite);
    const std::string base = "SlopeDCS2PCS)RelativeColorimetric";
    EXPECT_EQ(Keys(r), (std::vector<std::string>{base, "1", "2", "3"}));
    EXPECT_EQ(Entry(r, base, "ResultText"), "<none>");
    const double max = std::stod(Str(r.GetResultText(KvString((base + " (Max)").c_str()))));
    const double avg = std::stod(Str(r.GetResultText(KvString((base + " (Average)").c_str()))));
    EXPECT_NEAR(max, 100.0 / 255.0, 2e-3);
    EXPECT_NEAR(avg, 100.0 / 255.0, 2e-3);
    const long maxId = std::stol(Str(r.GetResultText(KvString((base + " (MaxId)").c_str()))));
    const KvMatrix grid = suite.GetRefData(), slopes = suite.GetSampleData();
    ASSERT_EQ(grid.Width(), 17 * 17 * 17);
    EXPECT_EQ(grid.GetType(), static_cast<unsigned long>('RGB '));
    ASSERT_EQ(slopes.Width(), grid.Width());
    EXPECT_EQ(slopes.GetType(), static_cast<unsigned long>('GRAY'));
    EXPECT_NEAR(slopes.Value(0, maxId), 10.0 * max, 1e-5);
    EXPECT_EQ(slopes.Value(1, maxId), 0.0);
    EXPECT_EQ(slopes.Value(2, 0), 0.0);

    // Backwards the grid is Lab: a* and b* are read back at 255/64 per unit.
    EXPECT_TRUE(suite.DoTest(17));
    r = ResultOf(suite);
    const std::string back = "SlopePCS2DCS)RelativeColorimetric (Max)";
    EXPECT_NEAR(std::stod(Str(r.GetResultText(KvString(back.c_str())))), 4.0 * 255.0 / 256.0, 0.02);
    EXPECT_EQ(r.GetCount(), 8);
}

// Every channel's neighbours count, whatever its place in the grid: on these printers L*
// follows one channel steeply (80 per full range), a* and b* two others gently, so the
// largest slope, and everywhere the slope, is the steep channel's. A grid walked by
// another stride than the grid's point count misses the steep neighbours of all but
// the last channel.
TEST(KvICCProfileTest, SlopeOfTheSteepChannelWhereverItLies)
{
    struct Case
    {
        unsigned long space;
        double range; // of a device channel
        int steep;
    };
    for (const Case c : {Case{'RGB ', 255.0, 0}, Case{'RGB ', 255.0, 1}, Case{'RGB ', 255.0, 2},
                         Case{'CMYK', 100.0, 1}})
    {
        const int n = KvColorType::GetDim(c.space);
        SCOPED_TRACE(std::to_string(n) + " channels, steep " + std::to_string(c.steep));
        const int steep = c.steep;
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->Header().deviceClass = 'prtr';
        p->Header().colorSpace = static_cast<unsigned int>(c.space);
        p->Header().pcs = 'Lab ';
        const Map toLab = [n, steep](const KvVector& x)
        {
            return KvVector(3, 0, 0.1 + 0.8 * x[steep], 0.5 + 0.1 * x[(steep + 1) % n],
                            0.5 + 0.1 * x[(steep + 2) % n]);
        };
        p->AddTag(NewTable('A2B1', c.space, 'Lab ', n < 4 ? 17 : 11, toLab), true);
        KvICCProfileTest suite(*p, false);
        EXPECT_TRUE(suite.DoTest(16));
        const KvTestResult r = ResultOf(suite);
        ASSERT_EQ(Entry(r, "SlopeDCS2PCS)RelativeColorimetric", "Success"), "<none>");
        const std::string base = "SlopeDCS2PCS)RelativeColorimetric";
        const double max = std::stod(Str(r.GetResultText(KvString((base + " (Max)").c_str()))));
        const double avg = std::stod(Str(r.GetResultText(KvString((base + " (Average)").c_str()))));
        EXPECT_NEAR(max, 80.0 / c.range, 2e-3);
        EXPECT_NEAR(avg, 80.0 / c.range, 2e-3);
    }
}

// Average and maximum of the Euclidean distances, each against its own limit (a limit
// reached still passes, NaN fails), written with two decimals and as the one-line text.
TEST(KvICCProfileTest, ErrorStatisticLimitsAndText)
{
    KvSmartPtr<KvICCProfile> p = NewRGBPrinter();
    KvICCProfileTest suite(*p, false);
    KvMatrix a(3, 2, 'Lab '), b(3, 2, 'Lab ');
    a.Fill(0.0);
    b.Fill(0.0);
    a.Value(0, 0) = a.Value(0, 1) = 50.0;
    b.Value(0, 0) = 53.0; // 3 apart
    b.Value(0, 1) = 50.0;
    b.Value(1, 1) = 4.0; // 4 apart
    const struct
    {
        double avg, max;
        bool passed;
    } limits[] = {{3.5, 4.0, true}, {3.49, 4.0, false}, {3.5, 3.99, false}, {1e6, 1e6, true}};
    for (const auto& l : limits)
    {
        const std::string key = Str(suite.CreateTestResultKey(1, 1));
        EXPECT_EQ(suite.ErrorStatistic(a, b, l.avg, l.max, KvString(key.c_str())), l.passed);
        const KvTestResult r = ResultOf(suite);
        EXPECT_EQ(Entry(r, key, "Values/Average"), "3.50");
        EXPECT_EQ(Entry(r, key, "Values/Maximum"), "4.00");
        EXPECT_EQ(Entry(r, key, "ResultText"), "3.5/4.0 (Avg/Max Lab)");
        EXPECT_EQ(Entry(r, key, "Success"), l.passed ? "true" : "false");
    }
    // Without colours both figures are 0; device colours name their space.
    const std::string key = Str(suite.CreateTestResultKey(2, 0));
    EXPECT_TRUE(suite.ErrorStatistic(KvMatrix(4, 0, 'CMYK'), KvMatrix(4, 0, 'CMYK'), 0.0, 0.0,
                                     KvString(key.c_str())));
    EXPECT_EQ(Entry(ResultOf(suite), key, "ResultText"), "0.0/0.0 (Avg/Max CMYK)");
    // A colour without a difference (NaN) never passes and is named in the text, also
    // when it comes after a larger difference; without an entry the outcome is still
    // answered.
    b.Value(2, 1) = std::nan("");
    const std::string lab = Str(suite.CreateTestResultKey(1, 0));
    EXPECT_FALSE(suite.ErrorStatistic(a, b, 1e6, 1e6, KvString(lab.c_str())));
    const KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Entry(r, lab, "ResultText"),
              "nan/nan (Avg/Max Lab): 1 of 2 colour differences are not a number");
    EXPECT_EQ(Entry(r, lab, "Values/Average"), "nan");
    EXPECT_EQ(Entry(r, lab, "Values/Maximum"), "nan");
    EXPECT_EQ(Entry(r, lab, "Success"), "false");
    EXPECT_TRUE(suite.ErrorStatistic(a, a, 0.0, 0.0, "NoSuchKey"));
    EXPECT_FALSE(ResultOf(suite).Exists("NoSuchKey"));
}

} // namespace file_KvICCProfileTestTest
