/*
 * Checks the polynomial fit between device colour spaces against relations whose exact values are
 * known. The accuracy tests evaluate a formula on a colour grid through Sample, hand both matrices
 * to CalcTrafo, and compare Transform with the same formula at chosen colours. Other tests look at
 * which input channel a fitted output is tied to, at the progress values, and at errors thrown out
 * of a running fit. CalcTrafo has to run before the fits or Transform give anything useful.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Kaleidon/Model/KvDeviceFuncTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"

namespace file_KvDeviceFuncTrafoTest
{

namespace
{
// dst column i = f(src column i), typed dstType.
KvMatrix Sample(const KvMatrix& src, unsigned long dstType,
                const std::function<KvVector(const KvVector&)>& f)
{
    KvMatrix out;
    for (int i = 0; i < src.Width(); ++i)
    {
        KvVector y = f(src.GetColVector(i));
        // The first result fixes the row count, so f must return the same dimension for every
        // column. With an empty source the loop never runs and the result stays a default matrix
        // without dstType.
        if (i == 0) out = KvMatrix(y.GetDim(), src.Width(), dstType);
        out.SetColVector(i, y);
    }
    return out;
}

// Keeps the reported values in call order, so that a test can check after the fit that they never
// fall and where they end.
class RecordingProgress : public KvProgress
{
public:
    void DoProgress(double f) override { fReports.push_back(f); }
    std::vector<double> fReports;
};

// Lets the given number of calls pass and throws error 56 on the next one. With 2, the counter
// goes to 1, then 0, and the third call brings it to -1 and throws.
class CancelAfter : public KvProgress
{
public:
    explicit CancelAfter(int calls) : fLeft(calls) {}
    void DoProgress(double) override
    {
        if (--fLeft < 0) throw KvError(56, "cancelled", __FILE__, __LINE__);
    }

private:
    int fLeft;
};
} // namespace

TEST(KvDeviceFuncTrafo, CMYKToCMYKFitsPlainPolynomials)
{
    // A press-to-press relation of degree 3 with an offset: a fit multiplied by its own
    // input could not give 2 % cyan for no cyan.
    auto press = [](const KvVector& v)
    {
        const double c = v[0], m = v[1], y = v[2], k = v[3];
        return KvVector(4, 'CMYK', 2 + 0.9 * c + 0.001 * c * m, 0.8 * m + 2e-5 * m * m * y,
                        y + 0.002 * y * k, 3 + 0.5 * k + 0.004 * k * k);
    };
    const KvMatrix src = KvGetColorGrid(KvSig("CMYK"), 4);
    const KvMatrix dst = Sample(src, KvSig("CMYK"), press);
    KvDeviceFuncTrafo fit(3);
    fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
    EXPECT_EQ(fit.GetSrcType(), KvSig("CMYK"));
    EXPECT_EQ(fit.GetDstType(0), KvSig("CMYK"));
    EXPECT_EQ(fit.GetSrcDim(), 4);
    EXPECT_EQ(fit.GetDstDim(4), 4);
    // Must stop the test on failure, because the loop below uses the fits by index.
    ASSERT_EQ(fit.GetFitCount(), 4);
    // Channel -1 means that the output is not tied to a single input. The cast is unchecked and
    // relies on GetSrc2Param returning this parameter type.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<KvDeviceFuncParamTrafo*>(fit.GetFit(i)->GetSrc2Param())->GetChannel(),
                  -1);
    for (const KvVector& x : {KvVector(4, 'CMYK', 0, 0, 0, 0), KvVector(4, 'CMYK', 17, 83, 41, 9),
                              KvVector(4, 'CMYK', 100, 100, 100, 100)})
    {
        // At full coverage press gives 2 + 90 + 10 = 102 for cyan and 100 + 20 = 120 for yellow,
        // so a result clipped to 100 would fail here.
        const KvVector y = fit.Transform(x);
        EXPECT_EQ(y.GetType(), KvSig("CMYK"));
        EXPECT_LT(y.Distance(press(x)), 1e-6) << x[0] << " " << x[1];
    }

    // Degree 2 cannot follow the cubic term of magenta.
    KvDeviceFuncTrafo coarse(2);
    coarse.CalcTrafo(src, dst, KvMatrix(), nullptr);
    // The cubic term is worth 2e-5 * 66 * 66 * 100, about 8.7, at this colour.
    EXPECT_GT(std::fabs(coarse.Transform(KvVector(4, 'CMYK', 0, 66, 100, 0))[1] -
                        press(KvVector(4, 'CMYK', 0, 66, 100, 0))[1]),
              1e-3);
}

TEST(KvDeviceFuncTrafo, RGBSourceIsFittedInCMYAndDrivesInksChannelByChannel)
{
    // CMYK from RGB: each chromatic ink a curve of its own CMY value times a cross term,
    // black from all three.
    auto separate = [](const KvVector& rgb)
    {
        const KvVector cmy = KvColorConversion(KvSig("CMY "), rgb);
        const double c = cmy[0], m = cmy[1], y = cmy[2];
        return KvVector(4, 'CMYK', c * (0.9 + 0.001 * m), m * (0.95 - 0.001 * y),
                        y * (1 + 0.0005 * c), 0.3 * std::min(c, std::min(m, y)));
    };
    const KvMatrix src = KvGetColorGrid(KvSig("RGB "), 6);
    const KvMatrix dst = Sample(src, KvSig("CMYK"), separate);
    KvDeviceFuncTrafo fit(3);
    fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
    EXPECT_EQ(fit.GetSrcType(), KvSig("RGB "));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<KvDeviceFuncParamTrafo*>(fit.GetFit(i)->GetSrc2Param())->GetChannel(),
                  i < 3 ? i : -1);

    // The chromatic channels are exact and vanish with their input; the black is a
    // smooth approximation of the minimum.
    for (const KvVector& rgb :
         {KvVector(3, 'RGB ', 255, 255, 255), KvVector(3, 'RGB ', 255, 40, 90),
          KvVector(3, 'RGB ', 30, 160, 220)})
    {
        const KvVector y = fit.Transform(rgb);
        const KvVector want = separate(rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(y[i], want[i], 1e-6) << i;
        // The minimum has kinks that no polynomial follows exactly. The black reaches at most 0.3
        // * 100 = 30, so the tolerance is a tenth of its range.
        EXPECT_NEAR(y[3], want[3], 3.0);
    }
    const KvVector white = fit.Transform(KvVector(3, 'RGB ', 255, 255, 255));
    // Compared exactly, not within a tolerance: a channel multiplied by its own input gives a true
    // zero on white, without any rounding residue from the fit.
    EXPECT_EQ(white[0], 0.0);
    EXPECT_EQ(white[1], 0.0);
    EXPECT_EQ(white[2], 0.0);
}

TEST(KvDeviceFuncTrafo, RGBDestinationComesBackAsRGB)
{
    // Black printed over each of C, M and Y, shown as RGB: a polynomial in CMY terms.
    auto toRGB = [](const KvVector& cmyk)
    {
        const double k = cmyk[3];
        // Black covers only what the ink leaves open: ink 20 under black 40 gives 20 + 40 - 8 =
        // 52, and the sum never passes 100 for inputs from 0 to 100.
        auto over = [k](double ink) { return ink + k - ink * k / 100.0; };
        return KvColorConversion(KvSig("RGB "),
                                 KvVector(3, 'CMY ', over(cmyk[0]), over(cmyk[1]), over(cmyk[2])));
    };
    const KvMatrix src = KvGetColorGrid(KvSig("CMYK"), 5);
    const KvMatrix dst = Sample(src, KvSig("RGB "), toRGB);
    KvDeviceFuncTrafo fit(4);
    fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
    for (const KvVector& x :
         {KvVector(4, 'CMYK', 10, 20, 30, 40), KvVector(4, 'CMYK', 90, 5, 60, 0)})
    {
        const KvVector y = fit.Transform(x);
        EXPECT_EQ(y.GetType(), KvSig("RGB "));
        EXPECT_LT(y.Distance(toRGB(x)), 1e-6) << x[0];
    }
}

TEST(KvDeviceFuncTrafo, UnfittedProgressAndCancel)
{
    KvDeviceFuncTrafo empty(3);
    // Without a fit, Transform returns a vector of dimension 0 and type 0 and does not throw.
    const KvVector none = empty.Transform(KvVector(4, 'CMYK', 10, 20, 30, 40));
    EXPECT_EQ(none.GetDim(), 0);
    EXPECT_EQ(none.GetType(), 0u);

    const KvMatrix src = KvGetColorGrid(KvSig("CMY "), 3);
    const KvMatrix dst = src;
    RecordingProgress progress;
    KvDeviceFuncTrafo fit(2);
    fit.CalcTrafo(src, dst, KvMatrix(), &progress);
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(progress.fReports.empty());
    for (size_t i = 1; i < progress.fReports.size(); ++i)
        EXPECT_GE(progress.fReports[i], progress.fReports[i - 1]);
    EXPECT_NEAR(progress.fReports.back(), 1.0, 1e-12);

    // A cancel during the second channel's fit reaches the caller.
    CancelAfter cancel(2);
    KvDeviceFuncTrafo cancelled(2);
    // The same object is used again for the mismatched matrices below, so an interrupted fit must
    // still allow another CalcTrafo.
    EXPECT_EQ(ErrorOf([&] { cancelled.CalcTrafo(src, dst, KvMatrix(), &cancel); }), 56u);
    // Mismatched patch counts are refused by the fit.
    EXPECT_EQ(
        ErrorOf(
            [&]
            { cancelled.CalcTrafo(src, KvGetColorGrid(KvSig("CMY "), 2), KvMatrix(), nullptr); }),
        3u);
}

TEST(KvDeviceFuncTrafo, OnlyChromaticOutputsFedByFewerInputsAreTiedToTheirInput)
{
    const unsigned long two = KvColorType::Dim2InkSpace(2), six = KvColorType::Dim2InkSpace(6);
    struct Case
    {
        unsigned long src, dst;
        // The expected GetChannel of each output. In these cases an output is tied only if the
        // source has fewer channels than the destination, the output is one of the first three,
        // and an input with its index exists. From two inks to CMYK, cyan and magenta are tied,
        // yellow has no partner and black stays free; from six inks to CMYK nothing is tied.
        std::vector<int> channels;
    } cases[] = {
        {two, KvSig("CMYK"), {0, 1, -1, -1}},
        {KvSig("CMYK"), six, {0, 1, 2, -1, -1, -1}},
        {six, KvSig("CMYK"), {-1, -1, -1, -1}},
        {KvSig("GRAY"), KvSig("CMY "), {0, -1, -1}},
    };
    for (const Case& c : cases)
    {
        const KvMatrix src = KvGetColorGrid(c.src, 3);
        const int outputs = KvColorType::GetDim(c.dst);
        KvMatrix dst(outputs, src.Width(), c.dst);
        // Each output is the mean of the inputs, scaled by its position: a mean of 50 gives 12.5,
        // 25, 37.5 and 50 for four outputs. Only the pairing is checked afterwards, not the fitted
        // colours.
        for (int i = 0; i < src.Width(); ++i)
            for (int o = 0; o < outputs; ++o)
                dst(o, i) = src.GetColVector(i).Sum() / src.Height() * (o + 1) / outputs;
        KvDeviceFuncTrafo fit(2);
        fit.CalcTrafo(src, dst, KvMatrix(), nullptr);
        std::vector<int> got;
        for (int o = 0; o < fit.GetFitCount(); ++o)
            got.push_back(
                static_cast<KvDeviceFuncParamTrafo*>(fit.GetFit(o)->GetSrc2Param())->GetChannel());
        // Comparing whole vectors also catches a wrong number of fits.
        EXPECT_EQ(got, c.channels) << KvColorType::GetDim(c.src) << " -> " << outputs;
    }
}

} // namespace file_KvDeviceFuncTrafoTest
