/*
 * Sends single pixels and byte buffers through a workflow that takes process values plus one
 * channel per spot ink to CMYK or Lab, and compares the results with worked numbers or with a
 * second conversion path. Setup comes first: it takes two profiles, or one profile and a ready
 * process transform, and puts the spots into a merge list. Transform then works on percent values,
 * while Match8 works on bytes and needs link mode, which is chosen by the constructor argument.
 * The fixture supplies the option and the printer profile that Setup relies on.
 */
#include "KvColor/Separation/KvSpotColorWorkflowTrafo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/Separation/KvColorTools.h"
#include "KvColor/Separation/KvSpotColorsMgr.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvCurveLinearization.h"
#include "SpotColorTestModels.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "TestSupport.h"

namespace file_KvSpotColorWorkflowTrafoTest
{

namespace
{
// Amounts are percentages from 0 to 100. The spot ink sits at index 4, right behind the four
// process channels, which is the channel number a single spot gets in the merge list.
KvVector Pixel5(double c, double m, double y, double k, double spot)
{
    KvVector v(5, '5CLR');
    v[0] = c;
    v[1] = m;
    v[2] = y;
    v[3] = k;
    v[4] = spot;
    return v;
}

KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, 'CMYK', c, m, y, k); }

// CMYK unchanged, also on 8-bit planes, counting the pixels it converts.
class CountingCMYK : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetSrcType() const override { return 'CMYK'; }
    unsigned long GetDstType(unsigned long) const override { return 'CMYK'; }
    bool CanMatch8() const override { return true; }
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStep,
                      long* dstStep, KvProgress*) override
    {
        // The total is what lets LinkModeConvertsARunOnce tell one conversion per run from one per
        // pixel.
        pixels += count;
        // Each plane advances by its own step, so interleaved pixels and separate planes both
        // work; the values are copied without change, which keeps the expected results easy to
        // work out.
        for (long k = 0; k < count; ++k)
            for (int i = 0; i < 4; ++i)
                dst[i][k * dstStep[i]] = src[i][k * srcStep[i]];
    }
    long pixels = 0;
};

// The ink is described directly by its device values, so its expected result is known without a
// measurement. Opacity 0 makes it transparent, 0.5 lets it cover half; spots with a lower order
// are merged earlier.
KvSpotColor DeviceSpot(const KvVector& values, int order, double opacity)
{
    KvSpotColor spot;
    spot.SetDstColor(values);
    spot.SetConversion(4);
    spot.SetPrintingOrder(order);
    spot.SetOpacity(opacity);
    return spot;
}

class SpotColorWorkflowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before each Setup call in these tests, because the option lives in global data and
        // not in the workflow object.
        KvGlobalData::SetInt("SpotColorWorkflowOption", 1);
        fProfile = manipfixtures::NewPrinter('CMYK', 3);
    }
    KvSmartPtr<KvICCProfile> fProfile;
};
} // namespace

