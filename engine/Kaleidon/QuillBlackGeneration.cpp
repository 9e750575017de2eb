// How a printer's inks are used: the device black point with its total ink, the black
// generation (CMY to device colour), the multi-colour generation of devices with extra
// inks, the channel order of the device data, and the device model the black-point
// search works on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvTrafoSearch.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/MeasCo/KvPatchData.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/Separation/KvAutoSeparation.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvCore/KvFormat.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/KvColorValues.h"

namespace
{
bool NamesICCFile(const KvString& text)
{
    return !text.isEmpty() && KvFileSpec(text, kFolderNone).GetType() == kFileTypeICC;
}

// The model as seen through a channel order: [declare the model's source type, order,
// model]. The list takes over the caller's reference of the model.
KvTrafo* WrapInOrder(KvTrafo* model, KvChannelOrderTrafo* order)
{
    if (model == nullptr || order == nullptr) return model;
    KvTrafoList* list = new KvTrafoList();
    // The list declares the model's source type (a colour of that type passes unchanged).
    list->AddBack(new KvDefaultColorTrafo(model->GetSrcType(), 0), true);
    list->AddBack(order, false);
    list->AddBack(model, true);
    return list;
}

KvString Format(double value, const char* format)
{
    KvString text;
    KvFormatDouble(text, format, value, 0);
    return text;
}

} // namespace

KvChannelOrderTrafo* QuillProfiler::NewChannelOrderTrafo()
{
    const KvString text = GetOption("ChannelOrder", "", false);
    if (text.isEmpty()) return nullptr;
    KvSmartPtr<KvChannelOrderTrafo> order(new KvChannelOrderTrafo(), true);
    if (text.cmpIgnoreCase("Auto") == 0)
    {
        KvSmartPtr<KvColorOrderTrafo> roles(new KvColorOrderTrafo(), true);
        if (KvColorType::IsDeviceSpace(mDCSData.GetType()) &&
            KvColorType::IsCIESpace(mPCSData.GetType()))
            roles->InitByData(mDCSData, mPCSData);
        else
        {
            KvSmartPtr<KvTrafo> model(GetDCS2PCSSeparationTrafo(1, nullptr, nullptr), true);
            roles->InitByTrafo(model.Get());
        }
        const KvArray<int>& channels = roles->GetOrder();
        for (int i = 0; i < channels.GetCount(); ++i)
            if (channels[i] >= 0) order->Connect(i, channels[i]);
    }
    else
        order->InitByString(text);
    order->Optimize();
    if (order->GetCount() == 0) return nullptr;
    order->NewRef();
    return order.Get();
}

void QuillProfiler::CheckPrinterModelDirection(KvTrafo* model, const char* origin)
{
    const unsigned long src = model->GetSrcType(), dst = model->GetDstType(0);
    if (!KvColorType::IsDeviceSpace(src) ||
        !(KvColorType::IsCIESpace(dst) || KvColorType::IsSpectralSpace(dst)))
        throw KvError(
            10,
            KvString::printf("%s converts '%s' to '%s': a printer model takes "
                             "device values to CIE colours",
                             origin != nullptr ? origin
                                               : "the profiler's transform (KvSetProfilerTrafo)",
                             KvColorType::GetName(src).c_str(), KvColorType::GetName(dst).c_str())
                .c_str(),
            "KaleidonProfiler", __LINE__);
}

KvTrafo* QuillProfiler::GetDCS2PCSSeparationTrafo(long method, KvChannelOrderTrafo* order,
                                                  unsigned long* deviceType)
{
    KvTrafo* model = nullptr;
    if (mDCS2PCSTrafo != nullptr)
    {
        CheckPrinterModelDirection(mDCS2PCSTrafo,
                                   mModelOrigin.isEmpty() ? nullptr : mModelOrigin.c_str());
        // A separation (a preview's too) is built on the model's colours as a printer
        // profile is: gated by the same ranges (the paper against the solids is the
        // printer calculation's, which builds on them).
        CheckPrinterModel(mDCS2PCSTrafo, false,
                          mModelOrigin.isEmpty() ? nullptr : mModelOrigin.c_str());
        mDCS2PCSTrafo->NewRef();
        model = mDCS2PCSTrafo;
    }
    else if (!GetOption("DstProfile", "", false).isEmpty() &&
             !(GetOption("ProfileType", "Printer", true) == "Printer"))
        model = GetOptionProfileTrafo("DstProfile", 3, -3);
    else
    {
        // A model of the calculator's data, the order applied to the data.
        KvMatrix device = mDCSData;
        KvMatrix measured = mPCSData;
        if (device.GetType() == 0 || !KvColorType::IsCIESpace(measured.GetType())) return nullptr;
        if (deviceType != nullptr) *deviceType = device.GetType();
        if (order != nullptr)
        {
            order->ToggleMode();
            device = order->TransformMatrix(device, nullptr);
            order->ToggleMode();
        }
        if (device.Height() > 4) KvExtractData(device, measured, 'CMYK');
        if (device.Width() < 1) return nullptr;
        // The separation is built on the model as on a printer's tables: each ink of the
        // data told apart, or the model prints it as paper or as a grey.
        KvCheckChannelsVary(device, "profiler data: device set");
        KvCheckChannelsVaryApart(device, "profiler data: device set", false);
        return NewColorInterpolationTrafo(device, measured, method, 0, mModelFitProgress);
    }
    if (model == nullptr) return nullptr;
    if (deviceType != nullptr) *deviceType = model->GetSrcType();
    return WrapInOrder(model, order);
}

