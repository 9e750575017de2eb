// The linearization device link: the tone value increase targets read from the options,
// the refusal of malformed channel targets, and the "Curves" method's fit.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvIO/KvBuffer.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillAnswer.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"

namespace file_QuillLinearizationLinkTest
{

namespace
{
// CMYK data of five steps per channel (all channels together) with a device-valued
// response row given for every channel.
printertest::Chart Steps(const double response[5])
{
    printertest::Chart c;
    c.dcs = KvMatrix(4, 5, 'CMYK');
    c.pcs = KvMatrix(4, 5, 'CMYK');
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 4; ++i)
        {
            c.dcs(i, j) = 25.0 * j;
            c.pcs(i, j) = response[j];
        }
    return c;
}
// A full factorial of levels steps a channel of the given inks (reflectances of their solids in
// X, Y, Z): each ink multiplies the paper's reflectance by 1 - t (1 - solid) at its tone t, no
// dot gain. RGB values run the other way (white at the top).
printertest::Chart InkGrid(unsigned long type, int levels,
                           const std::vector<std::array<double, 3>>& inks)
{
    const double white[3] = {0.9642, 1.0, 0.8249}, paper[3] = {0.9, 0.93, 0.8};
    printertest::Chart c;
    c.dcs = KvGetColorGrid(type, levels);
    c.pcs = KvMatrix(3, c.dcs.Width(), 'Lab ');
    const double range = KvColorType::GetRange(type);
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        double xyz[3];
        for (int k = 0; k < 3; ++k)
            xyz[k] = paper[k] * (k == 1 ? 1.0 : white[k]);
        for (int i = 0; i < c.dcs.Height(); ++i)
        {
            const double t = type == 'RGB ' ? 1.0 - c.dcs(i, j) / range : c.dcs(i, j) / range;
            for (int k = 0; k < 3; ++k)
                xyz[k] *= 1.0 - t * (1.0 - inks[static_cast<size_t>(i)][static_cast<size_t>(k)]);
        }
        double f[3];
        for (int k = 0; k < 3; ++k)
        {
            const double r = xyz[k] / white[k];
            f[k] = r > 0.008856 ? std::cbrt(r) : 7.787 * r + 16.0 / 116.0;
        }
        c.pcs(0, j) = 116.0 * f[1] - 16.0;
        c.pcs(1, j) = 500.0 * (f[0] - f[1]);
        c.pcs(2, j) = 200.0 * (f[1] - f[2]);
    }
    return c;
}

const std::array<double, 3> kCyan{0.15, 0.25, 0.75}, kMagenta{0.45, 0.2, 0.6},
    kYellow{0.85, 0.9, 0.1}, kBlack{0.03, 0.03, 0.03}, kOrange{0.7, 0.45, 0.08},
    kGreen{0.15, 0.35, 0.2}, kViolet{0.25, 0.12, 0.55}, kLightCyan{0.55, 0.65, 0.9},
    kLightMagenta{0.75, 0.6, 0.85};

