#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/MeasCo/KDNMeasurementCorrection.h"
#include "KvColor/MeasCo/MeasCoWhite.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvStatistic.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvCxFSamples.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KDNMeasurementCorrectionTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");

void Command(KDNMeasurementCorrection& session, const char* key, const std::string& value = "")
{
    session.DoCommand(KvString(key), Str(value), nullptr, nullptr);
}

unsigned long ErrorOfCommand(KDNMeasurementCorrection& session, const char* key,
                             const std::string& value = "")
{
    return ErrorOf([&] { Command(session, key, value); });
}

// The CMYK grid of n steps measured by the analytic printer.
KvColorChart Truth(int n = 3)
{
    const KvMatrix device = KvGetColorGrid(kCMYK, n);
    AnalyticCMYKModel model;
    KvMatrix lab(3, device.Width(), kLab);
    for (int c = 0; c < device.Width(); ++c)
        lab.SetColVector(c, model.Transform(device.GetColVector(c)));
    return Chart(device, lab, "/data/press.txt");
}

KvColorChart TwoPatches(double l0, const char* file = "/data/two.txt")
{
    return Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}}),
                 Make(kLab, 3, {{l0, 0, -2}, {55, -37, -50}}), file);
}

std::string Text(const KvColorChart& chart)
{
    const KvString t = chart.WriteToString();
    return std::string(t.c_str(), static_cast<size_t>(t.length()));
}

// Two charts in a session, unmarked.
void TwoCharts(KDNMeasurementCorrection& session)
{
    session.AddDataSet(TwoPatches(95, "/data/a.txt"));
    session.AddDataSet(TwoPatches(93, "/data/b.txt"));
}

std::string Settings(const KDNMeasurementCorrection& session)
{
    return session.GetSettings().WriteToString().c_str();
}

// Gaussian numbers from a fixed generator, the same on every machine.
class Noise
{
public:
    explicit Noise(uint32_t seed) : fState(seed) {}
    double Uniform()
    {
        fState = fState * 1664525u + 1013904223u;
        return (static_cast<double>(fState >> 8) + 0.5) / 16777216.0;
    }
    double Gauss()
    {
        return std::sqrt(-2.0 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform());
    }

private:
    uint32_t fState;
};

// truth with Lab noise of the given RMS colour difference per patch.
KvColorChart Noisy(const KvColorChart& truth, double deltaE, uint32_t seed)
{
    Noise noise(seed);
    KvMatrix lab = truth.GetMatrix(kLab);
    const double sigma = deltaE / std::sqrt(3.0);
    for (int c = 0; c < lab.Width(); ++c)
        for (int r = 0; r < 3; ++r)
            lab(r, c) += sigma * noise.Gauss();
    return Chart(truth.GetMatrix(kCMYK), lab, "/data/measured.txt");
}

double MeanDeltaE(const KvMatrix& a, const KvMatrix& b)
{
    return KvCmpMatrixStatistic(a, b).GetAvg();
}

unsigned long gProgressAnswer = 0;
long gProgressCalls = 0;
unsigned long Progress(long done, long total, void*)
{
    ++gProgressCalls;
    EXPECT_EQ(total, 1000);
    EXPECT_GE(done, 0);
    EXPECT_LE(done, 1000);
    return gProgressAnswer;
}
} // namespace

