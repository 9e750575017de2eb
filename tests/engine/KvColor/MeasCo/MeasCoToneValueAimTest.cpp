// The tone value step meets its aims: the greys of a G7 and a TR015 correction, and the linear ISO
// 20654 tone values of its single-ink ramps, each against aims computed here from the published
// formulas (lcms2 for Lab and XYZ), on the analytic printer.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/MeasCoToneValue.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "MeasCoTestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/TestPaths.h"

namespace file_MeasCoToneValueAimTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kCIE = KvSig("CIE ");
const double kTones[] = {5, 10, 20, 30, 40, 50, 62.5, 75, 87.5};

// The TR015 grey balance: magenta = yellow of a grey with cyan c.
double GreyBalance(double c)
{
    return 0.747 * c - 0.00041 * c * c + 2.94e-5 * c * c * c;
}

// The TR015 tone response (Y, 0 .. 100 scale) of a CMY grey or a black tint.
double ToneToY(double tv, bool black, double ySolid, double yPaper)
{
    const double t = black ? tv + 0.967175 * tv - 0.0152545 * tv * tv +
                                 9.1347e-5 * std::pow(tv, 3) - 3.552e-7 * std::pow(tv, 4)
                           : tv + 1.31587 * tv - 0.0221633 * tv * tv +
                                 0.000132926 * std::pow(tv, 3) - 4.288e-7 * std::pow(tv, 4);
    const double c = black ? 0.978223 : 0.956649;
    const double r = ySolid / yPaper;
    const double d = std::pow(0.3 * std::cbrt(r) + 0.7, 3);
    const double a = 1 - 0.01 * c * t;
    const double v =
        a > d ? a : a - std::pow((d - a) / (d - 1 + c), (1 - r) * 0.5 + 1) * (1 - r - c);
    return yPaper * v;
}

cmsCIEXYZ XYZ(const KvVector& lab)
{
    cmsCIELab l{lab[0], lab[1], lab[2]};
    cmsCIEXYZ x;
    cmsLab2XYZ(cmsD50_XYZ(), &x, &l);
    return {100 * x.X, 100 * x.Y, 100 * x.Z};
}

cmsCIELab Lab(const cmsCIEXYZ& xyz)
{
    cmsCIEXYZ x{xyz.X / 100, xyz.Y / 100, xyz.Z / 100};
    cmsCIELab l;
    cmsXYZ2Lab(cmsD50_XYZ(), &l, &x);
    return l;
}

// The aim grey of tone tv: lightness from the TR015 tone response; its a*b* those of the
// paper scaled by (100 - tv) / 100 (the earlier TR015 variant, "paperRelative") or the
// neutral sheared between paper and solid (TR015); above 75 moved linearly to the solid's
// a*b*.
cmsCIELab GreyAim(double tv, bool paperRelative, const KvVector& paperLab, const KvVector& solidLab)
{
    const cmsCIEXYZ p = XYZ(solidLab), q = XYZ(paperLab);
    const double y = ToneToY(tv, false, p.Y, q.Y);
    cmsCIELab t;
    if (paperRelative)
    {
        const double f =
            y / 100 > 216.0 / 24389 ? std::cbrt(y / 100) : (24389.0 / 27 * y / 100 + 16) / 116;
        t = {116 * f - 16, paperLab[1] * (100 - tv) / 100, paperLab[2] * (100 - tv) / 100};
    }
    else
    {
        const cmsCIEXYZ* d50 = cmsD50_XYZ();
        const cmsCIEXYZ w{d50->X * q.Y / d50->Y, q.Y, d50->Z * q.Y / d50->Y};
        const cmsCIEXYZ r{w.X * y / w.Y, y, w.Z * y / w.Y};
        const cmsCIEXYZ sheared{p.X + (r.X - p.X) * (q.X - p.X) / (w.X - p.X), y,
                                p.Z + (r.Z - p.Z) * (q.Z - p.Z) / (w.Z - p.Z)};
        t = Lab(sheared);
    }
    if (tv > 75)
    {
        const double f = (tv - 75) / 25;
        t.a += f * (solidLab[1] - t.a);
        t.b += f * (solidLab[2] - t.b);
    }
    return t;
}

