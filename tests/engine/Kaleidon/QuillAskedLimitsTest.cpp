// Ink limits a calculation is asked for: kept by the result, or refused by name before the
// work; a default an earlier calculation of another kind stored is no request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Kaleidon/QuillMixProfiler.h"
#include "Kaleidon/QuillProfileManipulations.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/Separation/KvGrayBalanceCurves.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "QuillAnswer.h"
#include "QuillPrinterFixtures.h"
#include "QuillThinnedChart.h"
#include "TestSupport.h"

namespace file_QuillAskedLimitsTest
{
printertest::Chart TwoInkChart();

namespace
{

bool Names(const std::string& why, const char* part)
{
    return why.find(part) != std::string::npos;
}

// A printer profile of the chart at the smallest tables, made once per process in slot.
KvICCProfile* BuiltOnce(std::unique_ptr<QuillProfiler>& slot, const printertest::Chart& chart)
{
    if (!slot)
    {
        slot = std::make_unique<QuillProfiler>();
        printertest::SetData(*slot, chart);
        slot->SetOption("ProfileSize", "-1");
        slot->CalcProfile(nullptr);
    }
    return slot->GetProfile();
}

// Printer profiles of three channels without black: the analytic CMY printer and the
// analytic RGB device.
KvICCProfile* NoBlackProfile(bool rgb)
{
    static std::unique_ptr<QuillProfiler> profiles[2];
    printertest::Chart c = printertest::RGBGrid(5);
    if (!rgb)
    {
        printertest::CMYPrinter printer;
        c.dcs = KvGetColorGrid('CMY ', 5);
        c.pcs = printer.TransformMatrix(c.dcs, nullptr);
        c.pcs.SetType('Lab ');
    }
    return BuiltOnce(profiles[rgb ? 1 : 0], c);
}

// A printer profile of six inks (CMYK, orange, green).
KvICCProfile* SixInkProfile()
{
    static std::unique_ptr<QuillProfiler> p;
    return BuiltOnce(p, printertest::SixInkChart());
}

// A printer profile of two inks (cyan and magenta), no black.
KvICCProfile* TwoInkProfile()
{
    static std::unique_ptr<QuillProfiler> p;
    return BuiltOnce(p, TwoInkChart());
}

// A printer profile of one grey ink, from the black ramp of the CMYK printer.
KvICCProfile* GreyProfile()
{
    static std::unique_ptr<QuillProfiler> p;
    return BuiltOnce(p, printertest::GrayRamp(11));
}
} // namespace

// The ink-limit link stores its default total (400); a later ink split on the same
// calculator, given no total, is not held to it: a split into six channels reaches 600.
// A total the caller gives the split is held all the same: refused by name where the
// split's inks pass it.
TEST(QuillAskedLimits, LeftOverTotalIsNoRequestOfAnInkSplit)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "InkLimitDeviceLink");
    p.SetOption("ProfileSize", "-1");
    ASSERT_EQ(Calculate(p).code, 0u);
    ASSERT_EQ(std::string(p.GetOption("InkTotal", "", false).c_str()), "400");

    p.SetOption("ProfileType", "InkSplitDeviceLink");
    p.SetOption("InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5");
    const Answer leftOver = Calculate(p);
    EXPECT_EQ(leftOver.code, 0u) << leftOver.why;

    p.SetOption("InkTotal", "400");
    const Answer asked = Calculate(p);
    EXPECT_EQ(asked.code, 3u) << asked.why;
    EXPECT_TRUE(Names(asked.why, "an ink split keeps no total of its own")) << asked.why;
}

// "InkLimitChannel" is kept by an ink split, a separation and a linearization link only
// through their linearization of the data: without it the limits are refused by name, not
// answered 0 with every channel at 100. Limits of 100 (the default another link stores) ask for
// nothing.
TEST(QuillAskedLimits, ChannelLimitsWithoutTheirLinearizationAreRefused)
{
    const struct
    {
        const char* name;
        std::function<void(QuillProfiler&)> set;
        const char* limits;
        unsigned long code;
    } cases[] = {
        {"ink split",
         [](QuillProfiler& p) { p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"); },
         "60 60 60 60", 3},
        {"ink split, limits of 100",
         [](QuillProfiler& p) { p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"); },
         "100 100 100 100", 0},
        // The linearization asked for, but no data to read it from.
        {"ink split, linearization without data",
         [](QuillProfiler& p)
         {
             p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3");
             p.SetOption("InkSplitLinearization", "1");
         },
         "60 60 60 60", 3},
        {"separation",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "ColorSeparation");
             p.SetOption("SrcSpace", "RGB");
             printertest::SetData(p, printertest::CMYKGrid(4));
         },
         "70 100 100 100", 3},
        // Curves read from a reference profile limit no ink.
        {"linearization from a reference",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "LinearizationDeviceLink");
             printertest::SetData(p, printertest::CMYKGrid(4));
             p.SetOptionProfile("RefProfile", printertest::PressProfile(0));
         },
         "60 60 60 60", 3},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        c.set(p);
        p.SetOption("InkLimitChannel", c.limits);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, c.code) << c.name << ": " << a.why;
        if (c.code == 3)
        {
            EXPECT_TRUE(Names(a.why, "InkLimitChannel")) << c.name << ": " << a.why;
            EXPECT_TRUE(Names(a.why, "channel limits only through")) << c.name << ": " << a.why;
        }
    }
}

// A channel order that leaves no black in the fourth channel the tables are built in
// builds no black generation, and with it nothing keeps a total or a black limit: both
// are refused by name before the tables are built (they used to be built and then answered
// as a broken promise).
// A black limit needs a black generation; a total is kept by the tables themselves
// (QuillPromiseGaps.AskedInkTotalHoldsWithBlackMoved).
TEST(QuillAskedLimits, PrinterWithoutBlackGenerationRefusesABlackLimitUpFront)
{
    const struct
    {
        const char* option;
        const char* value;
    } cases[] = {{"InkMax", "100 100 100 70"}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        printertest::SetData(p, printertest::CMYKGrid(4));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ChannelOrder", "3 0 1 2");
        p.SetOption(c.option, c.value);
        // On C M Y K data the order that names channel 2 as black contradicts the chart's
        // solids: it is refused for that first, before the black limit it cannot keep.
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << c.option << ": " << a.why;
        EXPECT_TRUE(Names(a.why, "\"ChannelOrder\" 3 0 1 2")) << a.why;
        EXPECT_TRUE(Names(a.why, "the black would print in another ink")) << a.why;
        EXPECT_EQ(p.GetProfile()->GetTag('B2A0', false), nullptr) << c.option;
    }
}

// "InkMax" on a printer of any channel count: kept by the tables, or refused by name
// before them. A printer of fewer than four inks builds no black generation, its darkest
// colour every ink at 100: a gray printer asked for 60 (or "60 Lock") and a CMY one asked
// for 60 60 60 used to answer 0 and map Lab 0 0 0 to 100 % of every ink. Four inks keep
// their black at the limit in every PCS-to-device table (six inks: the same promise,
// QuillPromiseGaps.SixInkBlackKeepsInkMax).
TEST(QuillAskedLimits, PrinterKeepsOrRefusesInkMaxForEveryChannelCount)
{
    // Two inks: cyan and black of the analytic printer.
    printertest::Chart twoInks;
    twoInks.dcs = KvGetColorGrid('2CLR', 6);
    twoInks.pcs = KvMatrix(3, twoInks.dcs.Width(), 'Lab ');
    {
        AnalyticCMYKModel printer;
        for (int j = 0; j < twoInks.dcs.Width(); ++j)
            twoInks.pcs.SetColVector(
                j, printer.Transform(
                       KvVector(4, 'CMYK', twoInks.dcs(0, j), 0.0, 0.0, twoInks.dcs(1, j))));
    }
    printertest::Chart cmy;
    cmy.dcs = KvGetColorGrid('CMY ', 6);
    cmy.pcs = printertest::CMYPrinter().TransformMatrix(cmy.dcs, nullptr);
    cmy.pcs.SetType('Lab ');
    const printertest::Chart gray = printertest::GrayRamp(11);
    const printertest::Chart cmyk = printertest::CMYKGrid(4);

    const struct
    {
        const printertest::Chart* chart;
        const char* inkMax;
        const char* refusal; // null: answered 0
        double most; // the most of each ink (of black with four inks or more) allowed
    } rows[] = {
        {&gray, "60", "\"InkMax\" 60: a printer profile of 1 channel ('GRAY')", 0},
        {&gray, "60 Lock", "\"InkMax\" 60 Lock: a printer profile of 1 channel", 0},
        {&twoInks, "100 60", "of 2 channels ('2CLR') has no black point to limit", 0},
        {&cmy, "60 60 60", "of 3 channels ('CMY ') has no black point to limit", 0},
        {&cmy, "100 100 90 Lock", "(channel 3 (yellow) asked for 90)", 0},
        // Nothing asked of the printer's own inks: the default four-ink text, "Auto", a
        // lock at 100.
        {&gray, "100 100 100 100", nullptr, 100.0},
        {&twoInks, "Auto", nullptr, 100.0},
        {&cmy, "100 100 100 Lock", nullptr, 100.0},
        {&cmyk, "100 100 100 60 Lock", nullptr, 60.0},
    };
    for (const auto& r : rows)
    {
        QuillProfiler p;
        printertest::SetData(p, *r.chart);
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkMax", r.inkMax);
        const Answer a = Calculate(p);
        const std::string row = std::string(KvString().FromSig(r.chart->dcs.GetType()).c_str()) +
                                " \"" + r.inkMax + "\"";
        if (r.refusal != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << row << ": " << a.why;
            EXPECT_TRUE(Names(a.why, r.refusal)) << row << ": " << a.why;
            EXPECT_EQ(p.GetProfile()->GetTag('B2A0', false), nullptr) << row;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << row << ": " << a.why;
        const int n = r.chart->dcs.Height();
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo(sig), true);
            ASSERT_FALSE(table.IsNull()) << row;
            // Each ink's most over the darkest greys and the dark colours beside them within
            // the limit, and the limit reached by one of them.
            double reached = 0.0;
            for (int ink = n >= 4 ? 3 : 0; ink < (n >= 4 ? 4 : n); ++ink)
            {
                double most = 0.0;
                for (double l : {0.0, 5.0, 10.0, 20.0})
                    for (double ab : {-20.0, 0.0, 20.0})
                        most = std::max(most,
                                        table->Transform(KvVector(3, 'Lab ', l, ab, -ab))[ink]);
                EXPECT_LE(most, r.most + 0.01)
                    << row << " " << KvString().FromSig(sig).c_str() << " ink " << ink + 1;
                reached = std::max(reached, most);
            }
            EXPECT_GE(reached, r.most - 0.5) << row << " " << KvString().FromSig(sig).c_str();
        }
    }
}

