/*
 * Checks three colour transforms: one blends the results of two others, one replaces device values
 * by a black when a Lab colour lies at or below a black point, and one paints a marker over
 * colours that miss themselves after a forward and a back transform. Simple linear transforms feed
 * them, so most expected values can be worked out by hand. The marking tests also go through the
 * global settings database, which the marking transform both reads and fills with defaults, so a
 * fixture resets it around each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Kaleidon/Model/KvMergeClipTrafos.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvMergeClipTrafosTest
{

namespace
{
// out = scale x in + offset, typed dstType.
class Affine : public KvTrafo
{
public:
    Affine(unsigned long srcType, unsigned long dstType, double scale, double offset)
        : fSrc(srcType), fDst(dstType), fScale(scale), fOffset(offset)
    {
    }
    int GetSrcDim() const override { return KvColorType::GetDim(fSrc); }
    int GetDstDim(int) const override { return KvColorType::GetDim(fDst); }
    unsigned long GetSrcType() const override { return fSrc; }
    unsigned long GetDstType(unsigned long) const override { return fDst; }
    KvVector Transform(const KvVector& in) override
    {
        KvVector out(KvColorType::GetDim(fDst), fDst);
        // The input index wraps, so a destination with more channels than the source is still
        // filled: RGB (10, 20, 30) to CMYK with scale 1 and offset 1 gives (11, 21, 31, 11).
        for (int i = 0; i < out.GetDim(); ++i)
            out[i] = fScale * in[i % in.GetDim()] + fOffset;
        return out;
    }

private:
    unsigned long fSrc, fDst;
    double fScale, fOffset;
};

std::string Stored(const char* key)
{
    // The fallback text tells a key that was never written from one that holds a default.
    const KvString s = KvGlobalData::mgDataBase->GetString(key, "<missing>");
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// Starts and ends with empty engine settings.
class KvMarkOOGTrafoTest : public ::testing::Test
{
protected:
    // Transforming can write defaults into the global database, so without a reset on both sides
    // the check for a missing key would depend on which tests ran before.
    void SetUp() override { KvGlobalData::Init(); }
    void TearDown() override { KvGlobalData::Init(); }
};
} // namespace

TEST(KvMergeColorTrafo, BlendsByTheFactor)
{
    const KvVector v(3, 'RGB ', 10, 20, 30);
    struct Case
    {
        double factor, channel0;
    };
    // first: 2v (20), second: v + 100 (110).
    const Case cases[] = {{0, 20}, {1, 110}, {0.25, 0.75 * 20 + 0.25 * 110}};
    for (const Case& c : cases)
    {
        // Channel 0 of the input is 10, so the two results are 20 and 110; factor 0.25 gives 15 +
        // 27.5 = 42.5. The last argument 0 names no merge space, and the result keeps the type
        // RGB.
        KvMergeColorTrafo t(new Affine('RGB ', 'RGB ', 2, 0), new Affine('RGB ', 'RGB ', 1, 100),
                            true, c.factor, 0);
        const KvVector r = t.Transform(v);
        EXPECT_DOUBLE_EQ(r[0], c.channel0) << c.factor;
        EXPECT_EQ(r.GetType(), 'RGB ');
        EXPECT_EQ(t.GetDstType(0), 'RGB ');
    }

    // Only the second transform: its result whatever the factor.
    KvMergeColorTrafo second(nullptr, new Affine('RGB ', 'CMYK', 1, 1), true, 0.7, 0);
    EXPECT_EQ(second.GetSrcDim(), 3);
    EXPECT_EQ(second.GetDstDim(3), 4);
    const KvVector r = second.Transform(v);
    EXPECT_EQ(r.GetType(), 'CMYK');
    EXPECT_DOUBLE_EQ(r[0], 11);

    // Nothing held: no result (the base alone would copy the input).
    KvMergeColorTrafo none(nullptr, nullptr, false, 0.5, 0);
    EXPECT_EQ(none.Transform(v).GetDim(), 0);
    EXPECT_DOUBLE_EQ(none.KvMergeTrafo::Transform(v)[2], 30);

    // Results of different dimensions.
    KvMergeColorTrafo mismatch(new Affine('RGB ', 'RGB ', 1, 0), new Affine('RGB ', 'CMYK', 1, 0),
                               true, 0.5, 0);
    // Three channels cannot be blended with four, so this must raise error 23 instead of returning
    // a partial blend.
    EXPECT_EQ(ErrorOf([&] { mismatch.Transform(v); }), 23u);
}

TEST(KvMergeColorTrafo, MergeSpaceConvertsBothBeforeBlending)
{
    // Scale 0 with offset 255 yields white for any input, so a black input makes the blend run
    // exactly between black and white.
    KvMergeColorTrafo t(new Affine('RGB ', 'RGB ', 1, 0), new Affine('RGB ', 'RGB ', 0, 255), true,
                        0.5, 'Lab ');
    EXPECT_EQ(t.GetDstType('RGB '), 'Lab ');
    EXPECT_EQ(t.GetDstDim(3), 3);
    const KvVector black(3, 'RGB ', 0, 0, 0);
    const KvVector r = t.Transform(black);
    ASSERT_EQ(r.GetType(), 'Lab ');
    const KvVector l1 = KvColorConversion('Lab ', black);
    const KvVector l2 = KvColorConversion('Lab ', KvVector(3, 'RGB ', 255, 255, 255));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r[i], 0.5 * (l1[i] + l2[i]), 1e-9);
    // Blended in Lab, not in RGB: the RGB midpoint converts to another lightness.
    EXPECT_GT(
        std::fabs(r[0] - KvColorConversion('Lab ', KvVector(3, 'RGB ', 127.5, 127.5, 127.5))[0]),
        1);
}

TEST(KvClipBlackTrafo, ReplacesColoursAtOrBelowTheBlackPoint)
{
    KvClipBlackTrafo clip(KvVector(3, 'Lab ', 10, 0, 0), KvVector(4, 'CMYK', 80, 70, 70, 100));
    const KvVector dcs(4, 'CMYK', 1, 2, 3, 4);
    struct Case
    {
        double L, a, b;
        bool clipped;
    };
    // The cases fit one rule: L must not exceed 10, and a and b must each differ from the black
    // point by less than 1 plus the depth below it. At L = 9 that limit is 2, so b = 1.99 is
    // clipped and b = 2 is not; at L = 8 it is 3, so a = 2.5 is clipped.
    const Case cases[] = {
        {9.5, 0, 0, true}, {9.5, 2, 0, false}, {10.5, 0, 0, false},
        {8, 2.5, 0, true}, {10, 0, 0, true},   {10, 0.99, 0, true},
        {10, 1, 0, false}, {9, 0, 1.99, true}, {9, 0, 2, false},
    };
    for (const Case& c : cases)
    {
        const bool expect = c.clipped;
        const KvVector r = clip.ClipDCSVector(KvVector(3, 'Lab ', c.L, c.a, c.b), dcs);
        EXPECT_EQ(r.GetType(), 'CMYK');
        EXPECT_DOUBLE_EQ(r[3], expect ? 100 : 4) << c.L << " " << c.a << " " << c.b;
        EXPECT_DOUBLE_EQ(r[0], expect ? 80 : 1);
    }

    // A black point off the neutral axis: differences are taken channel by channel.
    KvClipBlackTrafo tinted(KvVector(3, 'Lab ', 10, 3, -4), KvVector(4, 'CMYK', 80, 70, 70, 100));
    // At the black point's own a and b the difference is 0 and the colour is clipped; the neutral
    // colour differs by 3 and 4, too far at this depth.
    EXPECT_DOUBLE_EQ(tinted.ClipDCSVector(KvVector(3, 'Lab ', 9.5, 3, -4), dcs)[3], 100);
    EXPECT_DOUBLE_EQ(tinted.ClipDCSVector(KvVector(3, 'Lab ', 9.5, 0, 0), dcs)[3], 4);

    // Through a chain's reference vector; no reference vector leaves the value alone.
    EXPECT_DOUBLE_EQ(clip.Transform(dcs)[0], 1);
    // Transform receives only device values, so the Lab colour to test has to be set beforehand.
    clip.SetRefVector(KvVector(3, 'Lab ', 9.5, 0, 0));
    EXPECT_DOUBLE_EQ(clip.Transform(dcs)[0], 80);

    // Without a device black: the black of the device values' type.
    KvClipBlackTrafo own(KvVector(3, 'Lab ', 10, 0, 0), KvVector());
    const KvVector r = own.ClipDCSVector(KvVector(3, 'Lab ', 5, 0, 0), dcs);
    const KvVector black = GetBlack('CMYK', 1);
    ASSERT_EQ(r.GetDim(), black.GetDim());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r[i], black[i]);

    // A black point in another type is converted to Lab.
    const KvVector xyz = KvColorConversion('XYZ ', KvVector(3, 'Lab ', 10, 0, 0));
    // The probes lie 0.5 to either side of L = 10, so rounding in the conversion to XYZ and back
    // cannot change the outcome.
    KvClipBlackTrafo fromXYZ(xyz, KvVector(4, 'CMYK', 80, 70, 70, 100));
    EXPECT_DOUBLE_EQ(fromXYZ.ClipDCSVector(KvVector(3, 'Lab ', 9.5, 0, 0), dcs)[3], 100);
    EXPECT_DOUBLE_EQ(fromXYZ.ClipDCSVector(KvVector(3, 'Lab ', 10.5, 0, 0), dcs)[3], 4);
}

TEST_F(KvMarkOOGTrafoTest, MarksColoursThatMissThemselvesAndStoresDefaults)
{
    // Forward Lab -> Lab unchanged; back adds 3 to every channel: dE76 = 3 sqrt(3) = 5.196.
    KvMarkOOGTrafo t(new Affine('Lab ', 'Lab ', 1, 0), new Affine('Lab ', 'Lab ', 1, 3), true);
    EXPECT_EQ(t.GetSrcType(), 'Lab ');
    // Constructing the transform writes no settings; the defaults appear with the first Transform.
    EXPECT_EQ(Stored("OOGLimit"), "<missing>");
    const KvVector v(3, 'Lab ', 50, 10, 10);
    KvVector r = t.Transform(v);
    // Marked: magenta as Lab.
    const KvVector magenta = KvColorConversion('Lab ', KvVector(3, 'RGB ', 255, 0, 255));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r[i], magenta[i], 1e-9);
    EXPECT_EQ(Stored("OOGLimit"), "5");
    EXPECT_EQ(Stored("OOGMethod"), "dE76");
    EXPECT_EQ(Stored("OOGColor"), "255 0 255");

    // Back by 2.8 per channel: dE76 4.85, below the limit; the forward result stays.
    KvMarkOOGTrafo inside(new Affine('Lab ', 'Lab ', 1, 0), new Affine('Lab ', 'Lab ', 1, 2.8),
                          true);
    // This second object finds the limit 5 that the first one stored.
    r = inside.Transform(v);
    EXPECT_DOUBLE_EQ(r[0], 50);
}

TEST_F(KvMarkOOGTrafoTest, SettingsAreReadOnceAndABadMarkerFallsBackToMagenta)
{
    // Both settings must be in place before the first Transform, because that is when they are
    // read.
    KvGlobalData::SetDouble("OOGLimit", 0.5);
    KvGlobalData::SetString("OOGColor", "not a colour");
    KvMarkOOGTrafo t(new Affine('Lab ', 'Lab ', 1, 0), new Affine('Lab ', 'Lab ', 1, 1), true);
    const KvVector v(3, 'Lab ', 50, 10, 10);
    const KvVector magenta = KvColorConversion('Lab ', MagentaRGB());
    KvVector r = t.Transform(v); // 1.73 > 0.5
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r[i], magenta[i], 1e-9);
    // The limit was read on first use and is kept.
    KvGlobalData::SetDouble("OOGLimit", 10);
    // The miss of 1.73 lies below the new limit of 10, so reading the setting again would leave
    // the colour unmarked.
    r = t.Transform(v);
    EXPECT_NEAR(r[0], magenta[0], 1e-9);

    KvGlobalData::SetString("OOGColor", "0 255 0");
    // A new object reads the current settings, including the limit of 10. The back offset of 20
    // gives a dE76 of about 34.6, enough to be marked.
    KvMarkOOGTrafo green(new Affine('Lab ', 'Lab ', 1, 0), new Affine('Lab ', 'Lab ', 1, 20), true);
    r = green.Transform(v);
    const KvVector g = KvColorConversion('Lab ', KvVector(3, 'RGB ', 0, 255, 0));
    EXPECT_NEAR(r[1], g[1], 1e-9);

    KvMarkOOGTrafo empty(nullptr, nullptr, false);
    EXPECT_EQ(empty.GetSrcType(), 0u);
    EXPECT_EQ(empty.GetDstType('RGB '), 'RGB ');
    // The destination type comes from the forward transform, not from the back transform, which
    // ends in Lab.
    KvMarkOOGTrafo toCMYK(new Affine('Lab ', 'CMYK', 1, 0), new Affine('CMYK', 'Lab ', 1, 0), true);
    EXPECT_EQ(toCMYK.GetDstType('Lab '), 'CMYK');
    EXPECT_EQ(ErrorOf([&] { empty.Transform(v); }), 20u);
}

} // namespace file_KvMergeClipTrafosTest