TEST(KDNMeasurementCorrection, KeysAreExact)
{
    int count = 0;
    const char* const* keys = KDNMeasurementCorrection::GetKeys(&count);
    EXPECT_EQ(count, 33);
    EXPECT_STREQ(keys[0], "");
    EXPECT_STREQ(keys[32], "Creator");

    KDNMeasurementCorrection session;
    TwoCharts(session);
    Command(session, "AveragingMode", "Median");
    const std::string before = Settings(session);
    for (const char* key :
         {"Foo", "averaging", "ADDFILE", "addData", "Averaging ", "AveragingMode2"})
    {
        EXPECT_EQ(ErrorOfCommand(session, key, "Weighted"), 3u) << key;
        EXPECT_EQ(Settings(session), before) << key;
    }
    // Marks stay as the last accepted command left them (none after a load of data).
    session.AddDataSet(TwoPatches(90));
    const MeasCoData& list = session.GetData();
    list.IsMarked(2);
    const bool marked[] = {list.IsMarked(0), list.IsMarked(1), list.IsMarked(2)};
    EXPECT_EQ(ErrorOfCommand(session, "Correct ", "1"), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(session.GetData().IsMarked(i), marked[i]) << i;
}

TEST(KDNMeasurementCorrection, SettingsAreStoredAndRemoved)
{
    KDNMeasurementCorrection session;
    Command(session, "SmoothAmount", "20");
    EXPECT_EQ(session.GetSettings().GetString(KvString("SmoothAmount"), KvString()), "20");
    Command(session, "SmoothAmount", "");
    EXPECT_FALSE(session.GetSettings().Exists(KvString("SmoothAmount")));
    // The empty key is a setting like any other; it runs nothing.
    EXPECT_EQ(ErrorOfCommand(session, "", "x"), 0u);
    EXPECT_EQ(session.GetSettings().GetString(KvString(""), KvString()), "x");
    EXPECT_EQ(ErrorOfCommand(session, "", ""), 0u);
    EXPECT_EQ(session.GetSettings().GetCount(), 0);
    EXPECT_EQ(session.GetData().GetCount(), 0);

    // "AddData" is never stored; "AddFile" with an empty value removes its setting and
    // fails, since the load step gets nothing to read.
    Command(session, "AddData", Text(TwoPatches(95)));
    EXPECT_EQ(session.GetData().GetCount(), 1);
    EXPECT_FALSE(session.GetData().IsMarked(0));
    EXPECT_FALSE(session.GetSettings().Exists(KvString("AddData")));
    EXPECT_EQ(ErrorOfCommand(session, "AddData", ""), 3u);
    Command(session, "Format", "CxF");
    EXPECT_EQ(session.GetSettings().GetString(KvString("Format"), KvString()), "CxF");
    EXPECT_EQ(ErrorOfCommand(session, "AddFile", ""), 3u);
    EXPECT_FALSE(session.GetSettings().Exists(KvString("AddFile")));
    EXPECT_EQ(session.GetData().GetCount(), 1);
}

TEST(KDNMeasurementCorrection, AveragingAndRedundancyModes)
{
    const struct
    {
        const char* mode;
        unsigned long error;
        const char* name;
    } modes[] = {
        {nullptr, 0, "Average.txt"},
        {"Auto", 0, "Average.txt"},
        {"Arithmetic", 0, "Average (Arithmetic).txt"},
        {"Median", 0, "Average (Median).txt"},
        {"Weighted", 0, "Average (Weighted).txt"},
        {"weighted", 3, nullptr},
        {"3", 3, nullptr},
    };
    for (const auto& m : modes)
    {
        KDNMeasurementCorrection session;
        TwoCharts(session);
        // A mode that is none is refused as it is given, and not stored.
        if (m.error != 0)
        {
            EXPECT_EQ(ErrorOfCommand(session, "AveragingMode", m.mode), m.error) << m.mode;
            EXPECT_FALSE(session.GetSettings().Exists(KvString("AveragingMode"))) << m.mode;
            EXPECT_EQ(session.GetData().GetCount(), 2);
            continue;
        }
        if (m.mode != nullptr) Command(session, "AveragingMode", m.mode);
        EXPECT_EQ(ErrorOfCommand(session, "Averaging"), 0u) << m.mode;
        ASSERT_EQ(session.GetData().GetCount(), 1);
        EXPECT_EQ(session.GetData().GetData(0).GetFileSpec().GetFullName(), m.name);
        EXPECT_TRUE(session.GetData().IsMarked(0));
    }

    // One chart cannot be averaged: the step refuses and the list stays.
    KDNMeasurementCorrection one;
    one.AddDataSet(TwoPatches(95));
    EXPECT_EQ(ErrorOfCommand(one, "Averaging"), 3u);
    EXPECT_EQ(one.GetData().GetCount(), 1);

    KDNMeasurementCorrection session;
    session.AddDataSet(Chart(Make(kCMYK, 4, {{10, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 0}}),
                             Make(kLab, 3, {{80, 0, 0}, {82, 0, 0}, {95, 0, 0}})));
    EXPECT_EQ(ErrorOfCommand(session, "RedundancyMode", "median"), 3u);
    EXPECT_FALSE(session.GetSettings().Exists(KvString("RedundancyMode")));
    Command(session, "RedundancyMode", "Arithmetic");
    Command(session, "RedundancyRemove", "1");
    Command(session, "Redundancy");
    const KvMatrix lab = session.GetData().GetCIEData(0);
    ASSERT_EQ(lab.Width(), 2);
    EXPECT_NEAR(lab(0, 0), 81.0, 1e-9);

    // Without device values no repeats can be told.
    KDNMeasurementCorrection noDevice;
    noDevice.AddDataSet(Chart(KvMatrix(), Make(kLab, 3, {{80, 0, 0}, {82, 0, 0}})));
    EXPECT_EQ(ErrorOfCommand(noDevice, "Redundancy"), 3u);
    EXPECT_EQ(noDevice.GetData().GetCIEData(0)(0, 1), 82.0);
}

TEST(KDNMeasurementCorrection, ToneValueNeedsAModeNameAndMergeLinks)
{
    // The tone value step knows its modes by name: none stored is error 3.
    KDNMeasurementCorrection tone;
    tone.AddDataSet(Truth(3)); // a correction needs a tint between paper and solid
    EXPECT_EQ(ErrorOfCommand(tone, "ToneValue"), 3u);
    EXPECT_EQ(ErrorOfCommand(tone, "ToneValueMode", "0"), 3u);
    EXPECT_EQ(ErrorOfCommand(tone, "ToneValue"), 3u);
    Command(tone, "ToneValueMode", "ISO20654");
    EXPECT_EQ(ErrorOfCommand(tone, "ToneValue"), 0u);
    EXPECT_EQ(std::string(tone.GetData().GetData(0).GetFileSpec().GetFullName().c_str()),
              "press-ISO20654.txt");

    // "Merge" with fewer than two charts does nothing.
    KDNMeasurementCorrection merge;
    EXPECT_EQ(ErrorOfCommand(merge, "Merge"), 0u);
    merge.AddDataSet(TwoPatches(95));
    EXPECT_EQ(ErrorOfCommand(merge, "Merge"), 0u);
    EXPECT_EQ(merge.GetData().GetCount(), 1);
    merge.AddDataSet(TwoPatches(94));
    EXPECT_EQ(ErrorOfCommand(merge, "Merge"), 0u);
    ASSERT_EQ(merge.GetData().GetCount(), 1);
    EXPECT_EQ(std::string(merge.GetData().GetData(0).GetFileSpec().GetFullName().c_str()),
              "Link.txt");
    EXPECT_EQ(merge.GetData().GetCIEData(0).Width(), 4);

    // The chart's profile alone names no reference chart to rescale to: refused before the
    // step, the chart kept as it was (it used to answer 0 with nothing done).
    KDNMeasurementCorrection rescale;
    rescale.AddDataSet(Truth(3));
    Command(rescale, "RescaleProfile", "press.icc");
    EXPECT_EQ(ErrorOfCommand(rescale, "Rescale", "1"), 3u);
    EXPECT_EQ(std::string(rescale.GetData().GetData(0).GetFileSpec().GetFullName().c_str()),
              "/data/press.txt");
}

TEST(KDNMeasurementCorrection, CorrectionStepsRunWithTheStoredSettings)
{
    const struct
    {
        const char* key;
        const char* setting;
        const char* value;
        const char* name;
    } cases[] = {
        {"Smooth", "SmoothAmount", "100", "press-Smoothed.txt"},
        {"Brightener", "BrightenerAmount", "50", "press-Brightener.txt"},
        {"BlackOverprint", "BlackOverprintMode", "Perfect", "press-Black.txt"},
        {"White", "WhiteColor", "92 0 0", "press-White.txt"},
        {"Rescale", "RescaleFile", "mediawedge-v3", "press-Rescaled.txt"},
    };
    for (const auto& c : cases)
    {
        KDNMeasurementCorrection session;
        session.AddDataSet(Truth(2));
        Command(session, c.setting, c.value);
        EXPECT_EQ(ErrorOfCommand(session, c.key), 0u) << c.key;
        ASSERT_EQ(session.GetData().GetCount(), 1) << c.key;
        EXPECT_EQ(std::string(session.GetData().GetData(0).GetFileSpec().GetFullName().c_str()),
                  c.name);
    }
    // A white step without a stored colour takes the default text "0", which names no
    // Lab colour: refused, the list kept. A colour given with the command itself is not
    // read (only "WhiteColor" is): the refusal says where it belongs instead of only that
    // "0" has too few values.
    for (const char* value : {"", "Lab 96 0 -2"})
    {
        SCOPED_TRACE(value);
        KDNMeasurementCorrection white;
        white.AddDataSet(Truth(3));
        EXPECT_EQ(ErrorOfCommand(white, "White", value), 6u);
        const KvError last = KvGetLastError();
        const std::string message = last.GetMessage() != nullptr ? last.GetMessage() : "";
        EXPECT_NE(message.find("WhiteColor must be set before White"), std::string::npos)
            << message;
        if (*value != 0)
            EXPECT_NE(message.find("the White command's own value \"Lab 96 0 -2\" is not read"),
                      std::string::npos)
                << message;
        EXPECT_EQ(std::string(white.GetData().GetData(0).GetFileSpec().GetFullName().c_str()),
                  "/data/press.txt");
    }
}

// Amounts outside their range and a paper white that is no number are refused before
// anything changes; they used to give NaN charts, Lab values near 1e306 or colours
// extrapolated past the measurements, all reported as success.
TEST(KDNMeasurementCorrection, AmountsAndPaperWhiteAreChecked)
{
    const struct
    {
        const char* key;
        const char* setting;
        const char* value;
        unsigned long error;
    } cases[] = {
        {"Brightener", "BrightenerAmount", "1e308", 3},
        {"Brightener", "BrightenerAmount", "-1", 3},
        {"Brightener", "BrightenerAmount", "100.5", 3},
        {"Smooth", "SmoothAmount", "-500", 3},
        {"Smooth", "SmoothAmount", "101", 3},
        {"Smooth", "SmoothProtectLights", "-1", 3},
        {"Smooth", "SmoothProtectLights", "250", 3},
        {"White", "WhiteColor", "0 0 0", 3},
        {"White", "WhiteColor", "-5 0 0", 3},
        {"White", "WhiteColor", "96 300 0", 3},
        {"White", "WhiteColor", "150 0 0", 3},
        // A value that is no finite number was refused by the colour reader (19), naming
        // neither the option nor the text; now as every other white that is none.
        {"White", "WhiteColor", "Lab nan 0 -2", 3},
        {"White", "WhiteColor", "XYZ nan 95 80", 3},
        {"White", "WhiteColor", "95 inf 0", 3},
        {"White", "WhiteColor", "95 0 1e999", 3},
        // Values past the three of a Lab colour were dropped unread, and a name or another
        // type failed as "a colour value is not a number".
        {"White", "WhiteColor", "95 0 0 200", 3},
        {"White", "WhiteColor", "Lab 95 0 0 0 -40 99", 3},
        {"White", "WhiteColor", "D65", 3},
        {"White", "WhiteColor", "kelv 5000", 3},
        // Colours within the Lab range that no light has: the paper turned green.
        {"White", "WhiteColor", "90 -80 80", 3},
        {"White", "WhiteColor", "Lab 60 0 -100", 3},
        // A white darker than the chart's yellow solid: an aim no correction can keep
        // (it ended in 2, an engine fault, after the work).
        {"White", "WhiteColor", "60 0 0", 3},
        {"White", "WhiteColor", "Lab 76.07 0 0", 3},
        // The tone value modes are the step's names, in its case; the profile mode needs
        // the reference print's profile (it opened a file of no name, 12).
        {"ToneValue", "ToneValueMode", "99", 3},
        {"ToneValue", "ToneValueMode", "g7", 3},
        {"ToneValue", "ToneValueMode", "Profile", 3},
        // The ends of the ranges are taken.
        {"Brightener", "BrightenerAmount", "0", 0},
        {"Brightener", "BrightenerAmount", "100", 0},
        {"Smooth", "SmoothAmount", "0", 0},
        {"Smooth", "SmoothProtectLights", "100", 0},
        {"White", "WhiteColor", "XYZ 96.42 100 82.49", 0},
        // Values that are no number, and a measured space that is none: they were stored
        // and answered 0, and refused only when their step ran.
        {"Smooth", "SmoothAmount", "nan", 3},
        {"Smooth", "SmoothAmount", "abc", 3},
        {"Brightener", "BrightenerAmount", "inf", 3},
        {"ColorSpace", "ColorSpacePCS", "CMYK", 3},
        {"ColorSpace", "ColorSpacePCS", "#!?", 3},
        {"ColorSpace", "ColorSpacePCS", "XYZ", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.value);
        KDNMeasurementCorrection session;
        session.AddDataSet(Truth(2));
        const KvMatrix before = session.GetData().GetData(0).GetMatrix(kLab);
        // A value its step cannot take is refused when it is given, and not stored.
        const unsigned long atSetting = ErrorOfCommand(session, c.setting, c.value);
        const std::string value = c.value;
        // Refused by the step only: a white darker than this chart's yellow (an L* beyond
        // 100 was taken by the setting's row and refused only when the step ran), and the
        // profile mode without its profile.
        const bool atStep = value == "60 0 0" || value == "Lab 76.07 0 0" || value == "Profile";
        EXPECT_EQ(atSetting, atStep ? 0u : c.error);
        if (atSetting != 0)
        {
            EXPECT_FALSE(session.GetSettings().Exists(KvString(c.setting)));
            const KvError last = KvGetLastError();
            const std::string message = last.GetMessage() != nullptr ? last.GetMessage() : "";
            EXPECT_EQ(message.find(std::string(c.setting) + ": \"" + value + "\""), 0u) << message;
        }
        else
        {
            // Refused by the step before any work: no progress is reported.
            gProgressCalls = 0;
            EXPECT_EQ(
                ErrorOf([&] { session.DoCommand(KvString(c.key), KvString(), Progress, nullptr); }),
                c.error);
            if (c.error != 0)
            {
                EXPECT_EQ(gProgressCalls, 0);
                const KvError last = KvGetLastError();
                const std::string message = last.GetMessage() != nullptr ? last.GetMessage() : "";
                EXPECT_NE(message.find(value == "Profile" ? "\"ToneValueProfile\"" : "the solid"),
                          std::string::npos)
                    << message;
            }
        }
        if (std::string(c.setting) == "WhiteColor" &&
            (value.find("nan") != std::string::npos || value.find("inf") != std::string::npos ||
             value.find("e999") != std::string::npos))
        {
            // The refusal names the option and the text.
            const KvError last = KvGetLastError();
            const std::string message = last.GetMessage() != nullptr ? last.GetMessage() : "";
            EXPECT_NE(message.find("WhiteColor: \"" + value + "\" is not three finite values"),
                      std::string::npos)
                << message;
        }
        if (c.error != 0)
        {
            EXPECT_TRUE(KvMatrixEqual(session.GetData().GetData(0).GetMatrix(kLab), before, 0.0))
                << c.value;
        }
    }

    // One NaN in the paper's L*: the white and brightener steps refuse the chart (28)
    // instead of answering with 15 NaNs.
    for (const char* key : {"White", "Brightener"})
    {
        KDNMeasurementCorrection session;
        KvColorChart chart = Truth(2);
        KvMatrix lab = chart.GetMatrix(kLab);
        lab(0, 0) = std::nan("");
        session.AddDataSet(Chart(chart.GetMatrix(kCMYK), lab, "/data/press.txt"));
        Command(session, "WhiteColor", "Lab 96 0 -2");
        EXPECT_EQ(ErrorOfCommand(session, key), 28u) << key;
        EXPECT_TRUE(std::isnan(session.GetData().GetData(0).GetMatrix(kLab)(0, 0))) << key;
    }
}

// Charts without a black-to-white distance to scale by: one patch, a flat chart, a
// paper as dark as the black, a lightness that is no colour. They used to come back as
// NaN everywhere, which "SaveFile" then wrote as "-nan"; now the step refuses them
// before any work, and the CGATS writer never writes a value that is no number.
TEST(KDNMeasurementCorrection, WhiteRefusesChartsWithoutAPaperToMove)
{
    // A paper that is not lighter than every solid, or lies beyond L* 110, is no paper
    // to move: refused by the data gate (10) in every mode. Mode 2 used to answer a paper
    // as dark as the black with L* 189 (and a paper of L* 10 with 202.9), and mode 0 to
    // squash every patch to L* 9.6.
    const struct
    {
        const char* what;
        Columns device;
        Columns lab;
        unsigned long gate; // 10 when the data gate refuses the chart
    } cases[] = {
        {"one patch", {{0, 0, 0, 0}}, {{95, 0, -2}}, 0},
        {"one patch of L* 1e300", {{0, 0, 0, 0}}, {{1e300, 0, 0}}, 0},
        {"a flat chart",
         {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}},
         {{60, 1, 1}, {60, 1, 1}, {60, 1, 1}},
         10},
        {"paper equal to the black",
         {{0, 0, 0, 0}, {50, 0, 0, 0}, {0, 0, 0, 100}},
         {{20, 0, 0}, {50, -20, -20}, {20, 0, 0}},
         10},
        {"a lightness beyond every colour",
         {{0, 0, 0, 0}, {0, 0, 0, 100}},
         {{1e300, 0, 0}, {20, 0, 0}},
         0},
        {"paper darker than the solids",
         {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}},
         {{10, 0, 0}, {55, -37, -50}, {16, 0, 0}},
         10},
        {"paper of L* 1000",
         {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}},
         {{1000, 0, 0}, {55, -37, -50}, {16, 0, 0}},
         10},
    };
    for (const auto& c : cases)
        for (const char* mode : {"0", "1", "2"})
        {
            const KvColorChart chart =
                Chart(Make(kCMYK, 4, c.device), Make(kLab, 3, c.lab), "/data/flat.txt");
            MeasCoWhite step;
            step.SetParam(KvString("WhiteMode"), KvString(mode));
            // Mode 2 maps from a zero black: a finite paper keeps a distance to scale by,
            // and the result is finite.
            const bool sound = c.gate == 0 && std::string(mode) == "2" && c.lab[0][0] < 1e300;
            std::string message;
            KvColorChart result;
            EXPECT_EQ(
                ErrorOf([&] { result = step.ProcessChart(chart, nullptr, nullptr); }, &message),
                sound         ? 0u
                : c.gate != 0 ? c.gate
                              : 28u)
                << c.what << " mode " << mode;
            if (!sound)
                EXPECT_NE(message.find("White Correction"), std::string::npos) << message;
            else
                for (double v : std::vector<double>{result.GetMatrix(kLab)(0, 0),
                                                    result.GetMatrix(kLab)(2, 0)})
                    EXPECT_TRUE(std::isfinite(v)) << c.what;
        }

    // Through the session: refused, the chart kept.
    KDNMeasurementCorrection session;
    session.AddDataSet(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), Make(kLab, 3, {{95, 0, -2}}),
                             "/data/one.txt"));
    Command(session, "WhiteColor", "Lab 96 0 -2");
    EXPECT_EQ(ErrorOfCommand(session, "White"), 28u);
    EXPECT_NEAR(session.GetData().GetData(0).GetMatrix(kLab)(0, 0), 95.0, 1e-9);

    // A chart holding NaN is not written: no "-nan" in a file, and no file at all.
    TempFolder folder;
    KDNMeasurementCorrection nan;
    nan.AddDataSet(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}}),
                         Make(kLab, 3, {{95, 0, -2}, {std::nan(""), 0, 0}}), "/data/nan.txt"));
    const std::string path = folder.Path("nan.txt");
    std::string message;
    EXPECT_EQ(ErrorOf([&] { Command(nan, "SaveFile", path); }, &message), 10u);
    EXPECT_NE(message.find("patch 2"), std::string::npos) << message;
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(KDNMeasurementCorrection, ColorSpaceConvertsChart0)
{
    KDNMeasurementCorrection empty;
    EXPECT_NE(ErrorOfCommand(empty, "ColorSpace"), 0u);
    EXPECT_EQ(empty.GetData().GetCount(), 0);

    KDNMeasurementCorrection session;
    TwoCharts(session);
    // A space that is no CIE one is refused as it is given, and not stored.
    EXPECT_EQ(ErrorOfCommand(session, "ColorSpacePCS", "RGB"), 3u);
    EXPECT_FALSE(session.GetSettings().Exists(KvString("ColorSpacePCS")));
    EXPECT_EQ(ErrorOfCommand(session, "ColorSpace", "XYZ"), 0u); // the value does not choose
    EXPECT_EQ(session.GetData().GetCIEData(0).GetType(), kLab);
    // A colour temperature or an emission is no colour of a print: every patch became one
    // temperature, and the chart written was refused when read back. Densities give no
    // colour either: the CGATS file saved of them was refused by "AddFile" (the CxF writer
    // refused them outright), and no step turns them back into colours. Yu'v' and XYZN were
    // saved in fields no reader maps: the file read back as device values alone. A
    // reflectance or a transmittance made from Lab is a spectrum nobody measured (patches
    // moved up to 28 dE when read back), saved as if measured.
    for (const char* light :
         {"Kelvin", "Emission", "Density", "Remission", "Transmission", "Yu'v'", "XYZN"})
    {
        std::string why;
        EXPECT_EQ(ErrorOf([&] { Command(session, "ColorSpacePCS", light); }, &why), 3u) << light;
        // The reason lists these names among those refused, not as types taken.
        EXPECT_NE(why.find("not Kelvin, Yu'v', XYZN or a spectral type"), std::string::npos) << why;
        EXPECT_FALSE(session.GetSettings().Exists(KvString("ColorSpacePCS"))) << light;
        EXPECT_EQ(session.GetData().GetCIEData(0).GetType(), kLab) << light;
    }
    // The name is read whole: a space named by a first word and something after it was
    // converted to, the rest dropped unread.
    for (const char* text :
         {"XYZ Lab", "XYZ junk", "XYZ\nCMYK", "LCh 7", "Lab\tDensity", "XYZ,5", "RGB XYZ"})
    {
        std::string why;
        EXPECT_EQ(ErrorOf([&] { Command(session, "ColorSpacePCS", text); }, &why), 3u) << text;
        EXPECT_NE(why.find(std::string("ColorSpacePCS: \"") + text + "\""), std::string::npos)
            << why;
        EXPECT_EQ(session.GetData().GetCIEData(0).GetType(), kLab) << text;
    }
    // Blanks around the name and its case are no other word.
    Command(session, "ColorSpacePCS", " xyz ");
    EXPECT_EQ(ErrorOfCommand(session, "ColorSpace"), 0u);
    EXPECT_EQ(session.GetData().GetCIEData(0).GetType(), kXYZ);
    Command(session, "ColorSpacePCS", "Lab");
    EXPECT_EQ(ErrorOfCommand(session, "ColorSpace"), 0u);
    // What stays, both writers write and the session reads back (the CxF save sets the
    // engine-wide creator, put back after).
    const KvString creator = KvGlobalData::GetString(KvString("CxFCreator"), KvString(), false);
    TempFolder folder;
    for (const char* name : {"kept.txt", "kept.cxf"})
    {
        const std::string path = folder.Path(name);
        EXPECT_EQ(ErrorOfCommand(session, "SaveFile", path), 0u) << name;
        KDNMeasurementCorrection back;
        EXPECT_EQ(ErrorOfCommand(back, "AddFile", path), 0u) << name;
        ASSERT_EQ(back.GetData().GetCount(), 1) << name;
        EXPECT_NEAR(back.GetData().GetCIEData(0)(0, 0), 95.0, 0.05) << name;
    }
    KvGlobalData::SetString(KvString("CxFCreator"), creator);
    // Every colour type taken is saved as a chart that reads back with its measurements,
    // as CGATS text and as CGATS XML (whose writer upper-cased Yxy's fields into YXY_Y
    // YXY_X YXY_Y, one name twice: the file saved with 0 was refused when read back).
    for (const char* file : {"converted.txt", "converted.xml"})
        for (const char* name : {"XYZ", "Yxy", "Luv", "LCh", "Jab", "Lcs"})
        {
            SCOPED_TRACE(std::string(file) + " " + name);
            KDNMeasurementCorrection converted;
            TwoCharts(converted);
            Command(converted, "ColorSpacePCS", name);
            ASSERT_EQ(ErrorOfCommand(converted, "ColorSpace"), 0u);
            const std::string path = folder.Path(file);
            ASSERT_EQ(ErrorOfCommand(converted, "SaveFile", path), 0u);
            KDNMeasurementCorrection back;
            ASSERT_EQ(ErrorOfCommand(back, "AddFile", path), 0u);
            ASSERT_GE(back.GetData().GetCount(), 1);
            const unsigned long savedType = converted.GetData().GetCIEData(0).GetType();
            if (KvColorType::IsSpectralSpace(savedType))
                EXPECT_EQ(back.GetData().GetCIEData(0).GetType(), savedType);
            // (A reader may give another colour type of the same colours.)
            const KvMatrix read = KvColorConversionMatrix(kLab, back.GetData().GetCIEData(0));
            const KvMatrix saved = KvColorConversionMatrix(kLab, converted.GetData().GetCIEData(0));
            ASSERT_EQ(read.Width(), saved.Width());
            for (int column = 0; column < read.Width(); ++column)
                for (int row = 0; row < 3; ++row)
                    EXPECT_NEAR(read(row, column), saved(row, column), 0.01) << column;
        }
    Command(session, "ColorSpacePCS", "XYZ");
    Command(session, "ColorSpace");
    const KvMatrix xyz = session.GetData().GetCIEData(0);
    EXPECT_EQ(xyz.GetType(), kXYZ);
    const KvMatrix lab = KvColorConversionMatrix(kLab, xyz);
    EXPECT_NEAR(lab(0, 0), 95.0, 1e-6);
    EXPECT_NEAR(lab(2, 1), -50.0, 1e-6);
    EXPECT_EQ(session.GetData().GetCIEData(1).GetType(), kLab);
    Command(session, "ColorSpacePCS", ""); // back to Lab
    Command(session, "ColorSpace");
    EXPECT_EQ(session.GetData().GetCIEData(0).GetType(), kLab);
    EXPECT_NEAR(session.GetData().GetCIEData(0)(0, 0), 95.0, 1e-6);
    // A chart 0 without measurements has nothing to convert.
    KDNMeasurementCorrection device;
    device.AddDataSet(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), KvMatrix()));
    EXPECT_EQ(ErrorOfCommand(device, "ColorSpace"), 59u);
}

