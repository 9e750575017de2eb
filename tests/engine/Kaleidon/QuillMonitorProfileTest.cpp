// Monitor profiles from measurements of a synthetic display: the modes, the targets
// from options, the test history of a source profile, and lcms2 as referee.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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
#include "KvSystem/KvMonitorMgr.h"
#include "QuillAnswer.h"
#include "QuillPrinterFixtures.h"
#include "QuillProfilerFixtures.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_QuillMonitorProfileTest
{

using namespace quilltest;

namespace
{

// sRGB-like primaries (D50 white), gamma 2.2 and a 2 % blue cast, at 120 cd/m2 (or the
// luminance given).
std::vector<double> Display(const std::vector<double>& rgb, double luminance = 120)
{
    static const double m[3][3] = {{43.61, 38.51, 14.31}, {22.25, 71.69, 6.06},
                                   {1.39, 9.71, 71.39}};
    double lin[3];
    for (int i = 0; i < 3; ++i)
        lin[i] = std::pow(std::max(0.0, rgb[static_cast<size_t>(i)]) / 255.0, 2.2);
    std::vector<double> xyz(3);
    for (int r = 0; r < 3; ++r)
        xyz[static_cast<size_t>(r)] =
            luminance / 100 * (m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2]);
    xyz[2] *= 1.02;
    return xyz;
}

struct Chart
{
    VectorSource rgb, xyz;
    explicit Chart(int count, double luminance = 120)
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
            xyz.patches.push_back(Display(v, luminance));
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

struct Fit
{
    double mean = 0, worst = 0;
};

// Saves the profiler's monitor profile and measures, through lcms2 (relative
// colorimetric, with the profile's 'chad'), how well it predicts the display for the
// chart's patches, in dE00.
Fit FitInLcms(QuillProfiler& profiler, const std::string& path, const Chart& chart)
{
    Fit fit;
    KvFileSpec fileSpec{KvString(path.c_str())};
    profiler.SaveProfile(fileSpec);
    const KvICCProfile& p = *profiler.GetProfile();
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return fit;
    cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_RGB_DBL, xyzProfile, TYPE_XYZ_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(t, nullptr);
    KvMatrix chad = dynamic_cast<KvChromaticAdaptationTag*>(p.GetTag('chad', false))->GetMatrix();
    const std::vector<double> white = Display({255, 255, 255});
    KvColorDifference de(KvColorDifference::kDeltaE2000);
    for (const auto& d : chart.rgb.patches)
    {
        if (t == nullptr) break;
        double in[3] = {d[0] / 255, d[1] / 255, d[2] / 255}, out[3];
        cmsDoTransform(t, in, out, 1);
        const std::vector<double> m = Display(d);
        KvVector wanted = chad * KvVector(3, 'XYZ ', m[0] * 100 / white[1], m[1] * 100 / white[1],
                                          m[2] * 100 / white[1]);
        wanted.SetType('XYZ ');
        const double e = de.Delta(KvVector(3, 'XYZ ', out[0] * 100, out[1] * 100, out[2] * 100),
                                  wanted);
        fit.worst = std::max(fit.worst, e);
        fit.mean += e / static_cast<double>(chart.rgb.patches.size());
    }
    if (t != nullptr) cmsDeleteTransform(t);
    cmsCloseProfile(xyzProfile);
    cmsCloseProfile(h);
    return fit;
}

// The video-card table of a profile as 0..1 values of channel c at entry i.
struct Table
{
    explicit Table(const KvICCProfile& p) : gamma(KvGamma::New())
    {
        dynamic_cast<KvICCGammaTag*>(p.GetTag('vcgt', false))->GetGammaTable(*gamma);
    }
    ~Table() { gamma->Delete(); }
    double operator()(int c, int i) const { return gamma->GetValue(c, i) / 65535.0; }
    // The table between its entries, for x in 0..1.
    double At(int c, double x) const
    {
        const double at = std::clamp(x, 0.0, 1.0) * (gamma->ValueCount() - 1);
        const int i = std::min(static_cast<int>(at), gamma->ValueCount() - 2);
        return (*this)(c, i) + (at - i) * ((*this)(c, i + 1) - (*this)(c, i));
    }
    KvGamma* gamma;
};

// The display services for the scope.
class DisplayScope
{
public:
    explicit DisplayScope(KvMonitorMgr::Platform* p) : fOld(KvMonitorMgr::SetPlatform(p)) {}
    ~DisplayScope()
    {
        KvMonitorMgr::SetPlatform(fOld);
        KvMonitorMgr::Instance();
    }

private:
    KvMonitorMgr::Platform* fOld;
};

// One display whose video card holds the table 0.1 + 0.85 x on every channel.
class LoadedDisplay : public KvMonitorMgr::Platform
{
public:
    static double Loaded(double x) { return 0.1 + 0.85 * x; }
    bool GetActiveDisplays(unsigned long* ids, int max, int& count) override
    {
        count = max > 0 ? 1 : 0;
        if (count > 0) ids[0] = 7;
        return true;
    }
    void GetBounds(unsigned long, double& x, double& y, double& w, double& h) override
    {
        x = y = 0;
        w = 1920;
        h = 1080;
    }
    KvString GetName(unsigned long) override { return KvString("Loaded"); }
    bool GetProfilePath(unsigned long, KvString&) override { return false; }
    bool SetProfilePath(unsigned long, const KvString&) override { return false; }
    bool HasGammaRamps() override { return true; }
    bool GetGammaRamp(unsigned long id, float* red, float* green, float* blue, int capacity,
                      int& count) override
    {
        ++reads;
        count = std::min(capacity, 256);
        for (int i = 0; i < count; ++i)
            red[i] = green[i] = blue[i] = static_cast<float>(Loaded(i / 255.0));
        return id == 7;
    }
    int reads = 0;
};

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

    const Fit fit = FitInLcms(profiler, dir.File("display.icc"), chart);
    std::printf("matrix/TRC profile of the synthetic display in lcms2: mean %.3f, max %.3f dE00\n",
                fit.mean, fit.worst);
    EXPECT_LT(fit.worst, 1.0);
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

// A display measured in cd/m2 brighter than a surface colour's lightness margin (Y 128.2)
// is profiled as any other: its data are light. The profile states its white as measured
// (160), and a calibration to 150 keeps 150; 128.2 used to refuse the data.
TEST(QuillMonitorProfile, ABrightDisplayStatesItsLuminance)
{
    Chart chart(30, 160);
    const struct
    {
        const char* mode;      // empty: the default calibration
        const char* luminance; // empty: none asked for
        double stated;
    } cases[] = {{"Profile", "", 160}, {"", "", 160}, {"", "150", 150}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + " / " + c.luminance);
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        if (*c.mode != 0) profiler.SetOption("MntrMode", c.mode);
        if (*c.luminance != 0) profiler.SetOption("MntrLuminance", c.luminance);
        chart.Into(profiler);
        profiler.CalcProfile(nullptr);
        EXPECT_NEAR(TagXYZ(*profiler.GetProfile(), 'lumi')[1], c.stated, 0.02 * c.stated);
    }
}

// A display's chart given as chart text ("DCSData" and "PCSData", one text of RGB and XYZ)
// holds its light in cd/m2 as its data sets do: a white of 120 or 250 cd/m2 is read and
// profiled, where the chart reader's surface bound (Y 128.156) refused the brighter one.
// The display's own bound holds instead: a patch brighter than the white by more than
// 10 % is refused, and a printer's chart of Y 200 still meets the surface bound.
TEST(QuillMonitorProfile, ADisplayChartGivenAsTextIsLight)
{
    auto text = [](const Chart& chart, double scaleOfPatch5)
    {
        std::string t = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y "
                        "XYZ_Z\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        for (size_t i = 0; i < chart.rgb.patches.size(); ++i)
        {
            const auto& d = chart.rgb.patches[i];
            const auto& m = chart.xyz.patches[i];
            const double f = i == 4 ? scaleOfPatch5 : 1.0;
            char line[160];
            std::snprintf(line, sizeof(line), "%zu %.0f %.0f %.0f %.4f %.4f %.4f\n", i + 1, d[0],
                          d[1], d[2], f * m[0], f * m[1], f * m[2]);
            t += line;
        }
        return t + "END_DATA\n";
    };
    for (const double luminance : {120.0, 250.0})
    {
        SCOPED_TRACE(luminance);
        const Chart chart(30, luminance);
        const std::string chartText = text(chart, 1.0);
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrMode", "Profile");
        profiler.SetOption("DCSData", chartText.c_str());
        profiler.SetOption("PCSData", chartText.c_str());
        profiler.CalcProfile(nullptr);
        const KvICCProfile& p = *profiler.GetProfile();
        EXPECT_NEAR(TagXYZ(p, 'lumi')[1], luminance, 0.005 * luminance);
        // The colorants add up to the D50 white: a profile of the display, not of clipped
        // or rescaled data.
        const KvVector r = TagXYZ(p, 'rXYZ'), g = TagXYZ(p, 'gXYZ'), b = TagXYZ(p, 'bXYZ');
        EXPECT_NEAR(r[1] + g[1] + b[1], 1.0, 2e-4);
        EXPECT_NEAR(r[2] + g[2] + b[2], 0.8249, 2e-4);
        EXPECT_GT(r[0], g[0]);
        EXPECT_GT(b[2], r[2]);
    }

    // Patch 5 (blue, Y 7.3 at 120 cd/m2) at 18 times its light: Y 130.9, 9 % above the
    // white's 120, passes; at 20 times (Y 145.44, 21 % above) it is refused naming it.
    const Chart chart(30, 120);
    for (const double scale : {18.0, 20.0})
    {
        SCOPED_TRACE(scale);
        const std::string chartText = text(chart, scale);
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrMode", "Profile");
        profiler.SetOption("DCSData", chartText.c_str());
        profiler.SetOption("PCSData", chartText.c_str());
        if (scale < 19)
        {
            EXPECT_NO_THROW(profiler.CalcProfile(nullptr));
            continue;
        }
        try
        {
            profiler.CalcProfile(nullptr);
            ADD_FAILURE() << "a patch brighter than the white was taken";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 10u);
            const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
            EXPECT_NE(message.find("patch 5 gives Y 145.44"), std::string::npos) << message;
            EXPECT_NE(message.find("display's white (Y 120)"), std::string::npos) << message;
        }
    }

    // A printer's chart of a white of Y 200: the surface bound refuses its green (Y 143.38).
    const std::string bright = text(Chart(30, 200), 1.0);
    QuillProfiler printer;
    printer.SetOption("ProfileType", "Printer");
    printer.SetOption("PCSData", bright.c_str());
    try
    {
        printer.CalcProfile(nullptr);
        ADD_FAILURE() << "a printer's chart of Y 200 was taken";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 10u);
        const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        EXPECT_NE(message.find("chart text, XYZ values: patch 3, field XYZ_Y: 143.38 is not within 0 "
                               "to 128.156"),
                  std::string::npos)
            << message;
    }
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