void QuillProfiler::GetBlackpoint(KvVector& black, double& totalInk, int defaultMode,
                                  KvChannelOrderTrafo* order)
{
    // 1. The black point the options give, and the mode named with it.
    KvString text = GetOption("InkMax", "100 100 100 100", true);
    if (text == "Auto") text = "100 100 100 100";
    black = KvOptionNumbers("InkMax", text, kOptAllProfiles);
    if (black.GetDim() > 0) black.Limit(0.0, 100.0);
    const int mode = KvAutoSeparation::Name2Mode(text, defaultMode);

    // 2. The device model of the search.
    unsigned long deviceOut = 0;
    const long method =
        (mode == kBlackPointLock || mode == kBlackPointProfile || mode == kBlackPointBPC) ? 1
                                                                                          : 0x200;
    KvSmartPtr<KvTrafo> model(GetDCS2PCSSeparationTrafo(method, order, &deviceOut), true);
    const unsigned long d = model.IsNull() ? 'CMYK' : model->GetSrcType();
    const int dDim = KvColorType::GetDim(d);

    if (mode <= kBlackPointEqualCMY)
    {
        // 3. Black point from the options, searched on the model.
        if (d == 'RGB ' && black.GetDim() == 3)
        {
            black.SetType('RGB ');
            totalInk = 300.0 - black.Sum() * 100.0 / 255.0;
        }
        else if (dDim > 3)
        {
            if (black.GetDim() == dDim)
                black.SetType(d);
            else
            {
                KvVector full = GetMaxColor(d);
                for (int i = 0; i < dDim; ++i)
                    if (i < black.GetDim())
                        full[i] = black[i];
                    else if (i >= 4)
                        full[i] = 0.0;
                black = full;
            }
            totalInk = GetNumberOption("InkTotal", "400", true);
            if (totalInk <= 0.0)
                totalInk = std::max(200.0, black.Sum());
            else if (black.Sum() > totalInk)
                black = KvColorSeparationBase::AdjustTAC(black, totalInk);
            if (mode != kBlackPointLock && !model.IsNull() && black.GetDim() >= 4)
            {
                // A search that fails keeps what was reached; the failure is reported on the
                // error channel.
                try
                {
                    black = KvColorConversion(model->GetSrcType(), black);
                    KvSmartPtr<KvAutoSeparation> search(new KvAutoSeparation(), true);
                    search->SetTrafo(model.Get(), false, -100.0);
                    const double minimum = GetNumberOption("InkTotalMinimum", "300", true);
                    search->SetMinTAC(std::min(totalInk, minimum));
                    search->CalcBlackPointChecked(black, totalInk, mode,
                                                  GetNumberOption("AdjustInkTotal", "0", true),
                                                  nullptr);
                }
                catch (const KvError& error)
                {
                    KvError::TraceText(
                        KvString::printf("Black point search not run: %s", error.what()).c_str());
                }
            }
        }
        else
        {
            black = GetBlack(d, 0);
            totalInk = black.GetDim() > 0 ? black.Sum() : 0.0;
        }
    }
    else
    {
        // 4. Black point of the destination profile.
        if (black.GetDim() == dDim) black.SetType(d);
        totalInk = mode == kBlackPointAutoProfile ? GetNumberOption("InkTotal", "400", true) : 0.0;
        KvSmartPtr<KvAutoSeparation> search(new KvAutoSeparation(), true);
        KvSmartPtr<KvICCProfile> profile(GetOptionProfile("DstProfile"), true);
        if (!profile.IsNull())
        {
            if (order != nullptr)
            {
                KvICCProfile reordered(*profile);
                KvApplyChannelOrderToProfile(&reordered, order);
                search->ProfileToBlackPoint(reordered, black, totalInk, mode, 0.0);
            }
            else
                search->ProfileToBlackPoint(*profile, black, totalInk, mode, 0.0);
        }
        else
        {
            KvSmartPtr<KvTrafo> t(WrapInOrder(GetOptionProfileTrafo("DstProfile", 3, -3), order),
                                  true);
            if (!t.IsNull()) search->TrafoToBlackPoint(t.Get(), black, totalInk, mode, 0.0);
        }
    }

    // 5. The total ink limit of an ink device.
    double lastTAC = totalInk;
    if (KvColorType::IsInkSpace(d))
    {
        const KvString limitText = GetOption("InkTotal", "400", true);
        const double limit = limitText.atof();
        if (limitText.find("Lock", 0, false) >= 0)
            totalInk = limit;
        else if (totalInk <= 0.0)
            totalInk = std::max(200.0, limit);
        else if (limit > 0.0)
            totalInk = std::min(totalInk, limit);
        if (black.GetDim() > 0 && black.Sum() > totalInk)
            black = KvColorSeparationBase::AdjustTAC(black, totalInk);

        // Minimum output values take their share of the ink budget.
        if (KvColorType::IsInkSpace(deviceOut) &&
            (GetIntegerOption("ClipOutValuesMode", "0", false) & 0x10) == 0)
        {
            KvVector minimum;
            minimum.SetString(GetOption("ClipMinOutValues", "", false));
            if (minimum.GetDim() > 0 && minimum.Max() > 0.0)
            {
                double budget = totalInk;
                double m = 0.0;
                for (int i = 0; i < KvColorType::GetDim(deviceOut); ++i)
                {
                    if (i < minimum.GetDim()) m = minimum[i] * 100.0;
                    if (i < black.GetDim())
                    {
                        if (m > black[i]) budget -= m - black[i];
                    }
                    else
                        budget -= m;
                }
                if (black.GetDim() > 0 && black.Sum() > budget)
                    black = KvColorSeparationBase::AdjustTAC(black, budget);
            }
        }
        lastTAC = black.GetDim() > 0 ? black.Sum() : 0.0;
    }

    // 6. The black point's colour.
    KvVector lab(3, 'Lab ', 0.0, 0.0, 0.0);
    if (!model.IsNull())
    {
        KvVector device = black;
        device.SetDim(model->GetSrcDim());
        device.SetType(model->GetSrcType());
        lab = KvColorConversion('Lab ', model->Transform(device));
    }

    // 7. The results for later readers (never copied into the profile).
    SetOption(".LastBlackPoint", KvColor2KvString(black, "%.2f ", kKvColorTextTypeName));
    SetOption(".LastBlackPointLab", KvColor2KvString(lab, "%.1f ", kKvColorTextTypeName));
    SetOption(".LastBlackTAC", Format(lastTAC, "%.1f "));
    SetOption(".LastInkTotal", Format(totalInk, "%.1f "));
}

