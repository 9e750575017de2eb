#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvMeasurementToolsTest
{

namespace
{
// A matrix of the given columns (all of one height), typed.
KvMatrix Columns(unsigned long type, const std::vector<std::vector<double>>& cols)
{
    const int h = cols.empty() ? 0 : static_cast<int>(cols[0].size());
    KvMatrix m(h, static_cast<int>(cols.size()), type);
    for (size_t c = 0; c < cols.size(); ++c)
        for (int r = 0; r < h; ++r)
            m(r, static_cast<int>(c)) = cols[c][r];
    return m;
}

KvMatrix Apply(KvTrafo& t, const KvMatrix& src)
{
    KvMatrix out;
    for (int c = 0; c < src.Width(); ++c)
    {
        const KvVector y = t.Transform(src.GetColVector(c));
        if (c == 0) out = KvMatrix(y.GetDim(), src.Width(), y.GetType());
        out.SetColVector(c, y);
    }
    return out;
}

class RecordingProgress : public KvProgress
{
public:
    void DoProgress(double f) override { fReports.push_back(f); }
    std::vector<double> fReports;
};

class CancellingProgress : public KvProgress
{
public:
    void DoProgress(double) override { throw KvError(56, "cancelled", __FILE__, __LINE__); }
};
} // namespace

TEST(KvMeasurementTools, ColorPropertiesOfDeviceAndCIEColours)
{
    const unsigned long six = KvColorType::Dim2InkSpace(6);
    struct Case
    {
        KvVector colour;
        double tolerance;
        long bits;
    } cases[] = {
        // Paper, solid black, a chromatic solid, two and three inks with and without black.
        {KvVector(4, 'CMYK', 0, 0, 0, 0), 0.1, 0x33E0},
        {KvVector(4, 'CMYK', 0, 0, 0, 100), 0.1, 0x6EE1},
        {KvVector(4, 'CMYK', 100, 0, 0, 0), 0.1, 0x3E63},
        {KvVector(4, 'CMYK', 50, 40, 0, 0), 0.1, 0x3044},
        {KvVector(4, 'CMYK', 50, 0, 0, 30), 0.1, 0x2048},
        {KvVector(4, 'CMYK', 50, 40, 0, 30), 0.1, 0x2050},
        // The tolerance decides what counts as no ink and as full ink.
        {KvVector(4, 'CMYK', 0.05, 0, 0, 99.95), 0.1, 0x6EE1},
        {KvVector(4, 'CMYK', 0.05, 0, 0, 99.95), 1e-8, 0x2048},
        // Values exactly at the tolerance count as no ink and full ink.
        {KvVector(4, 'CMYK', 0.5, 0, 0, 99.5), 0.5, 0x6EE1},
        {KvVector(4, 'CMYK', 50, 40, 0, 0.5), 0.5, 0x3044},
        {KvVector(4, 'CMYK', 100, 50, 50, 0), 0.1, 0x3440},
        {KvVector(3, 'CMY ', 100, 100, 100), 0.1, 0x52E0},
        {KvVector(3, 'CMY ', 100, 0, 0), 0.1, 0x1E63},
        {KvVector(3, 'CMY ', 50, 40, 0), 1e-8, 0x1044},
        {KvVector(2, KvColorType::Dim2InkSpace(2), 50, 0), 0.1, 0x243},
        {KvVector(0, 'CMYK'), 0.1, 0},
        {KvVector(1, 'GRAY', 50), 0.1, 0x283},
        // RGB counts lit channels the other way round.
        {KvVector(3, 'RGB ', 255, 255, 255), 0.1, 0x33E0},
        {KvVector(3, 'RGB ', 0, 0, 0), 0.1, 0x72E0},
        {KvVector(3, 'RGB ', 255, 0, 0), 0.1, 0x3E63},
        {KvVector(3, 'RGB ', 255, 128, 0), 0.1, 0x3644},
        {KvVector(3, 'RGB ', 0.5, 254.5, 254.5), 0.5, 0x3664},
        {KvVector(3, 'RGB ', 100, 100.5, 100), 0.5, 0x3080},
        // CIE types: limits of the channel ranges and the neutral axis.
        {KvVector(3, 'Lab ', 100, 0, 0), 0.1, 0x1E0},
        {KvVector(3, 'Lab ', 50, 0, 0), 0.1, 0x80},
        {KvVector(3, 'Lab ', 0, 0, 0), 0.1, 0x40E0},
        {KvVector(3, 'Lab ', 50, 128, 0), 0.1, 0x40},
        {KvVector(3, 'Lab ', 50, 0.2, 0), 0.1, 0},
        {KvVector(3, 'LCh ', 50, 0, 200), 0.1, 0xC0},
        {KvVector(3, 'Lab ', 50, 0.5, -0.5), 0.5, 0x80},
        {KvVector(3, 'Lab ', 0.5, 0, 0), 0.5, 0x40E0},
        {KvVector(3, 'Lab ', 99.5, 0, 0), 0.5, 0x1E0},
        {KvVector(3, 'LCh ', 50, 0.5, 10), 0.5, 0xC0},
        // Every polar type tests its chroma, every opponent type both axes.
        {KvVector(3, 'JCh ', 50, 0, 120), 0.1, 0xC0},
        {KvVector(3, 'LChu', 50, 0, 120), 0.1, 0xC0},
        {KvVector(3, 'Lcsh', 50, 0, 120), 0.1, 0xC0},
        {KvVector(3, 'Jab ', 50, 0, 0), 0.1, 0x80},
        {KvVector(3, 'Luv ', 50, 0, 0), 0.1, 0x80},
        {KvVector(3, 'Lcs ', 50, 0, 0), 0.1, 0x80},
        {KvVector(3, 'Luv ', 50, 0, 3), 0.1, 0},
        {KvVector(3, 'XYZ ', 50, 50, 50), 0.1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetColorProperties(c.colour, c.tolerance), c.bits)
            << std::hex << c.colour.GetType() << " " << c.colour[0] << " " << c.colour[1] << " t "
            << c.tolerance;

    // A single ink beyond channel 3 is no chromatic primary and leaves no channel range.
    KvVector sixth(6, six);
    sixth.Fill(0.0);
    sixth[4] = 100;
    EXPECT_EQ(GetColorProperties(sixth, 0.1), 0xE61);
    // Channel 4 exactly at the tolerance carries no ink: cyan stays a chromatic primary.
    KvVector cyanOnSix(6, six);
    cyanOnSix.Fill(0.0);
    cyanOnSix[0] = 100;
    cyanOnSix[4] = 0.5;
    EXPECT_EQ(GetColorProperties(cyanOnSix, 0.5), 0x3E63);
    // Channel 5 inked: nothing beyond the first four channels no longer holds.
    sixth[4] = 0;
    sixth[5] = 40;
    EXPECT_EQ(GetColorProperties(sixth, 0.1) & (kKvPropNoInkBeyond4 | kKvPropChromaticInk), 0);
}

TEST(KvMeasurementTools, CountColorPropertiesMatchesAnyBitOfTheMask)
{
    const KvMatrix chart = Columns(
        'CMYK', {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}, {50, 40, 0, 0}, {50, 40, 30, 20}});
    EXPECT_EQ(CountColorProperties(chart, kKvPropSolid, 0.1), 2);
    EXPECT_EQ(CountColorProperties(chart, kKvPropSolid | kKvPropPaper, 0.1), 3);
    EXPECT_EQ(CountColorProperties(chart, kKvPropNeutral, 0.1), 2);
    EXPECT_EQ(CountColorProperties(chart, kKvPropNoInkBeyond4, 0.1), 5);
    EXPECT_EQ(CountColorProperties(chart, 0, 0.1), 0);
    EXPECT_EQ(CountColorProperties(KvMatrix(4, 0, 'CMYK'), -1, 0.1), 0);

    // A chart of many columns is counted in slices on the cores: the same count on one
    // thread and on several, with a count that differs from slice to slice (the five
    // colours repeated 601 times, 3005 columns: a last slice of its own size).
    const int repeats = 601;
    KvMatrix many(4, 5 * repeats, 'CMYK');
    for (int c = 0; c < many.Width(); ++c)
        many.SetColVector(c, chart.GetColVector(c % 5));
    const int saved = KvGetParallelThreads();
    for (int threads : {1, 3, 4})
    {
        SCOPED_TRACE(threads);
        KvSetParallelThreads(threads);
        EXPECT_EQ(CountColorProperties(many, kKvPropSolid, 0.1), 2 * repeats);
        EXPECT_EQ(CountColorProperties(many, kKvPropNeutral, 0.1), 2 * repeats);
        EXPECT_EQ(CountColorProperties(many, kKvPropNoInkBeyond4, 0.1), 5 * repeats);
    }
    KvSetParallelThreads(saved);
}

TEST(KvMeasurementTools, BlackWhiteTakesTheDarkestOfTheThreeBlacks)
{
    // Device: paper, black alone, CMY, all four inks; black scores L* + 0.5 C*.
    const KvMatrix device =
        Columns('CMYK', {{0, 0, 0, 0}, {0, 0, 0, 100}, {100, 100, 100, 0}, {100, 100, 100, 100}});
    struct Case
    {
        std::vector<double> cmy; // Lab of the CMY overprint
        int black;               // expected column
    } cases[] = {
        {{18, 0, 6}, 1}, // score 21 does not beat black alone (20)
        {{18, 0, 2}, 2}, // score 19 does
        {{19, 0, 2}, 1}, // a tie at 20 keeps black alone
    };
    for (const Case& c : cases)
    {
        const KvMatrix measured = Columns('Lab ', {{95, 0, -2}, {20, 0, 0}, c.cmy, {22, 0, 0}});
        KvVector black, white;
        GetBlackWhite(device, measured, black, white);
        EXPECT_EQ(black.Distance(measured.GetColVector(c.black)), 0.0) << c.cmy[0];
        EXPECT_EQ(white.Distance(measured.GetColVector(0)), 0.0);
        EXPECT_EQ(black.GetType(), KvSig("Lab "));
    }

    // Three channels: only the black of all channels is looked at.
    const KvMatrix rgb = Columns('RGB ', {{255, 255, 255}, {0, 0, 0}, {0, 0, 40}});
    const KvMatrix rgbLab = Columns('Lab ', {{100, 0, 0}, {8, 0, 0}, {3, 0, 0}});
    KvVector black, white;
    GetBlackWhite(rgb, rgbLab, black, white);
    EXPECT_DOUBLE_EQ(black[0], 8.0);
    EXPECT_DOUBLE_EQ(white[0], 100.0);

    // One device column: both from the measurements alone.
    const KvMatrix one = Columns('CMYK', {{0, 0, 0, 0}});
    const KvMatrix many = Columns('Lab ', {{50, 0, 0}, {96, 0, 0}, {10, 0, 0}});
    GetBlackWhite(one, many, black, white);
    EXPECT_DOUBLE_EQ(black[0], 10.0);
    EXPECT_DOUBLE_EQ(white[0], 96.0);

    // Two device columns are enough to look the points up by device value, even where
    // the measurements hold a darker colour.
    GetBlackWhite(Columns('CMYK', {{0, 0, 0, 0}, {0, 0, 0, 100}}),
                  Columns('Lab ', {{95, 0, 0}, {20, 0, 0}, {5, 0, 0}}), black, white);
    EXPECT_DOUBLE_EQ(black[0], 20.0);
    EXPECT_DOUBLE_EQ(white[0], 95.0);

    // No device patch to look up: an index error.
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      GetBlackWhite(Columns('CMYK', {{0, 0, 0, 0}, {0, 0, 0, 1}}),
                                    KvMatrix(3, 0, 'Lab '), black, white);
                  }),
              7u);
}

