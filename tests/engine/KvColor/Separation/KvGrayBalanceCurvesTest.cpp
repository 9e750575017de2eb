// G7 and TR015 aims and the calibration curves computed from a device model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvGrayBalanceCurves.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/AnalyticMultiInkModel.h"
#include "support/TestPaths.h"

namespace file_KvGrayBalanceCurvesTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kCMY = KvSig("CMY ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");

KvVector Lab(double L, double a, double b)
{
    return KvVector(3, kLab, L, a, b);
}

template <class T> KvSmartPtr<T> Own(T* t)
{
    return KvSmartPtr<T>(t, true);
}

KvSmartPtr<KvGrayBalanceCurve> Aim(int type)
{
    switch (type)
    {
    case kGrayBalanceG7:
        return Own<KvGrayBalanceCurve>(new KvG7Curve);
    case kGrayBalanceTR015Legacy:
        return Own<KvGrayBalanceCurve>(new KvTR015LegacyCurve);
    default:
        return Own<KvGrayBalanceCurve>(new KvTR015Curve);
    }
}

// A CMYK to Lab printer made from the analytic one: Print changes what it prints.
class VariantPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kCMYK; }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector& v) override
    {
        KvVector c = v;
        c.SetType(kCMYK);
        return Print(c);
    }

protected:
    virtual KvVector Print(KvVector c) = 0;
    AnalyticCMYKModel fPrinter;
};

// The analytic printer with its magenta ink printing stronger by a factor: the magenta
// tone value is multiplied before it reaches the printer (beyond 100 % the model keeps
// darkening, as a denser ink would).
class CastPrinter : public VariantPrinter
{
public:
    explicit CastPrinter(double magenta) : fMagenta(magenta) {}

private:
    KvVector Print(KvVector c) override
    {
        c[1] *= fMagenta;
        return fPrinter.Transform(c);
    }
    double fMagenta;
};

// The analytic printer with a strong red cast around 60 % cyan: a* rises by up to 100
// there, far beyond what magenta and yellow can take back, so the grey steps whose cyan
// lies between 40 and 80 % cannot reach their aim; paper and solids keep their colours.
class DarkCastPrinter : public VariantPrinter
{
    KvVector Print(KvVector c) override
    {
        KvVector lab = fPrinter.Transform(c);
        lab[1] += 100.0 * std::max(0.0, 1.0 - std::fabs(c[0] - 60.0) / 20.0);
        return lab;
    }
};

// The analytic printer with a black ink that leaves the paper-to-solid line in b*
// (up to 6 at half tone; paper and solid keep their colours), or with a black whose
// lightness jumps at 60 %: the lightnesses between the two sides are never printed.
class OddBlackPrinter : public VariantPrinter
{
public:
    enum Kind { kBowInB, kLightnessGap };
    explicit OddBlackPrinter(Kind kind) : fKind(kind) {}

private:
    KvVector Print(KvVector c) override
    {
        const double k = std::clamp(c[3], 0.0, 100.0);
        if (fKind == kLightnessGap && k < 60.0) c[3] = 0.3 * k;
        KvVector lab = fPrinter.Transform(c);
        if (fKind == kBowInB) lab[2] += 6.0 * std::sin(std::numbers::pi * k / 100.0);
        return lab;
    }
    Kind fKind;
};

// Prints the same colour whatever the device values: nothing can be balanced or darkened.
class FlatPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kCMYK; }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector&) override { return Lab(60, 20, 25); }
};

bool AllFinite(const KvColorLinearization& lin)
{
    for (int i = 0; i < lin.GetDim(); ++i)
    {
        const KvVector s = lin.GetCurve(i).GetInterpolationCurve();
        for (int j = 0; j < s.GetDim(); ++j)
            if (!std::isfinite(s[j])) return false;
    }
    return true;
}
} // namespace