TEST(KDNMeasurementCorrection, SaveFileWritesChart0)
{
    TempFolder folder;
    KDNMeasurementCorrection session;
    TwoCharts(session);
    const std::string path = folder.Path("saved.txt");
    Command(session, "SaveFile", path);
    const MeasCoData& list = session.GetData();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.IsMarked(0));
    EXPECT_FALSE(list.IsMarked(1));
    EXPECT_EQ(list.GetData(0).GetFileSpec().GetFullName(), Str(path));
    EXPECT_EQ(list.GetData(1).GetFileSpec().GetFullName(), "/data/b.txt");
    KvColorChart back{KvFileSpec(Str(path))};
    EXPECT_NEAR(back.GetMatrix(kLab)(0, 0), 95.0, 1e-3);

    // CxF3: the engine-wide creator comes from "Creator" or the default.
    const KvString before = KvGlobalData::GetString(KvString("CxFCreator"), KvString(), false);
    ErrorOfCommand(session, "SaveFile", folder.Path("saved.cxf"));
    EXPECT_EQ(KvGlobalData::GetString(KvString("CxFCreator"), KvString(), false),
              KDNMeasurementCorrection::DefaultCreator());
    Command(session, "Creator", "Press room 2");
    ErrorOfCommand(session, "SaveFile", "\"" + folder.Path("quoted.cxf") + "\"");
    EXPECT_EQ(KvGlobalData::GetString(KvString("CxFCreator"), KvString(), false), "Press room 2");
    KvGlobalData::SetString(KvString("CxFCreator"), before);
}

