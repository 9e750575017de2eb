#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/MeasCoToneValue.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVectorLinearization.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/TestPaths.h"

namespace file_MeasCoToneValueTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRefl = KvSig("refl");
const unsigned long kCIE = KvSig("CIE ");
const unsigned long kDCS = KvSig("DCS ");

// The first n columns of m.
KvMatrix First(const KvMatrix& m, int n)
{
    KvMatrix out(m.Height(), n, m.GetType());
    for (int c = 0; c < n; ++c)
        out.SetColVector(c, m.GetColVector(c));
    return out;
}

KvColorChart Corrected(MeasCoToneValue& step, const KvColorChart& chart)
{
    return step.ProcessChart(chart, nullptr, nullptr);
}
} // namespace

TEST(MeasCoToneValue, Settings)
{
    MeasCoToneValue step;
    EXPECT_EQ(step.GetName(), "Tone Value Correction");
    EXPECT_EQ(step.GetMode(), MeasCoToneValue::kModeProfile);
    const struct
    {
        const char* value;
        int mode; // -1: refused
    } modes[] = {{"Profile", 0}, {"G7", 1},      {"Manual", 2}, {"TR015", 3}, {"ISO20654", 4},
                 {"g7", -1},     {"0", -1},      {"", -1},      {"iso20654", -1}};
    for (const auto& m : modes)
    {
        MeasCoToneValue s;
        s.SetParam(KvString("ToneValueMode"), KvString("Manual"));
        const unsigned long error =
            ErrorOf([&] { s.SetParam(KvString("ToneValueMode"), KvString(m.value)); });
        EXPECT_EQ(error, m.mode < 0 ? 3u : 0u) << m.value;
        EXPECT_EQ(s.GetMode(), m.mode < 0 ? 2 : m.mode) << m.value;
    }
    step.SetParam(KvString("ToneValueProfile"), KvString("/p/a.icc"));
    step.SetParam(KvString("ToneValueParams"), KvString("0 = { Act = true }"));
    EXPECT_EQ(step.GetParamText(), "0 = { Act = true }");
    step.SetParam(KvString("TVAlwaysUseXYZ"), KvString("yes"));
    EXPECT_TRUE(step.GetAlwaysUseXYZ());
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("Mode"), KvString("G7")); }), 3u);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvMessage(1, 0, KvString())); }), 3u);
}

TEST(KvTVICalculator, RampsFromPaperToSolid)
{
    const KvColorChart chart = Grid(3);
    KvTVICalculator calculator;
    calculator.SetData(chart.GetMatrix(kDCS), chart.GetMatrix(kCIE));
    ASSERT_TRUE(calculator.Valid());
    ASSERT_EQ(calculator.GetChannels(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const KvVector t = calculator.GetPoints(i);
        const KvVector tvi = calculator.GetDotGains(i);
        ASSERT_EQ(t.GetDim(), 3) << i;
        EXPECT_EQ(t[0], 0.0);
        EXPECT_EQ(t[1], 50.0);
        EXPECT_EQ(t[2], 100.0);
        EXPECT_NEAR(tvi[0], 0.0, 1e-9) << i;
        EXPECT_NEAR(tvi[2], 0.0, 1e-9) << i;
    }
    // Channels outside 0..3 are the calculator's own error 7, not the array's.
    for (int channel : {-1, 4})
    {
        std::string points, gains;
        EXPECT_EQ(ErrorOf([&] { calculator.GetPoints(channel); }, &points), 7u);
        EXPECT_EQ(points, "no such TVI channel");
        EXPECT_EQ(ErrorOf([&] { calculator.GetDotGains(channel); }, &gains), 7u);
        EXPECT_EQ(gains, "no such TVI channel");
    }

    // An empty side clears the calculator; one measurement per device value, else 23.
    const struct
    {
        int device, measured;
        unsigned long code;
    } widths[] = {{0, 2, 0}, {2, 0, 0}, {1, 2, 23}, {2, 1, 23}, {3, 2, 23}};
    const KvMatrix ramp = Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}, {50, 0, 0, 0}});
    const KvMatrix inks = Make(kLab, 3, {{95, 0, -2}, {55, -37, -50}, {70, -25, -30}});
    for (const auto& w : widths)
    {
        KvTVICalculator c;
        c.SetData(ramp, inks);
        ASSERT_TRUE(c.Valid());
        EXPECT_EQ(ErrorOf([&] { c.SetData(First(ramp, w.device), First(inks, w.measured)); }), w.code)
            << w.device << " " << w.measured;
        if (w.code == 0) EXPECT_EQ(c.GetChannels(), 0) << w.device << " " << w.measured;
    }

    // CMY data give four channels, the black formed from the grey patches.
    const KvMatrix cmy = KvGetColorGrid(kCMY, 3);
    KvMatrix lab(3, cmy.Width(), kLab);
    AnalyticCMYKModel model;
    for (int c = 0; c < cmy.Width(); ++c)
        lab.SetColVector(c, model.Transform(KvVector(4, kCMYK, cmy(0, c), cmy(1, c), cmy(2, c), 0)));
    calculator.SetData(cmy, lab);
    EXPECT_EQ(calculator.GetChannels(), 4);
    EXPECT_EQ(calculator.GetPoints(3).GetDim(), 3);
    // Curve sets of fewer or more channels than measured take what they have room for.
    for (unsigned long type : {kCMY, KvSig("6CLR")})
    {
        KvColorLinearization curves(type);
        EXPECT_EQ(ErrorOf([&] { calculator.FitCurves(curves); }), 0u) << type;
        EXPECT_GT(curves.GetCurve(0).Linearize(0.5), 0.5) << type;
    }
    // RGB data are measured as their CMY.
    std::vector<KvVector> cmyGains;
    for (int i = 0; i < 4; ++i)
        cmyGains.push_back(calculator.GetDotGains(i));
    calculator.SetData(KvColorConversionMatrix(kRGB, cmy), lab);
    ASSERT_EQ(calculator.GetChannels(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const KvVector g = calculator.GetDotGains(i);
        ASSERT_EQ(g.GetDim(), cmyGains[static_cast<size_t>(i)].GetDim()) << i;
        EXPECT_LT(g.Distance(cmyGains[static_cast<size_t>(i)]), 1e-9) << i;
    }

    // A ramp of paper and solid alone is enough; it must start below 0.01 and end above
    // 99.99.
    const struct
    {
        double first, last;
        bool valid;
    } ends[] = {{0.0, 100.0, true},  {0.005, 100.0, true}, {0.01, 100.0, false},
                {0.0, 99.995, true}, {0.0, 99.99, false}};
    for (const auto& e : ends)
    {
        calculator.SetData(Make(kCMYK, 4, {{e.first, 0, 0, 0}, {e.last, 0, 0, 0}}),
                           Make(kLab, 3, {{95, 0, -2}, {55, -37, -50}}));
        EXPECT_EQ(calculator.Valid(), e.valid) << e.first << " " << e.last;
        if (e.valid)
        {
            EXPECT_EQ(calculator.GetDotGains(0).GetDim(), 2);
        }
    }

    // A ramp that starts above paper white measures nothing; none at all: not valid.
    const KvMatrix light = Make(kCMYK, 4, {{5, 0, 0, 0}, {50, 0, 0, 0}, {100, 0, 0, 0}});
    const KvMatrix three = Make(kLab, 3, {{90, -5, -3}, {70, -25, -30}, {55, -37, -50}});
    calculator.SetData(light, three);
    EXPECT_FALSE(calculator.Valid());
    calculator.SetData(KvMatrix(), three);
    EXPECT_EQ(calculator.GetChannels(), 0);
}

