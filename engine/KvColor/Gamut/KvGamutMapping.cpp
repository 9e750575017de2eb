/*
 * Brings colours into a device's gamut, compresses one colour range into another and measures how
 * well a colour survives a pair of transforms. The out-of-gamut mapping is built once from sampled
 * colours of a device model, as a fitted table and a hull in one working space, and each transform
 * then walks the colour in damped steps towards the gamut colour found from both. The compression
 * needs black and white of both sides before its first stage can be set up, and its optional
 * chroma stage is computed from gamuts already seen through that first stage. The integrity check
 * keeps no result between calls: it runs its two steps and returns a colour difference.
 */
#include "KvColor/Gamut/KvGamutMapping.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvColorLutTrafo.h"
#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/Separation/KvFiniteInput.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvSpline.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
constexpr int kMappingGrid = 9;  // grid of the fitted mapping table
constexpr int kHullGrid = 5;     // grid of the hull's directions
constexpr int kSampleGrid = 5;   // grid of the device samples
constexpr int kMaxPassSteps = 5; // steps of each mapping pass

// Reads components 1 and 2 as cartesian a/b-like axes, so it suits the working space and Lab, not
// a hue and chroma form.
double Chroma(const KvVector& v)
{
    return std::sqrt(v[1] * v[1] + v[2] * v[2]);
}

double ABDistance(const KvVector& a, const KvVector& b)
{
    const double d1 = a[1] - b[1], d2 = a[2] - b[2];
    return std::sqrt(d1 * d1 + d2 * d2);
}
} // namespace

// --- KvOOGMappingTrafo ----------------------------------------------------------------

KvOOGMappingTrafo::KvOOGMappingTrafo()
    : fSpace(kLcs), fLightnessMethod(1), fChromaTolerance(6.0), fDistanceTolerance(3.0)
{
}

// The options come first because the mapping data are converted to the working space they set.
KvOOGMappingTrafo::KvOOGMappingTrafo(KvTrafo* deviceModel, KvColorSeparationBase* separation,
                                     KvMultiColorGeneration* generation, eKvColorDifference mode)
    : KvOOGMappingTrafo()
{
    SetOptionsByColorDifference(mode);
    SetMappingTrafo(deviceModel, separation, generation);
}

KvOOGMappingTrafo::~KvOOGMappingTrafo() = default;

// The answer holds for exactly this class with a thread-safe table; a derived class or an object
// without mapping reports false.
bool KvOOGMappingTrafo::IsThreadSafe() const
{
    return IsExactly<KvOOGMappingTrafo>() && fMapping.Get() != nullptr && fMapping->IsThreadSafe();
}

// Sets the tolerances the two passes in Transform stop at and returns the difference mode that
// goes with them: colorimetric and saturation come back as the Lcs difference, an unlisted mode
// comes back unchanged with the wider tolerances.
eKvColorDifference KvOOGMappingTrafo::SetOptionsByColorDifference(eKvColorDifference mode)
{
    fSpace = kLcs;
    fLightnessMethod = 1;
    switch (mode)
    {
    case KvColorDifference::kDeltaPerceptual:
        fChromaTolerance = 6.0;
        fDistanceTolerance = 3.0;
        return KvColorDifference::kDeltaPerceptual;
    case KvColorDifference::kDeltaColorimetric:
    case KvColorDifference::kDeltaSaturation:
        fChromaTolerance = 6.0;
        fDistanceTolerance = 3.0;
        return KvColorDifference::kDeltaLcs;
    default:
        fChromaTolerance = 10.0;
        fDistanceTolerance = 10.0;
        return mode;
    }
}

