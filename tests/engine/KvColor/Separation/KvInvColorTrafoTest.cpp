/*
 * Checks the numerical inversion of a printer model: an analytic CMYK model turns ink amounts into
 * a Lab target, the inverse searches for inks that print it, and the model is run again on the
 * answer to measure the remaining Delta E. Further tests look at the search from outside by
 * logging the device colours it asks the model for, and call the error function directly to check
 * its ink penalty and reference term against hand-computed numbers. The search reads tuning
 * globals, so tests that change them use a fixture that puts them back.
 */
#include "KvColor/Separation/KvInvColorTrafo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvInvColorTrafoTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

// Euclidean distance over the first three components. The colour type is not checked, so both
// vectors must already be in the same space, here Lab.
double DeltaE(const KvVector& a, const KvVector& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The analytic printer that records every device colour it is asked for.
class RecordingModel : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& in) override
    {
        // The log also receives calls made by the test itself, for example to compute a target. A
        // test that counts calls must either include these or clear the log first.
        calls.push_back(in);
        return AnalyticCMYKModel::Transform(in);
    }
    std::vector<KvVector> calls;
};

// Keeps the tuning globals of the inverse unchanged across tests.
class KvInvColorTrafoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the test body runs and written back in TearDown, which runs even when an
        // ASSERT ends the body early, so a changed flag or rho cannot reach the next test.
        fFlags = gInvColorFlags;
        fRho = gInvColorDefaultRho;
        fLimit = gInvColorDefaultErrLimit;
    }
    void TearDown() override
    {
        gInvColorFlags = fFlags;
        gInvColorDefaultRho = fRho;
        gInvColorDefaultErrLimit = fLimit;
    }

    long fFlags = 1;
    double fRho = 0.7;
    double fLimit = 0.1;
};
} // namespace

TEST(KvInvTrafo, RefusesTheRefTrafoCastAndSwapsTheReference)
{
    KvInvTrafo inv;
    EXPECT_EQ(inv.Cast("KvRefTrafo"), nullptr);
    EXPECT_EQ(inv.Cast("KvInvTrafo"), static_cast<void*>(&inv));
    EXPECT_NE(inv.Cast("KvTrafo"), nullptr);
    EXPECT_EQ(inv.GetSrcDim(), 0);
    EXPECT_EQ(inv.GetDstType(0), 0u);

    // The reference maps four inks to Lab, so the inverse reports the two sides exchanged: three
    // source channels of Lab and four destination channels of CMYK.
    inv.SetRefTrafo(new AnalyticCMYKModel, true);
    EXPECT_EQ(inv.GetSrcDim(), 3);
    EXPECT_EQ(inv.GetDstDim(0), 4);
    EXPECT_EQ(inv.GetSrcType(), kLab);
    EXPECT_EQ(inv.GetDstType(0), kCMYK);
    const KvVector s = inv.GetStartPt(KvVector(3, kLab, 50.0));
    ASSERT_EQ(s.GetDim(), 4);
    EXPECT_EQ(s.GetType(), kCMYK);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s[i], 0.0);

    KvInvColorTrafo color;
    EXPECT_EQ(color.Cast("KvRefTrafo"), nullptr);
    EXPECT_NE(color.Cast("KvInvTrafo"), nullptr);
    EXPECT_STREQ(color.GetTypeName(), "KvInvColorTrafo");
}

TEST_F(KvInvColorTrafoTest, AutomaticSettingsOfAnInkDevice)
{
    KvInvColorTrafo inv;
    inv.SetRefTrafo(new AnalyticCMYKModel, true);
    EXPECT_DOUBLE_EQ(inv.GetMinDelta(), 0.1);
    EXPECT_DOUBLE_EQ(inv.GetMaxDelta(), 50.0);
    EXPECT_DOUBLE_EQ(inv.GetRho(), 0.7);
    EXPECT_DOUBLE_EQ(inv.GetMaxError(), 0.1);
    inv.SetMaxError(2.0);
    EXPECT_EQ(inv.GetMaxError(), 2.0);
    // A value that is not positive selects the automatic setting again instead of being stored: -1
    // brings back 0.1. Rho and the two step sizes follow the same rule below, where 0 is tried as
    // well.
    inv.SetMaxError(-1.0);
    EXPECT_DOUBLE_EQ(inv.GetMaxError(), 0.1);
    inv.SetRho(0.5);
    inv.SetMinDelta(0.2);
    inv.SetMaxDelta(7.0);
    EXPECT_EQ(inv.GetRho(), 0.5);
    EXPECT_EQ(inv.GetMinDelta(), 0.2);
    EXPECT_EQ(inv.GetMaxDelta(), 7.0);
    inv.SetRho(0.0);
    inv.SetMinDelta(-1.0);
    inv.SetMaxDelta(0.0);
    EXPECT_DOUBLE_EQ(inv.GetRho(), 0.7);
    EXPECT_DOUBLE_EQ(inv.GetMinDelta(), 0.1);
    EXPECT_DOUBLE_EQ(inv.GetMaxDelta(), 50.0);
    // No setter is called after this assignment, so the automatic rho has to be read from the
    // global at the time of the query, not copied when the object was built.
    gInvColorDefaultRho = 0.6;
    EXPECT_DOUBLE_EQ(inv.GetRho(), 0.6);
}

