// The profiles and charts the calculator's options name: handles given directly,
// profile files, the display's system profile and chart data fitted to a device model.
#include <sys/stat.h>

#include <cstring>
#include <exception>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvMatrix.h"
#include "KvSystem/KvMonitorMgr.h"
#include "KvSystem/KvSystem.h"
#include "Platform/KvPlatform.h"

namespace
{
const char* const kHandleMarker = "KvICCProfileRef";
const char* const kMonitorMarker = "MonitorProfile";
const char* const kDataMarker = "ProfileData";

// The option text as UTF-8: a text that is not valid UTF-8 was written in Mac Roman.
KvString OptionText(const KvString& value)
{
    return value.CheckUTF8() > 0 ? value.MacRomanToUTF8() : value;
}

// Whether the file a fileSpec names exists. What exists but is no plain file (a folder,
// device, pipe or socket) is refused before anything opens it, and so is a file too
// large to be a profile or chart: reading either could block or claim all memory.
bool OptionFileExists(const KvFileSpec& fileSpec)
{
    if (!fileSpec.IsFile()) return false;
    struct stat st;
    if (stat(fileSpec.GetFullName().c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode))
        throw KvError(
            12, (fileSpec.GetFullName() + ": not a file (a folder, device, pipe or socket)").c_str(),
            kSource, __LINE__);
    if (st.st_size > QuillProfiler::kMaxOptionProfileBytes)
        throw KvError(19, (fileSpec.GetFullName() + ": too large for a profile").c_str(), kSource,
                      __LINE__);
    return KvSystem::FileExists(fileSpec);
}

// A new profile read from a file that passed OptionFileExists.
KvICCProfile* ReadProfile(const KvFileSpec& fileSpec)
{
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->ReadFile(fileSpec, KvICCProfile::kReadAll);
    profile->NewRef();
    return profile.Get();
}

// Where a profile option's file lies: as named, else its name in the computer's and
// then the user's profile folder. False when found nowhere.
bool LocateProfileFile(KvFileSpec& fileSpec)
{
    if (OptionFileExists(fileSpec)) return true;
    fileSpec.SetPath(kFolderLocalProfiles);
    if (OptionFileExists(fileSpec)) return true;
    fileSpec.SetPath(kFolderUserProfiles);
    return OptionFileExists(fileSpec);
}

// What identifies a profile across handles and files.
struct ProfileIdentity
{
    const KvICCProfile* handle = nullptr;
    KvString path;             // resolved path of a file, empty for a handle
    unsigned char id[16] = {}; // the header's profile ID
    bool HasID() const
    {
        static const unsigned char zero[16] = {};
        return std::memcmp(id, zero, 16) != 0;
    }
};

} // namespace

KvICCProfile** QuillProfiler::ProfileField(const KvString& key)
{
    if (key == "SrcProfile") return &mSrcProfile;
    if (key == "DstProfile") return &mDstProfile;
    if (key == "RefProfile") return &mRefProfile;
    if (key == "AbstProfile") return &mAbstProfile;
    if (key == "Src2DstProfile") return &mSrc2DstProfile;
    if (key == "Dst2DstProfile") return &mDst2DstProfile;
    if (key == "DLMergeProfile") return &mDLMergeProfile;
    if (key == "RefGamutProfile") return &mRefGamutProfile;
    return nullptr;
}

long QuillProfiler::SetOptionProfile(const KvString& key, KvICCProfile* profile)
{
    KvICCProfile** field = ProfileField(key);
    if (field == nullptr)
    {
        // Reported through the result only; the error is made so that it is traced and
        // recorded as the last error.
        // Reached from KvSetOptionProfile alone, which it names.
        static_cast<void>(KvError(
            3,
            KvString::printf("KvSetOptionProfile: \"%s\" is no profile option (the options "
                             "are SrcProfile, DstProfile, RefProfile, AbstProfile, "
                             "Src2DstProfile, Dst2DstProfile, DLMergeProfile and RefGamutProfile)",
                             KvEchoText(key.c_str(), 200).c_str())
                .c_str(),
            kSource, 536));
        return 3;
    }
    // The new reference first: the same handle set twice keeps exactly one.
    if (profile != nullptr) profile->NewRef();
    if (*field != nullptr) (*field)->Delete();
    *field = profile;
    mOptions.SetString(key, kHandleMarker);
    // A handle given is a row the caller asks for, as a path is (the kinds that never
    // read the row refuse it); taking it back leaves none.
    if (profile != nullptr)
        mCallerKeys.insert(key.c_str());
    else
        mCallerKeys.erase(key.c_str());
    return 0;
}

// Whether the profile of an option stands for the colours of a device in the kind being
// calculated. A link is meant where a link is linked in ("Src2DstProfile",
// "Dst2DstProfile", "DLMergeProfile") and as the source a preview shows or an edit
// changes; every other role reads the profile's output as the connection space. The
// reference gamut names its own refusals (CheckOptions).
bool QuillProfiler::OptionProfileIsColours(const KvString& key)
{
    if (!(key == "SrcProfile" || key == "DstProfile" || key == "RefProfile" ||
          key == "AbstProfile"))
        return false;
    if (key == "SrcProfile")
    {
        const KvString type = GetOption("ProfileType", "Printer", false);
        if (type.cmpIgnoreCase("PreviewProfile") == 0 || type.cmpIgnoreCase("EditProfile") == 0)
            return false;
    }
    return true;
}