TEST(KvMeasurementTools, HasAllColorVerticesNeedsEveryCornerWithin0_1)
{
    KvMatrix grid = KvGetColorGrid(KvSig("RGB "), 3);
    EXPECT_TRUE(HasAllColorVertices(grid));
    // Corner (255, 255, 255) is the last column; move it.
    const int last = grid.Width() - 1;
    for (const auto& [shift, expected] :
         std::vector<std::pair<double, bool>>{{0.09, true}, {0.11, false}, {127.5, false}})
    {
        KvMatrix moved(grid);
        moved(0, last) = 255.0 - shift;
        EXPECT_EQ(HasAllColorVertices(moved), expected) << shift;
    }
    // Black is column 0; a patch exactly 0.1 away no longer counts.
    KvMatrix near(grid);
    near(2, 0) = 0.1;
    EXPECT_FALSE(HasAllColorVertices(near));
    EXPECT_FALSE(HasAllColorVertices(KvMatrix(4, 0, 'CMYK')));

    // AddColorVertices adds a corner from 0.1 away on, and none nearer.
    AnalyticRGBModel model;
    for (const auto& [blue, added] : std::vector<std::pair<double, int>>{{0.09, 0}, {0.1, 1}})
    {
        KvMatrix device(grid);
        device(2, 0) = blue;
        KvMatrix measured = Apply(model, device);
        AddColorVertices(&model, device, measured, 0);
        EXPECT_EQ(device.Width(), grid.Width() + added) << blue;
    }
}