TEST(KvGrayBalanceAims, WorkedValues)
{
    KvG7Curve g7;
    KvTR015Curve tr015;
    // The ends of every tone response: paper at 0, solid at 100.
    for (KvGrayBalanceCurve* aim :
         {static_cast<KvGrayBalanceCurve*>(&g7), static_cast<KvGrayBalanceCurve*>(&tr015)})
    {
        EXPECT_NEAR(aim->TVCMYtoY(0, 3.1, 88.4), 88.4, 1e-12);
        EXPECT_NEAR(aim->TVBlacktoY(0, 3.1, 88.4), 88.4, 1e-12);
        EXPECT_NEAR(aim->TVCMYtoY(100, 3.1, 88.4), 3.1, 1e-3);
        EXPECT_NEAR(aim->TVBlacktoY(100, 3.1, 88.4), 3.1, 1e-3);
        EXPECT_NEAR(aim->CyanToMagentaYellow(100), 100, 1e-9);
        EXPECT_NEAR(aim->YtoNPD(50, 100), 0.30103, 1e-5);
        EXPECT_EQ(aim->YtoNPD(0, 100), 4);
    }
    EXPECT_NEAR(KvG7Curve::CMYShare(50), 74.32, 0.005);
    EXPECT_NEAR(KvG7Curve::BlackShare(50), 69.42, 0.005);
    EXPECT_NEAR(g7.TVCMYtoY(50, 0, 100), 100 - 74.32, 0.005);
    EXPECT_NEAR(tr015.CyanToMagentaYellow(50), 40, 1e-9);
    EXPECT_NEAR(g7.CyanToMagentaYellow(49.8), 39.89, 0.005);
    const KvVector triplet = g7.TVtoCMYTriplet(50);
    ASSERT_EQ(triplet.GetDim(), 3);
    EXPECT_EQ(triplet.GetType(), kCMY);
    EXPECT_EQ(triplet[0], 50);
    EXPECT_EQ(triplet[1], g7.CyanToMagentaYellow(50));
    EXPECT_EQ(triplet[2], triplet[1]);
    // A black as light as the paper (here: of other hue) walks the line solid-paper by
    // its tone value.
    const KvVector solid = KvColorConversion(kXYZ, Lab(60, 20, 0));
    const KvVector paper = KvColorConversion(kXYZ, Lab(60, -20, 0));
    const KvVector tint = g7.BlackTarget(25, Lab(60, 20, 0), Lab(60, -20, 0));
    ASSERT_EQ(tint.GetDim(), 3);
    EXPECT_EQ(tint.GetType(), kXYZ);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(tint[i], solid[i] + 0.75 * (paper[i] - solid[i]), 1e-9) << i;
    // A paper that reflects nothing has no density scale and no TR015 curve: finite.
    EXPECT_EQ(g7.YtoNPD(1, 0), 4);
    EXPECT_TRUE(std::isfinite(tr015.TVCMYtoY(50, 3, 0)));
    EXPECT_TRUE(std::isfinite(tr015.TVCMYtoY(50, -2, 80)));
}

// The aims recomputed from the published formulas by tests/data/graybalance/aim_curves.py.
TEST(KvGrayBalanceAims, MatchIndependentRecomputation)
{
    std::ifstream file(TestData("graybalance/aim_curves.txt"));
    ASSERT_TRUE(file.good());
    KvG7Curve g7;
    int lines = 0;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        std::string kind;
        in >> kind;
        std::vector<double> v;
        for (double x; in >> x;)
            v.push_back(x);
        SCOPED_TRACE(line);
        ++lines;
        if (kind == "g7share")
        {
            EXPECT_NEAR(KvG7Curve::CMYShare(v[0]), v[1], 1e-9);
            EXPECT_NEAR(KvG7Curve::BlackShare(v[0]), v[2], 1e-9);
        }
        else if (kind == "luminance")
        {
            KvSmartPtr<KvGrayBalanceCurve> aim = Aim(int(v[0]));
            EXPECT_NEAR(aim->TVCMYtoY(v[1], v[2], v[3]), v[4], 1e-9);
            EXPECT_NEAR(aim->TVBlacktoY(v[1], v[2], v[3]), v[5], 1e-9);
        }
        else if (kind == "npd")
            EXPECT_NEAR(g7.YtoNPD(v[0], v[1]), v[2], 1e-9);
        else if (kind == "tr015my")
            EXPECT_NEAR(KvTR015Curve().CyanToMagentaYellow(v[0]), v[1], 1e-9);
        else if (kind == "g7table")
            // A smooth curve through the published points, sampled: within 0.005 of them.
            EXPECT_NEAR(g7.CyanToMagentaYellow(v[0]), v[1], 0.005);
        else if (kind == "target")
        {
            KvSmartPtr<KvGrayBalanceCurve> aim = Aim(int(v[0]));
            const KvVector t = KvColorConversion(
                kLab, aim->CMYTarget(v[1], Lab(v[3], v[4], v[5]), Lab(v[6], v[7], v[8]), v[2]));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(t[i], v[9 + i], 1e-6) << "channel " << i;
        }
        else if (kind == "black")
        {
            KvSmartPtr<KvGrayBalanceCurve> aim = Aim(int(v[0]));
            const KvVector t = KvColorConversion(
                kXYZ, aim->BlackTarget(v[1], Lab(v[2], v[3], v[4]), Lab(v[5], v[6], v[7])));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(t[i], v[8 + i], 1e-6) << "channel " << i;
        }
        else
            ADD_FAILURE() << "unknown line kind " << kind;
    }
    EXPECT_GT(lines, 150);
}