// Samples the model's device space and hands the resulting colours on as gamut data. A null model
// returns at once and leaves an existing mapping in place.
void KvOOGMappingTrafo::SetMappingTrafo(KvTrafo* deviceModel, KvColorSeparationBase* separation,
                                        KvMultiColorGeneration* generation)
{
    if (deviceModel == nullptr) return;
    const unsigned long type = deviceModel->GetSrcType();
    const int m = deviceModel->GetSrcDim();

    KvMatrix samples;
    if (m <= 3)
    {
        samples = KvGetDynamicColorGrid(type, kSampleGrid);
    }
    else
    {
        // With more than three channels a full grid is not sampled; a CMY grid is spread over the
        // model's channels instead, first into black, then into the extra colours.
        int cyan, magenta, yellow, black;
        GetTrafoToPrimaries(deviceModel, cyan, magenta, yellow, black);
        samples = KvGetDynamicColorGrid(kCMY, kSampleGrid);
        // This branch adds black and extra colours one after the other. The other branch is for a
        // generation that takes at most three channels and no separation, so it can be fed the
        // converted CMY grid directly.
        if (separation != nullptr || generation == nullptr || generation->GetSrcDim() > 3)
        {
            if (black >= 0)
            {
                if (separation != nullptr)
                {
                    samples = separation->TransformMatrix(samples, nullptr);
                }
                else
                {
                    KvGCRSeparation gcr(KvVector(), 2.0, 0.0, 100.0, 400.0);
                    samples = gcr.TransformMatrix(samples, nullptr);
                }
            }
            // Four channels including black are complete after the separation; more channels, or a
            // model without black, still need the extra colours.
            if (m > 4 || black < 0)
            {
                if (generation != nullptr && generation->GetMethod() >= 2)
                {
                    samples = generation->TransformMatrix(samples, nullptr);
                }
                else
                {
                    KvSmartPtr<KvMultiColorGeneration> local;
                    local.Set(new KvMultiColorGeneration(kMultiColorExtreme), true);
                    local->SetupByTrafo(deviceModel);
                    samples = local->TransformMatrix(samples, nullptr);
                }
            }
        }
        else
        {
            samples = KvColorConversionMatrix(generation->GetSrcType(), samples);
            samples = generation->TransformMatrix(samples, nullptr);
        }
        samples = KvColorConversionMatrix(type, samples);
        // The coarse grid over all device channels adds combinations the separation path may not
        // produce, and repeated columns are then dropped before the fit.
        samples = MergeColVectors(samples, KvGetColorGrid(type, 2));
        RemoveRedundantColVectors(samples, samples, 0.0);
    }
    SetMappingData(deviceModel->TransformMatrix(samples, nullptr));
}

// Builds table and hull from the same colours in the working space, so both always describe one
// gamut. The old table is dropped first: empty input leaves no mapping, and Transform then throws
// error 20.
void KvOOGMappingTrafo::SetMappingData(const KvMatrix& pcsColours)
{
    fMapping.Set(nullptr, false);
    if (pcsColours.Width() == 0) return;
    const KvMatrix colours = KvColorConversionMatrix(fSpace, pcsColours);
    // Source and target of the fit are the same colours, so the table aims to reproduce gamut
    // colours.
    fMapping.Set(NewDataToLUTTrafo(colours, colours, kMappingGrid, 0, 0, nullptr), true);
    fHull.InitDirections();
    fHull.AddGridDirections(colours.Height(), kHullGrid);
    fHull.CalcHull(colours);
}

// Needs a mapping, which Transform checks beforehand. A colour inside or on the hull is returned
// unchanged, so the passes in Transform find no excess and leave it alone.
KvVector KvOOGMappingTrafo::NextGamutColor(const KvVector& colour) const
{
    KvTrafo& mapping = *fMapping;
    if (fHull.DistanceToHull(colour) <= 0.0) return colour;
    KvVector t = mapping.Transform(colour);
    t.SetType(colour.GetType());
    // The table's answer is clipped to the hull, but the clipped point only supplies a weight: the
    // result stays on the line from the colour to the table's answer.
    const KvVector c = fHull.ClipToHull(t);
    const double w = KvLinearInterpolationWeight(colour, t, c);
    KvVector g = colour + w * (t - colour);
    g.SetType(colour.GetType());
    return g;
}

// Lightness to aim for, given the gamut colour's lightness gL, the remaining chroma or a/b
// distance d and the scale s, which only method 0 uses.
double KvOOGMappingTrafo::TargetLightness(double L, double gL, double d, double s) const
{
    const double dL = gL - L;
    switch (fLightnessMethod)
    {
    case 0:
        return L + dL * s;
    case 1:
        // Damped move that stays below both the lightness difference and d: with dL = 10 and d =
        // 20 it is 200 / 30, about 6.7. Both callers pass d above a positive tolerance, so the
        // divisor is not zero.
        return L + d * dL / (std::fabs(dL) + d);
    case 2:
        return gL;
    case 3:
        return L;
    default:
        throw KvError(3, nullptr, __FILE__, __LINE__);
    }
}

unsigned long KvOOGMappingTrafo::GetDstType(unsigned long) const
{
    return kLab;
}

