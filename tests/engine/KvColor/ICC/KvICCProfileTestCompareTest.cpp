// The comparing tests of the profile suite: a profile against a reference profile, the
// colorant patches of the stored profiling data, the gamut volume (against a count of
// Lab cells for the installed sRGB profile) and the merge test of device links that
// drop input channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvColor/KvColors.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvTestResult.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "support/TestPaths.h"

namespace file_KvICCProfileTestCompareTest
{

namespace
{
using icctest::Str;

KvTestResult ResultOf(KvICCProfileTest& suite)
{
    KvTestResult r;
    suite.GetResult(r);
    return r;
}

std::string Entry(const KvTestResult& r, const std::string& key, const char* field)
{
    return Str(r.GetString(KvString(("Tests/" + key + "/" + field).c_str()), KvString("<none>")));
}

std::vector<std::string> Keys(const KvTestResult& r)
{
    std::vector<std::string> keys;
    if (const KvDataBase* tests = r.GetDB("Tests"))
        for (int i = 0; i < tests->GetCount(); ++i)
            keys.push_back(Str(tests->GetIndexedName(i)));
    return keys;
}

// The printer of the fixtures written to a file, as reference profile.
std::string WritePrinter(const icctest::TempDir& dir, const char* name, bool flatShadows)
{
    const std::string file = dir.File(name);
    manipfixtures::NewPrinter('CMYK', 5, flatShadows)
        ->WriteFile(KvFileSpec(file.c_str()), 2, true, true);
    return file;
}

// Profiling data ('targ') of the 16 CMYK corners, each measured twice, 0.4 above and
// below the profile's own absolute Lab in L* (so that the averages are exact), and a mid
// grey that is no corner; the corners listed in off are measured by shift too light.
void AddCornerData(KvICCProfile& p, std::initializer_list<int> off, double offBy)
{
    KvMatrix device(4, 17, 'CMYK');
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            device.Value(c, i) = (i >> (3 - c)) & 1 ? 100.0 : 0.0;
    for (int c = 0; c < 4; ++c)
        device.Value(c, 16) = 50.0;
    KvSmartPtr<KvTrafo> t(p.NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvMatrix lab = t->TransformMatrix(device, nullptr);
    std::string text = "CGATS.17\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M "
                       "CMYK_Y CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 34\n"
                       "BEGIN_DATA\n";
    int id = 1;
    for (double shift : {0.4, -0.4})
        for (int i = 0; i < 17; ++i)
        {
            double l = lab.Value(0, i) + shift;
            for (int k : off)
                if (k == i) l += offBy;
            if (i == 16) l += 5.0; // far off, but no corner
            text += Str(KvString::printf("%d %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", id++,
                                         device.Value(0, i), device.Value(1, i), device.Value(2, i),
                                         device.Value(3, i), l, lab.Value(1, i), lab.Value(2, i)));
        }
    text += "END_DATA\n";
    p.AddTextTag('targ', KvString(text.c_str()));
}
} // namespace

// ---- tests 8 and 9 ----

TEST(KvICCProfileTestCompare, ProfileAgainstItselfAndAnother)
{
    icctest::TempDir dir;
    const std::string same = WritePrinter(dir, "same.icc", false);
    const std::string other = WritePrinter(dir, "other.icc", true);
    KvSmartPtr<KvICCProfile> p = manipfixtures::NewPrinter('CMYK', 5, false);
    KvICCProfileTest suite(*p, false);

    // No reference yet: the transform cannot be made.
    EXPECT_FALSE(suite.CompareProfiles(8, 1));
    KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Entry(r, "CompareProfilesDCS2PCSRelativeColorimetric", "Success"), "false");
    EXPECT_NE(Entry(r, "CompareProfilesDCS2PCSRelativeColorimetric", "ErrorText").find("Error="),
              std::string::npos);
    EXPECT_FALSE(suite.AutoCompareProfiles());

