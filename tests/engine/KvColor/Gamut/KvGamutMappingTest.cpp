#include "KvColor/Gamut/KvGamutMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "Kaleidon/Model/KvColorLutTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_KvGamutMappingTest
{

namespace
{
const unsigned long kLab = KvSig("Lab ");
const unsigned long kLcs = KvSig("Lcs ");
const unsigned long kXYZ = KvSig("XYZ ");
const unsigned long kGRAY = KvSig("GRAY");

KvVector Lab(double L, double a, double b)
{
    return KvVector(3, kLab, L, a, b);
}

// Shifts a Lab colour by a fixed offset.
class LabShift : public KvTrafo
{
public:
    explicit LabShift(const KvVector& offset) : fOffset(offset) {}
    unsigned long GetSrcType() const override { return kLab; }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector r = x + fOffset;
        r.SetType(kLab);
        return r;
    }

private:
    KvVector fOffset;
};

// Colours far outside the device gamuts: saturated hues all round, very light and very
// dark ones.
std::vector<KvVector> OutOfGamutColours()
{
    std::vector<KvVector> out;
    for (int h = 0; h < 12; ++h)
    {
        const double angle = h * 3.14159265358979 / 6.0;
        for (double L : {30.0, 55.0, 80.0})
            out.push_back(Lab(L, 140.0 * std::cos(angle), 140.0 * std::sin(angle)));
    }
    return out;
}

double ChromaOf(const KvVector& lab)
{
    return std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
}
} // namespace

TEST(KvOOGMappingTrafo, OptionsByColourDifferenceMode)
{
    struct Case
    {
        int mode;
        double chromaTol, distanceTol;
        int returned;
    };
    const Case cases[] = {
        {-1, 10.0, 10.0, -1}, {0, 10.0, 10.0, 0}, {8, 10.0, 10.0, 8}, {20, 10.0, 10.0, 20},
        {21, 6.0, 3.0, 21},   {22, 6.0, 3.0, 24}, {23, 6.0, 3.0, 24}, {24, 10.0, 10.0, 24},
    };
    for (const Case& c : cases)
    {
        KvOOGMappingTrafo t;
        EXPECT_EQ(c.returned, t.SetOptionsByColorDifference(c.mode)) << c.mode;
        EXPECT_DOUBLE_EQ(c.chromaTol, t.GetChromaTolerance()) << c.mode;
        EXPECT_DOUBLE_EQ(c.distanceTol, t.GetDistanceTolerance()) << c.mode;
        EXPECT_EQ(kLcs, t.GetMappingSpace());
        EXPECT_EQ(1, t.GetLightnessMethod());
    }
    KvOOGMappingTrafo fresh;
    EXPECT_DOUBLE_EQ(6.0, fresh.GetChromaTolerance());
    EXPECT_DOUBLE_EQ(3.0, fresh.GetDistanceTolerance());
    EXPECT_FALSE(fresh.IsValid());
}

TEST(KvOOGMappingTrafo, InvalidUntilDataAndAfterEmptyData)
{
    KvOOGMappingTrafo t;
    EXPECT_EQ(20u, ErrorOf([&] { t.Transform(Lab(50, 0, 0)); }));
    EXPECT_EQ(20u, ErrorOf([&] { t.NextGamutColor(KvVector(3, kLcs, 50.0, 0.0, 0.0)); }));
    t.SetMappingTrafo(nullptr, nullptr, nullptr);
    EXPECT_FALSE(t.IsValid());

    AnalyticRGBModel rgb;
    t.SetMappingTrafo(&rgb, nullptr, nullptr);
    ASSERT_TRUE(t.IsValid());
    const KvVector limits = t.GetHull().GetLimits();
    t.SetMappingData(KvMatrix());
    EXPECT_FALSE(t.IsValid());
    EXPECT_EQ(20u, ErrorOf([&] { t.Transform(Lab(50, 0, 0)); }));
    // The hull stays as it was.
    EXPECT_LE(limits.DistanceMax(t.GetHull().GetLimits()), 0.0);
}