namespace
{
// Ramps of every ink at 0/25/50/75/100 % with the paper first: the device values and a
// measured matrix of the given type whose columns follow the device columns.
struct Ramps
{
    KvMatrix device;
    KvMatrix measured;
};

Ramps InkRamps(unsigned long type, const Columns& paper, const std::vector<Columns>& tints)
{
    Columns device = {{0, 0, 0, 0}};
    Columns measured = paper;
    for (size_t ink = 0; ink < tints.size(); ++ink)
        for (size_t j = 0; j < tints[ink].size(); ++j)
        {
            Column d(4, 0.0);
            d[ink] = 25.0 * static_cast<double>(j + 1);
            device.push_back(d);
            measured.push_back(tints[ink][j]);
        }
    return {Make(kCMYK, 4, device), Make(type, static_cast<int>(paper[0].size()), measured)};
}
} // namespace

// Dot gains in percent at 25/50/75/100 %, recomputed from the colorimetric formula
// a = |p - t| / (|s - t| + |p - t|) over the ink's XYZ weights: cyan (1, 0, k) with
// k = max(-0.55, -5 Xs Zs / (Xp Zp)) = -0.55, magenta and black Y, yellow Z; and from
// Murray-Davies a = (1 - 10^(P - T)) / (1 - 10^(P - S)) on the magenta density.
TEST(KvTVICalculator, DotGainsOfTheMiddleTones)
{
    const Ramps xyz = InkRamps(KvSig("XYZ "), {{80, 85, 70}},
                               {{{60, 67, 67}, {43, 52, 64}, {30, 39, 62}, {20, 30, 60}},
                                {{65, 62, 58}, {53, 44, 47}, {43, 29, 37}, {35, 18, 28}},
                                {{79, 83, 50}, {78, 81, 33}, {77, 79.5, 19}, {76, 78, 9}},
                                {{45, 47.8, 39.4}, {22, 23, 19}, {9, 9.5, 7.8}, {3, 3.1, 2.6}}});
    // The yellow is weighed by its own channel, Z: the choice left to the formula
    // would take cyan's weights (8.840948 12.098139 9.771574).
    const double expected[4][5] = {{0, 8.669725, 11.834862, 8.669725, 0},
                                   {0, 9.328358, 11.194030, 8.582090, 0},
                                   {0, 7.786885, 10.655738, 8.606557, 0},
                                   {0, 20.421245, 25.702076, 17.185592, 0}};
    KvTVICalculator calculator;
    calculator.SetData(xyz.device, xyz.measured);
    ASSERT_EQ(calculator.GetChannels(), 4);
    KvColorLinearization curves(kCMYK);
    calculator.FitCurves(curves);
    for (int i = 0; i < 4; ++i)
    {
        const KvVector t = calculator.GetPoints(i);
        const KvVector tvi = calculator.GetDotGains(i);
        ASSERT_EQ(tvi.GetDim(), 5) << i;
        for (int j = 0; j < 5; ++j)
        {
            EXPECT_EQ(t[j], 25.0 * j) << i;
            EXPECT_NEAR(tvi[j], expected[i][j], 1e-5) << i << " at " << t[j];
            // The fitted curve runs from the nominal to the effective tone value
            // through the measured points.
            EXPECT_NEAR(curves.GetCurve(i).Linearize(0.25 * j), 0.25 * j + expected[i][j] * 0.01,
                        2e-3)
                << i << " at " << t[j];
        }
    }

    // Densities: Murray-Davies in the ink's channel (paper 0.1, solid 1.5).
    const Ramps dens = InkRamps(KvSig("DENS"), {{0.1, 0.1, 0.1, 0.1}},
                                {{}, {{0.1, 0.25, 0.1, 0.2}, {0.12, 0.5, 0.12, 0.35},
                                      {0.15, 0.9, 0.13, 0.6}, {0.2, 1.5, 0.15, 0.9}}});
    calculator.SetData(dens.device, dens.measured);
    ASSERT_EQ(calculator.GetChannels(), 4);
    EXPECT_EQ(calculator.GetDotGains(0).GetDim(), 0);
    const KvVector md = calculator.GetDotGains(1);
    ASSERT_EQ(md.GetDim(), 5);
    const double mdExpected[] = {0, 5.416317, 12.684810, 12.640083, 0};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(md[j], mdExpected[j], 1e-5) << j;

    // Five inks are no CMYK: the formula chooses the weights from paper and solid, and the
    // same yellow ramp takes cyan's weights (1, 0, -0.55).
    const KvMatrix five = Make(KvSig("5CLR"), 5,
                               {{0, 0, 0, 0, 0}, {0, 0, 25, 0, 0}, {0, 0, 50, 0, 0}, {0, 0, 75, 0, 0},
                                {0, 0, 100, 0, 0}});
    calculator.SetData(five, Make(KvSig("XYZ "), 3,
                                  {{80, 85, 70}, {79, 83, 50}, {78, 81, 33}, {77, 79.5, 19}, {76, 78, 9}}));
    ASSERT_EQ(calculator.GetChannels(), 5);
    const KvVector yellow = calculator.GetDotGains(2);
    ASSERT_EQ(yellow.GetDim(), 5);
    const double fiveExpected[] = {0, 8.840948, 12.098139, 9.771574, 0};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(yellow[j], fiveExpected[j], 1e-5) << j;
}