    suite.SetRefProfile(KvFileSpec(same.c_str()));
    for (int n : {8, 9})
    {
        SCOPED_TRACE(n);
        suite.SetRendering(1);
        EXPECT_TRUE(suite.DoTest(n));
        r = ResultOf(suite);
        const std::string key = Str(KvICCProfileTest::GetTestKey(n)) + "RelativeColorimetric";
        EXPECT_EQ(Entry(r, key, "Success"), "true");
        EXPECT_EQ(Entry(r, key, "Values/Average"), "0.00");
        EXPECT_EQ(Entry(r, key, "Values/Maximum"), "0.00");
        EXPECT_EQ(Entry(r, key, "Values/ColorSpace"), n == 8 ? "Lab" : "CMYK");
        EXPECT_EQ(Str(r.GetString("Description", "")), "Profiles: , same.icc");
        EXPECT_TRUE(suite.GetResult());
    }
    // Test 9 pushes the "Lab-Random" chart through both PCS-to-device tables.
    EXPECT_EQ(suite.GetRefData().GetType(), 'CMYK');
    EXPECT_EQ(suite.GetSampleData().Width(), suite.GetRefData().Width());
    EXPECT_TRUE(suite.AutoCompareProfiles());
    r = ResultOf(suite);
    for (const char* key :
         {"CompareProfilesDCS2PCSPerceptual", "CompareProfilesDCS2PCSAbsoluteColorimetric",
          "CompareProfilesDCS2PCSSaturation", "CompareProfilesPCS2DCSPerceptual",
          "CompareProfilesPCS2DCSAbsoluteColorimetric", "CompareProfilesPCS2DCSSaturation"})
        EXPECT_EQ(Entry(r, key, "Success"), "true") << key;

