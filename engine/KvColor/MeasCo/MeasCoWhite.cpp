#include "KvColor/MeasCo/MeasCoWhite.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace
{
// The least distance in X, Y and Z (0..100 scale) between the black and the paper white
// that the transforms divide by.
constexpr double kMinWhiteDistance = 1e-3;
// How close the corrected paper comes to the white asked for (Euclidean in Lab).
constexpr double kWhiteAimTolerance = 0.5;

bool Finite(const KvVector& v)
{
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v[i])) return false;
    return v.GetDim() > 0;
}

// The promise of the step: the corrected paper (any CIE type) is the white asked for.
void CheckWhiteAim(const KvVector& paper, const KvVector& aim)
{
    const double d = KvColorConversion(kLab, paper).Distance(KvColorConversion(kLab, aim));
    if (!(d <= kWhiteAimTolerance))
        throw KvError(2,
                      KvString::printf("promise broken: the corrected chart meets the white "
                                       "aim: its paper is %.2f from it",
                                       d)
                          .c_str(),
                      __FILE__, __LINE__);
}
// The chart's paper patches: every patch printed with the device values of the one
// GetBlackWhite takes for the paper (within a squared distance of 0.1, as repeated
// patches are found elsewhere). Empty when the device set does not describe the
// measurements patch by patch.
KvArray<int> PaperPatches(const KvMatrix& device, int width)
{
    KvArray<int> papers;
    if (device.Width() <= 1 || device.Width() != width) return papers;
    const KvVector paper =
        device.GetColVector(FindNextColVector(device, GetWhite(device.GetType())));
    for (int i = 0; i < device.Width(); ++i)
        if (device.GetColVector(i).DistanceSqr(paper) <= 0.1) papers.AddBack(i);
    return papers;
}

// The largest Lab distance between two of the paper patches.
double PaperSpread(const KvMatrix& measured, const KvArray<int>& papers)
{
    double spread = 0.0;
    for (int a = 0; a < papers.GetCount(); ++a)
        for (int b = a + 1; b < papers.GetCount(); ++b)
            spread = std::max(
                spread, KvColorConversion(kLab, measured.GetColVector(papers[a]))
                            .Distance(KvColorConversion(kLab, measured.GetColVector(papers[b]))));
    return spread;
}
} // namespace

MeasCoWhite::MeasCoWhite() : fWhite(D50XYZ()) {}
MeasCoWhite::~MeasCoWhite() = default;

void MeasCoWhite::SetParam(const KvString& key, const KvString& value)
{
    if (key == "WhiteColor")
    {
        const KvVector white = KvString2KvColor(kLab, value, true);
        if (!KvIsPaperWhiteAim(white))
            throw KvError(3,
                          (KvString("WhiteColor is no white within the Lab range (positive X, "
                                    "Y and Z, ") +
                           KvWhiteWindowText() + "): " + value.QuoteString())
                              .c_str(),
                          __FILE__, __LINE__);
        fWhite = white;
    }
    else if (key == "WhiteMode")
        fMode = static_cast<int>(value.atol());
    else
        throw KvError(3,
                      (KvString("the white correction has no setting ") + key.QuoteString()).c_str(),
                      __FILE__, __LINE__);
}

bool MeasCoWhite::IsValid() const
{
    return KvColorType::IsColorSpace(fWhite.GetType());
}

bool MeasCoWhite::CanProcess(const MeasCoData& list)
{
    const long marked = list.GetMarkedCount();
    if (marked != 1 && !(marked == 0 && list.GetCount() == 1)) return false;
    const int first = marked == 0 ? 0 : static_cast<int>(list.GetMarked(-1));
    return CanProcessChart(list.GetData(first));
}

bool MeasCoWhite::CanProcessChart(const KvColorChart& chart)
{
    const KvMatrix c = chart.GetMatrix(kCIE);
    return c.Width() > 0 && c.GetType() != kEmis;
}

