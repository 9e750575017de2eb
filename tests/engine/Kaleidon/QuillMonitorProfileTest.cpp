// Monitor profiles from measurements of a synthetic display: the modes, the targets
// from options, the test history of a source profile, and lcms2 as referee.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorDifference.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvGamma.h"
#include "QuillProfilerFixtures.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

using namespace quilltest;

namespace
{

// sRGB-like primaries (D50 white), gamma 2.2 and a 2 % blue cast, at 120 cd/m2.
std::vector<double> Display(const std::vector<double>& rgb)
{
    static const double m[3][3] = {{43.61, 38.51, 14.31}, {22.25, 71.69, 6.06},
                                   {1.39, 9.71, 71.39}};
    double lin[3];
    for (int i = 0; i < 3; ++i)
        lin[i] = std::pow(std::max(0.0, rgb[static_cast<size_t>(i)]) / 255.0, 2.2);
    std::vector<double> xyz(3);
    for (int r = 0; r < 3; ++r)
        xyz[static_cast<size_t>(r)] =
            1.2 * (m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2]);
    xyz[2] *= 1.02;
    return xyz;
}

struct Chart
{
    VectorSource rgb, xyz;
    explicit Chart(int count)
    {
        unsigned seed = 99;
        for (int i = 0; i < count; ++i)
        {
            std::vector<double> v(3);
            if (i < 8)
                for (int k = 0; k < 3; ++k)
                    v[static_cast<size_t>(k)] = (i >> k) & 1 ? 255 : 0;
            else if (i < 20)
                v[0] = v[1] = v[2] = (i - 7) * 255.0 / 13;
            else
                for (auto& c : v)
                {
                    seed = seed * 1103515245u + 12345u;
                    c = (seed >> 16) % 256;
                }
            rgb.patches.push_back(v);
            xyz.patches.push_back(Display(v));
        }
    }
    void Into(QuillProfiler& profiler)
    {
        KvVectorDataSet d = DataSet('RGB ', rgb), m = DataSet('XYZ ', xyz);
        profiler.SetDCSData(static_cast<int>(rgb.patches.size()), &d);
        profiler.SetPCSData(static_cast<int>(xyz.patches.size()), &m);
    }
};

KvVector TagXYZ(const KvICCProfile& p, icTagSignature sig)
{
    auto* tag = dynamic_cast<KvICCXYZTag*>(p.GetTag(sig, false));
    return tag != nullptr ? tag->GetColor() : KvVector();
}

} // namespace

TEST(QuillMonitorProfile, ProfileModeFollowsTheDisplayInLcms)
{
    icctest::TempDir dir;
    Chart chart(40);
    QuillProfiler profiler;
    profiler.SetOption("ProfileType", "Monitor");
    profiler.SetOption("MntrMode", "Profile");
    profiler.SetOption("ProfileFormat", "4");
    chart.Into(profiler);
    profiler.CalcProfile(nullptr);
    const KvICCProfile& p = *profiler.GetProfile();
    EXPECT_EQ(p.GetDeviceClass(), static_cast<unsigned long>('mntr'));
    // Version 4: 'lumi' is (0, Y, 0) with Y the display's white luminance.
    const KvVector lumi = TagXYZ(p, 'lumi');
    EXPECT_EQ(lumi[0], 0);
    EXPECT_NEAR(lumi[1], 120, 0.5);
    const KvVector r = TagXYZ(p, 'rXYZ'), g = TagXYZ(p, 'gXYZ'), b = TagXYZ(p, 'bXYZ');
    EXPECT_NEAR(r[2] + g[2] + b[2], 0.8249, 2e-4);
    // No calibration: the identity video-card table.
    KvGamma* table = KvGamma::New();
    dynamic_cast<KvICCGammaTag*>(p.GetTag('vcgt', false))->GetGammaTable(*table);
    EXPECT_EQ(table->GetValue(1, 100), 100 * 257);
    table->Delete();

    const std::string path = dir.File("display.icc");
    KvFileSpec fileSpec{KvString(path.c_str())};
    profiler.SaveProfile(fileSpec);
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_RGB_DBL, xyzProfile, TYPE_XYZ_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    KvMatrix chad = dynamic_cast<KvChromaticAdaptationTag*>(p.GetTag('chad', false))->GetMatrix();
    const std::vector<double> white = Display({255, 255, 255});
    KvColorDifference de(KvColorDifference::kDeltaE2000);
    double worst = 0, sum = 0;
    for (const auto& d : chart.rgb.patches)
    {
        double in[3] = {d[0] / 255, d[1] / 255, d[2] / 255}, out[3];
        cmsDoTransform(t, in, out, 1);
        const std::vector<double> m = Display(d);
        KvVector wanted = chad * KvVector(3, 'XYZ ', m[0] * 100 / white[1], m[1] * 100 / white[1],
                                          m[2] * 100 / white[1]);
        wanted.SetType('XYZ ');
        const double e = de.Delta(KvVector(3, 'XYZ ', out[0] * 100, out[1] * 100, out[2] * 100),
                                  wanted);
        worst = std::max(worst, e);
        sum += e;
    }
    std::printf("matrix/TRC profile of the synthetic display in lcms2: mean %.3f, max %.3f dE00\n",
                sum / chart.rgb.patches.size(), worst);
    EXPECT_LT(worst, 1.0);
    cmsDeleteTransform(t);
    cmsCloseProfile(xyzProfile);
    cmsCloseProfile(h);
}