    // Another profile (shadows that fill in) differs, and the limits judge it.
    suite.SetRefProfile(KvFileSpec(other.c_str()));
    suite.SetParam("CompareProfilesMaxLimit", 0.5);
    EXPECT_FALSE(suite.CompareProfiles(8, 0));
    r = ResultOf(suite);
    EXPECT_GT(std::stod(Entry(r, "CompareProfilesDCS2PCSPerceptual", "Values/Maximum")), 0.5);
    // Any number but 8 compares the PCS-to-device tables, under its own key.
    suite.SetParam("CompareProfilesMaxLimit", 1000);
    EXPECT_TRUE(suite.CompareProfiles(5, 1));
    r = ResultOf(suite);
    EXPECT_EQ(Entry(r, "PrecisionPCS2DCSRelativeColorimetric", "Values/ColorSpace"), "CMYK");
    EXPECT_EQ(Entry(r, "PrecisionPCS2DCSRelativeColorimetric", "Success"), "true");
}

// ---- test 19 ----

TEST(KvICCProfileTestCompare, ColorantsOfTheStoredData)
{
    struct Case
    {
        std::initializer_list<int> off;
        double offBy;
        const char* text;
        bool passes;
    } const kCases[] = {
        {{}, 0.0, "16 checked", true},
        {{0, 5, 15}, 1.0, "16 checked, 3 failed", false},
        {{3}, 0.095, "16 checked", true},
        {{3}, 0.105, "16 checked, 1 failed", false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        KvSmartPtr<KvICCProfile> p = manipfixtures::NewPrinter('CMYK');
        AddCornerData(*p, c.off, c.offBy);
        KvICCProfileTest suite(*p, false);
        EXPECT_EQ(suite.DoTest(19), c.passes);
        const KvTestResult r = ResultOf(suite);
        EXPECT_EQ(Keys(r), std::vector<std::string>{"0"});
        EXPECT_EQ(Entry(r, "0", "Name"), "Colorants A2B");
        EXPECT_EQ(Entry(r, "0", "ResultText"), c.text);
        EXPECT_EQ(Entry(r, "0", "Success"), c.passes ? "true" : "false");
    }
    // Without profiling data: passed, nothing written.
    KvSmartPtr<KvICCProfile> bare = manipfixtures::NewPrinter('CMYK');
    KvICCProfileTest suite(*bare, false);
    EXPECT_TRUE(suite.DoTest(19));
    EXPECT_EQ(ResultOf(suite).GetCount(), 0);
}

// ---- test 21 ----

namespace
{
// Lab (D50) to XYZ on the 0..100 scale.
void LabToXYZ(double l, double a, double b, double xyz[3])
{
    const double white[3] = {96.42, 100.0, 82.49};
    const double fy = (l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const double f[3] = {fx, fy, fz};
    for (int i = 0; i < 3; ++i)
    {
        const double t = f[i];
        xyz[i] = white[i] * (t > 6.0 / 29.0 ? t * t * t
                                            : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0));
    }
}

// The volume of the colours a matrix display reaches, by counting the Lab cells (1 x 2 x
// 2) whose centre the inverse colorant matrix puts inside the RGB cube.
double CountedVolume(const KvVector& r, const KvVector& g, const KvVector& b)
{
    const double m[3][3] = {{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            inv[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    long inside = 0;
    for (double l = 0.5; l < 100.0; l += 1.0)
        for (double a = -149.0; a < 150.0; a += 2.0)
            for (double bb = -149.0; bb < 150.0; bb += 2.0)
            {
                double xyz[3];
                LabToXYZ(l, a, bb, xyz);
                bool in = true;
                for (int k = 0; k < 3 && in; ++k)
                {
                    const double v = inv[k][0] * xyz[0] + inv[k][1] * xyz[1] + inv[k][2] * xyz[2];
                    in = v >= 0.0 && v <= 1.0;
                }
                if (in) ++inside;
            }
    return 4.0 * inside;
}
} // namespace

TEST(KvICCProfileTestCompare, GamutVolumeOfSRGB)
{
    const char* path = "/usr/share/color/icc/sRGB.icc";
    if (!icctest::FileExists(path)) GTEST_SKIP() << "no installed sRGB profile";
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(path), KvICCProfileBasic::kReadAll);
    KvVector r, g, b;
    p->GetColorants(r, g, b);
    const double counted = CountedVolume(r, g, b);
    KvICCProfileTest suite(*p, false);
    suite.SetRendering(1);
    EXPECT_TRUE(suite.DoTest(21));
    const KvTestResult res = ResultOf(suite);
    const std::string text = Entry(res, "GamutVolumeRelativeColorimetric", "ResultText");
    EXPECT_EQ(text.find('.'), std::string::npos) << text;
    const double volume = std::stod(text);
    EXPECT_NEAR(volume / counted, 1.0, 0.02) << volume << " against " << counted;
    EXPECT_EQ(Entry(res, "GamutVolumeRelativeColorimetric", "Success"), "<none>");
}

TEST(KvICCProfileTestCompare, GamutVolumeNeedsThreeChannels)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(TestData("icc/Gray.icc").c_str()), KvICCProfileBasic::kReadAll);
    KvICCProfileTest suite(*p, false);
    EXPECT_TRUE(suite.DoTest(21));
    const KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Keys(r), std::vector<std::string>{"GamutVolumeRelativeColorimetric"});
    EXPECT_EQ(Entry(r, "GamutVolumeRelativeColorimetric", "ResultText"), "<none>");
    EXPECT_EQ(Entry(r, "GamutVolumeRelativeColorimetric", "Name"),
              "Gamut Volume relative colorimetric");
}

// ---- test 22 ----

namespace
{
// Device to device on normalised values: the first out channels of the input, with the
// extra inputs mixed into channel 0 (so that only their absence keeps it clean).
class DropChannels : public KvTrafo
{
public:
    DropChannels(int in, int out) : fIn(in), fOut(out) {}
    int GetSrcDim() const override { return fIn; }
    int GetDstDim(int) const override { return fOut; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y(fOut, KvColorType::Dim2NormSpace(fOut));
        for (int c = 0; c < fOut; ++c)
            y[c] = x[c];
        for (int c = fOut; c < fIn; ++c)
            y[0] = std::min(1.0, y[0] + 0.5 * x[c]);
        return y;
    }

private:
    int fIn, fOut;
};

KvSmartPtr<KvICCProfile> DropLink(unsigned long in, unsigned long out)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = 'link';
    p->Header().colorSpace = static_cast<unsigned int>(in);
    p->Header().pcs = static_cast<unsigned int>(out);
    DropChannels core(KvColorType::GetDim(in), KvColorType::GetDim(out));
    p->AddTag(manipfixtures::NewLut('A2B0', in, out, KvColorType::GetDim(in) > 6 ? 2 : 3, core),
              true);
    return p;
}
} // namespace

