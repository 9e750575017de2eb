// Profile linking in the C interface: option profiles of a profiler, the base profile of
// the mix profiler, device links
// between two device profiles (as a transform handle or written as a device-link
// profile), and device links fitted to measured prints.
#include <cmath>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvDataSets.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/CInterface/KvLinkFunctions.h"
#include "Kaleidon/KvICCDeviceProfileLink.h"
#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillMixProfiler.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Gamut/KvDeviceLinkTools.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvTools/KvProgress.h"

namespace
{
// The most table nodes a link is built with: 129 points on three channels (as a printer
// profile's tables are held), so that no grid runs beyond the time and memory a user
// waits for.
constexpr double kMaxLinkGridNodes = 129.0 * 129.0 * 129.0;

// The copyright of the device links written here.
const char kLinkCopyright[] = "Device link made by the Orvik colour engine";
// The predefined chart whose device values re-model a link from CMYK.
constexpr int kRemodelChart = 16;
// Curve entries of the written link's LUT.
constexpr int kLinkCurveEntries = 256;

// 0 for a grid size a LUT tag can hold (2..255 points) or a grid type of a new table (0
// to -6 but -3, which keeps the grid of an existing table and gives a new link none),
// else KvArgError naming who and the grid.
long RefuseLinkGrid(int grid, const char* who)
{
    const bool type = grid >= kGridMediumLarge && grid <= 0 && grid != kGridKeep;
    if (type || (grid >= 2 && grid <= 255)) return 0;
    return KvArgError(KvString::printf("%s: grid %d is neither 2 to 255 points nor a grid "
                                       "type (0 to %d, but %d)",
                                       who, grid, static_cast<int>(kGridMediumLarge),
                                       static_cast<int>(kGridKeep))
                          .c_str());
}

// Description, copyright, sequence and header intent of a device link written to
// file, then its table from link, then the file. A grid of 0 or below is a grid type:
// its size for the link's source channels (an unknown type is error 3).
void WriteLink(KvICCDeviceProfileLink& profile, KvTrafo* link, const KvFileSpec& file, int intent,
               int grid, KvProgress* progress)
{
    if (grid <= 0) grid = KvLink::GetGridSize(link->GetSrcDim(), grid);
    profile.AddDescriptionTag(file.GetName(), 0);
    profile.AddCopyrightTag(KvString(kLinkCopyright), 0);
    profile.AddSequenceDescTag();
    profile.SetRendering(intent);
    profile.Fill(link, kLinkCurveEntries, kLinkCurveEntries, grid, false, progress);
    profile.WriteFile(file, 0, true, true);
}

// A link from CMYK replaced by a device model fitted to the link's answers on the
// re-modelling chart; the first half of sub covers it.
void RemodelLink(KvSmartPtr<KvTrafo>& link, KvSubProgress& sub)
{
    sub.SetNextMax(0.5);
    const KvMatrix device = KvGetReference(kRemodelChart, nullptr);
    const KvMatrix converted = link->TransformMatrix(device, &sub);
    KvTrafo* model = NewColorInterpolationTrafo(device, converted, 0, 0, nullptr);
    link.Set(model, true);
    sub.SetNextMax(1.0);
}

} // namespace

// A grid size that fits the link's input channels, refused with 3 before any table work.
void KvCheckLinkGrid(int grid, int channels, const char* who)
{
    if (grid <= 0) return;
    const double nodes = std::pow(static_cast<double>(grid), channels);
    if (nodes > kMaxLinkGridNodes)
        throw KvError(3,
                      KvString::printf("%s: %d points on %d channels are %.0f table nodes, more "
                                       "than %.0f",
                                       who, grid, channels, nodes, kMaxLinkGridNodes)
                          .c_str(),
                      "KvLinks", __LINE__);
}

void KvCheckGridOrder(int order, const char* who, const char* argument)
{
    // -3 is the engine's "keep the grid of an existing table", no grid for a new link.
    const bool policy =
        order == 0 || order == -1 || order == -2 || order == -4 || order == -5 || order == -6;
    if (policy || (order >= 1 && order <= 6)) return;
    throw KvError(3,
                  KvString::printf("%s: %s %d is no grid order (1 to 6 for 2^n + 1 grid points, "
                                   "or 0, -1, -2, -4, -5, -6 for a grid policy)",
                                   who, argument, order)
                      .c_str(),
                  "KvLinks", __LINE__);
}