TEST(QuillMonitorProfile, CalibrationTargetsAndFormats)
{
    Chart chart(30);
    // Default mode: gamma 1.8 calibration with the native white; the stored default
    // reaches the option store; a luminance option survives the brightness default.
    QuillProfiler profiler;
    profiler.SetOption("ProfileType", "Monitor");
    profiler.SetOption("MntrLuminance", "80");
    chart.Into(profiler);
    profiler.CalcProfile(nullptr);
    EXPECT_EQ(profiler.GetOption("MntrCurve", "", false), KvString("1.8"));
    const KvICCProfile& p = *profiler.GetProfile();
    // The 'lumi' white follows the luminance target, not the brightness default.
    EXPECT_NEAR(TagXYZ(p, 'lumi')[1], 80, 1.0);
    // The calibration drives the gamma-2.2, 120 cd/m2 display to gamma 1.8 at 80 cd/m2:
    // the grey t needs the drive (80 t^1.8 / 120)^(1/2.2).
    KvGamma* table = KvGamma::New();
    dynamic_cast<KvICCGammaTag*>(p.GetTag('vcgt', false))->GetGammaTable(*table);
    for (int i : {64, 128, 255})
        EXPECT_NEAR(table->GetValue(1, i),
                    65535 * std::pow(80 * std::pow(i / 255.0, 1.8) / 120, 1 / 2.2), 700)
            << i;
    table->Delete();
    EXPECT_EQ(p.GetTag('A2B0', false), nullptr);

    // "MntrFormat" 2 adds tables on a grid of 9; "Init" fits nothing.
    QuillProfiler lut;
    lut.SetOption("ProfileType", "Monitor");
    lut.SetOption("MntrMode", "Profile");
    lut.GetOptions()->SetString("MntrFormat", "2");
    chart.Into(lut);
    lut.CalcProfile(nullptr);
    auto* a2b = dynamic_cast<KvICCLutTag*>(lut.GetProfile()->GetTag('A2B0', false));
    ASSERT_NE(a2b, nullptr);
    EXPECT_EQ(a2b->GetGridSize(), 9);
    EXPECT_EQ(a2b->GetInLutLen(), 256);
    EXPECT_EQ(dynamic_cast<KvICCLutTag*>(lut.GetProfile()->GetTag('B2A1', false))->GetInLutLen(),
              4096);

    QuillProfiler init;
    init.SetOption("ProfileType", "Monitor");
    init.SetOption("MntrMode", "Init");
    chart.Into(init);
    init.CalcProfile(nullptr);
    EXPECT_NEAR(TagXYZ(*init.GetProfile(), 'bkpt')[1], 0.0, 1e-6);
}

