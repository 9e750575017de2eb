#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/MeasCoRescale.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvTools/KvProgress.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/AnalyticMultiInkModel.h"
#include "support/TestPaths.h"

namespace file_MeasCoRescaleTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kDCS = KvSig("DCS ");
const unsigned long kCIE = KvSig("CIE ");

// The first n columns of m (all of them for n < 0).
KvMatrix First(const KvMatrix& m, int n)
{
    if (n < 0 || n > m.Width()) n = m.Width();
    KvMatrix out(m.Height(), n, m.GetType());
    for (int c = 0; c < n; ++c)
        out.SetColVector(c, m.GetColVector(c));
    return out;
}

// A chart of those CMYK values measured by the analytic printer.
KvColorChart Measured(const KvMatrix& device)
{
    AnalyticCMYKModel model;
    KvMatrix lab(3, device.Width(), kLab);
    for (int c = 0; c < device.Width(); ++c)
        lab.SetColVector(c, model.Transform(device.GetColVector(c)));
    return Chart(device, lab, "/data/press.txt");
}

// A copy of m with its columns in reverse order.
KvMatrix Reversed(const KvMatrix& m)
{
    KvMatrix out(m.Height(), m.Width(), m.GetType());
    for (int c = 0; c < m.Width(); ++c)
        out.SetColVector(c, m.GetColVector(m.Width() - 1 - c));
    return out;
}

KvColorChart Rescaled(MeasCoRescale& step, const KvColorChart& chart)
{
    return step.ProcessChart(chart, nullptr, nullptr);
}
} // namespace

TEST(MeasCoRescale, Settings)
{
    MeasCoRescale step;
    EXPECT_EQ(step.GetName(), "Rescale");
    EXPECT_TRUE(step.IsValid());
    int rowLength = -1;
    EXPECT_EQ(step.GetReferenceColors(rowLength).Width(), 0);
    EXPECT_EQ(rowLength, 0);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("rescaleFile"), KvString("Auto")); }), 3u);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvMessage(1, 0, KvString())); }), 3u);
    // Predefined names in any case; the undefined chart is no chart.
    step.SetParam(KvString("RescaleFile"), KvString("it8.7-4"));
    const KvMatrix it8 = step.GetReferenceColors(rowLength);
    EXPECT_TRUE(KvMatrixEqual(it8, KvGetReference(31, nullptr), 0.0));
    step.SetParam(KvString("RescaleFile"), KvString("undefinedchart"));
    EXPECT_EQ(ErrorOf([&] { step.GetReferenceColors(rowLength); }), 9u);
    // A chart file is a file name in the resources (or documents) folder only.
    for (const char* name : {"/etc/passwd", "../secret.txt", "sub/chart.txt", "..",
                             "/tmp/wedge - (Custom)", "../w - (Custom)"})
    {
        step.SetParam(KvString("RescaleFile"), KvString(name));
        EXPECT_EQ(ErrorOf([&] { step.GetReferenceColors(rowLength); }), 3u) << name;
    }
    EXPECT_STREQ(MeasCoRescale::CustomPostfix(), " - (Custom)");
}