// What the mapping learns the device from, shown by its hull: the samples built here by
// hand give the same hull. Three channels: a dynamic 5-grid of the device type; four or
// more: a CMY 5-grid through the given separation (a GCR of level 2 by default), for
// more than four channels through a generation, then the device cube's corners.
TEST(KvOOGMappingTrafo, DeviceSamples)
{
    const unsigned long kCMY = KvSig("CMY ");
    const unsigned long kCMYK = KvSig("CMYK");
    AnalyticRGBModel rgb;
    AnalyticCMYKModel cmyk;
    AnalyticMultiInkModel multi;
    const unsigned long multiType = multi.GetSrcType();
    KvGCRSeparation defaultGCR(KvVector(), 2.0, 0.0, 100.0, 400.0);
    KvGCRSeparation gcr(KvVector(), 1.0, 20.0, 80.0, 300.0);
    KvMultiColorGeneration generation(kMultiColorExtreme);
    generation.SetupByTrafo(&multi);
    KvMultiColorGeneration cmyOnly(kMultiColorExtreme); // 'CMY ' in, no set-up

    const KvMatrix cmyGrid = KvGetDynamicColorGrid(kCMY, 5);
    auto withCorners = [](KvMatrix samples, unsigned long type)
    {
        samples = MergeColVectors(KvColorConversionMatrix(type, samples), KvGetColorGrid(type, 2));
        RemoveRedundantColVectors(samples, samples, 0.0);
        return samples;
    };
    struct Case
    {
        const char* name;
        KvTrafo* model;
        KvColorSeparationBase* separation;
        KvMultiColorGeneration* generation;
        KvMatrix samples;
    };
    const Case cases[] = {
        {"rgb", &rgb, nullptr, nullptr, KvGetDynamicColorGrid(KvSig("RGB "), 5)},
        {"cmyk default", &cmyk, nullptr, nullptr,
         withCorners(defaultGCR.TransformMatrix(cmyGrid, nullptr), kCMYK)},
        {"cmyk separation", &cmyk, &gcr, nullptr,
         withCorners(gcr.TransformMatrix(cmyGrid, nullptr), kCMYK)},
        {"cmyk, generation without black", &cmyk, nullptr, &cmyOnly,
         withCorners(cmyOnly.TransformMatrix(cmyGrid, nullptr), kCMYK)},
        {"multi, default black", &multi, nullptr, &generation,
         withCorners(
             generation.TransformMatrix(defaultGCR.TransformMatrix(cmyGrid, nullptr), nullptr),
             multiType)},
        {"multi, separation", &multi, &gcr, &generation,
         withCorners(generation.TransformMatrix(gcr.TransformMatrix(cmyGrid, nullptr), nullptr),
                     multiType)},
    };
    for (const Case& c : cases)
    {
        KvOOGMappingTrafo mapping(c.model, c.separation, c.generation, -1);
        KvOOGMappingTrafo expected;
        expected.SetMappingData(c.model->TransformMatrix(c.samples, nullptr));
        ASSERT_TRUE(mapping.IsValid()) << c.name;
        EXPECT_LE(expected.GetHull().GetLimits().DistanceMax(mapping.GetHull().GetLimits()), 1e-9)
            << c.name;
    }
}

namespace
{
class MappingTable : public KvOOGMappingTrafo
{
public:
    KvTrafo* Table() const { return fMapping.Get(); }
};
} // namespace

// What SetMappingData makes of the colours, in 'Lcs ': a table fitted from a 9-point start
// grid, and a hull over the default directions and those of a 5-grid over three channels.
TEST(KvOOGMappingTrafo, MappingTableAndHullOfTheData)
{
    AnalyticRGBModel rgb;
    const KvMatrix lab = rgb.TransformMatrix(KvGetDynamicColorGrid(KvSig("RGB "), 5), nullptr);
    const KvMatrix lcs = KvColorConversionMatrix(kLcs, lab);
    MappingTable mapping;
    mapping.SetMappingData(lab);
    ASSERT_NE(mapping.Table(), nullptr);

    KvPointHull hull;
    hull.InitDirections();
    hull.AddGridDirections(3, 5);
    hull.CalcHull(lcs);
    EXPECT_EQ(hull.GetLimits().GetDim(), mapping.GetHull().GetLimits().GetDim());
    EXPECT_LE(hull.GetLimits().DistanceMax(mapping.GetHull().GetLimits()), 1e-9);

    KvSmartPtr<KvTrafo> table(NewDataToLUTTrafo(lcs, lcs, 9, 0, 0, nullptr), true);
    for (const KvVector& c : {KvVector(3, kLcs, 50, 90, 20), KvVector(3, kLcs, 20, -40, -70),
                              KvVector(3, kLcs, 85, 10, 100)})
        EXPECT_LE(table->Transform(c).DistanceMax(mapping.Table()->Transform(c)), 1e-9);
}