TEST(KvICCProfileTestCompare, MergeDeviceLink)
{
    const unsigned long six = KvColorType::Dim2InkSpace(6);
    KvSmartPtr<KvICCProfile> link = DropLink(six, 'CMYK');
    KvICCProfileTest suite(*link, false);
    EXPECT_TRUE(suite.DoTest(22));
    KvTestResult r = ResultOf(suite);
    EXPECT_EQ(Keys(r), std::vector<std::string>{"MergeDeviceLinkPerceptual"});
    EXPECT_EQ(Entry(r, "MergeDeviceLinkPerceptual", "Success"), "true");
    EXPECT_EQ(Entry(r, "MergeDeviceLinkPerceptual", "Name"), "Merge Device Link perceptual");
    // Every combination of the four shared channels on 11 steps, the extra inks empty.
    const KvMatrix grid = suite.GetRefData();
    EXPECT_EQ(grid.Width(), 11 * 11 * 11 * 11);
    EXPECT_EQ(grid.Height(), 6);
    EXPECT_EQ(grid.GetType(), six);
    EXPECT_EQ(suite.GetSampleData().GetType(), six);

    // Onto RGB: results on 0..255 are compared on 0..100. A link that does not pass
    // the channels through fails.
    KvSmartPtr<KvICCProfile> toRGB = DropLink('CMYK', 'RGB ');
    KvICCProfileTest rgb(*toRGB, false);
    EXPECT_TRUE(rgb.DoTest(22));
    EXPECT_EQ(Entry(ResultOf(rgb), "MergeDeviceLinkPerceptual", "Success"), "true");

    // As many output channels as input channels: the bare entry.
    KvSmartPtr<KvICCProfile> same = manipfixtures::NewLink('CMYK');
    KvICCProfileTest plain(*same, false);
    EXPECT_TRUE(plain.DoTest(22));
    r = ResultOf(plain);
    EXPECT_EQ(Entry(r, "MergeDeviceLinkPerceptual", "Success"), "<none>");
    EXPECT_EQ(Entry(r, "MergeDeviceLinkPerceptual", "TagName"), "MergeDeviceLink");

    // Seven output channels would make a grid of 19 million colours: refused, recorded.
    KvSmartPtr<KvICCProfile> wide =
        DropLink(KvColorType::Dim2InkSpace(8), KvColorType::Dim2InkSpace(7));
    KvICCProfileTest refused(*wide, false);
    EXPECT_TRUE(refused.DoTest(22));
    r = ResultOf(refused);
    EXPECT_EQ(Entry(r, "MergeDeviceLinkPerceptual", "Success"), "false");
    EXPECT_NE(Entry(r, "MergeDeviceLinkPerceptual", "ErrorText").find("Error=6"),
              std::string::npos);

    // The Standard run tests the merge only when asked to.
    KvICCProfileTest standard(*link, false);
    standard.SetParam("TestDeviceLinkPurity", 0);
    standard.SetParam("TestWhitePointDCS2PCS", 0);
    standard.SetParam("TestDLOutputPCSIntegrity", 0);
    standard.SetParam("TestDLOutputDCSIntegrity", 0);
    EXPECT_TRUE(standard.DoTest(0));
    EXPECT_FALSE(ResultOf(standard).Exists("MergeDeviceLinkPerceptual"));
    standard.SetParam("TestMergeDeviceLink", 1);
    EXPECT_TRUE(standard.DoTest(0));
    EXPECT_EQ(Entry(ResultOf(standard), "MergeDeviceLinkPerceptual", "Success"), "true");
}

} // namespace file_KvICCProfileTestCompareTest