KvICCProfile* QuillProfiler::GetOptionProfile(const KvString& key)
{
    KvSmartPtr<KvICCProfile> profile(ReadOptionProfile(key), true);
    // The abstract profile's own role takes abstract profiles; the source of optimised
    // named colours takes a named-colour profile's list.
    if (!profile.IsNull() && OptionProfileIsColours(key))
    {
        if (key == "AbstProfile")
            KvRefuseDeviceLinkForColours(*profile, key.c_str());
        else
            KvRefuseNoDeviceColours(
                *profile, key.c_str(),
                key == "SrcProfile" &&
                    GetOption("ProfileType", "Printer", false).cmpIgnoreCase("OptimizeColors") ==
                        0);
    }
    if (!profile.IsNull()) profile->NewRef();
    return profile.Get();
}

KvICCProfile* QuillProfiler::ReadOptionProfile(const KvString& key)
{
    const KvString value = GetOption(key, "", false);
    if (value == kHandleMarker)
    {
        KvICCProfile** field = ProfileField(key);
        if (field == nullptr || *field == nullptr) return nullptr;
        // A handle that holds no profile (never read, or its read failed) would be read as
        // a default header: a display profile without curves.
        if ((*field)->GetTagCount() <= 0)
            throw KvError(3,
                          (key + ": the profile handle given holds no profile (read or calculate "
                                 "one first)")
                              .c_str(),
                          kSource, __LINE__);
        KvRefuseUnusableTags(**field, ("\"" + key + "\": the profile handle given").c_str());
        (*field)->NewRef();
        return *field;
    }
    if (value == kMonitorMarker)
    {
        const long index = GetIntegerOption("MntrID", "", false);
        const KvFileSpec fileSpec = KvMonitorMgr::GetIndexedMonitorProfile(index, true);
        if (!OptionFileExists(fileSpec))
            throw KvError(12, (fileSpec.GetFullName() + ": display profile not found").c_str(), kSource,
                          __LINE__);
        return ReadProfile(fileSpec);
    }
    if (value.isEmpty()) return nullptr;

    const KvString path = OptionText(value);
    KvFileSpec fileSpec;
    fileSpec.SetFullName(path);
    // Checked before the kind is asked for: finding the kind of a name without a
    // known extension reads the file's first bytes.
    OptionFileExists(fileSpec);
    if (KvFileSpecToFileType(fileSpec) != kFileTypeICC) return nullptr;
    if (!LocateProfileFile(fileSpec))
        throw KvError(12, (path + ": profile not found").c_str(), kSource, 2737);
    KvSmartPtr<KvICCProfile> profile(ReadProfile(fileSpec), true);
    // A table, curve or colorant set that gives no transform is refused when the option
    // is read, before any work, naming the option, the file and the tag.
    KvRefuseUnusableTags(*profile, ("\"" + key + "\": " + fileSpec.GetFullName()).c_str());
    profile->NewRef();
    return profile.Get();
}

bool QuillProfiler::OptionProfileIsHandle(const KvString& key)
{
    return GetOption(key, "", false) == kHandleMarker;
}

unsigned long QuillProfiler::OptionProfileDeviceSpace(const KvString& key)
{
    try
    {
        const KvString value = GetOption(key, "", false);
        if (value == kHandleMarker)
        {
            KvICCProfile** field = ProfileField(key);
            return field != nullptr && *field != nullptr && (*field)->GetTagCount() > 0
                       ? (*field)->GetDCS()
                       : 0;
        }
        if (value.isEmpty() || value == kMonitorMarker) return 0;
        // Chart data stand for the device they were printed on: its space is that of
        // their device values (a chart has no header to read it from alone).
        const auto chartSpace = [](const KvColorChart& chart) -> unsigned long
        {
            const KvMatrix dcs = chart.GetMatrix('DCS ');
            return dcs.Width() > 0 && KvColorType::IsDeviceSpace(dcs.GetType()) ? dcs.GetType() : 0;
        };
        if (value == kDataMarker)
        {
            KvColorChart chart;
            chart.ReadFromString(GetOption(key + "Data", "", false), 0);
            return chartSpace(chart);
        }
        KvFileSpec fileSpec;
        fileSpec.SetFullName(OptionText(value));
        const bool exists = OptionFileExists(fileSpec);
        if (KvFileSpecToFileType(fileSpec) != kFileTypeICC)
        {
            if (!exists) return 0;
            KvColorChart chart;
            chart.ReadFromFile(fileSpec);
            return chartSpace(chart);
        }
        if (!LocateProfileFile(fileSpec)) return 0;
        KvICCProfile header;
        header.ReadFile(fileSpec, KvICCProfile::kReadHeader);
        return header.GetDCS();
    }
    catch (const KvError&)
    {
        return 0;
    }
}