TEST(KvCalcGrayBalanceCurves, AimSelectionAndMissingParts)
{
    AnalyticCMYKModel printer; // outlives the calculator that refers to it
    KvCalcGrayBalanceCurves calc(nullptr, false);
    KvColorLinearization lin(kCMYK);
    // Null linearizations do nothing, even before there is anything to compute with.
    calc.CalcCurves(nullptr, 0);
    calc.CalcNPDCCurves(nullptr);
    EXPECT_EQ(ErrorOf([&] { calc.CalcCurves(&lin, 1); }), 20u);
    calc.Init(kGrayBalanceTR015Legacy);
    EXPECT_EQ(ErrorOf([&] { calc.CalcNPDCCurves(&lin); }), 20u);
    EXPECT_EQ(ErrorOf([&] { calc.CalcTargetValues(50, kLab, false); }), 20u);

    calc.SetTrafo(&printer, false);
    for (int bad : {3, -1})
        EXPECT_EQ(ErrorOf([&] { calc.Init(bad); }), 3u);
    // The aim chosen before stays.
    EXPECT_NE(calc.GetCurve()->Cast("KvTR015LegacyCurve"), nullptr);
    calc.Init(kGrayBalanceG7);
    EXPECT_NE(calc.GetCurve()->Cast("KvG7Curve"), nullptr);
    EXPECT_EQ(calc.GetCurve()->Cast("KvTR015Curve"), nullptr);
    calc.Init(kGrayBalanceTR015);
    EXPECT_EQ(calc.GetCurve()->Cast("KvTR015LegacyCurve"), nullptr);
    EXPECT_NE(calc.GetCurve()->Cast("KvTR015Curve"), nullptr);

    // Device types answer the aim device values.
    const KvVector grey = calc.CalcTargetValues(40, kCMYK, false);
    EXPECT_EQ(grey.GetType(), kCMYK);
    EXPECT_EQ(grey[0], 40);
    EXPECT_NEAR(grey[1], KvTR015Curve().CyanToMagentaYellow(40), 1e-12);
    EXPECT_EQ(grey[3], 0);
    const KvVector black = calc.CalcTargetValues(40, kCMYK, true);
    EXPECT_EQ(black[0], 0);
    EXPECT_EQ(black[3], 40);
}

TEST(KvCalcGrayBalanceCurves, LimitsAreCompletedToTheModel)
{
    AnalyticCMYKModel printer;
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.SetLimits(0, KvVector(2, kCMY, 90, 95));
    calc.Init(kGrayBalanceG7);
    const KvVector& limits = calc.GetInkLimits();
    ASSERT_EQ(limits.GetDim(), 4);
    EXPECT_EQ(limits.GetType(), kCMYK);
    EXPECT_EQ(limits[0], 90);
    EXPECT_EQ(limits[1], 95);
    EXPECT_EQ(limits[2], 100);
    EXPECT_EQ(limits[3], 100);
    // A vector of the right length keeps its values and type.
    calc.SetLimits(0, KvVector(4, kCMY, 1, 2, 3, 4));
    calc.Prepare();
    EXPECT_EQ(calc.GetInkLimits().GetType(), kCMY);
    EXPECT_EQ(calc.GetInkLimits()[3], 4);

    // RGB devices: CMY limits of 100 and the nominal tone list for magenta and yellow.
    AnalyticRGBModel display;
    KvCalcGrayBalanceCurves rgb(&display, false);
    rgb.SetLimits(0, KvVector(4, kCMYK, 50, 50, 50, 50));
    rgb.Init(kGrayBalanceG7);
    EXPECT_EQ(rgb.GetInkLimits().GetType(), kCMY);
    EXPECT_EQ(rgb.GetInkLimits()[0], 100);
    KvColorLinearization lin;
    rgb.CalcCurves(&lin, 8);
    ASSERT_EQ(lin.GetDim(), 3);
    EXPECT_EQ(lin.GetSrcType(), KvSig("RGB "));
    for (double x : {0.1, 0.5, 0.9})
        EXPECT_NEAR(lin.GetCurve(1).Linearize(x), x, 1e-3);
}

TEST(KvCalcGrayBalanceCurves, FixedChannelsAreStraightToTheirLimits)
{
    AnalyticCMYKModel printer;
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.SetLimits(0, KvVector(4, kCMYK, 95, 90, 85, 80));
    calc.Init(kGrayBalanceG7);
    KvG7Curve g7;
    // 8: nothing searched. 1: the CMY grey balance searched, black not.
    for (int flags : {8, 1})
    {
        SCOPED_TRACE(flags);
        KvColorLinearization lin;
        calc.CalcCurves(&lin, flags);
        ASSERT_EQ(lin.GetDim(), 4);
        EXPECT_EQ(lin.GetSrcType(), kCMYK);
        EXPECT_TRUE(AllFinite(lin));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(lin.GetCurve(i).GetDim(), 256) << i;
        for (double x : {0.0, 0.2, 0.5, 0.875, 1.0})
            EXPECT_NEAR(lin.GetCurve(3).Linearize(x), 0.8 * x, 2e-3) << x;
        EXPECT_NEAR(lin.GetCurve(0).Linearize(1), 0.95, 1e-9);
        EXPECT_NEAR(lin.GetCurve(1).Linearize(1), 0.90, 1e-9);
        EXPECT_NEAR(lin.GetCurve(2).Linearize(1), 0.85, 1e-9);
        if (flags == 8)
        {
            EXPECT_NEAR(lin.GetCurve(0).Linearize(0.3), 0.95 * 0.3, 2e-3);
            // Magenta and yellow are read at the aim value m(tv) and give tv.
            for (double tv : {20.0, 50.0, 75.0})
            {
                const double a = g7.CyanToMagentaYellow(tv) / 100;
                EXPECT_NEAR(lin.GetCurve(1).Linearize(a), 0.90 * tv / 100, 3e-3) << tv;
                EXPECT_NEAR(lin.GetCurve(2).Linearize(a), 0.85 * tv / 100, 3e-3) << tv;
            }
        }
        else
        {
            // C stays the nominal tone: only magenta and yellow were moved.
            EXPECT_NEAR(lin.GetCurve(0).Linearize(0.3), 0.95 * 0.3, 2e-3);
        }
    }
}

