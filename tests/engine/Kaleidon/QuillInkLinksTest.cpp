// The ink-limit and ink-split device links and the readers of their option texts (and
// of the tone value increase targets of the linearization links).
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "KvCore/KvError.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvTrafoList.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvVector.h"
#include "QuillAnswer.h"
#include "TestSupport.h"

namespace file_QuillInkLinksTest
{

namespace
{
// The result profile's A2B0 evaluated by lcms2 on one CMYK colour (percent).
KvVector ThroughLcms(KvICCProfile& profile, const double cmyk[4])
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    KvVector out(4, 'CMYK');
    if (h == nullptr) return out;
    cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_CMYK_DBL, nullptr, TYPE_CMYK_DBL, 0, 0);
    double in[4] = {cmyk[0], cmyk[1], cmyk[2], cmyk[3]}, o[4] = {};
    if (t != nullptr)
    {
        cmsDoTransform(t, in, o, 1);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(h);
    for (int i = 0; i < 4; ++i)
        out(i) = o[i];
    return out;
}
} // namespace

// "clip" exactly builds the clipping limiter, the default "0" the scaling one:
// the link's value at a grid node is the chosen limiter's.
TEST(QuillInkLimitLink, ModeTextChoosesTheLimiter)
{
    const double cmyk[4] = {100, 100, 50, 0};
    KvVector in(4, 'CMYK', 100, 100, 50, 0);
    KvInkLimitTrafo clip(400.0, KvVector());
    KvScaledInkLimitTrafo scale(400.0);
    KvInkLimitTrafo* limiters[] = {&clip, &scale};
    for (KvInkLimitTrafo* l : limiters)
    {
        l->SetTotalInk(200);
        l->SetBlack(KvVector(4, 'CMYK', 100, 100, 100, 100));
        l->Setup('CMYK');
    }
    const KvVector wantClip = clip.Transform(in), wantScale = scale.Transform(in);
    double apart = 0;
    for (int i = 0; i < 4; ++i)
        apart = std::max(apart, std::fabs(wantClip[i] - wantScale[i]));
    ASSERT_GT(apart, 3.0);
    // "clip" exactly; the default "0" scales. Another spelling is refused (3, naming the
    // option) rather than quietly scaling.
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("InkLimitMode", "Clip");
        std::string why;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 3u);
        EXPECT_NE(why.find("InkLimitMode: \"Clip\""), std::string::npos) << why;
    }
    for (const char* mode : {"clip", "0"})
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("InkLimitMode", mode);
        p.SetOption("InkTotal", "200");
        p.SetOption("GridA2B0", "9");
        p.CalcProfile(nullptr);
        EXPECT_EQ(p.GetProfile()->GetDeviceClass(), 'link');
        EXPECT_EQ(p.GetProfile()->GetDCS(), 'CMYK');
        const KvVector got = ThroughLcms(*p.GetProfile(), cmyk);
        const KvVector& want = std::string(mode) == "clip" ? wantClip : wantScale;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 0.5) << mode << " " << i;
    }
}

TEST(QuillInkLimitLink, WorkingTypeFromTheLimits)
{
    struct Case
    {
        const char* limits;
        const char* rgb;
        unsigned long type;
    } cases[] = {{"100 100 100", "0", 'CMY '}, {"100 100 100", "1", 'RGB '},
                 {"90 90 90", "1", 'RGB '},       {"50", "1", 'RGB '},
                 {"100 100 100 100", "1", 'RGB '}, {"90 90 90 90 90", "0", '5CLR'},
                 // An RGB link has three channels: limits that do not fit were dropped
                 // (100 100 100 20 answered an identity link).
                 {"100 100 100 20", "1", 0},      {"90 90 90 90", "1", 0},
                 {"100 100 100 100 100 60", "1", 0}, {"100 70", "1", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.limits) + " RGB " + c.rgb);
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("InkLimitRGB", c.rgb);
        p.SetOption("GridA2B0", "5");
        if (c.type == 0)
        {
            std::string why;
            try
            {
                p.CalcProfile(nullptr);
            }
            catch (const KvError& e)
            {
                why = e.GetMessage() != nullptr ? e.GetMessage() : "(none)";
                EXPECT_EQ(e.GetErr(), 3u) << why;
            }
            EXPECT_EQ(why.find(std::string("\"InkLimitChannel\" ") + c.limits + ": "), 0u)
                << why;
            EXPECT_NE(why.find("\"InkLimitRGB\" 1"), std::string::npos) << why;
            continue;
        }
        p.CalcProfile(nullptr);
        EXPECT_EQ(p.GetProfile()->GetDCS(), c.type);
        EXPECT_EQ(p.GetProfile()->GetPCS(), c.type);
    }
}