TEST(MeasCoRescale, AutoPicksTheChartBySize)
{
    MeasCoRescale step;
    step.SetParam(KvString("RescaleFile"), KvString("Auto"));

    // 1485 CMYK patches measured in another order: the ECI chart's layout, the
    // measurements only reordered.
    const KvMatrix eci = KvGetReference(12, nullptr);
    ASSERT_EQ(eci.Width(), 1485);
    const KvColorChart reversed = Measured(Reversed(eci));
    ASSERT_TRUE(step.CanProcessChart(reversed));
    const KvColorChart result = Rescaled(step, reversed);
    EXPECT_TRUE(KvMatrixEqual(result.GetMatrix(kDCS), eci, 0.0));
    EXPECT_TRUE(KvMatrixEqual(result.GetMatrix(kCIE), Measured(eci).GetMatrix(kCIE), 1e-9));
    EXPECT_EQ(result.GetFileSpec().GetFullName(), "press-Rescaled.txt");
    EXPECT_EQ(result.GetDB().GetInt(KvString("LGOROWLENGTH"), 0), KvColorChart::GetStripSize(1485));

    // 900 patches: no chart, a plain copy; and no chart at all with the automatic size.
    const KvColorChart small = Measured(First(eci, 900));
    EXPECT_FALSE(step.CanProcessChart(small));
    const KvColorChart copy = Rescaled(step, small);
    EXPECT_EQ(copy.GetFileSpec().GetFullName(), "/data/press.txt");
    EXPECT_TRUE(KvMatrixEqual(copy.GetMatrix(kDCS), small.GetMatrix(kDCS), 0.0));

    // RGB needs more than 100 patches.
    const KvMatrix rgb = First(KvGetReference(4, nullptr), 100);
    EXPECT_FALSE(step.CanProcessChart(Chart(rgb, First(eci, 100))));
    const KvMatrix rgb101 = First(KvGetReference(4, nullptr), 101);
    KvMatrix lab(3, 101, kLab);
    lab.Fill(50.0);
    EXPECT_TRUE(step.CanProcessChart(Chart(rgb101, lab)));
}

TEST(MeasCoRescale, AutoPredictsTheMissingPatches)
{
    // 1600 patches: the IT8.7-4 layout, whose 17 missing patches the model predicts.
    const KvMatrix it8 = KvGetReference(31, nullptr);
    ASSERT_EQ(it8.Width(), 1617);
    MeasCoRescale step;
    step.SetParam(KvString("RescaleFile"), KvString("Auto"));
    KvColorChart chart = Measured(First(it8, 1600));
    chart.SetIndexedInfo(KvColorChart::kSampleID, 0, KvString("A1"));
    const KvColorChart result = Rescaled(step, chart);
    EXPECT_TRUE(KvMatrixEqual(result.GetMatrix(kDCS), it8, 0.0));
    const KvMatrix predicted = result.GetMatrix(kCIE);
    ASSERT_EQ(predicted.Width(), 1617);
    const KvMatrix truth = Measured(it8).GetMatrix(kCIE);
    const KvStatistic s = KvCmpMatrixStatistic(predicted, truth);
    EXPECT_LT(s.GetMax(), 2.0);
    EXPECT_EQ(result.GetIndexedInfo(KvColorChart::kSampleID, 0, KvString()), "1");
    EXPECT_EQ(result.GetIndexedInfo(KvColorChart::kSampleID, 1616, KvString()), "1617");
}

