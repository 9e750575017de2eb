#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvAdjustMeasurements.h"
#include "KvColor/MeasCo/MeasCoBrightener.h"
#include "KvColor/MeasCo/MeasCoCorrect.h"
#include "KvColor/MeasCo/MeasCoMerge.h"
#include "KvColor/MeasCo/MeasCoRescale.h"
#include "KvColor/MeasCo/MeasCoSmooth.h"
#include "KvColor/MeasCo/MeasCoWhite.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvStatistic.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/TestPaths.h"

namespace file_MeasCoCorrectionStepsTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kRefl = KvSig("refl");
const unsigned long kEmis = KvSig("emis");
const unsigned long kCIE = KvSig("CIE ");
const unsigned long kDCS = KvSig("DCS ");

// Paper (with a brightener bump at 440 nm), a cyan solid and a black solid.
KvColorChart BrightenedPaper()
{
    KvMatrix spectra(36, 3, kRefl);
    for (int i = 0; i < 36; ++i)
    {
        const double nm = 380.0 + 10.0 * i;
        const double bump = 0.2 * std::exp(-(nm - 440.0) * (nm - 440.0) / (2.0 * 15.0 * 15.0));
        spectra(i, 0) = 0.78 + 0.001 * (nm - 380.0) + bump;
        spectra(i, 1) = nm < 520.0 ? 0.55 : 0.05 + 0.01 * (nm < 600.0);
        spectra(i, 2) = 0.03;
    }
    return Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}}), spectra,
                 "/data/paper.cxf");
}
} // namespace

// --- smoothing ---------------------------------------------------------------------------

TEST(MeasCoSmooth, Settings)
{
    MeasCoSmooth step;
    EXPECT_EQ(step.GetName(), "Smooth");
    EXPECT_EQ(step.GetMinPatches(), 1);
    EXPECT_EQ(step.GetAmount(), 1.0);
    EXPECT_EQ(step.GetProtectLights(), 0.0);
    for (const char* v : {"0", "-5"})
    {
        step.SetParam(KvString("SmoothMinPatches"), KvString(v));
        EXPECT_EQ(step.GetMinPatches(), 1) << v;
    }
    step.SetParam(KvString("SmoothAmount"), KvString("12,5"));
    EXPECT_DOUBLE_EQ(step.GetAmount(), 0.125);
    step.SetParam(KvString("SmoothProtectLights"), KvString("10"));
    EXPECT_DOUBLE_EQ(step.GetProtectLights(), 0.1);
    step.SetParam(KvString("DeltaEMethod"), KvString("3"));
    EXPECT_EQ(step.GetDeltaEMethod(), 3);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("smoothAmount"), KvString("1")); }), 3u);

    // A message: percent amount, minimum, and the protection as a fraction as it is.
    step.SetParam(KvMessage(40, -2, KvString("ProtectLights = 0.3\n")));
    EXPECT_DOUBLE_EQ(step.GetAmount(), 0.4);
    EXPECT_EQ(step.GetMinPatches(), 1);
    EXPECT_DOUBLE_EQ(step.GetProtectLights(), 0.3);
    step.SetParam(KvMessage(50, 7, KvString("{{{ not a data base")));
    EXPECT_EQ(step.GetMinPatches(), 7);
    EXPECT_EQ(step.GetProtectLights(), 0.0);
}