// An XYZ white asks for its chromaticity only: written at any scale it is calibrated to
// the same white. The search for it stopped at a fixed error in XYZ units, so the D65
// white written at Y 0.0329 was calibrated to x 0.3437 y 0.3564 and refused, at Y 0.329
// (an xyz triplet) to 0.3102 0.3301 and answered 0; at Y 100 it lands on D65.
TEST(QuillMonitorProfile, AnXYZWhiteAtAnyScaleGivesTheSameWhite)
{
    Chart chart(30);
    const char* whites[] = {"95.047 100 108.883", "9.5047 10 10.8883", "0.95047 1 1.08883",
                            "0.31271 0.32902 0.35827", "0.031271 0.032902 0.035827",
                            // Read in full by the row and the monitor step alike (the step's
                            // own parse once lost it and refused it after the work began).
                            "3.1271e-300 3.2902e-300 3.5827e-300"};
    double x100 = 0, y100 = 0;
    for (const char* white : whites)
    {
        SCOPED_TRACE(white);
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrLuminance", "60");
        profiler.SetOption("MntrWhite", white);
        chart.Into(profiler);
        const Answer a = Calculate(profiler);
        ASSERT_EQ(a.code, 0u) << a.why;
        const KvVector lumi = TagXYZ(*profiler.GetProfile(), 'lumi');
        ASSERT_EQ(lumi.GetDim(), 3);
        const double sum = lumi[0] + lumi[1] + lumi[2];
        const double x = lumi[0] / sum, y = lumi[1] / sum;
        EXPECT_NEAR(x, 0.3127, 0.002);
        EXPECT_NEAR(y, 0.3290, 0.002);
        EXPECT_NEAR(lumi[1], 60.0, 1.2);
        if (x100 == 0)
        {
            x100 = x;
            y100 = y;
            continue;
        }
        EXPECT_NEAR(x, x100, 0.0005);
        EXPECT_NEAR(y, y100, 0.0005);
    }
}