// The analytic printer's 3-step CMYK grid, then the aim greys (cyan, the TR015 grey
// balance, no black), black tints and single-ink ramps at the tones.
KvColorChart AimChart(int& greys, int& blacks, int& ramps)
{
    const KvMatrix grid = KvGetColorGrid(kCMYK, 3);
    std::vector<KvVector> extra;
    for (double tv : kTones)
        extra.push_back(KvVector(4, kCMYK, tv, GreyBalance(tv), GreyBalance(tv), 0.0));
    for (double tv : kTones)
        extra.push_back(KvVector(4, kCMYK, 0.0, 0.0, 0.0, tv));
    for (int i = 0; i < 4; ++i)
        for (double tv : kTones)
        {
            KvVector v(4, kCMYK);
            v[i] = tv;
            extra.push_back(v);
        }
    KvMatrix device(4, grid.Width() + static_cast<int>(extra.size()), kCMYK);
    for (int c = 0; c < grid.Width(); ++c)
        device.SetColVector(c, grid.GetColVector(c));
    greys = grid.Width();
    blacks = greys + 9;
    ramps = blacks + 9;
    for (size_t k = 0; k < extra.size(); ++k)
        device.SetColVector(grid.Width() + static_cast<int>(k), extra[k]);
    AnalyticCMYKModel printer;
    KvMatrix lab(3, device.Width(), kLab);
    for (int c = 0; c < device.Width(); ++c)
        lab.SetColVector(c, printer.Transform(device.GetColVector(c)));
    return Chart(device, lab, "/data/aims.txt");
}

// The column of the chart's device values v.
int Find(const KvMatrix& device, const KvVector& v)
{
    for (int c = 0; c < device.Width(); ++c)
        if (device.GetColVector(c).Distance(v) < 1e-9) return c;
    return -1;
}

// ISO 20654's spot-colour tone value of a tint between paper and solid (XYZ, D50 white).
double SpotToneValue(const cmsCIEXYZ& tint, const cmsCIEXYZ& paper, const cmsCIEXYZ& solid)
{
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    auto f = [](double t)
    { return t > std::pow(6.0 / 29, 3) ? std::cbrt(t) : 841.0 / 108 * t + 4.0 / 29; };
    auto v = [&](const cmsCIEXYZ& x)
    {
        return std::vector<double>{f(x.X / 100 / d50->X), f(x.Y / 100 / d50->Y),
                                   f(x.Z / 100 / d50->Z)};
    };
    const std::vector<double> t = v(tint), p = v(paper), s = v(solid);
    double a = 0, b = 0;
    for (int i = 0; i < 3; ++i)
    {
        a += (t[static_cast<size_t>(i)] - p[static_cast<size_t>(i)]) *
             (t[static_cast<size_t>(i)] - p[static_cast<size_t>(i)]);
        b += (s[static_cast<size_t>(i)] - p[static_cast<size_t>(i)]) *
             (s[static_cast<size_t>(i)] - p[static_cast<size_t>(i)]);
    }
    return 100 * std::sqrt(a / b);
}
} // namespace

