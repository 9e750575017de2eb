#include "Kaleidon/QuillDataPreparation.h"

#include <cmath>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/KvBrightenerCorrectionTrafo.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/Gamut/KvDeviceCompression.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvSmoothing.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

namespace
{
bool IsDeviceAndCIE(const KvMatrix& dcs, const KvMatrix& pcs)
{
    return KvColorType::IsDeviceSpace(dcs.GetType()) && KvColorType::IsCIESpace(pcs.GetType());
}

bool Contains(const KvString& text, const char* word)
{
    return text.find(KvString(word)) >= 0;
}

// An illuminant as XYZ with Y = 100.
KvVector WhiteXYZ(const KvVector& light)
{
    KvVector xyz = KvCIEConversion('XYZ ', light);
    if (!(xyz[1] > 0.0)) throw KvError(22, "illuminant without luminance", __FILE__, __LINE__);
    xyz *= 100.0 / xyz[1];
    return xyz;
}

KvMatrix AdaptationMatrix(const KvVector& src, const KvVector& dst, int type)
{
    KvWhiteXYZTrafo t(src, dst, type);
    return t.GetXYZMatrix();
}

// The option's number (read as atof reads it, decimal comma included), refused with
// error 3 when the text is no number or the value lies outside [low, high].
double RangedOption(const KvString& text, const char* key, double low, double high)
{
    if (!KvIsNumberText(text))
        throw KvError(3, (KvString(key) + " is not a number").c_str(), __FILE__, __LINE__);
    const double value = text.atof();
    if (!(value >= low && value <= high))
        throw KvError(3, (KvString(key) + " is out of range").c_str(), __FILE__, __LINE__);
    return value;
}
} // namespace

QuillDataPreparation::QuillDataPreparation(const KvDataBase* options) : fOptions(options) {}

QuillDataPreparation::~QuillDataPreparation() = default;

KvString QuillDataPreparation::GetOption(const KvString& key, const KvString& defaultValue) const
{
    if (fOptions == nullptr) return defaultValue;
    KvString value = fOptions->GetString(key, KvString());
    return value.isEmpty() ? defaultValue : value;
}

int QuillDataPreparation::GetAdaptation(const KvString& key, int defaultValue) const
{
    KvString name = GetOption(key, KvString()).loCase();
    if (Contains(name, "wrong") && Contains(name, "kries"))
        return KvWhiteXYZTrafo::kAdaptXYZScaling;
    if (Contains(name, "kries")) return KvWhiteXYZTrafo::kAdaptVonKries;
    if (Contains(name, "cat02")) return KvWhiteXYZTrafo::kAdaptCAT02;
    if (Contains(name, "bradford")) return KvWhiteXYZTrafo::kAdaptBradford;
    if (Contains(name, "lms")) return KvWhiteXYZTrafo::kAdaptLMS;
    return defaultValue;
}

void QuillDataPreparation::ProcessBrightenerCorrection(KvMatrix& dcs, KvMatrix& pcs)
{
    // The correction blends the measured and the corrected paper: 0 keeps the paper, 1
    // corrects fully. Beyond 1 the spectral factors can turn negative and the blue cast
    // is over-corrected into yellow; below 0 brightener is added.
    const double amount =
        RangedOption(GetOption("BrightenerCorrection", "0"), "BrightenerCorrection", 0.0, 1.0);
    if (amount == 0.0) return;
    KvVector black, white;
    GetBlackWhite(dcs, pcs, black, white);
    KvBrightenerCorrectionTrafo brightener;
    brightener.SetWhitepoint(white, amount);
    pcs = brightener.TransformMatrix(pcs, nullptr);
}

