#include <gtest/gtest.h>

#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvMath/KvHyperSquarePointInterpolation.h"
#include "KvMath/KvMatrix.h"

namespace file_KvHyperSquarePointInterpolationTest
{

TEST(KvHyperSquareTrafoPointInterpolation, PyramidWeightsOverTheTypesCube)
{
    const KvMatrix corners = KvGetColorGrid(KvSig("RGB "), 2);
    KvMatrix values(1, 8);
    for (int i = 0; i < 8; ++i)
        values(0, i) = 10.0 * i;
    KvHyperSquareTrafoPointInterpolation cube;
    cube.Init(corners, values);

    // A corner takes its own value; the cube's centre lies on the diagonal from corner 0
    // to corner 7, which share it; RGB values are read in their 0..255 range.
    long ref = 0;
    const KvVector atCorner = cube.CalcWeights(KvVector(3, 'RGB ', 255, 0, 255), ref);
    ASSERT_EQ(atCorner.GetDim(), 8);
    EXPECT_DOUBLE_EQ(atCorner[5], 1.0);
    EXPECT_DOUBLE_EQ(atCorner.Sum(), 1.0);
    const KvVector centre = cube.CalcWeights(KvVector(3, 'RGB ', 127.5, 127.5, 127.5), ref);
    EXPECT_DOUBLE_EQ(centre[0], 0.5);
    EXPECT_DOUBLE_EQ(centre[7], 0.5);
    EXPECT_DOUBLE_EQ(cube.Transform(KvVector(3, 'RGB ', 255, 0, 255))[0], 50.0);
    EXPECT_DOUBLE_EQ(cube.Transform(KvVector(3, 'RGB ', 127.5, 127.5, 127.5))[0], 35.0);
}

} // namespace file_KvHyperSquarePointInterpolationTest