// The black point is one value a channel of the link's type: a value past them was dropped
// (InkMax 100 100 100 20 on an RGB link, or a fifth value on a CMYK link, answered an
// identity link). Refused with 3 naming the option, its count and the type; values past
// the channels that ask for nothing (the stored default on an RGB link) pass.
TEST(QuillInkLimitLink, BlackPointOfMoreValuesThanTheLinksChannels)
{
    const struct
    {
        const char* rgb;
        const char* limits;
        const char* black;
        const char* named; // empty: passes
    } cases[] = {
        {"1", "", "100 100 100 20", "InkMax: 4 values for the 3 channels of 'RGB"},
        {"0", "100 100 100 100", "100 100 100 100 20", "InkMax: 5 values for the 4 channels of 'CMYK'"},
        {"1", "", "100 100 100 100", ""},
        {"0", "100 100 100 100", "100 100 100 100 100", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.black) + " RGB " + c.rgb);
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("InkLimitRGB", c.rgb);
        if (*c.limits != 0) p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("InkMax", c.black);
        p.SetOption("InkTotal", "400");
        p.SetOption("GridA2B0", "5");
        std::string why;
        const unsigned long err = ErrorOf([&] { p.CalcProfile(nullptr); }, &why);
        if (*c.named == 0)
        {
            EXPECT_EQ(err, 0u) << why;
            continue;
        }
        EXPECT_EQ(err, 3u);
        EXPECT_EQ(why.find(c.named), 0u) << why;
        EXPECT_NE(why.find(*c.rgb == '1' ? "\"InkLimitRGB\" 1" : "\"InkLimitChannel\""),
                  std::string::npos)
            << why;
    }
}

// Limits without a number are refused before a table is built: 3 from the option's row
// for a text that is no list of percentages, 10 (WrongDataType) from either limiter for
// an empty list (the scaling one used to take type 0 as set up and failed later with 31
// on the empty table).
TEST(QuillInkLimitLink, LimitsWithoutNumbersAreTheWrongType)
{
    for (const char* mode : {"clip", "0"})
        for (const char* limits : {"abc", " "})
        {
            QuillProfiler p;
            p.SetOption("ProfileType", "InkLimitDeviceLink");
            p.SetOption("InkLimitMode", mode);
            p.SetOption("InkLimitChannel", limits);
            p.SetOption("GridA2B0", "5");
            EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 3u) << mode << " '" << limits << "'";
        }
    KvScaledInkLimitTrafo scale(300.0);
    EXPECT_EQ(ErrorOf([&] { scale.Setup(0); }), 10u);
}

TEST(QuillInkSplitLink, ChannelPairsBuildTheSplit)
{
    const QuillInkSplitChannels c = QuillParseInkSplitChannels("4 6 0 0 1 1 2 2 3 3 0 4 1 5");
    EXPECT_EQ(c.src, 4);
    EXPECT_EQ(c.dst, 6);
    EXPECT_EQ(c.pairs, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 0, 4, 1, 5}));

    QuillProfiler p;
    p.SetOption("ProfileType", "InkSplitDeviceLink");
    p.SetOption("InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5");
    p.CalcProfile(nullptr);
    auto* tag = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetInDim(), 4);
    EXPECT_EQ(tag->GetOutDim(), 6);
    EXPECT_EQ(tag->GetGridSize(), 2);
    EXPECT_EQ(p.GetProfile()->GetDeviceClass(), 'link');
}

TEST(QuillInkSplitLink, CurveRecords)
{
    const auto r = QuillParseInkSplitCurves("0 4 Auto 50 0 0  0 4 10 50 30 20  1 1 10 50 20 30");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].a, -1.0);
    EXPECT_EQ(r[0].b, 50.0);
    EXPECT_EQ(r[1].c, 30.0);
    EXPECT_EQ(r[1].d, 20.0);
    EXPECT_EQ(r[2].c, 50.0);
    EXPECT_EQ(r[2].d, 50.0);
    EXPECT_TRUE(QuillParseInkSplitCurves("").empty());

    // A record asking for curves from a model without data is refused before any work.
    QuillProfiler p;
    p.SetOption("ProfileType", "InkSplitDeviceLink");
    p.SetOption("InkSplitChannels", "4 5 0 0 1 1 2 2 3 3 0 4");
    p.SetOption("InkSplitCurves", "0 4 Auto 50 0 0");
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 3u);
    QuillProfiler q;
    q.SetOption("ProfileType", "InkSplitDeviceLink");
    q.SetOption("InkSplitChannels", "Auto");
    EXPECT_EQ(ErrorOf([&] { q.CalcProfile(nullptr); }), 20u);
}

