// The linearization device link: the tone value increase targets read from the options,
// the refusal of malformed channel targets, and the "Curves" method's fit.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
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
    // A target that is no list of pairs is refused by the option check before any work,
    // naming the channel's key (the parser's own "needs pairs of numbers" named neither);
    // pairs that do not start at 0 by the parser.
    const struct
    {
        const char* text;
        int line;            // 0: the option check
        const char* message; // the start of the refusal when line is 0
    } cases[] = {{"0 5 50 15 100 0", 3775, ""},
                 {"0 0 50", 0, "LinearizationTVIChannel2: \"0 0 50\""},
                 // Points that rise, an aim curve that reaches the solid at 40 %: the link
                 // used to be written, printing cyan solid from 40 % on.
                 {"0 0 20 40 100 0", 0,
                  "\"LinearizationTVIChannel2\" \"0 0 20 40 100 0\": the aim reaches 100 %"}};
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
            if (c.line != 0)
                EXPECT_EQ(e.GetLine(), c.line) << c.text;
            else
                EXPECT_EQ(std::string(e.GetMessage()).rfind(c.message, 0), 0u) << e.GetMessage();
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

} // namespace file_QuillLinearizationLinkTest