// The tables of a display profile ("MntrFormat" 2) state the display its tags state: an
// edit of the tables after the build ("ClipMaxInValues" 0.5 left a white of 29 % of the
// stated 80 cd/m2, "ClipMinInValues" 0.98 a black at 96 % of the white, "ClipMaxOutValues"
// 0.5 the white sent to RGB 0.5, all answered 0) is refused naming the promise and the
// edit; an edit that leaves them alone passes. A matrix profile ("MntrFormat" 0) has no
// table to clip, correct or smooth: such an edit, once dropped without a word, is refused
// by name, as is an edit of a table the profile with tables lacks (a saturation table,
// once refused as if the profile had no table at all).
TEST(QuillMonitorProfile, EditedTablesKeepTheStatedWhiteAndBlack)
{
    Chart chart(30);
    const struct
    {
        const char* key;
        const char* value;
        const char* promise; // empty: kept
        const char* format = "2";
    } cases[] = {
        {"ClipMaxInValues", "0.5 0.5 0.5", "promise broken: the monitor profile states its white"},
        {"ClipMinInValues", "0.98 0.98 0.98",
         "promise broken: the monitor profile states its black"},
        {"ClipMaxInValues", "1 1 1", ""},
        // The inverse tables: the white sent to RGB 0.5 (shown at 29 %), the black to 0.3.
        {"ClipMaxOutValues", "0.5 0.5 0.5",
         "promise broken: the monitor profile states its white"},
        {"ClipMinOutValues", "0.3 0.3 0.3",
         "promise broken: the monitor profile states its black"},
        // A matrix profile ("MntrFormat" 0) has no table to clip: the clip changed nothing.
        {"ClipMaxInValues", "0.5 0.5 0.5", "a matrix profile has no table to clip", "0"},
        {"ClipMaxOutValues", "0.5 0.5 0.5", "a matrix profile has no table to clip", "0"},
        // Nor to correct or smooth: the call changed only the stored settings.
        {"BPCCorrection", "1", "a matrix profile has no table for the black-point correction",
         "0"},
        {"SmoothA2B0", "1", "a matrix profile has no table to smooth", "0"},
        {"SmoothB2A0", "1", "a matrix profile has no table to smooth", "0"},
        // A profile with curves and tables lacks only the saturation tables these edits
        // name: the refusal names them, not a matrix profile.
        {"BPCCorrection", "4", "the profile has no B2A2 table for the black-point correction"},
        {"SmoothB2A2", "1", "the profile has no B2A2 table to smooth"},
        // The profile states the display's own black (here 0); tables of a display
        // calibrated to a lighter black (2.5 % of the white) could never state it, and were
        // refused as a broken promise after the build. A black within the tables' 2 % holds.
        {"MntrBlackXYZ", "1.9 2 1.65", "with \"MntrFormat\" 2 the black target", "2"},
        {"MntrBlackXYZ", "0.4 0.4 0.35", "", "2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value);
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.GetOptions()->SetString("MntrFormat", c.format);
        profiler.SetOption("MntrWhite", "6500");
        profiler.SetOption("MntrLuminance", "80");
        profiler.SetOption(c.key, c.value);
        chart.Into(profiler);
        const Answer a = Calculate(profiler);
        if (*c.promise == '\0')
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        if (std::string(c.promise).rfind("promise broken", 0) != 0)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find(std::string("\"") + c.key + "\" " + c.value + ": " + c.promise),
                      std::string::npos)
                << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 2u) << a.why;
        EXPECT_NE(a.why.find(c.promise), std::string::npos) << a.why;
        EXPECT_NE(a.why.find(std::string("; broken by \"") + c.key + "\""), std::string::npos)
            << a.why;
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
    } cases[] = {{"MntrWhite", "abc"},
                 {"MntrWhite", "1 2"},
                 {"MntrWhite", "nan nan nan"},
                 {"MntrWhite", "0 0 0"},
                 {"MntrWhite", "-5"},
                 {"MntrCurve", "1e6"},
                 {"MntrCurve", "0.001"},
                 {"MntrCurve", "abc"},
                 {"MntrCurve", "nan"},
                 {"MntrCurve", "-7"},
                 {"MntrCurve", "-30"},
                 // A code is a whole number: fractions were rounded to a neighbouring code.
                 {"MntrCurve", "-1.5"},
                 {"MntrCurve", "-0.6"},
                 {"MntrCurve", "-4.9"},
                 // A gamma of 255 made mid grey black.
                 {"MntrCurve", "255"},
                 {"MntrCurve", "5.5"},
                 // Gammas below 1/5 used to encode mid grey near full drive.
                 {"MntrCurve", "0.01"},
                 {"MntrCurve", "0.19"},
                 // A black of Y below the white but X and Z far above it used to give 0
                 // and a magenta video-card table.
                 {"MntrBlackXYZ", "40 0.5 60"},
                 // 1 kelvin used to calibrate the display deep red; "abc" as the black
                 // used to be 7 "vector index out of range".
                 {"MntrWhite", "1"},
                 {"MntrWhite", "999"},
                 {"MntrWhite", "30000"},
                 {"MntrBlackXYZ", "abc"},
                 {"MntrBlackXYZ", "0.5 0.5"},
                 {"MntrBlackXYZ", "0.5 nan 0.5"},
                 {"MntrLuminance", "-5"},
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
    // The least and the highest display gamma and a colour temperature still calibrate.
    for (const char* curve : {"0.2", "5", "1.8"})
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrCurve", curve);
        profiler.SetOption("MntrWhite", "6500");
        chart.Into(profiler);
        EXPECT_EQ(ErrorOf([&] { profiler.CalcProfile(nullptr); }), 0u) << curve;
    }
}