TEST(MeasCoSmooth, LightWeightAndQuality)
{
    const struct
    {
        double l, p, w;
    } weights[] = {
        {0.08, 0.1, 0.0},  {0.1, 0.1, 0.0},   {0.125, 0.1, 0.5}, {0.1125, 0.1, 0.25},
        {0.15, 0.1, 1.0},  {0.4, 0.1, 1.0},   {0.019, 0.02, 0.0}, {0.045, 0.02, 0.5},
        {0.07, 0.02, 1.0},
    };
    for (const auto& c : weights)
        EXPECT_NEAR(MeasCoSmooth::LightWeight(c.l, c.p), c.w, 1e-12) << c.l << " " << c.p;
    EXPECT_DOUBLE_EQ(MeasCoSmooth::Quality(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(MeasCoSmooth::Quality(5, 0), 0.0);
    EXPECT_NEAR(MeasCoSmooth::Quality(1, 4), 0.8, 1e-12);
    EXPECT_NEAR(MeasCoSmooth::Quality(0.5, 30), 0.0, 1e-12);
    EXPECT_NEAR(MeasCoSmooth::Quality(0.5, 10), std::sqrt(0.9 * 0.5), 1e-12);
}

TEST(MeasCoSmooth, ProtectLightsNearPaper)
{
    MeasCoSmooth step;
    step.SetParam(KvString("SmoothProtectLights"), KvString("10"));
    // Device distance 8, 12.5, 11.25 and 15 from paper (p = 0.1, f = 1.5): weights 0,
    // 0.5, 0.25 (eased to 0.125) and 1.
    const KvMatrix device =
        Make(kCMYK, 4, {{8, 0, 0, 0}, {0, 12.5, 0, 0}, {0, 0, 0, 11.25}, {9, 12, 0, 0}});
    const KvMatrix u = Make(kLab, 3, {{90, 0, 0}, {90, 0, 0}, {90, 0, 0}, {90, 0, 0}});
    const KvMatrix s = Make(kLab, 3, {{80, 8, -8}, {80, 8, -8}, {80, 8, -8}, {80, 8, -8}});
    const KvMatrix out = step.ProtectLights(device, s, u);
    const double expected[4][3] = {{90, 0, 0}, {85, 4, -4}, {88.75, 1, -1}, {80, 8, -8}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(out(r, c), expected[c][r], 1e-9) << c << " " << r;
    // Without protection the smoothed colours come back as they are.
    MeasCoSmooth off;
    EXPECT_TRUE(KvMatrixEqual(off.ProtectLights(device, s, u), s, 0.0));
}

TEST(MeasCoSmooth, AmountMinimumAndStatistics)
{
    const KvColorChart chart = Grid(3);
    // Amount 0: the measurements as they were (averaged, in Lab); named after the step.
    MeasCoSmooth none;
    none.SetParam(KvString("SmoothAmount"), KvString("0"));
    KvDataBase info;
    const KvColorChart kept = none.ProcessChart(chart, &info, nullptr);
    EXPECT_EQ(Name(kept), "press-Smoothed.txt");
    EXPECT_TRUE(KvMatrixEqual(kept.GetMatrix(kCIE), chart.GetMatrix(kCIE), 1e-9));
    EXPECT_DOUBLE_EQ(info.GetDouble(KvString("_SmoothQuality"), -1), 1.0);
    EXPECT_DOUBLE_EQ(info.GetDouble(KvString("_SmoothMaxDelta"), -1), 0.0);

    // Patches repeated within 0.1 of their device values share their average; 0.105 apart
    // they stay apart.
    {
        const KvColorChart small = Grid(2);
        KvMatrix d = small.GetMatrix(kDCS);
        KvMatrix m = small.GetMatrix(kCIE);
        const int n = d.Width();
        KvMatrix d2(4, n + 2, kCMYK), m2(3, n + 2, kLab);
        for (int c = 0; c < n; ++c)
        {
            d2.SetColVector(c, d.GetColVector(c));
            m2.SetColVector(c, m.GetColVector(c));
        }
        d2.SetColVector(n, d.GetColVector(0));
        d2.SetColVector(n + 1, d.GetColVector(1));
        d2(0, n) += d2(0, n) < 50 ? 0.095 : -0.095;
        d2(0, n + 1) += d2(0, n + 1) < 50 ? 0.105 : -0.105;
        m2.SetColVector(n, m.GetColVector(0));
        m2.SetColVector(n + 1, m.GetColVector(1));
        m2(0, n) += 2.0;
        m2(0, n + 1) += 2.0;
        const KvMatrix out =
            none.ProcessChart(Chart(d2, m2), nullptr, nullptr).GetMatrix(kCIE);
        EXPECT_NEAR(out(0, 0), m(0, 0) + 1.0, 1e-9);
        EXPECT_NEAR(out(0, n), m(0, 0) + 1.0, 1e-9);
        EXPECT_NEAR(out(0, 1), m(0, 1), 1e-9);
        EXPECT_NEAR(out(0, n + 1), m(0, 1) + 2.0, 1e-9);
    }

    // Amount 100 on a noisy chart moves the patches; the statistics say how far.
    KvColorChart noisy = chart;
    KvMatrix lab = chart.GetMatrix(kCIE);
    lab(0, 40) += 3.0;
    noisy.SetMatrix(lab, true);
    MeasCoSmooth full;
    full.SetParam(KvString("SmoothAmount"), KvString("100"));
    KvDataBase stats;
    const KvMatrix smoothed = full.ProcessChart(noisy, &stats, nullptr).GetMatrix(kCIE);
    EXPECT_LT(std::fabs(smoothed(0, 40) - chart.GetMatrix(kCIE)(0, 40)), 3.0);
    const double mean = stats.GetDouble(KvString("_SmoothAverageDelta"), -1);
    const double max = stats.GetDouble(KvString("_SmoothMaxDelta"), -1);
    EXPECT_GT(max, 0.1);
    EXPECT_NEAR(stats.GetDouble(KvString("_SmoothQuality"), -1), MeasCoSmooth::Quality(mean, max),
                1e-5);

    // Fewer patches than the minimum: not processed, passed on unchanged.
    MeasCoSmooth strict;
    strict.SetParam(KvString("SmoothMinPatches"), KvString("82"));
    EXPECT_FALSE(strict.CanProcessChart(chart));
    MeasCoData list;
    list.Append(chart, false);
    const MeasCoData out = strict.DoProcess(list, nullptr);
    EXPECT_EQ(Name(out.GetData(0)), "/data/press.txt");
    strict.SetParam(KvString("SmoothMinPatches"), KvString("81"));
    EXPECT_TRUE(strict.CanProcessChart(chart));
}

// --- brightener --------------------------------------------------------------------------

TEST(MeasCoBrightener, SettingsAndCharts)
{
    MeasCoBrightener step;
    EXPECT_EQ(step.GetName(), "Brightener");
    EXPECT_EQ(step.GetAmount(), 1.0);
    step.SetParam(KvString("BrightenerAmount"), KvString("50"));
    EXPECT_DOUBLE_EQ(step.GetAmount(), 0.5);
    step.SetParam(KvString("BrightenerAmount"), KvString("12,5"));
    EXPECT_DOUBLE_EQ(step.GetAmount(), 0.125);
    step.SetParam(KvMessage(30, 0, KvString()));
    EXPECT_DOUBLE_EQ(step.GetAmount(), 0.3);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("Amount"), KvString("1")); }), 3u);

    // No CIE data: refused and passed on; data of no CIE type: copied, name kept.
    const KvColorChart deviceOnly = Chart(KvGetColorGrid(kCMYK, 2), KvMatrix());
    EXPECT_FALSE(step.CanProcessChart(deviceOnly));
    KvColorChart odd = Chart(KvMatrix(), Make(KvSig("HSV "), 3, {{10, 0.5, 0.5}}));
    if (odd.GetMatrix(kCIE).Width() > 0)
    {
        EXPECT_EQ(Name(step.ProcessChart(odd, nullptr, nullptr)), "/data/chart.txt");
    }
}

