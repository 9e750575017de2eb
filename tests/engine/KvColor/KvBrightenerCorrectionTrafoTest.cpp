#include "KvColor/KvBrightenerCorrectionTrafo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

namespace file_KvBrightenerCorrectionTrafoTest
{

namespace
{
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRefl = KvSig("refl");

void ExpectNear(const KvVector& got, const KvVector& want, double tol)
{
    ASSERT_EQ(got.GetDim(), want.GetDim());
    EXPECT_EQ(got.GetType(), want.GetType());
    for (int i = 0; i < got.GetDim(); ++i)
        EXPECT_NEAR(got(i), want(i), tol) << "value " << i;
}

// A paper reflectance of 0.9 with a brightener peak at index 6 (440 nm) over a
// short-wave end of 0.5 at index 3, and its valley at index 10 (480 nm).
KvVector BrightenedPaper()
{
    KvVector p(36, kRefl);
    p.Fill(0.9);
    const double head[] = {0.4, 0.4, 0.45, 0.5, 0.8, 1.0, 1.1, 1.0, 0.95, 0.9, 0.88};
    for (int i = 0; i < 11; ++i)
        p(i) = head[i];
    return p;
}

KvVector Spectrum(double value)
{
    KvVector p(36, kRefl);
    p.Fill(value);
    return p;
}

std::vector<KvVector> XYZGrid()
{
    std::vector<KvVector> grid;
    for (double L = 0; L <= 100; L += 20)
        for (double a = -40; a <= 40; a += 40)
            for (double b = -60; b <= 40; b += 25)
                grid.push_back(KvCIEConversion(kXYZ, KvVector(3, kLab, L, a, b)));
    return grid;
}
} // namespace

TEST(KvBrightenerCorrectionTrafo, ColorimetricTargetRemovesHalfTheBlueCast)
{
    struct Case
    {
        double b, amount, target;
    };
    const Case cases[] = {
        {-6, 1, -3}, {-20, 1, -15}, {2, 1, 2}, {-6, 0, -6}, {-6, 0.5, -4.5}, {-10, 1, -5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.b);
        KvBrightenerCorrectionTrafo t;
        KvVector paper(3, kLab, 95.0, 1.0, c.b);
        t.SetWhitepoint(paper, c.amount);
        EXPECT_EQ(t.GetSpectralCorrection().GetDim(), 0);
        KvVector target = KvColorConversion(kLab, t.GetDstWhite());
        EXPECT_NEAR(target(0), 95.0, 1e-9);
        EXPECT_NEAR(target(1), 1.0, 1e-9);
        EXPECT_NEAR(target(2), c.target, 1e-9);
        ExpectNear(t.GetSrcWhite(), KvColorConversion(kXYZ, paper), 1e-9);
    }
}

TEST(KvBrightenerCorrectionTrafo, WeightsByLightnessAndBlueness)
{
    KvBrightenerCorrectionTrafo t;
    KvVector paper = KvColorConversion(kXYZ, KvVector(3, kLab, 96.0, 1.0, -6.0));
    ASSERT_LE(paper(2), paper(0));
    t.SetWhitepoint(paper, 1.0);
    // The paper itself (Z not above X: weight 1) becomes the corrected white; a black
    // stays.
    ExpectNear(t.Transform(paper), t.GetDstWhite(), 1e-9);
    ExpectNear(t.Transform(KvVector(3, kXYZ, 0.0, 0.0, 0.0)), KvVector(3, kXYZ, 0.0, 0.0, 0.0),
               1e-12);
    // Without Z (or below 0) the weight is 0 whatever X and Y are.
    for (double z : {0.0, -1.0})
        ExpectNear(t.Transform(KvVector(3, kXYZ, 10.0, 5.0, z)), KvVector(3, kXYZ, 10.0, 5.0, z),
                   1e-12);

    // Plain channel scaling from the measured to the corrected white, blended by
    // w = 1 - (1 - Z / Zpaper)^2, reduced by X / Z for colours with Z above X.
    const KvVector& dst = t.GetDstWhite();
    for (const KvVector& c :
         {KvVector(3, kXYZ, 40.0, 42.0, 0.5 * paper(2)), KvVector(3, kXYZ, 20.0, 25.0, 60.0),
          KvVector(3, kXYZ, 5.0, 5.0, 200.0)})
    {
        double w = std::clamp(c(2) / paper(2), 0.0, 1.0);
        w = 1 - (1 - w) * (1 - w);
        if (c(2) > c(0)) w *= c(0) / c(2);
        KvVector want(3, kXYZ);
        for (int i = 0; i < 3; ++i)
            want(i) = (1 - w) * c(i) + w * c(i) * dst(i) / paper(i);
        ExpectNear(t.Transform(c), want, 1e-9);
    }
}

TEST(KvBrightenerCorrectionTrafo, SpectralPeakIsFlattened)
{
    const KvVector paper = BrightenedPaper();
    for (double amount : {1.0, 0.5})
    {
        SCOPED_TRACE(amount);
        KvBrightenerCorrectionTrafo t;
        EXPECT_EQ(t.GetDstType(kRefl), kXYZ);
        t.SetWhitepoint(paper, amount);
        EXPECT_EQ(t.GetDstType(kRefl), kRefl);
        EXPECT_EQ(t.GetDstType(kLab), kXYZ);

        const KvVector& e = t.GetSpectralCorrection();
        ASSERT_EQ(e.GetDim(), 36);
        EXPECT_EQ(e.GetType(), kRefl);
        for (int k = 0; k < 36; ++k)
        {
            double full = 1.0;
            if (k >= 3 && k <= 10)
            {
                double m = k / 10.0;
                full = std::clamp(0.88 / paper(k) * (0.6 * m / (2 * m * m + 1) + 0.8), 0.5, 2.0);
            }
            EXPECT_NEAR(e(k), amount * full + (1 - amount), 1e-12) << k;
        }
        EXPECT_DOUBLE_EQ(e(10), 1.0);
        // The corrected white is the corrected spectrum.
        ExpectNear(t.GetDstWhite(), KvColorConversion(kXYZ, MulElems(paper, e)), 1e-9);

        // Spectra are corrected as spectra, blended by the weight of their XYZ.
        KvVector in = Spectrum(0.5);
        KvVector xyz = KvCIEConversion(kXYZ, in);
        double w = std::clamp(xyz(2) / t.GetSrcWhite()(2), 0.0, 1.0);
        w = 1 - (1 - w) * (1 - w);
        if (xyz(2) > xyz(0)) w *= xyz(0) / xyz(2);
        KvVector out = t.Transform(in);
        ASSERT_EQ(out.GetType(), kRefl);
        for (int k = 0; k < 36; ++k)
            EXPECT_NEAR(out(k), 0.5 * ((1 - w) + w * e(k)), 1e-12) << k;
        // Other colours are adapted in XYZ.
        EXPECT_EQ(t.Transform(xyz).GetType(), kXYZ);
    }
}

TEST(KvBrightenerCorrectionTrafo, PeakAndValleySearch)
{
    // Papers that end in 0.93; factors at amount 1 worked out by hand from index 3 to
    // the valley, 1 elsewhere. A peak needs both following values lower and a valley
    // both following values higher; a value followed by one change only (or one equal
    // value) is neither, and without a valley the search stops at index 16.
    struct Case
    {
        const char* what;
        std::vector<double> head; // indices 0..
        std::vector<double> want; // factors at indices 3..valley
    };
    const Case cases[] = {
        {"one higher, one equal",
         {0.8, 0.8, 0.8, 0.85, 0.95, 1.05, 1.1, 1.02, 0.95, 0.96, 0.95, 0.9, 0.92},
         {0.997884045705, 0.921362229102, 0.851127819549, 0.822421102214, 0.89202256245,
          0.958782498415, 0.946775618375, 0.952680767339, 1}},
        {"one equal, one higher",
         {0.8, 0.8, 0.8, 0.85, 0.95, 1.05, 1.1, 1.02, 0.95, 0.95, 0.97, 0.9, 0.92},
         {0.997884045705, 0.921362229102, 0.851127819549, 0.822421102214, 0.89202256245,
          0.958782498415, 0.956741677515, 0.93303786492, 1}},
        {"one higher, one lower, then higher",
         {0.8, 0.8, 0.8, 0.85, 0.95, 1.05, 1.1, 1.02, 0.95, 0.96, 0.94, 0.97, 0.96},
         {1.0533998006, 0.971483253589, 0.895238095238, 0.862494714588, 0.932739156269,
          0.999889196676, 0.985146310433, 1}},
        {"one lower, one higher before the peak",
         {0.8, 0.8, 0.8, 0.85, 0.95, 1.05, 0.98, 1.1, 1, 0.95, 0.92, 0.94, 0.95},
         {1.03098703888, 0.950813397129, 0.87619047619, 0.947508305648, 0.84650137741,
          0.929684210526, 0.974335074327, 1}},
        {"a higher value before a lower one",
         {0.8, 0.8, 0.8, 0.85, 0.95, 1.0, 1.05, 0.98, 1.1, 1.0, 0.95, 0.97, 0.99},
         {1.06460618146, 0.981818181818, 0.95, 0.913178294574, 0.981137909709, 0.872727272727,
          0.955801526718, 1}},
        {"an equal value two later",
         {0.8, 0.8, 0.8, 0.85, 0.95, 1.0, 1.1, 1.0, 1.1, 1.05, 1.0, 0.95, 0.97, 0.99},
         {1.05332204824, 0.972549019608, 0.943333333333, 0.868111163448, 0.960410958904,
          0.87404162103, 0.913713612654, 0.955327102804, 1}},
        {"no light at 410 nm, factors beyond 0.5..2 limited",
         {0, 0, 0, 0, 0.2, 1.05, 2.5, 1.02, 0.95, 0.9, 0.92, 0.94},
         {1, 2, 0.862377317339, 0.5, 0.892211633257, 0.953714429615, 1}},
        {"no valley",
         {0.8,  0.8,  0.8,  0.85, 0.95, 1.05, 1.1,  1.08, 1.07, 1.06, 1.05,
          1.04, 1.03, 1.02, 1.01, 1,    0.99, 0.98, 0.97, 0.96, 0.95},
         {1.05418634607, 0.972631578947, 0.90218487395, 0.878048780488, 0.907344632768,
          0.92523364486, 0.940218470705, 0.952781954887, 0.963392029657, 0.972472872644,
          0.980392156863, 0.987458745875, 0.993926345609, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KvVector paper = Spectrum(0.93);
        for (size_t k = 0; k < c.head.size(); ++k)
            paper(static_cast<int>(k)) = c.head[k];
        KvBrightenerCorrectionTrafo t;
        t.SetWhitepoint(paper, 1.0);
        const KvVector& e = t.GetSpectralCorrection();
        const int valley = 3 + static_cast<int>(c.want.size()) - 1;
        for (int k = 0; k < 36; ++k)
            EXPECT_NEAR(e(k), k >= 3 && k <= valley ? c.want[k - 3] : 1.0, 1e-11) << k;
    }
}

TEST(KvBrightenerCorrectionTrafo, NoCorrectionCases)
{
    // A fresh transform, amount 0 and a spectrum without a brightener peak all leave
    // colours as they are.
    KvVector flat = Spectrum(0.85);
    KvVector falling = Spectrum(0.9);
    KvVector rising = Spectrum(0.9);
    for (int k = 0; k < 36; ++k)
    {
        falling(k) = 1.2 - 0.01 * k; // no local maximum
        rising(k) = 0.5 + 0.01 * k;  // none either, and the search ends above 410 nm
    }
    // A peak whose valley is only as high as the short-wave end.
    KvVector lowValley = Spectrum(0.93);
    const double head[] = {0.8, 0.8, 0.8, 0.9, 1.0, 1.1, 1.0, 0.95, 0.9, 0.92, 0.94};
    for (int k = 0; k < 11; ++k)
        lowValley(k) = head[k];
    struct Case
    {
        KvVector paper;
        double amount;
    };
    const Case cases[] = {
        {KvVector(), -1}, {BrightenedPaper(), 0},           {flat, 1}, {falling, 1}, {rising, 1},
        {lowValley, 1},   {KvVector(3, kLab, 95, 0, -8), 0}};
    for (const Case& c : cases)
    {
        KvBrightenerCorrectionTrafo t;
        if (c.amount >= 0) t.SetWhitepoint(c.paper, c.amount);
        for (const KvVector& xyz : XYZGrid())
            ExpectNear(t.Transform(xyz), xyz, 1e-9);
        KvVector in = BrightenedPaper();
        KvVector out = t.Transform(in);
        if (out.GetType() == kRefl)
            ExpectNear(out, in, 1e-12);
        else
            ExpectNear(out, KvCIEConversion(kXYZ, in), 1e-9);
    }
}

TEST(KvBrightenerCorrectionTrafo, BadPaperKeepsTheCorrection)
{
    KvBrightenerCorrectionTrafo t;
    t.SetWhitepoint(BrightenedPaper(), 1.0);
    const KvVector before = t.GetDstWhite();
    // Too short for the peak search, and a type without a route to Lab.
    for (const KvVector& bad : {KvVector(3, kRefl, 0.5, 0.6, 0.7), KvVector(2, 0, 1.0, 2.0)})
    {
        EXPECT_THROW(t.SetWhitepoint(bad, 1.0), KvError);
        ExpectNear(t.GetDstWhite(), before, 0);
        EXPECT_EQ(t.GetDstType(kRefl), kRefl);
    }
    // A paper with a zero X, Y or Z would make the weights and the white scaling
    // divide by zero: error 22 (DivZero), the transform keeps its correction.
    const KvVector afterColour = KvVector(3, kXYZ, 40.0, 42.0, 30.0);
    const KvVector expected = t.Transform(afterColour);
    for (const KvVector& bad :
         {KvVector(3, kXYZ, 50.0, 50.0, 0.0), KvVector(3, kXYZ, 0.0, 50.0, 40.0),
          KvVector(3, kLab, 0.0, 0.0, 0.0), Spectrum(0.0)})
    {
        try
        {
            t.SetWhitepoint(bad, 1.0);
            ADD_FAILURE() << "no error";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 22u);
        }
        ExpectNear(t.GetDstWhite(), before, 0);
        ExpectNear(t.Transform(afterColour), expected, 0);
    }
    // An amount that is not a number made every later colour NaN: error 3, for spectral
    // and colorimetric papers alike, and the correction stays.
    for (double amount : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        for (const KvVector& paper : {BrightenedPaper(), KvVector(3, kLab, 95.0, 1.0, -8.0)})
        {
            EXPECT_EQ(ErrorOf([&] { t.SetWhitepoint(paper, amount); }), 3ul) << amount;
            ExpectNear(t.GetDstWhite(), before, 0);
            ExpectNear(t.Transform(afterColour), expected, 0);
            EXPECT_EQ(t.GetSpectralCorrection().GetDim(), 36);
        }
}

} // namespace file_KvBrightenerCorrectionTrafoTest