TEST_F(SpotColorWorkflowTest, SetupArgumentsAndNoSpots)
{
    KvSpotColorWorkflowTrafo workflow(false);
    KvArray<KvSpotColor> none;
    // The second profile describes the destination; without it Setup fails with 3, the code named
    // ArgErr.
    EXPECT_EQ(ErrorCode([&] {
                  workflow.Setup(fProfile.Get(), nullptr, none, nullptr, false, nullptr, false,
                                 nullptr);
              }),
              3);
    // The first profile may be null when a process transform is passed in its place, as the later
    // tests do. Here both are null, so nothing describes the source.
    EXPECT_EQ(ErrorCode([&] {
                  workflow.Setup(nullptr, fProfile.Get(), none, nullptr, false, nullptr, false,
                                 nullptr);
              }),
              3);
    KvCurveLinearization curve;
    EXPECT_EQ(ErrorCode([&] { workflow.AddMergeSpot2DstColor(nullptr, 4, KvSpotColor(), curve, nullptr); }),
              3);
    // The same process (same profile identity): the process values pass unchanged.
    workflow.Setup(fProfile.Get(), fProfile.Get(), none, nullptr, false, nullptr, false, nullptr);
    // No process transform is created for an identical process. A null pointer here therefore
    // means "pass through", not "not set up", and the values come back exactly, without rounding
    // through a profile.
    EXPECT_EQ(workflow.GetSrc2DstTrafo(), nullptr);
    EXPECT_EQ(workflow.GetSrcType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(workflow.Transform(CMYK(10, 20, 30, 40)), CMYK(10, 20, 30, 40));
    // Byte matching belongs to link mode, and this workflow was constructed with false.
    EXPECT_FALSE(workflow.CanMatch8());
    // Another profile of equal description is another process.
    auto other = manipfixtures::NewPrinter('CMYK', 3, true);
    // The same object is set up a second time; the null process transform of the first Setup must
    // not survive it.
    workflow.Setup(other.Get(), fProfile.Get(), none, nullptr, false, nullptr, false, nullptr);
    EXPECT_NE(workflow.GetSrc2DstTrafo(), nullptr);
}

// The spots occupy channels 4, 5 and 6 in the order they are added, but have printing orders 2, 1
// and 1. The merge list must therefore run 5, 6, 4: lower orders first, and equal orders in the
// sequence in which they were added.
TEST_F(SpotColorWorkflowTest, SpotsMergeInPrintingOrder)
{
    KvArray<KvSpotColor> spots;
    spots.AddBack(DeviceSpot(CMYK(0, 80, 60, 0), 2, 0));
    spots.AddBack(DeviceSpot(CMYK(70, 0, 40, 0), 1, 0));
    spots.AddBack(DeviceSpot(CMYK(0, 0, 90, 0), 1, 0));
    KvSpotColorWorkflowTrafo workflow(false);
    // The process transform is passed with true and the test does not release it, so the workflow
    // is responsible for it from here on.
    workflow.Setup(nullptr, fProfile.Get(), spots, new KvDefaultColorTrafo('CMYK', 'CMYK'), true,
                   nullptr, false, nullptr);
    // Four process channels plus three spots make seven source channels, and the type signature
    // follows that count.
    EXPECT_EQ(workflow.GetSrcType(), static_cast<unsigned long>('7CLR'));
    EXPECT_EQ(workflow.GetSrcDim(), 7);
    const KvArray<KvMergeSpotInfo>& list = workflow.GetMergeList();
    ASSERT_EQ(list.GetCount(), 3);
    // The list index is the position in the merging sequence, while channel is the index into the
    // source pixel. Mixing up the two would read the wrong ink amount.
    EXPECT_EQ(list[0].channel, 5);
    EXPECT_EQ(list[1].channel, 6);
    EXPECT_EQ(list[2].channel, 4);
    EXPECT_FALSE(list[0].onPaper); // transparent, converted over the current colour

    // No spot ink: the process result; a full spot on paper: its device values.
    KvVector in(7, '7CLR');
    in[0] = 10;
    in[3] = 5;
    EXPECT_EQ(workflow.Transform(in), CMYK(10, 0, 0, 5));
    KvVector spotOnly(7, '7CLR');
    spotOnly[4] = 100;
    const KvVector full = workflow.Transform(spotOnly);
    // The full first spot is (0, 80, 60, 0). Merging a transparent spot is a numerical step, so
    // its magenta and yellow are expected within 2 points and not exactly.
    EXPECT_NEAR(full[1], 80, 2);
    EXPECT_NEAR(full[2], 60, 2);
    // A transparent spot is merged under the black of the result.
    KvVector overBlack(7, '7CLR');
    overBlack[3] = 50;
    overBlack[4] = 100;
    const KvVector k = workflow.Transform(overBlack);
    KvVector noBlack(7, '7CLR');
    noBlack[4] = 100;
    const KvVector plain = workflow.Transform(noBlack);
    // The black is taken out while the spot is found, so C, M and Y are those of the
    // spot alone, and then printed back over it.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(k[i], plain[i], 1e-9) << i;
    // The spot's merged colour may contain some black of its own, so the 50 is overprinted on
    // plain[3] and not simply expected as 50.
    EXPECT_NEAR(k[3], KvOverprintInk(plain[3], 50), 1e-9);
    // Guards the comparison above: if the spot were lost in both results, k and plain would still
    // agree. Its full magenta is 80, so anything over 40 shows that it was merged.
    EXPECT_GT(k[1], 40);
    // A negative amount is merged like any other.
    KvVector negative(7, '7CLR');
    // Channel 6 is the third spot added. Only the absence of an error is required here, not a
    // particular colour.
    negative[6] = -10;
    EXPECT_NO_THROW(workflow.Transform(negative));
}

TEST_F(SpotColorWorkflowTest, OpaqueSpotBlendsAndTransparentKeepsBlackOnTop)
{
    KvArray<KvSpotColor> spots;
    // Order -1 is the value a new spot record starts with, so this spot has no explicit place in
    // the sequence.
    spots.AddBack(DeviceSpot(CMYK(0, 100, 0, 0), -1, 0.5));
    KvSpotColorWorkflowTrafo workflow(false);
    workflow.Setup(nullptr, fProfile.Get(), spots, new KvDefaultColorTrafo('CMYK', 'CMYK'), true,
                   nullptr, false, nullptr);
    const KvMergeSpotInfo& entry = workflow.GetMergeList()[0];
    // A spot with some opacity is converted as it looks on paper and then blended, in contrast to
    // the transparent ones of the previous test, whose onPaper is false.
    EXPECT_TRUE(entry.onPaper);
    EXPECT_DOUBLE_EQ(entry.opacity, 0.5);
    // The same opacity as an integer code: 0.5 is kept as 128.
    EXPECT_EQ(entry.opacityCode, 128);
    // Over (40, 0, 0, 0): spot (0, 100, 0, 0) overprinted gives (40, 100, 0, 0); then
    // f = 0.5 x 0.01 x 100 = 0.5 blends halfway towards the spot: (20, 100, 0, 0).
    const KvVector r = workflow.Transform(Pixel5(40, 0, 0, 0, 100));
    EXPECT_NEAR(r[0], 20, 1.0);
    // Magenta is 100 both in the overprint and in the spot, so the blend leaves it alone; cyan
    // alone shows the effect of the opacity.
    EXPECT_NEAR(r[1], 100, 1.0);
}

// Inks combine by multiplying what they leave uncovered, RGB values by multiplying the light
// itself; the type signature selects the rule. The first array is changed in place, the spot is
// only read.
TEST(KvSpotColorWorkflowTrafo, OverprintColor8BitWorkedNumbers)
{
    unsigned char cmyk[4] = {100, 0, 255, 10};
    const unsigned char spot[4] = {100, 50, 0, 0};
    KvSpotColorWorkflowTrafo::OverprintColor8Bit(cmyk, spot, 4, 'CMYK');
    EXPECT_EQ(cmyk[0], 161); // 255 - 155 * 155 / 255
    // An empty channel takes the spot's value: 255 - 255 * 205 / 255 = 50.
    EXPECT_EQ(cmyk[1], 50);
    EXPECT_EQ(cmyk[2], 255);
    EXPECT_EQ(cmyk[3], 10); // spot byte 0 leaves the channel
    // For RGB 255 is neutral and 0 absorbs everything: 200 * 128 / 255 = 100.4 gives 100, 255
    // stays 255 and 0 stays 0.
    unsigned char rgb[3] = {200, 255, 0};
    const unsigned char rgbSpot[3] = {128, 255, 255};
    KvSpotColorWorkflowTrafo::OverprintColor8Bit(rgb, rgbSpot, 3, 'RGB ');
    EXPECT_EQ(rgb[0], 100);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 0);
}

