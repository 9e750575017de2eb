#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillDataPreparation.h"
#include "KvColor/KvBrightenerCorrectionTrafo.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvSmoothing.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_QuillDataPreparationTest
{

namespace
{
// The analytic printer on an n^4 grid, with small deterministic noise on the Lab values.
void PrinterChart(int n, KvMatrix& dcs, KvMatrix& pcs, double noise = 0.0)
{
    AnalyticCMYKModel model;
    int count = n * n * n * n;
    dcs = KvMatrix(4, count, 'CMYK');
    pcs = KvMatrix(3, count, 'Lab ');
    KvRandom random(99);
    double s = 100.0 / (n - 1);
    for (int j = 0; j < count; ++j)
    {
        KvVector d(4, 'CMYK', (j / (n * n * n)) * s, (j / (n * n) % n) * s, (j / n % n) * s,
                   (j % n) * s);
        KvVector lab = model.Transform(d);
        for (int k = 0; k < 3; ++k)
            lab[k] += noise * (random.Random() - 0.5);
        dcs.SetColVector(j, d);
        pcs.SetColVector(j, lab);
    }
}

double MaxDiff(const KvMatrix& a, const KvMatrix& b)
{
    double worst = 0.0;
    for (int r = 0; r < a.Height(); ++r)
        for (int c = 0; c < a.Width(); ++c)
            worst = std::max(worst, std::fabs(a.Value(r, c) - b.Value(r, c)));
    return worst;
}

KvVector Column(const KvMatrix& m, int i, unsigned long type)
{
    return KvCIEConversion(type, m.GetColVector(i));
}

// Records what was reported and can cancel from a given fraction on.
class RecordingProgress : public KvProgress
{
public:
    explicit RecordingProgress(double cancelAt = 2.0) : fCancelAt(cancelAt) {}
    void DoProgress(double fraction) override
    {
        reports.push_back(fraction);
        if (fraction >= fCancelAt) throw KvError(56);
    }
    std::vector<double> reports;

private:
    double fCancelAt;
};
} // namespace

TEST(QuillDataPreparation, GetAdaptationReadsTheMethodName)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"Wrong von Kries", 0}, {"WRONG KRIES", 0}, {"von Kries", 1}, {"CAT02", 4},
        {"Bradford", 2},        {"LMS", 3},         {"", 7},          {"Sharp", 7},
    };
    KvDataBase options;
    QuillDataPreparation prep(&options);
    for (const Case& c : cases)
    {
        options.SetString("AdaptationType", c.text);
        EXPECT_EQ(prep.GetAdaptation("AdaptationType", 7), c.expected) << c.text;
    }
    EXPECT_EQ(QuillDataPreparation().GetAdaptation("AdaptationType", 2), 2);
}

TEST(QuillDataPreparation, MethodAdaptationIsTheNamedMethodScaledBackToTheSourceWhite)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    KvDataBase options;
    options.SetString("SrcIllumination", "D50");
    options.SetString("DstIllumination", "D65");
    QuillDataPreparation prep(&options);

    // Bradford, the default, computed here from its cone matrix.
    const double M[3][3] = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    KvVector src = KvCIEConversion('XYZ ', KvString2KvColor('emis', "D50", true));
    KvVector dst = KvCIEConversion('XYZ ', KvString2KvColor('emis', "D65", true));
    src *= 100.0 / src[1];
    dst *= 100.0 / dst[1];
    KvMatrix cone(3, 3), gain(3, 3), back(3, 3);
    gain.Fill(0.0);
    back.Fill(0.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            cone.Value(r, c) = M[r][c];
    KvVector cs = cone * src, cd = cone * dst;
    for (int k = 0; k < 3; ++k)
    {
        gain.Value(k, k) = cd[k] / cs[k];
        back.Value(k, k) = src[k] / dst[k];
    }
    KvMatrix expected = back * (cone.Inv() * gain * cone);

    for (const char* method : {"", "Bradford"})
    {
        options.SetString("AdaptationType", method);
        KvMatrix p = pcs, adaptation;
        prep.ProcessAdaptation(dcs, p, adaptation);
        ASSERT_EQ(adaptation.Height(), 3) << method;
        EXPECT_LT(MaxDiff(adaptation, expected), 1e-4) << method;
        // The matrix is exactly what was applied.
        for (int i : {0, 40, 80})
        {
            KvVector want = adaptation * Column(pcs, i, 'XYZ ');
            EXPECT_LT(Column(p, i, 'XYZ ').Distance(want), 1e-9) << i;
        }
    }

    options.SetString("AdaptationType", "Wrong von Kries");
    KvMatrix p = pcs, adaptation;
    prep.ProcessAdaptation(dcs, p, adaptation);
    EXPECT_TRUE(adaptation.IsUnit(1e-12));
    EXPECT_LT(MaxDiff(KvCIEConversionMatrix('Lab ', p), pcs), 1e-9);

    // Without both lights nothing happens.
    options.SetString("DstIllumination", "");
    p = pcs;
    adaptation = KvMatrix();
    prep.ProcessAdaptation(dcs, p, adaptation);
    EXPECT_TRUE(p == pcs);
    EXPECT_EQ(adaptation.Width(), 0);
}

