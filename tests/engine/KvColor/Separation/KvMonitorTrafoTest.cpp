// The display model: a fresh model, the correction's size by patch count, its zero on
// the grey axis, and a fit to a synthetic display.
#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/Separation/KvMonitorCalibration.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "engine/KvColor/Separation/SyntheticDisplay.h"

namespace file_KvMonitorTrafoTest
{

namespace
{

using displaytest::SyntheticXYZ;

// The patches of this file's display charts.
void Chart(int count, KvMatrix& rgb, KvMatrix& xyz)
{
    displaytest::Chart(count, rgb, xyz, 12345);
}

} // namespace

TEST(KvMonitorTrafo, FreshModel)
{
    KvMonitorTrafo model;
    const KvVector white = model.RGB2XYZ(WhiteRGB());
    EXPECT_NEAR(white[0], 96.42, 1e-6);
    EXPECT_NEAR(white[1], 100.0, 1e-6);
    EXPECT_NEAR(white[2], 82.49, 1e-6);
    const KvVector black = model.RGB2XYZ(BlackRGB());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(black[i], 0.0, 1e-9);
    // Gamma 2.0: a mid grey gives a quarter of the white.
    EXPECT_NEAR(model.RGB2XYZ(KvVector(3, 'RGB ', 127.5, 127.5, 127.5))[1], 25.0, 1e-6);
    // Saturated colours, one with a channel at 0 and another at 255, so the way back is tried at
    // both ends of the range as well as inside it.
    for (const KvVector& v : {KvVector(3, 'RGB ', 10, 200, 90), KvVector(3, 'RGB ', 255, 0, 31)})
    {
        const KvVector back = model.XYZ2RGB(model.RGB2XYZ(v));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], v[i], 1e-4);
    }
    // A fresh model carries a calibration but no correction, so the correction getter can return
    // null and callers must check it.
    EXPECT_EQ(model.GetRGB2LinRGBTrafo(), nullptr);
    EXPECT_NE(model.GetCalibrationTrafo(), nullptr);
}

TEST(KvMonitorTrafo, CorrectionBySizeAndZeroOnGrey)
{
    KvMonitorTrafo model;
    KvMatrix rgb, xyz;
    struct Case
    {
        int patches;
        int terms; // 0: no correction
    };
    // The model is reused, so the order of the cases matters. 29 patches after 30 must remove the
    // correction just built, and 49 after 50 must go back from 24 terms to 12; anything left over
    // from the previous case would fail.
    for (const Case c : {Case{30, 12}, Case{29, 0}, Case{50, 24}, Case{49, 12}})
    {
        Chart(c.patches, rgb, xyz);
        model.SetColors(rgb, xyz);
        model.CalcCurve(rgb, xyz);
        model.CalcCorrection(rgb, xyz);
        if (c.terms == 0)
        {
            EXPECT_EQ(model.GetRGB2LinRGBTrafo(), nullptr) << c.patches;
            EXPECT_EQ(model.GetLinRGB2RGBTrafo(), nullptr) << c.patches;
            continue;
        }
        KvRGBMinSqrCorrectionTrafo* corr = model.GetRGB2LinRGBTrafo();
        ASSERT_NE(corr, nullptr) << c.patches;
        EXPECT_NE(model.GetLinRGB2RGBTrafo(), nullptr);
        // The number of terms shows as the dimension of the parameter vector; the colour passed in
        // does not affect it.
        EXPECT_EQ(corr->GetSrc2Param()->Transform(KvVector(3, 'RGB ', 30, 200, 90)).GetDim(),
                  c.terms)
            << c.patches;
        // The terms carry the channel spread as a factor, which is 0 for a grey, so the correction
        // must return greys unchanged, black and white included.
        for (double g : {0.0, 17.0, 128.0, 255.0})
        {
            const KvVector grey(3, 'RGB ', g, g, g);
            const KvVector out = corr->Transform(grey);
            for (int i = 0; i < 3; ++i)
                EXPECT_DOUBLE_EQ(out[i], g) << c.patches << " " << g;
        }
    }
    // A patch beyond the white by 1.5 is left out: 30 patches, one of them 256.5 in
    // red, leave 29 and no correction; 256.0 stays in.
    Chart(30, rgb, xyz);
    // Row 0 is red and the column is the patch. Only CalcCorrection runs again from here on, so
    // the model keeps the colours and curves of the 49-patch chart from the loop.
    rgb(0, 25) = 256.5;
    model.CalcCorrection(rgb, xyz);
    EXPECT_EQ(model.GetRGB2LinRGBTrafo(), nullptr);
    rgb(0, 25) = 256.0;
    model.CalcCorrection(rgb, xyz);
    EXPECT_NE(model.GetRGB2LinRGBTrafo(), nullptr);
}