void QuillDataPreparation::ProcessMeasurementCorrection(KvMatrix& dcs, KvMatrix& pcs,
                                                        KvProgress* progress)
{
    // Read word by word, and only up to the cap: a long list from a preset is refused
    // after a few words, however long its text.
    const KvString text = GetOption("MeasurementCorrection", "0");
    long passes[kMaxCorrectionPasses];
    int n = 0;
    for (long pos = 0;;)
    {
        const KvString word = text.ReadString(pos, false, KvString());
        if (word.isEmpty()) break;
        if (n == kMaxCorrectionPasses)
            throw KvError(3, "more measurement correction passes than allowed", __FILE__, __LINE__);
        passes[n++] = word.atol();
    }
    const bool cie = KvColorType::IsCIESpace(pcs.GetType());
    KvSubProgress outer(progress, 0.0, 1.0);
    KvMatrix out = pcs;
    for (int k = 0; k < n; ++k)
    {
        const long bits = passes[k];
        outer.SetNextMax(static_cast<double>(k + 1) / n);
        KvSubProgress inner(&outer, 0.0, 1.0);
        // Each step takes half of what is left of the pass.
        double position = 0.0;
        auto nextStep = [&]()
        {
            position = position * 0.5 + 0.5;
            inner.SetNextMax(position);
        };

        if (bits & kCorrectBySmoothing)
        {
            nextStep();
            out = KvSmoothing(kKvSmoothingByCorrection).Smooth(out, dcs, &inner);
        }
        if ((bits & kCorrectInksSubtractive) && cie)
        {
            nextStep();
            out = KvMakeInkSubstractive(dcs, out, 0, &inner);
        }
        if ((bits & kCorrectLabRange) && cie)
        {
            nextStep();
            out = KvAdjustLabRange(dcs, out, &inner);
        }
        if (bits & kCorrectByModelHalf)
        {
            nextStep();
            // The mean of the smoothed and the measured Lab: half way toward the model.
            if (cie) out = KvCIEConversionMatrix('Lab ', out);
            KvMatrix measured = out;
            out = KvSmoothing(kKvSmoothingByModel).Smooth(out, dcs, &inner);
            if (cie) out = KvCIEConversionMatrix('Lab ', out);
            out = (out + measured) * 0.5;
        }
        if (bits & kCorrectByModel)
        {
            nextStep();
            out = KvSmoothing(kKvSmoothingByModel).Smooth(out, dcs, &inner);
        }
    }
    pcs = out;
}

namespace
{
// "MeasurementScaling" other than empty names its standard by the number inside the text
// ("ISO 13655", "15339-1"): anything else is error 3 naming the text.
void CheckScaling(const KvString& scaling)
{
    if (scaling.isEmpty() || Contains(scaling, "13655") || Contains(scaling, "15339")) return;
    throw KvError(3,
                  KvString::printf("MeasurementScaling: \"%s\" contains neither 13655 nor "
                                   "15339 (the scaling of ISO 13655 or ISO 15339; empty scales "
                                   "by the XYZ ratio)",
                                   KvEchoText(scaling.c_str(), 100).c_str())
                      .c_str(),
                  __FILE__, __LINE__);
}

// With the black kept, the paper moves to the white target and the black stays where it
// was: a target that squashes the tones between them (KvWhiteTargetKeepsTones) is error 3
// naming both.
void CheckWhiteAboveBlack(const KvString& target, const KvString& scaling, const KvVector& black,
                          const KvVector& white, const KvVector& wanted)
{
    if (KvWhiteTargetKeepsTones(black, white, wanted)) return;
    const double blackL = KvCIEConversion('Lab ', black)[0];
    const double wantedL = KvCIEConversion('Lab ', wanted)[0];
    throw KvError(3,
                  KvString::printf("WhiteXYZCorrection: the white target \"%s\" (L* %.2f) "
                                   "lies less than %g L* above the measured black (L* %.2f), "
                                   "which MeasurementScaling \"%s\" keeps: every tone of "
                                   "the data would be squashed between them",
                                   KvEchoText(target.c_str(), 100).c_str(), wantedL,
                                   kKvLeastWhiteAboveBlack, blackL,
                                   KvEchoText(scaling.c_str(), 100).c_str())
                      .c_str(),
                  __FILE__, __LINE__);
}
} // namespace

void QuillDataPreparation::CheckWhiteCorrection(const KvMatrix& dcs, const KvMatrix& pcs) const
{
    const KvString target = GetOption("WhiteXYZCorrection", KvString());
    const KvString scaling = GetOption("MeasurementScaling", KvString());
    if (target.isEmpty() || scaling.isEmpty()) return;
    CheckScaling(scaling);
    if (dcs.Width() == 0 || dcs.Width() != pcs.Width()) return;
    KvMatrix p = pcs;
    if (p.GetType() == 'emis') p = KvCIETrafo('emis', 'XYZ ').ConvertMatrix('XYZ ', p);
    if (!IsDeviceAndCIE(dcs, p)) return;
    KvVector black, white;
    GetBlackWhite(dcs, p, black, white);
    CheckWhiteAboveBlack(target, scaling, black, white,
                         KvString2KvColor(Contains(target, "Lab") ? 'Lab ' : 'XYZ ', target, true));
}

