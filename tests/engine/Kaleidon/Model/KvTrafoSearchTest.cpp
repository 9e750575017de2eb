#include <gtest/gtest.h>

#include <cmath>

#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvSpline.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvTrafoSearchTest
{

namespace
{
const unsigned long kLab = KvSig("Lab ");
const unsigned long kCMYK = KvSig("CMYK");

KvVector Cmyk(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

// One ink of 0..100 printing a grey of L* 100 - value: balances are exact fractions.
class GreyWedge : public KvTrafo
{
public:
    int GetSrcDim() const override { return 1; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return KvSig("GRAY"); }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector& in) override
    {
        ++calls;
        return KvVector(3, kLab, 100.0 - in[0], 0.0, 0.0);
    }
    int calls = 0;
};

// x -> scale * x on one channel of a colour of dim channels.
class Ramp : public KvDoubleToVectorFunc
{
public:
    Ramp(unsigned long type, int dim, int channel, double scale)
        : fScale(scale), fType(type), fDim(dim), fChannel(channel)
    {
    }
    KvVector f(double x) const override
    {
        KvVector v(fDim, fType, 0.0, 0.0, 0.0, 0.0);
        v[fChannel] = fScale * x;
        return v;
    }
    double fScale;

private:
    unsigned long fType;
    int fDim;
    int fChannel;
};

// The analytic printer with its inks fed in the order black, yellow, cyan, magenta:
// the solids still name the role of each source channel.
class PermutedModel : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kCMYK; }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    // Channels: 0 black, 1 yellow, 2 cyan, 3 magenta of the analytic printer.
    KvVector Transform(const KvVector& in) override
    {
        return fPrinter.Transform(Cmyk(in[2], in[3], in[1], in[0]));
    }

private:
    AnalyticCMYKModel fPrinter;
};

