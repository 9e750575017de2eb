/*
 * Works in XYZ relative to the paper: the measurements are scaled from paper white to D50, a point
 * model is built on them, and later colours, solids included, are read from that model rather than
 * from the measured patches. Each patch is then split into its colour without black and a black
 * tint, recombined as the mode asks, and scaled to a target X + Y + Z. The reverse white scaling
 * runs last over the whole result, so its two white points must stay the exact swap of the first
 * ones.
 */
#include "KvColor/MeasCo/KvAdjustMeasurements.h"

#include <cmath>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvPatchProgress.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvErrorCodes.h"

namespace
{
// The black channel and its full value.
constexpr int kBlack = 3;
constexpr double kFullBlack = 100.0;

KvVector WithBlack(const KvVector& colour, double black)
{
    KvVector v = colour;
    v[kBlack] = black;
    return v;
}

// a scaled by num / den; a zero denominator scales by 0 (degenerate data whose paper and
// black do not differ), so that no NaN enters the measurements.
double Ratio(double num, double den)
{
    return den != 0.0 ? num / den : 0.0;
}
} // namespace

KvMatrix KvAdjustMeasurements(const KvMatrix& device, const KvMatrix& measured, long mode,
                              KvProgress* progress)
{
    if (device.Height() <= kBlack)
        throw KvError(kWrongDataType, "black overprints need device data with a black channel",
                      __FILE__, __LINE__);
    KvPatchProgress report(progress);

    KvVector black, paper;
    GetBlackWhite(device, measured, black, paper);
    const KvVector paperXYZ = KvCIEConversion(kXYZ, paper);
    KvWhiteXYZTrafo adapt(paperXYZ, D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling);
    KvMatrix r = KvCIEConversionMatrix(kLab, adapt.TransformMatrix(measured, nullptr));

    KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(device, r, kInterpPointSet, 0, nullptr),
                              true);
    const KvMatrix modelled = model->TransformMatrix(device, nullptr);
    r = modelled;

    const unsigned long type = device.GetType();
    auto xyz = [&](const KvVector& x) { return KvCIEConversion(kXYZ, model->Transform(x)); };
    const KvVector white = GetWhite(type);
    const KvVector P = xyz(white);
    const KvVector K = xyz(GetBlack(type, 2));
    const KvVector cmySolid = xyz(GetBlack(type, 3));
    const KvVector fourSolid = xyz(GetBlack(type, 1));
    // The 0.01 makes the opacity a fraction, so that k * opacity stays on the 0 to 100 scale of
    // the channel: a returned 90 gives 0.9, and a 50 tint enters the mix as 45.
    const double opacity =
        KvSubstractiveInkTrafo::CalcSpotColorOpacity(K, P, cmySolid, fourSolid) * 0.01;

    KvMixInkTrafo mixer;
    const int n = device.Width();
    for (int i = 0; i < n; ++i)
    {
        report.Step(i, n);
        const KvVector x = device.GetColVector(i);
        const double k = x[kBlack];
        const KvVector a = KvCIEConversion(kXYZ, modelled.GetColVector(i));
        const KvVector c0 = xyz(WithBlack(x, 0.0));
        const KvVector tint = xyz(WithBlack(white, k));
        const double amount = k * opacity;
        auto mix = [&](const KvVector& b)
        { return mixer.MixColorsSubstractive(c0, b, P, amount, K, 0.0); };

        KvVector result;
        switch (mode)
        {
        case kKvBlackOverprintMix:
            result = mix(tint);
            break;
        case kKvBlackOverprintGray:
            // The point between solid black and paper with the same X + Y + Z as the tint: sums of
            // 20 for black, 220 for paper and 120 for the tint give 0.5.
            result = mix(K + (P - K) * Ratio(tint.Sum() - K.Sum(), P.Sum() - K.Sum()));
            break;
        case kKvBlackOverprintNeutral:
            result = mix(P * Ratio(tint.Sum(), P.Sum()));
            break;
        case kKvBlackOverprintPerfect:
            result = c0;
            break;
        case kKvBlackOverprintBrightness:
        {
            const KvVector c100 = xyz(WithBlack(x, kFullBlack));
            double d0 = 0.0, d1 = 0.0;
            for (int c = 0; c < 3; ++c)
            {
                d0 += std::fabs(a[c] - c0[c]);
                d1 += std::fabs(a[c] - c100[c]);
            }
            result = a;
            // d0 = 30 and d1 = 10 with sums 200 and 20 aim at 200 - 180 * 0.75 = 65. Only the
            // scale of a changes, so its chromaticity stays; with both distances zero, a is kept.
            if (d0 + d1 > 0.0)
                result *= Ratio(c0.Sum() + (c100.Sum() - c0.Sum()) * d0 / (d0 + d1), a.Sum());
            break;
        }
        default:
            result = a;
            break;
        }
        // Mode 5 is left out because this step would scale its new brightness back to that of a. A
        // zero sum cannot be scaled and is skipped.
        if (mode >= kKvBlackOverprintMix && mode <= kKvBlackOverprintPerfect && result.Sum() != 0.0)
            result *= a.Sum() / result.Sum();
        result.SetType(kXYZ);
        r.SetColVector(i, KvCIEConversion(r.GetType(), result));
    }
    report.Done();

    adapt.Init(D50XYZ(), paperXYZ, KvWhiteXYZTrafo::kAdaptXYZScaling);
    const KvMatrix back = adapt.TransformMatrix(r, nullptr);
    // Spectra cannot be rebuilt from three values, hence Lab for them.
    const unsigned long outType =
        KvColorType::IsSpectralSpace(measured.GetType()) ? kLab : measured.GetType();
    return KvCIEConversionMatrix(outType, back);
}
