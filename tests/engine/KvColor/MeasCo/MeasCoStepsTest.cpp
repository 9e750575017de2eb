#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kaleidon/QuillDataPreparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/MeasCoAverage.h"
#include "KvColor/MeasCo/MeasCoCorrect.h"
#include "KvColor/MeasCo/MeasCoRemove.h"
#include "KvColor/MeasCo/MeasCoSave.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvStatistic.h"
#include "KvTools/KvProgress.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/TestPaths.h"

namespace file_MeasCoStepsTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRefl = KvSig("refl");

// The n^4 CMYK grid measured by the analytic printer.
KvColorChart GridChart(const char* file = "/data/press.txt", int n = 3)
{
    const KvMatrix device = KvGetColorGrid(kCMYK, n);
    AnalyticCMYKModel model;
    KvMatrix lab(3, device.Width(), kLab);
    for (int c = 0; c < device.Width(); ++c)
        lab.SetColVector(c, model.Transform(device.GetColVector(c)));
    return Chart(device, lab, file);
}

double Info(const KvDataBase& db, const char* key)
{
    return db.GetDouble(KvString(key), -1.0);
}

class CountingProgress : public KvProgress
{
public:
    void DoProgress(double) override { ++fReports; }
    int fReports = 0;
};
} // namespace

TEST(MeasCoCorrect, Settings)
{
    MeasCoCorrect fresh;
    EXPECT_EQ(fresh.GetName(), "Correction");
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_EQ(fresh.GetCorrectMode(), 3);
    const struct
    {
        const char* first;
        const char* firstValue;
        const char* second;
        const char* secondValue;
        long mode;
    } cases[] = {
        {"CorrectErrors", "1", "CorrectOverprint", "0", 1}, // the session's defaults
        {"CorrectMode", "2", "CorrectErrors", "true", 3},
        {"CorrectMode", "7", "CorrectErrors", "false", 2},
        {"CorrectMode", "0", "CorrectOverprint", "1", 2},
        {"CorrectMode", "3", "CorrectOverprint", "no", 1},
    };
    for (const auto& c : cases)
    {
        MeasCoCorrect step;
        step.SetParam(KvString(c.first), KvString(c.firstValue));
        step.SetParam(KvString(c.second), KvString(c.secondValue));
        EXPECT_EQ(step.GetCorrectMode(), c.mode) << c.first << c.firstValue << c.second;
    }
    MeasCoCorrect step;
    step.SetParam(KvString("DeltaEMethod"), KvString("3"));
    EXPECT_EQ(step.GetDeltaEMethod(), 3);
    static_cast<MeasCoTool&>(step).SetParam(KvMessage(2, 0, KvString()));
    EXPECT_EQ(step.GetCorrectMode(), 2);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("correctErrors"), KvString("1")); }), 3u);
}

TEST(MeasCoCorrect, Quality)
{
    const struct
    {
        double mean, max, quality;
    } cases[] = {
        {0.0, 0.0, 1.0},    // nothing changed
        {0.1, 5.0, 0.55},   // a = 0.1, b = 0.5
        {1.0, 2.0, 1.0},    // a limited to 1
        {0.5, 20.0, 0.125}, // b clamped to 0
        {0.05, 2.0, 0.825}, // a = 0.125, b = 0.8
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MeasCoCorrect::Quality(c.mean, c.max), c.quality, 1e-12)
            << c.mean << " " << c.max;
}

