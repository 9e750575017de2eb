// The device link tells its inverse that its clip transform keeps no history: the link's
// values stay the same, bit for bit.
#include <gtest/gtest.h>

#include <cstring>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvDeviceLinkPureAdjustmentTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");

// A CMYK -> CMYK link between two analytic printers of different dot gain, keeping the
// source's separation, total ink 300.
void SetupLink(KvDeviceLinkTrafo& link, int quality)
{
    link.SetLinkMode(kProfileLinkKeepSeparation);
    link.SetRendering(1, 0, 0.0);
    link.SetSrc2PCSTrafo(new AnalyticCMYKModel(2.0), true);
    link.SetDstProfile(nullptr, new AnalyticCMYKModel(1.6), true);
    link.SetInkLimit(KvVector(4, kCMYK, 100, 100, 100, 100), 300.0, 1);
    link.SetOptions(quality, 0);
}
} // namespace

TEST(KvDeviceLinkPureAdjustment, LinkValuesStayTheSame)
{
    // Quality 0 bakes the destination model and -1 keeps it as given; neither smooths:
    // every value is one search.
    for (const int quality : {0, -1})
    {
        SCOPED_TRACE(quality);
        KvDeviceLinkTrafo link;
        SetupLink(link, quality);
        link.RebuildTrafo(nullptr);
        ASSERT_NE(link.GetInverse(), nullptr);
        auto* inverse = static_cast<KvInvColorTrafo*>(link.GetInverse()->Cast("KvInvColorTrafo"));
        ASSERT_NE(inverse, nullptr);
        EXPECT_TRUE(inverse->GetPureAdjustment());

        const KvMatrix grid = KvGetColorGrid(kCMYK, 4);
        const KvMatrix with = link.TransformMatrix(grid, nullptr);
        inverse->SetPureAdjustment(false);
        const KvMatrix without = link.TransformMatrix(grid, nullptr);
        ASSERT_EQ(with.Width(), without.Width());
        for (int j = 0; j < grid.Width(); ++j)
        {
            const KvVector a = with.GetColVector(j), b = without.GetColVector(j);
            ASSERT_EQ(a.GetDim(), b.GetDim());
            EXPECT_EQ(std::memcmp(a.Buffer(), b.Buffer(), sizeof(double) * a.GetDim()), 0)
                << "node " << j;
        }
    }
}

} // namespace file_KvDeviceLinkPureAdjustmentTest