// A record whose source and destination channel are the same shapes that channel's own
// curve (it used to reach the curves before they existed: 20 PtrInvalid); a record the
// curves cannot take is refused naming the option.
// A record whose numbers cannot give the curves it asks for is refused before any work,
// naming the record and the number at fault, by its reader, the option table and the
// link alike. A light end from twice the light maximum on leaves the light ink alone the
// whole tone: 0 4 0 100 30 60 printed no dark cyan at all, 0 4 0 100 40 100 jumped from
// dark 0 to 100 between 82 % and 84 %, 0 4 0 30 25 100 jumped to dark 100 at mid tones
// and fell back to 30. An end between the maximum and twice it is sound (the light ink
// rises to its end). A record of one channel takes its dark values only; values from the
// data ("Auto") leave the light shape to the model.
TEST(QuillInkSplitLink, CurveRecordsThatCannotGiveTheirCurvesAreRefused)
{
    const struct
    {
        const char* record;
        const char* problem; // null: read
    } cases[] = {
        {"0 4 20 100 40 10", nullptr},
        {"0 4 0 100 40 40", nullptr},
        {"0 4 0 100 0 0", nullptr},
        {"1 1 10 50 20 30", nullptr},
        {"0 4 Auto 50 30 60", nullptr},
        {"0 4 0 100 30 60", "the light end 60 lies at or above twice the light maximum 30"},
        {"0 4 0 100 40 100", "the light end 100 lies at or above twice the light maximum 40"},
        {"0 4 0 30 25 100", "the light end 100 lies at or above twice the light maximum 25"},
        {"0 4 0 100 20 40", "the light end 40 lies at or above twice the light maximum 20"},
        {"0 4 10 50 20 30", nullptr},
        {"0 4 0 100 40 40.5", nullptr},
        {"0 4 0 100 20 39.9", nullptr},
        {"0 4 10 60 0 100", "the light end 100 without a light maximum lets the light ink alone "
                            "make the solid tone"},
        {"0 4 10 60 0 99", nullptr},
        {"0 4 50 50 20 10", "the dark maximum 50 does not lie above the dark start 50"},
        {"1 1 60 40 0 0", "the dark maximum 40 does not lie above the dark start 60"},
        {"0 4 0 120 20 10", "the dark maximum 120 lies above 100 %"},
        {"0 4 Auto 150 0 0", "the dark maximum 150 lies above 100 %"},
        {"0 4 0 100 101 10", "the light maximum 101 lies above 100 %"},
        {"0 4 80 90 10 0", "the light ink peaks at its maximum 10 before the dark start 80 and "
                           "is down to 6.4 there, so that its peak would stand for a tone of 125 "
                           "%, more than a solid"},
        {"0 4 60 90 40 10", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        const std::string text = std::string("0 5 0 100 40 10 ") + c.record;
        KvString message;
        const long checked = KvCheckOption("InkSplitCurves", text.c_str(), &message, kOptInkLink);
        if (c.problem == nullptr)
        {
            EXPECT_EQ(QuillParseInkSplitCurves(text.c_str()).size(), 2u);
            EXPECT_EQ(checked, 0) << message.c_str();
            continue;
        }
        const std::string named = std::string("\"InkSplitCurves\" record ") + c.record + ": " +
                                  c.problem;
        try
        {
            QuillParseInkSplitCurves(text.c_str());
            ADD_FAILURE() << "read";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 3u);
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
        EXPECT_EQ(checked, 3);
        EXPECT_NE(std::string(message.c_str()).find(named), std::string::npos) << message.c_str();
    }
    // The link refuses them at its entry, before the split is built.
    for (const char* record : {"0 4 0 100 30 60", "0 4 0 100 40 100", "0 4 0 30 25 100"})
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5");
        p.SetOption("InkSplitCurves", record);
        std::string why;
        try
        {
            p.CalcProfile(nullptr);
            ADD_FAILURE() << record << " built";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 3u) << record;
            EXPECT_NE(std::string(e.what()).find(std::string("\"InkSplitCurves\" record ") +
                                                 record + ": the light end"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Over a grid of explicit records (and ends a hair either side of the maximum and of
// twice it), every record whose built curves break the promise is refused at the entry,
// and every refused record builds broken curves: a promise broken, or a dark ink that
// jumps (by more than half its maximum between two neighbouring samples: the clamped
// formula hides a break as a step from 0 to the maximum).
TEST(QuillInkSplitLink, RefusedRecordsAreThoseWhoseCurvesBreak)
{
    // Some thousand broken promises: none traced.
    const KvError::TraceHook trace = KvError::GetTraceHook();
    KvError::SetTraceHook([](const KvError&) {});
    int refused = 0, read = 0;
    for (int a = 0; a <= 90; a += 10)
        for (int b = a + 10; b <= 100; b += 10)
            for (int c = 0; c <= 100; c += 10)
                for (double d : {0.0, 10.0, 30.0, 50.0, 70.0, 90.0, 100.0, c - 0.01, c + 0.01,
                                 2 * c - 0.01, 2.0 * c})
                {
                    if (d < 0 || d > 100) continue;
                    const QuillInkSplitCurve r{0, 4, double(a), double(b), double(c), d};
                    KvInkSplitTrafo split;
                    split.Init(4, 6, true);
                    split.CopyChannel(0, 4, 1);
                    split.CalcDstCurves(0, 4, r.a, r.b, r.c, r.d);
                    bool broken = false;
                    try
                    {
                        QuillCheckSplitCurves(split, {r});
                    }
                    catch (const KvError& e)
                    {
                        EXPECT_EQ(e.GetErr(), 2u);
                        broken = true;
                    }
                    const KvVector y = split.GetDstCurves()->GetCurve(0).GetInterpolationCurve();
                    bool jumps = false;
                    for (int i = 1; i < y.GetDim(); ++i)
                        jumps = jumps || y[i] - y[i - 1] > 0.5 * b / 100.0;
                    const bool refuse = !QuillInkSplitCurveProblem(r).isEmpty();
                    EXPECT_TRUE(!broken || refuse) << "broken but read: " << a << " " << b << " "
                                                   << c << " " << d;
                    EXPECT_TRUE(!refuse || broken || jumps)
                        << "refused but sound: " << a << " " << b << " " << c << " " << d;
                    ++(refuse ? refused : read);
                }
    KvError::SetTraceHook(trace);
    EXPECT_GT(refused, 100);
    EXPECT_GT(read, 100);
}

// The promise after the build, on curves the entry would not let through (built on the
// split directly): it names the record, the channel and what broke.
TEST(QuillInkSplitLink, BrokenSplitCurvesBreakThePromise)
{
    const struct
    {
        double a, b, c, d;
        const char* broken;
    } cases[] = {
        {0, 100, 30, 60, "record 0 4 0 100 30 60: the dark ink of channel 1 reaches 0 at full "
                         "input, not its maximum 100"},
        {0, 30, 25, 100, "record 0 4 0 30 25 100: the dark ink of channel 1 is 100 at input "
                         "61.96, outside 0 .. its maximum 30"},
        {80, 90, 10, 0, "record 0 4 80 90 10 0: the dark ink of channel 1 is 100 at input "
                        "27.84, outside 0 .. its maximum 90"},
    };
    for (const auto& c : cases)
    {
        KvInkSplitTrafo split;
        split.Init(4, 6, true);
        split.CopyChannel(0, 4, 1);
        split.CalcDstCurves(0, 4, c.a, c.b, c.c, c.d);
        try
        {
            QuillCheckSplitCurves(split, {QuillInkSplitCurve{0, 4, c.a, c.b, c.c, c.d}});
            ADD_FAILURE() << c.broken;
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            EXPECT_NE(std::string(e.what()).find(std::string("promise broken: the ink-split link "
                                                             "keeps the curves of its records: ") +
                                                 c.broken),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(QuillInkSplitLink, OwnChannelCurveRecords)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "InkSplitDeviceLink");
    p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3");
    p.SetOption("InkSplitCurves", "0 0 0 50 100 100");
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    // Cyan from 0 % to 50 % at full input, the others untouched.
    const double full[4] = {100, 100, 40, 0}, half[4] = {50, 0, 0, 100};
    const KvVector a = ThroughLcms(*p.GetProfile(), full), b = ThroughLcms(*p.GetProfile(), half);
    EXPECT_NEAR(a[0], 50, 0.5);
    EXPECT_NEAR(a[1], 100, 0.5);
    EXPECT_NEAR(a[2], 40, 0.5);
    EXPECT_NEAR(b[0], 25, 0.5);
    EXPECT_NEAR(b[3], 100, 0.5);

    QuillProfiler q;
    q.SetOption("ProfileType", "InkSplitDeviceLink");
    q.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3");
    q.SetOption("InkSplitCurves", "0 0 100 0 0 0");
    std::string why;
    EXPECT_EQ(ErrorOf([&] { q.CalcProfile(nullptr); }, &why), 3u);
    EXPECT_NE(why.find("\"InkSplitCurves\" record 0 0 100 0"), std::string::npos) << why;
}

// Limits that leave no usable ink are refused naming the option, before any table: a
// total of 0 or less (the limiter would quietly have held 200: 100 100 100 100 came out as
// 38.9 30.6 30.6 100), a total or every channel's limit below one step of an 8-bit value
// (100/255 = 0.392 %: the link mapped every colour to paper, in either limiter).
TEST(QuillInkLimitLink, LimitsThatLeaveNoInkAreRefused)
{
    const struct
    {
        const char* key;
        const char* value;
        const char* mode;
    } cases[] = {
        {"InkTotal", "0", "0"},
        {"InkTotal", "-5", "0"},
        {"InkTotal", "0.001", "0"},
        {"InkTotal", "0.39", "clip"},
        {"InkLimitChannel", "0 0 0 0", "0"},
        {"InkLimitChannel", "0 0 0 0", "clip"},
        {"InkLimitChannel", "0.3 0.2 0 0", "0"},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("InkLimitMode", c.mode);
        p.SetOption(c.key, c.value);
        p.SetOption("GridA2B0", "5");
        std::string why;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 3u) << c.key << " " << c.value;
        EXPECT_NE(why.find(c.key), std::string::npos) << c.value << ": " << why;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr) << c.value;
    }
    // One 8-bit step of total ink is still a link.
    QuillProfiler p;
    p.SetOption("ProfileType", "InkLimitDeviceLink");
    p.SetOption("InkTotal", "0.4");
    p.SetOption("GridA2B0", "5");
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
}

// An ink-limit link's limiter may weigh a node over the 2^n combinations of its n inks:
// its table holds at most 2^(30 - n) nodes, the 32,768 corners of 15 channels. The preset's
// grid shrinks to fit (a default is never refused, down to 2 points); "GridA2B0" beyond it
// is refused by name with the channels. Four channels keep every grid a table may hold.
TEST(QuillInkLimitLink, GridFitsTheNodesOfItsChannels)
{
    EXPECT_DOUBLE_EQ(QuillInkLinkMostNodes(15), 32768.0);
    EXPECT_DOUBLE_EQ(QuillInkLinkMostNodes(12), 262144.0);
    EXPECT_DOUBLE_EQ(QuillInkLinkMostNodes(4), 67108864.0);
    // Every channel count at every preset: a grid of 2 points or more within the budget.
    for (int n = 1; n <= 15; ++n)
        for (int kind :
             {kGridDefault, kGridSmall, kGridLarge, kGridMini, kGridVeryLarge, kGridMediumLarge})
        {
            const int preset = KvLink::GetGridSize(n, kind);
            const int g = QuillInkLimitLinkGrid(n, preset, 0);
            EXPECT_GE(g, 2) << n;
            EXPECT_LE(g, std::max(preset, 2)) << n;
            EXPECT_LE(std::pow(g, n), QuillInkLinkMostNodes(n))
                << n << " channels, preset " << preset;
        }
    const struct
    {
        int channels, preset;
        long asked;
        int grid; // 0: refused
        const char* named;
    } cases[] = {
        {4, 11, 0, 11, ""},  // the default CMYK link: 14,641 nodes
        {4, 11, 33, 33, ""}, // 1,185,921 nodes of 67 million
        {12, 3, 0, 2, ""},   // "ProfileSize" 4: 531,441 nodes shrink to 4,096
        {15, 2, 0, 2, ""},   // the corners, the budget itself
        {10, 3, 4, 4, ""},   // 4^10 = 2^20, the budget itself
        {15, 2, 17, 0, "GridA2B0: 17 points on the 15 channels of an ink-limit link are "},
        {15, 2, 3, 0, "14348907 table nodes, more than the 32768 it holds on 15 channels"},
        {12, 2, 3, 0,
         "GridA2B0: 3 points on the 12 channels of an ink-limit link are 531441 "
         "table nodes, more than the 262144"},
        {13, 2, 3, 0, "on the 13 channels"},
    };
    for (const auto& c : cases)
    {
        int grid = 0;
        std::string why;
        EXPECT_EQ(
            ErrorOf([&] { grid = QuillInkLimitLinkGrid(c.channels, c.preset, c.asked); }, &why),
            c.grid == 0 ? 3u : 0u)
            << c.channels << " " << c.asked;
        EXPECT_EQ(grid, c.grid) << c.channels << " " << c.asked;
        EXPECT_NE(why.find(c.named), std::string::npos) << why;
    }
    // The link refuses such a grid before any work, naming it and the channels; a grid in
    // the budget passes the same check.
    for (const char* limits :
         {"90 90 90 90 90 90 90 90 90 90 90 90 90 90 90", "90 90 90 90 90 90 90 90 90 90 90 90"})
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("InkLimitChannel", limits);
        p.SetOption("InkTotal", "600");
        p.SetOption("GridA2B0", "17");
        std::string why;
        EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }, &why), 3u) << limits;
        EXPECT_EQ(why.find("GridA2B0: 17 points on the "), 0u) << why;
        EXPECT_NE(why.find(std::strlen(limits) > 40 ? "15 channels" : "12 channels"),
                  std::string::npos)
            << why;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 3u) << limits;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
        p.SetOption("GridA2B0", "2");
        EXPECT_EQ(ErrorOf([&] { p.CheckOptions(); }), 0u) << limits;
    }
}