KvTrafo* QuillProfiler::GetOptionProfileTrafo(const KvString& key, int intent, int grid)
{
    const KvString value = OptionText(GetOption(key, "", false));
    const KvFileSpec fileSpec(value, kFolderNone);
    if (!fileSpec.IsFile()) return nullptr;

    const bool isData = value == kDataMarker;
    if (!isData) OptionFileExists(fileSpec);
    if (value == kHandleMarker || value == kMonitorMarker ||
        (!isData && KvFileSpecToFileType(fileSpec) == kFileTypeICC))
    {
        KvSmartPtr<KvICCProfile> profile(GetOptionProfile(key), true);
        if (profile.Get() == nullptr) return nullptr;
        return profile->NewDCS2PCSTrafo(intent, grid, nullptr);
    }

    // Chart data: a device model is fitted to them.
    KvColorChart chart;
    if (isData)
        chart.ReadFromString(GetOption(key + "Data", "", false), 0);
    else
    {
        if (!OptionFileExists(fileSpec))
            throw KvError(12, (value + ": chart file not found").c_str(), kSource, __LINE__);
        chart.ReadFromFile(fileSpec);
    }
    const KvMatrix dcs = chart.GetMatrix('DCS ');
    KvMatrix pcs = chart.GetMatrix('CIE ');
    if (dcs.Width() == 0 || pcs.Width() != dcs.Width() ||
        !KvColorType::IsDeviceSpace(dcs.GetType()))
        throw KvError(19,
                      (key + ": the chart holds no device values with their measurements").c_str(),
                      kSource, __LINE__);
    // The chart stands for a device as a profile would: it passes the checks a chart given
    // for a link's source or destination passes, before the model is fitted to it.
    KvCheckChartCharacterisesDevice(
        dcs, pcs,
        (key + (isData ? ": chart data (" + key + "Data)" : ": chart " + fileSpec.GetName()))
            .c_str());

    // The measurements rendered by the intent: black and white of the data onto zero and
    // D50 (the absolute intent leaves them as measured).
    KvSmartPtr<KvXYZTrafoBase> rendering(KvXYZTrafoBase::New(intent, 1), true);
    KvVector black, white;
    GetBlackWhite(dcs, pcs, black, white);
    rendering->Init(black, white, ZeroXYZ(), D50XYZ());
    pcs = rendering->TransformMatrix(pcs, nullptr);
    pcs = KvColorConversionMatrix('Lab ', pcs);

    KvSmartPtr<KvTrafo> model(NewColorInterpolationTrafo(dcs, pcs, 0, 0, nullptr), true);
    if (grid == -3)
    {
        model->NewRef();
        return model.Get();
    }
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    link->Build(model.Get(), grid, 0, nullptr);
    link->NewRef();
    return link.Get();
}

bool QuillProfiler::SameProfile(const KvString& key1, const KvString& key2)
{
    const KvString a = GetOption(key1, "", false);
    const KvString b = GetOption(key2, "", false);
    if (a == b && a != kHandleMarker)
    {
        // Two sets of chart data are the same only with the same text.
        if (a == kDataMarker)
            return GetOption(key1 + "Data", "", false) == GetOption(key2 + "Data", "", false);
        return true;
    }
    if (a.isEmpty() || b.isEmpty()) return false;
    if (a == kMonitorMarker || b == kMonitorMarker || a == kDataMarker || b == kDataMarker)
        return false;
    if (a == kHandleMarker && b == kHandleMarker && !(key1 == "SrcProfile" && key2 == "DstProfile"))
        return false;

    // Each side's handle, or its file's resolved path, and the profile ID.
    const auto identify = [this](const KvString& key, const KvString& value, ProfileIdentity& out)
    {
        try
        {
            if (value == kHandleMarker)
            {
                KvICCProfile** field = ProfileField(key);
                out.handle = field != nullptr ? *field : nullptr;
                if (out.handle != nullptr) std::memcpy(out.id, out.handle->Header().profileID, 16);
                return out.handle != nullptr;
            }
            KvFileSpec fileSpec;
            fileSpec.SetFullName(OptionText(value));
            if (KvFileSpecToFileType(fileSpec) != kFileTypeICC || !LocateProfileFile(fileSpec))
                return false;
            out.path = KvMacResolveFullName(fileSpec.GetFullName());
            KvICCProfile header;
            header.ReadFile(fileSpec, KvICCProfile::kReadHeader);
            std::memcpy(out.id, header.Header().profileID, 16);
            return true;
        }
        catch (const KvError&)
        {
        }
        catch (const std::exception&)
        {
        }
        return !out.path.isEmpty();
    };

    ProfileIdentity first, second;
    const bool known1 = identify(key1, a, first);
    const bool known2 = identify(key2, b, second);
    if (a == kHandleMarker && b == kHandleMarker && first.handle == second.handle) return true;
    if (!known1 || !known2) return false;
    if (!first.path.isEmpty() && first.path == second.path) return true;
    return first.HasID() && second.HasID() && std::memcmp(first.id, second.id, 16) == 0;
}
