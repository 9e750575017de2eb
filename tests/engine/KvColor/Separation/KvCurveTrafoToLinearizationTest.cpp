/*
 * Checks how a transform that maps a colour space to itself is turned into one sampled curve per
 * channel. A fake transform with known power curves and deliberate crosstalk is handed to
 * NewCurveTrafoToLinearization, and the returned curves are compared with the closed formula. The
 * crosstalk makes the comparison fail unless the other channels rest at their minimum while one is
 * sampled. Calls that yield no linearization are covered as well.
 */
#include "KvColor/Separation/KvColorLinearization.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"

namespace file_KvCurveTrafoToLinearizationTest
{

namespace
{
// Channel c becomes min + range * u^(c + 2) of its normalised value u, plus a tenth of
// the other channels' normalised values: their crosstalk vanishes only at their minimum.
class PowerCurves : public KvTrafo
{
public:
    PowerCurves(unsigned long type, int dim) : fType(type), fDim(dim) {}
    int GetSrcDim() const override { return fDim; }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return fType; }
    KvVector Transform(const KvVector& x) override
    {
        // Type 0 names no colour space, so its range comes from the norm space of the same
        // dimension.
        unsigned long rangeType =
            KvColorType::IsColorSpace(fType) ? fType : KvColorType::Dim2NormSpace(fDim);
        KvVector lo = KvColorType::GetMinValues(rangeType, 0);
        KvVector hi = KvColorType::GetMaxValues(rangeType, 0);
        KvVector y(fDim, fType);
        for (int c = 0; c < fDim; ++c)
        {
            double others = 0;
            for (int k = 0; k < fDim; ++k)
                if (k != c) others += (x[k] - lo[k]) / (hi[k] - lo[k]);
            double u = (x[c] - lo[c]) / (hi[c] - lo[c]);
            y[c] = lo[c] + (hi[c] - lo[c]) * (std::pow(u, c + 2) + 0.1 * others);
        }
        return y;
    }

private:
    unsigned long fType;
    int fDim;
};

TEST(NewCurveTrafoToLinearization, SamplesEveryChannelAcrossTheNominalRange)
{
    // Lab (a* and b* from -128) and an untyped two-channel transform (norm range).
    for (unsigned long type : {KvSig("Lab "), 0ul})
    {
        int dim = type == 0 ? 2 : 3;
        PowerCurves curves(type, dim);
        KvSmartPtr<KvColorLinearization> lin(NewCurveTrafoToLinearization(&curves), true);
        ASSERT_NE(lin.Get(), nullptr);
        EXPECT_EQ(lin->GetSrcType(), type);
        ASSERT_EQ(lin->GetDim(), dim);
        for (int c = 0; c < dim; ++c)
        {
            KvVector samples = lin->GetCurve(c).GetInterpolationCurve();
            ASSERT_EQ(samples.GetDim(), 256);
            // Sample j stands for u = j / 255, so channel 0 at j = 51 gives 0.2^2 = 0.04. Holding
            // a* at 0 instead of -128 would add about 0.05 to the L* samples, far beyond the
            // tolerance.
            for (int j : {0, 51, 128, 255})
                EXPECT_NEAR(samples[j], std::pow(j / 255.0, c + 2), 1e-12)
                    << type << " channel " << c << " sample " << j;
        }
    }
}

TEST(NewCurveTrafoToLinearization, NullWithoutTransformAndError3ForAnotherType)
{
    EXPECT_EQ(NewCurveTrafoToLinearization(nullptr), nullptr);
    // A transform with no source channels has nothing to sample and gives null, not an error.
    PowerCurves none(KvSig("RGB "), 0);
    EXPECT_EQ(NewCurveTrafoToLinearization(&none), nullptr);
    // Source and destination types differ here, so channel c has no matching output to form a
    // curve.
    KvDefaultColorTrafo toLab(KvSig("RGB "), KvSig("Lab "));
    EXPECT_EQ(ErrorOf([&] { NewCurveTrafoToLinearization(&toLab); }), 3u);
}
} // namespace

} // namespace file_KvCurveTrafoToLinearizationTest
