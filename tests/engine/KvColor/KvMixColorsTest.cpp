#include "KvColor/KvMixColors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace
{
const unsigned long kRefl = KvSig("refl");

KvVector Spectrum(double (*f)(int))
{
    KvVector v(36, kRefl);
    for (int i = 0; i < 36; ++i)
        v[i] = f(i);
    return v;
}
} // namespace

TEST(KvMixInkTrafo, YuleNielsen)
{
    const KvVector paper = Spectrum([](int i) { return 0.9 - 0.002 * i; });
    const KvVector solid = Spectrum([](int i) { return i < 18 ? 0.05 : 0.6; });

    EXPECT_EQ(KvMixInkTrafo::YuleNielsen(solid, paper, 0.0, 2.0), paper);
    EXPECT_EQ(KvMixInkTrafo::YuleNielsen(solid, paper, 1.0, 2.0), solid);

    const KvVector half = KvMixInkTrafo::YuleNielsen(solid, paper, 0.5, 2.0);
    ASSERT_EQ(half.GetDim(), 36);
    EXPECT_EQ(half.GetType(), kRefl);
    for (int i = 0; i < 36; ++i)
    {
        const double m = 0.5 * std::sqrt(paper[i]) + 0.5 * std::sqrt(solid[i]);
        EXPECT_NEAR(half[i], m * m, 1e-12) << i;
    }
    // n = 1 is the linear mix.
    const KvVector linear = KvMixInkTrafo::YuleNielsen(solid, paper, 0.25, 1.0);
    EXPECT_NEAR(linear[0], 0.75 * paper[0] + 0.25 * solid[0], 1e-12);

    // Beyond the solid the mix may turn negative: it is limited to 0, not mirrored.
    const KvVector beyond = KvMixInkTrafo::YuleNielsen(solid, paper, 1.5, 2.0);
    EXPECT_EQ(beyond[0], 0.0);
    const double m = -0.5 * std::sqrt(paper[35]) + 1.5 * std::sqrt(solid[35]);
    EXPECT_NEAR(beyond[35], m * m, 1e-12);
}

TEST(KvMixInkTrafo, YuleNielsenNeedsAPositiveN)
{
    // n = 0 gave an infinite root, a negative n NaN mixtures: both are error 3, even at
    // the amounts that take no root.
    const KvVector paper = Spectrum([](int) { return 0.9; });
    const KvVector solid = Spectrum([](int) { return 0.1; });
    for (double n : {0.0, -2.0, std::nan(""), HUGE_VAL})
        for (double amount : {0.0, 0.5, 1.0})
            EXPECT_EQ(ErrorOf([&] { KvMixInkTrafo::YuleNielsen(solid, paper, amount, n); }), 3ul)
                << n << " " << amount;
    // A small positive n is a valid mix: (0.5 * 0.9^100 + 0.5 * 0.1^100)^0.01.
    EXPECT_NEAR(KvMixInkTrafo::YuleNielsen(solid, paper, 0.5, 0.01)[0],
                std::pow(0.5 * std::pow(0.9, 100) + 0.5 * std::pow(0.1, 100), 0.01), 1e-12);
}

TEST(KvMixInkTrafo, YuleNielsenConvertsToSpectra)
{
    // A Lab paper and solid become reflectance spectra first.
    const KvVector paperLab(3, KvSig("Lab "), 95.0, 0.0, 2.0);
    const KvVector solidLab(3, KvSig("Lab "), 50.0, 60.0, -10.0);
    const KvVector paper = KvColorConversion(kRefl, paperLab);
    const KvVector r0 = KvMixInkTrafo::YuleNielsen(solidLab, paperLab, 0.0, 2.0);
    EXPECT_EQ(r0.GetType(), kRefl);
    EXPECT_EQ(r0, paper);
    const KvVector mid = KvMixInkTrafo::YuleNielsen(solidLab, paperLab, 0.5, 2.0);
    EXPECT_EQ(mid.GetDim(), 36);
    EXPECT_EQ(mid.GetType(), kRefl);
}
