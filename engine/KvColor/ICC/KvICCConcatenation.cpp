#include "KvColor/ICC/KvICCConcatenation.h"

#include <vector>

#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvTrafoList.h"

namespace
{
// The rendering code that stands for the profile's own header intent.
constexpr icRenderingIntent kHeaderIntent = 20;

icRenderingIntent Resolve(icRenderingIntent intent, const KvICCProfile& profile)
{
    return intent == kHeaderIntent
               ? static_cast<icRenderingIntent>(profile.Header().renderingIntent)
               : intent;
}

bool Compatible(unsigned long a, unsigned long b)
{
    return KvColorType::CompatibleColorSpace(a, b);
}

unsigned long EndType(const KvTrafoList& list)
{
    return list.GetDstType(0);
}

// The class of a profile that continues from device values: printers, displays and
// scanners, which a chain may pass twice.
bool IsDeviceClass(unsigned long cls)
{
    return cls == 'mntr' || cls == 'scnr' || cls == 'prtr';
}
} // namespace

bool KvICCConcatenation::CatProfile(KvTrafoList* list, KvICCProfile* profile,
                                    icRenderingIntent intent, bool forward)
{
    if (list == nullptr && profile == nullptr) return forward;
    if (list == nullptr || profile == nullptr)
        throw KvError(3, "profile concatenation: no list or no profile", __FILE__, __LINE__);

    const unsigned long dcs = profile->GetDCS();
    const unsigned long pcs = profile->GetPCS();
    const unsigned long cur = EndType(*list);
    const unsigned long cls = profile->GetDeviceClass();

    KvSmartPtr<KvTrafo> t;
    bool result = false;
    // The PCS field of a device link holds its output device space.
    const bool pcsIsDevice = KvColorType::IsDeviceSpace(pcs);
    if (forward || cls == 'link' || cls == 'abst')
    {
        if (cur != 0 && !Compatible(cur, dcs))
        {
            if (!Compatible(cur, pcs))
                throw KvError(10, "profile concatenation: the profile does not fit the chain",
                              __FILE__, __LINE__);
            t.Set(profile->NewPCS2DCSTrafo(intent, -3, nullptr), true);
            result = true;
        }
        else
        {
            t.Set(profile->NewDCS2PCSTrafo(intent, -3, nullptr), true);
            result = pcsIsDevice;
        }
    }
    else if (cur == 0 || Compatible(cur, pcs))
    {
        t.Set(profile->NewPCS2DCSTrafo(intent, -3, nullptr), true);
        result = true;
    }
    else if (Compatible(cur, dcs))
    {
        t.Set(profile->NewDCS2PCSTrafo(intent, -3, nullptr), true);
        result = pcsIsDevice;
    }
    else
    {
        throw KvError(10, "profile concatenation: the profile does not fit the chain", __FILE__,
                      __LINE__);
    }
    if (t.Get() == nullptr)
        throw KvError(35, "profile concatenation: no transform for the intent", __FILE__, __LINE__);

    const unsigned long src = t->GetSrcType();
    if (cur != 0 && cur != src) list->AddBack(new KvDefaultColorTrafo(cur, src), true);
    list->AddBack(t.Get(), false);
    return result;
}

void KvICCConcatenation::CatProfileList(KvTrafoList* list, int count, KvICCProfile** profiles,
                                        icRenderingIntent* intents, int endInPCS)
{
    if (list == nullptr && count <= 0) return;
    if (list == nullptr) throw KvError(3, "profile concatenation: no list", __FILE__, __LINE__);
    if (profiles == nullptr)
        throw KvError(3, "profile concatenation: no profiles", __FILE__, __LINE__);
    if (count <= 0) return;
    icRenderingIntent intent = intents != nullptr ? intents[0] : 0;
    bool forward = true;

    for (int j = 0; j < count; ++j)
    {
        KvICCProfile* profile = profiles[j];
        if (profile == nullptr) continue;
        const unsigned long cls = profile->GetDeviceClass();
        if (intents != nullptr && KvColorType::IsDeviceSpace(EndType(*list)))
            intent = Resolve(intents[j], *profile);
        // The first profile's intent may still be the header code.
        intent = Resolve(intent, *profile);

        // The media white between two profiles joined absolutely. It follows every
        // profile that has a successor, the first one included: a chain of two
        // profiles at code 19 needs it as much as a longer one.
        int p = j - 1;
        while (p >= 0 && profiles[p] == nullptr)
            --p;
        if (p >= 0 && KvColorType::IsCIESpace(EndType(*list)))
            list->AddBack(CalcSrcToDstPCS(*profiles[p], *profile, intent), true);

        forward = CatProfile(list, profile, intent, forward);
        if (intents != nullptr) intent = Resolve(intents[j], *profile);

        if (count < 2 || !IsDeviceClass(cls)) continue;
        const bool inPCS = KvColorType::IsCIESpace(EndType(*list));
        int next = j + 1;
        while (next < count && profiles[next] == nullptr)
            ++next;
        if (next < count)
        {
            const KvICCProfile& n = *profiles[next];
            const unsigned long nextClass = n.GetDeviceClass();
            if ((nextClass == 'link' || nextClass == 'abst') &&
                KvColorType::IsDeviceSpace(n.GetDCS()))
            {
                // On from the PCS to this device's values, which the link then takes.
                if (inPCS) forward = CatProfile(list, profile, intent, forward);
            }
            else if (!inPCS)
            {
                // The device values go back to the PCS for the next profile.
                forward = CatProfile(list, profile, intent, forward);
            }
        }
        else if (endInPCS == 1 && !inPCS)
        {
            forward = CatProfile(list, profile, intent, forward);
        }
    }
}

void KvICCConcatenation::CatICCFileList(KvTrafoList* list, int count, KvFileSpec** fileSpecs,
                                        icRenderingIntent* intents, int endInPCS)
{
    if (fileSpecs == nullptr)
        throw KvError(3, "profile concatenation: no files", __FILE__, __LINE__);
    if (count > kMaxFiles)
        throw KvError(6, "profile concatenation: more than 10 profiles", __FILE__, __LINE__);

    // The smart pointers release the profiles read, also when a later step fails.
    std::vector<KvSmartPtr<KvICCProfile>> held;
    std::vector<KvICCProfile*> profiles;
    held.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i)
    {
        KvICCProfile* profile = nullptr;
        if (fileSpecs[i] != nullptr)
        {
            held.emplace_back(new KvICCProfile(), true);
            profile = held.back().Get();
            profile->ReadFile(*fileSpecs[i], KvICCProfileBasic::kReadAll);
        }
        profiles.push_back(profile);
    }
    KvICCProfile* none = nullptr;
    CatProfileList(list, count, profiles.empty() ? &none : profiles.data(), intents, endInPCS);
}