TEST(MeasCoToneValue, ChartsItCanProcess)
{
    MeasCoToneValue step;
    const KvColorChart grid = Grid(3);
    EXPECT_TRUE(step.CanProcessChart(grid));
    EXPECT_FALSE(step.CanProcessChart(Chart(grid.GetMatrix(kDCS), KvMatrix())));
    const KvMatrix rgb = KvGetColorGrid(kRGB, 3);
    KvMatrix lab(3, rgb.Width(), kLab);
    lab.Fill(50.0);
    EXPECT_FALSE(step.CanProcessChart(Chart(rgb, lab)));
    // The session names why a chart is passed over.
    EXPECT_NE(std::string(step.GetError().c_str()).find("RGB"), std::string::npos);
    EXPECT_FALSE(step.CanProcessChart(Chart(KvMatrix(), grid.GetMatrix(kCIE))));
    EXPECT_NE(std::string(step.GetError().c_str()).find("no device values"), std::string::npos);
    const KvMatrix light = Make(kCMYK, 4, {{5, 0, 0, 0}, {100, 0, 0, 0}});
    EXPECT_FALSE(step.CanProcessChart(Chart(light, Make(kLab, 3, {{90, 0, 0}, {55, -37, -50}}))));

    MeasCoData list;
    list.Append(grid, false);
    EXPECT_TRUE(step.CanProcess(list));
    list.Append(Grid(3, "/data/b.txt"), false);
    EXPECT_FALSE(step.CanProcess(list));
    list.Mark(1, true);
    EXPECT_TRUE(step.CanProcess(list));
    list.Mark(0, true);
    EXPECT_FALSE(step.CanProcess(list));
}

TEST(MeasCoToneValue, AimCurveModesNameTheirOutput)
{
    const KvColorChart chart = Grid(3);
    const struct
    {
        const char* mode;
        const char* name;
    } cases[] = {{"TR015", "press-G7.txt"}}; // G7 below, ISO 20654 in the session's test
    for (const auto& c : cases)
    {
        MeasCoToneValue step;
        step.SetParam(KvString("ToneValueMode"), KvString(c.mode));
        const KvColorChart result = Corrected(step, chart);
        EXPECT_EQ(Name(result), c.name);
        EXPECT_TRUE(KvMatrixEqual(result.GetMatrix(kDCS), chart.GetMatrix(kDCS), 0.0)) << c.mode;
        const KvMatrix out = result.GetMatrix(kCIE);
        ASSERT_EQ(out.Width(), chart.GetMatrix(kCIE).Width()) << c.mode;
        EXPECT_EQ(out.GetType(), kLab);
        // Paper stays paper.
        EXPECT_NEAR(out(0, 0), chart.GetMatrix(kCIE)(0, 0), 0.5) << c.mode;
    }
}

// A paper darker than the solids, or of L* 1000, used to be answered with 0 and patches
// moved by up to 82 L*; every aim-curve mode refuses it before any work, naming it. A chart
// whose cyan never varies (C 0 in every patch) was answered with the internal 2 "promise
// broken" by the grey-balance modes and a manual target on cyan: refused naming the ink,
// while the tone-value-increase mode corrects the other inks.
TEST(MeasCoToneValue, AimCurveModesRefuseAPaperThatIsNoPaper)
{
    const KvColorChart chart = Grid(2);
    const KvColorChart grid = Grid(3);
    std::vector<int> noCyan;
    for (int i = 0; i < grid.GetMatrix(kDCS).Width(); ++i)
        if (grid.GetMatrix(kDCS)(0, i) == 0.0) noCyan.push_back(i);
    const auto pick = [&](const KvMatrix& m)
    {
        KvMatrix out(m.Height(), static_cast<int>(noCyan.size()), m.GetType());
        for (size_t i = 0; i < noCyan.size(); ++i)
            out.SetColVector(static_cast<int>(i), m.GetColVector(noCyan[i]));
        return out;
    };
    const KvColorChart cyanless =
        Chart(pick(grid.GetMatrix(kDCS)), pick(grid.GetMatrix(kCIE)), "/data/press.txt");
    const char* const cyanTarget = "0 =\n{\n\tAct = true\n\tTV = \"0 50 100\"\n"
                                   "\tTVI = \"0 15 0\"\n}\n";
    const struct
    {
        double paperL; // 0: the chart's own paper
        bool cyanless;
        std::vector<const char*> modes;
        const char* named;
    } cases[] = {{10, false, {"G7", "TR015", "ISO20654"},
                  "the paper (patch 1, LAB_L 10) is not lighter than the solid"},
                 {1000, false, {"G7", "TR015", "ISO20654"},
                  "patch 1, field LAB_L: 1000 is not within 0 to 110"},
                 {0, true, {"G7", "TR015", "Manual"}, "CMYK_C (0) takes one value only"},
                 {0, true, {"ISO20654"}, nullptr}};
    for (const auto& c : cases)
        for (const char* mode : c.modes)
        {
            KvColorChart bad(c.cyanless ? cyanless : chart);
            if (c.paperL > 0)
            {
                KvMatrix lab = bad.GetMatrix(kCIE);
                ASSERT_EQ(lab.GetType(), kLab);
                lab(0, 0) = c.paperL;
                bad.SetMatrix(lab, false);
            }
            MeasCoToneValue step;
            step.SetParam(KvString("ToneValueMode"), KvString(mode));
            if (std::string(mode) == "Manual")
                step.SetParam(KvString("ToneValueParams"), KvString(cyanTarget));
            std::string message;
            EXPECT_EQ(ErrorOf([&] { Corrected(step, bad); }, &message), c.named ? 10u : 0u)
                << mode << " " << c.paperL << " " << message;
            if (c.named == nullptr) continue;
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_NE(message.find(c.cyanless ? "tone value correction: device set" : "Tone Value Correction"),
                      std::string::npos)
                << message;
        }
}

