// Measurement correction against known truth: the analytic printer measured on the
// IT8.7/4 chart with small noise added; the correction must bring the measurements, and
// the device model fitted to them, closer to the printer's true colours.
#include <gtest/gtest.h>

#include <cstdio>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillDataPreparation.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvRandom.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "support/AnalyticDeviceModels.h"

namespace file_MeasurementNoiseTest
{

namespace
{
struct Error
{
    double mean = 0.0, max = 0.0;
};

Error DeltaE00(const KvMatrix& a, const KvMatrix& b)
{
    KvVector d =
        KvColorDifference(KvColorDifference::kDeltaE2000)
            .DeltaMatrix(KvCIEConversionMatrix('Lab ', a), KvCIEConversionMatrix('Lab ', b));
    return {d.Average(), d.Max()};
}

// The chart's device values, the printer's true Lab and the Lab measured with noise of
// 0.3 Delta E 76 on average (a random direction, lengths 0.15 .. 0.45).
struct NoisyChart
{
    NoisyChart()
    {
        dcs = KvGetReference(31, nullptr);
        truth = printer.TransformMatrix(dcs, nullptr);
        pcs = truth;
        KvRandom random(20261213);
        for (int j = 0; j < pcs.Width(); ++j)
        {
            KvVector e(3, 'Lab ', random.Random() - 0.5, random.Random() - 0.5,
                       random.Random() - 0.5);
            e *= 0.3 * (0.5 + random.Random()) / e.Length();
            KvVector m = pcs.GetColVector(j);
            m += e;
            pcs.SetColVector(j, m);
        }
    }

    KvMatrix Corrected(const char* bits) const
    {
        KvDataBase options;
        options.SetString("MeasurementCorrection", bits);
        KvMatrix d = dcs, p = pcs;
        QuillDataPreparation(&options).ProcessMeasurementCorrection(d, p, nullptr);
        return p;
    }

    AnalyticCMYKModel printer;
    KvMatrix dcs, truth, pcs;
};
} // namespace

TEST(MeasurementNoise, CorrectionBringsNoisyMeasurementsCloserToTheTruth)
{
    NoisyChart chart;
    ASSERT_EQ(chart.dcs.GetType(), 'CMYK');
    ASSERT_EQ(chart.dcs.Width(), 1617);
    Error noisy = DeltaE00(chart.pcs, chart.truth);
    std::printf("noise: mean %.3f max %.3f Delta E 2000\n", noisy.mean, noisy.max);

    struct Case
    {
        const char* bits;
        double atMost; // of the noise's mean error
    };
    // Residual correction alone only moves outliers well above the noise; the model
    // steps take the noise out, down to what the model itself misses.
    const Case cases[] = {{"1", 1.0}, {"2", 0.8}, {"16", 0.9}, {"7", 0.8}};
    for (const Case& c : cases)
    {
        Error after = DeltaE00(chart.Corrected(c.bits), chart.truth);
        std::printf("MeasurementCorrection %-3s: mean %.3f max %.3f\n", c.bits, after.mean,
                    after.max);
        EXPECT_LE(after.mean, c.atMost * noisy.mean + 1e-9) << c.bits;
    }
}

TEST(MeasurementNoise, ModelOfCorrectedDataPredictsHeldBackColoursBetter)
{
    NoisyChart chart;
    KvRandom random(7);
    KvMatrix probe(4, 10000, 'CMYK');
    for (int j = 0; j < probe.Width(); ++j)
        for (int k = 0; k < 4; ++k)
            probe.Value(k, j) = 100.0 * random.Random();
    KvMatrix want = chart.printer.TransformMatrix(probe, nullptr);

    Error errors[2];
    const KvMatrix data[2] = {chart.pcs, chart.Corrected("7")};
    for (int i = 0; i < 2; ++i)
    {
        KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(chart.dcs, data[i], 0, 0, nullptr),
                                  true);
        errors[i] = DeltaE00(model->TransformMatrix(probe, nullptr), want);
        std::printf("held back, model of %s data: mean %.3f max %.3f\n", i ? "corrected" : "noisy",
                    errors[i].mean, errors[i].max);
    }
    EXPECT_LT(errors[1].mean, 0.95 * errors[0].mean);
}

} // namespace file_MeasurementNoiseTest