TEST(MeasCoBrightener, SpectralPaperMovesTowardTheTarget)
{
    const KvColorChart chart = BrightenedPaper();
    MeasCoBrightener step;
    step.SetParam(KvString("BrightenerAmount"), KvString("50"));
    const KvColorChart result = step.ProcessChart(chart, nullptr, nullptr);
    EXPECT_EQ(Name(result), "paper-Brightener.txt");
    const KvMatrix out = result.GetMatrix(kCIE);
    ASSERT_EQ(out.GetType(), kRefl);
    const KvMatrix in = chart.GetMatrix(kCIE);
    const KvVector labIn = KvColorConversion(kLab, in.GetColVector(0));
    const KvVector labOut = KvColorConversion(kLab, out.GetColVector(0));
    // Half of the bump at 440 nm goes (1.04 to 0.967), the long wavelengths stay; the
    // paper turns yellower (b* 0.57 to 2.70) at nearly the same lightness.
    EXPECT_NEAR(in(6, 0), 1.04, 1e-12);
    EXPECT_NEAR(out(6, 0), 0.96698, 1e-4);
    EXPECT_NEAR(out(22, 0), in(22, 0), 1e-12);
    EXPECT_NEAR(labIn[2], 0.5691, 1e-3);
    EXPECT_NEAR(labOut[2], 2.7040, 1e-3);
    EXPECT_NEAR(labOut[0], 98.4964, 1e-3);
    // Full strength removes more than half strength.
    MeasCoBrightener full;
    const KvMatrix fullOut = full.ProcessChart(chart, nullptr, nullptr).GetMatrix(kCIE);
    EXPECT_LT(fullOut(6, 0), out(6, 0));
}