TEST(KvCalcGrayBalanceCurves, AimDensityCurves)
{
    AnalyticCMYKModel printer;
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.SetLimits(0, KvVector(4, kCMYK, 50, 50, 50, 50)); // not used: solids at 100 %
    calc.Init(kGrayBalanceG7);
    KvColorLinearization lin;
    calc.CalcNPDCCurves(&lin);
    ASSERT_EQ(lin.GetDim(), 4);
    auto y = [&](double c, double m, double yy, double k)
    {
        double xyz[3];
        printer.XYZ(KvVector(4, kCMYK, c, m, yy, k), xyz);
        return xyz[1];
    };
    const double paper = y(0, 0, 0, 0), cmy = y(100, 100, 100, 0), black = y(0, 0, 0, 100);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(lin.GetCurve(i).GetDim(), 101);
    EXPECT_NEAR(lin.GetCurve(0).Linearize(0), 0, 1e-12);
    EXPECT_NEAR(lin.GetCurve(0).Linearize(1), 0.1 * std::log10(paper / cmy), 1e-3);
    EXPECT_NEAR(lin.GetCurve(2).Linearize(1), 0.1 * std::log10(paper / cmy), 1e-3);
    EXPECT_NEAR(lin.GetCurve(3).Linearize(1), 0.1 * std::log10(paper / black), 1e-3);
    // Half way: the G7 share of the luminance range.
    const double half = paper - (paper - cmy) * KvG7Curve::CMYShare(50) / 100;
    EXPECT_NEAR(lin.GetCurve(1).Linearize(0.5), 0.1 * std::log10(paper / half), 1e-6);
}

// The printed near-neutral ramp of a printer with a magenta cast, before and after the
// G7 curves: distance in a*b* (Delta Ch) from the aim grey of each tone.
TEST(KvCalcGrayBalanceCurves, CorrectsAMagentaCast)
{
    CastPrinter printer(1.15);
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.Init(kGrayBalanceG7);
    KvG7Curve g7;
    for (int flags : {1, 3})
    {
        SCOPED_TRACE(flags);
        KvColorLinearization lin;
        calc.CalcCurves(&lin, flags);
        EXPECT_EQ(calc.GetMissedSearches(), 0);
        double worstBefore = 0, worstAfter = 0;
        std::string figures;
        for (int step = 1; step <= 20; ++step)
        {
            const double tv = 5.0 * step;
            const double m = g7.CyanToMagentaYellow(tv);
            const KvVector aim = calc.CalcTargetValues(tv, kLab, false);
            auto deltaCh = [&](const KvVector& device)
            {
                const KvVector lab = printer.Transform(device);
                return std::hypot(lab[1] - aim[1], lab[2] - aim[2]);
            };
            const double before = deltaCh(KvVector(4, kCMYK, tv, m, m, 0));
            const double after =
                deltaCh(KvVector(4, kCMYK, 100 * lin.GetCurve(0).Linearize(tv / 100),
                                 100 * lin.GetCurve(1).Linearize(m / 100),
                                 100 * lin.GetCurve(2).Linearize(m / 100), 0));
            worstBefore = std::max(worstBefore, before);
            worstAfter = std::max(worstAfter, after);
            char text[64];
            std::snprintf(text, sizeof text, " %g:%.2f/%.2f", tv, before, after);
            figures += text;
            EXPECT_LT(after, 1.5) << "tone " << tv;
        }
        std::printf("flags %d, tone:DeltaCh before/after%s\n", flags, figures.c_str());
        EXPECT_GT(worstBefore, 5.0);
    }
}

