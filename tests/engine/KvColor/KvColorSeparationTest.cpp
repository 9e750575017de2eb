#include "KvColor/KvColorSeparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace
{
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

KvVector CMY(double c, double m, double y) { return KvVector(3, kCMY, c, m, y); }
KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, kCMYK, c, m, y, k); }

void ExpectNear(const KvVector& actual, const KvVector& expected, double tol)
{
    EXPECT_EQ(actual.GetType(), expected.GetType());
    ASSERT_EQ(actual.GetDim(), expected.GetDim());
    for (int i = 0; i < actual.GetDim(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "channel " << i;
}

// Restores the global black factor however a test ends.
struct FactorGuard
{
    double saved = gSeparationDefaultFactor;
    ~FactorGuard() { gSeparationDefaultFactor = saved; }
};
} // namespace

TEST(KvColorSeparationBase, MinimumModelAtTheDefaultFactor)
{
    const KvColorSeparationBase sep(0, kCMYK);
    EXPECT_DOUBLE_EQ(sep.GetFactor(), 0.9);

    struct Case
    {
        KvVector cmy, cmyk;
    };
    const Case cases[] = {
        {CMY(50, 50, 50), CMYK(0, 0, 0, 50.0 / 0.9)},
        {CMY(100, 50, 20), CMYK(100, 37.5, 0, 20.0 / 0.9)},
        {CMY(0, 30, 60), CMYK(0, 30, 60, 0)},
        {CMY(100, 100, 100), CMYK(100, 100, 100, 100)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cmy.GetString().c_str());
        const KvVector cmyk = sep.CMY2CMYK(c.cmy);
        ExpectNear(cmyk, c.cmyk, 1e-12);
        // Black removal gives the colour back exactly, not only to within rounding.
        const KvVector back = sep.CMYK2CMY(cmyk);
        EXPECT_EQ(back.GetType(), kCMY);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back[i], c.cmy[i]) << "channel " << i;
    }
    EXPECT_NEAR(sep.CMY2CMYK(CMY(50, 50, 50))[3], 55.556, 5e-4);

    // Black counts f times as strong as grey.
    ExpectNear(sep.CMYK2CMY(CMYK(0, 0, 0, 100)), CMY(90, 90, 90), 1e-12);
    ExpectNear(sep.CMYK2CMY(CMYK(50, 50, 50, 0)), CMY(45, 45, 45), 1e-12);

    double totalInk = 0.0;
    ExpectNear(sep.GetBlackPoint(totalInk), CMYK(100, 100, 100, 100), 1e-12);
    EXPECT_NEAR(totalInk, 400.0, 1e-12);

    // A colour without black channel: an index error from the vector.
    try
    {
        sep.CMYK2CMY(CMY(1, 2, 3));
        ADD_FAILURE() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 7ul);
    }
}

TEST(KvColorSeparationBase, CalcConversionsInvertEachOther)
{
    const KvColorSeparationBase sep(0, kCMYK);
    for (double c = 0; c <= 100; c += 25)
        for (double m = 0; m <= 100; m += 25)
            for (double y = 0; y <= 100; y += 50)
                for (double k = 0; k <= 100; k += 20)
                {
                    const KvVector x = CMYK(c, m, y, k);
                    const KvVector back = sep.CalcCMY2CMYK(sep.CalcCMYK2CMY(x), k);
                    SCOPED_TRACE(x.GetString().c_str());
                    ExpectNear(back, x, 1e-9);
                }
    // The black is limited before use, the result after.
    ExpectNear(sep.CalcCMY2CMYK(CMY(50, 50, 50), 150), sep.CalcCMY2CMYK(CMY(50, 50, 50), 100),
               0.0);
    const KvVector low = sep.CalcCMY2CMYK(CMY(0, 80, 80), 60);
    EXPECT_EQ(low[0], 0.0);
    EXPECT_LE(std::max({low[0], low[1], low[2], low[3]}), 100.0);
}

TEST(KvColorSeparationBase, BlackRange)
{
    const KvColorSeparationBase sep(0, kCMYK);
    EXPECT_NEAR(sep.MaxK(CMY(45, 60, 90)), 50.0, 1e-12);
    EXPECT_EQ(sep.MaxK(CMY(95, 100, 100)), 100.0);
    EXPECT_EQ(sep.CalcBlack(CMY(45, 60, 90)), sep.MaxK(CMY(45, 60, 90)));
    EXPECT_EQ(sep.MinK(CMY(0, 100, 100)), 0.0);
    EXPECT_EQ(sep.MinK(CMY(50, 60, 80)), 0.0); // hi below f: no black needed
    EXPECT_EQ(sep.MinK(CMY(95, 60, 30)), 0.0); // the inks stay below 100 without black

    // MinK is the least black that keeps every ink at or below 100.
    for (const KvVector& cmy : {CMY(100, 50, 50), CMY(98, 60, 60), CMY(95, 90, 70)})
    {
        SCOPED_TRACE(cmy.GetString().c_str());
        const double minK = sep.MinK(cmy);
        ASSERT_GT(minK, 0.0);
        ASSERT_LE(minK, sep.MaxK(cmy));
        auto largest = [&](double k) {
            const KvVector cmyk = sep.CalcCMY2CMYK(cmy, k);
            return std::max({cmyk[0], cmyk[1], cmyk[2]});
        };
        EXPECT_NEAR(largest(minK), 100.0, 1e-6);
        // With less black the ink would have to exceed 100, so the result no longer
        // prints like the colour.
        const KvVector lessBlack = sep.CalcCMY2CMYK(cmy, minK - 1.0);
        const KvVector printed = sep.CalcCMYK2CMY(lessBlack);
        double err = 0.0;
        for (int i = 0; i < 3; ++i)
            err = std::max(err, std::fabs(printed[i] - cmy[i]));
        EXPECT_GT(err, 1e-3);
        const KvVector atMin = sep.CalcCMYK2CMY(sep.CalcCMY2CMYK(cmy, minK));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(atMin[i], cmy[i], 1e-6);
    }
}