// A locked black point ("Lock": taken as given, no search) is the darkest colour of the
// tables, every darker colour printing as it. One that the device model shows lighter than
// the darkest solid of cyan, magenta and yellow alone is refused by name before any table:
// 5 % black alone answered 0 and printed the dark half of the scale as a 5 % tint, no ink
// at all failed deep in the table fill on a NaN, and 30 % of each ink broke its own black
// limit as an internal error. A black point at least that dark is kept, with the darkest
// neutral on it and black within the lock in every PCS-to-device table.
TEST(QuillAskedLimits, LockedBlackPointIsABlackOrRefused)
{
    const struct
    {
        const char* inkMax;
        bool refused;
        const char* total = nullptr;
        int press = -1; // the analytic grid, or the press chart
    } rows[] = {
        {"0 0 0 0 Lock", true},         {"0 0 0 5 Lock", true},      {"30 30 30 30 Lock", true},
        {"100 0 0 0 Lock", true},       {"60 60 60 60 Lock", false}, {"80 70 70 90 Lock", false},
        {"100 100 100 20 Lock", false},
        // A total below the locked point's lowers it: black kept, the other inks scaled
        // (80 70 70 to 58.18 50.91 50.91 for 250).
        {"80 70 70 90 Lock", false, "250"},
        // A searched black point at a black limit, the total binding: the tables' black
        // came out 30.012 at a dark node and the call answered 2.
        {"30 30 30 30", false, "100", 0},
        {"100 100 100 30", false, "100", 0},
        {"30 30 30 30 Lock", true, "100", 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::string(r.inkMax) + (r.total ? std::string(", total ") + r.total : ""));
        QuillProfiler p;
        printertest::SetData(p, r.press < 0 ? printertest::CMYKGrid(4) : printertest::Press(r.press));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkMax", r.inkMax);
        if (r.total) p.SetOption("InkTotal", r.total);
        const Answer a = Calculate(p);
        if (r.refused)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            // No ink at all is no black point whatever the model shows: refused with the
            // options, before the model is asked.
            if (std::string(r.inkMax) == "0 0 0 0 Lock")
                EXPECT_TRUE(Names(a.why, "InkMax: \"0 0 0 0 Lock\" is a black point of no ink")) << a.why;
            else
            {
                EXPECT_TRUE(Names(a.why, (std::string("\"InkMax\" ") + r.inkMax + ":").c_str()))
                    << a.why;
                EXPECT_TRUE(Names(a.why, "lighter than the")) << a.why;
            }
            EXPECT_EQ(p.GetProfile()->GetTag('B2A0', false), nullptr);
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        KvVector locked;
        locked.SetString(r.inkMax);
        const double total = r.total ? std::atof(r.total) : 400.0;
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo(sig), true);
            ASSERT_FALSE(table.IsNull());
            for (double l : {0.0, 5.0, 10.0, 20.0, 30.0})
                for (double a : {-128.0, -80.0, -40.0, 0.0, 40.0, 80.0, 127.0})
                    for (double b : {-128.0, -40.0, 0.0, 40.0, 127.0})
                    {
                        const KvVector ink = table->Transform(KvVector(3, 'Lab ', l, a, b));
                        EXPECT_LE(ink[3], locked[3] + 0.01)
                            << KvString().FromSig(sig).c_str() << " at " << l << " " << a << " " << b;
                        EXPECT_LE(ink[0] + ink[1] + ink[2] + ink[3], total + 0.04)
                            << KvString().FromSig(sig).c_str() << " at " << l << " " << a << " " << b;
                    }
        }
        if (std::string(r.inkMax).find("Lock") == std::string::npos) continue;
        // The darkest colour is the locked point, lowered to the total where it exceeds it.
        const double rest = locked[0] + locked[1] + locked[2];
        const double scale = locked.Sum() > total ? (total - locked[3]) / rest : 1.0;
        KvSmartPtr<KvTrafoList> relative(p.GetProfile()->NewLutTrafo('B2A1'), true);
        const KvVector darkest = relative->Transform(KvVector(3, 'Lab ', 0.0, 0.0, 0.0));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(darkest[i], i == 3 ? locked[i] : locked[i] * scale, 0.5) << "ink " << i + 1;
    }
}

// The printer roads that do not build their own tables (a re-toned reference, tables of a
// mixed-ink model over a base) refuse a black point of fewer than four inks as the plain
// road does: they answered 0 with every ink still reaching 100.
TEST(QuillAskedLimits, EveryPrinterRoadRefusesInkMaxOfFewerThanFourInks)
{
    printertest::Chart cmy;
    cmy.dcs = KvGetColorGrid('CMY ', 5);
    cmy.pcs = printertest::CMYPrinter().TransformMatrix(cmy.dcs, nullptr);
    cmy.pcs.SetType('Lab ');
    printertest::TempFile reference("askedlimits-cmyref.icc");
    {
        QuillProfiler p;
        printertest::SetData(p, cmy);
        p.SetOption("ProfileSize", "-1");
        ASSERT_EQ(Calculate(p).code, 0u);
        KvFileSpec file(reference.path.c_str(), kFolderNone);
        p.SaveProfile(file);
    }
    const char* const roads[] = {"LinearizePrinter", "mixed printer"};
    for (const char* road : roads)
        for (const char* inkMax : {"60 60 60", "100 60 100 Lock"})
        {
            SCOPED_TRACE(std::string(road) + " \"" + inkMax + "\"");
            const bool mixed = std::string(road) == "mixed printer";
            std::unique_ptr<QuillProfiler> p(mixed ? new QuillMixProfiler() : new QuillProfiler());
            if (mixed)
            {
                KvFileSpec base(reference.path.c_str(), kFolderNone);
                static_cast<QuillMixProfiler*>(p.get())->SetBaseProfile(base);
                p->SetOption("ProfileType", "Printer");
            }
            else
            {
                p->SetOption("ProfileType", "LinearizePrinter");
                p->SetOption("RefProfile", reference.path.c_str());
            }
            printertest::SetData(*p, cmy);
            p->SetOption("ProfileSize", "-1");
            p->SetOption("InkMax", inkMax);
            const Answer a = Calculate(*p);
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_TRUE(Names(a.why, "a printer profile of 3 channels ('CMY ') has no black point "
                                     "to limit"))
                << a.why;
        }
}

