// Black point and black generation: the black point and total ink of the options, the
// locked and limited total ink, the ink budget of minimum output values, the separation
// kind and level a "BlackGeneration" word selects, RGB devices, the channel order and
// the multi-colour generation. The device is the analytic CMYK printer given as model.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"

namespace file_QuillBlackGenerationTest
{

using namespace printertest;

namespace
{

// A calculator with the analytic CMYK printer as its device model.
struct CMYKProfiler : QuillProfiler
{
    CMYKProfiler() { SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticCMYKModel(), true).Get()); }
    std::string Opt(const char* key) { return quilltest::Str(GetOptions()->GetString(key, "-")); }
};

KvVector Black(QuillProfiler& p, double& totalInk)
{
    KvVector black;
    totalInk = 400.0;
    p.GetBlackpoint(black, totalInk, 0, nullptr);
    return black;
}

} // namespace

TEST(QuillBlackGeneration, LockedBlackPointIsLoweredToTheTotalInkWithoutSearch)
{
    CMYKProfiler p;
    p.SetOption("InkMax", "100 100 100 100 Lock");
    p.SetOption("InkTotal", "320");
    double tac = 0.0;
    const KvVector black = Black(p, tac);
    // Exactly what lowering the given point gives: no search moved it.
    const KvVector expected =
        KvColorSeparationBase::AdjustTAC(KvVector(4, 'CMYK', 100.0, 100.0, 100.0, 100.0), 320.0);
    ASSERT_EQ(black.GetDim(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(black[i], expected[i], 1e-9) << i;
    EXPECT_NEAR(black.Sum(), 320.0, 1e-9);
    EXPECT_EQ(tac, 320.0);
    EXPECT_EQ(black[3], 100.0);
    // The results are recorded, and the Lab of the model's black goes with them.
    EXPECT_EQ(p.Opt(".LastBlackTAC"), "320.0 ");
    EXPECT_EQ(p.Opt(".LastInkTotal"), "320.0 ");
    EXPECT_EQ(p.Opt(".LastBlackPoint").substr(0, 5),
              std::string(KvString::printf("%.2f", black[0]).c_str()));
    AnalyticCMYKModel printer;
    const KvVector lab = printer.Transform(black);
    EXPECT_EQ(p.Opt(".LastBlackPointLab"),
              std::string(KvString::printf("%.1f %.1f %.1f Lab", lab[0], lab[1], lab[2]).c_str()));
    // The search's own options were never read.
    EXPECT_EQ(p.Opt("InkTotalMinimum"), "-");
    EXPECT_EQ(p.Opt("AdjustInkTotal"), "-");
}

TEST(QuillBlackGeneration, TotalInkLimits)
{
    // The search on the printer finds a black point; a locked total replaces its total,
    // a plain one caps it.
    CMYKProfiler searched;
    double found = 0.0;
    const KvVector black = Black(searched, found);
    EXPECT_EQ(searched.Opt("InkTotalMinimum"), "300");
    EXPECT_EQ(searched.Opt("AdjustInkTotal"), "0");
    EXPECT_GT(found, 300.0);
    EXPECT_LE(found, 400.0);
    EXPECT_NEAR(black.Sum(), found, 0.1);

    CMYKProfiler locked;
    locked.SetOption("InkTotal", "390 Lock");
    double tac = 0.0;
    Black(locked, tac);
    EXPECT_EQ(tac, 390.0);

    CMYKProfiler capped;
    capped.SetOption("InkTotal", "280");
    const KvVector low = Black(capped, tac);
    EXPECT_LE(tac, 280.0);
    EXPECT_LE(low.Sum(), 280.0 + 1e-6);
}

TEST(QuillBlackGeneration, MinimumOutputValuesTakeTheirShareOfTheBudget)
{
    // K 0 below a minimum of 5 % costs 5 of the 300 budget.
    for (const char* mode : {"0", "16"})
    {
        CMYKProfiler p;
        p.SetOption("InkMax", "100 100 100 0 Lock");
        p.SetOption("InkTotal", "300");
        p.SetOption("ClipMinOutValues", "0.05");
        p.SetOption("ClipOutValuesMode", mode);
        double tac = 0.0;
        const KvVector black = Black(p, tac);
        EXPECT_NEAR(black.Sum(), std::string(mode) == "0" ? 295.0 : 300.0, 1e-6) << mode;
        EXPECT_EQ(tac, 300.0);
    }
}

TEST(QuillBlackGeneration, SeparationKindAndLevel)
{
    const struct
    {
        const char* bg;
        const std::type_info& kind;
        double level;
    } cases[] = {
        {"GCR", typeid(KvGCRSeparation), 2.0},    {"gcrmax", typeid(KvGCRSeparation), 1.0},
        {"UCR", typeid(KvGCRSeparation), 3.0},    {"GCR2Smooth", typeid(KvSmoothSeparation), 1.5},
        {"", typeid(KvGCRSeparation), 2.0},       {"-1.5", typeid(KvSmoothSeparation), 1.5},
        {"2,5", typeid(KvGCRSeparation), 2.5},    {"no such method", typeid(KvGCRSeparation), 2.0}, // refused: the default
        {"MinK", typeid(KvMinKSeparation), -1},   {"maxk", typeid(KvMaxKSeparation), -1},
        {"MuchK", typeid(KvMuchKSeparation), -1}, {"LinK", typeid(KvLinearKSeparation), -1},
    };
    for (const auto& c : cases)
    {
        CMYKProfiler p;
        p.SetOption("BlackGeneration", c.bg);
        p.SetOption("InkMax", "100 100 100 100 Lock");
        p.SetOption("InkTotal", "320");
        p.SetOption("BlackStart", "10");
        KvVector black;
        double tac = 0.0;
        KvSmartPtr<KvColorSeparationBase> s(p.NewSeparation(black, tac, 0, nullptr), true);
        ASSERT_FALSE(s.IsNull()) << c.bg;
        const KvColorSeparationBase& made = *s.Get();
        EXPECT_EQ(typeid(made), c.kind) << c.bg;
        if (c.level >= 0)
        {
            auto* gcr = dynamic_cast<KvGCRSeparation*>(s.Get());
            ASSERT_NE(gcr, nullptr);
            EXPECT_DOUBLE_EQ(gcr->GetGCR(), c.level) << c.bg;
            EXPECT_DOUBLE_EQ(gcr->GetBlackStart(), 10.0);
            EXPECT_DOUBLE_EQ(gcr->GetBlackWidth(), 100.0);
        }
        double separationTAC = 0.0;
        const KvVector bp = s->GetBlackPoint(separationTAC);
        EXPECT_NEAR(bp.Sum(), 320.0, 0.5) << c.bg;
    }
}

// A total ink that is no finite number used to become the automatic limit, and a start
// or width beyond 100 % removed all black: both are refused, in the separation and when
// the calculation starts. 0 and 100 are the ends of the range.
TEST(QuillBlackGeneration, SeparationAmountsOutsideTheirRangeAreRefused)
{
    const struct
    {
        const char* key;
        const char* value;
        unsigned long code;
    } cases[] = {{"InkTotal", "nan", 3},      {"InkTotal", "inf Lock", 3}, {"InkTotal", "1e999", 3},
                 {"BlackStart", "150", 3},    {"BlackStart", "-1", 3},     {"BlackStart", "abc", 3},
                 {"BlackWidth", "1e3", 3},    {"BlackWidth", "nan", 3},    {"BlackStart", "100", 0},
                 {"BlackWidth", "0", 0},      {"BlackStart", "12,5", 0},   {"InkTotal", "290 Lock", 0}};
    for (const auto& c : cases)
    {
        CMYKProfiler p;
        p.SetOption("InkMax", "100 100 100 100 Lock");
        p.SetOption(c.key, c.value);
        KvVector black;
        double tac = 0.0;
        std::string message;
        EXPECT_EQ(ErrorOf(
                      [&] { KvSmartPtr<KvColorSeparationBase> s(p.NewSeparation(black, tac, 0, nullptr), true); },
                      &message),
                  c.code)
            << c.key << " " << c.value;
        if (c.code == 0) continue;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
        p.SetOption("ProfileType", "DeviceLink");
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u) << c.value;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
    }
}

TEST(QuillBlackGeneration, RGBDevices)
{
    // An RGB model: three zeros give total ink 300 and, with a black of 0, no separation;
    // a black with every channel above 0 gives the RGB separation.
    const struct
    {
        const char* inkMax;
        bool separation;
        double tac;
    } cases[] = {{"0 0 0", false, 300.0}, {"10 20 30", true, 300.0 - 60.0 * 100.0 / 255.0}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticRGBModel(), true).Get());
        p.SetOption("InkMax", c.inkMax);
        KvVector black;
        double tac = 0.0;
        KvSmartPtr<KvColorSeparationBase> s(p.NewSeparation(black, tac, 0, nullptr), true);
        EXPECT_EQ(!s.IsNull(), c.separation) << c.inkMax;
        EXPECT_NEAR(tac, c.tac, 1e-9);
        if (c.separation)
        {
            EXPECT_NE(dynamic_cast<KvRGBSeparation*>(s.Get()), nullptr);
        }
    }
}