TEST(MeasCoToneValue, ManualTargets)
{
    const KvColorChart chart = Grid(3);
    KvTVICalculator calculator;
    {
        const KvColorChart xyz(chart.GetMatrix(kDCS),
                               KvColorConversionMatrix(KvSig("XYZ "), chart.GetMatrix(kCIE)),
                               nullptr);
        calculator.SetData(xyz.GetMatrix(kDCS), xyz.GetMatrix(kCIE));
    }
    const KvVector measured = calculator.GetDotGains(0);
    ASSERT_EQ(measured.GetDim(), 3);

    // Targets the chart already meets: the chart back unchanged, named by its base name.
    KvDataBase same;
    same.SetBoolean(KvString("0/Act"), true);
    same.SetString(KvString("0/TV"), KvVector(3, 0, 0.0, 50.0, 100.0).GetString());
    same.SetString(KvString("0/TVI"), measured.GetString("%.12g "));
    MeasCoToneValue step;
    step.SetParam(KvString("ToneValueMode"), KvString("Manual"));
    step.SetParam(KvString("ToneValueParams"), same.WriteToString());
    const KvColorChart unchanged = Corrected(step, chart);
    EXPECT_EQ(Name(unchanged), "press");
    EXPECT_TRUE(KvMatrixEqual(unchanged.GetMatrix(kCIE), chart.GetMatrix(kCIE), 0.0));

    // Another target at 35 %, between the measured 0 and 50: one patch more.
    KvDataBase other;
    other.SetBoolean(KvString("0/Act"), true);
    other.SetString(KvString("0/TV"), KvVector(4, 0, 0.0, 35.0, 50.0, 100.0).GetString());
    other.SetString(KvString("0/TVI"), KvVector(4, 0, 0.0, 18.0, 20.0, 0.0).GetString());
    step.SetParam(KvString("ToneValueParams"), other.WriteToString());
    const KvColorChart grown = Corrected(step, chart);
    EXPECT_EQ(Name(grown), "press-TVI.txt");
    const KvMatrix d = grown.GetMatrix(kDCS);
    ASSERT_EQ(d.Width(), 82);
    EXPECT_EQ(d(0, 81), 35.0);
    EXPECT_EQ(d(1, 81) + d(2, 81) + d(3, 81), 0.0);
    ASSERT_EQ(grown.GetMatrix(kCIE).Width(), 82);

    // An active channel beyond the device channels, and a broken text.
    KvDataBase beyond(other);
    for (int i = 1; i < 4; ++i)
        beyond.SetBoolean(KvString::printf("%d/Act", i), false);
    beyond.SetBoolean(KvString("4/Act"), true);
    beyond.SetString(KvString("4/TV"), KvString("0 100"));
    beyond.SetString(KvString("4/TVI"), KvString("0 0"));
    step.SetParam(KvString("ToneValueParams"), beyond.WriteToString());
    EXPECT_EQ(ErrorOf([&] { Corrected(step, chart); }), 3u);
    step.SetParam(KvString("ToneValueParams"), KvString("0/Act=true"));
    EXPECT_EQ(ErrorOf([&] { Corrected(step, chart); }), 19u);

    // Tone values beyond 0 to 100 %, or increases that take the printed tone beyond
    // them, would add patches no press prints (a patch at 150 % used to be added): 3.
    const struct
    {
        const char* tv;
        const char* tvi;
        const char* key;
    } impossible[] = {{"0 150 100", "0 10 0", "0/TVI"}, {"-5 50 100", "0 10 0", "0/TVI"},
                      {"0 50 100", "0 60 0", "0/TVI"},   {"0 50 100", "0 -55 0", "0/TVI"},
                      {"0 50 100", "0 nan 0", "0/TVI"},  {"0 50 100", "0 10 5", "0/TVI"},
                      {"0 50", "0 10 inf", "0/TVI"},
                      // Targets no curve can meet: one point (its curve used to take
                      // the whole increase away), no points, an effective tone value
                      // that falls, tone values out of order, fewer increases than tone
                      // values.
                      {"50", "15", "0/TV"},              {"", "", "0/TV"},
                      {"0 50 60 100", "0 20 5 0", "0/TVI"}, {"0 60 50 100", "0 5 5 0", "0/TV"},
                      {"0 50 100", "0 10", "0/TVI"},     {"0 50 105", "0 10 -10", "0/TVI"},
                      {"0 50 50 100", "0 5 6 0", "0/TV"}, {"60 50 100", "0 20 0", "0/TV"}};
    for (const auto& c : impossible)
    {
        KvDataBase bad;
        bad.SetBoolean(KvString("0/Act"), true);
        bad.SetString(KvString("0/TV"), KvString(c.tv));
        bad.SetString(KvString("0/TVI"), KvString(c.tvi));
        step.SetParam(KvString("ToneValueParams"), bad.WriteToString());
        std::string message;
        EXPECT_EQ(ErrorOf([&] { Corrected(step, chart); }, &message), 3u)
            << c.tv << " / " << c.tvi;
        EXPECT_NE(message.find(std::string("\"") + c.key + "\""), std::string::npos) << message;
    }
    // An aim that reaches the solid (or the paper) at an inner tone value stays flat from
    // there: the refusal says so rather than naming a fall from 100 to 100 %.
    const struct
    {
        const char* tvi;
        const char* words;
    } flat[] = {{"0 60 0", "stays at 100 % from tone value 40 to 100"},
                {"0 -40 0", "stays at 0 % from tone value 0 to 40"}};
    for (const auto& c : flat)
    {
        KvDataBase bad;
        bad.SetBoolean(KvString("0/Act"), true);
        bad.SetString(KvString("0/TV"), KvString("0 40 100"));
        bad.SetString(KvString("0/TVI"), KvString(c.tvi));
        step.SetParam(KvString("ToneValueParams"), bad.WriteToString());
        std::string message;
        EXPECT_EQ(ErrorOf([&] { Corrected(step, chart); }, &message), 3u) << c.tvi;
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        EXPECT_EQ(message.find("falls"), std::string::npos) << message;
    }
    // An inactive channel is not read.
    KvDataBase inactive;
    inactive.SetBoolean(KvString("0/Act"), false);
    inactive.SetString(KvString("0/TV"), KvString("0 150"));
    step.SetParam(KvString("ToneValueParams"), inactive.WriteToString());
    EXPECT_EQ(ErrorOf([&] { Corrected(step, chart); }), 0u);
}