// The correction pass after the smooth fit: at every tone it is given, the curves print the
// grey within the tolerance of its aim colour and the black of its aim lightness, stay
// monotone and end at the ink limits (the fit alone scales its searched tones by the limit
// and misses by up to the tolerance). A tone that needs more ink than a limit allows is
// held at the limit and reported; the light greys under a magenta of 50 % are not.
TEST(KvCalcGrayBalanceCurves, CorrectionPassMeetsTheAimWithinTheLimits)
{
    AnalyticCMYKModel printer;
    KvVector tones(19);
    for (int i = 0; i < tones.GetDim(); ++i)
        tones[i] = 5.0 * (i + 1);
    for (const char* text : {"100 100 100 100", "98 98 98 98", "100 100 100 90", "95 95 95 100"})
    {
        SCOPED_TRACE(text);
        KvVector limits;
        limits.SetString(text);
        limits.SetType(kCMYK);
        KvCalcGrayBalanceCurves calc(&printer, false);
        calc.SetLimits(0.0, limits);
        calc.Init(kGrayBalanceG7);
        KvColorLinearization lin;
        calc.CalcCurves(&lin, 0);
        calc.RefineCurves(&lin, 0, tones, 0.25);
        for (int i = 0; i < tones.GetDim(); ++i)
        {
            const double tv = tones[i];
            EXPECT_FALSE(calc.NeedsMoreThanLimits(tv, false) || calc.NeedsMoreThanLimits(tv, true));
            const KvVector grey = KvColorConversion(
                kLab, printer.Transform(lin.Transform(calc.CalcTargetValues(tv, kCMYK, false))));
            EXPECT_LE(grey.Distance(calc.CalcTargetValues(tv, kLab, false)), 0.5) << tv;
            const KvVector black = KvColorConversion(
                kLab, printer.Transform(lin.Transform(calc.CalcTargetValues(tv, kCMYK, true))));
            EXPECT_NEAR(black[0], calc.CalcTargetValues(tv, kLab, true)[0], 0.5) << tv;
        }
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(lin.GetCurve(c).Linearize(1.0), limits[c] * 0.01, 1e-6) << c;
            EXPECT_NEAR(lin.GetCurve(c).Linearize(0.0), 0.0, 1e-6) << c;
            for (int k = 1; k <= 100; ++k)
                EXPECT_GE(lin.GetCurve(c).Linearize(k * 0.01),
                          lin.GetCurve(c).Linearize((k - 1) * 0.01) - 1e-9)
                    << c << " at " << k;
        }
    }
    // Magenta held to 50: the dark greys need more, the light ones do not.
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.SetLimits(0.0, KvVector(4, kCMYK, 100.0, 50.0, 100.0, 100.0));
    calc.Init(kGrayBalanceG7);
    KvColorLinearization lin;
    calc.CalcCurves(&lin, 0);
    calc.RefineCurves(&lin, 0, tones, 0.25);
    EXPECT_TRUE(calc.NeedsMoreThanLimits(90, false));
    EXPECT_FALSE(calc.NeedsMoreThanLimits(5, false));
    EXPECT_LE(lin.GetCurve(1).Linearize(1.0), 0.5 + 1e-6);
}

namespace
{
// Device values of the analytic printer that print a colour, found by Newton's method
// on the model itself (central differences), independent of the engine's searches: the
// inks free are varied from start, the others held; want is matched in the components
// used (0 L*, 1 a*, 2 b*).
KvVector SolveOnModel(AnalyticCMYKModel& printer, KvVector start, const std::vector<int>& free,
                      const KvVector& want, const std::vector<int>& used)
{
    const size_t n = free.size();
    KvVector x = start;
    x.SetType(kCMYK);
    for (int iteration = 0; iteration < 50; ++iteration)
    {
        const KvVector at = printer.Transform(x);
        double r[3], jac[3][3];
        for (size_t u = 0; u < n; ++u)
            r[u] = at[used[u]] - want[used[u]];
        for (size_t f = 0; f < n; ++f)
        {
            KvVector up = x, down = x;
            up[free[f]] += 1e-4;
            down[free[f]] -= 1e-4;
            const KvVector a = printer.Transform(up), b = printer.Transform(down);
            for (size_t u = 0; u < n; ++u)
                jac[u][f] = (a[used[u]] - b[used[u]]) / 2e-4;
        }
        // Gaussian elimination with partial pivoting on the n x n system jac d = r.
        for (size_t c = 0; c < n; ++c)
        {
            size_t pivot = c;
            for (size_t row = c + 1; row < n; ++row)
                if (std::fabs(jac[row][c]) > std::fabs(jac[pivot][c])) pivot = row;
            std::swap(jac[c], jac[pivot]);
            std::swap(r[c], r[pivot]);
            for (size_t row = c + 1; row < n; ++row)
            {
                const double q = jac[row][c] / jac[c][c];
                for (size_t k = c; k < n; ++k)
                    jac[row][k] -= q * jac[c][k];
                r[row] -= q * r[c];
            }
        }
        double d[3];
        for (size_t c = n; c-- > 0;)
        {
            d[c] = r[c];
            for (size_t k = c + 1; k < n; ++k)
                d[c] -= jac[c][k] * d[k];
            d[c] /= jac[c][c];
        }
        for (size_t f = 0; f < n; ++f)
            x[free[f]] -= d[f];
    }
    return x;
}
} // namespace