TEST(QuillMonitorProfile, ExplicitWhiteAndNativeWords)
{
    Chart chart(30);
    struct Case
    {
        const char* white;
        double zOverY; // of the 'lumi' white
    };
    // 'lumi' holds the calibrated white: D50-like for an explicit D50 XYZ, the
    // display's own (Z 2 % high) for native.
    const double native = 82.49 * 1.02 / 100;
    for (const Case c : {Case{"NATIVE", native}, Case{"", native}, Case{"96.42 100 82.49", 0.8249}})
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("ProfileFormat", "2");
        profiler.SetOption("MntrWhite", c.white);
        chart.Into(profiler);
        profiler.CalcProfile(nullptr);
        const KvVector lumi = TagXYZ(*profiler.GetProfile(), 'lumi');
        EXPECT_NEAR(lumi[2] / lumi[1], c.zOverY, 0.004) << c.white;
    }
}

TEST(QuillMonitorProfile, TestRunsAppendToACopy)
{
    Chart chart(30);
    QuillProfiler maker;
    maker.SetOption("ProfileType", "Monitor");
    maker.SetOption("MntrMode", "Profile");
    chart.Into(maker);
    maker.CalcProfile(nullptr);
    KvICCProfile* source = new KvICCProfile(*maker.GetProfile());

    KvICCProfile current(*source);
    for (int run = 0; run < 2; ++run)
    {
        QuillProfiler tester;
        tester.SetOption("ProfileType", "Monitor");
        tester.SetOption("MntrMode", "Test");
        KvICCProfile* handle = new KvICCProfile(current);
        tester.SetOptionProfile("SrcProfile", handle);
        chart.Into(tester);
        tester.CalcProfile(nullptr);
        // The handed-in profile is not changed; the result carries the history.
        EXPECT_TRUE(handle->GetText('test').isEmpty() == (run == 0));
        current = *tester.GetProfile();
        handle->Delete();
    }
    KvDataBase list;
    list.ReadFromString(current.GetText('test'));
    EXPECT_EQ(list.GetInt("Count", 0), 2);
    ASSERT_NE(list.GetDB("0"), nullptr);
    ASSERT_NE(list.GetDB("1"), nullptr);
    EXPECT_LT(list.GetDB("1")->GetDouble("MaximumDeltaE", 99), 2.0);
    source->Delete();

    QuillProfiler none;
    none.SetOption("ProfileType", "Monitor");
    none.SetOption("MntrMode", "Test");
    chart.Into(none);
    EXPECT_EQ(ErrorOf([&] { none.CalcProfile(nullptr); }), 3u);
    none.SetOption("MntrMode", "Auto");
    EXPECT_EQ(ErrorOf([&] { none.CalcProfile(nullptr); }), 3u);
}

// Targets that name no white or no curve the tags can hold are refused with a clear error
// instead of calibrating to the default white or writing a gamma of 0 or 255.996.
TEST(QuillMonitorProfile, TargetsOutsideTheirRangeAreRefused)
{
    Chart chart(30);
    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {{"MntrWhite", "abc"},     {"MntrWhite", "1 2"}, {"MntrWhite", "nan nan nan"},
                 {"MntrWhite", "0 0 0"},   {"MntrWhite", "-5"},  {"MntrCurve", "1e6"},
                 {"MntrCurve", "0.001"},   {"MntrCurve", "abc"}, {"MntrCurve", "nan"},
                 {"MntrCurve", "-7"},      {"MntrCurve", "-30"},
                 // 1 kelvin used to calibrate the display deep red; "abc" as the black
                 // used to be 7 "vector index out of range".
                 {"MntrWhite", "1"},       {"MntrWhite", "999"}, {"MntrWhite", "30000"},
                 {"MntrBlackXYZ", "abc"},  {"MntrBlackXYZ", "0.5 0.5"},
                 {"MntrBlackXYZ", "0.5 nan 0.5"}, {"MntrLuminance", "-5"},
                 {"MntrBrightness", "abc"}};
    for (const auto& c : cases)
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption(c.key, c.value);
        chart.Into(profiler);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { profiler.CalcProfile(nullptr); }, &message), 3u)
            << c.key << " " << c.value;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
        EXPECT_EQ(profiler.GetProfile()->GetTag('vcgt', false), nullptr) << c.value;
    }
    // The ends of the gamma field and a colour temperature still calibrate.
    for (const char* curve : {"0.004", "255", "1.8"})
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrCurve", curve);
        profiler.SetOption("MntrWhite", "6500");
        chart.Into(profiler);
        EXPECT_EQ(ErrorOf([&] { profiler.CalcProfile(nullptr); }), 0u) << curve;
    }
}