TEST(KvOOGMappingTrafo, InGamutColoursPassUnchanged)
{
    AnalyticRGBModel rgb;
    AnalyticCMYKModel cmyk;
    KvOOGMappingTrafo forRGB(&rgb, nullptr, nullptr, KvColorDifference::kDeltaColorimetric);
    KvOOGMappingTrafo forCMYK(&cmyk, nullptr, nullptr, KvColorDifference::kDeltaColorimetric);
    struct Case
    {
        KvOOGMappingTrafo* mapping;
        KvTrafo* model;
        KvVector device;
    };
    const Case cases[] = {
        {&forRGB, &rgb, KvVector(3, KvSig("RGB "), 128.0, 128.0, 128.0)},
        {&forRGB, &rgb, KvVector(3, KvSig("RGB "), 180.0, 90.0, 60.0)},
        {&forCMYK, &cmyk, KvVector(4, KvSig("CMYK"), 30.0, 40.0, 20.0, 10.0)},
        {&forCMYK, &cmyk, KvVector(4, KvSig("CMYK"), 50.0, 50.0, 50.0, 0.0)},
    };
    for (const Case& c : cases)
    {
        const KvVector lab = c.model->Transform(c.device);
        const KvVector mapped = c.mapping->Transform(lab);
        EXPECT_EQ(kLab, mapped.GetType());
        EXPECT_LE(lab.DistanceMax(mapped), 1e-6) << lab[0] << " " << lab[1] << " " << lab[2];
    }
    EXPECT_EQ(kLab, forRGB.GetDstType(0));
    EXPECT_EQ(kLab, forRGB.GetDstType(kXYZ));
}

// Remembers the last gamut colour the mapping steered to.
class RecordingMapping : public KvOOGMappingTrafo
{
public:
    RecordingMapping(KvTrafo* model, KvColorSeparationBase* separation, int mode)
        : KvOOGMappingTrafo(model, separation, nullptr, mode)
    {
    }
    KvVector NextGamutColor(const KvVector& colour) const override
    {
        fLast = KvOOGMappingTrafo::NextGamutColor(colour);
        ++fCalls;
        return fLast;
    }
    mutable KvVector fLast;
    mutable int fCalls = 0;
};

// Colours far outside end within the distance tolerance (all channels) of the last
// gamut colour, with less chroma than they had; the mapping asks for at most eleven gamut colours
// (one per step and the start).
TEST(KvOOGMappingTrafo, OutOfGamutColoursEndNearTheirGamutColour)
{
    AnalyticRGBModel rgb;
    AnalyticCMYKModel cmyk;
    KvGCRSeparation gcr(KvVector(), 2.0, 0.0, 100.0, 300.0);
    struct Case
    {
        KvTrafo* model;
        KvColorSeparationBase* separation;
        int mode;
    };
    const Case cases[] = {{&rgb, nullptr, KvColorDifference::kDeltaColorimetric},
                          {&cmyk, &gcr, KvColorDifference::kDeltaPerceptual},
                          {&cmyk, nullptr, -1}};
    for (const Case& c : cases)
    {
        RecordingMapping mapping(c.model, c.separation, c.mode);
        KvGamut gamut;
        gamut.CalcGamutPoints(c.model, 17, kLab);
        const double tol = mapping.GetDistanceTolerance();
        for (const KvVector& lab : OutOfGamutColours())
        {
            ASSERT_GT(gamut.CalcBorderDistance(lab, KvVector(), nullptr), 10.0);
            mapping.fCalls = 0;
            const KvVector mapped = mapping.Transform(lab);
            EXPECT_LE(mapping.fCalls, 11);
            const KvVector x = KvColorConversion(kLcs, mapped);
            EXPECT_LE((x - mapping.fLast).Length(), tol + 1e-6);
            EXPECT_LT(ChromaOf(mapped), ChromaOf(lab));
        }
    }
}

