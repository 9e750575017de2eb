/*
 * Exercises the functions that reduce, filter and reorder colour patches, the search for the
 * primary opposite a colour, and the averaging of a device's grey gammas. A patch is one matrix
 * column, with its device values in one matrix and its measurement in the same column of another,
 * so the tests check that both stay in step. Make and Numbered build such a pair, the function
 * under test changes it in place, and ColumnsOf and Numbers turn the result back into plain
 * vectors for comparison. Refused calls are run through ErrorOf, which yields the error code to
 * compare. The gamma tests use small synthetic devices whose response is known in closed form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvPatchData.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvPatchDataTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kGRAY = KvSig("GRAY");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");

using Column = std::vector<double>;
using Columns = std::vector<Column>;

// Each inner vector is one patch and its entries are the channels from row 0 down. A column
// shorter than height keeps zeros in its remaining rows; one longer than height would write past
// the last row.
KvMatrix Make(unsigned long type, int height, const Columns& columns)
{
    KvMatrix m(height, static_cast<int>(columns.size()), type);
    m.Fill(0.0);
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t r = 0; r < columns[c].size(); ++r)
            m(static_cast<int>(r), static_cast<int>(c)) = columns[c][r];
    return m;
}

// Inverse of Make for the values alone: the colour type is lost, so tests that care about it check
// GetType separately.
Columns ColumnsOf(const KvMatrix& m)
{
    Columns out;
    for (int c = 0; c < m.Width(); ++c)
    {
        out.emplace_back();
        for (int r = 0; r < m.Height(); ++r)
            out.back().push_back(m(r, c));
    }
    return out;
}

// Measurements whose L* numbers the patches 1, 2, 3 ... so that the kept ones show.
KvMatrix Numbered(int count)
{
    KvMatrix m(3, count, kLab);
    m.Fill(0.0);
    for (int c = 0; c < count; ++c)
        m(0, c) = c + 1;
    return m;
}

// Reads back the numbers that Numbered put in row 0, so {1, 3} means that the first and third
// patches survived, in that order.
std::vector<double> Numbers(const KvMatrix& measured)
{
    std::vector<double> v;
    for (int c = 0; c < measured.Width(); ++c)
        v.push_back(measured(0, c));
    return v;
}

// Expected greys come from KvColorConversion itself, so the table checks that the extraction
// agrees with that conversion rather than with fixed numbers.
double GrayOf(unsigned long type, double a, double b, double c)
{
    return KvColorConversion(kGRAY, KvVector(3, type, a, b, c))[0];
}

TEST(KvExtractData, ReducesToTheTargetAndKeepsItsPatches)
{
    // In each case, kept holds the 1-based numbers of the surviving patches and expected their
    // reduced device values. The limit of 0.01 is inclusive and applies to each dropped channel by
    // itself: {5, 6, 7, 8, 0.01, 0.01} stays although its two extra inks add up to 0.02, while a
    // single 0.011 removes a patch.
    struct
    {
        const char* what;
        unsigned long from;
        int height;
        Columns device;
        unsigned long to;
        Columns expected;
        std::vector<double> kept;
    } cases[] = {
        {"CMYK to CMY: no black up to 0.01",
         kCMYK,
         4,
         {{10, 20, 30, 0},
          {10, 20, 30, 0.01},
          {10, 20, 30, 0.02},
          {0, 0, 0, 50},
          {40, 40, 40, -0.01}},
         kCMY,
         {{10, 20, 30}, {10, 20, 30}, {40, 40, 40}},
         {1, 2, 5}},
        {"6CLR to CMYK: no ink in channels 4 and 5",
         KvSig("6CLR"),
         6,
         {{1, 2, 3, 4, 0, 0},
          {1, 2, 3, 4, 0.5, 0},
          {5, 6, 7, 8, 0, 0.011},
          {5, 6, 7, 8, 0.01, 0.01}},
         kCMYK,
         {{1, 2, 3, 4}, {5, 6, 7, 8}},
         {1, 4}},
        {"CMYK to GRAY: black alone or paper, black becomes the grey",
         kCMYK,
         4,
         {{0, 0, 0, 0}, {0, 0, 0, 60}, {0.01, 0, 0.01, 30}, {0.02, 0, 0, 30}, {50, 0, 0, 0}},
         kGRAY,
         {{0}, {60}, {30}},
         {1, 2, 3}},
        {"CMY to GRAY: neutral patches converted",
         kCMY,
         3,
         {{40, 40, 40.01}, {40, 40, 40.02}, {0, 0, 0}, {100, 90, 100}},
         kGRAY,
         {{GrayOf(kCMY, 40, 40, 40.01)}, {0}},
         {1, 3}},
        {"RGB to GRAY: neutral patches converted",
         kRGB,
         3,
         {{51, 51, 51}, {255, 0, 0}, {204, 204.01, 204}},
         kGRAY,
         {{GrayOf(kRGB, 51, 51, 51)}, {GrayOf(kRGB, 204, 204.01, 204)}},
         {1, 3}},
    };
    for (const auto& t : cases)
    {
        KvMatrix device = Make(t.from, t.height, t.device);
        KvMatrix measured = Numbered(device.Width());
        KvExtractData(device, measured, t.to);
        EXPECT_EQ(device.GetType(), t.to) << t.what;
        EXPECT_EQ(device.Height(), KvColorType::GetDim(t.to)) << t.what;
        const Columns got = ColumnsOf(device);
        // Must stop the test on a mismatch, because the loops below index t.expected with the
        // column count of the result.
        ASSERT_EQ(got.size(), t.expected.size()) << t.what;
        for (size_t c = 0; c < got.size(); ++c)
            for (size_t r = 0; r < got[c].size(); ++r)
                EXPECT_NEAR(got[c][r], t.expected[c][r], 1e-12) << t.what << " patch " << c;
        EXPECT_EQ(Numbers(measured), t.kept) << t.what;
        EXPECT_EQ(measured.Height(), 3) << t.what;
        EXPECT_EQ(measured.GetType(), kLab) << t.what;
    }
    // The grey values are real conversions, not the device values passed through.
    EXPECT_GT(std::fabs(GrayOf(kRGB, 51, 51, 51) - 51), 1.0);
}

// With an equal channel count and an accepted pair of types, the type tag changes and the numbers
// do not. Lab 50, 10, 20 is still 50, 10, 20 once tagged XYZ, so no colour conversion takes place.
TEST(KvExtractData, CompatibleTypesOnlyRetype)
{
    KvMatrix device = Make(KvSig("4CLR"), 4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    KvMatrix measured = Numbered(2);
    KvExtractData(device, measured, kCMYK);
    EXPECT_EQ(device.GetType(), kCMYK);
    EXPECT_EQ(ColumnsOf(device), (Columns{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_EQ(Numbers(measured), (std::vector<double>{1, 2}));

    KvMatrix lab = Make(kLab, 3, {{50, 10, 20}});
    KvExtractData(lab, measured, kXYZ);
    EXPECT_EQ(lab.GetType(), kXYZ);
    EXPECT_EQ(ColumnsOf(lab), (Columns{{50, 10, 20}}));
}

// Each refusal must give error 3 before either matrix is touched. Equal channel counts are not
// enough for acceptance: CMYK to mc04 is refused here, whereas 4CLR to CMYK is accepted in the
// test above.
TEST(KvExtractData, RefusedPairsLeaveTheDataAlone)
{
    struct
    {
        const char* what;
        unsigned long from;
        int height;
        unsigned long to;
    } cases[] = {
        {"target with more channels", kCMY, 3, kCMYK},
        {"target with as many channels", kCMYK, 4, KvSig("mc04")},
        {"RGB to an ink type", kRGB, 3, KvSig("2CLR")},
        {"inks to RGB", kCMYK, 4, kRGB},
        {"inks to a CIE type", kCMYK, 4, kLab},
        {"CIE data to grey", kLab, 3, kGRAY},
        {"two inks to grey (no black channel)", KvSig("2CLR"), 2, kGRAY},
        {"no colour type", kCMYK, 4, 0},
    };
    for (const auto& t : cases)
    {
        KvMatrix device(t.height, 2, t.from);
        device.Fill(0.0);
        KvMatrix measured = Numbered(2);
        const KvMatrix before = device;
        EXPECT_EQ(ErrorOf([&] { KvExtractData(device, measured, t.to); }), 3u) << t.what;
        EXPECT_EQ(device.GetType(), t.from) << t.what;
        EXPECT_EQ(ColumnsOf(device), ColumnsOf(before)) << t.what;
        EXPECT_EQ(Numbers(measured), (std::vector<double>{1, 2})) << t.what;
    }
}

TEST(KvExtractData, OneMatrixOrFewerMeasurements)
{
    // Measurements missing at the end: the kept patches take those there are.
    KvMatrix device = Make(kCMYK, 4, {{1, 0, 0, 0}, {2, 0, 0, 5}, {3, 0, 0, 0}});
    KvMatrix measured = Numbered(2);
    // Patches 1 and 3 have no black and are kept, but there is no third measurement. The device
    // matrix therefore ends with two columns and the measurements with one, so callers cannot rely
    // on equal widths after short input.
    KvExtractData(device, measured, kCMY);
    EXPECT_EQ(device.Width(), 2);
    EXPECT_EQ(Numbers(measured), (std::vector<double>{1}));

    KvMatrix both = Make(kCMYK, 4, {{1, 0, 0, 0}, {2, 0, 0, 5}, {3, 0, 0, 0}});
    // Passing one matrix as both arguments must reduce it once. A second pass over the already
    // narrowed columns would select by positions that no longer fit.
    KvExtractData(both, both, kCMY);
    EXPECT_EQ(both.GetType(), kCMY);
    EXPECT_EQ(ColumnsOf(both), (Columns{{1, 0, 0}, {3, 0, 0}}));
}

// The weights do two jobs: a patch stays if its dot product with them is 0, and a channel stays if
// its own weight is 0. With (0, 0, 0, 1), black 0.005 gives 0.005 and black 50 gives 50, so
// patches 2 and 3 go, and the black row goes too, leaving CMY.
TEST(KvFilterData, KeepsZeroDotPatchesAndZeroWeightRows)
{
    struct
    {
        const char* what;
        unsigned long from;
        int height;
        std::vector<double> weights;
        unsigned long type;
        Columns expected;
        std::vector<double> kept;
    } cases[] = {
        // Exactly 0: unlike the extraction, a trace of black (0.005) is not "no black".
        {"CMYK without black", kCMYK, 4, {0, 0, 0, 1}, kCMY, {{10, 20, 30}, {0, 0, 0}}, {1, 4}},
        {"all weights 0 keep everything",
         kCMYK,
         4,
         {0, 0, 0, 0},
         kCMYK,
         {{10, 20, 30, 0}, {10, 20, 30, 0.005}, {0, 0, 0, 50}, {0, 0, 0, 0}},
         {1, 2, 3, 4}},
    };
    for (const auto& t : cases)
    {
        KvMatrix device = Make(t.from, t.height,
                               {{10, 20, 30, 0}, {10, 20, 30, 0.005}, {0, 0, 0, 50}, {0, 0, 0, 0}});
        KvMatrix measured = Numbered(4);
        KvVector weights(static_cast<int>(t.weights.size()));
        for (size_t i = 0; i < t.weights.size(); ++i)
            weights[static_cast<int>(i)] = t.weights[i];
        KvFilterData(device, measured, weights);
        EXPECT_EQ(device.GetType(), t.type) << t.what;
        EXPECT_EQ(ColumnsOf(device), t.expected) << t.what;
        EXPECT_EQ(Numbers(measured), t.kept) << t.what;
    }

    // A dot product, not a per-channel test: equal cyan and magenta cancel under
    // (1, -1, 0, 0), and the patch stays as 2-ink data (yellow, black).
    KvMatrix device = Make(kCMYK, 4, {{30, 30, 5, 7}, {30, 31, 0, 0}});
    KvMatrix measured = Numbered(2);
    KvVector w(4, 0, 1, -1);
    w[3] = 0;
    // Patch 1 gives 30 - 30 = 0 and stays; patch 2 gives 30 - 31 = -1 and goes. Cyan and magenta
    // have nonzero weights, so their rows are removed even though they cancelled.
    KvFilterData(device, measured, w);
    EXPECT_EQ(device.GetType(), KvSig("2CLR"));
    EXPECT_EQ(ColumnsOf(device), (Columns{{5, 7}}));
    EXPECT_EQ(Numbers(measured), (std::vector<double>{1}));
}

TEST(KvFilterData, ExtraInkSubSpaceAndShortWeights)
{
    // Six inks: CMYK plus ink 5 (index 5), the patches carrying no ink 4.
    KvMatrix device =
        Make(KvSig("6CLR"), 6, {{1, 2, 3, 4, 0, 6}, {1, 2, 3, 4, 0.5, 6}, {7, 8, 9, 10, 0, 0}});
    KvMatrix measured = Numbered(3);
    KvVector mask(6);
    mask.Fill(0.0);
    mask[4] = 1.0;
    // The 0.5 at index 4 removes the second patch. Dropping that row moves the last ink up from
    // index 5 to index 4, and the type follows the new count of five channels.
    KvFilterData(device, measured, mask);
    EXPECT_EQ(device.GetType(), KvSig("5CLR"));
    EXPECT_EQ(ColumnsOf(device), (Columns{{1, 2, 3, 4, 6}, {7, 8, 9, 10, 0}}));
    EXPECT_EQ(Numbers(measured), (std::vector<double>{1, 3}));

    KvMatrix cmyk = Make(kCMYK, 4, {{1, 2, 3, 4}});
    KvMatrix m = Numbered(1);
    // Three weights for four channels give error 7, and both matrices keep their size.
    EXPECT_EQ(ErrorOf([&] { KvFilterData(cmyk, m, KvVector(3, 0, 0, 0, 1)); }), 7u);
    EXPECT_EQ(cmyk.Height(), 4);
    EXPECT_EQ(m.Width(), 1);
}

TEST(KvReorderColors, FollowsTheReferenceOrder)
{
    const Column a = {0, 0, 0}, b = {50, 0, 0}, c = {0, 50, 0}, c2 = {0, 50.1, 0};
    KvMatrix device = Make(kCMY, 3, {a, b, c, c2});
    KvMatrix measured = Numbered(4);
    // Reordered, within tolerance, one patch listed twice, and near twins matched apart.
    const KvMatrix reference =
        Make(kCMY, 3, {{0, 50.1, 0.1}, b, a, {50, 0, 0}, {0, 50, 0}, {0, 50.1, 0.1}});
    // The first reference column is 0.1 from c2 and about 0.14 from c, both within 0.2, so the
    // nearer c2 (4) wins. The fifth column equals c and takes 3. The last repeats the first column
    // exactly and so reuses 4, just as the second {50, 0, 0} reuses 2.
    KvReorderColors(device, measured, reference, 0.2);
    // The device matrix ends up with the reference's values, not those of the matched patches: c2
    // had 0 in its third channel and now reads 0.1. Both matrices grow from four columns to six.
    EXPECT_EQ(ColumnsOf(device), ColumnsOf(reference));
    EXPECT_EQ(device.GetType(), kCMY);
    EXPECT_EQ(measured.GetType(), kLab);
    EXPECT_EQ(measured.Height(), 3);
    // The first reference column takes c2 (the nearer); the last takes c, which is left.
    EXPECT_EQ(Numbers(measured), (std::vector<double>{4, 2, 1, 2, 3, 4}));
}

// One unmatched column refuses the whole call with error 3, even when earlier columns matched, so
// no partial reordering may be visible. In the last case {0, 0, 0.15} is within 0.2 of a, but a is
// used up and the column is not an exact repeat, which leaves b, about 50 away.
TEST(KvReorderColors, UnmatchedReferenceIsRefusedAndChangesNothing)
{
    const Column a = {0, 0, 0}, b = {50, 0, 0};
    struct
    {
        const char* what;
        Columns reference;
    } cases[] = {
        {"no patch near", {a, {80, 0, 0}}},
        {"just beyond the tolerance", {{0, 0, 0.21}}},
        // a is taken by the first column; the second lies near a but is no repeat.
        {"a taken patch is not matched again", {a, {0, 0, 0.15}}},
    };
    for (const auto& t : cases)
    {
        KvMatrix device = Make(kCMY, 3, {a, b});
        KvMatrix measured = Numbered(2);
        EXPECT_EQ(
            ErrorOf([&] { KvReorderColors(device, measured, Make(kCMY, 3, t.reference), 0.2); }),
            3u)
            << t.what;
        EXPECT_EQ(ColumnsOf(device), (Columns{a, b})) << t.what;
        EXPECT_EQ(Numbers(measured), (std::vector<double>{1, 2})) << t.what;
    }
    KvMatrix device = Make(kCMY, 3, {a, b});
    KvMatrix measured = Numbered(2);
    // The tolerance is inclusive: a distance equal to it still matches. 0.125 is exact in binary,
    // so rounding cannot decide the result. Patch b, which the reference does not list, is
    // dropped.
    KvReorderColors(device, measured, Make(kCMY, 3, {{0, 0, 0.125}}), 0.125);
    EXPECT_EQ(Numbers(measured), (std::vector<double>{1}));
}

TEST(GetDataToContraryPrimary, UsesTheMeasuredSolids)
{
    // Patches: cyan, paper, near-solid yellow, magenta, and a red.
    const KvMatrix device =
        Make(kCMY, 3, {{100, 0, 0}, {0, 0, 0}, {0, 0, 98}, {0, 100, 0}, {0, 100, 100}});
    const KvMatrix measured =
        Make(kLab, 3, {{55, -37, -50}, {95, 0, -2}, {89, -5, 93}, {48, 74, -3}, {47, 68, 48}});
    // The answer is a channel index, not a patch column: green expects 1 for magenta, whose patch
    // sits in column 3. Each colour's a*, b* points away from the measured solid: (70, 50) against
    // cyan's (-37, -50), (-60, 40) against magenta's (74, -3), and (20, -60) against yellow's (-5,
    // 93).
    struct
    {
        KvVector colour;
        int expected;
    } cases[] = {
        {KvVector(3, kLab, 50, 70, 50), 0},
        {KvVector(3, kLab, 50, -60, 40), 1},
        {KvVector(3, kLab, 30, 20, -60), 2},
    };
    for (const auto& t : cases)
        EXPECT_EQ(GetDataToContraryPrimary(device, measured, t.colour), t.expected);

    // Swapping the measurements of the cyan and yellow patches swaps the answer.
    KvMatrix swapped = measured;
    for (int r = 0; r < 3; ++r)
        std::swap(swapped(r, 0), swapped(r, 2));
    // The yellow patch now carries (-37, -50), the values opposite to red, so the same colour
    // gives 2. This shows that the decision rests on the measurements, not on assumed ink hues.
    EXPECT_EQ(GetDataToContraryPrimary(device, swapped, KvVector(3, kLab, 50, 70, 50)), 2);

    // No patches at all give error 3, whereas five patches with a single measurement give error 7.
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      GetDataToContraryPrimary(KvMatrix(3, 0, kCMY), KvMatrix(3, 0, kLab),
                                               KvVector(3, kLab, 50, 0, 0));
                  }),
              3u);
    EXPECT_EQ(ErrorOf(
                  [&] {
                      GetDataToContraryPrimary(device, Make(kLab, 3, {{95, 0, 0}}),
                                               KvVector(3, kLab, 50, 0, 0));
                  }),
              7u);
}

// An RGB device whose X, Y and Z follow power laws of the grey between black and white.
class PowerRGB : public KvTrafo
{
public:
    // The gammas belong to X, Y and Z in turn. The floor is in device units from 0 to 255, and its
    // default of 0 leaves the curve without a flat part.
    PowerRGB(double gx, double gy, double gz, double floor = 0.0) : fFloor(floor)
    {
        fGamma[0] = gx;
        fGamma[1] = gy;
        fGamma[2] = gz;
    }
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kRGB; }
    unsigned long GetDstType(unsigned long) const override { return kXYZ; }
    KvVector Transform(const KvVector& rgb) override
    {
        // Black is above zero and the spans differ between components, so a gamma comes out right
        // only if each component is scaled by its own black and white.
        const double black[3] = {0.5, 0.6, 0.4}, white[3] = {95, 100, 80};
        KvVector out(3, kXYZ);
        for (int c = 0; c < 3; ++c)
        {
            // Below floor (a flat shadow) the device answers its black.
            const double s = rgb[c] < fFloor ? 0.0 : rgb[c] / 255.0;
            // At s = 0 this gives black and at s = 1 white. In between, log((out - black) / (white
            // - black)) / log(s) returns the gamma that was put in, which is what the tests expect
            // back.
            out[c] = black[c] + (white[c] - black[c]) * std::pow(s, fGamma[c]);
        }
        return out;
    }

private:
    double fGamma[3];
    double fFloor;
};

// Swaps the ends of the scale: device 0 gives the light XYZ and device 255 the dark one, so black
// measures lighter than white.
class Inverted : public PowerRGB
{
public:
    Inverted() : PowerRGB(2, 2, 2) {}
    KvVector Transform(const KvVector& rgb) override
    {
        KvVector x = rgb;
        for (int c = 0; c < 3; ++c)
            x[c] = 255 - rgb[c];
        // The qualified name calls the base curve; an unqualified call would recurse into this
        // override.
        return PowerRGB::Transform(x);
    }
};

TEST(TrafoToAvgGrayGamma, AveragesTheGreyGammas)
{
    // Three different gammas show that X, Y and Z are averaged separately.
    PowerRGB device(1.8, 2.2, 2.6);
    const KvVector g = TrafoToAvgGrayGamma(device);
    EXPECT_NEAR(g[0], 1.8, 1e-9);
    EXPECT_NEAR(g[1], 2.2, 1e-9);
    EXPECT_NEAR(g[2], 2.6, 1e-9);

    // Greys of 10 % .. 30 % sit on the black: they are left out, the others still give 2.4.
    PowerRGB flat(2.4, 2.4, 2.4, 80.0);
    // With a floor of 80, the 30 % grey (76.5) still reads black and the 40 % grey (102) does not.
    // A grey equal to black has a scaled value of 0, whose logarithm is not finite, so it would
    // ruin the average if counted.
    const KvVector f = TrafoToAvgGrayGamma(flat);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(f[c], 2.4, 1e-9);

    // The average of the per-step gammas: a device whose Y is linear up to 50 % grey and
    // follows gamma 2 beyond it gives (1 * 5 + sum of the step gammas above) / 9.
    class Kinked : public PowerRGB
    {
    public:
        Kinked() : PowerRGB(1, 1, 1) {}
        KvVector Transform(const KvVector& rgb) override
        {
            KvVector x = PowerRGB::Transform(rgb);
            const double s = rgb[1] / 255.0;
            // 0.6 is the black Y and 99.4 the span to white. The scaled value is 0.5 + 2 (s -
            // 0.5)^2, which joins the straight part at 0.5 and reaches 1 at white. At s = 0.6 it
            // is 0.52, a step gamma of log 0.52 / log 0.6, about 1.28.
            if (s > 0.5) x[1] = 0.6 + 99.4 * (0.5 + 0.5 * (s - 0.5) * (s - 0.5) * 4);
            return x;
        }
    } kinked;
    // Starts with the five steps from 10 % to 50 %, each of gamma 1; the loop adds the steps from
    // 60 % to 90 %.
    double sum = 5.0;
    for (int t = 6; t <= 9; ++t)
    {
        const double s = t / 10.0;
        sum += std::log(0.5 + 2.0 * (s - 0.5) * (s - 0.5)) / std::log(s);
    }
    EXPECT_NEAR(TrafoToAvgGrayGamma(kinked)[1], sum / 9.0, 1e-9);
    EXPECT_NEAR(TrafoToAvgGrayGamma(kinked)[0], 1.0, 1e-9);

    // Only the 90 % grey above the black: its gamma alone.
    PowerRGB lastGrey(2.4, 2.4, 2.4, 220.0);
    // The 80 % grey (204) lies below the floor of 220 and the 90 % grey (229.5) above it. Getting
    // 2.4 rather than 2.4 / 9 shows that the sum is divided by the number of greys used.
    EXPECT_NEAR(TrafoToAvgGrayGamma(lastGrey)[1], 2.4, 1e-9);

    // The default (2, 2, 2): black not below white in every component (all inverted, or X
    // alone equal), or no grey above the black.
    class FlatX : public PowerRGB
    {
    public:
        FlatX() : PowerRGB(2, 2, 2) {}
        KvVector Transform(const KvVector& rgb) override
        {
            KvVector x = PowerRGB::Transform(rgb);
            // Black and white get the same X, so the span that X would be scaled by is zero.
            x[0] = 50;
            return x;
        }
    } flatX;
    Inverted inverted;
    // White (255) clears the floor of 250, but even the 90 % grey (229.5) does not, so the black
    // and white check passes and no grey is left to average. The device's own gamma of 2.4 sets it
    // apart from the default of 2.
    PowerRGB allBlack(2.4, 2.4, 2.4, 250.0);
    KvTrafo* defaults[] = {&inverted, &flatX, &allBlack};
    for (KvTrafo* t : defaults)
    {
        // The default must hold in all three components, even where a single one is unusable, and
        // it is compared exactly because no arithmetic should have produced it.
        const KvVector d = TrafoToAvgGrayGamma(*t);
        ASSERT_EQ(d.GetDim(), 3);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(d[c], 2.0);
    }
}
} // namespace

} // namespace file_KvPatchDataTest