// --- black overprint ---------------------------------------------------------------------

TEST(MeasCoMerge, ModesAndNames)
{
    const struct
    {
        const char* value;
        int mode;
        const char* name;
    } cases[] = {
        {"gray", 0, "Merge-Black"},   {"0", 0, "Merge-Black"},        {"Gray", 1, "Correct-Gray"},
        {"Neutral", 2, "Neutral-Black"}, {"Perfect", 3, "Perfect-Black"}, {"perfect", 0, "Merge-Black"},
    };
    for (const auto& c : cases)
    {
        MeasCoMerge step;
        step.SetParam(KvString("BlackOverprintMode"), KvString(c.value));
        EXPECT_EQ(step.GetMode(), c.mode) << c.value;
        EXPECT_EQ(step.GetName(), c.name) << c.value;
    }
    MeasCoMerge step;
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("Mode"), KvString("1")); }), 3u);
    step.SetParam(KvMessage(7, 0, KvString()));
    EXPECT_EQ(step.GetName(), "Correct-Black");
    EXPECT_EQ(step.GetError(), "None");
    // An unknown mode fails on processing, and the step says why.
    EXPECT_EQ(ErrorOf([&] { step.ProcessChart(Grid(2), nullptr, nullptr); }), 1u);
    EXPECT_NE(step.GetError(), "None");
    EXPECT_NE(std::string(step.GetError().c_str()).find("Correct-Black"), std::string::npos);
}

TEST(MeasCoMerge, ProcessesByItsMode)
{
    const KvColorChart chart = Grid(3);
    MeasCoMerge step;
    step.SetParam(KvString("BlackOverprintMode"), KvString("Neutral"));
    const KvColorChart result = step.ProcessChart(chart, nullptr, nullptr);
    EXPECT_EQ(Name(result), "press-Black.txt");
    const KvMatrix expected = KvAdjustMeasurements(chart.GetMatrix(kDCS), chart.GetMatrix(kCIE),
                                                   kKvBlackOverprintNeutral, nullptr);
    EXPECT_TRUE(KvMatrixEqual(result.GetMatrix(kCIE), expected, 1e-9));
    // Device data of no device type: a plain copy.
    const KvColorChart labOnly =
        Chart(Make(kLab, 3, {{50, 0, 0}, {60, 0, 0}}), Make(kXYZ, 3, {{20, 20, 20}, {30, 30, 30}}));
    if (labOnly.GetMatrix(kDCS).Width() > 0)
    {
        EXPECT_EQ(Name(step.ProcessChart(labOnly, nullptr, nullptr)), "/data/chart.txt");
    }
}

// --- what the steps rely on ---------------------------------------------------------------