TEST(MeasCoCorrect, CorrectsAChart)
{
    KvColorChart chart = GridChart("/data/press.txt", 2);
    // A repeated patch (device values within 0.1) with another measurement.
    KvMatrix device = chart.GetMatrix(kCMYK);
    KvMatrix lab = chart.GetMatrix(kLab);
    const int w = device.Width();
    KvMatrix d2(4, w + 3, kCMYK), l2(3, w + 3, kLab);
    for (int c = 0; c < w; ++c)
    {
        d2.SetColVector(c, device.GetColVector(c));
        l2.SetColVector(c, lab.GetColVector(c));
    }
    // (0, 100, 0, 100) moved inside the range, so that its repeats stay within it.
    const int twin = 5;
    d2.SetColVector(twin, KvVector(4, kCMYK, 0.2, 99.8, 0.2, 99.8));
    for (int r = 0; r < 4; ++r)
        d2(r, w) = d2(r, twin) + 0.05;
    l2.SetColVector(w, lab.GetColVector(twin));
    l2(0, w) += 2.0;
    // Just beyond the tolerance: a patch of its own.
    for (int r = 0; r < 4; ++r)
        d2(r, w + 1) = d2(r, twin) + 0.105;
    l2.SetColVector(w + 1, lab.GetColVector(twin));
    l2(0, w + 1) -= 3.0;
    // A third measurement of the repeated patch, far off: the clipped average of three
    // is their middle value.
    for (int r = 0; r < 4; ++r)
        d2(r, w + 2) = d2(r, twin) - 0.05;
    l2.SetColVector(w + 2, lab.GetColVector(twin));
    l2(0, w + 2) += 8.0;
    chart = Chart(d2, l2, "/data/press.txt");

    MeasCoCorrect step;
    step.SetParam(KvString("CorrectMode"), KvString("0"));
    KvDataBase info;
    const KvColorChart out = step.ProcessChart(chart, &info, nullptr);
    EXPECT_EQ(out.GetFileSpec().GetFullName(), "press-Corrected.txt");
    const KvMatrix corrected = out.GetMatrix(KvSig("CIE "));
    ASSERT_EQ(corrected.Width(), w + 3);
    EXPECT_EQ(out.GetMatrix(kCMYK)(0, w), d2(0, twin) + 0.05); // device values stay
    EXPECT_NEAR(corrected(0, w), corrected(0, twin), 1e-9);
    EXPECT_NEAR(corrected(0, w + 2), corrected(0, twin), 1e-9);
    EXPECT_NEAR(corrected(0, twin), lab(0, twin) + 2.0, 1e-9);
    EXPECT_NEAR(corrected(0, w + 1), lab(0, twin) - 3.0, 1e-9);
    // The statistics describe the change from the input.
    const KvVector deltas = KvColorDifference(0).DeltaMatrix(l2, corrected);
    const KvStatistic s = KvVectorStatistic(deltas);
    // Written with six significant digits.
    EXPECT_NEAR(Info(info, "_CorrectAverageDelta"), s.GetAvg(), 1e-6);
    EXPECT_NEAR(Info(info, "_CorrectMaxDelta"), s.GetMax(), 1e-5);
    EXPECT_NEAR(Info(info, "_CorrectQuality"), MeasCoCorrect::Quality(s.GetAvg(), s.GetMax()),
                1e-6);
    EXPECT_GT(s.GetMax(), 0.5);

    // Identical output: quality 1 with both deltas 0.
    KvDataBase same;
    step.ProcessChart(GridChart("/data/press.txt", 2), &same, nullptr);
    EXPECT_EQ(Info(same, "_CorrectQuality"), 1.0);
    EXPECT_EQ(Info(same, "_CorrectMaxDelta"), 0.0);

    // A clean chart stays close under error correction.
    MeasCoCorrect errors;
    errors.SetParam(KvString("CorrectErrors"), KvString("1"));
    errors.SetParam(KvString("CorrectOverprint"), KvString("0"));
    KvDataBase clean;
    const KvColorChart smooth = errors.ProcessChart(GridChart(), &clean, nullptr);
    EXPECT_LT(Info(clean, "_CorrectMaxDelta"), 3.0);
    EXPECT_EQ(smooth.GetMatrix(KvSig("CIE ")).Width(), 81);
}

TEST(MeasCoCorrect, OnlyChartsWithBothKindsOfData)
{
    EXPECT_TRUE(MeasCoCorrect().CanProcessChart(
        Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), Make(kLab, 3, {{95, 0, 0}}))));
    MeasCoData list;
    list.Append(Chart(KvMatrix(), Make(kLab, 3, {{50, 0, 0}})), false);
    list.Append(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), KvMatrix()), false);
    MeasCoCorrect step;
    EXPECT_FALSE(step.CanProcess(list));
    const MeasCoData out = step.DoProcess(list, nullptr);
    EXPECT_EQ(out.GetData(0).GetFileSpec().GetFullName(), "/data/chart.txt");
    EXPECT_EQ(out.GetData(1).GetFileSpec().GetFullName(), "/data/chart.txt");
}

TEST(MeasCoCorrect, SpectralInputStaysSpectral)
{
    // Three grey-ish reflectance spectra of a three-step cyan ramp.
    KvMatrix device = Make(kCMYK, 4, {{0, 0, 0, 0}, {50, 0, 0, 0}, {100, 0, 0, 0}});
    KvMatrix spectra(36, 3, kRefl);
    for (int r = 0; r < 36; ++r)
    {
        const double red = r > 20 ? 1.0 : 0.0;
        spectra(r, 0) = 0.85;
        spectra(r, 1) = 0.85 - 0.4 * red;
        spectra(r, 2) = 0.85 - 0.7 * red;
    }
    MeasCoCorrect step;
    const KvColorChart out = step.ProcessChart(Chart(device, spectra), nullptr, nullptr);
    EXPECT_EQ(out.GetMatrix(KvSig("CIE ")).GetType(), kRefl);
    EXPECT_EQ(out.GetMatrix(KvSig("CIE ")).Height(), 36);

    // A cyan tint measured lighter than the paper: its rebuilt spectrum keeps the
    // lightness within the paper as well.
    KvMatrix d4 = Make(kCMYK, 4, {{0, 0, 0, 0}, {10, 0, 0, 0}, {50, 0, 0, 0}, {100, 0, 0, 0}});
    KvMatrix s4(36, 4, kRefl);
    for (int r = 0; r < 36; ++r)
    {
        s4(r, 0) = spectra(r, 0);
        s4(r, 1) = 0.95;
        s4(r, 2) = spectra(r, 1);
        s4(r, 3) = spectra(r, 2);
    }
    const double top = KvLabRangeTop(d4, s4);
    ASSERT_GT(KvColorConversionMatrix(kLab, s4)(0, 1), top + 1.0);
    for (const char* errors : {"0", "1"})
    {
        MeasCoCorrect tint;
        tint.SetParam(KvString("CorrectErrors"), KvString(errors));
        const KvMatrix lab = KvColorConversionMatrix(
            kLab, tint.ProcessChart(Chart(d4, s4), nullptr, nullptr).GetMatrix(KvSig("CIE ")));
        for (int i = 0; i < lab.Width(); ++i)
            EXPECT_LE(lab(0, i), top + 0.01) << errors << " patch " << i;
    }
}