// Each mode of the correction pass refits its own curves and leaves the others as the fit
// made them, on the analytic printer with every ink limited to 98 (the fit's scaling then
// misses by more than the tolerance 0.05). The grey of the grey balance is searched with
// cyan held where the link prints it (the tone scaled to its limit), in a* and b*; the grey of the full aim in all three colours (Delta
// E); the black alone in L*; the NPDC mean (2) is not refined. Each refitted curve passes,
// at the position the tone has on it (the aim's magenta for magenta and yellow), through
// the inks that print the aim there: pinned as computed, and within 0.0003 (the searches
// stop within Delta E 0.01) of Newton's method on the model itself. The grey balance at 20
// is within the tolerance already and is not searched.
TEST(KvCalcGrayBalanceCurves, CorrectionPassRefitsTheCurvesOfItsMode)
{
    AnalyticCMYKModel printer;
    const KvVector limits(4, kCMYK, 98.0, 98.0, 98.0, 98.0);
    const double tones[3] = {20, 50, 80};
    constexpr double kNone = -1.0;
    const struct
    {
        int flags;
        // The curves refitted at the tones (c, m, y; then k), kNone where not searched.
        double cmy[3][3];
        double k[3];
    } rows[] = {
        {1,
         {{kNone, kNone, kNone}, {0.49, 0.413042, 0.472830}, {0.784, 0.726200, 0.768789}},
         {kNone, kNone, kNone}},
        {3,
         {{0.225169, 0.176036, 0.215115},
          {0.533415, 0.455446, 0.516611},
          {0.825806, 0.774669, 0.811812}},
         {kNone, kNone, kNone}},
        {4, {{kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone}},
         {0.225711, 0.530972, 0.818451}},
        {2, {{kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone}},
         {kNone, kNone, kNone}},
        {6, {{kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone}},
         {0.225711, 0.530972, 0.818451}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("flags " + std::to_string(row.flags));
        KvCalcGrayBalanceCurves calc(&printer, false);
        calc.SetLimits(0.0, limits);
        calc.Init(kGrayBalanceG7);
        KvColorLinearization lin;
        calc.CalcCurves(&lin, row.flags);
        const KvColorLinearization fitted = lin;
        calc.RefineCurves(&lin, row.flags, KvVector(3, 0, tones[0], tones[1], tones[2]), 0.05);
        const bool greyRefined = row.flags == 1 || row.flags == 3;
        const bool blackRefined = (row.flags & 4) != 0;
        // The curves of the other parts stay as fitted, sample for sample.
        for (int c = 0; c < 4; ++c)
        {
            if (c < 3 ? greyRefined : blackRefined) continue;
            for (int s = 0; s <= 100; ++s)
                ASSERT_EQ(lin.GetCurve(c).Linearize(s * 0.01), fitted.GetCurve(c).Linearize(s * 0.01))
                    << "curve " << c << " at " << s;
        }
        for (int i = 0; i < 3; ++i)
        {
            const double tv = tones[i];
            SCOPED_TRACE("tone " + std::to_string(tv));
            const KvVector grey = calc.CalcTargetValues(tv, kCMYK, false);
            const KvVector black = calc.CalcTargetValues(tv, kCMYK, true);
            const KvVector greyAim = calc.CalcTargetValues(tv, kLab, false);
            const KvVector blackAim = calc.CalcTargetValues(tv, kLab, true);
            if (greyRefined)
            {
                // What the grey prints after the pass meets its aim in the mode's measure.
                const KvVector printed = printer.Transform(lin.Transform(grey));
                const double miss = row.flags == 1 ? std::hypot(printed[1] - greyAim[1],
                                                                printed[2] - greyAim[2])
                                                   : printed.Distance(greyAim);
                EXPECT_LE(miss, 0.05);
            }
            if (blackRefined)
                EXPECT_LE(std::fabs(printer.Transform(lin.Transform(black))[0] - blackAim[0]),
                          0.05);
            // The grey balance holds cyan where the link prints it: at the tone scaled to
            // cyan's limit of 98.
            const double cyan = row.flags == 1 ? tv * limits[0] * 0.01 : tv;
            const KvVector start(4, kCMYK, cyan, grey[1], grey[2], 0.0);
            const KvVector solved =
                row.flags == 1 ? SolveOnModel(printer, start, {1, 2}, greyAim, {1, 2})
                               : SolveOnModel(printer, start, {0, 1, 2}, greyAim, {0, 1, 2});
            for (int c = 0; c < 3; ++c)
            {
                if (row.cmy[i][c] == kNone) continue;
                const double got = lin.GetCurve(c).Linearize(grey[c] * 0.01);
                EXPECT_NEAR(got, row.cmy[i][c], 2e-6) << "curve " << c;
                EXPECT_NEAR(got, solved[c] * 0.01, 3e-4) << "curve " << c;
            }
            if (row.k[i] != kNone)
            {
                const double got = lin.GetCurve(3).Linearize(black[3] * 0.01);
                EXPECT_NEAR(got, row.k[i], 2e-6);
                const KvVector solvedK = SolveOnModel(
                    printer, KvVector(4, kCMYK, 0.0, 0.0, 0.0, tv), {3}, blackAim, {0});
                EXPECT_NEAR(got, solvedK[3] * 0.01, 3e-4);
            }
        }
    }
    // No pass asked for: the curves stay as fitted.
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.SetLimits(0.0, limits);
    calc.Init(kGrayBalanceG7);
    KvColorLinearization lin;
    calc.CalcCurves(&lin, 0);
    const KvColorLinearization fitted = lin;
    calc.RefineCurves(&lin, 0, KvVector(3, 0, tones[0], tones[1], tones[2]), 0.05, 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(lin.GetCurve(c).Linearize(0.5), fitted.GetCurve(c).Linearize(0.5)) << c;
    // Blacks the fit already prints within the tolerance (no limits, 0.5 L*) stay as fitted.
    KvCalcGrayBalanceCurves plain(&printer, false);
    plain.Init(kGrayBalanceG7);
    KvColorLinearization blackOnly;
    plain.CalcCurves(&blackOnly, 4);
    const KvColorLinearization blackFitted = blackOnly;
    plain.RefineCurves(&blackOnly, 4, KvVector(3, 0, tones[0], tones[1], tones[2]), 0.5);
    for (int s = 0; s <= 100; ++s)
        EXPECT_EQ(blackOnly.GetCurve(3).Linearize(s * 0.01), blackFitted.GetCurve(3).Linearize(s * 0.01))
            << s;
}

namespace
{
// The analytic printer without its black: a three-ink 'CMY ' device.
class ThreeInkPrinter : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kCMY; }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector& v) override
    {
        return fPrinter.Transform(KvVector(4, kCMYK, v[0], v[1], v[2], 0.0));
    }

private:
    AnalyticCMYKModel fPrinter;
};