TEST(QuillBlackGeneration, ChannelOrder)
{
    const struct
    {
        const char* order;
        int count;
    } cases[] = {{"", 0}, {"0 1 2 3", 0}, {"auto", 0}, {"1 0 2 3", 2}, {"3 2 1 0", 4}};
    const Chart chart = CMYKGrid(2);
    for (const auto& c : cases)
    {
        QuillProfiler p;
        SetData(p, chart);
        p.SetOption("ChannelOrder", c.order);
        KvSmartPtr<KvChannelOrderTrafo> order(p.NewChannelOrderTrafo(), true);
        EXPECT_EQ(order.IsNull() ? 0 : order->GetCount(), c.count) << c.order;
    }
    // "Auto" finds the roles of swapped channels from the data.
    Chart swapped = chart;
    for (int j = 0; j < swapped.dcs.Width(); ++j)
    {
        KvVector v = chart.dcs.GetColVector(j);
        swapped.dcs.SetColVector(j, KvVector(4, 'CMYK', v[3], v[1], v[2], v[0]));
    }
    QuillProfiler p;
    SetData(p, swapped);
    p.SetOption("ChannelOrder", "Auto");
    KvSmartPtr<KvChannelOrderTrafo> order(p.NewChannelOrderTrafo(), true);
    ASSERT_FALSE(order.IsNull());
    EXPECT_EQ(order->GetEntry(0), 3);
    EXPECT_EQ(order->GetEntry(3), 0);
}