TEST(QuillDataPreparation, AutoAdaptationOfSpectraRecomputesUnderTheNewLightWithoutMatrix)
{
    KvMatrix dcs(4, 3, 'CMYK'), pcs(kKvSpectrumDim, 3, 'refl');
    dcs.Fill(0.0);
    dcs.Value(0, 1) = 100.0;
    dcs.Value(3, 2) = 50.0;
    pcs.SetColVector(0, EqualSpectrum('refl', 1.0));
    pcs.SetColVector(2, EqualSpectrum('refl', 0.4));
    KvVector cyan(kKvSpectrumDim, 'refl');
    for (int k = 0; k < kKvSpectrumDim; ++k)
        cyan[k] = k < 18 ? 0.7 : 0.1;
    pcs.SetColVector(1, cyan);

    KvDataBase options;
    options.SetString("SrcIllumination", "D50");
    options.SetString("DstIllumination", "D65 10 Degrees");
    options.SetString("AdaptationType", "Auto");
    QuillDataPreparation prep(&options);
    KvMatrix p = pcs, adaptation;
    prep.ProcessAdaptation(dcs, p, adaptation);
    EXPECT_EQ(p.GetType(), 'Lab ');
    EXPECT_EQ(adaptation.Width(), 0); // no 'chad'
    // White and grey reflectors are neutral under any light.
    EXPECT_LT(p.GetColVector(0).Distance(KvVector(3, 'Lab ', 100.0, 0.0, 0.0)), 1e-6);
    EXPECT_LT(std::hypot(p.Value(1, 2), p.Value(2, 2)), 1e-6);

    // The 10-degree observer is used: the same light with 2 degrees gives another cyan.
    KvCIETrafo d65;
    d65.SetWhiteBase(KvString2KvColor('emis', "D65", true), 0.0);
    KvVector twoDegrees = d65.Convert('Lab ', cyan);
    d65.SetObserver(Observer10Deg());
    KvVector tenDegrees = d65.Convert('Lab ', cyan);
    EXPECT_GT(twoDegrees.Distance(tenDegrees), 0.1);
    EXPECT_LT(p.GetColVector(1).Distance(tenDegrees), 1e-9);
}

TEST(QuillDataPreparation, AutoAdaptationOfLabGoesThroughTheAppearanceModelAndKeepsThePaper)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    KvDataBase options;
    options.SetString("SrcIllumination", "D50");
    options.SetString("DstIllumination", "A");
    options.SetString("AdaptationType", "auto");
    QuillDataPreparation prep(&options);
    KvMatrix p = pcs, adaptation;
    prep.ProcessAdaptation(dcs, p, adaptation);
    EXPECT_EQ(p.GetType(), 'Lab ');
    // The paper is restored; the colours moved.
    EXPECT_LT(p.GetColVector(0).Distance(pcs.GetColVector(0)), 1e-6);
    EXPECT_GT(MaxDiff(p, pcs), 1.0);
    // CAT02 to A followed by plain scaling back to D50 maps the D50 white onto itself.
    ASSERT_EQ(adaptation.Height(), 3);
    KvVector d50 = KvCIEConversion('XYZ ', KvString2KvColor('emis', "D50", true));
    d50 *= 100.0 / d50[1];
    EXPECT_LT((adaptation * d50).Distance(d50), 1e-6);
    EXPECT_FALSE(adaptation.IsUnit(1e-3));
}