TEST(KDNMeasurementCorrection, CancelKeepsTheList)
{
    KDNMeasurementCorrection session;
    session.AddDataSet(Truth(2));
    gProgressAnswer = 56;
    gProgressCalls = 0;
    EXPECT_EQ(
        ErrorOf([&] { session.DoCommand(KvString("Correct"), KvString(), Progress, nullptr); }),
        56u);
    EXPECT_GT(gProgressCalls, 0);
    EXPECT_EQ(session.GetData().GetData(0).GetFileSpec().GetFullName(), "/data/press.txt");
    gProgressAnswer = 0;
    session.DoCommand(KvString("Correct"), KvString(), Progress, nullptr);
    EXPECT_EQ(session.GetData().GetData(0).GetFileSpec().GetFullName(), "press-Corrected.txt");
    EXPECT_TRUE(session.GetData().IsMarked(0));
}

TEST(KDNMeasurementCorrection, AddFileReadsCxF3Documents)
{
    TempFolder folder;
    std::string doc = cxfsamples::FourPatches();
    // A condition name that would climb out of the folder.
    for (size_t at = doc.find("\"m1\""); at != std::string::npos; at = doc.find("\"m1\""))
        doc.replace(at, 4, "\"../../evil\"");
    const std::string path = folder.Write("four.cxf", doc);
    KDNMeasurementCorrection session;
    EXPECT_EQ(ErrorOfCommand(session, "AddFile", path), 0u);
    ASSERT_GE(session.GetData().GetCount(), 1);
    bool found = false;
    for (int i = 0; i < session.GetData().GetCount(); ++i)
    {
        const KvFileSpec file = session.GetData().GetData(i).GetFileSpec();
        EXPECT_EQ(file.GetPath(), Str(folder.Folder() + "/"));
        EXPECT_LT(file.GetName().find('/'), 0) << file.GetName().c_str();
        if (session.GetData().GetCIEData(i).Width() == 4) found = true;
    }
    EXPECT_TRUE(found);
    // The device condition ("Target") whose values the measured condition carries is no
    // chart of its own: one chart, which the one-chart steps take (they used to answer 3).
    EXPECT_EQ(session.GetData().GetCount(), 1);
    Command(session, "WhiteColor", "Lab 96 0 -2");
    EXPECT_EQ(ErrorOfCommand(session, "White"), 0u);
    EXPECT_EQ(session.GetData().GetCount(), 1);

    // A document of device values only keeps them as its chart.
    KDNMeasurementCorrection devices;
    const std::string targets = folder.Write(
        "targets.cxf", cxfsamples::Document(cxfsamples::Object("1", "w", {}, {"0", "0", "0", "0"}) +
                                            cxfsamples::Object("2", "c", {}, {"100", "0", "0", "0"})));
    EXPECT_EQ(ErrorOfCommand(devices, "AddFile", targets), 0u);
    ASSERT_EQ(devices.GetData().GetCount(), 1);
    EXPECT_EQ(devices.GetData().GetData(0).GetMatrix(kCMYK).Width(), 2);

    // A document without any object: an error of its own, not Cancel.
    const std::string empty = folder.Write("empty.cxf", cxfsamples::Document(""));
    EXPECT_EQ(ErrorOfCommand(session, "AddFile", empty), 19u);
}