extern "C" void* KvNewMixProfilerRef(void)
{
    return KvQuietFrame<void*>(nullptr,
                               []
                               {
                                   auto* p = new QuillMixProfiler();
                                   try
                                   {
                                       // The object's bytes from the base the handle is.
                                       const auto* base = static_cast<QuillProfiler*>(p);
                                       KvAddHandle(base, KvHandleKind::kProfiler,
                                                   static_cast<size_t>(
                                                       reinterpret_cast<const char*>(p + 1) -
                                                       reinterpret_cast<const char*>(base)));
                                   }
                                   catch (...)
                                   {
                                       delete p;
                                       throw;
                                   }
                                   return static_cast<void*>(static_cast<QuillProfiler*>(p));
                               });
}

extern "C" long KvSetMixProfilerProfile(void* mixProfiler, KvFileSpec* profile)
{
    if (mixProfiler == nullptr) return KvArgError("KvSetMixProfilerProfile: no mix profiler");
    if (profile == nullptr) return KvArgError("KvSetMixProfilerProfile: no profile");
    return KvCallFrame(
        [&]() -> long
        {
            // Every profiler handle holds a QuillProfiler; only a mix profiler has a base.
            KvCheckHandle(mixProfiler, KvHandleKind::kProfiler, "KvSetMixProfilerProfile");
            auto* mix = dynamic_cast<QuillMixProfiler*>(static_cast<QuillProfiler*>(mixProfiler));
            if (mix == nullptr) return KvArgError("KvSetMixProfilerProfile: not a mix profiler");
            KvChangeHandle(mixProfiler, KvHandleKind::kProfiler, "KvSetMixProfilerProfile");
            KvFileSpec file = KvFileSpecRef2KvFileSpec(profile, "KvSetMixProfilerProfile");
            mix->SetBaseProfile(file);
            return 0;
        });
}

extern "C" long KvSetOptionProfile(void* profiler, const char* key, void* iccProfile)
{
    if (profiler == nullptr) return KvArgError("KvSetOptionProfile: no profiler handle");
    if (key == nullptr) return KvArgError("KvSetOptionProfile: no key");
    return KvCallFrame(
        [&]() -> long
        {
            KvCheckHandle(profiler, KvHandleKind::kProfiler, "KvSetOptionProfile: the profiler");
            // A null profile clears the option; anything else must be a live profile handle
            // (the profiler keeps it for the option).
            if (iccProfile != nullptr)
                KvCheckHandle(iccProfile, KvHandleKind::kProfile,
                              "KvSetOptionProfile: the profile");
            KvChangeHandle(profiler, KvHandleKind::kProfiler, "KvSetOptionProfile");
            return static_cast<QuillProfiler*>(profiler)->SetOptionProfile(
                key, static_cast<KvICCProfile*>(iccProfile));
        });
}

long KvLinkProfilesToTrafoHandle(void** out, KvFileSpec* src, KvFileSpec* dst, int intent, int type)
{
    if (out != nullptr) *out = nullptr;
    if (src == nullptr) return KvArgError("KvLinkProfiles2Trafo: no source profile");
    if (dst == nullptr) return KvArgError("KvLinkProfiles2Trafo: no destination profile");
    if (out == nullptr) return KvArgError("KvLinkProfiles2Trafo: no result");
    if (const long r = KvRefuseRenderingCode(intent, "KvLinkProfiles2Trafo", "intent")) return r;
    if (const long r = KvRefuseLinkMode(type, "KvLinkProfiles2Trafo", "type")) return r;
    return KvCallFrame(
        [&]() -> long
        {
            KvTrafo* link = LinkDeviceProfiles(KvFileSpecRef2KvFileSpec(src, "KvLinkProfiles2Trafo"),
                                               KvFileSpecRef2KvFileSpec(dst, "KvLinkProfiles2Trafo"),
                                               intent, type);
            *out = KvKDNTrafo::NewTrafoRef(link, true);
            return 0;
        });
}

