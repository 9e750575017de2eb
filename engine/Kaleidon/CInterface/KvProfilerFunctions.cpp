// Profiler handles of the C interface: data sets, options, calculation and saving.
#include <cstring>
#include <mutex>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvForkLocks.h"
#include "KvTools/KvProgress.h"

namespace
{

// The name of the error with which the last KvSaveProfile of the process failed (on
// any thread); empty before any. Written and read under its mutex.
char gLastErrorString[1024] = {};
std::mutex gLastErrorMutex;
const bool gLastErrorMutexKnown = (KvRegisterForkMutex(gLastErrorMutex, kKvForkRankCState), true);

QuillProfiler* Profiler(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kProfiler, who);
    return static_cast<QuillProfiler*>(handle);
}

// The profiler of a call that changes it (data, options, a transform, a calculation):
// claimed for the call.
QuillProfiler* ChangedProfiler(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kProfiler, who);
    KvChangeHandle(handle, KvHandleKind::kProfiler, who);
    return static_cast<QuillProfiler*>(handle);
}

void SetLastErrorString(const char* name)
{
    const KvForkLockGuard<std::mutex> guard(gLastErrorMutex);
    std::strncpy(gLastErrorString, name != nullptr ? name : "", sizeof(gLastErrorString) - 1);
    gLastErrorString[sizeof(gLastErrorString) - 1] = 0;
}

// Copies text into out, which holds KV_PROFILER_OPTION_BUFFER bytes: a text that does
// not fit is cut before the last whole UTF-8 character that fits, and answered with 6.
long CopyOption(const char* text, size_t length, char* out)
{
    constexpr size_t kRoom = KV_PROFILER_OPTION_BUFFER - 1;
    if (length <= kRoom)
    {
        std::memcpy(out, text, length);
        out[length] = 0;
        return 0;
    }
    size_t n = kRoom;
    // Never end inside a sequence: step back over continuation bytes (at most three,
    // the longest tail of a UTF-8 character).
    for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80;
         ++back)
        --n;
    std::memcpy(out, text, n);
    out[n] = 0;
    return 6;
}

} // namespace

extern "C" void* KvNewKvProfilerRef(void)
{
    return KvQuietFrame<void*>(nullptr,
                               []
                               {
                                   auto* p = new QuillProfiler();
                                   try
                                   {
                                       KvAddHandle(p, KvHandleKind::kProfiler,
                                                   sizeof(QuillProfiler));
                                   }
                                   catch (...)
                                   {
                                       delete p;
                                       throw;
                                   }
                                   return static_cast<void*>(p);
                               });
}

extern "C" void KvFreeKvProfilerRef(void* profiler)
{
    KvQuietFrame(0,
                 [&]
                 {
                     // A handle of another kind, one freed before or an address the
                     // interface never handed out is left alone.
                     KvReleaseHandle(profiler, KvHandleKind::kProfiler,
                                     [](void* h) { delete static_cast<QuillProfiler*>(h); });
                     return 0;
                 });
}

extern "C" long KvSetProfilerData(void* profiler, int count, KvVectorDataSet* dcs,
                                  KvVectorDataSet* pcs)
{
    if (profiler == nullptr) return KvArgError("KvSetProfilerData: no profiler");
    return KvCallFrame(
        [&]() -> long
        {
            QuillProfiler* p = ChangedProfiler(profiler, "KvSetProfilerData");
            // 0 patches empty the data; fewer are no count (a caller's overflow, say),
            // which would empty them just the same.
            if (count < 0)
                throw KvError(3,
                              KvString::printf("KvSetProfilerData: a patch count of %d is below 0",
                                               count)
                                  .c_str(),
                              "KvKaleidon", __LINE__);
            p->SetData(count, dcs, pcs);
            return 0;
        });
}

extern "C" long KvSetProfilerTrafo(void* profiler, void* trafo)
{
    if (profiler == nullptr) return KvArgError("KvSetProfilerTrafo: no profiler");
    return KvCallFrame(
        [&]() -> long
        {
            // A null handle clears the transform; a freed handle or one of another kind
            // is refused, not taken for a null one.
            QuillProfiler* p = ChangedProfiler(profiler, "KvSetProfilerTrafo");
            if (trafo != nullptr) KvKDNTrafo::HeldTrafo(trafo, "KvSetProfilerTrafo");
            p->SetDCS2PCSTrafo(KvKDNTrafo::GetTrafo(trafo, nullptr));
            // The profiler holds the transform itself: a call on the profiler uses the
            // transform's handle too, so nothing rebuilds it meanwhile.
            KvSetHeldHandles(profiler, KvHandleKind::kProfiler,
                             trafo != nullptr ? std::vector<const void*>{trafo}
                                              : std::vector<const void*>{});
            return 0;
        });
}

extern "C" long KvSaveProfile(void* profiler, KvFileSpec* file, KvProgressCallBack progress,
                              void* user)
{
    if (profiler == nullptr) return KvArgError("KvSaveProfile: no profiler");
    if (file == nullptr) return KvArgError("KvSaveProfile: no file");
    const long result = KvNamedCallFrame(
        "KvSaveProfile",
        [&]() -> long
        {
            KvCallBackProgress bridge(progress, user);
            KvFileSpec fileSpec = KvFileSpecRef2KvFileSpec(file, "KvSaveProfile");
            QuillProfiler* p = ChangedProfiler(profiler, "KvSaveProfile");
            p->CalcProfile(&bridge);
            p->SaveProfile(fileSpec);
            return 0;
        });
    if (result != 0) SetLastErrorString(KvGetErrName(static_cast<unsigned long>(result)));
    return result;
}