// A white the display's primaries cannot mix, with no black asked for, was refused
// blaming "the black target", or (with almost no Z) failed on a singular matrix: the
// refusal names the white. A white within the primaries calibrates.
TEST(QuillMonitorProfile, AWhiteOutsideThePrimariesIsNamed)
{
    // An sRGB display (D65 white of 150 cd/m2, gamma 2.2, black of Y 0.3) read through
    // ramps of each channel, greys and the mixes of 0, 128 and 255.
    Chart chart(0);
    const auto add = [&](double r, double g, double b)
    {
        static const double m[3][3] = {
            {41.24, 35.76, 18.05}, {21.26, 71.52, 7.22}, {1.93, 11.92, 95.05}};
        const double lin[3] = {std::pow(r / 255, 2.2), std::pow(g / 255, 2.2),
                               std::pow(b / 255, 2.2)};
        const double black[3] = {0.2852, 0.3, 0.3267};
        std::vector<double> xyz(3);
        for (size_t i = 0; i < 3; ++i)
            xyz[i] = black[i] + 1.5 * (m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2]);
        chart.rgb.patches.push_back({r, g, b});
        chart.xyz.patches.push_back(xyz);
    };
    for (int v = 15; v <= 255; v += 15)
    {
        add(v, 0, 0);
        add(0, v, 0);
        add(0, 0, v);
        add(v, v, v);
    }
    for (double r : {0.0, 128.0, 255.0})
        for (double g : {0.0, 128.0, 255.0})
            for (double b : {0.0, 128.0, 255.0})
                add(r, g, b);
    const struct
    {
        const char* white;
        const char* names;           // empty: calibrates
        const char* black = nullptr; // "MntrBlackXYZ" (null: none)
    } cases[] = {
        // A green, a red and a violet are no white of any light: refused as such before the
        // primaries are looked at.
        {"0.2 0.45 0.35", "MntrWhite: \"0.2 0.45 0.35\" is not \"native\""},
        {"0.69 0.21 0.10", "MntrWhite: \"0.69 0.21 0.10\" is not \"native\""},
        {"0.40 0.20 0.40", "MntrWhite: \"0.40 0.20 0.40\" is not \"native\""},
        // Whites at and past the red primary with so little Z that the calibration's
        // matrices turned singular first: answered 24 "inverse of a singular matrix".
        {"0.64 0.33 0.03", "MntrWhite: \"0.64 0.33 0.03\" is not \"native\""},
        {"0.66 0.32 0.02", "MntrWhite: \"0.66 0.32 0.02\" is not \"native\""},
        // Just inside the red-green edge: no black helps, with none asked for, one of 0 or
        // a tiny one of the white's own colour (blamed a black target nobody asked for).
        {"0.55 0.40 0.05",
         "\"MntrWhite\" 0.55 0.40 0.05: the white x 0.5500 y 0.4000 lies on the edge of the "
         "primaries the calibration reaches"},
        {"0.55 0.40 0.05",
         "\"MntrWhite\" 0.55 0.40 0.05: the white x 0.5500 y 0.4000 lies on the edge of the "
         "primaries the calibration reaches",
         "0 0 0"},
        {"0.55 0.40 0.05",
         "\"MntrWhite\" 0.55 0.40 0.05: the white x 0.5500 y 0.4000 lies on the edge of the "
         "primaries the calibration reaches",
         "0.0055 0.004 0.0005"},
        // Near the red-green and the green-blue edge the calibration leaves a primary
        // below black (blue X -0.15, red Z -0.04) rather than without a share: the black,
        // none or one darker than the display's own, is no cause there either.
        {"0.567780 0.380760 0.051460",
         "\"MntrWhite\" 0.567780 0.380760 0.051460: the white x 0.5678 y 0.3808 lies on the edge "
         "of the primaries the calibration reaches: the calibrated blue primary would lie below "
         "black"},
        {"0.225830 0.330000 0.444170",
         "MntrWhite: \"0.225830 0.330000 0.444170\" is not \"native\"", "0.2 0.2 0.2"},
        // Either side of the red-green edge, away from both primaries: outside, on the
        // edge, just inside (only the calibration fails there), inside.
        {"0.539 0.412 0.049",
         "\"MntrWhite\" 0.539 0.412 0.049: the white x 0.5390 y 0.4120 lies outside the display's "
         "primaries"},
        {"0.5378 0.4108 0.0514",
         "\"MntrWhite\" 0.5378 0.4108 0.0514: the white x 0.5378 y 0.4108 lies on the edge of the "
         "display's primaries"},
        {"0.537 0.410 0.053",
         "\"MntrWhite\" 0.537 0.410 0.053: the white x 0.5370 y 0.4100 lies on the edge of the "
         "primaries the calibration reaches"},
        {"0.536 0.409 0.055", ""},
        {"0.30 0.33 0.37", ""},
        // Within the primaries, near their edges.
        {"0.55 0.35 0.10", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.white) + " / " + (c.black != nullptr ? c.black : "-"));
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrWhite", c.white);
        if (c.black != nullptr) profiler.SetOption("MntrBlackXYZ", c.black);
        chart.Into(profiler);
        const Answer a = Calculate(profiler);
        if (*c.names == '\0')
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find(c.names), std::string::npos) << a.why;
        EXPECT_EQ(a.why.find("black target"), std::string::npos) << a.why;
    }
}

