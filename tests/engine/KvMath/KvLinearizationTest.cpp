// Per-channel curves: identity, gamma and sampled curves, their inverses, the identity
// test and sampled ICC parametric curves.
#include <gtest/gtest.h>

#include <cmath>

#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLinearization.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"

TEST(KvCurveLinearization, ApplyAndInvert)
{
    KvCurveLinearization curve;
    EXPECT_DOUBLE_EQ(curve.Apply(0.3), 0.3);
    EXPECT_TRUE(curve.isUnit(0.0));
    curve.SetCurve(2.0);
    EXPECT_DOUBLE_EQ(curve.Apply(0.5), 0.25);
    EXPECT_DOUBLE_EQ(curve.Apply(-0.5), -0.25); // odd extension
    EXPECT_DOUBLE_EQ(curve.Invert(0.25), 0.5);
    EXPECT_FALSE(curve.isUnit(0.5));

    // Samples 0, 0.5, 0.6, 1 on 0, 1/3, 2/3, 1; held constant outside.
    curve.SetInterpolationCurve(KvVector(4, 0, 0.0, 0.5, 0.6, 1.0));
    EXPECT_NEAR(curve.Apply(1.0 / 6.0), 0.25, 1e-12);
    EXPECT_NEAR(curve.Apply(0.5), 0.55, 1e-12);
    EXPECT_DOUBLE_EQ(curve.Apply(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(curve.Apply(2.0), 1.0);
    EXPECT_NEAR(curve.Invert(0.55), 0.5, 1e-12);
    EXPECT_NEAR(curve.Invert(0.8), 5.0 / 6.0, 1e-12);
    // Falling samples invert too; a value beyond both ends goes to the nearer end.
    curve.SetInterpolationCurve(KvVector(3, 0, 1.0, 0.4, 0.0));
    EXPECT_NEAR(curve.Invert(0.7), 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(curve.Invert(1.5), 0.0);
    EXPECT_DOUBLE_EQ(curve.Invert(-0.5), 1.0);

    curve.SetInterpolationCurve(KvVector(3, 0, 0.0, 0.5 + 1e-6, 1.0));
    EXPECT_TRUE(curve.isUnit(2e-6));
    EXPECT_FALSE(curve.isUnit(5e-7));
}

TEST(KvCurveLinearization, ParametricCurveSamples)
{
    // Type 3 (sRGB): the linear toe below d, the power above; clamped to 0..1.
    const double values[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const KvVector p(5, 0, values);
    KvVector s = KvCurveLinearization::CalcParametricCurve(3, p, 5);
    ASSERT_EQ(s.GetDim(), 5);
    EXPECT_DOUBLE_EQ(s[0], 0.0);
    EXPECT_NEAR(s[2], 0.21404114, 1e-8);
    EXPECT_NEAR(s[4], 1.0, 1e-12);
    EXPECT_EQ(ErrorOf([&] { KvCurveLinearization::CalcParametricCurve(5, p, 5); }), 3u);
}

TEST(KvVectorLinearization, ChannelsAndErrors)
{
    KvSmartPtr<KvVectorLinearization> lin(new KvVectorLinearization(), true);
    lin->SetDim(2);
    lin->GetCurve(1).SetCurve(0.5);
    KvVector y = lin->Transform(KvVector(2, 'nm02', 0.36, 0.36));
    EXPECT_DOUBLE_EQ(y[0], 0.36);
    EXPECT_DOUBLE_EQ(y[1], 0.6);
    EXPECT_EQ(y.GetType(), static_cast<unsigned long>('nm02'));
    EXPECT_DOUBLE_EQ(lin->DeLinearize(y)[1], 0.36);
    EXPECT_EQ(lin->GetProperty(KvTrafo::kPropChannelWise), 1);
    EXPECT_EQ(ErrorOf([&] { lin->Transform(KvVector(3, 0)); }), 23u);
    EXPECT_EQ(ErrorOf([&] { lin->GetCurve(2); }), 7u);
}
