/*
 * Tests the transforms for LabX colours, a background Lab with the amount of a spot colour as
 * fourth value. One gives the Lab colour of the spot on that background, the derived one the
 * device values that print it. Both work from a 101-step gradient prepared from the spot at
 * construction, so global options must be set before the object is built. A spot that cannot be
 * printed gives zero ink and a message on the error channel instead of an exception, which is why
 * the fixture captures that text.
 */
#include "KvColor/Separation/KvSpotColorTrafo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvColor/KvColors.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvColor/Separation/KvSpotColorOptimizer.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "SpotColorTestModels.h"
#include "TestSupport.h"

namespace file_KvSpotColorTrafoTest
{

namespace
{
KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, 'CMYK', c, m, y, k); }
// The amount runs from 0 to 100, like the device values.
KvVector LabX(double L, double a, double b, double amount)
{
    return KvVector(4, 'LabX', L, a, b, amount);
}

// Lines written to the error channel while a test runs.
std::string gTraced;
// The hook receives nothing but the text, so the captured lines need a global; SetUp empties it
// for each test.
void CaptureTrace(const char* text) { gTraced += text; }

class SpotColorLabXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fModel.Set(new spottest::CMYKToLab(), true);
        fInverse.Set(new spottest::LabToCMY0(), true);
        // The option is process-wide and one test switches it off, so it is set here and again in
        // TearDown.
        KvGlobalData::SetInt("SpotColorWorkflowOption", 1);
        gTraced.clear();
        // Saved before it is replaced, so that TearDown can give the previous hook back to
        // whatever runs next.
        fSavedHook = KvError::GetTraceTextHook();
        KvError::SetTraceTextHook(CaptureTrace);
    }
    void TearDown() override
    {
        KvError::SetTraceTextHook(fSavedHook);
        KvGlobalData::SetInt("SpotColorWorkflowOption", 1);
    }
    static KvSpotColor DeviceSpot(const KvVector& values, int option)
    {
        KvSpotColor spot;
        spot.SetDstColor(values);
        spot.SetConversion(4);
        spot.SetOption(option);
        return spot;
    }
    // The models go in as plain pointers held by the fixture, so keep the result local to the test
    // body, where it is destroyed first.
    KvSmartPtr<KvLabXToDCSOverprintTrafo> Overprint(const KvSpotColor& spot)
    {
        return KvSmartPtr<KvLabXToDCSOverprintTrafo>(
            new KvLabXToDCSOverprintTrafo(spot, fModel.Get(), fInverse.Get(), nullptr, false),
            true);
    }

    KvSmartPtr<KvTrafo> fModel;
    KvSmartPtr<KvTrafo> fInverse;
    KvError::TraceTextHook fSavedHook = nullptr;
};
} // namespace