KvVector KvOOGMappingTrafo::Transform(const KvVector& in)
{
    if (!fMapping) throw KvError(20, nullptr, __FILE__, __LINE__);
    // A NaN colour has no nearest gamut colour and would come back as NaN.
    KvRequireFinite(in, "the colour to map", __FILE__, __LINE__);
    KvVector x = KvColorConversion(fSpace, in);
    KvVector g = NextGamutColor(x);
    // Taken from the input's chroma before the passes change x, so it stays constant through both.
    const double s = 0.01 * Chroma(x);

    // The chroma pass: pull chroma down towards the gamut colour's, half the excess a
    // step while the excess is at least twice the tolerance.
    for (int i = 0; i < kMaxPassSteps; ++i)
    {
        const double cx = Chroma(x);
        const double e = cx - Chroma(g);
        if (e <= fChromaTolerance) break;
        KvVector target(x);
        // The excess is above a positive tolerance here, so cx cannot be zero. Scaling both axes
        // by one factor keeps the hue.
        const double f = Chroma(g) / cx;
        target[1] *= f;
        target[2] *= f;
        // With a tolerance of 6, an excess of 20 gives 0.7, cut to 0.5, and leaves 10; the next
        // step is 0.4 and leaves 6, if the gamut colour's chroma stays the same. A step below 0.5
        // therefore reaches the tolerance and ends the pass.
        const double step = std::min(0.5, 1.0 - fChromaTolerance / e);
        target[0] = TargetLightness(x[0], g[0], e, s);
        x = x + step * (target - x);
        x.SetType(fSpace);
        // The gamut colour depends on x, so it must be found again after every move.
        g = NextGamutColor(x);
        if (step < 0.5) break;
    }

    // The position pass: move the a/b position towards the gamut colour's.
    for (int i = 0; i < kMaxPassSteps; ++i)
    {
        // Unlike the chroma pass, this one may turn the hue, since it heads for the gamut colour's
        // a/b position itself.
        const double d = ABDistance(x, g);
        if (d <= fDistanceTolerance) break;
        KvVector target(x);
        target[1] = g[1];
        target[2] = g[2];
        const double step = std::min(0.5, 1.0 - fDistanceTolerance / d);
        target[0] = TargetLightness(x[0], g[0], d, s);
        x = x + step * (target - x);
        x.SetType(fSpace);
        g = NextGamutColor(x);
        if (step < 0.5) break;
    }

    // Whatever is left: at most the distance tolerance from the gamut colour.
    const double D = (x - g).Length();
    if (D > fDistanceTolerance)
    {
        x = g + (fDistanceTolerance / D) * (x - g);
        x.SetType(fSpace);
    }
    return KvColorConversion(kLab, x);
}

// --- KvCompressionTrafo ---------------------------------------------------------------

namespace
{
// Black and white of one side of the compression: from the given black, the model's
// black and white, and, where still missing (or always with needGamut), its gamut.
void SideBlackAndWhite(KvTrafo* model, const KvVector& givenBlack, bool needGamut, KvVector& black,
                       KvVector& white, KvGamut& gamut)
{
    black = KvVector();
    white = KvVector();
    if (model == nullptr) return;
    const unsigned long t = model->GetSrcType();
    // A given black in the model's source type is a device colour and goes through the model; one
    // of another type with three or more components is used as it is, unless the model has at most
    // two channels.
    if (givenBlack.GetDim() > 0 && givenBlack.GetType() == t)
        black = model->Transform(givenBlack);
    else if (model->GetSrcDim() <= 2)
        black = model->Transform(GetBlack(t, 1));
    else if (givenBlack.GetDim() >= 3)
        black = givenBlack;
    if (KvColorType::IsDeviceSpace(t)) white = model->Transform(GetWhite(t));
    if (black.GetDim() == 0 || white.GetDim() == 0 || needGamut)
    {
        gamut.CalcGamutPoints(model, 0, 0);
        if (black.GetDim() == 0) black = gamut.Black();
        if (white.GetDim() == 0) white = gamut.White();
    }
}
} // namespace

KvCompressionTrafo::KvCompressionTrafo() = default;
KvCompressionTrafo::~KvCompressionTrafo() = default;