void QuillProfiler::CheckSeparationOptions()
{
    // Also reached from the separation handle of the C interface, without CalcProfile.
    for (const char* key : {"InkTotal", "InkMax", "BlackStart", "BlackWidth"})
    {
        KvString message;
        if (KvCheckOption(key, GetOption(key, "", false), &message, kOptAllProfiles) != 0)
            throw KvError(3, message.c_str(), kSource, __LINE__);
    }
    // An ICC file as black or multi-colour generation is one whose transform makes that
    // generation: any other (a display, grey or printer profile, a link to CMYK from four
    // inks) was passed over, and the separation fell on to a level or method of 0, the
    // strongest black or none.
    for (const char* key : {"BlackGeneration", "MultiColorGeneration"})
    {
        if (!NamesICCFile(GetOption(key, "", false))) continue;
        KvSmartPtr<KvTrafo> t;
        try
        {
            t.Set(GetOptionProfileTrafo(key, 0, -3), true);
        }
        catch (const KvError& e)
        {
            // A file that is not there is named with its option, as a profile option's is.
            if (e.GetErr() != 12) throw;
            throw KvError(
                12,
                KvString::printf("%s: \"%s\" cannot be read (%s)", key,
                                 KvEchoText(GetOption(key, "", false).c_str(), 200).c_str(),
                                 e.GetMessage() != nullptr ? e.GetMessage() : "not found")
                    .c_str(),
                kSource, __LINE__);
        }
        const bool black = std::strcmp(key, "BlackGeneration") == 0;
        const int in = t.IsNull() ? 0 : t->GetSrcDim();
        const unsigned long out = t.IsNull() ? 0 : t->GetDstType(t->GetSrcType());
        const bool fits = !t.IsNull() && (black ? in <= 3 && out == KvSig("CMYK")
                                                : in < t->GetDstDim(in) &&
                                                      KvColorType::IsMultiColorSpace(out));
        if (fits) continue;
        throw KvError(3,
                      KvString::printf(
                          "%s: \"%s\" is no %s: %s (%s)", key,
                          KvEchoText(GetOption(key, "", false).c_str(), 200).c_str(),
                          black ? "black generation" : "multi-colour generation",
                          t.IsNull()
                              ? KvString("its profile gives no transform").c_str()
                              : KvString::printf("its transform takes %d channels of "
                                                 "%s to %s",
                                                 in, KvColorType::GetName(t->GetSrcType()).c_str(),
                                                 KvColorType::GetName(out).c_str())
                                    .c_str(),
                          black ? "a black generation takes at most three channels to CMYK"
                                : "a multi-colour generation takes its channels to more "
                                  "channels of a multi-colour space")
                          .c_str(),
                      kSource, __LINE__);
    }
    // A profile option as black generation ("Profile" the destination profile) names a
    // printer of four or more inks, whose black generation is read from it: any other was
    // passed over, and the option's name read as a level of 0, the strongest black.
    const KvString bg = GetOption("BlackGeneration", "", false);
    if (!NamesICCFile(bg) && bg.find("Profile", 0, false) >= 0)
    {
        const KvString key = bg == "Profile" ? KvString("DstProfile") : bg;
        KvSmartPtr<KvICCProfile> profile(GetOptionProfile(key), true);
        if (!profile.IsNull() && (profile->GetDeviceClass() != KvSig("prtr") ||
                                  KvColorType::GetDim(profile->GetDCS()) < 4))
        {
            const unsigned long kind = profile->GetDeviceClass();
            const char sig[5] = {static_cast<char>((kind >> 24) & 0xFF),
                                 static_cast<char>((kind >> 16) & 0xFF),
                                 static_cast<char>((kind >> 8) & 0xFF),
                                 static_cast<char>(kind & 0xFF), 0};
            throw KvError(3,
                          KvString::printf("BlackGeneration: \"%s\" names the profile of %s, "
                                           "which holds no black generation (class '%s', %d "
                                           "channels of %s; one is read from a printer of four "
                                           "or more inks)",
                                           KvEchoText(bg.c_str(), 200).c_str(), key.c_str(), sig,
                                           KvColorType::GetDim(profile->GetDCS()),
                                           KvColorType::GetName(profile->GetDCS()).c_str())
                              .c_str(),
                          kSource, __LINE__);
        }
    }
}