TEST(KvMonitorTrafo, FitsASyntheticDisplay)
{
    KvMatrix rgb, xyz;
    // 40 patches lie between the limits of 30 and 50, so the fit is made with the 12-term
    // correction.
    Chart(40, rgb, xyz);
    KvMonitorTrafo model;
    model.SetColors(rgb, xyz);
    model.CalcCurve(rgb, xyz);
    model.CalcCorrection(rgb, xyz);
    KvColorDifference de(KvColorDifference::kDeltaE2000);
    double worst = 0;
    for (int i = 0; i < rgb.Width(); ++i)
        worst = std::max(worst, de.Delta(model.RGB2XYZ(rgb.GetColVector(i)), xyz.GetColVector(i)));
    EXPECT_LT(worst, 1.0);
    // The way back finds the device values of a measured colour.
    const KvVector v(3, 'RGB ', 200, 120, 60);
    // The XYZ comes from the synthetic display and not from the model, so this checks the inverse
    // against the display itself. Hence the wide tolerance of 2 device units, against 1e-4 in the
    // fresh model's round trip.
    const KvVector back = model.XYZ2RGB(SyntheticXYZ(v));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], v[i], 2.0) << i;
}

TEST(KvMonitorTrafo, FailuresLeaveTheModel)
{
    KvMonitorTrafo model;
    // Neither patch has three equal channels, so the curve calculation finds no grey to work from.
    KvMatrix rgb(3, 2, 'RGB '), xyz(3, 2, 'XYZ ');
    rgb.SetColVector(0, KvVector(3, 'RGB ', 255, 0, 0));
    rgb.SetColVector(1, KvVector(3, 'RGB ', 0, 40, 255));
    try
    {
        model.CalcCurve(rgb, xyz);
        ADD_FAILURE() << "no grey patch accepted";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 23u);
    }
    try
    {
        model.SetColors(KvMatrix(), xyz);
        ADD_FAILURE() << "empty chart accepted";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 7u);
    }
    // Both failed calls must leave the fresh white of Y 100 in place.
    EXPECT_NEAR(model.RGB2XYZ(WhiteRGB())[1], 100.0, 1e-6);
    // A copied calibration does not follow later changes to the original.
    KvColorLinearization cal('RGB ');
    cal.SetDim(3);
    cal.SetCurves(1.5);
    model.SetCalibration(cal);
    cal.SetCurves(1.0);
    // Half of 255 under the exponent 1.5 gives 255 * 0.35355, about 90.16. A model that followed
    // the later change to 1.0 would return 127.5.
    EXPECT_NEAR(model.GetCalibrationTrafo()->Linearize(KvVector(3, 'RGB ', 127.5, 127.5, 127.5))[0],
                255 * std::pow(0.5, 1.5), 1e-6);
}

TEST(KvRGBCorrectionParamTrafo, TermsInTheirOrder)
{
    // Source range 10..250; x = (130, 70, 190): v = (0.5, 0.25, 0.75), spread 0.5.
    for (int samples : {30, 50})
    {
        KvMatrix src(3, samples, 'RGB ');
        for (int i = 0; i < samples; ++i)
            src.SetColVector(i, KvVector(3, 'RGB ', 100, 100, 100));
        // The minimum sits in red and the maximum in blue, so the range has to be taken over all
        // channels together: (130 - 10) / 240 = 0.5, (70 - 10) / 240 = 0.25, (190 - 10) / 240 =
        // 0.75.
        src(0, 0) = 10;
        src(2, 1) = 250;
        KvRGBCorrectionParamTrafo params;
        params.SetSrcData(src);
        const KvVector p = params.Transform(KvVector(3, 'RGB ', 130, 70, 190));
        ASSERT_EQ(p.GetDim(), samples >= 50 ? 24 : 12);
        const double v[3] = {0.5, 0.25, 0.75};
        int n = 0;
        for (int k = 0; k < 3; ++k)
        {
            // c is the channel itself, a and b the next two in cyclic order. For k = 0 this gives
            // c = 0.5, a = 0.25, b = 0.75.
            const double a = v[(k + 1) % 3], b = v[(k + 2) % 3], c = v[k];
            const double t = c * (1 - c), t2 = t * (2 * c - 1);
            // The four products are weights that sum to 1, here 0.1875, 0.0625, 0.5625 and 0.1875
            // for k = 0.
            const double base[4] = {a * b, a * (1 - b), (1 - a) * b, (1 - a) * (1 - b)};
            for (double f : base)
            {
                EXPECT_NEAR(p[n], f * t * 0.5, 1e-12) << samples << " " << n;
                ++n;
            }
            // With 50 samples the second four terms follow directly after the first four of the
            // same channel, so green starts at index 8 and not at 4.
            if (samples < 50) continue;
            for (double f : base)
            {
                // t2 changes sign at c = 0.5: it is 0 for red, -0.09375 for green at 0.25 and
                // +0.09375 for blue at 0.75.
                EXPECT_NEAR(p[n], f * t2 * 0.5, 1e-12) << samples << " " << n;
                ++n;
            }
        }
        // Worked number: the first term 0.25 * 0.75 * 0.25 * 0.5.
        EXPECT_NEAR(p[0], 0.0234375, 1e-12);
    }
}

} // namespace file_KvMonitorTrafoTest