// Forward model -> inverse -> forward model lands within the error limit over a grid
// of device colours (so every target is in gamut).
TEST_F(KvInvColorTrafoTest, RoundTripThroughTheAnalyticPrinter)
{
    AnalyticCMYKModel model;
    KvInvColorTrafo inv;
    // The model lives on the stack, hence false where the heap models pass true. It is declared
    // before the inverse and so outlives it.
    inv.SetRefTrafo(&model, false);
    int count = 0;
    for (double c : {0.0, 30.0, 70.0})
        for (double m : {0.0, 40.0, 90.0})
            for (double y : {10.0, 60.0})
                for (double k : {0.0, 35.0})
                {
                    const KvVector target = model.Transform(CMYK(c, m, y, k));
                    const KvVector x = inv.Transform(target);
                    ASSERT_EQ(x.GetType(), kCMYK);
                    for (int i = 0; i < 4; ++i)
                    {
                        EXPECT_GE(x[i], 0.0);
                        EXPECT_LE(x[i], 100.0);
                    }
                    // Colours are compared, not inks: four inks describe three Lab values, so x
                    // may differ from the c, m, y, k of the grid and still be a correct answer.
                    const double de = DeltaE(model.Transform(x), target);
                    EXPECT_LE(de, inv.GetMaxError() + 1e-9)
                        << c << " " << m << " " << y << " " << k;
                    EXPECT_NEAR(inv.GetError(), de, 1e-9);
                    EXPECT_EQ(inv.GetLastResult()[0], x[0]);
                    ++count;
                }
    // 3 * 3 * 2 * 2 = 36 grid points; the count shows that the loops ran to the end.
    EXPECT_EQ(count, 36);
}

TEST_F(KvInvColorTrafoTest, StartWithinTheLimitIsReturnedUnchanged)
{
    // The raw pointer is kept to read the log after the model is handed over, so it may be used
    // only while the inverse is alive.
    RecordingModel* model = new RecordingModel;
    KvInvColorTrafo inv;
    inv.SetRefTrafo(model, true);
    const KvVector start = CMYK(20.0, 30.0, 40.0, 10.0);
    inv.SetStartColor(start);
    const KvVector x = inv.Transform(model->Transform(start));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(x[i], start[i]);
    EXPECT_EQ(model->calls.size(), 2u); // the target and the start's single error
    // Exactly 0, without tolerance, because target and start are the same ink amounts put through
    // the same function.
    EXPECT_EQ(inv.GetError(), 0.0);
}

// The coarse search begins with the largest step (50), the fine one with at most half of
// it; flags 0 leaves only the fine search.
TEST_F(KvInvColorTrafoTest, CoarseSearchFollowsTheFlags)
{
    for (long flags : {1L, 0L})
    {
        gInvColorFlags = flags;
        RecordingModel* model = new RecordingModel;
        KvInvColorTrafo inv;
        inv.SetRefTrafo(model, true);
        inv.SetStartColor(CMYK(0.0, 0.0, 0.0, 0.0));
        const KvVector target = model->Transform(CMYK(80.0, 80.0, 80.0, 0.0));
        // Drops the call that produced the target. Its channel 0 is 80 and would otherwise be
        // taken for the first step.
        model->calls.clear();
        inv.Transform(target);
        // The first probe away from the start moves channel 0 one step up.
        double firstStep = 0.0;
        for (const KvVector& c : model->calls)
            if (c[0] != 0.0)
            {
                firstStep = c[0];
                break;
            }
        if (flags == 1)
            EXPECT_DOUBLE_EQ(firstStep, 50.0);
        else
            EXPECT_DOUBLE_EQ(firstStep, 25.0);
        EXPECT_LE(inv.GetError(), 0.1 + 1e-9);
    }
}