// The widest ink space at the defaults (limits of 100, total 400) is built on its corners:
// each corner is read by itself, not weighed over all 32,768 of them (which took minutes),
// and the table keeps the total at every one of them.
TEST(QuillInkLimitLink, FifteenChannelsAtTheDefaults)
{
    constexpr int n = 15;
    std::string limits = "100";
    for (int i = 1; i < n; ++i)
        limits += " 100";
    QuillProfiler p;
    p.SetOption("ProfileType", "InkLimitDeviceLink");
    p.SetOption("InkLimitChannel", limits.c_str());
    std::string why;
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &why), 0u) << why;
    EXPECT_EQ(p.GetProfile()->GetTagGridSize('A2B0'), 2);
    KvSmartPtr<KvTrafoList> table(p.GetProfile()->NewLutTrafo('A2B0'), true);
    ASSERT_FALSE(table.IsNull());
    const unsigned long type = KvColorType::Dim2InkSpace(n);
    const struct
    {
        int inks;        // the first inks at 100, the others at 0
        double total;    // the table's total there
    } cases[] = {{0, 0.0}, {1, 100.0}, {4, 400.0}, {15, 400.0}};
    for (const auto& c : cases)
    {
        KvVector in(n, type);
        for (int i = 0; i < c.inks; ++i)
            in[i] = 100.0;
        const KvVector out = table->Transform(in);
        ASSERT_EQ(out.GetDim(), n);
        EXPECT_NEAR(out.Sum(), c.total, 0.05) << c.inks << " inks";
    }
}

