// The monitor profile: the display model fitted to the measurements, a calibration
// toward targets from options or a source profile, the matrix/TRC tags (optionally
// tables) and the video-card table; or, in the mode "Test", the test report of a
// source profile against the measurements.
#include <cstdio>

#include "Kaleidon/QuillDataPreparation.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvICCProfileMntr.h"
#include "KvColor/Separation/KvMonitorCalibration.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvSystem/KvGamma.h"

namespace
{

class MonitorDataPreparation : public QuillDataPreparation
{
public:
    explicit MonitorDataPreparation(QuillProfiler& profiler) : fProfiler(profiler) {}
    KvString GetOption(const KvString& key, const KvString& defaultValue) const override
    {
        return fProfiler.GetOption(key, defaultValue, false);
    }

private:
    QuillProfiler& fProfiler;
};

// Owns a KvGamma for the scope.
struct GammaHolder
{
    KvGamma* gamma = nullptr;
    ~GammaHolder()
    {
        if (gamma != nullptr) gamma->Delete();
    }
};

bool IsNative(const KvString& text)
{
    return text.isEmpty() || Kvstricmp(text.c_str(), "native") == 0;
}

} // namespace

void QuillProfiler::CalcMntrProfile(KvProgress* progress)
{
    KvICCProfile profile;
    SetStandardTags(profile);
    CalcMntrTrafoTags(profile, progress);
    mProfile = profile;
}

