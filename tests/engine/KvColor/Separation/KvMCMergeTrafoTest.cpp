#include "KvColor/Separation/KvMCMergeTrafo.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvCore/KvError.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "TestSupport.h"

namespace file_KvMCMergeTrafoTest
{

namespace
{
// CMYK plus one spot to CMYK: the spot printed over channel `target`, and a little
// over the others so that a run of the link shows even where the spot is 0.
class SpotOverChannel : public KvTrafo
{
public:
    explicit SpotOverChannel(int target) : fTarget(target) {}
    int GetSrcDim() const override { return 5; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetSrcType() const override { return '5CLR'; }
    unsigned long GetDstType(unsigned long) const override { return 'CMYK'; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector r(4, 'CMYK');
        for (int i = 0; i < 4; ++i)
            r[i] = KvOverprintInk(x[i], i == fTarget ? x[4] : 0.2 * x[4] + 3);
        return r;
    }

private:
    int fTarget;
};

KvLinkGenericTrafo* NewLink(KvTrafo* trafo, int grid)
{
    KvSmartPtr<KvTrafo> held(trafo, true);
    KvLinkGenericTrafo* link = new KvLinkGenericTrafo();
    link->Build(trafo, grid, 2, nullptr);
    return link;
}

class KvMCMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fMerge.Set(new KvMCMergeLinkGenericTrafo(), true);
        fMerge->AddTrafo(NewLink(new KvDefaultColorTrafo('CMYK', 'CMYK'), 5), true);
        fMerge->AddTrafo(NewLink(new SpotOverChannel(1), 5), true);
        fMerge->AddTrafo(NewLink(new SpotOverChannel(2), 5), true);
    }
    KvSmartPtr<KvMCMergeLinkGenericTrafo> fMerge;
};
} // namespace

// A merge without links has nothing to convert with: error 20 like a link without
// tables, and nothing written (it used to answer a copy, and a match that did nothing).
TEST(KvMCMergeLinkGenericTrafo, EmptyMergeRefusesToConvertAndWritesNothing)
{
    KvMCMergeLinkGenericTrafo merge;
    EXPECT_EQ(merge.GetSrcDim(), 0);
    EXPECT_EQ(merge.GetDstDim(0), 0);
    EXPECT_EQ(merge.GetSrcType(), 0ul);
    const KvVector v(3, 'RGB ', 1.0, 2.0, 3.0);
    EXPECT_EQ(ErrorCode([&] { merge.Transform(v); }), 20);
    unsigned char byte = 7;
    unsigned char* planes[1] = {&byte};
    long steps[1] = {1};
    EXPECT_EQ(ErrorCode([&] { merge.MatchPlanes8(1, planes, planes, steps, steps, nullptr); }), 20);
    EXPECT_EQ(byte, 7);
    unsigned short wide = 9;
    unsigned short* widePlanes[1] = {&wide};
    EXPECT_EQ(ErrorCode([&] { merge.MatchPlanes16(1, widePlanes, widePlanes, steps, steps, nullptr); }),
              20);
    EXPECT_EQ(wide, 9);
    EXPECT_EQ(ErrorCode([&] { merge.GetTrafo(0); }), 7);
    EXPECT_STREQ(merge.GetTypeName(), "KvMCMergeLinkGenericTrafo");
}

TEST_F(KvMCMergeTest, LayoutAndValidation)
{
    EXPECT_EQ(fMerge->GetTrafoCount(), 3);
    EXPECT_EQ(fMerge->GetSrcDim(), 6);
    EXPECT_EQ(fMerge->GetDstDim(6), 4);
    EXPECT_EQ(fMerge->GetSrcType(), static_cast<unsigned long>('6CLR'));
    EXPECT_EQ(fMerge->GetDstType(0), static_cast<unsigned long>('CMYK'));
    // Another destination channel count: error 34, the list unchanged.
    KvLinkGenericTrafo* rgb = NewLink(new KvDefaultColorTrafo('CMYK', 'RGB '), 3);
    EXPECT_EQ(ErrorCode([&] { fMerge->AddTrafo(rgb, true); }), 34);
    EXPECT_EQ(fMerge->GetTrafoCount(), 3);
    KvSmartPtr<KvLinkGenericTrafo> gray(NewLink(new KvDefaultColorTrafo('GRAY', 'CMYK'), 3), true);
    EXPECT_EQ(ErrorCode([&] { fMerge->AddTrafo(gray.Get(), false); }), 34);
    EXPECT_EQ(gray->RefCount(), 1);
    EXPECT_EQ(ErrorCode([&] { fMerge->Transform(KvVector(4, 'CMYK')); }), 23);

    // One link behaves as that link, with its source type.
    KvMCMergeLinkGenericTrafo single;
    single.AddTrafo(static_cast<KvLinkGenericTrafo*>(fMerge->GetTrafo(1)), false);
    EXPECT_EQ(single.GetSrcType(), static_cast<unsigned long>('5CLR'));
    KvVector x(5, '5CLR');
    x[1] = 30;
    x[4] = 50;
    EXPECT_EQ(single.Transform(x), fMerge->GetTrafo(1)->Transform(x));
    single.Clear();
    EXPECT_EQ(single.GetTrafoCount(), 0);
}