// The buffer holds two runs of equal pixels, 0 to 599 without the spot and 600 to 999 with the
// full spot. The process transform must be asked for one pixel per run, so 2 conversions serve
// 1000 pixels.
TEST_F(SpotColorWorkflowTest, LinkModeConvertsARunOnce)
{
    KvArray<KvSpotColor> spots;
    spots.AddBack(DeviceSpot(CMYK(0, 100, 0, 0), -1, 0.5));
    KvSpotColorWorkflowTrafo workflow(true);
    // The raw pointer is kept to read the counter afterwards; it is valid as long as the workflow
    // holds the transform.
    CountingCMYK* process = new CountingCMYK();
    workflow.Setup(nullptr, fProfile.Get(), spots, process, true, nullptr, false, nullptr);
    EXPECT_TRUE(workflow.CanMatch8());
    EXPECT_EQ(workflow.GetProperty(KvTrafo::kPropBakedTable), 0); // the process is no link
    const int n = 1000;
    std::vector<unsigned char> src(5 * n), dst(4 * n);
    for (int k = 0; k < n; ++k)
    {
        src[5 * k + 0] = 100;
        src[5 * k + 4] = k < 600 ? 0 : 255;
    }
    workflow.Match8(n, 1, src.data(), dst.data(), 0, 0, nullptr);
    EXPECT_EQ(process->pixels, 2);
    // No spot: the process result; a full opaque spot over cyan: blended halfway.
    EXPECT_EQ(dst[0], 100);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[4 * 999 + 1], 255);
    // Cyan 100 is blended halfway towards the spot's cyan of 0, which gives about 50. Magenta
    // stays at 255 because the overprint and the spot agree there.
    EXPECT_NEAR(dst[4 * 999 + 0], 50, 2);
    // The double path of link mode goes through the same pixel path.
    const KvVector r = workflow.Transform(Pixel5(100 * 100 / 255.0, 0, 0, 0, 100));
    // Byte 100 is 39.2 percent. The expected 19.6 percent is byte 50, the same halfway blend as in
    // the buffer above.
    EXPECT_NEAR(r[0], 100 * 50 / 255.0, 1.0);

    KvSpotColorWorkflowTrafo plain(false);
    plain.Setup(nullptr, fProfile.Get(), spots, new KvDefaultColorTrafo('CMYK', 'CMYK'), true,
                nullptr, false, nullptr);
    EXPECT_FALSE(plain.CanMatch8());
    unsigned char one[5] = {0, 0, 0, 0, 10};
    unsigned char out[4];
    unsigned char* s[5] = {one, one + 1, one + 2, one + 3, one + 4};
    unsigned char* d[4] = {out, out + 1, out + 2, out + 3};
    long steps[5] = {1, 1, 1, 1, 1};
    // A workflow outside link mode refuses the planar byte call with error 2 instead of converting
    // slowly, so callers have to ask CanMatch8 first.
    EXPECT_EQ(ErrorCode([&] { plain.MatchPlanes8(1, s, d, steps, steps, nullptr); }), 2);
}