// Manual targets are met: cyan asked for 6 points more gain at 50 % than it shows, the
// corrected chart measures that gain (in XYZ, as the step measures). The inks without an
// active target take no part: they keep the gain they were measured with (it used to go
// to 0).
TEST(MeasCoToneValue, ManualTargetsAreMet)
{
    const KvColorChart chart = Grid(3);
    auto gains = [](const KvColorChart& c)
    {
        KvTVICalculator calculator;
        calculator.SetData(c.GetMatrix(kDCS), KvColorConversionMatrix(KvSig("XYZ "), c.GetMatrix(kCIE)));
        std::vector<KvVector> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(calculator.GetDotGains(i));
        return out;
    };
    const std::vector<KvVector> before = gains(chart);
    ASSERT_EQ(before[0].GetDim(), 3);
    // Cyan alone, and black alone: targets for K alone used to be read only for channels
    // below the count of entries (one), leaving K active without a curve.
    for (int ink : {0, 3})
    {
        KvDataBase targets;
        const auto key = [ink](const char* leaf) { return KvString::printf("%d/%s", ink, leaf); };
        targets.SetBoolean(key("Act"), true);
        targets.SetString(key("TV"), KvVector(3, 0, 0.0, 50.0, 100.0).GetString());
        targets.SetString(key("TVI"),
                          KvVector(3, 0, 0.0, before[ink][1] + 6.0, 0.0).GetString("%.12g "));
        MeasCoToneValue step;
        step.SetParam(KvString("ToneValueMode"), KvString("Manual"));
        step.SetParam(KvString("ToneValueParams"), targets.WriteToString());
        const KvColorChart corrected = Corrected(step, chart);
        ASSERT_EQ(corrected.GetMatrix(kCIE).Width(), chart.GetMatrix(kCIE).Width());
        const std::vector<KvVector> after = gains(corrected);
        EXPECT_NEAR(after[ink][1], before[ink][1] + 6.0, 0.3) << ink;
        for (int i = 0; i < 4; ++i)
        {
            if (i == ink) continue;
            EXPECT_GT(before[i][1], 9.0) << i;
            EXPECT_NEAR(after[i][1], before[i][1], 0.3) << ink << " " << i;
        }
    }
    // Targets not pinned at 0 and 100 % would tint the paper ("5 15 0" used to move it
    // to Lab 92.75, -1.94, -5.26) or move the solid: refused, naming the entry (and the
    // key "ToneValueProfile", not "ToneValueParams", which the session never sends).
    for (const char* tvi : {"5 15 0", "0 15 -3"})
    {
        KvDataBase targets;
        targets.SetBoolean(KvString("0/Act"), true);
        targets.SetString(KvString("0/TV"), KvString("0 50 100"));
        targets.SetString(KvString("0/TVI"), KvString(tvi));
        MeasCoToneValue step;
        step.SetParam(KvString("ToneValueMode"), KvString("Manual"));
        step.SetParam(KvString("ToneValueParams"), targets.WriteToString());
        std::string message;
        EXPECT_EQ(ErrorOf([&] { Corrected(step, chart); }, &message), 3u) << tvi;
        // Named by the session's key for the targets (the step takes either key).
        EXPECT_NE(message.find("ToneValueProfile \"0/TVI\": an increase of"), std::string::npos)
            << message;
    }
    // Targets that stop short of 0 and 100 % are pinned there: the paper and the cyan
    // solid keep their colours while the middle tones move.
    {
        KvDataBase targets;
        targets.SetBoolean(KvString("0/Act"), true);
        targets.SetString(KvString("0/TV"), KvString("20 50 80"));
        targets.SetString(KvString("0/TVI"), KvString("10 25 10"));
        MeasCoToneValue step;
        step.SetParam(KvString("ToneValueMode"), KvString("Manual"));
        step.SetParam(KvString("ToneValueParams"), targets.WriteToString());
        const KvColorChart corrected = Corrected(step, chart);
        const KvMatrix d = chart.GetMatrix(kDCS), before = chart.GetMatrix(kCIE);
        const KvMatrix after = corrected.GetMatrix(kCIE);
        ASSERT_EQ(after.GetType(), kLab);
        double moved = 0.0;
        for (int i = 0; i < d.Width(); ++i)
        {
            const double shift = before.GetColVector(i).Distance(after.GetColVector(i));
            const bool others = d(1, i) == 0.0 && d(2, i) == 0.0 && d(3, i) == 0.0;
            if (others && (d(0, i) == 0.0 || d(0, i) == 100.0))
                EXPECT_LT(shift, 0.3) << "cyan " << d(0, i);
            else if (others)
                moved = shift;
        }
        EXPECT_GT(moved, 3.0); // cyan 50 %
    }
}