long KvLinkProfiles2Trafo(void** out, KvFileSpec* src, KvFileSpec* dst, int intent, int type)
{
    return KvLinkProfilesToTrafoHandle(out, src, dst, intent, type);
}

extern "C" long KvLinkProfiles(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int grid,
                               int intent, int type, KvProgressCallBack progress, void* user)
{
    if (src == nullptr) return KvArgError("KvLinkProfiles: no source profile");
    if (dst == nullptr) return KvArgError("KvLinkProfiles: no destination profile");
    if (out == nullptr) return KvArgError("KvLinkProfiles: no output file");
    if (const long r = RefuseLinkGrid(grid, "KvLinkProfiles")) return r;
    if (const long r = KvRefuseRenderingCode(intent, "KvLinkProfiles", "intent")) return r;
    if (const long r = KvRefuseLinkMode(type, "KvLinkProfiles", "type")) return r;
    return KvCallFrame(
        [&]() -> long
        {
            KvCallBackProgress bridge(progress, user);
            KvSubProgress sub(&bridge, 0.0, 1.0);
            KvICCDeviceProfileLink profile;
            const KvFileSpec outFile = KvFileSpecRef2KvFileSpec(out, "KvLinkProfiles");
            const KvFileSpec srcFile = KvFileSpecRef2KvFileSpec(src, "KvLinkProfiles");
            const KvFileSpec dstFile = KvFileSpecRef2KvFileSpec(dst, "KvLinkProfiles");
            KvSmartPtr<KvTrafo> link(LinkDeviceProfiles(srcFile, dstFile, intent, type), true);
            KvCheckLinkGrid(grid, link->GetSrcDim(), "KvLinkProfiles");
            if (type > 0 && link->GetSrcType() == 'CMYK') RemodelLink(link, sub);
            WriteLink(profile, link.Get(), outFile, intent, grid, &sub);
            return 0;
        });
}

