#include "Kaleidon/KvKDNFilterICCProfile.h"

#include <gtest/gtest.h>

#include <vector>

#include "Kaleidon/KvInvertCMYTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace file_KvKDNFilterICCProfileTest
{

namespace
{
KvVector Vec(std::vector<double> v, unsigned long type = 'CMYK')
{
    KvVector r(static_cast<int>(v.size()), type);
    for (size_t i = 0; i < v.size(); ++i)
        r[static_cast<int>(i)] = v[i];
    return r;
}

// Exact up to the rounding of the formulas (255 - 2.55 * 100 is 3e-14, not 0).
void ExpectVec(const KvVector& got, std::vector<double> want)
{
    ASSERT_EQ(got.GetDim(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[static_cast<int>(i)], want[i], 1e-12) << "channel " << i;
}
} // namespace

TEST(KvKDNFilterICCProfile, StartsWithoutFloorAndKeepsNodes)
{
    KvKDNFilterICCProfile filter;
    EXPECT_EQ(filter.mFloorMode, 0);
    EXPECT_EQ(filter.mFloor.GetDim(), 0);
    EXPECT_EQ(filter.GetProfile(), nullptr);
    EXPECT_EQ(filter.GetTrafo(), nullptr);
    // Without a floor the node keeps its output in every mode.
    for (int mode : {0, 1, 2})
    {
        filter.mFloorMode = mode;
        ExpectVec(filter.LutLutFilter(Vec({20, 0, 0, 0}), Vec({0, 1, 0, 0})), {0, 1, 0, 0});
    }
}

TEST(KvKDNFilterICCProfile, FloorByMode)
{
    struct Case
    {
        const char* what;
        int mode;
        std::vector<double> floor, in, out, want;
        unsigned long inType;
    };
    const Case cases[] = {
        // One floor value applies to every channel.
        {"plain, single floor", 0, {3}, {10, 10, 10, 10}, {0, 50, 2, 0}, {3, 50, 3, 3}, 'CMYK'},
        // Channels beyond the floor's length repeat its last value.
        {"plain, short floor", 0, {1, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 4, 4, 4}, 'CMYK'},
        // Channels 0 and 2 are 0 on both sides and stay 0; 3 is above the floor.
        {"link, untouched zeros",
         2,
         {2, 2, 2, 2},
         {0, 40, 0, 0},
         {0, 35, 0, 10},
         {0, 35, 0, 10},
         'CMYK'},
        // The input's ink raises nothing (a grey source's one ink is no cyan); ink at the
        // output above the floor keeps its value.
        {"link, ink at input", 2, {2}, {20, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 0, 5}, 'CMYK'},
        {"link, grey input", 2, {2}, {50}, {0, 0, 0, 57}, {0, 0, 0, 57}, 'GRAY'},
        // Any output ink, however small, is raised to the floor.
        {"link, small output", 2, {2}, {0, 0, 0, 0}, {0, 0.0005, 0, 0}, {0, 2, 0, 0}, 'CMYK'},
        {"link, small input", 2, {2}, {0, 0, 0.0005, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 'CMYK'},
        // Channels beyond the input's length count only by their output.
        {"link, short input", 2, {2}, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 2}, 'CMY '},
        // PCS white keeps paper white: L* and a*, b* within 0.1.
        {"printer, white", 1, {3}, {100, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 'Lab '},
        {"printer, near white", 1, {3}, {99.95, 0.05, -0.05}, {0, 0, 0, 0}, {0, 0, 0, 0}, 'Lab '},
        {"printer, not white", 1, {3}, {99.8, 0, 0}, {0, 1, 5, 0}, {3, 3, 5, 3}, 'Lab '},
        {"printer, just not white", 1, {3}, {99.895, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}, 'Lab '},
        {"printer, tinted", 1, {3}, {100, 0.3, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}, 'Lab '},
        // Any other mode leaves the node.
        {"unknown mode", 3, {3}, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, 'CMYK'},
        {"negative mode", -1, {3}, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, 'CMYK'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvKDNFilterICCProfile filter;
        filter.mFloorMode = c.mode;
        filter.mFloor = Vec(c.floor, 0);
        ExpectVec(filter.LutLutFilter(Vec(c.in, c.inType), Vec(c.out)), c.want);
    }
}

TEST(KvKDNFilterICCProfile, LinkReadsNoInputBeyondItsLength)
{
    // A shortened input keeps its old fourth value in its buffer; it must not count.
    KvVector in(4, 'CMYK', 0.0, 0.0, 0.0, 20.0);
    in.SetDim(3);
    KvKDNFilterICCProfile filter;
    filter.mFloorMode = KvKDNFilterICCProfile::kFloorLink;
    filter.mFloor = Vec({2}, 0);
    ExpectVec(filter.LutLutFilter(in, Vec({0, 0, 0, 0})), {0, 0, 0, 0});
}

TEST(KvKDNFilterICCProfile, IgnoresTheBaseTransform)
{
    // The base filter would return the transform of the output; this one never uses it.
    KvKDNFilterICCProfile filter;
    filter.SetTrafo(new KvInvertCMYTrafo('CMYK'), true);
    filter.mFloor = Vec({3}, 0);
    ExpectVec(filter.LutLutFilter(Vec({0, 0, 0, 0}), Vec({0, 50, 2, 0})), {3, 50, 3, 3});
    filter.mFloor = KvVector();
    ExpectVec(filter.LutLutFilter(Vec({0, 0, 0, 0}), Vec({0, 50, 2, 0})), {0, 50, 2, 0});
}

TEST(KvCMYTrafos, InvertAndToRGB)
{
    KvInvertCMYTrafo invert('CMYK');
    EXPECT_EQ(invert.GetSrcType(), 'CMYK');
    EXPECT_EQ(invert.GetDstType(0), 'CMYK');
    ExpectVec(invert.Transform(Vec({10, 20, 30, 40})), {90, 80, 70, 40});
    EXPECT_EQ(invert.Transform(Vec({10, 20, 30, 40})).GetType(), 'CMYK');
    // Two channels are no CMY colour: unchanged; three are.
    ExpectVec(invert.Transform(Vec({10, 20}, 0)), {10, 20});
    ExpectVec(invert.Transform(Vec({10, 20, 100}, 'CMY ')), {90, 80, 0});

    KvCMYXToRGBXTrafo toRGB('CMYK');
    EXPECT_EQ(toRGB.GetSrcType(), 'CMYK');
    EXPECT_EQ(toRGB.GetDstType(0), 'CMYK');
    ExpectVec(toRGB.Transform(Vec({0, 50, 100, 7})), {255, 127.5, 0, 7});
    ExpectVec(toRGB.Transform(Vec({10, 20}, 0)), {10, 20});
    ExpectVec(toRGB.Transform(Vec({20, 40, 60}, 'CMY ')), {204, 153, 102});
}

TEST(KvCMYTrafos, ChannelWiseProperty)
{
    // Equal source and destination types make the inverter channel-wise by the base rule.
    KvSmartPtr<KvTrafo> invert(new KvInvertCMYTrafo('CMYK'), true);
    EXPECT_EQ(invert->GetProperty(KvTrafo::kPropChannelWise), 1);
    // The RGB transform says "not channel-wise" unless set explicitly.
    KvSmartPtr<KvTrafo> toRGB(new KvCMYXToRGBXTrafo('CMYK'), true);
    EXPECT_EQ(toRGB->GetProperty(KvTrafo::kPropChannelWise), 0);
    KvSmartPtr<KvTrafo> set(new KvCMYXToRGBXTrafo('CMYK'), true);
    set->SetProperty(KvTrafo::kPropChannelWise, 1);
    EXPECT_EQ(set->GetProperty(KvTrafo::kPropChannelWise), 1);
    // Other properties keep the base answer.
    EXPECT_EQ(toRGB->GetProperty(0),
              KvSmartPtr<KvTrafo>(new KvDefaultColorTrafo('CMYK', 'CMYK'), true)->GetProperty(0));
}

} // namespace file_KvKDNFilterICCProfileTest