namespace
{
// The 3-step CMYK grid with yellow tints measured lighter than the paper, as a brightened
// tint can come out: Y 10 twice at paper + 2.13, Y 5 at paper + 1.43 (a* and b* of the
// printer's own tint).
KvColorChart TintsAboveThePaper(double& paperL)
{
    const KvColorChart grid = GridChart();
    const KvMatrix device = grid.GetMatrix(kCMYK), lab = grid.GetMatrix(kLab);
    paperL = lab(0, 0);
    AnalyticCMYKModel model;
    const int w = device.Width();
    KvMatrix d(4, w + 3, kCMYK), l(3, w + 3, kLab);
    for (int c = 0; c < w; ++c)
    {
        d.SetColVector(c, device.GetColVector(c));
        l.SetColVector(c, lab.GetColVector(c));
    }
    const double tints[][2] = {{10.0, 2.13}, {10.0, 2.13}, {5.0, 1.43}};
    for (int t = 0; t < 3; ++t)
    {
        const KvVector v(4, kCMYK, 0.0, 0.0, tints[t][0], 0.0);
        d.SetColVector(w + t, v);
        KvVector m = model.Transform(v);
        m[0] = paperL + tints[t][1];
        l.SetColVector(w + t, m);
    }
    return Chart(d, l, "/data/press.txt");
}
} // namespace

// The correction keeps every lightness within the paper (at most its L* + 0.5, never below
// 0): a tint between the cube's corners lighter than the paper is held at the bound too,
// whether the errors are smoothed first or not, and the printer's measurement correction
// (bit 4) does the same.
TEST(MeasCoCorrect, NoLightnessAboveThePaper)
{
    double paperL = 0.0;
    const KvColorChart chart = TintsAboveThePaper(paperL);
    const KvMatrix device = chart.GetMatrix(kCMYK);
    const int w = device.Width();
    const double top = paperL + 0.5;
    ASSERT_NEAR(KvLabRangeTop(device, chart.GetMatrix(kLab)), top, 1e-9);

    const struct
    {
        const char* road;
        const char* errors;
    } rows[] = {{"Correct", "1"}, {"Correct", "0"}, {"MeasurementCorrection", "4"}};
    for (const auto& row : rows)
    {
        KvMatrix out;
        if (std::string(row.road) == "Correct")
        {
            MeasCoCorrect step;
            step.SetParam(KvString("CorrectErrors"), KvString(row.errors));
            step.SetParam(KvString("CorrectOverprint"), KvString("0"));
            out = KvColorConversionMatrix(
                kLab, step.ProcessChart(chart, nullptr, nullptr).GetMatrix(KvSig("CIE ")));
        }
        else
        {
            KvDataBase options;
            options.SetString("MeasurementCorrection", row.errors);
            KvMatrix dcs = device;
            out = chart.GetMatrix(kLab);
            QuillDataPreparation(&options).ProcessMeasurementCorrection(dcs, out, nullptr);
        }
        ASSERT_EQ(out.Width(), w) << row.road << row.errors;
        for (int i = 0; i < w; ++i)
        {
            EXPECT_LE(out(0, i), top + 1e-9) << row.road << row.errors << " patch " << i;
            EXPECT_GE(out(0, i), 0.0) << row.road << row.errors << " patch " << i;
        }
        // Without smoothing the tints are held at the bound, their a* and b* kept, and the
        // two roads agree.
        if (std::string(row.errors) != "1")
            for (int t = w - 3; t < w; ++t)
            {
                EXPECT_NEAR(out(0, t), top, 1e-6) << row.road << " patch " << t;
                EXPECT_NEAR(out(1, t), chart.GetMatrix(kLab)(1, t), 1e-6) << row.road;
                EXPECT_NEAR(out(2, t), chart.GetMatrix(kLab)(2, t), 1e-6) << row.road;
            }
    }
}