// Per channel, the tone value the link (read by lcms2 in 16-bit words of any colour space)
// prints at every 5 % as the chart's measured curves say, against the aimed tone value
// of the options' target. The measured curves and the target are made here from the chart and
// the options as the method defines them.
void ExpectToneValueAim(QuillProfiler& p, const printertest::Chart& chart, int difference)
{
    const unsigned long type = chart.dcs.GetType();
    const int n = chart.dcs.Height();
    KvMatrix lab = chart.pcs;
    if (lab.GetType() != 'Lab ')
        lab = KvCIETrafo(lab.GetType(), 'Lab ').TransformMatrix(lab, nullptr);
    KvVector limits(n, KvColorType::Dim2InkSpace(n));
    for (int i = 0; i < n; ++i)
        limits[i] = 100.0;
    KvCalcInkLimitColorLinearization calc(chart.dcs, lab, limits);
    calc.SetColorDifference(static_cast<eKvColorDifference>(difference));
    KvColorLinearization measured(type), target(type);
    calc.CalcCurves(&measured);
    target.SetDim(n);
    for (int i = 0; i < n; ++i)
    {
        KvVector tones, increases;
        QuillTVITarget(p.GetOption("LinearizationTVI", "0 0 0 0", true),
                       p.GetOption("LinearizationTVI25", "", false),
                       p.GetOption("LinearizationTVI75", "", false),
                       p.GetOption(KvString::printf("LinearizationTVIChannel%d", i), "", false), i,
                       tones, increases);
        KvCalcColorLinearization::SetTVICurve(&target, i, tones, increases);
    }
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    p.GetProfile()->WriteStream(*buf, 0, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    ASSERT_NE(h, nullptr);
    const cmsUInt32Number format = CHANNELS_SH(static_cast<cmsUInt32Number>(n)) | BYTES_SH(2);
    cmsHTRANSFORM t = cmsCreateTransform(h, format, nullptr, format, 0, cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    const bool rgb = type == 'RGB ';
    for (int i = 0; i < n; ++i)
        for (int tv = 5; tv <= 95; tv += 5)
        {
            std::vector<cmsUInt16Number> in(static_cast<size_t>(n), rgb ? 65535 : 0),
                out(in.size());
            in[static_cast<size_t>(i)] = static_cast<cmsUInt16Number>(
                std::lround(65535 * (rgb ? 1.0 - tv / 100.0 : tv / 100.0)));
            cmsDoTransform(t, in.data(), out.data(), 1);
            const double printed =
                measured.GetCurve(i).DeLinearize(out[static_cast<size_t>(i)] / 65535.0);
            const double got = 100.0 * (rgb ? 1.0 - printed : printed);
            EXPECT_NEAR(got, 100.0 * target.GetCurve(i).Linearize(tv / 100.0), 1.5)
                << "channel " << i << " at " << tv;
        }
    cmsDeleteTransform(t);
    cmsCloseProfile(h);
}
} // namespace

TEST(QuillLinearizationLink, TVITargetsFromTheOptions)
{
    KvVector x, y;
    QuillTVITarget("10 12 14 16", "", "", "", 0, x, y);
    const double tones[] = {0, 0.25, 0.5, 0.75, 1}, cyan[] = {0, 0.075, 0.10, 0.075, 0};
    ASSERT_EQ(x.GetDim(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_DOUBLE_EQ(x[i], tones[i]);
        EXPECT_NEAR(y[i], cyan[i], 1e-12) << i;
    }
    QuillTVITarget("10 12 14 16", "5 6 7 8", "", "", 3, x, y);
    EXPECT_NEAR(y[1], 0.08, 1e-12);
    EXPECT_NEAR(y[2], 0.16, 1e-12);
    EXPECT_NEAR(y[3], 0.12, 1e-12);
    QuillTVITarget("", "", "", "", 2, x, y);
    EXPECT_EQ(y.AbsMax(), 0.0);
    QuillTVITarget("10", "", "", "0 0 50 15 100 0", 0, x, y);
    ASSERT_EQ(x.GetDim(), 3);
    EXPECT_DOUBLE_EQ(y[1], 0.15);
}

// Targets whose points each lie within 0..100 % and rise, but whose aim curve between
// them passes 100 % early, dips below 0 % or bends back: the linearization printed the
// solid over a whole range ("0 0 20 40 100 0": cyan from 40 % on) or missed aims never
// asked for. Each is refused naming the options, the channel and the tone.
TEST(QuillLinearizationLink, TVIAimCurvesMustRiseBetweenThePoints)
{
    const struct
    {
        const char *t50, *t25, *t75, *pairs;
        int channel;
        const char* words;
    } bad[] = {
        {"", "", "", "0 0 10 30 100 0", 0,
         "\"LinearizationTVIChannel0\" \"0 0 10 30 100 0\": "
         "the aim reaches 100 % at the tone of 30.2 %"},
        {"", "", "", "0 0 10 60 100 0", 0, "reaches 100 % at the tone of 1"},
        {"", "", "", "0 0 10 45 100 0", 0, "reaches 100 % at the tone of 2"},
        {"", "", "", "0 0 20 40 100 0", 0, "reaches 100 % at the tone of 40.0 %"},
        {"", "", "", "0 0 50 -45 100 0", 1,
         "\"LinearizationTVIChannel1\" \"0 0 50 -45 100 0\": "
         "the aim stays at 0 % up to the tone of 44"},
        {"", "", "", "0 0 25 40 50 20 75 5 100 0", 0, "the aim falls at the tone of 4"},
        {"20 20 20 20", "40 40 40 40", "5 5 5 5", "", 2,
         "\"LinearizationTVI\", \"LinearizationTVI75\" of channel 2 (increases 40, 20, 5 "
         "at 25, 50, 75 %): the aim falls at the tone of 4"},
    };
    for (const auto& c : bad)
    {
        KvVector x, y;
        std::string why;
        EXPECT_EQ(
            ErrorOf([&] { QuillTVITarget(c.t50, c.t25, c.t75, c.pairs, c.channel, x, y); }, &why),
            3u)
            << c.pairs << c.t25;
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
    }
    // Sound targets still build, a steep one included (increase 25 at 50: the curve meets
    // 100 % only at the solid).
    for (const char* pairs : {"0 0 25 12 50 18 75 12 100 0", "0 0 50 25 100 0", "0 0 100 0"})
    {
        KvVector x, y;
        EXPECT_EQ(ErrorOf([&] { QuillTVITarget("", "", "", pairs, 0, x, y); }), 0u) << pairs;
    }
    KvVector x, y;
    EXPECT_EQ(
        ErrorOf([&] { QuillTVITarget("18 18 18 18", "15 15 15 15", "11 11 11 11", "", 3, x, y); }),
        0u);
}

TEST(QuillLinearizationLink, MalformedChannelTargetsStopTheRun)
{
    const double linear[5] = {0, 25, 50, 75, 100};
    // A target that is no list of pairs, pairs that do not start at 0 and an aim curve that
    // reaches the solid early are refused by the option check before any work, naming the
    // channel's key, the text and the pair at fault (the parser's own refusal after the work
    // began named neither the channel nor the pair).
    const struct
    {
        const char* text;
        const char* why;
    } cases[] = {{"0 5 50 15 100 0", "pair 1 \"0 5\": the first increase is not 0"},
                 {"0 0 50", "3 numbers, not 2 to 1024 pairs"},
                 // Points that rise, an aim curve that reaches the solid at 40 %: the link
                 // used to be written, printing cyan solid from 40 % on.
                 {"0 0 20 40 100 0", "the aim reaches 100 % at the tone of 40.0 %"}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        printertest::SetData(p, Steps(linear));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationTVIChannel2", c.text);
        try
        {
            p.CalcProfile(nullptr);
            ADD_FAILURE() << c.text;
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 3u) << c.text;
            const std::string message = e.GetMessage();
            EXPECT_EQ(message.rfind("LinearizationTVIChannel2: \"" + std::string(c.text) + "\"", 0),
                      0u)
                << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
        }
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    }
}

// "Curves" fits through (0, 0), (0.25, 0.3), (0.5, 0.55), (0.75, 0.8), (1, 1); the link
// has a 2-point table and the curve in its output tables.
TEST(QuillLinearizationLink, CurvesMethodFitsThePairs)
{
    const double response[5] = {0, 30, 55, 80, 100};
    QuillProfiler p;
    printertest::SetData(p, Steps(response));
    p.SetOption("ProfileType", "LinearizationDeviceLink");
    p.SetOption("LinearizationType", "Curves");
    p.CalcProfile(nullptr);
    auto* tag = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(p.GetProfile()->GetDeviceClass(), 'link');
    EXPECT_EQ(tag->GetGridSize(), 2);
    EXPECT_EQ(tag->GetOutLutLen(), 256);
    const int entries[] = {0, 64, 128, 191, 255};
    const double want[] = {0, 0.30, 0.55, 0.80, 1.0};
    for (int k = 0; k < 5; ++k)
    {
        unsigned short v[4];
        tag->GetSetOutWords(entries[k], v, false);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(v[c] / 65535.0, want[k], 0.01) << entries[k] << " " << c;
    }
}

// The tone-value method meets its aim on coarse charts (4 or 5 steps a channel, or 3 of seven
// inks: the smooth fit through the steps missed it between them by up to 2.24) and with
// falling increases on a press (a steep curve near the solid missed by up to 2.19): each
// answered "promise broken". Built, the link prints every channel's aimed tone value.
TEST(QuillLinearizationLink, ToneValueAimMetOnCoarseChartsAndFallingIncreases)
{
    const printertest::Chart six =
        InkGrid('6CLR', 4, {kCyan, kMagenta, kYellow, kBlack, kLightCyan, kLightMagenta});
    const printertest::Chart five = InkGrid('5CLR', 5, {kCyan, kMagenta, kYellow, kBlack, kOrange});
    const printertest::Chart seven =
        InkGrid('7CLR', 3, {kCyan, kMagenta, kYellow, kBlack, kOrange, kGreen, kViolet});
    const printertest::Chart rgb = InkGrid('RGB ', 7, {kCyan, kMagenta, kYellow});
    const struct
    {
        const printertest::Chart* chart; // null: FOGRA28L
        const char* type;
        const char* key;
        const char* value;
    } cases[] = {
        {&six, "ISO20654", nullptr, nullptr},
        {&five, "ISO20654", nullptr, nullptr},
        {&seven, "ISO20654", nullptr, nullptr},
        {&six, "Density", "LinearizationTVI", "14 14 14 14 14 14"},
        {&six, "ISO20654", "LinearizationTVI", "10 10 10 10 10 10"},
        {&five, "ISO20654", "LinearizationTVI", "14 14 14 14 14"},
        {&rgb, "0", "LinearizationTVI", "0 20 0"},
        {&rgb, "0", "LinearizationTVIChannel1", "0 0 50 20 100 0"},
        {nullptr, "Density", "LinearizationTVI", "-15 -15 -15 -15"},
        {nullptr, "Density", "LinearizationTVI", "-20 -20 -20 -20"},
        {nullptr, "Density", "LinearizationTVI", "0 0 -20 0"},
        {nullptr, "Density", "LinearizationTVIChannel2", "0 0 1 -0.9 100 0"},
        {nullptr, "Density", "LinearizationTVIChannel2", "0 0 2 -1.5 100 0"},
        {nullptr, "Density", "LinearizationTVIChannel2", "0 0 5 -3 100 0"},
    };
    for (const auto& c : cases)
    {
        const printertest::Chart& chart = c.chart != nullptr ? *c.chart : printertest::Press(0);
        SCOPED_TRACE(testing::Message()
                     << KvColorType::GetName(chart.dcs.GetType()).c_str() << " " << c.type << " "
                     << (c.key ? c.key : "") << " " << (c.value ? c.value : ""));
        QuillProfiler p;
        printertest::SetData(p, chart);
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", c.type);
        if (c.key != nullptr) p.SetOption(c.key, c.value);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 0u) << a.why;
        if (a.code != 0) continue;
        const int difference = std::string(c.type) == "Density"    ? 26
                               : std::string(c.type) == "ISO20654" ? 33
                                                                   : 0;
        ExpectToneValueAim(p, chart, difference);
    }
}