TEST(MeasCoRescale, ReferenceTextAndIncompatibleTypes)
{
    // A reference chart of three measured patches and a row length of its own.
    const KvMatrix device = KvGetColorGrid(kCMYK, 2);
    const KvColorChart chart = Measured(device);
    KvColorChart reference(Make(kCMYK, 4, {{100, 0, 0, 0}, {0, 0, 0, 0}, {0, 100, 0, 100}}),
                           KvMatrix(), nullptr);
    reference.SetInfo(KvString("LGOROWLENGTH"), 3);
    MeasCoRescale step;
    step.SetParam(KvString("RescaleData"), reference.WriteToString());
    int rowLength = 0;
    EXPECT_EQ(step.GetReferenceColors(rowLength).Width(), 3);
    EXPECT_EQ(rowLength, 3);
    const KvColorChart result = Rescaled(step, chart);
    ASSERT_EQ(result.GetMatrix(kCIE).Width(), 3);
    AnalyticCMYKModel model;
    const KvVector solid = model.Transform(KvVector(4, kCMYK, 0, 100, 0, 100));
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(result.GetMatrix(kCIE)(r, 2), solid[r], 1e-9) << r;
    EXPECT_EQ(result.GetDB().GetInt(KvString("LGOROWLENGTH"), 0), 3);

    // A reference of one patch is a layout too.
    step.SetParam(KvString("RescaleData"),
                  KvColorChart(Make(kCMYK, 4, {{0, 100, 0, 100}}), KvMatrix(), nullptr).WriteToString());
    const KvColorChart one = Rescaled(step, chart);
    ASSERT_EQ(one.GetMatrix(kCIE).Width(), 1);
    EXPECT_EQ(one.GetFileSpec().GetFullName(), "press-Rescaled.txt");
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(one.GetMatrix(kCIE)(r, 0), solid[r], 1e-9) << r;

    // An RGB reference for CMYK data.
    KvColorChart rgb(Make(kRGB, 3, {{255, 255, 255}, {0, 0, 0}}), KvMatrix(), nullptr);
    step.SetParam(KvString("RescaleData"), rgb.WriteToString());
    std::string message;
    EXPECT_EQ(ErrorOf([&] { Rescaled(step, chart); }, &message), 23u);
    EXPECT_EQ(message, "Rescale Error: %FROM%=" +
                           std::string(KvColorType::GetName(kCMYK).c_str()) +
                           " %TO%=" + std::string(KvColorType::GetName(kRGB).c_str()));

    // A reference of measurements alone has no layout of device values: refused naming
    // the setting and what it holds, the chart unchanged (it answered 0 and did nothing).
    step.SetParam(KvString("RescaleData"),
                  KvColorChart(KvMatrix(), Make(kLab, 3, {{50, 0, 0}, {60, 10, 10}}), nullptr)
                      .WriteToString());
    EXPECT_EQ(ErrorOf([&] { Rescaled(step, chart); }, &message), 19u);
    EXPECT_NE(message.find("RescaleData: the reference chart holds no device values (2 patches of " +
                           std::string(KvColorType::GetName(kLab).c_str())),
              std::string::npos)
        << message;

    // A value out of its range is refused naming the setting it came from, not "chart
    // text".
    step.SetParam(KvString("RescaleData"),
                  KvString("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\n"
                           "END_DATA_FORMAT\nBEGIN_DATA\n1 0 0 0 0\n2 150 0 0 0\nEND_DATA\n"));
    EXPECT_EQ(ErrorOf([&] { Rescaled(step, chart); }, &message), 10u);
    EXPECT_NE(message.find("RescaleData, CMYK values: patch 2, field CMYK_C: 150 is not"),
              std::string::npos)
        << message;

    // A CMYK to CMYK device link as the data's profile: its ink outputs were read as the
    // colours of the patches it predicts. An abstract profile (Lab to Lab) was passed over
    // for another model with 0; a named-colour profile failed naming no class. Each is
    // refused with 36 naming the class.
    step.SetParam(
        KvString("RescaleData"),
        KvColorChart(Make(kCMYK, 4, {{50, 0, 0, 0}}), KvMatrix(), nullptr).WriteToString());
    for (const auto& [file, kind] : ProfilesOfOtherClasses("orvik_rescale_"))
    {
        SCOPED_TRACE(kind);
        step.SetParam(KvString("RescaleProfile"), KvString(file.c_str()));
        EXPECT_EQ(ErrorOf([&] { Rescaled(step, chart); }, &message), 36u) << message;
        EXPECT_NE(message.find(kind), std::string::npos) << message;
        std::remove(file.c_str());
    }
}