// The lightness range is the paper's: a chart without a patch of no ink has none. The
// press chart without its two paper patches took its lightest ink patch (C0 M3 Y0 K3, L*
// 89.14) for the paper, and the correction lowered that patch to L* 78.78 and some 930
// more by over 0.5, answering success. The step refuses such a chart before any work, as
// the white step does. The range correction on its own, handed the raw chart, clamps the
// model's paper corner to its stand-in paper (range 0 .. 92.14) and pulls the first patch
// from L* 87.66 to 80.59 while the data lay 0.08 above the range: its promise (patches
// within the range stay) is broken, answered as an error instead of data.
TEST(MeasCoCorrect, NoLightnessRangeWithoutAPaper)
{
    const KvColorChart press{KvFileSpec(TestData("press/FOGRA28L.ti3").c_str(), kFolderNone)};
    const KvMatrix pressDevice = press.GetMatrix(kCMYK);
    const KvMatrix pressLab = KvColorConversionMatrix(kLab, press.GetMatrix(KvSig("CIE ")));
    std::vector<int> inked;
    for (int i = 0; i < pressDevice.Width(); ++i)
        if (pressDevice.GetColVector(i).Max() > 0.0) inked.push_back(i);
    ASSERT_EQ(inked.size(), size_t(pressDevice.Width() - 2));
    const int w = static_cast<int>(inked.size());
    KvMatrix device(4, w, kCMYK), lab(3, w, kLab);
    for (int k = 0; k < w; ++k)
    {
        device.SetColVector(k, pressDevice.GetColVector(inked[size_t(k)]));
        lab.SetColVector(k, pressLab.GetColVector(inked[size_t(k)]));
    }
    const KvColorChart chart = Chart(device, lab, "/data/press.txt");

    for (const char* errors : {"0", "1"})
    {
        MeasCoCorrect step;
        step.SetParam(KvString("CorrectErrors"), KvString(errors));
        CountingProgress progress;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { step.ProcessChart(chart, nullptr, &progress); }, &message), 10u)
            << errors;
        EXPECT_NE(message.find("error correction: device set: none of its 1483 patches is the "
                               "paper"),
                  std::string::npos)
            << message;
        EXPECT_EQ(progress.fReports, 0) << "refused after some work";
    }
    std::string message;
    EXPECT_EQ(ErrorOf([&] { KvAdjustLabRange(device, lab, nullptr); }, &message), 2u);
    EXPECT_NE(message.find("promise broken: patches within the lightness range (0 .. 92.14)"),
              std::string::npos)
        << message;
}

// The lightness promise names the bound and the first patch (counted from 1) outside it;
// NaN is outside.
TEST(MeasCoCorrect, LightnessPromiseNamesTheBoundAndThePatch)
{
    std::string message;
    const KvMatrix fine = Make(kLab, 3, {{92.0, 0, 0}, {92.87, 1, 9}, {0.0, 0, 0}});
    EXPECT_EQ(ErrorOf([&] { KvCheckLabRange(fine, 92.87, 0.0); }), 0u);
    const struct
    {
        double l;
        double tolerance;
        unsigned long code;
        bool first;
    } rows[] = {{93.0, 0.0, 2, false},  {93.0, 0.2, 0, false}, {-0.05, 0.01, 2, false},
                {-0.05, 0.1, 0, false}, {NAN, 1.0, 2, false},  {93.0, 0.0, 2, true}};
    for (const auto& row : rows)
    {
        const KvMatrix lab = row.first ? Make(kLab, 3, {{row.l, 0, 5}, {92.0, 0, 0}})
                                       : Make(kLab, 3, {{92.0, 0, 0}, {row.l, 0, 5}});
        message.clear();
        EXPECT_EQ(ErrorOf([&] { KvCheckLabRange(lab, 92.87, row.tolerance); }, &message), row.code)
            << row.l;
        if (row.code == 0) continue;
        EXPECT_NE(message.find("promise broken: no lightness above the paper"), std::string::npos)
            << message;
        EXPECT_NE(message.find("92.87"), std::string::npos) << message;
        EXPECT_NE(message.find(row.first ? "patch 1" : "patch 2"), std::string::npos) << message;
    }
}

