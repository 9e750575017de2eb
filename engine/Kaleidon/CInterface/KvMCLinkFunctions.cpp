// Multi-channel link handles of the C interface: several links merged into one transform
// of more input channels (process colours plus spot colours). The 8-bit names are the
// same functions as the 16-bit ones.
#include <algorithm>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/Separation/KvMCMergeTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"

namespace
{
// Transform handles made for the time of one call, freed whatever happens.
class TemporaryHandles
{
public:
    TemporaryHandles() = default;
    TemporaryHandles(const TemporaryHandles&) = delete;
    TemporaryHandles& operator=(const TemporaryHandles&) = delete;
    ~TemporaryHandles()
    {
        for (void* h : fHandles)
            KvKDNTrafo::DeleteTrafoRef(h);
    }
    // Takes over the caller's reference to trafo.
    void Add(KvTrafo* trafo)
    {
        fHandles.reserve(fHandles.size() + 1);
        if (void* h = KvKDNTrafo::NewTrafoRef(trafo, true)) fHandles.push_back(h);
    }
    int Count() const { return static_cast<int>(fHandles.size()); }
    void** Data() { return fHandles.empty() ? nullptr : fHandles.data(); }

private:
    std::vector<void*> fHandles;
};
} // namespace

extern "C" void* KvNewKvMCLink16Ref(void)
{
    return KvQuietFrame<void*>(
        nullptr, [] { return KvKDNTrafo::NewTrafoRef(new KvMCMergeLinkGenericTrafo(), true); });
}

extern "C" void* KvNewKvMCLink8Ref(void) { return KvNewKvMCLink16Ref(); }

