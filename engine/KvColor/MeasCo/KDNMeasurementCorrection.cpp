#include "KvColor/MeasCo/KDNMeasurementCorrection.h"

#include "KvColor/KvDataGate.h"

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/MeasCoLoad.h"
#include "KvColor/MeasCo/MeasCoSteps.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"

namespace
{
const char* const kKeys[] = {
    "",
    "AddData",
    "AddFile",
    "SaveFile",
    "Averaging",
    "AveragingMode",
    "Merge",
    "Redundancy",
    "RedundancyMode",
    "RedundancyRemove",
    "Correct",
    "CorrectErrors",
    "CorrectOverprint",
    "Smooth",
    "SmoothAmount",
    "SmoothProtectLights",
    "Rescale",
    "RescaleData",
    "RescaleFile",
    "RescaleProfile",
    "Brightener",
    "BrightenerAmount",
    "ToneValue",
    "ToneValueMode",
    "ToneValueProfile",
    "White",
    "WhiteColor",
    "BlackOverprint",
    "BlackOverprintMode",
    "ColorSpace",
    "ColorSpacePCS",
    "Format",
    "Creator",
};
const int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

// A setting handed to a step: taken from the stored settings, or the default; with
// modeName the stored text is one of the averaging mode names and goes on as its
// number.
struct StepSetting
{
    const char* key;
    const char* fallback;
    bool modeName;
};

// An action that builds a step from its factory and hands it up to three settings.
struct StepAction
{
    const char* key;
    MeasCoStepFactory make;
    StepSetting settings[3];
};

const StepAction kActions[] = {
    {"Averaging", MeasCoNewAverage, {{"AveragingMode", "Auto", true}}},
    {"Merge", MeasCoNewCombine, {}},
    {"Redundancy",
     MeasCoNewRemove,
     {{"RedundancyMode", "Auto", true}, {"RedundancyRemove", "0", false}}},
    {"Correct",
     MeasCoNewCorrect,
     {{"CorrectErrors", "1", false}, {"CorrectOverprint", "0", false}}},
    {"Smooth",
     MeasCoNewSmooth,
     {{"SmoothAmount", "50", false}, {"SmoothProtectLights", "0", false}}},
    {"Rescale",
     MeasCoNewRescale,
     {{"RescaleData", "", false}, {"RescaleFile", "", false}, {"RescaleProfile", "", false}}},
    {"Brightener", MeasCoNewBrightener, {{"BrightenerAmount", "50", false}}},
    {"ToneValue",
     MeasCoNewToneValue,
     {{"ToneValueMode", "0", false}, {"ToneValueProfile", "", false}}},
    {"White", MeasCoNewWhite, {{"WhiteColor", "0", false}}},
    {"BlackOverprint", MeasCoNewBlackOverprint, {{"BlackOverprintMode", "0", false}}},
};

[[noreturn]] void Fail(unsigned long code, const KvString& message, int line)
{
    throw KvError(code, message.c_str(), __FILE__, line);
}

// "Auto", "Arithmetic", "Median", "Weighted" (exact case) as "0" to "3".
KvString ModeNumber(const KvString& key, const KvString& name)
{
    static const char* const names[] = {"Auto", "Arithmetic", "Median", "Weighted"};
    for (int i = 0; i < 4; ++i)
        if (name == names[i]) return KvString::printf("%d", i);
    Fail(3,
         key +
             " is not \"Auto\", \"Arithmetic\", \"Median\" or \"Weighted\": " + name.QuoteString(),
         __LINE__);
}

bool IsKey(const KvString& key)
{
    for (int i = 0; i < kKeyCount; ++i)
        if (key == kKeys[i]) return true;
    return false;
}

const StepAction* FindAction(const KvString& key)
{
    for (const StepAction& action : kActions)
        if (key == action.key) return &action;
    return nullptr;
}
} // namespace

KDNMeasurementCorrection::KDNMeasurementCorrection() = default;
KDNMeasurementCorrection::~KDNMeasurementCorrection() = default;

const char* const* KDNMeasurementCorrection::GetKeys(int* count)
{
    if (count != nullptr) *count = kKeyCount;
    return kKeys;
}

const char* KDNMeasurementCorrection::DefaultCreator()
{
    return "Orvik";
}

