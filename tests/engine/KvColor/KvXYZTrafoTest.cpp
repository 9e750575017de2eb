/*
 * Checks how rendering codes are classified, which transform the factory builds for them, and the
 * linear black and white mapping that the base class supplies. A transform made by the factory
 * starts with default points, receives its own through Init or the setters, and prepares itself
 * when the first colour is transformed. Changing a point makes that preparation stale again. With
 * the neutral-black option, dark colours are shifted before and after the linear step so that the
 * real blacks meet, while light colours see the linear step alone. Codes outside the known range
 * act as the default intent and leave colours unchanged.
 */
#include "KvColor/KvXYZTrafo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "KvColor/KvBrightenerCorrectionTrafo.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvCompressionTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvXYZTrafoTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");

KvVector XYZ(double x, double y, double z)
{
    return KvVector(3, kXYZ, x, y, z);
}

// A tolerance of 0.0 is used where a colour must pass through untouched. The default leaves room
// for rounding in conversions and matrix steps.
void ExpectXYZ(const KvVector& got, const KvVector& want, double tol = 1e-9)
{
    ASSERT_EQ(got.GetDim(), 3);
    EXPECT_EQ(got.GetType(), kXYZ);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got(i), want(i), tol) << "channel " << i;
}

// A small spread of XYZ colours inside the usual gamut (from a Lab grid).
std::vector<KvVector> XYZGrid()
{
    std::vector<KvVector> grid;
    for (double L = 5; L <= 95; L += 15)
        for (double a = -40; a <= 40; a += 20)
            for (double b = -40; b <= 40; b += 20)
                grid.push_back(KvCIEConversion(kXYZ, KvVector(3, kLab, L, a, b)));
    return grid;
}

// Typical points of a print medium and of the destination.
const KvVector kSrcBlack = XYZ(1.5, 1.6, 1.2);
// This white and kSrcBlack differ slightly in chromaticity, so the neutral black derived from them
// is not the same as the real one.
const KvVector kSrcWhite = XYZ(93.0, 96.0, 76.0);
const KvVector kDstBlack = XYZ(0.4, 0.45, 0.35);
const KvVector kDstWhite = XYZ(96.42, 100.0, 82.49);
} // namespace

// --- Rendering codes ------------------------------------------------------------------

TEST(KvRenderingCodes, ClassificationTable)
{
    // code: standard intent, white relative, black relative (codes 0..30).
    struct Row
    {
        int intent;
        bool white;
        bool black;
    };
    // The array index is the rendering code, so the order of the rows matters.
    const Row rows[31] = {
        {0, true, true},   {1, true, false}, {2, true, true},   {3, false, false}, // 0..3
        {0, true, true},   {0, true, true},  {0, true, true},   {0, true, true},   // 4..7
        {0, true, true},   {0, true, true},  {0, true, true},   {3, false, true},  // 8..11
        {3, false, false}, {0, true, true},  {0, true, true},   {0, true, true},   // 12..15
        {0, true, true},   {1, true, false}, {3, false, false}, {1, true, false},  // 16..19
        {0, true, true},   {0, true, true},  {0, true, true},   {0, true, true},   // 20..23
        {0, true, true},   {0, true, true},  {3, false, true},  {1, true, false},  // 24..27
        {0, true, true},   {0, true, true},  {0, true, true},                      // 28..30
    };
    for (int code = 0; code <= 30; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(KvGetStandardRendering(code), rows[code].intent);
        EXPECT_EQ(KvIsRelativeWhiteRendering(code), rows[code].white);
        EXPECT_EQ(KvIsRelativeBlackRendering(code), rows[code].black);
        // Only the codes 0 to 3 are intents in their own right. The higher ones merely map to one
        // of them.
        EXPECT_EQ(KvIsStandardRendering(code), code <= 3);
        // A code is white-relative exactly when its intent is not absolute.
        EXPECT_EQ(KvIsRelativeWhiteRendering(code), KvGetStandardRendering(code) != 3);
    }
    // The values next to the table, -1 and 31, are included to catch a range check that is off by
    // one. Unknown codes get intent 0 but do not count as standard.
    for (int code : {-1000, -5, -1, 31, 32, 1000})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(KvGetStandardRendering(code), 0);
        EXPECT_FALSE(KvIsStandardRendering(code));
        EXPECT_TRUE(KvIsRelativeWhiteRendering(code));
        EXPECT_TRUE(KvIsRelativeBlackRendering(code));
    }
}

