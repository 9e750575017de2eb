/*
 * Checks a spectrum stored as float samples on an even wavelength grid, given by a first
 * wavelength and a step. Reading between samples comes first, because resampling and arithmetic on
 * unlike grids are then tested against it. Two interpolation schemes are told apart: value() and
 * resampleSelfAdv() agree inside the grid but differ in its end intervals. Exact comparison is
 * kept for results that must hit a sample or plain arithmetic, tolerances for interpolated ones.
 * Each test builds its own spectra, so their order is free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hvWavelengths.h"

namespace file_WavelengthSamplesTest
{

namespace {

// Sample i is scale * i² + 1: ramp(6, 400, 10) holds 1, 2, 5, 10, 17, 26 at 400 to 450 nm.
hvSpectrum ramp(unsigned num, unsigned first, unsigned step, float scale = 1.0f)
{
    std::vector<float> v(num);
    for (unsigned i = 0; i < num; ++i)
        v[i] = scale * float(i * i) + 1.0f; // curved, so cubic and linear differ
    return hvSpectrum(v.data(), num, first, step);
}

TEST(Spectrum, EmptyAndConstruction)
{
    hvSpectrum empty;
    EXPECT_EQ(empty.numEntries(), 0u);
    EXPECT_EQ(empty.lMin(), 0u);
    EXPECT_EQ(empty.lInc(), 1u);
    // A null sample pointer is allowed and gives zeros; the last wavelength is 400 + 2 * 10 = 420.
    hvSpectrum zeros(nullptr, 3, 400, 10);
    EXPECT_EQ(zeros.lMax(), 420u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(zeros.entry(i), 0.0f);
}

TEST(Spectrum, EntryAndSetEntryPastTheEnd)
{
    const float s[] = {1, 2, 3};
    hvSpectrum sp(s, 3, 400, 10);
    EXPECT_EQ(sp.entry(7), 3.0f);
    EXPECT_EQ(sp.entry(3), 3.0f);
    // Reading past the end yields the last sample, but writing there must be ignored, or the 99
    // would land in entry 2.
    sp.setEntry(3, 99.0f);
    EXPECT_EQ(sp.entry(2), 3.0f);
    sp.setEntry(1, 5.0f);
    EXPECT_EQ(sp.entry(1), 5.0f);
}

TEST(Spectrum, ValueOutsideAtGridAndOneSample)
{
    const float s[] = {1, 4, 2, 8};
    const hvSpectrum sp(s, 4, 400, 10);
    // Outside the grid the nearest end sample holds; nothing is extrapolated.
    EXPECT_EQ(sp.value(300), 1.0f);
    EXPECT_EQ(sp.value(430), 8.0f);
    EXPECT_EQ(sp.value(999), 8.0f);
    EXPECT_EQ(sp.value(410), 4.0f);
    const float one[] = {7};
    // A single sample has no interval to interpolate in, so it answers for every wavelength asked
    // here.
    const hvSpectrum single(one, 1, 500, 5);
    EXPECT_EQ(single.value(100), 7.0f);
    EXPECT_EQ(single.value(502), 7.0f);
}

TEST(Spectrum, ValueIsLagrangeInsideAndDropsCorrectionAtEnds)
{
    const float s[] = {1, 4, 2, 8};
    const hvSpectrum sp(s, 4, 400, 10);
    // Interior interval: the four-point Lagrange cubic through 400..430 at 413 nm.
    auto L = [&](double xx) {
        // Offsets from 400 nm, so L(13) is the reference for 413 nm.
        const double n[4] = {0, 10, 20, 30};
        double v = 0;
        for (int i = 0; i < 4; ++i) {
            double term = s[i];
            // Each term is s[i] at its own node and zero at the other three, so the curve passes
            // through all four samples.
            for (int k = 0; k < 4; ++k)
                if (k != i)
                    term *= (xx - n[k]) / (n[i] - n[k]);
            v += term;
        }
        return v;
    };
    EXPECT_NEAR(sp.value(413), L(13), 1e-5);
    // Midpoint closed form in the interior: (4 + 2) / 2 + (4 - 1) / 16 + (2 - 8) / 16.
    EXPECT_NEAR(sp.value(415), 3.0 + 3.0 / 16 - 6.0 / 16, 1e-6);
    // First interval: linear part plus the right correction only. t = 0.3.
    const double t = 0.3;
    // With t = 0.3 this is 1.9 + 0.035 * (3.6 - 2.6) = 1.935.
    const double first = 1 * (1 - t) + 4 * t + ((1 - t) * t / 6) * (3 * t * 4 - (t + 1) * 2);
    EXPECT_NEAR(sp.value(403), first, 1e-6);
    // Two samples: linear.
    const float two[] = {0, 1};
    EXPECT_FLOAT_EQ(hvSpectrum(two, 2, 400, 10).value(402), 0.2f);
}

TEST(Spectrum, ResampleSelfAdvRepeatsEndSamples)
{
    const float two[] = {0, 1};
    hvSpectrum sp(two, 2, 400, 10);
    // Repeating the ends makes the four samples 0, 0, 1, 1. At t = 0.2 the cubic weights of the
    // last two are 0.216 and -0.032, which sum to 0.184, where value() would give the linear 0.2.
    sp.resampleSelfAdv(1, 402, 1, 0, 0);
    ASSERT_EQ(sp.numEntries(), 1u);
    EXPECT_EQ(sp.lMin(), 402u);
    EXPECT_NEAR(sp.entry(0), 0.184, 1e-6);

    // In the interior both schemes agree; at the ends they differ.
    const hvSpectrum src = ramp(6, 400, 10);
    hvSpectrum adv(src);
    adv.resampleSelfAdv(51, 400, 1, 0, 0);
    // The samples lie on a parabola, which a four-point cubic reproduces: 1 + 2.3² = 6.29.
    EXPECT_NEAR(adv.value(423), src.value(423), 1e-4);
    EXPECT_NEAR(adv.value(425), src.value(425), 1e-5);
    // The repeated first sample gives about 1.1495 here, value() about 1.1355.
    EXPECT_NE(adv.value(403), src.value(403));
}

TEST(Spectrum, ResampleSelfAdvOutsideRange)
{
    const float s[] = {2, 3, 5};
    struct Case { unsigned zero, clamp; float lo, hi; };
    // Only zero = 0 with clamp = 1 extends the end samples 2 and 5; the other pairs give 0 outside
    // the grid.
    for (const Case c : {Case{0, 0, 0, 0}, Case{0, 1, 2, 5}, Case{1, 1, 0, 0}, Case{0, 2, 0, 0}}) {
        // Built anew for each case, since resampling replaces the samples in place.
        hvSpectrum wide(s, 3, 400, 10);
        wide.resampleSelfAdv(3, 380, 30, c.zero, c.clamp); // 380, 410, 440
        EXPECT_EQ(wide.entry(0), c.lo) << c.zero << c.clamp;
        EXPECT_EQ(wide.entry(1), 3.0f);
        EXPECT_EQ(wide.entry(2), c.hi) << c.zero << c.clamp;
    }
}

TEST(Spectrum, ResampleSelfAdvOwnGridChangesNothing)
{
    const float s[] = {0.1f, 0.7f, 0.3f};
    hvSpectrum sp(s, 3, 400, 10);
    // Target points that coincide with samples must return them bit for bit, hence the exact
    // comparison.
    sp.resampleSelfAdv(3, 400, 10, 0, 0);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(sp.entry(i), s[i]);
}

TEST(Spectrum, ResampleKeepsValuesAndGrid)
{
    const hvSpectrum src = ramp(5, 400, 10);
    const hvSpectrum copy = src.resampledCopy(9, 400, 5);
    EXPECT_EQ(copy.numEntries(), 9u);
    EXPECT_EQ(copy.lInc(), 5u);
    for (unsigned nm = 400; nm <= 440; nm += 5)
        EXPECT_EQ(copy.value(nm), src.value(nm));
    // The caller owns the returned object. Its grid is 390, 410, 430, and 390 lies below the
    // source, so it takes the first sample.
    std::unique_ptr<hvSpectrum> heap(src.newResample(3, 390, 20));
    EXPECT_EQ(heap->entry(0), src.entry(0));
    EXPECT_EQ(heap->entry(2), src.value(430));
}

TEST(Spectrum, AdditionOnCommonGrid)
{
    const hvSpectrum a = ramp(36, 380, 10, 0.01f);
    const hvSpectrum b = ramp(61, 400, 5, 0.001f);
    unsigned count = 0, first = 0, step = 0;
    // The common grid runs from the earlier start to the later end in the finer step: (730 - 380)
    // / 5 + 1 = 71.
    a.combine(b, &count, &first, &step);
    EXPECT_EQ(count, 71u);
    EXPECT_EQ(first, 380u);
    EXPECT_EQ(step, 5u);
    const hvSpectrum sum = a + b;
    EXPECT_EQ(sum.numEntries(), 71u);
    EXPECT_EQ(sum.lMin(), 380u);
    EXPECT_EQ(sum.lInc(), 5u);
    EXPECT_EQ(sum.lMax(), 730u);
    // Each operand continues with its end samples.
    EXPECT_FLOAT_EQ(sum.entry(0), a.entry(0) + b.entry(0));
    EXPECT_FLOAT_EQ(sum.value(730), a.entry(35) + b.entry(60));
    EXPECT_FLOAT_EQ(sum.value(555), a.value(555) + b.value(555));
    // The common grid ends at the last grid point below the later end.
    const float two[] = {1, 1};
    unsigned c2 = 0;
    // From 400 in steps of 7 the next point after 407 would be 414, past the end at 411.
    hvSpectrum(two, 2, 400, 7).combine(hvSpectrum(two, 2, 401, 10), &c2, &first, &step);
    EXPECT_EQ(c2, 2u); // 400 .. 411: 400, 407
}

TEST(Spectrum, ArithmeticAndScalars)
{
    const float s[] = {2, 4, 8};
    const float t[] = {1, 2, 4};
    const hvSpectrum a(s, 3, 400, 10), b(t, 3, 400, 10);
    EXPECT_EQ((a - b).entry(2), 4.0f);
    EXPECT_EQ((a * b).entry(1), 8.0f);
    EXPECT_EQ((a / b).entry(0), 2.0f);
    EXPECT_EQ((a * 3.0f).entry(1), 12.0f);
    EXPECT_EQ((3.0f * a).entry(1), 12.0f);
    for (const hvSpectrum& half : {a / 2.0f, 2.0f / a})
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(half.entry(i), s[i] / 2);
    // A plain sum of products, not weighted by the 10 nm step: 2 * 1 + 4 * 2 + 8 * 4 = 42.
    EXPECT_EQ(innerProduct(a, b), 2 + 8 + 32.0f);
    EXPECT_EQ(a.innerProduct(b), 42.0f);
    // Different grids: both operands are brought to the common one.
    const float one[] = {1, 1};
    // The ones gain a sample at 410 nm, also 1, so the sum is 2 + 4 + 8 = 14.
    EXPECT_EQ(innerProduct(a, hvSpectrum(one, 2, 400, 20)), 14.0f);
}

TEST(Spectrum, MinMaxClipAndDensity)
{
    const float s[] = {0.5f, 0.0f, 2.0f, 0.25f};
    hvSpectrum sp(s, 4, 400, 10);
    EXPECT_EQ(sp.findMinValue(), 0.0f);
    EXPECT_EQ(sp.findMaxValue(), 2.0f);
    // Converts a copy, because the clipping below needs the original samples.
    hvSpectrum d(sp);
    d.toDensity();
    // A zero sample turns into minus infinity rather than being limited, and the way back must
    // restore exactly 0.
    EXPECT_EQ(d.entry(1), -std::numeric_limits<float>::infinity());
    d.fromDensity();
    EXPECT_EQ(d.entry(1), 0.0f);
    for (unsigned i : {0u, 2u, 3u})
        EXPECT_FLOAT_EQ(d.entry(i), s[i]);
    // Raises both 0 and 0.25 to 0.3; 0.5 lies between the two limits and must stay as it is.
    sp.clipMinValue(0.3f);
    sp.clipMaxValue(1.0f);
    EXPECT_EQ(sp.entry(1), 0.3f);
    EXPECT_EQ(sp.entry(2), 1.0f);
    EXPECT_EQ(sp.entry(0), 0.5f);
}

TEST(Spectrum, CopiesAreDeep)
{
    const float one[] = {5};
    const hvSpectrum single(one, 1, 500, 1);
    hvSpectrum copied(single);
    EXPECT_EQ(copied.entry(0), 5.0f);
    hvSpectrum assigned;
    assigned = single;
    EXPECT_EQ(assigned.numEntries(), 1u);
    EXPECT_EQ(assigned.entry(0), 5.0f);
    // Assigning an empty spectrum must drop the sample held before.
    assigned = hvSpectrum();
    EXPECT_EQ(assigned.numEntries(), 0u);
    const float s[] = {1, 2};
    hvSpectrum a(s, 2, 400, 10);
    hvSpectrum b(a);
    b.setEntry(0, 9);
    EXPECT_EQ(a.entry(0), 1.0f);
    // Starts longer and on another grid than a, so the assignment has to replace count and grid as
    // well as samples.
    hvSpectrum c(nullptr, 5, 300, 1);
    c = a;
    EXPECT_EQ(c.numEntries(), 2u);
    EXPECT_EQ(c.lMin(), 400u);
    c.setEntry(1, 7);
    EXPECT_EQ(a.entry(1), 2.0f);
    // The reference makes the next line a self-assignment; releasing the old samples before
    // copying would lose the 7.
    const hvSpectrum& alias = c;
    c = alias;
    EXPECT_EQ(c.entry(1), 7.0f);
}

} // namespace

} // namespace file_WavelengthSamplesTest
