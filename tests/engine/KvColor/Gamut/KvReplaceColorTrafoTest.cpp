#include "KvColor/Gamut/KvReplaceColorTrafo.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "TestSupport.h"

namespace file_KvReplaceColorTrafoTest
{

namespace
{
KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, 'CMYK', c, m, y, k); }
KvVector Lab(double L, double a, double b) { return KvVector(3, 'Lab ', L, a, b); }

// CMYK unchanged on colours and 8/16-bit planes, counting what it converts.
class CountingCMYK : public KvTrafo
{
public:
    explicit CountingCMYK(bool planes = true) : fPlanes(planes) {}
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetSrcType() const override { return 'CMYK'; }
    unsigned long GetDstType(unsigned long) const override { return 'CMYK'; }
    KvVector Transform(const KvVector& x) override
    {
        ++colours;
        return x;
    }
    bool CanMatch8() const override { return fPlanes; }
    bool CanMatch16() const override { return fPlanes; }
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStep,
                      long* dstStep, KvProgress*) override
    {
        Copy(count, src, dst, srcStep, dstStep);
    }
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStep,
                       long* dstStep, KvProgress*) override
    {
        Copy(count, src, dst, srcStep, dstStep);
    }
    template <class T> void Copy(long count, T** src, T** dst, long* srcStep, long* dstStep)
    {
        ++calls;
        pixels += count;
        for (long k = 0; k < count; ++k)
            for (int i = 0; i < 4; ++i)
                dst[i][k * dstStep[i]] = src[i][k * srcStep[i]];
    }
    bool fPlanes;
    int colours = 0;
    int calls = 0;
    long pixels = 0;
};

class CountingCMYKToLab : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return 'CMYK'; }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    KvVector Transform(const KvVector& x) override
    {
        ++calls;
        return Lab(100 - x[3], -x[0] / 2, -x[2] / 2);
    }
    int calls = 0;
};
} // namespace

TEST(KvReplaceColorTrafo, SpotRuleReplacesWithoutTheWrappedTransform)
{
    CountingCMYKToLab* wrapped = new CountingCMYKToLab();
    KvReplaceColorTrafo t(wrapped, true);
    EXPECT_EQ(t.GetMode(), 255);
    t.AddSpot(CMYK(100, 0, 0, 0), Lab(55, -37, -50), 1, 1);
    EXPECT_EQ(t.Transform(CMYK(99.5, 0.4, 0, 0)), Lab(55, -37, -50));
    EXPECT_EQ(wrapped->calls, 0);
    EXPECT_LT(t.Transform(CMYK(98.9, 0, 0, 0)).Distance(Lab(100, -49.45, 0)), 1e-9);
    EXPECT_EQ(wrapped->calls, 1);
    // Mode without bit 1: the rule is not used.
    t.SetMode(2);
    EXPECT_LT(t.Transform(CMYK(99.5, 0.4, 0, 0)).Distance(Lab(100, -49.75, 0)), 1e-9);
    EXPECT_EQ(t.GetSrcType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(t.GetDstDim(4), 3);
    EXPECT_STREQ(t.GetTypeName(), "KvReplaceColorTrafo");
}

TEST(KvReplaceColorTrafo, GradientRulesOnColours)
{
    KvReplaceColorTrafo t(new CountingCMYK(), true);
    t.AddGradient(CMYK(0, 0, 0, 0), CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 0), CMYK(30, 30, 30, 100),
                  2, 1);
    ASSERT_EQ(t.GetRules(2).GetCount(), 1);
    EXPECT_EQ(t.GetRules(2)[0].kind, 2);
    const KvVector r = t.Transform(CMYK(0, 0, 0, 50));
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(r[i], 15);
    EXPECT_DOUBLE_EQ(r[3], 50);
    // Off the line by more than the tolerance: unchanged.
    EXPECT_EQ(t.Transform(CMYK(2, 0, 0, 50)), CMYK(2, 0, 0, 50));
    // Start and end within the tolerance: a spot rule from start to replacement start.
    t.AddGradient(CMYK(10, 10, 10, 10), CMYK(10.5, 10, 10, 10), CMYK(1, 2, 3, 4), CMYK(9, 9, 9, 9),
                  4, 1);
    ASSERT_EQ(t.GetRules(4).GetCount(), 1);
    EXPECT_EQ(t.GetRules(4)[0].kind, 1);
    EXPECT_EQ(t.GetRules(4)[0].dstColor, CMYK(1, 2, 3, 4));
    // Lists other than 1, 2, 4: error 3, nothing added.
    EXPECT_EQ(ErrorCode([&] { t.AddSpot(CMYK(0, 0, 0, 0), CMYK(0, 0, 0, 0), 3, 1); }), 3);
    EXPECT_EQ(ErrorCode([&] {
                  t.AddGradient(CMYK(0, 0, 0, 0), CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 0),
                                CMYK(0, 0, 0, 0), 0, 1);
              }),
              3);
    EXPECT_EQ(t.GetRules(1).GetCount() + t.GetRules(2).GetCount() + t.GetRules(4).GetCount(), 2);
    KvReplaceColorTrafo::Rule bad;
    KvVector out;
    EXPECT_EQ(ErrorCode([&] { t.Replace(bad, CMYK(0, 0, 0, 0), out, 0); }), 1);
    unsigned char px[4] = {};
    EXPECT_EQ(ErrorCode([&] { t.Replace8Bit(bad, px, px, 4, 4); }), 1);
    t.Clear();
    EXPECT_EQ(t.GetRules(2).GetCount(), 0);
}