KvColorChart MeasCoWhite::ProcessChart(const KvColorChart& chart, KvDataBase*,
                                       KvProgress* progress)
{
    const KvMatrix d = chart.GetMatrix(kDCS);
    KvMatrix c = chart.GetMatrix(kCIE);
    const KvMatrix q = c;
    KvColorChart result(chart);
    KvSubProgress sub(progress, 0.0, 1.0);
    KvProgress* subProgress = progress != nullptr ? &sub : nullptr;
    if (!KvColorType::IsCIESpace(c.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()))
        return result;

    // The transforms divide by the distance from black to white in each of X, Y and Z:
    // a chart of one patch, a flat chart or a paper as dark as the black has no such
    // distance, and measurements that are no finite colour have none either. Refused
    // before any work, instead of turning every measurement into NaN.
    const KvMatrix xyz = KvColorConversionMatrix(kXYZ, c);
    for (int i = 0; i < xyz.Width(); ++i)
        if (!Finite(xyz.GetColVector(i)))
            throw KvError(28,
                          KvString::printf("White Correction: patch %d is no finite colour",
                                           i + 1)
                              .c_str(),
                          __FILE__, __LINE__);
    // The measurements in their range (L* within 0..110), and a paper lighter than every
    // solid: a dark paper or one of L* 1000 would move every patch by tens of L*.
    KvCheckDataSet(c, KvDataRole::Measured, "White Correction");
    // The step moves the chart's paper: a chart without a patch of no ink has none to move
    // (its lightest patch, a C 10 %, would pass for it).
    if (d.Width() == xyz.Width())
    {
        KvCheckDeviceSetHasPaper(d, "White Correction: device set", false);
        KvCheckPaperLighterThanSolids(d, xyz, "White Correction");
    }
    KvVector black, white;
    GetBlackWhite(d, c, black, white);
    // A chart may carry its paper more than once: the move takes their mean (in XYZ),
    // and every one of them is held to the white asked for below.
    const KvArray<int> papers = PaperPatches(d, xyz.Width());
    if (papers.GetCount() > 1)
    {
        KvVector mean(3, kXYZ, 0.0, 0.0, 0.0);
        for (int k = 0; k < papers.GetCount(); ++k)
            for (int i = 0; i < 3; ++i)
                mean[i] += xyz(i, papers[k]);
        for (int i = 0; i < 3; ++i)
            mean[i] /= papers.GetCount();
        white = mean;
    }
    const KvVector whiteXYZ = KvColorConversion(kXYZ, white);
    const KvVector from =
        fMode == 2 ? KvVector(3, kXYZ, 0.0, 0.0, 0.0) : KvColorConversion(kXYZ, black);
    for (int i = 0; i < 3; ++i)
        if (!(whiteXYZ[i] - from[i] >= kMinWhiteDistance))
            throw KvError(28,
                          "White Correction: the paper white is not lighter than the black in "
                          "X, Y and Z, so no paper can be moved",
                          __FILE__, __LINE__);
    // Modes 0 and 1 keep the black where it was measured: a white asked for just above it
    // squashes every tone of the chart between the two (KvWhiteTargetKeepsTones), and is
    // refused before any work.
    if ((fMode == 0 || fMode == 1) && fWhite.GetDim() >= 3 &&
        !KvWhiteTargetKeepsTones(black, white, fWhite))
        throw KvError(3,
                      KvString::printf("White Correction: the white asked for (WhiteColor, L* "
                                       "%.2f) lies less than %g L* above the measured black (L* "
                                       "%.2f), which white mode %d keeps: every tone of the "
                                       "chart would be squashed between them",
                                       KvColorConversion(kLab, fWhite)[0], kKvLeastWhiteAboveBlack,
                                       KvColorConversion(kLab, black)[0], fMode)
                          .c_str(),
                      __FILE__, __LINE__);
    KvSmartPtr<KvXYZTrafoBase> trafo;
    switch (fMode)
    {
    case 0:
        trafo.Set(new KvPaperXYZTrafo(0), true);
        trafo->Init(black, white, black, fWhite);
        break;
    case 1:
        trafo.Set(new KvXYZTrafoBase(0), true);
        trafo->Init(black, white, black, fWhite);
        break;
    case 2:
    {
        const KvVector zero(3, kXYZ, 0.0, 0.0, 0.0);
        trafo.Set(new KvXYZTrafoBase(0), true);
        trafo->Init(zero, white, zero, fWhite);
        break;
    }
    default:
        throw KvError(3, KvString::printf("white mode %d is none of 0, 1 and 2", fMode).c_str(),
                      __FILE__, __LINE__);
    }
    if (fWhite.GetDim() >= 3)
    {
        // The promise of the step: the paper becomes the white asked for (within 0.5 in Lab).
        CheckWhiteAim(trafo->Transform(whiteXYZ), fWhite);
        // Paper patches that differ by more than the aim's tolerance cannot all land on
        // it: refused naming their spread, before any work.
        for (int k = 0; k < papers.GetCount(); ++k)
        {
            const double off =
                KvColorConversion(
                    kLab, trafo->Transform(KvColorConversion(kXYZ, xyz.GetColVector(papers[k]))))
                    .Distance(KvColorConversion(kLab, fWhite));
            if (!(off <= kWhiteAimTolerance))
                throw KvError(
                    3,
                    KvString::printf("White Correction: the chart's %d paper patches lie up "
                                     "to %.2f apart in Lab; moved by their mean, paper patch "
                                     "%d would end %.2f from the white asked for (WhiteColor), "
                                     "more than %g",
                                     static_cast<int>(papers.GetCount()), PaperSpread(c, papers),
                                     papers[k] + 1, off, kWhiteAimTolerance)
                        .c_str(),
                    __FILE__, __LINE__);
        }
    }
    // Spectra are rebuilt from the moved colours with reflectances of at most 1: a white
    // beyond what such a spectrum reaches (L* 99.5 with b* -9 asks more blue than a perfect
    // reflector gives) cannot be met by them. The paper spectra are rebuilt alone to see
    // it, before any work.
    if (fWhite.GetDim() >= 3 && KvColorType::IsSpectralSpace(q.GetType()))
    {
        KvArray<int> rebuilt = papers;
        if (rebuilt.GetCount() == 0 && q.Width() == 1) rebuilt.AddBack(0);
        for (int k = 0; k < rebuilt.GetCount(); ++k)
        {
            const KvVector moved =
                trafo->Transform(KvColorConversion(kXYZ, xyz.GetColVector(rebuilt[k])));
            const KvVector spectrum =
                KvAdjustSpectrum(q.GetColVector(rebuilt[k]), KvColorConversion(kLab, moved));
            const double off =
                KvColorConversion(kLab, spectrum).Distance(KvColorConversion(kLab, fWhite));
            if (off <= kWhiteAimTolerance) continue;
            const KvVector aim = KvColorConversion(kLab, fWhite);
            throw KvError(3,
                          KvString::printf("White Correction: the white asked for (WhiteColor, "
                                           "Lab %.2f %.2f %.2f) cannot be met by the chart's "
                                           "spectra, whose reflectance stays at most 1: the "
                                           "spectrum of paper patch %d would end %.2f from it, "
                                           "more than %g",
                                           aim[0], aim[1], aim[2], rebuilt[k] + 1, off,
                                           kWhiteAimTolerance)
                              .c_str(),
                          __FILE__, __LINE__);
        }
    }
    // The paper becomes the white asked for: a white darker than a solid of the chart
    // ("WhiteColor" L* 60 under a yellow of L* 88) is an aim no correction can keep, as
    // the paper is no longer the lightest patch. Refused naming it before any work: the
    // chart is moved once without progress to see it.
    if (fWhite.GetDim() >= 3 && d.Width() == c.Width())
    {
        try
        {
            KvCheckPaperLighterThanSolids(
                d, trafo->TransformMatrix(KvColorConversionMatrix(kXYZ, c), nullptr),
                "the corrected chart");
        }
        catch (const KvError& e)
        {
            throw KvError(3,
                          KvString::printf("White Correction: the white asked for (WhiteColor, "
                                           "L* %.2f) cannot be met, the paper would be darker "
                                           "than a solid: %s",
                                           KvColorConversion(kLab, fWhite)[0],
                                           e.GetMessage() != nullptr ? e.GetMessage() : "")
                              .c_str(),
                          __FILE__, __LINE__);
        }
    }
    sub.SetNextMax(0.8);
    c = trafo->TransformMatrix(KvColorConversionMatrix(kXYZ, c), subProgress);
    if (!KvColorType::IsSpectralSpace(c.GetType())) c = KvColorConversionMatrix(kLab, c);
    sub.SetNextMax(1.0);
    if (KvColorType::IsSpectralSpace(q.GetType()) && !KvColorType::IsSpectralSpace(c.GetType()) &&
        q.Width() == c.Width())
        c = KvAdjustSpectrumMatrix(q, c, subProgress);
    if (progress != nullptr) sub.DoTimedProgress(1.0, 500);
    // The promises again on what is returned (spectra are clipped to a reflectance of 1
    // after the transform, and a white darker than a bright solid leaves that solid above
    // the paper): its paper is the white asked for, and still lighter than every solid.
    if (fWhite.GetDim() >= 3)
    {
        KvVector newBlack, newWhite;
        GetBlackWhite(d, c, newBlack, newWhite);
        CheckWhiteAim(newWhite, fWhite);
        for (int k = 0; k < papers.GetCount(); ++k)
            CheckWhiteAim(c.GetColVector(papers[k]), fWhite);
    }
    if (d.Width() == c.Width())
    {
        try
        {
            KvCheckPaperLighterThanSolids(d, KvColorConversionMatrix(kXYZ, c), "White Correction");
        }
        catch (const KvError& e)
        {
            throw KvError(2,
                          KvString::printf("promise broken: the corrected chart keeps its paper "
                                           "lighter than every solid: %s",
                                           e.GetMessage() != nullptr ? e.GetMessage() : "")
                              .c_str(),
                          __FILE__, __LINE__);
        }
    }
    result.SetMatrix(d, true);
    result = MeasCoReplaceMeasurement(result, c);
    result.SetFileSpec(KvFileSpec(chart.GetFileSpec().GetBaseName() + "-White.txt"));
    return result;
}

MeasCoTool* MeasCoNewWhite()
{
    return new MeasCoWhite;
}