// A device link asked for a black of "InkMax" gives no more black than that, as a printer
// profile or a separation does, and still converts the colours: it separates within the
// limit, C, M and Y making up the darkness black may not give (a K-only source black used
// to come out as the C and Y of the link without a limit with its black cut to 80, printing
// 8.9 lighter; at a limit of 0 near the paper). Judged by the colour printed: the link's
// output through the destination against the source through its own profile, relative
// colorimetric, never much further off than the link without a limit. What it cannot keep
// without losing the colour (greys of black alone, the destination's own tables) is
// refused by name before the work.
TEST(QuillAskedLimits, DeviceLinkSeparatesWithinTheBlackOfInkMax)
{
    const auto link = [](const char* inkMax, const char* more, const char* value,
                         const char* clipMax = nullptr, KvICCProfile* dst = nullptr)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", printertest::PressProfile(0));
        p.SetOptionProfile("DstProfile", dst != nullptr ? dst : printertest::PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("Rendering", "1");
        // (An RGB destination writes no ink, so no total is asked of it.)
        if (dst == nullptr || dst->GetDCS() != 'RGB ') p.SetOption("InkTotal", "300");
        if (inkMax != nullptr) p.SetOption("InkMax", inkMax);
        if (more != nullptr) p.SetOption(more, value);
        if (clipMax != nullptr) p.SetOption("ClipMaxOutValues", clipMax);
        const Answer a = Calculate(p);
        return std::make_pair(
            a, a.code == 0 ? KvSmartPtr<KvICCProfile>(new KvICCProfile(*p.GetProfile()), true)
                           : KvSmartPtr<KvICCProfile>());
    };
    KvSmartPtr<KvTrafoList> source(printertest::PressProfile(0)->NewLutTrafo('A2B1'), true);
    KvSmartPtr<KvTrafoList> printed(printertest::PressProfile(1)->NewLutTrafo('A2B1'), true);
    ASSERT_FALSE(source.IsNull());
    ASSERT_FALSE(printed.IsNull());
    // K-only greys, and dark colours of all four inks.
    std::vector<KvVector> colours;
    for (double k : {25.0, 50.0, 60.0, 70.0, 80.0, 90.0, 100.0})
    {
        KvVector c(4, 'CMYK');
        c[3] = k;
        colours.push_back(c);
    }
    for (double cmy : {20.0, 40.0, 70.0})
        for (double k : {40.0, 60.0, 80.0, 100.0})
        {
            KvVector c(4, 'CMYK');
            c[0] = cmy;
            c[1] = 0.8 * cmy;
            c[2] = 0.8 * cmy;
            c[3] = k;
            colours.push_back(c);
        }
    const auto lab = [](KvTrafo& t, const KvVector& c)
    {
        KvVector in(c);
        in.SetType(t.GetSrcType());
        return KvColorConversion('Lab ', t.Transform(in));
    };
    const auto errors = [&](KvICCProfile& profile)
    {
        KvSmartPtr<KvTrafoList> table(profile.NewLutTrafo('A2B0'), true);
        std::vector<double> e;
        for (const KvVector& c : colours)
        {
            KvVector in(c);
            in.SetType(table->GetSrcType());
            e.push_back(lab(*source, c).Distance(lab(*printed, table->Transform(in))));
        }
        return e;
    };
    auto [plainAnswer, plain] = link(nullptr, nullptr, nullptr);
    ASSERT_EQ(plainAnswer.code, 0u) << plainAnswer.why;
    const std::vector<double> without = errors(*plain);
    for (double limit : {80.0, 50.0, 0.0})
    {
        const std::string inkMax = "100 100 100 " + std::to_string(static_cast<int>(limit));
        auto [a, limited] = link(inkMax.c_str(), nullptr, nullptr);
        ASSERT_EQ(a.code, 0u) << inkMax << ": " << a.why;
        double most = 0;
        QuillVisitTableNodes(*limited, 'A2B0',
                             [&](const KvVector&, const KvVector& out)
                             { most = std::max(most, out[3]); });
        EXPECT_LE(most, limit + 0.01) << inkMax;
        // The darkest the destination prints within the limit and the total.
        double darkest = 100;
        for (int i = 0; i < 6 * 6 * 6; ++i)
        {
            KvVector d(4, 'CMYK');
            d[0] = 20.0 * (i % 6);
            d[1] = 20.0 * (i / 6 % 6);
            d[2] = 20.0 * (i / 36);
            d[3] = limit;
            if (d.Sum() <= 300.0) darkest = std::min(darkest, lab(*printed, d)[0]);
        }
        const std::vector<double> with = errors(*limited);
        for (size_t i = 0; i < colours.size(); ++i)
        {
            const double aim = lab(*source, colours[i])[0];
            if (aim >= darkest + 10.0)
                EXPECT_LE(with[i], without[i] + 1.0)
                    << inkMax << ": " << colours[i].GetString().c_str() << " (L* " << aim << ") is "
                    << with[i] << " off the source, " << without[i] << " without the limit";
        }
    }
    // A clip of the link's black channel holds black as "InkMax" does (the greys of black
    // alone were squeezed into 0 .. 80, the source's K 100 printing L* 43.0 for 31.1).
    const struct
    {
        const char* inkMax;
        const char* clipMax;
        const char* key;
        const char* value;
        const char* names;
        KvICCProfile* dst = nullptr; // null: the second press
    } refused[] = {
        {"100 100 100 80", nullptr, "DLExceptions", "44",
         "\"InkMax\" 100 100 100 80 with \"DLExceptions\" 44: greys kept"},
        {"100 100 100 80", nullptr, "DLExceptions", "4",
         "\"DLExceptions\" 4: greys kept as black alone"},
        {"100 100 100 80", nullptr, "DLType", "0",
         "\"InkMax\" 100 100 100 80 with \"DLType\" 0: the link takes"},
        {nullptr, "1 1 1 0.8", "DLExceptions", "4",
         "\"ClipMaxOutValues\" 1 1 1 0.8 with \"DLExceptions\" 4: greys kept as black alone "
         "can be no darker than a black of 80"},
        // The pure black is black alone too: held to 80 it printed L* 35 against 32.7 for
        // darker colours.
        {"100 100 100 80", nullptr, "DLExceptions", "1",
         "\"InkMax\" 100 100 100 80 with \"DLExceptions\" 1: the pure black is the black ink "
         "alone, which \"InkMax\" holds to 80.00"},
        {nullptr, "1 1 1 0.8", "DLExceptions", "1",
         "\"ClipMaxOutValues\" 1 1 1 0.8 with \"DLExceptions\" 1: the pure black is the "
         "black ink alone, which \"ClipMaxOutValues\" holds to 80.00"},
        // Duplex and Triplex bring greys of black alone with them, as does the optimize word.
        {"100 100 100 80", nullptr, "DLExceptions", "256",
         "\"InkMax\" 100 100 100 80 with \"DLExceptions\" 256: greys kept as black alone"},
        {"100 100 100 80", nullptr, "DLExceptions", "512",
         "\"InkMax\" 100 100 100 80 with \"DLExceptions\" 512: greys kept as black alone"},
        {"100 100 100 80", nullptr, "DLOptimizeExceptions", "4",
         "\"InkMax\" 100 100 100 80 with \"DLOptimizeExceptions\" 4: greys kept"},
        // Full black as black, black overprint and a colour of the list of black alone keep
        // the black ink alone as well: held to 90 the source's darkest colours printed
        // L* 35.2 against 32.1 for lighter ones.
        {"100 100 100 90", nullptr, "DLExceptions", "262144",
         "\"InkMax\" 100 100 100 90 with \"DLExceptions\" 262144: black kept as the black ink "
         "alone is held to 90.00"},
        {"100 100 100 90", nullptr, "DLExceptions", "2",
         "\"InkMax\" 100 100 100 90 with \"DLExceptions\" 2: black kept as the black ink alone"},
        {"100 100 100 90", nullptr, "DLExceptionList", "Spot CMYK 0 0 0 100",
         "\"InkMax\" 100 100 100 90 with \"DLExceptionList\": a colour of black 100 alone"},
        {nullptr, "1 1 1 0.9", "DLExceptionList", "Spot CMYK 0 0 0 95\nSpot CMYK 10 0 0 100",
         "\"ClipMaxOutValues\" 1 1 1 0.9 with \"DLExceptionList\": a colour of black 95 alone"},
        // The 100 % black kept: K 100 alone came out as K 90 alone with 0.
        {"100 100 100 90", nullptr, "DLExceptions", "131072",
         "\"InkMax\" 100 100 100 90 with \"DLExceptions\" 131072: a source black of 100 is kept "
         "at black 100"},
        {nullptr, "1 1 1 0.9", "DLOptimizeExceptions", "131072",
         "\"ClipMaxOutValues\" 1 1 1 0.9 with \"DLOptimizeExceptions\" 131072: a source black"},
        // A box of the list keeps the black alone within it as a listed colour does (its
        // K 100 came out as K 90 alone with 0, where the same colour listed alone is refused).
        {"100 100 100 90", nullptr, "DLExceptionList", "Range CMYK 0 0 0 0 CMYK 0 0 0 100",
         "\"InkMax\" 100 100 100 90 with \"DLExceptionList\": a colour of black 100 alone"},
        {"100 100 100 90", nullptr, "DLExceptionList", "Range CMYK 0 0 0 95 CMYK 100 100 100 100",
         "\"InkMax\" 100 100 100 90 with \"DLExceptionList\": a colour of black 100 alone"},
        // A destination without black has none to keep the greys as: answered 0 with greys
        // of C, M and Y (K 50 alone as C 54 M 54 Y 54).
        {nullptr, nullptr, "DLExceptions", "4",
         "\"DLExceptions\" 0x4 (K-only greys) with the 'CMY' destination (\"DstProfile\"): "
         "greys kept as black alone need a black ink, and a destination of 3 channels has none",
         NoBlackProfile(false)},
        {nullptr, nullptr, "DLOptimizeExceptions", "8",
         "\"DLOptimizeExceptions\" 0x8 (K-only greys) with the 'CMY' destination",
         NoBlackProfile(false)},
        {nullptr, nullptr, "DLExceptions", "133",
         "\"DLExceptions\" 0x4 (K-only greys) with the 'RGB' destination", NoBlackProfile(true)},
        {nullptr, nullptr, "DLExceptions", "4",
         "\"DLExceptions\" 0x4 (K-only greys) with the '2CLR' destination (\"DstProfile\"): "
         "greys kept as black alone need a black ink, and a destination of 2 channels has none",
         TwoInkProfile()},
    };
    for (const auto& r : refused)
    {
        auto [a, none] = link(r.inkMax, r.key, r.value, r.clipMax, r.dst);
        EXPECT_EQ(a.code, 3u) << r.key << " " << r.value << ": " << a.why;
        EXPECT_TRUE(Names(a.why, r.names)) << a.why;
    }
    // Without the greys asked for (no exception is the default) those destinations build.
    for (bool rgb : {false, true})
        EXPECT_EQ(link(nullptr, nullptr, nullptr, nullptr, NoBlackProfile(rgb)).first.code, 0u)
            << (rgb ? "RGB" : "CMY");
    // The optimised link corrects a link into such a destination: asked for the greys by
    // either option it is refused the same way, before any progress.
    auto [toCmy, cmyLink] = link(nullptr, nullptr, nullptr, nullptr, NoBlackProfile(false));
    ASSERT_EQ(toCmy.code, 0u) << toCmy.why;
    for (const char* key : {"DLExceptions", "DLOptimizeExceptions"})
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "OptimizeDeviceLink");
        p.SetOptionProfile("SrcProfile", printertest::PressProfile(0));
        p.SetOptionProfile("DstProfile", NoBlackProfile(false));
        p.SetOptionProfile("Src2DstProfile", cmyLink.Get());
        p.SetOption("ProfileSize", "-1");
        printertest::SetData(p, printertest::Thinned(printertest::Press(0), 4));
        p.SetOption(key, "12");
        CancelAtOnce cancel;
        Answer a = Calculate(p, &cancel);
        EXPECT_EQ(a.code, 3u) << key << ": " << a.why;
        EXPECT_TRUE(Names(
            a.why,
            (std::string("\"") + key + "\" 0xc (K-only greys) with the 'CMY' destination").c_str()))
            << a.why;
    }
    // A box without black alone, or with none above the held black, is kept as asked.
    for (const char* list : {"Range CMYK 20 0 0 0 CMYK 100 0 0 0", "Range CMYK 0 0 0 0 CMYK 0 0 0 85"})
    {
        auto [a, kept] = link("100 100 100 90", "DLExceptionList", list);
        ASSERT_EQ(a.code, 0u) << list << ": " << a.why;
        KvSmartPtr<KvTrafoList> table(kept->NewLutTrafo('A2B0'), true);
        const KvVector k = table->Transform(KvVector(4, 'CMYK', 0.0, 0.0, 0.0, 85.0));
        EXPECT_LE(k[3], 90.01) << list << ": " << k.GetString().c_str();
    }
}