TEST(KvReplaceColorTrafo, IntegerCopiesOfARule)
{
    KvReplaceColorTrafo t(nullptr, false);
    t.AddGradient(CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 0), CMYK(30, 30, 30, 100), CMYK(0, 0, 0, 0), 2,
                  1);
    const KvReplaceColorTrafo::Rule& rule = t.GetRules(2)[0];
    EXPECT_EQ(rule.intSrc[3], 255);
    EXPECT_EQ(rule.intSrcDelta[3], -255); // a falling gradient keeps its sign
    EXPECT_EQ(rule.intDst[0], 77);        // 30 % rounded half up
    EXPECT_EQ(rule.intDstDelta[0], -77);
    EXPECT_EQ(rule.lengthSqr, 65025);
    EXPECT_EQ(rule.tolerance8, 3); // 1 of 100 -> 2.55
}

TEST(KvReplaceColorTrafo, PixelsAreReplacedLikeColours)
{
    // A falling gradient and a rising one, with colours on them and beyond their ends.
    KvReplaceColorTrafo t(new CountingCMYK(), true);
    t.AddGradient(CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 60), CMYK(30, 30, 30, 100), CMYK(10, 10, 10, 60),
                  2, 1);
    t.AddGradient(CMYK(0, 20, 0, 0), CMYK(0, 60, 0, 0), CMYK(10, 20, 0, 0), CMYK(30, 60, 0, 0), 4,
                  1);
    const KvVector cases[] = {CMYK(0, 0, 0, 80), CMYK(0, 0, 0, 40), CMYK(0, 80, 0, 0),
                              CMYK(0, 30, 0, 0), CMYK(20, 40, 60, 10)};
    for (const KvVector& x : cases)
    {
        const KvVector expected = t.Transform(x);
        EXPECT_EQ(t.TestTransform(x, expected), 0) << x[1] << " " << x[3];
    }
    // Beyond a run's end the colour is not the gradient's: unchanged (80 % magenta used to
    // take the line's extension, 40 % cyan).
    EXPECT_EQ(t.Transform(CMYK(0, 0, 0, 40)), CMYK(0, 0, 0, 40));
    EXPECT_EQ(t.Transform(CMYK(0, 80, 0, 0)), CMYK(0, 80, 0, 0));
    EXPECT_EQ(t.TestTransform(CMYK(0, 0, 0, 80), CMYK(0, 0, 0, 80)), 1 | 2 | 4);
}

// A gradient maps its run only: colours beyond either end by more than the tolerance are
// left alone, those within it take the end's replacement, so results stay within the
// replacement's run (cyan 0 used to become -20, cyan 100 became 180). Colours, 8 and
// 16 bits agree.
TEST(KvReplaceColorTrafo, ColoursBeyondARunAreNotTheGradients)
{
    KvReplaceColorTrafo t(new CountingCMYK(), true);
    t.AddGradient(CMYK(20, 0, 0, 0), CMYK(40, 0, 0, 0), CMYK(20, 0, 0, 0), CMYK(60, 0, 0, 0), 1, 2);
    const struct
    {
        double in, out;
    } rows[] = {{0, 0}, {100, 100}, {45, 45}, {19, 20}, {20, 20}, {30, 40}, {40, 60}, {41, 60}};
    for (const auto& row : rows)
    {
        const KvVector r = t.Transform(CMYK(row.in, 0, 0, 0));
        EXPECT_NEAR(r[0], row.out, 1e-9) << row.in;
        EXPECT_EQ(t.TestTransform(CMYK(row.in, 0, 0, 0), r), 0) << row.in;
    }
}