TEST(KvMeasurementTools, CornerLoopsRefuseChannelCountsTheyCannotEnumerate)
{
    AnalyticCMYKModel model;
    for (int n : {16, 31, 32, 36, 100})
    {
        const unsigned long type = KvColorType::Dim2InkSpace(n);
        KvMatrix device(n, 1, type);
        KvMatrix measured(3, 1, 'Lab ');
        EXPECT_EQ(ErrorOf([&] { HasAllColorVertices(device); }), 3u) << n;
        EXPECT_EQ(ErrorOf([&] { AddColorVertices(&model, device, measured, 0); }), 3u) << n;
        EXPECT_EQ(device.Width(), 1);
        EXPECT_EQ(measured.Width(), 1);
    }
    // The largest enumerable count answers at once when a corner is missing.
    EXPECT_FALSE(HasAllColorVertices(
        KvMatrix(kKvMaxCornerChannels, 1, KvColorType::Dim2InkSpace(kKvMaxCornerChannels))));
}

TEST(KvMeasurementTools, AddColorVerticesEstimatesMissingCorners)
{
    AnalyticRGBModel model;
    // Measurements 1 L* above the model: a corner estimated from a near patch keeps that
    // offset, one farther than 100 from every patch is the model's value alone.
    struct Case
    {
        double nearBlue; // blue channel of the patch nearest black
        double offset;   // expected L* offset of the added black
    } cases[] = {{50, 1.0}, {100, 1.0}, {100.5, 0.0}, {127.5, 0.0}};
    for (const Case& c : cases)
    {
        KvMatrix device = KvGetColorGrid(KvSig("RGB "), 3);
        device(2, 0) = c.nearBlue; // column 0 was the black corner
        KvMatrix measured = Apply(model, device);
        for (int i = 0; i < measured.Width(); ++i)
            measured(0, i) += 1.0;
        const int before = device.Width();
        AddColorVertices(&model, device, measured, 0);
        ASSERT_EQ(device.Width(), before + 1);
        ASSERT_EQ(measured.Width(), before + 1);
        EXPECT_EQ(device.GetType(), KvSig("RGB "));
        EXPECT_EQ(measured.GetType(), KvSig("Lab "));
        EXPECT_EQ(device.GetColVector(before).Distance(KvVector(3, 'RGB ', 0, 0, 0)), 0.0);
        const KvVector expected = model.Transform(KvVector(3, 'RGB ', 0, 0, 0));
        EXPECT_NEAR(measured(0, before), expected[0] + c.offset, 1e-9) << c.nearBlue;
        EXPECT_NEAR(measured(1, before), expected[1], 1e-9);
        // Complete now: a second call changes nothing.
        AddColorVertices(&model, device, measured, 0);
        EXPECT_EQ(device.Width(), before + 1);
    }

    // Only paper: mode 0 adds the 15 other corners, mode 1 only the 7 without black.
    AnalyticCMYKModel cmyk;
    for (const auto& [mode, added] : std::vector<std::pair<long, int>>{{0, 15}, {1, 7}})
    {
        KvMatrix device = Columns('CMYK', {{0, 0, 0, 0}});
        KvMatrix measured = Apply(cmyk, device);
        AddColorVertices(&cmyk, device, measured, mode);
        EXPECT_EQ(device.Width(), 1 + added) << mode;
        EXPECT_EQ(measured.Width(), 1 + added) << mode;
        for (int i = 1; i < device.Width(); ++i)
        {
            EXPECT_TRUE(GetColorProperties(device.GetColVector(i), 1e-8) & kKvPropCorner);
            if (mode == 1)
            {
                EXPECT_EQ(device(3, i), 0.0);
            }
        }
    }

    // Mode 1 leaves three channels alone: RGB gets all 7 missing corners.
    KvMatrix rgbDevice = Columns('RGB ', {{255, 255, 255}});
    KvMatrix rgbMeasured = Apply(model, rgbDevice);
    AddColorVertices(&model, rgbDevice, rgbMeasured, 1);
    EXPECT_EQ(rgbDevice.Width(), 8);

    KvMatrix device = Columns('CMYK', {{0, 0, 0, 0}});
    KvMatrix measured = Columns('Lab ', {{95, 0, 0}});
    AddColorVertices(nullptr, device, measured, 0);
    EXPECT_EQ(device.Width(), 1);
}