extern "C" long KvDLTrafos2MCLink16(void* mcLink, int count, void** trafos, int* gridOrders)
{
    return KvNamedCallFrame(
        "KvDLTrafos2MCLink",
        [&]() -> long
        {
            KvChangeHandle(mcLink, KvHandleKind::kTrafo, "KvDLTrafos2MCLink");
            auto* merge = static_cast<KvMCMergeLinkGenericTrafo*>(
                KvKDNTrafo::HeldTrafoOf(mcLink, "KvMCMergeLinkGenericTrafo",
                                        "a multi-channel link", "KvNewKvMCLink16Ref",
                                        "KvDLTrafos2MCLink")
                    ->Cast("KvMCMergeLinkGenericTrafo"));
            if (trafos == nullptr) return KvArgError("KvDLTrafos2MCLink: no transforms");
            // 0 entries empty the link; fewer are no count, and emptied it just the same.
            if (count < 0)
                throw KvError(3,
                              KvString::printf("KvDLTrafos2MCLink: a count of %d entries is "
                                               "below 0",
                                               count)
                                  .c_str(),
                              __FILE__, __LINE__);
            // The arrays are the caller's, one entry per transform: an engine object given
            // as one is refused before an entry is read.
            if (const long r = KvRefuseHandleInput(trafos, "KvDLTrafos2MCLink", "trafos",
                                                   static_cast<size_t>(count) * sizeof(void*)))
                return r;
            if (const long r = KvRefuseHandleInput(gridOrders, "KvDLTrafos2MCLink", "gridOrders",
                                                   static_cast<size_t>(count) * sizeof(int)))
                return r;
            // A freed handle, one of another kind or the multi-channel link itself is
            // refused before anything changes (null entries are skipped).
            for (int i = 0; i < count; ++i)
            {
                if (trafos[i] == nullptr) continue;
                const KvString who = KvString::printf("KvDLTrafos2MCLink: entry %d", i);
                if (trafos[i] == mcLink)
                    return KvArgError((who + " is the multi-channel link itself").c_str());
                KvCheckHandle(trafos[i], KvHandleKind::kTrafo, who.c_str());
                // A link joins as it is: one never baked or loaded would be a member of no
                // channels, which every conversion of the merge then fails on.
                KvKDNTrafo::RefuseConvertingNothing(
                    KvKDNTrafo::GetTrafo(trafos[i], "KvLinkGenericTrafo"), who.c_str());
            }
            // An empty handle (no transform, or a plain transform of no channels such as
            // a fresh KvNewKvTrafoRef) is skipped like a null entry; a link handle is a
            // member whatever it holds.
            auto skipped = [&](int i)
            {
                if (trafos[i] == nullptr) return true;
                KvTrafo* t = KvKDNTrafo::GetTrafo(trafos[i], nullptr);
                return t == nullptr ||
                       (KvKDNTrafo::GetTrafo(trafos[i], "KvLinkGenericTrafo") == nullptr &&
                        t->GetSrcDim() == 0);
            };
            // The colour types chain (the first link gives ink values every later link
            // takes), checked before anything changes; the message names the entry.
            int first = -1;
            for (int i = 0; i < count; ++i)
            {
                if (skipped(i)) continue;
                if (first < 0)
                    first = i;
                else
                    KvMCMergeTrafoBase::CheckLinkTypes(KvKDNTrafo::GetTrafo(trafos[first], nullptr),
                                                       first,
                                                       KvKDNTrafo::GetTrafo(trafos[i], nullptr), i);
            }
            // The grid order and grid of every entry that is baked here, too (a link entry
            // joins as it is and takes none).
            for (int i = 0; i < count; ++i)
            {
                if (skipped(i) || KvKDNTrafo::GetTrafo(trafos[i], "KvLinkGenericTrafo") != nullptr)
                    continue;
                if (gridOrders != nullptr)
                    KvCheckGridOrder(gridOrders[i], "KvDLTrafos2MCLink",
                                     KvString::printf("gridOrders[%d]", i).c_str());
                if (KvTrafo* t = KvKDNTrafo::GetTrafo(trafos[i], nullptr))
                    KvCheckLinkGrid(
                        KvLink::GridOrder2GridSize(gridOrders != nullptr ? gridOrders[i] : 0),
                        t->GetSrcDim(), "KvDLTrafos2MCLink");
            }
            // The links are gathered and checked in a merge of their own first: a refused
            // entry leaves the multi-channel link as it was.
            KvSmartPtr<KvMCMergeLinkGenericTrafo> fresh(new KvMCMergeLinkGenericTrafo(), true);
            const KvCallbackValuesRoad road("KvDLTrafos2MCLink");
            std::vector<const void*> shared;
            int firstDst = 0;
            for (int i = 0; i < count; ++i)
            {
                if (skipped(i)) continue;
                KvSmartPtr<KvLinkGenericTrafo> link(static_cast<KvLinkGenericTrafo*>(
                                                        KvKDNTrafo::GetTrafo(trafos[i], "KvLinkGenericTrafo")),
                                                    false);
                if (link.Get() != nullptr)
                    shared.push_back(trafos[i]); // the handle and the merge hold one link
                else
                {
                    KvTrafo* t = KvKDNTrafo::GetTrafo(trafos[i], nullptr);
                    if (t == nullptr) continue;
                    link.Set(new KvLinkGenericTrafo(), true);
                    link->Build(t,
                                KvLink::GridOrder2GridSize(gridOrders != nullptr ? gridOrders[i] : 0),
                                0, nullptr);
                }
                if (fresh->GetTrafoCount() == 0)
                    firstDst = link->GetDstDim(0);
                else if (link->GetDstDim(0) != firstDst || link->GetSrcDim() < firstDst)
                    throw KvError(34,
                                  KvString::printf("KvDLTrafos2MCLink: entry %d gives %d channels "
                                                   "from %d, but the "
                                                   "first entry gives %d: a later link takes "
                                                   "the first one's %d channels plus its own "
                                                   "and gives as many",
                                                   i, link->GetDstDim(0), link->GetSrcDim(),
                                                   firstDst, firstDst)
                                      .c_str(),
                                  __FILE__, __LINE__);
                // A later link runs only where its own channels are not all zero (the
                // merge skips it): one without such a channel would never apply.
                else if (fresh->GetTrafoCount() > 0 && link->GetSrcDim() == firstDst)
                    throw KvError(34,
                                  KvString::printf("KvDLTrafos2MCLink: entry %d takes no "
                                                   "channel beyond the first entry's %d: a "
                                                   "later link runs only where its own "
                                                   "channels are not all zero, so it would "
                                                   "never apply",
                                                   i, firstDst)
                                      .c_str(),
                                  __FILE__, __LINE__);
                fresh->AddTrafo(link.Get(), false);
            }
            merge->Clear();
            merge->SkipZeroData(true);
            for (int i = 0; i < fresh->GetTrafoCount(); ++i)
                merge->AddTrafo(static_cast<KvLinkGenericTrafo*>(fresh->GetTrafo(i)), false);
            // A call that uses the multi-channel link uses its shared links too.
            KvSetHeldHandles(mcLink, KvHandleKind::kTrafo, std::move(shared));
            return 0;
        });
}