TEST(KvReplaceColorTrafo, RunsOfEqualPixelsAndModeZero)
{
    CountingCMYK* wrapped = new CountingCMYK();
    KvReplaceColorTrafo t(wrapped, true);
    t.AddSpot(CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 90), 4, 1);
    std::vector<unsigned char> image(4 * 1000, 0);
    for (int k = 0; k < 1000; ++k)
        image[4 * k + 3] = 255;
    t.Match8(1000, 1, image.data(), image.data(), 0, 0, nullptr);
    EXPECT_EQ(wrapped->calls, 1);
    EXPECT_EQ(image[3], 230);
    EXPECT_EQ(image[4 * 999 + 3], 230);

    t.SetMode(0);
    std::vector<unsigned short> wide(4 * 10, 65535);
    t.Match16(10, 1, wide.data(), wide.data(), 0, 0, nullptr);
    EXPECT_EQ(wrapped->pixels, 1 + 10);
    EXPECT_EQ(wide[3], 65535);
    EXPECT_EQ(t.Transform(CMYK(0, 0, 0, 100)), CMYK(0, 0, 0, 100));

    // A wrapped transform without planes: no 8-bit path, and TestTransform leaves 2 clear.
    KvReplaceColorTrafo colourOnly(new CountingCMYK(false), true);
    EXPECT_FALSE(colourOnly.CanMatch8());
    EXPECT_EQ(colourOnly.TestTransform(CMYK(1, 2, 3, 4), CMYK(1, 2, 3, 4)), 0);
    unsigned char px[4] = {};
    unsigned char* planes[4] = {px, px + 1, px + 2, px + 3};
    long steps[4] = {1, 1, 1, 1};
    EXPECT_EQ(ErrorCode([&] { colourOnly.MatchPlanes8(1, planes, planes, steps, steps, nullptr); }), 2);
    KvReplaceColorTrafo empty(nullptr, false);
    EXPECT_EQ(ErrorCode([&] { empty.MatchPlanes8(1, planes, planes, steps, steps, nullptr); }), 2);
    EXPECT_EQ(empty.TestTransform(CMYK(1, 2, 3, 4), CMYK(1, 2, 3, 4)), 0);
}

