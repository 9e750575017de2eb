#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KvColor/MeasCo/KvSortColors.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"

namespace file_KvHistogramTest
{

// Bins of a typed matrix span the type's range; an untyped row spans its own values;
// values outside the range, and values that are no number, land in the end bins.
TEST(KvGetHistogram, BinsByTypeRangeOrOwnRange)
{
    KvMatrix cmyk(4, 5, 'CMYK');
    const double values[5] = {0.0, 10.0, 50.0, 100.0, 120.0};
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 4; ++r)
            cmyk(r, c) = r == 1 ? -5.0 : values[c];
    cmyk(2, 4) = std::numeric_limits<double>::quiet_NaN();
    const KvMatrix h = KvGetHistogram(cmyk, 256);
    ASSERT_EQ(h.Height(), 4);
    ASSERT_EQ(h.Width(), 256);
    // 10 % is bin int(25.6) = 25, 50 % bin 128, 100 % and 120 % the last bin.
    EXPECT_EQ(h(0, 0), 1.0);
    EXPECT_EQ(h(0, 25), 1.0);
    EXPECT_EQ(h(0, 128), 1.0);
    EXPECT_EQ(h(0, 255), 2.0);
    EXPECT_EQ(h(1, 0), 5.0); // below the range
    EXPECT_EQ(h(2, 0), 2.0); // 0 and the value that is no number
    EXPECT_EQ(h.Sum(), 20.0);

    // Untyped: the row's own minimum 2 and maximum 6; a constant row goes to bin int(v).
    KvMatrix raw(2, 3);
    raw(0, 0) = 2.0, raw(0, 1) = 4.0, raw(0, 2) = 6.0;
    raw(1, 0) = raw(1, 1) = raw(1, 2) = 3.7;
    const KvMatrix g = KvGetHistogram(raw, 4);
    EXPECT_EQ(g(0, 0), 1.0);
    EXPECT_EQ(g(0, 2), 1.0);
    EXPECT_EQ(g(0, 3), 1.0);
    EXPECT_EQ(g(1, 3), 3.0);

    EXPECT_EQ(ErrorOf([&] { KvGetHistogram(raw, 0); }), 3u);
}

} // namespace file_KvHistogramTest