TEST(MeasCoToneValue, ProfileModeNeedsAReadableProfileOfTheChartsType)
{
    MeasCoToneValue step;
    step.SetParam(KvString("ToneValueMode"), KvString("Profile"));
    step.SetParam(KvString("ToneValueProfile"), KvString("/nonexistent/none.icc"));
    EXPECT_NE(ErrorOf([&] { Corrected(step, Grid(3)); }), 0u);
    step.SetParam(KvString("ToneValueProfile"),
                  KvString(TestData("icc/compatibleWithAdobeRGB1998.icc").c_str()));
    // Named by its own space, not by the CMY its values are read as.
    std::string wrongType;
    EXPECT_EQ(ErrorOf([&] { Corrected(step, Grid(3)); }, &wrongType), 10u);
    EXPECT_NE(wrongType.find("the reference profile is for RGB, the chart for CMYK"),
              std::string::npos)
        << wrongType;
    // A CMYK to CMYK device link: its ink outputs were read as the reference print's
    // colours, and the press chart moved by about 7.5 with 0. An abstract profile (Lab to
    // Lab) was refused as a profile "for Lab" and a named-colour profile as having no
    // transform, neither naming its class. Each is refused with 36 naming the class.
    for (const auto& [file, kind] : ProfilesOfOtherClasses("orvik_tv_"))
    {
        SCOPED_TRACE(kind);
        step.SetParam(KvString("ToneValueProfile"), KvString(file.c_str()));
        std::string message;
        EXPECT_EQ(ErrorOf([&] { Corrected(step, Grid(3)); }, &message), 36u) << message;
        EXPECT_NE(message.find(kind), std::string::npos) << message;
        std::remove(file.c_str());
    }
}

TEST(MeasCoToneValue, G7KeepsSpectralInputSpectral)
{
    // Spectra of the grid: flat reflectances of the measured lightness.
    const KvColorChart grid = Grid(3);
    const KvMatrix lab = grid.GetMatrix(kCIE);
    KvMatrix spectra(36, lab.Width(), kRefl);
    for (int c = 0; c < lab.Width(); ++c)
    {
        const KvVector xyz = KvColorConversion(KvSig("XYZ "), lab.GetColVector(c));
        for (int i = 0; i < 36; ++i)
            spectra(i, c) = xyz[1] / 100.0 * (0.9 + 0.2 * (i < 12 ? xyz[2] / (xyz[1] + 1e-9) - 0.8 : 0));
    }
    const KvColorChart chart = Chart(grid.GetMatrix(kDCS), spectra);
    MeasCoToneValue step;
    step.SetParam(KvString("ToneValueMode"), KvString("G7"));
    const KvColorChart result = Corrected(step, chart);
    EXPECT_EQ(Name(result), "chart-G7.txt");
    EXPECT_EQ(result.GetMatrix(kCIE).GetType(), kRefl);
    EXPECT_EQ(result.GetMatrix(kCIE).Width(), spectra.Width());
}

namespace
{
// Lab (D50) of CMY values printed as RGB (R = 1 - C, ...) through a profile's absolute
// colorimetric intent, by lcms2.
KvMatrix LcmsAbsoluteLabOfCMY(const char* profilePath, const KvMatrix& cmy)
{
    KvMatrix rgb = cmy;
    for (int c = 0; c < cmy.Width(); ++c)
        for (int i = 0; i < 3; ++i)
            rgb(i, c) = 1.0 - cmy(i, c) / 100.0;
    return LcmsLabOfUnitRGB(profilePath, rgb);
}
} // namespace

// "Profile": the chart's inks are given the tone value increases of a reference profile.
// An RGB profile speaks for CMY data (its RGB read as CMY). The press gains 10/13/10 % in
// cyan at 25/50/75 %, the profile (lcms2 as the referee, the gains by the colorimetric
// formula) about 22/28/20 %; the corrected chart measures the profile's gains.
TEST(MeasCoToneValue, ProfileModeGivesTheChartTheProfilesToneValues)
{
    const std::string profilePath = TestData("icc/compatibleWithAdobeRGB1998.icc");
    const char* profile = profilePath.c_str();
    const KvMatrix cmy = KvGetColorGrid(kCMY, 5);
    KvMatrix lab(3, cmy.Width(), kLab);
    AnalyticCMYKModel model;
    for (int c = 0; c < cmy.Width(); ++c)
        lab.SetColVector(c, model.Transform(KvVector(4, kCMYK, cmy(0, c), cmy(1, c), cmy(2, c), 0)));
    const KvColorChart chart = Chart(cmy, lab, "/data/press.txt");
    MeasCoToneValue step;
    step.SetParam(KvString("ToneValueMode"), KvString("Profile"));
    step.SetParam(KvString("ToneValueProfile"), KvString(profile));
    const KvColorChart result = Corrected(step, chart);
    EXPECT_EQ(Name(result), "press-TVI.txt");
    ASSERT_TRUE(KvMatrixEqual(result.GetMatrix(kDCS), cmy, 0.0));
    const KvMatrix out = KvColorConversionMatrix(kLab, result.GetMatrix(kCIE));
    ASSERT_EQ(out.Width(), cmy.Width());

    KvTVICalculator before, after, reference;
    before.SetData(cmy, lab);
    after.SetData(cmy, out);
    reference.SetData(cmy, LcmsAbsoluteLabOfCMY(profile, cmy));
    EXPECT_NEAR(before.GetDotGains(0)[2], 13.28, 0.01);
    EXPECT_NEAR(reference.GetDotGains(0)[2], 28.22, 0.01);
    for (int i = 0; i < 3; ++i)
    {
        const KvVector want = reference.GetDotGains(i);
        const KvVector got = after.GetDotGains(i);
        ASSERT_EQ(got.GetDim(), 5) << i;
        for (int j = 1; j < 4; ++j)
            EXPECT_NEAR(got[j], want[j], 0.3) << i << " at " << 25 * j;
    }
    // Paper and solids stay; the greys: regression values of the engine.
    for (int c : {0, 4, 20, 100})
        EXPECT_LT(out.GetColVector(c).Distance(lab.GetColVector(c)), 1e-6) << c;
    const struct
    {
        int column; // 25/25/25, 50/50/50, 75/75/75
        double lab[3];
    } pins[] = {{31, {67.664576298, 8.346639180, -1.026103730}},
                {62, {45.358498876, 10.140859700, -1.615930624}},
                {93, {30.685508884, 5.384834175, -0.345989999}}};
    for (const auto& pin : pins)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out(k, pin.column), pin.lab[k], 1e-6) << pin.column << " " << k;
}