TEST(QuillDataPreparation, WhiteCorrectionScalesThePaperToTheTarget)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    KvDataBase options;
    QuillDataPreparation prep(&options);
    const int paper = 0, black = 80; // device white and CMYK 100 100 100 100

    // No target: nothing happens, whatever the scaling says.
    options.SetString("MeasurementScaling", "foo");
    KvMatrix p = pcs;
    prep.ProcessWhiteCorrection(dcs, p);
    EXPECT_TRUE(p == pcs);

    options.SetString("WhiteXYZCorrection", "Lab 95 0 -2");
    EXPECT_EQ(ErrorOf([&] { prep.ProcessWhiteCorrection(dcs, p); }), 3u);
    EXPECT_TRUE(p == pcs);

    const KvVector target(3, 'Lab ', 95.0, 0.0, -2.0);
    for (const char* scaling : {"", "ISO 13655", "15339"})
    {
        options.SetString("MeasurementScaling", scaling);
        p = pcs;
        prep.ProcessWhiteCorrection(dcs, p);
        EXPECT_LT(Column(p, paper, 'Lab ').Distance(target), 1e-6) << scaling;
        // With a scaling standard named the black stays where it was measured.
        double blackMoved = Column(p, black, 'Lab ').Distance(pcs.GetColVector(black));
        if (*scaling)
            EXPECT_LT(blackMoved, 1e-6) << scaling;
        else
            EXPECT_GT(blackMoved, 0.01);
    }
    // Three plain numbers are XYZ.
    options.SetString("MeasurementScaling", "");
    options.SetString("WhiteXYZCorrection", "90 95 80");
    p = pcs;
    prep.ProcessWhiteCorrection(dcs, p);
    EXPECT_LT(Column(p, paper, 'XYZ ').Distance(KvVector(3, 'XYZ ', 90.0, 95.0, 80.0)), 1e-6);
}

TEST(QuillDataPreparation, BrightenerCorrectionZeroLeavesTheData)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    // A bluish paper, as optical brighteners make it.
    pcs.SetColVector(0, KvVector(3, 'Lab ', 96.0, 1.0, -8.0));
    KvDataBase options;
    QuillDataPreparation prep(&options);
    options.SetString("BrightenerCorrection", "0.0");
    KvMatrix p = pcs;
    prep.ProcessBrightenerCorrection(dcs, p);
    EXPECT_TRUE(p == pcs);

    options.SetString("BrightenerCorrection", "0,5");
    prep.ProcessBrightenerCorrection(dcs, p);
    EXPECT_GT(Column(p, 0, 'Lab ')[2], -8.0 + 0.1); // less blue
}