TEST(QuillLinkTexts, MalformedTextsAreRefused)
{
    for (const char* t : {"", "4", "4 6 0", "x 6", "4 6 0 6", "4 6 4 0", "0 6", "16 6",
                          "4 6 -1 0", "4 6 1.5 0", "4 6 0 0 1", "4 6 1e9 0", "4 6 nan 0"})
        EXPECT_EQ(ErrorOf([&] { QuillParseInkSplitChannels(t); }), 3u) << t;
    for (const char* t : {"0 4 10 50 20", "0 4 10 50 20 x", "0 15 1 2 3 4", "0 4 auto 1 2 3",
                          "0 4 1 2 3 4 5", "0 0 0 -70 0 0", "0 4 -50 50 20 30",
                          "0 4 Auto 50 20 -1"})
        EXPECT_EQ(ErrorOf([&] { QuillParseInkSplitCurves(t); }), 3u) << t;
    // A negative number was read as "Auto" (an identity link): the refusal names the option.
    std::string why;
    ErrorOf([&] { QuillParseInkSplitCurves("0 0 0 -70 0 0"); }, &why);
    EXPECT_NE(why.find("\"InkSplitCurves\" record 0 0 0 -70 0 0"), std::string::npos) << why;
}

TEST(QuillLinkTexts, TVIPairs)
{
    KvVector x, y;
    QuillParseTVIPairs("0 0 50 15 100 0", x, y);
    ASSERT_EQ(x.GetDim(), 3);
    EXPECT_DOUBLE_EQ(x[1], 0.5);
    EXPECT_DOUBLE_EQ(y[1], 0.15);
    struct Case
    {
        const char* text;
        int line;
    } bad[] = {{"0 5 50 15 100 0", 0},
               {"0 0 50 15 100 2", 0},
               {"0 0 50", 0},
               {"0 0", 0},
               {"0 0 50 x 100 0", 0},
               {"", 0},
               // Aims of 130 % and -20 %, unsorted tones, a tone of 150 %, falling aims.
               {"0 0 50 80 100 0", 0},
               {"0 0 50 -70 100 0", 0},
               {"0 0 80 0 30 0 100 0", 0},
               {"0 0 150 0 100 0", 0},
               {"0 0 40 30 60 0 100 0", 0}};
    for (const Case& c : bad)
    {
        int line = 0;
        EXPECT_EQ(ErrorOf([&] { QuillParseTVIPairs(c.text, x, y); }, &line), 3u) << c.text;
        // Every row is refused by the target check the option table shares, naming the option.
        if (c.line != 0) EXPECT_EQ(line, c.line) << c.text;
        std::string why;
        if (c.line == 0) ErrorOf([&] { QuillParseTVIPairs(c.text, x, y); }, &why);
        if (c.line == 0) EXPECT_NE(why.find("LinearizationTVIChannel"), std::string::npos) << why;
    }
}