// The road of a printer table: mapping in front of the inverse. Whatever the mapping
// leaves outside, the inverse settles on the gamut surface (within the triangulation
// of a 17-point gamut) and the CMYK results keep the separation's total ink.
TEST(KvOOGMappingTrafo, MappingThenInverseLandsOnTheGamutSurface)
{
    AnalyticRGBModel rgb;
    AnalyticCMYKModel cmyk;
    KvGCRSeparation gcr(KvVector(), 2.0, 0.0, 100.0, 300.0);
    struct Case
    {
        KvTrafo* model;
        KvColorSeparationBase* separation;
    };
    for (const Case& c : {Case{&rgb, nullptr}, Case{&cmyk, &gcr}})
    {
        KvOOGMappingTrafo mapping(c.model, c.separation, nullptr,
                                  KvColorDifference::kDeltaColorimetric);
        KvInvColorTrafoBuilder builder(KvColorDifference::kDeltaLcs, c.separation, nullptr, false);
        KvSmartPtr<KvTrafo> inverse;
        inverse.Set(builder.New(c.model), true);
        KvGamut gamut;
        gamut.CalcGamutPoints(c.model, 17, kLab);
        for (const KvVector& lab : OutOfGamutColours())
        {
            const KvVector device = inverse->Transform(mapping.Transform(lab));
            const KvVector printed = c.model->Transform(device);
            EXPECT_LE(gamut.CalcBorderDistance(printed, KvVector(), nullptr), 0.1)
                << lab[0] << " " << lab[1] << " " << lab[2];
            if (c.separation != nullptr) { EXPECT_LE(device.Sum(), 300.0 + 1e-6); }
        }
    }
}

TEST(KvOOGMappingTrafo, NextGamutColourInsideIsTheColour)
{
    AnalyticRGBModel rgb;
    KvOOGMappingTrafo mapping(&rgb, nullptr, nullptr, -1);
    const KvVector inside = KvColorConversion(kLcs, Lab(50, 5, -5));
    EXPECT_LE(mapping.GetHull().DistanceToHull(inside), 0.0);
    EXPECT_LE(inside.DistanceMax(mapping.NextGamutColor(inside)), 0.0);
    const KvVector outside = KvColorConversion(kLcs, Lab(50, 150, 0));
    const KvVector g = mapping.NextGamutColor(outside);
    EXPECT_LT(mapping.GetHull().DistanceToHull(g), mapping.GetHull().DistanceToHull(outside));
}

// Exposes the lightness rule with a chosen method.
class LightnessProbe : public KvOOGMappingTrafo
{
public:
    double Target(int method, double L, double gL, double d, double s)
    {
        fLightnessMethod = method;
        return TargetLightness(L, gL, d, s);
    }
};

TEST(KvOOGMappingTrafo, LightnessMethods)
{
    // L 50 toward a gamut colour of L 40 with excess 10 and input chroma 80 (s 0.8).
    struct Case
    {
        int method;
        double expected;
    };
    const Case cases[] = {{0, 42.0}, {1, 45.0}, {2, 40.0}, {3, 50.0}};
    LightnessProbe probe;
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.expected, probe.Target(c.method, 50.0, 40.0, 10.0, 0.8)) << c.method;
    // Method 1 moves less of the way the smaller the excess: d 30 gives 50 - 7.5.
    EXPECT_DOUBLE_EQ(42.5, probe.Target(1, 50.0, 40.0, 30.0, 0.8));
    for (int bad : {-1, 4})
        EXPECT_EQ(3u, ErrorOf([&] { probe.Target(bad, 50.0, 40.0, 10.0, 0.8); })) << bad;
}

// Steers every colour to one fixed gamut colour, so that the two passes and the final
// limit can be followed by hand.
class FixedGamutColour : public KvOOGMappingTrafo
{
public:
    explicit FixedGamutColour(const KvVector& g) : fG(g) {}
    KvVector NextGamutColor(const KvVector&) const override { return fG; }
    void SetLightnessMethod(int method) { fLightnessMethod = method; }

private:
    KvVector fG;
};