// The worst miss of the greys (in the measure of the mode) and the blacks at the tones.
double WorstMiss(KvCalcGrayBalanceCurves& calc, KvTrafo& printer, KvColorLinearization& lin,
                 const KvVector& tones, int flags)
{
    const unsigned long type = printer.GetSrcType();
    double worst = 0.0;
    for (int i = 0; i < tones.GetDim(); ++i)
    {
        const double tv = tones[i];
        const KvVector g = printer.Transform(lin.Transform(calc.CalcTargetValues(tv, type, false)));
        const KvVector aim = calc.CalcTargetValues(tv, kLab, false);
        if ((flags & 3) != 2)
            worst = std::max(worst, (flags & 3) == 1 ? std::hypot(g[1] - aim[1], g[2] - aim[2])
                                                     : g.Distance(aim));
        if ((flags & 4) != 0 && printer.GetSrcDim() > 3)
            worst = std::max(
                worst,
                std::fabs(printer.Transform(lin.Transform(calc.CalcTargetValues(tv, type, true)))[0] -
                          calc.CalcTargetValues(tv, kLab, true)[0]));
    }
    return worst;
}
} // namespace

// The second pass: a refit drops the old points next to the tones it corrects, which can
// move a tone that met its aim before. With every ink at 100 and the 19 tones 5 .. 95 at a
// tolerance of 0.05, one pass leaves a grey 0.09 off its aim, the second meets them all.
// A three-ink printer has its greys refined too, and no black searched (its model has none).
TEST(KvCalcGrayBalanceCurves, CorrectionPassesUntilTheTonesMeetTheirAims)
{
    KvVector tones(19);
    for (int i = 0; i < tones.GetDim(); ++i)
        tones[i] = 5.0 * (i + 1);
    AnalyticCMYKModel printer;
    for (int flags : {0, 1, 3})
    {
        SCOPED_TRACE("flags " + std::to_string(flags));
        double worst[2];
        for (int passes : {1, 2})
        {
            KvCalcGrayBalanceCurves calc(&printer, false);
            calc.Init(kGrayBalanceG7);
            KvColorLinearization lin;
            calc.CalcCurves(&lin, flags);
            calc.RefineCurves(&lin, flags, tones, 0.05, passes);
            worst[passes - 1] = WorstMiss(calc, printer, lin, tones, flags);
        }
        EXPECT_GT(worst[0], 0.05);
        EXPECT_LE(worst[1], 0.05);
    }

    ThreeInkPrinter cmy;
    KvCalcGrayBalanceCurves calc(&cmy, false);
    calc.SetLimits(0.0, KvVector(3, kCMY, 98.0, 98.0, 98.0));
    calc.Init(kGrayBalanceG7);
    KvColorLinearization lin;
    calc.CalcCurves(&lin, 0);
    const double fitted = WorstMiss(calc, cmy, lin, tones, 0);
    EXPECT_GT(fitted, 0.05);
    EXPECT_EQ(ErrorOf([&] { calc.RefineCurves(&lin, 0, tones, 0.05); }), 0u);
    EXPECT_LE(WorstMiss(calc, cmy, lin, tones, 0), 0.05);
}