// Missing black or white, as with a null model, falls back to the Lab defaults. The chroma stage
// is built only for rendering code 13 with both models present.
void KvCompressionTrafo::InitTrafo(KvTrafo* srcModel, KvTrafo* dstModel, int renderingCode,
                                   const KvVector& srcBlack, const KvVector& dstBlack)
{
    // Both stages are cleared first, so a later call without the chroma stage does not keep the
    // old scaling.
    fCompression.Set(nullptr, false);
    fChromaScaling.Set(nullptr, false);
    const bool threeChannels = (srcModel != nullptr && srcModel->GetSrcDim() == 3) ||
                               (dstModel != nullptr && dstModel->GetSrcDim() == 3);
    const bool chroma = srcModel != nullptr && dstModel != nullptr && renderingCode == 13;

    KvGamut srcGamut, dstGamut;
    KvVector sb, sw, db, dw;
    SideBlackAndWhite(srcModel, srcBlack, chroma, sb, sw, srcGamut);
    SideBlackAndWhite(dstModel, dstBlack, chroma, db, dw, dstGamut);
    if (sb.GetDim() == 0) sb = BlackLab();
    if (db.GetDim() == 0) db = BlackLab();
    if (sw.GetDim() == 0) sw = WhiteLab();
    if (dw.GetDim() == 0) dw = WhiteLab();

    KvXYZTrafoBase* compression = KvXYZTrafoBase::New(renderingCode, threeChannels ? 1 : 0);
    fCompression.Set(compression, true);
    compression->Init(sb, sw, db, dw);
    if (!chroma) return;

    if (srcModel->GetSrcDim() >= 3)
    {
        // Transform scales chroma after the compression, so the source gamut is computed again
        // behind it; the compression must already be initialised here.
        KvTrafoList chain(srcModel, compression, nullptr, nullptr, nullptr, nullptr, false);
        srcGamut.CalcGamutPoints(&chain, 0, 0);
    }
    KvVector sourceChroma, factors;
    dstGamut.CalcChromaCompression(srcGamut, kLcs, sourceChroma, factors);
    auto* scaling = new KvScaleChroma();
    fChromaScaling.Set(scaling, true);
    scaling->SetSrcChroma(sourceChroma);
    scaling->SetChromaScaling(factors);
    scaling->SetType(kLcs);
    scaling->SetMode(1, true);
}

unsigned long KvCompressionTrafo::GetDstType(unsigned long srcType) const
{
    unsigned long t = srcType;
    if (fCompression) t = fCompression->GetDstType(t);
    if (fChromaScaling) t = fChromaScaling->GetDstType(t);
    return t;
}

// Without any stage the colour passes through unchanged; GetDstType follows the same order of
// stages.
KvVector KvCompressionTrafo::Transform(const KvVector& in)
{
    KvVector x(in);
    if (fCompression) x = fCompression->Transform(x);
    if (fChromaScaling) x = fChromaScaling->Transform(x);
    return x;
}

// --- KvCalcIntegrityTrafo -------------------------------------------------------------

KvCalcIntegrityTrafo::KvCalcIntegrityTrafo() = default;
KvCalcIntegrityTrafo::~KvCalcIntegrityTrafo() = default;

// The adopt flag applies to both transforms alike, and either may be null, in which case its step
// is skipped.
void KvCalcIntegrityTrafo::InitTrafo(KvTrafo* first, KvTrafo* second, bool adopt)
{
    fFirst.Set(first, adopt);
    fSecond.Set(second, adopt);
}

unsigned long KvCalcIntegrityTrafo::GetSrcType() const
{
    if (fFirst) return fFirst->GetSrcType();
    if (fSecond) return fSecond->GetSrcType();
    return kLab;
}

unsigned long KvCalcIntegrityTrafo::GetDstType(unsigned long) const
{
    return kGRAY;
}

// Compares the input with what comes back from both steps: (50, 10, 0) returned as (50, 6, 3) in
// Lab gives 5. With neither step set the colour is compared with itself.
KvVector KvCalcIntegrityTrafo::Transform(const KvVector& in)
{
    // The difference of a NaN colour is NaN, read as neither in nor out of gamut.
    KvRequireFinite(in, "the colour", __FILE__, __LINE__);
    KvVector y(in);
    if (fFirst) y = fFirst->Transform(y);
    if (fSecond) y = fSecond->Transform(y);
    KvVector r(1);
    r[0] = KvColorDifference(KvColorDifference::kDeltaE76).Delta(in, y);
    r.SetType(kGRAY);
    return r;
}