TEST_F(SpotColorWorkflowTest, LabDestinationMergesThroughTheLabXTransform)
{
    KvArray<KvSpotColor> spots;
    spots.AddBack(DeviceSpot(CMYK(0, 80, 60, 0), -1, 0.4));
    KvSpotColorWorkflowTrafo workflow(false);
    // The given process ends in Lab, and that decides the destination type of the whole workflow,
    // although the profile is a CMYK one.
    workflow.Setup(nullptr, fProfile.Get(), spots, new spottest::CMYKToLab(), true, nullptr, false,
                   nullptr);
    EXPECT_EQ(workflow.GetDstType(0), static_cast<unsigned long>('Lab '));
    // The merged colour is already Lab, so no step from Lab to device values exists.
    EXPECT_EQ(workflow.GetCIE2DstTrafo(), nullptr);
    const KvMergeSpotInfo& entry = workflow.GetMergeList()[0];
    EXPECT_DOUBLE_EQ(entry.opacity, 0); // the opacity stays in the mixing model
    EXPECT_EQ(entry.trafo->GetDstType(0), static_cast<unsigned long>('Lab '));
    const KvVector paper = workflow.Transform(Pixel5(0, 0, 0, 0, 0));
    const KvVector spot = workflow.Transform(Pixel5(0, 0, 0, 0, 100));
    EXPECT_EQ(spot.GetType(), static_cast<unsigned long>('Lab '));
    // Paper is the lightest colour of the model; a full spot must lower L by more than 10, which
    // rules out a result where the spot channel is ignored.
    EXPECT_LT(spot[0], paper[0] - 10);
    EXPECT_GT(spot[1], 10); // reddish
    // Over a dark background the spot darkens further.
    const KvVector over = workflow.Transform(Pixel5(0, 0, 0, 60, 100));
    EXPECT_LT(over[0], spot[0]);
}

