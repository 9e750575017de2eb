#include <gtest/gtest.h>

#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvFilterColors.h"
#include "KvMath/KvMatrix.h"

namespace file_KvFilterColorsTest
{

namespace
{
// A one-row matrix of the values (row 0 of each column), typed.
KvMatrix Row(unsigned long type, const std::vector<double>& values)
{
    KvMatrix m(1, static_cast<int>(values.size()), type);
    for (size_t i = 0; i < values.size(); ++i)
        m(0, static_cast<int>(i)) = values[i];
    return m;
}

std::vector<double> Values(const KvMatrix& m, int row = 0)
{
    std::vector<double> v;
    for (int c = 0; c < m.Width(); ++c)
        v.push_back(m(row, c));
    return v;
}

// CMYK patches whose channel 0 is 9.99, 10, 50, 90, 90.01 (magenta 0), measured L* 1..5.
void Chart(KvMatrix& device, KvMatrix& measured)
{
    const double cyan[5] = {9.99, 10, 50, 90, 90.01};
    device = KvMatrix(4, 5, 'CMYK');
    measured = KvMatrix(3, 5, 'Lab ');
    device.Fill(0.0);
    measured.Fill(0.0);
    for (int i = 0; i < 5; ++i)
    {
        device(0, i) = cyan[i];
        measured(0, i) = i + 1;
    }
}
} // namespace

TEST(KvFilterColors, FilterChannelKeepsTheBoundsAndTakesMeasurementsAlong)
{
    KvMatrix device, measured;
    Chart(device, measured);
    KvFilterColors(device, measured).FilterChannel(0, 10, 90);
    EXPECT_EQ(Values(device), (std::vector<double>{10, 50, 90}));
    EXPECT_EQ(Values(measured), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(device.GetType(), KvSig("CMYK"));
    EXPECT_EQ(measured.GetType(), KvSig("Lab "));

    // Channels outside the device matrix change nothing.
    for (int channel : {-1, 4})
    {
        Chart(device, measured);
        KvFilterColors(device, measured).FilterChannel(channel, 10, 90);
        EXPECT_EQ(device.Width(), 5);
        EXPECT_EQ(measured.Width(), 5);
    }

    // Fewer measurements than patches: only the columns that exist go with them.
    KvMatrix narrow = Row('Lab ', {1, 2, 3});
    Chart(device, measured);
    KvFilterColors(device, narrow).FilterChannel(0, 20, 100);
    EXPECT_EQ(Values(device), (std::vector<double>{50, 90, 90.01}));
    EXPECT_EQ(Values(narrow), (std::vector<double>{3}));

    // One matrix as both: each column removed once.
    KvMatrix both = Row('GRAY', {5, 20, 40, 95});
    KvFilterColors(both, both).FilterChannel(0, 10, 90);
    EXPECT_EQ(Values(both), (std::vector<double>{20, 40}));
}

TEST(KvFilterColors, FilterPropertiesByRequiredAndExcludedBits)
{
    // Paper, cyan solid, cyan-magenta edge, inner colour, black solid.
    KvMatrix device(4, 5, 'CMYK');
    const double patches[5][4] = {
        {0, 0, 0, 0}, {100, 0, 0, 0}, {100, 40, 0, 0}, {30, 40, 50, 10}, {0, 0, 0, 100}};
    for (int i = 0; i < 5; ++i)
        for (int r = 0; r < 4; ++r)
            device(r, i) = patches[i][r];
    KvMatrix measured = Row('Lab ', {1, 2, 3, 4, 5});

    struct Case
    {
        long required, excluded;
        std::vector<double> kept;
    } cases[] = {
        {0, 0, {1, 2, 3, 4, 5}},
        // Cube edges without paper and single inks.
        {512, 257, {3}},
        {512, 0, {1, 2, 3, 5}},
        {0, 128, {2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        KvMatrix d(device), m(measured);
        KvFilterColors(d, m).FilterProperties(c.required, c.excluded, 1e-8);
        EXPECT_EQ(Values(m), c.kept) << c.required << " " << c.excluded;
        EXPECT_EQ(d.Width(), m.Width());
    }
}

} // namespace file_KvFilterColorsTest