void QuillProfiler::CalcMntrTrafoTags(KvICCProfile& profile, KvProgress*)
{
    const KvString mode = GetOption("MntrMode", "0", false);
    KvMatrix dcs = mDCSData, pcs = mPCSData, unusedAdaptation;
    MonitorDataPreparation prep(*this);
    prep.ProcessDataOptions(dcs, pcs, unusedAdaptation, nullptr);
    const long dataMask = GetOption("SaveProfilerData", "0", false).atol() & 12;

    if (mode == "Test")
    {
        KvSmartPtr<KvICCProfile> source(GetOptionProfile("SrcProfile"), true);
        if (source.IsNull()) throw KvError(3, "the test needs a source profile", "KaleidonProfiler", 1782);
        KvDataBase* results = new KvDataBase();
        try
        {
            KvMonitorProfileTest(source.Get(), dcs, pcs, *results);
        }
        catch (...)
        {
            delete results;
            throw;
        }
        KvDataBase list;
        const KvString earlier = source->GetText('test');
        if (!earlier.isEmpty()) list.ReadFromString(earlier);
        const int count = list.GetInt("Count", 0);
        list.SetDouble("Count", count + 1);
        list.SetDB(KvString::printf("%d", count), results, true);
        // The source (perhaps the caller's handle) stays as it was: the result profile
        // is a copy of it that carries the longer test history.
        profile = *source;
        profile.AddTextTag('test', list.WriteToString());
        SetTargDataTag(profile, dcs, pcs, dataMask);
        return;
    }

    KvICCProfileMntr builder;
    static_cast<KvICCProfile&>(builder) = profile;
    builder.Header().deviceClass = 'mntr';
    builder.Header().colorSpace = 'RGB ';
    builder.Header().pcs = 'XYZ ';
    KvMonitorTrafo model;
    KvSmartPtr<KvColorLinearization> calibration(new KvColorLinearization('RGB '), true);
    calibration->SetDim(3);
    int adaptation = prep.GetAdaptation("AdaptationType", 2);
    const long format = GetOption("MntrFormat", "0", false).atol();
    KvVector black = ZeroXYZ();

    if (mode != "Init")
    {
        KvMatrix p = pcs;
        model.Init();
        model.SetColors(dcs, p);
        model.CalcCurve(dcs, p);
        model.CalcCorrection(dcs, p);
        {
            const KvVector b = model.RGB2XYZ(BlackRGB()), w = model.RGB2XYZ(WhiteRGB());
            KvWhiteXYZTrafo toD50(D50XYZ(), D50XYZ(), 0);
            toD50.Init(w, D50XYZ(), 0);
            black = toD50.Transform(b);
        }
        if (mode != "Profile")
        {
            KvSmartPtr<KvICCProfile> source(GetOptionProfile("SrcProfile"), true);
            KvMonitorCalibrationSettings settings;
            double curve = 0;
            if (mode == "Auto")
            {
                if (source.IsNull())
                    throw KvError(3, "automatic calibration needs a source profile",
                                  "KaleidonProfiler", 1837);
                KvVector white, targetBlack;
                KvGetMntrTargetValues(*source, white, targetBlack, curve, adaptation);
                settings.SetWhiteMode(-1);
                settings.SetWhiteXYZ(white);
                settings.SetLuminance(white[1]);
                settings.SetBlackXYZ(targetBlack);
                settings.SetCurveParam(curve);
            }
            else
            {
                curve = GetOption("MntrCurve", "1.8", true).atof();
                const KvString whiteText = GetOption("MntrWhite", "", false);
                if (IsNative(whiteText))
                    settings.SetWhiteMode(0);
                else
                {
                    KvVector numbers;
                    numbers.SetString(whiteText);
                    if (numbers.GetDim() == 1)
                        settings.SetWhiteMode(static_cast<int>(numbers[0]));
                    else if (numbers.GetDim() >= 3 && numbers[1] > 0)
                    {
                        settings.SetWhiteMode(-1);
                        settings.SetWhiteXYZ(KvString2KvColor('XYZ ', whiteText, true));
                    }
                }
                // The brightness first: its default must not undo a luminance.
                settings.SetBrightness(GetOption("MntrBrightness", "100", false).atol());
                settings.SetLuminance(GetOption("MntrLuminance", "0", false).atof());
                const KvString blackText = GetOption("MntrBlackXYZ", "", false);
                if (!blackText.isEmpty())
                {
                    KvVector b;
                    b.SetString(blackText);
                    b.SetType('XYZ ');
                    settings.SetBlackXYZ(b);
                }
                settings.SetCurveParam(curve);
            }
            MonitorCalibrator calibrator;
            calibrator.TrafoToLinearization(model, *calibration, settings, 11);
            model.SetCalibration(*calibration);
            p = model.ConvertMatrix('XYZ ', dcs);
            model.Init();
            model.SetColors(dcs, p);
            model.SetCurve(settings.GetCurveParam());
            model.CalcCorrection(dcs, p);

            GammaHolder table;
            if (!source.IsNull())
            {
                if (auto* tag = dynamic_cast<KvICCGammaTag*>(source->GetTag('vcgt', false)))
                {
                    table.gamma = KvGamma::New();
                    tag->GetGammaTable(*table.gamma);
                }
            }
            else if (!GetOption("MntrID", "", false).isEmpty())
            {
                table.gamma = KvGamma::New();
                table.gamma->SetMonitorIndex(static_cast<int>(GetOption("MntrID", "0", false).atol()));
                table.gamma->Get();
            }
            if (table.gamma != nullptr)
            {
                KvSmartPtr<KvColorLinearization> current(NewGammaToLinearization(table.gamma), true);
                calibration->ApplyLinearization(current.Get());
            }
        }
        if (format == 1) model.OptimizeColorants(dcs, p, false);
        model.CalcCorrection(dcs, p);
    }

    KvColorLinearization* tone = model.GetCurveTrafo();
    if (tone == nullptr) throw KvError(1, "the display model has no tone curves", "KaleidonProfiler", 1948);
    const icTagSignature trc[3] = {'rTRC', 'gTRC', 'bTRC'};
    for (int c = 0; c < 3; ++c)
    {
        KvCurveLinearization curve = tone->GetCurve(c);
        if (!curve.IsGammaCurve()) curve.ReSample(256);
        builder.AddCurveTag(trc[c], curve.GetInterpolationCurve());
    }
    {
        GammaHolder table;
        table.gamma = KvGamma::New();
        table.gamma->Fill(calibration.Get());
        builder.SetGammaTable(*table.gamma);
    }
    builder.SetColors(model, adaptation, true);
    builder.SetBlack(black);
    if (format == 2) builder.FillLUTTags(model, 9, adaptation);
    profile = builder;
    SetTargDataTag(profile, dcs, pcs, dataMask);
}
