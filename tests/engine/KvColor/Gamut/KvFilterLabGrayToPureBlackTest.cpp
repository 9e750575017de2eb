#include "KvColor/Gamut/KvFilterLabGrayToPureBlack.h"

#include <gtest/gtest.h>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_KvFilterLabGrayToPureBlackTest
{

using manipfixtures::NewPrinter;
using manipfixtures::TagBytes;

namespace
{
void ExpectVec(const KvVector& got, std::initializer_list<double> want)
{
    ASSERT_EQ(got.GetDim(), static_cast<int>(want.size()));
    int i = 0;
    for (double w : want)
        EXPECT_NEAR(got[i++], w, 1e-9) << "channel " << i - 1;
}
} // namespace

TEST(KvFilterLabGrayToPureBlack, PureBlackNodes)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 3);
    KvFilterLabGrayToPureBlack filter;
    filter.SetProfile(p.Get(), false);
    ExpectVec(filter.GetBlack(), {0, 0, 0, 100});
    filter.DoFilterLutLut(KvFilterLabGrayToPureBlack::kPureBlack, nullptr);

    const KvVector out(4, 'CMYK', 70, 60, 60, 40);
    // Lightness at most 1 and chroma at most 1: the black.
    ExpectVec(filter.LutLutFilter(KvVector(3, 'Lab ', 0.5, 0.3, -0.2), out), {0, 0, 0, 100});
    ExpectVec(filter.LutLutFilter(KvVector(3, 'Lab ', 1.0, 0.0, 0.0), out), {0, 0, 0, 100});
    // Lighter, more chroma, or no CIE input: the node stays.
    EXPECT_EQ(filter.LutLutFilter(KvVector(3, 'Lab ', 1.5, 0, 0), out).GetDim(), 0);
    EXPECT_EQ(filter.LutLutFilter(KvVector(3, 'Lab ', 0.5, 1.2, 0), out).GetDim(), 0);
    EXPECT_EQ(filter.LutLutFilter(KvVector(4, 'CMYK', 0, 0, 0, 0), out).GetDim(), 0);

    // In the tables: the PCS black node of every B2A table is now pure black.
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        const KvVector node = dynamic_cast<KvICCLutTag*>(p->GetTag(sig, false))->GetLutVector(4);
        ExpectVec(node, {0, 0, 0, 1});
    }
}

TEST(KvFilterLabGrayToPureBlack, LinearizeGrayOfRGB)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('RGB ', 3);
    const auto a2b0 = TagBytes(*p, 'A2B0');
    KvFilterLabGrayToPureBlack filter;
    filter.SetProfile(p.Get(), false);
    // The RGB black: the device black with every channel at the channels' average.
    const KvVector black = filter.GetBlack();
    ASSERT_EQ(black.GetDim(), 3);
    EXPECT_DOUBLE_EQ(black[0], black[1]);
    EXPECT_DOUBLE_EQ(black[1], black[2]);

    filter.DoFilterLutLut(KvFilterLabGrayToPureBlack::kLinearizeGray, nullptr);
    ExpectVec(
        filter.LutLutFilter(KvVector(3, 'Lab ', 50, 0.5, 0.5), KvVector(3, 'RGB ', 120, 124, 128)),
        {124, 124, 124});
    // Without "PureBlack" a dark neutral is linearized like any other.
    ExpectVec(filter.LutLutFilter(KvVector(3, 'Lab ', 0.5, 0, 0), KvVector(3, 'RGB ', 0, 3, 6)),
              {3, 3, 3});
    EXPECT_EQ(
        filter.LutLutFilter(KvVector(3, 'Lab ', 50, 3, 0), KvVector(3, 'RGB ', 1, 2, 3)).GetDim(),
        0);
    EXPECT_EQ(TagBytes(*p, 'A2B0'), a2b0);
}

TEST(KvFilterLabGrayToPureBlack, WithoutProfileOrWithBlackOnlyLink)
{
    KvFilterLabGrayToPureBlack none;
    none.DoFilterLutLut(KvFilterLabGrayToPureBlack::kLinearizeGray, nullptr);
    EXPECT_EQ(none.GetBlack().GetDim(), 0);
    // CMYK: neutral nodes re-separated with black only through the profile linked
    // with itself.
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 3);
    KvFilterLabGrayToPureBlack filter;
    filter.SetProfile(p.Get(), false);
    filter.DoFilterLutLut(KvFilterLabGrayToPureBlack::kLinearizeGray, nullptr);
    const KvVector grey =
        filter.LutLutFilter(KvVector(3, 'Lab ', 50, 0.2, 0.1), KvVector(4, 'CMYK', 40, 30, 30, 10));
    ASSERT_EQ(grey.GetDim(), 4);
    EXPECT_EQ(grey.GetType(), 'CMYK');
    EXPECT_GT(grey[3], 10.0);
    EXPECT_LT(grey[0] + grey[1] + grey[2], 100.0);
}

} // namespace file_KvFilterLabGrayToPureBlackTest