// The full black kept puts every ink of the destination at full (400 in all): with a
// total below it the link could keep neither and was answered as an engine fault (2).
// Refused naming both options before any work; a total of 400 keeps both.
// A device link's least output lifts the destination inks a node prints, whatever its source
// is: the source's channels are another space's (a grey's one ink is no cyan) or no inks at
// all (RGB). A grey source asked for K-only greys keeps every grey on black alone, the floor
// on the black: before, every grey carried the floor in cyan (50 % -> 3 0 0 57), and an RGB
// source got no floor at its nodes, the least-output promise broken (answer 2).
TEST(QuillAskedLimits, LinkLeastOutputLiftsTheInkedOutputsOfEverySource)
{
    const struct
    {
        const char* what;
        KvICCProfile* (*source)();
        const char* exceptions; // null: none
        const char* mode;
        KvICCProfile* (*dst)() = [] { return printertest::PressProfile(1); };
    } rows[] = {
        {"grey, K-only greys, 0x10", GreyProfile, "4", "16"},
        {"grey, K-only greys, 0x100", GreyProfile, "4", "256"},
        {"RGB, 0x10", [] { return NoBlackProfile(true); }, nullptr, "16"},
        {"RGB, K-only greys, 0x100", [] { return NoBlackProfile(true); }, "4", "256"},
        {"grey to six inks, K-only greys, 0x10", GreyProfile, "4", "16", SixInkProfile},
        {"RGB to six inks, 0x100", [] { return NoBlackProfile(true); }, nullptr, "256",
         SixInkProfile},
        // The link's blend toward the plain colour of six inks left traces (0.05 %) of the
        // other inks on its greys, which the floor lifted to 3 %: answered 2.
        {"RGB to six inks, K-only greys, 0x100", [] { return NoBlackProfile(true); }, "4", "256",
         SixInkProfile},
        {"RGB to six inks, K-only greys, 0x10", [] { return NoBlackProfile(true); }, "4", "16",
         SixInkProfile},
    };
    const double floor = 3.0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", row.source());
        p.SetOptionProfile("DstProfile", row.dst());
        p.SetOption("ProfileSize", "-1");
        if (row.exceptions != nullptr) p.SetOption("DLExceptions", row.exceptions);
        p.SetOption("ClipMinOutValues", "0.03");
        p.SetOption("ClipOutValuesMode", row.mode);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 0u) << a.why;
        if (a.code != 0) continue;
        const KvICCProfile& link = *p.GetProfile();
        const unsigned long from = link.GetDCS();
        int inked = 0;
        QuillVisitTableNodes(link, 'A2B0',
                             [&](const KvVector& in, const KvVector& out)
                             {
                                 for (int c = 0; c < out.GetDim(); ++c)
                                 {
                                     EXPECT_TRUE(out[c] <= 0.01 || out[c] >= floor - 0.01)
                                         << in.GetString().c_str() << " gives "
                                         << out.GetString().c_str();
                                     if (out[c] > 0.01) ++inked;
                                 }
                                 // A grey of the source (a grey's ink, an RGB node of
                                 // three equal channels below the paper) is black alone.
                                 const bool greyNode =
                                     from == 'GRAY'
                                         ? in[0] > 0.0
                                         : in[0] == in[1] && in[1] == in[2] && in[0] < 255.0;
                                 if (greyNode && row.exceptions != nullptr)
                                 {
                                     EXPECT_GE(out[3], floor - 0.01) << in.GetString().c_str();
                                     for (int c = 0; c < out.GetDim(); ++c)
                                         if (c != 3)
                                             EXPECT_LE(out[c], 0.01)
                                                 << in.GetString().c_str() << " gives "
                                                 << out.GetString().c_str();
                                 }
                             });
        EXPECT_GT(inked, 0);
    }
}

// Greys of an RGB source (every node with r = g = b) asked for as black alone come out on the
// destination's black ink alone: the links built with either bit from either key keep it,
// and the check of the link finds a link built without them, whose greys are mixes.
TEST(QuillAskedLimits, RgbGreysKeptAsBlackAlone)
{
    const auto link = [](KvICCProfile* dst, const char* key, const char* word)
    {
        auto p = std::make_unique<QuillProfiler>();
        p->SetOption("ProfileType", "DeviceLink");
        p->SetOptionProfile("SrcProfile", NoBlackProfile(true));
        p->SetOptionProfile("DstProfile", dst);
        p->SetOption("ProfileSize", "-1");
        p->SetOption(key, word);
        const Answer a = Calculate(*p);
        EXPECT_EQ(a.code, 0u) << key << " " << word << ": " << a.why;
        return p;
    };
    const struct
    {
        const char* what;
        const char* key;
        const char* word;
        KvICCProfile* (*dst)() = [] { return printertest::PressProfile(1); };
    } rows[] = {
        {"to CMYK, plain", "DLExceptions", "0"},
        {"to CMYK, DLExceptions 4", "DLExceptions", "4"},
        {"to CMYK, DLExceptions 8", "DLExceptions", "8"},
        {"to CMYK, DLOptimizeExceptions 4", "DLOptimizeExceptions", "4"},
        {"to six inks, plain", "DLExceptions", "0", SixInkProfile},
        {"to six inks, DLExceptions 4", "DLExceptions", "4", SixInkProfile},
        {"to six inks, DLExceptions 8", "DLExceptions", "8", SixInkProfile},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto p = link(row.dst(), row.key, row.word);
        if (p->GetProfile() == nullptr) continue;
        const QuillInkChannels inks = QuillInkChannelsOf(*row.dst());
        ASSERT_TRUE(inks.established);
        const auto check = [&]
        {
            QuillCheckLinkPromise(*p->GetProfile(), false, true, -1.0, false, QuillLinkCoverage(),
                                  QuillInkChannels(), inks);
        };
        if (std::string(row.word) != "0")
        {
            EXPECT_NO_THROW(check());
            continue;
        }
        try
        {
            check();
            ADD_FAILURE() << "a link of mixed greys passed";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            EXPECT_TRUE(Names(e.what(), "the device link keeps K-only greys")) << e.what();
        }
    }
}

TEST(QuillAskedLimits, FullBlackKeptWithALowerTotalIsRefused)
{
    const struct
    {
        const char* key;
        const char* word;
        const char* total;
        const char* type;
        unsigned long code;
    } cases[] = {
        {"DLExceptions", "1024", "300", nullptr, 3},
        {"DLExceptions", "1056", "240", nullptr, 3},
        {"DLExceptions", "263208", "260", "4", 3},
        {"DLOptimizeExceptions", "1024", "300", nullptr, 3},
        {"DLExceptions", "1024", "400", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + c.word + ", InkTotal " + c.total);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", printertest::PressProfile(0));
        p.SetOptionProfile("DstProfile", printertest::PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption(c.key, c.word);
        p.SetOption("InkTotal", c.total);
        if (c.type != nullptr) p.SetOption("DLType", c.type);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, c.code) << a.why;
        if (c.code == 3)
            EXPECT_TRUE(
                Names(a.why, (std::string("\"") + c.key + "\" " + c.word + " with \"InkTotal\" " +
                              c.total + ": the full black is kept as every ink at full, 400 in all")
                                 .c_str()))
                << a.why;
    }
}

// The black alone an exception list keeps: its "Spot" colours of black alone and its
// "Range" boxes that hold black alone (the other inks may each be 0 within the box), the
// most black of them; -1 where none does.
TEST(QuillAskedLimits, ListedBlackAloneReadsSpotsAndBoxes)
{
    const struct
    {
        const char* list;
        double most;
    } cases[] = {
        {"", -1.0},
        {"Spot CMYK 0 0 0 100", 100.0},
        {"Spot CMYK 10 0 0 100", -1.0},
        {"Range CMYK 0 0 0 0 CMYK 0 0 0 100", 100.0},
        {"range cmyk 0 0 0 100 cmyk 0 0 0 40", 100.0},
        {"Range CMYK 0 0 0 90 CMYK 100 100 100 100 IgnoreTAC", 100.0},
        {"Range CMYK 20 0 0 0 CMYK 100 0 0 100", -1.0},
        {"Range CMYK 0 0 0 0 CMYK 100 0 0 0", -1.0},
        {"Range CMYK 0 0 0 0 CMYK 0 0 0", -1.0},
        {"Range CMYK 0 0 0 0 6CLR 0 0 0 100", -1.0},
        {"Spot CMYK 0 0 0 70\nRange CMYK 0 0 0 0 CMYK 0 0 0 80\nGridSize 5", 80.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvListedBlackAlone(c.list), c.most) << c.list;
}

// The other device links hold black to "InkMax" as the device link does (a merged link of
// either method, a corrected link), at every colour of a walk, black alone included; a direct
// link, which joins the caller's pairs as they are, refuses it by name before any work.
TEST(QuillAskedLimits, LinkKindsKeepOrRefuseTheBlackOfInkMax)
{
    const auto common = [](QuillProfiler& p)
    {
        p.SetOptionProfile("SrcProfile", printertest::PressProfile(0));
        p.SetOptionProfile("DstProfile", printertest::PressProfile(1));
        p.SetOption("ProfileSize", "-1");
    };
    // The link to correct keeps K-only greys: its black reaches 100.
    QuillProfiler corrected;
    corrected.SetOption("ProfileType", "DeviceLink");
    corrected.SetOption("DLExceptions", "44");
    common(corrected);
    ASSERT_EQ(Calculate(corrected).code, 0u);
    const struct
    {
        const char* type;
        std::function<void(QuillProfiler&)> set;
    } roads[] = {
        {"MergeDeviceLink", [](QuillProfiler& p) { p.SetOption("MergeMethod", "0"); }},
        {"MergeDeviceLink", [](QuillProfiler& p) { p.SetOption("MergeMethod", "1"); }},
        {"OptimizeDeviceLink",
         [&](QuillProfiler& p)
         {
             p.SetOptionProfile("Src2DstProfile", corrected.GetProfile());
             p.SetOption("DLExceptions", "44");
         }},
        {"DirectLink", nullptr},
    };
    for (const auto& road : roads)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", road.type);
        printertest::SetData(p, printertest::Thinned(printertest::Press(0), 4));
        common(p);
        if (road.set) road.set(p);
        p.SetOption("InkMax", "100 100 100 80");
        const Answer a = Calculate(p);
        if (road.set == nullptr)
        {
            EXPECT_EQ(a.code, 3u) << road.type << ": " << a.why;
            EXPECT_TRUE(Names(a.why, "\"InkMax\" 100 100 100 80: a \"DirectLink\"")) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << road.type << ": " << a.why;
        KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo('A2B0'), true);
        ASSERT_FALSE(table.IsNull());
        double most = 0;
        KvVector in(4, table->GetSrcType());
        for (int i = 0; i < 5 * 5 * 5 * 9; ++i)
        {
            in[0] = 25.0 * (i % 5);
            in[1] = 25.0 * (i / 5 % 5);
            in[2] = 25.0 * (i / 25 % 5);
            in[3] = 12.5 * (i / 125);
            most = std::max(most, table->Transform(in)[3]);
        }
        EXPECT_LE(most, 80.5) << road.type;
    }
}