TEST(MeasCoRemove, SettingsAndQuality)
{
    MeasCoRemove step;
    EXPECT_EQ(step.GetName(), "Redundancies");
    EXPECT_EQ(step.GetAveragingMode(), 0);
    EXPECT_FALSE(step.GetRemove());
    step.SetParam(KvString("RedundancyMode"), KvString("2"));
    step.SetParam(KvString("RedundancyRemove"), KvString("true"));
    EXPECT_EQ(step.GetAveragingMode(), 2);
    EXPECT_TRUE(step.GetRemove());
    static_cast<MeasCoTool&>(step).SetParam(KvMessage(1, 0, KvString()));
    EXPECT_EQ(step.GetAveragingMode(), 1);
    EXPECT_FALSE(step.GetRemove());
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("Mode"), KvString("1")); }), 3u);

    const struct
    {
        double max, quality;
    } cases[] = {{0.0, 1.0}, {0.1, 1.0}, {5.0, 0.0}, {2.55, 0.5}, {9.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(MeasCoRemove::Quality(c.max), c.quality, 1e-12) << c.max;
}

TEST(MeasCoRemove, AveragesAndRemovesRepeats)
{
    // No repeats: the measurements stay; the name and the info tell the step ran.
    MeasCoRemove plain;
    KvDataBase none;
    const KvColorChart same = plain.ProcessChart(GridChart(), &none, nullptr);
    EXPECT_EQ(same.GetFileSpec().GetFullName(), "press-RemovedRedundancies.txt");
    EXPECT_EQ(same.GetDB().GetString(KvString(".RedundanciesRemoved"), KvString()), "true");
    EXPECT_TRUE(KvMatrixEqual(same.GetMatrix(kLab), GridChart().GetMatrix(kLab), 0.0));
    EXPECT_EQ(none.GetInt(KvString("_RedundancyCount"), -1), 0);
    EXPECT_EQ(Info(none, "_RedundancyQuality"), 1.0);

    // A cyan ramp out of order but without repeats comes back as it was read.
    // (The ramp correction alone would swap the 25 % and 50 % measurements.)
    const KvMatrix ramp =
        Make(kLab, 3, {{95, 0, 0}, {60, -20, -25}, {75, -10, -12}, {45, -30, -38}, {30, -37, -50}});
    const KvColorChart rampChart = Chart(
        Make(kCMYK, 4, {{0, 0, 0, 0}, {25, 0, 0, 0}, {50, 0, 0, 0}, {75, 0, 0, 0}, {100, 0, 0, 0}}),
        ramp);
    EXPECT_TRUE(KvMatrixEqual(
        MeasCoRemove().ProcessChart(rampChart, nullptr, nullptr).GetMatrix(kLab), ramp, 0.0));
    EXPECT_TRUE(MeasCoRemove().CanProcessChart(
        Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), Make(kLab, 3, {{95, 0, 0}}))));

    // Device values alone: nothing to average, nothing to count.
    KvDataBase deviceInfo;
    const KvColorChart deviceOnly = MeasCoRemove().ProcessChart(
        Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {0, 0, 0, 0}}), KvMatrix()), &deviceInfo, nullptr);
    EXPECT_EQ(deviceOnly.GetMatrixCount(), 1);
    EXPECT_EQ(deviceInfo.GetInt(KvString("_RedundancyCount"), -1), 0);
    EXPECT_EQ(deviceInfo.GetInt(KvString("_RedundancyGroupCount"), -1), 0);
    EXPECT_EQ(Info(deviceInfo, "_RedundancyMaxDelta"), 0.0);
    EXPECT_EQ(Info(deviceInfo, "_RedundancyAverageDelta"), 0.0);

    // Three patches of one mixed colour measured L* 50, 51 and 52, and one other patch.
    const KvMatrix device = Make(kCMYK, 4,
                                 {{20, 30, 40, 10},
                                  {20, 30, 40, 10},
                                  {0, 0, 0, 0},
                                  {20.05, 30, 40, 10},
                                  {20.105, 30, 40, 10}});
    const KvMatrix lab =
        Make(kLab, 3, {{50, 0, 0}, {51, 0, 0}, {95, 0, 0}, {52, 0, 0}, {70, 0, 0}});
    KvColorChart chart = Chart(device, lab);
    chart.SetInfo(KvColorChart::kInfoRowLength, 5);
    KvDataBase info;
    const KvColorChart averaged = MeasCoRemove().ProcessChart(chart, &info, nullptr);
    const KvMatrix a = averaged.GetMatrix(kLab);
    ASSERT_EQ(a.Width(), 5);
    for (int c : {0, 1, 3})
        EXPECT_NEAR(a(0, c), 51.0, 1e-9) << c; // the clipped average of three
    EXPECT_EQ(a(0, 2), 95.0);
    EXPECT_EQ(a(0, 4), 70.0); // 0.105 apart: a patch of its own
    EXPECT_EQ(info.GetInt(KvString("_RedundancyCount"), -1), 3);
    EXPECT_EQ(info.GetInt(KvString("_RedundancyGroupCount"), -1), 1);
    EXPECT_NEAR(Info(info, "_RedundancyMaxDelta"), 1.0, 1e-9);
    EXPECT_NEAR(Info(info, "_RedundancyAverageDelta"), 0.4, 1e-9);
    EXPECT_NEAR(Info(info, "_RedundancyQuality"), 1.0 - 0.9 / 4.9, 1e-6);
    EXPECT_EQ(averaged.GetInfo(KvColorChart::kInfoRowLength, KvString()), "5");

    MeasCoRemove remove;
    remove.SetParam(KvString("RedundancyRemove"), KvString("1"));
    remove.SetParam(KvString("RedundancyMode"), KvString("1"));
    const KvColorChart removed = remove.ProcessChart(chart, nullptr, nullptr);
    const KvMatrix r = removed.GetMatrix(kLab);
    ASSERT_EQ(r.Width(), 3);
    EXPECT_NEAR(r(0, 0), 51.0, 1e-9);
    EXPECT_EQ(r(0, 1), 95.0);
    EXPECT_EQ(r(0, 2), 70.0);
    EXPECT_EQ(removed.GetMatrix(kCMYK).Width(), 3);
    EXPECT_EQ(removed.GetInfo(KvColorChart::kInfoRowLength, KvString()),
              KvString::printf("%d", KvColorChart::GetStripSize(3)));

    // Median of the three.
    MeasCoRemove median;
    median.SetParam(KvString("RedundancyMode"), KvString("2"));
    const KvMatrix m =
        median
            .ProcessChart(
                Chart(device,
                      Make(kLab, 3, {{50, 0, 0}, {51, 0, 0}, {95, 0, 0}, {60, 0, 0}, {70, 0, 0}})),
                nullptr, nullptr)
            .GetMatrix(kLab);
    EXPECT_NEAR(m(0, 0), 51.0, 1e-9);
    // An averaging mode outside 0..3 fails when the first group is averaged.
    MeasCoRemove wrong;
    wrong.SetParam(KvString("RedundancyMode"), KvString("4"));
    EXPECT_EQ(ErrorOf([&] { wrong.ProcessChart(chart, nullptr, nullptr); }), 1u);
}

