// The 40 predefined reference charts: sizes, colour types, row lengths, the patches that
// pin each construction rule, and the data-text charts against independent copies of
// the published chart values.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "TestSupport.h"
#include "support/TestPaths.h"

namespace file_KvPredefinedColorChartsTest
{

namespace
{

// One row of a reference file in whole percent. Keeping the inks in one vector lets a colour be
// compared or searched for as a unit.
struct Patch
{
    // The patch number from the file, which need not follow the file order; the IT8.7/4 check
    // sorts by it.
    int id;
    // Filled in the order C, M, Y, K, so the index is also the matrix row of that ink.
    std::vector<int> cmyk;
};

// The rows of a reference file in file order: SAMPLE_ID and the four CMYK fields, read
// with a plain parser of its own (integers only).
std::vector<Patch> ReadReference(const char* name)
{
    std::ifstream in(TestData("charts/") + name);
    // This does not end the function: for an unreadable file it goes on and returns no rows, and
    // the size checks in the calling test then stop that test.
    EXPECT_TRUE(in.good()) << name;
    std::string line;
    std::vector<std::string> fields;
    std::vector<Patch> rows;
    bool data = false;
    while (std::getline(in, line))
    {
        // The markers are compared with the whole line, so a trailing blank or carriage return
        // would leave them unrecognised.
        if (line == "BEGIN_DATA_FORMAT")
        {
            // The field names are expected together on the single line after the marker; their
            // order decides how the data columns are read.
            std::getline(in, line);
            std::istringstream s(line);
            for (std::string f; s >> f;)
                fields.push_back(f);
        }
        else if (line == "BEGIN_DATA")
            data = true;
        else if (line == "END_DATA")
            data = false;
        else if (data)
        {
            std::istringstream s(line);
            // Values are assigned to names by position, so columns may stand in another order and
            // extra ones are ignored. A text value containing a blank would shift everything after
            // it.
            std::map<std::string, std::string> row;
            for (const std::string& f : fields)
                s >> row[f];
            Patch p;
            // A missing field leaves an empty string, on which std::stoi throws. A fraction would
            // be cut off without an error, hence the restriction to integers.
            p.id = std::stoi(row["SAMPLE_ID"]);
            for (const char* f : {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"})
                p.cmyk.push_back(std::stoi(row[f]));
            rows.push_back(p);
        }
    }
    return rows;
}

// Compares ref[i] with matrix column first + i. The loop runs over the reference only, so further
// columns of a longer chart are not looked at, and the caller must make sure beforehand that the
// matrix is wide enough.
void ExpectMatchesReference(const KvMatrix& m, int first, const std::vector<Patch>& ref)
{
    for (size_t i = 0; i < ref.size(); ++i)
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_EQ(m(ch, first + static_cast<int>(i)), ref[i].cmyk[ch])
                << "patch " << first + i << " channel " << ch;
}

} // namespace

TEST(KvPredefinedColorCharts, EveryChartHasItsTypeSizeAndRowLength)
{
    struct Case
    {
        int chart;
        const char* name;
        // Four signature characters and the terminating zero; RGB, CMY and Lab carry their
        // trailing blank.
        const char type[5];
        int patches;
        // Patches per row as the chart reports them, 0 where it prescribes none. The nonzero
        // lengths divide the patch count, for example 7776 / 48 = 162 rows.
        int rowLength;
    };
    const Case cases[] = {
        {1, "CMYK-500", "CMYK", 500, 0},
        {2, "CMYK-224", "CMYK", 224, 0},
        {3, "CMYK-Large", "CMYK", 6642, 0},
        {4, "RGB-756", "RGB ", 756, 0},
        {5, "RGB-Large", "RGB ", 4160, 0},
        {6, "CMY-756", "CMY ", 756, 0},
        {7, "CMY-Large", "CMY ", 4160, 0},
        {8, "RGB-Random", "RGB ", 1000, 0},
        {9, "CMYK-Random", "CMYK", 10000, 0},
        {10, "Lab-Random", "Lab ", 1000, 0},
        {11, "CMYK-ECI-Base", "CMYK", 1286, 0},
        {12, "ECI-2002", "CMYK", 1485, 0},
        {13, "IT8.7-3", "CMYK", 928, 0},
        {14, "Gray-21", "GRAY", 21, 0},
        {15, "ECI-Gray", "GRAY", 21, 0},
        {16, "CMYK-InterpolationChart", "CMYK", 1323, 0},
        {17, "CMYK-256", "CMYK", 256, 0},
        {18, "MediaWedge-V2", "CMYK", 46, 0},
        {19, "MediaWedge-V3", "CMYK", 72, 0},
        {20, "RGB-Surface-Grid-2", "RGB ", 8, 0},
        {21, "RGB-Surface-Grid-5", "RGB ", 98, 0},
        {22, "RGB-Surface-Grid-9", "RGB ", 386, 0},
        {23, "RGB-Surface-Grid-17", "RGB ", 1538, 0},
        {24, "Lab-756", "Lab ", 756, 0},
        {25, "Lab-2652", "Lab ", 2652, 0},
        {26, "RGB-Grid-17", "RGB ", 5508, 0},
        {27, "MultiChannel-5", "5CLR", 1275, 25},
        {28, "MultiChannel-6", "6CLR", 975, 25},
        {29, "MultiChannel-7", "7CLR", 1525, 25},
        {30, "MultiChannel-8", "8CLR", 2475, 25},
        {31, "IT8.7-4", "CMYK", 1617, 0},
        {32, "MultiChannel-1", "1CLR", 25, 25},
        {33, "MultiChannel-2", "2CLR", 125, 25},
        {34, "MultiChannel-3", "3CLR", 400, 25},
        {35, "MultiChannel-4", "4CLR", 1000, 25},
        {36, "5CLRTestGrid", "5CLR", 7776, 48},
        {37, "6CLRTestGrid", "6CLR", 9600, 80},
        {38, "7CLRTestGrid", "7CLR", 16200, 60},
        {39, "RGBEdges", "RGB ", 1196, 0},
        {40, "RGBDynamicGrid", "RGB ", 359, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chart);
        // Starts at a value no chart reports, so an expected 0 proves that the call wrote it.
        int rowLength = -1;
        const KvMatrix m = KvGetReference(c.chart, &rowLength);
        EXPECT_STREQ(KvGetReferenceName(c.chart), c.name);
        EXPECT_EQ(m.GetType(), KvSig(c.type));
        // Patches are columns and channels are rows, so the height must be the channel count of
        // the type.
        EXPECT_EQ(m.Height(), KvColorType::GetDim(KvSig(c.type)));
        EXPECT_EQ(m.Width(), c.patches);
        EXPECT_EQ(rowLength, c.rowLength);
        // The limits belong to the colour type, so one loop serves percent, 0 to 255 and Lab
        // charts alike.
        const KvVector min = KvColorType::GetMinValues(m.GetType(), 0);
        const KvVector max = KvColorType::GetMaxValues(m.GetType(), 0);
        for (int col = 0; col < m.Width(); ++col)
            for (int r = 0; r < m.Height(); ++r)
                ASSERT_TRUE(m(r, col) >= min(r) && m(r, col) <= max(r))
                    << "patch " << col << " channel " << r << " = " << m(r, col);
        // No state between calls: a second call gives the same chart, also without
        // a row-length pointer.
        EXPECT_TRUE(KvGetReference(c.chart, nullptr) == m);
    }
}

TEST(KvPredefinedColorCharts, NumbersOutsideTheTableAreRefused)
{
    // Takes both neighbours of the valid range 1 to 40, a negative number and one far outside. The
    // name lookup answers with a placeholder, while the chart lookup throws.
    for (int chart : {0, 41, -1, 1000})
    {
        SCOPED_TRACE(chart);
        EXPECT_STREQ(KvGetReferenceName(chart), "UndefinedChart");
        // A value other than 0 shows that the row length is reset even though the call fails.
        int rowLength = 7;
        std::string message = "none";
        EXPECT_EQ(ErrorOf([&] { KvGetReference(chart, &rowLength); }, &message), 3u);
        EXPECT_EQ(message, "none"); // no message
        EXPECT_EQ(rowLength, 0);
    }
}

TEST(KvPredefinedColorCharts, ComputedChartsPinTheirConstructionRules)
{
    struct Case
    {
        int chart;
        int patch;
        std::vector<double> values;
    };
    // One step of the four-level chart CMYK-256. With K slowest, patch 64 has the base-4 digits 1,
    // 0, 0, 0 and therefore K = 100 / 3 with the other inks at 0.
    const double third = 100 * (1 / 3.0);
    // Patch numbers count from 0. In chart 3, nine levels per ink make patch 9 the first step of
    // M, 729 the first of K and 9^4 = 6561 the start of the ramps. Chart 5 is laid out 64 patches
    // wide in 4 x 4 tiles of 16 x 16: patch 64 * 16 + 17 lies in row 16, column 17, thus in tile 5
    // at row 0, column 1, which gives R = 5 * 17 = 85, G = 0 and B = 17.
    const Case cases[] = {
        // CMYK-500: first group, the K-100 solids, ramps, M = Y pairs and the black ramp.
        {1, 0, {0, 100, 0, 0}},
        {1, 24, {0, 0, 100, 0}},
        {1, 125, {0, 100, 0, 20}}, // group 5: C = V5[0], K = 20
        {1, 251, {0, 70, 0, 40}},
        {1, 262, {0, 100, 70, 60}}, // group 0, a = 12: Y from the second half
        {1, 274, {100, 100, 100, 100}},
        {1, 299, {0, 100, 100, 100}},
        {1, 449, {0, 0, 0, 100}},
        {1, 373, {0, 0, 100, 80}}, // group 4, a = 23
        {1, 450, {90, 0, 0, 0}},
        {1, 463, {0, 0, 3, 0}},
        {1, 464, {100, 85, 85, 0}},
        {1, 474, {20, 12, 12, 40}},
        {1, 475, {0, 90, 0, 0}},
        {1, 482, {10, 40, 40, 0}},
        {1, 488, {0, 0, 0, 3}},
        {1, 494, {10, 6, 6, 20}},
        {1, 499, {20, 12, 12, 60}},
        // CMYK-224.
        {2, 0, {0, 100, 0, 0}},
        {2, 127, {100, 0, 100, 40}},
        {2, 128, {0, 100, 0, 20}},
        {2, 136, {0, 0, 100, 20}},
        {2, 137, {0, 100, 0, 80}},
        {2, 141, {80, 0, 0, 0}},
        {2, 191, {0, 0, 10, 0}},
        {2, 192, {40, 100, 0, 60}},
        {2, 200, {40, 0, 100, 60}},
        {2, 201, {100, 85, 85, 40}},
        {2, 207, {0, 0, 0, 70}},
        {2, 216, {100, 0, 100, 60}},
        {2, 223, {0, 0, 0, 10}},
        // CMYK-Large: K slowest, Y fastest; ramps; corners; white.
        {3, 1, {0, 0, 10, 0}},
        {3, 9, {0, 10, 0, 0}},
        {3, 729, {0, 0, 0, 10}},
        {3, 6560, {100, 100, 100, 100}},
        {3, 6561, {2, 0, 0, 0}},
        {3, 6624, {0, 0, 0, 98}},
        {3, 6626, {0, 0, 100, 0}},
        {3, 6641, {0, 0, 0, 0}},
        // CMYK-ECI-Base and the interpolation chart: cubes per black level.
        {11, 728, {100, 100, 100, 0}},
        {11, 729, {0, 0, 0, 20}},
        {11, 945, {0, 0, 0, 40}},
        {11, 1259, {0, 0, 0, 100}},
        {11, 1285, {100, 100, 100, 100}},
        {16, 1259, {0, 0, 0, 100}},
        {16, 1260, {0, 0, 40, 100}},
        {16, 1322, {100, 100, 100, 100}},
        // Grey charts.
        {14, 20, {100}},
        {14, 7, {35}},
        {15, 3, {7}},
        {15, 19, {98}},
        // CMYK-256: base-4 digits, K slowest.
        {17, 1, {0, 0, third, 0}},
        {17, 64, {0, 0, 0, third}},
        {17, 255, {100, 100, 100, 100}},
        // RGB-Grid-17: clamped top level, grey and single-channel ramps.
        {26, 16, {0, 0, 255}},
        {26, 4912, {255, 255, 255}},
        {26, 4913, {0, 0, 0}},
        {26, 4997, {252, 252, 252}},
        {26, 4999, {3, 0, 0}},
        {26, 5253, {0, 255, 255}}, // red ramp over 255s, k = 0
        {26, 5254, {3, 255, 255}},
        {26, 5507, {255, 255, 252}},
        // The RGB layouts: 3 x 3 tiles of 9 x 9, then the grey ramp.
        {4, 0, {0, 0, 0}},
        {4, 1, {0, 0, 255 * 1 / 8.0}},
        {4, 9, {255 / 8.0, 0, 0}},
        {4, 27, {0, 255 / 8.0, 0}},
        {4, 27 * 9, {255 * 3 / 8.0, 0, 0}},
        {4, 728, {255, 255, 255}},
        {4, 742, {255 * 13 / 26.0, 255 * 13 / 26.0, 255 * 13 / 26.0}},
        {5, 4095, {255, 255, 255}},
        {5, 4159, {255, 255, 255}},
        {5, 64 * 16 + 17, {85, 0, 17}},
        // CMY converted from RGB: 100 - v * 100 / 255.
        {6, 1, {100, 100, 100 - (255 / 8.0) * 100 / 255}},
        {6, 728, {0, 0, 0}},
        // Lab layouts.
        {24, 0, {0, -128, 127}},
        {24, 8, {0, -128, -128}},
        {24, 27 * 4 + 4, {0, 0, 0}},
        {24, 9, {12.5, -128, 127}},
        {24, 3 * 81 + 80, {62.5, -64, -128}},
        {24, 27 * 8, {0, 127, 127}}, // a* = 128 is clamped to 127
        {24, 729, {0, 0, 0}},
        {24, 730, {100 / 26.0, 0, 0}},
        {24, 755, {100, 0, 0}},
        {25, 2651, {100, 0, 0}},
        {25, 1, {0, -128, 128 - 16}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chart " << c.chart << " patch " << c.patch);
        const KvMatrix m = KvGetReference(c.chart, nullptr);
        // The tolerance is needed because many levels are quotients such as 100 / 26, whose last
        // digits depend on the order of the arithmetic.
        for (size_t r = 0; r < c.values.size(); ++r)
            EXPECT_NEAR(m(static_cast<int>(r), c.patch), c.values[r], 1e-9) << "channel " << r;
    }
}

TEST(KvPredefinedColorCharts, DataTextChartsAgreeWithThePublishedValues)
{
    const std::vector<Patch> eci = ReadReference("eci2002_visual_cmyk.txt");
    const std::vector<Patch> it873 = ReadReference("it8_7_3_cmyk.txt");
    // Besides guarding against a truncated file, the fixed sizes keep the comparisons below from
    // passing on an empty reference.
    ASSERT_EQ(eci.size(), 1485u);
    ASSERT_EQ(it873.size(), 928u);

    const KvMatrix eciChart = KvGetReference(12, nullptr);
    // The width must be settled before the helper reads columns by the index of the reference
    // rows.
    ASSERT_EQ(eciChart.Width(), 1485);
    ExpectMatchesReference(eciChart, 0, eci);
    const KvMatrix it8Chart = KvGetReference(13, nullptr);
    ASSERT_EQ(it8Chart.Width(), 928);
    ExpectMatchesReference(it8Chart, 0, it873);

    // IT8.7/4 begins with the ECI 2002 patches in patch-number order.
    std::vector<Patch> byId = eci;
    // Sorting works on a copy because the ECI 2002 chart itself follows the file order, while
    // IT8.7/4 follows the patch numbers.
    std::sort(byId.begin(), byId.end(), [](const Patch& a, const Patch& b) { return a.id < b.id; });
    ASSERT_EQ(byId.front().id, 1);
    ASSERT_EQ(byId.back().id, 1485);
    const KvMatrix it874 = KvGetReference(31, nullptr);
    ASSERT_EQ(it874.Width(), 1617);
    // Covers columns 0 to 1484. The remaining 1617 - 1485 = 132 patches are the supplement,
    // sampled in the next test.
    ExpectMatchesReference(it874, 0, byId);

    // The Media Wedges and IT8.7/3 hold only ECI 2002 colours.
    std::vector<std::vector<int>> eciColours;
    for (const Patch& p : eci)
        eciColours.push_back(p.cmyk);
    for (int chart : {13, 18, 19})
    {
        const KvMatrix m = KvGetReference(chart, nullptr);
        for (int col = 0; col < m.Width(); ++col)
        {
            // Rebuilt as four integers in the order C, M, Y, K, so that the patch can be searched
            // for as a whole among the reference colours.
            std::vector<int> c;
            for (int r = 0; r < 4; ++r)
                c.push_back(static_cast<int>(m(r, col)));
            EXPECT_NE(std::find(eciColours.begin(), eciColours.end(), c), eciColours.end())
                << "chart " << chart << " patch " << col;
        }
    }
}

TEST(KvPredefinedColorCharts, DataTextChartsKeepTheirFirstAndLastPatches)
{
    struct Case
    {
        int chart;
        int patch;
        std::vector<double> cmyk;
    };
    // The supplement of chart 31 adds up to 132 patches: a cube of 5^3 = 125 from 1485 to 1609,
    // one single patch and six solids. Within the cube Y runs fastest: 1509 is 24 patches in,
    // base-5 digits 0, 4, 4, so C is 0 and M and Y are at their top level of 70.
    const Case cases[] = {
        {12, 0, {0, 100, 20, 0}},
        {12, 2, {0, 70, 20, 0}},
        {12, 1484, {100, 0, 100, 100}},
        {12, 1483, {100, 40, 100, 100}},
        {13, 0, {100, 0, 0, 0}},
        {13, 927, {100, 100, 100, 80}},
        {18, 0, {100, 0, 0, 0}},
        {18, 44, {80, 65, 65, 0}},
        {18, 45, {100, 85, 85, 0}},
        {19, 2, {40, 0, 0, 0}},
        {19, 70, {0, 70, 0, 60}},
        {19, 71, {70, 0, 0, 80}},
        // IT8.7/4 supplement: the K-10 cube, (50, 40, 40, 0), the six K-10 solids.
        {31, 1485, {0, 0, 0, 10}},
        {31, 1486, {0, 0, 10, 10}},
        {31, 1509, {0, 70, 70, 10}},
        {31, 1609, {70, 70, 70, 10}},
        {31, 1610, {50, 40, 40, 0}},
        {31, 1611, {100, 0, 0, 10}},
        {31, 1614, {0, 100, 100, 10}},
        {31, 1616, {100, 100, 0, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chart " << c.chart << " patch " << c.patch);
        const KvMatrix m = KvGetReference(c.chart, nullptr);
        // An exact comparison is possible here because the listed values are whole percentages.
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(m(r, c.patch), c.cmyk[r]) << "channel " << r;
    }
}

TEST(KvPredefinedColorCharts, ChartTextsReadTheSameInAGermanLocale)
{
    const KvMatrix plain = KvGetReference(31, nullptr);
    // The text is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, which locale-dependent number parsing would expect in place
    // of the point. The test fails on a machine where this locale is not installed.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const KvMatrix german = KvGetReference(31, nullptr);
    // This chart has fractional levels: parsing that stops at the point would turn the 12.5 of
    // patch 9 into 12.
    const KvMatrix lab = KvGetReference(24, nullptr);
    // The locale holds for the whole process, so it is put back before the checks and before other
    // tests run.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(german == plain);
    EXPECT_EQ(lab(0, 9), 12.5);
}

TEST(KvPredefinedColorCharts, GridChartsUseTheirLevelSetsAndRamps)
{
    // A run of patches along one channel: chart, first patch, channel, the values.
    struct Case
    {
        int chart;
        int first;
        // The matrix row whose values run through the list; 2 is Y and 3 is K in these CMYK
        // charts.
        int channel;
        std::vector<double> values;
    };
    // The start patches follow from the cube sizes. In chart 11 the cubes have 9, 6, 5, 5, 4 and 3
    // levels: 729, + 216 = 945, + 125 = 1070, + 125 = 1195, + 64 = 1259, and + 27 gives the full
    // 1286 patches. In chart 3 four ramps of 16 follow patch 6560, so K starts at 6561 + 48 and
    // the corners at 6625.
    const Case cases[] = {
        {3, 0, 2, {0, 10, 20, 30, 40, 55, 70, 85, 100}},
        {3, 6561, 0, {2, 4, 6, 8, 15, 25, 35, 45, 55, 65, 75, 85, 92, 94, 96, 98}},
        {3, 6561 + 48, 3, {2, 4, 6, 8, 15, 25, 35, 45, 55, 65, 75, 85, 92, 94, 96, 98}},
        {3, 6625, 2, {0, 100}},
        {11, 0, 2, {0, 10, 20, 30, 40, 55, 70, 85, 100}},
        {11, 729, 2, {0, 10, 20, 40, 70, 100}},
        {11, 945, 2, {0, 20, 40, 70, 100}},
        {11, 1070, 2, {0, 20, 40, 70, 100}},
        {11, 1195, 2, {0, 40, 70, 100}},
        {11, 1259, 2, {0, 40, 100}},
        {16, 1259, 2, {0, 40, 70, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chart " << c.chart << " from " << c.first);
        const KvMatrix m = KvGetReference(c.chart, nullptr);
        for (size_t i = 0; i < c.values.size(); ++i)
        {
            const int col = c.first + static_cast<int>(i);
            // The other inks are 0; charts 11 and 16 keep their cube's black.
            for (int r = 0; r < m.Height(); ++r)
            {
                // Row 3 is left out for charts 11 and 16 because black is constant but not 0 in
                // the later cubes, for example 100 from patch 1259 on. In chart 3 it is checked
                // unless it is the running channel.
                if (r != c.channel && !(c.chart != 3 && r == 3))
                {
                    EXPECT_EQ(m(r, col), 0) << "patch " << col << " channel " << r;
                }
            }
            EXPECT_EQ(m(c.channel, col), c.values[i]) << "patch " << col;
        }
    }
}

} // namespace file_KvPredefinedColorChartsTest