namespace
{
// The patches of a chart for which keep holds, device values scaled by scale.
KvColorChart Patches(const KvColorChart& chart, const std::function<bool(const KvVector&)>& keep,
                     double scale = 1.0)
{
    const KvMatrix device = chart.GetMatrix(kDCS), lab = chart.GetMatrix(kCIE);
    Columns d, l;
    for (int i = 0; i < device.Width(); ++i)
    {
        const KvVector v = device.GetColVector(i);
        if (!keep(v)) continue;
        d.push_back({v[0] * scale, v[1] * scale, v[2] * scale, v[3] * scale});
        l.push_back({lab(0, i), lab(1, i), lab(2, i)});
    }
    return Chart(Make(kCMYK, 4, d), Make(kLab, 3, l));
}

KvColorChart Step(const std::string& step, const KvColorChart& chart)
{
    if (step == "Correct")
    {
        MeasCoCorrect correct;
        correct.SetParam(KvString("CorrectMode"), KvString("1"));
        return correct.ProcessChart(chart, nullptr, nullptr);
    }
    if (step == "Smooth") return MeasCoSmooth().ProcessChart(chart, nullptr, nullptr);
    if (step == "White")
    {
        MeasCoWhite white;
        white.SetParam(KvString("WhiteColor"), KvString("96 0 -3"));
        return white.ProcessChart(chart, nullptr, nullptr);
    }
    if (step == "BlackOverprint")
    {
        MeasCoMerge black;
        black.SetParam(KvString("BlackOverprintMode"), KvString("Neutral"));
        return black.ProcessChart(chart, nullptr, nullptr);
    }
    // Rescale to the paper, a cyan solid and the four solids together.
    MeasCoRescale rescale;
    rescale.SetParam(KvString("RescaleData"),
                     KvColorChart(Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 100, 100, 100}}),
                                  KvMatrix(), nullptr)
                         .WriteToString());
    return rescale.ProcessChart(chart, nullptr, nullptr);
}
} // namespace

TEST(MeasCoSteps, RefuseChartsWithoutWhatTheyRelyOn)
{
    const KvColorChart grid = Grid(3);
    const auto all = [](const KvVector&) { return true; };
    Columns same, sameLab;
    for (int i = 0; i < 9; ++i)
    {
        same.push_back({50, 50, 50, 50});
        sameLab.push_back({95.0 - 9.0 * i, 0, -2});
    }
    const struct
    {
        const char* what;
        const char* step;
        KvColorChart chart;
        const char* named; // in the refusal (10); nullptr for a sound chart
    } cases[] = {
        {"inks as fractions", "Correct", Patches(grid, all, 0.01), "fractions of 1"},
        {"inks as fractions", "Smooth", Patches(grid, all, 0.01), "fractions of 1"},
        {"inks past 100 %", "Correct", Patches(grid, all, 1.5), "150 is not within 0 to 100"},
        {"one device value", "Correct", Chart(Make(kCMYK, 4, same), Make(kLab, 3, sameLab)),
         "every patch has the same device values (CMYK_C 50"},
        {"one device value", "Smooth", Chart(Make(kCMYK, 4, same), Make(kLab, 3, sameLab)),
         "every patch has the same device values (CMYK_C 50"},
        {"no paper", "White",
         Patches(grid, [](const KvVector& v) { return v[0] + v[1] + v[2] + v[3] > 0.0; }),
         "device set: none of its 80 patches is the paper"},
        {"black never varies", "BlackOverprint",
         Patches(grid, [](const KvVector& v) { return v[3] == 0.0; }), "CMYK_K (0) takes one value"},
        {"inks up to 50 %", "Rescale", Patches(grid, all, 0.5),
         "reference device set: patch 2 asks for CMYK_C 100, beyond the 0 to 50 the chart prints"},
        // Every ink within reach, but the four solids together past every overprint.
        {"single-ink ramps", "Rescale",
         Patches(grid, [](const KvVector& v) { return v.Sum() == v.Max(); }),
         "reference device set: patch 3 asks for CMYK_C 100, CMYK_M 100, CMYK_Y 100, CMYK_K 100, "
         "400 in all, beyond the most the chart prints in one patch, 100"},
        {"total ink up to 350 %", "Rescale",
         Patches(grid, [](const KvVector& v) { return v.Sum() < 400.0; }),
         "patch 3 asks for CMYK_C 100, CMYK_M 100, CMYK_Y 100, CMYK_K 100, 400 in all, beyond "
         "the most the chart prints in one patch, 350 (by more than 10)"},
        {"inks up to 97 % (total 388 %)", "Rescale", Patches(grid, all, 0.97),
         "400 in all, beyond the most the chart prints in one patch, 388"},
        {"inks up to 98 % (total 392 %)", "Rescale", Patches(grid, all, 0.98), nullptr},
        {"sound", "Correct", grid, nullptr},
        {"sound", "Smooth", grid, nullptr},
        {"sound", "White", grid, nullptr},
        {"sound", "BlackOverprint", grid, nullptr},
        {"sound", "Rescale", grid, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + ", " + c.step);
        std::string message;
        KvColorChart result;
        EXPECT_EQ(ErrorOf([&] { result = Step(c.step, c.chart); }, &message),
                  c.named != nullptr ? 10u : 0u)
            << message;
        if (c.named != nullptr)
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
        else
            EXPECT_GT(result.GetMatrix(kCIE).Width(), 0);
    }
}

