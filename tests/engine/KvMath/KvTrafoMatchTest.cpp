/*
 * Checks how Match8 and Match16 split an image into runs for the plane workers, and that the
 * pixels come out right. A test builds an interleaved image, lets a KitTrafo match it, then looks
 * at the calls the kit recorded or compares the destination with one computed pixel by pixel
 * through Apply. The source pattern steers the walk: equal neighbours make long runs, while Noise
 * offers none. Progress fractions, error codes and the counting of repeated pixels follow at the
 * end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvCore/KvError.h"
#include "KvMath/KvTrafo.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

namespace file_KvTrafoMatchTest
{

namespace
{
// An interleaved image of width x height pixels of `channels` values and `extra`
// further values each; pattern(x, y, c) gives channel c, extras hold 0xAB.
template <class T>
std::vector<T> MakeImage(long width, long height, int channels, int extra,
                         const std::function<int(long, long, int)>& pattern)
{
    std::vector<T> image(static_cast<size_t>(width * height * (channels + extra)), T(0xAB));
    size_t i = 0;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
        {
            for (int c = 0; c < channels; ++c)
                image[i++] = static_cast<T>(pattern(x, y, c));
            i += extra;
        }
    return image;
}

// The output image the kit transform must produce, extras left at 0xAB.
template <class T>
std::vector<T> Expected(const KitTrafo& t, const std::vector<T>& src, long pixels, int s,
                        int srcExtra, int d, int dstExtra)
{
    // The EveryPixel test fills its destinations with the same 0xAB, so comparing whole vectors
    // also shows a write into an extra value.
    std::vector<T> out(static_cast<size_t>(pixels * (d + dstExtra)), T(0xAB));
    for (long k = 0; k < pixels; ++k)
        t.Apply(&src[k * (s + srcExtra)], &out[k * (d + dstExtra)]);
    return out;
}

// Values lie in 0 to 250, so the small additions used here do not wrap. A step in x moves the
// value by 138 modulo 251 (7919 = 31 * 251 + 138) and a step in y by 62, so neighbouring pixels
// always differ.
int Noise(long x, long y, int c)
{
    return static_cast<int>((x * 7919 + y * 104729 + c * 31) % 251);
}
} // namespace

TEST(KvTrafoMatch, SmallImagesGoToTheWorkerInOneRun)
{
    auto same = [](long, long, int) { return 5; };
    KitProgress progress;
    // The shorter side decides, not the pixel count: 19 x 1000 goes out whole, while the 40 x 50
    // image of a later test, only 2000 pixels, is split.
    for (auto [w, h] : {std::pair<long, long>{19, 1000}, {1000, 19}})
    {
        KitTrafo t(3, 3, 1);
        auto src = MakeImage<unsigned char>(w, h, 3, 0, same);
        std::vector<unsigned char> dst(src.size());
        t.Match8(w, h, src.data(), dst.data(), 0, 0, &progress);
        ASSERT_EQ(t.calls.size(), 1u);
        EXPECT_EQ(t.calls[0].count, 19000);
        // In a single run the worker gets the caller's progress object itself; when the image is
        // walked, the runs get null and Match8 reports the fractions.
        EXPECT_EQ(t.calls[0].progress, &progress);
        EXPECT_EQ(t.calls[0].srcStride0, 3);
    }

    // 20 x 1000 is walked: many runs, none with the progress object.
    KitTrafo t(3, 3, 1);
    auto src = MakeImage<unsigned char>(20, 1000, 3, 0, same);
    std::vector<unsigned char> dst(src.size());
    t.Match8(20, 1000, src.data(), dst.data(), 0, 0, &progress);
    EXPECT_GT(t.calls.size(), 1u);
    long pixels = 0;
    for (const KitPlaneCall& call : t.calls)
    {
        pixels += call.count;
        EXPECT_EQ(call.progress, nullptr);
    }
    EXPECT_EQ(pixels, 20000);

    // 16 bits: only a single row or column goes in one run; 2 x 2 is walked by rows.
    KitTrafo t16(3, 3, 1);
    auto src16 = MakeImage<unsigned short>(1, 500, 3, 0, same);
    std::vector<unsigned short> dst16(src16.size());
    t16.Match16(1, 500, src16.data(), dst16.data(), 0, 0, &progress);
    ASSERT_EQ(t16.calls.size(), 1u);
    EXPECT_EQ(t16.calls[0].count, 500);
    EXPECT_EQ(t16.calls[0].progress, &progress);

    KitTrafo tiny(3, 3, 1);
    auto src4 = MakeImage<unsigned short>(2, 2, 3, 0, same);
    std::vector<unsigned short> dst4(src4.size());
    tiny.Match16(2, 2, src4.data(), dst4.data(), 0, 0, nullptr);
    ASSERT_EQ(tiny.calls.size(), 2u);
    for (const KitPlaneCall& call : tiny.calls)
    {
        EXPECT_EQ(call.count, 2);
        EXPECT_EQ(call.srcStride0, 3);
    }
    EXPECT_EQ(tiny.calls[1].src0, src4.data() + 6);
}

TEST(KvTrafoMatch, EveryPixelIsTransformedOnceAndExtrasStay)
{
    struct Case
    {
        long width, height;
        int s, srcExtra, d, dstExtra;
    };
    // The sizes include a side of exactly 20 and sides below it. With more outputs than inputs, as
    // in 3 to 4, the kit wraps around: channel 3 is computed from channel 0.
    const Case cases[] = {
        {20, 30, 3, 1, 4, 2},  {57, 23, 4, 0, 1, 0}, {100, 100, 1, 3, 3, 1},
        {250, 40, 3, 0, 3, 0}, {5, 7, 2, 2, 2, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
        const long pixels = k.width * k.height;
        KitTrafo t(k.s, k.d, 3);

        auto src8 = MakeImage<unsigned char>(k.width, k.height, k.s, k.srcExtra, Noise);
        std::vector<unsigned char> dst8(static_cast<size_t>(pixels * (k.d + k.dstExtra)), 0xAB);
        t.Match8(k.width, k.height, src8.data(), dst8.data(), k.srcExtra, k.dstExtra, nullptr);
        EXPECT_EQ(dst8, Expected(t, src8, pixels, k.s, k.srcExtra, k.d, k.dstExtra));

        auto src16 =
            MakeImage<unsigned short>(k.width, k.height, k.s, k.srcExtra,
                                      [](long x, long y, int c) { return Noise(x, y, c) * 257; });
        std::vector<unsigned short> dst16(static_cast<size_t>(pixels * (k.d + k.dstExtra)), 0xAB);
        t.Match16(k.width, k.height, src16.data(), dst16.data(), k.srcExtra, k.dstExtra, nullptr);
        EXPECT_EQ(dst16, Expected(t, src16, pixels, k.s, k.srcExtra, k.d, k.dstExtra));
    }
}

TEST(KvTrafoMatch, InPlaceWhenLayoutsAgree)
{
    KitTrafo t(3, 3, 1);
    auto image = MakeImage<unsigned char>(40, 30, 3, 1, Noise);
    auto expected = Expected(t, image, 40 * 30, 3, 1, 3, 1);
    // In place, the extras of source and destination are the same memory, so indices 3, 7, 11 and
    // so on must still hold the image's own values.
    for (size_t i = 3; i < expected.size(); i += 4)
        expected[i] = image[i];
    // Only in place does a pixel handed to the worker twice show: it would rise by 2 and not by 1.
    t.Match8(40, 30, image.data(), image.data(), 1, 1, nullptr);
    EXPECT_EQ(image, expected);
}

TEST(KvTrafoMatch, WalkFollowsTheDirectionOfRepeatedPixels)
{
    // Each row of one colour: row runs from the first test on.
    KitTrafo rows(3, 3, 1);
    auto src = MakeImage<unsigned char>(40, 50, 3, 0, [](long, long y, int) { return y; });
    std::vector<unsigned char> dst(src.size());
    rows.Match8(40, 50, src.data(), dst.data(), 0, 0, nullptr);
    ASSERT_EQ(rows.calls.size(), 50u);
    for (const KitPlaneCall& call : rows.calls)
    {
        EXPECT_EQ(call.count, 40);
        EXPECT_EQ(call.srcStride0, 3);
    }

    // Each column of one colour: column runs from the first test on.
    KitTrafo cols(3, 3, 1);
    src = MakeImage<unsigned char>(40, 50, 3, 0, [](long x, long, int) { return x; });
    cols.Match8(40, 50, src.data(), dst.data(), 0, 0, nullptr);
    ASSERT_EQ(cols.calls.size(), 40u);
    for (const KitPlaneCall& call : cols.calls)
    {
        EXPECT_EQ(call.count, 50);
        // One pixel down is a whole row of 40 pixels with 3 values further on, so the stride is
        // 120, counted in values and not bytes.
        EXPECT_EQ(call.srcStride0, 3 * 40);
        EXPECT_EQ(call.dstStride0, 3 * 40);
    }
    EXPECT_EQ(dst, Expected(cols, src, 2000, 3, 0, 3, 0));
}

TEST(KvTrafoMatch, ProgressStartsAtZeroAndComesEvery65535Pixels)
{
    KitTrafo t(1, 1, 1);
    auto src = MakeImage<unsigned char>(300, 1000, 1, 0, Noise);
    std::vector<unsigned char> dst(src.size());
    KitProgress progress;
    t.Match8(300, 1000, src.data(), dst.data(), 0, 0, &progress);
    ASSERT_GE(progress.reports.size(), 4u);
    EXPECT_EQ(progress.reports[0], 0.0);
    // Scaling by the 300 * 1000 pixels turns the fractions back into pixel counts; the tolerance
    // absorbs their rounding.
    for (size_t i = 1; i < progress.reports.size(); ++i)
        EXPECT_GE((progress.reports[i] - progress.reports[i - 1]) * 300000, 65535 - 1e-6);
    EXPECT_LT(progress.reports.back(), 1.0);
    // Four full steps fit into the image (4 * 65535 = 262140), so with the 0.0 at the start there
    // are at most 5 reports.
    EXPECT_LE(progress.reports.size(), 300000u / 65535 + 1);
}

TEST(KvTrafoMatch, ChannelLimitsAndBadArguments)
{
    std::vector<unsigned char> image(65 * 10 * 10);
    std::vector<unsigned short> image16(65 * 10 * 10);
    for (auto [s, d] : {std::pair<int, int>{65, 3}, {3, 65}})
    {
        KitTrafo t(s, d, 1);
        // One channel above the limit of 64 is refused on either side, but 8 bits accept an empty
        // image before testing the channels.
        EXPECT_EQ(ErrorCode([&] { t.Match8(10, 10, image.data(), image.data(), 0, 0, nullptr); }),
                  6);
        EXPECT_EQ(ErrorCode([&] { t.Match8(0, 10, image.data(), image.data(), 0, 0, nullptr); }),
                  0);
        // 16 bits test the channels before the size.
        EXPECT_EQ(
            ErrorCode([&] { t.Match16(0, 10, image16.data(), image16.data(), 0, 0, nullptr); }), 6);
        EXPECT_TRUE(t.calls.empty());
    }

    KitTrafo ok(64, 64, 1);
    EXPECT_EQ(ErrorCode([&] { ok.Match8(5, 2, image.data(), image.data(), 0, 0, nullptr); }), 0);
    // Negative extras would address memory outside the image.
    EXPECT_EQ(ErrorCode([&] { ok.Match8(5, 2, image.data(), image.data(), -1, 0, nullptr); }), 3);
    EXPECT_EQ(ErrorCode([&] { ok.Match16(5, 2, image16.data(), image16.data(), 0, -2, nullptr); }),
              3);

    // A transform without a plane worker fails at the first run.
    KvTrafo base;
    EXPECT_EQ(ErrorCode([&] { base.Match8(30, 30, image.data(), image.data(), 1, 1, nullptr); }),
              1);
    EXPECT_EQ(
        ErrorCode([&] { base.Match16(30, 30, image16.data(), image16.data(), 1, 1, nullptr); }), 1);
}

TEST(KvTrafoMatch, CountRepeatedPixels)
{
    // Pixels of two channels, step 3 (one extra value that is not compared).
    const unsigned short p16[] = {1, 2, 9, 1, 2, 8, 1, 2, 7, 1, 3, 0, 1, 2, 0};
    // Counts the pixels after the first that equal it and stops at the first difference: two
    // match, the next has 3 in place of 2, and the equal one behind it is not reached. The stop
    // also keeps the limit of 10 from reading past the array.
    EXPECT_EQ(CountRepeatedPixels16(p16, 3, 2, 10), 2);
    EXPECT_EQ(CountRepeatedPixels16(p16, 3, 2, 1), 1);
    // Comparing the third value too makes 9 differ from 8 at once. With no channels nothing can
    // differ, so the limit itself comes back.
    EXPECT_EQ(CountRepeatedPixels16(p16, 3, 3, 10), 0);
    EXPECT_EQ(CountRepeatedPixels16(p16, 3, 0, 4), 4);
    const unsigned char p8[] = {4, 4, 4, 5};
    EXPECT_EQ(CountRepeatedPixels8(p8, 1, 1, 10), 2);
    EXPECT_EQ(CountRepeatedPixels8(p8, 1, 1, 0), 0);
}

} // namespace file_KvTrafoMatchTest