TEST(QuillDataPreparation, MeasurementCorrectionRunsOnePassPerEntryInOrder)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs, 1.0);
    KvDataBase options;
    QuillDataPreparation prep(&options);

    KvMatrix expected =
        KvSmoothing(3).Smooth(KvSmoothing(2).Smooth(pcs, dcs, nullptr), dcs, nullptr);
    options.SetString("MeasurementCorrection", "1 16");
    KvMatrix p = pcs;
    RecordingProgress progress;
    prep.ProcessMeasurementCorrection(dcs, p, &progress);
    EXPECT_LT(MaxDiff(p, expected), 1e-9);
    ASSERT_FALSE(progress.reports.empty());
    for (size_t i = 1; i < progress.reports.size(); ++i)
        EXPECT_GE(progress.reports[i], progress.reports[i - 1] - 1e-12);
    // Each pass has half of the range, its first step half of that: the first pass
    // reports up to 0.25, the second from 0.5 to 0.75.
    double firstPassEnd = 0.0, last = progress.reports.back();
    for (double f : progress.reports)
        if (f < 0.5 - 1e-12) firstPassEnd = std::max(firstPassEnd, f);
    EXPECT_NEAR(firstPassEnd, 0.25, 1e-9);
    EXPECT_NEAR(last, 0.75, 1e-9);

    // Bit 2: half way between the measured and the smoothed Lab.
    options.SetString("MeasurementCorrection", "2");
    p = pcs;
    prep.ProcessMeasurementCorrection(dcs, p, nullptr);
    KvMatrix half = (KvSmoothing(3).Smooth(pcs, dcs, nullptr) + pcs) * 0.5;
    EXPECT_LT(MaxDiff(p, half), 1e-9);

    // Within a pass the Lab range comes before the model: "6" is half way between the
    // range-corrected data and their model. A patch lighter than the paper shows it.
    KvMatrix bright = pcs;
    bright.Value(0, 2) = pcs.Value(0, 0) + 3.0; // the black solid, a cube corner
    KvMatrix ranged = KvAdjustLabRange(dcs, bright, nullptr);
    ASSERT_GT(MaxDiff(ranged, bright), 0.01);
    options.SetString("MeasurementCorrection", "6");
    p = bright;
    prep.ProcessMeasurementCorrection(dcs, p, nullptr);
    KvMatrix rangedHalf = (KvSmoothing(3).Smooth(ranged, dcs, nullptr) + ranged) * 0.5;
    EXPECT_LT(MaxDiff(p, rangedHalf), 1e-9);

    // Bit 8: subtractive inks judged by the forward model (mode 0).
    options.SetString("MeasurementCorrection", "8");
    p = pcs;
    prep.ProcessMeasurementCorrection(dcs, p, nullptr);
    EXPECT_LT(MaxDiff(p, KvMakeInkSubstractive(dcs, pcs, 0, nullptr)), 1e-9);

    // "0" and an empty option change nothing; a cancel leaves the data whole.
    for (const char* text : {"0", ""})
    {
        options.SetString("MeasurementCorrection", text);
        p = pcs;
        prep.ProcessMeasurementCorrection(dcs, p, nullptr);
        EXPECT_TRUE(p == pcs) << text;
    }
    options.SetString("MeasurementCorrection", "1 16");
    RecordingProgress cancel(0.6);
    p = pcs;
    EXPECT_EQ(ErrorOf([&] { prep.ProcessMeasurementCorrection(dcs, p, &cancel); }), 56u);
    EXPECT_TRUE(p == pcs);

    // A list longer than the pass limit is refused before any fit, the data untouched.
    std::string many;
    for (int k = 0; k <= QuillDataPreparation::kMaxCorrectionPasses; ++k)
        many += "1 ";
    options.SetString("MeasurementCorrection", many.c_str());
    p = pcs;
    EXPECT_EQ(ErrorOf([&] { prep.ProcessMeasurementCorrection(dcs, p, nullptr); }), 3u);
    EXPECT_TRUE(p == pcs);
}

TEST(QuillDataPreparation, DataOptionsAverageRepeatsAndFailWithoutTouchingTheData)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    // Patch 40 measured a second time, 2 units lighter.
    KvMatrix repeatD(4, 1, 'CMYK'), repeatP(3, 1, 'Lab ');
    repeatD.SetColVector(0, dcs.GetColVector(40));
    KvVector again = pcs.GetColVector(40);
    again[0] += 2.0;
    repeatP.SetColVector(0, again);
    dcs = MergeColVectors(dcs, repeatD);
    pcs = MergeColVectors(pcs, repeatP);

    KvDataBase options;
    QuillDataPreparation prep(&options);
    KvMatrix d = dcs, p = pcs, adaptation(3, 3);
    prep.ProcessDataOptions(d, p, adaptation, nullptr);
    EXPECT_EQ(adaptation.Width(), 0);
    EXPECT_TRUE(p.GetColVector(40) == p.GetColVector(81));
    EXPECT_NEAR(p.Value(0, 40), pcs.Value(0, 40) + 1.0, 1e-9);
    EXPECT_TRUE(d == dcs);
    // Device values 0.105 apart are different patches.
    KvMatrix near = dcs;
    near.Value(0, 81) += 0.105;
    d = near;
    p = pcs;
    prep.ProcessDataOptions(d, p, adaptation, nullptr);
    EXPECT_TRUE(p.GetColVector(81) == pcs.GetColVector(81));

    // A step that fails leaves device data, measurements and matrix as they were.
    options.SetString("WhiteXYZCorrection", "Lab 95 0 0");
    options.SetString("MeasurementScaling", "foo");
    d = dcs;
    p = pcs;
    KvMatrix kept(3, 3);
    kept.Unit();
    adaptation = kept;
    EXPECT_EQ(ErrorOf([&] { prep.ProcessDataOptions(d, p, adaptation, nullptr); }), 3u);
    EXPECT_TRUE(d == dcs);
    EXPECT_TRUE(p == pcs);
    EXPECT_TRUE(adaptation == kept);
}