// The model of a chart alone predicts the new patches: a chart in which an ink never
// varies, or C, M and Y vary only together, printed cyan as the paper or every solid as one
// grey, answered with 0. Refused with 10 naming the channels, as the printer road refuses
// such a chart; a reference that only reorders the chart's own patches needs no model and
// still passes.
TEST(MeasCoRescale, AChartThatTellsNoInkApartPredictsNothing)
{
    KvMatrix noCyan = KvGetColorGrid(kCMYK, 3);
    for (int i = 0; i < noCyan.Width(); ++i)
        noCyan(0, i) = 0.0;
    const KvMatrix greys = Make(kCMYK, 4,
                                {{0, 0, 0, 0},
                                 {25, 25, 25, 0},
                                 {50, 50, 50, 0},
                                 {100, 100, 100, 0},
                                 {0, 0, 0, 50},
                                 {0, 0, 0, 100},
                                 {50, 40, 40, 50}});
    const struct
    {
        const char* name;
        KvMatrix device;
        const char* named;
    } rows[] = {
        {"cyan never printed", noCyan, "CMYK_C (0) takes one value only"},
        {"greys only", greys, "CMYK_C, CMYK_M, CMYK_Y"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        MeasCoRescale step;
        step.SetParam(KvString("RescaleData"),
                      KvColorChart(Make(kCMYK, 4, {{100, 0, 0, 0}, {50, 0, 0, 0}, {0, 0, 100, 0}}),
                                   KvMatrix(), nullptr)
                          .WriteToString());
        const KvColorChart chart = Measured(row.device);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { Rescaled(step, chart); }, &message), 10u);
        EXPECT_NE(message.find("rescale: device set"), std::string::npos) << message;
        EXPECT_NE(message.find(row.named), std::string::npos) << message;
        // Its own patches in another order: reordered, no model fitted.
        step.SetParam(KvString("RescaleData"),
                      KvColorChart(Reversed(row.device), KvMatrix(), nullptr).WriteToString());
        const KvColorChart reordered = Rescaled(step, chart);
        EXPECT_TRUE(KvMatrixEqual(reordered.GetMatrix(kDCS), Reversed(row.device), 0.0));
    }
}

namespace
{
// Lab (D50) of RGB device values through a profile's rendering intent (absolute
// colorimetric unless told), by lcms2.
KvMatrix LcmsLab(const char* profilePath, const KvMatrix& rgb,
                 cmsUInt32Number intent = INTENT_ABSOLUTE_COLORIMETRIC)
{
    KvMatrix unit = rgb;
    for (int c = 0; c < rgb.Width(); ++c)
        for (int i = 0; i < 3; ++i)
            unit(i, c) = rgb(i, c) / KvColorType::GetMaxValue(kRGB, i);
    return LcmsLabOfUnitRGB(profilePath, unit, intent);
}
} // namespace

// A reference profile of the data's type predicts the missing patches through its absolute
// colorimetric table, corrected toward the data: data measured on that very profile give
// back the profile's own colours (lcms2 is the referee), far closer than a fit of the data
// alone could.
TEST(MeasCoRescale, ProfilePredictsTheReferencePatches)
{
    const std::string profilePath = TestData("icc/compatibleWithAdobeRGB1998.icc");
    const char* profile = profilePath.c_str();
    const KvMatrix device = KvGetColorGrid(kRGB, 3);
    const KvColorChart chart = Chart(device, LcmsLab(profile, device), "/data/rgb.txt");
    const double max = KvColorType::GetMaxValue(kRGB, 0);
    const KvMatrix wanted = Make(kRGB, 3,
                                 {{0.1 * max, 0.8 * max, 0.3 * max},
                                  {0.95 * max, 0.9 * max, 0.85 * max},
                                  {0.2 * max, 0.2 * max, 0.7 * max},
                                  {0.6 * max, 0.35 * max, 0.15 * max}});
    const KvMatrix truth = LcmsLab(profile, wanted);
    MeasCoRescale step;
    step.SetParam(KvString("RescaleData"), KvColorChart(wanted, KvMatrix(), nullptr).WriteToString());
    const KvColorChart fitted = Rescaled(step, chart);
    step.SetParam(KvString("RescaleProfile"), KvString(profile));
    const KvColorChart result = Rescaled(step, chart);
    ASSERT_TRUE(KvMatrixEqual(result.GetMatrix(kDCS), wanted, 0.0));
    const KvMatrix lab = KvColorConversionMatrix(kLab, result.GetMatrix(kCIE));
    const KvMatrix fit = KvColorConversionMatrix(kLab, fitted.GetMatrix(kCIE));
    for (int c = 0; c < wanted.Width(); ++c)
    {
        EXPECT_LT(lab.GetColVector(c).Distance(truth.GetColVector(c)), 0.3) << c;
        EXPECT_GT(fit.GetColVector(c).Distance(truth.GetColVector(c)), 0.6) << c;
    }
    // A profile of another device type says nothing about these data: they are fitted
    // alone, exactly as without a profile.
    step.SetParam(KvString("RescaleProfile"), KvString(TestData("icc/Gray.icc").c_str()));
    const KvColorChart other = Rescaled(step, chart);
    EXPECT_TRUE(KvMatrixEqual(other.GetMatrix(kDCS), wanted, 0.0));
    EXPECT_TRUE(KvMatrixEqual(other.GetMatrix(kCIE), fitted.GetMatrix(kCIE), 0.0));
}