TEST(KvReplaceColorTrafo, Options)
{
    KvReplaceColorTrafo t(new CountingCMYK(), true);
    struct Case
    {
        const char* key;
        const char* value;
        int code;
    } cases[] = {
        {"replacespot", "CMYK 100 0 0 0 CMYK 90 0 0 0 Mode 1 Tolerance 2", 0},
        {"ReplaceSpot", "CMYK 99,5 0 0 0 CMYK 90 0 0 0 Tolerance 0.5 Mode 4", 0},
        {"ReplaceSpot", "CMYK 100 0 0 0 CMYK 90 0 0 0", 3},          // no list
        {"ReplaceSpot", "CMYK 100 0 0 0", 3},                        // one colour
        {"ReplaceSpot", "CMYK 100 0 0 CMYK 1 2 3 4 Mode 1", 3},      // too few numbers
        {"ReplaceSpot", "Fooo 1 2 3 CMYK 1 2 3 4 Mode 1", 3},        // no colour type
        {"ReplaceSpot", "CMYK 1 2 3 nan CMYK 1 2 3 4 Mode 1", 3},    // not a number
        {"ReplaceSpot", "CMYK 1 2 3 4 CMYK 1 2 3 4 Mode 1 Mode 2 Mode 4", 3},
        {"ReplaceSpot", "CMYK 1 2 3 4 CMYK 1 2 3 4 Mode 1 Tolerance -1", 3},
        {"ReplaceGradient", "CMYK 0 0 0 0 CMYK 0 0 0 100 CMYK 0 0 0 0 CMYK 30 30 30 100 Mode 2", 0},
        // Ends of one side in two colour types.
        {"ReplaceGradient", "CMY 0 0 100 CMYK 5 0 0 60 CMYK 30 30 30 100 CMYK 80 5 10 60 Mode 4", 3},
        {"ReplaceGradient", "CMYK 0 0 0 0 CMYK 0 0 0 100 CMYK 0 0 0 0 Lab 50 0 0 Mode 4", 3},
        {"ReplaceGradient", "RGB 0 0 0 CMY 0 0 100 CMYK 0 0 0 0 CMYK 0 0 0 100 Mode 4", 3},
        // Checked as a transform handle's rules are: colours of the wrapped transform's
        // types and within their ranges, a tolerance within the input's range (each of
        // these used to be taken).
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Mode 1", 3},
        {"ReplaceSpot", "CMYK 120 0 0 0 CMYK 90 0 0 0 Mode 1", 3},
        {"ReplaceGradient", "CMYK 0 0 0 0 CMYK 0 0 0 100 CMYK 0 0 0 0 CMYK 30 30 -30 100 Mode 2", 3},
        {"ReplaceSpot", "CMYK 100 0 0 0 CMYK 90 0 0 0 Mode 1 Tolerance 1000", 3},
        {"ReplaceMode", "-5", 3},
        {"ReplaceMode", "abc", 3},
        {"ReplaceMode", "3", 0},
        {"Replace", "1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.ApplyOption(c.key, c.value), c.code) << c.key << " " << c.value;
    EXPECT_EQ(t.GetMode(), 3);
    ASSERT_EQ(t.GetRules(1).GetCount(), 1);
    EXPECT_DOUBLE_EQ(t.GetRules(1)[0].tolerance, 2);
    ASSERT_EQ(t.GetRules(4).GetCount(), 1);
    EXPECT_DOUBLE_EQ(t.GetRules(4)[0].srcColor[0], 99.5);
    EXPECT_DOUBLE_EQ(t.GetRules(4)[0].tolerance, 0.5);
    EXPECT_EQ(t.GetRules(2).GetCount(), 1);
    EXPECT_EQ(t.ApplyOption("ReplaceMode", ""), 0);
    EXPECT_EQ(t.GetMode(), 255);
    // Without a wrapped transform no rule can be held to its types.
    KvReplaceColorTrafo empty(nullptr, false);
    EXPECT_EQ(empty.ApplyOption("ReplaceSpot", "CMYK 100 0 0 0 CMYK 90 0 0 0 Mode 1"), 3);
    EXPECT_EQ(empty.GetRules(1).GetCount(), 0);
}

TEST(KvReplaceColorTrafo, PixelCodesRoundAndSaturate)
{
    KvReplaceColorTrafo t(new CountingCMYK(), true);
    // Black 0..50 % becomes 0..100 % black with cyan falling from 50 % to 0.
    t.AddGradient(CMYK(0, 0, 0, 0), CMYK(0, 0, 0, 50), CMYK(50, 0, 0, 0), CMYK(0, 0, 0, 100), 2, 1);
    // Black 0..100 % also gets cyan 0..30 % (77 codes): at code 128 the shift is
    // 77 x 128 / 255 = 38.65, rounded to 39.
    t.AddGradient(CMYK(0, 0, 0, 0), CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 0), CMYK(30, 0, 0, 100), 4,
                  1);
    // 80 % black lies beyond the first rule's end: not its colour (it used to become
    // black 160 and cyan -30, saturated in codes); the second rule gives 80 % of 30 %
    // cyan: 77 x 204 / 255 = 61.6, rounded to 62.
    unsigned char px[4] = {0, 0, 0, 204};
    unsigned char* planes[4] = {px, px + 1, px + 2, px + 3};
    long steps[4] = {1, 1, 1, 1};
    t.MatchPlanes8(1, planes, planes, steps, steps, nullptr);
    EXPECT_EQ(px[3], 204);
    EXPECT_EQ(px[0], 62);
    const KvVector r = t.Transform(CMYK(0, 0, 0, 80));
    EXPECT_NEAR(r[0], 24, 1e-9);
    EXPECT_NEAR(r[3], 80, 1e-9);

    KvReplaceColorTrafo post(new CountingCMYK(), true);
    post.AddGradient(CMYK(0, 0, 0, 0), CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 0), CMYK(30, 0, 0, 100), 4,
                     1);
    unsigned char mid[4] = {0, 0, 0, 128};
    unsigned char* midPlanes[4] = {mid, mid + 1, mid + 2, mid + 3};
    post.MatchPlanes8(1, midPlanes, midPlanes, steps, steps, nullptr);
    EXPECT_EQ(mid[0], 39);
    EXPECT_EQ(mid[3], 128);

    // 16 bits: the rule's codes scaled by 257 (255 -> 65535).
    KvReplaceColorTrafo spot(new CountingCMYK(), true);
    spot.AddSpot(CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 90), 4, 1);
    unsigned short wide[4] = {0, 0, 0, 65535};
    unsigned short* widePlanes[4] = {wide, wide + 1, wide + 2, wide + 3};
    spot.MatchPlanes16(1, widePlanes, widePlanes, steps, steps, nullptr);
    EXPECT_EQ(wide[3], 230 * 257);
    unsigned short full[4] = {0, 0, 0, 65535};
    unsigned short* fullPlanes[4] = {full, full + 1, full + 2, full + 3};
    post.MatchPlanes16(1, fullPlanes, fullPlanes, steps, steps, nullptr);
    EXPECT_EQ(full[3], 65535);
    EXPECT_EQ(full[0], 77 * 257);
}

} // namespace file_KvReplaceColorTrafoTest