TEST(QuillDataPreparation, EmissionMeasurementsBecomeXYZ)
{
    // A display measured spectrally: white, grey and black of equal-energy light.
    KvMatrix dcs(3, 3, 'RGB '), pcs(kKvSpectrumDim, 3, 'emis');
    for (int i = 0; i < 3; ++i)
    {
        double level = 1.0 - 0.45 * i;
        dcs.SetColVector(i, KvVector(3, 'RGB ', 255.0 * level, 255.0 * level, 255.0 * level));
        pcs.SetColVector(i, EqualSpectrum('emis', level));
    }
    KvDataBase options;
    KvMatrix d = dcs, p = pcs, adaptation;
    QuillDataPreparation(&options).ProcessDataOptions(d, p, adaptation, nullptr);
    EXPECT_TRUE(d == dcs);
    ASSERT_EQ(p.GetType(), 'XYZ ');
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(p.GetColVector(i).Distance(KvCIEConversion('XYZ ', pcs.GetColVector(i))), 1e-9)
            << i;
}

TEST(QuillDataPreparation, GamutCompressionPredictsChromaCompressedInks)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    KvDataBase options;
    QuillDataPreparation prep(&options);
    KvMatrix plain = pcs;
    prep.ProcessGamutCompression(dcs, plain); // no option: nothing happens
    EXPECT_TRUE(plain == pcs);

    options.SetString("MeasurementCompression", "0");
    prep.ProcessGamutCompression(dcs, plain);
    options.SetString("MeasurementCompression", "10");
    KvMatrix compressed = pcs;
    prep.ProcessGamutCompression(dcs, compressed);
    ASSERT_EQ(compressed.GetType(), 'Lcs ');
    ASSERT_EQ(compressed.Width(), pcs.Width());
    // CMY move 10 % toward their mean: the cyan solid (patch 54) loses chroma, greys and
    // pure black stay where the model puts them.
    auto chroma = [](const KvMatrix& m, int i)
    {
        KvVector lab = KvCIEConversion('Lab ', m.GetColVector(i));
        return std::hypot(lab[1], lab[2]);
    };
    EXPECT_LT(chroma(compressed, 54), chroma(plain, 54) - 1.0);
    for (int grey : {0, 1, 2, 40, 80})
        EXPECT_LT(compressed.GetColVector(grey).Distance(plain.GetColVector(grey)), 1e-6) << grey;
    // Exactly the model's colour for the compressed device value: cyan 100 becomes
    // 100 - 0.1 x (100 - 33.3) with magenta and yellow 3.33.
    KvSmartPtr<KvTrafo> model(
        NewColorInterpolationTrafo(dcs, KvCIEConversionMatrix('Lcs ', pcs), 0xA03, 0, nullptr),
        true);
    KvVector squeezed(4, 'CMYK', 100.0 - 20.0 / 3.0, 10.0 / 3.0, 10.0 / 3.0, 0.0);
    EXPECT_LT(compressed.GetColVector(54).Distance(model->Transform(squeezed)), 1e-9);
    // Uncompressed, the model reproduces the measurements closely.
    EXPECT_LT(KvCIEConversion('Lab ', plain.GetColVector(54)).Distance(pcs.GetColVector(54)), 1.0);

    options.SetString("MeasurementCompression", "1e999");
    KvMatrix p = pcs;
    EXPECT_EQ(ErrorOf([&] { prep.ProcessGamutCompression(dcs, p); }), 3u);

    // One device channel: nothing happens.
    KvMatrix gray(1, 5, 'GRAY'), grayLab(3, 5, 'Lab ');
    for (int i = 0; i < 5; ++i)
    {
        gray.Value(0, i) = 25.0 * i;
        grayLab.SetColVector(i, KvVector(3, 'Lab ', 100.0 - 20.0 * i, 0.0, 0.0));
    }
    options.SetString("MeasurementCompression", "10");
    p = grayLab;
    prep.ProcessGamutCompression(gray, p);
    EXPECT_TRUE(p == grayLab);
}