// --- white correction --------------------------------------------------------------------

TEST(MeasCoWhite, SettingsAndScope)
{
    MeasCoWhite step;
    EXPECT_EQ(step.GetName(), "White Correction");
    EXPECT_TRUE(step.IsValid());
    const KvVector d50 = step.GetWhite();
    EXPECT_EQ(d50.GetType(), kXYZ);
    EXPECT_NEAR(d50[0], 96.42, 1e-9);
    EXPECT_NEAR(d50[1], 100.0, 1e-9);
    EXPECT_NEAR(d50[2], 82.49, 1e-9);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvMessage(1, 0, KvString())); }), 3u);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("whiteColor"), KvString("90 0 0")); }), 3u);
    step.SetParam(KvString("WhiteMode"), KvString("5"));
    EXPECT_EQ(step.GetMode(), 5);
    EXPECT_EQ(ErrorOf([&] { step.ProcessChart(Grid(2), nullptr, nullptr); }), 3u);

    // One chart in scope only; emission spectra are refused.
    MeasCoWhite white;
    MeasCoData list;
    list.Append(Grid(2, "/data/a.txt"), false);
    EXPECT_TRUE(white.CanProcess(list));
    list.Append(Grid(2, "/data/b.txt"), false);
    EXPECT_FALSE(white.CanProcess(list));
    list.Mark(1, true);
    EXPECT_TRUE(white.CanProcess(list));
    list.Mark(0, true);
    EXPECT_FALSE(white.CanProcess(list));
    KvMatrix emission(36, 1, kEmis);
    emission.Fill(1.0);
    EXPECT_FALSE(white.CanProcessChart(Chart(KvMatrix(), emission)));
}