TEST(QuillBlackGeneration, MultiColourGeneration)
{
    const struct
    {
        const char* generation;
        const char* splitting;
        int mode; // -1: none
    } cases[] = {{nullptr, nullptr, -1},
                 {"0", nullptr, -1},
                 {"3", "1", 0x103},
                 {"2", "0", 2},
                 {"abc", "1", -1}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        if (c.generation) p.SetOption("MultiColorGeneration", c.generation);
        if (c.splitting) p.SetOption("MultiColorInkSplitting", c.splitting);
        KvSmartPtr<KvMultiColorGeneration> g(p.NewMCSeparation("0"), true);
        EXPECT_EQ(g.IsNull() ? -1 : g->GetMode(), c.mode);
        // The default is recorded.
        EXPECT_TRUE(p.HasOption("MultiColorGeneration"));
    }
}

namespace
{
// A six-ink device printing like the CMYK printer with two inks that do nothing.
class SixInkModel : public AnalyticCMYKModel
{
public:
    int GetSrcDim() const override { return 6; }
    unsigned long GetSrcType() const override { return '6CLR'; }
    KvVector Transform(const KvVector& v) override
    {
        return AnalyticCMYKModel::Transform(KvVector(4, 'CMYK', v[0], v[1], v[2], v[3]));
    }
};
} // namespace

TEST(QuillBlackGeneration, BlackPointOfTheOptions)
{
    const struct
    {
        const char* inkMax;
        const char* inkTotal;
        bool sixInks;
        std::vector<double> black;
        double tac;
    } cases[] = {
        // Values of 0..100 (the row refuses others); a short list is filled with full ink.
        {"100 0 50 50 Lock", "400", false, {100, 0, 50, 50}, 400},
        {"60 60 60 Lock", "400", false, {60, 60, 60, 100}, 400},
        // A total of 0: the black's sum, at least 200.
        {"50 50 50 20 Lock", "0", false, {50, 50, 50, 20}, 200},
        {"100 100 100 100 Lock", "0", false, {100, 100, 100, 100}, 400},
        // Extra inks beyond the given values are off; "Auto" is four full inks.
        {"100 100 100 100 Lock", "400", true, {100, 100, 100, 100, 0, 0}, 400},
        {"90 90 90 90 40 Lock", "400", true, {90, 90, 90, 90, 40, 0}, 400},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(c.sixInks
                                                  ? static_cast<KvTrafo*>(new SixInkModel())
                                                  : static_cast<KvTrafo*>(new AnalyticCMYKModel()),
                                              true)
                              .Get());
        p.SetOption("InkMax", c.inkMax);
        p.SetOption("InkTotal", c.inkTotal);
        double tac = 0.0;
        const KvVector black = Black(p, tac);
        ASSERT_EQ(black.GetDim(), static_cast<int>(c.black.size())) << c.inkMax;
        for (int i = 0; i < black.GetDim(); ++i)
            EXPECT_NEAR(black[i], c.black[static_cast<size_t>(i)], 1e-6) << c.inkMax << " " << i;
        EXPECT_EQ(tac, c.tac) << c.inkMax;
        EXPECT_EQ(black.GetType(), c.sixInks ? '6CLR' : 'CMYK');
    }
}

} // namespace file_QuillBlackGenerationTest
