/*
 * Checks how colours are carried from one medium's black and white points to another's, using
 * hand-computed matrices and numbers. The renderings are given their points by constructor or
 * Init, work out what they need on the next use, and then map single colours through Transform.
 * Bad types, modes, factors and source whites must come back as error codes, and a transform must
 * still work after good values follow bad ones. Custom renderings also read their mode and factor
 * from the global settings, so those tests reset that shared store before and after. The closing
 * test runs forward and inverse renderings back to back over a grid of colours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvWhiteXYZTrafoTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");

KvVector XYZ(double x, double y, double z)
{
    return KvVector(3, kXYZ, x, y, z);
}
KvVector Lab(double l, double a, double b)
{
    return KvVector(3, kLab, l, a, b);
}
// The destination white of the adaptation tests, on the same Y = 100 scale as D50XYZ(), so
// adapting between the two leaves the white's luminance alone.
const KvVector kD65 = XYZ(95.047, 100.0, 108.883);

// The dimension is asserted first because the channel reads below need three elements. That
// assertion leaves only this helper, and the calling test goes on.
void ExpectVec(const KvVector& got, const KvVector& want, double tol, unsigned long type = kXYZ)
{
    ASSERT_EQ(got.GetDim(), 3);
    EXPECT_EQ(got.GetType(), type);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got(i), want(i), tol) << "channel " << i;
}

// Seven lightness steps (5 to 95) times five a and five b steps (-40 to 40) give 175 colours. The
// steps are whole numbers, so the double loop counters reach their end values exactly.
std::vector<KvVector> XYZGrid()
{
    std::vector<KvVector> grid;
    for (double L = 5; L <= 95; L += 15)
        for (double a = -40; a <= 40; a += 20)
            for (double b = -40; b <= 40; b += 20)
                grid.push_back(KvCIEConversion(kXYZ, Lab(L, a, b)));
    return grid;
}
} // namespace

// --- KvWhiteXYZTrafo ------------------------------------------------------------------

TEST(KvWhiteXYZTrafo, SameWhitesGiveTheUnitMatrixForEveryType)
{
    // With equal whites the diagonal cone factors are 1 and the cone matrix cancels against its
    // inverse, apart from rounding. Hence the small tolerances instead of exact equality.
    for (int type : {0, 1, 2, 3, 4, 6})
    {
        SCOPED_TRACE(type);
        KvWhiteXYZTrafo t(D50XYZ(), D50XYZ(), type);
        EXPECT_TRUE(t.GetXYZMatrix().IsUnit(1e-12));
        for (const KvVector& c : XYZGrid())
            ExpectVec(t.Transform(c), c, 1e-9);
        EXPECT_EQ(t.GetOption(), 0);
    }
}

TEST(KvWhiteXYZTrafo, SourceWhiteMapsOntoDestinationWhite)
{
    // The whites must meet whichever cone matrix is used, and a pure matrix has no offset, so zero
    // has to stay zero.
    for (int type : {0, 1, 2, 3, 4, 6})
    {
        SCOPED_TRACE(type);
        KvWhiteXYZTrafo t(D50XYZ(), kD65, type);
        ExpectVec(t.Transform(D50XYZ()), kD65, 1e-9);
        ExpectVec(t.Transform(ZeroXYZ()), ZeroXYZ(), 1e-12);
    }
    // The fixed matrix of type 6 is not Bradford.
    KvWhiteXYZTrafo fixed(D50XYZ(), kD65, 6), bradford(D50XYZ(), kD65, 2);
    // Whites alone cannot tell two adaptation types apart, as both send D50 to D65. A saturated
    // colour away from the neutral axis shows the difference.
    const KvVector red = KvCIEConversion(kXYZ, Lab(50, 60, 30));
    EXPECT_GT(fixed.Transform(red).Distance(bradford.Transform(red)), 1e-3);
    // Bradford is the matrix of the chromatic adaptation formulas.
    const KvMatrix want = KvChromaticAdaptationMatrix(XYZ2Bradford(), D50XYZ(), kD65);
    // The elements are compared one by one against an independently built matrix, which also
    // catches a transposed result that a neutral colour might not reveal clearly.
    const KvMatrix got = bradford.GetXYZMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got(r, c), want(r, c), 1e-12);
}

// Type 0 is not in the table because it is plain scaling, which has its own test with simple
// numbers.
TEST(KvWhiteXYZTrafo, AdaptationMatricesD50ToD65)
{
    // C^-1 diag(C D65 / C D50) C computed by hand for each cone matrix: every type is
    // bound to its own matrix (von Kries and the equal-energy LMS differ in the fifth
    // decimal only).
    struct Case
    {
        int type;
        double m[9];
    };
    // The matrices are stored row by row. In types 1 and 3 the last row is 0, 0, 1.31995, which is
    // the ratio of the Z values, 108.883 / 82.49.
    const Case cases[] = {
        {1,
         {0.984490746327, -0.0546501347023, 0.06773446126, -0.00600292968312, 1.00478970347,
          0.0012102331536, 0, 0, 1.31995393381}},
        {2,
         {0.955552529813, -0.0230521463565, 0.0632542091296, -0.0282989297172, 1.00993313181,
          0.0210361210095, 0.012318111481, -0.0205177262727, 1.33042866188}},
        {3,
         {0.984486918727, -0.0546550326719, 0.0677448728753, -0.00600288193273, 1.00478667667,
          0.00121384663567, 0, 0, 1.31995393381}},
        {4,
         {0.959914287409, -0.0292969820716, 0.0657263015536, -0.0211815962406, 0.998845631371,
          0.0261579145646, 0.00137168324746, 0.00444130801972, 1.31296655957}},
        {6,
         {0.889305311968, 0.0349328327149, 0.0703951818222, -0.080169737809, 1.05583408796,
          0.0260220308307, -0.00613239045185, 0.00850901725364, 1.31680668399}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        KvWhiteXYZTrafo t(D50XYZ(), kD65, c.type);
        const KvMatrix m = t.GetXYZMatrix();
        // The tolerance has to stay far below the gap between types 1 and 3: their first elements,
        // 0.984490746 and 0.984486919, differ by only about 4e-6, so a loose check would accept a
        // mix-up of the two.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(m(r, k), c.m[3 * r + k], 1e-10) << r << "," << k;
    }
}

TEST(KvWhiteXYZTrafo, PlainScalingAndMatrixAfterInit)
{
    // Plain scaling multiplies a channel by the ratio of the whites: X = 45 * 95 / 90 = 47.5, Y
    // stays 30, and Z = 20 * 85 / 80 = 21.25.
    KvWhiteXYZTrafo t(XYZ(90, 100, 80), XYZ(95, 100, 85), KvWhiteXYZTrafo::kAdaptXYZScaling);
    ExpectVec(t.Transform(XYZ(45, 30, 20)), XYZ(45 * 95.0 / 90, 30, 20 * 85.0 / 80), 1e-12);

    // Init with new whites: the next GetXYZMatrix already holds the new matrix.
    t.Init(XYZ(100, 100, 100), XYZ(50, 100, 200), KvWhiteXYZTrafo::kAdaptXYZScaling);
    // Init only marks the matrix as stale. The call to GetXYZMatrix below has to rebuild it
    // without a Transform in between.
    EXPECT_TRUE(t.NeedsSetup());
    const KvMatrix m = t.GetXYZMatrix();
    // The factors are 50 / 100, 100 / 100 and 200 / 100. Unequal values make sure that source and
    // destination are not swapped and the channels not mixed.
    EXPECT_TRUE(m.IsDiagonal(1e-15));
    EXPECT_NEAR(m(0, 0), 0.5, 1e-15);
    EXPECT_NEAR(m(1, 1), 1.0, 1e-15);
    EXPECT_NEAR(m(2, 2), 2.0, 1e-15);
    // The blacks of the four-point Init have no effect.
    t.KvXYZTrafoBase::Init(XYZ(5, 5, 5), XYZ(100, 100, 100), XYZ(1, 1, 1), XYZ(50, 100, 200));
    // X = 10 * 50 / 100 = 5. If the blacks took part, X would be 1 + (10 - 5) / 95 * 49, about
    // 3.58.
    ExpectVec(t.Transform(XYZ(10, 10, 10)), XYZ(5, 10, 20), 1e-12);
}

TEST(KvWhiteXYZTrafo, InvalidAdaptationTypes)
{
    // The constructor reports a bad type at once, while Init accepts it silently and the error
    // appears on first use.
    for (int type : {5, 8, -1})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(ErrorOf([&] { KvWhiteXYZTrafo t(D50XYZ(), kD65, type); }), 2u);
        KvWhiteXYZTrafo t(D50XYZ(), kD65, 2);
        t.Init(D50XYZ(), kD65, type);
        EXPECT_EQ(ErrorOf([&] { t.GetXYZMatrix(); }), 2u);
        // The failed GetXYZMatrix before this must not leave the transform marked as ready, or
        // this call would work with an old matrix.
        EXPECT_EQ(ErrorOf([&] { t.Transform(D50XYZ()); }), 2u);
    }
    // Type 7 needs the second matrix; with it set it adapts like any other cone matrix.
    EXPECT_EQ(ErrorOf([&] { KvWhiteXYZTrafo t(D50XYZ(), kD65, 7); }), 23u);
    // The constructor cannot be used with type 7 directly, because it needs the matrix before
    // SetSecondMatrix could be called. So the object starts as type 2, is switched by Init, and
    // receives its matrix before the first use.
    KvWhiteXYZTrafo t(D50XYZ(), kD65, 2);
    t.Init(D50XYZ(), kD65, KvWhiteXYZTrafo::kAdaptSecondMatrix);
    t.SetSecondMatrix(XYZ2Bradford());
    KvWhiteXYZTrafo bradford(D50XYZ(), kD65, 2);
    const KvVector c = XYZ(30, 20, 10);
    ExpectVec(t.Transform(c), bradford.Transform(c), 1e-12);
}

TEST(KvWhiteXYZTrafo, ZeroConeResponseOfTheSourceWhiteIsAnError)
{
    // A zero cone response would put an infinite or undefined factor into the matrix.
    struct Case
    {
        KvVector white;
        int type;
    };
    // One zero channel is enough to fail in type 0, where the channels are scaled directly. The
    // other rows use a fully black white, once as XYZ and once as Lab, which becomes zero on
    // conversion to XYZ.
    const Case cases[] = {
        {XYZ(0, 100, 82.49), 0}, {XYZ(96.42, 100, 0), 0}, {ZeroXYZ(), 2}, {Lab(0, 0, 0), 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ErrorOf([&] { KvWhiteXYZTrafo t(c.white, kD65, c.type); }), 22u);
        KvWhiteXYZTrafo t(D50XYZ(), kD65, c.type);
        // Init stores the unusable white without complaint. Both ways of using the transform then
        // have to report it.
        t.Init(c.white, kD65, c.type);
        EXPECT_EQ(ErrorOf([&] { t.Transform(D50XYZ()); }), 22u);
        EXPECT_EQ(ErrorOf([&] { t.GetXYZMatrix(); }), 22u);
        // A usable white again gives a working transform.
        t.Init(D50XYZ(), kD65, c.type);
        // The earlier failures leave no lasting error state, so a new Init is all that is needed
        // to recover.
        ExpectVec(t.Transform(D50XYZ()), kD65, 1e-9);
    }
    // A zero destination white is a valid (if dark) target: everything maps to 0.
    KvWhiteXYZTrafo toBlack(D50XYZ(), ZeroXYZ(), 0);
    // Zero destination channels make the scale factors exactly 0, so no tolerance is needed.
    ExpectVec(toBlack.Transform(XYZ(30, 20, 10)), ZeroXYZ(), 0.0);
}

// --- KvWhiteYTrafo -----------------------------------------------------------------------

TEST(KvWhiteYTrafo, LuminanceFactor)
{
    KvWhiteYTrafo t;
    EXPECT_EQ(t.GetFactor(), 1.0);
    // Only the Y values of the whites count: the factor is 100 / 90, which turns 9, 18, 27 into
    // 10, 20, 30. The X ratio would have been 96 / 80 = 1.2.
    t.Init(ZeroXYZ(), XYZ(80, 90, 70), ZeroXYZ(), XYZ(96, 100, 82));
    ExpectVec(t.Transform(XYZ(9, 18, 27)), XYZ(10, 20, 30), 1e-12);
    // A source white without luminance would mean a division by zero. The factor falls back to 1
    // and the colour passes through exactly.
    t.SetSrcWhite(XYZ(80, 0, 70));
    ExpectVec(t.Transform(XYZ(9, 18, 27)), XYZ(9, 18, 27), 0.0);
}

// --- KvPaperXYZTrafo ----------------------------------------------------------------------

TEST(KvPaperXYZTrafo, RelativeWeights)
{
    // In mode 0 the expected weights follow w + (1 - w) * m^2, with w = (1 - spread)^2 and m the
    // largest lightness. For 0.8, 0.2, 0.5 the spread is 0.6, so w = 0.16 and the result is 0.16 +
    // 0.84 * 0.64 = 0.6976. Greys have spread 0 and so weight 1.
    struct Case
    {
        int mode;
        double l0, l1, l2;
        double o;
    };
    // In mode 1 the expected weights follow sum / max - 2, held at 0 from below, and are 0 where
    // no channel is positive. For 0.8, 0.6, 0.7 that is 2.1 / 0.8 - 2 = 0.625. The weight drops
    // quickly as a colour leaves the grey axis.
    const Case cases[] = {
        {0, 1, 0, 0, 1.0},
        {0, 0.5, 0, 0, 0.4375},
        {0, 0.3, 0.3, 0.3, 1.0},
        {0, 0, 0, 0, 1.0},
        {0, 1, 1, 1, 1.0},
        {1, 0.4, 0.4, 0.4, 1.0},
        {1, 0, 0, 0, 0.0},
        {1, 1, 0, 0, 0.0},
        {1, 1, 0.5, 0, 0.0},
        {1, 1, 1, 0, 0.0},
        {1, 1, 1, 0.5, 0.5},
        {1, -0.1, -0.2, -0.3, 0.0},
        // Largest and smallest channel in every position; spread above 1 and lightness
        // below 0 limited; a tiny positive lightness is still a grey.
        {0, 0.8, 0.2, 0.5, 0.6976},
        {0, 0.5, 0.8, 0.2, 0.6976},
        {0, 0.2, 0.5, 0.8, 0.6976},
        {0, -0.5, 0.6, 0.3, 0.36},
        {0, -0.2, -0.5, -0.3, 0.49},
        {1, 0.8, 0.6, 0.7, 0.625},
        {1, 0.7, 0.8, 0.6, 0.625},
        {1, 0.6, 0.7, 0.8, 0.625},
        {1, 0.0005, 0.0005, 0.0005, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << ": " << c.l0 << " " << c.l1 << " " << c.l2);
        EXPECT_NEAR(KvPaperXYZTrafo::RelativeWeight(c.mode, XYZ(c.l0, c.l1, c.l2)), c.o, 1e-14);
    }
}

TEST(KvPaperXYZTrafo, BlendsAbsoluteAndRelative)
{
    const KvVector bs = XYZ(2, 2, 2), ws = XYZ(90, 92, 70);
    const KvVector bd = XYZ(0.5, 0.5, 0.5), wd = D50XYZ();
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        KvPaperXYZTrafo t(mode);
        t.Init(bs, ws, bd, wd);
        // The source white has relative lightness 1 in all channels, so both modes give it weight
        // 1 and it lands fully on the destination white.
        ExpectVec(t.Transform(ws), wd, 1e-12);
        // The source black has lightness 0 in all channels. Mode 0 sees a grey with spread 0 and
        // maps it fully.
        if (mode == 0)
            ExpectVec(t.Transform(bs), bd, 1e-12);
        else
            ExpectVec(t.Transform(bs), bs, 1e-12); // max(l) = 0: stays absolute
    }
    // l = (0.5, 0, 0) in mode 0: o = 0.4375 of the relative colour.
    KvPaperXYZTrafo t(0);
    t.Init(bs, ws, bd, wd);
    // Only X is raised, halfway between black and white. The absolute X is 46 and the relative one
    // 48.46, so the blend is 46 * 0.5625 + 48.46 * 0.4375 = 47.07625.
    const KvVector c = XYZ(2 + 0.5 * 88, 2, 2);
    const KvVector rel = XYZ(0.5 + 0.5 * (96.42 - 0.5), 0.5, 0.5);
    ExpectVec(t.Transform(c), c * (1 - 0.4375) + rel * 0.4375, 1e-12);
}

TEST(KvPaperXYZTrafo, UnknownModeFailsAtTransform)
{
    // The constructor takes the mode unchecked, so a wrong mode shows up only when a colour is
    // transformed.
    KvPaperXYZTrafo t(2);
    EXPECT_EQ(ErrorOf([&] { t.Transform(D50XYZ()); }), 3u);
}

// --- KvBlackCompensationTrafo --------------------------------------------------------------

TEST(KvBlackCompensationTrafo, MapsNeutralBlacksAndWhites)
{
    const KvVector bs = XYZ(3, 2.5, 2), ws = XYZ(90, 92, 70);
    const KvVector bd = XYZ(0.6, 0.5, 0.7), wd = D50XYZ();
    // The neutral blacks have the luminance of the real blacks but the chromaticity of the whites.
    // For the source this gives about 2.446, 2.5, 1.902 instead of 3, 2.5, 2.
    const KvVector ns = ws * (2.5 / 92), nd = wd * (0.5 / 100.0);

    // With option 0 only the linear step between the neutral blacks and the whites applies, so it
    // is the neutral black, not the measured one, that is mapped onto its counterpart.
    KvSmartPtr<KvXYZTrafoBase> plain(KvXYZTrafoBase::New(9, 0), true);
    plain->Init(bs, ws, bd, wd);
    ExpectVec(plain->Transform(ns), nd, 1e-12);
    ExpectVec(plain->Transform(ws), wd, 1e-12);

    // With the neutral-black option the real blacks meet.
    KvSmartPtr<KvXYZTrafoBase> wrapped(KvXYZTrafoBase::New(10, 1), true);
    wrapped->Init(bs, ws, bd, wd);
    ExpectVec(wrapped->Transform(bs), bd, 1e-12);
    ExpectVec(wrapped->Transform(ws), wd, 1e-9);
    // A mid-tone lies beyond the dark range in which the option acts, so both renderings have to
    // agree here.
    const KvVector mid = XYZ(40, 41, 30);
    ExpectVec(wrapped->Transform(mid), plain->Transform(mid), 1e-12);
}

// --- Linear black/white mapping and the ICC version 4 black point ----------------------------

TEST(KvXYZLinearBlackWhiteTrafo, ICC4PerceptualBlackPoint)
{
    // Both end points are fixed inside the class, so no Init is needed. The black point moves to
    // zero while the D50 white stays in place.
    KvICC4ToZeroPerceptualBlackPointTrafo toZero;
    ExpectVec(toZero.Transform(ICC4PerceptualBlackPointXYZ()), ZeroXYZ(), 1e-12);
    ExpectVec(toZero.Transform(D50XYZ()), D50XYZ(), 1e-12);
    KvZeroToICC4PerceptualBlackPointTrafo fromZero;
    ExpectVec(fromZero.Transform(ZeroXYZ()), ICC4PerceptualBlackPointXYZ(), 1e-12);
    ExpectVec(fromZero.Transform(D50XYZ()), D50XYZ(), 1e-12);
}

TEST(KvXYZLinearBlackWhiteTrafo, CoincidingPointsGiveTheMean)
{
    KvXYZLinearBlackWhiteTrafo t;
    // Source black and white share X = 5, so there is no slope for X and any input gives the mean
    // of 2 and 8. Y and Z are still linear: (50.5 - 1) / 99 = 0.5 gives 25 and 50.
    t.Init(XYZ(5, 1, 1), XYZ(5, 100, 100), XYZ(2, 0, 0), XYZ(8, 50, 100));
    ExpectVec(t.Transform(XYZ(40, 50.5, 50.5)), XYZ(5, 25, 50), 1e-12);
}

TEST(KvICC4ToZeroLScalingTrafo, LightnessScaling)
{
    const double l4 = 3.1372549019607843;
    KvICC4ToZeroLScalingTrafo toZero;
    KvZeroToICC4LScalingTrafo fromZero;
    // The scaling works on lightness, so both directions state Lab as their type, even when
    // GetDstType is handed XYZ.
    EXPECT_EQ(toZero.GetSrcType(), kLab);
    EXPECT_EQ(fromZero.GetDstType(kXYZ), kLab);
    ExpectVec(toZero.Transform(Lab(l4, 5, -7)), Lab(0, 5, -7), 1e-12, kLab);
    ExpectVec(toZero.Transform(Lab(100, 0, 0)), Lab(100, 0, 0), 1e-12, kLab);
    // Colours darker than the black point are extrapolated and not clipped: L = 0 becomes about
    // -3.2388. Clipping would make the inverse unable to restore them.
    ExpectVec(toZero.Transform(Lab(0, 0, 0)), Lab(-l4 * 100 / (100 - l4), 0, 0), 1e-12, kLab);
    EXPECT_NEAR(toZero.Transform(Lab(0, 0, 0))(0), -3.2388, 1e-4);
    ExpectVec(fromZero.Transform(Lab(0, 1, 2)), Lab(l4, 1, 2), 1e-12, kLab);
    // Other colour types are converted to Lab first.
    ExpectVec(toZero.Transform(D50XYZ()), Lab(100, 0, 0), 1e-9, kLab);
}

// --- KvCustomRenderingXYZTrafo -------------------------------------------------------------

TEST(KvCustomRenderingXYZTrafo, DefaultsMergeHalfwayAndAreStored)
{
    // The settings outlive the transforms, so values left by another test would replace the
    // defaults checked here.
    KvGlobalData::Init();
    const KvVector ws = XYZ(90, 92, 70), wd = D50XYZ();
    KvSmartPtr<KvXYZTrafoBase> t(KvXYZTrafoBase::New(21, 1), true);
    t->Init(ZeroXYZ(), ws, ZeroXYZ(), wd);
    // The default factor of 0.5 puts the target white midway between the two whites, for example X
    // = (90 + 96.42) / 2 = 93.21.
    ExpectVec(t->Transform(ws), (ws + wd) * 0.5, 1e-12);
    EXPECT_STREQ(KvGlobalData::GetString("CustomIntent0/mode", "", false).c_str(), "0");
    EXPECT_STREQ(KvGlobalData::GetString("CustomIntent0/factor", "", false).c_str(), "0.5");

    // Code 23 reads the third set of settings; in mode 1 the factor defaults to 1, so the
    // source white keeps its luminance.
    KvGlobalData::SetInt("CustomIntent2/mode", 1);
    KvCustomRenderingXYZTrafo third(23, 0);
    third.Init(ZeroXYZ(), ws, ZeroXYZ(), wd);
    // In mode 1 the destination white has no say in the chromaticity, so a colour comes out
    // unchanged although the two whites differ.
    ExpectVec(third.Transform(XYZ(30, 40, 20)), XYZ(30, 40, 20), 1e-12);
    EXPECT_EQ(third.GetMode(), 1);
    EXPECT_STREQ(KvGlobalData::GetString("CustomIntent2/factor", "", false).c_str(), "1");
    // Using the first and third sets must not create entries in the second.
    EXPECT_STREQ(KvGlobalData::GetString("CustomIntent1/mode", "none", false).c_str(), "none");
    KvGlobalData::Init();
}

TEST(KvCustomRenderingXYZTrafo, SettingsAreReadForEveryColour)
{
    KvGlobalData::Init();
    const KvVector ws = XYZ(90, 92, 70), wd = D50XYZ();
    KvCustomRenderingXYZTrafo t(22, 0);
    t.Init(ZeroXYZ(), ws, ZeroXYZ(), wd);

    // The settings change after Init and no further Init follows, so the transform has to look
    // them up again when the next colour arrives.
    KvGlobalData::SetInt("CustomIntent1/mode", 0);
    KvGlobalData::SetDouble("CustomIntent1/factor", 0.0); // absolute colorimetry
    ExpectVec(t.Transform(ws), ws, 1e-12);
    KvGlobalData::SetDouble("CustomIntent1/factor", 1.0); // full scaling
    ExpectVec(t.Transform(ws), wd, 1e-12);

    KvGlobalData::SetInt("CustomIntent1/mode", 1);
    KvGlobalData::SetDouble("CustomIntent1/factor", 0.8); // luminance scaling
    ExpectVec(t.Transform(ws), ws * 0.8, 1e-12);
    EXPECT_EQ(t.GetMode(), 1);

    for (int mode : {2, -1})
    {
        // A rejected mode must not be taken over: GetMode still reports the last mode that worked.
        KvGlobalData::SetInt("CustomIntent1/mode", mode);
        EXPECT_EQ(ErrorOf([&] { t.Transform(ws); }), 3u) << mode;
        EXPECT_EQ(t.GetMode(), 1);
    }

    // A factor that is no finite number gave a NaN or infinite white: error 3 in either
    // mode, and the transform keeps its mode and white.
    for (int mode : {0, 1})
        for (const char* text : {"nan", "-nan", "inf", "inferior", "1e400", "-1e999", "", "x1"})
        {
            // The list covers not-a-number, infinities, overflowing numbers, a word that merely
            // starts like infinity, and text with no number. Mode 0 is valid here, yet GetMode
            // stays 1, which shows that the mode is taken over only together with a good factor.
            KvGlobalData::SetInt("CustomIntent1/mode", mode);
            KvGlobalData::SetString("CustomIntent1/factor", text);
            EXPECT_EQ(ErrorOf([&] { t.Transform(ws); }), 3u) << mode << " " << text;
            EXPECT_EQ(t.GetMode(), 1);
        }
    KvGlobalData::SetInt("CustomIntent1/mode", 1);
    KvGlobalData::SetString("CustomIntent1/factor", " 0,75"); // a decimal comma is a number
    // The same object works again once the setting is usable: X = 90 * 0.75 = 67.5. The leading
    // blank is accepted too.
    ExpectVec(t.Transform(ws), ws * 0.75, 1e-12);
    // The code picks the settings: code 21 still has nothing stored.
    EXPECT_STREQ(KvGlobalData::GetString("CustomIntent0/mode", "none", false).c_str(), "none");
    KvGlobalData::Init();
}

// --- Round trips -----------------------------------------------------------------------------

TEST(KvXYZRendering, InvertibleRenderingsRoundTrip)
{
    const KvVector bs = XYZ(1.5, 1.6, 1.2), ws = XYZ(93, 96, 76);
    const KvVector bd = XYZ(0.4, 0.45, 0.35), wd = D50XYZ();
    // Pairs hold functions instead of finished transforms, so objects are created only when their
    // pair is tested.
    struct Pair
    {
        const char* name;
        std::function<KvTrafo*()> forward;
        std::function<KvTrafo*()> inverse;
    };
    // A rendering made by the factory for code with the points of one direction.
    auto coded = [](int code, long option, const KvVector& b0, const KvVector& w0,
                    const KvVector& b1, const KvVector& w1)
    {
        // The points are captured by copy because the returned function runs long after the
        // reference parameters of the outer lambda are gone.
        return [=]() -> KvTrafo*
        {
            KvXYZTrafoBase* t = KvXYZTrafoBase::New(code, option);
            t->Init(b0, w0, b1, w1);
            return t;
        };
    };
    auto white = [](const KvVector& a, const KvVector& b, int type)
    {
        return [=]() -> KvTrafo* { return new KvWhiteXYZTrafo(a, b, type); };
    };
    auto linear = [](const KvVector& b0, const KvVector& w0, const KvVector& b1, const KvVector& w1)
    {
        return [=]() -> KvTrafo*
        {
            auto* t = new KvXYZLinearBlackWhiteTrafo;
            t->Init(b0, w0, b1, w1);
            return t;
        };
    };
    // An inverse is the same rendering with source and destination exchanged. The two ICC4 entries
    // have fixed points and use their opposite classes instead.
    std::vector<Pair> pairs = {
        {"linear code 29", coded(29, 0, bs, ws, bd, wd), coded(29, 0, bd, wd, bs, ws)},
        {"black compensation", coded(9, 0, bs, ws, bd, wd), coded(9, 0, bd, wd, bs, ws)},
        {"white Y", coded(19, 0, bs, ws, bd, wd), coded(19, 0, bd, wd, bs, ws)},
        {"relative white", coded(1, 0, bs, ws, bd, wd), coded(1, 0, bd, wd, bs, ws)},
        {"exact linear", linear(bs, ws, bd, wd), linear(bd, wd, bs, ws)},
        {"ICC4 black point", [] { return (KvTrafo*)new KvICC4ToZeroPerceptualBlackPointTrafo; },
         [] { return (KvTrafo*)new KvZeroToICC4PerceptualBlackPointTrafo; }},
        {"ICC4 lightness", [] { return (KvTrafo*)new KvICC4ToZeroLScalingTrafo; },
         [] { return (KvTrafo*)new KvZeroToICC4LScalingTrafo; }},
    };
    // Swapping the whites inverts the diagonal factors between the same cone matrix and its
    // inverse, so both directions must use the same type.
    for (int type : {0, 1, 2, 3, 4, 6})
        pairs.push_back({"white adaptation", white(ws, kD65, type), white(kD65, ws, type)});

    for (const Pair& p : pairs)
    {
        SCOPED_TRACE(p.name);
        KvSmartPtr<KvTrafo> fwd(p.forward(), true), inv(p.inverse(), true);
        for (const KvVector& c : XYZGrid())
        {
            // The lightness pair returns Lab while the grid is in XYZ, so the result is converted
            // before it is compared.
            const KvVector back = KvCIEConversion(kXYZ, inv->Transform(fwd->Transform(c)));
            ExpectVec(back, c, 1e-9);
        }
    }
}

} // namespace file_KvWhiteXYZTrafoTest