extern "C" long KvDLTrafos2MCLink8(void* mcLink, int count, void** trafos, int* gridOrders)
{
    return KvDLTrafos2MCLink16(mcLink, count, trafos, gridOrders);
}

extern "C" long KvDLProfiles2MCLink16(void* mcLink, int count, KvFileSpec** deviceLinks,
                                      int* gridOrders)
{
    if (mcLink == nullptr) return KvArgError("KvDLProfiles2MCLink: no multi-channel link");
    if (deviceLinks == nullptr) return KvArgError("KvDLProfiles2MCLink: no files");
    if (count < 0)
        return KvArgError(
            KvString::printf("KvDLProfiles2MCLink: a count of %d files is below 0", count).c_str());
    // The link and every file handle are checked before a file is read, in a call of their
    // own: the link is claimed by the build below, which a use held here would refuse.
    const long checked = KvCallFrame(
        [&]() -> long
        {
            KvKDNTrafo::HeldTrafoOf(mcLink, "KvMCMergeLinkGenericTrafo", "a multi-channel link",
                                    "KvNewKvMCLink16Ref", "KvDLProfiles2MCLink");
            // The arrays are the caller's: an engine object given as one is refused before
            // an entry is read. gridOrders holds one entry per file given.
            if (const long r =
                    KvRefuseHandleInput(deviceLinks, "KvDLProfiles2MCLink", "deviceLinks",
                                        static_cast<size_t>(count) * sizeof(void*)))
                return r;
            const size_t files = static_cast<size_t>(std::count_if(deviceLinks, deviceLinks + count,
                                                                   [](const KvFileSpec* f)
                                                                   { return f != nullptr; }));
            if (const long r = KvRefuseHandleInput(gridOrders, "KvDLProfiles2MCLink", "gridOrders",
                                                   files * sizeof(int)))
                return r;
            // The k-th file read is baked with gridOrders[k].
            int read = 0;
            for (int i = 0; i < count; ++i)
                if (deviceLinks[i] != nullptr)
                {
                    KvCheckHandle(deviceLinks[i], KvHandleKind::kFileSpec,
                                  KvString::printf("KvDLProfiles2MCLink: entry %d", i).c_str());
                    if (gridOrders != nullptr)
                        KvCheckGridOrder(gridOrders[read], "KvDLProfiles2MCLink",
                                         KvString::printf("gridOrders[%d]", read).c_str());
                    ++read;
                }
            return 0;
        });
    if (checked != 0) return checked;
    return KvCallFrame(
        [&]() -> long
        {
            TemporaryHandles handles;
            for (int i = 0; i < count; ++i)
            {
                if (deviceLinks[i] == nullptr) continue;
                // Each file is read into a profile of its own, so that no transform taken
                // from an earlier file can see the tags of a later one.
                KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
                const KvFileSpec& file = KvFileOf(deviceLinks[i], "KvDLProfiles2MCLink");
                profile->ReadFile(file, KvICCProfileBasic::kReadAll);
                // Only a device link gives device values: the transform of a printer,
                // display or abstract profile gives colours, which would be taken as inks.
                if (profile->GetDeviceClass() != 'link')
                    throw KvError(
                        36,
                        KvString::printf("KvDLProfiles2MCLink: entry %d, \"%s\", is "
                                         "of the profile class '%s', not a device link",
                                         i, KvEchoText(file.GetName()).c_str(),
                                         KvString().FromSig(profile->GetDeviceClass()).c_str())
                            .c_str(),
                        __FILE__, __LINE__);
                handles.Add(profile->NewDCS2PCSTrafo(0, -3, nullptr));
            }
            // Without a file read: 3, the link unchanged.
            if (handles.Count() == 0)
                return KvArgError("KvDLProfiles2MCLink: no file to read (every entry is null)");
            return KvDLTrafos2MCLink16(mcLink, handles.Count(), handles.Data(), gridOrders);
        });
}

extern "C" long KvDLProfiles2MCLink8(void* mcLink, int count, KvFileSpec** deviceLinks,
                                     int* gridOrders)
{
    return KvDLProfiles2MCLink16(mcLink, count, deviceLinks, gridOrders);
}