TEST(MeasCoRemove, NeedsDeviceValues)
{
    // Without device values the repeats cannot be told: the chart is not processed.
    const KvColorChart noDevice = Chart(KvMatrix(), Make(kLab, 3, {{50, 0, 0}, {60, 0, 0}}));
    MeasCoRemove step;
    EXPECT_FALSE(step.CanProcessChart(noDevice));
    EXPECT_EQ(ErrorOf([&] { step.ProcessChart(noDevice, nullptr, nullptr); }), 59u);
    MeasCoData list;
    list.Append(noDevice, false);
    EXPECT_FALSE(step.CanProcess(list));
    const MeasCoData out = step.DoProcess(list, nullptr);
    EXPECT_EQ(out.GetCIEData(0)(0, 1), 60.0); // untouched
    // Device values for only some of the measurements.
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      step.ProcessChart(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}),
                                              Make(kLab, 3, {{50, 0, 0}, {60, 0, 0}})),
                                        nullptr, nullptr);
                  }),
              23u);
    EXPECT_FALSE(step.CanProcessChart(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), KvMatrix())));
}

TEST(MeasCoAverage, NamesAndSettings)
{
    const char* names[] = {"Average", "Average (Arithmetic)", "Average (Median)",
                           "Average (Weighted)", "Average"};
    for (int mode = 0; mode < 5; ++mode)
    {
        MeasCoAverage step;
        step.SetParam(KvString("AveragingMode"), KvString::printf("%d", mode));
        EXPECT_EQ(step.GetName(), names[mode]) << mode;
    }
    MeasCoAverage step;
    static_cast<MeasCoTool&>(step).SetParam(KvMessage(2, 0, KvString()));
    EXPECT_EQ(step.GetMode(), 2);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("Mode"), KvString("1")); }), 3u);
}

TEST(MeasCoAverage, AveragesTheChartsInScope)
{
    const KvMatrix device = Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}});
    MeasCoData list;
    list.Append(Chart(device, Make(kLab, 3, {{90, 0, 0}, {50, 0, 0}}), "/d/a.txt"), false);
    list.Append(Chart(device, Make(kLab, 3, {{91, 0, 0}, {40, 0, 0}}), "/d/b.txt"), false);
    list.Append(Chart(device, Make(kLab, 3, {{99, 1, 0}, {60, 0, 0}}), "/d/c.txt"), false);
    list.Append(Chart(device, Make(kLab, 3, {{10, 0, 0}, {10, 0, 0}}), "/d/other.txt"), false);
    list.Mark(0, true);
    list.Mark(1, true);
    list.Mark(2, true);
    list.Chart(0).SetInfo(KvString("ORIGINATOR"), "first");
    list.Chart(1).SetInfo(KvString("ORIGINATOR"), "second");
    MeasCoAverage step;
    ASSERT_TRUE(step.CanProcess(list));
    const MeasCoData out = step.DoProcess(list, nullptr);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_FALSE(out.IsMarked(0));
    EXPECT_EQ(out.GetData(0).GetFileSpec().GetFullName(), "/d/other.txt");
    EXPECT_TRUE(out.IsMarked(1));
    EXPECT_EQ(out.GetData(1).GetFileSpec().GetFullName(), "Average.txt");
    const KvMatrix a = out.GetCIEData(1);
    // Clipped average of three: the middle value.
    EXPECT_NEAR(a(0, 0), 91.0, 1e-9);
    EXPECT_NEAR(a(0, 1), 50.0, 1e-9);
    EXPECT_TRUE(KvMatrixEqual(out.GetDeviceData(1), device, 0.0));
    // The averaged chart is a copy of the first chart in scope.
    EXPECT_EQ(out.GetData(1).GetDB().GetString(KvString("ORIGINATOR"), KvString()), "first");

    MeasCoAverage median;
    median.SetParam(KvString("AveragingMode"), KvString("2"));
    EXPECT_EQ(median.DoProcess(list, nullptr).GetData(1).GetFileSpec().GetFullName(),
              "Average (Median).txt");
    MeasCoAverage mean;
    mean.SetParam(KvString("AveragingMode"), KvString("1"));
    EXPECT_NEAR(mean.DoProcess(list, nullptr).GetCIEData(1)(0, 0), 280.0 / 3.0, 1e-9);

    // Device values that differ by more than 0.1: not one chart.
    MeasCoData apart;
    apart.Append(Chart(device, Make(kLab, 3, {{90, 0, 0}, {50, 0, 0}})), false);
    apart.Append(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {99.895, 0, 0, 0}}),
                       Make(kLab, 3, {{90, 0, 0}, {50, 0, 0}})),
                 false);
    EXPECT_FALSE(step.CanProcess(apart));
    // Charts of other sizes, the first one included.
    MeasCoData sizes;
    sizes.Append(Chart(KvMatrix(), Make(kLab, 3, {{90, 0, 0}})), false);
    sizes.Append(Chart(KvMatrix(), Make(kLab, 3, {{90, 0, 0}, {50, 0, 0}})), false);
    sizes.Append(Chart(KvMatrix(), Make(kLab, 3, {{90, 0, 0}, {50, 0, 0}})), false);
    EXPECT_FALSE(step.CanProcess(sizes));
    sizes.Mark(1, true);
    sizes.Mark(2, true);
    EXPECT_TRUE(step.CanProcess(sizes)); // without device values CIE data suffice
    // One chart: nothing to average.
    MeasCoData one;
    one.Append(Chart(device, Make(kLab, 3, {{90, 0, 0}, {50, 0, 0}})), true);
    EXPECT_FALSE(step.CanProcess(one));
    const MeasCoData unchanged = step.DoProcess(one, nullptr);
    EXPECT_EQ(unchanged.GetData(0).GetFileSpec().GetFullName(), "/data/chart.txt");
}