// Without a profile the data are fitted alone: method 1 from five channels on, the
// slower method 0x100 up to four.
TEST(MeasCoRescale, FitMethodByChannelCount)
{
    for (int channels : {4, 5})
    {
        SCOPED_TRACE(channels);
        AnalyticMultiInkModel printer(std::vector<AnalyticMultiInkModel::Ink>(
            static_cast<size_t>(channels - 4), AnalyticMultiInkModel::Orange()));
        const unsigned long type = printer.GetSrcType();
        const KvMatrix device = KvGetColorGrid(type, 2);
        const KvMatrix measured = printer.TransformMatrix(device, nullptr);
        KvMatrix wanted(channels, 3, type);
        wanted.Fill(0.0);
        for (int i = 0; i < channels; ++i)
        {
            wanted(i, 0) = 30.0;
            wanted(i, 1) = i % 2 == 0 ? 60.0 : 10.0;
            wanted(i, 2) = i == channels - 1 ? 45.0 : 0.0;
        }
        MeasCoRescale step;
        step.SetParam(KvString("RescaleData"), KvColorChart(wanted, KvMatrix(), nullptr).WriteToString());
        const KvMatrix out = Rescaled(step, Chart(device, measured)).GetMatrix(kCIE);
        ASSERT_EQ(out.Width(), 3);
        KvSmartPtr<KvTrafo> methodOne(NewColorInterpolationTrafo(device, measured, 1, 0, nullptr), true);
        EXPECT_EQ(KvMatrixEqual(out, methodOne->TransformMatrix(wanted, nullptr), 1e-9), channels >= 5);
    }
}

namespace
{
struct RecordedProgress : KvProgress
{
    std::vector<double> reports;
    void DoProgress(double fraction) override { reports.push_back(fraction); }
};
} // namespace