// "Auto" takes its targets from an RGB display profile: a printer profile (or a grey
// display's) as the source was answered 32 "tone curve tag missing"; it is refused naming
// the option and the class it needs.
TEST(QuillMonitorProfile, AutoRefusesASourceThatIsNoRGBDisplayProfile)
{
    Chart chart(30);
    const struct
    {
        std::function<KvICCProfile*()> source;
        const char* is;
    } cases[] = {
        {[] { return new KvICCProfile(*printertest::PressProfile(0)); },
         "class 'prtr' with colour space 'CMYK'"},
        {[]
         {
             auto* grey = new KvICCProfile();
             grey->ReadFile(KvFileSpec(TestData("icc/Gray.icc").c_str(), kFolderNone),
                            KvICCProfile::kReadAll);
             return grey;
         },
         "class 'mntr' with colour space 'GRAY'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.is);
        KvICCProfile* source = c.source();
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrMode", "Auto");
        profiler.SetOptionProfile("SrcProfile", source);
        chart.Into(profiler);
        const Answer a = Calculate(profiler);
        source->Delete();
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find(std::string("\"MntrMode\" \"Auto\" takes its targets from an RGB "
                                         "display profile (class 'mntr'), but \"SrcProfile\" is "
                                         "of ") +
                             c.is),
                  std::string::npos)
            << a.why;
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

// "MntrFormat" 1 optimises the colorants after the fit: the profile still follows the
// display (lcms2 as referee) and keeps its matrix/TRC form.
TEST(QuillMonitorProfile, OptimisedColorantsFollowTheDisplay)
{
    icctest::TempDir dir;
    Chart chart(40);
    std::vector<Fit> fits;
    std::vector<KvVector> reds;
    for (const char* format : {"0", "1"})
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrMode", "Profile");
        profiler.GetOptions()->SetString("MntrFormat", format);
        chart.Into(profiler);
        profiler.CalcProfile(nullptr);
        EXPECT_EQ(profiler.GetProfile()->GetTag('A2B0', false), nullptr) << format;
        reds.push_back(TagXYZ(*profiler.GetProfile(), 'rXYZ'));
        fits.push_back(FitInLcms(profiler, dir.File(std::string(format) + ".icc"), chart));
    }
    std::printf("colorants fitted: mean %.3f max %.3f; optimised: mean %.3f max %.3f dE00\n",
                fits[0].mean, fits[0].worst, fits[1].mean, fits[1].worst);
    EXPECT_LT(fits[1].worst, 1.0);
    EXPECT_LE(fits[1].mean, fits[0].mean + 0.05);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(reds[1][k], reds[0][k], 0.02) << k;
}

// Without a source profile, "MntrID" names the display whose video-card table is in
// force while it was measured: the new calibration is loaded through it, so the table
// written is the display's table applied after the calibration. A display that is not
// there is an error, not a silent identity.
TEST(QuillMonitorProfile, MntrIDFoldsInTheDisplaysTable)
{
    Chart chart(30);
    LoadedDisplay display;
    DisplayScope scope(&display);
    const auto calibrate = [&](const char* id)
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        if (id != nullptr) profiler.SetOption("MntrID", id);
        chart.Into(profiler);
        profiler.CalcProfile(nullptr);
        return KvICCProfile(*profiler.GetProfile());
    };
    const KvICCProfile plain = calibrate(nullptr);
    EXPECT_EQ(display.reads, 0);
    const KvICCProfile folded = calibrate("0");
    EXPECT_EQ(display.reads, 1);
    const Table without(plain), with(folded);
    for (int c = 0; c < 3; ++c)
        for (int i : {0, 32, 128, 200, 255})
            EXPECT_NEAR(with(c, i), LoadedDisplay::Loaded(without(c, i)), 2e-3) << c << " " << i;

    QuillProfiler missing;
    missing.SetOption("ProfileType", "Monitor");
    missing.SetOption("MntrID", "3");
    chart.Into(missing);
    EXPECT_EQ(ErrorOf([&] { missing.CalcProfile(nullptr); }), 7u);
}