// The greys of a corrected chart at the aim's grey-balance triplets have the aim colour;
// the black tints its lightness. Mode "G7" aims at the earlier TR015 variant: the TR015
// tone response and grey balance with the paper's a*b* scaled toward the solid, as G7's;
// mode "TR015" at TR015, whose neutrals are sheared between paper and solid. Both name
// their chart "-G7".
TEST(MeasCoToneValueAims, GreysMeetTheG7AndTR015Aims)
{
    // The aims by hand at 50 %: the TR015 grey balance gives magenta = yellow 40, the CMY
    // tone response t = 74.3210 and, over a paper of Y 80 and a solid of Y 2, a grey of
    // Y 22.6753; the black t = 69.4209 and Y 25.7290 (the G7 grey at 50 has M = Y 39.89).
    EXPECT_NEAR(GreyBalance(50), 40.0, 1e-9);
    EXPECT_NEAR(ToneToY(50, false, 2, 80), 22.6753, 1e-4);
    EXPECT_NEAR(ToneToY(50, true, 2, 80), 25.7290, 1e-4);

    int greys = 0, blacks = 0, ramps = 0;
    const KvColorChart chart = AimChart(greys, blacks, ramps);
    const KvMatrix device = chart.GetMatrix(KvSig("DCS "));
    const KvMatrix measured = chart.GetMatrix(kCIE);
    const KvVector paper =
        measured.GetColVector(Find(device, KvVector(4, kCMYK, 0.0, 0.0, 0.0, 0.0)));
    const KvVector solid =
        measured.GetColVector(Find(device, KvVector(4, kCMYK, 100.0, 100.0, 100.0, 0.0)));
    const KvVector black =
        measured.GetColVector(Find(device, KvVector(4, kCMYK, 0.0, 0.0, 0.0, 100.0)));
    const struct
    {
        const char* mode;
        bool paperRelative;
        double grey; // today's largest Delta E 76 of a grey
    } cases[] = {{"G7", true, 0.05}, {"TR015", false, 0.05}};
    for (const auto& c : cases)
    {
        MeasCoToneValue step;
        step.SetParam(KvString("ToneValueMode"), KvString(c.mode));
        const KvColorChart corrected = step.ProcessChart(chart, nullptr, nullptr);
        EXPECT_EQ(Name(corrected), "aims-G7.txt") << c.mode;
        const KvMatrix out = corrected.GetMatrix(kCIE);
        ASSERT_EQ(out.GetType(), kLab) << c.mode;
        double worst = 0, worstBlack = 0;
        for (int k = 0; k < 9; ++k)
        {
            const KvVector got = out.GetColVector(greys + k);
            const cmsCIELab aim = GreyAim(kTones[k], c.paperRelative, paper, solid);
            const cmsCIELab g{got[0], got[1], got[2]};
            worst = std::max(worst, cmsDeltaE(&g, &aim));
            // The black tint: on the line from the solid black to the paper, with the aim Y.
            const cmsCIEXYZ p = XYZ(black), q = XYZ(paper);
            const double y = ToneToY(kTones[k], true, p.Y, q.Y);
            const cmsCIELab kAim = Lab({p.X + (q.X - p.X) * (y - p.Y) / (q.Y - p.Y), y,
                                        p.Z + (q.Z - p.Z) * (y - p.Y) / (q.Y - p.Y)});
            worstBlack = std::max(worstBlack, std::fabs(out(0, blacks + k) - kAim.L));
        }
        EXPECT_LE(worst, c.grey) << c.mode;
        EXPECT_LE(worstBlack, 0.5) << c.mode;
        std::printf("%s: greys within %.3f, black tints within %.3f L*\n", c.mode, worst,
                    worstBlack);
    }
}

// After the ISO 20654 correction each ink's ramp has linear spot-colour tone values.
TEST(MeasCoToneValueAims, RampsMeetTheISO20654Aim)
{
    int greys = 0, blacks = 0, ramps = 0;
    const KvColorChart chart = AimChart(greys, blacks, ramps);
    const KvMatrix device = chart.GetMatrix(KvSig("DCS "));
    MeasCoToneValue step;
    step.SetParam(KvString("ToneValueMode"), KvString("ISO20654"));
    const KvMatrix out = step.ProcessChart(chart, nullptr, nullptr).GetMatrix(kCIE);
    ASSERT_EQ(out.GetType(), kLab);
    const cmsCIEXYZ paper =
        XYZ(out.GetColVector(Find(device, KvVector(4, kCMYK, 0.0, 0.0, 0.0, 0.0))));
    double worst = 0;
    for (int i = 0; i < 4; ++i)
    {
        KvVector full(4, kCMYK);
        full[i] = 100;
        const cmsCIEXYZ solid = XYZ(out.GetColVector(Find(device, full)));
        for (int k = 0; k < 9; ++k)
        {
            const double tv = SpotToneValue(XYZ(out.GetColVector(ramps + 9 * i + k)), paper, solid);
            worst = std::max(worst, std::fabs(tv - kTones[k]));
        }
    }
    EXPECT_LE(worst, 0.1);
    std::printf("ISO 20654: tone values within %.3f\n", worst);
}