namespace
{
// The column of the added corner (from column before on), or the width when none was added.
int AddedColumnAt(const KvMatrix& device, int before, const KvVector& corner)
{
    int at = before;
    while (at < device.Width() && device.GetColVector(at).Distance(corner) != 0.0)
        ++at;
    return at;
}
} // namespace

TEST(KvMeasurementTools, CornersFromNeighboursFollowTheModelsErrorToTheCorner)
{
    // The measurements leave the model by an error that grows along blue (L* + 0.02 per
    // step of blue, a* + 0.01 per step of red); the black corner is missing and the patch
    // nearest it has blue 50. The nearest patch's step carries its own error (1.0 L*) to
    // the corner; the fit over the patches around it carries the error on to the corner,
    // where it is 0. Too few patches for the fit: the nearest patch's step.
    AnalyticRGBModel model;
    auto error = [](const KvVector& rgb) {
        return std::pair<double, double>{0.02 * rgb[2], 0.01 * rgb[0]};
    };
    struct Case
    {
        bool fullGrid;
        long mode;
        double offL; // expected L* of the added black minus the model's
    } cases[] = {{true, kKvVerticesFromNeighbours, 0.0},
                 {true, 0, 1.0},
                 {false, kKvVerticesFromNeighbours, 1.0}};
    for (const Case& c : cases)
    {
        KvMatrix device = c.fullGrid ? KvGetColorGrid(KvSig("RGB "), 3)
                                     : Columns('RGB ', {{0, 0, 50}, {255, 255, 255}});
        device(2, 0) = 50; // column 0 was the black corner
        KvMatrix measured = Apply(model, device);
        for (int i = 0; i < measured.Width(); ++i)
        {
            const auto [dL, da] = error(device.GetColVector(i));
            measured(0, i) += dL;
            measured(1, i) += da;
        }
        const int before = device.Width();
        AddColorVertices(&model, device, measured, c.mode);
        ASSERT_GT(device.Width(), before);
        const KvVector black(3, 'RGB ', 0, 0, 0);
        const int at = AddedColumnAt(device, before, black);
        ASSERT_LT(at, device.Width());
        const KvVector expected = model.Transform(black);
        SCOPED_TRACE(testing::Message() << "grid " << c.fullGrid << " mode " << c.mode);
        EXPECT_NEAR(measured(0, at), expected[0] + c.offL, 0.05);
        EXPECT_NEAR(measured(1, at), expected[1], 0.05);
    }
}

// A worked number for the fit behind a missing corner: the model's error is curved
// (L* + 0.0004 blue² + 0.003 green, a* + 0.01 red + 0.0002 green²), and the black corner
// is missing. The fit takes the patches within twice the nearest one's distance (50, so
// the five up to 90 and the one at 105 left out), weighted by 1 / d², slopes per full
// channel range held by a ridge of 1e-3 of the mean weight, and answers its value at
// black: L* +0.004661, a* +0.153151 over the model (worked out apart from the engine).
// The nearest patch's own error would be L* +1.0, a* 0.
TEST(KvMeasurementTools, CornerFitGivesTheWeightedLocalFitsValue)
{
    AnalyticRGBModel model;
    KvMatrix device = Columns('RGB ', {{0, 0, 50},
                                       {0, 60, 50},
                                       {70, 0, 40},
                                       {40, 40, 60},
                                       {90, 0, 0},
                                       {0, 0, 105},
                                       {255, 255, 255}});
    KvMatrix measured = Apply(model, device);
    for (int i = 0; i < measured.Width(); ++i)
    {
        const KvVector rgb = device.GetColVector(i);
        measured(0, i) += 0.0004 * rgb[2] * rgb[2] + 0.003 * rgb[1];
        measured(1, i) += 0.01 * rgb[0] + 0.0002 * rgb[1] * rgb[1];
    }
    const int before = device.Width();
    AddColorVertices(&model, device, measured, kKvVerticesFromNeighbours);
    const KvVector black(3, 'RGB ', 0, 0, 0);
    const int at = AddedColumnAt(device, before, black);
    ASSERT_LT(at, device.Width());
    const KvVector expected = model.Transform(black);
    EXPECT_NEAR(measured(0, at) - expected[0], 0.004661, 1e-4);
    EXPECT_NEAR(measured(1, at) - expected[1], 0.153151, 1e-4);
    EXPECT_NEAR(measured(2, at) - expected[2], 0.0, 1e-9);
}