// "Auto" takes white, luminance and curve from the source profile and folds the source's
// own video-card table into the new calibration; the display's table is not read then.
TEST(QuillMonitorProfile, AutoCalibratesToTheSourceProfile)
{
    Chart chart(30);
    LoadedDisplay display;
    DisplayScope scope(&display);
    QuillProfiler maker;
    maker.SetOption("ProfileType", "Monitor");
    maker.SetOption("MntrCurve", "2.2");
    maker.SetOption("MntrLuminance", "100");
    maker.SetOption("MntrWhite", "96.42 100 82.49");
    chart.Into(maker);
    maker.CalcProfile(nullptr);
    const KvICCProfile source(*maker.GetProfile());
    const Table sourceTable(source);
    ASSERT_GT(std::fabs(sourceTable(1, 128) - 128 / 255.0), 0.01); // a table of its own

    const auto automatic = [&](const KvICCProfile& from)
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrMode", "Auto");
        profiler.SetOption("MntrID", "0");
        KvICCProfile* handle = new KvICCProfile(from);
        profiler.SetOptionProfile("SrcProfile", handle);
        chart.Into(profiler);
        profiler.CalcProfile(nullptr);
        handle->Delete();
        return KvICCProfile(*profiler.GetProfile());
    };
    KvICCProfile bare(source);
    bare.DeleteTag('vcgt');
    const KvICCProfile unfolded = automatic(bare);
    const KvICCProfile folded = automatic(source);
    EXPECT_EQ(display.reads, 0);
    // The source's targets: white and luminance.
    const KvVector lumi = TagXYZ(folded, 'lumi'), wanted = TagXYZ(source, 'lumi');
    EXPECT_NEAR(lumi[1], wanted[1], 1.0);
    EXPECT_NEAR(lumi[0] / lumi[1], wanted[0] / wanted[1], 0.005);
    EXPECT_NEAR(lumi[2] / lumi[1], wanted[2] / wanted[1], 0.005);
    // The source's curve: gamma 2.2 on the tone curve tags.
    KvCurveLinearization trc;
    folded.InitCurveLinearizationFromTag(trc, 'gTRC');
    EXPECT_NEAR(trc.Linearize(0.5), std::pow(0.5, 2.2), 0.01);
    // The source's table applied after the new calibration.
    const Table without(unfolded), with(folded);
    for (int c = 0; c < 3; ++c)
        for (int i : {0, 32, 128, 200, 255})
            EXPECT_NEAR(with(c, i), sourceTable.At(c, without(c, i)), 2e-3)
                << c << " " << i;
}

