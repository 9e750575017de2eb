#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "TestSupport.h"

namespace file_KvInkSplitTrafoTest
{

namespace
{

// Six inks to Lab: every ink darkens L* linearly with its coverage.
class LinearSixInks : public KvTrafo
{
public:
    int GetSrcDim() const override { return 6; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return '6CLR'; }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    KvVector Transform(const KvVector& v) override
    {
        double L = 100.0;
        for (int r = 0; r < 6; ++r)
            L -= 0.6 * v[r];
        return KvVector(3, 'Lab ', L, 0, 0);
    }
};

double Curve(const KvInkSplitTrafo& split, int channel, int sample)
{
    return split.GetDstCurves()->GetCurve(channel).GetInterpolationCurve()[sample];
}

} // namespace

TEST(KvInkSplitTrafoTest, MappingAndSplitChannels)
{
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    EXPECT_EQ(split.GetSplitMatrix().Height(), 6);
    EXPECT_EQ(split.GetSplitMatrix().Width(), 4);
    EXPECT_EQ(split.GetDstType(0), '6CLR');
    EXPECT_EQ(split.GetSrcType(), 'CMYK');
    EXPECT_EQ(split.GetSplitMatrix()(3, 3), 1.0);
    EXPECT_EQ(split.GetSplitMatrix()(4, 0), 0.0);
    split.CopyChannel(0, 4, 1);
    EXPECT_TRUE(split.IsSplitted(0));
    EXPECT_TRUE(split.IsSplitted(4));
    EXPECT_FALSE(split.IsSplitted(1));
    EXPECT_FALSE(split.IsSplitted(6));
    EXPECT_FALSE(split.IsSplitted(-1));
    KvVector out = split.Transform(KvVector(4, 0, 30, 20, 10, 5));
    ASSERT_EQ(out.GetDim(), 6);
    EXPECT_EQ(out.GetType(), '6CLR');
    EXPECT_EQ(out[0], 30.0);
    EXPECT_EQ(out[4], 30.0);
    EXPECT_EQ(out[3], 5.0);
    split.SetSolidChannel(0); // the plain mapping feeds cyan to channel 0 alone
    EXPECT_EQ(split.GetPlainMatrix()(4, 0), 0.0);
    EXPECT_EQ(split.GetSplitMatrix()(4, 0), 1.0);
}

TEST(KvInkSplitTrafoTest, DstCurvesFromParameters)
{
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    split.CopyChannel(0, 4, 1);
    split.CalcDstCurves(0, 4, 20, 100, 80, 20);
    ASSERT_NE(split.GetDstCurves(), nullptr);
    EXPECT_EQ(split.GetPlainMatrix()(4, 0), 0.0);
    double peak = 0;
    for (int i = 0; i < 256; ++i)
        peak = std::max(peak, Curve(split, 4, i));
    EXPECT_NEAR(peak, 0.8, 1e-4);
    EXPECT_NEAR(Curve(split, 4, 255), 0.2, 1e-12);
    EXPECT_NEAR(Curve(split, 4, 1), 2.98564 / 255, 1e-4); // starts with slope g
    for (int i = 0; i <= 51; ++i)
        EXPECT_NEAR(Curve(split, 0, i), 0.0, 1e-12) << i; // to 0.2
    EXPECT_GT(Curve(split, 0, 53), 0.0);
    EXPECT_NEAR(Curve(split, 0, 255), 1.0, 1e-12);
    // Together they print the tone: 1 - l = (1 - t m)(1 - dark).
    const double t = 1 / (0.01 * (0.2 - 2.985640646) * 20 + 2.985640646);
    for (int i : {60, 128, 200})
    {
        const double l = i / 255.0;
        EXPECT_NEAR((1 - t * Curve(split, 4, i)) * (1 - Curve(split, 0, i)), 1 - l, 1e-9);
    }
    // The solid limit D scales the dark curve.
    split.CalcDstCurves(0, 4, 20, 90, 80, 20);
    EXPECT_NEAR(Curve(split, 0, 255), 0.9, 1e-12);

    // dark == light: a straight dark ramp from darkStart, into the held curves.
    split.CalcDstCurves(1, 1, 20, 80, 0, 0);
    EXPECT_NEAR(Curve(split, 1, 0), 0.0, 1e-12);
    EXPECT_NEAR(Curve(split, 1, 255), 0.8, 1e-12);
    EXPECT_NEAR(Curve(split, 1, 153), (60.0 - 20) * 0.8 / 80, 1e-12);
}

TEST(KvInkSplitTrafoTest, DstCurveFailures)
{
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    struct Case
    {
        double darkStart, darkMax, lightMax, lightEnd;
    } bad[] = {{-1, 100, 80, 20}, {101, 100, 80, 20}, {50, 50, 80, 20},  {20, 101, 80, 20},
               {20, 100, -1, 20}, {20, 100, 101, 20}, {20, 100, 80, 101}};
    for (const Case& k : bad)
        EXPECT_EQ(
            ErrorOf([&]
                    { split.CalcDstCurves(0, 4, k.darkStart, k.darkMax, k.lightMax, k.lightEnd); }),
            3u);
    EXPECT_EQ(split.GetDstCurves(), nullptr);
    // A record of one channel as the first: its curve from 20 % on up to 80 % at full tone
    // (it used to reach the curves before they existed: 20).
    EXPECT_EQ(ErrorOf([&] { split.CalcDstCurves(1, 1, 20, 80, 0, 0); }), 0u);
    EXPECT_EQ(Curve(split, 1, 51), 0.0);
    EXPECT_NEAR(Curve(split, 1, 255), 0.8, 1e-12);
    // The limits themselves are accepted; no light ink (lightMax 0) leaves the dark ramp.
    EXPECT_EQ(ErrorOf([&] { split.CalcDstCurves(0, 4, 0, 100, 0, 0); }), 0u);
    EXPECT_NEAR(Curve(split, 0, 128), 128 / 255.0, 1e-12);
    EXPECT_EQ(Curve(split, 4, 128), 0.0);
    // A light ink that alone reaches the full tone: the dark curve stays finite.
    split.CalcDstCurves(0, 4, 0, 100, 100, 100);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(std::isfinite(Curve(split, 0, i)));
}

TEST(KvInkSplitTrafoTest, BlendModes)
{
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    split.CopyChannel(0, 4, 0.5);
    split.SetSolidChannel(0);
    split.SetMode(1);
    // Split path (light ink 0.5 c) up to a total of 125, plain from 200, 1:1 halfway.
    struct Case
    {
        double c, m, light;
    } cases[] = {{50, 75, 25}, {100, 100, 0}, {60, 102.5, 15}};
    for (const Case& k : cases)
    {
        KvVector out = split.Transform(KvVector(4, 0, k.c, k.m, 0, 0));
        EXPECT_NEAR(out[4], k.light, 1e-12) << k.c + k.m;
        EXPECT_NEAR(out[0], k.c, 1e-12);
    }
    split.SetMode(2);
    EXPECT_EQ(split.Transform(KvVector(4, 0, 40, 40, 40, 0))[4], 0.0); // grey: plain
    // hi 60, lo 10: j = (60 - 30) / 70.
    EXPECT_NEAR(split.Transform(KvVector(4, 0, 60, 10, 10, 0))[4], 30.0 * 30 / 70, 1e-12);
    split.SetMode(3);
    EXPECT_EQ(ErrorOf([&] { split.Transform(KvVector(4, 0, 0, 0, 0, 0)); }), 3u);
}

TEST(KvInkSplitTrafoTest, AppendToTrafoUnrollsTheSplit)
{
    KvSmartPtr<KvInkSplitTrafo> split(new KvInkSplitTrafo, true);
    split->Init(4, 6, true);
    split->CopyChannel(0, 4, 1);
    split->CalcDstCurves(0, 4, 20, 100, 80, 20);
    KvSmartPtr<KvTrafoList> list(new KvTrafoList, true);
    split->AppendToTrafo(list.Get());
    KvVector in(4, 'CMYK', 40, 20, 10, 0);
    KvVector chained = list->Transform(in);
    KvVector direct = split->Transform(in);
    ASSERT_EQ(chained.GetDim(), 6);
    EXPECT_EQ(chained.GetType(), '6CLR');
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(chained[i], direct[i], 1e-9) << i;
    EXPECT_EQ(ErrorOf([&] { split->AppendToTrafo(nullptr); }), 3u);
    split->SetMode(5);
    EXPECT_EQ(ErrorOf([&] { split->AppendToTrafo(list.Get()); }), 3u);
}

TEST(KvInkSplitTrafoTest, SourceLinearizationFromTheModel)
{
    KvInkSplitTrafo split;
    split.Init(4, 6, true);
    split.CopyChannel(0, 4, 1); // every relative tone stays linear in this model
    LinearSixInks model;
    split.CalcSrcLinearization(&model, KvVector());
    KvColorLinearization* lin = split.GetSrcLinearization();
    ASSERT_NE(lin, nullptr);
    ASSERT_EQ(lin->GetDim(), 4);
    EXPECT_EQ(lin->GetSrcType(), 'CMYK');
    EXPECT_NEAR(lin->GetCurve(1).Linearize(0.5), 0.5, 0.01); // magenta is linear
    EXPECT_NEAR(lin->GetCurve(0).Linearize(1.0), 1.0, 0.01);
    // An ink limit of 50 % on cyan ends its curve at 0.5.
    split.CalcSrcLinearization(&model, KvVector(1, 'CMYK', 50.0));
    EXPECT_NEAR(split.GetSrcLinearization()->GetCurve(0).Linearize(1.0), 0.5, 0.01);
    EXPECT_NEAR(split.GetSrcLinearization()->GetCurve(0).Linearize(0.5), 0.25, 0.01);
    split.CalcSrcLinearization(nullptr, KvVector());
    EXPECT_EQ(split.GetSrcLinearization(), nullptr);
}

} // namespace file_KvInkSplitTrafoTest