// A least output with a total below the most ink, on every kind of device link: the light
// tones keep the least output wherever the same link without a total keeps it (between the
// nodes too), and the total holds off the nodes. FOGRA28 -> FOGRA30 with 300 and 0.1
// printed C 1 % as C 1.01 Y 1.01 (the floor kept at the nodes only, the curves straight).
TEST(QuillAskedLimits, LinkKindsKeepTheLeastOutputWithATotal)
{
    const auto common = [](QuillProfiler& p)
    {
        p.SetOptionProfile("SrcProfile", printertest::PressProfile(0));
        p.SetOptionProfile("DstProfile", printertest::PressProfile(1));
        p.SetOption("ProfileSize", "-1");
    };
    QuillProfiler corrected;
    corrected.SetOption("ProfileType", "DeviceLink");
    common(corrected);
    ASSERT_EQ(Calculate(corrected).code, 0u);
    const struct
    {
        const char* type;
        const char* mode;
        const char* total;
        std::function<void(QuillProfiler&)> set;
    } rows[] = {
        {"DeviceLink", "16", "300", nullptr},
        {"DeviceLink", "256", "260", nullptr},
        {"MergeDeviceLink", "16", "300", [](QuillProfiler& p) { p.SetOption("MergeMethod", "0"); }},
        {"OptimizeDeviceLink", "256", "300",
         [&](QuillProfiler& p) { p.SetOptionProfile("Src2DstProfile", corrected.GetProfile()); }},
    };
    // Light tones within the first cells, and a walk off the nodes over the whole cube.
    std::vector<KvVector> light, walk;
    KvVector in(4, 'CMYK');
    for (double c : {0.0, 1.0, 3.0, 7.0})
        for (double k : {0.0, 1.0, 5.0})
        {
            in[0] = c, in[1] = c > 0.0 ? 0.0 : 2.0, in[2] = 0.0, in[3] = k;
            light.push_back(in);
        }
    for (int i = 0; i < 6 * 6 * 6 * 6; ++i)
    {
        in[0] = 3.1 + 19.0 * (i % 6);
        in[1] = 1.7 + 19.0 * (i / 6 % 6);
        in[2] = 5.3 + 19.0 * (i / 36 % 6);
        in[3] = 0.9 + 19.0 * (i / 216);
        walk.push_back(in);
    }
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.type) + " mode " + row.mode + ", InkTotal " + row.total);
        std::vector<KvSmartPtr<KvTrafoList>> tables;
        for (const char* total : {"400", row.total})
        {
            QuillProfiler p;
            p.SetOption("ProfileType", row.type);
            if (std::string(row.type) != "DeviceLink")
                printertest::SetData(p, printertest::Thinned(printertest::Press(0), 4));
            common(p);
            if (row.set) row.set(p);
            p.SetOption("InkTotal", total);
            p.SetOption("ClipMinOutValues", "0.1");
            p.SetOption("ClipOutValuesMode", row.mode);
            const Answer a = Calculate(p);
            ASSERT_EQ(a.code, 0u) << total << ": " << a.why;
            tables.emplace_back(p.GetProfile()->NewLutTrafo('A2B0'), true);
            ASSERT_FALSE(tables.back().IsNull());
        }
        for (const KvVector& c : light)
        {
            const KvVector free = tables[0]->Transform(c), held = tables[1]->Transform(c);
            for (int k = 0; k < held.GetDim(); ++k)
                if (free[k] >= 9.99)
                    EXPECT_GE(held[k], 9.99)
                        << c.GetString().c_str() << " -> " << held.GetString().c_str()
                        << ", without a total " << free.GetString().c_str();
        }
        for (const KvVector& c : walk)
        {
            const KvVector out = tables[1]->Transform(c);
            EXPECT_LE(out.Sum(), std::atof(row.total) + 0.04)
                << c.GetString().c_str() << " -> " << out.GetString().c_str();
        }
    }
}

// A merged link keeps only the exception colours of a link of a profile onto itself: pure
// primaries and K-only greys asked for ("DLExceptions" 36) were answered 0 with cyan 100
// giving C 92.5 Y 6.8 and K 100 giving C 19.2 Y 27.1 K 90. Exceptions asked for are refused
// by name before the work, on both methods; 0 asks for none.
TEST(QuillAskedLimits, MergedLinkRefusesExceptionsItDoesNotKeep)
{
    const struct
    {
        const char* method;
        const char* key;
        const char* value;
    } rows[] = {
        {"0", "DLExceptions", "36"},
        {"1", "DLExceptions", "36"},
        {"0", "DLExceptionList", "Spot CMYK 0 0 0 100"},
        {"0", "DLOptimizeExceptions", "1"},
    };
    for (const auto& row : rows)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "MergeDeviceLink");
        printertest::SetData(p, printertest::Press(1));
        p.SetOptionProfile("SrcProfile", printertest::PressProfile(0));
        p.SetOptionProfile("DstProfile", printertest::PressProfile(1));
        p.SetOptionProfile("RefProfile", printertest::PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("MergeMethod", row.method);
        p.SetOption("InkTotal", "250");
        p.SetOption(row.key, row.value);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << row.method << " " << row.key << ": " << a.why;
        EXPECT_TRUE(Names(a.why, (std::string("\"") + row.key + "\" " + row.value +
                                  ": a \"MergeDeviceLink\" keeps no exception colours")
                                     .c_str()))
            << a.why;
    }
}