// Worked mappings with the defaults (tolerances 6 and 3, lightness method 1), all in
// 'Lcs ':
// - (60, 0, 60) toward (50, 20, 0): chroma steps 0.5, 0.5, 0.4 give (52.6137, 0, 26);
//   position steps 0.5, 0.5, 0.5, 0.2683 give (50.3103, 18.1709, 2.3779); the final
//   limit (3.02 > 3) pulls it to 3 from the gamut colour.
// - (70, -30, 10) toward (55, -10, 25): chroma excess 4.7 is within tolerance; the a*b*
//   distance 25 takes position steps 0.5, 0.5, 0.5, 0.04 to (60.7028, -12.4, 23.2),
//   then the limit brings the lightness gap of 5.7 down.
// - (60, 0, 250) toward (50, 20, 0): five chroma steps of 0.5 leave an excess of 7.19
//   above the tolerance (the pass takes no sixth step).
// - (60, -70, 0) toward (50, 60, 0): a chroma step of 0.4, then five position steps of
//   0.5 leave an a*b* distance of 3.94 (no sixth step); the limit takes it to 3.
TEST(KvOOGMappingTrafo, WorkedMappingsTowardAFixedGamutColour)
{
    struct Case
    {
        double x[3], g[3], want[3];
    };
    const Case cases[] = {
        {{60, 0, 60}, {50, 20, 0}, {50.308681203330, 18.180576103812, 2.365251065044}},
        {{70, -30, 10}, {55, -10, 25}, {57.655036017154, -11.117363682278, 24.161977238292}},
        {{60, 0, 250}, {50, 20, 0}, {50.036043107730, 18.222426731075, 2.416388662444}},
        {{60, -70, 0}, {50, 60, 0}, {50.262624866794, 57.011517411906, 0.0}},
    };
    AnalyticRGBModel rgb;
    for (const Case& c : cases)
    {
        FixedGamutColour mapping(KvVector(3, kLcs, c.g[0], c.g[1], c.g[2]));
        mapping.SetMappingTrafo(&rgb, nullptr, nullptr);
        ASSERT_TRUE(mapping.IsValid());
        EXPECT_EQ(1, mapping.GetLightnessMethod());
        const KvVector out = mapping.Transform(KvVector(3, kLcs, c.x[0], c.x[1], c.x[2]));
        EXPECT_EQ(kLab, out.GetType());
        const KvVector lcs = KvColorConversion(kLcs, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.want[i], lcs[i], 1e-9) << c.x[0] << " channel " << i;
    }

    // Lightness method 0 moves by dL x s with s = 0.01 x the input chroma (0.6 here, for
    // the whole call): the first case then ends at (51.0092, 18.2775, 2.2393).
    FixedGamutColour method0(KvVector(3, kLcs, 50.0, 20.0, 0.0));
    method0.SetMappingTrafo(&rgb, nullptr, nullptr);
    method0.SetLightnessMethod(0);
    const KvVector lcs = KvColorConversion(kLcs, method0.Transform(KvVector(3, kLcs, 60, 0, 60)));
    const double want0[3] = {51.009211668019, 18.277473562811, 2.239284368346};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(want0[i], lcs[i], 1e-9) << "method 0 channel " << i;
}

TEST(KvCalcIntegrityTrafo, DifferenceAfterBothTransforms)
{
    KvCalcIntegrityTrafo none;
    for (const KvVector& lab : {Lab(50, 10, 20), Lab(0, 0, 0), Lab(100, -80, 90)})
    {
        const KvVector r = none.Transform(lab);
        ASSERT_EQ(1, r.GetDim());
        EXPECT_EQ(kGRAY, r.GetType());
        EXPECT_DOUBLE_EQ(0.0, r[0]);
    }
    EXPECT_EQ(kLab, none.GetSrcType());
    EXPECT_EQ(kGRAY, none.GetDstType(kLab));

    // 3/4/0 then 0/0/12 apart: DeltaE-76 of the whole way is 13.
    KvCalcIntegrityTrafo two;
    two.InitTrafo(new LabShift(Lab(3, 4, 0)), new LabShift(Lab(0, 0, 12)), true);
    EXPECT_NEAR(13.0, two.Transform(Lab(50, 10, 20))[0], 1e-12);

    AnalyticRGBModel rgb;
    KvCalcIntegrityTrafo onlySecond;
    onlySecond.InitTrafo(nullptr, &rgb, false);
    EXPECT_EQ(KvSig("RGB "), onlySecond.GetSrcType());
}