// A chart printing each ink only as paper and solid gives no ramp to fit: G7 answered a
// broken promise naming "the grey at 80" of a chart with no grey tint at all, and ISO 20654
// answered 0 with nothing to meet. Every mode refuses it before the work, naming the ink
// and its steps; a tint of one ink alone is enough for that ink.
TEST(MeasCoToneValueAims, ChartsWithoutTintsAreRefusedByTheirSteps)
{
    AnalyticCMYKModel printer;
    const auto chartOf = [&](const KvMatrix& device)
    {
        KvMatrix lab(3, device.Width(), kLab);
        for (int c = 0; c < device.Width(); ++c)
            lab.SetColVector(c, printer.Transform(device.GetColVector(c)));
        return Chart(device, lab, "/data/coarse.txt");
    };
    const KvMatrix solids = KvGetColorGrid(kCMYK, 2);
    // The solids and a cyan tint: magenta is still paper and solid alone.
    KvMatrix cyanTint(4, solids.Width() + 1, kCMYK);
    for (int c = 0; c < solids.Width(); ++c)
        cyanTint.SetColVector(c, solids.GetColVector(c));
    cyanTint.SetColVector(solids.Width(), KvVector(4, kCMYK, 50.0, 0.0, 0.0, 0.0));
    const struct
    {
        const KvMatrix& device;
        const char* named;
    } charts[] = {
        {solids, "the ramp of channel 1 (cyan) has 2 steps (0, 100): a correction needs at "
                 "least 3"},
        {cyanTint, "the ramp of channel 2 (magenta) has 2 steps (0, 100)"},
    };
    for (const auto& chart : charts)
        for (const char* mode : {"G7", "TR015", "ISO20654"})
        {
            MeasCoToneValue step;
            step.SetParam(KvString("ToneValueMode"), KvString(mode));
            try
            {
                step.ProcessChart(chartOf(chart.device), nullptr, nullptr);
                ADD_FAILURE() << mode << ": corrected";
            }
            catch (const KvError& e)
            {
                EXPECT_EQ(e.GetErr(), 3u) << mode << ": " << e.GetMessage();
                EXPECT_NE(std::string(e.GetMessage()).find(chart.named), std::string::npos)
                    << mode << ": " << e.GetMessage();
            }
        }
}