// The link as built rises to its end on every channel: one whose curve reaches the solid at 80 %
// and prints it from there on is a broken promise naming the channel; a curve that still rises
// by 0.1 over the last step holds.
TEST(QuillLinearizationLink, LinkThatReachesItsEndEarlyIsABrokenPromise)
{
    const struct
    {
        double reach; // where magenta's curve reaches its end
        double end;   // its end
        bool kept;
    } cases[] = {{0.8, 1.0, false},
                 {0.95, 1.0, false},
                 {1.0, 1.0, true},
                 {0.8, 0.6, false},
                 {1.0, 0.6, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.reach << " " << c.end);
        KvSmartPtr<KvColorLinearization> curves(new KvColorLinearization('CMYK'), true);
        KvVector samples(256, 0, 0.0);
        for (int k = 0; k < 256; ++k)
            samples[k] = c.end * std::min(1.0, k / 255.0 / c.reach);
        curves->GetCurve(1).SetInterpolationCurve(samples);
        KvICCProfileAuto link;
        link.Fill(nullptr, nullptr, curves.Get(), 2, 256, 256, nullptr);
        const unsigned long code = ErrorOf([&] { QuillCheckLinearizationPromise(link); });
        EXPECT_EQ(code, c.kept ? 0u : 2u);
    }
    // Still rising by 0.1 % ink over the last step of the ramp (96.875 .. 100 %): kept.
    KvSmartPtr<KvColorLinearization> curves(new KvColorLinearization('CMYK'), true);
    KvVector samples(1025, 0, 0.0);
    for (int k = 0; k < 1025; ++k)
    {
        const double x = k / 1024.0;
        samples[k] = x < 0.96875 ? x / 0.96875 * 0.999 : 0.999 + (x - 0.96875) / 0.03125 * 0.001;
    }
    curves->GetCurve(1).SetInterpolationCurve(samples);
    KvICCProfileAuto link;
    link.Fill(nullptr, nullptr, curves.Get(), 2, 256, 256, nullptr);
    EXPECT_EQ(ErrorOf([&] { QuillCheckLinearizationPromise(link); }), 0u);
}

