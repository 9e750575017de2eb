#include "KvColor/Separation/KvColorSeparation.h"

#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvColorSeparationTest
{

namespace
{
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

KvVector CMY(double c, double m, double y)
{
    return KvVector(3, kCMY, c, m, y);
}
KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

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
    ExpectNear(sep.CalcCMY2CMYK(CMY(50, 50, 50), 150), sep.CalcCMY2CMYK(CMY(50, 50, 50), 100), 0.0);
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
        auto largest = [&](double k)
        {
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
    ExpectNear(sep.Convert(KvSig("4CLR"), six), KvVector(4, KvSig("4CLR"), 0.0, 0.0, 0.0, 50.0),
               1e-12);
    // Fewer inks go straight through.
    ExpectNear(sep.MultiColor2MultiColor(KvVector(2, KvSig("2CLR"), 10.0, 20.0), KvSig("3CLR")),
               KvVector(3, KvSig("3CLR"), 10.0, 20.0, 0.0), 0.0);
}

// --- the separation family ---------------------------------------------------------

namespace
{
const KvVector kFullBlack = CMYK(100, 100, 100, 100);

using SepPtr = KvSmartPtr<KvColorSeparationBase>;

SepPtr Make(const char* name, const KvVector& blackPoint = kFullBlack, double blackStart = 0,
            double blackWidth = 100, double totalInk = 0)
{
    return SepPtr(KvColorSeparationBase::New(name, blackPoint, blackStart, blackWidth, totalInk),
                  true);
}

// The most derived class of a separation, by a short name.
std::string KindOf(KvColorSeparationBase* p)
{
    const std::type_info& t = typeid(*p);
    if (t == typeid(KvGCRSeparation)) return "GCR";
    if (t == typeid(KvSmoothSeparation)) return "Smooth";
    if (t == typeid(KvMinKSeparation)) return "MinK";
    if (t == typeid(KvMaxKSeparation)) return "MaxK";
    if (t == typeid(KvMuchKSeparation)) return "MuchK";
    if (t == typeid(KvLinearKSeparation)) return "LinK";
    if (t == typeid(KvPreferKSeparation)) return "PreferK";
    if (t == typeid(KvInkLimitSeparation)) return "InkLimit";
    if (t == typeid(KvBalanceSeparation)) return "Balance";
    if (t == typeid(KvNoKSeparation)) return "NoK";
    if (t == typeid(KvFullUCRSeparation)) return "FullUCR";
    if (t == typeid(KvRGBSeparation)) return "RGB";
    return t.name();
}

bool AllFinite(const KvVector& v)
{
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
} // namespace

TEST(KvColorSeparation, ProductModelConversionsInvertEachOther)
{
    const KvColorSeparation sep(0, kCMYK);
    // Worked numbers: the grey is C M Y / 10000; the black point's CMY equivalent.
    ExpectNear(sep.CalcCMYK2CMY(CMYK(100, 100, 100, 100)), CMY(100, 100, 100), 1e-12);
    // P = 39.2, b = 81 - 3.92 * 0.1, d = 0.19.
    ExpectNear(sep.CalcCMYK2CMY(CMYK(80, 70, 70, 90)), CMY(95.808, 93.908, 93.908), 1e-9);
    ExpectNear(sep.CalcCMYK2CMY(CMYK(50, 50, 50, 0)), CMY(48.75, 48.75, 48.75), 1e-12);
    for (double c = 0; c <= 100; c += 25)
        for (double m = 0; m <= 100; m += 25)
            for (double y = 0; y <= 100; y += 50)
                for (double k = 0; k <= 100; k += 20)
                {
                    const KvVector x = CMYK(c, m, y, k);
                    SCOPED_TRACE(x.GetString().c_str());
                    ExpectNear(sep.CalcCMY2CMYK(sep.CalcCMYK2CMY(x), k), x, 1e-7);
                }
    EXPECT_NEAR(sep.MaxK(CMY(45, 60, 90)), 50.0, 1e-12);
    // MinK is the least black that keeps every ink at or below 100.
    EXPECT_EQ(sep.MinK(CMY(0, 100, 100)), 0.0);
    EXPECT_EQ(sep.MinK(CMY(80, 85, 88)), 0.0);
    for (const KvVector& cmy : {CMY(100, 50, 50), CMY(98, 60, 60), CMY(95, 90, 70)})
    {
        SCOPED_TRACE(cmy.GetString().c_str());
        const double minK = sep.MinK(cmy);
        ASSERT_GT(minK, 0.0);
        const KvVector at = sep.CalcCMY2CMYK(cmy, minK);
        EXPECT_NEAR(std::max({at[0], at[1], at[2]}), 100.0, 1e-6);
        ExpectNear(sep.CalcCMYK2CMY(at), cmy, 1e-6);
        const KvVector below = sep.CalcCMYK2CMY(sep.CalcCMY2CMYK(cmy, minK - 1.0));
        EXPECT_GT(cmy.Distance(below), 1e-3);
    }
}

TEST(KvGCRSeparation, BlackCurvesOfTheLevels)
{
    struct Case
    {
        double level;
        KvVector cmy, cmyk;
    };
    const Case cases[] = {
        {1, CMY(50, 50, 50), CMYK(5.00, 5.00, 5.00, 52.63)},
        {2, CMY(50, 50, 50), CMYK(34.32, 34.32, 34.32, 27.03)},
        {3, CMY(50, 50, 50), CMYK(43.80, 43.80, 43.80, 13.70)},
        {2, CMY(60, 40, 40), CMYK(52.98, 29.25, 29.25, 17.47)},
        {1, CMY(100, 100, 100), kFullBlack},
        {2, CMY(100, 100, 100), kFullBlack},
        {3, CMY(100, 100, 100), kFullBlack},
        {1.5, CMY(100, 100, 100), kFullBlack},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " " << c.cmy.GetString().c_str());
        const KvGCRSeparation sep(kFullBlack, c.level, 0, 100, 0);
        EXPECT_EQ(sep.GetInkLimiter(), nullptr);
        const KvVector cmyk = sep.CMY2CMYK(c.cmy);
        ExpectNear(cmyk, c.cmyk, 0.005);
        EXPECT_EQ(sep.CalcBlack(c.cmy), cmyk[3]);
        // Without a limiter and with the full black point the pair is inverse.
        ExpectNear(sep.CMYK2CMY(cmyk), c.cmy, 1e-7);
    }
    // Black start and width: a start lifts the threshold, a narrow width takes black
    // from colourful colours but not from greys.
    const KvGCRSeparation plain(kFullBlack, 2, 0, 100, 0);
    const KvGCRSeparation started(kFullBlack, 2, 30, 100, 0);
    const KvGCRSeparation narrow(kFullBlack, 2, 0, 20, 0);
    EXPECT_LT(started.CalcBlack(CMY(50, 50, 50)), plain.CalcBlack(CMY(50, 50, 50)));
    EXPECT_EQ(started.CalcBlack(CMY(20, 20, 20)), 0.0);
    EXPECT_EQ(narrow.CalcBlack(CMY(50, 50, 50)), plain.CalcBlack(CMY(50, 50, 50)));
    // d = 0.7: the black falls to 1 - 0.49 (2 - 0.4) of it.
    EXPECT_NEAR(narrow.CalcBlack(CMY(100, 30, 30)),
                plain.CalcBlack(CMY(100, 30, 30)) * (1 - 0.49 * 1.6), 1e-9);
    // The width measures hi against min(C, M): a blue (C and M high, Y low) keeps its
    // black, a red of the same levels loses it.
    EXPECT_EQ(narrow.CalcBlack(CMY(100, 100, 30)), plain.CalcBlack(CMY(100, 100, 30)));
    EXPECT_LT(narrow.CalcBlack(CMY(30, 100, 100)), 0.5 * plain.CalcBlack(CMY(30, 100, 100)));
}

TEST(KvGCRSeparation, NoBlackWithoutGreyOrAboveTheStart)
{
    const char* family[] = {"UCR",       "GCR",        "GCR2",         "GCRMax", "UCRSmooth",
                            "GCRSmooth", "GCR2Smooth", "GCRMaxSmooth", "Auto",   "LinK",
                            "PreferK",   "MinK",       "MaxK",         "MuchK",  "InkLimit"};
    for (const char* name : family)
    {
        SCOPED_TRACE(name);
        const SepPtr sep = Make(name, CMYK(85, 75, 75, 95), 20, 100, 300);
        for (const KvVector& cmy : {CMY(0, 100, 100), CMY(100, 0, 50), CMY(70, 90, 0)})
            EXPECT_EQ(sep->CalcBlack(cmy), 0.0);
    }
    for (const char* name : {"GCR", "GCRSmooth", "MaxK"})
    {
        SCOPED_TRACE(name);
        const SepPtr sep = Make(name, kFullBlack, 100);
        for (const KvVector& cmy : {CMY(100, 100, 100), CMY(60, 60, 60)})
            EXPECT_EQ(sep->CalcBlack(cmy), 0.0);
    }
    KvMinKSeparation minK(kFullBlack, 0);
    minK.SetBlackStart(100);
    EXPECT_EQ(minK.CalcBlack(CMY(100, 100, 100)), 0.0);
}

TEST(KvGCRSeparation, OtherBlackCurves)
{
    // Smooth takes the geometric mean of mid and hi: on greys it equals GCR.
    const KvSmoothSeparation smooth(kFullBlack, 2, 0, 100, 0);
    const KvGCRSeparation gcr(kFullBlack, 2, 0, 100, 0);
    EXPECT_NEAR(smooth.CalcBlack(CMY(50, 50, 50)), 27.03, 0.005);
    // (80, 50, 40): lo 0.4, mid 0.5, hi 0.8, L = 0.4 sqrt(0.4) for smooth, 0.2 for GCR.
    auto strength = [](double k) { return (k / 0.9) / (1 - k + k / 0.9) * 100; };
    EXPECT_NEAR(smooth.CalcBlack(CMY(80, 50, 40)), strength(0.4 * std::sqrt(0.4)), 1e-9);
    EXPECT_NEAR(gcr.CalcBlack(CMY(80, 50, 40)), strength(0.2), 1e-9);

    // MinK: black start 80 - 0.2 K of the black point; 80 for a black point without K.
    EXPECT_EQ(KvMinKSeparation(kFullBlack, 0).GetBlackStart(), 60.0);
    EXPECT_EQ(KvMinKSeparation(CMY(100, 100, 100), 0).GetBlackStart(), 80.0);
    EXPECT_EQ(KvMinKSeparation(CMYK(90, 80, 80, 50), 0).GetBlackStart(), 70.0);
    EXPECT_EQ(KvMinKSeparation(kFullBlack, 0).GetBlackWidth(), 0.0);

    // MaxK without a black start: all of the grey, scaled by the black point's K.
    const KvMaxKSeparation maxK(CMYK(100, 100, 100, 80), 0, 0);
    EXPECT_NEAR(maxK.CalcBlack(CMY(45, 60, 60)), maxK.MaxK(CMY(45, 60, 60)) * 0.8, 1e-12);
    // MuchK: from a grey of 90 on the black rises linearly to the black point's K.
    const KvMuchKSeparation muchK(CMYK(100, 100, 100, 95), 0, 30);
    EXPECT_EQ(muchK.CalcBlack(CMY(100, 100, 100)), 95.0);
    EXPECT_EQ(muchK.CalcBlack(CMY(80, 85, 90)),
              KvMaxKSeparation(CMYK(100, 100, 100, 95), 0, 30).CalcBlack(CMY(80, 85, 90)));
    const double at90 = muchK.CalcBlack(CMY(90, 90, 90));
    EXPECT_NEAR(muchK.CalcBlack(CMY(95, 95, 95)), (at90 + 100) / 2, 1e-9);

    // LinK: L = 0.55 lo + 0.45 (hi mid)^2, no strength shaping: (50, 50, 50) gets
    // 0.55 * 0.5 + 0.45 * 0.0625 = 0.303125 of the black point's K.
    const KvLinearKSeparation linK(kFullBlack, 0, 100, 0);
    EXPECT_NEAR(linK.CalcBlack(CMY(50, 50, 50)), 30.3125, 1e-9);
    // ... limited by MaxK.
    EXPECT_NEAR(linK.CalcBlack(CMY(20, 100, 100)), 20 / 0.9, 1e-9);

    // PreferK: the preferred black where MinK <= p <= MaxK.
    KvPreferKSeparation prefer(kFullBlack, 30, 0);
    EXPECT_EQ(prefer.CalcBlack(CMY(50, 50, 50)), 30.0);
    EXPECT_NEAR(prefer.CalcBlack(CMY(20, 20, 20)), 20 / 0.9, 1e-9); // MaxK below p
    EXPECT_NEAR(prefer.CalcBlack(CMY(100, 100, 100)), prefer.MinK(CMY(100, 100, 100)), 1e-12);
    prefer.SetPreferBlack(0);
    EXPECT_EQ(prefer.GetPreferBlack(), 0.0);
    EXPECT_EQ(prefer.CalcBlack(CMY(50, 50, 50)), 0.0);
}

TEST(KvColorSeparationBase, FactoryBuildsByName)
{
    struct Case
    {
        const char* name;
        const char* kind; // dynamic type
        double level;     // GCR level, -1 when not a GCR kind
    };
    const Case cases[] = {
        {"UCR", "GCR", 3},
        {"GCR", "GCR", 2},
        {"GCR2", "GCR", 1.5},
        {"GCRMax", "GCR", 1},
        {"UCRSmooth", "Smooth", 3},
        {"GCRSmooth", "Smooth", 2},
        {"GCR2Smooth", "Smooth", 1.5},
        {"GCRMaxSmooth", "Smooth", 1},
        {"Auto", "Smooth", 2},
        {"1,5", "GCR", 1.5},
        {"2.5", "GCR", 2.5},
        {"-2", "Smooth", 2},
        {"MinK", "MinK", 0},
        {"MaxK", "MaxK", 0},
        {"MuchK", "MuchK", 0},
        {"LinK", "LinK", -1},
        {"PreferK", "PreferK", -1},
        {"InkLimit", "InkLimit", -1},
        {"Balance", "Balance", -1},
        {"NoK", "NoK", -1},
        {"FullUCR", "FullUCR", -1},
        {"RGB", "RGB", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SepPtr sep = Make(c.name, CMYK(90, 80, 80, 95), 10, 70, 320);
        ASSERT_FALSE(sep.IsNull());
        KvColorSeparationBase* p = sep.Get();
        const std::string kind = c.kind;
        EXPECT_EQ(KindOf(p), kind);
        if (auto* gcr = dynamic_cast<KvGCRSeparation*>(p))
        {
            EXPECT_EQ(gcr->GetGCR(), c.level);
            if (kind == "GCR" || kind == "Smooth")
            {
                EXPECT_EQ(gcr->GetBlackStart(), 10.0);
                EXPECT_EQ(gcr->GetBlackWidth(), 70.0);
            }
            if (kind == "MaxK" || kind == "MuchK")
            {
                EXPECT_EQ(gcr->GetBlackStart(), 10.0);
                EXPECT_EQ(gcr->GetBlackWidth(), 100.0);
            }
            if (kind == "MinK")
            {
                EXPECT_EQ(gcr->GetBlackStart(), 80.0 - 0.2 * 95);
            }
        }
        if (auto* limited = dynamic_cast<KvInkLimitSeparation*>(p))
        {
            double tac = 0;
            ExpectNear(limited->GetBlackPoint(tac), CMYK(90, 80, 80, 95), 0.0);
            EXPECT_EQ(tac, 320.0);
            EXPECT_NE(limited->GetInkLimiter(), nullptr);
        }
    }
    // PreferK takes the black start as its preferred black; Balance its shares.
    EXPECT_EQ(
        dynamic_cast<KvPreferKSeparation*>(Make("PreferK", kFullBlack, 35).Get())->GetPreferBlack(),
        35.0);
    const SepPtr balance = Make("Balance", kFullBlack, 25);
    EXPECT_EQ(dynamic_cast<KvBalanceSeparation*>(balance.Get())->GetGreyShare(), 0.75);
    EXPECT_EQ(dynamic_cast<KvBalanceSeparation*>(balance.Get())->GetBlackShare(), 0.25);

    EXPECT_TRUE(Make("").IsNull());
    EXPECT_TRUE(Make("None").IsNull());
    for (const char* bad : {"gcr", "none", "Gcr", "0", "x2", "nan", "1e999", "-1e999", "2x",
                            "2 3", "--2", "0x2", "2%"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { Make(bad); }), 3ul);
    }
}

TEST(KvInkLimitSeparation, BlackPointScalingAndLimiter)
{
    // A black point whose CMY equivalent lies below full CMY.
    const KvVector bp = CMYK(80, 70, 70, 90);
    const KvGCRSeparation sep(bp, 2, 0, 100, 0);
    ExpectNear(sep.GetBlackCMY(), CMY(95.808, 93.908, 93.908), 1e-9);
    // Full CMY moves to the black point's CMY and separates to the black point itself.
    ExpectNear(sep.CMY2CMYK(CMY(100, 100, 100)), bp, 1e-6);
    ExpectNear(sep.CMYK2CMY(bp), CMY(100, 100, 100), 1e-9);
    EXPECT_EQ(sep.MaxK(CMY(100, 100, 100)), 100.0);
    // The neutral (50, 50, 50) has weight 0.5 and is lowered by half the gap.
    EXPECT_NEAR(sep.MaxK(CMY(50, 50, 50)), (50 - 0.5 * (100 - 93.908)) / 0.9, 1e-9);
    // Colourful colours are not scaled.
    const KvColorSeparation product(0, kCMYK);
    ExpectNear(sep.CMY2CMYK(CMY(90, 10, 0)), product.CalcCMY2CMYK(CMY(90, 10, 0), 0), 1e-12);

    // Fewer than four channels stand for full black; the limiter only for 0 < TAC < 400.
    const KvGCRSeparation three(CMY(50, 50, 50), 2, 0, 100, 300);
    double tac = 0;
    ExpectNear(three.GetBlackPoint(tac), kFullBlack, 0.0);
    EXPECT_EQ(tac, 300.0);
    ASSERT_NE(three.GetInkLimiter(), nullptr);
    EXPECT_EQ(three.GetInkLimiter()->GetTotalInk(), 300.0);
    EXPECT_EQ(three.GetInkLimiter()->GetOptions(), 3);
    for (double t : {0.0, -10.0, 400.0, 500.0})
        EXPECT_EQ(KvGCRSeparation(bp, 2, 0, 100, t).GetInkLimiter(), nullptr) << t;
    // The single-ink limit of black is the black point's K.
    const KvInkLimitSeparation limited(CMYK(100, 100, 100, 70), 390);
    EXPECT_LE(limited.CMY2CMYK(CMY(100, 100, 100))[3], 70.0);
    // The plain ink-limit kind puts MaxK times K / 100 under a colour.
    // Its black CMY is 97 (b = 63 - 3, d = 0.37), so (45, 45, 45) is lowered by 3 * 0.45.
    ExpectNear(limited.GetBlackCMY(), CMY(97, 97, 97), 1e-12);
    EXPECT_NEAR(limited.CalcBlack(CMY(45, 45, 45)), (45 - 3 * 0.45) / 0.9 * 0.7, 1e-12);
}

// A black point without a CMY equivalent in one channel, such as (0, 100, 100, 0),
// divided by 0 in CMYK2CMY and aborted the profile build with error 22. That channel now
// takes no part in the neutrality; the black point still maps to full CMY and every
// colour back to finite values.
TEST(KvInkLimitSeparation, BlackPointWithAnEmptyChannel)
{
    for (const KvVector& bp : {CMYK(0, 100, 100, 0), CMYK(0, 0, 0, 0), CMYK(0, 100, 0, 50)})
    {
        SCOPED_TRACE(bp.GetString().c_str());
        const KvGCRSeparation sep(bp, 2, 0, 100, 300);
        KvVector back;
        ASSERT_EQ(ErrorOf([&] { back = sep.CMYK2CMY(bp); }), 0ul);
        EXPECT_TRUE(AllFinite(back));
        if (bp[1] == 100 && bp[2] == 100) ExpectNear(back, CMY(100, 100, 100), 1e-9);
        for (double c = 0; c <= 100; c += 25)
            for (double m = 0; m <= 100; m += 25)
                for (double k = 0; k <= 100; k += 50)
                {
                    const KvVector cmy = sep.CMYK2CMY(CMYK(c, m, 50, k));
                    ASSERT_TRUE(AllFinite(cmy)) << cmy.GetString().c_str();
                    ASSERT_TRUE(AllFinite(sep.CMY2CMYK(CMY(c, m, k))));
                }
    }
}

// At a black strength of 1 the product model divides by 1 - f = 0; such a factor never
// reaches a separation (error 3 at construction, also through the factory).
TEST(KvColorSeparationBase, FactorOneBuildsNoSeparation)
{
    FactorGuard guard;
    gSeparationDefaultFactor = 1.0;
    EXPECT_EQ(ErrorOf([] { KvGCRSeparation sep(kFullBlack, 2, 0, 100, 300); }), 3ul);
    for (const char* name : {"GCR", "MinK", "InkLimit", "NoK", "Balance", "RGB"})
        EXPECT_EQ(ErrorOf([&] { Make(name); }), 3ul) << name;
    gSeparationDefaultFactor = 0.999999;
    const KvGCRSeparation nearOne(kFullBlack, 2, 0, 100, 0);
    for (const KvVector& cmy : {CMY(100, 100, 100), CMY(50, 50, 50), CMY(100, 0, 30)})
    {
        EXPECT_TRUE(AllFinite(nearOne.CMY2CMYK(cmy)));
        EXPECT_TRUE(AllFinite(nearOne.CMYK2CMY(nearOne.CMY2CMYK(cmy))));
    }
}

TEST(KvColorSeparationBase, SpecialSeparations)
{
    // No black: CMY passes, out-of-range values included; black folds back, clamped.
    const KvNoKSeparation noK(0, kCMYK);
    ExpectNear(noK.CMY2CMYK(CMY(120, -5, 50)), CMYK(120, -5, 50, 0), 0.0);
    ExpectNear(noK.CMYK2CMY(CMYK(30, 80, 0, 40)), CMY(70, 100, 40), 0.0);
    EXPECT_EQ(noK.MaxK(CMY(100, 100, 100)), 0.0);

    // Full UCR: black takes the whole grey; u(x) = 0.5 x / (1 - 0.005 x) adds.
    const KvFullUCRSeparation ucr(0, kCMYK);
    ExpectNear(ucr.CMY2CMYK(CMY(50, 50, 50)), CMYK(0, 0, 0, 50), 1e-12);
    // u(80) = 40 / 0.6, u(50) = 50 / 1.5; v(33.33) = 66.67 / 1.3333 = 50.
    // u(80) = 66.67, u(50) = 33.33, u(60) = 42.86; v(33.33) = 50, v(9.52) = 17.39.
    auto u = [](double x) { return 0.5 * x / (1 - 0.005 * x); };
    auto v = [](double y) { return 2 * y / (1 + 0.01 * y); };
    ExpectNear(ucr.CMY2CMYK(CMY(80, 50, 60)), CMYK(50, 0, v(u(60) - u(50)), 50), 1e-9);
    EXPECT_NEAR(v(u(60) - u(50)), 17.391, 5e-4);
    ExpectNear(ucr.CMYK2CMY(CMYK(0, 0, 0, 100)), CMY(100, 100, 100), 1e-12);
    ExpectNear(ucr.CalcCMY2CMYK(CMY(0, 0, 0), 100), CMYK(0, 0, 0, 100), 0.0);

    // RGB: the device black blended in by darkness.
    KvRGBSeparation rgb(KvVector(3, 0, 20.0, 15.0, 10.0));
    const unsigned long kRGB = KvSig("RGB ");
    ExpectNear(rgb.Transform(KvVector(3, kRGB, 0.0, 0.0, 0.0)), KvVector(3, kRGB, 20.0, 15.0, 10.0),
               0.0);
    ExpectNear(rgb.Transform(KvVector(3, kRGB, 255.0, 255.0, 255.0)),
               KvVector(3, kRGB, 255.0, 255.0, 255.0), 0.0);
    // (127.5, 0, 0): darkness 0.5.
    ExpectNear(rgb.Transform(KvVector(3, kRGB, 127.5, 0.0, 0.0)),
               KvVector(3, kRGB, 137.5, 7.5, 5.0), 1e-12);
    double tac = 0;
    rgb.GetBlackPoint(tac);
    EXPECT_NEAR(tac, 300 - 45 * 100.0 / 255, 1e-12);
    rgb.SetBlackPoint(KvVector(2, 0, 1.0, 2.0));
    ExpectNear(rgb.GetBlackPoint(tac), KvVector(3, kRGB, 0.0, 0.0, 0.0), 0.0);
    rgb.SetBlackPoint(CMY(100, 100, 100));
    ExpectNear(rgb.GetBlackPoint(tac), KvVector(3, kRGB, 0.0, 0.0, 0.0), 1e-12);

    // Balance: at black start 0 the grey stays in CMY; the CMY grey exceeding the black
    // (d = 0.4, c = 0.2) scales the colour by (smaller root of x^2 - x + 0.08) / 0.08.
    KvBalanceSeparation balance(0);
    const double grow = (1 - std::sqrt(1 - 4 * 0.08)) / 2 / 0.08;
    ExpectNear(balance.CMY2CMYK(CMY(60, 40, 40)), CMYK(60 * grow, 40 * grow, 40 * grow, 0), 1e-9);
    ExpectNear(balance.CMYK2CMY(balance.CMY2CMYK(CMY(60, 40, 40))), CMY(60, 40, 40), 1e-9);
    // At 50 the grey 40 splits by overprint into 22.54 grey and 22.54 black
    // (0.25 x^2 - x + 0.4 = 0); grey and black are equal (d = 0), so nothing is scaled.
    KvBalanceSeparation half(50);
    const KvVector split = half.CMY2CMYK(CMY(40, 40, 40));
    const double x = 2 * (1 - std::sqrt(1 - 0.4));
    EXPECT_NEAR(split[3], 50 * x, 1e-9);
    EXPECT_NEAR(split[0], 50 * x, 1e-9);
    EXPECT_NEAR(split[0], 22.54, 5e-3);
    ExpectNear(half.CMYK2CMY(split), CMY(40, 40, 40), 1e-9);
    // An excess of CMY grey over black shrinks the colour by (smaller root) / (d c).
    KvBalanceSeparation quarter(25);
    const KvVector q = quarter.CMY2CMYK(CMY(80, 80, 80));
    EXPECT_LT(q[3], q[0]);
    ExpectNear(quarter.CMYK2CMY(q), CMY(80, 80, 80), 1e-9);
    // The shares of a reference colour.
    balance.SetRefColor(CMYK(30, 30, 30, 40));
    const double e = KvBalanceSeparation(0).CMYK2CMY(CMYK(30, 30, 30, 40)).Min();
    EXPECT_NEAR(balance.GetGreyShare(), 30 / e, 1e-12);
    EXPECT_NEAR(balance.GetBlackShare(), 40 / e, 1e-12);
    balance.SetRefColor(CMYK(0, 0, 0, 0));
    EXPECT_EQ(balance.GetGreyShare(), 1.0);
    EXPECT_EQ(balance.GetBlackShare(), 1.0);
}

namespace
{
// CMY -> CMYK by a fixed rule (black = the grey), the custom separation's input.
class GreyToBlack : public KvTrafo
{
public:
    KvVector Transform(const KvVector& in) override
    {
        const double g = std::min({in[0], in[1], in[2]});
        return CMYK(in[0] - g, in[1] - g, in[2] - g, g);
    }
};

class DropBlack : public KvTrafo
{
public:
    KvVector Transform(const KvVector& in) override { return CMY(in[0], in[1], in[2]); }
};
} // namespace

TEST(KvCustomSeparation, GivenTransformsOrTheMinimumModel)
{
    auto* forward = new GreyToBlack;
    {
        KvCustomSeparation custom(forward, nullptr, false);
        EXPECT_EQ(forward->RefCount(), 2);
        ExpectNear(custom.CMY2CMYK(CMY(50, 60, 70)), CMYK(0, 10, 20, 50), 0.0);
        // Without a CMYK-to-CMY transform the minimum model removes the black.
        ExpectNear(custom.CMYK2CMY(CMYK(0, 0, 0, 100)), CMY(90, 90, 90), 1e-12);
        custom.SetTrafo(nullptr, nullptr, false);
        EXPECT_EQ(forward->RefCount(), 1);
        ExpectNear(custom.CMY2CMYK(CMY(50, 50, 50)), CMYK(0, 0, 0, 50 / 0.9), 1e-12);
        custom.SetTrafo(nullptr, new DropBlack, true); // takes over the caller's reference
        ExpectNear(custom.CMYK2CMY(CMYK(20, 30, 40, 90)), CMY(20, 30, 40), 0.0);
    }
    EXPECT_EQ(forward->RefCount(), 1);
    forward->Delete();
}

TEST(KvColorSeparationBase, AdjustTAC)
{
    struct Case
    {
        KvVector in;
        double tac;
        KvVector out;
    };
    const Case cases[] = {
        // Lowered through C, M and Y.
        {CMYK(50, 50, 50, 50), 170, CMYK(40, 40, 40, 50)},
        // Raised by darkening C, M and Y toward 100: D = 240, x = 100 - (100 - x) 200/240.
        {CMYK(20, 20, 20, 50), 150,
         CMYK(100 - 80 * 200 / 240.0, 100 - 80 * 200 / 240.0, 100 - 80 * 200 / 240.0, 50)},
        // Without C, M and Y the reduction comes from black alone (it made C, M and Y
        // negative before).
        {CMYK(0, 0, 0, 100), 80, CMYK(0, 0, 0, 80)},
        // More to remove than C, M and Y hold: they go to 0, black gives the rest.
        {CMYK(10, 10, 10, 100), 50, CMYK(0, 0, 0, 50)},
        // Full CMY cannot darken: the difference is added to every channel.
        {CMYK(100, 100, 100, 0), 340, CMYK(110, 110, 110, 10)},
        {KvVector(2, 0, 30.0, 10.0), 20, KvVector(2, 0, 15.0, 5.0)},
        {KvVector(2, 0, 0.0, 0.0), 20, KvVector(2, 0, 10.0, 10.0)},
        {CMYK(30, 30, 30, 30), 120, CMYK(30, 30, 30, 30)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in.GetString().c_str());
        const KvVector r = KvColorSeparationBase::AdjustTAC(c.in, c.tac);
        ExpectNear(r, c.out, 1e-9);
        EXPECT_NEAR(r.Sum(), c.tac, 1e-9);
    }
    for (double k = 0; k <= 100; k += 10)
        for (double g = 0; g <= 100; g += 10)
            for (double tac = 0; tac <= 400; tac += 40)
            {
                const KvVector r = KvColorSeparationBase::AdjustTAC(CMYK(g, g / 2, 0, k), tac);
                ASSERT_GE(std::min({r[0], r[1], r[2], r[3]}), 0.0) << g << " " << k << " " << tac;
            }
}

TEST(KvColorSeparationBase, AdjustBlackPoint)
{
    KvVector black = CMYK(33.4, 33.4, 33.4, 80);
    double tac = 400;
    KvColorSeparationBase::AdjustBlackPoint(black, tac, true);
    ExpectNear(black, CMYK(34, 33, 33, 80), 0.0);
    EXPECT_EQ(tac, 400.0);

    black = CMYK(33.4, 33.4, 33.4, 80);
    tac = 0;
    KvColorSeparationBase::AdjustBlackPoint(black, tac, true);
    EXPECT_EQ(tac, 300.0);
    ExpectNear(black, CMYK(34, 33, 33, 80), 0.0);

    // Above the total: moved to it; channels from 5 on cleared; the total rises to
    // the rounded sum.
    black = KvVector(6, KvSig("6CLR"), 90.0, 90.0, 90.0, 95.0);
    black[4] = 7;
    black[5] = 8;
    tac = 300;
    KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
    ExpectNear(black, KvVector(6, KvSig("6CLR"), 68.3333333333, 68.3333333333, 68.3333333333, 95.0),
               1e-9);
    EXPECT_EQ(tac, 300.0);
    // Rounding down to the rounded sum: (20.6, 20.6, 20.6, 50) sums 111.8 -> 112.
    black = CMYK(20.6, 20.6, 20.6, 50);
    tac = 100;
    KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
    black = CMYK(20.6, 20.6, 20.6, 50);
    tac = 500;
    KvColorSeparationBase::AdjustBlackPoint(black, tac, true);
    ExpectNear(black, CMYK(20, 21, 21, 50), 0.0);
    EXPECT_EQ(tac, 500.0);
}

// Every named black generation over the CMY cube (11^3 colours): inks within 0..100, the
// sum within the total, finite, and the pair inverse where it is (no limiter, full black
// point, and a black at or above the least usable black).
TEST(KvColorSeparationBase, PropertiesOverTheCube)
{
    const char* names[] = {
        "UCR",          "GCR",     "GCR2", "GCRMax",  "UCRSmooth", "GCRSmooth", "GCR2Smooth",
        "GCRMaxSmooth", "Auto",    "LinK", "PreferK", "InkLimit",  "MinK",      "MaxK",
        "MuchK",        "Balance", "NoK",  "FullUCR", "RGB",       "1.2",       "-2.5"};
    struct Setting
    {
        KvVector blackPoint;
        double blackStart, blackWidth, tac;
    };
    const Setting settings[] = {
        {kFullBlack, 0, 100, 0},
        {CMYK(85, 75, 75, 95), 20, 60, 300},
        {CMYK(100, 90, 90, 100), 40, 100, 260},
    };
    const KvColorSeparation product(0, kCMYK);
    for (const Setting& s : settings)
        for (const char* name : names)
        {
            SCOPED_TRACE(testing::Message() << name << " tac " << s.tac);
            const SepPtr sep = Make(name, s.blackPoint, s.blackStart, s.blackWidth, s.tac);
            auto* limited = dynamic_cast<KvInkLimitSeparation*>(sep.Get());
            const bool inverse =
                s.tac == 0 || !limited; // without a limiter, at the full black point
            int checked = 0;
            for (int c = 0; c <= 100; c += 10)
                for (int m = 0; m <= 100; m += 10)
                    for (int y = 0; y <= 100; y += 10)
                    {
                        const KvVector cmy = CMY(c, m, y);
                        const KvVector cmyk = sep->CMY2CMYK(cmy);
                        ASSERT_EQ(cmyk.GetDim(), 4);
                        ASSERT_TRUE(AllFinite(cmyk)) << cmy.GetString().c_str();
                        for (int i = 0; i < 4; ++i)
                            ASSERT_TRUE(cmyk[i] >= 0 && cmyk[i] <= 100)
                                << cmy.GetString().c_str() << " -> " << cmyk.GetString().c_str();
                        if (s.tac > 0 && limited)
                        {
                            ASSERT_LE(cmyk.Sum(), s.tac + 1e-9) << cmy.GetString().c_str();
                        }
                        const KvVector back = sep->CMYK2CMY(cmyk);
                        ASSERT_TRUE(AllFinite(back));
                        // Ink-limited kinds: inverse where the black is at least the
                        // least black (else the product model clamps an ink).
                        if (!inverse || (limited && cmyk[3] < product.MinK(cmy) - 1e-9)) continue;
                        // Balance scales up where the CMY grey exceeds the black; an ink
                        // held at 100 there does not come back.
                        if (std::string(name) == "Balance" && cmyk.Max() == 100.0) continue;
                        ++checked;
                        for (int i = 0; i < 3; ++i)
                            ASSERT_NEAR(back[i], cmy[i], 1e-6)
                                << cmy.GetString().c_str() << " -> " << cmyk.GetString().c_str();
                    }
            if (inverse)
            {
                EXPECT_GT(checked, 900);
            }
        }
}

// Through the analytic printer: every black generation darkens the grey ramp steadily,
// so no generation trades grey for too little or too much black along the way.
TEST(KvColorSeparationBase, GreyRampDarkensThroughAPrinter)
{
    AnalyticCMYKModel printer;
    const char* names[] = {"UCR",   "GCR",     "GCR2",    "GCRMax",   "UCRSmooth", "GCRSmooth",
                           "Auto",  "LinK",    "PreferK", "InkLimit", "MinK",      "MaxK",
                           "MuchK", "Balance", "NoK",     "FullUCR"};
    for (double tac : {0.0, 300.0})
        for (const char* name : names)
        {
            SCOPED_TRACE(testing::Message() << name << " tac " << tac);
            const SepPtr sep = Make(name, CMYK(90, 80, 80, 100), 20, 100, tac);
            double last = 101;
            for (double g = 0; g <= 100; g += 5)
            {
                const KvVector cmyk = sep->CMY2CMYK(CMY(g, g, g));
                const double L = printer.Transform(cmyk)[0];
                ASSERT_LT(L, last + 1e-9) << g << " -> " << cmyk.GetString().c_str();
                last = L;
            }
        }
}

// Worked blacks with a black start, a narrow width and a black point below full CMY,
// computed independently from the black formulas (full black point, no limiter).
TEST(KvGCRSeparation, WorkedBlacksWithStartAndWidth)
{
    struct Case
    {
        const char* what;
        double black;
        double expected;
    };
    const KvVector bp = kFullBlack;
    const Case cases[] = {
        {"GCR 2, start 20", KvGCRSeparation(bp, 2, 20, 100, 0).CalcBlack(CMY(60, 50, 40)),
         12.649022638516},
        {"GCR 1, start 20", KvGCRSeparation(bp, 1, 20, 100, 0).CalcBlack(CMY(60, 50, 40)),
         20.940226465410},
        {"Smooth 2, start 20", KvSmoothSeparation(bp, 2, 20, 100, 0).CalcBlack(CMY(60, 50, 40)),
         14.735603370201},
        {"GCR 2, width 40", KvGCRSeparation(bp, 2, 0, 40, 0).CalcBlack(CMY(90, 70, 60)),
         42.445859872611},
        // Exponent just above 1 (1 + 3 * 0.02).
        {"GCR 1, start 2", KvGCRSeparation(bp, 1, 2, 100, 0).CalcBlack(CMY(60, 50, 40)),
         37.819263756424},
        // Width 0: a colourful colour loses all black, a less colourful one part of it.
        {"GCR 2, width 0, strong cyan", KvGCRSeparation(bp, 2, 0, 0, 0).CalcBlack(CMY(100, 10, 10)),
         0.0},
        {"GCR 2, width 0", KvGCRSeparation(bp, 2, 0, 0, 0).CalcBlack(CMY(100, 60, 60)),
         26.153846153846},
        {"MinK", KvMinKSeparation(bp, 0).CalcBlack(CMY(90, 85, 80)), 60.827417976323},
        {"MinK grey", KvMinKSeparation(bp, 0).CalcBlack(CMY(95, 95, 95)), 87.742173429590},
        {"LinK start 30 width 50", KvLinearKSeparation(bp, 30, 50, 0).CalcBlack(CMY(70, 60, 50)),
         28.267201229325},
        {"LinK below the start", KvLinearKSeparation(bp, 30, 50, 0).CalcBlack(CMY(40, 30, 25)),
         0.0},
        {"LinK dark", KvLinearKSeparation(bp, 30, 50, 0).CalcBlack(CMY(90, 85, 80)),
         69.049838160332},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.black, c.expected, 1e-9) << c.what;

    // A black point with C, M and Y apart: its CMY equivalent, a separation and a black
    // removal through the black-point scaling.
    const KvGCRSeparation sep(CMYK(80, 70, 60, 90), 2, 0, 100, 0);
    EXPECT_EQ(sep.GetSrcType(), 0ul);
    EXPECT_EQ(sep.GetDstType(0), kCMYK);
    ExpectNear(sep.GetBlackCMY(), CMY(95.864, 93.964, 92.064), 1e-9);
    ExpectNear(sep.CMY2CMYK(CMY(70, 60, 55)),
               CMYK(56.790492969446, 41.885824151463, 33.988816442088, 31.832797427653), 1e-7);
    ExpectNear(sep.CMYK2CMY(CMYK(60, 50, 45, 40)),
               CMY(76.026145129489, 70.745264023597, 68.664382917705), 1e-7);
    // The product model takes a black beyond 100 as 100.
    ExpectNear(sep.CalcCMY2CMYK(CMY(90, 80, 70), 150), sep.CalcCMY2CMYK(CMY(90, 80, 70), 100), 0.0);
}

} // namespace file_KvColorSeparationTest