extern "C" long KvLinkProfilesEx(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int count,
                                 KvVectorDataSet* set1, KvVectorDataSet* set2,
                                 KvVectorDataSet* set3, int grid, int intent,
                                 KvProgressCallBack progress, void* user)
{
    if (src == nullptr) return KvArgError("KvLinkProfilesEx: no source profile");
    if (dst == nullptr) return KvArgError("KvLinkProfilesEx: no destination profile");
    if (out == nullptr) return KvArgError("KvLinkProfilesEx: no output file");
    if (intent != 3)
        return KvArgError(KvString::printf("KvLinkProfilesEx: intent %d is not absolute "
                                           "colorimetric (3), the only intent it links",
                                           intent)
                              .c_str());
    if (const long r = RefuseLinkGrid(grid, "KvLinkProfilesEx")) return r;
    return KvCallFrame(
        [&]() -> long
        {
            KvCallBackProgress bridge(progress, user);
            KvSubProgress sub(&bridge, 0.0, 1.0);
            KvICCDeviceProfileLink profile;
            // Every file handle checked before a file is read.
            const KvFileSpec outFile = KvFileSpecRef2KvFileSpec(out, "KvLinkProfilesEx");
            const KvFileSpec srcFile = KvFileSpecRef2KvFileSpec(src, "KvLinkProfilesEx");
            const KvFileSpec dstFile = KvFileSpecRef2KvFileSpec(dst, "KvLinkProfilesEx");
            KvSmartPtr<KvICCProfile> srcProfile(new KvICCProfile(), true);
            KvSmartPtr<KvICCProfile> dstProfile(new KvICCProfile(), true);
            srcProfile->ReadFile(srcFile, KvICCProfileBasic::kReadAll);
            dstProfile->ReadFile(dstFile, KvICCProfileBasic::kReadAll);
            // Either side stands for a device's colours: a device link's output is device
            // values, an abstract or a named-colour profile converts no device's values.
            KvRefuseNoDeviceColours(*srcProfile, "KvLinkProfilesEx: source profile");
            KvRefuseNoDeviceColours(*dstProfile, "KvLinkProfilesEx: destination profile");
            const KvMatrix a = KvDataProc2Matrix(count, set1, KvDataRole::Device,
                                                 "KvLinkProfilesEx: source device set");
            const KvMatrix b = KvDataProc2Matrix(count, set2, KvDataRole::Device,
                                                 "KvLinkProfilesEx: destination device set");
            const KvMatrix c = KvDataProc2Matrix(count, set3, KvDataRole::Measured,
                                                 "KvLinkProfilesEx: measured set", &b);
            KvCheckLightBesideDisplay(b, c, "KvLinkProfilesEx: measured set");
            // The link is fitted to the print's colours: densities give none.
            KvCheckColorimetricMeasurements(c, "KvLinkProfilesEx: measured set");
            KvSmartPtr<KvTrafo> s(srcProfile->NewDCS2PCSTrafo(3, -3, nullptr), true);
            KvSmartPtr<KvTrafo> t(dstProfile->NewDCS2PCSTrafo(3, -3, nullptr), true);
            if (s.IsNull() || t.IsNull())
                throw KvError(45, "KvLinkProfilesEx: a profile without a device transform",
                              "KvLinks", __LINE__);
            KvCheckLinkGrid(grid, s->GetSrcDim(), "KvLinkProfilesEx");
            if (a.Width() == 0 || b.Width() == 0 || c.Width() == 0)
                throw KvError(3, "KvLinkProfilesEx: no patches", "KvLinks", __LINE__);
            // Device values of another channel count than their profile would be
            // converted as garbage.
            if (a.Height() != s->GetSrcDim() || b.Height() != t->GetSrcDim())
                throw KvError(23, "KvLinkProfilesEx: device data of another channel count",
                              "KvLinks", __LINE__);
            // Nor may they be of another colour space of as many channels (CMY values for
            // an RGB profile).
            auto sameSpace = [](const KvMatrix& data, unsigned long type, const char* set)
            {
                if (!KvColorType::CompatibleColorSpace(data.GetType(), type))
                    throw KvError(23,
                                  KvString::printf("KvLinkProfilesEx: %s: typed '%s', its "
                                                   "profile's device space is '%s'",
                                                   set, KvColorType::GetName(data.GetType()).c_str(),
                                                   KvColorType::GetName(type).c_str())
                                      .c_str(),
                                  "KvLinks", __LINE__);
            };
            sameSpace(a, s->GetSrcType(), "source device set");
            sameSpace(b, t->GetSrcType(), "destination device set");
            // The fit tells each device channel from the paper only with a patch beside the
            // paper for every channel: fewer leave it undetermined, and the link came out as
            // the identity with the data passed over.
            const int least = std::max(a.Height(), b.Height()) + 1;
            if (a.Width() < least)
                throw KvError(3,
                              KvString::printf("KvLinkProfilesEx: %d patch%s, fewer than the %d "
                                               "a link of %d device channels is fitted to (the "
                                               "paper and one patch for each channel at least)",
                                               a.Width(), a.Width() == 1 ? "" : "es", least,
                                               least - 1)
                                  .c_str(),
                              "KvLinks", __LINE__);
            // Nor does it with patches that never leave the paper's value on a channel
            // (copies of one patch, or a chart varying only some channels): the link
            // answered 0 with the channel never fitted.
            auto channelsVary = [](const KvMatrix& data, const char* set)
            {
                for (int ch = 0; ch < data.Height(); ++ch)
                {
                    bool varies = false;
                    for (int i = 1; !varies && i < data.Width(); ++i)
                        varies = data(ch, i) != data(ch, 0);
                    if (!varies)
                        throw KvError(3,
                                      KvString::printf("KvLinkProfilesEx: %s: channel %d holds "
                                                       "%g in every one of the %d patches; the "
                                                       "fit needs a patch away from the paper "
                                                       "on each channel",
                                                       set, ch + 1, data(ch, 0), data.Width())
                                          .c_str(),
                                      "KvLinks", __LINE__);
                }
            };
            channelsVary(a, "source device set");
            channelsVary(b, "destination device set");
            const KvMatrix d = s->TransformMatrix(a, nullptr);
            sub.SetNextMax(0.7);
            KvSmartPtr<KvTrafo> link(KvIterateDeviceLink(KvColorDifference::kDeltaPerceptual, 0.0)
                                         .CalcTrafoOld(t.Get(), a, b, c, d, &sub),
                                     true);
            sub.SetNextMax(1.0);
            WriteLink(profile, link.Get(), outFile, 3, grid, &sub);
            return 0;
        });
}