TEST(QuillDataPreparation, OptionValuesThatAreNoNumbersOrOutOfRangeAreRefused)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    pcs.SetColVector(0, KvVector(3, 'Lab ', 96.0, 1.0, -8.0)); // a bluish paper
    KvDataBase options;
    QuillDataPreparation prep(&options);

    // The brightener amount blends 0 (none) to 1 (full correction); the compression is a
    // share of 0 to 100 % of the way to the grey mean.
    struct Case
    {
        const char* key;
        const char* text;
        unsigned long error;
    } cases[] = {
        {"BrightenerCorrection", "abc", 3},     {"BrightenerCorrection", "nan", 3},
        {"BrightenerCorrection", "inf", 3},     {"BrightenerCorrection", "12abc", 3},
        {"BrightenerCorrection", "0.5 0.5", 3}, {"BrightenerCorrection", "-0.01", 3},
        {"BrightenerCorrection", "1.01", 3},    {"BrightenerCorrection", "1e300", 3},
        {"BrightenerCorrection", " 1 ", 0},     {"BrightenerCorrection", "0,25", 0},
        {"BrightenerCorrection", "5e-1", 0},    {"MeasurementCompression", "abc", 3},
        {"MeasurementCompression", "1e300", 3}, {"MeasurementCompression", "-1", 3},
        {"MeasurementCompression", "100.5", 3}, {"MeasurementCompression", "10%", 3},
        {"MeasurementCompression", "-inf", 3},
    };
    for (const Case& c : cases)
    {
        options.SetString("BrightenerCorrection", "");
        options.SetString("MeasurementCompression", "");
        options.SetString(c.key, c.text);
        const bool brightener = std::string(c.key) == "BrightenerCorrection";
        KvMatrix p = pcs;
        EXPECT_EQ(ErrorOf(
                      [&]
                      {
                          if (brightener)
                              prep.ProcessBrightenerCorrection(dcs, p);
                          else
                              prep.ProcessGamutCompression(dcs, p);
                      }),
                  c.error)
            << c.key << " " << c.text;
        if (c.error != 0)
        {
            EXPECT_TRUE(p == pcs) << c.key << " " << c.text;
            continue;
        }
        // Accepted texts are read as the amounts they spell.
        const double amount = std::string(c.text) == " 1 " ? 1.0 : (*c.text == '0' ? 0.25 : 0.5);
        KvBrightenerCorrectionTrafo expected;
        expected.SetWhitepoint(pcs.GetColVector(0), amount);
        EXPECT_LT(p.GetColVector(0).Distance(expected.Transform(pcs.GetColVector(0))), 1e-9)
            << c.text;
    }

    // The whole range is usable: at 100 % the CMY channels meet at their mean, so the
    // cyan solid (patch 54) gets the model's colour of CMYK (33.3, 33.3, 33.3, 0).
    options.SetString("BrightenerCorrection", "");
    options.SetString("MeasurementCompression", "100");
    KvMatrix p = pcs;
    prep.ProcessGamutCompression(dcs, p);
    KvSmartPtr<KvTrafo> model(
        NewColorInterpolationTrafo(dcs, KvCIEConversionMatrix('Lcs ', pcs), 0xA03, 0, nullptr),
        true);
    const double third = 100.0 / 3.0;
    EXPECT_LT(p.GetColVector(54).Distance(
                  model->Transform(KvVector(4, 'CMYK', third, third, third, 0.0))),
              1e-9);
}

TEST(QuillDataPreparation, WhiteTargetsWithoutLuminanceAreRefused)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    KvDataBase options;
    QuillDataPreparation prep(&options);
    for (const char* scaling : {"", "ISO 13655"})
        for (const char* target :
             {"0 0 0", "Lab 0 0 0", "-5 -5 -5", "90 0 80", "90 95 -1", "Lab 50 0 400",
              "XYZ 1 100 1", "Lab 90 -80 80"}) // the last two: greens, no white
        {
            options.SetString("MeasurementScaling", scaling);
            options.SetString("WhiteXYZCorrection", target);
            KvMatrix p = pcs;
            EXPECT_EQ(ErrorOf([&] { prep.ProcessWhiteCorrection(dcs, p); }), 22u)
                << target << " " << scaling;
            EXPECT_TRUE(p == pcs) << target;
        }
    // A white no measurement gives (L* 1000, X and Z x1000) is refused by the data gate.
    for (const char* target : {"Lab 1000 0 0", "96420 100 82490"})
    {
        options.SetString("MeasurementScaling", "");
        options.SetString("WhiteXYZCorrection", target);
        KvMatrix p = pcs;
        EXPECT_EQ(ErrorOf([&] { prep.ProcessWhiteCorrection(dcs, p); }), 10u) << target;
        EXPECT_TRUE(p == pcs) << target;
    }
}