void QuillDataPreparation::ProcessWhiteCorrection(KvMatrix& dcs, KvMatrix& pcs)
{
    KvString target = GetOption("WhiteXYZCorrection", KvString());
    if (target.isEmpty()) return;
    KvString scaling = GetOption("MeasurementScaling", KvString());
    bool keepBlack = !scaling.isEmpty();
    CheckScaling(scaling);

    KvVector black, white;
    GetBlackWhite(dcs, pcs, black, white);
    KvVector wanted = KvString2KvColor(Contains(target, "Lab") ? 'Lab ' : 'XYZ ', target, true);
    // A white without luminance would scale every measurement to XYZ 0 (or below), as an
    // illuminant without luminance would; a white has positive X, Y and Z.
    const KvVector wantedXYZ = KvCIEConversion('XYZ ', wanted);
    for (int i = 0; i < 3; ++i)
        if (!(wantedXYZ[i] > 0.0) || !std::isfinite(wantedXYZ[i]))
            throw KvError(22, "the white target needs positive X, Y and Z", __FILE__, __LINE__);
    // Then the target is a measured white: it passes the data gate (L* 1000 or X x1000 is no
    // white to scale the measurements to).
    {
        KvMatrix m(wanted.GetDim(), 1, wanted.GetType());
        m.SetColVector(0, wanted);
        KvCheckDataSet(m, KvDataRole::Measured, "WhiteXYZCorrection");
    }
    // And a colour some light has: "XYZ 1 100 1" would turn the paper green.
    if (!KvIsWhite(wanted))
        throw KvError(22,
                      KvString::printf("WhiteXYZCorrection: the white target \"%s\" has no "
                                       "white's chromaticity (%s)",
                                       KvEchoText(target.c_str(), 100).c_str(), KvWhiteWindowText())
                          .c_str(),
                      __FILE__, __LINE__);
    if (!keepBlack)
    {
        KvWhiteXYZTrafo scale(D50XYZ(), D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling);
        scale.Init(white, wanted, KvWhiteXYZTrafo::kAdaptXYZScaling);
        pcs = scale.TransformMatrix(pcs, nullptr);
        return;
    }
    // Black and white both mapped: the paper moves to the target, the black stays.
    CheckWhiteAboveBlack(target, scaling, black, white, wanted);
    KvXYZTrafoBase scale(0);
    scale.Init(black, white, black, wanted);
    pcs = scale.TransformMatrix(pcs, nullptr);
}