TEST(KDNMeasurementCorrection, AddDataSetLeavesSettingsAndMarks)
{
    KDNMeasurementCorrection session;
    Command(session, "AddData", Text(TwoPatches(95)));
    Command(session, "Correct");
    ASSERT_TRUE(session.GetData().IsMarked(0));
    Command(session, "AveragingMode", "Median");
    session.AddDataSet(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), Make(kXYZ, 3, {{80, 90, 70}})));
    ASSERT_EQ(session.GetData().GetCount(), 2);
    EXPECT_TRUE(session.GetData().IsMarked(0));
    EXPECT_FALSE(session.GetData().IsMarked(1));
    EXPECT_EQ(session.GetData().GetCIEData(1).GetType(), kLab); // XYZ on the 0..100 scale
    EXPECT_EQ(session.GetSettings().GetString(KvString("AveragingMode"), KvString()), "Median");
    EXPECT_EQ(ErrorOf([&] { session.AddDataSet(KvColorChart()); }), 19u);
    EXPECT_EQ(session.GetData().GetCount(), 2);
}

// Three measurements of one print with 0.5 delta E of noise each: their average is
// closer to the truth than any of them, and the median shrugs off a gross outlier.
TEST(KDNMeasurementCorrection, AveragingNoisyMeasurements)
{
    const KvColorChart truth = Truth(3);
    const KvMatrix exact = truth.GetMatrix(kLab);
    const struct
    {
        const char* mode;
    } modes[] = {{"Arithmetic"}, {"Auto"}, {"Median"}};
    for (const auto& m : modes)
    {
        KDNMeasurementCorrection session;
        double best = 1e9;
        for (uint32_t seed : {11u, 22u, 33u})
        {
            const KvColorChart noisy = Noisy(truth, 0.5, seed);
            const double d = MeanDeltaE(noisy.GetMatrix(kLab), exact);
            EXPECT_GT(d, 0.3);
            best = std::min(best, d);
            session.AddDataSet(noisy);
        }
        Command(session, "AveragingMode", m.mode);
        Command(session, "Averaging");
        ASSERT_EQ(session.GetData().GetCount(), 1);
        const double averaged = MeanDeltaE(session.GetData().GetCIEData(0), exact);
        EXPECT_LT(averaged, best) << m.mode;
        RecordProperty(std::string("mean_dE_single_best_") + m.mode, std::to_string(best));
        RecordProperty(std::string("mean_dE_average_") + m.mode, std::to_string(averaged));
    }

    // One chart with a patch 30 L* off.
    const int patch = 40;
    double median = 0.0, mean = 0.0;
    for (const char* mode : {"Median", "Arithmetic"})
    {
        KDNMeasurementCorrection session;
        for (uint32_t seed : {11u, 22u, 33u})
        {
            KvColorChart noisy = Noisy(truth, 0.5, seed);
            if (seed == 33u)
            {
                KvMatrix lab = noisy.GetMatrix(kLab);
                lab(0, patch) += 30.0;
                noisy.SetMatrix(lab, true);
            }
            session.AddDataSet(noisy);
        }
        Command(session, "AveragingMode", mode);
        Command(session, "Averaging");
        const KvMatrix a = session.GetData().GetCIEData(0);
        const double d = a.GetColVector(patch).Distance(exact.GetColVector(patch));
        (std::string(mode) == "Median" ? median : mean) = d;
    }
    EXPECT_LT(median, 1.5);
    EXPECT_GT(mean, 8.0);
    RecordProperty("outlier_patch_dE_median", std::to_string(median));
    RecordProperty("outlier_patch_dE_arithmetic", std::to_string(mean));
}

} // namespace file_KDNMeasurementCorrectionTest