TEST_F(KvInvColorTrafoTest, TargetAtOrBelowTheBlackReturnsFullBlack)
{
    RecordingModel* model = new RecordingModel;
    KvInvColorTrafo inv;
    inv.SetRefTrafo(model, true);
    const KvVector black = CMYK(100.0, 100.0, 100.0, 100.0);
    const KvVector blackLab = model->Transform(black);
    inv.SetBlackPoint(blackLab, black);
    // The cases fit one rule: the target is no lighter than the black, and its a/b distance is no
    // larger than its depth below it. For -0.5 with (0.4, 0.3) the distance 0.5 equals the depth,
    // so the shortcut applies; for -1 with (1.2, 1.6) the distance 2 exceeds 1, so a search runs.
    struct Case
    {
        double dL, da, db;
        bool shortcut;
    } cases[] = {{0.0, 0.0, 0.0, true},   {-0.5, 0.4, 0.3, true}, {-2.0, 2.0, 0.0, true},
                 {-0.2, 1.5, 0.0, false}, {0.3, 0.0, 0.0, false}, {-1.0, 1.2, 1.6, false}};
    for (const Case& c : cases)
    {
        KvVector target = blackLab;
        target[0] += c.dL;
        target[1] += c.da;
        target[2] += c.db;
        // The log would otherwise still hold the black point's own evaluation and the calls of
        // earlier cases, and the count of one would fail.
        model->calls.clear();
        const KvVector x = inv.Transform(target);
        if (c.shortcut)
        {
            EXPECT_EQ(model->calls.size(), 1u) << c.dL << " " << c.da;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(x[i], 100.0);
        }
        else
            EXPECT_GT(model->calls.size(), 1u) << c.dL << " " << c.da;
    }
}

TEST_F(KvInvColorTrafoTest, InkPenaltyAndReferenceTerm)
{
    KvInvColorTrafo inv;
    inv.SetRefTrafo(new AnalyticCMYKModel, true);
    KvVector x = CMYK(2.0, 3.0, 4.0, 2.0);
    KvVector pcs;
    KvVector diff;
    // The target is printed from x itself, so the colour part of the error is zero and what
    // remains is the extra term under test.
    inv.SetTargetColor(AnalyticCMYKModel().Transform(x));
    EXPECT_NEAR(inv.CalcColorError(diff, pcs, x), 0.0, 1e-12);
    EXPECT_EQ(diff.GetDim(), 3);

    // 0.2 * (0.002 * 11 + 0.001 * 4 - 0.001 * 2) = 0.0048, grey 2 above threshold 1.
    inv.SetRespectInkRange(0.2, 1.0);
    // Emptied before the next evaluation so that no colour left from an earlier call can enter it.
    pcs = KvVector();
    EXPECT_NEAR(inv.CalcColorError(diff, pcs, x), 0.0048, 1e-12);
    ASSERT_EQ(diff.GetDim(), 4);
    EXPECT_NEAR(diff[3], 0.0048, 1e-12);
    // Grey 1 is at the threshold: no penalty.
    KvVector y = CMYK(1.0, 3.0, 4.0, 5.0);
    pcs = KvVector();
    inv.CalcColorError(diff, pcs, y);
    EXPECT_EQ(diff[3], 0.0);
    // Threshold 4: grey 2 is below.
    inv.SetRespectInkRange(0.2, 4.0);
    pcs = KvVector();
    inv.CalcColorError(diff, pcs, x);
    EXPECT_EQ(diff[3], 0.0);
    // Threshold 1.5: (2 - 1.5) / 1.5 of the penalty.
    inv.SetRespectInkRange(0.2, 1.5);
    pcs = KvVector();
    inv.CalcColorError(diff, pcs, x);
    EXPECT_NEAR(diff[3], 0.0048 / 3.0, 1e-12);

    // Reference term: 0.5 * |x - ref| = 0.5 * 5 = 2.5 on top of the penalty.
    inv.SetRespectInkRange(0.0, 0.0);
    inv.SetRefVectorFactor(0.5);
    // Differs from x by (3, 4, 0, 0), which has length 5. The ink penalty is off here, yet diff
    // keeps a fourth entry for this term.
    inv.SetRefVector(CMYK(5.0, 7.0, 4.0, 2.0));
    pcs = KvVector();
    EXPECT_NEAR(inv.CalcColorError(diff, pcs, x), 2.5, 1e-9);
    ASSERT_EQ(diff.GetDim(), 4);
    // A reference of another channel count switches the term off.
    inv.SetRefVector(KvVector(3, 0, 5.0, 7.0, 4.0));
    pcs = KvVector();
    EXPECT_NEAR(inv.CalcColorError(diff, pcs, x), 0.0, 1e-9);
    EXPECT_EQ(diff.GetDim(), 3);
}