void KDNMeasurementCorrection::DoCommand(const KvString& key, const KvString& value,
                                         KvProgressCallBack callback, void* user)
{
    KvCallBackProgress progress(callback, user);
    if (!IsKey(key))
        Fail(3, KvString("unknown correction command ") + KvEchoText(key).QuoteString(), __LINE__);

    // A setting is checked where it is given, against the values its step takes (the
    // write's format is read by no step at all): one that is none is refused and not
    // stored, rather than stored and refused only when its step runs. Commands and
    // settings without a row pass.
    if (!value.isEmpty())
    {
        KvString message;
        if (KvCheckOption(key, value, &message, kOptSession) != 0) Fail(3, message, __LINE__);
    }
    if (value.isEmpty())
    {
        if (fSettings.GetIndex(key) >= 0) fSettings.Remove(key);
    }
    else if (key != "AddData")
        fSettings.SetString(key, value);
    fData.Mark(-1, true);

    KvSmartPtr<MeasCoTool> step;
    if (key == "AddData" || key == "AddFile")
    {
        step.Set(MeasCoNewLoad(), true);
        step->SetParam(key, value);
        step->SetParam(KvString("AutoReorder"), KvString("0"));
        // A CxF3 document is read for every condition it holds: without a chosen
        // condition the load step could read nothing.
        if (key == "AddFile") step->SetParam(KvString("ColorSpec"), KvString("all"));
    }
    else if (key == "SaveFile")
    {
        step.Set(MeasCoNewSave(), true);
        step->SetParam(KvString("Name"), value);
        if (KvFileSpec(value.UnQuoteString()).GetType() == kFileTypeCxF)
            KvGlobalData::SetString(
                KvString("CxFCreator"),
                fSettings.GetString(KvString("Creator"), KvString(DefaultCreator())));
        fData.Mark(-1, false);
        fData.Mark(0, true);
    }
    else if (key == "ColorSpace")
    {
        ConvertColorSpace();
        return;
    }
    else if (const StepAction* action = FindAction(key))
    {
        if (key == "Merge" && fData.GetCount() < 2) return;
        // The tone value step knows modes by name only; the default "0" is none.
        if (key == "ToneValue" && fSettings.GetIndex(KvString("ToneValueMode")) < 0)
            Fail(3, KvString("ToneValueMode must be set before ToneValue"), __LINE__);
        // The profile mode corrects to the reference print "ToneValueProfile" names: without
        // it the step would open a file of no name.
        if (key == "ToneValue" &&
            fSettings.GetString(KvString("ToneValueMode"), KvString()) == "Profile" &&
            fSettings.GetString(KvString("ToneValueProfile"), KvString()).isEmpty())
            Fail(3,
                 KvString("ToneValue: \"ToneValueMode\" \"Profile\" corrects to the profile of a "
                          "reference print, and no \"ToneValueProfile\" is set"),
                 __LINE__);
        // The chart's profile serves a rescale to a reference chart: without one named
        // the step kept the chart as it was and answered 0.
        if (key == "Rescale" && fSettings.GetIndex(KvString("RescaleProfile")) >= 0 &&
            fSettings.GetIndex(KvString("RescaleData")) < 0 &&
            fSettings.GetIndex(KvString("RescaleFile")) < 0)
            Fail(3,
                 KvString("Rescale: \"RescaleProfile\" is set, but no reference chart to "
                          "rescale to: neither \"RescaleData\" nor \"RescaleFile\" is set"),
                 __LINE__);
        // The white step takes its colour from "WhiteColor" only; its default "0" is too
        // few values for a Lab colour (BufferTooSmall, as its reader answers), and a
        // colour given with the command itself is kept as a setting but never read.
        if (key == "White" && fSettings.GetIndex(KvString("WhiteColor")) < 0)
            Fail(6,
                 KvString("WhiteColor must be set before White (its default \"0\" is no Lab "
                          "colour)") +
                     (value.isEmpty() ? KvString()
                                      : KvString("; the White command's own value ") +
                                            value.QuoteString() +
                                            " is not read: set it as WhiteColor"),
                 __LINE__);
        // Mode names are checked before the step is built.
        KvString values[3];
        for (int i = 0; i < 3 && action->settings[i].key != nullptr; ++i)
        {
            const StepSetting& s = action->settings[i];
            const KvString name(s.key);
            values[i] = fSettings.GetString(name, KvString(s.fallback));
            // A stored setting outside its row of the option table: no step runs on it.
            KvString message;
            if (KvCheckOption(name, values[i], &message, kOptSession) != 0)
                Fail(3, message, __LINE__);
            if (s.modeName) values[i] = ModeNumber(name, values[i]);
        }
        step.Set(action->make(), true);
        for (int i = 0; i < 3 && action->settings[i].key != nullptr; ++i)
            step->SetParam(KvString(action->settings[i].key), values[i]);
    }
    if (step.Get() == nullptr) return;

    if (!step->CanProcess(fData))
    {
        // A step that knows why it passes the charts over says so.
        const KvString why = step->GetError();
        Fail(3,
             KvString("\"") + step->GetName() + "\" cannot process these charts" +
                 (why.isEmpty() ? KvString() : KvString(": ") + why),
             __LINE__);
    }
    // Without a callback nothing is reported (and nothing waits for a display).
    const MeasCoData result = step->DoProcess(fData, callback != nullptr ? &progress : nullptr);
    if (key == "AddFile")
        CheckPrints(result, fData.GetCount(), KvString("AddFile ") + value.QuoteString());
    if (key == "AddData") CheckPrints(result, fData.GetCount(), KvString("AddData"));
    fData = result;
}