// With the black kept, a white target must lie at least 20 L* above the measured black,
// before any work and again when the data are rescaled; a target that keeps the data's own
// smaller range (no darker than their paper) squashes nothing.
TEST(QuillDataPreparation, AKeptBlackNeedsAWhiteTargetWellAboveIt)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    // Pale data: the same chart's lightness pressed into 15 L* below its paper.
    KvVector black, white;
    GetBlackWhite(dcs, pcs, black, white);
    const double blackL = KvCIEConversion('Lab ', black)[0];
    const double whiteL = KvCIEConversion('Lab ', white)[0];
    ASSERT_GT(whiteL - blackL, 40.0);
    KvMatrix pale = pcs;
    for (int i = 0; i < pale.Width(); ++i)
        pale(0, i) = whiteL - 15.0 * (whiteL - pcs.Value(0, i)) / (whiteL - blackL);
    const struct
    {
        const KvMatrix* data;
        double targetL;
        unsigned long error;
    } cases[] = {
        {&pcs, blackL + 1.0, 3},  {&pcs, blackL + 19.9, 3}, {&pcs, blackL + 20.1, 0},
        {&pcs, blackL * 0.5, 3},  {&pale, whiteL - 0.1, 3}, {&pale, whiteL, 0},
        {&pale, whiteL + 2.0, 0},
    };
    KvDataBase options;
    options.SetString("MeasurementScaling", "ISO 13655");
    QuillDataPreparation prep(&options);
    for (const auto& c : cases)
    {
        const KvString target = KvString::printf("Lab %.17g 0 0", c.targetL);
        SCOPED_TRACE(target.c_str());
        options.SetString("WhiteXYZCorrection", target);
        EXPECT_EQ(ErrorOf([&] { prep.CheckWhiteCorrection(dcs, *c.data); }), c.error);
        KvMatrix p = *c.data;
        EXPECT_EQ(ErrorOf([&] { prep.ProcessWhiteCorrection(dcs, p); }), c.error);
        if (c.error != 0)
        {
            EXPECT_TRUE(p == *c.data);
            const KvError last = KvGetLastError();
            const std::string message = last.GetMessage() != nullptr ? last.GetMessage() : "";
            EXPECT_NE(message.find("lies less than 20 L* above the measured black"),
                      std::string::npos)
                << message;
        }
    }
}

TEST(QuillDataPreparation, LongCorrectionListsAreRefusedAtTheCap)
{
    KvMatrix dcs, pcs;
    PrinterChart(3, dcs, pcs);
    KvDataBase options;
    QuillDataPreparation prep(&options);
    const int cap = QuillDataPreparation::kMaxCorrectionPasses;
    std::string atCap, aboveCap, huge;
    for (int k = 0; k < cap; ++k)
        atCap += "0 ";
    aboveCap = atCap + "0";
    // 10 MB: five million entries; only the first seventeen are read.
    huge.reserve(10000000);
    while (huge.size() < 10000000)
        huge += "1 ";
    struct Case
    {
        std::string text;
        unsigned long error;
    } cases[] = {
        {atCap + std::string(10000000, ' '), 0}, // blanks after the last entry cost nothing
        {aboveCap, 3},
        {huge, 3},
    };
    for (const Case& c : cases)
    {
        options.SetString("MeasurementCorrection", c.text.c_str());
        KvMatrix p = pcs;
        EXPECT_EQ(ErrorOf([&] { prep.ProcessMeasurementCorrection(dcs, p, nullptr); }), c.error)
            << c.text.size();
        EXPECT_TRUE(p == pcs);
    }
}

} // namespace file_QuillDataPreparationTest