// A 'test' history whose count cannot grow is refused, not wrapped round to a negative
// count; the source keeps its tag.
TEST(QuillMonitorProfile, TestHistoryCountAtItsEndIsRefused)
{
    Chart chart(30);
    QuillProfiler maker;
    maker.SetOption("ProfileType", "Monitor");
    maker.SetOption("MntrMode", "Profile");
    chart.Into(maker);
    maker.CalcProfile(nullptr);
    for (const char* count : {"2147483647", "-3"})
    {
        KvICCProfile* source = new KvICCProfile(*maker.GetProfile());
        const KvString history = KvString("Count = ") + count + "\n";
        source->AddTextTag('test', history);
        QuillProfiler tester;
        tester.SetOption("ProfileType", "Monitor");
        tester.SetOption("MntrMode", "Test");
        tester.SetOptionProfile("SrcProfile", source);
        chart.Into(tester);
        EXPECT_EQ(ErrorOf([&] { tester.CalcProfile(nullptr); }), 31u) << count;
        EXPECT_TRUE(source->GetText('test') == history);
        source->Delete();
    }
}

// Every documented tone-curve target gives a profile. The display with the written
// video-card table shows the written tone curve (display luminance of the drive the table
// gives for t, relative to white = TRC(t)), and the curve has the target's value at 0.5
// where the target has a closed form.
TEST(QuillMonitorProfile, EveryTargetCurveIsWrittenAndCalibrated)
{
    Chart chart(30);
    const double rec709 = std::pow((0.5 + 0.099) / 1.099, 1 / 0.45);
    const double lStar50 = 0.184186; // Y of L* 50
    const double none = -1;
    const struct
    {
        const char* curve;
        double at50;
    } cases[] = {{"-1", std::pow(0.5, 2.2)},   // the display's own gamma, 2.2
                 {"-6", none},  {"-8", none}, {"-10", none}, // CIECAM02 lightness scales
                 {"-12", none},                              // DICOM
                 {"-14", rec709}, {"-20", rec709},
                 {"-16", std::pow(0.5, 1 / 0.45)}, {"-18", std::pow(0.5, 1 / 0.45)},
                 {"-22", lStar50}, {"0", lStar50}, {"-2", lStar50},
                 {"-4", std::pow((0.5 + 0.055) / 1.055, 2.4)}, {"2.4", std::pow(0.5, 2.4)}};
    std::vector<double> mids;
    for (const auto& c : cases)
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrCurve", c.curve);
        chart.Into(profiler);
        ASSERT_EQ(ErrorOf([&] { profiler.CalcProfile(nullptr); }), 0u) << c.curve;
        const KvICCProfile& p = *profiler.GetProfile();
        KvCurveLinearization trc;
        p.InitCurveLinearizationFromTag(trc, 'gTRC');
        KvGamma* table = KvGamma::New();
        dynamic_cast<KvICCGammaTag*>(p.GetTag('vcgt', false))->GetGammaTable(*table);
        const double white = Display({255, 255, 255})[1];
        double previous = 0;
        for (int i : {32, 64, 128, 192, 224})
        {
            std::vector<double> drive(3);
            for (int k = 0; k < 3; ++k)
                drive[static_cast<size_t>(k)] = 255.0 * table->GetValue(k, i) / 65535.0;
            const double shown = Display(drive)[1] / white;
            const double t = i / 255.0;
            EXPECT_NEAR(trc.Linearize(t), shown, 0.012) << c.curve << " at " << i;
            EXPECT_GT(trc.Linearize(t), previous) << c.curve << " at " << i;
            previous = trc.Linearize(t);
        }
        table->Delete();
        if (c.at50 != none) EXPECT_NEAR(trc.Linearize(0.5), c.at50, 0.004) << c.curve;
        mids.push_back(trc.Linearize(0.5));
    }
    // The three CIECAM02 surrounds and DICOM are curves of their own.
    for (size_t a = 1; a <= 4; ++a)
        for (size_t b = a + 1; b <= 4; ++b)
            EXPECT_GT(std::fabs(mids[a] - mids[b]), 0.002) << cases[a].curve << " " << cases[b].curve;
}