TEST_F(KvMCMergeTest, FurtherChannelsFollowInLinkOrderAndZeroSpotsAreSkipped)
{
    KvVector x(6, '6CLR');
    x[0] = 20;
    x[4] = 100; // the first spot, over magenta
    const KvVector r = fMerge->Transform(x);
    EXPECT_NEAR(r[1], 100, 1.0);
    EXPECT_NEAR(r[2], 23, 1.5); // the second link ran too (no skipping yet)

    fMerge->SkipZeroData(true);
    const KvVector s = fMerge->Transform(x);
    EXPECT_NEAR(s[2], 23, 1.5); // the first link's further channel is not zero
    x[4] = 0;
    x[5] = 0;
    EXPECT_EQ(fMerge->Transform(x), fMerge->GetTrafo(0)->Transform(KvVector(4, 'CMYK', 20.0, 0.0, 0.0, 0.0)));
}

TEST_F(KvMCMergeTest, PlanesMatchTheColourPath)
{
    fMerge->SkipZeroData(true);
    // Planar 8-bit: pixel 0 without spot ink, pixel 1 with the second spot, pixel 2 with
    // the first; each pixel must equal the single-colour result.
    const int n = 3;
    unsigned char in[6][n] = {{51, 51, 51}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 200}, {0, 128, 0}};
    unsigned char out[4][n];
    unsigned char* src[6];
    unsigned char* dst[4];
    long srcSteps[6], dstSteps[4];
    for (int i = 0; i < 6; ++i)
    {
        src[i] = in[i];
        srcSteps[i] = 1;
    }
    for (int i = 0; i < 4; ++i)
    {
        dst[i] = out[i];
        dstSteps[i] = 1;
    }
    fMerge->MatchPlanes8(n, src, dst, srcSteps, dstSteps, nullptr);
    for (int p = 0; p < n; ++p)
    {
        KvVector x(6, '6CLR');
        for (int i = 0; i < 6; ++i)
            x[i] = in[i][p] * 100.0 / 255.0;
        const KvVector r = fMerge->Transform(x);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i][p], r[i] * 2.55, 1.0) << p << " " << i;
    }
    // The zero-spot pixel is exactly the first link's.
    unsigned char first[4][1];
    unsigned char* fsrc[4] = {in[0], in[1], in[2], in[3]};
    unsigned char* fdst[4] = {first[0], first[1], first[2], first[3]};
    fMerge->GetTrafo(0)->MatchPlanes8(1, fsrc, fdst, srcSteps, dstSteps, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i][0], first[i][0]);

    // 16-bit interleaved through the engine's Match16.
    std::vector<unsigned short> in16 = {13107, 0, 0, 0, 0, 32896};
    std::vector<unsigned short> out16(4);
    fMerge->Match16(1, 1, in16.data(), out16.data(), 0, 0, nullptr);
    KvVector x(6, '6CLR');
    for (int i = 0; i < 6; ++i)
        x[i] = in16[i] * 100.0 / 65535.0;
    const KvVector r = fMerge->Transform(x);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out16[i], r[i] * 655.35, 200.0) << i;
}

TEST(KvMCMergeLinkGenericTrafo, LinkWithoutFurtherChannels)
{
    // A later CMYK link adds no channel; with the skip flag it never runs.
    KvMCMergeLinkGenericTrafo merge;
    merge.AddTrafo(NewLink(new KvDefaultColorTrafo('CMYK', 'CMYK'), 3), true);
    merge.AddTrafo(NewLink(new SpotOverChannel(1), 3), true);
    ASSERT_EQ(merge.GetSrcDim(), 5);
    // Channel 0 goes through a CMY-style curve so that running it shows.
    class Darken : public KvTrafo
    {
    public:
        int GetSrcDim() const override { return 4; }
        int GetDstDim(int) const override { return 4; }
        unsigned long GetSrcType() const override { return 'CMYK'; }
        unsigned long GetDstType(unsigned long) const override { return 'CMYK'; }
        KvVector Transform(const KvVector& x) override
        {
            KvVector r = x;
            r[0] = KvOverprintInk(x[0], 50);
            return r;
        }
    };
    EXPECT_EQ(ErrorCode([&] { merge.AddTrafo(NewLink(new Darken(), 3), true); }), 0);
    EXPECT_EQ(merge.GetSrcDim(), 5);
    KvVector x(5, '5CLR');
    merge.SkipZeroData(true);
    EXPECT_NEAR(merge.Transform(x)[0], 0, 0.5);
    merge.SkipZeroData(false);
    // Both later links run: 3 % from the spot link, then 50 % printed over it.
    EXPECT_NEAR(merge.Transform(x)[0], KvOverprintInk(3, 50), 0.5);
}

} // namespace file_KvMCMergeTrafoTest