// A grey-balance linearization with the neutral print density holds the aim lightness of
// its greys where its one curve shape for cyan, magenta and yellow can. That shape is the
// mean of the inks the searches found for each grey, which meet the aim; the mean of inks
// of unequal strength prints darker or lighter: on FOGRA30 the TR015 grey at 30 prints L*
// 73.32 where its aim is 72.77, on FOGRA28 the greys miss by up to 0.6 as well. An aim the
// method cannot meet is refused with 3 naming the options, the aim, the grey and both
// lightnesses (it answered 2, a broken promise, as if the engine had failed).
TEST(QuillAskedLimits, NeutralPrintDensityLinkMeetsItsAimOrSaysSo)
{
    const struct
    {
        int press;
        const char* type;
        const char* named;
    } rows[] = {
        {0, "G7-GrayBalance+NPDC", "\"LinearizationType\" G7-GrayBalance+NPDC: the G7 neutral "
                                   "print density aim cannot be met by one curve shape for "
                                   "cyan, magenta and yellow: the grey at "},
        {0, "TR015-GrayBalance+NPDC", "\"LinearizationType\" TR015-GrayBalance+NPDC: the TR015 "
                                      "neutral print density aim cannot be met by one curve "
                                      "shape for cyan, magenta and yellow: the grey at "},
        {1, "TR015-GrayBalance+NPDC", "the TR015 neutral print density aim cannot be met by one "
                                      "curve shape for cyan, magenta and yellow: the grey at 30 "
                                      "prints L* 73.32, its aim 72.77 (0.54 off, 0.5 allowed)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.press == 0 ? "FOGRA28 " : "FOGRA30 ") + row.type);
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(row.press));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_TRUE(Names(a.why, row.named)) << a.why;
    }
}
// The full G7 and TR015 linearizations hold their greys' aim colour and their blacks' aim
// lightness, the grey balances their greys' aim a* and b*, within the 0.5 of the correction
// session: on the first press they do (greys within 0.41 Delta E, blacks 0.18 L*, balances
// 0.36 in a* and b*). With magenta limited to 50 % the dark greys need more magenta than the
// limit (the grey at 62.5 of the grey balance misses its a* and b* by 2.16, the full G7 grey
// at 75 by 2.92 Delta E): the limits asked for put the aim out of reach, and the call
// refuses them by name with the aim and the grey (3), rather than answering 0 or failing as
// if the engine had (2). With cyan capped at 90 as well the grey balance of the capped cyan
// still needs more magenta than 40.
TEST(QuillAskedLimits, GreyBalanceLinksMeetTheirAimsOrSaySo)
{
    const struct
    {
        const char* type;
        const char* limits;
        const char* aim; // null: met
    } rows[] = {
        {"G7", nullptr, nullptr},
        {"TR015-GrayBalance", nullptr, nullptr},
        {"G7", "100 50 100 100", "the G7 aim cannot be met within these limits: the grey at 75 "
                                 "prints"},
        {"TR015", "100 50 100 100", "the TR015 aim cannot be met within these limits: the grey "
                                    "at 70 prints"},
        {"G7-GrayBalance", "100 50 100 100", "the G7 grey balance aim cannot be met within these "
                                             "limits: the grey at 62.5 prints"},
        {"TR015-GrayBalance", "100 50 100 100", "the TR015 grey balance aim cannot be met within "
                                                "these limits: the grey at 62.5"},
        {"G7-GrayBalance", "90 40 100 100", "the G7 grey balance aim cannot be met within these "
                                            "limits: the grey at 60 prints"},
    };
    for (const auto& row : rows)
    {
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        if (row.limits != nullptr) p.SetOption("InkLimitChannel", row.limits);
        const Answer a = Calculate(p);
        if (row.aim == nullptr)
        {
            EXPECT_EQ(a.code, 0u) << row.type << ": " << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << row.type << ": " << a.why;
        EXPECT_TRUE(Names(a.why, (std::string("\"LinearizationType\" ") + row.type +
                                  " with \"InkLimitChannel\" " + row.limits + ": ")
                                     .c_str()))
            << a.why;
        EXPECT_TRUE(Names(a.why, row.aim)) << a.why;
    }
}

// The curves are a smooth fit through the searched greys and blacks, which misses the aim
// between and at them by up to about the tolerance: on the second press TR015 with every
// channel limited to 98 printed the grey at 40 0.52 Delta E off and was refused "within
// these limits" though the grey takes 40 % of each ink; a black limited to 90 (the black at
// 10) and cyan, magenta and yellow at 95 (the grey at 15) the same. The first press with its
// black on another channel under "ChannelOrder" Auto answered 2 (the grey at 10, 0.52 off).
// The curves are corrected where they miss, held at the limits: each link prints every
// grey within 0.5 Delta E and every black within 0.5 L* of its aim, as the press in ink
// order prints them, and keeps its limits at the full tone. A grey balance keeps cyan at
// the tone and searches magenta and yellow: with cyan limited to 70 (or 85) they stayed
// balanced for the full cyan, the grey at 75 printed red-yellow 2.49 off its a* and b*, and
// the limits were refused though less magenta and yellow balance the capped cyan. They are
// balanced against the cyan the link prints.
TEST(QuillAskedLimits, GreyBalanceLinksMeetTheirAimsWithinReachableLimits)
{
    const struct
    {
        int press;
        const char* type;
        const char* limits; // null: none
        int order[4];       // the channel of cyan, magenta, yellow and black
        const char* smoothing = nullptr;
    } rows[] = {
        // Smoothed curves are refitted at the aim tones (they answered 2 "after" the
        // smoothing: the G7 grey at 62.5 0.51 off with 80 on the first press).
        {0, "G7", nullptr, {0, 1, 2, 3}, "100"},
        {0, "G7", nullptr, {1, 2, 3, 0}, "80"},
        {1, "TR015", nullptr, {0, 1, 2, 3}, "100"},
        {1, "TR015-GrayBalance", "85 100 100 100", {0, 1, 2, 3}, "60"},
        {1, "TR015", "98 98 98 98", {0, 1, 2, 3}},
        {1, "G7", "100 100 100 90", {0, 1, 2, 3}},
        {1, "G7", "95 95 95 100", {0, 1, 2, 3}},
        {0, "G7", nullptr, {1, 2, 3, 0}},
        {0, "G7", nullptr, {0, 1, 3, 2}},
        {0, "G7", nullptr, {0, 1, 2, 3}},
        {1, "TR015", nullptr, {0, 1, 2, 3}},
        {1, "G7-GrayBalance", "70 100 100 100", {0, 1, 2, 3}},
        {1, "TR015-GrayBalance", "70 100 100 100", {0, 1, 2, 3}},
        {1, "G7-GrayBalance", "85 100 100 100", {0, 1, 2, 3}},
        {1, "TR015-GrayBalance", "85 100 100 100", {0, 1, 2, 3}},
    };
    for (const auto& row : rows)
    {
        const std::string draw =
            KvString::printf("press %d %s limits %s order %d %d %d %d smoothing %s", row.press,
                             row.type, row.limits ? row.limits : "none", row.order[0], row.order[1],
                             row.order[2], row.order[3], row.smoothing ? row.smoothing : "none")
                .c_str();
        SCOPED_TRACE(draw);
        const printertest::Chart& chart = printertest::Press(row.press);
        const bool reordered = row.order[0] != 0 || row.order[2] != 2;
        QuillProfiler p;
        printertest::SetData(p, reordered ? printertest::LaidOut(chart, row.order) : chart);
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        if (reordered) p.SetOption("ChannelOrder", "Auto");
        if (row.limits != nullptr) p.SetOption("InkLimitChannel", row.limits);
        if (row.smoothing != nullptr) p.SetOption("LinearizationSmoothing", row.smoothing);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;

        // The press in ink order, and the aims of its greys and blacks.
        KvMatrix lab = chart.pcs;
        if (lab.GetType() != 'Lab ') lab = KvCIETrafo(lab.GetType(), 'Lab ').TransformMatrix(lab, nullptr);
        KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(chart.dcs, lab, 0, 0, nullptr), true);
        KvCalcGrayBalanceCurves aims(model.Get(), false);
        KvVector limits(4, 'CMYK', 100.0, 100.0, 100.0, 100.0);
        if (row.limits != nullptr) limits.SetString(row.limits);
        limits.SetType('CMYK');
        aims.SetLimits(0.0, limits);
        const std::string type = row.type;
        aims.Init(type.rfind("G7", 0) == 0 ? 0 : 1);
        // A grey balance holds the greys' a* and b* only, and leaves the black alone.
        const bool balance = type.find("-GrayBalance") != std::string::npos;
        KvSmartPtr<KvTrafoList> link(p.GetProfile()->NewLutTrafo('A2B0'), true);
        // The link in the device's channel order, its answer back in ink order.
        const auto through = [&](const KvVector& inks)
        {
            KvVector device(4, 'CMYK');
            for (int i = 0; i < 4; ++i)
                device[row.order[i]] = inks[i];
            const KvVector out = link->Transform(device);
            KvVector back(4, 'CMYK');
            for (int i = 0; i < 4; ++i)
                back[i] = out[row.order[i]];
            return back;
        };
        for (int tone = 5; tone <= 95; tone += 5)
        {
            const KvVector grey = KvColorConversion(
                'Lab ', model->Transform(through(aims.CalcTargetValues(tone, 'CMYK', false))));
            const KvVector aim =
                KvColorConversion('Lab ', aims.CalcTargetValues(tone, 'Lab ', false));
            EXPECT_LE(balance ? std::hypot(grey[1] - aim[1], grey[2] - aim[2]) : grey.Distance(aim),
                      0.5)
                << "the grey at " << tone;
            if (balance) continue;
            const KvVector black = KvColorConversion(
                'Lab ', model->Transform(through(aims.CalcTargetValues(tone, 'CMYK', true))));
            EXPECT_NEAR(black[0], aims.CalcTargetValues(tone, 'Lab ', true)[0], 0.5)
                << "the black at " << tone;
        }
        const KvVector full = through(KvVector(4, 'CMYK', 100.0, 100.0, 100.0, 100.0));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(full[i], limits[i], 0.05) << "channel " << i;
    }
}

// The smoothing and the slope limits change the curves after their aim was checked: on the
// first press G7 with "LinearizationSmoothing" 100 printed its greys up to 4.9 Delta E off
// the aim, and the tone-value link to "LinearizationTVI" 15 printed 45 to 52 at 50 % against
// 65 (5 at 5 % against 7.9 as the link's own measured curves say), both answered 0. The
// final curves are fitted through the aim again (the grey-balance curves refined at the aim
// tones; G7 and TR015 with smoothing 100 answered 2 "after" it); slope limits that leave no
// such curve are refused naming both and the aim. Options that keep the aim pass.
TEST(QuillAskedLimits, LinearizationOptionsThatMoveTheCurvesKeepTheAimOrSaySo)
{
    static const char* const kSlopesConflict = "leave no curve that meets the tone-value aim";
    static const char* const kGreySlopesConflict = "leave no curve that meets the G7 aim";
    const struct
    {
        const char* type;
        const char* key;
        const char* value;
        const char* aim; // null: met
    } rows[] = {
        {"G7", "LinearizationSmoothing", "100", nullptr},
        {"G7", "LinearizationMaxSlope", "1.2", kGreySlopesConflict},
        {"G7", "LinearizationMinSlope", "0.9", kGreySlopesConflict},
        {"TR015", "LinearizationSmoothing", "100", nullptr},
        {"ISO20654", "LinearizationSmoothing", "100", nullptr},
        {"ISO20654", "LinearizationMaxSlope", "1.2", kSlopesConflict},
        {"ISO20654", "LinearizationMinSlope", "0.9", kSlopesConflict},
        {"ISO20654", "LinearizationMaxSlope", "3", nullptr},
        {"ISO20654", "LinearizationMinSlope", "0.2", nullptr},
        {"ISO20654", "LinearizationSmoothing", "30", nullptr},
        {"ISO20654", "LinearizationSmoothing", "0", nullptr},
    };
    for (const auto& row : rows)
    {
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        p.SetOption("LinearizationTVI", "15 15 15 15");
        p.SetOption(row.key, row.value);
        const std::string draw = std::string(row.type) + " " + row.key + " " + row.value;
        const Answer a = Calculate(p);
        if (row.aim == nullptr)
        {
            EXPECT_EQ(a.code, 0u) << draw << ": " << a.why;
            continue;
        }
        if (row.aim == kSlopesConflict || row.aim == kGreySlopesConflict)
        {
            // The tone value refitted after the slope limits: a slope the aim cannot keep
            // is refused naming both slope options and the miss.
            EXPECT_EQ(a.code, 3u) << draw << ": " << a.why;
            EXPECT_TRUE(Names(a.why, "\"LinearizationMinSlope\" ") &&
                        Names(a.why, "\"LinearizationMaxSlope\" ") && Names(a.why, row.aim) &&
                        Names(a.why, row.aim == kSlopesConflict ? "1.5 allowed" : "(Delta E)"))
                << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 2u) << draw << ": " << a.why;
        EXPECT_TRUE(Names(a.why, "promise broken: the linearization link meets ")) << a.why;
        EXPECT_TRUE(Names(a.why, row.aim)) << a.why;
        EXPECT_TRUE(Names(a.why, (std::string(", after \"") + row.key + "\" " + row.value).c_str()))
            << a.why;
    }
}