TEST(KvRenderingCodes, NamedCases)
{
    for (int code : {11, 12, 18, 26})
        EXPECT_EQ(KvGetStandardRendering(code), 3) << code;
    for (int code : {17, 19, 27})
        EXPECT_EQ(KvGetStandardRendering(code), 1) << code;
    for (int code : {4, 13, 28, 30, -1, 1000})
        EXPECT_EQ(KvGetStandardRendering(code), 0) << code;
    // Code 11 has intent 3, yet it is not itself a standard code: mapping to an intent and being
    // one are separate questions.
    EXPECT_FALSE(KvIsStandardRendering(11));
    EXPECT_TRUE(KvIsStandardRendering(0));
    // Codes 11 and 26 are absolute for the white but relative for the black, so one property
    // cannot be derived from the other.
    for (int code : {2, 11, 26})
        EXPECT_TRUE(KvIsRelativeBlackRendering(code)) << code;
    for (int code : {1, 27})
        EXPECT_FALSE(KvIsRelativeBlackRendering(code)) << code;
}

// --- Factory -----------------------------------------------------------------------------

TEST(KvXYZTrafoFactory, ClassAndOptionOfEveryCode)
{
    // Maps a short name from the table to a type check. A dynamic_cast also accepts derived
    // classes, so it is enough only where no derived class could be confused with the expected
    // one.
    auto isA = [](KvXYZTrafoBase* t, const char* what) -> bool
    {
        const std::string w(what);
        if (w == "dummy") return dynamic_cast<KvDummyXYZTrafo*>(t) != nullptr;
        if (w == "white") return dynamic_cast<KvWhiteXYZTrafo*>(t) != nullptr;
        if (w == "whiteY") return dynamic_cast<KvWhiteYTrafo*>(t) != nullptr;
        if (w == "blackcomp") return dynamic_cast<KvBlackCompensationTrafo*>(t) != nullptr;
        if (w == "custom") return dynamic_cast<KvCustomRenderingXYZTrafo*>(t) != nullptr;
        if (w == "brightener") return dynamic_cast<KvBrightenerCorrectionTrafo*>(t) != nullptr;
        if (w == "perc") return dynamic_cast<KvPercCompressionTrafo*>(t) != nullptr;
        if (w == "rel") return dynamic_cast<KvRelCompressionTrafo*>(t) != nullptr;
        if (w == "abs") // the relative compression derives from the absolute one
            return typeid(*t) == typeid(KvAbsCompressionTrafo);
        if (w == "test") return dynamic_cast<KvTestCompressionTrafo*>(t) != nullptr;
        // The three minimum compressions share one class and differ only in which ends they
        // compress, so the flags have to be checked as well as the type.
        auto* min = dynamic_cast<KvMinCompressionTrafo*>(t);
        if (w == "min black") return min && min->GetBlackSide() && !min->GetWhiteSide();
        if (w == "min white") return min && !min->GetBlackSide() && min->GetWhiteSide();
        if (w == "min both") return min && min->GetBlackSide() && min->GetWhiteSide();
        // A misspelt name in the table makes the check fail instead of passing unnoticed.
        return false;
    };
    struct Case
    {
        int code;
        const char* what;
        long option; // option word expected with New(code, 1)
    };
    // The factory is asked for option 1 throughout. A 0 in the last column means that the class
    // built for this code does not take the option over.
    const Case cases[] = {
        {1, "white", 0},     {11, "white", 0},      {17, "white", 0},     {3, "dummy", 0},
        {18, "dummy", 0},    {4, "dummy", 0},       {8, "dummy", 0},      {20, "dummy", 0},
        {-1, "dummy", 0},    {31, "dummy", 0},      {9, "blackcomp", 1},  {10, "blackcomp", 1},
        {19, "whiteY", 0},   {21, "custom", 1},     {25, "custom", 1},    {0, "perc", 1},
        {13, "perc", 1},     {14, "perc", 1},       {2, "abs", 1},        {16, "abs", 1},
        {15, "rel", 1},      {12, "brightener", 0}, {26, "min black", 1}, {27, "min white", 1},
        {28, "min both", 1}, {30, "test", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        KvSmartPtr<KvXYZTrafoBase> t(KvXYZTrafoBase::New(c.code, 1), true);
        ASSERT_TRUE(t);
        EXPECT_TRUE(isA(t.Get(), c.what));
        EXPECT_EQ(t->GetOption(), c.option);
        // The factory does not prepare the transform. It comes with zero blacks and D50 whites,
        // which stay in force until Init or a setter replaces them.
        EXPECT_TRUE(t->NeedsSetup());
        ExpectXYZ(t->GetSrcBlack(), ZeroXYZ());
        ExpectXYZ(t->GetDstWhite(), D50XYZ());
    }
    // Code 29 is the plain base class, with the option it was given.
    KvSmartPtr<KvXYZTrafoBase> plain(KvXYZTrafoBase::New(29, 1), true);
    // typeid reports the real class only when it is given the object. Applied to the pointer it
    // would name the pointer type and could not tell a derived class from the base.
    const KvXYZTrafoBase& plainRef = *plain.Get();
    EXPECT_EQ(typeid(plainRef), typeid(KvXYZTrafoBase));
    EXPECT_EQ(plain->GetOption(), 1);
    // The base class works in XYZ on both sides, and asking with Lab does not change the
    // destination type.
    EXPECT_EQ(plain->GetSrcType(), kXYZ);
    EXPECT_EQ(plain->GetDstType(kLab), kXYZ);
    EXPECT_EQ(plain->GetSrcDim(), 3);
    EXPECT_EQ(plain->GetDstDim(0), 3);
    // The test compression is made with both flags on; option 0 is passed on too.
    KvSmartPtr<KvXYZTrafoBase> test(KvXYZTrafoBase::New(30, 0), true);
    // The cast has to be checked before use, as the flags exist only on the derived class and a
    // null pointer would end the test run.
    auto* tc = dynamic_cast<KvTestCompressionTrafo*>(test.Get());
    ASSERT_NE(tc, nullptr);
    EXPECT_TRUE(tc->GetBlackSide() && tc->GetWhiteSide());
    EXPECT_EQ(tc->GetOption(), 0);
}

TEST(KvXYZTrafoFactory, EveryCodeBuildsAWorkingTransform)
{
    // The loop starts one below and ends one above the known codes, so the fallback of the factory
    // is exercised too.
    for (int code = -1; code <= 31; ++code)
    {
        SCOPED_TRACE(code);
        KvSmartPtr<KvXYZTrafoBase> t(KvXYZTrafoBase::New(code, 1), true);
        ASSERT_TRUE(t);
        t->Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
        KvVector out = t->Transform(XYZ(40, 42, 30));
        ASSERT_EQ(out.GetDim(), 3);
        EXPECT_EQ(out.GetType(), kXYZ);
        // No exact colour is expected, because the codes differ in their result. The range test
        // also rejects NaN, since both comparisons are then false.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(out(i) > 0 && out(i) < 100) << out(i);
    }
}

TEST(KvXYZTrafoFactory, IdentityCodesIgnoreThePoints)
{
    for (int code : {3, 4, 5, 6, 7, 8, 18, 20, -1, 31})
    {
        SCOPED_TRACE(code);
        KvSmartPtr<KvXYZTrafoBase> t(KvXYZTrafoBase::New(code, 1), true);
        // The points differ from the defaults on purpose: a linear mapping that took them into
        // account would move the colours.
        t->Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
        for (const KvVector& c : XYZGrid())
            ExpectXYZ(t->Transform(c), c, 0.0);
        // Other CIE types are converted to XYZ.
        ExpectXYZ(t->Transform(KvVector(3, kLab, 100, 0, 0)), D50XYZ(), 1e-9);
    }
}

// --- Base: linear black/white mapping ------------------------------------------------------

TEST(KvXYZTrafoBase, DefaultPointsGiveTheIdentity)
{
    // Black 0 and white D50 on both sides divide and multiply by the same numbers, so only
    // rounding separates the result from the input.
    KvXYZTrafoBase t(0);
    for (const KvVector& c : XYZGrid())
        ExpectXYZ(t.Transform(c), c, 1e-12);
    // Nobody called Setup here, so the first Transform must have done it.
    EXPECT_FALSE(t.NeedsSetup());
}

TEST(KvXYZTrafoBase, LinearMappingWithoutOption)
{
    KvXYZTrafoBase t(0);
    t.Init(XYZ(2, 2, 2), D50XYZ(), ZeroXYZ(), D50XYZ());
    ExpectXYZ(t.Transform(XYZ(2, 2, 2)), ZeroXYZ());
    ExpectXYZ(t.Transform(D50XYZ()), D50XYZ());
    // The midpoint of the source range goes to the midpoint of the destination range: X = (2 +
    // 96.42) / 2 = 49.21 becomes 48.21.
    const KvVector half = (XYZ(2, 2, 2) + D50XYZ()) * 0.5;
    ExpectXYZ(t.Transform(half), D50XYZ() * 0.5);
}

TEST(KvXYZTrafoBase, NeutralBlacksFollowTheWhitesChromaticity)
{
    KvXYZTrafoBase t(1);
    t.Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
    // Setup is called directly because no colour is transformed before the neutral blacks are
    // read.
    t.Setup();
    // The scale is the ratio of the X + Y + Z sums, not of the luminances: 4.3 / 265 = 0.016226.
    // The neutral black therefore has Y = 1.5577, not the 1.6 of the real black.
    const double sSrc = (1.5 + 1.6 + 1.2) / (93.0 + 96.0 + 76.0);
    ExpectXYZ(t.GetNeutralSrcBlack(), kSrcWhite * sSrc);
    const double sDst = (0.4 + 0.45 + 0.35) / (96.42 + 100.0 + 82.49);
    ExpectXYZ(t.GetNeutralDstBlack(), kDstWhite * sDst);
    EXPECT_FALSE(t.NeedsSetup());
    // The neutral blacks depend on the points, so a setter has to mark them as out of date.
    t.SetDstBlack(ZeroXYZ());
    EXPECT_TRUE(t.NeedsSetup());
}

TEST(KvXYZTrafoBase, NeutralBlackOptionMapsBlackAndLightColours)
{
    KvXYZTrafoBase t(1);
    t.Init(kSrcBlack, kSrcWhite, kDstBlack, kDstWhite);
    // The source black lands exactly on the real destination black.
    ExpectXYZ(t.Transform(kSrcBlack), kDstBlack, 1e-9);
    ExpectXYZ(t.Transform(kSrcWhite), kDstWhite, 1e-9);
    // A light colour is outside both compensation ranges: only the linear step between
    // the neutral blacks and the whites applies.
    const KvVector c = XYZ(50, 52, 40);
    // These are read only after the Transform calls above, which have run the setup that computes
    // them. For X the source value is about 1.509 and the expected result about 51.30.
    const KvVector& ns = t.GetNeutralSrcBlack();
    const KvVector& nd = t.GetNeutralDstBlack();
    KvVector want(3, kXYZ);
    for (int i = 0; i < 3; ++i)
        want(i) = nd(i) + (c(i) - ns(i)) / (kSrcWhite(i) - ns(i)) * (kDstWhite(i) - nd(i));
    ExpectXYZ(t.Transform(c), want, 1e-9);
}

TEST(KvXYZTrafoBase, CompensateBlack)
{
    // The two blacks differ by -0.5, 0.05, 0.3. This is the full shift, and a weight between 0 and
    // 1 decides how much of it a colour receives.
    const KvVector black = XYZ(2, 1.5, 1);
    const KvVector neutral = XYZ(1.5, 1.55, 1.3);
    const KvVector white = D50XYZ();
    // The black itself becomes the neutral point.
    ExpectXYZ(KvXYZTrafoBase::CompensateBlack(black, black, neutral, white), neutral, 1e-12);
    // Much lighter colours are unchanged, other CIE types come back as XYZ.
    ExpectXYZ(KvXYZTrafoBase::CompensateBlack(XYZ(40, 40, 40), black, neutral, white),
              XYZ(40, 40, 40), 0.0);
    // Lab lightness 100 is the D50 white, far beyond the dark range, so only the conversion to XYZ
    // is visible in the result.
    ExpectXYZ(KvXYZTrafoBase::CompensateBlack(KvVector(3, kLab, 100, 0, 0), black, neutral, white),
              D50XYZ(), 1e-9);
    // Darker colours shift by the full difference.
    ExpectXYZ(KvXYZTrafoBase::CompensateBlack(XYZ(0.5, 0.5, 0.5), black, neutral, white),
              XYZ(0.5, 0.5, 0.5) + neutral - black, 1e-12);
    // In between the weight is (1 - m)^2 with k limited to 10..50.
    const double sb = 4.5, sw = 96.42 + 100 + 82.49; // the black's sum exceeds the neutral's
    const double k = 0.5 / (sb / sw + 0.01);         // about 19
    // The sum of this colour is 7.5. With k = 19.13 this gives m = 19.13 * 3 / 274.41 = 0.209 and
    // a weight of 0.625, so X drops from 3 to about 2.687.
    const KvVector c = XYZ(3, 2.5, 2);
    const double m = k * (7.5 - sb) / (sw - sb);
    const double w = (1 - m) * (1 - m);
    ExpectXYZ(KvXYZTrafoBase::CompensateBlack(c, black, neutral, white), c + (neutral - black) * w,
              1e-12);

    // Worked numbers for the fade-out factor k, each with a colour where the weight is
    // not 0 or 1: blacks of sum 0 give the upper limit k = 50 (the fade ends 1/50 above
    // the black), a light black (sum above 4 % of the white's) the lower limit k = 10,
    // and a neutral with a larger sum than the black decides k = 20.541...
    struct Case
    {
        KvVector colour, black, neutral, want;
    };
    // First row: k = 0.5 / 0.01 = 50 and the colour's sum is 1 % of the white's, so m = 0.5 and a
    // quarter of the shift is applied: 0.9 - 0.05 = 0.85. Second row: the formula would give k of
    // about 5.2, which is raised to 10. With m = 10 * 12.7455 / 254.91 = 0.5 the weight is again a
    // quarter, so 12 becomes 11.75.
    const Case cases[] = {
        {XYZ(0.9, 1.0, 0.8891), XYZ(0.2, 0, -0.2), XYZ(0, 0, 0), XYZ(0.85, 1.0, 0.9391)},
        {XYZ(12, 12.2455, 12.5), XYZ(8, 8, 8), XYZ(7, 8, 9), XYZ(11.75, 12.2455, 12.75)},
        // Just above the black (m = 0.0005, weight 0.99900025) and just past the end of
        // the fade (m = 1.05, weight 0).
        {XYZ(8, 8.0127455, 8), XYZ(8, 8, 8), XYZ(7, 8, 9), XYZ(7.00099975, 8.0127455, 8.99900025)},
        {XYZ(16, 17.76555, 17), XYZ(8, 8, 8), XYZ(7, 8, 9), XYZ(16, 17.76555, 17)},
        {XYZ(2, 2, 2), XYZ(1, 1, 1), XYZ(1.5, 1.5, 1),
         XYZ(2.3015967088135953, 2.3015967088135953, 2.0)},
    };
    // In the last row the neutral's larger sum of 4 enters only k, while m is still measured from
    // the black's own sum of 3: 20.541 * 3 / 275.91 = 0.2233. The weight is 0.6032, and 2 + 0.5 *
    // 0.6032 = 2.3016.
    for (const Case& w : cases)
        ExpectXYZ(KvXYZTrafoBase::CompensateBlack(w.colour, w.black, w.neutral, white), w.want,
                  1e-12);
}

TEST(KvXYZTrafoBase, SettersAcceptCIETypesAndKeepPointOnError)
{
    KvXYZTrafoBase t(0);
    t.SetSrcWhite(KvVector(3, kLab, 100, 0, 0));
    ExpectXYZ(t.GetSrcWhite(), D50XYZ(), 1e-9);
    t.SetSrcBlack(XYZ(1, 2, 3));
    // CMYK cannot be brought to XYZ here, so the setter fails. It must do so before it overwrites
    // the stored point, which the next check confirms.
    EXPECT_NE(ErrorOf([&] { t.SetSrcBlack(KvVector(4, KvSig("CMYK"), 1, 2, 3, 4)); }), 0u);
    ExpectXYZ(t.GetSrcBlack(), XYZ(1, 2, 3), 0.0);
}

namespace
{
// Records the order in which Init calls the setters.
class LoggingXYZTrafo : public KvXYZTrafoBase
{
public:
    LoggingXYZTrafo() : KvXYZTrafoBase(0) {}
    // The overrides note their name and then pass the point on to the base class. Without that
    // second step the points would keep their defaults and the value checks of the test would
    // fail.
    void SetSrcBlack(const KvVector& v) override
    {
        log += "sb ";
        KvXYZTrafoBase::SetSrcBlack(v);
    }
    void SetSrcWhite(const KvVector& v) override
    {
        log += "sw ";
        KvXYZTrafoBase::SetSrcWhite(v);
    }
    void SetDstBlack(const KvVector& v) override
    {
        log += "db ";
        KvXYZTrafoBase::SetDstBlack(v);
    }
    void SetDstWhite(const KvVector& v) override
    {
        log += "dw ";
        KvXYZTrafoBase::SetDstWhite(v);
    }
    std::string log;
};
} // namespace

TEST(KvXYZTrafoBase, InitCallsSettersInFixedOrder)
{
    LoggingXYZTrafo t;
    t.Init(XYZ(1, 1, 1), XYZ(90, 90, 90), XYZ(2, 2, 2), XYZ(95, 95, 95));
    // Both blacks are set before both whites, although the arguments of Init come as black and
    // white pairs. Derived classes that override the setters can depend on this order.
    EXPECT_EQ(t.log, "sb db sw dw ");
    // The four points have different values, so a setter that received the wrong argument would be
    // noticed.
    ExpectXYZ(t.GetSrcBlack(), XYZ(1, 1, 1), 0.0);
    ExpectXYZ(t.GetSrcWhite(), XYZ(90, 90, 90), 0.0);
    ExpectXYZ(t.GetDstBlack(), XYZ(2, 2, 2), 0.0);
    ExpectXYZ(t.GetDstWhite(), XYZ(95, 95, 95), 0.0);
}

TEST(KvXYZTrafoBase, TransformMatrixUsesTheRendering)
{
    KvSmartPtr<KvXYZTrafoBase> t(KvXYZTrafoBase::New(29, 0), true);
    t->Init(XYZ(2, 2, 2), D50XYZ(), ZeroXYZ(), D50XYZ());
    // A colour occupies one column, so the matrix has three rows and two columns.
    KvMatrix in(3, 2, kXYZ);
    in.SetColVector(0, XYZ(2, 2, 2));
    in.SetColVector(1, D50XYZ());
    KvMatrix out = t->TransformMatrix(in, nullptr);
    ASSERT_EQ(out.Width(), 2);
    EXPECT_EQ(out.GetType(), kXYZ);
    // The columns have to come out as Transform would map them, with the source black at zero and
    // the white unchanged, and in their original order.
    ExpectXYZ(out.GetColVector(0), ZeroXYZ());
    ExpectXYZ(out.GetColVector(1), D50XYZ());
}

} // namespace file_KvXYZTrafoTest