// A printer that answers one colour for everything has no tone to balance: the curves
// would mean nothing, so they are an error (28) before any search (this used to succeed
// with half the searches missed), for the CMY and for the black curves; no NaN reaches
// what else is computed.
TEST(KvCalcGrayBalanceCurves, FlatPrinterIsAnErrorAndStaysFinite)
{
    FlatPrinter printer;
    KvCalcGrayBalanceCurves calc(&printer, false);
    // The G7 aim fades from the paper's a*b* to neutral, which this printer never leaves.
    calc.Init(kGrayBalanceG7);
    KvColorLinearization lin;
    for (int flags : {0, 1, 3, 4})
        EXPECT_EQ(ErrorOf([&] { calc.CalcCurves(&lin, flags); }), 28u) << flags;
    EXPECT_EQ(calc.GetSearches(), 0);
    // Flags that search nothing balance nothing either.
    EXPECT_EQ(ErrorOf([&] { calc.CalcCurves(&lin, 8); }), 0u);
    EXPECT_TRUE(AllFinite(lin));
    calc.CalcNPDCCurves(&lin);
    EXPECT_TRUE(AllFinite(lin));
    // A black that prints the paper: its aim walks the line by tone value.
    const KvVector black = calc.CalcTargetValues(50, kXYZ, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(black[i]));
}

// Searches that miss in the darks only: the curves come back (approximate there) and
// the engine's last error is a warning (76) that names the missed searches.
TEST(KvCalcGrayBalanceCurves, MissedSearchesLeaveAWarning)
{
    DarkCastPrinter printer;
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.Init(kGrayBalanceG7);
    KvSetLastError(KvError());
    KvColorLinearization lin;
    calc.CalcCurves(&lin, 1);
    EXPECT_TRUE(AllFinite(lin));
    EXPECT_EQ(calc.GetSearches(), 9);
    EXPECT_GT(calc.GetMissedSearches(), 0);
    EXPECT_LT(calc.GetMissedSearches(), 9);
    const KvError warning = KvGetLastError();
    EXPECT_EQ(warning.GetErr(), 76u);
    EXPECT_NE(std::string(warning.GetMessage() ? warning.GetMessage() : "")
                  .find("searches stay off their aim"),
              std::string::npos);
    // A printer whose greys can all be balanced leaves no warning.
    CastPrinter cast(1.15);
    KvCalcGrayBalanceCurves good(&cast, false);
    good.Init(kGrayBalanceG7);
    KvSetLastError(KvError());
    good.CalcCurves(&lin, 1);
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);
}

// Black ink alone cannot move a* and b*, so a black search counts as missed by its
// lightness only: a black bowing in b* leaves no warning (it used to warn of its
// half-tone searches as missed), a black that cannot print the aim's lightness still does.
TEST(KvCalcGrayBalanceCurves, BlackSearchesAreJudgedByLightness)
{
    const struct
    {
        OddBlackPrinter::Kind kind;
        bool missed;
    } cases[] = {{OddBlackPrinter::kBowInB, false}, {OddBlackPrinter::kLightnessGap, true}};
    for (const auto& t : cases)
    {
        SCOPED_TRACE(t.kind);
        OddBlackPrinter printer(t.kind);
        KvCalcGrayBalanceCurves calc(&printer, false);
        calc.Init(kGrayBalanceG7);
        KvSetLastError(KvError());
        KvColorLinearization lin;
        calc.CalcCurves(&lin, 0);
        EXPECT_TRUE(AllFinite(lin));
        EXPECT_EQ(calc.GetSearches(), 18);
        if (t.missed)
        {
            EXPECT_GT(calc.GetMissedSearches(), 0);
            EXPECT_GT(calc.GetWorstSearchError(), 2.0);
            EXPECT_EQ(KvGetLastError().GetErr(), 76u);
        }
        else
        {
            EXPECT_EQ(calc.GetMissedSearches(), 0);
            EXPECT_EQ(KvGetLastError().GetErr(), 0u);
        }
    }
}

TEST(KvCalcGrayBalanceCurves, ExtraChannelsFromTheInkLimitedLinearization)
{
    AnalyticMultiInkModel printer;
    KvCalcGrayBalanceCurves calc(&printer, false);
    calc.Init(kGrayBalanceG7);
    KvColorLinearization lin;
    calc.CalcCurves(&lin, 8);
    ASSERT_EQ(lin.GetDim(), 7);
    KvSmartPtr<KvColorLinearization> extra(
        NewColorTrafoToLinearization(&printer, calc.GetInkLimits()), true);
    ASSERT_TRUE(extra);
    for (int i = 4; i < 7; ++i)
    {
        const KvVector got = lin.GetCurve(i).GetInterpolationCurve();
        const KvVector want = extra->GetCurve(i).GetInterpolationCurve();
        ASSERT_EQ(got.GetDim(), want.GetDim()) << i;
        ASSERT_GE(got.GetDim(), 2) << i;
        for (int j = 0; j < got.GetDim(); ++j)
            EXPECT_EQ(got[j], want[j]) << i << " " << j;
    }
    // Without flag 8 the extra channels keep what they had.
    KvColorLinearization plain;
    plain.SetType(printer.GetSrcType());
    plain.GetCurve(5).SetCurve(2.0);
    calc.CalcCurves(&plain, 1);
    EXPECT_TRUE(plain.GetCurve(5).IsGammaCurve());
}

} // namespace file_KvGrayBalanceCurvesTest