// The chart's model predicts the reference patches: a chart whose inks are printed alone
// only as tints among solid greys would print the reference's solids as greys, and is
// refused with 10 naming the inks and their amounts; with the solids alone it predicts them.
TEST(MeasCoRescale, AChartPrintingItsInksOnlyTogetherPredictsNoSolids)
{
    const std::vector<std::vector<double>> greys = {
        {0, 0, 0, 0},       {0, 0, 0, 50},       {0, 0, 0, 100},  {10, 7, 6, 0},
        {25, 18, 17, 0},    {50, 40, 38, 0},     {75, 66, 63, 0}, {90, 85, 83, 0},
        {100, 100, 100, 0}, {100, 100, 100, 100}};
    const struct
    {
        double lone;
        unsigned long error;
        double within; // Delta E of the predicted cyan solid from the printer's
    } cases[] = {{10, 10, 0}, {30, 10, 0}, {89, 10, 0}, {90, 0, 15}, {100, 0, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lone);
        std::vector<std::vector<double>> patches = greys;
        for (size_t ink = 0; ink < 3; ++ink)
        {
            std::vector<double> patch(4, 0.0);
            patch[ink] = c.lone;
            patches.push_back(patch);
        }
        const KvColorChart chart = Measured(Make(kCMYK, 4, patches));
        const KvMatrix wanted = Make(kCMYK, 4, {{100, 0, 0, 0}, {0, 0, 0, 0}});
        MeasCoRescale step;
        step.SetParam(KvString("RescaleData"),
                      KvColorChart(wanted, KvMatrix(), nullptr).WriteToString());
        std::string message;
        KvColorChart result;
        EXPECT_EQ(ErrorOf([&] { result = Rescaled(step, chart); }, &message), c.error);
        if (c.error != 0)
        {
            EXPECT_NE(message.find("rescale: device set: CMYK_C, CMYK_M, CMYK_Y are each "
                                   "printed nearly alone in no patch"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(KvString::printf("CMYK_C %g / 100", c.lone).c_str()),
                      std::string::npos)
                << message;
            continue;
        }
        // The cyan solid predicted near the printer's own (from the 10 % tint: a grey,
        // Lab 60.0 -2.6 -7.4, where the printer prints 58.7 -84.7 -47.0; from 30 %: cyan
        // at half strength; from 90 %: 61.2 -73.5 -42.8).
        const KvMatrix lab = KvColorConversionMatrix(kLab, result.GetMatrix(kCIE));
        const KvVector truth =
            Measured(Make(kCMYK, 4, {{100, 0, 0, 0}})).GetMatrix(kCIE).GetColVector(0);
        double distance = 0.0;
        for (int k = 0; k < 3; ++k)
            distance += std::pow(lab(k, 0) - truth[k], 2);
        EXPECT_LT(std::sqrt(distance), c.within);
    }
}

// The caller's progress: the model fit takes the first half, predicting the reference
// patches runs to 95 %, the rest finishes the chart; reports start at 0, stay within
// 0..1, never go back and end at 1. The predicted colours are pinned too.
TEST(MeasCoRescale, ProgressRunsThroughTheFitAndThePrediction)
{
    const KvColorChart chart = Measured(KvGetColorGrid(kCMYK, 2));
    MeasCoRescale step;
    step.SetParam(KvString("RescaleData"),
                  KvColorChart(Make(kCMYK, 4, {{50, 0, 0, 0}, {0, 30, 60, 10}}), KvMatrix(), nullptr)
                      .WriteToString());
    RecordedProgress progress;
    const KvColorChart result = step.ProcessChart(chart, nullptr, &progress);
    ASSERT_EQ(result.GetMatrix(kCIE).Width(), 2);
    const std::vector<double>& r = progress.reports;
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front(), 0.0);
    EXPECT_EQ(r.back(), 1.0);
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_GE(r[i], 0.0) << i;
        EXPECT_LE(r[i], 1.0) << i;
        if (i > 0) EXPECT_GE(r[i], r[i - 1]) << i;
    }
    for (double boundary : {0.5, 0.95})
        EXPECT_NE(std::find(r.begin(), r.end(), boundary), r.end()) << boundary;
    // The fit of four channels (method 0x100, its grids chosen by the method): regression
    // values of the engine.
    const KvMatrix lab = KvColorConversionMatrix(kLab, result.GetMatrix(kCIE));
    const double pins[2][3] = {{77.138014788, -42.369426515, -22.757446314},
                               {72.932889225, 28.979256030, 34.618085484}};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(lab(k, c), pins[c][k], 1e-6) << c << " " << k;
}