// Where the compression's points come from: a black of the model's own type runs
// through the model, another colour of three channels is taken as PCS, none leaves it
// to the gamut; the white is the model's paper; a side without model is Lab black and
// white.
TEST(KvCompressionTrafoGamut, BlackAndWhitePoints)
{
    AnalyticRGBModel rgb;
    const KvVector paper =
        KvColorConversion(kXYZ, rgb.Transform(KvVector(3, KvSig("RGB "), 255.0, 255.0, 255.0)));
    KvGamut gamut;
    gamut.CalcGamutPoints(&rgb, 0, 0);
    struct Case
    {
        KvVector given;
        KvVector expectedBlack;
    };
    const Case cases[] = {
        {KvVector(3, KvSig("RGB "), 20.0, 20.0, 20.0),
         rgb.Transform(KvVector(3, KvSig("RGB "), 20.0, 20.0, 20.0))},
        {Lab(5, 1, -1), Lab(5, 1, -1)},
        {KvVector(), gamut.Black()},
    };
    for (const Case& c : cases)
    {
        KvCompressionTrafo t;
        t.InitTrafo(&rgb, nullptr, 15, c.given, KvVector());
        auto* xyz = static_cast<KvXYZTrafoBase*>(t.GetCompression());
        const KvVector expected = KvColorConversion(kXYZ, c.expectedBlack);
        EXPECT_LE(expected.DistanceMax(xyz->GetSrcBlack()), 1e-9);
        EXPECT_LE(paper.DistanceMax(xyz->GetSrcWhite()), 1e-9);
        EXPECT_LE(xyz->GetDstBlack().Max(), 1e-12);
        EXPECT_LE(KvColorConversion(kXYZ, WhiteLab()).DistanceMax(xyz->GetDstWhite()), 1e-9);
        EXPECT_EQ(nullptr, t.GetChromaScaling());
    }
}

TEST(KvCompressionTrafoGamut, DefaultsAndChromaScaling)
{
    KvCompressionTrafo empty;
    const KvVector xyz(3, kXYZ, 40.0, 30.0, 20.0);
    EXPECT_LE(xyz.DistanceMax(empty.Transform(xyz)), 0.0);
    EXPECT_EQ(kLab, empty.GetDstType(kLab));

    // Without models both ends are Lab black and white: the relative compression keeps
    // colours where they are; code 13 adds no chroma scaling without both models.
    for (int code : {13, 15})
    {
        KvCompressionTrafo t;
        t.InitTrafo(nullptr, nullptr, code, KvVector(), KvVector());
        ASSERT_NE(nullptr, t.GetCompression());
        EXPECT_EQ(nullptr, t.GetChromaScaling());
        const KvVector out = KvColorConversion(kXYZ, t.Transform(xyz));
        EXPECT_LE(xyz.DistanceMax(out), 1e-6) << code;
    }

    AnalyticRGBModel rgb;
    AnalyticCMYKModel cmyk;
    KvCompressionTrafo both;
    both.InitTrafo(&rgb, &cmyk, 13, KvVector(), KvVector());
    ASSERT_NE(nullptr, both.GetChromaScaling());
    // The RGB display's saturated colours are compressed into the printer's gamut.
    const KvVector red =
        KvColorConversion(kLab, rgb.Transform(KvVector(3, KvSig("RGB "), 255.0, 0.0, 0.0)));
    const KvVector out = KvColorConversion(kLab, both.Transform(red));
    EXPECT_LT(ChromaOf(out), ChromaOf(red));
    // Calling again replaces both transforms.
    both.InitTrafo(nullptr, nullptr, 15, KvVector(), KvVector());
    EXPECT_EQ(nullptr, both.GetChromaScaling());
}

} // namespace file_KvGamutMappingTest