// The tone-value link holds each channel to its aim within 1.5 tone value, the fit's
// limit on the presses (the density metric misses by 1.26 on the first press and 1.42 on
// the second, both met). The check held the curves only when an option moved them, and
// then against how far the computed curves already missed. On the first press
// "LinearizationSmoothing" 66 keeps cyan to "LinearizationTVI" 15 within 1.05; 68 moves it
// to 21.07 at 15 % against 22.65 (1.58 off): refused, naming the channel, the tone value,
// the miss and the option.
TEST(QuillAskedLimits, ToneValueLinkHoldsEachChannelWithinTheFitTolerance)
{
    const struct
    {
        int press;
        const char* type;
        const char* smoothing;
        const char* miss; // null: met
    } rows[] = {
        {0, "Density", "0", nullptr},   {1, "Density", "0", nullptr},
        {0, "ISO20654", "66", nullptr}, {0, "ISO20654", "68", nullptr},
        {0, "ISO20654", "90", nullptr}, {1, "ISO20654", "80", nullptr},
    };
    for (const auto& row : rows)
    {
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(row.press));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        p.SetOption("LinearizationTVI", row.type == std::string("Density") ? "0 0 0 0" : "15 0 0 0");
        p.SetOption("LinearizationSmoothing", row.smoothing);
        const std::string draw = std::to_string(row.press) + " " + row.type + " smoothed " +
                                 row.smoothing;
        const Answer a = Calculate(p);
        if (row.miss == nullptr)
        {
            EXPECT_EQ(a.code, 0u) << draw << ": " << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 2u) << draw << ": " << a.why;
        EXPECT_TRUE(Names(a.why, "the linearization link meets the tone value aim: ")) << a.why;
        EXPECT_TRUE(Names(a.why, row.miss)) << draw << ": " << a.why;
    }
}

// RGB ramps run from white (255) to the solid (0). The tone-value method applied its
// targets to the channel values as if they were tone values: "LinearizationTVI" 15 printed
// the analytic RGB device's 50 % at a tone value of 35 instead of 65, and the call answered
// 0. On 17 steps a channel the link now prints its aim. On 5 steps the curves fitted through
// the steps missed the dark end the device bends into (84.24 at 80 %, 4.24 off on red); they
// are held at the aim tones and the link is built.
TEST(QuillAskedLimits, ToneValueLinkReadsRGBRampsFromWhite)
{
    {
        QuillProfiler p;
        printertest::SetData(p, printertest::RGBGrid(5));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", "0");
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 0u) << a.why;
    }
    QuillProfiler p;
    printertest::SetData(p, printertest::RGBGrid(17));
    p.SetOption("ProfileType", "LinearizationDeviceLink");
    p.SetOption("LinearizationType", "0");
    p.SetOption("LinearizationTVI", "15 15 15");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    KvSmartPtr<KvTrafoList> link(p.GetProfile()->NewLutTrafo('A2B0'), true);
    ASSERT_FALSE(link.IsNull());
    AnalyticRGBModel device;
    const KvColorDifference metric(KvColorDifference::kDeltaAuto);
    // Tone values of the aim at 25, 50 and 75 % (the increase at 25 and 75 % is 0.75 of
    // the 15 at 50 %).
    const double tones[] = {25, 50, 75}, aimed[] = {36.25, 65, 86.25};
    for (int c = 0; c < 3; ++c)
    {
        const KvVector white(3, 'RGB ', 255.0, 255.0, 255.0);
        KvVector solid = white;
        solid[c] = 0.0;
        const KvVector paper = device.Transform(white), full = device.Transform(solid);
        for (int k = 0; k < 3; ++k)
        {
            KvVector in = white;
            in[c] = (1.0 - tones[k] / 100.0) * 255.0;
            const KvVector printed = device.Transform(link->Transform(in));
            const double fromPaper = metric.Delta(paper, printed),
                         fromSolid = metric.Delta(full, printed);
            EXPECT_NEAR(100.0 * fromPaper / (fromPaper + fromSolid), aimed[k], 1.5)
                << "channel " << c << " at " << tones[k];
        }
    }
}

// The tone-value method of a linearization link takes one limit a channel: a shorter or
// longer "InkLimitChannel" was replaced by 100 on every channel and the call answered 0
// with every ramp reaching 100. It is refused by name; limits of 100 ask for nothing. RGB
// data take no ink limits: three limits below 100 were dropped with 0.
TEST(QuillAskedLimits, ToneValueLinkRefusesLimitsOfAnotherChannelCount)
{
    const printertest::Chart rgb = printertest::RGBGrid(17);
    const struct
    {
        const char* type;
        const char* limits;
        unsigned long code;
        const printertest::Chart& chart;
        const char* named;
    } rows[] = {
        {"ISO20654", "50", 3, printertest::Press(0), "for the 4 channels of the data"},
        {"0", "50 50 50 50 50", 3, printertest::Press(0), "for the 4 channels of the data"},
        {"Density", "100 100 100", 0, printertest::Press(0), nullptr},
        {"0", "80 80 80", 3, rgb, "device values are 'RGB', which take no ink limits"},
        {"0", "100 100 100", 0, rgb, nullptr},
    };
    for (const auto& row : rows)
    {
        QuillProfiler p;
        printertest::SetData(p, row.chart);
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        p.SetOption("InkLimitChannel", row.limits);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, row.code) << row.limits << ": " << a.why;
        if (row.code == 3)
            EXPECT_TRUE(
                Names(a.why, (std::string("\"InkLimitChannel\" ") + row.limits + ": ").c_str()) &&
                Names(a.why, row.named))
                << a.why;
    }
}

// An ink split linearized to a channel limit keeps it by construction: its smooth curves
// passed 50 by 0.018 on the second press, and the sound call was refused by its own check.
TEST(QuillAskedLimits, LinearizedInkSplitKeepsItsLimitExactly)
{
    QuillProfiler p;
    printertest::SetData(p, printertest::Press(1));
    p.SetOption("ProfileType", "InkSplitDeviceLink");
    p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3");
    p.SetOption("InkSplitLinearization", "1");
    p.SetOption("InkLimitChannel", "50");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo('A2B0'), true);
    ASSERT_FALSE(table.IsNull());
    double most = 0.0;
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k <= 400; ++k)
        {
            KvVector in(4, table->GetSrcType());
            in[c] = k / 4.0;
            most = std::max(most, table->Transform(in).Max());
        }
    EXPECT_LE(most, 50.0);
    EXPECT_GE(most, 49.9);
}

// A two-ink press (cyan and magenta of the analytic printer) on an 11^2 grid.
printertest::Chart TwoInkChart()
{
    AnalyticCMYKModel printer;
    printertest::Chart c;
    c.dcs = KvGetColorGrid('2CLR', 11);
    KvMatrix cmyk(4, c.dcs.Width(), 'CMYK');
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        cmyk.Value(0, j) = c.dcs(0, j);
        cmyk.Value(1, j) = c.dcs(1, j);
    }
    c.pcs = printer.TransformMatrix(cmyk, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

// Channel limits with the split's linearization scale each output: it reaches its limit
// at one input only (its top at 100 %, a light ink at its peak). Cut at the limit, the top
// tenth of a 4-to-6 split printed one colour and a light ink held its limit mid-ramp. The
// scaling holds under an output floor too, whatever the paper end: with "ClipOutValuesMode"
// 16 a 2-to-2 split answered 0 holding 80 from 72 % and 60 from 53 % of its ramps.
TEST(QuillAskedLimits, LinearizedInkSplitScalesIntoItsLimits)
{
    const printertest::Chart twoInks = TwoInkChart();
    const struct
    {
        const printertest::Chart& chart;
        const char* channels;
        const char* curves;
        const char* limits;
        const char* minOut = nullptr; // "ClipMinOutValues"
        const char* mode = nullptr;   // "ClipOutValuesMode"
    } rows[] = {
        {printertest::SixInkChart(), "4 6 0 0 0 4 1 1 1 5 2 2 3 3", "", "90 90 90 90 50 50"},
        {printertest::SixInkChart(), "4 6 0 0 0 4 1 1 1 5 2 2 3 3", "", "70 80 100 100 30 40"},
        {printertest::Press(1), "4 4 0 0 1 1 2 2 3 3", "", "80 80 80 90"},
        {printertest::SixInkChart(), "4 6 0 0 0 4 1 1 1 5 2 2 3 3", "", "90 90 90 90 50 50", "0.02",
         "16"},
        {twoInks, "2 2 0 0 1 1", "", "80 60"},
        {twoInks, "2 2 0 0 1 1", "", "80 60", "0.03", "0"},
        {twoInks, "2 2 0 0 1 1", "", "80 60", "0.03", "16"},
        {twoInks, "2 2 0 0 1 1", "", "80 60", "0.03", "256"},
        {twoInks, "2 2 0 0 1 1", "", "80 60", nullptr, "16"},
        {twoInks, "1 2 0 0 0 1", "", "80 60", "0.03", "16"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.channels) + " / " + row.limits + " / " +
                     (row.minOut ? row.minOut : "-") + " mode " + (row.mode ? row.mode : "-"));
        QuillProfiler p;
        printertest::SetData(p, row.chart);
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", row.channels);
        if (*row.curves != 0) p.SetOption("InkSplitCurves", row.curves);
        p.SetOption("InkSplitLinearization", "1");
        p.SetOption("InkLimitChannel", row.limits);
        if (row.minOut != nullptr) p.SetOption("ClipMinOutValues", row.minOut);
        if (row.mode != nullptr) p.SetOption("ClipOutValuesMode", row.mode);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo('A2B0'), true);
        ASSERT_FALSE(table.IsNull());
        std::vector<double> limits;
        std::istringstream read(row.limits);
        read.imbue(std::locale::classic());
        for (double v = 0.0; read >> v;)
            limits.push_back(v);
        const int n = table->GetSrcDim(), m = static_cast<int>(limits.size());
        std::vector<double> most(static_cast<size_t>(m), 0.0);
        constexpr int kSteps = 64;
        for (int c = 0; c < n; ++c)
        {
            KvVector last;
            for (int k = 0; k <= kSteps; ++k)
            {
                KvVector in(n, table->GetSrcType());
                in[c] = 100.0 * k / kSteps;
                const KvVector out = table->Transform(in);
                ASSERT_EQ(out.GetDim(), m);
                for (int i = 0; i < m; ++i)
                {
                    EXPECT_LE(out[i], limits[static_cast<size_t>(i)] + 0.01)
                        << "channel " << i << " at " << in[c];
                    most[static_cast<size_t>(i)] = std::max(most[static_cast<size_t>(i)], out[i]);
                    // Never at the limit over a step running.
                    if (k > 0 && limits[static_cast<size_t>(i)] < 100.0)
                        EXPECT_FALSE(out[i] > limits[static_cast<size_t>(i)] - 0.05 &&
                                     last[i] > limits[static_cast<size_t>(i)] - 0.05)
                            << "channel " << i << " flat at " << limits[static_cast<size_t>(i)]
                            << " from source " << c << " at " << in[c];
                }
                last = out;
            }
        }
        for (int i = 0; i < m; ++i)
            EXPECT_GE(most[static_cast<size_t>(i)],
                      std::min(limits[static_cast<size_t>(i)], 100.0) - 0.5)
                << "channel " << i;
    }
}