TEST(KvMeasurementTools, CountChartColors)
{
    const KvMatrix chart = Columns('CMYK', {{0, 0, 0, 0},
                                            {40, 0, 0, 0},
                                            {0, 0.005, 0, 70},
                                            {0, 0.01, 0, 70},
                                            {100, 20, 30, 40},
                                            {10, 20, 30, 40},
                                            {10, 100, 30, 40}});
    int single = -1, extremes = -1, inner = -1;
    KvCountChartColors(chart, single, extremes, inner);
    EXPECT_EQ(single, 2);
    EXPECT_EQ(extremes, 6);
    EXPECT_EQ(inner, 1);
}

TEST(KvMeasurementTools, PrimaryPatchesAreTheRampSortedByValue)
{
    // Columns: 0 cyan 50, 1 cyan 20, 2 magenta 30, 3 cyan 50 again, 4 cyan 80 with
    // 0.01 magenta (still a ramp patch), 5 cyan 10 with 0.02 magenta (not), 6 paper.
    const KvMatrix device = Columns('CMYK', {{50, 0, 0, 0},
                                             {20, 0, 0, 0},
                                             {0, 30, 0, 0},
                                             {50, 0, 0, 0},
                                             {80, 0.01, 0, 0},
                                             {10, 0.02, 0, 0},
                                             {0, 0, 0, 0}});
    const std::vector<int> all = {6, 1, 0, 3, 4};
    const std::vector<int> unique = {6, 1, 0, 4};
    auto list = [](const KvArray<int>& a)
    {
        std::vector<int> v;
        for (int i = 0; i < a.GetCount(); ++i)
            v.push_back(a[i]);
        return v;
    };
    EXPECT_EQ(list(KvGetPrimaryPatches(device, 0, false)), all);
    EXPECT_EQ(list(KvGetPrimaryPatches(device, 0, true)), unique);
    EXPECT_EQ(list(KvGetPrimaryPatches(device, 1, false)), (std::vector<int>{6, 2}));
    EXPECT_EQ(ErrorOf([&] { KvGetPrimaryPatches(device, 4, false); }), 7u);
}

TEST(KvMeasurementTools, CorrectPrimariesAveragesRepeatsAndRestoresRampOrder)
{
    auto lightness = [](const KvMatrix& m)
    {
        std::vector<double> v;
        for (int i = 0; i < m.Width(); ++i)
            v.push_back(m(0, i));
        return v;
    };
    // Two equal patches and nothing else on the ramp: their mean.
    {
        const KvMatrix device = Columns('CMYK', {{50, 0, 0, 0}, {50, 0, 0, 0}});
        const KvMatrix measured = Columns('Lab ', {{60, -20, -30}, {64, -24, -30}});
        const KvMatrix r = KvCorrectPrimaries(device, measured);
        EXPECT_EQ(lightness(r), (std::vector<double>{62, 62}));
        EXPECT_DOUBLE_EQ(r(1, 0), -22.0);
        EXPECT_EQ(r.GetType(), KvSig("Lab "));
    }
    // A run of three with both neighbours: five values per channel, the largest and the
    // smallest dropped.
    {
        const KvMatrix device = Columns(
            'CMYK', {{0, 0, 0, 0}, {50, 0, 0, 0}, {50, 0, 0, 0}, {50.2, 0, 0, 0}, {100, 0, 0, 0}});
        const KvMatrix measured =
            Columns('Lab ', {{95, 0, 0}, {60, 0, 0}, {62, 0, 0}, {70, 0, 0}, {55, 0, 0}});
        EXPECT_EQ(lightness(KvCorrectPrimaries(device, measured)),
                  (std::vector<double>{95, 64, 64, 64, 55}));
    }
    // Two ramp patches measured in the wrong order swap; RGB data work in CMY.
    {
        const KvMatrix measured =
            Columns('Lab ', {{95, 0, 0}, {70, 0, 0}, {80, 0, 0}, {60, 0, 0}, {50, 0, 0}});
        const std::vector<double> fixed = {95, 80, 70, 60, 50};
        const KvMatrix cmyk = Columns(
            'CMYK', {{0, 0, 0, 0}, {25, 0, 0, 0}, {50, 0, 0, 0}, {75, 0, 0, 0}, {100, 0, 0, 0}});
        EXPECT_EQ(lightness(KvCorrectPrimaries(cmyk, measured)), fixed);
        const KvMatrix rgb =
            KvColorConversionMatrix(KvSig("RGB "), KvColorConversionMatrix(KvSig("CMY "), cmyk));
        EXPECT_EQ(lightness(KvCorrectPrimaries(rgb, measured)), fixed);
    }
    // Ramps of up to 256 patches are put in order; longer ones are averaged only.
    for (const auto& [length, reordered] :
         std::vector<std::pair<int, bool>>{{256, true}, {257, false}})
    {
        KvMatrix device(4, length, 'CMYK');
        KvMatrix measured(3, length, 'Lab ');
        device.Fill(0.0);
        measured.Fill(0.0);
        for (int i = 0; i < length; ++i)
        {
            device(0, i) = i / 3.0;
            measured(0, i) = 95.0 - i / 6.0;
        }
        std::swap(measured(0, 10), measured(0, 20));
        device(0, 100) = device(0, 99);
        const KvMatrix r = KvCorrectPrimaries(device, measured);
        EXPECT_EQ(r(0, 10) > r(0, 20), reordered) << length;
        if (!reordered)
        {
            EXPECT_DOUBLE_EQ(r(0, 10), measured(0, 10));
            EXPECT_DOUBLE_EQ(r(0, 20), measured(0, 20));
        }
        // The pair 99/100 with neighbours 98 and 101: four values, the mean of the middle
        // two.
        const double mid = (measured(0, 99) + measured(0, 100)) / 2.0;
        EXPECT_NEAR(r(0, 99), mid, 1e-12) << length;
        EXPECT_NEAR(r(0, 100), mid, 1e-12) << length;
    }
    // Patches 0.32 apart (squared 0.1024) are no repeats: nothing averaged.
    {
        const KvMatrix device = Columns('CMYK', {{50, 0, 0, 0}, {50.32, 0, 0, 0}});
        const KvMatrix measured = Columns('Lab ', {{60, 0, 0}, {58, 0, 0}});
        EXPECT_EQ(lightness(KvCorrectPrimaries(device, measured)), (std::vector<double>{60, 58}));
    }
    // Fewer measurements than patches: an index error.
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      KvCorrectPrimaries(Columns('CMYK', {{0, 0, 0, 0}, {50, 0, 0, 0}}),
                                         Columns('Lab ', {{95, 0, 0}}));
                  }),
              7u);
}