TEST_F(KvInvColorTrafoTest, OutOfGamutTargetGivesTheBestPointWithItsError)
{
    KvInvColorTrafo inv;
    inv.SetRefTrafo(new AnalyticCMYKModel, true);
    const KvVector x = inv.Transform(KvVector(3, kLab, 50.0, 120.0, 0.0));
    // Failure to reach the target is reported through the error value, not by an exception, so
    // callers have to compare it with the limit themselves.
    EXPECT_GT(inv.GetError(), inv.GetMaxError());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GE(x[i], 0.0);
        EXPECT_LE(x[i], 100.0);
    }
    // A paper-white target is reached.
    inv.Transform(AnalyticCMYKModel().Transform(CMYK(0, 0, 0, 0)));
    EXPECT_LE(inv.GetError(), 0.1);
}

TEST_F(KvInvColorTrafoTest, NoModelIsAnInvalidPointer)
{
    KvInvColorTrafo inv;
    EXPECT_EQ(ErrorOf([&] { inv.Transform(KvVector(3, kLab, 50.0)); }), 20u);
}

// Worked ink penalties (weight 0.5) at a point that prints the target exactly, so the
// error is the penalty: 0.5 * (0.002 * sum + 0.001 * max(C, M, Y) - 0.001 * K), times
// min(1, (grey - threshold) / min(threshold, 10)) where the grey is the smallest of C, M,
// Y, K of the reference vector (when it has four channels) or of the point.
TEST_F(KvInvColorTrafoTest, InkPenaltyWorkedValues)
{
    // First row traced: 0.5 * (0.002 * 65 + 0.001 * 30 - 0.001 * 5) = 0.0775, in full because the
    // threshold is 0. In the fifth row the grey is 18 and the threshold 12, so the divisor is
    // capped at 10 and the factor is 6 / 10.
    struct Case
    {
        KvVector x;
        double threshold;
        // With a smallest channel of 3.5 and threshold 3 the factor is 0.5 / 3 = 1 / 6, although
        // the point's own grey of 4 would give 1 / 3.
        KvVector ref;
        double expected;
    } cases[] = {
        {CMYK(30, 10, 20, 5), 0.0, KvVector(), 0.0775},
        {CMYK(30, 10, 20, 5), 3.0, KvVector(), 0.0775 * 2.0 / 3.0},
        {CMYK(30, 4, 20, 9), 3.0, KvVector(), 0.0735 / 3.0},
        {CMYK(10, 30, 20, 9), 3.0, KvVector(), 0.0795},
        {CMYK(30, 20, 25, 18), 12.0, KvVector(), 0.099 * 0.6},
        // The grey comes from the reference vector: 6, full penalty.
        {CMYK(30, 4, 20, 9), 3.0, CMYK(8, 9, 7, 6), 0.0735},
        {CMYK(30, 4, 20, 9), 3.0, CMYK(8, 9, 3.5, 6), 0.0735 / 6.0},
        // A reference of three channels does not give the grey.
        {CMYK(30, 4, 20, 9), 3.0, KvVector(3, 0, 9.0, 9.0, 9.0), 0.0735 / 3.0},
    };
    AnalyticCMYKModel model;
    for (const Case& c : cases)
    {
        // A new inverse per row, so that no threshold or reference vector carries over from the
        // row before.
        KvInvColorTrafo inv;
        inv.SetRefTrafo(&model, false);
        inv.SetRespectInkRange(0.5, c.threshold);
        // No reference factor is set, so the vector supplies the grey without adding a distance
        // term, even where it lies far from the point.
        inv.SetRefVector(c.ref);
        inv.SetTargetColor(model.Transform(c.x));
        KvVector x = c.x;
        KvVector pcs;
        KvVector diff;
        EXPECT_NEAR(inv.CalcColorError(diff, pcs, x), c.expected, 1e-12)
            << c.x[0] << " " << c.x[1] << " threshold " << c.threshold;
        // Must hold before diff[3] is read; ASSERT leaves the test here if the penalty entry is
        // absent.
        ASSERT_EQ(diff.GetDim(), 4);
        EXPECT_NEAR(diff[3], c.expected, 1e-12);
    }
}

} // namespace file_KvInvColorTrafoTest