TEST(MeasCoWhite, PaperWhiteBecomesTheTarget)
{
    // A paper of L* 95 and a bluish cast; black stays.
    const KvMatrix device = Make(kCMYK, 4, {{0, 0, 0, 0}, {0, 0, 0, 100}, {50, 0, 0, 0}});
    const KvMatrix lab = Make(kLab, 3, {{95, 1, -4}, {18, 0, 1}, {70, -20, -25}});
    const KvColorChart chart = Chart(device, lab, "/data/paper.txt");

    MeasCoWhite step;
    const KvColorChart result = step.ProcessChart(chart, nullptr, nullptr);
    EXPECT_EQ(Name(result), "paper-White.txt");
    const KvMatrix out = result.GetMatrix(kCIE);
    ASSERT_EQ(out.GetType(), kLab);
    const KvVector xyz = KvColorConversion(kXYZ, out.GetColVector(0));
    EXPECT_NEAR(xyz[0], 96.42, 1e-6);
    EXPECT_NEAR(xyz[1], 100.0, 1e-6);
    EXPECT_NEAR(xyz[2], 82.49, 1e-6);

    // Modes 1 and 2 map to a given white; mode 1 keeps the black, mode 2 scales it.
    for (int mode : {1, 2})
    {
        MeasCoWhite other;
        other.SetParam(KvString("WhiteColor"), KvString("90 0 0"));
        other.SetParam(KvString("WhiteMode"), KvString(mode == 1 ? "1" : "2"));
        const KvMatrix m = other.ProcessChart(chart, nullptr, nullptr).GetMatrix(kCIE);
        EXPECT_NEAR(m(0, 0), 90.0, 1e-6) << mode;
        EXPECT_NEAR(m(1, 0), 0.0, 1e-6) << mode;
        EXPECT_NEAR(m(2, 0), 0.0, 1e-6) << mode;
        const KvVector blackIn = KvColorConversion(kXYZ, lab.GetColVector(1));
        const KvVector blackOut = KvColorConversion(kXYZ, m.GetColVector(1));
        if (mode == 1)
            EXPECT_NEAR(blackOut[1], blackIn[1], 1e-6);
        else
            EXPECT_LT(blackOut[1], blackIn[1]);
    }

    // Spectral data stay spectral.
    const KvColorChart spectral = BrightenedPaper();
    const KvMatrix adjusted =
        MeasCoWhite().ProcessChart(spectral, nullptr, nullptr).GetMatrix(kCIE);
    EXPECT_EQ(adjusted.GetType(), kRefl);
    const KvVector paper = KvColorConversion(kXYZ, adjusted.GetColVector(0));
    EXPECT_NEAR(paper[1], 100.0, 0.5);
}

// Modes 0 and 1 keep the black: a white asked for less than 20 L* above it squashed
// every tone between the two (L* 20 over a black of 18) and was returned; it is refused
// before any work. Mode 2 scales the black with the paper and takes it.
TEST(MeasCoWhite, AWhiteJustAboveAKeptBlackIsRefused)
{
    const KvMatrix device = Make(kCMYK, 4, {{0, 0, 0, 0}, {0, 0, 0, 100}, {50, 0, 0, 0}});
    const KvMatrix lab = Make(kLab, 3, {{95, 1, -4}, {18, 0, 1}, {70, -20, -25}});
    const KvColorChart chart = Chart(device, lab, "/data/paper.txt");
    const struct
    {
        const char* white;
        int mode;
        unsigned long error;
    } cases[] = {
        {"20 0 0", 0, 3}, {"20 0 0", 1, 3}, {"37.9 0 0", 1, 3},
        {"38.1 0 0", 1, 0}, {"38.1 0 0", 0, 0}, {"20 0 0", 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.white) + " mode " + std::to_string(c.mode));
        MeasCoWhite step;
        step.SetParam(KvString("WhiteColor"), KvString(c.white));
        step.SetParam(KvString("WhiteMode"), KvString(std::to_string(c.mode).c_str()));
        std::string message;
        EXPECT_EQ(ErrorOf([&] { step.ProcessChart(chart, nullptr, nullptr); }, &message), c.error);
        if (c.error != 0)
            EXPECT_NE(message.find("lies less than 20 L* above the measured black (L* 18.00)"),
                      std::string::npos)
                << message;
    }
}

// What the step returns keeps its promises, not only the transform it worked with: a
// white darker than the press's yellow solid leaves that solid above the paper (FOGRA28L,
// L* 70: the yellow stays near L* 72): such a white is an aim no correction can keep,
// refused naming it (it was refused as an engine fault, 2); a paper white moved within the
// press's range is returned.
TEST(MeasCoWhite, ReturnedChartKeepsThePaperLighterThanEverySolid)
{
    const KvColorChart press{KvFileSpec(TestData("press/FOGRA28L.ti3").c_str(), kFolderNone)};
    MeasCoWhite dark;
    dark.SetParam(KvString("WhiteColor"), KvString("70 0 0"));
    try
    {
        dark.ProcessChart(press, nullptr, nullptr);
        ADD_FAILURE() << "a paper darker than the yellow solid was returned";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3u);
        const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        EXPECT_NE(message.find("the white asked for (WhiteColor, L* 70.00) cannot be met"),
                  std::string::npos)
            << message;
    }
    MeasCoWhite near;
    near.SetParam(KvString("WhiteColor"), KvString("95 0 -2"));
    const KvMatrix out = near.ProcessChart(press, nullptr, nullptr).GetMatrix(kCIE);
    EXPECT_GT(out.Width(), 1000);
}