TEST(KvMeasurementTools, MergeChartColors)
{
    const KvMatrix device = Columns('CMYK', {{0, 0, 0, 0}});
    const KvMatrix device2 = Columns('CMYK', {{100, 0, 0, 0}, {0, 100, 0, 0}});
    const KvMatrix lab = Columns('Lab ', {{95, 0, -2}});
    const KvMatrix lab2 = Columns('Lab ', {{55, -37, -50}, {48, 74, -3}});
    const KvMatrix xyz2 = KvColorConversionMatrix(KvSig("XYZ "), lab2);
    struct Case
    {
        KvMatrix measured, measured2;
        int width;
        unsigned long type;
    } cases[] = {
        {lab, lab2, 3, KvSig("Lab ")},
        {KvColorConversionMatrix(KvSig("XYZ "), lab), lab2, 3, KvSig("Lab ")},
        {lab, xyz2, 3, KvSig("Lab ")},
        {KvMatrix(3, 0, 'XYZ '), lab2, 2, KvSig("Lab ")},
        {lab, KvMatrix(3, 0, 'XYZ '), 1, KvSig("Lab ")},
    };
    for (const Case& c : cases)
    {
        KvMatrix d = device, m = c.measured;
        KvMergeChartColors(d, m, device2, c.measured2);
        EXPECT_EQ(d.Width(), 3);
        EXPECT_DOUBLE_EQ(d(0, 1), 100.0);
        EXPECT_EQ(m.Width(), c.width);
        EXPECT_EQ(m.GetType(), c.type);
        if (c.width == 3)
        {
            EXPECT_NEAR(m(1, 1), -37.0, 1e-6);
        }
    }
}

TEST(KvMeasurementTools, AdjustSpectrumMatchesTheNewColour)
{
    KvMatrix spectra(36, 3, 'refl');
    for (int i = 0; i < 3; ++i)
        for (int w = 0; w < 36; ++w)
            spectra(w, i) = 0.2 + 0.02 * i + 0.01 * (w % 5);
    const KvMatrix targets = Columns('Lab ', {{60, 10, -5}, {50, 0, 0}, {70, -10, 20}});
    RecordingProgress progress;
    const KvMatrix adjusted = KvAdjustSpectrumMatrix(spectra, targets, &progress);
    ASSERT_EQ(adjusted.Width(), 3);
    EXPECT_EQ(adjusted.GetType(), KvSig("refl"));
    for (int i = 0; i < 3; ++i)
    {
        const KvVector lab = KvColorConversion(KvSig("Lab "), adjusted.GetColVector(i));
        EXPECT_LT(lab.Distance(targets.GetColVector(i)), 0.5) << i;
    }
    ASSERT_GE(progress.fReports.size(), 2u);
    EXPECT_EQ(progress.fReports.front(), 0.0);
    EXPECT_EQ(progress.fReports.back(), 1.0);

    // Spectral colours, or no spectra to adjust: the colours as they are.
    const KvMatrix same = KvAdjustSpectrumMatrix(spectra, spectra, nullptr);
    EXPECT_EQ(same.GetType(), KvSig("refl"));
    const KvMatrix plain = KvAdjustSpectrumMatrix(targets, targets, nullptr);
    EXPECT_EQ(plain.GetType(), KvSig("Lab "));
    EXPECT_EQ(KvAdjustSpectrum(spectra.GetColVector(0), KvVector()).GetDim(), 0);

    // A cancel from the progress reaches the caller.
    CancellingProgress cancel;
    EXPECT_EQ(ErrorOf([&] { KvAdjustSpectrumMatrix(spectra, targets, &cancel); }), 56u);
}