// The link keeps the limits it was asked for at every colour: single inks of 80 % with
// the default black point (full ink used to pass as 100 100 100 100, 95 % as 89.2), a
// total of 80 (below the limiter's own least total of 100: cyan alone used to pass at
// 100) and, clipping, black alone above the total.
TEST(QuillInkLimitLink, KeepsItsLimitsEverywhere)
{
    const struct
    {
        const char* mode;
        const char* limits;
        const char* total;
        double cmyk[4];
        double channel, sum; // the limits the result keeps
    } cases[] = {{"0", "80 80 80 80", "400", {100, 100, 100, 100}, 80, 320},
                 {"0", "80 80 80 80", "400", {95, 95, 95, 95}, 80, 320},
                 {"clip", "80 80 80 80", "400", {100, 100, 100, 100}, 80, 320},
                 {"0", "100 100 100 100", "80", {100, 0, 0, 0}, 80, 80},
                 {"clip", "100 100 100 100", "80", {0, 0, 0, 100}, 80, 80},
                 {"clip", "100 100 100 100", "80", {60, 60, 0, 60}, 80, 80}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkLimitMode", c.mode);
        p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("InkTotal", c.total);
        p.CalcProfile(nullptr);
        const KvVector got = ThroughLcms(*p.GetProfile(), c.cmyk);
        double sum = 0;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_LE(got[i], c.channel + 0.05)
                << c.mode << " " << c.limits << " " << c.total << " " << i;
            sum += got[i];
        }
        EXPECT_LE(sum, c.sum + 0.2) << c.mode << " " << c.limits << " " << c.total;
    }
}

} // namespace file_QuillInkLinksTest

namespace file_QuillInkLinksTest
{
namespace
{
// The most ink any grid node of the link's A2B0 carries as lcms2 reads it (16-bit tables,
// every channel's input at the node's own value), in percent. A floating-point format of
// no stated colour space holds fractions of 1 in lcms2, inks too.
double MostNodeTotal(KvICCProfile& profile, int channels, int grid)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return 1e9;
    const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(0);
    cmsHTRANSFORM t =
        cmsCreateTransform(h, format, nullptr, format, 0, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr);
    double most = 0.0;
    if (t != nullptr)
    {
        long nodes = 1;
        for (int c = 0; c < channels; ++c)
            nodes *= grid;
        std::vector<double> in(static_cast<size_t>(channels)), out(in.size());
        for (long node = 0; node < nodes; ++node)
        {
            long rest = node;
            for (int c = 0; c < channels; ++c, rest /= grid)
                in[static_cast<size_t>(c)] = static_cast<double>(rest % grid) / (grid - 1);
            cmsDoTransform(t, in.data(), out.data(), 1);
            double sum = 0.0;
            for (double v : out)
                sum += 100.0 * v;
            most = std::max(most, sum);
        }
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(h);
    return most;
}
} // namespace

// A minimum dot with a total is a plain request: every inked channel starts at the dot,
// and the total still holds. The link was refused as "promise broken" (300.066 at the
// node 0 100 100 100) whatever the pair.
TEST(QuillInkLimitLink, MinimumDotAndTotalBuildTogether)
{
    const struct
    {
        const char* limits;
        const char* clipMin;
        const char* total;
        const char* mode;
    } cases[] = {
        {"100 100 100 100", "0.01 0.01 0.01 0.01", "300", "0"},
        {"100 100 100 100", "0.02 0.02 0.02 0.02", "260", "0"},
        {"100 100 100 100", "0.02 0.02 0.02 0.02", "260", "clip"},
        {"90 80 70 60 50", "0.03", "200", "0"},
        {"100 100 100", "0.03", "210", "clip"},
    };
    for (const auto& c : cases)
    {
        const std::string said =
            std::string(c.limits) + " / " + c.clipMin + " / " + c.total + " / " + c.mode;
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("GridA2B0", "9");
        p.SetOption("InkLimitMode", c.mode);
        p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("ClipMinOutValues", c.clipMin);
        p.SetOption("InkTotal", c.total);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << said << ": " << a.why;
        KvVector limits;
        limits.SetString(c.limits);
        // The total is reached (the figure is read on the table's scale) and kept.
        const double most = MostNodeTotal(*p.GetProfile(), limits.GetDim(), 9);
        EXPECT_GE(most, std::atof(c.total) - 1.0) << said;
        EXPECT_LE(most, std::atof(c.total) + 0.04) << said;
    }
}

} // namespace file_QuillInkLinksTest