// The split's own check reads the link: an output cut at its limit by a most output
// holds it over the top of its ramp and is named with the channel and where it stays; the
// split scaled into the same limits passes, and so does the cut link held to no limit.
TEST(QuillAskedLimits, SplitCheckNamesAnOutputCutAtItsLimit)
{
    const printertest::Chart twoInks = TwoInkChart();
    const auto build = [&](bool scaled)
    {
        auto p = std::make_unique<QuillProfiler>();
        printertest::SetData(*p, twoInks);
        p->SetOption("ProfileType", "InkSplitDeviceLink");
        p->SetOption("InkSplitChannels", "2 2 0 0 1 1");
        p->SetOption("InkSplitLinearization", "1");
        if (scaled)
            p->SetOption("InkLimitChannel", "80 60");
        else
            p->SetOption("ClipMaxOutValues", "0.8 0.6");
        const Answer a = Calculate(*p);
        EXPECT_EQ(a.code, 0u) << a.why;
        return p;
    };
    const auto cut = build(false), scaled = build(true);
    ASSERT_NE(cut->GetProfile(), nullptr);
    ASSERT_NE(scaled->GetProfile(), nullptr);
    KvVector limits(2);
    limits[0] = 80.0;
    limits[1] = 60.0;
    try
    {
        QuillCheckSplitLimitsReached(*cut->GetProfile(), limits);
        ADD_FAILURE() << "a cut output passed";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        EXPECT_TRUE(Names(e.what(), "the ink-split link scales its outputs into their limits"))
            << e.what();
        EXPECT_TRUE(Names(e.what(), "stays at its limit 80.00")) << e.what();
    }
    EXPECT_NO_THROW(QuillCheckSplitLimitsReached(*scaled->GetProfile(), limits));
    KvVector none(2);
    none[0] = none[1] = 100.0;
    EXPECT_NO_THROW(QuillCheckSplitLimitsReached(*cut->GetProfile(), none));
}

} // namespace file_QuillAskedLimitsTest

namespace file_QuillAskedLimitsTest
{
// A black limit of 1 % leaves a black solid that prints the paper's colour: the G7 link
// answered 28 blaming the data ("the black solid prints the paper's colour") though the
// press's own black is dark. The limit is named, with the black it leaves; a limit that
// leaves a visible black builds, and a grey balance alone, which prints no black curve,
// is not held to it.
TEST(QuillAskedLimits, LimitsThatLeaveAPaperSolidAreNamed)
{
    const struct
    {
        const char* type;
        const char* limits;
        bool refused;
    } rows[] = {
        {"G7", "100 100 100 1", true},
        {"TR015", "100 100 100 0.5", true},
        {"G7-GrayBalance+NPDC", "100 100 100 1", true},
        {"G7", "100 100 100 5", false},
        {"G7-GrayBalance", "100 100 100 1", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.type) + " " + row.limits);
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        p.SetOption("InkLimitChannel", row.limits);
        const Answer a = Calculate(p);
        if (!row.refused)
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_TRUE(Names(a.why, (std::string("\"InkLimitChannel\" ") + row.limits +
                                  ": the black solid at the limits")
                                     .c_str()))
            << a.why;
        EXPECT_TRUE(Names(a.why, "the paper's colour")) << a.why;
    }
}

// The neutral print density target corrects the press toward its aim within the limits:
// limits that leave the aim out of reach, or a black solid of the paper's colour, are
// refused naming them; limits that keep it build. The tone values of ISO 20654 measure each
// channel's colour differences from the paper: a limit that leaves a solid of the paper's
// colour built a plain ramp; it is refused as the grey aims refuse theirs.
TEST(QuillAskedLimits, LimitsAnAimCannotKeepAreNamed)
{
    const struct
    {
        const char* type;
        const char* limits;
        const char* named; // null: builds
    } rows[] = {
        {"G7-NPDC-Target", "10 10 10 10", "target aim cannot be met within these limits"},
        {"TR015-NPDC-Target", "100 100 100 1", "the black solid at the limits"},
        {"G7-NPDC-Target", "60 60 60 60", nullptr},
        {"ISO20654", "100 100 100 0.5", ": the solid of"},
        {"ISO20654", "100 100 100 20", nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.type) + " " + row.limits);
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        p.SetOption("InkLimitChannel", row.limits);
        const Answer a = Calculate(p);
        if (row.named == nullptr)
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_TRUE(Names(a.why, (std::string("\"InkLimitChannel\" ") + row.limits).c_str()) &&
                    Names(a.why, row.named))
            << a.why;
    }
}

// The tone-value method reads a channel limit of 0 as a channel switched off, as the
// ink-limit link does: the calculator took 0 for "a limit of its own choosing", the link
// printed black at 3.66 and answered 2 "its limit 0.000" after the work. Built, the channel
// prints 0 along its whole ramp and the others reach their limits.
TEST(QuillAskedLimits, ToneMethodLimitOfZeroSwitchesTheChannelOff)
{
    const struct
    {
        const char* type;
        const char* limits;
    } rows[] = {{"0", "100 100 100 0"}, {"0", "100 0 100 100"}, {"Density", "0 100 90 100"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.type) + " " + row.limits);
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", row.type);
        p.SetOption("InkLimitChannel", row.limits);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvVector limits(4, 'CMYK');
        limits.SetString(row.limits);
        KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo('A2B0'), true);
        ASSERT_FALSE(table.IsNull());
        for (int c = 0; c < 4; ++c)
            for (const double tv : {25.0, 100.0})
            {
                KvVector in(4, 'CMYK');
                in[c] = tv;
                const double out = table->Transform(in)[c];
                if (limits[c] == 0.0 || tv == 100.0)
                    EXPECT_NEAR(out, limits[c] * tv / 100.0, 0.01) << c << " at " << tv;
            }
    }
}

// A linearization keeps the paper at 0; a least output above 0 lifts it. The link answered
// 2 "promise broken ... 0 0 0 0 gives 5.000381" after the work; the pair is refused before
// it, naming both. A clip that keeps the paper end (0x100) builds, and the paper stays 0.
// A linearization link's output clip holds its tables to "InkTotal": a total below what its
// curves print at the channels' limits bent the ramps off their aims after the work (answer
// 2, cyan 3.13 at 5 against 5.00), and so did one at or above it (holding the table folded
// the curves into its two-point grid). A total below the sum is refused before any work,
// naming it; one at or above it is built, the curves as the aims ask.
TEST(QuillAskedLimits, LinearizationClipRefusesATotalBelowItsRamps)
{
    const struct
    {
        const char* key;
        const char* value;
        const char* total;
        const char* limits; // null: the default
        const char* names;  // null: built, the curves untouched by the total
    } rows[] = {
        {"ClipMaxOutValues", "0.9", "360", nullptr, nullptr},
        {"ClipMinOutValues", "0.02", "400", nullptr, nullptr},
        {"ClipMaxOutValues", "0.9", "300", nullptr, "total of 300, below the 360 its 4 channels"},
        {"ClipMinOutValues", "0.02", "250", nullptr, "total of 250, below the 400 its 4 channels"},
        {"ClipMaxOutValues", "0.8", "300", "90 85 80 70",
         "total of 300, below the 310 its 4 channels"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.key) + " " + row.value + " " + row.total);
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", "ISO20654");
        p.SetOption("LinearizationTVI", "15 15 15 15");
        p.SetOption("ClipOutValuesMode", "16");
        p.SetOption(row.key, row.value);
        p.SetOption("InkTotal", row.total);
        if (row.limits != nullptr) p.SetOption("InkLimitChannel", row.limits);
        const Answer a = Calculate(p);
        if (row.names == nullptr)
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_TRUE(Names(a.why, (std::string(row.key) + " and InkTotal: ").c_str())) << a.why;
        EXPECT_TRUE(Names(a.why, row.names)) << a.why;
    }
}

TEST(QuillAskedLimits, LinearizationRefusesAMinimumDotOnThePaper)
{
    const struct
    {
        const char* type; // null: the default
        const char* mode; // null: none
        bool refused;
        const char* least = "0.05 0.05 0.05 0.05";
        // The channel the refusal names and the level it lifts the paper to.
        const char* named = "0.05 of channel 1 lifts the paper (no ink) to 5 %";
    } rows[] = {
        {nullptr, nullptr, true},
        {"Density", nullptr, true},
        {"G7", nullptr, true},
        {nullptr, "256", false},
        {nullptr, "16", false},
        // A dot on one channel alone lifts the paper as well, the first as any other.
        {nullptr, nullptr, true, "0.05 0 0 0"},
        {nullptr, nullptr, true, "0 0 0 0.001",
         "0.001 of channel 4 lifts the paper (no ink) to 0.1 %"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.type ? row.type : "-") + " " + (row.mode ? row.mode : "-"));
        QuillProfiler p;
        printertest::SetData(p, printertest::Press(0));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        if (row.type != nullptr) p.SetOption("LinearizationType", row.type);
        if (row.mode != nullptr) p.SetOption("ClipOutValuesMode", row.mode);
        p.SetOption("ClipMinOutValues", row.least);
        const Answer a = Calculate(p);
        if (!row.refused)
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        const std::string named =
            std::string("ClipMinOutValues and ProfileType LinearizationDeviceLink: the least "
                        "output ") +
            row.named;
        EXPECT_TRUE(Names(a.why, named.c_str())) << a.why;
        EXPECT_TRUE(Names(a.why, "keeps the paper at 0")) << a.why;
    }
}
} // namespace file_QuillAskedLimitsTest