void QuillDataPreparation::ProcessAdaptation(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation)
{
    KvString srcText = GetOption("SrcIllumination", KvString());
    KvString dstText = GetOption("DstIllumination", KvString());
    if (srcText.isEmpty() || dstText.isEmpty()) return;
    KvVector src = KvString2KvColor('emis', srcText, true);
    KvVector dst = KvString2KvColor('emis', dstText, true);
    KvString method = GetOption("AdaptationType", KvString()).loCase();

    if (method == "auto" && KvColorType::IsSpectralSpace(dst.GetType()) &&
        KvColorType::IsSpectralSpace(pcs.GetType()))
    {
        // Spectra are recomputed under the destination light; nothing is adapted.
        KvCIETrafo cie;
        cie.SetWhiteBase(dst, 0.0);
        if (Contains(dstText, "10 Degrees")) cie.SetObserver(Observer10Deg());
        pcs = cie.ConvertMatrix('Lab ', pcs);
        adaptation = KvMatrix();
        return;
    }

    KvVector srcXYZ = WhiteXYZ(src);
    KvVector dstXYZ = WhiteXYZ(dst);
    if (method == "ciecam02" || method == "auto")
    {
        // Through the appearance model from the source to the destination light, then
        // the paper white set back to the measured one.
        KvVector black, paper;
        GetBlackWhite(dcs, pcs, black, paper);
        KvDefaultColorTrafo cam;
        cam.SetDstType('JCh ');
        cam.SetRefXYZ(srcXYZ, true);
        KvMatrix out = cam.ConvertMatrix('JCh ', pcs);
        cam.SetDstType('Lab ');
        cam.SetRefXYZ(dstXYZ, true);
        out = cam.ConvertMatrix('Lab ', out);

        KvVector adaptedBlack, adaptedPaper;
        GetBlackWhite(dcs, out, adaptedBlack, adaptedPaper);
        KvWhiteXYZTrafo back(adaptedPaper, paper, KvWhiteXYZTrafo::kAdaptXYZScaling);
        out = KvCIEConversionMatrix('Lab ', back.TransformMatrix(out, nullptr));

        KvMatrix L = AdaptationMatrix(srcXYZ, dstXYZ, KvWhiteXYZTrafo::kAdaptCAT02);
        KvMatrix J = AdaptationMatrix(dstXYZ, srcXYZ, KvWhiteXYZTrafo::kAdaptXYZScaling);
        pcs = out;
        adaptation = J * L;
        return;
    }

    // Adapted to the destination light by the named method (Bradford by default) and
    // brought back to the source white by plain XYZ scaling.
    int type = GetAdaptation("AdaptationType", KvWhiteXYZTrafo::kAdaptBradford);
    KvWhiteXYZTrafo forward(srcXYZ, dstXYZ, type);
    KvMatrix out = forward.TransformMatrix(pcs, nullptr);
    KvMatrix L = forward.GetXYZMatrix();
    KvWhiteXYZTrafo backward(dstXYZ, srcXYZ, KvWhiteXYZTrafo::kAdaptXYZScaling);
    out = backward.TransformMatrix(out, nullptr);
    KvMatrix J = backward.GetXYZMatrix();
    pcs = out;
    adaptation = J * L;
}

void QuillDataPreparation::ProcessGamutCompression(KvMatrix& dcs, KvMatrix& pcs)
{
    KvString text = GetOption("MeasurementCompression", KvString());
    if (dcs.Height() <= 2 || text.isEmpty()) return;
    // Mode 2 moves each channel to (1 - f) x + f mean with f = percent / 100: from 0 to
    // 100 % a blend toward the grey mean inside the device range. Beyond 100 the colours
    // pass the grey into the opposite hue; below 0 they leave the device range, where the
    // extrapolation would have to invent them.
    const double amount = RangedOption(text, "MeasurementCompression", 0.0, 100.0);
    KvMatrix lcs = KvCIEConversionMatrix('Lcs ', pcs);
    KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(dcs, lcs, 0xA03, 0, nullptr), true);
    KvColorCompressionTrafo compression(dcs.GetType(), dcs.GetType());
    compression.Init(amount * 0.01, 2);
    KvExtrapolationTrafo extrapolation;
    extrapolation.SetTrafo(model.Get(), false);
    extrapolation.SetMethod(4);
    pcs = extrapolation.TransformMatrix(compression.TransformMatrix(dcs, nullptr), nullptr);
}

void QuillDataPreparation::ProcessDataOptions(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation,
                                              KvProgress* progress)
{
    // The steps work on copies, so that a failing one leaves the caller's data whole.
    KvMatrix d = dcs, p = pcs, a;
    if (IsDeviceAndCIE(d, p)) p = KvCorrectPrimaries(d, p);
    if (d.Width() == p.Width()) AverageRedundantColVectors(d, p, 0.1, KvAverageData(0));
    if (IsDeviceAndCIE(d, p)) ProcessBrightenerCorrection(d, p);
    if (IsDeviceAndCIE(d, p)) ProcessAdaptation(d, p, a);
    if (KvColorType::IsDeviceSpace(d.GetType())) ProcessMeasurementCorrection(d, p, progress);
    if (d.GetType() == 'emis') d = KvCIETrafo('emis', 'XYZ ').ConvertMatrix('XYZ ', d);
    if (p.GetType() == 'emis') p = KvCIETrafo('emis', 'XYZ ').ConvertMatrix('XYZ ', p);
    if (IsDeviceAndCIE(d, p)) ProcessWhiteCorrection(d, p);
    if (IsDeviceAndCIE(d, p)) ProcessGamutCompression(d, p);
    dcs = d;
    pcs = p;
    adaptation = a;
}