// Manual targets are met or the step names the aim it misses: on the 3-step ramps of the
// grid, 30 points more at 10 % (or 20 at 5 %) cannot be reached by the model and used to
// answer 0 with the chart 3 to 6 points short. The targets written on one line are no
// data base text: refused, where they used to be read as no targets at all (the chart
// came back unchanged).
TEST(MeasCoToneValue, ManualAimMetOrNamed)
{
    const KvColorChart chart = Grid(3);
    const struct
    {
        const char* tv;
        const char* tvi;
        double at;
        double want;
    } cases[] = {{"0 10 100", "0 30 0", 10, 30},
                 {"0 5 95 100", "0 20 4 0", 5, 20},
                 {"0 50 100", "0 45 0", 50, 45},
                 {"0 25 50 75 100", "0 30 20 10 0", 25, 30}};
    for (const auto& c : cases)
    {
        KvDataBase targets;
        targets.SetBoolean(KvString("0/Act"), true);
        targets.SetString(KvString("0/TV"), KvString(c.tv));
        targets.SetString(KvString("0/TVI"), KvString(c.tvi));
        MeasCoToneValue step;
        step.SetParam(KvString("ToneValueMode"), KvString("Manual"));
        step.SetParam(KvString("ToneValueParams"), targets.WriteToString());
        std::string message;
        KvColorChart corrected;
        const unsigned long code = ErrorOf([&] { corrected = Corrected(step, chart); }, &message);
        if (code != 0)
        {
            EXPECT_EQ(code, 2u) << c.tv;
            EXPECT_NE(message.find("promise broken: the corrected chart meets the manual tone "
                                   "value aim"),
                      std::string::npos)
                << message;
            continue;
        }
        KvTVICalculator after;
        after.SetData(corrected.GetMatrix(kDCS), corrected.GetMatrix(kCIE));
        const KvVector tones = after.GetPoints(0), gains = after.GetDotGains(0);
        bool found = false;
        for (int j = 0; j < tones.GetDim(); ++j)
            if (tones[j] == c.at)
            {
                found = true;
                EXPECT_NEAR(gains[j], c.want, 1.0) << c.tv << " / " << c.tvi;
            }
        EXPECT_TRUE(found) << c.tv;
    }

    MeasCoToneValue step;
    step.SetParam(KvString("ToneValueMode"), KvString("Manual"));
    step.SetParam(KvString("ToneValueParams"),
                  KvString("0 = { Act = true TV = \"0 50 100\" TVI = \"0 26 0\" }"));
    EXPECT_EQ(ErrorOf([&] { Corrected(step, chart); }), 19u);
}