TEST(KvColorSeparationBase, FactorComesFromTheGlobalAtConstruction)
{
    FactorGuard guard;
    const KvColorSeparationBase before(0, kCMYK);
    // The shared conversion exists before the change too.
    ExpectNear(KvColorConversion(kCMYK, CMY(45, 45, 45)), CMYK(0, 0, 0, 50), 1e-12);
    gSeparationDefaultFactor = 0.8;
    const KvColorSeparationBase after(0, kCMYK);
    EXPECT_DOUBLE_EQ(before.GetFactor(), 0.9);
    EXPECT_DOUBLE_EQ(after.GetFactor(), 0.8);
    ExpectNear(after.CMY2CMYK(CMY(40, 40, 40)), CMYK(0, 0, 0, 50), 1e-12);
    ExpectNear(before.CMY2CMYK(CMY(45, 45, 45)), CMYK(0, 0, 0, 50), 1e-12);
    // The plain conversion steps between CMY and CMYK at the current global factor.
    const KvColorTrafo plain(0, 0);
    ExpectNear(plain.CMY2CMYK(CMY(40, 40, 40)), CMYK(0, 0, 0, 50), 1e-12);
    ExpectNear(plain.CMYK2CMY(CMYK(0, 0, 0, 50)), CMY(40, 40, 40), 1e-12);
    // So does the shared conversion, although it was built at the old factor: its
    // steps act like a separation built for the call.
    ExpectNear(KvColorConversion(kCMYK, CMY(40, 40, 40)), CMYK(0, 0, 0, 50), 1e-12);
    ExpectNear(KvColorConversion(kCMY, CMYK(0, 0, 0, 50)), CMY(40, 40, 40), 1e-12);
}

// At f = 0 and from f = 1 on the model divides by 0 and gave NaN inks, also in the shared
// default conversion. Such a factor is error 3 wherever the model receives it; just inside
// the range every colour, full black included, separates to finite inks and back.
TEST(KvColorSeparationBase, FactorOutsideTheModelIsAnError)
{
    FactorGuard guard;
    const KvColorTrafo plain(0, 0);
    for (double f : {0.0, -0.5, 1.0, 1.5, std::nan(""), HUGE_VAL})
    {
        SCOPED_TRACE(f);
        gSeparationDefaultFactor = f;
        EXPECT_EQ(ErrorOf([] { KvColorSeparationBase sep(0, kCMYK); }), 3ul);
        EXPECT_EQ(ErrorOf([&] { plain.CMY2CMYK(CMY(100, 100, 100)); }), 3ul);
        EXPECT_EQ(ErrorOf([&] { plain.CMYK2CMY(CMYK(0, 0, 0, 100)); }), 3ul);
        EXPECT_EQ(ErrorOf([&] { KvColorConversion(kCMYK, CMY(50, 50, 50)); }), 3ul);
        EXPECT_EQ(ErrorOf([&] { KvColorSeparationBase::MinimumMaxK(CMY(1, 2, 3), f); }), 3ul);
    }
    for (double f : {0.001, 0.5, 0.999})
    {
        SCOPED_TRACE(f);
        gSeparationDefaultFactor = f;
        const KvColorSeparationBase sep(0, kCMYK);
        for (const KvVector& cmy : {CMY(100, 100, 100), CMY(0, 0, 0), CMY(100, 40, 0),
                                    CMY(60, 60, 60), CMY(99.9, 100, 100)})
        {
            const KvVector cmyk = sep.CMY2CMYK(cmy);
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(std::isfinite(cmyk[i])) << cmy.GetString().c_str();
            ExpectNear(sep.CMYK2CMY(cmyk), cmy, 1e-6);
            const double k = sep.MinK(cmy);
            ASSERT_TRUE(std::isfinite(k));
        }
    }
}

TEST(KvColorSeparationBase, StepsOfTheColourConversion)
{
    // As a transform it converts any input to CMYK with its own black generation.
    KvColorSeparationBase sep(0, kCMYK);
    const KvVector lab(3, kLab, 40.0, 10.0, -20.0);
    ExpectNear(sep.Transform(lab), KvColorConversion(kCMYK, lab), 1e-12);
    EXPECT_STREQ(sep.GetTypeName(), "KvCIETrafo");

    // CMY to more inks is separated first, then padded.
    ExpectNear(sep.Convert(KvSig("5CLR"), CMY(50, 50, 50)),
               KvVector(5, KvSig("5CLR"), 0.0, 0.0, 0.0, 50.0 / 0.9), 1e-12);
    // Four or more inks of another set are reduced to CMY through CMYK, then go on.
    const KvVector six(6, KvSig("6CLR"), 0.0, 0.0, 0.0, 90.0 / 0.9 * 0.5);
    const KvVector reduced = sep.MultiColor2MultiColor(six, KvSig("4CLR"));
    ExpectNear(reduced, CMY(45, 45, 45), 1e-12);
    ExpectNear(sep.Convert(KvSig("4CLR"), six),
               KvVector(4, KvSig("4CLR"), 0.0, 0.0, 0.0, 50.0), 1e-12);
    // Fewer inks go straight through.
    ExpectNear(sep.MultiColor2MultiColor(KvVector(2, KvSig("2CLR"), 10.0, 20.0), KvSig("3CLR")),
               KvVector(3, KvSig("3CLR"), 10.0, 20.0, 0.0), 0.0);
}