void KDNMeasurementCorrection::CheckPrints(const MeasCoData& loaded, int first,
                                           const KvString& origin)
{
    // Charts pass the gate the data sets of KvCorrectionSetData pass, whichever entry
    // brought them: the session corrects the colours of prints, not the light of a source
    // (a chart of emission spectra it kept would be saved as a file it refuses to read).
    for (int i = first < 0 ? 0 : first; i < loaded.GetCount(); ++i)
    {
        const KvMatrix measured = loaded.GetCIEData(i);
        if (measured.Width() <= 0) continue;
        const KvString set = origin + ": measured set";
        KvCheckPrintMeasurements(measured, set.c_str());
        // A paper darker than a solid turns the steps that start from the paper
        // (Brightener, White, ToneValue) into silent garbage: refused as KvCorrectionSetData
        // refuses it.
        const KvMatrix device = loaded.GetDeviceData(i);
        if (device.Width() > 0) KvCheckPaperLighterThanSolids(device, measured, set.c_str());
    }
}

void KDNMeasurementCorrection::ConvertColorSpace()
{
    const KvString name = fSettings.GetString(KvString("ColorSpacePCS"), KvString("Lab"));
    // The setting is read whole, as one colour type's name: "XYZ Lab" or "LCh 7" named
    // no space, yet converted the chart to the first word's.
    KvString message;
    const bool refused = KvCheckOption(KvString("ColorSpacePCS"), name, &message, kOptSession) != 0;
    const unsigned long type = KvColorTypeWord(name);
    if (type == 0) Fail(3, message, __LINE__);
    if (!KvColorType::IsCIESpace(type))
        Fail(46, KvString("ColorSpacePCS names no CIE colour space: ") + name.QuoteString(),
             __LINE__);
    // A colour temperature or an emission is no colour of a print: the chart would lose its
    // colours (every patch one temperature) and be refused when read back; densities give
    // no colour either (the session's readers refuse them, and no step turns them back).
    if (refused) Fail(3, message, __LINE__);
    if (fData.GetCount() == 0) Fail(7, KvString("no chart to convert"), __LINE__);
    const KvMatrix measurement = fData.GetCIEData(0);
    if (measurement.Width() <= 0) Fail(59, KvString("chart 0 holds no measurements"), __LINE__);
    const KvMatrix converted =
        measurement.GetType() == type ? measurement : KvColorConversionMatrix(type, measurement);
    fData.SetCIEData(0, converted);
}

void KDNMeasurementCorrection::AddDataSet(const KvColorChart& chart)
{
    MeasCoLoad load;
    load.SetParam(KvString("AutoReorder"), KvString("0"));
    load.SetParam(KvString("AddData"), KvString());
    load.SetParam(KvString("AddFile"), KvString());
    const MeasCoData result = load.DoProcessChart(fData, chart);
    CheckPrints(result, fData.GetCount(), KvString("the chart handed over"));
    fData = result;
}