// A link built to limits prints each solid at its limit: magenta rising to 60 % keeps a limit
// of 60 and breaks one of 100 (or of 50, which it passes).
TEST(QuillLinearizationLink, SolidsPrintTheirLimits)
{
    KvSmartPtr<KvColorLinearization> curves(new KvColorLinearization('CMYK'), true);
    KvVector samples(256, 0, 0.0);
    for (int k = 0; k < 256; ++k)
        samples[k] = 0.6 * k / 255.0;
    curves->GetCurve(1).SetInterpolationCurve(samples);
    KvICCProfileAuto link;
    link.Fill(nullptr, nullptr, curves.Get(), 2, 256, 256, nullptr);
    const struct
    {
        const char* limits;
        bool kept;
    } cases[] = {{"100 60 100 100", true}, {"100 100 100 100", false}, {"100 50 100 100", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limits);
        KvVector limits(4, 'CMYK');
        limits.SetString(c.limits);
        EXPECT_EQ(ErrorOf([&] { QuillCheckLinearizationPromise(link, limits, {}, true); }),
                  c.kept ? 0u : 2u);
    }
}

// The neutral print density target makes the press meet the aim: the link's curves correct
// the press toward it and keep its solids. The aim curves alone (tone value to density / 10)
// printed the solids at 13 % (cyan) and 15 % (black) and answered 0.
TEST(QuillLinearizationLink, NeutralPrintDensityTargetCorrectsThePress)
{
    for (const char* type : {"G7-NPDC-Target", "TR015-NPDC-Target"})
    {
        SCOPED_TRACE(type);
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", type);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo('A2B0'), true);
        ASSERT_FALSE(table.IsNull());
        for (int c = 0; c < 4; ++c)
        {
            KvVector solid(4, 'CMYK'), half(4, 'CMYK');
            solid[c] = 100.0;
            half[c] = 50.0;
            EXPECT_NEAR(table->Transform(solid)[c], 100.0, 0.01) << c;
            // A correction of a press near the aim, not a density curve.
            EXPECT_NEAR(table->Transform(half)[c], 50.0, 10.0) << c;
        }
    }
}

} // namespace file_QuillLinearizationLinkTest