KvColorSeparationBase* QuillProfiler::NewSeparation(KvVector& black, double& totalInk,
                                                    int defaultMode, KvChannelOrderTrafo* order)
{
    // 1.-3. A profile as black or multi-colour generation.
    KvString bg = GetOption("BlackGeneration", "GCR", true);
    const KvString mc = GetOption("MultiColorGeneration", "", false);
    if (NamesICCFile(mc))
    {
        KvSmartPtr<KvTrafo> t(GetOptionProfileTrafo("MultiColorGeneration", 0, -3), true);
        if (!t.IsNull() && t->GetSrcDim() <= 3 && t->GetSrcDim() < t->GetDstDim(t->GetSrcDim()) &&
            KvColorType::IsMultiColorSpace(t->GetDstType(t->GetSrcType())))
            return nullptr;
    }
    if (NamesICCFile(bg))
    {
        KvSmartPtr<KvTrafo> t(GetOptionProfileTrafo("BlackGeneration", 0, -3), true);
        if (!t.IsNull() && t->GetSrcDim() <= 3 && t->GetDstType(t->GetSrcType()) == 'CMYK')
            return new KvCustomSeparation(t.Get(), nullptr, false);
    }

    // 4. The black generation stored in a profile.
    ReadOptionData();
    if (bg.find("Profile", 0, false) >= 0)
    {
        KvSmartPtr<KvICCProfile> profile(
            GetOptionProfile(bg == "Profile" ? KvString("DstProfile") : bg), true);
        if (!profile.IsNull())
        {
            ImportProfileSeparation(*profile, 7);
            bg = GetOption("BlackGeneration", "GCR", true);
            // The profile's record is outside data: a black generation it holds that no
            // reader takes is refused, not read as a level of 0.
            KvString message;
            if (KvCheckOption(KvString("BlackGeneration"), bg, &message, kOptAllProfiles) != 0)
                throw KvError(3, message.c_str(), kSource, __LINE__);
        }
    }

    // 5. Start, width and the black point.
    CheckSeparationOptions();
    const double start = GetNumberOption("BlackStart", "0", false);
    const double width = GetNumberOption("BlackWidth", "100", false);
    GetBlackpoint(black, totalInk, defaultMode, order);

    // 6. "Auto" chooses between the smooth GCR and "MaxK" on the model.
    KvSmartPtr<KvTrafo> model;
    if (bg.cmpIgnoreCase("Auto") == 0)
    {
        model.Set(GetDCS2PCSSeparationTrafo(0x200, order, nullptr), true);
        if (!model.IsNull())
        {
            KvSmartPtr<KvAutoSeparation> chooser(new KvAutoSeparation(model.Get(), false, -100.0),
                                                 true);
            bg = chooser->OptimizeMethod(bg, black, start, width, totalInk);
        }
    }

    // 7. Kind and level.
    enum Kind
    {
        kGCR,
        kSmooth,
        kNamed
    } kind = kGCR;
    double level = 2.0;
    KvString name;
    static constexpr struct
    {
        const char* name;
        Kind kind;
        double level;
    } kMethods[] = {{"", kGCR, 2.0},
                    {"Auto", kSmooth, 2.0},
                    {"UCR", kGCR, 3.0},
                    {"GCR", kGCR, 2.0},
                    {"GCR2", kGCR, 1.5},
                    {"GCRMax", kGCR, 1.0},
                    {"UCRSmooth", kSmooth, 3},
                    {"GCRSmooth", kSmooth, 2.0},
                    {"GCR2Smooth", kSmooth, 1.5},
                    {"GCRMaxSmooth", kSmooth, 1.0},
                    {"MinK", kNamed, 0.0},
                    {"MaxK", kNamed, 0.0},
                    {"MuchK", kNamed, 0.0},
                    {"LinK", kNamed, 0.0}};
    bool known = false;
    for (const auto& m : kMethods)
        if (bg.cmpIgnoreCase(m.name) == 0)
        {
            kind = m.kind;
            level = m.level;
            name = m.name;
            known = true;
            break;
        }
    if (!known)
    {
        const double v = bg.atof();
        kind = v < 0.0 ? kSmooth : kGCR;
        level = v < 0.0 ? -v : v;
    }

    // 8. Devices of fewer than four channels: RGB only.
    if (black.GetDim() < 4)
    {
        if (black.GetType() == 'RGB ' && black.GetDim() > 0 && black.Min() > 0.0)
            return new KvRGBSeparation(black);
        return nullptr;
    }

    // 9. A black point without black needs a device whose black is the fourth channel.
    if (black[3] <= 0.0)
    {
        KvSmartPtr<KvTrafo> primaries = model;
        if (primaries.IsNull()) primaries.Set(GetDCS2PCSSeparationTrafo(1, order, nullptr), true);
        int c = -1, m = -1, y = -1, k = -1;
        GetTrafoToInks(primaries.Get(), c, m, y, k);
        if (k != 3) return nullptr;
    }
    black.SetDim(4);
    black.SetType('CMYK');
    ClipKvColor(black);
    switch (kind)
    {
    case kGCR:
        return new KvGCRSeparation(black, level, start, width, totalInk);
    case kSmooth:
        return new KvSmoothSeparation(black, level, start, width, totalInk);
    default:
        return KvColorSeparationBase::New(name, black, start, width, totalInk);
    }
}