extern "C" long KvCalcProfile(void* profiler, void* iccProfile, KvProgressCallBack progress,
                              void* user)
{
    if (profiler == nullptr) return KvArgError("KvCalcProfile: no profiler");
    if (iccProfile == nullptr) return KvArgError("KvCalcProfile: no profile");
    return KvNamedCallFrame(
        "KvCalcProfile",
        [&]() -> long
        {
            KvCallBackProgress bridge(progress, user);
            QuillProfiler& p = *ChangedProfiler(profiler, "KvCalcProfile");
            KvCheckHandle(iccProfile, KvHandleKind::kProfile, "KvCalcProfile");
            KvChangeHandle(iccProfile, KvHandleKind::kProfile, "KvCalcProfile");
            p.CalcProfile(&bridge);
            KvICCProfile* target = static_cast<KvICCProfile*>(iccProfile);
            *target = *p.GetProfile();
            // Only what this caller set on the profiler may later install the profile
            // as a display's profile (KvWriteProfile).
            if (p.MntrIDSetByCaller())
                KvRecordCallerMntrID(target, p.GetOption("MntrID", "", false));
            else
                KvForgetCallerMntrID(target);
            return 0;
        });
}

extern "C" long KvSetProfilerOption(void* profiler, const char* key, const char* value)
{
    if (profiler == nullptr) return KvArgError("KvSetProfilerOption: no profiler handle");
    if (key == nullptr) return KvArgError("KvSetProfilerOption: no key");
    return KvCallFrame(
        [&]() -> long
        {
            return ChangedProfiler(profiler, "KvSetProfilerOption")
                ->SetOption(key, value != nullptr ? value : "", true);
        });
}

extern "C" long KvGetProfilerOption(void* profiler, const char* key, char* out)
{
    if (key == nullptr) return KvArgError("KvGetProfilerOption: no key");
    return KvCallFrame(
        [&]() -> long
        {
            // These two keys need no profiler, but a handle given is checked all the same.
            if (profiler != nullptr) Profiler(profiler, "KvGetProfilerOption");
            if (const long r = KvRefuseHandleOutput(out, "KvGetProfilerOption", "out",
                                                    KV_PROFILER_OPTION_BUFFER))
                return r;
            if (std::strcmp(key, "Version") == 0 || std::strcmp(key, "LastErrorString") == 0)
            {
                const bool version = key[0] == 'V';
                char text[1000];
                long r = KvKaleidonGetInfo(version ? "Version" : "Error", text, sizeof(text));
                // The error text fetched here is not what is answered: an engine error
                // of 1000 bytes or more (a long path in a message) must not hide the
                // name of the failed save, which callers read right after it.
                if (!version && r == 6) r = 0;
                if (r != 0 || out == nullptr) return r;
                if (version) return CopyOption(text, strnlen(text, KV_PROFILER_OPTION_BUFFER - 1), out);
                const KvForkLockGuard<std::mutex> guard(gLastErrorMutex);
                return CopyOption(gLastErrorString,
                                  strnlen(gLastErrorString, KV_PROFILER_OPTION_BUFFER - 1), out);
            }
            if (profiler == nullptr) return KvArgError("KvGetProfilerOption: no profiler handle");
            const KvString value =
                Profiler(profiler, "KvGetProfilerOption")->GetOption(key, "", false);
            if (out == nullptr) return 0;
            return CopyOption(value.c_str(), static_cast<size_t>(value.length()), out);
        });
}

extern "C" long KvImportProfilerOptions(void* profiler, KvFileSpec* file)
{
    if (profiler == nullptr) return KvArgError("KvImportProfilerOptions: no profiler");
    return KvCallFrame(
        [&]() -> long
        {
            QuillProfiler* p = ChangedProfiler(profiler, "KvImportProfilerOptions");
            KvFileSpec fileSpec = KvFileSpecRef2KvFileSpec(file, "KvImportProfilerOptions");
            p->ImportOptions(fileSpec);
            return 0;
        });
}

extern "C" long KvExportProfilerOptions(void* profiler, KvFileSpec* file)
{
    if (profiler == nullptr) return KvArgError("KvExportProfilerOptions: no profiler");
    if (file == nullptr) return KvArgError("KvExportProfilerOptions: no file");
    return KvCallFrame(
        [&]() -> long
        {
            const KvFileSpec fileSpec = KvFileSpecRef2KvFileSpec(file, "KvExportProfilerOptions");
            Profiler(profiler, "KvExportProfilerOptions")->GetOptions()->WriteToFile(fileSpec);
            return 0;
        });
}

// The black generation the profiler's options ask for, as a transform from CMY to the
// device colour for a preview; null when the options ask for none.
extern "C" void* KvGetProfilerSeparation(void* profiler)
{
    // A null profiler too gives null with its message.
    return KvQuietFrame<void*>(nullptr,
                               [&]() -> void*
                               {
                                   QuillProfiler* p = Profiler(profiler, "KvGetProfilerSeparation");
                                   p->CheckOptions();
                                   KvSmartPtr<KvChannelOrderTrafo> order(
                                       p->NewChannelOrderTrafo(), true);
                                   KvVector black;
                                   double totalInk = 0.0;
                                   KvSmartPtr<KvColorSeparationBase> separation(
                                       p->NewSeparation(black, totalInk, 0, order.Get()), true);
                                   // No black generation to preview: null, and the
                                   // last error says why (not another call's text).
                                   if (separation.IsNull())
                                       throw KvError(
                                           9,
                                           "KvGetProfilerSeparation: the options give no "
                                           "black generation (a black point without black "
                                           "ink on a device whose black channel is not known, "
                                           "or a multi-colour profile in its place)",
                                           "KvProfilerFunctions", __LINE__);
                                   separation->SetSrcType('CMY ');
                                   return KvKDNTrafo::NewTrafoRef(separation.Get(), false);
                               });
}