TEST_F(SpotColorWorkflowTest, LinkModeAgreesWithTheDoublePathForATransparentSpot)
{
    // A transparent orange given by its Lab colour: the optimizer finds its device values
    // and every pixel is merged over the current colour.
    KvSpotColor orange;
    orange.SetColorForToneValue(100, KvVector(3, 'Lab ', 65.0, 45.0, 70.0), false, -1);
    orange.SetOpacity(0);
    KvArray<KvSpotColor> spots;
    spots.AddBack(orange);
    KvSpotColorWorkflowTrafo normal(false);
    // Using one profile on both sides leaves the process values unchanged, so a difference between
    // the two workflows comes from merging the spot.
    normal.Setup(fProfile.Get(), fProfile.Get(), spots, nullptr, false, nullptr, false, nullptr);
    KvSpotColorWorkflowTrafo fast(true);
    fast.Setup(fProfile.Get(), fProfile.Get(), spots, nullptr, false, nullptr, false, nullptr);
    ASSERT_TRUE(fast.CanMatch8());
    // Both results are compared as Lab colours, because two ink mixtures may differ in their
    // amounts and still print the same colour.
    KvSmartPtr<KvTrafo> toLab(fProfile->NewDCS2PCSTrafo(1, -2, nullptr), true);

    auto Text = [](const KvVector& v) {
        std::string t;
        for (int i = 0; i < v.GetDim(); ++i)
            t += std::to_string(v[i]) + " ";
        return t;
    };
    // Process values and spot amounts as 8-bit codes, so that both paths see the same
    // input; 195/64/0/0 is CMYK 76.5/25/0/0.
    const int cmy[] = {0, 64, 128, 195, 255};
    const int ky[] = {0, 128, 255};
    std::vector<double> deltas;
    double worst = 0;
    std::string worstText;
    // The grid has 5 * 5 * 3 * 3 * 10 = 2250 cases. The spot steps start at 1, so the spot takes
    // part in each of them.
    for (int c : cmy)
        for (int m : cmy)
            for (int y : ky)
                for (int k : ky)
                    for (int step = 1; step <= 10; ++step)
                    {
                        // Tenths of 255 rounded to the nearest code: step 1 gives 260 / 10 = 26,
                        // step 5 gives 128 and step 10 gives 255.
                        const int amount = (255 * step + 5) / 10;
                        unsigned char src[5] = {static_cast<unsigned char>(c),
                                                static_cast<unsigned char>(m),
                                                static_cast<unsigned char>(y),
                                                static_cast<unsigned char>(k),
                                                static_cast<unsigned char>(amount)};
                        unsigned char dst[4];
                        fast.Match8(1, 1, src, dst, 0, 0, nullptr);
                        KvVector in(5, '5CLR');
                        KvVector out(4, 'CMYK');
                        // The double path gets the percentages of the very bytes used above, 10.2
                        // for code 26 and not 10, so rounding the input adds nothing to the
                        // difference.
                        for (int i = 0; i < 5; ++i)
                            in[i] = src[i] * 100.0 / 255.0;
                        for (int i = 0; i < 4; ++i)
                            out[i] = dst[i] * 100.0 / 255.0;
                        const KvVector expected = normal.Transform(in);
                        const double d = KvColorDifference(8).Delta(
                            KvColorConversion('Lab ', toLab->Transform(expected)),
                            KvColorConversion('Lab ', toLab->Transform(out)));
                        deltas.push_back(d);
                        if (d > worst)
                        {
                            worst = d;
                            worstText = Text(in) + " -> " + Text(expected) + " / " + Text(out);
                        }
                    }
    std::sort(deltas.begin(), deltas.end());
    const double median = deltas[deltas.size() / 2];
    // With 2250 sorted values this is index 2137, so at most 112 cases may lie above 1.0, and none
    // of those above 2.0.
    const double p95 = deltas[deltas.size() * 95 / 100];
    const std::string summary = "median " + std::to_string(median) + ", p95 " +
                                std::to_string(p95) + ", worst " + std::to_string(worst) +
                                " at " + worstText;
    EXPECT_LE(p95, 1.0) << summary;
    EXPECT_LE(worst, 2.0) << summary;
}

} // namespace file_KvSpotColorWorkflowTrafoTest
