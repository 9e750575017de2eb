// Display calibration: the settings' limits, target white and black, the tone-curve
// selector, the white search's error and the calibration curves of a display model.
#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/Separation/KvMonitorCalibration.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

namespace file_KvMonitorCalibrationTest
{

TEST(KvMonitorCalibrationSettings, LuminanceBrightnessAndWhite)
{
    KvMonitorCalibrationSettings s;
    EXPECT_EQ(s.GetBrightness(), 1.0);
    EXPECT_EQ(s.GetLuminance(), 0.0);
    EXPECT_EQ(s.GetCurveParam(), 2.0);
    EXPECT_EQ(s.GetWhiteMode(), 5000);
    s.SetLuminance(5);
    EXPECT_EQ(s.GetLuminance(), 10.0);
    EXPECT_EQ(s.GetBrightness(), 0.0);
    s.SetLuminance(0);
    EXPECT_EQ(s.GetLuminance(), 10.0);
    s.SetBrightness(0.05);
    EXPECT_EQ(s.GetBrightness(), 0.1);
    EXPECT_EQ(s.GetLuminance(), 0.0);
    s.SetBrightness(100);
    EXPECT_EQ(s.GetBrightness(), 1.0);
    s.SetBrightness(-1);
    EXPECT_EQ(s.GetBrightness(), 1.0);
    // 6500 K at 120 cd/m2.
    s.SetWhiteMode(6500);
    s.SetLuminance(120);
    const KvVector d65 = KvSpectralConversion::Temperatur2XYZ(6500, Observer2Deg());
    const KvVector w = s.GetWhiteXYZ();
    EXPECT_NEAR(w[1], 120, 1e-9);
    EXPECT_NEAR(w[0] / w[1], d65[0] / d65[1], 1e-9);
    s.SetWhiteMode(0);
    EXPECT_NEAR(s.GetWhiteXYZ()[2], 82.49, 1e-9);
    s.SetWhiteMode(-1);
    s.SetWhiteXYZ(KvVector(3, 'XYZ ', 90, 95, 100));
    EXPECT_EQ(s.GetWhiteXYZ()[2], 100);
}

TEST(MonitorCalibrator, TargetBlack)
{
    MonitorCalibrator cal;
    KvMonitorCalibrationSettings s;
    const KvVector w = s.GetWhiteXYZ();
    const KvVector n(3, 'XYZ ', 0.5, 0.52, 0.6);
    const KvVector b = cal.GetTargetBlack(n, s);
    const double f = (n * w) / (w * w);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(b[i], w[i] * f, 1e-12);
    // A wanted black of Y 0.8: kept over a display black of Y 0.5, scaled along its own
    // direction under one of Y 1.0.
    s.SetBlackXYZ(KvVector(3, 'XYZ ', 0.7, 0.8, 0.9));
    EXPECT_EQ(cal.GetTargetBlack(n, s)[1], 0.8);
    const KvVector n1(3, 'XYZ ', 0.9, 1.0, 0.8);
    const KvVector t = s.GetBlackXYZ();
    const KvVector b1 = cal.GetTargetBlack(n1, s);
    EXPECT_NEAR(b1[2], t[2] * (n1 * t) / (t * t), 1e-12);
    // A negative Y: the display's own black.
    s.SetBlackXYZ(KvVector(3, 'XYZ ', 0, -1, 0));
    EXPECT_EQ(cal.GetTargetBlack(n1, s)[0], 0.9);
}

TEST(MonitorCalibrator, ToneCurveSelector)
{
    MonitorCalibrator cal;
    KvMonitorCalibrationSettings s;
    s.SetWhiteMode(0);
    struct Case
    {
        double displayGamma;
        double param;
        double wanted; // the target's gamma
    };
    for (const Case c : {Case{2.23, -1, 2.2}, Case{0.7, -1, 1.0}, Case{3.4, -1, 3.0},
                         Case{2.0, 1.8, 1.8}, Case{2.0, -16, 1 / 0.45}})
    {
        KvRGBXYZCurveTrafo display(0, 0);
        display.SetCurve(c.displayGamma);
        KvRGBXYZCurveTrafo target(0, 0);
        s.SetCurveParam(c.param);
        cal.CalcTargetTrafo(target, display, s);
        EXPECT_NEAR(target.GetCurve(0).Linearize(0.5), std::pow(0.5, c.wanted), 1e-4)
            << c.displayGamma << " " << c.param;
    }
    // DICOM between black Y 0.5 and white Y 120: equal steps of the JND index.
    s.SetCurveParam(-12);
    s.SetLuminance(120);
    s.SetBlackXYZ(KvVector(3, 'XYZ ', 0, -1, 0));
    KvRGBXYZCurveTrafo display(0, 0);
    display.SetCurve(2.2);
    display.Scale2White(KvVector(3, 'XYZ ', 115.7, 120, 99));
    display.SetBlack(KvVector(3, 'XYZ ', 0.48, 0.5, 0.41));
    KvRGBXYZCurveTrafo target(0, 0);
    cal.CalcTargetTrafo(target, display, s);
    const double jb = KvCdm2ToDICOMJND(0.5), jw = KvCdm2ToDICOMJND(120);
    const double lb = KvDICOMJNDToCdm2(jb), lw = KvDICOMJNDToCdm2(jw);
    const double mid = (KvDICOMJNDToCdm2(jb + 128 / 255.0 * (jw - jb)) - lb) / (lw - lb);
    EXPECT_NEAR(target.GetCurve(1).Linearize(128 / 255.0), mid, 1e-6);
    EXPECT_NEAR(target.GetCurve(1).Linearize(1.0), 1.0, 1e-9);
}

TEST(MonitorCalibrator, WhiteSearchError)
{
    KvRGBXYZCurveTrafo* model = new KvRGBXYZCurveTrafo(0, 0);
    KvWhiteRGBErrorFunc func(*model, true);
    func.SetTarget(D50XYZ());
    KvVector rgb(3, 'RGB ', 200, 100, 50), error;
    func.CalcError(error, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 155);
    EXPECT_EQ(rgb[2], 105);
    // The model's own white scaled to the target: no error.
    KvVector white = WhiteRGB();
    func.SetTarget(model->Convert('XYZ ', WhiteRGB()) * 0.5);
    EXPECT_NEAR(func.CalcError(error, white), 0.0, 1e-9);
}

TEST(MonitorCalibrator, CalibrationCurvesOfADisplay)
{
    // A fresh display model has gamma 2.0 and a D50 white; the target gamma 2.2 with the
    // display's white asks for channel curves t^(2.2/2.0).
    KvMonitorTrafo display;
    KvMonitorCalibrationSettings s;
    s.SetWhiteMode(0);
    s.SetCurveParam(2.2);
    MonitorCalibrator cal;
    KvColorLinearization curves;
    cal.TrafoToLinearization(display, curves, s, 11);
    ASSERT_EQ(curves.GetDim(), 3);
    for (int c = 0; c < 3; ++c)
        for (double t : {0.1, 0.5, 0.8})
            EXPECT_NEAR(curves.GetCurve(c).Linearize(t), std::pow(t, 1.1), 0.01) << c << " " << t;
    // Without a display the table operations are clear errors; SetLinearGammaTable
    // tolerates only error 40.
    EXPECT_EQ(cal.GetMonitorIndex(), 0);
    cal.SetMonitorIndex(3);
    EXPECT_EQ(cal.GetMonitorIndex(), 3);
    try
    {
        cal.SetLinearGammaTable();
        ADD_FAILURE() << "no display, yet no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 7u);
    }
}

} // namespace file_KvMonitorCalibrationTest