TEST(MeasCoAverage, NonFiniteMeasurementsGiveWayToTheOthers)
{
    const KvMatrix device = Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}});
    KvMatrix broken = Make(kLab, 3, {{92, 0, 0}, {50, 0, 0}, {48, 70, 0}});
    broken(0, 1) = std::nan("");
    const KvColorChart good = Chart(device, Make(kLab, 3, {{90, 0, 0}, {54, -30, -40}, {46, 72, -2}}));
    const KvColorChart bad = Chart(device, broken);
    const KvColorChart third = Chart(device, Make(kLab, 3, {{94, 0, 0}, {56, -32, -42}, {50, 74, 0}}));
    // mode, charts, patch 1 (L*, b*) and patch 2 (L*) expected.
    const struct
    {
        int mode;
        bool withThird;
        double l1, b1, l2;
    } cases[] = {
        {0, false, 54, -40, 47}, {1, false, 54, -40, 47}, {2, false, 54, -40, 47},
        {0, true, 55, -41, 48},  {1, true, 55, -41, 48},  {2, true, 55, -41, 48},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode * 10 + c.withThird);
        MeasCoData list;
        list.Append(good, false);
        list.Append(bad, false);
        if (c.withThird) list.Append(third, false);
        MeasCoAverage step;
        step.SetParam(KvString("AveragingMode"), KvString::printf("%d", c.mode));
        ASSERT_TRUE(step.CanProcess(list));
        const MeasCoData out = step.DoProcess(list, nullptr);
        ASSERT_EQ(out.GetCount(), 1);
        const KvMatrix a = out.GetCIEData(0);
        EXPECT_NEAR(a(0, 1), c.l1, 1e-9);
        EXPECT_NEAR(a(2, 1), c.b1, 1e-9);
        EXPECT_NEAR(a(0, 2), c.l2, 1e-9);
    }
    // A patch that no chart measured is refused.
    MeasCoData none;
    none.Append(bad, false);
    none.Append(bad, false);
    MeasCoAverage step;
    EXPECT_EQ(ErrorOf([&] { step.DoProcess(none, nullptr); }), 10u);
}

TEST(MeasCoAverage, MixedTypesAreAveragedInLab)
{
    const KvMatrix device = Make(kCMYK, 4, {{0, 0, 0, 0}});
    KvMatrix spectrum(36, 1, kRefl);
    spectrum.Fill(0.5);
    const KvMatrix lab = KvColorConversionMatrix(kLab, spectrum);
    KvColorChart spectral = Chart(device, spectrum);
    MeasCoData list;
    list.Append(spectral, false);
    list.Append(Chart(device, Make(kLab, 3, {{lab(0, 0) + 2.0, 0, 0}})), false);
    MeasCoAverage step;
    ASSERT_TRUE(step.CanProcess(list));
    const MeasCoData out = step.DoProcess(list, nullptr);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(out.GetCIEData(0).GetType(), kLab);
    EXPECT_EQ(out.GetData(0).GetMatrixCount(), 2); // no spectra left
    EXPECT_NEAR(out.GetCIEData(0)(0, 0), lab(0, 0) + 1.0, 1e-9);
}

