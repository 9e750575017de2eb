#include "KvColor/Gamut/KvCalcDeviceLinkExceptions.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_KvCalcDeviceLinkExceptionsTest
{

namespace
{
using E = KvColorException;
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

std::string Str(const KvString& s) { return std::string(s.c_str()); }
} // namespace

TEST(KvCalcDeviceLinkExceptions, AdjustExceptions)
{
    struct Case
    {
        long requested, found, mask, want;
    };
    const Case cases[] = {
        {E::kAutoOn | E::kPureBlack, E::kDuplex, 0, E::kAutoOn | E::kPureBlack | E::kDuplex},
        {E::kAutoOff | E::kPurePrimaries, 0, E::kPureM,
         E::kAutoOff | E::kPurePrimaries | E::kPureC | E::kPureY},
        // Without "AutoOn" the found flags stay out; without "AutoOff" the mask is ignored.
        {E::kPureBlack, E::kDuplex, E::kPureBlack, E::kPureBlack},
        {E::kAutoOff | E::kPureSecondaries, 0, E::kPureSecondaries | E::kPureCY,
         E::kAutoOff | E::kPureMY | E::kPureCM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvCalcDeviceLinkExceptions::AdjustExceptions(c.requested, c.found, c.mask), c.want)
            << std::hex << c.requested;
}

TEST(KvCalcDeviceLinkExceptions, TestColorsAndComparison)
{
    KvCalcDeviceLinkExceptions calc;
    const KvVector w(4, kCMYK, 0, 0, 0, 0), s(4, kCMYK, 100, 0, 0, 0), x(4, kCMYK, 0, 0, 0, 60);
    const KvMatrix three = calc.GetTestColors(w, s, 3, x, 0, x, 0);
    ASSERT_EQ(three.Width(), 3);
    EXPECT_EQ(three.GetType(), kCMYK);
    EXPECT_DOUBLE_EQ(three(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(three(0, 1), 50.0);
    EXPECT_DOUBLE_EQ(three(0, 2), 100.0);
    // Column (i * countB + j) * countC + k.
    const KvMatrix grid = calc.GetTestColors(w, s, 2, x, 3, s, 1);
    ASSERT_EQ(grid.Width(), 6);
    EXPECT_DOUBLE_EQ(grid(3, 4), 30.0); // i = 1, j = 1
    EXPECT_DOUBLE_EQ(grid(0, 4), 100.0);

    // Device difference 4 of 100, DeltaE 3 along b: ratios 0.2, 0.3 -> maximum 30 %.
    KvMatrix deviceA(4, 1, kCMYK), deviceB(4, 1, kCMYK), pcsA(3, 1, kLab), pcsB(3, 1, kLab);
    deviceB(1, 0) = 4.0;
    pcsA.SetColVector(0, KvVector(3, kLab, 50, 0, 0));
    pcsB.SetColVector(0, KvVector(3, kLab, 50, 0, 3));
    const double tol[6] = {20, 10, -1, -1, -1, 100};
    const KvVector r = calc.CompareConversions(deviceA, pcsA, deviceB, pcsB, KvVector(6, 0, tol));
    EXPECT_DOUBLE_EQ(r[0], 4.0);
    EXPECT_DOUBLE_EQ(r[1], 3.0);
    EXPECT_GT(r[2], 0.5);
    EXPECT_NEAR(r[3], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(r[5], 30.0);
    EXPECT_EQ(Str(calc.ConversionLogString(KvVector(6, 0, tol), r)),
              "Delta-DCS (%) = 4.0 (20.0)\nDelta-E = 3.0 (10.0)\nMaximum (%) = 30.0 (100.0)\n"
              "=> ok\n");
    // A last tolerance of 0: no maximum, and the comparison counts as passed.
    const double off[6] = {20, 10, 4, 2.5, 2.5, 0};
    const KvVector r0 = calc.CompareConversions(deviceA, pcsA, deviceB, pcsB, KvVector(6, 0, off));
    EXPECT_DOUBLE_EQ(r0[5], 0.0);
    const std::string log = Str(calc.ConversionLogString(KvVector(6, 0, off), r0));
    EXPECT_EQ(log.substr(log.size() - 6), "=> ok\n");
    EXPECT_EQ(Str(calc.ConversionLogString(KvVector(6, 0, off), KvVector())),
              "=> not ok (skipped)\n");
}

// Two columns, the larger difference in a different column for each measure; lcms2 as
// the referee of the two colour differences.
TEST(KvCalcDeviceLinkExceptions, ComparisonTakesTheLargestColumn)
{
    KvCalcDeviceLinkExceptions calc;
    const double a0[3] = {50, 10, 10}, b0[3] = {55, 0, 3};  // larger DeltaE-76
    const double a1[3] = {60, 40, 20}, b1[3] = {62, 38, 26}; // other DeltaE-2000 split
    KvMatrix pcsA(3, 2, kLab), pcsB(3, 2, kLab);
    pcsA.SetColVector(0, KvVector(3, kLab, a0));
    pcsB.SetColVector(0, KvVector(3, kLab, b0));
    pcsA.SetColVector(1, KvVector(3, kLab, a1));
    pcsB.SetColVector(1, KvVector(3, kLab, b1));
    // RGB device values: differences in percent of 255; the larger one in column 1.
    KvMatrix deviceA(3, 2, KvSig("RGB ")), deviceB(3, 2, KvSig("RGB "));
    deviceB(0, 0) = 10.2;
    deviceB(2, 1) = 25.5;
    const double tol[6] = {20, 10, 0, 2.5, -1, 50};
    const KvVector r = calc.CompareConversions(deviceA, pcsA, deviceB, pcsB, KvVector(6, 0, tol));

    auto lab = [](const double* v) { return cmsCIELab{v[0], v[1], v[2]}; };
    const cmsCIELab la0 = lab(a0), lb0 = lab(b0), la1 = lab(a1), lb1 = lab(b1);
    EXPECT_NEAR(r[0], 10.0, 1e-9);
    EXPECT_NEAR(r[1], std::max(cmsDeltaE(&la0, &lb0), cmsDeltaE(&la1, &lb1)), 1e-6);
    EXPECT_NEAR(r[2], std::max(cmsCIE2000DeltaE(&la0, &lb0, 1, 1, 1),
                               cmsCIE2000DeltaE(&la1, &lb1, 1, 1, 1)),
                1e-3);
    // The lightness and hue components, each the larger of the two columns.
    const KvColorDifference de00(8);
    const KvVector d0 = de00.Difference(KvVector(3, kLab, a0), KvVector(3, kLab, b0));
    const KvVector d1 = de00.Difference(KvVector(3, kLab, a1), KvVector(3, kLab, b1));
    EXPECT_DOUBLE_EQ(r[3], std::max(std::fabs(d0[0]), std::fabs(d1[0])));
    EXPECT_DOUBLE_EQ(r[4], std::max(std::fabs(d0[2]), std::fabs(d1[2])));
    EXPECT_GT(std::fabs(d0[0]), std::fabs(d1[0]));
    // Tolerances 0 and -1 take no part in the maximum.
    const double ratio = std::max({r[0] / 20.0, r[1] / 10.0, r[3] / 2.5});
    EXPECT_NEAR(r[5], 50.0 * ratio, 1e-9);
}

TEST(KvCalcDeviceLinkExceptions, CMYKToRGBSkipsTheBlackFlags)
{
    KvCalcDeviceLinkExceptions calc;
    EXPECT_EQ(ErrorOf([&] { calc.SetupByProfile(nullptr, nullptr, 1, 1, 0); }), 3u);
    KvSmartPtr<KvICCProfile> cmyk = manipfixtures::NewPrinter('CMYK', 3);
    KvSmartPtr<KvICCProfile> rgb = manipfixtures::NewPrinter('RGB ', 3);
    calc.SetupByProfile(cmyk.Get(), rgb.Get(), 1, kProfileLinkKeepSeparation, 0);
    // A destination of three channels: the reference link maps through the PCS.
    EXPECT_EQ(calc.GetReferenceLink().GetLinkMode(), kProfileLinkPCS);
    long accepted = -1, rejected = -1;
    const std::string log = Str(calc.CalcExceptions(accepted, rejected));
    // None of the five black flags is tested or accepted; "PureBlack" and "LinearizeGray"
    // come back rejected (the word update drops the three that need black on both
    // sides from the found flags of an RGB destination).
    for (long flag : {E::kPureBlack, E::kLinearizeGray, E::kBlackOverprint, E::kDuplex, E::kTriplex})
    {
        EXPECT_EQ(accepted & flag, 0) << E::GetName(flag);
        EXPECT_NE(log.find(std::string(E::GetName(flag)) + ":\n=> not ok (skipped)\n"),
                  std::string::npos)
            << E::GetName(flag) << "\n"
            << log;
    }
    EXPECT_NE(rejected & E::kPureBlack, 0);
    EXPECT_NE(rejected & E::kLinearizeGray, 0);
    EXPECT_NE(log.find("PureC:\n"), std::string::npos);
    EXPECT_EQ(accepted & rejected, 0);
    // The test link carries the last group.
    EXPECT_EQ(calc.GetTestLink().GetOptimizeExceptionFlags(),
              E::kPureMY | E::kPureCY | E::kPureCM | E::kFilterExceptions);
}

} // namespace file_KvCalcDeviceLinkExceptionsTest