TEST_F(SpotColorLabXTest, DeviceGradientVariesTheInkedChannels)
{
    // Cyan is 0 and so does not vary; the other three channels are listed in ascending order.
    auto t = Overprint(DeviceSpot(CMYK(0, 80, 60, 20), 0));
    const KvArray<int>& channels = t->GetGradientChannels();
    ASSERT_EQ(channels.GetCount(), 3);
    EXPECT_EQ(channels[0], 1);
    EXPECT_EQ(channels[1], 2);
    EXPECT_EQ(channels[2], 3);
    const KvMatrix& g = t->GetDCSGradient();
    // One column for each amount from 0 to 100, so the column index is the amount itself.
    ASSERT_EQ(g.Width(), 101);
    EXPECT_EQ(g.GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(g.GetColVector(0), CMYK(0, 0, 0, 0));
    EXPECT_EQ(g.GetColVector(100), CMYK(0, 80, 60, 20));
    // Halfway the device values reproduce the halfway colour of the CIE gradient.
    const KvVector mid = g.GetColVector(50);
    EXPECT_DOUBLE_EQ(mid[0], 0);
    // The comparison is made in Lab because the steps follow the colour: the middle column need
    // not hold half of 80, 60 and 20.
    EXPECT_LT(fModel->Transform(mid).Distance(t->GetCIEGradient().GetColVector(50)), 1.0);
    EXPECT_EQ(t->GetDstDim(4), 4);
    EXPECT_EQ(t->GetDstType(0), static_cast<unsigned long>('CMYK'));
}

TEST_F(SpotColorLabXTest, OverprintChannelsFollowTheOption)
{
    // Option 3 varies the spot's own ink alone. With option 0, below, the list is filled up to
    // three channels.
    auto single = Overprint(DeviceSpot(CMYK(90, 0, 0, 0), 3));
    ASSERT_NE(single->GetOverprintTrafo(), nullptr);
    const KvArray<int>& one = single->GetOverprintTrafo()->GetVariableChannels();
    ASSERT_EQ(one.GetCount(), 1);
    EXPECT_EQ(one[0], 0);

    auto completed = Overprint(DeviceSpot(CMYK(90, 0, 0, 0), 0));
    const KvArray<int>& three = completed->GetOverprintTrafo()->GetVariableChannels();
    // The order is not sorted: the spot's own cyan comes first, then the added black and magenta.
    ASSERT_EQ(three.GetCount(), 3);
    EXPECT_EQ(three[0], 0);
    EXPECT_EQ(three[1], 3);
    EXPECT_EQ(three[2], 1);
    EXPECT_TRUE(gTraced.empty());
}

TEST_F(SpotColorLabXTest, AmountZeroPaperAndBackground)
{
    auto t = Overprint(DeviceSpot(CMYK(0, 80, 60, 20), 0));
    // Without any spot nothing is printed, whatever the background colour is.
    EXPECT_EQ(t->Transform(LabX(40, 10, 10, 0)), CMYK(0, 0, 0, 0));
    // On exact paper white the last gradient column is returned directly. The next call differs by
    // 0.2 in L and in a, a squared distance of 0.04 + 0.04 = 0.08, and so takes the same path.
    EXPECT_EQ(t->Transform(LabX(100, 0, 0, 100)), CMYK(0, 80, 60, 20));
    // 0.1 squared distance from paper white still counts as paper.
    EXPECT_EQ(t->Transform(LabX(99.8, 0.2, 0, 100)), CMYK(0, 80, 60, 20));
    const KvVector half = t->Transform(LabX(100, 0, 0, 50));
    EXPECT_GT(half[1], 20);
    EXPECT_LT(half[1], 80);
    // Over a cyan background the spot's own contribution is found by the inverse: the
    // overprint of it on the background reproduces the mixed colour.
    const KvVector background = fModel->Transform(CMYK(40, 0, 0, 0));
    const KvVector labx = LabX(background[0], background[1], background[2], 100);
    const KvVector over = t->Transform(labx);
    // The qualified name calls the base class, which returns the mixed Lab colour and not device
    // values. This is the colour the overprint has to reach.
    const KvVector wanted = t->KvLabXToLabTrafo::Transform(labx);
    const KvVector printed = fModel->Transform(KvOverprintColors(CMYK(40, 0, 0, 0), over));
    EXPECT_LT(printed.Distance(wanted), 3.0);
    // Rules out a result with hardly any spot ink.
    EXPECT_GT(over[1], 40);

    KvLabXToLabTrafo lab(DeviceSpot(CMYK(0, 80, 60, 20), 0), fModel.Get(), nullptr, nullptr,
                         false);
    // With amount 0 the background passes through unchanged.
    EXPECT_EQ(lab.Transform(LabX(40, 10, 10, 0)), KvVector(3, 'Lab ', 40.0, 10.0, 10.0));
    const KvVector full = lab.Transform(LabX(100, 0, 0, 100));
    EXPECT_LT(full.Distance(fModel->Transform(CMYK(0, 80, 60, 20))), 1.0);
    // Over a darker background the result is darker still.
    const KvVector mixed = lab.Transform(LabX(60, 0, 0, 100));
    EXPECT_LT(mixed[0], std::min(60.0, full[0]));
}

TEST_F(SpotColorLabXTest, MeasuredToneStepsShapeTheGradient)
{
    // This spot has tone steps but no device values, so the gradient has to follow the measured
    // colours. At 100 they give 50, 70, 30 and at 50 an L of 75.
    KvSpotColor spot;
    for (int t = 0; t <= 100; t += 25)
        spot.SetColorForToneValue(t, KvVector(3, 'Lab ', 100.0 - 0.5 * t, 0.7 * t, 0.3 * t), false,
                                  -1);
    KvLabXToLabTrafo lab(spot, fModel.Get(), nullptr, nullptr, false);
    EXPECT_TRUE(lab.HasToneValueTrafo());
    const KvMatrix& g = lab.GetCIEGradient();
    ASSERT_EQ(g.Width(), 101);
    EXPECT_NEAR(g(0, 0), 100, 0.5);
    EXPECT_NEAR(g(0, 100), 50, 1.0);
    EXPECT_NEAR(g(1, 100), 70, 1.5);
    EXPECT_NEAR(g(0, 50), 75, 1.5);
}

TEST_F(SpotColorLabXTest, DroppedSpotIsReportedOnTheErrorChannel)
{
    // Must come before the construction, where the option takes effect and the overprint transform
    // is left out.
    KvGlobalData::SetInt("SpotColorWorkflowOption", 0);
    auto off = Overprint(DeviceSpot(CMYK(0, 80, 60, 20), 0));
    EXPECT_EQ(off->GetOverprintTrafo(), nullptr);
    EXPECT_EQ(off->Transform(LabX(50, 20, 0, 60)), CMYK(0, 0, 0, 0));
    EXPECT_NE(gTraced.find("SpotColorWorkflowOption"), std::string::npos);

    KvGlobalData::SetInt("SpotColorWorkflowOption", 1);
    // Drops the first message, so the second check sees only what the next spot causes.
    gTraced.clear();
    // 0.5 and 0.8 both stay below the limit of 1, so no channel is left to vary.
    auto faint = Overprint(DeviceSpot(CMYK(0.5, 0.8, 0, 0), 0));
    EXPECT_EQ(faint->GetOverprintTrafo(), nullptr);
    EXPECT_NE(gTraced.find("no channel above 1"), std::string::npos);
}

TEST_F(SpotColorLabXTest, ConstructionErrors)
{
    // Only a 50 % step and no full tone: error 9.
    KvSpotColor noFull;
    noFull.SetColorForToneValue(50, KvVector(3, 'Lab ', 70.0, 10.0, 0.0), false, -1);
    EXPECT_EQ(ErrorCode([&] { KvLabXToLabTrafo t(noFull, fModel.Get(), nullptr, nullptr, false); }),
              9);
    // This spot has its full tone, so the errors below come from the null transforms alone.
    KvSpotColor cie;
    cie.SetColorForToneValue(100, KvVector(3, 'Lab ', 50.0, 60.0, 0.0), false, -1);
    EXPECT_EQ(ErrorCode([&] { KvLabXToLabTrafo t(cie, nullptr, nullptr, nullptr, false); }), 20);
    // A CIE spot on a device destination needs the CIE-to-device transform.
    EXPECT_EQ(ErrorCode([&] {
                  KvLabXToDCSOverprintTrafo t(cie, fModel.Get(), nullptr, nullptr, false);
              }),
              20);
}

TEST(KvLinearizeLabXTrafo, CurveActsOnTheAmountOnly)
{
    KvCurveLinearization curve;
    // Three evenly spaced points put 0.25 at the middle of the range, so an amount of 50 becomes
    // 25.
    curve.SetInterpolationCurve(KvVector(3, 0, 0.0, 0.25, 1.0));
    KvLinearizeLabXTrafo t(curve);
    const KvVector r = t.Transform(LabX(60, -20, 30, 50));
    EXPECT_DOUBLE_EQ(r[0], 60);
    EXPECT_DOUBLE_EQ(r[1], -20);
    EXPECT_DOUBLE_EQ(r[2], 30);
    EXPECT_NEAR(r[3], 25, 1e-9);
    EXPECT_EQ(t.GetProperty(KvTrafo::kPropChannelWise), 1);
    EXPECT_EQ(t.GetSrcType(), static_cast<unsigned long>('LabX'));
}

} // namespace file_KvSpotColorTrafoTest