TEST(GetTrafoToPrimaries, NamesTheChannelsOfTheSolids)
{
    AnalyticCMYKModel printer;
    int c, m, y, k;
    GetTrafoToPrimaries(&printer, c, m, y, k);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(k, 3);

    PermutedModel permuted;
    GetTrafoToPrimaries(&permuted, c, m, y, k);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(k, 0);

    // A display: its red, green and blue solids are no printing primaries; its
    // channels qualify only where an aim finds a colourful column.
    AnalyticRGBModel display;
    GetTrafoToPrimaries(&display, c, m, y, k);
    EXPECT_EQ(k, -1); // no dark solid

    // One ink whose solid is black: only the black role.
    GreyWedge grey;
    GetTrafoToPrimaries(&grey, c, m, y, k);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(m, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(k, 0);

    c = m = y = k = 5;
    GetTrafoToPrimaries(nullptr, c, m, y, k);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(m, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(k, -1);
}

TEST(GetTrafoToContraryPrimary, OppositeInkOfAHue)
{
    AnalyticCMYKModel printer;
    // Red lies between magenta and yellow, so cyan is opposite; and so on.
    EXPECT_EQ(GetTrafoToContraryPrimary(&printer, KvVector(3, kLab, 50, 60, 40)), 0);
    EXPECT_EQ(GetTrafoToContraryPrimary(&printer, KvVector(3, kLab, 50, -60, 30)), 1);
    EXPECT_EQ(GetTrafoToContraryPrimary(&printer, KvVector(3, kLab, 30, 20, -50)), 2);
    // The colour is converted from its own type.
    EXPECT_EQ(GetTrafoToContraryPrimary(&printer, KvVector(3, KvSig("RGB "), 0, 0, 255)), 2);

    EXPECT_EQ(ErrorOf([] { GetTrafoToContraryPrimary(nullptr, KvVector(3, kLab, 50, 0, 0)); }), 3u);
    GreyWedge oneChannel;
    EXPECT_EQ(ErrorOf([&] { GetTrafoToContraryPrimary(&oneChannel, KvVector(3, kLab)); }), 3u);
}

TEST(KvBalanceColorTrafo, BalanceBetweenTheEnds)
{
    GreyWedge wedge;
    Ramp path(KvSig("GRAY"), 1, 0, 100.0);
    KvBalanceColorTrafo balance(&wedge, path, KvColorDifference::kDeltaE76);
    balance.SetEndpoints(KvVector(3, kLab, 100, 0, 0), KvVector(3, kLab, 0, 0, 0));
    EXPECT_DOUBLE_EQ(balance.CalcBalance(KvVector(3, kLab, 75, 0, 0)), 0.25);
    EXPECT_DOUBLE_EQ(balance.CalcBalance(KvVector(3, kLab, 100, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(balance.CalcBalance(KvVector(3, kLab, 0, 0, 0)), 1.0);
    // Off the line: d1 = 75, d2 = sqrt(100^2 + 75^2) = 125.
    EXPECT_DOUBLE_EQ(balance.CalcBalance(KvVector(3, kLab, 100, 0, 75)), 0.375);

    // Parameters are limited to 0..1 in place; the error is the signed miss.
    KvVector p(1, 0, 1.7);
    EXPECT_EQ(balance.ParamToVector(p)[0], 100.0);
    EXPECT_EQ(p[0], 1.0);
    KvVector low(1, 0, -0.5);
    EXPECT_EQ(balance.ParamToVector(low)[0], 0.0);
    EXPECT_EQ(low[0], 0.0);
    KvVector err;
    KvVector q(1, 0, 0.3);
    balance.FindBalanceColor(0.8); // sets the target
    EXPECT_NEAR(balance.CalcError(err, q), 0.5, 1e-12);
    ASSERT_EQ(err.GetDim(), 1);
    EXPECT_NEAR(err[0], -0.5, 1e-12);

    // Both ends equal to the colour: the balance is the middle.
    KvBalanceColorTrafo same(&wedge, path, KvColorDifference::kDeltaE76);
    same.SetEndpoints(KvVector(3, kLab, 40, 0, 0), KvVector(3, kLab, 40, 0, 0));
    EXPECT_EQ(same.CalcBalance(KvVector(3, kLab, 40, 0, 0)), 0.5);
    // Ends a hair apart are still two ends: the colour at end 1 has balance 0.
    KvBalanceColorTrafo close(&wedge, path, KvColorDifference::kDeltaE76);
    close.SetEndpoints(KvVector(3, kLab, 40, 0, 0), KvVector(3, kLab, 40.0006, 0, 0));
    EXPECT_EQ(close.CalcBalance(KvVector(3, kLab, 40, 0, 0)), 0.0);
}

TEST(KvBalanceColorTrafo, FindBalanceColorSearchesThePath)
{
    GreyWedge wedge;
    Ramp path(KvSig("GRAY"), 1, 0, 100.0);
    KvBalanceColorTrafo balance(&wedge, path, KvColorDifference::kDeltaE76);
    // Ends from the path: L* 100 and L* 0, so the balance of the ink x is x / 100.
    for (double target : {0.5, 0.3, 0.93})
        EXPECT_NEAR(balance.FindBalanceColor(target)[0], 100.0 * target, 1.0) << target;
    // The ends are the path's colours at 0 and 1 exactly.
    EXPECT_EQ(balance.CalcBalance(KvVector(3, kLab, 100, 0, 0)), 0.0);
    EXPECT_EQ(balance.CalcBalance(KvVector(3, kLab, 0, 0, 0)), 1.0);

    // The ends of the first search stay: a path that now ends at 50 cannot reach the
    // balance 0.8 of the old ends and stops at its own end.
    path.fScale = 50.0;
    EXPECT_NEAR(balance.FindBalanceColor(0.8)[0], 50.0, 1e-9);
    // A fresh object takes its ends from the shortened path: 0.8 of 50.
    KvBalanceColorTrafo fresh(&wedge, path, KvColorDifference::kDeltaE76);
    EXPECT_NEAR(fresh.FindBalanceColor(0.8)[0], 40.0, 0.5);

    // On a printer: the cyan ramp point halfway (Delta-Auto) between paper and solid.
    AnalyticCMYKModel printer;
    Ramp cyan(kCMYK, 4, 0, 100.0);
    KvBalanceColorTrafo onPrinter(&printer, cyan, KvColorDifference::kDeltaAuto);
    const KvVector found = onPrinter.FindBalanceColor(0.5);
    EXPECT_GT(found[0], 0.0);
    EXPECT_LT(found[0], 100.0);
    EXPECT_NEAR(onPrinter.CalcBalance(printer.Transform(found)), 0.5, 0.01);
}

TEST(InterpolateNextPoint, ParametersSpanSegmentTriangleAndPatch)
{
    GreyWedge wedge;
    // c0 on channel 3 only, which the wedge does not read, so its weight shows in the point.
    const KvVector c0 = Cmyk(0, 0, 0, 40), c1 = Cmyk(100, 0, 0, 0), c2 = Cmyk(0, 100, 0, 0),
                   c3 = Cmyk(0, 0, 100, 0), none;
    const KvVector target(3, kLab, 50, 0, 0);
    struct
    {
        const char* what;
        KvVector c2, c3, param, point, limited;
    } cases[] = {
        {"segment", none, none, KvVector(1, 0, 0.25), Cmyk(25, 0, 0, 30), KvVector(1, 0, 0.25)},
        {"segment, clamped low", none, none, KvVector(1, 0, -0.5), c0, KvVector(1, 0, 0.0)},
        {"segment, clamped high", none, none, KvVector(1, 0, 1.5), c1, KvVector(1, 0, 1.0)},
        // (1 - p0)(1 - p1) c0 + (1 - p0) p1 c1 + p0 c2 with p = (0.25, 0.5).
        {"triangle", c2, none, KvVector(2, 0, 0.25, 0.5), Cmyk(37.5, 25, 0, 15),
         KvVector(2, 0, 0.25, 0.5)},
        // ... + p0 (1 - p1) c2 + p0 p1 c3 with p = (0.25, 0.5).
        {"patch", c2, c3, KvVector(2, 0, 0.25, 0.5), Cmyk(37.5, 12.5, 12.5, 15),
         KvVector(2, 0, 0.25, 0.5)},
        {"patch, clamped", c2, c3, KvVector(2, 0, 2.0, -1.0), c2, KvVector(2, 0, 1.0, 0.0)},
    };
    for (auto& t : cases)
    {
        KvMergeErrTrafo err(&wedge, c0, c1, t.c2, t.c3, target, KvColorDifference::kDeltaAuto);
        const KvVector point = err.ParamToVector(t.param);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(point[i], t.point[i]) << t.what << " channel " << i;
        for (int i = 0; i < t.limited.GetDim(); ++i)
            EXPECT_EQ(t.param[i], t.limited[i]) << t.what;
    }

    // The error is the colour difference of the point's colour to the target.
    KvMergeErrTrafo err(&wedge, c0, c1, none, none, target, KvColorDifference::kDeltaE76);
    KvVector param(1, 0, 0.25), diff;
    // GreyWedge reads channel 0: 25 % gives L* 75, 25 from the target.
    EXPECT_DOUBLE_EQ(err.CalcError(diff, param), 25.0);
    EXPECT_DOUBLE_EQ(diff[0], 25.0);
}

TEST(InterpolateNextPoint, FindsThePointOfTheTargetColour)
{
    AnalyticCMYKModel printer;
    const KvVector c0 = Cmyk(10, 20, 0, 0), c1 = Cmyk(90, 20, 0, 0), c2 = Cmyk(10, 80, 10, 0),
                   c3 = Cmyk(70, 70, 60, 20), none;
    // Targets are the colours of known points on each shape.
    {
        const KvVector x = InterpolateNextPoint(&printer, printer.Transform(Cmyk(42, 20, 0, 0)), c0,
                                                c1, none, none);
        EXPECT_NEAR(x[0], 42.0, 0.5);
        EXPECT_DOUBLE_EQ(x[1], 20.0); // stays on the segment
    }
    {
        const KvVector aim = (1 - 0.3) * (1 - 0.6) * c0 + (1 - 0.3) * 0.6 * c1 + 0.3 * c2;
        const KvVector x = InterpolateNextPoint(&printer, printer.Transform(aim), c0, c1, c2, none);
        EXPECT_LT((x - aim).Norm(2), 1.0);
    }
    {
        const KvVector aim = 0.7 * 0.4 * c0 + 0.7 * 0.6 * c1 + 0.3 * 0.4 * c2 + 0.3 * 0.6 * c3;
        const KvVector x = InterpolateNextPoint(&printer, printer.Transform(aim), c0, c1, c2, c3);
        EXPECT_LT(KvColorDifference(KvColorDifference::kDeltaE76)
                      .Delta(printer.Transform(x), printer.Transform(aim)),
                  0.1);
    }
    // A target beyond the segment's end stops at that end.
    GreyWedge wedge;
    const KvVector x = InterpolateNextPoint(&wedge, KvVector(3, kLab, 0, 0, 0),
                                            KvVector(1, 0, 10.0), KvVector(1, 0, 60.0), none, none);
    EXPECT_DOUBLE_EQ(x[0], 60.0);

    EXPECT_EQ(
        ErrorOf([&] { InterpolateNextPoint(nullptr, KvVector(3, kLab), c0, c1, none, none); }), 3u);
}
} // namespace

} // namespace file_KvTrafoSearchTest