TEST(KvMeasurementTools, DataToPrimariesReadsTheSolidsOfEachChannel)
{
    AnalyticCMYKModel printer;
    // Device channels 0..3 print black, yellow, cyan and magenta; the solids are found by
    // their nearest patches (80 instead of 100 here).
    const KvMatrix device = Columns('CMYK', {{0, 0, 0, 0},
                                             {80, 0, 0, 0},
                                             {0, 80, 0, 0},
                                             {0, 0, 80, 0},
                                             {0, 0, 0, 80},
                                             {40, 40, 40, 40}});
    KvMatrix measured(3, device.Width(), 'Lab ');
    for (int i = 0; i < device.Width(); ++i)
    {
        const KvVector d = device.GetColVector(i);
        measured.SetColVector(i, printer.Transform(KvVector(4, 'CMYK', d[2], d[3], d[1], d[0])));
    }
    int c = 9, m = 9, y = 9, k = 9;
    GetDataToPrimaries(device, KvColorConversionMatrix(KvSig("XYZ "), measured), c, m, y, k);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(ErrorOf([&] { GetDataToPrimaries(device, KvMatrix(3, 1, 'Lab '), c, m, y, k); }), 7u);
}

namespace
{
// A CMYK chart (3 steps per channel) measured by the analytic printer, as 'Lab '.
void PrinterChart(KvMatrix& device, KvMatrix& lab)
{
    AnalyticCMYKModel printer;
    device = KvGetColorGrid(KvSig("CMYK"), 3);
    lab = Apply(printer, device);
}
} // namespace

TEST(KvMeasurementTools, AdjustLabRangeClampsTheCorners)
{
    KvMatrix device, lab;
    PrinterChart(device, lab);
    // In range: returned as it came, in its own type.
    const KvMatrix xyz = KvColorConversionMatrix(KvSig("XYZ "), lab);
    const KvMatrix same = KvAdjustLabRange(device, xyz, nullptr);
    EXPECT_EQ(same.GetType(), KvSig("XYZ "));
    EXPECT_EQ(same.Width(), xyz.Width());
    EXPECT_EQ(same(1, 7), xyz(1, 7));

    // Up to 0.5 above the paper still counts as in range.
    for (const auto& [above, inRange] :
         std::vector<std::pair<double, bool>>{{0.45, true}, {0.52, false}})
    {
        KvMatrix light(lab);
        light(0, 1) = lab(0, 0) + above;
        const KvMatrix r =
            KvAdjustLabRange(device, KvColorConversionMatrix(KvSig("XYZ "), light), nullptr);
        EXPECT_EQ(r.GetType() == KvSig("XYZ "), inRange) << above;
    }

    // The four-ink solid (the last column) measured at L* -2: it is lifted to 0, the
    // paper (column 0) stays, and the result is 'Lab '.
    KvMatrix low(lab);
    const int solid = low.Width() - 1;
    low(0, solid) = -2.0;
    RecordingProgress progress;
    const KvMatrix fixed = KvAdjustLabRange(device, low, &progress);
    EXPECT_EQ(fixed.GetType(), KvSig("Lab "));
    ASSERT_EQ(fixed.Width(), low.Width());
    EXPECT_NEAR(fixed(0, solid), 0.0, 1e-6);
    EXPECT_NEAR(fixed(1, solid), low(1, solid), 1e-6);
    EXPECT_NEAR(fixed.GetColVector(0).Distance(low.GetColVector(0)), 0.0, 1e-6);
    for (int i = 0; i < fixed.Width(); ++i)
        EXPECT_GE(fixed(0, i), -1e-6) << i;
    EXPECT_FALSE(progress.fReports.empty());

    // A cancel from the progress reaches the caller.
    CancellingProgress cancel;
    EXPECT_EQ(ErrorOf([&] { KvAdjustLabRange(device, low, &cancel); }), 56u);
    EXPECT_EQ(ErrorOf([&] { KvMakeInkSubstractive(device, low, 0, &cancel); }), 56u);
}

// What a clamped corner does to the tints between corners, worked by hand: the correction
// at a patch is the corners' changes weighted as in a linear interpolation along the
// cube's edge. A grey ramp whose solid (100) reads L* -6 and whose tint 90 reads L* -1:
// the solid corner is lifted by 6, the tint by 0.9 x 6 to L* 4.4, the paper (95) stays.
// An RGB black reading L* -2 (corner 0 of an additive cube) lifts the dark red (51, 0, 0)
// on the edge to red by 0.8 x 2 to L* 6.6, red (255, 0, 0) and white staying.
TEST(KvMeasurementTools, AdjustLabRangeCarriesTheCornersToTheTintsBetween)
{
    const struct
    {
        const char* name;
        unsigned long type;
        std::vector<std::vector<double>> device;
        std::vector<double> lightness;
        std::vector<double> expected;
    } rows[] = {
        {"grey", KvSig("GRAY"), {{0}, {90}, {100}}, {95.0, -1.0, -6.0}, {95.0, 4.4, 0.0}},
        {"RGB",
         KvSig("RGB "),
         {{255, 255, 255}, {0, 0, 0}, {51, 0, 0}, {255, 0, 0}},
         {95.0, -2.0, 5.0, 50.0},
         {95.0, 0.0, 6.6, 50.0}},
    };
    for (const auto& row : rows)
    {
        const KvMatrix device = Columns(row.type, row.device);
        std::vector<std::vector<double>> labs;
        for (double l : row.lightness)
            labs.push_back({l, 0.0, 0.0});
        const KvMatrix lab = Columns(KvSig("Lab "), labs);
        const KvMatrix fixed = KvAdjustLabRange(device, lab, nullptr);
        ASSERT_EQ(fixed.Width(), lab.Width()) << row.name;
        for (int i = 0; i < fixed.Width(); ++i)
            EXPECT_NEAR(fixed(0, i), row.expected[size_t(i)], 1e-6) << row.name << " patch " << i;
    }
}