// A grey-balance or ISO 20654 correction of a coarse chart meets its aim: the curves
// through the searched tones, fitted on a model of 5 or 7 steps an ink, missed the grey at
// 80 by 1.03 (G7 on a CMY chart of 7 steps), and the ISO 20654 curves through a ramp of 0,
// 50 and 100 missed the tone value at 70 (70.53); the step answered a broken promise after
// the work. The ISO 20654 tone value of each ink's tint on the corrected chart is
// recomputed here from its paper and solid.
TEST(MeasCoToneValueAims, CoarseChartsMeetTheGreyAims)
{
    const struct
    {
        unsigned long type;
        int steps;
        bool filters = false; // inks as filters of the paper (no dot gain), else the analytic press
    } charts[] = {{KvSig("CMY "), 7}, {kCMYK, 5},       {kCMYK, 7},
                  {kCMYK, 3},         {kCMYK, 3, true}, {KvSig("CMY "), 3, true}};
    AnalyticCMYKModel printer;
    // Each ink at a of its solid passes 1 - a (1 - s) of the light in each of X, Y and Z.
    const double solid[4][3] = {
        {0.15, 0.25, 0.75}, {0.45, 0.2, 0.6}, {0.85, 0.9, 0.1}, {0.03, 0.03, 0.03}};
    const double white[3] = {0.9642, 1.0, 0.8249}, paper[3] = {0.9, 0.93, 0.8};
    const auto filtered = [&](const KvVector& inks)
    {
        double xyz[3];
        for (int c = 0; c < 3; ++c)
        {
            xyz[c] = paper[c] * white[c];
            for (int i = 0; i < inks.GetDim(); ++i)
                xyz[c] *= 1.0 - inks[i] / 100.0 * (1.0 - solid[i][c]);
        }
        const auto f = [](double t)
        { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
        const double fx = f(xyz[0] / white[0]), fy = f(xyz[1] / white[1]),
                     fz = f(xyz[2] / white[2]);
        return KvVector(3, kLab, 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
    };
    for (const auto& chart : charts)
    {
        const KvMatrix device = KvGetColorGrid(chart.type, chart.steps);
        KvMatrix lab(3, device.Width(), kLab);
        for (int c = 0; c < device.Width(); ++c)
        {
            KvVector cmyk(4, kCMYK);
            for (int i = 0; i < device.Height(); ++i)
                cmyk[i] = device(i, c);
            lab.SetColVector(c, chart.filters ? filtered(device.GetColVector(c))
                                              : printer.Transform(cmyk));
        }
        const KvColorChart in = Chart(device, lab, "/data/coarse.txt");
        for (const char* mode : {"G7", "TR015", "ISO20654"})
        {
            SCOPED_TRACE(testing::Message()
                         << mode << ", " << device.Height() << " inks of " << chart.steps
                         << " steps" << (chart.filters ? ", filters" : ""));
            MeasCoToneValue step;
            step.SetParam(KvString("ToneValueMode"), KvString(mode));
            try
            {
                const KvColorChart out = step.ProcessChart(in, nullptr, nullptr);
                EXPECT_EQ(out.GetMatrix(kCIE).Width(), device.Width());
                if (std::string(mode) != "ISO20654") continue;
                const KvMatrix d = out.GetMatrix(KvSig("DCS "));
                const KvMatrix m = KvColorConversionMatrix(kLab, out.GetMatrix(kCIE));
                const KvColorDifference metric(
                    static_cast<eKvColorDifference>(KvColorDifference::kDeltaISO20654));
                // The patch of ink i alone at v (paper: every ink 0).
                const auto alone = [&](int i, double v)
                {
                    for (int c = 0; c < d.Width(); ++c)
                    {
                        bool match = true;
                        for (int o = 0; o < d.Height() && match; ++o)
                            match = std::fabs(d(o, c) - (o == i ? v : 0.0)) < 1e-6;
                        if (match) return m.GetColVector(c);
                    }
                    ADD_FAILURE() << "no patch of ink " << i << " at " << v;
                    return KvVector(3, kLab);
                };
                for (int i = 0; i < d.Height(); ++i)
                    for (int k = 1; k < chart.steps - 1; ++k)
                    {
                        const double v = 100.0 * k / (chart.steps - 1);
                        const KvVector paper = alone(i, 0.0);
                        const double tv = 100.0 * metric.Delta(alone(i, v), paper) /
                                          metric.Delta(alone(i, 100.0), paper);
                        EXPECT_NEAR(tv, v, 0.5) << "ink " << i << " at " << v;
                    }
            }
            catch (const KvError& e)
            {
                ADD_FAILURE() << e.GetErr() << " " << e.GetMessage();
            }
        }
    }
}

// Every mode corrects the inks, not the columns: a press chart whose device columns carry
// the inks in another order (the measurements as they are) gets the same corrected
// measurements as in C M Y K order, and keeps its own columns. In C M K Y and K C M Y
// order the G7 black curve was made for the yellow, and the step answered a broken
// promise at the black 5 % (0.53 L* from its aim); a manual target on the yellow (named
// by the chart's channel that holds it) was measured through the black's filter, and the
// correction answered 0 with the yellow off its aim.
TEST(MeasCoToneValueAims, InkOrderOfTheColumnsKeepsEveryModesCorrection)
{
    const KvColorChart press{KvFileSpec(TestData("press/FOGRA28L.ti3").c_str(), kFolderNone)};
    const KvMatrix device = press.GetMatrix(KvSig("DCS "));
    const KvMatrix measured = press.GetMatrix(kCIE);
    ASSERT_EQ(device.Height(), 4);
    // Column j of the permuted chart holds ink inks[j] (0 cyan .. 3 black).
    const struct
    {
        const char* name;
        int inks[4];
    } orders[] = {{"C M K Y", {0, 1, 3, 2}}, {"K C M Y", {3, 0, 1, 2}}, {"Y M C K", {2, 1, 0, 3}}};
    // Manual: 15 points more at 50 % on the yellow and 10 at 50 % on the black, given at
    // the chart's channels of those inks (inks[] names the ink of each channel).
    const auto targets = [](const int (&inks)[4])
    {
        std::string text;
        for (int j = 0; j < 4; ++j)
            if (inks[j] >= 2)
                text += std::to_string(j) + " =\n{\n\tAct = true\n\tTV = \"0 50 100\"\n\tTVI = \"0 " +
                        (inks[j] == 2 ? "15" : "10") + " 0\"\n}\n";
        return text;
    };
    const int process[4] = {0, 1, 2, 3};
    for (const char* mode : {"G7", "TR015", "Manual", "ISO20654"})
    {
        const bool manual = std::string(mode) == "Manual";
        MeasCoToneValue reference;
        reference.SetParam(KvString("ToneValueMode"), KvString(mode));
        if (manual) reference.SetParam(KvString("ToneValueParams"), KvString(targets(process).c_str()));
        KvMatrix want;
        try
        {
            want = reference.ProcessChart(press, nullptr, nullptr).GetMatrix(kCIE);
        }
        catch (const KvError& e)
        {
            ADD_FAILURE() << mode << " C M Y K: " << e.GetErr() << " "
                          << (e.GetMessage() != nullptr ? e.GetMessage() : "");
            continue;
        }
        ASSERT_EQ(want.Width(), measured.Width()) << mode;
        for (const auto& o : orders)
        {
            KvMatrix permuted(device);
            for (int j = 0; j < 4; ++j)
                permuted.SetRowVector(j, device.GetRowVector(o.inks[j]));
            MeasCoToneValue step;
            step.SetParam(KvString("ToneValueMode"), KvString(mode));
            if (manual) step.SetParam(KvString("ToneValueParams"), KvString(targets(o.inks).c_str()));
            try
            {
                const KvColorChart out = step.ProcessChart(
                    Chart(permuted, measured, "/data/press.txt"), nullptr, nullptr);
                const std::string suffix = manual                              ? "TVI"
                                           : std::string(mode) == "ISO20654" ? "ISO20654"
                                                                             : "G7";
                EXPECT_EQ(Name(out), "press-" + suffix + ".txt") << mode << " " << o.name;
                const KvMatrix d = out.GetMatrix(KvSig("DCS "));
                const KvMatrix got = out.GetMatrix(kCIE);
                ASSERT_EQ(got.Width(), want.Width()) << mode << " " << o.name;
                double deviceMoved = 0, moved = 0;
                for (int c = 0; c < got.Width(); ++c)
                {
                    deviceMoved =
                        std::max(deviceMoved, d.GetColVector(c).Distance(permuted.GetColVector(c)));
                    moved = std::max(moved, got.GetColVector(c).Distance(want.GetColVector(c)));
                }
                EXPECT_EQ(deviceMoved, 0.0) << mode << " " << o.name;
                EXPECT_EQ(moved, 0.0) << mode << " " << o.name;
            }
            catch (const KvError& e)
            {
                ADD_FAILURE() << mode << " " << o.name << ": " << e.GetErr() << " "
                              << (e.GetMessage() != nullptr ? e.GetMessage() : "");
            }
        }
    }
}

// The same for three inks and for a spot among the first four: a C M Y chart in Y M C
// order took its yellow for the cyan and answered 0 with greys 9 b* off the aim; a
// C O M Y K chart (an orange spot second) was refused as holding no grey to balance, and
// so was a light cyan in the first channel with the cyan fifth. Each corrects as the chart
// with its inks in C M Y (K) order and its spot last; the reference profile's curves too.
TEST(MeasCoToneValueAims, ThreeInksAndSpotsAreTakenByTheirSolids)
{
    const KvColorChart press{KvFileSpec(TestData("press/FOGRA28L.ti3").c_str(), kFolderNone)};
    const KvMatrix device = press.GetMatrix(KvSig("DCS "));
    const KvMatrix measured = press.GetMatrix(kCIE);
    // The patches without black, as a three-ink chart.
    std::vector<int> noBlack;
    for (int c = 0; c < device.Width(); ++c)
        if (device(3, c) == 0.0) noBlack.push_back(c);
    KvMatrix cmy(3, static_cast<int>(noBlack.size()), KvSig("CMY ")),
        cmyLab(3, cmy.Width(), measured.GetType());
    for (int i = 0; i < cmy.Width(); ++i)
    {
        for (int r = 0; r < 3; ++r)
            cmy(r, i) = device(r, noBlack[static_cast<size_t>(i)]);
        cmyLab.SetColVector(i, measured.GetColVector(noBlack[static_cast<size_t>(i)]));
    }
    // Four inks and a spot after them: the chart once more with the spot at 100 and at 50
    // on the paper, its solid at Lab solid and its 50 % 0.55 of the way there.
    const int n = device.Width();
    const int paper = FindNextColVector(device, KvVector(4, KvSig("CMYK"), 0.0, 0.0, 0.0, 0.0));
    const KvVector paperLab = KvColorConversion(kLab, measured.GetColVector(paper));
    const auto spotChart = [&](double l, double a, double b, KvMatrix& fiveLab)
    {
        KvMatrix five(5, n + 2, KvSig("5CLR"));
        fiveLab = KvMatrix(3, n + 2, measured.GetType());
        for (int c = 0; c < n; ++c)
        {
            for (int r = 0; r < 4; ++r)
                five(r, c) = device(r, c);
            fiveLab.SetColVector(c, measured.GetColVector(c));
        }
        for (int k = 0; k < 2; ++k)
        {
            five(4, n + k) = k == 0 ? 100.0 : 50.0;
            const double t = k == 0 ? 1.0 : 0.55;
            fiveLab.SetColVector(
                n + k, KvColorConversion(measured.GetType(),
                                         KvVector(3, kLab, paperLab[0] + t * (l - paperLab[0]),
                                                  t * a, t * b)));
        }
        return five;
    };
    // An orange; a light cyan and a pale yellow, each of a process ink's hue, printed on
    // the paper alone.
    KvMatrix fiveLab, lightCyanLab, paleYellowLab;
    const KvMatrix five = spotChart(paperLab[0] - 30.0, 55.0, 70.0, fiveLab);
    const KvMatrix lightCyan = spotChart(74.0, -24.0, -30.0, lightCyanLab);
    const KvMatrix paleYellow = spotChart(90.0, -5.0, 40.0, paleYellowLab);
    // A light cyan printed with the other inks as in a six-colour chart: each patch of cyan
    // 10 to 40 once more with the cyan 0 and the light cyan at 2.5 times it (its x % the
    // colour of cyan at 0.4 x), in C M Y K Lc order.
    std::vector<int> tints;
    for (int c = 0; c < n; ++c)
        if (device(0, c) > 0.0 && device(0, c) <= 40.0) tints.push_back(c);
    KvMatrix mixedLc(5, n + static_cast<int>(tints.size()), KvSig("5CLR")),
        mixedLcLab(3, mixedLc.Width(), measured.GetType());
    for (int c = 0; c < mixedLc.Width(); ++c)
    {
        const int from = c < n ? c : tints[static_cast<size_t>(c - n)];
        for (int r = 0; r < 4; ++r)
            mixedLc(r, c) = device(r, from);
        if (c >= n)
        {
            mixedLc(4, c) = 2.5 * device(0, from);
            mixedLc(0, c) = 0.0;
        }
        mixedLcLab.SetColVector(c, measured.GetColVector(from));
    }
    // A seven-ink chart the same way: each patch of cyan, magenta or black 10 to 40 once more
    // with that ink 0 and its light ink at 2.5 times it, in C M Y K Lc Lm Lk order.
    std::vector<std::pair<int, int>> sevenFrom; // the patch, and the ink its light ink takes
    for (int c = 0; c < n; ++c)
        sevenFrom.emplace_back(c, -1);
    for (const int ink : {0, 1, 3})
        for (int c = 0; c < n; ++c)
            if (device(ink, c) > 0.0 && device(ink, c) <= 40.0) sevenFrom.emplace_back(c, ink);
    KvMatrix seven(7, static_cast<int>(sevenFrom.size()), KvSig("7CLR")),
        sevenLab(3, seven.Width(), measured.GetType());
    for (int c = 0; c < seven.Width(); ++c)
    {
        const auto [from, ink] = sevenFrom[static_cast<size_t>(c)];
        for (int r = 0; r < 4; ++r)
            seven(r, c) = device(r, from);
        if (ink >= 0)
        {
            seven(ink == 3 ? 6 : 4 + ink, c) = 2.5 * device(ink, from);
            seven(ink, c) = 0.0;
        }
        sevenLab.SetColVector(c, measured.GetColVector(from));
    }
    const std::string rgbProfile = TestData("icc/compatibleWithAdobeRGB1998.icc");
    const auto rows = [](const KvMatrix& m, std::initializer_list<int> order)
    {
        KvMatrix out(m);
        int j = 0;
        for (int from : order)
            out.SetRowVector(j++, m.GetRowVector(from));
        return out;
    };
    // A light spot among the first four was taken as the process ink of its hue: no grey
    // to balance (10).
    const struct
    {
        const char* mode;
        const char* name;
        KvMatrix reference, permuted, lab;
        std::string profile = {};
    } cases[] = {
        {"G7", "Y M C", cmy, rows(cmy, {2, 1, 0}), cmyLab},
        {"TR015", "M C Y", cmy, rows(cmy, {1, 0, 2}), cmyLab},
        {"G7", "C O M Y K", five, rows(five, {0, 4, 1, 2, 3}), fiveLab},
        {"TR015", "O K C M Y", five, rows(five, {4, 3, 0, 1, 2}), fiveLab},
        {"G7", "Lc M Y K C", lightCyan, rows(lightCyan, {4, 1, 2, 3, 0}), lightCyanLab},
        {"TR015", "C M Ly K Y", paleYellow, rows(paleYellow, {0, 1, 4, 3, 2}), paleYellowLab},
        // Printed with the others, the light cyan first was taken for the cyan: the grey
        // balanced with it answered a broken promise (2).
        {"G7", "Lc M Y K C, mixed", mixedLc, rows(mixedLc, {4, 1, 2, 3, 0}), mixedLcLab},
        // A light black first before the light cyan and magenta was taken for the black:
        // TR015 bent it to the black's aim and left the black as it was (11 Delta E off
        // the chart in ink order), answered 0.
        {"TR015", "Lk Lc Lm Y C M K, mixed", seven, rows(seven, {6, 4, 5, 2, 0, 1, 3}), sevenLab},
        {"ISO20654", "Lk Lc Lm Y C M K, mixed", seven, rows(seven, {6, 4, 5, 2, 0, 1, 3}),
         sevenLab},
        // The reference profile's curves (an RGB profile read as CMY) go to the inks.
        {"Profile", "Y M C", cmy, rows(cmy, {2, 1, 0}), cmyLab, rgbProfile},
        {"Profile", "M C Y", cmy, rows(cmy, {1, 0, 2}), cmyLab, rgbProfile},
    };
    for (const auto& c : cases)
    {
        const char* mode = c.mode;
        SCOPED_TRACE(std::string(mode) + " " + c.name);
        MeasCoToneValue reference, step;
        reference.SetParam(KvString("ToneValueMode"), KvString(mode));
        step.SetParam(KvString("ToneValueMode"), KvString(mode));
        if (!c.profile.empty())
        {
            reference.SetParam(KvString("ToneValueProfile"), KvString(c.profile.c_str()));
            step.SetParam(KvString("ToneValueProfile"), KvString(c.profile.c_str()));
        }
        try
        {
            const KvMatrix want =
                reference
                    .ProcessChart(Chart(c.reference, c.lab, "/data/press.txt"), nullptr, nullptr)
                    .GetMatrix(kCIE);
            const KvColorChart out =
                step.ProcessChart(Chart(c.permuted, c.lab, "/data/press.txt"), nullptr, nullptr);
            const KvMatrix got = out.GetMatrix(kCIE);
            ASSERT_EQ(got.Width(), want.Width());
            EXPECT_EQ(out.GetMatrix(KvSig("DCS ")).GetRowVector(0), c.permuted.GetRowVector(0))
                << "own columns";
            double moved = 0;
            for (int p = 0; p < got.Width(); ++p)
                moved = std::max(moved, got.GetColVector(p).Distance(want.GetColVector(p)));
            EXPECT_EQ(moved, 0.0);
        }
        catch (const KvError& e)
        {
            ADD_FAILURE() << e.GetErr() << " " << (e.GetMessage() != nullptr ? e.GetMessage() : "");
        }
    }
}

} // namespace file_MeasCoToneValueAimTest
