// Device links with a real ink limit and a black below 100, destination blacks of another
// colour type, the smoothing of RGB sources and the TAC compensation run through the link.
#include <gtest/gtest.h>

#include <algorithm>

#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/Gamut/KvLinkRefColorTrafos.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvDeviceLinkLimitsTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");

KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, kCMYK, c, m, y, k); }

// A CMYK -> CMYK link between two analytic printers of different dot gain, unbaked.
void SetupCMYKLink(KvDeviceLinkTrafo& link, int mode, double destinationGain, const KvVector& black,
                   double totalInk)
{
    link.SetLinkMode(mode);
    link.SetRendering(1, 0, 0.0);
    link.SetSrc2PCSTrafo(new AnalyticCMYKModel(2.0), true);
    link.SetDstProfile(nullptr, new AnalyticCMYKModel(destinationGain), true);
    link.SetInkLimit(black, totalInk, 1);
    link.SetOptions(-1, 0);
}
} // namespace

// A total ink of 300 with the darkest colour at 85/75/75/65: the dark colours stay within
// the total and are shaped toward that black. The colours are regression values of the
// engine (the sums are the rule); the in-gamut colour and the pure black pass unlimited.
TEST(KvDeviceLinkLimits, InkLimitWithABlackBelowTheSolid)
{
    KvDeviceLinkTrafo link;
    SetupCMYKLink(link, kProfileLinkKeepSeparation, 1.6, CMYK(85, 75, 75, 65), 300.0);
    link.RebuildTrafo(nullptr);
    EXPECT_DOUBLE_EQ(link.GetTotalInk(), 300.0);
    const struct
    {
        KvVector in, out;
    } cases[] = {
        {CMYK(100, 100, 100, 100), CMYK(90.284555, 95.993395, 47.812146, 65.909904)},
        {CMYK(90, 80, 80, 70), CMYK(87.043970, 75.304930, 72.422617, 65.228484)},
        {CMYK(60, 50, 50, 90), CMYK(69.773050, 59.510526, 41.320787, 86.271524)},
        {CMYK(100, 0, 100, 50), CMYK(100, 0, 100, 54.259784)},
        {CMYK(20, 40, 60, 10), CMYK(21.880113, 42.378947, 63.109757, 10.614068)},
        {CMYK(0, 0, 0, 100), CMYK(0, 0, 0, 100)},
    };
    for (const auto& c : cases)
    {
        const KvVector out = link.Transform(c.in);
        ASSERT_EQ(out.GetType(), kCMYK);
        EXPECT_LE(out.Sum(), 300.0 + 1e-6) << c.in[0] << " " << c.in[3];
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-4) << c.in[0] << " " << c.in[3] << " channel " << i;
    }
}

// The TAC-compensating mode searches its compensation on the link itself: with a total of
// 220 toward a printer of more dot gain the search settles on 80 (a regression value; the
// search's rule has a test of its own); the limit holds.
TEST(KvDeviceLinkLimits, CompensateTACSearchesThroughTheLink)
{
    KvDeviceLinkTrafo link;
    SetupCMYKLink(link, kProfileLinkCompensateTAC, 2.6, CMYK(70, 60, 60, 50), 220.0);
    link.RebuildTrafo(nullptr);
    KvCompensateTACSetRefColorTrafo* compensate = nullptr;
    KvTrafoList* chain = link.GetChain();
    ASSERT_NE(chain, nullptr);
    for (int i = 0; i < chain->Size(); ++i)
        if (compensate == nullptr)
            compensate = dynamic_cast<KvCompensateTACSetRefColorTrafo*>(chain->GetTrafo(i));
    ASSERT_NE(compensate, nullptr);
    EXPECT_DOUBLE_EQ(compensate->GetCompensation(), 80.0);
    EXPECT_LE(link.Transform(CMYK(100, 100, 100, 100)).Sum(), 220.0 + 1e-6);
}

// The destination black of another colour type is brought to the destination's at the
// build: an ink black is converted and may raise the total, an RGB destination takes the
// RGB black with the total of RGB, anything else the full black with the total the
// destination gives it (regression values of that search).
TEST(KvDeviceLinkLimits, DestinationBlackOfAnotherType)
{
    {
        KvDeviceLinkTrafo link;
        const KvVector cmy(3, KvSig("CMY "), 90, 90, 90);
        SetupCMYKLink(link, kProfileLinkKeepSeparation, 1.6, cmy, 60.0);
        link.RebuildTrafo(nullptr);
        const KvVector converted = KvColorConversion(kCMYK, cmy);
        EXPECT_EQ(link.GetDstDeviceBlack(), converted);
        EXPECT_EQ(link.GetDstDeviceBlack().GetType(), kCMYK);
        EXPECT_DOUBLE_EQ(link.GetTotalInk(), std::max(60.0, converted.Sum()));
        EXPECT_GT(converted.Sum(), 60.0);
    }
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, kProfileLinkKeepSeparation, 1.6, KvVector(3, kLab, 10, 0, 0), 250.0);
        link.RebuildTrafo(nullptr);
        const KvVector black = link.GetDstDeviceBlack();
        ASSERT_EQ(black.GetType(), kCMYK);
        const double expected[] = {96.835645, 94.839450, 95.089764, 100.0};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(black[i], expected[i], 1e-4) << i;
        EXPECT_NEAR(link.GetTotalInk(), 386.764859, 1e-4);
    }
    {
        KvDeviceLinkTrafo link;
        SetupCMYKLink(link, 19, 1.6, CMYK(85, 75, 75, 65), 280.0);
        link.SetDst2PCSTrafo(new KvDefaultColorTrafo(kRGB, kLab), true);
        link.SetPCS2DstTrafo(new KvDefaultColorTrafo(kLab, kRGB), true);
        link.RebuildTrafo(nullptr);
        EXPECT_EQ(link.GetDstDeviceBlack(), KvVector(3, kRGB, 0, 0, 0));
        EXPECT_EQ(link.GetDstDeviceBlack().GetType(), kRGB);
        EXPECT_DOUBLE_EQ(link.GetTotalInk(), 300.0);
    }
}

} // namespace file_KvDeviceLinkLimitsTest