// The range correction moves no patch within the range by more than the data lay outside
// it plus a tolerance (every patch checked, the first one too; NaN moved). The promise
// names the bound, how far the data were out and the patch.
TEST(KvMeasurementTools, AdjustLabRangeKeepsThePatchesWithinTheRange)
{
    std::string message;
    const KvMatrix before = Columns(KvSig("Lab "), {{90, 0, 0}, {50, 0, 0}, {91, 0, 0}});
    const struct
    {
        double first;
        double second;
        unsigned long code;
        const char* patch;
    } rows[] = {
        // The third patch is 0.5 above the bound of 90.5: 1.0 may move.
        {90.0, 50.0, 0, ""},
        {89.0, 51.0, 0, ""},
        {88.9, 50.0, 2, "patch 1 moved"},
        {90.0, 48.9, 2, "patch 2 moved"},
        {NAN, 50.0, 2, "patch 1 moved"},
    };
    for (const auto& row : rows)
    {
        const KvMatrix after =
            Columns(KvSig("Lab "), {{row.first, 0, 0}, {row.second, 0, 0}, {90.5, 0, 0}});
        message.clear();
        EXPECT_EQ(ErrorOf([&] { KvCheckLabRangeKeepsInRange(before, after, 90.5, 0.5); }, &message),
                  row.code)
            << row.first << " " << row.second;
        if (row.code == 0) continue;
        EXPECT_NE(message.find("promise broken: patches within the lightness range (0 .. 90.50) "
                               "move no more than the data lay outside it (0.50) plus 0.50"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(row.patch), std::string::npos) << message;
    }
}

TEST(KvMeasurementTools, MakeInkSubstractiveDarkensPatchesLighterThanLessInk)
{
    KvMatrix device, lab;
    PrinterChart(device, lab);
    // Move the patch (50, 50, 50, 0) to the end and measure it 50 % too light in XYZ.
    int patch = -1;
    for (int i = 0; i < device.Width(); ++i)
        if (device.GetColVector(i).Distance(KvVector(4, 'CMYK', 50, 50, 50, 0)) == 0.0) patch = i;
    ASSERT_GE(patch, 0);
    const int last = device.Width() - 1;
    for (KvMatrix* m : {&device, &lab})
    {
        const KvVector a = m->GetColVector(patch), b = m->GetColVector(last);
        m->SetColVector(patch, b);
        m->SetColVector(last, a);
    }
    KvMatrix xyz = KvColorConversionMatrix(KvSig("XYZ "), lab);
    const KvVector truth = xyz.GetColVector(last);
    xyz.SetColVector(last, truth * 1.5);

    // Mode 0: the lightened patch falls to the X + Y + Z of the darkest patch with less
    // of every ink, keeping its chromaticity; every other patch stays.
    double darkest = 1e300;
    for (int j = 0; j < last; ++j)
    {
        bool less = true;
        for (int c = 0; c < 4; ++c)
            less = less && device(c, j) <= device(c, last);
        if (less) darkest = std::min(darkest, xyz.GetColVector(j).Sum());
    }
    ASSERT_LT(darkest, truth.Sum() * 1.5);
    const KvMatrix out = KvMakeInkSubstractive(device, xyz, 0, nullptr);
    EXPECT_EQ(out.GetType(), KvSig("XYZ "));
    const KvVector fixed = out.GetColVector(last);
    EXPECT_NEAR(fixed.Sum(), darkest, 1e-9 * darkest);
    EXPECT_NEAR(fixed[0] / fixed[1], truth[0] / truth[1], 1e-12);
    for (int j = 0; j < last; ++j)
        EXPECT_LT(out.GetColVector(j).Distance(xyz.GetColVector(j)), 1e-9) << j;

    // Without a model modes 1 and 2 find nothing to change, other modes change nothing;
    // the result keeps the measured type.
    for (int mode : {1, 2, 5})
        EXPECT_LT(KvMakeInkSubstractive(device, xyz, mode, nullptr)
                      .GetColVector(last)
                      .Distance(xyz.GetColVector(last)),
                  1e-9)
            << mode;
    EXPECT_EQ(KvMakeInkSubstractive(device, lab, 5, nullptr).GetType(), KvSig("Lab "));
    EXPECT_EQ(KvMakeInkSubstractive(device, xyz, 5, nullptr).GetType(), KvSig("XYZ "));
}

} // namespace file_KvMeasurementToolsTest