// A chart that carries spectra and their Lab values keeps no stale Lab values beside the
// new measurements of a step.
TEST(MeasCoSteps, NoStaleMeasurementsStay)
{
    const KvMatrix device = Make(kCMYK, 4, {{0, 0, 0, 0}, {0, 0, 0, 0}});
    KvMatrix spectra(36, 2, kRefl);
    spectra.Fill(0.5);
    for (int r = 0; r < 36; ++r)
        spectra(r, 1) = 0.6;
    KvColorChart both = Chart(device, spectra);
    both.SetMatrix(KvColorConversionMatrix(kLab, spectra), false);
    ASSERT_EQ(both.GetMatrixCount(), 3);

    MeasCoRemove remove;
    remove.SetParam(KvString("RedundancyRemove"), KvString("1"));
    const KvColorChart removed = remove.ProcessChart(both, nullptr, nullptr);
    ASSERT_EQ(removed.GetMatrixCount(), 2);
    EXPECT_EQ(removed.GetMatrix(KvSig("CIE ")).GetType(), kRefl);
    EXPECT_EQ(removed.GetMatrix(KvSig("CIE ")).Width(), 1);
    EXPECT_NEAR(removed.GetMatrix(KvSig("CIE "))(10, 0), 0.55, 1e-9);

    MeasCoData list;
    list.Append(both, false);
    list.Append(Chart(device, spectra), false);
    const MeasCoData averaged = MeasCoAverage().DoProcess(list, nullptr);
    ASSERT_EQ(averaged.GetCount(), 1);
    EXPECT_EQ(averaged.GetData(0).GetMatrixCount(), 2);
    EXPECT_EQ(averaged.GetCIEData(0).GetType(), kRefl);
}

TEST(MeasCoSave, WritesTheMarkedChart)
{
    TempFolder folder;
    const std::string path = folder.Path("out.txt");
    MeasCoSave step;
    EXPECT_EQ(step.GetName(), "Save Data");
    EXPECT_FALSE(step.IsValid());
    step.SetParam(KvString("Name"), KvString());
    EXPECT_EQ(step.GetError(), "No file specified");
    step.SetParam(KvString("Name"), Str("\"" + path + "\""));
    EXPECT_TRUE(step.IsValid());
    step.SetParam(KvString("Name"), KvString()); // keeps the path
    EXPECT_EQ(step.GetFile().GetFullName(), Str(path));
    for (const char* key : {"Copyright", "ICCCreator", "CxFCreator"})
        step.SetParam(KvString(key), KvString("x"));
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("name"), KvString("x")); }), 3u);

    MeasCoData list;
    list.Append(GridChart("/d/a.txt"), false);
    list.Append(GridChart("/d/b.txt"), false);
    list.Append(GridChart("/d/c.txt"), false);
    EXPECT_FALSE(step.CanProcess(list)); // none marked among several
    list.Mark(0, true);
    ASSERT_TRUE(step.CanProcess(list));
    const MeasCoData out = step.DoProcess(list, nullptr);
    EXPECT_TRUE(out.IsMarked(0));
    EXPECT_EQ(out.GetData(0).GetFileSpec().GetFullName(), Str(path));
    EXPECT_FALSE(out.IsMarked(1));
    EXPECT_EQ(out.GetData(1).GetFileSpec().GetFullName(), "/d/b.txt");
    EXPECT_EQ(out.GetData(2).GetFileSpec().GetFullName(), "/d/c.txt");
    KvColorChart back{KvFileSpec(Str(path))};
    EXPECT_TRUE(KvMatrixEqual(back.GetMatrix(kLab), list.GetData(0).GetMatrix(kLab), 1e-3));
    // The step's file lost its name; the folder stays.
    EXPECT_FALSE(step.IsValid());
    EXPECT_EQ(step.GetFile().GetPath(), Str(folder.Folder() + "/"));

    MeasCoData one;
    one.Append(GridChart(), false);
    EXPECT_TRUE(MeasCoSave().CanProcess(one));
}

TEST(MeasCoSave, FailedSaveKeepsTheEarlierFile)
{
    TempFolder folder;
    const std::string path = folder.Write("kept.csv", "earlier content");
    MeasCoSave step;
    step.SetParam(KvString("Name"), Str(path));
    MeasCoData list;
    list.Append(GridChart(), false);
    EXPECT_NE(ErrorOf([&] { step.DoProcess(list, nullptr); }), 0u); // no writer for this kind
    EXPECT_EQ(ReadFile(path), "earlier content");
    // A target folder that does not exist.
    MeasCoSave nowhere;
    nowhere.SetParam(KvString("Name"), KvString("/nonexistent-folder/x.txt"));
    EXPECT_NE(ErrorOf([&] { nowhere.DoProcess(list, nullptr); }), 0u);
    // No file name at all.
    EXPECT_EQ(ErrorOf([&] { MeasCoSave().DoProcess(list, nullptr); }), 37u);
}

} // namespace file_MeasCoStepsTest