namespace
{
// Printer tables of an RGB device: sRGB primaries (D50) on a 2.2 gamma, the device white
// on the PCS white; the perceptual table lifts the shadows and mutes the colours.
template <bool Perceptual>
cmsInt32Number PrinterSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = std::pow(in[i] / 65535.0, 2.2);
    const cmsCIEXYZ xyz = {0.4360747 * v[0] + 0.3850649 * v[1] + 0.1430804 * v[2],
                           0.2225045 * v[0] + 0.7168786 * v[1] + 0.0606169 * v[2],
                           0.0139322 * v[0] + 0.0971045 * v[1] + 0.7141733 * v[2]};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    if (Perceptual)
    {
        lab.L = 8.0 + 0.92 * lab.L;
        lab.a *= 0.8;
        lab.b *= 0.8;
    }
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

cmsStage* IdentityCurves3()
{
    cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {one, one, one};
    cmsStage* s = cmsStageAllocToneCurves(nullptr, 3, curves);
    cmsFreeToneCurve(one);
    return s;
}

void WriteTable(cmsHPROFILE h, cmsTagSignature sig, cmsSAMPLER16 sampler)
{
    cmsPipeline* p = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(p, cmsAT_END, IdentityCurves3());
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(clut, sampler, nullptr, 0);
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, IdentityCurves3());
    cmsWriteTag(h, sig, p);
    cmsPipelineFree(p);
}

// A version 4 RGB printer profile on a yellowish paper: A2B1 the colorimetric table,
// A2B0 a perceptual one of its own.
bool WritePaperPrinter(const std::string& path)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    const cmsCIEXYZ paper = {0.88, 0.90, 0.68};
    cmsWriteTag(h, cmsSigMediaWhitePointTag, &paper);
    WriteTable(h, cmsSigAToB0Tag, PrinterSampler<true>);
    WriteTable(h, cmsSigAToB1Tag, PrinterSampler<false>);
    const bool ok = cmsSaveProfileToFile(h, path.c_str()) != 0;
    cmsCloseProfile(h);
    return ok;
}
} // namespace

// The reference profile is read through its absolute colorimetric intent: on a paper
// other than D50 and with a perceptual table of its own, the other intents miss the
// light patches far from the few measured dark ones by several units, more than the
// correction toward the data makes up for.
TEST(MeasCoRescale, ProfileIsReadThroughTheAbsoluteIntent)
{
    TempFolder folder;
    const std::string path = folder.Path("paper.icc");
    ASSERT_TRUE(WritePaperPrinter(path));
    const double max = KvColorType::GetMaxValue(kRGB, 0);
    const KvMatrix device = Make(kRGB, 3,
                                 {{0.2 * max, 0.2 * max, 0.2 * max},
                                  {0.6 * max, 0.15 * max, 0.2 * max},
                                  {0.15 * max, 0.55 * max, 0.2 * max},
                                  {0.2 * max, 0.2 * max, 0.6 * max},
                                  {0.5 * max, 0.45 * max, 0.4 * max}});
    const KvColorChart chart = Chart(device, LcmsLab(path.c_str(), device), "/data/rgb.txt");
    const KvMatrix wanted = Make(kRGB, 3,
                                 {{0.95 * max, 0.9 * max, 0.85 * max},
                                  {0.85 * max, 0.95 * max, 0.9 * max},
                                  {0.9 * max, 0.8 * max, 0.95 * max},
                                  {0.7 * max, 0.75 * max, 0.8 * max}});
    const KvMatrix truth = LcmsLab(path.c_str(), wanted);
    for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC})
    {
        const KvMatrix other = LcmsLab(path.c_str(), wanted, intent);
        for (int c = 0; c < wanted.Width(); ++c)
            ASSERT_GT(other.GetColVector(c).Distance(truth.GetColVector(c)), 4.0)
                << intent << " " << c;
    }
    MeasCoRescale step;
    step.SetParam(KvString("RescaleData"),
                  KvColorChart(wanted, KvMatrix(), nullptr).WriteToString());
    step.SetParam(KvString("RescaleProfile"), KvString(path.c_str()));
    const KvColorChart result = Rescaled(step, chart);
    ASSERT_TRUE(KvMatrixEqual(result.GetMatrix(kDCS), wanted, 0.0));
    const KvMatrix lab = KvColorConversionMatrix(kLab, result.GetMatrix(kCIE));
    for (int c = 0; c < wanted.Width(); ++c)
        EXPECT_LT(lab.GetColVector(c).Distance(truth.GetColVector(c)), 0.1) << c;
}

} // namespace file_MeasCoRescaleTest