// Spectra are rebuilt with reflectances of at most 1: a white no such spectrum reaches
// (L* 99.5 with b* -9: more blue than a perfect reflector) was worked through and answered
// as a broken promise (2, "7.44 from it"); it is an aim the chart cannot meet, refused
// naming it before any work. A white within reach is met.
TEST(MeasCoWhite, AWhiteNoSpectrumReachesIsRefused)
{
    const struct
    {
        const char* white;
        unsigned long error;
    } cases[] = {{"99.5 1 -9", 3}, {"92 0 -2", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.white);
        MeasCoWhite step;
        step.SetParam(KvString("WhiteColor"), KvString(c.white));
        std::string message;
        KvMatrix out;
        EXPECT_EQ(
            ErrorOf(
                [&]
                { out = step.ProcessChart(BrightenedPaper(), nullptr, nullptr).GetMatrix(kCIE); },
                &message),
            c.error)
            << message;
        if (c.error != 0)
        {
            EXPECT_NE(message.find("White Correction: the white asked for (WhiteColor, Lab 99.50 "
                                   "1.00 -9.00) cannot be met by the chart's spectra"),
                      std::string::npos)
                << message;
            continue;
        }
        ASSERT_EQ(out.GetType(), kRefl);
        EXPECT_LE(KvColorConversion(kLab, out.GetColVector(0))
                      .Distance(KvString2KvColor(kLab, KvString(c.white), true)),
                  0.5);
    }
}

// A chart with its paper printed twice: the move takes the mean of both papers, and each
// must end within 0.5 of the white asked for. Papers 1.2 L* apart were moved by the first
// one alone, leaving the other 1.2 off while the step answered success.
TEST(MeasCoWhite, EveryPaperPatchMeetsTheAim)
{
    const struct
    {
        const char* name;
        double first;
        double second;
        bool refused;
    } cases[] = {
        {"equal", 95.0, 95.0, false},
        {"0.3 apart", 95.15, 94.85, false},
        {"0.3 apart, darker first", 94.85, 95.15, false},
        {"1.2 apart", 95.6, 94.4, true},
        {"1.2 apart, darker first", 94.4, 95.6, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const KvMatrix device =
            Make(kCMYK, 4, {{0, 0, 0, 0}, {0, 0, 0, 100}, {50, 0, 0, 0}, {0, 0, 0, 0}});
        const KvMatrix lab =
            Make(kLab, 3, {{c.first, 0, 0}, {18, 0, 1}, {70, -20, -25}, {c.second, 0, 0}});
        MeasCoWhite step;
        step.SetParam(KvString("WhiteColor"), KvString("92 0 0"));
        std::string message;
        KvMatrix out;
        const unsigned long error = ErrorOf(
            [&]
            {
                out = step.ProcessChart(Chart(device, lab, "/data/paper.txt"), nullptr, nullptr)
                          .GetMatrix(kCIE);
            },
            &message);
        if (c.refused)
        {
            EXPECT_EQ(error, 3u);
            EXPECT_NE(message.find("2 paper patches lie up to 1.20 apart"), std::string::npos)
                << message;
            continue;
        }
        ASSERT_EQ(error, 0u) << message;
        for (int patch : {0, 3})
            EXPECT_LE(KvVector(out.GetColVector(patch)).Distance(KvVector(3, kLab, 92.0, 0.0, 0.0)),
                      0.2)
                << patch;
        // The mean of the papers lands on the aim.
        EXPECT_NEAR((out(0, 0) + out(0, 3)) / 2.0, 92.0, 0.01);
    }
}

} // namespace file_MeasCoCorrectionStepsTest