// What a mode relies on is checked before any work, in every mode alike. A chart without a
// grey (no patch mixes C, M and Y) and a cyan ramp that lightens as its ink grows were
// answered by the grey-balance modes with the internal 2 "promise broken"; manual targets the
// step cannot read ("Act = yes", a block "-1" or "00000") were dropped and answered 0.
TEST(MeasCoToneValue, WhatAModeReliesOnIsCheckedFirst)
{
    const KvColorChart grid = Grid(3);
    const KvMatrix d = grid.GetMatrix(kDCS), lab = grid.GetMatrix(kCIE);
    // The paper and the single-ink ramps only (every patch with at most two inks).
    std::vector<int> keep;
    for (int i = 0; i < d.Width(); ++i)
        if (d(0, i) == 0.0 || d(1, i) == 0.0 || d(2, i) == 0.0) keep.push_back(i);
    KvMatrix kd(4, static_cast<int>(keep.size()), kCMYK), kl(3, kd.Width(), kLab);
    for (size_t i = 0; i < keep.size(); ++i)
    {
        kd.SetColVector(static_cast<int>(i), d.GetColVector(keep[i]));
        kl.SetColVector(static_cast<int>(i), lab.GetColVector(keep[i]));
    }
    const KvColorChart greyless = Chart(kd, kl, "/data/press.txt");
    // Cyan 100 measured as cyan 50 and the other way round: the ramp lightens from 50 to 100.
    KvMatrix swapped = lab;
    int c50 = -1, c100 = -1;
    for (int i = 0; i < d.Width(); ++i)
        if (d(1, i) == 0.0 && d(2, i) == 0.0 && d(3, i) == 0.0)
        {
            if (d(0, i) == 50.0) c50 = i;
            if (d(0, i) == 100.0) c100 = i;
        }
    ASSERT_GE(c50, 0);
    ASSERT_GE(c100, 0);
    swapped.SetColVector(c50, lab.GetColVector(c100));
    swapped.SetColVector(c100, lab.GetColVector(c50));
    const KvColorChart lightening = Chart(d, swapped, "/data/press.txt");
    // Cyan and magenta alone (the patches without yellow and black), and cyan alone, as
    // charts of two inks and of one.
    const auto inks = [&](int count)
    {
        std::vector<int> cols;
        for (int i = 0; i < d.Width(); ++i)
        {
            bool others = false;
            for (int r = count; r < 4; ++r)
                others = others || d(r, i) != 0.0;
            if (!others) cols.push_back(i);
        }
        KvMatrix m(count, static_cast<int>(cols.size()), count == 1 ? KvSig("1CLR") : KvSig("2CLR"));
        KvMatrix l(3, m.Width(), kLab);
        for (size_t i = 0; i < cols.size(); ++i)
        {
            for (int r = 0; r < count; ++r)
                m(r, static_cast<int>(i)) = d(r, cols[i]);
            l.SetColVector(static_cast<int>(i), lab.GetColVector(cols[i]));
        }
        return Chart(m, l, "/data/press.txt");
    };
    const KvColorChart twoInks = inks(2), oneInk = inks(1);
    // Black only in mixes: its ramp printed with a tenth as much cyan.
    KvMatrix nd = d;
    for (int i = 0; i < d.Width(); ++i)
        if (d(3, i) > 0.0 && d(0, i) == 0.0 && d(1, i) == 0.0 && d(2, i) == 0.0)
            nd(0, i) = 0.1 * d(3, i);
    const KvColorChart noBlackRamp = Chart(nd, lab, "/data/press.txt");
    const std::string lighter = KvString::printf("patch %d, field LAB_L", c100 + 1).c_str();

    const auto manual = [](const char* name, const char* act, const char* tv)
    {
        return std::string(name) + " =\n{\n\tAct = " + act + "\n\tTV = \"" + tv +
               "\"\n\tTVI = \"0 20 0\"\n}\n";
    };
    const std::string cyan = manual("0", "true", "0 50 100");
    enum Kind
    {
        kSound,
        kGreyless,
        kLightening,
        kTwoInks,
        kOneInk,
        kNoBlackRamp
    };
    const struct
    {
        Kind chart;
        std::vector<const char*> modes;
        std::string targets; // Manual
        unsigned long code;
        const char* named;
    } cases[] = {
        {kSound, {"G7", "TR015", "ISO20654", "Manual"}, cyan, 0, nullptr},
        {kGreyless,
         {"G7", "TR015"},
         cyan,
         10,
         "device set: no patch of the 57 mixes CMYK_C, CMYK_M and CMYK_Y"},
        {kGreyless, {"ISO20654", "Manual"}, cyan, 0, nullptr},
        {kLightening, {"G7", "TR015", "ISO20654", "Manual"}, cyan, 10, lighter.c_str()},
        // A grey needs three inks: the grey search read a third channel of two (error 7).
        // One ink's tone value is corrected as any ink's.
        {kTwoInks,
         {"G7", "TR015"},
         cyan,
         10,
         "needs cyan, magenta and yellow; the chart has 2 inks ('2CLR')"},
        {kOneInk, {"G7"}, cyan, 10, "the chart has 1 ink ('1CLR')"},
        {kTwoInks, {"ISO20654", "Manual"}, cyan, 0, nullptr},
        {kOneInk, {"ISO20654", "Manual"}, cyan, 0, nullptr},
        // A manual aim on an ink the chart varies only in mixes has no ramp to fit: it
        // was answered 2 "promise broken" after the work.
        {kNoBlackRamp,
         {"Manual"},
         manual("3", "true", "0 50 100"),
         10,
         "device set: channel 4 (black) has no ramp from paper to solid in the chart"},
        {kNoBlackRamp, {"Manual"}, cyan, 0, nullptr},
        // Targets the step cannot read, named by their entry; the booleans a data base
        // writes in either case are read.
        {kSound, {"Manual"}, manual("0", "yes", "0 50 100"), 3, "\"0/Act\": \"yes\" is not"},
        {kSound, {"Manual"}, manual("0", "ture", "0 50 100"), 3, "\"0/Act\": \"ture\" is not"},
        {kSound, {"Manual"}, manual("0", "1", "0 50 100"), 0, nullptr},
        {kSound, {"Manual"}, manual("0", "TRUE", "0 50 100"), 0, nullptr},
        {kSound, {"Manual"}, manual("-1", "true", "0 50 100"), 3, "\"-1\": no channel number"},
        {kSound, {"Manual"}, manual("00000", "true", "0 50 100"), 3, "\"00000\": no channel"},
        {kSound, {"Manual"}, manual("00", "true", "0 50 100"), 3, "\"00\": no channel"},
        {kSound, {"Manual"}, manual("4", "true", "0 50 100"), 3, "\"4\": no channel number of a"},
        // Targets kept for a press of more channels, inactive here, do no harm.
        {kSound, {"Manual"}, cyan + manual("4", "false", "0 50 100"), 0, nullptr},
        {kSound, {"Manual"}, manual("0", "true", "0 5O 100"), 3, "\"0/TV\": \"5O\" is not a"},
        {kSound, {"Manual"}, manual("0", "true", "0 50,5 100"), 3, "\"0/TV\": \"50,5\""},
        {kSound, {"Manual"}, cyan + "\tTVAlwaysUseXYZ = yes\n", 3, "\"TVAlwaysUseXYZ\""},
        {kSound,
         {"Manual"},
         "0 =\n{\n\tActive = true\n\tTV = \"0 50 100\"\n}\n",
         3,
         "\"0/Active\": no entry"},
    };
    for (const auto& c : cases)
        for (const char* mode : c.modes)
        {
            MeasCoToneValue step;
            step.SetParam(KvString("ToneValueMode"), KvString(mode));
            step.SetParam(KvString("ToneValueParams"), KvString(c.targets.c_str()));
            const KvColorChart& chart = c.chart == kGreyless      ? greyless
                                        : c.chart == kLightening  ? lightening
                                        : c.chart == kTwoInks     ? twoInks
                                        : c.chart == kOneInk      ? oneInk
                                        : c.chart == kNoBlackRamp ? noBlackRamp
                                                                  : grid;
            std::string message;
            KvColorChart out;
            EXPECT_EQ(ErrorOf([&] { out = Corrected(step, chart); }, &message), c.code)
                << mode << " " << c.targets << " " << message;
            if (c.named != nullptr)
                EXPECT_NE(message.find(c.named), std::string::npos) << mode << " " << message;
            // A target that is read moves cyan 50 %.
            if (c.code == 0 && c.chart == kSound && std::string(mode) == "Manual")
                EXPECT_GT(out.GetMatrix(kCIE).GetColVector(c50).Distance(lab.GetColVector(c50)),
                          1.0)
                    << c.targets;
        }
}

} // namespace file_MeasCoToneValueTest