namespace file_QuillInkLinksTest
{
namespace
{
// The most of each channel and the most ink in all at any grid node of the link's A2B0 as
// lcms2 reads it (16-bit tables, fractions of 1 in and out), in percent; the total last.
std::vector<double> MostNodeInks(KvICCProfile& profile, int channels, int grid)
{
    std::vector<double> most(static_cast<size_t>(channels) + 1, 1e9);
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return most;
    const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(0);
    cmsHTRANSFORM t =
        cmsCreateTransform(h, format, nullptr, format, 0, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr);
    if (t != nullptr)
    {
        std::fill(most.begin(), most.end(), 0.0);
        long nodes = 1;
        for (int c = 0; c < channels; ++c)
            nodes *= grid;
        std::vector<double> in(static_cast<size_t>(channels)), out(in.size());
        for (long node = 0; node < nodes; ++node)
        {
            long rest = node;
            for (int c = 0; c < channels; ++c, rest /= grid)
                in[static_cast<size_t>(c)] = static_cast<double>(rest % grid) / (grid - 1);
            cmsDoTransform(t, in.data(), out.data(), 1);
            double sum = 0.0;
            for (size_t c = 0; c < out.size(); ++c)
            {
                most[c] = std::max(most[c], 100.0 * out[c]);
                sum += 100.0 * out[c];
            }
            most.back() = std::max(most.back(), sum);
        }
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(h);
    return most;
}
} // namespace

// An output clip on a link whose limiter sits on the total, with a channel limit: the total
// held after the clip moved the limited channel over its limit (cyan 50.222 of 50), and the
// link answered "promise broken" for a plain request, whatever the clip (a maximum, a
// minimum dot, any mode). Every limit holds at every node, on either limiter.
TEST(QuillInkLimitLink, OutputClipKeepsChannelLimitsAndTotal)
{
    const struct
    {
        const char* mode;
        const char* limits;
        const char* total;
        const char* clip; // "ClipMaxOutValues" or "ClipMinOutValues"
        const char* value;
        const char* clipMode; // null: none
    } cases[] = {
        {"clip", "50 100 100 100", "180", "ClipMaxOutValues", "0.95", "32"},
        {"clip", "50 100 100 100", "180", "ClipMaxOutValues", "0.95", "0"},
        {"clip", "50 100 100 100", "180", "ClipMinOutValues", "0.03", nullptr},
        {"clip", "50 100 100 100", "180", "ClipMinOutValues", "0.03", "256"},
        {"clip", "60 100 100 100", "180", "ClipMinOutValues", "0.02", "16"},
        {"clip", "50 100 100 100 100", "180", "ClipMinOutValues", "0.03", nullptr},
        {"clip", "80 60 100 70", "220", "ClipMaxOutValues", "0.9", "32"},
        {"0", "50 100 100 100", "180", "ClipMaxOutValues", "0.95", "32"},
        {"0", "50 100 100 100", "180", "ClipMinOutValues", "0.03", nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string said = std::string(c.mode) + " / " + c.limits + " / " + c.total + " / " +
                                 c.clip + " " + c.value + " / " + (c.clipMode ? c.clipMode : "-");
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("GridA2B0", "9");
        p.SetOption("InkLimitMode", c.mode);
        p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("InkTotal", c.total);
        p.SetOption(c.clip, c.value);
        if (c.clipMode != nullptr) p.SetOption("ClipOutValuesMode", c.clipMode);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << said << ": " << a.why;
        KvVector limits;
        limits.SetString(c.limits);
        const std::vector<double> most = MostNodeInks(*p.GetProfile(), limits.GetDim(), 9);
        for (int i = 0; i < limits.GetDim(); ++i)
            EXPECT_LE(most[static_cast<size_t>(i)], limits[i] + 0.01) << said << ", channel " << i;
        EXPECT_LE(most.back(), std::atof(c.total) + 0.04) << said;
        EXPECT_GE(most.back(), std::atof(c.total) - 10.0) << said;
    }
}

// A least output above a channel's limit leaves that channel no ink that keeps both:
// refused before the work, naming both options. A limit of 0 with the paper end kept at 0
// leaves the channel unused, which any floor allows.
TEST(QuillInkLimitLink, MinimumOutputAboveAChannelLimitIsRefused)
{
    const struct
    {
        const char* limits;
        const char* clipMin;
        const char* clipMode; // null: none
        bool refused;
    } cases[] = {
        {"50 100 100 100", "0.6", nullptr, true},
        {"100 100 100 40", "0.05 0.05 0.05 0.45", "16", true},
        {"100 100 30", "0.02 0.31", nullptr, true},
        {"0 100 100 100", "0.02", nullptr, true},
        {"0 100 100 100", "0.02", "256", false},
        {"50 100 100 100", "0.5", nullptr, false},
        // A limit of 0 is left unused under a paper end kept by either bit.
        {"100 0 100 100", "0.02", "16", false},
    };
    for (const auto& c : cases)
    {
        const std::string said =
            std::string(c.limits) + " / " + c.clipMin + " / " + (c.clipMode ? c.clipMode : "-");
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("GridA2B0", "9");
        p.SetOption("InkLimitMode", "clip");
        p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("ClipMinOutValues", c.clipMin);
        if (c.clipMode != nullptr) p.SetOption("ClipOutValuesMode", c.clipMode);
        const Answer a = Calculate(p);
        if (!c.refused)
        {
            EXPECT_EQ(a.code, 0u) << said << ": " << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << said << ": " << a.why;
        EXPECT_NE(a.why.find("ClipMinOutValues and InkLimitChannel"), std::string::npos)
            << said << ": " << a.why;
    }
}

} // namespace file_QuillInkLinksTest

namespace file_QuillInkLinksTest
{
namespace
{
// The link's A2B0 at one input, read by lcms2 (percent in and out).
std::vector<double> LinkAt(KvICCProfile& profile, const std::vector<double>& inPercent)
{
    const int channels = static_cast<int>(inPercent.size());
    std::vector<double> out(inPercent.size(), -1.0);
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    if (h == nullptr) return out;
    const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(0);
    cmsHTRANSFORM t =
        cmsCreateTransform(h, format, nullptr, format, 0, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (t != nullptr)
    {
        std::vector<double> in(inPercent.size());
        for (size_t c = 0; c < in.size(); ++c)
            in[c] = inPercent[c] / 100.0;
        cmsDoTransform(t, in.data(), out.data(), 1);
        for (double& v : out)
            v *= 100.0;
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(h);
    return out;
}
} // namespace

// A least output with the paper end kept and a total below the most ink: both hold. The
// total folded the clip curves into the grid and the least output was lost (cyan 1 % gave
// 1.01 of a floor of 10, with a total of 300), while a total of 400 kept it.
TEST(QuillInkLimitLink, LeastOutputHoldsWithATotal)
{
    const struct
    {
        const char* limits;
        const char* total;
        const char* clipMin;
        const char* clipMode;
        std::vector<double> in;
    } cases[] = {
        {"100 100 100 100", "300", "0.1", "16", {1, 0, 0, 0}},
        {"100 100 100 100", "300", "0.1", "256", {1, 0, 0, 0}},
        {"100 100 100 100", "300", "0.1", "16", {5, 5, 5, 5}},
        {"100 100 100 100", "300", "0.1", "16", {3, 100, 100, 100}},
        {"100 100 100 100", "240", "0.05", "256", {2, 0, 90, 1}},
        {"90 80 70 60 50", "200", "0.03", "16", {1, 0, 0, 0, 2}},
        {"100 100 100 100", "400", "0.1", "16", {1, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const std::string said =
            std::string(c.limits) + " / " + c.total + " / " + c.clipMin + " / " + c.clipMode;
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("GridA2B0", "9");
        p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("InkTotal", c.total);
        p.SetOption("ClipMinOutValues", c.clipMin);
        p.SetOption("ClipOutValuesMode", c.clipMode);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << said << ": " << a.why;
        const std::vector<double> out = LinkAt(*p.GetProfile(), c.in);
        double sum = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            sum += out[i];
            if (c.in[i] > 0.0)
                EXPECT_GE(out[i], 100.0 * std::atof(c.clipMin) - 0.01) << said << ", channel " << i;
            else
                EXPECT_LE(out[i], 0.01) << said << ", channel " << i;
        }
        EXPECT_LE(sum, std::atof(c.total) + 0.04) << said;
        KvVector limits;
        limits.SetString(c.limits);
        const std::vector<double> most = MostNodeInks(*p.GetProfile(), limits.GetDim(), 9);
        EXPECT_LE(most.back(), std::atof(c.total) + 0.04) << said;
    }
}

} // namespace file_QuillInkLinksTest

namespace file_QuillInkLinksTest
{
// Least outputs that add up past the total are refused however they are spelled: one value
// is every channel's, and the channels are the link's limits (4 at the default). "0.3"
// with a total of 100 was built, "0.3 0.3 0.3 0.3" refused.
TEST(QuillInkLimitLink, LeastOutputsPastTheTotalAreRefused)
{
    const struct
    {
        const char* limits; // null: the default
        const char* clipMin;
        const char* total;
        bool refused;
    } cases[] = {
        {nullptr, "0.3", "100", true},
        {"100 100 100 100", "0.3", "100", true},
        {"100 100", "0.6", "100", true},
        {"100 100 100", "0.3", "100", false},
        {nullptr, "0.3 0.3 0.3 0.3", "100", true},
        {nullptr, "0.2", "100", false},
    };
    for (const auto& c : cases)
    {
        const std::string said =
            std::string(c.limits ? c.limits : "-") + " / " + c.clipMin + " / " + c.total;
        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("GridA2B0", "5");
        if (c.limits != nullptr) p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("InkTotal", c.total);
        p.SetOption("ClipMinOutValues", c.clipMin);
        p.SetOption("ClipOutValuesMode", "256");
        const Answer a = Calculate(p);
        if (!c.refused)
        {
            EXPECT_EQ(a.code, 0u) << said << ": " << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << said << ": " << a.why;
        EXPECT_NE(a.why.find("ClipMinOutValues and InkTotal"), std::string::npos)
            << said << ": " << a.why;
    }
}
} // namespace file_QuillInkLinksTest