// The preparation steps are slots of the calculator: a calculator that replaces one
// changes the chain the monitor road runs, and sees the options' adaptation through its
// own slot.
TEST(QuillMonitorProfile, PreparationStepsAreTheCalculatorsSlots)
{
    struct Counting : QuillProfiler
    {
        int whites = 0, adaptations = 0;
        void ProcessWhiteCorrection(KvMatrix& dcs, KvMatrix& pcs) override
        {
            ++whites;
            QuillProfiler::ProcessWhiteCorrection(dcs, pcs);
        }
        int GetAdaptation(const KvString& key, int defaultValue) override
        {
            ++adaptations;
            return QuillProfiler::GetAdaptation(key, defaultValue);
        }
    };
    Chart chart(30);
    Counting profiler;
    profiler.SetOption("ProfileType", "Monitor");
    profiler.SetOption("MntrMode", "Profile");
    chart.Into(profiler);
    profiler.CalcProfile(nullptr);
    EXPECT_EQ(profiler.whites, 1);
    EXPECT_GE(profiler.adaptations, 1);
}

// A luminance the display cannot reach (above the white of a display of 30 cd/m2) is
// refused with the value as it was asked, where a tenth would not show it: 0.01 was shown
// as "the 0.0 asked for".
TEST(QuillMonitorProfile, AnUnreachedLuminanceIsShownAsAsked)
{
    Chart chart(30, 30);
    for (const char* asked : {"40.25", "45.05"})
    {
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Monitor");
        profiler.SetOption("MntrLuminance", asked);
        chart.Into(profiler);
        const Answer a = Calculate(profiler);
        EXPECT_EQ(a.code, 3u) << asked << ": " << a.why;
        EXPECT_NE(a.why.find(std::string("for the ") + asked + " asked for"), std::string::npos)
            << a.why;
    }
}

} // namespace file_QuillMonitorProfileTest