KvMultiColorGeneration* QuillProfiler::NewMCSeparation(const KvString& defaultValue)
{
    const KvString v = GetOption("MultiColorGeneration", defaultValue, true);
    if (NamesICCFile(v))
    {
        KvSmartPtr<KvTrafo> t(GetOptionProfileTrafo("MultiColorGeneration", 0, -3), true);
        if (!t.IsNull() && t->GetSrcDim() < t->GetDstDim(t->GetSrcDim()) &&
            KvColorType::IsMultiColorSpace(t->GetDstType(t->GetSrcType())))
        {
            KvMultiColorGeneration* generation = new KvMultiColorGeneration(kMultiColorCustom);
            generation->SetCustomTrafo(t.Get(), false);
            return generation;
        }
    }
    const long n = v.atol();
    if (n < 1) return nullptr;
    const int mode =
        static_cast<int>(n) + (GetIntegerOption("MultiColorInkSplitting", "0", false) != 0
                                   ? KvMultiColorGeneration::kInkSplitting
                                   : 0);
    KvMultiColorGeneration* generation = new KvMultiColorGeneration(mode);
    generation->SetMCStart(GetNumberOption("MultiColorStart", "-1", false));
    generation->SetPreservePrimaries(GetNumberOption("PreservePrimaries", "-1", false));
    return generation;
}
